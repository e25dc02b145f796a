// The interpreter loop, calls, returns, generators, suspension and error
// unwinding. Script-to-script calls never recurse on the C stack; only
// natives calling back into scripts do (bounded by SQ_MAX_NATIVE_CALLS).
#include "sqvm.h"

#include "sqarray.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

// <unistd.h> (reached through <atomic>) names old seek constants like the
// loop's labels.
#undef L_SET
#undef L_INCR
#undef L_XTND

SQVM::SQVM(SQSharedState *ss) : SQCollectable(ss) {}

// Finalize does all the teardown, so the collector and the destructor share one path.
SQVM::~SQVM() { Finalize(); }

void SQVM::Finalize()
{
    // Frames and traps are dropped first, but the stack still holds its values for the open outers
    // to copy.
    _callsstack.clear();
    _etraps.clear();
    // close every open outer so they keep their values
    while (_openouters) {
        SQOuter *o = _openouters;
        _openouters = o->_nextopen;
        if (o->_idx < (SQInteger)_stack.size()) o->_value = _stack[(size_t)o->_idx];
        o->_closed = true;
        o->_vm = nullptr;
        o->_nextopen = nullptr;
    }
    // Swapping into a local empties _stack first. Destructors run by the released values then see
    // an empty stack rather than a half-freed one.
    std::vector<SQObjectPtr> tmp;
    tmp.swap(_stack);
    _top = _stackbase = 0;
    _roottable.Null();
    _lasterror.Null();
    _errorhandler_reported.Null();
    for (SQObjectPtr &a : _vargvcache) a.Null();
}

void SQVM::Traverse(void (*fn)(const SQObject &, void *), void *ud)
{
    // Only slots below _top are reported, so the collector counts none of the slots above it as
    // references.
    for (SQInteger i = 0; i < _top && i < (SQInteger)_stack.size(); ++i) fn(_stack[(size_t)i], ud);
    for (size_t i = 0; i < _callsstack.size(); ++i) fn(_callsstack[i]._closure, ud);
    fn(_roottable, ud);
    fn(_lasterror, ud);
    for (const SQObjectPtr &a : _vargvcache) fn(a, ud);
}

bool SQVM::Init(SQVM *friendvm, SQInteger stacksize)
{
    // A minimum of 64 slots. This also keeps GrowStack's doubling from starting at zero.
    if (stacksize < 64) stacksize = 64;
    _stack.resize((size_t)stacksize);
    // A friend VM shares the same root table object. Only a VM without a friend gets a new root
    // table with the base library registered.
    if (friendvm) {
        _roottable = friendvm->_roottable;
    } else {
        _roottable = SQObjectPtr(SQTable::Create(_sharedstate));
        sq_register_baselib(this);
    }
    return true;
}

bool SQVM::GrowStack(SQInteger need)
{
    // The stack doubles until it covers the need: 64 slots needing 200 become 128, then 256. The
    // error handler may go 4096 slots past SQ_MAX_STACK so it can still report a stack overflow.
    if (need > SQ_MAX_STACK + (_inerrorhandler ? 4096 : 0)) return false;
    SQInteger n = (SQInteger)_stack.size();
    while (n < need) n *= 2;
    _stack.resize((size_t)n);
    return true;
}

void SQVM::Remove(SQInteger n)
{
    // Removes slot n by moving the slots above it down one place. With _top at 5, removing slot 2
    // moves 3 to 2 and 4 to 3, then nulls slot 4 and leaves _top at 4.
    for (SQInteger i = n; i < _top - 1; ++i) _stack[(size_t)i] = std::move(_stack[(size_t)i + 1]);
    _stack[(size_t)--_top].Null();
}

// ---------------------------------------------------------------------------
// errors
// ---------------------------------------------------------------------------

void SQVM::Raise_Error(const SQChar *fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // Raising only sets _lasterror. The caller must still return failure so Execute unwinds to a
    // trap or returns.
    _lasterror = SQObjectPtr(SQString::Create(_sharedstate, buf));
}

bool SQVM::CheckLimit(SQInteger kind, SQUnsignedInteger size, bool deferred, SQUnsignedInteger bytes)
{
    static const char *const kMessages[] = {"array too big", "table too big", "string too long"};
    // A kind outside the known range is checked against the string limit.
    if (kind < 0 || kind > SQ_LIMIT_STRING) kind = SQ_LIMIT_STRING;
    // The configured size cap is checked first, then memory. When the bytes do not fit, one full
    // collection runs and the memory check repeats. Only a second failure raises the uncatchable
    // out-of-memory error.
    if (size > (SQUnsignedInteger)_sharedstate->_limits[kind]) {
        Raise_Error("%s", kMessages[kind]);
    } else if (!_sharedstate->CanAllocate(bytes) &&
               (_sharedstate->CollectGarbage(nullptr), !_sharedstate->CanAllocate(bytes))) {
        RaiseOutOfMemory();
    } else {
        return true;
    }
    // With deferred, the error is also kept in _deferrederror. CallNative then fails the native
    // call even if the native function ignored this false result.
    if (deferred) _deferrederror = _lasterror;
    return false;
}

bool SQVM::TableNewSlot(SQTable *t, const SQObject &key, const SQObject &val)
{
    // A table at the configured limit still accepts new values for existing keys. Only a new key
    // is refused.
    if (t->CountUsed() >= _sharedstate->_limits[SQ_LIMIT_TABLE] && !t->Find(key))
        return CheckLimit(SQ_LIMIT_TABLE, (SQUnsignedInteger)t->CountUsed() + 1);
    return t->NewSlot(key, val) || CheckLimit(SQ_LIMIT_TABLE, (SQUnsignedInteger)t->CountUsed() + 1);
}

SQString *SQVM::PrintObjVal(const SQObject &o)
{
    // 64 bytes fits any formatted integer and any %.14g float. Other types print as their type
    // name.
    char buf[64];
    switch (o._type) {
    case OT_STRING: return _string(o);
    case OT_INTEGER: snprintf(buf, sizeof buf, "%lld", (long long)_integer(o)); break;
    case OT_FLOAT: snprintf(buf, sizeof buf, "%.14g", (double)_float(o)); break;
    default: return SQString::Create(_sharedstate, sq_typename(o));
    }
    return SQString::Create(_sharedstate, buf);
}

void SQVM::Raise_IdxError(const SQObject &key)
{
    SQString *s = PrintObjVal(key);
    // Keeps the printed key referenced while the message string is created below.
    SQObjectPtr keep(s);
    char buf[128];
    // %.50s keeps at most 50 bytes of the key, so the message fits in 128 bytes.
    snprintf(buf, sizeof buf, "the index '%.50s' does not exist", s->_val);
    _lasterror = SQObjectPtr(SQString::Create(_sharedstate, buf));
}

void SQVM::Raise_CompareError(const SQObject &a, const SQObject &b)
{
    SQObjectPtr sa(PrintObjVal(a)), sb(PrintObjVal(b));
    Raise_Error("comparison between '%.50s' and '%.50s'", _stringval(sa), _stringval(sb));
}

void SQVM::Raise_ParamTypeError(SQInteger nparam, SQInteger typemask, SQInteger type)
{
    // kBits and kTypes are parallel: kBits[i] is the mask bit of type kTypes[i]. Each type whose
    // bit is set adds its name, joined with '|'. A mask with the integer and float bits gives
    // those two names.
    static const SQInteger kBits[] = {_RT_NULL, _RT_INTEGER, _RT_FLOAT, _RT_BOOL, _RT_STRING, _RT_TABLE,
                                      _RT_ARRAY, _RT_USERDATA, _RT_CLOSURE, _RT_NATIVECLOSURE,
                                      _RT_GENERATOR, _RT_USERPOINTER, _RT_THREAD, _RT_FUNCPROTO,
                                      _RT_CLASS, _RT_INSTANCE};
    static const SQObjectType kTypes[] = {OT_NULL, OT_INTEGER, OT_FLOAT, OT_BOOL, OT_STRING, OT_TABLE,
                                          OT_ARRAY, OT_USERDATA, OT_CLOSURE, OT_NATIVECLOSURE,
                                          OT_GENERATOR, OT_USERPOINTER, OT_THREAD, OT_FUNCPROTO,
                                          OT_CLASS, OT_INSTANCE};
    std::string exp;
    for (size_t i = 0; i < sizeof kBits / sizeof kBits[0]; ++i) {
        if (typemask & kBits[i]) {
            if (!exp.empty()) exp += "|";
            exp += sq_typename(kTypes[i]);
        }
    }
    Raise_Error("parameter %d has an invalid type '%s' ; expected: '%s'", (int)nparam,
                sq_typename((SQObjectType)type), exp.c_str());
}

void SQVM::CallErrorHandler(const SQObject &e)
{
    // With no handler set, nothing runs. Otherwise the handler is called with the root table as
    // this and the error as its one argument.
    if (_sharedstate->_errorhandler._type == OT_NULL) return;
    SQObjectPtr handler = _sharedstate->_errorhandler;
    SQObjectPtr err(e);
    // _lasterror, _uncatchable and _inerrorhandler are saved and restored around the call. The
    // error being reported, and whether it may be caught, survive whatever the handler itself
    // raises.
    SQObjectPtr saved = _lasterror;
    bool uncatchable = _uncatchable;
    bool inhandler = _inerrorhandler;
    _uncatchable = false;
    _inerrorhandler = true; // the handler reports even an interrupt or a full memory
    // after a stack overflow the handler runs a little past the caps (see
    // MaxFrames/GrowStack) so it can report it
    EnsureStack(2);
    Push(_roottable);
    Push(err);
    SQObjectPtr dummy;
    // raiseerror is false, so an error inside the handler is not passed back to the handler.
    Call(handler, 2, _top - 2, dummy, false);
    Pop(2);
    _lasterror = saved;
    _uncatchable = uncatchable;
    _inerrorhandler = inhandler;
}

