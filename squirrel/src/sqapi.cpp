// The C API: stack manipulation, values, slots, calls, classes, handles.
#include "squirrel.h"

#include "sqarray.h"
#include "sqcompiler.h"
#include "sqvm.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Resolves a stack index to a slot. Positive indices count up from the current frame base starting
// at 1, and negative ones count back from the top, so -1 is the top value. Index 0, or a result
// outside [0, _top), yields a shared static null instead. Example: with _stackbase 10 and _top 14,
// idx 2 maps to slot 11 and idx -1 maps to slot 13.
SQObjectPtr &StackAt(HSQUIRRELVM v, SQInteger idx)
{
    // The fallback is returned as a mutable reference, so a caller may have written into it. It is
    // re-nulled on every miss, and it is shared by all VMs and all calls.
    static SQObjectPtr nullobj;
    SQInteger abs = idx > 0 ? v->_stackbase + idx - 1 : v->_top + idx;
    // The bounds here cover the whole stack array, [0, _top). ValidIndex is stricter: it also
    // requires the slot to lie at or above _stackbase.
    if (idx == 0 || abs < 0 || abs >= v->_top) {
        nullobj.Null();
        return nullobj;
    }
    return v->_stack[(size_t)abs];
}

// Uses the same mapping as StackAt but with no bounds check, so callers must validate the index
// first. sq_remove does this through ValidIndex.
SQInteger AbsIndex(HSQUIRRELVM v, SQInteger idx) { return idx > 0 ? v->_stackbase + idx - 1 : v->_top + idx; }

// True only for a non-zero index that lands inside the current frame, [_stackbase, _top). Example:
// with base 10 and top 14, idx 4 maps to 13 and is valid, idx 5 maps to 14 and is not, and idx -5
// maps to 9, below the base, and is not.
bool ValidIndex(HSQUIRRELVM v, SQInteger idx)
{
    SQInteger a = AbsIndex(v, idx);
    return idx != 0 && a >= v->_stackbase && a < v->_top;
}

// Builds the "wrong argument type" message from the value's string form, cut to 50 characters by
// %.50s. If ToString does not produce a string, it falls back to the type name. It always returns
// SQ_ERROR, so CHECK_TYPE can return its result directly.
SQRESULT TypeError(HSQUIRRELVM v, const SQObject &o, SQObjectType expected)
{
    SQObjectPtr s;
    v->ToString(SQObjectPtr(o), s);
    v->Raise_Error("wrong argument type, expected '%s' got '%.50s'", sq_typename(expected),
                   s._type == OT_STRING ? _stringval(s) : sq_typename(o));
    return SQ_ERROR;
}

// Expands to a bare if-return. It needs a variable named v in scope, and on a mismatch it returns
// from the enclosing function.
#define CHECK_TYPE(o, t)                                                                                              \
    if ((o)._type != (t)) return TypeError(v, o, t)

} // namespace

// ---------------------------------------------------------------------------
// VM lifetime
// ---------------------------------------------------------------------------

HSQUIRRELVM sq_open(SQInteger initialstacksize)
{
    SQSharedState *ss = new SQSharedState();
    ss->Init();
    // Collection is paused while the root VM is allocated and initialised, and the pause is lifted
    // only after Init returns.
    ss->_gcpause++;
    SQVM *v = new (ss) SQVM(ss);
    // The root VM holds an explicit reference of its own, so no script value is needed to keep it
    // alive. sq_close is the path here that tears it down.
    sq_addref_raw(v);
    ss->_rootvm = v;
    v->Init(nullptr, initialstacksize);
    ss->_gcpause--;
    return v;
}

HSQUIRRELVM sq_newthread(HSQUIRRELVM friendvm, SQInteger initialstacksize)
{
    // The new thread shares the friend VM's shared state, so it sees the same heap, registry,
    // limits and hooks.
    SQSharedState *ss = friendvm->_sharedstate;
    SQVM *v = new (ss) SQVM(ss);
    // keep holds a strong reference while Init runs. After return, the copy pushed onto friendvm
    // is the only reference kept here, so the caller must take a handle to it before popping it.
    SQObjectPtr keep(v);
    v->Init(friendvm, initialstacksize);
    friendvm->Push(keep);
    return v;
}

void sq_close(HSQUIRRELVM v)
{
    SQSharedState *ss = v->_sharedstate;
    // Calling this on a non-root VM does nothing. Only the root VM drives teardown of the shared
    // state.
    if (v != ss->_rootvm) return; // threads die with their last reference
    if (v->_releasehook) v->_releasehook(v->_foreignptr, 0);
    // The shared hook and its pointer are copied out now, because ss is deleted before that hook
    // runs.
    SQRELEASEHOOK sh = ss->_sharedreleasehook;
    SQUserPointer sp = ss->_sharedforeignptr;
    ss->_closing = true;
    // _closing is set before Finalize and deletion, so code that runs during teardown can see that
    // the state is closing.
    v->Finalize();
    // release every object still alive, running release hooks
    delete ss;
    // This runs last, after the shared state is gone. It receives the pointer saved earlier and a
    // size of 0.
    if (sh) sh(sp, 0);
}

SQInteger sq_getversion() { return SQUIRREL_VERSION_NUMBER; }

void sq_setforeignptr(HSQUIRRELVM v, SQUserPointer p) { v->_foreignptr = p; }
SQUserPointer sq_getforeignptr(HSQUIRRELVM v) { return v->_foreignptr; }
void sq_setsharedforeignptr(HSQUIRRELVM v, SQUserPointer p) { v->_sharedstate->_sharedforeignptr = p; }
SQUserPointer sq_getsharedforeignptr(HSQUIRRELVM v) { return v->_sharedstate->_sharedforeignptr; }
void sq_setvmreleasehook(HSQUIRRELVM v, SQRELEASEHOOK hook) { v->_releasehook = hook; }
SQRELEASEHOOK sq_getvmreleasehook(HSQUIRRELVM v) { return v->_releasehook; }
void sq_setsharedreleasehook(HSQUIRRELVM v, SQRELEASEHOOK hook) { v->_sharedstate->_sharedreleasehook = hook; }
SQRELEASEHOOK sq_getsharedreleasehook(HSQUIRRELVM v) { return v->_sharedstate->_sharedreleasehook; }

// Both callbacks are replaced together, so passing null for one of them clears it.
void sq_setprintfunc(HSQUIRRELVM v, SQPRINTFUNCTION printfunc, SQPRINTFUNCTION errfunc)
{
    v->_sharedstate->_printfunc = printfunc;
    v->_sharedstate->_errorfunc = errfunc;
}
SQPRINTFUNCTION sq_getprintfunc(HSQUIRRELVM v) { return v->_sharedstate->_printfunc; }
SQPRINTFUNCTION sq_geterrorfunc(HSQUIRRELVM v) { return v->_sharedstate->_errorfunc; }

SQRESULT sq_suspendvm(HSQUIRRELVM v)
{
    (void)v;
    // Does not touch the VM at all. It only returns SQ_SUSPEND_FLAG for the calling native to pass
    // on.
    return SQ_SUSPEND_FLAG;
}

SQRESULT sq_wakeupvm(HSQUIRRELVM v, SQBool resumedret, SQBool retval, SQBool raiseerror, SQBool throwerror)
{
    // Only a VM in the suspended state can be woken. Any other state records a last error and
    // returns SQ_ERROR.
    if (v->_state != SQ_VMSTATE_SUSPENDED) {
        return sq_throwerror(v, "cannot resume a vm that is not running any code");
    }
    SQObjectPtr ret;
    // The flags are turned into bools for WakeUp. On failure nothing is pushed.
    if (!v->WakeUp(resumedret != 0, retval != 0, raiseerror != 0, throwerror != 0, ret)) return SQ_ERROR;
    // Whether the stack grows by one depends only on retval.
    if (retval) v->Push(ret);
    return SQ_OK;
}

SQInteger sq_getvmstate(HSQUIRRELVM v) { return v->_state; }

SQRESULT sq_checklimit(HSQUIRRELVM v, SQInteger kind, SQInteger size)
{
    // A negative size is clamped to 0 before the unsigned cast, so -5 is checked as 0 instead of
    // wrapping to a huge value.
    if (size < 0) size = 0;
    return v->CheckLimit(kind, (SQUnsignedInteger)size, true) ? SQ_OK : SQ_ERROR;
}

SQInteger sq_getlimit(HSQUIRRELVM v, SQInteger kind)
{
    // Valid kinds run from 0 to SQ_LIMIT_STRING inclusive. Any other kind reads as 0.
    if (kind < 0 || kind > SQ_LIMIT_STRING) return 0;
    return v->_sharedstate->_limits[kind];
}

void sq_setlimit(HSQUIRRELVM v, SQInteger kind, SQInteger size)
{
    if (kind < 0 || kind > SQ_LIMIT_STRING) return;
    // The stored limit is clamped to at least 1. Its upper bound is SQ_MAX_STRING_LENGTH for the
    // string kind and SQ_MAX_ARRAY_SIZE for every other kind. Example: setting the array limit to
    // 0 stores 1.
    SQInteger most = kind == SQ_LIMIT_STRING ? SQ_MAX_STRING_LENGTH : SQ_MAX_ARRAY_SIZE;
    v->_sharedstate->_limits[kind] = size < 1 ? 1 : (size > most ? most : size);
}

