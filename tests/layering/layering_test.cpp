// The dependency table of the engine's libraries (tests/layering/layers.txt)
// holds for the production sources: every quoted #include that names a file
// of another library, every angle #include of an outside library and every
// link edge of a target must be an edge the table allows. A failure names the
// file and line (or the target) and the edge.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One row of the layer table. Rows whose name starts with "ext:" fill only prefixes and links. All
// other rows fill only folders and uses. So a unit is either an outside library or one of the
// engine's own.
struct Unit {
  std::string name;
  std::vector<std::string> folders;  // owned path prefixes, relative to the root
  std::vector<std::string> uses;     // direct, as written
  std::vector<std::string> prefixes; // outside libraries: angle-include prefixes
  std::vector<std::string> links;    // outside libraries: link name fragments
};

// Splits on whitespace and drops any word that is exactly "-". A column holding only "-" therefore
// gives an empty list, and "a - b" gives {a, b}.
std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;)
    if (w != "-") out.push_back(w);
  return out;
}

// Strips spaces and tabs at the front, plus '\r' at the back so CRLF files read the same. A line
// of only blanks gives "", so "  x \r" becomes "x".
std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  const size_t b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

class Layers {
 public:
  // Each non-blank line not starting with '#' must split on '|' into exactly three columns.
  // getline drops a trailing empty field, so "a | b |" counts as two columns, which is why an
  // empty column is written "-". A repeated name replaces the earlier row.
  bool Load(const fs::path& file, std::string& error) {
    std::ifstream in(file);
    if (!in) {
      error = "cannot read " + file.string();
      return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      line = Trim(line);
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> cols;
      std::stringstream ss(line);
      for (std::string c; std::getline(ss, c, '|');) cols.push_back(Trim(c));
      if (cols.size() != 3) {
        error = file.string() + ":" + std::to_string(number) + ": expected three columns";
        return false;
      }
      Unit u;
      u.name = cols[0];
      // rfind(prefix, 0) == 0 is a starts-with test, used the same way throughout this file.
      if (u.name.rfind("ext:", 0) == 0) {
        u.prefixes = Words(cols[1]);
        u.links = Words(cols[2]);
      } else {
        u.folders = Words(cols[1]);
        u.uses = Words(cols[2]);
      }
      units_[u.name] = u;
    }
    // Uses are checked only after every row is read, so a row may name a unit defined further
    // down.
    for (const auto& [name, unit] : units_)
      for (const std::string& use : unit.uses)
        if (!units_.count(use)) {
          error = "table: " + name + " uses unknown " + use;
          return false;
        }
    return true;
  }

  // Everything a unit may use, its own name included.
  std::set<std::string> Allowed(const std::string& name) const {
    // Builds the transitive closure depth-first. Seeding `seen` with the name stops cycles, and
    // names with no row are skipped. Example: if A uses B and B uses ext:z, the result is {A, B,
    // ext:z}.
    std::set<std::string> seen{name};
    std::vector<std::string> todo{name};
    while (!todo.empty()) {
      const std::string n = todo.back();
      todo.pop_back();
      auto it = units_.find(n);
      if (it == units_.end()) continue;
      for (const std::string& u : it->second.uses)
        if (seen.insert(u).second) todo.push_back(u);
    }
    return seen;
  }

  // The unit owning a path relative to the root (longest folder prefix).
  std::string Owner(const std::string& rel) const {
    // The longest matching folder wins. Ties keep the first in map (name) order, because only a
    // strictly longer length replaces the best.
    std::string best;
    size_t best_len = 0;
    for (const auto& [name, unit] : units_)
      for (const std::string& f : unit.folders) {
        // A folder matches the path itself, a path under it, or a file whose name starts with it
        // plus a dot. So "core/zlog" matches "core/zlog.h", while "core" does not match
        // "corex/a.cpp".
        const bool match = rel == f || rel.rfind(f + "/", 0) == 0 || rel.rfind(f + ".", 0) == 0;
        if (match && f.size() > best_len) best = name, best_len = f.size();
      }
    return best;
  }

  // The outside library an angle include belongs to ("" for system headers).
  std::string External(const std::string& header) const {
    // Unlike Owner, this returns the first matching prefix in map order, not the longest.
    for (const auto& [name, unit] : units_)
      for (const std::string& p : unit.prefixes)
        if (header.rfind(p, 0) == 0) return name;
    return "";
  }

  // The outside library a link item names ("" when none matches): short names
  // must match whole, longer ones may stand inside a path or flag.
  std::string LinkExternal(const std::string& item) const {
    // Links of fewer than four characters must equal the item. Longer ones also match as a
    // substring, so "abcd" matches "/x/libabcd.a".
    for (const auto& [name, unit] : units_)
      for (const std::string& l : unit.links)
        if (item == l || (l.size() >= 4 && item.find(l) != std::string::npos)) return name;
    return "";
  }

  bool Has(const std::string& name) const { return units_.count(name) != 0; }

 private:
  std::map<std::string, Unit> units_;
};

const fs::path kRoot = KV_SOURCE_DIR;

// Prefixes are tested against the root-relative path. "build" has no slash, so "build-x" is exempt
// too, and "." skips hidden entries. Directories arrive with a trailing slash, so "tests" matches
// "tests/".
bool Exempt(const std::string& rel) {
  static const char* const kPrefixes[] = {"build", "bench/", "fuzz/", "testsupport/", "tests/", "data/", "docs/", "."};
  for (const char* p : kPrefixes)
    if (rel.rfind(p, 0) == 0) return true;
  return rel.find("/tests/") != std::string::npos;
}

