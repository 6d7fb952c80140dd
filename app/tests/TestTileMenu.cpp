// The tile menu, adding a station and deleting a device, driven offscreen: the menu's entries by
// device kind, transport and offline state; the gear's right button; the records a finished
// wizard gives; deleting with and without the confirmation and what it removes (tile, settings
// entry, data folder only inside the data folder, stored login, known-hosts line).
#include "CredStore.h"
#include "DPAPIunit.h"
#include "FrmMain.h"
#include "LiteTestApp.h"
#include "MvLoopbackPeer.h"
#include "MvQtTestSupport.h"
#include "MvSmallDisk.h"
#include "MvQtText.h"
#include "frmDeleteDevice.h"
#include "FrmSSHInit.h"
#include "FrmWizard.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QTimer>
#include <QToolButton>

#include <cerrno>
#include <filesystem>

using namespace mv;
using namespace mv::test;
namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary folder, and the protect key file and the credential file are
// pointed into it, so logins stored here stay apart from those of other tests. Both names must be
// set before a test stores a login or starts the main window.
struct TileMenu : ::testing::Test {
    TempDir tmp{"tilemenu"};
    void SetUp() override
    {
        LiteTestApp();
        SetProtectKeyFile(tmp / "protect.key");
        SetCredentialFile(tmp / "credentials.dat");
    }
    void TearDown() override
    {
        // A message box left open by a failed test would be found by the next one, as several
        // tests scan all top-level widgets for a visible box.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w)) delete w;
        // Both names are reset here because `tmp`, which holds the files, is destroyed with the
        // fixture right after TearDown.
        SetCredentialFile("");
        SetProtectKeyFile("");
    }
    // Presses the gear of `tile` with `button` and answers whether the menu opened.
    static bool PressGear(TFrmMain& w, TStation* tile, Qt::MouseButton button)
    {
        // Press and release are sent separately because the menu has to open on the press alone;
        // the wait sits between the two.
        QTest::mousePress(tile->lytSetup, button);
        // A left press returns as soon as the menu shows, within at most 2000 ms. For another
        // button the expected result is that nothing opens, so the full wait is spent, and it is
        // kept to 100 ms.
        const bool open = WaitFor([&] { return w.pmSetup->isVisible(); }, button == Qt::LeftButton ? 2000 : 100);
        QTest::mouseRelease(tile->lytSetup, button);
        return open;
    }
    static std::string SettingsText(TFrmMain& w)
    {
        // The settings are saved first, so that the text read back shows the current station list
        // and not that of the last save.
        w.Settings().Save();
        return Slurp(w.FFN);
    }
};

// The stations of the table: kind (DevType), address, port, serial, transport.
std::string MenuStation(const std::string& sn, const std::string& ip, int devType, bool serial, int conType)
{
    // An empty address makes an offline station and gets port 0; others get 5040. A true flag is
    // written as -1, not 1.
    return Station(sn, ip, ip.empty() ? "0" : "5040",
                   "<Serial>" + std::string(serial ? "-1" : "0") + "</Serial><ConType>" + std::to_string(conType) +
                       "</ConType><DevType>" + std::to_string(devType) + "</DevType>");
}

} // namespace

