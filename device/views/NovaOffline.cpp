/*
 * Lets the user browse, delete, export and import recorded station files in the local data folder.
 * Scans, file lists and imports run on worker threads, and each hands back a closure that the
 * event loop runs, so the tree is changed on the interface thread. A scan builds plants and
 * stations, and the first click on a station loads its files below it. Confirmed deletions and
 * finished imports lead to a new scan that frees all nodes, so questions and workers carry paths
 * instead of node pointers. A node's Tag decides which delete actions it offers, and HelpKeyword
 * holds its path.
 */
#include "NovaOffline.h"
#include "MvFixedMenu.h"

#include "MvMessageDlg.h"
#include "MvNewFile.h"
#include "MvQtText.h"

#include <fmt/printf.h>

#include <QAction>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace mv {

namespace fs = std::filesystem;

namespace mv_offline_detail {

constexpr const char* SOfflineCaption = "Messdaten Auswertung Offline";
constexpr const char* SChooseImport = "Bitte wählen Sie den zu importierenden Ordner aus:";
constexpr const char* SChooseExport =
    "Bitte wählen Sie den Ordner, in den die ausgewählten Dateien exportiert werden sollen:";

// Plants are told apart without regard to case.
struct TPlantLess {
    bool operator()(const std::string& a, const std::string& b) const
    {
        // "Nord" and "NORD" compare as equal, so their stations share one plant node, captioned
        // with the spelling met first.
        return ToQ(a).compare(ToQ(b), Qt::CaseInsensitive) < 0;
    }
};

} // namespace mv_offline_detail

using namespace mv_offline_detail;

TFormOffline::TFormOffline(QWidget* owner, TMvEventLoop* loop) : TFormLayout(owner, loop)
{
    BuildOfflineActions();
    FormCreate();
}

// The workers hold a pointer to this window and read FCancel, so they have to be joined before any
// member goes. Cancelling first shortens the wait, and dropping FAlive makes closures still queued
// in the loop return without touching the window.
TFormOffline::~TFormOffline()
{
    FCancel = true;
    FAlive.reset();
    for (TWorker& w : FWorkers)
        if (w.Thread.joinable()) w.Thread.join();
    FWorkers.clear();
    FormDestroy();
}

void TFormOffline::FormCreate()
{
    setObjectName(QStringLiteral("FormOffline"));
    SetCapt(SOfflineCaption);
    PanelBack->setEnabled(true);
    setCursor(Qt::ArrowCursor);
    AniIndi->setEnabled(false);
    TreeViewOpti->setSortingEnabled(true);
    TreeViewOpti->sortByColumn(0, Qt::AscendingOrder);
    // A replaceable function, so the folder can come from somewhere other than the dialog. An
    // empty answer means the user gave up, and the callers then stop.
    ChooseFolder = [this](const std::string& prompt, const std::string& start) {
        return FromQ(QFileDialog::getExistingDirectory(this, ToQ(prompt), ToQ(start)));
    };
    // The answer comes later, when the window may be gone. The counter is copied into the callback
    // so that the open question is counted down even then; the answer itself needs the window.
    AskReplace = [this](const std::string& question, std::function<void(bool)> answer) {
        if (CntDlgBoxes) CntDlgBoxes(true);
        QPointer<TFormOffline> self(this);
        TBoolProc count = CntDlgBoxes;
        MessageDlgAsync(question, mtConfirmation, mbYes | mbNo, mbNo,
                        [self, count, answer = std::move(answer)](TModalResult r) {
                            if (count) count(false);
                            if (self) answer(r == mrYes);
                        },
                        this);
    };
}

void TFormOffline::BuildOfflineActions()
{
    // Ties a new action to a member function of this class, so each action below needs one line
    // and no connect of its own.
    auto act = [this](const char* name, const char* caption, const char* category, void (TFormOffline::*h)()) {
        QAction* a = NewAction(name, caption, category);
        connect(a, &QAction::triggered, this, [this, h] { (this->*h)(); });
        return a;
    };
    actDelOfflineRekorder =
        act("actDelOfflineRekorder", "Rekorderdatei Löschen", "Files", &TFormOffline::actDelOfflineRekorderExecute);
    actDelOfflineEvent = act("actDelOfflineEvent", "Eventdatei Löschen", "Files", &TFormOffline::actDelOfflineEventExecute);
    actDelClass = act("actDelClass", "Alle Dateien dieser Klasse löschen", "Files", &TFormOffline::actDelClassExecute);
    actDelOfflineAllFiles = act("actDelOfflineAllFiles", "Alle Dateien dieser Station löschen", "Files",
                                &TFormOffline::actDelOfflineAllFilesExecute);
    ActDeleteSelected =
        act("ActDeleteSelected", "Ausgewählte Dateien Löschen", "Files", &TFormOffline::ActDeleteSelectedExecute);
    actImportFromSD = act("actImportFromSD", "Dateien Import", "", &TFormOffline::actImportFromSDExecute);
    actOfflineExport =
        act("actOfflineExport", "Ausgewählte Dateien Exportieren", "", &TFormOffline::actOfflineExportExecute);
    PopUpOfflineRek = new QMenu(this);
    PopUpOfflineRek->setObjectName(QStringLiteral("PopUpOfflineRek"));
    struct TItem {
        const char* Name;
        QAction* Act;
    };
    for (const TItem& i : {TItem{"mniDelRecFile", actDelOfflineRekorder}, TItem{"mniDelEvtFile", actDelOfflineEvent},
                           TItem{"mniDelClass", actDelClass}, TItem{"mniDelAllFiles", actDelOfflineAllFiles}}) {
        PopUpOfflineRek->addAction(i.Act);
        i.Act->setProperty("MenuItem", QString::fromLatin1(i.Name));
    }
    KeepMenuEntries(PopUpOfflineRek, {actDelOfflineRekorder, actDelOfflineEvent, actDelClass, actDelOfflineAllFiles},
                    QString::fromUtf8(STreeSelectionNotFit));
}

