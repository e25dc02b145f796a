// A handle of another kind given to a scene function suspends the machine
// at that call; a null item does nothing.
SceneDeleteItem(g_scene, NullItem);
print("before");                          // expect: before
SceneDeleteItem(g_scene, g_scene);
print("not reached");
// expect-state: suspended
// expect-running: 1
