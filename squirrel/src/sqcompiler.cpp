// Compiler: recursive descent over the token stream, emitting register
// code directly. Errors do not unwind: the first one is recorded, the lexer
// then reports end of input so every parsing loop winds down.
//
// Sections: function state, expression descriptors, expressions (by
// precedence), postfix/primary, functions and classes, statements.
#include "sqcompiler.h"

#include "sqclosure.h"
#include "sqlexer.h"
#include "sqstate.h"
#include "sqvm.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// Upper bound on registers per function; AllocReg reports "too many local variables" once top
// passes it. Register operands are stored in 16-bit fields, so this keeps every register number
// below 65536.
const SQInteger kMaxRegisters = 60000;
// Limit on recursion through Expression, Unary and Statement, counted in _depth, so that deeply
// nested input ends in a compile error instead of unbounded native recursion.
const int kMaxDepth = 200;

// ---------------------------------------------------------------------------
// Function state
// ---------------------------------------------------------------------------

struct LocalVar {
    // A local is found by comparing string objects by identity (see FindLocal), not by content.
    SQObjectPtr name;
    SQInteger reg;
    // Pc at the point the local becomes visible; PopLocals pairs it with the end pc in the debug
    // local info.
    SQInteger startop;
    // Set by FindOuter when a nested function refers to this local; PopLocals and break/continue
    // then emit OP_CLOSE for its register.
    bool captured = false;
};

// One entry per enclosing loop or switch. Break and continue jumps are collected here unpatched
// until EndLoop knows their targets.
struct LoopScope {
    std::vector<SQInteger> breaks;    // jump instructions to patch
    std::vector<SQInteger> continues; // idem
    // Snapshot taken by BeginLoop; break/continue close captured locals declared after this count
    // and pop traps opened after ntraps.
    SQInteger nlocals;                // locals alive at loop start
    SQInteger ntraps;                 // traps active at loop start
    // A `continue` skips switch entries when it looks for its loop, and EndLoop forwards continues
    // found inside a switch to the enclosing loop.
    bool isswitch;
};

// Compile state of one function. Nested function literals get their own instance on the C++ stack,
// linked through parent, and the compiler's _fs points at the innermost one until Finish turns it
// into a prototype.
struct FuncState {
    FuncState *parent = nullptr;
    SQSharedState *ss = nullptr;
    std::vector<SQInstruction> code;
    std::vector<SQObjectPtr> literals;
    // Key is the object type plus its raw value bits, so a literal is shared only when both match;
    // for reference types the raw bits identify the object, not its contents.
    std::map<std::pair<int, SQUnsignedInteger>, SQInteger> literalmap;
    std::vector<SQObjectPtr> functions;
    std::vector<LocalVar> locals;
    std::vector<SQOuterVarInfo> outers;
    std::vector<SQLocalVarInfo> localinfos;
    std::vector<SQLineInfo> lineinfos;
    std::vector<SQObjectPtr> params;
    std::vector<LoopScope> loops;
    // Next free register; registers below it are in use. Statements reset it to NLocalRegs so
    // temporaries never outlive a statement.
    SQInteger top = 0;
    // High-water mark of top; Finish derives the prototype's stack size from it.
    SQInteger maxstack = 0;
    // Number of try blocks open at the current point; used by break/continue to pop traps and to
    // forbid tail calls inside try.
    SQInteger ntraps = 0;
    // Last line recorded by LineInfo, so consecutive statements on one line add only one entry.
    SQInteger lastline = -1;
    // NoJumpInto relies on this: a peephole rewrite of the trailing instructions is allowed only
    // while no patched jump can land on them.
    SQInteger lasttarget = -1; // highest pc a jump was patched to
    // Counts `this` as well, so a function `(a, b)` gets 3.
    SQInteger nparams = 0;
    SQInteger ndefaults = 0;
    bool varparams = false;
    bool generator = false;
    SQObjectPtr name;

    // Locals occupy consecutive registers from 0, so the last local's register plus one is the
    // count; every register at or above it is a temporary (see IsTemp).
    SQInteger NLocalRegs() const { return locals.empty() ? 0 : locals.back().reg + 1; }
    // Returns the index of o in the literal pool, appending it only the first time its (type, raw
    // bits) key is seen; repeated uses of one literal share one slot.
    SQInteger Literal(const SQObject &o)
    {
        auto key = std::make_pair((int)o._type, o._unVal.raw);
        auto it = literalmap.find(key);
        if (it != literalmap.end()) return it->second;
        SQInteger idx = (SQInteger)literals.size();
        literals.emplace_back(o);
        literalmap[key] = idx;
        return idx;
    }
};

// ---------------------------------------------------------------------------
// Expression descriptors
// ---------------------------------------------------------------------------

enum ExpKind { E_VOID, E_REG, E_LOCAL, E_OUTER, E_FIELD, E_GLOBAL, E_INT, E_FLOAT, E_KSTR, E_NULL, E_BOOL, E_BASE };

// Describes an expression not yet placed in a register, so callers can decide where the value
// goes: an assignment target stays a location, a constant can become an immediate, and
// Discharge/ToReg materialize it when needed.
struct Exp {
    ExpKind k = E_VOID;
    SQInteger reg = 0;  // E_REG/E_LOCAL/E_BASE register; E_FIELD object register; E_OUTER index
    SQInteger key = 0;  // E_FIELD key register or literal; E_GLOBAL/E_KSTR literal
    bool kconst = false;  // E_FIELD key is a literal index
    bool isbase = false;  // E_FIELD object is `base`
    bool isthis = false;  // E_FIELD object is `this` (null falls back to the root table)
    // Value for E_INT, and for E_BOOL as 0 or 1.
    SQInteger ival = 0;
    SQFloat fval = 0;
};

// Single-pass compiler: parsing methods call each other by precedence and emit instructions into
// the current FuncState as they go; there is no syntax tree.
class Compiler {
public:
    Compiler(SQVM *v, const SQChar *sourcename, bool lineinfo)
        : _vm(v), _ss(v->_sharedstate), _lineinfo(lineinfo)
    {
        _sourcename = SQObjectPtr(SQString::Create(_ss, sourcename));
    }

    // Compiles a whole source into the prototype of the top-level function. Returns false with err
    // filled on the first error, in which case out is left untouched.
    bool Compile(const std::string &src, SQObjectPtr &out, SQCompileError &err)
    {
        _lex.Init(src);
        FuncState fs;
        fs.ss = _ss;
        fs.name = Str("main");
        _fs = &fs;
        // Register 0 is always `this` and register 1 holds `vargv`; the top-level function is
        // variadic with only `this` counted as a parameter.
        AddParam("this");
        AddParam("vargv");
        fs.varparams = true;
        fs.nparams = 1;
        // Primes the lexer so Tok() holds the first token.
        Lex();
        while (_lex._token != TK_EOF && !_failed) {
            Statement();
            if (_lex._token == ';') Lex();
        }
        if (!_failed && _lex._token != TK_EOF) Error("end of statement expected (; or lf)");
        // Implicit `return` with no value at the end, emitted even after an explicit return.
        Emit(OP_RETURN, 0, 0, 0);
        if (_failed) {
            err = _err;
            return false;
        }
        out = Finish(fs);
        return true;
    }

private:
    SQVM *_vm;
    SQSharedState *_ss;
    bool _lineinfo;
    SQObjectPtr _sourcename;
    SQLexer _lex;
    FuncState *_fs = nullptr;
    // Sticky: set by the first Error and never cleared, so later errors are ignored.
    bool _failed = false;
    SQCompileError _err;
    int _depth = 0;

    // -- helpers -------------------------------------------------------------
    SQObjectPtr Str(const char *s) { return SQObjectPtr(SQString::Create(_ss, s)); }
    SQObjectPtr Str(const std::string &s) { return SQObjectPtr(SQString::Create(_ss, s.data(), (SQInteger)s.size())); }

    // Records only the first error, with the lexer's current position, and forces the token to
    // TK_EOF so every parsing loop stops. The message is cut to 255 characters.
    void Error(const char *fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        if (_failed) return;
        char buf[256];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        _failed = true;
        _err.message = buf;
        _err.line = _lex._currentline;
        _err.column = _lex._currentcolumn;
        _lex._token = TK_EOF;
    }

    // Once an error is recorded the lexer is no longer advanced and the token stays TK_EOF; a
    // lexer failure is turned into a compile error with the lexer's message.
    void Lex()
    {
        if (_failed) {
            _lex._token = TK_EOF;
            return;
        }
        if (!_lex.Lex()) {
            std::string msg = _lex._error;
            Error("%s", msg.c_str());
        }
    }
    SQInteger Tok() const { return _lex._token; }

    // On a mismatch records an error and does not consume the token; on a match advances past it.
    void Expect(SQInteger tok)
    {
        if (Tok() != tok) {
            if (tok == TK_IDENTIFIER || tok > 255 || tok < 256) {
                if (Tok() == TK_EOF && tok == ')' ) Error("expected ')'");
                else Error("expected '%s'", SQLexer::Tok2Str(tok));
            }
            return;
        }
        Lex();
    }
    // On failure returns an empty string so callers can go on without checks; the error already
    // stops the parse.
    SQObjectPtr ExpectIdentifier()
    {
        if (Tok() != TK_IDENTIFIER) {
            Error("expected 'IDENTIFIER'");
            return Str("");
        }
        SQObjectPtr s = Str(_lex._svalue);
        Lex();
        return s;
    }
    // A statement may end at a newline before the current token, at end of input, or before `}` or
    // `;`; none of these tokens is consumed here.
    bool IsEndOfStatement() const
    {
        return _lex._newlinebefore || Tok() == TK_EOF || Tok() == '}' || Tok() == ';';
    }
    void CheckEnd()
    {
        if (!IsEndOfStatement()) Error("end of statement expected (; or lf)");
    }

