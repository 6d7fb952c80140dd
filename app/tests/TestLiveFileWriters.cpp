// Every writer of a file the user keeps, on a full disk and against a file already there: the old
// file stays whole or the new one is whole, a file the user names is replaced only after a
// question, and what the user is told names the cause (and the user's file, never the hidden new
// file beside it).
//
// The full disk is put under each writer twice: as the room the write doors leave (every write of
// TNewFile and TAppendFile fails with ENOSPC once so many bytes are written: no byte of the table's
// writers reaches a disk around the doors, TestWriteDoors sees to that), at several points of the
// file; and, where the test may mount one (root), as a real small file system (a tmpfs) filled to
// its last pages.
//
// The table (the cases here and the groups in tests/writers/) names every source file that writes
// a file, through a door or any other interface that writes (a printer or PDF writer, QFile,
// std::ofstream, fopen, open flags, renames, copies, pictures, settings, archives, databases); a
// source that starts to write one fails FileWriters.EverySourceThatWritesIsInTheTable until it
// gets a case (or is named in CNoUserFile with the reason).
//
// A program of its own: it mounts file systems.
#include "writers/FileWriters.h"

#include "FileReadOutSQLText.h"
#include "FrmMain.h"
#include "LiteSettings.h"
#include "M2MKey.h"
#include "MvComtradeCfg.h"
#include "MvDMLib.h"
#include "MvIniFile.h"
#include "DevSim.h"
#include "MvNewFile.h"
#include "NovaOffline.h"
#include "MviClassFileExport.h"
#include "MviGraphCurve.h"
#include "MviGraphLan.h"
#include "MviGraphSumDisp.h"
#include "MviGridVisuOff.h"
#include "MviPanMem.h"

#include "MvQtTestSupport.h"
#include "MvSmallDisk.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QUrl>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <chrono>
#include <thread>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

using namespace mv;
namespace fs = std::filesystem;

namespace file_writers {

// A written PDF is shown with the desktop's viewer: caught here.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> Urls;
public slots:
    void Open(const QUrl& u) { Urls.push_back(u); }
};

QApplication& App()
{
    static QApplication& a = test::TestApp();
    static TUrlCatcher* catcher = [] {
        auto* o = new TUrlCatcher;
        o->setParent(&a);
        QDesktopServices::setUrlHandler("file", o, "Open");
        return o;
    }();
    (void)catcher;
    return a;
}

// ---- the writers' fixtures

std::map<std::string, std::string> CalibKeys()
{
    return {{"DeviceType", "MVI-KA NOVA"}, {"DeviceNumber", "4711"}, {"UserName", "Erika Muster"},
            {"CheckDate", "2026-12-14"}, {"CheckTime", "07:15"}, {"Model1", "Ref-Meter 9"}, {"Serial1", "S-100"}};
}

// The preview's export button on a prepared calibration certificate (the EN and RCM reports are
// exported by the same button and the same PDF writer).
TRun ReportPreviewExport(const std::string& pdf, bool answer)
{
    App();
    TRun r;
    TDMRepNova f;
    for (const auto& [k, v] : CalibKeys()) f.FDetailsDict[QString::fromStdString(k)] = QString::fromStdString(v);
    f.FPDFFN = QString::fromStdString(pdf);
    f.FRViewer = true;
    f.AskReplace = [&](const QString&) {
        ++r.Asked;
        return answer;
    };
    f.ShowError = [&](const QString& t) { r.Told = t.toStdString(); };
    f.ReportOutput(*f.CalibReport);
    f.SpeedButton1Click();
    r.Ok = f.PdfWritten();
    return r;
}

// A curve graph with a few points, exported as the curve window's export does.
TRun GraphExport(const std::string& file, TFileExt ext)
{
    App();
    TRun r;
    TMviGraphCurve g;
    g.resize(800, 500);
    uint32_t code = 0;
    try {
        r.Ok = g.ExportToFile(file, ext, code);
    } catch (const std::exception& e) {
        r.Told = e.what();
    }
    return r;
}

// A recorder record of three channels and 300 samples, exported as COMTRADE (`reTrg` > 0:
// continued in the record that is there).
struct TRecordSource {
    std::vector<TExportScale> Scales;
    int64_t T0 = 1'700'000'000'000'000'000LL / 1000;
    void Bind(TFileExport& fe, int32_t rows)
    {
        for (const char* n : {"u1", "u2", "i1"}) {
            TExportScale s;
            s.SymSyno = n;
            s.Unt = n[0] == 'u' ? "V" : "A";
            s.Min = -500;
            s.Max = 500;
            Scales.push_back(s);
        }
        fe.FOnScaleInfo = [this](TFileExport*, int32_t idx) { return Scales.at(size_t(idx)); };
        fe.FOnExportRow = [this](TFileExport*, int32_t idx, int8_t, const TExportChnSet& set, uint32_t&, int64_t& ts,
                                 std::vector<double>& vv) {
            ts = T0 + int64_t(idx) * 1'000'000;
            size_t k = 0;
            for (uint8_t c : set) vv.at(k++) = 100 * std::sin(idx * 0.1 + c);
        };
        fe.FValCnt = rows;
        fe.FChnCnt = int32_t(Scales.size());
        fe.FChnSet.Clear();
        for (size_t c = 0; c < Scales.size(); ++c) fe.FChnSet.Set(c, true);
    }
};

