// Compiler from source text to function prototypes.
#pragma once

#include "sqobject.h"

#include <string>

struct SQVM;

struct SQCompileError {
    std::string message;
    SQInteger line = 0;
    SQInteger column = 0;
};

// Compiles src into a prototype (a varargs function named "main"). On
// failure returns false and fills err.
bool sq_compile_to_proto(SQVM *v, const std::string &src, const SQChar *sourcename, bool lineinfo,
                         SQObjectPtr &outproto, SQCompileError &err);
