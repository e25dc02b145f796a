/*
 * Implements the slot-stable pointer list. A position maps through order_ to a slot in slots_, and
 * free_[count_..] holds the spare slot numbers. Append and Insert take the slot at free_[count_],
 * and RemoveAt puts the vacated slot back there. Resize rebuilds all three arrays and compacts the
 * slots so that position i holds slot i.
 */
#include "framework/data_structure/zarraylist.h"

#include <cstring>
#include <new>

#include "framework/data_structure/zlog.h"

// Deletes every element through Clear(true).
zArrayList::~zArrayList() { Clear(true); }

zArrayListEntry* zArrayList::Get(int32_t i) const {
  if (i < 0 || i >= count_) return nullptr;
  return slots_[order_[i]];
}

bool zArrayList::Resize(int32_t n) {
  if (n == capacity_ || n < count_ || n < 0) return false;
  // Bound the arrays so that n entries of each never overflow a size_t.
  if (n > (1 << 28)) return false;
  zArrayListEntry** slots = nullptr;
  int32_t* order = nullptr;
  int32_t* free_slots = nullptr;
  if (n > 0) {
    // All three arrays are allocated before the old ones are touched. If any allocation fails, all
    // three are released and the list stays as it was.
    slots = new (std::nothrow) zArrayListEntry*[n];
    order = new (std::nothrow) int32_t[n];
    free_slots = new (std::nothrow) int32_t[n];
    if (!slots || !order || !free_slots) {
      delete[] slots;
      delete[] order;
      delete[] free_slots;
      return false;
    }
    std::memset(slots, 0, sizeof(zArrayListEntry*) * static_cast<size_t>(n));
  }
  if (slots_) {
    // Copies the pointers in position order, so element i lands in slot i. The identity fill of
    // order_ and free_ below then matches, and free_[count_..n-1] name the empty slots.
    for (int32_t i = 0; i < count_; ++i) slots[i] = slots_[order_[i]];
    delete[] slots_;
    delete[] order_;
    delete[] free_;
  } else {
    // With no old storage there are no elements to keep.
    count_ = 0;
  }
  slots_ = slots;
  order_ = order;
  free_ = free_slots;
  capacity_ = n;
  for (int32_t i = 0; i < n; ++i) order_[i] = free_[i] = i;
  return true;
}

bool zArrayList::Append(zArrayListEntry* p, bool grow) {
  if (count_ == capacity_) {
    // Growth runs 0, 4, 12, 28, 60, …. The capacity bound keeps 2*capacity+4 inside the limit
    // Resize accepts.
    if (!grow || capacity_ > (1 << 27) || !Resize(2 * capacity_ + 4)) return false;
  }
  // By the invariant, free_[count_] is an unused slot.
  order_[count_] = free_[count_];
  slots_[order_[count_]] = p;
  ++count_;
  return true;
}

bool zArrayList::Insert(zArrayListEntry* p, int32_t position, bool grow) {
  if (position < 0 || position > count_) {
    ZLOG_ERROR("zArrayList::Insert") << "position " << position << " is past the end (" << count_ << " elements).\n";
    return false;
  }
  if (count_ == capacity_) {
    // Insert doubles the capacity, and a capacity of 0 becomes 4.
    int32_t n = capacity_ ? 2 * capacity_ : 4;
    if (!grow || capacity_ > (1 << 27) || !Resize(n)) return false;
  }
  int32_t slot = free_[count_];
  // Only slot numbers shift right by one; the pointers in slots_ stay put.
  for (int32_t i = count_; i > position; --i) order_[i] = order_[i - 1];
  order_[position] = slot;
  slots_[slot] = p;
  ++count_;
  return true;
}

bool zArrayList::RemoveAt(int32_t position) {
  if (count_ == 0) return true;
  if (position < 0 || position >= count_) {
    ZLOG_ERROR("zArrayList::RemoveAt") << "position " << position << " is past the end (" << count_ << " elements).\n";
    return false;
  }
  int32_t slot = order_[position];
  slots_[slot] = nullptr;
  // After the decrement this entry is free_[count_], ready for the next Append or Insert.
  free_[count_ - 1] = slot;
  for (int32_t i = position; i < count_ - 1; ++i) order_[i] = order_[i + 1];
  --count_;
  // Position count (now free) keeps the freed slot in free[count], so the
  // invariant holds: order[0..count-1] + free[count..] name every slot once.
  return true;
}

int32_t zArrayList::IndexOf(const zArrayListEntry* p) const {
  for (int32_t i = 0; i < count_; ++i)
    if (slots_[order_[i]] == p) return i;
  return -1;
}

bool zArrayList::Remove(zArrayListEntry* p) {
  int32_t i = IndexOf(p);
  if (i < 0) return false;
  return RemoveAt(i);
}

bool zArrayList::Delete(zArrayListEntry* p, bool destroy) {
  // The shrink runs before the removal, even when p is absent. For example, capacity 200 with 90
  // elements becomes 100, and capacity 100 with 40 becomes 64. Resize's refusal (such as 64 when
  // already 64) is ignored.
  if (count_ < capacity_ / 2) Resize(capacity_ >= 128 ? capacity_ / 2 : 64);
  if (!Remove(p)) return false;
  if (destroy) delete p;
  return true;
}

void zArrayList::Clear(bool destroy) {
  if (destroy) {
    for (int32_t i = 0; i < count_; ++i) {
      zArrayListEntry* p = slots_[order_[i]];
      slots_[order_[i]] = nullptr;
      delete p;
    }
  }
  delete[] slots_;
  delete[] order_;
  delete[] free_;
  slots_ = nullptr;
  order_ = free_ = nullptr;
  count_ = capacity_ = 0;
}

// A linear walk in position order that compares names with zString ==.
zArrayListEntryId* zArrayListId::Find(const zString& name, bool warn) const {
  for (int32_t i = 0; i < Count(); ++i) {
    zArrayListEntryId* e = Get(i);
    if (e && e->name == name) return e;
  }
  if (warn) ZLOG_WARNING("zArrayListId::Find") << "ArrayListID failed to find '" << name << "'.\n";
  return nullptr;
}
