#pragma once
// Shared helpers of the metafile tests.

#include <string>

#include "framework/metafile/zmetafile.h"

namespace zmltest {

// Parses text (the header is added unless the text starts with "<ZML").
inline bool Parse(zMetaFile& doc, const std::string& body, const zMetaLoadOptions* options = nullptr) {
  std::string text = body.rfind("<ZML", 0) == 0 ? body : "<ZML=1.0>\n" + body;
  return doc.Parse(text.data(), text.size(), "test.zml", options);
}

inline std::string Saved(const zMetaFile& doc) {
  std::string text;
  if (!doc.SaveToText(text)) return "<save failed>";
  return text;
}

}  // namespace zmltest
