// State shared by a VM and its friend threads: strings, root/const/registry
// tables, default delegates, hooks and the collector's object list.
#pragma once

#include "sqclass.h"
#include "sqclosure.h"
#include "sqstring.h"
#include "sqtable.h"

#include <atomic>
#include <unordered_map>
#include <vector>

// Work the running VM must look at, in SQSharedState::_pending (set from
// anywhere, even a signal handler; checked on backward jumps and calls).
enum : int {
    kSQPendingInterrupt = 1,   // sq_requestinterrupt: scripts fail with "interrupted"
    kSQPendingOutOfMemory = 2, // the memory limit was passed
    kSQPendingBudget = 4,      // some VM of the state has an execution budget
};

constexpr size_t kSQAllocGrain = 16;

// Stress mode runs the collector at every new collectable object, which
// shakes out objects used after the collector freed them. Built in with
// SQ_GC_STRESS, switched per state with sq_setgcstress.
#ifdef SQ_GC_STRESS
constexpr bool kSQGcStressDefault = true;
#else
constexpr bool kSQGcStressDefault = false;
#endif
// In stress mode a heap of N tracked objects is collected every N / this
// many new objects, so that heaps of a few thousand objects are collected at
// every allocation and big ones do not make the run quadratic.
constexpr SQInteger kSQGcStressGrain = 1024;
constexpr size_t kSQFreeClasses = 33; // free lists for blocks of 16..512 bytes

struct SQSharedState {
    // -- memory (sqmem.cpp); kept first so it outlives every other member ----
    SQInteger _memused = 0;  // bytes the state's objects hold
    SQInteger _memlimit = 0; // 0: no limit
    SQInteger _allocations = 0; // blocks sq_vm_alloc handed out, free-list hits included
    void *_freelists[kSQFreeClasses] = {};
    SQInteger _freecached = 0;
    bool _nocache = false;
    std::atomic<int> _pending{0};
    void ReleaseFreeLists();
    // True when `bytes` more stay within the limit.
    bool CanAllocate(SQUnsignedInteger bytes) const;

    SQStringTable _strings;
    SQCollectable *_gchead = nullptr;
    SQInteger _gcpause = 0; // >0 while objects are being built (stress mode)
    bool _gcstress = kSQGcStressDefault;
    SQInteger _gcstressskip = 0; // new objects left before the next stress collection
    SQInteger _gclive = 0;       // tracked objects left by the last collection
    SQObjectPtr _registry;
    SQObjectPtr _consts;
    SQObjectPtr _metamethodnames[MT_LAST];
    SQObjectPtr _metamethodsmap; // name -> index
    SQObjectPtr _constructoridx; // "constructor"
    SQObjectPtr _outofmemory;    // "out of memory", made before it is needed
    SQObjectPtr _table_default_delegate;
    SQObjectPtr _array_default_delegate;
    SQObjectPtr _string_default_delegate;
    SQObjectPtr _number_default_delegate;
    SQObjectPtr _generator_default_delegate;
    SQObjectPtr _closure_default_delegate;
    SQObjectPtr _thread_default_delegate;
    SQObjectPtr _class_default_delegate;
    SQObjectPtr _instance_default_delegate;
    SQObjectPtr _weakref_default_delegate;
    SQObjectPtr _errorhandler;
    SQObjectPtr _debughook_closure;
    SQDEBUGHOOK _debughook_native = nullptr;
    SQCOMPILERERROR _compilererrorhandler = nullptr;
    SQPRINTFUNCTION _printfunc = nullptr;
    SQPRINTFUNCTION _errorfunc = nullptr;
    SQUserPointer _sharedforeignptr = nullptr;
    SQRELEASEHOOK _sharedreleasehook = nullptr;
    bool _debuginfo = false;
    bool _notifyallexceptions = false;
    bool _closing = false;
    std::vector<SQChar> _scratchpad;
    SQInteger _limits[3] = {SQ_MAX_ARRAY_SIZE, SQ_MAX_ARRAY_SIZE, SQ_MAX_STRING_LENGTH}; // by SQ_LIMIT_*
    SQVM *_rootvm = nullptr;
    std::unordered_map<SQRefCounted *, SQInteger> _handlerefs; // sq_addref counts

    SQSharedState();
    ~SQSharedState();
    void Init();
    SQString *Str(const char *s) { return SQString::Create(this, s); }
    SQInteger CollectGarbage(SQObjectPtr *resurrect);
    SQChar *GetScratchPad(SQInteger size);
};


SQTable *sq_create_delegate(SQSharedState *ss, const SQRegFunction *funcs);
extern const SQRegFunction sq_table_delegate_funcs[];
extern const SQRegFunction sq_array_delegate_funcs[];
extern const SQRegFunction sq_string_delegate_funcs[];
extern const SQRegFunction sq_number_delegate_funcs[];
extern const SQRegFunction sq_closure_delegate_funcs[];
extern const SQRegFunction sq_generator_delegate_funcs[];
extern const SQRegFunction sq_thread_delegate_funcs[];
extern const SQRegFunction sq_class_delegate_funcs[];
extern const SQRegFunction sq_instance_delegate_funcs[];
extern const SQRegFunction sq_weakref_delegate_funcs[];
