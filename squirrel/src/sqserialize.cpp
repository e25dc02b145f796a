// Closure serialisation: a compiled function tree to bytes and back.
//
// Stream layout (all numbers little-endian):
//   FA FA              tag that marks a compiled closure
//   "KVSQ" u32 version u8 sizeof(SQChar) u8 sizeof(SQInteger) u8 sizeof(SQFloat)
//   function           (see WriteProto; nested functions follow recursively)
//   "TAIL"
// Objects (literals, names) are a type byte and a payload: null, bool (u8),
// integer (i64), float (u32 bits) or string (u32 length, bytes).
//
// The reader treats the bytes as untrusted: every count and size is bounded,
// and every instruction operand is checked against the function it belongs
// to before anything can run, so a damaged stream gives an error, never a
// crash.
#include "squirrel.h"
#include "sqclosure.h"
#include "sqvm.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Follows the two 0xFA tag bytes; the reader rejects a stream whose magic differs.
const uint8_t kMagic[4] = {'K', 'V', 'S', 'Q'};
const uint8_t kTail[4] = {'T', 'A', 'I', 'L'};
// Written after the magic; the reader refuses any other value.
const uint32_t kFormatVersion = 1;

// Bounds the recursion of Writer::Proto and Reader::Proto alike, so a deeply nested stream cannot
// exhaust the C stack.
const SQInteger kMaxDepth = 128;          // nested function levels
// A count is checked against this before it drives a loop. Entries are then read one at a time, so
// a false count fails when the data runs out instead of reserving memory up front.
const SQInteger kMaxCount = 1 << 20;      // entries of any one table
const SQInteger kMaxStack = 0x10000;      // registers are 16-bit
const uint32_t kMaxStringLen = 1u << 24;  // one literal or name
// Loaded NEWTABLE/NEWARRAY instructions whose bx exceeds this are rewritten down to it.
const uint32_t kMaxCapacity = 1u << 12;   // NEWTABLE/NEWARRAY preallocation hint

// These byte values are part of the stream format; both Writer::Object and Reader::Object depend
// on them.
enum ObjTag : uint8_t { TAG_NULL = 0, TAG_BOOL = 1, TAG_INTEGER = 2, TAG_FLOAT = 3, TAG_STRING = 4 };

// ---------------------------------------------------------------------------
// Writing

struct Writer {
    // Holds the whole stream. It is passed to the write function only once complete, so a failure
    // partway writes nothing.
    std::vector<uint8_t> out;
    std::string error;