    // Appends one instruction and returns its pc. Operands are truncated to their field widths: op
    // and d to 8 bits, a, b and c to 16 bits.
    SQInteger Emit(int op, SQInteger a, SQInteger b, SQInteger c, int d = 0)
    {
        SQInstruction i;
        i.op = (uint8_t)op;
        i.d = (uint8_t)d;
        i.a = (uint16_t)a;
        i.b = (uint16_t)b;
        i.c = (uint16_t)c;
        _fs->code.push_back(i);
        return (SQInteger)_fs->code.size() - 1;
    }
    // Emits an instruction whose signed 32-bit operand is set with setsbx; used for jumps, literal
    // indices and immediate integers.
    SQInteger EmitBx(int op, SQInteger a, int32_t bx)
    {
        SQInteger pc = Emit(op, a, 0, 0);
        _fs->code[(size_t)pc].setsbx(bx);
        return pc;
    }
    SQInteger Pc() const { return (SQInteger)_fs->code.size(); }
    SQInteger EmitJump(int op, SQInteger a = 0) { return EmitBx(op, a, 0); }
    // Jump offsets are relative to the instruction after the jump: a jump at pc 10 patched to 15
    // stores 4, and patched back to 3 stores -8. Because offsets are relative, a block of code
    // containing its own jumps can be moved as a whole.
    void PatchJump(SQInteger pc, SQInteger target)
    {
        _fs->code[(size_t)pc].setsbx((int32_t)(target - pc - 1));
        if (target > _fs->lasttarget) _fs->lasttarget = target;
    }
    // True when no jump lands after `pc` (so code from there on may be
    // rewritten).
    bool NoJumpInto(SQInteger pc) const { return _fs->lasttarget <= pc; }

    // Drops the value of a discarded `x++`/`x--` on a local: the copy of the
    // old value before the increment is not needed.
    void DropDiscardedPostfix()
    {
        SQInteger n = Pc();
        // The last two instructions must not be jump targets, since the pair shrinks by one and
        // the pc after the move disappears.
        if (n < 2 || !NoJumpInto(n - 2)) return;
        const SQInstruction mv = _fs->code[(size_t)n - 2], inc = _fs->code[(size_t)n - 1];
        // The pair must be exactly a copy of register X followed by an in-place add to X with c =
        // 0 (the addition form ADDI uses).
        if (mv.op != OP_MOVE || inc.op != OP_ADDI || inc.a != inc.b || mv.b != inc.a || inc.c != 0) return;
        if (mv.a < _fs->NLocalRegs()) return; // the copy went to a live local
        _fs->code[(size_t)n - 2] = inc;
        _fs->code.pop_back();
    }

    // `local = <arithmetic into a temporary>`: the last instruction writes
    // the local itself instead of being followed by a move.
    bool RetargetLast(SQInteger temp, SQInteger local)
    {
        SQInteger n = Pc();
        // temp must be a temporary and the last instruction must not be a jump target, otherwise
        // code jumping there would expect the value in temp.
        if (n < 1 || temp < _fs->NLocalRegs() || !NoJumpInto(n - 1)) return false;
        SQInstruction &last = _fs->code[(size_t)n - 1];
        switch (last.op) {
        case OP_ADD: case OP_SUB: case OP_MUL: case OP_DIV: case OP_MOD: case OP_ADDI:
        case OP_BAND: case OP_BOR: case OP_BXOR: case OP_SHL: case OP_SHR: case OP_USHR: break;
        default: return false;
        }
        if (last.a != temp) return false;
        last.a = (uint16_t)local;
        return true;
    }

    // Emits "jump if R[r] is false" for a condition just compiled; a
    // comparison that computed R[r] is fused with the jump into one
    // compare-and-jump. Returns the jump's pc for PatchJump.
    SQInteger EmitJumpIfFalse(SQInteger r)
    {
        SQInteger n = Pc();
        if (n >= 1 && r >= _fs->NLocalRegs() && NoJumpInto(n - 1)) {
            const SQInstruction cmp = _fs->code[(size_t)n - 1];
            int fused = -1;
            switch (cmp.op) {
            case OP_LT: fused = OP_JLT; break;
            case OP_LE: fused = OP_JLE; break;
            case OP_GT: fused = OP_JGT; break;
            case OP_GE: fused = OP_JGE; break;
            default: break;
            }
            if (fused >= 0 && cmp.a == r) {
                // the right operand: a small integer loaded just before, or
                // a register that fits the 8-bit operand
                if (n >= 2 && NoJumpInto(n - 2) && cmp.c >= _fs->NLocalRegs() && cmp.c != cmp.b) {
                    const SQInstruction ld = _fs->code[(size_t)n - 2];
                    // Only immediates that fit a signed byte, -128..127, can go into d.
                    if (ld.op == OP_LOADINT && ld.a == cmp.c && ld.sbx() >= -128 && ld.sbx() <= 127) {
                        _fs->code.resize((size_t)n - 2);
                        // Maps each compare-and-jump to its immediate form by a fixed distance,
                        // which requires OP_JLT..OP_JGE and OP_JLTI..OP_JGEI to keep the same
                        // order in the opcode list.
                        return Emit(fused + (OP_JLTI - OP_JLT), cmp.b, 0, 0, (uint8_t)(int8_t)ld.sbx());
                    }
                }
                // Register form: the right operand's register goes into the 8-bit d field, so it
                // must be below 256.
                if (cmp.c < 256) {
                    _fs->code.pop_back();
                    return Emit(fused, cmp.b, 0, 0, cmp.c);
                }
            }
        }
        // Fallback: a plain jump taken when R[r] is false.
        return EmitJump(OP_JZ, r);
    }
    void PatchHere(SQInteger pc) { PatchJump(pc, Pc()); }
    void JumpTo(SQInteger target)
    {
        SQInteger pc = EmitJump(OP_JMP);
        PatchJump(pc, target);
    }

    // Returns the current top and advances it. Past kMaxRegisters an error is recorded but a
    // register number is still returned, so callers need no check.
    SQInteger AllocReg()
    {
        SQInteger r = _fs->top++;
        if (_fs->top > _fs->maxstack) _fs->maxstack = _fs->top;
        if (_fs->top > kMaxRegisters) Error("too many local variables");
        return r;
    }
    // May lower top to free temporaries or raise it to reserve registers; maxstack only ever
    // grows.
    void SetTop(SQInteger t)
    {
        _fs->top = t;
        if (t > _fs->maxstack) _fs->maxstack = t;
    }
    SQInteger Literal(const SQObject &o) { return _fs->Literal(o); }
    SQInteger StrLiteral(const std::string &s) { return Literal(Str(s)); }

    void AddParam(const char *name)
    {
        SQObjectPtr n = Str(name);
        _fs->params.push_back(n);
        PushLocal(n);
    }
    // The new local takes the register right after the last local, not top, so callers first
    // compute the initial value into that register. Visibility starts at the current pc, after the
    // initializer code.
    SQInteger PushLocal(const SQObjectPtr &name)
    {
        SQInteger reg = _fs->NLocalRegs();
        LocalVar lv;
        lv.name = name;
        lv.reg = reg;
        lv.startop = Pc();
        _fs->locals.push_back(lv);
        if (_fs->top < reg + 1) SetTop(reg + 1);
        if (reg + 1 > _fs->maxstack) _fs->maxstack = reg + 1;
        return reg;
    }
    // Ends the scope of every local above n; closes captured ones.
    void PopLocals(SQInteger n, bool emitclose = true)
    {
        bool captured = false;
        SQInteger lowest = -1;
        while ((SQInteger)_fs->locals.size() > n) {
            LocalVar &lv = _fs->locals.back();
            if (lv.captured) {
                captured = true;
                lowest = lv.reg;
            }
            _fs->localinfos.push_back({lv.name, lv.startop, Pc(), lv.reg});
            _fs->locals.pop_back();
        }
        if (captured && emitclose) Emit(OP_CLOSE, lowest, 0, 0);
        // Also discards every temporary above the remaining locals.
        SetTop(_fs->NLocalRegs());
    }
    bool AnyCapturedAbove(SQInteger n) const
    {
        for (size_t i = (size_t)n; i < _fs->locals.size(); ++i)
            if (_fs->locals[i].captured) return true;
        return false;
    }

    // -- name resolution -----------------------------------------------------
    static SQInteger FindLocal(FuncState *fs, const SQObject &name)
    {
        for (SQInteger i = (SQInteger)fs->locals.size() - 1; i >= 0; --i)
            if (_string(fs->locals[(size_t)i].name) == _string(name)) return i;
        return -1;
    }
    // Resolves a name of an enclosing function. Already known outers are reused. A local of the
    // parent is marked captured and recorded with flag true and its register; otherwise the search
    // recurses into the grandparent, and each intermediate function adds an entry with flag false
    // whose index points into its parent's outer list. Returns -1 when no enclosing function has
    // the name.
    static SQInteger FindOuter(FuncState *fs, const SQObject &name)
    {
        for (size_t i = 0; i < fs->outers.size(); ++i)
            if (_string(fs->outers[i].name) == _string(name)) return (SQInteger)i;
        if (!fs->parent) return -1;
        SQInteger l = FindLocal(fs->parent, name);
        if (l >= 0) {
            fs->parent->locals[(size_t)l].captured = true;
            fs->outers.push_back({SQObjectPtr(name), true, fs->parent->locals[(size_t)l].reg});
            return (SQInteger)fs->outers.size() - 1;
        }
        SQInteger o = FindOuter(fs->parent, name);
        if (o < 0) return -1;
        fs->outers.push_back({SQObjectPtr(name), false, o});
        return (SQInteger)fs->outers.size() - 1;
    }
    // Constants live in the shared state's table filled by `const` and `enum`; they are
    // substituted at compile time and emit no lookup.
    bool FindConstant(const SQObject &name, SQObjectPtr &val)
    {
        if (_ss->_consts._type != OT_TABLE) return false;
        return _table(_ss->_consts)->Get(name, val);
    }

