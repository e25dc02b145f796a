// Mixer family: a handle of the wrong kind suspends the machine at that call.
local mixer = EngineGetMixer(g_engine);
print(MixerSoundStart(mixer, g_sound));                       // expect: 0
MixerSoundStart(g_sound, g_sound);
print("not reached");
// expect-state: suspended
// expect-running: 1
