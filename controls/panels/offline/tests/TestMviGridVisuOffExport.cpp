// The offline grid's table export: clipboard text, text file, SQL load file and its .CFG
// companion, byte for byte, and read back with plain readers.
#include "MviGridVisuOffExport.h"

#include "MvCodec.h"
#include "MvIniFile.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <sstream>

namespace mv {
namespace {

// A class with two quantities: row 0 the symbols, one record, an empty third row.
TVisuOffTable TwoQuantities()
{
    // SetSize and SetCell take the column first, then the row. One table covers the export's
    // special cases: a heading with a leading blank, a non-ASCII heading, a "/" in the record
    // number, a decimal comma, and a cell that packs a time and a value around ";".
    TVisuOffTable t;
    t.SetSize(3, 3);
    t.SetCell(0, 0, " TIME.SS");
    t.SetCell(1, 0, "U1");
    t.SetCell(2, 0, "Ümax");
    t.SetCell(0, 1, "No=12/3045 2023-11-16 00:23:20.500");
    t.SetCell(1, 1, "1,5");
    t.SetCell(2, 1, "2023-11-16 00:23:19.000;230.25");
    return t;
}

// Fields of one ";"-separated line, read without the export's own code.
std::vector<std::string> PlainFields(const std::string& line, char sep)
{
    std::vector<std::string> f;
    std::string cur;
    std::istringstream in(line);
    while (std::getline(in, cur, sep)) f.push_back(cur);
    // getline reports no field after a closing separator, so the last empty one is added here:
    // ";;" gives two fields in the loop and a third from this line.
    if (!line.empty() && line.back() == sep) f.emplace_back();
    return f;
}

TEST(MviGridVisuOffExport, TextFileIsSixLinesOfCrLfAnsi)
{
    // Time, handle and ID make the first three lines, the table rows the other three. The ID keeps
    // its closing blank here, unlike in the .CFG file, where "A: " ends up as "ID=A:".
    const auto lines = VisuOffTextLines(TwoQuantities(), "16.11.2023 10:00:00", 17, "A: ");
    const std::string bytes = VisuOffTextBytes(lines);
    // The U umlaut must come out as the single byte DC, and the first cell without its "No=12/3045
    // ", while the comma in "1,5" stays as it was.
    EXPECT_EQ(bytes, "DATE=16.11.2023 10:00:00\r\n"
                     "HANDLE=17\r\n"
                     "ID=A: \r\n"
                     "TIME.SS;U1;\xDCmax\r\n"
                     "2023-11-16 00:23:20.500;1,5;2023-11-16 00:23:19.000;230.25\r\n"
                     ";;\r\n");
    // Read back plainly: the record line's fields in order (the extreme value's time and value
    // are two fields, as the device's text has them).
    std::istringstream in(bytes);
    std::vector<std::string> got;
    // getline cuts at LF, so the CR is still on the line and is checked, then removed. The test
    // for an empty line comes first because back() on an empty string is undefined.
    for (std::string l; std::getline(in, l);) {
        ASSERT_FALSE(l.empty());
        ASSERT_EQ(l.back(), '\r');
        l.pop_back();
        got.push_back(l);
    }
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(PlainFields(got[4], ';'),
              (std::vector<std::string>{"2023-11-16 00:23:20.500", "1,5", "2023-11-16 00:23:19.000", "230.25"}));
    EXPECT_EQ(PlainFields(got[5], ';'), (std::vector<std::string>{"", "", ""}));
}

TEST(MviGridVisuOffExport, FirstCellLosesEverythingUpToItsFirstBlank)
{
    struct Case {
        std::string cell, shown;
    };
    // The cut is made at the first blank only, so the blanks between date and time and before
    // "[Status" survive. A cell without any blank, such as "ITEMS=21", loses its whole text.
    for (const Case& c : std::vector<Case>{{"No=1 2023-11-16 00:00:00.000 [Status=0000000000000001]",
                                            "2023-11-16 00:00:00.000 [Status=0000000000000001]"},
                                           {"3. 2023-11-16 00:00:00.000", "2023-11-16 00:00:00.000"},
                                           {"ITEMS=21", ""},
                                           {"", ""}}) {
        TVisuOffTable t;
        t.SetSize(1, 1);
        t.SetCell(0, 0, c.cell);
        EXPECT_EQ(VisuOffTextLines(t, "d", 0, "").back(), c.shown) << c.cell;
    }
}

TEST(MviGridVisuOffExport, SqlFileIsTabSeparatedWithPointsAndLf)
{
    const std::string bytes = VisuOffSqlBytes(TwoQuantities());
    // Row 0 is not written; "1,5" -> 1.5; ";" parts become fields of their own; the time cell
    // keeps its digits, blanks, "-" and ":".
    EXPECT_EQ(bytes, "123045\t2023-11-16 00:23:20500\t0\t0\t1.5\t2023-11-16 00:23:19.000\t230.25\n"
                     "\t\t0\t0\t\t\n");
    std::istringstream in(bytes);
    std::string first;
    std::getline(in, first);
    const auto f = PlainFields(first, '\t');
    ASSERT_EQ(f.size(), 7u);
    // a loader reads the numbers with the point, whatever its locale
    const auto number = [](const std::string& t) {
        // from_chars accepts no decimal comma: on "1,5" it would stop after the 1. Comparing its
        // end pointer with the end of the text proves that the whole field was read as a number.
        double v = 0;
        EXPECT_EQ(std::from_chars(t.data(), t.data() + t.size(), v).ptr, t.data() + t.size()) << t;
        return v;
    };
    EXPECT_DOUBLE_EQ(number(f[4]), 1.5);
    EXPECT_DOUBLE_EQ(number(f[6]), 230.25);
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
}

TEST(MviGridVisuOffExport, ClipboardLinesBeginWithATab)
{
    TVisuOffTable empty;
    empty.SetSize(2, 3);
    EXPECT_EQ(VisuOffClipText(empty), "\t\t\r\n\t\t\r\n\t\t\r\n");
    // These 20 bytes are the complete heading row, the umlaut counting as two. The clipboard text
    // keeps the leading blank of " TIME.SS" and stays UTF-8, where the text file changes both.
    EXPECT_EQ(VisuOffClipText(TwoQuantities()).substr(0, 20), "\t TIME.SS\tU1\t\xC3\x9Cmax\r\n");
}

TEST(MviGridVisuOffExport, CfgFileKeepsOtherKeysAndIsAnsi)
{
    test::TempDir dir("visuoffcfg");
    const std::string data = (dir.dir / "Daten Süd.sql").string();
    const std::string cfg = VisuOffCfgName(data);
    EXPECT_EQ(cfg, (dir.dir / "Daten Süd.CFG").string());
    std::string err;
    ASSERT_TRUE(VisuOffWriteCfg(cfg, "16.11.2023 10:00:00", "A: ", data, "CREATE TABLE t(U1 FLOAT)", err)) << err;
    // The path fits Windows-1252, so its u umlaut becomes the byte FC. The literal is split after
    // it because the "d" would otherwise be read as another hex digit.
    EXPECT_EQ(test::Slurp(cfg), "[MAIN]\r\nDATE=16.11.2023 10:00:00\r\nID=A:\r\nINSERT=" +
                                    std::string((dir.dir / "Daten S\xFC" "d.sql").string()) +
                                    "\r\nCreate=CREATE TABLE t(U1 FLOAT)\r\n");

    // An existing file keeps its other sections and keys; the four keys are replaced.
    test::WriteFile(cfg, "[OTHER]\r\nX=1\r\n[MAIN]\r\nDATE=old\r\nKeep=yes\r\n");
    ASSERT_TRUE(VisuOffWriteCfg(cfg, "d2", "B: ", "f.sql", "CREATE", err)) << err;
    TMvIniFile ini(cfg);
    EXPECT_EQ(ini.ReadString("OTHER", "X", ""), "1");
    EXPECT_EQ(ini.ReadString("MAIN", "Keep", ""), "yes");
    EXPECT_EQ(ini.ReadString("MAIN", "DATE", ""), "d2");
    EXPECT_EQ(ini.ReadString("MAIN", "ID", ""), "B:");
    EXPECT_EQ(ini.ReadString("MAIN", "INSERT", ""), "f.sql");
    EXPECT_EQ(ini.ReadString("MAIN", "Create", ""), "CREATE");

    // A folder standing at the name is refused with a reason.
    std::filesystem::create_directory(dir.dir / "x.CFG");
    EXPECT_FALSE(VisuOffWriteCfg((dir.dir / "x.CFG").string(), "d", "", "x.sql", "", err));
    EXPECT_NE(err.find("x.CFG"), std::string::npos);
}

// An existing file is written back in its own encoding: the lines of other sections and keys
// keep their bytes, the new keys come in the same encoding.
TEST(MviGridVisuOffExport, CfgFileKeepsItsEncoding)
{
    // Adds the little-endian mark and a zero byte after each character, which gives correct UTF-16
    // for ASCII input alone.
    const auto utf16 = [](std::string_view ascii) {
        std::string r = "\xFF\xFE";
        for (char c : ascii) r += c, r += '\0';
        return r;
    };
    // The umlaut in the new path shows which encoding was chosen: C3 BC in the UTF-8 files, FC in
    // the two others. Plain ASCII would suit both and is treated as Windows-1252; its bare LF line
    // ends are used for the added keys too.
    const struct {
        const char* Name;
        std::string Before, After;
    } cases[] = {
        {"UTF-8", "[OTHER]\r\nOrt=\xC5\x81\xC3\xB3" "d\xC5\xBA\r\n[MAIN]\r\nDATE=old\r\n",
         "[OTHER]\r\nOrt=\xC5\x81\xC3\xB3" "d\xC5\xBA\r\n[MAIN]\r\nDATE=d2\r\nID=\r\nINSERT=S\xC3\xBC" "d.sql\r\nCreate=\r\n"},
        {"UTF-8 with mark", "\xEF\xBB\xBF[OTHER]\r\nOrt=\xC5\x81\r\n[MAIN]\r\nDATE=old\r\n",
         "\xEF\xBB\xBF[OTHER]\r\nOrt=\xC5\x81\r\n[MAIN]\r\nDATE=d2\r\nID=\r\nINSERT=S\xC3\xBC" "d.sql\r\nCreate=\r\n"},
        {"Windows-1252", "[OTHER]\r\nOrt=\xD6sterreich \x80\r\n[MAIN]\r\nDATE=old\r\n",
         "[OTHER]\r\nOrt=\xD6sterreich \x80\r\n[MAIN]\r\nDATE=d2\r\nID=\r\nINSERT=S\xFC" "d.sql\r\nCreate=\r\n"},
        {"plain ASCII", "[OTHER]\nX=1\n[MAIN]\nDATE=old\n", "[OTHER]\nX=1\n[MAIN]\nDATE=d2\nID=\nINSERT=S\xFC" "d.sql\nCreate=\n"},
    };
    test::TempDir dir("visuoffenc");
    const std::string cfg = (dir.dir / "enc.CFG").string();
    std::string err;
    const auto write = [&] { return VisuOffWriteCfg(cfg, "d2", "", "S\xC3\xBC" "d.sql", "", err); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        test::WriteFile(cfg, c.Before);
        ASSERT_TRUE(write()) << err;
        EXPECT_EQ(test::Slurp(cfg), c.After);
    }
    SCOPED_TRACE("UTF-16");
    test::WriteFile(cfg, utf16("[OTHER]\r\nX=1\r\n[MAIN]\r\nDATE=old\r\n"));
    ASSERT_TRUE(write()) << err;
    const std::string back = test::Slurp(cfg);
    // The helper can build the expected bytes only up to the "S", so the umlaut is compared
    // separately as FC 00. Its length is given because the zero byte would otherwise end the
    // literal.
    const std::string head = utf16("[OTHER]\r\nX=1\r\n[MAIN]\r\nDATE=d2\r\nID=\r\nINSERT=S");
    EXPECT_EQ(back.substr(0, head.size()), head);
    EXPECT_EQ(back.substr(head.size(), 2), std::string("\xFC\0", 2));
}

// A path outside Windows-1252 names the right data file; every other line of an existing file
// keeps its bytes, however odd, and the new keys come in the file's own encoding.
TEST(MviGridVisuOffExport, CfgFileHoldsAnyPathAndKeepsEveryOtherByte)
{
    // The first and last letters of the folder name do not exist in Windows-1252, so an 8-bit file
    // cannot hold this path.
    const std::string lodz = "/daten/\xC5\x81\xC3\xB3" "d\xC5\xBA/x.SQL";
    const auto le = [](std::string_view utf8) { return Utf8ToUtf16LE(utf8); };
    const auto be = [](std::string_view utf8) {
        std::string r = Utf8ToUtf16LE(utf8);
        for (size_t i = 0; i + 1 < r.size(); i += 2) std::swap(r[i], r[i + 1]);
        return r;
    };
    const std::string keys = "DATE=d2\r\nID=\r\nINSERT=" + lodz + "\r\nCreate=\r\n";
    const std::string keysLf = "DATE=d2\nID=\nINSERT=" + lodz + "\nCreate=\n";
    // Since the path does not fit Windows-1252, the new file and the ASCII and Windows-1252 ones
    // come out as UTF-16LE with a mark, their old text recoded. The UTF-8 and UTF-16 files keep
    // their encoding, even around an invalid byte or a lone surrogate. In the mixed file the
    // replaced DATE line keeps its LF, while the three added lines end in CR LF.
    const struct {
        const char* Name;
        std::string Before, After;  // no Before: no file there
    } cases[] = {
        {"new file", "", "\xFF\xFE" + le("[MAIN]\r\n" + keys)},
        {"plain ASCII", "[OTHER]\nX=1\n[MAIN]\nDATE=old\n", "\xFF\xFE" + le("[OTHER]\nX=1\n[MAIN]\n" + keysLf)},
        {"Windows-1252", "[OTHER]\r\nOrt=M\xFCnchen\r\n[MAIN]\r\nDATE=old\r\n",
         "\xFF\xFE" + le("[OTHER]\r\nOrt=M\xC3\xBCnchen\r\n[MAIN]\r\n" + keys)},
        {"UTF-8 with mark and one 8-bit byte", "\xEF\xBB\xBF[OTHER]\r\nOrt=M\xFCnchen\r\n[MAIN]\r\nDATE=old\r\n",
         "\xEF\xBB\xBF[OTHER]\r\nOrt=M\xFCnchen\r\n[MAIN]\r\n" + keys},
        {"UTF-16 with a lone surrogate",
         "\xFF\xFE" + le("[OTHER]\r\nOrt=") + std::string("\x00\xD8", 2) + le("\r\n[MAIN]\r\nDATE=old\r\n"),
         "\xFF\xFE" + le("[OTHER]\r\nOrt=") + std::string("\x00\xD8", 2) + le("\r\n[MAIN]\r\n" + keys)},
        {"mixed LF and CR LF", "[OTHER]\nX=1\r\nY=\xC3\xA4\n[MAIN]\r\nDATE=old\n",
         "[OTHER]\nX=1\r\nY=\xC3\xA4\n[MAIN]\r\nDATE=d2\nID=\r\nINSERT=" + lodz + "\r\nCreate=\r\n"},
        {"UTF-16BE", "\xFE\xFF" + be("[OTHER]\r\nX=1\r\n[MAIN]\r\nDATE=old\r\n"),
         "\xFE\xFF" + be("[OTHER]\r\nX=1\r\n[MAIN]\r\n" + keys)},
        {"UTF-16LE without a mark", le("[OTHER]\r\nX=1\r\n[MAIN]\r\nDATE=old\r\n"),
         le("[OTHER]\r\nX=1\r\n[MAIN]\r\n" + keys)},
        {"UTF-16BE without a mark", be("[OTHER]\r\nX=1\r\n[MAIN]\r\nDATE=old\r\n"),
         be("[OTHER]\r\nX=1\r\n[MAIN]\r\n" + keys)},
    };
    test::TempDir dir("visuoffany");
    const std::string cfg = (dir.dir / "any.CFG").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // remove() returns false when nothing is there, so the first case can run it as well and
        // starts without a file.
        std::filesystem::remove(cfg);
        if (!c.Before.empty()) test::WriteFile(cfg, c.Before);
        std::string err;
        ASSERT_TRUE(VisuOffWriteCfg(cfg, "d2", "", lodz, "", err)) << err;
        EXPECT_EQ(test::Slurp(cfg), c.After);
        EXPECT_EQ(TMvIniFile(cfg).ReadString("MAIN", "INSERT", ""), lodz);
    }
}

TEST(MviGridVisuOffExport, TableKeepsCellsWhenItsShapeChanges)
{
    TVisuOffTable t;
    t.SetSize(2, 2);
    t.SetCell(1, 1, "v");
    // A write outside the table must neither fail nor show up later; column 5, row 5 is still
    // outside after the growth to 3 by 4 and reads as empty.
    t.SetCell(5, 5, "outside");
    t.SetSize(3, 4);
    EXPECT_EQ(t.Cell(1, 1), "v");
    EXPECT_EQ(t.Cell(5, 5), "");
    // Shrinking discards the cells that fall outside, so "v" must not return when the table grows
    // back.
    t.SetSize(1, 1);
    t.SetSize(2, 2);
    EXPECT_EQ(t.Cell(1, 1), "");
    t.SetCell(0, 0, "h");
    t.SetCell(1, 1, "w");
    t.ClearRows(1);
    EXPECT_EQ(t.Cell(0, 0), "h");
    EXPECT_EQ(t.Cell(1, 1), "");
}

} // namespace
} // namespace mv
