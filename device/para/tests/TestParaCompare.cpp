// The comparison walk: path keys, the difference test with its float tolerance, the range and
// list checks, defaults for values that are not admissible, levels, and what it refuses.
#include "ParaCompare.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

using namespace mv;

namespace {

// One row of the test set, which Element turns into XML. The strings are borrowed pointers, so
// whatever they point to has to live until Set has returned. The defaulted members at the end let
// a table row stop after the range.
struct TPara {
    const char* id;
    const char* type;
    const char* value;  // nullptr: an empty value element
    const char* range;  // inner XML of <range>, or "list:a,b"
    int vis = 0;
    const char* def = "0";
    const char* kind = "parameter";
};

// A datapoint carries its value in a rec element, and its type and range are ignored; a parameter
// uses value. Text goes into the XML unescaped, so a value or range must be well-formed where it
// lands.
std::string Element(const TPara& p)
{
    if (std::string(p.kind) == "datapoint")
        return fmt::format("<datapoint id=\"{}\"><visibility>{}</visibility><rec>{}</rec><default>{}</default></datapoint>",
                           p.id, p.vis, p.value ? p.value : "", p.def);
    std::string range = p.range;
    if (range.rfind("list:", 0) == 0) {
        std::string items;
        size_t s = 5;
        // Starts behind the five characters of "list:". For "list:0,1,2" (length 10) the items
        // begin at 5, 7 and 9; the last search finds no comma, min turns npos into 10, and s
        // becomes 11, which ends the loop. Because of <=, a list ending in a comma yields an empty
        // last item.
        while (s <= range.size()) {
            const size_t e = std::min(range.find(',', s), range.size());
            items += "<item>" + range.substr(s, e - s) + "</item>";
            s = e + 1;
        }
        range = "<range list=\"true\">" + items + "</range>";
    } else if (!range.empty()) {
        range = "<range>" + range + "</range>";
    }
    return fmt::format("<parameter id=\"{}\"><visibility>{}</visibility><type>{}</type><value>{}</value>"
                       "<default>{}</default>{}</parameter>",
                       p.id, p.vis, p.type, p.value ? p.value : "", p.def, range);
}

// The rows sit in group 20 of module 10, so parameter 1 gets the path key "10201", the three IDs
// joined without a separator.
std::string Set(const std::vector<TPara>& params, const std::string& extra = "")
{
    std::string x = "<device><system><setup name=\"sys\"><swmodule id=\"10\"><group id=\"20\">";
    for (const TPara& p : params) x += Element(p);
    return x + "</group>" + extra + "</swmodule></setup></system></device>";
}

// Keeps both documents beside the comparison because a record's ValNode is a handle into a
// document and does not own it. As cmp is declared last, it is destroyed before them.
struct Compared {
    pugi::xml_document imp, ori;
    TParaCompare cmp;
    // The import has to be read first: the second call, with true, compares the own set against
    // the values stored by the first. The ASSERTs leave only this method, so after a parse failure
    // the caller still goes on to its own checks.
    void Run(const std::string& impXml, const std::string& oriXml)
    {
        ASSERT_TRUE(imp.load_string(impXml.c_str()));
        ASSERT_TRUE(ori.load_string(oriXml.c_str()));
        cmp.Designation = [](const std::string& id) { return "D" + id; };
        cmp.ReadXMLParaFile(imp, false);
        cmp.ReadXMLParaFile(ori, true);
    }
};

} // namespace

