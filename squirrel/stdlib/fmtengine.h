// fmtengine.h - the printf-like engine behind the script `format` function
// and sqstd_format.
//
// Each directive is %[flags][width][.precision]conversion with flags from
// "-+ #0", a width and a precision of at most two digits each, and one of
// the conversions d i o u x X c (integer; floats are truncated), f e E g G
// (a number) and s (a string, no conversion). "%%" is a percent sign.
// Integers print with 64 bits; text is produced by the C library, so
// rounding and padding are those of printf.
#ifndef SQSTD_FMTENGINE_H
#define SQSTD_FMTENGINE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace sqstd {

// One argument as the caller read it from the VM. Numbers fill both views:
// `i` (floats truncated, see TruncateToInt64) and `f` (integers converted
// the way the VM converts them to its float type).
struct FormatArg {
  enum Kind : uint8_t { Other, Integer, Float, String };
  Kind kind = Other;
  int64_t i = 0;
  double f = 0.0;
  const char* s = nullptr;  // String: the bytes (NUL-terminated is not required)
  size_t len = 0;
};

// Error texts scripts can observe.
extern const char* const kFmtNotEnoughParams;   // "not enough paramters for the given format string"
extern const char* const kFmtWidthTooLong;      // "width format too long"
extern const char* const kFmtPrecisionTooLong;  // "precision format too long"
extern const char* const kFmtInvalid;           // "invalid format"
extern const char* const kFmtStringExpected;    // "string expected for the specified format"
extern const char* const kFmtIntegerExpected;   // "integer expected for the specified format"
extern const char* const kFmtFloatExpected;     // "float expected for the specified format"
extern const char* const kFmtTooLong;           // "string too long"

// Formats `fmt` (`fmtlen` bytes; embedded NULs are copied) with `args` into
// *out. Extra arguments are ignored. Answers nullptr on success, else one
// of the texts above (and *out is unspecified). A result longer than
// `maxlen` bytes fails with kFmtTooLong before it is built.
const char* FormatString(const char* fmt, size_t fmtlen, const FormatArg* args, size_t nargs,
                         std::string* out, size_t maxlen = SIZE_MAX);

// Float to integer truncation toward zero, saturating at the int64 range
// (NaN gives 0) instead of the undefined conversion.
int64_t TruncateToInt64(double v);

}  // namespace sqstd

#endif  // SQSTD_FMTENGINE_H
