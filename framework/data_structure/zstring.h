#pragma once
// zString: owned 8-bit text with a cached odd hash.
//
// Fields: text (heap buffer of exactly length + 1 bytes, or null), hash (0 =
// not computed yet; a computed hash is always odd), length. A string is empty
// when its text is null or its length is 0; both compare equal. Copies never
// share buffers. Every change resets the hash. Allocation failures leave the
// string empty (assign) or unchanged (append).

#include <cstdint>

template <class T> class ztLinkedList;

// Hash of a C string: h = h * 37 + (signed char)byte, then h | 1. Null gives 1.
uint32_t zHashText(const char* text);
uint32_t zHashBytes(const char* text, int length);

class zString {
 public:
  zString() = default;
  zString(const char* text);  // NOLINT: implicit on purpose, like the engine's API
  zString(const char* start, const char* end);
  zString(const zString& other);
  zString(zString&& other) noexcept;
  ~zString();

  zString& operator=(const char* text);
  zString& operator=(const zString& other);
  zString& operator=(zString&& other) noexcept;

  // Copies end - start bytes, or the whole C string when end is null; a range
  // of length 0 or less gives the empty string.
  void Assign(const char* start, const char* end = nullptr);
  // printf-style; output longer than 1023 bytes is cut.
  static zString Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
  void SetFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

  const char* Text() const { return text_; }
  // Never null: "" when the text is null.
  const char* CStr() const { return text_ ? text_ : ""; }
  int32_t Length() const { return length_; }
  bool IsEmpty() const { return !text_ || length_ == 0; }
  uint32_t Hash() const;
  void Clear();

  bool operator==(const zString& other) const;
  bool operator!=(const zString& other) const { return !(*this == other); }
  // Byte comparison; a non-zero hash argument must match this string's hash first.
  bool Equals(const char* text, uint32_t hash = 0) const;
  bool operator==(const char* text) const { return Equals(text); }
  bool operator!=(const char* text) const { return !Equals(text); }

  zString& operator+=(const char* text);
  zString& operator+=(const zString& other);
  zString& operator+=(int32_t value);  // "%d"
  zString& Append(const char* data, int length);
  zString operator+(const char* text) const;
  zString operator+(const zString& other) const;

  zString ToUpper() const;
  zString ToLower() const;
  // Copy with every occurrence of the byte removed.
  zString Without(char byte) const;
  // Pieces between separators, in order; empty pieces before a leading and
  // between adjacent separators; none after a trailing one; none for "".
  void Split(const char* separator, ztLinkedList<zString>& out) const;

  // Path operations ('/' and '\' are separators).
  void NormalizePath();             // c: drive lowered, '\' -> '/', runs of '/' collapsed
  void StripExtension();            // cut at the last '.'
  zString WithoutExtension() const;
  zString Extension() const;        // bytes after the last '.', or empty
  void KeepDirectory();             // cut after the last '/', '\' or ':'
  zString Directory() const;
  void KeepFileName();              // drop up to the last '/' or '\'
  zString FileName() const;
  zString BaseName() const;         // file name without extension
  zString WithExtension(const char* extension) const;

 private:
  bool Set(const char* data, int length);

  char* text_ = nullptr;
  mutable uint32_t hash_ = 0;
  int32_t length_ = 0;
};

// --- text conversions --------------------------------------------------------
// Integer: optional '-', decimal digits to the first non-digit, 32-bit wrap.
int32_t zTextToInt(const char* text, const char* end = nullptr);
// Real, single precision: optional '-', digits, '.' (or ',' when allowed),
// digits, lower-case 'e' + one sign byte + digits. See the engine notes in
// the .cpp on exponents.
float zTextToReal(const char* start, const char* end = nullptr, bool allow_comma = false);
// Hexadecimal over the first 8 bytes: skips up to the first 'x' or 'h'.
uint32_t zTextToHex(const char* text);
// First occurrence of byte in text (bounded by end when given), or null.
const char* zFindByte(const char* text, char byte, const char* end = nullptr);
// True when the two texts differ within the length of the shorter one.
bool zPrefixesDiffer(const char* a, const char* b);
// Cuts a C string at its last '.'.
void zStripExtension(char* text);
