// Scripts run through `redoziz --exec` against the input devices and the
// Steam bridge, as a developer checks them from the command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "applications/redoziz/tests/redoziz_run.h"
#include "testsupport/testsupport.h"

namespace {

using redoziztest::RedozizRun;

// Runs redoziz headless on a script; env is prepended to the command. The
// log (with the script's "[S] " lines) is the run's standard error.
RedozizRun RunScript(const kvtest::TempDir& dir, const std::string& name, const std::string& script,
                     const std::string& options, const std::string& env = "") {
  // If the script cannot be written, a default result is returned without running the viewer.
  if (!kvtest::WriteFile(dir.File(name), script)) return {};
  // The temporary directory is the data directory, and the script is given by its full path.
  return redoziztest::RunRedoziz(
      "--renderer none --mixer none " + options + " --data " + dir.Path() + " --exec " + dir.File(name), env);
}

void ExpectLines(const RedozizRun& r, const std::vector<std::string>& lines) {
  // The "[S] " prefix and the trailing newline make each expected text match a whole printed line;
  // their order is not checked.
  for (const std::string& line : lines)
    EXPECT_NE(r.err.find("[S] " + line + "\n"), std::string::npos) << "missing '" << line << "' in:\n" << r.err;
}

}  // namespace

TEST(RedozizScriptDevices, ScriptReadsTheVirtualJoypadThroughTheInputFunctions) {
  kvtest::TempDir dir;
  const std::string script = R"(
local list = GetDeviceList(0);
local index = -1;
foreach (i, desc in list) if (desc.id == "Redoziz Virtual Joypad") index = i;
print("found " + (index >= 0));
local pad = DeviceNewFromIndex(index);
print("name " + DeviceGetName(pad));
print("available " + DeviceIsAvailable(pad));
print("at rest: x " + DeviceGetFunction(pad, DeviceAxisX) + " button1 " + DeviceGetFunction(pad, DeviceButton1));
print("set " + TestVirtualJoypadSetButton(1, true) + " " + TestVirtualJoypadSetButton(15, true) + " " +
      TestVirtualJoypadSetAxis(0, -32768) + " " + TestVirtualJoypadSetAxis(1, 32767) + " " +
      TestVirtualJoypadSetHat(0, 9000));
print("out of range " + TestVirtualJoypadSetButton(40, true) + " " + TestVirtualJoypadSetAxis(0, 40000) + " " +
      TestVirtualJoypadSetHat(0, 99999));
print("update " + DeviceUpdate(pad));
print("button0 " + DeviceGetFunction(pad, DeviceButton0));
print("button1 " + DeviceGetFunction(pad, DeviceButton1));
print("button15 " + DeviceGetFunction(pad, DeviceButton15));
print("x " + DeviceGetFunction(pad, DeviceAxisX));
print("y " + DeviceGetFunction(pad, DeviceAxisY));
print("right " + DeviceGetFunction(pad, DeviceRight) + " left " + DeviceGetFunction(pad, DeviceLeft));
// The joypad table holds the pad in the slot of its list index.
print("pad test: button1 " + PadTestCode(index, DeviceButton1 | (0x80 << 16)) + " button2 " +
      PadTestCode(index, DeviceButton2 | (0x80 << 16)) + " y high " + PadTestCode(index, DeviceAxisY | (1 << 16)) +
      " y low " + PadTestCode(index, DeviceAxisY) + " empty slot " + PadTestCode(15, DeviceButton1 | (0x80 << 16)));
TestVirtualJoypadSetButton(1, false);
DeviceUpdate(pad);
local popped = [];
for (local v = DevicePoolFunction(pad, DeviceButton1), n = 0; n < 8; v = DevicePoolFunction(pad, DeviceButton1), ++n)
  popped.append(v);
print("button1 ring newest first " + popped[0] + " " + popped[1]);
DeviceDelete(pad);
)";
  // --virtual-joypad adds the virtual pad to the device list and registers the TestVirtualJoypad
  // functions.
  RedozizRun r = RunScript(dir, "pad.nut", script, "--virtual-joypad");
  EXPECT_EQ(r.status, 0) << r.err;
  // Axes read as the set value plus 32768: rest gives 32768, -32768 gives 0 and 32767 gives 65535;
  // pressed buttons read 128, and values past the ranges (button 40, axis 40000, hat 99999) are
  // refused with false.
  ExpectLines(r, {"found true", "name Redoziz Virtual Joypad", "available true", "at rest: x 32768 button1 0",
                  "set true true true true true", "out of range false false false", "update true", "button0 0",
                  "button1 128", "button15 128", "x 0", "y 65535", "right 1 left 0",
                  "pad test: button1 true button2 false y high true y low false empty slot false",
                  "button1 ring newest first 0 128"});
}

TEST(RedozizScriptDevices, TestJoypadFunctionsExistOnlyWithTheOption) {
  kvtest::TempDir dir;
  // Without the option the test function does not exist, so calling it is a script failure, status
  // 6.
  RedozizRun r = RunScript(dir, "pad.nut", "TestVirtualJoypadSetButton(0, true);\n", "");
  EXPECT_EQ(r.status, 6) << r.err;
  RedozizRun listed = RunScript(dir, "list.nut",
                            "local n = 0; foreach (d in GetDeviceList(0)) if (d.id == \"Redoziz Virtual Joypad\") ++n;"
                            " print(\"virtual pads \" + n);\n",
                            "");
  EXPECT_EQ(listed.status, 0) << listed.err;
  ExpectLines(listed, {"virtual pads 0"});
}

