// The online display panel's data side: records and their meter columns, selection texts, the
// device's answer texts, the reference and date texts and the clipboard table of every kind.
#include "MviGraphPanel.h"

#include "MvGermanUser.h"

#include "MvGlobalInfo.h"
#include "MvQtTestSupport.h"
#include "MyItemList.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>

using namespace mv;

namespace {

// Feeds a display panel through its setters and compares the fields and texts it holds afterwards.
// A test chooses the device variant and picture kind first, since these decide how the text that
// follows is split into values. Device texts have CR LF between lines and semicolons between
// fields, while selection texts use commas. Some tests read or write panel fields directly, so the
// indexes of these fields are part of what is checked.
class OnlinePanelData : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object has to exist before the first QWidget is built.
        mv::test::TestApp();
        host = std::make_unique<QWidget>();
        host->resize(800, 600);
        p = new TMviGraphPanel(host.get());
        p->setGeometry(0, 0, 800, 600);
    }
    void Kind(TShowKind k, TVirtuVer vv = mviI3)
    {
        // The variant goes in before the kind. A call without a variant sets mviI3 again, so
        // Kind(shHrmIL) after a step with mviI4 does not keep mviI4.
        p->SetMvVirtuVer(vv);
        p->SetShowKind(k, "Info");
    }
    std::unique_ptr<QWidget> host;
    TMviGraphPanel* p = nullptr;
};

std::string OnlinePanelZeros(int n)
{
    // A semicolon follows the last field too: n = 3 gives "0;0;0;". Callers pass 51 for the orders
    // 0 to 50.
    std::string s;
    for (int i = 0; i < n; ++i) s += "0;";
    return s;
}

TEST_F(OnlinePanelData, RecordsGroupsAndMeterColumns)
{
    Kind(shDefault);
    p->SetRecLen(5);
    // P and P2 share the group valpwrp but land in different columns, so the group alone does not
    // decide the column.
    const struct {
        const char* sym;
        TMvValGrp grp;
        TShwPanel col;
        bool aut;
    } cases[] = {{"F", valfrq, colMain, false}, {"U1", valule, colVolt, true}, {"P", valpwrp, colMain, true},
                 {"P2", valpwrp, colPwr, true},  {"X", valunknown, colDum, false}};
    for (int i = 0; i < 5; ++i) {
        p->SetSymAt(i, cases[i].sym);
        p->SetGroup(i, cases[i].grp);
        EXPECT_EQ(p->Records()[size_t(i)].ColNum, cases[i].col) << cases[i].sym;
        EXPECT_EQ(p->GetAutoUnt(i), cases[i].aut) << cases[i].sym;
    }
    // F and P both stand in colMain, the other columns used hold one record, so the largest count
    // is 2.
    EXPECT_EQ(p->FShwPanCnt[colMain], 2);
    EXPECT_EQ(p->FShwPanMax, 2);
    EXPECT_TRUE(p->FShwPanSet.Contains(colDum));
    EXPECT_TRUE(p->FTMvValGrpSet.Contains(valpwrp));

    // indexes outside the records are ignored, getters answer empty
    p->SetSymAt(5, "Z");
    p->SetSymAt(-1, "Z");
    p->SetGroup(-1, valule);
    EXPECT_EQ(p->GetSymAt(5), "");
    EXPECT_EQ(p->GetUntAt(-1), "");
    EXPECT_FALSE(p->GetAutoUnt(99));

    p->SetValAt(1, "230.4");
    p->SetUntAt(1, "V");
    // The base unit only puts a prefix before the unit; the value text 230.4 is not rescaled.
    p->SetBasUntAt(1, baKilo);
    EXPECT_EQ(p->Records()[1].GetFullLine(), "230.4 kV");

    // a new length clears the groups and columns but keeps the records
    p->SetRecLen(5);
    EXPECT_TRUE(p->FShwPanSet.Empty());
    EXPECT_EQ(p->FShwPanMax, 0);
    EXPECT_EQ(p->GetSymAt(1), "U1");
    p->SetRecLen(-3);
    EXPECT_EQ(p->GetRecLen(), 0);
}

