// The offline data view: the station folders of the data folder grouped by plant, each
// station's record and event files by recorder kind and class, shown with the record view's
// tables and curves; deletion, export of ticked files and the import of a memory card's files
// into the station folders.
//
// Threads: the folder scan, the loading of a station and the import run on worker threads of
// their own that only touch the file system; their results are handed to the user-interface
// thread, which alone builds the tree.
#pragma once

#include "MvEnumWords.h"
#include "NovaBaseLayout.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace mv {

// One station found by a scan.
struct TVtmpRec {
    std::string FldrTxt;   // the folder name
    std::string Txt;       // the station caption
    std::string HlpKywrd;  // the station folder's path
    envMan_usrDat_t UsrDat{};
};

MV_ENUM(FleType, uint8_t, fleHP, fleOsc, fleBinIn, fleRec, fleEvt);

// One file of a station.
struct flRec {
    std::string Txt;
    std::string HlpKywrd;  // full path
    FleType typ = fleRec;
    std::string clstxt;    // class word of an interval record
};

// The station folders of `DataDir` with the header of each one's newest file. `OnTotal` gets the
// number of folders before the first is read, `OnStep` is called once per folder; `Log` gets the
// log lines. `Cancel` ends the walk early.
std::vector<TVtmpRec> ScanStations(const std::string& DataDir, const std::function<void(size_t)>& OnTotal,
                                   const std::function<void()>& OnStep,
                                   const std::function<void(const std::string&)>& Log,
                                   const std::atomic<bool>* Cancel = nullptr);
// The files of one station folder with their captions; `Events` names the triggers of
// oscillograms (may be nil).
std::vector<flRec> LoadStationFiles(const std::string& StationDir, const TMessClass* Events);
// Deletes the file `Path` only where it lies in the folder `DataDir`: a path below it without "."
// or ".." steps, each folder on the way entered without following a link, a regular file at the
// end. True when deleted; otherwise `Why` says why (empty for a file that is not there).
bool RemoveDataFile(const std::string& DataDir, const std::string& Path, std::string& Why);
// A station folder's number: its name read as an unsigned decimal number, cut to 32 bits; 0 for
// anything else.
uint32_t StationNumber(const std::string& FolderName);

// ---- Import from a memory card ----

// Record-class words: a file whose name starts with one of them and a "-" is a record file.
inline constexpr std::array<const char*, 11> CDataStrArray = {"10T", "150T", "10min", "2h",  "1s",   "10s",
                                                              "Ns",  "Mmin", "Osc",   "Hp", "BinIn"};
// Whether a file name (without folder) is a device file name to import.
bool IsImportName(const std::string& Name);
// The folder below `DataDir` a device file goes to ("<station>/Recorder" or "<station>/Event");
// empty when the name names no station.
std::string ImportTargetDir(const std::string& DataDir, const std::string& Name);
// The device files below `SrcDir`: its own first, then each sub-folder depth first; folders named
// "scratchpad" and links are not entered.
std::vector<std::string> FindImportFiles(const std::string& SrcDir);
// A file to copy whose name is taken by another file at the target.
struct TImportConflict {
    std::string Source, Target;
    uint64_t SourceBytes = 0, TargetBytes = 0;
};
TImportConflict ImportConflict(const std::string& Source, const std::string& Target);
struct TImportResult {
    size_t Found = 0;
    size_t Copied = 0;  // now in the data folder as on the card (one there already counts)
    size_t Same = 0;    // of those, already there with the same bytes: not copied
    std::vector<std::string> Failures;  // "<file>: <reason>"
    std::vector<TImportConflict> Conflicts;  // not copied: the user is asked first
    size_t Kept = 0;  // conflicts the user did not want replaced
};
// How a copy went: made, a file of the same bytes already there (nothing copied), another file
// there (nothing copied: the user is asked), or failed.
enum class TCopyResult : uint8_t { Copied, Alike, Differs, Failed };
// Copies the regular file `Source` (a link is not read) to `Target` through a new file. Without
// `Replace` only where nothing stands there yet; with it, whatever stands there (a link too) is
// replaced. `Why` names a failure's cause.
// The line that says how many of the files counted as copied were already there, the same, and
// were not copied again; empty for none.
std::string SameFilesText(size_t Same);
TCopyResult CopyInto(const std::string& Source, const std::string& Target, bool Replace, std::string& Why,
                     unsigned Mode = 0644);
// Copies the device files below `SrcDir` into the station folders of `DataDir`, events first;
// `OnTotal` gets the number of files found, `OnStep` is called once per file. A file whose name is
// taken in the data folder by a file of other bytes is left for the user's answer (`Conflicts`).
TImportResult ImportDeviceFiles(const std::string& SrcDir, const std::string& DataDir,
                                const std::function<void(size_t)>& OnTotal, const std::function<void()>& OnStep,
                                const std::atomic<bool>* Cancel = nullptr);
