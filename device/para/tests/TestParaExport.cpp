// The change export's pruning, the CSV cells and the count of recorded datapoints.
#include "ParaExport.h"
#include "ParaReset.h"

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <sstream>

using namespace mv;

// These tests feed small inline XML sets to the export and reset functions and compare what comes
// back. Pruning, secret removal and resetting edit the pugixml document in place, so the checks
// read the same document after the call; the CSV and counting functions are judged by their return
// value or exception. Pruning and resetting also work with a change list, whose keys join an
// element's ID and its parent's ID. Each test builds its own document and needs no other test to
// have run.
TEST(ParaExportDoc, PruningKeepsTheChangedParametersAndTheirAncestors)
{
    pugi::xml_document d;
    ASSERT_TRUE(d.load_string(
        "<device name=\"MVI\"><system><setup name=\"sys\">"
        "<swmodule id=\"10\" name=\"a\"><group id=\"20\">"
        "<parameter id=\"1\"><type>Integer</type><value>5</value></parameter>"
        "<parameter id=\"2\"><type>Integer</type><value>6</value></parameter>"
        "</group><group id=\"21\"><parameter id=\"3\"><value>7</value></parameter></group></swmodule>"
        "<swmodule id=\"11\"><group id=\"22\"><datapoint id=\"4\"><rec>1</rec></datapoint></group></swmodule>"
        "</setup></system></device>"));
    // The key is the element's ID followed directly by its parent's: parameter 2 in group 20 gives
    // "220", datapoint 4 in group 22 gives "422". The third argument of the record is the original
    // value. Parameters 1 and 3 have no entry, so 1 is dropped alone, while 3 takes its emptied
    // group 21 along.
    TChangeList changes;
    changes["220"] = ChangeListRec("2", "20", "1");
    changes["422"] = ChangeListRec("4", "22", "0");
    PruneToChanges(d.child("device").child("system"), changes);
    std::ostringstream out;
    // Raw format adds no indentation or line breaks, so the result can be compared as one exact
    // string, attributes and element order included.
    d.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    EXPECT_EQ(out.str(),
              "<device name=\"MVI\"><system><setup name=\"sys\">"
              "<swmodule id=\"10\" name=\"a\"><group id=\"20\">"
              "<parameter id=\"2\"><type>Integer</type><value>6</value></parameter>"
              "</group></swmodule>"
              "<swmodule id=\"11\"><group id=\"22\"><datapoint id=\"4\"><rec>1</rec></datapoint></group></swmodule>"
              "</setup></system></device>");
    // Nothing changed: nothing is left below the element.
    PruneToChanges(d.child("device").child("system"), {});
    EXPECT_FALSE(d.child("device").child("system").first_child());
}

TEST(ParaExportDoc, SecretsLeaveTheFile)
{
    pugi::xml_document d;
    ASSERT_TRUE(d.load_string("<s><group id=\"1\"><parameter id=\"2\"><type>secret</type><value>pw</value></parameter>"
                              "<parameter id=\"3\"><type>Text</type><value>t</value></parameter></group></s>"));
    // The type decides, and the whole parameter goes, not just its value.
    RemoveSecrets(d);
    EXPECT_FALSE(d.select_node("//parameter[@id='2']"));
    EXPECT_TRUE(d.select_node("//parameter[@id='3']"));
}

