/*
 * Runs one script test case and judges it. ParseScriptExpectations collects the expectation
 * comments from the script text. RunScriptText compiles and runs the text, then records whether it
 * succeeded and the master's suspended and running state. CheckScriptRun compares that record and
 * the captured print and log lines against the expectations. The remaining helpers list and name
 * the script files, read one whole file, and place a handle in the root table.
 */
#include "testsupport/script_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "manager_binding/zbinding.h"
#include "testsupport/testsupport.h"

namespace kvtest {

ScriptExpectations ParseScriptExpectations(const std::string& text) {
  ScriptExpectations e;
  std::istringstream in(text);
  std::string line;
  auto value = [&](const std::string& key, std::string& out) {
    // The key may appear anywhere in the line, and the value runs from just after the key to the
    // line's end.
    size_t at = line.find(key);
    if (at == std::string::npos) return false;
    out = line.substr(at + key.size());
    return true;
  };
  while (std::getline(in, line)) {
    std::string v;
    // A line yields at most one expectation, the first key matched in this order. "// expect: "
    // never matches inside "// expect-log: ", because the colon differs from the dash.
    if (value("// expect: ", v)) e.printed.push_back(v);
    else if (value("// expect-log: ", v)) e.logged.push_back(v);
    else if (value("// expect-no-log: ", v)) e.not_logged.push_back(v);
    else if (value("// expect-state: ", v)) e.state = v;
    else if (value("// expect-running: ", v)) e.running = std::stoi(v);
    else if (value("// expect-result: ", v)) e.result = std::stoi(v);
  }
  return e;
}

ScriptRun RunScriptText(zScriptMaster& master, const std::string& text, const std::string& name) {
  ScriptRun run;
  run.ok = zScriptMaster::CompileAndRunText(master.VM(), text.data(), static_cast<int64_t>(text.size()), name.c_str());
  run.state = master.IsSuspended() ? "suspended" : "idle";
  run.running = master.IsRunning() ? 1 : 0;
  return run;
}

void CheckScriptRun(const ScriptExpectations& e, const ScriptRun& run, const zLogCapture& capture) {
  const std::vector<std::string> printed = PrintedLines(capture);
  EXPECT_EQ(run.ok ? 1 : 0, e.result) << capture.Text();
  EXPECT_EQ(run.state, e.state) << capture.Text();
  EXPECT_EQ(run.running, e.running) << capture.Text();
  for (size_t i = 0; i < e.printed.size() || i < printed.size(); ++i) {
    std::string want = i < e.printed.size() ? e.printed[i] : "<nothing>";
    std::string got = i < printed.size() ? printed[i] : "<nothing>";
    EXPECT_EQ(got, want) << "printed line " << i + 1;
    if (got != want) break;
  }
  for (const std::string& s : e.logged) EXPECT_TRUE(capture.Contains(s)) << "missing log: " << s << "\n" << capture.Text();
  for (const std::string& s : e.not_logged) EXPECT_FALSE(capture.Contains(s)) << "unexpected log: " << s;
}

std::vector<std::string> ScriptFilesIn(const std::string& folder) {
  std::vector<std::string> list;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".nut") list.push_back(entry.path().string());
  // Sorting keeps the order of test cases stable from run to run.
  std::sort(list.begin(), list.end());
  return list;
}

std::string ScriptFileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string ScriptParamName(const ::testing::TestParamInfo<std::string>& info) { return ScriptTestName(info.param); }

// Every character that is not a letter or digit becomes '_', so "a-b.nut" gives "a_b".
std::string ScriptTestName(const std::string& path) {
  std::string name = std::filesystem::path(path).stem().string();
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

bool ReadScriptFile(const std::string& path, std::string& text) {
  // Binary mode keeps the bytes unchanged, including '\r'.
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::stringstream buffer;
  buffer << file.rdbuf();
  text = buffer.str();
  return true;
}

void SetRootHandle(HSQUIRRELVM vm, const char* name, int32_t type, void* pointer) {
  sq_pushroottable(vm);
  sq_pushstring(vm, name, -1);
  zBindPushHandle(vm, type, pointer);
  // -3 is the root table, below the name and the handle. The pop then removes the root table.
  sq_newslot(vm, -3, SQFalse);
  sq_pop(vm, 1);
}

}  // namespace kvtest