TEST(RedozizScriptDevices, ScoresAndAchievementsReachTheStoreAndReadBack) {
  kvtest::TempDir dir;
  // XDG_DATA_HOME moves the store into the temporary directory, under
  // xdg/brisquel/steam-store.txt.
  const std::string env = "XDG_DATA_HOME=" + dir.File("xdg");
  RedozizRun first = RunScript(dir, "send.nut", R"(
print("before: score " + SteamStatsGetScore(0) + " achievements " + SteamStatsGetAchievementsCountString());
print("can send " + SteamCanSendScores());
SteamSendScore(0, 1234567.9);
SteamSendAchievement("ACH_NORMAL_X2");
print("sent");
)",
                           "", env);
  EXPECT_EQ(first.status, 0) << first.err;
  // Before anything is sent the score reads "-" and no achievement of the 40 is unlocked.
  ExpectLines(first, {"before: score - achievements 0 / 40", "can send true", "sent"});

  const std::string store = kvtest::ReadFile(dir.File("xdg/brisquel/steam-store.txt"));
  EXPECT_NE(store.find("ACH_NORMAL_X2"), std::string::npos) << store;
  // Only the integer part of the score sent, 1234567.9, is looked for.
  EXPECT_NE(store.find("1234567"), std::string::npos) << store;

  RedozizRun second = RunScript(dir, "read.nut", R"(
print("received " + SteamStatsReceived());
print("score " + SteamStatsGetScore(0) + " rank " + SteamStatsGetRank(0));
print("other board " + SteamStatsGetScore(1));
print("achievements " + SteamStatsGetAchievementsCountString() + " points " + SteamStatsGetAchievementsScoreString());
)",
                            "", env);
  EXPECT_EQ(second.status, 0) << second.err;
  // The stored score reads back grouped by spaces as "1 234 567" at rank 1; board 1 was never sent
  // and reads "-".
  ExpectLines(second, {"received true", "score 1 234 567 rank 1", "other board -", "achievements 1 / 40 points 100"});
  // Reading changed nothing on disk.
  EXPECT_EQ(kvtest::ReadFile(dir.File("xdg/brisquel/steam-store.txt")), store);
}

TEST(RedozizScriptDevices, AStoreThatCannotBeWrittenOnlyLogs) {
  kvtest::TempDir dir;
  // The store directory's parent is a file: saving fails, the viewer logs it
  // and still runs the script to its end.
  ASSERT_TRUE(kvtest::WriteFile(dir.File("xdg"), "not a directory"));
  RedozizRun r = RunScript(dir, "send.nut", "SteamSendAchievement(\"ACH_NORMAL_X2\"); print(\"done\");\n", "",
                       "XDG_DATA_HOME=" + dir.File("xdg"));
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectLines(r, {"done"});
  // The failed save is logged by name while the exit status stays 0.
  EXPECT_NE(r.err.find("SteamStore::Save"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("StatsStored - failed"), std::string::npos) << r.err;
}

TEST(RedozizScriptDevices, FrameRunStoresAchievementsOfTheStartupLibrary) {
  kvtest::TempDir dir;
  // The library sits in the data directory's scriptlib, so the frame run loads it at start-up.
  ASSERT_TRUE(dir.Write("scriptlib/zad.nut", "SteamSendAchievement(\"ACH_NORMAL_X4\"); print(\"queued\");\n"));
  // The viewer is called directly through the shell with the variable set before it and the log
  // sent to a file.
  std::string cmd = "XDG_DATA_HOME=" + dir.File("xdg") + " " + std::string(KV_BINARY_DIR) +
                    "/bin/redoziz --renderer none --mixer none --frames 5 --data " + dir.Path() + " --log " +
                    dir.File("run.log");
  // The log is printed on failure to show why the run did not end with 0.
  ASSERT_EQ(std::system(cmd.c_str()), 0) << kvtest::ReadFile(dir.File("run.log"));
  const std::string log = kvtest::ReadFile(dir.File("run.log"));
  EXPECT_NE(log.find("[S] queued\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Run ended after 5 frame(s)"), std::string::npos) << log;
  const std::string store = kvtest::ReadFile(dir.File("xdg/brisquel/steam-store.txt"));
  // The store records each unlocked achievement as a line "achieved NAME".
  EXPECT_NE(store.find("achieved ACH_NORMAL_X4\n"), std::string::npos) << store;
}

TEST(RedozizScriptDevices, HelpNamesTheTestingAid) {
  kvtest::TempDir dir;
  // Help goes to standard output, which the shell redirects into help.txt.
  std::string cmd = std::string(KV_BINARY_DIR) + "/bin/redoziz --help >" + dir.File("help.txt");
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string help = kvtest::ReadFile(dir.File("help.txt"));
  // The option must follow right after the "Testing aids:" heading.
  EXPECT_NE(help.find("Testing aids:\n  --virtual-joypad "), std::string::npos) << help;
  EXPECT_NE(help.find("TestVirtualJoypadSetButton"), std::string::npos) << help;
}
