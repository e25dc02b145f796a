// zRenderer shader libraries: ZML documents listing shaders (name, vertex and
// pixel source) under profile tags, with includes of other libraries.

#include "core/korvane.h"
#include "core/zrenderer.h"
#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zwholefile.h"
#include "framework/metafile/zmetafile.h"

namespace {
zShaderLibraryLoadedHook g_library_loaded_hook = nullptr;
// Includes nested deeper than this are refused. The library list stops
// cycles, but a long chain of libraries each including the next would nest
// the reader as deep as the data says.
constexpr int32_t kMaxIncludeDepth = 16;
int32_t g_include_depth = 0;

// String child of a node, or null.
const char* StringChild(const zMetaTag* node, const char* name) {
  const zMetaTag* tag = node->Children().Find(name);
  return (tag && tag->Is(TagType_String)) ? tag->Text() : nullptr;
}
}  // namespace

void zRenderer::SetShaderLibraryLoadedHook(zShaderLibraryLoadedHook hook) { g_library_loaded_hook = hook; }

zRendererShader* zRenderer::FindShader(const zString& name) const {
  return static_cast<zRendererShader*>(shaders_.Find(name));
}

void zRenderer::ReleaseShaderLibraries() {
  while (zRendererShader* shader = static_cast<zRendererShader*>(shaders_.First())) ReleaseShader(shader);
  libraries_.Clear();
}

bool zRenderer::LoadShaderLibrary(const zString& path, const char* profile) {
  // Being in the list also ends include cycles: a library is added before its
  // children are read.
  if (libraries_.Find(path)) return true;
  zLog << "Loading shader library '" << path << "' (profile " << (profile ? profile : "'Default'") << ")...\n";

  zMetaFile document;
  zMetaLoadOptions options;
  zString source = path;
  bool parsed = zFileExists(source) && document.Load(source, &options);
  if (!parsed && Korvane::State().locate_shader_library) {
    Korvane::State().locate_shader_library(source);
    parsed = zFileExists(source) && document.Load(source, &options);
  }
  if (!parsed) {
    ZLOG_ERROR("zRenderer::LoadShaderLibrary") << "could not read shader library '" << source << "'.\n";
    return false;
  }
  if (g_library_loaded_hook) g_library_loaded_hook(path);
  if (!libraries_.Add(path)) return false;
  int32_t library_index = libraries_.Count() - 1;

  zString profile_path = profile ? profile : "Default";
  if (profile_path.IsEmpty() || profile_path.CStr()[profile_path.Length() - 1] != ';') profile_path += ";";
  zMetaTag* root = document.GetTag(profile_path.CStr());
  if (!root || !root->Is(TagType_Node)) {
    ZLOG_ERROR("zRenderer::LoadShaderLibrary") << "no profile '" << profile_path << "' in shader library.\n";
    return false;
  }

  for (zMetaTag* entry : root->Children()) {
    if (entry->NameEquals("Include")) {
      const char* uri = StringChild(entry, "Uri");
      const char* tag = StringChild(entry, "Tag");
      if (!uri || !tag) {
        ZLOG_ERROR("zRenderer::LoadShaderLibrary") << "incomplete Include() command.\n";
        continue;
      }
      zLog << "-- Loading external shader library '" << uri << "'.\n";
      bool loaded = false;
      if (g_include_depth >= kMaxIncludeDepth) {
        ZLOG_ERROR("zRenderer::LoadShaderLibrary") << "includes nested deeper than " << kMaxIncludeDepth << ".\n";
      } else {
        ++g_include_depth;
        loaded = LoadShaderLibrary(uri, tag);
        --g_include_depth;
      }
      if (!loaded) ZLOG_ERROR("zRenderer::LoadShaderLibrary") << "failed to load shader library.\n";
    } else if (entry->NameEquals("Shader")) {
      const char* name = StringChild(entry, "Name");
      const char* vertex = StringChild(entry, "Vertex");
      const char* pixel = StringChild(entry, "Pixel");
      if (!name || !vertex || !pixel) {
        ZLOG_ERROR("zRenderer::LoadShaderLibrary")
            << "shader incomplete (check <id>, <vertex> and <pixel> tags).\n";
        continue;
      }
      zRendererShader* shader = LoadShader(name, vertex, pixel);
      if (!shader) continue;
      shader->library_index = library_index;
      shaders_.Add(shader);
    }
  }
  zLog << "Done, " << shaders_.Count() << " shader(s) in library.\n\n";
  return true;
}