TRun ComtradeExport(const std::string& dir, int32_t reTrg, int32_t rows = 300)
{
    TRun r;
    TFileExport fe;
    TRecordSource src;
    src.Bind(fe, rows);
    fe.SetExportForm(expComtrade);
    fe.FFileName = dir + "rec.DAT";
    fe.FStatID = "b1";
    fe.FSampleRate = 1000;
    fe.FDS.Basic.FFNom = 50;
    r.Ok = fe.DataToFile(reTrg);
    r.Told = fe.FErrMsg;
    return r;
}

std::vector<std::string> ComtradeFiles(const std::string& dir) { return {dir + "rec.HDR", dir + "rec.CFG", dir + "rec.DAT"}; }

// The record's files belong together: the configuration's last sample is the data's last line.
bool ComtradeWhole(const std::vector<std::string>& b)
{
    if (b.size() != 3 || b[1].empty() || !EndsWith(b[2], "\x1a\r\n")) return false;
    const size_t lines = size_t(std::count(b[2].begin(), b[2].end(), '\n')) - 1;
    std::smatch m;
    static const std::regex rate(R"(\r\n[0-9.]+,([0-9]+)\r\n)");
    return std::regex_search(b[1], m, rate) && std::stoul(m[1]) == lines;
}

// The day's load file of the sum display, one line.
TRun LoadCsvLine(const std::string& dir)
{
    App();
    TRun r;
    TMviGraphSumDisp g;
    g.PcNow = [] { return TDateTime(46000.5); };
    g.OnInfoEvent = [&](TSender, const std::string& t) { r.Told = t; };
    g.SetCSVDir(dir);
    r.Ok = g.WriteCSVItem(std::string(300, '7') + ";1,5;2,5");
    return r;
}
std::string LoadCsvName(const std::string& dir)
{
    return dir + FormatDateTime("yyyymmdd_", TDateTime(46000.5), UserFormatSettings()) + "Load.CSV";
}

TRun SettingsSave(const std::string& file)
{
    TRun r;
    // what the user is told (the main window's box); the log's own lines are no telling
    TLiteSettings s;
    s.OnSaveFailed = [&r](const std::string& text) { r.Told += text + "\n"; };
    std::vector<TStationEntry> stations;
    bool created = false;
    s.Open(file, false, stations, created);
    TGeneralSettings g;
    s.ReadMainSettings(g, fs::path(file).parent_path().string() + "/");
    for (int i = 0; i < 40; ++i) s.Root().append_child("Padding").text().set(std::string(100, 'p').c_str());
    r.Ok = s.Save();
    return r;
}

TRun IniUpdate(const std::string& file)
{
    TRun r;
    TMvIniFile ini(file);
    for (int i = 0; i < 60; ++i) ini.WriteString("Profil", "Key" + std::to_string(i), std::string(80, 'v'));
    r.Ok = ini.UpdateFile();
    // the callers put the cause errno tells into their "kann nicht gespeichert werden"
    if (!r.Ok) r.Told = WriteFailureText(file, errno);
    return r;
}

// The offline grid's table saved as text (CSV) or as SQL, to the name the host's save dialog gave.
TRun OfflineGridExport(const std::string& file)
{
    App();
    TRun r;
    TMviGridVisuOff g;
    g.OnFileSaveDlg = [&](TSender, const TFileExtSet&, TFileExt, const std::string&) { return file; };
    g.OnError = [&](TSender, const std::string&, const std::string& text, const std::vector<std::string>& args, TColor) {
        r.Told = text;
        for (const std::string& a : args) r.Told += " " + a;
    };
    g.BtnToFileClick();
    r.Ok = r.Told.empty();
    return r;
}

// The memory panel's image saved to the name the host's save dialog gave (its menu's "Abbild in
// Datei").
TRun PanelImageSave(const std::string& file)
{
    App();
    TRun r;
    TMviPanMem p;
    p.OnBeep = [] {};
    p.SetVirtuVer(mviU3);
    p.SetMviPanMemoryValue({0, {0, 0, 700, 360}, "", {}});
    p.GraphMem()->SetMemSize(64 * 1024);
    p.GraphMem()->SetMemory(mviU3, 1, mv_10m_1, 0, 25 * 1024);
    p.OnFileSave = [&](TSender, const TFileExtSet&, TFileExt, const std::string&) { return file; };
    p.OnError = [&](TSender, const std::string&, const std::string& text, const std::vector<std::string>& args, TColor) {
        r.Told = text;
        for (const std::string& a : args) r.Told += " " + a;
    };
    p.MenuItmClick(7);
    r.Ok = r.Told.empty() && fs::exists(file);
    return r;
}

// The bus topology saved to the name the host's save dialog gave.
TRun TopologySave(const std::string& file)
{
    App();
    TRun r;
    TMviGraphLan g;
    g.SpecialDemoList();
    try {
        g.SaveToFile(file);
        r.Ok = true;
    } catch (const std::exception& e) {
        r.Told = e.what();
    }
    return r;
}

// The SD-card import as the offline view runs it: the card's files copied into the station folders
// (ImportDeviceFiles), a file of other bytes there replaced only after the view's question
// (ReplaceImportConflicts on "Ja").
constexpr const char* CCardRecord = "2h-21001234-1700000000-000.log";

