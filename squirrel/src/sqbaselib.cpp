// Global functions of the base library and the root-table constants.
#include "sqarray.h"
#include "sqvm.h"

#include <cstring>
#include <string>

bool sq_compile_typemask(std::vector<SQInteger> &res, const SQChar *typemask);

// Wraps one registration entry in a native closure; the name becomes a string, and a typemask,
// when present, is compiled into _typecheck (its result is ignored).
SQNativeClosure *sq_make_native(SQSharedState *ss, const SQRegFunction &f)
{
    SQNativeClosure *nc = new (ss) SQNativeClosure(ss);
    nc->_function = f.f;
    nc->_nparamscheck = f.nparamscheck;
    nc->_name = SQObjectPtr(SQString::Create(ss, f.name));
    if (f.typemask) sq_compile_typemask(nc->_typecheck, f.typemask);
    return nc;
}

// Iterates until an entry with a null name; keep holds a counted reference to the table while
// natives and keys are allocated.
SQTable *sq_create_delegate(SQSharedState *ss, const SQRegFunction *funcs)
{
    SQTable *t = SQTable::Create(ss);
    SQObjectPtr keep(t);
    for (const SQRegFunction *f = funcs; f->name; ++f) {
        SQObjectPtr nc(sq_make_native(ss, *f));
        t->NewSlot(SQObjectPtr(SQString::Create(ss, f->name)), nc);
    }
    // Clearing the type stops keep's destructor from releasing, and the manual decrement removes
    // its count, so the caller receives the table without this function's reference.
    keep._type = OT_NULL; // hand the table back uncounted
    t->_uiRef--;
    return t;
}

// Offsets are from the frame base; slot 0 is the implicit first parameter, so script arguments
// start at 1, which is why one-argument functions register nparamscheck 2.
static SQObjectPtr &Arg(HSQUIRRELVM v, SQInteger n) { return v->_stack[(size_t)(v->_stackbase + n)]; }
// The count includes slot 0.
static SQInteger NArgs(HSQUIRRELVM v) { return v->_top - v->_stackbase; }

static SQInteger base_print(HSQUIRRELVM v)
{
    SQObjectPtr s;
    if (!v->ToString(Arg(v, 1), s)) return SQ_ERROR;
    // Text is emitted only if a print callback is installed; passing it through "%s" keeps it from
    // being read as a format string.
    if (v->_sharedstate->_printfunc) v->_sharedstate->_printfunc(v, "%s", _stringval(s));
    return 0;
}

static SQInteger base_error(HSQUIRRELVM v)
{
    SQObjectPtr s;
    if (!v->ToString(Arg(v, 1), s)) return SQ_ERROR;
    if (v->_sharedstate->_errorfunc) v->_sharedstate->_errorfunc(v, "%s", _stringval(s));
    return 0;
}

static SQInteger base_assert(HSQUIRRELVM v)
{
    if (sq_isfalse(Arg(v, 1))) return sq_throwerror(v, "assertion failed");
    return 0;
}

static SQInteger base_array(HSQUIRRELVM v)
{
    // A negative count is rejected before the unsigned casts below, where -1 would become an
    // enormous size.
    SQInteger n = sq_tointeger(Arg(v, 1));
    if (n < 0) return sq_throwerror(v, "negative size");
    // The byte estimate is n times sizeof(SQObjectPtr), checked against the array limit before any
    // allocation.
    if (!v->CheckLimit(SQ_LIMIT_ARRAY, (SQUnsignedInteger)n, false, (SQUnsignedInteger)n * sizeof(SQObjectPtr)))
        return SQ_ERROR;
    SQArray *a = SQArray::Create(v->_sharedstate, n);
    // Holds a reference to the new array while its elements are filled and it is pushed.
    SQObjectPtr ap(a);
    // More than two slots (implicit slot, size, fill) means a fill value was given; otherwise
    // elements stay default.
    if (NArgs(v) > 2) {
        for (auto &e : a->_values) e = Arg(v, 2);
    }
    v->Push(ap);
    return 1;
}

static SQInteger base_type(HSQUIRRELVM v)
{
    v->Push(SQObjectPtr(SQString::Create(v->_sharedstate, sq_typename(Arg(v, 1)))));
    return 1;
}

static SQInteger base_callee(HSQUIRRELVM v)
{
    // the native's own frame is on top; the caller is below it
    if (v->_callsstack.size() < 2) return sq_throwerror(v, "no closure in the calls stack");
    v->Push(v->_callsstack[v->_callsstack.size() - 2]._closure);
    return 1;
}

