// The memory overview of the older devices: the storage text of a class and its way back, the
// free-space arithmetic, the planned layout, the INI section, the command scripts byte for byte,
// the device's answers (hex memory table, configuration record, LED and relay states) and the
// drawing in both modes. Screenshots go to the test artifacts.
#include "MviGraphMemory.h"

#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"
#include "MvIniFile.h"
#include "MvPaintRecorder.h"
#include "MvQtTestSupport.h"
#include "MvTimeProgs.h"
#include "support/MviAnswerBuilder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

using namespace mv;

namespace {

// Checks the memory graph without a device: scripts are compared as text, answers are handed in as
// strings, and drawing goes into a recorder whose texts and rectangles can be searched. The
// GraphMemClass tests need no widget, while the GraphMemory tests start from a graph of variant
// mviU3 with handle 5, so their script lines begin with "5;". FillRealistic puts a consistent set
// of classes and states into that graph for the drawing, mouse and INI tests. The probe class
// gives the tests access to the command prefix. Tests that need clickable areas or redraw counts
// show the widget first.
class TMemGraphProbe : public TMviGraphMemory {
public:
    using TMviGraphMemory::TMviGraphMemory;
    void SetPre(const std::string& p) { FPreCommand = p; }
};

// Keeps empty parts, so a script that ends in CR LF yields an empty last entry and an empty string
// yields one entry. The line counts in the tests depend on this.
std::vector<std::string> MemLines(const std::string& s)
{
    std::vector<std::string> r;
    size_t b = 0;
    for (;;) {
        const size_t p = s.find("\r\n", b);
        r.push_back(s.substr(b, p == std::string::npos ? std::string::npos : p - b));
        if (p == std::string::npos) break;
        b = p + 2;
    }
    return r;
}

// Gives the local stamp, which the tests compare with TSLoc.
int64_t MemStamp(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return TMvTimeProgs::DT_to_MvTimStamp_l(EncodeDateTime(y, mo, d, h, mi, s, ms));
}

class GraphMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because Qt needs its application object before any widget is created.
        mv::test::TestApp();
        // Fixed colours keep the recorded brushes and the screenshots independent of the style set
        // elsewhere.
        FGlobal.StyleBackCol = FGlobal.StyleEndCol = clWhite;
        FGlobal.StylePenCol = clBlack;
        FGlobal.StyleFontCol = clBlack;
        host = std::make_unique<QWidget>();
        host->resize(1400, 560);
        // The host owns the graph as its Qt parent and deletes it, so g stays a plain pointer and
        // must not be deleted here.
        g = new TMemGraphProbe(host.get());
        g->SetHandle(5);
        // The variant decides which classes have a device number and which status lines are asked,
        // so it is set before any class is added.
        g->SetMvVirtuVer(mviU3);
        g->setGeometry(0, 0, 1400, 560);
    }
    // A device of the variant mviU3 with its usual classes, as a memory answer gives them.
    void FillRealistic()
    {
        struct R {
            TDataClass Cls;
            uint32_t Addr, Size;
            int32_t BSize, ISize, Fill, FI, LI;
            uint32_t AI;
            bool Lin, Run;
        };
        // The regions do not overlap and leave two gaps, 0x3E000 to 0x40000 and 0x94000 to
        // 0xA0000. In each row LI equals AI % BSize, for example 9232 % 512 = 16. Keep this when
        // changing a row: the text mode test expects no yellow row except the one it spoils
        // itself.
        const R rows[] = {
            {mv_s02_1, 0x00000, 0x08000, 512, 64, 100, 17, 16, 9232, false, true},
            {mv_3s_1, 0x08000, 0x10000, 1024, 64, 100, 300, 299, 52523, false, true},
            {mv_10m_1, 0x18000, 0x20000, 1008, 128, 62, 0, 624, 624, false, true},
            {mv_2h_1, 0x38000, 0x04000, 128, 128, 35, 0, 44, 44, false, true},
            {mv_Day_1, 0x3C000, 0x02000, 64, 128, 12, 0, 7, 7, false, true},
            {mv_RecA_1, 0x40000, 0x20000, 16, 8192, 50, 90 % 16, 9 % 16, 41, false, true},
            {mv_RecB_1, 0x60000, 0x10000, 32, 2048, 75, 0, 23, 23, true, true},
            {mv_RecC_1, 0x70000, 0x08000, 16, 2048, 0, 0, 0, 0, false, false},
            {mv_Evt_1, 0x78000, 0x08000, 512, 64, 88, 0, 450, 450, false, true},
            {mv_10m_2, 0x80000, 0x10000, 504, 128, 40, 0, 200, 200, false, true},
            {mv_Evt_2, 0x90000, 0x04000, 256, 64, 10, 0, 25, 25, false, true},
        };
        for (const R& r : rows) {
            g->SetMemory(mviU3, g->ClassID(r.Cls), r.Cls, r.Addr, r.Size);
            // SetMemory has just added the class, so the lookup cannot fail here; the remaining
            // fields have to be written directly.
            TMemClass* mc = g->FMemLst.FindByMviCls(r.Cls);
            mc->BSize = r.BSize;
            mc->ISize = r.ISize;
            mc->Fill = r.Fill;
            mc->FI = r.FI;
            mc->LI = r.LI;
            mc->AI = r.AI;
            mc->ChNum = 24;
            mc->RecMode = r.Lin;
            mc->RunRec = r.Run;
            mc->MviHdl = 3;
            mc->ClsHdl = static_cast<uint16_t>(17 + r.Cls);
            // Only one class gets a background count, so the label with "BACK=12" can come from no
            // other bar.
            mc->Back = r.Cls == mv_RecA_1 ? 12 : -1;
            const int64_t last = MemStamp(2026, 12, 13, 23, 50, 0, 0);
            // Seven days earlier, as the stamps count nanoseconds.
            mc->FirstTime = {last - int64_t{86400} * 1000000000 * 7, 0};
            mc->LastTime = {last, last};
        }
        // Bus bar 1 is evaluated and bus bar 2 is not, which lets the drawing test look for the
        // orange mark at a class of bus bar 2.
        g->FEvl1 = true;
        g->FEvl2 = false;
        g->FUC1 = 230;
        g->FUC2 = 20000;
        g->FLT1 = g->FLT2 = 4;
        g->FMviHandle = 3;
        g->FLastUpdate = EncodeDateTime(2026, 12, 14, 6, 40, 12, 0);
        g->SetRelCnt(8);
        g->SetBinCnt(8);
        // LEDs 0 and 1 are lit, LED 3 has colours but is dark, and the others keep their defaults.
        // The click test relies on index 1 being lit and index 2 being dark.
        g->FLEDStat[0] = {colRelOff, colRelLime, colRelLime};
        g->FLEDStat[1] = {colRelOff, colRelRed, colRelRed};
        g->FLEDStat[3] = {colRelOff, colRelYellow, colRelOff};
        g->FRelStat[2] = colRelRed;
        g->FBINStat[0] = {0, true};
        g->FBINStat[5] = {1, true};
        // The room per class depends on all regions, so it is worked out once the last one is in
        // place.
        g->CalculateMemFree();
    }
    std::unique_ptr<QWidget> host;
    TMemGraphProbe* g = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Storage text

