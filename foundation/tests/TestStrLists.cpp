/*
 * Holds the separated-text and list helpers to fixed results: splitting, joining, line breaking,
 * fields by position, searches, trimming and intersection. Each test builds its own lists, so the
 * tests need no order. Two kinds of letter folding are kept apart: the searches in separated texts
 * fold A to Z only, while list intersection and AnsiSameText fold other letters too.
 */
#include "MvStrLists.h"

#include <gtest/gtest.h>

#include <array>

using namespace mv;

namespace {
std::vector<std::string> ItemsOf(const TStringList& l)
{
    return l.Items();
}
} // namespace

TEST(StrLists, SplitJoinCount)
{
    // The old entry shows that a split replaces the list's content instead of appending to it.
    TStringList l{"old"};
    SepaStrToLst("a;;b", l);
    EXPECT_EQ(ItemsOf(l), (std::vector<std::string>{"a", "", "b"}));
    // A separator closes an item and opens none: "a;" gives one item, ";" one empty item, the
    // empty text nothing.
    SepaStrToLst("a;", l);
    EXPECT_EQ(ItemsOf(l), (std::vector<std::string>{"a"}));
    SepaStrToLst(";", l);
    EXPECT_EQ(ItemsOf(l), (std::vector<std::string>{""}));
    SepaStrToLst("", l);
    EXPECT_EQ(l.Count(), 0);
    SepaStrToLst("1,2", l, ',');
    EXPECT_EQ(l.Count(), 2);

    struct Case { const char* text; int32_t n; };
    const Case cases[] = {{"", 0}, {";", 1}, {"a;b;", 2}, {"a", 1}, {"a;;", 2}, {";;", 2}};
    for (const Case& c : cases) EXPECT_EQ(ItemsInStr(c.text, ';'), c.n) << c.text;

    // One empty item and no item join to the same text, so splitting it again cannot bring the
    // empty item back.
    EXPECT_EQ(ListToSepaStr(TStringList{""}), "");
    EXPECT_EQ(ListToSepaStr(TStringList{}), "");
    EXPECT_EQ(ListToSepaStr(TStringList{"a", "b"}), "a;b");
    EXPECT_EQ(ListToCommaStr(TStringList{"a", "b"}), "a,b");
    // Here each name is closed by a separator, and an entry without '=' adds nothing.
    EXPECT_EQ(ListNameToSepaStr(TStringList{"U=1", "I=2", "x"}), "U;I;");
    EXPECT_EQ(ListToStrUsr(TStringList{"Admin", "bob", "ADMIN", "eve"}, "admin"), "bob;eve");
    EXPECT_EQ(FldArrToStr({"1", "", "3"}), "1;;3");
}

TEST(StrLists, TextLines)
{
    using V = std::vector<std::string>;
    struct Case { std::string_view text; V lines; };
    // A line end is "\n" with at most one "\r" before it; other "\r" stay in the line. A closing
    // line end adds no further line, so "\n" is one empty line.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\r\n\r\n\nb\n\n", {"a", "", "", "b", ""}},
        {"\n", {""}},
        {"a\rb\r\r\n", {"a\rb\r"}},
    };
    for (const Case& c : cases) EXPECT_EQ(TextLines(c.text), c.lines) << c.text;
}

