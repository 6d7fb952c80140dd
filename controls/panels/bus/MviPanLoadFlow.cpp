/*
 * Builds the two-tab panel and runs the exchange with the device behind it. Queries leave through
 * OnReqData or as the text of GetReadCmd, each tagged with a TCmdTyp, and SetValueByHdl sorts the
 * answers by that tag. A program-list answer goes through ApplyPProgs into the controls and
 * decides FValidProgs; while that flag is false, value answers are dropped and the timer is
 * stopped. Value answers go through AnalyseBVaris into the graph, and FInTransfer keeps the timer
 * from asking again before the last answer is in. FFirstTrans marks the first value answer after a
 * send, the one that also carries the limits into the graph.
 */
#include "MviPanLoadFlow.h"

#include "MvDateTime.h"
#include "MvDisplayText.h"
#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "MvStrLists.h"
#include "MviGraphLoadPredict.h"
#include "MviGrids.h"
#include "MviTabCtrl.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <charconv>
#include <cmath>

namespace mv {

namespace mv_panloadflow_detail {

// A number with "." as decimal point, whatever the locale; 0 when it does not read.
double LoadFlowNumber(std::string_view s)
{
    // from_chars takes no leading plus sign, so it is stepped over: "+12.5" gives 12.5. The whole
    // text must be used up, so "12,5" stops at the comma and gives 0. The isfinite test is needed
    // because from_chars also reads "inf" and "nan".
    const std::string t = Trim(s);
    double v = 0;
    const char* b = t.data();
    const char* e = t.data() + t.size();
    if (!t.empty() && *b == '+') ++b;
    auto [p, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || p != e || !std::isfinite(v)) return 0;
    return v;
}

// Lowers A to Z and nothing else, so the bytes of umlauts stay as they are and the result does not
// depend on the locale.
std::vector<std::string> LowerLines(std::string_view text)
{
    std::vector<std::string> out = TextLines(text);
    for (auto& l : out)
        for (char& c : l)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Without a ";" find returns npos and substr gives the whole text, so "8;3" and "8" both yield
// "8".
std::string FirstField(const std::string& s) { return s.substr(0, s.find(';')); }

// The range is set before the value because a spin box clamps its value to the range in force,
// which is 0 to 99 at first. A width of 0 or less leaves the size alone.
QSpinBox* LoadFlowSpin(QWidget* parent, int left, int top, int width, int min, int max, int step, int pos)
{
    auto* s = new QSpinBox(parent);
    s->setRange(min, max);
    s->setSingleStep(step);
    s->setValue(pos);
    s->move(left, top);
    if (width > 0) s->resize(width, s->sizeHint().height());
    return s;
}

} // namespace mv_panloadflow_detail

// The timer is made here and not in CreateItems, so SetTimerOn and the destructor can use it
// before the controls exist. It does not run yet; a value answer or the Start/Stopp button starts
// it.
TMviPanLoadFlow::TMviPanLoadFlow(QWidget* parent) : TMviBusPanel(parent)
{
    FTimer = new QTimer(this);
    FTimer->setInterval(3000);
    connect(FTimer, &QTimer::timeout, this, [this] { TimerTimer(); });
}

// The timer is a child of the panel and is deleted later by the QObject base; stopping it here
// keeps a tick from reaching a half-destroyed panel.
TMviPanLoadFlow::~TMviPanLoadFlow()
{
    FTimer->stop();
}

// Keeps a copy of the style, because GeneHint reads the command record from FVal later on. The two
// size arguments are not used.
void TMviPanLoadFlow::SetMviDevInfoValue(const TMviPanLoadStyle& Val, int, int)
{
    FVal = Val;
    ApplyStyle(FVal.Po, FVal.CMD.CapHin.Cap + FVal.Val, FVal.CMD.Ident);
}

std::string TMviPanLoadFlow::GeneHint() const
{
    return StyleHint("TMviPanLoadFlow", FVal.CMD);
}

// Gives an empty text while no OnStrById handler is set. CreateItems asks for the test button's
// caption once, so the handler has to be set before that.
std::string TMviPanLoadFlow::StrById(int32_t id)
{
    return OnStrById ? OnStrById(this, id) : std::string();
}

// Builds both pages, the tool bar and the menu. AllUIStats must be filled beforehand, since the
// station list is made from it here and not refreshed later.
void TMviPanLoadFlow::CreateItems()
{
    using mv_panloadflow_detail::LoadFlowSpin;
    // W is the unit for the column widths: a parent 1200 wide gives 120, hence 180 for the
    // settings box and 240 for the quantity box. Below a width of 400 it stays at 40. T is three
    // text lines high.
    const int W = std::max(40, (parentWidget() ? parentWidget()->width() : width()) / 10);
    const int T = 3 * QFontMetrics(font()).height();

    // The order of the entries matters: MenuItmClick handles them as 0 to 3, and the check mark of
    // the power/energy entry is reached as actions()[2].
    FPopLoadFlow = CreatePopUpProper({{21, "Grafik drucken", ""},
                                      {1, "Grafik kopieren", ""},
                                      {-1, "Leistung/Energie", ""},
                                      {-1, "Trend-Rechnung", ""}},
                                     [this](int tag) { MenuItmClick(tag); });
    FPopLoadFlow->actions()[2]->setCheckable(true);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);
    FTabClsCtrl = new TMviTabControl(this);
    TMviTabCtrlStyle ts;
    ts.TabCount = 2;
    ts.TabTitle = "Leistungs-Dreieck;Parametrierung;";
    FTabClsCtrl->SetTabCtrlValues(ts);
    lay->addWidget(FTabClsCtrl, 1);

