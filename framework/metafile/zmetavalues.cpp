/*
 * Builds and reads metafile tag trees for math values. Each writer makes a named node through
 * NewNode and hangs one real child per component on it, nesting vector tags for matrix rows and
 * for the parts of bounds. Each reader walks the children by position through ReadComponents and
 * Child. AddReal and AddTag free the whole partial tree and null the caller's pointer on a failed
 * allocation or link, so a writer returns either a complete tree or null. Readers store each
 * component as they go, so a failed read leaves the earlier components written.
 */
#include "framework/metafile/zmetavalues.h"

#include <new>

#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"

namespace {

zMetaTag* NewNode(const char* name, const char* fallback) {
  // A null name takes the fallback, so a writer called without a name gets its type name. Nothrow
  // new turns an allocation failure into a null result instead of an exception.
  zMetaTag* tag = new (std::nothrow) zMetaTag(name ? name : fallback);
  return tag;
}

// Adds a real child; on failure deletes the parent and answers false.
bool AddReal(zMetaTag*& parent, const char* name, float value) {
  zMetaTag* child = new (std::nothrow) zMetaTag(name, value);
  // A null child from a failed allocation and a refused link both land here. Nulling parent makes
  // the writers' later 'delete t' a delete of null.
  if (!child || !parent->AddChild(child)) {
    delete child;
    delete parent;
    parent = nullptr;
    return false;
  }
  return true;
}

bool AddTag(zMetaTag*& parent, zMetaTag* child) {
  // The child is owned from here on even when it is null or refused, which lets writers pass a
  // nested writer's result straight in.
  if (!child || !parent->AddChild(child)) {
    delete child;
    delete parent;
    parent = nullptr;
    return false;
  }
  return true;
}

zMetaTag* Child(const zMetaTag* tag, int i, const zMetaFile* document) {
  zMetaTag* c = tag->Children().At(i);
  // Without a document the raw child is returned, so shortcut children stay unresolved.
  return document ? document->Resolve(c) : c;
}

// Reads up to count components from the children; the number read.
int ReadComponents(const zMetaTag* tag, float* const* out, int count, const zMetaFile* document) {
  int i = 0;
  // The loop stops at the first missing child or after count components. Extra children are
  // ignored, and the return counts only the components stored.
  for (zMetaTag* c = tag->FirstChild(); c && i < count; c = c->Next(), ++i) {
    // A child that resolves to null stores -999 for its component instead of ending the read.
    const zMetaTag* value = document ? document->Resolve(c) : c;
    *out[i] = value ? value->AsReal() : -999.0f;
  }
  return i;
}

}  // namespace

zMetaTag* zMetaVectorTag(const zVector& v, const char* name, bool with_w) {
  zMetaTag* t = NewNode(name, "Vector");
  // W is added only when asked for, so a default vector has three children. The chain stops at the
  // first failure, and by then t is already null.
  if (t && AddReal(t, "X", v.x) && AddReal(t, "Y", v.y) && AddReal(t, "Z", v.z) && (!with_w || AddReal(t, "W", v.w)))
    return t;
  delete t;
  return nullptr;
}

zMetaTag* zMetaVector2Tag(const zVector2& v, const char* name) {
  zMetaTag* t = NewNode(name, "Vector2");
  if (t && AddReal(t, "X", v.x) && AddReal(t, "Y", v.y)) return t;
  delete t;
  return nullptr;
}

zMetaTag* zMetaQuaternionTag(const zQuaternion& q, const char* name) {
  zMetaTag* t = NewNode(name, "Quaternion");
  if (t && AddReal(t, "X", q.x) && AddReal(t, "Y", q.y) && AddReal(t, "Z", q.z) && AddReal(t, "W", q.w)) return t;
  delete t;
  return nullptr;
}

zMetaTag* zMetaMatrix3Tag(const zMatrix3& m, const char* name) {
  zMetaTag* t = NewNode(name, "Mtx3");
  static const char* const rows[] = {"R0", "R1", "R2"};
  // Row i takes every third element starting at i, so row 1 is (s[1], s[4], s[7]). W is set to 0
  // but never written, because with_w is false.
  for (int i = 0; t && i < 3; ++i)
    if (!AddTag(t, zMetaVectorTag(zVector{m.s[i], m.s[3 + i], m.s[6 + i], 0.0f}, rows[i], false))) return nullptr;
  return t;
}