    // -- discharging expressions into registers ------------------------------
    void ConstToExp(const SQObjectPtr &v, Exp &e)
    {
        switch (v._type) {
        case OT_INTEGER: e.k = E_INT; e.ival = _integer(v); break;
        case OT_FLOAT: e.k = E_FLOAT; e.fval = _float(v); break;
        case OT_BOOL: e.k = E_BOOL; e.ival = _integer(v); break;
        case OT_STRING: e.k = E_KSTR; e.key = Literal(v); break;
        default: e.k = E_NULL; break;
        }
    }
    // Integers that fit 32 bits are loaded as immediates, larger ones through the literal pool: 7
    // becomes LOADINT r,7, while 5000000000 becomes LOADK of a literal.
    void LoadConst(const Exp &e, SQInteger r)
    {
        switch (e.k) {
        case E_INT:
            if (e.ival >= INT32_MIN && e.ival <= INT32_MAX) EmitBx(OP_LOADINT, r, (int32_t)e.ival);
            else EmitBx(OP_LOADK, r, (int32_t)Literal(SQObjectPtr(e.ival)));
            break;
        case E_FLOAT: {
            uint32_t bits;
            memcpy(&bits, &e.fval, 4);
            EmitBx(OP_LOADFLOAT, r, (int32_t)bits);
            break;
        }
        case E_KSTR: EmitBx(OP_LOADK, r, (int32_t)e.key); break;
        case E_BOOL: Emit(OP_LOADBOOL, r, e.ival ? 1 : 0, 0); break;
        default: Emit(OP_LOADNULLS, r, 1, 0); break;
        }
    }
    bool IsTemp(SQInteger r) const { return r >= _fs->NLocalRegs(); }

    // Puts e in some register (locals stay where they are).
    SQInteger Discharge(Exp &e)
    {
        switch (e.k) {
        case E_LOCAL:
        case E_REG: return e.reg;
        case E_FIELD: {
            SQInteger dest;
            if (IsTemp(e.reg)) dest = e.reg;
            else if (!e.kconst && IsTemp(e.key)) dest = e.key;
            else {
                dest = _fs->top;
            }
            if (e.kconst) Emit(OP_GETK, dest, e.reg, e.key, e.isthis ? 1 : 0);
            else Emit(OP_GET, dest, e.reg, e.key);
            // Everything above the result is freed.
            SetTop(dest + 1);
            e.k = E_REG;
            e.reg = dest;
            return dest;
        }
        case E_OUTER: {
            SQInteger dest = AllocReg();
            Emit(OP_GETOUTER, dest, e.reg, 0);
            e.k = E_REG;
            e.reg = dest;
            return dest;
        }
        case E_GLOBAL: {
            SQInteger dest = AllocReg();
            EmitBx(OP_GETGLOBAL, dest, (int32_t)e.key);
            e.k = E_REG;
            e.reg = dest;
            return dest;
        }
        // `base` was already loaded into its register by Primary.
        case E_BASE: {
            e.k = E_REG;
            return e.reg;
        }
        case E_VOID: {
            SQInteger dest = AllocReg();
            Emit(OP_LOADNULLS, dest, 1, 0);
            e.k = E_REG;
            e.reg = dest;
            return dest;
        }
        default: {
            SQInteger dest = AllocReg();
            LoadConst(e, dest);
            e.k = E_REG;
            e.reg = dest;
            return dest;
        }
        }
    }
    // Puts e exactly in register r and makes r the last used register.
    void ToReg(Exp &e, SQInteger r)
    {
        switch (e.k) {
        case E_INT: case E_FLOAT: case E_KSTR: case E_NULL: case E_BOOL: case E_VOID:
            LoadConst(e, r);
            break;
        case E_FIELD:
            if (e.kconst) Emit(OP_GETK, r, e.reg, e.key, e.isthis ? 1 : 0);
            else Emit(OP_GET, r, e.reg, e.key);
            break;
        case E_OUTER: Emit(OP_GETOUTER, r, e.reg, 0); break;
        case E_GLOBAL: EmitBx(OP_GETGLOBAL, r, (int32_t)e.key); break;
        default:
            if (e.reg != r) Emit(OP_MOVE, r, e.reg, 0);
            break;
        }
        SetTop(r + 1);
        e.k = E_REG;
        e.reg = r;
    }
    SQInteger NextRegExp(Exp &e)
    {
        SQInteger r = _fs->top;
        ToReg(e, r);
        return r;
    }

    // -- expressions ---------------------------------------------------------
    // exp := condexp [assignop exp]
    void Expression(Exp &e)
    {
        if (++_depth > kMaxDepth) {
            Error("expression nesting too deep");
            --_depth;
            return;
        }
        SQInteger base = _fs->top;
        CondExp(e);
        SQInteger op = Tok();
        switch (op) {
        case '=':
        case TK_NEWSLOT:
        case TK_PLUSEQ:
        case TK_MINUSEQ:
        case TK_MULEQ:
        case TK_DIVEQ:
        case TK_MODEQ:
            Assign(e, op, base);
            break;
        default: break;
        }
        --_depth;
    }

    // Called only for the five compound assignment tokens; TK_MODEQ falls to the default.
    static int ArithOp(SQInteger tok)
    {
        switch (tok) {
        case TK_PLUSEQ: return OP_ADD;
        case TK_MINUSEQ: return OP_SUB;
        case TK_MULEQ: return OP_MUL;
        case TK_DIVEQ: return OP_DIV;
        default: return OP_MOD;
        }
    }

    // Only locals, outers, globals and non-base fields can be assigned; `<-` (TK_NEWSLOT) is
    // refused for locals and outers.
    void Assign(Exp &e, SQInteger op, SQInteger base)
    {
        switch (e.k) {
        case E_LOCAL: case E_OUTER: case E_GLOBAL: break;
        case E_FIELD:
            if (e.isbase) { // a member of `base` is read-only
                Error("can't assign expression");
                return;
            }
            break;
        case E_BASE: Error("'base' cannot be modified"); return;
        default: Error("can't assign expression"); return;
        }
        if (op == TK_NEWSLOT && (e.k == E_LOCAL || e.k == E_OUTER)) {
            Error("can't 'create' a local slot");
            return;
        }
        Lex();
        Exp v;
        if (op == '=' || op == TK_NEWSLOT) {
            Expression(v);
            SQInteger vr;
            // A local target keeps e as E_LOCAL: the local itself is the expression's value and no
            // extra register is used.
            if (e.k == E_LOCAL) {
                if (v.k == E_LOCAL || v.k == E_REG) {
                    vr = v.reg;
                    if (vr != e.reg && !RetargetLast(vr, e.reg)) Emit(OP_MOVE, e.reg, vr, 0);
                } else {
                    // compute straight into the local
                    ToReg(v, e.reg);
                }
                SetTop(base);
                // value stays in the local
                return;
            }
            // Outers, globals and fields need the value in a register.
            vr = Discharge(v);
            if (e.k == E_OUTER) {
                Emit(OP_SETOUTER, vr, e.reg, 0);
            } else if (e.k == E_GLOBAL) {
                // `name <- v` with no object creates the slot in register 0, the current `this`.
                if (op == TK_NEWSLOT) {
                    SQInteger kr = AllocReg();
                    EmitBx(OP_LOADK, kr, (int32_t)e.key);
                    Emit(OP_NEWSLOT, 0, kr, vr);
                } else {
                    EmitBx(OP_SETGLOBAL, vr, (int32_t)e.key);
                }
            } else {
                SQInteger kr = e.key;
                // SET and NEWSLOT take the key from a register, so a literal key is loaded first.
                if (e.kconst) {
                    kr = AllocReg();
                    EmitBx(OP_LOADK, kr, (int32_t)e.key);
                }
                Emit(op == TK_NEWSLOT ? OP_NEWSLOT : OP_SET, e.reg, kr, vr);
            }
            // result: the assigned value, moved down to base
            if (vr != base || _fs->top != base + 1) {
                if (IsTemp(base)) {
                    if (vr != base) Emit(OP_MOVE, base, vr, 0);
                    SetTop(base + 1);
                    e.k = E_REG;
                    e.reg = base;
                    return;
                }
            }
            e.k = E_REG;
            e.reg = vr;
            return;
        }
        // compound assignment
        int aop = ArithOp(op);
        // `x += v` on a local operates in place: ADD x,x,v.
        if (e.k == E_LOCAL) {
            Expression(v);
            SQInteger vr = Discharge(v);
            Emit(aop, e.reg, e.reg, vr);
            SetTop(base);
            return;
        }
        // Other targets are read into a temporary, updated and written back; `g += 2` on a global
        // becomes GETGLOBAL t; LOADINT; ADD t,t,v; SETGLOBAL t.
        Exp cur = e;
        SQInteger t = AllocReg();
        Exp tmp = cur;
        ToReg(tmp, t);
        Expression(v);
        SQInteger vr = Discharge(v);
        Emit(aop, t, t, vr);
        if (e.k == E_OUTER) Emit(OP_SETOUTER, t, e.reg, 0);
        else if (e.k == E_GLOBAL) EmitBx(OP_SETGLOBAL, t, (int32_t)e.key);
        else {
            SQInteger kr = e.key;
            if (e.kconst) {
                kr = AllocReg();
                EmitBx(OP_LOADK, kr, (int32_t)e.key);
            }
            Emit(OP_SET, e.reg, kr, t);
        }
        if (IsTemp(base)) {
            if (t != base) Emit(OP_MOVE, base, t, 0);
            SetTop(base + 1);
            e.k = E_REG;
            e.reg = base;
        } else {
            e.k = E_REG;
            e.reg = t;
            SetTop(t + 1);
        }
    }

    // `c ? a : b`: both branches write register base, so the result is in base whichever runs.
    void CondExp(Exp &e)
    {
        SQInteger base = _fs->top;
        OrExp(e);
        if (Tok() == '?') {
            Lex();
            SQInteger c = Discharge(e);
            // The condition register is freed before the branches so they can reuse it; the jump
            // is emitted from the already computed register.
            SetTop(base);
            SQInteger jf = EmitJumpIfFalse(c);
            Exp a;
            Expression(a);
            ToReg(a, base);
            SQInteger jend = EmitJump(OP_JMP);
            PatchHere(jf);
            Expect(':');
            SetTop(base);
            Exp b;
            Expression(b);
            ToReg(b, base);
            PatchHere(jend);
            e.k = E_REG;
            e.reg = base;
            SetTop(base + 1);
        }
    }

