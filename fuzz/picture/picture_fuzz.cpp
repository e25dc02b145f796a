// Fuzz target over the picture readers: TGA, BMP and the registered codecs
// (JPEG). Beyond "no crash", whatever loads must convert to the default
// format and survive a TGA write and read back unchanged.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "framework/data_structure/zlog.h"
#include "picture/zpicture.h"
#include "picture/zpicture_io.h"
#include "picture/zpicture_ops.h"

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
  // The operations over what loaded, on small pictures only (speed), with
  // rectangles and modes taken from the input's last bytes.
  if (picture.Width() <= 64 && picture.Height() <= 64 && size >= 8) {
    const uint8_t* t = data + size - 8;
    zPicture canvas;
    if (!canvas.Allocate(16u, 16u, kPixelABGR8888, nullptr)) std::abort();
    zPictureRect src{t[0] % 70 - 3, t[1] % 70 - 3, t[2] % 70 - 3, t[3] % 70 - 3};
    zPictureRect dst{t[4] % 20 - 2, t[5] % 20 - 2, t[6] % 20 - 2, t[7] % 20 - 2};
    for (int32_t mode = 0; mode <= 8; ++mode) BlitPicture(&picture, &canvas, &src, &dst, mode);
    const float kernel[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    ApplyPictureConvolution(&picture, 3, 3, kernel, &src);
    DrawPictureLine(&picture, t[0] - 100.0f, t[1] - 100.0f, t[2] - 100.0f, t[3] - 100.0f, {1, 0, 0, 0.5f}, &dst);
    ShrinkPicture(&picture, 1u + t[4] % 8, 1u + t[5] % 8);
    ResamplePicture(&picture, 1u + t[6] % 40, 1u + t[7] % 40);
    GetPicturePixel(&picture, t[0] / 100.0f, t[1] / 100.0f);
  }
  return 0;
}
