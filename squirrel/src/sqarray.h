// Arrays: contiguous vectors of values.
#pragma once

#include "sqobject.h"

#include <vector>

// Reference-counted, collectable array whose vector allocates through SQAlloc bound to the owning
// shared state.
struct SQArray : public SQCollectable {
    SQObjVec _values;
    // New slots are default-constructed SQObjectPtr values; size is cast to size_t, so a negative
    // size must be rejected before this point, as base_array does.
    SQArray(SQSharedState *ss, SQInteger size) : SQCollectable(ss), _values((size_t)size, SQAlloc<SQObjectPtr>(ss)) {}
    static SQArray *Create(SQSharedState *ss, SQInteger size) { return new (ss) SQArray(ss, size); }
    SQObjectType GetType() const override { return OT_ARRAY; }
    SQ_FIXED_SIZE(SQArray)
    void Finalize() override
    {
        // Swapping into a local empties _values, and the old elements are released when tmp is
        // destroyed, so the array drops every reference it holds even while the object itself
        // stays alive.
        SQObjVec tmp{SQAlloc<SQObjectPtr>(_sharedstate)};
        tmp.swap(_values);
    }
    void Traverse(void (*fn)(const SQObject &, void *), void *ud) override
    {
        for (auto &v : _values) fn(v, ud);
    }
    SQInteger Size() const { return (SQInteger)_values.size(); }
    bool Get(SQInteger i, SQObjectPtr &out) const
    {
        // The unsigned cast turns a negative index into a huge value, so one comparison rejects
        // both i < 0 and i >= size; e.g. i = -1 fails.
        if ((SQUnsignedInteger)i >= _values.size()) return false;
        out = sq_realval(_values[(size_t)i]);
        return true;
    }
    bool Set(SQInteger i, const SQObject &v)
    {
        if ((SQUnsignedInteger)i >= _values.size()) return false;
        _values[(size_t)i] = v;
        return true;
    }
    void Append(const SQObject &v) { _values.emplace_back(v); }
    SQArray *Clone() const
    {
        SQArray *a = new (_sharedstate) SQArray(_sharedstate, 0);
        // Copying the vector copies the element handles, so nested objects are shared with the
        // original rather than duplicated.
        a->_values = _values;
        return a;
    }
};
