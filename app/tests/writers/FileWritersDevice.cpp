// The writers' cases of the device: downloads, parameter sets and the dictionary read from the
// simulator through a real link, the device's files saved from the status window, and the
// archive's export of ticked files.
#include "FileWriters.h"

#include "DevSim.h"
#include "FrmStatus.h"
#include "MvEventLoop.h"
#include "MvMessClass.h"
#include "MvQtEventLoop.h"
#include "NovaOffline.h"
#include "MvNewFile.h"
#include "TcpComUnit.h"

#include "MvTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPrinter>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace file_writers::device {

using namespace mv;
namespace fs = std::filesystem;

// Bytes that differ at every position (a record of the device).
std::string Pattern(size_t n, uint32_t seed)
{
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return s;
}

constexpr size_t CSmallRecord = 20000;
// a large answer is received into a file of its own (1 MiB and more)
constexpr size_t CLargeRecord = (size_t(1) << 20) + 70000;

std::string SetupXml()
{
    std::string x = "<?xml version=\"1.0\"?>\n<para>\n";
    for (int i = 0; i < 120; ++i) x += "  <p id=\"" + std::to_string(i) + "\">" + std::string(40, 'x') + "</p>\n";
    return x + "</para>\n";
}

// The device's test certificate (a PDF's first and last bytes around a body).
std::string CertPdf() { return "%PDF-1.4\n" + Pattern(30000, 3) + "\n%%EOF\n"; }

// The simulated device, one for every case: records and a parameter set in its folder.
const devsim::TDevSimConfig& Device()
{
    static const test::TempDir folder{"writers-device"};
    static const devsim::TDevSimConfig cfg = [] {
        devsim::TDevSimConfig c;
        c.Folder = folder.s();
        c.MappingDB = std::string(MV_BUILD_ROOT) + "/INI/MappingDB.db";
        c.DictVersion = 12;
        // (an article of seven digits: its test certificate has a name of the device's)
        c.ArticleNr = 5010203;
        test::PutFile(folder.dir / "scratchpad" / "Testcertificate" / "21001234-501.0203.pdf", CertPdf());
        test::PutFile(folder.dir / "Recorder" / "sync" / "r1.bin", Pattern(CSmallRecord, 1));
        test::PutFile(folder.dir / "Recorder" / "sync" / "r2.bin", Pattern(CLargeRecord, 2));
        test::PutFile(folder.dir / "setup.xml", SetupXml());
        fs::create_directories(folder.dir / "scratchpad");
        return c;
    }();
    return cfg;
}

devsim::TDevSim& Sim()
{
    static const std::unique_ptr<devsim::TDevSim> sim = [] {
        auto s = std::make_unique<devsim::TDevSim>(Device());
        std::string err;
        EXPECT_TRUE(s->Start(err)) << err;
        return s;
    }();
    return *sim;
}

// The same device with an older firmware (its answers of CCCI version 3): its log is flushed into
// the scratchpad and read from there.
devsim::TDevSim& OldSim()
{
    static const std::unique_ptr<devsim::TDevSim> sim = [] {
        devsim::TDevSimConfig cfg = Device();
        cfg.AnswerVer = 3;
        auto s = std::make_unique<devsim::TDevSim>(cfg);
        std::string err;
        EXPECT_TRUE(s->Start(err)) << err;
        return s;
    }();
    return *sim;
}

std::string SimFile(const std::string& rel) { return test::Slurp(fs::path(Device().Folder) / rel); }

// A unit of a device window connected to the simulator, its folders in `dir`, on a loop of its own;
// what it tells the window is kept.
struct TLink {
    TMvManualLoop Loop;
    std::unique_ptr<TTCPComUnit> Unit;
    std::vector<std::string> Told;
    bool Stopped = false;
    bool ConnDone = false;

