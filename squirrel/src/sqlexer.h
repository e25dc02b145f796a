// Tokenizer for script source text.
#pragma once

#include "sqobject.h"

#include <string>

// Token code 0 is end of input. A single-character token uses its own byte value below 256, and
// named tokens start at 258, so the two ranges never overlap. Tok2Str relies on this split.
enum SQToken {
    TK_EOF = 0,
    TK_IDENTIFIER = 258,
    TK_STRING_LITERAL,
    TK_INTEGER,
    TK_FLOAT,
    TK_BASE, TK_BREAK, TK_CASE, TK_CATCH, TK_CLASS, TK_CLONE, TK_CONTINUE, TK_CONST,
    TK_CONSTRUCTOR, TK_DEFAULT, TK_DELETE, TK_ELSE, TK_ENUM, TK_EXTENDS, TK_FALSE, TK_FOR,
    TK_FOREACH, TK_FUNCTION, TK_IF, TK_IN, TK_INSTANCEOF, TK_LOCAL, TK_NULL, TK_RESUME,
    TK_RETURN, TK_STATIC, TK_SWITCH, TK_THIS, TK_THROW, TK_TRUE, TK_TRY, TK_TYPEOF,
    TK_WHILE, TK_YIELD, TK___LINE__, TK___FILE__, TK_DO,
    TK_EQ, TK_NE, TK_LE, TK_GE, TK_AND, TK_OR, TK_NEWSLOT, TK_PLUSEQ, TK_MINUSEQ, TK_MULEQ,
    TK_DIVEQ, TK_MODEQ, TK_PLUSPLUS, TK_MINUSMINUS, TK_SHIFTL, TK_SHIFTR, TK_USHIFTR,
    TK_3WAYSCMP, TK_DOUBLE_COLON, TK_VARPARAMS, TK_ATTR_OPEN, TK_ATTR_CLOSE,
};

struct SQLexer {
    std::string _src;
    size_t _pos = 0;
    SQInteger _currentline = 1;
    SQInteger _currentcolumn = 0;
    // Set at the start of Lex to the line where the lexer stood before skipping blanks, which is
    // the line where the previous token ended.
    SQInteger _lasttokenline = 1;
    SQInteger _tokenline = 1; // line where the current token starts
    SQInteger _prevtoken = -1;
    SQInteger _token = 0;
    bool _newlinebefore = false; // a line feed precedes the current token
    // _svalue holds identifier and string text, _nvalue holds integers and character constants,
    // and _fvalue holds floats. Each is valid only for the token just read.
    std::string _svalue;
    SQInteger _nvalue = 0;
    SQFloat _fvalue = 0;
    std::string _error;

    void Init(std::string src);
    // Reads the next token into _token; returns false on a lexical error
    // (message in _error).
    bool Lex();
    static const char *Tok2Str(SQInteger tok);

private:
    // Both return 0 past the end. Bytes are read as unsigned, so values of 128 and above stay
    // positive and never match the end marker.
    int Cur() const { return _pos < _src.size() ? (unsigned char)_src[_pos] : 0; }
    int Peek(size_t n = 1) const { return _pos + n < _src.size() ? (unsigned char)_src[_pos + n] : 0; }
    void Next();
    // Stores the message and returns false, so error paths can simply write return Fail(...).
    bool Fail(const char *msg)
    {
        _error = msg;
        return false;
    }
    bool ReadString(int delim, bool verbatim);
    bool ReadNumber();
    bool ReadEscape(std::string &out);
};