TEST_F(OnlinePanelData, ColumnCountAndSelection)
{
    Kind(shDefault);
    p->SetMeterMode(false);  // the meter layout counts its own columns at each painting
    // The count is held to 1..12: 0 and -5 become 1, 20 becomes 12 and 7 stays.
    for (auto [in, out] : {std::pair{0, 1}, {20, 12}, {-5, 1}, {7, 7}}) {
        p->SetColCount(in);
        EXPECT_EQ(p->ColCnt(), out) << in;
    }
    p->SetRecLen(4);
    // Two fields for four records leave the last two unselected. The text read back has a flag for
    // every record and a comma after the last.
    p->SetSelItm("1,0");
    EXPECT_EQ(p->SelCnt(), 1);
    EXPECT_EQ(p->GetSelItm(), "1,0,0,0,");
    // "true" and the numbers 2 and 0.5 select a record, the unreadable "x" does not, which makes
    // three.
    p->SetSelItm("true,2,x,0.5");
    EXPECT_EQ(p->GetSelItm(), "1,1,0,1,");
    EXPECT_EQ(p->SelCnt(), 3);
    // In selection mode the count is that of the records, 4. The three selected ones are kept and
    // counted again once the mode is off.
    p->SetSelMode(true);
    EXPECT_EQ(p->SelCnt(), 4);
    p->SetSelMode(false);
    EXPECT_EQ(p->SelCnt(), 3);
    p->SetMeterMode(false);
    EXPECT_FALSE(p->SelMode());
    p->SetRecLen(0);
    EXPECT_EQ(p->GetSelItm(), "");
}

TEST_F(OnlinePanelData, ReferenceTexts)
{
    Kind(shVecUI, mviI3);
    // With mviI3 the first line is the voltage and the second the current; blanks around a number
    // are dropped.
    p->SetReferenceVal("400\r\n  0.5  ");
    EXPECT_FLOAT_EQ(p->FRefVol[0], 400);
    EXPECT_FLOAT_EQ(p->FRefCur, 0.5F);
    p->FVectDate = "01.02.26 10:00:00";
    EXPECT_EQ(p->GetRefValues(), "01.02.26 10:00:00 " + test::Shown("[REF=400 V REF=0.5 A]"));

    Kind(shVecUI, mviU2);
    // The same text with mviU2 gives two voltages, and the current reference reads 1 because no
    // field is left for it.
    p->SetReferenceVal("400\r\n  0.5  ");
    EXPECT_FLOAT_EQ(p->FRefVol[0], 400);
    EXPECT_FLOAT_EQ(p->FRefVol[1], 0.5F);
    EXPECT_FLOAT_EQ(p->FRefCur, 1);

    // unreadable fields give the defaults, a number beyond a Single too
    Kind(shVecUI, mviI2);
    p->SetReferenceVal("abc\r\n1e300");
    EXPECT_FLOAT_EQ(p->FRefVol[0], 0);
    EXPECT_FLOAT_EQ(p->FRefCur, 0);
}

