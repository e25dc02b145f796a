// Hash table: open addressing with linear probing, power-of-two capacity.
#pragma once

#include "sqstring.h"

inline SQHash sq_hashkey(const SQObject &k)
{
    SQUnsignedInteger x;
    switch (k._type) {
    case OT_STRING: return _string(k)->_hash;
    case OT_FLOAT: {
        uint32_t bits;
        memcpy(&bits, &k._unVal.fFloat, 4);
        x = bits;
        break;
    }
    default: x = k._unVal.raw; break;
    }
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return x;
}

// Same slot identity as table keys use: type and value (strings are
// interned, everything else by identity).
inline bool sq_keyequal(const SQObject &a, const SQObject &b)
{
    return a._type == b._type && a._unVal.raw == b._unVal.raw;
}

#define SQ_TOMBSTONE ((SQObjectType)0)

struct SQTable : public SQCollectable {
    struct Node {
        SQObjectPtr key;
        SQObjectPtr val;
    };
    Node *_nodes = nullptr;
    SQInteger _capacity = 0; // power of two or 0
    SQInteger _count = 0;    // live keys
    SQInteger _used = 0;     // live keys + tombstones
    SQTable *_delegate = nullptr;

    explicit SQTable(SQSharedState *ss, SQInteger hint = 0);
    ~SQTable() override;
    static SQTable *Create(SQSharedState *ss, SQInteger hint = 0);
    SQObjectType GetType() const override { return OT_TABLE; }
    SQ_FIXED_SIZE(SQTable)
    void Finalize() override;
    void Traverse(void (*fn)(const SQObject &, void *), void *ud) override;

    Node *Find(const SQObject &key) const
    {
        if (!_capacity) return nullptr;
        SQUnsignedInteger mask = (SQUnsignedInteger)_capacity - 1;
        SQUnsignedInteger i = sq_hashkey(key) & mask;
        for (;;) {
            Node *n = &_nodes[i];
            if (n->key._type == OT_NULL) return nullptr;
            if (sq_keyequal(n->key, key)) return n;
            i = (i + 1) & mask;
        }
    }
    bool Get(const SQObject &key, SQObjectPtr &val) const
    {
        Node *n = Find(key);
        if (!n) return false;
        val = n->val;
        return true;
    }
    // Updates an existing slot only.
    bool Set(const SQObject &key, const SQObject &val)
    {
        Node *n = Find(key);
        if (!n) return false;
        n->val = val;
        return true;
    }
    // Adds or replaces a slot; false (table unchanged) when a new key would
    // take the table past SQ_MAX_ARRAY_SIZE entries.
    bool NewSlot(const SQObject &key, const SQObject &val);
    bool Remove(const SQObject &key);
    void Clear();
    // Iteration: returns the index of the next live node at or after idx, or -1.
    SQInteger Next(SQInteger idx) const
    {
        for (; idx < _capacity; ++idx)
            if (_nodes[idx].key._type != OT_NULL && _nodes[idx].key._type != SQ_TOMBSTONE) return idx;
        return -1;
    }
    SQTable *Clone();
    bool SetDelegate(SQTable *d);
    SQInteger CountUsed() const { return _count; }

private:
    void Rehash(SQInteger newcap);
};
