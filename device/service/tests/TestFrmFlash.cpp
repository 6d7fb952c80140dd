// The firmware update window against the simulator on a virtual clock: a package uploaded file by
// file, the change log, the update command and its result; the backup; what a package may hold
// (capitals, two change logs, "../" entries, links, sub-folders, checksums, no ZIP at all); a
// refused upload; closing while the change log is open; the mass update's reports. Screenshots.
#include "FrmFlash.h"

#include "DevSim.h"
#include "MvPeerProcess.h"
#include "MvQtEventLoop.h"
#include "MvQtTestSupport.h"
#include "MvQtText.h"
#include "MvSmallDisk.h"
#include "MvTestSupport.h"
#include "MvZipTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QCursor>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>

using namespace mv;
namespace fs = std::filesystem;

namespace {

void MakeFlashZip(const fs::path& zip, const std::vector<std::string>& entries)
{
    ASSERT_TRUE(test::WriteTestZip(zip, entries)) << zip;
}

// The button of a message box by its German text ("Ja", "Nein", "OK").
QAbstractButton* BoxButton(QMessageBox* b, const char* text)
{
    for (QAbstractButton* x : b->buttons())
        if (x->text() == QString::fromUtf8(text)) return x;
    return nullptr;
}

QMessageBox* FlashBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) return b;
    return nullptr;
}

struct FrmFlashTest : ::testing::Test {
    TMvManualLoop loop;
    test::TempDir tmp{"frmflash"};
    std::unique_ptr<devsim::TDevSim> sim;
    TFormFlash* f = nullptr;
    std::vector<std::string> log;
    int closes = 0;
    std::vector<std::pair<bool, std::string>> results;
    int work = 0;  // the host's busy count, as the window drives it
    // A case on a real clock and a serial line (socat between a pseudo-terminal and the simulator).
    std::unique_ptr<TMvQtEventLoop> realLoop;
    std::unique_ptr<test::TPeerProcess> line;

    void SetUp() override
    {
        test::TestApp();
        MvSetMainLoop(&loop);
    }
    void TearDown() override
    {
        if (f) {
            f->PrepareShutdown();
            Pump([] { return false; }, 50);
            delete f;
        }
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w)) delete w;
        sim.reset();
        MvSetMainLoop(nullptr);
    }
    bool Pump(const std::function<bool()>& done, int turns = 2000)
    {
        for (int i = 0; i < turns; ++i) {
            loop.RunPending();
            QCoreApplication::processEvents();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            loop.Advance(100);
        }
        return done();
    }
    fs::path Scratch() const { return tmp.dir / "device" / "scratchpad"; }
    // Between the cases of a table: the window, its boxes and the simulator go.
    void CloseForNextCase()
    {
        f->PrepareShutdown();
        Pump([] { return false; }, 20);
        delete f;
        f = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w)) delete w;
        sim.reset();
        work = 0;
    }
    fs::path Fixture(const std::string& name, const std::vector<std::string>& entries)
    {
        const fs::path zip = tmp.dir / name;
        MakeFlashZip(zip, entries);
        return zip;
    }
    fs::path StandardZip()
    {
        return Fixture("fw.zip", {"image.tgz=" + test::TestFirmwareImage(), "notes.txt=Neu: alles besser", "extra.bin=EXTRA"});
    }
    void Open(TKind kind, const fs::path& zip, std::function<void(devsim::TDevSimConfig&)> tune = nullptr)
    {
        devsim::TDevSimConfig cfg;
        fs::create_directories(tmp.dir / "device");
        cfg.Folder = (tmp.dir / "device").string();
        std::string why;
        ASSERT_TRUE(devsim::WriteDemoFiles(cfg.Folder, why)) << why;
        if (tune) tune(cfg);
        sim = std::make_unique<devsim::TDevSim>(cfg);
        std::string err;
        ASSERT_TRUE(sim->Start(err)) << err;
        f = new TFormFlash(nullptr, &loop);
        f->OnLogCallBack = [this](TSender, const std::string& s) { log.push_back(s); };
        f->SetKind(kind);
        f->SetFN(zip.string());
        f->FlashClose = [this](TSender) { ++closes; };
        f->MassFlashSucc = [this](bool ok, const std::string& t) { results.emplace_back(ok, t); };
        f->SetMassBackupDir(tmp.s() + "backup/");
        fs::create_directories(tmp.dir / "backup");
        f->SetVuZazezID("Trafo 1");
        f->SetComUnit(false, false, ipverV4);
        f->FComUnit->DataDir = (tmp.dir / "pc").string() + "/";
        fs::create_directories(tmp.dir / "tmp");
        f->FComUnit->TmpDir = (tmp.dir / "tmp").string() + "/";
        f->FComUnit->OwnTemplateFolder = tmp.s() + "own/";
        f->FComUnit->RequestClose = [this](TSender) { ++closes; };
        f->WorkCallback = [this](TSender, const std::string&, bool start, bool clear) {
            work = clear ? 0 : start ? work + 1 : std::max(0, work - 1);
        };
        f->CheckData();
        f->resize(700, 420);
        ASSERT_TRUE(f->SetTCPCommUnit("127.0.0.1", sim->Port(), false, true, true, false, false, 0));
    }
    std::vector<std::string> ScratchWrites() const
    {
        std::vector<std::string> out;
        for (const auto& r : sim->Requests())
            if (r.Cmd == 7 && r.ExtCmd == 2) out.push_back("wr");
        return out;
    }
    bool Sent(const std::string& cmd) const
    {
        const auto v = sim->LuaCommands();
        return std::find(v.begin(), v.end(), cmd) != v.end();
    }
    // Answers the backup question.
    void AnswerBackup(const char* b)
    {
        ASSERT_TRUE(Pump([] { return FlashBox() != nullptr; }));
        EXPECT_EQ(FromQ(FlashBox()->text()), SFlashBackupQuestion);
        ASSERT_TRUE(BoxButton(FlashBox(), b));
        BoxButton(FlashBox(), b)->click();
    }
    // Runs `step` on the change log once it shows (from inside its own loop).
    QTimer FDialogWatch;
    void OnChangelog(std::function<void(TFrmChangelog&)> step)
    {
        FDialogWatch.disconnect();
        FDialogWatch.setInterval(10);
        QObject::connect(&FDialogWatch, &QTimer::timeout, [this, step] {
            if (auto* d = qobject_cast<TFrmChangelog*>(QApplication::activeModalWidget())) {
                FDialogWatch.stop();
                step(*d);
            }
        });
        FDialogWatch.start();
    }
};

} // namespace

