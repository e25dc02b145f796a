#pragma once
// zMetaFile: a ZML document, and zMetaParser: reading and writing it.
//
// A document is an owning list of root tags plus the file name it was read
// from (used in messages and by #include / #append). Text syntax, in short:
//
//   <ZML=1.0>                       header, first tag, not kept
//   <Name>  <Name=>                 tag without value
//   <Name=<A=1><B=2.5>>             node with children
//   <Name=-7>  <Name=1.5>           integer, real ('.' or 'f' in the token)
//   <Name="text">                   string, bytes kept exactly (no escapes)
//   <Name=@"A:B;">                  shortcut to another tag
//   <Name==12:8@\n............>     binary: encoded size, size, '@' = yEnc
//   <Name=#include("file.zml")>     the file's roots become children
//   <Name=#append("a" <Path;>)>     string built from texts and string tags
//   // line comments, /* block comments */ wherever white space may stand
//
// Load and save go through the file layer (zReadWholeFile/zWriteWholeFile).
// Names ending in ".conf" of at least 13 bytes, other than "brisquel.conf",
// are stored zlib-compressed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/data_structure/zstring.h"
#include "framework/metafile/zmetatag.h"

class zMetaArena;

// Reads a whole document (the loaded file and its includes). True and the
// bytes on success; false when the file cannot be read.
using zMetaReadFn = bool (*)(void* user, const zString& name, std::vector<uint8_t>& bytes);

struct zMetaLoadOptions {
  bool allow_includes = true;   // false: every #include fails with its message
  zMetaReadFn read = nullptr;   // null: the file layer
  void* user = nullptr;         // passed to read
};

class zMetaFile {
 public:
  zMetaFile();
  ~zMetaFile();
  zMetaFile(const zMetaFile&) = delete;
  zMetaFile& operator=(const zMetaFile&) = delete;

  zMetaTagList& Roots() { return roots_; }
  const zMetaTagList& Roots() const { return roots_; }
  const zString& FileName() const { return file_name_; }
  void SetFileName(const zString& name) { file_name_ = name; }

  // Deletes every root tag.
  void Clear();
  // Appends tag to the roots (moving it from any other list); returns it.
  zMetaTag* AddRoot(zMetaTag* tag);
  // A root tag resolved when it is a shortcut (roots as shortcut root).
  zMetaTag* Resolve(zMetaTag* tag) const { return zMetaResolve(tag, &roots_); }

  // Path queries from the roots, the roots also serving as shortcut root.
  zMetaTag* GetTag(const char* path, bool warn = false) const;
  zMetaTag* GetTypedTag(const char* path, int32_t type, bool warn = false) const;
  // Typed getters: a missing tag, or one of another type, gives the default.
  bool GetBoolean(const char* path, bool fallback, bool warn = false) const;    // type 3, non-zero
  int32_t GetInteger(const char* path, int32_t fallback, bool warn = false) const;  // type 3
  float GetReal(const char* path, float fallback, bool warn = false) const;     // type 4 only
  const char* GetString(const char* path, const char* fallback, bool warn = false) const;  // type 5

  // Deep copy of every root into a new document (null on failure).
  zMetaFile* Clone() const;

  // Clears the document, sets its file name and reads the file. True on success.
  bool Load(const zString& file, const zMetaLoadOptions* options = nullptr);
  // Parses ZML text held in memory (never compressed), named name in
  // messages. The bytes are kept by the document.
  bool Parse(std::vector<uint8_t> bytes, const zString& name, const zMetaLoadOptions* options = nullptr);
  bool Parse(const char* text, size_t size, const zString& name, const zMetaLoadOptions* options = nullptr);
  // Writes the header and every root tag. True on success.
  bool Save(const zString& file) const;
  // The text Save would write (uncompressed).
  bool SaveToText(std::string& text) const;

  // Parser storage for this document (created on demand).
  zMetaArena* Arena();

  // After the last Load or Parse: the byte offset into the text (after
  // decompression) where reading stopped on an error, -1 when it did not
  // stop on the text; and how many comments it skipped (a saved document
  // has none).
  int64_t ErrorOffset() const { return error_offset_; }
  int32_t CommentCount() const { return comment_count_; }
  void NoteParse(int64_t error_offset, int32_t comments) {
    error_offset_ = error_offset;
    comment_count_ = comments;
  }

 private:
  zMetaTagList roots_;
  zString file_name_;
  zMetaArena* arena_ = nullptr;
  int64_t error_offset_ = -1;
  int32_t comment_count_ = 0;
};

// The engine's loader and saver, as the rest of the engine calls them.
class zMetaParser {
 public:
  static bool Load(const zString& file, zMetaFile& document, const zMetaLoadOptions* options = nullptr);
  // A new document read from the file, or null (caller owns it).
  static zMetaFile* Load(const zString& file, const zMetaLoadOptions* options = nullptr);
  static bool Save(const zString& file, const zMetaFile& document);
};

// --- configuration files ----------------------------------------------------------
// Prefix put before every name ending in "conf" (any case) when loading or
// saving; empty unless set. A leading "disc:" stays in front of the prefix.
void zMetaSetConfigDirectory(const char* prefix);
const zString& zMetaConfigDirectory();
zString zMetaMapConfigName(const zString& file);
// True for the names whose documents are stored zlib-compressed.
bool zMetaIsCompressedName(const zString& file);
// zlib helpers of compressed documents. Inflate grows its output (up to
// 256 MiB); deflate uses level 5 into a compressBound-sized buffer.
bool zMetaInflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
bool zMetaDeflate(const void* data, size_t size, std::vector<uint8_t>& out);
