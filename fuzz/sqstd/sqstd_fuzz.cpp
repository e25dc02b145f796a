// Fuzzes the engines behind the script `format` function and `regexp`
// class with script-controlled input.
//
// Input: byte 0 picks the mode. Regexp: pattern and subject separated by
// the first NUL (the subject may hold more NULs), then compile, match,
// search from a few starts and read every capture. Format: the format
// string up to the first NUL, then arguments, each a kind byte and a
// payload.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fmtengine.h"
#include "rexengine.h"

namespace {

void FuzzRegexp(const uint8_t* data, size_t size) {
  const char* p = reinterpret_cast<const char*>(data);
  const void* nul = std::memchr(p, 0, size);
  size_t plen = nul ? static_cast<size_t>(static_cast<const char*>(nul) - p) : size;
  const char* subject = p + plen + (nul ? 1 : 0);
  size_t slen = size - plen - (nul ? 1 : 0);

  const char* err = nullptr;
  auto rex = sqstd::Rex::Compile(p, plen, &err);
  if (!rex) {
    if (!err) __builtin_trap();
    return;
  }
  rex->SetStepBudget(200000);
  rex->Match(subject, slen);
  for (size_t start : {size_t{0}, slen / 2, slen, slen + 3}) {
    sqstd::RexSpan span;
    if (rex->Search(subject, slen, start, &span) == sqstd::RexResult::Match) {
      if (span.begin < start || span.begin > span.end || span.end > slen) __builtin_trap();
      for (size_t i = 0; i < rex->SubexpCount(); ++i) {
        sqstd::RexSpan c = rex->Subexp(i);
        if (c.begin > c.end || c.end > slen) __builtin_trap();
      }
    }
  }
}

void FuzzFormat(const uint8_t* data, size_t size) {
  const char* p = reinterpret_cast<const char*>(data);
  const void* nul = std::memchr(p, 0, size);
  size_t flen = nul ? static_cast<size_t>(static_cast<const char*>(nul) - p) : size;
  std::vector<sqstd::FormatArg> args;
  std::vector<std::string> strings;
  strings.reserve(size);
  size_t i = flen + 1;
  while (i < size) {
    uint8_t kind = data[i++] % 4;
    sqstd::FormatArg a;
    if (kind == 1 || kind == 2) {
      uint64_t raw = 0;
      for (int k = 0; k < 8 && i < size; ++k) raw |= uint64_t(data[i++]) << (8 * k);
      if (kind == 1) {
        a.kind = sqstd::FormatArg::Integer;
        a.i = static_cast<int64_t>(raw);
        a.f = static_cast<double>(static_cast<float>(a.i));
      } else {
        float f;
        uint32_t bits = static_cast<uint32_t>(raw);
        std::memcpy(&f, &bits, sizeof f);
        a.kind = sqstd::FormatArg::Float;
        a.f = f;
        a.i = sqstd::TruncateToInt64(f);
      }
    } else if (kind == 3) {
      size_t n = i < size ? data[i++] % 64 : 0;
      n = std::min(n, size - i);
      strings.emplace_back(p + i, n);
      i += n;
      a.kind = sqstd::FormatArg::String;
      a.s = strings.back().data();
      a.len = strings.back().size();
    }
    args.push_back(a);
  }
  std::string out;
  sqstd::FormatString(p, flen, args.data(), args.size(), &out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (data[0] & 1) FuzzFormat(data + 1, size - 1);
  else FuzzRegexp(data + 1, size - 1);
  return 0;
}
