// Default delegates: the built-in methods of every value type.
#include "sqarray.h"
#include "sqvm.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

// Declared here for thread_getstackinfos, which asks it to push onto v a description of the frame
// at a given level of another VM's call stack.
bool sq_push_stackinfos(HSQUIRRELVM v, HSQUIRRELVM target, SQInteger level);

namespace {

// Index n is relative to the current frame's base: 0 is the receiver ("this") and 1 onward are the
// script arguments. The result is a reference into _stack, so anything that can grow the stack (a
// Push or a nested call) may leave it dangling; the callback helpers below copy receiver and
// callback into SQObjectPtr locals first for that reason.
SQObjectPtr &Arg(HSQUIRRELVM v, SQInteger n) { return v->_stack[(size_t)(v->_stackbase + n)]; }
// Counts the receiver as well, so a script call s.slice(1) gives 2.
SQInteger NArgs(HSQUIRRELVM v) { return v->_top - v->_stackbase; }
// Native functions return how many results they pushed. Ret pushes one value and returns 1;
// functions here that return 0 push nothing.
SQInteger Ret(HSQUIRRELVM v, const SQObjectPtr &o)
{
    v->Push(o);
    return 1;
}
// The default len of -1 is passed through to SQString::Create unchanged; an explicit length lets
// number_tochar build a one-byte string from a char that has no terminator.
SQObjectPtr Str(HSQUIRRELVM v, const char *s, SQInteger len = -1)
{
    return SQObjectPtr(SQString::Create(v->_sharedstate, s, len));
}

// -- shared ------------------------------------------------------------------

SQInteger obj_tostring(HSQUIRRELVM v)
{
    // ToString can fail, for example when a conversion raises an error; that error is left in the
    // VM and passed up as SQ_ERROR.
    SQObjectPtr s;
    if (!v->ToString(Arg(v, 0), s)) return SQ_ERROR;
    return Ret(v, s);
}

// API stack index 1 is the receiver, which Arg numbers 0. The result is whatever sq_weakref leaves
// on top of the stack.
SQInteger obj_weakref(HSQUIRRELVM v)
{
    sq_weakref(v, 1);
    return 1;
}

// Only tables, classes and instances are searched; any other type answers false. For an instance,
// the lookup goes to its class's member table.
SQInteger obj_rawin(HSQUIRRELVM v)
{
    SQObjectPtr &o = Arg(v, 0);
    SQObjectPtr &k = Arg(v, 1);
    bool res = false;
    switch (o._type) {
    case OT_TABLE: res = _table(o)->Find(k) != nullptr; break;
    case OT_CLASS: res = _class(o)->_members->Find(k) != nullptr; break;
    case OT_INSTANCE: res = _instance(o)->_class->_members->Find(k) != nullptr; break;
    default: break;
    }
    return Ret(v, SQObjectPtr(res));
}

// Types other than table, class and instance leave ok false and so raise the same "index doesn't
// exist" error as a missing key. Before it is returned, the stored value goes through sq_realval,
// as every element reader in this file does.
SQInteger obj_rawget(HSQUIRRELVM v)
{
    SQObjectPtr &o = Arg(v, 0);
    SQObjectPtr &k = Arg(v, 1);
    SQObjectPtr res;
    bool ok = false;
    switch (o._type) {
    case OT_TABLE: ok = _table(o)->Get(k, res); break;
    case OT_CLASS: ok = _class(o)->Get(k, res); break;
    case OT_INSTANCE: ok = _instance(o)->Get(k, res); break;
    default: break;
    }
    if (!ok) return sq_throwerror(v, "the index doesn't exist");
    return Ret(v, sq_realval(res));
}

// -- numbers -------------------------------------------------------------------

SQInteger number_tointeger(HSQUIRRELVM v) { return Ret(v, SQObjectPtr(sq_tointeger(Arg(v, 0)))); }
// Only OT_FLOAT is read as a float; any other accepted type is read through _integer and
// converted.
SQInteger number_tofloat(HSQUIRRELVM v)
{
    SQObjectPtr &o = Arg(v, 0);
    return Ret(v, SQObjectPtr(o._type == OT_FLOAT ? _float(o) : (SQFloat)_integer(o)));
}
SQInteger number_tochar(HSQUIRRELVM v)
{
    // Only the low byte survives the cast, so 321 gives the same one-character string as 65.
    char c = (char)sq_tointeger(Arg(v, 0));
    return Ret(v, Str(v, &c, 1));
}
// Numbers get no weak reference: the value itself is returned.
SQInteger number_weakref(HSQUIRRELVM v) { return Ret(v, Arg(v, 0)); }

// -- strings -------------------------------------------------------------------

bool StrToNum(const char *s, SQInteger base, SQObjectPtr &res, bool wantfloat)
{
    // An 'e' counts as an exponent marker only for bases up to 13, because from base 15 upward it
    // is a digit. In base 10, "1e3" takes the float path and yields 1000; in base 16 it goes to
    // strtoll and yields 483.
    bool isfloat = false;
    for (const char *p = s; *p; ++p) {
        if (*p == '.' || ((*p == 'e' || *p == 'E') && base <= 13)) {
            isfloat = true;
            break;
        }
    }
    char *end = nullptr;
    // A float-looking string is always parsed as decimal by strtod, whatever base was asked for,
    // so "1.5" in base 2 still gives 1.5. Only a failure to read any number at all is rejected, so
    // "12abc" reads as 12.
    if (isfloat || wantfloat) {
        if (isfloat) {
            double d = strtod(s, &end);
            if (end == s) return false;
            if (wantfloat) res = SQObjectPtr((SQFloat)d);
            else res = SQObjectPtr((SQInteger)d);
            return true;
        }
    }
    // For an integer request, an out-of-range base (including 0 and 1) gives 0 instead of an
    // error; a float request with such a base fails.
    if (base < 2 || base > 36) {
        if (wantfloat) return false;
        res = SQObjectPtr((SQInteger)0);
        return true;
    }
    errno = 0;
    // On overflow strtoll returns LLONG_MAX or LLONG_MIN, and that clamped value is the result.
    long long n = strtoll(s, &end, (int)base);
    if (end == s) return false;
    if (wantfloat) res = SQObjectPtr((SQFloat)n);
    else res = SQObjectPtr((SQInteger)n);
    return true;
}

// The length is in bytes.
SQInteger string_len(HSQUIRRELVM v) { return Ret(v, SQObjectPtr(_string(Arg(v, 0))->_len)); }
SQInteger string_tointeger(HSQUIRRELVM v)
{
    // The optional second argument is the base; without it the base is 10.
    SQInteger base = NArgs(v) > 1 ? sq_tointeger(Arg(v, 1)) : 10;
    SQObjectPtr res;
    if (!StrToNum(_stringval(Arg(v, 0)), base, res, false)) return sq_throwerror(v, "cannot convert the string");
    return Ret(v, res);
}
SQInteger string_tofloat(HSQUIRRELVM v)
{
    SQObjectPtr res;
    const char *s = _stringval(Arg(v, 0));
    char *end = nullptr;
    // When end equals s, strtod read nothing, which fails the check below. Trailing text is
    // otherwise ignored: "3.5kg" gives 3.5.
    double d = strtod(s, &end);
    // only plain decimal forms count (no inf/nan/hex)
    const char *p = s;
    while (isspace((unsigned char)*p)) ++p;
    // After leading blanks and one sign, the next character must be a digit or '.', so "inf" and
    // "nan" are refused.
    if (*p == '+' || *p == '-') ++p;
    if (end == s || !(isdigit((unsigned char)*p) || *p == '.')) return sq_throwerror(v, "cannot convert the string");
    // strtod would read "0x10" as 16, but a hex prefix is forced to 0.0 instead of raising an
    // error.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) d = 0;
    return Ret(v, SQObjectPtr((SQFloat)d));
}
SQInteger string_tostring(HSQUIRRELVM v) { return Ret(v, Arg(v, 0)); }

// Applies the slice index rules; returns false with the error set.
bool SliceRange(HSQUIRRELVM v, SQInteger len, SQInteger &start, SQInteger &end)
{
    // If end is missing or null it defaults to len. Negative indexes count back from the end: with
    // len 5, slice(-3) gives 2..5 and slice(1,-1) gives 1..4.
    start = NArgs(v) > 1 ? sq_tointeger(Arg(v, 1)) : 0;
    end = NArgs(v) > 2 && Arg(v, 2)._type != OT_NULL ? sq_tointeger(Arg(v, 2)) : len;
    if (start < 0) start += len;
    if (end < 0) end += len;
    // The order check runs before the range check. With len 5, (3,1) fails as "wrong indexes",
    // while (-7,2) becomes (-2,2) and fails as "slice out of range".
    if (end < start) {
        sq_throwerror(v, "wrong indexes");
        return false;
    }
    if (start < 0 || end > len) {
        sq_throwerror(v, "slice out of range");
        return false;
    }
    return true;
}

// Yields the b - a bytes starting at a; a slice with equal ends is the empty string.
SQInteger string_slice(HSQUIRRELVM v)
{
    SQString *s = _string(Arg(v, 0));
    SQInteger a, b;
    if (!SliceRange(v, s->_len, a, b)) return SQ_ERROR;
    return Ret(v, Str(v, s->_val + a, b - a));
}

// When nothing is found the function pushes nothing. The search is a plain left-to-right byte
// comparison that returns the first match at or after start, so "abcabc".find("c", 3) gives 5.
SQInteger string_find(HSQUIRRELVM v)
{
    SQString *s = _string(Arg(v, 0));
    SQString *sub = _string(Arg(v, 1));
    SQInteger start = NArgs(v) > 2 ? sq_tointeger(Arg(v, 2)) : 0;
    // A start at or past the end finds nothing. The single exception lets "".find("") return 0
    // instead of nothing.
    if (start < 0 || (start >= s->_len && !(start == 0 && s->_len == 0))) return 0;
    // An empty needle matches at once, at start.
    if (sub->_len == 0) return Ret(v, SQObjectPtr(start));
    for (SQInteger i = start; i + sub->_len <= s->_len; ++i) {
        if (memcmp(s->_val + i, sub->_val, (size_t)sub->_len) == 0) return Ret(v, SQObjectPtr(i));
    }
    return 0;
}

// Only bytes in [a, b) change; the rest are copied unchanged, so "hello".toupper(1, 3) gives
// "hELlo". With no range, the whole string is converted.
SQInteger string_case(HSQUIRRELVM v, bool upper)
{
    SQString *s = _string(Arg(v, 0));
    SQInteger a, b;
    if (!SliceRange(v, s->_len, a, b)) return SQ_ERROR;
    std::string out(s->_val, (size_t)s->_len);
    for (SQInteger i = a; i < b; ++i)
        out[(size_t)i] = (char)(upper ? toupper((unsigned char)out[(size_t)i]) : tolower((unsigned char)out[(size_t)i]));
    return Ret(v, Str(v, out.data(), (SQInteger)out.size()));
}
SQInteger string_tolower(HSQUIRRELVM v) { return string_case(v, false); }
SQInteger string_toupper(HSQUIRRELVM v) { return string_case(v, true); }

// -- tables ------------------------------------------------------------------------

SQInteger table_len(HSQUIRRELVM v) { return Ret(v, SQObjectPtr(_table(Arg(v, 0))->CountUsed())); }
// Null keys are refused before insertion. TableNewSlot reports its own errors. Nothing is pushed
// on success.
SQInteger table_rawset(HSQUIRRELVM v)
{
    if (Arg(v, 1)._type == OT_NULL) return sq_throwerror(v, "null key");
    if (!v->TableNewSlot(_table(Arg(v, 0)), Arg(v, 1), Arg(v, 2))) return SQ_ERROR;
    return 0;
}
// The result is the removed value, or null when the key was absent.
SQInteger table_rawdelete(HSQUIRRELVM v)
{
    SQTable *t = _table(Arg(v, 0));
    SQObjectPtr old;
    if (SQTable::Node *n = t->Find(Arg(v, 1))) {
        // The value is copied out before Remove, because the node it lives in belongs to the table
        // and may be cleared by the removal.
        old = n->val;
        t->Remove(Arg(v, 1));
    }
    return Ret(v, old);
}
// Any argument that is not a table (the mask also allows null) clears the delegate. SetDelegate
// returns false when the new link would form a cycle. On success the table itself is returned, so
// calls can be chained.
SQInteger table_setdelegate(HSQUIRRELVM v)
{
    SQObjectPtr &d = Arg(v, 1);
    if (!_table(Arg(v, 0))->SetDelegate(d._type == OT_TABLE ? _table(d) : nullptr)) return sq_throwerror(v, "delagate cycle");
    return Ret(v, Arg(v, 0));
}
// A table with no delegate pushes nothing.
SQInteger table_getdelegate(HSQUIRRELVM v)
{
    SQTable *d = _table(Arg(v, 0))->_delegate;
    if (!d) return 0;
    return Ret(v, SQObjectPtr(d));
}
SQInteger table_clear(HSQUIRRELVM v)
{
    _table(Arg(v, 0))->Clear();
    return 0;
}

// -- arrays ----------------------------------------------------------------------

SQObjVec &Vals(HSQUIRRELVM v) { return _array(Arg(v, 0))->_values; }

// Registered under "len"; the result is the vector's element count.
SQInteger array_len(HSQUIRRELVM v) { return Ret(v, SQObjectPtr((SQInteger)Vals(v).size())); }
// The growth check runs before the push, so an array past its limit stays unchanged. This function
// is registered as both "append" and "push".
SQInteger array_append(HSQUIRRELVM v)
{
    if (!v->CheckArrayGrowth(Vals(v).size(), 1)) return SQ_ERROR;
    Vals(v).push_back(Arg(v, 1));
    return 0;
}
// The source is copied before pushing, so a.extend(a) works: pushing into the same vector while
// walking it would invalidate the iterators. The size check covers the whole addition up front.
SQInteger array_extend(HSQUIRRELVM v)
{
    if (!v->CheckArrayGrowth(Vals(v).size(), _array(Arg(v, 1))->_values.size())) return SQ_ERROR;
    SQObjVec copy = _array(Arg(v, 1))->_values;
    for (auto &o : copy) Vals(v).push_back(o);
    return 0;
}
// An empty array raises an error. The last element is moved out before pop_back destroys its slot.
SQInteger array_pop(HSQUIRRELVM v)
{
    auto &a = Vals(v);
    if (a.empty()) return sq_throwerror(v, "empty array");
    SQObjectPtr last = std::move(a.back());
    a.pop_back();
    return Ret(v, sq_realval(last));
}
// Like pop, but the element stays in the array.
SQInteger array_top(HSQUIRRELVM v)
{
    auto &a = Vals(v);
    if (a.empty()) return sq_throwerror(v, "top() on a empty array");
    return Ret(v, sq_realval(a.back()));
}
// idx equal to the size is allowed and appends: for a 3-element array, insert(3, x) adds at the
// end, and insert(4, x) fails. Negative indexes are not counted from the end here.
SQInteger array_insert(HSQUIRRELVM v)
{
    auto &a = Vals(v);
    SQInteger idx = sq_tointeger(Arg(v, 1));
    if (idx < 0 || (size_t)idx > a.size()) return sq_throwerror(v, "index out of range");
    if (!v->CheckArrayGrowth(a.size(), 1)) return SQ_ERROR;
    a.insert(a.begin() + idx, Arg(v, 2));
    return 0;
}
// The value is copied before erase shifts the later elements down into its slot.
SQInteger array_remove(HSQUIRRELVM v)
{
    auto &a = Vals(v);
    SQInteger idx = sq_tointeger(Arg(v, 1));
    if (idx < 0 || (size_t)idx >= a.size()) return sq_throwerror(v, "idx out of range");
    SQObjectPtr val = a[(size_t)idx];
    a.erase(a.begin() + idx);
    return Ret(v, sq_realval(val));
}
// The limit check sees both the new count and an estimate of its bytes. Shrinking drops the tail;
// growing fills each new slot with the optional third argument, or null: [1,2].resize(4, 0) gives
// [1,2,0,0].
SQInteger array_resize(HSQUIRRELVM v)
{
    SQInteger n = sq_tointeger(Arg(v, 1));
    if (n < 0) return sq_throwerror(v, "negative size");
    if (!v->CheckLimit(SQ_LIMIT_ARRAY, (SQUnsignedInteger)n, false, (SQUnsignedInteger)n * sizeof(SQObjectPtr)))
        return SQ_ERROR;
    auto &a = Vals(v);
    SQObjectPtr fill;
    if (NArgs(v) > 2) fill = Arg(v, 2);
    size_t old = a.size();
    a.resize((size_t)n);
    for (size_t i = old; i < a.size(); ++i) a[i] = fill;
    return 0;
}
// Stack index 1 is the receiver array, which is reversed in place.
SQInteger array_reverse(HSQUIRRELVM v)
{
    sq_arrayreverse(v, 1);
    return 0;
}
SQInteger array_clear(HSQUIRRELVM v)
{
    Vals(v).clear();
    return 0;
}
// Uses the same index rules as string slices; the new array holds copies of [s, e), so
// [10,20,30,40].slice(1,-1) gives [20,30].
SQInteger array_slice(HSQUIRRELVM v)
{
    auto &a = Vals(v);
    SQInteger s, e;
    if (!SliceRange(v, (SQInteger)a.size(), s, e)) return SQ_ERROR;
    SQArray *na = SQArray::Create(v->_sharedstate, 0);
    SQObjectPtr np(na);
    na->_values.assign(a.begin() + s, a.begin() + e);
    return Ret(v, np);
}
// IsEqual compares each element with the argument, and the first matching index is returned; when
// there is no match, nothing is pushed.
SQInteger array_find(HSQUIRRELVM v)
{
    auto &a = Vals(v);
    for (size_t i = 0; i < a.size(); ++i)
        if (v->IsEqual(SQObjectPtr(sq_realval(a[i])), Arg(v, 1))) return Ret(v, SQObjectPtr((SQInteger)i));
    return 0;
}

// Calls f with this = thisobj and the given arguments.
bool CallFn(HSQUIRRELVM v, const SQObjectPtr &f, const SQObjectPtr &thisobj, std::initializer_list<SQObjectPtr> args,
            SQObjectPtr &res)
{
    // Builds a call frame above the current top as [f, this, args...]. EnsureStack must come
    // first, since the slots are written through a raw pointer.
    SQInteger base = v->_top;
    if (!v->EnsureStack(2 + (SQInteger)args.size())) {
        v->Raise_Error("stack overflow");
        return false;
    }
    // This pointer is valid only until the stack grows again, so all slots are filled before Call
    // runs.
    SQObjectPtr *s = v->_stack.data() + base;
    s[0] = f;
    s[1] = thisobj;
    SQInteger n = 2;
    for (auto &a : args) s[n++] = a;
    v->_top = base + n;
    SQObjectPtr fn = f; // the stack may move during the call
    // Call starts its frame at base + 1, the "this" slot, and counts this plus the arguments: with
    // two arguments n is 4 and Call sees 3 parameters.
    bool ok = v->Call(fn, n - 1, base + 1, res, false);
    // Whether or not the call succeeded, the references above base are released and the top
    // restored, so the caller's stack is as it was.
    v->ClearSlots(base, v->_top);
    v->_top = base;
    return ok;
}

// The callback gets this = the array and each element in turn. The loop re-reads the size on every
// pass, so a callback that shrinks or grows the array changes how many elements are visited.
SQInteger array_map(HSQUIRRELVM v)
{
    SQObjectPtr self = Arg(v, 0), f = Arg(v, 1);
    SQArray *na = SQArray::Create(v->_sharedstate, 0);
    SQObjectPtr np(na);
    for (size_t i = 0; i < _array(self)->_values.size(); ++i) {
        SQObjectPtr res, el = sq_realval(_array(self)->_values[i]);
        if (!CallFn(v, f, self, {el}, res)) return SQ_ERROR;
        na->_values.push_back(res);
    }
    return Ret(v, np);
}
// Results are written back in place. The bounds check guards against a callback that shrank the
// array during the call.
SQInteger array_apply(HSQUIRRELVM v)
{
    SQObjectPtr self = Arg(v, 0), f = Arg(v, 1);
    for (size_t i = 0; i < _array(self)->_values.size(); ++i) {
        SQObjectPtr res, el = sq_realval(_array(self)->_values[i]);
        if (!CallFn(v, f, self, {el}, res)) return SQ_ERROR;
        if (i < _array(self)->_values.size()) _array(self)->_values[i] = res;
    }
    return 0;
}
// An empty array pushes nothing, and a one-element array returns that element without calling f.
// With [1,2,3] and f(a,b) returning a+b, acc goes 1, then 3, then 6.
SQInteger array_reduce(HSQUIRRELVM v)
{
    SQObjectPtr self = Arg(v, 0), f = Arg(v, 1);
    auto &a = _array(self)->_values;
    if (a.empty()) return 0;
    SQObjectPtr acc = sq_realval(a[0]);
    // Inside the loop, elements are read through _array(self) and not the earlier reference a,
    // which is used only before the first callback.
    for (size_t i = 1; i < _array(self)->_values.size(); ++i) {
        SQObjectPtr res, el = sq_realval(_array(self)->_values[i]);
        if (!CallFn(v, f, self, {acc, el}, res)) return SQ_ERROR;
        acc = res;
    }
    return Ret(v, acc);
}
// Unlike map, the callback receives the index and then the element. An element is kept whenever
// the result is not false by sq_isfalse.
SQInteger array_filter(HSQUIRRELVM v)
{
    SQObjectPtr self = Arg(v, 0), f = Arg(v, 1);
    SQArray *na = SQArray::Create(v->_sharedstate, 0);
    SQObjectPtr np(na);
    for (size_t i = 0; i < _array(self)->_values.size(); ++i) {
        SQObjectPtr res, el = sq_realval(_array(self)->_values[i]);
        if (!CallFn(v, f, self, {SQObjectPtr((SQInteger)i), el}, res)) return SQ_ERROR;
        if (!sq_isfalse(res)) na->_values.push_back(el);
    }
    return Ret(v, np);
}

// A null cmp selects the built-in ordering in SortCompare.
struct SortCtx {
    HSQUIRRELVM v;
    SQObjectPtr cmp;
    bool failed = false;
};

// res follows the usual sign rule: negative means a sorts before b. Without a comparator, two
// integers are compared directly and everything else goes to ObjCmp.
bool SortCompare(SortCtx &c, const SQObjectPtr &a, const SQObjectPtr &b, SQInteger &res)
{
    if (c.cmp._type == OT_NULL) {
        if (a._type == OT_INTEGER && b._type == OT_INTEGER) {
            res = _integer(a) < _integer(b) ? -1 : (_integer(a) > _integer(b) ? 1 : 0);
            return true;
        }
        return c.v->ObjCmp(a, b, res);
    }
    SQObjectPtr r;
    // A custom comparator runs with the root table as this. It must return an integer or a float,
    // which is converted with sq_tointeger.
    if (!CallFn(c.v, c.cmp, c.v->_roottable, {a, b}, r)) return false;
    if (r._type != OT_INTEGER && r._type != OT_FLOAT) {
        c.v->Raise_Error("numeric value expected as return value of the compare function");
        return false;
    }
    res = sq_tointeger(r);
    return true;
}

// Restores a max-heap over a[root..bottom], inclusive. The children of i are 2i and 2i+1, so node
// 0's "left child" is itself, and the choice between children really picks between a[0] and a[1].
// Ties between children go to the right child.
bool SiftDown(SortCtx &c, SQObjVec &a, SQInteger root, SQInteger bottom)
{
    while (root * 2 <= bottom) {
        SQInteger maxchild;
        if (root * 2 == bottom) {
            maxchild = root * 2;
        } else {
            SQInteger r;
            if (!SortCompare(c, a[(size_t)(root * 2)], a[(size_t)(root * 2 + 1)], r)) return false;
            maxchild = r > 0 ? root * 2 : root * 2 + 1;
        }
        SQInteger r;
        if (!SortCompare(c, a[(size_t)root], a[(size_t)maxchild], r)) return false;
        if (r < 0) {
            // This can only happen at node 0 when a comparator reports an element smaller than
            // itself. Swapping would then leave root unchanged and loop forever, so the sort stops
            // with an error.
            if (root == maxchild) {
                c.v->Raise_Error("inconsistent compare function");
                return false;
            }
            std::swap(a[(size_t)root], a[(size_t)maxchild]);
            root = maxchild;
        } else {
            break;
        }
    }
    return true;
}

SQInteger array_sort(HSQUIRRELVM v)
{
    SQObjectPtr self = Arg(v, 0);
    // The optional second argument is the comparator; without one it stays null.
    SortCtx c{v, NArgs(v) > 1 ? Arg(v, 1) : SQObjectPtr()};
    // sort a copy so callbacks that touch the array cannot break the loop
    SQObjVec a = _array(self)->_values;
    SQInteger n = (SQInteger)a.size();
    // Fast paths apply only without a comparator. Setting n to 0 skips the heap sort below. In the
    // string path, bytes are compared and a proper prefix sorts first: "ab" before "abc".
    if (n > 1 && c.cmp._type == OT_NULL) {
        // all integers or all strings: equal values cannot be told apart, so
        // any correct sort gives the heap sort's result
        bool ints = true, strs = true;
        for (const SQObjectPtr &o : a) {
            ints = ints && o._type == OT_INTEGER;
            strs = strs && o._type == OT_STRING;
        }
        if (ints) {
            std::sort(a.begin(), a.end(),
                      [](const SQObjectPtr &x, const SQObjectPtr &y) { return _integer(x) < _integer(y); });
            n = 0;
        } else if (strs) {
            std::sort(a.begin(), a.end(), [](const SQObjectPtr &x, const SQObjectPtr &y) {
                SQString *p = _string(x), *q = _string(y);
                int r = memcmp(p->_val, q->_val, (size_t)(p->_len < q->_len ? p->_len : q->_len));
                return r < 0 || (r == 0 && p->_len < q->_len);
            });
            n = 0;
        }
    }
    if (n > 1) {
        // The heap is built from n/2 down to 0, then the maximum is swapped to the end and the
        // heap shrinks by one slot each step.
        for (SQInteger i = n / 2; i >= 0; --i)
            if (!SiftDown(c, a, i, n - 1)) return SQ_ERROR;
        for (SQInteger i = n - 1; i >= 1; --i) {
            std::swap(a[0], a[(size_t)i]);
            if (!SiftDown(c, a, 0, i - 1)) return SQ_ERROR;
        }
    }
    // The sorted copy replaces the array's contents, discarding any changes a callback made during
    // the sort. On an error path the array keeps its old contents.
    _array(self)->_values = std::move(a);
    return 0;
}

// -- closures ----------------------------------------------------------------------

SQInteger closure_callimpl(HSQUIRRELVM v, bool raise)
{
    // The closure is copied because Call may move the stack that Arg points into.
    SQObjectPtr f = Arg(v, 0);
    // Arguments start right after the closure, so the first argument to call becomes this: in
    // f.call(obj, 1, 2), NArgs is 4, nargs is 3 and this is obj. The pcall variant differs only in
    // passing false as Call's last flag.
    SQInteger nargs = NArgs(v) - 1;
    SQObjectPtr res;
    if (!v->Call(f, nargs, v->_stackbase + 1, res, raise)) return SQ_ERROR;
    return Ret(v, res);
}
SQInteger closure_call(HSQUIRRELVM v) { return closure_callimpl(v, true); }
SQInteger closure_pcall(HSQUIRRELVM v) { return closure_callimpl(v, false); }

// The array's first element becomes this and the rest become arguments, so an empty array is
// refused. The values are pushed from a local copy, and the stack is popped back to base whether
// the call failed or not.
SQInteger closure_acallimpl(HSQUIRRELVM v, bool raise)
{
    SQObjectPtr f = Arg(v, 0);
    SQArray *a = _array(Arg(v, 1));
    SQObjVec args = a->_values;
    if (args.empty()) return sq_throwerror(v, "wrong number of parameters");
    SQInteger base = v->_top;
    for (auto &o : args) v->Push(o);
    SQObjectPtr res;
    bool ok = v->Call(f, (SQInteger)args.size(), base, res, raise);
    while (v->_top > base) v->Pop();
    if (!ok) return SQ_ERROR;
    return Ret(v, res);
}
SQInteger closure_acall(HSQUIRRELVM v) { return closure_acallimpl(v, true); }
SQInteger closure_pacall(HSQUIRRELVM v) { return closure_acallimpl(v, false); }

// The environment is pushed so sq_bindenv finds it on top, with the closure at index 1. Returning
// 1 takes what sq_bindenv leaves on top as the result.
SQInteger closure_bindenv(HSQUIRRELVM v)
{
    v->Push(Arg(v, 1));
    if (SQ_FAILED(sq_bindenv(v, 1))) return SQ_ERROR;
    return 1;
}

// Builds a description table. For a script closure it lists the parameter names, default values
// and a varargs flag; any other value accepted here is read as a native closure, which reports its
// parameter-count check and type masks.
SQInteger closure_getinfos(HSQUIRRELVM v)
{
    SQSharedState *ss = v->_sharedstate;
    SQObjectPtr o = Arg(v, 0);
    SQTable *t = SQTable::Create(ss);
    SQObjectPtr tp(t);
    // Each key is created as a shared-state string and inserted with NewSlot.
    auto set = [&](const char *k, const SQObjectPtr &val) { t->NewSlot(SQObjectPtr(ss->Str(k)), val); };
    if (o._type == OT_CLOSURE) {
        SQFunctionProto *p = _closure(o)->Proto();
        SQArray *params = SQArray::Create(ss, 0);
        SQObjectPtr pp(params);
        for (auto &n : p->_parameters) params->_values.push_back(n);
        // A varargs function gets two extra names, "vargv" and "...", after its declared
        // parameters.
        if (p->_varparams) {
            params->_values.push_back(SQObjectPtr(ss->Str("vargv")));
            params->_values.push_back(SQObjectPtr(ss->Str("...")));
        }
        SQArray *defs = SQArray::Create(ss, 0);
        SQObjectPtr dp(defs);
        for (auto &d : _closure(o)->_defaultparams) defs->_values.push_back(d);
        set("native", SQObjectPtr(false));
        set("name", p->_name);
        set("src", p->_sourcename);
        set("parameters", pp);
        set("defparams", dp);
        set("varargs", SQObjectPtr((SQInteger)(p->_varparams ? 1 : 0)));
    } else {
        SQNativeClosure *nc = _nativeclosure(o);
        set("native", SQObjectPtr(true));
        set("name", nc->_name);
        set("paramscheck", SQObjectPtr(nc->_nparamscheck));
        // An empty typecheck list is reported as null, not as an empty array.
        if (nc->_typecheck.empty()) {
            set("typecheck", SQObjectPtr());
        } else {
            SQArray *tc = SQArray::Create(ss, 0);
            SQObjectPtr tcp(tc);
            for (SQInteger m : nc->_typecheck) tc->_values.push_back(SQObjectPtr(m));
            set("typecheck", tcp);
        }
    }
    return Ret(v, tp);
}

// The root is left on top by sq_getclosureroot and returned.
SQInteger closure_getroot(HSQUIRRELVM v)
{
    if (SQ_FAILED(sq_getclosureroot(v, 1))) return SQ_ERROR;
    return 1;
}
// The new root is pushed so sq_setclosureroot finds it above the closure at index 1.
SQInteger closure_setroot(HSQUIRRELVM v)
{
    v->Push(Arg(v, 1));
    if (SQ_FAILED(sq_setclosureroot(v, 1))) return SQ_ERROR;
    return 0;
}

// -- generators ------------------------------------------------------------------

SQInteger generator_getstatus(HSQUIRRELVM v)
{
    // The order of these names must match the numeric values of the generator's _state.
    static const char *const kNames[] = {"suspended", "running", "dead"};
    return Ret(v, Str(v, kNames[_generator(Arg(v, 0))->_state]));
}

// -- threads -----------------------------------------------------------------------

SQInteger ThreadResult(HSQUIRRELVM v, HSQUIRRELVM th, bool ok, const SQObjectPtr &res)
{
    // On failure the thread's error is copied into the caller. If the thread's
    // _errorhandler_reported became a bool during the call (it is nulled just before), the
    // caller's field is set from the thread's error.
    if (!ok) {
        v->_lasterror = th->_lasterror;
        if (th->_errorhandler_reported._type == OT_BOOL) v->_errorhandler_reported = th->_lasterror;
        return SQ_ERROR;
    }
    return Ret(v, res);
}

// Only an idle thread that holds a function in slot 0 can be started.
SQInteger thread_call(HSQUIRRELVM v)
{
    HSQUIRRELVM th = _thread(Arg(v, 0));
    if (th->_state != SQ_VMSTATE_IDLE) return sq_throwerror(v, "wrong thread state");
    if (th->_top < 1) return sq_throwerror(v, "the thread has no function");
    SQObjectPtr f = th->_stack[0];
    // NArgs includes the thread receiver, whose place the root table takes as this: for th.call(1,
    // 2), three values are pushed and nargs is 3.
    SQInteger nargs = NArgs(v);
    SQInteger base = th->_top;
    th->Push(v->_roottable);
    for (SQInteger i = 1; i < nargs; ++i) th->Push(Arg(v, i));
    SQObjectPtr res;
    // Cleared first so ThreadResult can tell whether the error handler ran during this call.
    th->_errorhandler_reported.Null();
    bool ok = th->Call(f, nargs, base, res, true);
    // A suspended thread keeps its stack, because its frame must survive until the next wakeup;
    // only a finished call is popped back to base.
    if (ok && th->_state == SQ_VMSTATE_SUSPENDED) return Ret(v, res);
    while (th->_top > base) th->Pop();
    return ThreadResult(v, th, ok, res);
}

// Only a suspended thread can be woken.
SQInteger thread_wakeupimpl(HSQUIRRELVM v, bool throwerror)
{
    HSQUIRRELVM th = _thread(Arg(v, 0));
    if (th->_state != SQ_VMSTATE_SUSPENDED) {
        return sq_throwerror(v, th->_state == SQ_VMSTATE_IDLE ? "cannot wakeup a idle thread" : "cannot wakeup a running thread");
    }
    // For wakeup, the optional value is pushed for the thread to receive. For wakeupthrow, the
    // value becomes the thread's pending error instead, and a false third argument stops a failure
    // from spreading to the caller.
    bool hasval = NArgs(v) > 1;
    bool propagate = true;
    if (throwerror) {
        th->_lasterror = Arg(v, 1);
        if (NArgs(v) > 2) propagate = !sq_isfalse(Arg(v, 2));
        hasval = false;
    } else if (hasval) {
        th->Push(Arg(v, 1));
    }
    SQObjectPtr res;
    th->_errorhandler_reported.Null();
    bool ok = th->WakeUp(hasval, true, true, throwerror, res);
    if (ok && th->_state == SQ_VMSTATE_SUSPENDED) return Ret(v, res);
    // finished: drop the frame's leftovers, keep the function in slot 0
    while (th->_top > 1) th->Pop();
    // When propagation is off, a failed wakeupthrow pushes nothing and reports no error.
    if (!ok && !propagate) return 0;
    return ThreadResult(v, th, ok, res);
}
SQInteger thread_wakeup(HSQUIRRELVM v) { return thread_wakeupimpl(v, false); }
SQInteger thread_wakeupthrow(HSQUIRRELVM v) { return thread_wakeupimpl(v, true); }

SQInteger thread_getstatus(HSQUIRRELVM v)
{
    HSQUIRRELVM th = _thread(Arg(v, 0));
    // The order of these names must match the numeric values of SQ_VMSTATE_*.
    static const char *const kNames[] = {"idle", "running", "suspended"};
    return Ret(v, Str(v, kNames[th->_state]));
}

// An idle thread has no frames, so nothing is pushed.
SQInteger thread_getstackinfos(HSQUIRRELVM v)
{
    HSQUIRRELVM th = _thread(Arg(v, 0));
    if (th->_state == SQ_VMSTATE_IDLE) return 0;
    sq_push_stackinfos(v, th, sq_tointeger(Arg(v, 1)));
    return 1;
}

// -- classes and instances -------------------------------------------------------

SQInteger class_instance(HSQUIRRELVM v) { return Ret(v, SQObjectPtr(_class(Arg(v, 0))->CreateInstance())); }
// The member key is pushed so that sq_getattributes finds it above the class at index 1; its
// result becomes the return value.
SQInteger class_getattributes(HSQUIRRELVM v)
{
    v->Push(Arg(v, 1));
    if (SQ_FAILED(sq_getattributes(v, 1))) return SQ_ERROR;
    return 1;
}
// Pushes the key and then the value for sq_setattributes. Returning 1 takes what that call leaves
// on top as the result.
SQInteger class_setattributes(HSQUIRRELVM v)
{
    v->Push(Arg(v, 1));
    v->Push(Arg(v, 2));
    if (SQ_FAILED(sq_setattributes(v, 1))) return SQ_ERROR;
    return 1;
}
// On a locked class, any value other than a closure is silently ignored: the call returns 0 with
// no error. Closures are still added, with raw set to true.
SQInteger class_rawset(HSQUIRRELVM v)
{
    SQClass *c = _class(Arg(v, 0));
    SQObjectPtr &val = Arg(v, 2);
    if (c->_locked && val._type != OT_CLOSURE && val._type != OT_NATIVECLOSURE) return 0;
    if (!v->NewSlotA(Arg(v, 0), Arg(v, 1), val, SQObjectPtr(), false, true)) return SQ_ERROR;
    return 0;
}
SQInteger class_getbase(HSQUIRRELVM v)
{
    SQClass *b = _class(Arg(v, 0))->_base;
    if (!b) return 0;
    return Ret(v, SQObjectPtr(b));
}
// The optional fourth argument holds the member's attributes and the fifth is the static flag.
// newmember and rawnewmember differ only in the raw flag passed to NewSlotA.
SQInteger class_newmemberimpl(HSQUIRRELVM v, bool raw)
{
    SQObjectPtr attrs = NArgs(v) > 3 ? Arg(v, 3) : SQObjectPtr();
    bool bstatic = NArgs(v) > 4 && !sq_isfalse(Arg(v, 4));
    if (!v->NewSlotA(Arg(v, 0), Arg(v, 1), Arg(v, 2), attrs, bstatic, raw)) return SQ_ERROR;
    return 0;
}
SQInteger class_newmember(HSQUIRRELVM v) { return class_newmemberimpl(v, false); }
SQInteger class_rawnewmember(HSQUIRRELVM v) { return class_newmemberimpl(v, true); }

SQInteger instance_getclass(HSQUIRRELVM v) { return Ret(v, SQObjectPtr(_instance(Arg(v, 0))->_class)); }
// A failed Set is reported as an index error on the key.
SQInteger instance_rawset(HSQUIRRELVM v)
{
    if (!_instance(Arg(v, 0))->Set(Arg(v, 1), Arg(v, 2))) {
        v->Raise_IdxError(Arg(v, 1));
        return SQ_ERROR;
    }
    return 0;
}

// Returns the object held by the weak reference.
SQInteger weakref_ref(HSQUIRRELVM v) { return Ret(v, _weakref(Arg(v, 0))->_obj); }

} // namespace

