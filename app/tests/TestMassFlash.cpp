// The mass firmware update over simulators: every device of the update file gets the package
// in turn; a device that cannot be reached is reported once and the run goes on; the entries
// are coloured by their result, the status log, the parameter backups and "Status.txt" are
// written and the temporary folder goes. A missing package stops the run before any device.
#include "DevSim.h"
#include "FrmFlash.h"
#include "FrmMain.h"
#include "LiteTestApp.h"
#include "MvQtTestSupport.h"
#include "MvDateTime.h"
#include "MvFormatSettings.h"
#include "MvNewFile.h"
#include "MvQtText.h"
#include "MvSmallDisk.h"
#include "MvTimeProgs.h"
#include "MvZipTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSplitter>
#include <QTreeWidget>

#include <cerrno>
#include <filesystem>
#include <regex>

using namespace mv;
using namespace mv::test;
namespace fs = std::filesystem;

namespace {

struct MassFlash : ::testing::Test {
    TempDir tmp{"massflash"};
    std::vector<std::unique_ptr<devsim::TDevSim>> sims;
    void SetUp() override { LiteTestApp(); }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w)) delete w;
    }
    uint16_t StartSim(const std::string& name, bool keep)
    {
        devsim::TDevSimConfig cfg;
        cfg.Folder = (tmp.dir / name).string();
        fs::create_directories(cfg.Folder);
        std::string why;
        EXPECT_TRUE(devsim::WriteDemoFiles(cfg.Folder, why)) << why;
        auto sim = std::make_unique<devsim::TDevSim>(cfg);
        EXPECT_TRUE(sim->Start(why)) << why;
        const uint16_t port = sim->Port();
        if (keep) sims.push_back(std::move(sim));
        return port;
    }
    static QColor EntryColour(TFrmMain& w, int i) { return w.FMassFlashBox->topLevelItem(i)->foreground(0).color(); }
    // Answers the open message box with the button captioned `caption`; its text.
    static std::string Answer(const QString& caption)
    {
        QMessageBox* box = nullptr;
        (void)WaitFor([&] {
            for (QWidget* x : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(x); b && b->isVisible()) box = b;
            return box != nullptr;
        }, 10000);
        if (!box) return "(no message box)";
        const std::string text = FromQ(box->text());
        for (QAbstractButton* b : box->buttons())
            if (b->text() == caption) b->click();
        return text;
    }
    // The open message boxes' texts.
    static std::vector<std::string> OpenBoxes()
    {
        std::vector<std::string> out;
        for (QWidget* x : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(x); b && b->isVisible()) out.push_back(FromQ(b->text()));
        return out;
    }
};

} // namespace

