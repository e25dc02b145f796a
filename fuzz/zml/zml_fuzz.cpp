// Fuzz target over the ZML document parser.
//
// Includes are served from memory: "self.zml" is the input itself (so
// recursion is exercised), "leaf.zml" a small fixed document, anything else
// is missing. Beyond "no crash", it checks that whatever the saver accepts
// reads back, and that its canonical form reads back to the same tree.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetavalues.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
};

bool ReadFromMemory(void* user, const zString& name, std::vector<uint8_t>& bytes) {
  const Input* input = static_cast<const Input*>(user);
  if (name == "self.zml") {
    bytes.assign(input->data, input->data + input->size);
    return true;
  }
  if (name == "leaf.zml") {
    static const char leaf[] = "<ZML=1.0>\n<Leaf=\"l\">\n<Link=@\"Leaf;\">\n";
    bytes.assign(leaf, leaf + sizeof leaf - 1);
    return true;
  }
  return false;
}

void Exercise(zMetaFile& doc, const zMetaTagList& list, int depth) {
  for (zMetaTag* tag : list) {
    zMetaTag* target = doc.Resolve(tag);
    (void)target;
    switch (tag->Type()) {
      case TagType_Binary: {
        std::vector<uint8_t> out(static_cast<size_t>(tag->BinarySize()) + 1);
        tag->GetBinary(out.data(), tag->BinarySize());
        break;
      }
      case TagType_String:
      case TagType_Shortcut:
        doc.GetTag(tag->Text(), true);
        break;
      case TagType_Node: {
        zVector v;
        zMatrix4 m;
        zOBB box;
        zMetaReadVector(tag, v);
        zMetaReadMatrix4(tag, m, &doc);
        zMetaReadOBB(tag, box, &doc);
        if (depth < 64) Exercise(doc, tag->Children(), depth + 1);
        break;
      }
      default:
        break;
    }
  }
}

// Same shape, names, types and values; reals may move by float rounding (the
// reader accumulates digits in single precision).
bool SameTree(const zMetaTagList& a, const zMetaTagList& b) {
  if (a.Count() != b.Count()) return false;
  for (zMetaTag *x = a.First(), *y = b.First(); x; x = x->Next(), y = y->Next()) {
    if (x->NameLength() != y->NameLength() || std::memcmp(x->Name(), y->Name(), x->NameLength()) != 0) return false;
    if (x->Type() != y->Type()) return false;
    switch (x->Type()) {
      case TagType_Integer:
        if (x->Integer() != y->Integer()) return false;
        break;
      case TagType_Real: {
        float d = x->Real() - y->Real(), m = std::fabs(x->Real()) > 1.0f ? std::fabs(x->Real()) : 1.0f;
        if (std::fabs(d) > m * 1e-5f) return false;
        break;
      }
      case TagType_String:
      case TagType_Shortcut:
        if (x->TextLength() != y->TextLength() || std::memcmp(x->Text(), y->Text(), x->TextLength()) != 0) return false;
        break;
      case TagType_Binary:
        if (x->BinarySize() != y->BinarySize() || x->BinaryEncodedSize() != y->BinaryEncodedSize() ||
            x->BinaryEncoding() != y->BinaryEncoding() ||
            std::memcmp(x->BinaryText(), y->BinaryText(), x->BinaryEncodedSize()) != 0)
          return false;
        break;
      case TagType_Node:
        if (!SameTree(x->Children(), y->Children())) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input{data, size};
  zMetaLoadOptions options;
  options.read = ReadFromMemory;
  options.user = &input;
  zMetaFile doc;
  doc.Parse(reinterpret_cast<const char*>(data), size, "fuzz.zml", &options);
  Exercise(doc, doc.Roots(), 0);

  // Saved text always reads back. The first save may still change form (a
  // node whose children are all undefined reads back as a plain tag); from
  // then on the text is stable.
  std::string text;
  if (doc.SaveToText(text)) {
    zMetaFile back, again;
    std::string second, third;
    if (!back.Parse(text.data(), text.size(), "saved.zml", &options)) __builtin_trap();
    if (!back.SaveToText(second)) __builtin_trap();
    if (!again.Parse(second.data(), second.size(), "saved2.zml", &options)) __builtin_trap();
    if (!again.SaveToText(third) || !SameTree(back.Roots(), again.Roots())) __builtin_trap();
  }
  zMetaFile* clone = doc.Clone();
  delete clone;
  return 0;
}
