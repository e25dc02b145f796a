// Fuzz target over the motion reader and writer.
//
// Every root of the document is read as a motion player, as a motion and as
// an AI path block. Beyond "no crash": every curve answers at a handful of
// times (inside, between and outside its keys), a path answers its closest
// point, and a motion's written form reads back with the same channels, the
// same key counts and the same key shapes, and writes again to the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ai/zaipath.h"
#include "framework/data_structure/zlog.h"
#include "framework/geometry/zmotion.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"
#include "manager/zmitem.h"
#include "manager/zmotionplayer.h"

namespace {

bool WriteText(const zMotion& m, std::string& text) {
  zMetaFile doc;
  zMetaTag* tag = m.AsMetaTag();
  if (!tag) return false;
  doc.AddRoot(tag);
  return doc.SaveToText(text);
}

bool ReadText(zMotion& m, const std::string& text) {
  zMetaFile doc;
  if (!doc.Parse(text.data(), text.size(), "written.zml") || !doc.Roots().First()) return false;
  return m.FromMetaTag(&doc, doc.Roots().First());
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "motion_fuzz: %s\n", what);
  std::abort();
}

void Exercise(const zMotion& m) {
  for (const zChannel& c : m.Channels()) {
    const float first = c.curve.FirstTime(), last = c.curve.LastTime();
    const float times[] = {first, last, 0.5f * (first + last), first - 1.5f, last + 2.25f, 0.0f};
    for (float t : times)
      for (int b = -1; b < kCurveBehaviorCount; ++b) {
        bool running = false;
        (void)c.curve.Evaluate(t, b, &running);
      }
  }
  zQuaternion q;
  m.QuaternionChannel().Evaluate(m.Length() * 0.5f, q);
  (void)m.EvaluatePosition(m.Length());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zMetaFile doc;
  if (!doc.Parse(reinterpret_cast<const char*>(data), size, "input.zml")) return 0;
  int roots = 0;
  for (zMetaTag* root : doc.Roots()) {
    if (++roots > 8) break;
    zMetaTag* tag = doc.Resolve(root);
    if (!tag) continue;

    zMItem item(nullptr, kItemTypeTrigger);
    item.MotionPlayer().FromMetaTag(&doc, tag);
    for (int32_t i = 0; i < kMotionSlotCount; ++i) item.MotionPlayer().SetSlot(i, item.MotionPlayer().At(i), 0.5f, 1.0f, 0.0f, 1.0f);
    for (int step = 0; step < 3; ++step) item.MotionPlayer().Step(item, 0.2f);

    zAIWorld world;
    world.FromMetaTag(&doc, tag);
    for (const zAIPath* path : world.Paths()) {
      zVector point;
      float time = 0.0f;
      path->GetClosestPoint(zVector{1.0f, 2.0f, 3.0f, 0.0f}, point, time);
    }

    zMotion motion;
    motion.FromMetaTag(&doc, tag);
    Exercise(motion);
    std::string text;
    if (!WriteText(motion, text)) continue;
    zMotion back;
    if (!ReadText(back, text)) Fail("the written motion does not read back");
    size_t named = 0;
    for (const zChannel& c : motion.Channels()) named += zChannelName(c.id) ? 1 : 0;
    if (back.Channels().size() != named) Fail("channel count changed");
    size_t j = 0;
    for (const zChannel& c : motion.Channels()) {
      if (!zChannelName(c.id)) continue;
      const zChannel& d = back.Channels()[j++];
      if (d.id != c.id || d.curve.KeyCount() != c.curve.KeyCount()) Fail("channel changed");
      for (int32_t k = 0; k < c.curve.KeyCount(); ++k)
        if (d.curve.Keys()[k].shape != c.curve.Keys()[k].shape) Fail("key shape changed");
      if (d.curve.PreBehavior() != c.curve.PreBehavior() || d.curve.PostBehavior() != c.curve.PostBehavior())
        Fail("behaviour changed");
    }
    if (back.HasQuaternion() != motion.HasQuaternion() ||
        back.QuaternionChannel().KeyCount() != motion.QuaternionChannel().KeyCount())
      Fail("quaternion channel changed");
    std::string again;
    if (!WriteText(back, again) || again != text) Fail("the written form is not stable");
  }
  return 0;
}
