// The start and the settings of the main window: the folders and the old settings at start,
// the window's place on the screens, the settings it reads and writes, its settings dialog.
#include "FrmMain.h"
#include "FrmMainParts.h"

#include "FrmAbout.h"
#include "FrmSettings.h"
#include "LiteApplication.h"
#include "LiteChecks.h"
#include "LiteImages.h"
#include "MvDateTime.h"
#include "MvEnumNames.h"
#include "MvFiles.h"
#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"
#include "MvMessageDlg.h"
#include "MvFailureCause.h"
#include "MvNewFile.h"
#include "MvOpenFile.h"
#include "MvQtText.h"
#include "MvRegistry.h"
#include "MvSettingStr.h"
#include "MvSysInfo.h"
#include "MvSysMisc.h"
#include "MvUiMisc.h"
#include "MvTimeProgs.h"
#include "SammlerMenu.h"
#include "SammlerUi.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>
#include <QLabel>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <cerrno>
#include <sys/xattr.h>
#include <cmath>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef MV_VERSION_MAJOR
#define MV_VERSION_MAJOR 0
#define MV_VERSION_MINOR 0
#define MV_VERSION_PATCH 0
#define MV_VERSION_BUILD 0
#endif

namespace mv {

namespace fs = std::filesystem;

namespace {

std::string WithSep(std::string dir)
{
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

std::string AbsoluteSettingsFolder(const std::string& dir)
{
    std::error_code ec;
    const fs::path abs = fs::absolute(dir, ec);
    return WithSep(ec ? dir : abs.lexically_normal().string());
}

} // namespace

void TFrmMain::ForceDir(const std::string& path)
{
    try {
        std::error_code ec;
        fs::create_directories(path, ec);
        if (ec || !fs::is_directory(path)) LogFromLibrary(nullptr, fmt::sprintf("Start: Error with Directory %s", path));
    } catch (const std::exception&) {
        LogFromLibrary(nullptr, fmt::sprintf("Exception: Error with Directory %s", path));
    }
}

void TFrmMain::CheckDataFolder()
{
    std::string why;
    {
        // a file of our own made and removed again: the only test that also holds for a read-only
        // mount or a folder that cannot be made
        errno = 0;
        TNewFile probe(FDataDir + "MorvaneLite-write-check");
        const int err = errno;
        if (!probe.Ok()) {
            LogFromLibrary(nullptr, "Start: " + probe.Error());
            why = err == EACCES || err == EPERM ? "keine Schreibrechte"
                  : err == EROFS                ? "schreibgeschützt eingehängt"
                  : NoFileSlotsFailure(err, FDataDir) ? std::string(CNoFileSlotsText)
                  : err == ENOSPC || err == EDQUOT ? "kein Platz mehr"
                  : err == ENOENT || err == ENOTDIR ? "der Ordner fehlt und lässt sich nicht anlegen"
                                                    : WriteFailureCauseAt(err, FDataDir);
        }
        probe.Discard();
    }
    if (why.empty() || FDataDirWarned == FDataDir) return;
    FDataDirWarned = FDataDir;
    const std::string text =
        fmt::format("In den Datenordner {} lässt sich nicht schreiben ({}).\r\n\r\nHeruntergeladene Dateien, Berichte "
                    "und Exporte können dort nicht gespeichert werden.",
                    FDataDir, why);
    QTimer::singleShot(0, this, [this, text] {
        CountDialog(true);
        MessageDlgSync(text, mtWarning, mbOK, mbOK, this);
        CountDialog(false);
    });
}

void TFrmMain::FormCreate()
{
    // 1, 2
    FRunLog.FLog = true;
    TLiteApplication::SetExceptionHandler([alive = std::weak_ptr<TFrmMain*>(FAlive)](QObject* r, const std::string& m) {
        if (auto a = alive.lock(); a && *a) (*a)->AppException(r, m);
    });
    // 3
    FCmd = ParseCommandLine(FOpts.Args);
    FVersion = GetVersionText();
    // The device windows read the same numbers (their caption shows the same date).
    QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2.%3.%4")
                                                .arg(MV_VERSION_MAJOR)
                                                .arg(MV_VERSION_MINOR)
                                                .arg(MV_VERSION_PATCH)
                                                .arg(MV_VERSION_BUILD));
    setWindowTitle(Caption(FVersion, FCmd.SoftwareMode));
    // 4
    Fworkcount = 0;
    if (FCmd.FDirectMode) {
        btnAddStation->hide();
        btnSettings->hide();
    }
    // 5
    FActiveCheck = 0;
    FVisibility = 0;
    tbcMenu->setCurrentWidget(tbtmMain);
    // 6
    FProgFolder = FOpts.ProgFolder.empty() ? WithSep(FromQ(QCoreApplication::applicationDirPath()))
                                           : WithSep(FOpts.ProgFolder);
    FGlobal.ProgDir = FProgFolder;
    FSubDir[sdDoc] = FProgFolder + "Doc/";
    // 7, 8
    std::string formerSettings;  // the former settings file, while it could not be moved
    if (FCmd.FDirectMode && FCmd.FDirectKind != dkmassflash) {
        // "Home" is hidden by its buttons: a hidden action is a disabled one, and the window's own
        // close requests (a failed connection, "Schließen") still run through it.
        for (QToolButton* b : {btnVisuClose, btnParaClose, btnOnlineClose, btnOfflineClose, btnCompleteClose,
                               btnFlashClose, btnLUAClose})
            b->hide();
        ForceDir(FCmd.FDirectSettingsFolder);
        FAppData = AbsoluteSettingsFolder(FCmd.FDirectSettingsFolder);
        FTemplateFolder = fmt::sprintf("%sData/ENTemplates/MVI-KA_nova/", FProgFolder);
        FOwnTemplateFolder = fmt::sprintf("%sData/", FAppData);
        ForceDir(FOwnTemplateFolder);
        FLogDir = FAppData + "Logfiles/";
    } else {
        if (!FCmd.SettingsFolder.empty()) {
            // Absolute: the log, the data folder and the options show where things really are.
            FAppData = AbsoluteSettingsFolder(FCmd.SettingsFolder);
        } else {
            const std::string config =
                FOpts.ConfigFolder.empty() ? FromQ(GetSpecialFolder(26)) : FOpts.ConfigFolder;
            bool busy = false;
            std::string problem = MigrateOldSettings(config, FAppData, formerSettings, &busy, &FSettingsHeldBack);
            if (busy) {
                // another start is moving the settings: they are read only once its move is whole
                FStartRefusal = problem;
                return;
            }
            if (!problem.empty()) {
                LogFromLibrary(nullptr, "Settings not moved: " + problem);
                QTimer::singleShot(0, this, [this, problem] {
                    CountDialog(true);
                    MessageDlgSync(problem, mtWarning, mbOK, mbOK, this);
                    CountDialog(false);
                });
            }
        }
        const std::string tpl = FProgFolder + "Templates/";
        std::error_code ec;
        FTemplateFolder =
            fs::is_directory(tpl, ec) ? tpl : fmt::sprintf("%sData/ENTemplates/MVI-KA_nova/", FProgFolder);
        FOwnTemplateFolder = FAppData + "Templates/";
        ForceDir(FOwnTemplateFolder);
        FLogDir = FAppData + "Log/";
    }
    // A second program on the same folder would write the same settings file and log.
    if (!FInstanceLock.Acquire(FAppData, FStartRefusal)) return;
    DeleteOldLogs(FLogDir);
    // 9
    FLogFileName = FLogDir + "litelog_" + FormatDateTime("yymmdd_hhnnss", TM.Now(), UserFormatSettings()) + ".log";
    ForceDir(FLogDir);
    FRunLog.SetFileName(FLogFileName);
    Finidir = FAppData + "Ini/";
    ForceDir(Finidir);
    if (FCmd.CloseRequested) LogFromLibrary(nullptr, "Command line: " + FCmd.Error);
    // 10
    // The language chosen in the options, kept for this program file; the build's own otherwise.
    FGlobal.FLangu = GetLanguageFromRegistry(CNovaPrg[0], GetLanguTyp(FromQ(tr("GE"))));
    LogFromLibrary(nullptr, fmt::sprintf("Language: %s", GetLanguNam(FGlobal.FLangu)));
    // 11, 12
    bool usable = false;
    const std::string dbName = PrepareMappingDB(std::string(CMappingDB), usable);
    if (usable) {
        try {
            FMessClass = TMessClass::Create<TMessClassNova>(dbName, mviU2, FGlobal.FLangu);
            FMessClassEvents = TMessClass::Create<TMessClassNovaEvents>(dbName, mviU2, FGlobal.FLangu);
        } catch (const std::exception& e) {
            // The program goes on without dictionaries (version 0); device windows show raw IDs.
            FMessClass.reset();
            FMessClassEvents.reset();
            LogFromLibrary(nullptr, std::string("MessDB: ") + e.what());
        }
    } else {
        LogFromLibrary(nullptr, "MessDB: " + dbName + " not found");
    }
    if (!FGlobal.StartFailures.empty()) {
        // this start left the user's folders without some of the program's files: said once
        std::string told = "Diese Dateien des Programms wurden beim Start nicht in Ihre Ordner kopiert:";
        for (const std::string& f : FGlobal.StartFailures) told += "\n" + f;
        FGlobal.StartFailures.clear();
        QTimer::singleShot(0, this, [this, told] {
            CountDialog(true);
            MessageDlgSync(told, mtWarning, mbOK, mbOK, this);
            CountDialog(false);
        });
    }
    FMessDBVersion = FMessClass ? static_cast<uint32_t>(FMessClass->Version()) : 0;
    LogFromLibrary(nullptr, fmt::sprintf("MessDBVersion: %d", FMessDBVersion));
    LogFromLibrary(nullptr, fmt::sprintf("TemplateFolder: %s", FTemplateFolder));
    LogFromLibrary(nullptr, fmt::sprintf("OwnTemplateFolder: %s", FOwnTemplateFolder));
    FReadObjectPropsDone = true;
    // 13: the password stays in the device data model's setting; it is never copied here.
    FUser = std::string(CNovaDefUser);
    // 14
    FFN = FAppData + (formerSettings.empty() ? FOpts.ProgFileName + ".xml" : formerSettings);
    LogFromLibrary(nullptr, fmt::sprintf("Settings File %s", FFN));
    // 15
    std::vector<TStationEntry> stations;
    bool created = false;
    FXML.OnSaveFailed = [this](const std::string& why) { SettingsNotSaved(why); };
    FXML.Open(FFN, FCmd.FDirectMode, stations, created);
    // a move left half: the former settings are shown, and nothing is written over them this run
    if (FSettingsHeldBack) FXML.HoldBack();
    if (!FXML.Refusal().empty()) {
        // Nothing at the settings name is touched; the start ends and its lock goes with it.
        FStartRefusal = FXML.Refusal();
        return;
    }
    // A damaged or read-only settings file is said on the screen, once the window is up.
    if (const std::string problem = FXML.OpenProblem(); !problem.empty())
        QTimer::singleShot(0, this, [this, problem] {
            CountDialog(true);
            MessageDlgSync(problem, mtWarning, mbOK, mbOK, this);
            CountDialog(false);
        });
    if (created) {
        FDataDir = FAppData + "Data/";
        FTmpDir = FDataDir + "tmp/";
        ForceDir(FDataDir);
        ForceDir(FTmpDir);
    }
    for (const TStationEntry& e : stations) {
        try {
            TStation* tile = CreateStationTile(e.Rec, QPointF(e.X, e.Y), e.Node);
            if (e.Faulty()) tile->SetFault(e.BadField, e.BadValue, FFN);
        } catch (const std::exception& ex) {
            LogFromLibrary(nullptr, std::string("Settings: Station skipped: ") + ex.what());
        }
    }
    ReadMainSettings();
    // 16, 18
    static_cast<TRectBack*>(RectBack)->Image1 = NamedImage(QStringLiteral("background"));
    // 17
    if (!FCmd.FDirectMode) CheckConnection(nullptr);
    // 19
    CheckPerformance();
    // 20
    if (FCmd.Debug) {
        FVisibility = 2;
        cbbVisibility->setCurrentIndex(2);
    }
    ApplyWindowPlace();
    FLastInput.start();
    FDesktopIdle = std::make_unique<TDesktopIdle>(TIdleProbeEnv::FromEnvironment());
    LogFromLibrary(nullptr, FDesktopIdle->LogText());
    qApp->installEventFilter(this);
    // 21: a direct line that lacks a value opens nothing.
    if (FCmd.CloseRequested) QTimer::singleShot(0, this, [this] { close(); });
    else if (FCmd.FDirectMode) OpenDirectWindow();
}

std::string TFrmMain::GetVersionText()
{
    const TDateTime date = EncodeDate(2000, 1, 1) + MV_VERSION_BUILD;
    return fmt::sprintf(" %d.%d.%d - %s", MV_VERSION_MAJOR, MV_VERSION_MINOR, MV_VERSION_PATCH,
                        DateToStr(date, UserFormatSettings()));
}

QString TFrmMain::Caption(const std::string& version, bool softwareMode)
{
    return QStringLiteral("Morvane lite ") + ToQ(version).trimmed() + (softwareMode ? QStringLiteral(" (Software Mode)") : QString());
}

namespace {

constexpr const char* CMoveNote = ".mvmove";
constexpr const char* CFormerSettings[] = {"MorvaneNova.xml", "MorvaneNova2.xml"};
constexpr std::string_view CMoveHead = "mvmove 2\n";
// the extended attribute the notes of sets and their sealed files carry: the note's name
constexpr const char* CMoveAttr = "user.mvset";

bool FormerSettingsName(const std::string& n) { return n == CFormerSettings[0] || n == CFormerSettings[1]; }

// The note of a move: the former settings file's name, size and digest, and a digest of all that (a
// note changed by hand or cut reads as damaged).
std::string MoveNoteText(const std::string& old, uint64_t size, const std::string& digest)
{
    const std::string body = std::string(CMoveHead) + old + "\n" + std::to_string(size) + "\n" + digest + "\n";
    return body + ContentDigest(body) + "\nend\n";
}

// Reads a note of MoveNoteText; false when it is not one, whole and unchanged.
bool ParseMoveNote(const std::string& text, std::string& old, uint64_t& size, std::string& digest)
{
    if (!text.starts_with(CMoveHead) || !text.ends_with("\nend\n")) return false;
    std::vector<std::string> lines;
    for (size_t at = CMoveHead.size(); at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    if (lines.size() != 5 || lines[4] != "end") return false;
    if (ContentDigest(text.substr(0, text.size() - lines[3].size() - 5)) != lines[3]) return false;
    if (!(lines[0].empty() || FormerSettingsName(lines[0]))) return false;
    if (lines[1].empty() || lines[1].size() > 19 || lines[1].find_first_not_of("0123456789") != std::string::npos)
        return false;
    old = lines[0];
    size = std::stoull(lines[1]);
    digest = lines[2];
    return true;
}

// The note's own mark: the extended attribute the notes of sets carry (their own name). Where the
// file system keeps none, a note of the program's former versions (the former settings file's bare
// name) cannot be told from a new one emptied: an empty one is then taken as theirs, told where a
// former settings file says otherwise.
bool OwnMoveNote(const std::string& path)
{
    char v[32] = {};
    const ssize_t n = ::lgetxattr(path.c_str(), CMoveAttr, v, sizeof v - 1);
    return n > 0 && std::string_view(v, size_t(n)) == CMoveNote;
}

// The former settings files and data folder still in `newDir`, by name.
std::vector<std::string> LeftOfMove(const std::string& newDir)
{
    std::vector<std::string> left;
    std::error_code ec;
    for (const char* n : CFormerSettings)
        if (fs::exists(fs::symlink_status(newDir + n, ec))) left.emplace_back(n);
    if (fs::exists(fs::symlink_status(newDir + "NovaData", ec)) && !fs::exists(fs::symlink_status(newDir + "Data", ec)))
        left.emplace_back("NovaData");
    return left;
}

std::string NameList(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
    return list.empty() ? std::string("(keine)") : list;
}

} // namespace

std::string TFrmMain::MigrateOldSettings(const std::string& appData, std::string& folder, std::string& former, bool* busy,
                                         bool* unsaved)
{
    if (unsaved) *unsaved = false;
    using mv_newfile_detail::BeforeRename;
    const std::string oldDir = appData + "/MorvaneNova/";
    const std::string newDir = appData + "/MorvaneLite/";
    // The move is noted in the folder before its first step and the note goes after its last: a
    // start after a move killed midway finds the note and goes on with the steps still to do. The
    // note holds the name, size and digest of the former settings file, which carries the note's
    // name as the sealed files of sets do.
    folder = newDir;
    former.clear();
    if (busy) *busy = false;
    // One move at a time, held (the folder of both) from before the note to after the last step: a
    // second start waits for it, and never reads or moves the settings between its steps.
    const TFileSetWrite hold(appData);
    if (!hold.Ok()) {
        if (busy) *busy = true;
        return fmt::format("Die Einstellungen werden gerade von einem anderen Start des Programms in den Ordner {} "
                           "übernommen; sie werden nicht gelesen, bevor er fertig ist. Bitte später erneut starten.",
                           newDir);
    }
    std::error_code ec;
    std::string old;
    uint64_t oldSize = 0;
    std::string oldDigest;  // empty: not a regular file (a link goes over as it stands)
    if (fs::is_directory(newDir, ec)) CompleteFileSets(newDir);
    const std::string note = newDir + CMoveNote;
    // A move left half whose settings file is not yet in place: the stations are those of the former
    // settings file, read from where it lies; this run writes no settings (an empty list saved at
    // the settings name would hide them for good), and the next start after the user's remedy takes them.
    const auto stuck = [&](std::string text) {
        std::error_code e;
        if (fs::exists(fs::symlink_status(newDir + "MorvaneLite.xml", e))) return text;
        for (const char* n : CFormerSettings)
            if (fs::is_regular_file(fs::symlink_status(newDir + n, e))) {
                former = n;
                if (unsaved) *unsaved = true;
                return text + fmt::format(" Bis dahin zeigt das Programm die Stationen aus {}{} und speichert keine "
                                          "Einstellungen.",
                                          newDir, n);
            }
        return text;
    };
    const auto damaged = [&](std::string_view what) {
        return stuck(fmt::format("Die Notiz {} im Ordner {} zur Übernahme der Einstellungen aus {} {}. Die Einstellungen "
                                 "passen vielleicht nicht zu ihrem Datenordner; {} bleiben unverändert liegen, bis sie "
                                 "geprüft und die Notiz entfernt wird.",
                                 CMoveNote, newDir, oldDir, what, NameList(LeftOfMove(newDir))));
    };
    if (!fs::exists(newDir, ec)) {
        if (!fs::is_directory(oldDir, ec)) return {};
        for (const char* name : CFormerSettings)
            if (old.empty() && fs::exists(oldDir + name, ec)) old = name;
        if (!old.empty() && !FileContentDigest(oldDir + old, oldSize, oldDigest)) oldDigest.clear();
        if (int err = 0; !ReplaceFileBytes(oldDir + CMoveNote, MoveNoteText(old, oldSize, oldDigest), 0600, nullptr, &err)) {
            // nothing moved yet: the run goes on in the former folder
            folder = oldDir;
            former = old;
            return fmt::format("Die Einstellungen wurden nicht in den Ordner {} übernommen. {}", newDir,
                               WriteFailureText(newDir + "MorvaneLite.xml", err));
        }
        // the note's mark, and the former settings file's link to it: should the note go or be
        // damaged, the next start tells it rather than take the folder for whole
        (void)::lsetxattr((oldDir + CMoveNote).c_str(), CMoveAttr, CMoveNote,
                          std::strlen(CMoveNote), 0);
        if (!oldDigest.empty())
            (void)::lsetxattr((oldDir + old).c_str(), CMoveAttr, CMoveNote, std::strlen(CMoveNote), 0);
        BeforeRename(oldDir, newDir);
        fs::rename(oldDir.substr(0, oldDir.size() - 1), newDir.substr(0, newDir.size() - 1), ec);
        if (ec) {
            if (!old.empty()) (void)::lremovexattr((oldDir + old).c_str(), CMoveAttr);
            fs::remove(oldDir + CMoveNote, ec);
            return {};
        }
    } else {
        struct stat st {};
        if (::lstat(note.c_str(), &st) != 0 && errno == ENOENT) {
            // No move under way: a former settings file in the new folder (or the data folder under its
            // former name) is what a move left whose note went. With no settings file in place, the
            // former one is the only one (its note removed, as its damage told): the move goes on
            // with it. Beside a settings file in place it stays, told.
            const std::vector<std::string> left = LeftOfMove(newDir);
            std::string only;
            if (!fs::exists(fs::symlink_status(newDir + "MorvaneLite.xml", ec)))
                for (const char* n : CFormerSettings)
                    if (fs::exists(fs::symlink_status(newDir + n, ec))) only = only.empty() ? std::string(n) : "*";
            if (!only.empty() && only != "*") {
                old = only;
            } else if (!left.empty()) {
                return stuck(fmt::format("Die Notiz {} im Ordner {} zur Übernahme der Einstellungen aus {} fehlt, aber {} "
                                         "liegt noch dort: die Übernahme wurde vielleicht unterbrochen. Die Einstellungen "
                                         "passen vielleicht nicht zu ihrem Datenordner; die Dateien bleiben unverändert "
                                         "liegen, bis sie geprüft und die frühere Datei entfernt wird.",
                                         CMoveNote, newDir, oldDir, NameList(left)));
            } else {
                return {};
            }
        } else {
            std::string text;
            const bool read = S_ISREG(st.st_mode) && ReadRegularFile(note, text, 4096);
            if (read && ParseMoveNote(text, old, oldSize, oldDigest)) {
                // a note of this version, whole
            } else if (read && !OwnMoveNote(note) && (text.empty() || FormerSettingsName(text))) {
                // A note of a former version: the bare name of the former settings file, or nothing
                // when there was none (then a former settings file beside it says it was changed).
                old = text;
                bool formerThere = false;
                for (const char* n : CFormerSettings) formerThere = formerThere || fs::exists(fs::symlink_status(newDir + n, ec));
                if (old.empty() && formerThere)
                    return damaged("passt nicht zu den Dateien im Ordner: sie wurde verändert");
            } else {
                return damaged(read ? "ist beschädigt" : "ist keine lesbare Datei");
            }
        }
    }
    // a former settings file the note does not name (a former version's note changed) stays, told
    for (const char* n : CFormerSettings)
        if (n != old && fs::exists(fs::symlink_status(newDir + n, ec)))
            return damaged(fmt::format("nennt {} nicht: sie wurde verändert", n));
    if (!old.empty() && fs::exists(fs::symlink_status(newDir + old, ec))) {
        // the former settings file as the note says, or the note changed since
        if (!oldDigest.empty()) {
            uint64_t size = 0;
            std::string digest;
            if (!FileContentDigest(newDir + old, size, digest) || size != oldSize || digest != oldDigest)
                return damaged("passt nicht mehr zur früheren Einstellungsdatei " + old + ": eine von beiden wurde verändert");
        }
        // (a settings file already in place was written whole, before the kill)
        if (!fs::exists(newDir + "MorvaneLite.xml", ec)) {
            std::string bytes;
            if (!ReadRegularFile(newDir + old, bytes)) {
                // not a file to read (a link): it goes over as it stands
                BeforeRename(newDir + old, newDir + "MorvaneLite.xml");
                fs::rename(newDir + old, newDir + "MorvaneLite.xml", ec);
            }
            pugi::xml_document doc;
            std::string moved = bytes;
            if (doc.load_buffer(bytes.data(), bytes.size())) {
                pugi::xml_node dd = doc.child("MvSettings").child("DataDir");
                const QString text = QString::fromUtf8(dd.text().get());
                if (dd && text.contains(ToQ(oldDir + "NovaData"), Qt::CaseInsensitive)) {
                    QString t = text;
                    t.replace(QStringLiteral("MorvaneNova"), QStringLiteral("MorvaneLite"), Qt::CaseInsensitive);
                    t.replace(QStringLiteral("NovaData"), QStringLiteral("Data"), Qt::CaseInsensitive);
                    dd.text().set(t.toUtf8().constData());
                }
                std::ostringstream out;
                doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
                moved = out.str();
            }
            int err = 0;
            if (fs::exists(fs::symlink_status(newDir + old, ec)) &&
                !ReplaceFileBytes(newDir + "MorvaneLite.xml", moved, 0666, nullptr, &err)) {
                // The settings would point at a data folder that is no longer there: all goes back
                // as it was, for the next start to move.
                std::error_code back;
                BeforeRename(newDir, oldDir);
                fs::rename(newDir.substr(0, newDir.size() - 1), oldDir.substr(0, oldDir.size() - 1), back);
                if (!back) {
                    (void)::lremovexattr((oldDir + old).c_str(), CMoveAttr);
                    fs::remove(oldDir + CMoveNote, back);
                    folder = oldDir;
                    former = old;
                }
                return fmt::format("Die Einstellungen wurden nicht in den Ordner {} übernommen. {}", newDir,
                                   WriteFailureText(newDir + "MorvaneLite.xml", err));
            }
        }
        BeforeRename(newDir + old, std::string());
        fs::remove(newDir + old, ec);
    }
    if (fs::is_directory(newDir + "NovaData", ec) && !fs::exists(newDir + "Data", ec)) {
        BeforeRename(newDir + "NovaData", newDir + "Data");
        fs::rename(newDir + "NovaData", newDir + "Data", ec);
    }
    BeforeRename(note, std::string());
    fs::remove(note, ec);
    return {};
}

std::string TFrmMain::PrepareMappingDB(const std::string& name, bool& usable)
{
    const std::string path = Finidir + name;
    usable = true;
    if (FCmd.FDirectMode && FCmd.FDirectKind == dkInitSSH) return path;
    const std::string shipped = FProgFolder + "INI/" + name;
    std::error_code ec, ec2;
    const bool have = fs::exists(path, ec), haveShipped = fs::exists(shipped, ec2);
    if (have && (!haveShipped || fs::last_write_time(path, ec) >= fs::last_write_time(shipped, ec2))) return path;
    if (haveShipped) {
        if (const std::string err = CopyDictionary(shipped, path); !err.empty()) {
            LogFromLibrary(nullptr, "Dictionary not copied: " + err);
            // the device windows show the names of an older copy, or none: the user learns why, in
            // the start's one box of the program's files it could not copy
            FGlobal.StartFailures.push_back(
                "Das Wörterbuch der Messgrößen wurde nicht aus dem Programmordner übernommen. " + err);
        }
        return path;
    }
    usable = false;
    return path;
}

std::string TFrmMain::CopyDictionary(const std::string& shipped, const std::string& path)
{
    // The copy keeps the shipped date, so an unchanged dictionary is not copied again.
    std::string err;
    // (the program's own folder: a packaged link there is followed to read it)
    const int in = ::open(shipped.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    TNewFile out(path, 0644);
    if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        err = "Cannot read " + shipped + ": " + std::strerror(errno);
    } else {
        const timespec times[2] = {st.st_atim, st.st_mtim};
        if (!out.WriteFrom(in) || ::futimens(out.Fd(), times) != 0 || !out.Commit())
            err = WriteFailureText(path, out.ErrorCode() ? out.ErrorCode() : errno);
    }
    if (in >= 0) ::close(in);
    return err;
}

void TFrmMain::CheckPerformance()
{
    LogFromLibrary(nullptr, fmt::sprintf("MorvaneLite: %s", MaskedLiteCommandLine(FOpts.Args)));
    LogFromLibrary(nullptr, fmt::sprintf("MorvaneLite Version: %s", FVersion));
    const unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
    const uint64_t freeMiB = AvailableMemoryMiB();
    LogFromLibrary(nullptr, fmt::sprintf("CPUs: %d; FreeMem: %u MB", cpus, freeMiB));
    FSlowSystem = IsSlowSystem(cpus, freeMiB);
    if (FSlowSystem) {
        // Widgets have no frame rate of their own: the busy arc turns once a second, hidden.
        tmr1->setInterval(1000);
        Arc1->hide();
        Arc1->Fast = Arc2->Fast = true;
        LogFromLibrary(nullptr, "Slow System Detected");
    } else {
        tmr1->setInterval(25);
    }
    LogFromLibrary(nullptr, MachineInfo());
}

// A run log's name as this program makes it: "litelog_<yymmdd>_<hhnnss>.log".
bool TFrmMain::IsRunLogName(std::string_view n)
{
    constexpr std::string_view head = "litelog_", tail = ".log";
    if (n.size() != head.size() + 13 + tail.size() || !n.starts_with(head) || !n.ends_with(tail)) return false;
    const std::string_view stamp = n.substr(head.size(), 13);
    for (size_t i = 0; i < stamp.size(); ++i)
        if (i == 6 ? stamp[i] != '_' : (stamp[i] < '0' || stamp[i] > '9')) return false;
    return true;
}

// Only the run logs this program made go: regular files of its name shape, looked at and removed
// inside the folder held open (a link, whatever it points to, and other files stay).
void TFrmMain::DeleteOldLogs(const std::string& folder)
{
    const int dfd = OpenFolderNoFollow(folder);
    if (dfd < 0) return;
    DIR* d = ::fdopendir(dfd);
    if (!d) {
        ::close(dfd);
        return;
    }
    const time_t limit = ::time(nullptr) - 5 * 24 * 3600;
    std::vector<std::string> old;
    while (const dirent* e = ::readdir(d)) {
        struct stat st {};
        if (IsRunLogName(e->d_name) && ::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_mtime < limit)
            old.emplace_back(e->d_name);
    }
    for (const std::string& n : old) ::unlinkat(dfd, n.c_str(), 0);
    ::closedir(d);
}

namespace {

std::vector<QRect> MainWindowScreens()
{
    std::vector<QRect> out;
    for (const QScreen* s : QGuiApplication::screens()) out.push_back(s->availableGeometry());
    return out;
}

QRect MainWindowPrimaryArea()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, CMainWindowWidth, CMainWindowHeight);
}

} // namespace

