/*
 * Checks the list types of MyItemList.h by their visible results: where a key search lands, which
 * inserts sort, keep or replace, and when owned items are freed. Each test builds its own lists,
 * mostly out of order, and reads the outcome by index. The clipboard hook is the one setting held
 * outside the lists, so the last test clears it before it ends.
 */
#include <gtest/gtest.h>

#include "MyItemList.h"

#include <string>
#include <vector>

using namespace mv;

namespace {

TKeyTxtClsLst& Fill(TKeyTxtClsLst& l, std::vector<std::string> keys)
{
    // Overwritten by each call and not returned, so a repeated key in `keys` passes unnoticed
    // here.
    bool isNew = false;
    for (auto& k : keys) l.InsKey(k, "t" + k, isNew);
    return l;
}

// Records the order in which its items are freed.
struct TTracked {
    TTracked(int i, std::vector<int>* f) : id(i), freed(f) {}
    // A copy would report the same id a second time when it dies.
    TTracked(const TTracked&) = delete;
    ~TTracked() { freed->push_back(id); }
    int id;
    // Not owned: the vector must outlive the items, so the tests declare it before the list.
    std::vector<int>* freed;
};

// Adds no compare of its own, so FindKey runs on the base's.
class TTrackedList : public TMyItemList<TTracked> {};

} // namespace

TEST(ItemList, FindKeyBisection)
{
    TKeyTxtClsLst empty;
    int idx = -1;
    EXPECT_FALSE(empty.FindKey("a", idx));
    EXPECT_EQ(idx, 0);

    TKeyTxtClsLst l;
    Fill(l, {"f", "b", "d"});
    ASSERT_EQ(l.Count(), 3);
    EXPECT_EQ(l[0]->Key, "b");
    EXPECT_EQ(l[2]->Key, "f");

    struct Case { const char* key; bool found; int idx; };
    // On a miss idx is the place to insert: "e" falls between d (1) and f (2) and gives 2, "z"
    // gives 3, the count. "D" finds "d", as case is ignored.
    for (const Case& c : {Case{"d", true, 1}, Case{"e", false, 2}, Case{"a", false, 0},
                          Case{"z", false, 3}, Case{"D", true, 1}, Case{"B", true, 0}}) {
        EXPECT_EQ(l.FindKey(c.key, idx), c.found) << c.key;
        EXPECT_EQ(idx, c.idx) << c.key;
    }
}

TEST(ItemList, FindKeyStopsAtFirstEqualMet)
{
    // Keys a, b, b, b, c: the bisection meets index 2 first and stops there.
    TKeyCountList l;
    // AddKey appends, duplicates included, so the keys must come already sorted for the bisection
    // to work.
    for (const char* k : {"a", "b", "b", "b", "c"}) l.AddKey(k);
    int idx = -1;
    EXPECT_TRUE(l.FindKey("b", idx));
    // The first middle of 0..4 is 2; a search for the first equal key would give 1.
    EXPECT_EQ(idx, 2);
}

TEST(ItemList, BaseCompareNeverFinds)
{
    std::vector<int> freed;
    TTrackedList l;
    l.Add(std::make_unique<TTracked>(1, &freed));
    l.Add(std::make_unique<TTracked>(2, &freed));
    int idx = -1;
    EXPECT_FALSE(l.FindKey("x", idx));
    EXPECT_EQ(idx, 2);
}

TEST(ItemList, InsKeyKeepsExistingText)
{
    TKeyTxtClsLst l;
    bool isNew = false;
    l.InsKey("Key", "first", isNew);
    EXPECT_TRUE(isNew);
    // Differs only in case, so the existing item comes back and "second" is dropped.
    TKeyTxtCls* item = l.InsKey("KEY", "second", isNew);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(item->Txt, "first");
    EXPECT_EQ(l.Count(), 1);
}

TEST(ItemList, KeyCountList)
{
    TKeyCountList l;
    l.AddKey("b");
    l.AddKeyVal("a", 5);
    // The 0 is a position, not a count: the list becomes c, b, a.
    l.InsKey("c", 0);
    // Positions outside the list, -1 and 3 here, change nothing.
    l.IncVal(-1);
    l.IncVal(l.Count());
    EXPECT_EQ(l[0]->Count, 1);
    EXPECT_EQ(l[1]->Count, 1);
    EXPECT_EQ(l[2]->Count, 5);
    l.IncVal(1);
    EXPECT_EQ(l[1]->Count, 2);
    l.OrderByKey();
    EXPECT_EQ(l[0]->Key, "a");
    EXPECT_EQ(l[2]->Key, "c");
    // Ascending counts: c 1, b 2, a 5.
    l.OrderByCnt();
    EXPECT_EQ(l[0]->Key, "c");
    EXPECT_EQ(l[2]->Key, "a");
}

