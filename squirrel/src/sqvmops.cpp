// Generic operations of the VM: slot access with delegation and
// metamethods, arithmetic, comparison, conversion, iteration, classes.
#include "sqarray.h"
#include "sqvm.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------
// metamethods
// ---------------------------------------------------------------------------

bool SQVM::GetMetaMethod(const SQObjectPtr &o, SQMetaMethod mm, SQObjectPtr &closure)
{
    // Each kind of object finds metamethods its own way: tables and userdata look the name up in
    // their delegate table, instances ask their class, and every other type reports none.
    switch (o._type) {
    case OT_TABLE:
    case OT_USERDATA: {
        SQTable *d = o._type == OT_TABLE ? _table(o)->_delegate : _userdata(o)->_delegate;
        // The metamethod enum indexes the shared state's name list, and the lookup goes through
        // the delegate's own Get; a table or userdata without a delegate simply has no
        // metamethods.
        return d && d->Get(_sharedstate->_metamethodnames[mm], closure);
    }
    case OT_INSTANCE: {
        // A null pointer from the class means it defines no such metamethod.
        const SQObjectPtr *m = _instance(o)->_class->GetMetaMethod(mm);
        if (!m) return false;
        closure = *m;
        return true;
    }
    default: return false;
    }
}

// 0 found, 1 not found, 2 error
int SQVM::FallBackGet(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest)
{
    // Tables and userdata first search their delegate with a non-raw Get. So a lookup there may
    // itself pass through the delegate's own delegate, _get and default delegate before this
    // function tries self's _get.
    if (self._type == OT_TABLE || self._type == OT_USERDATA) {
        SQTable *d = self._type == OT_TABLE ? _table(self)->_delegate : _userdata(self)->_delegate;
        // Without a delegate, GetMetaMethod could find no _get for a table or userdata either, so
        // reporting "not found" at once skips a lookup that cannot succeed.
        if (!d) return 1;
        SQObjectPtr dp(d);
        if (Get(dp, key, dest, false, false)) return 0;
    }
    SQObjectPtr mm;
    // Instances reach this point directly and use their class's _get; other types have no
    // metamethods and report "not found".
    if (!GetMetaMethod(self, MT_GET, mm)) return 1;
    // Self and key are pushed in argument order to match the count of 2 passed to CallMetaMethod.
    Push(self);
    Push(key);
    if (CallMetaMethod(mm, 2, dest)) return 0;
    // A _get that throws null means "no such slot", so the caller goes on to the default delegate;
    // any other thrown value is reported as code 2.
    if (_lasterror._type == OT_NULL) return 1; // `throw null`: not found
    return 2;
}

bool SQVM::InvokeDefaultDelegate(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest)
{
    // Built-in types map to the shared state's default delegate tables; numbers and bools share
    // one table, and so do script and native closures. Null, userdata and other unlisted types
    // have none.
    SQSharedState *ss = _sharedstate;
    const SQObjectPtr *dd = nullptr;
    switch (self._type) {
    case OT_TABLE: dd = &ss->_table_default_delegate; break;
    case OT_ARRAY: dd = &ss->_array_default_delegate; break;
    case OT_STRING: dd = &ss->_string_default_delegate; break;
    case OT_INTEGER:
    case OT_FLOAT:
    case OT_BOOL: dd = &ss->_number_default_delegate; break;
    case OT_GENERATOR: dd = &ss->_generator_default_delegate; break;
    case OT_CLOSURE:
    case OT_NATIVECLOSURE: dd = &ss->_closure_default_delegate; break;
    case OT_THREAD: dd = &ss->_thread_default_delegate; break;
    case OT_CLASS: dd = &ss->_class_default_delegate; break;
    case OT_INSTANCE: dd = &ss->_instance_default_delegate; break;
    case OT_WEAKREF: dd = &ss->_weakref_default_delegate; break;
    default: return false;
    }
    // A default delegate slot that does not hold a table is treated as having no entry.
    if (dd->_type != OT_TABLE) return false;
    return _table(*dd)->Get(key, dest);
}

