// The bus topology view: station lines, ".LAN" files (Windows-1252), the demonstration topology,
// the tree walk and its layout, the step limit on inconsistent links, mouse and pictures.
#include "MviGraphLan.h"

#include "MvCanvas.h"
#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvPaintRecorder.h"
#include "MvQtTestSupport.h"
#include "MvTestSupport.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <map>
#include <memory>

using namespace mv;

namespace {

// Checks the bus topology view from text to picture. Station lines are parsed into records, the
// list keeps them by station number, the view links the stations into a tree seen from the local
// station, and painting gives each station its grid cell. That is why the tests paint before they
// read cells or click on stations. The fixture supplies a new view for each test, and its
// demonstration helper goes through a saved file to fix the local station, so that the expected
// links and cells are the same in each run.
TLANRec LanLine(std::string_view line)
{
    TLANRec r;
    EXPECT_TRUE(ParseLanLine(line, r)) << line;
    return r;
}

// Station codes become numbers with ten to a letter: A is 1, B is 11, B1 is 12, C is 21, K is 101
// and X1 is 232. The tests use codes and numbers side by side, so these values help when reading
// them.
class LanView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first QWidget is built, so this call has to
        // stay ahead of the host.
        mv::test::TestApp();
        // Fixed colours keep the saved pictures independent of the global style.
        FGlobal.StyleBackCol = FGlobal.StyleEndCol = clWhite;
        FGlobal.StylePenCol = FGlobal.StyleFontCol = clBlack;
        FGlobal.StyleBtnCol = 0xD0D0D0;
        host = std::make_unique<QWidget>();
        host->resize(700, 500);
        v = new TMviGraphLan(host.get());
    }
    // The demonstration stations with A as the local station, as a fresh list (links are built
    // once per list, and the demonstration picks its local station at random).
    void DemoWithA()
    {
        v->SpecialDemoList();
        const std::string fn = tmp / "demo.LAN";
        v->SaveToFile(fn);
        std::string bytes = mv::test::Slurp(fn);
        // Only the text before the first line end is replaced, as it names the local station; the
        // station lines after it stay byte for byte as saved.
        bytes = "A: " + bytes.substr(bytes.find("\r\n"));
        mv::test::WriteFile(fn, bytes);
        v->LoadFromFile(fn);
        // A failed ASSERT leaves only this helper, and the calling test would go on with the wrong
        // list.
        ASSERT_EQ(v->LanLst().Count(), 12);
        ASSERT_EQ(v->FStatKenn, 1);
    }
    // ZeichneBild also does the layout: xa, ya, MaxX, PosY and NegY are read after this call. A
    // changed FStatKenn likewise shows in the cells only after another paint.
    void Paint(QSize sz = QSize(700, 500))
    {
        QImage img(sz, QImage::Format_RGB32);
        TMvCanvas can(&img);
        ASSERT_TRUE(v->ZeichneBild(can, QRect(QPoint(0, 0), sz), false));
    }
    // Gives nullptr for a code that is not in the list. The tests use the result without checking
    // it, so a mistyped code there ends in a crash and not in a failed expectation.
    TLANRec* St(const char* code) const
    {
        const TStatKenn nr = KennToNr(code);
        for (int i = 0; i < v->LanLst().Count(); ++i)
            if (v->LanLst()[i]->StKen == nr) return v->LanLst()[i];
        return nullptr;
    }
    mv::test::TempDir tmp{"lanview"};
    std::unique_ptr<QWidget> host;
    // Not deleted by the tests: the host is passed as its parent widget, and Qt deletes children
    // with their parent.
    TMviGraphLan* v = nullptr;
};

