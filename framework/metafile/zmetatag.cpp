/*
 * Implements the tag tree. zMetaTagList keeps tags in a doubly linked chain whose first tag's
 * previous link is the last tag, and it records each tag's owner and the count. Every link change
 * either keeps its optional name index in step or drops it, so the next large Find rebuilds it.
 * zMetaTag holds a name, a type code and a value union whose buffer is either its own heap copy or
 * text adopted from an arena, plus its own children list. Heap and arena tags share one destroying
 * delete, which unlinks the tag, deletes its subtree, then frees or releases the memory.
 */
#include "framework/metafile/zmetatag.h"

#include <cstdlib>
#include <cstring>

#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetaarena.h"
#include "framework/metafile/zmetaindex.h"
#include "framework/tools/zasciiencoder.h"

const char* zMetaTypeName(int32_t type) {
  static const char* const names[] = {"None", "Tag", "Node", "Integer", "Real", "String", "Binary", "Shortcut"};
  // Codes outside 0..7 give "Unknown" instead of reading past the table.
  return type >= 0 && type <= 7 ? names[type] : "Unknown";
}

// --- zMetaTagList ------------------------------------------------------------------

zMetaTag* zMetaTagList::At(int i) const {
  if (i < 0) return nullptr;
  zMetaTag* t = first_;
  while (t && i-- > 0) t = t->next_;
  return t;
}

zMetaTagList::~zMetaTagList() {
  // Tags go first, because each tag's destructor calls back into Remove on this list.
  Clear();
  DropIndex();
}

// Constant time through the first tag's back link; an empty list gives null.
zMetaTag* zMetaTagList::Last() const { return first_ ? first_->previous_ : nullptr; }

void zMetaTagList::DropIndex() {
  // Only called from changing operations, which need the tree to themselves, so relaxed order is
  // used.
  delete index_.load(std::memory_order_relaxed);
  index_.store(nullptr, std::memory_order_relaxed);
}

zMetaNameIndex* zMetaTagList::BuildIndex() const {
  zMetaNameIndex* index = zMetaNameIndex::Build(first_, count_);
  if (!index) return nullptr;  // searched from the front instead
  zMetaNameIndex* expected = nullptr;
  // Several readers may build at once; the compare-exchange publishes one index, and
  // acquire-release lets Find's acquire load see it fully built.
  if (!index_.compare_exchange_strong(expected, index, std::memory_order_acq_rel)) {
    delete index;  // another query built it first
    return expected;
  }
  return index;
}

void zMetaTagList::Link(zMetaTag* tag, zMetaTag* before) {
  // Unlinking first keeps the old list's count and chain right and turns a move within this list
  // into remove then relink.
  if (tag->owner_) tag->owner_->Remove(tag);
  tag->owner_ = this;
  // A single tag is its own previous link, which marks it as the last.
  if (!first_) {
    first_ = tag;
    tag->previous_ = tag;
    tag->next_ = nullptr;
  } else if (!before) {
    // The old last links forward to tag, and tag becomes the new last through first_->previous_.
    zMetaTag* last = first_->previous_;
    last->next_ = tag;
    tag->previous_ = last;
    tag->next_ = nullptr;
    first_->previous_ = tag;
  } else {
    // When before is first, its previous link is the last tag, so tag inherits that back link as
    // the new first.
    tag->previous_ = before->previous_;
    tag->next_ = before;
    if (before == first_) first_ = tag;
    else before->previous_->next_ = tag;
    before->previous_ = tag;
  }
  ++count_;
  // Inserting before an existing tag drops the index, and so does an append the index refuses; the
  // next large Find rebuilds it.
  if (zMetaNameIndex* index = index_.load(std::memory_order_relaxed)) {
    // At the end the first-match answer only changes for a new name.
    if (before || !index->Appended(tag)) DropIndex();
  }
}

bool zMetaTagList::Append(zMetaTag* tag) {
  if (!tag) return false;
  Link(tag, nullptr);
  return true;
}

bool zMetaTagList::Prepend(zMetaTag* tag) {
  if (!tag) return false;
  // Already first: nothing to move.
  if (tag == first_) return true;
  if (tag->owner_) tag->owner_->Remove(tag);
  Link(tag, first_);
  return true;
}