    // Short-circuit `||`: the left value goes to base and JNZ skips the right side when it is
    // true. The result is the deciding operand's value, not a bool. Recursion on the right makes
    // the chain right-associative.
    void OrExp(Exp &e)
    {
        SQInteger base = _fs->top;
        AndExp(e);
        if (Tok() == TK_OR) {
            Lex();
            ToReg(e, base);
            SQInteger j = EmitJump(OP_JNZ, base);
            Exp r;
            SetTop(base);
            OrExp(r);
            ToReg(r, base);
            PatchHere(j);
            e.k = E_REG;
            e.reg = base;
        }
    }
    // Short-circuit `&&` with the same layout as OrExp, skipping the right side with JZ when the
    // left value is false.
    void AndExp(Exp &e)
    {
        SQInteger base = _fs->top;
        BitOr(e);
        if (Tok() == TK_AND) {
            Lex();
            ToReg(e, base);
            SQInteger j = EmitJump(OP_JZ, base);
            Exp r;
            SetTop(base);
            AndExp(r);
            ToReg(r, base);
            PatchHere(j);
            e.k = E_REG;
            e.reg = base;
        }
    }

    // Emits a binary operation of two already parsed operands.
    void BinOp(int op, Exp &l, Exp &r, SQInteger base, SQInteger lr)
    {
        // The range is symmetric, -127..127, because subtraction stores -k in a signed byte: `x -
        // 5` becomes ADDI dest,x,1 with d = -5, while -(-128) would not fit. c = 1 marks the
        // original operation as a subtraction.
        if ((op == OP_ADD || op == OP_SUB) && r.k == E_INT && r.ival >= -127 && r.ival <= 127) {
            // x + k, x - k with a small k: one instruction (c marks a
            // subtraction for the slow path: metamethods, strings)
            SetTop(base);
            SQInteger dest = AllocReg();
            SQInteger k = op == OP_ADD ? r.ival : -r.ival;
            Emit(OP_ADDI, dest, lr, op == OP_SUB ? 1 : 0, (uint8_t)(int8_t)k);
            l.k = E_REG;
            l.reg = dest;
            return;
        }
        // The right operand is discharged before top is reset so its register is still named by
        // the emitted instruction.
        SQInteger rr = Discharge(r);
        SetTop(base);
        SQInteger dest = AllocReg();
        Emit(op, dest, lr, rr);
        l.k = E_REG;
        l.reg = dest;
    }

    // One left-associative precedence level: `next` parses the tighter level and `ops` maps tokens
    // to opcodes, so `a - b - c` compiles as (a - b) - c.
    template <typename Next>
    void BinLevel(Exp &e, Next next, std::initializer_list<std::pair<SQInteger, int>> ops)
    {
        SQInteger base = _fs->top;
        (this->*next)(e);
        for (;;) {
            int op = -1;
            for (auto &p : ops)
                if (Tok() == p.first) op = p.second;
            if (op < 0) return;
            Lex();
            // The left operand is placed in a register before the right side is parsed, so the
            // right side's temporaries land above it.
            SQInteger lr = Discharge(e);
            Exp r;
            (this->*next)(r);
            BinOp(op, e, r, base, lr);
        }
    }
    // Precedence from loosest to tightest: |, ^, &, equality, comparison, shifts, additive,
    // multiplicative, then unary.
    void BitOr(Exp &e) { BinLevel(e, &Compiler::BitXor, {{'|', OP_BOR}}); }
    void BitXor(Exp &e) { BinLevel(e, &Compiler::BitAnd, {{'^', OP_BXOR}}); }
    void BitAnd(Exp &e) { BinLevel(e, &Compiler::EqExp, {{'&', OP_BAND}}); }
    void EqExp(Exp &e) { BinLevel(e, &Compiler::CmpExp, {{TK_EQ, OP_EQ}, {TK_NE, OP_NE}, {TK_3WAYSCMP, OP_CMP3}}); }
    void CmpExp(Exp &e)
    {
        BinLevel(e, &Compiler::ShiftExp,
                 {{'<', OP_LT}, {TK_LE, OP_LE}, {'>', OP_GT}, {TK_GE, OP_GE}, {TK_IN, OP_IN}, {TK_INSTANCEOF, OP_INSTANCEOF}});
    }
    void ShiftExp(Exp &e) { BinLevel(e, &Compiler::AddExp, {{TK_SHIFTL, OP_SHL}, {TK_SHIFTR, OP_SHR}, {TK_USHIFTR, OP_USHR}}); }
    void AddExp(Exp &e) { BinLevel(e, &Compiler::MulExp, {{'+', OP_ADD}, {'-', OP_SUB}}); }
    void MulExp(Exp &e) { BinLevel(e, &Compiler::Unary, {{'*', OP_MUL}, {'/', OP_DIV}, {'%', OP_MOD}}); }

    // Prefix operators. ++/-- go through IncDec, delete through OP_DELETE, and a minus applied to
    // a numeric literal is folded into the constant.
    void Unary(Exp &e)
    {
        if (++_depth > kMaxDepth) {
            Error("expression nesting too deep");
            --_depth;
            return;
        }
        SQInteger base = _fs->top;
        SQInteger tok = Tok();
        int op = -1;
        switch (tok) {
        case '-': op = OP_NEG; break;
        case '!': op = OP_NOT; break;
        case '~': op = OP_BNOT; break;
        case TK_TYPEOF: op = OP_TYPEOF; break;
        case TK_CLONE: op = OP_CLONE; break;
        case TK_RESUME: op = OP_RESUME; break;
        case TK_PLUSPLUS:
        case TK_MINUSMINUS: {
            Lex();
            Exp t;
            Unary(t);
            IncDec(t, tok == TK_PLUSPLUS ? 1 : -1, true, base);
            e = t;
            --_depth;
            return;
        }
        case TK_DELETE: {
            Lex();
            Exp t;
            Unary(t);
            // Locals and outers have no slot to delete.
            if (t.k == E_LOCAL || t.k == E_OUTER) {
                Error("cannot delete an (outer) local");
            } else if (t.k == E_FIELD || t.k == E_GLOBAL) {
                // Deleting a global name uses register 0, the current `this`, as the container.
                SQInteger obj = t.k == E_FIELD ? t.reg : 0;
                SQInteger kr;
                if (t.k == E_GLOBAL || t.kconst) {
                    kr = AllocReg();
                    EmitBx(OP_LOADK, kr, (int32_t)t.key);
                } else {
                    kr = t.key;
                }
                SetTop(base);
                SQInteger dest = AllocReg();
                Emit(OP_DELETE, dest, obj, kr);
                e.k = E_REG;
                e.reg = dest;
            } else {
                Error("can't delete an expression");
            }
            --_depth;
            return;
        }
        default: break;
        }
        // No prefix operator: postfix expression.
        if (op < 0) {
            Postfix(e);
            --_depth;
            return;
        }
        Lex();
        Exp t;
        Unary(t);
        if (op == OP_NEG && (t.k == E_INT || t.k == E_FLOAT)) {
            e = t;
            // Negation goes through unsigned arithmetic so the most negative integer wraps to
            // itself instead of overflowing.
            if (t.k == E_INT) e.ival = (SQInteger)(0 - (SQUnsignedInteger)t.ival);
            else e.fval = -t.fval;
            --_depth;
            return;
        }
        SQInteger r = Discharge(t);
        SetTop(base);
        SQInteger dest = AllocReg();
        Emit(op, dest, r, 0);
        e.k = E_REG;
        e.reg = dest;
        --_depth;
    }

    // ++x / --x (prefix) and x++ / x-- (postfix).
    void IncDec(Exp &e, int delta, bool prefix, SQInteger base)
    {
        // Stored as a signed byte: 1 or 0xFF for -1.
        uint8_t d = (uint8_t)(int8_t)delta;
        switch (e.k) {
        case E_LOCAL: {
            if (prefix) {
                Emit(OP_ADDI, e.reg, e.reg, 0, d);
                return; // value is the local itself
            }
            SetTop(base);
            SQInteger t = AllocReg();
            Emit(OP_MOVE, t, e.reg, 0);
            Emit(OP_ADDI, e.reg, e.reg, 0, d);
            e.k = E_REG;
            e.reg = t;
            return;
        }
        case E_OUTER:
        case E_GLOBAL:
        case E_FIELD: {
            Exp cur = e;
            SQInteger kr = -1;
            if (e.k == E_FIELD && e.kconst) {
                kr = AllocReg();
                EmitBx(OP_LOADK, kr, (int32_t)e.key);
                // The key now sits in a register, so the read below and the SET use the same key
                // register.
                cur.kconst = false;
                cur.key = kr;
            }
            SQInteger old = AllocReg();
            SQInteger nv = AllocReg();
            Exp tmp = cur;
            ToReg(tmp, old);
            // ToReg lowered top to old + 1; nv is reserved again before it is written.
            SetTop(nv + 1);
            Emit(OP_ADDI, nv, old, 0, d);
            if (e.k == E_OUTER) Emit(OP_SETOUTER, nv, e.reg, 0);
            else if (e.k == E_GLOBAL) EmitBx(OP_SETGLOBAL, nv, (int32_t)e.key);
            else Emit(OP_SET, cur.reg, cur.key, nv);
            SQInteger res = prefix ? nv : old;
            if (IsTemp(base)) {
                if (res != base) Emit(OP_MOVE, base, res, 0);
                SetTop(base + 1);
                e.k = E_REG;
                e.reg = base;
            } else {
                e.k = E_REG;
                e.reg = res;
            }
            return;
        }
        default: Error("can't '++' or '--' an expression"); return;
        }
    }

    // Applies `.`, `[]`, calls and postfix ++/-- repeatedly to a primary expression. base is the
    // top before the expression, where IncDec places its result.
    void Postfix(Exp &e)
    {
        SQInteger base = _fs->top;
        Primary(e);
        for (;;) {
            switch (Tok()) {
            case '.': {
                Lex();
                SQObjectPtr name;
                // `constructor` is a keyword but is allowed as a member name.
                if (Tok() == TK_CONSTRUCTOR) {
                    name = Str("constructor");
                    Lex();
                } else {
                    name = ExpectIdentifier();
                }
                if (e.k == E_GLOBAL || e.k == E_NULL || e.k == E_INT) {
                    // const/enum member access
                }
                bool isbase = e.k == E_BASE;
                // The object is `this` when it is the local in register 0; the flag goes into d of
                // GETK.
                bool isthis = e.k == E_LOCAL && e.reg == 0;
                SQInteger obj = Discharge(e);
                e.k = E_FIELD;
                e.reg = obj;
                e.key = Literal(name);
                e.kconst = true;
                e.isbase = isbase;
                e.isthis = isthis;
                break;
            }
            case '[': {
                Lex();
                bool isbase = e.k == E_BASE;
                SQInteger obj = Discharge(e);
                Exp k;
                Expression(k);
                SQInteger kr = Discharge(k);
                Expect(']');
                e.k = E_FIELD;
                e.reg = obj;
                e.key = kr;
                e.kconst = false;
                e.isbase = isbase;
                e.isthis = false;
                break;
            }
            case '(': Call(e, base); break;
            case TK_PLUSPLUS:
            case TK_MINUSMINUS: {
                // A ++/-- after a newline belongs to the next statement, as in `a` followed by
                // `++b` on the next line.
                if (_lex._newlinebefore) return;
                int delta = Tok() == TK_PLUSPLUS ? 1 : -1;
                Lex();
                IncDec(e, delta, false, base);
                // No further postfix operators apply after x++ or x--.
                return;
            }
            default: return;
            }
        }
    }

