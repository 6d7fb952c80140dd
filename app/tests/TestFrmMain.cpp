// The main window driven offscreen under a temporary config folder: first start, tiles, moving,
// connection checks, closing during checks, exceptions, the options dialog and the About box.
#include "FrmAbout.h"
#include "FrmMain.h"
#include "FrmSettings.h"
#include "LiteApplication.h"
#include "LiteChecks.h"
#include "LiteTestApp.h"
#include "MvCodec.h"
#include "MvFiles.h"
#include "MvQtTestSupport.h"
#include "MvQtText.h"
#include "MvGlobalInfo.h"
#include "MvNewFile.h"
#include "MvRegistry.h"
#include "MvSmallDisk.h"
#include "MvSysMisc.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QTranslator>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QUdpSocket>
#include <QTabWidget>
#include <QTcpServer>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <stdexcept>

#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <sys/wait.h>

using namespace mv;
using namespace mv::test;
namespace fs = std::filesystem;

namespace {

std::string RunLogText(TFrmMain& w) { return Slurp(w.FLogFileName); }

// A TCP socket bound to a free loopback port, and that port.
int BoundLoopbackSocket(uint16_t& port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return s;
}

// A loopback port that takes no connection: its accept queue is full, so SYNs go unanswered.
struct SilentPort {
    int lst = -1;
    std::vector<int> fill;
    uint16_t port = 0;
    SilentPort()
    {
        lst = BoundLoopbackSocket(port);
        ::listen(lst, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        for (int i = 0; i < 3; ++i) {
            int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fill.push_back(s);
        }
        QTest::qWait(50);
    }
    ~SilentPort()
    {
        for (int s : fill) ::close(s);
        ::close(lst);
    }
};

uint16_t ClosedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();  // closed again when s goes
}

// A close while the start's checks still run waits for them and closes later (as on a loaded
// machine): the close box is clicked once they are done.
bool CloseAfterStart(TFrmMain& w)
{
    return WaitFor([&] { return w.FActiveCheck == 0 && w.FReadObjectPropsDone; }, 5000) && w.close();
}

void CloseMessageBoxes()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) b->done(0);
}

// The open message boxes, answered "OK" as they come, their texts in `texts` (each box's picture
// saved as `shot` when given). Made after the application.
struct TBoxCatcher {
    std::vector<std::string> texts;
    QTimer timer;
    explicit TBoxCatcher(const char* shot = nullptr)
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this, shot] {
            for (QWidget* x : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(x); b && b->isVisible()) {
                    texts.push_back(FromQ(b->text()));
                    if (shot) {
                        EXPECT_TRUE(SaveScreenshot(*b, shot));
                    }
                    b->done(QMessageBox::Ok);
                }
        });
        timer.start();
    }
    bool Told(const std::string& start) const
    {
        for (const std::string& t : texts)
            if (t.starts_with(start)) return true;
        return false;
    }
};

} // namespace

TEST(FrmMain, AFirstStartCreatesTheFoldersAndTheSettingsFileWithItsDefaults)
{
    TempDir tmp;
    SetRegistryFile(tmp / "registry.ini");
    {
        auto w = Start(tmp, {}, false);
        const std::string app = tmp.s() + "MorvaneLite/";
        EXPECT_EQ(w->FAppData, app);
        for (const char* d : {"Log", "Ini", "Templates", "Data", "Data/tmp"})
            EXPECT_TRUE(std::filesystem::is_directory(app + d)) << d;
        EXPECT_EQ(w->windowTitle().left(13), QStringLiteral("Morvane lite "));
        EXPECT_EQ(w->tbcMenu->currentWidget(), w->tbtmMain);
        EXPECT_EQ(w->FLogFileName.substr(0, app.size() + 12), app + "Log/litelog_");
        EXPECT_TRUE(CloseAfterStart(*w));
    }
    pugi::xml_document d;
    ASSERT_TRUE(d.load_file((tmp.s() + "MorvaneLite/MorvaneLite.xml").c_str()));
    pugi::xml_node r = d.child("MvSettings");
    EXPECT_TRUE(r.child("Stations"));
    EXPECT_STREQ(r.child_value("ZipFiles"), "-1");
    EXPECT_STREQ(r.child_value("IdleTimeout"), "600");
    EXPECT_TRUE(r.child("Colors").child("Col11"));
    EXPECT_TRUE(r.child("PosW"));  // window place written at the end
    SetRegistryFile("");
}

// A kept window place that cannot be used (seen: a second demo run without a window manager came
// up 748x150 from ScreenState 2 with PosW/PosH -1) gives way to the first size; and what is kept at
// close is always a usable place, also after a window that was only ever maximised.
TEST(FrmMain, AKeptWindowPlaceThatCannotBeUsedGivesWayToTheFirstSizeAndNoneSuchIsKept)
{
    LiteTestApp();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* Name;
        const char* Kept;  // the place elements of the settings file
        bool Usable;
    };
    const std::vector<Case> cases = {
        {"seen", "<PosX>0</PosX><PosY>0</PosY><PosW>-1</PosW><PosH>-1</PosH><ScreenState>2</ScreenState>", false},
        {"missing", "<PosX>0</PosX><PosY>0</PosY><PosH>500</PosH><ScreenState>0</ScreenState>", false},
        {"negative", "<PosX>10</PosX><PosY>10</PosY><PosW>-600</PosW><PosH>500</PosH><ScreenState>0</ScreenState>", false},
        {"too small", "<PosX>10</PosX><PosY>10</PosY><PosW>200</PosW><PosH>150</PosH><ScreenState>0</ScreenState>", false},
        {"off the screens", "<PosX>5000</PosX><PosY>-4000</PosY><PosW>700</PosW><PosH>500</PosH><ScreenState>0</ScreenState>", false},
        {"past the number range", "<PosX>2147483647</PosX><PosY>2147483600</PosY><PosW>2147483647</PosW><PosH>2147483647</PosH><ScreenState>0</ScreenState>", false},
        {"usable", "<PosX>20</PosX><PosY>30</PosY><PosW>760</PosW><PosH>500</PosH><ScreenState>0</ScreenState>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir tmp;
        const fs::path file = tmp.dir / "MorvaneLite" / "MorvaneLite.xml";
        fs::create_directories(file.parent_path());
        WriteFile(file, std::string("<?xml version=\"1.0\"?><MvSettings><Stations/>") + c.Kept + "</MvSettings>");
        for (const bool maximised : {true, false}) {
            SCOPED_TRACE(maximised ? "maximised" : "normal");
            TFrmMain::TStartOptions o;
            o.Args = {"MorvaneLite"};
            o.ConfigFolder = tmp.dir.string();
            o.ProgFolder = tmp.s() + "prog/";
            auto w = std::make_unique<TFrmMain>(o);
            if (maximised) {
                // the kept place, or the first size where it cannot be used
                if (c.Usable) { EXPECT_EQ(w->geometry(), QRect(30, 20, 760, 500)); }
                else EXPECT_EQ(w->size(), QSize(CMainWindowWidth, CMainWindowHeight));
                EXPECT_TRUE(screen.intersects(w->geometry()));
            }
            if (maximised) w->showMaximized();
            else w->show();
            SettleWindows(50);
            if (!maximised) { EXPECT_TRUE(SaveScreenshot(*w, c.Usable ? QStringLiteral("FrmMain_KeptPlace_usable") : QStringLiteral("FrmMain_KeptPlace_default"))); }
            EXPECT_TRUE(CloseAfterStart(*w));
            w.reset();
            pugi::xml_document d;
            ASSERT_TRUE(d.load_file(file.c_str()));
            const pugi::xml_node r = d.child("MvSettings");
            auto kept = [&](const char* n) { return std::optional<int32_t>(std::atoi(r.child_value(n))); };
            const auto place = UsableWindowPlace(kept("PosY"), kept("PosX"), kept("PosW"), kept("PosH"), {screen});
            ASSERT_TRUE(place) << r.child_value("PosX") << " " << r.child_value("PosY") << " " << r.child_value("PosW")
                               << " " << r.child_value("PosH");
            if (c.Usable) { EXPECT_EQ(*place, QRect(30, 20, 760, 500)); }
            else EXPECT_EQ(place->size(), QSize(CMainWindowWidth, CMainWindowHeight));
        }
    }
}

