/*
 * Stores named byte blobs in one data stream and reads them back, each kept raw or
 * zlib-compressed. Building runs Create, StartBuild's header, one Add per entry (each field placed
 * at Align of the running write position), then Close, which appends an end marker and optional
 * 0xFF block padding. Reading runs OpenRead, which checks the header magic, picks a pread-based or
 * stream-based Source through OpenSource, and fills the index from an index file or by ScanIndex
 * walking the entry records. ReadEntry and ReadStored then read through that Source. zArchiveIndex
 * owns every entry, and Release resets the shared state between uses.
 */
#include "framework/filesystem/zarchive.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zbyteorder.h"
#include "framework/filesystem/zfilesystem.h"
#include "framework/filesystem/ziodiskfs.h"
#include "framework/filesystem/zstream.h"

namespace {

// Deflate never expands more than 1032:1; a zlib entry declaring more than
// this cannot be genuine and is refused before anything is allocated.
constexpr uint64_t kMaxInflateRatio = 1032;
// Extra allowance on top of the ratio bound so short streams are not refused; with compressed
// length 10 the declared length may reach 10 * 1032 + 64 = 10384 bytes.
constexpr uint64_t kInflateSlack = 64;
// Entry offsets are kept as 32-bit values, so no entry data may start or end past this.
constexpr uint64_t kMaxOffset = 0xFFFFFFFFull;

// Multiplicative hash that spreads the 32-bit name hash over 64 bits; callers keep only its top
// bits through shift_, so the slot comes from the high bits of the product.
uint64_t Mix(uint32_t hash) { return static_cast<uint64_t>(hash) * 0x9E3779B97F4A7C15ull; }

}  // namespace

// --- index --------------------------------------------------------------------

bool zArchiveIndex::Grow() {
  // Slot counts are powers of two starting at 64, so probes wrap with a mask, and shift = 64 -
  // log2(slots) keeps just enough top bits of Mix: 64 slots give shift 58 and a slot in 0..63.
  size_t wanted = slots_.empty() ? 64 : slots_.size() * 2;
  int shift = 64;
  for (size_t n = wanted; n > 1; n >>= 1) --shift;
  std::vector<int32_t> slots(wanted, -1);
  size_t mask = wanted - 1;
  // Every entry is reinserted in order, including one Add has just appended, so after Grow the
  // newest entry is already placed.
  for (size_t i = 0; i < entries_.size(); ++i) {
    const zArchiveEntry* e = entries_[i];
    uint32_t hash = e->name.Hash();
    size_t s = static_cast<size_t>(Mix(hash) >> shift);
    bool duplicate = false;
    for (; slots[s] >= 0; s = (s + 1) & mask) {
      const zArchiveEntry* other = entries_[static_cast<size_t>(slots[s])];
      if (other->name.Hash() == hash && other->name == e->name) {
        duplicate = true;  // later duplicates stay out of the table
        break;
      }
    }
    if (!duplicate) slots[s] = static_cast<int32_t>(i);
  }
  slots_.swap(slots);
  shift_ = shift;
  return true;
}

// Takes ownership of entry: it is deleted here when the table is full and otherwise freed by
// Clear.
bool zArchiveIndex::Add(zArchiveEntry* entry) {
  if (!entry) return false;
  // Indices must fit in int32_t, with -1 reserved for an empty slot.
  if (entries_.size() >= 0x7FFFFFFE) {
    delete entry;
    return false;
  }
  // A duplicate name is still kept in entries_ so it is freed later, but it never reaches the slot
  // table, so Find keeps returning the first entry with that name.
  bool duplicate = Find(entry->name) != nullptr;
  entries_.push_back(entry);
  if (duplicate) return true;
  // Keeps the table under half full so probing always reaches an empty slot. The first Add gives
  // (1 + 1) * 2 > 0 and builds 64 slots through Grow; with 64 slots the 32nd entry gives 66 > 64
  // and doubles to 128.
  if ((entries_.size() + 1) * 2 > slots_.size()) return Grow();
  size_t mask = slots_.size() - 1;
  size_t s = static_cast<size_t>(Mix(entry->name.Hash()) >> shift_);
  while (slots_[s] >= 0) s = (s + 1) & mask;
  slots_[s] = static_cast<int32_t>(entries_.size() - 1);
  return true;
}

