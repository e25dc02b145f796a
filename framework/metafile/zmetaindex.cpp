/*
 * Builds and maintains an open-addressing hash table that maps each name of one sibling list to
 * the first tag that carries it. Build sizes the table and feeds every tag through Appended, which
 * ignores names that already have an entry, so the earliest tag wins. Appended grows the table
 * before an insertion would make it more than half full, and Resize re-inserts every old entry
 * into the new slots. Unlinking either hands an entry over to the next tag of the same name or
 * removes it by shifting back later entries, so that no probe chain is broken.
 */
#include "framework/metafile/zmetaindex.h"

#include <cstdlib>
#include <new>

#include "framework/metafile/zmetatag.h"

zMetaNameIndex* zMetaNameIndex::Build(zMetaTag* first, int count) {
  zMetaNameIndex* index = new (std::nothrow) zMetaNameIndex();
  if (!index) return nullptr;
  uint32_t bits = 4;
  while ((1u << bits) < static_cast<uint32_t>(count) * 2u && bits < 30) ++bits;
  if (!index->Resize(bits)) {
    delete index;
    return nullptr;
  }
  for (zMetaTag* t = first; t; t = t->Next()) {
    if (!index->Appended(t)) {
      delete index;
      return nullptr;
    }
  }
  return index;
}

zMetaNameIndex::~zMetaNameIndex() { std::free(slots_); }

bool zMetaNameIndex::Resize(uint32_t bits) {
  zMetaTag** slots = static_cast<zMetaTag**>(std::calloc(static_cast<size_t>(1) << bits, sizeof(zMetaTag*)));
  if (!slots) return false;
  zMetaTag** old = slots_;
  uint32_t old_size = slots_ ? mask_ + 1 : 0;
  slots_ = slots;
  mask_ = (1u << bits) - 1u;
  // Home keeps the top bits of the multiplied hash, and Appended recovers the current bit count as
  // 32 - shift_.
  shift_ = 32u - bits;
  used_ = 0;
  for (uint32_t i = 0; i < old_size; ++i)
    if (old[i]) Insert(old[i]);
  std::free(old);
  return true;
}

bool zMetaNameIndex::Insert(zMetaTag* tag) {
  uint32_t i = Home(tag->NameHash());
  while (slots_[i]) i = (i + 1) & mask_;
  slots_[i] = tag;
  ++used_;
  return true;
}

zMetaTag* zMetaNameIndex::Find(const char* name, int length, uint32_t hash) const {
  for (uint32_t i = Home(hash);; i = (i + 1) & mask_) {
    zMetaTag* t = slots_[i];
    // An empty slot ends the chain, which means no tag of this name is indexed.
    if (!t || t->NameEquals(name, length, hash)) return t;
  }
}

bool zMetaNameIndex::Appended(zMetaTag* tag) {
  // An earlier tag of the same name keeps the entry.
  if (Find(tag->Name(), tag->NameLength(), tag->NameHash())) return true;
  if ((used_ + 1) * 2 > mask_ + 1) {
    uint32_t bits = 32u - shift_ + 1u;
    if (bits > 30 || !Resize(bits)) return false;
  }
  return Insert(tag);
}

void zMetaNameIndex::Unlinking(zMetaTag* tag) {
  uint32_t i = Home(tag->NameHash());
  while (slots_[i] && slots_[i] != tag) {
    if (slots_[i]->NameEquals(tag->Name(), tag->NameLength(), tag->NameHash())) return;  // a later duplicate
    i = (i + 1) & mask_;
  }
  // The tag had no entry of its own, so the table stays as it is.
  if (!slots_[i]) return;
  // The next tag of the same name, if any, becomes the first one.
  for (zMetaTag* t = tag->Next(); t; t = t->Next()) {
    if (t->NameEquals(tag->Name(), tag->NameLength(), tag->NameHash())) {
      slots_[i] = t;
      return;
    }
  }
  // Remove the entry, shifting back the entries whose probe ran through it.
  for (uint32_t j = (i + 1) & mask_; slots_[j]; j = (j + 1) & mask_) {
    uint32_t home = Home(slots_[j]->NameHash());
    // The entry at j may move back to i only when its home does not lie cyclically in (i, j].
    // Otherwise it would land before its home slot, and Find would no longer reach it.
    bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
    if (stays) continue;
    slots_[i] = slots_[j];
    i = j;
  }
  slots_[i] = nullptr;
  --used_;
}
