// textops.cpp - strip, split, escape, startswith, endswith.
#include "textops.h"

#include <cstring>

namespace sqstd {

namespace {
// '\t' through '\r' (9 to 13) covers \t \n \v \f \r. Bytes above 0x7f never count as space,
// whatever the locale.
bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

void StripBounds(const char* s, size_t len, bool left, bool right, size_t* b, size_t* e) {
  // i and j move toward each other, and each scan stops where it meets the other. For "   ",
  // stripping both sides gives b = e = 3, while stripping only the right side gives b = e = 0.
  size_t i = 0, j = len;
  if (left)
    while (i < j && IsSpace(static_cast<unsigned char>(s[i]))) ++i;
  if (right)
    while (j > i && IsSpace(static_cast<unsigned char>(s[j - 1]))) --j;
  *b = i;
  *e = j;
}

std::vector<std::pair<size_t, size_t>> SplitFields(const char* s, size_t len, const char* seps,
                                                   size_t seplen) {
  // The lookup table is indexed by the unsigned byte value, so bytes at or above 0x80 and NUL work
  // as separators, and a repeated separator byte does no harm.
  bool sep[256] = {};
  for (size_t i = 0; i < seplen; ++i) sep[static_cast<unsigned char>(seps[i])] = true;
  std::vector<std::pair<size_t, size_t>> fields;
  size_t start = 0;
  for (size_t i = 0; i < len; ++i) {
    if (sep[static_cast<unsigned char>(s[i])]) {
      fields.emplace_back(start, i);
      start = i + 1;
    }
  }
  // Only a non-empty trailing field is added. For "a," start is 2, which equals len, so nothing is
  // added; for "" no field is produced at all.
  if (start < len) fields.emplace_back(start, len);
  return fields;
}

bool EscapeString(const char* s, size_t len, std::string* out) {
  static const char kHex[] = "0123456789abcdef";
  size_t i = 0;
  // The first pass only looks for the first byte that needs escaping. If there is none, the
  // function returns false without building or assigning anything.
  for (; i < len; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\'' || c == '\\' || c < 0x20 || c > 0x7e) break;
  }
  if (i == len) return false;
  // The clean prefix is copied as it stands. The extra 16 bytes reserved are only a starting size,
  // and the string grows if more is needed.
  std::string r(s, i);
  r.reserve(len + 16);
  for (; i < len; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\'' || c == '\\') {
      r.push_back('\\');
      r.push_back(static_cast<char>(c));
    } else if (c == 0) {
      r.append("\\0");
    } else if (c < 0x20 || c > 0x7e) {
      r.append("\\x");
      // The high nibble comes first, then the low one: 0x7f becomes 7f and 0xa0 becomes a0.
      r.push_back(kHex[c >> 4]);
      r.push_back(kHex[c & 15]);
    } else {
      r.push_back(static_cast<char>(c));
    }
  }
  *out = std::move(r);
  return true;
}

bool StartsWith(const char* s, size_t len, const char* prefix, size_t plen) {
  // plen == 0 is answered without calling memcmp, so an empty prefix never reaches memcmp, even as
  // a null pointer.
  return plen <= len && (plen == 0 || std::memcmp(s, prefix, plen) == 0);
}

bool EndsWith(const char* s, size_t len, const char* suffix, size_t slen) {
  // s + len - slen stays inside s, because && checks slen <= len before the subtraction.
  return slen <= len && (slen == 0 || std::memcmp(s + len - slen, suffix, slen) == 0);
}

}  // namespace sqstd
