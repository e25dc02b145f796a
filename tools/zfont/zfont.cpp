// zfont: raster fonts for the engine's text writer from TrueType fonts.
//
//   zfont FONT.ttf OUT [--size N] [--ranges LIST] [--padding N] [--page W[xH]]
//   zfont --help | --version
//
// Writes the description OUT.zml and the pages OUT_00.tga, OUT_01.tga, ...
// (the writer font's description path and picture base path).
// Exit codes: 0 done, 1 the font could not be read or the output written,
// 2 bad command line.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kv_version.h"

#include "tools/zfont/zfontraster.h"

namespace {

// Goes to stdout with exit 0 for --help, and to stderr with exit 2 through Usage.
const char* kUsage =
    "usage: zfont FONT.ttf OUT [options]\n"
    "  renders a TrueType font into raster font pages OUT_00.tga, OUT_01.tga, ...\n"
    "  and their description OUT.zml\n"
    "options:\n"
    "  --size N         pixel size of the em, 4 to 256 (default 32)\n"
    "  --ranges LIST    character codes, e.g. 32-126,160-255 (the default: Latin-1)\n"
    "  --padding N      empty pixels around each character, 0 to 16 (default 1)\n"
    "  --page W[xH]     page size in pixels, 16 to 4096 (default 512x512)\n"
    "  --help           this text\n"
    "  --version        the tool's version\n"
    "exit codes: 0 done, 1 input or output failed, 2 bad command line\n";

// Always returns 2, so each command-line error can be written as return Usage(...); a null problem
// prints the usage text alone.
int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "zfont: %s\n", problem);
  std::fputs(kUsage, stderr);
  return 2;
}

// A whole decimal number within [low, high].
bool Number(const char* text, int32_t low, int32_t high, int32_t& out) {
  // Null, empty, longer than six characters or containing any non-digit (so no sign or spaces) is
  // rejected before atoi; the six-digit cap keeps the value at most 999999, so "99999999" fails
  // here rather than overflowing.
  if (!text || !*text || std::strlen(text) > 6 || std::strspn(text, "0123456789") != std::strlen(text)) return false;
  out = std::atoi(text);
  return out >= low && out <= high;
}

}  // namespace

int main(int argc, char** argv) {
  // --help, -h and --version are only recognised as the first argument; elsewhere, a "--" word
  // falls into the unknown-option branch below.
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("zfont %s\n", KV_VERSION);
    return 0;
  }
  zFontOptions options;
  const char* font = nullptr;
  const char* out = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // The next argument, or null at the end; an option that consumes it skips past it with ++i.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (std::strcmp(arg, "--size") == 0) {
      if (!Number(value, kFontMinSize, kFontMaxSize, options.size)) return Usage("--size takes 4 to 256");
      ++i;
    } else if (std::strcmp(arg, "--padding") == 0) {
      if (!Number(value, 0, kFontMaxPadding, options.padding)) return Usage("--padding takes 0 to 16");
      ++i;
    } else if (std::strcmp(arg, "--ranges") == 0) {
      if (!value || !zFontParseRanges(value, options.ranges)) return Usage("--ranges takes codes 0 to 255, as 32-126,160-255");
      ++i;
    } else if (std::strcmp(arg, "--page") == 0) {
      // Without an 'x' the height repeats the width, so "64" means 64x64 and "64x32" is split in
      // two; a missing value becomes the empty string, which Number rejects.
      std::string text = value ? value : "";
      const size_t x = text.find('x');
      const std::string w = text.substr(0, x), h = x == std::string::npos ? w : text.substr(x + 1);
      if (!Number(w.c_str(), kFontMinPage, kFontMaxPage, options.page_width) ||
          !Number(h.c_str(), kFontMinPage, kFontMaxPage, options.page_height))
        return Usage("--page takes W or WxH, 16 to 4096 pixels");
      ++i;
    } else if (arg[0] == '-' && arg[1] == '-') {
      return Usage((std::string("unknown option ") + arg).c_str());
    } else if (!font) {
      font = arg;
    } else if (!out) {
      out = arg;
    } else {
      return Usage("too many arguments");
    }
  }
  // Missing paths print the usage text with no problem line.
  if (!font || !out) return Usage(nullptr);
  // One base names both outputs: base.zml for the description and base_00.tga, base_01.tga, ...
  // for the pages.
  const std::string base = out;
  zFontResult result;
  std::string error;
  // Any failure inside the build is exit 1, reported with the font path and the build's message.
  if (!zFontBuild(font, base + ".zml", base, options, result, error)) {
    std::fprintf(stderr, "zfont: %s: %s\n", font, error.c_str());
    return 1;
  }
  // The test looks for "N characters" in this line.
  std::printf("%s.zml: %d characters on %d page(s), %d missing from the font\n", base.c_str(), result.glyphs,
              result.pages, result.missing);
  return 0;
}
