// Fuzz target over the shader map reader and the block type rules.
//
// Every root is read as a shader map; every reachable block's type and
// prefix are asked for. What the writer produces must read back, and
// writing that again must give the same text (the written form is stable).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/korvane.h"
#include "core/zshadermap.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"

namespace {

bool WriteText(const zShaderMap& map, std::string& text) {
  zMetaFile doc;
  zMetaTag* tag = map.AsMetaTag();
  if (!tag) return false;
  doc.AddRoot(tag);
  return doc.SaveToText(text);
}

bool ReadText(Korvane* engine, zShaderMap& map, const std::string& text) {
  zMetaFile doc;
  if (!doc.Parse(text.data(), text.size(), "written.zml") || !doc.Roots().First()) return false;
  return map.FromMetaTag(engine, doc.Roots().First());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Korvane* engine = new Korvane();
  zMetaFile doc;
  if (!doc.Parse(reinterpret_cast<const char*>(data), size, "input.zml")) return 0;
  int roots = 0;
  for (zMetaTag* root : doc.Roots()) {
    if (++roots > 8) break;
    std::string first, second, third;
    {
      zShaderMap map;
      if (!map.FromMetaTag(engine, root)) continue;
      for (zShaderBlock* b : map.ReachableBlocks()) {
        (void)b->OutputType();
        (void)b->Prefix();
      }
      if (!WriteText(map, first)) continue;
    }
    zShaderMap again;
    if (!ReadText(engine, again, first)) abort();
    if (!WriteText(again, second)) abort();
    zShaderMap third_map;
    if (!ReadText(engine, third_map, second)) abort();
    if (!WriteText(third_map, third)) abort();
    if (second != third) {
      fprintf(stderr, "Written:\n%s\nWritten again:\n%s\n", second.c_str(), third.c_str());
      abort();
    }
  }
  engine->DeleteAllResources();
  return 0;
}