// Lookup order is the object's own storage first, then (unless raw) its delegate and _get through
// FallBackGet, then the built-in default delegate for its type, and finally an index error; root
// is ignored.
bool SQVM::Get(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest, bool raw, bool root)
{
    (void)root;
    switch (self._type) {
    case OT_TABLE:
        // Table values are returned through sq_realval rather than copied straight from the node.
        if (SQTable::Node *n = _table(self)->Find(key)) {
            dest = sq_realval(n->val);
            return true;
        }
        break;
    case OT_ARRAY:
        // Float keys are truncated by sq_tointeger, so a[1.9] reads element 1. An out-of-range
        // index never reaches delegates: raw mode fails quietly, otherwise an index error is
        // raised.
        if (key._type == OT_INTEGER || key._type == OT_FLOAT) {
            if (_array(self)->Get(sq_tointeger(key), dest)) return true;
            if (!raw) Raise_IdxError(key);
            return false;
        }
        break;
    case OT_INSTANCE:
        if (_instance(self)->Get(key, dest)) return true;
        break;
    case OT_CLASS:
        if (_class(self)->Get(key, dest)) return true;
        break;
    case OT_STRING:
        // Negative indices count from the end: for a string of length 3, index -1 becomes 2 and -4
        // stays out of range.
        if (key._type == OT_INTEGER || key._type == OT_FLOAT) {
            SQInteger n = sq_tointeger(key);
            SQInteger len = _string(self)->_len;
            if (n < 0) n += len;
            if (n >= 0 && n < len) {
                // Going through signed char makes bytes 128 to 255 negative, e.g. byte 0xE9 yields
                // -23, not 233.
                dest = SQObjectPtr((SQInteger)(signed char)_string(self)->_val[n]);
                return true;
            }
            if (!raw) Raise_IdxError(key);
            return false;
        }
        break;
    default: break;
    }
    // Non-numeric keys on arrays and strings reach this fallback, and so do misses on tables,
    // instances and classes.
    if (!raw) {
        switch (FallBackGet(self, key, dest)) {
        case 0: return true;
        // An error was already raised by a delegate lookup or _get, so no second error is raised.
        case 2: return false;
        default: break;
        }
        // The default delegate comes last, so user delegates and _get can shadow its entries.
        if (InvokeDefaultDelegate(self, key, dest)) return true;
        Raise_IdxError(key);
    }
    return false;
}

// Resolves an identifier: first on the `this` value found at _stackbase + thisidx, then in the
// active root table and its delegate chain.
bool SQVM::TryGetGlobal(const SQObjectPtr &key, SQObjectPtr &dest, SQInteger thisidx)
{
    SQObjectPtr self = _stack[(size_t)(_stackbase + thisidx)];
    if (self._type != OT_NULL) {
        // A raw Get is used so a miss on `this` does not raise before globals are tried. The
        // delegate, _get and default delegate steps then run explicitly, without the final error
        // that a non-raw Get would raise.
        if (Get(self, key, dest, true, false)) return true;
        switch (FallBackGet(self, key, dest)) {
        case 0: return true;
        case 2: return false;
        default: break;
        }
        if (InvokeDefaultDelegate(self, key, dest)) return true;
    }
    // The root is the VM's root table, unless the script closure on top of the call stack holds
    // its own root as a weak reference to a table.
    SQObjectPtr rootobj = _roottable;
    if (!_callsstack.empty()) {
        const SQObjectPtr &c = _callsstack.back()._closure;
        if (c._type == OT_CLOSURE && _closure(c)->_root._type == OT_WEAKREF &&
            _weakref(_closure(c)->_root)->_obj._type == OT_TABLE)
            rootobj = _weakref(_closure(c)->_root)->_obj;
    }
    // The root chain is searched with plain table lookups, with no metamethods; an index error is
    // raised only when every table in the chain misses.
    for (SQTable *t = _table(rootobj); t; t = t->_delegate) {
        if (SQTable::Node *n = t->Find(key)) {
            dest = sq_realval(n->val);
            return true;
        }
    }
    Raise_IdxError(key);
    return false;
}

// Assignment to a slot. For tables the chain is walked from self through its delegates, and the
// first table whose Set succeeds takes the value.
bool SQVM::Set(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val)
{
    switch (self._type) {
    case OT_TABLE: {
        for (SQTable *t = _table(self); t; t = t->_delegate)
            if (t->Set(key, val)) return true;
        break;
    }
    case OT_ARRAY:
        if (key._type == OT_INTEGER || key._type == OT_FLOAT) {
            // As in Get, a float index is truncated; a failed set raises an index error at once,
            // without trying _set.
            if (_array(self)->Set(sq_tointeger(key), val)) return true;
            Raise_IdxError(key);
            return false;
        }
        Raise_Error("indexing %s with %s", sq_typename(self), sq_typename(key));
        return false;
    case OT_INSTANCE:
        if (_instance(self)->Set(key, val)) return true;
        break;
    // Userdata has no storage of its own, so assignment goes straight to _set.
    case OT_USERDATA: break;
    // Classes are changed only through the new-slot operator, never by plain assignment.
    case OT_CLASS: Raise_Error("trying to set 'class'"); return false;
    default: Raise_Error("trying to set '%s'", sq_typename(self)); return false;
    }
    SQObjectPtr mm;
    // _set gets self, key and value. If it throws null, the call ends in the index error below;
    // any other error is returned as is.
    if (GetMetaMethod(self, MT_SET, mm)) {
        Push(self);
        Push(key);
        Push(val);
        SQObjectPtr dummy;
        if (CallMetaMethod(mm, 3, dummy)) return true;
        if (_lasterror._type != OT_NULL) return false;
    }
    Raise_IdxError(key);
    return false;
}

