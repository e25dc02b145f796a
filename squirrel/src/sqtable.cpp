// Hash table.
#include "sqtable.h"

#include "sqstate.h"

SQTable::SQTable(SQSharedState *ss, SQInteger hint) : SQCollectable(ss)
{
    if (hint > 0) {
        // Picks the smallest power of two, from 4, at which the hint stays within three quarters
        // load. For hint 10: 4 and 8 are too small (12 and 24 < 40), and 16 gives 48, so the
        // capacity is 16.
        SQInteger cap = 4;
        while (cap * 3 < hint * 4) cap <<= 1;
        Rehash(cap);
    }
}

static SQTable::Node *AllocNodes(SQSharedState *ss, SQInteger n)
{
    auto *nodes = static_cast<SQTable::Node *>(sq_vm_alloc(ss, sizeof(SQTable::Node) * (size_t)n));
    // Every node starts with a null key. Find stops at a null key, so a fresh array holds no
    // entries.
    for (SQInteger i = 0; i < n; ++i) new (&nodes[i]) SQTable::Node();
    return nodes;
}

static void FreeNodes(SQSharedState *ss, SQTable::Node *nodes, SQInteger n)
{
    if (!nodes) return;
    // Destructors run before the raw free, so the keys and values release what they hold.
    for (SQInteger i = 0; i < n; ++i) nodes[i].~Node();
    sq_vm_free(ss, nodes, sizeof(SQTable::Node) * (size_t)n);
}

SQTable *SQTable::Create(SQSharedState *ss, SQInteger hint) { return new (ss) SQTable(ss, hint); }

SQTable::~SQTable()
{
    Finalize();
}

void SQTable::Finalize()
{
    // The table is emptied before the nodes are freed and the delegate is released. Code run by
    // those releases sees an empty table, and a later call (the destructor after the collector)
    // finds nothing left to free.
    Node *nodes = _nodes;
    SQInteger cap = _capacity;
    _nodes = nullptr;
    _capacity = _count = _used = 0;
    SQTable *d = _delegate;
    _delegate = nullptr;
    FreeNodes(_sharedstate, nodes, cap);
    if (d) sq_release_raw(d);
}

void SQTable::Traverse(void (*fn)(const SQObject &, void *), void *ud)
{
    for (SQInteger i = 0; i < _capacity; ++i) {
        Node &n = _nodes[i];
        if (n.key._type != OT_NULL && n.key._type != SQ_TOMBSTONE) {
            fn(n.key, ud);
            fn(n.val, ud);
        }
    }
    // The delegate is passed as a temporary object so that the collector counts the table's
    // reference to it.
    if (_delegate) {
        SQObjectPtr d(_delegate);
        fn(d, ud);
    }
}

void SQTable::Rehash(SQInteger newcap)
{
    Node *old = _nodes;
    SQInteger oldcap = _capacity;
    _nodes = AllocNodes(_sharedstate, newcap);
    _capacity = newcap;
    // Counts restart because only live keys are copied. Tombstones are dropped, and afterwards
    // _used equals _count.
    _count = _used = 0;
    SQUnsignedInteger mask = (SQUnsignedInteger)newcap - 1;
    for (SQInteger i = 0; i < oldcap; ++i) {
        Node &o = old[i];
        if (o.key._type == OT_NULL || o.key._type == SQ_TOMBSTONE) continue;
        // The new array has no tombstones, so a key only needs the first null slot along its probe
        // chain.
        SQUnsignedInteger j = sq_hashkey(o.key) & mask;
        while (_nodes[j].key._type != OT_NULL) j = (j + 1) & mask;
        _nodes[j].key = std::move(o.key);
        _nodes[j].val = std::move(o.val);
        ++_count;
        ++_used;
    }
    FreeNodes(_sharedstate, old, oldcap);
}

bool SQTable::NewSlot(const SQObject &key, const SQObject &val)
{
    if (Node *n = Find(key)) {
        n->val = val;
        return true;
    }
    if (_count >= SQ_MAX_ARRAY_SIZE) return false;
    // Grows when live keys plus tombstones would pass three quarters. The new size is then chosen
    // from live keys at half load. With capacity 8 and 6 live keys, 28 > 24 triggers, and 8 grows
    // to 16 and then 32, where 28 ≤ 48.
    if ((_used + 1) * 4 > _capacity * 3) {
        SQInteger cap = _capacity ? _capacity : 4;
        while ((_count + 1) * 4 > cap * 3 / 2) cap <<= 1;
        Rehash(cap);
    }
    SQUnsignedInteger mask = (SQUnsignedInteger)_capacity - 1;
    // Find already showed the key is absent. The first null or tombstone slot can take it, and
    // only a fresh null slot adds to _used.
    SQUnsignedInteger i = sq_hashkey(key) & mask;
    while (_nodes[i].key._type != OT_NULL && _nodes[i].key._type != SQ_TOMBSTONE) i = (i + 1) & mask;
    if (_nodes[i].key._type == OT_NULL) ++_used;
    _nodes[i].key = key;
    _nodes[i].val = val;
    ++_count;
    return true;
}

bool SQTable::Remove(const SQObject &key)
{
    Node *n = Find(key);
    if (!n) return false;
    // The old key and value are moved to locals and released when the function returns, after the
    // node is marked. The tombstone keeps later keys in the probe chain reachable, since Find
    // stops only at null keys.
    SQObjectPtr k = std::move(n->key);
    SQObjectPtr v = std::move(n->val);
    n->key._type = SQ_TOMBSTONE;
    --_count;
    return true;
}

void SQTable::Clear()
{
    Node *old = _nodes;
    SQInteger cap = _capacity;
    _nodes = nullptr;
    _capacity = _count = _used = 0;
    FreeNodes(_sharedstate, old, cap);
}

SQTable *SQTable::Clone()
{
    // Sized from live keys, so the copy has no tombstones.
    SQTable *t = new (_sharedstate) SQTable(_sharedstate, _count);
    for (SQInteger i = 0; i < _capacity; ++i) {
        Node &n = _nodes[i];
        if (n.key._type != OT_NULL && n.key._type != SQ_TOMBSTONE) t->NewSlot(n.key, n.val);
    }
    t->SetDelegate(_delegate);
    return t;
}

bool SQTable::SetDelegate(SQTable *d)
{
    // Refuses d when this table is already in d's delegate chain, for example making b a's
    // delegate when b already delegates to a. Chains stay finite for code that walks _delegate,
    // such as L_SETGLOBAL.
    for (SQTable *p = d; p; p = p->_delegate)
        if (p == this) return false;
    // The new reference is taken before the old one is released, so setting the same delegate
    // again never frees it.
    if (d) sq_addref_raw(d);
    SQTable *old = _delegate;
    _delegate = d;
    if (old) sq_release_raw(old);
    return true;
}
