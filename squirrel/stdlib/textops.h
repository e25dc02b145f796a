// textops.h - byte-string helpers behind the script string library:
// strip, split, escape, startswith and endswith. Whitespace is the C
// locale's (space, \t \n \v \f \r).
#ifndef SQSTD_TEXTOPS_H
#define SQSTD_TEXTOPS_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace sqstd {

// The bounds [*b, *e) of s without leading (`left`) and/or trailing
// (`right`) whitespace.
void StripBounds(const char* s, size_t len, bool left, bool right, size_t* b, size_t* e);

// Fields of s separated by any byte of `seps` (seplen must be > 0), as
// [begin, end) offsets. Empty fields are kept except a trailing one, so ""
// gives no field and "a," gives one.
std::vector<std::pair<size_t, size_t>> SplitFields(const char* s, size_t len, const char* seps,
                                                   size_t seplen);

// Escapes s for a script string literal: " ' \ get a backslash, NUL becomes
// \0 and any other byte outside 0x20..0x7e becomes \xHH (lower-case hex).
// Answers false, leaving *out untouched, when nothing needs escaping.
bool EscapeString(const char* s, size_t len, std::string* out);

bool StartsWith(const char* s, size_t len, const char* prefix, size_t plen);
bool EndsWith(const char* s, size_t len, const char* suffix, size_t slen);

}  // namespace sqstd

#endif  // SQSTD_TEXTOPS_H