bool SQVM::NewSlot(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val, bool bstatic)
{
    // Null keys are rejected before any type dispatch, so not even a metamethod sees them.
    if (key._type == OT_NULL) {
        Raise_Error("null cannot be used as index");
        return false;
    }
    switch (self._type) {
    case OT_TABLE: {
        SQTable *t = _table(self);
        // _newslot is used only when the table has a delegate and the key is new; updating an
        // existing key, or any table without a delegate, goes straight to TableNewSlot.
        if (t->_delegate && !t->Find(key)) {
            SQObjectPtr mm;
            if (GetMetaMethod(self, MT_NEWSLOT, mm)) {
                Push(self);
                Push(key);
                Push(val);
                SQObjectPtr dummy;
                return CallMetaMethod(mm, 3, dummy);
            }
        }
        return TableNewSlot(t, key, val);
    }
    // Instances cannot gain slots by themselves; only a _newslot metamethod makes `<-` work on
    // them.
    case OT_INSTANCE: {
        SQObjectPtr mm;
        if (GetMetaMethod(self, MT_NEWSLOT, mm)) {
            Push(self);
            Push(key);
            Push(val);
            SQObjectPtr dummy;
            return CallMetaMethod(mm, 3, dummy);
        }
        Raise_Error("class instances do not support the new slot operator");
        return false;
    }
    // Class slots are added with null attributes and raw set to true.
    case OT_CLASS: return NewSlotA(self, key, val, SQObjectPtr(), bstatic, true);
    case OT_USERDATA: {
        SQObjectPtr mm;
        if (GetMetaMethod(self, MT_NEWSLOT, mm)) {
            Push(self);
            Push(key);
            Push(val);
            SQObjectPtr dummy;
            return CallMetaMethod(mm, 3, dummy);
        }
        // Userdata without _newslot ends in the generic indexing error.
        break;
    }
    default: break;
    }
    Raise_Error("indexing %s with %s", sq_typename(self), sq_typename(key));
    return false;
}

// Script closures and native closures both count as functions for the locked-class and metamethod
// rules in NewSlotA.
static bool IsFunction(const SQObject &o) { return o._type == OT_CLOSURE || o._type == OT_NATIVECLOSURE; }

// Adds a class member. `raw` skips _newmember (plain `C.k <- v`, rawnewmember).
bool SQVM::NewSlotA(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val,
                    const SQObjectPtr &attrs, bool bstatic, bool raw)
{
    // For a non-class target, only a table with null attributes is forwarded to NewSlot; anything
    // else, including a table given attributes, is an indexing error.
    if (self._type != OT_CLASS) {
        if (self._type == OT_TABLE && attrs._type == OT_NULL) return NewSlot(self, key, val, bstatic);
        Raise_Error("indexing %s with %s", sq_typename(self), sq_typename(key));
        return false;
    }
    if (key._type == OT_NULL) {
        Raise_Error("null cannot be used as index");
        return false;
    }
    SQClass *c = _class(self);
    // When the class defines _newmember, that handler takes over completely. It receives self,
    // key, value, attributes and the static flag, and the member is not added here.
    if (!raw) {
        const SQObjectPtr *nm = c->GetMetaMethod(MT_NEWMEMBER);
        if (nm) {
            SQObjectPtr m = *nm;
            Push(self);
            Push(key);
            Push(val);
            Push(attrs);
            Push(SQObjectPtr(bstatic));
            SQObjectPtr dummy;
            return CallMetaMethod(m, 5, dummy);
        }
    }
    // A locked class accepts only function values or static members; any other value is refused
    // before any change is made.
    if (c->_locked && !IsFunction(val) && !bstatic) {
        Raise_Error("trying to modify a class that has already been instantiated");
        return false;
    }
    // A script closure that has no base of its own gets the class's base through SetBase; a
    // closure that already has a base keeps it.
    if (val._type == OT_CLOSURE && !_closure(val)->_base && c->_base) _closure(val)->SetBase(c->_base);
    // metamethods live apart from members
    if (key._type == OT_STRING && IsFunction(val)) {
        SQObjectPtr idx;
        // A string key found in the shared metamethod map gives an index. A function stored under
        // such a key goes into the class's metamethod slots, not its members, and any attributes
        // are ignored.
        if (_table(_sharedstate->_metamethodsmap)->Get(key, idx)) {
            c->_metamethods[_integer(idx)] = val;
            return true;
        }
    }
    if (c->_locked && !IsFunction(val) && c->_members->Find(key) == nullptr && !bstatic) {
        Raise_Error("trying to modify a class that has already been instantiated");
        return false;
    }
    c->NewSlot(_sharedstate, key, val, bstatic);
    // Attributes are attached after the slot exists, and only when they are non-null.
    if (attrs._type != OT_NULL) c->SetAttributes(key, attrs);
    return true;
}