// Probes linearly from the hashed slot until it meets the name or an empty slot; comparing the
// stored hash first skips most string comparisons, and the loop ends because Add always leaves
// free slots.
const zArchiveEntry* zArchiveIndex::Find(const zString& name) const {
  if (slots_.empty()) return nullptr;
  uint32_t hash = name.Hash();
  size_t mask = slots_.size() - 1;
  size_t s = static_cast<size_t>(Mix(hash) >> shift_);
  for (;;) {
    int32_t i = slots_[s];
    if (i < 0) return nullptr;
    const zArchiveEntry* e = entries_[static_cast<size_t>(i)];
    if (e->name.Hash() == hash && e->name == name) return e;
    s = (s + 1) & mask;
  }
}

// Scans in insertion order without the slot table, so like Find it returns the first of any
// duplicates.
const zArchiveEntry* zArchiveIndex::FindLinear(const zString& name) const {
  for (const zArchiveEntry* e : entries_)
    if (e->name == name) return e;
  return nullptr;
}

// Frees every owned entry; with slots_ empty, Find returns null until the next Grow rebuilds the
// table.
void zArchiveIndex::Clear() {
  for (zArchiveEntry* e : entries_) delete e;
  entries_.clear();
  slots_.clear();
  shift_ = 64;
}

// --- data sources -----------------------------------------------------------------

class zArchive::Source {
 public:
  virtual ~Source() = default;
  // Reads exactly size bytes at an absolute offset in the data stream, or reports failure.
  virtual bool ReadAt(uint64_t offset, void* buffer, size_t size) = 0;
};

