// String interning.
#include "sqstring.h"

#include "sqstate.h"

#include <cstdlib>

SQHash sq_hashstring(const SQChar *s, SQInteger len)
{
    // FNV-1a over every byte.
    SQHash h = 1469598103934665603ULL;
    for (SQInteger i = 0; i < len; ++i) {
        h ^= (unsigned char)s[i];
        h *= 1099511628211ULL;
    }
    return h;
}

SQString *SQString::Create(SQSharedState *ss, const SQChar *s, SQInteger len)
{
    if (len < 0) len = (SQInteger)strlen(s);
    return ss->_strings.Add(ss, s, len);
}

SQString::~SQString()
{
    if (_sharedstate) _sharedstate->_strings.Remove(this);
}

SQStringTable::SQStringTable() { Resize(256); }

SQStringTable::~SQStringTable() { std::free(_buckets); }

void SQStringTable::Resize(SQUnsignedInteger n)
{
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
    void *mem = ::operator new(sizeof(SQString) + (size_t)len);
    SQString *ns = new (mem) SQString();
    ns->_sharedstate = ss;
    ns->_len = len;
    ns->_hash = h;
    if (len) memcpy(ns->_val, s, (size_t)len);
    ns->_val[len] = 0;
    ns->_next = _buckets[b];
    _buckets[b] = ns;
    if (++_count > _numbuckets) Resize(_numbuckets * 2);
    return ns;
}

void SQStringTable::Remove(SQString *s)
{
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