// Import and export stay visible, as they do not depend on a selected node.
void TFormOffline::HideActions()
{
    TFormLayout::HideActions();
    SetVisible({actDelOfflineRekorder, actDelOfflineEvent, actDelClass, actDelOfflineAllFiles, ActDeleteSelected}, false);
}

// Ends in a slash so that callers can append names directly. Without a device record or a
// configured folder the answer is empty.
std::string TFormOffline::DataFolder() const
{
    if (!FComUnit || FComUnit->DataDir.empty()) return {};
    std::string d = FComUnit->DataDir;
    if (d.back() != '/') d += '/';
    return d;
}

// =============================================================================================
// Workers

void TFormOffline::RunWorker(std::function<std::function<void()>(const std::atomic<bool>& Cancel)> Work)
{
    // Finished threads are collected here, at the next start, and not when they end; the
    // destructor takes the last ones.
    JoinFinished();
    ++FRunning;
    // Shared by the thread's closure and the worker list, because the closure may run after the
    // list is gone.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<bool> alive = FAlive;
    TMvEventLoop* loop = &FLoop;
    FWorkers.push_back({std::thread([this, alive, loop, done, work = std::move(Work)] {
                            std::function<void()> end;
                            try {
                                // The work runs on the thread; what it returns runs later in the
                                // event loop and is the place to touch widgets.
                                end = work(FCancel);
                            } catch (const std::exception& e) {
                                // The text is copied because the exception is gone by the time the
                                // loop logs it.
                                const std::string what = e.what();
                                end = [this, what] { LogCallBack(this, "Offline: " + what); };
                            }
                            loop->Post([this, alive, done, end] {
                                // Set before the window is checked, as the flag belongs to the
                                // closure and not to the window. From here on JoinFinished may
                                // collect the thread, which has at most the end of its Post call
                                // left.
                                done->store(true);
                                // The window no longer exists, so neither FRunning nor the result
                                // may be touched.
                                if (alive.expired()) return;
                                --FRunning;
                                if (end) end();
                            });
                        }),
                        done});
}

void TFormOffline::JoinFinished()
{
    for (auto it = FWorkers.begin(); it != FWorkers.end();) {
        if (it->Done->load()) {
            // A std::thread that is destroyed while joinable ends the program, so the join has to
            // come before the erase. Threads whose flag is not yet set are passed over, so this
            // does not wait for running work.
            if (it->Thread.joinable()) it->Thread.join();
            it = FWorkers.erase(it);
        } else {
            ++it;
        }
    }
}

// =============================================================================================
// Scan

void TFormOffline::CheckData()
{
    // Ended in CheckTerminate, when the scan's result has arrived; this method itself returns as
    // soon as the worker has started.
    StartWork(SProgressCheck);
    LogCallBack(this, "Offline: Check Data begin");
    if (EnableDisableBar) EnableDisableBar(this, false);
    // Read here and copied into the worker, so the thread does not reach into the device object.
    const std::string data = DataFolder();
    std::weak_ptr<bool> alive = FAlive;
    TMvEventLoop* loop = &FLoop;
    RunWorker([this, data, alive, loop](const std::atomic<bool>& cancel) -> std::function<void()> {
        // The scan's callbacks run on the worker thread. Each one is sent through the loop and
        // dropped there if the window has gone meanwhile.
        auto post = [alive, loop](std::function<void()> f) {
            loop->Post([alive, f] {
                if (!alive.expired()) f();
            });
        };
        std::vector<TVtmpRec> stations = ScanStations(
            data,
            [this, post](size_t n) {
                post([this, n] {
                    FGesamtCount = n;
                    SynchStartProgress();
                });
            },
            [this, post] { post([this] { SynchSendProgress(); }); },
            [this, post](const std::string& line) { post([this, line] { LogCallBack(this, line); }); }, &cancel);
        // Marked mutable so that the station list can be moved on instead of copied; the closure
        // is therefore good for one call.
        return [this, st = std::move(stations)]() mutable {
            BuildStationTree(std::move(st));
            CheckTerminate();
        };
    });
}

