// Shared state set-up, the cycle collector and the scratch buffer.
//
// The collector finds cycles by trial deletion: every tracked object's
// count minus the references other tracked objects hold gives the
// references from outside (VM stacks held by C, C++ temporaries, handles
// from sq_addref, the shared state's own slots). Objects reachable from
// those are alive; the rest only reference each other and are freed.
#include "sqstate.h"

#include "sqarray.h"
#include "sqvm.h"

#include <vector>

// Indexed by MT_* number. Init interns entry i and maps that string to the integer i in
// _metamethodsmap, so the order here must follow the metamethod enumeration.
static const char *const kMetaMethodNames[MT_LAST] = {
    "_add", "_sub", "_mul", "_div", "_unm", "_modulo", "_set", "_get", "_typeof", "_nexti",
    "_cmp", "_call", "_cloned", "_newslot", "_delslot", "_tostring", "_newmember", "_inherited",
};

SQSharedState::SQSharedState() {}

void SQSharedState::Init()
{
    // While _gcpause is raised, CollectGarbage returns at once. No collection can run while these
    // tables and strings exist but are not yet stored in the state's slots. The matching decrement
    // is the last step.
    _gcpause++;
    _registry = SQObjectPtr(SQTable::Create(this));
    _consts = SQObjectPtr(SQTable::Create(this));
    SQTable *mm = SQTable::Create(this);
    _metamethodsmap = SQObjectPtr(mm);
    // Each name is stored twice: as a string in _metamethodnames[i], for lookup by index, and as a
    // key in the map that gives back i. For example, "_add" maps to the integer 0.
    for (int i = 0; i < MT_LAST; ++i) {
        _metamethodnames[i] = SQObjectPtr(Str(kMetaMethodNames[i]));
        mm->NewSlot(_metamethodnames[i], SQObjectPtr((SQInteger)i));
    }
    _constructoridx = SQObjectPtr(Str("constructor"));
    // Built while memory is still available. RaiseOutOfMemory only copies this object into
    // _lasterror, so reporting a full memory never needs a new allocation.
    _outofmemory = SQObjectPtr(Str("out of memory"));
    _table_default_delegate = SQObjectPtr(sq_create_delegate(this, sq_table_delegate_funcs));
    _array_default_delegate = SQObjectPtr(sq_create_delegate(this, sq_array_delegate_funcs));
    _string_default_delegate = SQObjectPtr(sq_create_delegate(this, sq_string_delegate_funcs));
    _number_default_delegate = SQObjectPtr(sq_create_delegate(this, sq_number_delegate_funcs));
    _closure_default_delegate = SQObjectPtr(sq_create_delegate(this, sq_closure_delegate_funcs));
    _generator_default_delegate = SQObjectPtr(sq_create_delegate(this, sq_generator_delegate_funcs));
    _thread_default_delegate = SQObjectPtr(sq_create_delegate(this, sq_thread_delegate_funcs));
    _class_default_delegate = SQObjectPtr(sq_create_delegate(this, sq_class_delegate_funcs));
    _instance_default_delegate = SQObjectPtr(sq_create_delegate(this, sq_instance_delegate_funcs));
    _weakref_default_delegate = SQObjectPtr(sq_create_delegate(this, sq_weakref_delegate_funcs));
    _gcpause--;
}

SQSharedState::~SQSharedState()
{
    _closing = true;
    // Dropping the state's own roots first lets objects that only these slots held go away by
    // their counts. What stays on _gchead afterwards is cycles and objects held from outside.
    _registry.Null();
    _consts.Null();
    _metamethodsmap.Null();
    _table_default_delegate.Null();
    _array_default_delegate.Null();
    _string_default_delegate.Null();
    _number_default_delegate.Null();
    _closure_default_delegate.Null();
    _generator_default_delegate.Null();
    _thread_default_delegate.Null();
    _class_default_delegate.Null();
    _instance_default_delegate.Null();
    _weakref_default_delegate.Null();
    _errorhandler.Null();
    _debughook_closure.Null();
    // free whatever is left (cycles, objects still referenced from C)
    std::vector<SQCollectable *> all;
    // The list is copied first. The three loops below then do not depend on _gchead staying intact
    // while objects are finalized and freed.
    for (SQCollectable *c = _gchead; c; c = c->_gcnext) all.push_back(c);
    // The extra reference keeps every object allocated through the Finalize pass, even when
    // finalizing one object drops the last other reference to another.
    for (SQCollectable *c : all) sq_addref_raw(c);
    // Finalize drops each object's references (SQTable::Finalize frees its nodes and releases its
    // delegate). This breaks every cycle before any object is freed.
    for (SQCollectable *c : all) c->Finalize();
    for (SQCollectable *c : all) {
        // whatever references remain come from outside handles; drop ours
        // and free the object regardless
        c->_uiRef = 1;
        sq_release_raw(c);
    }
    // These strings are released only after every object has been finalized and freed, so they
    // stay valid during that pass.
    for (auto &m : _metamethodnames) m.Null();
    _constructoridx.Null();
    _outofmemory.Null();
    // detach any string still referenced from outside
    for (SQUnsignedInteger i = 0; i < _strings._numbuckets; ++i)
        for (SQString *s = _strings._buckets[i]; s; s = s->_next) s->_sharedstate = nullptr;
    _nocache = true;
    // Runs last, after every object and string above has given back its memory.
    ReleaseFreeLists();
}