// Tables, instances and userdata first defer to _delslot. When it runs, res is null and the result
// is whether the call succeeded.
bool SQVM::DeleteSlot(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &res)
{
    switch (self._type) {
    case OT_TABLE:
    case OT_INSTANCE:
    case OT_USERDATA: {
        SQObjectPtr mm;
        if (GetMetaMethod(self, MT_DELSLOT, mm)) {
            Push(self);
            Push(key);
            SQObjectPtr dummy;
            // The metamethod's return value goes to dummy, so res is cleared rather than left
            // holding stale data.
            res.Null();
            return CallMetaMethod(mm, 2, dummy);
        }
        // Without _delslot only tables can delete a slot. A null key or a missing key raises an
        // error, and the table is left unchanged.
        if (self._type == OT_TABLE) {
            if (key._type == OT_NULL) {
                Raise_Error("null cannot be used as index");
                return false;
            }
            SQTable::Node *n = _table(self)->Find(key);
            if (!n) {
                Raise_IdxError(key);
                return false;
            }
            // The old value is copied into res before Remove, because the node belongs to the
            // table.
            res = n->val;
            _table(self)->Remove(key);
            return true;
        }
        if (self._type == OT_INSTANCE) {
            Raise_Error("cannot delete a slot from instance");
            return false;
        }
        // Userdata without _delslot falls through to the generic error below.
        break;
    }
    default: break;
    }
    Raise_Error("attempt to delete a slot from a %s", sq_typename(self));
    return false;
}

// ---------------------------------------------------------------------------
// arithmetic
// ---------------------------------------------------------------------------

static char OpChar(int op)
{
    // Gives the operator symbol for error text; any opcode other than the first four is shown as
    // '%'.
    switch (op) {
    case OP_ADD: return '+';
    case OP_SUB: return '-';
    case OP_MUL: return '*';
    case OP_DIV: return '/';
    default: return '%';
    }
}

static SQMetaMethod OpMeta(int op)
{
    // Maps the opcode to its metamethod in the same way; any other opcode maps to the modulo
    // metamethod.
    switch (op) {
    case OP_ADD: return MT_ADD;
    case OP_SUB: return MT_SUB;
    case OP_MUL: return MT_MUL;
    case OP_DIV: return MT_DIV;
    default: return MT_MODULO;
    }
}

// Dispatch order: integer with integer, then any other numeric pair in floating point, then string
// concatenation for +, then the left operand's metamethod.
bool SQVM::Arith(int op, SQObjectPtr &trg, const SQObjectPtr &a, const SQObjectPtr &b)
{
    if (a._type == OT_INTEGER && b._type == OT_INTEGER) {
        SQInteger x = _integer(a), y = _integer(b);
        switch (op) {
        // Add, subtract and multiply run in unsigned arithmetic and wrap: the largest integer plus
        // 1 gives the smallest.
        case OP_ADD: trg = SQObjectPtr((SQInteger)((SQUnsignedInteger)x + (SQUnsignedInteger)y)); return true;
        case OP_SUB: trg = SQObjectPtr((SQInteger)((SQUnsignedInteger)x - (SQUnsignedInteger)y)); return true;
        case OP_MUL: trg = SQObjectPtr((SQInteger)((SQUnsignedInteger)x * (SQUnsignedInteger)y)); return true;
        case OP_DIV:
            if (y == 0) {
                Raise_Error("division by zero");
                return false;
            }
            // Dividing by -1 is done as an unsigned negation, so the smallest integer divided by
            // -1 wraps to itself. Other quotients truncate toward zero, e.g. -7 / 2 is -3.
            trg = SQObjectPtr(y == -1 ? (SQInteger)(0 - (SQUnsignedInteger)x) : x / y);
            return true;
        default:
            if (y == 0) {
                Raise_Error("modulo by zero");
                return false;
            }
            // x % -1 is answered as 0 directly. Otherwise the result takes the dividend's sign,
            // e.g. -7 % 3 is -1.
            trg = SQObjectPtr(y == -1 ? (SQInteger)0 : x % y);
            return true;
        }
    }
    // Mixed numeric pairs such as 1 + 0.5 are computed as floats (giving 1.5), and there is no
    // zero check on this path.
    if ((a._type & SQOBJECT_NUMERIC) && (b._type & SQOBJECT_NUMERIC)) {
        SQFloat x = sq_tofloat(a), y = sq_tofloat(b);
        switch (op) {
        case OP_ADD: trg = SQObjectPtr(x + y); return true;
        case OP_SUB: trg = SQObjectPtr(x - y); return true;
        case OP_MUL: trg = SQObjectPtr(x * y); return true;
        case OP_DIV: trg = SQObjectPtr(x / y); return true;
        default: trg = SQObjectPtr(fmodf(x, y)); return true;
        }
    }
    // + with a string on either side concatenates, converting the other operand to text, e.g. "a"
    // + 1 gives "a1".
    if (op == OP_ADD && (a._type == OT_STRING || b._type == OT_STRING)) return StringCat(a, b, trg);
    // Only the left operand's metamethod is tried, so number + instance always ends in the error
    // below.
    if (a._type == OT_TABLE || a._type == OT_INSTANCE || a._type == OT_USERDATA) {
        SQObjectPtr mm;
        if (GetMetaMethod(a, OpMeta(op), mm)) {
            Push(a);
            Push(b);
            return CallMetaMethod(mm, 2, trg);
        }
    }
    Raise_Error("arith op %c on between '%s' and '%s'", OpChar(op), sq_typename(a), sq_typename(b));
    return false;
}

