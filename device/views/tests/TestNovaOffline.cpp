// The offline data view on a data folder of real record and event files: stations grouped by
// plant, the selected station opened after the scan, its files shown, deletion of a station
// folder only where the scan found it, the export and the import of a memory card's files.
#include "NovaOffline.h"

#include "FileReadOutHeader.h"
#include "MvFMPaintBoxCrv.h"
#include "MvMessClass.h"
#include "MvNewFile.h"
#include "MvQtEventLoop.h"
#include "MvQtTestSupport.h"
#include "MvSmallDisk.h"
#include "MvTestSupport.h"
#include "ViewTestBoxes.h"
#include "NovaGridModel.h"
#include "support/RecFileWriter.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QTreeWidget>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>

using namespace mv;
namespace fs = std::filesystem;

namespace {

void Put(const fs::path& p, const TBytes& b) { test::PutFile(p, std::string(b.begin(), b.end())); }

std::string Name(const std::string& cls, uint32_t sn, uint32_t t)
{
    return cls.empty() ? fmt::format("{}-{}-000.log", sn, t) : fmt::format("{}-{}-{}-000.log", cls, sn, t);
}

// Bytes of no file format: what a stray file of a record folder may hold.
std::string Noise()
{
    std::string b(4000, '\0');
    for (size_t i = 0; i < b.size(); ++i) b[i] = char((i * 151 + 7) % 251);
    return b;
}

// A small device file of the kind its name says: an event file for a name without class word.
TBytes DeviceFile(const std::string& name)
{
    rectest::TRecFileLayout s;
    s.Serial = 12345678;
    if (std::count(name.begin(), name.end(), '-') == 3)
        return rectest::WriteIntervalFile(s, rectest::NovaDataPoints(mv_10m_1, 2), {{1700000000, 0}});
    s.UsrTag = "";
    return rectest::WriteEventFile(s, {{0x01040037, rectest::EvtTmp(0x01040037, {1700000200, 0}, 1, 0)}});
}

struct Offline : ::testing::Test {
    static inline TMessClass* FNova = nullptr;
    static void SetUpTestSuite() { FNova = TMessClass::Create<TMessClassNova>(MV_MAPPINGDB_FILE, mviS1, laDE).release(); }
    static void TearDownTestSuite()
    {
        delete FNova;
        FNova = nullptr;
    }

    std::unique_ptr<TMvQtEventLoop> loop;
    test::TempDir tmp{"novaoffline"};
    std::vector<std::string> log;
    std::vector<bool> bar;
    std::unique_ptr<TFormOffline> f;

    fs::path dataDir;  // the data folder when not "<tmp>/data"
    fs::path Data() const { return dataDir.empty() ? tmp.dir / "data" : dataDir; }

    void SetUp() override
    {
        test::TestApp();
        loop = std::make_unique<TMvQtEventLoop>();
        MvSetMainLoop(loop.get());
        fs::create_directories(Data());
    }
    void TearDown() override
    {
        f.reset();
        MvSetMainLoop(nullptr);
        loop.reset();
    }

    // A station folder with a 10-minute file, a binary-input file and an event file.
    void Station(uint32_t sn, const std::string& plant, const std::string& folder = {})
    {
        const fs::path dir = Data() / (folder.empty() ? std::to_string(sn) : folder);
        rectest::TRecFileLayout s;
        s.Serial = sn;
        s.Plant = plant;
        std::vector<tmStamp_t> stamps;
        for (uint32_t j = 0; j < 4; ++j) stamps.push_back({1700000000 + 600 * j, 0});
        Put(dir / "Recorder" / Name("10min", sn, 1700000000),
                           rectest::WriteIntervalFile(s, rectest::NovaDataPoints(mv_10m_1, 2), stamps));
        rectest::TRecFileLayout b = s;
        b.UsrTag = "BinIn";
        Put(dir / "Recorder" / Name("BinIn", sn, 1700000100),
                           rectest::WriteAsyncFile(b, {{0x01050101, 0, "BIN1"}}, {{{1700000010, 0}, 1}}));
        rectest::TRecFileLayout e = s;
        e.UsrTag = "";
        Put(dir / "Event" / Name("", sn, 1700000200),
                           rectest::WriteEventFile(e, {{0x01040037, rectest::EvtTmp(0x01040037, {1700000200, 0}, 1, 0)}}));
    }

    void MakeView(uint32_t selected)
    {
        f = std::make_unique<TFormOffline>();
        f->OnLogCallBack = [this](TSender, const std::string& s) { log.push_back(s); };
        f->EnableDisableBar = [this](TSender, bool on) { bar.push_back(on); };
        f->SetMessClass(static_cast<TMessClassNova*>(FNova));
        f->OnGetMessPtr = [](void*, uint32_t id, mv::TMessRec& r) { return FNova->GetMessRec(id, r); };
        if (selected) f->SetSelectedStation(selected);
        f->SetComUnit(false, false, ipverV4);
        f->FComUnit->DataDir = Data().string() + "/";
        f->HideActions();
        f->resize(1106, 600);
        f->show();
    }
    void Scan()
    {
        f->CheckData();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f->Busy(); }, 10000));
    }
    QTreeWidgetItem* Find(const QString& text) const
    {
        const auto found = f->TreeViewOpti->findItems(text, Qt::MatchExactly | Qt::MatchRecursive, 0);
        return found.isEmpty() ? nullptr : found.front();
    }
    TRecTreeViewItem* StationNode(uint32_t sn) const
    {
        for (QTreeWidgetItemIterator it(f->TreeViewOpti); *it; ++it)
            if ((*it)->text(0).startsWith(QString::number(sn) + ":")) return static_cast<TRecTreeViewItem*>(*it);
        return nullptr;
    }
    void Click(QTreeWidgetItem* item, Qt::MouseButton b = Qt::LeftButton)
    {
        f->TreeViewOpti->scrollToItem(item);
        const QPoint at = f->TreeViewOpti->visualItemRect(item).center();
        QTest::mousePress(f->TreeViewOpti->viewport(), b, {}, at);
        QTest::mouseRelease(f->TreeViewOpti->viewport(), b, {}, at);
    }
    bool Logged(const std::string& s) const
    {
        return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(s) != std::string::npos; });
    }
    long Count(const std::string& s) const
    {
        return std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.find(s) != std::string::npos; });
    }
};

} // namespace

// Newer than the station's own files: random bytes under a class word of no record class and
// under a 10-minute name. Neither names the station; a folder of such files alone is none.
TEST_F(Offline, FilesThatAreNoDeviceFilesNameNoStation)
{
    Station(21001234, "Werk");
    const fs::path stray = Data() / "21001234" / "Recorder" / Name("Trg", 21001234, 1800000000);
    test::PutFile(stray, Noise());
    test::PutFile(Data() / "21001234" / "Recorder" / Name("10min", 21001234, 1800000001), Noise());
    test::PutFile(Data() / "55555555" / "Recorder" / Name("Trg", 55555555, 1800000000), Noise());
    MakeView(0);
    Scan();

    ASSERT_EQ(f->TreeViewOpti->topLevelItemCount(), 1);
    ASSERT_NE(StationNode(21001234), nullptr);
    EXPECT_EQ(StationNode(21001234)->text(0), "21001234: Nova Feld 3");
    EXPECT_EQ(StationNode(55555555), nullptr);
    EXPECT_TRUE(Logged(stray.string() + " is no device file, left out"));
    EXPECT_TRUE(Logged("10min-21001234-1800000001-000.log: no system-environment header"));
    EXPECT_TRUE(fs::exists(stray));
}

