// The parameter document and its checks: node helpers, the mandatory rule, rows built from the
// leaves, value checks with their error texts, the change list and the transformer record.
#include "ParaHelper.h"

#include "MvTestSupport.h"
#include "MvXmlDepth.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <future>
#include <iterator>
#include <latch>
#include <set>

using namespace mv;

namespace {

struct TCbCall {
    std::string id, mn, mx, def, out, in;
};

TCheckErrorCallBack Recorder(std::vector<TCbCall>& calls)
{
    return [&calls](const std::string& id, const std::string& mn, const std::string& mx, const std::string& def,
                    const std::string& out, const std::string& in) { calls.push_back({id, mn, mx, def, out, in}); };
}

pugi::xml_node Load(pugi::xml_document& d, const char* text)
{
    EXPECT_TRUE(d.load_string(text));
    return d.document_element();
}

TGridRow RowOf(const char* xml, int level = 1, const TChangeList& changes = {})
{
    static pugi::xml_document d;
    d.reset();
    const pugi::xml_node n = Load(d, xml);
    TGridRow r;
    EXPECT_TRUE(GetGridRow(level, "7", n, r, nullptr, changes));
    return r;
}

} // namespace

TEST(ParaHelper, TypeWordsAndTextFilter)
{
    struct {
        const char* word;
        TGridRowTyp typ;
    } cases[] = {{"ip-address", grtipaddress}, {"IPADDRESS", grtipaddress}, {"string", grtText},
                 {"meas-id", grtmeasId},       {"MEASID", grtmeasId},       {"", grtText},
                 {"Float", grtFloat},          {"uint32", grtUint32},       {"Secret", grtsecret},
                 // each name of a length beside the others of that length, and near misses of it
                 {"INTEGER", grtInteger},      {"boolean", grtBoolean},     {"Property", grtProperty},
                 {"DataPoint", grtDatapoint},  {"IpAddress", grtipaddress}, {"measid", grtmeasId},
                 {"Flout", grtText},           {"Integers", grtText},       {"uint33", grtText},
                 {"secre", grtText},           {"Dat-apoint", grtDatapoint}, {"Text", grtText}};
    for (const auto& c : cases) EXPECT_EQ(GetXTRecTyp(c.word), c.typ) << c.word;

    bool changed = false;
    EXPECT_EQ(CheckAsciiChar("Ab-1._z", changed), "Ab-1._z");
    EXPECT_FALSE(changed);
    EXPECT_EQ(CheckAsciiChar("Grä t", changed), "Grt");
    EXPECT_TRUE(changed);
    // Typographic dashes become "-"; other letters and a cut sequence stay for the check.
    EXPECT_EQ(AsciiDashes("A\xe2\x80\x90" "B\xe2\x80\x95" "C\xe2\x88\x92" "D\xef\xbc\x8d" "E"), "A-B-C-D-E");
    EXPECT_EQ(AsciiDashes("Gr\xc3\xa4\xe2\x82\xac\xe2\x80"), "Gr\xc3\xa4\xe2\x82\xac\xe2\x80");
}

TEST(ParaHelper, NumbersReadAndWritten)
{
    EXPECT_EQ(MyStrToFloatDef("1.5", 9), 1.5);
    EXPECT_EQ(MyStrToFloatDef("1,5", 9), 1.5);
    EXPECT_EQ(MyStrToFloatDef("1.000,5", 9), 9);
    EXPECT_EQ(MyStrToFloatDef("nan", 9), 9);
    EXPECT_EQ(MyStrToFloatDef("inf", 9), 9);
    EXPECT_EQ(MyStrToFloatDef("1e400", 9), 9);
    EXPECT_EQ(FormatFloat5(398.371673), "398.37167");
    EXPECT_EQ(FormatFloat5(2.3f), "2.3");
    EXPECT_EQ(FormatFloat5(-0.000001), "0");
    EXPECT_EQ(FormatFloat5(2.5, ','), "2,5");
    EXPECT_EQ(RoundEven(2.5), 2);
    EXPECT_EQ(RoundEven(3.5), 4);
    EXPECT_EQ(ShortFloatText(5.0f), "5");
}

TEST(ParaHelper, FloatValuesShowWithoutBinaryNoise)
{
    // A 32-bit value shows as the shortest text that reads back as the same float.
    EXPECT_EQ(FormatFloat5(1000.1f), "1000.1");
    EXPECT_EQ(FormatFloat5(12345.678f, ','), "12345,678");
    EXPECT_EQ(FormatFloat5(0.1f), "0.1");
    EXPECT_EQ(FormatFloat5(0.000001f), "0") << "never more than five decimals";

    // An entered nominal voltage goes into the stored scale, is sent as the parameter text and
    // read back: the page shows what was entered.
    struct Case {
        uint8_t form;
        float sek, wlfu;
        double entered;
    };
    for (const Case c : {Case{nf4L3Pf, 230, 1, 231}, Case{nf4L3Pf, 100, 200, 11547}, Case{nf4L1ph, 57.735f, 1, 230.1},
                         Case{nf3L, 100, 1, 231}, Case{nf3L, 100, 200, 20000}, Case{nf3L, 110, 3000, 333333}}) {
        SCOPED_TRACE(testing::Message() << int(c.form) << " " << c.entered);
        TWandlerRec w;
        w.Netzform = c.form;
        w.SekNennSpannung = c.sek;
        w.WLFU = c.wlfu;
        ASSERT_TRUE(w.NennspannungChange(c.entered));
        const std::string sent = FormatFloat5(w.NormLLSp);

        TWandlerRec back;
        back.Netzform = c.form;
        back.SekNennSpannung = c.sek;
        back.WLFU = c.wlfu;
        back.NormLLSp = static_cast<float>(MyStrToFloatDef(sent, 0));
        back.CalcOutputs();
        back.DeriveLE();
        const double shown = MyStrToFloatDef(FormatFloat5(c.form == nf3L ? back.NennSpannungLL : back.NennSpannungLE), 0);
        EXPECT_EQ(shown, c.entered);
    }
}

TEST(ParaHelper, NodeHelpers)
{
    pugi::xml_document d;
    const pugi::xml_node p =
        Load(d, "<parameter id='5'><value/><default>3</default><range><low>1</low></range></parameter>");
    EXPECT_EQ(GetNodeValue(p, ".//default"), "3");
    EXPECT_EQ(GetNodeValue(p, ".//missing"), "");
    EXPECT_EQ(GetNodeValue(p, "[[bad xpath"), "");
    EXPECT_FALSE(SetNodeValue(p, ".//value", "9")) << "an empty element is not filled this way";
    EXPECT_EQ(GetNodeValue(p, ".//value"), "");
    EXPECT_TRUE(SetNodeValue(p, ".//low", "2"));
    EXPECT_EQ(GetNodeValue(p, ".//low"), "2");
    pugi::xml_attribute a;
    std::string t;
    EXPECT_TRUE(GetAndCheckAttribute(p, a, "id", t));
    EXPECT_EQ(t, "5");
    EXPECT_FALSE(GetAndCheckAttribute(p, a, "name", t));
    EXPECT_EQ(t, "");
}