// A settings file that cannot be read, or that the user made read-only, is said on the screen;
// the read-only one is left as it is when the program closes.
TEST(FrmMain, ADamagedOrReadOnlySettingsFileIsSaidOnTheScreenAndAReadOnlyOneIsKept)
{
    LiteTestApp();
    // The box is modal: answered by a timer from inside its own loop.
    struct TSettingsBox {
        std::string Text;
        QTimer Timer;
        TSettingsBox()
        {
            Timer.setInterval(10);
            QObject::connect(&Timer, &QTimer::timeout, [this] {
                for (QWidget* x : QApplication::topLevelWidgets())
                    if (auto* b = qobject_cast<QMessageBox*>(x); b && b->isVisible() && Text.empty()) {
                        Text = FromQ(b->text());
                        EXPECT_TRUE(SaveScreenshot(*b, Text.find("beschädigt") != std::string::npos
                                                           ? "FrmMain_DamagedSettings"
                                                           : "FrmMain_ReadOnlySettings"));
                        b->done(QMessageBox::Ok);
                    }
            });
            Timer.start();
        }
    };
    auto firstBox = [](TSettingsBox& box) { return WaitFor([&] { return !box.Text.empty(); }, 5000); };
    {
        TempDir tmp;
        SetRegistryFile(tmp / "registry.ini");
        const fs::path file = tmp.dir / "MorvaneLite" / "MorvaneLite.xml";
        fs::create_directories(file.parent_path());
        WriteFile(file, "\x01\x02 garbage <MvSettings><Stations><Stat");
        TSettingsBox box;
        auto w = Start(tmp, {}, false);
        ASSERT_TRUE(firstBox(box));
        const std::string& text = box.Text;
        EXPECT_NE(text.find("Die Einstellungsdatei " + file.string() + " ist beschädigt"), std::string::npos) << text;
        EXPECT_NE(text.find("MorvaneLite.~xml aufbewahrt"), std::string::npos) << text;
        EXPECT_EQ(Slurp(tmp.dir / "MorvaneLite" / "MorvaneLite.~xml"), "\x01\x02 garbage <MvSettings><Stations><Stat");
        EXPECT_TRUE(CloseAfterStart(*w));
        SetRegistryFile("");
    }
    {
        TempDir tmp;
        SetRegistryFile(tmp / "registry.ini");
        const fs::path file = tmp.dir / "MorvaneLite" / "MorvaneLite.xml";
        fs::create_directories(file.parent_path());
        const std::string kept = "<?xml version=\"1.0\"?><MvSettings><Stations>" +
                                 Station("7", "127.0.0.1", std::to_string(ClosedPort())) + "</Stations></MvSettings>";
        WriteFile(file, kept);
        fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        TSettingsBox box;
        auto w = Start(tmp, {}, false);
        ASSERT_TRUE(firstBox(box));
        const std::string& text = box.Text;
        EXPECT_EQ(text, "Die Einstellungsdatei " + file.string() +
                            " ist schreibgeschützt: Änderungen an den Einstellungen werden nicht gespeichert.");
        EXPECT_EQ(w->FStatList.size(), 1u);
        EXPECT_TRUE(CloseAfterStart(*w));
        w.reset();
        EXPECT_EQ(Slurp(file), kept);
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        SetRegistryFile("");
    }
}

TEST(FrmMain, TilesShowTypeSerialAddressAndNamesAndTakeTheirColours)
{
    TempDir tmp;
    QTcpServer open;
    ASSERT_TRUE(open.listen(QHostAddress::LocalHost, 0));
    const uint16_t closed = ClosedPort();
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(open.serverPort()),
                                "<DevType>1</DevType><Anlage>Umspannwerk Nord</Anlage><Feld>Abgang 3</Feld>"
                                "<Geraet>Nova Sim</Geraet><X>0</X><Y>0</Y>") +
                            Station("7", "127.0.0.1", std::to_string(closed), "<DevType>2</DevType><X>240</X>") +
                            Station("8", "0", "5040", "<X>480</X><ConType>1</ConType>") +
                            Station("9", "", "3", "<Serial>-1</Serial><X>720</X>") +
                            Station("10", "127.0.0.1", "5040", "<Serial>-1</Serial><X>0</X><Y>240</Y>") +
                            Station("11", "127.0.0.1", "22", "<DevType>3</DevType><X>240</X><Y>240</Y>"));
    ASSERT_EQ(w->FStatList.size(), 6u);
    TStation* t = w->FStatList[0];
    EXPECT_EQ(t->txtID->text(), QStringLiteral("MVI-KA nova\n21001234"));
    EXPECT_EQ(t->txtIP->text(), QStringLiteral("127.0.0.1:%1").arg(open.serverPort()));
    EXPECT_EQ(t->txtAnlage->text(), QStringLiteral("Umspannwerk Nord"));
    EXPECT_EQ(t->txtGeraet->text(), QStringLiteral("Nova Sim"));
    EXPECT_EQ(w->FStatList[1]->txtID->text(), QStringLiteral("MVI-KE\n7"));
    // IP "0": offline, shown as "0:5040", no lock picture although SSH
    TStation* off = w->FStatList[2];
    EXPECT_EQ(off->txtIP->text(), QStringLiteral("0:5040"));
    EXPECT_TRUE(off->IsOffline());
    EXPECT_FALSE(off->lytOnline->isEnabled());
    EXPECT_TRUE(off->lytPara->isEnabled());
    EXPECT_TRUE(off->FimgLock->pixmap().isNull());
    EXPECT_EQ(w->FStatList[3]->txtIP->text(), QStringLiteral("Offline"));
    EXPECT_FALSE(w->FStatList[5]->lytOnline->isVisibleTo(w->FStatList[5]));  // Veltris: "Para" only
    EXPECT_FALSE(w->FStatList[5]->FimgLock->pixmap().isNull());             // port 22: SSH
    // Offline and serial tiles are coloured at once, without a check.
    EXPECT_EQ(off->ShadowColor(), CShadowOffline);
    EXPECT_EQ(w->FStatList[3]->ShadowColor(), CShadowOffline);
    EXPECT_EQ(w->FStatList[4]->ShadowColor(), CShadowSerial);
    EXPECT_EQ(w->FActiveCheck.load(), 3);  // the three network tiles
    EXPECT_FALSE(w->btnRefreshStatus->isEnabled());
    EXPECT_TRUE(WaitFor([&] { return w->FActiveCheck == 0; }, 2500));
    EXPECT_EQ(t->ShadowColor(), CShadowOK);
    EXPECT_EQ(w->FStatList[1]->ShadowColor(), CShadowFailed);
    EXPECT_TRUE(w->btnRefreshStatus->isEnabled());
    SaveScreenshot(*w, "MorvaneLite_tiles");
    // The texts on a tile's coloured middle are white: light pixels in the address line, no dark ones.
    {
        const QImage tile = t->grab().toImage();
        const QRect r(t->txtIP->mapTo(t, QPoint(0, 0)), t->txtIP->size());
        int light = 0, dark = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const int l = tile.pixelColor(x, y).lightness();
                light += l > 220;
                dark += l < 60;
            }
        EXPECT_GT(light, 20);
        EXPECT_EQ(dark, 0);
    }
    const std::string log = RunLogText(*w);
    EXPECT_NE(log.find(": Connection to Station 127.0.0.1:" + std::to_string(open.serverPort()) + " successful\r\n"),
              std::string::npos);
    EXPECT_NE(log.find(": Error: Connection to Station 127.0.0.1:" + std::to_string(closed) + " NOT successful\r\n"),
              std::string::npos);
}

// A station the settings file gives a port that is no port: its tile says so and how to mend it,
// opens no device window, is checked by no connection and no box comes at the start; deleted from
// its menu, it leaves the file.
TEST(FrmMain, AStationThatCannotBeReadHasATileThatSaysWhyAndCanBeDeleted)
{
    TempDir tmp;
    TBoxCatcher boxes;
    const uint16_t closed = ClosedPort();
    auto w = Start(tmp, Station("21001234", "127.0.0.1", "50x40", "<Anlage>Nord</Anlage><Feld>Abgang 3</Feld><X>0</X>") +
                            Station("7", "127.0.0.1", std::to_string(closed), "<X>240</X>"));
    ASSERT_EQ(w->FStatList.size(), 2u);
    TStation* bad = w->FStatList[0];
    EXPECT_EQ(bad->txtIP->text().toStdString(), "Port: \"50x40\" ungültig");
    EXPECT_EQ(bad->txtAnlage->text(), QStringLiteral("Nord"));
    const std::string file = (tmp.dir / "MorvaneLite" / "MorvaneLite.xml").string();
    EXPECT_EQ(bad->toolTip().toStdString(),
              "\"50x40\" ist kein gültiger Wert für Port. Diese Station kann so nicht verbunden werden: ändern Sie den "
              "Wert in " + file + ", während MorvaneLite geschlossen ist, oder löschen Sie die Station (Zahnrad, "
              "\"Station löschen\").");
    for (QToolButton* b : {bad->lytPara, bad->lytOnline, bad->lytImport}) {
        EXPECT_FALSE(b->isEnabled());
        EXPECT_EQ(b->toolTip(), bad->toolTip());
    }
    EXPECT_EQ(bad->ShadowColor(), CShadowFailed);
    EXPECT_EQ(w->FActiveCheck.load(), 1) << "only the other tile is checked";
    EXPECT_TRUE(WaitFor([&] { return w->FActiveCheck == 0; }, 2500));
    EXPECT_EQ(bad->ShadowColor(), CShadowFailed);
    SaveScreenshot(*w, "MorvaneLite_FaultyStationTile");
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
    EXPECT_NE(RunLogText(*w).find("Station 0 (ID 21001234) cannot be connected: \"50x40\" is not valid for Port"), std::string::npos);

    // Deleted as an offline station is: asked, then gone from the page and the file.
    QTimer yes;
    std::string asked;
    yes.setInterval(10);
    QObject::connect(&yes, &QTimer::timeout, [&] {
        for (QWidget* x : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(x); b && b->isVisible()) {
                asked = FromQ(b->text());
                for (QAbstractButton* btn : b->buttons())
                    if (btn->text() == QStringLiteral("Ja")) btn->click();
            }
    });
    boxes.timer.stop();
    yes.start();
    w->FActivePanel = bad;
    w->actDeleteStation->trigger();
    yes.stop();
    EXPECT_EQ(asked, "Soll die Station 21001234 (Nord Abgang 3) wirklich gelöscht werden?\r\n\r\nIhre Messdaten im "
                     "Datenordner bleiben erhalten.");
    ASSERT_EQ(w->FStatList.size(), 1u);
    EXPECT_TRUE(CloseAfterStart(*w));
    w.reset();
    EXPECT_EQ(Slurp(file).find("50x40"), std::string::npos);
    EXPECT_NE(Slurp(file).find("<Stat ID=\"7\">"), std::string::npos);
}

