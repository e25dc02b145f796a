/*
 * Tests zArrayList and zArrayListId: capacity growth, positions that shift while slots stay,
 * refusals and their log lines, the shrink rule on delete, ownership, and Find. Named counts its
 * destructor runs through an optional pointer, so a test can see which entries a list deleted.
 * Lists holding stack items end with Clear(false), which unlinks entries without deleting them,
 * whereas Clear(true) deletes them.
 */
#include "framework/data_structure/zarraylist.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "framework/data_structure/zlog.h"

namespace {

struct Named : zArrayListEntryId {
  explicit Named(const char* n, int* deaths = nullptr) : zArrayListEntryId(n), deaths(deaths) {}
  ~Named() override {
    if (deaths) ++*deaths;
  }
  int* deaths;
};

// Concatenates the names in position order, so "dabc" means d is at position 0.
std::string Order(const zArrayListId& list) {
  std::string s;
  for (int i = 0; i < list.Count(); ++i) s += list.Get(i)->name.CStr();
  return s;
}

// Every slot is named once by the used positions and the free tail; checked
// through the public view: slots of the positions are distinct and in range.
void ExpectSlotsDistinct(const zArrayList& list) {
  std::set<int> seen;
  for (int i = 0; i < list.Count(); ++i) {
    int slot = list.SlotOf(i);
    EXPECT_GE(slot, 0);
    EXPECT_LT(slot, list.Capacity());
    EXPECT_TRUE(seen.insert(slot).second) << "slot " << slot << " used twice";
  }
}

}  // namespace

TEST(zArrayList, GrowthSequence) {
  zArrayListId list;
  std::vector<int> capacities;
  Named items[29] = {Named("x"), Named("x"), Named("x"), Named("x"), Named("x"), Named("x"), Named("x"), Named("x"),
                     Named("x"), Named("x"), Named("x"), Named("x"), Named("x"), Named("x"), Named("x"), Named("x"),
                     Named("x"), Named("x"), Named("x"), Named("x"), Named("x"), Named("x"), Named("x"), Named("x"),
                     Named("x"), Named("x"), Named("x"), Named("x"), Named("x")};
  capacities.push_back(list.Capacity());
  for (auto& item : items) {
    ASSERT_TRUE(list.Append(&item));
    if (capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
  }
  // Each growth by append gives twice the old capacity plus four: 0 to 4, 4 to 12, 12 to 28, 28 to
  // 60. The 29th append is the one that moves 28 to 60.
  EXPECT_EQ(capacities, (std::vector<int>{0, 4, 12, 28, 60}));
  list.Clear(false);
  // Insert into an empty list grows as append does; later it doubles.
  Named a("a");
  EXPECT_TRUE(list.Insert(&a, 0));
  // Insert into an empty list gives the same first capacity as append.
  EXPECT_EQ(list.Capacity(), 4);
  for (int i = 0; i < 3; ++i) list.Insert(&a, 0);
  EXPECT_TRUE(list.Insert(&a, 2));
  // Four entries fill capacity 4, so the fifth insert grows it to 8, not to the 12 that append's
  // rule would give.
  EXPECT_EQ(list.Capacity(), 8);
  // Full and not allowed to grow.
  zArrayList fixed;
  fixed.Resize(1);
  EXPECT_TRUE(fixed.Append(&a, false));
  // With growth disallowed, a full list refuses both Append and Insert.
  EXPECT_FALSE(fixed.Append(&a, false));
  EXPECT_FALSE(fixed.Insert(&a, 0, false));
  fixed.Clear(false);
  list.Clear(false);
}

TEST(zArrayList, PositionsShiftSlotsStay) {
  zArrayListId list;
  Named a("a"), b("b"), c("c"), d("d"), e("e");
  list.Append(&a);
  list.Append(&b);
  list.Append(&c);
  int slot_c = list.SlotOf(2);
  list.Insert(&d, 0);
  EXPECT_EQ(Order(list), "dabc");
  // The list keeps a mapping from position to storage slot, so inserting at the front moves c to
  // position 3 while its slot stays the same.
  EXPECT_EQ(list.SlotOf(3), slot_c);  // c moved position, not slot
  EXPECT_TRUE(list.Remove(&a));
  EXPECT_FALSE(list.Remove(&a));
  list.Append(&e);
  EXPECT_EQ(Order(list), "dbce");
  // After the remove and append, the freed slot may be reused; no slot may be claimed by two
  // positions.
  ExpectSlotsDistinct(list);
  EXPECT_TRUE(list.RemoveAt(0));
  EXPECT_EQ(Order(list), "bce");
  EXPECT_EQ(list.Get(3), nullptr);
  EXPECT_EQ(list.Get(-1), nullptr);
  // Growing compacts the slots in position order.
  ASSERT_TRUE(list.Resize(10));
  // After Resize, position i sits in slot i.
  for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.SlotOf(i), i);
  EXPECT_EQ(Order(list), "bce");
  list.Clear(false);
}