TEST_F(FrmFlashTest, APackageIsUploadedFileByFileThenTheUpdateRunsAfterTheChangeLog)
{
    Open(KndFirmware, StandardZip());
    std::string proposed;
    f->ChooseBackupFile = [&](const std::string& folder, const std::string& name) {
        proposed = name;
        return tmp.s() + "saved/" + name;
    };
    fs::create_directories(tmp.dir / "saved");
    AnswerBackup("Ja");
    bool shown = false;
    OnChangelog([&](TFrmChangelog& d) {
        shown = true;
        EXPECT_EQ(d.mmoChangelog->toPlainText(), QStringLiteral("Neu: alles besser"));
        EXPECT_TRUE(test::SaveScreenshot(d, "FrmFlash_Changelog"));
        // Both files are on the device before the question is asked.
        EXPECT_EQ(test::Slurp(Scratch() / "image.tgz"), test::TestFirmwareImage());
        EXPECT_EQ(test::Slurp(Scratch() / "extra.bin"), "EXTRA");
        EXPECT_FALSE(fs::exists(Scratch() / "notes.txt"));
        d.btnok->click();
    });
    ASSERT_TRUE(Pump([&] { return FlashBox() != nullptr && shown; })) << fmt::format("{}", fmt::join(log, "\n"));
    EXPECT_EQ(proposed, "Para_Nova Sim_21001234.xml");
    EXPECT_TRUE(fs::file_size(tmp.dir / "saved" / proposed) > 0);
    EXPECT_EQ(f->FComUnit->OwnTemplateFolder, tmp.s() + "saved/");
    EXPECT_EQ(ScratchWrites().size(), 2u);
    EXPECT_TRUE(Sent("uti.fwUpdate(\"~/image.tgz\")"));
    EXPECT_TRUE(FromQ(FlashBox()->text()).rfind(SFlashDone, 0) == 0) << FromQ(FlashBox()->text());
    EXPECT_TRUE(f->mmoLog->toPlainText().contains(QStringLiteral("SendTo=")) ||
                std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.find("SendTo=") != std::string::npos; }));
    EXPECT_TRUE(test::SaveScreenshot(*f, "FrmFlash_Done"));
    BoxButton(FlashBox(), "OK")->click();
    EXPECT_TRUE(Pump([&] { return closes > 0; }));
    // The unpacked files go with the window.
    const std::string unpacked = f->UnpackFolder();
    ASSERT_FALSE(unpacked.empty());
    EXPECT_TRUE(fs::exists(fs::u8path(unpacked)));
    f->PrepareShutdown();
    delete f;
    f = nullptr;
    EXPECT_FALSE(fs::exists(fs::u8path(unpacked)));
}

