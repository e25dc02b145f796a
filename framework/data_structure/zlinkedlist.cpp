/*
 * Implements the intrusive list. Link is the single place that splices an entry between two
 * neighbours and counts it. Add, InsertBefore and InsertAfter validate their arguments and then
 * call Link, and Remove unlinks an entry and clears its links. Membership checks walk the whole
 * list, so most operations are linear. The non_owning_ flag decides whether Clear and
 * RemoveAndDelete delete entries.
 */
#include "framework/data_structure/zlinkedlist.h"

#include "framework/data_structure/zlog.h"

zLinkedList::~zLinkedList() { Clear(true); }

bool zLinkedList::Contains(const zLinkedListEntry* entry) const {
  if (!entry) return false;
  for (zLinkedListEntry* e = first_; e; e = e->next_)
    if (e == entry) return true;
  return false;
}

// Link does not check membership; callers must pass an entry that is not linked anywhere. A null
// before makes the entry first, and a null after makes it last.
void zLinkedList::Link(zLinkedListEntry* entry, zLinkedListEntry* before, zLinkedListEntry* after) {
  // before: the entry that will precede; after: the one that will follow.
  entry->previous_ = before;
  entry->next_ = after;
  if (before) before->next_ = entry; else first_ = entry;
  if (after) after->previous_ = entry; else last_ = entry;
  ++count_;
}

zLinkedListEntry* zLinkedList::Add(zLinkedListEntry* entry, bool at_end, bool skip_check) {
  if (!entry) return nullptr;
  // A duplicate comes back unchanged and the count does not move. With skip_check the walk is
  // skipped, and the caller must guarantee the entry is not already here.
  if (!skip_check && Contains(entry)) return entry;
  if (at_end) Link(entry, last_, nullptr);
  else Link(entry, nullptr, first_);
  return entry;
}

zLinkedListEntry* zLinkedList::InsertBefore(zLinkedListEntry* entry, zLinkedListEntry* reference, bool skip_check) {
  if (!entry || !reference || entry == reference) return nullptr;
  // The reference must be ours, or the links of another list would be rewritten.
  if (!Contains(reference)) return nullptr;
  // Re-linking an entry already in the list would corrupt its neighbours' links.
  if (!skip_check && Contains(entry)) return nullptr;
  Link(entry, reference->previous_, reference);
  return entry;
}

zLinkedListEntry* zLinkedList::InsertAfter(zLinkedListEntry* entry, zLinkedListEntry* reference, bool skip_check) {
  if (!entry || !reference || entry == reference) return nullptr;
  if (!Contains(reference)) return nullptr;
  if (!skip_check && Contains(entry)) return nullptr;
  Link(entry, reference, reference->next_);
  return entry;
}

zLinkedListEntry* zLinkedList::Get(int32_t index) const {
  // A negative index starts from null, so it takes the error path.
  zLinkedListEntry* e = index >= 0 ? first_ : nullptr;
  for (int32_t i = 0; e && i < index; ++i) e = e->next_;
  if (!e) {
    ZLOG_ERROR("zLinkedList::Get") << "out of bound linked list access.\n";
    return nullptr;
  }
  return e;
}

bool zLinkedList::Remove(zLinkedListEntry* entry) {
  if (!Contains(entry)) return false;
  if (entry->previous_) entry->previous_->next_ = entry->next_; else first_ = entry->next_;
  if (entry->next_) entry->next_->previous_ = entry->previous_; else last_ = entry->previous_;
  // Cleared links let the entry go into a list again.
  entry->previous_ = entry->next_ = nullptr;
  --count_;
  return true;
}

bool zLinkedList::RemoveAndDelete(zLinkedListEntry* entry, bool destroy) {
  if (!Remove(entry)) return false;
  // A non-owning list never deletes, even when destroy is set.
  if (destroy && !non_owning_) delete entry;
  return true;
}

void zLinkedList::Clear(bool destroy) {
  zLinkedListEntry* e = first_;
  // The list is emptied before the walk. Each next pointer is read before its entry can be
  // deleted.
  first_ = last_ = nullptr;
  count_ = 0;
  while (e) {
    zLinkedListEntry* next = e->next_;
    e->previous_ = e->next_ = nullptr;
    if (destroy && !non_owning_) delete e;
    e = next;
  }
}

// Overwrites count_ with the number of entries reachable from first_.
int32_t zLinkedList::Recount() {
  int32_t n = 0;
  for (zLinkedListEntry* e = first_; e; e = e->next_) ++n;
  count_ = n;
  return n;
}

zLinkedListEntryId* zLinkedListId::Find(const zString& name, bool warn) const {
  for (zLinkedListEntry* e = First(); e; e = e->Next()) {
    // The cast relies on every entry being keyed, which zLinkedListId's own Add and Insert forms
    // enforce.
    auto* id = static_cast<zLinkedListEntryId*>(e);
    if (id->name == name) return id;
  }
  if (warn) ZLOG_WARNING("zLinkedListId::Find") << "LListID failed to find '" << name << "'.\n";
  return nullptr;
}
