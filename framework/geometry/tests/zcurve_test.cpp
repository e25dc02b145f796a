/*
 * Checks zCurve's evaluation against a separate double-precision model of the same curve, and
 * checks its ZML reading and writing. RefOut and RefIn give a segment's outgoing and incoming
 * tangents by key shape, RefSegment interpolates one segment, and RefEval maps times outside the
 * keys through the pre/post behaviour before scanning for the segment. The table test builds each
 * case both as a RefCurve and, through Build, as a zCurve, and compares them at many times in
 * three orders for every behaviour pair. The remaining tests cover the linear ramp's behaviours,
 * the running flag, degenerate keys, parsing, corrupted input and a write-read round trip.
 */
#include "framework/geometry/zcurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"

namespace {

// --- an independent envelope evaluator ---------------------------------------------------------
// Written from the published envelope description in double precision: no
// segment cache, the segment found by a linear scan, the behaviours applied
// through explicit cycle counts.
struct RefKey {
  // Shape codes in the model: 1 interpolates linearly, 2 derives tangents from tension, continuity
  // and bias, 3 and 4 take tangents from p, 5 is a cubic Bezier with handle offsets in p, 6 holds
  // the left value.
  int shape;
  double time, value, tension, continuity, bias, p[4];
};

struct RefCurve {
  std::vector<RefKey> k;
  // Behaviour codes in RefEval: 0 answers zero, 1 holds the end value, 5 extends the end tangent,
  // and every other code repeats the key range, with 3 mirroring odd cycles and 4 adding the value
  // change per cycle.
  int pre = 1, post = 1;
};

double RefOut(const RefCurve& c, size_t a, size_t b) {
  const RefKey& k0 = c.k[a];
  const RefKey& k1 = c.k[b];
  const bool has_prev = a > 0;
  // Scale corrects for unequal intervals: with keys at times 0, 1 and 3, the tangent leaving key 1
  // toward key 2 is scaled by (3 - 1) / (3 - 0) = 2/3. With no previous key, shape 1 uses d, the
  // value difference across the segment, alone.
  const double scale = has_prev ? (k1.time - k0.time) / (k1.time - c.k[a - 1].time) : 1.0;
  const double d = k1.value - k0.value;
  const double back = has_prev ? k0.value - c.k[a - 1].value : 0.0;
  if (k0.shape == 1) return has_prev ? scale * (back + d) : d;
  if (k0.shape == 2) {
    // With tension, continuity and bias all zero, both weights are 1 and the tangent becomes scale
    // * (back + d), the same as shape 1.
    const double w_back = (1 - k0.tension) * (1 + k0.continuity) * (1 + k0.bias);
    const double w_fore = (1 - k0.tension) * (1 - k0.continuity) * (1 - k0.bias);
    return has_prev ? scale * (w_back * back + w_fore * d) : w_fore * d;
  }
  // Shapes 3 and 4 take the outgoing tangent from p[1]; RefIn takes the incoming one from p[0].
  if (k0.shape == 3 || k0.shape == 4) return k0.p[1] * scale;
  if (k0.shape == 5) {
    const double len = k0.p[2];
    // Shape 5 keeps the outgoing handle's time length in p[2] and its rise in p[3]; the slope p[3]
    // / p[2] is stretched to the segment's length. A length within 1e-5 of zero is multiplied by
    // 1e5 instead of divided by, so the result stays finite.
    return std::fabs(len) > 1e-5 ? k0.p[3] * (k1.time - k0.time) / len : k0.p[3] * (k1.time - k0.time) * 1e5;
  }
  return 0.0;
}

double RefIn(const RefCurve& c, size_t a, size_t b) {
  const RefKey& k0 = c.k[a];
  const RefKey& k1 = c.k[b];
  const bool has_next = b + 1 < c.k.size();
  const double scale = has_next ? (k1.time - k0.time) / (c.k[b + 1].time - k0.time) : 1.0;
  const double d = k1.value - k0.value;
  const double fore = has_next ? c.k[b + 1].value - k1.value : 0.0;
  if (k1.shape == 1) return has_next ? scale * (fore + d) : d;
  if (k1.shape == 2) {
    const double w_d = (1 - k1.tension) * (1 - k1.continuity) * (1 + k1.bias);
    const double w_fore = (1 - k1.tension) * (1 + k1.continuity) * (1 - k1.bias);
    return has_next ? scale * (w_fore * fore + w_d * d) : w_d * d;
  }
  if (k1.shape == 3 || k1.shape == 4) return k1.p[0] * scale;
  if (k1.shape == 5) {
    const double len = k1.p[0];
    return std::fabs(len) > 1e-5 ? k1.p[1] * (k1.time - k0.time) / len : k1.p[1] * (k1.time - k0.time) * 1e5;
  }
  return 0.0;
}

double Bern(double a, double b, double c, double d, double s) {
  return a * (1 - s) * (1 - s) * (1 - s) + 3 * b * s * (1 - s) * (1 - s) + 3 * c * s * s * (1 - s) + d * s * s * s;
}

double RefSegment(const RefCurve& c, size_t a, double t) {
  const RefKey& k0 = c.k[a];
  const RefKey& k1 = c.k[a + 1];
  // Exact key times answer the stored values directly, so a stepped segment reaches its right
  // key's value at that key's time.
  if (t == k0.time) return k0.value;
  if (t == k1.time) return k1.value;
  const double u = (t - k0.time) / (k1.time - k0.time);
  // The right key's shape chooses how the segment is interpolated.
  switch (k1.shape) {
    case 1: return k0.value * (1 - u) + k1.value * u;
    case 6: return k0.value;
    case 2: case 3: case 4: {
      // Cubic Hermite basis: at u = 0.5 it gives h1 = h2 = 0.5, h3 = 0.125 and h4 = -0.125.
      const double h1 = 2 * u * u * u - 3 * u * u + 1, h2 = -2 * u * u * u + 3 * u * u;
      const double h3 = u * u * u - 2 * u * u + u, h4 = u * u * u - u * u;
      return h1 * k0.value + h2 * k1.value + h3 * RefOut(c, a, a + 1) + h4 * RefIn(c, a, a + 1);
    }
    case 5: {
      // The first handle comes from k0's own p[2] and p[3] when k0 is also shape 5; otherwise it
      // sits a third of the way along in time with a third of k0's p[1] as rise. The second handle
      // comes from k1's p[0] and p[1].
      const double x1 = k0.shape == 5 ? k0.time + k0.p[2] : k0.time + (k1.time - k0.time) / 3;
      const double y1 = k0.shape == 5 ? k0.value + k0.p[3] : k0.value + k0.p[1] / 3;
      double lo = 0, hi = 1;
      // Bisection on the time polynomial keeps lo where the curve's time is at most t; 200
      // halvings go far below double precision, and the value is then taken at the found
      // parameter.
      for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        (Bern(k0.time, x1, k1.time + k1.p[0], k1.time, mid) > t ? hi : lo) = mid;
      }
      return Bern(k0.value, y1, k1.value + k1.p[1], k1.value, (lo + hi) / 2);
    }
    default: return 0.0;
  }
}

