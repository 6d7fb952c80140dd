// The relay condition grid, the row parameter grid and the selection grid without widgets:
// their device lines, answers, references and INI keys.
#include "MviGridRelay.h"
#include "MviGridRows.h"

#include "MvFormatSettings.h"
#include "MvIniFile.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>

using namespace mv;

namespace {

// Knows a single ID and refuses the rest, so a text for a second relay output cannot come from
// here; the model has to form it from this one.
bool RelayGridDictionary(void*, uint32_t ID, TVirtuVer, TMessRec& rec)
{
    if (ID != 35841) return false;
    rec.Design = "Relaisausgang 1";
    return true;
}

// Member order matters: ini is built from dir, so dir must stand first. The error handler captures
// this, so a fixture must stay where it was built and not be copied.
struct RelayGridFixture {
    mv::test::TempDir dir{"relaygrid"};
    std::string ini = dir / "signale.ini";
    TMviGridRelayModel g;
    std::vector<std::string> errors;

    explicit RelayGridFixture(bool extended, int relays = 3)
    {
        // [SIG] has gaps in its keys, so place and ID differ: ID 2 is at place 1, ID 12 at place
        // 4. The line with the key x is no number but still takes place 5.
        mv::test::WriteFile(ini, "[PAIR]\n1=R1_1\n2=R1_2\n3=-\n[SIG]\n0=Aus\n2=B\n3=C\n4=D\n12=E\nx=F\n");
        g.Handle = 31;
        g.OnGetMessPtr = RelayGridDictionary;
        g.OnError = [this](TSender, const std::string&, const std::string& e, const std::vector<std::string>& a, TColor) {
            errors.push_back(e + (a.empty() ? "" : " " + a[0]));
        };
        g.SetIniNam(ini);
        g.SetSection("SIG");
        // One row more than relays, for the captions; the five columns are likewise one caption
        // column and four conditions.
        g.SetRowCount(relays + 1);
        g.SetColCount(5);
        TMviRelayStyle st;
        st.Extended = extended;
        st.Rows = relays;
        // Numbers for the first two relays only; the third falls back to its position, 3. RelNam
        // below names just the first, and an unnamed relay shows the common caption with its
        // number, as in "Relais [7]".
        st.Range = "5;7";
        st.RelNam = "K1;;";
        st.CmdLimit = "RELCNT";
        st.CMD.CapHin.Cap = "Relais";
        st.CMD.Ident = "RELAIS";
        st.CMD.RC = "REL##%d";
        st.CMD.WC = "mvirel %s_%d=%s";
        g.SetSpaltenFormat(st);
    }
};

// Starts at column 1, as column 0 holds the row's caption.
std::vector<std::string> RowCells(const TMviGridsModel& g, int32_t r)
{
    std::vector<std::string> v;
    for (int32_t c = 1; c < g.ColCount(); ++c) v.push_back(g.Cells(c, r));
    return v;
}

} // namespace

TEST(ParaGridRelay, ConditionListNamesPairsAfterTheirFirstSignal)
{
    RelayGridFixture f(false);
    f.g.SetSection("PAIR");
    ASSERT_EQ(f.g.Menu().size(), 2u);
    EXPECT_EQ(f.g.Menu()[0].Cap, "1=Relaisausgang 1 [R1_1]");
    EXPECT_EQ(f.g.Menu()[1].Cap, "2=Relaisausgang 2 [R1_2]");
    // The tag is the line's place in the section, counted from 0, and not its key: key 2 has tag
    // 1.
    EXPECT_EQ(f.g.Menu()[1].Tag, 1);
    EXPECT_EQ(f.g.Items().size(), 3u);  // "3=-" stays in the list without an item

    // A missing section is reported once and empties the menu, so no condition of the section
    // before can still be chosen.
    f.g.SetSection("FEHLT");
    ASSERT_EQ(f.errors.size(), 1u);
    EXPECT_NE(f.errors[0].find("not found"), std::string::npos);
    EXPECT_TRUE(f.g.Menu().empty());
}

