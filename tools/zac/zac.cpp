// zac: the archive builder and inspector for people who ship game data.
//
//   zac pack DIR OUT.zac [--level N] [--index OUT.idx | --no-index]
//                        [--align A] [--block B] [--packed] [-v]
//   zac list FILE.zac [--index FILE.idx]
//   zac extract FILE.zac DIR [--index FILE.idx]
//   zac verify FILE.zac [--index FILE.idx | --no-index]
//
// Exit status: 0 success, 1 failure (damaged archive, unreadable input),
// 2 bad command line.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zarchive.h"
#include "framework/filesystem/zdatasetup.h"
#include "framework/tools/zarchivetools.h"
#include "kv_version.h"

namespace {

const char kHelp[] =
    "zac - pack, list, extract and verify game data archives\n"
    "\n"
    "usage (zac --version: the version):\n"
    "  zac pack DIR OUT.zac [options]   pack every file below DIR (names relative\n"
    "                                   to DIR, '/'-separated, sorted)\n"
    "      --level N       zlib level 0-9 (default 6); -1 stores everything raw;\n"
    "                      entries that do not shrink are stored raw\n"
    "      --index FILE    write the index there (default: OUT with .idx)\n"
    "      --no-index      write no index\n"
    "      --align A       align every field to A bytes (aligned layout)\n"
    "      --block B       fill the end of the file to a multiple of B bytes\n"
    "      --packed        write the packed layout (no alignment, no fill)\n"
    "  zac list FILE.zac [--index FILE.idx]\n"
    "                                   name, method, length, stored length, offset\n"
    "  zac extract FILE.zac DIR [--index FILE.idx]\n"
    "                                   write every entry below DIR\n"
    "  zac verify FILE.zac [--index FILE.idx | --no-index]\n"
    "                                   scan the archive and read every entry; names\n"
    "                                   no packer writes, unknown methods, repeated\n"
    "                                   names and a missing end marker are damage; the\n"
    "                                   index (default: FILE with .idx, when it exists)\n"
    "                                   must match every entry's name, method, offset\n"
    "                                   and lengths; exit 1 on damage\n"
    "  zac --help\n"
    "\n"
    "options for every command:\n"
    "  -v                  show every log line (default: errors and warnings)\n";

// Prints error and warning lines (all lines with -v) to stderr, as "zac:
// error: ..." without the engine's reporting names and source places.
class ConsoleSink : public zLogSink {
 public:
  // With verbose off, only lines starting with "[!] " or "[*] " are shown; lines shorter than
  // these 4-byte tags are dropped.
  bool verbose = false;
  bool bar_open = false;
  void Write(const char* line, int length) override {
    if (!verbose && !(length >= 4 && (!std::strncmp(line, "[!] ", 4) || !std::strncmp(line, "[*] ", 4)))) return;
    // A progress bar leaves the cursor mid-line after its carriage return, so that line is ended
    // first to keep the log message from being drawn over the bar.
    if (bar_open) {
      std::fputs("\n", stderr);
      bar_open = false;
    }
    const std::string text = zLogUserText(line, static_cast<size_t>(length));
    std::fprintf(stderr, "zac: %s", text.c_str());
  }
};

// Progress and the sink share this object: Progress sets bar_open while an unfinished bar is on
// screen.
ConsoleSink g_console;
// main sets this once from isatty on stderr; without a terminal Progress draws nothing, so
// redirected stderr holds no bar text.
bool g_terminal = false;

// pack, extract and verify all use this callback, and user carries the verb that is printed before
// the bar.
void Progress(void* user, int done, int total, const char* name) {
  if (!g_terminal || total <= 0) return;
  const int width = 30;
  // Multiplying in long long before dividing keeps done * width from overflowing int. For example,
  // done 3 and total 4 give 3*30/4 = 22 filled cells.
  int filled = static_cast<int>(static_cast<long long>(done) * width / total);
  char bar[width + 1];
  for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
  bar[width] = 0;
  std::string shown = name;
  // Long names keep their last 37 characters behind "...", so at most 40 characters are shown.
  // This matches the %-40s padding, which blanks out a longer name left from the previous draw.
  if (shown.size() > 40) shown = "..." + shown.substr(shown.size() - 37);
  std::fprintf(stderr, "\r%s [%s] %d/%d %-40s", static_cast<const char*>(user), bar, done, total, shown.c_str());
  g_console.bar_open = done < total;
  // On the final step the line is ended here, and bar_open is false, so the sink adds no extra
  // line break.
  if (done == total) std::fputs("\n", stderr);
  std::fflush(stderr);
}

struct Args {
  std::vector<std::string> positional;
  std::string index;
  bool index_given = false;
  bool no_index = false;
  int level = 6;
  long long alignment = 0;
  long long block = 0;
  bool packed = false;
};

// Rejects an empty string, trailing characters, overflow reported through errno, and values
// outside [low, high]; out is left unchanged on failure.
bool ParseNumber(const char* text, long long low, long long high, long long& out) {
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text, &end, 10);
  if (!text[0] || *end || errno || v < low || v > high) return false;
  out = v;
  return true;
}

