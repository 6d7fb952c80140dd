/*
 * Reads measured data from a device, one class at a time, by requests whose answers arrive later.
 * SetVisuValues has to run first: it builds the widgets and the reader FMviVal, which SetMviClass
 * replaces at a change of class. A start asks for configuration and channel map; once
 * TakeChannelMap accepts the map it requests the first data, and TimerTick then repeats the
 * request for cyclic classes, while recorders are read on demand. SetValueByHdl receives the
 * answers and hands them out by request kind. FAutoData, FInTransfer, FWaitForTran and FLastTime
 * together decide whether a tick may send.
 */
#include "MviPanOnlData.h"

#include "MviClassRecEvt.h"
#include "MviClassReader.h"
#include "MviOnlineCmds.h"
#include "MviGraphTable.h"
#include "MviTabCtrl.h"
#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvIniFile.h"
#include "MvNewFile.h"
#include "MvSettingStr.h"
#include "MvStrLists.h"
#include "MvTimeProgs.h"
#include "MvUiMisc.h"
#include "SysVisuTable.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>

namespace mv {

namespace mv_panonldata_detail {

// Red sits in the lowest byte, then green, then blue: 0x0000FF, the lamp's colour at rest, becomes
// (255, 0, 0), which is red and not blue.
QColor LampQColor(TColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// A whole decimal answer; Def when the text is none.
int32_t AnswerInt(const std::string& Val, int32_t Def)
{
    // The whole trimmed text has to be a number: "12" gives 12, while "12a" stops strtol at the
    // letter and gives Def, as does an empty answer.
    const std::string t = Trim(Val);
    if (t.empty()) return Def;
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    if (end == t.c_str() || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return Def;
    return int32_t(v);
}

} // namespace mv_panonldata_detail

// 0xFFFF is the number MvClassToID gives for a class that the variant does not have.
bool MviVariantHasClass(TVirtuVer VV, TDataClass Cls) { return MvClassToID(Cls, VV) != 0xFFFF; }

// Splits an entry of the form station, colon, name, slash, variant. Without a colon only Stat is
// set, and without a slash VV keeps its default; the slash is searched behind the colon only, so
// one in the station part does no harm.
TMviStatItem MviParseStatItem(const std::string& Item)
{
    TMviStatItem r;
    const size_t colon = Item.find(CColon);
    r.Stat = KennToNr(Item.substr(0, colon));
    if (colon == std::string::npos) return r;
    const std::string rest = Item.substr(colon + 1);
    const size_t slash = rest.find('/');
    r.Name = rest.substr(0, slash);
    if (slash != std::string::npos) r.VV = GetVirtuVerTyp(rest.substr(slash + 1));
    return r;
}

// The timer is only prepared here, not started; the interval of one second holds until
// BtnStartClick sets that of a cyclic class.
TMviPanOnlData::TMviPanOnlData(QWidget* parent) : TMviPanel(parent)
{
    resize(100, 100);
    FTimer = new QTimer(this);
    FTimer->setInterval(1000);
    connect(FTimer, &QTimer::timeout, this, [this] { TimerTick(); });
}

TMviPanOnlData::~TMviPanOnlData() = default;

void TMviPanOnlData::SetVisuValues(const TMviOnlDataStyle& Val, int32_t MonWid, int32_t MonHei)
{
    // Later calls are ignored as a whole, since a second CreateItems would build all widgets
    // again.
    if (FConfigured) return;
    FConfigured = true;
    FVal = Val;
    FMonWid = MonWid;
    FMonHei = MonHei;
    FCurrVer = MvVirtuVer();
    if (Trim(FVal.Ident).empty()) FVal.Ident = "DEFAULT";
    if (Trim(FVal.Sect).empty()) FVal.Sect = "DEFAULT";
    setGeometry(FVal.Po.Left, FVal.Po.Top, FVal.Po.Right - FVal.Po.Left, FVal.Po.Bottom - FVal.Po.Top);
    SetCaption(FVal.CapHin.Cap);
    // A plain reader, so that FMviVal exists while CreateItems runs; SetMviClass below replaces it
    // with the type that fits the class and connects the record callback.
    FMviVal = std::make_unique<TMviVal>(FBinary, FVal.DefCls, MvVerNum);
    FMviVal->SetStatName(StatNam);
    FMviVal->OnGetMessPtr = OnGetMessPtr;
    CreateItems();
    setToolTip(QString::fromStdString(GeneHint()));
    SetMviClass(FVal.DefCls);
    for (auto* t : findChildren<TMviGraphTable*>()) t->SetSpaltenFormat();
}

// Builds the head row, the button bar, the tabs and the splitter from top to bottom, with sizes
// taken from the font. FTabCap must be filled before, because the tabs are made from it.
void TMviPanOnlData::CreateItems()
{
    const QFontMetrics fm(font());
    const int w = std::max(1, fm.horizontalAdvance('#'));
    const int h = std::max(1, fm.height());
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    FPanContainer = new QFrame(this);
    FPanContainer->setFixedHeight(2 * h + 4);
    auto* head = new QHBoxLayout(FPanContainer);
    head->setContentsMargins(2, 1, 2, 1);
    FShape = new QFrame(FPanContainer);
    FShape->setFixedSize(h, h);
    FShape->setAutoFillBackground(true);
    head->addWidget(FShape);
    FComboStat = new QComboBox(FPanContainer);
    FComboStat->setFixedWidth(16 * w);
    connect(FComboStat, &QComboBox::activated, this, [this] { ComboStatChange(); });
    head->addWidget(FComboStat);
    FHeadLay = head;
    FPanCaption = new QLabel(FPanContainer);
    FPanCaption->setAlignment(Qt::AlignCenter);
    head->addWidget(FPanCaption, 1);
    lay->addWidget(FPanContainer);

    FPanInfo = new QFrame(this);
    FPanInfo->setFixedHeight(2 * h + 8);
    auto* bar = new QHBoxLayout(FPanInfo);
    bar->setContentsMargins(2, 1, 2, 1);
    bar->addStretch(1);
    FBarLay = bar;
    FTBMenu = CreateBtnProper(FPanInfo, "Menü", 16, false, nullptr, [] {});
    bar->addWidget(FTBMenu);
    FTBStart = CreateBtnProper(FPanInfo, "Start/Stopp", 74, Offline, nullptr, [this] { BtnStartClick(); });
    bar->addWidget(FTBStart);
    lay->addWidget(FPanInfo);

    FTabClsCtrl = new TMviTabControl(this);
    TMviTabCtrlStyle ts;
    ts.TabCount = int32_t(FTabCap.size());
    for (const auto& c : FTabCap) ts.TabTitle += c + std::string(1, CSepa);
    FTabClsCtrl->SetTabCtrlValues(ts);
    FTabClsCtrl->setFixedHeight(FTabClsCtrl->TabBar()->sizeHint().height());
    // ShowTabs sets FTabFilling while it changes the tabs, so that only a real choice of a tab
    // starts a transfer.
    FTabClsCtrl->OnNewTabIdx = [this](TSender, int32_t n, const std::string& cap) {
        if (!FTabFilling) NewTabClsIdx(n, cap);
    };
    FTabClsCtrl->setEnabled(false);
    lay->addWidget(FTabClsCtrl);

    FSplitter = new QSplitter(Qt::Vertical, this);
    FScroll = new QScrollArea(FSplitter);
    FScroll->setWidgetResizable(false);
    FSplitter->addWidget(FScroll);
    lay->addWidget(FSplitter, 1);
    SetLamp(0x0000FF);
}

void TMviPanOnlData::resizeEvent(QResizeEvent* e)
{
    TMviPanel::resizeEvent(e);
    ResizePanel();
}

// Fills the station list and selects the entry whose identifier equals StatKenn; with no match the
// selection stays where the combo box put it.
void TMviPanOnlData::SetStatList(const std::string& Itm)
{
    if (FVal.ID > 0 && FComboStat) {
        FComboStat->clear();
        int sel = -1;
        for (const auto& it : SplitPanelText(Itm, std::string(1, CSepa))) {
            if (it.empty()) continue;
            FComboStat->addItem(QString::fromStdString(it));
            if (KennToNr(it.substr(0, it.find(CColon))) == StatKenn) sel = FComboStat->count() - 1;
        }
        if (sel >= 0) FComboStat->setCurrentIndex(sel);
    }
    // Called by hand because the combo box is connected by its activated signal, which Qt sends
    // for a user's choice but not for setCurrentIndex.
    ComboStatChange();
}

// Sets the station, name and variant that later requests use. A panel with an ID above 0 takes
// them from the combo box, any other one from its own station.
void TMviPanOnlData::ComboStatChange()
{
    if (FVal.ID > 0 && FComboStat) {
        const TMviStatItem it = MviParseStatItem(FComboStat->currentText().toStdString());
        FCurrStat = it.Stat;
        FCurrName = it.Name;
        FCurrVer = it.VV;
    } else {
        FCurrStat = StatKenn;
        FCurrName = StatNam;
        FCurrVer = MvVirtuVer();
    }
    FNewQtyVal = MviNewQtyVal(FCurrVer);
    SetAvailClasses();
}

// Discards the reader with all it has collected and makes a new one for Cls. The timer stays
// stopped afterwards; for a cyclic class TakeChannelMap starts it again once the device's channel
// map is accepted.
void TMviPanOnlData::SetMviClass(TDataClass Cls)
{
    FTimer->stop();
    FRecEvent.clear();
    FMviVal.reset();
    // The recorder set is tested first here and again for the callback below, so reader type and
    // callback stay in step: recorder records go to MviRecABRecord, those of other classes to
    // MvOneDataRec.
    if (CMvRecABSSet.Contains(Cls))
        FMviVal = std::make_unique<TMviValRecAB>(FBinary, Cls, MvVerNum);
    else if (CMvEvtSet.Contains(Cls))
        FMviVal = std::make_unique<TMviValEvt>(FBinary, Cls, MvVerNum);
    else
        FMviVal = std::make_unique<TMviVal>(FBinary, Cls, MvVerNum);
    if (CMvRecABSSet.Contains(Cls))
        FMviVal->OnMviOneRecord = [this](TMviVal*) { MviRecABRecord(); };
    else
        FMviVal->OnMviOneRecord = [this](TMviVal*) { MvOneDataRec(); };
    FMviVal->OnGetMessPtr = OnGetMessPtr;
    FMviVal->SetStatName(StatNam);
    FMviVal->SetOffline(true);
}

TDataClass TMviPanOnlData::MvClass() const { return FMviVal ? FMviVal->MvCls() : mv_Dum; }

// Turns a tab position into a class by counting the admitted classes in enum order. With classes
// 2, 5 and 9 admitted, n = 1 gives class 5; a position outside the set gives mv_Dum.
// VariantClassTabs and SetTabVisibility count in the same order and must keep doing so.
TDataClass TMviPanOnlData::AdmittedClassAt(int32_t n) const
{
    int32_t i = 0;
    for (size_t c = 0; c < EnumCount<TDataClass>; ++c) {
        if (!FAdmTabCls.Contains(TDataClass(c))) continue;
        if (i++ == n) return TDataClass(c);
    }
    return mv_Dum;
}

// Handle and Kind go into the command so that SetValueByHdl can recognise the answer and tell its
// kind. A false result means that nothing was sent.
bool TMviPanOnlData::SendLine(uint16_t Kind, const std::string& Text)
{
    if (!RequestsPossible()) return false;
    FReadLast = CompleteCmd(Text, int32_t(Handle), Kind);
    OnReqData(this, FCurrStat, FReadLast, TabSheet);
    return true;
}

void TMviPanOnlData::SetLamp(TColor Col)
{
    // The colour is kept even while the lamp widget does not exist yet.
    FLampCol = Col;
    if (!FShape) return;
    QPalette p = FShape->palette();
    p.setColor(QPalette::Window, mv_panonldata_detail::LampQColor(Col));
    FShape->setPalette(p);
}

void TMviPanOnlData::SetPanelInfo(const std::string& Val)
{
    FPanelInfo = Val + " ";
    if (FPanCaption) FPanCaption->setText(QString::fromStdString(FPanelInfo));
}

// More than a getter: each call also passes the status text to Error.
std::string TMviPanOnlData::GetLabText()
{
    const std::string s = FMviVal ? FMviVal->StatusShort() : std::string();
    Error(s, {}, clWindowText);
    return s + " ";
}

void TMviPanOnlData::SetStartCombo(bool CBox, bool Btn, bool Err, const std::string& Info)
{
    if (FTBStart) FTBStart->setText(QString::fromStdString(COnlStartStop[Btn ? 1 : 0]));
    if (FComboStat) FComboStat->setEnabled(CBox);
    // With an empty Info the button text and the combo box still change, but caption and text
    // colour stay as they are.
    if (Info.empty()) return;
    if (FPanInfo) {
        QPalette p = FPanInfo->palette();
        p.setColor(QPalette::WindowText, mv_panonldata_detail::LampQColor(FGlobal.GetColorChange(Err)));
        FPanInfo->setPalette(p);
    }
    SetPanelInfo(Info);
}

// Works as a switch: while cyclic reading runs, a call stops it, otherwise it starts what the
// current tab stands for. Callers that want a certain direction have to look at FAutoData first or
// set it, as NewTabClsIdx and ClsNotReady do.
void TMviPanOnlData::BtnStartClick()
{
    if (!FMviVal || !FTabClsCtrl) return;
    if (FAutoData) {
        FTimer->stop();
        FAutoData = false;
        FTBStart->setVisible(true);
        SetLamp(0x0000FF);
        SetStartCombo(true, false, false, "CLOSED");
        return;
    }
    const int32_t obj = FTabClsCtrl->ObjIndex();
    if (obj >= 0 && obj < FTabClsLen) {
        FInTransfer = true;
        SetMviClass(AdmittedClassAt(obj));
        FTBStart->setVisible(true);
        // A recorder is read once per request, so FAutoData stays false and the station list
        // remains usable. Reference values and harmonic limits are not asked for here.
        if (CMvRecABSSet.Contains(FMviVal->MvCls())) {
            MvNewDataRec(true);
            SetStartCombo(true, false, false, "TRANSFER");
            SetVisibleItms(true);
            FAutoData = false;
            FLastTime = Now();
            if (RequestsPossible()) {
                SendLine(mviInfo, fmt::format("{0}ChNum## *,{0}BSIZE## *", FMviVal->PreFixCmd()));
                SendLine(mviGetConf, FMviVal->ConfStr());
                SendLine(mviGetChMap, FMviVal->MapStr());
                Error("START: %s", {std::string(CMvClsID[FMviVal->MvCls()])}, clWindowText);
            }
        } else {
            MvNewDataRec(false);
            // The station list is locked during cyclic reading, because requests go to FCurrStat
            // and a change would mix two stations in one curve or table.
            SetStartCombo(false, true, false, "TRANSFER");
            SetVisibleItms(false);
            FAutoData = true;
            // MvTmStep counts in seconds, the timer in milliseconds.
            FTimer->setInterval(int(FMviVal->MvTmStep() * 1000));
            FLastTime = Now();
            BasicDataInfo();
        }
        return;
    }
    // The special views follow the class tabs: with FTabClsLen = 12, tab 12 gives kind 1 and tab
    // 14 gives kind 3. The clamp keeps the cast within 1 to 13.
    SetShowKind(TShowKind(std::clamp(obj - FTabClsLen + 1, 1, 13)));
    // Ten seconds in the past makes a request due at the next tick if the class step is shorter
    // than that; the 6 skips the wait for an earlier answer.
    FLastTime = Now() - 10;
    FWaitForTran = 6;
}

// Asks for all that must be known before cyclic data can be read. The data request is not among
// these; it follows from TakeChannelMap. TimerTick calls this again when the reader has counted
// more than three errors.
void TMviPanOnlData::BasicDataInfo()
{
    if (!RequestsPossible() || !FMviVal) return;
    const TVirtuVer vv = FMviVal->MvVirtuVer();
    SendLine(mviInfo, fmt::format("{0}ChNum## *,{0}BSIZE## *", FMviVal->PreFixCmd()));
    SendLine(mviRefValue, MviRefValueCmd(vv));
    SendLine(mviHrmLimit, MviHrmLimitCmd(vv));
    SendLine(mviGetConf, FMviVal->ConfStr());
    SendLine(mviGetChMap, FMviVal->MapStr());
    Error("START: %s", {FMviVal->MvClassName()}, clWindowText);
}

void TMviPanOnlData::NewTabClsIdx(int32_t ANew, const std::string& Inf)
{
    if (ANew < FTabClsLen)
        SetShowKind(shDefault);
    else
        SetShowKind(TShowKind(std::clamp(ANew - FTabClsLen + 1, 1, 13)));
    if (FShowKind == shDefault) {
        // Cleared first, otherwise BtnStartClick would take the call as a stop and not start the
        // new class.
        FAutoData = false;
        BtnStartClick();
    } else {
        FLastTime = Now() - 10;
        FWaitForTran = 6;
        // A special view keeps the present reader and needs no new configuration, so the timer
        // starts at once and the first tick is run directly instead of after one interval.
        FTimer->start();
        TimerTick();
    }
    SetPanelInfo(Inf);
}

// Sends at most one step of the dialogue per tick: the poll after a soft trigger, a new start
// after errors, or the next data request.
void TMviPanOnlData::TimerTick()
{
    if (!FMviVal) return;
    const bool rec = CMvRecABSSet.Contains(FMviVal->MvCls());
    // A recorder start leaves FAutoData false, so for recorders ticks get past this line only
    // while FMvAICheck watches a soft trigger.
    if ((FInTransfer || !FAutoData) && !FMvAICheck && rec) return;
    if (Now() - FLastTime <= double(FMviVal->MvTmStep())) return;
    if (RequestsPossible()) {
        // FLastTime is left alone here, so once the class step has passed, each further tick
        // polls; FMvAbsCnt counts the polls for the limit in SetValueByHdl.
        if (FMvAICheck) {
            ++FMvAbsCnt;
            SendLine(mviAftSoftTrg, fmt::format("{}AbsIndex# {}", FMviVal->PreFixCmd(),
                                                MvClassToID(FMviVal->MvCls(), FCurrVer)));
        } else if (FMviVal->ErrCount() > 3) {
            BasicDataInfo();
        } else if (FInTransfer && FWaitForTran < 6) {
            // An answer is still due. Sending sets the counter to 0, six ticks raise it to 6, and
            // the one after them sends again, so a lost answer does not stop the reading for good.
            ++FWaitForTran;
        } else {
            const TMvHardware hw = FMviVal->MvHardware();
            const TVirtuVer vv = FMviVal->MvVirtuVer();
            // Only these two hardware types get the requests of the special views; otherwise the
            // normal class data are read, even with such a view selected.
            if ((hw == hwMvUU || hw == hwMvUI) && FShowKind != shDefault) {
                if (FShowKind == shVecUI || FShowKind == shVec_U2)
                    SendLine(mviVectDiag, MviVectorCmd(vv, FShowKind));
                else if (FShowKind == shLoadFlow)
                    SendLine(mviLoadFlow, MviLoadFlowCmd(vv));
                else
                    SendLine(mviHarmonics, MviHarmonicsCmd(vv, FShowKind));
            } else {
                SendLine(mviGetData, FMviVal->ReadStr());
            }
            SetLamp(CColYellowLime[0]);
            FLastTime = Now();
            FWaitForTran = 0;
        }
    }
    if (FPanInfo) FPanInfo->setEnabled(true);
    FInTransfer = true;
}

// False means that the answer belongs to another panel. An answer for this one returns true even
// if its kind is unknown or no reader exists.
bool TMviPanOnlData::SetValueByHdl(const std::string& Val, uint64_t H, uint64_t S)
{
    if (H != Handle) return false;
    FromStat = true;
    if (!FMviVal) return true;
    const bool rec = CMvRecABSSet.Contains(FMviVal->MvCls());
    // The request kind sits in the low byte of S; the bits above it are ignored here.
    switch (uint16_t(S & 0xFF)) {
    case mviSoftTrg:
        FMvAbsIndex = mv_panonldata_detail::AnswerInt(Val, -1);
        // The device took no trigger: nothing to wait for.
        if (FMvAbsIndex < 0) SoftTriggerFailed(FMvAbsIndex);
        break;
    case mviAftSoftTrg: {
        FRecEvent.clear();
        const int32_t id = mv_panonldata_detail::AnswerInt(Val, -1);
        SetPanelInfo(fmt::format("SOFT-TRIGGER: {}/{}", id, FMvAbsCnt));
        // An answer that is no index would keep the watch polling for ever.
        if (id < 0) {
            SoftTriggerFailed(id);
            break;
        }
        // The watch goes on until the device reports an index above that of the trigger: after a
        // trigger at 41, the answer 41 polls again and 42 ends it. The count ends it too, at the
        // first answer with FMvAbsCnt above 20.
        FMvAICheck = id <= FMvAbsIndex && FMvAbsCnt <= 20;
        if (FMvAICheck)
            FTimer->start();
        else
            FTimer->stop();
        break;
    }
    case mviInfo:
        SetTabVisibility(Val);
        break;
    case mviBinChn:
        FBinChn = Val;
        break;
    case mviRefValue:
        SetReferenceInfo(Val);
        SetLamp(CColYellowLime[1]);
        break;
    case mviHrmLimit:
        SetHarmLimits(Val);
        SetLamp(CColYellowLime[1]);
        break;
    case mviVectDiag:
        SetVectorInfo(Val);
        SetLamp(CColYellowLime[1]);
        break;
    case mviLoadFlow:
        SetLoadFlow(Val);
        SetLamp(CColYellowLime[1]);
        break;
    case mviHarmonics:
        SetHarmonicInfo(Val);
        SetLamp(CColYellowLime[1]);
        break;
    case mviGetConf:
        // A configuration that cannot be read ends the start, since the channel map and data build
        // on it.
        if (!FMviVal->AnalyseConfig(Val, !rec)) ClsNotReady();
        break;
    case mviGetChMap:
        TakeChannelMap(Val);
        break;
    case mviGetData:
        TakeData(Val);
        break;
    default:
        break;
    }
    return true;
}

// Returns the tabs of the classes that the variant knows and notes these classes in FAvailCls. j
// counts the admitted tabs, l only the shown ones, and Def is in terms of l: with three tabs, the
// first unknown to the variant and the third current, the result is {1, 2} and Def = 1. A current
// class that is not shown leaves Def at 0.
TByteSet TMviPanOnlData::VariantClassTabs(int32_t& Def)
{
    FAvailCls = TDataClsSet{};
    TByteSet shown;
    int32_t j = 0, l = 0;
    Def = 0;
    for (size_t c = 0; c < EnumCount<TDataClass>; ++c) {
        const TDataClass cls = TDataClass(c);
        if (!FAdmTabCls.Contains(cls)) continue;
        if (MviVariantHasClass(FCurrVer, cls)) {
            FAvailCls.Include(cls);
            shown.Include(uint8_t(j));
            if (cls == MvClass()) Def = l;
            ++l;
        }
        ++j;
    }
    return shown;
}

void TMviPanOnlData::ShowTabs(const TByteSet& Tabs, int32_t Def)
{
    // Filling the tabs moves the current tab; that is no choice of the user.
    FTabFilling = true;
    FTabClsCtrl->SetVisibleTabs(Tabs, Def);
    FTabFilling = false;
}

void TMviPanOnlData::SoftTriggerFailed(int32_t Answer)
{
    FMvAICheck = false;
    FTimer->stop();
    const std::string msg = fmt::format("SOFT-TRIGGER: {}/{} ERROR", Answer, FMvAbsCnt);
    Error(msg, {}, FGlobal.GetColorRed());
    SetPanelInfo(msg);
}

void TMviPanOnlData::ClsNotReady()
{
    // Comes before the message because stopping writes CLOSED into the caption, which would
    // otherwise cover the error.
    if (FAutoData) BtnStartClick();
    const std::string msg = fmt::sprintf(SClsNotReady, FMviVal ? FMviVal->MvClassName() : std::string());
    Error(msg, {}, FGlobal.GetColorRed());
    SetPanelInfo(msg);
}

// Takes the answer to the mviInfo request: channel counts in the first line, buffer sizes in the
// second, one field per class number. A class tab is shown only if the variant knows the class and
// both fields are above 0. Class number 3 is looked up as field 2.
void TMviPanOnlData::SetTabVisibility(const std::string& Val)
{
    const size_t p = Val.find("\r\n");
    const std::string chn = Val.substr(0, p);
    const std::string bsz = p == std::string::npos ? std::string() : Val.substr(p + 2);
    TByteSet shown;
    int32_t j = 0, l = 0, def = 0;
    for (size_t c = 0; c < EnumCount<TDataClass>; ++c) {
        const TDataClass cls = TDataClass(c);
        if (!FAdmTabCls.Contains(cls)) continue;
        if (MviVariantHasClass(FCurrVer, cls)) {
            // A class number of 0 or below names no field.
            const int32_t id = int32_t(MvClassToID(cls, FCurrVer)) - 1;
            if (id >= 0 && IntFromPos(chn, id, 0) > 0 && IntFromPos(bsz, id, 0) > 0) {
                shown.Include(uint8_t(j));
                if (FMviVal && cls == FMviVal->MvCls()) def = l;
                ++l;
            }
        }
        ++j;
    }
    // The special views do not depend on the counts and are added at the end; def counts class
    // tabs only.
    shown += FSpecDisp;
    ShowTabs(shown, def);
}

// The last step of a start: checks the map, prepares the display and sends the first data request.
// Each failed check ends in ClsNotReady or its message, with no request sent.
void TMviPanOnlData::TakeChannelMap(const std::string& Val)
{
    if (!FMviVal->AnalyseChMap(Val) || !FMviVal->AllocSymByID()) {
        ClsNotReady();
        return;
    }
    const bool rec = CMvRecABSSet.Contains(FMviVal->MvCls());
    const bool active = FMviVal->ChNum() >= 1 && FMviVal->BSize() >= 1 && FMviVal->NI() >= 0;
    // The timer runs for cyclic classes only; a recorder waits for the user's next choice.
    if (active && !rec)
        FTimer->start();
    else
        FTimer->stop();
    if (!active) {
        ClsNotReady();
        return;
    }
    SymbToVisuItem();
    DisplayParamsFromFile();
    if (rec) {
        SetComboItems(int32_t(FMviVal->AI()), FMviVal->IdxCount(), FMviVal->FirstTS().TSLoc, FMviVal->LastTS().TSLoc);
        // Index 0 is the newest record, the same one that SetComboItems has just selected as the
        // last entry.
        FMviVal->SetNextIndex(0);
    }
    if (RequestsPossible() && FMviVal->MvClsRdy()) {
        SendLine(mviGetData, FMviVal->ReadStr());
        // The button bar is locked while the first answer is due; TakeData unlocks it when values
        // arrive, and a later tick does so too.
        FPanInfo->setEnabled(false);
        SetLamp(CColYellowLime[0]);
        FInTransfer = true;
    } else {
        SetPanelInfo(fmt::sprintf(SClsNotReady, FMviVal->MvClassName()));
    }
}

void TMviPanOnlData::TakeData(const std::string& Val)
{
    const bool rec = CMvRecABSSet.Contains(FMviVal->MvCls());
    const int32_t n = FMviVal->AnalyseValues(Val);
    if (n > 0) {
        // A cyclic class is free for the next request at once; for a recorder the flag stays set.
        FInTransfer = rec;
        FLastTime = Now();
        FPanInfo->setEnabled(true);
        SetLamp(CColYellowLime[1]);
    } else if (FMviVal->ErrCount() > 3) {
        SetPanelInfo("ERROR");
    }
}

// Lists IC records in rising order, with AI as the number of the last: AI = 120 and IC = 4 give
// 117 to 120. Only the first and last times are known here, so those between get the placeholder
// CClickMore until SetComboRecVal fills in the time. With a single record LT is shown.
void TMviPanOnlData::SetComboItems(int32_t AI, int32_t IC, int64_t FT, int64_t LT)
{
    if (!FComboRec) return;
    FComboRec->clear();
    for (int32_t j = 0; j < IC; ++j) {
        std::string t = CClickMore;
        if (j == 0) t = TMvTimeProgs::NovaTS_to_StrMilSec(FT);
        if (j == IC - 1) t = TMvTimeProgs::NovaTS_to_StrMilSec(LT);
        FComboRec->addItem(QString::fromStdString(fmt::format("{}: {}", AI + j - IC + 1, t)));
    }
    FComboRec->setCurrentIndex(FComboRec->count() - 1);
}

void TMviPanOnlData::SetComboRecVal(int32_t Idx, int64_t Tim)
{
    if (!FComboRec) return;
    for (int i = 0; i < FComboRec->count(); ++i) {
        const std::string t = FComboRec->itemText(i).toStdString();
        // Entries are found by their leading number, not by position. INT32_MIN as default keeps
        // an entry without a readable number from matching an ordinary index.
        if (mv_panonldata_detail::AnswerInt(t.substr(0, t.find(':')), INT32_MIN) != Idx) continue;
        FComboRec->setItemText(i, QString::fromStdString(fmt::format("{}: {}", Idx, TMvTimeProgs::NovaTS_to_StrMilSec(Tim))));
        FComboRec->setCurrentIndex(i);
        return;
    }
}

void TMviPanOnlData::ComboRecChange()
{
    if (!FComboRec || !FMviVal || FComboRec->currentIndex() < 0) return;
    // The list ends with the newest record but the reader counts back from it: of four entries,
    // the last gives 0 and the second gives 4 - 1 - 1 = 2.
    FMviVal->SetNextIndex(FComboRec->count() - FComboRec->currentIndex() - 1);
    if (!RequestsPossible()) return;
    SendLine(mviGetData, FMviVal->ReadStr());
    FPanInfo->setEnabled(false);
    SetLamp(CColYellowLime[0]);
    FInTransfer = true;
    MvNewDataRec(CMvRecABSSet.Contains(FMviVal->MvCls()));
    SetStartCombo(true, false, false, "TRANSFER");
}

// Switching on asks for a file name and writes the header lines; switching off just ends the
// writing. Setting the same value again does nothing, so a running file gets no second header.
void TMviPanOnlData::SetFileFlag(bool Val)
{
    if (Val == FFileFlag) return;
    // Must be set before the header is written, because WriteToFile drops each line while the flag
    // is off. It also drops them when the file name is empty.
    FFileFlag = Val;
    if (!Val) return;
    if (OnFileSaveDlg) {
        TFileExtSet kinds;
        kinds.Include(fiCSV);
        kinds.Include(fiCFG);
        kinds.Include(fiTXT);
        FFileName = OnFileSaveDlg(this, kinds, fiCSV, FFileName);
    }
    WriteToFile("DATE=" + DateTimeToStr(PcNow ? PcNow() : TM.Now(), UserFormatSettings()));
    WriteToFile(fmt::format("HANDLE={}", FMviVal ? FMviVal->MvStatHdl() : 0));
    if (FMviVal) WriteToFile(FMviVal->SymbStr());
}

void TMviPanOnlData::WriteToFile(const std::string& Val)
{
    if (!FFileFlag || FFileName.empty()) return;
    // Through the append door: a link or anything but a regular file at the name is refused.
    // A line that does not fit (a full disk) is left out whole; one message when writing starts
    // to fail, not one per line (a failure thrown from here would end the program).
    int err = 0;
    const bool ok = AppendFileBytes(FFileName, Val + "\r\n", 0666, nullptr, &err);
    if (!ok && !FWriteFailed) Error("%s", {WriteFailureText(FFileName, err)}, clRed);
    // A successful write clears the mark, so that a later failure is reported again.
    FWriteFailed = !ok;
}

// Not a plain query: it acts like a click on the start button and can therefore also stop the
// reading. The text is empty because the commands go out through SendLine.
std::string TMviPanOnlData::GetReadCmd()
{
    BtnStartClick();
    return {};
}

void TMviPanOnlData::WriteToIni(TMvIniFile& MI) const { MI.WriteString(FVal.Sect, FVal.Ident, Caption()); }

void TMviPanOnlData::ReadFromIni(const TMvIniFile& MI)
{
    // The stored caption is filtered to the permitted characters and then taken only if it equals
    // the present one apart from upper and lower case. The comparison runs in QString so that
    // letters beyond ASCII are folded as well.
    const std::string s = KeepCharSet(MI.ReadString(FVal.Sect, FVal.Ident, Caption()), CDefTxtFilter);
    if (QString::fromStdString(s).compare(QString::fromStdString(Caption()), Qt::CaseInsensitive) == 0) SetCaption(s);
}

std::string TMviPanOnlData::GetValueByID(int32_t ID) const { return ID == FVal.ID ? Caption() : std::string(); }

std::string TMviPanOnlData::GetPrintStr() const
{
    if (!FMviVal) return {};
    return fmt::format("[{}] Hdl:{} ChNum:{} BSize:{}", CMvClassLongName[FMviVal->MvCls()], FMviVal->MvClsHdl(),
                       FMviVal->ChNum(), FMviVal->BSize());
}

// In development mode the hint also names the section and key under which WriteToIni stores the
// caption.
std::string TMviPanOnlData::GeneHint() const
{
    const std::string cls = ClassNameOf(*this);
    if (Develop()) return fmt::format("{};{};{};{}", cls, Handle, FVal.Sect, FVal.Ident);
    return fmt::format("{};{}", cls, Handle);
}

// Joins station and class into one name, so each pair has its own section; without a reader the
// class part is that of mv_Dum.
std::string TMviPanOnlData::SectionName() const
{
    return NrToKennEmpty(FCurrStat, '_') + std::string(CMvClsID[MvClass()]);
}

} // namespace mv

#include "moc_MviPanOnlData.cpp"