TEST(ParaGridRelay, FormatGivesDefaultsRelayNumbersAndCaptions)
{
    RelayGridFixture f(false);
    EXPECT_EQ(f.g.RelayRows()[0].Val, "2;3;4;0;");
    EXPECT_EQ(f.g.RelayRows()[1].Val, "0;0;0;0;");
    // Lines 0=Aus, 2=B, 3=C, 4=D: the IDs 2, 3, 4 stand at 1, 2, 3.
    EXPECT_EQ(RowCells(f.g, 1), (std::vector<std::string>{"1", "2", "3", "0"}));
    EXPECT_EQ(f.g.RelayRows()[0].Rel, 5);
    EXPECT_EQ(f.g.RelayRows()[1].Rel, 7);
    EXPECT_EQ(f.g.RelayRows()[2].Rel, 3);
    EXPECT_EQ(f.g.Cells(0, 1), "K1");
    EXPECT_EQ(f.g.Cells(0, 2), "Relais [7]");
    EXPECT_EQ(f.g.Cells(4, 0), "COND4");
    // Each line is handle;tag;command. The relays use the tags 0 to 2 and the limit query uses 4,
    // which is how SetValueByHdl tells a limit answer from a relay's conditions.
    EXPECT_EQ(f.g.GetReadCmd(), "31;4;RELCNT\r\n31;0;REL##5\r\n31;1;REL##7\r\n31;2;REL##3\r\n");

    // A limit answer shrinks the grid, never grows it.
    EXPECT_TRUE(f.g.SetValueByHdl("2;", 31, 4));
    EXPECT_EQ(f.g.Relays(), 2);
    EXPECT_EQ(f.g.RowCount(), 3);
    EXPECT_TRUE(f.g.SetValueByHdl("6", 31, 4));
    EXPECT_EQ(f.g.Relays(), 2);
    // Handle 32 is not the grid's 31, so the answer is refused.
    EXPECT_FALSE(f.g.SetValueByHdl("1", 32, 0));
}

TEST(ParaGridRelay, SimpleFormWritesChangedConditionIdsWithReadBack)
{
    RelayGridFixture f(false);
    // The answers set cells and references together. That is why nothing is left to write right
    // after them.
    EXPECT_TRUE(f.g.SetValueByHdl("2;3;4;0", 31, 0));
    EXPECT_TRUE(f.g.SetValueByHdl("0;0;0;0", 31, 1));
    EXPECT_TRUE(f.g.SetValueByHdl("0;0;0;0", 31, 2));
    EXPECT_EQ(f.g.GetWriteCmd(false), "");
    f.g.SetCurrent(1, 1);
    f.g.KeyPress(' ');  // index 1 -> 2: condition 3
    EXPECT_TRUE(f.g.CellChangedFromRef(1, 1));
    // In "mvirel 1_5=3" the 1 is the column, 5 the relay's number from Range, and 3 the condition
    // ID at place 2. After an empty line the changed relay is read back.
    EXPECT_EQ(f.g.GetWriteCmd(false), "31;0;mvirel 1_5=3\r\n\r\n31;0;REL##5\r\n");
    f.g.SetCurrent(2, 2);
    // The menu passes the place in the list, 4; the cell keeps that place and the command writes
    // the ID, 12.
    f.g.MenuChosen(4);  // line 12=E
    EXPECT_EQ(f.g.Cells(2, 2), "4");
    const std::string all = f.g.GetWriteCmd(true);
    EXPECT_NE(all.find("31;1;mvirel 2_7=12\r\n"), std::string::npos);
    // A forced write sends the table without reading back.
    EXPECT_EQ(all.find("REL##"), std::string::npos);

    // The reference keeps condition IDs: a cell at index 1 (ID 2) is not a change afterwards.
    f.g.SetDefaultTbl();
    // The cells of row 1 hold the places 2, 2, 3, 0; as IDs these become 3, 3, 4, 0.
    EXPECT_EQ(f.g.RelayRows()[0].Val, "3;3;4;0;");
    EXPECT_EQ(f.g.RelayRows()[1].Val, "0;12;0;0;");
    EXPECT_FALSE(f.g.CellChangedFromRef(2, 1));
    EXPECT_EQ(f.g.GetWriteCmd(false), "");

    // Keys wrap round the list both ways.
    f.g.SetCurrent(1, 3);
    f.g.KeyPress('1');
    // '1' steps back and Space forward. [SIG] has six lines, so a step back from place 0 lands on
    // 5, and the next step forward is 0 again.
    EXPECT_EQ(f.g.Cells(1, 3), "5");
    f.g.KeyPress(' ');
    EXPECT_EQ(f.g.Cells(1, 3), "0");
}

