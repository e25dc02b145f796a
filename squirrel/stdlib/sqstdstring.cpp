// sqstdstring.cpp - format, strip/lstrip/rstrip, split, escape,
// startswith/endswith, the regexp class and the sqstd_rex_* functions.
#include <cstring>
#include <string>
#include <vector>

#include "fmtengine.h"
#include "rexengine.h"
#include "sqstdinternal.h"
#include "sqstdstring.h"
#include "textops.h"

// The C handle of a compiled expression.
struct SQRex {
  std::unique_ptr<sqstd::Rex> rex;
  // Set by sqstd_rex_match and sqstd_rex_searchrange as a bare pointer; sqstd_rex_getsubexp adds
  // capture offsets to it, so the caller's text must stay alive while captures are read.
  const char* subject = nullptr;  // text of the last match/search
};

namespace sqstd {

namespace {

// The string at `idx` with its length (strings may hold NULs).
bool GetBytes(HSQUIRRELVM v, SQInteger idx, const SQChar** s, size_t* len) {
  if (SQ_FAILED(sq_getstring(v, idx, s))) return false;
  *len = static_cast<size_t>(sq_getsize(v, idx));
  return true;
}

// Formats with the format string at `fmtidx` into *out; on failure the
// error is thrown.
SQRESULT FormatFromStack(HSQUIRRELVM v, SQInteger fmtidx, std::string* out) {
  const SQChar* fmt = nullptr;
  size_t fmtlen = 0;
  if (!GetBytes(v, fmtidx, &fmt, &fmtlen)) return sq_throwerror(v, "string expected for the format");
  // A negative index is made absolute so the loop can count up from the format to the top; e.g.
  // with top 5 and fmtidx -3 it becomes 3, and arguments 4 and 5 follow.
  if (fmtidx < 0) fmtidx = sq_gettop(v) + fmtidx + 1;
  const SQInteger top = sq_gettop(v);
  std::vector<FormatArg> args;
  args.reserve(static_cast<size_t>(top > fmtidx ? top - fmtidx : 0));
  for (SQInteger i = fmtidx + 1; i <= top; ++i) {
    FormatArg a;
    // Numbers carry both views so the engine can pick one by directive: an integer also gets a
    // float value, and a float gets its truncated integer. Any other type keeps the default kind,
    // which a %s, %d or %f directive rejects with a type error.
    switch (sq_gettype(v, i)) {
      case OT_INTEGER: {
        SQInteger n = 0;
        sq_getinteger(v, i, &n);
        a.kind = FormatArg::Integer;
        a.i = n;
        a.f = static_cast<double>(static_cast<SQFloat>(n));
        break;
      }
      case OT_FLOAT: {
        SQFloat f = 0;
        sq_getfloat(v, i, &f);
        a.kind = FormatArg::Float;
        a.f = static_cast<double>(f);
        // TruncateToInt64 saturates out-of-range values and maps NaN to 0, so %d of a huge float
        // cannot overflow.
        a.i = TruncateToInt64(a.f);
        break;
      }
      case OT_STRING:
        a.kind = FormatArg::String;
        GetBytes(v, i, &a.s, &a.len);
        break;
      default:
        break;
    }
    args.push_back(a);
  }
  const char* err = FormatString(fmt, fmtlen, args.data(), args.size(), out,
                                 static_cast<size_t>(sq_getlimit(v, SQ_LIMIT_STRING)));
  // sq_throwerror sets the VM error and returns SQ_ERROR; every caller passes that straight on.
  if (err) return sq_throwerror(v, err);
  return SQ_OK;
}

SQInteger StrFormat(HSQUIRRELVM v) {
  std::string out;
  // The error has already been thrown, so SQ_ERROR only propagates it.
  if (SQ_FAILED(FormatFromStack(v, 2, &out))) return SQ_ERROR;
  sq_pushstring(v, out.data(), static_cast<SQInteger>(out.size()));
  return 1;
}

// One body serves strip, lstrip and rstrip: Left and Right pick which ends StripBounds trims, and
// the half-open range [b, e) it yields is pushed.
template <bool Left, bool Right>
SQInteger StrStrip(HSQUIRRELVM v) {
  const SQChar* s = nullptr;
  size_t len = 0;
  // The ".s" typemask guarantees a string at 2, so the result is not checked.
  GetBytes(v, 2, &s, &len);
  size_t b = 0, e = 0;
  StripBounds(s, len, Left, Right, &b, &e);
  sq_pushstring(v, s + b, static_cast<SQInteger>(e - b));
  return 1;
}

SQInteger StrSplit(HSQUIRRELVM v) {
  const SQChar* s = nullptr;
  const SQChar* seps = nullptr;
  size_t len = 0, seplen = 0;
  GetBytes(v, 2, &s, &len);
  GetBytes(v, 3, &seps, &seplen);
  // An empty separator set is refused before any array is pushed.
  if (seplen == 0) return sq_throwerror(v, "empty separators string");
  sq_newarray(v, 0);
  // Each field is a [first, second) offset pair into s; the array stays at -2 under each pushed
  // field and is left on top as the result.
  for (const auto& f : SplitFields(s, len, seps, seplen)) {
    sq_pushstring(v, s + f.first, static_cast<SQInteger>(f.second - f.first));
    sq_arrayappend(v, -2);
  }
  return 1;
}

SQInteger StrEscape(HSQUIRRELVM v) {
  const SQChar* s = nullptr;
  size_t len = 0;
  GetBytes(v, 2, &s, &len);
  std::string out;
  // When EscapeString returns false, the original string at 2 is pushed back instead of out.
  if (!EscapeString(s, len, &out)) {
    sq_push(v, 2);
    return 1;
  }
  sq_pushstring(v, out.data(), static_cast<SQInteger>(out.size()));
  return 1;
}

template <bool Start>
SQInteger StrAffix(HSQUIRRELVM v) {
  const SQChar* s = nullptr;
  const SQChar* a = nullptr;
  size_t len = 0, alen = 0;
  GetBytes(v, 2, &s, &len);
  GetBytes(v, 3, &a, &alen);
  sq_pushbool(v, (Start ? StartsWith(s, len, a, alen) : EndsWith(s, len, a, alen)) ? SQTrue : SQFalse);
  return 1;
}

// --- regexp class ---------------------------------------------------------

SQInteger RexRelease(SQUserPointer p, SQInteger /*size*/) {
  // Installed by RexConstructor as the instance's release hook, so the engine is freed together
  // with the instance.
  delete static_cast<Rex*>(p);
  return 1;
}

Rex* GetRex(HSQUIRRELVM v) {
  SQUserPointer p = nullptr;
  // The type tag check means only a regexp instance's pointer is ever cast to Rex.
  if (SQ_FAILED(sq_getinstanceup(v, 1, &p, SQSTD_REX_TYPE_TAG))) return nullptr;
  return static_cast<Rex*>(p);
}

#define SQSTD_REX_SELF       \
  Rex* self = GetRex(v);     \
  if (!self) return sq_throwerror(v, "invalid regexp")

SQInteger RexConstructor(HSQUIRRELVM v) {
  // Objects without the regexp tag are refused before anything is compiled.
  if (!HasTypeTag(v, 1, SQSTD_REX_TYPE_TAG)) return sq_throwerror(v, "invalid type tag");
  const SQChar* pattern = nullptr;
  size_t len = 0;
  GetBytes(v, 2, &pattern, &len);
  const char* err = nullptr;
  std::unique_ptr<Rex> rex = Rex::Compile(pattern, len, &err);
  if (!rex) return sq_throwerror(v, err);
  // Any engine left by an earlier constructor call is fetched first and deleted only after the new
  // pointer is installed, so a failed sq_setinstanceup keeps the old one and unique_ptr frees the
  // new one.
  Rex* old = GetRex(v);
  if (SQ_FAILED(sq_setinstanceup(v, 1, rex.get()))) return SQ_ERROR;
  // Ownership passes to the instance; from here RexRelease frees it.
  rex.release();
  sq_setreleasehook(v, 1, RexRelease);
  delete old;
  return 0;
}

void PushSpan(HSQUIRRELVM v, RexSpan s) {
  // Leaves one {begin, end} table on the stack; each sq_rawset at -3 targets the table below the
  // pushed key and value.
  sq_newtable(v);
  sq_pushstring(v, "begin", -1);
  sq_pushinteger(v, static_cast<SQInteger>(s.begin));
  sq_rawset(v, -3);
  sq_pushstring(v, "end", -1);
  sq_pushinteger(v, static_cast<SQInteger>(s.end));
  sq_rawset(v, -3);
}

// search/capture: the subject at 2, an optional start at 3. A start
// outside the subject finds nothing. Answers 1 with a match, 0 without,
// SQ_ERROR when the matcher gave up.
SQInteger RunSearch(HSQUIRRELVM v, Rex* self) {
  const SQChar* s = nullptr;
  size_t len = 0;
  GetBytes(v, 2, &s, &len);
  SQInteger start = 0;
  if (sq_gettop(v) > 2) sq_getinteger(v, 3, &start);
  // For a subject of length 3, start 3 is still searched, while start 4 or -1 returns 0 with
  // nothing pushed, which the script sees as null.
  if (start < 0 || static_cast<size_t>(start) > len) return 0;
  RexSpan span;
  switch (self->Search(s, len, static_cast<size_t>(start), &span)) {
    case RexResult::Match: return 1;
    case RexResult::NoMatch: return 0;
    case RexResult::Error: break;
  }
  return sq_throwerror(v, self->LastError());
}

SQInteger RexSearch(HSQUIRRELVM v) {
  SQSTD_REX_SELF;
  SQInteger r = RunSearch(v, self);
  if (r != 1) return r;
  PushSpan(v, self->Subexp(0));
  return 1;
}

SQInteger RexCapture(HSQUIRRELVM v) {
  SQSTD_REX_SELF;
  SQInteger r = RunSearch(v, self);
  if (r != 1) return r;
  // One {begin, end} table per capture, with index 0 the whole match; e.g. h(e|a)llo on "hallo"
  // gives [0,5) and [1,2).
  const size_t n = self->SubexpCount();
  sq_newarray(v, 0);
  for (size_t i = 0; i < n; ++i) {
    PushSpan(v, self->Subexp(i));
    sq_arrayappend(v, -2);
  }
  return 1;
}

SQInteger RexMatch(HSQUIRRELVM v) {
  SQSTD_REX_SELF;
  const SQChar* s = nullptr;
  size_t len = 0;
  GetBytes(v, 2, &s, &len);
  RexResult r = self->Match(s, len);
  if (r == RexResult::Error) return sq_throwerror(v, self->LastError());
  sq_pushbool(v, r == RexResult::Match ? SQTrue : SQFalse);
  return 1;
}

SQInteger RexSubexpCount(HSQUIRRELVM v) {
  SQSTD_REX_SELF;
  sq_pushinteger(v, static_cast<SQInteger>(self->SubexpCount()));
  return 1;
}

SQInteger RexTypeof(HSQUIRRELVM v) {
  sq_pushstring(v, "regexp", -1);
  return 1;
}

// In the typemasks, 'x' is an instance, 's' a string and 'n' a number. A negative count such as -2
// means at least two parameters, so search and capture take an optional start.
const SQRegFunction kRexMethods[] = {
    {"constructor", RexConstructor, 2, ".s"},
    {"search", RexSearch, -2, "xsn"},
    {"match", RexMatch, 2, "xs"},
    {"capture", RexCapture, -2, "xsn"},
    {"subexpcount", RexSubexpCount, 1, "x"},
    {"_typeof", RexTypeof, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

const SQRegFunction kStringGlobals[] = {
    {"format", StrFormat, -2, ".s"},
    {"strip", StrStrip<true, true>, 2, ".s"},
    {"lstrip", StrStrip<true, false>, 2, ".s"},
    {"rstrip", StrStrip<false, true>, 2, ".s"},
    {"split", StrSplit, 3, ".ss"},
    {"escape", StrEscape, 2, ".s"},
    {"startswith", StrAffix<true>, 3, ".ss"},
    {"endswith", StrAffix<false>, 3, ".ss"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

}  // namespace sqstd

using namespace sqstd;

extern "C" {

SQRex* sqstd_rex_compile(const SQChar* pattern, const SQChar** error) {
  const char* err = nullptr;
  // A null pattern is compiled with length 0.
  std::unique_ptr<Rex> rex = Rex::Compile(pattern, pattern ? std::strlen(pattern) : 0, &err);
  if (!rex) {
    if (error) *error = err;
    return nullptr;
  }
  SQRex* exp = new SQRex;
  exp->rex = std::move(rex);
  return exp;
}

void sqstd_rex_free(SQRex* exp) { delete exp; }

SQBool sqstd_rex_match(SQRex* exp, const SQChar* text) {
  if (!exp || !text) return SQFalse;
  exp->subject = text;
  return exp->rex->Match(text, std::strlen(text)) == RexResult::Match ? SQTrue : SQFalse;
}

SQBool sqstd_rex_searchrange(SQRex* exp, const SQChar* text_begin, const SQChar* text_end,
                             const SQChar** out_begin, const SQChar** out_end) {
  // A reversed range is refused; equal pointers give an empty subject.
  if (!exp || !text_begin || text_end < text_begin) return SQFalse;
  RexSpan span;
  exp->subject = text_begin;
  // The range is always searched from its own start, and the resulting offsets are turned back
  // into pointers within it.
  if (exp->rex->Search(text_begin, static_cast<size_t>(text_end - text_begin), 0, &span) != RexResult::Match)
    return SQFalse;
  if (out_begin) *out_begin = text_begin + span.begin;
  if (out_end) *out_end = text_begin + span.end;
  return SQTrue;
}

SQBool sqstd_rex_search(SQRex* exp, const SQChar* text, const SQChar** out_begin, const SQChar** out_end) {
  if (!text) return SQFalse;
  return sqstd_rex_searchrange(exp, text, text + std::strlen(text), out_begin, out_end);
}

SQInteger sqstd_rex_getsubexpcount(SQRex* exp) {
  return exp ? static_cast<SQInteger>(exp->rex->SubexpCount()) : 0;
}

SQBool sqstd_rex_getsubexp(SQRex* exp, SQInteger n, SQRexMatch* subexp) {
  // n must lie in [0, SubexpCount()); otherwise false is returned and *subexp is left untouched.
  if (!exp || !subexp || n < 0 || static_cast<size_t>(n) >= exp->rex->SubexpCount()) return SQFalse;
  RexSpan s = exp->rex->Subexp(static_cast<size_t>(n));
  bool taken = exp->rex->SubexpTaken(static_cast<size_t>(n));
  // begin is null for a group that did not take part or when no subject has been recorded, but len
  // is still computed from the span.
  subexp->begin = exp->subject && taken ? exp->subject + s.begin : nullptr;
  subexp->len = static_cast<SQInteger>(s.end - s.begin);
  return SQTrue;
}

SQRESULT sqstd_format(HSQUIRRELVM v, SQInteger nformatstringidx, SQInteger* outlen, SQChar** output) {
  std::string out;
  if (SQ_FAILED(FormatFromStack(v, nformatstringidx, &out))) return SQ_ERROR;
  // One extra byte holds the terminating NUL, which *outlen does not count.
  SQChar* pad = sq_getscratchpad(v, static_cast<SQInteger>(out.size()) + 1);
  if (!pad) return sq_throwerror(v, "out of memory");
  std::memcpy(pad, out.data(), out.size());
  pad[out.size()] = '\0';
  *outlen = static_cast<SQInteger>(out.size());
  *output = pad;
  return SQ_OK;
}

SQRESULT sqstd_register_stringlib(HSQUIRRELVM v) {
  // The table on top at entry receives the class and the functions, and the stack is reset to this
  // height at the end.
  const SQInteger top = sq_gettop(v);
  sq_pushstring(v, "regexp", -1);
  sq_newclass(v, SQFalse);
  // The tag is what GetRex and RexConstructor check to recognise regexp instances.
  sq_settypetag(v, -1, SQSTD_REX_TYPE_TAG);
  RegisterFunctions(v, -1, kRexMethods);
  sq_newslot(v, top, SQFalse);
  RegisterFunctions(v, top, kStringGlobals);
  sq_settop(v, top);
  return SQ_OK;
}

}  // extern "C"
