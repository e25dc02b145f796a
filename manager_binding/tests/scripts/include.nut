// Include runs a file every time; a missing or broken file is reported.
print(Include(g_test_dir + "/include/counter.nut")); // expect: true
Include(g_test_dir + "/include/counter.nut");
print(include_runs);                                 // expect: 2
print(Include(g_test_dir + "/include/missing.nut")); // expect: false
// expect-log: failed to include '
// expect-log: /include/missing.nut' in VM.
print(FileExists(g_test_dir + "/include.nut"));      // expect: true