TEST(StrLists, FieldsByPosition)
{
    struct Case { const char* text; int32_t pos; const char* field; };
    // Positions are limited to the existing fields: -3 gives the first, 7 the last. Unlike in a
    // split, the empty field after a closing separator counts.
    const Case cases[] = {
        {"a;b;c", 1, "b"}, {"a;b;c", 2, "c"}, {"a;b;c", 7, "c"}, {"a;;c", 1, ""}, {"a;b", -3, "a"},
        {"x;y", 5, "y"}, {"", 0, ""}, {"a;b;", 2, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(StrFromPos(c.text, c.pos), c.field) << c.text << " " << c.pos;
    EXPECT_EQ(IntFromPos("1;22;x", 1, -1), 22);
    EXPECT_EQ(IntFromPos("1;22;x", 2, -1), -1);
    // Past the end this gives an empty text, where StrFromPos gives the last field.
    EXPECT_EQ(ExtractSubStr("x;y", 5, ';'), "");
    EXPECT_EQ(ExtractSubStr("x;y;z", 1, ';'), "y");
    EXPECT_EQ(ExtractSubStr("x;y;z", 0, ';'), "x");
    EXPECT_EQ(ExtractSubStr("a/b/c", 2, '/'), "c");
}

TEST(StrLists, SearchesInSeparatedTexts)
{
    EXPECT_EQ(IndexFromStr("U1;U2;U3", "u2", -1), 1);
    EXPECT_EQ(IndexFromStr("U1", "I1", -1), -1);
    // A miss gives 2, one past the last index, not -1.
    EXPECT_EQ(PosOfItmInStr("U1;U2", "I1"), 2);
    EXPECT_EQ(PosOfItmInStr("U1;U2", "u1"), 0);
    EXPECT_TRUE(CheckItemInStr("U1", "U10;U1", ';'));
    EXPECT_FALSE(CheckItemInStr("U1", "U10;U11", ';'));
    EXPECT_TRUE(CheckItemInStr("u11", "U10;U11", ';'));
    // Positions count from 1, so 0 means not found; an empty search text gives 0 too.
    EXPECT_EQ(PosText("ä", "Ä"), 0);  // only A to Z fold
    EXPECT_EQ(IndexFromStr("\xC3\xBC", "\xC3\x9C", 9), 9);
    EXPECT_EQ(PosText("LO", "hello"), 4);
    EXPECT_EQ(PosText("", "hello"), 0);

    // Keys of width 3 ("ab;" "cd;" "ef;"): the slot of the key, the item keeps its value.
    std::string item = "cd = 42 ";
    // The item is changed in place. Key "cd" starts at offset 3, and 3 / 3 is slot 1.
    EXPECT_EQ(GetIndexFromStr("ab;cd;ef;", 3, item), 1);
    EXPECT_EQ(item, "42");
    item = "EFx=7";
    EXPECT_EQ(GetIndexFromStr("ab;cd;ef;", 3, item), 2);
    EXPECT_EQ(item, "7");
    item = "zz=1";
    // An unknown key gives 0, the same number as the first slot.
    EXPECT_EQ(GetIndexFromStr("ab;cd;ef;", 3, item), 0);
}

TEST(StrLists, SearchesInArraysAndLists)
{
    const std::array<std::string_view, 3> arr = {"Volt", "Ampere", "Watt"};
    EXPECT_EQ(PosFromArray(arr, " ampere "), 1);
    EXPECT_EQ(PosFromArray(arr, "ohm"), -1);
    EXPECT_EQ(PosFromArrayDef(arr, "ohm", 7), 7);
    EXPECT_EQ(PosFromArray(std::vector<std::string>{"a", "b"}, "B"), 1);

    EXPECT_EQ(SelItmByNumber(TStringList{"3: Feld", "12: Trafo"}, 12), 1);
    EXPECT_EQ(SelItmByNumber(TStringList{"x: Feld", "12: Trafo"}, -1), 0);  // not a number counts as -1
    EXPECT_EQ(SelItmByNumber(TStringList{"3: Feld"}, 4), -1);
    // Only a match at the start counts, so "xab" is passed over; case is ignored.
    EXPECT_EQ(FindItemByPos("ab", TStringList{"xab", "ABC"}), 1);
    EXPECT_EQ(FindItemByPos("", TStringList{"xab", "ABC"}), -1);
    EXPECT_EQ(FindItemByPos("zz", TStringList{"xab"}), -1);
}

TEST(StrLists, TrimAndIntersect)
{
    TStringList l{" ", "a", "\t\r\n", "", "b "};
    TrimList(l);
    EXPECT_EQ(ItemsOf(l), (std::vector<std::string>{"a", "b "}));

    TStringList first{"U1", "\xC3\x84nderung", "I1", "P"};
    TStringList second{"u1", "\xC3\xA4NDERUNG", "p"};
    ListInterSection(first, second);  // the second list's own search: all letters fold
    EXPECT_EQ(ItemsOf(first), (std::vector<std::string>{"U1", "\xC3\x84nderung", "P"}));
    // Now "U1" no longer meets "u1", nor "P" "p", so nothing is left.
    second.CaseSensitive = true;
    ListInterSection(first, second);
    EXPECT_EQ(first.Count(), 0);

    EXPECT_TRUE(AnsiSameText("\xD0\x9C\xD0\xB8\xD1\x80", "\xD0\xBC\xD0\x98\xD0\xA0"));  // Cyrillic
    EXPECT_FALSE(AnsiSameText("a", "ab"));
    TStringList nv{"Key=Value", "plain"};
    EXPECT_EQ(nv.Names(0), "Key");
    EXPECT_EQ(nv.ValueFromIndex(0), "Value");
    EXPECT_EQ(nv.Names(1), "");

    // Indexes outside the list raise instead of writing past it.
    EXPECT_THROW(nv.Delete(2), std::out_of_range);
    EXPECT_THROW(nv.Delete(-1), std::out_of_range);
    EXPECT_THROW(nv.Insert(3, "x"), std::out_of_range);
    // The index equal to the count is still valid and appends.
    nv.Insert(2, "end");
    EXPECT_EQ(ItemsOf(nv), (std::vector<std::string>{"Key=Value", "plain", "end"}));
}
