#pragma once
// Post effects of the deferred renderer: how the velocity target holds
// screen motion. Velocities are display fractions per frame (x, y up),
// stored in red and green as 128/255 + v x 4, so a still pixel holds
// exactly 128 and motions up to an eighth of the display are kept.

#include <cstdint>

inline constexpr float kGL3VelocityZero = 128.0f / 255.0f;
inline constexpr float kGL3VelocityScale = 4.0f;

// The stored channel value (0 to 255) of a velocity, clamped.
int32_t zGL3EncodeVelocity(float velocity);
// The velocity of a stored channel value.
float zGL3DecodeVelocity(int32_t stored);
