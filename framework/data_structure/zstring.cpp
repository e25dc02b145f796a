/*
 * Implements zString over malloc, realloc and free buffers, plus free functions for hashing,
 * number parsing and C-string scanning. Every mutator clears hash_, and Hash recomputes it lazily
 * through zHashBytes. Because that result is always odd, 0 can mark "not computed". Copying
 * construction and assignment go through Set, with Assign bounding the range first, while Append
 * grows the buffer in place. The path helpers are made from KeepDirectory, KeepFileName and
 * StripExtension applied to copies.
 */
#include "framework/data_structure/zstring.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/data_structure/ztlinkedlist.h"

// Each byte is sign-extended, so 0xC3 adds 0xFFFFFFC3. "ab" gives 97 * 37 + 98 = 3687, already
// odd. A length of 0 gives 1, the same as null.
uint32_t zHashBytes(const char* text, int length) {
  if (!text) return 1;
  uint32_t h = 0;
  for (int i = 0; i < length; ++i)
    h = h * 37u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i])));
  return h | 1u;
}

uint32_t zHashText(const char* text) {
  return text ? zHashBytes(text, static_cast<int>(std::strlen(text))) : 1u;
}

zString::zString(const char* text) { Assign(text, nullptr); }
zString::zString(const char* start, const char* end) { Assign(start, end); }
zString::zString(const zString& other) { Set(other.text_, other.length_); }
// The move takes the buffer and the cached hash, leaving the source empty with hash 0.
zString::zString(zString&& other) noexcept
    : text_(other.text_), hash_(other.hash_), length_(other.length_) {
  other.text_ = nullptr;
  other.hash_ = 0;
  other.length_ = 0;
}
zString::~zString() { std::free(text_); }

zString& zString::operator=(const char* text) {
  Assign(text, nullptr);
  return *this;
}

zString& zString::operator=(const zString& other) {
  if (this != &other) Set(other.text_, other.length_);
  return *this;
}

zString& zString::operator=(zString&& other) noexcept {
  if (this != &other) {
    std::free(text_);
    text_ = other.text_;
    hash_ = other.hash_;
    length_ = other.length_;
    other.text_ = nullptr;
    other.hash_ = 0;
    other.length_ = 0;
  }
  return *this;
}

// Returns false only when length is positive but no copy was made (allocation failure or null
// data), and the string is then empty.
bool zString::Set(const char* data, int length) {
  // data may point into our own buffer: copy before freeing.
  char* fresh = nullptr;
  if (data && length > 0) {
    fresh = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (fresh) {
      std::memcpy(fresh, data, static_cast<size_t>(length));
      fresh[length] = 0;
    }
  }
  std::free(text_);
  text_ = fresh;
  length_ = fresh ? length : 0;
  hash_ = 0;
  return fresh != nullptr || length <= 0;
}

void zString::Assign(const char* start, const char* end) {
  if (!start) {
    Clear();
    return;
  }
  // The cap on n keeps the later cast to int from overflowing; end before start gives n < 0 and an
  // empty string.
  long n = end ? static_cast<long>(end - start) : static_cast<long>(std::strlen(start));
  if (n <= 0 || n > 0x7fffffff) {
    Clear();
    return;
  }
  Set(start, static_cast<int>(n));
}

static zString FormatV(const char* format, va_list args) {
  char buffer[1024];
  // vsnprintf returns the full would-be length, so a 1500-byte result gives n = 1500, clamped to
  // the 1023 bytes actually in the buffer.
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (n < 0) return zString();
  if (n > 1023) n = 1023;
  return zString(buffer, buffer + n);
}

zString zString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  zString s = FormatV(format, args);
  va_end(args);
  return s;
}

void zString::SetFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  *this = FormatV(format, args);
  va_end(args);
}

uint32_t zString::Hash() const {
  // A null text hashes to 1, so even an empty string caches a non-zero value and is not rehashed.
  if (!hash_) hash_ = text_ ? zHashBytes(text_, length_) : 1u;
  return hash_;
}

void zString::Clear() {
  std::free(text_);
  text_ = nullptr;
  hash_ = 0;
  length_ = 0;
}

bool zString::operator==(const zString& other) const {
  // Any two empty strings are equal, whether the text is null or the length is 0.
  if (IsEmpty()) return other.IsEmpty();
  if (other.IsEmpty()) return false;
  // Both hashes are computed and cached here, so a mismatch rejects without touching the bytes.
  if (Hash() != other.Hash()) return false;
  return length_ == other.length_ && std::memcmp(text_, other.text_, static_cast<size_t>(length_)) == 0;
}

bool zString::Equals(const char* text, uint32_t hash) const {
  // A zero hash argument skips the hash test; the byte test is strcmp, so it ends at the first NUL
  // of either text.
  if (IsEmpty()) return !text || !*text;
  if (!text) return false;
  if (hash && hash != Hash()) return false;
  return std::strcmp(text_, text) == 0;
}

