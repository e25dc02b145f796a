// ZML text reader: one pass over the document bytes, which the document
// keeps (string values are terminated in place, binary values point into
// them). Tags and names go to the document's arena.

#include <cstring>
#include <string>

#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zfilesystem.h"
#include "framework/filesystem/ziobasefs.h"
#include "framework/filesystem/zwholefile.h"
#include "framework/metafile/zmetaarena.h"
#include "framework/metafile/zmetafile.h"

namespace {

// Tag nesting is counted across files: an included file's roots start at the depth of the
// including tag plus one, so every file shares this one limit.
constexpr int kMaxDepth = 256;         // nested tags, includes counted in
constexpr int kMaxIncludeDepth = 16;   // files including files
// Every length and size ends up as int32_t, so the text, the sizes read from it and built strings
// are all held to this bound.
constexpr int64_t kMaxInt32 = 0x7fffffff;

enum : uint8_t { kSpace = 1, kDelimiter = 2, kDigit = 4 };

struct CharTable {
  uint8_t c[256] = {};
  constexpr CharTable() {
    // Any of these bytes ends a tag name or a number token, so a name stops at, for example, '-'
    // or '/'.
    const char* delimiters = " \t\r\n/*+=;:,<>()\"-";
    for (const char* d = delimiters; *d; ++d) c[static_cast<uint8_t>(*d)] |= kDelimiter;
    c[static_cast<uint8_t>(' ')] |= kSpace;
    c[static_cast<uint8_t>('\t')] |= kSpace;
    c[static_cast<uint8_t>('\r')] |= kSpace;
    c[static_cast<uint8_t>('\n')] |= kSpace;
    for (int d = '0'; d <= '9'; ++d) c[d] |= kDigit;
  }
};
constexpr CharTable kChars;

inline bool IsSpace(char c) { return kChars.c[static_cast<uint8_t>(c)] & kSpace; }
inline bool IsDelimiter(char c) { return kChars.c[static_cast<uint8_t>(c)] & kDelimiter; }
inline bool IsDigit(char c) { return kChars.c[static_cast<uint8_t>(c)] & kDigit; }

// Per-text parse state. The including links chain it to the outer documents, so #append can search
// them and include_depth can count the files.
struct Context {
  zMetaFile* document;
  zMetaArena* arena;
  const zString* file;
  const Context* including;  // the document whose #include is being read
  int include_depth;
  int base_depth;            // depth of the including tag
  const zMetaLoadOptions* options;
};

bool LoadDocument(zMetaFile& document, const zString& file, const Context* including, int base_depth,
                  const zMetaLoadOptions& options);
bool ParseDocument(zMetaFile& document, std::vector<uint8_t>&& bytes, const zString& file,
                   const Context* including, int base_depth, const zMetaLoadOptions& options);

class Parser {
 public:
  Parser(Context& context, char* begin, char* end) : c_(context), p_(begin), end_(end) {}

  bool ParseHeader();
  bool ParseRoots();
  // Where reading stands, from the start of the text; comments skipped.
  int64_t Offset(const char* begin) const { return p_ - begin; }
  int32_t Comments() const { return comments_; }

 private:
  void SkipSpace();
  // Moves to the closing double quote; a backslash skips itself and the
  // byte after it. Leaves p_ at end_ when there is none.
  void ScanQuoted() {
    while (p_ < end_ && *p_ != '"') {
      // A backslash as the last byte would step past end_, so the scan stops at end_ and the
      // caller reports a mangled value.
      if (*p_ == '\\' && end_ - p_ < 2) {
        p_ = end_;
        return;
      }
      p_ += (*p_ == '\\') ? 2 : 1;
    }
  }
  zMetaTag* ReadTagHead(zMetaTagList& list);
  bool ParseRest(zMetaTag* tag, int depth);
  bool ParseString(zMetaTag* tag);
  bool ParseShortcut(zMetaTag* tag);
  bool ParseNumber(zMetaTag* tag);
  bool ParseBinary(zMetaTag* tag);
  bool ParseDirective(zMetaTag* tag, int depth);
  bool ParseInclude(zMetaTag* tag, int depth);
  bool ParseAppend(zMetaTag* tag);
  bool ReadSize(int64_t& value);