void TFormOffline::BuildStationTree(std::vector<TVtmpRec> Stations)
{
    TreeViewOpti->setUpdatesEnabled(false);
    const bool blocked = TreeViewOpti->blockSignals(true);
    // These pointers refer to nodes that clear() is about to free, so they are reset first.
    FStartDevice = nullptr;
    FClickedTVI = nullptr;
    FSelectedRec = nullptr;
    FTVIRec = FTVIEvt = nullptr;
    TreeViewOpti->clear();
    std::map<std::string, TRecTreeViewItem*, TPlantLess> plants;
    std::vector<TRecTreeViewItem*> newPlants;
    for (const TVtmpRec& st : Stations) {
        // Stations have Tag 0 and a mouse handler. Plants have Tag 0 too but no handler, and that
        // is how the search in CheckTreeViewOfflineData tells them apart.
        auto* node = NewOfflineNode(ToQ(st.Txt), 0, imgEmblem, &TFormLayout::ClickTreeViewExpand, true);
        // Replaces the plain expanding click: a station has to load its files before there is
        // anything to expand.
        node->OnClick = static_cast<TTreeViewItem::TItemHandler>(&TFormOffline::CheckTreeViewOfflineData);
        node->HelpKeyword = st.HlpKywrd;
        // The station selected elsewhere is found by the number in its folder name; CheckTerminate
        // then opens it.
        const bool start = StationNumber(st.FldrTxt) == FSelectedStation;
        if (start) FStartDevice = node;
        const std::string plant = GetAnsiText(st.UsrDat.plant);
        // The first station of a plant creates the plant's node, and the later ones are added
        // below it.
        auto it = plants.find(plant);
        if (it == plants.end()) {
            auto* p = NewOfflineNode(ToQ(plant), 0, imgEmblem, &TFormLayout::ClickTreeViewExpand, false);
            it = plants.emplace(plant, p).first;
            newPlants.push_back(p);
        }
        it->second->addChild(node);
    }
    // The plants join the tree with their stations already attached.
    for (TRecTreeViewItem* p : newPlants) TreeViewOpti->addTopLevelItem(p);
    // A station has a plant as parent by now, which has to be expanded as well for the station to
    // be seen.
    if (FStartDevice) {
        FStartDevice->parent()->setExpanded(true);
        FStartDevice->setExpanded(true);
    }
    TreeViewOpti->blockSignals(blocked);
    TreeViewOpti->setUpdatesEnabled(true);
    TreeViewOpti->viewport()->update();
}

void TFormOffline::CheckTerminate()
{
    SynchStoppProgress();
    EndWork();
    ActDeleteSelected->setVisible(true);
    LogCallBack(this, "Offline: Check Data end");
    // Opening the start station launches another worker, and the bars then stay disabled until
    // CheckDataTerminate. Without a start station nothing follows, so they are enabled here.
    if (FStartDevice)
        CheckTreeViewOfflineData(FStartDevice);
    else if (EnableDisableBar)
        EnableDisableBar(this, true);
}

TRecTreeViewItem* TFormOffline::NewOfflineNode(const QString& Caption, int32_t Tag, int32_t Image,
                                               TTreeViewItem::TItemHandler Click, bool MouseDown)
{
    auto* n = new TRecTreeViewItem;
    n->setText(0, Caption);
    n->Tag = Tag;
    SetImage(n, Image);
    n->OnClick = Click;
    // This handler also records the clicked node for the delete actions, so a node made without it
    // does not become their target.
    if (MouseDown) n->OnMouseDown = static_cast<TTreeViewItem::TItemMouseDown>(&TFormOffline::OfflineRecMouseDown);
    SetCheckable(n);
    return n;
}

// =============================================================================================
// A station's files

