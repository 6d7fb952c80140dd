/*
 * Reads the stored records of one data class from a device and shows them in a Qt table that can
 * be copied or saved. A start requests configuration and channel map; the map answer sizes the
 * table and requests the first data, and data answers request more until the reader runs out, the
 * table is full or the user stops. Answers arrive through SetValueByHdl, while the reader's record
 * hook writes rows at FCurrentLn. FInTransfer is the shared run flag: once it is cleared, the next
 * ReadNextSample ends the read. SetVisuValues must come first, since a start needs the selector it
 * builds.
 */
#include "MviGridVisuOff.h"

#include "MviPanel.h"
#include "MviTabCtrl.h"
#include "MvQtText.h"
#include "MvUiMisc.h"

#include "MviClassConvert.h"
#include "MviClassReader.h"
#include "MviClassRecEvt.h"
#include "SysVisuTable.h"

#include "MvColorsFonts.h"
#include "MvDateTime.h"
#include "MvDisplayText.h"
#include "MvFailureCause.h"
#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"
#include "MvIniFile.h"
#include "MvNewFile.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "MyItemList.h"

#include <QAbstractTableModel>
#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>

#include <fmt/args.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

namespace mv {

namespace {
// The lamp colours: yellow while a read is out, lime after an answer (the online panels' too).
constexpr std::array<TColor, 2> CColYellowLime = {clYellow, clLime};
} // namespace

namespace mv_gridvisuoff_detail {

// Upper limit for the table including its header row, so at most 19999 data rows are shown.
// MapAnswer clamps to it, and DataAnswer reports TRUNCATED when the device still has more.
constexpr int32_t CVisuOffMaxRows = 20000;

// fmt::sprintf over a list of texts, the way the error sink receives them.
std::string FormatArgs(const std::string& patt, const std::vector<std::string>& args)
{
    // The arguments travel as texts: every conversion prints its text.
    std::string p = patt;
    // Since the arguments are strings, a numeric conversion would make fmt throw. "FI:%d LI:%d"
    // becomes "FI:%s LI:%s"; the search resumes two characters on, behind the replaced pair.
    for (size_t i = p.find("%d"); i != std::string::npos; i = p.find("%d", i + 2)) p[i + 1] = 's';
    fmt::dynamic_format_arg_store<fmt::printf_context> store;
    for (const auto& a : args) store.push_back(a);
    try {
        return fmt::vsprintf(fmt::string_view(p), store);
    } catch (const std::exception&) {
        // A pattern that does not fit its arguments still yields a readable message: the raw
        // pattern followed by the arguments, separated by blanks.
        std::string s = patt;
        for (const auto& a : args) s += " " + a;
        return s;
    }
}

// A non-numeric value (a float that is no number) is shown as missing.
bool VisuOffValueMissing(const TMviVal& v, int32_t field)
{
    // Field 0 is the time stamp, so field 1 belongs to channel 0. Fields outside the channel list
    // count as present, and their text is shown as the reader gives it.
    if (field < 1 || field > int32_t(v.Channels().size())) return false;
    const TMviValRec& ch = v.Channels()[size_t(field - 1)];
    // isfinite rejects the infinities as well as NaN, so both end up as an empty cell.
    if (ch.MvValTyp == vtFloat32) return !std::isfinite(ch.VV.vaFlt);
    if (ch.MvValTyp == vtExtreme) return !std::isfinite(ch.VV.vaExtr.ev);
    return false;
}

} // namespace mv_gridvisuoff_detail

using namespace mv_gridvisuoff_detail;

TDataClsSet VisuOffAdmittedClasses()
{
    // Starts from the whole range of both bus bars and then takes out what the grid does not show.
    // The constructor walks the same range, so its bounds must match these.
    TDataClsSet s = TDataClsSet::Range(mv_s02_1, mv_Evt_2);
    for (TDataClass c = mv_s02_1; c <= mv_Evt_2; c = TDataClass(int(c) + 1))
        if (CMvRecABSSet.Contains(c) || c == mv_3sL_1 || c == mv_10mL_1 || c == mv_3sL_2 || c == mv_10mL_2)
            s.Exclude(c);
    return s;
}

// The table as the view shows it: row 0 is the header, the rows from 1 the data.
class TMviGridVisuOffModel : public QAbstractTableModel {
public:
    // The model keeps a reference and no copy: the table must outlive it, and a change to the
    // table becomes visible only after Reset or RowChanged.
    explicit TMviGridVisuOffModel(const TVisuOffTable& t) : FT(t) {}
    // A valid parent gives 0 because the table is flat, without child rows. The lower bound of 0
    // covers an empty table, where subtracting the header would give -1.
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : std::max(0, FT.RowCount() - 1); }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : FT.ColCount(); }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (!i.isValid()) return {};
        // View rows count from 0 and table rows from 1 behind the header: view row 0 shows table
        // row 1.
        if (role == Qt::DisplayRole) return ToQ(FT.Cell(i.column(), i.row() + 1));
        if (role == Qt::BackgroundRole && i.column() == 0) return QColor(0xF0, 0xF0, 0xF0);
        return {};
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        if (role == Qt::DisplayRole) return o == Qt::Horizontal ? ToQ(FT.Cell(s, 0)) : QVariant(s + 1);
        return QAbstractTableModel::headerData(s, o, role);
    }
    // For changes of size, header or whole content. A reset also drops the view's current index
    // and selection, so single records go through RowChanged instead.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }
    // Takes a table row, not a view row: r = 5 repaints view row 4. The header row and rows
    // outside the table are ignored, as is a table without columns, which has no valid index to
    // report.
    void RowChanged(int32_t r)
    {
        if (r <= 0 || r >= FT.RowCount() || FT.ColCount() == 0) return;
        Q_EMIT dataChanged(index(r - 1, 0), index(r - 1, FT.ColCount() - 1));
    }