bool SQVM::ServicePending()
{
    SQSharedState *ss = _sharedstate;
    // A relaxed load is enough, since the flags are only polled. While the error handler runs,
    // interrupt and out-of-memory are skipped, but the budget still counts down.
    int p = ss->_pending.load(std::memory_order_relaxed);
    if (!_inerrorhandler) {
        if (p & kSQPendingInterrupt) {
            Raise_Error("interrupted");
            // Uncatchable, so script traps cannot swallow the interrupt. The flag stays set in
            // _pending, so every later poll fails in the same way.
            _uncatchable = true;
            return false;
        }
        if (p & kSQPendingOutOfMemory) {
            // The flag is cleared before handling. The error is raised only if usage is still over
            // the limit after a collection.
            ss->_pending.fetch_and(~kSQPendingOutOfMemory, std::memory_order_relaxed);
            // cycles only the collector frees may be what fills the memory
            if (ss->_memlimit > 0 && ss->_memused > ss->_memlimit) ss->CollectGarbage(nullptr);
            if (ss->_memlimit > 0 && ss->_memused > ss->_memlimit) {
                RaiseOutOfMemory();
                return false;
            }
        }
    }
    // A negative _budget means this VM has none. Each poll decrements it, so a budget of 3 passes
    // three polls and fails the fourth. _budget is then reset to 0, so every later poll fails
    // again.
    if ((p & kSQPendingBudget) && _budget >= 0 && --_budget < 0) {
        _budget = 0;
        Raise_Error("execution budget exhausted");
        return false;
    }
    return true;
}

void SQVM::RaiseOutOfMemory()
{
    // Copies the string made in Init, so raising this error never allocates.
    _lasterror = _sharedstate->_outofmemory;
    _uncatchable = true;
}

// ---------------------------------------------------------------------------
// outers
// ---------------------------------------------------------------------------


SQOuter *SQVM::FindOuter(SQInteger idx)
{
    // The open list is sorted by stack index, highest first. The walk stops at the first index not
    // above idx. Every closure capturing the same slot shares one outer, and a new one is inserted
    // at the position that keeps the order.
    SQOuter **pp = &_openouters;
    while (*pp && (*pp)->_idx > idx) pp = &(*pp)->_nextopen;
    if (*pp && (*pp)->_idx == idx) return *pp;
    SQOuter *o = new (_sharedstate) SQOuter(_sharedstate);
    o->_vm = this;
    o->_idx = idx;
    o->_nextopen = *pp;
    *pp = o;
    sq_addref_raw(o); // the open list holds a reference
    return o;
}

void SQVM::CloseOuters(SQInteger idx)
{
    // Because the list runs highest first, closing from idx only pops the head. Every outer at idx
    // or above is closed and none below it. Each one copies its slot, is detached, and loses the
    // list's reference.
    while (_openouters && _openouters->_idx >= idx) {
        SQOuter *o = _openouters;
        _openouters = o->_nextopen;
        o->_value = _stack[(size_t)o->_idx];
        o->_closed = true;
        o->_vm = nullptr;
        o->_nextopen = nullptr;
        sq_release_raw(o);
    }
}

// ---------------------------------------------------------------------------
// frames
// ---------------------------------------------------------------------------

static void CallDebugHook(SQVM *v, SQInteger type, SQFunctionProto *p, SQInteger line);

bool SQVM::StartCall(SQClosure *c, SQInteger target, SQInteger nargs, SQInteger stackbase, bool tailcall)
{
    SQFunctionProto *p = c->Proto();
    SQInteger nparams = p->_nparameters;
    // Varargs functions need at least _nparameters arguments. Others accept from nparams minus the
    // defaulted count up to nparams. Three parameters with one default accept 2 or 3.
    if (p->_varparams) {
        if (nargs < nparams) {
            Raise_Error("wrong number of parameters");
            return false;
        }
    } else {
        SQInteger ndef = p->_ndefaultparams;
        if (nargs > nparams || nargs < nparams - ndef) {
            Raise_Error("wrong number of parameters");
            return false;
        }
    }
    // Checks both the frame cap and the stack room the new frame needs above _top. GrowStack below
    // then covers a frame that still does not fit.
    if ((SQInteger)_callsstack.size() >= MaxFrames() ||
        !EnsureStack(stackbase + p->_stacksize + 8 - _top)) {
        Raise_Error("stack overflow");
        return false;
    }
    if (stackbase + p->_stacksize + 8 > (SQInteger)_stack.size() && !GrowStack(stackbase + p->_stacksize + 8)) {
        Raise_Error("stack overflow");
        return false;
    }
    SQObjectPtr *stk = _stack.data() + stackbase;
    if (!p->_varparams && nargs < nparams) {
        SQInteger ndef = p->_ndefaultparams;
        // Missing trailing arguments come from the closure's defaults. With 3 parameters, 1
        // default and 2 arguments, stk[2] gets _defaultparams[0].
        for (SQInteger i = nargs; i < nparams; ++i) stk[i] = c->_defaultparams[(size_t)(i - (nparams - ndef))];
    }
    SQInteger firstlocal = nparams;
    uint8_t vargvslot = 0;
    if (p->_varparams) {
        // A generator keeps its frame's values after this call returns, so it gets an array of its
        // own. Other calls take one from the vargv cache and record its slot for recycling.
        SQArray *va = p->_bgenerator ? SQArray::Create(_sharedstate, 0) : TakeVargv(vargvslot);
        SQObjectPtr vap(va);
        for (SQInteger i = nparams; i < nargs; ++i) {
            // Extra arguments move into the vargv array, which sits in slot nparams. Locals start
            // after it, and the moved-from argument slots are nulled.
            va->_values.emplace_back(std::move(stk[i]));
        }
        stk[nparams] = std::move(vap);
        firstlocal = nparams + 1;
        for (SQInteger i = firstlocal; i < nargs; ++i) stk[i].Null();
    }
    // When the environment is a weak reference, this is replaced by the object it refers to.
    if (c->_env._type == OT_WEAKREF) stk[0] = _weakref(c->_env)->_obj;
    SQInteger newtop = stackbase + p->_stacksize;
    // Locals are cleared so that values left by earlier frames are not read as initial locals.
    for (SQInteger i = stackbase + firstlocal; i < newtop; ++i)
        if (_stack[(size_t)i]._type != OT_NULL) _stack[(size_t)i].Null();
    // A generator function does not run yet. The prepared frame is moved into a new generator, and
    // the generator becomes the call's result. A root call (target -1) hands it back through
    // _lasterror.
    if (p->_bgenerator) {
        SQGenerator *g = new (_sharedstate) SQGenerator(_sharedstate);
        SQObjectPtr gp(g);
        g->_closure = SQObjectPtr(c);
        g->_stack.resize((size_t)p->_stacksize);
        for (SQInteger i = 0; i < p->_stacksize; ++i) g->_stack[(size_t)i] = std::move(_stack[(size_t)(stackbase + i)]);
        g->_ip = p->_instructions.data();
        if (target >= 0) _stack[(size_t)(_stackbase + target)] = gp;
        else _lasterror = gp; // handed back through Execute (root call)
        return true;
    }
    if (tailcall) {
        // reuse the current frame: move this/args down over the caller
        SQCallInfo &ci = _callsstack.back();
        // The caller's open outers are closed before its slots are overwritten by the move below.
        CloseOuters(_stackbase);
        SQInteger dst = _stackbase;
        for (SQInteger i = 0; i < p->_stacksize; ++i) _stack[(size_t)(dst + i)] = std::move(_stack[(size_t)(stackbase + i)]);
        for (SQInteger i = dst + p->_stacksize; i < _top; ++i) _stack[(size_t)i].Null();
        ci._closure = SQObjectPtr(c);
        ci._ip = p->_instructions.data();
        ci._literals = p->_literals.data();
        ci._ncalls++;
        _top = dst + p->_stacksize;
        if (ci._vargvslot) RecycleVargv(ci._vargvslot); // the replaced frame's vargv
        ci._vargvslot = vargvslot;
        return true;
    }
    _callsstack.emplace_back();
    SQCallInfo &ci = _callsstack.back();
    ci._closure = SQObjectPtr(c);
    ci._ip = p->_instructions.data();
    ci._literals = p->_literals.data();
    ci._prevstackbase = _stackbase;
    ci._prevtop = _top;
    ci._target = target;
    ci._etraps = (SQInteger)_etraps.size();
    ci._vargvslot = vargvslot;
    _stackbase = stackbase;
    _top = newtop;
    // Reports the call with the function's first line, or 0 without line info. The check on
    // _debughook_running keeps a hook from triggering itself.
    if ((_sharedstate->_debughook_closure._type != OT_NULL || _sharedstate->_debughook_native) &&
        !_debughook_running)
        CallDebugHook(this, 'c', p, p->_lineinfos.empty() ? 0 : p->_lineinfos[0].line);
    return true;
}

static void ClearRange(SQVM *v, SQInteger from, SQInteger to) { v->ClearSlots(from, to); }

void SQVM::LeaveFrame()
{
    SQCallInfo &ci = _callsstack.back();
    // Closes outers, drops this frame's traps and clears its slots before the caller's base and
    // top are restored. A generator frame that returns or unwinds here is marked dead. Yield pops
    // its frame itself after clearing _generator.
    if (_openouters && _openouters->_idx >= _stackbase) CloseOuters(_stackbase);
    while ((SQInteger)_etraps.size() > ci._etraps) _etraps.pop_back();
    ClearRange(this, _stackbase, _top);
    _stackbase = ci._prevstackbase;
    _top = ci._prevtop;
    if (ci._generator) ci._generator->_state = SQ_GEN_DEAD;
    // The slot is copied before pop_back, because the ci reference is no longer valid after the
    // pop.
    uint8_t vargvslot = ci._vargvslot;
    _callsstack.pop_back();
    if (vargvslot) RecycleVargv(vargvslot);
}

// A vargv that grew past this many values is not kept for reuse.
static constexpr size_t kMaxCachedVargv = 32;

// The vargv array of a call: a cached one that nothing holds but the cache
// (the call that used it has returned), else a new array, kept in a free
// cache slot when there is one. `slot` answers 1 + the cache slot, 0 none.
SQArray *SQVM::TakeVargv(uint8_t &slot)
{
    int freeslot = -1;
    // A cached array that the cache alone references (_uiRef 1) belongs to a call that has
    // returned, so it can be reused. Slot numbers are 1-based, so 0 means the array is not cached.
    for (int k = 0; k < kVargvCache; ++k) {
        const SQObjectPtr &c = _vargvcache[k];
        if (c._type != OT_ARRAY) {
            if (freeslot < 0) freeslot = k;
        } else if (_array(c)->_uiRef == 1) {
            slot = (uint8_t)(k + 1);
            return _array(c);
        }
    }
    SQArray *a = SQArray::Create(_sharedstate, 0);
    if (freeslot >= 0) {
        _vargvcache[freeslot] = SQObjectPtr(a);
        slot = (uint8_t)(freeslot + 1);
    } else {
        slot = 0;
    }
    return a;
}