double RefEval(const RefCurve& c, double t) {
  if (c.k.empty()) return 0;
  if (c.k.size() == 1) return c.k[0].value;
  const RefKey& first = c.k.front();
  const RefKey& last = c.k.back();
  const double span = last.time - first.time;
  double offset = 0;
  if (t < first.time || t > last.time) {
    const bool before = t < first.time;
    const int b = before ? c.pre : c.post;
    if (b == 0) return 0;
    if (b == 1) return before ? first.value : last.value;
    if (b == 5) {
      // Before the first key the slope is the first segment's outgoing tangent divided by its
      // length; after the last key it is the last segment's incoming tangent divided by that
      // segment's length.
      if (before) return first.value + (t - first.time) * RefOut(c, 0, 1) / (c.k[1].time - first.time);
      const size_t n = c.k.size();
      return last.value + (t - last.time) * RefIn(c, n - 2, n - 1) / (last.time - c.k[n - 2].time);
    }
    // Wrapping example with first 0 and span 2: t = 5 gives n = 2 and local 1; t = -1 gives n = -1
    // and local 1. Under code 3, odd n such as -1 mirrors local to 2 - 1 = 1; under code 4, n = 2
    // adds twice the value change.
    const double n = std::floor((t - first.time) / span);
    double local = t - first.time - n * span;  // in [0, span)
    const long cycle = static_cast<long>(n);
    if (b == 3 && (cycle % 2 != 0)) local = span - local;
    if (b == 4) offset = n * (last.value - first.value);
    t = first.time + local;
  }
  // The first segment whose right key is at or after t is chosen, so an inner key's time uses the
  // segment ending at that key.
  for (size_t a = 0; a + 1 < c.k.size(); ++a)
    if (t <= c.k[a + 1].time) return RefSegment(c, a, t) + offset;
  // Reached only when no key's time is at or after t.
  return last.value + offset;
}

