#pragma once
// zPicture: pixels with their size and format, a name and the path of the
// file last loaded into them.
//
// This is the engine's minimal picture until the picture library (pixel
// formats, codecs, operations) takes it over under the same name: it holds
// RGBA8 pixels and cannot read files yet (Load answers false with a log line).

#include <cstdint>

#include "framework/data_structure/zstring.h"

class zResourceSet;

class zPicture {
 public:
  // Pixel formats known so far; the engine's default format is RGBA8.
  enum Format : int32_t { kFormatNone = 0, kFormatRGBA8 = 1 };

  zPicture() = default;
  zPicture(const zPicture&) = delete;
  zPicture& operator=(const zPicture&) = delete;
  ~zPicture() { Free(); }

  // Allocates width * height pixels of the format (zeroed); false on a bad
  // size or failed allocation (the picture is then empty).
  bool Allocate(int32_t width, int32_t height, Format format = kFormatRGBA8);
  void Free();
  // Reads a picture file. No codec is built in yet: always false, logged.
  bool Load(const zString& path);
  // Converts to the engine's default pixel format (a no-op for RGBA8 and for
  // an empty picture).
  void ConvertToDefaultFormat();

  bool HasPixels() const { return pixels_ != nullptr; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  Format PixelFormat() const { return format_; }
  uint8_t* Pixels() const { return pixels_; }

  zString name;
  zString source_path;
  // Set while the picture is registered in a resource set.
  zResourceSet* owner = nullptr;

 private:
  uint8_t* pixels_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  Format format_ = kFormatNone;
};