bool zMetaTagList::InsertBefore(zMetaTag* tag, zMetaTag* reference) {
  // A reference from another list, or one equal to tag, is refused; a tag in any list, this one
  // included, is moved.
  if (!tag || !reference || reference->owner_ != this || tag == reference) return false;
  if (tag->owner_) tag->owner_->Remove(tag);
  Link(tag, reference);
  return true;
}

bool zMetaTagList::InsertAfter(zMetaTag* tag, zMetaTag* reference) {
  if (!tag || !reference || reference->owner_ != this || tag == reference) return false;
  if (tag->owner_) tag->owner_->Remove(tag);
  // reference->next_ is read after the removal, so the link is current even when tag followed
  // reference; a last reference gives null and Link appends.
  Link(tag, reference->next_);
  return true;
}

bool zMetaTagList::Remove(zMetaTag* tag) {
  if (!tag || tag->owner_ != this) return false;
  // The index hears of the tag while its links are still intact.
  if (zMetaNameIndex* index = index_.load(std::memory_order_relaxed)) index->Unlinking(tag);
  zMetaTag* previous = tag->previous_;  // the last tag when tag is the first
  zMetaTag* next = tag->next_;
  if (tag == first_) {
    first_ = next;
    // The successor inherits the back link to the last tag; removing the only tag leaves first_
    // null.
    if (next) next->previous_ = previous;
  } else {
    previous->next_ = next;
    if (next) next->previous_ = previous;
    else first_->previous_ = previous;
  }
  // Cleared links and owner let the tag be relinked or deleted without touching this list again.
  tag->previous_ = tag->next_ = nullptr;
  tag->owner_ = nullptr;
  --count_;
  if (!first_) DropIndex();
  return true;
}

void zMetaTagList::Clear() {
  DropIndex();  // every tag goes: no point keeping it in step
  while (first_) delete first_;  // the tag unlinks itself
}

void zMetaTagList::Splice(zMetaTagList& other) {
  if (&other == this || !other.first_) return;
  // Each moved tag needs its new owner for later Remove and Parent calls.
  for (zMetaTag* t = other.first_; t; t = t->next_) t->owner_ = this;
  if (first_) {
    zMetaTag* last = first_->previous_;
    zMetaTag* other_last = other.first_->previous_;
    last->next_ = other.first_;
    other.first_->previous_ = last;
    // The other list's last becomes the last here; for an empty list, other.first_ already carries
    // that back link.
    first_->previous_ = other_last;
  } else {
    first_ = other.first_;
  }
  count_ += other.count_;
  other.first_ = nullptr;
  other.count_ = 0;
  // Both indexes go, since positions and first matches changed; other stays empty but usable.
  other.DropIndex();
  DropIndex();
}

zMetaTag* zMetaTagList::Find(const char* name, int length, uint32_t hash) const {
  // Short lists are scanned; long ones build the index on their first look-up.
  if (count_ >= zMetaNameIndex::kMinCount) {
    zMetaNameIndex* index = index_.load(std::memory_order_acquire);
    if (!index) index = BuildIndex();
    if (index) return index->Find(name, length, hash);
  }
  // Used for short lists or when no index could be built; gives the first match in list order.
  for (zMetaTag* t = first_; t; t = t->next_)
    if (t->NameEquals(name, length, hash)) return t;
  return nullptr;
}

zMetaTag* zMetaTagList::Find(const char* name) const {
  if (!name) name = "";
  int length = static_cast<int>(std::strlen(name));
  return Find(name, length, zHashBytes(name, length));
}

zMetaTagList::Iterator& zMetaTagList::Iterator::operator++() {
  // next was read before the body ran on tag, so deleting tag in the body, as RemoveChildren does,
  // keeps the walk going.
  tag = next;
  next = tag ? tag->Next() : nullptr;
  return *this;
}

zMetaTagList::Iterator zMetaTagList::begin() const { return {first_, first_ ? first_->next_ : nullptr}; }

// --- zMetaTag ---------------------------------------------------------------------

zMetaTag::zMetaTag() { children_.children_of_tag_ = true; }