TEST(ParaGridRelay, IniKeepsConditionIds)
{
    RelayGridFixture f(false);
    TMvIniFile ini;
    f.g.WriteToIni(ini);
    EXPECT_EQ(ini.ReadString("RELAIS", "K1", ""), "2;3;4;0;");
    // The section is the style's Ident, the key the row's caption. ID 12 is found at place 4 and
    // ID 4 at place 3; the part that is no number and the missing fourth part both give 0.
    ini.WriteString("RELAIS", "Relais [7]", "12;4;\x01x;");
    f.g.ReadFromIni(ini);
    EXPECT_EQ(RowCells(f.g, 2), (std::vector<std::string>{"4", "3", "0", "0"}));
}

TEST(ParaGridRelay, ExtendedCellsPackFlagGroupAndCondition)
{
    RelayGridFixture f(true);
    EXPECT_EQ(f.g.GetReadCmd().substr(0, 14), "31;4;RELCNT\r\n3");
    // One line asks for the three parts of a relay; the extra letter for inversion or group goes
    // in ahead of the "##".
    EXPECT_NE(f.g.GetReadCmd().find("31;0;REL##5,RELI##5,RELA##5\r\n"), std::string::npos);
    EXPECT_TRUE(f.g.SetValueByHdl("12;0\r\n1;0\r\n3;0", 31, 0));
    // Condition in the upper 16 bits, group in bits 8 to 15, inversion in the lowest byte: 12 *
    // 65536 + 3 * 256 + 1 = 787201.
    EXPECT_EQ(f.g.Cells(1, 1), "787201");
    EXPECT_EQ(f.g.Cells(2, 1), "0");
    EXPECT_EQ(f.g.RelayRows()[0].Val, "787201;0;0;0;");
    for (int j : {1, 2}) f.g.SetValueByHdl("0\r\n0\r\n0", 31, static_cast<uint64_t>(j));
    EXPECT_EQ(f.g.GetWriteCmd(false), "");

    // Each part reaches the device through its own command.
    f.g.FlipInvert(1, 1);
    EXPECT_EQ(f.g.GetWriteCmd(false), "31;0;mvirelI 1_5=0\r\n\r\n31;0;REL##5,RELI##5,RELA##5\r\n");
    // Flipping back restores the answered value, so the inversion drops out of the write text
    // further down.
    f.g.FlipInvert(1, 1);
    f.g.StepAndGroup(2, 1, -1);
    // Stepping down from group 0 wraps to 31.
    EXPECT_EQ(TRelayCell::Unpack(static_cast<uint32_t>(std::stoi(f.g.Cells(2, 1)))).AndGrp, 31);
    f.g.StepCondition(2, 1, true);  // ID 0 (line 0) -> line 1: ID 2
    EXPECT_EQ(f.g.CellConditionID(2, 1), 2);
    // Two parts of one cell have changed: condition first, then group, each with its own command,
    // but a single read-back for the relay.
    EXPECT_EQ(f.g.GetWriteCmd(false),
              "31;0;mvirel 2_5=2\r\n31;0;mvirelA 2_5=31\r\n\r\n31;0;REL##5,RELI##5,RELA##5\r\n");
    f.g.SetCurrent(2, 1);
    // Choosing from the menu replaces the condition alone; the group 31 stays in the packed value.
    f.g.MenuChosen(4);
    EXPECT_EQ(f.g.CellConditionID(2, 1), 12);
    EXPECT_EQ(TRelayCell::Unpack(static_cast<uint32_t>(std::stoi(f.g.Cells(2, 1)))).AndGrp, 31);
}

namespace {

// ident is copied into the caption before it is moved into Ident. RC must then be built from
// s.CMD.Ident, because ident itself is moved-from by that time.
TMviGridRowStyle RowsGridStyle(TMviCellType typ, std::string ident, std::string wc, float fact = 0, int32_t len = 20)
{
    TMviGridRowStyle s;
    s.Basic.Typ = typ;
    s.Basic.Fact = fact;
    s.Basic.Len = len;
    s.CMD.CapHin.Cap = ident;
    s.CMD.Ident = std::move(ident);
    s.CMD.RC = "R" + s.CMD.Ident;
    s.CMD.WC = std::move(wc);
    return s;
}

} // namespace