// A port held by a socket that does not listen: connections are refused, and no other program
// can take the port meanwhile.
struct RefusingPort {
    int fd = -1;
    uint16_t port = 0;
    RefusingPort() { fd = BoundLoopbackSocket(port); }
    ~RefusingPort() { ::close(fd); }
};

TEST(FrmMain, ChecksOfManyAddressesRunTogetherAndReportEachOnce)
{
    QTcpServer open1, open2, open3;
    ASSERT_TRUE(open1.listen(QHostAddress::LocalHost, 0) && open2.listen(QHostAddress::LocalHost, 0) &&
                open3.listen(QHostAddress::LocalHost, 0));
    RefusingPort refused1, refused2;
    SilentPort silent;
    struct Case {
        TTcpProbe probe;
        bool expected;
    };
    const std::vector<Case> cases = {
        {{"127.0.0.1", open1.serverPort(), ipverV4}, true},
        {{"127.0.0.1", refused1.port, ipverV4}, false},
        {{"127.0.0.1", silent.port, ipverV4}, false},  // never answers: its time-out
        {{"127.0.0.1", open2.serverPort(), ipverV4}, true},
        {{"127.0.0.300", open1.serverPort(), ipverV4}, false},  // no address
        {{"::1", open1.serverPort(), ipverV6}, false},          // listens on IPv4 only
        {{"127.0.0.1", refused2.port, ipverV4}, false},
        {{"127.0.0.1", open3.serverPort(), ipverV4}, true},
    };
    std::vector<TTcpProbe> probes;
    for (const Case& c : cases) probes.push_back(c.probe);
    // two at a time: later checks start as earlier ones end
    std::vector<int> reported(cases.size(), 0);
    std::vector<bool> ok(cases.size(), false);
    TryTcpConnectAll(probes, 300, [&](size_t i, bool r) {
        ASSERT_LT(i, cases.size());
        ++reported[i];
        ok[i] = r;
    }, 2);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reported[i], 1);
        EXPECT_EQ(ok[i], cases[i].expected);
    }
    EXPECT_TRUE(IsNumericHost("127.0.0.1", ipverV4));
    EXPECT_TRUE(IsNumericHost("::1", ipverV6));
    EXPECT_FALSE(IsNumericHost("localhost", ipverV4));
    EXPECT_FALSE(IsNumericHost("::1", ipverV4));
    EXPECT_FALSE(IsNumericHost("", ipverV4));
}

TEST(FrmMain, ManyTilesAreCheckedTogetherAndEachTakesItsOwnColour)
{
    TempDir tmp;
    constexpr int kTiles = 40;
    std::vector<std::unique_ptr<QTcpServer>> open;
    std::vector<std::unique_ptr<RefusingPort>> refused;
    std::string stations;
    for (int i = 0; i < kTiles; ++i) {
        uint16_t port = 0;
        if (i % 2 == 0) {
            open.push_back(std::make_unique<QTcpServer>());
            ASSERT_TRUE(open.back()->listen(QHostAddress::LocalHost, 0));
            port = open.back()->serverPort();
        } else {
            refused.push_back(std::make_unique<RefusingPort>());
            port = refused.back()->port;
        }
        stations += Station(std::to_string(100 + i), "127.0.0.1", std::to_string(port),
                            "<X>" + std::to_string(i % 8 * 240) + "</X><Y>" + std::to_string(i / 8 * 240) + "</Y>");
    }
    // a host name goes its own way beside the batch
    stations += Station("999", "localhost", std::to_string(refused.front()->port), "<X>0</X><Y>1300</Y>");
    auto w = Start(tmp, stations);
    ASSERT_EQ(w->FStatList.size(), size_t(kTiles + 1));
    EXPECT_EQ(w->FActiveCheck.load(), kTiles + 1);
    ASSERT_TRUE(WaitFor([&] { return w->FActiveCheck == 0; }, 5000));
    for (int i = 0; i < kTiles; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w->FStatList[size_t(i)]->ShadowColor(), i % 2 == 0 ? CShadowOK : CShadowFailed);
    }
    EXPECT_EQ(w->FStatList.back()->ShadowColor(), CShadowFailed);
    // The hint says what the colour means: an open port, not a device that answers.
    EXPECT_EQ(FromQ(w->FStatList[0]->toolTip()),
              "Grün: der Anschluss des Geräts nimmt Verbindungen an. Ob das Gerät antwortet, zeigt erst ein geöffnetes "
              "Fenster.");
    EXPECT_EQ(FromQ(w->FStatList[1]->toolTip()), "Rot: der Anschluss des Geräts nimmt keine Verbindung an.");
    EXPECT_TRUE(w->btnRefreshStatus->isEnabled());
    // the refresh checks them all again
    w->btnRefreshStatus->click();
    EXPECT_EQ(w->FActiveCheck.load(), kTiles + 1);
    ASSERT_TRUE(WaitFor([&] { return w->FActiveCheck == 0; }, 5000));
    EXPECT_EQ(w->FStatList[0]->ShadowColor(), CShadowOK);
    EXPECT_EQ(w->FStatList[1]->ShadowColor(), CShadowFailed);
}