    // Call frame: function in f, `this` in f+1, arguments after it; nargs counts `this`. For a
    // method call PREPCALL loads the method and its object into f and f+1, with f lowered to the
    // lowest object/key temporary. Example: obj in local r1, top 3, `obj.m(1,2)` gives PREPCALLK
    // 3,r1,k, arguments in r5 and r6, CALL 3,3. The result ends in f.
    void Call(Exp &e, SQInteger base)
    {
        SQInteger f;
        if (e.k == E_FIELD) {
            f = _fs->top;
            // registers f and f+1 may overlap the object/key temps; the VM
            // reads them first.
            if (IsTemp(e.reg) && e.reg < f) f = e.reg;
            if (!e.kconst && IsTemp(e.key) && e.key < f) f = e.key;
            SetTop(f + 2);
            Emit(e.kconst ? OP_PREPCALLK : OP_PREPCALL, f, e.reg, e.key);
            // `base.m()` calls the base class method with the current `this` from register 0
            // instead of the base class object.
            if (e.isbase) Emit(OP_MOVE, f + 1, 0, 0);
        } else {
            // A callee already sitting in the last temporary is used in place, avoiding a move.
            if (e.k == E_REG && IsTemp(e.reg) && e.reg == _fs->top - 1) f = e.reg;
            else f = _fs->top;
            ToReg(e, f);
            SetTop(f + 2);
            // A plain call passes the caller's `this` (register 0).
            Emit(OP_MOVE, f + 1, 0, 0);
        }
        Lex(); // (
        SQInteger nargs = 1;
        while (Tok() != ')' && !_failed) {
            Exp a;
            Expression(a);
            ToReg(a, f + 1 + nargs);
            ++nargs;
            if (Tok() == ',') {
                Lex();
                if (Tok() == ')') {
                    Error("expression expected, found ')'");
                    break;
                }
            }
        }
        Expect(')');
        // The result replaces the function in f and everything above it is freed.
        Emit(OP_CALL, f, nargs, 0);
        SetTop(f + 1);
        e.k = E_REG;
        e.reg = f;
        (void)base;
    }

    // Literals, names, `this`, `base`, `::name`, parenthesized and comma expressions, array and
    // table literals, functions, lambdas and classes.
    void Primary(Exp &e)
    {
        switch (Tok()) {
        case TK_STRING_LITERAL:
            e.k = E_KSTR;
            e.key = StrLiteral(_lex._svalue);
            Lex();
            return;
        case TK_INTEGER:
            e.k = E_INT;
            e.ival = _lex._nvalue;
            Lex();
            return;
        case TK_FLOAT:
            e.k = E_FLOAT;
            e.fval = _lex._fvalue;
            Lex();
            return;
        case TK_NULL: e.k = E_NULL; Lex(); return;
        case TK_TRUE: e.k = E_BOOL; e.ival = 1; Lex(); return;
        case TK_FALSE: e.k = E_BOOL; e.ival = 0; Lex(); return;
        case TK___LINE__: e.k = E_INT; e.ival = _lex._currentline; Lex(); return;
        case TK___FILE__: e.k = E_KSTR; e.key = Literal(_sourcename); Lex(); return;
        // `this` is the local in register 0.
        case TK_THIS: e.k = E_LOCAL; e.reg = 0; Lex(); return;
        // `base` is loaded right away; as E_BASE it cannot be assigned and member accesses on it
        // are marked read-only.
        case TK_BASE: {
            Lex();
            SQInteger r = AllocReg();
            Emit(OP_GETBASE, r, 0, 0);
            e.k = E_BASE;
            e.reg = r;
            return;
        }
        // `::name` reads name from the root table loaded by OP_LOADROOT.
        case TK_DOUBLE_COLON: {
            Lex();
            SQInteger r = AllocReg();
            Emit(OP_LOADROOT, r, 0, 0);
            SQObjectPtr name = ExpectIdentifier();
            e.k = E_FIELD;
            e.reg = r;
            e.key = Literal(name);
            e.kconst = true;
            e.isbase = false;
            return;
        }
        case TK_IDENTIFIER: {
            SQObjectPtr name = Str(_lex._svalue);
            Lex();
            ResolveName(name, e);
            return;
        }
        case TK_CONSTRUCTOR: {
            Lex();
            e.k = E_GLOBAL;
            e.key = Literal(Str("constructor"));
            return;
        }
        // Comma operator inside parentheses: each expression is compiled from the same top and the
        // last one gives the value.
        case '(': {
            Lex();
            SQInteger base = _fs->top;
            Expression(e);
            while (Tok() == ',') {
                Lex();
                SetTop(base);
                Expression(e);
            }
            Expect(')');
            return;
        }
        case '[': {
            Lex();
            SQInteger r = AllocReg();
            // The size operand is patched after the loop with the element count n.
            SQInteger pc = EmitBx(OP_NEWARRAY, r, 0);
            int n = 0;
            while (Tok() != ']' && !_failed) {
                Exp v;
                Expression(v);
                SQInteger vr = Discharge(v);
                Emit(OP_APPEND, r, vr, 0);
                // Each element's temporaries are freed after its APPEND.
                SetTop(r + 1);
                ++n;
                if (Tok() == ',') Lex();
            }
            Expect(']');
            _fs->code[(size_t)pc].setsbx(n);
            e.k = E_REG;
            e.reg = r;
            return;
        }
        case '{': {
            Lex();
            SQInteger r = AllocReg();
            EmitBx(OP_NEWTABLE, r, 0);
            TableBody(r, '}');
            e.k = E_REG;
            e.reg = r;
            return;
        }
        case TK_FUNCTION: {
            Lex();
            SQInteger r = AllocReg();
            FunctionExp(r, SQObjectPtr(), false);
            e.k = E_REG;
            e.reg = r;
            return;
        }
        case '@': {
            Lex();
            SQInteger r = AllocReg();
            // `@(params) exp` is a lambda whose body is a single expression.
            FunctionExp(r, SQObjectPtr(), true);
            e.k = E_REG;
            e.reg = r;
            return;
        }
        case TK_CLASS: {
            Lex();
            SQInteger r = AllocReg();
            ClassExp(r);
            e.k = E_REG;
            e.reg = r;
            return;
        }
        case '-':
        case '!':
        case '~':
        case TK_TYPEOF:
        case TK_CLONE:
        case TK_RESUME: Unary(e); return;
        default:
            // The error stops parsing; E_NULL lets callers continue without checks.
            if (Tok() == ')') Error("expression expected, found ')'");
            else Error("expression expected");
            e.k = E_NULL;
            return;
        }
    }

    // Lookup order: local, outer, compile-time constant, then global by name.
    void ResolveName(const SQObjectPtr &name, Exp &e)
    {
        SQInteger l = FindLocal(_fs, name);
        if (l >= 0) {
            e.k = E_LOCAL;
            e.reg = _fs->locals[(size_t)l].reg;
            return;
        }
        SQInteger o = FindOuter(_fs, name);
        if (o >= 0) {
            e.k = E_OUTER;
            e.reg = o;
            return;
        }
        SQObjectPtr cv;
        if (FindConstant(name, cv)) {
            // An enum name must be followed by `.member`, and the member's value is substituted at
            // compile time; with `enum C {A, B}`, `C.B` compiles as the integer 1.
            if (cv._type == OT_TABLE) {
                // enum: must be followed by .member
                if (Tok() != '.') {
                    Error("invalid constant [%s]", _stringval(name));
                    e.k = E_NULL;
                    return;
                }
                Lex();
                SQObjectPtr m = ExpectIdentifier();
                SQObjectPtr mv;
                if (!_table(cv)->Get(m, mv)) {
                    Error("invalid constant [%s.%s]", _stringval(name), _stringval(m));
                    e.k = E_NULL;
                    return;
                }
                ConstToExp(mv, e);
                return;
            }
            ConstToExp(cv, e);
            return;
        }
        e.k = E_GLOBAL;
        e.key = Literal(name);
    }

    // Table constructor slots up to the closing token (`}` or `/>`).
    void TableBody(SQInteger t, SQInteger close)
    {
        while (Tok() != close && Tok() != TK_EOF) {
            SQInteger kr = AllocReg();
            if (Tok() == TK_FUNCTION) {
                Lex();
                SQObjectPtr name = ExpectIdentifier();
                EmitBx(OP_LOADK, kr, (int32_t)Literal(name));
                SQInteger vr = AllocReg();
                FunctionExp(vr, name, false);
                Emit(OP_NEWSLOT, t, kr, vr);
            } else if (Tok() == '[') {
                Lex();
                Exp k;
                Expression(k);
                ToReg(k, kr);
                Expect(']');
                Expect('=');
                Exp v;
                Expression(v);
                SQInteger vr = Discharge(v);
                Emit(OP_NEWSLOT, t, kr, vr);
            } else if (Tok() == TK_STRING_LITERAL) {
                EmitBx(OP_LOADK, kr, (int32_t)StrLiteral(_lex._svalue));
                Lex();
                Expect(':');
                Exp v;
                Expression(v);
                SQInteger vr = Discharge(v);
                Emit(OP_NEWSLOT, t, kr, vr);
            } else {
                SQObjectPtr name = ExpectIdentifier();
                EmitBx(OP_LOADK, kr, (int32_t)Literal(name));
                Expect('=');
                Exp v;
                Expression(v);
                SQInteger vr = Discharge(v);
                Emit(OP_NEWSLOT, t, kr, vr);
            }
            SetTop(t + 1);
            if (Tok() == ',') Lex();
        }
        if (close == '}') Expect('}');
        else Expect(TK_ATTR_CLOSE);
    }