// The host takes the window's content in place of its tile page: nothing of the tile page may
// stay visible through the half-transparent log (on the screen, not only in a fresh picture).
TEST_F(FrmFlashTest, ThePageShowsNothingOfTheTilePageItReplaced)
{
    QWidget host;  // outlives the window, which frees its content wherever the host put it
    TFormFlash form(nullptr, &loop);
    host.resize(700, 420);
    // Away from the mouse: a page hidden under it gets a synthetic leave, for which Qt makes a
    // desktop widget that outlives the test program's application.
    host.move(QCursor::pos() + QPoint(20, 20));
    auto* lay = new QVBoxLayout(&host);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* tiles = new QWidget(&host);
    tiles->setAutoFillBackground(true);
    QPalette red = tiles->palette();
    red.setColor(QPalette::Window, Qt::red);
    tiles->setPalette(red);
    lay->addWidget(tiles);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    test::SettleWindows(20);

    tiles->hide();
    form.lytBase->setParent(&host);
    lay->addWidget(form.lytBase, 1);
    form.lytBase->show();
    form.mmoLog->appendPlainText(QStringLiteral("Connected: 127.0.0.1:5040"));
    EXPECT_EQ(test::StalePixels(host, QStringLiteral("FrmFlash_HostedPage")), 0);
    EXPECT_TRUE(test::SaveScreenshot(host, QStringLiteral("FrmFlash_HostedPage")));
    // Beneath the half-transparent log lies the host's own light background: neither the tile
    // page nor an unpainted (black) area shows through.
    const QImage shown = host.screen()->grabWindow(host.winId()).toImage();
    const qreal dpr = shown.devicePixelRatio();
    const QRect memo(form.mmoLog->mapTo(&host, QPoint(0, 0)), form.mmoLog->size());
    int wrong = 0, seen = 0;
    for (int y = memo.top() + 30; y < memo.bottom() - 10; y += 9)
        for (int x = memo.left() + 10; x < memo.right() - 30; x += 9) {
            const QColor c = shown.pixelColor(QPointF(x * dpr, y * dpr).toPoint());
            ++seen;
            wrong += c.lightness() < 180 || c.red() > c.green() + 40;
        }
    EXPECT_GT(seen, 100);
    EXPECT_EQ(wrong, 0);
}

TEST_F(FrmFlashTest, ABackupNamedWithoutExtensionIsSavedAsSetupFile)
{
    Open(KndFirmware, StandardZip());
    fs::create_directories(tmp.dir / "saved");
    f->ChooseBackupFile = [&](const std::string&, const std::string&) { return tmp.s() + "saved/vor dem Update"; };
    AnswerBackup("Ja");
    bool shown = false;
    OnChangelog([&](TFrmChangelog& d) {
        shown = true;
        d.btnAbort->click();
    });
    ASSERT_TRUE(Pump([&] { return shown && FlashBox() != nullptr; }));
    EXPECT_GT(fs::file_size(tmp.dir / "saved" / "vor dem Update.xml"), 0u);
    EXPECT_FALSE(fs::exists(tmp.dir / "saved" / "vor dem Update"));
}

// A package without a change log: the dialog says so instead of showing an empty pane.
TEST_F(FrmFlashTest, APackageWithoutChangeLogSaysSoInTheChangeLogPane)
{
    Open(KndFirmware, Fixture("nolog.zip", {"image.tgz=" + test::TestFirmwareImage()}));
    f->ChooseBackupFile = [&](const std::string&, const std::string&) { return std::string(); };
    AnswerBackup("Nein");
    bool shown = false;
    OnChangelog([&](TFrmChangelog& d) {
        shown = true;
        EXPECT_TRUE(d.mmoChangelog->toPlainText().isEmpty());
        EXPECT_EQ(d.mmoChangelog->placeholderText().toStdString(), SFlashNoChangelog);
        EXPECT_TRUE(test::SaveScreenshot(d, "FrmFlash_NoChangelog"));
        d.btnAbort->click();
    });
    ASSERT_TRUE(Pump([&] { return shown && FlashBox() != nullptr; }));
}

