// The measurand and spectrum grids without widgets: rows from an INI section and the
// dictionary, toggles mirrored into the channel list, fill, reset, clear and a full list.
#include "MviGridChannels.h"

#include "MvTestSupport.h"

#include <gtest/gtest.h>

using namespace mv;

namespace {

// A dictionary of a few quantities: symbols, designations, units and types by ID.
bool ChnGridDictionary(void*, uint32_t ID, TVirtuVer, TMessRec& rec)
{
    switch (ID) {
    case 5: rec.Syno = "U1"; rec.Design = "Spannung L1"; rec.Unt = "V"; rec.ValTyp = vtFloat32; return true;
    case 6: rec.Syno = "U2"; rec.Design = "Spannung L2"; rec.Unt = "V"; rec.ValTyp = vtFloat32; return true;
    // Shares the symbol U1 with ID 5, which the duplicate symbol test relies on.
    case 9: rec.Syno = "U1"; rec.Design = "Spannung L1 Mittel"; rec.Unt = "V"; rec.ValTyp = vtFloat32; return true;
    case 12: rec.Syno = "P"; rec.Design = "Wirkleistung"; rec.Unt = "kW"; rec.ValTyp = vtFloat32; return true;
    case 7: rec.Syno = "F"; rec.Design = "Frequenz"; rec.Unt = "Hz"; rec.ValTyp = vtFloat32; return true;
    // The harmonics entry fills Short instead of Syno and leaves ValTyp alone; its 0 is the digit
    // that gets replaced by the order.
    case 2000: rec.Short = "uh0"; rec.Design = "Spannung 0. Harmonische"; rec.Unt = "%"; return true;
    default: return false;
    }
}

// Gives a test its own INI file, channel list, event counter and error log. Declare it before the
// grid: Hook stores pointers to its members in the model, so the fixture has to outlive it.
struct ChnGridFixture {
    // Stays ahead of ini, whose initializer reads it; members are built in order of declaration.
    mv::test::TempDir dir{"chngrid"};
    std::string ini = dir / "mess.ini";
    TChnList list;
    int events = 0;
    std::vector<std::string> errors;

    ChnGridFixture()
    {
        // The key abc is deliberately not a number, and the keys of MGID are not in ascending
        // order, so row order and list order can be told apart.
        mv::test::WriteFile(ini, "[MGID]\n12=a\nabc=b\n7=c\n[SYM]\n5=\n6=\n9=\n[HARM]\n2000=\n");
        list.SetMaxCount(100);
        list.OnListChange = [this](TChnList&) { ++events; };
    }
    template <class G>
    void Hook(G& g)
    {
        g.IniNam = ini;
        g.ChnList = &list;
        g.OnGetMessPtr = ChnGridDictionary;
        g.OnError = [this](TSender, const std::string&, const std::string& e, const std::vector<std::string>& a, TColor) {
            // Keeps the message with its first argument, enough for a test to search the text.
            errors.push_back(e + (a.empty() ? "" : " " + a[0]));
        };
    }
    std::vector<int32_t> IDs() const
    {
        std::vector<int32_t> v;
        for (int32_t i = 0; i < list.Count(); ++i) v.push_back(list[i].ID);
        return v;
    }
};

} // namespace

TEST(ParaGridMGID, SectionKeysBecomeRowsAndMissingSectionsAreShown)
{
    ChnGridFixture f;
    TMviGridMGIDModel g;
    f.Hook(g);
    g.SetSection("MGID");
    // One header row and three keys.
    ASSERT_EQ(g.RowCount(), 4);
    EXPECT_EQ(g.TabRow()[0].ID, 12);
    // The key abc does not read as a number, yet it keeps its row, with ID 0.
    EXPECT_EQ(g.TabRow()[1].ID, 0);
    EXPECT_EQ(g.TabRow()[2].ID, 7);
    EXPECT_EQ(g.Cells(0, 0), "[MGID] 3");
    EXPECT_EQ(g.Cells(0, 1), "12: P - Wirkleistung [kW]");
    EXPECT_EQ(g.Cells(1, 3), "0");
    EXPECT_EQ(g.GetIDIdent(0), "P;Wirkleistung;Float32");
    EXPECT_EQ(f.events, 2);  // the reset of the fresh rows and the load itself

    g.SetSection("NIX");
    EXPECT_EQ(g.Cells(0, 0), "Section 'NIX' in '" + f.ini + "' not found");
    EXPECT_EQ(g.RowCount(), 4);  // rows stay as they were
}

