/*
 * Evaluates a key-framed curve. Evaluate answers a time outside the key range through the pre- or
 * post-behaviour, or maps it back into range. FindSegment then picks the bracketing key pair, and
 * Interpolate shapes it by the end key's shape using the Outgoing and Incoming tangents. The
 * mutable last_segment_ caches the last segment found; AddKey and Clear reset it because indices
 * shift. ReadKnots validates a whole Knot block before any key reaches the curve. Writing emits
 * Knot or KnotEx strings plus behaviour names, and KnotEx shape numbers pass through
 * kCurveFileShapes in both directions.
 */
#include "framework/geometry/zcurve.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include "framework/data_structure/zlog.h"
#include "framework/data_structure/zstring.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"

namespace {

// File shape numbers 0-6 and the internal shape each stands for; any other
// file number reads as none. The writer searches the same table backwards,
// so a write followed by a read keeps every shape.
constexpr int32_t kCurveFileShapes[] = {
    kCurveShapeNone,      kCurveShapeLinear,  kCurveShapeHermite2, kCurveShapeBezier,
    kCurveShapeHermite,   kCurveShapeTCB,     kCurveShapeStepped,
};
// Seven entries. File number 2 reads as Hermite2, 3 as Bezier, 4 as Hermite and 5 as TCB.
constexpr int32_t kFileShapeCount = sizeof(kCurveFileShapes) / sizeof(kCurveFileShapes[0]);

// Indexed by zCurveBehavior value, so BehaviorName and BehaviorFromName only round-trip while this
// order follows the enum.
const char* const kBehaviorNames[kCurveBehaviorCount] = {"Reset",     "Constant",     "Repeat",
                                                         "Oscillate", "OffsetRepeat", "Linear"};

// Bisection steps of the Bezier time solve: the parameter is then known to
// within 2^-40 of the segment, far below float resolution.
constexpr int kBezierSteps = 40;

double Bezier(double x0, double x1, double x2, double x3, double t) {
  const double s = 1.0 - t;
  return s * s * s * x0 + 3.0 * s * s * t * x1 + 3.0 * s * t * t * x2 + t * t * t * x3;
}

zMetaTag* Resolve(zMetaTag* tag, zMetaFile* document) {
  return zMetaResolve(tag, document ? &document->Roots() : nullptr);
}

std::string TextOf(const zMetaTag* tag) { return std::string(tag->Text(), static_cast<size_t>(tag->TextLength())); }

// Reads count reals separated by ':' (a trailing ':' allowed); false when a
// field is missing, not a number or not finite.
bool ReadFields(const std::string& text, double* out, int count) {
  // The optional trailing ':' matches what AsMetaTag writes after the last KnotEx field.
  // "1.000:2.5:" and "1.000:2.5" both read as two fields.
  const char* p = text.c_str();
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    // Only finiteness is checked here; callers apply FitsFloat before casting to float.
    if (end == p || !std::isfinite(v)) return false;
    out[i] = v;
    p = end;
    if (i + 1 < count) {
      if (*p != ':') return false;
      ++p;
    }
  }
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == ':') ++p;
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  return *p == '\0';
}

// 3.0e38 stays under the float maximum, so the casts in ReadKnots cannot overflow.
bool FitsFloat(double v) { return std::fabs(v) <= 3.0e38; }

}  // namespace

// --- keys ----------------------------------------------------------------------------------------

void zCurve::AddKey(const zCurveKey& key) {
  // Equal times keep insertion order: the new key goes after existing keys at the same time.
  auto at = std::upper_bound(keys_.begin(), keys_.end(), key.time,
                             [](float t, const zCurveKey& k) { return t < k.time; });
  keys_.insert(at, key);
  // Insertion shifts indices, so the segment cache is dropped.
  last_segment_ = -1;
}

void zCurve::Clear() {
  keys_.clear();
  last_segment_ = -1;
}

void zCurve::SetPreBehavior(int32_t behavior) {
  if (behavior >= 0 && behavior < kCurveBehaviorCount) pre_ = behavior;
}

void zCurve::SetPostBehavior(int32_t behavior) {
  if (behavior >= 0 && behavior < kCurveBehaviorCount) post_ = behavior;
}

int32_t zCurve::ShapeFromFile(int32_t file_shape) {
  // Negative and out-of-table numbers read as None, and a segment ending in a None key evaluates
  // to 0.
  return (file_shape >= 0 && file_shape < kFileShapeCount) ? kCurveFileShapes[file_shape] : kCurveShapeNone;
}

