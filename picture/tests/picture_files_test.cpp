// Picture files: TGA and BMP readers over hand-made files (each variant and
// each damaged form), the JPEG codec on pictures it encodes itself, the TGA
// writer, and the codec registry.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zfilesystem.h"
#include "picture/zpicture.h"
#include "picture/zpicture_io.h"
#include "testsupport/testsupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends v as two little-endian bytes, low byte first; any bits above 16 are dropped.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// A 32-bit little-endian value written as two 16-bit halves, low half first.
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// Lays out the 18-byte TGA header: id length, map type, image type, map origin 0, map length, map
// entry bits, x and y origin 0, width, height, depth and descriptor. It then appends id_len filler
// bytes. In the descriptor, 0x20 marks top-down rows and the low bits count alpha bits, as the
// writer test below also checks.
Bytes TgaHeader(uint8_t type, uint16_t w, uint16_t h, uint8_t depth, uint8_t desc, uint8_t map_type = 0,
                uint16_t map_len = 0, uint8_t map_bits = 0, uint8_t id_len = 0) {
  Bytes b = {id_len, map_type, type};
  Put16(b, 0);
  Put16(b, map_len);
  b.push_back(map_bits);
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, w);
  Put16(b, h);
  b.push_back(depth);
  b.push_back(desc);
  for (int i = 0; i < id_len; ++i) b.push_back('x');
  return b;
}

// Takes a by value and returns it with b appended, so header, map and pixel pieces chain without
// changing their sources.
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The 2 x 2 reference picture in ARGB8888 bytes (b, g, r, a), top row first:
// red, green / blue, white.
const Bytes kRef = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};

// Four bytes keep b, g, r, a and three drop alpha. Two pack 5 bits each, with red at bit 10, green
// at 5 and blue at 0, so red 255 becomes 31 << 10 = 0x7C00. Any other count yields nothing.
Bytes Px(const Bytes& argb, int bytes) {  // reference pixels in TGA source form, top row first
  Bytes out;
  for (size_t i = 0; i < argb.size(); i += 4) {
    if (bytes == 4) out.insert(out.end(), argb.begin() + i, argb.begin() + i + 4);
    if (bytes == 3) out.insert(out.end(), argb.begin() + i, argb.begin() + i + 3);
    if (bytes == 2) Put16(out, ((argb[i + 2] >> 3) << 10) | ((argb[i + 1] >> 3) << 5) | (argb[i] >> 3));
  }
  return out;
}

// Reverses the order of rows of stride bytes to make a bottom-up file body; the 2 x 2 picture at 4
// bytes per pixel has a stride of 8.
Bytes BottomUp(const Bytes& rows, size_t stride) {
  Bytes out;
  // r starts at the row count and is tested before it is decremented, so the loop stops after row
  // 0 without wrapping the unsigned index.
  for (size_t r = rows.size() / stride; r-- > 0;) out.insert(out.end(), rows.begin() + r * stride, rows.begin() + (r + 1) * stride);
  return out;
}

// The same in-memory entry point reads both the TGA and the BMP files below.
bool Read(zPicture& p, const Bytes& b) { return LoadPictureFromMemory(&p, b.data(), b.size()); }

// Copies all ByteSize bytes of the buffer so that whole pictures compare with one EXPECT_EQ.
Bytes PictureBytes(const zPicture& p) { return Bytes(p.Pixels(), p.Pixels() + p.ByteSize()); }

