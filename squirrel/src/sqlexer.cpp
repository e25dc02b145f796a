// Tokenizer.
#include "sqlexer.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {
// Pairs a reserved word with its token code. Lex searches this table linearly to match
// identifiers, and Tok2Str searches it to turn a code back into text.
struct Keyword {
    const char *name;
    SQInteger tok;
};
const Keyword kKeywords[] = {
    {"base", TK_BASE}, {"break", TK_BREAK}, {"case", TK_CASE}, {"catch", TK_CATCH},
    {"class", TK_CLASS}, {"clone", TK_CLONE}, {"continue", TK_CONTINUE}, {"const", TK_CONST},
    {"constructor", TK_CONSTRUCTOR}, {"default", TK_DEFAULT}, {"delete", TK_DELETE},
    {"else", TK_ELSE}, {"enum", TK_ENUM}, {"extends", TK_EXTENDS}, {"false", TK_FALSE},
    {"for", TK_FOR}, {"foreach", TK_FOREACH}, {"function", TK_FUNCTION}, {"if", TK_IF},
    {"in", TK_IN}, {"instanceof", TK_INSTANCEOF}, {"local", TK_LOCAL}, {"null", TK_NULL},
    {"resume", TK_RESUME}, {"return", TK_RETURN}, {"static", TK_STATIC}, {"switch", TK_SWITCH},
    {"this", TK_THIS}, {"throw", TK_THROW}, {"true", TK_TRUE}, {"try", TK_TRY},
    {"typeof", TK_TYPEOF}, {"while", TK_WHILE}, {"yield", TK_YIELD}, {"__LINE__", TK___LINE__},
    {"__FILE__", TK___FILE__}, {"do", TK_DO},
};