TEST(ParaExportDoc, CsvCells)
{
    // A leading "=", "+", "-" or "@" would make a spreadsheet read the cell as a formula, so an
    // apostrophe goes in front, unless the text is a plain signed number: "+7" and "-3,5" stay,
    // "+49 911" and a lone "-" do not. A semicolon or a quote puts the cell in quotes and doubles
    // inner quotes. The apostrophe ends up inside them, so "=a;b" starts with a quote, then the
    // apostrophe.
    const std::pair<const char*, const char*> cases[] = {
        {"Umspannwerk", "Umspannwerk"}, {"", ""},           {"=1+2", "'=1+2"},     {"+49 911", "'+49 911"},
        {"@SUM(A1)", "'@SUM(A1)"},      {"-", "'-"},        {"-3,5", "-3,5"},      {"+7", "+7"},
        {"a;b", "\"a;b\""},             {"x\"y", "\"x\"\"y\""}, {"=a;b", "\"'=a;b\""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(CsvCell(in), want) << in;
}

TEST(ParaExportDoc, CountOfRecordedDatapoints)
{
    struct Case {
        const char* name;
        const char* xml;
        int count;  // -1: refused
    };
    // A flag counts as "1" or as "TRUE" in any of the spellings tried here. In the nested case the
    // outer group names 30 as mandatory, which also shuts out the group 30 deeper inside group 31,
    // leaving only datapoint 2.
    const Case cases[] = {
        {"flags of every kind",
         "<group id=\"9\"><datapoint id=\"1\"><rec>1</rec></datapoint><datapoint id=\"2\"><rec>0</rec></datapoint>"
         "<datapoint id=\"3\"><rec>TRUE</rec></datapoint><datapoint id=\"4\"><rec>false</rec></datapoint></group>",
         2},
        {"nested groups count, mandatory ones not",
         "<group id=\"9\"><mandatory>30</mandatory><group id=\"30\"><datapoint id=\"1\"><rec>1</rec></datapoint>"
         "</group><group id=\"31\"><datapoint id=\"2\"><rec>1</rec></datapoint><group id=\"30\"><datapoint id=\"3\">"
         "<rec>1</rec></datapoint></group></group></group>",
         1},
        {"only in a mandatory group",
         "<group id=\"9\"><mandatory>30</mandatory><group id=\"30\"><datapoint id=\"1\"><rec>1</rec></datapoint>"
         "</group></group>",
         0},
        {"no truth value", "<group id=\"9\"><datapoint id=\"1\"><rec>vielleicht</rec></datapoint></group>", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pugi::xml_document d;
        ASSERT_TRUE(d.load_string(c.xml));
        if (c.count < 0)
            EXPECT_THROW(CountRecordedDatapoints(d.child("group")), EParaConvertError);
        else
            EXPECT_EQ(CountRecordedDatapoints(d.child("group")), c.count);
    }
}

TEST(ParaResetDoc, ValuesGoBackToTheirDefaults)
{
    pugi::xml_document d;
    // Values that must stay: 50 in module 4261413829, 3 because it differs from its default only
    // in case, 4 because its value is empty, 5 because its default is empty, and 9 because its
    // module is spelt "SWModule". The spellings "Parameter" and "GROUP" do not protect 7 and 8.
    ASSERT_TRUE(d.load_string(
        "<device><system><setup name=\"sys\">"
        "<swmodule id=\"4261413829\"><group id=\"5\">"
        "<parameter id=\"50\"><value>10.0.0.5</value><default>192.168.1.100</default></parameter></group></swmodule>"
        "<swmodule id=\"10\"><group id=\"20\">"
        "<parameter id=\"1\"><value>7</value><default>7</default></parameter>"
        "<parameter id=\"2\"><value>9</value><default>5</default></parameter>"
        "<parameter id=\"3\"><value>abc</value><default>ABC</default></parameter>"
        "<parameter id=\"4\"><value></value><default>5</default></parameter>"
        "<parameter id=\"5\"><value>8</value><default></default></parameter>"
        "<datapoint id=\"6\"><rec>1</rec><default>0</default></datapoint>"
        "<Parameter id=\"7\"><value>2</value><default>1</default></Parameter>"
        "<GROUP id=\"21\"><parameter id=\"8\"><value>2</value><default>1</default></parameter></GROUP>"
        "</group></swmodule>"
        "<SWModule id=\"11\"><group id=\"22\"><parameter id=\"9\"><value>2</value><default>1</default></parameter>"
        "</group></SWModule></setup></system></device>"));
    TChangeList changes;
    changes["220"] = ChangeListRec("2", "20", "5");   // edited away from its default before
    changes["720"] = ChangeListRec("7", "20", "3");   // edited, original not the default
    ResetToDefaults(d, changes);
    const std::pair<const char*, const char*> values[] = {
        {"50", "10.0.0.5"}, {"1", "7"}, {"2", "5"}, {"3", "abc"}, {"4", ""}, {"5", "8"}, {"7", "1"}, {"8", "1"}, {"9", "2"}};
    // The step to value takes direct children only, so ID 5 finds the parameter and not the group
    // that shares its number.
    for (const auto& [id, v] : values)
        EXPECT_EQ(GetNodeValue(d, fmt::format("//*[@id='{}']/value", id).c_str()), v) << id;
    EXPECT_EQ(GetNodeValue(d, "//*[@id='6']/rec"), "0");
    // Back at the original: the entry goes; a new change keeps what was there; an older entry
    // keeps its original.
    EXPECT_FALSE(changes.count("220"));
    // Stops the test here if the entry is missing, since at() would throw on the next line.
    ASSERT_TRUE(changes.count("620"));
    EXPECT_EQ(changes.at("620").OriVal, "1");
    EXPECT_EQ(changes.at("720").OriVal, "3");
    ASSERT_TRUE(changes.count("821"));
    EXPECT_EQ(changes.at("821").OriVal, "2");
    // The three are 620, 720 and 821; a leaf left as it was adds no entry.
    EXPECT_EQ(changes.size(), 3u);
    // No "sys": nothing happens.
    pugi::xml_document none;
    ASSERT_TRUE(none.load_string("<device/>"));
    TChangeList empty;
    ResetToDefaults(none, empty);
    EXPECT_TRUE(empty.empty());
}
