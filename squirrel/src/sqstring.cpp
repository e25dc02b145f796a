// String interning.
#include "sqstring.h"

#include "sqstate.h"

#include <cstdlib>

// FNV-1a over at most ~64 bytes sampled evenly, plus the length: long
// strings built by repeated concatenation must not cost a full pass.
static inline SQHash HashStep(SQHash h, unsigned char c) { return (h ^ c) * 1099511628211ULL; }

SQHash sq_hashstring(const SQChar *s, SQInteger len)
{
    // The length is mixed into the start value. Strings that differ only in unsampled bytes still
    // hash apart when their lengths differ.
    SQHash h = 1469598103934665603ULL ^ (SQHash)len;
    // The step is len/64 + 1. For len 1000, the step is 16 and indices 0, 16, ..., 992 are mixed
    // (63 bytes). Strings under 64 bytes are hashed in full.
    SQInteger step = (len >> 6) + 1;
    for (SQInteger i = 0; i < len; i += step) h = HashStep(h, (unsigned char)s[i]);
    return h;
}

// Same hash over the concatenation a+b without building it.
static SQHash HashConcat(const SQChar *a, SQInteger la, const SQChar *b, SQInteger lb)
{
    SQInteger len = la + lb;
    SQHash h = 1469598103934665603ULL ^ (SQHash)len;
    SQInteger step = (len >> 6) + 1;
    // Indices past la read b[i - la], so exactly the bytes sq_hashstring would sample from the
    // joined string are mixed. This is why Concat and Add agree on the hash and bucket of equal
    // strings.
    for (SQInteger i = 0; i < len; i += step) h = HashStep(h, (unsigned char)(i < la ? a[i] : b[i - la]));
    return h;
}

SQString *SQString::Concat(SQSharedState *ss, const SQChar *a, SQInteger la, const SQChar *b, SQInteger lb)
{
    SQStringTable &st = ss->_strings;
    SQInteger len = la + lb;
    SQHash h = HashConcat(a, la, b, lb);
    // Masking selects a bucket only because _numbuckets is a power of two: 256 at first, then
    // doubled by Insert.
    SQUnsignedInteger bucket = h & (st._numbuckets - 1);
    for (SQString *p = st._buckets[bucket]; p; p = p->_next) {
        // Equal hashes are not enough, since only some bytes were hashed. Both halves are compared
        // against the stored bytes before an existing string is returned.
        if (p->_hash == h && p->_len == len && memcmp(p->_val, a, (size_t)la) == 0 &&
            memcmp(p->_val + la, b, (size_t)lb) == 0)
            return p;
    }
    // One block holds the header and the bytes. The one-element _val in the struct leaves room for
    // the zero written at _val[len].
    void *mem = sq_vm_alloc(ss, sizeof(SQString) + (size_t)len);
    SQString *ns = new (mem) SQString();
    ns->_sharedstate = ss;
    ns->_len = len;
    ns->_hash = h;
    if (la) memcpy(ns->_val, a, (size_t)la);
    if (lb) memcpy(ns->_val + la, b, (size_t)lb);
    ns->_val[len] = 0;
    st.Insert(ns, bucket);
    return ns;
}

SQString *SQString::Create(SQSharedState *ss, const SQChar *s, SQInteger len)
{
    // A negative length means the input is zero-terminated and its length is measured. An explicit
    // length allows embedded zero bytes.
    if (len < 0) len = (SQInteger)strlen(s);
    return ss->_strings.Add(ss, s, len);
}

SQString::~SQString()
{
    // A null _sharedstate means the state's destructor has already detached this string, so there
    // is no table to unlink it from.
    if (_sharedstate) _sharedstate->_strings.Remove(this);
}

SQStringTable::SQStringTable() { Resize(256); }

SQStringTable::~SQStringTable() { std::free(_buckets); }

void SQStringTable::Resize(SQUnsignedInteger n)
{
    // On the first call _numbuckets is 0, so the loop is skipped. Each node is pushed at the head
    // of its new chain, which reverses the order within a bucket; lookups compare every node, so
    // order does not matter.
    SQString **nb = (SQString **)std::calloc(n, sizeof(SQString *));
    for (SQUnsignedInteger i = 0; i < _numbuckets; ++i) {
        SQString *s = _buckets[i];
        while (s) {
            SQString *next = s->_next;
            SQUnsignedInteger b = s->_hash & (n - 1);
            s->_next = nb[b];
            nb[b] = s;
            s = next;
        }
    }
    std::free(_buckets);
    _buckets = nb;
    _numbuckets = n;
}

SQString *SQStringTable::Add(SQSharedState *ss, const SQChar *s, SQInteger len)
{
    SQHash h = sq_hashstring(s, len);
    SQUnsignedInteger b = h & (_numbuckets - 1);
    for (SQString *p = _buckets[b]; p; p = p->_next) {
        if (p->_hash == h && p->_len == len && memcmp(p->_val, s, (size_t)len) == 0) return p;
    }
    void *mem = sq_vm_alloc(ss, sizeof(SQString) + (size_t)len);
    SQString *ns = new (mem) SQString();
    ns->_sharedstate = ss;
    ns->_len = len;
    ns->_hash = h;
    if (len) memcpy(ns->_val, s, (size_t)len);
    ns->_val[len] = 0;
    Insert(ns, b);
    return ns;
}

void SQStringTable::Insert(SQString *ns, SQUnsignedInteger b)
{
    ns->_next = _buckets[b];
    _buckets[b] = ns;
    // Keeps the count at or below the bucket count. The 257th string in 256 buckets doubles the
    // table to 512 and rehashes every string, including the one just added.
    if (++_count > _numbuckets) Resize(_numbuckets * 2);
}

void SQStringTable::Remove(SQString *s)
{
    // The bucket comes from the cached hash, so removal finds the node by pointer. A string that
    // is not in the table leaves it unchanged.
    SQUnsignedInteger b = s->_hash & (_numbuckets - 1);
    SQString **pp = &_buckets[b];
    while (*pp) {
        if (*pp == s) {
            *pp = s->_next;
            --_count;
            return;
        }
        pp = &(*pp)->_next;
    }
}