void sq_setexecutionbudget(HSQUIRRELVM v, SQInteger budget)
{
    // Every negative budget is stored as -1. The pending bit is raised only for a budget of 0 or
    // more, and a negative budget leaves the pending bits as they were.
    v->_budget = budget < 0 ? -1 : budget;
    if (budget >= 0) v->_sharedstate->_pending.fetch_or(kSQPendingBudget, std::memory_order_relaxed);
}

// The interrupt bit lives in the shared pending word, so it is seen by every VM on this state. It
// stays set until sq_clearinterrupt.
void sq_requestinterrupt(HSQUIRRELVM v)
{
    // one lock-free atomic operation: safe in a signal handler
    v->_sharedstate->_pending.fetch_or(kSQPendingInterrupt, std::memory_order_relaxed);
}

void sq_clearinterrupt(HSQUIRRELVM v)
{
    // ANDing with the complement clears only the interrupt bit and leaves the budget and
    // out-of-memory bits intact.
    v->_sharedstate->_pending.fetch_and(~kSQPendingInterrupt, std::memory_order_relaxed);
}

void sq_setmemorylimit(HSQUIRRELVM v, SQInteger bytes)
{
    SQSharedState *ss = v->_sharedstate;
    // A zero or negative value stores 0, and the check below then skips the overflow test.
    ss->_memlimit = bytes > 0 ? bytes : 0;
    // If usage already exceeds the new limit, the out-of-memory bit is raised at once.
    if (ss->_memlimit > 0 && ss->_memused > ss->_memlimit)
        ss->_pending.fetch_or(kSQPendingOutOfMemory, std::memory_order_relaxed);
}

SQInteger sq_getmemorylimit(HSQUIRRELVM v) { return v->_sharedstate->_memlimit; }

SQInteger sq_getmemoryused(HSQUIRRELVM v) { return v->_sharedstate->_memused; }
SQInteger sq_getallocationcount(HSQUIRRELVM v) { return v->_sharedstate->_allocations; }

// ---------------------------------------------------------------------------
// compiler
// ---------------------------------------------------------------------------

bool sq_compile_source(SQVM *v, SQLEXREADFUNC rd, SQUserPointer up, const SQChar *sourcename, SQObjectPtr &out,
                       bool raiseerror, bool lineinfo)
{
    // Reads the whole source into memory first. A read result of 0 ends the input, so input stops
    // at the first zero value, and each result is truncated to char.
    std::string src;
    for (;;) {
        SQInteger c = rd(up);
        if (c == 0) break;
        src += (char)c;
    }
    SQObjectPtr proto;
    SQCompileError err;
    // On failure the message becomes the VM's last error, as a string, and nothing is produced in
    // out. The compiler error handler fires only when raiseerror is true and a handler is
    // installed.
    if (!sq_compile_to_proto(v, src, sourcename, lineinfo, proto, err)) {
        v->_lasterror = SQObjectPtr(SQString::Create(v->_sharedstate, err.message.c_str()));
        if (raiseerror && v->_sharedstate->_compilererrorhandler)
            v->_sharedstate->_compilererrorhandler(v, err.message.c_str(), sourcename, err.line, err.column);
        return false;
    }
    // The compiled prototype is wrapped in a closure whose root is the VM's current root table.
    SQClosure *c = SQClosure::Create(v->_sharedstate, _funcproto(proto), v->RootTable());
    out = SQObjectPtr(c);
    return true;
}

SQRESULT sq_compile(HSQUIRRELVM v, SQLEXREADFUNC read, SQUserPointer p, const SQChar *sourcename, SQBool raiseerror)
{
    SQObjectPtr c;
    // A null sourcename falls back to "unnamedbuffer". Line information follows the shared switch
    // set by sq_enabledebuginfo.
    if (!sq_compile_source(v, read, p, sourcename ? sourcename : "unnamedbuffer", c, raiseerror != 0,
                           v->_sharedstate->_debuginfo))
        return SQ_ERROR;
    // On success exactly one closure is pushed. On failure the stack is unchanged.
    v->Push(c);
    return SQ_OK;
}

namespace {
// Cursor over a caller-owned buffer. Only the pointer is kept, so the buffer must stay alive for
// the whole compile call.
struct BufReader {
    const SQChar *buf;
    SQInteger size;
    SQInteger pos;
};
// Returns the next byte as unsigned, in the range 0 to 255, so high bytes are not negative, and
// returns 0 at the end. A zero byte inside the buffer is therefore read as the end of the source.
SQInteger BufRead(SQUserPointer up)
{
    BufReader *r = (BufReader *)up;
    if (r->pos >= r->size) return 0;
    return (unsigned char)r->buf[r->pos++];
}
} // namespace

SQRESULT sq_compilebuffer(HSQUIRRELVM v, const SQChar *s, SQInteger size, const SQChar *sourcename, SQBool raiseerror)
{
    // size is used as given, with no strlen. A size of 0 or less compiles an empty source.
    BufReader r{s, size, 0};
    return sq_compile(v, BufRead, &r, sourcename, raiseerror);
}

void sq_enabledebuginfo(HSQUIRRELVM v, SQBool enable) { v->_sharedstate->_debuginfo = enable != 0; }
void sq_notifyallexceptions(HSQUIRRELVM v, SQBool enable) { v->_sharedstate->_notifyallexceptions = enable != 0; }
void sq_setcompilererrorhandler(HSQUIRRELVM v, SQCOMPILERERROR f) { v->_sharedstate->_compilererrorhandler = f; }

// ---------------------------------------------------------------------------
// stack
// ---------------------------------------------------------------------------

void sq_push(HSQUIRRELVM v, SQInteger idx)
{
    // The value is copied into a local before the push, so the pushed value does not alias the
    // slot being read while the stack may grow.
    SQObjectPtr o = StackAt(v, idx);
    v->Push(o);
}
void sq_pop(HSQUIRRELVM v, SQInteger n)
{
    // Popping is clamped to the size of the current frame. Asking for more than is present empties
    // the frame but never reaches into the caller's frame, and n of 0 or less does nothing.
    if (n > v->_top - v->_stackbase) n = v->_top - v->_stackbase;
    if (n > 0) v->Pop(n);
}
void sq_poptop(HSQUIRRELVM v)
{
    // Does nothing when the current frame is empty.
    if (v->_top > v->_stackbase) v->Pop();
}
void sq_remove(HSQUIRRELVM v, SQInteger idx)
{
    // An index outside the current frame is silently ignored.
    if (ValidIndex(v, idx)) v->Remove(AbsIndex(v, idx));
}
// Counts the slots in the current frame. This is also the highest valid positive index.
SQInteger sq_gettop(HSQUIRRELVM v) { return v->_top - v->_stackbase; }
void sq_settop(HSQUIRRELVM v, SQInteger newtop)
{
    // The frame is shrunk by popping or grown by pushing nulls, and a negative target counts as 0.
    // Example: from top 3, settop(5) pushes two nulls and settop(1) pops two values.
    SQInteger top = sq_gettop(v);
    if (newtop < 0) newtop = 0;
    if (top > newtop) sq_pop(v, top - newtop);
    else
        while (top++ < newtop) v->PushNull();
}
SQRESULT sq_reservestack(HSQUIRRELVM v, SQInteger nsize)
{
    // If EnsureStack cannot make room, the last error becomes "stack overflow".
    if (!v->EnsureStack(nsize)) return sq_throwerror(v, "stack overflow");
    return SQ_OK;
}
SQInteger sq_cmp(HSQUIRRELVM v)
{
    SQInteger res = 0;
    // Compares the top value (a) with the one below it (b), leaving both on the stack. The result
    // is whatever ObjCmp stores in res, which starts at 0.
    SQObjectPtr a = StackAt(v, -1), b = StackAt(v, -2);
    v->ObjCmp(a, b, res);
    return res;
}
void sq_move(HSQUIRRELVM dest, HSQUIRRELVM src, SQInteger idx)
{
    // Copies a value from src's stack onto dest's stack and leaves src unchanged. An invalid idx
    // pushes null.
    SQObjectPtr o = StackAt(src, idx);
    dest->Push(o);
}

// ---------------------------------------------------------------------------
// push / create
// ---------------------------------------------------------------------------