// Disk data files: pread on the descriptor, no shared position.
class zArchive::FileSource : public Source {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  // Loops because pread may return fewer bytes than asked; EINTR retries, while end of file (0) or
  // any other error fails the whole read. pread takes its own offset, so reads neither use nor
  // move the descriptor's file position.
  bool ReadAt(uint64_t offset, void* buffer, size_t size) override {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (size > 0) {
      ssize_t n = pread(fd_, out, size, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      out += n;
      offset += static_cast<uint64_t>(n);
      size -= static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
};

// Any other stream (memory, nested archive): seek + read under a lock.
class zArchive::StreamSource : public Source {
 public:
  explicit StreamSource(zStream* stream) : stream_(stream) {}
  // Seek and Read run as one step under the mutex, so another caller cannot move the stream
  // between them; a short read counts as failure.
  bool ReadAt(uint64_t offset, void* buffer, size_t size) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stream_->Seek(static_cast<int64_t>(offset), 0)) return false;
    return stream_->Read(buffer, size) == size;
  }

 private:
  zStream* stream_;
  std::mutex mutex_;
};

// --- reading ------------------------------------------------------------------

zArchive::zArchive() = default;
// Destroying an archive that is still being built finishes it through Close.
zArchive::~zArchive() { Close(); }

// Rounds up to the next multiple of alignment_, where 0 turns alignment off: with alignment 16, 21
// becomes 32 and 32 stays 32.
uint64_t zArchive::Align(uint64_t position) const {
  if (alignment_ == 0) return position;
  uint64_t a = alignment_;
  return (position + a - 1) / a * a;
}

// Rejects any method but 0 (raw) and 1 (zlib), stored bytes reaching past data_size, empty
// compressed data, and declared lengths above the inflate bound.
bool zArchive::EntryFits(const zArchiveEntry& e, uint64_t data_size) {
  if (e.method > 1) return false;
  uint64_t stored = e.method == 1 ? e.compressed_length : e.length;
  if (static_cast<uint64_t>(e.offset) + stored > data_size) return false;
  if (e.method == 1) {
    if (e.compressed_length == 0) return false;
    if (e.length > static_cast<uint64_t>(e.compressed_length) * kMaxInflateRatio + kInflateSlack) return false;
  }
  return true;
}

// A zero-size read succeeds without touching the source, even with a null buffer. The bound is
// written as size > data_size_ - offset so that offset + size cannot overflow.
bool zArchive::ReadAt(uint64_t offset, void* buffer, size_t size) {
  if (!source_) return false;
  if (size == 0) return true;
  if (offset > data_size_ || size > data_size_ - offset) return false;
  return source_->ReadAt(offset, buffer, size);
}

// Disk streams with a descriptor get the pread-based FileSource; everything else, including memory
// streams, goes through StreamSource. A negative stream size leaves data_size_ at 0, so every
// nonempty ReadAt then fails.
bool zArchive::OpenSource(zStream* stream) {
  stream_ = stream;
  zIODiskFS* disk = dynamic_cast<zIODiskFS*>(stream->FileSystem());
  int fd = disk ? zIODiskFS::Descriptor(stream->Handle()) : -1;
  if (fd >= 0) source_.reset(new (std::nothrow) FileSource(fd));
  else source_.reset(new (std::nothrow) StreamSource(stream));
  int64_t size = stream->Size();
  data_size_ = size > 0 ? static_cast<uint64_t>(size) : 0;
  return source_ != nullptr;
}

// The stream opened here is owned, and Release closes it on failure or on a later Close.
bool zArchive::OpenRead(const zString& data_file, const char* index_file) {
  Close();
  std::unique_ptr<zStream> stream(new (std::nothrow) zStream);
  if (!stream || !stream->Open(data_file, true)) {
    ZLOG_ERROR("zArchive::OpenRead") << "Could not open archive '" << data_file << "'.\n";
    return false;
  }
  own_stream_ = std::move(stream);
  if (!OpenRead(own_stream_.get(), index_file)) {
    Release();
    return false;
  }
  return true;
}

bool zArchive::OpenRead(zStream* stream, const char* index_file) {
  // The file overload has already run Close and now owns this stream, so closing again here would
  // destroy it.
  if (stream != own_stream_.get()) Close();
  if (!stream || !stream->IsOpen()) return false;
  // The archive begins at the stream's current position, so it can sit inside a larger stream;
  // every offset read afterwards is an absolute position in that stream.
  int64_t start = stream->Tell();
  if (start < 0 || !OpenSource(stream)) {
    Release();
    return false;
  }
  uint64_t pos = static_cast<uint64_t>(start);
  uint8_t b[4];
  if (!ReadAt(pos, b, 4)) {
    ZLOG_ERROR("zArchive::OpenRead") << "Invalid archive type '(none)'.\n";
    Release();
    return false;
  }
  uint32_t magic = zGetLE32(b);
  pos += 4;
  alignment_ = 0;
  block_size_ = 0;
  // The aligned header is magic, alignment, zero padding up to Align, then block size, the same
  // order StartBuild writes.
  if (magic == kMagicAligned) {
    aligned_ = true;
    if (!ReadAt(pos, b, 4)) {
      ZLOG_ERROR("zArchive::OpenRead") << "Archive header is truncated.\n";
      Release();
      return false;
    }
    alignment_ = zGetLE32(b);
    pos = Align(pos + 4);
    if (!ReadAt(pos, b, 4)) {
      ZLOG_ERROR("zArchive::OpenRead") << "Archive header is truncated.\n";
      Release();
      return false;
    }
    block_size_ = zGetLE32(b);
    pos += 4;
  } else if (magic == kMagicPacked) {
    aligned_ = false;
  } else {
    // The unknown magic is logged most significant byte first, with each unprintable byte shown as
    // '?'.
    char code[5] = {char(magic >> 24), char(magic >> 16), char(magic >> 8), char(magic), 0};
    for (int i = 0; i < 4; ++i)
      if (code[i] < 32 || code[i] > 126) code[i] = '?';
    ZLOG_ERROR("zArchive::OpenRead") << "Invalid archive type '" << code << "'.\n";
    Release();
    return false;
  }
  reading_ = true;
  // A named index file replaces the scan; the scan starts right after the header.
  bool ok = index_file ? LoadIndex(zString(index_file)) : ScanIndex(pos);
  if (!ok) {
    Release();
    return false;
  }
  return true;
}

namespace {

// Small read-ahead window for the scan: headers are tiny and many.
struct ScanWindow {
  // base is the absolute offset of bytes[0] and length the count of valid bytes; length 0 makes
  // the first fetch read.
  uint64_t base = 0;
  size_t length = 0;
  uint8_t bytes[65536];
};

}  // namespace

// Walks the records from pos until an end marker, a clean end of data, or the first damage. Damage
// is logged and flagged in damaged_, but entries found before it stay in the index and the
// function still returns true. An entry with impossible lengths is skipped, and the walk goes on
// past its data.
bool zArchive::ScanIndex(uint64_t pos) {
  if (verbose_) zLog << "No index provided, please wait while scanning archive...\n";
  std::unique_ptr<ScanWindow> window(new (std::nothrow) ScanWindow);
  if (!window) return false;
  // Fetches size bytes at offset; false past the end of the data file.
  auto fetch = [&](uint64_t offset, void* out, size_t size) -> bool {
    if (offset > data_size_ || size > data_size_ - offset) return false;
    // The window refills from the requested offset whenever the request is not wholly inside it,
    // reading 64 KiB or whatever remains of the file.
    if (offset < window->base || offset + size > window->base + window->length) {
      uint64_t left = data_size_ - offset;
      size_t n = left < sizeof window->bytes ? static_cast<size_t>(left) : sizeof window->bytes;
      if (!ReadAt(offset, window->bytes, n)) return false;
      window->base = offset;
      window->length = n;
    }
    std::memcpy(out, window->bytes + (offset - window->base), size);
    return true;
  };
  auto damaged = [&](uint64_t at, const char* what) {
    ZLOG_ERROR("zArchive::ScanIndex") << "Damaged archive: " << what << " at offset " << at << ".\n";
    damaged_ = true;
  };

  uint8_t b[4];
  char name[kMaxNameLength];
  end_marker_ = false;
  for (;;) {
    // The builder writes the end marker unaligned, right after the last data.
    if (alignment_ > 1 && fetch(pos, b, 4) && zGetLE32(b) == kEndMarker) {
      end_marker_ = true;
      break;
    }
    uint64_t at = Align(pos);
    if (!fetch(at, b, 4)) {
      // A failed fetch at or past the end of data is a plain end without a marker; before the end
      // it means a cut record.
      if (at < data_size_) damaged(at, "cut name length");
      break;
    }
    uint32_t length = zGetLE32(b);
    if (length > kMaxNameLength) {
      // Here only a length word equal to kEndMarker counts as a clean end; any other oversized
      // length is damage.
      end_marker_ = length == kEndMarker;
      if (!end_marker_) damaged(at, "bad name length");
      break;
    }
    pos = Align(at + 4);
    if (!fetch(pos, name, length)) { damaged(pos, "cut name"); break; }
    pos = Align(pos + length);
    uint8_t flags;
    if (!fetch(pos, &flags, 1)) { damaged(pos, "cut flags"); break; }
    pos = Align(pos + 1);
    if (!fetch(pos, b, 4)) { damaged(pos, "cut length"); break; }
    uint32_t len = zGetLE32(b);
    uint32_t clen = len;
    pos = Align(pos + 4);
    uint8_t method = flags & 1;
    if (method) {
      if (!fetch(pos, b, 4)) { damaged(pos, "cut compressed length"); break; }
      clen = zGetLE32(b);
      pos = Align(pos + 4);
    }
    uint64_t data = pos;
    uint64_t stored = method ? clen : len;
    // The offset must fit in 32 bits, and the bound uses subtraction so data + stored cannot
    // overflow.
    if (data > kMaxOffset || data > data_size_ || stored > data_size_ - data) {
      damaged(data, "entry data past the end of the file");
      break;
    }
    // pos moves past the data before the checks below, so a rejected entry is stepped over and the
    // scan goes on.
    pos = data + stored;
    zArchiveEntry probe;
    probe.method = method;
    probe.stored_flags = flags;
    probe.offset = static_cast<uint32_t>(data);
    probe.length = len;
    probe.compressed_length = clen;
    // Flag bits above bit 0 are ignored, so method is 0 or 1; this can only reject a zero
    // compressed length or a length beyond the inflate bound.
    if (!EntryFits(probe, data_size_)) {
      damaged(data, "impossible entry lengths");
      continue;
    }
    zArchiveEntry* e = new (std::nothrow) zArchiveEntry(probe);
    if (e) e->name.Assign(name, name + length);
    // A nonzero length with an empty name means the name copy could not allocate.
    if (!e || (length && e->name.IsEmpty())) {
      ZLOG_ERROR("zArchive::ScanIndex") << "Could not allocate new index entry.\n";
      delete e;
      continue;
    }
    if (verbose_) {
      zLog << "New entry: '" << e->name << "'\n";
      zLog << "[method = " << int32_t(method) << ", len = " << len << ", clen = " << clen
           << ", offset = " << e->offset << "].\n";
    }
    // index_.Add fails only when the index is full, and then deletes e itself.
    if (!index_.Add(e)) {
      ZLOG_ERROR("zArchive::ScanIndex") << "Could not allocate new index entry.\n";
      continue;
    }
  }
  if (verbose_) zLog << "Done, index table built.\n\n";
  return true;
}

bool zArchive::ReadEntry(const zString& name, void* buffer) {
  if (building_) return false;
  const zArchiveEntry* e = Find(name);
  return e && ReadEntry(*e, buffer);
}

// Fills buffer with e.length bytes, copied raw or inflated; an empty entry succeeds even with a
// null buffer.
bool zArchive::ReadEntry(const zArchiveEntry& e, void* buffer) {
  if (building_ || !reading_) return false;
  if (e.length && !buffer) return false;
  if (e.method == 0) {
    if (!ReadAt(e.offset, buffer, e.length)) {
      ZLOG_ERROR("zArchive::ReadEntry") << "Failed to load raw source.\n";
      return false;
    }
    return true;
  }
  // Bounds are checked before allocating compressed_length bytes, so a bad entry cannot force a
  // huge allocation or a read past the data.
  if (!EntryFits(e, data_size_)) {
    ZLOG_ERROR("zArchive::ReadEntry") << "Failed to load compressed source.\n";
    return false;
  }
  std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[e.compressed_length + size_t(16)]);
  if (!packed || !ReadAt(e.offset, packed.get(), e.compressed_length)) {
    ZLOG_ERROR("zArchive::ReadEntry") << "Failed to load compressed source.\n";
    return false;
  }
  // For an empty entry buffer may be null, so zlib gets a local byte as its destination.
  uint8_t dummy = 0;
  uLongf out_length = e.length;
  int rc = uncompress(e.length ? static_cast<Bytef*>(buffer) : &dummy, &out_length, packed.get(), e.compressed_length);
  // Success needs Z_OK and exactly the declared length; producing fewer bytes counts as failure.
  if (rc != Z_OK || out_length != e.length) {
    if (rc != Z_OK)
      ZLOG_ERROR("zArchive::ReadEntry") << "Failed to inflate entry '" << e.name << "' (zlib code " << int32_t(rc)
                                        << ").\n";
    else
      ZLOG_ERROR("zArchive::ReadEntry") << "Failed to inflate entry '" << e.name << "' (" 
                                        << static_cast<uint64_t>(out_length) << " of " << e.length << " bytes).\n";
    return false;
  }
  return true;
}

