// Object lifetime (release, weak references), type names and the methods
// of closures, classes, instances and userdata.
#include "sqobject.h"

#include "sqarray.h"
#include "sqclass.h"
#include "sqclosure.h"
#include "sqstate.h"
#include "sqvm.h"

#include <cstdlib>
#include <vector>

// ---------------------------------------------------------------------------
// release
// ---------------------------------------------------------------------------

namespace {
// Per-thread queue of objects whose last reference dropped while another object was already being
// destroyed. It is set only inside the outermost sq_free_object call.
thread_local std::vector<SQRefCounted *> *g_pending = nullptr;
thread_local bool g_freeing = false;
} // namespace

// Reports whether this thread is inside a destruction cascade. StressCollect uses it to avoid
// collecting mid-teardown.
bool sq_is_freeing() { return g_freeing; }

// The allocating state and size are read before the destructor runs, because they cannot be read
// afterwards. The same size is then passed to sq_vm_free so the block returns to its size class.
static void DestroyObject(SQRefCounted *o)
{
    SQSharedState *ss = o->AllocState();
    size_t size = o->AllocSize();
    o->~SQRefCounted();
    sq_vm_free(ss, o, size);
}

// Turns nested destruction into a loop. A release that happens while a destructor runs is queued
// in g_pending instead of recursing, so a long chain of objects freeing each other does not deepen
// the native stack. The outermost call owns the queue and drains it last-in first-out.
void sq_free_object(SQRefCounted *o)
{
    if (g_freeing) {
        g_pending->push_back(o);
        return;
    }
    std::vector<SQRefCounted *> pending;
    g_pending = &pending;
    g_freeing = true;
    // keep the object countable while its destructor runs
    o->_uiRef = 1;
    DestroyObject(o);
    while (!pending.empty()) {
        SQRefCounted *p = pending.back();
        pending.pop_back();
        // Each queued object gets the same count of 1 before destruction as the first one.
        p->_uiRef = 1;
        DestroyObject(p);
    }
    g_freeing = false;
    g_pending = nullptr;
}

// If a weak reference exists, its target is set to null so it reads as null from now on, and the
// link is dropped.
SQRefCounted::~SQRefCounted()
{
    if (_weakref) {
        _weakref->_obj._type = OT_NULL;
        _weakref->_obj._unVal.raw = 0;
        _weakref = nullptr;
    }
}

// Creates the weak reference on first request and returns the same one on every later call. raw is
// zeroed before the pointer is stored so the rest of the union is defined. The caller supplies the
// type tag stored in it.
SQWeakRef *SQRefCounted::GetWeakRef(SQObjectType type)
{
    if (!_weakref) {
        _weakref = new (SQ_UNCOUNTED) SQWeakRef();
        _weakref->_obj._type = type;
        _weakref->_obj._unVal.raw = 0;
        _weakref->_obj._unVal.pRefCounted = this;
    }
    return _weakref;
}

// If the target is still alive, its back-pointer is cleared so the target's destructor will not
// write into this freed weak reference.
SQWeakRef::~SQWeakRef()
{
    if (ISREFCOUNTED(_obj._type) && _obj._unVal.pRefCounted) _obj._unVal.pRefCounted->_weakref = nullptr;
}

// In stress mode this runs a full collection from object construction, except while collection is
// paused, during a destruction cascade or while the state is closing. It then skips the next
// _gclive / kSQGcStressGrain constructions, so the spacing grows with the number of live objects.
static void StressCollect(SQSharedState *ss)
{
    if (ss->_gcpause != 0 || g_freeing || ss->_closing) return;
    if (ss->_gcstressskip > 0) {
        --ss->_gcstressskip;
        return;
    }
    ss->CollectGarbage(nullptr);
    ss->_gcstressskip = ss->_gclive / kSQGcStressGrain;
}

// Any stress collection runs before this object is linked, so a half-built object is never on the
// list during a collection. The object is then pushed at the head of the state's doubly linked
// list.
SQCollectable::SQCollectable(SQSharedState *ss) : _sharedstate(ss)
{
    if (ss && ss->_gcstress) StressCollect(ss);
    if (ss) {
        _gcnext = ss->_gchead;
        if (ss->_gchead) ss->_gchead->_gcprev = this;
        ss->_gchead = this;
    }
}