// The user asked for a backup and then cancelled its save dialog: the update goes on only after a
// question, "Nein" (the default) starts nothing and ends the busy state, "Ja" goes on without it.
TEST_F(FrmFlashTest, ACancelledBackupDialogAsksBeforeTheUpdateGoesOn)
{
    for (const char* answer : {"Nein", "Ja"}) {
        SCOPED_TRACE(answer);
        Open(KndFirmware, StandardZip());
        f->ChooseBackupFile = [](const std::string&, const std::string&) { return std::string(); };
        bool changelog = false;
        OnChangelog([&](TFrmChangelog& d) {
            changelog = true;
            d.btnAbort->click();
        });
        AnswerBackup("Ja");
        const auto asked = [] { return FlashBox() != nullptr && FromQ(FlashBox()->text()) == SFlashWithoutBackup; };
        ASSERT_TRUE(Pump(asked)) << fmt::format("{}", fmt::join(log, "\n"));
        EXPECT_FALSE(changelog);
        EXPECT_TRUE(ScratchWrites().empty()) << "nothing goes to the device before the answer";
        EXPECT_EQ(FlashBox()->defaultButton(), BoxButton(FlashBox(), "Nein"));
        if (answer[0] == 'N') { EXPECT_TRUE(test::SaveScreenshot(*FlashBox(), "FrmFlash_WithoutBackup")); }
        BoxButton(FlashBox(), answer)->click();
        if (answer[0] == 'N') {
            Pump([] { return false; }, 30);
            EXPECT_FALSE(changelog);
            EXPECT_TRUE(ScratchWrites().empty());
            EXPECT_FALSE(Sent("uti.fwUpdate(\"~/image.tgz\")"));
            EXPECT_EQ(work, 0);
        } else {
            ASSERT_TRUE(Pump([&] { return changelog; }));
            EXPECT_EQ(ScratchWrites().size(), 2u);
        }
        CloseForNextCase();
    }
}

// An earlier backup of the same name is the user's: "Nein" to the question brings the dialog
// again (the earlier backup as it was), "Ja" replaces it; a full disk leaves it whole and names
// the cause.
TEST_F(FrmFlashTest, AnEarlierBackupIsReplacedOnlyAfterAQuestion)
{
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full disk" : "room");
        Open(KndFirmware, StandardZip());
        fs::create_directories(tmp.dir / "saved");
        const std::string earlier = tmp.s() + "saved/Para_Nova Sim_21001234.xml";
        test::WriteFile(earlier, "<earlier/>");
        std::vector<std::string> offered, asked;
        std::optional<test::TDoorRoom> room;
        f->ChooseBackupFile = [&](const std::string&, const std::string& name) {
            offered.push_back(name);
            // the disk fills while the dialog is open (the parameter set was read before)
            if (full) room.emplace(100);
            return tmp.s() + "saved/" + name;
        };
        f->AskReplace = [&](const std::string& file) {
            asked.push_back(file);
            return asked.size() > 1;  // "Nein", then "Ja"
        };
        AnswerBackup("Ja");
        bool shown = false;
        OnChangelog([&](TFrmChangelog& d) {
            shown = true;
            d.btnAbort->click();
        });
        const auto said = [](const char* what) {
            return FlashBox() != nullptr && FromQ(FlashBox()->text()).find(what) != std::string::npos;
        };
        ASSERT_TRUE(Pump([&] { return full ? said(SFlashBackupFailed) : shown && FlashBox() != nullptr; }))
            << fmt::format("{}", fmt::join(log, "\n"));
        room.reset();
        EXPECT_EQ(asked, (std::vector<std::string>{earlier, earlier}));
        EXPECT_EQ(offered.size(), 2u) << "the dialog comes again after a no";
        if (full) {
            EXPECT_EQ(test::Slurp(earlier), "<earlier/>");
            const std::string text = FromQ(FlashBox()->text());
            EXPECT_NE(text.find("kein Platz mehr auf dem Datenträger"), std::string::npos) << text;
            EXPECT_NE(text.find(earlier), std::string::npos) << text;
            EXPECT_EQ(text.find(".mvtmp-"), std::string::npos) << text;
            EXPECT_FALSE(shown);
        } else {
            EXPECT_NE(test::Slurp(earlier), "<earlier/>");
        }
        CloseForNextCase();
        fs::remove_all(tmp.dir / "saved");
    }
}