// Include edges of one file; violations appended as "file:line: text".
void CheckFile(const Layers& layers, const fs::path& file, const std::string& rel,
               std::vector<std::string>& violations) {
  // A production file under no folder is itself reported, so every new source folder needs a table
  // row.
  const std::string owner = layers.Owner(rel);
  if (owner.empty()) {
    violations.push_back(rel + ": belongs to no library of the table");
    return;
  }
  const std::set<std::string> allowed = layers.Allowed(owner);
  std::ifstream in(file);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string t = Trim(line);
    if (t.rfind("#include", 0) != 0) continue;
    // The search starts past "#include", so both "#include<x>" and "#include \"x\"" are read. "#
    // include" with a space already failed the check above.
    const size_t open = t.find_first_of("\"<", 8);
    if (open == std::string::npos) continue;
    const char close_char = t[open] == '"' ? '"' : '>';
    const size_t close = t.find(close_char, open + 1);
    if (close == std::string::npos) continue;
    const std::string header = t.substr(open + 1, close - open - 1);
    std::string target;
    if (close_char == '"') {
      fs::path resolved;
      // Root-relative paths are tried first, then paths relative to the including file.
      // weakly_canonical folds "..", so relative() then gives a root-relative path. Quoted headers
      // found in neither place are skipped.
      if (fs::exists(kRoot / header)) resolved = kRoot / header;
      else if (fs::exists(file.parent_path() / header)) resolved = fs::weakly_canonical(file.parent_path() / header);
      else continue;
      const std::string hrel = fs::relative(resolved, kRoot).generic_string();
      // Includes of test code are reported whatever the table says.
      if (hrel.rfind("testsupport/", 0) == 0 || hrel.find("/tests/") != std::string::npos) {
        violations.push_back(rel + ":" + std::to_string(number) + ": production code includes test code " + hrel);
        continue;
      }
      target = layers.Owner(hrel);
      // Unlike the including file, a quoted header under no folder is not reported.
      if (target.empty()) continue;
    } else {
      target = layers.External(header);
      // Angle includes matching no prefix count as system headers and pass.
      if (target.empty()) continue;
    }
    // `allowed` contains the owner, so includes within the same library always pass.
    if (!allowed.count(target))
      violations.push_back(rel + ":" + std::to_string(number) + ": " + owner + " includes " + header + " of " +
                           target + ", which the table does not allow");
  }
}

TEST(Layering, IncludesOfProductionSourcesFollowTheTable) {
  Layers layers;
  std::string error;
  ASSERT_TRUE(layers.Load(kRoot / "tests/layering/layers.txt", error)) << error;
  std::vector<std::string> violations;
  size_t files = 0;
  for (auto it = fs::recursive_directory_iterator(kRoot); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), kRoot).generic_string();
    if (it->is_directory()) {
      // The slash lets "tests" and "x/tests" hit the exempt rules, and disable_recursion_pending
      // skips the whole subtree.
      if (Exempt(rel + "/")) it.disable_recursion_pending();
      continue;
    }
    const std::string ext = it->path().extension().string();
    // Only .cpp, .h and .c files are checked.
    if (ext != ".cpp" && ext != ".h" && ext != ".c") continue;
    if (Exempt(rel)) continue;
    ++files;
    CheckFile(layers, it->path(), rel, violations);
  }
  // Fails when the root is wrong and almost nothing is found, rather than passing with no files
  // checked.
  EXPECT_GT(files, 100u) << "found too few sources under " << kRoot;
  std::string all;
  for (const std::string& v : violations) all += v + "\n";
  // All violations are gathered first so a single failure lists every one.
  EXPECT_TRUE(violations.empty()) << all;
}

TEST(Layering, LinkListsFollowTheTable) {
  Layers layers;
  std::string error;
  ASSERT_TRUE(layers.Load(kRoot / "tests/layering/layers.txt", error)) << error;
  std::ifstream in(fs::path(KV_BINARY_DIR) / "layering_links.txt");
  ASSERT_TRUE(in) << "layering_links.txt missing from the build folder (written at configure time)";
  std::vector<std::string> violations;
  size_t targets = 0;
  for (std::string line; std::getline(in, line);) {
    // "target: item;item;..." as the build configured it.
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string target = line.substr(0, colon);
    // Every target in the list must be a row of the table; such a target is not counted.
    if (!layers.Has(target)) {
      violations.push_back(target + ": a library missing from the table");
      continue;
    }
    ++targets;
    const std::set<std::string> allowed = layers.Allowed(target);
    std::stringstream items(line.substr(colon + 1));
    for (std::string item; std::getline(items, item, ';');) {
      item = Trim(item);
      // "::@" marks links added from another folder, "-L" search paths.
      if (item.empty() || item.rfind("-L", 0) == 0 || item.rfind("$<", 0) == 0 || item.rfind("::@", 0) == 0) continue;
      // An item naming a table unit is used as is; otherwise it is looked up among the outside
      // libraries' link fragments.
      std::string used = layers.Has(item) ? item : layers.LinkExternal(item);
      // "-pthread" always maps to "ext:threads", so that unit must be reachable from the target.
      if (item == "-pthread") used = "ext:threads";
      if (used.empty()) {
        violations.push_back(target + ": links " + item + ", which the table does not know");
        continue;
      }
      if (!allowed.count(used))
        violations.push_back(target + ": links " + item + " (" + used + "), which the table does not allow");
    }
  }
  EXPECT_GT(targets, 10u);
  std::string all;
  for (const std::string& v : violations) all += v + "\n";
  EXPECT_TRUE(violations.empty()) << all;
}

}  // namespace