TEST(LanText, StationLines)
{
    const TLANRec a = LanLine("  UW1|A;MviK;1.50|2W+/62K5|4W-/62K5|B:L+;F:R+ ;C:l  ");
    // Only the outer blanks are cut from the kept line; the one inside "R+ ;" stays and does not
    // disturb the route.
    EXPECT_EQ(a.Origi, "UW1|A;MviK;1.50|2W+/62K5|4W-/62K5|B:L+;F:R+ ;C:l");
    EXPECT_EQ(a.StKen, 1);
    EXPECT_EQ(a.StNam, "UW1");
    EXPECT_EQ(a.DevTyp, "MviK");
    EXPECT_EQ(a.VeNum, "1.50");
    // Kenn is indexed by the number of the target station, here 11 for B. The plus makes the route
    // a direct one; "C:l" without it gives the plain direction, and the small letter is accepted.
    EXPECT_EQ(a.Kenn[11], busDirLeft);
    EXPECT_EQ(a.Kenn[51], busDirRight);
    EXPECT_EQ(a.Kenn[21], busLeft);
    TLanList l;
    const TLANRec* r = l.ADDItem(a);
    // Wire type and termination are read from the record that ADDItem returns: "2W+" gives two
    // wires with a terminator, "4W-" four wires without one.
    EXPECT_EQ(r->LftCon, wi2Wire);
    EXPECT_TRUE(r->LftTrm);
    EXPECT_EQ(r->RigCon, wi4Wire);
    EXPECT_FALSE(r->RigTrm);
    EXPECT_EQ(r->InfoStr(), "A: [UW1] Links:2W+/62K5 Rechts:4W-/62K5");

    // "*" names the station itself; unknown directions and codes are ignored.
    const TLANRec x = LanLine("N|B;T;1|2W|2W|X9:*;C:Q;9:L+;D");
    // The entry "X9:*" overrides the B at the head of the line, so the number is 240 (231 for X
    // plus 9). The other entries have a bad direction, a bad code or no direction, which leaves no
    // route at all.
    EXPECT_EQ(x.StKen, 240);
    int routes = 0;
    for (TKringBus b : x.Kenn) routes += b != busDum;
    EXPECT_EQ(routes, 0);

    // Text without any separator is taken as a bare name with station number 0; a line of blanks
    // is refused.
    const TLANRec n = LanLine("nur ein Name");
    EXPECT_EQ(n.StKen, 0);
    EXPECT_EQ(n.StNam, "nur ein Name");
    EXPECT_TRUE(n.LanL.empty() && n.LanR.empty() && n.VeNum.empty());
    TLANRec e;
    EXPECT_FALSE(ParseLanLine("   ", e));
}

TEST(LanText, ListSearch)
{
    TLanList l;
    for (const char* c : {"K", "A", "X1", "B"}) l.ADDItem(LanLine(std::string("S|") + c + ";T;1"));
    // The search relies on this order. After sorting, the numbers are 1, 11, 101 and 232.
    l.SortByStat();
    int i = -1;
    EXPECT_TRUE(l.FindByStat(11, i));
    EXPECT_EQ(i, 1);
    // On a miss the index still tells where the number would belong: 50 falls between 11 and 101
    // and gives 2, and 255 lies behind the last entry and gives the count, 4.
    EXPECT_FALSE(l.FindByStat(50, i));
    EXPECT_EQ(i, 2);
    EXPECT_FALSE(l.FindByStat(255, i));
    EXPECT_EQ(i, 4);
    EXPECT_TRUE(l.InsertPos(101, i));
    EXPECT_EQ(i, 2);
    EXPECT_FALSE(l.InsertPos(102, i));
    EXPECT_EQ(i, 3);
    EXPECT_EQ(l.GetString(0), "S|A;T;1");
    EXPECT_EQ(l.GetString(4), "");
}

TEST_F(LanView, DemoLayoutMatchesGoldenPositions)
{
    DemoWithA();
    Paint();
    // Child station, then its parent and the side of the parent it hangs on. The station codes are
    // unique, so a child can have only one parent here.
    const std::map<std::string, std::pair<std::string, TConnect>> links = {
        {"B", {"A", BusL}}, {"F", {"A", BusR}}, {"C", {"B", BusL}}, {"D", {"C", BusL}},
        {"E", {"C", BusR}}, {"K", {"D", BusR}}, {"X1", {"K", BusL}}, {"H", {"E", BusR}},
        {"I", {"H", BusR}}, {"G", {"F", BusL}}, {"J", {"G", BusR}}};
    for (const auto& [child, link] : links)
        EXPECT_EQ(St(link.first.c_str())->Netz[riNext][link.second], St(child.c_str())) << link.first << "->" << child;
    // Each step away from the local station adds 1 to x; a left link takes 1 from y and a right
    // link adds 1. K hangs right of D (4,-3) and so lands on (5,-2), and X1 left of K on (6,-3).
    const std::map<std::string, std::pair<int, int>> pos = {
        {"A", {1, 0}}, {"B", {2, -1}}, {"C", {3, -2}}, {"D", {4, -3}}, {"K", {5, -2}}, {"X1", {6, -3}},
        {"E", {4, -1}}, {"H", {5, 0}}, {"I", {6, 1}}, {"F", {2, 1}}, {"G", {3, 0}}, {"J", {4, 1}}};
    for (const auto& [code, p] : pos) {
        EXPECT_EQ(St(code.c_str())->xa, p.first) << code;
        EXPECT_EQ(St(code.c_str())->ya, p.second) << code;
    }
    EXPECT_EQ(v->MaxX(), 6);
    EXPECT_EQ(v->PosY(), 2);
    EXPECT_EQ(v->NegY(), -3);
    EXPECT_EQ(v->LastYStart(), 0);
    EXPECT_TRUE(v->LimitMessage().empty());

    // A second paint builds no new links and places every station the same.
    const auto before = St("C")->Netz;
    Paint();
    EXPECT_EQ(St("C")->Netz, before);
    EXPECT_EQ(St("X1")->xa, 6);
    EXPECT_EQ(St("X1")->ya, -3);

    // Another local station on the same tree draws only its subtree.
    v->FStatKenn = KennToNr("C");
    Paint();
    EXPECT_EQ(St("C")->xa, 1);
    EXPECT_EQ(St("A")->xa, 0);
    EXPECT_EQ(St("F")->xa, 0);
    EXPECT_GT(St("I")->xa, 0);

    v->FStatKenn = 1;
    v->resize(700, 500);
    v->FForceGene = true;
    EXPECT_TRUE(mv::test::SaveScreenshot(*v, "LanViewDemo"));
}

