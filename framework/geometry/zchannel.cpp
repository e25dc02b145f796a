/*
 * Maps motion channel ids to and from their ZML names through one table built from
 * KV_MOTION_CHANNELS. It also converts a zChannel (id plus curve) and a zQuaternionChannel to and
 * from zMetaTag trees. Quaternion keys stay sorted by time. Evaluate walks from the segment cached
 * in the mutable last_segment_, which AddKey and Clear reset whenever the key vector changes.
 * Reading a quaternion channel clears it first, and clears it again on any corrupted block.
 */
#include "framework/geometry/zchannel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include "framework/data_structure/zlog.h"
#include "framework/data_structure/zstring.h"
#include "framework/math/ztransform.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"

namespace {

// Indexed by channel id. Entry 0 (None) is null because its ZML name is nullptr.
const char* const kChannelNames[kMotionChannelCount] = {
#define KV_CHANNEL_NAME(id, name, zml) zml,
    KV_MOTION_CHANNELS(KV_CHANNEL_NAME)
#undef KV_CHANNEL_NAME
};

zMetaTag* Resolve(zMetaTag* tag, zMetaFile* document) {
  return zMetaResolve(tag, document ? &document->Roots() : nullptr);
}

std::string TextOf(const zMetaTag* tag) { return std::string(tag->Text(), static_cast<size_t>(tag->TextLength())); }

// Also rejects magnitudes above 3.0e38, so each field stays within float range and the later casts
// cannot overflow to infinity.
bool Finite(double v) { return std::isfinite(v) && std::fabs(v) <= 3.0e38; }

// "t:x,y,z,w" -> key; false on any malformed field.
bool ParseQuaternionKey(const std::string& text, zQuaternionKey& key) {
  const char* p = text.c_str();
  double f[5];
  // The fifth separator is never looked up; after the w field only whitespace may remain. Example:
  // "1.5:0,0,0,1" gives time 1.5 and components 0, 0, 0, 1.
  const char separators[5] = {':', ',', ',', ',', '\0'};
  for (int i = 0; i < 5; ++i) {
    char* end = nullptr;
    f[i] = std::strtod(p, &end);
    // strtod skips leading whitespace, so a space before a number passes. A space before a
    // separator fails the check below.
    if (end == p || !Finite(f[i])) return false;
    p = end;
    if (i < 4) {
      if (*p != separators[i]) return false;
      ++p;
    }
  }
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  if (*p != '\0') return false;
  key.time = static_cast<float>(f[0]);
  key.q = zQuaternion{static_cast<float>(f[1]), static_cast<float>(f[2]), static_cast<float>(f[3]),
                      static_cast<float>(f[4])};
  return true;
}

}  // namespace

// Out-of-range ids and id 0 both give null, which zChannel::AsMetaTag uses to refuse writing them.
const char* zChannelName(int32_t id) { return (id >= 0 && id < kMotionChannelCount) ? kChannelNames[id] : nullptr; }

int32_t zChannelFromName(const char* name) {
  if (!name) return -1;
  const zString s(name);
  // Starts at 1 so the null name of None is never compared.
  for (int32_t i = 1; i < kMotionChannelCount; ++i)
    if (s == kChannelNames[i]) return i;
  return -1;
}

// --- zChannel ---------------------------------------------------------------------------------------

bool zChannel::FromMetaTag(zMetaFile* document, zMetaTag* tag) {
  // Reset before the null check, so a missing tag still leaves a None channel with an empty curve.
  id = kMotionChannelNone;
  curve.Clear();
  if (!tag) return false;
  for (zMetaTag* child : tag->Children()) {
    zMetaTag* c = Resolve(child, document);
    if (!c) continue;
    // The name is taken from the child as written and the content from its resolved target. A
    // repeated Id or Curve child overwrites the earlier one.
    if (child->NameEquals("Id")) {
      const std::string s = c->Is(TagType_String) ? TextOf(c) : std::string();
      const int32_t found = zChannelFromName(s.c_str());
      if (found < 0) ZLOG_WARNING("zChannel::FromMetaTag") << "Unknown channel id '" << s << "'.\n";
      id = found < 0 ? kMotionChannelNone : found;
    } else if (child->NameEquals("Curve")) {
      // The result is not kept. A corrupted curve is left empty by zCurve::FromMetaTag while this
      // method still returns true.
      curve.FromMetaTag(document, c);
    } else {
      ZLOG_WARNING("zChannel::FromMetaTag") << "Unknown tag '" << child->NameString() << "' in <Channel>.\n";
    }
  }
  return true;
}

zMetaTag* zChannel::AsMetaTag() const {
  const char* name = zChannelName(id);
  if (!name) {
    ZLOG_WARNING("zChannel::AsMetaTag") << "Unknown motion channel type (" << id << ").\n";
    return nullptr;
  }
  zMetaTag* tag = new (std::nothrow) zMetaTag("Channel");
  if (!tag) return nullptr;
  // The curve is serialized first, so a failure in either part discards both tags before null is
  // returned.
  zMetaTag* curve_tag = curve.AsMetaTag();
  if (!tag->AddChild(new (std::nothrow) zMetaTag("Id", name)) || !curve_tag || !tag->AddChild(curve_tag)) {
    delete curve_tag;
    delete tag;
    return nullptr;
  }
  return tag;
}