TEST(ParaHelper, DocumentIndexFindsFirstInDocumentOrder)
{
    TParaDoc doc;
    std::string err;
    ASSERT_TRUE(doc.LoadString("<device><system><x name='sys'><swmodule id='1'><group id='2'>"
                               "<parameter id='42'><value>a</value></parameter></group>"
                               "<parameter id='42'><value>b</value></parameter></swmodule></x></system></device>",
                               err));
    EXPECT_EQ(GetNodeValue(FirstDescendant(doc.Find(42), "value")), "a");
    EXPECT_EQ(std::string(doc.Find(42).parent().attribute("id").value()), "2");
    EXPECT_FALSE(doc.Find(43));
    EXPECT_EQ(std::string(doc.SysNode().name()), "x");
    EXPECT_FALSE(doc.LoadString("<broken", err));
    EXPECT_FALSE(err.empty());
    EXPECT_TRUE(doc.Find(42)) << "a failed load keeps the document";
}

// The handles read as the pointers they hold are what the library's own members answer and take.
TEST(ParaHelper, NodeHandlesReadAsTheLibrarysPointers)
{
    pugi::xml_document d;
    ASSERT_TRUE(d.load_string("<a id='1' x='2'><b/>text</a>"));
    const pugi::xml_node a = d.document_element();
    for (const pugi::xml_node n : {a, a.first_child(), a.last_child(), pugi::xml_node(), pugi::xml_node(d)}) {
        EXPECT_EQ(RawNode(n), n.internal_object());
        EXPECT_EQ(AsNode(n.internal_object()), n);
    }
    for (const pugi::xml_attribute at : {a.first_attribute(), a.last_attribute(), pugi::xml_attribute()})
        EXPECT_EQ(RawAttribute(at), at.internal_object());
}

// The walk that finds the set's root selects what the XPath query selects: the first element in
// document order, a deeper one before a later sibling's, none for a near miss.
TEST(ParaHelper, SysNodeAsTheXPathQuerySelectsIt)
{
    const char* docs[] = {
        "<device><system><setup name='sys'/></system></device>",
        "<device><a><b><c name='sys' id='deep'/></b></a><d name='sys' id='later'/></device>",
        "<device name='sys'><setup name='sys'/></device>",
        "<device><setup name='Sys'/><setup name='sys '/><setup id='x'/></device>",
        "<device><setup id='1' name='sys'><x name='sys'/></setup></device>",
        "<device/>",
    };
    for (const char* text : docs) {
        SCOPED_TRACE(text);
        pugi::xml_document d;
        ASSERT_TRUE(d.load_string(text));
        EXPECT_EQ(FindSysNode(d), d.select_node("//*[@name='sys']").node());
    }
}

// Every id text, numbers and others, finds the first element of that text in document order,
// as a walk of the whole document finds it; a number finds only its own decimal text.
TEST(ParaHelper, DocumentIndexAsAWalkFindsIt)
{
    const char* ids[] = {"7", "07", " 7", "+7", "7 ", "x7", "", "0", "00", "4294967295", "4294967296",
                         "12345678901", "42", "7", "42", "0", "-1", "99"};
    std::string text = "<device>";
    for (size_t i = 0; i < std::size(ids); ++i)
        text += fmt::format("<group id='{}' n='{}'><parameter id='{}' n='p{}'/></group>", ids[i], i,
                            ids[std::size(ids) - 1 - i], i);
    text += "</device>";
    TParaDoc doc;
    std::string err;
    ASSERT_TRUE(doc.LoadString(text, err)) << err;
    const auto walk = [&](const std::string& id) {
        for (const pugi::xpath_node& x : doc.Doc().select_nodes("//*[@id]"))
            if (id == x.node().attribute("id").value()) return x.node();
        return pugi::xml_node();
    };
    std::set<std::string> distinct(std::begin(ids), std::end(ids));
    EXPECT_EQ(doc.IndexSize(), distinct.size());
    for (const char* id : ids) {
        ASSERT_TRUE(walk(id)) << id;
        EXPECT_EQ(doc.FindText(id), walk(id)) << "'" << id << "'";
    }
    EXPECT_FALSE(doc.FindText("1"));
    for (uint32_t id : {0u, 7u, 42u, 99u, 4294967295u, 1u})
        EXPECT_EQ(doc.Find(id), walk(std::to_string(id))) << id;
    // Elements removed, the index follows.
    doc.Doc().document_element().remove_child(doc.Find(7));
    doc.Reindex();
    EXPECT_EQ(doc.Find(7), walk("7"));
    EXPECT_EQ(std::string(doc.Find(7).attribute("n").value()), "p4");
}

namespace {
// A set whose elements nest `depth` levels: the device element and groups inside each other.
std::string NestedSet(size_t depth)
{
    std::string s = "<device>";
    for (size_t i = 1; i < depth; ++i) s += "<group id='" + std::to_string(i) + "'>";
    for (size_t i = 1; i < depth; ++i) s += "</group>";
    return s + "</device>";
}
} // namespace

// A set nested beyond the limit is refused with a text that says so (from text and from a file,
// a hundred thousand levels too) and the last good set stays; one at the limit loads, and its save
// stays within twice its text, where indentation would add the depth to every line.
TEST(ParaHelper, DeepSetsAreRefusedBeyondTheLimitAndSavedInLinearSize)
{
    test::TempDir tmp{"paradeep"};
    TParaDoc doc;
    std::string err;
    ASSERT_TRUE(doc.LoadString("<device><group id='4711'/></device>", err));
    for (const size_t depth : {CXmlMaxDepth + 1, size_t(100000)}) {
        SCOPED_TRACE(depth);
        err.clear();
        EXPECT_FALSE(doc.LoadString(NestedSet(depth), err));
        EXPECT_EQ(err, "Parameter set nested deeper than 256 levels");
        const std::filesystem::path fn = tmp.dir / "deep.xml";
        test::WriteFile(fn, NestedSet(depth));
        err.clear();
        EXPECT_FALSE(doc.LoadFile(fn.string(), err));
        EXPECT_EQ(err, "Parameter set nested deeper than 256 levels: " + fn.string());
        EXPECT_TRUE(doc.Find(4711)) << "the last good set stays";
    }
    const std::string atLimit = NestedSet(CXmlMaxDepth);
    ASSERT_TRUE(doc.LoadString(atLimit, err)) << err;
    EXPECT_FALSE(doc.Find(4711));
    EXPECT_EQ(std::string(doc.Find(CXmlMaxDepth - 1).parent().attribute("id").value()),
              std::to_string(CXmlMaxDepth - 2));
    EXPECT_EQ(doc.IndexSize(), CXmlMaxDepth - 1);
    const std::filesystem::path saved = tmp.dir / "saved.xml";
    ASSERT_TRUE(doc.SaveFile(saved.string()));
    EXPECT_LE(std::filesystem::file_size(saved), 2 * atLimit.size());
    TParaDoc again;
    ASSERT_TRUE(again.LoadFile(saved.string(), err)) << err;
    EXPECT_EQ(again.IndexSize(), CXmlMaxDepth - 1);
    // A set of ordinary depth keeps its indentation.
    ASSERT_TRUE(doc.LoadString("<device><group id='1'><parameter id='2'><value>a</value></parameter></group></device>", err));
    ASSERT_TRUE(doc.SaveFile(saved.string()));
    EXPECT_NE(test::Slurp(saved).find("\n    <parameter id=\"2\">"), std::string::npos) << test::Slurp(saved);
}

// ---------------------------------------------------------------------------------------------
// Mandatory rule