TEST_F(LanView, DemoPicksLocalStationAndSizesView)
{
    v->SpecialDemoList();
    EXPECT_EQ(v->LanLst().Count(), 12);
    EXPECT_NE(v->FStatKenn, 232);  // never the last station, X1
    EXPECT_NE(v->FStatKenn, 0);
    // These stations were not parsed from text, so there is no original line to keep.
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(v->LanLst()[i]->Origi.empty());
    EXPECT_NE(v->size(), QSize(250, 200));
}

TEST_F(LanView, EmptyListDrawsPcAndLegend)
{
    auto rec = std::make_unique<TMvPaintRecorder>(QSize(400, 300));
    {
        // The canvas lives only in this block, so that painting has ended before the records are
        // read.
        TMvCanvas can(rec.get());
        EXPECT_TRUE(v->ZeichneBild(can, QRect(0, 0, 400, 300), false));
    }
    EXPECT_EQ(v->MaxX(), 1);
    EXPECT_EQ(v->PosY(), 2);
    EXPECT_EQ(v->NegY(), -2);
    EXPECT_TRUE(rec->FindText("PC"));
    EXPECT_TRUE(rec->FindText("Links"));
    EXPECT_TRUE(rec->FindText("Rechts"));
    EXPECT_TRUE(rec->FindText("Bus-Abschluss"));
    EXPECT_TRUE(rec->FindText("DEMO"));
    // A picture too low for two rows divides nothing.
    QImage img(50, 3, QImage::Format_RGB32);
    TMvCanvas can(&img);
    EXPECT_TRUE(v->ZeichneBild(can, QRect(0, 0, 50, 3), false));
}

TEST_F(LanView, SaveWritesEveryStationAndRoundTripsInWindows1252)
{
    v->SpecialDemoList();
    // The name holds a character outside ASCII, so that the conversion on saving is really
    // exercised.
    v->LanLst()[0]->StNam = "Umspannwerk Süd";
    const TStatKenn local = v->FStatKenn;
    const std::string fn = tmp / "t.LAN";
    v->SaveToFile(fn);
    const std::string bytes = mv::test::Slurp(fn);
    // The literal is split after \xFC because the d that follows is itself a hex digit and would
    // be read as part of the escape.
    EXPECT_NE(bytes.find("Umspannwerk S\xFC" "d|A;MviK;1.50|2W+/62K5|2W+/62K5|B:L+;C:L+;D:L+;F:R+\r\n"), std::string::npos)
        << bytes;
    EXPECT_EQ(bytes.find("\r\n\r\n"), std::string::npos);
    EXPECT_TRUE(bytes.starts_with(NrToKenn(local) + "\r\n"));

    std::vector<std::unique_ptr<TLANRec>> old;
    // Loading replaces the list, so the comparison needs copies of the records and not pointers to
    // them.
    for (int i = 0; i < 12; ++i) old.push_back(std::make_unique<TLANRec>(*v->LanLst()[i]));
    // Cleared first, so that the right value afterwards can only have come from the file.
    v->FStatKenn = 0;
    v->LoadFromFile(fn);
    ASSERT_EQ(v->LanLst().Count(), 12);
    EXPECT_EQ(v->FStatKenn, local);
    for (int i = 0; i < 12; ++i) {
        const TLANRec& a = *old[static_cast<size_t>(i)];
        const TLANRec& b = *v->LanLst()[i];
        EXPECT_EQ(b.StKen, a.StKen);
        EXPECT_EQ(b.StNam, a.StNam);
        EXPECT_EQ(b.DevTyp, a.DevTyp);
        EXPECT_EQ(b.VeNum, a.VeNum);
        EXPECT_EQ(b.LanL, a.LanL);
        EXPECT_EQ(b.LanR, a.LanR);
        EXPECT_EQ(b.Kenn, a.Kenn) << a.StNam;
    }
    // Saving what was loaded gives the same bytes.
    const std::string fn2 = tmp / "t2.LAN";
    v->SaveToFile(fn2);
    EXPECT_EQ(mv::test::Slurp(fn2), bytes);
}