    // Page 0: the graph.
    FGrpDreieck = CreateGrpBoxProper(nullptr, 0, false, 5150);
    auto* gl = new QVBoxLayout(FGrpDreieck);
    FLoadPredict = new TMviGraphLoadPredict(FGrpDreieck);
    // With this policy the graph widget emits a signal instead of opening a menu itself. The
    // signal carries widget coordinates, while popup needs screen coordinates, hence mapToGlobal.
    FLoadPredict->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FLoadPredict, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pt) { FPopLoadFlow->popup(FLoadPredict->mapToGlobal(pt)); });
    gl->addWidget(FLoadPredict);
    FLoadPredict->NewInterval(true);
    const char* desig[] = {"Leistung", "Energie", "Alarm I:", "Alarm II:", "MAX [Monat]:",
                           "Trend=",   "Rest=",   "Mittel=",  "Zulässig="};
    // The array position is cast to TFieldDesig, so the captions must stay in the order of that
    // enum.
    for (int i = 0; i < 9; ++i) FLoadPredict->SetLegendDesig(static_cast<TFieldDesig>(i), desig[i]);
    FPopLoadFlow->actions()[2]->setChecked(FLoadPredict->DispPwrEng() == diPower);
    FTabClsCtrl->AddPage(FGrpDreieck);

    // Page 1: the parameters above the memo.
    FPagePara = new QWidget();
    auto* pl = new QVBoxLayout(FPagePara);
    pl->setContentsMargins(0, 0, 0, 0);
    auto* splitMemo = new QSplitter(Qt::Vertical, FPagePara);
    pl->addWidget(splitMemo);
    FPanPara = new QWidget(splitMemo);
    FPanPara->setMinimumHeight(T);
    auto* hl = new QHBoxLayout(FPanPara);
    hl->setContentsMargins(0, 0, 0, 0);
    auto* splitTable = new QSplitter(Qt::Horizontal, FPanPara);
    hl->addWidget(splitTable);
    QWidget* left = new QWidget(splitTable);
    auto* ll = new QHBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);

    FGrpDiverse = CreateGrpBoxProper(left, static_cast<int>(1.5 * W), false, 5120);
    FGrpDiverse->setMinimumWidth(static_cast<int>(1.5 * W));
    ll->addWidget(FGrpDiverse);
    FGrpMGID = CreateGrpBoxProper(left, 2 * W, false, 5130);
    FGrpMGID->setMinimumWidth(2 * W);
    auto* rl = new QVBoxLayout(FGrpMGID);
    FRadMGID = new QButtonGroup(FGrpMGID);
    // The button id is the index into CQtyList, not the quantity's ID. BtnSendClick passes it on
    // as QtyItem and ApplyPProgs selects by the same index.
    for (size_t i = 0; i < CQtyList.size(); ++i) {
        const std::string cap = GetMGDesign(CQtyList[i].ID) + fmt::format(" [ID={}]", CQtyList[i].ID);
        auto* rb = new QRadioButton(QString::fromStdString(cap), FGrpMGID);
        rl->addWidget(rb);
        FRadMGID->addButton(rb, static_cast<int>(i));
    }
    // button(0) is null when there is no such id, so CQtyList needs at least one entry.
    FRadMGID->button(0)->setChecked(true);
    ll->addWidget(FGrpMGID);
    FChkStation = new QListWidget(left);
    FChkStation->setFixedWidth(W);
    auto* head = new QListWidgetItem(QStringLiteral("Virtuelle Summen"), FChkStation);
    QFont hf = head->font();
    hf.setBold(true);
    head->setFont(hf);
    head->setFlags(Qt::ItemIsEnabled);
    // The UserRole mark tells the heading from the stations. Station items carry no such data,
    // which reads as false; ApplyPProgs and BtnSendClick depend on it.
    head->setData(Qt::UserRole, true);
    // Works on a copy, since ExtractToChar takes the items off the string. Empty pieces make no
    // entry: "1:A;;2:B;" gives two stations.
    std::string stats = AllUIStats;
    while (!stats.empty()) {
        const std::string it = ExtractToChar(stats, ';');
        if (it.empty()) continue;
        auto* li = new QListWidgetItem(QString::fromStdString(it), FChkStation);
        li->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        li->setCheckState(Qt::Unchecked);
    }
    ll->addWidget(FChkStation);
    splitTable->addWidget(left);
    connect(splitTable, &QSplitter::splitterMoved, this, [this] { FLoadPredict->BildToMonitor(); });

    FGrpPwrDest = CreateGrpBoxProper(splitTable, 0, false, 5140);
    auto* dl = new QVBoxLayout(FGrpPwrDest);
    FPanPwrDest = new QWidget(FGrpPwrDest);
    FPanPwrDest->setFixedHeight(T);
    CreateLabProp(FPanPwrDest, nullptr, Qt::AlignLeft, 10, 10, "Anzahl Zeilen");
    FUDPwrTarget = LoadFlowSpin(FPanPwrDest, 100, 10, 50, 1, 20, 1, 1);
    FBitBtnTest = new QToolButton(FPanPwrDest);
    FBitBtnTest->setText(QString::fromStdString(StrById(5164)));
    FBitBtnTest->move(FUDPwrTarget->x() + FUDPwrTarget->width() + 30, 10);
    connect(FBitBtnTest, &QToolButton::clicked, this, [this] { BitBtnClick(); });
    FPwrDestCap = new QLabel(FPanPwrDest);
    FPwrDestCap->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FPwrDestCap->setGeometry(FBitBtnTest->x() + FBitBtnTest->sizeHint().width() + 20, 10, 120, FBitBtnTest->sizeHint().height());
    dl->addWidget(FPanPwrDest);
    FGridPwrTarget = new TMviGridStrCols(FGrpPwrDest);
    // Column 0 is the fixed column and the five styled ones follow as 1 to 5. Row 0 is above the
    // "DEFAULT" row, which is why BitBtnClick finds its two limits in columns 4 and 5 of row 1.
    TMviGridStrColsModel& gm = FGridPwrTarget->Model();
    gm.SetTabItmCnt(5);
    const auto styles = CGridPwrTarget();
    for (int i = 0; i < 5; ++i) gm.SetTabItem(i, styles[static_cast<size_t>(i)]);
    gm.SetFixColCap("Grenzwert");
    gm.SetRowCount(2);
    gm.SetCells(0, 1, "DEFAULT");
    FGridPwrTarget->Refresh();
    dl->addWidget(FGridPwrTarget, 1);
    splitTable->addWidget(FGrpPwrDest);
    splitTable->setStretchFactor(1, 1);
    // From here on a changed line count resizes the grid. ApplyPProgs has to block this signal
    // when it sets the count itself.
    connect(FUDPwrTarget, &QSpinBox::valueChanged, this, [this](int v) { UpDPwrTagetChgEx(v); });

    // Interval and stage settings.
    {
        const char* labs[] = {"Intervall-Dauer", "Sperr-Zeit:", "Relais Stufe I:", "Relais Stufe II:", "LED Stufe I:",
                              "LED Stufe II:"};
        // The labels keep their width in any font: the fields start right of the widest.
        int labW = 0;
        for (const char* l : labs) labW = std::max(labW, QFontMetrics(font()).horizontalAdvance(QString::fromUtf8(l)));
        const int gw = std::max(FGrpDiverse->width(), static_cast<int>(1.5 * W));
        const int gh = std::max(FGrpDiverse->height(), 7 * 30);
        FGrpDiverse->setMinimumHeight(gh);
        // L is the left edge of the fields, D the row pitch and C the field width. With gw 180, gh
        // 210 and a widest label of 100, L is 120, D is 30 and C is 70, so the box needs at least
        // 210.
        const int L = std::max(gw / 2, labW + 20), D = gh / 7, C = std::max(gw / 3, 70);
        FGrpDiverse->setMinimumWidth(L + C + 20);
        std::vector<std::string> inter;
        // CLoadInter holds seconds and the conversion takes milliseconds. The combo index equals
        // the index in CLoadInter.
        for (const int32_t s : CLoadInter) inter.push_back(MilliSecToDuration(static_cast<uint64_t>(s) * 1000));
        FCBInterval = CreateComboProper(FGrpDiverse, L, D, C + 10, inter, nullptr);
        FCBInterval->setCurrentIndex(1);
        FUD[0] = LoadFlowSpin(FGrpDiverse, L, 2 * D, C, 60, 1200, 50, 50);
        FUD[1] = LoadFlowSpin(FGrpDiverse, L, 3 * D, C, CLoadRelMin, 16, 1, 1);
        FUD[2] = LoadFlowSpin(FGrpDiverse, L, 4 * D, C, CLoadRelMin, 16, 1, 1);
        FUD[3] = LoadFlowSpin(FGrpDiverse, L, 5 * D, C, 2, 6, 1, 1);
        FUD[4] = LoadFlowSpin(FGrpDiverse, L, 6 * D, C, 2, 6, 1, 1);
        // This array runs parallel to labs: entry i sits in row i + 1 and belongs to label i. A
        // new field has to go into both at the same place.
        QWidget* focus[] = {FCBInterval, FUD[0], FUD[1], FUD[2], FUD[3], FUD[4]};
        for (int i = 0; i < 6; ++i) CreateLabProp(FGrpDiverse, focus[i], Qt::AlignLeft, 10, (i + 1) * D, labs[i]);
    }

    FMemo = new QPlainTextEdit(splitMemo);
    FMemo->setReadOnly(true);
    FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The filter sits on the viewport because a text edit receives its mouse events there, not on
    // the outer widget.
    FMemo->viewport()->installEventFilter(this);
    splitMemo->addWidget(FPanPara);
    splitMemo->addWidget(FMemo);
    splitMemo->setStretchFactor(0, 3);
    splitMemo->setStretchFactor(1, 1);
    connect(splitMemo, &QSplitter::splitterMoved, this, [this] { FLoadPredict->BildToMonitor(); });
    FTabClsCtrl->AddPage(FPagePara);

    FToolBar = new QWidget(this);
    FToolBar->setFixedHeight(T);
    auto* tl = new QHBoxLayout(FToolBar);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addStretch(1);
    FTBStSt = CreateBtnProper(FToolBar, "Start/Stopp", 74, false, nullptr, [this] { BtnStStClick(); });
    FTBSend = CreateBtnProper(FToolBar, "Senden", 47, false, nullptr, [this] { BtnSendClick(); });
    tl->addWidget(FTBStSt);
    tl->addWidget(FTBSend);
    lay->addWidget(FToolBar);

    FTabClsCtrl->OnNewTabIdx = [this](TSender, int32_t number, const std::string&) { NewTabClsIdx(number); };
    FRelWar = 1;
    FRelAle = 1;
    FFirstTrans = true;
    FTabClsCtrl->SetTabIndex(0);
    // Called directly as well, so the page and button states do not depend on whether SetTabIndex
    // reports an index that was already set.
    NewTabClsIdx(0);
}