SQUserPointer sq_newuserdata(HSQUIRRELVM v, SQUnsignedInteger size)
{
    // The data block belongs to the userdata object, so the returned pointer stays usable only
    // while that userdata is alive.
    SQUserData *ud = new (v->_sharedstate) SQUserData(v->_sharedstate, (SQInteger)size);
    v->Push(SQObjectPtr(ud));
    return ud->_data;
}
void sq_newtable(HSQUIRRELVM v) { v->Push(SQObjectPtr(SQTable::Create(v->_sharedstate))); }
void sq_newtableex(HSQUIRRELVM v, SQInteger cap) { v->Push(SQObjectPtr(SQTable::Create(v->_sharedstate, cap))); }
void sq_newarray(HSQUIRRELVM v, SQInteger size)
{
    // A negative size is clamped to 0.
    if (size < 0) size = 0;
    // If the limit check fails, the size falls to 0, and an empty array is still pushed. Example:
    // asking for 1000 elements under a limit of 100 pushes an empty array.
    if (!v->CheckLimit(SQ_LIMIT_ARRAY, (SQUnsignedInteger)size, true, (SQUnsignedInteger)size * sizeof(SQObjectPtr))) size = 0;
    v->Push(SQObjectPtr(SQArray::Create(v->_sharedstate, size)));
}
void sq_newclosure(HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars)
{
    SQNativeClosure *nc = new (v->_sharedstate) SQNativeClosure(v->_sharedstate);
    // keep holds the closure while its outer values are assigned and the stack is popped.
    SQObjectPtr keep(nc);
    nc->_function = func;
    // nfreevars is clamped to the size of the frame, so the closure cannot capture values from
    // below the frame base.
    if ((SQInteger)nfreevars > sq_gettop(v)) nfreevars = (SQUnsignedInteger)sq_gettop(v);
    nc->_outervalues.resize(nfreevars);
    // the value on top becomes free variable 0
    for (SQUnsignedInteger i = 0; i < nfreevars; ++i) nc->_outervalues[i] = v->_stack[(size_t)(v->_top - 1 - (SQInteger)i)];
    v->Pop((SQInteger)nfreevars);
    v->Push(keep);
}

// Each letter ORs its type bits into the mask for the current parameter. A '|' merges the next
// letter into the same parameter; otherwise the mask is appended and reset. Spaces are skipped and
// any other letter fails. Example: "tn|s" yields two entries, table and number-or-string.
bool sq_compile_typemask(std::vector<SQInteger> &res, const SQChar *typemask)
{
    SQInteger mask = 0;
    SQInteger i = 0;
    // res is cleared first, so it never holds entries from an earlier parse.
    res.clear();
    while (typemask[i] != 0) {
        switch (typemask[i]) {
        case 'o': mask |= _RT_NULL; break;
        case 'i': mask |= _RT_INTEGER; break;
        case 'f': mask |= _RT_FLOAT; break;
        case 'n': mask |= (_RT_FLOAT | _RT_INTEGER); break;
        case 's': mask |= _RT_STRING; break;
        case 't': mask |= _RT_TABLE; break;
        case 'a': mask |= _RT_ARRAY; break;
        case 'u': mask |= _RT_USERDATA; break;
        case 'c': mask |= (_RT_CLOSURE | _RT_NATIVECLOSURE); break;
        case 'b': mask |= _RT_BOOL; break;
        case 'g': mask |= _RT_GENERATOR; break;
        case 'p': mask |= _RT_USERPOINTER; break;
        case 'v': mask |= _RT_THREAD; break;
        case 'x': mask |= _RT_INSTANCE; break;
        case 'y': mask |= _RT_CLASS; break;
        case 'r': mask |= _RT_WEAKREF; break;
        case '.':
            // A '.' appends -1, meaning any type, at once. Any mask built by a preceding '|' is
            // dropped, so "i|." yields a single -1.
            mask = -1;
            res.push_back(mask);
            i++;
            mask = 0;
            continue;
        case ' ':
            i++;
            continue;
        default: return false;
        }
        i++;
        if (typemask[i] == '|') {
            i++;
            // A '|' at the end of the string is rejected, because there is nothing left to merge.
            if (typemask[i] == 0) return false;
            continue;
        }
        res.push_back(mask);
        mask = 0;
    }
    return true;
}

SQRESULT sq_setparamscheck(HSQUIRRELVM v, SQInteger nparamscheck, const SQChar *typemask)
{
    // Works on the native closure at the top of the stack and leaves it there.
    SQObjectPtr &o = StackAt(v, -1);
    if (o._type != OT_NATIVECLOSURE) return sq_throwerror(v, "native closure expected");
    SQNativeClosure *nc = _nativeclosure(o);
    nc->_nparamscheck = nparamscheck;
    if (typemask) {
        // The mask is parsed into a temporary vector, so a bad mask leaves the closure's existing
        // type checks untouched.
        std::vector<SQInteger> res;
        if (!sq_compile_typemask(res, typemask)) return sq_throwerror(v, "invalid typemask");
        nc->_typecheck = res;
    } else {
        nc->_typecheck.clear();
    }
    // SQ_MATCHTYPEMASKSTRING is replaced by the number of parsed entries. Example: "tn|s" gives 2,
    // and a null mask gives 0.
    if (nparamscheck == SQ_MATCHTYPEMASKSTRING) nc->_nparamscheck = (SQInteger)nc->_typecheck.size();
    return SQ_OK;
}

// The closure at idx is cloned, not changed. The environment at the top of the stack is replaced
// by the clone, so the stack size is unchanged.
SQRESULT sq_bindenv(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr o = StackAt(v, idx);
    SQObjectPtr env = StackAt(v, -1);
    if (o._type != OT_CLOSURE && o._type != OT_NATIVECLOSURE) return sq_throwerror(v, "the target is not a closure");
    if (env._type != OT_TABLE && env._type != OT_CLASS && env._type != OT_INSTANCE)
        return sq_throwerror(v, "invalid environment");
    // The clone refers to its environment through a weak reference, so binding does not keep the
    // environment alive.
    SQObjectPtr w(_refcounted(env)->GetWeakRef(env._type));
    SQObjectPtr ret;
    if (o._type == OT_CLOSURE) {
        SQClosure *c = _closure(o)->Clone();
        ret = SQObjectPtr(c);
        c->_env = w;
    } else {
        SQNativeClosure *c = _nativeclosure(o)->Clone();
        ret = SQObjectPtr(c);
        c->_env = w;
    }
    v->Pop();
    v->Push(ret);
    return SQ_OK;
}

// Unlike sq_bindenv, this changes the closure in place. It stores a weak reference to the table
// and pops the table.
SQRESULT sq_setclosureroot(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr c = StackAt(v, idx);
    SQObjectPtr r = StackAt(v, -1);
    if (c._type != OT_CLOSURE || r._type != OT_TABLE) return sq_throwerror(v, "invalid type");
    _closure(c)->_root = SQObjectPtr(_table(r)->GetWeakRef(OT_TABLE));
    v->Pop();
    return SQ_OK;
}

SQRESULT sq_getclosureroot(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr c = StackAt(v, idx);
    if (c._type != OT_CLOSURE) return sq_throwerror(v, "closure expected");
    SQObjectPtr r = _closure(c)->_root;
    // A weak-reference root pushes the object it points to. Any other root pushes the VM's current
    // root table.
    if (r._type == OT_WEAKREF) v->Push(_weakref(r)->_obj);
    else v->Push(v->_roottable);
    return SQ_OK;
}

void sq_pushstring(HSQUIRRELVM v, const SQChar *s, SQInteger len)
{
    // A null pointer pushes null. On every path exactly one value is pushed.
    if (!s) {
        v->PushNull();
        return;
    }
    // A negative len means the string is NUL-terminated, so "abc" with len -1 gives 3.
    if (len < 0) len = (SQInteger)strlen(s);
    // If the string-length limit check fails, null is pushed instead of a string.
    if (!v->CheckLimit(SQ_LIMIT_STRING, (SQUnsignedInteger)len, true, (SQUnsignedInteger)len)) {
        v->PushNull();
        return;
    }
    v->Push(SQObjectPtr(SQString::Create(v->_sharedstate, s, len)));
}
void sq_pushfloat(HSQUIRRELVM v, SQFloat f) { v->Push(SQObjectPtr(f)); }
void sq_pushinteger(HSQUIRRELVM v, SQInteger n) { v->Push(SQObjectPtr(n)); }
void sq_pushbool(HSQUIRRELVM v, SQBool b) { v->Push(SQObjectPtr(b != 0)); }
void sq_pushuserpointer(HSQUIRRELVM v, SQUserPointer p) { v->Push(SQObjectPtr::UserPointer(p)); }
void sq_pushnull(HSQUIRRELVM v) { v->PushNull(); }
void sq_pushthread(HSQUIRRELVM v, HSQUIRRELVM thread) { v->Push(SQObjectPtr(thread)); }

// An invalid index reports the type of the null fallback.
SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger idx) { return StackAt(v, idx)._type; }

SQRESULT sq_typeof(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr o = StackAt(v, idx), res;
    // Type names go through the VM's TypeOf, which can fail. On failure nothing is pushed.
    if (!v->TypeOf(o, res)) return SQ_ERROR;
    v->Push(res);
    return SQ_OK;
}

SQInteger sq_getsize(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr &o = StackAt(v, idx);
    // Reports the length for strings, the used slots for tables, the element count for arrays and
    // the byte size for userdata. Instances and classes report the class's userdata size. Any
    // other type raises an error.
    switch (o._type) {
    case OT_STRING: return _string(o)->_len;
    case OT_TABLE: return _table(o)->CountUsed();
    case OT_ARRAY: return _array(o)->Size();
    case OT_USERDATA: return _userdata(o)->_size;
    case OT_INSTANCE: return _instance(o)->_class->_udsize;
    case OT_CLASS: return _class(o)->_udsize;
    default: v->Raise_Error("unexpected type %s", sq_typename(o)); return SQ_ERROR;
    }
}