TEST(GraphMemClass, NewClassStorageTextAndPrintedLine)
{
    // Pins the text of an untouched class, including the 1970 date that stands for an empty time
    // stamp.
    const TMemClass mc;
    EXPECT_EQ(mc.RecAsString(),
              "ADDR=0;SIZE=0;FILL=0;AI=0;BSize=0;ChNum=0;ISize=0;FI=0;LI=0;MviHdl=0;ClsHdl=0;Mode=Umlaufend;"
              "Record=gestopped;FT=1970-01-01 00:00:00.000;LT=1970-01-01 00:00:00.000");
    TMemClass p;
    p.Cls = mv_10m_1;
    p.MviHdl = 3;
    p.ClsHdl = 24;
    p.BSize = 1008;
    p.ChNum = 24;
    p.ISize = 128;
    p.AI = 625;
    p.FI = 0;
    p.LI = 624;
    p.Addr = 0x18000;
    p.Size = 0x20000;
    p.Fill = 62;
    p.RunRec = true;
    // The memory figure is block count times record size, 1008 * 128 = 129024, and so differs from
    // the region's length. Address and length are printed in hexadecimal without a prefix, the
    // other numbers in decimal.
    EXPECT_EQ(p.RecAsPrtString(hwMvUU),
              "C10m1    Hdl:3    /24    BS:1008 Ch:24  Mem:129024 Byte AI:    625 FI:  0 1970-01-01 00:00:00.000/LI:624 "
              "1970-01-01 00:00:00.000 Addr:18000 Len:20000 Fill:62 % ISize:128   Mode:Umlaufend Record:läuft");
}

