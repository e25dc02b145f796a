#pragma once
// zMetaTag: one node of a ZML document.
//
// A tag has a name (may be empty), a type and either nothing, a scalar value
// or an ordered list of child tags. It lives in at most one tag list (a
// parent's children or a document's roots) and is owned by that list.
//
//   type                 value
//   0 TagType_None       freshly created, not yet defined
//   1 TagType_Tag        <Name>, no value
//   2 TagType_Node       children
//   3 TagType_Integer    signed 32-bit integer (booleans as 0/1)
//   4 TagType_Real       32-bit float
//   5 TagType_String     NUL-terminated text
//   6 TagType_Binary     binary block kept in its text encoding
//   7 TagType_Shortcut   NUL-terminated path of another tag
//
// Tags are created with new (or by the parser, inside the document's arena)
// and destroyed with delete in both cases; deleting a tag unlinks it from its
// list and deletes its children. Setting a scalar value frees a previous
// string/shortcut/binary value and never touches the children.
//
// Names are compared hash first, with zString's hash. A list with many tags
// answers name look-ups from an index (zmetaindex.h) built by its first
// look-up; that build is published atomically, so queries from several
// threads stay safe. Changes need the tree to themselves, as always.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "framework/data_structure/zstring.h"

class zMetaArena;
class zMetaNameIndex;
class zMetaTag;

enum zMetaTagType : int32_t {
  TagType_None = 0,
  TagType_Tag = 1,
  TagType_Node = 2,
  TagType_Integer = 3,
  TagType_Real = 4,
  TagType_String = 5,
  TagType_Binary = 6,
  TagType_Shortcut = 7,
};

// Binary encodings of a TagType_Binary value.
enum zMetaEncoding : int32_t {
  kMetaEncodingLines = 0,  // line-based 6-bit encoding (uuencode body lines)
  kMetaEncodingYEnc = 1,   // yEnc, 64-character lines
};

// Name of a type code ("Integer", ...); "Unknown" outside 0..7.
const char* zMetaTypeName(int32_t type);

// An owning list of tags (a tag's children, a document's roots).
class zMetaTagList {
 public:
  zMetaTagList() = default;
  zMetaTagList(const zMetaTagList&) = delete;
  zMetaTagList& operator=(const zMetaTagList&) = delete;
  ~zMetaTagList();

  zMetaTag* First() const { return first_; }
  zMetaTag* Last() const;
  int Count() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  // Element at position i (walks from the front), or null.
  zMetaTag* At(int i) const;

  // Links tag at the end (or front). A tag in another list is unlinked from
  // it first; a tag already in this list is moved. Null is refused (false).
  bool Append(zMetaTag* tag);
  bool Prepend(zMetaTag* tag);
  // Links tag before/after reference, which must be in this list.
  bool InsertBefore(zMetaTag* tag, zMetaTag* reference);
  bool InsertAfter(zMetaTag* tag, zMetaTag* reference);
  // Unlinks tag (must be in this list) without deleting it.
  bool Remove(zMetaTag* tag);
  // Deletes every tag.
  void Clear();
  // Moves every tag of other to the end of this list, in order.
  void Splice(zMetaTagList& other);

  // First tag whose name equals (hash, then bytes), or null. Lists of
  // zMetaNameIndex::kMinCount tags or more are searched through their index.
  zMetaTag* Find(const char* name, int length, uint32_t hash) const;
  zMetaTag* Find(const char* name) const;

  // Range-for over the tags (the next tag is read before the body runs, so
  // the current tag may be removed).
  struct Iterator {
    zMetaTag* tag;
    zMetaTag* next;
    zMetaTag* operator*() const { return tag; }
    Iterator& operator++();
    bool operator!=(const Iterator& o) const { return tag != o.tag; }
  };
  Iterator begin() const;
  Iterator end() const { return {nullptr, nullptr}; }

