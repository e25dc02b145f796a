// zml: a command-line companion for people who write game data.
//
//   zml check FILE...            parse; print every warning and error; exit 1 if any file fails
//   zml get FILE PATH            print the tag a path query finds (A:B:C;), with its type
//   zml format FILE [-o OUT]     load and write back in canonical form (stdout without -o)
//   zml pack FILE.conf           compress a text configuration document in place
//   zml unpack FILE.conf         turn a compressed configuration document back into text

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zwholefile.h"
#include "framework/metafile/zmetafile.h"
#include "kv_version.h"

namespace {

const char* kUsage =
    "usage: zml COMMAND ...   (zml --version: the version)\n"
    "  check FILE...          parse each file, print every warning and error;\n"
    "                         exit 1 if any file fails to load\n"
    "  get FILE PATH          print the tag found by a path query (A:B:C;) with its type;\n"
    "                         shortcuts on the way are followed; exit 1 when not found\n"
    "  format FILE [-o OUT] [--drop-comments]\n"
    "                         load and save through the saver (canonical form);\n"
    "                         writes to standard output without -o. Comments are not\n"
    "                         kept: a file with comments is not overwritten (-o FILE)\n"
    "                         unless --drop-comments is given\n"
    "  pack FILE.conf         compress a text document in place (names of at least 13\n"
    "                         bytes ending in \".conf\", other than \"brisquel.conf\")\n"
    "  unpack FILE.conf       inflate such a document back to text, in place\n"
    "  --help                 this text\n";

// Prints every log line on stderr as its user reads it ("FILE: error: ..."),
// without the engine's reporting names and source places. The parser's
// errors wait for Report, which places them at their line and column.
class PrefixSink : public zLogSink {
 public:
  explicit PrefixSink(const char* file) : file_(file) { zLogStream::AddSink(this); }
  ~PrefixSink() override {
    zLogStream::Flush();
    zLogStream::RemoveSink(this);
  }
  void Write(const char* line, int length) override {
    std::string text = zLogUserText(line, static_cast<size_t>(length));
    // "In file 'X': " repeats the name every line already starts with.
    const std::string in_file = std::string("In file '") + file_ + "': ";
    const size_t at = text.find(in_file);
    if (at != std::string::npos) text.erase(at, in_file.size());
    if (text.rfind("error: ", 0) == 0) {
      errors_.push_back(text);
      return;
    }
    std::fprintf(stderr, "%s: %s", file_, text.c_str());
  }
  // After a load: the held errors, the first placed at the line and column
  // where reading stopped (when the document knows it).
  void Report(const zMetaFile& document) {
    zLogStream::Flush();
    int64_t line = 0, column = 0;
    const bool placed = document.ErrorOffset() >= 0 && Place(document.ErrorOffset(), line, column);
    for (size_t i = 0; i < errors_.size(); ++i) {
      if (i == 0 && placed)
        std::fprintf(stderr, "%s:%lld:%lld: %s", file_, static_cast<long long>(line), static_cast<long long>(column),
                     errors_[i].c_str());
      else
        std::fprintf(stderr, "%s: %s", file_, errors_[i].c_str());
    }
    errors_.clear();
  }

