// The visualisation vocabulary: messages, tolerance curves, date stepping, names, rotated rows,
// rights and sum groups.
#include "MvClipboardFile.h"
#include "MvFRTCurve.h"
#include "MvGlobalInfo.h"
#include "MvTestSupport.h"
#include "SysVisuUtils.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

TEST(SysVisuMessages, LookupByNumber)
{
    EXPECT_EQ(GetMsgItm(0).Msg, "UNKNOWN");
    // A number without an entry gives an empty item with number 0. Its empty text sets it apart
    // from the real entry 0, whose text is "UNKNOWN".
    for (int32_t id : {7, 1018, 999999, -1}) {
        const TMsgItm m = GetMsgItm(id);
        EXPECT_EQ(m.MsgID, 0) << id;
        EXPECT_EQ(m.Msg, "") << id;
    }
    EXPECT_EQ(GetMsgItm(2).Msg, GetMsgItm(1).Msg);
    EXPECT_EQ(GetMsgItm(1019).Msg, "Das Gerät '%s' wurde angelegt");
    EXPECT_EQ(GetMsgItm(2012).Msg, "Authentifizierung über SSH für Verbindung \"%s\" fehlgeschlagen");
    EXPECT_EQ(GetMsgItm(3001).MsgID, 3001);
    // Every numbered entry is found under its own number.
    for (const auto& m : CMsgList) {
        // Entries numbered 0 are left out, because a lookup of 0 leads to the "UNKNOWN" entry. A
        // number listed twice with different texts would fail here.
        if (m.MsgID != 0) {
            EXPECT_EQ(GetMsgItm(m.MsgID).Msg, m.Msg);
        }
    }
}

TEST(SysVisuCurves, DefaultsAndOrder)
{
    // An empty list is filled with the seven built-in curves as name=value lines in the order of
    // the enumeration.
    TStringList empty;
    SortITICFRTLst(empty);
    ASSERT_EQ(empty.Count(), 7);
    for (int32_t k = 0; k < 7; ++k)
        EXPECT_EQ(empty[k], GetFRT_CurveNam(TFRT_Curve(k)) + "=" + std::string(CFRT_Curve[size_t(k)]));
    EXPECT_EQ(empty[0], "ITIC=20,0,20,70,500,70,500,80,10000,80,10000,90;1,200,10,140,100,140,100,120,500,120,500,110");

    // A user-edited ITIC line in second place moves to the head; the former first line follows the curves.
    TStringList lst{"Mine=1,2;3,4", "ITIC=10,0;1,200"};
    // Two lines go in and eight come out: the six missing curves are added with their defaults,
    // while the ITIC line keeps the user's values. The unknown name "Mine" is kept at the end.
    SortITICFRTLst(lst);
    ASSERT_EQ(lst.Count(), 8);
    EXPECT_EQ(lst[0], "ITIC=10,0;1,200");
    EXPECT_EQ(lst[1], "CEA_FRT=" + std::string(CFRT_Curve[CEA_FRT]));
    EXPECT_EQ(lst[6], "SEMI_F47_0706=" + std::string(CFRT_Curve[SEMI_F47_0706]));
    EXPECT_EQ(lst[7], "Mine=1,2;3,4");

    // Curves in reverse order end up in order and keep their values; names match without regard to case.
    TStringList rev;
    // Each value carries the number of its curve, so a name separated from its value during
    // sorting would show. Curve 6 is added first and therefore sits at index 0.
    for (int k = 6; k >= 0; --k) rev.Add(GetFRT_CurveNam(TFRT_Curve(k)) + "=v" + std::to_string(k));
    rev[0] = "semi_f47_0706=v6";
    SortITICFRTLst(rev);
    ASSERT_EQ(rev.Count(), 7);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(rev[k], GetFRT_CurveNam(TFRT_Curve(k)) + "=v" + std::to_string(k));
    // The match ignores case but the user's spelling is kept.
    EXPECT_EQ(rev[6], "semi_f47_0706=v6");
}

