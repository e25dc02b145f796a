// The archive index document: root "Index", one "Entry" per entry holding
// "ID", "CompLen", "Len", "Offset" and "Method". The three numbers are ZML
// integers (signed 32-bit): values of 2 GiB and above are stored as their
// two's-complement bit pattern and read back the same way.
#include <cstdio>
#include <new>

#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zarchive.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"

namespace {

// Fresh tags always link under a tag or node parent; a null child (failed
// allocation) gives null.
zMetaTag* AddChild(zMetaTag* parent, zMetaTag* child) { return child ? parent->AddChild(child) : nullptr; }

}  // namespace

// Builds the document from the entries held in memory, in index order, and saves it through the
// ZML parser; it does not check whether the archive is reading or building. Each number goes
// through int32_t, so an offset of 0x80000000 is written as -2147483648, and LoadIndex's cast back
// to uint32_t restores 0x80000000. Any method other than 1 is written as "Raw". A failed
// allocation returns false before anything is saved.
bool zArchive::SaveIndex(const zString& index_file) const {
  zMetaFile document;
  zMetaTag* root = new (std::nothrow) zMetaTag("Index");
  if (!root || !document.AddRoot(root)) {
    ZLOG_ERROR("zArchive::SaveIndex") << "Failed to allocate the index document.\n";
    return false;
  }
  for (int i = 0; i < index_.Count(); ++i) {
    const zArchiveEntry* e = index_.At(i);
    zMetaTag* entry = AddChild(root, new (std::nothrow) zMetaTag("Entry"));
    bool ok = entry && AddChild(entry, new (std::nothrow) zMetaTag("ID", e->name.CStr())) &&
              AddChild(entry, new (std::nothrow) zMetaTag("CompLen", static_cast<int32_t>(e->compressed_length))) &&
              AddChild(entry, new (std::nothrow) zMetaTag("Len", static_cast<int32_t>(e->length))) &&
              AddChild(entry, new (std::nothrow) zMetaTag("Offset", static_cast<int32_t>(e->offset))) &&
              AddChild(entry, new (std::nothrow) zMetaTag("Method", e->method == 1 ? "Zlib" : "Raw"));
    if (!ok) {
      ZLOG_ERROR("zArchive::SaveIndex") << "Failed to allocate the index document.\n";
      return false;
    }
  }
  return zMetaParser::Save(index_file, document);
}

// Requires an archive open for reading, because every entry is checked against data_size_. The
// index is cleared first, so a failed load leaves it empty. A bad entry is skipped instead of
// failing the whole load. An unknown method or an entry that does not fit sets damaged_. An
// incomplete entry or a failed allocation is only logged.
bool zArchive::LoadIndex(const zString& index_file) {
  if (!reading_) {
    ZLOG_ERROR("zArchiveIndex::Load") << "The archive's data file is not open.\n";
    return false;
  }
  index_.Clear();
  ZLOG_PROGRESS() << "Loading archive index '" << index_file << "'...\n";
  zMetaFile document;
  zMetaLoadOptions options;
  options.allow_includes = false;  // an index is one self-contained document
  if (!zMetaParser::Load(index_file, document, &options)) {
    ZLOG_ERROR("zArchiveIndex::Load") << "Could not read archive index '" << index_file << "'.\n";
    return false;
  }
  zMetaTag* root = document.Roots().Find("Index");
  if (!root) {
    ZLOG_ERROR("zArchiveIndex::Load") << "No <Index> in archive index '" << index_file << "'.\n";
    return false;
  }
  for (zMetaTag* child : root->Children()) {
    if (!child->NameEquals("Entry")) {
      ZLOG_WARNING("zArchiveIndex::Load") << "Unexpected tag <" << child->NameString() << "> in <Index>.\n";
      continue;
    }
    const zMetaTagList& fields = child->Children();
    zMetaTag* id = fields.Find("ID");
    zMetaTag* clen = fields.Find("CompLen");
    zMetaTag* len = fields.Find("Len");
    zMetaTag* offset = fields.Find("Offset");
    zMetaTag* method = fields.Find("Method");
    // All five fields must be present with their ZML types; a number written as a string, for
    // instance, drops the entry.
    if (!id || !id->Is(TagType_String) || !clen || !clen->Is(TagType_Integer) || !len ||
        !len->Is(TagType_Integer) || !offset || !offset->Is(TagType_Integer) || !method ||
        !method->Is(TagType_String)) {
      ZLOG_ERROR("zArchiveIndex::Load") << "Incomplete index entry.\n";
      continue;
    }
    zArchiveEntry probe;
    zString method_name = method->Text();
    if (method_name == "Raw") {
      probe.method = 0;
    } else if (method_name == "Zlib") {
      probe.method = 1;
    } else {
      ZLOG_ERROR("zArchiveIndex::Load") << "Unknown method '" << method_name << "' in index entry '" << id->Text()
                                        << "'.\n";
      damaged_ = true;
      continue;
    }
    probe.stored_flags = probe.method;
    probe.offset = static_cast<uint32_t>(offset->Integer());
    probe.length = static_cast<uint32_t>(len->Integer());
    probe.compressed_length = static_cast<uint32_t>(clen->Integer());
    // EntryFits checks the stored bytes and lengths against the data file before anything is
    // allocated; an empty ID is refused here as well.
    if (id->TextLength() == 0 || !EntryFits(probe, data_size_)) {
      ZLOG_ERROR("zArchiveIndex::Load") << "Index entry '" << id->Text() << "' does not fit the data file.\n";
      damaged_ = true;
      continue;
    }
    zArchiveEntry* e = new (std::nothrow) zArchiveEntry(probe);
    if (e) e->name.Assign(id->Text(), id->Text() + id->TextLength());
    // A name that is still empty after a non-empty ID was assigned is handled like a failed
    // allocation.
    if (e && e->name.IsEmpty()) {
      delete e;
      e = nullptr;
    }
    if (!e || !index_.Add(e)) {  // Add frees the entry when it fails
      ZLOG_ERROR("zArchiveIndex::Load") << "Failed to allocate new archive index entry.\n";
      continue;
    }
  }
  ZLOG_PROGRESS() << "Done, found " << index_.Count() << " entries.\n";
  return true;
}

