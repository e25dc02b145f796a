#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>

#include "core/korvane.h"
#include "framework/data_structure/zlog.h"
#include "framework/system/ztime.h"

namespace {

class KorvaneClock : public ::testing::Test {
 protected:
  void TearDown() override { Korvane::ResetState(); }
  // Advances the time source by ticks of 1/10000 s and runs the clock.
  void Frame(int64_t ticks) {
    time_.Advance(ticks * 100);
    engine_.UpdateClock();
  }
  struct FreshState {
    FreshState() { Korvane::ResetState(); }
  } fresh_;  // first: the engine below must start from the initial state
  zManualTime time_{5'000'000};
  Korvane engine_;  // after time_: the first stamp comes from the manual clock
};

}  // namespace

TEST_F(KorvaneClock, ScaledFrames) {
  EXPECT_EQ(engine_.FrameDelta(), 0);  // construction only records the stamp
  struct Case {
    int32_t scale;
    int64_t ticks;
    int64_t delta, raw, total_change;
  } cases[] = {
      {1000, 166, 166, 166, 166},
      {500, 200, 100, 200, 100},
      {0, 300, 0, 300, 0},
      {-1000, 100, 0, 100, -100},   // negative scale: no delta, the total runs back
      {2000, 50, 100, 50, 100},
      {1000, 3'000'000, 3'000'000, 3'000'000, 3'000'000},  // a 300 s stall: 64-bit products
      {3000, 2'000'000, 6'000'000, 2'000'000, 6'000'000},
  };
  for (const auto& c : cases) {
    engine_.SetClockScale(c.scale);
    int64_t before = engine_.TotalClock();
    Frame(c.ticks);
    EXPECT_EQ(engine_.FrameDelta(), c.delta) << "scale " << c.scale;
    EXPECT_EQ(engine_.RawFrameDelta(), c.raw) << "scale " << c.scale;
    EXPECT_EQ(engine_.TotalClock() - before, c.total_change) << "scale " << c.scale;
  }
}

TEST_F(KorvaneClock, FixedDeltaWithFrameRateCorrection) {
  engine_.SetFixedDeltaFrameSeconds(1.0f / 60.0f);
  EXPECT_EQ(Korvane::State().fixed_frame_delta, 166);
  engine_.SetFixedFramerateCorrection(60);
  zLogCapture capture;
  int64_t start = engine_.TotalClock();
  int corrected = 0;
  for (int i = 0; i < 600; ++i) {
    Frame(1);  // the wall time does not matter with a fixed delta
    ASSERT_TRUE(engine_.FrameDelta() == 166 || engine_.FrameDelta() == 167) << engine_.FrameDelta();
    corrected += engine_.FrameDelta() == 167;
  }
  // 600 frames at 60 per second are 10 s: 100000 ticks, give or take one.
  EXPECT_NEAR(static_cast<double>(engine_.TotalClock() - start), 100000.0, 1.0);
  EXPECT_EQ(corrected, 399);
  EXPECT_TRUE(capture.Contains("Applying clock correction of 1 units.\n"));

  // Switching the fixed delta off also switches the correction off.
  engine_.SetFixedDeltaFrameSeconds(-1.0f);
  EXPECT_EQ(Korvane::State().fixed_frame_delta, -1);
  EXPECT_EQ(Korvane::State().fixed_framerate_correction, -1);
  Frame(77);
  EXPECT_EQ(engine_.FrameDelta(), 77);
}

TEST_F(KorvaneClock, PauseResetAndScriptForms) {
  engine_.PauseClock(true);
  Frame(100);
  EXPECT_EQ(engine_.FrameDelta(), 0);
  EXPECT_EQ(Korvane::State().last_stamp, 0);
  engine_.PauseClock(false);
  Frame(100);
  EXPECT_EQ(engine_.FrameDelta(), 0);  // first frame after a pause has no previous stamp
  Frame(100);
  EXPECT_EQ(engine_.FrameDelta(), 100);

  engine_.ResetClock();
  EXPECT_EQ(engine_.FrameDelta(), 166);

  struct ScaleCase {
    float real;
    int32_t thousandths;
  } scales[] = {{0.5f, 500}, {1.0f, 1000}, {-0.25f, -250}, {0.0019f, 1}, {-0.0019f, -1}};
  for (const auto& c : scales) {
    engine_.SetClockScaleReal(c.real);
    EXPECT_EQ(engine_.ClockScale(), c.thousandths) << c.real;
  }
  engine_.SetClockScale(1500);
  EXPECT_FLOAT_EQ(engine_.ClockScaleReal(), 1.5f);
}

