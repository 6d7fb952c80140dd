/*
 * Asks the stations of a bus for their status and shows the answers in a graphic and a text memo.
 * ReadBus collects the stations, resets FCount and FNumber and sends a request to each through
 * OnReqData. Answers return through SetValueByHdl, which hands those with S = 1 to the graphic and
 * writes the others to the memo. The graphic calls back into StationStatus and StationInfo for a
 * single station. ApplyStyle has to create the children first; until then ReadBus does nothing and
 * SetValueByHdl drops its answers.
 */
#include "MviPanKRING.h"

#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "MvStrLists.h"
#include "MviGraphLan.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <stdexcept>

namespace mv {

TMviPanKRING::TMviPanKRING(QWidget* parent) : TMviBusPanel(parent) {}

TMviPanKRING::~TMviPanKRING() = default;

void TMviPanKRING::SetMviPanInfoValue(const TMviPanBasicStyle& Val, int, int)
{
    FVal = Val;
    ApplyStyle(FVal.Po, FVal.CMD.CapHin.Cap + FVal.Val, FVal.CMD.Ident);
}

std::string TMviPanKRING::GeneHint() const
{
    return StyleHint("TMviPanKRING", FVal.CMD);
}

void TMviPanKRING::CreateItems()
{
    // MenuClick's cases follow the order of these entries, from 0 for "Lesen" to 4 for
    // "Demo-Daten"; an entry put in between shifts the ones after it.
    FPopKRING = CreatePopUpProper({{48, "Lesen", ""},
                                   {57, "Grafik kopieren", ""},
                                   {21, "Grafik drucken", ""},
                                   {1, "Status kopieren", ""},
                                   {-1, "Demo-Daten", ""}},
                                  [this](int tag) { MenuClick(tag); });

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);
    lay->setSpacing(2);
    const int rowHeight = 3 * QFontMetrics(font()).height();

    FPanInfo = new QLabel(this);
    FPanInfo->setAlignment(Qt::AlignCenter);
    FPanInfo->setFixedHeight(rowHeight);
    FPanInfo->setFrameShape(QFrame::StyledPanel);
    lay->addWidget(FPanInfo);

    FSplit = new QSplitter(Qt::Vertical, this);
    FMemo = new QPlainTextEdit(FSplit);
    FMemo->setReadOnly(true);
    QFont mf = FMemo->font();
    mf.setPointSize(10);
    FMemo->setFont(mf);
    FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Mouse events of a text edit arrive at its viewport, so the filter for the double click has
    // to sit there.
    FMemo->viewport()->installEventFilter(this);
    FScroll = new QScrollArea(FSplit);
    // The scroll area must not size the graphic, because PlaceView does so.
    FScroll->setWidgetResizable(false);
    FKRing = new TMviGraphLan();
    FKRing->SetHandle(static_cast<uintptr_t>(Handle));
    FKRing->SetColBG(FGlobal.StyleBtnCol);
    FKRing->SetColStop(FGlobal.StyleBtnCol);
    FKRing->SetColPen(FGlobal.StylePenCol);
    FKRing->OnGetStatus = [this](TSender, TStatKenn stat) { StationStatus(stat); };
    FKRing->OnShowInfo = [this](TSender, const std::string& info) { StationInfo(info); };
    FScroll->setWidget(FKRing);
    FSplit->addWidget(FMemo);
    FSplit->addWidget(FScroll);
    FSplit->setStretchFactor(0, 1);
    FSplit->setStretchFactor(1, 3);
    // Moving the splitter changes the graphic's room without resizing the panel, so resizeEvent
    // would not refit it.
    connect(FSplit, &QSplitter::splitterMoved, this, [this] { ResizePanel(); });
    lay->addWidget(FSplit, 1);

    FToolBar = new QWidget(this);
    FToolBar->setFixedHeight(rowHeight);
    auto* tl = new QHBoxLayout(FToolBar);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addStretch(1);
    FTBRead = CreateBtnProper(FToolBar, "Lesen", 48, Offline, nullptr, [this] { ReadBus(); });
    FTBLoad = CreateBtnProper(FToolBar, "Laden", 7, false, nullptr, [this] { LoadClick(); });
    FTBSave = CreateBtnProper(FToolBar, "Speichern", 8, false, nullptr, [this] { SaveClick(); });
    FTBPrint = CreateBtnProper(FToolBar, "Drucken", 21, false, nullptr, [this] { FKRing->GraphicToPrinter(); });
    for (QToolButton* b : {FTBRead, FTBLoad, FTBSave, FTBPrint}) tl->addWidget(b);
    lay->addWidget(FToolBar);
    // Comes last because it reads the sizes of the scroll area and the toolbar.
    PlaceView();
}

bool TMviPanKRING::eventFilter(QObject* o, QEvent* e)
{
    // A double click empties the memo; returning true keeps the event from the edit, which would
    // otherwise select a word.
    if (FMemo && o == FMemo->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        FMemo->clear();
        return true;
    }
    return TMviBusPanel::eventFilter(o, e);
}

void TMviPanKRING::PlaceView()
{
    if (!FKRing || !FToolBar) return;
    // The floor of 100 keeps the graphic usable while the panel is tiny or not yet laid out: a
    // toolbar 500 wide gives 475, one of 90 gives 100.
    const int w = std::max(FToolBar->width() - 25, 100);
    const int h = std::max(FScroll->viewport()->height() - 4, 100);
    FKRing->resize(w, h);
}

