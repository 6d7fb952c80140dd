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

// Keys, section names and values as an attacker would choose them: a refused name writes
// nothing, and no written text reads back as another line, key or section.
TEST(IniFile, HostileNamesAndValues)
{
    const std::string base = "[Main]\nPassword=secret\nUser=M\xC3\xBCller\n\n[Admin]\nLevel=1\n";
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string section, key, value;
        bool accepted;
        std::string readBack = {}; // what the key reads after a reload, when accepted
    } cases[] = {
        {"key_section_header", "Main", "[Evil]", "x", false},
        {"key_section_header_blank", "Main", " [Evil]", "x", false},
        {"key_with_equal_sign", "Main", "Password=secret", "x", false},
        {"key_cr", "Main", "a\rb", "x", false},
        {"key_lf", "Main", "a\nPassword", "x", false},
        {"key_nul", "Main", "a\0b"s, "x", false},
        {"key_empty", "Main", "  ", "x", false},
        {"key_comment", "Main", ";x", "x", false},
        {"section_bracket", "Admin]x", "Level", "9", false},
        {"section_cr", "A\rB", "K", "x", false},
        {"section_lf", "A\n[Main]", "K", "x", false},
        {"section_nul", "A\0B"s, "K", "x", false},
        {"value_lines", "Main", "Name", "x\r\n[Evil]\r\nPassword=1", true, "x  [Evil]  Password=1"},
        {"value_not_utf8", "Main", "Name", "\xFF", true, "\xC3\xBF"},
        {"key_bracket_inside", "Main", "a[1]", "v", true, "v"},
        {"section_bracket_start", "[x", "K", "v", true, "v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMvIniFile ini;
        ini.SetText(base);
        EXPECT_EQ(ini.WriteString(c.section, c.key, c.value), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(ini.GetText(), base);
        }
        TMvIniFile again;
        again.SetText(ini.GetText());
        EXPECT_EQ(again.Encoding(), TIniEncoding::Utf8);
        EXPECT_EQ(again.ReadString("Main", "Password", ""), "secret");
        EXPECT_EQ(again.ReadString("Main", "User", ""), "M\xC3\xBCller");
        EXPECT_EQ(again.ReadString("Admin", "Level", ""), "1");
        EXPECT_FALSE(again.SectionExists("Evil"));
        if (c.accepted) {
            EXPECT_EQ(again.ReadString(c.section, c.key, "missing"), c.readBack);
        }
    }
    // the other writers answer as WriteString does
    TMvIniFile ini;
    EXPECT_FALSE(ini.WriteInteger("S", "a=b", 1));
    EXPECT_FALSE(ini.WriteBool("S]", "a", true));
    EXPECT_FALSE(ini.WriteFloat("S", "[a", 1.5));
    EXPECT_TRUE(ini.WriteInteger("S", "a", 1));
}