TEST(GraphMemClass, RecFromStringCases)
{
    // The stamp expected wherever a time is missing or impossible. It differs from the 1970 date,
    // which is read back as an empty stamp.
    const int64_t y2000 = MemStamp(2000, 1, 1, 0, 0, 0, 0);
    // Each case gives a stored text and what must come out of it. The third one has bare values
    // without names, which shows that fields are found by position: the second value, 2, becomes
    // the size. In the fourth, "Record=x" is not the word for running and therefore reads as
    // stopped.
    struct Case {
        const char* text;
        uint32_t size;
        bool lin, run;
        int64_t ft, lt;
    } cases[] = {
        {"", 0, false, false, y2000, y2000},
        {"ADDR=1;SIZE=", 0, false, false, y2000, y2000},
        {"1;2;3;4;5;6;7;8;9;10;11;linear;läuft", 2, true, true, y2000, y2000},
        {"ADDR=0;SIZE=7;FILL=0;AI=0;BSize=0;ChNum=0;ISize=0;FI=0;LI=0;MviHdl=0;ClsHdl=0;Mode=Umlaufend;Record=x", 7,
         false, false, y2000, y2000},
        // the form written now: sub-seconds behind a "."
        {"ADDR=0;SIZE=1;FILL=0;AI=0;BSize=0;ChNum=0;ISize=0;FI=0;LI=0;MviHdl=0;ClsHdl=0;Mode=Linear;Record=läuft;"
         "FT=2024-03-05 06:07:08.250;LT=2024-03-06 10:11:12.999",
         1, true, true, MemStamp(2024, 3, 5, 6, 7, 8, 250), MemStamp(2024, 3, 6, 10, 11, 12, 999)},
        // the older form: the sub-seconds as a field of their own behind each time
        {"ADDR=0;SIZE=1;FILL=0;AI=0;BSize=0;ChNum=0;ISize=0;FI=0;LI=0;MviHdl=0;ClsHdl=0;Mode=Linear;Record=läuft;"
         "FT=2024-03-05 06:07:08;250;LT=2024-03-06 10:11:12;999",
         1, true, true, MemStamp(2024, 3, 5, 6, 7, 8, 250), MemStamp(2024, 3, 6, 10, 11, 12, 999)},
        // an impossible date
        {"0;0;0;0;0;0;0;0;0;0;0;x;y;FT=2024-02-30 06:07:08.000;LT=2024-13-01 00:00:00", 0, false, false, y2000, y2000},
    };
    // A fresh object per case keeps the values of one text from showing up in the next; the trace
    // names the text that failed.
    for (const Case& c : cases) {
        TMemClass mc;
        mc.Fill = 99;
        TMemList::RecFromString(mc, c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(mc.Size, c.size);
        EXPECT_EQ(mc.RecMode, c.lin);
        EXPECT_EQ(mc.RunRec, c.run);
        EXPECT_EQ(mc.FirstTime.TSLoc, c.ft);
        EXPECT_EQ(mc.LastTime.TSLoc, c.lt);
    }
    TMemClass all;
    // Numbers beyond a field's range wrap: AI=-1 becomes 0xFFFFFFFF in the unsigned field, and
    // MviHdl=70000 keeps its low 16 bits, 70000 - 65536 = 4464. LI is signed and keeps its -1.
    TMemList::RecFromString(all, "ADDR=1;SIZE=2;FILL=3;AI=-1;BSize=5;ChNum=6;ISize=7;FI=8;LI=-1;MviHdl=70000;ClsHdl=11");
    EXPECT_EQ(all.Addr, 1u);
    EXPECT_EQ(all.Fill, 3);
    EXPECT_EQ(all.AI, 0xFFFFFFFFu);
    EXPECT_EQ(all.BSize, 5);
    EXPECT_EQ(all.ChNum, 6);
    EXPECT_EQ(all.ISize, 7);
    EXPECT_EQ(all.FI, 8);
    EXPECT_EQ(all.LI, -1);
    EXPECT_EQ(all.MviHdl, uint16_t(70000));
    EXPECT_EQ(all.ClsHdl, 11);
}

// Gives the numeric fields values other than their defaults, so that one lost on the way shows up
// as a difference. The text holds neither class nor device number; whoever stores it must keep the
// class elsewhere, as the INI section does with its key.
TEST(GraphMemClass, StorageTextRoundTripKeepsEveryField)
{
    TMemClass a;
    a.Addr = 0x40000;
    a.Size = 0x20000;
    a.Fill = 50;
    a.AI = 4100;
    a.BSize = 100;
    a.ChNum = 24;
    a.ISize = 8192;
    a.FI = 90;
    a.LI = 9;
    a.MviHdl = 3;
    a.ClsHdl = 29;
    a.RecMode = true;
    a.RunRec = true;
    // Milliseconds that are not 0 prove that the part behind the "." survives as well.
    const int64_t ft = MemStamp(2026, 11, 30, 7, 8, 9, 123), lt = MemStamp(2026, 12, 13, 23, 59, 58, 987);
    a.FirstTime = {ft, ft};
    a.LastTime = {lt, lt};
    TMemClass b;
    TMemList::RecFromString(b, a.RecAsString());
    EXPECT_EQ(b.RecAsString(), a.RecAsString());
    EXPECT_EQ(b.FirstTime.TSLoc, ft);
    EXPECT_EQ(b.LastTime.TSLoc, lt);
}

// A class the device has not stamped yet keeps its empty time stamps through the storage text.
TEST(GraphMemClass, StorageTextRoundTripKeepsEmptyTimes)
{
    TMemClass a;
    a.Size = 0x1000;
    const int64_t lt = MemStamp(2026, 12, 13, 23, 59, 58, 987);
    // Runs once with both times empty and once with only the first one empty, as each must be
    // handled on its own.
    for (const TMvTimeStamp last : {TMvTimeStamp{}, TMvTimeStamp{lt, lt}}) {
        a.LastTime = last;
        TMemClass b;
        // Filled with a real time beforehand: if the reader merely skipped empty stamps, these
        // values would stay and the checks for 0 would fail.
        b.FirstTime = b.LastTime = {lt, lt};
        TMemList::RecFromString(b, a.RecAsString());
        SCOPED_TRACE(a.RecAsString());
        EXPECT_EQ(b.FirstTime.TSLoc, 0);
        EXPECT_EQ(b.FirstTime.TSUTC, 0);
        EXPECT_EQ(b.LastTime.TSLoc, last.TSLoc);
        EXPECT_EQ(b.RecAsString(), a.RecAsString());
    }
}

// The class mv_10m_1 is added twice with different addresses, so the lookup by class must return
// the one added first. Looking up an unknown number gives a null pointer.
TEST(GraphMemClass, ListLookupsAndSorts)
{
    TMemList l;
    const auto add = [&](TDataClass c, uint32_t addr, uint32_t size, int id) {
        auto mc = std::make_unique<TMemClass>();
        mc->Cls = c;
        mc->Addr = addr;
        mc->Size = size;
        mc->ID = id;
        // The list takes over ownership; the returned pointer remains usable for comparisons while
        // the entry is in the list.
        return l.Add(std::move(mc));
    };
    TMemClass* first = add(mv_10m_1, 0x30000, 0x1000, 3);
    add(mv_s02_1, 0x10000, 0x1000, 1);
    add(mv_10m_1, 0x20000, 0x1000, 33);
    add(mv_Evt_1, 0, 0, 9);
    EXPECT_EQ(l.FindByMviCls(mv_10m_1), first);
    EXPECT_EQ(l.FindByClsID(9)->Cls, mv_Evt_1);
    EXPECT_EQ(l.FindByClsID(77), nullptr);
    // The addresses were added out of order, so the ascending result 0, 0x10000, 0x20000, 0x30000
    // cannot come from the insertion order.
    l.SortByStart();
    EXPECT_EQ(l[0]->Cls, mv_Evt_1);  // no memory, address 0: first
    EXPECT_EQ(l[3]->Addr, 0x30000u);
    l.SortByStartDesc();
    EXPECT_EQ(l[0]->Addr, 0x30000u);
    l.SortByClass();
    EXPECT_EQ(l[0]->Cls, mv_s02_1);
    EXPECT_EQ(l[3]->Cls, mv_Evt_1);
    TMemShortLst s;
    s.AddKey({mv_Evt_1, 1, 2, 3});
    const TShortClsRec* k = s.AddKey({mv_s02_1, 4, 5, 6});
    s.SortByCls();
    // The pointer from AddKey still names the same entry after sorting, so the sort moves pointers
    // and not the records.
    EXPECT_EQ(s[0], k);
    EXPECT_EQ(s[1]->Cls, mv_Evt_1);
}

// ---------------------------------------------------------------------------------------------
// Free space and planned layout

TEST_F(GraphMemory, LargestFreeBlockAndRoomPerClass)
{
    // Two regions in the default memory of 0xA0000 leave two gaps: 0x10000 to 0x20000, and 0x30000
    // to 0xA0000, which is the larger one with 0x70000.
    g->SetMemory(mviU3, 1, mv_s02_1, 0, 0x10000);
    g->SetMemory(mviU3, 3, mv_10m_1, 0x20000, 0x10000);
    g->SetMemory(mviU3, 9, mv_Evt_1, 0x50000, 0);  // no memory: start 0
    EXPECT_EQ(g->FMemLst.FindByMviCls(mv_Evt_1)->Addr, 0u);
    EXPECT_EQ(g->GetMaxFreeSize(), 0x70000u);
    g->CalculateMemFree();
    const TMaxMemory mm = g->GetMaxMemory();
    // For mv_s02_1 the largest gap of 0x70000 beats the 0x20000 from its own start to its
    // neighbour. For mv_10m_1 the stretch from its start to the end wins, 0xA0000 - 0x20000 =
    // 0x80000. A class without memory can have just the gap.
    EXPECT_EQ(mm[mv_s02_1], 0x70000u);
    EXPECT_EQ(mm[mv_10m_1], 0x80000u);
    EXPECT_EQ(mm[mv_Evt_1], 0x70000u);
    EXPECT_EQ(g->FMemLst[0]->Cls, mv_s02_1);  // class order again
    // an existing class is moved, not added
    EXPECT_TRUE(g->SetMemory(mviU3, 3, mv_10m_1, 0x30000, 0x8000));
    EXPECT_EQ(g->GetMemCount(), 3);
    EXPECT_EQ(g->FMemLst.FindByMviCls(mv_10m_1)->Addr, 0x30000u);
}

TEST_F(GraphMemory, PlannedLayoutSkipsWhatDoesNotFit)
{
    // All three classes start at the same address, so the positions checked below can only come
    // from the plan.
    for (TDataClass c : {mv_s02_1, mv_3s_1, mv_10m_1}) g->SetMemory(mviU3, g->ClassID(c), c, 0x1000, 0x1000);
    g->FShortMemLst.AddKey({mv_s02_1, 0x60000, 100, 24});
    g->FShortMemLst.AddKey({mv_3s_1, 0x60000, 200, 24});
    g->FShortMemLst.AddKey({mv_10m_1, 0x20000, 300, 12});
    g->FShortMemLst.AddKey({mv_Evt_2, 0x1000, 1, 1});  // not in the list: ignored
    // The plan is laid out from address 0 in class order. The first class takes 0x60000; the
    // second would end at 0xC0000, beyond 0xA0000, and gets nothing. The third then starts at
    // 0x60000 and ends at 0x80000, so a class that does not fit takes no room from those after it.
    g->ShowCalculated();
    const TMemClass& a = *g->FMemLst.FindByMviCls(mv_s02_1);
    const TMemClass& b = *g->FMemLst.FindByMviCls(mv_3s_1);
    const TMemClass& c = *g->FMemLst.FindByMviCls(mv_10m_1);
    EXPECT_EQ(a.Addr, 0u);
    EXPECT_EQ(a.Size, 0x60000u);
    EXPECT_EQ(b.Size, 0u);
    EXPECT_EQ(b.BSize, 0);
    EXPECT_EQ(c.Addr, 0x60000u);
    EXPECT_EQ(c.Size, 0x20000u);
    EXPECT_EQ(c.BSize, 300);
    // A planned class holds no records yet, hence a last index of -1.
    EXPECT_EQ(c.LI, -1);
    EXPECT_TRUE(c.RunRec);
    EXPECT_EQ(g->GetMemCount(), 3);
}

// ---------------------------------------------------------------------------------------------
// INI section

TEST_F(GraphMemory, IniRoundTripAndReadingRules)
{
    FillRealistic();
    TMvIniFile ini;
    g->WriteToIni(ini);
    // The status line carries the memory size, 0xA0000 / 1024 = 640, from which ReadFromIni takes
    // it back.
    EXPECT_NE(ini.ReadString("MEMORY", "STATUS", "").find("AVAIL=640 KByte"), std::string::npos);
    // A graph on the stack with a parent must be destroyed before that parent. That holds here,
    // since the host belongs to the fixture and outlives the test body.
    TMemGraphProbe back(host.get());
    back.SetMvVirtuVer(mviU3);
    back.ReadFromIni(ini);
    // An assertion that ends the test, because the loop below indexes both lists with the same
    // count.
    ASSERT_EQ(back.GetMemCount(), g->GetMemCount());
    for (int i = 0; i < g->GetMemCount(); ++i) {
        EXPECT_EQ(back.FMemLst[i]->Cls, g->FMemLst[i]->Cls);
        EXPECT_EQ(back.FMemLst[i]->RecAsString(), g->FMemLst[i]->RecAsString());
    }
    EXPECT_EQ(back.MemSize(), 640u * 1024);

    // The rules of reading, one per case: the size is found behind other parts of the status line;
    // an address of 700000 lies beyond 640 * 1024 = 655360 and switches to the big memory of
    // 0x340000; an unreadable number gives 544 KByte, while a status without the size gives the
    // default. If a class occurs twice, the first entry counts, and a key that names no class is
    // ignored.
    struct Case {
        const char* text;
        uint32_t memSize;
        int count;
        uint32_t firstSize;
    } cases[] = {
        {"[MEMORY]\nSTATUS=AB: x - HDL=3 - AVAIL=640 KByte\nC10m1=ADDR=0;SIZE=4096\n", 640 * 1024, 1, 4096},
        {"[MEMORY]\nSTATUS=AVAIL=640 KByte\nC10m1=ADDR=700000;SIZE=4096\n", 0x340000, 1, 4096},
        {"[MEMORY]\nSTATUS=AVAIL=zz KByte\n", 544 * 1024, 0, 0},
        {"[MEMORY]\nSTATUS=nothing\n", 0xA0000, 0, 0},
        {"[MEMORY]\nSTATUS=x\nC10m1=ADDR=0;SIZE=1\nC10m1=ADDR=0;SIZE=2\nNoClass=1;2\n", 0xA0000, 1, 1},
        {"", 0xA0000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TMvIniFile in;
        in.SetText(c.text);
        TMemGraphProbe r(host.get());
        r.SetMvVirtuVer(mviU3);
        r.ReadFromIni(in);
        EXPECT_EQ(r.MemSize(), c.memSize);
        // Must stop the test on a mismatch, since the next line reads the first entry.
        ASSERT_EQ(r.GetMemCount(), c.count);
        if (c.count) { EXPECT_EQ(r.FMemLst[0]->Size, c.firstSize); }
    }
}

// ---------------------------------------------------------------------------------------------
// Command scripts

TEST_F(GraphMemory, StatusScriptsByVariant)
{
    // Three variants cover the optional lines: mviI2 asks for one voltage, mviU3 for two plus the
    // kind 14 line, and mviS1 for none of these, which leaves kinds 2, 6 and 11.
    g->SetMvVirtuVer(mviI2);
    EXPECT_EQ(g->GetReadMemRec(), "5;2;mviHandle#,date//,mviBMemSize#\r\n5;6;FREAD mvi.MEM 0 *\r\n"
                                  "5;9;mviUC1#,mviLType1#,mviRunEvl1#\r\n5;11;mviBENum#,mviBANum#");
    g->SetMvVirtuVer(mviU3);
    EXPECT_EQ(g->GetReadMemRec(), "5;2;mviHandle#,date//,mviBMemSize#\r\n5;6;FREAD mvi.MEM 0 *\r\n"
                                  "5;9;mviUC1#,mviLType1#,mviRunEvl1#\r\n5;10;mviUC2#,mviLType2#,mviRunEvl2#\r\n"
                                  "5;11;mviBENum#,mviBANum#\r\n5;14;mviCycPhr#");
    g->SetMvVirtuVer(mviS1);
    EXPECT_EQ(MemLines(g->GetReadMemRec()).size(), 3u);
    EXPECT_EQ(g->GetReadLEDState(),
              "5;3;mvileds## * 0,mvileds## * 1,mviled## *,mvirel## *,mvibin## *,mvibinL## * 0,mvibinL## * 1");
    EXPECT_EQ(g->GetTrgBus(ltg2), "5;0;mviRecTrg2#");
    // Evaluation 1 is on and 2 is off, so the same method yields "=0" for one bus bar and "=1" for
    // the other.
    g->FEvl1 = true;
    EXPECT_EQ(g->GetStatEvlBus(ltg1), "5;0;mviRunEvl1=0");
    EXPECT_EQ(g->GetStatEvlBus(ltg2), "5;0;mviRunEvl2=1");
}

// Uses the prefix "P" to show that it is taken over in each command rather than being fixed text.
TEST_F(GraphMemory, ClassScripts)
{
    g->SetPre("P");
    // Set by hand to get the class's own lines alone, as they appear within the full read.
    g->FLocalRead = true;
    const auto k = [](int kind, int cls) { return std::to_string(kind + 65536 * cls); };
    EXPECT_EQ(g->GetReadMemCls(mv_RecA_1), "\r\n5;" + k(7, 12) + ";FSP# P.6,PRunRec# 6\r\n5;" + k(8, 12) +
                                               ";FREAD PC.6 0 *\r\n5;" + k(12, 12) + ";PRecABM1#");
    // Class value 30 has device number 20, so a mix-up of the two would show. The class belongs to
    // bus bar 2, hence the 2 in the last command.
    EXPECT_EQ(g->GetReadMemCls(mv_RecS_2), "\r\n5;" + k(7, 30) + ";FSP# P.20,PRunRec# 20\r\n5;" + k(8, 30) +
                                               ";FREAD PC.20 0 *\r\n5;" + k(12, 30) + ";PRecSBM2#");
    // The leading CR LF counts as an empty first line, so three entries mean two commands.
    EXPECT_EQ(MemLines(g->GetReadMemCls(mv_RecC_1)).size(), 3u);  // class C reads no background memory
    EXPECT_EQ(g->GetReadMemCls(mv_1s_1), "");                      // not on this variant
    g->FLocalRead = false;
    // Without the flag a class that the variant lacks still brings the LED and status queries.
    EXPECT_EQ(g->GetReadMemCls(mv_1s_1), g->GetReadLEDState() + "\r\n" + g->GetReadMemRec());
    g->SetMvVirtuVer(mviS1);
    g->FLocalRead = true;
    EXPECT_EQ(g->GetReadMemCls(mv_10m_1), "");
}

// The script for mviI2 comes to 4 + 3 * 9 + 1 = 32 lines.
TEST_F(GraphMemory, FullReadScript)
{
    g->SetMvVirtuVer(mviI2);
    const std::string s = g->GetReadMemCmd();
    // The flag must be cleared again, or later reads of a single class would lack their status
    // lines.
    EXPECT_FALSE(g->FLocalRead);
    const std::vector<std::string> l = MemLines(s);
    // status (4 lines), then per class of the variant an empty line and its two lines, then the LEDs
    int classes = 0;
    // Each comparison adds 0 or 1, so this counts the classes that have a device number.
    for (size_t c = 0; c < EnumCount<TDataClass>; ++c) classes += g->ClassID(TDataClass(c)) > 0;
    EXPECT_EQ(classes, 9);
    ASSERT_EQ(l.size(), 4u + 3u * classes + 1u);
    EXPECT_EQ(l[4], "");
    EXPECT_EQ(l[5], "5;" + std::to_string(7 + 65536 * mv_s02_1) + ";FSP# mvi.1,mviRunRec# 1");
    EXPECT_EQ(l.back(), g->GetReadLEDState());
    EXPECT_EQ(s.substr(0, g->GetReadMemRec().size()), g->GetReadMemRec());
}

// Five classes are held but only two may appear in the script; each of the other three is left out
// by a different condition.
TEST_F(GraphMemory, ReleaseScriptSkipsClassesWithoutNumber)
{
    g->SetMvVirtuVer(mviI2);
    g->SetMemory(mviI2, 3, mv_10m_1, 0, 0x1000);
    g->SetMemory(mviI2, 0, mv_10m_2, 0x1000, 0x1000);   // the variant has no such class
    g->SetMemory(mviI2, 9, mv_Evt_1, 0x2000, 0x1000);
    g->SetMemory(mviI2, 15, mv_10mL_1, 0x3000, 0x1000); // a class that is never released
    g->SetMemory(mviI2, 1, mv_s02_1, 0x4000, 0x1000);   // no block size
    // The other classes get a block size, so that a missing one is due to the condition under test
    // and not to a size of 0.
    for (int i = 0; i < g->GetMemCount(); ++i) g->FMemLst[i]->BSize = g->FMemLst[i]->Cls == mv_s02_1 ? 0 : 10;
    EXPECT_EQ(g->GetDelMemCmd(), "5;0;SysOpen\r\n"
                                 "5;0;mviBOpen# 3\r\n5;0;mviBSize 3=0\r\n5;0;mviBClose\r\n"
                                 "5;0;mviBOpen# 9\r\n5;0;mviBSize 9=0\r\n5;0;mviBClose\r\n");
    EXPECT_FALSE(g->FLocalRead);
}

// Calls the menu actions through their tags and compares the scripts they hand over, along with
// the request to read the memory again.
TEST_F(GraphMemory, ClassMenuActions)
{
    std::vector<std::pair<std::string, bool>> sent;
    g->SetMemory(mviU3, 7, mv_RecB_1, 0, 0x1000);
    // Normally a click on a class sets this pointer. It stays valid here because the list does not
    // change during the test.
    g->FMemCls = g->FMemLst.FindByMviCls(mv_RecB_1);
    g->FMemCls->RunRec = true;
    g->FMemCls->BSize = 1200;
    g->SwitchStopClass();  // no handler: nothing happens, nothing breaks
    g->OnGetFlags = [&](TSender, const std::string& c, bool r) { sent.emplace_back(c, r); };
    g->SwitchStopClass();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], std::make_pair(std::string("5;13;mviRunRec 7=0,mviRunRec 7"), false));
    // Tag 5 clears with background memory: the size goes to 0 on the third line and back to 1200
    // on the sixth. The list of lines is copied, since later actions add to the sent scripts.
    g->RunMenuAction(5);
    const std::vector<std::string> l = MemLines(sent.back().first);
    ASSERT_EQ(l.size(), 7u);
    EXPECT_EQ(l[2], "5;0;mviBSize 7=0");
    EXPECT_EQ(l[5], "5;0;mviBSize 7=1200");
    EXPECT_TRUE(sent.back().second);
    g->RunMenuAction(4);
    EXPECT_EQ(sent.back().first, "5;0;SysOpen\r\n5;0;mviBReset# 7");
    g->RunMenuAction(2);
    EXPECT_EQ(sent.back().first, "5;0;SysOpen\r\n5;0;mviBOpen# 7\r\n5;1;mviBMode 7=1\r\n5;0;mviBClose");
    g->RunMenuAction(6);
    EXPECT_EQ(sent.back().first, "5;0;SysOpen\r\n5;0;mviBOpen# 7\r\n5;0;mviBSize 7=0\r\n5;0;mviBClose");
    // The class is neither mv_Day_1 nor mv_Evt_1, so bus bar 2 is chosen; its evaluation is off
    // and is therefore switched on.
    g->RunMenuAction(1);
    EXPECT_EQ(sent.back().first, "5;0;mviRunEvl2=1");
    // From here on no action may send anything: clearing and releasing stop at a block size of 0,
    // the other two at a missing device number.
    const size_t n = sent.size();
    g->FMemCls->BSize = 0;  // nothing to clear or release
    g->RunMenuAction(4);
    g->RunMenuAction(6);
    g->FMemCls->ID = 0;  // no device number
    g->RunMenuAction(0);
    g->RunMenuAction(2);
    EXPECT_EQ(sent.size(), n);
}

