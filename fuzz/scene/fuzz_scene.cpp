// Scene files: read a <Scene> into an empty scene with every flag (items,
// links, skins, groups, globals), then write it back and read that again.
#include <cstddef>
#include <cstdint>

#include "core/korvane.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"
#include "manager/zscene.h"
#include "manager/zsceneio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  zMetaFile document;
  if (!document.Parse(reinterpret_cast<const char*>(data), size, zString("fuzz.zms"))) return 0;
  zMetaTag* root = document.Resolve(document.Roots().First());
  if (!root) return 0;
  static Korvane engine;
  zScene scene(&engine, nullptr);
  if (!zSceneFromMetaTagStoreGroup(scene, &document, root, true, kFlagLoadAll)) return 0;
  // Every file UID maps inside the counter the read reserved.
  for (zMItem* item : scene.Items())
    if (item && (item->UID() < 0 || item->UID() >= scene.NextUID())) __builtin_trap();
  zMetaFile out;
  zMetaTag* written = zSceneAsMetaTag(scene, &out);
  if (!written) __builtin_trap();
  zScene copy(&engine, nullptr);
  if (!zSceneFromMetaTagStoreGroup(copy, &out, written, false, kFlagLoadAll)) __builtin_trap();
  delete written;
  return 0;
}