 private:
  friend class zMetaTag;
  void Link(zMetaTag* tag, zMetaTag* before);
  zMetaNameIndex* BuildIndex() const;
  void DropIndex();
  // The first tag's previous link is the last tag (the others' are their
  // predecessors), so the list needs no last pointer.
  zMetaTag* first_ = nullptr;
  mutable std::atomic<zMetaNameIndex*> index_{nullptr};
  int count_ = 0;
  bool children_of_tag_ = false;  // a tag's children (else a document's roots)
};

class zMetaTag {
 public:
  zMetaTag();                              // type 0, no name
  explicit zMetaTag(const char* name);     // type 1
  zMetaTag(const char* name, int32_t value);
  zMetaTag(const char* name, bool value);  // integer 0/1
  zMetaTag(const char* name, float value);
  zMetaTag(const char* name, const char* text);  // string (null text: type 0)
  // Binary data, encoded at creation (see SetBinary).
  zMetaTag(const char* name, const void* data, int size, int32_t encoding);
  zMetaTag(const zMetaTag&) = delete;
  zMetaTag& operator=(const zMetaTag&) = delete;

  // Tags in an arena and tags on the heap are both destroyed with delete
  // (never by calling the destructor directly).
  ~zMetaTag();
  void operator delete(zMetaTag* tag, std::destroying_delete_t);
  static void* operator new(size_t size);
  static void* operator new(size_t size, const std::nothrow_t&) noexcept;
  static void* operator new(size_t size, void* where) noexcept;

  // Parser entry: a tag of type 0 placed in the arena with its name copied
  // there. Null when the arena is out of memory.
  static zMetaTag* CreateInArena(zMetaArena* arena, const char* name, int length, uint32_t hash);
  // Parser entry: the same, with a NUL-terminated name that already lives in
  // the arena (the document's own bytes).
  static zMetaTag* CreateInArenaNamed(zMetaArena* arena, const char* name, int length, uint32_t hash);

  // --- name and type -------------------------------------------------------
  const char* Name() const { return name_; }  // never null
  int32_t NameLength() const { return name_length_; }
  uint32_t NameHash() const { return name_hash_; }
  zString NameString() const { return zString(name_, name_ + name_length_); }
  bool NameEquals(const char* name, int length, uint32_t hash) const;
  bool NameEquals(const char* name) const;
  // Renames the tag; false when allocation fails (the old name stays).
  bool SetName(const char* name);

  int32_t Type() const { return type_; }
  bool Is(int32_t type) const { return type_ == type; }
  // Sets the type code alone (0 and 1 free a previous buffer value).
  void SetType(int32_t type);

  // --- values -----------------------------------------------------------------
  void SetInteger(int32_t value);
  void SetBoolean(bool value) { SetInteger(value ? 1 : 0); }
  void SetReal(float value);
  // Copies the text (type 5); a null text leaves the tag at type 0. False and
  // "Tag '<name>' failed to allocate internal string buffer." on failure.
  bool SetString(const char* text);
  bool SetString(const char* text, int length);
  // Copies the path (type 7). False and "... internal shortcut path buffer."
  bool SetShortcut(const char* path);
  // Encodes size bytes with the given encoding (0 lines, 1 yEnc) and stores
  // the text (type 6). Zero-length data is stored with a warning.
  bool SetBinary(const void* data, int size, int32_t encoding);

  int32_t Integer() const { return type_ == TagType_Integer ? value_.integer : 0; }
  bool Boolean() const { return type_ == TagType_Integer && value_.integer != 0; }
  // Type 4 gives the float, type 3 the integer converted, anything else -999.
  float AsReal() const;
  float Real() const { return type_ == TagType_Real ? value_.real : 0.0f; }
  // String text (type 5) or shortcut path (type 7); "" for other types.
  const char* Text() const;
  int32_t TextLength() const { return (type_ == TagType_String || type_ == TagType_Shortcut) ? value_length_ : 0; }