// ---------------------------------------------------------------------------------------------
// Answers

TEST_F(GraphMemory, HexMemoryTable)
{
    int redraws = 0;
    TBytes b = {0x00, 0x03};  // station handle
    // ids 1..3 of the variant: mv_s02_1, mv_3s_1, mv_10m_1
    for (uint32_t v : {0x00000u, 0x08000u, 0x08000u, 0x10000u, 0x18000u, 0x20000u}) mv::test::PutBE32(b, v);
    // id 4 (mv_2h_1) starts above the memory, id 5 (mv_Day_1) is cut off after four bytes
    for (uint32_t v : {0x200000u, 0x4000u, 0x3C000u}) mv::test::PutBE32(b, v);
    // The line break is put after ten digits, that is after five bytes and inside the first entry,
    // so the parser has to remove it before decoding.
    g->SetMemValue(mv::test::MviHexText(b).insert(10, "\r\n"));
    // Of 38 bytes, entry 4 takes 26 to 33. Entry 5 would need 34 to 41 and is skipped as a whole,
    // so four classes remain.
    ASSERT_EQ(g->GetMemCount(), 4);
    EXPECT_EQ(g->FMemLst.FindByMviCls(mv_3s_1)->Addr, 0x08000u);
    EXPECT_EQ(g->FMemLst.FindByMviCls(mv_3s_1)->Size, 0x10000u);
    EXPECT_EQ(g->FMemLst.FindByMviCls(mv_10m_1)->ID, 3);
    EXPECT_EQ(g->FMemLst.FindByMviCls(mv_2h_1)->Addr, 0xA0000u);  // clamped to the memory size
    EXPECT_EQ(g->FMemLst.FindByMviCls(mv_Day_1), nullptr);        // partial entry skipped
    // The next region begins at the clamped address 0xA0000, so mv_10m_1 could grow from its start
    // up to there.
    EXPECT_EQ(g->GetMaxMemory()[mv_10m_1], 0xA0000u - 0x18000u);

    TMemGraphProbe small(host.get());
    small.SetMvVirtuVer(mviU3);
    small.setGeometry(0, 0, 1400, 560);
    // Shown before the count is taken, so that the redraw caused by the answer can be measured
    // against it.
    small.show();
    QApplication::processEvents();
    const int before = small.DrawGenerate();
    // Only the handle and no entry: the answer can be decoded, so the graph is still recalculated
    // and redrawn.
    small.SetMemValue("0003");
    EXPECT_EQ(small.GetMemCount(), 0);
    EXPECT_GT(small.DrawGenerate(), before);  // recalculated and redrawn
    small.SetMemValue("");
    small.SetMemValue("zz");
    EXPECT_EQ(small.GetMemCount(), 0);
    (void)redraws;
}

