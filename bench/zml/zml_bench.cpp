// ZML document speed: parse, query and save a generated document of at least
// 16 MB shaped like scene and geometry files, and parse the same tree written
// as XML with pugixml.
//
//   zml_bench [megabytes]     (default 20)
//   zml_bench MB parse        only parses the ZML text, 20 times (for profiling)
//
// Prints MB/s of each parser over its own text, the throughput ratio
// (ZML MB/s / XML MB/s, the target is >= 1.0) and the time ratio for the same
// tree (XML time / ZML time).

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetavalues.h"
#include <time.h>

namespace {

struct Rng {
  uint64_t s = 0x9E3779B97F4A7C15ull;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s >> 16);
  }
  float Real() { return static_cast<float>(Next() % 200000) / 1000.0f - 100.0f; }
};

// A scene part (nodes, names, numbers) and a geometry part (binary vertex
// and index blocks with their bounds), in roughly equal byte shares.
void Generate(zMetaFile& doc, size_t target_bytes, std::vector<std::string>& paths) {
  Rng rng;
  zMetaTag* scene = doc.AddRoot(new zMetaTag("Scene"));
  zMetaTag* geometry = doc.AddRoot(new zMetaTag("Geometry"));
  size_t scene_bytes = 0, geometry_bytes = 0;
  int item = 0, mesh = 0;
  std::vector<uint8_t> data;
  while (scene_bytes + geometry_bytes < target_bytes) {
    if (scene_bytes <= geometry_bytes) {
      std::string name = "Item" + std::to_string(item);
      zMetaTag* it = scene->AddChild(new zMetaTag(name.c_str()));
      it->AddChild(new zMetaTag("Name", ("crate_" + std::to_string(item)).c_str()));
      it->AddChild(new zMetaTag("Id", static_cast<int32_t>(item)));
      it->AddChild(new zMetaTag("Type", static_cast<int32_t>(rng.Next() % 8)));
      it->AddChild(zMetaVectorTag(zVector{rng.Real(), rng.Real(), rng.Real(), 0}, "Position"));
      it->AddChild(zMetaQuaternionTag(zQuaternion{0, rng.Real() / 100, 0, 1}, "Rotation"));
      it->AddChild(zMetaVectorTag(zVector{1, 1, 1, 0}, "Scale"));
      it->AddChild(new zMetaTag("Geometry", ("geo/mesh_" + std::to_string(item % 97) + ".geo").c_str()));
      it->AddChild(new zMetaTag("Visible", true));
      if (item % 4 == 0) {
        zMetaTag* script = it->AddChild(new zMetaTag("Script"));
        script->AddChild(new zMetaTag("Path", "scripts/items/crate.nut"));
        script->AddChild(new zMetaTag("Mass", rng.Real()));
      }
      paths.push_back("Scene:" + name + ":Position:Y;");
      scene_bytes += 330;
      ++item;
    } else {
      std::string name = "Mesh" + std::to_string(mesh);
      zMetaTag* m = geometry->AddChild(new zMetaTag(name.c_str()));
      int vertices = 64 + static_cast<int>(rng.Next() % 1024);
      data.resize(static_cast<size_t>(vertices) * 32);
      for (auto& b : data) b = static_cast<uint8_t>(rng.Next());
      m->AddChild(new zMetaTag("VertexCount", static_cast<int32_t>(vertices)));
      m->AddChild(new zMetaTag("Vertices", data.data(), static_cast<int>(data.size()), kMetaEncodingYEnc));
      data.resize(static_cast<size_t>(vertices) * 6);
      m->AddChild(new zMetaTag("Indices", data.data(), static_cast<int>(data.size()), kMetaEncodingLines));
      m->AddChild(zMetaMinMaxTag(zMinMax{{-1, -1, -1, 0}, {1, 1, 1, 0}}, "Bounds"));
      paths.push_back("Geometry:" + name + ":VertexCount;");
      geometry_bytes += static_cast<size_t>(vertices) * (32 * 102 / 100 + 8) + 200;
      ++mesh;
    }
  }
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void Base64(const std::vector<uint8_t>& in, std::string& out) {
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
    if ((i / 3) % 19 == 18) out += '\n';
  }
  if (i < in.size()) {
    uint32_t v = in[i] << 16;
    if (i + 1 < in.size()) v |= in[i + 1] << 8;
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += i + 1 < in.size() ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
}

void Escaped(const char* text, int length, std::string& out) {
  for (int i = 0; i < length; ++i) {
    char c = text[i];
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else out += c;
  }
}

// The same tree as XML: one element per tag, values as text content, binary
// blocks in base64, shortcuts as a "ref" attribute.
void WriteXml(const zMetaTag* tag, int depth, std::string& out) {
  out.append(static_cast<size_t>(depth), '\t');
  out += '<';
  out.append(tag->Name(), static_cast<size_t>(tag->NameLength()));
  char number[64];
  switch (tag->Type()) {
    case TagType_Tag: out += "/>\n"; return;
    case TagType_Node:
      out += ">\n";
      for (const zMetaTag* c : tag->Children()) WriteXml(c, depth + 1, out);
      out.append(static_cast<size_t>(depth), '\t');
      break;
    case TagType_Integer: out += '>'; out += std::to_string(tag->Integer()); break;
    case TagType_Real:
      std::snprintf(number, sizeof number, "%f", static_cast<double>(tag->Real()));
      out += '>';
      out += number;
      break;
    case TagType_String: out += '>'; Escaped(tag->Text(), tag->TextLength(), out); break;
    case TagType_Shortcut: out += " ref=\""; out += tag->Text(); out += "\"/>\n"; return;
    case TagType_Binary: {
      std::vector<uint8_t> data(static_cast<size_t>(tag->BinarySize()));
      tag->GetBinary(data.data(), tag->BinarySize());
      out += " size=\"" + std::to_string(data.size()) + "\">\n";
      Base64(data, out);
      break;
    }
    default: return;
  }
  out += "</";
  out.append(tag->Name(), static_cast<size_t>(tag->NameLength()));
  out += ">\n";
}

// The machine running the benchmarks is shared: wall time says little, so the
// figures are CPU time of this thread (page faults included).
int64_t zTimeNowMicroseconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

double Seconds(int64_t us) { return static_cast<double>(us) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  size_t megabytes = argc > 1 ? static_cast<size_t>(std::max(1, std::atoi(argv[1]))) : 20;
  std::vector<std::string> paths;
  zMetaFile source;
  Generate(source, megabytes * 1000 * 1000, paths);
  std::string zml;
  if (!source.SaveToText(zml)) return 1;
  std::string xml = "<?xml version=\"1.0\"?>\n<ZML>\n";
  for (const zMetaTag* root : source.Roots()) WriteXml(root, 1, xml);
  xml += "</ZML>\n";
  std::printf("document: %.1f MB ZML, %.1f MB XML (same tree), %zu path queries\n", zml.size() / 1e6,
              xml.size() / 1e6, paths.size());

  if (argc > 2 && std::string(argv[2]) == "parse") {
    for (int r = 0; r < 20; ++r) {
      zMetaFile doc;
      if (!doc.Parse(zml.data(), zml.size(), "bench.zml")) return 1;
    }
    return 0;
  }
  const int runs = 7;
  int64_t best_zml = INT64_MAX, best_xml = INT64_MAX, best_save = INT64_MAX, best_query = INT64_MAX;
  int64_t first_zml = 0, first_xml = 0;  // cold runs: fresh memory for both
  size_t found = 0;
  for (int r = 0; r < runs; ++r) {
    {
      std::vector<uint8_t> bytes(zml.begin(), zml.end());
      zMetaFile doc;
      int64_t t0 = zTimeNowMicroseconds();
      bool ok = doc.Parse(std::move(bytes), "bench.zml");
      int64_t t1 = zTimeNowMicroseconds();
      if (!ok) {
        std::fprintf(stderr, "ZML parse failed\n");
        return 1;
      }
      best_zml = std::min(best_zml, t1 - t0);
      if (r == 0) first_zml = t1 - t0;
      found = 0;
      t0 = zTimeNowMicroseconds();
      for (const std::string& p : paths) found += doc.GetTag(p.c_str()) != nullptr;
      t1 = zTimeNowMicroseconds();
      best_query = std::min(best_query, t1 - t0);
      std::string text;
      text.reserve(zml.size());
      t0 = zTimeNowMicroseconds();
      ok = doc.SaveToText(text);
      t1 = zTimeNowMicroseconds();
      if (!ok || text != zml) {
        std::fprintf(stderr, "ZML save differs from the source text\n");
        return 1;
      }
      best_save = std::min(best_save, t1 - t0);
    }
    {
      std::vector<char> bytes(xml.begin(), xml.end());
      pugi::xml_document doc;
      int64_t t0 = zTimeNowMicroseconds();
      pugi::xml_parse_result result = doc.load_buffer_inplace(bytes.data(), bytes.size());
      int64_t t1 = zTimeNowMicroseconds();
      if (!result) {
        std::fprintf(stderr, "XML parse failed: %s\n", result.description());
        return 1;
      }
      best_xml = std::min(best_xml, t1 - t0);
      if (r == 0) first_xml = t1 - t0;
    }
  }
  double zml_mbs = zml.size() / 1e6 / Seconds(best_zml);
  double xml_mbs = xml.size() / 1e6 / Seconds(best_xml);
  std::printf("ZML parse   %8.1f MB/s  (%.1f ms CPU, best of %d)\n", zml_mbs, best_zml / 1e3, runs);
  std::printf("XML pugixml %8.1f MB/s  (%.1f ms CPU, best of %d)\n", xml_mbs, best_xml / 1e3, runs);
  std::printf("ratio ZML/XML throughput %.2f (target >= 1.0); same tree time ratio XML/ZML %.2f\n",
              zml_mbs / xml_mbs, static_cast<double>(best_xml) / static_cast<double>(best_zml));
  std::printf("first (cold) runs: ZML %.1f MB/s, XML %.1f MB/s, ratio %.2f\n", zml.size() / 1e6 / Seconds(first_zml),
              xml.size() / 1e6 / Seconds(first_xml),
              (zml.size() / Seconds(first_zml)) / (xml.size() / Seconds(first_xml)));
  std::printf("ZML query   %8.0f queries/s (%zu of %zu found; names are looked up linearly among siblings,\n"
              "            here up to %zu siblings per level)\n",
              paths.size() / Seconds(std::max<int64_t>(best_query, 1)), found, paths.size(), paths.size());
  std::printf("ZML save    %8.1f MB/s  (%.1f ms)\n", zml.size() / 1e6 / Seconds(best_save), best_save / 1e3);
  return found == paths.size() ? 0 : 1;
}
