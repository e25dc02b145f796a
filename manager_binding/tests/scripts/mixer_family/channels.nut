// Mixer family: channels, locks, sounds ending and looping, gain and mute.
local mixer = EngineGetMixer(g_engine);
print(ObjectIsValid(mixer));                                  // expect: true
print(MixerMaxChannel + " " + MixerChannelInvalid);          // expect: 64 -1
print(MixerChannelGetState(mixer, 0) == ChannelStateStopped); // expect: true

// Free channels skip playing and locked ones.
print(MixerSoundStart(mixer, g_sound));                       // expect: 0
print(MixerChannelGetState(mixer, 0) == ChannelStatePlaying); // expect: true
print(ObjectIsSame(MixerChannelGetSound(mixer, 0), g_sound)); // expect: true
print(MixerChannelTryLock(mixer, 1));                         // expect: true
print(MixerChannelTryLock(mixer, 1));                         // expect: false
print(MixerChannelLock(mixer));                               // expect: 2
print(MixerSoundStart(mixer, g_sound));                       // expect: 3
MixerChannelUnlockAll(mixer);
print(MixerChannelLock(mixer));                               // expect: 1
MixerChannelUnlock(mixer, 1);
print(MixerChannelStart(mixer, 1, g_sound));                  // expect: true
print(MixerChannelStart(mixer, 64, g_sound));                 // expect: false
print(MixerChannelGetState(mixer, 64));                       // expect: 0

// The 0.1 s sound ends after 0.1 s unless its channel loops.
MixerChannelSetLoopMode(mixer, 3, LoopRepeat);
TestMixerRender(500);
print(MixerChannelGetState(mixer, 0));                        // expect: 2
TestMixerRender(500);
print(MixerChannelGetState(mixer, 0));                        // expect: 1
print(ObjectIsValid(MixerChannelGetSound(mixer, 0)));         // expect: false
print(MixerChannelGetState(mixer, 3));                        // expect: 2
TestMixerRender(5000);
print(MixerChannelGetState(mixer, 3));                        // expect: 2
MixerChannelStop(mixer, 3);
print(MixerChannelGetState(mixer, 3));                        // expect: 1

// Pausing is not the software mixer's: the channel goes on playing.
MixerChannelStart(mixer, 4, g_sound);
MixerChannelPause(mixer, 4);
MixerChannelResume(mixer, 4);
print(MixerChannelGetState(mixer, 4));                        // expect: 2
MixerChannelStopAll(mixer);
local playing = 0;
for (local c = 0; c < MixerMaxChannel; c++)
  if (MixerChannelGetState(mixer, c) != ChannelStateStopped) playing++;
print(playing);                                               // expect: 0

// Gain and mute.
MixerSetGain(mixer, 0.5);
print(TestMixerGain());                                       // expect: 0.5
MixerMute(mixer);
print(TestMixerGain());                                       // expect: 0
MixerUnmute(mixer);
print(TestMixerGain());                                       // expect: 0.5
MixerUpdate(mixer);

// The setters take numbers and integers; channel -1 is ignored.
MixerChannelSetGain(mixer, 2, 0.25);
MixerChannelSetPitch(mixer, 2, 2);
MixerChannelSetPanning(mixer, 2, 0.0);
MixerChannelSetLoopPosition(mixer, 2, 1500);
MixerChannelSetGain(mixer, MixerChannelInvalid, 0.25);
MixerChannelSetLoopMode(mixer, MixerChannelInvalid, LoopRepeat);
print("setters");                                             // expect: setters
