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
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/zsmixmixer.h"
#include "core/korvane.h"
#include "core/zresources.h"
#include "framework/data_structure/zlog.h"
#include "manager_binding/zbindregistry.h"
#include "script/zscriptmaster.h"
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

void SetHandle(HSQUIRRELVM v, const char* name, int32_t type, void* pointer) {
  sq_pushroottable(v);
  sq_pushstring(v, name, -1);
  zBindPushHandle(v, type, pointer);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
}

struct Expectations {
  std::vector<std::string> printed;
  std::vector<std::string> logged;
  std::string state = "idle";
  int running = 1;
  int result = 1;
};

Expectations Parse(const std::string& text) {
  Expectations e;
  std::istringstream in(text);
  std::string line;
  auto value = [&](const std::string& key, std::string& out) {
    size_t at = line.find(key);
    if (at == std::string::npos) return false;
    out = line.substr(at + key.size());
    return true;
  };
  while (std::getline(in, line)) {
    std::string v;
    if (value("// expect: ", v)) e.printed.push_back(v);
    else if (value("// expect-log: ", v)) e.logged.push_back(v);
    else if (value("// expect-state: ", v)) e.state = v;
    else if (value("// expect-running: ", v)) e.running = std::stoi(v);
    else if (value("// expect-result: ", v)) e.result = std::stoi(v);
  }
  return e;
}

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
    SetHandle(vm, "g_engine", kHandleEngine, &engine);
    SetHandle(vm, "g_no_engine", kHandleEngine, nullptr);
    SetHandle(vm, "g_sound", kHandleSound, &sound);
    SetHandle(vm, "g_no_sound", kHandleSound, nullptr);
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
  bool Run(const std::string& text, const char* name) {
    bool ok = zScriptMaster::CompileAndRunText(master.VM(), text.data(), static_cast<int64_t>(text.size()), name);
    state = master.IsSuspended() ? "suspended" : "idle";
    running = master.IsRunning() ? 1 : 0;
    return ok;
  }

  kvtest::TempDir dir;
  Korvane engine;
  zSMixMixer mixer;
  zSound sound;
  zScriptMaster master;
  bool opened = false;
  std::string state;
  int running = 0;
};

class MixerScript : public ::testing::TestWithParam<std::string> {};

TEST_P(MixerScript, MeetsItsExpectations) {
  const std::string path = GetParam();
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << "cannot read " << path;
  std::stringstream buffer;
  buffer << file.rdbuf();
  const std::string text = buffer.str();
  Expectations e = Parse(text);

  zLogCapture capture;
  World world;
  ASSERT_TRUE(world.opened) << capture.Text();
  bool ok = world.Run(text, std::filesystem::path(path).filename().string().c_str());

  std::vector<std::string> printed;
  for (const std::string& line : capture.Lines()) {
    if (line.rfind("[S] ", 0) != 0) continue;
    std::string body = line.substr(4);
    if (!body.empty() && body.back() == '\n') body.pop_back();
    printed.push_back(body);
  }
  EXPECT_EQ(ok ? 1 : 0, e.result) << capture.Text();
  EXPECT_EQ(world.state, e.state) << capture.Text();
  EXPECT_EQ(world.running, e.running) << capture.Text();
  for (size_t i = 0; i < e.printed.size() || i < printed.size(); ++i) {
    std::string want = i < e.printed.size() ? e.printed[i] : "<nothing>";
    std::string got = i < printed.size() ? printed[i] : "<nothing>";
    EXPECT_EQ(got, want) << "printed line " << i + 1;
    if (got != want) break;
  }
  for (const std::string& s : e.logged) EXPECT_TRUE(capture.Contains(s)) << "missing log: " << s << "\n" << capture.Text();
}

std::vector<std::string> Scripts() {
  std::vector<std::string> list;
  for (const auto& entry : std::filesystem::directory_iterator(ScriptDir()))
    if (entry.path().extension() == ".nut") list.push_back(entry.path().string());
  std::sort(list.begin(), list.end());
  return list;
}

std::string Name(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = std::filesystem::path(info.param).stem().string();
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(MixerFamily, MixerScript, ::testing::ValuesIn(Scripts()), Name);

}  // namespace
