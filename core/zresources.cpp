/*
 * Manages the lifetime of textures and sounds and loads sound samples from WAV files. The texture
 * and sound destructors each tell the engine's listeners first. They then detach the object from
 * the renderers or the mixer and remove it from the owner's list. zSampleIO::Load checks that the
 * file exists and hands it to lowlevel_wav_load. That function runs ReadWav, a walk over the RIFF
 * chunks that fills the zSample through Allocate, and clears the sample again when the read fails.
 */
#include <cstring>
#include <new>

#include "core/korvane.h"
#include "core/zresources.h"
#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zfilesystem.h"
#include "framework/filesystem/zstream.h"

// --- resources ---------------------------------------------------------------------

zTexture::zTexture(Korvane* engine) : engine(engine) {}

zTexture::~zTexture() {
  // Listeners hear of the deletion first, while the texture is still whole and still registered
  // everywhere.
  if (engine) engine->NotifyListeners(kEngineEventTextureDeleted, this);
  // A texture that was never uploaded gets no release call, yet it may be a
  // renderer's output: no renderer may keep reading it once it is gone.
  if (engine) {
    zRenderer* renderers[2] = {engine->Renderer(), engine->NullRenderer()};
    for (zRenderer* r : renderers)
      if (r && r->OutputTexture() == this) r->SetOutputTexture(nullptr);
  }
  // Only the active renderer releases device data, and only when renderer_data shows the texture
  // was uploaded.
  if (renderer_data && engine && engine->Renderer()) engine->Renderer()->ReleaseTexture(this);
  renderer_data = nullptr;
  // Removing the texture from the owner's list keeps the owner from holding a pointer to a deleted
  // texture.
  if (owner) owner->textures.RemoveValue(this);
}

zSound::~zSound() {
  if (engine) engine->NotifyListeners(kEngineEventSoundDeleted, this);
  // Always offered to the mixer: a channel may play a sound not set up.
  if (engine && engine->Mixer()) engine->Mixer()->ReleaseSound(this);
  mixer_data = nullptr;
  if (owner) owner->sounds.RemoveValue(this);
}

bool zSound::Load(const zString& path) {
  source_path = path;
  return zSampleIO::Load(sample, path);
}

// --- samples -----------------------------------------------------------------------

uint8_t* zSample::Allocate(int32_t frames, const zSampleFormat& format) {
  // Any earlier buffer is freed first, and the format fields are set even when the checks below
  // fail.
  Release();
  flags = format.flags;
  channels = format.channels;
  frames_per_second = format.frames_per_second;
  bits = format.bits;
  if (frames < 0 || format.channels <= 0 || format.bits <= 0) return nullptr;
  // The product is taken in 64 bits so large counts cannot wrap. For example, 16 bits × 2 channels
  // × 44100 frames / 8 gives 176400 bytes.
  uint64_t bytes = uint64_t(format.bits) * uint64_t(format.channels) * uint64_t(frames) / 8u;
  // A sample is read whole into memory: 1 GiB is far beyond any sound.
  if (bytes > (uint64_t(1) << 30)) return nullptr;
  // Zero frames still allocate one byte, so data is non-null while data_size stays 0.
  data = new (std::nothrow) uint8_t[bytes ? bytes : 1];
  if (!data) return nullptr;
  std::memset(data, 0, bytes ? bytes : 1);
  data_size = size_t(bytes);
  frame_count = frames;
  return data;
}

void zSample::Release() {
  delete[] data;
  data = nullptr;
  data_size = 0;
  frame_count = 0;
}