// Every variant has to decode to the same 2 x 2 ARGB8888 picture, kRef, whatever its depth, row
// order, id field or compression.
TEST(TgaReader, TrueColourVariantsLoadTheSamePicture) {
  struct Case {
    const char* name;
    Bytes file;
  };
  // The 16-bit form loses the low bits: its reference is widened 5-bit values.
  const Case cases[] = {
      {"32 top-down", Cat(TgaHeader(2, 2, 2, 32, 0x28), Px(kRef, 4))},
      {"32 bottom-up", Cat(TgaHeader(2, 2, 2, 32, 0x08), BottomUp(Px(kRef, 4), 8))},
      {"24 top-down with id", Cat(TgaHeader(2, 2, 2, 24, 0x20, 0, 0, 0, 5), Px(kRef, 3))},
      {"24 bottom-up", Cat(TgaHeader(2, 2, 2, 24, 0), BottomUp(Px(kRef, 3), 6))},
      {"16 top-down", Cat(TgaHeader(2, 2, 2, 16, 0x20), Px(kRef, 2))},
      // Run-length: one literal packet of 2, then a run of 1 and a literal of 1.
      {"rle 24", Cat(TgaHeader(10, 2, 2, 24, 0x20),
                     Bytes{0x01, 0, 0, 255, 0, 255, 0, /* run */ 0x80, 255, 0, 0, /* literal */ 0x00, 255, 255, 255})},
      {"rle 32 packet past the end is cut", Cat(TgaHeader(10, 2, 2, 32, 0x20), Cat(Bytes{0x03}, Cat(Px(kRef, 4), Bytes{0xFF, 1, 2, 3, 4})))},
  };
  // In a run-length packet byte, the low 7 bits hold the count minus one and bit 7 marks a run. So
  // 0x01 is two literals and 0x80 one repeated pixel. In the last case, 0x03 is four literals that
  // fill the picture, leaving the trailing 0xFF run of 128 past the end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zPicture p;
    ASSERT_TRUE(Read(p, c.file));
    EXPECT_EQ(p.Width(), 2);
    EXPECT_EQ(p.Height(), 2);
    EXPECT_TRUE(zSameFormat(p.GetPixelFormat().Desc(), kPixelARGB8888));
    // kRef channels are only 0 or 255, so the 16-bit case still matches exactly: 255 >> 3 is 31,
    // which has to widen back to 255.
    EXPECT_EQ(PictureBytes(p), kRef);
  }
}

TEST(TgaReader, GreyRleAndColourMapped) {
  zPicture p;
  ASSERT_TRUE(Read(p, Cat(TgaHeader(3, 2, 1, 8, 0x20), Bytes{0x10, 0xF0})));
  // Each grey byte fills all four output bytes, alpha included: 0x10 becomes 10 10 10 10.
  EXPECT_EQ(PictureBytes(p), (Bytes{0x10, 0x10, 0x10, 0x10, 0xF0, 0xF0, 0xF0, 0xF0}));

  // Map of 3 entries (b, g, r): red, magenta key, blue.
  const Bytes map = {0, 0, 255, 255, 0, 255, 255, 0, 0};
  ASSERT_TRUE(Read(p, Cat(Cat(TgaHeader(1, 3, 1, 8, 0x20, 1, 3, 24), map), Bytes{0, 1, 2})));
  // Entry 1, magenta, comes back with alpha 0 while red and blue stay opaque.
  EXPECT_EQ(PictureBytes(p), (Bytes{0, 0, 255, 255, 255, 0, 255, 0, 255, 0, 0, 255}));
  // Run-length colour-mapped: a run of 3 of entry 2.
  ASSERT_TRUE(Read(p, Cat(Cat(TgaHeader(9, 3, 1, 8, 0x20, 1, 3, 24), map), Bytes{0x82, 2})));
  // 0x82 is a run of three copies of the index that follows, 2, which is blue.
  EXPECT_EQ(PictureBytes(p), (Bytes{255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}));
  // 16-bit map entries are widened.
  ASSERT_TRUE(Read(p, Cat(Cat(TgaHeader(1, 1, 1, 8, 0x20, 1, 1, 16), Bytes{0x1F, 0x00}), Bytes{0})));
  // The entry bytes 1F 00 read as 0x001F, with only the low 5 bits set; they have to widen to blue
  // 255 with alpha 255.
  EXPECT_EQ(PictureBytes(p), (Bytes{255, 0, 0, 255}));
}