int32_t zCurve::ShapeToFile(int32_t shape) {
  // Each internal shape occurs once in the table, and an unknown shape is written as file number
  // 0. Example: TCB (2) is written as 5.
  for (int32_t i = kFileShapeCount - 1; i >= 0; --i)
    if (kCurveFileShapes[i] == shape) return i;
  return 0;
}

const char* zCurve::BehaviorName(int32_t behavior) {
  return (behavior >= 0 && behavior < kCurveBehaviorCount) ? kBehaviorNames[behavior] : nullptr;
}

int32_t zCurve::BehaviorFromName(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < kCurveBehaviorCount; ++i)
    if (zString(name) == kBehaviorNames[i]) return i;
  // -1 lets FromMetaTag keep the previous behaviour and log the name.
  return -1;
}

// --- evaluation ------------------------------------------------------------------------------------

// Tangents of the published envelope model. With a neighbour, the sum of
// both differences is scaled by the ratio of the segment's span to the span
// from the neighbour (never zero: the neighbour lies outside the segment).
float zCurve::Outgoing(int32_t i0, int32_t i1) const {
  const zCurveKey& k0 = keys_[i0];
  const zCurveKey& k1 = keys_[i1];
  const zCurveKey* prev = i0 > 0 ? &keys_[i0 - 1] : nullptr;
  const float span = k1.time - k0.time;
  const float ratio = (prev && k1.time - prev->time > 0.0f) ? span / (k1.time - prev->time) : 1.0f;
  const float d = k1.value - k0.value;
  switch (k0.shape) {
    case kCurveShapeLinear:
      // Example, linear: prev (0, 0), k0 (1, 2), k1 (3, 3) give span 2, ratio 2/3 and tangent 2/3
      // * (2 + 1) = 2. Without prev the tangent is just the segment's value change.
      return prev ? ratio * (k0.value - prev->value + d) : d;
    case kCurveShapeTCB: {
      // With tension, continuity and bias all 0, both weights are 1 and TCB gives the linear
      // tangent.
      const float a = (1.0f - k0.tension) * (1.0f + k0.continuity) * (1.0f + k0.bias);
      const float b = (1.0f - k0.tension) * (1.0f - k0.continuity) * (1.0f - k0.bias);
      return prev ? ratio * (a * (k0.value - prev->value) + b * d) : b * d;
    }
    case kCurveShapeHermite:
    case kCurveShapeHermite2:
      return prev ? k0.param[1] * ratio : k0.param[1];
    case kCurveShapeBezier: {
      // Value offset over time offset, times the span, turns the handle slope into a tangent per
      // segment. A time offset within 1e-5 of zero multiplies by 1e5 instead of dividing.
      const float out = k0.param[3] * span;
      return std::fabs(k0.param[2]) > 1e-5f ? out / k0.param[2] : out * 1e5f;
    }
    default:
      return 0.0f;
  }
}

float zCurve::Incoming(int32_t i0, int32_t i1) const {
  const zCurveKey& k0 = keys_[i0];
  const zCurveKey& k1 = keys_[i1];
  const zCurveKey* next = i1 + 1 < KeyCount() ? &keys_[i1 + 1] : nullptr;
  const float span = k1.time - k0.time;
  const float ratio = (next && next->time - k0.time > 0.0f) ? span / (next->time - k0.time) : 1.0f;
  const float d = k1.value - k0.value;
  switch (k1.shape) {
    case kCurveShapeLinear:
      return next ? ratio * (next->value - k1.value + d) : d;
    case kCurveShapeTCB: {
      // The continuity signs are the reverse of Outgoing's, so a key with nonzero continuity gets
      // different tangents on its two sides.
      const float a = (1.0f - k1.tension) * (1.0f - k1.continuity) * (1.0f + k1.bias);
      const float b = (1.0f - k1.tension) * (1.0f + k1.continuity) * (1.0f - k1.bias);
      return next ? ratio * (b * (next->value - k1.value) + a * d) : a * d;
    }
    case kCurveShapeHermite:
    case kCurveShapeHermite2:
      return next ? k1.param[0] * ratio : k1.param[0];
    case kCurveShapeBezier: {
      const float in = k1.param[1] * span;
      return std::fabs(k1.param[0]) > 1e-5f ? in / k1.param[0] : in * 1e5f;
    }
    default:
      return 0.0f;
  }
}

int32_t zCurve::FindSegment(float t) const {
  const int32_t last = KeyCount() - 2;
  // Needs at least two keys and first <= t <= last, which Evaluate ensures. Walking from the cache
  // keeps sequential playback to zero or one step.
  int32_t i = (last_segment_ >= 0 && last_segment_ <= last) ? last_segment_ : 0;
  while (i > 0 && t < keys_[i].time) --i;
  while (i < last && t > keys_[i + 1].time) ++i;
  last_segment_ = i;
  return i;
}

