// The tile menu, adding a station and deleting a device, driven offscreen: the menu's entries by
// device kind, transport and offline state; the gear's right button; the records a finished
// wizard gives; deleting with and without the confirmation and what it removes (tile, settings
// entry, data folder only inside the data folder, stored login, known-hosts line).
#include "CredStore.h"
#include "DPAPIunit.h"
#include "FrmMain.h"
#include "LiteTestApp.h"
#include "MvQtTestSupport.h"
#include "MvQtText.h"
#include "frmDeleteDevice.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <filesystem>

using namespace mv;
using namespace mv::test;
namespace fs = std::filesystem;

namespace {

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
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w)) delete w;
        SetCredentialFile("");
        SetProtectKeyFile("");
    }
    // Presses the gear of `tile` with `button` and answers whether the menu opened.
    static bool PressGear(TFrmMain& w, TStation* tile, Qt::MouseButton button)
    {
        QTest::mousePress(tile->lytSetup, button);
        const bool open = WaitFor([&] { return w.pmSetup->isVisible(); }, button == Qt::LeftButton ? 2000 : 100);
        QTest::mouseRelease(tile->lytSetup, button);
        return open;
    }
    static std::string SettingsText(TFrmMain& w)
    {
        w.Settings().Save();
        return Slurp(w.FFN);
    }
};

// The stations of the table: kind (DevType), address, port, serial, transport.
std::string MenuStation(const std::string& sn, const std::string& ip, int devType, bool serial, int conType)
{
    return Station(sn, ip, ip.empty() ? "0" : "5040",
                   "<Serial>" + std::string(serial ? "-1" : "0") + "</Serial><ConType>" + std::to_string(conType) +
                       "</ConType><DevType>" + std::to_string(devType) + "</DevType>");
}

} // namespace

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
    std::string stations;
    for (size_t i = 0; i < cases.size(); ++i)
        stations += MenuStation(std::to_string(100 + i), cases[i].IP, cases[i].Kind, cases[i].Serial, cases[i].Con);
    auto w = Start(tmp, stations);
    ASSERT_EQ(w->FStatList.size(), cases.size());
    // Order of the entries as the menu shows them.
    const QList<QAction*> entries = w->pmSetup->actions();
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
        EXPECT_EQ(w->actStatus->isEnabled(), c.UpdateEnabled);
        // The user editor comes with its own work: its entry says it is not there yet.
        EXPECT_EQ(w->actEdtUser->isEnabled(), TFrmMain::UserEditorBuilt());
        if (!TFrmMain::UserEditorBuilt()) EXPECT_EQ(FromQ(w->actEdtUser->toolTip()), SNotBuiltYet);
        if (i == 1) EXPECT_TRUE(SaveScreenshot(*w->pmSetup, "TileMenu_NovaSSH"));
        if (c.IP.empty()) EXPECT_TRUE(SaveScreenshot(*w->pmSetup, "TileMenu_Offline"));
        w->pmSetup->hide();
    }
    // A right press neither opens the menu nor changes the tile in use.
    TStation* inUse = w->FActivePanel;
    EXPECT_FALSE(PressGear(*w, w->FStatList[0], Qt::RightButton));
    EXPECT_EQ(w->FActivePanel, inUse);
}

