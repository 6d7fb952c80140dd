#include "MvIniFile.h"
#include "MvIniHelpers.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "MvTestSupport.h"
#include <iterator>

using namespace mv;
using mv::test::Slurp;
using mv::test::TempDir;
namespace fs = std::filesystem;

namespace {

void Spit(const std::string& fn, const std::string& bytes)
{
    std::ofstream(fn, std::ios::binary) << bytes;
}

const char* kSample =
    "; product settings\r\n"
    "[PROGRAM]\r\n"
    "Name = Morvane Lite \r\n"
    "Port=5040\r\n"
    "Hex=$FF\r\n"
    "Neg=-12\r\n"
    "Bad=12a\r\n"
    "Freq=49.95\r\n"
    "Url=a=b=c\r\n"
    "\r\n"
    "[Device]\r\n"
    "port=1\r\n"
    "Port=2\r\n";

} // namespace

TEST(IniFile, ReadsKeysAndSectionsWithoutRegardToCase)
{
    TMvIniFile ini;
    ini.SetText(kSample);
    EXPECT_TRUE(ini.SectionExists("program"));
    EXPECT_EQ(ini.ReadString("program", "NAME", "x"), "Morvane Lite");
    EXPECT_EQ(ini.ReadString("PROGRAM", "Url", ""), "a=b=c");
    EXPECT_EQ(ini.ReadString("PROGRAM", "missing", "def"), "def");
    EXPECT_EQ(ini.ReadString("nosection", "Port", "def"), "def");
    EXPECT_EQ(ini.ReadInteger("Program", "port", 0), 5040);
    EXPECT_EQ(ini.ReadInteger("Program", "hex", 0), 255);
    EXPECT_EQ(ini.ReadInteger("Program", "neg", 0), -12);
    EXPECT_EQ(ini.ReadInteger("Program", "bad", 7), 7);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Program", "freq", 0), 49.95);
    EXPECT_TRUE(ini.ReadBool("Program", "port", false));
    EXPECT_FALSE(ini.ReadBool("Program", "bad", false));
    // the first of two equal keys wins
    EXPECT_EQ(ini.ReadInteger("device", "PORT", 0), 1);
    EXPECT_EQ(ini.ReadSection("Device"), (std::vector<std::string>{"port"}));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"PROGRAM", "Device"}));
    EXPECT_EQ(ini.ReadSectionValues("device"), (std::vector<std::string>{"port=1", "Port=2"}));
}

TEST(IniFile, WritesInPlaceAndKeepsOrderAndComments)
{
    TMvIniFile ini;
    ini.SetText(kSample);
    ini.WriteString("program", "port", "5041");
    ini.WriteString("Program", "New", "v");
    ini.WriteInteger("Extra", "N", 3);
    ini.WriteBool("Extra", "On", true);
    const std::string expect =
        "; product settings\r\n"
        "[PROGRAM]\r\n"
        "Name = Morvane Lite \r\n"
        "Port=5041\r\n"
        "Hex=$FF\r\n"
        "Neg=-12\r\n"
        "Bad=12a\r\n"
        "Freq=49.95\r\n"
        "Url=a=b=c\r\n"
        "New=v\r\n"
        "\r\n"
        "[Device]\r\n"
        "port=1\r\n"
        "Port=2\r\n"
        "\r\n"
        "[Extra]\r\n"
        "N=3\r\n"
        "On=1\r\n";
    EXPECT_EQ(ini.GetText(), expect);

    ini.DeleteKey("DEVICE", "port"); // both lines of the key
    EXPECT_FALSE(ini.ValueExists("Device", "Port"));
    EXPECT_TRUE(ini.SectionExists("Device"));
    ini.EraseSection("program");
    EXPECT_FALSE(ini.SectionExists("PROGRAM"));
    EXPECT_EQ(ini.GetText(), "; product settings\r\n[Device]\r\n\r\n[Extra]\r\nN=3\r\nOn=1\r\n");
}

TEST(IniFile, LineBreaksInWrittenTextsCannotAddLines)
{
    TMvIniFile ini;
    ini.WriteString("S", "Name", "x\r\n[Evil]\r\nKey=1");
    ini.WriteString("S\nT", "K\nL", "v");
    TMvIniFile again;
    again.SetText(ini.GetText());
    EXPECT_EQ(again.ReadSections(), (std::vector<std::string>{"S", "S T"}));
    EXPECT_EQ(again.ReadString("S", "Name", ""), "x  [Evil]  Key=1");
    EXPECT_EQ(again.ReadString("S T", "K L", ""), "v");
}