TEST(FrmMain, DraggingATileMovesItAndStoresItsPlace)
{
    TempDir tmp;
    auto w = Start(tmp, Station("1", "0", "5040", "<X>10</X><Y>20</Y>"));
    TStation* t = w->FStatList[0];
    EXPECT_EQ(t->pos(), QPoint(10, 20));
    QTest::mousePress(t, Qt::LeftButton, {}, QPoint(30, 40));
    QTest::mouseRelease(t, Qt::LeftButton, {}, QPoint(30, 40));
    EXPECT_EQ(w->FFP, QPointF(30, 40));
    QMimeData mime;
    mime.setData(CStationMime, QByteArray::number(static_cast<qulonglong>(t->FTileId)));
    QDragEnterEvent enter(QPoint(530, 370), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->ScrollBox1->widget(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(530, 370), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->ScrollBox1->widget(), &drop);
    EXPECT_EQ(t->pos(), QPoint(500, 330));
    EXPECT_STREQ(t->FXMLNode.child_value("X"), "500");
    EXPECT_STREQ(t->FXMLNode.child_value("Y"), "330");
    // Anything else dropped changes nothing.
    QMimeData other;
    other.setText("x");
    QDropEvent drop2(QPointF(5, 5), Qt::MoveAction, &other, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->ScrollBox1->widget(), &drop2);
    EXPECT_EQ(t->pos(), QPoint(500, 330));
    const std::string fn = w->FFN;
    ASSERT_TRUE(w->close());
    w.reset();
    EXPECT_NE(Slurp(fn).find("<X>500</X>"), std::string::npos);
}

TEST(FrmMain, AResultColoursTheTileItWasStartedForEvenAfterTilesChanged)
{
    TempDir tmp;
    auto w = Start(tmp, Station("1", "0", "1", "<X>0</X>") + Station("2", "0", "2", "<X>240</X>"));
    WaitFor([&] { return w->FActiveCheck == 0; }, 100);
    TStation* second = w->FStatList[1];
    const uint64_t firstId = w->FStatList[0]->FTileId;
    delete w->FStatList[0];  // the first tile goes; the second moves to position 0
    w->FStatList.erase(w->FStatList.begin());
    ++w->FActiveCheck;
    w->CheckConnectionResult(firstId, true);
    EXPECT_EQ(second->ShadowColor(), CShadowOffline);
    EXPECT_EQ(w->FActiveCheck.load(), 0);
    ++w->FActiveCheck;
    w->CheckConnectionResult(second->FTileId, false);
    EXPECT_EQ(second->ShadowColor(), CShadowFailed);
}

TEST(FrmMain, ClosingDuringAChecksWaitsWithItsCaptionAndThenCloses)
{
    TempDir tmp;
    SilentPort silent;
    auto* w = Start(tmp, Station("1", "127.0.0.1", std::to_string(silent.port))).release();
    w->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TFrmMain> alive(w);
    ASSERT_EQ(w->FActiveCheck.load(), 1);
    EXPECT_FALSE(w->close());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Wartet auf Onlinecheck!"));
    EXPECT_FALSE(w->RectBack->isEnabled());
    EXPECT_TRUE(alive);
    EXPECT_TRUE(WaitFor([&] { return alive.isNull(); }, 4000));
}

// A data folder the program cannot write to is said on the screen once, naming the folder (a
// folder below a file cannot be made: what a read-only folder is for a user who is not root).
TEST(FrmMain, ADataFolderThatCannotBeWrittenIsSaidOnTheScreenOnceNamingIt)
{
    LiteTestApp();
    TempDir tmp;
    SetRegistryFile(tmp / "registry.ini");
    WriteFile(tmp.dir / "blocker", "a file where a folder should be");
    const std::string data = (tmp.dir / "blocker" / "Data").string() + "/";
    fs::create_directories(tmp.dir / "MorvaneLite");
    WriteFile(tmp.dir / "MorvaneLite" / "MorvaneLite.xml",
              "<MvSettings><Stations/><DataDir>" + data + "</DataDir></MvSettings>");
    TBoxCatcher boxes("FrmMain_DataFolderNotWritable");
    const std::vector<std::string>& texts = boxes.texts;
    auto w = Start(tmp, {}, false);
    ASSERT_TRUE(WaitFor([&] { return !texts.empty(); }, 5000)) << RunLogText(*w);
    EXPECT_EQ(texts[0].rfind("In den Datenordner " + data + " lässt sich nicht schreiben (", 0), 0u) << texts[0];
    EXPECT_NE(texts[0].find("Heruntergeladene Dateien"), std::string::npos) << texts[0];
    // the settings read again (as after the options dialog): not said a second time
    w->ReadMainSettings();
    SettleWindows(200);
    EXPECT_EQ(texts.size(), 1u);
    EXPECT_TRUE(w->isVisible());
}

// A data folder on a disk with room for bytes but no free file slots: said as such, not as no room.
TEST(FrmMain, ADataFolderWithoutFreeFileSlotsIsSaidSo)
{
    LiteTestApp();
    TempDir tmp;
    SetRegistryFile(tmp / "registry.ini");
    TSmallDisk disk(4u << 20, "dataslots", 32);
    if (!disk.Ok()) GTEST_SKIP() << disk.Why();
    const std::string data = disk.s() + "Data/";
    fs::create_directories(data);
    fs::create_directories(tmp.dir / "MorvaneLite");
    WriteFile(tmp.dir / "MorvaneLite" / "MorvaneLite.xml",
              "<MvSettings><Stations/><DataDir>" + data + "</DataDir></MvSettings>");
    disk.FillSlots();
    TBoxCatcher boxes;
    auto w = Start(tmp, {}, false);
    ASSERT_TRUE(WaitFor([&] { return boxes.Told("In den Datenordner " + data); }, 5000)) << RunLogText(*w);
    for (const std::string& t : boxes.texts)
        if (t.starts_with("In den Datenordner " + data)) {
            EXPECT_NE(t.find("alle Dateieinträge sind belegt"), std::string::npos) << t;
        }
    w.reset();
    SetRegistryFile("");
}

TEST(FrmMain, AnExceptionOfAButtonHandlerIsLoggedAndTheProgramGoesOn)
{
    TempDir tmp;
    auto w = Start(tmp);
    auto* b = new QPushButton("boom", w.get());
    QObject::connect(b, &QPushButton::clicked, [] { throw std::runtime_error("kaputt"); });
    b->show();
    // The click's signal as the loop delivers it. (A real mouse click is caught the same way, but
    // Qt's event code runs no clean-up while an exception passes, so a few of its bytes stay behind.)
    QMetaObject::invokeMethod(b, [b] { emit b->clicked(false); }, Qt::QueuedConnection);
    SettleWindows(20);
    QMessageBox* box = nullptr;
    for (QWidget* tl : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMessageBox*>(tl); m && m->isVisible()) box = m;
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Unhandled exception: \r\nkaputt"));
    CloseMessageBoxes();
    EXPECT_NE(RunLogText(*w).find(": QPushButton: Unhandled exception: kaputt\r\n"), std::string::npos);
    EXPECT_TRUE(w->isVisible());
}

TEST(FrmMain, TheRunLogAndASyslogReceiverGetTheStartLines)
{
    TempDir tmp;
    QUdpSocket rx;
    ASSERT_TRUE(rx.bind(QHostAddress::LocalHost, 0));
    std::filesystem::create_directories(tmp.dir / "MorvaneLite");
    WriteFile(tmp.dir / "MorvaneLite" / "MorvaneLite.xml",
              "<MvSettings><Stations/><SysLog ip=\"127.0.0.1\" port=\"" + std::to_string(rx.localPort()) +
                  "\">-1</SysLog></MvSettings>");
    auto w = Start(tmp, {}, false);
    w->LogFromLibrary(nullptr, "after start");
    std::string all;
    WaitFor([&] {
        while (rx.hasPendingDatagrams()) {
            QByteArray d(static_cast<int>(rx.pendingDatagramSize()), 0);
            rx.readDatagram(d.data(), d.size());
            all += d.toStdString() + "\n";
        }
        return all.find("after start") != std::string::npos;
    }, 2000);
    EXPECT_NE(all.find("MorvaneLite: MorvaneLite\n"), std::string::npos) << all;
    EXPECT_NE(all.find("CPUs: "), std::string::npos);
    const std::string log = RunLogText(*w);
    for (const char* line :
         {": MessDBVersion: 0\r\n", ": Settings File ", ": MorvaneLite Version:  ", ": CPUs: ", ": Idle time-out measures: "})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    // "l" opens the log, "L" does not; an opener that finds no handler leaves a message saying
    // where the file is.
    const fs::path opened = tmp / "opened.txt";
    w->FDocumentOpener = tmp / "opener.sh";
    // (what it was asked for appears whole: written beside, then renamed)
    WriteFile(w->FDocumentOpener, "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened.string() + ".tmp' && mv '" + opened.string() +
                                      ".tmp' '" + opened.string() + "'\n");
    fs::permissions(w->FDocumentOpener, fs::perms::owner_all);
    QTest::keyClick(w.get(), 'L');
    QTest::keyClick(w.get(), 'l');
    ASSERT_TRUE(WaitFor([&] { return fs::exists(opened); }, 5000));
    EXPECT_EQ(Slurp(opened), w->FLogFileName);
    for (QWidget* t : QApplication::topLevelWidgets()) EXPECT_FALSE(qobject_cast<QMessageBox*>(t) && t->isVisible());
    for (const std::string& opener : {std::string("/bin/false"), tmp / "missing-opener"}) {
        w->FDocumentOpener = opener;
        QTest::keyClick(w.get(), 'l');
        QMessageBox* box = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            for (QWidget* t : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(t); b && b->isVisible()) box = b;
            return box != nullptr;
        }, 5000)) << opener;
        EXPECT_NE(FromQ(box->text()).find(w->FLogFileName), std::string::npos) << FromQ(box->text());
        box->done(QMessageBox::Ok);
        SettleWindows(20);
    }
}

TEST(FrmMain, TheOptionsDialogWritesItsValuesAndTheAboutBoxShowsTheVersion)
{
    TempDir tmp;
    SetRegistryFile(tmp / "registry.ini");
    // The shipped dictionary, so that its language shows.
    fs::create_directories(tmp / "prog/INI");
    fs::copy_file(fs::path(MV_BUILD_ROOT) / "INI/MappingDB.db", tmp / "prog/INI/MappingDB.db");
    auto w = Start(tmp);
    ASSERT_TRUE(w->FMessClass);
    EXPECT_EQ(w->FMessClass->Langu(), "German");
    bool seen = false;
    QTimer::singleShot(50, [&] {
        auto* dlg = qobject_cast<TFrmSettings*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        seen = true;
        EXPECT_TRUE(dlg->chkLog->isChecked());
        EXPECT_EQ(dlg->edtIdleTimeout->text(), QStringLiteral("600"));
        EXPECT_EQ(dlg->cbbLang->currentText(), QStringLiteral("German"));
        SaveScreenshot(*dlg, "MorvaneLite_options");
        dlg->edtSyslogIp->setText("255.255.255.255");
        dlg->edtSyslogPort->setText("5514");
        dlg->edtIdleTimeout->setText("0");
        EXPECT_EQ(dlg->lblIdleTimeoutUnit->text().left(8), QStringLiteral("Sekunden"));
        EXPECT_TRUE(dlg->lblIdleTimeoutUnit->isVisible());
        dlg->tcSettings->setCurrentWidget(dlg->tiColors);  // selects "Farbe 1"
        EXPECT_TRUE(dlg->btncol[0]->isChecked());
        // Every colour button whole on its page, the last row too.
        SettleWindows(20);
        for (QToolButton* b : dlg->btncol) {
            const QRect r(b->mapTo(dlg->tiColors, QPoint(0, 0)), b->size());
            EXPECT_TRUE(dlg->tiColors->rect().contains(r)) << b->text().toStdString();
        }
        QTest::mouseClick(dlg->btncol[2], Qt::LeftButton);
        dlg->SetActiveColor(0xFF123456);
        QTest::mouseClick(dlg->SpeedButton1, Qt::LeftButton);  // back to blue
        dlg->ColArr[11] = 0xFF010203;  // colour 12 has no button: what is passed in stays
        SaveScreenshot(*dlg, "MorvaneLite_options_colours");
        dlg->cbbLang->setCurrentIndex(1);
        QTest::mouseClick(dlg->btnOk, Qt::LeftButton);
    });
    w->FColArr[11] = 0xFF005050;
    w->btnSettingsClick();
    ASSERT_TRUE(seen);
    EXPECT_EQ(w->FColArr[2], 0xFF0000FFu);
    EXPECT_FALSE(w->tmrTimeOut->isActive());
    EXPECT_EQ(w->FSettings.SysLogPort, 5514);
    EXPECT_TRUE(w->RunLog().SysLog().BroadcastEnabled());
    const std::string xml = Slurp(w->FFN);
    EXPECT_NE(xml.find("<UseFTP>0</UseFTP>"), std::string::npos);
    EXPECT_NE(xml.find("<IdleTimeout>0</IdleTimeout>"), std::string::npos);
    EXPECT_NE(xml.find("ip=\"255.255.255.255\" port=\"5514\""), std::string::npos);
    EXPECT_NE(Slurp(tmp / "registry.ini").find("MorvaneLite.exe=EN"), std::string::npos) << Slurp(tmp / "registry.ini");
    CloseMessageBoxes();

    // The next start reads the language back: the dictionary speaks it, the options show it.
    FGlobal.FLangu = laGE;
    w.reset();
    w = Start(tmp, {}, false);
    EXPECT_EQ(FGlobal.FLangu, laEN);
    ASSERT_TRUE(w->FMessClass);
    EXPECT_EQ(w->FMessClass->Langu(), "English");
    QString shown;
    QTimer::singleShot(50, [&] {
        auto* dlg = qobject_cast<TFrmSettings*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        shown = dlg->cbbLang->currentText();
        dlg->reject();
    });
    w->btnSettingsClick();
    EXPECT_EQ(shown, QStringLiteral("English"));
    SetRegistryFile("");
    FGlobal.FLangu = laGE;

    QTimer::singleShot(50, [&] {
        auto* about = qobject_cast<TFrmAbout*>(QApplication::activeModalWidget());
        ASSERT_TRUE(about);
        EXPECT_EQ(about->TextVer->text(), QStringLiteral("Version: ") + ToQ(w->FVersion));
        SaveScreenshot(*about, "MorvaneLite_about");
        about->Text1DblClick();
        WaitFor([&] { return about->FArcLst != nullptr; }, 3000);
        ASSERT_TRUE(about->FArcLst);
        // The arcs turn by themselves, each twice as far as the one inside it per step, whatever
        // the number of steps the machine's load let fall.
        ASSERT_TRUE(WaitFor([&] { return about->ArcAngles()[0] != 0; }, 5000));
        about->Timer1->stop();
        const std::vector<int> turned = about->ArcAngles();
        const auto deg = [](int a) { return ((a % 360) + 360) % 360; };
        for (size_t i = 0; i < turned.size(); ++i)
            EXPECT_EQ(deg(turned[i]), deg(int(i + 1) * turned[0])) << "arc " << i;
        // one step forward, one back: where they were
        about->Timer1Timer();
        for (size_t i = 0; i < turned.size(); ++i)
            EXPECT_EQ(deg(about->ArcAngles()[i]), deg(turned[i] - int(i + 1))) << "arc " << i;
        about->ReverseDirection();
        about->Timer1Timer();
        for (size_t i = 0; i < turned.size(); ++i)
            EXPECT_EQ(deg(about->ArcAngles()[i]), deg(turned[i])) << "arc " << i;
        SaveScreenshot(*about, "MorvaneLite_about_arcs");
        QTest::mouseClick(about->btnOk, Qt::LeftButton);
    });
    w->btnAboutClick();
}