TEST_F(GraphMemory, StatusAnswers)
{
    g->SetUpdateTime("17\r\n14.12.26 06:40:12\r\n655360");
    EXPECT_EQ(g->FMviHandle, 17);
    EXPECT_EQ(g->FLastUpdate, EncodeDateTime(2026, 12, 14, 6, 40, 12, 0));
    EXPECT_EQ(g->MemSize(), 655360u);
    // Each line is unreadable in its own way: handle and size fall back to their defaults, while
    // the date of the previous answer is kept.
    g->SetUpdateTime("x\r\nnot a date\r\nfoo");
    EXPECT_EQ(g->FMviHandle, 0);
    EXPECT_EQ(g->MemSize(), 0xA0000u);
    // Only the part before the ";" counts in the third line, so the "x" does no harm.
    g->SetUCEvl1("230.5\r\n4\r\n1;x");
    EXPECT_FLOAT_EQ(g->FUC1, 230.5F);
    EXPECT_EQ(g->FLT1, 4);
    EXPECT_TRUE(g->FEvl1);
    // Unreadable voltage and type give 0 and 3, and the empty third line gives false.
    g->SetUCEvl2("abc\r\nq\r\n");
    EXPECT_EQ(g->FUC2, 0.0F);
    EXPECT_EQ(g->FLT2, 3);
    EXPECT_FALSE(g->FEvl2);
    g->SetMviCycPhr("5");
    EXPECT_EQ(g->FmviCycPhr, 5);
    g->SetMviCycPhr("?");
    EXPECT_EQ(g->FmviCycPhr, 6);

    g->SetMemory(mviU3, 6, mv_RecA_1, 0, 0x1000);
    g->SetFillSize(mv_RecA_1, "42\r\n1");
    EXPECT_EQ(g->FMemLst[0]->Fill, 42);
    EXPECT_TRUE(g->FMemLst[0]->RunRec);
    // Blanks around the "=" are accepted; the next call uses the form without them.
    g->SetRunRec("mviRunRec 6 = 0");
    EXPECT_FALSE(g->FMemLst[0]->RunRec);
    g->SetRunRec("mviRunRec 6=1");
    EXPECT_TRUE(g->FMemLst[0]->RunRec);
    g->SetBackMem(mv_RecA_1, "12");
    EXPECT_EQ(g->FMemLst[0]->Back, 12);
    g->SetBackMem(mv_RecA_1, "none");
    EXPECT_EQ(g->FMemLst[0]->Back, -1);
    // Answers for a class that is not in the list must not create one, so the count stays at 1.
    g->SetFillSize(mv_Evt_2, "1\r\n1");  // class not held: ignored
    g->SetRunRec("garbage");
    EXPECT_EQ(g->GetMemCount(), 1);
}

