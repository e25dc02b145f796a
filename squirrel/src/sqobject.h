// Core value representation: reference-counted objects, the counted
// value holder SQObjectPtr and the helpers every part of the VM uses.
#pragma once

#include "squirrel.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

struct SQSharedState;
struct SQCollectable;

// Blocks of the VM's memory, counted for `ss` (null: not counted). Never
// null: only the system can refuse a block, and that ends the process.
void *sq_vm_alloc(SQSharedState *ss, size_t size);
void sq_vm_free(SQSharedState *ss, void *p, size_t size);

// Standard-container allocator over the state's memory.
template <class T> struct SQAlloc {
    using value_type = T;
    SQSharedState *_ss = nullptr;
    SQAlloc() = default;
    explicit SQAlloc(SQSharedState *ss) : _ss(ss) {}
    template <class U> SQAlloc(const SQAlloc<U> &o) : _ss(o._ss) {}
    T *allocate(size_t n) { return static_cast<T *>(sq_vm_alloc(_ss, n * sizeof(T))); }
    void deallocate(T *p, size_t n) { sq_vm_free(_ss, p, n * sizeof(T)); }
    template <class U> bool operator==(const SQAlloc<U> &o) const { return _ss == o._ss; }
    template <class U> bool operator!=(const SQAlloc<U> &o) const { return _ss != o._ss; }
};

#define sq_type_raw(o) ((o)._type)
#define _RAW(o) (_RAW_TYPE((o)._type))

// Base of every heap value. Reaching zero references frees the object at
// once (deterministic release hooks); freeing is iterative (see
// sq_release_pending) so long chains do not recurse on the C stack.
struct SQRefCounted {
    SQUnsignedInteger _uiRef = 0;
    SQWeakRef *_weakref = nullptr;
    virtual ~SQRefCounted();
    // Drops every reference this object holds (used before freeing and by
    // the cycle collector). Must leave the object destructible.
    virtual void Finalize() {}
    virtual SQObjectType GetType() const = 0;
    SQWeakRef *GetWeakRef(SQObjectType type);
    // The block the object lives in: its size and the state it is counted
    // for (read before the object is destroyed).
    virtual size_t AllocSize() const = 0;
    virtual SQSharedState *AllocState() const { return nullptr; }
    static void *operator new(size_t size, SQSharedState *ss) { return sq_vm_alloc(ss, size); }
    static void *operator new(size_t, void *where) { return where; }
    static void operator delete(void *p, SQSharedState *ss) { sq_vm_free(ss, p, 1); }
    static void operator delete(void *, void *) {}
    static void operator delete(void *) {} // objects are freed by sq_free_object only
};

// Objects allocated outside any state's count (function prototypes, weak
// references): new (SQ_UNCOUNTED) T(...).
#define SQ_UNCOUNTED ((SQSharedState *)nullptr)

#define SQ_FIXED_SIZE(T)                                                                                              \
    size_t AllocSize() const override { return sizeof(T); }

void sq_free_object(SQRefCounted *o);

// GCC 12 reports false array-bounds hits when it cannot prove a value's
// type flag after inlining; the counted paths only run for heap objects.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
inline void sq_addref_raw(SQRefCounted *o) { ++o->_uiRef; }
inline void sq_release_raw(SQRefCounted *o)
{
    if (--o->_uiRef == 0) sq_free_object(o);
}
#pragma GCC diagnostic pop