// --- the table ---------------------------------------------------------------------------------------

struct Case {
  const char* name;
  std::vector<RefKey> keys;
};

// The reference sees the same (float) numbers the curve stores.
RefKey K(int shape, double time, double value, double tension = 0, double continuity = 0, double bias = 0,
         double p0 = 0, double p1 = 0, double p2 = 0, double p3 = 0) {
  // Rounding through float makes the model see the stored numbers, so any difference comes from
  // evaluation and not from input rounding.
  auto f = [](double x) { return static_cast<double>(static_cast<float>(x)); };
  return RefKey{shape, f(time), f(value), f(tension), f(continuity), f(bias), {f(p0), f(p1), f(p2), f(p3)}};
}

std::vector<Case> Cases() {
  return {
      {"linear", {K(1, 0, 0), K(1, 1, 1), K(1, 2.5, -0.5), K(1, 3, 2)}},
      {"tcb plain", {K(2, 0, 0), K(2, 1, 2), K(2, 2, 1), K(2, 3, 2.5)}},
      {"tcb tension continuity bias",
       {K(2, 0, 1, 0.5, 0, 0), K(2, 0.5, -1, 0, 0.7, -0.3), K(2, 1.7, 2, -0.4, -0.5, 0.6), K(2, 2.0, 0.5, 0.2, 0.3, 0.4)}},
      {"hermite", {K(3, 0, 0, 0, 0, 0, 0.5, 1.5), K(3, 1, 1, 0, 0, 0, -2, 0.3), K(4, 2.2, 0.2, 0, 0, 0, 1, -1)}},
      {"bezier", {K(5, 0, 0, 0, 0, 0, -0.2, 0, 0.3, 0.8), K(5, 1, 1, 0, 0, 0, -0.4, 0.5, 0.2, -0.3),
                  K(5, 2, -0.5, 0, 0, 0, -0.1, -0.6, 0.3, 0)}},
      {"bezier after others", {K(1, 0, 0, 0, 0, 0, 0, 0.9), K(5, 1.5, 2, 0, 0, 0, -0.5, 0.4)}},
      {"stepped", {K(6, 0, 1), K(6, 1, 2), K(6, 2, -1)}},
      {"mixed", {K(1, 0, 0), K(2, 0.5, 1, 0.3, 0, 0), K(3, 1.25, -0.5, 0, 0, 0, 0.4, -0.2), K(6, 2, 0.75),
                 K(1, 2.5, 1.25), K(5, 3, 0, 0, 0, 0, -0.2, 0.2)}},
      {"two keys", {K(2, -1, 0.5), K(2, 1, 1.5)}},
  };
}

