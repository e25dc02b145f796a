// Fuzz target over the picture readers: TGA, BMP and the registered codecs
// (JPEG). Beyond "no crash", whatever loads must convert to the default
// format and survive a TGA write and read back unchanged.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "framework/data_structure/zlog.h"
#include "picture/zpicture.h"
#include "picture/zpicture_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool registered = [] {
    RegisterPictureCodecs(false);
    return true;
  }();
  (void)registered;
  zPicture picture;
  if (!LoadPictureFromMemory(&picture, data, size)) {
    if (picture.HasPixels()) std::abort();  // a failed load leaves the picture empty
    return 0;
  }
  if (picture.Width() <= 0 || picture.Height() <= 0 || !picture.Pixels()) std::abort();
  if (!picture.ConvertFormat(kPixelARGB8888)) std::abort();
  uint8_t* tga = nullptr;
  size_t tga_size = 0;
  if (!EncodePictureTGA(&picture, &tga, &tga_size)) std::abort();
  zPicture back;
  bool ok = ReadPictureTGA(&back, tga, tga_size);
  delete[] tga;
  if (!ok || back.Width() != picture.Width() || back.Height() != picture.Height() ||
      std::memcmp(back.Pixels(), picture.Pixels(), picture.ByteSize()) != 0) {
    std::abort();
  }
  picture.ConvertToDefaultFormat();
  return 0;
}