// A call whose vargv came from cache slot `slot` - 1 has ended: empty the
// array for a later call, or forget it when the script kept it (stored,
// weakly referenced) or it grew large. The slot is left empty while the
// values are released, as releasing them may run code that calls with
// variable arguments again.
void SQVM::RecycleVargv(uint8_t slot)
{
    SQObjectPtr &c = _vargvcache[slot - 1];
    if (c._type != OT_ARRAY) return;
    SQObjectPtr hold = std::move(c);
    SQArray *a = _array(hold);
    // Arrays the script kept, arrays that are weakly referenced, or arrays grown past 32 entries
    // leave the cache. `hold` drops the cache's reference when the function returns.
    if (a->_uiRef != 1 || a->_weakref || a->_values.capacity() > kMaxCachedVargv) return;
    // Each value is moved into a temporary and released at once, while the array is out of its
    // slot.
    for (SQObjectPtr &v : a->_values) SQObjectPtr dropped = std::move(v);
    a->_values.clear();
    SQObjectPtr &again = _vargvcache[slot - 1];
    // Rechecked because releasing the values may have filled the slot or taken a reference to the
    // array.
    if (again._type == OT_NULL && a->_uiRef == 1 && !a->_weakref) again = std::move(hold);
}

bool SQVM::CallNative(SQNativeClosure *nc, SQInteger nargs, SQInteger newbase, SQObjectPtr &retval, bool &suspend)
{
    suspend = false;
    SQInteger nparamscheck = nc->_nparamscheck;
    // _nparamscheck: a positive value needs that exact count, a negative value is a minimum, and 0
    // skips the check. -2 accepts 2 or more arguments.
    if ((nparamscheck > 0 && nargs != nparamscheck) || (nparamscheck < 0 && nargs < -nparamscheck)) {
        Raise_Error("wrong number of parameters");
        return false;
    }
    if (!nc->_typecheck.empty()) {
        // Checks only the first min(nargs, mask count) parameters. A mask of -1 accepts any type,
        // and the reported parameter number is the 0-based position, with this at 0.
        SQInteger n = std::min(nargs, (SQInteger)nc->_typecheck.size());
        for (SQInteger i = 0; i < n; ++i) {
            SQInteger mask = nc->_typecheck[(size_t)i];
            SQObjectType t = _stack[(size_t)(newbase + i)]._type;
            if (mask != -1 && !(_RAW_TYPE(t) & mask)) {
                Raise_ParamTypeError(i, mask, t);
                return false;
            }
        }
    }
    // Counts both native calls and nested Execute calls, the calls that recurse on the C stack.
    if (_nnativecalls + 1 > SQ_MAX_NATIVE_CALLS) {
        Raise_Error("Native stack overflow");
        return false;
    }
    SQInteger nouters = (SQInteger)nc->_outervalues.size();
    // Gives the native function 64 free slots beyond its arguments and outer values.
    if (!EnsureStack(newbase + nargs + nouters + 64 - _top) || (SQInteger)_callsstack.size() >= MaxFrames()) {
        Raise_Error("stack overflow");
        return false;
    }
    if (newbase + nargs + nouters + 64 > (SQInteger)_stack.size()) GrowStack(newbase + nargs + nouters + 64);
    _callsstack.emplace_back();
    SQCallInfo &ci = _callsstack.back();
    ci._closure = SQObjectPtr(nc);
    ci._native = true;
    ci._prevstackbase = _stackbase;
    ci._prevtop = _top;
    ci._etraps = (SQInteger)_etraps.size();
    _stackbase = newbase;
    _top = newbase + nargs;
    // Outer values are pushed after the arguments, so the function finds them at indexes nargs and
    // up.
    for (SQInteger i = 0; i < nouters; ++i) _stack[(size_t)_top++] = nc->_outervalues[(size_t)i];
    if (nc->_env._type == OT_WEAKREF) _stack[(size_t)newbase] = _weakref(nc->_env)->_obj;
    _nnativecalls++;
    // Cleared before the call, so only caps hit during this call turn into its failure.
    _deferrederror.Null();
    SQInteger ret = nc->_function(this);
    _nnativecalls--;
    bool ok = true;
    if (_deferrederror._type != OT_NULL && ret != SQ_SUSPEND_FLAG) {
        // an API call hit a cap the function did not report
        _lasterror = std::move(_deferrederror);
        _deferrederror.Null();
        ret = SQ_ERROR;
    } else if (ret >= 0) {
        _uncatchable = false; // the function dealt with what its calls raised
    }
    if (ret == SQ_SUSPEND_FLAG) {
        suspend = true;
        // A suspending native may leave a value above this to hand back. With only this on the
        // stack, the value is null.
        if (_top > _stackbase + 1) retval = _stack[(size_t)_top - 1];
        else retval.Null();
    } else if (ret < 0) {
        ok = false;
    } else if (ret > 0) {
        retval = _stack[(size_t)_top - 1];
    } else {
        retval.Null();
    }
    // The frame reference is taken again, because the native function may have pushed frames and
    // moved the call stack vector.
    SQCallInfo &ci2 = _callsstack.back();
    ClearRange(this, _stackbase, _top);
    _stackbase = ci2._prevstackbase;
    _top = ci2._prevtop;
    _callsstack.pop_back();
    return ok;
}

bool SQVM::Call(const SQObject &closure, SQInteger nparams, SQInteger stackbase, SQObjectPtr &outres, bool raiseerror,
                bool *nativesuspended)
{
    if (nativesuspended) *nativesuspended = false;
    switch (closure._type) {
    case OT_CLOSURE: {
        // stack[stackbase..] holds this and the arguments; the frame starts there
        SQInteger savedtop = _top;
        // Raises _top to cover this and the arguments so that Execute sees them. A suspended VM
        // keeps its top for WakeUp.
        if (_top < stackbase + nparams) _top = stackbase + nparams;
        bool ok = Execute(closure, nparams, stackbase, outres, raiseerror, false);
        if (_state != SQ_VMSTATE_SUSPENDED) _top = savedtop;
        return ok;
    }
    case OT_NATIVECLOSURE: {
        bool suspend;
        SQInteger savedtop = _top;
        bool ok = CallNative(_nativeclosure(closure), nparams, stackbase, outres, suspend);
        _top = savedtop;
        if (nativesuspended) *nativesuspended = ok && suspend;
        if (!ok && raiseerror && _lasterror._type != OT_NULL) {
            // errors from natives called directly still reach the handler
            CallErrorHandler(_lasterror);
        }
        return ok;
    }
    // Calling a class creates an instance. The constructor, if any, runs with the instance in the
    // this slot, its return value is ignored, and the result is the instance.
    case OT_CLASS: {
        SQObjectPtr constr;
        SQObjectPtr inst;
        if (!CreateClassInstance(_class(closure), inst, constr)) return false;
        if (constr._type != OT_NULL) {
            _stack[(size_t)stackbase] = inst;
            SQObjectPtr dummy;
            if (!Call(constr, nparams, stackbase, dummy, raiseerror)) return false;
        }
        outres = inst;
        return true;
    }
    case OT_TABLE:
    case OT_USERDATA:
    case OT_INSTANCE: {
        SQObjectPtr mm;
        SQObjectPtr self(closure);
        if (GetMetaMethod(self, MT_CALL, mm)) {
            // _call(env, args...) with this = the object
            EnsureStack(1);
            // The arguments shift up one slot, and the object becomes this. The old this becomes
            // the first argument, so obj(5) with env e turns [e, 5] into [obj, e, 5] with three
            // parameters.
            for (SQInteger i = stackbase + nparams; i > stackbase; --i)
                _stack[(size_t)i] = std::move(_stack[(size_t)i - 1]);
            _stack[(size_t)stackbase] = self;
            if (_top < stackbase + nparams + 1) _top = stackbase + nparams + 1;
            return Call(mm, nparams + 1, stackbase, outres, raiseerror);
        }
    } // fallthrough
    default: Raise_Error("attempt to call '%s'", sq_typename(closure)); return false;
    }
}

bool SQVM::CallMetaMethod(const SQObjectPtr &closure, SQInteger nparams, SQObjectPtr &outres)
{
    // arguments are the top nparams values
    SQObjectPtr c = closure;
    // The copy in c keeps the callee alive even if its only other reference is a slot this call
    // overwrites. The arguments are popped whether or not the call succeeds.
    bool ok = Call(c, nparams, _top - nparams, outres, false);
    Pop(nparams);
    return ok;
}

// ---------------------------------------------------------------------------
// debug hook
// ---------------------------------------------------------------------------

static void CallDebugHook(SQVM *v, SQInteger type, SQFunctionProto *p, SQInteger line)
{
    SQSharedState *ss = v->_sharedstate;
    // Set for the whole hook call. The checks in StartCall, the return path and L_LINE skip hooks
    // while it is set, so a hook's own code does not report itself.
    v->_debughook_running = true;
    const SQChar *src = p->_sourcename._type == OT_STRING ? _stringval(p->_sourcename) : "unknown";
    const SQChar *fname = p->_name._type == OT_STRING ? _stringval(p->_name) : nullptr;
    // A native hook takes precedence. The closure hook gets the root table, the event character,
    // the source, the line and the function name (or null), and _lasterror is restored afterwards.
    if (ss->_debughook_native) {
        ss->_debughook_native(v, type, src, line, fname);
    } else {
        SQObjectPtr hook = ss->_debughook_closure;
        SQObjectPtr saved = v->_lasterror;
        SQInteger base = v->_top;
        v->Push(v->_roottable);
        v->Push(SQObjectPtr(type));
        v->Push(p->_sourcename);
        v->Push(SQObjectPtr(line));
        if (fname) v->Push(p->_name);
        else v->PushNull();
        SQObjectPtr dummy;
        v->Call(hook, 5, base, dummy, false);
        v->Pop(5);
        v->_lasterror = saved;
    }
    v->_debughook_running = false;
}

