// Fuzz target over the material reader and writer.
//
// Every root of the document is read as a material (textures come from the
// engine's resource set; missing files give empty textures). Beyond "no
// crash", it checks that what the writer produces reads back, and that the
// written form is stable: reading it and writing again gives the same tags
// and the same non-real values (reals pass through the document's decimal
// text, which may round large values).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/korvane.h"
#include "core/zmaterial.h"
#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"

namespace {

// The tag tree's names, types and non-real values.
void Shape(const zMetaTag* tag, std::string& out) {
  out += tag->Name();
  out += '/';
  out += std::to_string(tag->Type());
  if (tag->Is(TagType_Integer)) out += '=' + std::to_string(tag->Integer());
  if (tag->Is(TagType_String)) out += '=' + std::string(tag->Text());
  out += '(';
  for (const zMetaTag* c : tag->Children()) Shape(c, out);
  out += ')';
}

// Writes the material as a ZML document text (and its shape); false when it
// cannot.
bool WriteText(const zMaterial& m, std::string& text, std::string* shape = nullptr) {
  zMetaFile doc;
  zMetaTag* tag = m.AsMetaTag();
  if (!tag) return false;
  doc.AddRoot(tag);
  if (shape) Shape(tag, *shape);
  return doc.SaveToText(text);
}

bool ReadText(zMaterial& m, const std::string& text) {
  zMetaFile doc;
  if (!doc.Parse(text.data(), text.size(), "written.zml") || !doc.Roots().First()) return false;
  return m.FromMetaTag(doc.Roots().First());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Korvane* engine = new Korvane();
  zMetaFile doc;
  if (!doc.Parse(reinterpret_cast<const char*>(data), size, "input.zml")) return 0;
  int roots = 0;
  for (zMetaTag* root : doc.Roots()) {
    if (++roots > 8) break;
    std::string first, second, third, second_shape, third_shape;
    {
      zMaterial m(engine);
      if (!m.FromMetaTag(root)) continue;
      m.Setup();
      (void)m.ComparisonKey();
      if (!WriteText(m, first)) continue;
    }
    {
      zMaterial m(engine);
      if (!ReadText(m, first)) abort();  // the writer's output must read back
      if (!WriteText(m, second, &second_shape)) abort();
    }
    {
      zMaterial m(engine);
      if (!ReadText(m, second)) abort();
      if (!WriteText(m, third, &third_shape)) abort();
    }
    if (second_shape != third_shape) {
      fprintf(stderr, "Written:\n%s\nWritten again:\n%s\n", second.c_str(), third.c_str());
      abort();
    }
  }
  engine->DeleteAllResources();
  return 0;
}