std::optional<QRect> UsableWindowPlace(std::optional<int32_t> left, std::optional<int32_t> top,
                                       std::optional<int32_t> width, std::optional<int32_t> height,
                                       const std::vector<QRect>& screens)
{
    if (!left || !top || !width || !height) return std::nullopt;
    if (*width < CMainWindowMinWidth || *height < CMainWindowMinHeight) return std::nullopt;
    for (const int32_t v : {*left, *top, *width, *height})
        if (v < -CMainWindowPlaceLimit || v > CMainWindowPlaceLimit) return std::nullopt;
    const QRect r(*left, *top, *width, *height);
    for (const QRect& s : screens) {
        const QRect seen = r.intersected(s);
        if (seen.width() >= CMainWindowOnScreenWidth && seen.height() >= CMainWindowOnScreenHeight) return r;
    }
    return std::nullopt;
}

QRect DefaultWindowPlace(const QRect& screen)
{
    QRect r(0, 0, CMainWindowWidth, CMainWindowHeight);
    r.moveCenter(screen.center());
    r.moveTop(std::max(r.top(), screen.top()));
    r.moveLeft(std::max(r.left(), screen.left()));
    return r;
}

void TFrmMain::ApplyWindowPlace()
{
    // A place kept from an earlier run that cannot be used (a window maximised without a window
    // manager never had a normal place) gives way to the first size, centred.
    const TGeneralSettings& s = FSettings;
    const auto place = UsableWindowPlace(s.PosY, s.PosX, s.PosW, s.PosH, MainWindowScreens());
    FAppliedPlace = place ? *place : DefaultWindowPlace(MainWindowPrimaryArea());
    setGeometry(FAppliedPlace);
}