void TFormOffline::CheckTreeViewOfflineData(QTreeWidgetItem* Sender)
{
    auto* node = dynamic_cast<TRecTreeViewItem*>(Sender);
    if (!node) return;
    LogCallBack(this, fmt::sprintf("OfflineClick: %s", FromQ(node->text(0))));
    // A station that has its nodes is not read again; the click just expands or collapses it. A
    // new scan brings it back empty.
    if (node->childCount() > 0) return ClickTreeViewExpand(node);
    StartWork(SProgressAnalyze);
    if (EnableDisableBar) EnableDisableBar(this, false);
    // The path and the event classes are fetched on the interface thread, so the worker needs
    // neither the node nor the window.
    const std::string dir = node->HelpKeyword;
    const TMessClass* events = MessClassEvents();
    // The node may go with a rescan before the files arrive: it is found again by its folder.
    RunWorker([this, dir, events](const std::atomic<bool>&) -> std::function<void()> {
        std::vector<flRec> files = LoadStationFiles(dir, events);
        return [this, dir, files = std::move(files)] {
            // The node has to be a station (Tag 0 with a mouse handler), carry the same path and
            // still be empty. The last test matters when two clicks started two loads: the second
            // result finds the node filled and does not add the files twice.
            for (QTreeWidgetItemIterator it(TreeViewOpti); *it; ++it)
                if (auto* r = dynamic_cast<TRecTreeViewItem*>(*it);
                    r && r->Tag == 0 && r->HelpKeyword == dir && r->childCount() == 0 && r->OnMouseDown) {
                    BuildStationNodes(r, files);
                    break;
                }
            // Runs even when no node matched, since the work begun at the click has to be ended
            // and the bars enabled again.
            CheckDataTerminate();
        };
    });
}

void TFormOffline::CheckDataTerminate()
{
    EndWork();
    if (EnableDisableBar) EnableDisableBar(this, true);
}

void TFormOffline::BuildStationNodes(TRecTreeViewItem* Station, const std::vector<flRec>& Files)
{
    TreeViewOpti->setUpdatesEnabled(false);
    const bool blocked = TreeViewOpti->blockSignals(true);
    const auto expand = &TFormLayout::ClickTreeViewExpand;
    // The tags given here steer OfflineRecMouseDown and actDelClassExecute: 2, 4, 7 and 8 are
    // groups whose files can be deleted together, 10 is a recorder file and 12 an event file.
    TRecTreeViewItem* recRoot = NewOfflineNode(QString::fromUtf8(SRekorderDaten), 1, imgOpenHot, expand, true);
    TRecTreeViewItem* evtRoot = NewOfflineNode(QString::fromUtf8(SEreignisRekorder), 2, imgOpenHot, expand, true);
    // The index ties caption and class together: CStringArray[i] names the node that takes the
    // files whose class text is CDataObj[i]. Both lists need the same order and at least eight
    // entries.
    std::array<TRecTreeViewItem*, 8> classes{};
    for (size_t i = 0; i < classes.size(); ++i) {
        classes[i] = NewOfflineNode(QString::fromUtf8(CStringArray[i]), 4, imgOpenHot, expand, true);
        recRoot->addChild(classes[i]);
    }
    // Tag 0 without a mouse handler: the group offers no deletion of its own and is not mistaken
    // for a station.
    TRecTreeViewItem* async = NewOfflineNode(QString::fromUtf8(SAsync), 0, imgOpenHot, expand, false);
    TRecTreeViewItem* stoer = NewOfflineNode(QString::fromUtf8(SRec), 6, imgOpenHot, expand, false);
    TRecTreeViewItem* osc = NewOfflineNode(QString::fromUtf8(SOsc), 7, imgOpenHot, expand, true);
    TRecTreeViewItem* hp = NewOfflineNode(QString::fromUtf8(SHP), 8, imgOpenHot, expand, true);
    recRoot->addChild(async);
    recRoot->addChild(stoer);
    stoer->addChild(osc);
    stoer->addChild(hp);
    for (const flRec& f : Files) {
        QTreeWidgetItem* parent = nullptr;
        // Recorder files are sorted by class text and the others by kind alone. The parent stays
        // null if no class matches, and the file is then left out of the tree.
        switch (f.typ) {
        case fleHP: parent = hp; break;
        case fleOsc: parent = osc; break;
        case fleBinIn: parent = async; break;
        case fleRec:
            for (size_t i = 0; i < classes.size(); ++i)
                if (SameTextAZ(f.clstxt, CDataObj[i])) parent = classes[i];
            break;
        case fleEvt: parent = evtRoot; break;
        }
        if (!parent) continue;  // a class this view does not know
        const bool evt = f.typ == fleEvt;
        auto* n = NewOfflineNode(ToQ(f.Txt), evt ? 12 : 10, imgMonitor,
                                 evt ? static_cast<TTreeViewItem::TItemHandler>(&TFormOffline::OfflineEventClick)
                                     : static_cast<TTreeViewItem::TItemHandler>(&TFormOffline::OfflineRecordClick),
                                 true);
        // The full path, which the click, delete and export methods use; the caption serves only
        // for display.
        n->HelpKeyword = f.HlpKywrd;
        n->isAsync = f.typ == fleBinIn;
        std::error_code ec;
        // The variant with an error code does not throw, so a file that vanished since the listing
        // still gets its node, with size 0.
        const uint64_t size = fs::file_size(fs::u8path(f.HlpKywrd), ec);
        n->FileSize = ec ? 0 : size;
        parent->addChild(n);
    }
    // Both roots are added even if the station has no files. From now on it has children, so the
    // next click expands it instead of loading again.
    Station->addChild(recRoot);
    Station->addChild(evtRoot);
    TreeViewOpti->blockSignals(blocked);
    TreeViewOpti->setUpdatesEnabled(true);
    Station->setExpanded(true);
}