// One station is made per table row, and the gear of each is pressed in turn. All rows share one
// menu object, so a state left over from the previous tile would show up as a wrong entry in the
// next row.
TEST_F(TileMenu, EntriesFollowTheTilesKindTransportAndOfflineState)
{
    struct Case {
        const char* Name;
        TDevType Kind;
        std::string IP;
        bool Serial;
        TConType Con;
        bool UpdateEnabled, StreamVisible, UserVisible, CalibVisible;
    };
    // The user list follows the transport: the Nova and Veltris rows differ from their CCCI twins
    // only there. Stream data needs a Nova kind reached over the network, so the serial Nova and
    // both Veltris rows lack it. The offline row uses ctSSH on purpose: the missing address alone
    // must be enough to take the user entry away.
    const std::vector<Case> cases = {
        {"Nova CCCI", devtypNova, "127.0.0.1", false, ctCCCI, true, true, false, true},
        {"Nova SSH", devtypNova, "127.0.0.1", false, ctSSH, true, true, true, true},
        {"Nova KE", devtypNovaKE, "127.0.0.1", false, ctCCCI, true, true, false, true},
        {"Tovik", devtypNovaTovik, "127.0.0.1", false, ctCCCI, true, true, false, true},
        {"serial Nova", devtypNova, "USB", true, ctCCCI, true, false, false, true},
        {"Veltris CCCI", devtypVeltris, "127.0.0.1", false, ctCCCI, true, false, false, true},
        {"Veltris SSH", devtypVeltris, "127.0.0.1", false, ctSSH, true, false, true, true},
        {"offline", devtypNova, "", false, ctSSH, false, false, false, false},
    };
    // Row i becomes serial number 100 + i, and the tiles are expected in the same order, so
    // FStatList[i] belongs to cases[i] below.
    std::string stations;
    for (size_t i = 0; i < cases.size(); ++i)
        stations += MenuStation(std::to_string(100 + i), cases[i].IP, cases[i].Kind, cases[i].Serial, cases[i].Con);
    auto w = Start(tmp, stations);
    ASSERT_EQ(w->FStatList.size(), cases.size());
    // Order of the entries as the menu shows them.
    const QList<QAction*> entries = w->pmSetup->actions();
    // The count is asserted, not just expected, because the fixed indexes used below, up to
    // entries[5], would otherwise run past the list.
    ASSERT_EQ(entries.size(), 6);
    const QStringList captions = {QString::fromUtf8("Station löschen"), QStringLiteral("Streamdaten"),
                                  QStringLiteral("Kalibrierung"), QStringLiteral("Firmware updaten"),
                                  QStringLiteral("Benutzer bearbeiten"), QStringLiteral("Online Diagnose")};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(entries[i]->text(), captions[i]);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Name);
        TStation* tile = w->FStatList[i];
        ASSERT_TRUE(PressGear(*w, tile, Qt::LeftButton));
        EXPECT_EQ(w->FActivePanel, tile);
        EXPECT_EQ(w->actUpdateFW->isEnabled(), c.UpdateEnabled);
        EXPECT_EQ(w->MIOldStyle->isVisible(), c.StreamVisible);
        EXPECT_EQ(w->actEdtUser->isVisible(), c.UserVisible);
        EXPECT_EQ(w->actShowCalib->isVisible(), c.CalibVisible);
        EXPECT_TRUE(w->actDeleteStation->isVisible() && w->actDeleteStation->isEnabled());
        // The status entry has no column of its own: like the firmware update it is greyed only
        // for the offline tile.
        EXPECT_EQ(w->actStatus->isEnabled(), c.UpdateEnabled);
        EXPECT_EQ(w->actEdtUser->isEnabled(), c.UserVisible);
        // Greyed, the entry says why: the user list is reached over SSH only.
        EXPECT_EQ(entries[4]->isEnabled(), c.UserVisible);
        if (!c.UserVisible) {
            EXPECT_TRUE(entries[4]->toolTip().contains(QStringLiteral("nur bei einer Station mit Port 22")))
                << FromQ(entries[4]->toolTip());
        }
        // Index 1 is the "Nova SSH" row, so this picture depends on the order of the table.
        if (i == 1) { EXPECT_TRUE(SaveScreenshot(*w->pmSetup, "TileMenu_NovaSSH")); }
        if (c.IP.empty()) { EXPECT_TRUE(SaveScreenshot(*w->pmSetup, "TileMenu_Offline")); }
        // Without hiding, the next PressGear would find the menu still visible and report success
        // even if the press had done nothing.
        w->pmSetup->hide();
    }
    // The gear lit by the pointer when the menu took it is dark again once the menu has gone.
    TStation* lit = w->FStatList[0];
    ASSERT_TRUE(PressGear(*w, lit, Qt::LeftButton));
    // No real pointer hovers over the gear in an offscreen run, so the hover attribute is set by
    // hand while the menu is open; hiding the menu has to clear it.
    lit->lytSetup->setAttribute(Qt::WA_UnderMouse, true);
    w->pmSetup->hide();
    EXPECT_FALSE(lit->lytSetup->underMouse());
    // A right press neither opens the menu nor changes the tile in use.
    TStation* inUse = w->FActivePanel;
    EXPECT_FALSE(PressGear(*w, w->FStatList[0], Qt::RightButton));
    EXPECT_EQ(w->FActivePanel, inUse);
}