QRect TFrmMain::PlaceToStore() const
{
    // A window shown maximised from its start can have no normal place (Qt answers 0,0,-1,-1):
    // then the place it was given at start is kept.
    const std::vector<QRect> screens = MainWindowScreens();
    const bool normal = !isMaximized() && !isMinimized();
    for (const QRect& g : {normal ? geometry() : normalGeometry(), FAppliedPlace})
        if (const auto place = UsableWindowPlace(g.left(), g.top(), g.width(), g.height(), screens)) return *place;
    return DefaultWindowPlace(MainWindowPrimaryArea());
}

// ---------------------------------------------------------------------------------------------
// Settings

void TFrmMain::ReadMainSettings()
{
    FXML.ReadMainSettings(FSettings, FAppData);
    FRunLog.FLog = FSettings.FLog;
    FRunLog.FSysLog = FSettings.FSysLog;
    FRunLog.SysLog().SetHost(FSettings.SysLogHost);
    FRunLog.SysLog().SetPort(FSettings.SysLogPort);
    FRunLog.SysLog().SetBroadcastEnabled(FSettings.SysLogBroadcast);
    FillVisibilityList();
    FDataDir = FSettings.FDataDir;
    FTmpDir = FDataDir + "tmp/";
    ForceDir(FDataDir);
    ForceDir(FTmpDir);
    CheckDataFolder();
    if (FSettings.FIdleTimeout > 0) tmrTimeOut->start();
    else tmrTimeOut->stop();
}