// =============================================================================================
// Showing a file

void TFormOffline::OfflineRecordClick(QTreeWidgetItem* Sender)
{
    auto* item = dynamic_cast<TRecTreeViewItem*>(Sender);
    // FInClick keeps a second click from starting another file while the first is still being
    // shown; such a click is dropped, not queued.
    if (!item || FInClick) return;
    FInClick = true;
    ScrollPaintBox->hide();
    StartWork(SProgressAnalyze);
    SetNewSelectedRec(item);
    // Remembered so that DropShownIfGone can empty the display once this file has been deleted.
    FShownFile = item->HelpKeyword;
    if (item->isAsync) {
        AsyncToTable(item->HelpKeyword);
    } else {
        RecToTable(item->HelpKeyword);
        // The switch to the drawing area needs both records and something selectable in tvSelect;
        // otherwise the table stays.
        if (RecCount() > 0 && tvSelect->topLevelItemCount() > 0) SwitchGridPB(true);
    }
    FInClick = false;
}

void TFormOffline::OfflineEventClick(QTreeWidgetItem* Sender)
{
    auto* item = dynamic_cast<TRecTreeViewItem*>(Sender);
    if (!item || FInClick) return;
    FInClick = true;
    ScrollPaintBox->hide();
    StartWork(SProgressAnalyze);
    EvtToTable(item->HelpKeyword);
    // Besides FShownFile, event files are remembered in a field of their own, which a later click
    // on a recorder file leaves unchanged.
    FLastUseEvtFile = item->HelpKeyword;
    FShownFile = item->HelpKeyword;
    FInClick = false;
}

void TFormOffline::OfflineRecMouseDown(QTreeWidgetItem* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers, float,
                                       float)
{
    // Everything is hidden first and the fitting actions shown again, so nothing remains from the
    // node clicked before.
    SetVisible({actDelOfflineRekorder, actDelOfflineEvent, actDelClass, actDelOfflineAllFiles}, false);
    if (auto* node = dynamic_cast<TRecTreeViewItem*>(Sender)) {
        // The delete actions work on this node and not on the tree's current item.
        FClickedTVI = node;
        switch (node->Tag) {
        case 0: actDelOfflineAllFiles->setVisible(true); break;
        case 2:
        case 4:
        case 7:
        case 8: actDelClass->setVisible(true); break;
        // A file offers two actions: deleting itself, or all files of the group it stands in.
        case 10: SetVisible({actDelOfflineRekorder, actDelClass}, true); break;
        case 12: SetVisible({actDelOfflineEvent, actDelClass}, true); break;
        default: break;
        }
        // The menu opens after the visibility is set, so it shows the entries for this node.
        if (Button == Qt::RightButton) {
            TreeViewOpti->setCurrentItem(node);
            PopUpOfflineRek->popup(QCursor::pos());
        }
    }
    MenuButtonResize();
}

// =============================================================================================
// Deleting and exporting

void TFormOffline::OfflineDelFile(const std::string& FileName)
{
    if (FileName.empty()) return;
    // Only a file in the data folder, never one a linked folder leads to.
    std::string why;
    // A refused or failed deletion is logged with its reason, and the callers go on with their
    // next file.
    if (RemoveDataFile(DataFolder(), FileName, why))
        LogCallBack(this, fmt::sprintf("Deleting %s", FileName));
    else if (!why.empty())
        LogCallBack(this, fmt::sprintf("Offline: %s not deleted: %s", FileName, why));
}

// Takes the direct children that carry a path, last one first. Groups nested below have no path
// and are left out, and their files are not followed.
std::vector<std::string> TFormOffline::ClassFiles(QTreeWidgetItem* Item) const
{
    std::vector<std::string> files;
    if (!Item) return files;
    for (int i = Item->childCount() - 1; i >= 0; --i)
        if (auto* r = dynamic_cast<TRecTreeViewItem*>(Item->child(i)); r && !r->HelpKeyword.empty())
            files.push_back(r->HelpKeyword);
    return files;
}

void TFormOffline::DelClass(QTreeWidgetItem* Item)
{
    // The list is complete before the first file goes, so the loop does not depend on the tree.
    for (const std::string& f : ClassFiles(Item)) OfflineDelFile(f);
}