 private:
  // Line and column (from 1; the column counts bytes) of an offset into the
  // file's text (inflated first for a compressed name).
  bool Place(int64_t offset, int64_t& line, int64_t& column) const {
    std::vector<uint8_t> bytes, text;
    if (!zReadWholeFile(file_, bytes)) return false;
    if (zMetaIsCompressedName(file_)) {
      if (!zMetaInflate(bytes.data(), bytes.size(), text)) return false;
      bytes.swap(text);
    }
    if (offset > static_cast<int64_t>(bytes.size())) return false;
    line = 1;
    column = 1;
    for (int64_t i = 0; i < offset; ++i) {
      if (bytes[static_cast<size_t>(i)] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return true;
  }

  const char* file_;
  std::vector<std::string> errors_;
};

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int Check(int argc, char** argv) {
  if (argc < 3) return Usage();
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    PrefixSink sink(argv[i]);
    zMetaFile doc;
    const bool loaded = doc.Load(argv[i]);
    sink.Report(doc);
    if (loaded) {
      std::printf("%s: ok, %d root tag%s\n", argv[i], doc.Roots().Count(), doc.Roots().Count() == 1 ? "" : "s");
    } else {
      std::printf("%s: failed\n", argv[i]);
      status = 1;
    }
  }
  return status;
}

void PrintValue(const zMetaTag* tag) {
  std::printf("%s ", zMetaTypeName(tag->Type()));
  switch (tag->Type()) {
    case TagType_Node: std::printf("(%d children)\n", tag->Children().Count()); break;
    case TagType_Integer: std::printf("%d\n", tag->Integer()); break;
    case TagType_Real: std::printf("%f\n", static_cast<double>(tag->Real())); break;
    case TagType_String: std::printf("\"%.*s\"\n", tag->TextLength(), tag->Text()); break;
    case TagType_Shortcut: std::printf("@\"%.*s\"\n", tag->TextLength(), tag->Text()); break;
    case TagType_Binary:
      std::printf("%d bytes (%s, %d encoded)\n", tag->BinarySize(),
                  tag->BinaryEncoding() == kMetaEncodingYEnc ? "yEnc" : "line encoding", tag->BinaryEncodedSize());
      break;
    default: std::printf("\n"); break;
  }
}

int Get(int argc, char** argv) {
  if (argc != 4) return Usage();
  PrefixSink sink(argv[2]);
  zMetaFile doc;
  const bool loaded = doc.Load(argv[2]);
  sink.Report(doc);
  if (!loaded) return 1;
  zMetaTag* tag = doc.GetTag(argv[3], true);
  if (!tag) {
    std::fprintf(stderr, "%s: '%s' not found\n", argv[2], argv[3]);
    return 1;
  }
  std::printf("%s: ", tag->Name());
  PrintValue(tag);
  if (tag->Type() == TagType_Shortcut) {
    zMetaTag* target = doc.Resolve(tag);
    if (!target) {
      std::fprintf(stderr, "%s: shortcut '%s' does not resolve\n", argv[2], tag->Text());
      return 1;
    }
    std::printf("  -> %s: ", target->Name());
    PrintValue(target);
  }
  return 0;
}

bool SameFile(const char* a, const char* b) {
  struct stat sa, sb;
  return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int Format(int argc, char** argv) {
  const char* in = nullptr;
  const char* out = nullptr;
  bool drop_comments = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--drop-comments") == 0) {
      drop_comments = true;
    } else if (std::strcmp(argv[i], "-o") == 0) {
      if (++i >= argc || out) return Usage();
      out = argv[i];
    } else if (!in) {
      in = argv[i];
    } else {
      return Usage();
    }
  }
  if (!in) return Usage();
  PrefixSink sink(in);
  zMetaFile doc;
  const bool loaded = doc.Load(in);
  sink.Report(doc);
  if (!loaded) return 1;
  // The saver writes no comments: a file is never overwritten with its own
  // comments gone unless asked.
  if (doc.CommentCount() > 0) {
    if (out && SameFile(in, out) && !drop_comments) {
      std::fprintf(stderr,
                   "%s: has %d comment%s that format would drop; not overwritten (write elsewhere with -o, or "
                   "add --drop-comments)\n",
                   in, doc.CommentCount(), doc.CommentCount() == 1 ? "" : "s");
      return 1;
    }
    std::fprintf(stderr, "%s: warning: %d comment%s not kept in the formatted text\n", in, doc.CommentCount(),
                 doc.CommentCount() == 1 ? "" : "s");
  }
  if (out) return doc.Save(out) ? 0 : 1;
  std::string text;
  if (!doc.SaveToText(text)) return 1;
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}

// pack / unpack keep the text exactly as written (comments included); the
// document is parsed only to make sure what is written will load.
int Pack(int argc, char** argv, bool pack) {
  if (argc != 3) return Usage();
  const char* file = argv[2];
  PrefixSink sink(file);
  if (!zMetaIsCompressedName(file)) {
    std::fprintf(stderr,
                 "%s: not a compressed configuration name (at least 13 bytes, ending in \".conf\", "
                 "not \"brisquel.conf\")\n",
                 file);
    return 1;
  }
  std::vector<uint8_t> bytes, text, result;
  if (!zReadWholeFile(file, bytes)) return 1;
  if (pack) {
    text = bytes;
  } else if (!zMetaInflate(bytes.data(), bytes.size(), text)) {
    std::fprintf(stderr, "%s: not a compressed document\n", file);
    return 1;
  }
  zMetaFile doc;
  const bool parsed = doc.Parse(reinterpret_cast<const char*>(text.data()), text.size(), file);
  sink.Report(doc);
  if (!parsed) {
    std::fprintf(stderr, "%s: %s\n", file, pack ? "not a valid ZML text (already packed?)" : "does not hold valid ZML");
    return 1;
  }
  if (pack) {
    if (!zMetaDeflate(text.data(), text.size(), result)) return 1;
  } else {
    result.swap(text);
  }
  return zWriteWholeFile(file, result.data(), result.size()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const char* command = argv[1];
  if (!std::strcmp(command, "--version")) {
    std::printf("zml %s\n", KV_VERSION);
    return 0;
  }
  if (!std::strcmp(command, "--help") || !std::strcmp(command, "-h") || !std::strcmp(command, "help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!std::strcmp(command, "check")) return Check(argc, argv);
  if (!std::strcmp(command, "get")) return Get(argc, argv);
  if (!std::strcmp(command, "format")) return Format(argc, argv);
  if (!std::strcmp(command, "pack")) return Pack(argc, argv, true);
  if (!std::strcmp(command, "unpack")) return Pack(argc, argv, false);
  std::fprintf(stderr, "zml: unknown command '%s'\n", command);
  return Usage();
}