TEST_F(Offline, StationsOfOnePlantInAnyCaseShareANodeAndTheSelectedOneOpens)
{
    Station(21001234, "Umspannwerk Süd");
    Station(21001235, "UMSPANNWERK SÜD");
    Station(21001236, "umspannwerk süd");
    Station(30000001, "Werk Nord");
    fs::create_directories(Data() / "tmp" / "Recorder");
    fs::create_directories(Data() / "log");
    fs::create_directories(Data() / "99999999" / "Recorder");  // no files: no station
    MakeView(21001235);
    Scan();

    EXPECT_TRUE(Logged("Offline: Check Data begin"));
    EXPECT_TRUE(Logged("Offline: Check Data end"));
    ASSERT_EQ(f->TreeViewOpti->topLevelItemCount(), 2);
    const QStringList spellings = {"Umspannwerk Süd", "UMSPANNWERK SÜD", "umspannwerk süd"};
    const int nord = f->TreeViewOpti->topLevelItem(0)->text(0) == "Werk Nord" ? 0 : 1;
    QTreeWidgetItem* plant = f->TreeViewOpti->topLevelItem(1 - nord);
    EXPECT_TRUE(spellings.contains(plant->text(0))) << plant->text(0).toStdString();
    ASSERT_EQ(plant->childCount(), 3);
    EXPECT_EQ(plant->child(0)->text(0), "21001234: Nova Feld 3");
    EXPECT_EQ(f->TreeViewOpti->topLevelItem(nord)->text(0), "Werk Nord");
    EXPECT_EQ(f->TreeViewOpti->topLevelItem(nord)->childCount(), 1);
    EXPECT_TRUE(f->ActDeleteSelected->isVisible());

    // The selected station was opened: its files below their kinds.
    TRecTreeViewItem* st = StationNode(21001235);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(f->StartDevice(), st);
    ASSERT_EQ(st->childCount(), 2);
    EXPECT_TRUE(st->isExpanded());
    QTreeWidgetItem* rec = Find("Rekorder Daten");
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(static_cast<TRecTreeViewItem*>(rec)->Tag, 1);
    QTreeWidgetItem* tenMin = nullptr;
    for (int i = 0; i < rec->childCount(); ++i)
        if (rec->child(i)->text(0) == "10min TRMS") tenMin = rec->child(i);
    ASSERT_NE(tenMin, nullptr);
    ASSERT_EQ(tenMin->childCount(), 1);
    auto* file = static_cast<TRecTreeViewItem*>(tenMin->child(0));
    EXPECT_EQ(file->Tag, 10);
    EXPECT_EQ(file->HelpKeyword, (Data() / "21001235" / "Recorder" / Name("10min", 21001235, 1700000000)).string());
    EXPECT_EQ(file->text(0).toStdString(), FileSecToStr(1700000000 + 3600) + " - " + FileSecToStr(1700003600 + 3600));
    ASSERT_NE(Find("Async"), nullptr);
    ASSERT_EQ(Find("Async")->childCount(), 1);
    EXPECT_TRUE(static_cast<TRecTreeViewItem*>(Find("Async")->child(0))->isAsync);
    QTreeWidgetItem* evt = Find("Mv-Ereignisse");
    ASSERT_EQ(evt->childCount(), 1);
    EXPECT_EQ(static_cast<TRecTreeViewItem*>(evt->child(0))->Tag, 12);
    EXPECT_EQ(bar.back(), true);

    // A click on the file shows its curves; one on the event file its table.
    f->TreeViewOpti->expandAll();
    Click(file);
    EXPECT_GT(f->tvSelect->topLevelItemCount(), 0);
    EXPECT_EQ(f->RecCount(), 4u);
    EXPECT_TRUE(f->ScrollPaintBox->isVisible() || f->tvSelect->isVisible());
    Click(evt->child(0));
    EXPECT_EQ(f->GridDataModel->rowCount(), 1);
    EXPECT_EQ(f->GridDataModel->data(f->GridDataModel->index(0, 0), Qt::DisplayRole).toString(),
              "Verletzung RCM Warnschwelle");
    EXPECT_EQ(f->LastUseEvtFile(), static_cast<TRecTreeViewItem*>(evt->child(0))->HelpKeyword);
    test::SaveScreenshot(*f, QStringLiteral("Offline_Stations"));
    // Every entry whole at the pane's width: the file's times are not cut off.
    const QFontMetrics fm(f->TreeViewOpti->font());
    QApplication::processEvents();
    for (QTreeWidgetItem* item : {static_cast<QTreeWidgetItem*>(file), evt->child(0), st->child(0)}) {
        const QRect r = f->TreeViewOpti->visualItemRect(item);
        EXPECT_GE(r.width(), fm.horizontalAdvance(item->text(0)) + f->TreeViewOpti->iconSize().width())
            << item->text(0).toStdString();
    }

    // A station loaded once is only expanded or collapsed by the next click.
    const long opened = Count("OfflineClick: 21001235: Nova Feld 3");
    Click(st);
    EXPECT_FALSE(f->Busy());
    EXPECT_EQ(st->childCount(), 2);
    EXPECT_FALSE(st->isExpanded());
    EXPECT_EQ(Count("OfflineClick: 21001235: Nova Feld 3"), opened + 1);
}

TEST_F(Offline, EmptyDataFolderGivesAnEmptyTreeAndAnEnabledBar)
{
    fs::create_directories(Data() / "tmp");
    fs::create_directories(Data() / "log");
    MakeView(0);
    Scan();
    EXPECT_EQ(f->TreeViewOpti->topLevelItemCount(), 0);
    EXPECT_TRUE(f->ActDeleteSelected->isVisible());
    ASSERT_FALSE(bar.empty());
    EXPECT_TRUE(bar.back());
}

TEST_F(Offline, StationFolderIsDeletedOnlyWhereTheScanFoundItAfterAsking)
{
    // Deleted folders go to a trash of the test's own.
    fs::create_directories(tmp.dir / "share");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((tmp.dir / "share").string()));
    Station(12345678, "Werk");
    Station(87654321, "Werk");
    MakeView(0);
    Scan();
    TRecTreeViewItem* st = StationNode(12345678);
    ASSERT_NE(st, nullptr);
    Click(st, Qt::RightButton);
    EXPECT_TRUE(f->actDelOfflineAllFiles->isVisible());
    EXPECT_FALSE(f->actDelOfflineRekorder->isVisible());
    if (auto* menu = f->PopUpOfflineRek; menu->isVisible()) menu->close();

    // "Nein" keeps it.
    f->actDelOfflineAllFiles->trigger();
    EXPECT_NE(test::AnswerMessageBox("Nein").find("12345678"), std::string::npos);
    EXPECT_TRUE(fs::exists(Data() / "12345678"));

    // A caption naming another folder changes nothing: the scanned path is used.
    st->setText(0, QStringLiteral("87654321: Nova Feld 3"));
    f->actDelOfflineAllFiles->trigger();
    EXPECT_NE(test::AnswerMessageBox("Ja").find("12345678"), std::string::npos);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f->Busy(); }, 10000));
    EXPECT_FALSE(fs::exists(Data() / "12345678"));
    EXPECT_TRUE(fs::exists(tmp.dir / "share" / "Trash" / "files" / "12345678" / "Event"));
    EXPECT_TRUE(fs::exists(Data() / "87654321"));
    EXPECT_TRUE(Logged("Deleting " + (Data() / "12345678").string()));
    EXPECT_EQ(f->TreeViewOpti->topLevelItemCount(), 1);

    // A node whose path is no decimal child of the data folder deletes nothing.
    TRecTreeViewItem* other = StationNode(87654321);
    ASSERT_NE(other, nullptr);
    Click(other, Qt::RightButton);
    if (auto* menu = f->PopUpOfflineRek; menu->isVisible()) menu->close();
    other->HelpKeyword = (tmp.dir / "data" / ".." / "share" / "").string();
    f->actDelOfflineAllFiles->trigger();
    EXPECT_TRUE(fs::exists(tmp.dir / "share"));
    EXPECT_TRUE(fs::exists(Data() / "87654321"));
}