TEST(ParaHelper, MandatoryRule)
{
    const char* base = R"(<device><group id="100"><mandatory>%s</mandatory>
        <datapoint id="1"><rec>%s</rec></datapoint>
        <group id="200"><datapoint id="2"><rec>%s</rec></datapoint>
          <group id="300"><datapoint id="3"><rec>%s</rec></datapoint></group></group>
        <group id="400"><datapoint id="4"><rec>1</rec></datapoint><datapoint id="5"><rec>1</rec></datapoint></group>
        <datapoint id="6"><mandatory>1</mandatory><rec>0</rec></datapoint>
      </group></device>)";
    struct {
        const char* mand;
        const char* r1;
        const char* r2;
        const char* r3;
        const char* want1;  // rec of datapoint 1 afterwards
        const char* want4;  // rec of datapoints 4 and 5 (group 400)
    } cases[] = {
        // Datapoint 1 mandatory: group 400, recorded and not mandatory, switches it on.
        {"1", "0", "0", "0", "1", "1"},
        // Mandatory group 400: a nested ordinary datapoint (3) sets its datapoints to 1.
        {"400", "0", "0", "TRUE", "0", "1"},
        // Nothing ordinary recorded (the mandatory inside datapoint 6 is ignored): group 400 goes to 0.
        {"400", "0", "0", "false", "0", "0"},
        // Not a number: skipped, nothing changes.
        {"4'] | //*[@id='1", "0", "0", "0", "0", "1"},
    };
    for (const auto& c : cases) {
        pugi::xml_document d;
        char buf[2048];
        std::snprintf(buf, sizeof buf, base, c.mand, c.r1, c.r2, c.r3);
        ASSERT_TRUE(d.load_string(buf));
        CheckAllMandatoryNodes(d);
        EXPECT_EQ(GetNodeValue(d, "//datapoint[@id='1']/rec"), c.want1) << c.mand << c.r3;
        EXPECT_EQ(GetNodeValue(d, "//datapoint[@id='4']/rec"), c.want4) << c.mand << c.r3;
        EXPECT_EQ(GetNodeValue(d, "//datapoint[@id='5']/rec"), c.want4) << c.mand << c.r3;
    }
}