// Each answer is checked twice: once through DeviceRecFromWizard directly, with a known number
// generator, and once through the add button with the wizard replaced by a function. The stations
// pile up in one window, and the saved settings are read at the end.
TEST_F(TileMenu, AFinishedWizardAddsAStationWithTheRecordItAnswered)
{
    struct Case {
        const char* Name;
        TAddDeviceAnswers In;
        // True if the typed serial number must survive; false if a generated one has to take its
        // place.
        bool KeepsSN;
    };
    TAddDeviceAnswers net{devtypNova, "192.168.1.20", ipverV4, ctSSH, "22", false, "21001234"};
    TAddDeviceAnswers noSN{devtypNovaKE, "fe80::1", ipverV6, ctCCCI, "5040", false, ""};
    TAddDeviceAnswers letters{devtypNova, "10.0.0.1", ipverV4, ctCCCI, "5040", false, "21A01"};
    TAddDeviceAnswers huge{devtypNova, "10.0.0.2", ipverV4, ctCCCI, "5040", false, "99999999999"};
    TAddDeviceAnswers offline{devtypNova, "", ipverV4, ctCCCI, "0", false, ""};
    TAddDeviceAnswers usb{devtypNova, "USB", ipverV4, ctCCCI, "3", true, "21001299"};
    // The serial number is kept only if it is a number that fits uint32_t. "21A01" contains a
    // letter and "99999999999" is above 4294967295, so both get a generated number, just like the
    // two empty ones.
    const std::vector<Case> cases = {{"network", net, true},         {"no serial number", noSN, false},
                                     {"letters", letters, false},    {"too long", huge, false},
                                     {"offline", offline, false},    {"USB", usb, true}};
    auto w = Start(tmp);
    std::optional<TAddDeviceAnswers> next;
    // The function captures `next` by reference, so each click gets whatever it holds at that
    // moment. An empty optional stands for an aborted wizard.
    w->SetAddDeviceWizard([&](TFrmMain&) { return next; });
    EXPECT_TRUE(w->btnAddStation->isEnabled());
    // An aborted wizard adds nothing.
    next.reset();
    w->btnAddStation->click();
    EXPECT_TRUE(w->FStatList.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The generator is passed in and returns 777, so a replaced serial number can be told from
        // a kept one. "21A01" must give 777, not the 21 that a lenient conversion would read.
        const TDeviceRec rec = DeviceRecFromWizard(c.In, [] { return 777u; });
        // std::stoul runs only in the rows that keep their number; for an empty text it would
        // throw.
        EXPECT_EQ(rec.SN, c.KeepsSN ? static_cast<uint32_t>(std::stoul(c.In.SerialNr)) : 777u);
        EXPECT_EQ(rec.ParaPort, "80");
        EXPECT_FALSE(rec.useHTTPS);
        EXPECT_EQ(rec.IP, c.In.ip);
        EXPECT_EQ(rec.Port, c.In.port);
        EXPECT_TRUE(rec.Anlage.empty() && rec.Feld.empty() && rec.Geraet.empty());
        next = c.In;
        const size_t before = w->FStatList.size();
        w->btnAddStation->click();
        ASSERT_EQ(w->FStatList.size(), before + 1);
        TStation* t = w->FStatList.back();
        EXPECT_EQ(t->FIP, c.In.ip);
        EXPECT_EQ(t->FConType, c.In.ConType);
        EXPECT_EQ(t->FIsSerial, c.In.IsSerial);
        EXPECT_EQ(t->IsOffline(), c.In.ip.empty());
        // The button path uses its own generator, so for a replaced number only the upper bound
        // can be checked, not the value.
        if (c.KeepsSN) { EXPECT_EQ(t->FSN, rec.SN); }
        else EXPECT_LT(t->FSN, 1000000u);
    }
    // The numbers are random, so a single draw would prove little about the bound; fifty make a
    // slip more likely to show.
    for (int i = 0; i < 50; ++i) EXPECT_LT(RandomStationSN(), 1000000u);
    const std::string xml = SettingsText(*w);
    EXPECT_NE(xml.find("<IP>192.168.1.20</IP>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("ID=\"21001234\""), std::string::npos);
    // The search text includes the line breaks and the indentation, so it also proves that
    // address, port and serial flag stand next to each other in one station's entry and were not
    // gathered from different ones.
    EXPECT_NE(xml.find("<IP>USB</IP>\n      <Port>3</Port>\n      <Serial>-1</Serial>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<IP></IP>\n      <Port>0</Port>"), std::string::npos) << xml;
    EXPECT_TRUE(SaveScreenshot(*w, "TileMenu_AddedStations"));
}