// ---------------------------------------------------------------------------
// generators
// ---------------------------------------------------------------------------

bool SQVM::Resume(SQGenerator *g, SQInteger target)
{
    if (g->_state == SQ_GEN_DEAD) {
        Raise_Error("resuming dead generator");
        return false;
    }
    if (g->_state == SQ_GEN_RUNNING) {
        Raise_Error("resuming active generator");
        return false;
    }
    SQInteger size = (SQInteger)g->_stack.size();
    // The generator's saved frame is placed at the current top. Its values are moved out, so the
    // generator holds none of them while it runs.
    SQInteger newbase = _top;
    if (newbase + size + 8 > (SQInteger)_stack.size() && !GrowStack(newbase + size + 8)) {
        Raise_Error("stack overflow");
        return false;
    }
    for (SQInteger i = 0; i < size; ++i) _stack[(size_t)(newbase + i)] = std::move(g->_stack[(size_t)i]);
    _callsstack.emplace_back();
    SQCallInfo &ci = _callsstack.back();
    ci._closure = g->_closure;
    ci._ip = g->_ip;
    ci._literals = _closure(g->_closure)->Proto()->_literals.data();
    ci._prevstackbase = _stackbase;
    ci._prevtop = _top;
    ci._target = target;
    ci._etraps = (SQInteger)_etraps.size();
    ci._generator = g;
    SQInteger depth = (SQInteger)_callsstack.size() - 1;
    // Saved traps are rebased onto the new base, top and frame depth, since each resume can place
    // the frame at a different position.
    for (auto &t : g->_traps) {
        SQExceptionTrap nt = t;
        nt.stackbase = newbase;
        nt.top = newbase + size;
        nt.callsdepth = depth;
        _etraps.push_back(nt);
    }
    g->_traps.clear();
    _stackbase = newbase;
    _top = newbase + size;
    g->_state = SQ_GEN_RUNNING;
    return true;
}

// ---------------------------------------------------------------------------
// the loop
// ---------------------------------------------------------------------------