// A value the dialog cannot take is refused with a message naming the field, which gets the
// focus; the dialog stays open and nothing is saved until it is mended.
TEST(FrmMain, TheOptionsDialogRefusesWhatItCannotTake)
{
    TempDir tmp;
    auto w = Start(tmp);
    auto box = [] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(t); b && b->isVisible()) return b;
        return static_cast<QMessageBox*>(nullptr);
    };
    const struct {
        const char* Idle;
        const char* Port;
        bool SysLog;
        const char* Host;
        const char* Said;  // the message begins with the field's name
        const char* Quoted;
    } cases[] = {
        {"abc", "514", false, "", "Idle Timeout:", "\"abc\""},
        {"-5", "514", false, "", "Idle Timeout:", "\"-5\""},
        {"", "514", false, "", "Idle Timeout:", "\"\""},
        {"12s", "514", false, "", "Idle Timeout:", "\"12s\""},
        {"30", "99999", false, "", "Syslog-Port:", "\"99999\""},
        {"30", "0", true, "10.0.0.5", "Syslog-Port:", "\"0\""},
        {"30", "abc", false, "", "Syslog-Port:", "\"abc\""},
        {"30", "514", true, " ", "Syslog-Adresse:", nullptr},
    };
    std::vector<std::string> refused;
    bool stillOpen = true;
    QTimer::singleShot(50, [&] {
        auto* dlg = qobject_cast<TFrmSettings*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        for (const auto& c : cases) {
            dlg->edtIdleTimeout->setText(QString::fromUtf8(c.Idle));
            dlg->edtSyslogPort->setText(QString::fromUtf8(c.Port));
            dlg->chkSyslog->setChecked(c.SysLog);
            dlg->edtSyslogIp->setText(QString::fromUtf8(c.Host));
            dlg->tcSettings->setCurrentWidget(dlg->tiColors);
            QTest::mouseClick(dlg->btnOk, Qt::LeftButton);
            if (!WaitFor([&] { return box() != nullptr; }, 2000)) break;
            refused.push_back(FromQ(box()->text()));
            const QLineEdit* named = c.Said[0] == 'I' ? dlg->edtIdleTimeout
                                     : c.Said[7] == 'P' ? dlg->edtSyslogPort
                                                        : dlg->edtSyslogIp;
            EXPECT_EQ(dlg->focusWidget(), named) << c.Said;
            EXPECT_EQ(dlg->tcSettings->currentWidget(), dlg->tiGeneral);
            SaveScreenshot(*box(), QStringLiteral("MorvaneLite_options_refused_") + QChar::fromLatin1(c.Said[7]));
            delete box();
            stillOpen = stillOpen && dlg->isVisible();
        }
        dlg->edtIdleTimeout->setText(QStringLiteral("30"));
        dlg->edtSyslogPort->setText(QStringLiteral("1514"));
        dlg->chkSyslog->setChecked(true);
        dlg->edtSyslogIp->setText(QStringLiteral("10.0.0.5"));
        QTest::mouseClick(dlg->btnOk, Qt::LeftButton);
    });
    w->btnSettingsClick();
    ASSERT_EQ(refused.size(), std::size(cases));
    for (size_t i = 0; i < refused.size(); ++i) {
        EXPECT_EQ(refused[i].rfind(cases[i].Said, 0), 0u) << refused[i];
        if (cases[i].Quoted) {
            EXPECT_NE(refused[i].find(cases[i].Quoted), std::string::npos) << refused[i];
        }
    }
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(w->FSettings.FIdleTimeout, 30);
    EXPECT_EQ(w->FSettings.SysLogPort, 1514);
    EXPECT_EQ(w->FSettings.SysLogHost, "10.0.0.5");
}

// A new data folder is saved and taken by every part at the next start; until then everything
// stays in the old one, and the dialog's end says so.
TEST(FrmMain, ANewDataFolderIsTakenAtTheNextStartAndTheUserIsTold)
{
    TempDir tmp;
    auto w = Start(tmp);
    const std::string old = w->FDataDir;
    const std::string chosen = tmp / "other";
    fs::create_directories(chosen);
    QTimer::singleShot(50, [&] {
        auto* dlg = qobject_cast<TFrmSettings*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        EXPECT_EQ(FromQ(dlg->txtDataDirOutput->text()), old);
        dlg->txtDataDirOutput->setText(ToQ(chosen));
        QTest::mouseClick(dlg->btnOk, Qt::LeftButton);
    });
    w->btnSettingsClick();
    QMessageBox* told = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (QWidget* t : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(t); b && b->isVisible()) told = b;
            return told != nullptr;
        },
        2000));
    const std::string text = FromQ(told->text());
    EXPECT_NE(text.find("Datenordner"), std::string::npos) << text;
    EXPECT_NE(text.find("neu"), std::string::npos) << text;
    EXPECT_NE(text.find(old), std::string::npos) << text;
    SaveScreenshot(*told, "MorvaneLite_options_newDataFolder");
    delete told;
    EXPECT_EQ(w->FDataDir, old) << "the running program keeps one folder";
    EXPECT_NE(Slurp(w->FFN).find("<DataDir>" + chosen + "/</DataDir>"), std::string::npos);

    // The dialog shows the folder that will be used; choosing it again tells nothing new.
    QTimer::singleShot(50, [&] {
        auto* dlg = qobject_cast<TFrmSettings*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        EXPECT_EQ(FromQ(dlg->txtDataDirOutput->text()), chosen + "/");
        QTest::mouseClick(dlg->btnOk, Qt::LeftButton);
    });
    w->btnSettingsClick();
    SettleWindows(50);
    for (QWidget* t : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QMessageBox*>(t) && t->isVisible()) << FromQ(static_cast<QMessageBox*>(t)->text());

    w.reset();
    w = Start(tmp, {}, false);
    EXPECT_EQ(w->FDataDir, chosen + "/");
    EXPECT_EQ(w->FTmpDir, chosen + "/tmp/");
}

// Qt's own buttons and dialogs speak German as the program does, from Qt's installed translations.
TEST(FrmMain, QtsOwnTextsAreGerman)
{
    LiteTestApp();
    QTranslator* t = InstallQtGerman(*QCoreApplication::instance());
    ASSERT_NE(t, nullptr) << "qtbase_de.qm (Debian package qt6-translations-l10n) is missing";
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Save | QDialogButtonBox::Close);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(box.button(QDialogButtonBox::Save)->text(), QStringLiteral("Speichern"));
    EXPECT_EQ(box.button(QDialogButtonBox::Close)->text(), QString::fromUtf8("Schließen"));
    SaveScreenshot(box, "MorvaneLite_QtGerman");
    // The other tests of this program see Qt as it is without the program's start.
    QCoreApplication::removeTranslator(t);
    delete t;
}

