// Extension entry points fetched by name, in the renderer's set-up order.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/zrenderer.h"
#include "framework/data_structure/zlog.h"
#include "gl3/gl/zgl3api.h"
#include "gl3/system/zgl3window.h"

// Fills the global zgl table of GL entry points and feature flags from the rows that the
// ZGL3_ENTRY_POINTS macro expands into. Each pointer is fetched only when the context advertises
// its extension or reaches its core version. Names set through zGL3SetMissingNames hide entry
// points and extensions as if the driver lacked them. zGL3LoadExtensions needs a current context;
// it walks the rows in order and derives the framebuffer, query, shader and draw-buffer flags from
// what it found. zGL3CheckError reports one pending GL error.
zGL3Api zgl;

namespace {

// Space-separated names hidden from both Fetch and zGL3HasExtension; empty until
// zGL3SetMissingNames is called.
std::string g_missing;

// One row of the entry-point table: slot points at the matching zgl member, which receives the
// fetched pointer or null.
struct Entry {
  void** slot;
  const char* name;
  zGL3EntryKind kind;
  const char* extension;
  int32_t version;
};

// True when the space-separated list holds the word.
bool ListHas(const char* list, const char* word) {
  // Matches whole words only. Searching "GL_ABC GL_AB" for "GL_AB" first hits inside GL_ABC and
  // fails the end check on 'C'. It then moves on n characters and matches the second word. An
  // empty word or a null list never matches.
  size_t n = std::strlen(word);
  if (n == 0 || !list) return false;
  for (const char* p = list; (p = std::strstr(p, word)) != nullptr; p += n) {
    bool starts = p == list || p[-1] == ' ';
    bool ends = p[n] == '\0' || p[n] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

int32_t ContextVersion() {
  const char* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0, minor = 0;
  // Reads the leading major.minor of the version string, so "3.2 ..." gives 32. An unreadable
  // string gives 0, which makes every version-gated entry count as unsupported.
  if (!text || std::sscanf(text, "%d.%d", &major, &minor) != 2) return 0;
  // Minor is kept to one digit so that major*10+minor stays unambiguous.
  if (major < 0 || major > 99 || minor < 0 || minor > 9) return 0;
  return major * 10 + minor;
}

// Supported by the context and not hidden; the pointer is fetched only then.
void* Fetch(const Entry& e) {
  // A hidden name wins over both the extension test and the version test.
  if (ListHas(g_missing.c_str(), e.name)) return nullptr;
  // An entry counts as present when its non-empty extension name is advertised or the context
  // version reaches the entry's version.
  bool supported = (e.extension[0] && zGL3HasExtension(e.extension)) || (e.version > 0 && zgl.version >= e.version);
  if (!supported) return nullptr;
  return zGL3GetProcAddress(e.name);
}

void ReportMissing(const Entry& e, bool required) {
  if (required) zLog << "[!] " << e.name << " is not supported by this driver.\n";
  else zLog << "[*] " << e.name << " is not supported by this driver.\n";
}

}  // namespace

// A null pointer clears the list.
void zGL3SetMissingNames(const char* names) { g_missing = names ? names : ""; }
const char* zGL3MissingNames() { return g_missing.c_str(); }

bool zGL3HasExtension(const char* extension) {
  // A hidden extension reads as absent even when the driver lists it; a null extension string also
  // gives false.
  if (ListHas(g_missing.c_str(), extension)) return false;
  const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  return all && ListHas(all, extension);
}

bool zGL3LoadExtensions(uint32_t& system_word) {
  ZLOG_HEADING() << "Fetch GL extensions...\n";
  // Resetting zgl first leaves every entry that the loop skips or breaks past as null.
  zgl = zGL3Api();
  zgl.version = ContextVersion();
  const Entry entries[] = {
#define ZGL3_ENTRY(type, member, name, kind, extension, version) \
  {reinterpret_cast<void**>(&zgl.member), name, kind, extension, version},
      ZGL3_ENTRY_POINTS(ZGL3_ENTRY)
#undef ZGL3_ENTRY
  };

  bool ok = true;
  bool framebuffer_head = false;
  bool framebuffer_group = true;
  bool queries = true;
  bool shader_phase = false;
  for (const Entry& e : entries) {
    // The shader entry points are fetched only when the driver has GLSL.
    if ((e.kind == kGL3ShaderRequired || e.kind == kGL3DrawBuffers) && !shader_phase) {
      if ((system_word & kSystemDisableShader) != 0) break;
      zLog << "Renderer instantiated with shader support.\n";
      shader_phase = true;
    }
    if (e.kind == kGL3ShaderHead && (system_word & kSystemDisableShader) != 0) continue;
    // Framebuffer members are fetched only after a framebuffer head entry was found; otherwise
    // they are skipped without counting as missing.
    if (e.kind == kGL3FramebufferMember && !framebuffer_head) continue;
    void* p = Fetch(e);
    *e.slot = p;
    if (p) {
      if (e.kind == kGL3FramebufferHead) framebuffer_head = true;
      continue;
    }
    switch (e.kind) {
      case kGL3Optional:
      case kGL3FramebufferHead:
      case kGL3DrawBuffers:
        ReportMissing(e, false);
        // A missing optional entry whose name contains "Quer" turns the query feature off.
        if (std::strstr(e.name, "Quer")) queries = false;
        break;
      case kGL3ShaderHead:
        ZLOG_WARNING("zGL3Renderer::LoadOpenGLExtensions")
            << "Driver has no support for GLSL, defaulting to fixed-function pipeline.\n";
        // Setting the disable bit makes the shader phase check above stop the loop.
        system_word |= kSystemDisableShader;
        break;
      case kGL3FramebufferMember:
        // A missing member makes framebuffers unusable and the load fail, but the loop goes on so
        // that every missing name is logged.
        framebuffer_group = false;
        ReportMissing(e, true);
        ok = false;
        break;
      case kGL3Required:
      case kGL3ShaderRequired:
        ReportMissing(e, true);
        ok = false;
        break;
    }
  }
  if (!shader_phase) zLog << "Renderer instantiated with no shader support.\n";

  zgl.framebuffers = framebuffer_head && framebuffer_group;
  zgl.queries = queries;
  zgl.mipmaps = zgl.GenerateMipmap != nullptr;
  // Shader support needs the phase to have started and no required entry missing anywhere in the
  // table.
  zgl.shaders = ok && shader_phase;
  zgl.float_textures = zGL3HasExtension("GL_ARB_texture_float") || zgl.version >= 30;
  zgl.depth_clamp = zGL3HasExtension("GL_ARB_depth_clamp") || zgl.version >= 32;
  if (shader_phase) {
    zgl.draw_buffers = zgl.DrawBuffers != nullptr;
    GLint n = 1;
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &n);
    // Uses the driver's draw-buffer limit, never below 1 even if it reports 0.
    zgl.max_draw_buffers = n > 0 ? n : 1;
    zLog << "Card MRT supports up to " << zgl.max_draw_buffers << " target(s).\n";
  }
  return ok;
}

bool zGL3CheckError(const char* file, int line) {
  // Takes one pending error per call.
  GLenum error = glGetError();
  if (error == GL_NO_ERROR) return true;
  const char* text = nullptr;
  switch (error) {
    case GL_INVALID_ENUM: text = "GL invalid enumeration ("; break;
    case GL_INVALID_VALUE: text = "GL invalid value ("; break;
    case GL_INVALID_OPERATION: text = "GL invalid operation ("; break;
    case GL_STACK_OVERFLOW: text = "GL stack overflow ("; break;
    case GL_STACK_UNDERFLOW: text = "GL stack underflow ("; break;
    case GL_OUT_OF_MEMORY: text = "GL out of memory ("; break;
    default: break;
  }
  if (text) ZLOG_ERROR("zGL3Renderer::CheckGLError") << text << file << ":" << static_cast<int32_t>(line) << ").\n";
  else ZLOG_ERROR("zGL3Renderer::CheckGLError") << "GL error " << static_cast<uint32_t>(error) << " (" << file << ":"
                                                << static_cast<int32_t>(line) << ").\n";
  // Returns false for any error, known or not; unknown codes are logged as numbers.
  return false;
}