    explicit TLink(const std::string& dir, const std::function<void(TTCPComUnit&)>& prepare = {})
    {
        MvSetMainLoop(&Loop);
        Unit = std::make_unique<TTCPComUnit>(Loop);
        TTCPComUnit& u = *Unit;
        u.TmpDir = dir + "tmp/";
        u.RecDir = dir;
        u.EvtDir = dir + "evt/";
        u.IniFolder = dir;
        u.DisplayConnMessage = [this](const std::string& text, TMsgDlgType, TThreadedMessageCallBack cb, TMsgDlgButtons,
                                      TMsgDlgBtn) {
            // a question (the dictionary's download) is answered "Ja"; a box tells
            if (cb)
                Loop.Post([cb] { cb(nullptr, mrYes); });
            else
                Told.push_back(text);
        };
        u.StopWork = [this] { Stopped = true; };
        u.OnConnDone = [this](TSender, bool) { ConnDone = true; };
        if (prepare) prepare(u);
        u.SetIPAndPort("127.0.0.1", Sim().Port());
        u.DoConnect();
        Pump([&] { return ConnDone; });
    }
    ~TLink()
    {
        Unit.reset();
        MvSetMainLoop(nullptr);
    }
    // Runs the loop until `done` holds (false after 10 s of real time; the virtual clock runs
    // faster than the link needs, so a command's send timer costs little).
    bool Pump(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            Loop.RunPending();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            Loop.Advance(10);
        }
        return done();
    }
    std::string ToldText() const
    {
        std::string t;
        for (const std::string& s : Told) t += s + "\n";
        return t;
    }
};

// A record downloaded from the device into the record folder, as the record view asks for it.
TRun RecordDownload(const std::string& dir, const std::string& name)
{
    TRun r;
    std::string stored;
    TLink link(dir);
    link.Unit->RecToTable = [&](TSender, const std::string& fn) { stored = fn; };
    link.Unit->SendCommand("CCC_READOUT_REC_RD", 5, 0, 1, "sync/" + name, false);
    link.Pump([&] { return !stored.empty() || link.Stopped; });
    r.Ok = !stored.empty();
    r.Told = link.ToldText();
    return r;
}

// The parameter set read from the device (as the parameter window asks for it), plain or packed
// with its files as tar.gz.
TRun ParameterRead(const std::string& dir, bool tgz)
{
    TRun r;
    std::string xml;
    TLink link(dir, [&](TTCPComUnit& u) { u.SetUseTGZ(tgz); });
    link.Unit->OnNewXMLFile = [&](TSender, const std::string& fn, int32_t) { xml = fn; };
    link.Unit->SendCommand("CCC_SETUP_RD_ALL", 3, 0, 1);
    link.Pump([&] { return !xml.empty() || link.Stopped; });
    r.Ok = !xml.empty();
    r.Told = link.ToldText();
    return r;
}

// The device's newer dictionary, downloaded at the connection after the user's "Ja".
TRun DictionaryDownload(const std::string& dir)
{
    TRun r;
    std::string installed;
    TLink link(dir, [&](TTCPComUnit& u) {
        u.SetCheckXMLFileVersions(true);
        u.SetMessDBVersion(11);
        u.OnNewXMLFile = [&](TSender, const std::string& fn, int32_t type) {
            if (type == 2) installed = fn;
        };
    });
    r.Ok = link.ConnDone && installed == dir + "MappingDB.db";
    r.Told = link.ToldText();
    return r;
}

// The status window connected to the simulator, its temporary folder in `dir`: what it logs and
// the boxes it shows are kept, a save dialog answers `chosen`.
struct TStatusWindow {
    TMvManualLoop Loop;
    TfrmStatus* F = nullptr;
    std::vector<std::string> Log;
    std::string Chosen;