TEST_F(GraphMemory, LedRelayAndInputStates)
{
    g->SetRelayStatus("0;0;0;0;0;0\r\n2;2;3;7;1;1\r\n2;0;3;9;-1\r\n1;0;1\r\n1;1\r\n3;0;1\r\n1;0;1;1");
    EXPECT_EQ(g->FLEDStat[0].ColStatOn, colRelLime);
    EXPECT_EQ(int(g->FLEDStat[3].ColStatOn), 7);  // an unknown code is kept (and drawn as off)
    EXPECT_EQ(g->FLEDStat[3].Stat, colRelYellow);  // clamped to 0..3
    EXPECT_EQ(g->FLEDStat[4].Stat, colRelOff);
    EXPECT_EQ(g->FLEDStat[5].Stat, colRelOff);     // missing field: 0
    EXPECT_EQ(g->FRelStat[0], colRelRed);
    EXPECT_EQ(g->FRelStat[1], colRelOff);
    EXPECT_TRUE(g->FBINStat[1].Statu);
    // The two logic lines combine as first plus twice the second: 3 + 2 * 1 here and 1 + 2 * 1 for
    // the third input.
    EXPECT_EQ(g->FBINStat[0].Logik, 3 + 2);
    EXPECT_EQ(g->FBINStat[2].Logik, 1 + 2);
    // lines missing at the end keep their values
    g->SetRelayStatus("1;1;1;1;1;1");
    EXPECT_EQ(g->FLEDStat[0].ColStatOff, colRelRed);
    EXPECT_EQ(g->FLEDStat[0].ColStatOn, colRelLime);
    EXPECT_EQ(g->FRelStat[0], colRelRed);

    std::vector<std::string> sent;
    g->SetLEDFlags("3;0;12", 2);  // no handler: nothing
    g->OnGetFlags = [&](TSender, const std::string& c, bool r) {
        EXPECT_TRUE(r);
        sent.push_back(c);
    };
    g->SetLEDFlags("3;0;12", 2);
    // Text and empty fields read as 0 and add no signal command, so only signal 5 remains before
    // the relay's own command.
    g->SetRelFlags("x;;5", 16);
    EXPECT_EQ(sent, (std::vector<std::string>{"5;1;mvisgnl 3 0=0;mvisgnl 12 0=0;mviled 2=0",
                                              "5;1;mvisgnl 5 0=0;mvirel 16=0"}));
}

