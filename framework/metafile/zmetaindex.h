#pragma once
// zMetaNameIndex: the name look-up table of one long tag list.
//
// Path queries look a name up among the siblings of a level. A level with
// many siblings (a scene's items, a geometry's meshes) gets this table the
// first time it is searched: each name maps to the first tag of the list
// that carries it, so a look-up answers exactly what a walk from the front
// answers, duplicates included. Short lists never get one.
//
// The owning zMetaTagList keeps the table in step: appending at the end adds
// the name when it is new, unlinking moves the name to the next tag of the
// same name, and every other change (insertion before the end, a splice, a
// rename of a member) drops the table, to be built again by the next query.
// Open addressing with linear probing over tag pointers; the tags' own
// names and hashes are the keys.

#include <cstdint>

class zMetaTag;

class zMetaNameIndex {
 public:
  // Lists shorter than this are searched from the front.
  static constexpr int kMinCount = 32;

  // A table for the list starting at first; null when allocation fails.
  static zMetaNameIndex* Build(zMetaTag* first, int count);
  ~zMetaNameIndex();

  // First tag of the list with this name, or null.
  zMetaTag* Find(const char* name, int length, uint32_t hash) const;
  // tag was linked at the end of the list. False when the table could not
  // grow (the caller then drops it).
  bool Appended(zMetaTag* tag);
  // tag is about to leave the list (its links are still intact).
  void Unlinking(zMetaTag* tag);

 private:
  zMetaNameIndex() = default;
  zMetaNameIndex(const zMetaNameIndex&) = delete;
  zMetaNameIndex& operator=(const zMetaNameIndex&) = delete;
  uint32_t Home(uint32_t hash) const { return (hash * 0x9E3779B1u) >> shift_; }
  bool Resize(uint32_t bits);
  bool Insert(zMetaTag* tag);  // when the name has no entry yet

  zMetaTag** slots_ = nullptr;
  uint32_t mask_ = 0;
  uint32_t shift_ = 32;
  uint32_t used_ = 0;
};