// The table's keys are already in ascending time, so zCurve's key order matches the model's
// indices.
zCurve Build(const Case& c, int pre, int post) {
  zCurve curve;
  for (const RefKey& r : c.keys) {
    zCurveKey key;
    key.shape = r.shape;
    key.time = static_cast<float>(r.time);
    key.value = static_cast<float>(r.value);
    key.tension = static_cast<float>(r.tension);
    key.continuity = static_cast<float>(r.continuity);
    key.bias = static_cast<float>(r.bias);
    for (int i = 0; i < 4; ++i) key.param[i] = static_cast<float>(r.p[i]);
    curve.AddKey(key);
  }
  curve.SetPreBehavior(pre);
  curve.SetPostBehavior(post);
  return curve;
}

// Every shape, every pre/post behaviour pair, at key times, midpoints,
// quarter points and well outside the key range, evaluated forwards,
// backwards and in a jumbled order (the segment cache must not matter).
TEST(CurveTest, AgreesWithTheEnvelopeModel) {
  for (const Case& c : Cases()) {
    // Times include every key, points at 25, 50 and 80 percent of each segment, and points 0.3 to
    // 3.1 spans beyond both ends, which reach several wrapped cycles, odd and even.
    const double first = c.keys.front().time, last = c.keys.back().time, span = last - first;
    std::vector<double> times;
    for (size_t i = 0; i < c.keys.size(); ++i) {
      times.push_back(c.keys[i].time);
      if (i + 1 < c.keys.size())
        for (double f : {0.25, 0.5, 0.8}) times.push_back(c.keys[i].time + (c.keys[i + 1].time - c.keys[i].time) * f);
    }
    for (double f : {0.3, 1.25, 1.7, 2.6, 3.1}) {
      times.push_back(last + span * f);
      times.push_back(first - span * f);
    }
    std::vector<double> order = times;
    for (auto it = times.rbegin(); it != times.rend(); ++it) order.push_back(*it);
    // Every third index i visits times[(i * 7) mod size], so lookups jump around the key range
    // instead of moving steadily.
    for (size_t i = 0; i < times.size(); i += 3) order.push_back(times[(i * 7) % times.size()]);

    for (int pre = 0; pre < kCurveBehaviorCount; ++pre)
      for (int post = 0; post < kCurveBehaviorCount; ++post) {
        RefCurve ref{c.keys, pre, post};
        zCurve curve = Build(c, pre, post);
        for (double t : order) {
          // Both sides get the same float time, and the answers must agree within 1e-5.
          const float tf = static_cast<float>(t);
          const double want = RefEval(ref, tf);
          const float got = curve.Evaluate(tf);
          ASSERT_TRUE(std::isfinite(got));
          ASSERT_NEAR(got, want, 1e-5) << c.name << " pre " << pre << " post " << post << " t " << tf;
        }
      }
  }
}

TEST(CurveTest, BehavioursOfTheLinearRamp) {
  struct Row {
    int post;
    float t, want;
  } rows[] = {
      {kCurveConstant, 0.5f, 5.0f},   {kCurveRepeat, 1.5f, 5.0f},      {kCurveOscillate, 1.5f, 5.0f},
      {kCurveOscillate, 1.75f, 2.5f}, {kCurveOffsetRepeat, 1.5f, 15.0f}, {kCurveReset, 1.5f, 0.0f},
      {kCurveConstant, 7.0f, 10.0f},  {kCurveLinear, 1.5f, 15.0f},      {kCurveOffsetRepeat, 3.0f, 30.0f},
  };
  // The ramp goes from 0 to 10 over times 0 to 1. Oscillate at 1.75 is in cycle 1, which is
  // mirrored: local 0.75 becomes 0.25, giving 2.5. OffsetRepeat at 3.0 wraps to local 0, value 0,
  // plus three cycles of 10, giving 30.
  for (const Row& r : rows) {
    zCurve curve;
    curve.AddKey(zCurveKey{kCurveShapeLinear, 0.0f, 0.0f});
    curve.AddKey(zCurveKey{kCurveShapeLinear, 1.0f, 10.0f});
    curve.SetPostBehavior(r.post);
    EXPECT_FLOAT_EQ(curve.Evaluate(r.t), r.want) << "post " << r.post << " t " << r.t;
  }
}

