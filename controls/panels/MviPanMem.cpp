/*
 * Connects a memory graph with the host: buttons and menu entries fetch a command text from the
 * graph and pass it to Request. Answers come back through SetValueByHdl, which unpacks a kind and
 * an index from S and calls the matching setter of the graph. CreateItems builds the widgets once,
 * when SetMviPanMemoryValue first runs. The tool bar stays disabled and the context menu
 * unconnected until the first answer of kind 6. Polling is a loop of its own, from timer to
 * request to answer, held to one open request by FRelState.
 */
#include "MviPanMem.h"

#include "MvDisplayText.h"
#include "MvEnumNames.h"
#include "MvFailureCause.h"
#include "MvIniFile.h"
#include "MvNewFile.h"
#include "MvSettingStr.h"
#include "MviParaWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cerrno>

namespace mv {

namespace mv_panmem_detail {

// The position in this list is the tag that MenuItmClick switches on and SetImage uses as an
// index. The separators count too, as 4 and 8, so an entry inserted or moved here needs the cases
// changed with it. An image number of -1 means no icon.
const std::vector<TImgCapHint> CMenuCapt = {
    {13, "Aktualisieren", ""},   {5, "Löschen: Geräte Speicher", ""}, {57, "Grafik kopieren", ""},
    {-1, "Tabellarisch", ""},    {-1, "-", ""},                        {21, "Speicher drucken", ""},
    {7, "Abbild aus Datei", ""}, {8, "Abbild in Datei", ""},           {-1, "-", ""},
    {62, "Farbe Hintergrund", ""}, {37, "Schriftart", ""}};

} // namespace mv_panmem_detail

TMviPanMem::TMviPanMem(QWidget* parent) : TMviPanel(parent) {}
TMviPanMem::~TMviPanMem() = default;

void TMviPanMem::SetMviPanMemoryValue(const TMviMemoryStyle& Val, int, int)
{
    FVal = Val;
    PlaceParaWidget(*this, FVal.Po);
    setToolTip(QString::fromStdString(GeneHint()));
    CreateItems();
}

void TMviPanMem::CreateItems()
{
    // A second call of SetMviPanMemoryValue places the panel anew but must not build a second set
    // of widgets.
    if (FGraphMem) return;
    FPopPan = CreatePopUpProper(mv_panmem_detail::CMenuCapt, [this](int tag) { MenuItmClick(tag); });
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    FToolPanel = CreatePanelProp(this, 0);
    // Follows the font: a text height of 16 gives 35 (2.2 * 16, cut off) + 8 = 43 pixels.
    FToolPanel->setFixedHeight(static_cast<int>(2.2 * QFontMetrics(font()).height()) + 8);
    lay->addWidget(FToolPanel);
    auto* bar = new QHBoxLayout(FToolPanel);
    bar->setContentsMargins(10, 2, 4, 2);
    FChkBox = CreateChkProper(FToolPanel, 10, 2, 140, "IO Aktualisierung", [this] { ChkBoxChange(); });
    bar->addWidget(FChkBox);
    bar->addStretch(1);
    // created right to left as the tool bar shows them from the right end
    FTBMenu = CreateBtnProper(FToolPanel, "Menü", 17, Offline, FPopPan, nullptr);
    FTBClrMem = CreateBtnProper(FToolPanel, "Löschen: Geräte Speicher", 5, Offline, nullptr, [this] { BtnClearMemory(); });
    FTBUpdate = CreateBtnProper(FToolPanel, "Aktualisieren", 13, Offline, nullptr, [this] { BtnRefreshClick(); });
    FTBCalcu = CreateBtnProper(FToolPanel, "Speicher Vorschau", 61, Offline, nullptr, [this] { BtnCalcuMemory(); });
    FTBStat1 = CreateBtnProper(FToolPanel, "Start Statistik/Ltg1", 53, Offline, nullptr, [this] { BtnStatClick(ltg1); });
    FTBStat2 = CreateBtnProper(FToolPanel, "Start Statistik/Ltg2", 53, Offline, nullptr, [this] { BtnStatClick(ltg2); });
    FTBTrgB2 = CreateBtnProper(FToolPanel, "Trigger/Ltg2", 76, Offline, nullptr, [this] { BtnTrgClick(ltg2); });
    FTBTrgB1 = CreateBtnProper(FToolPanel, "Trigger/Ltg1", 76, Offline, nullptr, [this] { BtnTrgClick(ltg1); });
    // The layout order decides the positions, not the order of creation. The stretch added before
    // pushes the buttons to the right, with the menu button last.
    for (QToolButton* b : {FTBTrgB1, FTBTrgB2, FTBStat2, FTBStat1, FTBCalcu, FTBUpdate, FTBClrMem, FTBMenu})
        bar->addWidget(b);
    FScroll = new QScrollArea(this);
    lay->addWidget(FScroll, 1);
    // Enabled again by the answer of kind 6, so the buttons wait until the device has reported its
    // memory.
    FToolPanel->setEnabled(false);
    FGraphMem = new TMviGraphMemory;
    // The graph's own requests go out here, the command first and the reading after it, so that
    // the reading can show the command's effect.
    FGraphMem->OnGetFlags = [this](TSender, const std::string& cmd, bool reRead) {
        if (!cmd.empty()) Request(cmd);
        if (reRead) Request(FGraphMem->GetReadMemCmd());
    };
    FGraphMem->SetMvVirtuVer(FMvVirtuVer);
    // The graph gets the panel's own handle, the one SetValueByHdl accepts.
    FGraphMem->SetHandle(static_cast<uintptr_t>(Handle));
    FGraphMem->FStatKenn = StatKenn;
    // The graph was created without a parent; setWidget makes the scroll area its owner.
    FScroll->setWidget(FGraphMem);
    // Repeated here because resize events before this point found no graph to size.
    ResizePanel();
    // Created stopped; only the check box starts it.
    FTimer = new QTimer(this);
    FTimer->setInterval(CMviPanMemPollMs);
    connect(FTimer, &QTimer::timeout, this, [this] { FTimerTimer(); });
}

std::string TMviPanMem::GeneHint() const
{
    return FDevelop ? std::string("TMviPanMem") : std::string("MVI-K: Memory");
}

std::string TMviPanMem::GetReadCmd()
{
    return FGraphMem ? FGraphMem->GetReadMemCmd() : std::string();
}

void TMviPanMem::WriteToIni(TMvIniFile& MI) const
{
    if (FGraphMem) FGraphMem->WriteToIni(MI);
}

void TMviPanMem::ReadFromIni(const TMvIniFile& MI)
{
    // the graph's reading does not change the file; it takes a mutable one by its own signature
    if (FGraphMem) FGraphMem->ReadFromIni(const_cast<TMvIniFile&>(MI));
}

void TMviPanMem::GetReadMemCls(TDataClass Cls)
{
    // Uses the graph without a test, so SetMviPanMemoryValue must have run before.
    if (OnReqData) Request(FGraphMem->GetReadMemCls(Cls));
}

void TMviPanMem::Beep()
{
    if (OnBeep) OnBeep();
    else QApplication::beep();
}

void TMviPanMem::BtnRefreshClick()
{
    Request(FGraphMem->GetReadMemCmd());
    Beep();
}

void TMviPanMem::BtnTrgClick(TMvBusBar BB)
{
    Request(FGraphMem->GetTrgBus(BB));
    Beep();
}

void TMviPanMem::BtnStatClick(TMvBusBar BB)
{
    Request(FGraphMem->GetStatEvlBus(BB));
    // Reads the memory again after the start command; the beep comes from there too.
    BtnRefreshClick();
}

void TMviPanMem::BtnCalcuMemory()
{
    if (!FGraphMem->OnGetMemSize) return;
    // Emptied first, so that a repeated preview does not add to the last one. The host then fills
    // the list, and it is sorted by class before it is shown.
    FGraphMem->FShortMemLst.FreeItems();
    FGraphMem->OnGetMemSize(this, FGraphMem->FShortMemLst);
    FGraphMem->FShortMemLst.SortByCls();
    FGraphMem->ShowCalculated();
}

void TMviPanMem::BtnClearMemory()
{
    if (!AskYesNo("Löscht den Speicher aller Mv-Klassen!" + AreYouSureText())) return;
    Request(FGraphMem->GetDelMemCmd());
    // Reached only after a confirmed question; tells the host that the old contents are due for a
    // new reading.
    if (OnNewRead) OnNewRead(this);
}

void TMviPanMem::MenuItmClick(int Tag)
{
    switch (Tag) {
    case 0:
        Request(FGraphMem->GetReadMemCmd());
        break;
    case 1:
        BtnClearMemory();
        break;
    case 3: {
        FGraphMem->SetGraphic(!FGraphMem->Graphic());
        // Entry 3 is the table view, ticked while the graph is not in graphic mode. value()
        // returns null instead of failing if the menu is shorter.
        QAction* a = FPopPan->actions().value(3);
        if (a) {
            a->setCheckable(true);
            a->setChecked(!FGraphMem->Graphic());
        }
        break;
    }
    case 5:
        if (OnSetPrint) OnSetPrint(this, FGraphMem->GetPrintStr());
        break;
    case 2: {
        const QImage img = FGraphMem->GraphicToImage(false);
        if (OnCopyImage) OnCopyImage(img);
        else if (QClipboard* cb = QGuiApplication::clipboard()) cb->setImage(img);
        break;
    }
    case 6:
    case 7: {
        // Loading and saving share the dialog call and differ only in the callback. A missing
        // callback or an empty name, meaning cancelled, ends the action without touching a file.
        const TGetFileDialog& dlg = Tag == 6 ? OnFileOpen : OnFileSave;
        if (!dlg) break;
        const std::string name = dlg(this, TFileExtSet{fiMEM}, fiMEM, "*" + GetFileExt(fiMEM));
        if (name.empty()) break;
        TMvIniFile MI(name);
        if (Tag == 6) {
            // Reading only fills the graph's data; the call after it brings the picture up to
            // date.
            FGraphMem->ReadFromIni(MI);
            FGraphMem->BildToMonitor();
        } else {
            FGraphMem->WriteToIni(MI);
            // an image that did not reach the disk must not pass for saved
            if (!MI.UpdateFile()) Error("Abbild '%s' kann nicht gespeichert werden: %s", {name, WriteFailureCauseAt(errno, name)}, clRed);
        }
        break;
    }
    case 9:
        if (OnGetColor) FGraphMem->SetColBG(OnGetColor(this, FGraphMem->ColBG()));
        break;
    case 10:
        if (OnGetFont) {
            FGraphMem->setFont(OnGetFont(this, FGraphMem->font()));
            FGraphMem->BildToMonitor();
        }
        break;
    default: break;
    }
}

void TMviPanMem::SetImage(const std::vector<QIcon>* Val)
{
    if (!FGraphMem) return;
    FGraphMem->SetImage(Val);
    // Yields an empty icon for a missing list and for an index outside it, which covers the -1 of
    // menu entries without an image.
    const auto icon = [Val](int img) {
        return Val && img >= 0 && img < static_cast<int>(Val->size()) ? (*Val)[static_cast<size_t>(img)] : QIcon();
    };
    const std::pair<QToolButton*, int> buttons[] = {{FTBMenu, 17},  {FTBClrMem, 5}, {FTBUpdate, 13}, {FTBCalcu, 61},
                                                    {FTBStat1, 53}, {FTBStat2, 53}, {FTBTrgB2, 76},  {FTBTrgB1, 76}};
    for (const auto& [b, img] : buttons) {
        b->setIcon(icon(img));
        // Without an icon the button falls back to its text alone, so it stays readable when the
        // host supplies no images.
        b->setToolButtonStyle(b->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    }
    for (QAction* a : FPopPan->actions()) {
        const int tag = a->data().toInt();
        if (tag >= 0 && tag < static_cast<int>(mv_panmem_detail::CMenuCapt.size()))
            a->setIcon(icon(mv_panmem_detail::CMenuCapt[static_cast<size_t>(tag)].Img));
    }
}

void TMviPanMem::ChkBoxChange()
{
    if (FChkBox->isChecked()) FTimer->start();
    else FTimer->stop();
}

void TMviPanMem::FTimerTimer()
{
    // One poll at a time: while a request is open, further ticks send nothing. The answer of kind
    // 3 clears the flag. If Request returns false the flag stays unset and the next tick tries
    // again.
    if (FRelState) return;
    if (Request(FGraphMem->GetReadLEDState())) FRelState = true;
}

bool TMviPanMem::SetValueByHdl(const std::string& VV, uint64_t H, uint64_t S)
{
    if (H != Handle || !FGraphMem) return false;
    // S carries the kind in its low 16 bits and an index in the next 16: 0x00020007 is kind 7 with
    // index 2.
    const int kind = static_cast<int16_t>(S & 0xFFFFu);
    const int index = static_cast<int>((S >> 16) & 0xFFFFu);
    const auto cls = static_cast<TDataClass>(index & 0xFF);
    // For the kinds that concern a class, the low byte of the index is the class. cls may be out
    // of range, so it is used only together with clsOk.
    const bool clsOk = (index & 0xFF) < static_cast<int>(EnumCount<TDataClass>);
    switch (kind) {
    case 2: FGraphMem->SetUpdateTime(VV); break;
    case 3:
        FGraphMem->SetRelayStatus(VV);
        // Opens the way for the next poll of FTimerTimer.
        FRelState = false;
        break;
    case 4: FGraphMem->SetLEDFlags(VV, index); break;
    case 5: FGraphMem->SetRelFlags(VV, index); break;
    case 6: {
        FGraphMem->SetMemValue(VV);
        // Comes after SetMemValue, so that the host receives the limits from this answer.
        if (OnGetFreeMem) OnGetFreeMem(this, FGraphMem->GetMaxMemory());
        setContextMenuPolicy(Qt::CustomContextMenu);
        // Answers of this kind can arrive many times. Without the disconnect each one would add a
        // connection, and a single right click would open the menu repeatedly.
        disconnect(this, &QWidget::customContextMenuRequested, nullptr, nullptr);
        connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { FPopPan->popup(mapToGlobal(p)); });
        FToolPanel->setEnabled(true);
        const TMvHardware hw = CMvHardware[static_cast<size_t>(FGraphMem->MvVirtuVer())];
        // The buttons follow the hardware of the graph's version: the first trigger shows for
        // hwMvUU and hwMvUI, the second trigger and second statistics button for hwMvUU only.
        FTBTrgB1->setVisible(hw == hwMvUU || hw == hwMvUI);
        FTBTrgB2->setVisible(hw == hwMvUU);
        FTBStat2->setVisible(hw == hwMvUU);
        break;
    }
    case 7: if (clsOk) FGraphMem->SetFillSize(cls, VV); break;
    case 8: if (clsOk) FGraphMem->SetConfRec(cls, VV); break;
    case 9: FGraphMem->SetUCEvl1(VV); break;
    case 10: FGraphMem->SetUCEvl2(VV); break;
    case 11: {
        const auto parts = SplitDevAnswer(VV);
        FGraphMem->SetBinCnt(StrToIntDef(Trim(parts[0]), 1));
        // An answer with one part sets this count to 1, the same default as for a part that is no
        // number.
        FGraphMem->SetRelCnt(parts.size() > 1 ? StrToIntDef(Trim(parts[1]), 1) : 1);
        const auto& fw = MvVerNum.FW.vaByte;
        // Depends on the firmware bytes known at this moment, so the version must be set before
        // this answer arrives. First byte 6 gives true only if the second is not 0.
        FGraphMem->SetLedDisp(fw[0] == 4 || fw[0] == 5 || fw[0] == 7 || fw[1] != 0);
        break;
    }
    case 12: if (clsOk) FGraphMem->SetBackMem(cls, VV); break;
    case 13: FGraphMem->SetRunRec(VV); break;
    case 14: FGraphMem->SetMviCycPhr(VV); break;
    default: break;
    }
    // True means that the answer was meant for this panel, even if its kind is unknown or its
    // class out of range.
    return true;
}

void TMviPanMem::ResizePanel()
{
    if (!FGraphMem) return;
    // The graph draws only when it is larger than its minimum; a graph kept at its minimum (or
    // below it, as a fixed 100 pixels was) stays blank for good.
    const int w = std::max(FGraphMem->GetMinWidth() + 1, FScroll->viewport()->width());
    // With a minimum of 200, a viewport 150 high gives 201 and the area scrolls; one 500 high
    // gives 500 and the graph fills it.
    const int h = std::max(FGraphMem->GetMinHeight() + 1, FScroll->viewport()->height());
    // Set by hand, since a scroll area does not resize its widget unless told to.
    FGraphMem->setGeometry(0, 0, w, h);
}

void TMviPanMem::resizeEvent(QResizeEvent* e)
{
    TMviPanel::resizeEvent(e);
    ResizePanel();
}

} // namespace mv

#include "moc_MviPanMem.cpp"
