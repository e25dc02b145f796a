/*
 * Tests zLinkedList and zLinkedListId: add and insert with their refusals, logging on out-of-range
 * Get, owning and borrowing lists, deleting during iteration, and Find. Item counts its deletions
 * through an optional pointer. Names walks the list forward and backward, so every check also
 * confirms that both link directions and Count agree.
 */
#include "framework/data_structure/zlinkedlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/data_structure/zlog.h"

namespace {

// Entry that records its deletion.
struct Item : zLinkedListEntryId {
  Item(const char* n, int* deaths = nullptr) : zLinkedListEntryId(n), deaths(deaths) {}
  ~Item() override {
    if (deaths) ++*deaths;
  }
  int* deaths;
};

std::vector<std::string> Names(const zLinkedList& list) {
  std::vector<std::string> out;
  for (zLinkedListEntry* e = list.First(); e; e = e->Next()) out.push_back(static_cast<Item*>(e)->name.CStr());
  // The backward walk must agree with the forward one.
  std::vector<std::string> back;
  for (zLinkedListEntry* e = list.Last(); e; e = e->Previous()) back.insert(back.begin(), static_cast<Item*>(e)->name.CStr());
  EXPECT_EQ(out, back);
  EXPECT_EQ(static_cast<int>(out.size()), list.Count());
  return out;
}

}  // namespace

TEST(zLinkedList, AddInsertAndDuplicates) {
  zLinkedListId list;
  auto* a = new Item("a");
  auto* b = new Item("b");
  auto* c = new Item("c");
  auto* d = new Item("d");
  EXPECT_EQ(list.Add(a), a);
  EXPECT_EQ(list.Add(b, false), b);  // prepend
  // Re-adding an entry already in the list returns it without moving it or counting it twice.
  EXPECT_EQ(list.Add(a), a);         // already there: unchanged
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Add(nullptr), nullptr);
  EXPECT_EQ(list.InsertAfter(c, b), c);
  EXPECT_EQ(list.InsertBefore(d, b), d);
  // a, then b prepended, gives "b a"; c after b gives "b c a"; d before b gives "d b c a".
  EXPECT_EQ(Names(list), (std::vector<std::string>{"d", "b", "c", "a"}));
  // Refusals: null entry, null reference, entry already in, reference not in.
  Item stray("x");
  EXPECT_EQ(list.InsertAfter(nullptr, a), nullptr);
  EXPECT_EQ(list.InsertAfter(&stray, nullptr), nullptr);
  // c is already linked, so inserting it again is refused.
  EXPECT_EQ(list.InsertBefore(c, a), nullptr);
  Item other("y");
  EXPECT_EQ(list.InsertAfter(&other, &stray), nullptr);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Recount(), 4);
}

TEST(zLinkedList, GetPastTheEndLogs) {
  zLinkedListId list;
  list.Add(new Item("a"));
  list.Add(new Item("b"));
  EXPECT_EQ(list.Get(1)->name, "b");
  zLogCapture capture;
  EXPECT_EQ(list.Get(2), nullptr);
  EXPECT_EQ(list.Get(-1), nullptr);
  auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 22), "[!] zLinkedList::Get (");
  EXPECT_NE(lines[0].find("framework/data_structure/zlinkedlist.cpp:"), std::string::npos);
  // The line ends with the 35-character message that follows the source location.
  EXPECT_EQ(lines[0].substr(lines[0].size() - 35), ") out of bound linked list access.\n");
}

TEST(zLinkedList, OwningAndNonOwningClear) {
  int deaths = 0;
  Item outsider("z", &deaths);
  {
    zLinkedListId owning;
    for (const char* n : {"a", "b", "c"}) owning.Add(new Item(n, &deaths));
    EXPECT_TRUE(owning.RemoveAndDelete(owning.Find("b")));
    EXPECT_EQ(deaths, 1);
    EXPECT_FALSE(owning.RemoveAndDelete(&outsider));  // not ours: untouched
    EXPECT_EQ(deaths, 1);
  }
  // The owning list's destructor deletes the two remaining entries, a and c, bringing the count to
  // 3.
  EXPECT_EQ(deaths, 3);  // a and c went with the list

  deaths = 0;
  Item a("a", &deaths), b("b", &deaths);
  {
    // Constructed with true, the list never deletes its entries; RemoveAndDelete only unlinks.
    zLinkedListId borrowed(true);
    borrowed.Add(&a);
    borrowed.Add(&b);
    EXPECT_TRUE(borrowed.RemoveAndDelete(&a));  // only unlinked
    EXPECT_EQ(a.Next(), nullptr);
  }
  EXPECT_EQ(deaths, 0);
  // Destroying the borrowing list clears the links of the entries it still held.
  EXPECT_EQ(b.Previous(), nullptr);
}

TEST(zLinkedList, IterationSurvivesDeletingTheCurrentEntry) {
  int deaths = 0;
  zLinkedListId list;
  for (const char* n : {"a", "b", "c", "d"}) list.Add(new Item(n, &deaths));
  // The iterator stays valid when the current entry is removed and deleted, so b and d are dropped
  // in a single pass.
  for (zLinkedList::Iterator it(list); it.Valid(); it.Advance()) {
    auto* item = static_cast<Item*>(it.Current());
    if (item->name == "b" || item->name == "d") list.RemoveAndDelete(item);
  }
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(deaths, 2);
}

TEST(zLinkedListId, FindFirstMatchAndWarn) {
  zLinkedListId list;
  auto* first = list.Add(new Item("k"));
  list.Add(new Item("k"));
  EXPECT_EQ(list.Find("k"), first);
  zLogCapture capture;
  EXPECT_EQ(list.Find("nope"), nullptr);
  // Without the warning flag, a failed Find logs nothing.
  EXPECT_TRUE(capture.Lines().empty());
  EXPECT_EQ(list.Find("nope", true), nullptr);
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_EQ(capture.Lines()[0].substr(0, 25), "[*] zLinkedListId::Find (");
  EXPECT_NE(capture.Text().find(") LListID failed to find 'nope'.\n"), std::string::npos);
}