// The paths are taken when asking: a rescan while the question is open frees the tree's nodes.
void TFormOffline::ConfirmOfflineDeletion(const std::vector<std::string>& Files)
{
    if (Files.empty()) return;
    // The question shows bare file names; the deletion itself uses the full paths in Files.
    std::vector<std::string> names;
    for (const std::string& f : Files) names.push_back(PathUtf8(fs::u8path(f).filename()));
    if (CntDlgBoxes) CntDlgBoxes(true);
    QPointer<TFormOffline> self(this);
    TBoolProc count = CntDlgBoxes;
    MessageDlgAsync(DeletionQuestion(names, false), mtConfirmation, mbYes | mbNo, mbNo,
                    [self, count, Files](TModalResult r) {
                        // The open question is counted down before the window is checked, so the
                        // count is right even if the window has closed.
                        if (count) count(false);
                        if (!self || r != mrYes) return;
                        self->StartWork(SProgressDelete);
                        for (const std::string& f : Files) self->OfflineDelFile(f);
                        self->EndWork();
                        // Runs after the deletion, because it tests on disk whether the shown file
                        // still exists. The new scan comes last and replaces the nodes.
                        self->DropShownIfGone();
                        self->CheckData();
                    },
                    this);
}

void TFormOffline::DropShownIfGone()
{
    std::error_code ec;
    if (FShownFile.empty() || fs::exists(fs::u8path(FShownFile), ec)) return;
    FShownFile.clear();
    ClearShownFile();
}

void TFormOffline::actDelOfflineRekorderExecute()
{
    MenuButtonResize();
    if (!FClickedTVI) return;
    // The path is copied out of the node here, before the question opens.
    ConfirmOfflineDeletion({FClickedTVI->HelpKeyword});
}

// One handler serves both kinds of file, since the clicked node's path is all it needs.
void TFormOffline::actDelOfflineEventExecute() { actDelOfflineRekorderExecute(); }

void TFormOffline::actDelClassExecute()
{
    MenuButtonResize();
    if (!FClickedTVI) return;
    const int tag = FClickedTVI->Tag;
    // On a group node its own children are meant; on a file node it is the files beside it, itself
    // included, reached through the parent.
    if (tag == 2 || tag == 4 || tag == 7 || tag == 8)
        ConfirmOfflineDeletion(ClassFiles(FClickedTVI));
    else if (tag == 10 || tag == 12)
        ConfirmOfflineDeletion(ClassFiles(FClickedTVI->parent()));
}

void TFormOffline::actDelOfflineAllFilesExecute()
{
    StartWork(SProgressDelete);
    // The work has already been started, so each early return from here on has to end it.
    if (!FClickedTVI || FClickedTVI->Tag != 0 || FClickedTVI->HelpKeyword.empty()) return EndWork();
    MenuButtonResize();
    // The folder the scan found for the node, never one named by its caption: a direct child of
    // the data folder whose name is a decimal number.
    const fs::path folder = fs::u8path(FClickedTVI->HelpKeyword).parent_path();
    // The node's path lies inside the station folder: for a path ending in "17/x" the folder is
    // "17" and its parent has to be the data folder.
    const std::string name = PathUtf8(folder.filename());
    std::error_code ec;
    const bool decimal = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Asks the file system whether both paths mean the same folder, so different spellings of the
    // data folder do no harm. An error counts as "no".
    const bool child = fs::equivalent(folder.parent_path(), fs::u8path(DataFolder()), ec) && !ec;
    // symlink_status does not follow links, so a link that leads to a folder is refused instead of
    // having its target deleted.
    if (!decimal || !child || fs::symlink_status(folder, ec).type() != fs::file_type::directory) {
        LogCallBack(this, fmt::sprintf("Offline: %s is no station folder of the data folder", PathUtf8(folder)));
        return EndWork();
    }
    const std::string path = PathUtf8(folder);
    if (CntDlgBoxes) CntDlgBoxes(true);
    QPointer<TFormOffline> self(this);
    TBoolProc count = CntDlgBoxes;
    MessageDlgAsync(fmt::sprintf("Alle Dateien der Station %s werden gelöscht:\r\n%s\r\n\r\nLöschen?", name, path),
                    mtConfirmation, mbYes | mbNo, mbNo,
                    [self, count, path](TModalResult r) {
                        if (count) count(false);
                        if (!self) return;
                        if (r == mrYes) self->DeleteStationFolder(path);
                        // Ends the work on either answer; display and tree are renewed only after
                        // a yes.
                        self->EndWork();
                        if (r != mrYes) return;
                        self->DropShownIfGone();
                        self->CheckData();
                    },
                    this);
}

void TFormOffline::DeleteStationFolder(const std::string& Folder)
{
    // The desktop's trash keeps it where there is one; it takes the path as text, so only a path
    // that comes back from the text as the same bytes goes there (a name that is no UTF-8 would
    // name another folder, that of its replacement characters). Any other is removed by its bytes.
    const QString text = ToQ(Folder);
    bool gone = FromQ(text) == Folder && QFile::moveToTrash(text);
    if (!gone) {
        // Reached when the path does not survive the conversion or the trash refuses it. The error
        // code takes the place of an exception, and a failure shows by the missing log line.
        std::error_code ec;
        fs::remove_all(fs::u8path(Folder), ec);
        gone = !ec;
    }
    if (gone) LogCallBack(this, fmt::sprintf("Deleting %s", Folder));
}