// Returns bytes as they are stored, still compressed for method 1, from position within the entry.
// With 100 stored bytes, position 90 and size 50 it reads 10; at or past the end, or on a read
// error, it returns 0.
size_t zArchive::ReadStored(const zArchiveEntry& e, uint64_t position, void* buffer, size_t size) {
  if (building_ || !reading_ || !buffer) return 0;
  uint64_t stored = e.method == 1 ? e.compressed_length : e.length;
  if (position >= stored) return 0;
  uint64_t left = stored - position;
  size_t n = size < left ? size : static_cast<size_t>(left);
  return ReadAt(e.offset + position, buffer, n) ? n : 0;
}

// --- building -----------------------------------------------------------------

bool zArchive::WriteBytes(const void* data, size_t size) {
  // Failure is sticky: after one failed write every later write is refused, so no record continues
  // after a gap, and Close reports the failure.
  if (write_failed_) return false;
  if (size && stream_->Write(data, size) != size) {
    ZLOG_ERROR("zArchive::Write") << "Failed to write to the archive data file.\n";
    write_failed_ = true;
    return false;
  }
  // write_position_ tracks the absolute stream position, which Align uses to place every field.
  write_position_ += size;
  return true;
}

// Writes zero bytes in chunks of up to 256 until position is reached; does nothing when already
// there.
bool zArchive::WritePadded(uint64_t position) {
  static const uint8_t zeros[256] = {};
  while (write_position_ < position) {
    uint64_t gap = position - write_position_;
    if (!WriteBytes(zeros, gap < sizeof zeros ? static_cast<size_t>(gap) : sizeof zeros)) return false;
  }
  return true;
}