TEST_F(TileMenu, AFinishedWizardAddsAStationWithTheRecordItAnswered)
{
    struct Case {
        const char* Name;
        TAddDeviceAnswers In;
        bool KeepsSN;
    };
    TAddDeviceAnswers net{devtypNova, "192.168.1.20", ipverV4, ctSSH, "22", false, "21001234"};
    TAddDeviceAnswers noSN{devtypNovaKE, "fe80::1", ipverV6, ctCCCI, "5040", false, ""};
    TAddDeviceAnswers letters{devtypNova, "10.0.0.1", ipverV4, ctCCCI, "5040", false, "21A01"};
    TAddDeviceAnswers huge{devtypNova, "10.0.0.2", ipverV4, ctCCCI, "5040", false, "99999999999"};
    TAddDeviceAnswers offline{devtypNova, "", ipverV4, ctCCCI, "0", false, ""};
    TAddDeviceAnswers usb{devtypNova, "USB", ipverV4, ctCCCI, "3", true, "21001299"};
    const std::vector<Case> cases = {{"network", net, true},         {"no serial number", noSN, false},
                                     {"letters", letters, false},    {"too long", huge, false},
                                     {"offline", offline, false},    {"USB", usb, true}};
    auto w = Start(tmp);
    ASSERT_FALSE(w->btnAddStation->isEnabled());
    std::optional<TAddDeviceAnswers> next;
    w->SetAddDeviceWizard([&](TFrmMain&) { return next; });
    EXPECT_TRUE(w->btnAddStation->isEnabled());
    // An aborted wizard adds nothing.
    next.reset();
    w->btnAddStation->click();
    EXPECT_TRUE(w->FStatList.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TDeviceRec rec = DeviceRecFromWizard(c.In, [] { return 777u; });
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
        if (c.KeepsSN) EXPECT_EQ(t->FSN, rec.SN);
        else EXPECT_LT(t->FSN, 1000000u);
    }
    for (int i = 0; i < 50; ++i) EXPECT_LT(RandomStationSN(), 1000000u);
    const std::string xml = SettingsText(*w);
    EXPECT_NE(xml.find("<IP>192.168.1.20</IP>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("ID=\"21001234\""), std::string::npos);
    EXPECT_NE(xml.find("<IP>USB</IP>\n      <Port>3</Port>\n      <Serial>-1</Serial>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<IP></IP>\n      <Port>0</Port>"), std::string::npos) << xml;
    EXPECT_TRUE(SaveScreenshot(*w, "TileMenu_AddedStations"));
}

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
    };
    const TDeleteDeviceAnswer no{false, true, true}, yesAll{true, true, true}, yesNone{true, false, false};
    const std::vector<Case> cases = {
        {"Nein changes nothing", "5001", "10.0.0.1", ctSSH, no, false, false, false, false, true},
        {"SSH, boxes cleared", "5002", "10.0.0.2", ctSSH, yesNone, true, false, false, true, true},
        {"SSH, all ticked", "5003", "10.0.0.3", ctSSH, yesAll, true, true, true, true, true},
        {"CCCI keeps the known hosts", "5004", "10.0.0.4", ctCCCI, yesAll, true, true, false, false, true},
        {"offline: no question", "5005", "", ctCCCI, no, true, false, false, false, false},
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
        if (!c.IP.empty()) ASSERT_TRUE(StoreCredential(CredentialTarget(c.IP, 22), "u", "p"));
    }
    WriteFile(fs::u8path(w->Finidir) / "Hash", hosts);
    std::vector<TStation*> tiles = w->FStatList;
    int asked = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Name);
        std::string shownIpPort;
        bool shownSSH = false;
        w->FAskDeleteDevice = [&](const std::string& ipPort, bool ssh) {
            ++asked;
            shownIpPort = ipPort;
            shownSSH = ssh;
            return c.Answer;
        };
        const int askedBefore = asked;
        w->FActivePanel = tiles[i];
        w->actDeleteStation->trigger();
        EXPECT_EQ(asked - askedBefore, c.Asked ? 1 : 0);
        if (c.Asked) {
            EXPECT_EQ(shownIpPort, c.IP + ":22");
            EXPECT_EQ(shownSSH, c.Con == ctSSH);
        }
        const bool inList = std::find(w->FStatList.begin(), w->FStatList.end(), tiles[i]) != w->FStatList.end();
        EXPECT_EQ(inList, !c.TileGone);
        EXPECT_EQ(SettingsText(*w).find("ID=\"" + c.SN + "\"") == std::string::npos, c.TileGone);
        EXPECT_EQ(fs::exists(fs::u8path(w->FDataDir) / c.SN), !c.DataGone);
        if (!c.IP.empty()) {
            std::string u, p;
            EXPECT_EQ(ReadCredential(CredentialTarget(c.IP, 22), u, p), !c.LoginGone);
            EXPECT_EQ(Slurp(fs::u8path(w->Finidir) / "Hash").find(c.IP + ":22=") == std::string::npos, c.HostLineGone);
        }
        if (c.TileGone) tiles[i] = nullptr;
    }
    EXPECT_EQ(w->FActivePanel, nullptr);
}

TEST_F(TileMenu, TheDataFolderOfADeletedDeviceMustLieInsideTheDataFolder)
{
    const fs::path data = tmp.dir / "data";
    const fs::path outside = tmp.dir / "outside";
    fs::create_directories(data / "7001" / "Event");
    fs::create_directories(outside / "keep");
    WriteFile(outside / "keep" / "k.txt", "k");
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
        if (!c.Ok) EXPECT_FALSE(why.empty());
        if (!c.Gone.empty()) EXPECT_FALSE(fs::exists(tmp.dir / c.Gone));
    }
    EXPECT_TRUE(fs::exists(outside / "keep" / "k.txt"));
    EXPECT_TRUE(fs::is_symlink(data / "7002"));
    EXPECT_TRUE(fs::exists(data / "real"));
}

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
    const std::vector<Step> steps = {{1, false, QStringLiteral("USB:4"), false},
                                     {0, true, QStringLiteral("10.1.1.1:22"), true}};
    for (const Step& s : steps) {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            for (int i = 0; i < 400 && !seen; ++i) {
                if (auto* d = qobject_cast<TformDeleteDevice*>(QApplication::activeModalWidget())) {
                    seen = true;
                    EXPECT_EQ(d->windowTitle(), QStringLiteral("Delete"));
                    EXPECT_EQ(d->txtIPPort->text(), s.Text);
                    EXPECT_EQ(d->cbxDeleteLoginData->isVisible(), s.LoginShown);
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
    EXPECT_EQ(Slurp(fs::u8path(w->Finidir) / "Hash"), "other:22=BB\r\n");
}