// An object with no previous node may be the head, so the head moves to the next node. The
// object's own links are nulled afterwards.
SQCollectable::~SQCollectable()
{
    if (_sharedstate) {
        if (_gcprev) _gcprev->_gcnext = _gcnext;
        else if (_sharedstate->_gchead == this) _sharedstate->_gchead = _gcnext;
        if (_gcnext) _gcnext->_gcprev = _gcprev;
    }
    _gcnext = _gcprev = nullptr;
}

// ---------------------------------------------------------------------------
// typed constructors of SQObjectPtr
// ---------------------------------------------------------------------------

#define SQ_PTR_CTOR(T, OT, field)                                                                                      \
    SQObjectPtr::SQObjectPtr(T *p)                                                                                    \
    {                                                                                                                 \
        _type = OT;                                                                                                   \
        _unVal.raw = 0;                                                                                               \
        _unVal.field = p;                                                                                             \
        sq_addref_raw((SQRefCounted *)p);                                                                             \
    }
// Each constructor sets the type tag, zeroes the union, stores the pointer and adds one reference.
SQ_PTR_CTOR(SQString, OT_STRING, pString)
SQ_PTR_CTOR(SQTable, OT_TABLE, pTable)
SQ_PTR_CTOR(SQArray, OT_ARRAY, pArray)
SQ_PTR_CTOR(SQClosure, OT_CLOSURE, pClosure)
SQ_PTR_CTOR(SQNativeClosure, OT_NATIVECLOSURE, pNativeClosure)
SQ_PTR_CTOR(SQGenerator, OT_GENERATOR, pGenerator)
SQ_PTR_CTOR(SQFunctionProto, OT_FUNCPROTO, pFunctionProto)
SQ_PTR_CTOR(SQClass, OT_CLASS, pClass)
SQ_PTR_CTOR(SQInstance, OT_INSTANCE, pInstance)
SQ_PTR_CTOR(SQWeakRef, OT_WEAKREF, pWeakRef)
SQ_PTR_CTOR(SQUserData, OT_USERDATA, pUserData)
SQ_PTR_CTOR(SQOuter, OT_OUTER, pOuter)
SQ_PTR_CTOR(SQVM, OT_THREAD, pThread)

const SQChar *sq_typename(SQObjectType t)
{
    // _RAW_TYPE drops the flag bits. Script closures, native closures and prototypes all report
    // "function", and both userdata kinds report "userdata".
    switch (_RAW_TYPE(t)) {
    case _RT_NULL: return "null";
    case _RT_INTEGER: return "integer";
    case _RT_FLOAT: return "float";
    case _RT_BOOL: return "bool";
    case _RT_STRING: return "string";
    case _RT_TABLE: return "table";
    case _RT_ARRAY: return "array";
    case _RT_GENERATOR: return "generator";
    case _RT_CLOSURE:
    case _RT_NATIVECLOSURE: return "function";
    case _RT_USERDATA:
    case _RT_USERPOINTER: return "userdata";
    case _RT_THREAD: return "thread";
    case _RT_FUNCPROTO: return "function";
    case _RT_CLASS: return "class";
    case _RT_INSTANCE: return "instance";
    case _RT_WEAKREF: return "weakref";
    case _RT_OUTER: return "outer";
    default: return "unknown";
    }
}

SQInteger SQFunctionProto::GetLine(const SQInstruction *ip) const
{
    SQInteger op = ip - _instructions.data();
    SQInteger line = _lineinfos.empty() ? 0 : _lineinfos[0].line;
    for (const SQLineInfo &li : _lineinfos) {
        if (li.op > op) break;
        line = li.line;
    }
    return line;
}

// ---------------------------------------------------------------------------
// closures
// ---------------------------------------------------------------------------

SQClosure *SQClosure::Make(SQSharedState *ss, SQFunctionProto *f, size_t nouters, size_t ndefaults)
{
    // One block holds the closure followed inline by nouters + ndefaults value slots. The outer
    // values come first and the default parameters after them.
    void *mem = sq_vm_alloc(ss, sizeof(SQClosure) + (nouters + ndefaults) * sizeof(SQObjectPtr));
    SQClosure *c = new (mem) SQClosure(ss, nouters, ndefaults);
    c->_function = SQObjectPtr(f);
    return c;
}

SQClosure::SQClosure(SQSharedState *ss, size_t nouters, size_t ndefaults) : SQCollectable(ss)
{
    _ninline = nouters + ndefaults;
    SQObjectPtr *vals = reinterpret_cast<SQObjectPtr *>(this + 1);
    _outervalues.Construct(vals, nouters);
    _defaultparams.Construct(vals + nouters, ndefaults);
}

