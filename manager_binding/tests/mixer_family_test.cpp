// Runs the mixer family's scripts (tests/scripts/mixer_family/*.nut) against
// the software mixer writing to a WAV file, and checks the expectations the
// scripts carry (the same comments as the main runner):
//   // expect: TEXT          the next "[S] " line printed is exactly TEXT
//   // expect-log: TEXT      some log line contains TEXT
//   // expect-state: idle | suspended
//   // expect-running: 0 | 1
//   // expect-result: 0 | 1  the run's outcome (default 1)
//
// The scripts see:
//   g_engine          the engine; its current mixer is an open software mixer
//                     with file output
//   g_no_engine       an engine handle with a null pointer
//   g_sound           a sound of 0.1 s (4800 frames, 48000 Hz, 16-bit mono)
//   g_no_sound        a sound handle with a null pointer
//   g_test_dir        the scripts' folder
//   TestSetSoundMode(mode)  the player's sound mode (0 on, 1 sounds only,
//                           2 music only, 3 off); back to 0 after each script
//   TestMixerRender(ticks)  mixes ticks / 10000 s of output to the file
//   TestMixerGain()         the mixer's master gain
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/zsmixmixer.h"
#include "core/korvane.h"
#include "core/zresources.h"
#include "framework/data_structure/zlog.h"
#include "manager_binding/zbindregistry.h"
#include "script/zscriptmaster.h"
#include "testsupport/script_runner.h"
#include "testsupport/testsupport.h"

namespace {

zSMixMixer* g_test_mixer = nullptr;

SQInteger TestSetSoundMode(HSQUIRRELVM v) {
  zMixerSetSoundMode(static_cast<int32_t>(zBindInteger(v, 2)));
  return 0;
}

SQInteger TestMixerRender(HSQUIRRELVM v) {
  g_test_mixer->SetFixedStep(zBindInteger(v, 2));
  g_test_mixer->Update();
  return 0;
}

SQInteger TestMixerGain(HSQUIRRELVM v) {
  sq_pushfloat(v, g_test_mixer->GetGain());
  return 1;
}

using kvtest::SetRootHandle;

const char* ScriptDir() { return KV_SOURCE_DIR "/manager_binding/tests/scripts/mixer_family"; }

// An engine with an open file-output software mixer, a sound, and a script
// master with every family registered and the test globals set.
struct World {
  World() : mixer(&engine, true), sound(&engine) {
    Korvane::ResetState();
    zMixerSetSoundMode(kSoundModeOn);
    g_test_mixer = &mixer;
    if (!mixer.SetOutputFile(dir.File("out.wav").c_str()) || !mixer.OpenAudio()) return;
    sound.name = "beep.wav";
    zSampleFormat format;
    format.channels = 1;
    uint8_t* data = sound.sample.Allocate(4800, format);
    if (!data) return;
    for (size_t i = 0; i < sound.sample.DataSize(); i += 2) data[i + 1] = 0x20;
    opened = master.Open();
    if (!opened) return;
    HSQUIRRELVM vm = master.VM();
    zBindRegisterAll(vm);
    SetRootHandle(vm, "g_engine", kHandleEngine, &engine);
    SetRootHandle(vm, "g_no_engine", kHandleEngine, nullptr);
    SetRootHandle(vm, "g_sound", kHandleSound, &sound);
    SetRootHandle(vm, "g_no_sound", kHandleSound, nullptr);
    zScriptValue test_dir;
    test_dir.name = "g_test_dir";
    test_dir.kind = zScriptValue::kString;
    test_dir.text = ScriptDir();
    master.SetGlobal(test_dir);
    zBindRegisterFunction(vm, "TestSetSoundMode", TestSetSoundMode, ".i");
    zBindRegisterFunction(vm, "TestMixerRender", TestMixerRender, ".i");
    zBindRegisterFunction(vm, "TestMixerGain", TestMixerGain, ".");
  }
  ~World() {
    master.Close();
    mixer.CloseAudio();
    g_test_mixer = nullptr;
    zMixerSetSoundMode(kSoundModeOn);
  }
  kvtest::TempDir dir;
  Korvane engine;
  zSMixMixer mixer;
  zSound sound;
  zScriptMaster master;
  bool opened = false;
};

class MixerScript : public kvtest::ScriptFileTest {};

TEST_P(MixerScript, MeetsItsExpectations) { kvtest::RunScriptFile<World>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(MixerFamily, MixerScript, ::testing::ValuesIn(kvtest::ScriptFilesIn(ScriptDir())),
                         kvtest::ScriptParamName);

}  // namespace