// An invalid index hashes the null fallback.
SQHash sq_gethash(HSQUIRRELVM v, SQInteger idx) { return sq_hashkey(StackAt(v, idx)); }

SQRESULT sq_getbase(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr o = StackAt(v, idx);
    if (o._type != OT_CLASS) return sq_throwerror(v, "invalid type");
    // A class with no base pushes null, so one value is always pushed on success.
    if (_class(o)->_base) v->Push(SQObjectPtr(_class(o)->_base));
    else v->PushNull();
    return SQ_OK;
}

SQBool sq_instanceof(HSQUIRRELVM v)
{
    // Expects the class at -2 and the instance at -1, and pops neither.
    SQObjectPtr inst = StackAt(v, -1), cl = StackAt(v, -2);
    if (inst._type != OT_INSTANCE || cl._type != OT_CLASS) {
        sq_throwerror(v, "invalid param type");
        // Returns -1 cast to SQBool, not SQFalse, so callers can tell bad arguments from a
        // negative answer.
        return (SQBool)-1;
    }
    return _instance(inst)->InstanceOf(_class(cl)) ? SQTrue : SQFalse;
}

SQRESULT sq_tostring(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr o = StackAt(v, idx), res;
    if (!v->ToString(o, res)) return SQ_ERROR;
    v->Push(res);
    return SQ_OK;
}

// Uses script truthiness through sq_isfalse rather than requiring a bool. An invalid index reads
// as null and so gives false.
void sq_tobool(HSQUIRRELVM v, SQInteger idx, SQBool *b) { *b = sq_isfalse(StackAt(v, idx)) ? SQFalse : SQTrue; }

SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger idx, const SQChar **c)
{
    SQObjectPtr &o = StackAt(v, idx);
    // The returned pointer points into the string object and is valid only while that string is
    // alive.
    CHECK_TYPE(o, OT_STRING);
    *c = _stringval(o);
    return SQ_OK;
}

SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger idx, SQInteger *i)
{
    SQObjectPtr &o = StackAt(v, idx);
    // Both integers and floats pass the numeric mask, and floats are converted by sq_tointeger.
    // Any other type returns SQ_ERROR without setting a last error.
    if (o._type & SQOBJECT_NUMERIC) {
        *i = sq_tointeger(o);
        return SQ_OK;
    }
    return SQ_ERROR;
}

SQRESULT sq_getfloat(HSQUIRRELVM v, SQInteger idx, SQFloat *f)
{
    SQObjectPtr &o = StackAt(v, idx);
    if (o._type & SQOBJECT_NUMERIC) {
        *f = sq_tofloat(o);
        return SQ_OK;
    }
    return SQ_ERROR;
}

SQRESULT sq_getbool(HSQUIRRELVM v, SQInteger idx, SQBool *b)
{
    SQObjectPtr &o = StackAt(v, idx);
    // Strict: only OT_BOOL is accepted, unlike sq_tobool.
    if (o._type != OT_BOOL) return SQ_ERROR;
    *b = _integer(o) ? SQTrue : SQFalse;
    return SQ_OK;
}

SQRESULT sq_getthread(HSQUIRRELVM v, SQInteger idx, HSQUIRRELVM *thread)
{
    SQObjectPtr &o = StackAt(v, idx);
    if (o._type != OT_THREAD) return SQ_ERROR;
    *thread = _thread(o);
    return SQ_OK;
}

SQRESULT sq_getuserpointer(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p)
{
    SQObjectPtr &o = StackAt(v, idx);
    if (o._type != OT_USERPOINTER) return SQ_ERROR;
    *p = _userpointer(o);
    return SQ_OK;
}

SQRESULT sq_getuserdata(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p, SQUserPointer *typetag)
{
    SQObjectPtr &o = StackAt(v, idx);
    if (o._type != OT_USERDATA) return SQ_ERROR;
    *p = _userdata(o)->_data;
    // The typetag output is optional and may be null.
    if (typetag) *typetag = _userdata(o)->_typetag;
    return SQ_OK;
}

SQRESULT sq_settypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag)
{
    SQObjectPtr &o = StackAt(v, idx);
    // Only userdata and classes carry their own tag. Instances report their class's tag through
    // sq_getobjtypetag.
    switch (o._type) {
    case OT_USERDATA: _userdata(o)->_typetag = typetag; return SQ_OK;
    case OT_CLASS: _class(o)->_typetag = typetag; return SQ_OK;
    default: return sq_throwerror(v, "invalid object type");
    }
}

SQRESULT sq_getobjtypetag(const HSQOBJECT *o, SQUserPointer *typetag)
{
    // Works on a raw handle with no VM, so a failure returns SQ_ERROR without any message.
    switch (o->_type) {
    case OT_INSTANCE: *typetag = _instance(*o)->_class->_typetag; return SQ_OK;
    case OT_USERDATA: *typetag = _userdata(*o)->_typetag; return SQ_OK;
    case OT_CLASS: *typetag = _class(*o)->_typetag; return SQ_OK;
    default: return SQ_ERROR;
    }
}

SQRESULT sq_gettypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer *typetag)
{
    SQObjectPtr &o = StackAt(v, idx);
    if (SQ_FAILED(sq_getobjtypetag(&o, typetag))) return sq_throwerror(v, "invalid object type");
    return SQ_OK;
}

void sq_setreleasehook(HSQUIRRELVM v, SQInteger idx, SQRELEASEHOOK hook)
{
    SQObjectPtr &o = StackAt(v, idx);
    // Any other type is silently ignored.
    switch (o._type) {
    case OT_USERDATA: _userdata(o)->_hook = hook; break;
    case OT_INSTANCE: _instance(o)->_hook = hook; break;
    case OT_CLASS: _class(o)->_hook = hook; break;
    default: break;
    }
}

SQRELEASEHOOK sq_getreleasehook(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr &o = StackAt(v, idx);
    switch (o._type) {
    case OT_USERDATA: return _userdata(o)->_hook;
    case OT_INSTANCE: return _instance(o)->_hook;
    case OT_CLASS: return _class(o)->_hook;
    default: return nullptr;
    }
}

SQChar *sq_getscratchpad(HSQUIRRELVM v, SQInteger minsize) { return v->_sharedstate->GetScratchPad(minsize); }

SQRESULT sq_getfunctioninfo(HSQUIRRELVM v, SQInteger level, SQFunctionInfo *fi)
{
    // Level 0 is the innermost call, the last entry, and higher levels move outward. Example: with
    // 3 calls, level 0 maps to entry 2, level 2 to entry 0, and level 3 is rejected.
    SQInteger n = (SQInteger)v->_callsstack.size() - 1 - level;
    if (n < 0 || level < 0) return sq_throwerror(v, "the level doesn't exist");
    SQCallInfo &ci = v->_callsstack[(size_t)n];
    // Native frames are rejected, because only script closures carry a prototype.
    if (ci._closure._type != OT_CLOSURE) return sq_throwerror(v, "the object is not a closure");
    SQFunctionProto *p = _closure(ci._closure)->Proto();
    fi->funcid = p;
    fi->name = p->_name._type == OT_STRING ? _stringval(p->_name) : "unknown";
    fi->source = p->_sourcename._type == OT_STRING ? _stringval(p->_sourcename) : "unknown";
    return SQ_OK;
}

SQRESULT sq_getclosureinfo(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger *nparams, SQUnsignedInteger *nfreevars)
{
    SQObjectPtr &o = StackAt(v, idx);
    if (o._type == OT_CLOSURE) {
        SQFunctionProto *p = _closure(o)->Proto();
        *nparams = (SQUnsignedInteger)p->_nparameters;
        *nfreevars = p->_outervalues.size();
        return SQ_OK;
    }
    if (o._type == OT_NATIVECLOSURE) {
        *nparams = (SQUnsignedInteger)_nativeclosure(o)->_nparamscheck;
        *nfreevars = _nativeclosure(o)->_outervalues.size();
        return SQ_OK;
    }
    return sq_throwerror(v, "the object is not a closure");
}

SQRESULT sq_getclosurename(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr o = StackAt(v, idx);
    if (o._type == OT_CLOSURE) v->Push(_closure(o)->Proto()->_name);
    else if (o._type == OT_NATIVECLOSURE) v->Push(_nativeclosure(o)->_name);
    else return sq_throwerror(v, "the target is not a closure");
    return SQ_OK;
}

SQRESULT sq_setnativeclosurename(HSQUIRRELVM v, SQInteger idx, const SQChar *name)
{
    SQObjectPtr &o = StackAt(v, idx);
    if (o._type != OT_NATIVECLOSURE) return sq_throwerror(v, "the object is not a nativeclosure");
    // The name is copied into a new string object, so the caller's buffer need not outlive the
    // call.
    _nativeclosure(o)->_name = SQObjectPtr(SQString::Create(v->_sharedstate, name));
    return SQ_OK;
}