  // Binary value: encoded text, its size, decoded size and encoding.
  const char* BinaryText() const { return type_ == TagType_Binary ? value_.buffer : nullptr; }
  int32_t BinaryEncodedSize() const { return type_ == TagType_Binary ? value_length_ : 0; }
  int32_t BinarySize() const { return type_ == TagType_Binary ? binary_size_ : 0; }
  int32_t BinaryEncoding() const { return type_ == TagType_Binary ? binary_encoding_ : 0; }
  // Decodes into buffer (capacity size bytes, normally BinarySize()). False
  // for a null buffer, another type, or a stored text that decodes to fewer
  // than min(size, BinarySize()) bytes.
  bool GetBinary(void* buffer, int size) const;
  // Parser entry: points the binary value at text owned elsewhere (the arena).
  void AdoptBinary(const char* text, int32_t encoded_size, int32_t size, int32_t encoding);
  // Parser entry: points the string/shortcut value at NUL-terminated text in
  // the arena.
  void AdoptText(int32_t type, const char* text, int32_t length);

  // --- children -------------------------------------------------------------
  zMetaTagList& Children() { return children_; }
  const zMetaTagList& Children() const { return children_; }
  zMetaTag* FirstChild() const { return children_.first_; }
  zMetaTag* Next() const { return next_; }
  zMetaTag* Previous() const { return owner_ && owner_->first_ != this ? previous_ : nullptr; }
  // The list holding this tag, or null.
  zMetaTagList* Owner() const { return owner_; }
  // The tag whose child this is; null for roots and unlinked tags.
  zMetaTag* Parent() const;

  // Adds a child; allowed only for types 1 and 2 (otherwise null). Without a
  // reference the child is appended, else linked before or after it. The tag
  // becomes type 2. Returns the child.
  zMetaTag* AddChild(zMetaTag* child, zMetaTag* reference = nullptr, bool before = false);
  // Deletes every child whose name equals (every child for null); count.
  int RemoveChildren(const char* name = nullptr);
  // Copy of name, type and value; with deep, of every child too.
  zMetaTag* Clone(bool deep) const;

  // --- queries ----------------------------------------------------------------
  // Path query among the children (see zMetaGetTag).
  zMetaTag* GetTag(const char* path, const zMetaTagList* shortcut_root = nullptr, bool warn = false) const;
  zMetaTag* GetTypedTag(const char* path, int32_t type, const zMetaTagList* shortcut_root = nullptr,
                        bool warn = false) const;

 private:
  friend class zMetaTagList;
  void FreeValue();
  bool CopyBuffer(const char* data, int32_t length, bool terminate);

  zMetaTag* previous_ = nullptr;
  zMetaTag* next_ = nullptr;
  zMetaTagList* owner_ = nullptr;
  const char* name_ = "";
  int32_t name_length_ = 0;
  uint32_t name_hash_ = 1;
  int8_t type_ = TagType_None;
  int8_t binary_encoding_ = 0;
  bool name_owned_ = false;   // name_ is a heap buffer of this tag
  bool value_owned_ = false;  // value_.buffer is a heap buffer of this tag
  int32_t value_length_ = 0;  // string/shortcut length, or binary encoded size
  int32_t binary_size_ = 0;
  union {
    int32_t integer;
    float real;
    char* buffer;
  } value_{};
  zMetaTagList children_;
  zMetaArena* arena_ = nullptr;  // set when the tag lives in an arena
};

// --- path queries ---------------------------------------------------------------
// Walks a path such as "Scene:Camera:Position;" from a list of tags. Names are
// separated by ':' and the path ends with ';'. A node continues into its
// children; a shortcut continues into its target's children when a shortcut
// root is given; any other type ends the walk. A shortcut at the end of the
// path is returned itself. With warn, failures are written to the log.
zMetaTag* zMetaGetTag(const zMetaTagList& list, const char* path, const zMetaTagList* shortcut_root, bool warn);
// The tag only when its type equals type.
zMetaTag* zMetaGetTypedTag(const zMetaTagList& list, const char* path, int32_t type,
                           const zMetaTagList* shortcut_root, bool warn);
// For a shortcut tag, its target looked up from root (no warnings); any other
// tag (or no root) is returned as it is. Null when the target is missing.
zMetaTag* zMetaResolve(zMetaTag* tag, const zMetaTagList* root);