// A real record of the demo device.
const std::string& CardRecordBytes()
{
    static const std::string bytes = [] {
        const test::TempDir demo{"writers-demo"};
        std::string error;
        EXPECT_TRUE(devsim::WriteDemoFiles(demo.dir.string(), error)) << error;
        return test::Slurp(demo.dir / "Recorder" / "sync" / CCardRecord);
    }();
    return bytes;
}

TRun CardImport(const std::string& dataDir, bool answer)
{
    // the card lies on another disk than the data folder
    static const test::TempDir card{"writers-card"};
    if (!fs::exists(card.dir / CCardRecord)) test::WriteFile(card.dir / CCardRecord, CardRecordBytes());
    TRun r;
    TImportResult res = ImportDeviceFiles(card.dir.string(), dataDir, nullptr, nullptr);
    if (!res.Conflicts.empty()) {
        ++r.Asked;
        if (answer)
            ReplaceImportConflicts(res, nullptr, nullptr);
        else
            res.Kept = res.Conflicts.size();
    }
    r.Ok = res.Failures.empty() && res.Copied == 1;
    if (!r.Ok) r.Told = ImportMessage(res);
    return r;
}

// ---- the table

std::vector<TWriter> OwnWriters()
{
    const std::vector<TWriter> w = {
        {"report PDF from the preview", {"report/MvRepDocument.cpp", "report/MvDMLib.cpp"}, TKind::Named,
         [](const std::string& d) { return std::vector<std::string>{d + "4711.PDF"}; },
         [](const std::string& d, bool a) { return ReportPreviewExport(d + "4711.PDF", a); },
         [](const std::vector<std::string>& b) { return PdfWhole(b[0]); }},
        {"graph as PDF", {"graphs/MviGraphExport.cpp", "graphs/curve/MviGraphCurve.cpp"}, TKind::Chosen,
         [](const std::string& d) { return std::vector<std::string>{d + "graph.pdf"}; },
         [](const std::string& d, bool) { return GraphExport(d + "graph.pdf", fiPDF); },
         [](const std::vector<std::string>& b) { return PdfWhole(b[0]); }},
        {"graph as SVG", {"graphs/MviGraphExport.cpp"}, TKind::Chosen,
         [](const std::string& d) { return std::vector<std::string>{d + "graph.svg"}; },
         [](const std::string& d, bool) { return GraphExport(d + "graph.svg", fiWmf); },
         [](const std::vector<std::string>& b) { return EndsWith(b[0], "</svg>\n"); }},
        {"graph as JPEG", {"graphs/MviGraphExport.cpp"}, TKind::Chosen,
         [](const std::string& d) { return std::vector<std::string>{d + "graph.jpg"}; },
         [](const std::string& d, bool) { return GraphExport(d + "graph.jpg", fiJPG); },
         [](const std::vector<std::string>& b) { return EndsWith(b[0], "\xFF\xD9"); }},
        {"COMTRADE record", {"exchange/export/MviClassFileExport.cpp"}, TKind::Own, ComtradeFiles,
         [](const std::string& d, bool) { return ComtradeExport(d, 0); }, ComtradeWhole},
        {"COMTRADE record continued by a re-trigger", {"exchange/export/MviClassFileExport.cpp"}, TKind::Grows, ComtradeFiles,
         [](const std::string& d, bool) { return ComtradeExport(d, 1); }, ComtradeWhole,
         [](const std::string& d) { ASSERT_TRUE(ComtradeExport(d, 0, 200).Ok); }},
        {"daily load CSV", {"graphs/stats/MviGraphSumDisp.cpp"}, TKind::Grows,
         [](const std::string& d) { return std::vector<std::string>{LoadCsvName(d)}; },
         [](const std::string& d, bool) { return LoadCsvLine(d); },
         [](const std::vector<std::string>& b) { return EndsWith(b[0], ";1,5;2,5\r\n"); }},
        {"offline grid as CSV", {"controls/panels/offline/MviGridVisuOff.cpp"}, TKind::Chosen,
         [](const std::string& d) { return std::vector<std::string>{d + "tabelle.csv"}; },
         [](const std::string& d, bool) { return OfflineGridExport(d + "tabelle.csv"); },
         [](const std::vector<std::string>& b) { return EndsWith(b[0], "\r\n"); }},
        {"memory panel's image", {"controls/panels/MviPanMem.cpp"}, TKind::Chosen,
         [](const std::string& d) { return std::vector<std::string>{d + "abbild.mem"}; },
         [](const std::string& d, bool) { return PanelImageSave(d + "abbild.mem"); },
         [](const std::vector<std::string>& b) { return b[0].find("[") != std::string::npos && b[0].ends_with("\n"); }},
        {"bus topology", {"controls/topology/MviGraphLan.cpp"}, TKind::Chosen,
         [](const std::string& d) { return std::vector<std::string>{d + "netz.lan"}; },
         [](const std::string& d, bool) { return TopologySave(d + "netz.lan"); },
         [](const std::vector<std::string>& b) { return EndsWith(b[0], "\r\n"); }},
        {"settings file", {"app/LiteSettings.cpp"}, TKind::Own,
         [](const std::string& d) { return std::vector<std::string>{d + "MorvaneLite.xml"}; },
         [](const std::string& d, bool) { return SettingsSave(d + "MorvaneLite.xml"); },
         [](const std::vector<std::string>& b) { return EndsWith(b[0], "</MvSettings>\n"); },
         [](const std::string& d) { test::WriteFile(d + "MorvaneLite.xml", "<MvSettings><Stations/></MvSettings>\n"); }},
        {"INI file (profiles, panels, templates)", {"foundation/settings/MvIniFile.cpp"}, TKind::Own,
         [](const std::string& d) { return std::vector<std::string>{d + "Profil.ini"}; },
         [](const std::string& d, bool) { return IniUpdate(d + "Profil.ini"); },
         [](const std::vector<std::string>& b) { return EndsWith(b[0], std::string(80, 'v') + "\r\n") || EndsWith(b[0], std::string(80, 'v') + "\n"); },
         [](const std::string& d) { test::WriteFile(d + "Profil.ini", "[Alt]\r\nKey=1\r\n"); }},
        {"SD-card import", {"device/views/NovaOfflineFiles.cpp"}, TKind::Named,
         [](const std::string& d) {
             // (the station's folder is there, as a download or an earlier import left it)
             fs::create_directories(d + "21001234/Recorder");
             return std::vector<std::string>{d + "21001234/Recorder/" + CCardRecord};
         },
         CardImport, [](const std::vector<std::string>& b) { return b[0] == CardRecordBytes(); }},
    };
    return w;
}

