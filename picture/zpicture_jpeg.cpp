// The JPEG codec ("Small"): decoding and encoding through libjpeg.
//
// libjpeg reports fatal errors through error_exit, which must not return; it
// jumps back to the setjmp in the calling function. Only plain data lives in
// those functions' frames between setjmp and the jump.

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jpeglib.h>

#include "framework/data_structure/zlog.h"
#include "picture/zpicture.h"
#include "picture/zpicture_io.h"

namespace {

// base must remain the first member: libjpeg holds a pointer to base, and OnError casts it back to
// the whole ErrorManager.
struct ErrorManager {
  jpeg_error_mgr base;
  jmp_buf jump;
  int status;
};

// Saves libjpeg's message code for the log, then jumps back to the setjmp of the function that is
// running; libjpeg needs error_exit never to return.
void OnError(j_common_ptr info) {
  ErrorManager* err = reinterpret_cast<ErrorManager*>(info->err);
  err->status = err->base.msg_code;
  std::longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr) {}  // warnings stay quiet

// Decoded pixel counts above this are refused before any allocation.
constexpr size_t kMaxPixels = static_cast<size_t>(kPictureMaxSide) * 4096;

}  // namespace

// Returns a new[] block of w x h pixels, each stored as the bytes blue, green, red, 255; the
// caller owns that block on success.
bool JPEGSmall_Load(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height, uint8_t** pixels) {
  if (!data || size < 4 || !width || !height || !pixels) return false;
  // Not a JPEG stream: let the next codec try without a log line.
  if (data[0] != 0xFF || data[1] != 0xD8) return false;
  *pixels = nullptr;

  jpeg_decompress_struct info;
  ErrorManager err;
  info.err = jpeg_std_error(&err.base);
  err.base.error_exit = OnError;
  err.base.output_message = OnMessage;
  err.status = 0;
  // These pointers are volatile because they change after setjmp; without that, their values after
  // longjmp would be indeterminate and the cleanup could free the wrong pointer.
  uint8_t* volatile out = nullptr;
  uint8_t* volatile row = nullptr;
  // Every fatal libjpeg error from the calls below lands here; decoder state and both buffers are
  // released before false is returned.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    delete[] out;
    delete[] row;
    ZLOG_ERROR("JPEGSmall_Load") << "Small JPEG decoder failed (begin)! Error status: " << err.status << "\n";
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  // Only three-component streams are decoded; greyscale and CMYK streams are refused at this
  // point.
  if (info.num_components != 3) {
    jpeg_destroy_decompress(&info);
    ZLOG_ERROR("JPEGSmall_Load") << "Small JPEG interface only implements RGB (3 components) decoding!\n";
    return false;
  }
  // The size is checked before start_decompress allocates anything: 16384 x 4096 (67,108,864
  // pixels) passes, while 16384 x 4097 is refused.
  if (info.image_width == 0 || info.image_height == 0 || info.image_width > kPictureMaxSide ||
      info.image_height > kPictureMaxSide ||
      static_cast<size_t>(info.image_width) * info.image_height > kMaxPixels) {
    jpeg_destroy_decompress(&info);
    ZLOG_ERROR("JPEGSmall_Load") << "Small JPEG picture size out of range.\n";
    return false;
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  const int bytes = info.output_components;
  if (bytes != 3 && bytes != 4) {
    jpeg_destroy_decompress(&info);
    ZLOG_ERROR("JPEGSmall_Load") << "Small JPEG interface only implements RGB24/BGR8 (3 or 4 bytes) decoding!\n";
    return false;
  }
  // The output size is read after start_decompress, because that is when libjpeg fixes it.
  const uint32_t w = info.output_width, h = info.output_height;
  out = new (std::nothrow) uint8_t[static_cast<size_t>(w) * h * 4];
  row = new (std::nothrow) uint8_t[static_cast<size_t>(w) * bytes];
  if (!out || !row) {
    jpeg_destroy_decompress(&info);
    delete[] out;
    delete[] row;
    ZLOG_ERROR("JPEGSmall_Load") << "Small JPEG decoder failed to allocate output buffer!\n";
    return false;
  }
  // A single scanline is decoded into row and then reordered into out at the scanline index read
  // before the call.
  while (info.output_scanline < h) {
    const uint32_t y = info.output_scanline;
    JSAMPROW rows[1] = {row};
    if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
    uint8_t* dst = out + static_cast<size_t>(y) * w * 4;
    for (uint32_t x = 0; x < w; ++x) {
      // libjpeg gives red, green, blue; the bytes are reversed into blue, green, red, and the
      // fourth byte is set to 255 (opaque).
      dst[x * 4 + 0] = row[x * bytes + 2];
      dst[x * 4 + 1] = row[x * bytes + 1];
      dst[x * 4 + 2] = row[x * bytes + 0];
      dst[x * 4 + 3] = 0xFF;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  // out is not freed here; its ownership moves to the caller through *pixels.
  delete[] row;
  *width = w;
  *height = h;
  *pixels = out;
  return true;
}

// Writes RGB, or one grey channel when grey is set, from a 4-byte-per-pixel block; the result is a
// new[] copy, so callers release it with delete[].
bool JPEGSmall_Encode(const uint8_t* argb, uint32_t width, uint32_t height, int32_t quality, uint8_t** bytes,
                      size_t* size, bool grey) {
  if (!argb || width == 0 || height == 0 || !bytes || !size) return false;
  jpeg_compress_struct info;
  ErrorManager err;
  info.err = jpeg_std_error(&err.base);
  err.base.error_exit = OnError;
  err.base.output_message = OnMessage;
  err.status = 0;
  // As in the decoder, volatile keeps these pointers valid for the cleanup after longjmp.
  unsigned char* volatile buffer = nullptr;
  unsigned long length = 0;
  uint8_t* volatile row = nullptr;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    delete[] row;
    ZLOG_ERROR("JPEGSmall_Encode") << "JPEG encoder failed, status " << err.status << "\n";
    return false;
  }
  jpeg_create_compress(&info);
  unsigned char* target = nullptr;
  // libjpeg allocates target with malloc as output grows; length holds its final size only after
  // finish_compress.
  jpeg_mem_dest(&info, &target, &length);
  info.image_width = width;
  info.image_height = height;
  // In grey mode the row holds one byte per pixel, so the width x 3 row buffer used below is large
  // enough for both modes.
  info.input_components = grey ? 1 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  // TRUE forces baseline quantisation tables, which keeps the output readable by a baseline
  // decoder.
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  row = new (std::nothrow) uint8_t[static_cast<size_t>(width) * 3];
  // A failed row allocation takes the same cleanup path as a libjpeg error.
  if (!row) std::longjmp(err.jump, 1);
  while (info.next_scanline < height) {
    const uint8_t* src = argb + static_cast<size_t>(info.next_scanline) * width * 4;
    for (uint32_t x = 0; x < width; ++x) {
      if (grey) {
        // Grey is the truncated mean of the first three bytes: 30, 60, 90 gives 60.
        row[x] = static_cast<uint8_t>((src[x * 4] + src[x * 4 + 1] + src[x * 4 + 2]) / 3);
      } else {
        // Input bytes 0..2 are reversed into the red, green, blue order libjpeg expects.
        row[x * 3 + 0] = src[x * 4 + 2];
        row[x * 3 + 1] = src[x * 4 + 1];
        row[x * 3 + 2] = src[x * 4 + 0];
      }
    }
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  // buffer takes the malloc'd output only once compression is finished, and is then released with
  // std::free.
  buffer = target;
  jpeg_destroy_compress(&info);
  delete[] row;
  // The output is copied into new[] memory so that every block this file returns is freed the same
  // way.
  uint8_t* copy = new (std::nothrow) uint8_t[length];
  if (copy) std::memcpy(copy, buffer, length);
  std::free(buffer);
  if (!copy) return false;
  *bytes = copy;
  *size = length;
  return true;
}