private:
    const TVisuOffTable& FT;
};

// The status lamp: a circle in the colour of the state.
class TVisuOffLamp : public QWidget {
public:
    explicit TVisuOffLamp(QWidget* parent) : QWidget(parent) {}
    TColor Col = clWhite;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::black);
        p.setBrush(ToQColor(Col));
        // Two pixels less than the shorter side leave room for the outline. A widget of 20 x 16
        // gets d = 14, drawn at (3, 1).
        const int d = std::min(width(), height()) - 2;
        p.drawEllipse(QRect((width() - d) / 2, (height() - d) / 2, d, d));
    }
};

TMviGridVisuOff::TMviGridVisuOff(QWidget* parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("MviGridVisuOff"));
    // The model refers to FTable, which is declared before FModel and therefore is destroyed after
    // it.
    FModel = std::make_unique<TMviGridVisuOffModel>(FTable);
    setModel(FModel.get());
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    setFont(VisuOffGridFont(font()));
    FAdmTabCls = VisuOffAdmittedClasses();
    // FAdmList and FTabCap grow in step, so one position names the same class in both. The
    // selector's tab positions rely on this order.
    for (TDataClass c = mv_s02_1; c <= mv_Evt_2; c = TDataClass(int(c) + 1))
        if (FAdmTabCls.Contains(c)) {
            FAdmList.push_back(c);
            FTabCap.emplace_back(CMvClassLongName[c]);
        }
    FTabClsLen = int32_t(FAdmList.size());
    // The handle goes out with each request line and comes back with the answer; SetValueByHdl
    // uses it to recognise the answers meant for this grid.
    FToolHandle = NewParaHandle();
}

TMviGridVisuOff::~TMviGridVisuOff()
{
    // The view lets go of the model before the model goes.
    setModel(nullptr);
}

uint64_t TMviGridVisuOff::Tick() const
{
    if (TickMs) return TickMs();
    // One timer serves all grids and starts at the first call. Its absolute value means nothing;
    // DataAnswer uses the difference from FDuration.
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return uint64_t(t.elapsed());
}

TDateTime TMviGridVisuOff::LocalNow() const { return NowDT ? NowDT() : TM.Now(); }

std::string TMviGridVisuOff::ClassName() const { return "TMviGridVisuOff"; }