TEST(FrmMain, ARelativeSettingsFolderIsUsedAndShownAsAnAbsolutePath)
{
    TempDir tmp;
    const fs::path rel = fs::relative(tmp.dir / "rel", fs::current_path());
    ASSERT_FALSE(rel.is_absolute());
    auto w = Start(tmp, {}, false, {"-settings", rel.string()});
    EXPECT_EQ(w->FDataDir, (tmp.dir / "rel").string() + "/Data/");
    EXPECT_EQ(w->FLogFileName.rfind((tmp.dir / "rel").string() + "/Log/litelog_", 0), 0u) << w->FLogFileName;
}

TEST(FrmMain, SlowMachinesAreThoseWithTwoProcessorsOrUnder500MiB)
{
    EXPECT_TRUE(IsSlowSystem(2, 100000));
    EXPECT_TRUE(IsSlowSystem(4, 499));
    EXPECT_FALSE(IsSlowSystem(4, 500));
}

// The version text starts with a blank of its own; the title has one between name and number.
TEST(FrmMain, TheWindowTitleHasOneBlankBeforeTheVersion)
{
    EXPECT_EQ(TFrmMain::Caption(" 1.2.3 - x", true), QStringLiteral("Morvane lite 1.2.3 - x (Software Mode)"));
    EXPECT_EQ(TFrmMain::Caption(" 2.8.0 - 15.12.2026", false), QStringLiteral("Morvane lite 2.8.0 - 15.12.2026"));
}

TEST(FrmMain, OldRunLogsGoAtStartAndTheFormerProgramFolderMovesOnce)
{
    TempDir tmp;
    const auto old = tmp.dir / "MorvaneNova";
    std::filesystem::create_directories(old / "NovaData" / "123");
    std::filesystem::create_directories(old / "Log" / "lite1.log");
    WriteFile(old / "MorvaneNova2.xml", "<MvSettings><Stations/><DataDir>" + old.string() +
                                            "/NovaData/</DataDir></MvSettings>");
    const auto now = std::filesystem::file_time_type::clock::now();
    using std::chrono::seconds;
    // Only the run logs the program made go: a user's file of the wider "lite*.log" shape, and a
    // link of the run log's shape (its target outside too), stay however old.
    const std::pair<const char*, seconds> files[] = {{"litelog_240101_120000.log", seconds(5 * 86400 + 1)},
                                                     {"litelog_240102_120000.log", seconds(5 * 86400 - 60)},
                                                     {"lite_old.log", seconds(50 * 86400)},
                                                     {"other.log", seconds(50 * 86400)}};
    for (const auto& [name, age] : files) {
        WriteFile(old / "Log" / name, "x");
        std::filesystem::last_write_time(old / "Log" / name, now - age);
    }
    WriteFile(tmp.dir / "outside.log", "x");
    std::filesystem::last_write_time(tmp.dir / "outside.log", now - seconds(50 * 86400));
    std::filesystem::create_symlink(tmp.dir / "outside.log", old / "Log" / "litelog_240103_120000.log");
    const timespec past[2] = {{time(nullptr) - 50 * 86400, 0}, {time(nullptr) - 50 * 86400, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (old / "Log" / "litelog_240103_120000.log").c_str(), past, AT_SYMLINK_NOFOLLOW), 0);
    LiteTestApp();
    TFrmMain::TStartOptions o;
    o.Args = {"MorvaneLite"};
    o.ConfigFolder = tmp.dir.string();
    o.ProgFolder = tmp.s() + "prog/";
    TFrmMain w(o);
    const auto lite = tmp.dir / "MorvaneLite";
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_TRUE(std::filesystem::is_directory(lite / "Data" / "123"));
    EXPECT_EQ(w.FDataDir, (lite / "Data").string() + "/");
    EXPECT_FALSE(std::filesystem::exists(lite / "Log" / "litelog_240101_120000.log"));
    EXPECT_TRUE(std::filesystem::exists(lite / "Log" / "litelog_240102_120000.log"));
    EXPECT_TRUE(std::filesystem::exists(lite / "Log" / "lite_old.log"));
    EXPECT_TRUE(std::filesystem::is_symlink(lite / "Log" / "litelog_240103_120000.log"));
    EXPECT_TRUE(std::filesystem::exists(tmp.dir / "outside.log"));
    EXPECT_TRUE(std::filesystem::exists(lite / "Log" / "other.log"));
    EXPECT_TRUE(std::filesystem::is_directory(lite / "Log" / "lite1.log"));
}

// The settings move killed at its third step (the settings file's write), its note then damaged: the
// start tells it, shows the stations of the former settings file and writes no settings over them;
// once the user removed the note, as the message asks, the next start moves them and shows them.
TEST(FrmMain, AMoveKilledAtItsSettingsStepWithADamagedNoteNeverSavesAnEmptyList)
{
    LiteTestApp();
    TempDir tmp;
    SetRegistryFile(tmp / "registry.ini");
    const auto old = tmp.dir / "MorvaneNova";
    const auto lite = tmp.dir / "MorvaneLite";
    std::filesystem::create_directories(old / "NovaData" / "123");
    std::string stations;
    for (int i = 0; i < 20; ++i)
        stations += Station("2100" + std::to_string(1000 + i), "127.0.0." + std::to_string(i + 1), "5040");
    const std::string settings = "<?xml version=\"1.0\"?>\n<MvSettings><Stations>" + stations + "</Stations><DataDir>" +
                                 old.string() + "/NovaData/</DataDir></MvSettings>\n";
    WriteFile(old / "MorvaneNova2.xml", settings);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        mv_newfile_detail::gBeforeRename = [](const char*, const char* to) {
            if (std::string_view(to).ends_with("MorvaneLite.xml")) raise(SIGKILL);
        };
        std::string folder, former;
        (void)TFrmMain::MigrateOldSettings(tmp.dir.string(), folder, former);
        _exit(0);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(st)) << "the move was not killed at its settings step";
    ASSERT_TRUE(std::filesystem::exists(lite / ".mvmove"));
    ASSERT_FALSE(std::filesystem::exists(lite / "MorvaneLite.xml"));
    std::filesystem::resize_file(lite / ".mvmove", std::filesystem::file_size(lite / ".mvmove") / 2);
    TFrmMain::TStartOptions o;
    o.Args = {"MorvaneLite"};
    o.ConfigFolder = tmp.dir.string();
    o.ProgFolder = tmp.s() + "prog/";
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "the start after the kill" : "the start after that");
        TBoxCatcher boxes;
        auto w = std::make_unique<TFrmMain>(o);
        ASSERT_TRUE(WaitFor([&] { return boxes.Told("Die Notiz .mvmove"); }, 5000));
        EXPECT_EQ(w->FStatList.size(), 20u) << "the former settings' stations are not shown";
        EXPECT_TRUE(WaitFor([&] { return w->FActiveCheck == 0 && w->FReadObjectPropsDone; }, 20000) && w->close());
        w.reset();
        EXPECT_FALSE(std::filesystem::exists(lite / "MorvaneLite.xml")) << "settings written over the half move";
        EXPECT_EQ(Slurp(lite / "MorvaneNova2.xml"), settings);
    }
    // the user's remedy: the note removed
    std::filesystem::remove(lite / ".mvmove");
    {
        TBoxCatcher boxes;
        TFrmMain w(o);
        EXPECT_EQ(w.FStatList.size(), 20u);
        EXPECT_EQ(w.FDataDir, lite.string() + "/Data/");
        EXPECT_FALSE(boxes.Told("Die Notiz .mvmove"));
    }
    EXPECT_FALSE(std::filesystem::exists(lite / "MorvaneNova2.xml"));
    EXPECT_NE(Slurp(lite / "MorvaneLite.xml").find("21001019"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(lite / "Data" / "123"));
    SetRegistryFile("");
}

// Settings that cannot be written into the new settings folder (a full disk at the first start
// after the program's rename) would point at a data folder that is no longer there: all stays in
// the former folder as it was, for the next start to move, and the user is told why.
TEST(FrmMain, SettingsThatCannotBeMovedStayAsTheyWereAndTheUserIsToldWhy)
{
    LiteTestApp();
    TempDir tmp;
    SetRegistryFile(tmp / "registry.ini");
    const auto old = tmp.dir / "MorvaneNova";
    std::filesystem::create_directories(old / "NovaData" / "123");
    const std::string settings =
        "<MvSettings><Stations/><DataDir>" + old.string() + "/NovaData/</DataDir></MvSettings>";
    WriteFile(old / "MorvaneNova2.xml", settings);
    TBoxCatcher boxes;
    TFrmMain::TStartOptions o;
    o.Args = {"MorvaneLite"};
    o.ConfigFolder = tmp.dir.string();
    o.ProgFolder = tmp.s() + "prog/";
    std::unique_ptr<TFrmMain> w;
    {
        TDoorRoom full(0);
        w = std::make_unique<TFrmMain>(o);
    }
    const std::string told = "Die Einstellungen wurden nicht in den Ordner " + tmp.dir.string() + "/MorvaneLite/ übernommen. ";
    ASSERT_TRUE(WaitFor([&] { return boxes.Told(told); }, 5000)) << (boxes.texts.empty() ? "" : boxes.texts[0]);
    for (const std::string& t : boxes.texts)
        if (t.starts_with(told)) {
            EXPECT_NE(t.find(WriteFailureCause(ENOSPC)), std::string::npos) << t;
        }
    EXPECT_EQ(Slurp(old / "MorvaneNova2.xml"), settings);
    EXPECT_TRUE(std::filesystem::is_directory(old / "NovaData" / "123"));
    EXPECT_FALSE(std::filesystem::exists(tmp.dir / "MorvaneLite"));
    // the run goes on with the former settings and data folder
    EXPECT_EQ(w->FAppData, old.string() + "/");
    EXPECT_EQ(w->FFN, (old / "MorvaneNova2.xml").string());
    EXPECT_EQ(w->FDataDir, old.string() + "/NovaData/");
    w.reset();
    // with room the next start moves it
    {
        TFrmMain again(o);
        EXPECT_EQ(again.FAppData, tmp.dir.string() + "/MorvaneLite/");
        EXPECT_EQ(again.FDataDir, tmp.dir.string() + "/MorvaneLite/Data/");
        EXPECT_TRUE(std::filesystem::is_directory(tmp.dir / "MorvaneLite" / "Data" / "123"));
    }
    SetRegistryFile("");
}

