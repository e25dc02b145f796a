// Compiled function prototypes (immutable after compilation).
#pragma once

#include "sqopcodes.h"
#include "sqstring.h"

#include <vector>

struct SQOuterVarInfo {
    SQObjectPtr name;
    bool fromlocal; // true: register of the enclosing function; false: its outer
    SQInteger src;
};

struct SQLocalVarInfo {
    SQObjectPtr name;
    SQInteger startop;
    SQInteger endop;
    SQInteger pos;
};

struct SQLineInfo {
    SQInteger line;
    SQInteger op;
};

struct SQFunctionProto : public SQRefCounted {
    SQObjectPtr _name;       // string or null
    SQObjectPtr _sourcename; // string
    std::vector<SQInstruction> _instructions;
    std::vector<SQObjectPtr> _literals;
    std::vector<SQObjectPtr> _functions; // nested prototypes
    std::vector<SQOuterVarInfo> _outervalues;
    std::vector<SQLocalVarInfo> _localvarinfos;
    std::vector<SQLineInfo> _lineinfos;
    std::vector<SQObjectPtr> _parameters; // names, starting with "this"
    SQInteger _nparameters = 0;            // including this
    SQInteger _ndefaultparams = 0;
    SQInteger _stacksize = 0;
    bool _varparams = false;
    bool _bgenerator = false;
    bool _hasdebuglines = false;
    SQObjectType GetType() const override { return OT_FUNCPROTO; }
    SQ_FIXED_SIZE(SQFunctionProto)
    SQInteger GetLine(const SQInstruction *ip) const;
};