TEST(CurveTest, RunningEndsOnlyPastTheLastKeyUnderResetOrConstant) {
  zCurve curve;
  bool running = true;
  // The second argument overrides the stored post-behaviour when it names one; -1 is passed to
  // keep the stored behaviour.
  curve.Evaluate(0.0f, -1, &running);
  EXPECT_FALSE(running);  // no keys
  curve.AddKey(zCurveKey{kCurveShapeLinear, 0.0f, 0.0f});
  curve.AddKey(zCurveKey{kCurveShapeLinear, 1.0f, 10.0f});
  for (int b = 0; b < kCurveBehaviorCount; ++b) {
    curve.SetPostBehavior(b);
    curve.Evaluate(1.0f, -1, &running);
    EXPECT_TRUE(running) << b;
    curve.Evaluate(1.01f, -1, &running);
    // Past the last key only reset and constant report the curve as finished; before the first key
    // (t = -3) it keeps running under every behaviour.
    EXPECT_EQ(running, b != kCurveReset && b != kCurveConstant) << b;
    curve.Evaluate(-3.0f, -1, &running);
    EXPECT_TRUE(running) << b;
  }
  // The override replaces the stored behaviour.
  curve.SetPostBehavior(kCurveRepeat);
  EXPECT_FLOAT_EQ(curve.Evaluate(1.5f, kCurveConstant, &running), 10.0f);
  EXPECT_FALSE(running);
}

TEST(CurveTest, DegenerateCurvesAnswerKeyValuesNeverNaN) {
  zCurve single;
  single.AddKey(zCurveKey{kCurveShapeTCB, 2.0f, 4.0f});
  // A single key answers its value at every time, inside or outside its own time.
  for (float t : {-5.0f, 2.0f, 9.0f}) EXPECT_EQ(single.Evaluate(t), 4.0f);

  // Every key at one time: no span to wrap, no tangent to divide by.
  for (int shape = 0; shape < kCurveShapeCount; ++shape)
    for (int b = 0; b < kCurveBehaviorCount; ++b) {
      zCurve same;
      same.AddKey(zCurveKey{shape, 1.0f, 3.0f});
      same.AddKey(zCurveKey{shape, 1.0f, 7.0f});
      same.AddKey(zCurveKey{shape, 2.0f, 8.0f});
      same.AddKey(zCurveKey{shape, 2.0f, 9.0f});
      same.SetPreBehavior(b);
      same.SetPostBehavior(b);
      // Even NaN and infinite times must produce finite values from these curves.
      for (float t : {0.0f, 1.0f, 1.5f, 2.0f, 3.0f, NAN, INFINITY})
        EXPECT_TRUE(std::isfinite(same.Evaluate(t))) << shape << " " << b << " " << t;
      zCurve flat;
      flat.AddKey(zCurveKey{shape, 1.0f, 3.0f});
      flat.AddKey(zCurveKey{shape, 1.0f, 7.0f});
      flat.SetPreBehavior(b);
      flat.SetPostBehavior(b);
      EXPECT_TRUE(std::isfinite(flat.Evaluate(0.0f)));
      EXPECT_TRUE(std::isfinite(flat.Evaluate(2.0f)));
    }
}

// --- ZML ------------------------------------------------------------------------------------------------

zMetaTag* ParseRoot(zMetaFile& doc, const std::string& body) {
  // Parse needs the "<ZML=1.0>" header line ahead of the body; the curve tag is the first root.
  const std::string text = "<ZML=1.0>\n" + body;
  if (!doc.Parse(text.data(), text.size(), "curve.zml")) return nullptr;
  return doc.Roots().First();
}