  // "In file '<file>': <message><tag name>'.\n" (or "' declaration.\n").
  bool Error(const char* message, const zMetaTag* tag, bool declaration = false) {
    ZLOG_ERROR("zMetaParser::ParseTag") << "In file '" << *c_.file << "': " << message << tag->Name()
                                        << (declaration ? "' declaration.\n" : "'.\n");
    return false;
  }
  bool Mangled(const zMetaTag* tag) { return Error("Mangled definition, metatag '", tag); }
  bool Incoherent(const zMetaTag* tag) { return Error("Incoherent type in tag '", tag, true); }

  Context& c_;
  char* p_;
  char* end_;
  char head_delimiter_ = 0;  // delimiter ReadTagHead consumed: '=', '>', ' ' or 0
  int32_t comments_ = 0;
};

// Loops until neither white space nor a comment starts at p_. A '/' that is not followed by '/' or
// '*' is left in place for the caller to reject.
void Parser::SkipSpace() {
  for (;;) {
    while (p_ < end_ && IsSpace(*p_)) ++p_;
    if (end_ - p_ >= 2 && p_[0] == '/') {
      if (p_[1] == '/') {
        ++comments_;
        p_ += 2;
        while (p_ < end_ && *p_ != '\n' && *p_ != '\r') ++p_;
        continue;
      }
      if (p_[1] == '*') {
        ++comments_;
        p_ += 2;
        for (;;) {
          char* star = static_cast<char*>(std::memchr(p_, '*', static_cast<size_t>(end_ - p_)));
          if (!star || star + 1 >= end_) {
            p_ = end_;
            break;
          }
          if (star[1] == '/') {
            p_ = star + 2;
            break;
          }
          p_ = star + 1;
        }
        continue;
      }
    }
    return;
  }
}

zMetaTag* Parser::ReadTagHead(zMetaTagList& list) {
  ++p_;  // '<'
  const char* name = p_;
  uint32_t hash = 0;
  while (p_ < end_ && !IsDelimiter(*p_)) {
    // Each byte is taken as a signed char, so bytes above 127 add negative values. For the name
    // "AB" the hash is 65*37 + 66 = 2471; the stored hash always has its low bit set.
    hash = hash * 37u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p_)));
    ++p_;
  }
  // The name stays in the document's bytes when its delimiter can become the
  // terminator: '=' and '>' are remembered for ParseRest, white space is
  // skipped anyway. Other delimiters are read again, so the name is copied.
  int length = static_cast<int>(p_ - name);
  zMetaTag* tag;
  if (p_ < end_ && (*p_ == '=' || *p_ == '>' || IsSpace(*p_))) {
    head_delimiter_ = IsSpace(*p_) ? ' ' : *p_;
    *p_++ = 0;
    tag = zMetaTag::CreateInArenaNamed(c_.arena, name, length, hash | 1u);
  } else {
    tag = zMetaTag::CreateInArena(c_.arena, name, length, hash | 1u);
  }
  if (!tag) {
    ZLOG_ERROR("zMetaParser::ParseTag") << "In file '" << *c_.file << "': Failed to allocate tag '"
                                        << zString(name, name + length) << "'.\n";
    return nullptr;
  }
  // The tag joins the list before its value is parsed. A tag whose value fails is therefore still
  // in the list, and #append look-ups can already see earlier siblings.
  list.Append(tag);
  return tag;
}

bool Parser::ParseHeader() {
  SkipSpace();
  if (p_ >= end_ || *p_ != '<') {
    ZLOG_ERROR("zMetaParser::Load") << "Invalid ZML file '" << *c_.file << "'.\n";
    return false;
  }
  // holder is a local list, so the header tag never joins the document's roots.
  zMetaTagList holder;
  zMetaTag* header = ReadTagHead(holder);
  if (!header || !ParseRest(header, 0)) {
    ZLOG_ERROR("zMetaParser::Load") << "Invalid ZML file '" << *c_.file << "'.\n";
    return false;
  }
  if (!header->NameEquals("ZML", 3, zHashBytes("ZML", 3))) {
    ZLOG_ERROR("zMetaParser::Load") << "Unknown ZML variant in file '" << *c_.file << "'.\n";
    return false;
  }
  // The version only produces warnings: "<ZML=2>" or a non-numeric header still loads.
  if (header->Type() == TagType_Integer) {
    if (header->Integer() > 1)
      ZLOG_WARNING("zMetaParser::Load") << "Newer version ZML header found (" << header->Integer() << ">" << 1
                                        << " in file '" << *c_.file << "').\n";
  } else if (header->Type() == TagType_Real) {
    if (header->Real() > 1.0f)
      ZLOG_WARNING("zMetaParser::Load") << "Newer version ZML header found (" << header->Real() << ">" << 1
                                        << ") in file '" << *c_.file << "'.\n";
  } else {
    ZLOG_WARNING("zMetaParser::Load") << "Unknown ZML header version identification method in file '"
                                      << *c_.file << "'.\n";
  }
  return true;
}

