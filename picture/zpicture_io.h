#pragma once
// Picture files: the TGA and BMP readers, the TGA writer, and the registry of
// picture codecs (JPEG among them).
//
// Readers work on the whole file in memory and trust nothing in it: every
// size, count and index is checked against the data, and a damaged file gives
// a log line and false (the picture is then left empty).

#include <cstddef>
#include <cstdint>

#include "framework/data_structure/zstring.h"

class zPicture;

// A registered reader/writer. load gives width, height and a pixel block
// (ARGB8888, or three floats per pixel with kCodecFloatRGB) allocated with
// new[]; free_pixels releases a block that was not adopted.
enum : uint32_t {
  kCodecReadOnly = 0x01,
  kCodecFloatRGB = 0x40,
};

struct zPictureCodec {
  zString name;  // the registry key
  zString description;
  uint32_t flags = 0;
  bool (*load)(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height, uint8_t** pixels) = nullptr;
  bool (*save)(int32_t quality, uint32_t width, uint32_t height, const uint8_t* pixels) = nullptr;
  void (*free_pixels)(uint8_t* pixels) = nullptr;
};

// Appends a codec to the process-wide registry; false when one with the same
// name is registered. When verbose, logs "Codec ('<name>') registered
// successfully.".
bool RegisterCodec(const zPictureCodec& codec, bool verbose);
// Registers the built-in codecs ("HDR", "Small" for JPEG) once; a second run
// registers nothing new. Called by the viewer before a run.
void RegisterPictureCodecs(bool verbose);
// The registered codecs, in registration order (null past the end).
int32_t PictureCodecCount();
const zPictureCodec* PictureCodecAt(int32_t index);
// For tests: empties the registry.
void ClearPictureCodecs();

// Reads a picture file through the file systems: TGA, then BMP, then each
// registered codec in order. Sets the picture's name and URI to the name.
bool LoadPicture(zPicture* picture, const zString& name);
// The same over bytes already in memory (no name is set).
bool LoadPictureFromMemory(zPicture* picture, const uint8_t* data, size_t size);

// The readers. A file that is plainly not of the reader's kind fails without
// a log line; a damaged one is logged.
bool ReadPictureTGA(zPicture* picture, const uint8_t* data, size_t size);
bool ReadPictureBMP(zPicture* picture, const uint8_t* data, size_t size);
// The JPEG codec's load ("Small"): baseline JPEG with three components to
// ARGB8888.
bool JPEGSmall_Load(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height, uint8_t** pixels);
// Writes a baseline JPEG of an ARGB8888 block (quality 1..100) into bytes
// allocated with new[]; used to make test pictures.
bool JPEGSmall_Encode(const uint8_t* argb, uint32_t width, uint32_t height, int32_t quality, uint8_t** bytes,
                      size_t* size, bool grey);

// Writes an uncompressed top-left-origin TGA through the file systems. Only
// ABGR8888, ARGB8888, RGB888, BGR888 and RGB555 pictures are written; their
// pixels are stored in the file's own channel order.
bool SavePictureTGA(const zString& name, const zPicture* picture);
// Encodes the TGA into bytes (allocated with new[]).
bool EncodePictureTGA(const zPicture* picture, uint8_t** bytes, size_t* size);
// Converts a copy to BGR888 and hands it to the named codec's save.
bool SavePictureByCodec(const zString& codec_name, const zPicture* picture, int32_t quality);