TEST(ParaGridRows, ScaledRowsShowAndWriteDeviceValues)
{
    TMviGridRowsModel g;
    g.Handle = 9;
    g.SetColCount(4);
    g.SetCaption("L1;L2;L3");
    g.SetZeilenFormat({RowsGridStyle(ceInte, "u", "U%d=", 0.1f)});
    EXPECT_EQ(g.Cells(2, 0), "L2");
    EXPECT_TRUE(g.SetValueByHdl("230;231;229", 9, 0));
    // Shown value = device value / 0.1, so 230 shows as 2300; GetRowValues and the write commands
    // multiply back.
    EXPECT_EQ(RowCells(g, 1), (std::vector<std::string>{"2300", "2310", "2290"}));
    EXPECT_EQ(g.GetRowValues(1), "230;231;229");
    EXPECT_EQ(g.GetIntValue(1), 230);
    // Nothing edited: nothing written, although the reference holds shown values.
    EXPECT_EQ(g.GetWriteCmd(false), "");
    g.SetCells(2, 1, "2400");
    // Only the edited column is written, 2400 * 0.1 = 240, with %d as the column number. The row's
    // read command follows so that the cell takes up what the device accepted.
    EXPECT_EQ(g.GetWriteCmd(false), "9;0;U2=240\r\n9;0;Ru\r\n");
    EXPECT_EQ(g.GetWriteCmd(true), "9;0;U1=230\r\n9;0;U2=240\r\n9;0;U3=229\r\n");
}

TEST(ParaGridRows, AnswersByRowType)
{
    // The number format is global and other tests read it, so it is put back at the end. The
    // checks in between are EXPECTs, which do not leave the test early.
    const TFormatSettings old = UserFormatSettings();
    SetUserFormatSettings(TFormatSettings::German());
    struct Case {
        TMviGridRowStyle st;
        std::string answer;
        std::string shown;
        std::string written;  // forced write of column 1
    };
    TMviGridRowStyle lst = RowsGridStyle(ceLst, "m", "M%d=");
    // The device counts this list from 2: the answer 5 is shown as 5 - 2 = 3 and written as 3 + 2
    // = 5.
    lst.Basic.OffSet = 2;
    // The first case drops the text up to "=", shows the German comma and writes a point. A text
    // row keeps at most Len characters, so length 0 keeps none and length 3 cuts "abcdef" to
    // "abc".
    const Case cases[] = {
        {RowsGridStyle(ceFloat, "f", "F%d="), "U=1,5", "1,5", "9;0;F1=1.5\r\n"},
        {lst, "5", "3", "9;0;M1=5\r\n"},
        {RowsGridStyle(ceChar, "t", "T%d=", 0, 0), "abc", "", "9;0;T1=\r\n"},
        {RowsGridStyle(ceChar, "t", "T%d=", 0, 3), "abcdef", "abc", "9;0;T1=abc\r\n"},
    };
    for (const Case& c : cases) {
        TMviGridRowsModel g;
        g.Handle = 9;
        g.SetZeilenFormat({c.st});
        EXPECT_TRUE(g.SetValueByHdl(c.answer, 9, 0));
        EXPECT_EQ(g.Cells(1, 1), c.shown) << c.answer;
        EXPECT_EQ(g.GetWriteCmd(true), c.written) << c.answer;
        // Text that was cut on arrival is not an edit: the reference must hold the shortened form,
        // or the row would be written back at once.
        EXPECT_EQ(g.GetWriteCmd(false), "") << c.answer;
        // An empty answer is accepted but leaves the cell as it was.
        EXPECT_TRUE(g.SetValueByHdl("", 9, 0));
        EXPECT_EQ(g.Cells(1, 1), c.shown);
        EXPECT_FALSE(g.SetValueByHdl("1", 8, 0));
        // The handle matches, so the answer counts as the grid's own even though there is no such
        // row to fill.
        EXPECT_TRUE(g.SetValueByHdl("1", 9, 5));  // a row the grid does not hold
    }
    SetUserFormatSettings(old);
}

