// The online value panel against the simulated device: values in the graph (a value that is no
// number shown as missing), the history list, the menu, the display-settings file, the tabs a
// variant offers, and a screenshot.
#include "MviPanOnlPanel.h"
#include "OnlineTestRig.h"

#include "MviGraphPanel.h"
#include "MviTabCtrl.h"
#include "MvIniFile.h"
#include "MvValueFormat.h"
#include "MvDisplayText.h"
#include "MvSettingStr.h"
#include "MvSmallDisk.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>

namespace mv::test {

namespace {

// Opens the record operation to the test.
class TValPanelProbe : public TMviPanOnlPanel {
public:
    using TMviPanOnlPanel::MvOneDataRec;
};
using TProbeRig = TOnlineRig<TValPanelProbe>;

// The entries carry their number in data(), the same number that PopPanelClick takes. A number
// without an entry also gives false.
bool MenuChecked(QMenu* m, int tag)
{
    for (QAction* a : m->actions())
        if (a->data().toInt() == tag) return a->isChecked();
    return false;
}

std::vector<std::string> Captions(TMviTabControl* t)
{
    std::vector<std::string> r;
    for (int i = 0; i < t->TabCount(); ++i) r.push_back(t->TabCaption(i));
    return r;
}

bool Has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// Starts the 200 ms class and reads up to the first data answer.
void StartAndRead(TProbeRig& rig)
{
    // The class has to be known to the simulator before the start. The six requests are the five
    // start lines and the first data read that follows the channel map.
    rig.AddFastClass();
    rig.Panel->SetStatList("A:Substation/U3");
    rig.Panel->GetReadCmd();
    rig.Host.RunRequests(6);
}

} // namespace

TEST(MviPanOnlPanel, ValuesOfARecordAndNonNumbersShownAsMissing)
{
    TProbeRig rig(mviU3);
    StartAndRead(rig);
    TMviGraphPanel* g = rig.Panel->GraphPan();
    // The channels are U1, U2, Umax, Cnt and Flg. The assertion stops the test before the fixed
    // indexes up to 4 are used on a shorter list.
    ASSERT_EQ(g->GetRecLen(), 5) << "one column per channel";
    const auto& r = g->Records();
    EXPECT_EQ(r[0].Sym, "U1");
    EXPECT_EQ(r[0].Unt, "V");
    const TMviVal& rd = *rig.Panel->Reader();
    // Reader positions run one ahead of the graph's columns: StringAt(1) belongs to r[0] and
    // StringAt(4) to r[3].
    const std::string u1 = rd.StringAt(1);
    // The expected text repeats the two steps of the display: scale the raw value by the factor of
    // the unit the graph chose, then shorten it.
    EXPECT_EQ(r[0].VV, FltToStrShrt(std::stod(u1) * CBasUntFac[r[0].BasUnt], ap3));
    EXPECT_EQ(r[3].VV, rd.StringAt(4)) << "a counter";
    // The extreme (stamp and value) and the flag pattern are no numbers: missing, never -1.
    EXPECT_EQ(r[2].VV, "");
    EXPECT_EQ(r[4].VV, "");
    EXPECT_EQ(r[4].BasUnt, ba_);
    for (const auto& v : r) EXPECT_NE(v.VV, "-1");
    EXPECT_NE(rig.Panel->PanelInfo().find("C200ms1 ID="), std::string::npos) << rig.Panel->PanelInfo();
}

TEST(MviPanOnlPanel, HistoryListKeepsTwoHundredNewestFirst)
{
    TProbeRig rig(mviU3);
    StartAndRead(rig);
    rig.Panel->PopPanelClick(15);
    ASSERT_TRUE(rig.Panel->HistoryList());
    EXPECT_FALSE(rig.Panel->ValDesign());
    EXPECT_TRUE(MenuChecked(rig.Panel->PopMenu(), 15));
    QListWidget* l = rig.Panel->ListBox();
    // Each call adds one line to the list. 201 calls go one past the limit, so the oldest line
    // must have been dropped while row 0 stays the newest.
    for (int i = 0; i < 201; ++i) rig.Panel->MvOneDataRec();
    EXPECT_EQ(l->count(), 200);
    EXPECT_EQ(l->currentRow(), 0);
    const std::string first = l->item(0)->text().toStdString();
    EXPECT_EQ(first.rfind(std::to_string(rig.Panel->Reader()->NI()) + ";", 0), 0u) << first;

    rig.Panel->PopPanelClick(14);  // designation list instead
    // Items 14 and 15 use the same list box, so switching on the designations has to switch the
    // history off.
    EXPECT_TRUE(rig.Panel->ValDesign());
    EXPECT_FALSE(rig.Panel->HistoryList());
    ASSERT_EQ(l->count(), 4) << "positions 1 to channel count - 1";
    EXPECT_EQ(l->item(0)->text().toStdString(), "U1=Design U1 [ID=1001 GRP=" + GetMvValGrpNam(valule) + "]");
}

TEST(MviPanOnlPanel, MenuColumnsAndModes)
{
    TProbeRig rig(mviU3);
    TMviGraphPanel* g = rig.Panel->GraphPan();
    struct Case {
        const char* Entry;
        int32_t Width;
    };
    // The width is held between 5 and 50: "80" gives 50 and "3" gives 5. Blanks around a number
    // are ignored. "abc" is no number and ends at 20, the width that the case before it has set,
    // so the order of the cases matters.
    for (const Case& c : {Case{"80", 50}, Case{"3", 5}, Case{" 20 ", 20}, Case{"abc", 20}}) {
        rig.Panel->OnAskColWidth = [&](std::string& t) {
            t = c.Entry;
            return true;
        };
        rig.Panel->PopPanelClick(8);
        EXPECT_EQ(g->ColWidth(), c.Width) << c.Entry;
    }
    // Item 12 twice: meter mode and its mark back where they started.
    const bool meter = g->MeterMode();
    EXPECT_TRUE(MenuChecked(rig.Panel->PopMenu(), 12));
    rig.Panel->PopPanelClick(12);
    EXPECT_NE(g->MeterMode(), meter);
    EXPECT_FALSE(MenuChecked(rig.Panel->PopMenu(), 12));
    // The column count counts in the table layout (the meter layout has one column per group).
    const int cols = g->ColCnt();
    // Items 9 and 10 add and remove one column, so the pair ends at the count it began with.
    rig.Panel->PopPanelClick(9);
    EXPECT_EQ(g->ColCnt(), cols + 1);
    rig.Panel->PopPanelClick(10);
    EXPECT_EQ(g->ColCnt(), cols);
    rig.Panel->PopPanelClick(12);
    EXPECT_EQ(g->MeterMode(), meter);
    EXPECT_TRUE(MenuChecked(rig.Panel->PopMenu(), 12));

    EXPECT_TRUE(g->Legend());
    rig.Panel->PopPanelClick(4);
    EXPECT_FALSE(g->Legend());
    EXPECT_FALSE(MenuChecked(rig.Panel->PopMenu(), 4));
}

// The display settings on a disk with room for the bytes but no free file slots: the slots are
// named, not the room.
TEST(MviPanOnlPanel, DisplaySettingsOnADiskWithoutFreeFileSlotsNameTheSlots)
{
    TProbeRig rig(mviU3);
    mv::test::TSmallDisk disk(1 << 20, "onlslots", 16);
    // A machine that cannot provide the small disk skips the test instead of failing it.
    if (!disk.Ok()) GTEST_SKIP() << disk.Why();
    rig.Panel->DataDir = disk.Dir().string();
    disk.FillSlots();
    std::string told;
    // The cause may stand in the message text or in one of its arguments, so both are joined
    // before the search.
    rig.Panel->OnError = [&](TSender, const std::string&, const std::string& text, const std::vector<std::string>& args,
                             TColor) {
        told = text;
        for (const std::string& a : args) told += "|" + a;
    };
    rig.Panel->PopPanelClick(16);
    EXPECT_NE(told.find("alle Dateieinträge sind belegt"), std::string::npos) << told;
}

TEST(MviPanOnlPanel, DisplaySettingsFileByStationClassAndPanel)
{
    TProbeRig rig(mviI4);
    rig.Sim.AddClass(mv_1s_1, 18, {1001, 1002}, {vtFloat32, vtFloat32}, 50);
    rig.Panel->SetStatList("A:Substation/I4;B:Other/I4");
    rig.Panel->SetMviClass(mv_1s_1);
    // The key joins station A, class C1s1, the panel's 2 and the item name, so another station or
    // class does not overwrite these settings.
    EXPECT_EQ(rig.Panel->GetItemID("FONT"), "A_C1s1_2_FONT");
    // Layout and column count are set explicitly before saving, because the second session below
    // is checked for exactly these two values.
    rig.Panel->GraphPan()->SetMeterMode(false);
    rig.Panel->GraphPan()->SetColCount(6);
    rig.Panel->PopPanelClick(16);
    TMvIniFile ini(rig.Panel->SettingsFile());
    EXPECT_TRUE(ini.ValueExists("TMviGraphPanel", "A_C1s1_2_FONT"));
    // The entry begins with column width and column count, separated by semicolons. The count is
    // the 6 set above.
    EXPECT_EQ(ini.ReadString("TMviGraphPanel", "A_C1s1_2_DEFAULT", "").rfind(fmt::format("{};6;", rig.Panel->GraphPan()->ColWidth()), 0), 0u);
    EXPECT_EQ(KennToNr(Trim(ini.ReadString("TMviGraphPanelSTAT", "STAT2", "")).substr(0, 1)), 1);
    EXPECT_FALSE(ini.ReadBool("TMviGraphPanel", "PROPERTY", true)) << "the meter mode, off";

    // A later session restores the columns at the channel map and the station at start.
    const std::string saved = Slurp(rig.Panel->SettingsFile());
    TProbeRig again(mviI4);  // a folder of the same name, made afresh
    WriteFile(again.Panel->SettingsFile(), saved);
    // The stations are listed in the other order and the first item, B, is made current. Station 1
    // can then only come from the saved file, not from the position in the list.
    again.Panel->SetStatList("B:Other/I4;A:Substation/I4");
    again.Panel->ComboStat()->setCurrentIndex(0);
    again.Panel->CheckStatFromFile();
    EXPECT_EQ(again.Panel->CurrStat(), 1);
    again.Sim.AddClass(mv_1s_1, 18, {1001, 1002}, {vtFloat32, vtFloat32}, 50);
    again.Panel->SetMviClass(mv_1s_1);
    std::string conf, map;
    ASSERT_TRUE(again.Sim.Answer(again.Panel->Reader()->ConfStr(), conf));
    ASSERT_TRUE(again.Sim.Answer(again.Panel->Reader()->MapStr(), map));
    // The answers are built from the reader's own command texts and fed in by hand, the
    // configuration first and then the map, in the order of the start lines. Taking the map is
    // what restores the columns, so the layout is checked after it.
    again.Panel->SetValueByHdl(conf, 918, mviGetConf);
    again.Panel->SetValueByHdl(map, 918, mviGetChMap);
    EXPECT_EQ(again.Panel->PanelInfo(), "") << "map taken";
    EXPECT_FALSE(again.Panel->GraphPan()->MeterMode());
    EXPECT_EQ(again.Panel->GraphPan()->ColCnt(), 6);
}

TEST(MviPanOnlPanel, SpecialDisplayTabsByVariant)
{
    TProbeRig i2(mviI2);
    i2.Panel->SetStatList("A:Substation/I2");
    // Only the station list has been set and no device answer has come yet, so this choice of tabs
    // rests on the variant alone.
    auto c = Captions(i2.Panel->TabCtrl());
    EXPECT_TRUE(Has(c, "Vektor-Diagramm"));
    EXPECT_FALSE(Has(c, "Vektor (Ltg.2)"));
    EXPECT_FALSE(Has(c, "Richtung harmonische Leistung"));
    EXPECT_TRUE(Has(c, "200ms-Mittel"));
    EXPECT_FALSE(Has(c, "1-Sekunden-Mittel")) << "not a class of this variant";
    TProbeRig i3(mviI3);
    i3.Panel->SetStatList("A:Substation/I3");
    EXPECT_TRUE(Has(Captions(i3.Panel->TabCtrl()), "Richtung harmonische Leistung"));
}

TEST(MviPanOnlPanel, SpecialDisplayInTheGraphAndItsMenu)
{
    TProbeRig rig(mviU3);
    rig.AddFastClass();
    rig.Sim.Fixed["date//#,mviQV## 1..8 16,mviQV## 15..22 16"] = "01.02.20 10:00:00\r\n230;231;229";
    rig.Panel->SetStatList("A:Substation/U3");
    rig.Panel->NewTabClsIdx(8, "Vektor-Diagramm");
    EXPECT_EQ(rig.Panel->GraphPan()->ShowKind(), shVecUI);
    EXPECT_EQ(rig.Panel->GraphPan()->Caption(), "Vektor-Diagramm");
    for (QAction* a : rig.Panel->PopMenu()->actions()) {
        const int t = a->data().toInt();
        // The rule is applied to the whole menu. An entry added later must be disabled in special
        // displays or be named here.
        EXPECT_EQ(a->isEnabled(), t <= 4 || t == 6 || t == 7) << t;
    }
    rig.Host.RunRequests(1);
    // After the answer the status line repeats the graph's reference values, with the closing
    // blank that the panel's status texts carry.
    EXPECT_EQ(rig.Panel->PanelInfo(), rig.Panel->GraphPan()->GetRefValues() + " ");
    rig.Panel->NewTabClsIdx(0, "200ms-Mittel");  // back to the class: every item again
    for (QAction* a : rig.Panel->PopMenu()->actions()) EXPECT_TRUE(a->isEnabled()) << a->data().toInt();
}

TEST(MviPanOnlPanel, ScreenshotWithValues)
{
    TProbeRig rig(mviU3);
    rig.Panel->resize(900, 520);
    StartAndRead(rig);
    rig.Panel->show();
    QApplication::processEvents();
    // Switches the history list on, so that the three records added next appear in the picture
    // beside the values.
    rig.Panel->PopPanelClick(15);
    for (int i = 0; i < 3; ++i) rig.Panel->MvOneDataRec();
    rig.Panel->ResizePanel();
    EXPECT_TRUE(SaveScreenshot(*rig.Panel, "panels_online_values"));
    rig.Panel->PopPanelClick(12);  // the table layout: every channel, the missing ones empty
    rig.Panel->ResizePanel();
    EXPECT_TRUE(SaveScreenshot(*rig.Panel, "panels_online_values_table"));
}

} // namespace mv::test