TEST(ParaCompareWalk, DifferencesOfOneValue)
{
    struct Case {
        const char* name;
        TPara ori;
        const char* imported;  // nullptr: missing from the import
        const char* itemText;  // nullptr: no difference
        const char* importVal;
        const char* invalidLine;  // nullptr: none
        bool enabled = true;
    };
    // Each row gives the own parameter and the imported value. For 9000 against a range of 1 to
    // 7200 the default 600 is taken: the difference stays listed although the set already holds
    // 600, its text gains "(Standard)", and the invalid line keeps the rejected 9000. "2,5" is
    // read as 0, which lies within 0 to 9, so it counts as an ordinary difference with no invalid
    // line.
    const Case cases[] = {
        {"missing from the import", {"1", "Integer", "5", "<low>0</low><high>9</high>"}, nullptr, nullptr, "", nullptr},
        {"floats within the tolerance", {"1", "Float", "1.000001", "<low>0</low><high>9</high>"}, "1.0000015", nullptr, "", nullptr},
        {"float 1.0 to 1.1", {"1", "Float", "1.0", "<low>0</low><high>9</high>"}, "1.1", "D1: 1.1 [1]", "1.1", nullptr},
        {"float read with a comma is no number", {"1", "float", "2", "<low>0</low><high>9</high>"}, "2,5", "D1: 0 [2]", "0", nullptr},
        {"float above its maximum", {"1", "Float", "2", "<low>0</low><high>9</high>", 0, "3"}, "9.5",
         "(Standard) - D1: 3  [2]", "3", "D1 = 3 [9.5 - min: 0 / max: 9]"},
        {"integer above high", {"1", "Integer", "600", "<low>1</low><high>7200</high>", 0, "600"}, "9000",
         "(Standard) - D1: 600  [600]", "600", "D1 = 600 [9000 - min: 1 / max: 7200]"},
        {"integer, empty maximum", {"1", "Integer", "1", "<low>0</low><high></high>"}, "2000000000", "D1: 2000000000 [1]", "2000000000", nullptr},
        {"uint32 beyond int32", {"1", "Uint32", "1", "<low>0</low><high></high>"}, "4000000000", "D1: 4000000000 [1]", "4000000000", nullptr},
        {"uint32 below its minimum", {"1", "Uint32", "10", "<low>5</low><high>60</high>", 0, "10"}, "4", "(Standard) - D1: 10  [10]", "10",
         "D1 = 10 [4 - min: 5 / max: 60]"},
        {"list entry", {"1", "Integer", "0", "list:0,1,2"}, "2", "D1: 2 [0]", "2", nullptr},
        {"not in the list", {"1", "Integer", "0", "list:0,1"}, "7", "(Standard) - D1: 0  [0]", "0", "D1 = 0 [7 - min:  / max: ]"},
        {"text without range", {"1", "Text", "Feld1", ""}, "Feld2", "D1: Feld2 [Feld1]", "Feld2", nullptr},
        {"EMPTY shown empty", {"1", "Text", "Feld1", "<low>0</low><high>32</high>"}, "EMPTY", "D1:  [Feld1]", "EMPTY", nullptr},
        {"empty value element against a text", {"1", "Text", nullptr, "<low>0</low><high>32</high>"}, "neu", "D1: neu []", "neu", nullptr},
        {"case counts in texts", {"1", "Text", "abc", ""}, "ABC", "D1: ABC [abc]", "ABC", nullptr},
        {"service level: disabled item", {"1", "Integer", "1", "<low>0</low><high>9</high>", 2}, "2", "D1: 2 [1]", "2", nullptr, false},
        {"level 3 is not compared", {"1", "Integer", "1", "<low>0</low><high>9</high>", 3}, "2", nullptr, "", nullptr},
        {"secret masked", {"1", "secret", "alt", "<low>0</low><high>32</high>", 2, ""}, "neu", "D1: **** [****]", "neu", nullptr, false},
        {"datapoint 0 to 1", {"1", "", "0", "", 1, "1", "datapoint"}, "1", "D1: 1 [0]", "1", nullptr},
        {"datapoint 2: the default, no line", {"1", "", "0", "", 1, "1", "datapoint"}, "2", "(Standard) - D1: 1  [0]", "1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The copy keeps ID, type, range, level and default, so the two sides differ in the value
        // alone.
        TPara imp = c.ori;
        imp.value = c.imported;
        Compared r;
        // A null import value means the parameter is absent, so the import group is left empty;
        // passing the row on would produce an empty value element instead.
        r.Run(c.imported ? Set({imp}) : Set({}), Set({c.ori}));
        if (!c.itemText) {
            EXPECT_TRUE(r.cmp.FCompareDictOri.empty());
            continue;
        }
        // Has to stop the test here, since the next line dereferences begin(), which is undefined
        // on an empty map.
        ASSERT_EQ(r.cmp.FCompareDictOri.size(), 1u);
        const auto& [key, rec] = *r.cmp.FCompareDictOri.begin();
        EXPECT_EQ(key, "10201");
        EXPECT_EQ(rec.ImportVal, c.importVal);
        EXPECT_EQ(rec.ID, "1");
        // TVI is an index into Items. A negative one would turn into a huge size_t in the cast
        // below and read outside the vector.
        ASSERT_GE(rec.TVI, 0);
        const TCompareItem& item = r.cmp.Items[size_t(rec.TVI)];
        EXPECT_EQ(item.Text, c.itemText);
        EXPECT_EQ(item.Tag, 1);
        EXPECT_EQ(item.Enabled, c.enabled);
        // The record's node is the element that holds the value, so its name depends on the kind
        // of entry.
        EXPECT_EQ(std::string(rec.ValNode.name()), std::string(c.ori.kind) == "datapoint" ? "rec" : "value");
        if (c.invalidLine) {
            ASSERT_EQ(r.cmp.FInvalidImportList.size(), 1u);
            EXPECT_EQ(r.cmp.FInvalidImportList[0], c.invalidLine);
        } else {
            EXPECT_TRUE(r.cmp.FInvalidImportList.empty());
        }
    }
}

TEST(ParaCompareWalk, TreeOfModulesAndGroupsAndPathKeys)
{
    // Two modules; a group inside a group (the key keeps the last three IDs); a module and a
    // group without differences still get items (the dialog drops them).
    const std::string ori =
        "<device><system><setup name=\"sys\">"
        "<swmodule id=\"10\"><group id=\"20\"><group id=\"21\">"
        "<parameter id=\"1\"><visibility>0</visibility><type>Integer</type><value>1</value></parameter>"
        "</group></group><group id=\"22\">"
        "<parameter id=\"2\"><visibility>0</visibility><type>Integer</type><value>1</value></parameter>"
        "</group></swmodule>"
        "<swmodule id=\"11\"><group id=\"30\">"
        "<parameter id=\"3\"><visibility>1</visibility><type>Text</type><value>a</value></parameter>"
        "</group></swmodule></setup></system></device>";
    std::string imp = ori;
    // Parameters 1 and 2 have the same value element. The two closing group tags in the pattern
    // occur together only behind parameter 1, so parameter 2 stays equal on both sides.
    for (const auto& [from, to] : {std::pair<const char*, const char*>{"<value>1</value></parameter></group></group>",
                                                                       "<value>4</value></parameter></group></group>"},
                                   {"<value>a</value>", "<value>b</value>"}}) {
        const size_t p = imp.find(from);
        // Without a match, replace would be called with npos and throw out_of_range.
        ASSERT_NE(p, std::string::npos);
        imp.replace(p, strlen(from), to);
    }
    Compared r;
    r.Run(imp, ori);
    ASSERT_EQ(r.cmp.FCompareDictOri.size(), 2u);
    // Parameter 1 lies under 10, 20, 21, and the key drops the module: 20, 21 and 1 give "20211".
    // Parameter 3 is one level less deep, so its key "11303" still starts with the module.
    EXPECT_TRUE(r.cmp.FCompareDictOri.count("20211"));
    EXPECT_TRUE(r.cmp.FCompareDictOri.count("11303"));
    // Parameter 2 is equal on both sides: its imported value is stored under its key, but it adds
    // no record to the two counted above.
    ASSERT_NE(r.cmp.FCompareDictImp.Find("10222"), nullptr);
    EXPECT_EQ(*r.cmp.FCompareDictImp.Find("10222"), "1");
    ASSERT_EQ(r.cmp.FSWModulTVList.size(), 2u);
    const auto& items = r.cmp.Items;
    // The module list holds indices into Items, and a module is a root, marked by the parent -1.
    const TCompareItem& m0 = items[size_t(r.cmp.FSWModulTVList[0])];
    EXPECT_EQ(m0.Text, "D10");
    EXPECT_EQ(m0.Module, "10");
    EXPECT_EQ(m0.Parent, -1);
    const TCompareRec& deep = r.cmp.FCompareDictOri.at("20211");
    // Climbs from the value's item through the Parent indices: group 21, group 20, then module 10.
    const TCompareItem& g21 = items[size_t(items[size_t(deep.TVI)].Parent)];
    EXPECT_EQ(g21.Text, "D21");
    EXPECT_EQ(items[size_t(g21.Parent)].Text, "D20");
    EXPECT_EQ(items[size_t(items[size_t(g21.Parent)].Parent)].Module, "10");
    // Parents come before their children.
    for (size_t i = 0; i < items.size(); ++i) EXPECT_LT(items[i].Parent, int(i));
}

TEST(ParaCompareWalk, RefusesWhatItCannotJudge)
{
    const std::string ori = Set({{"1", "Integer", "1", "<low>0</low><high>9</high>"}});
    struct Case {
        const char* name;
        std::string imp, ori;
    };
    // The first row already fails while the import is read. In the second the import is fine, and
    // both entries of the set, 1 and 5, differ from the imported 2.
    const Case cases[] = {
        {"a key twice in the import", Set({{"1", "Integer", "2", ""}, {"1", "Integer", "3", ""}}), ori},
        {"a differing key twice in the set", Set({{"1", "Integer", "2", ""}}),
         Set({{"1", "Integer", "1", ""}, {"1", "Integer", "5", ""}})},
        {"a datapoint imported as no integer", Set({{"1", "", "x", "", 1, "1", "datapoint"}}),
         Set({{"1", "", "0", "", 1, "1", "datapoint"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pugi::xml_document imp, o;
        ASSERT_TRUE(imp.load_string(c.imp.c_str()));
        ASSERT_TRUE(o.load_string(c.ori.c_str()));
        // A new object for each case, so that values stored before a throw cannot reach the next
        // one.
        TParaCompare cmp;
        EXPECT_THROW(
            {
                cmp.ReadXMLParaFile(imp, false);
                cmp.ReadXMLParaFile(o, true);
            },
            EParaCompareError);
    }
    // No "sys" element: nothing at all.
    pugi::xml_document none;
    // A document without the expected setup is passed over without an exception, on both the
    // import and the compare call.
    ASSERT_TRUE(none.load_string("<device><setup name=\"other\"/></device>"));
    TParaCompare cmp;
    cmp.ReadXMLParaFile(none, false);
    cmp.ReadXMLParaFile(none, true);
    EXPECT_TRUE(cmp.FCompareDictImp.empty() && cmp.Items.empty());
}

// A large set, its import freed before the comparison as the import job frees it: every value is
// found by its key, each difference carries the imported text, and a key imported twice is
// refused however many came before it.
TEST(ParaCompareWalk, LargeSetComparedAfterItsImportIsGone)
{
    constexpr int n = 5000;
    // For the import, every seventh value is raised by one: ID 300007 has 8 there and 7 in the own
    // set. A nonzero twice is a 1-based position whose ID is appended again behind all the others.
    auto set = [&](bool imported, int twice) {
        std::vector<TPara> params;
        std::vector<std::string> ids, values;
        ids.reserve(n + 1);
        values.reserve(n + 1);
        for (int i = 1; i <= n; ++i) {
            ids.push_back(std::to_string(300000 + i));
            values.push_back(std::to_string(imported && i % 7 == 0 ? i + 1 : i));
        }
        if (twice) {
            ids.push_back(ids[size_t(twice - 1)]);
            values.push_back("1");
        }
        // The pointers are taken after both vectors have reached their final size; growth could
        // move the strings and leave earlier pointers dangling.
        for (size_t i = 0; i < ids.size(); ++i)
            params.push_back({ids[i].c_str(), "Integer", values[i].c_str(), "<low>0</low><high>100000</high>"});
        return Set(params);
    };
    TParaCompare cmp;
    {
        pugi::xml_document imp;
        ASSERT_TRUE(imp.load_string(set(true, 0).c_str()));
        cmp.ReadXMLParaFile(imp, false);
    }
    EXPECT_EQ(cmp.FCompareDictImp.size(), size_t(n));
    pugi::xml_document ori;
    ASSERT_TRUE(ori.load_string(set(false, 0).c_str()));
    cmp.ReadXMLParaFile(ori, true);
    // Integer division gives 714, matching the multiples of 7 from 7 to 4998.
    ASSERT_EQ(cmp.FCompareDictOri.size(), size_t(n / 7));
    for (int i = 7; i <= n; i += 7) {
        const auto it = cmp.FCompareDictOri.find(fmt::format("1020{}", 300000 + i));
        ASSERT_NE(it, cmp.FCompareDictOri.end()) << i;
        EXPECT_EQ(it->second.ImportVal, std::to_string(i + 1));
        EXPECT_EQ(it->second.OriVal, std::to_string(i));
    }
    // An ID just below the first one, 300001: a key that was not imported must give null and not a
    // neighbouring entry.
    EXPECT_EQ(cmp.FCompareDictImp.Find("1020299999"), nullptr);
    // Repeats the first, a middle and the last ID, so the earlier entry lies at different
    // distances from its duplicate.
    for (const int twice : {1, n / 2, n}) {
        SCOPED_TRACE(twice);
        pugi::xml_document imp;
        ASSERT_TRUE(imp.load_string(set(true, twice).c_str()));
        TParaCompare again;
        // Caught by hand because the text is checked too: it must name the full path key, for 2500
        // "1020302500". Reaching the line after the read means that nothing was thrown.
        try {
            again.ReadXMLParaFile(imp, false);
            ADD_FAILURE() << "a key imported twice was taken";
        } catch (const EParaCompareError& e) {
            EXPECT_EQ(std::string(e.what()), fmt::format("Doppelter Schlüssel 1020{} in der Importdatei", 300000 + twice));
        }
    }
}