// All stations, folders, logins and host lines are set up before the first deletion. A deletion
// that takes too much therefore also breaks a later row that expects its own things to be still
// there.
TEST_F(TileMenu, DeletingRemovesWhatTheAnswerAsksForAndNothingOutsideTheDataFolder)
{
    struct Case {
        const char* Name;
        std::string SN;
        std::string IP;  // empty: an offline tile
        TConType Con;
        TDeleteDeviceAnswer Answer;
        bool TileGone, DataGone, LoginGone, HostLineGone;
        bool Asked;
        const char* Box = nullptr;  // an offline tile's question, answered with this button
    };
    // The fields are the answer itself, then the data box, then the login box. `no` has both boxes
    // ticked, which shows that ticks count for nothing once the answer is Nein.
    const TDeleteDeviceAnswer no{false, true, true}, yesAll{true, true, true}, yesNone{true, false, false};
    // The known-hosts line goes with any confirmed SSH deletion, even with both boxes cleared.
    // Over CCCI the login and the host line stay although all is ticked. The offline rows are
    // asked through a message box, so their Answer is not used; the "Ja" row carries `no` to show
    // that. Number 0 names no single device's folder, so data/0 stays while its tile goes.
    const std::vector<Case> cases = {
        {"Nein changes nothing", "5001", "10.0.0.1", ctSSH, no, false, false, false, false, true},
        {"SSH, boxes cleared", "5002", "10.0.0.2", ctSSH, yesNone, true, false, false, true, true},
        {"SSH, all ticked", "5003", "10.0.0.3", ctSSH, yesAll, true, true, true, true, true},
        {"CCCI keeps the known hosts", "5004", "10.0.0.4", ctCCCI, yesAll, true, true, false, false, true},
        {"offline: Nein keeps it", "5005", "", ctCCCI, no, false, false, false, false, false, "Nein"},
        {"offline: Ja removes the tile, its data stays", "5007", "", ctCCCI, no, true, false, false, false, false, "Ja"},
        {"serial number 0 keeps the data folder", "0", "10.0.0.6", ctCCCI, yesAll, true, false, false, false, true},
    };
    std::string stations;
    for (const Case& c : cases)
        stations += Station(c.SN, c.IP, c.IP.empty() ? "0" : "22", "<ConType>" + std::to_string(c.Con) + "</ConType>");
    auto w = Start(tmp, stations);
    ASSERT_EQ(w->FStatList.size(), cases.size());
    std::string hosts;
    for (const Case& c : cases) {
        if (!c.IP.empty()) hosts += c.IP + ":22=AA:BB\r\n";
        fs::create_directories(fs::u8path(w->FDataDir) / c.SN / "Recorder");
        WriteFile(fs::u8path(w->FDataDir) / c.SN / "Recorder" / "x.rec", "data");
        if (!c.IP.empty()) { ASSERT_TRUE(StoreCredential(CredentialTarget(c.IP, 22), "u", "p")); }
    }
    WriteFile(fs::u8path(w->Finidir) / "Hash", hosts);
    // This copy keeps the tiles in step with the table; FStatList itself gets shorter with each
    // deletion, so its index i would soon mean another station.
    std::vector<TStation*> tiles = w->FStatList;
    int asked = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Name);
        std::string shownIpPort;
        bool shownSSH = false;
        // Set anew in each round, because it captures that round's locals and its answer by
        // reference.
        w->FAskDeleteDevice = [&](const std::string& ipPort, bool ssh) {
            ++asked;
            shownIpPort = ipPort;
            shownSSH = ssh;
            return c.Answer;
        };
        const int askedBefore = asked;
        // The action has no tile argument: it works on FActivePanel, which a press on the gear
        // would normally set.
        w->FActivePanel = tiles[i];
        std::string boxText;
        QPushButton* boxDefault = nullptr;
        QTimer answer;
        // The question for an offline tile is a message box that holds up trigger() until it is
        // answered. The answer must therefore come from a timer that fires inside the box's own
        // event loop.
        if (c.Box) {
            answer.setInterval(10);
            QObject::connect(&answer, &QTimer::timeout, [&] {
                for (QWidget* x : QApplication::topLevelWidgets())
                    if (auto* b = qobject_cast<QMessageBox*>(x); b && b->isVisible()) {
                        // Stopped first, so that events handled during the screenshot or the click
                        // cannot run this answer a second time.
                        answer.stop();
                        boxText = FromQ(b->text());
                        // The button's caption is checked here, while the box exists. After
                        // trigger() the pointer is only tested for null and must not be followed.
                        boxDefault = b->defaultButton();
                        if (boxDefault) { EXPECT_EQ(boxDefault->text(), QStringLiteral("Nein")); }
                        EXPECT_TRUE(SaveScreenshot(*b, "TileMenu_DeleteOfflineStation"));
                        for (QAbstractButton* btn : b->buttons())
                            if (btn->text() == QString::fromUtf8(c.Box)) btn->click();
                    }
            });
            answer.start();
        }
        w->actDeleteStation->trigger();
        // Exactly one question for a tile with an address, and none through this hook for an
        // offline one.
        EXPECT_EQ(asked - askedBefore, c.Asked ? 1 : 0);
        if (c.Box) {
            EXPECT_TRUE(boxDefault);
            EXPECT_EQ(boxText, "Soll die Station " + c.SN +
                                   " wirklich gelöscht werden?\r\n\r\nIhre Messdaten im Datenordner bleiben erhalten.");
        }
        if (c.Asked) {
            EXPECT_EQ(shownIpPort, c.IP + ":22");
            EXPECT_EQ(shownSSH, c.Con == ctSSH);
        }
        // Only the pointer value is compared. The tile may already be destroyed at this point, so
        // it must not be dereferenced.
        const bool inList = std::find(w->FStatList.begin(), w->FStatList.end(), tiles[i]) != w->FStatList.end();
        EXPECT_EQ(inList, !c.TileGone);
        // Both sides are truth values: for 5002 the text ID="5002" must be missing exactly when
        // the tile is gone. SettingsText saves first, so this checks the list as it is now.
        EXPECT_EQ(SettingsText(*w).find("ID=\"" + c.SN + "\"") == std::string::npos, c.TileGone);
        EXPECT_EQ(fs::exists(fs::u8path(w->FDataDir) / c.SN), !c.DataGone);
        if (!c.IP.empty()) {
            std::string u, p;
            EXPECT_EQ(ReadCredential(CredentialTarget(c.IP, 22), u, p), !c.LoginGone);
            EXPECT_EQ(Slurp(fs::u8path(w->Finidir) / "Hash").find(c.IP + ":22=") == std::string::npos, c.HostLineGone);
        }
        if (c.TileGone) tiles[i] = nullptr;
    }
    // The last row deletes the tile in use, so no pointer to it may remain.
    EXPECT_EQ(w->FActivePanel, nullptr);
}