struct SQObjectPtr : public SQObject {
    SQObjectPtr()
    {
        _type = OT_NULL;
        _unVal.raw = 0;
    }
    SQObjectPtr(const SQObjectPtr &o)
    {
        _type = o._type;
        _unVal = o._unVal;
        if (ISREFCOUNTED(_type)) sq_addref_raw(_unVal.pRefCounted);
    }
    SQObjectPtr(SQObjectPtr &&o) noexcept
    {
        _type = o._type;
        _unVal = o._unVal;
        o._type = OT_NULL;
        o._unVal.raw = 0;
    }
    SQObjectPtr(const SQObject &o)
    {
        _type = o._type;
        _unVal = o._unVal;
        if (ISREFCOUNTED(_type)) sq_addref_raw(_unVal.pRefCounted);
    }
    SQObjectPtr(SQObjectType t, SQRefCounted *p)
    {
        _type = t;
        _unVal.raw = 0;
        _unVal.pRefCounted = p;
        sq_addref_raw(p);
    }
    explicit SQObjectPtr(SQInteger i)
    {
        _type = OT_INTEGER;
        _unVal.raw = 0;
        _unVal.nInteger = i;
    }
    explicit SQObjectPtr(int i) : SQObjectPtr((SQInteger)i) {}
    explicit SQObjectPtr(SQFloat f)
    {
        _type = OT_FLOAT;
        _unVal.raw = 0;
        _unVal.fFloat = f;
    }
    explicit SQObjectPtr(bool b)
    {
        _type = OT_BOOL;
        _unVal.raw = 0;
        _unVal.nInteger = b ? 1 : 0;
    }
    SQObjectPtr(SQString *s);
    SQObjectPtr(SQTable *t);
    SQObjectPtr(SQArray *a);
    SQObjectPtr(SQClosure *c);
    SQObjectPtr(SQNativeClosure *c);
    SQObjectPtr(SQGenerator *g);
    SQObjectPtr(SQFunctionProto *f);
    SQObjectPtr(SQClass *c);
    SQObjectPtr(SQInstance *i);
    SQObjectPtr(SQWeakRef *w);
    SQObjectPtr(SQUserData *u);
    SQObjectPtr(SQOuter *o);
    SQObjectPtr(SQVM *v);
    static SQObjectPtr UserPointer(SQUserPointer p)
    {
        SQObjectPtr o;
        o._type = OT_USERPOINTER;
        o._unVal.pUserPointer = p;
        return o;
    }
    ~SQObjectPtr()
    {
        if (ISREFCOUNTED(_type)) sq_release_raw(_unVal.pRefCounted);
    }
    SQObjectPtr &operator=(const SQObjectPtr &o)
    {
        SQObjectType t = _type;
        SQObjectValue v = _unVal;
        _type = o._type;
        _unVal = o._unVal;
        if (ISREFCOUNTED(_type)) sq_addref_raw(_unVal.pRefCounted);
        if (ISREFCOUNTED(t)) sq_release_raw(v.pRefCounted);
        return *this;
    }
    SQObjectPtr &operator=(SQObjectPtr &&o) noexcept
    {
        if (this != &o) {
            SQObjectType t = _type;
            SQObjectValue v = _unVal;
            _type = o._type;
            _unVal = o._unVal;
            o._type = OT_NULL;
            o._unVal.raw = 0;
            if (ISREFCOUNTED(t)) sq_release_raw(v.pRefCounted);
        }
        return *this;
    }
    SQObjectPtr &operator=(const SQObject &o) { return *this = SQObjectPtr(o); }
    void SetInteger(SQInteger i)
    {
        if (ISREFCOUNTED(_type)) {
            *this = SQObjectPtr(i);
            return;
        }
        _type = OT_INTEGER;
        _unVal.raw = 0;
        _unVal.nInteger = i;
    }
    void SetFloat(SQFloat f)
    {
        if (ISREFCOUNTED(_type)) {
            *this = SQObjectPtr(f);
            return;
        }
        _type = OT_FLOAT;
        _unVal.raw = 0;
        _unVal.fFloat = f;
    }
    void SetBool(bool b)
    {
        if (ISREFCOUNTED(_type)) {
            *this = SQObjectPtr(b);
            return;
        }
        _type = OT_BOOL;
        _unVal.raw = 0;
        _unVal.nInteger = b ? 1 : 0;
    }
    void Null()
    {
        SQObjectType t = _type;
        SQObjectValue v = _unVal;
        _type = OT_NULL;
        _unVal.raw = 0;
        if (ISREFCOUNTED(t)) sq_release_raw(v.pRefCounted);
    }
};

// Value vectors in the state's memory (arrays, saved stacks).
using SQObjVec = std::vector<SQObjectPtr, SQAlloc<SQObjectPtr>>;