    // -- functions -------------------------------------------------------------
    // Parses `(params) body` (or `(params) exp` for a lambda) and emits a
    // CLOSURE into register r (the current top - 1).
    void FunctionExp(SQInteger r, const SQObjectPtr &name, bool lambda)
    {
        Expect('(');
        std::vector<SQObjectPtr> pnames;
        bool varparams = false;
        SQInteger ndefaults = 0;
        SetTop(r + 1);
        while (Tok() != ')' && Tok() != TK_EOF) {
            if (Tok() == TK_VARPARAMS) {
                // `...` must be the last parameter and cannot follow default values.
                if (ndefaults > 0) {
                    Error("function with default parameters cannot have variable number of parameters");
                    break;
                }
                varparams = true;
                Lex();
                if (Tok() != ')') Error("expected ')'");
                break;
            }
            SQObjectPtr pn = ExpectIdentifier();
            pnames.push_back(pn);
            if (Tok() == '=') {
                Lex();
                Exp d;
                Expression(d);
                ToReg(d, r + 1 + ndefaults);
                ++ndefaults;
            } else if (ndefaults > 0) {
                Error("expected '='");
                break;
            }
            if (Tok() == ',') Lex();
            else if (Tok() != ')') {
                Error("expected ')' or ','");
                break;
            }
        }
        Expect(')');
        // The function's state lives on the C++ stack; _fs points to it while the body compiles
        // and goes back to the parent before Finish and before the prototype is added to the
        // parent's functions.
        FuncState fs;
        fs.parent = _fs;
        fs.ss = _ss;
        fs.name = name;
        _fs = &fs;
        AddParam("this");
        for (auto &p : pnames) {
            fs.params.push_back(p);
            PushLocal(p);
        }
        fs.nparams = 1 + (SQInteger)pnames.size();
        fs.ndefaults = ndefaults;
        if (varparams) {
            fs.varparams = true;
            AddParam("vargv");
            // `vargv` stays a local the body can name but is dropped from the parameter list.
            fs.params.pop_back();
        }
        if (lambda) {
            Exp body;
            Expression(body);
            SQInteger br = Discharge(body);
            // A lambda returns its expression (b = 1 means a value is returned).
            Emit(OP_RETURN, br, 1, 0);
        } else {
            Expect('{');
            while (Tok() != '}' && !_failed) {
                Statement();
                if (Tok() == ';') Lex();
            }
            Expect('}');
            Emit(OP_RETURN, 0, 0, 0);
        }
        _fs = fs.parent;
        SQObjectPtr proto = Finish(fs);
        // Index into the parent's function list, carried as CLOSURE's operand.
        SQInteger idx = (SQInteger)_fs->functions.size();
        _fs->functions.push_back(proto);
        SetTop(r + 1 + ndefaults);
        EmitBx(OP_CLOSURE, r, (int32_t)idx);
        SetTop(r + 1);
    }

    // Ends the scope of remaining locals at the end pc, then moves the collected code, literals,
    // nested prototypes, outers and debug info into a new prototype. The stack size is two slots
    // above the highest register used.
    SQObjectPtr Finish(FuncState &fs)
    {
        PopLocalsOf(fs);
        SQFunctionProto *p = new (SQ_UNCOUNTED) SQFunctionProto();
        SQObjectPtr po(p);
        p->_name = fs.name;
        p->_sourcename = _sourcename;
        p->_instructions = std::move(fs.code);
        p->_literals = std::move(fs.literals);
        p->_functions = std::move(fs.functions);
        p->_outervalues = std::move(fs.outers);
        p->_localvarinfos = std::move(fs.localinfos);
        p->_lineinfos = std::move(fs.lineinfos);
        p->_parameters = std::move(fs.params);
        p->_nparameters = fs.nparams;
        p->_ndefaultparams = fs.ndefaults;
        p->_varparams = fs.varparams;
        p->_bgenerator = fs.generator;
        p->_stacksize = fs.maxstack + 2;
        p->_hasdebuglines = _lineinfo;
        return po;
    }
    // PopLocals works on _fs, so the target state is swapped in briefly; no OP_CLOSE is emitted
    // after the final return.
    void PopLocalsOf(FuncState &fs)
    {
        FuncState *saved = _fs;
        _fs = &fs;
        PopLocals(0, false);
        _fs = saved;
    }

    // class [extends exp] [attrs] { members } into register r.
    void ClassExp(SQInteger r)
    {
        SQInteger basereg = SQ_NOREG, attrreg = SQ_NOREG;
        SetTop(r + 1);
        if (Tok() == TK_EXTENDS) {
            Lex();
            Exp b;
            Expression(b);
            basereg = r + 1;
            ToReg(b, basereg);
        }
        if (Tok() == TK_ATTR_OPEN) {
            Lex();
            attrreg = AllocReg();
            EmitBx(OP_NEWTABLE, attrreg, 0);
            TableBody(attrreg, TK_ATTR_CLOSE);
        }
        Expect('{');
        Emit(OP_NEWCLASS, r, basereg, attrreg);
        SetTop(r + 1);
        while (Tok() != '}' && Tok() != TK_EOF) {
            SQInteger kr = AllocReg();
            SQInteger vr = AllocReg();
            SQInteger ar = AllocReg();
            bool hasattrs = false;
            if (Tok() == TK_ATTR_OPEN) {
                Lex();
                EmitBx(OP_NEWTABLE, ar, 0);
                SetTop(ar + 1);
                TableBody(ar, TK_ATTR_CLOSE);
                hasattrs = true;
            }
            bool isstatic = false;
            if (Tok() == TK_STATIC) {
                isstatic = true;
                Lex();
            }
            // Keeps kr, vr and ar reserved while the member value is compiled, so its temporaries
            // start above them.
            SetTop(ar + 1);
            if (Tok() == TK_FUNCTION) {
                Lex();
                SQObjectPtr name = ExpectIdentifier();
                EmitBx(OP_LOADK, kr, (int32_t)Literal(name));
                SetTop(vr + 1);
                FunctionExp(vr, name, false);
            } else if (Tok() == TK_CONSTRUCTOR) {
                Lex();
                SQObjectPtr name = Str("constructor");
                EmitBx(OP_LOADK, kr, (int32_t)Literal(name));
                SetTop(vr + 1);
                FunctionExp(vr, name, false);
            } else if (Tok() == '[') {
                Lex();
                SetTop(ar + 1);
                Exp k;
                Expression(k);
                SQInteger t = Discharge(k);
                // The key and value may be discharged elsewhere; they are moved to the fixed kr
                // and vr.
                if (t != kr) Emit(OP_MOVE, kr, t, 0);
                Expect(']');
                Expect('=');
                SetTop(ar + 1);
                Exp v;
                Expression(v);
                SQInteger t2 = Discharge(v);
                if (t2 != vr) Emit(OP_MOVE, vr, t2, 0);
            } else if (Tok() == TK_IDENTIFIER) {
                SQObjectPtr name = ExpectIdentifier();
                EmitBx(OP_LOADK, kr, (int32_t)Literal(name));
                Expect('=');
                SetTop(ar + 1);
                Exp v;
                Expression(v);
                SQInteger t2 = Discharge(v);
                if (t2 != vr) Emit(OP_MOVE, vr, t2, 0);
            } else {
                Error("expected 'IDENTIFIER'");
                break;
            }
            // Flags in d: 1 static, 2 member attributes present, 4 always set. The attribute table
            // is not named in the instruction; it sits in the register right after vr.
            Emit(OP_NEWSLOT, r, kr, vr, (isstatic ? 1 : 0) | (hasattrs ? 2 : 0) | 4);
            SetTop(r + 1);
            if (Tok() == ';') Lex();
        }
        Expect('}');
        SetTop(r + 1);
    }

    // -- statements ------------------------------------------------------------
    // Records the line of the statement starting at the current token.
    void LineInfo()
    {
        SQInteger line = _lex._tokenline;
        if (line == _fs->lastline) return;
        _fs->lastline = line;
        _fs->lineinfos.push_back({line, (SQInteger)_fs->code.size()});
        if (_lineinfo) {
            SQInstruction l{};
            l.op = OP_LINE;
            l.b = (uint16_t)(line & 0xffff);
            l.c = (uint16_t)((uint64_t)line >> 16);
            _fs->code.push_back(l);
        }
    }

