// zGeometry: the geometry ZML reader and writer.
//
// Binary "Data" blocks hold little-endian values; the ASCII forms (AVertex,
// APolygon, ARGB, AUV) carry one tag per value. Every count and index read
// from a file is checked against the decoded data before it is used: a block
// that does not match its counts is refused as a whole and logged.
#include <cmath>
#include <cstring>
#include <new>

#include "core/korvane.h"
#include "core/zgeometry.h"
#include "core/zmaterial.h"
#include "framework/data_structure/zlog.h"
#include "framework/math/zvectorops.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"
#include "framework/metafile/zmetavalues.h"
#include "framework/system/ztimingmeter.h"

namespace {

constexpr int32_t kMissing = -999;

// Returns null when the parent is null, so lookups can be chained (Child(Child(t, "a"), "b"))
// without checking each level.
const zMetaTag* Child(const zMetaTag* tag, const char* name) {
  return tag ? tag->Children().Find(name) : nullptr;
}

// An integer child, or -999 when missing or not an integer.
int32_t IntegerOf(const zMetaTag* tag, const char* name) {
  // The -999 sentinel is at most zero, so every caller that demands a positive count rejects a
  // missing or non-integer Count along with zero and negatives.
  const zMetaTag* c = Child(tag, name);
  return c && c->Is(TagType_Integer) ? c->Integer() : kMissing;
}

// Decodes a binary tag holding at least `need` bytes; false when it is not
// binary or shorter.
bool Decode(const zMetaTag* data, int64_t need, std::vector<uint8_t>& out) {
  // The need is taken as int64_t so callers can pass count * 12 without 32-bit overflow. A count
  // of 1,000,000,000 asks for 12,000,000,000 bytes, which fails the size test instead of wrapping.
  // Zero or negative need is refused as well.
  if (!data || !data->Is(TagType_Binary) || need <= 0 || need > data->BinarySize()) return false;
  // The buffer holds the whole block, not just `need` bytes, so later reads up to `need` stay
  // inside it.
  out.resize(static_cast<size_t>(data->BinarySize()));
  return data->GetBinary(out.data(), data->BinarySize());
}

float FloatAt(const uint8_t* p) {
  // memcpy copies the four bytes as they lie into a float without an aliasing cast; the bytes are
  // read in host order.
  float f;
  std::memcpy(&f, p, 4);
  return f;
}
uint32_t WordAt(const uint8_t* p) {
  // Builds the word byte by byte, low byte first, so the result does not depend on host byte
  // order. Bytes 03 00 00 00 give 3.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void PutWord(std::vector<uint8_t>& out, uint32_t w) {
  // Emits the low byte first, mirroring WordAt: 3 becomes 03 00 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
}
void PutFloat(std::vector<uint8_t>& out, float f) {
  uint32_t w;
  // The float's bit pattern goes through PutWord, so floats and integers share the same byte order
  // in written blocks.
  std::memcpy(&w, &f, 4);
  PutWord(out, w);
}

// Three signed bytes as a unit normal (w = 1); a zero or non-finite vector
// stays (0, 0, 0, 1).
zVector ByteNormal(const uint8_t* p) {
  // The 1/127 scale cancels in the normalisation.
  const float x = static_cast<int8_t>(p[0]), y = static_cast<int8_t>(p[1]), z = static_cast<int8_t>(p[2]);
  // Bytes (127, 0, 0) give len2 = 16129 and k = 1/127, so the result is (1, 0, 0, 1). A byte 0x81
  // reads as -127.
  const float len2 = x * x + y * y + z * z;
  // All-zero bytes carry no direction, so they skip the division by zero.
  if (len2 == 0.0f) return zVector{0.0f, 0.0f, 0.0f, 1.0f};
  const float k = 1.0f / std::sqrt(len2);
  return zVector{x * k, y * k, z * k, 1.0f};
}
int8_t NormalByte(float f) {
  // NaN and infinities have no byte form and are written as 0.
  if (!std::isfinite(f)) return 0;
  // Truncates toward zero: 0.5 gives 63.5, stored as 63; -1.0 gives -127. The clamp keeps -128
  // from ever being written.
  float v = f * 127.0f;
  if (v > 127.0f) v = 127.0f;
  if (v < -127.0f) v = -127.0f;
  return static_cast<int8_t>(v);
}

float RealOf(const zMetaTag* tag, const char* name, float fallback) {
  const zMetaTag* c = Child(tag, name);
  // Any tag of that name is read with AsReal whatever its type; the fallback is used only when the
  // child is absent.
  return c ? c->AsReal() : fallback;
}

bool Add(zMetaTag* parent, zMetaTag* child) {
  // Swallows a failed nothrow allocation: a null child is dropped and the parent is left as it
  // was.
  if (!child) return false;
  parent->AddChild(child);
  return true;
}

}  // namespace

// --- reading --------------------------------------------------------------------------

namespace {

// Fills one zGeometry from a <Geometry> tag, one chunk per method. FromMetaTag calls them in an
// order that matters: polygons check indices against the vertices already read, and normals,
// colours and UVs are sized from the polygons and bindings.
struct Reader {
  zGeometry& g;
  zMetaFile* document;
  // Only one decoded block is needed at a time, so each binary chunk overwrites what the previous
  // one left.
  std::vector<uint8_t> scratch;  // decoded block, reused from block to block