TEST(ParaHelper, MandatoryRuleOnlyMandatoryRecordedAndBadRec)
{
    pugi::xml_document d;
    ASSERT_TRUE(d.load_string(R"(<g id="9"><mandatory>1</mandatory><mandatory>2</mandatory>
        <datapoint id="1"><rec>1</rec></datapoint><datapoint id="2"><rec>1</rec></datapoint>
        <datapoint id="3"><rec>0</rec></datapoint></g>)"));
    CheckAllMandatoryNodes(d);
    EXPECT_EQ(GetNodeValue(d, "//datapoint[@id='1']/rec"), "0");
    EXPECT_EQ(GetNodeValue(d, "//datapoint[@id='2']/rec"), "0");

    ASSERT_TRUE(d.load_string(R"(<g id="9"><mandatory>1</mandatory>
        <datapoint id="1"><rec>1</rec></datapoint><datapoint id="3"><rec>vielleicht</rec></datapoint></g>)"));
    EXPECT_THROW(CheckAllMandatoryNodes(d), EParaConvertError);
}

// ---------------------------------------------------------------------------------------------
// Rows

TEST(ParaHelper, RowsOfTheLeaves)
{
    pugi::xml_document d;
    TGridRow r;
    EXPECT_FALSE(GetGridRow(2, "", Load(d, "<group id='1'/>"), r, nullptr, {}));
    EXPECT_FALSE(GetGridRow(2, "", Load(d, "<swmodule id='1'/>"), r, nullptr, {}));
    EXPECT_FALSE(GetGridRow(2, "", Load(d, "<parameter id='1'><visibility>3</visibility></parameter>"), r, nullptr, {}));
    EXPECT_TRUE(GetGridRow(0, "", Load(d, "<parameter id='1'/>"), r, nullptr, {}));
    EXPECT_THROW(GetGridRow(0, "", Load(d, "<parameter id='x1'/>"), r, nullptr, {}), EParaConvertError);

    r = RowOf("<parameter id='4261413829'><type>Float</type><value>2.5</value></parameter>", 2);
    EXPECT_EQ(r.RowCap, "(4261413829/FE0003C5) 4261413829 (FE0003C5)");
    EXPECT_EQ(TagFloat(r.RowMin), -3.4028234663852886e38) << "the lowest float, not the smallest positive";
    EXPECT_TRUE(r.Editable);
    EXPECT_TRUE(r.Equal);

    r = RowOf("<parameter id='3'><type>uint32</type><editability>2</editability>"
              "<range list='true'><item id='4261413829'>0</item><item>1</item></range><value>1</value></parameter>");
    EXPECT_TRUE(r.IsList);
    EXPECT_FALSE(r.Editable);
    ASSERT_EQ(r.List.size(), 2u);
    EXPECT_EQ(r.List[0].Name, "0");
    EXPECT_EQ(r.List[0].Text, "4261413829 (FE0003C5)");
    EXPECT_EQ(r.List[1].Text, "1");
    EXPECT_EQ(TagInt(r.RowMax), 2147483647);
    // The range is the parameter's first child of that name, wherever its leaves were found: after
    // all of them, or beside a deeper one, or none when only a grandchild has the name.
    for (const auto& [xml, list] : std::vector<std::pair<const char*, bool>>{
             {"<parameter id='3'><visibility>0</visibility><editability>0</editability><type>uint32</type>"
              "<value>1</value><default>0</default><low>0</low><high>1</high><range list='true'><i>0</i></range>"
              "</parameter>", true},
             {"<parameter id='3'><x><range list='true'/></x><range list='false'/><type>uint32</type></parameter>", false},
             {"<parameter id='3'><x><range list='true'/></x><type>uint32</type></parameter>", false},
             {"<parameter id='3'><type>uint32</type><range/><range list='true'/></parameter>", false}}) {
        SCOPED_TRACE(xml);
        EXPECT_EQ(RowOf(xml).IsList, list);
    }

    TChangeList changes;
    changes["97"] = ChangeListRec("9", "7", "1");
    r = RowOf("<datapoint id='9'><rec>0</rec><default>1</default></datapoint>", 1, changes);
    EXPECT_FALSE(r.Equal);
    EXPECT_EQ(TagInt(r.RowPar), 1);
    EXPECT_EQ(TagInt(r.RowVal), 0);
}

// A row's leaves are the first of their names in document order, however deep: a `value` inside
// the range comes before the parameter's own.
TEST(ParaHelper, RowsTakeTheFirstLeafInDocumentOrder)
{
    TGridRow r = RowOf("<parameter id='5'><x><type>Integer</type></x><range><low>2</low><value>9</value>"
                       "<high>8</high></range><value>3</value><default>4</default><type>Text</type>"
                       "<visibility>1</visibility><editability>2</editability></parameter>");
    EXPECT_EQ(r.RowTyp, grtInteger);
    EXPECT_EQ(TagInt(r.RowVal), 9);
    EXPECT_EQ(TagInt(r.RowDef), 4);
    EXPECT_EQ(TagInt(r.RowMin), 2);
    EXPECT_EQ(TagInt(r.RowMax), 8);
    EXPECT_FALSE(r.Editable);
    pugi::xml_document d;
    EXPECT_FALSE(GetGridRow(1, "", Load(d, "<parameter id='6'><a><visibility>2</visibility></a>"
                                            "<visibility>0</visibility></parameter>"),
                            r, nullptr, {}));
    r = RowOf("<datapoint id='9'><value><rec>1</rec></value><rec>0</rec><default>1</default></datapoint>");
    EXPECT_EQ(TagInt(r.RowVal), 1);
}

namespace {

// Every row element with an ID, at the levels 0 to 2 and with a change noted for each: the row the
// document builds from the leaves its load (or Reindex) kept is the row GetGridRow walks for.
void ExpectRowsAsWalked(const TParaDoc& doc)
{
    size_t rows = 0;
    for (const pugi::xpath_node& x : doc.DocPtr()->select_nodes("//*[@id]")) {
        const pugi::xml_node n = x.node();
        const std::string id = n.attribute("id").value();
        SCOPED_TRACE(std::string(n.name()) + " " + id);
        TChangeList changes;
        changes[id + "7"] = ChangeListRec(id, "7", "1");
        for (const TChangeList& ch : {TChangeList(), changes})
            for (int level = 0; level <= 2; ++level) {
                TGridRow kept, walked;
                bool keptRow = false, walkedRow = false, keptThrew = false, walkedThrew = false;
                try {
                    keptRow = doc.GridRow(level, "7", n, kept, nullptr, ch);
                } catch (const EParaConvertError&) {
                    keptThrew = true;
                }
                try {
                    walkedRow = GetGridRow(level, "7", n, walked, nullptr, ch);
                } catch (const EParaConvertError&) {
                    walkedThrew = true;
                }
                ASSERT_EQ(keptThrew, walkedThrew);
                ASSERT_EQ(keptRow, walkedRow) << "level " << level;
                if (!walkedRow) continue;
                ++rows;
                EXPECT_EQ(kept.RowTyp, walked.RowTyp);
                EXPECT_EQ(kept.RowCap, walked.RowCap);
                EXPECT_TRUE(kept.RowPar == walked.RowPar && kept.RowVal == walked.RowVal && kept.RowDef == walked.RowDef &&
                            kept.RowMin == walked.RowMin && kept.RowMax == walked.RowMax)
                    << TagText(kept.RowVal) << " / " << TagText(walked.RowVal) << ", " << TagText(kept.RowMin) << " / "
                    << TagText(walked.RowMin);
                EXPECT_EQ(kept.Equal, walked.Equal);
                EXPECT_EQ(kept.Editable, walked.Editable);
                EXPECT_EQ(kept.IDStr, walked.IDStr);
                EXPECT_EQ(kept.IsList, walked.IsList);
                ASSERT_EQ(kept.List.size(), walked.List.size());
                for (size_t i = 0; i < kept.List.size(); ++i)
                    EXPECT_TRUE(kept.List[i].Name == walked.List[i].Name && kept.List[i].Text == walked.List[i].Text);
                EXPECT_EQ(kept.Node, walked.Node);
            }
    }
    EXPECT_GT(rows, 0u);
}

} // namespace

// The leaves kept by the load's walk are the first of their names in document order, however deep
// and wherever a later element stands, the range the first child of that name: as a walk of the
// row's own element finds them.
TEST(ParaHelper, RowsFromTheLoadsWalkAreTheWalkedRows)
{
    const char* sets[] = {
        // leaves deep and out of order, a value inside the range before the parameter's own
        "<parameter id='5'><x><type>Integer</type></x><range><low>2</low><value>9</value><high>8</high></range>"
        "<value>3</value><default>4</default><type>Text</type><visibility>1</visibility><editability>2</editability>"
        "</parameter>",
        // the range after the leaves, beside a deeper one, only as a grandchild, twice
        "<parameter id='3'><visibility>0</visibility><editability>0</editability><type>uint32</type><value>1</value>"
        "<default>0</default><low>0</low><high>1</high><range list='true'><i id='4261413829'>0</i><i>1</i></range>"
        "</parameter>",
        "<parameter id='3'><x><range list='true'/></x><range list='false'/><type>uint32</type></parameter>",
        "<parameter id='3'><x><range list='true'/></x><type>uint32</type></parameter>",
        "<parameter id='3'><type>uint32</type><range/><range list='true'/></parameter>",
        // a row inside a row: the outer one's first leaves are the inner one's
        "<group id='1'><parameter id='10'><x><parameter id='11'><visibility>2</visibility><value>in</value>"
        "<type>Text</type></parameter></x><value>out</value><visibility>0</visibility><type>Float</type></parameter>"
        "</group>",
        // data points and properties, a rec inside the value
        "<group id='1'><datapoint id='9'><value><rec>1</rec></value><rec>0</rec><default>1</default></datapoint>"
        "<property id='12'><value>p</value><visibility>1</visibility></property></group>",
        // a second element of an ID, a text ID, leaves with IDs of their own
        "<group id='1'><parameter id='5'><value>a</value></parameter><parameter id='5'><value>b</value></parameter>"
        "<parameter id='x1'><value>c</value></parameter><parameter id='20'><value id='21'>3</value><type id='22'>"
        "Integer</type></parameter></group>",
        // what follows a row at its own depth, after text, is none of its leaves
        "<group id='1'><parameter id='30'><visibility>0</visibility></parameter>text<x><value>9</value><type>Float"
        "</type></x><parameter id='31'/></group>",
    };
    for (const char* text : sets) {
        SCOPED_TRACE(text);
        TParaDoc doc;
        std::string err;
        ASSERT_TRUE(doc.LoadString(text, err)) << err;
        ExpectRowsAsWalked(doc);
    }
    // A processing instruction named "range" is the first child of that name, as kept by Reindex.
    TParaDoc doc;
    std::string err;
    ASSERT_TRUE(doc.LoadString("<device/>", err));
    ASSERT_TRUE(doc.Doc().load_string("<device><parameter id='40'><?range x?><range list='true'><i>0</i></range>"
                                      "<type>uint32</type></parameter></device>",
                                      pugi::parse_default | pugi::parse_pi));
    doc.Reindex();
    ExpectRowsAsWalked(doc);
}

// A row built into one that held another row is the row built into a new one, whatever each held
// (a list, limits of another kind, a text value), also where no row is built.
TEST(ParaHelper, ARowBuiltIntoAUsedOneIsAsNew)
{
    TParaDoc doc;
    std::string err;
    ASSERT_TRUE(doc.LoadString("<group id='9'>"
                               "<parameter id='1'><type>uint32</type><range list='true'><i id='7'>0</i><i>1</i></range>"
                               "<value>1</value></parameter>"
                               "<property id='2'><value>p</value></property>"
                               "<parameter id='3'><type>ipaddress</type><value>1.2.3.4</value><range><low>a</low>"
                               "<high>b</high></range></parameter>"
                               "<datapoint id='4'><rec>1</rec><default>0</default></datapoint>"
                               "<parameter id='5'><type>Float</type><value>2.5</value><default>1</default></parameter>"
                               "<parameter id='6'><visibility>3</visibility><type>Text</type><value>x</value></parameter>"
                               "<parameter id='8'><type>Text</type><value>t</value></parameter>"
                               "</group>",
                               err))
        << err;
    TChangeList changes;
    changes["59"] = ChangeListRec("5", "9", "3");
    TGridRow used;
    for (const uint32_t id : {1u, 2u, 3u, 4u, 5u, 9u, 6u, 8u, 1u, 4u, 2u}) {
        SCOPED_TRACE(id);
        TGridRow fresh;
        const bool built = doc.GridRow(2, "9", doc.Find(id), fresh, nullptr, changes);
        EXPECT_EQ(doc.GridRow(2, "9", doc.Find(id), used, nullptr, changes), built);
        EXPECT_EQ(used.RowTyp, fresh.RowTyp);
        EXPECT_EQ(used.RowCap, fresh.RowCap);
        EXPECT_TRUE(used.RowPar == fresh.RowPar && used.RowVal == fresh.RowVal && used.RowDef == fresh.RowDef &&
                    used.RowMin == fresh.RowMin && used.RowMax == fresh.RowMax);
        EXPECT_EQ(used.Equal, fresh.Equal);
        EXPECT_EQ(used.Node, fresh.Node);
        EXPECT_EQ(used.Editable, fresh.Editable);
        EXPECT_EQ(used.IDStr, fresh.IDStr);
        EXPECT_EQ(used.ID, fresh.ID);
        EXPECT_EQ(used.IsList, fresh.IsList);
        ASSERT_EQ(used.List.size(), fresh.List.size());
        for (size_t i = 0; i < used.List.size(); ++i)
            EXPECT_TRUE(used.List[i].Name == fresh.List[i].Name && used.List[i].Text == fresh.List[i].Text);
    }
}

// A write through the document may add or take elements: the rows are walked for again until the
// set is indexed anew.
TEST(ParaHelper, AWrittenSetsRowsAreWalkedForAgain)
{
    TParaDoc doc;
    std::string err;
    ASSERT_TRUE(doc.LoadString("<device><parameter id='1'><type>Text</type><value>old</value></parameter></device>", err));
    TGridRow row;
    ASSERT_TRUE(doc.GridRow(2, "", doc.Find(1), row, nullptr, {}));
    EXPECT_EQ(TagText(row.RowVal), "old");
    doc.Doc().document_element().first_child().prepend_child("value").append_child(pugi::node_pcdata).set_value("new");
    ASSERT_TRUE(doc.GridRow(2, "", doc.Find(1), row, nullptr, {}));
    EXPECT_EQ(TagText(row.RowVal), "new");
    doc.Reindex();
    ASSERT_TRUE(doc.GridRow(2, "", doc.Find(1), row, nullptr, {}));
    EXPECT_EQ(TagText(row.RowVal), "new");
}

// A set of more than a megabyte is indexed on two threads, its modules in two halves: its IDs find
// what they find on one thread (Reindex), the first of a number or a text in the first half before
// the second's, its rows are the walked rows, and an element nested too deep in the second half
// refuses it; so also when no pooled thread is free to take the second half.
TEST(ParaHelper, ALargeSetIsIndexedOnTwoThreadsAsOnOne)
{
    const auto set = [](bool deep) {
        std::string s = "<device><system><setup name='sys'>";
        for (int m = 0; m < 40; ++m) {
            s += fmt::format("<swmodule id='{}'>", 4000000000u + unsigned(m));
            // in both halves: the same number, the same text
            s += fmt::format("<group id='77'><parameter id='txt'><value>{}</value></parameter></group>", m);
            for (int p = 0; p < 200; ++p)
                s += fmt::format("<parameter id='{}'><visibility>{}</visibility><type>Integer</type><value>{}</value>"
                                 "<range><low>0</low><high>100</high></range><default>1</default></parameter>",
                                 m * 1000 + p + 1, p % 3, p);
            if (deep && m == 39)
                for (size_t i = 0; i < CXmlMaxDepth; ++i) s += "<g>";
            if (deep && m == 39)
                for (size_t i = 0; i < CXmlMaxDepth; ++i) s += "</g>";
            s += "</swmodule>";
        }
        return s + "</setup></system></device>";
    };
    const auto check = [&] {
        const std::string text = set(false);
        ASSERT_GT(text.size(), size_t(1) << 20);
        TParaDoc doc;
        std::string err;
        ASSERT_TRUE(doc.LoadString(text, err)) << err;
        std::vector<uint32_t> ids = {77, 4000000000u, 4000000039u};
        for (int m = 0; m < 40; m += 13)
            for (int p = 1; p <= 200; p += 37) ids.push_back(uint32_t(m * 1000 + p));
        std::vector<pugi::xml_node> found;
        for (uint32_t id : ids) found.push_back(doc.Find(id));
        const pugi::xml_node txt = doc.FindText("txt");
        EXPECT_EQ(doc.Find(77).parent().attribute("id").as_uint(), 4000000000u);
        EXPECT_EQ(txt.child("value").text().as_int(), 0);
        ExpectRowsAsWalked(doc);
        const size_t size = doc.IndexSize();
        doc.Reindex();
        EXPECT_EQ(doc.IndexSize(), size);
        for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(doc.Find(ids[i]), found[i]) << ids[i];
        EXPECT_EQ(doc.FindText("txt"), txt);

        EXPECT_FALSE(doc.LoadString(set(true), err));
        EXPECT_EQ(err, "Parameter set nested deeper than 256 levels");
    };
    check();
    // Every thread of the pool busy: the loader does not wait for one, it walks the second half
    // itself.
    SCOPED_TRACE("every pooled thread busy");
    QThreadPool& pool = *QThreadPool::globalInstance();
    std::latch held(pool.maxThreadCount());
    std::promise<void> release;
    const std::shared_future<void> go = release.get_future().share();
    for (int i = 0; i < pool.maxThreadCount(); ++i)
        pool.start([&held, go] {
            held.count_down();
            go.wait();
        });
    held.wait();
    check();
    release.set_value();
    pool.waitForDone();
}

TEST(ParaHelper, CheckValueTable)
{
    struct {
        const char* xml;
        const char* in;
        const char* out;
        bool invalid;
        bool equal;
        const char* cbMax;  // "" when no callback is expected
    } cases[] = {
        {"<parameter id='1'><type>Float</type><value>5</value><range><low>0</low><high>10</high></range></parameter>",
         "12,5", "10", true, false, "10"},
        {"<parameter id='1'><type>Float</type><value>5</value></parameter>", "5.000001", "5", false, true, ""},
        {"<parameter id='1'><type>Float</type><value>5</value></parameter>", "-3", "-3", false, false, ""},
        {"<parameter id='1'><type>Float</type><value>5</value><default>2</default></parameter>", "inf", "2", true, false,
         "340282346638528859811704183484516925440"},
        {"<parameter id='1'><type>Integer</type><value>5</value><default>50</default><range><low>0</low>"
         "<high>20</high></range></parameter>",
         "abc", "20", true, false, "20"},
        {"<parameter id='1'><type>Text</type><value>a</value></parameter>", "Grä t", "Grt", true, false, "100"},
        {"<parameter id='1'><type>Text</type><value>abc</value><range><low>5</low><high>4</high></range></parameter>",
         "ABC", "ABC", false, true, ""},
        {"<parameter id='1'><type>Text</type><value>a</value><range><high>3</high></range></parameter>", "abcdef",
         "abc", true, false, "3"},
        {"<parameter id='1'><type>ip-address</type><value>1.2.3.4</value><default>0.0.0.0</default></parameter>",
         "192.168.1.300", "0.0.0.0", true, false, ""},
        {"<parameter id='1'><type>ip-address</type><value>1.2.3.4</value></parameter>", "10.0.0.1", "10.0.0.1", false,
         false, ""},
        {"<parameter id='1'><type>uint32</type><value>7</value></parameter>", "-1", "0", true, false, "4294967295"},
        {"<parameter id='1'><type>Integer</type><value>1</value><range list='true'><i>0</i><i>1</i></range></parameter>",
         "7", "7", false, false, ""},
    };
    for (const auto& c : cases) {
        TGridRow r = RowOf(c.xml);
        std::vector<TCbCall> calls;
        bool invalid = false;
        EXPECT_EQ(r.CheckValue(std::string(c.in), Recorder(calls), invalid), c.out) << c.xml << " " << c.in;
        EXPECT_EQ(invalid, c.invalid) << c.xml << " " << c.in;
        EXPECT_EQ(r.Equal, c.equal) << c.xml << " " << c.in;
        if (*c.cbMax) {
            ASSERT_EQ(calls.size(), 1u) << c.in;
            EXPECT_EQ(calls[0].mx, c.cbMax);
            EXPECT_EQ(calls[0].in, c.in);
            EXPECT_EQ(calls[0].out, c.out);
        } else if (!c.invalid) {
            EXPECT_TRUE(calls.empty()) << c.in;
        }
    }
}

// A typed number as a reader of the window reads it: three digits after the window's group mark
// group in a whole-number field, after any other lone mark they read two ways (no number), a lead "0" never groups, two
// groups or both marks in the window's order group, any other mark is a decimal mark; a
// whole-number row takes a whole value however written, and a whole number too long for its kind
// goes to the end it passed.
TEST(ParaHelper, TypedNumbersAsTheWindowReadsThem)
{
    constexpr TTypedNumberKind W = TTypedNumberKind::Whole, D = TTypedNumberKind::Decimal;
    struct {
        char sep;
        TTypedNumberKind kind;
        const char* typed;
        const char* asSet;  // nullptr: no number (or two)
    } cases[] = {
        {',', D, "1.000", nullptr},          {'.', D, "1,000", nullptr},          {',', D, "1,000", nullptr},
        {'.', D, "1.000", nullptr},          {',', W, "1.000", "1000"},           {'.', W, "1.000", nullptr},
        {',', D, "1.234.567,5", "1234567.5"}, {'.', D, "1,234,567.5", "1234567.5"}, {',', D, "0.500", "0.500"},
        {',', D, "2.5", "2.5"},              {'.', D, "2,5", "2.5"},              {',', D, " 150\n", "150"},
        {',', D, "-1.000", nullptr},         {',', W, "-1.000", "-1000"},         {',', D, "+5", "+5"},
        {',', D, ",5", "0.5"},               {',', D, "1.000,5.3", nullptr},      {',', D, "1,5.000", nullptr},
        {',', D, "", nullptr},               {',', D, "abc", nullptr},            {',', D, "\xD9\xA3", nullptr},
        {'.', D, "12,34", "12.34"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.sep) + " " + c.typed);
        double v = 0;
        EXPECT_EQ(ReadTypedNumber(c.typed, c.sep, v, c.kind), c.asSet != nullptr);
        EXPECT_EQ(TypedNumberText(c.typed, c.sep, c.kind), c.asSet ? c.asSet : c.typed);
    }
    TGridRow whole = RowOf("<parameter id='1'><type>Integer</type><value>123</value><default>123</default>"
                           "<range><low>1</low><high>65535</high></range></parameter>");
    EXPECT_EQ(TypedValueText(whole, "1e2", ','), "100");
    EXPECT_EQ(TypedValueText(whole, "1.000", ','), "1000");
    EXPECT_EQ(TypedValueText(whole, "-0", ','), "0");
    EXPECT_EQ(TypedValueText(whole, "2,5", ','), "2.5");
    bool invalid = false;
    EXPECT_EQ(whole.CheckValue(TypedValueText(whole, std::string(300, '9'), ','), nullptr, invalid), "65535");
    EXPECT_TRUE(invalid);
    EXPECT_EQ(whole.CheckValue(TypedValueText(whole, "-" + std::string(300, '9'), ','), nullptr, invalid), "1");
    EXPECT_EQ(whole.CheckValue(std::string("2.5"), nullptr, invalid), "123") << "no whole number: the default";
    // Two signs make no number, in a row that takes negative values as in one that does not.
    TGridRow signedRow = RowOf("<parameter id='1'><type>Integer</type><value>0</value><default>0</default>"
                               "<range><low>-1000</low><high>1000</high></range></parameter>");
    TGridRow floatRow = RowOf("<parameter id='1'><type>Float</type><value>0</value><default>0</default>"
                              "<range><low>-1000</low><high>1000</high></range></parameter>");
    for (const char* twoSigns : {"+-333", "++333", "+ -333", "-+333", "--333"}) {
        for (TGridRow* row : {&signedRow, &floatRow}) {
            invalid = false;
            EXPECT_EQ(row->CheckValue(TypedValueText(*row, twoSigns, ','), nullptr, invalid), "0") << twoSigns;
            EXPECT_TRUE(invalid) << twoSigns;
        }
        double d = 0;
        int32_t i = 0;
        EXPECT_FALSE(ParseFloatText(twoSigns, '.', d)) << twoSigns;
        EXPECT_FALSE(ParseInt32Text(twoSigns, i)) << twoSigns;
    }
    invalid = false;
    EXPECT_EQ(signedRow.CheckValue(std::string("+333"), nullptr, invalid), "333");
    EXPECT_EQ(signedRow.CheckValue(std::string("-333"), nullptr, invalid), "-333");
    EXPECT_FALSE(invalid);
    // The value a float row keeps reaches the callback in the window's format.
    TGridRow f = RowOf("<parameter id='1'><type>Float</type><value>183.3</value><default>183.3</default>"
                       "<range><low>100</low><high>3000</high></range></parameter>");
    std::vector<TCbCall> calls;
    EXPECT_EQ(f.CheckValue(std::string("abc"), Recorder(calls), invalid, ','), "183.3");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].out, "183,3");
}

