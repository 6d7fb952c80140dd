// The mass firmware update: one package onto the devices of an update file, one firmware
// window after the other, each device's entry coloured by its result, a status log, the
// parameter backups and "Status.txt" in the backup folder.
#include "FrmMain.h"

#include "FrmFlash.h"
#include "MvCodec.h"
#include "MvDateTime.h"
#include "MvFormatSettings.h"
#include "MvIniFile.h"
#include "MvMessageDlg.h"
#include "MvNewFile.h"
#include "MvQtText.h"
#include "MvTimeProgs.h"

#include <QApplication>
#include <QHeaderView>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>

#include <sys/stat.h>
#include <cerrno>
#include <cstdlib>

namespace mv {

namespace fs = std::filesystem;

namespace mv_massflash_detail {

// Colours are written as 0xAARRGGBB and the top byte stays FF: MassColour keeps the alpha value,
// so a constant with 00 there would give an invisible text. 0xFFFFA500 is alpha 255, red 255,
// green 165, blue 0.
constexpr uint32_t CMassCurrent = 0xFFFFA500;
constexpr uint32_t CMassOk = 0xFF008000;
constexpr uint32_t CMassFailed = 0xFFFF0000;
// Goes to the status log and the summary, but not into the list's second column: an empty second
// column is what marks a device as updated.
constexpr const char* SMassOk = "Firmwareupdate erfolgreich!";
constexpr const char* SMassConnFailed = "Verbindung fehlgeschlagen";
// Stands in the summary for an entry that has no result in FMassReported.
constexpr const char* SMassNotStarted = "nicht gestartet";

// "3 Geräte", after "von": "3 Geräten"
std::string MassDevices(int n, bool dative = false)
{
    // One device reads the same in both cases, so dative only matters for other counts: 0 and 3
    // with dative give "0 Geräten" and "3 Geräten".
    return n == 1 ? std::string("1 Gerät") : fmt::format("{} Geräte{}", n, dative ? "n" : "");
}

QColor MassColour(uint32_t argb) { return QColor::fromRgba(argb); }

// An empty path stays empty; a separator added to it would turn it into the root folder.
std::string MassWithSep(std::string d)
{
    if (!d.empty() && d.back() != '/') d += '/';
    return d;
}

// A folder of the run's own, made where nothing stood: the dated name when it is free, else that
// name with a unique suffix. A folder or link already standing there is never used.
bool MassMakeTmpDir(const std::string& name, std::string& made, struct stat& st)
{
    std::string dir = name;
    // mkdir both tests and creates in one step, so nothing can slip in between. Only EEXIST leads
    // to the second name; a missing parent or lacking rights end in false, as a suffix would not
    // help there.
    if (::mkdir(dir.c_str(), 0700) != 0) {
        if (errno != EEXIST) return false;
        dir = name + "_XXXXXX";
        // mkdtemp replaces the six X in the string's own buffer, so dir then holds the name that
        // was really created.
        if (!::mkdtemp(dir.data())) return false;
    }
    // lstat does not follow links, so st describes the entry itself. The caller keeps its device
    // and inode numbers to recognise the folder again before deleting it. made is set only on
    // success.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    made = dir;
    return true;
}

} // namespace mv_massflash_detail

using namespace mv_massflash_detail;

// Builds the list from the update file, settles folders and log name, then hands over to
// MassFlashNext for the first device. The order matters: the temporary folder and the log name are
// built from FBackupDir, and the list must be filled before FMassReported gets its size.
void TFrmMain::MassFlashStart()
{
    // 1
    tbcMenu->hide();
    // 2
    TMvIniFile ini(FCmd.FMassFWINI);
    // 3, 4: the list left of the hosted window, a splitter between them.
    FMassFlasshSplitter = new QSplitter(Qt::Horizontal, this);
    FMassFlasshSplitter->setObjectName(QStringLiteral("FMassFlasshSplitter"));
    FMassFlashBox = new QTreeWidget(FMassFlasshSplitter);
    FMassFlashBox->setObjectName(QStringLiteral("FMassFlashBox"));
    FMassFlashBox->setColumnCount(2);
    FMassFlashBox->setHeaderHidden(true);
    FMassFlashBox->setRootIsDecorated(false);
    FMassFlashBox->setAlternatingRowColors(true);
    FMassFlashBox->setUniformRowHeights(true);
    FMassFlashBox->setWindowOpacity(0.8);
    FMassFlashBox->header()->setStretchLastSection(false);
    FMassFlashBox->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    FMassFlashBox->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    FMassFlashBox->setStyleSheet(QStringLiteral("QTreeWidget::item { height: 30px; }"));
    // replaceWidget returns the layout item of the widget taken out, and the caller owns it.
    // Deleting the item leaves RectScroll itself alive, which then becomes the splitter's second
    // part, right of the list.
    delete static_cast<QVBoxLayout*>(layout())->replaceWidget(RectScroll, FMassFlasshSplitter);
    FMassFlasshSplitter->addWidget(RectScroll);
    // The hosted window gets the rest of the width but at least 100: a width of 1200 gives 500 and
    // 700, a width of 550 gives 500 and 100.
    FMassFlasshSplitter->setSizes({500, std::max(100, width() - 500)});
    // MassFlashNext counts up before it uses the index, so -1 makes entry 0 the first device.
    FMassFlashIndex = -1;
    // 5
    for (const std::string& key : ini.ReadSection("DEVICE")) {
        // The key is the device's name and the value its address. Column 0 shows both, the bare
        // address is kept as user data for MassFlashNext, and column 1 stays empty unless the
        // device fails.
        const std::string addr = ini.ReadString("DEVICE", key, "");
        auto* item = new QTreeWidgetItem(FMassFlashBox, {ToQ(fmt::sprintf("%s (%s)", key, addr)), QString()});
        item->setData(0, Qt::UserRole, ToQ(addr));
    }
    // One flag per entry, which MassFlashResult reads by the list index.
    FMassReported.assign(static_cast<size_t>(FMassFlashBox->topLevelItemCount()), false);
    // 6: without a folder of its own the run keeps its files beside the update file.
    FBackupDir = ini.ReadString("PROGRAM", "BackUpDir", "");
    if (FBackupDir.empty())
        FBackupDir = PathUtf8(fs::absolute(fs::u8path(FCmd.FMassFWINI)).parent_path());
    // File names are appended to FBackupDir directly from here on, so it has to end in a
    // separator.
    FBackupDir = MassWithSep(FBackupDir);
    // 7
    const TDateTime now = TM.Now();
    std::error_code ec;
    // With an error code the call does not throw. If the folder can't be made, the steps that
    // write into it report their own failure.
    fs::create_directories(fs::u8path(FBackupDir), ec);
    struct stat tmpStat {};
    const std::string tmpName = fmt::sprintf("%sTmp_%s", FBackupDir, FormatDateTime("dd_mm_yy", now, UserFormatSettings()));
    if (MassMakeTmpDir(tmpName, FMassTmpDir, tmpStat)) {
        FMassTmpDev = static_cast<uint64_t>(tmpStat.st_dev);
        FMassTmpIno = static_cast<uint64_t>(tmpStat.st_ino);
        // FTmpDir is handed to each hosted window's unit by SetActiveTab. FMassTmpDir stays
        // without the separator, since lstat on a name ending in "/" would follow a link.
        FTmpDir = FMassTmpDir + "/";
    } else {
        // The program's own temporary folder serves then.
        LogFromLibrary(nullptr, "Main: MassFlash temporary folder not created: " + tmpName);
    }
    // 8
    FMassFlashFN = ini.ReadString("PROGRAM", "FWFile", "");
    const std::string backup = ini.ReadString("PROGRAM", "BACKUP", "");
    const auto b = ReadIntText(backup);
    // The backup is on unless the entry is a number equal to 0: "0" switches it off, "1" or a text
    // that is not a number leaves it on.
    FDoMassBackup = !b || *b != 0;
    // 9
    FMassFlashLog = fmt::sprintf("%sUpdateStatus_%s.log", FBackupDir, FormatDateTime("yymmdd_hhnnss", now, UserFormatSettings()));
    LogFromLibrary(nullptr, fmt::sprintf("Main: MassFlash %s: %d devices, package %s, backup folder %s",
                                         FCmd.FMassFWINI, FMassFlashBox->topLevelItemCount(), FMassFlashFN, FBackupDir));
    // 10
    if (!fs::is_regular_file(fs::u8path(FMassFlashFN), ec)) {
        MessageDlgAsync(fmt::sprintf("Die Firmwaredatei %s kann nicht gefunden werden!", FMassFlashFN), mtInformation,
                        mbOK, mbOK, nullptr, this);
        return;
    }
    // A run is started by other programs and brings the firmware without questions.
    if (FMassFlashBox->topLevelItemCount() > 0) MassFlashNext();
}

// An entry counts as updated when it was reported and its second column is empty. With three
// devices, one updated, one failed and one without a result, the head line says "1 von 3 Geräten"
// and the lines below carry the success text, the failure text and "nicht gestartet".
std::string TFrmMain::MassFlashSummary() const
{
    const int count = FMassFlashBox ? FMassFlashBox->topLevelItemCount() : 0;
    int ok = 0;
    std::string lines;
    for (int i = 0; i < count; ++i) {
        const QTreeWidgetItem* item = FMassFlashBox->topLevelItem(i);
        const bool reported = static_cast<size_t>(i) < FMassReported.size() && FMassReported[static_cast<size_t>(i)];
        const bool good = reported && item->text(1).isEmpty();
        ok += good;
        lines += "\n" + FromQ(item->text(0)) + ": " + (good ? std::string(SMassOk) : reported ? FromQ(item->text(1)) : SMassNotStarted);
    }
    return fmt::format("Firmwareupdate beendet: {} von {} aktualisiert.\n{}", ok, MassDevices(count, true), lines);
}

void TFrmMain::MassFlashNext()
{
    // Once the run is finished a further call does nothing, so the status file and the closing
    // message are not produced twice.
    if (!FMassFlashBox || FMassFlashFinished) return;
    // 1
    LogFromLibrary(nullptr, fmt::sprintf("Main: MassFlashNext %d", FMassFlashIndex));
    // With two devices the index goes from -1 to 0, 1 and then 2. The last value equals the count,
    // which leads to the closing part and makes MassFlashResult ignore late reports.
    ++FMassFlashIndex;
    const int count = FMassFlashBox->topLevelItemCount();
    if (FMassFlashIndex < count) {
        QTreeWidgetItem* item = FMassFlashBox->topLevelItem(FMassFlashIndex);
        try {
            // 2.1 - 2.3
            auto* flash = new TFormFlash(this, Loop());
            // Must be set before SetActiveTab, which compares the form with FFmxFlash to switch
            // off the file check.
            FFmxFlash = flash;
            flash->SetKind(KndMassFW);
            flash->SetFN(FMassFlashFN);
            std::weak_ptr<TFrmMain*> alive = FAlive;
            // The callbacks hold only a weak reference to the main window and do nothing once it
            // is gone.
            flash->FlashClose = [alive](TSender) {
                if (auto a = alive.lock(); a && *a) (*a)->OnFlashFinished();
            };
            flash->MassFlashSucc = [alive](bool ok, const std::string& text) {
                if (auto a = alive.lock(); a && *a) (*a)->MassFlashResult(ok, text);
            };
            flash->SetMassBackupDir(FBackupDir);
            flash->SetDoMassBackup(FDoMassBackup);
            flash->FMassCloseDelayMs = FMassCloseDelayMs;
            // 2.4
            item->setIcon(0, style()->standardIcon(QStyle::SP_ArrowRight));
            item->setForeground(0, MassColour(CMassCurrent));
            // 2.5
            const std::string text = FromQ(item->text(0));
            flash->SetVuZazezID(FromQ(ToQ(text.substr(0, text.find('('))).trimmed()));
            // 2.6
            const std::string addr = FromQ(item->data(0, Qt::UserRole).toString());
            const size_t colon = addr.find(':');
            // SetActiveTab takes its target from these FCmd fields in direct mode, so they are
            // filled anew for each device before the call. Without a colon, find returns npos and
            // substr keeps the whole address.
            FCmd.FDirectIP = addr.substr(0, colon);
            uint16_t port = 5040;
            if (colon != std::string::npos) {
                std::string rest = addr.substr(colon + 1);
                if (const size_t br = rest.find(')'); br != std::string::npos) rest.erase(br);
                if (const auto p = ReadIntText(rest); p && *p > 0 && *p <= 65535) port = static_cast<uint16_t>(*p);
            }
            FCmd.FDirectPort = port;
            FCmd.FDirectConType = ctCCCI;
            FCmd.FDirectIPver = ipverV4;
            // 2.7, 2.8
            SetActiveTab(nullptr, flash, tbtmFlash, true, 7);
            // Only possible after SetActiveTab, which sets up the unit. The unit may be absent if
            // that failed early.
            if (flash->FComUnit) flash->FComUnit->DisplayConnMessage = nullptr;
        } catch (const std::exception& e) {
            // 2.9: this device fails, the run goes on.
            LogFromLibrary(nullptr, std::string("Main: MassFlash open ") + e.what());
            // Reported before closing, because the result is booked on the current index and the
            // first one per device counts: whatever the closing reports can't replace this reason.
            MassFlashResult(false, e.what());
            actCloseFrameExecute();
        }
        return;
    }
    // 3: all devices done.
    FMassFlashFinished = true;
    // Comes after the last device, since the hosted windows work in this folder during the run.
    MassFlashRemoveTmpDir();
    // OnConnectThreadEnd leaves the busy state alone in a mass run, so it is ended here.
    SetWork(nullptr, "MassFWDone", false, false);
    // The list fills the window.
    RectScroll->hide();
    FMassFlashBox->setContentsMargins(10, 10, 10, 10);
    FMassFlasshSplitter->setSizes({width(), 0});
    FMassFlashBox->update();
    std::string status;
    // Lists the entries' labels only; the results are in the status log.
    for (int i = 0; i < count; ++i) status += FromQ(FMassFlashBox->topLevelItem(i)->text(0)) + "\r\n";
    if (const std::string err = MassFlashWriteStatus(FBackupDir, status); !err.empty()) {
        LogFromLibrary(nullptr, "Main: MassFlash status not written: " + err);
        MassNoteWriteProblem(err);
    }
    LogFromLibrary(nullptr, "Main: MassFlash done");
    std::string summary = MassFlashSummary();
    // the run's files are what remains of it: one that is not whole is said with the result
    if (!FMassWriteProblem.empty()) summary += "\n\n" + FMassWriteProblem;
    LogFromLibrary(nullptr, "Main: " + summary);
    bool allOk = true;
    for (int i = 0; i < count; ++i) allOk = allOk && FMassFlashBox->topLevelItem(i)->text(1).isEmpty();
    MessageDlgAsync(summary, allOk ? mtInformation : mtWarning, mbOK, mbOK, nullptr, this);
}

void TFrmMain::MassFlashRemoveTmpDir()
{
    // Empty when the run made no folder or has dealt with it already, so the program's own
    // temporary folder is never removed here.
    if (FMassTmpDir.empty()) return;
    // Only the folder the run made: a link or another folder put in its place stays.
    struct stat st {};
    // Both numbers are compared because an inode number is unique only within its file system.
    if (::lstat(FMassTmpDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        static_cast<uint64_t>(st.st_dev) != FMassTmpDev || static_cast<uint64_t>(st.st_ino) != FMassTmpIno) {
        LogFromLibrary(nullptr, "Main: MassFlash temporary folder replaced, left alone: " + FMassTmpDir);
        FMassTmpDir.clear();
        return;
    }
    std::error_code ec;
    fs::remove_all(fs::u8path(FMassTmpDir), ec);
    if (ec) LogFromLibrary(nullptr, "Main: MassFlash temporary folder not removed: " + FMassTmpDir + ": " + ec.message());
    FMassTmpDir.clear();
}

// Books a result on the device at FMassFlashIndex. Reports come from the firmware window, from
// OnConnectThreadEnd, from OnSessionLate and from the exception handler in MassFlashNext, so
// several can arrive for one device.
void TFrmMain::MassFlashResult(bool success, const std::string& text)
{
    LogFromLibrary(nullptr, fmt::sprintf("Main: MassFlashSucc %s", success ? "True" : "False"));
    // The index is -1 before the first device and equals the count after the last; neither may
    // reach FMassReported.
    if (!FMassFlashBox || FMassFlashIndex < 0 || FMassFlashIndex >= FMassFlashBox->topLevelItemCount()) return;
    // A device is reported once: what follows its first result (a window freed after a failed
    // connection) is only logged.
    if (FMassReported[static_cast<size_t>(FMassFlashIndex)]) {
        LogFromLibrary(nullptr, "Main: MassFlash already reported: " + text);
        return;
    }
    FMassReported[static_cast<size_t>(FMassFlashIndex)] = true;
    QTreeWidgetItem* item = FMassFlashBox->topLevelItem(FMassFlashIndex);
    const std::string name = FromQ(item->text(0));
    item->setIcon(0, QIcon());
    if (success) {
        item->setForeground(0, MassColour(CMassOk));
        MassFlashLog(name, SMassOk);
    } else {
        // The text in column 1 is also the mark of failure that MassFlashSummary and the closing
        // message go by.
        item->setText(1, ToQ(text));
        item->setForeground(0, MassColour(CMassFailed));
        item->setForeground(1, MassColour(CMassFailed));
        MassFlashLog(name, text);
    }
}

void TFrmMain::MassFlashLog(const std::string& name, const std::string& result)
{
    const std::string line = fmt::sprintf("%s: %s -> %s\r\n",
                                          FormatDateTime("dd/mm/yy hh:nn:ss:zzz", TM.Now(), UserFormatSettings()), name,
                                          result);
    // A log that can't be written does not stop the run: the problem is noted and shown with the
    // summary.
    if (const std::string err = MassFlashAppendLog(FMassFlashLog, line); !err.empty()) {
        LogFromLibrary(nullptr, "Main: Status log not written: " + err);
        MassNoteWriteProblem(err);
    }
}

void TFrmMain::MassNoteWriteProblem(const std::string& err)
{
    // each of the run's files that is not whole is said once (the status log fails at every line)
    if (FMassWriteProblem.find(err) != std::string::npos) return;
    if (!FMassWriteProblem.empty()) FMassWriteProblem += "\n";
    FMassWriteProblem += err;
}

std::string TFrmMain::MassFlashWriteStatus(const std::string& backupDir, const std::string& text)
{
    // The backup folder travels with the update files: a new file replaces whatever stands at the name.
    const std::string file = backupDir + "Status.txt";
    int err = 0;
    // An empty string means success, here and in MassFlashAppendLog; otherwise the text names the
    // problem for MassNoteWriteProblem.
    return ReplaceFileBytes(file, Utf8ToAnsi(text), 0666, nullptr, &err) ? std::string() : WriteFailureText(file, err);
}

std::string TFrmMain::MassFlashAppendLog(const std::string& logFile, const std::string& line)
{
    int err = 0;
    return AppendFileBytes(logFile, Utf8ToAnsi(line), 0666, nullptr, &err) ? std::string() : WriteFailureText(logFile, err);
}

} // namespace mv
