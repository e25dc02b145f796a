// fmtengine.cpp - directive parsing and argument checks of `format`; the
// text of each conversion comes from the C library's snprintf.
#include "fmtengine.h"

#include <cstdio>
#include <cstring>

namespace sqstd {

const char* const kFmtNotEnoughParams = "not enough paramters for the given format string";
const char* const kFmtWidthTooLong = "width format too long";
const char* const kFmtPrecisionTooLong = "precision format too long";
const char* const kFmtTooLong = "string too long";
const char* const kFmtInvalid = "invalid format";
const char* const kFmtStringExpected = "string expected for the specified format";
const char* const kFmtIntegerExpected = "integer expected for the specified format";
const char* const kFmtFloatExpected = "float expected for the specified format";

namespace {

// Width and precision allow two digits each. With at most one copy of each flag, the rebuilt
// pattern needs at most 15 of its 24 bytes: '%', 5 flags, 2 width digits, '.', 2 precision digits,
// "ll", the conversion and the NUL.
constexpr int kMaxWidthDigits = 2;
constexpr int kMaxPrecisionDigits = 2;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Appends snprintf(pattern, v) to *out, whatever its length.
template <typename T>
void AppendFormatted(std::string* out, const char* pattern, T v) {
  // First pass into a stack buffer. snprintf returns the full length even when it truncates, so r
  // tells whether a second pass is needed.
  char buf[512];
  int r = std::snprintf(buf, sizeof buf, pattern, v);
  if (r < 0) return;
  if (static_cast<size_t>(r) < sizeof buf) {
    out->append(buf, static_cast<size_t>(r));
    return;
  }
  // The text is too long for buf, so *out grows by r + 1 to leave room for snprintf's NUL, the
  // text is written straight into it, and then the NUL is dropped. For r = 600 the string grows by
  // 601 and ends up 600 bytes longer.
  size_t old = out->size();
  out->resize(old + static_cast<size_t>(r) + 1);
  std::snprintf(&(*out)[old], static_cast<size_t>(r) + 1, pattern, v);
  out->resize(old + static_cast<size_t>(r));
}

}  // namespace

int64_t TruncateToInt64(double v) {
  // Only NaN compares unequal to itself.
  if (v != v) return 0;
  // The literal rounds to 2^63, the first double past INT64_MAX, while -2^63 is exact. Between the
  // two bounds the cast truncates toward zero, so -2.9 gives -2.
  if (v >= 9223372036854775807.0) return INT64_MAX;
  if (v <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(v);
}

const char* FormatString(const char* fmt, size_t fmtlen, const FormatArg* args, size_t nargs,
                         std::string* out, size_t maxlen) {
  out->clear();
  // Literal text alone can already make the result fmtlen bytes long, so a longer format can never
  // fit.
  if (fmtlen > maxlen) return kFmtTooLong;
  out->reserve(fmtlen);
  size_t n = 0;
  size_t argi = 0;
  while (n < fmtlen) {
    if (fmt[n] != '%') {
      out->push_back(fmt[n++]);
      continue;
    }
    // A doubled percent consumes no argument.
    if (n + 1 < fmtlen && fmt[n + 1] == '%') {
      out->push_back('%');
      n += 2;
      continue;
    }
    ++n;
    // This is checked before the directive is parsed, so a trailing '%' with no arguments left
    // reports missing parameters rather than an invalid format.
    if (argi >= nargs) return kFmtNotEnoughParams;

    // The directive, rebuilt for snprintf: each flag once, the width, the
    // precision, then the length modifier and conversion we choose.
    char pattern[24];
    size_t k = 0;
    pattern[k++] = '%';
    bool seen[5] = {};
    static const char kFlags[] = "-+ #0";
    // A NUL byte must stop the flag scan, because strchr would find kFlags' own terminator and
    // give index 5, past the end of seen. Repeated flags are written once, so "%--5d" becomes
    // "%-5d".
    while (n < fmtlen && fmt[n] != '\0') {
      const char* f = std::strchr(kFlags, fmt[n]);
      if (!f) break;
      size_t fi = static_cast<size_t>(f - kFlags);
      if (!seen[fi]) {
        seen[fi] = true;
        pattern[k++] = fmt[n];
      }
      ++n;
    }
    int digits = 0;
    while (n < fmtlen && IsDigit(fmt[n])) {
      // A third digit fails: "%99d" is accepted, but "%100d" returns kFmtWidthTooLong.
      if (++digits > kMaxWidthDigits) return kFmtWidthTooLong;
      pattern[k++] = fmt[n++];
    }
    // A '.' with no digits after it is kept, and printf reads it as precision zero.
    if (n < fmtlen && fmt[n] == '.') {
      pattern[k++] = fmt[n++];
      digits = 0;
      while (n < fmtlen && IsDigit(fmt[n])) {
        if (++digits > kMaxPrecisionDigits) return kFmtPrecisionTooLong;
        pattern[k++] = fmt[n++];
      }
    }
    // A directive cut off at the end of fmt gets the conversion '\0', which the default case
    // rejects.
    const char conv = n < fmtlen ? fmt[n] : '\0';
    const FormatArg& a = args[argi];
    // Integer and Float arguments both carry i and f, so either kind serves any numeric
    // conversion. A float given to %d prints its truncation.
    const bool numeric = a.kind == FormatArg::Integer || a.kind == FormatArg::Float;
    switch (conv) {
      case 's': {
        if (a.kind != FormatArg::String) return kFmtStringExpected;
        pattern[k++] = 's';
        pattern[k] = '\0';
        // Text stops at an embedded NUL, as the C library reads it.
        size_t slen = a.s ? strnlen(a.s, a.len) : 0;
        if (slen > maxlen - out->size()) return kFmtTooLong;
        // The copy supplies the terminator that %s in snprintf needs.
        std::string tmp(a.s ? a.s : "", slen);
        AppendFormatted(out, pattern, tmp.c_str());
        break;
      }
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        if (!numeric) return kFmtIntegerExpected;
        // "ll" makes snprintf read 64 bits whatever the width of long. Conversions other than d
        // and i reinterpret the value as unsigned, so -1 with %x prints ffffffffffffffff.
        pattern[k++] = 'l';
        pattern[k++] = 'l';
        pattern[k++] = conv;
        pattern[k] = '\0';
        if (conv == 'd' || conv == 'i') AppendFormatted(out, pattern, static_cast<long long>(a.i));
        else AppendFormatted(out, pattern, static_cast<unsigned long long>(a.i));
        break;
      case 'c':
        if (!numeric) return kFmtIntegerExpected;
        pattern[k++] = 'c';
        pattern[k] = '\0';
        // Only the low byte of i is printed: 321 gives 65, which is 'A'.
        AppendFormatted(out, pattern, static_cast<int>(static_cast<unsigned char>(a.i)));
        break;
      case 'f':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
        if (!numeric) return kFmtFloatExpected;
        pattern[k++] = conv;
        pattern[k] = '\0';
        // f is a double, which the float conversions read without a length modifier.
        AppendFormatted(out, pattern, a.f);
        break;
      default:
        return kFmtInvalid;
    }
    // Step past the conversion byte and on to the next argument. Arguments beyond the last
    // directive are never read.
    ++n;
    ++argi;
    // Checked after each directive so an overlong result fails early, and again after the loop for
    // literal text that follows the last directive.
    if (out->size() > maxlen) return kFmtTooLong;
  }
  if (out->size() > maxlen) return kFmtTooLong;
  return nullptr;
}

}  // namespace sqstd