TEST_F(LanView, LoadFileCases)
{
    const std::string one = tmp / "one.LAN", two = tmp / "two.LAN", bom = tmp / "bom.LAN";
    mv::test::WriteFile(one, "A: \r\n");
    v->FStatKenn = 7;
    // A file with a head line but no stations empties the list and leaves the local station as it
    // was: 7 stays, although the head names A.
    v->LoadFromFile(one);
    EXPECT_EQ(v->LanLst().Count(), 0);
    EXPECT_EQ(v->FStatKenn, 7);

    // The blank line is skipped, and the stations come out by number and not in file order: A
    // before B.
    mv::test::WriteFile(two, "A: \r\nZweite|B;T;1|2W|2W|A:R+\r\n\r\nErste|A;T;1|2W|2W|B:L+\r\n");
    v->LoadFromFile(two);
    ASSERT_EQ(v->LanLst().Count(), 2);
    EXPECT_EQ(v->LanLst()[0]->StNam, "Erste");
    EXPECT_EQ(v->FStatKenn, 1);

    // With a UTF-8 byte order mark the text is read as UTF-8 and not as Windows-1252. The mark
    // must also be gone before the first code is read, or B1 would not give 12.
    mv::test::WriteFile(bom, "\xEF\xBB\xBF" "B1: \r\nS\xC3\xBC" "d|B1;T;1\r\n");
    v->LoadFromFile(bom);
    ASSERT_EQ(v->LanLst().Count(), 1);
    EXPECT_EQ(v->LanLst()[0]->StNam, "Süd");
    EXPECT_EQ(v->FStatKenn, 12);

    EXPECT_THROW(v->LoadFromFile(tmp / "fehlt.LAN"), std::runtime_error);
    // The station of the previous file is gone after the failed load, so the view does not go on
    // showing an old topology.
    EXPECT_EQ(v->LanLst().Count(), 0);
    EXPECT_EQ(v->RS232(), nullptr);
}

TEST_F(LanView, AnswerLinesSizeAndRepaintAfterTheLast)
{
    v->SpecialDemoList();
    v->resize(250, 200);
    // Index 0 starts a new batch and drops the twelve demonstration stations. Text after the first
    // line end is cut off, so "Rest" adds nothing.
    v->AddLanItms("S2|B;T;1|2W|2W|A:R+\r\nRest", 0, 2);
    EXPECT_EQ(v->LanLst().Count(), 1);
    EXPECT_EQ(v->LanLst()[0]->Origi, "S2|B;T;1|2W|2W|A:R+");
    EXPECT_EQ(v->size(), QSize(250, 200));
    EXPECT_EQ(v->Text(), "DEMO");
    // Index 1 of 2 is the last line. Only now do the title and the size change, and A moves ahead
    // of B although it came second.
    v->AddLanItms("S1|A;T;1|2W|2W|B:L+", 1, 2);
    EXPECT_EQ(v->LanLst()[0]->StKen, 1);
    EXPECT_EQ(v->Text(), "K-RING");
    EXPECT_NE(v->size(), QSize(250, 200));
}