TEST_F(MassFlash, ThreeDevicesOneClosedGiveThreeStatusLinesBackupsAndStatusTxt)
{
    const uint16_t p1 = StartSim("dev1", true);
    const uint16_t closed = StartSim("dev2", false);
    const uint16_t p3 = StartSim("dev3", true);
    const fs::path zip = tmp.dir / "fw.zip";
    ASSERT_TRUE(WriteTestZip(zip, {"image.tgz=" + TestFirmwareImage(), "notes.txt=Neu", "extra.bin=EXTRA"}));
    const fs::path backup = tmp.dir / "backup";
    WriteFile(tmp.dir / "update.ini", fmt::format("[DEVICE]\r\nTrafo 1=127.0.0.1:{}\r\nTrafo 2=127.0.0.1:{}\r\n"
                                                  "Trafo 3=127.0.0.1:{}\r\n[PROGRAM]\r\nBackUpDir={}\r\nFWFile={}\r\n"
                                                  "BACKUP=1\r\n",
                                                  p1, closed, p3, backup.string(), zip.string()));
    auto w = Start(tmp, {}, true, {"-MassFW", (tmp.dir / "update.ini").string()});
    w->FMassCloseDelayMs = 20;
    // Started by another program, the run asks nothing: the first device is reached unanswered.
    ASSERT_TRUE(WaitFor([&] { return sims[0]->ConnectionCount() > 0 || !OpenBoxes().empty(); }, 10000));
    EXPECT_EQ(OpenBoxes(), std::vector<std::string>{});
    ASSERT_TRUE(WaitFor([&] { return w->FMassFlashFinished; }, 60000)) << Slurp(w->FLogFileName);
    ASSERT_EQ(w->FMassFlashBox->topLevelItemCount(), 3);
    EXPECT_EQ(EntryColour(*w, 0), QColor::fromRgba(0xFF008000));
    EXPECT_EQ(EntryColour(*w, 1), QColor::fromRgba(0xFFFF0000));
    EXPECT_EQ(EntryColour(*w, 2), QColor::fromRgba(0xFF008000));
    EXPECT_EQ(w->FMassFlashBox->topLevelItem(1)->text(1), QStringLiteral("Verbindung fehlgeschlagen"));
    EXPECT_FALSE(w->tbcMenu->isVisible());
    // Each running device got the package and its update command; the backups are there.
    for (const auto& s : sims) {
        const auto cmds = s->LuaCommands();
        EXPECT_NE(std::find(cmds.begin(), cmds.end(), "uti.fwUpdate(\"~/image.tgz\")"), cmds.end());
    }
    EXPECT_EQ(Slurp(tmp.dir / "dev1" / "scratchpad" / "extra.bin"), "EXTRA");
    EXPECT_TRUE(fs::exists(backup / "21001234_127.0.0.1_Trafo 1_Nova Sim.xml"));
    EXPECT_TRUE(fs::exists(backup / "21001234_127.0.0.1_Trafo 3_Nova Sim.xml"));
    // One status line per device, the unreachable one once with its own text.
    std::string status;
    for (const auto& e : fs::directory_iterator(backup))
        if (e.path().filename().string().rfind("UpdateStatus_", 0) == 0) status = Slurp(e.path());
    const std::regex line(R"(\d\d.\d\d.\d\d \d\d:\d\d:\d\d:\d\d\d: (Trafo \d) \(127\.0\.0\.1:\d+\) -> ([^\r]*)\r\n)");
    std::vector<std::string> got;
    for (auto it = std::sregex_iterator(status.begin(), status.end(), line); it != std::sregex_iterator(); ++it)
        got.push_back((*it)[1].str() + ": " + (*it)[2].str());
    EXPECT_EQ(got, (std::vector<std::string>{"Trafo 1: Firmwareupdate erfolgreich!", "Trafo 2: Verbindung fehlgeschlagen",
                                             "Trafo 3: Firmwareupdate erfolgreich!"}))
        << status;
    EXPECT_EQ(Slurp(backup / "Status.txt"), fmt::format("Trafo 1 (127.0.0.1:{})\r\nTrafo 2 (127.0.0.1:{})\r\n"
                                                        "Trafo 3 (127.0.0.1:{})\r\n",
                                                        p1, closed, p3));
    // The temporary folder of the run is gone.
    for (const auto& e : fs::directory_iterator(backup)) EXPECT_NE(e.path().filename().string().rfind("Tmp_", 0), 0u);
    const std::string log = Slurp(w->FLogFileName);
    EXPECT_NE(log.find("Main: MassFlashNext -1\r\n"), std::string::npos);
    EXPECT_NE(log.find("Main: End Shutdown Next MassFlash"), std::string::npos);
    EXPECT_TRUE(SaveScreenshot(*w, "MassFlash_Done"));
    for (QWidget* x : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(x); b && b->isVisible()) { EXPECT_TRUE(SaveScreenshot(*b, "MassFlash_Summary")); }
    // The end says what the run brought, device by device.
    EXPECT_EQ(Answer(QStringLiteral("OK")),
              fmt::format("Firmwareupdate beendet: 2 von 3 Geräten aktualisiert.\n\nTrafo 1 (127.0.0.1:{}): Firmwareupdate "
                          "erfolgreich!\nTrafo 2 (127.0.0.1:{}): Verbindung fehlgeschlagen\nTrafo 3 (127.0.0.1:{}): "
                          "Firmwareupdate erfolgreich!",
                          p1, closed, p3));
}