// A data folder whose name is no UTF-8 lies beside the folder named by its replacement characters
// (what the bytes become as text): deleting its station removes its own station folder, by its
// bytes, and leaves the other one alone.
TEST_F(Offline, AStationBehindANameThatIsNoUtf8IsDeletedByItsBytes)
{
    fs::create_directories(tmp.dir / "share");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((tmp.dir / "share").string()));
    const fs::path twin = tmp.dir / "data\xEF\xBF\xBD";
    dataDir = tmp.dir / "data\xFF";
    fs::create_directories(Data());
    Station(12345678, "Werk");
    test::PutFile(twin / "12345678" / "Event" / "keep.txt", "the other folder");
    MakeView(0);
    Scan();
    TRecTreeViewItem* st = StationNode(12345678);
    ASSERT_NE(st, nullptr);
    Click(st, Qt::RightButton);
    if (auto* menu = f->PopUpOfflineRek; menu->isVisible()) menu->close();
    f->actDelOfflineAllFiles->trigger();
    EXPECT_NE(test::AnswerMessageBox("Ja").find("12345678"), std::string::npos);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f->Busy(); }, 10000));
    EXPECT_FALSE(fs::exists(Data() / "12345678"));
    EXPECT_TRUE(fs::exists(twin / "12345678" / "Event" / "keep.txt"));
    EXPECT_TRUE(Logged("Deleting " + (Data() / "12345678").string()));
    EXPECT_EQ(f->TreeViewOpti->topLevelItemCount(), 0);
}

// A station's record or event folder that is a link is not walked (the scan says so once), and
// a file is deleted only where it lies in the data folder: not through a linked folder, not
// through "..", not after its folder was swapped for a link.
TEST_F(Offline, LinkedStationFoldersAreNotWalkedAndNothingOutsideIsDeleted)
{
    const fs::path outside = tmp.dir / "outside";
    const std::string recName = Name("10min", 22222222, 1700000500);
    Put(outside / recName, DeviceFile(recName));
    Station(22222222, "Werk");
    fs::rename(Data() / "22222222" / "Recorder", tmp.dir / "own-recorder");
    fs::create_directory_symlink(outside, Data() / "22222222" / "Recorder");
    MakeView(22222222);
    Scan();
    const std::string linked = (Data() / "22222222" / "Recorder").string();
    EXPECT_EQ(Count(linked + " is a link, not read"), 1);
    TRecTreeViewItem* st = StationNode(22222222);
    ASSERT_NE(st, nullptr);  // its event file still names it
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f->Busy() && st->childCount() > 0; }, 10000));
    for (QTreeWidgetItemIterator it(f->TreeViewOpti); *it; ++it)
        EXPECT_EQ(static_cast<TRecTreeViewItem*>(*it)->HelpKeyword.find(recName), std::string::npos);

    // What an earlier listing (or a hand-made node) names through the link stays where it is.
    f->OfflineDelFile(linked + "/" + recName);
    EXPECT_TRUE(fs::exists(outside / recName));
    EXPECT_TRUE(Logged(linked + "/" + recName + " not deleted"));
    f->OfflineDelFile((Data() / ".." / "outside" / recName).string());
    EXPECT_TRUE(fs::exists(outside / recName));

    // The helper alone: a file inside goes, anything else stays with its reason.
    const fs::path inside = Data() / "22222222" / "Event" / Name("", 22222222, 1700000200);
    ASSERT_TRUE(fs::exists(inside));
    const std::string data = Data().string() + "/";
    std::string why;
    struct Case {
        std::string Path;
        bool Gone;
        const char* Why;
    };
    const Case cases[] = {
        {linked + "/" + recName, false, "a folder on its way is a link"},
        {data + "22222222/../../outside/" + recName, false, "not in the data folder"},
        {(outside / recName).string(), false, "not in the data folder"},
        {data + "22222222/Event", false, "no file"},
        {data + "22222222/Event/missing.log", false, ""},
        {inside.string(), true, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RemoveDataFile(data, c.Path, why), c.Gone) << c.Path;
        EXPECT_EQ(why, c.Why) << c.Path;
    }
    EXPECT_FALSE(fs::exists(inside));
    EXPECT_TRUE(fs::exists(outside / recName));
}

// A file or a class is deleted only after a question that names its files and offers "Nein"
// first; what the view showed of a deleted file goes with it.
TEST_F(Offline, FilesAndClassesAreDeletedOnlyAfterAskingAndTheViewDropsWhatWasShown)
{
    Station(12345678, "Werk");
    const fs::path second = Data() / "12345678" / "Recorder" / Name("10min", 12345678, 1700100000);
    fs::copy_file(Data() / "12345678" / "Recorder" / Name("10min", 12345678, 1700000000), second);
    MakeView(12345678);
    Scan();
    f->TreeViewOpti->expandAll();
    auto tenMinFiles = [&] {
        std::vector<TRecTreeViewItem*> out;
        if (QTreeWidgetItem* rec = Find("Rekorder Daten"))
            for (int i = 0; i < rec->childCount(); ++i)
                if (rec->child(i)->text(0) == "10min TRMS")
                    for (int j = 0; j < rec->child(i)->childCount(); ++j)
                        out.push_back(static_cast<TRecTreeViewItem*>(rec->child(i)->child(j)));
        return out;
    };
    ASSERT_EQ(tenMinFiles().size(), 2u);
    TRecTreeViewItem* shown = tenMinFiles()[0]->HelpKeyword == second.string() ? tenMinFiles()[1] : tenMinFiles()[0];
    const std::string shownPath = shown->HelpKeyword;
    Click(shown);
    ASSERT_GT(f->tvSelect->topLevelItemCount(), 0);
    ASSERT_GT(f->RecCount(), 0u);

    // "Rekorderdatei Löschen": the question names the file, "Nein" is the default and keeps it.
    Click(shown, Qt::RightButton);
    if (auto* menu = f->PopUpOfflineRek; menu->isVisible()) menu->close();
    ASSERT_TRUE(f->actDelOfflineRekorder->isVisible());
    f->actDelOfflineRekorder->trigger();
    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
        return box != nullptr;
    }, 5000));
    ASSERT_TRUE(box->defaultButton());
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Nein"));
    test::SaveScreenshot(*box, QStringLiteral("Offline_DeleteFileQuestion"));
    EXPECT_EQ(test::AnswerMessageBox("Nein"), "Diese Datei wird endgültig gelöscht:\r\n\r\n" +
                                                  fs::path(shownPath).filename().string() + "\r\n\r\nLöschen?");
    test::SettleWindows(50);
    EXPECT_TRUE(fs::exists(shownPath));
    EXPECT_GT(f->tvSelect->topLevelItemCount(), 0);

    // "Ja": the file goes, and with it its curves, quantities and report.
    f->actDelOfflineRekorder->trigger();
    EXPECT_NE(test::AnswerMessageBox("Ja").find(fs::path(shownPath).filename().string()), std::string::npos);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f->Busy() && !fs::exists(shownPath); }, 10000));
    EXPECT_EQ(f->tvSelect->topLevelItemCount(), 0);
    EXPECT_EQ(f->RecCount(), 0u);
    EXPECT_EQ(f->CrvTimeBox(), nullptr);
    EXPECT_TRUE(f->RepFN().empty());
    EXPECT_TRUE(fs::exists(second));
    test::SaveScreenshot(*f, QStringLiteral("Offline_AfterDeletingTheShownFile"));

    // "Alle Dateien dieser Klasse löschen" on the class node: asked for every file of the class.
    f->TreeViewOpti->expandAll();
    ASSERT_EQ(tenMinFiles().size(), 1u);
    QTreeWidgetItem* cls = tenMinFiles()[0]->parent();
    Click(cls, Qt::RightButton);
    if (auto* menu = f->PopUpOfflineRek; menu->isVisible()) menu->close();
    ASSERT_TRUE(f->actDelClass->isVisible());
    f->actDelClass->trigger();
    EXPECT_EQ(test::AnswerMessageBox("Nein"),
              "Diese Datei wird endgültig gelöscht:\r\n\r\n" + second.filename().string() + "\r\n\r\nLöschen?");
    test::SettleWindows(50);
    EXPECT_TRUE(fs::exists(second));
    f->actDelClass->trigger();
    test::AnswerMessageBox("Ja");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f->Busy() && !fs::exists(second); }, 10000));
    // The other classes stay.
    EXPECT_TRUE(fs::exists(Data() / "12345678" / "Event" / Name("", 12345678, 1700000200)));
    EXPECT_TRUE(fs::exists(Data() / "12345678" / "Recorder" / Name("BinIn", 12345678, 1700000100)));
}

