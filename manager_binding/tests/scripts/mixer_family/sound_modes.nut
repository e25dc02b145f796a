// Mixer family: the player's sound mode silences sounds or music.
local mixer = EngineGetMixer(g_engine);
local missing = g_test_dir + "/no_such_music.ogg";

// 2: music only. Sounds do not start; music is tried.
TestSetSoundMode(2);
print(MixerSoundStart(mixer, g_sound));                       // expect: -1
print(MixerChannelStart(mixer, 0, g_sound));                  // expect: false
print(MixerChannelGetState(mixer, 0));                        // expect: 1
print(MixerStreamStart(mixer, missing));                      // expect: -1
print(MixerChannelStartStream(mixer, 5, missing));            // expect: false
MixerSetGain(mixer, 0.75);
print(TestMixerGain());                                       // expect: 0.75

// 1: sounds only. Music calls answer without playing; the gain stays.
TestSetSoundMode(1);
print(MixerSoundStart(mixer, g_sound));                       // expect: 0
print(MixerStreamStart(mixer, missing));                      // expect: -1
print(MixerChannelStartStream(mixer, 5, missing));            // expect: true
print(MixerChannelLockAndStream(mixer, 6, missing));          // expect: false
print(MixerChannelTryLock(mixer, 6));                         // expect: true
MixerSetGain(mixer, 0.25);
print(TestMixerGain());                                       // expect: 0.75

// 3: off. Nothing starts.
TestSetSoundMode(3);
print(MixerSoundStart(mixer, g_sound));                       // expect: -1
print(MixerChannelStart(mixer, 1, g_sound));                  // expect: false
print(MixerStreamStart(mixer, missing));                      // expect: -1
print(MixerChannelStartStream(mixer, 5, missing));            // expect: true
print(MixerChannelLockAndStream(mixer, 7, missing));          // expect: false
MixerSetGain(mixer, 0.1);
print(TestMixerGain());                                       // expect: 0.75

// 0: on. Both work; a file that cannot be streamed gives no channel.
TestSetSoundMode(0);
print(MixerSoundStart(mixer, g_sound));                       // expect: 1
print(MixerStreamStart(mixer, missing));                      // expect: -1
print(MixerChannelLockAndStream(mixer, 7, missing));          // expect: false
print(MixerChannelTryLock(mixer, 7));                         // expect: false