zString& zString::Append(const char* data, int length) {
  if (!data || length <= 0) return *this;
  // On realloc failure the old buffer is kept, so the string stays unchanged.
  char* fresh = static_cast<char*>(std::realloc(text_, static_cast<size_t>(length_) + length + 1));
  if (!fresh) return *this;
  std::memmove(fresh + length_, data, static_cast<size_t>(length));
  length_ += length;
  fresh[length_] = 0;
  text_ = fresh;
  hash_ = 0;
  return *this;
}

zString& zString::operator+=(const char* text) {
  return text ? Append(text, static_cast<int>(std::strlen(text))) : *this;
}

zString& zString::operator+=(const zString& other) {
  // Appending the string to itself goes through a copy, because realloc in Append may move text_
  // before the bytes are read.
  if (&other == this) {
    zString copy(other);
    return Append(copy.text_, copy.length_);
  }
  return Append(other.text_, other.length_);
}

zString& zString::operator+=(int32_t value) {
  char buffer[64];
  // The longest "%d" output is 11 bytes ("-2147483648"), well inside the buffer.
  int n = std::snprintf(buffer, sizeof buffer, "%d", value);
  return Append(buffer, n);
}

zString zString::operator+(const char* text) const {
  zString s(*this);
  s += text;
  return s;
}

zString zString::operator+(const zString& other) const {
  zString s(*this);
  s += other;
  return s;
}

zString zString::ToUpper() const {
  zString s(*this);
  for (int i = 0; i < s.length_; ++i)
    if (s.text_[i] >= 'a' && s.text_[i] <= 'z') s.text_[i] = static_cast<char>(s.text_[i] - 32);
  return s;
}

zString zString::ToLower() const {
  zString s(*this);
  for (int i = 0; i < s.length_; ++i)
    if (s.text_[i] >= 'A' && s.text_[i] <= 'Z') s.text_[i] = static_cast<char>(s.text_[i] + 32);
  return s;
}

zString zString::Without(char byte) const {
  zString s;
  for (int i = 0; i < length_;) {
    int j = i;
    while (j < length_ && text_[j] != byte) ++j;
    s.Append(text_ + i, j - i);
    i = j + 1;
  }
  return s;
}

void zString::Split(const char* separator, ztLinkedList<zString>& out) const {
  if (IsEmpty()) return;
  int sep_len = separator ? static_cast<int>(std::strlen(separator)) : 0;
  if (sep_len == 0) {
    out.Add(*this);
    return;
  }
  const char* p = text_;
  const char* end = text_ + length_;
  while (p < end) {
    const char* hit = nullptr;
    // q + sep_len <= end keeps memcmp inside the text. "a,,b," with "," yields "a", "" and "b",
    // then p reaches end.
    for (const char* q = p; q + sep_len <= end; ++q) {
      if (std::memcmp(q, separator, static_cast<size_t>(sep_len)) == 0) {
        hit = q;
        break;
      }
    }
    if (!hit) {
      out.Add(zString(p, end));
      return;
    }
    out.Add(zString(p, hit));
    p = hit + sep_len;
  }
}

static bool IsSlash(char c) { return c == '/' || c == '\\'; }

void zString::NormalizePath() {
  if (IsEmpty()) return;
  // Only an upper-case letter before ':' is lowered, and only when more follows. "C:\a\\b" becomes
  // "c:/a/b".
  if (length_ > 2 && text_[1] == ':' && text_[0] >= 'A' && text_[0] <= 'Z') text_[0] = static_cast<char>(text_[0] + 32);
  int w = 0;
  for (int r = 0; r < length_; ++r) {
    char c = text_[r] == '\\' ? '/' : text_[r];
    // The test reads the already written text_[w - 1]; since w never passes r, compacting in place
    // is sound.
    if (c == '/' && w > 0 && text_[w - 1] == '/') continue;
    text_[w++] = c;
  }
  // The buffer keeps its old size; only length_ and the terminator move.
  text_[w] = 0;
  length_ = w;
  hash_ = 0;
}

void zString::StripExtension() {
  if (IsEmpty()) return;
  // The last dot is taken even inside a directory part: "dir.v2/file" becomes "dir", and a name
  // starting with its only dot becomes empty.
  for (int i = length_ - 1; i >= 0; --i) {
    if (text_[i] == '.') {
      Assign(text_, text_ + i);
      return;
    }
  }
}

zString zString::WithoutExtension() const {
  zString s(*this);
  s.StripExtension();
  return s;
}

zString zString::Extension() const {
  // "a.tar.gz" gives "gz", and "a." gives the empty string.
  for (int i = length_ - 1; i >= 0; --i)
    if (text_[i] == '.') return zString(text_ + i + 1, text_ + length_);
  return zString();
}

void zString::KeepDirectory() {
  for (int i = length_ - 1; i >= 0; --i) {
    // The separator is kept: "c:/x/y.tga" becomes "c:/x/". With no separator KeepDirectory empties
    // the string, while KeepFileName leaves it unchanged.
    if (IsSlash(text_[i]) || text_[i] == ':') {
      Assign(text_, text_ + i + 1);
      return;
    }
  }
  Clear();
}

