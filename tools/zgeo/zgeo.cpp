// zgeo: geometry files from standard model files.
//
//   zgeo convert MODEL OUT.zml [--ascii]   import a Wavefront OBJ or glTF 2.0 (.gltf, .glb)
//                                          file and write it as geometry ZML
//   zgeo info FILE.zml                     print the counts and bounds of a geometry file
//   zgeo --help | --version
//
// Exit codes: 0 done, 1 the input could not be read or the output written,
// 2 bad command line.

#include <cstdio>
#include <cstring>
#include <string>

#include "core/korvane.h"
#include "core/zgeometry.h"
#include "core/zmaterial.h"
#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetafile.h"
#include "tools/zgeo/zgeoimport.h"

namespace {

// Printed as it stands for --version.
const char* kVersion = "zgeo 1.0\n";
const char* kUsage =
    "usage: zgeo COMMAND ...\n"
    "  convert MODEL OUT.zml [--ascii]\n"
    "                   import a Wavefront OBJ or glTF 2.0 (.gltf, .glb) model: positions,\n"
    "                   polygons, normals, UV sets, vertex colours, materials (diffuse and\n"
    "                   specular colours, texture file names) and skins; write geometry ZML\n"
    "                   (binary blocks, or the ASCII forms with --ascii)\n"
    "  info FILE.zml    print the counts and bounds of a geometry file\n"
    "  --help           this text\n"
    "  --version        the tool's version\n"
    "exit codes: 0 done, 1 input or output failed, 2 bad command line\n";

// Error and warning lines of the engine go to stderr.
class StderrSink : public zLogSink {
 public:
  // Registered for the object's lifetime; the destructor flushes first so lines logged just before
  // exit still reach stderr.
  StderrSink() { zLogStream::AddSink(this); }
  ~StderrSink() override {
    zLogStream::Flush();
    zLogStream::RemoveSink(this);
  }
  // Only lines starting with "[!] " or "[*] " are printed, exactly length bytes each; every other
  // line is dropped.
  void Write(const char* line, int length) override {
    if (length >= 4 && (std::strncmp(line, "[!] ", 4) == 0 || std::strncmp(line, "[*] ", 4) == 0))
      std::fprintf(stderr, "%.*s", length, line);
  }
};

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int Convert(int argc, char** argv) {
  bool ascii = false;
  const char* in = nullptr;
  const char* out = nullptr;
  // --ascii may appear anywhere after the command; the first other word is the model, the second
  // the output, and a third is a usage error.
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ascii") == 0)
      ascii = true;
    else if (!in)
      in = argv[i];
    else if (!out)
      out = argv[i];
    else
      return Usage();
  }
  if (!in || !out) return Usage();
  Korvane engine;
  Korvane::State().auto_setup = false;
  zGeometry g(&engine);
  // The geometry is named after the output path.
  g.name = out;
  std::string error;
  // Any import failure is exit 1, reported with the input path and the importer's message.
  if (!zgeoImport(in, g, error)) {
    std::fprintf(stderr, "zgeo: %s: %s\n", in, error.c_str());
    return 1;
  }
  zMetaFile doc;
  // --ascii selects the ASCII forms; otherwise the binary-block form is built.
  zMetaTag* tag = ascii ? g.AsMetaTagAscii(&doc) : g.AsMetaTag(&doc);
  if (!tag) {
    std::fprintf(stderr, "zgeo: %s: cannot build the geometry document\n", out);
    return 1;
  }
  doc.AddRoot(tag);
  if (!doc.Save(zString(out))) {
    std::fprintf(stderr, "zgeo: %s: cannot write the file\n", out);
    return 1;
  }
  // Summed as corners minus two per polygon for the "N triangles" in the summary line the tests
  // search for.
  int64_t triangles = 0;
  for (const zPolygon& p : g.polygons) triangles += p.corner_count - 2;
  std::printf("%s: %d vertices, %d polygons, %lld triangles, %d materials, %d bones\n", out, g.VertexCount(),
              g.PolygonCount(), static_cast<long long>(triangles), g.MaterialCount(), g.BoneCount());
  return 0;
}

int Info(int argc, char** argv) {
  // Exactly one path after "info".
  if (argc != 3) return Usage();
  Korvane engine;
  Korvane::State().auto_setup = false;
  zGeometry g(&engine);
  // A missing file and a file that is not geometry, such as an OBJ, both give this same message
  // and exit 1.
  if (!g.Load(zString(argv[2]))) {
    std::fprintf(stderr, "zgeo: %s: not a readable geometry file\n", argv[2]);
    return 1;
  }
  int64_t triangles = 0;
  for (const zPolygon& p : g.polygons)
    if (p.corner_count >= 3) triangles += p.corner_count - 2;
  // Bounds are computed here because they are printed last.
  g.ComputeBoundingBox();
  std::printf("vertices %d\n", g.VertexCount());
  std::printf("polygons %d\n", g.PolygonCount());
  std::printf("triangles %lld\n", static_cast<long long>(triangles));
  std::printf("bindings %d\n", g.BindingCount());
  std::printf("normals %s\n", g.vertex_normals.empty() ? "no" : "yes");
  std::printf("colours %s\n", g.colors.empty() ? "no" : "yes");
  std::printf("uv sets %d\n", g.uv_set_count);
  std::printf("bones %d\n", g.BoneCount());
  std::printf("materials %d\n", g.MaterialCount());
  for (const zMaterial* m : g.materials)
    std::printf("  material '%s' diffuse %.3f %.3f %.3f %.3f\n", m->name.CStr(), m->diffuse.r, m->diffuse.g,
                m->diffuse.b, m->diffuse.a);
  std::printf("bounds %g %g %g  %g %g %g\n", g.bounds.min.x, g.bounds.min.y, g.bounds.min.z, g.bounds.max.x,
              g.bounds.max.y, g.bounds.max.z);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Made before anything else so engine log lines from either command reach stderr, and destroyed
  // on every return from main.
  StderrSink sink;
  // No command at all prints the usage text and exits 2.
  if (argc < 2) return Usage();
  const char* command = argv[1];
  if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (std::strcmp(command, "--version") == 0) {
    std::fputs(kVersion, stdout);
    return 0;
  }
  if (std::strcmp(command, "convert") == 0) return Convert(argc, argv);
  if (std::strcmp(command, "info") == 0) return Info(argc, argv);
  // Any other word is an unknown command: its name, then the usage text, exit 2.
  std::fprintf(stderr, "zgeo: unknown command '%s'\n", command);
  return Usage();
}
