// zGL3Renderer: texture uploads. Size fitting (zgl3texturefit.cpp), the
// storage format table, the error texture and the texture memory counter.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <new>

#include "core/zpicture.h"
#include "core/zrenderer.h"
#include "core/zresources.h"
#include "framework/data_structure/zlog.h"
#include "gl3/gl/zgl3api.h"
#include "gl3/gl/zgl3texture.h"
#include "gl3/zgl3renderer.h"
#include "picture/zpicture_ops.h"

namespace {

// Null for a null texture or one not yet set up; SetupTexture attaches the record and
// ReleaseTexture deletes it.
zGL3TextureData* DataOf(const zTexture* texture) {
  return texture ? static_cast<zGL3TextureData*>(texture->renderer_data) : nullptr;
}

bool IsDepth(int32_t format) { return format == kTextureDepth || format == kTextureDepth16; }

}  // namespace

// Falls back to 2048 when the renderer is closed or the driver reports nothing positive;
// zGL3FitTextureSize caps each side at this value.
int32_t zGL3Renderer::MaxTextureSize() const {
  GLint max_side = 0;
  if (IsOpen()) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
  return max_side > 0 ? max_side : 2048;
}

// A texture that already has renderer_data counts as set up and is not uploaded again. The record
// is attached before the upload because UploadTextureData finds it through DataOf.
bool zGL3Renderer::SetupTexture(zTexture* texture) {
  if (!IsOpen() || !texture) return false;
  if (texture->renderer_data) return true;
  // Decided before the upload, since the pixels may be freed only after they were sent; textures
  // flagged to keep their pixels never lose them here.
  const bool release_after = DiscardUploadedData() && !(texture->flags & kTextureKeepPixels);
  zGL3TextureData* data = new (std::nothrow) zGL3TextureData;
  if (!data) {
    ZLOG_ERROR("zGL3Renderer::SetupTexture") << "Failed to allocate texture data structure.\n";
    return false;
  }
  texture->renderer_data = data;

  // A texture that keeps its pixels is not resized itself: the upload works
  // on a copy.
  zPicture copy;
  zPicture* work = &texture->picture;
  if ((texture->flags & kTextureKeepPixels) && !(texture->flags & kTextureFullSize) && work->HasPixels()) {
    copy.name = work->name;
    // A failed copy leaves work on the texture's own picture, which is then resized in place.
    if (copy.CopyFrom(*work)) work = &copy;
  }
  // A picture without pixels keeps 0 x 0, which leads the upload to the error texel.
  int32_t width = work->HasPixels() ? work->Width() : 0;
  int32_t height = work->HasPixels() ? work->Height() : 0;
  if (width > 0 && height > 0) {
    // For example a downscalable 600 x 300 picture without OptimizeVideoRam fits to 512 x 256; the
    // picture is shrunk only when the fitted size differs from its own.
    zGL3FitTextureSize(*texture, SystemWord(), MaxTextureSize(), width, height);
    if (width != work->Width() || height != work->Height())
      ShrinkPicture(work, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    if (work->GetPixelFormat().IsFloat())
      texture->storage_format = kTextureFloat;
    else
      work->ConvertToDefaultFormat();
    // Zeroing both sides sends UploadTextureData to the one-texel error texture instead of
    // uploading pixels of the wrong size or format.
    if (work->Width() != width || work->Height() != height ||
        (!work->GetPixelFormat().IsFloat() && work->PixelFormat() != zPicture::kFormatRGBA8))
      width = height = 0;  // the picture could not be brought to the upload's form
  }
  const bool compression = !GetSystemFlag(kSystemTextureNoCompression) && !(texture->flags & kTextureFullSize) &&
                           !IsDepth(texture->storage_format);
  UploadTextureData(texture, *work, width, height, compression);
  if (release_after) texture->picture.Free();
  return true;
}

// Needs the record attached by SetupTexture. The byte count of the chosen branch is stored in the
// record and added to texture_memory_, which ReleaseTexture undoes.
void zGL3Renderer::UploadTextureData(zTexture* texture, const zPicture& picture, int32_t width, int32_t height,
                                     bool compression) {
  zGL3TextureData* data = DataOf(texture);
  glGenTextures(1, &data->id);
  glBindTexture(GL_TEXTURE_2D, data->id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Drains errors left by earlier calls so ZGL3_CHECK_ERROR below reports only this upload.
  while (glGetError() != GL_NO_ERROR) {
  }
  int64_t bytes = 0;
  int32_t format = texture->storage_format;
  if (width > 0 && height > 0) {
    if (format < kTextureRGBA8 || format > kTextureDepth16) {
      ZLOG_ERROR("zGL3Renderer::UploadTextureData") << "Unsupported texture format.\n";
      format = kTextureRGBA8;
    }
    // When all these hold, the linear minifying filter set above is replaced by trilinear
    // mipmapping, and the driver generates the mipmaps once level 0 is given.
    if (zgl.GenerateMipmap && texture->sizing_mode != 1 &&
        !(texture->flags & (kTextureKeepPixels | kTextureFullSize)) && !IsDepth(format)) {
      if (zGL3HasExtension("GL_EXT_texture_filter_anisotropic"))
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 16.0f);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    }
    const uint8_t* pixels = picture.Pixels();
    // Kept in 64 bits so the byte counts cannot overflow: 4096 x 4096 texels times 8 is 134217728
    // bytes.
    const int64_t texels = int64_t{width} * height;
    switch (format) {
      case kTextureRGBA16:
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        // Counts what the internal format stores, 8 bytes per RGBA16 texel, not the 4 bytes sent.
        bytes = texels * 8;
        break;
      case kTextureFloat:
        if (picture.GetPixelFormat().IsFloat()) {
          glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16F_ARB, width, height, 0, GL_RGB, GL_FLOAT, pixels);
          bytes = texels * 6;
        } else {
          glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F_ARB, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
          bytes = texels * 8;
        }
        break;
      case kTextureDepth:
      case kTextureDepth16: {
        // DepthFallback turns a 24-bit request into 16 bits; a 1024 x 1024 depth texture counts
        // 2097152 bytes at 16 bits and 3145728 at 24.
        const bool sixteen = format == kTextureDepth16 || DepthFallback();
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
        glTexImage2D(GL_TEXTURE_2D, 0, sixteen ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24, width, height, 0,
                     GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        bytes = texels * (sixteen ? 2 : 3);
        break;
      }
      default:
        // Compression with the force-true-colour flag asks for a generic compressed format; no
        // compression stores RGBA8 at 4 bytes per texel; compression without the flag stores RGBA4
        // at 2.
        if (compression && GetSystemFlag(kSystemTextureForceTrueColor)) {
          glTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
          // The driver may store the format uncompressed: ask for a
          // compressed size only when it did compress.
          GLint compressed = GL_FALSE, size = 0;
          glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
          if (compressed) glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
          bytes = compressed && size > 0 ? size : texels * 4;
        } else if (!compression) {
          glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
          bytes = texels * 4;
        } else {
          glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA4, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
          bytes = texels * 2;
        }
        // Each upload of this branch is recorded as RGBA8 whatever its internal format, which is
        // the only format UpdateTextureRect writes to.
        format = kTextureRGBA8;
        break;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  } else {
    ZLOG_WARNING("zGL3Renderer::UploadTextureData") << "Invalid texture '" << texture->Name()
                                                    << "'. Uploading error bitmap.\n";
    static const uint8_t kErrorTexel[4] = {127, 0, 255, 127};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kErrorTexel);
    width = height = 1;
    format = kTextureRGBA8;
    bytes = 4;
  }
  ZGL3_CHECK_ERROR();
  glBindTexture(GL_TEXTURE_2D, 0);
  data->width = width;
  data->height = height;
  data->storage_format = format;
  data->bytes = bytes;
  // A running total: each setup adds its count and ReleaseTexture subtracts the stored one. A
  // total of 3145728 bytes prints below as 3.00.
  texture_memory_ += bytes;
  zLog << "    Setup '" << texture->Name() << "' (" << width << "x" << height << ") (" << bytes << " bytes)\n";
  char total[64];
  std::snprintf(total, sizeof total, "    Total video RAM usage: %.02fmo\n",
                static_cast<double>(texture_memory_) / 1048576.0);
  zLog << total;
}

// Without a record nothing happens. The GL name is deleted only while the window is open, but the
// count and the record go either way and renderer_data is cleared, so a later SetupTexture uploads
// anew.
void zGL3Renderer::ReleaseTexture(zTexture* texture) {
  zGL3TextureData* data = DataOf(texture);
  if (!data) return;
  if (window_.IsOpen() && data->id) glDeleteTextures(1, &data->id);
  texture_memory_ -= data->bytes;
  if (OutputTexture() == texture) SetOutputTexture(nullptr);
  delete data;
  texture->renderer_data = nullptr;
}

void zGL3Renderer::UpdateTextureRect(zTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                                     const uint8_t* pixels) {
  zGL3TextureData* data = DataOf(texture);
  if (!data || !pixels || !window_.IsOpen() || data->storage_format != kTextureRGBA8) return;
  // The rectangle must lie inside mip level 0.
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || x > data->width - width || y > data->height - height) return;
  glBindTexture(GL_TEXTURE_2D, data->id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glBindTexture(GL_TEXTURE_2D, 0);
}