TEST_F(FrmFlashTest, WhatAPackageMayHold)
{
    struct Case {
        const char* Name;
        std::vector<std::string> Entries;
        std::string Error;
        std::string Image, Readme;
        std::vector<std::string> Upload;
    };
    const std::string sum = "c8b9d3f6a45f49e2f0fcb5f83cd5e0ee1b1fae2e5b7dfe1ce51c1f1fd98e1c5c";
    const std::vector<Case> cases = {
        {"standard", {"image.tgz=I", "notes.txt=N", "extra.bin=E"}, "", "image.tgz", "notes.txt", {"image.tgz", "extra.bin"}},
        {"image in capitals", {"image.TGZ=I", "notes.txt=N"}, SFlashInvalid, "", "", {}},
        {"two change logs: the later", {"a.txt=A", "image.tgz=I", "b.txt=B"}, "", "image.tgz", "b.txt", {"image.tgz"}},
        {"only change logs", {"a.txt=A"}, SFlashInvalid, "", "", {}},
        {"a ../ entry", {"image.tgz=I", "../evil.bin=E"}, SFlashUnreadable, "", "", {}},
        {"a link", {"image.tgz=I", "@hosts=/etc/hosts"}, SFlashUnreadable, "", "", {}},
        {"a sub-folder", {"image.tgz=I", "sub/extra.bin=E"}, SFlashInvalid, "", "", {}},
        {"checksum of the image, wrong", {"image.tgz=I", "image.tgz.sha256=" + sum}, SFlashChecksum, "", "", {}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Name);
        const fs::path zip = Fixture("case" + std::to_string(i) + ".zip", c.Entries);
        const TFlashPackage p = UnpackFlashPackage(zip.string(), tmp.s() + "unpack");
        EXPECT_EQ(p.Error, c.Error);
        EXPECT_EQ(p.Image, c.Image);
        if (!c.Readme.empty()) { EXPECT_EQ(fs::u8path(p.Readme).filename().string(), c.Readme); }
        std::vector<std::string> up;
        for (const auto& u : p.Upload) up.push_back(fs::u8path(u).filename().string());
        EXPECT_EQ(up, c.Upload);
        if (!c.Error.empty()) { EXPECT_TRUE(p.Folder.empty()); }
    }
    // Nothing was written outside the folders made for the packages.
    EXPECT_FALSE(fs::exists(tmp.dir / "evil.bin"));
    // A checksum that fits; a file that is no ZIP; a package that is not there.
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(QByteArrayLiteral("IMAGE"));
    const fs::path good = Fixture("good.zip", {"image.tgz=IMAGE", "image.tgz.sha256=" + h.result().toHex().toStdString() + "  image.tgz"});
    const TFlashPackage ok = UnpackFlashPackage(good.string(), tmp.s() + "unpack");
    EXPECT_EQ(ok.Error, "");
    // The checked checksum goes to the device with the image, in archive order.
    std::vector<std::string> okUp;
    for (const auto& u : ok.Upload) okUp.push_back(fs::u8path(u).filename().string());
    EXPECT_EQ(okUp, (std::vector<std::string>{"image.tgz", "image.tgz.sha256"}));
    test::WriteFile(tmp.dir / "garbage.zip", "PK\x03\x04 this is no archive");
    EXPECT_EQ(UnpackFlashPackage((tmp.dir / "garbage.zip").string(), tmp.s() + "unpack").Error, SFlashUnreadable);
    EXPECT_EQ(UnpackFlashPackage((tmp.dir / "missing.zip").string(), tmp.s() + "unpack").Error, SFlashUnreadable);
}