// Links that contradict each other (a predecessor cycle, an onward cycle) stop the walk and the
// layout at the step limit with a message instead of hanging the view.
TEST_F(LanView, CyclicLinksStopAtTheStepLimit)
{
    // Route tables that contradict each other send the walk round a cycle of predecessors.
    const char* lines[] = {"SA|A;T;1|2W|2W|B:L+;C:L+;D:R+", "SB|B;T;1|2W|2W|C:R+;D:L+", "SC|C;T;1|2W|2W|E:L+",
                           "SD|D;T;1|2W|2W|A:R+;B:L+;E:R+", "SE|E;T;1|2W|2W|A:L+;B:R+;C:R+;D:L+"};
    v->FStatKenn = 1;
    for (int i = 0; i < 5; ++i) v->AddLanItms(lines[i], i, 5);
    // The fifth line completes the batch and sets off the walk. When it stops at the limit, the
    // size of the view is left alone.
    EXPECT_NE(v->LimitMessage().find("1000"), std::string::npos);
    EXPECT_EQ(v->size(), QSize(250, 200));
    Paint(QSize(400, 300));

    v->LanLst().FreeItems();
    // These lines have no routes, so the only links in the list are the ones planted by hand
    // below.
    for (const char* c : {"A", "B", "C"}) v->LanLst().ADDItem(LanLine(std::string("S|") + c + ";T;1"));
    v->FStatKenn = 1;
    // Going back from A leads to B, then C, then B again, so a start of the tree is never found.
    St("A")->Netz[riPrev][BusL] = St("B");
    St("B")->Netz[riPrev][BusL] = St("C");
    St("C")->Netz[riPrev][BusL] = St("B");
    EXPECT_FALSE(v->ErstelleTopologieList());
    EXPECT_NE(v->LimitMessage().find("1000"), std::string::npos);

    // A is now a start without predecessor, but A and B follow each other to the left. This time
    // the layout runs into the limit; painting still succeeds and writes the message into the
    // picture.
    St("A")->Netz[riPrev][BusL] = nullptr;
    St("A")->Netz[riNext][BusL] = St("B");
    St("B")->Netz[riNext][BusL] = St("A");
    auto rec = std::make_unique<TMvPaintRecorder>(QSize(400, 300));
    {
        TMvCanvas can(rec.get());
        EXPECT_TRUE(v->ZeichneBild(can, QRect(0, 0, 400, 300), false));
    }
    EXPECT_TRUE(rec->FindText("1000"));
    v->resize(400, 300);
    v->FForceGene = true;
    EXPECT_TRUE(mv::test::SaveScreenshot(*v, "LanViewStepLimit"));
}

TEST_F(LanView, MouseHintOncePerSecondAndClickAsksStatus)
{
    DemoWithA();
    v->resize(700, 500);
    Paint(v->size());
    TDateTime now = 46000.5;
    // The clock is in days, hence the division by 86400. The moves come at 0, 0.5, 1.5 and 3.5
    // seconds.
    v->FNowFunc = [&] { return now; };
    std::vector<std::string> infos;
    std::vector<int> asked;
    v->OnShowInfo = [&](TSender, const std::string& s) { infos.push_back(s); };
    v->OnGetStatus = [&](TSender, TStatKenn k) { asked.push_back(k); };
    const QPoint a = v->GridCentre(St("A")->xa, St("A")->ya), b = v->GridCentre(St("B")->xa, St("B")->ya);
    v->HandleMouseMove(a);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0], "A: [UW1] Links:2W+/62K5 Rechts:2W+/62K5");
    now += 0.5 / 86400;
    // The suppressed hint for B does not count as shown, otherwise the next move would stay silent
    // too.
    v->HandleMouseMove(b);  // within the same second
    EXPECT_EQ(infos.size(), 1u);
    now += 1.0 / 86400;
    v->HandleMouseMove(b);
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[1].substr(0, 3), "B: ");
    now += 2.0 / 86400;
    v->HandleMouseMove(b);  // the same station again
    EXPECT_EQ(infos.size(), 2u);

    v->MouseUpPoint(v, TPoint{b.x(), b.y()});
    // No station lies at this point, so the click asks for nothing.
    v->MouseUpPoint(v, TPoint{1, 1});
    EXPECT_EQ(asked, std::vector<int>{11});
}

} // namespace

// A link planted at the file's name (to another file, or dangling) is replaced by the saved
// topology, never written through.
TEST_F(LanView, SaveReplacesALinkAtTheNameNeverWritingThroughIt)
{
    v->SpecialDemoList();
    const std::string victim = tmp / "victim", missing = tmp / "missing";
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
        mv::test::WriteFile(victim, "precious");
        const std::string fn = tmp / (dangling ? "d.LAN" : "l.LAN");
        std::filesystem::create_symlink(dangling ? missing : victim, fn);
        // another user's link (the user's own links are written through): making one needs root
        if (::geteuid() != 0) GTEST_SKIP() << "making another user's link needs root";
        // lchown changes the owner of the link itself; chown would follow it to the target, which
        // does not even exist in the dangling case.
        ASSERT_EQ(::lchown(fn.c_str(), 65534, 65534), 0);
        v->SaveToFile(fn);
        EXPECT_FALSE(std::filesystem::is_symlink(fn));
        EXPECT_TRUE(mv::test::Slurp(fn).starts_with(NrToKenn(v->FStatKenn) + "\r\n"));
        EXPECT_EQ(mv::test::Slurp(victim), "precious");
        // symlink_status does not follow links, so a link left at that name would be noticed as
        // well.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(missing)));
    }
}
