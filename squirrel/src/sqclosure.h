// Closures, native closures, outers (captured variables) and generators.
#pragma once

#include "sqfuncproto.h"
#include "sqtable.h"

#include <vector>

struct SQVM;

// A captured variable: open while it aliases a live stack slot, closed once
// that slot's scope ends (the value then lives here).
struct SQOuter : public SQCollectable {
    SQVM *_vm = nullptr;
    SQInteger _idx = 0; // absolute stack index while open
    SQObjectPtr _value;
    bool _closed = false;
    SQOuter *_nextopen = nullptr;
    explicit SQOuter(SQSharedState *ss) : SQCollectable(ss) {}
    SQObjectType GetType() const override { return OT_OUTER; }
    SQ_FIXED_SIZE(SQOuter)
    void Finalize() override { _value.Null(); }
    void Traverse(void (*fn)(const SQObject &, void *), void *ud) override { fn(_value, ud); }
    SQObjectPtr &Ref();
};

struct SQClosure : public SQCollectable {
    SQObjectPtr _function; // SQFunctionProto
    // outers and default parameters, in the closure's own block
    SQInlineValues _outervalues;
    SQInlineValues _defaultparams;
    SQObjectPtr _env;  // weakref or null
    SQObjectPtr _root; // weakref to the root table
    SQClass *_base = nullptr; // counted
    size_t _ninline = 0;
    SQClosure(SQSharedState *ss, size_t nouters, size_t ndefaults);
    ~SQClosure() override;
    SQFunctionProto *Proto() const { return _funcproto(_function); }
    // A closure of f with room for its outers and default parameters (null).
    static SQClosure *Make(SQSharedState *ss, SQFunctionProto *f, size_t nouters, size_t ndefaults);
    static SQClosure *Create(SQSharedState *ss, SQFunctionProto *f, SQTable *root);
    SQObjectType GetType() const override { return OT_CLOSURE; }
    size_t AllocSize() const override { return sizeof(SQClosure) + _ninline * sizeof(SQObjectPtr); }
    void Finalize() override;
    void Traverse(void (*fn)(const SQObject &, void *), void *ud) override;
    SQClosure *Clone();
    void SetBase(SQClass *b);
};

struct SQNativeClosure : public SQCollectable {
    SQFUNCTION _function = nullptr;
    std::vector<SQObjectPtr> _outervalues;
    std::vector<SQInteger> _typecheck;
    SQInteger _nparamscheck = 0;
    SQObjectPtr _name;
    SQObjectPtr _env; // weakref or null
    explicit SQNativeClosure(SQSharedState *ss) : SQCollectable(ss) {}
    ~SQNativeClosure() override { Finalize(); }
    SQObjectType GetType() const override { return OT_NATIVECLOSURE; }
    SQ_FIXED_SIZE(SQNativeClosure)
    void Finalize() override
    {
        std::vector<SQObjectPtr> tmp;
        tmp.swap(_outervalues);
        _name.Null();
        _env.Null();
    }
    void Traverse(void (*fn)(const SQObject &, void *), void *ud) override
    {
        for (auto &o : _outervalues) fn(o, ud);
        fn(_env, ud);
    }
    SQNativeClosure *Clone();
};

struct SQExceptionTrap {
    SQInteger stackbase; // absolute base of the frame that owns the trap
    SQInteger top;
    const SQInstruction *ip; // catch handler
    SQInteger target;        // register receiving the error
    SQInteger callsdepth;    // index of the owning frame
};

enum SQGeneratorState { SQ_GEN_SUSPENDED, SQ_GEN_RUNNING, SQ_GEN_DEAD };

struct SQGenerator : public SQCollectable {
    SQObjectPtr _closure;
    std::vector<SQObjectPtr> _stack; // saved registers
    std::vector<SQExceptionTrap> _traps; // relative to the frame
    const SQInstruction *_ip = nullptr;
    SQGeneratorState _state = SQ_GEN_SUSPENDED;
    explicit SQGenerator(SQSharedState *ss) : SQCollectable(ss) {}
    ~SQGenerator() override { Finalize(); }
    SQObjectType GetType() const override { return OT_GENERATOR; }
    SQ_FIXED_SIZE(SQGenerator)
    void Finalize() override
    {
        std::vector<SQObjectPtr> tmp;
        tmp.swap(_stack);
        _closure.Null();
        _state = SQ_GEN_DEAD;
    }
    void Traverse(void (*fn)(const SQObject &, void *), void *ud) override
    {
        fn(_closure, ud);
        for (auto &o : _stack) fn(o, ud);
    }
};