float zCurve::Interpolate(int32_t i, float t) const {
  const zCurveKey& k0 = keys_[i];
  const zCurveKey& k1 = keys_[i + 1];
  // Exact key times return stored values. A stepped segment from (0, 5) to (1, 9) gives 5 at t =
  // 0.5 but 9 at t = 1.
  if (t == k0.time) return k0.value;
  if (t == k1.time) return k1.value;
  const float span = k1.time - k0.time;
  if (!(span > 0.0f)) return k1.value;  // keys sharing a time: the later one
  // u runs from 0 to 1 across the segment. The tangents from Outgoing and Incoming are per
  // segment, not per unit time, which matches this parameter.
  const float u = (t - k0.time) / span;
  switch (k1.shape) {
    case kCurveShapeLinear:
      // Example: (0, 0) to (2, 4) at t = 0.5 gives u = 0.25 and value 1.
      return k0.value + (k1.value - k0.value) * u;
    case kCurveShapeStepped:
      return k0.value;
    case kCurveShapeTCB:
    case kCurveShapeHermite:
    case kCurveShapeHermite2: {
      const float u2 = u * u, u3 = u2 * u;
      // Cubic Hermite basis, where h1 and h2 weight the end values and h3 and h4 the tangents. At
      // u = 0.5 they are 0.5, 0.5, 0.125 and -0.125.
      const float h1 = 2.0f * u3 - 3.0f * u2 + 1.0f;
      const float h2 = -2.0f * u3 + 3.0f * u2;
      const float h3 = u3 - 2.0f * u2 + u;
      const float h4 = u3 - u2;
      return h1 * k0.value + h2 * k1.value + h3 * Outgoing(i, i + 1) + h4 * Incoming(i, i + 1);
    }
    case kCurveShapeBezier: {
      // Handles on the time axis: k0's outgoing handle (its own when it is a
      // Bezier key, else a third of the span), k1's incoming handle.
      const double x0 = k0.time, x3 = k1.time;
      const double x1 = k0.shape == kCurveShapeBezier ? k0.time + k0.param[2] : k0.time + span / 3.0;
      const double x2 = k1.time + k1.param[0];
      // Bisects s until the time coordinate lands within 1e-7 of t, keeping the upper half while
      // x(s) is below t. The value is then read at that same s.
      double lo = 0.0, hi = 1.0, s = 0.5;
      for (int step = 0; step < kBezierSteps; ++step) {
        s = 0.5 * (lo + hi);
        const double x = Bezier(x0, x1, x2, x3, s);
        if (std::fabs(x - t) <= 1e-7) break;
        if (x > t)
          hi = s;
        else
          lo = s;
      }
      // A non-Bezier k0 uses a third of its param[1] as the value handle.
      const double y1 = k0.shape == kCurveShapeBezier ? k0.value + k0.param[3] : k0.value + k0.param[1] / 3.0;
      const double y2 = k1.value + k1.param[1];
      return static_cast<float>(Bezier(k0.value, y1, y2, k1.value, s));
    }
    default:
      return 0.0f;
  }
}