void TFrmMain::WriteMainSettings()
{
    if (FCmd.FDirectMode) return;
    FSettings.FLog = FRunLog.FLog;
    FSettings.FSysLog = FRunLog.FSysLog;
    FXML.WriteMainSettings(FSettings, FAppData);
    if (FSettings.FIdleTimeout > 0) tmrTimeOut->start();
    else tmrTimeOut->stop();
}

void TFrmMain::FillVisibilityList()
{
    cbbVisibility->clear();
    cbbVisibility->addItems({tr("Basisansicht"), tr("Expertenansicht"), tr("Service")});
    cbbVisibility->setCurrentIndex(FVisibility);
}

// ---------------------------------------------------------------------------------------------
// Dialogs

void TFrmMain::btnSettingsClick()
{
    TFrmSettings dlg(nullptr);
    dlg.chkLog->setChecked(FRunLog.FLog);
    dlg.chkSyslog->setChecked(FRunLog.FSysLog);
    dlg.edtSyslogIp->setText(ToQ(FRunLog.SysLog().Host()));
    dlg.edtSyslogPort->setText(QString::number(FRunLog.SysLog().Port()));
    dlg.chkZipFiles->setChecked(FSettings.FGZ);
    dlg.edtIdleTimeout->setText(QString::number(FSettings.FIdleTimeout));
    dlg.txtDataDirOutput->setText(ToQ(FSettings.FDataDir));
    dlg.FillLanguages(ToQ(GetLanguNam(FGlobal.FLangu)));
    dlg.ColArr = FColArr;
    dlg.SetCols();
    dlg.CentreOn(*this);
    if (dlg.exec() != QDialog::Accepted) return;
    FSettings.FFTP = false;
    FRunLog.FLog = dlg.chkLog->isChecked();
    FRunLog.FSysLog = dlg.chkSyslog->isChecked();
    FSettings.SysLogHost = FromQ(dlg.edtSyslogIp->text().trimmed());
    FSettings.SysLogBroadcast = FSettings.SysLogHost == "255.255.255.255";
    bool ok = false;
    const uint port = dlg.edtSyslogPort->text().trimmed().toUInt(&ok);
    FSettings.SysLogPort = (ok && port <= 65535) ? static_cast<uint16_t>(port) : 514;
    FRunLog.SysLog().SetHost(FSettings.SysLogHost);
    FRunLog.SysLog().SetPort(FSettings.SysLogPort);
    FRunLog.SysLog().SetBroadcastEnabled(FSettings.SysLogBroadcast);
    FSettings.FGZ = dlg.chkZipFiles->isChecked();
    FillVisibilityList();
    FColArr = dlg.ColArr;
    if (dlg.LanguageChanged()) {
        // the report's line ends in the store's answer: "OK", or what failed and why
        const std::string stored = SetLanguageToRegistry(dlg.ChosenLanguage(), 2, false);
        const size_t msg = stored.rfind(" Msg=");
        if (msg == std::string::npos || stored.compare(msg + 5, std::string::npos, "OK") != 0)
            MessageDlgAsync("Die Anzeigesprache kann nicht gespeichert werden. " +
                                (msg == std::string::npos ? stored : stored.substr(msg + 5)),
                            mtWarning, mbOK, mbOK, nullptr, this);
        else
            MessageDlgAsync("Sie haben die Anzeigesprache geändert, bitte starten Sie die Software neu, damit die "
                            "Änderung übernommen wird.",
                            mtInformation, mbOK, mbOK, nullptr, this);
    }
    // The open device windows keep their folders for the run: a new data folder is taken by
    // every part at the next start, and the user is told so.
    const std::string dataDir = WithSep(FromQ(dlg.txtDataDirOutput->text()));
    if (dataDir != FSettings.FDataDir && dataDir != FDataDir)
        MessageDlgAsync("Sie haben den Datenordner geändert, bitte starten Sie die Software neu, damit die Änderung "
                        "übernommen wird. Bis dahin werden die Daten weiter in " +
                            FDataDir + " gespeichert.",
                        mtInformation, mbOK, mbOK, nullptr, this);
    FSettings.FDataDir = dataDir;
    const int idle = dlg.edtIdleTimeout->text().trimmed().toInt(&ok);
    FSettings.FIdleTimeout = ok ? idle : 600;
    WriteMainSettings();
}

void TFrmMain::btnAboutClick()
{
    TFrmAbout about(nullptr);
    about.SetVer(FVersion);
    about.exec();
}

} // namespace mv