bool SQVM::Execute(const SQObject &closure, SQInteger nargs, SQInteger stackbase, SQObjectPtr &outres,
                   bool raiseerror, bool resume)
{
    if (_nnativecalls + 1 > SQ_MAX_NATIVE_CALLS) {
        Raise_Error("Native stack overflow");
        return false;
    }
    // Only the outermost Execute clears _uncatchable. Nested runs keep it, so an uncatchable error
    // passes through native calls to the top.
    if (_nexecutes == 0) _uncatchable = false;
    _nnativecalls++;
    _nexecutes++;
    SQInteger savedstate = _state;
    _state = SQ_VMSTATE_RUNNING;
    SQInteger entryframe;
    if (resume) {
        // On resume, the frames already on the call stack continue. The entry frame index comes
        // from the value saved when the VM suspended.
        entryframe = _suspend_varparams; // frame index saved at suspension
    } else {
        entryframe = (SQInteger)_callsstack.size();
        // keep holds the callee alive across StartCall, even if its only reference is a stack
        // slot.
        SQObjectPtr keep(closure);
        if (closure._type == OT_GENERATOR) {
            if (!Resume(_generator(closure), -1)) {
                _nnativecalls--;
                _nexecutes--;
                _state = savedstate;
                return false;
            }
        } else {
            if (!StartCall(_closure(closure), -1, nargs, stackbase, false)) {
                _nnativecalls--;
                _nexecutes--;
                _state = savedstate;
                if (raiseerror) CallErrorHandler(_lasterror);
                return false;
            }
            if ((SQInteger)_callsstack.size() == entryframe) {
                // a generator function: the generator was produced, no frame
                outres = _lasterror;
                _lasterror.Null();
                _nnativecalls--;
                _nexecutes--;
                _state = savedstate;
                return true;
            }
        }
        // The root flag marks the frame whose return leaves this Execute. Tail calls and the fast
        // return path refuse root frames for that reason.
        _callsstack.back()._root = true;
    }

    SQCallInfo *ci = &_callsstack.back();
    const SQInstruction *ip = ci->_ip;
    const std::atomic<int> *pending = &_sharedstate->_pending;
    const SQObjectPtr *K = ci->_literals;
    SQObjectPtr *R = _stack.data() + _stackbase;
    SQObjectPtr tmp;

// R must be recomputed after anything that can resize _stack, such as calls, metamethods and
// hooks, because resizing moves the slots. SAVEIP stores ip so that errors, hooks and suspension
// see the current instruction.
#define REFRESH() (R = _stack.data() + _stackbase)
#define SAVEIP() (ci->_ip = ip)
#define RELOAD()                                                                                                      \
    do {                                                                                                              \
        ci = &_callsstack.back();                                                                                    \
        ip = ci->_ip;                                                                                                 \
        K = ci->_literals;                                                                                            \
        REFRESH();                                                                                                    \
    } while (0)

    // every byte value has an entry: no range check per instruction
#define SQ_OP_LABEL(name, doc) &&L_##name,
#define SQ_INV4 &&L_INVALID, &&L_INVALID, &&L_INVALID, &&L_INVALID,
#define SQ_INV16 SQ_INV4 SQ_INV4 SQ_INV4 SQ_INV4
    // 75 instruction labels plus eleven runs of 16, one of 4 and one extra invalid entry make 256.
    // Any opcode byte without an instruction lands on L_INVALID.
    static const void *const kDispatch[256] = {
        SQ_OPCODES(SQ_OP_LABEL)
        SQ_INV16 SQ_INV16 SQ_INV16 SQ_INV16 SQ_INV16 SQ_INV16 SQ_INV16 SQ_INV16 SQ_INV16 SQ_INV16 SQ_INV16
        SQ_INV4 &&L_INVALID
    };
#undef SQ_OP_LABEL
#undef SQ_INV4
#undef SQ_INV16
    static_assert(OP_COUNT_ == 75, "pad the dispatch table to 256 entries for the new instruction count");
    SQInstruction i;
#define DISPATCH()                                                                                            \
    do {                                                                                                      \
        i = *ip++;                                                                                            \
        goto *kDispatch[i.op];                                                                                \
    } while (0)
#define NEXT() goto next
    // Ops with counted locals leave through NEXT(): an ordinary goto runs
    // their destructors, a computed one would not.
next:
    DISPATCH();
    {
        // bx indexes the literal array of the current function.
        L_LOADK: R[i.a] = K[i.bx()]; DISPATCH();
        L_LOADINT: R[i.a].SetInteger(i.sbx()); DISPATCH();
        L_LOADFLOAT: {
            uint32_t bits = i.bx();
            SQFloat f;
            memcpy(&f, &bits, 4);
            R[i.a].SetFloat(f);
            DISPATCH();
        }
        L_LOADNULLS:
            // Nulls b consecutive registers starting at register a.
            for (int n = 0; n < i.b; ++n) R[i.a + n].Null();
            DISPATCH();
        L_LOADBOOL: R[i.a].SetBool(i.b != 0); DISPATCH();
        L_LOADROOT: {
            SQClosure *c = _closure(ci->_closure);
            // A closure whose root is a weak reference to a live table reads that table. Otherwise
            // it reads the VM's root table.
            if (c->_root._type == OT_WEAKREF && _weakref(c->_root)->_obj._type == OT_TABLE)
                R[i.a] = _weakref(c->_root)->_obj;
            else
                R[i.a] = _roottable;
            DISPATCH();
        }
        L_MOVE: R[i.a] = R[i.b]; DISPATCH();
        L_GETOUTER: {
            SQClosure *c = _closure(ci->_closure);
            R[i.a] = _outer(c->_outervalues[i.b])->Ref();
            DISPATCH();
        }
        L_SETOUTER: {
            SQClosure *c = _closure(ci->_closure);
            _outer(c->_outervalues[i.b])->Ref() = R[i.a];
            DISPATCH();
        }
        L_GETK: {
            const SQObjectPtr &self = R[i.b];
            const SQObjectPtr &key = K[i.c];
            // The fast path covers a table's own keys and instance lookups. Misses (delegates,
            // metamethods, other types) go through the general Get.
            if (self._type == OT_TABLE) {
                SQTable::Node *n = _table(self)->Find(key);
                if (n) {
                    R[i.a] = sq_realval(n->val);
                    NEXT();
                }
            } else if (self._type == OT_INSTANCE) {
                if (_instance(self)->Get(key, tmp)) {
                    R[i.a] = std::move(tmp);
                    NEXT();
                }
            }
            SAVEIP();
            if (self._type == OT_NULL && i.d) {
                // `this.x` with a null environment reads the root table
                SQObjectPtr k = key;
                if (!TryGetGlobal(k, tmp, 0)) goto error;
            } else {
                SQObjectPtr s = self, k = key;
                if (!Get(s, k, tmp, false, false)) goto error;
            }
            // The general Get can run script code that grows the stack, so R is refreshed before
            // the store. The same pattern follows every slow path below.
            REFRESH();
            R[i.a] = std::move(tmp);
            NEXT();
        }
        L_GET: {
            const SQObjectPtr &self = R[i.b];
            const SQObjectPtr &key = R[i.c];
            if (self._type == OT_ARRAY && key._type == OT_INTEGER) {
                SQArray *a = _array(self);
                SQInteger idx = _integer(key);
                // The unsigned cast folds in the negative check: index -1 becomes huge and fails
                // here. Out-of-range and negative indexes then reach Get, which raises or handles
                // them.
                if ((SQUnsignedInteger)idx < a->_values.size()) {
                    R[i.a] = sq_realval(a->_values[(size_t)idx]);
                    NEXT();
                }
            } else if (self._type == OT_TABLE) {
                SQTable::Node *n = _table(self)->Find(key);
                if (n) {
                    R[i.a] = sq_realval(n->val);
                    NEXT();
                }
            }
            SAVEIP();
            {
                SQObjectPtr s = self, k = key;
                if (!Get(s, k, tmp, false, false)) goto error;
            }
            REFRESH();
            R[i.a] = std::move(tmp);
            NEXT();
        }
        L_SET: {
            SQObjectPtr &self = R[i.a];
            const SQObjectPtr &key = R[i.b];
            if (self._type == OT_ARRAY && key._type == OT_INTEGER) {
                SQArray *a = _array(self);
                SQInteger idx = _integer(key);
                // Stores only into existing elements. Appending or out-of-range writes go through
                // Set.
                if ((SQUnsignedInteger)idx < a->_values.size()) {
                    a->_values[(size_t)idx] = R[i.c];
                    NEXT();
                }
            } else if (self._type == OT_TABLE) {
                SQTable::Node *n = _table(self)->Find(key);
                if (n) {
                    n->val = R[i.c];
                    NEXT();
                }
            }
            SAVEIP();
            {
                SQObjectPtr s = self, k = key, v = R[i.c];
                if (!Set(s, k, v)) goto error;
            }
            REFRESH();
            NEXT();
        }
        L_NEWSLOT: {
            SAVEIP();
            SQObjectPtr s = R[i.a], k = R[i.b], v = R[i.c];
            // Bit 4 of d selects NewSlotA. With bit 2 the attributes come from the register after
            // the value, and bit 1 is passed on as its flag.
            if (i.d & 4) {
                SQObjectPtr attrs;
                if (i.d & 2) attrs = R[i.c + 1];
                if (!NewSlotA(s, k, v, attrs, (i.d & 1) != 0, false)) goto error;
            } else {
                // A table without a delegate takes the key directly, after the null-key and
                // size-limit checks. Everything else goes through NewSlot, which can reach
                // delegates and metamethods.
                if (s._type == OT_TABLE && !_table(s)->_delegate) {
                    if (k._type == OT_NULL) {
                        Raise_Error("null cannot be used as index");
                        goto error;
                    }
                    if (!TableNewSlot(_table(s), k, v)) goto error;
                } else if (!NewSlot(s, k, v, false)) {
                    goto error;
                }
            }
            REFRESH();
            NEXT();
        }
        L_DELETE: {
            SAVEIP();
            SQObjectPtr s = R[i.b], k = R[i.c];
            if (!DeleteSlot(s, k, tmp)) goto error;
            REFRESH();
            R[i.a] = std::move(tmp);
            NEXT();
        }
        L_GETGLOBAL: {
            const SQObjectPtr &key = K[i.bx()];
            // R[0] is this. A global read first checks this, then falls back to TryGetGlobal.
            const SQObjectPtr &self = R[0];
            if (self._type == OT_TABLE) {
                SQTable::Node *n = _table(self)->Find(key);
                if (n) {
                    R[i.a] = sq_realval(n->val);
                    NEXT();
                }
            } else if (self._type == OT_INSTANCE) {
                if (_instance(self)->Get(key, tmp)) {
                    R[i.a] = std::move(tmp);
                    NEXT();
                }
            }
            SAVEIP();
            {
                SQObjectPtr k = key;
                if (!TryGetGlobal(k, tmp, 0)) goto error;
            }
            REFRESH();
            R[i.a] = std::move(tmp);
            NEXT();
        }
        L_SETGLOBAL: {
            SAVEIP();
            SQObjectPtr key = K[i.bx()];
            SQObjectPtr val = R[i.a];
            SQObjectPtr self = R[0];
            bool done = false;
            // An assignment to an undeclared name first looks for the key in this: in a table and
            // its delegate chain, or in a class's members. If found, the value is stored there.
            if (self._type == OT_TABLE || self._type == OT_INSTANCE || self._type == OT_CLASS ||
                self._type == OT_USERDATA) {
                bool has = false;
                if (self._type == OT_TABLE) {
                    for (SQTable *t = _table(self); t; t = t->_delegate)
                        if (t->Find(key)) has = true;
                } else if (self._type == OT_INSTANCE) {
                    has = _instance(self)->_class->_members->Find(key) != nullptr;
                } else if (self._type == OT_CLASS) {
                    has = _class(self)->_members->Find(key) != nullptr;
                }
                if (has) {
                    if (!Set(self, key, val)) goto error;
                    done = true;
                }
            }
            if (!done) {
                SQClosure *c = _closure(ci->_closure);
                SQObjectPtr root = _roottable;
                if (c->_root._type == OT_WEAKREF && _weakref(c->_root)->_obj._type == OT_TABLE)
                    root = _weakref(c->_root)->_obj;
                // Otherwise only an existing key of the root table is updated, so a new global is
                // never created here. Failing that, Set on a non-table this or a table with a
                // delegate can reach _set; a plain table raises the index error.
                if (!_table(root)->Set(key, val)) {
                    // maybe this has a _set metamethod
                    if (self._type != OT_NULL && self._type != OT_TABLE) {
                        if (!Set(self, key, val)) goto error;
                    } else if (self._type == OT_TABLE && _table(self)->_delegate) {
                        if (!Set(self, key, val)) goto error;
                    } else {
                        Raise_IdxError(key);
                        goto error;
                    }
                }
            }
            REFRESH();
            NEXT();
        }
        // integers and floats in each instruction's own handler
#define SQ_ARITH_FAST(LABEL, OPER)                                                                              \
    LABEL: {                                                                                                     \
        const SQObjectPtr &a = R[i.b], &b = R[i.c];                                                              \
        if (a._type == OT_INTEGER && b._type == OT_INTEGER) {                                                    \
            R[i.a].SetInteger((SQInteger)((SQUnsignedInteger)_integer(a) OPER(SQUnsignedInteger) _integer(b)));  \
            DISPATCH();                                                                                          \
        }                                                                                                        \
        if ((a._type | b._type) == (OT_INTEGER | OT_FLOAT) || (a._type == OT_FLOAT && b._type == OT_FLOAT)) {   \
            R[i.a].SetFloat(sq_tofloat(a) OPER sq_tofloat(b));                                                  \
            DISPATCH();                                                                                          \
        }                                                                                                        \
        goto L_ARITH_SLOW;                                                                                       \
    }
        // Integer results are computed in unsigned arithmetic, so overflow wraps without undefined
        // behaviour: the largest integer plus 1 gives the smallest. Integer and float operands,
        // mixed or not, give a float. Any other operand goes to L_ARITH_SLOW.
        SQ_ARITH_FAST(L_ADD, +)
        SQ_ARITH_FAST(L_SUB, -)
        SQ_ARITH_FAST(L_MUL, *)
#undef SQ_ARITH_FAST
        L_ARITH_SLOW: {
            // i.op tells Arith which operation to apply, so one slow path serves every arithmetic
            // instruction.
            const SQObjectPtr &a = R[i.b], &b = R[i.c];
            SAVEIP();
            {
                SQObjectPtr x = a, y = b;
                if (!Arith(i.op, tmp, x, y)) goto error;
            }
            REFRESH();
            R[i.a] = std::move(tmp);
            NEXT();
        }
        L_DIV:
        L_MOD: {
            const SQObjectPtr &a = R[i.b], &b = R[i.c];
            // Integer division and modulo take the fast path only for positive divisors. A zero
            // divisor, which must raise, and a negative one go through Arith, as does float
            // modulo.
            if (a._type == OT_INTEGER && b._type == OT_INTEGER && _integer(b) > 0) {
                R[i.a].SetInteger(i.op == OP_MOD ? _integer(a) % _integer(b) : _integer(a) / _integer(b));
                NEXT();
            }
            if (i.op == OP_DIV &&
                ((a._type | b._type) == (OT_INTEGER | OT_FLOAT) || (a._type == OT_FLOAT && b._type == OT_FLOAT))) {
                R[i.a].SetFloat(sq_tofloat(a) / sq_tofloat(b));
                NEXT();
            }
            SAVEIP();
            SQObjectPtr x = R[i.b], y = R[i.c];
            if (!Arith(i.op, tmp, x, y)) goto error;
            REFRESH();
            R[i.a] = std::move(tmp);
            NEXT();
        }
        L_ADDI: {
            const SQObjectPtr &a = R[i.b];
            // d is a signed 8-bit immediate from -128 to 127. The fast path always adds it. The
            // slow path for c set calls subtraction with -d, so x - 3 (d = -3) reaches _sub with
            // 3.
            SQInteger d = (int8_t)i.d;
            if (a._type == OT_INTEGER) {
                R[i.a].SetInteger((SQInteger)((SQUnsignedInteger)_integer(a) + (SQUnsignedInteger)d));
                NEXT();
            }
            if (a._type == OT_FLOAT) {
                R[i.a].SetFloat(_float(a) + (SQFloat)d);
                NEXT();
            }
            SAVEIP();
            {
                SQObjectPtr x = a;
                bool ok = i.c ? Arith(OP_SUB, tmp, x, SQObjectPtr(-d)) : Arith(OP_ADD, tmp, x, SQObjectPtr(d));
                if (!ok) goto error;
            }
            REFRESH();
            R[i.a] = std::move(tmp);
            NEXT();
        }
#define SQ_BITWISE_FAST(LABEL, EXPR)                                                                            \
    LABEL:                                                                                                       \
        if (R[i.b]._type == OT_INTEGER && R[i.c]._type == OT_INTEGER) {                                          \
            SQInteger x = _integer(R[i.b]), y = _integer(R[i.c]);                                                \
            R[i.a].SetInteger(EXPR);                                                                             \
            DISPATCH();                                                                                          \
        }                                                                                                        \
        goto L_BITWISE_SLOW;
        // Integer pairs are handled inline. Other operands fall into the shared slow path, which
        // tries the integer case again and then calls BitwiseOp.
        SQ_BITWISE_FAST(L_BAND, x & y)
        SQ_BITWISE_FAST(L_BOR, x | y)
        SQ_BITWISE_FAST(L_BXOR, x ^ y)
#undef SQ_BITWISE_FAST
        L_SHL:
        L_SHR:
        L_USHR:
        L_BITWISE_SLOW: {
            const SQObjectPtr &a = R[i.b], &b = R[i.c];
            if (a._type == OT_INTEGER && b._type == OT_INTEGER) {
                SQInteger x = _integer(a), y = _integer(b), r;
                switch (i.op) {
                case OP_BAND: r = x & y; break;
                case OP_BOR: r = x | y; break;
                case OP_BXOR: r = x ^ y; break;
                // Shift counts are masked to 0..63, so a shift by 64 shifts by 0. Left shift works
                // in unsigned to avoid overflow, shift right keeps the sign, and the last case is
                // the unsigned shift.
                case OP_SHL: r = (SQInteger)((SQUnsignedInteger)x << (y & 63)); break;
                case OP_SHR: r = x >> (y & 63); break;
                default: r = (SQInteger)((SQUnsignedInteger)x >> (y & 63)); break;
                }
                R[i.a].SetInteger(r);
                NEXT();
            }
            SAVEIP();
            SQObjectPtr x = R[i.b], y = R[i.c];
            if (!BitwiseOp(i.op, tmp, x, y)) goto error;
            R[i.a] = std::move(tmp);
            NEXT();
        }
        L_EQ:
        L_NE: {
            // Equality never fails and runs no script code, so it needs no SAVEIP or REFRESH.
            bool eq = IsEqual(R[i.b], R[i.c]);
            R[i.a].SetBool(i.op == OP_EQ ? eq : !eq);
            DISPATCH();
        }
        L_LT:
        L_LE:
        L_GT:
        L_GE: {
            const SQObjectPtr &a = R[i.b], &b = R[i.c];
            bool res;
            // Integer pairs are compared inline. Everything else goes through CmpOp, which may
            // call _cmp or raise a comparison error.
            if (a._type == OT_INTEGER && b._type == OT_INTEGER) {
                SQInteger x = _integer(a), y = _integer(b);
                switch (i.op) {
                case OP_LT: res = x < y; break;
                case OP_LE: res = x <= y; break;
                case OP_GT: res = x > y; break;
                default: res = x >= y; break;
                }
            } else {
                SAVEIP();
                SQObjectPtr x = a, y = b;
                if (!CmpOp(i.op, x, y, res)) goto error;
                REFRESH();
            }
            R[i.a].SetBool(res);
            NEXT();
        }
        L_CMP3: {
            if (R[i.b]._type == OT_INTEGER && R[i.c]._type == OT_INTEGER) {
                SQInteger x = _integer(R[i.b]), y = _integer(R[i.c]);
                // A three-way result: -1, 0 or 1.
                R[i.a].SetInteger(x < y ? -1 : (x > y ? 1 : 0));
                DISPATCH();
            }
            SAVEIP();
            SQObjectPtr x = R[i.b], y = R[i.c];
            SQInteger r;
            if (!ObjCmp(x, y, r)) goto error;
            REFRESH();
            R[i.a].SetInteger(r);
            NEXT();
        }
// Compares R[a] with register d or the signed 8-bit immediate d, and jumps by sbx when the
// comparison is false, so the true case falls through. JLTI with d 10 and x 12 jumps, because 12 <
// 10 fails.
#define SQ_CMPJUMP(LABEL, OPER, CMPOP, RIGHT)                                                                  \
    LABEL: {                                                                                                     \
        const SQObjectPtr &x = R[i.a];                                                                           \
        if (x._type == OT_INTEGER && RIGHT##_INT) {                                                              \
            if (!(_integer(x) OPER RIGHT##_IVAL)) ip += i.sbx();                                                 \
            DISPATCH();                                                                                          \
        }                                                                                                        \
        SAVEIP();                                                                                                \
        {                                                                                                        \
            SQObjectPtr a = x, b = RIGHT##_OBJ;                                                                  \
            bool res;                                                                                            \
            if (!CmpOp(CMPOP, a, b, res)) goto error;                                                            \
            REFRESH();                                                                                           \
            if (!res) ip += i.sbx();                                                                             \
        }                                                                                                        \
        NEXT();                                                                                                  \
    }
#define REG_INT (R[i.d]._type == OT_INTEGER)
#define REG_IVAL _integer(R[i.d])
#define REG_OBJ R[i.d]
#define IMM_INT true
#define IMM_IVAL ((SQInteger)(int8_t)i.d)
#define IMM_OBJ SQObjectPtr((SQInteger)(int8_t)i.d)
        SQ_CMPJUMP(L_JLT, <, OP_LT, REG)
        SQ_CMPJUMP(L_JLE, <=, OP_LE, REG)
        SQ_CMPJUMP(L_JGT, >, OP_GT, REG)
        SQ_CMPJUMP(L_JGE, >=, OP_GE, REG)
        SQ_CMPJUMP(L_JLTI, <, OP_LT, IMM)
        SQ_CMPJUMP(L_JLEI, <=, OP_LE, IMM)
        SQ_CMPJUMP(L_JGTI, >, OP_GT, IMM)
        SQ_CMPJUMP(L_JGEI, >=, OP_GE, IMM)
#undef SQ_CMPJUMP
#undef REG_INT
#undef REG_IVAL
#undef REG_OBJ
#undef IMM_INT
#undef IMM_IVAL
#undef IMM_OBJ
        L_IN: {
            SAVEIP();
            SQObjectPtr k = R[i.b], o = R[i.c];
            bool res = false;
            // Arrays and strings accept an integer or float key within range, where the unsigned
            // cast rejects negatives. Tables, classes and instances check their own keys or
            // members without delegates. Other types try Get.
            switch (o._type) {
            case OT_TABLE: res = _table(o)->Find(k) != nullptr; break;
            case OT_ARRAY:
                res = (k._type == OT_INTEGER || k._type == OT_FLOAT) &&
                      (SQUnsignedInteger)sq_tointeger(k) < _array(o)->_values.size();
                break;
            case OT_CLASS: res = _class(o)->_members->Find(k) != nullptr; break;
            case OT_INSTANCE: res = _instance(o)->_class->_members->Find(k) != nullptr; break;
            case OT_STRING:
                res = (k._type == OT_INTEGER || k._type == OT_FLOAT) &&
                      (SQUnsignedInteger)sq_tointeger(k) < (SQUnsignedInteger)_string(o)->_len;
                break;
            default: {
                SQObjectPtr dummy;
                res = Get(o, k, dummy, true, false);
                // Get's error is discarded, because `in` answers false rather than failing.
                _lasterror.Null();
            }
            }
            REFRESH();
            R[i.a].SetBool(res);
            NEXT();
        }
        L_INSTANCEOF: {
            SAVEIP();
            bool res;
            SQObjectPtr a = R[i.b], b = R[i.c];
            if (!Instanceof(a, b, res)) goto error;
            R[i.a].SetBool(res);
            NEXT();
        }
        L_NOT: R[i.a].SetBool(sq_isfalse(R[i.b])); DISPATCH();
        L_NEG: {
            SAVEIP();
            SQObjectPtr x = R[i.b];
            if (!Negate(x, tmp)) goto error;
            REFRESH();
            R[i.a] = std::move(tmp);
            NEXT();
        }
        L_BNOT: {
            // Bitwise not has no metamethod path: anything but an integer is an error.
            if (R[i.b]._type != OT_INTEGER) {
                Raise_Error("attempt to perform a bitwise op on a %s", sq_typename(R[i.b]));
                goto error;
            }
            R[i.a].SetInteger(~_integer(R[i.b]));
            DISPATCH();
        }
        L_TYPEOF: {
            SAVEIP();
            SQObjectPtr x = R[i.b];
            if (!TypeOf(x, tmp)) goto error;
            REFRESH();
            R[i.a] = std::move(tmp);
            NEXT();
        }
        L_CLONE: {
            SAVEIP();
            SQObjectPtr x = R[i.b];
            if (!Clone(x, tmp)) goto error;
            REFRESH();
            R[i.a] = std::move(tmp);
            NEXT();
        }
        L_RESUME: {
            SAVEIP();
            if (R[i.b]._type != OT_GENERATOR) {
                Raise_Error("trying to resume a '%s',only genenerator can be resumed", sq_typename(R[i.b]));
                goto error;
            }
            SQObjectPtr g = R[i.b];
            // The generator's frame goes on top of the call stack, and its yielded or returned
            // value lands in register a of this frame. RELOAD switches to the generator's frame.
            if (!Resume(_generator(g), i.a)) goto error;
            RELOAD();
            NEXT();
        }
        L_JMP:
            // Only backward jumps poll the pending flags, so every loop can be interrupted or
            // budgeted while forward jumps stay cheap.
            if (i.sbx() < 0 && pending->load(std::memory_order_relaxed)) {
                SAVEIP();
                if (!ServicePending()) goto error;
            }
            ip += i.sbx();
            DISPATCH();
        L_JZ:
            if (sq_isfalse(R[i.a])) ip += i.sbx();
            DISPATCH();
        L_JNZ:
            if (!sq_isfalse(R[i.a])) {
                if (i.sbx() < 0 && pending->load(std::memory_order_relaxed)) {
                    SAVEIP();
                    if (!ServicePending()) goto error;
                }
                ip += i.sbx();
            }
            DISPATCH();
        L_PREPCALLK:
        L_PREPCALL: {
            SQObjectPtr self = R[i.b];
            // Looks up the method and stores it in R[a]. Its object goes in R[a+1], the slot that
            // becomes this of the frame the following call builds.
            SQObjectPtr key = i.op == OP_PREPCALLK ? K[i.c] : R[i.c];
            bool found = false;
            if (self._type == OT_TABLE) {
                SQTable::Node *n = _table(self)->Find(key);
                if (n) {
                    tmp = sq_realval(n->val);
                    found = true;
                }
            } else if (self._type == OT_INSTANCE) {
                found = _instance(self)->Get(key, tmp);
            }
            if (!found) {
                SAVEIP();
                if (!Get(self, key, tmp, false, false)) goto error;
                REFRESH();
            }
            R[i.a + 1] = std::move(self);
            R[i.a] = std::move(tmp);
            NEXT();
        }
        L_CALL:
        L_TAILCALL: {
            SAVEIP();
            // Calls poll the pending flags too, so recursion without loops can still be
            // interrupted.
            if (pending->load(std::memory_order_relaxed) && !ServicePending()) goto error;
            if (R[i.a]._type == OT_CLOSURE && i.op == OP_CALL) {
                // common case: the callee register keeps the closure alive
                SQClosure *c = _closure(R[i.a]);
                SQFunctionProto *p = c->Proto();
                SQInteger sbase = _stackbase + i.a + 1;
                SQInteger newtop = sbase + p->_stacksize;
                // The inline call requires an exact argument count, no varargs, no generator, no
                // environment, a frame that fits without growing, room under the frame cap and no
                // hooks. It skips StartCall's checks and repeats its frame setup.
                if (i.b == p->_nparameters && !p->_varparams && !p->_bgenerator && c->_env._type == OT_NULL &&
                    newtop + 8 <= (SQInteger)_stack.size() && (SQInteger)_callsstack.size() < SQ_MAX_FRAMES &&
                    !HooksSet()) {
                    // a plain call: arguments in place, locals cleared, one frame
                    ClearSlots(sbase + i.b, newtop);
                    SQCallInfo &nci = _callsstack.emplace_back();
                    nci._closure = SQObjectPtr(c);
                    nci._ip = p->_instructions.data();
                    nci._literals = p->_literals.data();
                    nci._prevstackbase = _stackbase;
                    nci._prevtop = _top;
                    nci._target = i.a;
                    nci._etraps = (SQInteger)_etraps.size();
                    _stackbase = sbase;
                    _top = newtop;
                    ci = &nci;
                    ip = nci._ip;
                    K = nci._literals;
                    REFRESH();
                    DISPATCH();
                }
                // Other closure calls go through StartCall, which handles defaults, varargs,
                // generators, environments and stack growth.
                if (!StartCall(c, i.a, i.b, sbase, false)) goto error;
                RELOAD();
                NEXT();
            }
            SQInteger target = i.a;
            SQInteger nargs = i.b;
            SQInteger sbase = _stackbase + i.a + 1;
            SQObjectPtr callee = R[i.a];
        docall:
            switch (callee._type) {
            case OT_CLOSURE: {
                // The frame is reused only when it is not a root or generator frame, opened no
                // trap, the callee is no generator, and no debug hook closure is set. Otherwise
                // the tail call becomes a normal call.
                bool tail = i.op == OP_TAILCALL && !ci->_root && !ci->_generator &&
                            (SQInteger)_etraps.size() == ci->_etraps && !_closure(callee)->Proto()->_bgenerator &&
                            _sharedstate->_debughook_closure._type == OT_NULL;
                if (!StartCall(_closure(callee), target, nargs, sbase, tail)) goto error;
                RELOAD();
                NEXT();
            }
            case OT_NATIVECLOSURE: {
                bool suspend;
                if (!CallNative(_nativeclosure(callee), nargs, sbase, tmp, suspend)) goto error;
                REFRESH();
                if (suspend) {
                    // Suspension is allowed only from the outermost Execute and outside a
                    // generator, because a nested Execute's C stack cannot be kept.
                    if (_nexecutes > 1 || ci->_generator) {
                        Raise_Error("cannot suspend through native calls");
                        goto error;
                    }
                    // WakeUp stores the resumed value at this absolute slot. The entry frame index
                    // is saved alongside it for the resumed Execute.
                    _suspended_target = _stackbase + target;
                    _suspend_varparams = entryframe;
                    _suspended_native = false;
                    _state = SQ_VMSTATE_SUSPENDED;
                    outres = std::move(tmp);
                    _nnativecalls--;
                    _nexecutes--;
                    return true;
                }
                R[target] = std::move(tmp);
                NEXT();
            }
            case OT_CLASS: {
                SQObjectPtr inst, constr;
                if (!CreateClassInstance(_class(callee), inst, constr)) goto error;
                REFRESH();
                R[target] = inst;
                if (constr._type == OT_NULL) NEXT();
                _stack[(size_t)sbase] = inst;
                if (constr._type == OT_CLOSURE) {
                    // The constructor frame has target -1, so its return value is not stored and
                    // R[target] keeps the instance. A generator constructor's generator, handed
                    // back through _lasterror, is dropped.
                    if (!StartCall(_closure(constr), -1, nargs, sbase, false)) goto error;
                    if (_closure(constr)->Proto()->_bgenerator) _lasterror.Null();
                    RELOAD();
                    NEXT();
                }
                SQObjectPtr dummy;
                if (!Call(constr, nargs, sbase, dummy, false)) goto error;
                REFRESH();
                NEXT();
            }
            case OT_TABLE:
            case OT_USERDATA:
            case OT_INSTANCE: {
                SQObjectPtr mm;
                if (GetMetaMethod(callee, MT_CALL, mm)) {
                    if (!EnsureStack(2)) {
                        Raise_Error("stack overflow");
                        goto error;
                    }
                    // Room for one more slot is needed, since the object is inserted before the
                    // arguments.
                    if (sbase + nargs + 1 > (SQInteger)_stack.size()) GrowStack(sbase + nargs + 2);
                    // The arguments shift up, the object becomes this, and dispatch retries with
                    // the _call metamethod as callee, which may itself be any callable type.
                    for (SQInteger n = sbase + nargs; n > sbase; --n) _stack[(size_t)n] = std::move(_stack[(size_t)n - 1]);
                    _stack[(size_t)sbase] = callee;
                    nargs++;
                    if (_top < sbase + nargs) _top = sbase + nargs;
                    callee = mm;
                    REFRESH();
                    goto docall;
                }
                Raise_Error("attempt to call '%s'", sq_typename(callee));
                goto error;
            }
            default: Raise_Error("attempt to call '%s'", sq_typename(callee)); goto error;
            }
        }
        L_RETURN:
        L_YIELD: {
            SQObjectPtr val;
            // A return with b zero returns null.
            if (i.b) val = R[i.a];
            if (i.op == OP_YIELD) {
                // Yield saves the frame into the generator: outers closed, slots moved out, this
                // frame's traps moved, ip kept. The frame is popped without LeaveFrame, so the
                // generator is not marked dead.
                SQGenerator *g = ci->_generator;
                if (!g) {
                    Raise_Error("cannot yield outside a generator");
                    goto error;
                }
                CloseOuters(_stackbase);
                SQInteger size = _top - _stackbase;
                g->_stack.resize((size_t)size);
                for (SQInteger n = 0; n < size; ++n) g->_stack[(size_t)n] = std::move(_stack[(size_t)(_stackbase + n)]);
                SQInteger depth = (SQInteger)_callsstack.size() - 1;
                // This frame's traps are the last ones on _etraps with callsdepth equal to its
                // depth.
                size_t first = _etraps.size();
                while (first > 0 && _etraps[first - 1].callsdepth == depth) --first;
                g->_traps.assign(_etraps.begin() + (ptrdiff_t)first, _etraps.end());
                _etraps.resize(first);
                g->_ip = ip;
                g->_state = SQ_GEN_SUSPENDED;
                ci->_generator = nullptr; // keep it alive for LeaveFrame
                SQInteger target = ci->_target;
                bool root = ci->_root;
                _stackbase = ci->_prevstackbase;
                _top = ci->_prevtop;
                _callsstack.pop_back();
                if (root) {
                    outres = std::move(val);
                    goto done;
                }
                RELOAD();
                // The yielded value goes where the resume asked for it.
                if (target >= 0) R[target] = std::move(val);
                NEXT();
            }
            // A fast return needs a non-root, non-generator frame with no foreach exit, no hooks,
            // no open outers in this frame and no traps left by it. The full path below handles
            // all of these.
            if (!ci->_root && !ci->_generator && !ci->_foreachexit && !HooksSet() &&
                (!_openouters || _openouters->_idx < _stackbase) && (SQInteger)_etraps.size() == ci->_etraps) {
                // a plain return into the calling script frame
                SQInteger target = ci->_target;
                // Slots are cleared before the caller's base is restored. The vargv slot is copied
                // because the frame reference dies with pop_back.
                ClearSlots(_stackbase, _top);
                _stackbase = ci->_prevstackbase;
                _top = ci->_prevtop;
                uint8_t vargvslot = ci->_vargvslot;
                _callsstack.pop_back();
                if (vargvslot) RecycleVargv(vargvslot);
                RELOAD();
                if (target >= 0) R[target] = std::move(val);
                NEXT();
            }
            if ((_sharedstate->_debughook_closure._type != OT_NULL || _sharedstate->_debughook_native) &&
                !_debughook_running) {
                SQFunctionProto *p = _closure(ci->_closure)->Proto();
                // ip has already advanced, so ip - 1 is the return instruction whose line is
                // reported.
                CallDebugHook(this, 'r', p, p->GetLine(ip - 1));
                REFRESH();
            }
            SQInteger target = ci->_target;
            bool root = ci->_root;
            const SQInstruction *fexit = ci->_foreachexit;
            LeaveFrame();
            if (root) {
                outres = std::move(val);
                goto done;
            }
            RELOAD();
            // A generator frame driven by foreach jumps to the loop exit when it returns, instead
            // of storing a value.
            if (fexit) ip = fexit;
            else if (target >= 0) R[target] = std::move(val);
            NEXT();
        }
        // The size hint is capped at 1024 entries.
        L_NEWTABLE: R[i.a] = SQObjectPtr(SQTable::Create(_sharedstate, std::min<uint32_t>(i.bx(), 1024))); DISPATCH();
        L_NEWARRAY: {
            SQArray *a = SQArray::Create(_sharedstate, 0);
            a->_values.reserve(std::min<uint32_t>(i.bx(), 1024)); // a hint (loaded code may lie)
            R[i.a] = SQObjectPtr(a);
            DISPATCH();
        }
        L_APPEND:
            if (R[i.a]._type != OT_ARRAY) { // only loaded code can get here
                Raise_Error("invalid instruction");
                goto error;
            }
            // Appending checks the array size limit and memory through CheckArrayGrowth before
            // growing.
            if (!CheckArrayGrowth(_array(R[i.a])->_values.size(), 1)) goto error;
            _array(R[i.a])->Append(R[i.b]);
            DISPATCH();
        L_CLOSURE: {
            SQClosure *parent = _closure(ci->_closure);
            SQFunctionProto *fp = _funcproto(parent->Proto()->_functions[i.bx()]);
            SQObjectPtr root = parent->_root;
            SQClosure *c = SQClosure::Make(_sharedstate, fp, fp->_outervalues.size(), (size_t)fp->_ndefaultparams);
            SQObjectPtr cp(c);
            c->_root = root;
            for (size_t n = 0; n < fp->_outervalues.size(); ++n) {
                const SQOuterVarInfo &ov = fp->_outervalues[n];
                // A captured local of this frame shares one outer through FindOuter, so two
                // closures capturing it see each other's writes. A captured outer of the parent is
                // copied from the parent closure.
                if (ov.fromlocal) c->_outervalues[n] = SQObjectPtr(FindOuter(_stackbase + ov.src));
                else c->_outervalues[n] = parent->_outervalues[(size_t)ov.src];
            }
            // Default values were evaluated into the registers following register a.
            for (SQInteger n = 0; n < fp->_ndefaultparams; ++n) c->_defaultparams[(size_t)n] = R[i.a + 1 + n];
            R[i.a] = std::move(cp);
            NEXT();
        }
        L_NEWCLASS: {
            SAVEIP();
            if (!CreateClass(i.b, i.c, tmp, _stackbase)) goto error;
            REFRESH();
            R[i.a] = std::move(tmp);
            DISPATCH();
        }
        L_FOREACH_PREP: {
            SQObjectPtr &c = R[i.a];
            switch (c._type) {
            case OT_TABLE: case OT_ARRAY: case OT_STRING: case OT_CLASS: case OT_INSTANCE:
            case OT_GENERATOR: case OT_USERDATA: break;
            default: Raise_Error("cannot iterate %s", sq_typename(c)); goto error;
            }
            // The iterator state starts at 0 for most types, and at null for instances and
            // userdata.
            R[i.a + 1].SetInteger(0);
            if (c._type == OT_INSTANCE || c._type == OT_USERDATA) R[i.a + 1].Null();
            NEXT();
        }
        L_FOREACH: {
            SQObjectPtr &c = R[i.a];
            // Layout: register a holds the container, a+1 the iterator state, a+2 the key and a+3
            // the value. For arrays the state is the next index, and sbx jumps past the loop body
            // when iteration ends.
            if (c._type == OT_ARRAY) {
                SQArray *a = _array(c);
                SQInteger idx = _integer(R[i.a + 1]);
                // An array shrunk during the loop ends it at the next step, since the index check
                // uses the current size.
                if ((SQUnsignedInteger)idx >= a->_values.size()) {
                    ip += i.sbx();
                    NEXT();
                }
                R[i.a + 2].SetInteger(idx);
                R[i.a + 3] = sq_realval(a->_values[(size_t)idx]);
                R[i.a + 1].SetInteger(idx + 1);
                NEXT();
            }
            // For a generator, the key is the iteration count and the value is resumed into
            // register a+3. _foreachexit makes the generator's final return jump to the loop exit.
            if (c._type == OT_GENERATOR) {
                SQGenerator *g = _generator(c);
                if (g->_state == SQ_GEN_DEAD) {
                    ip += i.sbx();
                    NEXT();
                }
                SQInteger idx = _integer(R[i.a + 1]);
                R[i.a + 2].SetInteger(idx);
                R[i.a + 1].SetInteger(idx + 1);
                SAVEIP();
                if (!Resume(g, i.a + 3)) goto error;
                _callsstack.back()._foreachexit = ip + i.sbx();
                RELOAD();
                NEXT();
            }
            SAVEIP();
            bool finished = false;
            {
                SQObjectPtr o1 = c, o2 = R[i.a + 1], o3, o4;
                // Other containers step through FOREACH_OP, which returns the next state, key and
                // value, or reports that iteration is finished.
                if (!FOREACH_OP(o1, o2, o3, o4, finished)) goto error;
                REFRESH();
                if (finished) {
                    ip += i.sbx();
                    NEXT();
                }
                R[i.a + 1] = o2;
                R[i.a + 2] = o3;
                R[i.a + 3] = o4;
            }
            NEXT();
        }
        L_THROW: {
            _lasterror = R[i.a];
            // Cleared so that a newly thrown value can reach the error handler again.
            _errorhandler_reported.Null();
            goto error;
        }
        L_PUSHTRAP: {
            // A catch entry records the stack base and top, the handler's ip, the register that
            // receives the error, and the frame depth.
            SQExceptionTrap t;
            t.stackbase = _stackbase;
            t.top = _top;
            t.ip = ip + i.sbx();
            t.target = i.a;
            t.callsdepth = (SQInteger)_callsstack.size() - 1;
            _etraps.push_back(t);
            DISPATCH();
        }
        L_POPTRAP:
            // never past the traps of this frame (loaded code could ask to)
            for (int n = 0; n < i.b && (SQInteger)_etraps.size() > ci->_etraps; ++n) _etraps.pop_back();
            DISPATCH();
        // Closes the outers of register a and above, for locals that go out of scope.
        L_CLOSE: CloseOuters(_stackbase + i.a); DISPATCH();
        L_GETBASE: {
            SQClosure *c = _closure(ci->_closure);
            if (c->_base) R[i.a] = SQObjectPtr(c->_base);
            else R[i.a].Null();
            DISPATCH();
        }
        L_LOADCALLEE: R[i.a] = ci->_closure; DISPATCH();
        L_LINE: {
            if ((_sharedstate->_debughook_closure._type != OT_NULL || _sharedstate->_debughook_native) &&
                !_debughook_running) {
                SAVEIP();
                CallDebugHook(this, 'l', _closure(ci->_closure)->Proto(), (SQInteger)i.bx());
                REFRESH();
            }
            DISPATCH();
        }
        L_INCL: goto L_INVALID; // reserved, never emitted
        L_INVALID: Raise_Error("invalid instruction"); goto error;

    error : {
        SQObjectPtr err = _lasterror;
        if (_sharedstate->_notifyallexceptions && _errorhandler_reported._type == OT_NULL) {
            // every exception reaches the handler once
        }
        for (;;) {
            // A trap catches only when it belongs to a frame of this Execute (depth at least
            // entryframe) and the error is catchable. Traps of outer Executes are left for them.
            if (!_etraps.empty() && _etraps.back().callsdepth >= entryframe && !_uncatchable) {
                SQExceptionTrap t = _etraps.back();
                _etraps.pop_back();
                if (_sharedstate->_notifyallexceptions) CallErrorHandler(err);
                while ((SQInteger)_callsstack.size() - 1 > t.callsdepth) LeaveFrame();
                // Frames above the trap's frame are gone. The base, top, literals and ip are
                // restored from the trap, and the error is stored in its register.
                ci = &_callsstack.back();
                _stackbase = t.stackbase;
                _top = t.top;
                REFRESH();
                K = ci->_literals;
                ip = t.ip;
                R[t.target] = err;
                break;
            }
            // With no trap, the handler runs once per error. Setting _errorhandler_reported to a
            // bool keeps enclosing Executes unwinding the same error from reporting it again.
            if (raiseerror && _lasterror._type != OT_NULL && !_sharedstate->_notifyallexceptions) {
                bool already = _errorhandler_reported._type == OT_BOOL;
                if (!already) {
                    CallErrorHandler(err);
                    _errorhandler_reported = SQObjectPtr(true);
                }
            }
            while ((SQInteger)_callsstack.size() > entryframe) LeaveFrame();
            // This Execute's frames are left, and false returns with the error in _lasterror. A
            // suspended VM that fails becomes idle, and the outermost run also clears
            // _uncatchable.
            _lasterror = err;
            _nnativecalls--;
            _nexecutes--;
            _state = savedstate == SQ_VMSTATE_SUSPENDED ? SQ_VMSTATE_IDLE : savedstate;
            if (_nexecutes == 0) {
                _state = SQ_VMSTATE_IDLE;
                _uncatchable = false;
            }
            return false;
        }
        NEXT();
    }
    }
done:
    _nnativecalls--;
    _nexecutes--;
    // Leaving the outermost Execute makes the VM idle. A nested run returns to a caller that is
    // still running.
    _state = (_nexecutes == 0) ? SQ_VMSTATE_IDLE : SQ_VMSTATE_RUNNING;
    if (savedstate == SQ_VMSTATE_RUNNING && _nexecutes > 0) _state = SQ_VMSTATE_RUNNING;
    return true;
#undef REFRESH
#undef SAVEIP
#undef RELOAD
}

bool SQVM::WakeUp(bool hasval, bool retval, bool raiseerror, bool throwerror, SQObjectPtr &outres)
{
    (void)retval;
    // Only a suspended VM can be woken. The value to resume with, if any, is popped from the top.
    if (_state != SQ_VMSTATE_SUSPENDED) {
        Raise_Error("cannot wakeup a %s thread", _state == SQ_VMSTATE_IDLE ? "idle" : "running");
        return false;
    }
    SQObjectPtr val;
    if (hasval) {
        val = Top();
        Pop();
    }
    if (_suspended_native) {
        // The suspended call was a native closure called straight from C: its
        // frame is already gone, so waking up completes that call at once.
        // The resumed value (or null) becomes its result; with throwerror the
        // pending last error makes the call fail instead.
        _suspended_native = false;
        _state = SQ_VMSTATE_IDLE;
        if (throwerror) {
            if (raiseerror) CallErrorHandler(_lasterror);
            return false;
        }
        outres = val;
        return true;
    }
    // The value goes to the slot that receives the result of the call that suspended.
    if (_suspended_target >= 0 && _suspended_target < (SQInteger)_stack.size()) _stack[(size_t)_suspended_target] = val;
    if (throwerror) {
        // resume by raising the pending error at the suspension point: the
        // loop is entered at an instruction that throws it
        static const SQInstruction kThrow = [] {
            SQInstruction t{};
            t.op = OP_THROW;
            return t;
        }();
        (void)kThrow;
        SQCallInfo &ci = _callsstack.back();
        SQInteger reg = _suspended_target - _stackbase;
        _stack[(size_t)_suspended_target] = _lasterror;
        // a one-instruction trampoline stored per VM
        static thread_local SQInstruction tramp[1];
        // One instruction buffer per thread. The frame's ip is pointed at a throw of the register
        // that now holds the pending error, so the resumed loop raises it at the suspension point.
        tramp[0] = SQInstruction{};
        tramp[0].op = OP_THROW;
        tramp[0].a = (uint16_t)reg;
        ci._ip = tramp;
        // the trampoline's caller ip is lost; errors are unwound from here
    }
    _state = SQ_VMSTATE_RUNNING;
    SQObjectPtr dummy;
    // With resume set, Execute continues the saved frames and restores the entry frame index kept
    // at suspension.
    return Execute(dummy, 0, 0, outres, raiseerror, true);
}