TEST_F(Offline, MarkedFilesAreExportedAndDeleted)
{
    Station(12345678, "Werk");
    MakeView(12345678);
    Scan();
    const fs::path out = tmp.dir / "export";
    fs::create_directories(out);
    f->ChooseFolder = [&](const std::string&, const std::string&) { return out.string(); };

    // Nothing marked: nothing copied, the message says 0.
    f->actOfflineExport->trigger();
    EXPECT_EQ(test::AnswerMessageBox("OK"), fmt::format("Es wurden 0 Dateien nach {} exportiert.", out.string()));
    // Nothing marked to delete: said, nothing asked and nothing gone.
    f->ActDeleteSelected->trigger();
    EXPECT_EQ(test::AnswerMessageBox("OK"), SNothingTicked);
    EXPECT_TRUE(fs::exists(Data() / "12345678" / "Event" / Name("", 12345678, 1700000200)));

    // The event root ticked: its file goes.
    QTreeWidgetItem* evt = Find("Mv-Ereignisse");
    ASSERT_NE(evt, nullptr);
    evt->setCheckState(0, Qt::Checked);
    ASSERT_EQ(evt->child(0)->checkState(0), Qt::Checked);
    f->actOfflineExport->trigger();
    EXPECT_EQ(test::AnswerMessageBox("OK"), fmt::format("Es wurden 1 Dateien nach {} exportiert.", out.string()));
    EXPECT_TRUE(fs::exists(out / Name("", 12345678, 1700000200)));
    f->ActDeleteSelected->trigger();
    EXPECT_EQ(test::AnswerMessageBox("Ja"),
              "Diese Datei wird endgültig gelöscht:\r\n\r\n" + Name("", 12345678, 1700000200) + "\r\n\r\nLöschen?");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f->Busy(); }, 10000));
    EXPECT_FALSE(fs::exists(Data() / "12345678" / "Event" / Name("", 12345678, 1700000200)));
    EXPECT_TRUE(fs::exists(Data() / "12345678" / "Recorder" / Name("10min", 12345678, 1700000000)));
    // The station was opened again by the rescan.
    EXPECT_NE(Find("Rekorder Daten"), nullptr);
}

// A ticked file shows in the folders above it: half ticked while some of their files are, ticked
// when all are, and clear again when none is.
TEST_F(Offline, FoldersShowTheTicksOfTheirFiles)
{
    Station(12345678, "Werk");
    MakeView(12345678);
    Scan();
    QTreeWidgetItem* evt = Find("Mv-Ereignisse");
    ASSERT_NE(evt, nullptr);
    ASSERT_EQ(evt->childCount(), 1);
    QTreeWidgetItem* station = evt->parent();
    ASSERT_NE(station, nullptr);
    ASSERT_GT(station->childCount(), 1);
    evt->child(0)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(evt->checkState(0), Qt::Checked);
    EXPECT_EQ(station->checkState(0), Qt::PartiallyChecked);
    f->resize(800, 500);
    f->show();
    test::SaveScreenshot(*f, "Offline_FolderTicks");
    evt->child(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(evt->checkState(0), Qt::Unchecked);
    EXPECT_EQ(station->checkState(0), Qt::Unchecked);
    // The station ticked and one file cleared: the station is half ticked, and only the other
    // files are taken.
    station->setCheckState(0, Qt::Checked);
    evt->child(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(evt->checkState(0), Qt::Unchecked);
    EXPECT_EQ(station->checkState(0), Qt::PartiallyChecked);
    const fs::path out = tmp.dir / "export";
    fs::create_directories(out);
    f->ChooseFolder = [&](const std::string&, const std::string&) { return out.string(); };
    f->actOfflineExport->trigger();
    EXPECT_EQ(test::AnswerMessageBox("OK"), fmt::format("Es wurden 2 Dateien nach {} exportiert.", out.string()));
    EXPECT_FALSE(fs::exists(out / Name("", 12345678, 1700000200)));
}

// The open question box, looked at (picture, default button) before it is answered.
std::string LookAtQuestion(const QString& shot)
{
    QMessageBox* box = nullptr;
    (void)QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
        return box != nullptr;
    }, 5000);
    if (!box) return "(no message box)";
    test::SaveScreenshot(*box, shot);
    return box->defaultButton() ? box->defaultButton()->text().toStdString() : std::string("(none)");
}