// A double click empties the memo. Returning true swallows the event, so the text edit does not
// select a word as well.
bool TMviPanLoadFlow::eventFilter(QObject* o, QEvent* e)
{
    if (FMemo && o == FMemo->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        FMemo->clear();
        return true;
    }
    return TMviBusPanel::eventFilter(o, e);
}

// Sending belongs to the parameter page and Start/Stopp to the graph page. An index other than 1
// counts as the graph page. The timer is left alone, so polling goes on while the parameters are
// shown.
void TMviPanLoadFlow::NewTabClsIdx(int32_t idx)
{
    const bool para = idx == 1;
    FPagePara->setVisible(para);
    FGrpDreieck->setVisible(!para);
    FTBSend->setEnabled(para);
    FTBStSt->setEnabled(!para);
}

// --- lines

std::string TMviPanLoadFlow::BVariQuery() const
{
    return fmt::sprintf(CBVari, FRelWar, FRelAle);
}

// Sub travels in the command line, and SetValueByHdl finds the kind of answer in the low byte of
// S. Without an OnReqData handler nothing is sent.
void TMviPanLoadFlow::SendData(const std::string& cmd, TCmdTyp Sub)
{
    if (OnReqData) OnReqData(this, StatKenn, DevCmdLine(Handle, static_cast<uint32_t>(Sub), cmd), TabSheet);
}

