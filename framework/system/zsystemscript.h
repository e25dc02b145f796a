#pragma once
// The System script family as plain functions; the script host registers
// them under the names in their comments. Integers are the script's 32-bit
// integers.

#include <cstdint>

// "SystemGetClock": the clock in ticks, cut to 32 bits as scripts see it (it wraps).
int32_t zSystemGetClock();
// "SystemGetClockFrequency": ticks per second, 10000.
int32_t zSystemGetClockFrequency();
// "SystemRand"(n): the process-wide generator's Integer(n); 0 when n is 0 or
// negative (the generator still steps, so sequences stay in step).
int32_t zSystemRand(int32_t n);
// "SystemSeedRand"(seed): seeds the process-wide generator.
void zSystemSeedRand(int32_t seed);
// "SystemSleep"(milliseconds): suspends the calling thread; negative values do not sleep.
void zSystemSleep(int32_t milliseconds);
// "SystemGetLocale": "EN".
const char* zSystemGetLocale();
// "SystemGetPlatform": "Win32", the platform the game's scripts were written
// for (they compare against it; g_platform is PlatformWin32 as well).
const char* zSystemGetPlatform();

// Warning text of "LoadThreadIsDone": the background loading functions load
// on the calling thread, so their thread handles are always done.
inline constexpr const char* kLoadThreadIsDoneWarning =
    "threaded binding is only available on the Windows platform.\n";
// "LoadThreadIsDone"(handle): logs the warning above ("[*] " from
// LoadThreadIsDone) and answers true.
bool zLoadThreadIsDone();