float zCurve::Evaluate(float t, int32_t behavior_override, bool* running) const {
  // running starts as "has keys" and is cleared below only past the end under Reset or Constant.
  if (running) *running = !keys_.empty();
  if (keys_.empty()) return 0.0f;
  const zCurveKey& first = keys_.front();
  const zCurveKey& last = keys_.back();
  // Non-finite times return before any behaviour applies.
  if (!std::isfinite(t)) return first.value;
  const int32_t pre = behavior_override >= 0 && behavior_override < kCurveBehaviorCount ? behavior_override : pre_;
  const int32_t post = behavior_override >= 0 && behavior_override < kCurveBehaviorCount ? behavior_override : post_;
  // Set before the single-key return, so a single key also reports ending.
  if (t > last.time && (post == kCurveReset || post == kCurveConstant) && running) *running = false;
  // A single key answers its value for every t, even under Reset.
  if (keys_.size() == 1) return first.value;

  const float span = last.time - first.time;
  float offset = 0.0f;
  if (t < first.time || t > last.time) {
    const bool before = t < first.time;
    const int32_t behavior = before ? pre : post;
    switch (behavior) {
      case kCurveReset:
        return 0.0f;
      case kCurveConstant:
        return before ? first.value : last.value;
      case kCurveLinear: {
        const int32_t n = KeyCount();
        if (before) {
          const float d = keys_[1].time - first.time;
          // Outgoing is per segment, so dividing by the segment's duration gives a slope per unit
          // time. Example: keys (0, 0) and (2, 4) give slope 2, so t = -1 yields -2.
          return d > 0.0f ? Outgoing(0, 1) / d * (t - first.time) + first.value : first.value;
        }
        const float d = last.time - keys_[n - 2].time;
        return d > 0.0f ? Incoming(n - 2, n - 1) / d * (t - last.time) + last.value : last.value;
      }
      default: {  // Repeat, Oscillate, OffsetRepeat
        // When all keys share one time there is no cycle to repeat, so the end value is held.
        if (!(span > 0.0f)) return before ? first.value : last.value;
        // Computed in double so large times keep their fraction. Example: with keys from 1 to 3
        // and t = 6, cycles is 2 and wrapped is 2.
        const double cycles = std::floor((static_cast<double>(t) - first.time) / span);
        double wrapped = static_cast<double>(t) - cycles * span;
        // fabs is needed because fmod keeps the sign, so cycle -1 is mirrored too. Example: with
        // keys from 1 to 3 and t = 3.5, wrapped 1.5 mirrors to 2.5.
        if (behavior == kCurveOscillate && std::fmod(std::fabs(cycles), 2.0) == 1.0)
          wrapped = static_cast<double>(first.time) + last.time - wrapped;
        // Example: with first value 0 and last value 10, the second later cycle adds 20.
        if (behavior == kCurveOffsetRepeat) offset = static_cast<float>(cycles * (last.value - first.value));
        // The clamp absorbs rounding that could push the wrapped time just outside the key range,
        // which FindSegment requires.
        t = static_cast<float>(std::clamp(wrapped, static_cast<double>(first.time), static_cast<double>(last.time)));
        break;
      }
    }
  }
  // offset is nonzero only for OffsetRepeat.
  return Interpolate(FindSegment(t), t) + offset;
}

// --- ZML -------------------------------------------------------------------------------------------

namespace {

// Reads the "Knot" block into keys; false when it is corrupted.
bool ReadKnots(zMetaFile* document, zMetaTag* block, std::vector<zCurveKey>& keys) {
  zMetaTag* first = block->FirstChild();
  zMetaTag* count_tag = first ? Resolve(first, document) : nullptr;
  if (!first || !first->NameEquals("Count") || !count_tag || !count_tag->Is(TagType_Integer)) {
    ZLOG_ERROR("zCurve::FromMetaTag") << "Invalid knot tag while parsing curve.\n";
    return false;
  }
  const int32_t count = count_tag->Integer();
  if (count < 0 || count > kCurveMaxKeys) {
    ZLOG_ERROR("zCurve::FromMetaTag") << "Invalid knot tag while parsing curve.\n";
    return false;
  }
  // Capped by the actual number of children, so an inflated Count cannot force a large
  // reservation.
  keys.reserve(static_cast<size_t>(std::min(count, block->Children().Count())));
  bool skip = true;
  for (zMetaTag* child : block->Children()) {
    if (skip) {  // the count
      skip = false;
      continue;
    }
    // Checked before parsing, so a surplus child fails without being read.
    if (static_cast<int32_t>(keys.size()) >= count) {
      ZLOG_ERROR("zCurve::FromMetaTag") << "Too many knot in <Knot>, " << count << " expected.\n";
      return false;
    }
    zMetaTag* c = Resolve(child, document);
    zCurveKey key;
    // The kind is judged by the child's own name and the text by its resolved target. A plain Knot
    // keeps the default linear shape with zero parameters.
    if (child->NameEquals("Knot")) {
      double f[2];
      if (!c || !c->Is(TagType_String) || !ReadFields(TextOf(c), f, 2) || !FitsFloat(f[0]) || !FitsFloat(f[1])) {
        ZLOG_ERROR("zCurve::FromMetaTag") << "Invalid knot tag while parsing curve.\n";
        return false;
      }
      key.time = static_cast<float>(f[0]);
      key.value = static_cast<float>(f[1]);
    } else if (child->NameEquals("KnotEx")) {
      double f[10];
      bool ok = c && c->Is(TagType_String) && ReadFields(TextOf(c), f, 10);
      for (int i = 0; ok && i < 10; ++i) ok = FitsFloat(f[i]);
      if (!ok) {
        ZLOG_ERROR("zCurve::FromMetaTag") << "Invalid extended knot tag while parsing curve.\n";
        return false;
      }
      key.time = static_cast<float>(f[0]);
      // Only an integral value below 64 in magnitude is cast to int. Other values become -1 and
      // read as None, as do integers outside the table.
      key.shape = zCurve::ShapeFromFile(f[1] == std::floor(f[1]) && std::fabs(f[1]) < 64.0 ? static_cast<int32_t>(f[1]) : -1);
      key.value = static_cast<float>(f[2]);
      key.tension = static_cast<float>(f[3]);
      key.continuity = static_cast<float>(f[4]);
      key.bias = static_cast<float>(f[5]);
      for (int i = 0; i < 4; ++i) key.param[i] = static_cast<float>(f[6 + i]);
    } else {
      ZLOG_ERROR("zCurve::FromMetaTag") << "Unsupported knot tag '" << child->NameString() << "'.\n";
      return false;
    }
    keys.push_back(key);
  }
  // Catches blocks with fewer knots than Count.
  if (static_cast<int32_t>(keys.size()) != count) {
    ZLOG_ERROR("zCurve::FromMetaTag") << "Invalid knot tag while parsing curve.\n";
    return false;
  }
  return true;
}

}  // namespace

