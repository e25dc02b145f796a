#pragma once
// The expectations a test script carries in its comments, and the checks of
// a run against them. Shared by the script runners of the binding tests:
//   // expect: TEXT          the next "[S] " line printed is exactly TEXT
//   // expect-log: TEXT      some log line contains TEXT
//   // expect-no-log: TEXT   no log line contains TEXT
//   // expect-state: idle | suspended
//   // expect-running: 0 | 1
//   // expect-result: 0 | 1  the run's outcome (default 1)

#include <string>
#include <vector>

#include "framework/data_structure/zlog.h"
#include "squirrel.h"

namespace kvtest {

struct ScriptExpectations {
  std::vector<std::string> printed;
  std::vector<std::string> logged;
  std::vector<std::string> not_logged;
  std::string state = "idle";
  int running = 1;
  int result = 1;
};

ScriptExpectations ParseScriptExpectations(const std::string& text);

// What a run did: its outcome and the machine's state afterwards.
struct ScriptRun {
  bool ok = false;
  std::string state;  // "idle" or "suspended"
  int running = 0;
};

// Checks the run and the captured log against the expectations (gtest
// failures name the first printed line that differs).
void CheckScriptRun(const ScriptExpectations& expected, const ScriptRun& run, const zLogCapture& capture);

// The ".nut" files of a folder, sorted; the test name of one of them.
std::vector<std::string> ScriptFilesIn(const std::string& folder);
std::string ScriptTestName(const std::string& path);

// The whole file; false when it cannot be read.
bool ReadScriptFile(const std::string& path, std::string& text);

// root[name] = a borrowed handle {type, pointer}.
void SetRootHandle(HSQUIRRELVM vm, const char* name, int32_t type, void* pointer);

}  // namespace kvtest
