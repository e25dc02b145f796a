#pragma once
// Intrusive doubly linked lists: the entries are the objects themselves.
//
// zLinkedListEntry carries the links; an entry belongs to at most one list.
// zLinkedList owns its entries unless flagged non-owning: clearing or
// destroying an owning list deletes every entry through its virtual
// destructor, a non-owning list only unlinks them.
// zLinkedListId adds a zString key per entry and lookup by key (first match
// from the front; keys need not be unique).

#include <cstdint>

#include "framework/data_structure/zstring.h"

class zLinkedList;

class zLinkedListEntry {
 public:
  zLinkedListEntry() = default;
  zLinkedListEntry(const zLinkedListEntry&) = delete;
  zLinkedListEntry& operator=(const zLinkedListEntry&) = delete;
  virtual ~zLinkedListEntry() = default;

  zLinkedListEntry* Previous() const { return previous_; }
  zLinkedListEntry* Next() const { return next_; }

 private:
  friend class zLinkedList;
  zLinkedListEntry* previous_ = nullptr;
  zLinkedListEntry* next_ = nullptr;
};

class zLinkedList {
 public:
  // non_owning: entries are only unlinked, never deleted, by the list.
  explicit zLinkedList(bool non_owning = false) : non_owning_(non_owning) {}
  zLinkedList(const zLinkedList&) = delete;
  zLinkedList& operator=(const zLinkedList&) = delete;
  virtual ~zLinkedList();

  // Appends (at_end) or prepends. A null entry is refused (null). Unless
  // skip_check is set, an entry already in this list is returned unchanged.
  zLinkedListEntry* Add(zLinkedListEntry* entry, bool at_end = true, bool skip_check = false);
  // Link next to reference. Null entry, null reference, a reference that is
  // not in this list, or (unless skipped) an entry already in it: null.
  zLinkedListEntry* InsertBefore(zLinkedListEntry* entry, zLinkedListEntry* reference, bool skip_check = false);
  zLinkedListEntry* InsertAfter(zLinkedListEntry* entry, zLinkedListEntry* reference, bool skip_check = false);

  bool Contains(const zLinkedListEntry* entry) const;
  // Walks from the first entry; an index past the end (or negative) logs an
  // error and yields null.
  zLinkedListEntry* Get(int32_t index) const;

  // Unlinks the entry when it is in this list (true), else false.
  bool Remove(zLinkedListEntry* entry);
  // Removes, then deletes the entry when asked and the list is owning.
  bool RemoveAndDelete(zLinkedListEntry* entry, bool destroy = true);
  // Deletes every entry when asked and owning, else only unlinks them.
  void Clear(bool destroy = true);
  // Walks the list and stores the number of entries found.
  int32_t Recount();

  int32_t Count() const { return count_; }
  zLinkedListEntry* First() const { return first_; }
  zLinkedListEntry* Last() const { return last_; }
  bool IsNonOwning() const { return non_owning_; }
  void SetNonOwning(bool non_owning) { non_owning_ = non_owning; }

  // Iteration that tolerates removal or deletion of the current entry: the
  // next entry is read before the caller sees the current one.
  class Iterator {
   public:
    explicit Iterator(const zLinkedList& list) : current_(list.first_), next_(current_ ? current_->next_ : nullptr) {}
    zLinkedListEntry* Current() const { return current_; }
    bool Valid() const { return current_ != nullptr; }
    void Advance() {
      current_ = next_;
      next_ = current_ ? current_->next_ : nullptr;
    }

   private:
    zLinkedListEntry* current_;
    zLinkedListEntry* next_;
  };

 private:
  void Link(zLinkedListEntry* entry, zLinkedListEntry* before, zLinkedListEntry* after);

  int32_t count_ = 0;
  zLinkedListEntry* first_ = nullptr;
  zLinkedListEntry* last_ = nullptr;
  bool non_owning_ = false;
};

class zLinkedListEntryId : public zLinkedListEntry {
 public:
  zLinkedListEntryId() = default;
  explicit zLinkedListEntryId(const zString& name) : name(name) {}
  zString name;  // the key
};

class zLinkedListId : public zLinkedList {
 public:
  using zLinkedList::zLinkedList;
  // Only keyed entries go in (the base forms are hidden on purpose).
  zLinkedListEntryId* Add(zLinkedListEntryId* entry, bool at_end = true, bool skip_check = false) {
    return static_cast<zLinkedListEntryId*>(zLinkedList::Add(entry, at_end, skip_check));
  }
  zLinkedListEntryId* InsertBefore(zLinkedListEntryId* entry, zLinkedListEntryId* reference, bool skip_check = false) {
    return static_cast<zLinkedListEntryId*>(zLinkedList::InsertBefore(entry, reference, skip_check));
  }
  zLinkedListEntryId* InsertAfter(zLinkedListEntryId* entry, zLinkedListEntryId* reference, bool skip_check = false) {
    return static_cast<zLinkedListEntryId*>(zLinkedList::InsertAfter(entry, reference, skip_check));
  }
  zLinkedListEntryId* Get(int32_t index) const { return static_cast<zLinkedListEntryId*>(zLinkedList::Get(index)); }
  // First entry whose key equals name (hash first); none and warn: a warning
  // "LListID failed to find '<name>'.".
  zLinkedListEntryId* Find(const zString& name, bool warn = false) const;
};