TEST_F(GraphMemory, ConfigurationRecord)
{
    g->SetMemory(mviU3, 9, mv_Evt_1, 0x78000, 0x8000);
    // The builder turns these values into the record's bytes. Most of them differ from the
    // defaults of a new class, so a field that is not copied shows.
    mv::test::TMviConfRecB r;
    r.StaHdl = 3;
    r.ClsHdl = 33;
    r.AbsIdx = 451;
    r.IndexNumber = 512;
    r.FstIdx = 0;
    r.LastIdx = 450;
    r.IndexSize = 64;
    r.ChanNumber = 24;
    r.Mode = 1;
    r.State = 1;
    // Mode and state arrive as numbers, and only a 1 makes the corresponding flag true.
    g->SetConfRec(mv_Evt_1, mv::test::MviHexText(mv::test::MviConfBytes(r)));
    const TMemClass& mc = *g->FMemLst[0];
    EXPECT_EQ(mc.ClsHdl, 33);
    EXPECT_EQ(mc.AI, 451u);
    EXPECT_EQ(mc.BSize, 512);
    EXPECT_EQ(mc.LI, 450);
    EXPECT_EQ(mc.ChNum, 24);
    EXPECT_TRUE(mc.RecMode);
    EXPECT_TRUE(mc.RunRec);
    // a short record is refused: the class keeps its values, also those the decoder kept
    g->SetMemory(mviU3, 3, mv_10m_1, 0, 0x1000);
    // Eighty hex digits are 40 bytes, too few for a record. The decoder still holds the event
    // class's values at this point, and none of them may reach mv_10m_1.
    g->SetConfRec(mv_10m_1, mv::test::MviHexText(mv::test::MviConfBytes(r)).substr(0, 80));
    const TMemClass& other = *g->FMemLst.FindByMviCls(mv_10m_1);
    EXPECT_EQ(other.BSize, 0);
    EXPECT_EQ(other.ClsHdl, 0);
    g->SetConfRec(mv_Evt_2, mv::test::MviHexText(mv::test::MviConfBytes(r)));  // class not held
    EXPECT_EQ(g->GetMemCount(), 2);
}

// ---------------------------------------------------------------------------------------------
// Drawing and mouse

TEST_F(GraphMemory, BarLabelsIndexCheckAndStatusLine)
{
    // Draws into a recorder instead of the screen, so that labels and rectangles can be looked up
    // afterwards.
    FillRealistic();
    TMvPaintRecorder rec(QSize(1400, 560));
    {
        TMvCanvas can(&rec);
        ASSERT_TRUE(g->ZeichneBild(can, QRect(0, 0, 1400, 560), false));
    }
    // ring of 16 slots from index 90 % 16 to 9 % 16 with some fill: (16 + 9 - 10) % 16 + 1 records
    ASSERT_NE(rec.FindText("[REC=16/AI=41/BACK=12]"), nullptr) << rec.Dump().toStdString();
    EXPECT_NE(rec.FindText("HDL=3 - AVAIL=640 KByte"), nullptr);
    EXPECT_NE(rec.FindText("UC2="), nullptr);
    EXPECT_NE(rec.FindText("OSCI1"), nullptr);
    EXPECT_NE(rec.FindText("10m1"), nullptr);
    EXPECT_NE(rec.FindText("Summe"), nullptr);
    // the day class of bus bar 2 would be orange while evaluation 2 is off; the event class is
    const TMemClass& evt2 = *g->FMemLst.FindByMviCls(mv_Evt_2);
    // The mark is searched by colour and by height, within one pixel of the class's button, as
    // another rectangle of that colour elsewhere would prove nothing.
    bool orange = false;
    for (const TPaintRecord& r : rec.Of(TPaintRecord::prRect))
        if (r.Brush == QColor(0xFF, 0xA0, 0x7A) && std::abs(r.Box.top() - (evt2.BtnRec.top() + 1)) <= 1) orange = true;
    EXPECT_TRUE(orange);

    // text mode: the row of a class whose absolute index does not match its last index is yellow
    TMemClass& mc = *g->FMemLst.FindByMviCls(mv_10m_1);
    // 25 % 10 is 5, which does not match the last index 3, while the other classes stay
    // consistent.
    mc.BSize = 10;
    mc.AI = 25;
    mc.LI = 3;
    g->SetGraphic(false);
    TMvPaintRecorder rec2(QSize(1400, 560));
    {
        TMvCanvas can(&rec2);
        ASSERT_TRUE(g->ZeichneBild(can, QRect(0, 0, 1400, 560), false));
    }
    // The width limit singles out the background of a whole row from smaller yellow areas; exactly
    // one row may have it.
    int yellow = 0;
    for (const TPaintRecord& r : rec2.Of(TPaintRecord::prRect))
        if (r.Brush == QColor(Qt::yellow) && r.Box.width() > 500) ++yellow;
    EXPECT_EQ(yellow, 1);
    EXPECT_NE(rec2.FindText("Füllstand"), nullptr);
}

// The share of the whole memory is a percentage with one decimal in the user's number format,
// never an exponent form.
TEST_F(GraphMemory, BarShareIsAPercentageWithOneDecimal)
{
    FillRealistic();
    struct Case {
        TFormatSettings fs;
        const char *twenty, *small, *five;
    } cases[] = {{TFormatSettings::Invariant(), "20.0% [", "2.5% [", "5.0% ["},
                 {TFormatSettings::German(), "20,0% [", "2,5% [", "5,0% ["}};
    // The number format is global, so the old one is put back right after drawing and before the
    // checks, and a failing check cannot carry it into other tests.
    const TFormatSettings old = UserFormatSettings();
    for (const Case& c : cases) {
        SetUserFormatSettings(c.fs);
        TMvPaintRecorder rec(QSize(1400, 560));
        {
            TMvCanvas can(&rec);
            EXPECT_TRUE(g->ZeichneBild(can, QRect(0, 0, 1400, 560), false));
        }
        SetUserFormatSettings(old);
        // 0x20000, 0x4000 and 0x8000 bytes of 0xA0000
        EXPECT_NE(rec.FindText(c.twenty), nullptr) << rec.Dump().toStdString();
        // 0x4000 of 0xA0000 is 16384 / 655360 = 2.5 %, a value that would show a lost decimal
        // place.
        EXPECT_NE(rec.FindText(c.small), nullptr);
        EXPECT_NE(rec.FindText(c.five), nullptr);
        EXPECT_EQ(rec.FindText("e+"), nullptr);
    }
}

