/*
 * Holds a document as a list of root tags plus the arena a parse fills, answers path lookups with
 * typed fallbacks, and writes the tree back to ZML text. Saving runs SaveToText, maps names ending
 * in conf under the configuration directory, and deflates the text when the name marks it as
 * compressed. The saver checks each name, string, real and binary value before writing it, so a
 * failed check stops the save instead of producing text that would parse differently.
 */
#include "framework/metafile/zmetafile.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zwholefile.h"
#include "framework/metafile/zmetaarena.h"

// --- zMetaFile -------------------------------------------------------------------

zMetaFile::zMetaFile() = default;

zMetaFile::~zMetaFile() { Clear(); }

// Roots are emptied before the document's own arena reference is dropped; arena_ goes back to null
// so the next Arena() call makes a fresh one.
void zMetaFile::Clear() {
  roots_.Clear();
  if (arena_) arena_->Release();
  arena_ = nullptr;
}

// Created on first use; when creation fails it stays null and null is returned.
zMetaArena* zMetaFile::Arena() {
  if (!arena_) arena_ = zMetaArena::Create();
  return arena_;
}

zMetaTag* zMetaFile::AddRoot(zMetaTag* tag) { return roots_.Append(tag) ? tag : nullptr; }

// The document's own roots are passed as the scope for resolving shortcuts.
zMetaTag* zMetaFile::GetTag(const char* path, bool warn) const { return zMetaGetTag(roots_, path, &roots_, warn); }

zMetaTag* zMetaFile::GetTypedTag(const char* path, int32_t type, bool warn) const {
  return zMetaGetTypedTag(roots_, path, type, &roots_, warn);
}

// An Integer tag is true when nonzero; when no tag of the asked type is found the fallback is
// returned, as in the getters below.
bool zMetaFile::GetBoolean(const char* path, bool fallback, bool warn) const {
  zMetaTag* tag = GetTypedTag(path, TagType_Integer, warn);
  return tag ? tag->Integer() != 0 : fallback;
}

int32_t zMetaFile::GetInteger(const char* path, int32_t fallback, bool warn) const {
  zMetaTag* tag = GetTypedTag(path, TagType_Integer, warn);
  return tag ? tag->Integer() : fallback;
}

float zMetaFile::GetReal(const char* path, float fallback, bool warn) const {
  zMetaTag* tag = GetTypedTag(path, TagType_Real, warn);
  return tag ? tag->Real() : fallback;
}

const char* zMetaFile::GetString(const char* path, const char* fallback, bool warn) const {
  zMetaTag* tag = GetTypedTag(path, TagType_String, warn);
  return tag ? tag->Text() : fallback;
}

// Only the file name and deep copies of the roots are carried over; if any root fails to copy, the
// partial copy is deleted and null returned.
zMetaFile* zMetaFile::Clone() const {
  zMetaFile* copy = new (std::nothrow) zMetaFile();
  if (!copy) return nullptr;
  copy->file_name_ = file_name_;
  for (zMetaTag* root : roots_) {
    zMetaTag* c = root->Clone(true);
    if (!c) {
      delete copy;
      return nullptr;
    }
    copy->roots_.Append(c);
  }
  return copy;
}

// --- saver --------------------------------------------------------------------------