// --- zQuaternionChannel --------------------------------------------------------------------------------

void zQuaternionChannel::AddKey(float time, const zQuaternion& q) {
  // The new key goes after any key of equal time. For keys at 0, 1, 1, 2, a new key at 1 lands at
  // index 3.
  auto at = std::upper_bound(keys_.begin(), keys_.end(), time,
                             [](float t, const zQuaternionKey& k) { return t < k.time; });
  keys_.insert(at, zQuaternionKey{time, q});
  // Indices shift on insertion, so the cached segment is dropped.
  last_segment_ = -1;
}

void zQuaternionChannel::Clear() {
  keys_.clear();
  last_segment_ = -1;
}

bool zQuaternionChannel::Evaluate(float t, zQuaternion& out) const {
  if (keys_.empty()) {
    out = zQuaternion();
    return false;
  }
  // Returns true before the first key, or at it when there is more than one key. Example: with one
  // key at 0, t = 0 gives false and t = -1 gives true.
  if (!(t > keys_.front().time)) {  // also a NaN time
    out = keys_.front().q;
    return keys_.size() > 1 || !(t >= keys_.front().time);
  }
  if (t >= keys_.back().time) {
    out = keys_.back().q;
    return false;
  }
  // Reaching here means front.time < t < back.time, so there are at least two keys and last is at
  // least 0.
  const int32_t last = KeyCount() - 2;
  // Starts from the cached segment and walks down, then up. Example: keys at 0, 1, 2, 3 with cache
  // 2 and t = 0.5 walk down to segment 0.
  int32_t i = (last_segment_ >= 0 && last_segment_ <= last) ? last_segment_ : 0;
  while (i > 0 && t < keys_[i].time) --i;
  while (i < last && t > keys_[i + 1].time) ++i;
  last_segment_ = i;
  const zQuaternionKey& a = keys_[i];
  const zQuaternionKey& b = keys_[i + 1];
  const float span = b.time - a.time;
  // A zero span (duplicate key times) yields the later key instead of dividing by zero.
  out = span > 0.0f ? zTxSlerp(a.q, b.q, (t - a.time) / span) : b.q;
  return true;
}

bool zQuaternionChannel::FromMetaTag(zMetaFile* document, zMetaTag* tag) {
  Clear();
  if (!tag) return false;
  // Several Kf blocks are accepted, and their keys merge in time order through AddKey.
  for (zMetaTag* child : tag->Children()) {
    zMetaTag* block = Resolve(child, document);
    if (!block) continue;
    if (!child->NameEquals("Kf")) {
      ZLOG_WARNING("zQuaternionChannel::FromMetaTag") << "Unknown tag '" << child->NameString() << "' in <QChannel>.\n";
      continue;
    }
    zMetaTag* first = block->FirstChild();
    zMetaTag* count_tag = first ? Resolve(first, document) : nullptr;
    int32_t count = -1;
    if (first && first->NameEquals("Count") && count_tag && count_tag->Is(TagType_Integer)) count = count_tag->Integer();
    // Count must equal the block's remaining children; a Count of 2 needs exactly three children.
    if (count < 0 || count > kCurveMaxKeys || count != block->Children().Count() - 1) {
      ZLOG_ERROR("zQuaternionChannel::FromMetaTag") << "<QChannel> is corrupted, discarding.\n";
      Clear();
      return false;
    }
    keys_.reserve(static_cast<size_t>(count));
    for (zMetaTag* key_tag : block->Children()) {
      if (key_tag == first) continue;
      zMetaTag* k = Resolve(key_tag, document);
      zQuaternionKey key;
      if (!k || !k->Is(TagType_String) || !ParseQuaternionKey(TextOf(k), key)) {
        ZLOG_ERROR("zQuaternionChannel::FromMetaTag") << "Invalid keyframe tag while parsing quaternion channel.\n";
        Clear();
        return false;
      }
      AddKey(key.time, key.q);
    }
  }
  return true;
}

zMetaTag* zQuaternionChannel::AsMetaTag() const {
  zMetaTag* tag = new (std::nothrow) zMetaTag("QChannel");
  zMetaTag* block = new (std::nothrow) zMetaTag("Kf");
  if (!tag || !block || !tag->AddChild(block)) {
    delete block;
    delete tag;
    return nullptr;
  }
  bool ok = block->AddChild(new (std::nothrow) zMetaTag("Count", KeyCount())) != nullptr;
  for (const zQuaternionKey& k : keys_) {
    // Time is written with three decimals, so 0.12345 reads back as 0.123.
    const zString text = zString::Format("%.3f:%.6f,%.6f,%.6f,%.6f", k.time, k.q.x, k.q.y, k.q.z, k.q.w);
    // Once ok is false, short-circuiting skips both the allocation and the AddChild for the
    // remaining keys.
    ok = ok && block->AddChild(new (std::nothrow) zMetaTag("Key", text.CStr())) != nullptr;
  }
  if (!ok) {
    delete tag;
    return nullptr;
  }
  return tag;
}
