/*
 * Packs a directory tree into an archive, extracts an archive to disk and verifies one. Packing
 * first lists and sorts the regular files, then adds them in that order, and writes the index only
 * after every entry has been added. Extraction and verification walk the archive's scanned index
 * in order. Extraction refuses names that could leave the target folder or that repeat an earlier
 * name. Verification tallies each kind of finding in a zVerifyReport and only then decides whether
 * the archive is intact.
 */
#include "framework/tools/zarchivetools.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <set>

#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zarchive.h"
#include "framework/filesystem/zfilesystem.h"

namespace {

// Same byte rules as the header states, applied to the relative '/'-joined name, so a deep path
// can fail on length alone.
bool StorableName(const std::string& name) {
  if (name.empty() || name.size() > zArchive::kMaxNameLength) return false;
  for (unsigned char c : name)
    if (c < 32 || c == 127 || c == '"' || c == '\\') return false;
  return true;
}

bool Walk(const std::string& root, const std::string& relative, std::vector<std::string>& names, int depth) {
  // The depth limit bounds recursion even when directory links are skipped, for example through
  // bind mounts.
  if (depth > 64) {
    ZLOG_ERROR("zListDirectoryTree") << "Folders nested too deeply below '" << root << "'.\n";
    return false;
  }
  std::string path = relative.empty() ? root : root + "/" + relative;
  DIR* d = opendir(path.c_str());
  if (!d) {
    ZLOG_ERROR("zListDirectoryTree") << "Could not read folder '" << path << "': " << std::strerror(errno) << ".\n";
    return false;
  }
  bool ok = true;
  while (dirent* e = readdir(d)) {
    // "." and ".." would make the walk loop or climb out of root.
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    std::string name = relative.empty() ? e->d_name : relative + "/" + e->d_name;
    std::string full = root + "/" + name;
    struct stat link_st, st;
    // lstat tells whether the entry is a link and stat what it points to; a failing stat means the
    // link has no target, and the entry is silently skipped rather than failing the listing.
    if (lstat(full.c_str(), &link_st) != 0 || stat(full.c_str(), &st) != 0) continue;  // dangling link
    if (S_ISDIR(st.st_mode)) {
      // Links to folders are skipped so that a link pointing back up the tree cannot produce
      // endless names.
      if (S_ISLNK(link_st.st_mode)) continue;
      // The recursive call comes first so that one failing subfolder does not stop the rest from
      // being listed.
      ok = Walk(root, name, names, depth + 1) && ok;
    } else if (S_ISREG(st.st_mode)) {
      if (!StorableName(name)) {
        ZLOG_ERROR("zListDirectoryTree") << "Cannot store the name '" << name.c_str() << "'.\n";
        ok = false;
        continue;
      }
      names.push_back(name);
    }
  }
  closedir(d);
  return ok;
}

bool MakeFolders(const std::string& path) {
  // Creates every prefix that ends before a '/'. For "out/a/b.txt" that is "out", then "out/a";
  // the file name itself is left alone. The search starts at 1 so that a leading '/' does not try
  // to create an empty path. Folders that already exist are accepted.
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

bool zListDirectoryTree(const std::string& dir, std::vector<std::string>& names) {
  names.clear();
  std::string root = dir;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  bool ok = Walk(root, "", names, 0);
  std::sort(names.begin(), names.end());
  return ok;
}

bool zPackDirectory(const std::string& dir, const std::string& archive_file, const zPackOptions& options) {
  std::vector<std::string> names;
  if (!zListDirectoryTree(dir, names)) return false;
  std::string root = dir;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  zArchive archive;
  archive.SetPackedVariant(options.packed_variant);
  archive.SetAlignment(options.alignment);
  archive.SetBlockSize(options.block_size);
  // "disc:" selects the disk file system for the archive path.
  if (!archive.Create(zString(("disc:" + archive_file).c_str()))) return false;
  bool ok = true;
  std::vector<uint8_t> bytes;
  // The loop stops at the first file that fails to read or add, so later files are never packed.
  for (size_t i = 0; i < names.size() && ok; ++i) {
    zString source(("disc:" + root + "/" + names[i]).c_str());
    if (!zLoadWholeFile(source, bytes)) {
      ZLOG_ERROR("zPackDirectory") << "Could not read file '" << source << "'.\n";
      ok = false;
      break;
    }
    ok = archive.Add(zString(names[i].c_str()), bytes.data(), bytes.size(), options.level);
    // Progress is reported even for an entry whose Add failed, just before the loop ends.
    if (options.progress) options.progress(options.user, static_cast<int>(i + 1), static_cast<int>(names.size()),
                                            names[i].c_str());
  }
  // The index is written only when every entry was added. Close still runs after any failure, and
  // a failing Close makes the whole result false.
  if (ok && !options.index_file.empty()) ok = archive.SaveIndex(zString(("disc:" + options.index_file).c_str()));
  ok = archive.Close() && ok;
  return ok;
}

bool zIsSafeEntryName(const zString& name) {
  const char* s = name.CStr();
  int n = name.Length();
  if (n == 0 || s[0] == '/') return false;
  int start = 0;
  // The loop runs one step past the end and treats the end as a separator, so the last component
  // is checked too. As a result "a/" (empty last part), "a//b", "./x" and "a/../b" are all
  // refused.
  for (int i = 0; i <= n; ++i) {
    if (i < n) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      if (c < 32 || c == 127 || c == '\\') return false;
      if (c != '/') continue;
    }
    int len = i - start;
    if (len == 0) return false;
    if (len == 1 && s[start] == '.') return false;
    if (len == 2 && s[start] == '.' && s[start + 1] == '.') return false;
    start = i + 1;
  }
  return true;
}

bool zExtractArchive(zArchive& archive, const std::string& dir, zArchiveProgress progress, void* user) {
  const zArchiveIndex& index = archive.Index();
  std::set<std::string> done;
  bool ok = true;
  std::string root = dir;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) {
    ZLOG_ERROR("zExtractArchive") << "Could not create folder '" << root.c_str() << "'.\n";
    return false;
  }
  for (int i = 0; i < index.Count(); ++i) {
    const zArchiveEntry* e = index.At(i);
    std::string name(e->name.CStr(), static_cast<size_t>(e->name.Length()));
    // The first entry with a name is written; later ones with the same name are refused. Failures
    // are counted in ok and the loop carries on with the next entry.
    if (!zIsSafeEntryName(e->name) || !done.insert(name).second) {
      ZLOG_ERROR("zExtractArchive") << "Refusing entry '" << e->name << "' (unsafe or repeated name).\n";
      ok = false;
      continue;
    }
    // Empty entries get a one-byte buffer.
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[e->length ? e->length : 1]);
    if (!data || !archive.ReadEntry(*e, data.get())) {
      ZLOG_ERROR("zExtractArchive") << "Could not read entry '" << e->name << "'.\n";
      ok = false;
      continue;
    }
    std::string path = root + "/" + name;
    // The file is opened only after its folders exist. It is written only for a non-zero length,
    // and a failing fclose also counts as a write failure.
    FILE* f = MakeFolders(path) ? std::fopen(path.c_str(), "wbe") : nullptr;
    bool written = f && (e->length == 0 || std::fwrite(data.get(), 1, e->length, f) == e->length);
    if (f) written = std::fclose(f) == 0 && written;
    if (!written) {
      ZLOG_ERROR("zExtractArchive") << "Could not write file '" << path.c_str() << "'.\n";
      ok = false;
    }
    if (progress) progress(user, i + 1, index.Count(), name.c_str());
  }
  return ok;
}