  void Materials(const zMetaTag* tag) {
    // Counts first so the materials are allocated in one call, then fills them in a second pass in
    // document order. Polygon material numbers are positions in this list.
    int32_t n = 0;
    for (zMetaTag* c : tag->Children())
      if (c->NameEquals("Material")) ++n;
    // On failure no material is read, and FromMetaTag later reports the geometry as incomplete
    // because materials stays empty.
    if (!g.AllocateMaterials(n, true)) {
      ZLOG_ERROR("zGeometry::ParseMaterials") << "Could not allocate the materials of '" << g.name << "'.\n";
      return;
    }
    int32_t i = 0;
    for (zMetaTag* c : tag->Children())
      if (c->NameEquals("Material")) g.materials[static_cast<size_t>(i++)]->FromMetaTag(c);
  }

  void RenderWord(const zMetaTag* tag) {
    // Each flag is OR'd into render_word, which FromMetaTag has zeroed, so only flags named in
    // this file are set. Unknown children are logged and skipped.
    for (zMetaTag* c : tag->Children()) {
      if (c->NameEquals("Lit"))
        g.render_word |= kGeometryLit;
      else if (c->NameEquals("UseNormal"))
        g.render_word |= kGeometryUseNormal;
      else
        ZLOG_WARNING("zGeometry::ParseRenderWord")
            << "Unknown tag '" << c->Name() << "' in geometry '" << g.name << "'.\n";
    }
  }

  void Vertex(const zMetaTag* tag) {
    const int32_t count = IntegerOf(tag, "Count");
    if (count <= 0) {
      ZLOG_ERROR("zGeometry::ParseVertex") << "Incomplete vertex chunk loading '" << g.name
                                           << "', expected vertex count integer tag.\n";
      return;
    }
    std::vector<uint8_t>& bytes = scratch;
    // Each vertex is three floats, 12 bytes. A count of 100 needs at least 1200 bytes; extra bytes
    // are ignored.
    if (!Decode(Child(tag, "Data"), int64_t{count} * 12, bytes)) {
      ZLOG_ERROR("zGeometry::ParseVertex") << "Vertex data of '" << g.name << "' is shorter than its count ("
                                           << count << ").\n";
      return;
    }
    // vertices is resized only after the block has been decoded, so a refused chunk leaves it as
    // it was.
    g.vertices.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t* p = bytes.data() + 12 * i;
      // The file holds only x, y and z; w is always set to 1.
      g.vertices[i] = zVector{FloatAt(p), FloatAt(p + 4), FloatAt(p + 8), 1.0f};
    }
  }

  void AsciiVertex(const zMetaTag* tag) {
    const int32_t count = IntegerOf(tag, "Count");
    const zMetaTag* data = Child(tag, "Data");
    if (count <= 0) {
      ZLOG_ERROR("zGeometry::ParseAsciiVertex") << "Incomplete vertex chunk loading '" << g.name
                                                << "', expected vertex count integer tag.\n";
      return;
    }
    // Sized by the children present, never by the count alone.
    const int32_t present = data ? data->Children().Count() : 0;
    // With Count 10 and 7 children, seven slots are made. Since i stops at count, the index never
    // passes the smaller of the two.
    g.vertices.assign(static_cast<size_t>(count < present ? count : present), zVector{0.0f, 0.0f, 0.0f, 1.0f});
    int32_t i = 0;
    if (data)
      for (zMetaTag* c : data->Children()) {
        if (i >= count) {
          ZLOG_ERROR("zGeometry::ParseAsciiVertex") << "Corrupter <AVertex> tag, more vertice than expected.\n";
          break;
        }
        zVector v{0.0f, 0.0f, 0.0f, 1.0f};
        // w is forced back to 1 afterwards, so a fourth component in the file has no effect.
        zMetaReadVector(c, v);
        v.w = 1.0f;
        g.vertices[static_cast<size_t>(i++)] = v;
      }
    if (i < count)
      ZLOG_WARNING("zGeometry::ParseAsciiVertex") << "<AVertex> of '" << g.name << "' holds " << i << " of "
                                                  << count << " vertice.\n";
  }

  void RefusePolygons(const char* function, const char* why) {
    // Clearing both vectors means no partly read chunk survives. Later chunks sized from polygons
    // or bindings then see zero and are refused too.
    ZLOG_ERROR(function) << "Polygon chunk of '" << g.name << "' refused: " << why << ".\n";
    g.polygons.clear();
    g.bindings.clear();
  }

