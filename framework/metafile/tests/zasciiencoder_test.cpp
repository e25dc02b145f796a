/*
 * Tests zAsciiEncoder's line-based encoding (UUEncode and UUDecode) and its yEnc encoding (yEncode
 * and yDecode). The UU and YEnc helpers first call with a null buffer to learn the output size,
 * then encode into a string of exactly that size and expect the same count. The tests check line
 * layout and length characters, yEnc escapes and line breaks, and the refusal of a zero line
 * length. They also cover round trips over all byte values and edge sizes, and warnings on
 * truncated input. zLogCapture collects log output so the tests can check the warning text.
 */
#include "framework/tools/zasciiencoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/data_structure/zlog.h"

namespace {

// Bytes i·37 + 11 (mod 256), a varied fill that is still the same on every run.
std::vector<uint8_t> Pattern(int n) {
  std::vector<uint8_t> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 37 + 11);
  return v;
}

std::string UU(const std::vector<uint8_t>& in) {
  // A null buffer with capacity 0 asks only for the encoded length.
  int n = zAsciiEncoder::UUEncode(in.data(), static_cast<int>(in.size()), nullptr, 0);
  std::string out(static_cast<size_t>(n), '\0');
  EXPECT_EQ(zAsciiEncoder::UUEncode(in.data(), static_cast<int>(in.size()), out.data(), n), n);
  return out;
}

std::string YEnc(const std::vector<uint8_t>& in, int line = 64) {
  // A null buffer with the largest int capacity measures the yEnc length for the given line
  // length.
  int n = zAsciiEncoder::yEncode(in.data(), static_cast<int>(in.size()), nullptr, 0x7fffffff, line);
  std::string out(static_cast<size_t>(n), '\0');
  EXPECT_EQ(zAsciiEncoder::yEncode(in.data(), static_cast<int>(in.size()), out.data(), n, line), n);
  return out;
}

TEST(zAsciiEncoder, LineEncodingOfFourBytesIsOneLineOfTwoGroups) {
  std::string text = UU({'a', 'b', 'c', 'd'});
  // 10 = 1 length character + two 4-character groups + the newline.
  ASSERT_EQ(text.size(), 10u);
  // The length character is 32 + 6 rather than 32 + 4, because 4 bytes round up to two 3-byte
  // groups.
  EXPECT_EQ(text[0], static_cast<char>(32 + 6));
  EXPECT_EQ(text.back(), '\n');
  // 'abc' -> 011000 010110 001001 100011
  EXPECT_EQ(text.substr(1, 4), std::string({char(32 + 24), char(32 + 22), char(32 + 9), char(32 + 35)}));
  uint8_t out[4] = {};
  EXPECT_EQ(zAsciiEncoder::UUDecode(text.data(), 10, out, 4), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "abcd");
}

TEST(zAsciiEncoder, LineEncodingCutsLinesAt45Bytes) {
  for (int n : {44, 45, 46, 90, 91}) {
    std::string text = UU(Pattern(n));
    EXPECT_EQ(static_cast<int64_t>(text.size()), zAsciiEncoder::UUEncodedLength(n)) << n;
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    // One line per started 45 bytes: 46 bytes take 2 lines and 90 bytes take 2.
    EXPECT_EQ(lines, static_cast<size_t>((n + 44) / 45)) << n;
    // Inputs of 45 bytes or more start with a full 45-byte line. Shorter inputs round up to a
    // multiple of 3, so 44 gives 45.
    EXPECT_EQ(text[0], static_cast<char>(32 + (n >= 45 ? 45 : 3 * ((n + 2) / 3)))) << n;
  }
}