void TMviGridVisuOff::SetVisuValues(const TMviVisuOfflineStyle& Val, int32_t, int32_t)
{
    // The tool panel is created further down and doubles as the mark that configuration has taken
    // place. A second call would otherwise build the widgets twice.
    if (FToolPanel) return;  // configured once
    FVal = Val;
    setGeometry(Val.Po.Left, Val.Po.Top, Val.Po.Right - Val.Po.Left, Val.Po.Bottom - Val.Po.Top);
    FText = Val.CapHin.Cap;
    FTable.SetRowCount(FMaxLnPerStep);
    TableChanged();
    // A reader for the default class exists before the first start, because the class query takes
    // its command prefix and ClassAvailability its variant and preferred class from it.
    FMviVal = std::make_unique<TMviVal>(Binary, Val.DefCls, MvVerNum);

    QWidget* host = parentWidget();
    FTabSelect = new TMviTabControl(host);
    FTabSelect->setObjectName(QStringLiteral("FTabSelect"));
    TMviTabCtrlStyle ts;
    ts.TabCount = FTabClsLen;
    for (const auto& c : FTabCap) ts.TabTitle += c + ";";
    FTabSelect->SetTabCtrlValues(ts);
    FTabSelect->setFixedHeight(std::max(25, FTabSelect->TabBar()->sizeHint().height()));
    // Stays disabled until ClassAvailability has marked the classes the device holds.
    FTabSelect->setEnabled(false);
    FTabSelect->OnNewTabIdx = [this](TSender, int32_t n, const std::string& cap) { NewTabIndex(n, cap); };

    FToolPanel = new QFrame(host);
    FToolPanel->setObjectName(QStringLiteral("FToolPanel"));
    FToolPanel->setFrameShape(QFrame::StyledPanel);
    const int h = int(2.2 * QFontMetrics(FToolPanel->font()).height());
    FToolPanel->setFixedHeight(h + 10);
    auto* tl = new QHBoxLayout(FToolPanel);
    tl->setContentsMargins(4, 5, 4, 5);
    auto makeBtn = [&](const char* name, const std::string& cap, std::function<void()> click) {
        auto* b = new QPushButton(ToQ(cap), FToolPanel);
        b->setObjectName(QLatin1String(name));
        // The caption's share of the width is capped at 75 pixels before 40 are added: a caption
        // of 50 pixels gives a button of 90, one of 120 gives 115.
        const int w = std::min(FToolPanel->fontMetrics().horizontalAdvance(ToQ(cap)), 75) + 40;
        b->setFixedWidth(w);
        connect(b, &QPushButton::clicked, this, [click = std::move(click)] { click(); });
        tl->addWidget(b);
        return b;
    };
    FTBFile = makeBtn("FTBFile", "Daten speichern", [this] { BtnToFileClick(); });
    FTBStart = makeBtn("FTBStart", "Start", [this] { BtnStartClick(); });
    FShape = new TVisuOffLamp(FToolPanel);
    FShape->setObjectName(QStringLiteral("FShape"));
    FShape->setFixedSize(h / 2, h / 2);
    FShape->setToolTip(QStringLiteral("Status recording"));
    tl->addWidget(FShape);
    FInfo = new QLabel(FToolPanel);
    FInfo->setObjectName(QStringLiteral("FInfo"));
    tl->addWidget(FInfo, 1);

    if (host) {
        auto* box = qobject_cast<QBoxLayout*>(host->layout());
        if (!box) {
            box = new QVBoxLayout(host);
            box->setContentsMargins(0, 0, 0, 0);
        }
        // Fixed positions 0 and 1 keep the selector and tool bar above the grid even when the host
        // had already put the grid into its layout. The grid itself is added only if it is not
        // there yet.
        box->insertWidget(0, FTabSelect);
        box->insertWidget(1, FToolPanel);
        if (box->indexOf(this) < 0) box->addWidget(this, 1);
    }

    FPopUpTbl = new QMenu(this);
    FPopUpTbl->setObjectName(QStringLiteral("FPopUpTbl"));
    const std::array<const char*, 4> caps = {"Daten kopieren", "Daten speichern", "Tabelle leeren", "Start/Stopp"};
    // The position of a caption is the tag MenuTblClick switches on, so the two orders must be
    // changed together.
    for (int i = 0; i < 4; ++i) {
        QAction* a = FPopUpTbl->addAction(QString::fromUtf8(caps[size_t(i)]));
        a->setData(i);
        connect(a, &QAction::triggered, this, [this, i] { MenuTblClick(i); });
    }
    // Section and key address the stored text in the ini file, so empty ones get a name. This
    // precedes the tool tip, which shows both.
    if (FVal.Ident.empty()) FVal.Ident = "DEFAULT";
    if (FVal.Sect.empty()) FVal.Sect = "DEFAULT";
    setToolTip(ToQ(GeneHint()));
}

void TMviGridVisuOff::contextMenuEvent(QContextMenuEvent* e)
{
    if (FPopUpTbl) FPopUpTbl->exec(e->globalPos());
}

// ---------------------------------------------------------------------------------------------
// Lines and answers

void TMviGridVisuOff::GeneReadStr(const std::string& Cmd, TMviInfo Inf)
{
    // Without a host callback or a tab sheet nothing is sent, and FReadLast keeps the previous
    // line.
    if (!OnReqData || TabSheet == 0) return;
    FReadLast = DevCmdLine(FToolHandle, uint32_t(Inf), Cmd);
    OnReqData(this, 0, FReadLast, TabSheet);
}

std::string TMviGridVisuOff::GetReadCmd()
{
    FRecNum = 0;
    const std::string_view pre = FMviVal ? FMviVal->PreFixCmd() : CMvPrefix;
    // Asks for channel counts and block sizes in one request. ClassAvailability expects them back
    // as two lines in the same order, with fields separated by semicolons.
    GeneReadStr(fmt::sprintf("%s%sChNum## *,%sBSIZE## *", NrToKenn(StatKenn), pre, pre), mviInfo);
    return {};
}