// The data file is opened for plain writing, owned by the archive, and closed in Close.
bool zArchive::Create(const zString& data_file) {
  Close();
  std::unique_ptr<zStream> stream(new (std::nothrow) zStream);
  if (!stream || !stream->Open(data_file, false, true)) {
    ZLOG_ERROR("zArchive::Create") << "Could not create archive '" << data_file << "'.\n";
    return false;
  }
  own_stream_ = std::move(stream);
  stream_ = own_stream_.get();
  if (!StartBuild()) {
    Release();
    return false;
  }
  return true;
}

// The caller's stream is written from its current position and is never closed by the archive.
bool zArchive::Create(zStream* stream) {
  Close();
  if (!stream || !stream->IsOpen()) return false;
  stream_ = stream;
  if (!StartBuild()) {
    Release();
    return false;
  }
  return true;
}

// packed_ selects the format, and the packed one forces alignment and block size to 0. building_
// is set only after the whole header is written, so after a failed header Add refuses to run.
bool zArchive::StartBuild() {
  int64_t start = stream_->Tell();
  write_position_ = start > 0 ? static_cast<uint64_t>(start) : 0;
  write_failed_ = false;
  if (packed_) {
    alignment_ = 0;
    block_size_ = 0;
    aligned_ = false;
    if (!WriteU32(kMagicPacked)) return false;
  } else {
    aligned_ = true;
    if (!WriteU32(kMagicAligned) || !WriteU32(alignment_)) return false;
    if (!WritePadded(Align(write_position_)) || !WriteU32(block_size_)) return false;
  }
  building_ = true;
  return true;
}