TEST_F(OnlinePanelData, HarmonicAndLimitTexts)
{
    Kind(shHrmULE);
    // The first field belongs to order 2, so 1;2;3 fill the orders 2 to 4 and order 5 reads 0.
    p->SetHrmLimits("1;2;3");
    EXPECT_FLOAT_EQ(p->FHrmLim[0][2], 1);
    EXPECT_FLOAT_EQ(p->FHrmLim[0][4], 3);
    EXPECT_FLOAT_EQ(p->FHrmLim[0][5], 0);
    EXPECT_FLOAT_EQ(p->FHrmLim[1][2], 0);
    p->SetHrmLimits("1\r\n7.5");
    EXPECT_FLOAT_EQ(p->FHrmLim[1][2], 7.5F);
    EXPECT_FLOAT_EQ(p->FHrmLim[0][0], 0);

    const std::string zeros = OnlinePanelZeros(51);
    // Rows of zeros still give a scale of 0.3, so the maximum does not drop to zero.
    p->SetHarmonic("D\r\n" + zeros + "\r\n" + zeros + "\r\n" + zeros);
    EXPECT_FLOAT_EQ(p->FMaxHrm, 0.3F);
    EXPECT_EQ(p->FVectDate, "D");

    // The scale follows the 4.7 of order 5 with some headroom, giving 5.2. The 100 of order 1 is
    // stored but would otherwise dwarf the other bars.
    std::string l2 = "0;100;0;0;0;4.7;";  // order 1 does not count, order 5 does
    p->SetHarmonic("D\r\n" + zeros + "\r\n" + l2 + "\r\n" + zeros);
    EXPECT_FLOAT_EQ(p->FMaxHrm, 5.2F);
    EXPECT_FLOAT_EQ(p->FHrmVal[1][1], 100);
    p->SetHarmonic("D\r\n0;100");
    EXPECT_FLOAT_EQ(p->FMaxHrm, 0.3F);
    // SetShowKind clears the rows
    Kind(shHrmIL);
    EXPECT_FLOAT_EQ(p->FHrmVal[0][1], 0);
    EXPECT_FLOAT_EQ(p->FHrmLim[1][2], 0);
}

TEST_F(OnlinePanelData, VectorText)
{
    Kind(shVecUI);
    // Magnitudes and angles of the entries 0 to 6 come as two lines. The currents, entries 7 to 9,
    // are missing here and read -1, which tells them from a measured 0.
    p->SetVectorDiag("D\r\n230;231;232;1;400;401;402\r\n0;-120;120;10;30;-90;150");
    EXPECT_FLOAT_EQ(p->FVectDiag[2].Magn, 232);
    EXPECT_FLOAT_EQ(p->FVectDiag[6].Angle, 150);
    for (size_t i = 7; i < 10; ++i) {
        EXPECT_FLOAT_EQ(p->FVectDiag[i].Magn, -1);
        EXPECT_FLOAT_EQ(p->FVectDiag[i].Angle, -1);
    }
    // A short voltage line does not shift the currents: entry 1 reads 0, while 6 and 90 still
    // reach the entries 8 and 9.
    p->SetVectorDiag("D\r\n230\r\n0\r\n5;6;7\r\n-30;-150;90");
    EXPECT_FLOAT_EQ(p->FVectDiag[1].Magn, 0);
    EXPECT_FLOAT_EQ(p->FVectDiag[8].Magn, 6);
    EXPECT_FLOAT_EQ(p->FVectDiag[9].Angle, 90);
}

// A load-flow answer: orders 1..30 of voltages (order + phase) and currents, then the direction
// words, then the angles of orders 2..30.
std::string OnlineLoadFlowText(const std::string& dirs)
{
    std::string s = "LF-Datum\r\n";
    for (int ph = 0; ph < 3; ++ph) {
        for (int kind = 0; kind < 2; ++kind) {
            // Every number tells its order and phase: order 30 of phase index 2 has voltage 32 and
            // current 302, the maxima expected later.
            for (int o = 1; o <= 30; ++o) s += std::to_string(kind ? o * 10 + ph : o + ph) + ";";
            s += "\r\n";
        }
    }
    s += dirs + "\r\n";
    for (int ph = 0; ph < 3; ++ph) {
        for (int o = 2; o <= 30; ++o) s += std::to_string(o + ph * 100) + ".25;";
        s += "\r\n";
    }
    return s;
}