namespace {

std::string Printable(const zString& name) { return zArchiveIndex::PrintableName(name); }

// Entries whose name an earlier entry already holds (look-ups never reach them).
int CountShadowed(const zArchiveIndex& index, const char* where) {
  int shadowed = 0;
  for (int i = 0; i < index.Count(); ++i) {
    const zArchiveEntry* e = index.At(i);
    // An entry is shadowed when looking up its name finds some other entry instead of it.
    if (index.Find(e->name) == e) continue;
    ZLOG_ERROR("zVerifyArchive") << "Entry " << i << " '" << Printable(e->name) << "' repeats an earlier name in the "
                                 << where << "; it can never be read.\n";
    ++shadowed;
  }
  return shadowed;
}

}  // namespace

bool zVerifyArchive(const std::string& archive_file, const std::string& index_file, zVerifyReport& report,
                    zArchiveProgress progress, void* user) {
  // The report is reset first, so it holds only this run's findings; if the data file cannot be
  // opened, opened stays false.
  report = zVerifyReport();
  zArchive archive;
  zString data_name(("disc:" + archive_file).c_str());
  if (!archive.OpenRead(data_name, nullptr)) return false;
  report.opened = true;
  report.end_marker = archive.EndMarkerFound();
  report.damaged = archive.IsDamaged();
  const zArchiveIndex& index = archive.Index();
  report.entries = index.Count();
  std::unique_ptr<uint8_t[]> buffer;
  uint32_t capacity = 0;
  for (int i = 0; i < index.Count(); ++i) {
    const zArchiveEntry* e = index.At(i);
    if (!zIsSafeEntryName(e->name)) {
      ZLOG_ERROR("zVerifyArchive") << "Entry " << i << " has a name no packer writes: '" << Printable(e->name)
                                   << "'.\n";
      ++report.unsafe_names;
    }
    if (e->stored_flags > 1) {
      ZLOG_ERROR("zVerifyArchive") << "Entry " << i << " '" << Printable(e->name) << "' has the unknown method byte "
                                   << int32_t(e->stored_flags) << ".\n";
      ++report.unknown_methods;
    }
    // One buffer is reused across entries and grows only for a longer entry. After a failed
    // allocation capacity is 0, so the next entry tries again.
    if (e->length > capacity || !buffer) {
      buffer.reset(new (std::nothrow) uint8_t[e->length ? e->length : 1]);
      capacity = buffer ? e->length : 0;
    }
    if (!buffer || !archive.ReadEntry(*e, buffer.get())) {
      ZLOG_ERROR("zVerifyArchive") << "Entry '" << Printable(e->name) << "' is damaged.\n";
      ++report.bad_entries;
    }
    if (progress) progress(user, i + 1, index.Count(), e->name.CStr());
  }
  report.duplicate_names = CountShadowed(index, "archive");

  if (!index_file.empty()) {
    zArchive listed;
    zString index_name(index_file.c_str());
    zString disk_index(("disc:" + index_file).c_str());
    // The index is checked by opening the same data file a second time together with the index.
    // The name without "disc:" is used for log messages and for Compare.
    if (!listed.OpenRead(data_name, disk_index.CStr())) {
      ZLOG_ERROR("zVerifyArchive") << "Archive index '" << index_name << "' cannot be read.\n";
      report.index_unreadable = true;
    } else {
      report.index_used = true;
      // LoadIndex has logged entries it dropped (unknown method, outside the
      // data file); the comparison then finds them missing as well.
      report.index_damaged = listed.IsDamaged();
      report.duplicate_names += CountShadowed(listed.Index(), "index");
      report.index_differences = zArchiveIndex::Compare(index, listed.Index(), index_name);
    }
  }
  // The index flags stay false when no index was given, so an archive without an index can still
  // pass.
  return !report.damaged && report.bad_entries == 0 && report.end_marker && report.unsafe_names == 0 &&
         report.unknown_methods == 0 && report.duplicate_names == 0 && report.index_differences == 0 &&
         !report.index_unreadable && !report.index_damaged;
}
