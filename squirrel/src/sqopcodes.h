// The VM instruction set, declared once. Each entry: name and a short note
// of its operands (a = destination register unless noted, b/c = registers,
// K = constant, sbx = signed 32-bit jump built from b and c).
#pragma once

#include <cstdint>

// Each entry expands through the macro passed in. The entry's position fixes its numeric opcode
// (LOADK is 0, LOADINT is 1, and so on) and its index in sq_opnames. Serialised code stores these
// numbers directly, so inserting or reordering entries changes the meaning of every later opcode
// in saved streams.
#define SQ_OPCODES(X) \
    X(LOADK, "a = K[bx]") \
    X(LOADINT, "a = sbx") \
    X(LOADFLOAT, "a = float bits bx") \
    X(LOADNULLS, "a..a+b-1 = null") \
    X(LOADBOOL, "a = b != 0") \
    X(LOADROOT, "a = root table") \
    X(MOVE, "a = b") \
    X(GETOUTER, "a = outer[b]") \
    X(SETOUTER, "outer[b] = a") \
    X(GET, "a = b[c]") \
    X(GETK, "a = b[K[c]]") \
    X(SET, "a[b] = c; d=1 also copies c into a? no: plain set") \
    X(NEWSLOT, "a[b] <- c; d bit0 static, bit1 attributes in c+1 (class bodies)") \
    X(DELETE, "a = delete b[c]") \
    X(GETGLOBAL, "a = this/root lookup of K[bx]") \
    X(SETGLOBAL, "this/root slot K[bx] = a") \
    X(ADD, "a = b + c") \
    X(SUB, "a = b - c") \
    X(MUL, "a = b * c") \
    X(DIV, "a = b / c") \
    X(MOD, "a = b % c") \
    X(ADDI, "a = b + (int8)d; c=1: it is b - (-d) (metamethods and errors of -)") \
    X(BAND, "a = b & c") \
    X(BOR, "a = b | c") \
    X(BXOR, "a = b ^ c") \
    X(SHL, "a = b << c") \
    X(SHR, "a = b >> c") \
    X(USHR, "a = b >>> c") \
    X(EQ, "a = b == c") \
    X(NE, "a = b != c") \
    X(LT, "a = b < c") \
    X(LE, "a = b <= c") \
    X(GT, "a = b > c") \
    X(GE, "a = b >= c") \
    X(CMP3, "a = b <=> c") \
    X(JLT, "if !(R[a] < R[d]) ip += sbx (forward; compare and jump in one)") \
    X(JLE, "if !(R[a] <= R[d]) ip += sbx") \
    X(JGT, "if !(R[a] > R[d]) ip += sbx") \
    X(JGE, "if !(R[a] >= R[d]) ip += sbx") \
    X(IN, "a = b in c") \
    X(INSTANCEOF, "a = b instanceof c") \
    X(NOT, "a = !b") \
    X(NEG, "a = -b") \
    X(BNOT, "a = ~b") \
    X(TYPEOF, "a = typeof b") \
    X(CLONE, "a = clone b") \
    X(RESUME, "a = resume b") \
    X(JMP, "ip += sbx") \
    X(JZ, "if !a: ip += sbx") \
    X(JNZ, "if a: ip += sbx") \
    X(CALL, "a = R[a](R[a+1] .. R[a+b])") \
    X(TAILCALL, "return R[a](R[a+1] .. R[a+b])") \
    X(PREPCALLK, "R[a+1] = R[b]; R[a] = R[b][K[c]]") \
    X(PREPCALL, "R[a+1] = R[b]; R[a] = R[b][R[c]]") \
    X(RETURN, "return a if b else null") \
    X(NEWTABLE, "a = {} (capacity bx)") \
    X(NEWARRAY, "a = [] (capacity bx)") \
    X(APPEND, "R[a].append(R[b])") \
    X(CLOSURE, "a = closure of proto bx; defaults in a+1..") \
    X(NEWCLASS, "a = class; base in b (0xffff none), attributes in c (0xffff none)") \
    X(FOREACH_PREP, "checks R[a] iterable; R[a+1] = null") \
    X(FOREACH, "advance iterator R[a+1] over R[a] into R[a+2], R[a+3]; at end ip += sbx") \
    X(YIELD, "yield a if b else null") \
    X(THROW, "throw a") \
    X(PUSHTRAP, "catch into a at ip + sbx") \
    X(POPTRAP, "pop b traps") \
    X(CLOSE, "close outers at or above a") \
    X(GETBASE, "a = base class of the running method") \
    X(LOADCALLEE, "a = running closure") \
    X(LINE, "debug line b") \
    X(INCL, "reserved: never emitted, refused by the loader") \
    X(JLTI, "if !(R[a] < (int8)d) ip += sbx (forward)") \
    X(JLEI, "if !(R[a] <= (int8)d) ip += sbx") \
    X(JGTI, "if !(R[a] > (int8)d) ip += sbx") \
    X(JGEI, "if !(R[a] >= (int8)d) ip += sbx")

// The instruction's op field is a single byte, so this list can hold at most 256 opcodes;
// OP_COUNT_ equals the number of entries.
enum SQOpcode : uint8_t {
#define SQ_OP_ENUM(name, doc) OP_##name,
    SQ_OPCODES(SQ_OP_ENUM)
#undef SQ_OP_ENUM
    OP_COUNT_
};

// Built in sqopcodes.cpp from the same list, so it is indexed by SQOpcode value; it has no entry
// at OP_COUNT_.
extern const char *const sq_opnames[];

// Eight bytes per instruction. The b and c fields double as one 32-bit operand, with b as the low
// half and c as the high half.
struct SQInstruction {
    uint8_t op;
    uint8_t d;
    uint16_t a;
    uint16_t b;
    uint16_t c;
    // Reinterprets the combined bits as signed: b = 0xfffe and c = 0xffff give 0xfffffffe, which
    // is -2.
    int32_t sbx() const { return (int32_t)(((uint32_t)c << 16) | b); }
    uint32_t bx() const { return ((uint32_t)c << 16) | b; }
    // Inverse of sbx(): v = -3 is 0xfffffffd, stored as b = 0xfffd and c = 0xffff.
    void setsbx(int32_t v)
    {
        b = (uint16_t)((uint32_t)v & 0xffff);
        c = (uint16_t)((uint32_t)v >> 16);
    }
};

// Operand value used by NEWCLASS to mean that no base or attribute register is given.
#define SQ_NOREG 0xffff
