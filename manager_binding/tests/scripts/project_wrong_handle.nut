// A handle of another kind where the project is expected suspends the machine.
print("before");                                  // expect: before
ProjectEnd(g_engine);
print("not reached");
// expect-state: suspended
// expect-running: 1