SQChar *SQSharedState::GetScratchPad(SQInteger size)
{
    if (size < 0) size = 0;
    // Grows to half again the request plus 16, and never shrinks. A request for 100 gives 100 + 50
    // + 16 = 166 entries, and later requests up to 166 reuse it. Growth can move the buffer, so a
    // pointer from an earlier call must not be kept.
    if ((SQInteger)_scratchpad.size() < size) _scratchpad.resize((size_t)(size + size / 2 + 16));
    return _scratchpad.data();
}

// Only these types count as collector-tracked edges. References to strings, weak references and
// other types are skipped by both traversals in CollectGarbage.
static bool IsCollectable(const SQObject &o)
{
    switch (o._type) {
    case OT_TABLE: case OT_ARRAY: case OT_USERDATA: case OT_CLOSURE: case OT_NATIVECLOSURE:
    case OT_GENERATOR: case OT_THREAD: case OT_CLASS: case OT_INSTANCE: case OT_OUTER:
        return true;
    default: return false;
    }
}

// Only valid for types IsCollectable accepts. It reinterprets the ref-counted pointer without any
// check.
static SQCollectable *AsCollectable(const SQObject &o)
{
    return static_cast<SQCollectable *>(o._unVal.pRefCounted);
}

SQInteger SQSharedState::CollectGarbage(SQObjectPtr *resurrect)
{
    // A paused collector reports 0 freed. CheckLimit and ServicePending then simply retest the
    // memory limit.
    if (_gcpause > 0) return 0;
    _gcpause++;
    std::vector<SQCollectable *> all;
    for (SQCollectable *c = _gchead; c; c = c->_gcnext) {
        // _gcrefs starts at the full reference count. The next pass subtracts every reference held
        // by another tracked object, leaving only the references from outside.
        c->_gcrefs = (SQInteger)c->_uiRef;
        c->_gcmark = c->_uiRef == 0 ? 1 : 0; // objects under construction are alive
        all.push_back(c);
    }
    for (SQCollectable *c : all) {
        // Each collectable edge reported by Traverse is one internal reference. An array held once
        // by a table and once by a C handle starts at 2 and ends at 1, so it becomes a root.
        c->Traverse(
            [](const SQObject &o, void *) {
                if (IsCollectable(o)) AsCollectable(o)->_gcrefs--;
            },
            nullptr);
    }
    std::vector<SQCollectable *> stack;
    for (SQCollectable *c : all) {
        // Roots are objects with outside references or objects under construction. They seed the
        // mark pass below.
        if (c->_gcrefs > 0 || c->_gcmark) {
            c->_gcmark = 1;
            stack.push_back(c);
        }
    }
    // Depth-first marking with an explicit vector, so long object chains do not recurse on the C
    // stack. An object is marked before it is pushed, so each one is visited at most once.
    while (!stack.empty()) {
        SQCollectable *c = stack.back();
        stack.pop_back();
        c->Traverse(
            [](const SQObject &o, void *ud) {
                if (!IsCollectable(o)) return;
                SQCollectable *t = AsCollectable(o);
                if (!t->_gcmark) {
                    t->_gcmark = 1;
                    static_cast<std::vector<SQCollectable *> *>(ud)->push_back(t);
                }
            },
            &stack);
    }
    std::vector<SQCollectable *> garbage;
    for (SQCollectable *c : all)
        if (!c->_gcmark) garbage.push_back(c);
    SQInteger n = (SQInteger)garbage.size();
    _gclive = (SQInteger)all.size() - n;
    // With resurrect, nothing is freed. The unreachable objects come back in a new array that
    // references each of them, or resurrect is set to null when there are none.
    if (resurrect) {
        if (n > 0) {
            SQArray *a = SQArray::Create(this, 0);
            *resurrect = SQObjectPtr(a);
            for (SQCollectable *c : garbage) a->_values.emplace_back(SQObjectPtr(c->GetType(), c));
        } else {
            resurrect->Null();
        }
        _gcpause--;
        return n;
    }
    // Same three-step order as the destructor: take an extra reference on each, finalize all of
    // them to break cycles, then release. No object is freed while another's Finalize may still
    // reach it.
    for (SQCollectable *c : garbage) sq_addref_raw(c);
    for (SQCollectable *c : garbage) c->Finalize();
    for (SQCollectable *c : garbage) sq_release_raw(c);
    _gcpause--;
    return n;
}