ino_t InodeOf(const fs::path& p)
{
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Ticked files exported into a folder that already holds files of their names: another file there
// is replaced only after "Ja" (kept on "Nein"), and a file of the same bytes is not copied again.
TEST_F(Offline, ExportAsksBeforeReplacingAndDoesNotCopyTheSameFileAgain)
{
    Station(12345678, "Werk");
    MakeView(12345678);
    Scan();
    const fs::path out = tmp.dir / "export";
    const std::string name = Name("", 12345678, 1700000200);
    const fs::path mine = out / name;
    test::PutFile(mine, "the user's own file of that name");
    f->ChooseFolder = [&](const std::string&, const std::string&) { return out.string(); };
    QTreeWidgetItem* evt = Find("Mv-Ereignisse");
    ASSERT_NE(evt, nullptr);
    evt->setCheckState(0, Qt::Checked);
    const std::string source = test::Slurp(Data() / "12345678" / "Event" / name);

    f->actOfflineExport->trigger();
    EXPECT_EQ(LookAtQuestion(QStringLiteral("Offline_ExportReplaceQuestion")), "Nein");
    const std::string question = test::AnswerMessageBox("Nein");
    EXPECT_EQ(question, fmt::format("Im Ordner {} liegt schon eine andere Datei dieses Namens:\r\n\r\n{} (dort 32 Bytes, "
                                    "exportiert {} Bytes)\r\n\r\nErsetzen?",
                                    out.string(), name, source.size()));
    EXPECT_EQ(test::AnswerMessageBox("OK"), fmt::format("Es wurden 0 Dateien nach {} exportiert.\r\n\r\n1 Datei dort "
                                                         "wurde nicht ersetzt.",
                                                         out.string()));
    EXPECT_EQ(test::Slurp(mine), "the user's own file of that name");

    f->actOfflineExport->trigger();
    EXPECT_NE(test::AnswerMessageBox("Ja").find(name), std::string::npos);
    EXPECT_EQ(test::AnswerMessageBox("OK"), fmt::format("Es wurden 1 Dateien nach {} exportiert.", out.string()));
    EXPECT_EQ(test::Slurp(mine), source);
    EXPECT_FALSE(f->Busy());

    // The same file again: nothing asked, nothing copied, and said so.
    const ino_t copied = InodeOf(mine);
    f->actOfflineExport->trigger();
    EXPECT_EQ(test::AnswerMessageBox("OK"),
              fmt::format("Es wurden 1 Dateien nach {} exportiert.\r\n\r\nDavon lag 1 Datei dort schon gleich vor und "
                          "wurde nicht noch einmal kopiert.",
                          out.string()));
    EXPECT_EQ(InodeOf(mine), copied);
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
}

// ---------------------------------------------------------------------------------------------
// Scan

// Each station shows the header of its newest file: the one that sorts last by its time field
// (the third "-" field of a record file's name, the second of an event file's), compared with a-z
// and A-Z alike, then by its path; hidden files, links, folders and other extensions are not
// counted. Each file carries its own plant, so the header read names the file chosen.
TEST(OfflineScan, EachStationShowsTheHeaderOfItsNewestFile)
{
    test::TempDir tmp{"offlinescan"};
    const fs::path data = tmp.dir / "data";
    auto put = [&](const std::string& rel, const std::string& plant) {
        rectest::TRecFileLayout s;
        s.Plant = plant;
        if (rel.find("/Event/") != std::string::npos) {
            s.UsrTag = "";
            Put(data / rel, rectest::WriteEventFile(s, {}));
        } else {
            Put(data / rel, rectest::WriteIntervalFile(s, rectest::NovaDataPoints(mv_10m_1, 2), {{1700000000, 0}}));
        }
    };
    struct TCase {
        std::string Station;
        std::vector<std::pair<std::string, std::string>> Files;  // below the station folder, with its plant
        std::string Newest;                                      // plant of the file chosen
        int Recs, Evts;
    } cases[] = {
        {"1001", {{"Recorder/10min-1001-1700000000-000.log", "rec"}, {"Event/1001-1700000600-000.log", "evt"}}, "evt", 1, 1},
        {"1002", {{"Recorder/10min-1002-1700000600-000.log", "rec"}, {"Event/1002-1700000000-000.log", "evt"}}, "rec", 1, 1},
        // "abz" after "abc", whatever the case
        {"1003", {{"Recorder/10min-1003-ABZ-000.log", "upper"}, {"Recorder/10min-1003-abc-000.log", "lower"}}, "upper", 2, 0},
        // letters are lowered, not raised: "a" after "_"
        {"1004", {{"Recorder/10min-1004-_-000.log", "underscore"}, {"Recorder/10min-1004-a-000.log", "letter"}}, "letter", 2, 0},
        // equal times: the path decides, "recorder/10t" after "recorder/10min" after "event"
        {"1005",
         {{"Recorder/10min-1005-1700000000-000.log", "10min"},
          {"Event/1005-1700000000-000.log", "evt"},
          {"Recorder/10T-1005-1700000000-000.log", "10T"}},
         "10T", 2, 1},
        // ".LOG" counts; the newer hidden file, folder and other extension do not
        {"1006",
         {{"Recorder/10min-1006-1700000000-000.log", "rec"},
          {"Event/1006-1750000000-000.LOG", "evt"},
          {"Recorder/.10min-1006-1800000000-000.log", "hidden"},
          {"Recorder/10min-1006-1800000000-000.txt", "txt"},
          {"Recorder/10min-1006-1800000000-000.log/x.log", "folder"}},
         "evt", 1, 1},
    };
    for (const TCase& c : cases)
        for (const auto& [rel, plant] : c.Files) put(c.Station + "/" + rel, plant);
    // a link to a newer file is not counted, nor a station folder that is a link
    fs::create_symlink(data / "1001" / "Event" / "1001-1700000600-000.log",
                       data / "1006" / "Event" / "1006-1900000000-000.log");
    fs::create_directory_symlink(data / "1001", data / "1007");
    // no files, the program's own folders and hidden folders: no station
    fs::create_directories(data / "1008" / "Recorder");
    put("tmp/Recorder/10min-1-1700000000-000.log", "tmp");
    put("log/Recorder/10min-1-1700000000-000.log", "log");
    put(".1009/Recorder/10min-1-1700000000-000.log", "hidden");

    std::vector<std::string> log;
    size_t total = 0;
    const std::vector<TVtmpRec> found = ScanStations(
        data.string() + "/", [&](size_t n) { total = n; }, nullptr, [&](const std::string& l) { log.push_back(l); });
    EXPECT_EQ(total, std::size(cases) + 1);  // the empty station folder counts as a folder
    ASSERT_EQ(found.size(), std::size(cases));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Station);
        const auto st = std::find_if(found.begin(), found.end(), [&](const TVtmpRec& r) { return r.FldrTxt == c.Station; });
        ASSERT_NE(st, found.end());
        EXPECT_EQ(GetAnsiText(st->UsrDat.plant), c.Newest);
        EXPECT_EQ(st->Txt, c.Station + ": " + GetAnsiText(st->UsrDat.deviceName));
        EXPECT_EQ(st->HlpKywrd, (data / c.Station).string() + "/");
        const std::string folder = (data / c.Station).string();
        EXPECT_EQ(std::count(log.begin(), log.end(), fmt::format("Found {} rekords in {}/Recorder", c.Recs, folder)), 1);
        EXPECT_EQ(std::count(log.begin(), log.end(), fmt::format("Found {} eventfiles in {}/Event", c.Evts, folder)), 1);
    }
}