bool IsHex(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Assumes IsHex already passed. Digits are at or below '9', lowercase letters at or above 'a', and
// the remaining case is uppercase, so 'C' gives 12 and 'f' gives 15.
int HexVal(int c)
{
    if (c <= '9') return c - '0';
    if (c >= 'a') return c - 'a' + 10;
    return c - 'A' + 10;
}
// Encodes one code point as 1 to 4 bytes chosen by range. For example, 0x41 gives one byte, 0xE9
// gives C3 A9 and 0x20AC gives E2 82 AC. A value above 0x10FFFF appends nothing.
void AppendUtf8(std::string &out, uint32_t cp)
{
    if (cp < 0x80) {
        out += (char)cp;
    } else if (cp < 0x800) {
        out += (char)(0xC0 | (cp >> 6));
        out += (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += (char)(0xE0 | (cp >> 12));
        out += (char)(0x80 | ((cp >> 6) & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    } else if (cp <= 0x10FFFF) {
        out += (char)(0xF0 | (cp >> 18));
        out += (char)(0x80 | ((cp >> 12) & 0x3F));
        out += (char)(0x80 | ((cp >> 6) & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    }
}
} // namespace

// Single-character tokens (1..255) are written into a static buffer that the next such call
// overwrites. Keywords come from kKeywords and operators from the switch. Any other code,
// including 0, reads as "EOF".
const char *SQLexer::Tok2Str(SQInteger tok)
{
    static char buf[2];
    if (tok > 0 && tok < 256) {
        buf[0] = (char)tok;
        buf[1] = 0;
        return buf;
    }
    for (const Keyword &k : kKeywords)
        if (k.tok == tok) return k.name;
    switch (tok) {
    case TK_IDENTIFIER: return "IDENTIFIER";
    case TK_STRING_LITERAL: return "STRING_LITERAL";
    case TK_INTEGER: return "INTEGER";
    case TK_FLOAT: return "FLOAT";
    case TK_EQ: return "==";
    case TK_NE: return "!=";
    case TK_LE: return "<=";
    case TK_GE: return ">=";
    case TK_AND: return "&&";
    case TK_OR: return "||";
    case TK_NEWSLOT: return "<-";
    case TK_PLUSEQ: return "+=";
    case TK_MINUSEQ: return "-=";
    case TK_MULEQ: return "*=";
    case TK_DIVEQ: return "/=";
    case TK_MODEQ: return "%=";
    case TK_PLUSPLUS: return "++";
    case TK_MINUSMINUS: return "--";
    case TK_SHIFTL: return "<<";
    case TK_SHIFTR: return ">>";
    case TK_USHIFTR: return ">>>";
    case TK_3WAYSCMP: return "<=>";
    case TK_DOUBLE_COLON: return "::";
    case TK_VARPARAMS: return "...";
    case TK_ATTR_OPEN: return "</";
    case TK_ATTR_CLOSE: return "/>";
    default: return "EOF";
    }
}

// Cuts the text at the first NUL byte. Cur() returns 0 both for a NUL and past the end, and Lex
// treats 0 as end of input, so this keeps that end in step with _src.size(), which ReadString
// checks.
void SQLexer::Init(std::string src)
{
    size_t nul = src.find('\0');
    if (nul != std::string::npos) src.resize(nul);
    _src = std::move(src);
    _pos = 0;
    _currentline = 1;
    _currentcolumn = 1;
}

// Past the end this does nothing, so loops that stop on Cur() == 0 cannot push _pos beyond the
// text. A line feed starts a new line at column 1.
void SQLexer::Next()
{
    if (_pos < _src.size()) {
        if (_src[_pos] == '\n') {
            ++_currentline;
            _currentcolumn = 1;
        } else {
            ++_currentcolumn;
        }
        ++_pos;
    }
}

// The first loop skips blanks, '#' and '//' line comments, and block comments. It sets
// _newlinebefore when any line feed is crossed, including one inside a block comment. A block
// comment that is never closed fails.
bool SQLexer::Lex()
{
    _lasttokenline = _currentline;
    _newlinebefore = false;
    for (;;) {
        int c = Cur();
        switch (c) {
        // At end of input each later call returns TK_EOF again with success.
        case 0: _prevtoken = _token; _token = TK_EOF; return true;
        case '\n': _newlinebefore = true; Next(); continue;
        case ' ': case '\t': case '\r': Next(); continue;
        case '#': while (Cur() && Cur() != '\n') Next(); continue;
        case '/':
            if (Peek() == '/') {
                while (Cur() && Cur() != '\n') Next();
                continue;
            }
            if (Peek() == '*') {
                Next();
                Next();
                for (;;) {
                    if (!Cur()) return Fail("missing \"*/\" in comment");
                    if (Cur() == '*' && Peek() == '/') {
                        Next();
                        Next();
                        break;
                    }
                    if (Cur() == '\n') _newlinebefore = true;
                    Next();
                }
                continue;
            }
            // A lone '/' or '/=' is not a comment; it leaves the skip loop and is lexed as an
            // operator below.
            break;
        default: break;
        }
        break;
    }
    _prevtoken = _token;
    _tokenline = _currentline;
    int c = Cur();
    // one consumes a single character and two consumes two, and both set _token. Three-character
    // operators call Next once before two.
    auto one = [&](SQInteger t) { Next(); _token = t; return true; };
    auto two = [&](SQInteger t) { Next(); Next(); _token = t; return true; };
    switch (c) {
    case '=': return Peek() == '=' ? two(TK_EQ) : one('=');
    case '<':
        // "<=>" must be tested before "<=", or it would come out as "<=" followed by '>'. Next
        // consumes '<' and two consumes "=>".
        if (Peek() == '=' && Peek(2) == '>') { Next(); return two(TK_3WAYSCMP); }
        if (Peek() == '=') return two(TK_LE);
        if (Peek() == '-') return two(TK_NEWSLOT);
        if (Peek() == '<') return two(TK_SHIFTL);
        if (Peek() == '/') return two(TK_ATTR_OPEN);
        return one('<');
    case '>':
        if (Peek() == '=') return two(TK_GE);
        if (Peek() == '>') {
            // ">>>" is likewise tested before ">>".
            if (Peek(2) == '>') { Next(); return two(TK_USHIFTR); }
            return two(TK_SHIFTR);
        }
        return one('>');
    case '!': return Peek() == '=' ? two(TK_NE) : one('!');
    case '@':
        // For a verbatim string @"...", the '@' is skipped here and ReadString skips the quote.
        if (Peek() == '"') {
            Next();
            return ReadString('"', true);
        }
        return one('@');
    case '"':
    // Single quotes also go through ReadString, which turns them into an integer character
    // constant.
    case '\'': return ReadString(c, false);
    case '{': case '}': case '(': case ')': case '[': case ']': case ';': case ',': case '?':
    case '^': case '~': return one(c);
    case '.':
        // Only three dots make "..."; ".." gives two '.' tokens.
        if (Peek() == '.' && Peek(2) == '.') { Next(); return two(TK_VARPARAMS); }
        return one('.');
    case '&': return Peek() == '&' ? two(TK_AND) : one('&');
    case '|': return Peek() == '|' ? two(TK_OR) : one('|');
    case ':': return Peek() == ':' ? two(TK_DOUBLE_COLON) : one(':');
    case '*': return Peek() == '=' ? two(TK_MULEQ) : one('*');
    case '%': return Peek() == '=' ? two(TK_MODEQ) : one('%');
    case '-':
        if (Peek() == '=') return two(TK_MINUSEQ);
        if (Peek() == '-') return two(TK_MINUSMINUS);
        return one('-');
    case '+':
        if (Peek() == '=') return two(TK_PLUSEQ);
        if (Peek() == '+') return two(TK_PLUSPLUS);
        return one('+');
    case '/':
        if (Peek() == '=') return two(TK_DIVEQ);
        if (Peek() == '>') return two(TK_ATTR_CLOSE);
        return one('/');
    default: break;
    }
    // A number must start with a digit, so ".5" lexes as '.' followed by 5.
    if (c >= '0' && c <= '9') return ReadNumber();
    // An identifier is a letter or underscore followed by letters, digits or underscores. It is
    // compared case-sensitively with every keyword, so "If" stays an identifier.
    if (c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        _svalue.clear();
        while (Cur() == '_' || isalnum(Cur())) {
            _svalue += (char)Cur();
            Next();
        }
        for (const Keyword &k : kKeywords) {
            if (_svalue == k.name) {
                _token = k.tok;
                return true;
            }
        }
        _token = TK_IDENTIFIER;
        return true;
    }
    // Line feed, tab and CR were skipped earlier and NUL means end, so every other byte below 32,
    // and 127, is rejected here.
    if (c < 32 || c == 127) return Fail("unexpected character(control)");
    // Any other byte is a single-character token the parser will reject.
    Next();
    _token = c;
    return true;
}

// Called with Cur() on the backslash. It appends the decoded character to out and leaves Cur()
// just after the escape.
bool SQLexer::ReadEscape(std::string &out)
{
    Next(); // backslash
    int c = Cur();
    switch (c) {
    case 't': out += '\t'; Next(); return true;
    case 'a': out += '\a'; Next(); return true;
    case 'b': out += '\b'; Next(); return true;
    case 'n': out += '\n'; Next(); return true;
    case 'r': out += '\r'; Next(); return true;
    case 'v': out += '\v'; Next(); return true;
    case 'f': out += '\f'; Next(); return true;
    case '0': out += '\0'; Next(); return true;
    case '\\': out += '\\'; Next(); return true;
    case '"': out += '"'; Next(); return true;
    case '\'': out += '\''; Next(); return true;
    case 'x': case 'u': case 'U': {
        Next();
        // Reads up to 2, 4 or 8 hex digits and stops at the first non-hex character, so "\x41B"
        // gives 'A' and then a plain 'B'.
        int maxdigits = c == 'x' ? 2 : (c == 'u' ? 4 : 8);
        if (!IsHex(Cur())) return Fail("hexadecimal number expected");
        uint32_t v = 0;
        int n = 0;
        while (IsHex(Cur()) && n < maxdigits) {
            v = v * 16 + (uint32_t)HexVal(Cur());
            Next();
            ++n;
        }
        if (c == 'x') out += (char)v;
        else AppendUtf8(out, v);
        return true;
    }
    default: return Fail("unrecognised escaper char");
    }
}

// delim is the opening quote character. Verbatim mode turns off escapes and the newline check, and
// a doubled quote stands for one quote, so @"a""b" reads as a"b.
bool SQLexer::ReadString(int delim, bool verbatim)
{
    Next(); // opening quote
    _svalue.clear();
    for (;;) {
        int c = Cur();
        // The end is tested by position rather than by c, because Cur() also yields 0 past the
        // end.
        if (_pos >= _src.size()) return Fail("unfinished string");
        if (c == delim) {
            if (verbatim && Peek() == delim) {
                _svalue += (char)delim;
                Next();
                Next();
                continue;
            }
            Next();
            break;
        }
        if (c == '\n' && !verbatim) return Fail("newline in a constant");
        if (c == '\\' && !verbatim) {
            if (!ReadEscape(_svalue)) return false;
            continue;
        }
        _svalue += (char)c;
        Next();
    }
    // A single-quoted constant must hold exactly one byte after escapes ('ab' fails). It becomes
    // TK_INTEGER through signed char, so '\xFF' gives -1.
    if (delim == '\'') {
        if (_svalue.empty()) return Fail("empty constant");
        if (_svalue.size() > 1) return Fail("constant too long");
        _nvalue = (signed char)_svalue[0];
        _token = TK_INTEGER;
        return true;
    }
    _token = TK_STRING_LITERAL;
    return true;
}

bool SQLexer::ReadNumber()
{
    int c = Cur();
    // "0x1F" gives 31. A 17th digit fails, and the count is checked after that digit has been
    // shifted in.
    if (c == '0' && (Peek() == 'x' || Peek() == 'X')) {
        Next();
        Next();
        uint64_t v = 0;
        int n = 0;
        while (IsHex(Cur())) {
            v = (v << 4) | (uint64_t)HexVal(Cur());
            Next();
            if (++n > 16) return Fail("too many digits for an Hex number");
        }
        _nvalue = (SQInteger)v;
        _token = TK_INTEGER;
        return true;
    }
    // A leading 0 followed by 0-7 is octal, so "017" gives 15 and "018" fails at the 8. A lone
    // "0", "09" or "0.5" takes the decimal path.
    if (c == '0' && Cur() && Peek() >= '0' && Peek() <= '7') {
        Next();
        uint64_t v = 0;
        while (Cur() >= '0' && Cur() <= '9') {
            if (Cur() > '7') return Fail("invalid octal number");
            v = v * 8 + (uint64_t)(Cur() - '0');
            Next();
        }
        _nvalue = (SQInteger)v;
        _token = TK_INTEGER;
        return true;
    }
    // Digits collect into text, and a '.' or an exponent marks a float. "1.5E3" becomes "1.5e3",
    // which strtod turns into 1500.0, and "2." is the float 2.0.
    std::string text;
    bool isfloat = false;
    while (Cur() >= '0' && Cur() <= '9') {
        text += (char)Cur();
        Next();
    }
    if (Cur() == '.') {
        isfloat = true;
        text += '.';
        Next();
        while (Cur() >= '0' && Cur() <= '9') {
            text += (char)Cur();
            Next();
        }
    }
    if (Cur() == 'e' || Cur() == 'E') {
        isfloat = true;
        text += 'e';
        Next();
        if (Cur() == '+' || Cur() == '-') {
            text += (char)Cur();
            Next();
        }
        // The exponent needs at least one digit, so "1e" and "1e+" fail.
        if (!(Cur() >= '0' && Cur() <= '9')) return Fail("exponent expected");
        while (Cur() >= '0' && Cur() <= '9') {
            text += (char)Cur();
            Next();
        }
    }
    if (isfloat) {
        _fvalue = (SQFloat)strtod(text.c_str(), nullptr);
        _token = TK_FLOAT;
        return true;
    }
    // A plain integer is built in unsigned 64-bit arithmetic and then cast to SQInteger.
    uint64_t v = 0;
    for (char d : text) v = v * 10 + (uint64_t)(d - '0');
    _nvalue = (SQInteger)v;
    _token = TK_INTEGER;
    return true;
}
