// A scene handle where a group is expected suspends the machine.
print("before");                          // expect: before
GroupGetItemList(g_scene);
print("not reached");
// expect-state: suspended
// expect-running: 1