// Reads sibling tags until the text ends. Roots start at base_depth, so the roots of an included
// file count at the depth of their include.
bool Parser::ParseRoots() {
  for (;;) {
    SkipSpace();
    if (p_ >= end_) return true;
    if (*p_ != '<') {
      ZLOG_ERROR("zMetaParser::ParseTag") << "In file '" << *c_.file << "': Unexpected '" << *p_
                                          << "' where a tag should start.\n";
      return false;
    }
    zMetaTag* tag = ReadTagHead(c_.document->Roots());
    if (!tag || !ParseRest(tag, c_.base_depth)) return false;
  }
}

// The delimiter comes from ReadTagHead when it consumed '=' or '>'. After a space or another
// delimiter, the next byte after white space decides. Without '=', the tag becomes a plain tag,
// and a stray byte such as '/' is left for the caller to reject.
bool Parser::ParseRest(zMetaTag* tag, int depth) {
  char delimiter = head_delimiter_;
  head_delimiter_ = 0;
  if (delimiter != '=' && delimiter != '>') {
    SkipSpace();
    if (p_ >= end_) return Mangled(tag);
    delimiter = *p_;
    if (delimiter == '=' || delimiter == '>') ++p_;
  }
  if (delimiter != '=') {
    tag->SetType(TagType_Tag);  // '>' consumed; any other byte is read next
    return true;
  }
  // A node may mix several child tags and #include directives before its '>'. A scalar value has
  // to close the tag itself.
  for (;;) {
    SkipSpace();
    if (p_ >= end_) return Mangled(tag);
    char ch = *p_;
    switch (ch) {
      case '>':
        ++p_;
        // "<A=>" is a plain tag, while a tag that already received children stays a node.
        if (tag->Type() == TagType_None) tag->SetType(TagType_Tag);
        return true;
      case '<': {
        if (tag->Type() != TagType_None && tag->Type() != TagType_Node) return Incoherent(tag);
        // A root sits at depth 0, so the deepest child accepted sits at depth 255.
        if (depth + 1 >= kMaxDepth) return Error("Tags nested too deeply, metatag '", tag);
        tag->SetType(TagType_Node);
        zMetaTag* child = ReadTagHead(tag->Children());
        if (!child || !ParseRest(child, depth + 1)) return false;
        continue;
      }
      case '#':
        if (!ParseDirective(tag, depth)) return false;
        if (tag->Type() == TagType_String) return true;  // #append closed the tag
        continue;
      case '"':
        return ParseString(tag);
      case '@':
        return ParseShortcut(tag);
      case '=':
        return ParseBinary(tag);
      default:
        // A number starts with a digit, '-' or '.', so ".5" and "-7" are accepted, but "+1" is
        // not.
        if (IsDigit(ch) || ch == '-' || ch == '.') return ParseNumber(tag);
        ZLOG_ERROR("zMetaParser::ParseTag") << "In file '" << *c_.file << "': Unexpected '" << ch
                                            << "' in assignation, metatag '" << tag->Name() << "'.\n";
        return false;
    }
  }
}

// The bytes between the quotes are kept as they are. A backslash only keeps the following quote
// from ending the string. The closing quote is overwritten only after the closing '>' has been
// found.
bool Parser::ParseString(zMetaTag* tag) {
  if (tag->Type() != TagType_None) return Incoherent(tag);
  char* text = ++p_;
  ScanQuoted();
  if (p_ >= end_) return Error("Mangled string declaration, metatag '", tag);
  char* close = p_++;
  SkipSpace();
  if (p_ >= end_) return Error("Unexpected EOF after string declaration, metatag '", tag);
  if (*p_ != '>') return Error("Unexpected trailing expression following string object, metatag '", tag);
  ++p_;
  *close = 0;  // the closing quote becomes the terminator
  tag->AdoptText(TagType_String, text, static_cast<int32_t>(close - text));
  return true;
}