// Finalize nulls the inline values before they are destroyed.
SQClosure::~SQClosure()
{
    Finalize();
    _outervalues.Destroy();
    _defaultparams.Destroy();
}

// Slot counts come from the prototype. The root table is kept only through a weak reference, so
// the closure does not keep it alive.
SQClosure *SQClosure::Create(SQSharedState *ss, SQFunctionProto *f, SQTable *root)
{
    SQClosure *c = Make(ss, f, f->_outervalues.size(), (size_t)f->_ndefaultparams);
    if (root) c->_root = SQObjectPtr(root->GetWeakRef(OT_TABLE));
    return c;
}

// Nulling every held value here breaks reference cycles. _base is cleared before its release, so
// code running during that release sees no base.
void SQClosure::Finalize()
{
    _outervalues.NullAll();
    _defaultparams.NullAll();
    _env.Null();
    SQClass *b = _base;
    _base = nullptr;
    if (b) sq_release_raw(b);
}

void SQClosure::Traverse(void (*fn)(const SQObject &, void *), void *ud)
{
    for (auto &o : _outervalues) fn(o, ud);
    for (auto &o : _defaultparams) fn(o, ud);
    if (_base) fn(SQObjectPtr(_base), ud);
}

// The new base gets its reference before the old one is released, so setting the same class again
// cannot free it.
void SQClosure::SetBase(SQClass *b)
{
    if (b) sq_addref_raw(b);
    SQClass *old = _base;
    _base = b;
    if (old) sq_release_raw(old);
}

// The new closure has the same prototype and slot counts, copies the value slots, shares _env and
// _root, and takes its own counted reference to the base.
SQClosure *SQClosure::Clone()
{
    SQClosure *c = Make(_sharedstate, Proto(), _outervalues.size(), _defaultparams.size());
    c->_outervalues.CopyFrom(_outervalues);
    c->_defaultparams.CopyFrom(_defaultparams);
    c->_env = _env;
    c->_root = _root;
    c->SetBase(_base);
    return c;
}

SQNativeClosure *SQNativeClosure::Clone()
{
    SQNativeClosure *c = new (_sharedstate) SQNativeClosure(_sharedstate);
    c->_function = _function;
    c->_outervalues = _outervalues;
    c->_typecheck = _typecheck;
    c->_nparamscheck = _nparamscheck;
    c->_name = _name;
    c->_env = _env;
    return c;
}

// ---------------------------------------------------------------------------
// classes
// ---------------------------------------------------------------------------

SQClass::SQClass(SQSharedState *ss, SQClass *base) : SQCollectable(ss)
{
    // The class owns a raw reference to its member table. With a base, it copies defaults,
    // methods, metamethods and every live member entry (skipping empty and tombstone nodes). The
    // copied indices stay valid because both vectors are copied in order. The type tag is not
    // inherited.
    SQTable *m = SQTable::Create(ss);
    sq_addref_raw(m);
    _members = m;
    if (base) {
        sq_addref_raw(base);
        _base = base;
        _defaultvalues = base->_defaultvalues;
        _methods = base->_methods;
        for (int i = 0; i < MT_LAST; ++i) _metamethods[i] = base->_metamethods[i];
        for (SQInteger i = 0; i < base->_members->_capacity; ++i) {
            SQTable::Node &n = base->_members->_nodes[i];
            if (n.key._type != OT_NULL && n.key._type != SQ_TOMBSTONE) _members->NewSlot(n.key, n.val);
        }
        _constructor = base->_constructor;
        _typetag = nullptr;
        _udsize = base->_udsize;
        _hook = base->_hook;
    }
}

SQClass::~SQClass() { Finalize(); }

// The vectors are swapped into locals, so their values are released when the function returns,
// after the fields are already cleared. The member table and base are released last.
void SQClass::Finalize()
{
    std::vector<SQClassMember> d, m;
    d.swap(_defaultvalues);
    m.swap(_methods);
    for (auto &mm : _metamethods) mm.Null();
    _attributes.Null();
    _constructor.Null();
    SQTable *members = _members;
    _members = nullptr;
    SQClass *b = _base;
    _base = nullptr;
    if (members) sq_release_raw(members);
    if (b) sq_release_raw(b);
}

