/*
 * Builds the control strip and menu shared by the class setup panels and carries out their common
 * actions. Derived panels supply the command texts; SendBtnClick and the menu actions pass them
 * through HandOver to the host. FBSize and FFType hold the device's values, and a label changes
 * colour while its control differs from them. SetVirtuVer and the class must be set before
 * commands are composed, and CreateItems before the controls are used; most methods tolerate
 * controls that do not exist yet.
 */
#include "MviPanClsSetup.h"

#include "MvNewFile.h"
#include "MviClassConvert.h"
#include "MviFSpinEdit.h"
#include "MviGrids.h"
#include "MviPanButton.h"
#include "MviPanelAlign.h"
#include "MvDisplayText.h"
#include "MvFailureCause.h"
#include "MvGlobalInfo.h"
#include "MvIniFile.h"
#include "MvIniHelpers.h"
#include "MvTblName.h"
#include "MvUiMisc.h"
#include "SysVisuTable.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cerrno>
#include <fmt/format.h>

#include <cmath>

namespace mv {

// The position in this list is the menu tag: SetImage looks entries up by it, and the cm constants
// must agree with it. Separators take a position too, so inserting or moving an entry shifts the
// tags behind it.
const std::vector<TImgCapHint>& CClsMenuCapt()
{
    static const std::vector<TImgCapHint> items = {
        {-1, "Setzen Kanal-Zuordnung", ""},  {6, "Löschen Kanal-Zuordnung", ""},  {1, "Messgrößenliste kopieren", ""},
        {-1, "-", ""},                       {74, "Aufzeichnung Start/Stop", ""}, {-1, "Daten löschen", ""},
        {5, "Datenklasse entfernen", ""},    {-1, "-", ""},                       {11, "Profil laden (Lokal)", ""},
        {12, "Profil speichern (Lokal)", ""}};
    return items;
}

namespace mv_panclssetup_detail {

void PaintLabel(QLabel* l, bool changed)
{
    if (!l) return;
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, ToQColor(FGlobal.GetColorChange(changed)));
    l->setPalette(p);
}

} // namespace mv_panclssetup_detail

using namespace mv_panclssetup_detail;

TMviPanClsSetup::TMviPanClsSetup(QWidget* parent) : TMviPanel(parent) {}

TMviPanClsSetup::~TMviPanClsSetup() = default;

void TMviPanClsSetup::SetVirtuVer(TVirtuVer V)
{
    TMviPanel::SetVirtuVer(V);
    FMvHardware = CMvHardware[V];
    FPreCommand = std::string(CMvPrefix);
}

int32_t TMviPanClsSetup::ClassNumber(TDataClass cls) const
{
    const uint16_t id = MvClassToID(cls, FMvVirtuVer);
    // The marker 0xFFFF becomes -1; a plain cast would give 65535, which looks like a real class
    // number.
    return id == 0xFFFF ? -1 : static_cast<int32_t>(id);
}

std::string TMviPanClsSetup::ShortName() const
{
    return GeneClsShortName(FMvClass, FMvHardware);
}

std::string TMviPanClsSetup::ClassLongName() const
{
    return std::string(CMvClassLongName[FMvClass]);
}

std::string TMviPanClsSetup::L0(std::string_view payload) const
{
    return DevCmdLine(Handle, 0, payload);
}