zMetaTag* zMetaTag::Parent() const {
  // Only lists flagged by the zMetaTag constructor are children members; roots lists and unlinked
  // tags give null.
  if (!owner_ || !owner_->children_of_tag_) return nullptr;
  // The list is the children member of its tag.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  constexpr size_t offset = offsetof(zMetaTag, children_);
#pragma GCC diagnostic pop
  // Subtracting the member offset from the list's address gives the enclosing tag.
  return reinterpret_cast<zMetaTag*>(reinterpret_cast<char*>(owner_) - offset);
}
zMetaTag::zMetaTag(const char* name) : zMetaTag() {
  SetName(name);
  // Set after SetName, which does not touch the type.
  type_ = TagType_Tag;
}
zMetaTag::zMetaTag(const char* name, int32_t value) : zMetaTag() {
  SetName(name);
  SetInteger(value);
}
zMetaTag::zMetaTag(const char* name, bool value) : zMetaTag() {
  SetName(name);
  SetBoolean(value);
}
zMetaTag::zMetaTag(const char* name, float value) : zMetaTag() {
  SetName(name);
  SetReal(value);
}
zMetaTag::zMetaTag(const char* name, const char* text) : zMetaTag() {
  SetName(name);
  SetString(text);
}
zMetaTag::zMetaTag(const char* name, const void* data, int size, int32_t encoding) : zMetaTag() {
  SetName(name);
  SetBinary(data, size, encoding);
}

zMetaTag::~zMetaTag() {
  // Unlinking first keeps the owner's count and chain valid before the memory goes.
  if (owner_) owner_->Remove(this);
  // Each child's own destructor recurses, so a whole subtree goes with its root.
  children_.Clear();
  FreeValue();
  if (name_owned_) std::free(const_cast<char*>(name_));
}

// Heap tags come from malloc; arena tags are constructed in place and only
// give their reference back to the arena.
void* zMetaTag::operator new(size_t size) {
  void* p = std::malloc(size);
  // Failure aborts instead of throwing; Clone uses the nothrow form, which returns null.
  if (!p) std::abort();
  return p;
}
void* zMetaTag::operator new(size_t size, const std::nothrow_t&) noexcept { return std::malloc(size); }
void* zMetaTag::operator new(size_t, void* where) noexcept { return where; }

void zMetaTag::operator delete(zMetaTag* tag, std::destroying_delete_t) {
  // Read before the destructor runs, since the tag's fields are dead afterwards.
  zMetaArena* arena = tag->arena_;
  tag->~zMetaTag();
  // An arena tag gives back only the reference taken at creation; its memory is not freed alone.
  if (arena) arena->Release();
  else std::free(tag);
}

zMetaTag* zMetaTag::CreateInArena(zMetaArena* arena, const char* name, int length, uint32_t hash) {
  // One block holds the tag, then its name and a NUL: a 6-character name takes sizeof(zMetaTag) +
  // 7 bytes.
  void* memory = arena->Alloc(sizeof(zMetaTag) + static_cast<size_t>(length) + 1);
  if (!memory) return nullptr;
  zMetaTag* tag = new (memory) zMetaTag();
  char* text = reinterpret_cast<char*>(tag + 1);
  if (length) std::memcpy(text, name, static_cast<size_t>(length));
  text[length] = 0;
  tag->name_ = text;
  tag->name_length_ = length;
  tag->name_hash_ = hash;
  tag->arena_ = arena;
  // Each arena tag holds one arena reference, released by its delete.
  arena->Retain();
  return tag;
}

zMetaTag* zMetaTag::CreateInArenaNamed(zMetaArena* arena, const char* name, int length, uint32_t hash) {
  void* memory = arena->Alloc(sizeof(zMetaTag));
  if (!memory) return nullptr;
  zMetaTag* tag = new (memory) zMetaTag();
  // Not copied: the tag reads these bytes for as long as it lives.
  tag->name_ = name;
  tag->name_length_ = length;
  tag->name_hash_ = hash;
  tag->arena_ = arena;
  arena->Retain();
  return tag;
}