TEST(SysVisuDates, MoveDateTimeTable)
{
    struct Case {
        TDateTime from;
        int8_t sgn;
        TSelectRgn rgn;
        TDateTime to;
    };
    // A time of day added to the first case, to show that a month step changes the date alone.
    const TDateTime t = EncodeTime(12, 30, 0, 0);
    // Month and year steps keep the day where it exists and otherwise take the last day of the
    // target month. The signed number multiplies the region: 2 times two months from 31 December
    // 2024 gives April 2025, which ends on the 30th. rgAll and rgDum move by one day.
    const Case cases[] = {
        {EncodeDate(2024, 1, 31) + t, 1, rg1Month, EncodeDate(2024, 2, 29) + t},
        {EncodeDate(2023, 1, 31), 1, rg1Month, EncodeDate(2023, 2, 28)},
        {EncodeDate(2024, 3, 31), -1, rg1Month, EncodeDate(2024, 2, 29)},
        {EncodeDate(2024, 12, 31), 2, rg2Month, EncodeDate(2025, 4, 30)},
        {EncodeDate(2024, 11, 30), 1, rg3Month, EncodeDate(2025, 2, 28)},
        {EncodeDate(2024, 8, 31), -1, rg6Month, EncodeDate(2024, 2, 29)},
        {EncodeDate(2024, 5, 31), 1, rg9Month, EncodeDate(2025, 2, 28)},
        {EncodeDate(2024, 2, 29), 1, rg1Year, EncodeDate(2025, 2, 28)},
        {EncodeDate(2024, 1, 15), -3, rg1Year, EncodeDate(2021, 1, 15)},
        {EncodeDate(2024, 1, 15), -1, rg1Month, EncodeDate(2023, 12, 15)},
        {EncodeDate(2024, 12, 31) + EncodeTime(23, 30, 0, 0), 1, rg1hour, EncodeDate(2025, 1, 1) + EncodeTime(0, 30, 0, 0)},
        {EncodeDate(2024, 3, 1) + EncodeTime(0, 0, 5, 0), -1, rg10sec, EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 55, 0)},
        {EncodeDate(2024, 3, 1), -1, rg2Week, EncodeDate(2024, 2, 16)},
        {EncodeDate(2024, 3, 1), 2, rg1Week, EncodeDate(2024, 3, 15)},
        {EncodeDate(2024, 3, 1), 1, rgAll, EncodeDate(2024, 3, 2)},
        {EncodeDate(2024, 3, 1), -1, rgDum, EncodeDate(2024, 2, 29)},
    };
    for (const auto& c : cases) {
        const TDateTime got = MoveDateTime(c.from, c.sgn, c.rgn);
        // Compared as whole milliseconds, because a date is a floating-point count of days and
        // equal moments can differ in their last bits.
        EXPECT_EQ(DateTimeToUnixMSec(got), DateTimeToUnixMSec(c.to))
            << GetBrowseDirNam(brPrv) << " " << EnumName(c.rgn) << " " << int(c.sgn);
    }
    // Seconds stepped back and forth land on the same stamp.
    TDateTime dt = EncodeDate(2024, 6, 1) + EncodeTime(10, 0, 0, 0);
    // A thousand steps of 10 s go 2 h 46 min 40 s forward. Ten seconds have no exact binary
    // fraction of a day, so rounding errors that add up would show after the way back.
    for (int i = 0; i < 1000; ++i) dt = MoveDateTime(dt, 1, rg10sec);
    for (int i = 0; i < 1000; ++i) dt = MoveDateTime(dt, -1, rg10sec);
    EXPECT_EQ(DateTimeToUnixMSec(dt), DateTimeToUnixMSec(EncodeDate(2024, 6, 1) + EncodeTime(10, 0, 0, 0)));
}

TEST(SysVisuNames, FullNamesBothWays)
{
    EXPECT_EQ(GetFrmVisuNam(frmCurve), "frmCurve");
    // Names are matched without regard to case, but they must be complete. A name that is not
    // found gives a default value instead of an error: frmExplorer here, sorByID and arc3sec
    // below.
    EXPECT_EQ(GetFrmVisuTyp("FRMCURVE"), frmCurve);
    EXPECT_EQ(GetFrmVisuTyp("Curve"), frmExplorer);  // the name without its prefix is no name
    EXPECT_EQ(GetFrmStartNam(frmInf), "frmInf");
    EXPECT_EQ(GetFrmStartTyp("frmDiary"), frmDiary);
    EXPECT_EQ(GetTabSortNam(selStatEvt), "selStatEvt");
    EXPECT_EQ(GetTabSortTyp("selTagged"), selTagged);
    EXPECT_EQ(GetTabSortTyp(""), sorByID);
    EXPECT_EQ(GetArchiveNam(arcVirt10m), "arcVirt10m");
    EXPECT_EQ(GetArchiveTyp("bogus"), arc3sec);
    EXPECT_EQ(GetBrowseDirNam(brByDate), "brByDate");
    EXPECT_EQ(CSelectRgnTxt[rg2Week], "2 Woche");
    EXPECT_EQ(CSelectRgnTxt[rgAll], "Alles");
    // Two weeks in seconds: 14 x 86400.
    EXPECT_EQ(CSelectRgnSec[rg2Week], 1209600);
}