// A written value never changes the encoding the file is read with: text the encoding cannot
// hold is converted before it is written.
TEST(IniFile, FileEncodingSurvivesAnyWrittenValue)
{
    TempDir tmp;
    const std::string user = "M\xC3\xBCller", check = "Z\xC3\xA4hler \xE2\x9C\x93 \xE2\x82\xAC";
    struct Case {
        const char* name;
        std::string bytes;
        TIniEncoding enc;
        std::string checkBack;
    } cases[] = {
        {"utf8.ini", "[S]\nUser=" + user + "\n", TIniEncoding::Utf8, check},
        {"bom.ini", "\xEF\xBB\xBF[S]\nUser=" + user + "\n", TIniEncoding::Utf8Bom, check},
        {"ansi.ini", "[S]\nUser=M\xFCller\n", TIniEncoding::Ansi, "Z\xC3\xA4hler ? \xE2\x82\xAC"},
        {"utf16.ini", std::string("\xFF\xFE[\0S\0]\0\n\0U\0s\0e\0r\0=\0M\0\xFC\0l\0l\0e\0r\0\n\0", 34),
         TIniEncoding::Utf16LE, check},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mv::test::WriteFile(tmp / c.name, c.bytes);
        TMvIniFile ini(tmp / c.name);
        ASSERT_EQ(ini.Encoding(), c.enc);
        EXPECT_TRUE(ini.WriteString("S", "Raw", "\xFF\xFE"));
        EXPECT_TRUE(ini.WriteString("S", "Check", check));
        EXPECT_TRUE(ini.WriteString("S\xE4", "K\xFC", "v"));
        ASSERT_TRUE(ini.UpdateFile());
        TMvIniFile again(tmp / c.name);
        EXPECT_EQ(again.Encoding(), c.enc);
        EXPECT_EQ(again.ReadString("S", "User", ""), user);
        EXPECT_EQ(again.ReadString("S", "Raw", ""), "\xC3\xBF\xC3\xBE");
        EXPECT_EQ(again.ReadString("S", "Check", ""), c.checkBack);
        EXPECT_EQ(again.ReadString("S\xC3\xA4", "K\xC3\xBC", ""), "v");
    }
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
        mv::test::WriteFile(tmp / c.name, c.bytes);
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

namespace {

// Every section with its key lines, as the reader sees them.
std::string SectionsAndKeys(const TMvIniFile& ini)
{
    std::string out;
    for (const std::string& sec : ini.ReadSections()) {
        out += "[" + sec + "]";
        for (const std::string& kv : ini.ReadSectionValues(sec)) out += kv + "|";
    }
    return out;
}

} // namespace

// Reading and writing agree: what a change writes reads back with the sections and keys the
// object held, through the text and through the file, whatever marks and line ends it had.
TEST(IniFile, ReadWriteReadKeepsEverySectionAndKey)
{
    using namespace std::string_literals;
    TempDir tmp;
    struct Case {
        const char* what;
        std::string bytes;
        std::string read;  // sections and keys of the text as read
    } cases[] = {
        {"two marks, a lone CR", "\xEF\xBB\xBF\xEF\xBB\xBF[A]\r[\xFF", "[A]"},
        {"three marks before UTF-16", "\xFF\xFE\xFF\xFE\xFF\xFE[\0A\0]\0\n\0k\0=\0" "1\0"s, "[A]k=1|"},
        {"a UTF-8 mark before 8-bit bytes like a UTF-16 mark", "\xEF\xBB\xBF\xFF\xFE[A]\nk=1", ""},
        {"a UTF-8 mark and a mark after a blank", "\xEF\xBB\xBF \xEF\xBB\xBF[A]\nk=1", ""},
        {"lone CRs", "[A]\rk=1\r\n[B]\r\r\nk=2\r\r", "[A][B]k=2|"},
        {"CR at the end of the file", "[A]\nk=1\r", "[A]k=1|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMvIniFile ini(tmp / "store.ini");
        ini.SetText(c.bytes);
        EXPECT_EQ(SectionsAndKeys(ini), c.read);
        ASSERT_TRUE(ini.WriteString("Fuzz", "Key", "v"));
        ASSERT_TRUE(ini.WriteString(" Blank ", " k ", " w "));
        const std::string held = SectionsAndKeys(ini);
        EXPECT_EQ(held, c.read + "[Fuzz]Key=v|[Blank]k=w|");

        TMvIniFile fromText;
        fromText.SetText(ini.GetText());
        EXPECT_EQ(SectionsAndKeys(fromText), held);
        ASSERT_TRUE(ini.UpdateFile());
        TMvIniFile fromFile(tmp / "store.ini");
        EXPECT_EQ(fromFile.Encoding(), ini.Encoding());
        EXPECT_EQ(SectionsAndKeys(fromFile), held);
        // written once more, nothing moves
        ASSERT_TRUE(fromFile.UpdateFile());
        EXPECT_EQ(SectionsAndKeys(TMvIniFile(tmp / "store.ini")), held);
    }
}

// The settings file may stand in a folder others can write to: a link another user planted at its
// name is replaced, never written through; a private file stays private.
TEST(IniFile, UpdateFileNeverWritesThroughALinkAndKeepsTheMode)
{
    TempDir tmp;
    const std::string victim = tmp / "victim", fn = tmp / "settings.ini";
    TMvIniFile ini(fn);
    mv::test::WriteFile(victim, "precious");
    fs::create_symlink(victim, fn);
    // (only root can make another user's link; the user's own links are written through)
    if (geteuid() == 0) {
        ASSERT_EQ(lchown(fn.c_str(), 65534, 65534), 0);
    } else {
        fs::remove(fn);
    }
    ini.WriteString("A", "x", "1");
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(Slurp(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(fn));
    EXPECT_EQ(Slurp(fn), "[A]\nx=1\n");

    fs::permissions(fn, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    ini.WriteString("A", "x", "2");
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(fs::status(fn).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(tmp.dir)) ++files;
    EXPECT_EQ(files, 2u);
}

TEST(IniHelpers, SectionsKeysAndValuesByFileName)
{
    TempDir tmp;
    const std::string fn = tmp / "panel.ini";
    mv::test::WriteFile(fn, "[Net]\nA=192.168.0.1\nB=10.0.0.1\nC=x=y\n[Other]\nA=1\nZ=2\n");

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

TEST(IniHelpers, SaveItemsRefusesHostileKeysAndWritesTheOthers)
{
    TempDir tmp;
    const std::string fn = tmp / "items.ini";
    EXPECT_FALSE(SaveIniItems(fn, "S", {"a=1", "[Evil]=x", "b=2"}));
    EXPECT_EQ(Slurp(fn), "[S]\na=1\nb=2\n");
    EXPECT_FALSE(SaveIniItems(fn, "T]x", {"c=3"}));
    EXPECT_EQ(Slurp(fn), "[S]\na=1\nb=2\n");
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