void SQClass::Traverse(void (*fn)(const SQObject &, void *), void *ud)
{
    if (_members) fn(SQObjectPtr(_members), ud);
    if (_base) fn(SQObjectPtr(_base), ud);
    for (auto &m : _defaultvalues) {
        fn(m.val, ud);
        fn(m.attrs, ud);
    }
    for (auto &m : _methods) {
        fn(m.val, ud);
        fn(m.attrs, ud);
    }
    for (auto &mm : _metamethods) fn(mm, ud);
    fn(_attributes, ud);
    fn(_constructor, ud);
}

// The member table maps each key to index << 1, with SQ_MEMBER_FIELD set for fields. The third
// field is stored as (2 << 1) | SQ_MEMBER_FIELD, and the second method as 2. Keys equal to
// _constructoridx also update _constructor. This always returns true.
bool SQClass::NewSlot(SQSharedState *ss, const SQObject &key, const SQObject &val, bool bstatic)
{
    SQObjectPtr idx;
    bool isctor = key._type == OT_STRING && _string(key) == _string(ss->_constructoridx);
    if (_members->Get(key, idx)) {
        SQInteger i = _integer(idx);
        if (SQ_MEMBER_ISFIELD(i) && !bstatic) {
            _defaultvalues[(size_t)SQ_MEMBER_IDX(i)].val = val;
        } else if (!SQ_MEMBER_ISFIELD(i)) {
            _methods[(size_t)SQ_MEMBER_IDX(i)].val = val;
        } else {
            // a field redeclared static
            SQClassMember m;
            m.val = val;
            _methods.push_back(m);
            _members->NewSlot(key, SQObjectPtr((SQInteger)((_methods.size() - 1) << 1)));
        }
        if (isctor) _constructor = val;
        return true;
    }
    SQClassMember m;
    m.val = val;
    // A closure, a native closure or anything declared static becomes a method; every other value
    // becomes a per-instance field default.
    bool field = !bstatic && val._type != OT_CLOSURE && val._type != OT_NATIVECLOSURE;
    if (field) {
        _defaultvalues.push_back(m);
        _members->NewSlot(key, SQObjectPtr((SQInteger)(((_defaultvalues.size() - 1) << 1) | SQ_MEMBER_FIELD)));
    } else {
        _methods.push_back(m);
        _members->NewSlot(key, SQObjectPtr((SQInteger)((_methods.size() - 1) << 1)));
    }
    if (isctor) _constructor = val;
    return true;
}

// The flag bit chooses the vector: fields read the class default and methods read the shared
// method. The result passes through sq_realval.
bool SQClass::Get(const SQObject &key, SQObjectPtr &val) const
{
    SQTable::Node *n = _members->Find(key);
    if (!n) return false;
    SQInteger i = _integer(n->val);
    if (SQ_MEMBER_ISFIELD(i)) val = sq_realval(_defaultvalues[(size_t)SQ_MEMBER_IDX(i)].val);
    else val = sq_realval(_methods[(size_t)SQ_MEMBER_IDX(i)].val);
    return true;
}

bool SQClass::GetAttributes(const SQObject &key, SQObjectPtr &out) const
{
    SQTable::Node *n = _members->Find(key);
    if (!n) return false;
    SQInteger i = _integer(n->val);
    out = SQ_MEMBER_ISFIELD(i) ? _defaultvalues[(size_t)SQ_MEMBER_IDX(i)].attrs : _methods[(size_t)SQ_MEMBER_IDX(i)].attrs;
    return true;
}

bool SQClass::SetAttributes(const SQObject &key, const SQObject &val)
{
    SQTable::Node *n = _members->Find(key);
    if (!n) return false;
    SQInteger i = _integer(n->val);
    if (SQ_MEMBER_ISFIELD(i)) _defaultvalues[(size_t)SQ_MEMBER_IDX(i)].attrs = val;
    else _methods[(size_t)SQ_MEMBER_IDX(i)].attrs = val;
    return true;
}

// Lock is called on every instance creation.
SQInstance *SQClass::CreateInstance()
{
    Lock();
    return SQInstance::Create(_sharedstate, this);
}

// The instance gets one inline value slot per default value of the class, allocated in the same
// block.
SQInstance *SQInstance::Create(SQSharedState *ss, SQClass *c)
{
    size_t n = c->_defaultvalues.size();
    void *mem = sq_vm_alloc(ss, sizeof(SQInstance) + n * sizeof(SQObjectPtr));
    return new (mem) SQInstance(ss, c, n);
}

