#pragma once
// A scene over an engine and an open script machine, for the tests of the
// scene and of the families that act on it. The log is captured for the
// whole test; Printed() gives the script's print lines.
//
//   class SceneTest : public kvtest::SceneFixture {
//    protected:
//     void SetUp() override {
//       ASSERT_NO_FATAL_FAILURE(OpenScene("Test", 1.0f / 60.0f));
//       Native("TestDeleteContent", NativeDeleteContent);
//       ASSERT_TRUE(WriteScript("scene.nut", kScript));
//     }
//   };

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/korvane.h"
#include "framework/data_structure/zlog.h"
#include "framework/data_structure/zstring.h"
#include "manager/zscene.h"
#include "script/zscriptmaster.h"
#include "testsupport/testsupport.h"

namespace kvtest {

class SceneFixture : public ::testing::Test {
 protected:
  // Resets the engine state, opens the machine and makes the scene `name`,
  // updated at a fixed frame time of frame_time seconds.
  void OpenScene(const char* name, float frame_time);
  // Deletes the scene, then closes the machine.
  void TearDown() override;

  // Root-table slot name = native f.
  void Native(const char* name, SQFUNCTION f);
  // Writes text to a script file in the test's folder; `file` names it.
  bool WriteScript(const char* name, const std::string& text);
  // The item runs class `cls` of `file`, with its parameter "name" set to
  // the item's name.
  zMItem* Scripted(zMItem* item, const char* cls);
  // Script lines printed since the last call, without the "[S] " prefix.
  std::vector<std::string> Printed();
  // The last line printed so far; empty when none.
  std::string LastPrinted() const;

  zLogCapture capture;
  TempDir dir;
  zString file;
  Korvane engine;
  zScriptMaster master;
  zScene* scene = nullptr;

 private:
  PrintedSince printed_{capture};
};

}  // namespace kvtest