bool SQVM::BitwiseOp(int op, SQObjectPtr &trg, const SQObjectPtr &a, const SQObjectPtr &b)
{
    // Both operands must be integers; floats are rejected, not converted.
    if (a._type != OT_INTEGER || b._type != OT_INTEGER) {
        Raise_Error("bitwise op between '%s' and '%s'", sq_typename(a), sq_typename(b));
        return false;
    }
    SQInteger x = _integer(a), y = _integer(b);
    switch (op) {
    case OP_BAND: trg = SQObjectPtr(x & y); break;
    case OP_BOR: trg = SQObjectPtr(x | y); break;
    case OP_BXOR: trg = SQObjectPtr(x ^ y); break;
    // Shift counts keep only their low six bits, so a shift by 64 acts as a shift by 0 and 65 as
    // 1. Left shifts run in unsigned arithmetic.
    case OP_SHL: trg = SQObjectPtr((SQInteger)((SQUnsignedInteger)x << (y & 63))); break;
    // OP_SHR shifts the signed value, while the default branch shifts the unsigned bit pattern and
    // fills with zeros.
    case OP_SHR: trg = SQObjectPtr(x >> (y & 63)); break;
    default: trg = SQObjectPtr((SQInteger)((SQUnsignedInteger)x >> (y & 63))); break;
    }
    return true;
}

bool SQVM::Negate(const SQObjectPtr &o, SQObjectPtr &dest)
{
    switch (o._type) {
    // Negation is done in unsigned arithmetic, so negating the smallest integer gives itself.
    case OT_INTEGER: dest = SQObjectPtr((SQInteger)(0 - (SQUnsignedInteger)_integer(o))); return true;
    case OT_FLOAT: dest = SQObjectPtr(-_float(o)); return true;
    // Tables, userdata and instances can be negated only through _unm.
    case OT_TABLE:
    case OT_USERDATA:
    case OT_INSTANCE: {
        SQObjectPtr mm;
        if (GetMetaMethod(o, MT_UNM, mm)) {
            Push(o);
            return CallMetaMethod(mm, 1, dest);
        }
        break;
    }
    default: break;
    }
    Raise_Error("attempt to negate a %s", sq_typename(o));
    return false;
}

// ---------------------------------------------------------------------------
// comparison
// ---------------------------------------------------------------------------

bool SQVM::IsEqual(const SQObjectPtr &a, const SQObjectPtr &b)
{
    // Values of the same type use sq_rawequal. An integer and a float compare as floats, so 1 ==
    // 1.0 is true. Any other mix is unequal, and no metamethod is consulted.
    if (a._type == b._type) return sq_rawequal(a, b);
    if ((a._type & SQOBJECT_NUMERIC) && (b._type & SQOBJECT_NUMERIC)) return sq_tofloat(a) == sq_tofloat(b);
    return false;
}

