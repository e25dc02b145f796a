#pragma once
// The engine's clock in ticks of 1/10000 s, and the sleep.
//
// Ticks come from the monotonic time source of ztime.h (injectable in tests):
// the microsecond counter divided by (1000000 / 10000), integer division.
// The engine clock with its scale and frame-rate correction is built on top
// of this (core/).

#include <cstdint>

// Ticks per second of zClockNow() ("SystemClockFrequency").
inline constexpr int32_t kClockFrequency = 10000;

// Current time in ticks (64-bit; never wraps in practice).
int64_t zClockNow();

// Suspends the calling thread for the given number of milliseconds; zero or
// negative values only yield the processor.
void zClockSleep(int32_t milliseconds);