    void Bytes(const void *p, size_t n)
    {
        const uint8_t *b = static_cast<const uint8_t *>(p);
        out.insert(out.end(), b, b + n);
    }
    void U8(uint8_t v) { out.push_back(v); }
    // Little-endian order: 0x1234 becomes 34 12.
    void U16(uint16_t v)
    {
        U8((uint8_t)(v & 0xff));
        U8((uint8_t)(v >> 8));
    }
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) U8((uint8_t)(v >> (8 * i)));
    }
    // Casting to unsigned first keeps the shifts well defined for negative values; -1 becomes
    // eight 0xFF bytes.
    void I64(SQInteger v)
    {
        uint64_t u = (uint64_t)v;
        for (int i = 0; i < 8; ++i) U8((uint8_t)(u >> (8 * i)));
    }
    // Only null, bool, integer, float and string can be written. Any other type, or an over-long
    // string, sets error and returns false.
    bool Object(const SQObjectPtr &o)
    {
        switch (o._type) {
        case OT_NULL: U8(TAG_NULL); return true;
        case OT_BOOL: U8(TAG_BOOL); U8(_integer(o) ? 1 : 0); return true;
        case OT_INTEGER: U8(TAG_INTEGER); I64(_integer(o)); return true;
        // Copies the float's bit pattern rather than converting its value; Reader::Object restores
        // it with the same memcpy.
        case OT_FLOAT: {
            U8(TAG_FLOAT);
            SQFloat f = _float(o);
            uint32_t bits;
            memcpy(&bits, &f, 4);
            U32(bits);
            return true;
        }
        case OT_STRING: {
            // Uses the same limit the reader enforces, so anything written here can be read back.
            if ((uint64_t)_string(o)->_len > kMaxStringLen) {
                error = "cannot serialize a string this long";
                return false;
            }
            U8(TAG_STRING);
            U32((uint32_t)_string(o)->_len);
            Bytes(_stringval(o), (size_t)_string(o)->_len);
            return true;
        }
        default: error = "cannot serialize a literal of this type"; return false;
        }
    }
    // The field order here must match Reader::Proto exactly: two names, ten numbers, three flags,
    // the tables, then nested functions.
    bool Proto(const SQFunctionProto *p, SQInteger depth)
    {
        if (depth > kMaxDepth) {
            error = "functions nested too deeply to serialize";
            return false;
        }
        if (!Object(p->_sourcename) || !Object(p->_name)) return false;
        I64((SQInteger)p->_literals.size());
        I64((SQInteger)p->_parameters.size());
        I64(p->_nparameters);
        I64((SQInteger)p->_outervalues.size());
        I64((SQInteger)p->_localvarinfos.size());
        I64((SQInteger)p->_lineinfos.size());
        I64(p->_ndefaultparams);
        I64((SQInteger)p->_instructions.size());
        I64((SQInteger)p->_functions.size());
        I64(p->_stacksize);
        // Each flag is one byte, 0 or 1, which is all Reader::Flag accepts.
        U8(p->_bgenerator ? 1 : 0);
        U8(p->_varparams ? 1 : 0);
        U8(p->_hasdebuglines ? 1 : 0);
        for (const SQObjectPtr &o : p->_literals)
            if (!Object(o)) return false;
        for (const SQObjectPtr &o : p->_parameters)
            if (!Object(o)) return false;
        for (const SQOuterVarInfo &ov : p->_outervalues) {
            if (!Object(ov.name)) return false;
            U8(ov.fromlocal ? 1 : 0);
            I64(ov.src);
        }
        for (const SQLocalVarInfo &lv : p->_localvarinfos) {
            if (!Object(lv.name)) return false;
            I64(lv.startop);
            I64(lv.endop);
            I64(lv.pos);
        }
        for (const SQLineInfo &li : p->_lineinfos) {
            I64(li.line);
            I64(li.op);
        }
        // Each field is written separately in a fixed order, so struct padding and host byte order
        // never reach the stream.
        for (const SQInstruction &i : p->_instructions) {
            U8(i.op);
            U8(i.d);
            U16(i.a);
            U16(i.b);
            U16(i.c);
        }
        // Nested functions follow their parent's tables depth-first, each one level deeper,
        // against the same kMaxDepth limit.
        for (const SQObjectPtr &f : p->_functions) {
            if (f._type != OT_FUNCPROTO) {
                error = "invalid nested function";
                return false;
            }
            if (!Proto(_funcproto(f), depth + 1)) return false;
        }
        return true;
    }
};

// ---------------------------------------------------------------------------
// Reading

struct Reader {
    // The VM supplies the shared state that loaded strings are created in; readf and up are the
    // caller's byte source.
    HSQUIRRELVM v;
    SQREADFUNC readf;
    SQUserPointer up;
    std::string error;