bool TMviGridVisuOff::SetValueByHdl(const std::string& V, uint64_t H, uint64_t S)
{
    // The answer belongs to another requester; false lets the caller offer it elsewhere.
    if (H != FToolHandle) return false;
    FFromStat = true;
    SetValue(V, S);
    return true;
}

void TMviGridVisuOff::SetValue(const std::string& V, uint64_t Sub)
{
    switch (Sub) {
    case mviInfo: ClassAvailability(V); break;
    case mviGetConf: ConfigAnswer(V); break;
    case mviGetChMap: MapAnswer(V); break;
    case mviGetData: DataAnswer(V); break;
    default: break;
    }
}

void TMviGridVisuOff::ClassAvailability(const std::string& V)
{
    if (!FTabSelect) return;  // not configured yet: no selector to fill
    const size_t crlf = V.find("\r\n");
    // Without a line break substr takes the whole text as channel counts. The sizes then stay
    // empty, every size reads as 0 and no class is marked.
    const std::vector<std::string> chans = SplitPanelText(V.substr(0, crlf), ";");
    const std::vector<std::string> sizes =
        crlf == std::string::npos ? std::vector<std::string>() : SplitPanelText(V.substr(crlf + 2), ";");
    // A field that is missing or no number counts as 0: the class is not marked.
    auto field = [](const std::vector<std::string>& f, int32_t i) {
        int32_t v = 0;
        if (i < 0 || i >= int32_t(f.size()) || !TryStrToInt(Trim(f[size_t(i)]), v)) return 0;
        return v;
    };
    const TVirtuVer vv = FMviVal ? FMviVal->MvVirtuVer() : MvVerNum.VV;
    const TDataClass own = FMviVal ? FMviVal->MvCls() : mv_Dum;
    TByteSet shown;
    std::vector<TDataClass> objs;
    int32_t def = -1;
    for (int32_t p = 0; p < FTabClsLen; ++p) {
        const TDataClass c = FAdmList[size_t(p)];
        const uint16_t n = MvClassToID(c, vv);
        // A variant without the class has no number; numbers from 1 name the fields.
        if (n == 0 || n >= 0xFF) continue;
        // Class numbers start at 1 and list positions at 0. With counts "0;12;3" and sizes
        // "0;100;0", the class numbered 2 reads 12 and 100 and is shown; number 3 has size 0 and
        // is left out.
        if (field(chans, n - 1) > 0 && field(sizes, n - 1) > 0) {
            // The default is a position among the shown tabs, not among all admitted classes. If
            // positions 2 and 5 are shown and 5 is the reader's own class, def is 1.
            if (c == own) def = int32_t(objs.size());
            shown.Include(uint8_t(p));
            objs.push_back(c);
        }
    }
    // Filling the selector may report a new tab. The flag makes NewTabIndex return at once, so
    // that this does not start a read.
    FSettingTabs = true;
    FTabSelect->SetVisibleTabs(shown, def);
    FSettingTabs = false;
    FTabObjs = objs;
    FTabSelect->setEnabled(!FInTransfer);
}

void TMviGridVisuOff::ConfigAnswer(const std::string& V)
{
    if (!FMviVal) return;
    // The result is kept for MapAnswer, which goes on only after a good configuration. The
    // configuration answer therefore has to be handled before the map answer.
    FClsReady = FMviVal->AnalyseConfig(V, false);
    if (!FClsReady) Error("%s_AnalyseConfig", {FMviVal->MvClassName()}, FGlobal.GetColorRed());
}

void TMviGridVisuOff::MapAnswer(const std::string& V)
{
    if (!FMviVal) return;
    // After a failed configuration the map is not analysed at all, but the error below is still
    // reported.
    if (FClsReady) FClsReady = FMviVal->AnalyseChMap(V);
    if (!FClsReady) {
        Error("%s_AnalyseChMap", {FMviVal->MvClassName()}, FGlobal.GetColorRed());
        return;
    }
    if (!FMviVal->AllocSymByID()) {
        Error("%s_AllocSymByID", {FMviVal->MvClassName()}, FGlobal.GetColorRed());
        return;
    }
    Error("MAP: FI:%d LI:%d NI:%d",
          {std::to_string(FMviVal->FI()), std::to_string(FMviVal->LI()), std::to_string(FMviVal->NI())}, clBtnText);
    FRecNum = 0;
    FCurrentLn = 1;
    FLastRowFilled = false;
    // One row is added for the header, and at least one data row remains: 0 records give 2 rows,
    // 100 give 101, and 50000 are cut to 20000.
    FTable.SetSize(FMviVal->FieldCount(), std::clamp(FMviVal->RowNum() + 1, 2, CVisuOffMaxRows));
    ClearTable();
    std::vector<std::string> row(size_t(FTable.ColCount()));
    FMviVal->SymbToRow(row);
    for (size_t c = 0; c < row.size(); ++c) FTable.SetCell(int32_t(c), 0, row[c]);
    // Replaces the time column's caption. The number counts the header too, so 100 records show as
    // ITEMS=101.
    FTable.SetCell(0, 0, fmt::sprintf("ITEMS=%d", FTable.RowCount()));
    // The start index must be set before the first ReadNextSample. Classes other than recorder C
    // begin at FI, and short-term classes five indices later: FI = 100 starts at 105.
    if (CMvRecCSet.Contains(FMviVal->MvCls()))
        // The recorder C reader counts its start back from the newest record: the oldest one held.
        FMviVal->SetNextIndex(FMviVal->IdxCount() - 1);
    else
        FMviVal->SetNextIndex(FMviVal->FI() + (CMvShortTermClsSet.Contains(FMviVal->MvCls()) ? 5 : 0));
    TableChanged();
    // Sends the first data request, or ends the read straight away if the user has pressed stop
    // since the start.
    ReadNextSample(false);
    GeneSpaltenBreite();
}

