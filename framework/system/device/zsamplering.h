#pragma once
// zSampleRing: the last eight samples of one input function.
//
// Push stores a value as the new head; Read answers the newest value and, when
// popping, steps back so that successive pops yield the newest first; Seek
// tells whether a value is among the values held. With the bounce filter on, a
// non-zero push right after another non-zero push is refused, so a held button
// records one press until a zero (release) sample comes.

#include <cstdint>

class zSampleRing {
 public:
  static constexpr int32_t kDepth = 8;

  // Refused (false) when the bounce filter is on, value is non-zero and the
  // last pushed value was non-zero too.
  bool Push(int32_t value);
  // False when empty; otherwise the newest value, removed when pop is set.
  bool Read(int32_t& value, bool pop);
  // True when value equals one of the values held (at most the eight newest).
  bool Seek(int32_t value) const;
  // Every field back to 0, the bounce filter included.
  void Clear();
  // Drops the values held and forgets the last pushed value; the bounce filter
  // stays as it is. Used by devices that refill their rings at each update.
  void Empty();

  void SetBounceFilter(bool on) { bounce_filter_ = on ? 1 : 0; }
  bool BounceFilter() const { return bounce_filter_ != 0; }
  int32_t Count() const { return count_; }
  int32_t Head() const { return head_; }

 private:
  uint8_t bounce_filter_ = 0;
  uint8_t last_non_zero_ = 0;
  int32_t head_ = 0;   // 0 to 7
  int32_t count_ = 0;  // 0 to 8
  int32_t values_[kDepth] = {};
};