namespace {

// WAV fields are little-endian, so bytes are assembled low byte first regardless of the host's
// byte order.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

bool ReadExactly(zStream& stream, void* buffer, size_t size) { return stream.Read(buffer, size) == size; }

// Moves forward by bytes; false when that leaves the file.
bool Skip(zStream& stream, int64_t bytes, int64_t file_size) {
  int64_t at = stream.Tell();
  if (bytes == 0) return true;
  // Comparing against file_size - at avoids overflow; a skip that lands exactly at the end of the
  // file is allowed.
  if (at < 0 || bytes > file_size - at) return false;
  return stream.Seek(at + bytes, 0);
}

bool ReadWav(const zString& file, zSample& sample) {
  zStream stream;
  if (!stream.Open(file, true)) return false;
  const int64_t file_size = stream.Size();

  uint8_t id[4];
  uint8_t word[4];
  if (!ReadExactly(stream, id, 4) || std::memcmp(id, "RIFF", 4) != 0) return false;
  if (!ReadExactly(stream, word, 4)) return false;
  if (!ReadExactly(stream, id, 4) || std::memcmp(id, "WAVE", 4) != 0) return false;

  struct {
    uint16_t tag = 0, channels = 0;
    uint32_t frames_per_second = 0, bytes_per_second = 0;
    uint16_t block_align = 0, bits = 0;
  } format;
  bool format_seen = false;
  bool data_read = false;

  // Each chunk is a four-byte id and a four-byte little-endian size; the walk ends when no further
  // id can be read.
  while (ReadExactly(stream, id, 4)) {
    if (!ReadExactly(stream, word, 4)) break;
    const uint32_t size = Le32(word);
    const int64_t at = stream.Tell();
    const int64_t remaining = at < 0 ? 0 : file_size - at;

    if (std::memcmp(id, "fmt ", 4) == 0) {
      if (size > 16)
        ZLOG_WARNING("lowlevel_wav_load") << "Unexpected WAV 'format' chunk size. Found " << int64_t(size)
                                          << ", expected " << 16 << ".\n";
      // A format chunk shorter than 16 bytes leaves its missing fields zero, which the data-chunk
      // checks then reject when bits or channels stay zero.
      uint8_t bytes[16] = {};
      const uint32_t take = size < 16 ? size : 16;
      if (!ReadExactly(stream, bytes, take)) return false;
      format.tag = Le16(bytes);
      format.channels = Le16(bytes + 2);
      format.frames_per_second = Le32(bytes + 4);
      format.bytes_per_second = Le32(bytes + 8);
      format.block_align = Le16(bytes + 12);
      format.bits = Le16(bytes + 14);
      format_seen = true;
      if (size > 16 && !Skip(stream, int64_t(size) - 16, file_size)) break;
    } else if (std::memcmp(id, "data", 4) == 0) {
      if (!format_seen || format.bits < 8 || format.channels < 1) return false;
      if (format.frames_per_second == 0 || format.frames_per_second > 0x7FFFFFFFu) {
        ZLOG_ERROR("lowlevel_wav_load") << "WAV format of '" << file << "' has " << int64_t(format.frames_per_second)
                                        << " frames per second.\n";
        return false;
      }
      if (int64_t(size) > remaining) {
        ZLOG_ERROR("lowlevel_wav_load") << "WAV 'data' chunk of " << int64_t(size) << " bytes runs past the end of '"
                                        << file << "' (" << remaining << " bytes left).\n";
        return false;
      }
      // A size of 1001 with 16 bits and 2 channels gives 1001 / 2 / 2 = 250 frames. That is 1000
      // bytes read, with 1 byte skipped.
      const uint32_t frames = size / (format.bits / 8u) / format.channels;
      zSampleFormat f;
      f.flags = 0;
      f.channels = format.channels;
      f.frames_per_second = int32_t(format.frames_per_second);
      f.bits = format.bits;
      if (!sample.Allocate(int32_t(frames), f)) return false;
      // Whole frames only: a trailing partial frame is skipped, never written
      // past the sample.
      const size_t take = sample.DataSize() < size ? sample.DataSize() : size;
      if (!ReadExactly(stream, sample.data, take)) return false;
      if (take < size && !Skip(stream, int64_t(size - take), file_size)) break;
      // A later data chunk replaces an earlier one, since Allocate releases the previous buffer
      // first.
      data_read = true;
    } else {
      if (!Skip(stream, size, file_size)) break;
    }
  }

  // The format is logged even when the load then fails; 44100 frames per second prints as 44KHz by
  // integer division.
  if (format_seen)
    zLog << "Sample format: " << int64_t(format.frames_per_second / 1000) << "KHz@" << int64_t(format.bits) << "bit, "
         << int64_t(format.channels) << " channel(s).\n";
  // Success needs both a format chunk and a fully read data chunk.
  return format_seen && data_read;
}

}  // namespace

bool lowlevel_wav_load(const zString& file, zSample& sample) {
  sample.Release();
  // A file that fails part way leaves no sample behind.
  if (ReadWav(file, sample)) return true;
  sample.Release();
  return false;
}

bool zSampleIO::Load(zSample& sample, const zString& file) {
  // A missing file fails without an error log; WAV is the only decoder tried.
  if (!zExists(file)) return false;
  if (lowlevel_wav_load(file, sample)) return true;
  ZLOG_ERROR("zSampleIO::Load") << "No sample decoder for '" << file << "'!\n";
  return false;
}