// The checks run before any write: building must be open, and the name must be nonempty, at most
// kMaxNameLength and new. The size must fit in 32 bits.
bool zArchive::Add(const zString& name, const void* data, size_t size, int level) {
  if (!building_) {
    ZLOG_ERROR("zArchive::Add") << "Archive is not open for writing.\n";
    return false;
  }
  if (name.IsEmpty() || static_cast<uint32_t>(name.Length()) > kMaxNameLength) {
    ZLOG_ERROR("zArchive::Add") << "Invalid entry name '" << name << "' (1 to 511 bytes).\n";
    return false;
  }
  if (index_.Find(name)) {
    ZLOG_ERROR("zArchive::Add") << "Entry '" << name << "' is already in the archive.\n";
    return false;
  }
  if (size > 0xFFFFFFFFull || (size && !data)) {
    ZLOG_ERROR("zArchive::Add") << "Entry '" << name << "' is too large.\n";
    return false;
  }
  if (verbose_) ZLOG_HEADING() << "Adding '" << name << "' to archive...\n";

  std::unique_ptr<uint8_t[]> packed;
  uLongf packed_length = 0;
  // A negative level stores raw. The output buffer has the input's size, so data that does not
  // shrink fails or is discarded and gets stored raw; levels above 9 are clamped.
  if (level >= 0 && size > 0) {
    packed.reset(new (std::nothrow) uint8_t[size]);
    packed_length = size;
    int rc = packed ? compress2(packed.get(), &packed_length, static_cast<const Bytef*>(data), size,
                                level > 9 ? 9 : level)
                    : Z_MEM_ERROR;
    if (rc != Z_OK || packed_length >= size) packed.reset();
  }
  if (level >= 0 && !packed && verbose_)
    zLog << "No compression achieved for '" << name << "', adding uncompressed.\n";

  zArchiveEntry* e = new (std::nothrow) zArchiveEntry;
  if (!e) {
    ZLOG_ERROR("zArchive::Add") << "Failed to allocate new archive index entry.\n";
    return false;
  }
  e->name = name;
  e->method = packed ? 1 : 0;
  e->length = static_cast<uint32_t>(size);
  e->compressed_length = packed ? static_cast<uint32_t>(packed_length) : 0;

  // Where every field lands; the data must start and end below 4 GiB.
  uint32_t name_length = static_cast<uint32_t>(name.Length());
  // Each field's position follows the same Align steps as the writes below, so the data offset is
  // known before anything is written. With alignment 0, write position 100 and a 2-byte raw name
  // the steps give 104, 106, 107 and 111, so data starts at 111.
  uint64_t p = Align(write_position_) + 4;
  p = Align(p) + name_length;
  p = Align(p) + 1;
  p = Align(p) + 4;
  if (packed) p = Align(p) + 4;
  uint64_t data_at = Align(p);
  uint64_t stored = packed ? packed_length : size;
  if (data_at + stored > kMaxOffset) {
    ZLOG_ERROR("zArchive::Add") << "Archive would exceed 4 GiB with '" << name << "'.\n";
    delete e;
    return false;
  }
  e->offset = static_cast<uint32_t>(data_at);

  bool ok = WritePadded(Align(write_position_)) && WriteU32(name_length) &&
            WritePadded(Align(write_position_)) && WriteBytes(name.CStr(), name_length);
  uint8_t flags = packed ? 1 : 0;
  ok = ok && WritePadded(Align(write_position_)) && WriteBytes(&flags, 1) &&
       WritePadded(Align(write_position_)) && WriteU32(e->length);
  if (packed) ok = ok && WritePadded(Align(write_position_)) && WriteU32(e->compressed_length);
  ok = ok && WritePadded(Align(write_position_)) &&
       WriteBytes(packed ? packed.get() : static_cast<const uint8_t*>(data), static_cast<size_t>(stored));
  // The entry is dropped, but bytes already written stay in the stream, and a failed write keeps
  // write_failed_ set.
  if (!ok) {
    delete e;
    return false;
  }
  if (verbose_ && packed) {
    uint64_t percent = size ? packed_length * 100 / size : 100;
    zLog << "Was " << static_cast<uint64_t>(size / 1000) << " KB, is now "
         << static_cast<uint64_t>(packed_length / 1000) << " KB (" << percent << "%).\n";
  }
  if (!index_.Add(e)) {
    ZLOG_ERROR("zArchive::Add") << "Failed to allocate new archive index entry.\n";
    return false;
  }
  return true;
}