TEST_F(OnlinePanelData, OnlineLoadFlowTextAndDirectionShift)
{
    // The word 6 is kept as 6 by mviI4 and shifted right by one bit, to 3, by the other variants.
    const struct {
        TVirtuVer vv;
        uint32_t dir0;
    } cases[] = {{mviI4, 6}, {mviI2, 3}, {mviI3, 3}, {mviS1, 3}};
    for (const auto& c : cases) {
        Kind(shLoadFlow, c.vv);
        ASSERT_EQ(p->FLoadFlow.size(), 30U);
        p->SetLoadFlow(OnlineLoadFlowText("6;1;-4"));
        EXPECT_EQ(p->FLoadDire[0], c.dir0) << GetVirtuVerNam(c.vv);
        EXPECT_EQ(p->FLoadDire[2], 0U);  // a negative word is held to 0
    }
    // The index is the order less one, so entry 1 is order 2 with the angle 2 + 100 + 0.25. Order
    // 1 has no angle in the text and reads 0.
    EXPECT_FLOAT_EQ(p->FLoadFlow[0].Volt[0], 1);
    EXPECT_FLOAT_EQ(p->FLoadFlow[29].Curr[2], 302);
    EXPECT_FLOAT_EQ(p->FLoadFlow[0].Angle[1], 0);
    EXPECT_FLOAT_EQ(p->FLoadFlow[1].Angle[1], 102.25F);
    EXPECT_FLOAT_EQ(p->FMaxVol, 32);
    EXPECT_FLOAT_EQ(p->FMaxCur, 302);
    EXPECT_EQ(p->GetLoadDate(),
              "LF-Datum: P1=-+++.++++.++++.++++.++++.++++.++++.++ P2=++++.++++.++++.++++.++++.++++.++++.++ "
              "P3=++++.++++.++++.++++.++++.++++.++++.++");

    // a variant without load flow keeps only the date and the direction words
    Kind(shLoadFlow, mviU2);
    EXPECT_TRUE(p->FLoadFlow.empty());
    p->SetLoadFlow(OnlineLoadFlowText("8;2;0"));
    EXPECT_EQ(p->FVectDate, "LF-Datum");
    EXPECT_EQ(p->FLoadDire[0], 4U);
    // With no voltages taken, the maximum keeps the lowest float, the start value of a search for
    // the largest.
    EXPECT_EQ(p->FMaxVol, std::numeric_limits<float>::lowest());
}

TEST_F(OnlinePanelData, ClipboardTableOfEachKind)
{
    std::string clip;
    SetClipboardHook([&clip](const std::string& t) { clip = t; });

    Kind(shDefault);
    p->SetRecLen(2);
    p->SetSymAt(0, "U1");
    p->SetUntAt(0, "V");
    p->SetValAt(0, "230.4");
    p->SetSymAt(1, "F");
    p->SetUntAt(1, "Hz");
    p->SetValAt(1, "50.01");
    p->DataToClip();
    EXPECT_EQ(clip, "Info\r\nU1\t230.4 V\r\nF\t50.01 Hz\r\n");

    Kind(shVecUI);
    // Magnitudes and angles are rounded to two decimals, halves away from zero: 230.456 gives
    // 230.46, 0.004 gives 0 and -30.125 gives -30.13. These lines start without the title.
    p->SetVectorDiag("D\r\n230.456;231;232;1;400;401;402\r\n0.004;-120;120;10;30;-90;150\r\n5;6;7\r\n-30.125;-150;90");
    auto lines = p->DataToLines();
    ASSERT_EQ(lines.size(), 10U);
    EXPECT_EQ(lines[0], test::Shown("U1E\t230.46\t0"));
    EXPECT_EQ(lines[9], "I3\t7\t90");
    EXPECT_EQ(lines[7], test::Shown("I1\t5\t-30.13"));
    Kind(shVec_U2);
    EXPECT_EQ(p->DataToLines().size(), 7U);

    Kind(shLoadFlow, mviI4);
    // Word 2 has bit 1 set, which is order 2 under mviI4, so that line shows direction 1 for the
    // first phase and 0 for the others.
    p->SetLoadFlow(OnlineLoadFlowText("2;0;0"));
    lines = p->DataToLines();
    ASSERT_EQ(lines.size(), 2U + 29U);
    EXPECT_EQ(lines[0], "Info");
    const std::string head = "\tSpannung1 [%]\tStrom1 [A]\tWinkel1 [°]\tDirect1 [+/-]\tSpannung2 [%]";
    EXPECT_EQ(lines[1].substr(0, head.size()), head);
    EXPECT_EQ(lines[1].substr(lines[1].size() - 14), "Direct3 [+/-]\t");
    EXPECT_EQ(lines[2], test::Shown("2\t2\t20\t2.3\t1\t3\t21\t102.3\t0\t4\t22\t202.3\t0"));  // angles 2.25 -> 2.3 (halves away)
    EXPECT_EQ(lines[3].substr(0, 2), "3\t");

    Kind(shHrmIL);
    std::string l1 = "0;1.234;2;";
    p->SetHarmonic("D\r\n" + l1 + "\r\n" + OnlinePanelZeros(51) + "\r\n" + OnlinePanelZeros(51));
    lines = p->DataToLines();
    // The unit line stands at index 1 and H1 to H50 follow at 2 to 51. Field 0 is skipped, so
    // 1.234 belongs to H1.
    ASSERT_EQ(lines.size(), 52U);
    EXPECT_EQ(lines[1], "\tA\tA\tA");
    EXPECT_EQ(lines[2], test::Shown("H1\t1.23\t0\t0"));
    EXPECT_EQ(lines[51], "H50\t0\t0\t0");

    Kind(shIHrmULE);
    p->SetHarmonic("D\r\n" + l1);
    lines = p->DataToLines();
    EXPECT_EQ(lines[1], "\t%\t%\t%");
    // Interharmonics start with field 0 as H0.5, so the same 1.234 now belongs to H1.5.
    EXPECT_EQ(lines[2], "H0.5\t0\t0\t0");
    EXPECT_EQ(lines[3], "H1.5" + test::Shown("\t1.23\t0\t0"));
    EXPECT_EQ(lines[51], "H49.5\t0\t0\t0");
    // The hook refers to the local clip and must not outlive it.
    SetClipboardHook(nullptr);
}