// An image the device refuses is never a success: the warning carries the device's own words.
TEST_F(FrmFlashTest, AnImageTheDeviceRefusesIsToldWithItsRefusal)
{
    struct TCase {
        const char* Name;
        std::string Image;
        const char* Refusal;
    } cases[] = {
        {"8 bytes of garbage", "GARBAGE!", "image refused: not a gzip-compressed tar archive"},
        {"a plain tar", test::TestFirmwareImage({"firmware.bin=F"}, false), "image refused: not a gzip-compressed tar archive"},
        {"no firmware inside", test::TestFirmwareImage({}), "image refused: no firmware inside"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        Open(KndFirmware, Fixture("bad" + std::to_string(i) + ".zip", {"image.tgz=" + c.Image, "notes.txt=N"}));
        OnChangelog([](TFrmChangelog& d) { d.btnok->click(); });
        AnswerBackup("Nein");
        ASSERT_TRUE(Pump([&] { return FlashBox() != nullptr && work == 0; })) << fmt::format("{}", fmt::join(log, "\n"));
        EXPECT_TRUE(Sent("uti.fwUpdate(\"~/image.tgz\")"));
        const std::string told = FromQ(FlashBox()->text());
        EXPECT_EQ(told.rfind(std::string(SFlashNotDone) + "\n" + SFlashDeviceSays + c.Refusal, 0), 0u) << told;
        if (i == 0) {
            EXPECT_TRUE(test::SaveScreenshot(*FlashBox(), "FrmFlash_ImageRefused"));
        }
        CloseForNextCase();
    }
}

TEST_F(FrmFlashTest, ARefusedUploadStopsBeforeTheUpdate)
{
    Open(KndFirmware, StandardZip(), [](devsim::TDevSimConfig& c) {
        c.RefuseScratchpadWrite = [](const std::string& name) { return name == "extra.bin"; };
    });
    AnswerBackup("Nein");
    ASSERT_TRUE(Pump([] { return FlashBox() && FlashBox()->text().startsWith(QString::fromUtf8(SFlashUploadFailed)); }));
    EXPECT_FALSE(Sent("uti.fwUpdate(\"~/image.tgz\")"));
    EXPECT_TRUE(test::SaveScreenshot(*FlashBox(), "FrmFlash_UploadRefused"));
}

// Every way the single update can fail ends the window's busy state with its message.
TEST_F(FrmFlashTest, EveryErrorPathEndsTheBusyState)
{
    struct Case {
        const char* Name;
        std::vector<std::string> Entries;
        std::function<void(devsim::TDevSimConfig&)> Tune;
        std::function<void(FrmFlashTest&)> Drive;
        const char* Message;
    };
    auto answer = [](const char* b) { return [b](FrmFlashTest& t) { t.AnswerBackup(b); }; };
    const std::vector<Case> cases = {
        {"no image in the package", {"notes.txt=N"}, nullptr, answer("Nein"), SFlashInvalid},
        {"the device refuses a file", {"image.tgz=I", "extra.bin=E"},
         [](devsim::TDevSimConfig& c) { c.RefuseScratchpadWrite = [](const std::string& n) { return n == "extra.bin"; }; },
         answer("Nein"), SFlashUploadFailed},
        {"the backup cannot be written", {"image.tgz=I"}, nullptr,
         [](FrmFlashTest& t) {
             t.f->ChooseBackupFile = [&t](const std::string&, const std::string& name) {
                 return t.tmp.s() + "missing/folder/" + name;
             };
             t.AnswerBackup("Ja");
         },
         SFlashBackupFailed},
        {"the change log is declined", {"image.tgz=I", "notes.txt=N"}, nullptr,
         [](FrmFlashTest& t) {
             t.OnChangelog([](TFrmChangelog& d) { d.btnAbort->click(); });
             t.AnswerBackup("Nein");
         },
         SFlashNotDone},
        {"the link went while the backup question was open", {"image.tgz=I"}, nullptr,
         [](FrmFlashTest& t) {
             ASSERT_TRUE(t.Pump([] { return FlashBox() != nullptr; }));
             t.f->FComUnit->DoDisconnect(false);
             ASSERT_TRUE(t.Pump([&t] { return !t.f->FComUnit->IsConnected(); }));
             BoxButton(FlashBox(), "Nein")->click();
         },
         nullptr},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Name);
        Open(KndFirmware, Fixture("err" + std::to_string(i) + ".zip", c.Entries), c.Tune);
        c.Drive(*this);
        if (c.Message) {
            ASSERT_TRUE(Pump([&] {
                QMessageBox* b = FlashBox();
                return b && b->text().startsWith(QString::fromUtf8(c.Message)) && work == 0;
            })) << "busy count " << work;
        } else {
            Pump([] { return false; }, 20);
        }
        EXPECT_EQ(work, 0);
        EXPECT_FALSE(f->AniIndi->isEnabled());
        if (c.Message && i == 0) { EXPECT_TRUE(test::SaveScreenshot(*FlashBox(), "FrmFlash_InvalidPackage")); }
        CloseForNextCase();
    }
}

// The package is checked before the window connects: a file that is no update says why at once,
// and a good one is unpacked once, for the update that follows.
TEST_F(FrmFlashTest, ThePackageIsCheckedBeforeTheConnection)
{
    TFormFlash w;
    w.SetKind(KndFirmware);
    w.SetFN(Fixture("nothing.zip", {"notes.txt=N"}).string());
    EXPECT_EQ(w.CheckPackage(tmp.s() + "tmp"), SFlashInvalid);
    EXPECT_TRUE(w.UnpackFolder().empty());
    w.SetFN((tmp.dir / "missing.zip").string());
    EXPECT_EQ(w.CheckPackage(tmp.s() + "tmp"), SFlashUnreadable);
    w.SetFN(StandardZip().string());
    // a full folder is no fault of the package: said with its cause
    if (test::TSmallDisk disk(1 << 20); disk.Ok()) {
        disk.FillLeaving(0);
        const std::string told = w.CheckPackage(disk.s());
        EXPECT_EQ(told.rfind(SFlashUnpackFailed, 0), 0u) << told;
        EXPECT_NE(told.find(WriteFailureCause(ENOSPC)), std::string::npos) << told;
        EXPECT_TRUE(w.UnpackFolder().empty());
    }
    EXPECT_EQ(w.CheckPackage(tmp.s() + "tmp"), "");
    ASSERT_FALSE(w.UnpackFolder().empty());
    EXPECT_TRUE(fs::exists(fs::u8path(w.UnpackFolder()) / "image.tgz"));
}