TEST(zAsciiEncoder, YEncEscapesAndLineFeeds) {
  // 214 + 42 wraps to 0, so it is escaped as '=' followed by 0 + 64, which is '@'.
  EXPECT_EQ(YEnc({214}), std::string("=@"));
  EXPECT_EQ(YEnc({0}), std::string(1, char(42)));
  // 256 - 42 = 214 -> NUL, 10 - 42 -> LF, 13 - 42 -> CR, 61 - 42 -> '='
  EXPECT_EQ(YEnc({static_cast<uint8_t>(224), static_cast<uint8_t>(227), static_cast<uint8_t>(19)}),
            std::string("=J=M=}"));
  std::vector<uint8_t> plain(200, 1);  // encodes to 43: no escapes
  std::string text = YEnc(plain);
  ASSERT_EQ(text.size(), 203u);
  // A line feed follows every 64 encoded characters, at indices 64, 129 and 194. The 200
  // characters plus 3 line feeds make 203.
  EXPECT_EQ(text[64], '\n');
  EXPECT_EQ(text[129], '\n');
  EXPECT_EQ(text[194], '\n');
  EXPECT_NE(text.back(), '\n');
}

TEST(zAsciiEncoder, YEncZeroLineLengthIsRefused) {
  zLogCapture log;
  uint8_t b = 1;
  // Line length 0 returns 0 and logs an error.
  EXPECT_EQ(zAsciiEncoder::yEncode(&b, 1, nullptr, 100, 0), 0);
  EXPECT_TRUE(log.Contains("[!] zAsciiEncoder::yEncode"));
  EXPECT_TRUE(log.Contains("invalid line-feed size for yEncoding.\n"));
}

TEST(zAsciiEncoder, RoundTripsEveryByteValueAndSizesAroundLineEnds) {
  for (int n : {0, 1, 2, 3, 44, 45, 46, 63, 64, 65, 127, 128, 129, 256, 1000}) {
    std::vector<uint8_t> in = Pattern(n);
    for (int i = 0; i < n; ++i) in[static_cast<size_t>(i)] = static_cast<uint8_t>(i);  // all byte values
    // A sentinel byte past n catches any write beyond the capacity passed to the decoders.
    std::vector<uint8_t> out(static_cast<size_t>(n) + 1, 0xEE);
    std::string uu = UU(in), y = YEnc(in);
    EXPECT_EQ(zAsciiEncoder::UUDecode(uu.data(), static_cast<int>(uu.size()), out.data(), n), n);
    EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin())) << n;
    EXPECT_EQ(out[static_cast<size_t>(n)], 0xEE);
    EXPECT_EQ(zAsciiEncoder::yDecode(y.data(), static_cast<int>(y.size()), out.data(), n), n);
    EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin())) << n;
  }
}

TEST(zAsciiEncoder, TruncatedInputWarnsAndStops) {
  std::vector<uint8_t> in = Pattern(100);
  std::string uu = UU(in);
  std::string y = YEnc({214, 214});
  uint8_t out[100];
  zLogCapture log;
  // Only 20 characters of the UU text decode to fewer than 100 bytes and log an underflow warning.
  EXPECT_LT(zAsciiEncoder::UUDecode(uu.data(), 20, out, 100), 100);
  EXPECT_TRUE(log.Contains("[*] zAsciiEncoder::UUDecode"));
  EXPECT_TRUE(log.Contains("input buffer underflow.\n"));
  log.Clear();
  // "=@=@" cut to 3 characters leaves the second escape without its follower, so only one byte
  // comes out.
  EXPECT_EQ(zAsciiEncoder::yDecode(y.data(), 3, out, 100), 1);
  EXPECT_TRUE(log.Contains("input buffer underflow.\n"));
  // The capacity is never exceeded, also for encoders.
  char small[5];
  // With a capacity of 5, both encoders stop within the buffer instead of writing the full
  // encoding.
  EXPECT_LE(zAsciiEncoder::UUEncode(in.data(), 100, small, 5), 5);
  EXPECT_LE(zAsciiEncoder::yEncode(in.data(), 100, small, 5, 64), 5);
}

}  // namespace