// Clearing FValidProgs makes value answers count only after a program list has been read
// successfully. That is why the list is asked for first and the values last.
std::string TMviPanLoadFlow::GetReadCmd()
{
    FValidProgs = false;
    const std::string nl(CParaCrLf);
    return DevCmdLine(Handle, tyPLst, "PList*") + nl + DevCmdLine(Handle, tyHLst, "HList*") + nl +
           DevCmdLine(Handle, tyBANum, "MviBANum#") + nl + DevCmdLine(Handle, tyBVar, BVariQuery());
}

// A write request merely reads the state back; the program set itself goes out through
// BtnSendClick.
std::string TMviPanLoadFlow::GetWriteCmd(bool)
{
    return GetReadCmd();
}

// Starting a running timer restarts its interval. As each value answer ends up here, the next
// query follows three seconds after the answer, not after the previous query.
void TMviPanLoadFlow::SetTimerOn(bool on)
{
    if (on) FTimer->start();
    else FTimer->stop();
}

// False means the answer belongs to another handle. True is also returned before the controls
// exist; the answer is then dropped, as there is nothing to show it in.
bool TMviPanLoadFlow::SetValueByHdl(const std::string& VV, uint64_t H, uint64_t S)
{
    if (H != Handle) return false;
    if (!FMemo) return true;
    switch (S & 0xFFu) {
    case tyEmpty: Error("INFO: %s", {VV}, clWindowText); break;
    case tyHLst:
        FHListList = mv_panloadflow_detail::LowerLines(VV);
        PanelLogLines(*FMemo, FHListList);
        break;
    case tyPLst:
        FPListList = mv_panloadflow_detail::LowerLines(VV);
        PanelLogLines(*FMemo, FPListList);
        // The result opens or closes the gate for the value answers that follow.
        FValidProgs = ApplyPProgs();
        break;
    case tyBANum: {
        std::string first = mv_panloadflow_detail::FirstField(VV);
        const int32_t n = IntFromStr(first, 10);
        // no relay at all gives no limit to choose from
        if (n < 1) {
            Error("Ungültige Relais-Anzahl: %s", {VV}, clRed);
            break;
        }
        // the device's count is the limit, also below the lowest number the up-downs start with
        for (QSpinBox* ud : {FUD[1], FUD[2]}) ud->setRange(std::min(CLoadRelMin, n), n);
        break;
    }
    case tyBVar:
        // Without a valid program list the answer is not evaluated and the timer stops.
        // FInTransfer is cleared in either case, so a later start can ask again.
        if (FValidProgs) FValidProgs = AnalyseBVaris(VV);
        FInTransfer = false;
        SetTimerOn(FValidProgs);
        break;
    default: break;
    }
    return true;
}