void TMviGridVisuOff::DataAnswer(const std::string& V)
{
    if (!FMviVal) return;
    // The cells are not written here but by the record hook that BtnStartClick attached to the
    // reader. This method evaluates the count and decides how the read goes on.
    const int32_t recs = FMviVal->AnalyseValues(V);
    // For recorder C the columns and header are laid out again while no record has been counted
    // yet, using the field count the reader has after this answer.
    if (FRecNum == 0 && CMvRecCSet.Contains(FMviVal->MvCls())) {
        FTable.SetColCount(FMviVal->FieldCount());
        std::vector<std::string> row(size_t(FTable.ColCount()));
        FMviVal->SymbToRow(row);
        for (size_t c = 0; c < row.size(); ++c) FTable.SetCell(int32_t(c), 0, row[c]);
        TableChanged();
        GeneSpaltenBreite();
    }
    // A negative result signals no records and must not lower the count.
    FRecNum += std::max(0, recs);
    SetLamp(CColYellowLime[1]);
    SetPanelInfo(fmt::sprintf("[%s] Count:%d -> %s (%d ms) EvID: %d ", FMviVal->MvClassName(), FRecNum,
                              TMvTimeProgs::NovaTS_to_StrMilSec(FMviVal->MviKTmStamp().TSLoc),
                              int64_t(Tick() - FDuration), FMviVal->EvID()));
    // The record hooks have already moved FCurrentLn on, so the highlight normally sits on the
    // next row to be filled, or on the last row once the table is full.
    if (FCurrentLn >= 1 && FCurrentLn <= FTable.RowCount() - 1) TakeFocusRow(FCurrentLn);
    if (recs <= 0) {
        // A record the reader refused is said, not passed over in silence.
        if (!FMviVal->LastErr().empty()) Error("%s", {FMviVal->LastErr()}, FGlobal.GetColorRed());
        FInTransfer = false;
    } else if (FLastRowFilled) {
        // The table is full. If the reader still has data, the read ends as truncated; if the
        // records fitted exactly, the flag is cleared and ReadNextSample reports READY.
        if (FInTransfer && FMviVal->DataAvail()) {
            // The device holds more than the table can show: said as such, not as "READY".
            EndRead("%s: %d %s %s/%s",
                    {"TRUNCATED", std::to_string(FTable.RowCount() - 1), "Zeilen",
                     TMvTimeProgs::NovaTS_to_StrMilSec(FMviVal->MviKTmStamp().TSLoc),
                     TMvTimeProgs::NovaTS_to_StrMilSec(FMviVal->LastTS().TSLoc)},
                    FGlobal.GetColorRed());
            return;
        }
        FInTransfer = false;
    }
    ReadNextSample(false);
}

void TMviGridVisuOff::EndRead(const std::string& AErr, const std::vector<std::string>& Args, TColor Col)
{
    // The message goes out before FFileName is cleared, since the name may be part of it.
    Error(AErr, Args, Col);
    FInTransfer = false;
    if (FTabSelect) FTabSelect->setEnabled(true);
    SetStartCaption();
    GeneSpaltenBreite();
    FFileName.clear();
}