TEST(CurveTest, ReadsSimpleAndExtendedKnots) {
  zMetaFile doc;
  // The KnotEx fields, checked below, are time 0.5, file shape code 5 (TCB), value 2.0, tension
  // 0.1, continuity 0.2, bias 0.3 and param 1 to 4.
  zMetaTag* root = ParseRoot(doc, R"(<Curve=<Knot=<Count=3><Knot="1:10"><KnotEx="0.5:5:2.0:0.1:0.2:0.3:1:2:3:4:"><Knot="0:0">>
    <PreBehavior="Oscillate"><PostBehavior="OffsetRepeat">>)");
  ASSERT_NE(root, nullptr);
  zCurve curve;
  ASSERT_TRUE(curve.FromMetaTag(&doc, root));
  ASSERT_EQ(curve.KeyCount(), 3);
  // Knots given at times 1, 0.5 and 0 come out in ascending order.
  EXPECT_EQ(curve.Keys()[0].time, 0.0f);  // sorted by time
  const zCurveKey& ex = curve.Keys()[1];
  EXPECT_EQ(ex.shape, kCurveShapeTCB);
  EXPECT_FLOAT_EQ(ex.value, 2.0f);
  EXPECT_FLOAT_EQ(ex.bias, 0.3f);
  EXPECT_FLOAT_EQ(ex.param[3], 4.0f);
  EXPECT_EQ(curve.PreBehavior(), kCurveOscillate);
  EXPECT_EQ(curve.PostBehavior(), kCurveOffsetRepeat);
}

TEST(CurveTest, CorruptedKnotBlocksEmptyTheCurve) {
  struct Row {
    const char* body;
    const char* message;
  } rows[] = {
      {"<Curve=<Knot=<Count=1><Knot=\"0:0\"><Knot=\"1:1\">>>", "Too many knot in <Knot>,"},
      {"<Curve=<Knot=<Count=3><Knot=\"0:0\">>>", "Invalid knot tag while parsing curve.\n"},
      {"<Curve=<Knot=<Knot=\"0:0\">>>", "Invalid knot tag while parsing curve.\n"},
      {"<Curve=<Knot=<Count=1><Knot=\"zero:0\">>>", "Invalid knot tag while parsing curve.\n"},
      {"<Curve=<Knot=<Count=1><Knot=5>>>", "Invalid knot tag while parsing curve.\n"},
      {"<Curve=<Knot=<Count=1><KnotEx=\"0:1:2\">>>", "Invalid extended knot tag while parsing curve.\n"},
      {"<Curve=<Knot=<Count=1><Key=\"0:1\">>>", "Unsupported knot tag 'Key'"},
      {"<Curve=<Knot=<Count=-4>>>", "Invalid knot tag while parsing curve.\n"},
      {"<Curve=<Knot=<Count=1><Knot=\"1e39:0\">>>", "Invalid knot tag while parsing curve.\n"},
  };
  // Rows in order: more knots than Count, fewer knots than Count, no Count, a non-numeric time, a
  // number instead of a string, too few extended fields, an unknown knot tag, a negative Count,
  // and a time beyond float range.
  for (const Row& r : rows) {
    zMetaFile doc;
    zMetaTag* root = ParseRoot(doc, r.body);
    ASSERT_NE(root, nullptr) << r.body;
    zLogCapture log;
    zCurve curve;
    // The key added beforehand shows that a failed read clears existing keys instead of keeping
    // them.
    curve.AddKey(zCurveKey{});
    EXPECT_FALSE(curve.FromMetaTag(&doc, root)) << r.body;
    EXPECT_EQ(curve.KeyCount(), 0) << r.body;
    EXPECT_TRUE(log.Contains(r.message)) << r.body << "\n" << log.Text();
  }
}

