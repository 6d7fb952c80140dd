// A written file handed to the desktop: opened by the opener program, or, where that is missing
// or has no program for it, a message with the file's place that offers to open its folder.
#include "MvOpenFile.h"

#include "MvQtTestSupport.h"
#include "MvQtText.h"
#include "MvTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace mv;
namespace fs = std::filesystem;

namespace {

QMessageBox* OpenFileBox(int ms)
{
    QMessageBox* box = nullptr;
    (void)QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
        return box != nullptr;
    }, ms);
    return box;
}

} // namespace

TEST(OpenFile, AFileNoProgramOpensIsNamedWithItsPlaceAndItsFolderOffered)
{
    test::TestApp();
    test::TempDir tmp{"openfile"};
    const fs::path file = tmp.dir / "out" / "Bericht.pdf";
    fs::create_directories(file.parent_path());
    test::WriteFile(file, "%PDF");
    // An opener that opens folders and finds no program for anything else (as xdg-open's 3); what
    // it was asked for appears whole, written beside and then renamed.
    const fs::path opened = tmp.dir / "opened.txt";
    const fs::path opener = tmp.dir / "opener.sh";
    test::WriteFile(opener, "#!/bin/sh\n[ -d \"$1\" ] || exit 3\nprintf '%s' \"$1\" > '" + opened.string() + ".tmp' && mv '" +
                                opened.string() + ".tmp' '" + opened.string() + "'\n");
    fs::permissions(opener, fs::perms::owner_all);

    struct Case {
        const char* Name;
        std::string Opener;
        std::string Why;
    };
    const std::vector<Case> cases = {
        {"no program for the file", opener.string(), "kein Programm dafür, " + opener.string() + " endete mit 3"},
        {"no opener at all", (tmp.dir / "missing").string(), (tmp.dir / "missing").string() + " fehlt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove(opened);
        OpenFileOrShowWhere(file.string(), "Die Datei", nullptr, c.Opener);
        // Until the opener answers, the pointer says that something is under way.
        ASSERT_TRUE(QGuiApplication::overrideCursor());
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
        QMessageBox* box = OpenFileBox(test::CProcessStepMs);
        ASSERT_TRUE(box);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(FromQ(box->text()), "Die Datei konnte nicht geöffnet werden (" + c.Why + ").\r\nSie liegt hier:\r\n" +
                                          file.string() + "\r\n\r\nDen Ordner öffnen?");
        EXPECT_TRUE(test::SaveScreenshot(*box, "OpenFile_WhereItIs"));
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("Ja")) b->click();
        if (c.Opener == opener.string()) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(opened); }, test::CProcessStepMs));
            EXPECT_EQ(test::Slurp(opened), file.parent_path().string());
            EXPECT_EQ(OpenFileBox(200), nullptr);
        } else {
            // A folder that no program opens is named with its place, as the file was.
            QMessageBox* where = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] { return (where = OpenFileBox(10)) && where != box; }, test::CProcessStepMs));
            EXPECT_EQ(FromQ(where->text()), "Der Ordner konnte nicht geöffnet werden (" + c.Why + ").\r\nEr liegt hier:\r\n" +
                                                file.parent_path().string());
            where->done(QMessageBox::Ok);
        }
        QTest::qWait(20);
    }

    // Installed as the program's handler of local files, openUrl takes the same way; a file
    // that opens says nothing.
    DesktopOpener() = opener.string();
    TDesktopFileOpener::Install();
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    QMessageBox* box = OpenFileBox(test::CProcessStepMs);
    ASSERT_TRUE(box);
    EXPECT_NE(FromQ(box->text()).find(file.string()), std::string::npos);
    box->done(QMessageBox::No);
    fs::remove(opened);
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(opened); }, test::CProcessStepMs));
    EXPECT_EQ(OpenFileBox(200), nullptr);
    TDesktopFileOpener::Uninstall();
    DesktopOpener() = "xdg-open";
}

// A file just saved is named with its place at once, while the opener starts beside the message;
// the opener's end (however late, however it ends) adds nothing. Through the program's handler of
// openUrl the same, for code that has only the desktop's services (the report library).
TEST(OpenFile, ASavedFileIsNamedWithItsPlaceAtOnceAndTheOpenersEndAddsNothing)
{
    test::TestApp();
    test::TempDir tmp{"savedfile"};
    const fs::path file = tmp.dir / "out" / "para_1.csv";
    fs::create_directories(file.parent_path());
    test::WriteFile(file, "a;b");
    // The desktop's opener: takes its time, then finds no program (as xdg-open's 3).
    const test::TTestOpener opener(tmp.dir.string());
    struct Case {
        const char* Name;
        std::function<void()> Open;
        std::string Told;
    };
    const std::string place = "\r\nSie liegt hier:\r\n" + file.string();
    const std::vector<Case> cases = {
        {"saved", [&] { OpenSavedFile(file.string(), "Die CSV-Datei", nullptr, opener.Program()); },
         "Die CSV-Datei ist gespeichert." + place + "\r\n\r\nDen Ordner öffnen?"},
        {"no opener", [&] { OpenSavedFile(file.string(), "Die CSV-Datei", nullptr, (tmp.dir / "none").string()); },
         "Die CSV-Datei ist gespeichert." + place + "\r\n(nicht geöffnet: " + (tmp.dir / "none").string() +
             " fehlt)\r\n\r\nDen Ordner öffnen?"},
        {"through openUrl",
         [&] {
             DesktopOpener() = opener.Program();
             TDesktopFileOpener::Install();
             OpenSavedWithDesktop(file.string(), "Die Liste");
         },
         "Die Liste ist gespeichert." + place + "\r\n\r\nDen Ordner öffnen?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        opener.Reset();
        c.Open();
        QMessageBox* box = OpenFileBox(0);
        ASSERT_TRUE(box) << "said at once";
        EXPECT_EQ(FromQ(box->text()), c.Told);
        if (c.Told.find("fehlt") == std::string::npos) {
            ASSERT_TRUE(opener.Asked());
            EXPECT_EQ(opener.AskedFor(), file.string());
            ASSERT_TRUE(opener.EndAndSettle());
        }
        box->done(QMessageBox::No);
        ASSERT_TRUE(test::TurnEventLoop());
        EXPECT_EQ(OpenFileBox(0), nullptr) << "the opener's end adds nothing";
    }
    // A file that was not just saved takes the old way: the opener's end is told.
    opener.Reset();
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    ASSERT_TRUE(opener.Asked());
    EXPECT_EQ(OpenFileBox(0), nullptr);
    ASSERT_TRUE(opener.EndAndSettle());
    QMessageBox* late = OpenFileBox(test::CProcessStepMs);
    ASSERT_TRUE(late);
    EXPECT_EQ(FromQ(late->text()).rfind("Die Datei konnte nicht geöffnet werden", 0), 0u);
    late->done(QMessageBox::No);
    TDesktopFileOpener::Uninstall();
    DesktopOpener() = "xdg-open";
}