TEST(SysVisuTexts, BusBarRotateEnumAndFileNames)
{
    // Only the UU hardware tells the two lines apart by number. UI yields a fixed text and Nova
    // falls back to its hardware ID.
    EXPECT_EQ(BusBarExtent(hwMvUU, ltg1), "uu1");
    EXPECT_EQ(BusBarExtent(hwMvUU, ltg2), "uu2");
    EXPECT_EQ(BusBarExtent(hwMvUI, ltg2), "ui");
    EXPECT_EQ(BusBarExtent(hwNova, ltg1), std::string(CMvHWID[hwNova]));

    TStringList dst{"stale"};
    // The first row sets how many lines come out, here three. The short second row leaves an empty
    // field in "c;;z" and the fourth field of the last row is dropped. Former content of the
    // target is replaced.
    RotateItems(TStringList{"a,b,c", "1,2", "x,y,z,surplus"}, dst);
    EXPECT_EQ(dst.Items(), (std::vector<std::string>{"a;1;x", "b;2;y", "c;;z"}));
    RotateItems(TStringList{"a,b,c", "1,2"}, dst);
    EXPECT_EQ(dst.Items(), (std::vector<std::string>{"a;1", "b;2", "c;"}));
    RotateItems(TStringList{}, dst);
    EXPECT_EQ(dst.Count(), 0);

    TByteSet set;
    EXPECT_EQ(GeneEnumStr("Bit", set), "");
    // The numbers are included out of order and come out ascending; 255 is the top of the byte
    // range.
    set.Include(5);
    set.Include(3);
    set.Include(255);
    EXPECT_EQ(GeneEnumStr("Bit", set), "Bit_3,Bit_5,Bit_255");

    // The folder table is global, so the entry is put back at the end for the tests that follow.
    const std::string keep = FSubDir[sdIniUsr];
    FSubDir[sdIniUsr] = "/tmp/ini/";
    // The host is put before the memo's name, and the extension .txt gives way to the one for INI
    // files.
    EXPECT_EQ(GetMemoFileName("192.168.0.7", "memo.txt", sdIniUsr), "/tmp/ini/192.168.0.7_memo" + GetFileExt(fiINI));
    FSubDir[sdIniUsr] = keep;

    const std::string host = FGlobal.HostNam;
    FGlobal.HostNam = "PC1";
    // A target named as a COM port is reached over the serial line, so the second port number does
    // not appear in the text. With an address as target it is shown as the forwarded port.
    EXPECT_EQ(ForwardMviK(4001, 5002, "gw", "Com3"), "PC1 [TCP/IP-Client] -> 4001 -> gw [SERIAL] -> Com3 -> [MviK]");
    EXPECT_EQ(ForwardMviK(4001, 5002, "gw", "10.0.0.9"),
              "PC1 [TCP/IP-Client] -> 4001 -> gw [Portweiterleitung] -> 5002 -> MviK [10.0.0.9]");
    EXPECT_EQ(ForwardNova(4001, "TCP", "10.0.0.9"), "PC1 [TCP/IP-Client] -> 4001/TCP -> MviKANova [10.0.0.9]");
    FGlobal.HostNam = host;
}