    explicit TStatusWindow(const std::string& dir, uint16_t port = Sim().Port())
    {
        App();
        MvSetMainLoop(&Loop);
        F = new TfrmStatus(nullptr, &Loop);
        F->OnLogCallBack = [this](TSender, const std::string& s) { Log.push_back(s); };
        F->AskSavePath = [this](const std::string&, const std::string&) { return Chosen; };
        F->ShowFolder = [](const std::string&) {};
        F->SetComUnit(false, false, ipverV4);
        F->FComUnit->DataDir = dir + "pc/";
        fs::create_directories(dir + "tmp");
        F->FComUnit->TmpDir = dir + "tmp/";
        if (!F->SetTCPCommUnit("127.0.0.1", port, false, true, true, false, false, 0)) return;
        // The status cycle ends on the main page, or (its script or result not written on a full
        // disk) with a box or without a result; only then may the scratchpad serve another job.
        Pump([&] {
            return F->ConnSucces() && F->MenuEnabled() && F->FComUnit->CountSendLst() == 0 &&
                   !F->FComUnit->WaitForAnswer() &&
                   (F->ActiveFrame() == F->FFrameMain || Logged("Show Message") || Logged("File not found"));
        });
        // what the case's own action tells comes after this
        Log.clear();
    }
    ~TStatusWindow()
    {
        F->PrepareShutdown();
        for (int i = 0; i < 20; ++i) Turn();
        delete F;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w)) delete w;
        MvSetMainLoop(nullptr);
    }
    void Turn()
    {
        Loop.RunPending();
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        Loop.Advance(50);
    }
    bool Pump(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            Turn();
            if (done()) return true;
        }
        return done();
    }
    bool Logged(const std::string& part) const
    {
        return std::any_of(Log.begin(), Log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    // The boxes the window showed.
    std::string Shown() const
    {
        std::string t;
        for (const std::string& l : Log)
            if (l.find("Show Message") != std::string::npos) t += l + "\n";
        return t;
    }
};

// The device's test certificate, saved where the user chose in the save dialog.
TRun TestCertificateSaved(const std::string& dir, const std::string& file)
{
    TRun r;
    TStatusWindow w(dir);
    w.Chosen = file;
    w.F->GetTestCert();
    w.Pump([&] { return w.Logged("After Safe") || !w.Shown().empty(); });
    r.Ok = w.Logged("Test Certifacte Saved to " + file);
    r.Told = w.Shown();
    return r;
}

// The device's log, fetched by the status window's log button and shown with the desktop's viewer.
TRun DeviceLogShown(const std::string& dir, uint16_t port)
{
    TRun r;
    TStatusWindow w(dir, port);
    std::string opened;
    // (shown where the desktop's viewer would open it)
    w.F->FComUnit->Shell().OpenFile = [&](const std::string& f) { opened = f; };
    // (the device's log holds a line at least)
    w.F->FComUnit->SendCommand("CCC_LUA_COMMAND", 6, 1, 0, "log.print('Zeile im Log')", true);
    QPushButton button(QStringLiteral("Logfile"));
    w.F->GetLog(&button);
    w.Pump([&] { return !opened.empty() || !w.Shown().empty(); });
    r.Ok = opened == dir + "tmp/Dlog.log";
    r.Told = w.Shown();
    return r;
}

// A data folder with the demo device's files, and the event file of it that the export's cases tick.
const std::string& DataFolder()
{
    static const test::TempDir data{"writers-data"};
    static const std::string dir = [] {
        std::string error;
        EXPECT_TRUE(devsim::WriteDemoFiles((data.dir / "21001234").string(), error)) << error;
        return data.s();
    }();
    return dir;
}

std::string TickedEventFile()
{
    static const std::string name = [] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(DataFolder() + "21001234/Event")) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names.empty() ? std::string() : names.front();
    }();
    return name;
}

