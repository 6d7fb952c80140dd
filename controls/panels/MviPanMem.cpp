#include "MviPanMem.h"

#include "MvDisplayText.h"
#include "MvIniFile.h"
#include "MvSettingStr.h"
#include "MviParaWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace mv {

namespace mv_panmem_detail {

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
    if (FGraphMem) return;
    FPopPan = CreatePopUpProper(mv_panmem_detail::CMenuCapt, [this](int tag) { MenuItmClick(tag); });
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    FToolPanel = CreatePanelProp(this, 0);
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
    for (QToolButton* b : {FTBTrgB1, FTBTrgB2, FTBStat2, FTBStat1, FTBCalcu, FTBUpdate, FTBClrMem, FTBMenu})
        bar->addWidget(b);
    FScroll = new QScrollArea(this);
    lay->addWidget(FScroll, 1);
    FToolPanel->setEnabled(false);
    FGraphMem = new TMviGraphMemory;
    FGraphMem->OnGetFlags = [this](TSender, const std::string& cmd, bool reRead) {
        if (!cmd.empty()) Request(cmd);
        if (reRead) Request(FGraphMem->GetReadMemCmd());
    };
    FGraphMem->SetMvVirtuVer(FMvVirtuVer);
    FGraphMem->SetHandle(static_cast<uintptr_t>(Handle));
    FGraphMem->FStatKenn = StatKenn;
    FGraphMem->resize(std::max(100, width() - 25), std::max(100, height()));
    FScroll->setWidget(FGraphMem);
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
    BtnRefreshClick();
}

void TMviPanMem::BtnCalcuMemory()
{
    if (!FGraphMem->OnGetMemSize) return;
    FGraphMem->FShortMemLst.FreeItems();
    FGraphMem->OnGetMemSize(this, FGraphMem->FShortMemLst);
    FGraphMem->FShortMemLst.SortByCls();
    FGraphMem->ShowCalculated();
}

void TMviPanMem::BtnClearMemory()
{
    if (!AskYesNo("Löscht den Speicher aller Mv-Klassen!" + AreYouSureText())) return;
    Request(FGraphMem->GetDelMemCmd());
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
    default:
        break;  // clipboard, image files, colour and font dialogs are not offered yet
    }
}

void TMviPanMem::ChkBoxChange()
{
    if (FChkBox->isChecked()) FTimer->start();
    else FTimer->stop();
}

void TMviPanMem::FTimerTimer()
{
    if (FRelState) return;
    if (Request(FGraphMem->GetReadLEDState())) FRelState = true;
}

bool TMviPanMem::SetValueByHdl(const std::string& VV, uint64_t H, uint64_t S)
{
    if (H != Handle || !FGraphMem) return false;
    const int kind = static_cast<int16_t>(S & 0xFFFFu);
    const int index = static_cast<int>((S >> 16) & 0xFFFFu);
    const auto cls = static_cast<TDataClass>(index & 0xFF);
    const bool clsOk = (index & 0xFF) < static_cast<int>(EnumCount<TDataClass>);
    switch (kind) {
    case 2: FGraphMem->SetUpdateTime(VV); break;
    case 3:
        FGraphMem->SetRelayStatus(VV);
        FRelState = false;
        break;
    case 4: FGraphMem->SetLEDFlags(VV, index); break;
    case 5: FGraphMem->SetRelFlags(VV, index); break;
    case 6: {
        FGraphMem->SetMemValue(VV);
        if (OnGetFreeMem) OnGetFreeMem(this, FGraphMem->GetMaxMemory());
        setContextMenuPolicy(Qt::CustomContextMenu);
        disconnect(this, &QWidget::customContextMenuRequested, nullptr, nullptr);
        connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { FPopPan->popup(mapToGlobal(p)); });
        FToolPanel->setEnabled(true);
        const TMvHardware hw = CMvHardware[static_cast<size_t>(FGraphMem->MvVirtuVer())];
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
        FGraphMem->SetRelCnt(parts.size() > 1 ? StrToIntDef(Trim(parts[1]), 1) : 1);
        const auto& fw = MvVerNum.FW.vaByte;
        FGraphMem->SetLedDisp(fw[0] == 4 || fw[0] == 5 || fw[0] == 7 || fw[1] != 0);
        break;
    }
    case 12: if (clsOk) FGraphMem->SetBackMem(cls, VV); break;
    case 13: FGraphMem->SetRunRec(VV); break;
    case 14: FGraphMem->SetMviCycPhr(VV); break;
    default: break;
    }
    return true;
}

void TMviPanMem::ResizePanel()
{
    if (!FGraphMem) return;
    FGraphMem->resize(std::max(FGraphMem->GetMinWidth(), FScroll->viewport()->width()),
                      std::max(100, FScroll->viewport()->height()));
}

} // namespace mv