SQRESULT sq_setinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer p)
{
    SQObjectPtr &o = StackAt(v, idx);
    if (o._type != OT_INSTANCE) return sq_throwerror(v, "the object is not a class instance");
    // Stores a raw pointer. The caller keeps ownership of what it points to.
    _instance(o)->_userpointer = p;
    return SQ_OK;
}

SQRESULT sq_getinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p, SQUserPointer typetag)
{
    SQObjectPtr &o = StackAt(v, idx);
    if (o._type != OT_INSTANCE) return sq_throwerror(v, "the object is not a class instance");
    // A non-null typetag is checked against the instance's class and then each base in turn, and
    // any match passes. Example: with C deriving from B, and B tagged T, an instance of C passes
    // for T. A null typetag skips the check.
    if (typetag) {
        bool ok = false;
        for (SQClass *c = _instance(o)->_class; c; c = c->_base) {
            if (c->_typetag == typetag) {
                ok = true;
                break;
            }
        }
        if (!ok) return sq_throwerror(v, "invalid type tag");
    }
    *p = _instance(o)->_userpointer;
    return SQ_OK;
}

SQRESULT sq_setclassudsize(HSQUIRRELVM v, SQInteger idx, SQInteger udsize)
{
    SQObjectPtr &o = StackAt(v, idx);
    if (o._type != OT_CLASS) return sq_throwerror(v, "the object is not a class");
    // The userdata size can no longer be changed once the class is locked.
    if (_class(o)->_locked) return sq_throwerror(v, "the class is locked");
    _class(o)->_udsize = udsize;
    return SQ_OK;
}

SQRESULT sq_newclass(HSQUIRRELVM v, SQBool hasbase)
{
    SQClass *base = nullptr;
    SQObjectPtr b;
    if (hasbase) {
        b = StackAt(v, -1);
        // On this error the bad base value stays on the stack.
        if (b._type != OT_CLASS) return sq_throwerror(v, "invalid base type");
        base = _class(b);
    }
    SQObjectPtr c(new (v->_sharedstate) SQClass(v->_sharedstate, base));
    // With a base, the base is popped and replaced by the new class. Without one, the stack simply
    // grows by one.
    if (hasbase) v->Pop();
    v->Push(c);
    return SQ_OK;
}

SQRESULT sq_createinstance(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr o = StackAt(v, idx);
    if (o._type != OT_CLASS) return sq_throwerror(v, "the object is not a class");
    // The class stays on the stack, and the new instance from CreateInstance is pushed above it.
    v->Push(SQObjectPtr(_class(o)->CreateInstance()));
    return SQ_OK;
}

SQRESULT sq_setattributes(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr o = StackAt(v, idx);
    if (o._type != OT_CLASS) return sq_throwerror(v, "the object is not a class");
    // The key is at -2 and the value at -1. A null key addresses the class-wide attributes; any
    // other key addresses that member's attributes.
    SQObjectPtr key = StackAt(v, -2), val = StackAt(v, -1), old;
    if (key._type == OT_NULL) {
        old = _class(o)->_attributes;
        _class(o)->_attributes = val;
    } else {
        if (!_class(o)->GetAttributes(key, old)) return sq_throwerror(v, "wrong index");
        _class(o)->SetAttributes(key, val);
    }
    // Key and value are replaced by the previous attributes. An unknown key fails before this
    // point and leaves the stack as it was.
    v->Pop(2);
    v->Push(old);
    return SQ_OK;
}

SQRESULT sq_getattributes(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr o = StackAt(v, idx);
    if (o._type != OT_CLASS) return sq_throwerror(v, "the object is not a class");
    SQObjectPtr key = StackAt(v, -1), res;
    if (key._type == OT_NULL) {
        res = _class(o)->_attributes;
    } else if (!_class(o)->GetAttributes(key, res)) {
        // The key is popped on both the failure path and the success path.
        v->Pop();
        return sq_throwerror(v, "wrong index");
    }
    v->Pop();
    v->Push(res);
    return SQ_OK;
}

SQRESULT sq_getclass(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr o = StackAt(v, idx);
    if (o._type != OT_INSTANCE) return sq_throwerror(v, "the object is not a class instance");
    v->Push(SQObjectPtr(_instance(o)->_class));
    return SQ_OK;
}

void sq_weakref(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr o = StackAt(v, idx);
    // Only reference-counted values get a weak reference. Plain values such as integers and bools
    // are pushed as they are.
    if (ISREFCOUNTED(o._type)) v->Push(SQObjectPtr(_refcounted(o)->GetWeakRef(o._type)));
    else v->Push(o);
}

SQRESULT sq_getdefaultdelegate(HSQUIRRELVM v, SQObjectType t)
{
    SQSharedState *ss = v->_sharedstate;
    switch (t) {
    case OT_TABLE: v->Push(ss->_table_default_delegate); break;
    case OT_ARRAY: v->Push(ss->_array_default_delegate); break;
    case OT_STRING: v->Push(ss->_string_default_delegate); break;
    case OT_INTEGER:
    // Integers and floats share one delegate, and so do script and native closures.
    case OT_FLOAT: v->Push(ss->_number_default_delegate); break;
    case OT_GENERATOR: v->Push(ss->_generator_default_delegate); break;
    case OT_CLOSURE:
    case OT_NATIVECLOSURE: v->Push(ss->_closure_default_delegate); break;
    case OT_THREAD: v->Push(ss->_thread_default_delegate); break;
    case OT_CLASS: v->Push(ss->_class_default_delegate); break;
    case OT_INSTANCE: v->Push(ss->_instance_default_delegate); break;
    case OT_WEAKREF: v->Push(ss->_weakref_default_delegate); break;
    default: return sq_throwerror(v, "the type doesn't have a default delegate");
    }
    return SQ_OK;
}

SQRESULT sq_getmemberhandle(HSQUIRRELVM v, SQInteger idx, HSQMEMBERHANDLE *handle)
{
    SQObjectPtr o = StackAt(v, idx);
    if (o._type != OT_CLASS) return sq_throwerror(v, "the object is not a class");
    SQObjectPtr key = StackAt(v, -1), val;
    // The key is popped before the lookup, so it is gone even when the lookup fails.
    v->Pop();
    if (!_class(o)->_members->Get(key, val)) return sq_throwerror(v, "wrong index");
    // The member's stored integer encodes both its kind and its slot. Fields become non-static
    // handles, and every other member becomes a static handle.
    SQInteger i = _integer(val);
    handle->_static = SQ_MEMBER_ISFIELD(i) ? SQFalse : SQTrue;
    handle->_index = SQ_MEMBER_IDX(i);
    return SQ_OK;
}

// Static handles index the class's _methods, and an instance reaches these through its class.
// Field handles index the instance's own _values, or the class's _defaultvalues when given a
// class. An index out of range, or any other type, raises "wrong type" and returns null.
static SQObjectPtr *MemberByHandle(HSQUIRRELVM v, SQObjectPtr &self, const HSQMEMBERHANDLE *h)
{
    if (self._type == OT_INSTANCE) {
        SQInstance *i = _instance(self);
        if (h->_static) {
            if ((size_t)h->_index < i->_class->_methods.size()) return &i->_class->_methods[(size_t)h->_index].val;
        } else if ((size_t)h->_index < i->_values.size()) {
            return &i->_values[(size_t)h->_index];
        }
    } else if (self._type == OT_CLASS) {
        SQClass *c = _class(self);
        if (h->_static) {
            if ((size_t)h->_index < c->_methods.size()) return &c->_methods[(size_t)h->_index].val;
        } else if ((size_t)h->_index < c->_defaultvalues.size()) {
            return &c->_defaultvalues[(size_t)h->_index].val;
        }
    }
    v->Raise_Error("wrong type");
    return nullptr;
}

SQRESULT sq_getbyhandle(HSQUIRRELVM v, SQInteger idx, const HSQMEMBERHANDLE *handle)
{
    SQObjectPtr self = StackAt(v, idx);
    SQObjectPtr *p = MemberByHandle(v, self, handle);
    if (!p) return SQ_ERROR;
    // The stored value goes through sq_realval before it is pushed.
    v->Push(sq_realval(*p));
    return SQ_OK;
}

SQRESULT sq_setbyhandle(HSQUIRRELVM v, SQInteger idx, const HSQMEMBERHANDLE *handle)
{
    SQObjectPtr self = StackAt(v, idx);
    SQObjectPtr *p = MemberByHandle(v, self, handle);
    if (!p) return SQ_ERROR;
    *p = StackAt(v, -1);
    v->Pop();
    return SQ_OK;
}

// ---------------------------------------------------------------------------
// slots
// ---------------------------------------------------------------------------

void sq_pushroottable(HSQUIRRELVM v) { v->Push(v->_roottable); }
// The registry belongs to the shared state, so every VM on it sees the same one, while the root
// table is held per VM.
void sq_pushregistrytable(HSQUIRRELVM v) { v->Push(v->_sharedstate->_registry); }
void sq_pushconsttable(HSQUIRRELVM v) { v->Push(v->_sharedstate->_consts); }