// The archive's "Ausgewählte Dateien Exportieren" with one event file ticked, into `dir` as the
// folder dialog's answer; the question before a replacement answered `answer`.
TRun OfflineExport(const std::string& dir, bool answer)
{
    App();
    static TMessClass* nova = TMessClass::Create<TMessClassNova>(std::string(MV_BUILD_ROOT) + "/INI/MappingDB.db", mviS1, laDE).release();
    TRun r;
    std::vector<std::string> log;
    TMvQtEventLoop loop;
    MvSetMainLoop(&loop);
    {
        TFormOffline f;
        f.OnLogCallBack = [&](TSender, const std::string& s) { log.push_back(s); };
        f.SetMessClass(static_cast<TMessClassNova*>(nova));
        f.OnGetMessPtr = [](void*, uint32_t id, mv::TMessRec& m) { return nova->GetMessRec(id, m); };
        f.SetSelectedStation(21001234);
        f.SetComUnit(false, false, ipverV4);
        f.FComUnit->DataDir = DataFolder();
        f.HideActions();
        f.CheckData();
        if (QTest::qWaitFor([&] { return !f.Busy(); }, 10000)) {
            std::function<bool(QTreeWidgetItem*)> tick = [&](QTreeWidgetItem* n) {
                auto* item = dynamic_cast<TRecTreeViewItem*>(n);
                if (item && n->childCount() == 0 && fs::path(item->HelpKeyword).filename() == TickedEventFile()) {
                    n->setCheckState(0, Qt::Checked);
                    return true;
                }
                for (int i = 0; i < n->childCount(); ++i)
                    if (tick(n->child(i))) return true;
                return false;
            };
            for (int i = 0; i < f.TreeViewOpti->topLevelItemCount(); ++i)
                if (tick(f.TreeViewOpti->topLevelItem(i))) break;
            f.ChooseFolder = [&](const std::string&, const std::string&) { return dir; };
            f.AskReplace = [&](const std::string&, std::function<void(bool)> a) {
                ++r.Asked;
                a(answer);
            };
            f.actOfflineExport->trigger();
            (void)QTest::qWaitFor([&] { return !f.Busy(); }, 10000);
        }
    }
    for (const std::string& l : log)
        if (l.find("Show Message") != std::string::npos) r.Told += l + "\n";
    r.Ok = r.Told.find("exportiert") != std::string::npos && r.Told.find("nicht exportiert") == std::string::npos &&
           r.Told.find("nicht ersetzt") == std::string::npos;
    QCoreApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w)) delete w;
    MvSetMainLoop(nullptr);
    return r;
}

// The curve view's "Bild Drucken" into a PDF file: the print dialog left with the PDF file `pdf`
// (Qt's own dialog has asked before a replacement); what the view then tells.
TRun PictureToPdf(const std::string& pdf)
{
    App();
    struct TForm : TFormOffline {
        using TFormBasic::FMvPaintBoxCrvTime;
    };
    TRun r;
    TMvQtEventLoop loop;
    MvSetMainLoop(&loop);
    std::optional<TForm> form;
    form.emplace();
    TForm& f = *form;
    auto* curve = new QLabel(QStringLiteral("Kurve U L1 230,0 V"), &f);
    curve->resize(640, 400);
    f.FMvPaintBoxCrvTime = curve;
    f.resize(700, 500);
    f.show();
    curve->show();
    // the print dialog as the user leaves it: the PDF file named, printing into it
    f.ChoosePrinter = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    };
    f.PrintImage(f.actPrintImage);
    (void)QTest::qWaitFor([&] { return QApplication::activeModalWidget() == nullptr; }, 2000);
    QCoreApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            r.Told += box->text().toStdString();
            delete box;
        }
    r.Ok = r.Told.empty();
    form.reset();
    MvSetMainLoop(nullptr);
    return r;
}

