// The interpreter: one SQVM per thread of execution (the main VM and every
// thread object). Errors are values: operations return false and leave the
// error in _lasterror; the loop unwinds to the nearest try.
#pragma once

#include "sqstate.h"

#include <deque>
#include <vector>

#define SQ_MAX_NATIVE_CALLS 100
#define SQ_MAX_STACK (1 << 22)
#define SQ_MAX_FRAMES 400000
#define SQ_MAX_STRING SQ_MAX_STRING_LENGTH
#define SQ_MAX_ARRAY SQ_MAX_ARRAY_SIZE

struct SQCallInfo {
    SQObjectPtr _closure;
    const SQInstruction *_ip = nullptr;
    const SQObjectPtr *_literals = nullptr;
    SQInteger _prevstackbase = 0;
    SQInteger _prevtop = 0;
    SQInteger _target = -1; // caller register receiving the result, -1 none
    SQInteger _etraps = 0;  // traps count at entry
    SQGenerator *_generator = nullptr;
    const SQInstruction *_foreachexit = nullptr; // generator driven by foreach
    uint16_t _ncalls = 1;
    bool _root = false;   // returning ends the current Execute
    bool _native = false;
    uint8_t _vargvslot = 0; // 1 + the VM's vargv cache slot the frame's vargv came from, 0 none
};

// Stack of call frames in fixed blocks: frames never move (the loop keeps
// pointers to them) and blocks are kept for reuse, so deep call/return
// sequences do not allocate.
class SQFrameStack {
public:
    ~SQFrameStack()
    {
        for (SQCallInfo *b : _blocks) delete[] b;
    }
    __attribute__((always_inline)) SQCallInfo &emplace_back()
    {
        size_t blk = _size / kBlock;
        if (blk == _blocks.size()) _blocks.push_back(new SQCallInfo[kBlock]);
        SQCallInfo &ci = _blocks[blk][_size % kBlock];
        ++_size;
        return ci;
    }
    __attribute__((always_inline)) void pop_back()
    {
        --_size;
        SQCallInfo &ci = _blocks[_size / kBlock][_size % kBlock];
        ci._closure.Null();
        ci._generator = nullptr;
        ci._foreachexit = nullptr;
        ci._ncalls = 1;
        ci._root = false;
        ci._native = false;
        ci._vargvslot = 0;
        ci._target = -1;
    }
    SQCallInfo &back() { return (*this)[_size - 1]; }
    SQCallInfo &operator[](size_t i) { return _blocks[i / kBlock][i % kBlock]; }
    size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    void clear()
    {
        while (_size) pop_back();
    }

private:
    static const size_t kBlock = 256;
    std::vector<SQCallInfo *> _blocks;
    size_t _size = 0;
};

struct SQVM : public SQCollectable {
    std::vector<SQObjectPtr> _stack;
    SQInteger _top = 0;
    SQInteger _stackbase = 0;
    SQFrameStack _callsstack;
    std::vector<SQExceptionTrap> _etraps;
    SQOuter *_openouters = nullptr;
    SQObjectPtr _roottable;
    SQObjectPtr _lasterror;
    SQObjectPtr _errorhandler_reported; // last error already given to the handler
    SQInteger _nnativecalls = 0;
    SQInteger _nexecutes = 0;
    SQInteger _state = SQ_VMSTATE_IDLE;
    SQInteger _suspended_target = -1;
    bool _suspended_root = false;
    SQInteger _suspend_varparams = 0;
    bool _suspend_request = false;
    // set when sq_call ran a native closure directly and it suspended: there
    // is no script frame to resume, only the call's result to deliver
    bool _suspended_native = false;
    SQUserPointer _foreignptr = nullptr;
    SQRELEASEHOOK _releasehook = nullptr;
    bool _debughook_running = false;
    SQInteger _budget = -1; // instruction budget (fuzzing), -1 unlimited
    // An error raised by an API call a native function may have ignored
    // (a cap hit by sq_pushstring, say): it fails that native's call.
    SQObjectPtr _deferrederror;
    // The error being raised ends the script: try/catch cannot stop it
    // ("interrupted", "out of memory"), so a loop cannot swallow it.
    bool _uncatchable = false;
    bool _inerrorhandler = false;
    // Arrays that calls with variable arguments used as their vargv, emptied
    // when the call returned and nothing else kept them: later such calls
    // take them instead of allocating (several, for tail calls and shallow
    // recursion).
    static constexpr int kVargvCache = 4;
    SQObjectPtr _vargvcache[kVargvCache];