static SQInteger base_compilestring(HSQUIRRELVM v)
{
    // The optional second argument names the buffer; the ".ss" typemask guarantees both arguments
    // are strings.
    const SQChar *name = NArgs(v) > 2 ? _stringval(Arg(v, 2)) : "unnamedbuffer";
    SQObjectPtr src = Arg(v, 1);
    // On success sq_compilebuffer leaves the compiled closure on the stack, which becomes the one
    // returned value.
    if (SQ_FAILED(sq_compilebuffer(v, _stringval(src), _string(src)->_len, name, SQFalse))) return SQ_ERROR;
    return 1;
}

static SQInteger base_getroottable(HSQUIRRELVM v)
{
    v->Push(v->_roottable);
    return 1;
}

static SQInteger base_setroottable(HSQUIRRELVM v)
{
    // The previous root is kept so it can be returned; the type is checked here because this entry
    // has no typemask.
    SQObjectPtr old = v->_roottable;
    SQObjectPtr o = Arg(v, 1);
    if (o._type != OT_TABLE) return sq_throwerror(v, "ivalid type");
    v->_roottable = o;
    v->Push(old);
    return 1;
}

static SQInteger base_getconsttable(HSQUIRRELVM v)
{
    v->Push(v->_sharedstate->_consts);
    return 1;
}

static SQInteger base_setconsttable(HSQUIRRELVM v)
{
    // Same pattern as setroottable, applied to the shared constants table.
    SQObjectPtr old = v->_sharedstate->_consts;
    SQObjectPtr o = Arg(v, 1);
    if (o._type != OT_TABLE) return sq_throwerror(v, "ivalid type, expected table");
    v->_sharedstate->_consts = o;
    v->Push(old);
    return 1;
}

// Builds the getstackinfos table of frame `level` of `target` (0 = top).
bool sq_push_stackinfos(HSQUIRRELVM v, HSQUIRRELVM target, SQInteger level)
{
    SQStackInfos si;
    // An out-of-range level yields null rather than an error, and the call still reports success.
    if (!sq_stackinfos_impl(target, level, &si)) {
        v->PushNull();
        return true;
    }
    SQSharedState *ss = v->_sharedstate;
    SQTable *t = SQTable::Create(ss);
    SQObjectPtr tp(t);
    t->NewSlot(SQObjectPtr(ss->Str("func")), SQObjectPtr(ss->Str(si.funcname)));
    t->NewSlot(SQObjectPtr(ss->Str("src")), SQObjectPtr(ss->Str(si.source)));
    t->NewSlot(SQObjectPtr(ss->Str("line")), SQObjectPtr(si.line));
    SQTable *locals = SQTable::Create(ss);
    SQObjectPtr lp(locals);
    // Levels count down from the newest frame: with 3 frames, level 0 selects index 2 and level 2
    // selects index 0.
    SQInteger n = (SQInteger)target->_callsstack.size() - 1 - level;
    SQCallInfo &ci = target->_callsstack[(size_t)n];
    // Only script closures have local-variable info; other frames get an empty locals table.
    if (ci._closure._type == OT_CLOSURE) {
        SQFunctionProto *p = _closure(ci._closure)->Proto();
        // The top frame's registers start at the VM's current _stackbase; an older frame's base is
        // the _prevstackbase saved by the frame directly above it.
        SQInteger base = n == (SQInteger)target->_callsstack.size() - 1 ? target->_stackbase
                                                                          : target->_callsstack[(size_t)n + 1]._prevstackbase;
        // Subtracting one makes op the index of the instruction before the one _ip points at; e.g.
        // _ip at instructions + 5 gives op 4.
        SQInteger op = ci._ip - p->_instructions.data() - 1;
        for (const SQLocalVarInfo &lv : p->_localvarinfos) {
            // A variable is listed only while op lies in [startop, endop); names beginning with
            // '@' are left out.
            if (lv.startop <= op && lv.endop > op && _stringval(lv.name)[0] != '@') {
                locals->NewSlot(lv.name, target->_stack[(size_t)(base + lv.pos)]);
            }
        }
    }
    t->NewSlot(SQObjectPtr(ss->Str("locals")), lp);
    v->Push(tp);
    return true;
}