  void Polygon(const zMetaTag* tag) {
    const int32_t count = IntegerOf(tag, "Count");
    const int32_t binding_count = IntegerOf(tag, "BindingCount");
    if (count <= 0 || binding_count <= 0) {
      ZLOG_ERROR("zGeometry::ParsePolygon") << "Incomplete polygon chunk loading '" << g.name << "'.\n";
      return;
    }
    std::vector<uint8_t>& bytes = scratch;
    // Each corner is one word and each polygon adds a corner-count word and a material word. Two
    // triangles with BindingCount 6 need 6 * 4 + 2 * 8 = 40 bytes.
    const int64_t need = int64_t{binding_count} * 4 + int64_t{count} * 8;
    if (!Decode(Child(tag, "Data"), need, bytes)) {
      RefusePolygons("zGeometry::ParsePolygon", "the data is shorter than its counts");
      return;
    }
    g.polygons.resize(static_cast<size_t>(count));
    g.bindings.reserve(static_cast<size_t>(binding_count));
    // Vertices must be read before this so indices can be checked; with no vertices every index is
    // refused.
    const uint32_t vertex_count = static_cast<uint32_t>(g.vertices.size());
    size_t at = 0;
    const size_t end = static_cast<size_t>(need);
    for (int32_t i = 0; i < count; ++i) {
      // Checks the corner-count word fits before reading it.
      if (at + 4 > end) return RefusePolygons("zGeometry::ParsePolygon", "the data ends inside a polygon");
      // Only the low 16 bits of the word are kept as the corner count.
      const uint16_t corners = static_cast<uint16_t>(WordAt(&bytes[at]));
      at += 4;
      // Checks two limits before any corner is read: total corners must not pass BindingCount, and
      // the corners plus the trailing material word must lie within the `need` bytes that Decode
      // guaranteed.
      if (g.bindings.size() + corners > static_cast<size_t>(binding_count) || at + 4 * size_t{corners} + 4 > end)
        return RefusePolygons("zGeometry::ParsePolygon", "more corners than BindingCount");
      for (uint16_t c = 0; c < corners; ++c, at += 4) {
        const uint32_t index = WordAt(&bytes[at]);
        if (index >= vertex_count) return RefusePolygons("zGeometry::ParsePolygon", "an index past the vertex count");
        g.bindings.push_back(index);
      }
      // The material word is cut to 16 bits; the polygon is stored only after all its corners have
      // passed the index check.
      g.polygons[static_cast<size_t>(i)] = zPolygon{corners, static_cast<uint16_t>(WordAt(&bytes[at]))};
      at += 4;
    }
  }

  void AsciiPolygon(const zMetaTag* tag) {
    const int32_t count = IntegerOf(tag, "Count");
    const int32_t binding_count = IntegerOf(tag, "BindingCount");
    const zMetaTag* data = Child(tag, "Data");
    // Unlike the binary form there is no overall byte check, so each <Index> is bounded against
    // BindingCount and the vertex count one by one.
    if (count <= 0 || binding_count <= 0 || !data) {
      ZLOG_ERROR("zGeometry::ParseAsciiPolygon") << "Incomplete polygon chunk loading '" << g.name << "'.\n";
      return;
    }
    const uint32_t vertex_count = static_cast<uint32_t>(g.vertices.size());
    int32_t i = 0;
    for (zMetaTag* p : data->Children()) {
      if (i >= count) {
        ZLOG_ERROR("zGeometry::ParseAsciiPolygon") << "Corrupted <APolygon> tag, too many polygons.\n";
        break;
      }
      ++i;
      const zMetaTag* corners_tag = Child(p, "Count");
      const zMetaTag* material_tag = Child(p, "Material");
      zPolygon polygon;
      if (!corners_tag || !material_tag) {
        ZLOG_ERROR("zGeometry::ParseAsciiPolygon") << "Corrupt <Polygon> tag in <APolygon>.\n";
        // A polygon without Count or Material is still appended, so polygon positions keep
        // matching the order in the file.
        g.polygons.push_back(polygon);
        continue;
      }
      const uint16_t declared = static_cast<uint16_t>(IntegerOf(p, "Count"));
      polygon.material = static_cast<uint16_t>(IntegerOf(p, "Material"));
      for (zMetaTag* c : p->Children()) {
        // Index tags past the declared corner count and non-Index children (Count, Material) are
        // skipped.
        if (!c->NameEquals("Index") || polygon.corner_count >= declared) continue;
        if (g.bindings.size() >= static_cast<size_t>(binding_count))
          return RefusePolygons("zGeometry::ParseAsciiPolygon", "more <Index> tags than BindingCount");
        // A non-integer index becomes -1 and is refused by the range check below.
        const int32_t index = c->Is(TagType_Integer) ? c->Integer() : -1;
        if (index < 0 || static_cast<uint32_t>(index) >= vertex_count)
          return RefusePolygons("zGeometry::ParseAsciiPolygon", "an index past the vertex count");
        g.bindings.push_back(static_cast<uint32_t>(index));
        ++polygon.corner_count;
      }
      // A short polygon keeps the corners it listed; only the warning tells it apart.
      if (polygon.corner_count < declared)
        ZLOG_WARNING("zGeometry::ParseAsciiPolygon") << "Polygon " << (i - 1) << " of '" << g.name << "' declares "
                                                     << static_cast<int32_t>(declared) << " corners and lists "
                                                     << static_cast<int32_t>(polygon.corner_count) << ".\n";
      g.polygons.push_back(polygon);
    }
  }