std::vector<std::function<std::vector<TWriter>()>>& Groups()
{
    static std::vector<std::function<std::vector<TWriter>()>> g;
    return g;
}

TWriterGroup::TWriterGroup(std::function<std::vector<TWriter>()> make) { Groups().push_back(std::move(make)); }

std::vector<TWriter> GroupWriters()
{
    std::vector<TWriter> w;
    for (const auto& make : Groups())
        for (TWriter& c : make()) w.push_back(std::move(c));
    return w;
}

// The cases above and the groups' (tests/writers/).
const std::vector<TWriter>& Writers()
{
    static const std::vector<TWriter> all = [] {
        std::vector<TWriter> w = OwnWriters();
        for (TWriter& g : GroupWriters()) w.push_back(std::move(g));
        return w;
    }();
    return all;
}

// Sources that write (through a door or another interface) but no file a user keeps, or whose
// writing a case drives under another source, each with its reason.
const std::map<std::string, const char*> CNoUserFile = {
    {"foundation/files/MvNewFile.cpp", "the doors themselves"},
    {"foundation/files/MvFileSet.cpp", "the doors themselves: sets of files"},
    {"foundation/files/MvInPlace.cpp", "the doors themselves: files changed in place and their copies"},
    {"foundation/files/MvAppendFile.cpp", "the doors themselves: appends"},
    {"foundation/files/MvFileDoor.cpp", "the doors themselves: their shared writes"},
    {"foundation/files/MvFileDoorDetail.h", "the doors themselves: the removal of killed writers' files"},
    {"foundation/files/MvLeftFiles.cpp", "the doors themselves: killed writers' files, answer files"},
    {"platform/ui/MvNewFileDevice.h", "the door as a Qt device"},
    {"foundation/system/MvSysInfo.cpp", "a probe of a folder's write right, removed at once"},
    {"app/FrmSSHInit.cpp", "a parameter set for one send to the device, removed after its answer"},
    {"app/LiteApplication.cpp", "the instance lock MorvaneLite.lock: the running program's id, no user data"},
    {"controls/desk/widgets/MviDeskContainers.cpp", "a picture written into a memory buffer"},
    {"database/qt/MvSQLConn.cpp", "the server's CA certificate handed to the database driver in a temporary file of "
                                  "its own (QTemporaryFile: a new name, mode 0600, removed with the connection)"},
    {"device/comm/ComMessDBCheck.cpp", "a database in memory, never on disk"},
    {"device/views/MvFMPaintBox.cpp", "the print dialog's PDF file through PrintThroughDoor, as the case \"picture "
                                      "printed into a PDF file\" drives it"},
    {"platform/serial/RS232Unit.cpp", "serial ports: device nodes, not files"},
    {"gateway/RS232Main.cpp", "serial ports: device nodes, not files"},
};


// ---- helpers of the checks

std::vector<std::string> Contents(const std::vector<std::string>& files)
{
    std::vector<std::string> out;
    for (const std::string& f : files) out.push_back(fs::exists(f) ? test::Slurp(f) : std::string("<none>"));
    return out;
}

void PutOld(const TWriter& w, const std::string& dir)
{
    if (w.MakeOld) {
        w.MakeOld(dir);
        return;
    }
    for (const std::string& f : w.Files(dir)) test::WriteFile(f, "old " + fs::path(f).filename().string() + "\r\n");
}

std::vector<std::string> Leftovers(const std::string& dir)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".mvtmp-") != std::string::npos) out.push_back(e.path().string());
    return out;
}

// The failure was told with its cause in the user's words (German, never the system's English
// text), naming no hidden file.
void ExpectToldFull(const TRun& r)
{
    EXPECT_NE(r.Told.find(WriteFailureCause(ENOSPC)), std::string::npos) << "the cause is not named in German: " << r.Told;
    EXPECT_EQ(r.Told.find(std::strerror(ENOSPC)), std::string::npos) << "the system's English text: " << r.Told;
    EXPECT_EQ(r.Told.find(".mvtmp-"), std::string::npos) << "names the hidden new file: " << r.Told;
}