    // Every statement starts and ends with top at the local register count, so temporaries never
    // cross statements.
    void Statement()
    {
        if (++_depth > kMaxDepth) {
            Error("statement nesting too deep");
            --_depth;
            return;
        }
        LineInfo();
        SQInteger nlocalregs = _fs->NLocalRegs();
        SetTop(nlocalregs);
        switch (Tok()) {
        case ';': Lex(); break;
        case '{': {
            Lex();
            // A block pops the locals it declared and closes any that were captured.
            SQInteger n = (SQInteger)_fs->locals.size();
            while (Tok() != '}' && !_failed) {
                Statement();
                if (Tok() == ';') Lex();
            }
            Expect('}');
            PopLocals(n);
            break;
        }
        case TK_IF: IfStatement(); break;
        case TK_WHILE: WhileStatement(); break;
        case TK_DO: DoWhileStatement(); break;
        case TK_FOR: ForStatement(); break;
        case TK_FOREACH: ForEachStatement(); break;
        case TK_SWITCH: SwitchStatement(); break;
        case TK_LOCAL: LocalStatement(); break;
        case TK_RETURN:
        case TK_YIELD: {
            bool isyield = Tok() == TK_YIELD;
            if (isyield) _fs->generator = true;
            Lex();
            if (!IsEndOfStatement()) {
                Exp e;
                Expression(e);
                SQInteger r = Discharge(e);
                // `return f(x)` becomes a tail call only outside any try block, outside
                // generators, and when the returned register is the call's result register.
                if (!isyield && _fs->ntraps == 0 && _fs->code.size() > 0 && _fs->code.back().op == OP_CALL &&
                    e.k == E_REG && _fs->code.back().a == r && !_fs->generator) {
                    _fs->code.back().op = OP_TAILCALL;
                }
                Emit(isyield ? OP_YIELD : OP_RETURN, r, 1, 0);
            } else {
                Emit(isyield ? OP_YIELD : OP_RETURN, 0, 0, 0);
            }
            CheckEnd();
            break;
        }
        case TK_BREAK:
        case TK_CONTINUE: {
            bool isbreak = Tok() == TK_BREAK;
            Lex();
            LoopScope *ls = nullptr;
            // The innermost enclosing loop or switch takes a break; a continue skips switches.
            for (SQInteger i = (SQInteger)_fs->loops.size() - 1; i >= 0; --i) {
                if (isbreak || !_fs->loops[(size_t)i].isswitch) {
                    ls = &_fs->loops[(size_t)i];
                    break;
                }
            }
            if (!ls) {
                Error(isbreak ? "'break' has to be in a loop block" : "'continue' has to be in a loop block");
                break;
            }
            // Traps opened inside the loop are popped before leaving it.
            if (_fs->ntraps > ls->ntraps) Emit(OP_POPTRAP, 0, _fs->ntraps - ls->ntraps, 0);
            // Captured locals declared inside the loop are closed starting at the first such
            // local's register.
            if (AnyCapturedAbove(ls->nlocals)) {
                SQInteger reg = ls->nlocals < (SQInteger)_fs->locals.size() ? _fs->locals[(size_t)ls->nlocals].reg : 0;
                Emit(OP_CLOSE, reg, 0, 0);
            }
            // The jump is patched by EndLoop.
            SQInteger j = EmitJump(OP_JMP);
            if (isbreak) ls->breaks.push_back(j);
            else ls->continues.push_back(j);
            CheckEnd();
            break;
        }
        case TK_FUNCTION: FunctionStatement(); break;
        case TK_CLASS: ClassStatement(); break;
        case TK_ENUM: EnumStatement(); break;
        case TK_CONST: ConstStatement(); break;
        case TK_TRY: TryStatement(); break;
        case TK_THROW: {
            Lex();
            Exp e;
            Expression(e);
            SQInteger r = Discharge(e);
            Emit(OP_THROW, r, 0, 0);
            CheckEnd();
            break;
        }
        default: {
            Exp e;
            Expression(e);
            // A field or global read is still performed even though the value is unused, since the
            // read itself can fail; other discarded results may drop a postfix copy.
            if (e.k == E_FIELD || e.k == E_GLOBAL) Discharge(e); // reads can fail
            else DropDiscardedPostfix();
            while (Tok() == ',') {
                Lex();
                SetTop(_fs->NLocalRegs());
                Expression(e);
                if (e.k == E_FIELD || e.k == E_GLOBAL) Discharge(e);
                else DropDiscardedPostfix();
            }
            CheckEnd();
            break;
        }
        }
        SetTop(_fs->NLocalRegs());
        --_depth;
    }

    // Compiles `( cond )` and emits the jump taken when it is false, fused with the comparison
    // where possible.
    void CondJump(SQInteger &jf)
    {
        Expect('(');
        Exp c;
        Expression(c);
        Expect(')');
        SQInteger r = Discharge(c);
        jf = EmitJumpIfFalse(r);
        SetTop(_fs->NLocalRegs());
    }

    // A statement that is a scope of its own (loop and if bodies).
    void ScopedStatement()
    {
        SQInteger n = (SQInteger)_fs->locals.size();
        Statement();
        PopLocals(n);
    }

    // Layout: cond; jump-if-false to else; then-branch; JMP end; else-branch; end.
    void IfStatement()
    {
        Lex();
        SQInteger jf;
        CondJump(jf);
        ScopedStatement();
        if (Tok() == ';' && !_failed) {
            // `if (c) a(); else b()`: look past the separator
            size_t savepos = _lex._pos;
            // Statement does not consume `;`, so the lexer is copied to look past it for `else`
            // and restored when none follows.
            SQLexer saved = _lex;
            Lex();
            if (Tok() != TK_ELSE) {
                _lex = saved;
                (void)savepos;
            }
        }
        if (Tok() == TK_ELSE) {
            Lex();
            // The jump over the else branch is emitted before patching the false jump, so the else
            // code starts after it.
            SQInteger jend = EmitJump(OP_JMP);
            PatchHere(jf);
            ScopedStatement();
            PatchHere(jend);
        } else {
            PatchHere(jf);
        }
    }

    void BeginLoop(bool isswitch = false)
    {
        LoopScope ls;
        ls.nlocals = (SQInteger)_fs->locals.size();
        ls.ntraps = _fs->ntraps;
        ls.isswitch = isswitch;
        _fs->loops.push_back(ls);
    }
    // Breaks go to breaktarget, continues to continuetarget. A negative continuetarget marks a
    // switch: its continues are handed to the nearest enclosing non-switch loop and patched when
    // that loop ends.
    void EndLoop(SQInteger continuetarget, SQInteger breaktarget)
    {
        LoopScope ls = _fs->loops.back();
        _fs->loops.pop_back();
        for (SQInteger j : ls.breaks) PatchJump(j, breaktarget);
        for (SQInteger j : ls.continues) {
            if (continuetarget < 0) {
                // continue inside a switch: pass it to the enclosing loop
                for (SQInteger i = (SQInteger)_fs->loops.size() - 1; i >= 0; --i) {
                    if (!_fs->loops[(size_t)i].isswitch) {
                        _fs->loops[(size_t)i].continues.push_back(j);
                        break;
                    }
                }
            } else {
                PatchJump(j, continuetarget);
            }
        }
    }

    // Layout: start: cond; jump-if-false to exit; body; JMP start; exit. A continue jumps to
    // start.
    void WhileStatement()
    {
        Lex();
        SQInteger start = Pc();
        SQInteger jf;
        CondJump(jf);
        BeginLoop();
        ScopedStatement();
        JumpTo(start);
        PatchHere(jf);
        EndLoop(start, Pc());
    }

    // Layout: start: body; cond; JNZ start. A continue jumps to the condition.
    void DoWhileStatement()
    {
        Lex();
        SQInteger start = Pc();
        BeginLoop();
        ScopedStatement();
        Expect(TK_WHILE);
        SQInteger condpc = Pc();
        Expect('(');
        Exp c;
        Expression(c);
        Expect(')');
        SQInteger r = Discharge(c);
        SQInteger j = EmitJump(OP_JNZ, r);
        PatchJump(j, start);
        SetTop(_fs->NLocalRegs());
        EndLoop(condpc, Pc());
    }

    // Layout: init; start: cond; jump-if-false to exit; body; increment; JMP start; exit. The
    // increment is compiled in source order and then moved after the body; its own jumps are
    // relative and stay inside it, so moving it keeps them valid. A continue jumps to the
    // increment.
    void ForStatement()
    {
        Lex();
        // Locals of a `for (local ...)` initializer end after the loop.
        SQInteger n = (SQInteger)_fs->locals.size();
        Expect('(');
        if (Tok() == TK_LOCAL) {
            LocalStatement();
        } else if (Tok() != ';') {
            Exp e;
            Expression(e);
            while (Tok() == ',') {
                Lex();
                SetTop(_fs->NLocalRegs());
                Expression(e);
            }
            SetTop(_fs->NLocalRegs());
        }
        Expect(';');
        SQInteger start = Pc();
        SQInteger jf = -1;
        if (Tok() != ';') {
            Exp c;
            Expression(c);
            SQInteger r = Discharge(c);
            jf = EmitJumpIfFalse(r);
            SetTop(_fs->NLocalRegs());
        }
        Expect(';');
        // the increment is compiled now and moved after the body
        SQInteger incstart = Pc();
        if (Tok() != ')') {
            Exp e;
            Expression(e);
            DropDiscardedPostfix();
            while (Tok() == ',') {
                Lex();
                SetTop(_fs->NLocalRegs());
                Expression(e);
                DropDiscardedPostfix();
            }
            SetTop(_fs->NLocalRegs());
        }
        Expect(')');
        std::vector<SQInstruction> inc(_fs->code.begin() + incstart, _fs->code.end());
        _fs->code.resize((size_t)incstart);
        BeginLoop();
        ScopedStatement();
        SQInteger contpc = Pc();
        for (auto &i : inc) _fs->code.push_back(i);
        JumpTo(start);
        if (jf >= 0) PatchHere(jf);
        EndLoop(contpc, Pc());
        PopLocals(n);
    }

    // Hidden locals in consecutive registers: container at base, iterator at base+1, key at base+2
    // (`@key` when unnamed), value at base+3. OP_FOREACH_PREP starts the iteration, then each
    // round OP_FOREACH either advances or jumps to the exit. A continue jumps back to the
    // OP_FOREACH.
    void ForEachStatement()
    {
        Lex();
        Expect('(');
        SQObjectPtr keyname, valname = ExpectIdentifier();
        if (Tok() == ',') {
            Lex();
            keyname = valname;
            valname = ExpectIdentifier();
        }
        Expect(TK_IN);
        SQInteger n = (SQInteger)_fs->locals.size();
        Exp c;
        Expression(c);
        Expect(')');
        SQInteger base = _fs->NLocalRegs();
        ToReg(c, base);
        PushLocal(Str("@container"));
        SetTop(base + 1);
        // Iterator, key and value start as null.
        Emit(OP_LOADNULLS, base + 1, 3, 0);
        PushLocal(Str("@iterator"));
        PushLocal(keyname._type == OT_NULL ? Str("@key") : keyname);
        PushLocal(valname);
        Emit(OP_FOREACH_PREP, base, 0, 0);
        SQInteger loop = Pc();
        SQInteger jexit = EmitJump(OP_FOREACH, base);
        BeginLoop();
        ScopedStatement();
        JumpTo(loop);
        PatchHere(jexit);
        EndLoop(loop, Pc());
        PopLocals(n); // closes captured loop variables first
        // the loop's registers must not keep the container, key and value
        // alive once it is over (ended or left by break)
        Emit(OP_LOADNULLS, base, 4, 0);
    }