namespace {

// A string or path is written between double quotes without escaping; the
// reader ends it at the first double quote not taken by a backslash (a
// backslash takes itself and the byte after it). Texts that would end early,
// or run on past their closing quote, cannot be written.
bool QuotedTextReadsBack(const char* text, int32_t length) {
  // Example: for a, backslash (length 2) i steps 0, 1, 3 and ends past the length, so a trailing
  // lone backslash, which would take the closing quote, is refused; a, backslash, backslash ends
  // at exactly 3 and passes.
  int32_t i = 0;
  while (i < length) {
    if (text[i] == '"') return false;
    i += text[i] == '\\' ? 2 : 1;
  }
  return i == length;
}

bool NameReadsBack(const zMetaTag* tag) {
  // Names are stored with a length, so an embedded zero byte is refused as well.
  static const char delimiters[] = " \t\r\n/*+=;:,<>()\"-";
  for (int32_t i = 0; i < tag->NameLength(); ++i)
    if (tag->Name()[i] == 0 || std::strchr(delimiters, tag->Name()[i])) return false;
  return true;
}

void AppendInt(std::string& out, int64_t v) {
  char digits[24];
  int n = 0;
  // The magnitude is taken in unsigned arithmetic so the most negative value still converts;
  // digits come out lowest first and are pushed in reverse.
  uint64_t u = v < 0 ? 0u - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  if (v < 0) out.push_back('-');
  while (n) out.push_back(digits[--n]);
}

bool WriteTag(std::string& out, const zMetaTag* tag, int depth) {
  // A None tag writes nothing and does not stop the save.
  if (tag->Type() == TagType_None) return true;
  if (!NameReadsBack(tag)) {
    ZLOG_ERROR("zMetaParser::Save") << "Tag name '" << tag->Name() << "' holds a character that cannot be read back.\n";
    return false;
  }
  out.append(static_cast<size_t>(depth), '\t');
  out.push_back('<');
  out.append(tag->Name(), static_cast<size_t>(tag->NameLength()));
  switch (tag->Type()) {
    case TagType_Tag:
      break;
    case TagType_Node:
      out.append("=\n");
      for (const zMetaTag* child : tag->Children())
        if (!WriteTag(out, child, depth + 1)) return false;
      // The node's closing '>' goes on its own line at the node's own indent.
      out.append(static_cast<size_t>(depth), '\t');
      break;
    case TagType_Integer:
      out.push_back('=');
      AppendInt(out, tag->Integer());
      break;
    case TagType_Real: {
      // %f prints six decimals, as in 1.000000, so finer fractions are lost; infinities and NaN
      // are refused first.
      if (!std::isfinite(tag->Real())) {
        ZLOG_ERROR("zMetaParser::Save") << "Tag '" << tag->Name() << "' holds a real that is not a finite number.\n";
        return false;
      }
      char text[64];
      int n = std::snprintf(text, sizeof text, "=%f", static_cast<double>(tag->Real()));
      out.append(text, static_cast<size_t>(n));
      break;
    }
    case TagType_String:
    case TagType_Shortcut:
      if (!QuotedTextReadsBack(tag->Text(), tag->TextLength())) {
        ZLOG_ERROR("zMetaParser::Save") << "Tag '" << tag->Name()
                                        << "' holds an unescaped double quote or ends in an odd run of backslashes: it "
                                           "cannot be read back.\n";
        return false;
      }
      // A shortcut differs from a string only by the @ before the quote.
      out.append(tag->Type() == TagType_String ? "=\"" : "=@\"");
      out.append(tag->Text(), static_cast<size_t>(tag->TextLength()));
      out.push_back('"');
      break;
    case TagType_Binary:
      // Binary is written as '==', encoded size, ':', decoded size, '@' for yEnc, a newline, then
      // the encoded bytes as they are.
      if (tag->BinaryEncodedSize() < 0 || tag->BinarySize() < 0 ||
          (tag->BinaryEncodedSize() > 0 && !tag->BinaryText())) {
        ZLOG_ERROR("zMetaParser::Save") << "Tag '" << tag->Name() << "' holds an invalid binary value.\n";
        return false;
      }
      out.append("==");
      AppendInt(out, tag->BinaryEncodedSize());
      out.push_back(':');
      AppendInt(out, tag->BinarySize());
      if (tag->BinaryEncoding() == kMetaEncodingYEnc) out.push_back('@');
      out.push_back('\n');
      out.append(tag->BinaryText() ? tag->BinaryText() : "", static_cast<size_t>(tag->BinaryEncodedSize()));
      break;
    default:
      ZLOG_ERROR("zMetaParser::Save") << "Tag '" << tag->Name() << "' has unknown type " << tag->Type() << ".\n";
      return false;
  }
  out.append(">\n");
  return true;
}

}  // namespace

bool zMetaFile::SaveToText(std::string& text) const {
  // On failure text keeps what was written up to the failing tag.
  text.assign("<ZML=1.0>\n");
  for (const zMetaTag* root : roots_)
    if (!WriteTag(text, root, 0)) return false;
  return true;
}

bool zMetaFile::Save(const zString& file) const { return zMetaParser::Save(file, *this); }

