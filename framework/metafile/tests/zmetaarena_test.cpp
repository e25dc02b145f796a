#include <gtest/gtest.h>

#include <string>

#include "framework/metafile/tests/zmetatest.h"
#include "framework/metafile/zmetaarena.h"
#include "testsupport/testsupport.h"

namespace {

// A document past the arena's small-chunk stage: its text alone takes a
// block of its own and its tags fill big blocks.
std::string BigText(int items) {
  std::string text = "<ZML=1.0>\n<Big=\n";
  for (int i = 0; i < items; ++i) {
    std::string n = std::to_string(i);
    text += "\t<K" + n + "=<V=" + n + "><S=\"value " + n + "\">>\n";
  }
  text += "\t<Bin==6:5@\n+,-./0>\n>\n";
  return text;
}

void ExpectBig(const zMetaFile& doc, int items) {
  for (int i = 0; i < items; i += items / 97) {
    std::string path = "Big:K" + std::to_string(i);
    ASSERT_EQ(doc.GetInteger((path + ":V;").c_str(), -1), i);
    ASSERT_EQ(std::string(doc.GetString((path + ":S;").c_str(), "")), "value " + std::to_string(i));
  }
  uint8_t out[5] = {};
  ASSERT_TRUE(doc.GetTag("Big:Bin;")->GetBinary(out, 5));
  EXPECT_EQ(out[4], 5);
}

TEST(zMetaArena, BigDocumentsLoadAgainAndTheirTagsOutliveThem) {
  const int items = 30000;
  std::string text = BigText(items);
  ASSERT_GT(text.size(), zMetaArena::kBigRequest);
  kvtest::TempDir dir;
  ASSERT_TRUE(kvtest::WriteFile(dir.File("big.zml"), text));
  zMetaTag* kept = nullptr;
  for (int round = 0; round < 2; ++round) {  // the second round reuses the blocks the first gave back
    SCOPED_TRACE(round);
    zMetaFile from_file, from_memory;
    ASSERT_TRUE(from_file.Load(dir.File("big.zml").c_str()));
    ASSERT_TRUE(from_memory.Parse(text.data(), text.size(), "big.zml"));
    ExpectBig(from_file, items);
    ExpectBig(from_memory, items);
    if (round == 0) {
      EXPECT_EQ(zmltest::Saved(from_file), zmltest::Saved(from_memory));
      kept = from_file.GetTag("Big:K12345;");
      kept->Owner()->Remove(kept);
    }
  }
  // The kept tag's storage went away with neither document.
  EXPECT_EQ(kept->GetTag("V;")->Integer(), 12345);
  EXPECT_STREQ(kept->GetTag("S;")->Text(), "value 12345");
  delete kept;
}

}  // namespace
