// Mixer family: a mixer given where a sound belongs suspends the machine.
local mixer = EngineGetMixer(g_engine);
MixerChannelStart(mixer, 0, mixer);
print("not reached");
// expect-state: suspended
// expect-running: 1
