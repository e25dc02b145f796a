#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "framework/metafile/tests/zmetatest.h"
#include "framework/metafile/zmetaindex.h"

namespace {

// What a name look-up must answer: the first tag of that name, front to back.
zMetaTag* LinearFirst(const zMetaTagList& list, const std::string& name) {
  for (zMetaTag* t = list.First(); t; t = t->Next())
    if (name == t->Name()) return t;
  return nullptr;
}

// Links, counts and owners agree, and every name of the pool (plus one that
// is never used) is found where a front-to-back walk finds it.
void ExpectConsistent(const zMetaTagList& list, const std::vector<std::string>& names) {
  int count = 0;
  zMetaTag* previous = nullptr;
  for (zMetaTag* t = list.First(); t; t = t->Next()) {
    ASSERT_EQ(t->Owner(), &list);
    ASSERT_EQ(t->Previous(), previous);
    previous = t;
    ++count;
  }
  ASSERT_EQ(list.Count(), count);
  ASSERT_EQ(list.Last(), previous);
  for (const std::string& name : names) ASSERT_EQ(list.Find(name.c_str()), LinearFirst(list, name)) << name;
  ASSERT_EQ(list.Find("NeverUsed"), nullptr);
}

std::string Name(const char* prefix, int i) {
  std::string name = prefix;
  name += std::to_string(i);
  return name;
}

std::vector<std::string> Pool(int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back(Name("N", i));
  return names;
}

// A node with count children named N0, N1, ... N(distinct-1), N0, N1, ...
zMetaTag* Level(int count, int distinct) {
  zMetaTag* node = new zMetaTag("Level");
  for (int i = 0; i < count; ++i) node->AddChild(new zMetaTag(Name("N", i % distinct).c_str(), i));
  return node;
}

TEST(zMetaIndex, EveryMutationKeepsFirstMatch) {
  const int kCount = zMetaNameIndex::kMinCount * 3;
  std::vector<std::string> names = Pool(kCount / 2);
  zMetaTag* level = Level(kCount, kCount / 2);  // every name twice
  zMetaTagList& list = level->Children();
  ExpectConsistent(list, names);  // builds the index
  ASSERT_EQ(list.Find("N3")->Integer(), 3);

  // Unlinking the first of two moves the name to the second; unlinking the
  // later duplicate changes nothing.
  delete list.Find("N3");
  EXPECT_EQ(list.Find("N3")->Integer(), 3 + kCount / 2);
  delete LinearFirst(list, "N4")->Next()->Next();  // unrelated tags go too
  delete list.Find("N3");
  EXPECT_EQ(list.Find("N3"), nullptr);
  zMetaTag* second_five = nullptr;
  for (zMetaTag* t = list.First(); t; t = t->Next())
    if (std::string(t->Name()) == "N5") second_five = t;
  delete second_five;
  EXPECT_EQ(list.Find("N5")->Integer(), 5);
  ExpectConsistent(list, names);

  // Insertions before the first of a name take it over; at the end they do not.
  level->AddChild(new zMetaTag("N7", 1000));
  EXPECT_EQ(list.Find("N7")->Integer(), 7);
  level->AddChild(new zMetaTag("N7", 1001), list.Find("N7"), true);
  EXPECT_EQ(list.Find("N7")->Integer(), 1001);
  list.Prepend(new zMetaTag("N8", 1002));
  EXPECT_EQ(list.Find("N8")->Integer(), 1002);
  level->AddChild(new zMetaTag("N9", 1003), list.First(), false);
  EXPECT_EQ(list.Find("N9")->Integer(), 1003);
  level->AddChild(new zMetaTag("N3", 1004));  // a name gone from the list comes back at the end
  EXPECT_EQ(list.Find("N3")->Integer(), 1004);
  ExpectConsistent(list, names);

  // Renames: to a name held further on, away from a name, and back.
  zMetaTag* last = list.Last();
  ASSERT_TRUE(last->SetName("N0"));
  EXPECT_EQ(list.Find("N0")->Integer(), 0);
  ASSERT_TRUE(list.Find("N0")->SetName("Renamed"));
  EXPECT_EQ(list.Find("N0")->Integer(), kCount / 2);
  EXPECT_EQ(list.Find("Renamed")->Integer(), 0);
  ASSERT_TRUE(list.Find("N1")->Next()->SetName("N1"));
  EXPECT_EQ(list.Find("N1")->Integer(), 1);
  ExpectConsistent(list, names);

  // Moving tags to another list, in both directions, and removing by name.
  zMetaTag* other = Level(kCount, 7);
  ExpectConsistent(other->Children(), names);
  zMetaTag* moved = list.Find("N11");
  other->AddChild(moved, other->Children().First(), true);
  EXPECT_EQ(other->Children().Find("N11"), moved);
  EXPECT_EQ(list.Find("N11")->Integer(), 11 + kCount / 2);
  level->AddChild(other->Children().Find("N2"), list.First(), true);
  EXPECT_EQ(list.First()->Integer(), 2);
  EXPECT_EQ(list.Find("N2"), list.First());
  EXPECT_EQ(level->RemoveChildren("N10"), 2);
  EXPECT_EQ(list.Find("N10"), nullptr);
  ExpectConsistent(list, names);
  ExpectConsistent(other->Children(), names);

  // Splicing one list onto another, then emptying it.
  list.Splice(other->Children());
  EXPECT_TRUE(other->Children().IsEmpty());
  EXPECT_EQ(other->Children().Find("N1"), nullptr);
  ExpectConsistent(list, names);
  const int before = list.Count();
  EXPECT_EQ(level->RemoveChildren(), before);
  EXPECT_EQ(list.Find("N1"), nullptr);
  for (int i = 0; i < kCount; ++i) level->AddChild(new zMetaTag(Name("N", kCount - 1 - i).c_str(), i));
  ExpectConsistent(list, Pool(kCount));
  list.Clear();
  EXPECT_EQ(list.Find("N1"), nullptr);
  delete other;
  delete level;
}

// Random edits of two lists that grow past and shrink below the indexing
// threshold, with names from a small pool so that duplicates abound; every
// look-up is checked against the front-to-back walk after every edit.
TEST(zMetaIndex, RandomEditsMatchTheLinearWalk) {
  std::mt19937 rng(1234);
  std::vector<std::string> names = Pool(24);
  zMetaTag a("A"), b("B");
  zMetaTag* parents[2] = {&a, &b};
  auto pick = [&](zMetaTagList& list) -> zMetaTag* {
    return list.Count() ? list.At(static_cast<int>(rng() % static_cast<unsigned>(list.Count()))) : nullptr;
  };
  for (int step = 0; step < 3000; ++step) {
    zMetaTag* parent = parents[rng() % 2];
    zMetaTagList& list = parent->Children();
    zMetaTagList& other = parents[rng() % 2]->Children();
    const char* name = names[rng() % names.size()].c_str();
    bool grow = (step / 400) % 2 == 0;  // phases of growth and shrinkage
    switch (rng() % (grow ? 9 : 12)) {
      case 0: case 1: parent->AddChild(new zMetaTag(name, step)); break;
      case 2: list.Prepend(new zMetaTag(name, step)); break;
      case 3: if (zMetaTag* r = pick(list)) parent->AddChild(new zMetaTag(name, step), r, true); break;
      case 4: if (zMetaTag* r = pick(list)) parent->AddChild(new zMetaTag(name, step), r, false); break;
      case 5: if (zMetaTag* t = pick(list)) t->SetName(name); break;
      case 6: if (zMetaTag* t = pick(other)) parent->AddChild(t, pick(list), rng() % 2); break;
      case 7: if (zMetaTag* t = pick(other)) list.Append(t); break;
      case 8: if (zMetaTag* t = pick(list)) list.Prepend(t); break;
      case 9: delete pick(list); break;
      case 10: parent->RemoveChildren(name); break;
      default: if (zMetaTag* t = pick(list)) list.Remove(t), delete t; break;
    }
    if (step % 500 == 499) list.Splice(other);
    ASSERT_NO_FATAL_FAILURE(ExpectConsistent(a.Children(), names)) << "step " << step;
    ASSERT_NO_FATAL_FAILURE(ExpectConsistent(b.Children(), names)) << "step " << step;
  }
}

// A parsed document with a wide level: path queries find the first of
// duplicated names, and queries from two threads build the index once.
TEST(zMetaIndex, PathQueriesOnAWideLevel) {
  std::string text = "<Scene=";
  for (int i = 0; i < 500; ++i) text += Name("<Item", i % 300) + Name("=<Id=", i) + ">>";
  text += ">\n";
  zMetaFile doc;
  ASSERT_TRUE(zmltest::Parse(doc, text));
  auto check = [&doc](int& wrong) {
    for (int i = 0; i < 300; ++i)
      if (doc.GetInteger((Name("Scene:Item", i) + ":Id;").c_str(), -1) != i) ++wrong;
  };
  int wrong_a = 0, wrong_b = 0;
  std::thread other(check, std::ref(wrong_b));
  check(wrong_a);
  other.join();
  EXPECT_EQ(wrong_a, 0);
  EXPECT_EQ(wrong_b, 0);
  EXPECT_EQ(doc.GetTag("Scene:Item300;"), nullptr);
  zMetaTag* scene = doc.GetTag("Scene;");
  delete doc.GetTag("Scene:Item5;");
  EXPECT_EQ(doc.GetInteger("Scene:Item5:Id;", -1), 305);
  ASSERT_TRUE(doc.GetTag("Scene:Item6;")->SetName("Item7"));
  EXPECT_EQ(doc.GetInteger("Scene:Item7:Id;", -1), 6);
  EXPECT_EQ(doc.GetInteger("Scene:Item6:Id;", -1), 306);
  ExpectConsistent(scene->Children(), {"Item5", "Item6", "Item7", "Item299"});
}

}  // namespace