  // PNormal (per polygon) and VNormal (per binding): 3 signed bytes each.
  void Normals(const zMetaTag* tag, std::vector<zVector>& out, size_t expected, const char* function,
               const char* what) {
    const int32_t count = IntegerOf(tag, "Count");
    if (count <= 0) {
      ZLOG_ERROR(function) << "Incomplete " << what << " chunk loading '" << g.name << "'.\n";
      return;
    }
    std::vector<uint8_t>& bytes = scratch;
    // The count must equal the expected size exactly: polygons for PNormal, bindings for VNormal.
    // The data needs three bytes per normal, so 4 normals need 12 bytes.
    if (static_cast<size_t>(count) != expected || !Decode(Child(tag, "Data"), int64_t{count} * 3, bytes)) {
      ZLOG_ERROR(function) << "The " << what << " chunk of '" << g.name << "' does not match the geometry ("
                           << count << " for " << static_cast<int64_t>(expected) << ").\n";
      return;
    }
    // The old contents are replaced only once the chunk has passed both checks.
    out.clear();
    out.reserve(expected);
    for (size_t i = 0; i < expected; ++i) out.push_back(ByteNormal(&bytes[3 * i]));
  }

  static bool ParseWeightText(const char* s, int32_t values[8]) {
    // Reads eight decimal numbers, each followed by one separator character of any kind except
    // after the last. "0,1,2,3:255,128,0,0" gives bones 0 to 3 and weights 255, 128, 0, 0. Text
    // after the eighth number is not looked at.
    for (int k = 0; k < 8; ++k) {
      if (*s < '0' || *s > '9') return false;
      int64_t v = 0;
      while (*s >= '0' && *s <= '9') {
        // Digits stop accumulating once the value reaches a million, so the result stays at most
        // 9,999,999 and fits in int32_t.
        if (v < 1000000) v = v * 10 + (*s - '0');
        ++s;
      }
      values[k] = static_cast<int32_t>(v);
      if (k < 7) {
        // Text that ends before eight numbers fails the whole entry.
        if (!*s) return false;
        ++s;  // one separator
      }
    }
    return true;
  }