std::vector<TRecTreeViewItem*> TFormOffline::MarkedFiles() const
{
    std::vector<TRecTreeViewItem*> out;
    // Visits the tree depth first, last child first. A ticked group adds nothing by itself; what
    // counts is a ticked leaf with a path and the tag of a recorder or event file.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* n) {
        for (int i = n->childCount() - 1; i >= 0; --i) walk(n->child(i));
        auto* r = dynamic_cast<TRecTreeViewItem*>(n);
        if (r && n->childCount() == 0 && r->IsChecked() && !r->HelpKeyword.empty() && (r->Tag == 10 || r->Tag == 12))
            out.push_back(r);
    };
    for (int i = TreeViewOpti->topLevelItemCount() - 1; i >= 0; --i) walk(TreeViewOpti->topLevelItem(i));
    return out;
}

void TFormOffline::ActDeleteSelectedExecute()
{
    std::vector<std::string> files;
    // Paths are collected instead of nodes, because the nodes may be gone when the question is
    // answered.
    for (TRecTreeViewItem* r : MarkedFiles()) files.push_back(r->HelpKeyword);
    if (files.empty()) {
        DisplayMessage(SNothingTicked, mtInformation, nullptr, mbOK, mbOK);
        return;
    }
    ConfirmOfflineDeletion(files);
}

void TFormOffline::actOfflineExportExecute()
{
    StartWork(SProgressExport);
    MenuButtonResize();
    // Declared outside the try block because the question and the report after it need these
    // results.
    std::string dir;
    std::vector<TImportConflict> conflicts;
    std::vector<std::string> failures;
    size_t exported = 0, same = 0;
    try {
        dir = ChooseFolder ? ChooseFolder(SChooseExport, std::string()) : std::string();
        if (dir.empty()) return EndWork();
        // A file of the name already there stays until the user says otherwise; one of the same
        // bytes is not copied again.
        for (TRecTreeViewItem* r : MarkedFiles()) {
            const std::string target = PathUtf8(fs::u8path(dir) / fs::u8path(r->HelpKeyword).filename());
            std::string why;
            // The false forbids replacing. Of five files with three copied, one alike and one
            // different, exported is 4, same is 1, and one conflict is left for the question.
            switch (CopyInto(r->HelpKeyword, target, false, why, 0666)) {
            case TCopyResult::Copied: ++exported; break;
            case TCopyResult::Alike:
                ++exported;
                ++same;
                break;
            case TCopyResult::Differs: conflicts.push_back(ImportConflict(r->HelpKeyword, target)); break;
            case TCopyResult::Failed:
                LogCallBack(this, "Offline: Export " + target + ": " + why);
                failures.push_back(PathUtf8(fs::u8path(target).filename()) + ": " + why);
                break;
            }
        }
    } catch (const std::exception& e) {
        LogCallBack(this, fmt::sprintf("Offline: Export %s", e.what()));
        return EndWork();
    }
    // Without conflicts the report comes at once; otherwise ExportDone waits for the answer, and
    // with it the end of the work.
    if (conflicts.empty()) return ExportDone(dir, exported, failures, 0, same);
    QPointer<TFormOffline> self(this);
    // The lists and counts go into the callback as copies, and mutable lets it carry on counting
    // in them.
    AskReplace(ReplaceQuestion(conflicts, "Im Ordner " + dir, false),
           [self, dir, conflicts, failures, exported, same](bool yes) mutable {
               if (!self) return;
               size_t kept = 0;
               for (const TImportConflict& c : conflicts) {
                   std::string why;
                   // A no keeps all the files there. After a yes each target is measured once
                   // more, and one whose size differs from the question's is left alone and
                   // reported.
                   if (!yes)
                       ++kept;
                   else if (ImportConflict(c.Source, c.Target).TargetBytes != c.TargetBytes)
                       why = "die Datei dort hat sich inzwischen geändert";
                   else if (CopyInto(c.Source, c.Target, true, why, 0666) == TCopyResult::Copied)
                       ++exported;
                   // A reason stands here if the target changed or the copy failed, so both end in
                   // the same list of failures.
                   if (!why.empty()) {
                       self->LogCallBack(self, "Offline: Export " + c.Target + ": " + why);
                       failures.push_back(PathUtf8(fs::u8path(c.Target).filename()) + ": " + why);
                   }
               }
               self->ExportDone(dir, exported, failures, kept, same);
           });
}

