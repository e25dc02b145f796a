// ZML document speed: parse, query and save a generated document of at least
// 16 MB shaped like scene and geometry files, and parse the same tree written
// as XML with pugixml.
//
//   zml_bench [megabytes]           (default 20)
//   zml_bench MB parse              only parses the ZML text, 20 times (for profiling)
//   zml_bench MB files DIR          writes DIR/bench.zml and DIR/bench.xml (for profiling
//                                   the cold loads with "--cold")
//   zml_bench --cold zml|xml FILE   one cold load in this fresh process (used by
//                                   the main run; prints CPU us, faults, peak KB)
//
// Prints, for each parser and the same tree:
// - cold first load: each parser in a fresh process reading a file it has not
//   parsed yet (the page cache is warm for both), median of several processes,
//   and the ratio (ZML MB/s / XML MB/s, the target is >= 1.0);
// - peak memory of that load (resident set growth) and the minor page faults;
// - warm parse throughput (best of several runs in one process);
// - path queries per second on the big levels (the target is >= 1 million/s)
//   and on a small document beside a plain linear walk (the index must not
//   cost small documents anything);
// - save throughput.

#include <pugixml.hpp>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetavalues.h"

extern char** environ;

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

// --- cold loads --------------------------------------------------------------------

struct ColdResult {
  int64_t us = 0;       // CPU time of the load (read and parse)
  int64_t faults = 0;   // minor page faults during the load
  int64_t peak_kb = 0;  // growth of the peak resident set during the load
};

// Peak resident set of this process in KiB (VmHWM; ru_maxrss would carry the
// parent's peak over the exec).
int64_t PeakResidentKb() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long long kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmHWM: %lld kB", &kb) == 1) break;
  std::fclose(f);
  return kb;
}

// Child side: one load, nothing parsed before it in this process.
int ColdChild(const char* kind, const char* path) {
  rusage before, after;
  int64_t peak_before = PeakResidentKb();
  getrusage(RUSAGE_SELF, &before);
  int64_t t0 = zTimeNowMicroseconds();
  bool ok;
  size_t roots = 0;
  if (std::strcmp(kind, "zml") == 0) {
    zMetaFile doc;
    ok = doc.Load(path);
    int64_t t1 = zTimeNowMicroseconds();
    getrusage(RUSAGE_SELF, &after);
    roots = static_cast<size_t>(doc.Roots().Count());
    std::printf("%lld %ld %ld %zu\n", static_cast<long long>(t1 - t0), after.ru_minflt - before.ru_minflt,
                static_cast<long>(PeakResidentKb() - peak_before), roots);
  } else {
    pugi::xml_document doc;
    ok = static_cast<bool>(doc.load_file(path));
    int64_t t1 = zTimeNowMicroseconds();
    getrusage(RUSAGE_SELF, &after);
    for (pugi::xml_node n : doc.first_child().children()) (void)n, ++roots;
    std::printf("%lld %ld %ld %zu\n", static_cast<long long>(t1 - t0), after.ru_minflt - before.ru_minflt,
                static_cast<long>(PeakResidentKb() - peak_before), roots);
  }
  return ok ? 0 : 1;
}

// Parent side: runs "--cold kind path" in a fresh process and reads its line.
bool RunCold(const char* kind, const std::string& path, ColdResult& result) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  char self[] = "/proc/self/exe";
  char cold[] = "--cold";
  std::string kind_arg = kind, path_arg = path;
  char* args[] = {self, cold, kind_arg.data(), path_arg.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  std::string out;
  char buffer[256];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  long long us = 0;
  long faults = 0, peak = 0;
  size_t roots = 0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  if (std::sscanf(out.c_str(), "%lld %ld %ld %zu", &us, &faults, &peak, &roots) != 4 || roots != 2) return false;
  result.us = us;
  result.faults = faults;
  result.peak_kb = peak;
  return true;
}