SQRESULT sq_setroottable(HSQUIRRELVM v)
{
    SQObjectPtr o = StackAt(v, -1);
    // The root table may also be set to null. On success the value is popped.
    if (o._type != OT_TABLE && o._type != OT_NULL) return sq_throwerror(v, "ivalid type");
    v->_roottable = o;
    v->Pop();
    return SQ_OK;
}

SQRESULT sq_setconsttable(HSQUIRRELVM v)
{
    SQObjectPtr o = StackAt(v, -1);
    // The const table is shared by all VMs and must be a table.
    if (o._type != OT_TABLE) return sq_throwerror(v, "ivalid type, expected table");
    v->_sharedstate->_consts = o;
    v->Pop();
    return SQ_OK;
}

SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic)
{
    // Needs at least three values in the frame. Example: with [table, "x", 5], sq_newslot(v, -3,
    // SQFalse) leaves [table].
    if (sq_gettop(v) < 3) return sq_throwerror(v, "not enough params in the stack");
    SQObjectPtr self = StackAt(v, idx), key = StackAt(v, -2), val = StackAt(v, -1);
    if (key._type == OT_NULL) return sq_throwerror(v, "null is not a valid key");
    if (!v->NewSlot(self, key, val, bstatic != 0)) return SQ_ERROR;
    v->Pop(2);
    return SQ_OK;
}

SQRESULT sq_deleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval)
{
    SQObjectPtr self = StackAt(v, idx), key = StackAt(v, -1), res;
    if (key._type == OT_NULL) return sq_throwerror(v, "null is not a valid key");
    if (self._type != OT_TABLE) return sq_throwerror(v, "table expected");
    // The key is popped before the delete. On failure nothing is pushed, and with pushval the
    // removed value is pushed.
    v->Pop();
    if (!v->DeleteSlot(self, key, res)) return SQ_ERROR;
    if (pushval) v->Push(res);
    return SQ_OK;
}

SQRESULT sq_set(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr self = StackAt(v, idx), key = StackAt(v, -2), val = StackAt(v, -1);
    if (!v->Set(self, key, val)) return SQ_ERROR;
    // Key and value are popped only on success. On failure both are left on the stack.
    v->Pop(2);
    return SQ_OK;
}

SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr self = StackAt(v, idx), key = StackAt(v, -1), res;
    // The key is popped before the lookup, so a failure leaves only the container on the stack.
    v->Pop();
    if (!v->Get(self, key, res, false, false)) return SQ_ERROR;
    v->Push(res);
    return SQ_OK;
}

SQRESULT sq_rawget(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr self = StackAt(v, idx), key = StackAt(v, -1), res;
    v->Pop();
    bool ok = false;
    // Looks up through each container's own Get rather than v->Get.
    switch (self._type) {
    case OT_TABLE: ok = _table(self)->Get(key, res); break;
    case OT_CLASS: ok = _class(self)->Get(key, res); break;
    case OT_INSTANCE: ok = _instance(self)->Get(key, res); break;
    case OT_ARRAY:
        // An array with a non-numeric key counts as a miss, and a float key is truncated by
        // sq_tointeger.
        if (key._type & SQOBJECT_NUMERIC) ok = _array(self)->Get(sq_tointeger(key), res);
        break;
    default: return sq_throwerror(v, "rawget works only on array/table/instance and class");
    }
    if (!ok) return sq_throwerror(v, "the index doesn't exist");
    v->Push(sq_realval(res));
    return SQ_OK;
}

SQRESULT sq_rawset(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr self = StackAt(v, idx), key = StackAt(v, -2), val = StackAt(v, -1);
    if (key._type == OT_NULL) return sq_throwerror(v, "null key");
    switch (self._type) {
    case OT_TABLE:
        if (!v->TableNewSlot(_table(self), key, val)) {
            // The table error is also copied into _deferrederror.
            v->_deferrederror = v->_lasterror;
            return SQ_ERROR;
        }
        break;
    case OT_CLASS:
        // Classes take a raw, non-static slot with null attributes.
        if (!v->NewSlotA(self, key, val, SQObjectPtr(), false, true)) return SQ_ERROR;
        break;
    case OT_INSTANCE:
        if (!_instance(self)->Set(key, val)) {
            v->Raise_IdxError(key);
            return SQ_ERROR;
        }
        break;
    case OT_ARRAY:
        if (!(key._type & SQOBJECT_NUMERIC) || !_array(self)->Set(sq_tointeger(key), val)) {
            v->Raise_IdxError(key);
            return SQ_ERROR;
        }
        break;
    default: return sq_throwerror(v, "rawset works only on array/table/class and instance");
    }
    // Key and value are popped only when the store succeeded.
    v->Pop(2);
    return SQ_OK;
}

SQRESULT sq_rawdeleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval)
{
    SQObjectPtr self = StackAt(v, idx), key = StackAt(v, -1);
    if (self._type != OT_TABLE) return sq_throwerror(v, "table expected");
    v->Pop();
    SQObjectPtr old;
    // A missing key is not an error. With pushval set, null is pushed for it.
    if (SQTable::Node *n = _table(self)->Find(key)) {
        old = n->val;
        _table(self)->Remove(key);
    }
    if (pushval) v->Push(old);
    return SQ_OK;
}

static SQRESULT NewMember(HSQUIRRELVM v, SQInteger idx, SQBool bstatic, bool raw)
{
    SQObjectPtr self = StackAt(v, idx);
    if (self._type != OT_CLASS) return sq_throwerror(v, "new member only works with classes");
    // The key is at -3, the value at -2 and the attributes at -1. This function pops none of the
    // three, on either path.
    SQObjectPtr key = StackAt(v, -3), val = StackAt(v, -2), attrs = StackAt(v, -1);
    if (!v->NewSlotA(self, key, val, attrs, bstatic != 0, raw)) return SQ_ERROR;
    return SQ_OK;
}

SQRESULT sq_newmember(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) { return NewMember(v, idx, bstatic, false); }
SQRESULT sq_rawnewmember(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) { return NewMember(v, idx, bstatic, true); }

SQRESULT sq_arrayappend(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr a = StackAt(v, idx);
    if (a._type != OT_ARRAY) return sq_throwerror(v, "array expected");
    // The limit is checked against the size after the append, plus the byte cost of one more
    // element. The value is popped only on success.
    if (!v->CheckLimit(SQ_LIMIT_ARRAY, _array(a)->_values.size() + 1, true, sizeof(SQObjectPtr))) return SQ_ERROR;
    _array(a)->Append(StackAt(v, -1));
    v->Pop();
    return SQ_OK;
}

SQRESULT sq_arraypop(HSQUIRRELVM v, SQInteger idx, SQBool pushval)
{
    SQObjectPtr a = StackAt(v, idx);
    if (a._type != OT_ARRAY) return sq_throwerror(v, "array expected");
    // An empty array is an error. The removed value is pushed only when pushval is set.
    if (_array(a)->_values.empty()) return sq_throwerror(v, "empty array");
    SQObjectPtr last = _array(a)->_values.back();
    _array(a)->_values.pop_back();
    if (pushval) v->Push(last);
    return SQ_OK;
}

SQRESULT sq_arrayresize(HSQUIRRELVM v, SQInteger idx, SQInteger newsize)
{
    SQObjectPtr a = StackAt(v, idx);
    if (a._type != OT_ARRAY) return sq_throwerror(v, "array expected");
    // A negative size is an error, not a clamp. Growing fills the new slots with
    // default-constructed values, and shrinking drops the tail.
    if (newsize < 0) return sq_throwerror(v, "negative size");
    if (!v->CheckLimit(SQ_LIMIT_ARRAY, (SQUnsignedInteger)newsize, true, (SQUnsignedInteger)newsize * sizeof(SQObjectPtr)))
        return SQ_ERROR;
    _array(a)->_values.resize((size_t)newsize);
    return SQ_OK;
}

SQRESULT sq_arrayreverse(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr a = StackAt(v, idx);
    if (a._type != OT_ARRAY) return sq_throwerror(v, "array expected");
    auto &vals = _array(a)->_values;
    // Swaps the ends inward, with j one past the right end. Example: with size 5, it swaps (0,4)
    // and (1,3), then stops at i=2, j=3. Empty and single-element arrays are unchanged.
    for (size_t i = 0, j = vals.size(); i + 1 < j; ++i, --j) std::swap(vals[i], vals[j - 1]);
    return SQ_OK;
}

SQRESULT sq_arrayremove(HSQUIRRELVM v, SQInteger idx, SQInteger itemidx)
{
    SQObjectPtr a = StackAt(v, idx);
    if (a._type != OT_ARRAY) return sq_throwerror(v, "array expected");
    auto &vals = _array(a)->_values;
    // The valid range is [0, size). Later elements shift down by one.
    if (itemidx < 0 || (size_t)itemidx >= vals.size()) return sq_throwerror(v, "index out of range");
    vals.erase(vals.begin() + itemidx);
    return SQ_OK;
}