TEST_F(FrmFlashTest, ClosingWhileTheChangeLogIsOpenStartsNoUpdate)
{
    Open(KndFirmware, StandardZip());
    AnswerBackup("Nein");
    bool shown = false;
    OnChangelog([&](TFrmChangelog&) {
        shown = true;
        f->PrepareShutdown();
    });
    ASSERT_TRUE(Pump([&] { return shown && FlashBox() != nullptr; }));
    EXPECT_EQ(f->FCLfrm, nullptr);
    EXPECT_FALSE(Sent("uti.fwUpdate(\"~/image.tgz\")"));
    EXPECT_TRUE(FlashBox()->text().startsWith(QString::fromUtf8(SFlashNotDone)));
}

TEST_F(FrmFlashTest, AMassUpdateReportsOnceAndAsksToBeClosed)
{
    struct Case {
        const char* Name;
        std::string Zip;  // "std", "garbage"
        std::string FwError;
        bool Refuse;
        bool Backup;
        bool Ok;
        std::string Text;
    };
    const std::vector<Case> cases = {
        {"success with backup", "std", "", false, true, true, ""},
        {"the device's update fails", "std", "flash failed", false, false, false, std::string(SFlashMassFailed) + ": flash failed"},
        {"a NAK during the upload", "std", "", true, false, false, SFlashMassFailed},
        {"an unreadable package", "garbage", "", false, false, false, SFlashUnreadable},
    };
    test::WriteFile(tmp.dir / "garbage.zip", "not a zip");
    const fs::path zip = StandardZip();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        results.clear();
        closes = 0;
        Open(KndMassFW, c.Zip == "std" ? zip : tmp.dir / "garbage.zip", [&](devsim::TDevSimConfig& cfg) {
            cfg.FwUpdateError = c.FwError;
            if (c.Refuse) cfg.RefuseScratchpadWrite = [](const std::string&) { return true; };
        });
        f->SetDoMassBackup(c.Backup);
        ASSERT_TRUE(Pump([&] { return !results.empty(); })) << fmt::format("{}", fmt::join(log, "\n"));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].first, c.Ok);
        EXPECT_EQ(results[0].second, c.Text);
        EXPECT_EQ(Sent("uti.fwUpdate(\"~/image.tgz\")"), c.Ok || !c.FwError.empty());
        if (c.Backup) { EXPECT_TRUE(fs::exists(tmp.dir / "backup" / "21001234_127.0.0.1_Trafo 1_Nova Sim.xml")); }
        // Asked to be closed 2 s later; freeing it reports nothing more.
        EXPECT_TRUE(Pump([&] { return closes > 0; }, 40));
        EXPECT_EQ(FlashBox(), nullptr);
        f->PrepareShutdown();
        delete f;
        f = nullptr;
        EXPECT_EQ(results.size(), 1u);
        sim.reset();
    }
    // A mass window freed before any result reports the interruption.
    results.clear();
    Open(KndMassFW, zip);
    f->PrepareShutdown();
    delete f;
    f = nullptr;
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].second, SFlashInterrupted);
    EXPECT_EQ(TFormFlash::MassBackupName("/b/", 7, "fe80::1", "../x", "a/b"), "/b/7_fe80::1_..-x_a-b.xml");
}

