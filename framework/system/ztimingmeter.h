#pragma once
// Timing meter: measures how much of the wall time a recurring piece of work
// takes (the engine's frame meter, the renderer's queue and culling meters).
//
// Usage: Start() before the work, Stop() after it. Every second of wall time
// (10000 ticks since the window started) Stop() closes the measuring window
// and publishes new figures; in between it returns the previous rate.

#include <cstdint>

class zTimingMeter {
 public:
  zTimingMeter() { Reset(); }

  // Window start = now; counts, busy time and every figure 0; events per
  // second -1 (not measured yet).
  void Reset();
  // Start stamp = now; counts one event unless do_not_count.
  void Start(bool do_not_count = false);
  // Adds busy time measured elsewhere (ticks).
  void AddBusy(uint32_t ticks) { busy_ += ticks; }
  // Ends the work started by Start(); returns the events per second (see the
  // class comment). The rate is measured over busy time, not wall time:
  // count * 10000 / busy ticks, -1 when nothing was busy.
  float Stop();

  int64_t StartStamp() const { return start_; }
  uint32_t BusyTicks() const { return busy_; }
  int64_t WindowStart() const { return window_start_; }
  int32_t EventCount() const { return count_; }
  // Events per second of the last closed window (-1 until measured).
  float EventsPerSecond() const { return events_per_second_; }
  // Busy ticks * 100 / window ticks of the last closed window.
  float LoadPercentage() const { return load_; }
  // Milliseconds of busy time per event of the last closed window (-1 when
  // it had no event).
  float AverageMs() const { return average_ms_; }
  // Milliseconds between the last Start() and Stop().
  float LastMs() const { return last_ms_; }
  float PreviousAverageMs() const { return previous_average_ms_; }
  float PreviousLastMs() const { return previous_last_ms_; }

 private:
  int64_t start_ = 0;
  uint32_t busy_ = 0;
  int64_t window_start_ = 0;
  int32_t count_ = 0;
  float events_per_second_ = -1.0f;
  float load_ = 0.0f;
  float average_ms_ = 0.0f;
  float last_ms_ = 0.0f;
  float previous_average_ms_ = 0.0f;
  float previous_last_ms_ = 0.0f;
};
