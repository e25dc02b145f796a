// The codec registry and the file loading sequence.

#include <new>
#include <vector>

#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zfilesystem.h"
#include "picture/zpicture.h"
#include "picture/zpicture_io.h"

namespace {

// The registry is a function-local static, built on its first use, so registration works no matter
// when it is first called.
std::vector<zPictureCodec>& Codecs() {
  static std::vector<zPictureCodec> codecs;
  return codecs;
}

// The HDR codec uses this load, so it is listed but never decodes a file.
bool NeverLoads(const uint8_t*, size_t, uint32_t*, uint32_t*, uint8_t**) { return false; }
bool NeverSaves(int32_t, uint32_t, uint32_t, const uint8_t*) { return false; }
void FreeBlock(uint8_t* pixels) { delete[] pixels; }

}  // namespace

bool RegisterCodec(const zPictureCodec& codec, bool verbose) {
  // Names are unique: a duplicate is refused before anything is appended, which is why a second
  // RegisterPictureCodecs run adds nothing.
  for (const zPictureCodec& c : Codecs())
    if (c.name == codec.name) return false;
  Codecs().push_back(codec);
  if (verbose) zLog << "Codec ('" << codec.name << "') registered successfully.\n";
  return true;
}

void RegisterPictureCodecs(bool verbose) {
  if (verbose) zLog << "Beginning picture I/O codec registration sequence...\n";
  zPictureCodec hdr;
  hdr.name = "HDR";
  hdr.description = "Radiance HDR read-only codec.";
  hdr.flags = kCodecFloatRGB | kCodecReadOnly;
  hdr.load = NeverLoads;
  hdr.save = NeverSaves;
  hdr.free_pixels = FreeBlock;
  RegisterCodec(hdr, verbose);
  zPictureCodec small;
  small.name = "Small";
  small.description = "JPEG Small read-only codec.";
  small.flags = kCodecReadOnly;
  small.load = JPEGSmall_Load;
  small.save = NeverSaves;
  small.free_pixels = FreeBlock;
  RegisterCodec(small, verbose);
  if (verbose) zLog << "All codec registered.\n\n";
}

int32_t PictureCodecCount() { return static_cast<int32_t>(Codecs().size()); }

const zPictureCodec* PictureCodecAt(int32_t index) {
  if (index < 0 || index >= PictureCodecCount()) return nullptr;
  return &Codecs()[static_cast<size_t>(index)];
}

void ClearPictureCodecs() { Codecs().clear(); }

// Built-in TGA and BMP readers are tried first; after that, each codec in registration order, and
// the first that yields pixels wins.
bool LoadPictureFromMemory(zPicture* picture, const uint8_t* data, size_t size) {
  if (!picture || !data) return false;
  if (ReadPictureTGA(picture, data, size)) return true;
  if (ReadPictureBMP(picture, data, size)) return true;
  for (const zPictureCodec& codec : Codecs()) {
    if (!codec.load) continue;
    uint32_t width = 0, height = 0;
    uint8_t* pixels = nullptr;
    if (!codec.load(data, size, &width, &height, &pixels) || !pixels) continue;
    // Float codecs hand back three floats per pixel, and the others ARGB8888; the chosen
    // descriptor must match, or Allocate would size the block wrongly.
    const zPixelFormatDesc& desc = (codec.flags & kCodecFloatRGB) ? kPixelFloatRGB : kPixelARGB8888;
    picture->Free();
    // Allocate adopts the codec's block on success; on failure the block is still the codec's, so
    // it is released through the codec's own free_pixels.
    if (!picture->Allocate(width, height, desc, pixels)) {
      if (codec.free_pixels) codec.free_pixels(pixels);
      continue;
    }
    return true;
  }
  // Leaves the picture empty when no reader accepts the data.
  picture->Free();
  return false;
}

bool LoadPicture(zPicture* picture, const zString& name) {
  if (!picture) return false;
  std::vector<uint8_t> bytes;
  if (!zLoadWholeFile(name, bytes)) {
    ZLOG_ERROR("LoadPicture") << "Could not open '" << name << "'.\n";
    return false;
  }
  // The name and URI are set before decoding, so they stay set even when no reader accepts the
  // file.
  picture->name = name;
  picture->source_path = name;
  if (LoadPictureFromMemory(picture, bytes.data(), bytes.size())) return true;
  ZLOG_ERROR("LoadPicture") << "No reader could load '" << name << "'.\n";
  return false;
}

bool SavePictureByCodec(const zString& codec_name, const zPicture* picture, int32_t quality) {
  if (!picture || !picture->HasPixels()) return false;
  for (const zPictureCodec& codec : Codecs()) {
    if (codec.name != codec_name) continue;
    if (!codec.save) return false;
    // The conversion happens on a private copy, so the caller's picture keeps its format and
    // pixels.
    zPicture copy;
    if (!copy.CopyFrom(*picture) || !copy.ConvertFormat(kPixelBGR888)) return false;
    return codec.save(quality, static_cast<uint32_t>(copy.Width()), static_cast<uint32_t>(copy.Height()), copy.Pixels());
  }
  ZLOG_ERROR("SavePictureByCodec") << "No codec named '" << codec_name << "'.\n";
  return false;
}