bool zCurve::FromMetaTag(zMetaFile* document, zMetaTag* tag) {
  Clear();
  // Behaviours absent from the tag read as Constant. Clear does not touch them, so behaviours read
  // still stay when a knot block fails.
  pre_ = post_ = kCurveConstant;
  if (!tag) return false;
  bool ok = true;
  for (zMetaTag* child : tag->Children()) {
    zMetaTag* c = Resolve(child, document);
    if (!c) continue;
    if (child->NameEquals("Knot")) {
      std::vector<zCurveKey> read;
      // A rejected block adds no keys. Reading continues so other children are still handled, and
      // the keys are dropped at the end.
      if (!ReadKnots(document, c, read)) {
        ok = false;
        continue;
      }
      // Several Knot blocks merge in time order through AddKey.
      for (const zCurveKey& k : read) AddKey(k);
    } else if (child->NameEquals("PreBehavior") || child->NameEquals("PostBehavior")) {
      const bool pre = child->NameEquals("PreBehavior");
      const std::string s = c->Is(TagType_String) ? TextOf(c) : std::string();
      const int32_t b = BehaviorFromName(s.c_str());
      if (b < 0)
        ZLOG_WARNING("zCurve::FromMetaTag") << (pre ? "Unknown pre-behavior '" : "Unknown post-behavior '") << s << "'.\n";
      else if (pre)
        pre_ = b;
      else
        post_ = b;
    } else {
      ZLOG_WARNING("zCurve::FromMetaTag") << "Unknown tag '" << child->NameString() << "' in <Curve>.\n";
    }
  }
  if (!ok) Clear();
  return ok;
}

zMetaTag* zCurve::AsMetaTag(const char* name) const {
  zMetaTag* tag = new (std::nothrow) zMetaTag(name);
  zMetaTag* knots = new (std::nothrow) zMetaTag("Knot");
  if (!tag || !knots) {
    delete tag;
    delete knots;
    return nullptr;
  }
  tag->AddChild(knots);
  bool ok = knots->AddChild(new (std::nothrow) zMetaTag("Count", KeyCount())) != nullptr;
  for (const zCurveKey& k : keys_) {
    // A linear key with every extra field zero fits the short time:value form; any other key needs
    // all ten KnotEx fields.
    const bool simple = k.shape == kCurveShapeLinear && k.tension == 0.0f && k.continuity == 0.0f && k.bias == 0.0f &&
                        k.param[0] == 0.0f && k.param[1] == 0.0f && k.param[2] == 0.0f && k.param[3] == 0.0f;
    zString text;
    if (simple)
      text.SetFormat("%.3f:%.6f", k.time, k.value);
    else
      text.SetFormat("%.3f:%d:%.6f:%.3f:%.3f:%.3f:%.3f:%.3f:%.3f:%.3f:", k.time, ShapeToFile(k.shape), k.value,
                     k.tension, k.continuity, k.bias, k.param[0], k.param[1], k.param[2], k.param[3]);
    ok = ok && knots->AddChild(new (std::nothrow) zMetaTag(simple ? "Knot" : "KnotEx", text.CStr())) != nullptr;
  }
  // pre_ and post_ are only ever set to 0-5 in this code, so BehaviorName returns a name for both.
  ok = ok && tag->AddChild(new (std::nothrow) zMetaTag("PreBehavior", BehaviorName(pre_))) != nullptr;
  ok = ok && tag->AddChild(new (std::nothrow) zMetaTag("PostBehavior", BehaviorName(post_))) != nullptr;
  if (!ok) {
    delete tag;
    return nullptr;
  }
  return tag;
}