  void Skin(const zMetaTag* tag) {
    const zMetaTag* bones = Child(tag, "Bones");
    // The bone count is the number of children under <Bones>; the index in each weight entry
    // refers to this list.
    const int32_t bone_count = bones ? bones->Children().Count() : 0;
    if (bone_count <= 0) {
      ZLOG_WARNING("zGeometry::ParseSkin") << "Invalid bone count in skin (" << bone_count << ").\n";
      return;
    }
    // Bone indices are stored as uint16_t, so at most 65535 bones fit.
    if (bone_count > 65535) {
      ZLOG_ERROR("zGeometry::ParseSkin") << "Too many bones in the skin of '" << g.name << "'.\n";
      return;
    }
    // Bone names are kept in document order, so index k in a weight entry names the k-th child.
    for (zMetaTag* b : bones->Children()) g.bone_names.push_back(zString(b->Text()));
    const zMetaTag* weights = Child(tag, "Weights");
    if (!weights) return;
    const int32_t n = weights->Children().Count();
    // The skin is sized from the vertices already read, so a Skin chunk is read only after Vertex
    // or AVertex.
    const int32_t vertex_count = g.VertexCount();
    if (n != vertex_count)
      ZLOG_WARNING("zGeometry::ParseSkin") << "Incoherent weight count (" << n << " for " << vertex_count
                                           << " vertice (is the skin being declared before the vertice?)).\n";
    // One entry per vertex, whatever the number of children: entries past
    // the vertices are ignored, missing ones stay without weight.
    g.skin.assign(static_cast<size_t>(vertex_count), zSkinWeight());
    int32_t i = 0;
    int32_t bad = 0;
    for (zMetaTag* w : weights->Children()) {
      // Entries past the vertex count are ignored.
      if (i >= vertex_count) break;
      zSkinWeight& s = g.skin[static_cast<size_t>(i++)];
      int32_t v[8];
      if (!ParseWeightText(w->Text(), v)) {
        ++bad;
        continue;
      }
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) {
        // Each of the four slots is checked on its own; an out-of-range bone spoils only that
        // slot.
        if (v[k] >= bone_count) {
          ++bad;
          continue;  // a bone past the list carries no weight
        }
        s.bone[k] = static_cast<uint16_t>(v[k]);
        // Weights above 255 are clamped before scaling to 0..1.
        s.weight[k] = static_cast<float>(v[4 + k] > 255 ? 255 : v[4 + k]) * (1.0f / 255.0f);
        sum += s.weight[k];
      }
      // Renormalises so the kept weights add to one: 128 and 128 give about 1.004 in total, and
      // each becomes 0.5. An entry with no kept weight is left unscaled.
      if (sum > 0.0f)
        for (float& f : s.weight) f /= sum;
    }
    if (bad)
      ZLOG_WARNING("zGeometry::ParseSkin") << bad << " unreadable weight(s) in the skin of '" << g.name << "'.\n";
  }

  void RGB(const zMetaTag* tag) {
    // The data must be the first child, not just any child named Data.
    const zMetaTag* data = tag->FirstChild();
    if (!data || !data->NameEquals("Data")) {
      ZLOG_ERROR("zGeometry::ParseRGB") << "Expected <Data> tag under <RGB> tag.\n";
      return;
    }
    const size_t n = g.bindings.size();
    std::vector<uint8_t>& bytes = scratch;
    // Colours are per binding, three floats each; 6 bindings need 72 bytes. A geometry without
    // bindings gets no colours.
    if (n == 0 || !Decode(data, static_cast<int64_t>(n) * 12, bytes)) {
      ZLOG_ERROR("zGeometry::ParseRGB") << "RGB data of '" << g.name << "' does not cover its bindings.\n";
      return;
    }
    g.colors.resize(n);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* p = &bytes[12 * i];
      g.colors[i] = zVector{FloatAt(p), FloatAt(p + 4), FloatAt(p + 8), 1.0f};
    }
  }

  void AsciiRGB(const zMetaTag* tag) {
    const int32_t count = IntegerOf(tag, "Count");
    const zMetaTag* data = Child(tag, "Data");
    const size_t n = g.bindings.size();
    // The count must equal the bindings read before, so ARGB depends on the polygon chunk.
    if (count <= 0 || static_cast<size_t>(count) != n || !data) {
      ZLOG_ERROR("zGeometry::ParseAsciiRGB") << "The RGB list of geometry '" << g.name
                                             << "' does not match its bindings.\n";
      return;
    }
    g.colors.assign(n, zVector{0.0f, 0.0f, 0.0f, 1.0f});
    size_t i = 0;
    for (zMetaTag* c : data->Children()) {
      if (i >= n) {
        ZLOG_ERROR("zGeometry::ParseAsciiRGB") << "Too many <Value> tags in RGB list of geometry '" << g.name
                                               << "'.\n";
        break;
      }
      // A missing R, G or B child reads as 0.
      g.colors[i++] = zVector{RealOf(c, "R", 0.0f), RealOf(c, "G", 0.0f), RealOf(c, "B", 0.0f), 1.0f};
    }
    if (i < n)
      ZLOG_WARNING("zGeometry::ParseAsciiRGB") << "Not enough <Value> tags in RGB list of geometry '" << g.name
                                               << "'.\n";
  }

  // The number of sets to read, or -1 when the tag has no count.
  int32_t UVSetCount(const zMetaTag* tag, const char* function) {
    // A Count child must be present. The set count read from it is capped at kGeometryUVSetCount,
    // and the surplus sets are skipped.
    const zMetaTag* count_tag = Child(tag, "Count");
    if (!count_tag) {
      ZLOG_ERROR(function) << "Could not locate Count tag in UV tag while loading '" << g.name << "'.\n";
      return -1;
    }
    uint32_t count = static_cast<uint32_t>(IntegerOf(tag, "Count"));
    if (count > static_cast<uint32_t>(kGeometryUVSetCount)) {
      ZLOG_WARNING(function) << "'" << g.name << "' requires more UV channels than this build can handle.\n";
      ZLOG_WARNING(function) << "   Please increase zUVMapCount and recompile Korvane to fully import this object.\n";
      count = kGeometryUVSetCount;
    }
    return static_cast<int32_t>(count);
  }

  void UV(const zMetaTag* tag) {
    const int32_t count = UVSetCount(tag, "zGeometry::ParseUV");
    if (count <= 0) return;
    const size_t n = g.bindings.size();
    int32_t set = 0;
    for (zMetaTag* c : tag->Children()) {
      // Each Data child is one UV set, in order; Data children beyond the count are skipped.
      if (!c->NameEquals("Data") || set >= count) continue;
      std::vector<uint8_t>& bytes = scratch;
      // Each set needs two floats per binding, 8 bytes. If the first set is good and the second
      // short, reading stops and uv_set_count becomes 1.
      if (n == 0 || !Decode(c, static_cast<int64_t>(n) * 8, bytes)) {
        ZLOG_ERROR("zGeometry::ParseUV") << "UV set " << set << " of '" << g.name
                                         << "' does not cover its bindings.\n";
        break;
      }
      std::vector<zVector2>& out = g.uvs[set++];
      out.clear();
      out.reserve(n);
      for (size_t i = 0; i < n; ++i) out.push_back(zVector2{FloatAt(&bytes[8 * i]), FloatAt(&bytes[8 * i + 4])});
    }
    // Only sets actually read are counted, so uv_set_count never names a set left unfilled.
    g.uv_set_count = set;
  }

  void AsciiUV(const zMetaTag* tag) {
    const int32_t count = UVSetCount(tag, "zGeometry::ParseAsciiUV");
    if (count <= 0) return;
    const size_t n = g.bindings.size();
    if (n == 0) return;
    int32_t set = 0;
    for (zMetaTag* c : tag->Children()) {
      if (!c->NameEquals("Data") || set >= count) continue;
      std::vector<zVector2>& out = g.uvs[set];
      // Each set first holds n default pairs, so missing values keep the default and the set
      // always matches the bindings.
      out.assign(n, zVector2());
      size_t i = 0;
      for (zMetaTag* v : c->Children()) {
        if (i >= n) {
          ZLOG_ERROR("zGeometry::ParseAsciiUV") << "Too many <Value> tags in UV channel " << set
                                                << " of geometry '" << g.name << "'.\n";
          break;
        }
        // A missing U or V reads as 0.
        out[i++] = zVector2{RealOf(v, "U", 0.0f), RealOf(v, "V", 0.0f)};
      }
      ++set;
    }
    g.uv_set_count = set;
  }

  zGeometry* Proxy(const zMetaTag* tag) {
    // No proxy without a tag, an engine to load through, or a name.
    if (!tag || !g.engine || tag->TextLength() == 0) return nullptr;
    zGeometry* proxy = g.engine->LoadGeometry(zString(tag->Text()), true, true, false);
    // A geometry named as its own proxy is treated as having none.
    return proxy == &g ? nullptr : proxy;
  }
};

}  // namespace