    // Keeps only the first message, so the reported error is the earliest cause rather than a
    // later one. It always returns false, so callers can write return Fail(...).
    bool Fail(const char *what)
    {
        if (error.empty()) error = std::string("invalid compiled closure: ") + what;
        return false;
    }
    // Loops because readf may deliver fewer bytes than asked for, e.g. 5 then 3 for n = 8. A
    // result of zero or less, or more than was requested, counts as end of data.
    bool Bytes(void *dst, SQInteger n)
    {
        uint8_t *b = static_cast<uint8_t *>(dst);
        SQInteger got = 0;
        while (got < n) {
            SQInteger r = readf(up, b + got, n - got);
            if (r <= 0 || r > n - got) return Fail("unexpected end of data");
            got += r;
        }
        return true;
    }
    bool U8(uint8_t &v) { return Bytes(&v, 1); }
    bool U16(uint16_t &v)
    {
        uint8_t b[2];
        if (!Bytes(b, 2)) return false;
        v = (uint16_t)(b[0] | (b[1] << 8));
        return true;
    }
    bool U32(uint32_t &v)
    {
        uint8_t b[4];
        if (!Bytes(b, 4)) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= (uint32_t)b[i] << (8 * i);
        return true;
    }
    bool I64(SQInteger &v)
    {
        uint8_t b[8];
        if (!Bytes(b, 8)) return false;
        uint64_t u = 0;
        for (int i = 0; i < 8; ++i) u |= (uint64_t)b[i] << (8 * i);
        // Reinterprets the unsigned bits as signed, so eight 0xFF bytes give -1.
        v = (SQInteger)u;
        return true;
    }
    // Rejects negative values and values above max before any caller uses them as a loop bound or
    // size.
    bool Count(SQInteger &v, SQInteger max)
    {
        if (!I64(v)) return false;
        if (v < 0 || v > max) return Fail("count out of range");
        return true;
    }
    // Any byte other than 0 or 1 is an error, not true.
    bool Flag(bool &v)
    {
        uint8_t b;
        if (!U8(b)) return false;
        if (b > 1) return Fail("invalid flag");
        v = b != 0;
        return true;
    }
    // On failure o is left unassigned for that call; every tag outside the five known ones is
    // rejected.
    bool Object(SQObjectPtr &o)
    {
        uint8_t tag;
        if (!U8(tag)) return false;
        switch (tag) {
        case TAG_NULL: o.Null(); return true;
        case TAG_BOOL: {
            bool b;
            if (!Flag(b)) return false;
            o = SQObjectPtr(b);
            return true;
        }
        case TAG_INTEGER: {
            SQInteger i;
            if (!I64(i)) return false;
            o = SQObjectPtr(i);
            return true;
        }
        case TAG_FLOAT: {
            uint32_t bits;
            if (!U32(bits)) return false;
            SQFloat f;
            memcpy(&f, &bits, 4);
            o = SQObjectPtr(f);
            return true;
        }
        case TAG_STRING: {
            uint32_t len;
            if (!U32(len)) return false;
            // Checked before any reading, so an oversized length fails at once.
            if (len > kMaxStringLen) return Fail("string too long");
            // read in slices so a lying length cannot allocate much before
            // the data runs out
            std::string s;
            // Reads in 4096-byte slices: len = 10000 reads 4096, 4096 and then 1808 bytes.
            char buf[4096];
            uint32_t left = len;
            while (left > 0) {
                uint32_t n = left < sizeof(buf) ? left : (uint32_t)sizeof(buf);
                if (!Bytes(buf, n)) return false;
                s.append(buf, n);
                left -= n;
            }
            // The string is created in the VM's shared state.
            o = SQObjectPtr(SQString::Create(v->_sharedstate, s.data(), (SQInteger)s.size()));
            return true;
        }
        default: return Fail("unknown object type");
        }
    }
    // nullok admits a null in place of a string, as for a function's name and an outer variable's
    // name.
    bool String(SQObjectPtr &o, bool nullok)
    {
        if (!Object(o)) return false;
        if (o._type == OT_STRING || (nullok && o._type == OT_NULL)) return true;
        return Fail("string expected");
    }