// A fixed number of values stored in the same block as the object that owns
// them (an instance's fields, a closure's outers and default parameters):
// one allocation per object. The owner constructs and destroys them.
struct SQInlineValues {
    SQObjectPtr *_p = nullptr;
    size_t _n = 0;
    void Construct(SQObjectPtr *at, size_t n)
    {
        _p = at;
        _n = n;
        for (size_t i = 0; i < n; ++i) new (&at[i]) SQObjectPtr();
    }
    void Destroy()
    {
        for (size_t i = 0; i < _n; ++i) _p[i].~SQObjectPtr();
        _n = 0;
    }
    void NullAll()
    {
        for (size_t i = 0; i < _n; ++i) _p[i].Null();
    }
    void CopyFrom(const SQInlineValues &o)
    {
        for (size_t i = 0; i < _n && i < o._n; ++i) _p[i] = o._p[i];
    }
    size_t size() const { return _n; }
    bool empty() const { return _n == 0; }
    SQObjectPtr &operator[](size_t i) { return _p[i]; }
    const SQObjectPtr &operator[](size_t i) const { return _p[i]; }
    SQObjectPtr *begin() { return _p; }
    SQObjectPtr *end() { return _p + _n; }
    const SQObjectPtr *begin() const { return _p; }
    const SQObjectPtr *end() const { return _p + _n; }
};

#define _integer(o) ((o)._unVal.nInteger)
#define _float(o) ((o)._unVal.fFloat)
#define _string(o) ((o)._unVal.pString)
#define _table(o) ((o)._unVal.pTable)
#define _array(o) ((o)._unVal.pArray)
#define _closure(o) ((o)._unVal.pClosure)
#define _nativeclosure(o) ((o)._unVal.pNativeClosure)
#define _generator(o) ((o)._unVal.pGenerator)
#define _funcproto(o) ((o)._unVal.pFunctionProto)
#define _class(o) ((o)._unVal.pClass)
#define _instance(o) ((o)._unVal.pInstance)
#define _weakref(o) ((o)._unVal.pWeakRef)
#define _userdata(o) ((o)._unVal.pUserData)
#define _userpointer(o) ((o)._unVal.pUserPointer)
#define _outer(o) ((o)._unVal.pOuter)
#define _thread(o) ((o)._unVal.pThread)
#define _refcounted(o) ((o)._unVal.pRefCounted)

inline SQFloat sq_tofloat(const SQObject &o)
{
    return o._type == OT_INTEGER ? (SQFloat)_integer(o) : _float(o);
}
inline SQInteger sq_tointeger(const SQObject &o)
{
    return o._type == OT_FLOAT ? (SQInteger)_float(o) : _integer(o);
}
inline bool sq_isfalse(const SQObject &o)
{
    switch (o._type) {
    case OT_NULL: return true;
    case OT_INTEGER:
    case OT_BOOL: return _integer(o) == 0;
    case OT_FLOAT: return _float(o) == 0.0f;
    default: return false;
    }
}

// Identity/value equality used by table keys and ==.
inline bool sq_rawequal(const SQObject &a, const SQObject &b)
{
    if (a._type != b._type) return false;
    if (a._type == OT_FLOAT) return _float(a) == _float(b) || (_float(a) != _float(a) && _float(b) != _float(b));
    if (a._type == OT_NULL) return true;
    if (a._type == OT_INTEGER || a._type == OT_BOOL) return _integer(a) == _integer(b);
    return _refcounted(a) == _refcounted(b);
}

const SQChar *sq_typename(SQObjectType t);
inline const SQChar *sq_typename(const SQObject &o) { return sq_typename(o._type); }

// Collectable objects live in their shared state's list so the cycle
// collector can find them.
struct SQCollectable : public SQRefCounted {
    SQCollectable *_gcnext = nullptr;
    SQCollectable *_gcprev = nullptr;
    SQSharedState *_sharedstate = nullptr;
    SQInteger _gcrefs = 0;
    uint8_t _gcmark = 0;
    explicit SQCollectable(SQSharedState *ss);
    ~SQCollectable() override;
    SQSharedState *AllocState() const override { return _sharedstate; }
    // Calls fn(obj) for every reference this object holds.
    virtual void Traverse(void (*fn)(const SQObject &, void *), void *ud) = 0;
};

// Weak reference: cleared when its target is freed.
struct SQWeakRef : public SQRefCounted {
    SQObject _obj; // not counted
    SQ_FIXED_SIZE(SQWeakRef)
    SQObjectType GetType() const override { return OT_WEAKREF; }
    ~SQWeakRef() override;
};

// Reads through a weak reference held in a container slot.
inline const SQObject &sq_realval(const SQObject &o)
{
    return o._type == OT_WEAKREF ? _weakref(o)->_obj : o;
}