bool zMetaTag::NameEquals(const char* name, int length, uint32_t hash) const {
  // Hash and length are checked first so memcmp runs only on likely matches; length 0 compares no
  // bytes.
  return name_hash_ == hash && name_length_ == length && std::memcmp(name_, name, static_cast<size_t>(length)) == 0;
}

bool zMetaTag::NameEquals(const char* name) const {
  if (!name) name = "";
  int length = static_cast<int>(std::strlen(name));
  return NameEquals(name, length, zHashBytes(name, length));
}

bool zMetaTag::SetName(const char* name) {
  if (!name) name = "";
  size_t length = std::strlen(name);
  // Refuses lengths that would not fit int32 with a terminator; the old name stays.
  if (length > 0x7ffffffe) return false;
  char* text = static_cast<char*>(std::malloc(length + 1));
  if (!text) return false;
  std::memcpy(text, name, length + 1);
  // The old name is freed only once the copy exists, so a failed allocation keeps it.
  if (name_owned_) std::free(const_cast<char*>(name_));
  name_ = text;
  name_owned_ = true;
  name_length_ = static_cast<int32_t>(length);
  name_hash_ = zHashBytes(text, name_length_);
  if (owner_) owner_->DropIndex();  // its first match for either name may change
  return true;
}

void zMetaTag::FreeValue() {
  // Adopted arena text is not owned, so it is only forgotten.
  if ((type_ == TagType_String || type_ == TagType_Shortcut || type_ == TagType_Binary) && value_owned_)
    std::free(value_.buffer);
  value_owned_ = false;
  value_.buffer = nullptr;
  value_length_ = 0;
  binary_size_ = 0;
  binary_encoding_ = 0;
}

void zMetaTag::SetType(int32_t type) {
  if (type == type_) return;
  // Changing to 0, 1, 3 or 4 clears any value; changing to 2, 5, 6 or 7 clears it only when the
  // old type was 5, 6 or 7.
  if (type != TagType_Node && type != TagType_String && type != TagType_Shortcut && type != TagType_Binary) {
    FreeValue();
  } else if (type_ == TagType_String || type_ == TagType_Shortcut || type_ == TagType_Binary) {
    FreeValue();
  }
  type_ = static_cast<int8_t>(type);
}

void zMetaTag::SetInteger(int32_t value) {
  // The buffer pointer shares storage with the integer, so it is freed before being overwritten.
  FreeValue();
  type_ = TagType_Integer;
  value_.integer = value;
}

void zMetaTag::SetReal(float value) {
  FreeValue();
  type_ = TagType_Real;
  value_.real = value;
}

bool zMetaTag::CopyBuffer(const char* data, int32_t length, bool terminate) {
  // Extra bytes for the terminator and for zero length keep malloc off 0: length 0 with terminate
  // takes 2 bytes, length 5 without takes 5.
  char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(length) + (terminate ? 1 : 0) + (length ? 0 : 1)));
  if (!buffer) return false;
  if (length) std::memcpy(buffer, data, static_cast<size_t>(length));
  if (terminate) buffer[length] = 0;
  // The old value goes only after the copy exists, so a failed allocation leaves the tag as it
  // was.
  FreeValue();
  value_.buffer = buffer;
  value_owned_ = true;
  return true;
}

bool zMetaTag::SetString(const char* text) {
  // A null text leaves the tag at type 0 with no value.
  if (!text) {
    FreeValue();
    type_ = TagType_None;
    return false;
  }
  size_t length = std::strlen(text);
  if (length > 0x7ffffffe) return false;
  return SetString(text, static_cast<int>(length));
}

bool zMetaTag::SetString(const char* text, int length) {
  if (!text || length < 0) {
    FreeValue();
    type_ = TagType_None;
    return false;
  }
  // On failure the old type and value stay, since CopyBuffer frees nothing until it succeeds.
  if (!CopyBuffer(text, length, true)) {
    ZLOG_ERROR("zMetaTag::SetString") << "Tag '" << name_ << "' failed to allocate internal string buffer.\n";
    return false;
  }
  type_ = TagType_String;
  // Set after CopyBuffer, whose FreeValue zeroes the length.
  value_length_ = length;
  return true;
}