// Hostile settings are clamped at the setters, with a warning naming the
// setter, and the frames that follow stay in range (this test also runs under
// UBSan in the sanitizer build, where any overflow in UpdateClock fails it).
TEST_F(KorvaneClock, HostileSettingsAreClampedAndFramesStayBounded) {
  zLogCapture capture;
  engine_.SetClockScaleReal(100000.0f);
  EXPECT_EQ(engine_.ClockScale(), kEngineClockScaleLimit);
  engine_.SetFixedDeltaFrameSeconds(100000.0f);
  EXPECT_EQ(Korvane::State().fixed_frame_delta, kEngineFixedDeltaLimit);
  engine_.SetFixedFramerateCorrection(100000);
  EXPECT_EQ(Korvane::State().fixed_framerate_correction, kEngineCorrectionLimit);
  EXPECT_TRUE(capture.Contains("Korvane::SetClockScale"));
  EXPECT_TRUE(capture.Contains("clock scale 100000000 clamped to 1000000.\n"));
  EXPECT_TRUE(capture.Contains("Korvane::SetFixedDeltaFrame"));
  EXPECT_TRUE(capture.Contains("fixed frame delta 1000000000 clamped to 100000.\n"));
  EXPECT_TRUE(capture.Contains("frame-rate correction 100000 clamped to 1000.\n"));

  // Fixed delta 10 s at scale 1000: 10^8 ticks a frame; the correction period
  // (1 ms) is far shorter, so the accumulator only sinks and no correction applies.
  for (int i = 0; i < 1000; ++i) Frame(1);
  EXPECT_EQ(engine_.FrameDelta(), kEngineFixedDeltaLimit * kEngineClockScaleLimit / 1000);
  EXPECT_GE(Korvane::State().correction_accumulator, kEngineCorrectionFloor);
  // A forged accumulator at the floor still cannot wrap.
  Korvane::State().correction_accumulator = INT64_MIN;
  Frame(1);
  EXPECT_EQ(Korvane::State().correction_accumulator, kEngineCorrectionFloor);

  struct Case {
    int32_t scale;
    int32_t stored;
  } scales[] = {{INT32_MAX, kEngineClockScaleLimit}, {INT32_MIN, -kEngineClockScaleLimit},
                {kEngineClockScaleLimit, kEngineClockScaleLimit}, {-7, -7}};
  for (const auto& c : scales) {
    engine_.SetClockScale(c.scale);
    EXPECT_EQ(engine_.ClockScale(), c.stored) << c.scale;
  }
  engine_.SetClockScaleReal(-1.0e30f);
  EXPECT_EQ(engine_.ClockScale(), -kEngineClockScaleLimit);
  engine_.SetFixedDeltaFrame(INT64_MAX);
  EXPECT_EQ(Korvane::State().fixed_frame_delta, kEngineFixedDeltaLimit);
  engine_.SetFixedDeltaFrameSeconds(std::numeric_limits<float>::infinity());
  EXPECT_EQ(Korvane::State().fixed_frame_delta, kEngineFixedDeltaLimit);
  engine_.SetFixedDeltaFrameSeconds(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(Korvane::State().fixed_frame_delta, -1);

  // Without a fixed delta, a stall of years (a forged time source) and scale
  // at the bound: the scaled part of one frame counts at most a day.
  engine_.SetClockScale(kEngineClockScaleLimit);
  Frame(1);
  time_.Advance(int64_t{1} << 58);  // about 9000 years in microseconds
  engine_.UpdateClock();
  EXPECT_EQ(engine_.FrameDelta(), kEngineClockMaxElapsed * 1000);
  EXPECT_EQ(engine_.RawFrameDelta(), (int64_t{1} << 58) / 100);
  // The time source running back by as much gives no delta and a smaller total.
  int64_t before = engine_.TotalClock();
  time_.Advance(-(int64_t{1} << 58));
  engine_.UpdateClock();
  EXPECT_EQ(engine_.FrameDelta(), 0);
  EXPECT_EQ(engine_.TotalClock() - before, -kEngineClockMaxElapsed * 1000);
  // State written directly past the bounds is still read within them.
  Korvane::State().clock_scale = INT32_MAX;
  Korvane::State().total_clock = INT64_MAX - 5;
  Frame(10);
  EXPECT_EQ(engine_.FrameDelta(), 10 * kEngineClockScaleLimit / 1000);
  EXPECT_EQ(engine_.TotalClock(), INT64_MAX);  // saturates instead of wrapping
}
