// The registered script interface against the catalogue table
// (tests/catalogue/catalogue.txt: one tab-separated row per function with its
// mask, per constant with its value and per null handle with its type code,
// family by family in registration order). A project opens its script master
// as the viewer does; the machine's interface is read back with
// zBindListNatives and from the root table itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/korvane.h"
#include "manager_binding/zbinding.h"
#include "manager_binding/zbindlisting.h"
#include "manager_binding/zbindregistry.h"
#include "project/zproject.h"
#include "script/zscriptmaster.h"

namespace {

// On: every name of the table must be registered. Names missing are also
// listed in the build directory (catalogue_missing.txt); switching this off
// only counts them while a family is being completed.
constexpr bool kRequireEveryCatalogueName = true;

constexpr const char* kCatalogue = KV_SOURCE_DIR "/manager_binding/tests/catalogue/catalogue.txt";
constexpr const char* kMissingList = KV_BINARY_DIR "/catalogue_missing.txt";

struct Row {
  std::string kind, family, name, value;
  std::string Line() const { return kind + "\t" + family + "\t" + name + "\t" + value; }
};

std::vector<Row> ParseRows(std::istream& in) {
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    Row row;
    std::getline(fields, row.kind, '\t');
    std::getline(fields, row.family, '\t');
    std::getline(fields, row.name, '\t');
    std::getline(fields, row.value, '\t');
    rows.push_back(row);
  }
  return rows;
}

class CatalogueTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Korvane::ResetState();
    engine_ = new Korvane;
    project_ = new zProject(engine_);
    project_->SetNativeRegistrar(zBindRegisterAll);
    opened_ = project_->Open(false);
  }
  static void TearDownTestSuite() {
    if (opened_) project_->Close(true);
    delete project_;
    delete engine_;
    Korvane::ResetState();
  }
  void SetUp() override {
    ASSERT_TRUE(opened_) << "the project did not open its script master";
    std::ifstream file(kCatalogue);
    ASSERT_TRUE(file.is_open()) << "cannot read " << kCatalogue;
    table_ = ParseRows(file);
    ASSERT_GT(table_.size(), 1000u);
    zString listed;
    ASSERT_TRUE(zBindListNatives(VM(), listed));
    std::istringstream in(listed.CStr());
    registered_ = ParseRows(in);
  }
  static HSQUIRRELVM VM() { return project_->ScriptMaster().VM(); }

  // The root-table slot's value, pushed; false when absent.
  static bool PushRoot(const std::string& name) {
    sq_pushroottable(VM());
    sq_pushstring(VM(), name.c_str(), -1);
    if (SQ_FAILED(sq_rawget(VM(), -2))) {
      sq_pop(VM(), 1);
      return false;
    }
    sq_remove(VM(), -2);
    return true;
  }

  static Korvane* engine_;
  static zProject* project_;
  static bool opened_;
  std::vector<Row> table_;
  std::vector<Row> registered_;
};

Korvane* CatalogueTest::engine_ = nullptr;
zProject* CatalogueTest::project_ = nullptr;
bool CatalogueTest::opened_ = false;

TEST_F(CatalogueTest, EveryRegisteredEntryIsTheTablesRowInTableOrder) {
  // Same family, name, mask / value / type code; and the listing keeps the
  // table's order (a registered row never comes before an earlier table row).
  // A row listed twice with the same mask (a name registered twice) takes
  // the next of its table positions.
  std::map<std::string, std::vector<size_t>> positions;
  for (size_t i = table_.size(); i-- > 0;) positions[table_[i].Line()].push_back(i);
  ASSERT_FALSE(registered_.empty());
  size_t last = 0;
  for (const Row& row : registered_) {
    auto it = positions.find(row.Line());
    const bool known = it != positions.end() && !it->second.empty();
    EXPECT_TRUE(known) << "registered but not in the table (or with another mask/value): " << row.Line();
    if (!known) continue;
    const size_t at = it->second.back();
    it->second.pop_back();
    EXPECT_GE(at, last) << "out of registration order: " << row.Line();
    last = at;
  }
  // The names still missing, for whoever completes the families.
  std::map<std::string, int32_t> live;
  for (const Row& row : registered_) ++live[row.Line()];
  std::vector<std::string> missing;
  for (const Row& row : table_)
    if (live[row.Line()]-- <= 0) missing.push_back(row.Line());
  if (FILE* out = std::fopen(kMissingList, "w")) {
    for (const std::string& line : missing) std::fprintf(out, "%s\n", line.c_str());
    std::fclose(out);
  }
  std::printf("catalogue: %zu rows, %zu registered, %zu not registered yet (listed in %s)\n", table_.size(),
              registered_.size(), missing.size(), kMissingList);
  if (kRequireEveryCatalogueName) EXPECT_TRUE(missing.empty()) << missing.size() << " rows not registered";
}