TEST(ParaGridMGID, FilteredRowsKeepOnlyTheirIdAndHaveNoButton)
{
    ChnGridFixture f;
    TMviGridMGIDModel g;
    f.Hook(g);
    // Row 1, the one with ID 5, is filtered, while row 2 stays normal for comparison.
    g.FFilter.Include(1);
    g.SetSection("SYM");
    EXPECT_EQ(g.Cells(0, 1), "5:  -  []");
    EXPECT_EQ(g.Cells(0, 2), "6: U2 - Spannung L2 [V]");
    EXPECT_FALSE(g.HasButton(1, 1));
    EXPECT_TRUE(g.HasButton(1, 2));
    // Cells are addressed by column, then row. The space key selects in a normal row, but here
    // neither the cell nor the list may change.
    g.SetCurrent(1, 1);
    g.KeyPress(' ');
    EXPECT_EQ(g.Cells(1, 1), "0");
    EXPECT_EQ(f.list.Count(), 0);
}

TEST(ParaGridMGID, TogglesAreMirroredIntoTheChannelList)
{
    ChnGridFixture f;
    TMviGridMGIDModel g;
    f.Hook(g);
    g.SetSection("MGID");
    // Drops the events counted while loading, so the counts below belong to the key presses.
    f.events = 0;
    g.SetCurrent(1, 1);
    g.KeyPress(' ');
    EXPECT_EQ(g.Cells(1, 1), "1");
    ASSERT_EQ(f.IDs(), std::vector<int32_t>{12});
    EXPECT_EQ(f.list[0].Disp, "[12]: P/Wirkleistung [Float32]");
    EXPECT_EQ(f.events, 1);
    EXPECT_EQ(g.GetSelCount(), 1);
    EXPECT_EQ(g.ChangedCount(), 1);

    g.KeyPress('\t');  // tab does nothing
    EXPECT_EQ(g.Cells(1, 1), "1");
    g.KeyPress('x');  // any other key deselects
    EXPECT_EQ(g.Cells(1, 1), "0");
    EXPECT_TRUE(f.list.Count() == 0);
    EXPECT_EQ(f.events, 2);

    g.ClickButton(1, 3);
    EXPECT_EQ(f.IDs(), std::vector<int32_t>{7});
    // Makes the present states the reference: row 3 on, the others off.
    g.SetDefaultTbl();
    EXPECT_EQ(g.ChangedCount(), 0);
    // Row 1 goes on and row 3 off, so two cells differ from the reference and ID 12 replaces 7 in
    // the list.
    g.ClickButton(1, 1);
    g.ClickButton(1, 3);
    EXPECT_EQ(g.ChangedCount(), 2);
    EXPECT_EQ(f.IDs(), std::vector<int32_t>{12});

    // A reset shows the reference states again, and the list follows the cells.
    g.ReSetDefault();
    EXPECT_EQ(g.Cells(1, 1), "0");
    EXPECT_EQ(g.Cells(1, 3), "1");
    EXPECT_EQ(f.IDs(), std::vector<int32_t>{7});
    EXPECT_EQ(g.ChangedCount(), 0);
}