// What the walk finds and in what order, however the data folder is spelt: stations in the file
// system's order, names of any bytes (compared unsigned, so 0xFF sorts after the digits), names
// alike up to a space, files named as no device names them (counted, then left out with a line),
// damaged newest files passed over for the next newest, and what is no file: a pipe, a link to a
// folder, a "Recorder" that is a file.
TEST(OfflineScan, OddNamesLinksAndDamagedFilesFoundAsTheyLie)
{
    test::TempDir tmp{"offlineodd"};
    const fs::path data = tmp.dir / "data";
    enum TBody { Rec, Evt, Noise4k, Short };
    const auto put = [&](const fs::path& p, TBody body, const std::string& plant) {
        rectest::TRecFileLayout s;
        s.Plant = plant;
        s.UsrTag = body == Evt ? "" : s.UsrTag;
        if (body == Rec) Put(p, rectest::WriteIntervalFile(s, rectest::NovaDataPoints(mv_10m_1, 2), {{1700000000, 0}}));
        if (body == Evt) Put(p, rectest::WriteEventFile(s, {}));
        if (body == Noise4k) test::PutFile(p, Noise());
        if (body == Short) test::PutFile(p, "kurz");
    };
    struct TFile {
        std::string Rel;  // below the station folder
        TBody Body;
        std::string Plant;
    };
    struct TCase {
        std::string Station;
        std::vector<TFile> Files;
        std::string Newest;  // plant of the file that names the station
        int Recs, Evts;
        std::vector<std::string> Lines;  // further log lines (their beginnings), {} the station folder
    } cases[] = {
        {"2001",
         {{"Recorder/10min-2001-1700000000-000.log", Rec, "plain"},
          {"Recorder/10min-2001-1700000000-000 (Kopie).log", Rec, "copy"},
          {"Recorder/10min-2001-17000000\xFF" "0-000.log", Rec, "byte"}},
         "byte", 3, 0, {}},
        {"2002",
         {{"Event/2002-1700000000-000.log", Evt, "evt"}, {"Recorder/10MIN-2002-1800000000-000.log", Noise4k, ""}},
         "evt", 1, 1,
         {"Offline: {}/Recorder/10MIN-2002-1800000000-000.log is no device file, left out"}},
        // the two newest do not read (the record file sorts after the event file of its time);
        // of the next time, "10t" after "10min"
        {"2003",
         {{"Recorder/10min-2003-1800000000-000.log", Noise4k, ""},
          {"Event/2003-1800000000-000.log", Short, ""},
          {"Recorder/10T-2003-1700000000-000.log", Rec, "10T"},
          {"Recorder/10min-2003-1700000000-000.log", Rec, "10min"},
          {"Event/2003-1700000000-000.log", Evt, "evt"}},
         "10T", 3, 2,
         {"Offline: {}/Recorder/10min-2003-1800000000-000.log: no system-environment header",
          "Offline: {}/Event/2003-1800000000-000.log: system-environment header cut short"}},
        // an event name without "-" counts (its time is empty, so it is the oldest); one with a
        // class field does not
        {"2004",
         {{"Event/2004-1700000000-000.log", Evt, "evt"},
          {"Event/a.log", Evt, "nodash"},
          {"Event/x-y-z-w.log", Evt, "fields"}},
         "evt", 0, 3, {"Offline: {}/Event/x-y-z-w.log is no device file, left out"}},
        {"2005", {{"Recorder", Short, ""}, {"Event/2005-1700000000-000.log", Evt, "evt"}}, "evt", 0, 1, {}},
        {"Station \xFF", {{"Event/9-1700000000-000.log", Evt, "bytes"}}, "bytes", 0, 1, {}},
    };
    for (const TCase& c : cases)
        for (const TFile& f : c.Files) put(data / c.Station / f.Rel, f.Body, f.Plant);
    // newer, and no files: a pipe and a link to a folder
    ASSERT_EQ(::mkfifo((data / "2004" / "Event" / "2004-1900000000-000.log").c_str(), 0644), 0);
    fs::create_directory_symlink(data / "2001" / "Recorder", data / "2005" / "Event" / "2005-1900000000-000.log");

    std::vector<std::string> order;  // the station folders as the file system lists them
    for (const auto& e : fs::directory_iterator(data)) order.push_back(e.path().filename().string());

    for (const std::string& spelt : {data.string(), data.string() + "/", data.string() + "//"}) {
        SCOPED_TRACE(spelt);
        const std::string base = spelt.back() == '/' ? spelt : spelt + "/";
        std::vector<std::string> log;
        const std::vector<TVtmpRec> found =
            ScanStations(spelt, nullptr, nullptr, [&](const std::string& l) { log.push_back(l); });
        std::vector<std::string> names;
        for (const TVtmpRec& r : found) names.push_back(r.FldrTxt);
        EXPECT_EQ(names, order);
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Station);
            const auto st = std::find_if(found.begin(), found.end(), [&](const TVtmpRec& r) { return r.FldrTxt == c.Station; });
            ASSERT_NE(st, found.end());
            EXPECT_EQ(GetAnsiText(st->UsrDat.plant), c.Newest);
            EXPECT_EQ(st->HlpKywrd, base + c.Station + "/");
            const std::string folder = base + c.Station;
            std::vector<std::string> lines = {fmt::format("Found {} rekords in {}/Recorder", c.Recs, folder),
                                              fmt::format("Found {} eventfiles in {}/Event", c.Evts, folder)};
            for (const std::string& l : c.Lines) lines.push_back(fmt::format(fmt::runtime(l), folder));
            // a failed read's line goes on with the reader's details
            for (const std::string& l : lines)
                EXPECT_EQ(std::count_if(log.begin(), log.end(), [&](const std::string& g) { return g.rfind(l, 0) == 0; }), 1)
                    << l;
            EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                    [&](const std::string& l) { return l.find(folder + "/") != std::string::npos; }),
                      static_cast<long>(lines.size()));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Import

TEST(OfflineImport, NamesAndTheirTargets)
{
    const std::string data = "/d";
    struct TCase {
        std::string Name;
        std::string Target;  // empty: not imported
    } cases[] = {
        {"10min-12345678-1700000000-001.log", "/d/12345678/Recorder"},
        {"12345678-1700000000-001.log", "/d/12345678/Event"},
        {"BinIn-12345678-1700000000-001.log", "/d/12345678/Recorder"},
        {"Hp-12345678-1700000000-001.log", "/d/12345678/Recorder"},
        // a class word of no record class makes no device file: neither a record nor a station "ABC"
        {"ABC-12345678-1700000000-001.log", ""},
        {"Trg-12345678-1700000000-001.log", ""},
        {"10MIN-12345678-1700000000-001.log", ""},  // class words are compared exactly
        {"12345678-12345678-1700000000-001.log", ""},
        {"10min-12345678-1700000000-001xlog", ""},  // not found by "*.log"
        {"10min-12345678-1700000000-001.LOG", ""},
        {"10min-12345678-170000000-001.log", ""},
        {"10min-1234567-1700000000-001.log", ""},
        {"10min-12345678-1700000000-01.log", ""},
        {"a_b-12345678-1700000000-001.log", ""},
        {"-12345678-1700000000-001.log", ""},  // no station named
        {"../12345678-1700000000-001.log", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ImportTargetDir(data, c.Name), c.Target);
    }
}

TEST(OfflineImport, CardTreeSearchedDepthFirstWithoutScratchpadOrLinksAndCopiedTwice)
{
    test::TestApp();
    test::TempDir tmp{"sdimport"};
    const fs::path card = tmp.dir / "card";
    const fs::path data = tmp.dir / "data";
    const auto put = [&](const fs::path& p) { Put(p, DeviceFile(p.filename().string())); };
    put(card / "12345678-1700000000-001.log");
    put(card / "a" / "10min-12345678-1700000001-001.log");
    put(card / "a" / "b" / "Osc-12345678-1700000002-001.log");
    put(card / "scratchpad" / "12345678-1700000003-001.log");
    put(card / "Scratchpad" / "12345678-1700000004-001.log");
    put(card / "a" / "readme.txt");
    // A link back up the tree and a linked folder elsewhere: neither is entered.
    fs::create_directory_symlink(card, card / "a" / "loop");
    put(tmp.dir / "elsewhere" / "12345678-1700000009-001.log");
    fs::create_directory_symlink(tmp.dir / "elsewhere", card / "linked");

    const std::vector<std::string> found = FindImportFiles(card.string());
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0], (card / "12345678-1700000000-001.log").string());
    // Below the card: a/, then a/b/ before any later sibling of a.
    const auto pos = [&](const std::string& n) {
        for (size_t i = 0; i < found.size(); ++i)
            if (fs::path(found[i]).filename() == n) return static_cast<int>(i);
        return -1;
    };
    EXPECT_LT(pos("10min-12345678-1700000001-001.log"), pos("Osc-12345678-1700000002-001.log"));
    EXPECT_EQ(pos("12345678-1700000003-001.log"), -1);
    EXPECT_NE(pos("12345678-1700000004-001.log"), -1);
    EXPECT_EQ(pos("12345678-1700000009-001.log"), -1);

    size_t total = 0, steps = 0;
    TImportResult r = ImportDeviceFiles(card.string(), data.string(), [&](size_t n) { total = n; }, [&] { ++steps; });
    EXPECT_EQ(r.Found, 4u);
    EXPECT_EQ(r.Copied, 4u);
    EXPECT_EQ(total, 4u);
    EXPECT_EQ(steps, 4u);
    const TBytes osc = DeviceFile("Osc-12345678-1700000002-001.log");
    EXPECT_EQ(test::Slurp(data / "12345678" / "Recorder" / "Osc-12345678-1700000002-001.log"),
              std::string(osc.begin(), osc.end()));
    EXPECT_TRUE(fs::exists(data / "12345678" / "Event" / "12345678-1700000004-001.log"));
    EXPECT_EQ(ImportMessage(r), "Es wurden 4 Dateien importiert");
    // The same card again: counted, and said to be there already the same.
    r = ImportDeviceFiles(card.string(), data.string(), nullptr, nullptr);
    EXPECT_EQ(r.Copied, 4u);
    EXPECT_EQ(ImportMessage(r), "Es wurden 4 Dateien importiert\r\n\r\nDavon lagen 4 Dateien dort schon gleich vor und "
                                "wurden nicht noch einmal kopiert.");

    // A copy that cannot arrive is not counted and is named.
    fs::remove(data / "12345678" / "Event" / "12345678-1700000000-001.log");
    fs::create_directories(data / "12345678" / "Event" / "12345678-1700000000-001.log" / "inside");
    r = ImportDeviceFiles(card.string(), data.string(), nullptr, nullptr);
    EXPECT_EQ(r.Found, 4u);
    EXPECT_EQ(r.Copied, 3u);
    ASSERT_EQ(r.Failures.size(), 1u);
    EXPECT_NE(r.Failures[0].find("12345678-1700000000-001.log"), std::string::npos);
    const std::string msg = ImportMessage(r);
    EXPECT_EQ(msg.rfind("Es wurden 3 Dateien importiert", 0), 0u) << msg;
    EXPECT_NE(msg.find("12345678-1700000000-001.log"), std::string::npos);
    EXPECT_NE(msg.find("\r\n\r\n1 Datei wurde nicht importiert:"), std::string::npos) << msg;
}