// A login the user asked to delete that stays stored (a full disk) is said with its cause.
TEST_F(TileMenu, ALoginThatCannotBeDeletedIsSaidWithItsCause)
{
    auto w = Start(tmp, Station("5009", "10.0.0.9", "22", "<ConType>" + std::to_string(ctSSH) + "</ConType>"));
    ASSERT_EQ(w->FStatList.size(), 1u);
    ASSERT_TRUE(StoreCredential(CredentialTarget("10.0.0.9", 22), "u", "p"));
    // Only the login box is ticked, so the one thing asked for besides the tile is the removal of
    // the stored login.
    w->FAskDeleteDevice = [](const std::string&, bool) { return TDeleteDeviceAnswer{true, false, true}; };
    w->FActivePanel = w->FStatList[0];
    std::vector<std::string> boxes;
    // The timer keeps running and closes every box it sees, noting its text. The wanted message is
    // then found even if others come before it, and none of them can block trigger().
    QTimer catcher;
    catcher.setInterval(10);
    QObject::connect(&catcher, &QTimer::timeout, [&] {
        for (QWidget* x : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(x); b && b->isVisible()) {
                boxes.push_back(FromQ(b->text()));
                b->done(QMessageBox::Ok);
            }
    });
    catcher.start();
    {
        // The inner block limits the full disk to the deletion itself; it is over before the login
        // is read back below.
        TDoorRoom full(0);
        w->actDeleteStation->trigger();
    }
    // The expected text is built with the same WriteFailureText the program's message must match,
    // here for ENOSPC on the credential file.
    const std::string told = "Die Anmeldung für 10.0.0.9:22 wurde nicht gelöscht. " +
                             WriteFailureText(GetCredentialFile(), ENOSPC);
    // The message may come after trigger() has returned, so it is waited for. On failure the last
    // text seen is printed.
    EXPECT_TRUE(WaitFor([&] { return std::find(boxes.begin(), boxes.end(), told) != boxes.end(); }, 5000))
        << (boxes.empty() ? std::string("(no box)") : boxes.back());
    std::string u, p;
    // A failed write must leave the credential file usable: the old login can still be read.
    EXPECT_TRUE(ReadCredential(CredentialTarget("10.0.0.9", 22), u, p));
}

