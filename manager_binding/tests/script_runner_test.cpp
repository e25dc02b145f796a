// Runs every script in tests/scripts/ through a fresh script master, opened by
// a project (so the script globals exist) with all families registered, and
// checks the expectations the script carries:
//   // expect: TEXT          the next "[S] " line printed is exactly TEXT
//   // expect-log: TEXT      some log line contains TEXT
//   // expect-no-log: TEXT   no log line contains TEXT
//   // expect-state: idle | suspended
//   // expect-running: 0 | 1
//   // expect-result: 0 | 1  the run's outcome (default 1)
// The global g_test_dir names the scripts' folder, which is also a search
// directory (scene files name their scripts relative to it); g_scene is an
// empty scene named "runner" (over an engine with the null renderer) for the
// scene families.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/korvane.h"
#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zfilesystem.h"
#include "manager/zscene.h"
#include "manager_binding/zbindregistry.h"
#include "project/zproject.h"
#include "script/zscriptmaster.h"

namespace {

struct Expectations {
  std::vector<std::string> printed;
  std::vector<std::string> logged;
  std::vector<std::string> not_logged;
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
    else if (value("// expect-no-log: ", v)) e.not_logged.push_back(v);
    else if (value("// expect-state: ", v)) e.state = v;
    else if (value("// expect-running: ", v)) e.running = std::stoi(v);
    else if (value("// expect-result: ", v)) e.result = std::stoi(v);
  }
  return e;
}

class ScriptFile : public ::testing::TestWithParam<std::string> {};

TEST_P(ScriptFile, MeetsItsExpectations) {
  const std::string path = GetParam();
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << "cannot read " << path;
  std::stringstream buffer;
  buffer << file.rdbuf();
  const std::string text = buffer.str();
  Expectations e = Parse(text);

  zLogCapture capture;
  Korvane::ResetState();
  Korvane engine;
  // The machine is opened by a project, as in the viewer: every script sees
  // the script globals (g_engine, g_project, g_dt_frame, ...).
  zProject project(&engine);
  project.SetNativeRegistrar(zBindRegisterAll);
  ASSERT_TRUE(project.Open(false));
  zScriptMaster& master = project.ScriptMaster();
  auto scene = std::make_unique<zScene>(&engine, &master);
  scene->SetName(zString("runner"));
  scene->SetGlobal();
  zScriptValue dir;
  dir.name = "g_test_dir";
  dir.kind = zScriptValue::kString;
  dir.text = KV_SOURCE_DIR "/manager_binding/tests/scripts";
  master.SetGlobal(dir);
  zAddSearchDirectory(dir.text);
  bool ok = zScriptMaster::CompileAndRunText(master.VM(), text.data(), static_cast<int64_t>(text.size()),
                                             std::filesystem::path(path).filename().string().c_str());
  std::string state = master.IsSuspended() ? "suspended" : "idle";
  int running = master.IsRunning() ? 1 : 0;
  scene.reset();  // its script instance goes with the machine
  project.Close(true);
  zRemoveSearchDirectory(dir.text);

  std::vector<std::string> printed;
  for (const std::string& line : capture.Lines()) {
    if (line.rfind("[S] ", 0) != 0) continue;
    std::string body = line.substr(4);
    if (!body.empty() && body.back() == '\n') body.pop_back();
    printed.push_back(body);
  }
  EXPECT_EQ(ok ? 1 : 0, e.result) << capture.Text();
  EXPECT_EQ(state, e.state) << capture.Text();
  EXPECT_EQ(running, e.running) << capture.Text();
  for (size_t i = 0; i < e.printed.size() || i < printed.size(); ++i) {
    std::string want = i < e.printed.size() ? e.printed[i] : "<nothing>";
    std::string got = i < printed.size() ? printed[i] : "<nothing>";
    EXPECT_EQ(got, want) << "printed line " << i + 1;
    if (got != want) break;
  }
  for (const std::string& s : e.logged) EXPECT_TRUE(capture.Contains(s)) << "missing log: " << s << "\n" << capture.Text();
  for (const std::string& s : e.not_logged) EXPECT_FALSE(capture.Contains(s)) << "unexpected log: " << s;
}

std::vector<std::string> Scripts() {
  std::vector<std::string> list;
  for (const auto& entry : std::filesystem::directory_iterator(KV_SOURCE_DIR "/manager_binding/tests/scripts"))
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

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptFile, ::testing::ValuesIn(Scripts()), Name);

}  // namespace