bool zMetaParser::Save(const zString& file, const zMetaFile& document) {
  std::string text;
  if (!document.SaveToText(text)) {
    ZLOG_ERROR("zMetaParser::Save") << "Could not save file '" << file << "'.\n";
    return false;
  }
  // The write goes to the mapped name, while the compression check looks at the name as given.
  zString mapped = zMetaMapConfigName(file);
  bool ok;
  if (zMetaIsCompressedName(file)) {
    std::vector<uint8_t> packed;
    if (!zMetaDeflate(text.data(), text.size(), packed)) {
      ZLOG_ERROR("zMetaParser::Save") << "Could not compress file '" << file << "'.\n";
      return false;
    }
    ok = zWriteWholeFile(mapped, packed.data(), packed.size());
  } else {
    ok = zWriteWholeFile(mapped, text.data(), text.size());
  }
  if (!ok) ZLOG_ERROR("zMetaParser::Save") << "Could not save file '" << file << "'.\n";
  return ok;
}

// --- configuration files ---------------------------------------------------------

namespace {
zString& ConfigDirectory() {
  static zString prefix;
  return prefix;
}
}  // namespace

void zMetaSetConfigDirectory(const char* prefix) { ConfigDirectory() = prefix; }
const zString& zMetaConfigDirectory() { return ConfigDirectory(); }

// Only names ending in conf, in any case, are mapped, and only when a prefix is set. Example with
// prefix cfg/: video.CONF becomes cfg/video.CONF, and disc:video.conf becomes disc:cfg/video.conf.
zString zMetaMapConfigName(const zString& file) {
  const zString& prefix = ConfigDirectory();
  int32_t n = file.Length();
  if (prefix.IsEmpty() || n <= 3) return file;
  const char* t = file.CStr();
  const char* tail = t + n - 4;
  bool conf = (tail[0] | 32) == 'c' && (tail[1] | 32) == 'o' && (tail[2] | 32) == 'n' && (tail[3] | 32) == 'f';
  if (!conf) return file;
  if (n >= 5 && std::strncmp(t, "disc:", 5) == 0) return zString("disc:") + prefix + (t + 5);
  return prefix + file;
}

bool zMetaIsCompressedName(const zString& file) {
  int32_t n = file.Length();
  // Compressed means ending in .conf, matched case sensitively, except names ending in the one
  // excluded file name; anything shorter than 13 characters, such as a.conf, is never compressed.
  if (n < 13) return false;
  const char* t = file.CStr();
  return std::memcmp(t + n - 5, ".conf", 5) == 0 && std::memcmp(t + n - 13, "brisquel.conf", 13) != 0;
}

bool zMetaInflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  constexpr size_t kLimit = 256u * 1024u * 1024u;
  out.clear();
  if (!data || size == 0 || size > 0xffffffffu) return false;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  // Output starts at four times the input, at least 16 KiB, and doubles while inflate fills it,
  // capped at 256 MiB: 1000 input bytes start at 16384, then 32768.
  size_t capacity = size * 4 < 16384 ? 16384 : size * 4;
  int status = Z_OK;
  for (;;) {
    if (capacity > kLimit) capacity = kLimit;
    out.resize(capacity);
    // next_out is set again each round because resize may move the buffer; total_out counts the
    // bytes already produced.
    z.next_out = out.data() + z.total_out;
    z.avail_out = static_cast<uInt>(capacity - z.total_out);
    status = inflate(&z, Z_NO_FLUSH);
    if (status == Z_STREAM_END) break;
    if (status != Z_OK && status != Z_BUF_ERROR) break;
    if (z.avail_out != 0) {  // input used up before the end of the stream
      status = Z_DATA_ERROR;
      break;
    }
    // A full buffer at the cap means the output would pass 256 MiB, reported as a memory error.
    if (capacity >= kLimit) {
      status = Z_MEM_ERROR;
      break;
    }
    capacity *= 2;
  }
  out.resize(z.total_out);
  inflateEnd(&z);
  // On any failure out is left empty.
  if (status != Z_STREAM_END) {
    out.clear();
    return false;
  }
  return true;
}

bool zMetaDeflate(const void* data, size_t size, std::vector<uint8_t>& out) {
  // The size must fit zlib's 32-bit length; the buffer is sized to compressBound's worst case,
  // compressed at level 5 and cut to the real length.
  if (size > 0xffffffffu) return false;
  uLongf length = compressBound(static_cast<uLong>(size));
  out.resize(length);
  if (compress2(out.data(), &length, static_cast<const Bytef*>(data), static_cast<uLong>(size), 5) != Z_OK) {
    out.clear();
    return false;
  }
  out.resize(length);
  return true;
}
