#pragma once
// zAsciiEncoder: the two text encodings binary ZML values are stored in.
//
// Encoding 0, line encoding (uuencode body lines without begin/end lines):
//   the input is cut into lines of at most 45 bytes; each line is one length
//   character (32 + 3 x number of 3-byte groups; a final group of 1 or 2
//   bytes is padded with zero bits and counts as a full group), 4 characters
//   per group (6-bit value + 32), then LF.
// Encoding 1, yEnc: each byte becomes (byte + 42) mod 256; a result of NUL,
//   LF, CR or '=' is written as '=' followed by (result + 64) mod 256. An LF
//   is put before the next character once the line holds line_length or more
//   characters (an escape pair counts 2). No final LF, no header or trailer.
//
// Every function takes the output capacity and never writes past it; the
// encoders run with a null output to measure the encoded length. All sizes
// are byte counts; negative inputs count as 0.

#include <cstdint>

class zAsciiEncoder {
 public:
  // Encoded length of n bytes in the line encoding.
  static int64_t UUEncodedLength(int64_t n);
  // Encodes n bytes; returns the number of characters produced (or, with a
  // null output, the number that would be produced), at most capacity.
  static int UUEncode(const uint8_t* in, int n, char* out, int capacity);
  // Decodes line-encoded text into out (at most capacity bytes); returns the
  // bytes written. Truncated input logs "input buffer underflow.\n".
  static int UUDecode(const char* in, int n, uint8_t* out, int capacity);

  // yEnc with the given line length (the engine uses 64). A line length of 0
  // or less logs "invalid line-feed size for yEncoding.\n" and produces 0.
  static int yEncode(const uint8_t* in, int n, char* out, int capacity, int line_length = 64);
  // Skips LFs, turns '=' c into c - 64 and subtracts 42. A trailing '='
  // logs "input buffer underflow.\n".
  static int yDecode(const char* in, int n, uint8_t* out, int capacity);
};
