/*
 * Builds whole-file saving and loading on the two virtual tag conversions, each time through a
 * fresh document. Every step short-circuits, so a failed build or load skips the save or the read
 * after it.
 */
#include "framework/metafile/zmetaserializable.h"

#include "framework/metafile/zmetafile.h"

bool zMetaSerializable::AsMetaFile(zMetaFile* document) {
  if (!document) return false;
  zMetaTag* tag = AsMetaTag(document);
  return tag && document->AddRoot(tag);
}

bool zMetaSerializable::SaveToFile(const zString& file) {
  zMetaFile document;
  return AsMetaFile(&document) && document.Save(file);
}

bool zMetaSerializable::FromMetaFile(zMetaFile* document) {
  if (!document || !document->Roots().First()) return false;
  zMetaTag* root = document->Resolve(document->Roots().First());
  return root && FromMetaTag(document, root);
}

bool zMetaSerializable::FromFile(const zString& file) {
  zMetaFile document;
  return document.Load(file) && FromMetaFile(&document);
}