bool Parser::ParseShortcut(zMetaTag* tag) {
  if (tag->Type() != TagType_None) return Incoherent(tag);
  ++p_;
  // Unlike a string, the quote has to follow '@' directly, and '>' has to follow the closing quote
  // with no white space.
  if (p_ >= end_ || *p_ != '"') return Error("Expected string as shortcut adress, metatag '", tag);
  char* text = ++p_;
  ScanQuoted();
  if (p_ >= end_) return Error("Mangled shortcut declaration, metatag '", tag);
  char* close = p_++;
  if (p_ >= end_) return Error("Unexpected EOF after shortcut declaration, metatag '", tag);
  if (*p_ != '>') return Error("Unexpected trailing expression following shortcut object, metatag '", tag);
  ++p_;
  *close = 0;
  tag->AdoptText(TagType_Shortcut, text, static_cast<int32_t>(close - text));
  return true;
}

// The token runs to the first delimiter, and a '.' or 'f' anywhere in it makes it real. "<A=-7>"
// gives integer -7 and "<A=3f>" gives a real. "<A=1-2>" fails, because '-' ends the token and is
// not '>'.
bool Parser::ParseNumber(zMetaTag* tag) {
  if (tag->Type() != TagType_None) return Incoherent(tag);
  char* start = p_;
  char* q = p_;
  if (*q == '-') ++q;
  bool real = false;
  while (q < end_ && !IsDelimiter(*q)) {
    if (*q == '.' || *q == 'f') real = true;
    ++q;
  }
  // A token that runs to the end of the text has no closing '>'.
  if (q >= end_) return Mangled(tag);
  if (*q != '>') return Error("Unexpected trailing expression following value, metatag '", tag);
  if (real) tag->SetReal(zTextToReal(start, q, true));
  else tag->SetInteger(zTextToInt(start, q));
  p_ = q + 1;
  return true;
}

bool Parser::ReadSize(int64_t& value) {
  if (p_ >= end_ || !IsDigit(*p_)) return false;
  value = 0;
  while (p_ < end_ && IsDigit(*p_)) {
    value = value * 10 + (*p_++ - '0');
    // Capping the value at kMaxInt32 + 1 keeps value * 10 from overflowing int64_t. That value is
    // larger than any text that reaches this point, so the checks below refuse it.
    if (value > kMaxInt32) value = kMaxInt32 + 1;  // saturate: refused below
  }
  return true;
}

// ParseRest consumed the first '=' and this step consumes the second. "<B==12:8@\n" followed by 12
// bytes and '>' gives encoded 12, size 8 and yEnc. The tag points at those 12 bytes inside the
// text without copying them.
bool Parser::ParseBinary(zMetaTag* tag) {
  if (tag->Type() != TagType_None) return Incoherent(tag);
  ++p_;
  int64_t encoded = 0, size = 0;
  if (!ReadSize(encoded)) return Error("Expected encoded size in binary tag '", tag, true);
  if (p_ >= end_ || *p_ != ':') return Error("Expected size delimiter in binary tag '", tag, true);
  ++p_;
  if (!ReadSize(size)) return Error("Expected binary size in binary tag '", tag, true);
  int32_t encoding = kMetaEncodingLines;
  if (p_ < end_ && *p_ == '@') {
    encoding = kMetaEncodingYEnc;
    ++p_;
  }
  if (p_ >= end_ || *p_ != '\n') return Error("Expected EOL following binary size in binary tag '", tag, true);
  ++p_;
  // The encoded bytes must be there, and every encoding needs at least one
  // character per byte, so the decoded size is bounded by the encoded one.
  if (encoded > end_ - p_) return Mangled(tag);
  if (size > encoded) return Error("Binary size larger than encoded size in binary tag '", tag, true);
  char* data = p_;
  p_ += encoded;
  // The encoded bytes have to be followed directly by '>', with no white space.
  if (p_ >= end_) return Mangled(tag);
  if (*p_ != '>') return Error("Expected closing tag in tag '", tag);
  ++p_;
  // An empty payload stores no data pointer.
  tag->AdoptBinary(encoded ? data : nullptr, static_cast<int32_t>(encoded), static_cast<int32_t>(size), encoding);
  return true;
}