    // Checks every operand of p's code. `parent` is the enclosing function
    // (null for the outermost one): outer variable sources refer to it.
    bool Validate(const SQFunctionProto *p, const SQFunctionProto *parent)
    {
        const SQInteger stack = p->_stacksize;
        const SQInteger ncode = (SQInteger)p->_instructions.size();
        const SQInteger nlit = (SQInteger)p->_literals.size();
        const SQInteger nouter = (SQInteger)p->_outervalues.size();
        const SQInteger nfunc = (SQInteger)p->_functions.size();
        // the names list also holds `vargv` for functions with varargs
        const SQInteger nnames = (SQInteger)p->_parameters.size();
        // A function needs at least one parameter, and its names list holds either exactly its
        // parameters or one more: with 2 parameters, 2 or 3 names are accepted.
        if (p->_nparameters < 1 || nnames < p->_nparameters || nnames > p->_nparameters + 1)
            return Fail("bad parameter count");
        // At most every parameter but one may have a default: with 3 parameters, 0 to 2 defaults.
        if (p->_ndefaultparams < 0 || p->_ndefaultparams > p->_nparameters - 1)
            return Fail("bad default parameter count");
        // The frame must hold every parameter, plus one slot with varargs, and fit 16-bit register
        // numbers.
        if (stack < p->_nparameters + (p->_varparams ? 1 : 0) || stack > kMaxStack)
            return Fail("bad stack size");
        // An outer value taken from a local indexes the parent's registers; otherwise it indexes
        // the parent's own outer list. The outermost function has no parent, so it may have none.
        for (const SQOuterVarInfo &ov : p->_outervalues) {
            if (!parent) return Fail("outermost function with outer variables");
            SQInteger limit = ov.fromlocal ? parent->_stacksize : (SQInteger)parent->_outervalues.size();
            if (ov.src < 0 || ov.src >= limit) return Fail("outer variable source out of range");
        }
        // Debug records for locals must name an existing register.
        for (const SQLocalVarInfo &lv : p->_localvarinfos)
            if (lv.pos < 0 || lv.pos >= stack) return Fail("local variable register out of range");
        // The last instruction must return, jump or throw, so execution cannot fall off the end of
        // the code.
        if (ncode == 0) return Fail("empty function");
        {
            uint8_t last = p->_instructions.back().op;
            if (last != OP_RETURN && last != OP_JMP && last != OP_THROW) return Fail("code runs past its end");
        }
        // A register operand is valid only within [0, stack).
        auto reg = [&](SQInteger r) { return r >= 0 && r < stack; };
        for (SQInteger n = 0; n < ncode; ++n) {
            const SQInstruction &i = p->_instructions[(size_t)n];
            const SQInteger a = i.a, b = i.b, c = i.c;
            // Jumps are relative to the next instruction: at n = 5 with sbx = -3 the target is 3.
            // jumpok requires the target to be an existing instruction.
            const SQInteger target = n + 1 + (SQInteger)i.sbx();
            const bool jumpok = target >= 0 && target < ncode;
            bool ok;
            switch ((SQOpcode)i.op) {
            // bx is a full 32-bit value here, so it is compared against the literal count as a
            // whole.
            case OP_LOADK: ok = reg(a) && (SQInteger)i.bx() < nlit; break;
            case OP_GETGLOBAL:
            case OP_SETGLOBAL: ok = reg(a) && (SQInteger)i.bx() < nlit; break;
            case OP_LOADINT:
            case OP_LOADFLOAT:
            case OP_LOADBOOL:
            case OP_LOADROOT:
            case OP_THROW:
            case OP_GETBASE:
            case OP_LOADCALLEE: ok = reg(a); break;
            // Covers registers a through a+b-1: with a = 4 and b = 3, the stack must be at least
            // 7.
            case OP_LOADNULLS: ok = reg(a) && a + b <= stack; break;
            case OP_MOVE:
            case OP_ADDI:
            case OP_NOT:
            case OP_NEG:
            case OP_BNOT:
            case OP_TYPEOF:
            case OP_CLONE:
            case OP_RESUME:
            case OP_APPEND: ok = reg(a) && reg(b); break;
            case OP_JLT:
            case OP_JLE:
            case OP_JGT:
            // d names the second compared register. These jumps must go forward.
            case OP_JGE: ok = reg(a) && reg(i.d) && jumpok && i.sbx() >= 0; break;
            case OP_JLTI:
            case OP_JLEI:
            case OP_JGTI:
            case OP_JGEI: ok = reg(a) && jumpok && i.sbx() >= 0; break;
            case OP_GETOUTER:
            // b indexes this function's outer values.
            case OP_SETOUTER: ok = reg(a) && b < nouter; break;
            case OP_GETK: ok = reg(a) && reg(b) && c < nlit; break;
            // When bit 1 of d is set, the attributes are read from c+1, so that register must
            // exist too.
            case OP_NEWSLOT: ok = reg(a) && reg(b) && reg(c) && (!(i.d & 2) || reg(c + 1)); break;
            case OP_GET:
            case OP_SET:
            case OP_DELETE:
            case OP_ADD:
            case OP_SUB:
            case OP_MUL:
            case OP_DIV:
            case OP_MOD:
            case OP_BAND:
            case OP_BOR:
            case OP_BXOR:
            case OP_SHL:
            case OP_SHR:
            case OP_USHR:
            case OP_EQ:
            case OP_NE:
            case OP_LT:
            case OP_LE:
            case OP_GT:
            case OP_GE:
            case OP_CMP3:
            case OP_IN:
            case OP_INSTANCEOF:
            // PREPCALL also writes R[a+1], so that register is checked as well.
            case OP_PREPCALL: ok = reg(a) && reg(b) && reg(c) && (i.op != OP_PREPCALL || reg(a + 1)); break;
            case OP_PREPCALLK: ok = reg(a) && reg(a + 1) && reg(b) && c < nlit; break;
            // JMP is the only jump here allowed in either direction without a register check.
            case OP_JMP: ok = jumpok; break;
            // only JMP and JNZ count against the execution budget when they
            // go back, so the other jumps must go forward
            case OP_JNZ: ok = reg(a) && jumpok; break;
            case OP_JZ:
            case OP_PUSHTRAP: ok = reg(a) && jumpok && i.sbx() >= 0; break;
            case OP_CALL:
            // The arguments run up to R[a+b]: with a = 3 and b = 2, the stack must be larger than
            // 5.
            case OP_TAILCALL: ok = reg(a) && a + b < stack; break;
            case OP_RETURN:
            // Register a is checked only when b says a value is returned.
            case OP_YIELD: ok = !b || reg(a); break;
            case OP_NEWTABLE:
            case OP_NEWARRAY: ok = reg(a); break;
            // The default values sit in a+1 to a+ndefaultparams of the nested function, so the
            // last of them must be a register. The nested function was already read and validated
            // before this runs.
            case OP_CLOSURE: {
                ok = reg(a) && (SQInteger)i.bx() < nfunc;
                if (ok) {
                    const SQFunctionProto *f = _funcproto(p->_functions[(size_t)i.bx()]);
                    ok = a + f->_ndefaultparams < stack;
                }
                break;
            }
            // SQ_NOREG marks an absent base or attributes operand and skips that check.
            case OP_NEWCLASS: ok = reg(a) && (b == SQ_NOREG || reg(b)) && (c == SQ_NOREG || reg(c)); break;
            case OP_FOREACH_PREP: ok = reg(a) && reg(a + 1); break;
            // FOREACH uses R[a] to R[a+3]; since a is not negative, checking a and a+3 covers the
            // range.
            case OP_FOREACH: ok = reg(a) && reg(a + 3) && jumpok && i.sbx() >= 0; break;
            case OP_POPTRAP:
            case OP_LINE: ok = true; break;
            // a may equal stack, which denotes the end of the frame.
            case OP_CLOSE: ok = a <= stack; break;
            case OP_INCL: ok = false; break; // reserved, never emitted
            // Any byte that is not a known opcode is rejected.
            default: ok = false; break;
            }
            if (!ok) return Fail("instruction operand out of range");
        }
        return true;
    }