// DeleteStationDataFolder is called directly, without a window. It has to refuse anything that is
// not a real folder of its own in the data folder, and each refusal has to give a reason.
TEST_F(TileMenu, TheDataFolderOfADeletedDeviceMustLieInsideTheDataFolder)
{
    const fs::path data = tmp.dir / "data";
    const fs::path outside = tmp.dir / "outside";
    fs::create_directories(data / "7001" / "Event");
    fs::create_directories(outside / "keep");
    WriteFile(outside / "keep" / "k.txt", "k");
    // 7002 is a link inside the data folder whose target lies outside. 7003 points to a folder
    // inside it and is refused all the same: a link is not followed, wherever it leads.
    fs::create_symlink(outside, data / "7002");
    fs::create_directories(data / "real");
    fs::create_symlink(data / "real", data / "7003");
    struct Case {
        const char* Name;
        std::string Data;
        uint32_t SN;
        bool Ok;
        std::string Gone;  // relative to the temporary folder; empty: nothing goes
    };
    // The first row ends the data folder with a slash and the others do not, so both spellings are
    // covered. A missing folder such as 7009 counts as success, since there is nothing left to
    // delete, while an empty data folder name is an error.
    const std::vector<Case> cases = {
        {"a folder inside", data.string() + "/", 7001, true, "data/7001"},
        {"a link to elsewhere", data.string(), 7002, false, ""},
        {"a link inside", data.string(), 7003, false, ""},
        {"serial number 0", data.string(), 0, false, ""},
        {"no data folder", "", 7001, false, ""},
        {"missing folder", data.string(), 7009, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string why;
        EXPECT_EQ(DeleteStationDataFolder(c.Data, c.SN, why), c.Ok) << why;
        if (!c.Ok) { EXPECT_FALSE(why.empty()); }
        if (!c.Gone.empty()) { EXPECT_FALSE(fs::exists(tmp.dir / c.Gone)); }
    }
    // Neither the link targets nor their content may have been touched, and the refused link
    // itself is still in place.
    EXPECT_TRUE(fs::exists(outside / "keep" / "k.txt"));
    EXPECT_TRUE(fs::is_symlink(data / "7002"));
    EXPECT_TRUE(fs::exists(data / "real"));
}

// Here the real dialog runs instead of a replaced FAskDeleteDevice, so its starting state is
// checked along with the effect of its buttons.
TEST_F(TileMenu, TheDeleteDialogAsksAndShowsTheLoginBoxOnlyForSSH)
{
    auto w = Start(tmp, Station("6001", "10.1.1.1", "22", "<ConType>1</ConType>") +
                            Station("6002", "USB", "4", "<Serial>-1</Serial><ConType>0</ConType>"));
    WriteFile(fs::u8path(w->Finidir) / "Hash", "10.1.1.1:22=AA\r\nother:22=BB\r\n");
    ASSERT_TRUE(StoreCredential(CredentialTarget("10.1.1.1", 22), "u", "p"));
    struct Step {
        size_t Tile;
        bool LoginShown;
        QString Text;
        bool PressYes;
    };
    // Tile 1 comes first and is answered with Nein, so the list stays whole. If tile 0 were
    // deleted first, index 1 would no longer exist and at() would throw.
    const std::vector<Step> steps = {{1, false, QStringLiteral("USB:4"), false},
                                     {0, true, QStringLiteral("10.1.1.1:22"), true}};
    for (const Step& s : steps) {
        bool seen = false;
        // The dialog blocks trigger(), so its answer is queued beforehand and runs in the event
        // loop. It may start before the dialog is up, hence the polling: 400 rounds of 5 ms, about
        // two seconds at most.
        QTimer::singleShot(0, [&] {
            for (int i = 0; i < 400 && !seen; ++i) {
                if (auto* d = qobject_cast<TformDeleteDevice*>(QApplication::activeModalWidget())) {
                    seen = true;
                    EXPECT_EQ(d->windowTitle(), QStringLiteral("Delete"));
                    EXPECT_EQ(d->txtIPPort->text(), s.Text);
                    EXPECT_EQ(d->cbxDeleteLoginData->isVisible(), s.LoginShown);
                    // The login box comes already ticked where it is shown and stays unticked
                    // where it is hidden. The box for the measured data is never preset, so losing
                    // data takes a deliberate tick.
                    EXPECT_EQ(d->cbxDeleteLoginData->isChecked(), s.LoginShown);
                    EXPECT_FALSE(d->cbxDeleteDevData->isChecked());
                    EXPECT_TRUE(SaveScreenshot(*d, s.LoginShown ? "DeleteDevice_SSH" : "DeleteDevice_USB"));
                    (s.PressYes ? d->btnYes : d->btnNo)->click();
                    return;
                }
                QTest::qWait(5);
            }
        });
        w->FActivePanel = w->FStatList.at(s.Tile);
        w->actDeleteStation->trigger();
        EXPECT_TRUE(seen);
    }
    // "Nein" on the USB tile, "Ja" on the SSH tile with the login box as it came.
    ASSERT_EQ(w->FStatList.size(), 1u);
    EXPECT_EQ(w->FStatList[0]->FIP, "USB");
    std::string u, p;
    EXPECT_FALSE(ReadCredential(CredentialTarget("10.1.1.1", 22), u, p));
    // Only the line of the deleted address and port is cut out; the other one keeps its text and
    // its line ending.
    EXPECT_EQ(Slurp(fs::u8path(w->Finidir) / "Hash"), "other:22=BB\r\n");
}

// "Gerät Hinzufügen" runs the add-device wizard: aborted it adds nothing, the offline path adds
// an offline tile.
TEST_F(TileMenu, AddingAStationRunsTheWizard)
{
    auto w = Start(tmp);
    ASSERT_TRUE(w->btnAddStation->isEnabled());
    // The aborted run comes first, so the expected counts are 0 and then 1 in the same window.
    for (bool finish : {false, true}) {
        SCOPED_TRACE(finish);
        bool seen = false;
        // Queued before the click, because the modal wizard keeps click() from returning until one
        // of these buttons has closed it.
        QTimer::singleShot(0, [&] {
            for (int i = 0; i < 400 && !seen; ++i) {
                if (auto* wz = qobject_cast<TFormAddDevice*>(QApplication::activeModalWidget())) {
                    seen = true;
                    if (!finish) {
                        wz->pnlAbort->click();
                        return;
                    }
                    // One step leads from the first page to the choice of the offline device; with
                    // that chosen, OK finishes the wizard without asking for an address.
                    wz->pnlNext->click();
                    wz->rbOfflineDevice->setChecked(true);
                    EXPECT_TRUE(SaveScreenshot(*wz, "TileMenu_AddWizard"));
                    wz->pnlOK->click();
                    return;
                }
                QTest::qWait(5);
            }
        });
        w->btnAddStation->click();
        EXPECT_TRUE(seen);
        ASSERT_EQ(w->FStatList.size(), finish ? 1u : 0u);
    }
    EXPECT_TRUE(w->FStatList[0]->IsOffline());
    // No connection type was picked on this path, so this is the one the wizard gives by default.
    EXPECT_EQ(w->FStatList[0]->FConType, ctSSH);
    EXPECT_LT(w->FStatList[0]->FSN, 1000000u);
}

// "Para" of a Veltris tile: the web page's content in the main window with the tile's address,
// web port, HTTPS flag and pinned fingerprint and the page of "-Velt"; closing the main window
// brings the tiles back. Without the page window the click says so.
TEST_F(TileMenu, TheVeltrisParaButtonShowsItsWebPageWithTheTilesPin)
{
    const std::string pin(64, 'a');
    // Two characters, a colon and 62 more: without the colon, in lower case, these are the 64
    // letters of `pin`, the form the page window must receive.
    const std::string pinText = "AA:" + std::string(62, 'A');  // pairs, upper case: the same pin
    auto velt = [](const std::string& sn, const std::string& ip, const std::string& extra) {
        return Station(sn, ip, "5040", "<DevType>" + std::to_string(devtypVeltris) + "</DevType>" + extra);
    };
    // The three tiles carry a valid pin with port and HTTPS set, a malformed pin, and none. Both
    // of the latter must reach the page with an empty pin and port 80 without HTTPS, but only the
    // malformed one is logged.
    auto w = Start(tmp,
                   velt("301", "::1", "<ParaPort>8443</ParaPort><HTTPS>-1</HTTPS><HTTPSFingerprint>" + pinText +
                                          "</HTTPSFingerprint>") +
                       velt("302", "127.0.0.2", "<HTTPSFingerprint>zz:11</HTTPSFingerprint>") +
                       velt("303", "127.0.0.3", ""),
                   true, {"-Velt", "status.html"});
    ASSERT_EQ(w->FStatList.size(), 3u);
    struct Visit {
        std::string Pin, IP, Sub;
        uint16_t Port = 0;
        bool Https = false;
        QWidget* Window = nullptr;
    };
    std::vector<Visit> visits;
    // A QPointer turns null when its label is destroyed, which is how the test sees that closing
    // has really removed the content.
    QPointer<QLabel> content;
    // Create receives the pin and returns the window whose content is then hosted in the main
    // window. It adds the Visit that StartBrowse fills in, so it must run first for each click.
    w->FVeltPara.Create = [&](const std::string& p) {
        auto* f = new QWidget;
        new QVBoxLayout(f);
        content = new QLabel(QStringLiteral("Veltris"), f);
        f->layout()->addWidget(content);
        Visit v;
        v.Pin = p;
        v.Window = f;
        visits.push_back(v);
        return f;
    };
    w->FVeltPara.StartBrowse = [&](QWidget* f, const std::string& ip, const std::string& sub, uint16_t port, bool https) {
        // The content is hosted before the visit starts.
        EXPECT_EQ(content->parentWidget(), w->RectBack);
        EXPECT_EQ(f, visits.back().Window);
        visits.back().IP = ip;
        visits.back().Sub = sub;
        visits.back().Port = port;
        visits.back().Https = https;
    };
    struct Case {
        size_t Tile;
        std::string Pin, IP;
        uint16_t Port;
        bool Https;
    };
    // Each Tile value equals its position, which the check `visits.size() == c.Tile + 1` relies
    // on: one click, one new visit.
    const Case cases[] = {{0, pin, "::1", 8443, true}, {1, "", "127.0.0.2", 80, false}, {2, "", "127.0.0.3", 80, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Tile);
        QTest::mouseClick(w->FStatList[c.Tile]->lytPara, Qt::LeftButton);
        ASSERT_EQ(visits.size(), c.Tile + 1);
        const Visit& v = visits.back();
        EXPECT_EQ(v.Pin, c.Pin);
        EXPECT_EQ(v.IP, c.IP);
        EXPECT_EQ(v.Sub, "status.html");
        EXPECT_EQ(v.Port, c.Port);
        EXPECT_EQ(v.Https, c.Https);
        EXPECT_EQ(w->FActivePanel, w->FStatList[c.Tile]);
        EXPECT_FALSE(w->tbcMenu->isVisible());
        EXPECT_FALSE(w->ScrollBox1->isVisible());
        EXPECT_TRUE(content && content->isVisible());
        if (c.Tile == 0) { EXPECT_TRUE(SaveScreenshot(*w, "TileMenu_VeltrisPage")); }
        // Closing the main window leaves the page, not the program (once the tiles' checks are
        // done: a close while they run waits for them and ends the program).
        ASSERT_TRUE(WaitFor([&] { return w->FActiveCheck == 0 && w->FReadObjectPropsDone; }, 10000));
        // The first close ends the page only: the window stays visible, the page is destroyed and
        // the tiles and the menu return, ready for the next round.
        w->close();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->FVeltparaFrm, nullptr);
        EXPECT_TRUE(content.isNull());
        EXPECT_TRUE(w->ScrollBox1->isVisible());
        EXPECT_TRUE(w->tbcMenu->isVisible());
    }
    // The log has to be flushed before its file is read, or the latest lines could still be
    // missing from it.
    w->RunLog().Flush();
    EXPECT_NE(Slurp(w->FLogFileName).find("HTTPS fingerprint of 302"), std::string::npos);
    // Without the page window (a build without the browser engine) the click says so.
    w->FVeltPara = {};
    bool told = false;
    // Answers the "Webseite" message that the next click brings, noting that it came.
    const auto answerWebseite = [&] {
        told = false;
        QTimer::singleShot(0, [&] {
            for (int i = 0; i < 400 && !told; ++i) {
                if (auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    told = b->text().contains(QStringLiteral("Webseite"));
                    b->buttons().first()->click();
                    return;
                }
                QTest::qWait(5);
            }
        });
    };
    answerWebseite();
    QTest::mouseClick(w->FStatList[0]->lytPara, Qt::LeftButton);
    EXPECT_TRUE(told);
    EXPECT_TRUE(w->ScrollBox1->isVisible());

    // The page's library missing beside the program: the same, with the reason in the log.
    w->FVeltPara = TFrmMain::VeltParaLibHooks((tmp.dir / "libMvVeltPara.so").string());
    answerWebseite();
    QTest::mouseClick(w->FStatList[0]->lytPara, Qt::LeftButton);
    EXPECT_TRUE(told);
    EXPECT_EQ(w->FVeltparaFrm, nullptr);
    EXPECT_TRUE(w->ScrollBox1->isVisible());
    w->RunLog().Flush();
    EXPECT_NE(Slurp(w->FLogFileName).find("Veltris web page not available: web page library not loaded"),
              std::string::npos);
}