// The word is the run of ASCII letters after '#' and is compared case-sensitively, so "#Include"
// is an unknown directive.
bool Parser::ParseDirective(zMetaTag* tag, int depth) {
  const char* word = ++p_;
  while (p_ < end_ && ((*p_ >= 'a' && *p_ <= 'z') || (*p_ >= 'A' && *p_ <= 'Z'))) ++p_;
  size_t length = static_cast<size_t>(p_ - word);
  if (length == 7 && std::memcmp(word, "include", 7) == 0) return ParseInclude(tag, depth);
  if (length == 6 && std::memcmp(word, "append", 6) == 0) return ParseAppend(tag);
  return Error("Unknown preprocessor directive, metatag '", tag);
}

bool Parser::ParseInclude(zMetaTag* tag, int depth) {
  if (tag->Type() != TagType_None && tag->Type() != TagType_Node) return Incoherent(tag);
  SkipSpace();
  if (p_ >= end_ || *p_ != '(') return Error("Mangled preprocessor directive, metatag '", tag);
  ++p_;
  SkipSpace();
  const char* name = nullptr;
  const char* name_end = nullptr;
  for (;;) {
    if (p_ >= end_) return Mangled(tag);
    if (*p_ != '"') return Error("Mangled preprocessor directive, metatag '", tag);
    const char* text = ++p_;
    // The file name ends at the next '"'; backslashes have no effect here.
    const char* close = static_cast<const char*>(std::memchr(p_, '"', static_cast<size_t>(end_ - p_)));
    if (!close) return Error("Mangled preprocessor directive, metatag '", tag);
    name = text;
    name_end = close;
    p_ = const_cast<char*>(close) + 1;
    SkipSpace();
    if (p_ >= end_) return Mangled(tag);
    if (*p_ == ')') {
      ++p_;
      break;
    }
    if (*p_ != '"') {
      // One byte, such as a comma, is skipped between quoted arguments.
      ++p_;  // one separating byte
      SkipSpace();
    }
  }
  zString included(name, name_end);
  bool loaded = false;
  // With includes disallowed, loaded stays false, and the failure message below is logged.
  if (!c_.options->allow_includes) {
    // refused below with the include message
  } else if (c_.include_depth + 1 > kMaxIncludeDepth) {
    ZLOG_ERROR("zMetaParser::ParseTag") << "In file '" << *c_.file << "': Includes nested too deeply (more than "
                                        << kMaxIncludeDepth << " files), metatag '" << tag->Name() << "'.\n";
  } else {
    zMetaFile document;
    document.SetFileName(included);
    // depth + 1 becomes the base depth of the included text, so its roots count as children of
    // this tag.
    loaded = LoadDocument(document, included, &c_, depth + 1, *c_.options);
    if (loaded) {
      tag->SetType(TagType_Node);
      // The included roots become this tag's children, after any children the tag already had.
      tag->Children().Splice(document.Roots());
    }
  }
  if (!loaded) {
    ZLOG_ERROR("zMetaParser::ParseTag") << "Failed to include external ZML file '" << included << "' from file '"
                                        << *c_.file << "'.\n";
    return false;
  }
  tag->SetType(TagType_Node);
  return true;
}

