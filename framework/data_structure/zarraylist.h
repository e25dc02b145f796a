#pragma once
// zArrayList: a slot-stable array of object pointers.
//
// Three arrays of capacity entries: slots (the pointers), order (order[i] is
// the slot of the element at position i) and free (free[count ..] are the
// unused slots). Inserting or removing moves slot numbers only, never the
// pointers; resizing is the only step that compacts the slots.
// Invariant: order[0 .. count-1] and free[count .. capacity-1] together name
// every slot 0 .. capacity-1 exactly once.
//
// Growth: append grows a full list to 2 * capacity + 4 (0, 4, 12, 28, ...),
// insert to 2 * capacity (a list of capacity 0 as append). Delete first
// shrinks a list less than half full to capacity / 2 when the capacity is at
// least 128, else to 64 (a list below 64 is thereby brought to 64).
//
// The list owns its elements: Clear(true) and the destructor delete them
// through their virtual destructor.
//
// zArrayListId holds elements that carry a zString name and adds Find.

#include <cstdint>

#include "framework/data_structure/zstring.h"

class zArrayListEntry {
 public:
  virtual ~zArrayListEntry() = default;
};

class zArrayListEntryId : public zArrayListEntry {
 public:
  zArrayListEntryId() = default;
  explicit zArrayListEntryId(const zString& name) : name(name) {}
  zString name;
};

class zArrayList {
 public:
  zArrayList() = default;
  zArrayList(const zArrayList&) = delete;
  zArrayList& operator=(const zArrayList&) = delete;
  virtual ~zArrayList();

  // Element at position i, or null when i is outside 0 .. count-1.
  zArrayListEntry* Get(int32_t i) const;
  // Refused (false) when n equals the capacity, is below the count or is
  // negative, or when allocation fails (the old storage is then untouched).
  bool Resize(int32_t n);
  bool Append(zArrayListEntry* p, bool grow = true);
  // position 0 .. count; anything else is refused (false) and logged.
  bool Insert(zArrayListEntry* p, int32_t position, bool grow = true);
  // True and a no-op on an empty list; a position outside 0 .. count-1 of a
  // non-empty list is refused (false) and logged.
  bool RemoveAt(int32_t position);
  // First position holding p; false when absent.
  bool Remove(zArrayListEntry* p);
  // Shrink rule, then Remove(p); deletes p when removed and destroy is set.
  bool Delete(zArrayListEntry* p, bool destroy = true);
  // Deletes every element when destroy is set; frees the storage.
  void Clear(bool destroy = true);
  // Position of p, or -1.
  int32_t IndexOf(const zArrayListEntry* p) const;

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  // Slot of the element at position i (for tests and diagnostics), -1 when out of range.
  int32_t SlotOf(int32_t i) const { return i >= 0 && i < count_ ? order_[i] : -1; }

 private:
  zArrayListEntry** slots_ = nullptr;
  int32_t* order_ = nullptr;
  int32_t* free_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

class zArrayListId : public zArrayList {
 public:
  bool Append(zArrayListEntryId* p, bool grow = true) { return zArrayList::Append(p, grow); }
  bool Insert(zArrayListEntryId* p, int32_t position, bool grow = true) { return zArrayList::Insert(p, position, grow); }
  zArrayListEntryId* Get(int32_t i) const { return static_cast<zArrayListEntryId*>(zArrayList::Get(i)); }
  // First element in position order whose name equals; none and warn: a
  // warning "ArrayListID failed to find '<name>'.".
  zArrayListEntryId* Find(const zString& name, bool warn = false) const;
};