TEST_F(CatalogueTest, RootValuesAreTheTablesAndSharedConstantsAgree) {
  // Each constant name: one value across every family that publishes it, and
  // that value in the root table. Each null handle name: a handle of its code.
  std::map<std::string, std::set<std::string>> values;
  for (const Row& row : table_)
    if (row.kind == "constant") values[row.name].insert(row.value);
  int32_t shared = 0;
  std::map<std::string, int32_t> uses;
  for (const Row& row : table_)
    if (row.kind == "constant" && ++uses[row.name] == 2) ++shared;
  EXPECT_GE(shared, 1);  // ChannelNone: Material and Motion
  for (const Row& row : registered_) {
    if (row.kind == "constant") {
      EXPECT_EQ(values[row.name].size(), 1u) << row.name << " has different values in the table";
      ASSERT_TRUE(PushRoot(row.name)) << row.name;
      SQInteger value = -12345;
      EXPECT_TRUE(SQ_SUCCEEDED(sq_getinteger(VM(), -1, &value))) << row.name;
      sq_pop(VM(), 1);
      EXPECT_EQ(std::to_string(value), row.value) << row.name;
    } else if (row.kind == "null") {
      ASSERT_TRUE(PushRoot(row.name)) << row.name;
      void* pointer = reinterpret_cast<void*>(1);
      EXPECT_TRUE(zBindReadHandle(VM(), -1, std::stoi(row.value), pointer)) << row.name;
      EXPECT_EQ(pointer, nullptr) << row.name;
      sq_pop(VM(), 1);
    }
  }
}

TEST_F(CatalogueTest, NamesRegisteredTwiceKeepTheLaterMask) {
  std::map<std::string, std::string> later;  // name -> mask of its last registered row
  for (const Row& row : registered_)
    if (row.kind == "function") later[row.name] = row.value;
  for (const auto& [name, mask] : later) {
    ASSERT_TRUE(PushRoot(name)) << name;
    SQUnsignedInteger params = 0, outers = 0;
    EXPECT_TRUE(SQ_SUCCEEDED(sq_getclosureinfo(VM(), -1, &params, &outers))) << name;
    sq_pop(VM(), 1);
    EXPECT_EQ(static_cast<int64_t>(params), zBindMaskPositions(mask.c_str())) << name << " (" << mask << ")";
  }
}

TEST_F(CatalogueTest, OneArgumentTooFewFailsInTheMachine) {
  // The machine's own parameter check answers before any native runs.
  std::map<std::string, std::string> later;
  for (const Row& row : registered_)
    if (row.kind == "function") later[row.name] = row.value;
  int32_t called = 0;
  for (const auto& [name, mask] : later) {
    const int32_t positions = zBindMaskPositions(mask.c_str());
    if (positions < 2) continue;  // nothing but `this`: there is no fewer
    const SQInteger top = sq_gettop(VM());
    ASSERT_TRUE(PushRoot(name)) << name;
    sq_pushroottable(VM());
    for (int32_t i = 0; i < positions - 2; ++i) sq_pushnull(VM());
    EXPECT_TRUE(SQ_FAILED(sq_call(VM(), positions - 1, SQFalse, SQFalse))) << name;
    sq_getlasterror(VM());
    const SQChar* error = nullptr;
    std::string text = SQ_SUCCEEDED(sq_getstring(VM(), -1, &error)) && error ? error : "";
    EXPECT_EQ(text, "wrong number of parameters") << name << " (" << mask << ")";
    sq_settop(VM(), top);
    ++called;
  }
  EXPECT_GT(called, 500);
}

TEST(ScriptReferenceTest, MaskArgumentsInWords) {
  struct Case {
    const char* mask;
    const char* words;
  } cases[] = {
      {".", ""},
      {".u", "handle"},
      {".usfffb", "handle, string, float, float, float, boolean"},
      {".un.c", "handle, number, any, closure"},
      {".u|s i", "handle or string, integer"},
      {".xatnoy", "instance, array, table, number, null, class"},
      {nullptr, ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(zBindMaskArguments(c.mask).CStr(), c.words) << (c.mask ? c.mask : "null");
}

}  // namespace
