// Classes, instances and userdata.
#pragma once

#include "sqtable.h"

#include <vector>

// MT_LAST equals the number of metamethods and sizes each class's _metamethods array.
enum SQMetaMethod {
    MT_ADD, MT_SUB, MT_MUL, MT_DIV, MT_UNM, MT_MODULO, MT_SET, MT_GET, MT_TYPEOF, MT_NEXTI,
    MT_CMP, MT_CALL, MT_CLONED, MT_NEWSLOT, MT_DELSLOT, MT_TOSTRING, MT_NEWMEMBER, MT_INHERITED,
    MT_LAST
};

// A member's encoded index keeps its kind in the low bit and its position in the remaining bits: 7
// decodes to field 3, 6 to method or static 3.
#define SQ_MEMBER_FIELD 1
#define SQ_MEMBER_IDX(i) ((i) >> 1)
#define SQ_MEMBER_ISFIELD(i) ((i) & SQ_MEMBER_FIELD)

struct SQClassMember {
    SQObjectPtr val;
    SQObjectPtr attrs;
};

struct SQClass : public SQCollectable {
    SQClass *_base = nullptr; // counted
    // Decoding the stored value with the macros above selects an entry in _defaultvalues or in
    // _methods.
    SQTable *_members = nullptr; // name -> encoded index
    std::vector<SQClassMember> _defaultvalues; // per-instance fields
    std::vector<SQClassMember> _methods;       // methods and statics
    // Indexed by SQMetaMethod; a null entry means the metamethod is not defined.
    SQObjectPtr _metamethods[MT_LAST];
    SQObjectPtr _attributes;
    SQObjectPtr _constructor; // cached
    SQUserPointer _typetag = nullptr;
    SQRELEASEHOOK _hook = nullptr;
    SQInteger _udsize = 0;
    bool _locked = false;
    SQClass(SQSharedState *ss, SQClass *base);
    ~SQClass() override;
    SQObjectType GetType() const override { return OT_CLASS; }
    SQ_FIXED_SIZE(SQClass)
    void Finalize() override;
    void Traverse(void (*fn)(const SQObject &, void *), void *ud) override;
    // Adds or replaces a member (no metamethod, no lock check).
    bool NewSlot(SQSharedState *ss, const SQObject &key, const SQObject &val, bool bstatic);
    bool Get(const SQObject &key, SQObjectPtr &val) const;
    bool GetAttributes(const SQObject &key, SQObjectPtr &out) const;
    bool SetAttributes(const SQObject &key, const SQObject &val);
    void Lock()
    {
        // Locks this class and every base up the chain.
        for (SQClass *c = this; c; c = c->_base) c->_locked = true;
    }
    SQInstance *CreateInstance();
    const SQObjectPtr *GetMetaMethod(SQMetaMethod mm) const
    {
        // An undefined metamethod yields a null pointer, so callers test the pointer instead of
        // the value's type.
        return _metamethods[mm]._type == OT_NULL ? nullptr : &_metamethods[mm];
    }
};

struct SQInstance : public SQCollectable {
    SQClass *_class = nullptr; // counted
    SQUserPointer _userpointer = nullptr;
    SQRELEASEHOOK _hook = nullptr;
    SQInteger _memsize = 0;
    void *_udmem = nullptr;
    SQInlineValues _values; // the fields, in the instance's own block
    // AllocSize reads this count, so it must match the inline block reserved at creation.
    size_t _nfields = 0;    // fixed at creation (the block's size)
    // Instances are made by SQClass::CreateInstance / Clone (one block).
    static SQInstance *Create(SQSharedState *ss, SQClass *c);
    SQInstance(SQSharedState *ss, SQClass *c, size_t nfields);
    ~SQInstance() override;
    SQObjectType GetType() const override { return OT_INSTANCE; }
    // Header plus inline fields in one block; e.g. 3 fields occupy sizeof(SQInstance) + 3 *
    // sizeof(SQObjectPtr).
    size_t AllocSize() const override { return sizeof(SQInstance) + _nfields * sizeof(SQObjectPtr); }
    void Finalize() override;
    void Traverse(void (*fn)(const SQObject &, void *), void *ud) override;
    bool Get(const SQObject &key, SQObjectPtr &val) const;
    bool Set(const SQObject &key, const SQObject &val);
    bool InstanceOf(const SQClass *c) const
    {
        // Walks the base chain, so an instance matches its own class and every ancestor.
        for (SQClass *p = _class; p; p = p->_base)
            if (p == c) return true;
        return false;
    }
    SQInstance *Clone();
    void RunHook();
};

struct SQUserData : public SQCollectable {
    SQTable *_delegate = nullptr;
    SQInteger _size = 0;
    SQRELEASEHOOK _hook = nullptr;
    SQUserPointer _typetag = nullptr;
    void *_data = nullptr;
    SQUserData(SQSharedState *ss, SQInteger size);
    ~SQUserData() override;
    SQObjectType GetType() const override { return OT_USERDATA; }
    SQ_FIXED_SIZE(SQUserData)
    void Finalize() override;
    void Traverse(void (*fn)(const SQObject &, void *), void *ud) override;
    bool SetDelegate(SQTable *d);
};