// "-direct ... -kind UserSetup" opens the device user editor on its user list in the service
// tab; the program ends when it has closed (here: the device does not answer).
TEST_F(TileMenu, TheUserSetupLineOpensTheUserEditor)
{
    const fs::path settings = tmp.dir / "direct";
    fs::create_directories(settings);
    // Nothing listens on this port, so the connection fails on the local machine without needing a
    // device.
    const uint16_t deadPort = FreeLoopbackPort();
    // The failed connection's message may come while the window is still being made.
    int answered = 0;
    QTimer boxes;
    boxes.callOnTimeout([&] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(t); b && b->isVisible()) {
                ++answered;
                b->buttons().first()->click();
            }
    });
    // Started before the window is made, since a box that came up during Start would otherwise
    // wait for an answer nobody gives.
    boxes.start(20);
    auto w = Start(tmp, {}, false,
                   {"-direct", "-ip", "127.0.0.1", "-port", std::to_string(deadPort), "-mode", "0", "-settings",
                    settings.string() + "/", "-kind", "usersetup", "-user", "u", "-pass", "p"});
    QPointer<TFrmMain> guard(w.get());
    auto* editor = qobject_cast<TformSSHInit*>(w->FFormSSHInit);
    ASSERT_TRUE(editor);
    EXPECT_EQ(w->FActiveForm, editor);
    EXPECT_EQ(editor->TCInit->currentWidget(), editor->tiEditUser);
    EXPECT_EQ(w->tbcMenu->currentWidget(), w->tbtmFlash);
    EXPECT_TRUE(editor->DirectMode());
    EXPECT_TRUE(w->btnFlashClose->isHidden());
    // Nobody closes the window here: it has to go by itself once the editor has given up. The
    // message uses the comma operator to flush the log and then print it, and is evaluated only on
    // failure.
    EXPECT_TRUE(WaitFor([&] { return !w->isVisible(); }, 20000)) << (w->RunLog().Flush(), Slurp(w->FLogFileName));
    // Each box is counted as it is closed, so a failure reported twice would show up as 2.
    EXPECT_EQ(answered, 1);
    boxes.stop();
}