SQRESULT sq_arrayinsert(HSQUIRRELVM v, SQInteger idx, SQInteger destpos)
{
    SQObjectPtr a = StackAt(v, idx);
    if (a._type != OT_ARRAY) return sq_throwerror(v, "array expected");
    auto &vals = _array(a)->_values;
    // destpos may equal the size, which appends. The value at the top is popped after insertion.
    if (destpos < 0 || (size_t)destpos > vals.size()) return sq_throwerror(v, "index out of range");
    if (!v->CheckLimit(SQ_LIMIT_ARRAY, vals.size() + 1, true)) return SQ_ERROR;
    vals.insert(vals.begin() + destpos, StackAt(v, -1));
    v->Pop();
    return SQ_OK;
}

SQRESULT sq_setdelegate(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr self = StackAt(v, idx), mt = StackAt(v, -1);
    // A null delegate removes the current one.
    if (mt._type != OT_TABLE && mt._type != OT_NULL) return sq_throwerror(v, "invalid type");
    SQTable *d = mt._type == OT_TABLE ? _table(mt) : nullptr;
    switch (self._type) {
    case OT_TABLE:
        // A table refuses a delegate that would form a cycle, and a userdata always accepts the
        // delegate. The delegate is popped only on success.
        if (!_table(self)->SetDelegate(d)) return sq_throwerror(v, "delagate cycle");
        break;
    case OT_USERDATA: _userdata(self)->SetDelegate(d); break;
    default: return sq_throwerror(v, "wrong type");
    }
    v->Pop();
    return SQ_OK;
}

SQRESULT sq_getdelegate(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr self = StackAt(v, idx);
    SQTable *d = nullptr;
    switch (self._type) {
    case OT_TABLE: d = _table(self)->_delegate; break;
    case OT_USERDATA: d = _userdata(self)->_delegate; break;
    default: return sq_throwerror(v, "wrong type");
    }
    // Pushes null when there is no delegate, so one value is always pushed on success.
    if (d) v->Push(SQObjectPtr(d));
    else v->PushNull();
    return SQ_OK;
}

SQRESULT sq_clone(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr o = StackAt(v, idx), res;
    if (!v->Clone(o, res)) return SQ_ERROR;
    v->Push(res);
    return SQ_OK;
}

SQRESULT sq_setfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval)
{
    SQObjectPtr o = StackAt(v, idx);
    SQObjectPtr val = StackAt(v, -1);
    if (o._type == OT_CLOSURE) {
        SQClosure *c = _closure(o);
        if (nval >= c->_outervalues.size()) return sq_throwerror(v, "invalid free var index");
        // For a script closure, the value is written into the existing outer cell through Ref(),
        // and the cell itself is not replaced.
        _outer(c->_outervalues[nval])->Ref() = val;
    } else if (o._type == OT_NATIVECLOSURE) {
        SQNativeClosure *c = _nativeclosure(o);
        if (nval >= c->_outervalues.size()) return sq_throwerror(v, "invalid free var index");
        c->_outervalues[nval] = val;
    } else {
        return sq_throwerror(v, "invalid type");
    }
    // The new value is popped only on success.
    v->Pop();
    return SQ_OK;
}

SQRESULT sq_next(HSQUIRRELVM v, SQInteger idx)
{
    // Iteration protocol: push null as the iterator, then call this repeatedly. Each call stores
    // the next iterator in the slot at -1 and pushes a key and a value, which the caller pops
    // before the next call. SQ_ERROR marks the end or a failure.
    SQObjectPtr o = StackAt(v, idx);
    SQObjectPtr iter = StackAt(v, -1);
    SQObjectPtr o2, o3, o4;
    bool finished = false;
    if (o._type == OT_ARRAY) {
        // Example: for the array [a, b] starting from null, the first call gives key 0 and value a
        // with iterator 1, the second gives key 1 and b with iterator 2, and the third returns
        // SQ_ERROR.
        SQInteger n = iter._type == OT_INTEGER ? _integer(iter) : 0;
        // A negative iterator becomes huge when cast to size_t, so it also ends the iteration.
        if ((size_t)n >= _array(o)->_values.size()) return SQ_ERROR;
        o2 = SQObjectPtr(n + 1);
        o3 = SQObjectPtr(n);
        o4 = sq_realval(_array(o)->_values[(size_t)n]);
    } else if (o._type == OT_TABLE || o._type == OT_CLASS || o._type == OT_STRING) {
        // Tables, classes and strings start from 0 when the iterator is not an integer, then step
        // through FOREACH_OP.
        o2 = iter._type == OT_INTEGER ? iter : SQObjectPtr((SQInteger)0);
        SQObjectPtr c = o;
        if (!v->FOREACH_OP(c, o2, o3, o4, finished) || finished) return SQ_ERROR;
    } else if (o._type == OT_GENERATOR) {
        // Generators cannot be iterated through this call.
        return SQ_ERROR;
    } else {
        o2 = iter;
        SQObjectPtr c = o;
        if (!v->FOREACH_OP(c, o2, o3, o4, finished) || finished) return SQ_ERROR;
    }
    // The iterator slot is written before the pushes, because after them -1 refers to the value.
    StackAt(v, -1) = o2;
    v->Push(o3);
    v->Push(o4);
    return SQ_OK;
}

SQRESULT sq_getweakrefval(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr o = StackAt(v, idx);
    if (o._type != OT_WEAKREF) return sq_throwerror(v, "the object must be a weakref");
    v->Push(_weakref(o)->_obj);
    return SQ_OK;
}

SQRESULT sq_clear(HSQUIRRELVM v, SQInteger idx)
{
    SQObjectPtr o = StackAt(v, idx);
    switch (o._type) {
    case OT_TABLE: _table(o)->Clear(); break;
    case OT_ARRAY: _array(o)->_values.clear(); break;
    default: return sq_throwerror(v, "clear only works on table and array");
    }
    return SQ_OK;
}

// ---------------------------------------------------------------------------
// calls and errors
// ---------------------------------------------------------------------------

SQRESULT sq_call(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror)
{
    if (params < 0 || params > sq_gettop(v) - 1) return sq_throwerror(v, "not enough parameters in the stack");
    // Layout: the closure, then params values including the receiver. Example: with [f, this, 1,
    // 2] and params 3, the closure sits at top-4 and base is top-3.
    SQObjectPtr closure = v->_stack[(size_t)(v->_top - params - 1)];
    SQObjectPtr res;
    SQInteger base = v->_top - params;
    // The record of which error the handler reported is reset before each call.
    v->_errorhandler_reported.Null();
    // Only a call from an idle VM with no execution under way can leave a native call pending.
    bool wasidle = v->_state == SQ_VMSTATE_IDLE && v->_nexecutes == 0;
    bool nativesuspended = false;
    if (v->Call(closure, params, base, res, raiseerror != 0, &nativesuspended)) {
        if (nativesuspended && wasidle) {
            // a native called straight from C suspended the VM: the call
            // stays pending (arguments left on the stack) until sq_wakeupvm
            v->_suspended_native = true;
            v->_suspended_target = -1;
            v->_state = SQ_VMSTATE_SUSPENDED;
        }
        // While suspended, the arguments stay on the stack, and the result is pushed only when
        // retval is set.
        if (v->_state == SQ_VMSTATE_SUSPENDED) {
            if (retval) v->Push(res);
            return SQ_OK;
        }
        // Only the parameters are popped. The closure stays below the result for the caller to
        // pop.
        v->Pop(params);
        if (retval) v->Push(res);
        return SQ_OK;
    }
    // On failure, everything above base is dropped, leaving the closure in place.
    if (v->_top >= base) v->Pop(v->_top - base);
    return SQ_ERROR;
}

SQRESULT sq_resume(HSQUIRRELVM v, SQBool retval, SQBool raiseerror)
{
    SQObjectPtr g = StackAt(v, -1);
    if (g._type != OT_GENERATOR) return sq_throwerror(v, "only generators can be resumed");
    SQObjectPtr res;
    // The generator stays on the stack, and the result is pushed above it when retval is set.
    if (!v->Execute(g, 0, v->_top, res, raiseerror != 0, false)) return SQ_ERROR;
    if (retval) v->Push(res);
    return SQ_OK;
}

const SQChar *sq_getlocal(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger idx)
{
    // Level 0 is the innermost call. Indices cover the closure's free variables first and then the
    // live locals.
    SQInteger n = (SQInteger)v->_callsstack.size() - 1 - (SQInteger)level;
    if (n < 0) return nullptr;
    SQCallInfo &ci = v->_callsstack[(size_t)n];
    if (ci._closure._type != OT_CLOSURE) return nullptr;
    SQClosure *c = _closure(ci._closure);
    SQFunctionProto *p = c->Proto();
    if (idx < c->_outervalues.size()) {
        v->Push(_outer(c->_outervalues[idx])->Ref());
        return _stringval(p->_outervalues[idx].name);
    }
    idx -= c->_outervalues.size();
    // The innermost frame starts at _stackbase. An outer frame's base is the _prevstackbase saved
    // by the call above it.
    SQInteger base = n == (SQInteger)v->_callsstack.size() - 1 ? v->_stackbase : v->_callsstack[(size_t)n + 1]._prevstackbase;
    // ip already points past the current instruction, so 1 is subtracted to get the one being
    // executed.
    SQInteger op = ci._ip - p->_instructions.data() - 1;
    // Locals are scanned in reverse, counting only those whose live range covers op. Example: with
    // one free variable, idx 2 picks the second live local found in this order.
    for (auto it = p->_localvarinfos.rbegin(); it != p->_localvarinfos.rend(); ++it) {
        if (it->startop <= op && it->endop >= op) {
            if (idx == 0) {
                v->Push(v->_stack[(size_t)(base + it->pos)]);
                return _stringval(it->name);
            }
            --idx;
        }
    }
    // When no local matches, null is returned and nothing is pushed.
    return nullptr;
}