int Usage(const char* message) {
  std::fprintf(stderr, "zac: %s\nTry 'zac --help'.\n", message);
  return 2;
}

int Pack(const Args& a) {
  // positional[0] is the command word, so pack needs exactly 3 positionals: pack, DIR and OUT.
  if (a.positional.size() != 3) return Usage("pack needs DIR and OUT.zac");
  zPackOptions options;
  options.level = a.level;
  options.alignment = static_cast<uint32_t>(a.alignment);
  options.block_size = static_cast<uint32_t>(a.block);
  options.packed_variant = a.packed;
  const std::string& out = a.positional[2];
  if (!a.no_index) {
    if (a.index_given) {
      options.index_file = a.index;
    } else {
      size_t dot = out.rfind('.');
      size_t slash = out.rfind('/');
      // The extension is dropped only when the last dot comes after the last slash. "out/data.zac"
      // gives "out/data.idx", while "my.dir/data" keeps its whole name and gives
      // "my.dir/data.idx".
      std::string base = (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? out.substr(0, dot) : out;
      options.index_file = base + ".idx";
    }
  }
  options.progress = Progress;
  // Progress prints user as a string, so the verb travels through the void* user pointer.
  options.user = const_cast<char*>("packing");
  if (!zPackDirectory(a.positional[1], out, options)) {
    std::fprintf(stderr, "zac: packing '%s' failed\n", a.positional[1].c_str());
    return 1;
  }
  // The summary: files, bytes in, bytes out and the ratio, read back from
  // what was written.
  zArchive archive;
  // The archive is opened with the "disc:"-prefixed path form, and the index is passed only when
  // one was written.
  const std::string data = "disc:" + out;
  const std::string index = "disc:" + options.index_file;
  if (!archive.OpenRead(zString(data.c_str()), options.index_file.empty() ? nullptr : index.c_str())) {
    std::fprintf(stderr, "zac: '%s' was written but does not read back\n", out.c_str());
    return 1;
  }
  unsigned long long bytes = 0;
  // Input bytes are the sum of every entry's uncompressed length in the index just written.
  for (int i = 0; i < archive.Index().Count(); ++i) bytes += archive.Index().At(i)->length;
  struct stat st;
  // The size on disk comes from stat, and is 0 when stat fails.
  const unsigned long long written = ::stat(out.c_str(), &st) == 0 ? static_cast<unsigned long long>(st.st_size) : 0;
  std::printf("packed %d file%s, %llu bytes into %llu bytes (%.1f%%): %s\n", archive.Index().Count(),
              archive.Index().Count() == 1 ? "" : "s", bytes, written,
              bytes ? 100.0 * static_cast<double>(written) / static_cast<double>(bytes) : 100.0, out.c_str());
  return 0;
}

bool OpenArchive(zArchive& archive, const Args& a) {
  std::string data = "disc:" + a.positional[1];
  std::string index = "disc:" + a.index;
  // Without --index no index is given to OpenRead, unlike verify, which looks for one beside the
  // archive.
  if (!archive.OpenRead(zString(data.c_str()), a.index_given ? index.c_str() : nullptr)) {
    std::fprintf(stderr, "zac: '%s' is not a readable archive\n", a.positional[1].c_str());
    return false;
  }
  return true;
}

int List(const Args& a) {
  if (a.positional.size() != 2) return Usage("list needs FILE.zac");
  zArchive archive;
  if (!OpenArchive(archive, a)) return 1;
  const zArchiveIndex& index = archive.Index();
  std::printf("%-6s %12s %12s %12s  %s\n", "method", "length", "stored", "offset", "name");
  for (int i = 0; i < index.Count(); ++i) {
    const zArchiveEntry* e = index.At(i);
    // Method 1 is shown as zlib and any other value as raw; for raw entries the stored length
    // shown is the length itself.
    std::printf("%-6s %12u %12u %12u  %s\n", e->method == 1 ? "zlib" : "raw", e->length,
                e->method == 1 ? e->compressed_length : e->length, e->offset, e->name.CStr());
  }
  std::printf("%d entries, %s layout", index.Count(), archive.IsAligned() ? "aligned" : "packed");
  if (archive.IsAligned()) std::printf(" (alignment %u, block %u)", archive.Alignment(), archive.BlockSize());
  std::printf("\n");
  // The listing is printed even for a damaged archive, but the exit status is then 1.
  return archive.IsDamaged() ? 1 : 0;
}

int Extract(const Args& a) {
  if (a.positional.size() != 3) return Usage("extract needs FILE.zac and DIR");
  zArchive archive;
  if (!OpenArchive(archive, a)) return 1;
  bool ok = zExtractArchive(archive, a.positional[2], Progress, const_cast<char*>("extracting"));
  // Damage found while extracting turns an otherwise successful run into exit 1.
  if (archive.IsDamaged()) {
    std::fprintf(stderr, "zac: the archive is damaged; only the readable entries were extracted\n");
    ok = false;
  }
  return ok ? 0 : 1;
}

int Verify(const Args& a) {
  if (a.positional.size() != 2) return Usage("verify needs FILE.zac");
  const std::string& archive = a.positional[1];
  std::string index;
  // An explicit --index is used even when the file is missing, so that verify reports it as
  // unreadable. Otherwise the index beside the archive is used only if it exists, and with
  // --no-index the index stays empty.
  if (a.index_given) {
    index = a.index;
  } else if (!a.no_index) {
    std::string beside = zArchiveIndexPath(zString(archive.c_str())).CStr();
    if (access(beside.c_str(), F_OK) == 0) index = beside;
  }
  zVerifyReport report;
  // ok alone decides the exit status; the report fields only choose which messages are printed,
  // and one archive can produce several of them.
  bool ok = zVerifyArchive(archive, index, report, Progress, const_cast<char*>("verifying"));
  const char* name = archive.c_str();
  // When the archive cannot be opened at all, only this message is printed and none of the other
  // findings.
  if (!report.opened) {
    std::fprintf(stderr, "zac: %s: not a readable archive (unknown or cut header)\n", name);
    return 1;
  }
  if (report.damaged) std::fprintf(stderr, "zac: %s: damaged records (cut or impossible lengths)\n", name);
  if (report.bad_entries)
    std::fprintf(stderr, "zac: %s: %d of %d entries failed to read or inflate\n", name, report.bad_entries,
                 report.entries);
  if (!report.end_marker) std::fprintf(stderr, "zac: %s: no end marker (the archive is truncated)\n", name);
  if (report.unsafe_names) std::fprintf(stderr, "zac: %s: %d names no packer writes\n", name, report.unsafe_names);
  if (report.unknown_methods)
    std::fprintf(stderr, "zac: %s: %d entries with an unknown method\n", name, report.unknown_methods);
  if (report.duplicate_names)
    std::fprintf(stderr, "zac: %s: %d entries shadowed by an earlier one of the same name\n", name,
                 report.duplicate_names);
  if (report.index_unreadable) std::fprintf(stderr, "zac: %s: index '%s' cannot be read\n", name, index.c_str());
  if (report.index_damaged)
    std::fprintf(stderr, "zac: %s: index '%s' holds unknown methods or entries outside the archive\n", name,
                 index.c_str());
  if (report.index_differences)
    std::fprintf(stderr, "zac: %s: %d differences from index '%s'\n", name, report.index_differences, index.c_str());
  if (!ok) return 1;
  if (report.index_used)
    std::printf("%s: %d entries, all intact, matching index '%s'\n", name, report.entries, index.c_str());
  else
    std::printf("%s: %d entries, all intact (no index)\n", name, report.entries);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Descriptor 2 is stderr, and progress bars are drawn only when it is a terminal.
  g_terminal = isatty(2) == 1;
  // The sink is added before any command runs, so the commands' log lines pass through its filter.
  zLogStream::AddSink(&g_console);
  Args a;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // value takes the next argument and advances i, or gives null when the option is the last
    // argument.
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) return nullptr;
      (void)what;
      return argv[++i];
    };
    long long n = 0;
    // --help and --version act at once wherever they appear, and the remaining arguments are
    // ignored.
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("zac %s\n", KV_VERSION);
      return 0;
    } else if (arg == "-v") {
      g_console.verbose = true;
    } else if (arg == "--index") {
      const char* v = value("--index");
      if (!v || !*v) return Usage("--index needs a file name");
      a.index = v;
      a.index_given = true;
    } else if (arg == "--no-index") {
      a.no_index = true;
    } else if (arg == "--level") {
      const char* v = value("--level");
      if (!v || !ParseNumber(v, -1, 9, n)) return Usage("--level needs a number from -1 to 9");
      a.level = static_cast<int>(n);
    } else if (arg == "--align") {
      const char* v = value("--align");
      // ParseNumber writes straight into a.alignment and a.block, which stay 0 unless given.
      if (!v || !ParseNumber(v, 0, 1 << 20, a.alignment)) return Usage("--align needs a number from 0 to 1048576");
    } else if (arg == "--block") {
      const char* v = value("--block");
      if (!v || !ParseNumber(v, 0, 1 << 24, a.block)) return Usage("--block needs a number from 0 to 16777216");
    } else if (arg == "--packed") {
      a.packed = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage(("unknown option " + arg).c_str());
    } else {
      a.positional.push_back(arg);
    }
  }
  // These checks run only after every argument has been read, so the order of options does not
  // matter.
  if (a.positional.empty()) return Usage("missing command");
  if (a.packed && (a.alignment || a.block)) return Usage("--packed takes no --align or --block");
  if (a.no_index && a.index_given) return Usage("--index and --no-index exclude each other");
  const std::string& command = a.positional[0];
  int rc;
  if (command == "pack") rc = Pack(a);
  else if (command == "list") rc = List(a);
  else if (command == "extract") rc = Extract(a);
  else if (command == "verify") rc = Verify(a);
  else rc = Usage(("unknown command " + command).c_str());
  zLogStream::RemoveSink(&g_console);
  return rc;
}
