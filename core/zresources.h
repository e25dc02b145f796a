#pragma once
// The engine's resources: textures, sounds and geometries, and the resource
// set that owns them.
//
// Every resource remembers the set it is registered in (none when its caller
// owns it). Deleting a resource on its own unlinks it from that set and
// releases its renderer or mixer data first, whatever set is current, so no
// set keeps a dangling entry. Other owners (materials, fonts) learn about the
// deletion through the engine's listeners (kEngineEventTextureDeleted, ...).

#include <cstddef>
#include <cstdint>

#include "core/zgeometry.h"
#include "core/zpicture.h"
#include "framework/data_structure/zstring.h"
#include "framework/data_structure/ztlinkedlist.h"

class Korvane;
class zResourceSet;
class TextureStreamInterface;

// zTexture flags.
enum : uint32_t {
  kTextureKeepPixels = 1,  // never resized or freed by the renderer's upload
  kTextureFullSize = 2,    // never downscaled, compressed or mip-mapped
  kTextureNormalMap = 4,   // a normal map (set by the material reader)
};

// Storage formats; a texture made by the constructor alone has 5 (unsupported).
enum : int32_t {
  kTextureRGBA8 = 0,
  kTextureRGBA16 = 1,
  kTextureFloat = 2,
  kTextureDepth = 3,
  kTextureDepth16 = 4,
  kTextureUnset = 5,
};

class zTexture {
 public:
  explicit zTexture(Korvane* engine);
  zTexture(const zTexture&) = delete;
  zTexture& operator=(const zTexture&) = delete;
  // Releases the renderer data and unlinks the texture from its set.
  ~zTexture();

  // The texture's name is its picture's name ("tx" when none was given).
  const zString& Name() const { return picture.name; }
  bool IsSetUp() const { return renderer_data != nullptr; }

  zPicture picture;
  uint32_t flags = 0;
  int32_t storage_format = kTextureUnset;
  int32_t sizing_mode = 0;  // 1: keep the picture's size, no mip-maps
  Korvane* engine;
  TextureStreamInterface* stream = nullptr;  // video frames, or none
  float priority = 0.5f;                      // above 0.5: never downscaled
  void* renderer_data = nullptr;              // set by the renderer's set-up
  zResourceSet* owner = nullptr;
};

// Decoded PCM of a sound: interleaved, little-endian, bits x channels x
// frames / 8 bytes.
struct zSampleFormat {
  int32_t flags = 0;
  int32_t channels = 2;
  int32_t frames_per_second = 48000;
  int32_t bits = 16;
};

class zSample {
 public:
  zSample() = default;
  zSample(const zSample&) = delete;
  zSample& operator=(const zSample&) = delete;
  ~zSample() { Release(); }

  // Frees the previous data, takes the format and allocates the bytes of
  // frames frames (zeroed); null (frame count 0) when the format is unusable
  // or memory runs out.
  uint8_t* Allocate(int32_t frames, const zSampleFormat& format);
  // Frees the data; frame count 0.
  void Release();
  // bits x channels x frames / 8.
  size_t DataSize() const { return data_size; }

  int32_t frame_count = 0;
  uint8_t* data = nullptr;
  size_t data_size = 0;
  int32_t flags = 0;
  int32_t channels = 2;
  int32_t frames_per_second = 48000;
  int32_t bits = 16;
};

// The sample reader: WAV files (RIFF/WAVE with a "fmt " and a "data" chunk).
namespace zSampleIO {
// false, silently, when the file does not exist; false with "No sample
// decoder for '<name>'!" when it cannot be read as a sample.
bool Load(zSample& sample, const zString& file);
}  // namespace zSampleIO
// Reads a WAV file through the file systems into the sample. Every size in
// the file is checked against the file: damaged files answer false.
bool lowlevel_wav_load(const zString& file, zSample& sample);

class zSound {
 public:
  explicit zSound(Korvane* engine) : engine(engine) {}
  zSound(const zSound&) = delete;
  zSound& operator=(const zSound&) = delete;
  // Releases the mixer data (stopping channels that play it) and unlinks the
  // sound from its set.
  ~zSound();

  // Reads the sample from a WAV file; false (logged) when it cannot. A sound
  // that failed to load keeps an empty sample and plays nothing.
  bool Load(const zString& path);
  bool HasSamples() const { return sample.frame_count > 0 && sample.data != nullptr; }
  bool IsSetUp() const { return mixer_data != nullptr; }

  Korvane* engine;
  zString name;  // the search key ("sd" when none was given)
  zString source_path;
  zSample sample;
  void* mixer_data = nullptr;  // owned by the mixer that set the sound up
  zResourceSet* owner = nullptr;
};

// Four lists, newest first. The set owns what it lists.
class zResourceSet {
 public:
  zResourceSet() = default;
  zResourceSet(const zResourceSet&) = delete;
  zResourceSet& operator=(const zResourceSet&) = delete;

  ztLinkedList<zTexture*> textures;
  ztLinkedList<zSound*> sounds;
  ztLinkedList<zGeometry*> geometries;
  ztLinkedList<zPicture*> pictures;

  int32_t ResourceCount() const {
    return textures.Count() + sounds.Count() + geometries.Count() + pictures.Count();
  }
};