// After a failed run the old files are as they were; a file that grows may have taken whole lines
// of the run before the disk was full, never a cut one.
void ExpectOldWhole(const TWriter& w, const std::vector<std::string>& now, const std::vector<std::string>& old,
                    const std::vector<std::string>& added)
{
    if (w.Kind != TKind::Grows || w.MakeOld) {
        EXPECT_EQ(now, old) << "the old file is cut or replaced";
        return;
    }
    for (size_t i = 0; i < now.size(); ++i) {
        ASSERT_TRUE(now[i].starts_with(old[i])) << "the old part is cut: " << now[i];
        const std::string rest = now[i].substr(old[i].size());
        EXPECT_TRUE(added[i].starts_with(rest) && (rest.empty() || rest.ends_with("\n")))
            << "a cut line is left: " << rest;
    }
}

size_t Total(const std::vector<std::string>& b)
{
    size_t n = 0;
    for (const std::string& s : b)
        if (s != "<none>") n += s.size();  // a file that is not there (one moved away) takes no room
    return n;
}

} // namespace file_writers

using namespace file_writers;

TEST(FileWriters, WithRoomEachWriterWritesWholeAndAsksBeforeReplacingANamedFile)
{
    for (const TWriter& w : Writers()) {
        SCOPED_TRACE(w.Name);
        test::TempDir d;
        const std::string dir = d.s();
        const std::vector<std::string> files = w.Files(dir);
        // fresh (a continued record: continued from one that is there)
        if (w.MakeOld) w.MakeOld(dir);
        TRun r = w.Run(dir, true);
        ASSERT_TRUE(r.Ok) << r.Told;
        EXPECT_TRUE(w.Whole(Contents(files)));
        EXPECT_EQ(r.Asked, 0) << "asked with nothing to replace";
        EXPECT_TRUE(Leftovers(dir).empty());
        if (w.Kind != TKind::Named) continue;
        // there already: "Nein" keeps it, "Ja" replaces it
        PutOld(w, dir);
        const std::vector<std::string> old = Contents(files);
        r = w.Run(dir, false);
        EXPECT_EQ(Contents(files), old) << "replaced without a yes";
        EXPECT_EQ(r.Asked, 1) << "a file the user named was replaced without a question";
        r = w.Run(dir, true);
        EXPECT_TRUE(r.Ok) << r.Told;
        EXPECT_TRUE(w.Whole(Contents(files)));
    }
}

TEST(FileWriters, OnAFullDiskTheOldFileStaysWholeAndTheCauseIsTold)
{
    for (const TWriter& w : Writers()) {
        SCOPED_TRACE(w.Name);
        test::TempDir d;
        const std::string dir = d.s();
        const std::vector<std::string> files = w.Files(dir);
        // the size of what the writer writes, with room
        PutOld(w, dir);
        const std::vector<std::string> before = Contents(files);
        ASSERT_TRUE(w.Run(dir, true).Ok);
        const std::vector<std::string> after = Contents(files);
        const size_t size = Total(after) - (w.Kind == TKind::Grows ? Total(before) : 0);
        // what a run adds to a file that grows
        std::vector<std::string> added;
        for (size_t i = 0; i < files.size(); ++i)
            added.push_back(after[i].starts_with(before[i]) ? after[i].substr(before[i].size()) : std::string());
        ASSERT_GT(size, 2u);
        for (const size_t room : {size_t(0), size / 3, size - 1}) {
            SCOPED_TRACE("room " + std::to_string(room) + " of " + std::to_string(size));
            for (const std::string& f : files) fs::remove(f);
            PutOld(w, dir);
            const std::vector<std::string> old = Contents(files);
            TRun r;
            {
                test::TDoorRoom full(static_cast<long long>(room));
                r = w.Run(dir, true);
            }
            EXPECT_FALSE(r.Ok) << "a failed write reported as success";
            ExpectOldWhole(w, Contents(files), old, added);
            EXPECT_TRUE(Leftovers(dir).empty());
            ExpectToldFull(r);
            // room again: the next run lands whole (nothing of the failed one joined to it)
            ASSERT_TRUE(w.Run(dir, true).Ok);
            EXPECT_TRUE(w.Whole(Contents(files)));
        }
    }
}

TEST(FileWriters, OnARealFullFileSystem)
{
    test::TempDir d;
    test::TSmallDisk disk(1 << 20, "writers");
    if (!disk.Ok()) GTEST_SKIP() << disk.Why();
    for (const TWriter& w : Writers()) {
        SCOPED_TRACE(w.Name);
        const std::string dir = disk.s() + "w/";
        fs::create_directories(dir);
        const std::vector<std::string> files = w.Files(dir);
        PutOld(w, dir);
        // a file's last page has room left on a real disk: the old files end at a page's end
        for (const std::string& f : files) {
            if (!fs::exists(f)) continue;  // (a file the run makes beside the old ones)
            const size_t n = fs::file_size(f);
            if (n % 4096 && w.Kind == TKind::Grows && !w.MakeOld) {
                std::ofstream out(f, std::ios::binary | std::ios::app);
                out << std::string(4096 - n % 4096 - 2, '#') << "\r\n";
            }
        }
        const std::vector<std::string> old = Contents(files);
        disk.FillLeaving(0);
        const TRun r = w.Run(dir, true);
        EXPECT_FALSE(r.Ok) << "a failed write reported as success";
        EXPECT_EQ(Contents(files), old) << "the old file is cut or replaced (no room for a line)";
        EXPECT_TRUE(Leftovers(dir).empty());
        ExpectToldFull(r);
        disk.Unfill();
        fs::remove_all(dir);
    }
}