TEST(IniFile, FileEncodingsAreReadAndKeptOnWriting)
{
    TempDir tmp;
    struct Case {
        const char* name;
        std::string bytes;
        TIniEncoding enc;
    } cases[] = {
        {"utf8.ini", "[S]\nK=Grüße\n", TIniEncoding::Utf8},
        {"bom.ini", "\xEF\xBB\xBF[S]\nK=Grüße\n", TIniEncoding::Utf8Bom},
        {"ansi.ini", "[S]\nK=Gr\xFC\xDF" "e\n", TIniEncoding::Ansi},
        {"utf16.ini", std::string("\xFF\xFE[\0S\0]\0\n\0K\0=\0G\0r\0\xFC\0\xDF\0e\0\n\0", 26), TIniEncoding::Utf16LE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Spit(tmp / c.name, c.bytes);
        TMvIniFile ini(tmp / c.name);
        EXPECT_EQ(ini.Encoding(), c.enc);
        EXPECT_EQ(ini.ReadString("s", "k", ""), "Grüße");
        ASSERT_TRUE(ini.UpdateFile());
        EXPECT_EQ(Slurp(tmp / c.name), c.bytes);
    }
}

TEST(IniFile, AutoUpdateWritesEveryChangeAndCreatesTheFile)
{
    TempDir tmp;
    const std::string fn = tmp / "new.ini";
    {
        TMvIniFile ini(fn, true);
        ini.WriteString("A", "x", "1");
    }
    EXPECT_EQ(Slurp(fn), "[A]\nx=1\n");
    TMvIniFile memOnly(fn);
    memOnly.WriteString("A", "x", "2");
    EXPECT_EQ(Slurp(fn), "[A]\nx=1\n");
    EXPECT_TRUE(memOnly.UpdateFile());
    EXPECT_EQ(TMvIniFile(fn).ReadString("a", "X", ""), "2");
    // a folder is no INI file
    TMvIniFile folder(tmp.dir.string());
    EXPECT_FALSE(folder.Reload());
    EXPECT_TRUE(folder.ReadSections().empty());
    // a file in a missing folder cannot be written
    TMvIniFile lost(tmp / "no/such/dir.ini");
    lost.WriteString("A", "x", "1");
    EXPECT_FALSE(lost.UpdateFile());
}

TEST(IniHelpers, SectionsKeysAndValuesByFileName)
{
    TempDir tmp;
    const std::string fn = tmp / "panel.ini";
    Spit(fn, "[Net]\nA=192.168.0.1\nB=10.0.0.1\nC=x=y\n[Other]\nA=1\nZ=2\n");

    EXPECT_TRUE(DeleteIniValue(fn, "net", "10.0"));
    EXPECT_FALSE(TMvIniFile(fn).ValueExists("Net", "B"));
    EXPECT_TRUE(TMvIniFile(fn).ValueExists("Net", "A"));
    EXPECT_FALSE(DeleteIniValue(fn, "Net", "10.0"));
    EXPECT_FALSE(DeleteIniValue(fn, "Net", "X=Y")) << "the search is case-sensitive";

    EXPECT_EQ(ReadOneIniItem(fn, "NET", "c", "d"), "x=y");
    EXPECT_EQ(ReadOneIniItem(fn, "Net", "none", "d"), "d");
    EXPECT_EQ(ReadOneIniItem(tmp / "none.ini", "Net", "A", "d"), "");

    TIniList list{"stale"};
    ReadIniSectKeys(fn, list, {"Net", "Other"});
    EXPECT_EQ(list, (TIniList{"A", "C", "A", "Z"}));
    ReadIniSectItms(fn, "Other", list);
    EXPECT_EQ(list, (TIniList{"A=1", "Z=2"}));
    ReadIniSectItms(fn, "Missing", list);
    EXPECT_TRUE(list.empty());
    list = {"kept"};
    ReadIniSectItms(tmp / "none.ini", "Other", list);
    EXPECT_EQ(list, (TIniList{"kept"}));

    CopyIniSection(fn, "Other", "Copy");
    EXPECT_EQ(ReadOneIniItem(fn, "Copy", "Z", ""), "2");
    DeleteIniKeys(fn, "Copy", {"a", "none"});
    EXPECT_EQ(ReadOneIniItem(fn, "Copy", "A", "gone"), "gone");
    EXPECT_TRUE(EraseIniSection(fn, "copy"));
    EXPECT_FALSE(TMvIniFile(fn).SectionExists("Copy"));
    EXPECT_FALSE(EraseIniSection(tmp / "none.ini", "copy"));
    CopyIniSection(tmp / "none.ini", "a", "b");
    EXPECT_FALSE(std::filesystem::exists(tmp / "none.ini"));

    TMvIniFile ini(fn);
    EXPECT_TRUE(EmptyIniSection(ini, "NET"));
    EXPECT_TRUE(ini.ReadSection("Net").empty());
    EXPECT_TRUE(ini.ValueExists("Other", "A"));
}

TEST(IniHelpers, SaveItemsCreatesTheFileAndSplitsAtTheFirstEqualSign)
{
    TempDir tmp;
    const std::string fn = tmp / "items.ini";
    EXPECT_FALSE(SaveIniItems("", "S", {"a=1"}));
    EXPECT_TRUE(SaveIniItems(fn, "S", {"url=http://x/?a=b", "flag", "n=1"}));
    TMvIniFile ini(fn);
    EXPECT_EQ(ini.ReadString("S", "url", ""), "http://x/?a=b");
    EXPECT_TRUE(ini.ValueExists("S", "flag"));
    EXPECT_EQ(ini.ReadString("S", "flag", "d"), "");
    EXPECT_TRUE(SaveIniItems(tmp / "empty.ini", "S", {}));
    EXPECT_TRUE(std::filesystem::exists(tmp / "empty.ini"));
    EXPECT_THROW(SaveIniItems(tmp / "no/dir.ini", "S", {"a=1"}), EIniWriteError);
}

TEST(IniHelpers, SpaceOfDisk)
{
    std::string drive = "x";
    EXPECT_GT(SpaceOfDisk(std::filesystem::temp_directory_path().string() + "/not/yet/made", drive), 0);
    EXPECT_EQ(drive, "/");
    EXPECT_EQ(SpaceOfDisk("\\\\server\\share\\dir", drive), -1);
    EXPECT_EQ(drive, "\\\\server\\share");
    EXPECT_EQ(SpaceOfDisk("\\\\server", drive), -1);
    EXPECT_EQ(drive, "\\\\server");
    EXPECT_EQ(SpaceOfDisk("relative/dir", drive), -1);
    EXPECT_EQ(drive, "");
}
