// The scene's side of dynamics: physics setup of items, the step hook, the
// interpolated pose written back after each advance, debug drawing.
#include <cmath>

#include "core/korvane.h"
#include "framework/math/ztransform.h"
#include "framework/math/zvectorops.h"
#include "framework/system/zclock.h"
#include "manager/zscene.h"

namespace {

zMItem* ItemOf(const TauItem& body) { return static_cast<zMItem*>(body.Owner()); }

// The item's world matrix at a body pose, keeping the item's scale.
void PlaceItem(zMItem* item, const zVector& position, const zMatrix3& rotation) {
  zVector p, s;
  zMatrix3 r;
  zTxDecompose(item->Core()->WorldMatrix(), p, r, s);
  item->Core()->SetMatrix(zTxCompose(position, rotation, s));
}

void DebugLine(void* context, const zVector& from, const zVector& to, int32_t kind) {
  static const zRenderColor kColors[] = {
      {0.2f, 0.9f, 0.3f, 1.0f}, {0.4f, 0.4f, 0.9f, 1.0f}, {1.0f, 0.2f, 0.2f, 1.0f}, {1.0f, 0.9f, 0.2f, 1.0f}};
  static_cast<zRenderer*>(context)->Line3D(from, to, &kColors[kind >= 0 && kind < 4 ? kind : 0]);
}

}  // namespace

void zScene::DynamicsHost::TauPlaceItem(TauItem& body) {
  zMItem* item = ItemOf(body);
  if (!item) return;
  PlaceItem(item, body.state.position, body.state.rotation);
  if (body.IsMobile()) {
    zVector p, s;
    zTxDecompose(item->Core()->WorldMatrix(), p, body.state.rotation, s);
  }
}

void zScene::DynamicsHost::TauStepped(bool simulated) {
  // Scripts may delete items or wake and sleep bodies: the lists are copied,
  // and bodies that left the world meanwhile are skipped.
  const std::vector<TauItem*> active = scene_->dynamics_.ActiveBodies();
  for (TauItem* body : active)
    if (body->list != TauList::kNone && ItemOf(*body)) ItemOf(*body)->OnPhysicStep(simulated);
  const std::vector<TauItem*> sleeping = scene_->dynamics_.SleepingBodies();
  for (TauItem* body : sleeping)
    if (body->list != TauList::kNone && ItemOf(*body)) ItemOf(*body)->OnPhysicSleepStep();
}

void zScene::SetupItemPhysics(zMItem* item) {
  if (!item || item->Scene() != this) return;
  TauItem& body = item->Body();
  if (body.mode == kTauModeNone) {
    dynamics_.Remove(&body);
    return;
  }
  SyncItemCollision(item);
  zVector p, s;
  zMatrix3 r;
  zTxDecompose(item->Core()->WorldMatrix(), p, r, s);
  body.UpdateInverseMass();
  body.ResetTransformation(p, r);
  body.awake = true;
  if (body.list == TauList::kNone) {
    dynamics_.Add(&body);
    if (!item->IsActive() || item->queued_for_deletion) dynamics_.Enable(&body, false);
  }
}

void zScene::ResetItemPhysics(zMItem* item, const zVector& position, const zVector& rotation) {
  if (!item || item->Body().mode == kTauModeNone) return;
  const zMatrix3 r = zTxRotationFromEuler(rotation, kRotationOrderYXZ);
  item->Body().ResetTransformation(position, r);
  PlaceItem(item, item->Body().state.position, item->Body().state.rotation);
  item->Core()->StorePreviousWorldMatrix();
}

void zScene::PlaceInterpolated(float t) {
  // previous x t + current x (1 - t): t = 1 shows the pose the last step began from.
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  for (TauItem* body : dynamics_.ActiveBodies()) {
    zMItem* item = ItemOf(*body);
    if (!item) continue;
    const TauMotionState& now = body->state;
    if (!body->HasFiniteMass()) {
      PlaceItem(item, now.position, now.rotation);
      continue;
    }
    const TauMotionState& before = body->previous;
    const zVector p = zVecLerp(now.position, before.position, t);
    const zMatrix3 r = body->IsMobile()
                           ? now.rotation
                           : zTxRotationFromQuaternion(zTxSlerp(now.orientation, before.orientation, t));
    PlaceItem(item, p, r);
  }
}

void zScene::StepPhysics(uint32_t flags, float dt) {
  StartTimer(kTimerPhysic);
  if (flags & kSceneUpdatePhysics) {
    const float t = dynamics_.Advance(dt);
    PlaceInterpolated(t);
  }
  StopTimer(kTimerPhysic);
}

void zScene::DebugDrawPhysics() {
  zRenderer* r = renderer_ ? renderer_ : (engine_ ? engine_->Renderer() : nullptr);
  if (r) dynamics_.DebugDraw(&DebugLine, r);
}