// A disk with room for the bytes but no free file slots (inodes): every writer that tells a cause
// names the slots, never "no room" (the user sees free space) nor the system's English text; the
// old files stay as they were. A writer that only appends to a file that is there needs no slot.
TEST(FileWriters, OnADiskWithoutFreeFileSlotsTheSlotsAreNamed)
{
    test::TSmallDisk disk(32 << 20, "writerslots", 512);
    if (!disk.Ok()) GTEST_SKIP() << disk.Why();
    for (const TWriter& w : Writers()) {
        SCOPED_TRACE(w.Name);
        const std::string dir = disk.s() + "w/";
        fs::create_directories(dir);
        const std::vector<std::string> files = w.Files(dir);
        // once with room, so that the folders a writer makes for itself are there; then every
        // file of that run goes, not only the writer's own: a window that removes an earlier file
        // of its own (the status window's last result) would give the slot to the writer
        if (w.MakeOld) w.MakeOld(dir);
        ASSERT_TRUE(w.Run(dir, true).Ok);
        std::vector<fs::path> left;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (!e.is_directory()) left.push_back(e.path());
        for (const fs::path& f : left) fs::remove(f);
        if (w.MakeOld) {
            w.MakeOld(dir);
            // and a lock file that making them left beside them: the writer makes it anew
            std::vector<fs::path> beside;
            for (const auto& e : fs::recursive_directory_iterator(dir))
                if (!e.is_directory() && e.path().extension() == ".lock") beside.push_back(e.path());
            for (const fs::path& f : beside) fs::remove(f);
        }
        const std::vector<std::string> old = Contents(files);
        disk.FillSlots();
        const TRun r = w.Run(dir, true);
        if (r.Ok) {
            EXPECT_TRUE(w.Kind == TKind::Grows && w.MakeOld) << "a new file made on a disk without free file slots";
        } else {
            EXPECT_NE(r.Told.find("alle Dateieinträge sind belegt"), std::string::npos) << "the slots are not named: " << r.Told;
            EXPECT_EQ(r.Told.find(WriteFailureCause(ENOSPC)), std::string::npos) << "told as no room: " << r.Told;
            EXPECT_EQ(r.Told.find(std::strerror(ENOSPC)), std::string::npos) << "the system's English text: " << r.Told;
            EXPECT_EQ(Contents(files), old) << "the old files are cut or replaced";
        }
        fs::remove_all(disk.Dir() / ".slots");
        fs::remove_all(dir);
    }
}

// The sets of files that belong together, each with its next use (a reading, a start).
struct TSetUse {
    const char* Writer;
    std::function<void(const std::string& dir)> NextUse;
};

const std::vector<TSetUse>& SetUses()
{
    static const std::vector<TSetUse> sets = {
        {"COMTRADE record",
         [](const std::string& d) {
             TCTAnalogList ana;
             TCTDigitalList dig;
             TLogLines log;
             TCTInfo info;
             try {
                 AnalyseComtradeCFG(d + "rec.CFG", ana, dig, log, info);
             } catch (const std::exception&) {
                 // (an old set's placeholder is no configuration)
             }
         }},
        {"machine key pair",
         [](const std::string& d) {
             std::string key;
             LoadM2MPrivateKey(d + "127.0.0.1_5040.pk", key);
         }},
        {"read-out as SQL text",
         [](const std::string& d) {
             sqltext::TTextOut out;
             TReadResult res;
             if (out.OpenFile(d + "vnstat7_c10m_00001.sql", res)) out.Discard();
         }},
        {"settings moved to the new settings folder",
         [](const std::string& d) {
             std::string folder, former;
             TFrmMain::MigrateOldSettings(d.substr(0, d.size() - 1), folder, former);
         }},
    };
    return sets;
}

