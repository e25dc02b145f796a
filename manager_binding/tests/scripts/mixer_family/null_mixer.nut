// Mixer family: a null mixer does nothing and answers neutral values.
local mixer = EngineGetMixer(g_no_engine);
print(ObjectIsValid(mixer));                                  // expect: false
print(MixerChannelGetState(mixer, 0));                        // expect: 0
print(MixerSoundStart(mixer, g_sound));                       // expect: -1
print(MixerStreamStart(mixer, "music.ogg"));                  // expect: -1
print(MixerChannelStart(mixer, 0, g_sound));                  // expect: false
print(MixerChannelStartStream(mixer, 0, "music.ogg"));        // expect: false
print(MixerChannelLockAndStream(mixer, 0, "music.ogg"));      // expect: false
print(MixerChannelTryLock(mixer, 0));                         // expect: false
print(MixerChannelLock(mixer));                               // expect: -1
print(ObjectIsValid(MixerChannelGetSound(mixer, 0)));         // expect: false
MixerChannelStop(mixer, 0);
MixerChannelStopAll(mixer);
MixerChannelUnlock(mixer, 0);
MixerChannelUnlockAll(mixer);
MixerChannelPause(mixer, 0);
MixerChannelResume(mixer, 0);
MixerSetGain(mixer, 0.5);
MixerMute(mixer);
MixerUnmute(mixer);
MixerUpdate(mixer);
MixerChannelSetGain(mixer, 0, 0.5);
MixerChannelSetLoopMode(mixer, 0, LoopRepeat);
print(TestMixerGain());                                       // expect: 1
// A null sound starts nowhere.
local real = EngineGetMixer(g_engine);
print(MixerSoundStart(real, g_no_sound));                     // expect: -1
print(MixerChannelStart(real, 0, g_no_sound));                // expect: false
