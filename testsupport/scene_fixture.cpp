/*
 * Sets up and tears down the scene fixture. OpenScene resets the engine state, opens the script
 * master and creates a named scene with a fixed frame time. TearDown undoes this in reverse order.
 * Native, WriteScript and Scripted prepare script input, and Printed and LastPrinted read the
 * captured log.
 */
#include "testsupport/scene_fixture.h"

#include "manager/zmitem.h"

namespace kvtest {

void SceneFixture::OpenScene(const char* name, float frame_time) {
  Korvane::ResetState();
  // ASSERT_TRUE returns from OpenScene on failure, leaving `scene` null. TearDown then deletes
  // null, which does nothing.
  ASSERT_TRUE(master.Open());
  scene = new zScene(&engine, &master);
  scene->SetName(zString(name));
  scene->SetFrameTimeOverride(frame_time);
}

void SceneFixture::TearDown() {
  // The scene is deleted before the master closes.
  delete scene;
  scene = nullptr;
  master.Close();
}

void SceneFixture::Native(const char* name, SQFUNCTION f) {
  HSQUIRRELVM v = master.VM();
  sq_pushroottable(v);
  sq_pushstring(v, name, -1);
  sq_newclosure(v, f, 0);
  // -3 is the root table, below the name and the closure. The pop then removes the root table.
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
}

bool SceneFixture::WriteScript(const char* name, const std::string& text) {
  if (!dir.Write(name, text)) return false;
  // `file` changes only when the write succeeded.
  file = dir.File(name).c_str();
  return true;
}

zMItem* SceneFixture::Scripted(zMItem* item, const char* cls) {
  item->SetScript(file, zString(cls));
  zScriptUnit::SetParameter(item->Script().AddParameter(zString("name")), item->Name());
  return item;
}

std::vector<std::string> SceneFixture::Printed() { return printed_.Next(); }

std::string SceneFixture::LastPrinted() const {
  const std::vector<std::string> all = PrintedLines(capture);
  return all.empty() ? std::string() : all.back();
}

}  // namespace kvtest