// A language that cannot be stored (a full disk) is not said to come with the next start: the
// user is told that it was not stored, and why.
TEST(FrmMain, ALanguageThatCannotBeStoredIsSaidWithItsCause)
{
    TempDir tmp;
    SetRegistryFile(tmp / "registry.ini");
    const TLangu keep = FGlobal.FLangu;
    auto w = Start(tmp);
    QTimer::singleShot(50, [&] {
        auto* dlg = qobject_cast<TFrmSettings*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        dlg->cbbLang->setCurrentIndex(1);
        QTest::mouseClick(dlg->btnOk, Qt::LeftButton);
    });
    TBoxCatcher boxes;
    {
        TDoorRoom full(0);
        w->btnSettingsClick();
    }
    const std::string told = "Die Anzeigesprache kann nicht gespeichert werden. " +
                             WriteFailureText(tmp / "registry.ini", ENOSPC);
    ASSERT_TRUE(WaitFor([&] { return boxes.Told(told); }, 5000))
        << (boxes.texts.empty() ? std::string("(no box)") : boxes.texts.back());
    EXPECT_FALSE(boxes.Told("Sie haben die Anzeigesprache geändert"));
    w.reset();
    FGlobal.FLangu = keep;
    SetRegistryFile("");
}

// The shipped dictionary that cannot be copied into the settings folder (a full disk) leaves the
// device windows without names: the user is told why at the start, in the start's box of the
// program's files it could not copy.
TEST(FrmMain, ADictionaryThatCannotBeCopiedIsSaidWithItsCause)
{
    LiteTestApp();  // the box catcher's timer needs the application, run alone too
    TempDir tmp;
    SetRegistryFile(tmp / "registry.ini");
    fs::create_directories(tmp / "prog/INI");
    fs::copy_file(fs::path(MV_BUILD_ROOT) / "INI/MappingDB.db", tmp / "prog/INI/MappingDB.db");
    TBoxCatcher boxes;
    std::unique_ptr<TFrmMain> w;
    {
        TDoorRoom full(0);
        w = Start(tmp);
    }
    const std::string told = "Diese Dateien des Programms wurden beim Start nicht in Ihre Ordner kopiert:\n"
                             "Das Wörterbuch der Messgrößen wurde nicht aus dem Programmordner übernommen. " +
                             WriteFailureText(w->Finidir + "MappingDB.db", ENOSPC);
    ASSERT_TRUE(WaitFor([&] { return boxes.Told(told); }, 5000))
        << (boxes.texts.empty() ? std::string("(no box)") : boxes.texts.back());
    EXPECT_FALSE(fs::exists(w->Finidir + "MappingDB.db"));
    w.reset();
    SetRegistryFile("");
}

// The program's start on a full disk (a real one): the files it could not copy into the user's
// folders are said in one box, each with its file and cause, once; the next start with room
// copies them and says nothing.
TEST(FrmMain, FilesTheStartCouldNotCopyAreSaidInOneBoxOnce)
{
    LiteTestApp();
    TempDir tmp;
    SetRegistryFile(tmp / "registry.ini");
    TSmallDisk disk(4 << 20);
    if (!disk.Ok()) GTEST_SKIP() << disk.Why();
    fs::create_directories(tmp / "prog/INI");
    fs::copy_file(fs::path(MV_BUILD_ROOT) / "INI/MappingDB.db", tmp / "prog/INI/MappingDB.db");
    TFrmMain::TStartOptions o;
    o.Args = {"MorvaneLite"};
    o.ConfigFolder = disk.Dir().string();
    o.ProgFolder = tmp.s() + "prog/";
    const std::string ini = disk.s() + "MorvaneLite/Ini/";
    fs::create_directories(ini);
    disk.FillLeaving(0);
    const std::string heading = "Diese Dateien des Programms wurden beim Start nicht in Ihre Ordner kopiert:";
    {
        TBoxCatcher boxes("FrmMain_StartCopiesFailed");
        auto w = std::make_unique<TFrmMain>(o);
        w->resize(913, 605);
        w->show();
        // after every call the start left for its event loop, and after what those left
        ASSERT_TRUE(WaitFor([&] { return boxes.Told(heading); }, 5000))
            << (boxes.texts.empty() ? std::string("(no box)") : boxes.texts.back());
        ASSERT_TRUE(TurnEventLoop());
        std::vector<std::string> copies;
        for (const std::string& t : boxes.texts)
            if (t.find("MappingDB.db") != std::string::npos) copies.push_back(t);
        EXPECT_EQ(copies, std::vector<std::string>{heading + "\nDas Wörterbuch der Messgrößen wurde nicht aus dem "
                                                             "Programmordner übernommen. " +
                                                   WriteFailureText(ini + "MappingDB.db", ENOSPC)});
        EXPECT_TRUE(FGlobal.StartFailures.empty());
        w.reset();
    }
    disk.Unfill();
    {
        TBoxCatcher boxes;
        auto w = std::make_unique<TFrmMain>(o);
        w->show();
        ASSERT_TRUE(TurnEventLoop());
        EXPECT_FALSE(boxes.Told(heading));
        EXPECT_TRUE(fs::exists(ini + "MappingDB.db"));
        w.reset();
    }
    SetRegistryFile("");
}

// A run log that could not take its lines (a full disk) cannot say so itself: who opens it ("l")
// is told how many are missing and why.
TEST(FrmMain, ARunLogThatLostLinesSaysSoWhenItIsOpened)
{
    TempDir tmp;
    SetRegistryFile(tmp / "registry.ini");
    auto w = Start(tmp);
    w->FDocumentOpener = tmp / "opener.sh";
    WriteFile(w->FDocumentOpener, "#!/bin/sh\nexit 0\n");
    fs::permissions(w->FDocumentOpener, fs::perms::owner_all);
    w->LogFromLibrary(nullptr, "before");
    {
        TDoorRoom full(0);
        w->LogFromLibrary(nullptr, "lost");
    }
    w->LogFromLibrary(nullptr, "after");
    TBoxCatcher boxes;
    QTest::keyClick(w.get(), 'l');
    ASSERT_TRUE(WaitFor([&] { return !boxes.texts.empty(); }, 5000));
    EXPECT_EQ(boxes.texts[0], "Der Logdatei fehlt 1 Zeile. " + WriteFailureText(w->FLogFileName, ENOSPC));
    const std::string log = RunLogText(*w);
    EXPECT_NE(log.find(": before\r\n"), std::string::npos);
    EXPECT_EQ(log.find("lost"), std::string::npos);
    EXPECT_NE(log.find(": after\r\n"), std::string::npos);
    SettleWindows(200);  // the opener's end
    SetRegistryFile("");
}

namespace {

// The main window on the settings folder `folder` (a small disk's), shown.
std::unique_ptr<TFrmMain> StartOn(const std::string& folder, const TempDir& tmp)
{
    LiteTestApp();
    TFrmMain::TStartOptions o;
    o.Args = {"MorvaneLite"};
    o.ConfigFolder = folder;
    o.ProgFolder = tmp.s() + "prog/";
    auto w = std::make_unique<TFrmMain>(o);
    w->resize(913, 605);
    w->show();
    return w;
}

// The options dialog ended with "OK" after the idle time-out was set to `idle`.
void SetIdleTimeoutInTheOptions(TFrmMain& w, const char* idle)
{
    QTimer::singleShot(50, [idle] {
        auto* dlg = qobject_cast<TFrmSettings*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        dlg->edtIdleTimeout->setText(QString::fromLatin1(idle));
        QTest::mouseClick(dlg->btnOk, Qt::LeftButton);
    });
    w.btnSettingsClick();
}

const TAddDeviceAnswers CFrmMainUsbStation{devtypNova, "USB", ipverV4, ctCCCI, "3", true, "21001299"};

} // namespace