    explicit SQVM(SQSharedState *ss);
    ~SQVM() override;
    SQObjectType GetType() const override { return OT_THREAD; }
    SQ_FIXED_SIZE(SQVM)
    void Finalize() override;
    void Traverse(void (*fn)(const SQObject &, void *), void *ud) override;
    bool Init(SQVM *friendvm, SQInteger stacksize);

    // -- stack ------------------------------------------------------------
    bool EnsureStack(SQInteger n)
    {
        if (_top + n <= (SQInteger)_stack.size()) return true;
        return GrowStack(_top + n);
    }
    bool GrowStack(SQInteger need);
    SQInteger MaxFrames() const { return SQ_MAX_FRAMES + (_inerrorhandler ? 64 : 0); }
    void Push(const SQObject &o)
    {
        if (_top >= (SQInteger)_stack.size()) GrowStack(_top + 1);
        _stack[(size_t)_top++] = o;
    }
    void PushNull()
    {
        if (_top >= (SQInteger)_stack.size()) GrowStack(_top + 1);
        _stack[(size_t)_top++].Null();
    }
    void Pop()
    {
        _stack[(size_t)--_top].Null();
    }
    void Pop(SQInteger n)
    {
        for (SQInteger i = 0; i < n; ++i) _stack[(size_t)--_top].Null();
    }
    SQObjectPtr &Top() { return _stack[(size_t)_top - 1]; }
    // Nulls stack slots [from, to), releasing what they held.
    __attribute__((always_inline)) void ClearSlots(SQInteger from, SQInteger to)
    {
        SQObjectPtr *s = _stack.data();
        for (SQInteger i = from; i < to; ++i) {
            SQObjectType t = s[i]._type;
            if (t == OT_NULL) continue;
            SQObjectValue v = s[i]._unVal;
            s[i]._type = OT_NULL;
            s[i]._unVal.raw = 0;
            if (ISREFCOUNTED(t)) sq_release_raw(v.pRefCounted);
        }
    }
    bool HooksSet() const
    {
        return _sharedstate->_debughook_closure._type != OT_NULL || _sharedstate->_debughook_native;
    }
    SQObjectPtr &PopGet() { return _stack[(size_t)--_top]; }
    SQObjectPtr &GetUp(SQInteger n) { return _stack[(size_t)(_top + n)]; }
    SQObjectPtr &GetAt(SQInteger n) { return _stack[(size_t)n]; }
    void Remove(SQInteger n);

    // -- errors -------------------------------------------------------------
    void Raise_Error(const SQChar *fmt, ...) __attribute__((format(printf, 2, 3)));
    void Raise_Error(const SQObject &o) { _lasterror = o; }
    void Raise_IdxError(const SQObject &key);
    void Raise_CompareError(const SQObject &a, const SQObject &b);
    void Raise_ParamTypeError(SQInteger nparam, SQInteger typemask, SQInteger type);
    SQString *PrintObjVal(const SQObject &o);
    void CallErrorHandler(const SQObject &e);
    // Acts on SQSharedState::_pending (interrupt, memory limit, budget);
    // false with the error raised when the script must stop.
    bool ServicePending();
    void RaiseOutOfMemory();

    // -- calls --------------------------------------------------------------
    // Calls closure with nparams values at stackbase (first is this).
    // nativesuspended (optional) reports a native closure that returned the
    // suspend flag when it is the closure called.
    bool Call(const SQObject &closure, SQInteger nparams, SQInteger stackbase, SQObjectPtr &outres,
              bool raiseerror, bool *nativesuspended = nullptr);
    bool Execute(const SQObject &closure, SQInteger nargs, SQInteger stackbase, SQObjectPtr &outres,
                 bool raiseerror, bool resume);
    bool CallNative(SQNativeClosure *nc, SQInteger nargs, SQInteger newbase, SQObjectPtr &retval,
                    bool &suspend);
    bool StartCall(SQClosure *c, SQInteger target, SQInteger nargs, SQInteger stackbase, bool tailcall);
    bool EnterFrame(SQInteger newbase, SQInteger newtop);
    void LeaveFrame();
    SQArray *TakeVargv(uint8_t &slot);
    void RecycleVargv(uint8_t slot);
    bool CallMetaMethod(const SQObjectPtr &closure, SQInteger nparams, SQObjectPtr &outres);
    bool Resume(SQGenerator *g, SQInteger target);
    bool Yield(SQObjectPtr &val);
    bool WakeUp(bool hasval, bool retval, bool raiseerror, bool throwerror, SQObjectPtr &outres);