// Each damaged file has to fail in ReadPictureTGA itself, leave no pixels, and log both the
// reader's error prefix and its own specific line.
TEST(TgaReader, DamagedFilesFailWithALogLine) {
  const Bytes map = {0, 0, 255, 255, 0, 255};
  struct Case {
    const char* name;
    Bytes file;
    const char* line;
  };
  const Case cases[] = {
      {"raw pixels truncated", Cat(TgaHeader(2, 2, 2, 32, 0x20), Bytes(12, 0)), "TGA file is truncated.\n"},
      {"id field past the end", TgaHeader(2, 1, 1, 32, 0x20, 0, 0, 0, 0) /* patched below */, "TGA file is truncated.\n"},
      {"rle literal truncated", Cat(TgaHeader(10, 2, 2, 24, 0x20), Bytes{0x03, 1, 2, 3}), "TGA run-length data is truncated.\n"},
      {"rle run value missing", Cat(TgaHeader(10, 2, 2, 24, 0x20), Bytes{0x83}), "TGA run-length data is truncated.\n"},
      {"rle packets stop early", Cat(TgaHeader(10, 2, 2, 24, 0x20), Bytes{0x80, 1, 2, 3}), "TGA run-length data is truncated.\n"},
      {"index past the map", Cat(Cat(TgaHeader(1, 2, 1, 8, 0x20, 1, 2, 24), map), Bytes{0, 7}), "TGA colour index out of range.\n"},
      {"rle index past the map", Cat(Cat(TgaHeader(9, 2, 1, 8, 0x20, 1, 2, 24), map), Bytes{0x81, 9}), "TGA colour index out of range.\n"},
      {"map truncated", Cat(TgaHeader(1, 2, 1, 8, 0x20, 1, 200, 24), map), "TGA colour map is truncated.\n"},
      {"8-bit map entries", Cat(Cat(TgaHeader(1, 1, 1, 8, 0x20, 1, 1, 8), Bytes{0}), Bytes{0}), "TGA colour map unhandled (entries below 16 bits).\n"},
      {"huge dimensions", Cat(TgaHeader(2, 0xFFFF, 0xFFFF, 32, 0x20), Bytes(64, 0)), "TGA picture is too large.\n"},
      {"huge rle picture from a few bytes", Cat(TgaHeader(10, 16000, 16000, 32, 0x20), Bytes{0xFF, 1, 2, 3, 4}), "TGA file is truncated.\n"},
      {"zero width", TgaHeader(2, 0, 4, 32, 0x20), "TGA picture has no pixels.\n"},
      {"odd depth", Cat(TgaHeader(2, 1, 1, 15, 0x20), Bytes(4, 0)), "TGA pixel depth unhandled.\n"},
  };
  // 65535 per side is rejected as too large, but 16000 per side is not, so the huge run-length
  // case fails only when its five bytes run out.
  for (const Case& c0 : cases) {
    SCOPED_TRACE(c0.name);
    Bytes file = c0.file;
    // Byte 0 is the id length; setting it to 200 on a bare 18-byte header makes the id field run
    // past the end.
    if (std::string(c0.name) == "id field past the end") file[0] = 200;
    zLogCapture capture;
    zPicture p;
    EXPECT_FALSE(ReadPictureTGA(&p, file.data(), file.size()));
    EXPECT_FALSE(p.HasPixels());
    EXPECT_TRUE(capture.Contains("[!] lowlevel_tga_load (")) << capture.Text();
    EXPECT_TRUE(capture.Contains(c0.line)) << capture.Text();
  }
  // Not a TGA (bad image type): no line, the next reader gets its turn.
  zLogCapture capture;
  zPicture p;
  Bytes other = TgaHeader(7, 1, 1, 32, 0);
  // Failure here has to be silent, leaving the captured log empty.
  EXPECT_FALSE(ReadPictureTGA(&p, other.data(), other.size()));
  EXPECT_EQ(capture.Text(), "");
}

// Writes a 14-byte file header with the total size and pixel offset, then an info header of the
// given size. A 12-byte core header holds width, height, planes and bits as 16-bit fields. Any
// other size gets 32-bit width and height and is zero-filled to its length, which leaves
// compression at 0. With header 40 and a 16-byte palette, the pixels start at offset 70.
Bytes Bmp(int32_t w, int32_t h, uint16_t bits, const Bytes& palette, const Bytes& rows, uint32_t header = 40) {
  Bytes b = {'B', 'M'};
  uint32_t offset = 14 + header + static_cast<uint32_t>(palette.size());
  Put32(b, offset + static_cast<uint32_t>(rows.size()));
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, header);
  if (header == 12) {
    Put16(b, static_cast<uint32_t>(w));
    Put16(b, static_cast<uint32_t>(h));
    Put16(b, 1);
    Put16(b, bits);
  } else {
    Put32(b, static_cast<uint32_t>(w));
    Put32(b, static_cast<uint32_t>(h));
    Put16(b, 1);
    Put16(b, bits);
    while (b.size() < 14 + header) b.push_back(0);
  }
  return Cat(Cat(b, palette), rows);
}