// A number that became 0 is never the same number as the one typed, however small ("1e-30"
// kept as "0" is said); the device's float holds nothing but 0 below its smallest amount.
TEST(ParaHelper, ANumberThatBecameZeroIsAnotherNumber)
{
    for (const char* small : {"1e-30", "0.0000000001", "-1e-12", "1e-320"}) {
        EXPECT_FALSE(SameNumberText(small, "0")) << small;
        EXPECT_FALSE(SameNumberText("0", small)) << small;
    }
    EXPECT_TRUE(SameNumberText("0", "-0"));
    EXPECT_TRUE(SameNumberText("0,5", "0.50000"));
    EXPECT_TRUE(SameNumberText("1e-30", "1e-30"));
    for (const double v : {1e-320, -1e-39, 1e-45})
        EXPECT_TRUE(BelowDeviceFloat(v)) << v;
    for (const double v : {0.0, -0.0, 1.2e-38, -1e-30, 1e30})
        EXPECT_FALSE(BelowDeviceFloat(v)) << v;
}

// A float limited to +-1e308: what no float holds ("1e999", "nan", "inf", the limit itself) is
// stored as the limit in the number format's exponent form, which reads back as the same number,
// not as a text of 309 digits; the limits reach the callback in the same form.
TEST(ParaHelper, AFloatBeyondTheFloatRangeIsStoredWithAnExponent)
{
    const char* xml = "<parameter id='1'><type>Float</type><value>5</value><default>1e308</default>"
                      "<range><low>-1e308</low><high>1e308</high></range></parameter>";
    const struct {
        const char* In;
        const char* Out;
        bool Invalid;
    } cases[] = {{"1e999", "1E308", true}, {"nan", "1E308", true}, {"inf", "1E308", true},
                 {"1e308", "1E308", false}, {"-1e308", "-1E308", false}, {"-2.5e300", "-2.5E300", false},
                 {"3.5", "3.5", false}};
    for (const auto& c : cases) {
        TGridRow r = RowOf(xml);
        std::vector<TCbCall> calls;
        bool invalid = false;
        const std::string out = r.CheckValue(std::string(c.In), Recorder(calls), invalid);
        EXPECT_EQ(out, c.Out) << c.In;
        EXPECT_EQ(invalid, c.Invalid) << c.In;
        double back = 0;
        EXPECT_TRUE(ParseFloatText(out, '.', back)) << out;
        EXPECT_EQ(back, TagFloat(r.RowVal)) << c.In;
        if (c.Invalid) {
            ASSERT_EQ(calls.size(), 1u) << c.In;
            EXPECT_EQ(calls[0].mn, "-1E308");
            EXPECT_EQ(calls[0].mx, "1E308");
            EXPECT_EQ(calls[0].def, "1E308");
        }
    }
    EXPECT_EQ(FormatFloat5(-1.5e300, ','), "-1,5E300");
    // what a float holds keeps its digits
    EXPECT_EQ(FormatFloat5(3.4028234663852886e38), "340282346638528859811704183484516925440");
}