void TMviGridVisuOff::ReadNextSample(bool Stop)
{
    if (!FMviVal) return;
    // The common exit of a read: no data left, a stop by the user or by DataAnswer, or an explicit
    // Stop. Stopping is thus a matter of clearing FInTransfer; a request already sent is not
    // withdrawn.
    if (!FMviVal->DataAvail() || !FInTransfer || Stop) {
        EndRead("%s: %s %s/%s",
                {"READY", FFileName, TMvTimeProgs::NovaTS_to_StrMilSec(FMviVal->MviKTmStamp().TSLoc),
                 TMvTimeProgs::NovaTS_to_StrMilSec(FMviVal->LastTS().TSLoc)},
                clGreen);
        return;
    }
    GeneReadStr(FMviVal->ReadStr(), mviGetData);
    SetLamp(CColYellowLime[0]);
    SetPanelInfo(fmt::sprintf("[%s] Count:%d/%d", FMviVal->MvClassName(), FRecNum, FMviVal->BSize()));
    // Start of the round trip; DataAnswer shows the milliseconds from here to the answer.
    FDuration = Tick();
    // Error also carries plain progress messages, told apart by colour. FReadLast was filled by
    // GeneReadStr above, so the order matters.
    Error("READ: %s", {FReadLast}, clBtnText);
}

// ---------------------------------------------------------------------------------------------
// Rows

void TMviGridVisuOff::TakeFocus()
{
    if (isVisible() && isEnabled()) setFocus();
}

void TMviGridVisuOff::TakeFocusRow(int32_t Row)
{
    // Row is a table row, so 1 is the first data row and the header cannot be selected.
    if (!isVisible() || !isEnabled() || Row < 1 || Row >= FTable.RowCount()) return;
    setCurrentIndex(FModel->index(Row - 1, 0));
}

void TMviGridVisuOff::MviOneDataRec(TMviVal* Sender)
{
    const int32_t last = FTable.RowCount() - 1;
    const uint32_t flags = Sender->Flagging();
    const std::string ts = Sender->StringAt(0);
    // Any bit set in the lower 16 flag bits replaces the total by the status text: record 7 of 250
    // reads "No=7/250" plus time normally, and "No=7", time and "[Status=...]" when flagged.
    if ((flags & 0xFFFFu) != 0)
        FTable.SetCell(0, FCurrentLn, fmt::sprintf("No=%d %s [Status=%s]", FCurrentLn, ts, Sender->FlagAsStr()));
    else
        FTable.SetCell(0, FCurrentLn, fmt::sprintf("No=%d/%d %s", FCurrentLn, Sender->NI(), ts));
    // Starts at 1 because field 0, the time, is already part of column 0. Missing values are
    // written as empty text so that no older content remains in the cell.
    for (int32_t j = 1; j < Sender->FieldCount(); ++j)
        FTable.SetCell(j, FCurrentLn, VisuOffValueMissing(*Sender, j) ? std::string() : Sender->StringAt(j));
    FModel->RowChanged(FCurrentLn);
    // The line number stops at the last row, so further records of the same answer overwrite that
    // row. FLastRowFilled tells DataAnswer that the table is full.
    if (FCurrentLn >= last) FLastRowFilled = true;
    if (FCurrentLn < last) ++FCurrentLn;
    TakeFocus();
}

void TMviGridVisuOff::MviRecCRecord(TMviVal* Sender)
{
    TakeFocus();
    const int32_t fields = Sender->FieldCount();
    // Columns are only added here. The model is reset because RowChanged cannot announce a new
    // column count.
    if (FTable.ColCount() < fields) {
        FTable.SetColCount(fields);
        TableChanged();
    }
    const std::string ts = Sender->StringAt(0);
    // One record fills a row per channel, all with the same time text. The numbering therefore
    // counts table rows, not records.
    for (int32_t k = 0; k < Sender->ChNum(); ++k) {
        const int32_t last = FTable.RowCount() - 1;
        FTable.SetCell(0, FCurrentLn, fmt::sprintf("%d. %s", FCurrentLn, ts));
        // The reader's texts lie one channel after another, each block as long as the field count.
        // With 4 fields, channel 2 and field 1 are at 4 * 2 + 1 = 9.
        for (int32_t j = 1; j < fields; ++j) FTable.SetCell(j, FCurrentLn, Sender->StringAt(fields * k + j));
        FModel->RowChanged(FCurrentLn);
        if (FCurrentLn >= last) FLastRowFilled = true;
        if (FCurrentLn < last) ++FCurrentLn;
    }
}

// ---------------------------------------------------------------------------------------------
// Starting and stopping

void TMviGridVisuOff::NewTabIndex(int32_t, const std::string& Caption)
{
    if (FSettingTabs) return;
    SetPanelInfo(Caption);
    BtnStartClick();
}

void TMviGridVisuOff::SetStartCaption()
{
    if (FTBStart) FTBStart->setText(ToQ(FInTransfer ? "Stopp" : "Start"));
}