// The reference as BMP pixels (b, g, r, top byte 0), format without alpha.
const Bytes kRefBmp = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};

TEST(BmpReader, DepthsAndHeadersLoadTheSamePicture) {
  // Rows bottom to top, padded to 4 bytes.
  const Bytes rows24 = {255, 0, 0, 255, 255, 255, 0, 0, /**/ 0, 0, 255, 0, 255, 0, 0, 0};
  // The fourth byte of each 32-bit pixel is 9 here, yet the result has to equal kRefBmp, whose
  // fourth bytes are 0.
  const Bytes rows32 = {255, 0, 0, 9, 255, 255, 255, 9, /**/ 0, 0, 255, 9, 0, 255, 0, 9};
  const Bytes palette = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
  // Palette indices, bottom row first and padded to 4 bytes: 2 and 3 are blue and white, 0 and 1
  // are red and green.
  const Bytes rows8 = {2, 3, 0, 0, /**/ 0, 1, 0, 0};
  // With a negative height the rows are stored top first, so this is rows24 with its two rows
  // swapped.
  const Bytes top_down24 = {0, 0, 255, 0, 255, 0, 0, 0, /**/ 255, 0, 0, 255, 255, 255, 0, 0};
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {
      {"24", Bmp(2, 2, 24, {}, rows24)},
      {"32", Bmp(2, 2, 32, {}, rows32)},
      {"8 palettised", Bmp(2, 2, 8, palette, rows8)},
      {"core header 24", Bmp(2, 2, 24, {}, rows24, 12)},
      {"v5 header 24", Bmp(2, 2, 24, {}, rows24, 124)},
      {"top-down 24", Bmp(2, -2, 24, {}, top_down24)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zLogCapture capture;
    zPicture p;
    ASSERT_TRUE(Read(p, c.file)) << capture.Text();
    EXPECT_EQ(p.Width(), 2);
    EXPECT_EQ(p.Height(), 2);
    EXPECT_EQ(p.GetPixelFormat().Bits(), 32);
    EXPECT_EQ(p.GetPixelFormat().Mask(zPixelFormat::kAlpha), 0u);
    EXPECT_EQ(PictureBytes(p), kRefBmp);
    // Byte 28 is the bits field of the 40- and 124-byte headers, so only the 8-bit case has to log
    // the palette line. With the core header, byte 28 falls in the pixel rows, where it is 0.
    EXPECT_EQ(capture.Contains("-- Picture is palettized.\n"), c.file[28] == 8);
  }
}

TEST(BmpReader, DamagedAndUnhandledFilesFailWithALogLine) {
  struct Case {
    const char* name;
    Bytes file;
    const char* line;
  };
  // An 8-byte palette holds two four-byte entries, so index 5 lies past it. Byte 30 is the
  // compression field of the 40-byte header, set to 1. A 12-byte file stops inside the 14-byte
  // file header.
  const Case cases[] = {
      {"4-bit", Bmp(2, 2, 4, Bytes(64, 0), Bytes(8, 0)), "BMP format unhandled (neither RGB8, RGB24 or BGR8).\n"},
      {"16-bit", Bmp(2, 2, 16, {}, Bytes(8, 0)), "BMP format unhandled (neither RGB8, RGB24 or BGR8).\n"},
      {"rows truncated", Bmp(2, 2, 24, {}, Bytes(10, 0)), "BMP file is truncated.\n"},
      {"huge dimensions", Bmp(100000, 100000, 24, {}, Bytes(16, 0)), "BMP picture size out of range.\n"},
      {"huge but in range", Bmp(16000, 16000, 32, {}, Bytes(16, 0)), "BMP file is truncated.\n"},
      {"zero width", Bmp(0, 2, 24, {}, Bytes(8, 0)), "BMP picture size out of range.\n"},
      {"index past the palette", Bmp(2, 1, 8, Bytes(8, 0), Bytes{0, 5, 0, 0}), "BMP palette index out of range.\n"},
      {"run-length compressed", [] { Bytes b = Bmp(2, 1, 8, Bytes(8, 0), Bytes(4, 0)); b[30] = 1; return b; }(), "compressed BMP unhandled.\n"},
      {"header cut short", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "BMP file is truncated.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zLogCapture capture;
    zPicture p;
    EXPECT_FALSE(ReadPictureBMP(&p, c.file.data(), c.file.size()));
    EXPECT_FALSE(p.HasPixels());
    EXPECT_TRUE(capture.Contains("[!] lowlevel_bmp_load (")) << capture.Text();
    EXPECT_TRUE(capture.Contains(c.line)) << capture.Text();
  }
}

// Each test starts and ends with no file systems and no registered codecs, so registration state
// cannot leak between tests; dir_ holds the files they write.
class PictureFiles : public testing::Test {
 protected:
  void SetUp() override {
    zResetFileSystems();
    ClearPictureCodecs();
  }
  void TearDown() override {
    ClearPictureCodecs();
    zResetFileSystems();
  }
  kvtest::TempDir dir_;
};

// A smooth 16 x 8 gradient in ARGB8888 (JPEG-friendly).
Bytes Gradient(uint32_t w, uint32_t h) {
  Bytes b;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // Bytes are b, g, r, a: blue rises 16 per row and red 12 per column. At 16 x 8 the largest
      // values are 112 and 180, so nothing wraps.
      b.push_back(static_cast<uint8_t>(y * 16));
      b.push_back(static_cast<uint8_t>(128));
      b.push_back(static_cast<uint8_t>(x * 12));
      b.push_back(255);
    }
  return b;
}

TEST_F(PictureFiles, JpegThroughTheRegisteredCodec) {
  const Bytes pixels = Gradient(16, 8);
  uint8_t* jpeg = nullptr;
  size_t size = 0;
  // Colour encode at quality 95 (last argument false); the returned buffer is released with
  // delete[] once it has been copied into file.
  ASSERT_TRUE(JPEGSmall_Encode(pixels.data(), 16, 8, 95, &jpeg, &size, false));
  std::string file(reinterpret_cast<char*>(jpeg), size);
  delete[] jpeg;
  ASSERT_TRUE(kvtest::WriteFile(dir_.File("g.jpg"), file));

  zPicture p;
  zLogCapture capture;
  EXPECT_FALSE(LoadPicture(&p, dir_.File("g.jpg").c_str()));  // no codec registered yet
  EXPECT_TRUE(capture.Contains("[!] LoadPicture ("));
  RegisterPictureCodecs(false);
  ASSERT_TRUE(LoadPicture(&p, dir_.File("g.jpg").c_str()));
  EXPECT_EQ(p.name, zString(dir_.File("g.jpg").c_str()));
  EXPECT_EQ(p.source_path, p.name);
  ASSERT_EQ(p.Width(), 16);
  ASSERT_EQ(p.Height(), 8);
  EXPECT_TRUE(zSameFormat(p.GetPixelFormat().Desc(), kPixelARGB8888));
  // JPEG is lossy, so each byte may differ from the source by up to 12.
  for (size_t i = 0; i < pixels.size(); ++i) EXPECT_NEAR(p.Pixels()[i], pixels[i], 12) << i;

  // A grey-scale JPEG has one component.
  ASSERT_TRUE(JPEGSmall_Encode(pixels.data(), 16, 8, 90, &jpeg, &size, true));
  capture.Clear();
  uint32_t w, h;
  uint8_t* out = nullptr;
  // The grey stream from the encode just above, made with the last argument true, is rejected by
  // the loader itself.
  EXPECT_FALSE(JPEGSmall_Load(jpeg, size, &w, &h, &out));
  EXPECT_TRUE(capture.Contains("[!] JPEGSmall_Load ("));
  EXPECT_TRUE(capture.Contains(") Small JPEG interface only implements RGB (3 components) decoding!\n"));
  // A stream cut after its header fails inside the decoder, cleanly.
  capture.Clear();
  EXPECT_FALSE(JPEGSmall_Load(reinterpret_cast<const uint8_t*>(file.data()), 40, &w, &h, &out));
  EXPECT_TRUE(capture.Contains(") Small JPEG decoder failed (begin)! Error status: ")) << capture.Text();
  // Frees the grey stream; file still holds the colour one used in the truncated case.
  delete[] jpeg;
}

// Registering twice has to leave exactly two codecs, HDR and then Small, and verbose mode has to
// log the registration steps.
TEST_F(PictureFiles, RegistrationIsOnceAndVerboseLogs) {
  zLogCapture capture;
  RegisterPictureCodecs(true);
  RegisterPictureCodecs(true);
  ASSERT_EQ(PictureCodecCount(), 2);
  EXPECT_EQ(PictureCodecAt(0)->name, zString("HDR"));
  EXPECT_EQ(PictureCodecAt(0)->flags, 0x41u);
  EXPECT_EQ(PictureCodecAt(1)->name, zString("Small"));
  EXPECT_EQ(PictureCodecAt(1)->description, zString("JPEG Small read-only codec."));
  const std::string text = capture.Text();
  EXPECT_NE(text.find("Beginning picture I/O codec registration sequence...\n"), std::string::npos);
  EXPECT_NE(text.find("Codec ('HDR') registered successfully.\n"), std::string::npos);
  EXPECT_NE(text.find("All codec registered.\n\n"), std::string::npos);
  EXPECT_EQ(text.find("Codec ('Small')"), text.rfind("Codec ('Small')"));  // the second run adds nothing
  zPicture p;
  ASSERT_TRUE(p.Allocate(1u, 1u, kPixelARGB8888, nullptr));
  EXPECT_FALSE(SavePictureByCodec("Small", &p, 80));  // read-only codecs never save
}

TEST_F(PictureFiles, TgaWriterRoundTripsEveryWritableFormat) {
  const zPixelFormatDesc formats[] = {kPixelARGB8888, kPixelABGR8888, kPixelRGB888, kPixelBGR888, kPixelRGB555};
  // kRef's channels are all 0 or 255, so even 5-bit RGB555 has to reload exactly.
  for (const auto& f : formats) {
    SCOPED_TRACE(int(f.bits));
    zPicture p;
    ASSERT_TRUE(p.Allocate(2u, 2u, kPixelARGB8888, nullptr));
    std::memcpy(p.Pixels(), kRef.data(), kRef.size());
    ASSERT_TRUE(p.ConvertFormat(f));
    ASSERT_TRUE(SavePictureTGA(dir_.File("out.tga").c_str(), &p));
    const std::string file = kvtest::ReadFile(dir_.File("out.tga"));
    ASSERT_GE(file.size(), 18u);
    // Header byte 2 is the image type, byte 16 the depth, and byte 17 the descriptor: top-down
    // 0x20 plus 8 alpha bits when the format has alpha.
    EXPECT_EQ(uint8_t(file[2]), 2);
    EXPECT_EQ(uint8_t(file[16]), f.bits);
    EXPECT_EQ(uint8_t(file[17]), (f.alpha_mask ? 8 : 0) | 0x20);
    zPicture back;
    ASSERT_TRUE(LoadPicture(&back, dir_.File("out.tga").c_str()));
    EXPECT_EQ(PictureBytes(back), kRef);  // colours come back in place
  }
  zPicture p;
  // An empty picture is refused, and so is RGB565 on the next line, although RGB555 above is
  // written.
  EXPECT_FALSE(SavePictureTGA(dir_.File("empty.tga").c_str(), &p));
  ASSERT_TRUE(p.Allocate(1u, 1u, kPixelRGB565, nullptr));
  EXPECT_FALSE(SavePictureTGA(dir_.File("565.tga").c_str(), &p));
  ASSERT_TRUE(p.Allocate(1u, 1u, kPixelARGB8888, nullptr));
  EXPECT_FALSE(SavePictureTGA(dir_.File("no/such/dir/x.tga").c_str(), &p));
  zLogCapture capture;
  // A missing file fails with an open error in the log.
  EXPECT_FALSE(LoadPicture(&p, dir_.File("missing.tga").c_str()));
  EXPECT_TRUE(capture.Contains("Could not open '"));
}

}  // namespace
