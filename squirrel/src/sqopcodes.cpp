// Instruction names, from the single opcode list.
#include "sqopcodes.h"

const char *const sq_opnames[] = {
#define SQ_OP_NAME(name, doc) #name,
    SQ_OPCODES(SQ_OP_NAME)
#undef SQ_OP_NAME
};
