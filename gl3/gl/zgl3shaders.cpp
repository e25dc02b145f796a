// zGL3Renderer: GLSL shaders, the core shader lookup and the noise and
// dither textures.

#include <new>
#include <vector>

#include "core/korvane.h"
#include "core/zresources.h"
#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zwholefile.h"
#include "gl3/gl/zgl3api.h"
#include "gl3/gl/zgl3texture.h"
#include "gl3/zgl3renderer.h"

namespace {

// Pairs a core shader's lookup name with whether setup fails without it.
struct CoreShaderName {
  const char* name;
  bool required;
};
// Built from the same ZGL3_CORE_SHADERS list as the core shader ids, so entry i is the name of
// core shader i and the array has exactly kCoreShaderCount entries.
constexpr CoreShaderName kCoreShaderNames[kCoreShaderCount] = {
#define ZGL3_CORE_NAME(id, name, required) {name, required},
    ZGL3_CORE_SHADERS(ZGL3_CORE_NAME)
#undef ZGL3_CORE_NAME
};

// Writes the object's info log when it is not empty.
void LogInfo(const zString& shader, const char* what, GLhandleARB object) {
  GLint length = 0;
  zgl.GetObjectParameteriv(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
  // The reported length counts the terminating null, so 1 or less means an empty log.
  if (length <= 1) return;
  // The cap bounds the buffer at 64 KiB however long the driver says the log is.
  if (length > 65536) length = 65536;
  // One extra zeroed byte keeps the text null-terminated even if the driver fills all length
  // bytes.
  std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
  GLsizei written = 0;
  zgl.GetInfoLog(object, length, &written, text.data());
  if (written <= 0) return;
  zLog << "'" << shader << "' " << what << " log:\n" << text.data() << "\n";
}

// Compiles one stage. ok is only ever cleared, never set, so one flag passed through both stages
// and the link collects a single result. The object is returned even when compilation fails, so it
// can still be attached and later released.
GLhandleARB Compile(const zString& shader, GLenum type, const char* source, bool& ok) {
  GLhandleARB object = zgl.CreateShaderObject(type);
  if (!object) {
    ok = false;
    return 0;
  }
  zgl.ShaderSource(object, 1, &source, nullptr);
  zgl.CompileShader(object);
  GLint status = 0;
  zgl.GetObjectParameteriv(object, GL_OBJECT_COMPILE_STATUS_ARB, &status);
  // Any type other than vertex is labelled as a pixel shader in the log.
  LogInfo(shader, type == GL_VERTEX_SHADER_ARB ? "vertex shader" : "pixel shader", object);
  if (!status) ok = false;
  return object;
}

}  // namespace

// Returns nullptr only for a missing or empty source, a closed window, missing entry points or
// failed allocation. A shader that fails to compile or link is still returned, marked loaded with
// valid false, so callers must check valid.
zRendererShader* zGL3Renderer::LoadShader(const zString& name, const char* vertex_source, const char* pixel_source) {
  zLog << "LoadShader(): '" << name << "'.\n";
  if (!vertex_source || !pixel_source || !*vertex_source || !*pixel_source) return nullptr;
  if (!window_.IsOpen() || !zgl.CreateProgramObject || !zgl.CreateShaderObject) return nullptr;
  zRendererShader* shader = new (std::nothrow) zRendererShader(name);
  if (!shader) return nullptr;
  bool ok = true;
  shader->program = zgl.CreateProgramObject();
  shader->vertex_shader = Compile(name, GL_VERTEX_SHADER_ARB, vertex_source, ok);
  shader->fragment_shader = Compile(name, GL_FRAGMENT_SHADER_ARB, pixel_source, ok);
  // Linking needs the program and both stage objects to exist; a stage that merely failed to
  // compile is still attached and linked, so the link log is written too.
  if (shader->program && shader->vertex_shader && shader->fragment_shader) {
    zgl.AttachObject(shader->program, shader->vertex_shader);
    zgl.AttachObject(shader->program, shader->fragment_shader);
    zgl.LinkProgram(shader->program);
    GLint linked = 0;
    zgl.GetObjectParameteriv(shader->program, GL_OBJECT_LINK_STATUS_ARB, &linked);
    LogInfo(name, "link", shader->program);
    if (!linked) ok = false;
  } else {
    ok = false;
  }
  shader->loaded = true;
  shader->valid = ok;
  if (!ok) ZLOG_ERROR("zGL3Renderer::LoadShader") << "shader '" << name << "' failed to compile or link.\n";
  return shader;
}

void zGL3Renderer::ReleaseShader(zRendererShader* shader) {
  if (!shader) return;
  // Clears any core slot pointing at this shader, so core_shaders_ never keeps a pointer to a
  // released shader.
  for (zRendererShader*& core : core_shaders_)
    if (core == shader) core = nullptr;
  // GL objects are deleted only while the window, and so its context, is open; the base release
  // runs either way.
  if (window_.IsOpen() && zgl.DeleteObject) {
    // The current program is unbound first, and each stage is detached before the stages and the
    // program are deleted.
    if (zgl.UseProgramObject) zgl.UseProgramObject(0);
    if (shader->program && shader->vertex_shader) zgl.DetachObject(shader->program, shader->vertex_shader);
    if (shader->program && shader->fragment_shader) zgl.DetachObject(shader->program, shader->fragment_shader);
    if (shader->vertex_shader) zgl.DeleteObject(shader->vertex_shader);
    if (shader->fragment_shader) zgl.DeleteObject(shader->fragment_shader);
    if (shader->program) zgl.DeleteObject(shader->program);
  }
  zRenderer::ReleaseShader(shader);
}

// Fills core_shaders_ by name. Returns false if any required shader is missing or invalid; an
// optional one that is absent is skipped silently, and one present but invalid only logs a
// warning. The noise and dither textures are made only on success.
bool zGL3Renderer::LookupCoreShaders() {
  bool ok = true;
  for (int32_t i = 0; i < kCoreShaderCount; ++i) {
    zRendererShader* shader = FindShader(kCoreShaderNames[i].name);
    // A shader that did not compile or link is as good as missing.
    core_shaders_[i] = (shader && shader->valid) ? shader : nullptr;
    if (core_shaders_[i]) continue;
    if (kCoreShaderNames[i].required) {
      ZLOG_ERROR("zGL3Renderer::SetupOpenGL") << "required core shader '" << kCoreShaderNames[i].name
                                              << "' is missing.\n";
      ok = false;
    } else if (shader) {
      ZLOG_WARNING("zGL3Renderer::SetupOpenGL") << "core shader '" << kCoreShaderNames[i].name
                                                << "' is not usable.\n";
    }
  }
  if (ok) LoadNoiseTextures();
  return ok;
}

void zGL3Renderer::LoadNoiseTextures() {
  // The data pictures when they load; otherwise the same patterns made here
  // (64 x 64 random texels, and a 4 x 4 ordered dither matrix).
  for (int which = 0; which < 2; ++which) {
    const char* name = which == 0 ? "noise.tga" : "dither.tga";
    // slot is a reference to the member, so assigning it sets noise_texture_ on pass 0 and
    // dither_texture_ on pass 1.
    zTexture*& slot = which == 0 ? noise_texture_ : dither_texture_;
    if (zFileExists(name)) {
      zTexture* loaded = Engine()->LoadTexture(name, true, false, 0.5f, false);
      // A picture that loads but gets no device texture is released and deleted, and the pattern
      // is generated instead.
      if (loaded && loaded->renderer_data) {
        slot = loaded;
      } else if (loaded) {
        ReleaseTexture(loaded);
        delete loaded;
      }
    }
    if (!slot) {
      zTexture* t = new (std::nothrow) zTexture(Engine());
      if (!t) continue;
      t->picture.name = name;
      t->storage_format = kTextureRGBA8;
      int32_t size = which == 0 ? 64 : 4;
      if (t->picture.Allocate(size, size)) {
        uint8_t* p = t->picture.Pixels();
        // The seed is fixed, so the generated noise is the same on every run.
        uint32_t seed = 77;
        static const uint8_t kBayer[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
        for (int32_t i = 0; i < size * size * 4; ++i) {
          // Linear congruential step; each byte takes the top 8 bits of the new state.
          seed = seed * 1664525u + 1013904223u;
          // For the dither, i / 4 is the texel index (4 bytes per texel), so all four channels of
          // texel t get matrix entry t scaled to the byte range: entry 0 gives 8 and entry 15
          // gives 248.
          p[i] = which == 0 ? static_cast<uint8_t>(seed >> 24) : static_cast<uint8_t>(kBayer[(i / 4) % 16] * 16 + 8);
        }
      }
      // On failure the texture is deleted and the slot stays null, so the wrap setup below is
      // skipped for it.
      if (!SetupTexture(t)) {
        delete t;
        continue;
      }
      // The pixels are freed once uploaded; only the device texture is kept.
      t->picture.Free();
      slot = t;
    }
    zGL3TextureData* data = static_cast<zGL3TextureData*>(slot->renderer_data);
    // Both patterns repeat, so texture coordinates outside 0 to 1 wrap around instead of clamping.
    glBindTexture(GL_TEXTURE_2D, data->id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
}