void TMviPanClsSetup::CreateItems()
{
    if (FPanContainer) return;  // built once
    // Sizes follow the font: a height of 16 gives 36.8, cut to 36, so the combo box gets at least
    // 108 pixels, the spin box 72 and the status shape 18.
    const int THei = static_cast<int>(QFontMetrics(font()).height() * 2.3);
    // Made before the menu button, which takes it as its popup. MenuPanClick is virtual, so a
    // choice reaches the derived panel first.
    FPopPan = CreatePopUpProper(CClsMenuCapt(), [this](int tag) { MenuPanClick(tag); });

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    FPanContainer = CreatePanelProp(this, 0);
    FPanContainer->setFixedHeight(THei);
    v->addWidget(FPanContainer);
    auto* h = new QHBoxLayout(FPanContainer);
    h->setContentsMargins(4, 2, 4, 2);

    FComboFType = CreateComboProper(FPanContainer, 0, 0, 3 * THei, {CPanRecord.begin(), CPanRecord.end()}, nullptr);
    QObject::connect(FComboFType, &QComboBox::currentIndexChanged, this, [this] { ComboFTypeChange(); });
    FLabFType = CreateLabProp(FPanContainer, FComboFType, Qt::AlignVCenter | Qt::AlignLeft, 0, 0, "___ Modus");
    FLabFType->setContentsMargins(0, 0, 0, 0);
    FSpinBSize = CreateSpinProper(FPanContainer, 2 * THei, [this] { FSpinBSizeChange(); });
    FSpinBSize->setFixedWidth(2 * THei);
    // The text depends on FMvClass at this moment. The strip is built once, so a later change of
    // class does not alter it.
    FLabBSize = CreateLabProp(FPanContainer, FSpinBSize, Qt::AlignVCenter | Qt::AlignLeft, 0, 0,
                              CRecPoints[CMvRecABSSet.Test(FMvClass) ? 1 : 0]);
    FLabBSize->setContentsMargins(0, 0, 0, 0);
    FTBMenu = CreateBtnProper(FPanContainer, "Menü", 16, false, FPopPan, nullptr);
    QObject::connect(FTBMenu, &QToolButton::clicked, FTBMenu, [b = FTBMenu] { b->showMenu(); });
    FTBSend = CreateBtnProper(FPanContainer, "Senden", 47, Offline, nullptr, [this] { SendBtnClick(); });
    FShpRun = new TPanelShape(FPanContainer);
    FShpRun->setToolTip(QStringLiteral("Status recording"));
    FShpRun->setFixedSize(THei / 2, THei / 2);
    // right-justified, cut at its end when the strip is too narrow
    auto* mem = new TElidedLabel(FPanContainer);
    // ShowMemoryLine finds the label by this name; the two strings must match.
    mem->setObjectName("memoryLine");
    mem->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // The controls keep their size; the memory line takes what is left.
    for (QWidget* w : {static_cast<QWidget*>(FLabFType), static_cast<QWidget*>(FLabBSize)})
        w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    FComboFType->setMinimumWidth(std::max(3 * THei, FComboFType->sizeHint().width()));
    // Ignored drops the text's own width from the layout, so a long line cannot force the panel
    // wider.
    mem->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(FLabFType);
    h->addWidget(FComboFType);
    h->addSpacing(6);
    h->addWidget(FLabBSize);
    h->addWidget(FSpinBSize);
    if (QWidget* ud = FSpinBSize->UpDownCtl()) {
        ud->setFixedWidth(17);
        h->addWidget(ud);
    }
    // FLabBSize already names the field, so the spin box's own label is not shown.
    FSpinBSize->Label()->hide();
    h->addSpacing(6);
    h->addWidget(FTBMenu);
    h->addWidget(FTBSend);
    h->addSpacing(6);
    h->addWidget(FShpRun);
    h->addWidget(mem, 1);
    // Colours the new shape from the stored flag, which may have been set before the shape
    // existed.
    SetRunRec(FRunRec);

    setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(this, &QWidget::customContextMenuRequested, this,
                     [this](const QPoint& pt) { FPopPan->popup(mapToGlobal(pt)); });
    setAttribute(Qt::WA_AlwaysShowToolTips, true);
}

// Returns false when there is no receiver or the text is empty, so callers can post their
// notification only after a request was really passed on.
bool TMviPanClsSetup::HandOver(const std::string& text)
{
    if (!CanHandOver() || text.empty()) return false;
    return Request(text);
}

// Asks for the opposite of the last known recording state. FRunRec itself stays unchanged until an
// answer calls SetRunRec, so the shape does not run ahead of the device.
void TMviPanClsSetup::ActValRunRec()
{
    const std::string s = fmt::format(fmt::runtime(CMviSetRunRec), Handle, FMvClsID, FRunRec ? 0 : 1, FMvClsID);
    if (HandOver(s)) PostMainMessage(FMvClass);
}

void TMviPanClsSetup::ActClearMemory()
{
    const std::string s = L0("SysOpen") + std::string(CParaCrLf) + L0(fmt::format("MviBRESET# {}", FMvClsID));
    if (HandOver(s)) PostMainMessage(FMvClass);
}