static SQInteger base_getstackinfos(HSQUIRRELVM v)
{
    // The return value is ignored because sq_push_stackinfos always pushes something and returns
    // true.
    sq_push_stackinfos(v, v, sq_tointeger(Arg(v, 1)));
    return 1;
}

static SQInteger base_newthread(HSQUIRRELVM v)
{
    SQObjectPtr f = Arg(v, 1);
    // The new thread gets an initial stack size of 1024, and the function is pushed onto that
    // thread's stack, not onto v.
    HSQUIRRELVM th = sq_newthread(v, 1024);
    th->Push(f);
    return 1;
}

static SQInteger base_suspend(HSQUIRRELVM v) { return sq_suspendvm(v); }

static SQInteger base_seterrorhandler(HSQUIRRELVM v)
{
    v->_sharedstate->_errorhandler = Arg(v, 1);
    return 0;
}

static SQInteger base_setdebughook(HSQUIRRELVM v)
{
    v->_sharedstate->_debughook_closure = Arg(v, 1);
    // Installing a script hook clears any native hook, so only the closure is called.
    v->_sharedstate->_debughook_native = nullptr;
    return 0;
}

static SQInteger base_enabledebuginfo(HSQUIRRELVM v)
{
    // Both null and a false value disable debug info.
    v->_sharedstate->_debuginfo = Arg(v, 1)._type != OT_NULL && !sq_isfalse(Arg(v, 1));
    return 0;
}

static SQInteger base_collectgarbage(HSQUIRRELVM v)
{
    v->Push(SQObjectPtr(sq_collectgarbage(v)));
    return 1;
}

static SQInteger base_resurrectunreachable(HSQUIRRELVM v)
{
    sq_resurrectunreachable(v);
    return 1;
}

static SQInteger base_dummy(HSQUIRRELVM) { return 0; }

// Each entry gives name, function, nparamscheck and typemask; a negative count means at least that
// many slots, and the null-name entry ends the list for the loops.
static const SQRegFunction kBaseFuncs[] = {
    {"print", base_print, 2, nullptr},
    {"error", base_error, 2, nullptr},
    {"assert", base_assert, 2, nullptr},
    {"array", base_array, -2, ".n"},
    {"type", base_type, 2, nullptr},
    {"callee", base_callee, 0, nullptr},
    {"compilestring", base_compilestring, -2, ".ss"},
    {"getroottable", base_getroottable, 1, nullptr},
    {"setroottable", base_setroottable, 2, nullptr},
    {"getconsttable", base_getconsttable, 1, nullptr},
    {"setconsttable", base_setconsttable, 2, nullptr},
    {"getstackinfos", base_getstackinfos, 2, ".n"},
    {"newthread", base_newthread, 2, ".c"},
    {"suspend", base_suspend, -1, nullptr},
    {"seterrorhandler", base_seterrorhandler, 2, ".c|o"},
    {"setdebughook", base_setdebughook, 2, ".c|o"},
    {"enabledebuginfo", base_enabledebuginfo, 2, nullptr},
    {"collectgarbage", base_collectgarbage, 0, nullptr},
    {"resurrectunreachable", base_resurrectunreachable, 0, nullptr},
    {"dummy", base_dummy, 0, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// Adds every base function to the root table, then constants with the version and the byte sizes
// of SQChar, SQInteger and SQFloat so scripts can inspect the build.
void sq_register_baselib(SQVM *v)
{
    SQSharedState *ss = v->_sharedstate;
    SQTable *root = v->RootTable();
    for (const SQRegFunction *f = kBaseFuncs; f->name; ++f) {
        SQObjectPtr nc(sq_make_native(ss, *f));
        root->NewSlot(SQObjectPtr(ss->Str(f->name)), nc);
    }
    root->NewSlot(SQObjectPtr(ss->Str("_version_")), SQObjectPtr(ss->Str(SQUIRREL_VERSION)));
    root->NewSlot(SQObjectPtr(ss->Str("_versionnumber_")), SQObjectPtr((SQInteger)SQUIRREL_VERSION_NUMBER));
    root->NewSlot(SQObjectPtr(ss->Str("_charsize_")), SQObjectPtr((SQInteger)sizeof(SQChar)));
    root->NewSlot(SQObjectPtr(ss->Str("_intsize_")), SQObjectPtr((SQInteger)sizeof(SQInteger)));
    root->NewSlot(SQObjectPtr(ss->Str("_floatsize_")), SQObjectPtr((SQInteger)sizeof(SQFloat)));
}