ColdResult Median(std::vector<ColdResult> runs) {
  auto mid = [&](auto field) {
    std::vector<int64_t> v;
    for (const ColdResult& r : runs) v.push_back(r.*field);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  ColdResult m;
  m.us = mid(&ColdResult::us);
  m.faults = mid(&ColdResult::faults);
  m.peak_kb = mid(&ColdResult::peak_kb);
  return m;
}

bool WriteFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

// Reads the file once so that its pages are in the page cache for both parsers.
void WarmPageCache(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  char buffer[1 << 16];
  while (std::fread(buffer, 1, sizeof buffer, f) == sizeof buffer) {
  }
  std::fclose(f);
}

// --- queries ---------------------------------------------------------------------------

// The walk path queries did before levels were indexed: first match by name
// among the siblings, nodes only. The small-document figure is set beside it.
const zMetaTag* LinearWalk(const zMetaTagList& roots, const char* path) {
  const zMetaTagList* list = &roots;
  const zMetaTag* found = nullptr;
  const char* p = path;
  for (;;) {
    const char* q = p;
    while (*q && *q != ':' && *q != ';') ++q;
    int length = static_cast<int>(q - p);
    uint32_t hash = zHashBytes(p, length);
    found = nullptr;
    for (const zMetaTag* t = list->First(); t; t = t->Next())
      if (t->NameEquals(p, length, hash)) {
        found = t;
        break;
      }
    if (!found || *q != ':') return found;
    if (found->Type() != TagType_Node) return nullptr;
    list = &found->Children();
    p = q + 1;
  }
}

// A settings-sized document: a few levels of a handful of tags each.
void GenerateSmall(zMetaFile& doc, std::vector<std::string>& paths) {
  for (int s = 0; s < 6; ++s) {
    std::string section = "Section" + std::to_string(s);
    zMetaTag* node = doc.AddRoot(new zMetaTag(section.c_str()));
    for (int k = 0; k < 8; ++k) {
      std::string key = "Key" + std::to_string(k);
      zMetaTag* entry = node->AddChild(new zMetaTag(key.c_str()));
      entry->AddChild(new zMetaTag("Value", static_cast<int32_t>(k)));
      entry->AddChild(new zMetaTag("Label", "label"));
      paths.push_back(section + ":" + key + ":Label;");
    }
  }
}

template <typename Query>
double QueriesPerSecond(const std::vector<std::string>& paths, int repeat, Query query, size_t& found) {
  int64_t best = INT64_MAX;
  for (int r = 0; r < 5; ++r) {
    found = 0;
    int64_t t0 = zTimeNowMicroseconds();
    for (int k = 0; k < repeat; ++k)
      for (const std::string& p : paths) found += query(p.c_str()) != nullptr;
    int64_t t1 = zTimeNowMicroseconds();
    best = std::min(best, t1 - t0);
  }
  found /= static_cast<size_t>(repeat);
  return static_cast<double>(paths.size()) * repeat / Seconds(std::max<int64_t>(best, 1));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--cold") == 0) return ColdChild(argv[2], argv[3]);
  size_t megabytes = argc > 1 ? static_cast<size_t>(std::max(1, std::atoi(argv[1]))) : 20;
  std::vector<std::string> paths;
  zMetaFile source;
  Generate(source, megabytes * 1000 * 1000, paths);
  std::string zml;
  if (!source.SaveToText(zml)) return 1;
  std::string xml = "<?xml version=\"1.0\"?>\n<ZML>\n";
  for (const zMetaTag* root : source.Roots()) WriteXml(root, 1, xml);
  xml += "</ZML>\n";
  size_t widest = 0;
  for (const zMetaTag* root : source.Roots()) widest = std::max(widest, static_cast<size_t>(root->Children().Count()));
  std::printf("document: %.1f MB ZML, %.1f MB XML (same tree), %zu path queries, up to %zu siblings per level\n",
              zml.size() / 1e6, xml.size() / 1e6, paths.size(), widest);

  if (argc > 2 && std::string(argv[2]) == "parse") {
    for (int r = 0; r < 20; ++r) {
      zMetaFile doc;
      if (!doc.Parse(zml.data(), zml.size(), "bench.zml")) return 1;
    }
    return 0;
  }
  if (argc > 3 && std::string(argv[2]) == "files")
    return WriteFile(std::string(argv[3]) + "/bench.zml", zml) && WriteFile(std::string(argv[3]) + "/bench.xml", xml)
               ? 0
               : 1;

  // Cold first loads, each in a fresh process, alternating the parsers.
  char dir_template[] = "/tmp/zml_bench.XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (!dir) {
    std::fprintf(stderr, "cannot create a temporary directory\n");
    return 1;
  }
  std::string zml_path = std::string(dir) + "/bench.zml", xml_path = std::string(dir) + "/bench.xml";
  if (!WriteFile(zml_path, zml) || !WriteFile(xml_path, xml)) {
    std::fprintf(stderr, "cannot write the benchmark documents\n");
    return 1;
  }
  WarmPageCache(zml_path);
  WarmPageCache(xml_path);
  const int cold_runs = 5;
  std::vector<ColdResult> cold_zml, cold_xml;
  bool cold_ok = true;
  for (int r = 0; r < cold_runs && cold_ok; ++r) {
    ColdResult a, b;
    cold_ok = RunCold("zml", zml_path, a) && RunCold("xml", xml_path, b);
    cold_zml.push_back(a);
    cold_xml.push_back(b);
  }
  std::remove(zml_path.c_str());
  std::remove(xml_path.c_str());
  rmdir(dir);
  if (!cold_ok) {
    std::fprintf(stderr, "a cold load process failed\n");
    return 1;
  }
  ColdResult cz = Median(cold_zml), cx = Median(cold_xml);
  double cold_zml_mbs = zml.size() / 1e6 / Seconds(cz.us), cold_xml_mbs = xml.size() / 1e6 / Seconds(cx.us);
  std::printf("cold load ZML      %8.1f MB/s  (%.1f ms CPU, %lld page faults; median of %d fresh processes)\n",
              cold_zml_mbs, cz.us / 1e3, static_cast<long long>(cz.faults), cold_runs);
  std::printf("cold load pugixml  %8.1f MB/s  (%.1f ms CPU, %lld page faults)\n", cold_xml_mbs, cx.us / 1e3,
              static_cast<long long>(cx.faults));
  std::printf("cold ratio ZML/XML throughput %.2f (target >= 1.0); same tree time ratio XML/ZML %.2f\n",
              cold_zml_mbs / cold_xml_mbs, static_cast<double>(cx.us) / static_cast<double>(cz.us));
  std::printf("peak memory of the loaded document: ZML %.1f MB, pugixml %.1f MB (ratio ZML/XML %.2f)\n",
              cz.peak_kb / 1024.0, cx.peak_kb / 1024.0,
              static_cast<double>(cz.peak_kb) / static_cast<double>(std::max<int64_t>(cx.peak_kb, 1)));

  // Warm parses in this process, queries and save.
  const int runs = 7;
  int64_t best_zml = INT64_MAX, best_xml = INT64_MAX, best_save = INT64_MAX;
  double big_rate = 0, first_pass_rate = 0;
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
      if (r == 0) {
        // The first pass pays for indexing the big levels.
        size_t first_found = 0;
        t0 = zTimeNowMicroseconds();
        for (const std::string& p : paths) first_found += doc.GetTag(p.c_str()) != nullptr;
        t1 = zTimeNowMicroseconds();
        first_pass_rate = paths.size() / Seconds(std::max<int64_t>(t1 - t0, 1));
        big_rate = QueriesPerSecond(paths, 1, [&](const char* p) { return doc.GetTag(p); }, found);
        if (first_found != found) found = 0;
      }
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
    }
  }
  double zml_mbs = zml.size() / 1e6 / Seconds(best_zml);
  double xml_mbs = xml.size() / 1e6 / Seconds(best_xml);
  std::printf("warm parse ZML     %8.1f MB/s  (%.1f ms CPU, best of %d)\n", zml_mbs, best_zml / 1e3, runs);
  std::printf("warm parse pugixml %8.1f MB/s  (%.1f ms CPU, best of %d); ratio ZML/XML throughput %.2f\n", xml_mbs,
              best_xml / 1e3, runs, zml_mbs / xml_mbs);
  std::printf("ZML query big levels %10.0f queries/s (target >= 1000000; first pass with indexing %.0f/s; "
              "%zu of %zu found)\n",
              big_rate, first_pass_rate, found, paths.size());

  zMetaFile small;
  std::vector<std::string> small_paths;
  GenerateSmall(small, small_paths);
  size_t small_found = 0, linear_found = 0;
  double small_rate = QueriesPerSecond(small_paths, 2000, [&](const char* p) { return small.GetTag(p); }, small_found);
  double linear_rate =
      QueriesPerSecond(small_paths, 2000, [&](const char* p) { return LinearWalk(small.Roots(), p); }, linear_found);
  std::printf("ZML query small doc  %10.0f queries/s (plain linear walk %.0f/s, ratio %.2f; %zu of %zu found)\n",
              small_rate, linear_rate, small_rate / linear_rate, small_found, small_paths.size());
  std::printf("ZML save    %8.1f MB/s  (%.1f ms)\n", zml.size() / 1e6 / Seconds(best_save), best_save / 1e3);
  return found == paths.size() && small_found == small_paths.size() ? 0 : 1;
}