TEST_F(GraphMemory, DeviceAnswersOfZeroDrawWithoutDividing)
{
    FillRealistic();
    // A size of 0 is a readable number and is therefore stored instead of the default. The classes
    // keep their regions, so shares have to be drawn for a total of 0.
    g->SetUpdateTime("3\r\n14.12.26 06:40:12\r\n0");  // a memory size of 0
    g->SetMviCycPhr("0");
    EXPECT_EQ(g->MemSize(), 0u);
    // Both modes do their own arithmetic with the size and are drawn separately.
    for (bool graphic : {true, false}) {
        g->SetGraphic(graphic);
        TMvPaintRecorder rec(QSize(1400, 560));
        TMvCanvas can(&rec);
        EXPECT_TRUE(g->ZeichneBild(can, QRect(0, 0, 1400, 560), false));
        EXPECT_NE(rec.FindText("AVAIL=0 KByte"), nullptr);
    }
}

// A continuous class whose ring has no slots covers no time: its bar says so without "NEG".
TEST_F(GraphMemory, ClassOfBlockSizeZeroShowsNoNegativeLength)
{
    FillRealistic();
    TMemClass& mc = *g->FMemLst.FindByMviCls(mv_10m_1);
    // The class must have memory, or no bar would be drawn and the search for "NEG" would prove
    // nothing.
    ASSERT_NE(mc.Size, 0u);
    auto draw = [&] {
        auto rec = std::make_unique<TMvPaintRecorder>(QSize(1400, 560));
        TMvCanvas can(rec.get());
        EXPECT_TRUE(g->ZeichneBild(can, QRect(0, 0, 1400, 560), false));
        return rec;
    };
    const auto before = draw();
    EXPECT_NE(before->FindText(" - "), nullptr) << "a ring of slots shows its length" << before->Dump().toStdString();
    // Only the block size changes between the two drawings, so a difference in the label comes
    // from it alone.
    mc.BSize = 0;
    const auto rec = draw();
    EXPECT_EQ(rec->FindText("NEG"), nullptr) << rec->Dump().toStdString();
    EXPECT_NE(rec->FindText("% [0/"), nullptr) << "the bar keeps its share, count and last time";
}

TEST_F(GraphMemory, SetGraphicRedrawsOnlyOnChange)
{
    host->show();
    QApplication::processEvents();
    // Taken after the first paint has been processed, so that only redraws caused by SetGraphic
    // are counted. The graph starts in graphic mode, which makes the first call no change.
    const int n = g->DrawGenerate();
    g->SetGraphic(true);
    EXPECT_EQ(g->DrawGenerate(), n);
    g->SetGraphic(false);
    EXPECT_EQ(g->DrawGenerate(), n + 1);
}

TEST_F(GraphMemory, ClicksOnLedsRelaysAndClasses)
{
    FillRealistic();
    host->show();
    QApplication::processEvents();
    // Drawing sets the rectangles of the LEDs, relays, inputs and class buttons; clicks can be
    // placed only after that.
    g->BildToMonitor();
    std::vector<std::string> sent, asked;
    g->OnGetFlags = [&](TSender, const std::string& c, bool) { sent.push_back(c); };
    g->OnConfirmReset = [&](const std::string& q) {
        asked.push_back(q);
        return true;
    };
    const auto clickAt = [&](const QRect& group, int parts, int k) {
        // Hits the middle of part k: for k = 1 of 6 that is 3 / 12, a quarter of the width. This
        // stays clear of the borders, where rounding could pick the neighbour.
        const int x = group.left() + group.width() * (2 * k + 1) / (2 * parts);
        g->MouseUpPoint(g, TPoint{x, group.center().y()});
    };
    clickAt(g->FLEDRec, 6, 1);  // lit
    clickAt(g->FLEDRec, 6, 2);  // dark: a beep only
    clickAt(g->FRelRec, 8, 2);  // set
    clickAt(g->FRelRec, 8, 0);  // not set
    clickAt(g->FBinRec, 8, 0);
    // Five clicks lead to two questions: only a lit LED and a set relay can be reset, and the
    // inputs cannot be reset at all.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].rfind("Rücksetzen Element: LED2 ?", 0), 0u);
    // Elements are numbered from 1 in the commands, so index 1 becomes LED 2. The number also sits
    // in the upper bits of the kind, 4 + 65536 * 2 = 131076.
    EXPECT_EQ(sent, (std::vector<std::string>{"5;" + std::to_string(4 + 65536 * 2) + ";mviLEDX## * 2",
                                              "5;" + std::to_string(5 + 65536 * 3) + ";mviRELX## * 3"}));
    // The LED clicked next is lit, so the question comes up, but the refusal must keep the script
    // from being sent.
    g->OnConfirmReset = [](const std::string&) { return false; };
    clickAt(g->FLEDRec, 6, 0);
    EXPECT_EQ(sent.size(), 2u);

    const TMemClass& ra = *g->FMemLst.FindByMviCls(mv_RecA_1);
    g->MouseUpPoint(g, TPoint{ra.BtnRec.center().x(), ra.BtnRec.center().y()});
    EXPECT_EQ(g->FMemCls, &ra);
    // Both start with the opposite of the expected value, so the test also fails if one of the
    // entries is missing from the menu.
    bool statVisible = true, modeVisible = false;
    for (QAction* a : g->ClassMenu()->actions()) {
        if (a->data().toInt() == 1) statVisible = a->isVisible();
        if (a->data().toInt() == 2) modeVisible = a->isVisible();
    }
    EXPECT_FALSE(statVisible);
    EXPECT_TRUE(modeVisible);
    // Closes the popup that the click has opened, so that it does not stay up for the following
    // tests.
    g->ClassMenu()->hide();
}

TEST_F(GraphMemory, ScreenshotsOfBothModes)
{
    FillRealistic();
    host->show();
    QApplication::processEvents();
    EXPECT_TRUE(mv::test::SaveScreenshot(*g, "graph_memory_bars"));
    g->SetGraphic(false);
    // Lets the repaint in text mode happen before the picture is taken.
    QApplication::processEvents();
    EXPECT_TRUE(mv::test::SaveScreenshot(*g, "graph_memory_table"));
    EXPECT_FALSE(g->GetPrintStr().empty());
    // The printed text has one line per class and one more, with no CR LF at its end, which would
    // count as another line.
    EXPECT_EQ(MemLines(g->GetPrintStr()).size(), size_t(g->GetMemCount()) + 1);
}

} // namespace