SQRESULT sq_getcallee(HSQUIRRELVM v)
{
    if (v->_callsstack.empty()) return sq_throwerror(v, "no closure in the calls stack");
    // Pushes the closure of the innermost call.
    v->Push(v->_callsstack.back()._closure);
    return SQ_OK;
}

const SQChar *sq_getfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval)
{
    SQObjectPtr o = StackAt(v, idx);
    if (o._type == OT_CLOSURE) {
        SQClosure *c = _closure(o);
        if (nval >= c->_outervalues.size()) return nullptr;
        v->Push(_outer(c->_outervalues[nval])->Ref());
        return _stringval(c->Proto()->_outervalues[nval].name);
    }
    if (o._type == OT_NATIVECLOSURE) {
        SQNativeClosure *c = _nativeclosure(o);
        if (nval >= c->_outervalues.size()) return nullptr;
        v->Push(c->_outervalues[nval]);
        // A native free variable has no recorded name, so a fixed tag is returned. An out-of-range
        // nval returns null without pushing anything.
        return "@NATIVE";
    }
    return nullptr;
}

SQRESULT sq_throwerror(HSQUIRRELVM v, const SQChar *err)
{
    // Only records the message as the last error. The caller is expected to return the SQ_ERROR it
    // gets back.
    v->_lasterror = SQObjectPtr(SQString::Create(v->_sharedstate, err));
    return SQ_ERROR;
}

SQRESULT sq_throwobject(HSQUIRRELVM v)
{
    // The value at the top becomes the last error and is popped.
    v->_lasterror = StackAt(v, -1);
    v->Pop();
    return SQ_ERROR;
}

void sq_reseterror(HSQUIRRELVM v) { v->_lasterror.Null(); }
void sq_getlasterror(HSQUIRRELVM v) { v->Push(v->_lasterror); }

void sq_seterrorhandler(HSQUIRRELVM v)
{
    SQObjectPtr o = StackAt(v, -1);
    // Closures and null are accepted. Any other type is ignored silently and left on the stack.
    if (o._type == OT_CLOSURE || o._type == OT_NATIVECLOSURE || o._type == OT_NULL) {
        v->_sharedstate->_errorhandler = o;
        v->Pop();
    }
}

// ---------------------------------------------------------------------------
// handles
// ---------------------------------------------------------------------------

SQRESULT sq_getstackobj(HSQUIRRELVM v, SQInteger idx, HSQOBJECT *po)
{
    *po = StackAt(v, idx);
    // The handle is a plain copy with no reference added. Use sq_addref to keep the object alive
    // past its stack slot.
    return SQ_OK;
}

void sq_pushobject(HSQUIRRELVM v, HSQOBJECT obj) { v->Push(obj); }

void sq_addref(HSQUIRRELVM v, HSQOBJECT *po)
{
    // Non-refcounted values are ignored.
    if (!ISREFCOUNTED(po->_type)) return;
    sq_addref_raw(po->_unVal.pRefCounted);
    // The object's reference count and a per-object handle count are raised together.
    v->_sharedstate->_handlerefs[po->_unVal.pRefCounted]++;
}

SQBool sq_release(HSQUIRRELVM v, HSQOBJECT *po)
{
    // Only objects added through sq_addref are released. An object not in the map returns SQTrue
    // without touching its reference count.
    if (!ISREFCOUNTED(po->_type)) return SQTrue;
    auto &refs = v->_sharedstate->_handlerefs;
    auto it = refs.find(po->_unVal.pRefCounted);
    if (it == refs.end()) return SQTrue;
    SQInteger n = --it->second;
    if (n <= 0) refs.erase(it);
    sq_release_raw(po->_unVal.pRefCounted);
    // Example: after two sq_addref calls, the first release returns SQFalse and the second returns
    // SQTrue.
    return n <= 0 ? SQTrue : SQFalse;
}

SQUnsignedInteger sq_getrefcount(HSQUIRRELVM v, HSQOBJECT *po)
{
    if (!ISREFCOUNTED(po->_type)) return 0;
    auto &refs = v->_sharedstate->_handlerefs;
    auto it = refs.find(po->_unVal.pRefCounted);
    // Reports the handle count from sq_addref, not the object's total reference count.
    return it == refs.end() ? 0 : (SQUnsignedInteger)it->second;
}

void sq_resetobject(HSQOBJECT *po)
{
    po->_type = OT_NULL;
    // Clears the whole value union, so no stale pointer remains in the handle.
    po->_unVal.raw = 0;
}

// These conversions never fail: a wrong type gives null, 0, 0.0 or a null pointer.
const SQChar *sq_objtostring(const HSQOBJECT *o) { return o->_type == OT_STRING ? _stringval(*o) : nullptr; }
SQBool sq_objtobool(const HSQOBJECT *o) { return sq_isfalse(*o) ? SQFalse : SQTrue; }
SQInteger sq_objtointeger(const HSQOBJECT *o) { return (o->_type & SQOBJECT_NUMERIC) ? sq_tointeger(*o) : 0; }
SQFloat sq_objtofloat(const HSQOBJECT *o) { return (o->_type & SQOBJECT_NUMERIC) ? sq_tofloat(*o) : 0.0f; }
SQUserPointer sq_objtouserpointer(const HSQOBJECT *o) { return o->_type == OT_USERPOINTER ? _userpointer(*o) : nullptr; }

SQInteger sq_collectgarbage(HSQUIRRELVM v) { return v->_sharedstate->CollectGarbage(nullptr); }

void sq_setgcstress(HSQUIRRELVM v, SQBool on)
{
    v->_sharedstate->_gcstress = on != 0;
    // The skip counter is reset whenever stress mode is switched.
    v->_sharedstate->_gcstressskip = 0;
}

SQRESULT sq_resurrectunreachable(HSQUIRRELVM v)
{
    SQObjectPtr res;
    v->_sharedstate->CollectGarbage(&res);
    // Pushes whatever CollectGarbage leaves in res, which starts as null.
    v->Push(res);
    return SQ_OK;
}

// sq_writeclosure / sq_readclosure live in sqserialize.cpp.

SQRESULT sq_stackinfos(HSQUIRRELVM v, SQInteger level, SQStackInfos *si)
{
    return sq_stackinfos_impl(v, level, si) ? SQ_OK : SQ_ERROR;
}

SQInteger sq_stackinfos_impl(SQVM *v, SQInteger level, SQStackInfos *si)
{
    SQInteger n = (SQInteger)v->_callsstack.size() - 1 - level;
    // Out-of-range levels return 0, which the wrapper turns into SQ_ERROR.
    if (level < 0 || n < 0) return 0;
    SQCallInfo &ci = v->_callsstack[(size_t)n];
    if (ci._closure._type == OT_CLOSURE) {
        SQFunctionProto *p = _closure(ci._closure)->Proto();
        si->funcname = p->_name._type == OT_STRING ? _stringval(p->_name) : "unknown";
        si->source = p->_sourcename._type == OT_STRING ? _stringval(p->_sourcename) : "unknown";
        const SQInstruction *ip = ci._ip;
        // Uses ip-1 because ip points past the current instruction. At a frame's first
        // instruction, ip is used as it is.
        si->line = p->GetLine(ip > p->_instructions.data() ? ip - 1 : ip);
    } else {
        SQNativeClosure *nc = _nativeclosure(ci._closure);
        si->funcname = nc->_name._type == OT_STRING ? _stringval(nc->_name) : "unknown";
        si->source = "NATIVE";
        // Native frames have no source lines, so the line is reported as -1.
        si->line = -1;
    }
    return 1;
}

void sq_setdebughook(HSQUIRRELVM v)
{
    SQObjectPtr o = StackAt(v, -1);
    // Installing a closure hook clears any native hook. Any other type is ignored and left on the
    // stack.
    if (o._type == OT_CLOSURE || o._type == OT_NATIVECLOSURE || o._type == OT_NULL) {
        v->_sharedstate->_debughook_closure = o;
        v->_sharedstate->_debughook_native = nullptr;
        v->Pop();
    }
}

void sq_setnativedebughook(HSQUIRRELVM v, SQDEBUGHOOK hook)
{
    v->_sharedstate->_debughook_native = hook;
    // Installing a native hook clears the closure hook, so only one debug hook is active at a
    // time.
    v->_sharedstate->_debughook_closure.Null();
}