bool zGeometry::FromMetaTag(zMetaFile* document, zMetaTag* tag) {
  // Refuses anything other than a <Geometry> tag before the current data is released, so a wrong
  // tag leaves the object as it was.
  if (!tag || !tag->NameEquals("Geometry")) {
    ZLOG_ERROR("zGeometry::FromMetaTag") << "Not a <Geometry> tag.\n";
    return false;
  }
  ReleaseData(0);
  render_word = 0;
  // Of the old flags only kGeometryHidden survives; the LOD and shadow flags are set again from
  // this tag below.
  flags &= kGeometryHidden;
  Reader r{*this, document};
  if (const zMetaTag* t = Child(tag, "Materials")) r.Materials(t);
  if (const zMetaTag* t = Child(tag, "RenderWord")) r.RenderWord(t);
  // The binary form wins when both binary and ASCII chunks are present.
  if (const zMetaTag* t = Child(tag, "Vertex"))
    r.Vertex(t);
  else if (const zMetaTag* a = Child(tag, "AVertex"))
    r.AsciiVertex(a);
  if (const zMetaTag* t = Child(tag, "Polygon"))
    r.Polygon(t);
  else if (const zMetaTag* a = Child(tag, "APolygon"))
    r.AsciiPolygon(a);
  // Normals come after polygons because their expected sizes are the polygon and binding counts
  // just read.
  if (const zMetaTag* t = Child(tag, "PNormal"))
    r.Normals(t, polygon_normals, polygons.size(), "zGeometry::ParsePolygonNormal", "polygon normal");
  if (const zMetaTag* t = Child(tag, "VNormal"))
    r.Normals(t, vertex_normals, bindings.size(), "zGeometry::ParseVertexNormal", "vertex normal");
  // The skin comes after the vertices because its weights are sized from the vertex count.
  if (const zMetaTag* t = Child(tag, "Skin")) r.Skin(t);
  if (const zMetaTag* t = Child(tag, "RGB"))
    r.RGB(t);
  else if (const zMetaTag* a = Child(tag, "ARGB"))
    r.AsciiRGB(a);
  if (const zMetaTag* t = Child(tag, "UV"))
    r.UV(t);
  else if (const zMetaTag* a = Child(tag, "AUV"))
    r.AsciiUV(a);
  // Proxies are loaded through the engine by name.
  lod_proxy = r.Proxy(Child(tag, "LodProxy"));
  shadow_proxy = r.Proxy(Child(tag, "ShadowProxy"));
  if (const zMetaTag* t = Child(tag, "LodDistance")) lod_distance = t->AsReal();
  if (const zMetaTag* t = Child(tag, "ZFar")) far_distance = t->AsReal();
  // The flag is set only for a non-zero integer; a missing or non-integer tag leaves it clear.
  if (const zMetaTag* t = Child(tag, "LodNull"); t && t->Is(TagType_Integer) && t->Integer()) flags |= kGeometryLodNull;
  if (const zMetaTag* t = Child(tag, "ShadowNull"); t && t->Is(TagType_Integer) && t->Integer())
    flags |= kGeometryShadowNull;
  // The load succeeds only when vertices, polygons and materials are all non-empty; normals,
  // colours, UVs and skin are optional.
  return !vertices.empty() && !polygons.empty() && !materials.empty();
}

bool zGeometry::Load(const zString& path) {
  // The path is recorded before the read, so it is kept even when loading fails.
  source_path = path;
  zMetaFile document;
  if (!document.Load(path)) {
    ZLOG_ERROR("zGeometry::Load") << "Could not read '" << path << "'.\n";
    return false;
  }
  zLog << "Loading geometry '" << document.FileName() << "'.\n";
  zTimingMeter meter;
  meter.Start();
  // Only the first root of the document is read as the geometry.
  zMetaTag* root = document.Roots().First();
  if (!root || !FromMetaTag(&document, document.Resolve(root))) return false;
  meter.Stop();
  zLog << "Done in " << meter.LastMs() << "ms. " << VertexCount() << " vertice, " << PolygonCount()
       << " polygon(s), " << MaterialCount() << " material(s).\n";
  if (engine) {
    // Listeners receive a four-slot record whose first slot is this geometry.
    void* record[4] = {this, nullptr, nullptr, nullptr};
    engine->NotifyListeners(kEngineEventGeometryLoaded, record);
  }
  return true;
}

// --- writing --------------------------------------------------------------------------