// Sets res to -1, 0 or 1. It returns false only when _cmp fails or returns a non-integer, or when
// the two types cannot be ordered.
bool SQVM::ObjCmp(const SQObjectPtr &a, const SQObjectPtr &b, SQInteger &res)
{
    if (a._type == b._type) {
        switch (a._type) {
        case OT_INTEGER:
        case OT_BOOL:
            // Bools compare by their integer payload, so false sorts before true.
            res = _integer(a) < _integer(b) ? -1 : (_integer(a) > _integer(b) ? 1 : 0);
            return true;
        case OT_FLOAT: res = _float(a) < _float(b) ? -1 : (_float(a) > _float(b) ? 1 : 0); return true;
        case OT_STRING: {
            SQString *x = _string(a), *y = _string(b);
            // Strings compare bytewise over the shorter length, then by length: "ab" < "abc",
            // while "b" > "abc".
            SQInteger n = x->_len < y->_len ? x->_len : y->_len;
            int c = memcmp(x->_val, y->_val, (size_t)n);
            if (c == 0) c = x->_len < y->_len ? -1 : (x->_len > y->_len ? 1 : 0);
            res = c < 0 ? -1 : (c > 0 ? 1 : 0);
            return true;
        }
        case OT_NULL: res = 0; return true;
        case OT_TABLE:
        case OT_USERDATA:
        case OT_INSTANCE: {
            // The same object compares equal without calling _cmp.
            if (_refcounted(a) == _refcounted(b)) {
                res = 0;
                return true;
            }
            SQObjectPtr mm;
            // Only a's _cmp is used. Its integer result is clamped, so 42 becomes 1; a non-integer
            // result is an error.
            if (GetMetaMethod(a, MT_CMP, mm)) {
                Push(a);
                Push(b);
                SQObjectPtr r;
                if (!CallMetaMethod(mm, 2, r)) return false;
                if (r._type != OT_INTEGER) {
                    Raise_Error("_cmp must return an integer");
                    return false;
                }
                res = _integer(r) < 0 ? -1 : (_integer(r) > 0 ? 1 : 0);
                return true;
            }
            break;
        }
        default: break;
        }
        // Same-typed values with no value order, including tables and the like without _cmp, are
        // ordered by address: consistent while both exist, but otherwise arbitrary.
        uintptr_t x = (uintptr_t)_refcounted(a), y = (uintptr_t)_refcounted(b);
        res = x < y ? -1 : (x > y ? 1 : 0);
        return true;
    }
    if ((a._type & SQOBJECT_NUMERIC) && (b._type & SQOBJECT_NUMERIC)) {
        // Mixed integer and float values are both widened to double before comparing.
        double x = a._type == OT_INTEGER ? (double)_integer(a) : (double)_float(a);
        double y = b._type == OT_INTEGER ? (double)_integer(b) : (double)_float(b);
        res = x < y ? -1 : (x > y ? 1 : 0);
        return true;
    }
    // Null sorts below any value of another type; two nulls were already handled as equal above.
    if (a._type == OT_NULL) {
        res = -1;
        return true;
    }
    if (b._type == OT_NULL) {
        res = 1;
        return true;
    }
    Raise_CompareError(a, b);
    return false;
}

bool SQVM::CmpOp(int op, const SQObjectPtr &a, const SQObjectPtr &b, bool &res)
{
    SQInteger r;
    if (!ObjCmp(a, b, r)) return false;
    switch (op) {
    case OP_LT: res = r < 0; break;
    case OP_LE: res = r <= 0; break;
    case OP_GT: res = r > 0; break;
    // Every opcode other than LT, LE and GT is treated as >=.
    default: res = r >= 0; break;
    }
    return true;
}

bool SQVM::Instanceof(const SQObjectPtr &a, const SQObjectPtr &b, bool &res)
{
    // The right side must be a class, while any left side is allowed: a non-instance simply gives
    // false.
    if (b._type != OT_CLASS) {
        Raise_Error("cannot apply instanceof between a %s and a %s", sq_typename(b), sq_typename(a));
        return false;
    }
    res = a._type == OT_INSTANCE && _instance(a)->InstanceOf(_class(b));
    return true;
}

// ---------------------------------------------------------------------------
// conversion
// ---------------------------------------------------------------------------

bool SQVM::ToString(const SQObjectPtr &o, SQObjectPtr &res)
{
    // The buffer holds the integer, float, bool, null and type-plus-address forms.
    char buf[96];
    switch (o._type) {
    case OT_STRING: res = o; return true;
    case OT_INTEGER: snprintf(buf, sizeof buf, "%lld", (long long)_integer(o)); break;
    case OT_FLOAT: snprintf(buf, sizeof buf, "%g", (double)_float(o)); break;
    case OT_BOOL: snprintf(buf, sizeof buf, "%s", _integer(o) ? "true" : "false"); break;
    case OT_NULL: snprintf(buf, sizeof buf, "(null : 0x(nil))"); break;
    case OT_TABLE:
    case OT_USERDATA:
    case OT_INSTANCE: {
        SQObjectPtr mm;
        // A _tostring result is used only when it is a string. A non-string result, or no
        // metamethod, falls through to the type-and-address form.
        if (GetMetaMethod(o, MT_TOSTRING, mm)) {
            Push(o);
            SQObjectPtr r;
            if (!CallMetaMethod(mm, 1, r)) return false;
            if (r._type == OT_STRING) {
                res = r;
                return true;
            }
        }
    } // fallthrough
    default:
        snprintf(buf, sizeof buf, "(%s : %p)", sq_typename(o), (void *)_refcounted(o));
        // Userpointers print their raw pointer in place of the generic form.
        if (o._type == OT_USERPOINTER) snprintf(buf, sizeof buf, "(userdata : %p)", _userpointer(o));
        break;
    }
    res = SQObjectPtr(SQString::Create(_sharedstate, buf));
    return true;
}