TEST(ParaGridRows, SpecialRowsSysResetCaptionsAndIni)
{
    TMviGridRowsModel g;
    g.Handle = 9;
    g.Section = "ROWS";
    TMviGridRowStyle a = RowsGridStyle(ceInte, "", "A%d=");
    a.Basic.SysReset = true;
    TMviGridRowStyle b = RowsGridStyle(ceInte, "spez", "S=");
    b.SpcCmd = true;
    g.SetZeilenFormat({a, b});
    EXPECT_EQ(g.Cells(0, 1), "1*: ");
    EXPECT_EQ(g.Cells(0, 2), "2> spez");
    // Without an Ident the row gets a name from its index, counted from 0. A given one is stored
    // in capitals, while the read command keeps its own spelling.
    EXPECT_EQ(g.TabZeile()[0].CMD.Ident, "ROW0$");
    EXPECT_EQ(g.TabZeile()[1].CMD.Ident, "SPEZ");
    EXPECT_EQ(g.GetReadCmd(), "9;0;R\r\n9;1;Rspez\r\n");

    int resets = 0;
    g.OnSysReset = [&] { ++resets; };
    EXPECT_EQ(g.GetWriteCmd(true), "9;0;A1=\r\n");  // special rows are not in the ordinary text
    // Writing a row marked SysReset calls the handler once, here even with an empty value.
    EXPECT_EQ(resets, 1);

    g.SetValueByHdl("7", 9, 0);
    g.SetValueByHdl("5", 9, 1);
    EXPECT_EQ(g.GetSpcChangedCnt(), 0);
    g.SetDefaultTbl();  // references "7;" and "5;" still equal their cells
    EXPECT_EQ(g.GetSpcChangedCnt(), 0);
    EXPECT_EQ(g.GetSpcWriteCmd(false), "");
    g.SetCells(1, 2, "6");
    EXPECT_EQ(g.GetSpcChangedCnt(), 1);
    EXPECT_EQ(g.GetSpcReadCmd(), "9;1;Rspez\r\n");
    EXPECT_EQ(g.GetSpcWriteCmd(false), "9;1;S=6\r\n");
    // SpcRead belongs to the last GetSpcWriteCmd: after a write of changes it returns the
    // read-back, after a forced write nothing. Call it before the next write text is built.
    EXPECT_EQ(g.SpcRead(), "9;1;Rspez\r\n");
    EXPECT_EQ(g.GetSpcWriteCmd(true), "9;1;S=6\r\n");
    EXPECT_EQ(g.SpcRead(), "");

    TMvIniFile ini;
    g.WriteToIni(ini);
    EXPECT_EQ(ini.ReadString("ROWS", "ROW0$", ""), "7");
    EXPECT_EQ(ini.ReadString("ROWS", "SPEZ", ""), "6");
    ini.WriteString("ROWS", "SPEZ", "11");
    g.ReadFromIni(ini);
    EXPECT_EQ(g.Cells(1, 2), "11");
}

TEST(ParaGridSele, RowsWriteWholeAndCompareWhole)
{
    TMviGridSeleModel g;
    g.Handle = 4;
    g.Section = "SEL";
    g.SetColCount(5);
    TMviGridSelStyle one, two;
    one.ColCount = 1;
    // An empty Ident becomes "DEFAULT", which is later the row's INI key too.
    one.Ident = "";
    one.Itm = "-;A";
    one.RC = "R1";
    one.WC = "W1=";
    two.ColCount = 2;
    two.Ident = "zwei";
    two.Itm = "-;X;Y";
    two.RC = "R2";
    two.WC = "W2=";
    g.SetZeilenFormat({one, two});
    EXPECT_EQ(g.Cells(0, 1), "C/");
    EXPECT_EQ(g.TabZeile()[0].Ident, "DEFAULT");
    // Column 3 lies beyond the two columns of this row; such cells stay blank and are no part of
    // its values.
    EXPECT_FALSE(g.ItemUsed(3, 2));
    EXPECT_TRUE(g.ItemUsed(2, 2));
    EXPECT_EQ(g.ItemName(2, 2), "Y");
    EXPECT_EQ(g.GetReadCmd(), "4;0;R1\r\n4;1;R2\r\n");

    EXPECT_TRUE(g.SetValueByHdl("1", 4, 0));
    EXPECT_TRUE(g.SetValueByHdl("1;0", 4, 1));
    EXPECT_EQ(RowCells(g, 2), (std::vector<std::string>{"1", "0", "", ""}));
    EXPECT_EQ(g.GetWriteCmd(false), "");
    g.SetCurrent(2, 2);
    g.KeyPress('x');
    // One edited cell sends the whole row, "1;1", as the device takes the row in one command. No
    // read-back follows.
    EXPECT_EQ(g.GetWriteCmd(false), "4;1;W2=1;1\r\n");
    EXPECT_EQ(g.GetWriteCmd(true), "4;0;W1=1\r\n4;1;W2=1;1\r\n");

    g.SetCells(1, 1, "5");
    g.SetCurrent(1, 1);
    g.KeyPress(' ');
    // Any value other than "0" counts as on, so toggling "5" gives "0" and not "1".
    EXPECT_EQ(g.Cells(1, 1), "0");

    TMvIniFile ini;
    g.WriteToIni(ini);
    EXPECT_EQ(ini.ReadString("SEL", "DEFAULT", ""), "0;");
    EXPECT_EQ(ini.ReadString("SEL", "zwei", ""), "1;1;");
}