// The table walks every writer: a source that writes a file through a door is in it.
// A set of files that belong together (a COMTRADE record's files, the machine key pair, a
// read-out's SQL texts, the settings moved to the new folder) under a writer killed before each
// rename it makes, one after the other: after the set's next use (a reading, a start) the set on
// disk is the old one whole or the new one whole, never a mix, and no hidden file stays for long.
TEST(FileWriters, ASetKilledBetweenItsRenamesIsOldOrNewAfterItsNextUse)
{
    const std::vector<TSetUse>& sets = SetUses();
    static int gKillAt = -1, gRenames = 0;
    mv_newfile_detail::gBeforeRename = [](const char*, const char*) {
        if (gRenames++ == gKillAt) raise(SIGKILL);
    };
    for (const TSetUse& c : sets) {
        SCOPED_TRACE(c.Writer);
        const TWriter* w = nullptr;
        for (const TWriter& x : Writers())
            if (std::string(x.Name) == c.Writer) w = &x;
        ASSERT_NE(w, nullptr);
        // how many renames a whole run makes
        int renames = 0;
        {
            test::TempDir d;
            PutOld(*w, d.s());
            gKillAt = -1;
            gRenames = 0;
            ASSERT_TRUE(w->Run(d.s(), true).Ok);
            renames = gRenames;
            ASSERT_TRUE(w->Whole(Contents(w->Files(d.s()))));
        }
        ASSERT_GE(renames, 2);
        for (int k = 0; k < renames; ++k) {
            SCOPED_TRACE("killed before rename " + std::to_string(k + 1) + " of " + std::to_string(renames));
            test::TempDir d;
            const std::string dir = d.s();
            const std::vector<std::string> files = w->Files(dir);
            PutOld(*w, dir);
            const std::vector<std::string> old = Contents(files);
            gKillAt = k;
            gRenames = 0;
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                w->Run(dir, true);
                _exit(0);
            }
            int st = 0;
            ASSERT_EQ(waitpid(pid, &st, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(st)) << "the writer was not killed";
            gKillAt = -1;
            // the folder copied (new files, as cp -a or a backup put back makes them) before the next use
            const bool copied = !std::string(c.Writer).starts_with("settings");
            test::TempDir copyDir("mvcopy");
            if (copied) fs::copy(dir, copyDir.dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
            c.NextUse(dir);
            const std::vector<std::string> now = Contents(files);
            size_t asOld = 0;
            for (size_t i = 0; i < files.size(); ++i) asOld += now[i] == old[i];
            EXPECT_TRUE(asOld == files.size() || (asOld == 0 && w->Whole(now)))
                << asOld << " of " << files.size() << " files are the old ones: a mixed set";
            if (copied) {
                c.NextUse(copyDir.s());
                const std::vector<std::string> inCopy = Contents(w->Files(copyDir.s()));
                EXPECT_EQ(inCopy, now) << "the copy's set is not the original's after their next use";
                std::vector<std::string> hidden;
                for (const auto& e : fs::directory_iterator(copyDir.dir))
                    if (const std::string n = e.path().filename().string(); n.starts_with(".mv")) hidden.push_back(n);
                EXPECT_TRUE(hidden.empty()) << "left in the copy: " << hidden.front();
            }
            if (std::string(c.Writer).starts_with("settings")) {
                EXPECT_TRUE(fs::is_directory(dir + (asOld ? "MorvaneNova/NovaData/21001234" : "MorvaneLite/Data/21001234")))
                    << "the settings name a data folder that is not there";
            }
            // what the killed writer left is gone once it is old (at the latest at the next use)
            for (const auto& e : fs::recursive_directory_iterator(dir)) {
                const timespec past[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
                utimensat(AT_FDCWD, e.path().c_str(), past, AT_SYMLINK_NOFOLLOW);
            }
            c.NextUse(dir);
            std::vector<std::string> hidden;
            for (const auto& e : fs::recursive_directory_iterator(dir))
                if (const std::string n = e.path().filename().string(); n.starts_with(".mv")) hidden.push_back(n);
            EXPECT_TRUE(hidden.empty()) << hidden.front();
        }
    }
    mv_newfile_detail::gBeforeRename = nullptr;
}

// A set written on a slow disk (every flush 1.2 s: a USB stick, a network drive) while a second
// process of the program uses the folder all the time (the set's next use, over and over): the
// writer says done with the whole new set in place, never with the old one or a mix.
TEST(FileWriters, ASetOnASlowDiskBesideASecondUseIsWholeWhenDone)
{
    mv_newfile_detail::gBeforeFlush = [](const char*) { std::this_thread::sleep_for(std::chrono::milliseconds(1200)); };
    for (const TSetUse& c : SetUses()) {
        if (std::string(c.Writer).starts_with("settings")) continue;  // (renames only, no flush)
        SCOPED_TRACE(c.Writer);
        const TWriter* w = nullptr;
        for (const TWriter& x : Writers())
            if (std::string(x.Name) == c.Writer) w = &x;
        ASSERT_NE(w, nullptr);
        test::TempDir d;
        const std::string dir = d.s();
        const std::vector<std::string> files = w->Files(dir);
        PutOld(*w, dir);
        const pid_t second = fork();
        ASSERT_GE(second, 0);
        if (second == 0) {
            mv_newfile_detail::gBeforeFlush = nullptr;
            for (;;) {
                c.NextUse(dir);
                usleep(50000);
            }
        }
        const bool ok = w->Run(dir, true).Ok;
        kill(second, SIGKILL);
        waitpid(second, nullptr, 0);
        EXPECT_TRUE(ok) << "a live writer's files were taken from it";
        if (ok) {
            EXPECT_TRUE(w->Whole(Contents(files))) << "done, with the old set or a mix in place";
        }
    }
    mv_newfile_detail::gBeforeFlush = nullptr;
}

// The interfaces through which a source can write a file: the doors, and every other way a file
// gets bytes, a name or a place (a printer or PDF writer, Qt's and the standard library's files,
// the system's open flags, renames, copies, pictures, settings, archives, databases).
const std::regex& WritingInterfaces()
{
    static const std::regex re(
        R"re(\b(TNewFile|TAppendFile|ReplaceFileBytes|CopyToNewFile|AppendFileBytes|OpenAppendFile|WriteAllFd)re"
        R"re(|AppendWholeFd|CreateAnswerFile|MakeUnpackFolder|CommitTogether|PrintThroughDoor)\b)re"
        R"re(|\b(QPrinter|QPdfWriter|QSaveFile|QImageWriter|QSettings|QTemporaryFile|QLockFile)\b)re"
        R"re(|\b(?:QIODevice|QFile|QFileDevice)::(?:WriteOnly|ReadWrite|Append|Truncate|NewOnly)\b)re"
        R"re(|\b(?:std::)?(?:w|basic_)?o?fstream\b|\b(?:fopen|fdopen|freopen|fopen64)\s*\()re"
        R"re(|\bO_(?:WRONLY|RDWR|CREAT|TRUNC|APPEND|TMPFILE)\b|\bcreat\s*\(|\b(?:mkstemp|mkdtemp|mkostemp)\s*\()re"
        R"re(|\brename(?:at2?)?\s*\(|::rename\b|\blinkat?\s*\(|\bsymlink\s*\()re"
        R"re(|\bcopy_file\s*\(|\b(?:fs|filesystem)::copy\s*\(|\bQFile::copy\b|\bsave_file\s*\()re"
        R"re(|\.save\s*\(\s*(?:ToQ|QString|QStringLiteral)\b|\bgrab\s*\([^)]*\)\s*\.\s*save\s*\()re"
        R"re(|\barchive_write_open\w*\s*\(|\bSQLITE_OPEN_CREATE\b|"QSQLITE")re");
    return re;
}

// The source without its comments, includes and forward declarations (naming an interface there
// writes nothing).
std::string WithoutComments(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "//") == 0) {
            i = text.find('\n', i);
            if (i == std::string::npos) break;
        } else if (text.compare(i, 2, "/*") == 0) {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 2;
            out += ' ';
        } else {
            out += text[i++];
        }
    }
    static const std::regex declaration(R"re(^\s*(?:#\s*include\b.*|class\s+\w+\s*;\s*)$)re");
    std::string kept;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(at, end - at);
        if (!std::regex_match(line, declaration)) kept += line + '\n';
        at = end + 1;
    }
    return kept;
}