TEST(CurveTest, UnknownBehavioursAndTagsWarnAndKeepTheCurve) {
  zMetaFile doc;
  zMetaTag* root = ParseRoot(doc, R"(<Curve=<Knot=<Count=1><Knot="0:2">><PreBehavior="Bounce"><PostBehavior="Up"><Colour=1>>)");
  zLogCapture log;
  zCurve curve;
  EXPECT_TRUE(curve.FromMetaTag(&doc, root));
  EXPECT_EQ(curve.KeyCount(), 1);
  // An unknown name leaves the pre-behaviour at kCurveConstant; the read still succeeds and only
  // warns.
  EXPECT_EQ(curve.PreBehavior(), kCurveConstant);
  EXPECT_TRUE(log.Contains("[*] zCurve::FromMetaTag"));
  EXPECT_TRUE(log.Contains("Unknown pre-behavior 'Bounce'.\n"));
  EXPECT_TRUE(log.Contains("Unknown post-behavior 'Up'.\n"));
  EXPECT_TRUE(log.Contains("Unknown tag 'Colour' in <Curve>.\n"));
}

// Every shape and behaviour survives a write and a read: the writer maps
// shapes through the inverse of the reader's table.
TEST(CurveTest, WriteReadRoundTripKeepsEveryShape) {
  // File shape codes differ from the in-memory shape values, and code 9 names no shape.
  EXPECT_EQ(zCurve::ShapeFromFile(2), kCurveShapeHermite2);
  EXPECT_EQ(zCurve::ShapeFromFile(3), kCurveShapeBezier);
  EXPECT_EQ(zCurve::ShapeFromFile(4), kCurveShapeHermite);
  EXPECT_EQ(zCurve::ShapeFromFile(5), kCurveShapeTCB);
  EXPECT_EQ(zCurve::ShapeFromFile(9), kCurveShapeNone);
  // ShapeToFile must invert ShapeFromFile for every in-memory shape.
  for (int shape = 0; shape < kCurveShapeCount; ++shape) EXPECT_EQ(zCurve::ShapeFromFile(zCurve::ShapeToFile(shape)), shape);

  zCurve curve;
  for (int shape = 0; shape < kCurveShapeCount; ++shape)
    curve.AddKey(zCurveKey{shape, 0.5f * shape, 1.25f * shape - 2.0f, 0.125f, -0.25f, 0.5f, {0.25f, -0.5f, 0.75f, 1.0f}});
  // The expected text below shows this key written as a simple knot, time with three decimals and
  // value with six.
  curve.AddKey(zCurveKey{kCurveShapeLinear, 4.0f, 3.0f});  // a simple knot
  curve.SetPreBehavior(kCurveOscillate);
  curve.SetPostBehavior(kCurveLinear);
  zMetaFile doc;
  zMetaTag* tag = curve.AsMetaTag();
  ASSERT_NE(tag, nullptr);
  doc.AddRoot(tag);
  std::string text;
  ASSERT_TRUE(doc.SaveToText(text));
  EXPECT_NE(text.find("\"4.000:3.000000\""), std::string::npos) << text;
  zMetaFile back;
  ASSERT_TRUE(back.Parse(text.data(), text.size(), "round.zml"));
  zCurve read;
  ASSERT_TRUE(read.FromMetaTag(&back, back.Roots().First()));
  ASSERT_EQ(read.KeyCount(), curve.KeyCount());
  for (int i = 0; i < curve.KeyCount(); ++i) {
    EXPECT_EQ(read.Keys()[i].shape, curve.Keys()[i].shape) << i;
    EXPECT_FLOAT_EQ(read.Keys()[i].value, curve.Keys()[i].value) << i;
    EXPECT_FLOAT_EQ(read.Keys()[i].param[2], curve.Keys()[i].param[2]) << i;
  }
  EXPECT_EQ(read.PreBehavior(), kCurveOscillate);
  EXPECT_EQ(read.PostBehavior(), kCurveLinear);
}

}  // namespace