// Each entry gives a name, a handler, a parameter count that includes the receiver (a negative
// count means at least that many) and a type mask; the all-null entry ends the list.
const SQRegFunction sq_number_delegate_funcs[] = {
    {"tointeger", number_tointeger, 1, "n|b"},
    {"tofloat", number_tofloat, 1, "n|b"},
    {"tostring", obj_tostring, 1, "."},
    {"tochar", number_tochar, 1, "n|b"},
    {"weakref", number_weakref, 1, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// A count of -1 makes the trailing arguments of tointeger, slice, tolower and toupper optional,
// and find needs at least a needle.
const SQRegFunction sq_string_delegate_funcs[] = {
    {"len", string_len, 1, "s"},
    {"tointeger", string_tointeger, -1, "sn"},
    {"tofloat", string_tofloat, 1, "s"},
    {"tostring", string_tostring, 1, "."},
    {"slice", string_slice, -1, "s n  n"},
    {"find", string_find, -2, "s s n"},
    {"tolower", string_tolower, -1, "s n n"},
    {"toupper", string_toupper, -1, "s n n"},
    {"weakref", obj_weakref, 1, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// Raw access skips delegates; rawget and rawin share their handlers with classes and instances.
const SQRegFunction sq_table_delegate_funcs[] = {
    {"len", table_len, 1, "t"},
    {"rawget", obj_rawget, 2, "t"},
    {"rawset", table_rawset, 3, "t"},
    {"rawdelete", table_rawdelete, 2, "t"},
    {"rawin", obj_rawin, 2, "t"},
    {"setdelegate", table_setdelegate, 2, ".t|o"},
    {"getdelegate", table_getdelegate, 1, "."},
    {"clear", table_clear, 1, "."},
    {"tostring", obj_tostring, 1, "."},
    {"weakref", obj_weakref, 1, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// append and push share one handler; the callback methods require a closure argument.
const SQRegFunction sq_array_delegate_funcs[] = {
    {"len", array_len, 1, "a"},
    {"append", array_append, 2, "a"},
    {"push", array_append, 2, "a"},
    {"extend", array_extend, 2, "aa"},
    {"pop", array_pop, 1, "a"},
    {"top", array_top, 1, "a"},
    {"insert", array_insert, 3, "an"},
    {"remove", array_remove, 2, "an"},
    {"resize", array_resize, -2, "an"},
    {"reverse", array_reverse, 1, "a"},
    {"sort", array_sort, -1, "ac"},
    {"slice", array_slice, -1, "ann"},
    {"find", array_find, 2, "a."},
    {"map", array_map, 2, "ac"},
    {"apply", array_apply, 2, "ac"},
    {"reduce", array_reduce, 2, "ac"},
    {"filter", array_filter, 2, "ac"},
    {"clear", array_clear, 1, "."},
    {"tostring", obj_tostring, 1, "."},
    {"weakref", obj_weakref, 1, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// call and pcall accept any number of arguments after this; acall and pacall take exactly one
// array.
const SQRegFunction sq_closure_delegate_funcs[] = {
    {"call", closure_call, -1, "c"},
    {"pcall", closure_pcall, -1, "c"},
    {"acall", closure_acall, 2, "ca"},
    {"pacall", closure_pacall, 2, "ca"},
    {"bindenv", closure_bindenv, 2, "c x|y|t"},
    {"getinfos", closure_getinfos, 1, "c"},
    {"getroot", closure_getroot, 1, "c"},
    {"setroot", closure_setroot, 2, "ct"},
    {"tostring", obj_tostring, 1, "."},
    {"weakref", obj_weakref, 1, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// Generators expose only their status besides the common methods.
const SQRegFunction sq_generator_delegate_funcs[] = {
    {"getstatus", generator_getstatus, 1, "g"},
    {"tostring", obj_tostring, 1, "."},
    {"weakref", obj_weakref, 1, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// wakeupthrow needs the error value, and its optional third argument is a bool that controls
// propagation.
const SQRegFunction sq_thread_delegate_funcs[] = {
    {"call", thread_call, -1, "v"},
    {"wakeup", thread_wakeup, -1, "v"},
    {"wakeupthrow", thread_wakeupthrow, -2, "v.b"},
    {"getstatus", thread_getstatus, 1, "v"},
    {"getstackinfos", thread_getstackinfos, 2, "vn"},
    {"tostring", obj_tostring, 1, "."},
    {"weakref", obj_weakref, 1, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// newmember and rawnewmember need at least a key and a value, after the class.
const SQRegFunction sq_class_delegate_funcs[] = {
    {"instance", class_instance, 1, "y"},
    {"getattributes", class_getattributes, 2, "y."},
    {"setattributes", class_setattributes, 3, "y.."},
    {"rawget", obj_rawget, 2, "y"},
    {"rawset", class_rawset, 3, "y"},
    {"rawin", obj_rawin, 2, "y"},
    {"getbase", class_getbase, 1, "y"},
    {"newmember", class_newmember, -3, "y"},
    {"rawnewmember", class_rawnewmember, -3, "y"},
    {"tostring", obj_tostring, 1, "."},
    {"weakref", obj_weakref, 1, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// Instance rawget and rawin search through the shared handlers.
const SQRegFunction sq_instance_delegate_funcs[] = {
    {"getclass", instance_getclass, 1, "x"},
    {"rawget", obj_rawget, 2, "x"},
    {"rawset", instance_rawset, 3, "x"},
    {"rawin", obj_rawin, 2, "x"},
    {"tostring", obj_tostring, 1, "."},
    {"weakref", obj_weakref, 1, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// Weak references expose the referenced object through ref.
const SQRegFunction sq_weakref_delegate_funcs[] = {
    {"ref", weakref_ref, 1, "r"},
    {"weakref", obj_weakref, 1, nullptr},
    {"tostring", obj_tostring, 1, "."},
    {nullptr, nullptr, 0, nullptr},
};