// Example: the bytes 'a', 0x1B, 'b' print as a\x1Bb. A backslash prints as \x5C, so no escape in
// the output can be mistaken for a literal backslash in the name.
std::string zArchiveIndex::PrintableName(const zString& name) {
  std::string out;
  for (int i = 0; i < name.Length(); ++i) {
    unsigned char c = static_cast<unsigned char>(name.CStr()[i]);
    if (c < 32 || c >= 127 || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int zArchiveIndex::Compare(const zArchiveIndex& scanned, const zArchiveIndex& indexed, const zString& index_name,
                           int max_reports) {
  int differences = 0;
  // Every difference is counted, but report answers true only for the first max_reports. With the
  // default 20 and 25 differences, 20 lines are logged, then one line says 5 more.
  auto report = [&]() -> bool { return differences++ < max_reports; };
  // Entries are paired by position only up to the shorter list; a count mismatch adds one more
  // difference below.
  int n = scanned.Count() < indexed.Count() ? scanned.Count() : indexed.Count();
  for (int i = 0; i < n; ++i) {
    const zArchiveEntry* s = scanned.At(i);
    const zArchiveEntry* x = indexed.At(i);
    const char* what = nullptr;
    // Only the first differing field is named, so each entry adds at most one difference. For a
    // raw entry the scanned compressed length is not consulted: the index may hold 0 or the
    // length.
    if (s->name != x->name) what = "name";
    else if (s->method != x->method) what = "method";
    else if (s->offset != x->offset) what = "offset";
    else if (s->length != x->length) what = "length";
    else if (s->method == 1 ? s->compressed_length != x->compressed_length
                            : x->compressed_length != 0 && x->compressed_length != x->length)
      what = "compressed length";
    if (what && report())
      ZLOG_ERROR("zArchiveIndex::Compare") << "Archive index '" << index_name << "' entry " << i << " '"
                                           << PrintableName(x->name) << "' does not match the archive's entry '"
                                           << PrintableName(s->name) << "' (" << what
                                           << ").\n";
  }
  if (scanned.Count() != indexed.Count() && report())
    ZLOG_ERROR("zArchiveIndex::Compare") << "Archive index '" << index_name << "' lists " << indexed.Count()
                                         << " entries, the archive holds " << scanned.Count() << ".\n";
  // The tail line is not counted itself, so the answer stays the true number of differences.
  if (differences > max_reports)
    ZLOG_ERROR("zArchiveIndex::Compare") << "Archive index '" << index_name << "': " << (differences - max_reports)
                                         << " more difference(s).\n";
  return differences;
}