// An image the devices refuse ends red with their own words, in the list, the status log and the
// summary, never as a success; no question comes before or between the devices.
TEST_F(MassFlash, AnImageTheDevicesRefuseIsNoSuccess)
{
    const uint16_t p1 = StartSim("dev1", true);
    const fs::path backup = tmp.dir / "backup";
    struct TCase {
        const char* Name;
        std::string Image;
        std::string Detail;
    } cases[] = {
        {"garbage", "8 Bytes!", "Update fehlgeschlagen: image refused: not a gzip-compressed tar archive"},
        {"no firmware inside", TestFirmwareImage({}), "Update fehlgeschlagen: image refused: no firmware inside"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        const fs::path zip = tmp.dir / "fw.zip";
        fs::remove(zip);
        ASSERT_TRUE(WriteTestZip(zip, {"image.tgz=" + tc.Image}));
        WriteFile(tmp.dir / "update.ini", fmt::format("[DEVICE]\r\nA=127.0.0.1:{}\r\n[PROGRAM]\r\nBackUpDir={}\r\n"
                                                      "FWFile={}\r\nBACKUP=0\r\n",
                                                      p1, backup.string(), zip.string()));
        auto w = Start(tmp, {}, true, {"-MassFW", (tmp.dir / "update.ini").string()});
        w->FMassCloseDelayMs = 20;
        ASSERT_TRUE(WaitFor([&] { return w->FMassFlashFinished || !OpenBoxes().empty(); }, 30000)) << Slurp(w->FLogFileName);
        ASSERT_TRUE(WaitFor([&] { return w->FMassFlashFinished; }, 30000)) << Slurp(w->FLogFileName);
        EXPECT_EQ(FromQ(w->FMassFlashBox->topLevelItem(0)->text(1)), tc.Detail);
        EXPECT_EQ(EntryColour(*w, 0), QColor::fromRgba(0xFFFF0000));
        EXPECT_EQ(Answer(QStringLiteral("OK")),
                  fmt::format("Firmwareupdate beendet: 0 von 1 Gerät aktualisiert.\n\nA (127.0.0.1:{}): {}", p1, tc.Detail));
        std::string status;
        for (const auto& e : fs::directory_iterator(backup))
            if (e.path().filename().string().rfind("UpdateStatus_", 0) == 0) status += Slurp(e.path());
        EXPECT_NE(status.find("-> " + tc.Detail + "\r\n"), std::string::npos) << status;
        EXPECT_EQ(status.find("erfolgreich"), std::string::npos) << status;
        EXPECT_TRUE(SaveScreenshot(*w, QString::fromUtf8(tc.Image.size() < 10 ? "MassFlash_Refused_garbage" : "MassFlash_Refused_empty")));
        w.reset();
        for (const auto& e : fs::directory_iterator(backup))
            if (e.path().filename().string().rfind("UpdateStatus_", 0) == 0) fs::remove(e.path());
    }
}

TEST_F(MassFlash, AMissingPackageIsToldAndNoDeviceIsTouched)
{
    const uint16_t p1 = StartSim("dev1", true);
    WriteFile(tmp.dir / "update.ini", fmt::format("[device]\r\nA=127.0.0.1:{}\r\nB=127.0.0.1\r\n[program]\r\nBackUpDir={}\r\n"
                                                  "FWFile={}\r\n",
                                                  p1, (tmp.dir / "b").string(), (tmp.dir / "none.zip").string()));
    auto w = Start(tmp, {}, true, {"-MassFW", (tmp.dir / "update.ini").string()});
    QMessageBox* box = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (QWidget* x : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(x); b && b->isVisible()) box = b;
        return box != nullptr;
    }, 10000));
    EXPECT_EQ(FromQ(box->text()), "Die Firmwaredatei " + (tmp.dir / "none.zip").string() + " kann nicht gefunden werden!");
    EXPECT_EQ(w->FMassFlashBox->topLevelItemCount(), 2);
    EXPECT_EQ(w->FMassFlashIndex, -1);
    EXPECT_EQ(sims[0]->ConnectionCount(), 0u);
    EXPECT_TRUE(SaveScreenshot(*w, "MassFlash_NoPackage"));
}