// Changes of the settings made while their disk is full (a real one): a station added with the
// wizard and the idle time-out saved in the options are each told at once in a box (the file and
// the cause, in German), stay in the running program, and are written with the next change once
// there is room; a close that still finds no room says so again.
TEST(FrmMain, ASettingsSaveThatFailsIsToldAndWhatWasEnteredIsWrittenLater)
{
    TempDir tmp;
    SetRegistryFile(tmp / "registry.ini");
    TSmallDisk disk(4 << 20);
    if (!disk.Ok()) GTEST_SKIP() << disk.Why();
    auto w = StartOn(disk.Dir().string(), tmp);
    ASSERT_TRUE(WaitFor([&] { return w->FActiveCheck == 0 && w->FReadObjectPropsDone; }, 5000));
    const std::string file = w->FFN;
    const std::string before = Slurp(file);
    const std::string notSaved = "Die Einstellungen wurden nicht gespeichert. " + WriteFailureText(file, ENOSPC);
    TBoxCatcher boxes("FrmMain_SettingsNotSaved");
    const auto toldSince = [&boxes](size_t from, const std::string& start) {
        return WaitFor([&] {
            for (size_t i = from; i < boxes.texts.size(); ++i)
                if (boxes.texts[i].starts_with(start)) return true;
            return false;
        }, 5000);
    };
    // The program's own word of a failed save, which the box follows.
    size_t failedSaves = 0;
    w->Settings().OnSaveFailed = [&failedSaves, told = w->Settings().OnSaveFailed](const std::string& why) {
        ++failedSaves;
        told(why);
    };
    disk.FillLeaving(0);
    w->SetAddDeviceWizard([](TFrmMain&) { return std::optional<TAddDeviceAnswers>(CFrmMainUsbStation); });
    w->btnAddStation->click();
    ASSERT_TRUE(toldSince(0, notSaved)) << (boxes.texts.empty() ? std::string("(no box)") : boxes.texts.back());
    EXPECT_EQ(w->FStatList.size(), 1u);
    size_t seen = boxes.texts.size();
    SetIdleTimeoutInTheOptions(*w, "123");
    ASSERT_TRUE(toldSince(seen, notSaved)) << (boxes.texts.empty() ? std::string("(no box)") : boxes.texts.back());
    EXPECT_EQ(w->FSettings.FIdleTimeout, 123);
    EXPECT_EQ(Slurp(file), before);
    // room again: the next change writes all that was entered
    disk.Unfill();
    const size_t failedBefore = failedSaves;
    SetIdleTimeoutInTheOptions(*w, "124");
    std::string now = Slurp(file);
    EXPECT_NE(now.find("ID=\"21001299\""), std::string::npos) << now;
    EXPECT_NE(now.find("<IdleTimeout>124</IdleTimeout>"), std::string::npos) << now;
    // (the options' OK returns after the save: its word is in by then)
    EXPECT_EQ(failedSaves, failedBefore) << "a save that succeeded was told as failed";
    EXPECT_FALSE(w->Settings().Unsaved());
    // full again: the close says it once more
    disk.FillLeaving(0);
    SetIdleTimeoutInTheOptions(*w, "125");
    seen = boxes.texts.size();
    EXPECT_TRUE(CloseAfterStart(*w));
    EXPECT_TRUE(toldSince(seen, "Die Einstellungen konnten auch beim Schließen nicht gespeichert werden. " +
                                    WriteFailureText(file, ENOSPC)))
        << (boxes.texts.empty() ? std::string("(no box)") : boxes.texts.back());
    w.reset();
    now = Slurp(file);
    EXPECT_NE(now.find("<IdleTimeout>124</IdleTimeout>"), std::string::npos) << now;
    disk.Unfill();
    SetRegistryFile("");
}

// A station added with the wizard is in the settings file once the user ends the wizard, before
// the device ever answered: a program ended then keeps it.
TEST(FrmMain, AStationAddedWithTheWizardIsWrittenAtOnce)
{
    TempDir tmp;
    SetRegistryFile(tmp / "registry.ini");
    auto w = Start(tmp);
    w->SetAddDeviceWizard([](TFrmMain&) { return std::optional<TAddDeviceAnswers>(CFrmMainUsbStation); });
    w->btnAddStation->click();
    ASSERT_EQ(w->FStatList.size(), 1u);
    const std::string now = Slurp(w->FFN);
    EXPECT_NE(now.find("ID=\"21001299\""), std::string::npos) << now;
    SetRegistryFile("");
}

// A damaged settings file that cannot be kept beside (all 999 numbered back-up names taken) stays
// as it is, on a nearly full disk too: the start says so, and neither a change nor the close writes
// new settings over it.
TEST(FrmMain, ADamagedSettingsFileThatCannotBeKeptIsNeverWrittenOver)
{
    TempDir tmp;
    SetRegistryFile(tmp / "registry.ini");
    TSmallDisk disk(8 << 20);
    if (!disk.Ok()) GTEST_SKIP() << disk.Why();
    const fs::path lite = disk.Dir() / "MorvaneLite";
    fs::create_directories(lite);
    const std::string damaged = "<?xml version=\"1.0\"?><MvSettings><Stations><Stat ID=\"7\"><IP>10.1.2.3</IP>";
    WriteFile(lite / "MorvaneLite.xml", damaged);
    for (int n = 1; n <= 999; ++n)
        WriteFile(lite / (n == 1 ? std::string("MorvaneLite.~xml") : "MorvaneLite_" + std::to_string(n) + ".~xml"), "b");
    disk.FillLeaving(64 << 10);
    TBoxCatcher boxes;
    auto w = StartOn(disk.Dir().string(), tmp);
    const std::string told = "Die Einstellungsdatei " + (lite / "MorvaneLite.xml").string() + " ist beschädigt";
    ASSERT_TRUE(WaitFor([&] { return boxes.Told(told); }, 5000))
        << (boxes.texts.empty() ? std::string("(no box)") : boxes.texts.back());
    for (const std::string& t : boxes.texts)
        if (t.starts_with(told)) {
            EXPECT_NE(t.find("bleibt, wie sie ist"), std::string::npos) << t;
        }
    EXPECT_EQ(Slurp(lite / "MorvaneLite.xml"), damaged);
    SetIdleTimeoutInTheOptions(*w, "123");
    EXPECT_TRUE(CloseAfterStart(*w));
    w.reset();
    EXPECT_EQ(Slurp(lite / "MorvaneLite.xml"), damaged);
    EXPECT_EQ(Slurp(lite / "MorvaneLite_999.~xml"), "b");
    SetRegistryFile("");
}

// Another user's lock on the run log (a reader's, held long) never holds the window up: the lines
// and the close go on at once, each line whole in the file while the lock is still held. (Each
// line waited some 3.7 s for such a lock, far beyond the bound here.)
TEST(FrmMain, AnotherUsersLockOnTheRunLogNeverHoldsTheWindowUp)
{
    TempDir tmp;
    SetRegistryFile(tmp / "registry.ini");
    auto w = Start(tmp);
    w->LogFromLibrary(nullptr, "before the lock");
    const std::string logName = w->FLogFileName;
    const int reader = ::open(logName.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::flock(reader, LOCK_SH | LOCK_NB), 0);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 3; ++i) w->LogFromLibrary(nullptr, "under the lock " + std::to_string(i));
    w.reset();
    const qint64 ms = t.elapsed();
    const std::string log = Slurp(logName);
    ::close(reader);
    EXPECT_LT(ms, 2000) << "the window waited for another user's lock";
    for (int i = 0; i < 3; ++i) EXPECT_NE(log.find(": under the lock " + std::to_string(i) + "\r\n"), std::string::npos) << i;
    EXPECT_NE(log.find(": Main: FormDestroy End\r\n"), std::string::npos) << log;
    SetRegistryFile("");
}

// A log folder that is a link is not looked through at the start's clean-up: an old run log in
// the folder it names stays (the name ends in "/", with which a plain open follows the link).
TEST(FrmMain, ALinkedLogFolderKeepsItsOldRunLogs)
{
    TempDir tmp;
    const fs::path settings = tmp.dir / "s", away = tmp.dir / "away", old = away / "litelog_240101_120000.log";
    fs::create_directories(settings);
    fs::create_directories(away);
    WriteFile(old, "x");
    const timespec past[2] = {{time(nullptr) - 50 * 86400, 0}, {time(nullptr) - 50 * 86400, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, old.c_str(), past, 0), 0);
    fs::create_directory_symlink(away, settings / "Log");
    {
        auto w = Start(tmp, {}, false, {"-settings", settings.string()});
        EXPECT_EQ(w->FLogDir, settings.string() + "/Log/");
    }
    EXPECT_TRUE(fs::exists(old));
}

TEST(FrmMain, TheBusyOverlayCountsWork)
{
    TempDir tmp;
    auto w = Start(tmp);
    w->SetWork(nullptr, "Lade", true, false);
    w->SetWork(nullptr, "Lade 2", true, false);
    EXPECT_TRUE(w->lyt1->isVisible());
    EXPECT_EQ(w->txtLoadLarge->text(), QStringLiteral("Lade 2"));
    w->SetWork(nullptr, {}, false, false);
    EXPECT_TRUE(w->lyt1->isVisible());
    w->SetWork(nullptr, {}, false, false);
    EXPECT_FALSE(w->lyt1->isVisible());
    w->SetWork(nullptr, {}, false, false);  // never below 0
    EXPECT_EQ(w->Fworkcount.load(), 0);
    w->SetWork(nullptr, "x", true, false);
    w->SetWork(nullptr, {}, true, true);  // Clear
    EXPECT_EQ(w->Fworkcount.load(), 0);
    EXPECT_FALSE(w->lyt1->isVisible());
}