// The first line holds the values, separated by ";", and the rest the two relay states. FBVari
// follows the query: 0 to 12 are B0 to B12, and 13 to 15 are B20 to B22.
bool TMviPanLoadFlow::AnalyseBVaris(const std::string& VV)
{
    using mv_panloadflow_detail::LoadFlowNumber;
    const size_t eol = VV.find(CParaCrLf);
    const std::string first = VV.substr(0, eol);
    std::string rest = eol == std::string::npos ? std::string() : VV.substr(eol + CParaCrLf.size());
    const std::vector<std::string> fields = SplitPanelText(first, ";");
    // More values than the set holds means the answer is not the one asked for.
    if (fields.size() > FBVari.size()) {
        Error("Werte-Antwort mit %s statt %s Werten verworfen", {std::to_string(fields.size()), std::to_string(FBVari.size())},
              clRed);
        // True keeps polling alive, so the next answer gets its chance. FBVari and the graph keep
        // their last state.
        return true;
    }
    // Fewer values than asked for are accepted; clearing first makes the missing ones 0 instead of
    // leftovers from the previous answer.
    FBVari.fill(0);
    for (size_t i = 0; i < fields.size(); ++i) FBVari[i] = LoadFlowNumber(fields[i]);
    // The order of these two reads must stay: the query names the warning relay first and the
    // alarm relay second.
    const bool relWar = IntFromStr(rest, 0) > 0;
    const bool relAle = IntFromStr(rest, 0) > 0;

    const int32_t idx = static_cast<int32_t>(std::lround(FBVari[2]));
    const double start = FBVari[3], curr = FBVari[4], trend = FBVari[5];
    const TDateTime dt = MvSecondsToDateTime(static_cast<int64_t>(FBVari[9]));
    // TDateTime counts in days and a day has 1440 minutes, so this adds a quarter of an hour.
    const TDateTime maxDT = MvSecondsToDateTime(static_cast<int64_t>(FBVari[13])) + 15.0 / 1440.0;
    const double monthMax = FBVari[14];

    // Keeps the log from growing without end. The cut goes by characters, not lines: of 10000
    // characters the last 5000 stay.
    if (FMemo->document()->blockCount() > 300) {
        const QString t = FMemo->toPlainText();
        FMemo->setPlainText(t.mid(t.size() / 2));
    }
    FMemo->appendPlainText(QString::fromStdString(fmt::sprintf("DT=%s IDX=%d ENERGY: START=%g CURR=%g TREND=%g",
                                                               DateTimeToStr(dt, UserFormatSettings()), idx, start,
                                                               curr, trend)));
    // The limits are taken over once after a program set was sent, not with each poll.
    if (FFirstTrans) {
        FLoadPredict->SetEnergyWarning(FBVari[11]);
        FLoadPredict->SetEnergyAlert(FBVari[12]);
    }
    // The index falls when the device begins a new interval: 14 followed by 0 starts one, 5
    // followed by 5 does not. This must come before NewEnergyValue, or the value would be added to
    // the old interval.
    if (idx < FLastIndex) FLoadPredict->NewInterval(false);
    FLastIndex = idx;
    FLoadPredict->NewEnergyValue(dt, maxDT, idx, FFirstTrans, curr, trend, monthMax, relWar, relAle);
    FFirstTrans = false;
    return true;
}