// What stands at the run's dated temporary name before the run (the user's own folder, or a link
// to another folder) is neither used nor emptied; the run's own folder goes at the end.
TEST_F(MassFlash, TheRunsTemporaryFolderIsItsOwnAndWhatStoodThereStays)
{
    const uint16_t closed = StartSim("dev", false);
    const fs::path zip = tmp.dir / "fw.zip";
    ASSERT_TRUE(WriteTestZip(zip, {"image.tgz=" + TestFirmwareImage()}));
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link at the name" : "a folder at the name");
        const fs::path backup = tmp.dir / (link ? "backupL" : "backupF");
        const fs::path other = tmp.dir / (link ? "otherL" : "otherF");
        fs::create_directories(backup);
        fs::create_directories(other);
        const fs::path dated = backup / ("Tmp_" + FormatDateTime("dd_mm_yy", TM.Now(), UserFormatSettings()));
        const fs::path planted = link ? other : dated;
        if (link)
            fs::create_directory_symlink(other, dated);
        else
            fs::create_directories(dated);
        WriteFile(planted / "keep.txt", "Eigene Datei");
        WriteFile(tmp.dir / "update.ini", fmt::format("[DEVICE]\r\nA=127.0.0.1:{}\r\n[PROGRAM]\r\nBackUpDir={}\r\n"
                                                      "FWFile={}\r\nBACKUP=0\r\n",
                                                      closed, backup.string(), zip.string()));
        auto w = Start(tmp, {}, true, {"-MassFW", (tmp.dir / "update.ini").string()});
        w->FMassCloseDelayMs = 20;
        ASSERT_TRUE(WaitFor([&] { return w->FMassFlashFinished; }, 30000)) << Slurp(w->FLogFileName);
        const std::string runDir = w->FTmpDir;
        EXPECT_EQ(runDir.rfind(dated.string() + "_", 0), 0u) << runDir;
        EXPECT_EQ(Slurp(planted / "keep.txt"), "Eigene Datei");
        EXPECT_EQ(fs::is_symlink(dated), link);
        EXPECT_FALSE(fs::exists(fs::u8path(runDir)));
        w.reset();
    }
}