    // -- operations (sqvmops.cpp) -------------------------------------------
    bool Get(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest, bool raw, bool root);
    bool Set(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val);
    bool NewSlot(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val, bool bstatic);
    bool NewSlotA(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val,
                  const SQObjectPtr &attrs, bool bstatic, bool raw);
    bool DeleteSlot(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &res);
    bool InvokeDefaultDelegate(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest);
    int FallBackGet(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest);
    bool Arith(int op, SQObjectPtr &trg, const SQObjectPtr &a, const SQObjectPtr &b);
    bool BitwiseOp(int op, SQObjectPtr &trg, const SQObjectPtr &a, const SQObjectPtr &b);
    bool ObjCmp(const SQObjectPtr &a, const SQObjectPtr &b, SQInteger &res);
    bool CmpOp(int op, const SQObjectPtr &a, const SQObjectPtr &b, bool &res);
    bool IsEqual(const SQObjectPtr &a, const SQObjectPtr &b);
    bool ToString(const SQObjectPtr &o, SQObjectPtr &res);
    bool StringCat(const SQObjectPtr &a, const SQObjectPtr &b, SQObjectPtr &dest);
    bool TypeOf(const SQObjectPtr &o, SQObjectPtr &dest);
    bool Clone(const SQObjectPtr &self, SQObjectPtr &target);
    bool Negate(const SQObjectPtr &o, SQObjectPtr &dest);
    bool FOREACH_OP(SQObjectPtr &o1, SQObjectPtr &o2, SQObjectPtr &o3, SQObjectPtr &o4, bool &finished);
    bool CreateClassInstance(SQClass *c, SQObjectPtr &inst, SQObjectPtr &constructor);
    bool CreateClass(SQInteger base, SQInteger attrs, SQObjectPtr &dest, SQInteger stackbase);
    bool Instanceof(const SQObjectPtr &a, const SQObjectPtr &b, bool &res);
    bool GetMetaMethod(const SQObjectPtr &o, SQMetaMethod mm, SQObjectPtr &closure);
    bool TryGetGlobal(const SQObjectPtr &key, SQObjectPtr &dest, SQInteger thisidx);

    // -- outers -------------------------------------------------------------
    SQOuter *FindOuter(SQInteger idx);
    void CloseOuters(SQInteger idx);

    SQTable *RootTable() const { return _table(_roottable); }
    SQObjectPtr TempStr(const char *s) { return SQObjectPtr(SQString::Create(_sharedstate, s)); }

    // -- caps (one check for every growth path) -----------------------------
    // True when an object of `kind` (SQ_LIMIT_*) may reach `size`; else
    // raises the cap's error (and with `deferred`, also fails the running
    // native's call).
    // With a memory limit, `bytes` more must also fit ("out of memory").
    bool CheckLimit(SQInteger kind, SQUnsignedInteger size, bool deferred = false, SQUnsignedInteger bytes = 0);
    bool CheckArrayGrowth(SQUnsignedInteger cur, SQUnsignedInteger add)
    {
        SQSharedState *ss = _sharedstate;
        return (cur + add <= (SQUnsignedInteger)ss->_limits[SQ_LIMIT_ARRAY] && ss->_memlimit == 0) ||
               CheckLimit(SQ_LIMIT_ARRAY, cur + add, false, add * sizeof(SQObjectPtr));
    }
    bool CheckString(SQUnsignedInteger len)
    {
        SQSharedState *ss = _sharedstate;
        return (len <= (SQUnsignedInteger)ss->_limits[SQ_LIMIT_STRING] && ss->_memlimit == 0) ||
               CheckLimit(SQ_LIMIT_STRING, len, false, len);
    }
    // Adds or replaces a table slot within the table cap.
    bool TableNewSlot(SQTable *t, const SQObject &key, const SQObject &val);
};

bool sq_compile_source(SQVM *v, SQLEXREADFUNC rd, SQUserPointer up, const SQChar *sourcename,
                       SQObjectPtr &out, bool raiseerror, bool lineinfo);
bool sq_is_callable(const SQObject &o);
void sq_register_baselib(SQVM *v);
SQInteger sq_stackinfos_impl(SQVM *v, SQInteger level, SQStackInfos *si);

inline SQObjectPtr &SQOuter::Ref()
{
    if (_closed) return _value;
    return _vm->_stack[(size_t)_idx];
}