// Holds a counted reference to its class and starts each field from the class default. A class
// with _udsize gets a zero-filled side block that _userpointer points to, and the release hook is
// inherited.
SQInstance::SQInstance(SQSharedState *ss, SQClass *c, size_t nfields) : SQCollectable(ss)
{
    sq_addref_raw(c);
    _class = c;
    _nfields = nfields;
    _values.Construct(reinterpret_cast<SQObjectPtr *>(this + 1), nfields);
    for (size_t i = 0; i < nfields && i < c->_defaultvalues.size(); ++i) _values[i] = c->_defaultvalues[i].val;
    _hook = c->_hook;
    if (c->_udsize > 0) {
        _memsize = c->_udsize;
        _udmem = std::calloc(1, (size_t)c->_udsize);
        _userpointer = _udmem;
    }
}

SQInstance::~SQInstance()
{
    Finalize();
    _values.Destroy();
}

// The hook is cleared before it is called, so it runs at most once, even if Finalize is reached
// again.
void SQInstance::RunHook()
{
    if (_hook) {
        SQRELEASEHOOK h = _hook;
        _hook = nullptr;
        h(_userpointer, _memsize);
    }
}

// The hook runs before _udmem is freed, because it receives _userpointer, which may point into
// that block.
void SQInstance::Finalize()
{
    RunHook();
    _values.NullAll();
    if (_udmem) {
        std::free(_udmem);
        _udmem = nullptr;
    }
    SQClass *c = _class;
    _class = nullptr;
    if (c) sq_release_raw(c);
}

void SQInstance::Traverse(void (*fn)(const SQObject &, void *), void *ud)
{
    if (_class) fn(SQObjectPtr(_class), ud);
    for (auto &v : _values) fn(v, ud);
}

// Fields are read from the instance's own slots, and methods from the class, which all its
// instances share.
bool SQInstance::Get(const SQObject &key, SQObjectPtr &val) const
{
    SQTable::Node *n = _class->_members->Find(key);
    if (!n) return false;
    SQInteger i = _integer(n->val);
    if (SQ_MEMBER_ISFIELD(i)) val = sq_realval(_values[(size_t)SQ_MEMBER_IDX(i)]);
    else val = sq_realval(_class->_methods[(size_t)SQ_MEMBER_IDX(i)].val);
    return true;
}

// Only existing fields can be written. A method key or an unknown key returns false, so no new
// members can be added this way.
bool SQInstance::Set(const SQObject &key, const SQObject &val)
{
    SQTable::Node *n = _class->_members->Find(key);
    if (!n) return false;
    SQInteger i = _integer(n->val);
    if (!SQ_MEMBER_ISFIELD(i)) return false;
    _values[(size_t)SQ_MEMBER_IDX(i)] = val;
    return true;
}

// Create first fills the slots from the class defaults; the copy then replaces them with this
// instance's current values.
SQInstance *SQInstance::Clone()
{
    SQInstance *i = Create(_sharedstate, _class);
    i->_values.CopyFrom(_values);
    return i;
}

// ---------------------------------------------------------------------------
// userdata
// ---------------------------------------------------------------------------

SQUserData::SQUserData(SQSharedState *ss, SQInteger size) : SQCollectable(ss)
{
    // At least one byte is allocated, so a zero size still yields a usable zero-filled pointer.
    _size = size;
    _data = std::calloc(1, (size_t)(size > 0 ? size : 1));
}

SQUserData::~SQUserData()
{
    Finalize();
    std::free(_data);
}

// The hook runs once and sees the data and its size before the destructor frees _data.
void SQUserData::Finalize()
{
    if (_hook) {
        SQRELEASEHOOK h = _hook;
        _hook = nullptr;
        h(_data, _size);
    }
    SQTable *d = _delegate;
    _delegate = nullptr;
    if (d) sq_release_raw(d);
}

void SQUserData::Traverse(void (*fn)(const SQObject &, void *), void *ud)
{
    if (_delegate) fn(SQObjectPtr(_delegate), ud);
}

// The new delegate gets its reference before the old one is released, and null clears it. This
// always returns true.
bool SQUserData::SetDelegate(SQTable *d)
{
    if (d) sq_addref_raw(d);
    SQTable *old = _delegate;
    _delegate = d;
    if (old) sq_release_raw(old);
    return true;
}