namespace {

zMetaTag* Block(const char* name, const std::vector<uint8_t>& bytes) {
  // Returns null when allocation fails, and Add then drops the block.
  return new (std::nothrow) zMetaTag(name, bytes.data(), static_cast<int>(bytes.size()), kMetaEncodingYEnc);
}

zMetaTag* NormalTag(const char* name, const std::vector<zVector>& normals) {
  std::vector<uint8_t> bytes;
  // Three bytes per normal, one per component, the format ByteNormal reads back.
  bytes.reserve(normals.size() * 3);
  for (const zVector& n : normals) {
    bytes.push_back(static_cast<uint8_t>(NormalByte(n.x)));
    bytes.push_back(static_cast<uint8_t>(NormalByte(n.y)));
    bytes.push_back(static_cast<uint8_t>(NormalByte(n.z)));
  }
  zMetaTag* tag = new (std::nothrow) zMetaTag(name);
  if (!tag) return nullptr;
  // The count is written, as Normals requires it to equal the polygon or binding count when read.
  Add(tag, new (std::nothrow) zMetaTag("Count", static_cast<int32_t>(normals.size())));
  Add(tag, Block("Data", bytes));
  return tag;
}

}  // namespace

namespace {

zMetaTag* WriteGeometry(zGeometry& g, bool ascii) {
  // Builds the tag tree in either binary or ASCII form. A failed nothrow allocation drops only
  // that part of the tree, through Add's null check.
  zMetaTag* root = new (std::nothrow) zMetaTag("Geometry");
  if (!root) return nullptr;
  if (zMetaTag* rw = new (std::nothrow) zMetaTag("RenderWord")) {
    if (g.render_word & kGeometryLit) Add(rw, new (std::nothrow) zMetaTag("Lit"));
    if (g.render_word & kGeometryUseNormal) Add(rw, new (std::nothrow) zMetaTag("UseNormal"));
    Add(root, rw);
  }
  // BindingCount is written from the bindings vector, so the reader's per-polygon corner total is
  // bounded by it.
  const int32_t nb = g.BindingCount();
  const int32_t nv = g.VertexCount();
  if (zMetaTag* t = new (std::nothrow) zMetaTag(ascii ? "AVertex" : "Vertex")) {
    Add(t, new (std::nothrow) zMetaTag("Count", nv));
    if (ascii) {
      zMetaTag* data = new (std::nothrow) zMetaTag("Data");
      if (data) {
        for (const zVector& v : g.vertices) Add(data, zMetaVectorTag(v));
        Add(t, data);
      }
    } else {
      std::vector<uint8_t> bytes;
      bytes.reserve(static_cast<size_t>(nv) * 12);
      for (const zVector& v : g.vertices) {
        PutFloat(bytes, v.x);
        PutFloat(bytes, v.y);
        PutFloat(bytes, v.z);
      }
      // Writes 12 bytes per vertex, the layout Vertex reads back.
      Add(t, Block("Data", bytes));
    }
    Add(root, t);
  }
  if (zMetaTag* t = new (std::nothrow) zMetaTag(ascii ? "APolygon" : "Polygon")) {
    Add(t, new (std::nothrow) zMetaTag("Count", g.PolygonCount()));
    Add(t, new (std::nothrow) zMetaTag("BindingCount", nb));
    size_t at = 0;
    if (ascii) {
      zMetaTag* data = new (std::nothrow) zMetaTag("Data");
      if (data) {
        for (const zPolygon& p : g.polygons) {
          zMetaTag* pt = new (std::nothrow) zMetaTag("Polygon");
          if (!pt) break;
          Add(pt, new (std::nothrow) zMetaTag("Count", static_cast<int32_t>(p.corner_count)));
          Add(pt, new (std::nothrow) zMetaTag("Material", static_cast<int32_t>(p.material)));
          // Stops listing corners when bindings run out, so a polygon may list fewer Index tags
          // than its Count.
          for (uint16_t c = 0; c < p.corner_count && at < g.bindings.size(); ++c)
            Add(pt, new (std::nothrow) zMetaTag("Index", static_cast<int32_t>(g.bindings[at++])));
          Add(data, pt);
        }
        Add(t, data);
      }
    } else {
      std::vector<uint8_t> bytes;
      bytes.reserve(static_cast<size_t>(nb) * 4 + g.polygons.size() * 8);
      for (const zPolygon& p : g.polygons) {
        PutWord(bytes, p.corner_count);
        // When bindings run short, missing corners are written as index 0, so every polygon writes
        // exactly corner_count words.
        for (uint16_t c = 0; c < p.corner_count; ++c) PutWord(bytes, at < g.bindings.size() ? g.bindings[at++] : 0);
        // The layout is count, corners, material per polygon, as Polygon reads it back.
        PutWord(bytes, p.material);
      }
      Add(t, Block("Data", bytes));
    }
    Add(root, t);
  }
  if (!g.polygon_normals.empty()) Add(root, NormalTag("PNormal", g.polygon_normals));
  if (!g.vertex_normals.empty()) Add(root, NormalTag("VNormal", g.vertex_normals));
  if (!g.colors.empty()) {
    if (zMetaTag* t = new (std::nothrow) zMetaTag(ascii ? "ARGB" : "RGB")) {
      if (ascii) {
        // The reader accepts the list only when this count equals the binding count.
        Add(t, new (std::nothrow) zMetaTag("Count", static_cast<int32_t>(g.colors.size())));
        if (zMetaTag* data = new (std::nothrow) zMetaTag("Data")) {
          for (const zVector& c : g.colors)
            if (zMetaTag* v = new (std::nothrow) zMetaTag("Value")) {
              Add(v, new (std::nothrow) zMetaTag("R", c.x));
              Add(v, new (std::nothrow) zMetaTag("G", c.y));
              Add(v, new (std::nothrow) zMetaTag("B", c.z));
              Add(data, v);
            }
          Add(t, data);
        }
      } else {
        // The binary colour block has no Count; the reader sizes it from the bindings instead.
        std::vector<uint8_t> bytes;
        for (const zVector& c : g.colors) {
          PutFloat(bytes, c.x);
          PutFloat(bytes, c.y);
          PutFloat(bytes, c.z);
        }
        Add(t, Block("Data", bytes));
      }
      Add(root, t);
    }
  }
  if (g.uv_set_count > 0) {
    if (zMetaTag* t = new (std::nothrow) zMetaTag(ascii ? "AUV" : "UV")) {
      // The count is written as stored, while the loop below writes at most kGeometryUVSetCount
      // sets.
      Add(t, new (std::nothrow) zMetaTag("Count", g.uv_set_count));
      for (int32_t s = 0; s < g.uv_set_count && s < kGeometryUVSetCount; ++s) {
        if (ascii) {
          zMetaTag* data = new (std::nothrow) zMetaTag("Data");
          if (!data) continue;
          for (const zVector2& uv : g.uvs[s])
            if (zMetaTag* v = new (std::nothrow) zMetaTag("Value")) {
              Add(v, new (std::nothrow) zMetaTag("U", uv.x));
              Add(v, new (std::nothrow) zMetaTag("V", uv.y));
              Add(data, v);
            }
          Add(t, data);
        } else {
          std::vector<uint8_t> bytes;
          // Two floats per pair, 8 bytes, the layout UV reads back.
          for (const zVector2& uv : g.uvs[s]) {
            PutFloat(bytes, uv.x);
            PutFloat(bytes, uv.y);
          }
          Add(t, Block("Data", bytes));
        }
      }
      Add(root, t);
    }
  }
  if (!g.bone_names.empty()) {
    if (zMetaTag* t = new (std::nothrow) zMetaTag("Skin")) {
      if (zMetaTag* bones = new (std::nothrow) zMetaTag("Bones")) {
        for (const zString& b : g.bone_names) Add(bones, new (std::nothrow) zMetaTag("Id", b.CStr()));
        Add(t, bones);
      }
      zMetaTag* weights = g.skin.empty() ? nullptr : new (std::nothrow) zMetaTag("Weights");
      if (weights) {
        for (const zSkinWeight& s : g.skin) {
          int32_t w[4];
          for (int k = 0; k < 4; ++k) {
            const float v = s.weight[k] * 255.0f;
            // Weights are clamped to 0..255 and truncated; 0.5 becomes 127 and reads back as
            // 127/255, about 0.498, before renormalisation. Non-finite weights become 0.
            w[k] = std::isfinite(v) ? static_cast<int32_t>(v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v)) : 0;
          }
          // The text "b0,b1,b2,b3:w0,w1,w2,w3" uses one separator between numbers, the form
          // ParseWeightText reads.
          zString text = zString::Format("%d,%d,%d,%d:%d,%d,%d,%d", s.bone[0], s.bone[1], s.bone[2], s.bone[3], w[0],
                                         w[1], w[2], w[3]);
          Add(weights, new (std::nothrow) zMetaTag("W", text.CStr()));
        }
        Add(t, weights);
      }
      Add(root, t);
    }
  }
  // Proxies are written by name; the reader loads them again through the engine.
  if (g.lod_proxy) Add(root, new (std::nothrow) zMetaTag("LodProxy", g.lod_proxy->name.CStr()));
  // LodDistance and ZFar are always written, even when they hold their default values.
  Add(root, new (std::nothrow) zMetaTag("LodDistance", g.lod_distance));
  if (g.flags & kGeometryLodNull) Add(root, new (std::nothrow) zMetaTag("LodNull", int32_t{1}));
  if (g.shadow_proxy) Add(root, new (std::nothrow) zMetaTag("ShadowProxy", g.shadow_proxy->name.CStr()));
  if (g.flags & kGeometryShadowNull) Add(root, new (std::nothrow) zMetaTag("ShadowNull", int32_t{1}));
  Add(root, new (std::nothrow) zMetaTag("ZFar", g.far_distance));
  if (zMetaTag* t = new (std::nothrow) zMetaTag("Materials")) {
    // Materials are written last, while FromMetaTag reads them first. The reader looks children up
    // by name, so their order in the tag does not matter.
    for (const zMaterial* m : g.materials)
      if (m) Add(t, m->AsMetaTag());
    Add(root, t);
  }
  return root;
}

}  // namespace

// Both forms share WriteGeometry; the metafile argument is not used.
zMetaTag* zGeometry::AsMetaTag(zMetaFile*) { return WriteGeometry(*this, false); }
zMetaTag* zGeometry::AsMetaTagAscii(zMetaFile*) { return WriteGeometry(*this, true); }