zMetaTag* zMetaMatrix4Tag(const zMatrix4& m, const char* name) {
  zMetaTag* t = NewNode(name, "Mtx4");
  static const char* const rows[] = {"R0", "R1", "R2", "R3"};
  // Row i takes every fourth element, so row 2 is (s[2], s[6], s[10], s[14]), written with W. A
  // failed row leaves t null after AddTag, so nullptr is returned directly.
  for (int i = 0; t && i < 4; ++i)
    if (!AddTag(t, zMetaVectorTag(zVector{m.s[i], m.s[4 + i], m.s[8 + i], m.s[12 + i]}, rows[i], true)))
      return nullptr;
  return t;
}

zMetaTag* zMetaMinMaxTag(const zMinMax& b, const char* name) {
  zMetaTag* t = NewNode(name, "MinMax");
  if (t && AddTag(t, zMetaVectorTag(b.min, "Min")) && AddTag(t, zMetaVectorTag(b.max, "Max"))) return t;
  delete t;
  return nullptr;
}

zMetaTag* zMetaAABBTag(const zAABB& b, const char* name) {
  zMetaTag* t = NewNode(name, "AABB");
  if (t && AddTag(t, zMetaVectorTag(b.position, "Position")) && AddTag(t, zMetaVectorTag(b.scale, "Scale"))) return t;
  delete t;
  return nullptr;
}

zMetaTag* zMetaOBBTag(const zOBB& b, const char* name) {
  zMetaTag* t = NewNode(name, "OBB");
  if (t && AddTag(t, zMetaVectorTag(b.position, "Position")) && AddTag(t, zMetaVectorTag(b.scale, "Scale")) &&
      AddTag(t, zMetaMatrix3Tag(b.matrix, "Matrix")))
    return t;
  delete t;
  return nullptr;
}

bool zMetaReadVector(const zMetaTag* tag, zVector& v) {
  if (!tag) return false;
  float* out[] = {&v.x, &v.y, &v.z, &v.w};
  // Three children are enough and leave v.w as it was. No document is consulted, so shortcut
  // components are read unresolved.
  return ReadComponents(tag, out, 4, nullptr) >= 3;
}

bool zMetaReadVector2(const zMetaTag* tag, zVector2& v, const zMetaFile* document) {
  if (!tag) return false;
  float* out[] = {&v.x, &v.y};
  return ReadComponents(tag, out, 2, document) == 2;
}

bool zMetaReadQuaternion(const zMetaTag* tag, zQuaternion& q) {
  if (!tag) return false;
  float* out[] = {&q.x, &q.y, &q.z, &q.w};
  // Unlike a vector, a quaternion needs all four components.
  return ReadComponents(tag, out, 4, nullptr) == 4;
}

bool zMetaReadMatrix3(const zMetaTag* tag, zMatrix3& m, const zMetaFile* document) {
  if (!tag) return false;
  for (int i = 0; i < 3; ++i) {
    zMetaTag* row = Child(tag, i, document);
    if (!row) return false;
    float* out[] = {&m.s[i], &m.s[3 + i], &m.s[6 + i]};
    // Rows are resolved through the document, but their components are not. Rows read before a
    // short row stay written in m.s.
    if (ReadComponents(row, out, 3, nullptr) < 3) return false;
  }
  return true;
}

bool zMetaReadMatrix4(const zMetaTag* tag, zMatrix4& m, const zMetaFile* document) {
  if (!tag) return false;
  for (int i = 0; i < 4; ++i) {
    zMetaTag* row = Child(tag, i, document);
    if (!row) return false;
    float* out[] = {&m.s[i], &m.s[4 + i], &m.s[8 + i], &m.s[12 + i]};
    // Three components pass here as well, leaving m.s[12 + i] unchanged for that row.
    if (ReadComponents(row, out, 4, nullptr) < 3) return false;
  }
  return true;
}

bool zMetaReadMinMax(const zMetaTag* tag, zMinMax& b, const zMetaFile* document) {
  if (!tag) return false;
  // Children are taken by position only: child 0 is min and child 1 is max, whatever their names.
  return zMetaReadVector(Child(tag, 0, document), b.min) && zMetaReadVector(Child(tag, 1, document), b.max);
}

bool zMetaReadAABB(const zMetaTag* tag, zAABB& b, const zMetaFile* document) {
  if (!tag) return false;
  return zMetaReadVector(Child(tag, 0, document), b.position) && zMetaReadVector(Child(tag, 1, document), b.scale);
}

bool zMetaReadOBB(const zMetaTag* tag, zOBB& b, const zMetaFile* document) {
  if (!tag) return false;
  // Only the matrix child receives the document, so its rows resolve; the components of the two
  // vectors do not.
  return zMetaReadVector(Child(tag, 0, document), b.position) && zMetaReadVector(Child(tag, 1, document), b.scale) &&
         zMetaReadMatrix3(Child(tag, 2, document), b.matrix, document);
}