void TMviPanKRING::resizeEvent(QResizeEvent* e)
{
    TMviBusPanel::resizeEvent(e);
    PlaceView();
}

void TMviPanKRING::contextMenuEvent(QContextMenuEvent* e)
{
    if (FPopKRING) FPopKRING->popup(e->globalPos());
}

void TMviPanKRING::ResizePanel()
{
    PlaceView();
    // Unlike resizeEvent, which only sets the size, this also has the graphic draw itself again.
    if (FKRing) FKRing->BildToMonitor();
}

void TMviPanKRING::ReadBus()
{
    if (!FMemo) return;
    // Replaces the memo's whole text, so each reading starts with the local station alone.
    FMemo->setPlainText(QString::fromStdString(fmt::format("{}: {}", "Local", NrToKenn(StatKenn))));
    FKRing->FStatKenn = StatKenn;
    // Without a station list or a way to send, the reading ends with the local station shown.
    if (!OnGetAllStats || !OnReqData) return;
    // The count is known before the first line goes out: a host may answer while it is asked.
    std::vector<TStatKenn> stats;
    std::string list = OnGetAllStats(this);
    while (!list.empty()) {
        const std::string code = Trim(ExtractToChar(list, ';'));
        // Empty parts, as from a doubled or closing semicolon, are passed over without a message.
        if (code.empty()) continue;
        const TStatKenn nr = KennToNr(code);
        // Zero marks a code that could not be converted. It is reported and left out, so FCount
        // holds only the stations that are really asked.
        if (nr == 0) {
            Error("Ungültige Stationskennung: %s", {code}, clRed);
            continue;
        }
        stats.push_back(nr);
    }
    FCount = static_cast<int32_t>(stats.size());
    FNumber = 0;
    // All stations get the same command line; the number given to OnReqData tells them apart.
    const std::string line = DevCmdLine(Handle, 1, CKRingStatusCmd);
    for (const TStatKenn nr : stats) OnReqData(this, nr, line, TabSheet);
}

bool TMviPanKRING::SetValueByHdl(const std::string& V, uint64_t H, uint64_t S)
{
    if (H != Handle) return false;
    if (!FMemo) return true;
    if (S == 1) {
        // FNumber counts answers as they arrive and does not identify a station: with three
        // stations asked, the calls pass 0, 1 and 2, each with a count of 3.
        FKRing->AddLanItms(V, FNumber, FCount);
        ++FNumber;
    } else {
        PanelLogLines(*FMemo, TextLines(V));
    }
    return true;
}

void TMviPanKRING::StationStatus(TStatKenn stat)
{
    if (!OnReqData) return;
    // Two commands travel in one request, both built with 2 where ReadBus uses 1.
    const std::string text =
        DevCmdLine(Handle, 2, CKRingClickCmd) + std::string(CParaCrLf) + DevCmdLine(Handle, 2, CKRingResponseCmd);
    OnReqData(this, stat, text, TabSheet);
    FMemo->appendPlainText(QString::fromStdString(fmt::format("\n{}{}", NrToKenn(stat), "STATUS")));
}

void TMviPanKRING::StationInfo(const std::string& info)
{
    // Without a host for requests the info line keeps its text.
    if (!OnReqData) return;
    FPanInfo->setText(QString::fromStdString(info));
}

void TMviPanKRING::MenuClick(int tag)
{
    switch (tag) {
    case 0: ReadBus(); break;
    case 1: FKRing->GraphicToClip(true); break;
    case 2: FKRing->GraphicToPrinter(); break;
    case 3:
        // The selection only shows the user what was copied; the clipboard gets the whole text in
        // any case.
        FMemo->selectAll();
        QApplication::clipboard()->setText(FMemo->toPlainText());
        break;
    case 4:
        FKRing->SpecialDemoList();
        FKRing->BildToMonitor();
        break;
    default: break;
    }
}

void TMviPanKRING::LoadClick()
{
    if (!OnFileOpenDlg) return;
    const std::string fn = OnFileOpenDlg(this, TFileExtSet{fiLAN, fiTXT}, fiLAN, "");
    // A cancelled dialog gives an empty name and leaves the graphic as it is.
    if (fn.empty()) return;
    try {
        // A failed load is reported, not passed on, and the graphic is redrawn either way.
        FKRing->LoadFromFile(fn);
    } catch (const std::exception& ex) {
        Error("%s", {ex.what()}, clRed);
    }
    FKRing->BildToMonitor();
}

void TMviPanKRING::SaveClick()
{
    if (!OnFileSaveDlg) return;
    const std::string fn = OnFileSaveDlg(this, TFileExtSet{fiLAN, fiTXT}, fiLAN, "");
    if (!fn.empty()) {
        try {
            FKRing->SaveToFile(fn);
        } catch (const std::exception& ex) {
            Error("%s", {ex.what()}, clRed);
        }
    }
    // Reached after a save, a failed save and a cancelled dialog alike; only a missing dialog
    // callback skips the redraw.
    FKRing->BildToMonitor();
}

} // namespace mv

#include "moc_MviPanKRING.cpp"