// Text of a number or bool into buf without creating a string object.
static bool ScalarText(const SQObject &o, char *buf, size_t size, const char *&text, SQInteger &len)
{
    // Only strings, integers, floats and bools give text here; any other type returns false so the
    // caller uses ToString.
    switch (o._type) {
    case OT_STRING:
        text = _stringval(o);
        len = _string(o)->_len;
        return true;
    case OT_INTEGER: {
        // The magnitude is taken in unsigned form so the smallest integer works. Digits are
        // written backwards from the buffer's end: -120 puts '0', '2', '1', '-' and yields "-120"
        // with len 4.
        SQUnsignedInteger u = _integer(o) < 0 ? 0 - (SQUnsignedInteger)_integer(o) : (SQUnsignedInteger)_integer(o);
        char *p = buf + size;
        do {
            *--p = (char)('0' + u % 10);
            u /= 10;
        } while (u);
        if (_integer(o) < 0) *--p = '-';
        text = p;
        len = buf + size - p;
        return true;
    }
    case OT_FLOAT:
        // len is the return value of snprintf, measured against the 64-byte buffers the caller
        // passes.
        len = snprintf(buf, size, "%g", (double)_float(o));
        text = buf;
        return true;
    case OT_BOOL:
        // Bools point at string literals and leave buf unused.
        text = _integer(o) ? "true" : "false";
        len = _integer(o) ? 4 : 5;
        return true;
    default: return false;
    }
}

// When both sides are scalars, their text is taken without building temporary string objects and
// joined once. Otherwise each side goes through ToString, which may call _tostring.
bool SQVM::StringCat(const SQObjectPtr &a, const SQObjectPtr &b, SQObjectPtr &dest)
{
    {
        char ba[64], bb[64];
        const char *ta, *tb;
        SQInteger la, lb;
        if (ScalarText(a, ba, sizeof ba, ta, la) && ScalarText(b, bb, sizeof bb, tb, lb)) {
            // The combined length is passed to CheckString first, and a false result stops before
            // Concat allocates.
            if (!CheckString((SQUnsignedInteger)(la + lb))) return false;
            dest = SQObjectPtr(SQString::Concat(_sharedstate, ta, la, tb, lb));
            return true;
        }
    }
    SQObjectPtr x, y;
    if (!ToString(a, x) || !ToString(b, y)) return false;
    if (!CheckString((SQUnsignedInteger)(_string(x)->_len + _string(y)->_len))) return false;
    dest = SQObjectPtr(SQString::Concat(_sharedstate, _stringval(x), _string(x)->_len, _stringval(y), _string(y)->_len));
    return true;
}

bool SQVM::TypeOf(const SQObjectPtr &o, SQObjectPtr &dest)
{
    // _typeof can replace the type name only for tables, instances and userdata; its result is
    // returned unchecked.
    if (o._type == OT_TABLE || o._type == OT_INSTANCE || o._type == OT_USERDATA) {
        SQObjectPtr mm;
        if (GetMetaMethod(o, MT_TYPEOF, mm)) {
            Push(o);
            return CallMetaMethod(mm, 1, dest);
        }
    }
    dest = SQObjectPtr(SQString::Create(_sharedstate, sq_typename(o)));
    return true;
}