// The backup folder travels with the update files: links planted there at "Status.txt", at the
// device's parameter backup and at the run's status log names lead nowhere. The first two are
// replaced by the run's own files, the log refuses the link (and says so in the run log); the
// files the links point to stay as they were and a dangling link's target is never created.
TEST_F(MassFlash, LinksPlantedInTheBackupFolderAreNeverWrittenThrough)
{
    const uint16_t p1 = StartSim("dev1", true);
    const fs::path zip = tmp.dir / "fw.zip";
    ASSERT_TRUE(WriteTestZip(zip, {"image.tgz=" + TestFirmwareImage()}));
    const fs::path backup = tmp.dir / "backup", outside = tmp.dir / "outside";
    fs::create_directories(backup);
    fs::create_directories(outside);
    WriteFile(outside / "status", "fremd 1");
    WriteFile(outside / "para", "fremd 2");
    // planted by another user (the user's own links are written through): making one needs root
    if (::geteuid() != 0) GTEST_SKIP() << "making another user's link needs root";
    fs::create_symlink(outside / "status", backup / "Status.txt");
    fs::create_symlink(outside / "para", backup / "21001234_127.0.0.1_A_Nova Sim.xml");
    ASSERT_EQ(::lchown((backup / "Status.txt").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::lchown((backup / "21001234_127.0.0.1_A_Nova Sim.xml").c_str(), 65534, 65534), 0);
    // the run log's name carries the start second: every second around the start is planted
    const TDateTime now = TM.Now();
    for (int s = -2; s <= 30; ++s) {
        const std::string stamp = FormatDateTime("yymmdd_hhnnss", now + s / 86400.0, UserFormatSettings());
        std::error_code ec;
        fs::create_symlink(outside / ("log_" + stamp), backup / ("UpdateStatus_" + stamp + ".log"), ec);
    }
    WriteFile(tmp.dir / "update.ini", fmt::format("[DEVICE]\r\nA=127.0.0.1:{}\r\n[PROGRAM]\r\nBackUpDir={}\r\n"
                                                  "FWFile={}\r\nBACKUP=1\r\n",
                                                  p1, backup.string(), zip.string()));
    auto w = Start(tmp, {}, true, {"-MassFW", (tmp.dir / "update.ini").string()});
    w->FMassCloseDelayMs = 20;
    // Started by another program, the run asks nothing: the first device is reached unanswered.
    ASSERT_TRUE(WaitFor([&] { return sims[0]->ConnectionCount() > 0 || !OpenBoxes().empty(); }, 10000));
    EXPECT_EQ(OpenBoxes(), std::vector<std::string>{});
    ASSERT_TRUE(WaitFor([&] { return w->FMassFlashFinished; }, 60000)) << Slurp(w->FLogFileName);
    EXPECT_EQ(Slurp(outside / "status"), "fremd 1");
    EXPECT_EQ(Slurp(outside / "para"), "fremd 2");
    std::vector<std::string> outsideNames;
    for (const auto& e : fs::directory_iterator(outside)) outsideNames.push_back(e.path().filename().string());
    std::sort(outsideNames.begin(), outsideNames.end());
    EXPECT_EQ(outsideNames, (std::vector<std::string>{"para", "status"}));
    EXPECT_FALSE(fs::is_symlink(backup / "Status.txt"));
    EXPECT_EQ(Slurp(backup / "Status.txt"), fmt::format("A (127.0.0.1:{})\r\n", p1));
    EXPECT_FALSE(fs::is_symlink(backup / "21001234_127.0.0.1_A_Nova Sim.xml"));
    EXPECT_NE(Slurp(backup / "21001234_127.0.0.1_A_Nova Sim.xml").find("<"), std::string::npos);
    const std::string refused = "Die Datei " + w->FMassFlashLog + " kann nicht gespeichert werden: ";
    EXPECT_NE(Slurp(w->FLogFileName).find("Main: Status log not written: " + refused), std::string::npos);
    // the summary at the end says that the status log lacks the run's lines
    const std::string summary = Answer(QStringLiteral("OK"));
    EXPECT_NE(summary.find(refused), std::string::npos) << summary;
}

// A backup folder that is full (a real full file system): what a device's update needs to write
// there (the parameter set read for the backup, the unpacked package) cannot be written. Each
// device ends red with that cause, the run goes on to the next and ends with its summary; no
// device gets the update command.
TEST_F(MassFlash, AFullBackupFolderEndsEachDeviceWithItsCauseAndTheRunGoesOn)
{
    TSmallDisk disk(1 << 20);
    if (!disk.Ok()) GTEST_SKIP() << disk.Why();
    const uint16_t p1 = StartSim("dev1", true);
    const uint16_t p2 = StartSim("dev2", true);
    const fs::path zip = tmp.dir / "fw.zip";
    ASSERT_TRUE(WriteTestZip(zip, {"image.tgz=" + TestFirmwareImage(), "extra.bin=" + std::string(64 << 10, 'E')}));
    const fs::path backup = disk.Dir() / "backup";
    fs::create_directories(backup);
    disk.FillLeaving(0);
    struct TCase {
        const char* Name;
        const char* Backup;
        std::vector<std::string> Said;  // each device's result holds these
    } cases[] = {
        {"with backup", "1", {"_Setup_RD_ALL", WriteFailureCause(ENOSPC), "Die Parameter des Geräts wurden nicht gelesen."}},
        {"without backup", "0", {SFlashUnpackFailed, WriteFailureCause(ENOSPC)}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(tmp.dir / "update.ini", fmt::format("[DEVICE]\r\nA=127.0.0.1:{}\r\nB=127.0.0.1:{}\r\n[PROGRAM]\r\n"
                                                      "BackUpDir={}\r\nFWFile={}\r\nBACKUP={}\r\n",
                                                      p1, p2, backup.string(), zip.string(), c.Backup));
        auto w = Start(tmp, {}, true, {"-MassFW", (tmp.dir / "update.ini").string()});
        w->FMassCloseDelayMs = 20;
        ASSERT_TRUE(WaitFor([&] { return w->FMassFlashFinished; }, 60000)) << Slurp(w->FLogFileName);
        ASSERT_EQ(w->FMassFlashBox->topLevelItemCount(), 2);
        for (int i = 0; i < 2; ++i) {
            const std::string detail = FromQ(w->FMassFlashBox->topLevelItem(i)->text(1));
            for (const std::string& s : c.Said) EXPECT_NE(detail.find(s), std::string::npos) << detail;
            EXPECT_EQ(detail.find(SFlashInterrupted), std::string::npos) << detail;
            EXPECT_EQ(EntryColour(*w, i), QColor::fromRgba(0xFFFF0000));
        }
        for (const auto& s : sims) {
            const auto cmds = s->LuaCommands();
            EXPECT_EQ(std::find(cmds.begin(), cmds.end(), "uti.fwUpdate(\"~/image.tgz\")"), cmds.end());
        }
        EXPECT_TRUE(SaveScreenshot(*w, QString::fromUtf8(c.Backup[0] == '1' ? "MassFlash_FullBackupFolder"
                                                                            : "MassFlash_FullBackupFolderNoBackup")));
        // the summary names each device's cause, and that the run's own files are not whole
        const std::string summary = Answer(QStringLiteral("OK"));
        EXPECT_EQ(summary.rfind("Firmwareupdate beendet: 0 von 2 Geräten aktualisiert.", 0), 0u) << summary;
        for (int i = 0; i < 2; ++i)
            EXPECT_NE(summary.find(FromQ(w->FMassFlashBox->topLevelItem(i)->text(0)) + ": " +
                                   FromQ(w->FMassFlashBox->topLevelItem(i)->text(1))),
                      std::string::npos)
                << summary;
        EXPECT_NE(summary.find(WriteFailureText(w->FMassFlashLog, ENOSPC)), std::string::npos) << summary;
        EXPECT_NE(summary.find(WriteFailureText(backup.string() + "/Status.txt", ENOSPC)), std::string::npos) << summary;
        w.reset();
    }
}

// "-settings" names the folder of the run's own log and settings in a mass update as in a plain
// start: nothing lands in the default settings folder.
TEST_F(MassFlash, TheRunKeepsItsLogAndSettingsInTheFolderNamedBySettings)
{
    const uint16_t closed = StartSim("dev", false);
    const fs::path zip = tmp.dir / "fw.zip";
    ASSERT_TRUE(WriteTestZip(zip, {"image.tgz=" + TestFirmwareImage()}));
    WriteFile(tmp.dir / "update.ini", fmt::format("[DEVICE]\r\nA=127.0.0.1:{}\r\n[PROGRAM]\r\nBackUpDir={}\r\n"
                                                  "FWFile={}\r\nBACKUP=0\r\n",
                                                  closed, (tmp.dir / "backup").string(), zip.string()));
    const fs::path named = tmp.dir / "named";
    {
        auto w = Start(tmp, {}, false, {"-MassFW", (tmp.dir / "update.ini").string(), "-settings", named.string()});
        w->FMassCloseDelayMs = 20;
        ASSERT_TRUE(WaitFor([&] { return w->FMassFlashFinished; }, 30000)) << Slurp(w->FLogFileName);
        EXPECT_EQ(w->FAppData, named.string() + "/");
        EXPECT_EQ(w->FLogFileName.rfind((named / "Log").string() + "/litelog_", 0), 0u) << w->FLogFileName;
        EXPECT_NE(Slurp(w->FLogFileName).find("Main: MassFlashNext -1"), std::string::npos);
        (void)Answer(QStringLiteral("OK"));
    }
    EXPECT_TRUE(fs::exists(named / "MorvaneLite.xml"));
    // the default settings folder stays untouched
    EXPECT_FALSE(fs::exists(tmp.dir / "MorvaneLite" / "MorvaneLite.xml"));
    EXPECT_FALSE(fs::exists(tmp.dir / "MorvaneLite" / "Log"));
}
