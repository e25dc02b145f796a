#pragma once
// zMetaSerializable: base of every engine object stored as ZML (project,
// scene, 2D scene, geometry, ...). Derived classes implement FromMetaTag and
// AsMetaTag; the file operations are built on them. Further virtual
// operations of derived classes come after these.

#include "framework/data_structure/zstring.h"

class zMetaFile;
class zMetaTag;

class zMetaSerializable {
 public:
  // Reads the object from tag; the document serves as shortcut root.
  virtual bool FromMetaTag(zMetaFile* document, zMetaTag* tag) = 0;
  // Builds the object's tag (caller owns it), or null.
  virtual zMetaTag* AsMetaTag(zMetaFile* document) = 0;
  // Appends AsMetaTag's result to the document's roots; false when null.
  virtual bool AsMetaFile(zMetaFile* document);
  // A new empty document, AsMetaFile, then save.
  virtual bool SaveToFile(const zString& file);
  // The document's first root (shortcuts resolved) read with FromMetaTag;
  // false when the document has no root.
  virtual bool FromMetaFile(zMetaFile* document);
  // A new empty document, load, then FromMetaFile.
  virtual bool FromFile(const zString& file);
  virtual ~zMetaSerializable() = default;
};