bool zMetaTag::SetShortcut(const char* path) {
  // Unlike SetString, a null path becomes an empty shortcut.
  if (!path) path = "";
  size_t length = std::strlen(path);
  if (length > 0x7ffffffe || !CopyBuffer(path, static_cast<int32_t>(length), true)) {
    ZLOG_ERROR("zMetaTag::SetShortcut") << "Tag '" << name_ << "' failed to allocate internal shortcut path buffer.\n";
    return false;
  }
  type_ = TagType_Shortcut;
  value_length_ = static_cast<int32_t>(length);
  return true;
}

bool zMetaTag::SetBinary(const void* data, int size, int32_t encoding) {
  // A negative size, or null data with a positive size, becomes an empty block.
  if (size < 0 || (size > 0 && !data)) size = 0;
  const uint8_t* in = static_cast<const uint8_t*>(data);
  // The first pass has no output buffer and the largest int as capacity; it only measures the
  // encoded length.
  int length = encoding == kMetaEncodingYEnc ? zAsciiEncoder::yEncode(in, size, nullptr, 0x7fffffff, 64)
                                             : zAsciiEncoder::UUEncode(in, size, nullptr, 0x7fffffff);
  // Zero encoded length for non-empty input counts as failure; empty input is stored with the
  // warning below.
  if (length == 0 && size > 0) {
    ZLOG_ERROR("zMetaTag::SetBinary") << "Tag '" << name_ << "' failed to allocate internal binary buffer.\n";
    return false;
  }
  if (length == 0) ZLOG_WARNING("zMetaTag::SetBinary") << "NULL size ASCII encoded binary tag '" << name_ << "'.\n";
  char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
  if (!buffer) {
    ZLOG_ERROR("zMetaTag::SetBinary") << "Tag '" << name_ << "' failed to allocate internal binary buffer.\n";
    return false;
  }
  int written = encoding == kMetaEncodingYEnc ? zAsciiEncoder::yEncode(in, size, buffer, length, 64)
                                              : zAsciiEncoder::UUEncode(in, size, buffer, length);
  // The second pass must write exactly the measured length, or the buffer is dropped and the old
  // value kept.
  if (written != length) {
    ZLOG_ERROR("zMetaTag::SetBinary") << "Internal ASCII encoding inconsistency detected while processing tag '"
                                      << name_ << "'.\n";
    std::free(buffer);
    return false;
  }
  // Only now is the old value released, so every failure above leaves it intact.
  FreeValue();
  type_ = TagType_Binary;
  value_.buffer = buffer;
  value_owned_ = true;
  value_length_ = length;
  binary_size_ = size;
  // Any code other than yEnc was encoded as lines and is stored as 0; encoding 5 gives 0.
  binary_encoding_ = encoding == kMetaEncodingYEnc ? kMetaEncodingYEnc : kMetaEncodingLines;
  return true;
}

void zMetaTag::AdoptBinary(const char* text, int32_t encoded_size, int32_t size, int32_t encoding) {
  // FreeValue leaves value_owned_ false, so this tag never frees the adopted text.
  FreeValue();
  type_ = TagType_Binary;
  value_.buffer = const_cast<char*>(text);
  value_length_ = encoded_size;
  binary_size_ = size;
  binary_encoding_ = static_cast<int8_t>(encoding == kMetaEncodingYEnc ? 1 : 0);
}

void zMetaTag::AdoptText(int32_t type, const char* text, int32_t length) {
  FreeValue();
  type_ = static_cast<int8_t>(type);
  value_.buffer = const_cast<char*>(text);
  value_length_ = length;
}

float zMetaTag::AsReal() const {
  if (type_ == TagType_Real) return value_.real;
  if (type_ == TagType_Integer) return static_cast<float>(value_.integer);
  // -999 marks a tag with no numeric value.
  return -999.0f;
}

const char* zMetaTag::Text() const {
  if ((type_ == TagType_String || type_ == TagType_Shortcut) && value_.buffer) return value_.buffer;
  // Other types, and a missing buffer, give an empty string, never null.
  return "";
}