bool SQVM::Clone(const SQObjectPtr &self, SQObjectPtr &target)
{
    // Arrays return right after copying, so only table and instance copies get the _cloned hook.
    switch (self._type) {
    case OT_TABLE: target = SQObjectPtr(_table(self)->Clone()); break;
    case OT_INSTANCE: target = SQObjectPtr(_instance(self)->Clone()); break;
    case OT_ARRAY: target = SQObjectPtr(_array(self)->Clone()); return true;
    default: Raise_Error("cloning a %s", sq_typename(self)); return false;
    }
    SQObjectPtr mm;
    // The hook is looked up on the copy and receives the copy, then the original. If it fails the
    // clone fails, though target already holds the copy.
    if (GetMetaMethod(target, MT_CLONED, mm)) {
        Push(target);
        Push(self);
        SQObjectPtr dummy;
        if (!CallMetaMethod(mm, 2, dummy)) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// iteration
// ---------------------------------------------------------------------------

bool SQVM::FOREACH_OP(SQObjectPtr &o1, SQObjectPtr &o2, SQObjectPtr &o3, SQObjectPtr &o4, bool &finished)
{
    // o1 is the container, o2 the iteration state, o3 the key and o4 the value. The end is
    // reported as success with finished set; a false return means an error.
    finished = false;
    switch (o1._type) {
    case OT_TABLE: {
        SQTable *t = _table(o1);
        // Next takes the node index in o2 and gives a node index, or a negative value at the end.
        // Storing n + 1 makes the next call start past this node.
        SQInteger n = t->Next(_integer(o2));
        if (n < 0) {
            finished = true;
            return true;
        }
        o3 = t->_nodes[n].key;
        o4 = sq_realval(t->_nodes[n].val);
        o2 = SQObjectPtr(n + 1);
        return true;
    }
    case OT_CLASS: {
        SQTable *t = _class(o1)->_members;
        SQInteger n = t->Next(_integer(o2));
        if (n < 0) {
            finished = true;
            return true;
        }
        o3 = t->_nodes[n].key;
        // A class member's value is read through the class's Get using the node key, not taken
        // from the node directly.
        _class(o1)->Get(o3, o4);
        o2 = SQObjectPtr(n + 1);
        return true;
    }
    case OT_STRING: {
        // Strings iterate by position, with the state being the index; values are signed bytes as
        // in Get.
        SQInteger n = _integer(o2);
        if (n >= _string(o1)->_len) {
            finished = true;
            return true;
        }
        o3 = SQObjectPtr(n);
        o4 = SQObjectPtr((SQInteger)(signed char)_string(o1)->_val[n]);
        o2 = SQObjectPtr(n + 1);
        return true;
    }
    case OT_INSTANCE:
    case OT_USERDATA: {
        SQObjectPtr mm;
        // Instances and userdata need _nexti. It receives the previous key in o2 and returns the
        // next key, or null at the end.
        if (!GetMetaMethod(o1, MT_NEXTI, mm)) {
            Raise_Error("_nexti failed");
            return false;
        }
        Push(o1);
        Push(o2);
        SQObjectPtr key;
        if (!CallMetaMethod(mm, 2, key)) return false;
        if (key._type == OT_NULL) {
            finished = true;
            return true;
        }
        SQObjectPtr val;
        // The value is fetched with a full Get, so a key that _nexti returns but Get cannot
        // resolve is reported as an invalid index.
        if (!Get(o1, key, val, false, false)) {
            Raise_Error("_nexti returned an invalid idx");
            return false;
        }
        // The key becomes the new state and is passed to _nexti on the next step.
        o2 = key;
        o3 = key;
        o4 = val;
        return true;
    }
    default: Raise_Error("cannot iterate %s", sq_typename(o1)); return false;
    }
}

// ---------------------------------------------------------------------------
// classes
// ---------------------------------------------------------------------------

bool SQVM::CreateClassInstance(SQClass *c, SQObjectPtr &inst, SQObjectPtr &constructor)
{
    // The constructor is only handed back to the caller, not run here; this path never fails.
    inst = SQObjectPtr(c->CreateInstance());
    constructor = c->_constructor;
    return true;
}

// basereg and attrreg are offsets from stackbase, and SQ_NOREG marks either one as absent.
bool SQVM::CreateClass(SQInteger basereg, SQInteger attrreg, SQObjectPtr &dest, SQInteger stackbase)
{
    SQClass *base = nullptr;
    if (basereg != SQ_NOREG) {
        const SQObjectPtr &b = _stack[(size_t)(stackbase + basereg)];
        if (b._type != OT_CLASS) {
            Raise_Error("trying to inherit from a %s", sq_typename(b));
            return false;
        }
        base = _class(b);
    }
    SQObjectPtr attrs;
    if (attrreg != SQ_NOREG) attrs = _stack[(size_t)(stackbase + attrreg)];
    // The class is created in the shared state's memory and stored in dest before any hook runs.
    SQClass *c = new (_sharedstate) SQClass(_sharedstate, base);
    dest = SQObjectPtr(c);
    c->_attributes = attrs;
    if (base) {
        // The base's _inherited metamethod receives the new class and its attributes; if it fails,
        // creation fails, though dest already holds the class.
        const SQObjectPtr *inh = base->GetMetaMethod(MT_INHERITED);
        if (inh) {
            SQObjectPtr m = *inh;
            Push(dest);
            Push(attrs);
            SQObjectPtr dummy;
            if (!CallMetaMethod(m, 2, dummy)) return false;
        }
    }
    return true;
}
