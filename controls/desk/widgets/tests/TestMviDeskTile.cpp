// The painted station tile and the desk containers: backgrounds and hit rectangles of the tile's
// states, the menu by device and rights, user menu starts, the mouse, and dropping tiles and
// groups on the desk. Screenshots of the states go to the test artifacts.
#include "MviDeskContainers.h"
#include "MviDeskTile.h"

#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"
#include "MvQtTestSupport.h"
#include "MvTestSupport.h"
#include "MvTimeProgs.h"
#include "MvUiMisc.h"
#include "MviClassRecords.h"
#include "SQLunit.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QTabWidget>
#include <QWheelEvent>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>

using namespace mv;

namespace {

QRgb Px(QWidget& w, int x, int y) { return w.grab().toImage().pixel(x, y); }
bool Near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3 && std::abs(qBlue(a) - qBlue(b)) <= 3;
}
QRgb Rgb(TColor c) { return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

struct DeskTileBase : ::testing::Test {
    int64_t now = 1700000000LL * CNanoPerSec;
    std::unique_ptr<QWidget> host;
    void SetUp() override
    {
        mv::test::TestApp();
        SetUserFormatSettings(TFormatSettings::Invariant());
        CreateSQLSyntax("MySQL");
        FGlobal.MoniScale = 1.0;
        FGlobal.StyleBackCol = FGlobal.StyleEndCol = clWhite;
        FGlobal.StylePenCol = FGlobal.StyleFontCol = clBlack;
        FGlobal.StyleBtnCol = 0xD0D0D0;
        FGlobal.PassChk = MvOperator;
        FGlobal.PrivileSet[MvOperator] = {prStartService};
        FGlobal.PrivileSet[MvUser] = {};
        FGlobal.ProgActSet = TProgActionSet::All();
        FGlobal.OfflineMana = true;
        FGlobal.ChangeStruct = false;
        host = std::make_unique<QWidget>();
        host->resize(900, 600);
        host->show();
    }
    void TearDown() override
    {
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
        host.reset();
    }
    // A connected tile of that kind with allocated tables, on the given parent.
    TMvGraphStation* Tile(QWidget* par, TSupDevice dev, const std::string& id, QRect geo = QRect(10, 10, 200, 160),
                          bool valid = true)
    {
        auto* t = new TMvGraphStation(par);
        t->NowNovaTS = [this] { return now; };
        TOtherRec o = MakeCOtherRec();
        o.DeviceTyp = dev;
        o.IDName = id;
        t->SetOtherRec(o);
        TBasicRec b;
        b.Caption = "Nord;Trafo 2";
        b.TOut10min = 15;
        b.Posi = TRect{geo.left(), geo.top(), geo.left() + geo.width(), geo.top() + geo.height()};
        t->SetNewStruc(true);
        t->SetBasicRec(b);
        t->SetSQLAppConn("db1", true);
        if (valid) t->CheckTblAlloc(true);
        t->ParCtrl = par;
        t->show();
        return t;
    }
    void Other(TMvGraphStation* t, const std::function<void(TOtherRec&)>& f)
    {
        TOtherRec o = t->OtherRec();
        f(o);
        t->SetOtherRec(o);
        t->BildToMonitor();
    }
    static void Paint(TMvGraphStation* t)
    {
        t->BildToMonitor();
        (void)t->grab();
    }
    // Online values U1 and U2 (limits 200..250, both alerted) shown on the panel.
    static void Values(TMvGraphStation* t, float u1, float u2)
    {
        t->SetArch3secCnt(ltg1, 2);
        t->GetArch3secLst(ltg1).SetSetupStr(0, "U1;U L1;;_;V;0;1;1;0;200;250;Both;0;1;0;;;20;30");
        t->GetArch3secLst(ltg1).SetSetupStr(1, "U2;U L2;;_;V;0;1;2;0;200;250;Both;0;1;0;;;20;50");
        t->SetOnlVal(0, u1);
        t->SetOnlVal(1, u2);
    }
};

// ---------------------------------------------------------------------------------------------

using DeskTilePaint = DeskTileBase;

TEST_F(DeskTilePaint, BackgroundsByState)
{
    // locked: the information box in tooltip colours, nothing to click
    TMvGraphStation* locked = Tile(host.get(), sdMviK_UI, "a");
    Other(locked, [](TOtherRec& o) { o.StatLocked = true; });
    Paint(locked);
    EXPECT_EQ(Px(*locked, 100, 80), ToQColor(clInfoBk).rgb());
    EXPECT_TRUE(locked->StatusBtn().isEmpty());
    EXPECT_TRUE(locked->MenuBtn(ltg1).isEmpty());

    // no table allocated yet: yellow; 21 online errors: red; otherwise the device's gradient
    TMvGraphStation* fresh = Tile(host.get(), sdMviK_UI, "b", QRect(220, 10, 200, 160), false);
    Paint(fresh);
    EXPECT_EQ(Px(*fresh, 100, 10), Rgb(clYellow));
    TMvGraphStation* err = Tile(host.get(), sdMviK_UI, "c", QRect(430, 10, 200, 160));
    for (int i = 0; i < 22; ++i) err->IncOnlineError(false);
    Paint(err);
    EXPECT_EQ(Px(*err, 100, 10), Rgb(FGlobal.GetColorRed()));
    TMvGraphStation* norm = Tile(host.get(), sdMviK_UI, "d", QRect(640, 10, 200, 160));
    Paint(norm);
    EXPECT_TRUE(Near(Px(*norm, 3, 60), Rgb(CBoxCol[sdMviK_UI].Start)));
    EXPECT_TRUE(Near(Px(*norm, 196, 60), Rgb(CBoxCol[sdMviK_UI].End)));
    // stationary MviK tile: a lime status button at the bottom right
    EXPECT_FALSE(norm->StatusBtn().isEmpty());
    EXPECT_EQ(Px(*norm, norm->StatusBtn().center().x(), norm->StatusBtn().top() + 2), Rgb(clLime));
    EXPECT_LE(norm->StatusBtn().bottom(), 160);
    EXPECT_GT(norm->StatusBtn().left(), 100);

    // an alerted tile's status button is salmon; timed out: red background
    TMvGraphStation* alerted = Tile(host.get(), sdMviK_UI, "e", QRect(10, 180, 200, 160));
    alerted->SetAlertRec(5, reRECB);
    alerted->SetAlertRec(6, reRECB);
    Paint(alerted);
    ASSERT_TRUE(alerted->IsOneAlerted());
    EXPECT_EQ(Px(*alerted, alerted->StatusBtn().center().x(), alerted->StatusBtn().top() + 2), Rgb(CTileSalmon));
    TMvGraphStation* tout = Tile(host.get(), sdMviK_UI, "f", QRect(220, 180, 200, 160));
    tout->Set10mBasic("f_c10m_0", mv_10m_1, mviI2);
    tout->SetLast10mAccess(now - 1000 * CNanoPerSec);
    Paint(tout);
    EXPECT_EQ(Px(*tout, 100, 10), Rgb(FGlobal.GetColorRed()));
    // the redundant server connection lost (neither main nor reserve): red as well
    TMvGraphStation* lost = Tile(host.get(), sdMviK_UI, "h", QRect(640, 180, 200, 160));
    lost->SetRSSvrStatus(1701, TComStateSet{rsReduTry});
    Paint(lost);
    EXPECT_EQ(Px(*lost, 100, 10), Rgb(FGlobal.GetColorRed()));
    lost->SetRSSvrStatus(1701, TComStateSet{rsOnRedu});
    Paint(lost);
    EXPECT_TRUE(Near(Px(*lost, 3, 60), Rgb(CBoxCol[sdMviK_UI].Start)));
    // highlighted: lime frame of 2 pixels
    norm->SetSearchID("D");
    Paint(norm);
    EXPECT_EQ(Px(*norm, 0, 80), Rgb(clLime));
    EXPECT_EQ(Px(*norm, 1, 80), Rgb(clLime));
    // online values as text
    TMvGraphStation* onl = Tile(host.get(), sdMviK_UI, "g", QRect(430, 180, 200, 160));
    Other(onl, [](TOtherRec& o) { o.OnlDisp = diAlphaLtg1; });
    Values(onl, 230, 260);
    Paint(onl);
    EXPECT_FALSE(onl->MenuBtn(ltg1).isEmpty());
    EXPECT_EQ(onl->MenuBtn(ltg1).top(), onl->StatusBtn().top());  // the button row at the bottom
    ASSERT_TRUE(mv::test::SaveScreenshot(*host, "desk_tile_states"));
}

// The device gradient is painted once per size and colours and copied: every tile shows the
// same pixels as the gradient filled straight into its picture.
TEST_F(DeskTilePaint, GradientBackgroundIsThePlainFill)
{
    for (QRect geo : {QRect(10, 10, 200, 160), QRect(220, 10, 200, 160), QRect(10, 200, 137, 90)}) {
        for (TSupDevice dev : {sdMviK_UI, sdModBus}) {
            TMvGraphStation* t = Tile(host.get(), dev, "a", geo);
            Paint(t);
            const QImage got = t->grab().toImage().convertToFormat(QImage::Format_RGB32);
            QImage want(geo.size(), QImage::Format_RGB32);
            QLinearGradient g(0, 0, geo.width() - 1, 0);
            g.setColorAt(0, ToQColor(CBoxCol[dev].Start));
            g.setColorAt(1, ToQColor(CBoxCol[dev].End));
            QPainter(&want).fillRect(want.rect(), g);
            // rows 2 to 7 left of the middle: inside the frame, above every text
            for (int y = 2; y < 8; ++y)
                for (int x = 2; x < geo.width() / 2; ++x)
                    ASSERT_EQ(got.pixel(x, y), want.pixel(x, y)) << geo.width() << " " << int(dev) << " " << x << "," << y;
            EXPECT_NE(got.pixel(2, 4), got.pixel(geo.width() / 2 - 1, 4));  // a gradient indeed
            delete t;
        }
    }
}

TEST_F(DeskTilePaint, AlertRenamesTheTabSheet)
{
    auto* tabs = new QTabWidget(host.get());
    tabs->setGeometry(0, 0, 600, 400);
    auto* page = new QWidget;
    tabs->addTab(page, QStringLiteral("Netz"));
    auto* box = new TMvScrollBox(page);
    box->setGeometry(0, 0, 580, 360);
    tabs->show();
    TMvGraphStation* t = Tile(box->Client(), sdMviK_UI, "a");
    Other(t, [](TOtherRec& o) { o.AlertMsk = AlertBit(alRecB) | AlertBit(alSound); });
    EXPECT_EQ(t->SetSearchID("A"), page);
    EXPECT_EQ(t->SetSearchID("z"), nullptr);
    t->SetAlertRec(10, reRECB);
    t->SetAlertRec(12, reRECB);
    EXPECT_EQ(tabs->tabText(0), "Netz");  // alert tabs off
    t->SetAlertTabs(true);
    t->SetAlertRec(14, reRECB);
    EXPECT_EQ(tabs->tabText(0), QString::fromUtf8("a/Neue Störschriebe"));
    // The host gives the tab its caption back; the next alert of the same kind renames it again.
    tabs->setTabText(0, QStringLiteral("Netz"));
    t->SetAlertRec(16, reRECB);
    EXPECT_EQ(tabs->tabText(0), QString::fromUtf8("a/Neue Störschriebe"));
}

TEST_F(DeskTilePaint, CaptionLayoutAndImportButton)
{
    // UU without values: 2 caption lines + UU + 2 = 5 lines; menu buttons on lines 2 and 3
    TMvGraphStation* uu = Tile(host.get(), sdMviK_UU, "a", QRect(10, 10, 200, 200));
    Paint(uu);
    const double step = 200 / 5.0;
    EXPECT_EQ(uu->MenuBtn(ltg1).top(), int(std::nearbyint(step * 2.6)));
    EXPECT_EQ(uu->MenuBtn(ltg2).top(), int(std::nearbyint(step * 3.6)));
    EXPECT_TRUE(uu->ArchiveLink(ltg1).isEmpty());

    // Nova with online and offline import: an import button, no status button
    TMvGraphStation* nova = Tile(host.get(), sdMvNova, "n", QRect(220, 10, 200, 200));
    Other(nova, [](TOtherRec& o) { o.NovaImport = siMix; o.OnlDisp = diAlphaLtg1; });
    Values(nova, 230, 230);
    Paint(nova);
    EXPECT_FALSE(nova->ImportBtn().isEmpty());
    EXPECT_TRUE(nova->StatusBtn().isEmpty());
    EXPECT_EQ(nova->MenuBtn(ltg1).top(), nova->ImportBtn().top());

    // a tile not lying in a desk scroll box has no resize handle
    EXPECT_TRUE(nova->ExtendRect().isEmpty());
}

TEST_F(DeskTilePaint, MiniTilesAndCurve)
{
    TMvScrollBox box(host.get());
    box.setGeometry(0, 0, 880, 580);
    box.show();
    TMvGraphStation* mini = Tile(box.Client(), sdMviK_UI, "m", QRect(10, 10, 90, 40));
    Other(mini, [](TOtherRec& o) { o.MiniDisp = miniStatus; o.OnlDisp = diAlphaLtg1; });
    Values(mini, 230, 230);
    Paint(mini);
    EXPECT_EQ(mini->StatusBtn(), QRect(4, 4, 82, 32));
    EXPECT_FALSE(mini->Blinking());
    EXPECT_FALSE(mini->ExtendRect().isEmpty());  // directly in the scroll box
    mini->SetOnlVal(0, 100);                      // a limit violation
    Paint(mini);
    EXPECT_TRUE(mini->Blinking());
    EXPECT_EQ(Px(*mini, 40, 8), Rgb(0x7280FA));
    mini->DoBlinking();  // the button inverted, then back
    EXPECT_EQ(Px(*mini, 40, 8), qRgb(255 - 250, 255 - 128, 255 - 114));
    mini->DoBlinking();
    EXPECT_EQ(Px(*mini, 40, 8), Rgb(0x7280FA));

    TMvGraphStation* link = Tile(box.Client(), sdMviK_UI, "l", QRect(110, 10, 120, 40));
    Other(link, [](TOtherRec& o) { o.MiniDisp = miniArchLink; });
    Paint(link);
    EXPECT_FALSE(link->ArchiveLink(ltg1).isEmpty());
    EXPECT_TRUE(link->StatusBtn().isEmpty());

    // curve only with more than 5 rows
    TMvGraphStation* cur = Tile(box.Client(), sdMviK_UI, "k", QRect(240, 10, 240, 200));
    Other(cur, [](TOtherRec& o) { o.OnlDisp = diCurve; });
    Values(cur, 230, 230);
    cur->GetOnlineTbl();  // the host's query sets the history's fields (and clears the values)
    cur->SetOnlVal(0, 230);
    cur->SetOnlVal(1, 225);
    for (int i = 0; i < 5; ++i) cur->SetOnlDT(i + 1, now + i * 3 * CNanoPerSec);
    Paint(cur);
    const QImage five = cur->grab().toImage();
    for (int i = 5; i < 12; ++i) {
        cur->SetOnlVal(0, 210 + 3 * i);
        cur->SetOnlDT(i + 1, now + i * 3 * CNanoPerSec);
    }
    Paint(cur);
    const QImage twelve = cur->grab().toImage();
    // the curve paints the limit zones (salmon) at the top of the value area
    const int yTop = int(std::nearbyint(1.75 * 13)) + 2;
    int salmon5 = 0, salmon12 = 0;
    for (int x = 20; x < 200; ++x) {
        salmon5 += five.pixel(x, yTop) == Rgb(0x7280FA);
        salmon12 += twelve.pixel(x, yTop) == Rgb(0x7280FA);
    }
    EXPECT_EQ(salmon5, 0);
    EXPECT_GT(salmon12, 100);
    // the steps of U L1 in its colour (the name alone has far fewer pixels)
    const QRgb c1 = Rgb(cur->GetArch3secLst(ltg1).Items(0)->GetColor());
    int curve5 = 0, curve12 = 0;
    for (int y = 0; y < twelve.height(); ++y)
        for (int x = 0; x < twelve.width(); ++x) {
            curve5 += five.pixel(x, y) == c1;
            curve12 += twelve.pixel(x, y) == c1;
        }
    EXPECT_GT(curve12, curve5 + 150);

    // a tall status mini tile shows the full layout while a limit is violated
    TMvGraphStation* tall = Tile(box.Client(), sdMviK_UI, "t", QRect(500, 10, 200, 200));
    Other(tall, [](TOtherRec& o) { o.MiniDisp = miniStatus; o.OnlDisp = diAlphaLtg1; });
    Values(tall, 230, 230);
    Paint(tall);
    EXPECT_TRUE(tall->MenuBtn(ltg1).isEmpty());
    EXPECT_EQ(tall->StatusBtn(), QRect(4, 4, 192, 192));
    tall->SetOnlVal(1, 300);
    Paint(tall);
    EXPECT_FALSE(tall->MenuBtn(ltg1).isEmpty());
    EXPECT_LT(tall->StatusBtn().width(), 100);

    // a highlighted mini tile gets the lime frame too
    link->SetSearchID("L");
    Paint(link);
    EXPECT_EQ(Px(*link, 1, 20), Rgb(clLime));
    ASSERT_TRUE(mv::test::SaveScreenshot(box, "desk_tile_mini_curve"));
}

// ---------------------------------------------------------------------------------------------

using DeskTileMenu = DeskTileBase;

QStringList Captions(QMenu* m)
{
    QStringList r;
    for (QAction* a : m->actions())
        if (!a->isSeparator()) r << a->text();
    return r;
}

TEST_F(DeskTileMenu, ByDeviceAndRights)
{
    TMvGraphStation* reg = Tile(host.get(), sdRegulon, "r");
    std::vector<int> ids;
    reg->OnProgBtnID = [&](TMvGraphStation&, int32_t id) { ids.push_back(id); };
    Paint(reg);
    reg->MouseUpPnt(reg->MenuBtn(ltg1).center());
    EXPECT_EQ(ids, std::vector<int>{10});
    EXPECT_FALSE(reg->PopProgs()->isVisible());
    // without the right to start it the menu is empty and nothing starts
    FGlobal.ProgActSet.Exclude(viRegulon);
    reg->MouseUpPnt(reg->MenuBtn(ltg1).center());
    EXPECT_EQ(ids.size(), 1u);
    reg->PopProgs()->hide();

    // CSV: the default view only while stationary
    TMvGraphStation* csv = Tile(host.get(), sdCSV, "c");
    csv->ResetStatMenu();
    EXPECT_EQ(Captions(csv->PopProgs()), QStringList{"MvVisu: Messdaten"});
    Other(csv, [](TOtherRec& o) { o.StatLocked = true; });
    csv->ResetStatMenu();
    EXPECT_TRUE(Captions(csv->PopProgs()).isEmpty());

    // the archive entry needs archive data and shown values
    TMvGraphStation* mk = Tile(host.get(), sdMviK_UI, "k");
    mk->ResetStatMenu();
    EXPECT_FALSE(Captions(mk->PopProgs()).contains("VuZazez: Archiv-Daten"));
    mk->SetProgramSetup(true);
    Other(mk, [](TOtherRec& o) { o.OnlDisp = diAlphaLtg1; });
    Values(mk, 230, 230);
    mk->ResetStatMenu();
    EXPECT_EQ(Captions(mk->PopProgs()).front(), "VuZazez: Archiv-Daten");
    EXPECT_EQ(Captions(mk->PopProgs()).size(), 12);
    FGlobal.OfflineMana = false;
    mk->ResetStatMenu();
    EXPECT_FALSE(Captions(mk->PopProgs()).contains("VuZazez: SQL-Manager"));
}

TEST_F(DeskTileMenu, MaintenanceOnlyWithRights)
{
    TMvGraphStation* nova = Tile(host.get(), sdMvNova, "n");
    Other(nova, [](TOtherRec& o) { o.TcpMode = ipv4ssh; });
    std::vector<int> ids;
    nova->OnProgBtnID = [&](TMvGraphStation&, int32_t id) { ids.push_back(id); };
    FGlobal.ProgActSet = {viNovaFW};
    Paint(nova);
    nova->MouseUpPnt(nova->MenuBtn(ltg1).center());
    // the only item is the maintenance parent (tag 0): it pops up, nothing starts
    EXPECT_TRUE(ids.empty());
    ASSERT_EQ(nova->PopProgs()->actions().size(), 1);
    QAction* parent = nova->PopProgs()->actions().front();
    EXPECT_EQ(parent->text(), "MVI-KA nova: Wartung");
    EXPECT_EQ(parent->data().toInt(), 0);
    ASSERT_TRUE(parent->menu());
    EXPECT_EQ(Captions(parent->menu()), QStringList{"MvNova: Firmware-Update"});
    nova->PopProgs()->hide();
    // the action re-checks the right when it arrives
    QAction* fw = parent->menu()->actions().front();
    fw->trigger();
    EXPECT_EQ(ids, std::vector<int>{23});
    FGlobal.ProgActSet = {};
    fw->trigger();
    EXPECT_EQ(ids.size(), 1u);
    // all rights: three maintenance items (user administration because not plain IPv4)
    FGlobal.ProgActSet = TProgActionSet::All();
    nova->ResetStatMenu();
    QAction* last = nova->PopProgs()->actions().back();
    ASSERT_TRUE(last->menu());
    EXPECT_EQ(Captions(last->menu()).size(), 3);
}

TEST_F(DeskTileMenu, OfflineButtonAndHost)
{
    TMvGraphStation* mk = Tile(host.get(), sdMviK_UI, "k");
    Other(mk, [](TOtherRec& o) { o.MviKOfflBtn = true; o.Host = "10.0.0.7"; });
    Paint(mk);
    ASSERT_FALSE(mk->OfflineBtn().isEmpty());
    mk->MouseUpPnt(mk->OfflineBtn().center());
    EXPECT_EQ(Captions(mk->PopProgs()),
              (QStringList{"MvPara: Anschluss, Wandler, IO", "MvPara: Grenzwerte/Aufzeichnung", "MvPara: ID, LAN, Zeit..",
                           "MvPara: Alles zusammen"}));
    EXPECT_EQ(mk->GetHost(), "OFFLINE_" + GetVirtuVerNam(mk->MvVirtuVer()));
    mk->PopProgs()->hide();
    mk->MouseUpPnt(QPoint(1, 1));
    EXPECT_EQ(mk->GetHost(), "10.0.0.7");
}

TEST_F(DeskTileMenu, UserMenuStartsWithoutShell)
{
    mv::test::TempDir dir("desktile");
    const std::string script = (dir.dir / "args.sh").string();
    const std::string out = (dir.dir / "args.txt").string();
    mv::test::WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + out + ".tmp\"\nmv \"" + out +
                                    ".tmp\" \"" + out + "\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    TMvGraphStation* mk = Tile(host.get(), sdMviK_UI, "k");
    Other(mk, [](TOtherRec& o) { o.Host = "station-7.local"; });
    mk->FUserMenus = {"Ping;" + script + ";-n 1 %ip%", "Bad;" + script + ";%IP%;x"};
    mk->ResetStatMenu();
    QAction* ping = nullptr;
    for (QAction* a : mk->PopProgs()->actions())
        if (a->text() == "Ping") ping = a;
    ASSERT_TRUE(ping);
    ping->trigger();
    EXPECT_EQ(mk->LastStartError(), "");
    QDeadlineTimer dl(10000);
    while (!std::filesystem::exists(out) && !dl.hasExpired()) QTest::qWait(20);
    EXPECT_EQ(mv::test::Slurp(out), "-n\n1\nstation-7.local\n");

    // a host that is no host name: nothing starts, the error is shown
    std::filesystem::remove(out);
    Other(mk, [](TOtherRec& o) { o.Host = "x; rm -rf ~"; });
    ping->trigger();
    EXPECT_NE(mk->LastStartError().find("Host"), std::string::npos);
    if (QWidget* m = QApplication::activeModalWidget()) m->close();
    // a program that does not exist: its error text
    mk->FUserMenus = {"Nix;/nonexistent/prog;-a"};
    mk->ResetStatMenu();
    mk->PopProgs()->actions().back()->trigger();
    EXPECT_NE(mk->LastStartError(), "");
    if (QWidget* m = QApplication::activeModalWidget()) m->close();
    mv::test::SettleWindows(50);
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(DeskTileMenu, ButtonsSizingAndMiniToggle)
{
    TMvGraphStation* mk = Tile(host.get(), sdMviK_UI, "k");
    int status = 0, select = 0;
    mk->OnStatusBtn = [&](TMvGraphStation&) { ++status; };
    mk->OnStatSelect = [&](TMvGraphStation&) { ++select; };
    Paint(mk);
    mk->MouseUpPnt(mk->StatusBtn().center());
    EXPECT_EQ(status, 1);
    EXPECT_EQ(select, 1);
    // a locked tile paints no status button: the same click does nothing
    const QPoint where = mk->StatusBtn().center();
    Other(mk, [](TOtherRec& o) { o.StatLocked = true; });
    Paint(mk);
    mk->MouseUpPnt(where);
    EXPECT_EQ(status, 1);

    TMvScrollBox box(host.get());
    box.setGeometry(0, 0, 880, 580);
    box.show();
    TMvGraphStation* mini = Tile(box.Client(), sdMviK_UI, "m", QRect(10, 10, 80, 40));
    Other(mini, [](TOtherRec& o) { o.MiniDisp = miniStatus; });
    Paint(mini);
    mini->MouseUpPnt(QPoint(1, 1));  // outside the status button
    EXPECT_TRUE(mini->MiniDispShown());
    EXPECT_EQ(mini->size(), QSize(200, 100));
    mini->MouseUpPnt(QPoint(1, 1));
    EXPECT_FALSE(mini->MiniDispShown());
    EXPECT_EQ(mini->size(), QSize(200, 100));  // it stays as large

    // resizing by the handle: 30 pixels or less is ignored
    Paint(mini);
    const QPoint h = mini->ExtendRect().center();
    QTest::mousePress(mini, Qt::LeftButton, {}, h);
    QMouseEvent mv(QEvent::MouseMove, QPointF(h), mini->mapToGlobal(QPointF(h)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(mini, &mv);
    ASSERT_TRUE(mini->InSizing());
    QTest::mouseRelease(mini, Qt::LeftButton, {}, QPoint(30, 80));
    EXPECT_EQ(mini->size(), QSize(200, 100));
    QTest::mousePress(mini, Qt::LeftButton, {}, mini->ExtendRect().center());
    QApplication::sendEvent(mini, &mv);
    QTest::mouseRelease(mini, Qt::LeftButton, {}, QPoint(150, 60));
    EXPECT_EQ(mini->size(), QSize(150, 60));
}

// ---------------------------------------------------------------------------------------------

struct DeskContainers : DeskTileBase {
    std::unique_ptr<TMvScrollBox> box;
    int groups = 0;
    void SetUp() override
    {
        DeskTileBase::SetUp();
        box = std::make_unique<TMvScrollBox>(host.get());
        box->setGeometry(0, 0, 890, 590);
        box->show();
    }
    void TearDown() override
    {
        box.reset();
        DeskTileBase::TearDown();
    }
    TMvGroupBox* NewGroup(QWidget* par, const TBasicRec& b, const TOtherRec&, bool)
    {
        auto* g = new TMvGroupBox(par);
        TBasicRec r = b;
        r.Caption = "Gruppe " + std::to_string(++groups);
        r.Posi = TRect{0, 0, 100, 150};
        g->SetMvGroupRec(r);
        g->show();
        return g;
    }
    void Wire(TMvGraphStation* t)
    {
        t->OnNewMvGroup = [this](QWidget* p, const TBasicRec& b, const TOtherRec& o, bool n) {
            return NewGroup(box->Client(), b, o, n);
            (void)p;
        };
    }
    QPoint G(QWidget* w, QPoint p) { return w->mapToGlobal(p); }
    static TBasicRec SummaryRec()
    {
        TBasicRec r;
        r.Caption = "Umspannwerk";
        r.Posi = TRect{10, 10, 400, 250};
        return r;
    }
};

TEST_F(DeskContainers, DropTileOnTileMakesGroupAndTidies)
{
    TMvGraphStation* A = Tile(box->Client(), sdMviK_UI, "a", QRect(300, 40, 120, 90));
    TMvGraphStation* B = Tile(box->Client(), sdMviK_UI, "b", QRect(20, 300, 120, 90));
    TMvGraphStation* C = Tile(box->Client(), sdMviK_UI, "c", QRect(600, 300, 120, 90));
    Wire(A);
    Wire(C);
    int calls = 0;
    A->OnNewMvGroup = [&](QWidget* p, const TBasicRec& b, const TOtherRec& o, bool n) {
        ++calls;
        EXPECT_EQ(p, box->Client());
        return NewGroup(p, b, o, n);
    };
    ASSERT_TRUE(A->DeskDragOver(B, A, G(A, {10, 10})));
    A->DeskDragDrop(B, A, G(A, {10, 10}));
    ASSERT_EQ(calls, 1);
    auto* grp = qobject_cast<TMvGroupBox*>(A->parentWidget());
    ASSERT_TRUE(grp);
    EXPECT_EQ(B->parentWidget(), grp);
    EXPECT_EQ(grp->pos(), QPoint(300, 40));
    EXPECT_EQ(A->Align(), TCtrlAlign::alLeft);
    EXPECT_EQ(B->Align(), TCtrlAlign::alLeft);
    EXPECT_EQ(B->ParCtrl, grp);
    // width: padding 3 + 3, two tiles of 120 with margins 1 + 1, and 4
    EXPECT_EQ(grp->width(), 6 + 2 * 122 + 4);
    EXPECT_TRUE(FGlobal.ChangeStruct);

    // C dropped on B (in the group) joins it; then B goes back to the desk: the group shrinks
    B->DeskDragDrop(C, B, G(B, {5, 5}));
    EXPECT_EQ(C->parentWidget(), grp);
    EXPECT_EQ(grp->width(), 6 + 3 * 122 + 4);
    QWidget* cl = box->Client();
    ASSERT_TRUE(box->SBDragOver(cl, B, G(cl, {500, 400})));
    box->SBDragDrop(cl, B, G(cl, {500, 400}));
    EXPECT_EQ(B->parentWidget(), cl);
    EXPECT_EQ(B->pos(), QPoint(505, 405));
    EXPECT_EQ(grp->width(), 6 + 2 * 122 + 4);
    // the last two leave: the emptied group goes
    QPointer<TMvGroupBox> gp(grp);
    box->SBDragDrop(cl, A, G(cl, {12, 13}));
    box->SBDragDrop(cl, C, G(cl, {15, 500}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gp.isNull());
    // snapping to 5 pixels: 12 -> 15, 13 -> 15, 15 -> 20
    EXPECT_EQ(A->pos(), QPoint(15, 15));
    EXPECT_EQ(C->pos(), QPoint(20, 505));
}

TEST_F(DeskContainers, RightsAndRefusals)
{
    TMvGraphStation* A = Tile(box->Client(), sdMviK_UI, "a", QRect(300, 40, 120, 90));
    TMvGraphStation* B = Tile(box->Client(), sdMviK_UI, "b", QRect(20, 300, 120, 90));
    Wire(A);
    auto* grp = new TMvGroupBox(box->Client());
    grp->setGeometry(500, 40, 100, 150);
    grp->show();
    QWidget* cl = box->Client();
    FGlobal.PassChk = MvUser;  // no right to rearrange
    EXPECT_FALSE(A->DeskDragOver(B, A, G(A, {5, 5})));
    EXPECT_FALSE(grp->DeskDragOver(B, grp, G(grp, {5, 5})));
    EXPECT_FALSE(box->SBDragOver(cl, B, G(cl, {5, 5})));
    A->StatDragDrop(B, {5, 5});
    grp->GrpDragDrop(B, {5, 5});
    box->SBDragDrop(cl, B, G(cl, {5, 5}));
    EXPECT_EQ(B->parentWidget(), cl);
    EXPECT_EQ(B->pos(), QPoint(20, 300));
    EXPECT_EQ(groups, 0);
    FGlobal.PassChk = MvOperator;
    // locked tile, group scroll box, itself
    A->SetLockDrag(true);
    EXPECT_FALSE(A->DeskDragOver(B, A, G(A, {5, 5})));
    A->SetLockDrag(false);
    EXPECT_FALSE(A->DeskDragOver(A, A, G(A, {5, 5})));
    box->SetMvParGrp(grp);
    EXPECT_FALSE(box->SBDragOver(cl, B, G(cl, {5, 5})));
    box->SetMvParGrp(nullptr);
    EXPECT_FALSE(grp->DeskDragOver(grp, grp, G(grp, {5, 5})));
    // a tile outside the desk containers takes nothing
    TMvGraphStation* loose = Tile(host.get(), sdMviK_UI, "x", QRect(0, 0, 50, 50));
    EXPECT_FALSE(loose->DeskDragOver(B, loose, G(loose, {5, 5})));
    // a tile dropped on the group joins it, aligned left
    ASSERT_TRUE(grp->DeskDragOver(B, grp, G(grp, {20, 30})));
    grp->DeskDragDrop(B, grp, G(grp, {20, 30}));
    EXPECT_EQ(B->parentWidget(), grp);
    EXPECT_EQ(B->Align(), TCtrlAlign::alLeft);
    // a group dropped on the scroll box lands on the grid
    box->SBDragDrop(cl, grp, G(cl, {101, 202}));
    EXPECT_EQ(grp->pos(), QPoint(105, 205));
}

TEST_F(DeskContainers, MouseDragOfATile)
{
    TMvGraphStation* A = Tile(box->Client(), sdMviK_UI, "a", QRect(300, 40, 120, 90));
    Paint(A);
    const QPoint from(60, 20);  // on the caption, no button there
    QTest::mousePress(A, Qt::LeftButton, {}, from);
    for (QPoint p : {QPoint(66, 24), QPoint(100, 80), QPoint(150, 150)}) {
        QMouseEvent mv(QEvent::MouseMove, QPointF(p), A->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(A, &mv);
    }
    const QPoint dropG = box->Client()->mapToGlobal(QPoint(400, 300));
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(A->mapFromGlobal(dropG)), QPointF(dropG), Qt::LeftButton,
                   Qt::NoButton, {});
    QApplication::sendEvent(A, &up);
    EXPECT_EQ(A->parentWidget(), box->Client());
    EXPECT_EQ(A->pos(), QPoint(405, 305));
    EXPECT_TRUE(FGlobal.ChangeStruct);

    // a group box is dragged the same way; without the right no drag starts
    auto* grp = new TMvGroupBox(box->Client());
    grp->setGeometry(20, 20, 150, 100);
    grp->show();
    auto drag = [&](QWidget* w, QPoint toClient) {
        QTest::mousePress(w, Qt::LeftButton, {}, QPoint(30, 40));
        for (QPoint p : {QPoint(36, 46), QPoint(80, 90)}) {
            QMouseEvent mv(QEvent::MouseMove, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(w, &mv);
        }
        const QPoint g = box->Client()->mapToGlobal(toClient);
        QMouseEvent rel(QEvent::MouseButtonRelease, QPointF(w->mapFromGlobal(g)), QPointF(g), Qt::LeftButton,
                        Qt::NoButton, {});
        QApplication::sendEvent(w, &rel);
    };
    FGlobal.PassChk = MvUser;
    drag(grp, QPoint(600, 100));
    EXPECT_EQ(grp->pos(), QPoint(20, 20));
    FGlobal.PassChk = MvOperator;
    drag(grp, QPoint(600, 100));
    EXPECT_EQ(grp->pos(), QPoint(605, 105));
}

TEST_F(DeskContainers, GroupSummaryAndPicture)
{
    mv::test::TempDir dir("deskgrp");
    const std::string p1 = (dir.dir / "bg.png").string();
    QImage bg(40, 30, QImage::Format_RGB32);
    bg.fill(Qt::blue);
    bg.save(QString::fromStdString(p1));
    auto* grp = new TMvGroupBox(box->Client());
    TBasicRec r = SummaryRec();
    r.Comment = p1;
    grp->SetMvGroupRec(r);
    grp->show();
    QByteArray s;
    grp->GetPicStream(s);
    EXPECT_FALSE(s.isEmpty());  // a new picture
    grp->GetPicStream(s);
    EXPECT_TRUE(s.isEmpty());   // handed out once
    r.Comment = QString::fromStdString(p1).toUpper().toStdString();
    grp->SetMvGroupRec(r);
    EXPECT_TRUE(grp->HasPicture());  // same name in other letters: the picture stays
    grp->GetPicStream(s);
    EXPECT_TRUE(s.isEmpty());

    TMvGraphStation* A = Tile(grp, sdMviK_UI, "a", QRect(5, 20, 120, 90));
    TMvGraphStation* B = Tile(grp, sdMviK_UI, "b", QRect(130, 20, 120, 90));
    Values(A, 230, 260);
    A->Set10mBasic("a_c10m_0", mv_10m_1, mviI2);
    A->SetLast10mAccess(now - 1000 * CNanoPerSec);
    r.Comment.clear();
    r.GrpDisp = true;
    grp->SetMvGroupRec(r);
    EXPECT_FALSE(A->isVisible());
    EXPECT_FALSE(B->isVisible());
    QImage img = grp->grab().toImage();
    ASSERT_TRUE(mv::test::SaveScreenshot(*grp, "desk_group_summary"));
    EXPECT_EQ(img.pixel(5, grp->height() - 3), Rgb(FGlobal.GetColorRed()));  // time-out strip
    ASSERT_FALSE(grp->StatusBtn().isEmpty());
    EXPECT_EQ(img.pixel(grp->StatusBtn().center()), Rgb(FGlobal.GetColorRedGreen(true)));
    // the out-of-range value of A at its panel position on salmon
    EXPECT_EQ(img.pixel(21, 51), Rgb(0x7280FA));
    int status = 0;
    grp->OnStatusBtn = [&](TMvGroupBox&) { ++status; };
    QTest::mouseClick(grp, Qt::LeftButton, {}, grp->StatusBtn().center());
    EXPECT_EQ(status, 1);
    // with GrpStatus a plain user gets no button; the old rectangle answers no more
    r.GrpStatus = true;
    grp->SetMvGroupRec(r);
    FGlobal.PassChk = MvUser;
    (void)grp->grab();
    EXPECT_TRUE(grp->StatusBtn().isEmpty());
    QTest::mouseClick(grp, Qt::LeftButton, {}, QPoint(grp->width() - 3, grp->height() - 3));
    EXPECT_EQ(status, 1);
}

namespace {
// Keeps what each summary painting with another box's tiles showed.
struct TDeskSummaryProbe : TMvGroupBox {
    using TMvGroupBox::TMvGroupBox;
    int withBox = 0;
    QImage last;
    void paintEvent(QPaintEvent* e) override
    {
        if (FTmpPar) {
            ++withBox;
            last = QImage(size(), QImage::Format_RGB32);
            TMvCanvas can(&last);
            ZeichneBild(can, rect());
        }
        TMvGroupBox::paintEvent(e);
    }
};
}  // namespace

TEST_F(DeskContainers, PointChangeRepaintsTheGroupSummary)
{
    auto* grp = new TDeskSummaryProbe(box->Client());
    TBasicRec r = SummaryRec();
    r.GrpDisp = true;
    grp->SetMvGroupRec(r);
    grp->show();
    // the group's own scroll box, holding the tile whose values the summary shows
    auto inner = std::make_unique<TMvScrollBox>(host.get());
    inner->setGeometry(450, 0, 300, 300);
    inner->SetMvParGrp(grp);
    inner->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));  // nothing paints before
    TMvGraphStation* A = Tile(inner->Client(), sdMviK_UI, "a", QRect(5, 20, 120, 90));
    A->Set3SecBasic("a_c3s_0");
    Values(A, 230, 260);  // U2 out of range at (20, 50)
    ASSERT_TRUE(A->SetOnlPoint(ltg1, 1, {0, 90}));
    ASSERT_EQ(grp->withBox, 1);
    EXPECT_EQ(grp->last.pixel(21, 91), Rgb(CTileSalmon));
    EXPECT_NE(grp->last.pixel(21, 51), Rgb(CTileSalmon));
    ASSERT_TRUE(A->SetOnlPoint(ltg1, 1, {60, 0}));
    EXPECT_EQ(grp->withBox, 2);
    EXPECT_EQ(grp->last.pixel(61, 91), Rgb(CTileSalmon));
    EXPECT_TRUE(grp->last.save(QStringLiteral(MV_BUILD_DIR "/test-artifacts/desk_group_summary_moved.png")));
    // the same for a message; a setup that does not exist paints nothing
    A->SetMsgExchange(TMsgExchange{});
    ASSERT_TRUE(A->SetMsgPoint(0, {30, 0}));
    EXPECT_EQ(grp->withBox, 3);
    EXPECT_FALSE(A->SetOnlPoint(ltg1, 2, {0, 40}));
    EXPECT_FALSE(A->SetMsgPoint(1, {0, 40}));
    EXPECT_EQ(grp->withBox, 3);
    // a tile in a scroll box of no group, or in the group itself, leaves the summary alone
    TMvGraphStation* B = Tile(box->Client(), sdMviK_UI, "b", QRect(500, 300, 120, 90));
    B->Set3SecBasic("b_c3s_0");
    Values(B, 230, 260);
    EXPECT_TRUE(B->SetOnlPoint(ltg1, 1, {0, 70}));
    TMvGraphStation* C = Tile(grp, sdMviK_UI, "c", QRect(5, 20, 120, 90));
    C->Set3SecBasic("c_c3s_0");
    Values(C, 230, 260);
    EXPECT_TRUE(C->SetOnlPoint(ltg1, 1, {0, 70}));
    EXPECT_EQ(grp->withBox, 3);
    inner.reset();
}

TEST_F(DeskContainers, AltInfoCountsPaintsAndStatusGridGivesTheOwnAlignment)
{
    TMvGraphStation* A = Tile(box->Client(), sdMviK_UI, "a");
    auto paints = [&] {
        const std::string s = A->GetAltInfo();
        const size_t p = s.find("Repaint:");
        return p == std::string::npos ? -1 : std::stoi(s.substr(p + 8));
    };
    Paint(A);
    const int n = paints();
    EXPECT_GE(n, 1);
    EXPECT_EQ(n, A->DrawGenerate());
    Paint(A);
    Paint(A);
    EXPECT_EQ(paints(), n + 2);
    // line 11: the tile's own alignment, not the one its record was loaded with
    TBasicRec b = A->GetBasicRec();
    b.Algn = TCtrlAlign::alTop;
    A->SetBasicRec(b);
    A->SetAlign(TCtrlAlign::alLeft);
    std::vector<TDeskGridLine> rr;
    A->StatusToGrid(1, rr, {});
    ASSERT_EQ(rr.size(), 12u);
    EXPECT_EQ(rr[11].Text, GetAlignNam(alLeft));
    // a tile dropped on the scroll box loses its alignment
    box->SBDragDrop(box->Client(), A, G(box->Client(), {300, 300}));
    A->StatusToGrid(1, rr, {});
    EXPECT_EQ(rr[11].Text, GetAlignNam(alNone));
}

TEST_F(DeskContainers, ScrollBoxPictureAndWheel)
{
    mv::test::TempDir dir("deskpic");
    const std::string fn = (dir.dir / "desk.png").string();
    QImage bg(1200, 900, QImage::Format_RGB32);
    bg.fill(Qt::darkCyan);
    bg.save(QString::fromStdString(fn));
    EXPECT_EQ(box->GetSize(), QSize(0, 0));
    box->SetPicFile((dir.dir / "missing.png").string());
    EXPECT_EQ(box->PicFilNam(), "");
    EXPECT_EQ(box->Image(), nullptr);
    box->SetPicFile(fn);
    ASSERT_TRUE(box->Image());
    EXPECT_EQ(box->GetSize(), QSize(1200, 900));
    EXPECT_EQ(box->Image()->size(), QSize(1200, 900));
    QByteArray s;
    box->GetPicStream(s);
    EXPECT_FALSE(s.isEmpty());
    box->GetPicStream(s);
    EXPECT_TRUE(s.isEmpty());
    // a drop on the picture is a drop on the box
    TMvGraphStation* A = Tile(box->Client(), sdMviK_UI, "a", QRect(300, 40, 120, 90));
    QWidget* sender = nullptr;
    IDeskDropTarget* t = DeskDropTargetAt(A, box->Client()->mapToGlobal(QPoint(700, 500)), &sender);
    ASSERT_TRUE(t);
    EXPECT_EQ(sender, box->Image());
    ASSERT_TRUE(t->DeskDragOver(A, sender, box->Client()->mapToGlobal(QPoint(700, 500))));
    EXPECT_EQ(box->toolTip(), "STAT*=705;505");
    // the wheel moves by the scroll bar's step
    const int step = box->verticalScrollBar()->singleStep();
    QWheelEvent down(QPointF(10, 10), box->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -120), Qt::NoButton, {},
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(box->viewport(), &down);
    EXPECT_EQ(box->verticalScrollBar()->value(), step);
    box->SetPicFile("");
    EXPECT_EQ(box->GetSize(), QSize(0, 0));
}

TEST_F(DeskContainers, RecordsFromTheDeviceFileAndGroupOnGroup)
{
    mv::test::TempDir dir("deskini");
    const std::string fn = (dir.dir / "devices.ini").string();
    mv::test::WriteFile(fn, "[GROUPS3]\r\nCAPTION=Ost\r\n[SCROLL1]\r\nCAPTION=Leitstand\r\n");
    auto* grp = new TMvGroupBox(box->Client());
    grp->OnDevIniNam = [&](TMvGroupBox&) { return fn; };
    TBasicRec r;
    r.Idx = 3;
    r.Caption = "Alt";
    r.Posi = TRect{10, 10, 210, 160};
    grp->SetFromDev(true);
    grp->SetMvGroupRec(r);
    EXPECT_EQ(grp->title(), "Ost");
    EXPECT_EQ(grp->toolTip(), "ID=3 [Ost]");
    EXPECT_EQ(grp->geometry(), QRect(10, 10, 200, 150));
    grp->SetMvGroupRec(r);  // the switch was used up
    EXPECT_EQ(grp->title(), "Alt");
    box->OnDevIniNam = [&](TMvScrollBox&) { return fn; };
    r.Idx = 1;
    box->SetFromDev(true);
    box->SetMvScrollRec(r);
    EXPECT_EQ(box->MvScrollRec().Caption, "Leitstand");
    EXPECT_EQ(box->windowTitle(), "Leitstand");

    // a group dropped on a group moves to that group's position plus the drop point
    auto* other = new TMvGroupBox(box->Client());
    other->setGeometry(400, 300, 120, 100);
    other->show();
    grp->show();
    ASSERT_TRUE(grp->DeskDragOver(other, grp, G(grp, {20, 30})));
    grp->DeskDragDrop(other, grp, G(grp, {20, 30}));
    EXPECT_EQ(other->pos(), QPoint(30, 40));
    EXPECT_EQ(other->width(), 10);  // no tiles: padding and 4
}

TEST_F(DeskContainers, TileKeepsItsOwnFont)
{
    QFont big = host->font();
    big.setPointSize(30);
    box->Client()->setFont(big);
    auto* bare = new TMvGraphStation(box->Client());
    EXPECT_EQ(bare->font().pointSize(), QApplication::font().pointSize());
    TMvGraphStation* t = Tile(box->Client(), sdMviK_UI, "a");
    EXPECT_EQ(t->font().pointSize(), 8);  // the record's font (an empty text: the default)
    big.setPointSize(40);
    box->Client()->setFont(big);
    EXPECT_EQ(t->font().pointSize(), 8);
    EXPECT_EQ(bare->font().pointSize(), QApplication::font().pointSize());
}

TEST_F(DeskContainers, DeskOfTwentyTiles)
{
    const TSupDevice kinds[] = {sdMviK_UI, sdMviK_UU, sdMvNova, sdModBus, sdCSV};
    std::vector<TMvGroupBox*> grps;
    for (int g = 0; g < 3; ++g) {
        auto* grp = new TMvGroupBox(box->Client());
        TBasicRec r;
        r.Caption = "Gruppe " + std::to_string(g + 1);
        r.Posi = TRect{10, 10 + g * 150, 300, 150 + g * 150};
        grp->SetMvGroupRec(r);
        grp->show();
        grps.push_back(grp);
    }
    for (int i = 0; i < 20; ++i) {
        const std::string id(1, char('a' + i));
        TMvGraphStation* t;
        if (i < 12) {
            TMvGroupBox* grp = grps[size_t(i / 4)];
            t = Tile(grp, kinds[i % 5], id, QRect(i * 10, 20, 110, 120));
            t->SetAlign(TCtrlAlign::alLeft);
            grp->AdapdGrpBoxWidth();
        } else {
            t = Tile(box->Client(), kinds[i % 5], id, QRect(480 + (i % 4) * 100, 20 + ((i - 12) / 4) * 130, 95, 120));
        }
        if (i % 3 == 0) {
            Other(t, [](TOtherRec& o) { o.OnlDisp = diAlphaLtg1; });
            Values(t, 230, i % 2 ? 260 : 240);
        }
        if (i == 5) t->SetAlertRec(7, reRECB), t->SetAlertRec(8, reRECB);
        if (i == 14) {
            t->Set10mBasic(id + "_c10m_0", mv_10m_1, mviI2);
            t->SetLast10mAccess(now - 1000 * CNanoPerSec);
        }
        if (i == 17) Other(t, [](TOtherRec& o) { o.MiniDisp = miniStatus; });
        Paint(t);
    }
    for (auto* g : grps) EXPECT_EQ(g->width(), 6 + 4 * 112 + 4);
    ASSERT_TRUE(mv::test::SaveScreenshot(*box, "desk_twenty_tiles"));
}

}  // namespace
