/*
 * Measures how much time recurring work takes, in clock ticks of a tenth of a millisecond. Start()
 * stamps the time and counts an event, and Stop() adds the elapsed ticks to the current window.
 * Once that window is longer than one second, Stop() turns the busy ticks and the event count into
 * figures and starts a new window.
 */
#include "framework/system/ztimingmeter.h"

#include "framework/system/zclock.h"

void zTimingMeter::Reset() {
  window_start_ = zClockNow();
  count_ = 0;
  busy_ = 0;
  average_ms_ = 0.0f;
  last_ms_ = 0.0f;
  previous_average_ms_ = 0.0f;
  previous_last_ms_ = 0.0f;
  events_per_second_ = -1.0f;
}

void zTimingMeter::Start(bool do_not_count) {
  start_ = zClockNow();
  if (!do_not_count) ++count_;
}

float zTimingMeter::Stop() {
  const int64_t now = zClockNow();
  const int64_t elapsed = now - start_;
  last_ms_ = static_cast<float>(elapsed) * 0.1f;
  busy_ += static_cast<uint32_t>(elapsed);

  const int64_t window = now - window_start_;
  if (window <= kClockFrequency) return events_per_second_;

  previous_average_ms_ = average_ms_;
  previous_last_ms_ = last_ms_;
  load_ = static_cast<float>(static_cast<double>(busy_) * 100.0 / static_cast<double>(window));
  // Example: 5 events using 2500 busy ticks give an average of 2500 / 5 * 0.1 = 50 ms, a rate of 5
  // * 10000 / 2500 = 20 per second and, over a 10001-tick window, a load near 25%.
  average_ms_ = count_ ? static_cast<float>(static_cast<double>(busy_) / count_ * 0.1) : -1.0f;
  events_per_second_ =
      busy_ ? static_cast<float>(static_cast<double>(count_) * kClockFrequency / busy_) : -1.0f;
  busy_ = 0;
  count_ = 0;
  window_start_ = now;
  return events_per_second_;
}