// True when the source (without its comments) writes through one of the writing interfaces: the
// expression is tried only on lines that hold a word of one of them.
bool WritesFiles(const std::string& code)
{
    static const char* const hints[] = {"File", "Fd", "Door", "Together", "Folder", "QPrinter", "QPdfWriter",
                                        "QImageWriter", "QSettings", "Only", "ReadWrite", "Append", "Truncate",
                                        "fstream", "open", "O_", "creat", "mk", "rename", "link", "copy", "save",
                                        "archive_write", "SQLITE", "QSQLITE"};
    size_t at = 0;
    while (at < code.size()) {
        size_t end = code.find('\n', at);
        if (end == std::string::npos) end = code.size();
        const std::string line = code.substr(at, end - at);
        at = end + 1;
        bool hinted = false;
        for (const char* h : hints) hinted = hinted || line.find(h) != std::string::npos;
        if (hinted && std::regex_search(line, WritingInterfaces())) return true;
    }
    return false;
}

TEST(FileWriters, EverySourceThatWritesIsInTheTable)
{
    const fs::path root = fs::path(MV_SOURCE_DIR);
    std::set<std::string> covered;
    for (const TWriter& w : Writers())
        for (const char* s : w.Sources) covered.insert(s);
    // a case named after a source that was split or renamed covers nothing
    for (const std::string& s : covered) EXPECT_TRUE(fs::is_regular_file(root / s)) << "no source " << s;
    // the enumeration itself: each interface is seen, a comment or a reading is not
    for (const char* code : {"QPrinter printer;", "QPdfWriter pdf(&file);", "f.open(QIODevice::WriteOnly);",
                             "std::ofstream out(fn);", "FILE* f = fopen(fn, \"w\");", "::open(p, O_WRONLY);",
                             "fs::rename(a, b, ec);", "std::rename(a, b);", "img.save(ToQ(fn), \"PNG\");",
                             "fs::copy_file(a, b);", "TNewFile f(fn);", "QSaveFile f(name);"})
        EXPECT_TRUE(WritesFiles(WithoutComments(code))) << code;
    for (const char* code : {"// QPrinter printer;", "std::ifstream in(fn);", "#include <fstream>", "class QPrinter;", "::open(p, O_RDONLY);", "p.save();",
                             "/* std::ofstream */ int x;", "f.open(QIODevice::ReadOnly);"})
        EXPECT_FALSE(WritesFiles(WithoutComments(code))) << code;
    std::vector<std::string> missing;
    std::set<std::string> found;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).generic_string();
        const std::string name = it->path().filename().string();
        // (a build folder inside the sources, whatever its name, holds generated code only)
        if (it->is_directory() && (name.starts_with("build") || name.starts_with(".") || name == "tests" ||
                                   name == "fuzz" || name == "bench" || name == "tools" || name == "testsupport" ||
                                   name == "data" || name == "cmake" || fs::exists(it->path() / "CMakeCache.txt"))) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !(rel.ends_with(".cpp") || rel.ends_with(".h"))) continue;
        std::ifstream in(it->path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!WritesFiles(WithoutComments(text))) continue;
        // a header's declarations are its source's
        const std::string cpp = rel.ends_with(".h") ? rel.substr(0, rel.size() - 2) + ".cpp" : rel;
        found.insert(rel);
        found.insert(cpp);
        if (covered.count(rel) || covered.count(cpp) || CNoUserFile.count(rel) || CNoUserFile.count(cpp))
            continue;
        missing.push_back(rel);
    }
    std::sort(missing.begin(), missing.end());
    std::string list;
    for (const std::string& m : missing) list += "\n  " + m;
    EXPECT_TRUE(missing.empty()) << "sources that write files without a case in the writers' table:" << list;
    // a reason kept for a source that writes no more is a reason nobody checks
    for (const auto& [source, why] : CNoUserFile) EXPECT_TRUE(found.count(source)) << source << " writes no file any more";
}

#include "TestLiveFileWriters.moc"
