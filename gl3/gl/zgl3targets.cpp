// zGL3Renderer: device textures, the off-screen targets, framebuffers and
// shadow maps.

#include <new>

#include "core/korvane.h"
#include "core/zresources.h"
#include "framework/data_structure/zlog.h"
#include "gl3/gl/zgl3api.h"
#include "gl3/gl/zgl3texture.h"
#include "gl3/zgl3renderer.h"

namespace {

// Indexed by target id, so the order must match the kTarget constants.
const char* const kTargetNames[kTargetCount] = {"depth_map", "attr0_map", "attr1_map", "attr2_map",
                                                "attr3_map", "compose_map", "fx0_map", "fx1_map"};

// Returns the smallest power of two at least v, capped at 65536: 1920 gives 2048, and 0 or 1 give
// 1.
int32_t NextPowerOfTwo(int32_t v) {
  int32_t p = 1;
  while (p < v && p < (1 << 16)) p <<= 1;
  return p;
}

bool IsDepthFormat(int32_t format) { return format == kTextureDepth || format == kTextureDepth16; }

zGL3TextureData* DataOf(const zTexture* texture) {
  return texture ? static_cast<zGL3TextureData*>(texture->renderer_data) : nullptr;
}

}  // namespace

bool zGL3Renderer::AllocateDeviceTexture(zTexture* texture, int32_t width, int32_t height, const uint8_t* pixels,
                                         bool linear) {
  // Sizes outside 1 to 16384 are rejected before anything is created.
  if (!texture || width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
  int32_t format = texture->storage_format;
  // An unknown format becomes RGBA8. Float falls back to RGBA8 without float texture support, and
  // full depth becomes 16-bit once depth_fallback_ is set. The format actually used is stored in
  // the texture data.
  if (format < kTextureRGBA8 || format > kTextureDepth16) format = kTextureRGBA8;
  if (format == kTextureFloat && !zgl.float_textures) format = kTextureRGBA8;
  if (format == kTextureDepth && depth_fallback_) format = kTextureDepth16;

  GLint internal = GL_RGBA8;
  GLenum source_format = GL_RGBA, source_type = GL_UNSIGNED_BYTE;
  switch (format) {
    case kTextureRGBA16: internal = GL_RGBA16; break;
    case kTextureFloat:
      internal = GL_RGBA16F_ARB;
      source_type = GL_FLOAT;
      break;
    case kTextureDepth:
    case kTextureDepth16:
      internal = format == kTextureDepth ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16;
      source_format = GL_DEPTH_COMPONENT;
      source_type = GL_UNSIGNED_INT;
      break;
    default: break;
  }
  // pixels points to bytes, so it is uploaded only for the byte formats; depth and float storage
  // is allocated empty.
  if (IsDepthFormat(format) || format == kTextureFloat) pixels = nullptr;

  zGL3TextureData* data = DataOf(texture);
  bool created = false;
  // A texture that already has device data keeps its id and only has its storage re-specified; new
  // data is made only here.
  if (!data) {
    data = new (std::nothrow) zGL3TextureData;
    if (!data) return false;
    glGenTextures(1, &data->id);
    created = true;
  }
  glBindTexture(GL_TEXTURE_2D, data->id);
  GLint filter = linear ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Rows of any width are read tightly packed.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Pending errors are drained, so the check after glTexImage2D sees only its own.
  while (glGetError() != GL_NO_ERROR) {
  }
  glTexImage2D(GL_TEXTURE_2D, 0, internal, width, height, 0, source_format, source_type, pixels);
  GLenum error = glGetError();
  glBindTexture(GL_TEXTURE_2D, 0);
  if (error != GL_NO_ERROR) {
    ZLOG_ERROR("zGL3Renderer::SetupTexture") << "could not allocate texture '" << texture->Name() << "' of "
                                             << width << " x " << height << ".\n";
    // Only data made by this call is freed; existing data stays on the texture.
    if (created) {
      glDeleteTextures(1, &data->id);
      delete data;
    }
    return false;
  }
  data->width = width;
  data->height = height;
  data->storage_format = format;
  texture->renderer_data = data;
  return true;
}

// Makes an empty device texture of the given format and size; on failure the zTexture is deleted
// and nullptr returned.
zTexture* zGL3Renderer::CreateTarget(const char* name, int32_t storage_format, int32_t width, int32_t height,
                                     bool linear) {
  zTexture* texture = new (std::nothrow) zTexture(Engine());
  if (!texture) return nullptr;
  texture->picture.name = name;
  texture->storage_format = storage_format;
  texture->sizing_mode = 1;
  texture->flags = kTextureFullSize;
  if (!AllocateDeviceTexture(texture, width, height, nullptr, linear)) {
    delete texture;
    return nullptr;
  }
  return texture;
}

// Releases the device texture, frees the zTexture and nulls the caller's pointer, so a second call
// on the same slot returns at once.
void zGL3Renderer::DeleteTarget(zTexture*& texture) {
  if (!texture) return;
  ReleaseTexture(texture);
  delete texture;
  texture = nullptr;
}

void zGL3Renderer::ReleaseTargets() {
  for (zTexture*& t : targets_) DeleteTarget(t);
}

// Does nothing without framebuffer support.
void zGL3Renderer::BindFramebuffer(uint32_t framebuffer) {
  if (zgl.framebuffers) zgl.BindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
}

// Attaches the texture as colour attachment 0 of the framebuffer currently bound. A null texture
// binds the default framebuffer instead, and a texture without device data is ignored.
void zGL3Renderer::BindRenderTarget(zTexture* texture) {
  if (!zgl.framebuffers) return;
  if (!texture) {
    zgl.BindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
    return;
  }
  zGL3TextureData* data = DataOf(texture);
  if (!data) return;
  zgl.FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, data->id, 0);
}

