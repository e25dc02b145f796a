// Sound family: a sound's length in milliseconds.
print(SoundGetDuration(g_sound));                 // expect: 100
print(SoundGetDuration(EngineLoadSound(g_engine, "no_such.wav"))); // expect: 0