// The wizard's address page refuses what cannot be connected to, naming the field; the page
// stays until the address is usable.
TEST(WizardAddress, ProblemsNameTheField)
{
    // Leading zeros and surrounding blanks are accepted, and so is a host name. "1.2.3" is refused
    // although a host name could look like that: digits and dots must make a full IPv4 address. An
    // address of the other IP version is refused in both directions, and the port must lie between
    // 1 and 65535.
    struct TCase {
        const char* Ip;
        const char* Port;
        bool V6;
        const char* Start;  // "" = accepted
    } cases[] = {
        {"192.168.1.50", "5040", false, ""},
        {"192.168.001.050", "22", false, ""},
        {" 10.0.0.1 ", "5040", false, ""},
        {"device-7.example", "5040", false, ""},
        {"fe80::1", "22", true, ""},
        {"", "5040", false, "IP:"},
        {"   ", "5040", false, "IP:"},
        {"300.1.1.1", "5040", false, "IP: \"300.1.1.1\""},
        {"1.2.3", "5040", false, "IP:"},
        {"1.2.3.4.5", "5040", false, "IP:"},
        {"1..2.3", "5040", false, "IP:"},
        {"1.2.3.4", "5040", true, "IP:"},
        {"fe80::1", "22", false, "IP:"},
        {"-bad.host", "22", false, "IP:"},
        {"192.168.1.50", "", false, "Port:"},
        {"192.168.1.50", "0", false, "Port:"},
        {"192.168.1.50", "65536", false, "Port:"},
        {"192.168.1.50", "50x", false, "Port:"},
    };
    for (const TCase& c : cases) {
        const std::string p = WizardAddressProblem(c.Ip, c.Port, c.V6);
        // rfind with position 0 tests for a prefix. An empty Start matches any text, so the next
        // check is what makes accepted rows demand an empty answer.
        EXPECT_EQ(p.rfind(c.Start, 0), 0u) << c.Ip << " " << c.Port << ": " << p;
        EXPECT_EQ(p.empty(), *c.Start == 0) << c.Ip << " " << c.Port << ": " << p;
    }
}

// The wizard is shown but not run modally, so the test can go on driving it from here, and
// result() stays 0 until it is accepted.
TEST_F(TileMenu, TheWizardRefusesAnAddressItCannotUseWithAMessage)
{
    TFormAddDevice wz;
    wz.show();
    wz.pnlNext->click();  // kind
    wz.pnlNext->click();  // mode
    wz.pnlNext->click();  // connection type
    wz.pnlNext->click();  // IP version
    wz.pnlNext->click();  // address and port
    ASSERT_EQ(wz.tcAddDevice->currentWidget(), wz.tiIPPort);
    // Returns the first visible message box, or null. The cast gives both return statements the
    // same type, which the deduced return type of a lambda requires.
    auto box = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) return b;
        return static_cast<QMessageBox*>(nullptr);
    };
    for (const char* ip : {"", "300.1.1.1"}) {
        wz.edtIP->setText(QString::fromUtf8(ip));
        // The box must not block this click: the test goes on to wait for it, with no timer set up
        // to answer it.
        wz.pnlOK->click();
        ASSERT_TRUE(WaitFor([&] { return box() != nullptr; }, 2000)) << ip;
        EXPECT_TRUE(box()->text().startsWith(QStringLiteral("IP:"))) << box()->text().toStdString();
        EXPECT_TRUE(SaveScreenshot(*box(), "TileMenu_WizardBadAddress"));
        // Removed by hand, so the next round cannot take the old box for the new one.
        delete box();
        EXPECT_EQ(wz.tcAddDevice->currentWidget(), wz.tiIPPort);
        EXPECT_EQ(wz.result(), 0);
        EXPECT_TRUE(wz.isVisible());
    }
    // The page that refused twice is still usable: a good address entered there is accepted
    // without going back.
    wz.edtIP->setText(QStringLiteral("192.168.1.50"));
    wz.pnlOK->click();
    EXPECT_EQ(wz.result(), QDialog::Accepted);
    EXPECT_EQ(wz.ip(), "192.168.1.50");
}
