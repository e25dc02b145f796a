// A project's 2D scene instance wraps one zScene2D.
#include "project/zprojectui.h"

#include <new>

#include "ui/zscene2d.h"

namespace {

class zProjectUIScene : public zProjectScene2D {
 public:
  zProjectUIScene(Korvane* engine, zScriptMaster* master) : scene_(engine, master) {}
  bool FromFile(const zString& uri) override { return scene_.FromFile(uri); }
  void Setup() override { scene_.Setup(); }
  // Activate resets the wrapped scene; it does not run Setup again.
  void Activate() override { scene_.Reset(); }
  void UpdateAndDraw(bool no_script) override { scene_.Frame(no_script); }
  void SetViewTranslation(float x, float y) override { scene_.SetViewTranslation(x, y); }
  float Width() const override { return scene_.InternalWidth(); }
  float Height() const override { return scene_.InternalHeight(); }
  // The pointer refers into the wrapped scene, so it is valid only while this object lives.
  const zScriptObject* ScriptInstance() const override { return &scene_.Script().Instance(); }
  // Exposes the wrapped zScene2D itself, untyped.
  void* HandleObject() override { return &scene_; }

 private:
  zScene2D scene_;
};

}  // namespace

zProjectScene2D* zProjectMakeUIScene2D(Korvane* engine, zScriptMaster* master) {
  // Nothrow new yields null when allocation fails, so callers must check the result.
  return new (std::nothrow) zProjectUIScene(engine, master);
}
