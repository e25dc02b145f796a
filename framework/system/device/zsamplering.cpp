/*
 * Keeps an eight-slot ring of samples, read newest first, with an optional filter against
 * consecutive non-zero pushes.
 */
#include "framework/system/device/zsamplering.h"

bool zSampleRing::Push(int32_t value) {
  if (bounce_filter_ && value != 0 && last_non_zero_) return false;
  last_non_zero_ = value != 0 ? 1 : 0;
  // The head moves before the write and count_ stops at 8, so a ninth push overwrites the oldest
  // value.
  head_ = (head_ + 1) & (kDepth - 1);
  values_[head_] = value;
  if (count_ < kDepth) ++count_;
  return true;
}

bool zSampleRing::Read(int32_t& value, bool pop) {
  if (count_ == 0) return false;
  value = values_[head_];
  if (pop) {
    --count_;
    head_ = (head_ + kDepth - 1) & (kDepth - 1);
  }
  return true;
}

bool zSampleRing::Seek(int32_t value) const {
  for (int32_t i = 0; i < count_; ++i)
    if (values_[(head_ + kDepth - i) & (kDepth - 1)] == value) return true;
  return false;
}

void zSampleRing::Clear() { *this = zSampleRing(); }

void zSampleRing::Empty() {
  count_ = 0;
  last_non_zero_ = 0;
}