TEST(zArrayList, OutOfRangePositionsAreRefused) {
  zArrayListId list;
  Named a("a"), b("b");
  list.Append(&a);
  zLogCapture capture;
  struct Case {
    const char* what;
    bool result;
  } cases[] = {
      {"insert past end", list.Insert(&b, 2)},
      {"insert negative", list.Insert(&b, -1)},
      {"remove past end", list.RemoveAt(1)},
      {"remove negative", list.RemoveAt(-5)},
  };
  for (const auto& c : cases) EXPECT_FALSE(c.result) << c.what;
  EXPECT_EQ(capture.Lines().size(), 4u);
  EXPECT_TRUE(capture.Contains("[!] zArrayList::Insert ("));
  EXPECT_TRUE(capture.Contains("[!] zArrayList::RemoveAt ("));
  EXPECT_EQ(Order(list), "a");
  zArrayList empty;
  // RemoveAt on an empty list returns true even for an index past the end.
  EXPECT_TRUE(empty.RemoveAt(3));  // empty list: a harmless no-op
  // Resize refusals.
  EXPECT_FALSE(list.Resize(list.Capacity()));
  EXPECT_FALSE(list.Resize(0));  // below count
  EXPECT_FALSE(list.Resize(-1));
  list.Clear(false);
}

TEST(zArrayList, DeleteShrinkRuleAndOwnership) {
  int deaths = 0;
  zArrayListId list;
  list.Resize(64);
  std::vector<Named*> items;
  for (int i = 0; i < 40; ++i) {
    items.push_back(new Named("n", &deaths));
    list.Append(items.back());
  }
  // Capacity 64 never shrinks below 64.
  for (int i = 0; i < 35; ++i) EXPECT_TRUE(list.Delete(items[i]));
  // Deleting 35 of 40 entries leaves 5 in capacity 64 without shrinking it.
  EXPECT_EQ(list.Capacity(), 64);
  EXPECT_EQ(deaths, 35);
  // A big, sparse list halves.
  zArrayList big;
  big.Resize(256);
  Named keep("k");
  big.Append(&keep);
  Named gone("g");
  big.Append(&gone);
  EXPECT_TRUE(big.Delete(&gone, false));
  // With one entry left in 256, the capacity halves to 128, and the kept entry stays at position
  // 0.
  EXPECT_EQ(big.Capacity(), 128);
  EXPECT_EQ(big.Get(0), &keep);
  big.Clear(false);
  // Deleting something absent is false and deletes nothing.
  Named stranger("s", &deaths);
  EXPECT_FALSE(list.Delete(&stranger));
  EXPECT_EQ(deaths, 35);
  list.Clear(true);
  // Clear(true) deletes the five remaining entries (35 + 5 = 40) and frees the storage.
  EXPECT_EQ(deaths, 40);
  EXPECT_EQ(list.Capacity(), 0);
}

TEST(zArrayListId, Find) {
  zArrayListId list;
  Named a("a"), b1("b"), b2("b");
  list.Append(&a);
  list.Append(&b1);
  list.Insert(&b2, 0);
  // b2 was inserted at position 0, ahead of b1, so Find returns it.
  EXPECT_EQ(list.Find("b"), &b2);  // first in position order
  zLogCapture capture;
  EXPECT_EQ(list.Find("c", true), nullptr);
  EXPECT_TRUE(capture.Contains(") ArrayListID failed to find 'c'.\n"));
  // With the flag set, a failed Find logs a "[*]" warning line.
  EXPECT_TRUE(capture.Contains("[*] zArrayListId::Find ("));
  list.Clear(false);
}