TEST(ParaHelper, SecretNeverReachesTheCallbackInClear)
{
    TGridRow r = RowOf("<parameter id='1'><type>secret</type><value>x</value><range><high>4</high></range></parameter>");
    std::vector<TCbCall> calls;
    bool invalid = false;
    EXPECT_EQ(r.CheckValue(std::string("a<b&c"), Recorder(calls), invalid), "a&lt");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].in, "*****");
    EXPECT_EQ(calls[0].out, "****");
}

TEST(ParaHelper, ChangeListKeepsTheFirstValueAndForgetsAReturn)
{
    pugi::xml_document d;
    ASSERT_TRUE(d.load_string("<g id='7'><parameter id='9'><type>Float</type><value>1</value></parameter>"
                              "<datapoint id='8'><rec/></datapoint></g><h id='6'><parameter id='9'><value>1</value>"
                              "</parameter></h>"));
    TChangeList cl;
    TGridRow r;
    pugi::xml_node p = d.child("g").child("parameter");
    ASSERT_TRUE(GetGridRow(1, "7", p, r, nullptr, cl));
    bool inv = false;
    auto enter = [&](const char* text) {
        const std::string kept = r.CheckValue(std::string(text), nullptr, inv);
        WriteLeafValue(p, kept, r.Equal, r.RowTyp, cl);
    };
    enter("2");
    enter("3");
    ASSERT_EQ(cl.size(), 1u);
    EXPECT_EQ(cl.at("97").OriVal, "1");
    ASSERT_TRUE(GetGridRow(1, "7", p, r, nullptr, cl));
    EXPECT_EQ(TagFloat(r.RowPar), 1);
    enter("1");
    EXPECT_TRUE(cl.empty()) << "back at the value as read";
    EXPECT_EQ(GetNodeValue(p, "value"), "1");

    // Same ID under another parent: its own entry. A datapoint writes into its empty rec.
    pugi::xml_node q = d.child("h").child("parameter");
    WriteLeafValue(q, "5", false, grtText, cl);
    WriteLeafValue(d.child("g").child("datapoint"), "1", false, grtDatapoint, cl);
    EXPECT_EQ(cl.count("96"), 1u);
    EXPECT_EQ(cl.count("87"), 1u);
    EXPECT_EQ(GetNodeValue(d, "//datapoint/rec"), "1");
}