    // Reads one function and everything nested in it, then validates the result. out is written
    // only on success.
    bool Proto(SQObjectPtr &out, const SQFunctionProto *parent, SQInteger depth)
    {
        if (depth > kMaxDepth) return Fail("functions nested too deeply");
        // po holds the only reference, so every early return frees the partly built function.
        SQFunctionProto *p = new (SQ_UNCOUNTED) SQFunctionProto();
        SQObjectPtr po(p);
        SQInteger nlit, nparam, nparamnames, nouter, nlocal, nline, ninst, nfunc;
        if (!String(p->_sourcename, false) || !String(p->_name, true)) return false;
        // Read in the order Writer::Proto writes them: literals, names, parameters, outer values,
        // locals, lines, defaults, instructions, functions, stack size.
        if (!Count(nlit, kMaxCount) || !Count(nparamnames, kMaxStack) || !Count(nparam, kMaxStack) || !Count(nouter, kMaxCount) ||
            !Count(nlocal, kMaxCount) || !Count(nline, kMaxCount) || !Count(p->_ndefaultparams, kMaxStack) ||
            !Count(ninst, kMaxCount) || !Count(nfunc, kMaxCount) || !Count(p->_stacksize, kMaxStack))
            return false;
        if (!Flag(p->_bgenerator) || !Flag(p->_varparams) || !Flag(p->_hasdebuglines)) return false;
        p->_nparameters = nparam;
        for (SQInteger n = 0; n < nlit; ++n) {
            SQObjectPtr o;
            if (!Object(o)) return false;
            p->_literals.push_back(o);
        }
        for (SQInteger n = 0; n < nparamnames; ++n) {
            SQObjectPtr o;
            if (!String(o, false)) return false;
            p->_parameters.push_back(o);
        }
        // ov.src is not range-checked here; Validate checks it against the parent.
        for (SQInteger n = 0; n < nouter; ++n) {
            SQOuterVarInfo ov;
            if (!String(ov.name, true) || !Flag(ov.fromlocal) || !I64(ov.src)) return false;
            p->_outervalues.push_back(ov);
        }
        for (SQInteger n = 0; n < nlocal; ++n) {
            SQLocalVarInfo lv;
            if (!String(lv.name, false) || !I64(lv.startop) || !I64(lv.endop) || !I64(lv.pos)) return false;
            p->_localvarinfos.push_back(lv);
        }
        for (SQInteger n = 0; n < nline; ++n) {
            SQLineInfo li;
            if (!I64(li.line) || !I64(li.op)) return false;
            p->_lineinfos.push_back(li);
        }
        for (SQInteger n = 0; n < ninst; ++n) {
            SQInstruction i;
            if (!U8(i.op) || !U8(i.d) || !U16(i.a) || !U16(i.b) || !U16(i.c)) return false;
            // the capacity of a new table or array is only a hint: keep
            // loaded code from preallocating large blocks with it
            if ((i.op == OP_NEWTABLE || i.op == OP_NEWARRAY) && i.bx() > kMaxCapacity) {
                // Clamps the hint: bx = 0x10000 becomes b = 4096 and c = 0, so bx reads 4096.
                i.b = (uint16_t)kMaxCapacity;
                i.c = 0;
            }
            p->_instructions.push_back(i);
        }
        // Each nested function is read with p as its parent. p's stack size and outer list are
        // already loaded, so the child's outer sources can be checked against them.
        for (SQInteger n = 0; n < nfunc; ++n) {
            SQObjectPtr f;
            if (!Proto(f, p, depth + 1)) return false;
            p->_functions.push_back(f);
        }
        // Runs only after the nested functions exist, because CLOSURE checks read their default
        // counts.
        if (!Validate(p, parent)) return false;
        out = po;
        return true;
    }
};

} // namespace