TEST(ParaGridMGID, FullChannelListRevertsTheCellAndSaysSo)
{
    ChnGridFixture f;
    // With room for one channel, the second click finds the list full: its cell falls back to 0
    // and one error is reported, while the first channel stays.
    f.list.SetMaxCount(1);
    TMviGridMGIDModel g;
    f.Hook(g);
    g.SetSection("MGID");
    g.ClickButton(1, 1);
    g.ClickButton(1, 3);
    EXPECT_EQ(g.Cells(1, 1), "1");
    EXPECT_EQ(g.Cells(1, 3), "0");
    EXPECT_EQ(f.IDs(), std::vector<int32_t>{12});
    ASSERT_EQ(f.errors.size(), 1u);
    EXPECT_NE(f.errors[0].find("voll"), std::string::npos);
    EXPECT_EQ(g.GetSelCount(), 1);
}

TEST(ParaGridMGID, FillClearAndReportedMeasurands)
{
    ChnGridFixture f;
    TMviGridMGIDModel g;
    f.Hook(g);
    g.SetSection("MGID");
    // The host marks what the device reports, then fills the list from the cells.
    EXPECT_EQ(g.GetIDText(7), "F;Frequenz;Float32");
    // An ID without a row gives empty text. The call for 7 above also set its cell to 1, but left
    // the channel list alone.
    EXPECT_EQ(g.GetIDText(99), "");
    EXPECT_EQ(g.Cells(1, 3), "1");
    EXPECT_EQ(f.list.Count(), 0);
    f.events = 0;
    // Takes over the marked cells without raising a change event.
    g.FillTblFromLst();
    EXPECT_EQ(f.IDs(), std::vector<int32_t>{7});
    EXPECT_EQ(f.events, 0);

    // Fill from row 1 down with its value 1: every row is selected, one event.
    g.SetCurrent(1, 1);
    g.ClickButton(1, 1);
    f.events = 0;
    g.FillColumn();
    // The list is in ascending order of ID, not in row order 12, 0, 7; the abc row takes part with
    // its ID 0.
    EXPECT_EQ(f.IDs(), (std::vector<int32_t>{0, 7, 12}));
    EXPECT_EQ(f.events, 1);
    EXPECT_EQ(g.ColumnValues(), "1;1;1");

    g.SetCurrent(1, 2);
    g.LineToLocalClip();
    EXPECT_EQ(g.RowClip, "1;");

    f.events = 0;
    // The argument decides about the event: false clears silently, while true reports even though
    // the list is already empty.
    g.ClearTable(false);
    EXPECT_EQ(f.list.Count(), 0);
    EXPECT_EQ(f.events, 0);
    EXPECT_EQ(g.ColumnValues(), "0;0;0");
    g.ClearTable(true);
    EXPECT_EQ(f.events, 1);
}

TEST(ParaGridMGID, DuplicateSymbolsAndTableText)
{
    ChnGridFixture f;
    TMviGridMGIDModel g;
    f.Hook(g);
    g.SetCaption("Auswahl");
    g.SetSection("SYM");
    TMviGridMGIDModel::TSymbolList sl;
    // IDs 5 and 9 share U1, so they are reported together, and the list holds two distinct symbols
    // for three rows.
    EXPECT_EQ(g.SymbolsToLst(sl), ";U1 - 5/9");
    ASSERT_EQ(sl.size(), 2u);
    EXPECT_EQ(sl[0].first, "U1");
    EXPECT_EQ(sl[1].first, "U2");
    g.ClickButton(1, 2);
    // Columns are parted by tabs and rows by CR LF, with none after the last row.
    EXPECT_EQ(g.DataAsText(), "[SYM] 3\t\tAuswahl\r\n5: U1 - Spannung L1 [V]\tU1\t0\r\n6: U2 - Spannung L2 [V]\tU2\t1\r\n"
                              "9: U1 - Spannung L1 Mittel [V]\tU1\t0");
    g.SetMinChn(0);
    // 300 is held to the upper limit of 256.
    g.SetMaxChn(300);
    EXPECT_EQ(g.MinChn(), 0);
    EXPECT_EQ(g.MaxChn(), 256);
}