// Concatenates quoted pieces and the text of string tags named by "<path>". Pieces may be
// separated by white space and an optional comma. For example, ("a/" <Path>) with Path holding "x"
// gives "a/x".
bool Parser::ParseAppend(zMetaTag* tag) {
  if (tag->Type() != TagType_None) return Incoherent(tag);
  SkipSpace();
  if (p_ >= end_ || *p_ != '(') return Error("Mangled preprocessor directive, metatag '", tag);
  ++p_;
  std::string text;
  SkipSpace();
  for (;;) {
    if (p_ >= end_) return Mangled(tag);
    if (*p_ == '"') {
      const char* start = ++p_;
      const char* close = static_cast<const char*>(std::memchr(p_, '"', static_cast<size_t>(end_ - p_)));
      if (!close) return Error("Mangled shortcut declaration, metatag '", tag);
      text.append(start, close);
      p_ = const_cast<char*>(close) + 1;
    } else if (*p_ == '<') {
      const char* start = ++p_;
      const char* close = static_cast<const char*>(std::memchr(p_, '>', static_cast<size_t>(end_ - p_)));
      if (!close) return Error("Mangled tag declaration in preprocessor directive, metatag '", tag);
      zString path(start, close);
      zMetaTag* found = nullptr;
      // The current document is searched first, then each document that includes it, moving
      // outward. Only tags already parsed can be found.
      for (const Context* c = &c_; c && !found; c = c->including)
        found = c->document->GetTag(path.CStr());
      if (!found) {
        ZLOG_ERROR("zMetaParser::ParseTag") << "In file '" << *c_.file << "': Preprocessor argument tag '" << path
                                            << "' not found, metatag '" << tag->Name() << "'.\n";
        return false;
      }
      if (found->Type() != TagType_String)
        return Error("Preprocessor directive #append only support string, metatag '", tag);
      text.append(found->Text(), static_cast<size_t>(found->TextLength()));
      p_ = const_cast<char*>(close) + 1;
    } else {
      return Error("Unexpected character in preprocessor directive, metatag '", tag);
    }
    if (p_ < end_ && *p_ == ')') {
      ++p_;
      break;
    }
    SkipSpace();
    if (p_ < end_ && *p_ == ',') {
      ++p_;
      SkipSpace();
    }
  }
  SkipSpace();
  if (p_ >= end_) return Mangled(tag);
  if (*p_ != '>') return Error("Unexpected trailing expression following string object, metatag '", tag);
  ++p_;
  // The text has to fit int32_t with room for its terminator.
  if (text.size() > static_cast<size_t>(kMaxInt32 - 1)) return Mangled(tag);
  // Unlike a quoted string, the built text does not exist in the document's bytes, so it gets its
  // own terminated copy in the arena.
  char* stored = static_cast<char*>(c_.arena->Alloc(text.size() + 1));
  if (!stored) {
    ZLOG_ERROR("zMetaTag::SetString") << "Tag '" << tag->Name() << "' failed to allocate internal string buffer.\n";
    return false;
  }
  std::memcpy(stored, text.data(), text.size());
  stored[text.size()] = 0;
  tag->AdoptText(TagType_String, stored, static_cast<int32_t>(text.size()));
  return true;
}

// Parses the header and then the roots of one text. An included text gets its include_depth from
// the document that includes it.
bool ParseText(zMetaFile& document, zMetaArena* arena, char* begin, size_t size, const zString& file,
               const Context* including, int base_depth, const zMetaLoadOptions& options) {
  Context context{&document, arena, &file, including,
                  including ? including->include_depth + 1 : 0, base_depth, &options};
  Parser parser(context, begin, begin + size);
  const bool ok = parser.ParseHeader() && parser.ParseRoots();
  // The outer document's text is what a user opens: an included file's
  // position would point into another text.
  if (!including) document.NoteParse(ok ? -1 : parser.Offset(begin), parser.Comments());
  return ok;
}

bool ParseDocument(zMetaFile& document, std::vector<uint8_t>&& bytes, const zString& file,
                   const Context* including, int base_depth, const zMetaLoadOptions& options) {
  // Tag values store offsets and lengths as int32_t, so a larger text is refused as invalid.
  if (bytes.size() > static_cast<size_t>(kMaxInt32)) {
    ZLOG_ERROR("zMetaParser::Load") << "Invalid ZML file '" << file << "'.\n";
    return false;
  }
  zMetaArena* arena = document.Arena();
  if (!arena) {
    ZLOG_ERROR("zMetaParser::Load") << "Could not access file '" << file << "'.\n";
    return false;
  }
  size_t size = bytes.size();
  // The arena takes over the bytes, and tag names, strings and binary data then point into that
  // buffer.
  char* begin = reinterpret_cast<char*>(arena->Adopt(std::move(bytes)));
  return ParseText(document, arena, begin, size, file, including, base_depth, options);
}

