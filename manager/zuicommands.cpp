// Window and 2D scene command lists on the timed command list engine.
#include "manager/zuicommands.h"

#include <new>

#include "framework/data_structure/zlog.h"
#include "manager/zcommandlist.h"
#include "ui/zscene2d.h"
#include "ui/zwindow.h"

namespace {

// Turns the script's degrees into radians for the sprite angle: 90 degrees becomes about 1.5708.
constexpr float kDegreesToRadians = 0.017453292519943295f;

// All lists share one command set. The function-local statics are built on the first call, and the
// initializer of `ready` fills the set once through zACEAddUICommands.
const zACECommandSet& UISet() {
  static zACECommandSet set;
  static const bool ready = zACEAddUICommands(set);
  (void)ready;
  return set;
}

// A command list that drives a sprite, or the scene when sprite_ is null. The unit is built with
// this list as its zACEOwner, and the ExecACECommand override applies each step.
class zUIACEList : public zUICommandList, public zACEOwner {
 public:
  zUIACEList(zSprite2D* sprite, zScene2D* scene) : sprite_(sprite), scene_(scene), unit_(this) {}
  // A negative result from the unit's parse counts as failure, and zero or more counts as success.
  bool Parse(const zString& text) { return unit_.Parse(text, UISet()) >= 0; }
  void Advance(float dt) override { unit_.Advance(dt); }
  bool IsDone() const override { return unit_.IsDone(); }

  // Each animated field is read, moved toward its goal argument by zACEMoveTo using the node and
  // step, and written back.
  void ExecACECommand(const zACENode& node, float step) override {
    // A scene list acts only on the global fade; every other step ends here without a change.
    if (!sprite_) {
      if (node.id == kACEUIGlobalFade) scene_->SetGlobalFade(zACEMoveTo(scene_->GlobalFade(), node.args[0], node, step));
      return;
    }
    zSprite2D& s = *sprite_;
    switch (node.id) {
      case kACEWindowToAlpha:
        s.SetOpacity(zACEMoveTo(s.Opacity(), node.args[0], node, step));
        break;
      case kACEWindowToPosition:
        s.x = zACEMoveTo(s.x, node.args[0], node, step);
        s.y = zACEMoveTo(s.y, node.args[1], node, step);
        break;
      case kACEWindowToScale:
        s.scale_x = zACEMoveTo(s.scale_x, node.args[0], node, step);
        s.scale_y = zACEMoveTo(s.scale_y, node.args[1], node, step);
        break;
      case kACEWindowToAngle:
        // Only the goal is converted, because s.angle is already kept in radians.
        s.angle = zACEMoveTo(s.angle, node.args[0] * kDegreesToRadians, node, step);
        break;
      case kACEWindowShow:
        s.Show(true);
        break;
      case kACEWindowHide:
        s.Show(false);
        break;
      default:
        break;
    }
  }

 private:
  zSprite2D* sprite_;
  zScene2D* scene_;
  zACEUnit unit_;
};

// The list is returned even when the text does not parse, so the caller still replaces the old
// list. It is null only when allocation fails; `who` names the log source.
zUIACEList* Make(zSprite2D* sprite, zScene2D* scene, const zString& text, const char* who, bool& parsed) {
  parsed = false;
  zUIACEList* list = new (std::nothrow) zUIACEList(sprite, scene);
  if (!list) return nullptr;
  parsed = list->Parse(text);
  if (!parsed) ZLOG_ERROR(who) << "Bad command list '" << text << "'.\n";
  return list;
}

}  // namespace

// A null sprite returns false and leaves everything unchanged. Otherwise the old list is always
// replaced, even on a parse failure.
bool zUISetWindowCommandList(zSprite2D* sprite, const zString& text) {
  if (!sprite) return false;
  bool parsed = false;
  sprite->SetCommandList(Make(sprite, sprite->Scene(), text, "zSprite2D::SetCommandList", parsed));
  return parsed;
}

bool zUISetSceneCommandList(zScene2D* scene, const zString& text) {
  if (!scene) return false;
  bool parsed = false;
  // Passing a null sprite selects the scene-only behaviour of ExecACECommand.
  scene->SetCommandList(Make(nullptr, scene, text, "zScene2D::SetCommandList", parsed));
  return parsed;
}

// A missing object or list counts as done, so a script waiting on it is never held.
bool zUIIsWindowCommandListDone(const zSprite2D* sprite) {
  return !sprite || !sprite->CommandList() || sprite->CommandList()->IsDone();
}

bool zUIIsSceneCommandListDone(const zScene2D* scene) {
  return !scene || !scene->CommandList() || scene->CommandList()->IsDone();
}