TEST(ParaHelper, GpsMask)
{
    EXPECT_TRUE(IsGpsPosText("N49.12345678E11.12345678"));
    EXPECT_TRUE(IsGpsPosText("S90W180"));
    EXPECT_FALSE(IsGpsPosText("N91.1E11.1"));
    EXPECT_FALSE(IsGpsPosText("N49.123456789E11.1"));
}

// ---------------------------------------------------------------------------------------------
// Transformer block and display conversions

TEST(ParaHelper, TransformerFactors)
{
    TWandlerRec w;
    w.WFU1 = 100, w.WFU2 = 100, w.WFU3 = 100, w.WFU4 = 50;
    w.WFI1 = w.WFI2 = w.WFI3 = w.WFI4 = 1;
    ASSERT_TRUE(w.CalcInputs());
    EXPECT_EQ(w.WLFU, 100);
    EXPECT_EQ(w.WLKFU1, 1);
    EXPECT_EQ(w.WLKFU3, 1);
    EXPECT_EQ(w.WLKFU4, 0.5f);
    w.CalcOutputs();
    EXPECT_EQ(w.WFU4, 50);

    w.WFU1 = -200, w.WFU2 = 100, w.WFU3 = 100, w.WFU4 = 100;
    ASSERT_TRUE(w.CalcInputs());
    EXPECT_EQ(w.WLFU, 200);
    EXPECT_EQ(w.WLKFU1, -1);
    EXPECT_EQ(w.WLKFU2, 0.5f);

    TWandlerRec z = w;
    z.WFU1 = z.WFU2 = z.WFU3 = z.WFU4 = 0;
    EXPECT_FALSE(z.CalcInputs()) << "no ratio from factors that are all 0";
    EXPECT_EQ(z.WLFU, 200);
}

