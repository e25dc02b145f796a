/*
 * Keeps motions (a named list of curve channels plus an optional quaternion channel) and the
 * references that point at them. Each zMotion lists, in refs_, every zMotionRef currently set to
 * it. zMotionRef::Set moves a ref from one list to another, and the motion's destructor nulls
 * every listed ref. Length, FirstTime and EvaluatePosition only read the channels. FromMetaTag
 * first clears the motion and then refills it from a tag's resolved children. AsMetaTag builds a
 * new tag tree and returns either the whole tree or null.
 */
#include "framework/geometry/zmotion.h"

#include <algorithm>
#include <new>

#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"

namespace {

// References in the tag are resolved against the document's roots; without a document, null roots
// are passed.
zMetaTag* Resolve(zMetaTag* tag, zMetaFile* document) {
  return zMetaResolve(tag, document ? &document->Roots() : nullptr);
}

}  // namespace

// --- references -------------------------------------------------------------------------------------

void zMotionRef::Set(zMotion* motion) {
  // Setting the same motion again returns early, so a ref never appears twice in refs_.
  if (motion == motion_) return;
  if (motion_) {
    auto& refs = motion_->refs_;
    // The erase-remove idiom takes this ref out of the old motion's list before the pointer
    // changes.
    refs.erase(std::remove(refs.begin(), refs.end(), this), refs.end());
  }
  motion_ = motion;
  if (motion_) motion_->refs_.push_back(this);
}

zMotion::~zMotion() {
  // Writes motion_ directly instead of calling Set, so refs_ is not changed while the loop walks
  // it.
  for (zMotionRef* ref : refs_) ref->motion_ = nullptr;
}

// --- channels ---------------------------------------------------------------------------------------

const zChannel* zMotion::Find(int32_t id) const {
  for (const zChannel& c : channels_)
    if (c.id == id) return &c;
  return nullptr;
}

zChannel* zMotion::Add(int32_t id) {
  // A channel is refused once the vector holds kMotionMaxChannels entries, and callers get null.
  if (static_cast<int32_t>(channels_.size()) >= kMotionMaxChannels) return nullptr;
  channels_.emplace_back();
  channels_.back().id = id;
  return &channels_.back();
}

float zMotion::Length() const {
  bool any = false;
  float t = 0.0f;
  for (const zChannel& c : channels_)
    if (c.curve.KeyCount() > 0) t = any ? std::max(t, c.curve.LastTime()) : c.curve.LastTime(), any = true;
  if (has_quaternion_ && quaternion_.KeyCount() > 0)
    t = any ? std::max(t, quaternion_.LastTime()) : quaternion_.LastTime();
  return t;
}

float zMotion::FirstTime() const {
  bool any = false;
  float t = 0.0f;
  for (const zChannel& c : channels_)
    if (c.curve.KeyCount() > 0) t = any ? std::min(t, c.curve.FirstTime()) : c.curve.FirstTime(), any = true;
  if (has_quaternion_ && quaternion_.KeyCount() > 0)
    t = any ? std::min(t, quaternion_.FirstTime()) : quaternion_.FirstTime();
  return t;
}

zVector zMotion::EvaluatePosition(float t) const {
  zVector p;
  if (const zChannel* c = Find(kMotionChannelPositionX)) p.x = c->curve.Evaluate(t);
  if (const zChannel* c = Find(kMotionChannelPositionY)) p.y = c->curve.Evaluate(t);
  if (const zChannel* c = Find(kMotionChannelPositionZ)) p.z = c->curve.Evaluate(t);
  return p;
}

// --- ZML ------------------------------------------------------------------------------------------------

bool zMotion::FromMetaTag(zMetaFile* document, zMetaTag* tag) {
  channels_.clear();
  quaternion_.Clear();
  has_quaternion_ = false;
  if (!tag) return false;
  for (zMetaTag* child : tag->Children()) {
    zMetaTag* c = Resolve(child, document);
    if (!c) continue;
    // The name is tested on the raw child, but the content is read from the resolved tag c.
    if (child->NameEquals("Id")) {
      if (c->Is(TagType_String)) name_ = zString(c->Text(), c->Text() + c->TextLength());
    } else if (child->NameEquals("Channel")) {
      zChannel* channel = Add(kMotionChannelNone);
      if (!channel) {
        ZLOG_WARNING("zMotion::FromMetaTag") << "Too many channels in <Motion>.\n";
        continue;
      }
      channel->FromMetaTag(document, c);
    } else if (child->NameEquals("QChannel") && !has_quaternion_) {
      has_quaternion_ = quaternion_.FromMetaTag(document, c);
    } else {
      ZLOG_WARNING("zMotion::FromMetaTag") << "Unknown tag '" << child->NameString() << "' in <Motion>.\n";
    }
  }
  return true;
}

zMetaTag* zMotion::AsMetaTag() const {
  zMetaTag* tag = new (std::nothrow) zMetaTag("Motion");
  if (!tag) return nullptr;
  // ok turns false if the Id child cannot be allocated or added, and the whole result is then
  // dropped.
  bool ok = tag->AddChild(new (std::nothrow) zMetaTag("Id", name_.CStr())) != nullptr;
  for (const zChannel& c : channels_) {
    zMetaTag* t = c.AsMetaTag();  // an unnamed channel logs and is left out
    if (t && !tag->AddChild(t)) {
      delete t;
      ok = false;
    }
  }
  if (has_quaternion_) {
    zMetaTag* q = quaternion_.AsMetaTag();
    ok = ok && q && tag->AddChild(q);
    if (!ok) delete q;
  }
  // On any failure the partly built tree is deleted, so callers get either a complete tag or null.
  if (!ok) {
    delete tag;
    return nullptr;
  }
  return tag;
}