void TMviGridVisuOff::BtnStartClick()
{
    if (!FTabSelect) return;
    // The state before the toggle decides: a running read is merely flagged to stop, while an idle
    // grid continues below and sets up a new one.
    const bool wasRunning = FInTransfer;
    FInTransfer = !FInTransfer;
    SetStartCaption();
    FTabSelect->setEnabled(!FInTransfer);
    if (wasRunning) return;  // the next answer ends the read

    // FTabObjs holds only the shown classes, so the index of the visible tab fits it. FAdmList is
    // used solely when that list is empty.
    const int32_t tab = FTabSelect->TabIndex();
    TDataClass cls = mv_Dum;
    if (tab >= 0 && tab < int32_t(FTabObjs.size()))
        cls = FTabObjs[size_t(tab)];
    else if (FTabObjs.empty() && FTabSelect->ObjIndex() >= 0 && FTabSelect->ObjIndex() < FTabClsLen)
        cls = FAdmList[size_t(FTabSelect->ObjIndex())];  // no class marked: the tab's position names it
    if (cls == mv_Dum) {
        // EndRead also takes back the toggle above: flag cleared, selector enabled, caption
        // "Start".
        EndRead("%s", {"Keine Datenklasse gewählt"}, FGlobal.GetColorRed());
        return;
    }
    // Provisional sizes of one header plus the lines per step: 32 + 1 here, 10 + 1 for recorder C,
    // 64 + 1 for events. MapAnswer replaces them by the real record count.
    int32_t rows = 33;
    if (CMvRecCSet.Contains(cls)) {
        FMviVal = std::make_unique<TMviValRecC>(Binary, cls, MvVerNum);
        FMaxLnPerStep = 10;
        rows = 11;
        FMviVal->OnMviOneRecord = [this](TMviVal* v) { MviRecCRecord(v); };
    } else if (CMvEvtSet.Contains(cls)) {
        FMviVal = std::make_unique<TMviValEvt>(Binary, cls, MvVerNum);
        FMaxLnPerStep = 64;
        rows = 65;
        FMviVal->OnMviOneRecord = [this](TMviVal* v) { MviOneDataRec(v); };
    } else {
        FMviVal = std::make_unique<TMviVal>(Binary, cls, MvVerNum);
        FMaxLnPerStep = 32;
        FMviVal->OnMviOneRecord = [this](TMviVal* v) { MviOneDataRec(v); };
    }
    FTable.SetRowCount(rows);
    FCurrentLn = 1;
    FLastRowFilled = false;
    // Cleared so that a result from the previous class cannot let the new map answer pass.
    FClsReady = false;
    ClearTable();
    // The reader is new, so the host's callback and station number have to be handed over before
    // it builds the request texts.
    FMviVal->OnGetMessPtr = OnGetMessPtr;
    FMviVal->SetStatKenn(StatKenn);
    SetLamp(CColYellowLime[0]);
    // Both requests go out here, configuration first, because MapAnswer needs its result. Data is
    // requested only once the map has been accepted.
    GeneReadStr(FMviVal->ConfStr(), mviGetConf);
    GeneReadStr(FMviVal->MapStr(), mviGetChMap);
}

// ---------------------------------------------------------------------------------------------
// Information, table, widths

void TMviGridVisuOff::Error(const std::string& AErr, const std::vector<std::string>& Args, TColor Col)
{
    // The panel shows the finished text, whereas the host receives the pattern and arguments
    // separately.
    SetPanelInfo(FormatArgs(AErr, Args));
    if (OnError) OnError(this, ClassName(), AErr, Args, Col);
}

void TMviGridVisuOff::SetPanelInfo(const std::string& Info)
{
    if (FInfo) FInfo->setText(ToQ(Info + "  "));
}

std::string TMviGridVisuOff::PanelInfo() const { return FInfo ? FromQ(FInfo->text()) : std::string(); }

void TMviGridVisuOff::SetLamp(TColor c)
{
    if (!FShape) return;
    FShape->Col = c;
    FShape->update();
}

TColor TMviGridVisuOff::LampColor() const { return FShape ? FShape->Col : clWhite; }

void TMviGridVisuOff::TableChanged() { FModel->Reset(); }

void TMviGridVisuOff::ClearTable()
{
    // Clearing from row 1 keeps the header. FCurrentLn stays as it is, so a read in progress goes
    // on at its next row instead of at the top.
    FTable.ClearRows(1);
    TableChanged();
    TakeFocusRow(1);
}

void TMviGridVisuOff::MenuTblClick(int32_t Tag)
{
    switch (Tag) {
    case 0: CopyToClipBoard(); break;
    case 1: BtnToFileClick(); break;
    case 2: ClearTable(); break;
    case 3: BtnStartClick(); break;
    default: break;
    }
}