// The whole file is loaded into memory, and the entry takes the source path as its name unless
// stored_name is given.
bool zArchive::AddFile(const zString& source, const zString* stored_name, int level) {
  std::vector<uint8_t> bytes;
  if (!zLoadWholeFile(source, bytes)) {
    ZLOG_ERROR("zArchive::AddFile") << "Could not read file '" << source << "'.\n";
    return false;
  }
  return Add(stored_name ? *stored_name : source, bytes.data(), bytes.size(), level);
}

// For an archive being built, writes the end marker and, when a block size is set, pads with 0xFF
// bytes to a block boundary; a reading archive is only released. Release runs in every case.
bool zArchive::Close() {
  bool ok = true;
  if (building_) {
    ok = WriteU32(kEndMarker);
    if (ok && block_size_) {
      static const uint8_t fill[256] = {
#define KV_FF16 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF
          KV_FF16, KV_FF16, KV_FF16, KV_FF16, KV_FF16, KV_FF16, KV_FF16, KV_FF16,
          KV_FF16, KV_FF16, KV_FF16, KV_FF16, KV_FF16, KV_FF16, KV_FF16, KV_FF16};
#undef KV_FF16
      // left is never 0: at position 700 with block size 512 it writes 324 bytes to reach 1024,
      // but at 1024 it writes a full 512 more.
      uint64_t left = block_size_ - write_position_ % block_size_;
      while (ok && left > 0) {
        size_t n = left < sizeof fill ? static_cast<size_t>(left) : sizeof fill;
        ok = WriteBytes(fill, n);
        left -= n;
      }
    }
    ok = ok && !write_failed_;
    if (verbose_) zLog << "Archive complete, closing.\n";
    // Only an owned stream is closed here, and its close failure makes the result false.
    if (own_stream_ && !own_stream_->Close()) ok = false;
  }
  Release();
  return ok;
}

// Resets the per-use fields and closes only an owned stream, so a borrowed stream stays open.
// alignment_, aligned_ and block_size_ are not reset here.
void zArchive::Release() {
  source_.reset();
  if (own_stream_) own_stream_->Close();
  own_stream_.reset();
  stream_ = nullptr;
  index_.Clear();
  building_ = false;
  reading_ = false;
  write_failed_ = false;
  end_marker_ = false;
  damaged_ = false;
  data_size_ = 0;
  write_position_ = 0;
}