// Hidden folders of a card are searched; a chosen folder that is a link is not, and a chosen
// folder spelt with a "/" at its end gives the same paths.
TEST(OfflineImport, HiddenFoldersAreSearchedAChosenLinkIsNot)
{
    test::TempDir tmp{"sdhidden"};
    const fs::path card = tmp.dir / "card";
    const auto put = [&](const fs::path& p) { Put(p, DeviceFile(p.filename().string())); };
    put(card / "12345678-1700000000-001.log");
    put(card / ".Trashes" / "12345678-1700000001-001.log");
    fs::create_directory_symlink(card, tmp.dir / "linked-card");

    const std::vector<std::string> want = {(card / "12345678-1700000000-001.log").string(),
                                           (card / ".Trashes" / "12345678-1700000001-001.log").string()};
    EXPECT_EQ(FindImportFiles(card.string()), want);
    EXPECT_EQ(FindImportFiles(card.string() + "/"), want);
    EXPECT_TRUE(FindImportFiles((tmp.dir / "linked-card").string()).empty());
    EXPECT_TRUE(FindImportFiles((tmp.dir / "missing").string()).empty());
}

// Files with a device file's name that are none: a class word of no record class, or no header
// of their kind. Each is named with its reason, left on the card, and makes no station folder.
TEST(OfflineImport, FilesThatAreNoDeviceFilesAreRefusedByNameAndHeader)
{
    test::TestApp();
    test::TempDir tmp{"sdrefuse"};
    const fs::path card = tmp.dir / "card";
    const fs::path data = tmp.dir / "data";
    const TBytes good = DeviceFile("12345678-1700000000-001.log");
    Put(card / "12345678-1700000000-001.log", good);
    Put(card / "Trg-12345678-1700000001-001.log", DeviceFile("Trg-12345678-1700000001-001.log"));
    test::PutFile(card / "10min-12345678-1700000002-001.log", Noise());
    test::PutFile(card / "12345678-1700000003-001.log", "kurz");

    const TImportResult r = ImportDeviceFiles(card.string(), data.string(), nullptr, nullptr);
    EXPECT_EQ(r.Found, 4u);
    EXPECT_EQ(r.Copied, 1u);
    const std::pair<const char*, const char*> refused[] = {
        {"Trg-12345678-1700000001-001.log", "keine Gerätedatei: die Dateiklasse \"Trg\" gibt es nicht"},
        {"10min-12345678-1700000002-001.log", "keine Rekorderdatei: no system-environment header"},
        {"12345678-1700000003-001.log", "keine Ereignisdatei: system-environment header cut short"}};
    ASSERT_EQ(r.Failures.size(), std::size(refused));
    for (const auto& [file, why] : refused) {
        SCOPED_TRACE(file);
        const std::string named = file;
        const auto it = std::find_if(r.Failures.begin(), r.Failures.end(),
                                     [&](const std::string& f) { return f.find(named) != std::string::npos; });
        ASSERT_NE(it, r.Failures.end());
        EXPECT_NE(it->find(why), std::string::npos) << *it;
        EXPECT_TRUE(fs::exists(card / file));
        EXPECT_FALSE(fs::exists(data / "12345678" / "Recorder" / file));
        EXPECT_FALSE(fs::exists(data / "12345678" / "Event" / file));
    }
    EXPECT_FALSE(fs::exists(data / "Trg"));
    EXPECT_EQ(test::Slurp(data / "12345678" / "Event" / "12345678-1700000000-001.log"),
              std::string(good.begin(), good.end()));
    const std::string msg = ImportMessage(r);
    EXPECT_EQ(msg.rfind("Es wurden 1 Dateien importiert", 0), 0u) << msg;
    EXPECT_NE(msg.find("3 Dateien wurden nicht importiert"), std::string::npos) << msg;
}

TEST_F(Offline, ImportFromAFolderRescansAndReports)
{
    const fs::path card = tmp.dir / "card";
    rectest::TRecFileLayout s;
    s.Serial = 44445555;
    s.Plant = "Karte";
    Put(card / "DCIM" / Name("10min", 44445555, 1700000000),
                       rectest::WriteIntervalFile(s, rectest::NovaDataPoints(mv_10m_1, 2), {{1700000000, 0}}));
    MakeView(44445555);
    Scan();
    EXPECT_EQ(f->TreeViewOpti->topLevelItemCount(), 0);

    // Cancelled: nothing happens.
    f->ChooseFolder = [](const std::string&, const std::string&) { return std::string(); };
    f->actImportFromSD->trigger();
    EXPECT_FALSE(f->Busy());
    std::string asked;
    f->ChooseFolder = [&](const std::string& prompt, const std::string&) {
        asked = prompt;
        return card.string();
    };
    f->actImportFromSD->trigger();
    EXPECT_EQ(test::AnswerMessageBox("OK"), "Es wurden 1 Dateien importiert");
    EXPECT_EQ(asked, "Bitte wählen Sie den zu importierenden Ordner aus:");
    EXPECT_EQ(f->SrcDir(), card.string());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f->Busy() && f->TreeViewOpti->topLevelItemCount() == 1; }, 10000));
    EXPECT_EQ(f->TreeViewOpti->topLevelItem(0)->text(0), "Karte");
    EXPECT_NE(StationNode(44445555), nullptr);
}

