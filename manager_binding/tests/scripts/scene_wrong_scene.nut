// An item handle where the scene is expected suspends the machine before
// anything else is read.
print("before");                          // expect: before
SceneGetItemList(NullItem);
print("not reached");
// expect-state: suspended
// expect-running: 1
