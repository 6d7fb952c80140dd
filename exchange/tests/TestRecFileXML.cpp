// Structure and language files: version, lookups by id, symbol and text lists, the language
// lists filled on a worker thread, the structure dictionary.
#include <gtest/gtest.h>

#include <filesystem>

#include "FileReadOut.h"
#include "support/RecFileWriter.h"

using namespace mv;
using namespace mv::rectest;

namespace {

class RecFileXML : public ::testing::Test {
protected:
    void SetUp() override
    {
        FLang = FDir.Path("lang.xml");
        WriteFile(FLang, LanguageXml({{17039395, "Spannungseinbruch", "dip"},
                                      {17039377, "Langsame Spannungsänderung", ""},
                                      {255, "Zweihundertfünfundfünfzig", "x255"}}));
    }
    TTempDir FDir;
    std::string FLang;
};

}  // namespace

TEST_F(RecFileXML, VersionAndLookups)
{
    TBaseXML x;
    x.SetLangFile(FDir.Path("missing.xml"));
    EXPECT_EQ(x.XMLDoc(), nullptr);
    EXPECT_EQ(x.VerNum(), 0);
    EXPECT_FALSE(x.IdToNode(255));

    x.SetLangFile(FLang);
    EXPECT_EQ(x.VerNum(), 123);
    EXPECT_EQ(x.XMLFN(), FLang);
    EXPECT_TRUE(x.IdToNode(255));
    EXPECT_FALSE(x.IdToNode(256));
    EXPECT_EQ(x.GetSubValue(x.IdToNode(255), "SHORT"), "x255");
    EXPECT_EQ(x.GetSubValue(pugi::xml_node(), "short"), "");

    std::vector<std::string> lst;
    EXPECT_TRUE(x.GetMvClsSym(17039395, lst));
    EXPECT_FALSE(x.GetMvClsSym(17039377, lst));  // no short: an empty line, answered from it next time
    EXPECT_FALSE(x.GetMvClsSym(17039377, lst));
    EXPECT_FALSE(x.GetMvClsSym(4711, lst));
    EXPECT_EQ(lst, (std::vector<std::string>{"17039395=dip", "17039377=", "4711="}));

    // A file that is no XML leaves the loaded document.
    const std::string bad = FDir.Path("bad.xml");
    WriteFile(bad, std::string("<lang><obj id='1'>"));
    TReadResult res;
    x.SetLangFile(bad, &res);
    EXPECT_EQ(res.Outcome, roBad);
    EXPECT_EQ(x.XMLFN(), FLang);
    EXPECT_TRUE(x.IdToNode(255));

    const std::string single = FDir.Path("single.xml");
    WriteFile(single, std::string("<lang><revision>Revision</revision></lang>"));
    x.SetLangFile(single);
    EXPECT_EQ(x.VerNum(), 0);
}

TEST_F(RecFileXML, TextList)
{
    const std::string fn = FDir.Path("t.xml");
    WriteFile(fn, std::string(R"(<system><struct id="7"><TEXT>Sieben</TEXT></struct><struct id="8"/></system>)"));
    TBaseXML x;
    x.SetLangFile(fn);
    std::vector<std::string> lst;
    x.FillTxtLst(7, lst);
    x.FillTxtLst(7, lst);
    x.FillTxtLst(8, lst);
    EXPECT_EQ(lst, std::vector<std::string>{"7=Sieben"});
}

TEST_F(RecFileXML, LanguageListsOnAWorkerThread)
{
    TXMLLangu l;
    EXPECT_EQ(l.IdToText(255u), "FF");  // before the lists are complete
    EXPECT_EQ(l.IdToText("no number"), "0");
    l.SetLangFile(FLang);
    l.XMLtoLst(true, "de");
    l.WaitLists();
    ASSERT_TRUE(l.LstDone());
    EXPECT_EQ(l.IdToText(255u), "Zweihundertfünfundfünfzig");
    EXPECT_EQ(l.IdToShort("17039395"), "dip");
    EXPECT_EQ(l.IdToShort(17039377u), "1040011");  // no symbol: the hexadecimal id
    EXPECT_EQ(l.XMLDoc(), nullptr);                // released once the lists are filled

    // A second load replaces both lists.
    l.SetLangFile(FLang);
    l.XMLtoLst(false, "en");
    EXPECT_EQ(l.LangLst().size(), 3u);
    EXPECT_EQ(l.ShortLst().size(), 2u);
    EXPECT_EQ(l.IdToText(255u), "Zweihundertfünfundfünfzig (en)");

    // Another language without a new SetLangFile: the file is read again.
    l.XMLtoLst(true, "de");
    l.WaitLists();
    EXPECT_EQ(l.IdToText(255u), "Zweihundertfünfundfünfzig");
    EXPECT_EQ(l.LangLst().size(), 3u);
    EXPECT_EQ(l.ShortLst().size(), 2u);
    EXPECT_EQ(l.XMLDoc(), nullptr);

    // The file gone: the lists of the last call stay.
    std::filesystem::remove(FLang);
    l.XMLtoLst(false, "en");
    EXPECT_TRUE(l.LstDone());
    EXPECT_EQ(l.IdToText(255u), "Zweihundertfünfundfünfzig");
}

TEST_F(RecFileXML, WorkerIsJoinedWhenTheObjectGoes)
{
    // Many objects dying while their worker may still run; the sanitizers catch a worker that
    // outlives its object.
    for (int i = 0; i < 20; ++i) {
        TXMLLangu l;
        l.SetLangFile(FLang);
        l.XMLtoLst(true, "de");
        l.SetLangFile(FLang);
        l.XMLtoLst(true, "en");
    }
}

TEST_F(RecFileXML, StructureDictionary)
{
    const std::string fn = FDir.Path("s.xml"), dup = FDir.Path("dup.xml");
    WriteFile(fn, std::string(R"(<system><struct id="1"/><struct id="x"/><Struct id="3"/><struct id="4294967298"/></system>)"));
    WriteFile(dup, std::string(R"(<system><struct id="5"/><struct id="5"/></system>)"));
    TStrucXML s;
    s.CreateStrucList();
    ASSERT_NE(s.StrucList(), nullptr);
    EXPECT_TRUE(s.StrucList()->empty());
    s.SetLangFile(fn);
    EXPECT_EQ(s.StrucList(), nullptr);  // a new document drops the old nodes
    s.CreateStrucList();
    ASSERT_NE(s.StrucList(), nullptr);
    EXPECT_EQ(s.StrucList()->size(), 3u);  // ids 1, 0 (no number), 2 (low 32 bits)
    EXPECT_TRUE(s.StrucList()->count(0));
    EXPECT_TRUE(s.StrucList()->count(2));
    EXPECT_FALSE(s.StrucList()->count(3));

    s.SetLangFile(dup);
    EXPECT_THROW(s.CreateStrucList(), EStrucXMLError);
    std::vector<std::string> sl;
    TXMLLangu l;
    TReadResult res;
    ReadEventDetail(TRecSource(TByteSpan()), 0, 5, sl, s, l, &res);
    EXPECT_EQ(s.StrucList(), nullptr);
    EXPECT_EQ(res.Outcome, roBad);
    EXPECT_TRUE(sl.empty());
}