// A card whose file is shorter than the downloaded record of its name in the data folder: the
// import asks before it replaces it ("Nein" first, the shorter copy said), keeps it on "Nein",
// replaces it on "Ja"; a file of the same bytes is not copied again, a new one is copied unasked.
TEST_F(Offline, ImportAsksBeforeReplacingARecordOfTheDataFolder)
{
    const uint32_t sn = 44445555;
    const std::string recName = Name("10min", sn, 1700000000), evtName = Name("", sn, 1700000200),
                      newName = Name("10min", sn, 1700003600);
    rectest::TRecFileLayout s;
    s.Serial = sn;
    s.Plant = "Karte";
    std::vector<tmStamp_t> four, two;
    for (uint32_t j = 0; j < 4; ++j) (j < 2 ? two : four).push_back({1700000000 + 600 * j, 0});
    four.insert(four.begin(), two.begin(), two.end());
    const TBytes whole = rectest::WriteIntervalFile(s, rectest::NovaDataPoints(mv_10m_1, 2), four);
    const TBytes shorter = rectest::WriteIntervalFile(s, rectest::NovaDataPoints(mv_10m_1, 2), two);
    ASSERT_LT(shorter.size(), whole.size());
    rectest::TRecFileLayout e = s;
    e.UsrTag = "";
    const TBytes event = rectest::WriteEventFile(e, {{0x01040037, rectest::EvtTmp(0x01040037, {1700000200, 0}, 1, 0)}});
    const fs::path card = tmp.dir / "card";
    Put(card / recName, shorter);
    Put(card / evtName, event);
    Put(card / newName, whole);
    const fs::path rec = Data() / std::to_string(sn) / "Recorder" / recName;
    const fs::path evt = Data() / std::to_string(sn) / "Event" / evtName;
    Put(rec, whole);
    Put(evt, event);
    const ino_t evtInode = InodeOf(evt);
    MakeView(sn);
    Scan();
    f->ChooseFolder = [&](const std::string&, const std::string&) { return card.string(); };

    f->actImportFromSD->trigger();
    EXPECT_EQ(LookAtQuestion(QStringLiteral("Offline_ImportReplaceQuestion")), "Nein");
    EXPECT_EQ(test::AnswerMessageBox("Nein"),
              fmt::format("Im Datenordner liegt schon eine andere Datei dieses Namens:\r\n\r\n{} (dort {} Bytes, zu "
                          "importieren {} Bytes: die neue Datei ist kürzer)\r\n\r\nErsetzen?",
                          recName, whole.size(), shorter.size()));
    EXPECT_EQ(test::AnswerMessageBox("OK"),
              "Es wurden 2 Dateien importiert\r\n\r\nDavon lag 1 Datei dort schon gleich vor und wurde nicht noch einmal "
              "kopiert.\r\n\r\n1 Datei im Datenordner wurde nicht ersetzt.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f->Busy(); }, 10000));
    EXPECT_EQ(test::Slurp(rec), std::string(whole.begin(), whole.end()));
    EXPECT_EQ(test::Slurp(rec.parent_path() / newName), std::string(whole.begin(), whole.end()));
    EXPECT_EQ(InodeOf(evt), evtInode);

    f->actImportFromSD->trigger();
    EXPECT_NE(test::AnswerMessageBox("Ja").find(recName), std::string::npos);
    EXPECT_EQ(test::AnswerMessageBox("OK"), "Es wurden 3 Dateien importiert\r\n\r\nDavon lagen 2 Dateien dort schon gleich "
                                            "vor und wurden nicht noch einmal kopiert.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f->Busy(); }, 10000));
    EXPECT_EQ(test::Slurp(rec), std::string(shorter.begin(), shorter.end()));
    EXPECT_EQ(InodeOf(evt), evtInode);
}

// An import into a data folder on a full disk: a new file that does not fit is named with its
// cause and leaves nothing behind; a file the user agreed to replace stays whole when its
// replacement does not fit.
TEST(OfflineImport, OnAFullDiskNothingIsCutAndTheCauseIsNamed)
{
    test::TestApp();
    test::TempDir tmp{"sdfull"};
    test::TSmallDisk disk(24u << 10);
    if (!disk.Ok()) GTEST_SKIP() << disk.Why();
    rectest::TRecFileLayout s;
    s.Serial = 12345678;
    std::vector<tmStamp_t> many;
    for (uint32_t j = 0; j < 400; ++j) many.push_back({1700000000 + 600 * j, 0});
    const TBytes big = rectest::WriteIntervalFile(s, rectest::NovaDataPoints(mv_10m_1, 2), many);
    ASSERT_GT(big.size(), 24u << 10);
    const std::string name = Name("10min", 12345678, 1700000000), other = Name("10min", 12345678, 1700600000);
    const fs::path card = tmp.dir / "card";
    Put(card / name, big);
    Put(card / other, big);
    const fs::path rec = disk.Dir() / "12345678" / "Recorder";
    const TBytes small = DeviceFile(name);
    Put(rec / name, small);

    TImportResult r = ImportDeviceFiles(card.string(), disk.Dir().string(), nullptr, nullptr);
    EXPECT_EQ(r.Copied, 0u);
    ASSERT_EQ(r.Conflicts.size(), 1u);
    ASSERT_EQ(r.Failures.size(), 1u);
    // the full disk is the data folder's, not the card's
    EXPECT_EQ(r.Failures[0], (card / other).string() + ": kein Platz mehr auf dem Datenträger von " + rec.string());
    // "Ja" to the question: the replacement does not fit either
    ReplaceImportConflicts(r, nullptr, nullptr);
    ASSERT_EQ(r.Failures.size(), 2u);
    EXPECT_EQ(r.Failures[1], (card / name).string() + ": kein Platz mehr auf dem Datenträger von " + rec.string());
    EXPECT_EQ(test::Slurp(rec / name), std::string(small.begin(), small.end()));
    std::vector<std::string> there;
    for (const auto& e : fs::directory_iterator(rec)) there.push_back(e.path().filename().string());
    EXPECT_EQ(there, std::vector<std::string>{name});
}

// An import into a data folder whose disk has room for the bytes but no free file slots: the slots
// are named, not the room.
TEST(OfflineImport, NoFreeFileSlotsAreNamedAsSuch)
{
    test::TestApp();
    test::TempDir tmp{"sdslots"};
    test::TSmallDisk disk(4u << 20, "sdslots", 32);
    if (!disk.Ok()) GTEST_SKIP() << disk.Why();
    const std::string name = Name("10min", 12345678, 1700000000);
    const fs::path card = tmp.dir / "card";
    Put(card / name, DeviceFile(name));
    const fs::path rec = disk.Dir() / "12345678" / "Recorder";
    fs::create_directories(rec);
    disk.FillSlots();
    const TImportResult r = ImportDeviceFiles(card.string(), disk.Dir().string(), nullptr, nullptr);
    EXPECT_EQ(r.Copied, 0u);
    ASSERT_EQ(r.Failures.size(), 1u);
    EXPECT_EQ(r.Failures[0], (card / name).string() + ": auf dem Datenträger von " + rec.string() +
                                 " ist kein Platz für weitere Dateien mehr (alle Dateieinträge sind belegt)");
}

// A copy that fails for a cause the copy does not word itself is told in the user's words too,
// never in the system's English text.
TEST(OfflineImport, ACopyFailureOfAnyCauseIsToldInGerman)
{
    test::TempDir tmp{"copycause"};
    const fs::path source = tmp.dir / "card" / "a.log";
    test::PutFile(source, "bytes");
    test::WriteFile(tmp.dir / "plain", "a file where a folder should be");
    struct TCase {
        const char* Name;
        fs::path Target;
        int Err;
    };
    const TCase cases[] = {
        {"name too long", tmp.dir / std::string(300, 'n'), ENAMETOOLONG},
        {"folder missing", tmp.dir / "missing" / "a.log", ENOENT},
        {"a file on the way", tmp.dir / "plain" / "a.log", ENOTDIR},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string why;
        EXPECT_EQ(CopyInto(source.string(), c.Target.string(), false, why), TCopyResult::Failed);
        EXPECT_EQ(why, WriteFailureCause(c.Err));
        EXPECT_EQ(why.find(std::strerror(c.Err)), std::string::npos) << why;
    }
}