void TFormOffline::ExportDone(const std::string& Dir, size_t Exported, const std::vector<std::string>& Failures,
                              size_t Kept, size_t Same)
{
    std::string text = fmt::sprintf("Es wurden %d Dateien nach %s exportiert.", static_cast<int>(Exported), Dir);
    text += SameFilesText(Same);
    if (Kept > 0)
        text += Kept == 1 ? std::string("\r\n\r\n1 Datei dort wurde nicht ersetzt.")
                          : fmt::sprintf("\r\n\r\n%d Dateien dort wurden nicht ersetzt.", static_cast<int>(Kept));
    if (!Failures.empty()) {
        text += Failures.size() == 1 ? std::string("\r\n\r\n1 Datei wurde nicht exportiert:")
                                     : fmt::sprintf("\r\n\r\n%d Dateien wurden nicht exportiert:",
                                                    static_cast<int>(Failures.size()));
        // The message lists at most ten failures: with twelve, ten are named and "… und 2 weitere"
        // follows.
        for (size_t i = 0; i < Failures.size() && i < 10; ++i) text += "\r\n" + Failures[i];
        if (Failures.size() > 10) text += fmt::sprintf("\r\n… und %d weitere", static_cast<int>(Failures.size() - 10));
    }
    DisplayMessage(text, Failures.empty() ? mtInformation : mtWarning, nullptr, mbOK, mbOK);
    // Ends the work begun in actOfflineExportExecute, on the direct way as well as after the
    // question.
    EndWork();
}

// =============================================================================================
// Import

void TFormOffline::actImportFromSDExecute()
{
    MenuButtonResize();
    StartWork(SProgressImport);
    const std::string dir = ChooseFolder ? ChooseFolder(SChooseImport, FSrcDir) : std::string();
    // Giving up leaves FSrcDir as it was, so the next import starts in the folder used last.
    if (dir.empty()) return EndWork();
    FSrcDir = dir;
    const std::string data = DataFolder();
    std::weak_ptr<bool> alive = FAlive;
    TMvEventLoop* loop = &FLoop;
    RunWorker([this, dir, data, alive, loop](const std::atomic<bool>& cancel) -> std::function<void()> {
        auto post = [alive, loop](std::function<void()> f) {
            loop->Post([alive, f] {
                if (!alive.expired()) f();
            });
        };
        // Copies on the worker thread. Progress goes through the loop as in the scan, and
        // conflicts are only collected, since a question can be asked from the interface thread
        // alone.
        TImportResult res = ImportDeviceFiles(
            dir, data,
            [this, post](size_t n) {
                post([this, n] {
                    FGesamtCount = n;
                    SynchStartProgress();
                });
            },
            [this, post] { post([this] { SynchSendProgress(); }); }, &cancel);
        return [this, res = std::move(res)] { ImportThreadEnd(res); };
    });
}

void TFormOffline::ImportThreadEnd(TImportResult Res)
{
    // With nothing to ask, the import is finished and goes straight to the report.
    if (Res.Conflicts.empty()) return ImportDone(Res);
    // Files of the card whose names are taken by other files in the data folder: asked first.
    if (CntDlgBoxes) CntDlgBoxes(true);
    QPointer<TFormOffline> self(this);
    TBoolProc count = CntDlgBoxes;
    // Built before the message call, because Res is moved into the callback there.
    const std::string question = ReplaceQuestion(Res.Conflicts, "Im Datenordner", true);
    MessageDlgAsync(question, mtConfirmation, mbYes | mbNo, mbNo,
                    [self, count, res = std::move(Res)](TModalResult r) mutable {
                        if (count) count(false);
                        if (!self) return;
                        if (r != mrYes) {
                            // After a no all conflicts count as kept. The list is then emptied, so
                            // nothing is left open in the result ImportDone reports.
                            res.Kept = res.Conflicts.size();
                            res.Conflicts.clear();
                            return self->ImportDone(res);
                        }
                        // A plain pointer is enough here: the worker does not use it, and
                        // RunWorker drops the closure that does once the window is gone.
                        TFormOffline* view = self;
                        view->RunWorker([view, res = std::move(res)](
                                            const std::atomic<bool>& cancel) mutable -> std::function<void()> {
                            // Replacing may take long, so it runs on a worker too, here without
                            // progress calls but with the cancel flag.
                            ReplaceImportConflicts(res, nullptr, &cancel);
                            return [view, res = std::move(res)] { view->ImportDone(res); };
                        });
                    },
                    this);
}

void TFormOffline::ImportDone(const TImportResult& Res)
{
    for (const std::string& f : Res.Failures) LogCallBack(this, "Import failed: " + f);
    // The new tree arrives only when the scan ends. Clearing it now, together with the pointers
    // into it, keeps clicks off outdated nodes until then.
    TreeViewOpti->clear();
    FStartDevice = nullptr;
    FClickedTVI = nullptr;
    FSelectedRec = nullptr;
    FTVIRec = FTVIEvt = nullptr;
    // Returns once the scan's worker has started, so the report below appears without waiting for
    // the new tree.
    CheckData();
    SynchStoppProgress();
    DisplayMessage(ImportMessage(Res), Res.Failures.empty() ? mtInformation : mtWarning, nullptr, mbOK, mbOK);
    EndWork();
}

} // namespace mv

#include "moc_NovaOffline.cpp"