std::vector<TWriter> Writers()
{
    return {
        {"record downloaded from the device", {"device/comm/ComEvaluate.cpp", "device/comm/ComUnit.cpp", "device/comm/ComUnit.h"},
         TKind::Own, [](const std::string& d) { return std::vector<std::string>{d + "r1.bin"}; },
         [](const std::string& d, bool) { return RecordDownload(d, "r1.bin"); },
         [](const std::vector<std::string>& b) { return b[0] == SimFile("Recorder/sync/r1.bin"); }},
        {"large record downloaded through its answer file", {"device/comm/ComAnswerFile.cpp"}, TKind::Own,
         [](const std::string& d) { return std::vector<std::string>{d + "r2.bin"}; },
         [](const std::string& d, bool) { return RecordDownload(d, "r2.bin"); },
         [](const std::vector<std::string>& b) { return b[0] == SimFile("Recorder/sync/r2.bin"); }},
        {"parameter set read from the device", {"device/comm/ComEvaluate.cpp"}, TKind::Own,
         [](const std::string& d) {
             fs::create_directories(d + "tmp");
             return std::vector<std::string>{d + "tmp/" + std::to_string(Device().SerialNr) + "_Setup_RD_ALL.xml"};
         },
         [](const std::string& d, bool) { return ParameterRead(d, false); },
         [](const std::vector<std::string>& b) { return b[0] == SetupXml(); }},
        {"parameter set read from the device as tar.gz", {"device/comm/ComPacking.cpp", "foundation/files/MvArchive.cpp", "foundation/files/MvUnpackDir.cpp"}, TKind::Own,
         [](const std::string& d) {
             const std::string folder = d + "tmp/" + std::to_string(Device().SerialNr) + "/";
             fs::create_directories(folder);
             return std::vector<std::string>{folder + "setup.xml"};
         },
         [](const std::string& d, bool) { return ParameterRead(d, true); },
         [](const std::vector<std::string>& b) { return b[0] == SetupXml(); }},
        {"the device's dictionary", {"device/comm/ComMessDB.cpp"}, TKind::Own,
         [](const std::string& d) { return std::vector<std::string>{d + "MappingDB.db"}; },
         [](const std::string& d, bool) { return DictionaryDownload(d); },
         [](const std::vector<std::string>& b) { return b[0].starts_with(std::string("SQLite format 3\0", 16)) && b[0].size() > 100000; }},
        {"the device's test certificate saved", {"device/service/FrmStatus.cpp"}, TKind::Chosen,
         [](const std::string& d) { return std::vector<std::string>{d + "Zertifikat.pdf"}; },
         [](const std::string& d, bool) { return TestCertificateSaved(d, d + "Zertifikat.pdf"); },
         [](const std::vector<std::string>& b) { return b[0] == CertPdf(); }},
        {"picture printed into a PDF file", {"device/views/NovaBasic.cpp", "platform/ui/MvPrintFile.cpp"}, TKind::Chosen,
         [](const std::string& d) { return std::vector<std::string>{d + "Bild.pdf"}; },
         [](const std::string& d, bool) { return PictureToPdf(d + "Bild.pdf"); },
         [](const std::vector<std::string>& b) { return PdfWhole(b[0]); }},
        {"the archive's export of ticked files", {"device/views/NovaOffline.cpp"}, TKind::Named,
         [](const std::string& d) { return std::vector<std::string>{d + TickedEventFile()}; }, OfflineExport,
         [](const std::vector<std::string>& b) { return b[0] == test::Slurp(DataFolder() + "21001234/Event/" + TickedEventFile()); }},
        {"the device's log shown", {"device/comm/ComEvaluate.cpp"}, TKind::Own,
         [](const std::string& d) {
             fs::create_directories(d + "tmp");
             return std::vector<std::string>{d + "tmp/Dlog.log"};
         },
         [](const std::string& d, bool) { return DeviceLogShown(d, Sim().Port()); },
         [](const std::vector<std::string>& b) { return b[0].find("Zeile im Log") != std::string::npos && b[0].ends_with("\r\n"); }},
        {"the device's log shown, of an older firmware", {"device/comm/ComEvaluate.cpp"}, TKind::Own,
         [](const std::string& d) {
             fs::create_directories(d + "tmp");
             return std::vector<std::string>{d + "tmp/Dlog.log"};
         },
         [](const std::string& d, bool) { return DeviceLogShown(d, OldSim().Port()); },
         [](const std::vector<std::string>& b) { return b[0].find("Zeile im Log") != std::string::npos && b[0].ends_with("\r\n"); }},
    };
}

const TWriterGroup CGroup{Writers};

} // namespace file_writers::device
