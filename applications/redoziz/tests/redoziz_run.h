#pragma once
// Running the developer viewer (bin/redoziz) from the tests, as a user runs
// it from a shell.

#include <string>

#include "testsupport/testsupport.h"

namespace redoziztest {

struct RedozizRun {
  int status = -1;  // exit status; -1: it could not run or did not exit
  std::string err;  // standard error (the log, unless --log names a file)
  std::string out;  // standard output
  std::string log;  // the log file of RunRedozizLogged
};

// Runs `env bin/redoziz args` (env: variable assignments, or nothing).
inline RedozizRun RunRedoziz(const std::string& args, const std::string& env = "") {
  kvtest::TempDir dir;
  const std::string out_file = dir.File("out.txt");
  const kvtest::CommandResult c =
      kvtest::RunCommand(env + " " + KV_BINARY_DIR + "/bin/redoziz " + args + " 2>&1 >" + out_file);
  RedozizRun r;
  r.status = c.status;
  r.err = c.output;
  r.out = kvtest::ReadFile(out_file);
  return r;
}

// The same with the log written to a file of its own (--log): the log in `log`.
inline RedozizRun RunRedozizLogged(const std::string& args, const std::string& env = "") {
  kvtest::TempDir dir;
  const std::string log = dir.File("run.log");
  RedozizRun r = RunRedoziz(args + " --log " + log, env);
  r.log = kvtest::ReadFile(log);
  return r;
}

// The run's log holds text.
inline bool LogHas(const RedozizRun& r, const std::string& text) { return r.log.find(text) != std::string::npos; }

}  // namespace redoziztest