    // The subject is kept in the hidden local `@switch`. Each case compares with OP_EQ and jumps
    // to the next case test on mismatch; the end of a body jumps past the next test into the next
    // body, giving fall-through. A break leaves the switch.
    void SwitchStatement()
    {
        Lex();
        Expect('(');
        Exp s;
        Expression(s);
        Expect(')');
        Expect('{');
        SQInteger n = (SQInteger)_fs->locals.size();
        SQInteger sreg = _fs->NLocalRegs();
        ToReg(s, sreg);
        PushLocal(Str("@switch"));
        BeginLoop(true);
        SQInteger jnext = -1;     // jump to the next case test
        SQInteger jfallthru = -1; // jump from the end of a body into the next body
        while (Tok() == TK_CASE && !_failed) {
            Lex();
            // The previous case's mismatch jump lands at this case's test.
            if (jnext >= 0) PatchHere(jnext);
            Exp c;
            Expression(c);
            Expect(':');
            SQInteger cr = Discharge(c);
            SQInteger t = AllocReg();
            Emit(OP_EQ, t, sreg, cr);
            jnext = EmitJump(OP_JZ, t);
            SetTop(_fs->NLocalRegs());
            // The previous body's fall-through jump lands here, after this case's test.
            if (jfallthru >= 0) PatchHere(jfallthru);
            SQInteger nl = (SQInteger)_fs->locals.size();
            while (Tok() != TK_CASE && Tok() != TK_DEFAULT && Tok() != '}' && Tok() != TK_EOF) {
                Statement();
                if (Tok() == ';') Lex();
            }
            PopLocals(nl);
            jfallthru = EmitJump(OP_JMP);
        }
        // A mismatch on the last case and fall-through from the last body both reach `default` or
        // the end.
        if (jnext >= 0) PatchHere(jnext);
        if (jfallthru >= 0) PatchHere(jfallthru);
        if (Tok() == TK_DEFAULT) {
            Lex();
            Expect(':');
            SQInteger nl = (SQInteger)_fs->locals.size();
            // default is the last label: a case or default after it fails below
            while (Tok() != '}' && Tok() != TK_EOF && Tok() != TK_CASE && Tok() != TK_DEFAULT) {
                Statement();
                if (Tok() == ';') Lex();
            }
            PopLocals(nl);
        }
        Expect('}');
        // -1 forwards continues to the enclosing loop.
        EndLoop(-1, Pc());
        PopLocals(n);
    }

    // The value is computed straight into the register the local will occupy, and the name becomes
    // visible only afterwards, so `local x = x` reads the x that existed before. Several `name [=
    // value]` pairs may be separated by commas.
    void LocalStatement()
    {
        Lex();
        if (Tok() == TK_FUNCTION) {
            Lex();
            SQObjectPtr name = ExpectIdentifier();
            SQInteger r = _fs->NLocalRegs();
            SetTop(r);
            // Reserves r before FunctionExp so default values go above it. The name becomes a
            // local only after the closure is built, so inside the body it resolves as it did
            // before this statement.
            AllocReg();
            FunctionExp(r, name, false);
            PushLocal(name);
            return;
        }
        for (;;) {
            SQObjectPtr name = ExpectIdentifier();
            SQInteger r = _fs->NLocalRegs();
            SetTop(r);
            if (Tok() == '=') {
                Lex();
                Exp e;
                Expression(e);
                ToReg(e, r);
            } else {
                Emit(OP_LOADNULLS, r, 1, 0);
            }
            PushLocal(name);
            if (Tok() != ',') break;
            Lex();
        }
        CheckEnd();
    }

    // `function a::b::c()` resolves the first name normally, walks the following names with GETK,
    // and creates the last one as a slot of the final container; a plain name creates the slot in
    // register 0, the current `this`.
    void FunctionStatement()
    {
        Lex();
        Exp target;
        SQObjectPtr name = ExpectIdentifier();
        target.k = E_GLOBAL;
        target.key = Literal(name);
        SQInteger base = _fs->NLocalRegs();
        bool first = true;
        SQInteger objreg = 0;
        while (Tok() == TK_DOUBLE_COLON) {
            Lex();
            // the previous name is a container
            SQInteger r;
            if (first) {
                Exp t;
                ResolveName(name, t);
                r = Discharge(t);
                first = false;
            } else {
                r = AllocReg();
                Emit(OP_GETK, r, objreg, target.key);
            }
            objreg = r;
            name = ExpectIdentifier();
            target.k = E_FIELD;
            target.reg = objreg;
            target.key = Literal(name);
            target.kconst = true;
        }
        SQInteger kr = AllocReg();
        EmitBx(OP_LOADK, kr, (int32_t)Literal(name));
        SQInteger vr = AllocReg();
        FunctionExp(vr, name, false);
        Emit(OP_NEWSLOT, target.k == E_FIELD ? target.reg : 0, kr, vr);
        SetTop(base);
    }

    // `class a.b.C` walks its container like FunctionStatement. A plain name that matches a local
    // is assigned to that local instead of becoming a new slot.
    void ClassStatement()
    {
        Lex();
        SQInteger base = _fs->NLocalRegs();
        if (Tok() != TK_IDENTIFIER) {
            Error("invalid class name");
            return;
        }
        SQObjectPtr name = ExpectIdentifier();
        Exp target;
        target.k = E_GLOBAL;
        target.key = Literal(name);
        bool first = true;
        SQInteger objreg = 0;
        while (Tok() == '.') {
            Lex();
            SQInteger r;
            if (first) {
                Exp t;
                ResolveName(name, t);
                r = Discharge(t);
                first = false;
            } else {
                r = AllocReg();
                Emit(OP_GETK, r, objreg, target.key);
            }
            objreg = r;
            name = ExpectIdentifier();
            target.k = E_FIELD;
            target.reg = objreg;
            target.key = Literal(name);
        }
        if (first) {
            SQInteger l = FindLocal(_fs, name);
            if (l >= 0) {
                // class declared into a local
                SQInteger r = AllocReg();
                ClassExp(r);
                Emit(OP_MOVE, _fs->locals[(size_t)l].reg, r, 0);
                SetTop(base);
                return;
            }
        }
        SQInteger kr = AllocReg();
        EmitBx(OP_LOADK, kr, (int32_t)Literal(name));
        SQInteger vr = AllocReg();
        ClassExp(vr);
        Emit(OP_NEWSLOT, target.k == E_FIELD ? target.reg : 0, kr, vr);
        SetTop(base);
    }

    // Reads a constant value: an optional minus followed by an integer or float, or a string, true
    // or false. A minus is rejected before a string or bool. Integer negation wraps through
    // unsigned arithmetic.
    bool Scalar(SQObjectPtr &out)
    {
        bool neg = false;
        if (Tok() == '-') {
            neg = true;
            Lex();
        }
        switch (Tok()) {
        case TK_INTEGER: out = SQObjectPtr(neg ? (SQInteger)(0 - (SQUnsignedInteger)_lex._nvalue) : _lex._nvalue); break;
        case TK_FLOAT: out = SQObjectPtr(neg ? -_lex._fvalue : _lex._fvalue); break;
        case TK_STRING_LITERAL:
            if (neg) goto bad;
            out = Str(_lex._svalue);
            break;
        case TK_TRUE:
        case TK_FALSE:
            if (neg) goto bad;
            out = SQObjectPtr(Tok() == TK_TRUE);
            break;
        default: goto bad;
        }
        Lex();
        return true;
    bad:
        Error("scalar expected : integer,float or string");
        return false;
    }

    // The shared constant table is created on first use.
    SQTable *ConstTable()
    {
        if (_ss->_consts._type != OT_TABLE) _ss->_consts = SQObjectPtr(SQTable::Create(_ss));
        return _table(_ss->_consts);
    }

    // `const` emits no code: the value goes into the shared constant table and is substituted by
    // ResolveName in all code compiled later.
    void ConstStatement()
    {
        Lex();
        SQObjectPtr name = ExpectIdentifier();
        Expect('=');
        SQObjectPtr val;
        if (!Scalar(val)) return;
        ConstTable()->NewSlot(name, val);
        CheckEnd();
    }

    // Members without a value take a counter that starts at 0 and advances only on such members:
    // `enum E {A, B = 10, C}` gives A = 0, B = 10, C = 1. The table is registered only after the
    // closing brace.
    void EnumStatement()
    {
        Lex();
        SQObjectPtr name = ExpectIdentifier();
        Expect('{');
        SQTable *t = SQTable::Create(_ss);
        SQObjectPtr tp(t);
        SQInteger counter = 0;
        while (Tok() != '}' && Tok() != TK_EOF) {
            SQObjectPtr key = ExpectIdentifier();
            SQObjectPtr val;
            if (Tok() == '=') {
                Lex();
                if (!Scalar(val)) return;
            } else {
                val = SQObjectPtr(counter++);
            }
            t->NewSlot(key, val);
            if (Tok() == ',') Lex();
        }
        Expect('}');
        ConstTable()->NewSlot(name, tp);
    }

    // Layout: PUSHTRAP to catch; body; POPTRAP; JMP end; catch: body; end. The trap's a field is
    // patched with the catch variable's register once it exists, and its jump offset with the
    // catch pc. ntraps is raised while the try body compiles.
    void TryStatement()
    {
        Lex();
        SQInteger trap = Emit(OP_PUSHTRAP, 0, 0, 0);
        _fs->ntraps++;
        ScopedStatement();
        _fs->ntraps--;
        Emit(OP_POPTRAP, 0, 1, 0);
        SQInteger jend = EmitJump(OP_JMP);
        SQInteger catchpc = Pc();
        Expect(TK_CATCH);
        Expect('(');
        SQObjectPtr name = ExpectIdentifier();
        Expect(')');
        SQInteger n = (SQInteger)_fs->locals.size();
        SQInteger reg = PushLocal(name);
        _fs->code[(size_t)trap].a = (uint16_t)reg;
        PatchJump(trap, catchpc);
        Statement();
        PopLocals(n);
        PatchHere(jend);
    }
};

} // namespace

// Entry point: compiles src with a fresh compiler and returns the top-level prototype, or false
// with err filled.
bool sq_compile_to_proto(SQVM *v, const std::string &src, const SQChar *sourcename, bool lineinfo,
                         SQObjectPtr &outproto, SQCompileError &err)
{
    Compiler c(v, sourcename, lineinfo);
    return c.Compile(src, outproto, err);
}
