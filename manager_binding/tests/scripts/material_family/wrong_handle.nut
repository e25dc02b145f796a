// Material family: a texture given where a material belongs suspends the machine.
MaterialGetName(g_texture);
print("not reached");
// expect-state: suspended
// expect-running: 1
