// Interned byte strings with cached hashes.
#pragma once

#include "sqobject.h"

// Interned per state: equal bytes give the same object, so table keys can compare strings by
// pointer (sq_keyequal).
struct SQString : public SQRefCounted {
    SQSharedState *_sharedstate = nullptr;
    SQString *_next = nullptr; // bucket chain in the string table
    SQInteger _len = 0;
    SQHash _hash = 0;
    // Trailing storage: each object is allocated with _len extra bytes, so _val holds the bytes
    // plus a terminating zero.
    SQChar _val[1];
    SQObjectType GetType() const override { return OT_STRING; }
    // Must match the size that Add and Concat pass to sq_vm_alloc.
    size_t AllocSize() const override { return sizeof(SQString) + (size_t)_len; }
    SQSharedState *AllocState() const override { return _sharedstate; }
    ~SQString() override;
    // Interns s[0..len) (len < 0: strlen).
    static SQString *Create(SQSharedState *ss, const SQChar *s, SQInteger len = -1);
    // Interns the concatenation a+b (one copy).
    static SQString *Concat(SQSharedState *ss, const SQChar *a, SQInteger la, const SQChar *b, SQInteger lb);
};

inline const SQChar *_stringval(const SQObject &o) { return _string(o)->_val; }

SQHash sq_hashstring(const SQChar *s, SQInteger len);

// A chained hash set of the state's strings. The chains are linked through SQString::_next, and
// after each insert there is at most one string per bucket on average.
struct SQStringTable {
    SQString **_buckets = nullptr;
    SQUnsignedInteger _numbuckets = 0;
    SQUnsignedInteger _count = 0;
    SQStringTable();
    ~SQStringTable();
    SQString *Add(SQSharedState *ss, const SQChar *s, SQInteger len);
    void Remove(SQString *s);
    void Insert(SQString *s, SQUnsignedInteger bucket);
    void Resize(SQUnsignedInteger n);
};