bool zMetaTag::GetBinary(void* buffer, int size) const {
  if (!buffer || type_ != TagType_Binary || size < 0) return false;
  // Decodes at most the smaller size: with 40 bytes stored, a 100-byte buffer gets 40 and a
  // 10-byte buffer gets 10.
  int want = size < binary_size_ ? size : binary_size_;
  // Nothing to decode counts as success, even with no stored text.
  if (want == 0) return true;
  if (!value_.buffer) return false;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int got = binary_encoding_ == kMetaEncodingYEnc
                ? zAsciiEncoder::yDecode(value_.buffer, value_length_, out, want)
                : zAsciiEncoder::UUDecode(value_.buffer, value_length_, out, want);
  return got == want;
}

zMetaTag* zMetaTag::AddChild(zMetaTag* child, zMetaTag* reference, bool before) {
  if (!child || child == this) return nullptr;
  // A fresh type-0 tag cannot take children until it becomes type 1.
  if (type_ != TagType_Tag && type_ != TagType_Node) return nullptr;
  // A tag cannot become its own descendant.
  for (zMetaTag* up = this; up; up = up->Parent())
    if (up == child) return nullptr;
  bool ok;
  // Append moves a child out of another list; the inserts fail when reference is not one of these
  // children.
  if (!reference) ok = children_.Append(child);
  else if (before) ok = children_.InsertBefore(child, reference);
  else ok = children_.InsertAfter(child, reference);
  if (!ok) return nullptr;
  // Type 1 holds no value, so this only resets fields before the tag becomes a node.
  FreeValue();
  type_ = TagType_Node;
  return child;
}

int zMetaTag::RemoveChildren(const char* name) {
  int removed = 0;
  int length = 0;
  uint32_t hash = 0;
  if (name) {
    length = static_cast<int>(std::strlen(name));
    hash = zHashBytes(name, length);
  }
  // Deleting t here is allowed because the iterator has already read the next tag.
  for (zMetaTag* t : children_) {
    if (!name || t->NameEquals(name, length, hash)) {
      delete t;
      ++removed;
    }
  }
  return removed;
}

zMetaTag* zMetaTag::Clone(bool deep) const {
  // Nothrow, so running out of memory gives null instead of aborting.
  zMetaTag* copy = new (std::nothrow) zMetaTag();
  if (!copy) return nullptr;
  // The name is always copied to the heap, so a clone of an arena tag keeps no tie to the arena.
  if (!copy->SetName(name_)) {
    delete copy;
    return nullptr;
  }
  bool ok = true;
  switch (type_) {
    case TagType_String:
    case TagType_Shortcut:
      ok = copy->CopyBuffer(value_.buffer ? value_.buffer : "", value_length_, true);
      // Set after CopyBuffer, whose FreeValue zeroes the length; adopted text is copied into the
      // clone's own buffer too.
      copy->value_length_ = value_length_;
      break;
    case TagType_Binary:
      // Binary text is copied without a terminator.
      ok = copy->CopyBuffer(value_.buffer, value_length_, false);
      copy->value_length_ = value_length_;
      copy->binary_size_ = binary_size_;
      copy->binary_encoding_ = binary_encoding_;
      break;
    default:
      // Integer and real values are copied through the union bits.
      copy->value_ = value_;
      break;
  }
  copy->type_ = type_;
  copy->binary_encoding_ = binary_encoding_;
  if (!ok) {
    delete copy;
    return nullptr;
  }
  // Scalar tags have no children, so only types 1 and 2 are walked.
  if (deep && (type_ == TagType_Tag || type_ == TagType_Node)) {
    for (zMetaTag* child : children_) {
      zMetaTag* c = child->Clone(true);
      if (!c) {
        // Deleting the partial copy also deletes the children already added to it.
        delete copy;
        return nullptr;
      }
      copy->AddChild(c);
    }
  }
  return copy;
}

zMetaTag* zMetaTag::GetTag(const char* path, const zMetaTagList* shortcut_root, bool warn) const {
  // The path starts among this tag's children, not at the tag itself.
  return zMetaGetTag(children_, path, shortcut_root, warn);
}

zMetaTag* zMetaTag::GetTypedTag(const char* path, int32_t type, const zMetaTagList* shortcut_root, bool warn) const {
  return zMetaGetTypedTag(children_, path, type, shortcut_root, warn);
}