void TMviPanClsSetup::ActDeacivateClass()
{
    // Checked up front because the notification at the end is posted whatever HandOver returns.
    if (!CanHandOver()) return;
    const std::string crlf(CParaCrLf);
    std::string s = L0("SysOpen") + crlf;
    s += L0(fmt::format("{}BOpen# {}", FPreCommand, FMvClsID)) + crlf;
    // A block size of 0 is what takes the class out of use. The read at the end then brings the
    // new size back to the panel.
    s += L0(fmt::format("{}BSize {}={}", FPreCommand, FMvClsID, 0)) + crlf;
    s += L0(fmt::format("{}BClose", FPreCommand)) + crlf;
    s += GetReadCmd();
    HandOver(s);
    PostMainMessage(FMvClass);
}

TColor TMviPanClsSetup::GetLEDColor(bool Val) const
{
    return Val ? TColor(65280) : FGlobal.GetColorRedGreen(false);
}

void TMviPanClsSetup::SetMemory(uint32_t Val)
{
    FMaxFreeMem = Val;
    // The new limit can change whether the current need fits, so the memory line is computed and
    // coloured again.
    CalculateMemory();
}

void TMviPanClsSetup::SetImage(const std::vector<QIcon>* Img)
{
    // The menu is created before the buttons, so without it there are no buttons to set icons on
    // either.
    if (!FPopPan) return;
    const auto icon = [Img](int i) {
        // A null list or an index outside it gives an empty icon, and the buttons below then fall
        // back to text only.
        return Img && i >= 0 && i < static_cast<int>(Img->size()) ? (*Img)[static_cast<size_t>(i)] : QIcon();
    };
    for (const auto& [b, i] : {std::pair{FTBMenu, 16}, std::pair{FTBSend, 47}}) {
        b->setIcon(icon(i));
        b->setToolButtonStyle(b->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    }
    for (QAction* a : FPopPan->actions()) {
        const int tag = a->data().toInt();
        if (tag >= 0 && tag < static_cast<int>(CClsMenuCapt().size())) a->setIcon(icon(CClsMenuCapt()[static_cast<size_t>(tag)].Img));
    }
}

TShortClsRec TMviPanClsSetup::GetShortClsRec()
{
    TShortClsRec r;
    r.Cls = FMvClass;
    // A negative need is raised to 0 before the cast, since -1 would turn into 4294967295.
    // CalculateMemory also refreshes the memory line as a side effect.
    r.Size = static_cast<uint32_t>(std::max<int64_t>(0, CalculateMemory()));
    r.BSize = FSpinBSize ? FSpinBSize->ValInt() : 0;
    r.ChNum = FLastLstCnt;
    return r;
}

void TMviPanClsSetup::SetRunRec(bool Val)
{
    // Stored even without a shape, so that CreateItems can show it later.
    FRunRec = Val;
    if (!FShpRun) return;
    static_cast<TPanelShape*>(FShpRun)->SetBrushColor(ToQColor(GetLEDColor(Val)));
}

void TMviPanClsSetup::SetRunSrc(int32_t Val)
{
    if (!FComboRunSrc) return;
    // Set before the index, so a change signal already compares with the new value and does not
    // mark the label.
    FRunSrc = Val;
    FComboRunSrc->setCurrentIndex(Val);
    // Called directly as well, because Qt sends no change signal when the index stays the same.
    ComboRunSrcChange();
}

void TMviPanClsSetup::SendBtnClick()
{
    // Without a sink the write would still post its notification for nothing sent.
    if (!CanHandOver()) return;
    // Two separate requests, the class block first. If GetWriteCmd finds no change, its empty text
    // is dropped and the additional text is still sent.
    HandOver(GetWriteCmd(false));
    HandOver(GetWriteAdd(false));
}

void TMviPanClsSetup::ComboFTypeChange()
{
    if (FComboFType) PaintLabel(FLabFType, FComboFType->currentIndex() != FFType);
}

void TMviPanClsSetup::FSpinBSizeChange()
{
    if (!FSpinBSize) return;
    // Marks the label while the edited size differs from the reported one; setting the old value
    // again clears the mark.
    PaintLabel(FLabBSize, FSpinBSize->ValInt() != FBSize);
    CalculateMemory();
}

void TMviPanClsSetup::ComboRunSrcChange()
{
    if (FComboRunSrc) PaintLabel(FLabRunSrc, FComboRunSrc->currentIndex() != FRunSrc);
}

void TMviPanClsSetup::EnableMenuTag(int tag, bool on)
{
    if (!FPopPan) return;
    for (QAction* a : FPopPan->actions())
        if (a->data().toInt() == tag) a->setEnabled(on);
}

void TMviPanClsSetup::ShowMemoryLine(int64_t need, const std::string& line)
{
    // Kept even if the strip is not built yet.
    FMemLine = line;
    if (!FPanContainer) return;
    auto* mem = FPanContainer->findChild<QLabel*>("memoryLine");
    if (!mem) return;
    mem->setText(QString::fromStdString(line));
    // The label may cut its text, so the tooltip carries the full line.
    mem->setToolTip(mem->text());
    QPalette p = mem->palette();
    // Testing for a positive need first keeps a negative value from becoming huge in the cast. A
    // need equal to the free memory still fits: 4096 of 4096 is not marked, 4097 is.
    p.setColor(QPalette::WindowText, ToQColor(FGlobal.GetColorChange(need > 0 && static_cast<uint64_t>(need) > FMaxFreeMem)));
    mem->setPalette(p);
}

void TMviPanClsSetup::ClassMenuAction(int tag)
{
    switch (tag) {
    case cmRunRec:
        // The question names the action, not the state: "Stopp" while recording runs, "Start"
        // otherwise.
        if (AskYesNo(CStartStop[FRunRec ? 1 : 0] + AreYouSureText())) ActValRunRec();
        break;
    case cmClearData:
        if (AskYesNo(MyFormat(SMemClear, ClassLongName()) + AreYouSureText())) ActClearMemory();
        break;
    case cmDeactivate:
        if (AskYesNo(MyFormat(SClsDeactive, ClassLongName()) + AreYouSureText())) ActDeacivateClass();
        break;
    case cmLoadProfile: {
        if (!OnGetFileOpenDlg) break;
        FFileName = OnGetFileOpenDlg(this, TFileExtSet{fiMvi, fiTXT}, fiMvi, FFileName);
        // An empty name means no file was chosen.
        if (FFileName.empty()) break;
        const TMvIniFile MI(FFileName);
        // Runs the derived panel's reader, and no command is sent from here; the loaded settings
        // reach the device with the next send.
        ReadFromIni(MI);
        break;
    }
    case cmSaveProfile: {
        if (!OnGetFileSaveDlg) break;
        FFileName = OnGetFileSaveDlg(this, TFileExtSet{fiMvi, fiTXT}, fiMvi, FFileName);
        if (FFileName.empty()) break;
        TMvIniFile MI(FFileName);
        WriteToIni(MI);
        // A profile that did not reach the disk must not pass for saved.
        if (!MI.UpdateFile()) Error("Profil '%s' kann nicht gespeichert werden: %s", {FFileName, WriteFailureCauseAt(errno, FFileName)}, clRed);
        break;
    }
    // Tags without a case, such as cmSetChannels, do nothing here; a panel that offers them has to
    // handle them in MenuPanClick.
    default: break;
    }
}

void TMviPanClsSetup::WriteStripToIni(TMvIniFile& MI, const std::string& sect) const
{
    // Clears the section so no old keys remain. Anything a panel adds to the same section must
    // therefore be written after this call.
    EmptyIniSection(MI, sect);
    MI.WriteInteger(sect, "BSIZE", FSpinBSize ? FSpinBSize->ValInt() : 0);
    MI.WriteInteger(sect, "FTYPE", FComboFType ? FComboFType->currentIndex() : 0);
}

void TMviPanClsSetup::ReadStripFromIni(const TMvIniFile& MI, const std::string& sect)
{
    // Missing keys load as 0. FBSize and FFType are left alone, so loaded values that differ from
    // the device show as changes.
    if (FSpinBSize) FSpinBSize->SetValInt(MI.ReadInteger(sect, "BSIZE", 0));
    if (FComboFType) FComboFType->setCurrentIndex(MI.ReadInteger(sect, "FTYPE", 0));
}

TMviGridCols* TMviPanClsSetup::FindColTbl(QWidget* Ctrl)
{
    return FindPanelTbl<TMviGridCols>(Ctrl);
}

} // namespace mv

#include "moc_MviPanClsSetup.cpp"