// A scale past its range is taken at the end it passed; the secondary follows so that the primary
// voltage reproduces what was entered.
TEST(ParaHelper, ScaleClampedKeepsThePrimaryVoltage)
{
    struct Case {
        const char* Name;
        uint8_t Form;
        double Entered;
        float Ratio;
        float Scale, Secondary;  // expected
    };
    const Case cases[] = {
        {"four-wire above", nf4L3Pf, 575, 1, 200, 287.5f},
        {"four-wire below", nf4L1ph, 23, 1, 50, 46},
        {"three-wire above", nf3L, 1000, 1, 200, 500},
        {"with a ratio", nf4L3Pf, 57500, 100, 200, 287.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TWandlerRec w;
        w.Netzform = c.Form;
        w.SekNennSpannung = 230;
        w.WLFU = c.Ratio;
        if (c.Form == nf3L) w.SekNennSpannung = 100;
        ASSERT_TRUE(w.NennspannungChange(c.Entered));
        ASSERT_TRUE(w.ClampScale(50, 200));
        EXPECT_EQ(w.NormLLSp, c.Scale);
        EXPECT_NEAR(w.SekNennSpannung, c.Secondary, 1e-3);
        w.CalcOutputs();
        EXPECT_NEAR(c.Form == nf3L ? w.NennSpannungLL : w.NennSpannungLL / std::sqrt(3.0), c.Entered,
                    c.Entered * 1e-5);
    }
    TWandlerRec none;
    none.NormLLSp = 300;
    EXPECT_FALSE(none.ClampScale(50, 200)) << "no secondary without a ratio";
    EXPECT_EQ(none.NormLLSp, 300);
}

TEST(ParaHelper, NominalVoltageAndNetworkForm)
{
    TWandlerRec w;
    w.Netzform = nf4L3Pf;
    w.SekNennSpannung = 100;
    w.WLFU = 100;
    ASSERT_TRUE(w.NennspannungChange(230));
    EXPECT_EQ(FormatFloat5(w.NormLLSp), "2.3");
    w.CalcOutputs();
    EXPECT_EQ(FormatFloat5(w.NennSpannungLL), "398.372");

    w.Netzform = nf3L;
    ASSERT_TRUE(w.NennspannungChange(400));
    EXPECT_EQ(FormatFloat5(w.NormLLSp), "4");

    TWandlerRec g = w;
    g.SekNennSpannung = 0;
    EXPECT_FALSE(g.NennspannungChange(230)) << "no scale without a secondary voltage";

    w.Netzform = nf3L;
    w.SwitchNetzform(nf4L3Pf);
    EXPECT_EQ(w.NennSpannungLE, 230);
    EXPECT_EQ(w.NennSpannungLL, 398.372f);
    EXPECT_EQ(w.WFU1, 1);
    EXPECT_EQ(w.NormLLSp, 100);
    w.SwitchNetzform(nf3L);
    EXPECT_EQ(w.NennSpannungLL, 100);
    EXPECT_EQ(w.SekNennSpannung, 100);
}

TEST(ParaHelper, RecorderDisplayConversions)
{
    EXPECT_EQ(PercentToAmp(50, 5, ','), "2,5");
    EXPECT_EQ(AmpToPercent("2.5", 5), "50");
    EXPECT_EQ(AmpToPercent("2.5", 0), "") << "no nominal current: nothing to store";
    // A current of seven decimals goes as the five the field shows, also where the percent holds
    // finer steps (5 A nominal: 1e-5 % is 5e-7 A): the device holds 3,12346 A, not 3,1234565 A.
    for (const auto& [typed, nominal] : {std::pair{"3.1234567", 5.0}, {"0,0000149", 5.0}, {"1234.5678912", 60.0}}) {
        const std::string pct = AmpToPercent(typed, nominal);
        const std::string shown = PercentToAmp(MyStrToFloatDef(pct, 0), nominal);
        // within half a step of the percent, or the precision of the float the device keeps
        const double held = MyStrToFloatDef(pct, 0) * nominal / 100;
        EXPECT_NEAR(held, MyStrToFloatDef(shown, 0), std::max(nominal / 100 * 0.5e-5, 1.2e-7 * std::fabs(held)) + 1e-12)
            << typed << " as " << pct << " %, shown " << shown;
    }
    EXPECT_EQ(OsciLenToMs(10240, 10240), "1000");
    EXPECT_EQ(OsciMsToLen("500", 10240), "5120");
    EXPECT_EQ(OsciLenToMs(10240, 0), "Check ME");
    EXPECT_EQ(OsciMsToLen("500", 0), "");
    EXPECT_EQ(TrmsLenToMs(100, 50), "1000");
    EXPECT_EQ(TrmsMsToLen("200", 50), "20");
    EXPECT_EQ(TrmsLenToMs(100, 0), "Check ME");
}

// A link planted at the set's name (to another file, or dangling) is replaced by the saved set,
// never written through: the file it points to stays as it was, a dangling one's is never made.
TEST(ParaDoc, SaveReplacesALinkAtTheNameNeverWritingThroughIt)
{
    test::TempDir tmp;
    TParaDoc doc;
    std::string err;
    ASSERT_TRUE(doc.LoadString("<device><group id='1'><parameter id='2'><value>a</value></parameter></group></device>", err));
    const std::filesystem::path victim = tmp.dir / "victim", missing = tmp.dir / "missing";
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
        test::WriteFile(victim, "precious");
        const std::filesystem::path fn = tmp.dir / (dangling ? "d.xml" : "l.xml");
        std::filesystem::create_symlink(dangling ? missing : victim, fn);
        // another user's link (the user's own links are written through): making one needs root
        if (::geteuid() != 0) GTEST_SKIP() << "making another user's link needs root";
        ASSERT_EQ(::lchown(fn.c_str(), 65534, 65534), 0);
        ASSERT_TRUE(doc.SaveFile(fn.string()));
        EXPECT_FALSE(std::filesystem::is_symlink(fn));
        EXPECT_NE(test::Slurp(fn).find("<parameter id=\"2\">"), std::string::npos);
        EXPECT_EQ(test::Slurp(victim), "precious");
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(missing)));
    }
}

// The tree's reading of the set is kept while the set stays as it is, and read again after any
// way the set can change: written through the document, a write told to it, elements removed
// (Reindex) or another set loaded; a copy that shares the set hears of a change through the other.
TEST(ParaDoc, BranchesAreKeptUntilTheSetChanges)
{
    const auto set = [](const char* level) {
        return fmt::format("<device><system><setup name='sys'><swmodule id='11'>"
                           "<group id='21'><parameter id='101'><visibility>{}</visibility></parameter>"
                           "<datapoint id='102'><visibility>9</visibility></datapoint></group>"
                           "<group id='22'><property id='103'><value>x</value></property></group>"
                           "<group id='23'><group id='24'><parameter id='104'><visibility>x</visibility></parameter>"
                           "</group></group></swmodule></setup></system></device>",
                           level);
    };
    TParaDoc doc;
    std::string err;
    ASSERT_TRUE(doc.LoadString(set("1"), err)) << err;
    const std::shared_ptr<const TParaBranches> first = doc.Branches();
    ASSERT_EQ(first->size(), 6u);
    // the set, module 11, its groups 21, 22 and 23, and 24 below 23
    const TParaBranches& b = *first;
    EXPECT_EQ(b[0].Kids, std::vector<uint32_t>{1});
    EXPECT_EQ(b[1].Kids, (std::vector<uint32_t>{2, 3, 4}));
    EXPECT_EQ(b[4].Kids, std::vector<uint32_t>{5});
    EXPECT_FALSE(b[1].Group);
    EXPECT_TRUE(b[2].Group);
    EXPECT_EQ(b[2].LeafLevel, 1) << "the lowest of its leaves";
    EXPECT_EQ(b[2].ClickKind, 2) << "the last leaf's kind";
    EXPECT_EQ(b[3].LeafLevel, CParaNoLevel) << "a leaf without a level never shows";
    EXPECT_EQ(b[3].ClickKind, 1);
    EXPECT_EQ(b[4].ClickKind, 0) << "only a group below";
    EXPECT_EQ(b[4].LeafLevel, CParaNoLevel);
    EXPECT_EQ(b[5].LeafLevel, 0) << "a level that is no number reads as 0";
    EXPECT_EQ(doc.Branches(), first) << "kept while nothing changed";

    const auto levelOf21 = [&doc] { return (*doc.Branches())[2].LeafLevel; };
    const auto write = [](const pugi::xml_node& n, const char* level) {
        FirstDescendant(n, "visibility").first_child().set_value(level);
    };
    // Written through the writable document.
    write(doc.Doc().document_element(), "0");
    EXPECT_EQ(levelOf21(), 0);
    // Written through a node, and told.
    const TParaDoc copy = doc;
    write(doc.Find(101), "2");
    copy.Branches();
    doc.Changed();
    EXPECT_EQ(levelOf21(), 2);
    EXPECT_EQ((*copy.Branches())[2].LeafLevel, 2) << "the copy shares the set";
    // A group removed, as sending removes deselected modules.
    const std::shared_ptr<const TParaBranches> before = doc.Branches();
    doc.Find(22).parent().remove_child(doc.Find(22));
    doc.Reindex();
    EXPECT_EQ(doc.Branches()->size(), 5u);
    EXPECT_EQ(before->size(), 6u) << "one held by a caller stays whole";
    // Another set.
    ASSERT_TRUE(doc.LoadString(set("7"), err)) << err;
    EXPECT_EQ(levelOf21(), 7);
    // No set element: nothing to show.
    ASSERT_TRUE(doc.LoadString("<device><group id='1'/></device>", err)) << err;
    EXPECT_TRUE(doc.Branches()->empty());
}