TEST(ParaGridSpec, OrderColumnsFollowMinimumAndMaximum)
{
    TMviGridSpecModel g;
    // Orders 0 to 10 make 11, and the label column brings the grid to 12.
    EXPECT_EQ(g.SpCount(), 11);
    EXPECT_EQ(g.ColCount(), 12);
    EXPECT_EQ(g.SpecType(), spIHarm);
    EXPECT_EQ(g.Cells(1, 0), "IH0.5");
    g.SetSpMax(50);
    EXPECT_EQ(g.ColCount(), 52);
    EXPECT_EQ(g.SpecType(), spHarm);
    EXPECT_EQ(g.Cells(1, 0), "H0");
    EXPECT_EQ(g.Cells(51, 0), "H50");
    // Orders 0 to 49 plus the label column make 51 columns. The maximum also picks the type: 50
    // gave harmonics, 49 gives interharmonics, so column 50 is headed IH49.5.
    g.SetSpMax(49);
    EXPECT_EQ(g.ColCount(), 51);
    EXPECT_EQ(g.Cells(50, 0), "IH49.5");
    // A maximum of 5 is raised to 10.
    g.SetSpMax(5);
    EXPECT_EQ(g.SpeMax(), 10);
    g.SetSpMin(3);
    EXPECT_EQ(g.SpCount(), 11);  // only a new maximum recounts
    // 60 lies above the maximum of 10, so the minimum stays 3.
    g.SetSpMin(60);
    EXPECT_EQ(g.SpeMin(), 3);
}

TEST(ParaGridSpec, SelectedOrdersBecomeChannels)
{
    ChnGridFixture f;
    TMviGridSpecModel g;
    f.Hook(g);
    g.SetSpMax(50);
    g.SetSection("HARM");
    ASSERT_EQ(g.RowCount(), 2);
    EXPECT_EQ(g.Cells(0, 1), "2000:uh0 [V/%]");
    EXPECT_EQ(g.Cells(0, 0), "[HARM] 1");
    // Column 1 is order 0, so column 4 is order 3 and its channel ID is 2000 + 3. The 0 in symbol
    // and designation becomes 3.
    g.ClickButton(4, 1);
    ASSERT_EQ(f.IDs(), std::vector<int32_t>{2003});
    EXPECT_EQ(f.list[0].Sym, "uh3");
    EXPECT_EQ(f.list[0].Trm, "Spannung 3. Harmonische");
    EXPECT_EQ(f.list[0].Disp, "[2003]: uh3/Spannung 3. Harmonische [Float32]");

    EXPECT_EQ(g.GetIDText(2005), "uh5;Spannung 5. Harmonische;Float32");
    EXPECT_EQ(g.Cells(6, 1), "1");
    // With 51 orders the last ID is 2050, so 2051 is the first one outside the row.
    EXPECT_EQ(g.GetIDText(2000 + g.SpCount()), "");

    // Paste a row: only the cells that differ change, their channels follow, one event.
    g.SetCurrent(1, 1);
    // Before the paste, orders 3 and 5 are on. The text switches orders 0 and 1 on and order 3
    // off, and order 5 lies past its four fields.
    g.RowClip = "1;1;0;0;";
    f.events = 0;
    g.LocalClipToLine();
    EXPECT_EQ(f.IDs(), (std::vector<int32_t>{2000, 2001}));
    EXPECT_EQ(g.Cells(6, 1), "0");  // beyond the clipboard: 0, so cleared
    EXPECT_EQ(f.events, 1);

    f.events = 0;
    g.ClearTable(true);
    EXPECT_EQ(f.list.Count(), 0);
    EXPECT_EQ(f.events, 1);
    EXPECT_EQ(g.GetSelCount(), 0);
}