TEST(SysVisuTexts, FileOnClipboard)
{
    test::TempDir tmp;
    const std::string fn = tmp / "report.pdf";
    test::WriteFile(fn, "x");
    SetClipboardFileHook(nullptr);
    EXPECT_FALSE(CopyFileToClipboard(fn));  // no clipboard installed
    std::string got;
    // The hook stores the path it receives, which makes it visible whether it was called at all.
    // It refers to a local string and must be removed before the test ends.
    SetClipboardFileHook([&](const std::string& f) {
        got = f;
        return true;
    });
    EXPECT_FALSE(CopyFileToClipboard(""));
    EXPECT_FALSE(CopyFileToClipboard(tmp / "missing.pdf"));
    EXPECT_FALSE(CopyFileToClipboard(tmp.dir.string()));  // a folder is no file
    // The rejected paths above never reached the hook: they are turned down before the clipboard
    // is involved.
    EXPECT_EQ(got, "");
    EXPECT_TRUE(CopyFileToClipboard(fn));
    EXPECT_EQ(got, fn);
    SetClipboardFileHook(nullptr);
}

TEST(SysVisuRights, SecurityAndUserNumber)
{
    struct Case {
        std::string text;
        int32_t high;
        std::vector<bool> want;
    };
    // Missing and unreadable fields refuse the right.
    const Case cases[] = {
        {"1;0", 2, {true, false, false}},
        {"1;256;x;7;", 4, {true, false, false, true, false}},
        {"", 1, {false, false}},
        {"-1;2", 1, {true, true}},
        {"1;1;1;1", 9, {true, true, true, true}},  // High beyond the array stops at its end
    };
    for (const auto& c : cases) {
        // Starts with every right granted, so each expected false must have been written by
        // SetSecurity and cannot be left over.
        bool secu[8] = {true, true, true, true, true, true, true, true};
        // The high value is the last index to fill, so 2 covers three rights. In "1;256;x;7;" the
        // 7 grants a right like any nonzero byte, 256 does not, its low byte being 0, and neither
        // do the unreadable x and the empty last field.
        SetSecurity(std::span<bool>(secu, c.want.size()), c.high, c.text);
        for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(secu[i], c.want[i]) << c.text << " " << i;
    }

    EXPECT_EQ(ExtraktUserNr("3,Meier"), 3);
    // Only the character directly before the comma counts, so "12" gives 2. With nothing before
    // the comma, or no comma at all, the result is 0.
    EXPECT_EQ(ExtraktUserNr("12,Meier"), 2);
    EXPECT_EQ(ExtraktUserNr(",Meier"), 0);
    EXPECT_EQ(ExtraktUserNr("Meier"), 0);
    EXPECT_EQ(ExtraktUserNr("/,x"), 255);  // the character below "0" wraps as a byte
}

TEST(SysVisuSums, GroupsByKey)
{
    TSumGrpLst lst;
    lst.AddItem(7, "seven");
    lst.AddItem(3, "three");
    // Adding a key that exists returns the group already there and leaves its text alone; the
    // count stays at two.
    EXPECT_EQ(lst.AddItem(7, "other")->Txt, "seven");
    EXPECT_EQ(lst.Count(), 2);
    lst.AddGrpSum(3, 1.5f);
    lst.AddGrpSum(3, 1.0f);
    // A sum for an unknown key is ignored and creates no group, as the next lookup confirms.
    lst.AddGrpSum(99, 5.0f);  // no such group
    EXPECT_EQ(lst.FindItem(99), nullptr);
    EXPECT_EQ(lst.FindItem(3)->GetInfo(), "SUM_3 [three]=2.5");
    // Until SortByKey is called the groups keep the order in which they were added, 7 before 3.
    EXPECT_EQ(lst.SepaText(), "seven;three;");
    lst.SortByKey();
    EXPECT_EQ(lst.SepaText(), "three;seven;");
    // Clears the sums but keeps the groups, so the item can still be found afterwards.
    lst.ResetSumme();
    EXPECT_EQ(lst.FindItem(3)->Val, 0.0);
}

TEST(SysVisuLists, ObjectsBesideTexts)
{
    TObjStrList l;
    l.Add("plain");
    l.AddObject("with", 42);
    EXPECT_EQ(l.Count(), 2);
    // A text added without an object reads as 0, and so does an index past the end. A caller
    // cannot tell the two apart by the value.
    EXPECT_EQ(l.Objects(0), 0u);
    EXPECT_EQ(l.Objects(1), 42u);
    EXPECT_EQ(l.Objects(2), 0u);
    l.Clear();
    // Clearing drops the objects with the texts; a leftover 42 would otherwise attach itself to a
    // later entry.
    EXPECT_EQ(l.Objects(1), 0u);
}

} // namespace
} // namespace mv
