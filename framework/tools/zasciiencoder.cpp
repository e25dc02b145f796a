/*
 * Converts binary data to and from the two text encodings the header describes. The uu-style line
 * encoder fills only whole lines and can measure the encoded length without writing. yEnc counts
 * its output in 64 bits so that a measuring run cannot overflow. Both decoders stop at the output
 * capacity or when the input runs short.
 */
#include "framework/tools/zasciiencoder.h"

#include "framework/data_structure/zlog.h"

namespace {
constexpr int kLineBytes = 45;
// Maps a 6-bit value to 32..95; zero becomes a space.
inline char Six(unsigned v) { return static_cast<char>((v & 63u) + 32u); }
}  // namespace

int64_t zAsciiEncoder::UUEncodedLength(int64_t n) {
  if (n <= 0) return 0;
  int64_t full = n / kLineBytes, rest = n % kLineBytes;
  // A full 45-byte line takes 1 + 60 + 1 = 62 characters. For example, n = 50 gives 62 for the
  // full line plus 1 + 8 + 1 = 10 for the 5-byte rest, 72 in all.
  int64_t length = full * (1 + (kLineBytes / 3) * 4 + 1);
  if (rest) length += 1 + ((rest + 2) / 3) * 4 + 1;
  return length;
}

int zAsciiEncoder::UUEncode(const uint8_t* in, int n, char* out, int capacity) {
  if (n <= 0 || !in) return 0;
  if (!out) {
    int64_t length = UUEncodedLength(n);
    // When measuring, the result is capped at the largest int.
    return length > 0x7fffffff ? 0x7fffffff : static_cast<int>(length);
  }
  int o = 0;
  for (int line = 0; line < n; line += kLineBytes) {
    int bytes = n - line < kLineBytes ? n - line : kLineBytes;
    int groups = (bytes + 2) / 3;
    // Only whole lines are written, so a line that does not fit ends the output early, before that
    // line.
    if (o + 1 + groups * 4 + 1 > capacity) break;
    out[o++] = static_cast<char>(32 + 3 * groups);
    for (int g = 0; g < groups; ++g) {
      int at = line + g * 3;
      unsigned b0 = in[at];
      unsigned b1 = at + 1 < line + bytes ? in[at + 1] : 0u;
      unsigned b2 = at + 2 < line + bytes ? in[at + 2] : 0u;
      out[o++] = Six(b0 >> 2);
      out[o++] = Six((b0 << 4) | (b1 >> 4));
      out[o++] = Six((b1 << 2) | (b2 >> 6));
      out[o++] = Six(b2);
    }
    out[o++] = '\n';
  }
  return o;
}

int zAsciiEncoder::UUDecode(const char* in, int n, uint8_t* out, int capacity) {
  if (!in || !out || n <= 0 || capacity <= 0) return 0;
  int i = 0, o = 0;
  while (i < n && o < capacity) {
    int length = static_cast<unsigned char>(in[i++]) - 32;
    // A length not divisible by 3 is rounded down to whole groups. Whole groups are decoded, so up
    // to two zero padding bytes from the last group appear in the output.
    int groups = length > 0 ? length / 3 : 0;
    for (int g = 0; g < groups && o < capacity; ++g) {
      if (i + 4 > n) {
        ZLOG_WARNING("zAsciiEncoder::UUDecode") << "input buffer underflow.\n";
        return o;
      }
      // Masking to 6 bits also decodes '`' (96) as 0, like a space.
      unsigned c0 = (static_cast<unsigned char>(in[i]) - 32u) & 63u;
      unsigned c1 = (static_cast<unsigned char>(in[i + 1]) - 32u) & 63u;
      unsigned c2 = (static_cast<unsigned char>(in[i + 2]) - 32u) & 63u;
      unsigned c3 = (static_cast<unsigned char>(in[i + 3]) - 32u) & 63u;
      i += 4;
      uint8_t bytes[3] = {static_cast<uint8_t>((c0 << 2) | (c1 >> 4)),
                          static_cast<uint8_t>((c1 << 4) | (c2 >> 2)),
                          static_cast<uint8_t>((c2 << 6) | c3)};
      for (int k = 0; k < 3 && o < capacity; ++k) out[o++] = bytes[k];
    }
    if (i < n && in[i] == '\n') ++i;
  }
  return o;
}

int zAsciiEncoder::yEncode(const uint8_t* in, int n, char* out, int capacity, int line_length) {
  if (line_length <= 0) {
    ZLOG_ERROR("zAsciiEncoder::yEncode") << "invalid line-feed size for yEncoding.\n";
    return 0;
  }
  if (!in || n <= 0) return 0;
  int64_t o = 0;
  int column = 0;
  for (int i = 0; i < n; ++i) {
    uint8_t c = static_cast<uint8_t>(in[i] + 42);
    bool escape = c == 0 || c == '\n' || c == '\r' || c == '=';
    // need includes the line break, so a break and the character after it are either both written
    // or neither is. An escape pair can end a line at line_length + 1.
    int need = (column >= line_length ? 1 : 0) + (escape ? 2 : 1);
    if (out && o + need > capacity) break;
    if (column >= line_length) {
      if (out) out[o] = '\n';
      ++o;
      column = 0;
    }
    if (escape) {
      if (out) {
        out[o] = '=';
        out[o + 1] = static_cast<char>(static_cast<uint8_t>(c + 64));
      }
      o += 2;
      column += 2;
    } else {
      if (out) out[o] = static_cast<char>(c);
      ++o;
      ++column;
    }
    // Stopping here keeps the count within an int when it is cast back.
    if (o > 0x7fffffff - 3) break;
  }
  return static_cast<int>(o);
}

int zAsciiEncoder::yDecode(const char* in, int n, uint8_t* out, int capacity) {
  if (!in || !out || n <= 0 || capacity <= 0) return 0;
  int i = 0, o = 0;
  while (i < n && o < capacity) {
    uint8_t c = static_cast<uint8_t>(in[i++]);
    if (c == '\n') continue;
    if (c == '=') {
      if (i >= n) {
        ZLOG_WARNING("zAsciiEncoder::yDecode") << "input buffer underflow.\n";
        return o;
      }
      // Example: "=}" gives 125 - 64 = 61, and 61 - 42 = 19. CR is not skipped, only LF.
      c = static_cast<uint8_t>(static_cast<uint8_t>(in[i++]) - 64);
    }
    out[o++] = static_cast<uint8_t>(c - 42);
  }
  return o;
}