// The question before files are replaced: each named with both lengths, a shorter new one said.
// `Where` begins the text ("Im Datenordner").
std::string ReplaceQuestion(const std::vector<TImportConflict>& Conflicts, const std::string& Where, bool Import);
// Replaces the conflicts' targets after the user agreed (one changed since the question is not).
void ReplaceImportConflicts(TImportResult& Res, const std::function<void()>& OnStep, const std::atomic<bool>* Cancel);
// The message at the end of an import.
std::string ImportMessage(const TImportResult& Res);

class TFormOffline : public TFormLayout {
    Q_OBJECT
public:
    explicit TFormOffline(QWidget* owner = nullptr, TMvEventLoop* loop = nullptr);
    ~TFormOffline() override;

    // Serial number of the station to open after a scan.
    void SetSelectedStation(uint32_t Value) { FSelectedStation = Value; }

    QAction *actDelOfflineRekorder = nullptr, *actDelOfflineEvent = nullptr, *actDelClass = nullptr,
            *actDelOfflineAllFiles = nullptr, *ActDeleteSelected = nullptr, *actImportFromSD = nullptr,
            *actOfflineExport = nullptr;
    QMenu* PopUpOfflineRek = nullptr;

    // Picks a folder (prompt, starting folder); empty when cancelled. The platform's folder
    // dialog unless a test replaces it.
    std::function<std::string(const std::string& Prompt, const std::string& Start)> ChooseFolder;
    // Asks the question whether files there may be replaced and calls `Answer` with the user's
    // choice ("Ja": true); the platform's question box, answered later, unless a test replaces it.
    std::function<void(const std::string& Question, std::function<void(bool Yes)> Answer)> AskReplace;

    void CheckData() override;
    void HideActions() override;

    void CheckTreeViewOfflineData(QTreeWidgetItem* Sender);
    void OfflineRecordClick(QTreeWidgetItem* Sender);
    void OfflineEventClick(QTreeWidgetItem* Sender);
    void OfflineRecMouseDown(QTreeWidgetItem* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X,
                             float Y);
    void OfflineDelFile(const std::string& FileName);
    void DelClass(QTreeWidgetItem* Item);

    void actDelOfflineRekorderExecute();
    void actDelOfflineEventExecute();
    void actDelClassExecute();
    void actDelOfflineAllFilesExecute();
    void ActDeleteSelectedExecute();
    void actOfflineExportExecute();
    void actImportFromSDExecute();

    // ---- State the tests read ----
    bool Busy() const { return FRunning > 0; }
    TRecTreeViewItem* StartDevice() const { return FStartDevice; }
    TRecTreeViewItem* ClickedTVI() const { return FClickedTVI; }
    const std::string& SrcDir() const { return FSrcDir; }
    // The data folder's path with a trailing separator.
    std::string DataFolder() const;

private:
    void FormCreate();
    void BuildOfflineActions();
    void CheckTerminate();
    void CheckDataTerminate();
    void ImportThreadEnd(TImportResult Res);
    void ImportDone(const TImportResult& Res);
    // The export's end, after the question on files already there when there was one.
    void ExportDone(const std::string& Dir, size_t Exported, const std::vector<std::string>& Failures, size_t Kept,
                    size_t Same);
    // Asks before `Files` (paths) are deleted, "Nein" first; on "Ja" deletes them and rescans.
    void ConfirmOfflineDeletion(const std::vector<std::string>& Files);
    // The files below a class or root node.
    std::vector<std::string> ClassFiles(QTreeWidgetItem* Item) const;
    // The file shown is gone: the view shows nothing of it any more.
    void DropShownIfGone();
    void BuildStationTree(std::vector<TVtmpRec> Stations);
    void BuildStationNodes(TRecTreeViewItem* Station, const std::vector<flRec>& Files);
    TRecTreeViewItem* NewOfflineNode(const QString& Caption, int32_t Tag, int32_t Image, TTreeViewItem::TItemHandler Click,
                                     bool MouseDown);
    // Runs `Work` on a worker thread of its own; `Done` runs afterwards on the user-interface
    // thread unless the window is gone.
    void RunWorker(std::function<std::function<void()>(const std::atomic<bool>& Cancel)> Work);
    void JoinFinished();
    // Marked file nodes of the tree (record and event files), last to first.
    std::vector<TRecTreeViewItem*> MarkedFiles() const;
    void DeleteStationFolder(const std::string& Folder);

    TRecTreeViewItem* FClickedTVI = nullptr;
    uint32_t FSelectedStation = 0;
    bool FInClick = false;
    std::string FSrcDir;
    TRecTreeViewItem* FStartDevice = nullptr;

    struct TWorker {
        std::thread Thread;
        std::shared_ptr<std::atomic<bool>> Done;
    };
    std::vector<TWorker> FWorkers;
    int FRunning = 0;
    std::atomic<bool> FCancel{false};
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    std::string FShownFile;  // the file whose data the view shows
};

} // namespace mv
