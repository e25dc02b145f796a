#pragma once
// Common value tags: the math values many schemas store (positions,
// rotations, colours, bounds), written and read by one set of functions.
//
// Writers name the tag (the schema's field name, else the default name shown)
// and add real children (type 4) in this order:
//   vector      "Vector"     X Y Z [W]
//   2D vector   "Vector2"    X Y
//   quaternion  "Quaternion" X Y Z W
//   3x3 matrix  "Mtx3"       R0 R1 R2: vectors, Ri = (s[i], s[3+i], s[6+i])
//   4x4 matrix  "Mtx4"       R0..R3: vectors with W, Ri = (s[i], s[4+i], s[8+i], s[12+i])
//   min-max     "MinMax"     Min Max
//   AABB        "AABB"       Position (centre) Scale (full extents)
//   OBB         "OBB"        Position Scale Matrix (3x3)
// Readers take children by position and never look at names. A component
// read from a real is its value, from an integer the integer converted, from
// anything else -999. Readers return false when a tag has too few children
// (the components read so far stay stored). Where a document is given,
// shortcut children are resolved from its roots.

#include <cstdint>

#include "framework/math/zmathtypes.h"

class zMetaFile;
class zMetaTag;

// --- writers: a new tag (null when allocation fails); the caller links it.
zMetaTag* zMetaVectorTag(const zVector& v, const char* name = nullptr, bool with_w = false);
zMetaTag* zMetaVector2Tag(const zVector2& v, const char* name = nullptr);
zMetaTag* zMetaQuaternionTag(const zQuaternion& q, const char* name = nullptr);
zMetaTag* zMetaMatrix3Tag(const zMatrix3& m, const char* name = nullptr);
zMetaTag* zMetaMatrix4Tag(const zMatrix4& m, const char* name = nullptr);
zMetaTag* zMetaMinMaxTag(const zMinMax& b, const char* name = nullptr);
zMetaTag* zMetaAABBTag(const zAABB& b, const char* name = nullptr);
zMetaTag* zMetaOBBTag(const zOBB& b, const char* name = nullptr);

// --- readers -------------------------------------------------------------------
// The first three children give x, y, z; a fourth gives w (else w is kept).
// Shortcut children are not resolved.
bool zMetaReadVector(const zMetaTag* tag, zVector& v);
bool zMetaReadVector2(const zMetaTag* tag, zVector2& v, const zMetaFile* document = nullptr);
bool zMetaReadQuaternion(const zMetaTag* tag, zQuaternion& q);
bool zMetaReadMatrix3(const zMetaTag* tag, zMatrix3& m, const zMetaFile* document = nullptr);
// A row with three children keeps the previous fourth element.
bool zMetaReadMatrix4(const zMetaTag* tag, zMatrix4& m, const zMetaFile* document = nullptr);
bool zMetaReadMinMax(const zMetaTag* tag, zMinMax& b, const zMetaFile* document = nullptr);
bool zMetaReadAABB(const zMetaTag* tag, zAABB& b, const zMetaFile* document = nullptr);
bool zMetaReadOBB(const zMetaTag* tag, zOBB& b, const zMetaFile* document = nullptr);