// Serialises the closure on top of the stack without popping it. It rejects closures that capture
// outer variables, since those values cannot be saved.
SQRESULT sq_writeclosure(HSQUIRRELVM v, SQWRITEFUNC writef, SQUserPointer up)
{
    if (v->_top < 1) return sq_throwerror(v, "not enough params in the stack");
    SQObjectPtr o = v->Top();
    if (o._type != OT_CLOSURE)
        return sq_throwerror(v, (std::string("wrong argument type, expected 'function' got '") + sq_typename(o) + "'").c_str());
    SQClosure *c = _closure(o);
    if (!c->_outervalues.empty() || !c->Proto()->_outervalues.empty())
        return sq_throwerror(v, "a closure with free valiables bound it cannot be serialized");
    Writer w;
    w.U8(0xFA);
    w.U8(0xFA);
    w.Bytes(kMagic, 4);
    w.U32(kFormatVersion);
    w.U8((uint8_t)sizeof(SQChar));
    w.U8((uint8_t)sizeof(SQInteger));
    w.U8((uint8_t)sizeof(SQFloat));
    if (!w.Proto(c->Proto(), 0)) return sq_throwerror(v, w.error.c_str());
    w.Bytes(kTail, 4);
    SQInteger size = (SQInteger)w.out.size();
    // The whole stream goes out in a single call, and anything short of the full size counts as
    // failure.
    if (!writef || writef(up, w.out.data(), size) != size) return sq_throwerror(v, "io error, write function failure");
    return SQ_OK;
}

// Checks the header fields in stream order, then reads and validates the function tree and the end
// marker. Only then does it push a new closure bound to the root table.
SQRESULT sq_readclosure(HSQUIRRELVM v, SQREADFUNC readf, SQUserPointer up)
{
    if (!readf) return sq_throwerror(v, "io error, read function failure");
    Reader r{v, readf, up, {}};
    uint8_t tag[2], magic[4], sizes[3], tail[4];
    uint32_t version = 0;
    if (!r.Bytes(tag, 2)) return sq_throwerror(v, r.error.c_str());
    if (tag[0] != 0xFA || tag[1] != 0xFA) return sq_throwerror(v, "invalid stream: not a compiled closure");
    if (!r.Bytes(magic, 4) || !r.U32(version) || !r.Bytes(sizes, 3)) return sq_throwerror(v, r.error.c_str());
    if (memcmp(magic, kMagic, 4) != 0) return sq_throwerror(v, "invalid stream: unknown compiled closure format");
    if (version != kFormatVersion) return sq_throwerror(v, "invalid stream: unsupported compiled closure version");
    // The stream must come from a build whose character, integer and float sizes match this one.
    if (sizes[0] != sizeof(SQChar) || sizes[1] != sizeof(SQInteger) || sizes[2] != sizeof(SQFloat))
        return sq_throwerror(v, "invalid stream: compiled for another type size");
    SQObjectPtr proto;
    // The outermost function has no parent, so any outer values in it fail validation.
    if (!r.Proto(proto, nullptr, 0)) return sq_throwerror(v, r.error.c_str());
    if (!r.Bytes(tail, 4)) return sq_throwerror(v, r.error.c_str());
    if (memcmp(tail, kTail, 4) != 0) return sq_throwerror(v, "invalid compiled closure: bad end marker");
    SQClosure *c = SQClosure::Create(v->_sharedstate, _funcproto(proto), v->RootTable());
    v->Push(SQObjectPtr(c));
    return SQ_OK;
}