// Without framebuffer support there is nothing to create, so it succeeds. The G-buffer and
// velocity framebuffers are made only for the shader path, and a 0 id for any framebuffer
// requested fails setup.
bool zGL3Renderer::CreateFramebuffers() {
  if (!zgl.framebuffers) return true;
  zgl.GenFramebuffers(1, &post_framebuffer_);
  if (shader_path_) {
    zgl.GenFramebuffers(1, &gbuffer_framebuffer_);
    zgl.GenFramebuffers(1, &velocity_framebuffer_);
  }
  if (!post_framebuffer_ || (shader_path_ && (!gbuffer_framebuffer_ || !velocity_framebuffer_))) {
    ZLOG_ERROR("zGL3Renderer::SetupOpenGL") << "could not create the framebuffer objects.\n";
    return false;
  }
  return true;
}

bool zGL3Renderer::SetupDeferredFramebuffer() {
  int32_t output_w = static_cast<int32_t>(OutputWidth());
  int32_t output_h = static_cast<int32_t>(OutputHeight());
  if (output_w <= 0 || output_h <= 0) return false;
  // Target size is output size times supersampling. With the power-of-two flag it becomes a
  // square: 1280 x 720 at supersampling 2 is 2560 x 1440, which gives 4096 x 4096.
  int32_t w = output_w * supersampling_;
  int32_t h = output_h * supersampling_;
  if (GetSystemFlag(kSystemPowerOfTwoTargets)) {
    int32_t side = w > h ? w : h;
    w = h = NextPowerOfTwo(side);
  }
  // Old targets are freed first, so after a later failure targets_ holds only what was made so
  // far.
  ReleaseTargets();
  target_width_ = w;
  target_height_ = h;
  inverse_target_size_[0] = 1.0f / static_cast<float>(w);
  inverse_target_size_[1] = 1.0f / static_cast<float>(h);
  inverse_output_size_[0] = 1.0f / static_cast<float>(output_w);
  inverse_output_size_[1] = 1.0f / static_cast<float>(output_h);

  if (zgl.framebuffers) {
    // The depth target exists in both paths: with DisableShader it gives the
    // post-effect framebuffer (output textures) a depth buffer.
    targets_[kTargetDepth] = CreateTarget(kTargetNames[kTargetDepth], kTextureDepth, w, h, false);
    if (!targets_[kTargetDepth]) return false;
  }
  if (shader_path_ && zgl.framebuffers) {
    int32_t colour = GetSystemFlag(kSystemUseFloatTarget) ? kTextureFloat : kTextureRGBA8;
    // Created as 16-bit float, then re-specified below as 32-bit float. If float textures are
    // unsupported it is stored as RGBA8 and left as it is.
    targets_[kTargetAttr0] = CreateTarget(kTargetNames[kTargetAttr0], kTextureFloat, w, h, false);
    // Normals and depth in 32-bit floats: half floats saturate at 65504,
    // below the depths of large scenes.
    if (targets_[kTargetAttr0] && DataOf(targets_[kTargetAttr0])->storage_format == kTextureFloat) {
      glBindTexture(GL_TEXTURE_2D, DataOf(targets_[kTargetAttr0])->id);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F_ARB, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    // Attr1 through compose share the colour format chosen from kSystemUseFloatTarget.
    for (int32_t i = kTargetAttr1; i <= kTargetCompose; ++i)
      targets_[i] = CreateTarget(kTargetNames[i], colour, w, h, false);
    // Effect targets are kEffectsDivisor times smaller on each side, by integer division.
    int32_t fw = w / kEffectsDivisor, fh = h / kEffectsDivisor;
    targets_[kTargetFx0] = CreateTarget(kTargetNames[kTargetFx0], colour, fw, fh, false);
    targets_[kTargetFx1] = CreateTarget(kTargetNames[kTargetFx1], colour, fw, fh, false);
    // Checks every slot, the depth target included.
    for (zTexture* t : targets_)
      if (!t) {
        ZLOG_ERROR("zGL3Renderer::SetupDeferredFramebuffer") << "could not create the off-screen targets.\n";
        return false;
      }

    // The G-buffer gets the depth target plus attr0 as colour 0, and that pair is checked for
    // completeness.
    zgl.BindFramebuffer(GL_FRAMEBUFFER_EXT, gbuffer_framebuffer_);
    zgl.FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D,
                             DataOf(targets_[kTargetDepth])->id, 0);
    BindRenderTarget(targets_[kTargetAttr0]);
    if (zgl.CheckFramebufferStatus(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT) {
      ZLOG_WARNING("zGL3Renderer::SetupDeferredFramebuffer")
          << "Card does not appear to have support for 32 bit depth texture frame buffer.\n";
      // depth_fallback_ stays set, so AllocateDeviceTexture makes this and any later depth target
      // 16-bit.
      depth_fallback_ = true;
      DeleteTarget(targets_[kTargetDepth]);
      targets_[kTargetDepth] = CreateTarget(kTargetNames[kTargetDepth], kTextureDepth, w, h, false);
      if (!targets_[kTargetDepth]) return false;
      zgl.FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D,
                               DataOf(targets_[kTargetDepth])->id, 0);
    }
    zgl.BindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
  }
  // The post-effect framebuffer shares the same depth target.
  if (zgl.framebuffers && post_framebuffer_) {
    zgl.BindFramebuffer(GL_FRAMEBUFFER_EXT, post_framebuffer_);
    zgl.FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D,
                             DataOf(targets_[kTargetDepth])->id, 0);
    zgl.BindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
  }
  // The viewport is the output size, not the target size.
  SetViewport(0, 0, output_w, output_h);
  return true;
}

// Returns false at the first shadow map that cannot be made.
bool zGL3Renderer::SetupShadowMaps() {
  for (int32_t i = 0; i < kShadowMapCount; ++i) {
    shadow_maps_[i] = CreateTarget("shadow_map", kTextureDepth, kShadowMapSize, kShadowMapSize, true);
    if (!shadow_maps_[i]) return false;
    glBindTexture(GL_TEXTURE_2D, DataOf(shadow_maps_[i])->id);
    // Comparison mode makes a lookup return the result of comparing its r coordinate with the
    // stored depth, 1 when r is at most the stored depth, instead of the depth itself.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, GL_COMPARE_R_TO_TEXTURE_ARB);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_ARB, GL_LEQUAL);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  // The velocity target is a fixed kVelocitySize square, independent of the output size.
  velocity_target_ = CreateTarget("velocity_map", kTextureRGBA8, kVelocitySize, kVelocitySize, false);
  return velocity_target_ != nullptr;
}