TEST_F(OnlinePanelData, MouseReleaseTogglesTheRecordUnderIt)
{
    Kind(shDefault);
    p->SetRecLen(4);
    p->FColWid = p->FRowHei = 0;
    p->FRowCnt = 0;
    p->MouseUpPnt(p, QPoint(5, 5));  // no table painted
    EXPECT_EQ(p->GetSelItm(), "0,0,0,0,");
    p->SetMeterMode(false);
    p->SetColCount(2);  // painted: two columns of two rows
    // Records run down the columns, so column 1, row 0 is 1 * 2 + 0 = record 2.
    ASSERT_EQ(p->FRowCnt, 2);
    ASSERT_GT(p->FColWid, 0);
    p->MouseUpPnt(p, QPoint(p->FColWid + 3, 3));  // column 1, row 0 -> record 2
    EXPECT_EQ(p->GetSelItm(), "0,0,1,0,");
    p->MouseUpPnt(p, QPoint(p->FColWid + 3, 2 * p->FRowHei + 3));  // below the last row of a column
    p->MouseUpPnt(p, QPoint(3 * p->FColWid + 3, 3));               // record 6 does not exist
    p->MouseUpPnt(p, QPoint(-50, 3));                              // left of the table
    EXPECT_EQ(p->GetSelItm(), "0,0,1,0,");
    p->MouseUpPnt(p, QPoint(p->FColWid + 3, 3));
    EXPECT_EQ(p->GetSelItm(), "0,0,0,0,");
    EXPECT_EQ(p->SelCnt(), 0);

    // only the selected records shown: the second cell holds record 3, not record 1
    p->SetSelItm("1,0,0,1");
    // Records 0 and 3 are shown in one column, so the click in row 1 deselects record 3.
    p->SetColCount(1);
    ASSERT_EQ(p->FRowCnt, 2);
    p->MouseUpPnt(p, QPoint(3, p->FRowHei + 3));
    EXPECT_EQ(p->GetSelItm(), "1,0,0,0,");
    // the meter layout places records by group: a click there toggles nothing
    p->SetMeterMode(true);
    p->MouseUpPnt(p, QPoint(3, 3));
    EXPECT_EQ(p->GetSelItm(), "1,0,0,0,");
}

} // namespace