TEST(ItemList, KeyVariantList)
{
    TKeyVariantList l;
    l.InsertAt("C", int64_t(3));
    l.InsertAt("A", int64_t(1));
    l.InsertAt("B", int64_t(2));
    ASSERT_EQ(l.Count(), 3);
    EXPECT_EQ(l[1]->Key, "B");

    // An equal key replaces the value in place, even with another type.
    l.InsertAt("b", std::string("v"));
    EXPECT_EQ(l.Count(), 3);
    EXPECT_EQ(std::get<std::string>(l[1]->Val), "v");

    l.ReplaceInsert("c", 2.5);
    EXPECT_EQ(std::get<double>(l[2]->Val), 2.5);
    l.ReplaceInsert("D", true);
    EXPECT_EQ(l.Count(), 4);
    EXPECT_EQ(l[3]->Key, "D");
    EXPECT_TRUE(l[3]->Form.empty());

    // Appended as row 4 without a key, which makes row 5 the first one out of range.
    l.AddVarArray(TMvVariantArray{int64_t(1), std::string("x")});
    EXPECT_EQ(std::get<TMvVariantArray>(l.GetARow(4)->Val).size(), 2u);
    EXPECT_EQ(l.GetARow(5), nullptr);
    EXPECT_EQ(l.GetARow(-1), nullptr);
}

TEST(ItemList, SmallLists)
{
    TDateTimeList dt;
    dt.AddKey(10.0);
    dt.AddKey(20.5);
    // True when a key lies within the two values, ends included: 20.5 is a lower end here, 10.0 an
    // upper end below.
    EXPECT_TRUE(dt.SameValue(20.5, 21.0));
    EXPECT_TRUE(dt.SameValue(5.0, 10.0));
    EXPECT_FALSE(dt.SameValue(10.1, 20.4));

    TRectLst rl;
    TRectIdx* r = rl.AddKey(TMvRect{1, 2, 3, 4}, 7);
    EXPECT_EQ(r->RR.Bottom, 4);
    EXPECT_EQ(r->XXX, 7);

    TSortIdxValLst sl;
    sl.AddKey(0, 30);
    sl.AddKey(1, -5);
    sl.AddKey(2, 10);
    sl.SortByVal();
    // Idx travels with its value: -5, 10, 30 leave 1, 2, 0.
    EXPECT_EQ(sl.FVals[0].Idx, 1);
    EXPECT_EQ(sl.FVals[2].Idx, 0);
}

TEST(ItemList, FreesEachItemOnceLastFirst)
{
    std::vector<int> freed;
    {
        TTrackedList l;
        for (int i = 1; i <= 3; ++i) l.Add(std::make_unique<TTracked>(i, &freed));
        l.AtFree(1);
        EXPECT_EQ(freed, std::vector<int>({2}));
        EXPECT_EQ(l.Count(), 2);
        // Declared after the list, so it is destroyed before it.
        std::unique_ptr<TTracked> taken = l.Extract(0);  // out of the list, not freed by it
        EXPECT_EQ(freed.size(), 1u);
        l.Add(std::make_unique<TTracked>(4, &freed));
    }
    EXPECT_EQ(freed, std::vector<int>({2, 1, 4, 3}));  // the extracted item dies first, then the list, last first
}

TEST(ItemList, ClipLst)
{
    TClipLst cl;
    cl.Add("a;b");
    cl.Add("");
    cl.Add("c");
    // Each entry ends in CR LF, the empty and the last one too.
    EXPECT_EQ(cl.CopyToStr(), "a;b\r\n\r\nc\r\n");
    EXPECT_EQ(TClipLst().CopyToStr(), "");
    // Routines that fill a string list fill it too.
    TStringList& asList = cl;
    asList.Insert(0, "head");
    EXPECT_EQ(cl.CopyToStr(), "head\r\na;b\r\n\r\nc\r\n");
    asList.Delete(0);

    SetClipboardHook(nullptr);
    EXPECT_FALSE(cl.CopyToClip());
    std::string got;
    SetClipboardHook([&](const std::string& s) { got = s; });
    EXPECT_TRUE(cl.CopyToClip());
    EXPECT_EQ(got, "a;b\r\n\r\nc\r\n");
    // The hook refers to the local `got` and must not stay set after it is gone.
    SetClipboardHook(nullptr);
}