// A serial link cannot stop the frame on its way (its reader could not find the next frame after a
// broken one): a cancelled upload says how long the part of the firmware being written still takes
// at the line's rate, and the link serves again about then, with the device's firmware untouched.
TEST_F(FrmFlashTest, ACancelledUploadOnASerialLinkTellsHowLongThePartOnItsWayStillTakes)
{
    realLoop = std::make_unique<TMvQtEventLoop>();
    MvSetMainLoop(realLoop.get());
    // A German user: the size told carries a decimal comma.
    struct TGerman {
        QLocale was;
        TGerman() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
        ~TGerman() { QLocale::setDefault(was); }
    } german;
    std::mt19937 rnd(5);
    std::string noise(12000, '\0');  // does not shrink in the image: some 12 s at 960 bytes a second
    for (char& ch : noise) ch = static_cast<char>(rnd());
    const std::string image = test::TestFirmwareImage({"firmware.bin=" + noise});
    const fs::path zip = Fixture("fw.zip", {"image.tgz=" + image, "notes.txt=Neu"});
    devsim::TDevSimConfig cfg;
    fs::create_directories(tmp.dir / "device");
    cfg.Folder = (tmp.dir / "device").string();
    std::string why;
    ASSERT_TRUE(devsim::WriteDemoFiles(cfg.Folder, why)) << why;
    cfg.UploadBytesPerSecond = 960;  // what the line carries
    sim = std::make_unique<devsim::TDevSim>(cfg);
    ASSERT_TRUE(sim->Start(why)) << why;
    const std::string port = tmp / "ttyNova";
    line = std::make_unique<test::TPeerProcess>(
        std::vector<std::string>{"socat", "pty,raw,echo=0,link=" + port, "tcp:127.0.0.1:" + std::to_string(sim->Port())},
        tmp / "socat.log");
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(port); }, 5000));

    f = new TFormFlash(nullptr, realLoop.get());
    f->OnLogCallBack = [this](TSender, const std::string& s) { log.push_back(s); };
    f->SetKind(KndFirmware);
    f->SetFN(zip.string());
    f->FlashClose = [this](TSender) { ++closes; };
    f->SetComUnit(true, false, ipverV4);
    f->FComUnit->DataDir = (tmp.dir / "pc").string() + "/";
    fs::create_directories(tmp.dir / "tmp");
    f->FComUnit->TmpDir = (tmp.dir / "tmp").string() + "/";
    f->FComUnit->RequestClose = [this](TSender) { ++closes; };
    f->CheckData();
    f->resize(700, 420);
    f->FRSComUnit->SetComPortPath(port);
    f->SetSerialComUnit(0, true, false, true, false, false);
    ASSERT_TRUE(QTest::qWaitFor([] { return FlashBox() != nullptr; }, 15000)) << "no backup question";
    ASSERT_TRUE(BoxButton(FlashBox(), "Nein"));
    BoxButton(FlashBox(), "Nein")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto fr = f->FComUnit->FrameBeingSent();
            return fr && fr->Bytes > static_cast<int64_t>(image.size());
        },
        15000))
        << "the image never left";
    ASSERT_TRUE(f->TransferRunning());
    f->CancelTransfer();
    const auto cancelled = std::chrono::steady_clock::now();
    const std::string told = FromQ(f->LabSBar->text());
    EXPECT_EQ(told.rfind(SFlashUploadCancelled, 0), 0u) << told;
    EXPECT_NE(told.find("Der Teil der Firmware, der schon unterwegs ist, muss über die serielle Verbindung noch ankommen: noch etwa "),
              std::string::npos)
        << told;
    EXPECT_NE(told.find(" bei 960 Byte/s). Danach ist die Verbindung wieder frei."), std::string::npos) << told;
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(\(\d+,\d kB bei )")).match(ToQ(told)).hasMatch()) << told;
    const size_t at = told.find("noch etwa ");
    const int secs = at == std::string::npos ? -100 : std::atoi(told.c_str() + at + 10);
    EXPECT_FALSE(f->TransferRunning()) << "still waited for";

    // The link serves again once the part has arrived: the update's files go from the scratchpad
    // and the window says the update was cancelled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return FromQ(f->LabSBar->text()) == SFlashUploadCancelled; }, 45000));
    // (the word that the part is on its way goes, in the line's tooltip too)
    EXPECT_EQ(FromQ(f->LabSBar->toolTip()).find("noch ankommen"), std::string::npos) << FromQ(f->LabSBar->toolTip());
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelled).count();
    EXPECT_NEAR(secs, took, 3.0) << told;
    EXPECT_GE(took, 5.0) << "the part on its way was not slow: nothing to tell";
    for (const auto& c : sim->Calls()) EXPECT_FALSE(c.Module == "uti" && c.Func == "fwUpdate");
    std::error_code ec;
    EXPECT_TRUE(!fs::exists(Scratch(), ec) || fs::is_empty(Scratch(), ec));
    // (an upload's frames each end their count once, a read twice: never below none)
    EXPECT_GE(f->WorkCnt(), 0);
}