// Takes the device's program list over into the controls. The fields are copied back even when the
// analysis fails; the result just tells whether the list was valid.
bool TMviPanLoadFlow::ApplyPProgs()
{
    TLoadReadBack R;
    // R starts with the present stations and quantity, so whatever AnalysePProgs leaves untouched
    // survives the copy back below.
    R.StatKenn = FStatKenn;
    R.QtyID = FQtyID;
    const bool ok = AnalysePProgs(FPListList, *FLoadPredict, FTimeClsList, FGridPwrTarget->Model(), R);
    if (R.HasLedRel) {
        // An empty text leaves the spin box alone, and one that is no number falls back to the
        // present value.
        const auto setDigits = [](QSpinBox* s, const std::string& d) {
            if (!d.empty()) s->setValue(StrToIntDef(d, s->value()));
        };
        setDigits(FUD[3], R.LedWarn);
        setDigits(FUD[1], R.RelWarn);
        setDigits(FUD[4], R.LedAlert);
        setDigits(FUD[2], R.RelAlert);
        // Read back from the spin boxes, not from R, so the value query names the relays shown
        // after clamping: 20 with an upper limit of 16 is queried as 16.
        FRelWar = FUD[1]->value();
        FRelAle = FUD[2]->value();
    }
    if (R.HasInterval) {
        FCBInterval->setCurrentIndex(R.InterIdx);
        FUD[0]->setValue(StrToIntDef(R.LockText, FUD[0]->value()));
    }
    FStatKenn = R.StatKenn;
    for (int i = 0; i < FChkStation->count(); ++i) {
        QListWidgetItem* it = FChkStation->item(i);
        if (it->data(Qt::UserRole).toBool()) continue;
        const bool on = FStatKenn.Test(ExtractKenn(it->text().toStdString()));
        it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    FQtyID = R.QtyID;
    // A negative item means that no listed quantity was recognised; the selection and FQtyTyp then
    // stay.
    if (R.QtyItem >= 0) {
        FRadMGID->button(R.QtyItem)->setChecked(true);
        FQtyTyp = R.QtyTyp;
    }
    {
        // AnalysePProgs was handed the grid model to fill. Without the blocker, setValue would run
        // UpDPwrTagetChgEx and change the line count of that model again.
        const QSignalBlocker block(FUDPwrTarget);
        FUDPwrTarget->setValue(R.LineCount);
    }
    FGridPwrTarget->Refresh();
    return ok;
}

// --- polling and buttons

void TMviPanLoadFlow::TimerTimer()
{
    // Skips the tick while a query is unanswered, so slow answers do not pile up queries.
    if (FInTransfer) return;
    FInTransfer = true;
    SendData(BVariQuery(), tyBVar);
}

// Starting sends nothing at once; the first query goes out with the first tick, three seconds
// later.
void TMviPanLoadFlow::BtnStStClick()
{
    SetTimerOn(!FTimer->isActive());
}

// Collects the settings, has GeneLoadProgSet build the programs, sends them and then reads
// everything back. Without a chosen quantity or interval nothing happens.
void TMviPanLoadFlow::BtnSendClick()
{
    const int qty = FRadMGID->checkedId();
    const int inter = FCBInterval->currentIndex();
    if (qty < 0 || inter < 0) return;
    TLoadSendSetup S;
    S.QtyItem = qty;
    S.InterItem = inter;
    for (int i = 0; i < FChkStation->count(); ++i) {
        const QListWidgetItem* it = FChkStation->item(i);
        const bool header = it->data(Qt::UserRole).toBool();
        S.Stations.push_back({it->text().toStdString(), header, !header && it->checkState() == Qt::Checked});
    }
    S.RelWarn = FUD[1]->value();
    S.RelAlert = FUD[2]->value();
    S.LedWarn = FUD[3]->value();
    S.LedAlert = FUD[4]->value();
    S.LockTime = FUD[0]->value();
    // The limits are fetched from the grid first, so that edits made there go into the programs.
    GridToTimeLst(FGridPwrTarget->Model(), FTimeClsList);
    const TLoadSendResult R = GeneLoadProgSet(S, FTimeClsList, *FLoadPredict);
    if (!R.Sent) return;
    // The relay numbers change only once the set is accepted, and before BVariQuery below, which
    // puts them into its text.
    FRelWar = S.RelWarn;
    FRelAle = S.RelAlert;
    FSelStats = R.SelStats;
    FQtyID = R.QtyID;
    FQtyTyp = R.QtyTyp;
    // tyEmpty makes a reply to a program appear as a plain message instead of being evaluated.
    for (const std::string& p : R.Programs) SendData(p, tyEmpty);
    // Set ahead of the answers; the program list asked for next replaces it with the real result.
    // FFirstTrans makes the next value answer load the new limits into the graph.
    FValidProgs = true;
    FFirstTrans = true;
    SendData("PList*", tyPLst);
    SendData("HList*", tyHLst);
    SendData("MviBANum#", tyBANum);
    SendData(BVariQuery(), tyBVar);
}

// The spin box keeps to its range by itself; the test serves direct callers. A refused value
// leaves the grid as it was.
bool TMviPanLoadFlow::UpDPwrTagetChgEx(int32_t NewValue)
{
    if (NewValue < FUDPwrTarget->minimum() || NewValue > FUDPwrTarget->maximum()) return false;
    FGridPwrTarget->Model().ChangeLnCount(NewValue);
    FGridPwrTarget->Refresh();
    return true;
}

// Sends the grid through the time list and back, which sorts its rows by type and time, and shows
// the number of entries. The defaults are set again after a failed read, because the call may have
// changed the variable. Both limits are read before the grid is rewritten.
void TMviPanLoadFlow::BitBtnClick()
{
    TMviGridStrColsModel& g = FGridPwrTarget->Model();
    double warn = 10, alert = 20;
    if (!TryStrToFloat(g.Cells(4, 1), warn, UserFormatSettings())) warn = 10;
    if (!TryStrToFloat(g.Cells(5, 1), alert, UserFormatSettings())) alert = 20;
    GridToTimeLst(g, FTimeClsList);
    FTimeClsList.SortByTypTime();
    FPwrDestCap->setText(QString::fromStdString(fmt::format("CNT={}", FTimeClsList.Count())));
    TimeLstToGrid(g, FTimeClsList, static_cast<float>(warn), static_cast<float>(alert));
    FGridPwrTarget->Refresh();
}

std::string TMviPanLoadFlow::PwrDestCaption() const
{
    return FPwrDestCap->text().toStdString();
}

void TMviPanLoadFlow::MenuItmClick(int tag)
{
    switch (tag) {
    case 0: FLoadPredict->GraphicToPrinter(); break;
    case 1: FLoadPredict->GraphicToClip(true); break;
    case 2:
        FLoadPredict->SetDispPwrEng(FLoadPredict->DispPwrEng() == diPower ? diEnergy : diPower);
        // The check mark is set from the graph's state, since a click on a checkable entry has
        // already flipped it on its own.
        FPopLoadFlow->actions()[2]->setChecked(FLoadPredict->DispPwrEng() == diPower);
        break;
    case 3:
        // Steps through the four trend modes and wraps round: 3 is followed by 0.
        FLoadPredict->FTrendCalc = static_cast<TTrendCalc>((static_cast<int>(FLoadPredict->FTrendCalc) + 1) % 4);
        FLoadPredict->BildToMonitor();
        break;
    default: break;
    }
}

} // namespace mv

#include "moc_MviPanLoadFlow.cpp"