void TMviGridVisuOff::GeneSpaltenBreite()
{
    // Measured with the grid's own font, the one without kerning set in the constructor, so that
    // the widths match the drawn text.
    const std::vector<int32_t> w = VisuOffColumnWidths(FTable, font());
    for (size_t c = 0; c < w.size(); ++c) setColumnWidth(int(c), w[c]);
}

std::string TMviGridVisuOff::GetPrintStr() const
{
    if (!FMviVal) return {};
    return fmt::sprintf("[%s] Hdl:%d ChNum:%d BSize:%d", CMvClassLongName[FMviVal->MvCls()], FMviVal->MvClsHdl(),
                        FMviVal->ChNum(), FMviVal->BSize());
}

std::string TMviGridVisuOff::GeneHint() const
{
    if (FDevelop) return fmt::sprintf("%s;%s;%s", ClassName(), FVal.Sect, FVal.Ident);
    return fmt::sprintf("%s;%s", FVal.Sect, FVal.Ident);
}

void TMviGridVisuOff::SetDevelop(bool V)
{
    if (V == FDevelop) return;
    FDevelop = V;
    setToolTip(ToQ(GeneHint()));
}

std::string TMviGridVisuOff::GetValueByID(int32_t I) const { return I == FVal.ID ? FText : std::string(); }

void TMviGridVisuOff::WriteToIni(TMvIniFile& IFil) const { IFil.WriteString(FVal.Sect, FVal.Ident, FText); }

void TMviGridVisuOff::ReadFromIni(const TMvIniFile& IFil) { SetValue(IFil.ReadString(FVal.Sect, FVal.Ident, ""), 0); }

// ---------------------------------------------------------------------------------------------
// Export

std::string TMviGridVisuOff::CopyToClipBoard()
{
    SetClipboardText(VisuOffClipText(FTable));
    return {};
}

void TMviGridVisuOff::BtnToFileClick()
{
    FRecNum = 0;
    if (!OnFileSaveDlg) return;
    TFileExtSet kinds;
    kinds.Include(fiCSV);
    kinds.Include(fiTXT);
    kinds.Include(fiSQL);
    // The previous name is offered again; EndRead clears it, so after a finished read the dialog
    // starts without one. An empty result means that nothing is written.
    FFileName = OnFileSaveDlg(this, kinds, fiCSV, FFileName);
    if (FFileName.empty()) return;
    // A dot counts as the start of an extension only behind the last slash: "/data/log.sql" gives
    // ".sql", while "/data.d/log" gives none.
    const size_t slash = FFileName.find_last_of('/');
    const size_t dot = FFileName.find_last_of('.');
    const std::string ext =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string() : FFileName.substr(dot);
    // Only the SQL type has its own format; any other extension, or none, produces the text
    // export.
    if (GetFileExtTyp(ext) == fiSQL)
        ExportSql();
    else
        ExportText();
}

bool TMviGridVisuOff::ExportText()
{
    // The time column's caption goes into the file in place of the ITEMS count. It is written into
    // the shared table, so the model is reset to show it on screen too.
    FTable.SetCell(0, 0, " TIME.SS");
    FModel->Reset();
    const uint32_t hdl = FMviVal ? FMviVal->MvStatHdl() : 0;
    const auto lines = VisuOffTextLines(FTable, DateTimeToStr(LocalNow(), UserFormatSettings()), hdl, NrToKenn(StatKenn));
    if (int err = 0; !ReplaceFileBytes(FFileName, VisuOffTextBytes(lines), 0666, nullptr, &err)) {
        Error("%s: %s %s", {"SAVE", FFileName, WriteFailureCauseAt(err, FFileName)}, FGlobal.GetColorRed());
        return false;
    }
    return true;
}

bool TMviGridVisuOff::ExportSql()
{
    std::string err;
    // The SQL export consists of two files. The data file comes first, and if it fails the
    // configuration file is not attempted.
    if (int e = 0; !ReplaceFileBytes(FFileName, VisuOffSqlBytes(FTable), 0666, nullptr, &e)) {
        Error("%s: %s %s", {"SAVE", FFileName, WriteFailureCauseAt(e, FFileName)}, FGlobal.GetColorRed());
        return false;
    }
    const std::string create = FMviVal ? FMviVal->SQLCreateTable() : std::string();
    // The configuration file records the time, station, data file name and create statement, which
    // is empty without a reader. If this step fails, the result is false although the data file
    // has already been written.
    if (!VisuOffWriteCfg(VisuOffCfgName(FFileName), DateTimeToStr(LocalNow(), UserFormatSettings()),
                         NrToKenn(StatKenn), FFileName, create, err)) {
        Error("%s: %s", {"SAVE", err}, FGlobal.GetColorRed());
        return false;
    }
    return true;
}

} // namespace mv

#include "moc_MviGridVisuOff.cpp"