// Reads the file through the file layer straight into the document's arena:
// the text then shares the arena's big blocks and is neither cleared first
// nor copied again. False when anything fails (the caller then goes the
// ordinary way, which reports the failure).
bool ReadIntoArena(const zString& name, zMetaArena& arena, char*& text, size_t& size) {
  zIOBaseFS* fs = nullptr;
  zIOHandle* handle = zOpenFile(name, true, false, false, &fs);
  if (!handle) return false;
  int64_t length = fs->Size(handle);
  // A negative size reports an error from the file layer. Sizes above kMaxInt32 are refused like
  // an oversized text.
  bool ok = length >= 0 && length <= kMaxInt32;
  if (ok) {
    text = static_cast<char*>(arena.Alloc(static_cast<size_t>(length) + 1));
    // An empty file needs no read; parsing it then fails on the missing header.
    ok = text && (length == 0 || fs->Read(handle, text, static_cast<size_t>(length)) == static_cast<size_t>(length));
    size = static_cast<size_t>(length);
  }
  fs->Close(handle);
  return ok;
}

bool LoadDocument(zMetaFile& document, const zString& file, const Context* including, int base_depth,
                  const zMetaLoadOptions& options) {
  // Reading uses the mapped name (with the configuration prefix), while messages and the
  // compression check use the name as given.
  zString mapped = zMetaMapConfigName(file);
  // The direct read is tried only with the file layer and an uncompressed name. If it fails for
  // any reason, the ordinary read below runs and logs the failure.
  if (!options.read && !zMetaIsCompressedName(file)) {
    zMetaArena* arena = document.Arena();
    char* text = nullptr;
    size_t size = 0;
    if (arena && ReadIntoArena(mapped, *arena, text, size))
      return ParseText(document, arena, text, size, file, including, base_depth, options);
  }
  std::vector<uint8_t> bytes;
  bool read = options.read ? options.read(options.user, mapped, bytes) : zReadWholeFile(mapped, bytes);
  if (!read) {
    ZLOG_ERROR("zMetaParser::Load") << "Could not access file '" << file << "'.\n";
    return false;
  }
  // For example, "settings.conf" has 13 bytes and ends in ".conf", so it is inflated before
  // parsing.
  if (zMetaIsCompressedName(file)) {
    std::vector<uint8_t> text;
    if (!zMetaInflate(bytes.data(), bytes.size(), text)) {
      ZLOG_ERROR("zMetaParser::Load") << "Could not decompress file '" << file << "'.\n";
      return false;
    }
    bytes.swap(text);
  }
  return ParseDocument(document, std::move(bytes), file, including, base_depth, options);
}

// Used when a caller passes no options: includes allowed, reading through the file layer.
const zMetaLoadOptions kDefaultOptions;

}  // namespace

bool zMetaFile::Load(const zString& file, const zMetaLoadOptions* options) {
  Clear();
  // The error offset and comment count are reset first, so a file that cannot be read leaves -1
  // and 0 rather than the values of the previous load.
  NoteParse(-1, 0);
  file_name_ = file;
  return LoadDocument(*this, file, nullptr, 0, options ? *options : kDefaultOptions);
}

bool zMetaFile::Parse(std::vector<uint8_t> bytes, const zString& name, const zMetaLoadOptions* options) {
  Clear();
  NoteParse(-1, 0);
  file_name_ = name;
  return ParseDocument(*this, std::move(bytes), name, nullptr, 0, options ? *options : kDefaultOptions);
}

bool zMetaFile::Parse(const char* text, size_t size, const zString& name, const zMetaLoadOptions* options) {
  // The text is copied, because parsing writes terminators into the bytes and the document keeps
  // them.
  std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(text), reinterpret_cast<const uint8_t*>(text) + size);
  return Parse(std::move(bytes), name, options);
}

bool zMetaParser::Load(const zString& file, zMetaFile& document, const zMetaLoadOptions* options) {
  return document.Load(file, options);
}

// Returns null both when allocation fails and when loading fails; in the second case the partly
// filled document is deleted.
zMetaFile* zMetaParser::Load(const zString& file, const zMetaLoadOptions* options) {
  zMetaFile* document = new (std::nothrow) zMetaFile();
  if (!document) return nullptr;
  if (!document->Load(file, options)) {
    delete document;
    return nullptr;
  }
  return document;
}
