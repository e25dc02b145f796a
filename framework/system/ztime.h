#pragma once
// Monotonic time for the whole engine. Everything that reads the time goes
// through here so that tests can install a fake source.

#include <cstdint>

// Microseconds from an arbitrary origin (steady clock unless a source is set).
int64_t zTimeNowMicroseconds();

// Installs a time source (function + user pointer); null restores the steady clock.
using zTimeSourceFn = int64_t (*)(void* user);
void zTimeSetSource(zTimeSourceFn fn, void* user);

// A settable clock for tests: installs itself for its lifetime.
class zManualTime {
 public:
  explicit zManualTime(int64_t start_us = 1'000'000);
  ~zManualTime();
  void Set(int64_t us) { now_ = us; }
  void Advance(int64_t us) { now_ += us; }
  int64_t Now() const { return now_; }

 private:
  int64_t now_;
};