zString zString::Directory() const {
  zString s(*this);
  s.KeepDirectory();
  return s;
}

void zString::KeepFileName() {
  for (int i = length_ - 1; i >= 0; --i) {
    if (IsSlash(text_[i])) {
      Assign(text_ + i + 1, text_ + length_);
      return;
    }
  }
}

zString zString::FileName() const {
  zString s(*this);
  s.KeepFileName();
  return s;
}

zString zString::BaseName() const {
  zString s = FileName();
  s.StripExtension();
  return s;
}

zString zString::WithExtension(const char* extension) const {
  zString s = WithoutExtension();
  s += extension;
  return s;
}

// --- conversions ---------------------------------------------------------------

int32_t zTextToInt(const char* text, const char* end) {
  // Digits accumulate in unsigned 32 bits, so overflow wraps and negation is 0u - v. "-" alone
  // gives 0, and "12ab" gives 12.
  if (!text) return 0;
  bool negative = false;
  if ((!end || text < end) && *text == '-') {
    negative = true;
    ++text;
  }
  uint32_t v = 0;
  while ((!end || text < end) && *text >= '0' && *text <= '9') v = v * 10u + static_cast<uint32_t>(*text++ - '0');
  return static_cast<int32_t>(negative ? 0u - v : v);
}

// Exponents: an 'e' takes one sign byte and then digits. The sign byte is
// '-' for a negative exponent; any other byte is skipped as a positive sign.
// A digit in that place would be swallowed ("1e2" read as 1); the engine
// treats a digit right after 'e' as the first exponent digit instead, so
// "1e2" gives 100. ZML text never holds exponents, so no stored file changes.
float zTextToReal(const char* start, const char* end, bool allow_comma) {
  if (!start) return 0.0f;
  // With end given, a NUL before end also stops parsing.
  auto more = [&](const char* p) { return end ? p < end && *p : *p != 0; };
  const char* p = start;
  if (!more(p)) return 0.0f;
  float sign = 1.0f;
  if (*p == '-') {
    sign = -1.0f;
    ++p;
  }
  float integer = 0.0f, numerator = 0.0f, divisor = 1.0f;
  while (more(p) && *p >= '0' && *p <= '9') integer = integer * 10.0f + static_cast<float>(*p++ - '0');
  if (more(p) && (*p == '.' || (allow_comma && *p == ','))) {
    ++p;
    while (more(p) && *p >= '0' && *p <= '9') {
      numerator = numerator * 10.0f + static_cast<float>(*p++ - '0');
      divisor *= 10.0f;
    }
  }
  float value = (integer + numerator / divisor) * sign;
  // Only a lower-case 'e' starts an exponent.
  if (!more(p) || *p != 'e') return value;
  ++p;
  if (!more(p)) return integer * sign;
  bool negative_exponent = false;
  if (*p == '-') {
    negative_exponent = true;
    ++p;
  } else if (!(*p >= '0' && *p <= '9')) {
    ++p;
  }
  if (!more(p)) return integer * sign;
  int exponent = 0;
  while (more(p) && *p >= '0' && *p <= '9' && exponent < 100) exponent = exponent * 10 + (*p++ - '0');
  float power = 1.0f;
  for (int i = 0; i < exponent && power < 1e38f; ++i) power *= 10.0f;
  return negative_exponent ? value / power : value * power;
}

uint32_t zTextToHex(const char* text) {
  if (!text) return 0;
  char window[9] = {0};
  int n = 0;
  // Only the first 8 bytes are lowered and read.
  while (n < 8 && text[n]) {
    char c = text[n];
    window[n++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  int i = 0;
  for (int k = 0; k < n; ++k) {
    // The prefix may sit anywhere in the window: "0x1F" starts after 'x' and gives 31, and "12h3"
    // gives 3.
    if (window[k] == 'x' || window[k] == 'h') {
      i = k + 1;
      break;
    }
  }
  uint32_t v = 0;
  for (; i < n; ++i) {
    char c = window[i];
    // A non-hex byte still shifts, so "1g" gives 0x10 = 16.
    v <<= 4;
    if (c >= '0' && c <= '9') v += static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') v += static_cast<uint32_t>(c - 'a' + 10);
  }
  return v;
}

const char* zFindByte(const char* text, char byte, const char* end) {
  if (!text) return nullptr;
  for (; (!end || text < end) && *text; ++text)
    if (*text == byte) return text;
  return nullptr;
}

bool zPrefixesDiffer(const char* a, const char* b) {
  if (!a || !b) return false;
  // "abc" against "ab" is false, because only the common length is compared; a null on either side
  // is also false.
  for (; *a && *b; ++a, ++b)
    if (*a != *b) return true;
  return false;
}

void zStripExtension(char* text) {
  if (!text) return;
  // strrchr also finds a dot in a directory part of the path.
  char* dot = std::strrchr(text, '.');
  if (dot) *dot = 0;
}
