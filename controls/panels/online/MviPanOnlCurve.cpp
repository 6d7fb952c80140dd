/*
 * Shows the online values of one data class as curves, with a table beneath them for each curve's
 * scaling and cursor value. CreateItems builds the widgets and ties them together: edits in the
 * table go to the graph, and scale changes in the graph come back to the table. SymbToVisuItem
 * then sets up axis 0 and the table from the current value object FMviVal. After that,
 * MvOneDataRec appends single records, while MviRecABRecord loads a whole recording at once; both
 * take their numbers from RecordValues. The save, cursor and trigger actions work on what has been
 * loaded this way.
 */
#include "MviPanOnlCurve.h"

#include "MviClassRecEvt.h"
#include "MviClassReader.h"
#include "MviCurveAxis.h"
#include "MviGraphCurve.h"
#include "MviGraphTable.h"
#include "MviTabCtrl.h"
#include "MvDisplayText.h"
#include "MvFileNames.h"
#include "MvGlobalInfo.h"
#include "MvIniFile.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "MvUiMisc.h"
#include "SysVisuTable.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QToolButton>

#include <fmt/format.h>

#include <bit>
#include <filesystem>

namespace mv {

// PopPanelClick and SetMenuItems address these entries by their position, separators included:
// "Marker" is 6 and "Daten speichern" is 12. Inserting or moving an entry means renumbering both
// methods and the checkable entries in CreateItems.
const std::vector<TImgCapHint> CCurveCap = {
    {8, "Einstellung speichern", ""}, {55, "Auto-Skalierung", ""}, {-1, "-", ""},
    {-1, "Feste Skalierung", ""},     {-1, "Stapel (Kurven)", ""}, {54, "Cursor", ""},
    {59, "Marker", ""},               {58, "Rücksetzen", ""},      {-1, "-", ""},
    {21, "Grafik drucken", ""},       {57, "Grafik kopieren", ""}, {1, "Daten kopieren", ""},
    {9, "Daten speichern", ""},       {-1, "-", ""},               {62, "Farbe: Linien", ""},
    {63, "Farbe: Hintergrund", ""},   {37, "Schriftart", ""}};

// MenuTblClick uses the positions in this list as tags, with the separator counted as 1.
const std::vector<TImgCapHint> CTableCap = {{62, "Farbdialog: Kurve", ""},    {-1, "-", ""},
                                            {64, "Spalte füllen", ""},        {67, "Skalierung kopieren", ""},
                                            {68, "Skalierung einfügen", ""},  {55, "Skalierung anpassen", ""}};

TMviPanOnlCurve::TMviPanOnlCurve(QWidget* parent) : TMviPanOnlData(parent)
{
    FAdmTabCls = CMvRecABSSet + CMvShortTermClsSet;
    FAdmTabCls.Exclude(vn_Onl);
    FTabClsLen = 13;
    // Runs after the exclusion above, so vn_Onl gets no caption; the captions follow the order of
    // the enum.
    for (size_t c = 0; c < EnumCount<TDataClass>; ++c)
        if (FAdmTabCls.Contains(TDataClass(c))) FTabCap.emplace_back(CMvClassLongName[c]);
}

TMviPanOnlCurve::~TMviPanOnlCurve() = default;

void TMviPanOnlCurve::CreateItems()
{
    // The base class must go first, because the menu button, splitter, scroll area and layouts
    // used below are not created here.
    TMviPanOnlData::CreateItems();
    FPopTable = CreatePopUpProper(CTableCap, [this](int tag) { MenuTblClick(tag); });
    FPopOnlCrv = CreatePopUpProper(CCurveCap, [this](int tag) { PopPanelClick(tag); });
    // These three are toggles; SetMenuItems sets their check marks from the state of the graph.
    for (int t : {3, 4, 5}) PopUpItem(FPopOnlCrv, t)->setCheckable(true);
    FTBMenu->setMenu(FPopOnlCrv);
    FTBMenu->setPopupMode(QToolButton::MenuButtonPopup);
    FTBMenu->setFixedWidth(2 * FTBMenu->width());
    // Read after the doubling above, so the spin box for the row limit gets the doubled width as
    // well.
    const int w = FTBMenu->width();
    const int hashW = std::max(1, QFontMetrics(font()).horizontalAdvance('#'));

    FGraphTbl = new TMviCurveTable(FSplitter);
    FGraphTbl->SetSerCount(1);
    // The table reports edits through these two callbacks, and the handlers pass them on to the
    // graph. The way back is FOnScaleChangeEvt, set on the axis further down.
    FGraphTbl->OnChange = [this](QObject*, int32_t chn, bool isNew) { TblChnChange(chn, isNew); };
    FGraphTbl->OnScaling = [this](QObject*, int32_t chn, bool isNew) { TblChnScaling(chn, isNew); };
    FGraphTbl->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FGraphTbl, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { FPopTable->popup(FGraphTbl->viewport()->mapToGlobal(p)); });
    FSplitter->addWidget(FGraphTbl);
    // With stretch 1 against 0, extra height goes to the upper pane and the table keeps its size.
    FSplitter->setStretchFactor(0, 1);
    FSplitter->setStretchFactor(1, 0);
    // Starts with the table at a sixth of the height: 600 pixels split into 500 and 100. The lower
    // bound of 1 matters for heights below 6, where the division gives 0.
    FSplitter->setSizes({std::max(1, height() - height() / 6), std::max(1, height() / 6)});
    connect(FSplitter, &QSplitter::splitterMoved, this, [this] { ResizePanel(); });

    // Header bar: cursor arrows, record list, row limit.
    FTBCursUp = new QToolButton(FPanContainer);
    FTBCursUp->setArrowType(Qt::UpArrow);
    connect(FTBCursUp, &QToolButton::clicked, this, [this] { UpDowCursorChanged(true); });
    FTBCursDown = new QToolButton(FPanContainer);
    FTBCursDown->setArrowType(Qt::DownArrow);
    connect(FTBCursDown, &QToolButton::clicked, this, [this] { UpDowCursorChanged(false); });
    FComboRec = new QComboBox(FPanContainer);
    FComboRec->setFixedWidth(24 * hashW);
    connect(FComboRec, &QComboBox::activated, this, [this] { ComboRecChange(); });
    FUDCount = new QSpinBox(FPanContainer);
    FUDCount->setRange(100, 2500);
    FUDCount->setSingleStep(50);
    FUDCount->setValue(300);
    FUDCount->setFixedWidth(w);
    // Connected after the range and value are set, so the initial 300 does not run
    // UpDowCountChanged.
    connect(FUDCount, &QSpinBox::valueChanged, this, [this](int v) { UpDowCountChanged(v); });
    // Inserts behind the station list; counting the position up keeps the widgets in the order of
    // the list below.
    int at = FHeadLay->indexOf(FComboStat) + 1;
    for (QWidget* c : std::initializer_list<QWidget*>{FTBCursUp, FTBCursDown, FComboRec, FUDCount})
        FHeadLay->insertWidget(at++, c);

    // Button bar.
    FTBAutoCurs = CreateBtnProper(FPanInfo, "Cursor", 54, Offline, nullptr, [this] { ActAutoCurs(); });
    FTBMarker = CreateBtnProper(FPanInfo, "Marker", 59, Offline, nullptr, [this] { ActMarker(); });
    FTBRefresh = CreateBtnProper(FPanInfo, "Aktualisieren", 13, Offline, nullptr, [this] { ActRefresh(); });
    FTBOscilloscope = CreateBtnProper(FPanInfo, "Oszilloskop-Bild", 76, Offline, nullptr, [this] { ActTrigger(); });
    at = 0;
    for (QWidget* b : std::initializer_list<QWidget*>{FTBAutoCurs, FTBMarker, FTBRefresh, FTBOscilloscope})
        FBarLay->insertWidget(at++, b);

    FGraphCrv = new TMviGraphCurve(FScroll);
    FScroll->setWidget(FGraphCrv);
    FGraphCrv->FOnShowCurInfo = [this](TSender, const std::string& inf, const std::string&, bool) { ShowCursorInfo(inf); };
    FGraphCrv->FOnShowCurVal = [this](TSender, int32_t, const std::vector<TColLine>& inf) { ShowCursorValue(inf); };
    // A handler in OnBeep replaces the built-in beep. Either way the new state goes along, and
    // with OnBeep the tone comes only when the cursor is switched on.
    FGraphCrv->FOnSetAutoCursor = [this](TSender, bool on) {
        if (OnBeep) {
            if (on) OnBeep(10000, 20);
        } else {
            MyBeepCond(10000, 20, on);
        }
    };
    FGraphCrv->setWindowTitle(QString::fromStdString(FGlobal.FirmName));
    FGraphCrv->FSubTitle = "MvVisu";
    FGraphCrv->SetHandle(uintptr_t(Handle));
    FGraphCrv->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FGraphCrv, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { FPopOnlCrv->popup(FGraphCrv->mapToGlobal(p)); });
    // Axis 0 starts with no curves and no record type; SymbToVisuItem fills both in once the data
    // class is known.
    if (TXAxis* a = FGraphCrv->GetXAxis(0)) {
        a->SetTblName("");
        a->SetMaxLstCnt(200);
        a->FMultiOffs = 0;
        a->SetCurveCnt(0);
        a->SetRecTyp(reNone);
        a->FOnScaleChangeEvt = [this](TXAxis*, int32_t, int32_t chn, const TScaleRec& scl) {
            FGraphTbl->SetScaleRec(chn, scl);
        };
    }
    ResizePanel();
}

void TMviPanOnlCurve::ResizePanel()
{
    // The splitter is connected before the graph is created, so this can be called while FGraphCrv
    // is still null. The table is created earlier than the graph and therefore needs no test of
    // its own.
    if (!FGraphCrv) return;
    FGraphTbl->SetSpaltenFormat();
    const QSize client = FScroll->viewport()->size();
    // The graph fills the viewport but never goes below its minimum size. With a minimum width of
    // 400 in a viewport of 300 it stays 400 wide, and the scroll area has to scroll.
    FGraphCrv->setGeometry(0, 0, std::max<int>(FGraphCrv->GetMinWidth(), client.width()),
                           std::max<int>(FGraphCrv->GetMinHeight(), client.height()));
}

void TMviPanOnlCurve::SetMenuItems()
{
    if (!FGraphCrv) return;
    TXAxis* a = FGraphCrv->GetActiveXAxis();
    PopUpItem(FPopOnlCrv, 3)->setChecked(FGraphCrv->GetFixYScale());
    PopUpItem(FPopOnlCrv, 4)->setChecked(a && a->FStack != stNot);
    PopUpItem(FPopOnlCrv, 5)->setChecked(FGraphCrv->AutoCursor());
    // The moving cursor writes its own text into the panel line through ShowCursorInfo. Once it is
    // off, the description of the last recording, kept by MviRecABRecord, is put back.
    if (!FGraphCrv->AutoCursor() && !FRecEvent.empty()) SetPanelInfo(FRecEvent);
}

void TMviPanOnlCurve::PopPanelClick(int32_t Tag)
{
    if (!FGraphCrv) return;
    switch (Tag) {
    case 1:
        FGraphCrv->AutoScaleAllCurves(true);
        FGraphCrv->BildToMonitor();
        break;
    case 3:
        FGraphCrv->SetFixYScale(!FGraphCrv->GetFixYScale());
        SetMenuItems();
        break;
    case 4:
        if (TXAxis* a = FGraphCrv->GetActiveXAxis()) a->SetNxtStack();
        FGraphCrv->BildToMonitor();
        SetMenuItems();
        break;
    case 5: ActAutoCurs(); break;
    case 6: FGraphCrv->SetMarker(); break;
    case 7: FGraphCrv->ResetAll(); break;
    case 9: FGraphCrv->GraphicToPrinter(); break;
    case 10: FGraphCrv->GraphicToClip(true); break;
    case 11: FGraphCrv->DataToClip(); break;
    case 12:
        // There are three ways to save. With a dialog handler the user picks name and format;
        // without one, a recorder class is written as a text file with a .HEA companion; for other
        // classes the entry toggles the graph's file flag.
        if (OnFileSaveDlg)
            SaveWithDialog();
        else if (CMvRecABSSet.Contains(MvClass()))
            SaveDataAsSQL();
        else
            FGraphCrv->SetFileFlag(!FGraphCrv->FFileFlag);
        break;
    case 14:
        if (OnGetColor) FGraphCrv->SetColPen(OnGetColor(this, FGraphCrv->ColPen()));
        break;
    case 15:
        if (OnGetColor) FGraphCrv->SetColBG(OnGetColor(this, FGraphCrv->ColBG()));
        break;
    case 16:
        if (OnGetFont) FGraphCrv->setFont(OnGetFont(this, FGraphCrv->font()));
        break;
    default: break;
    }
}

void TMviPanOnlCurve::MenuTblClick(int32_t Tag)
{
    switch (Tag) {
    case 0: {
        // Row 0 of the table holds the headings, so table row 3 stands for curve 2.
        const int32_t n = FGraphTbl->Row() - 1;
        TNormRec nr = FGraphTbl->GetNormRec(n);
        if (OnGetColor) nr.ColSpc = OnGetColor(this, nr.ColSpc);
        nr.ColNum = 20;
        // Table and graph each hold their own copy of the curve's record, so both have to be given
        // the change before the redraw.
        FGraphTbl->SetNormRec(n, nr);
        FGraphCrv->SetNorm(n, nr);
        FGraphCrv->BildToMonitor();
        break;
    }
    case 2:
        FGraphTbl->FillColFromPos();
        FGraphCrv->BildToMonitor();
        break;
    case 3: FGraphTbl->CopyToClip(); break;
    case 4: FGraphTbl->PasteFromClip(); break;
    case 5:
        FGraphTbl->AdaptScaling();
        FGraphCrv->BildToMonitor();
        break;
    default: break;
    }
}

void TMviPanOnlCurve::ActAutoCurs()
{
    FGraphCrv->SetAutoCursor(!FGraphCrv->AutoCursor());
    SetMenuItems();
}

void TMviPanOnlCurve::ActMarker() { FGraphCrv->SetMarker(); }

void TMviPanOnlCurve::ActRefresh() { BtnStartClick(); }

void TMviPanOnlCurve::ActTrigger()
{
    if (!FMviVal || !RequestsPossible()) return;
    // Classes in CMvBB2Set belong to the second busbar, and the rest are triggered on the first.
    const int32_t bb = CMvBusBarID[CMvBB2Set.Contains(FMviVal->MvCls()) ? ltg2 : ltg1];
    FMvAbsCnt = 0;
    // Until the trigger's own answer gives the index, any index keeps the watch running.
    FMvAbsIndex = INT32_MAX;
    // The index query is handed over before the trigger command, and each line carries its own
    // tag.
    SendLine(mviAftSoftTrg, fmt::format("{}AbsIndex# {}", FMviVal->PreFixCmd(), MvClassToID(FMviVal->MvCls(), FCurrVer)));
    SendLine(mviSoftTrg, fmt::format("{}RecTrg{}#", FMviVal->PreFixCmd(), bb));
}

void TMviPanOnlCurve::UpDowCursorChanged(bool Up)
{
    if (FInClick) return;
    // NextCursorValue may lead back here while it is still running; the flag makes such a nested
    // call return at once. It is also reset when an exception passes through, otherwise both arrow
    // buttons would stay dead.
    FInClick = true;
    try {
        FGraphCrv->NextCursorValue(Up ? diNext : diPrev);
    } catch (...) {
        FInClick = false;
        throw;
    }
    FInClick = false;
}

void TMviPanOnlCurve::UpDowCountChanged(int Pos)
{
    if (FGraphCrv) FGraphCrv->SetMaxLstCnt(Pos);
}

void TMviPanOnlCurve::TblChnChange(int32_t AChn, bool New)
{
    const TNormRec nr = FGraphTbl->GetNormRec(AChn);
    FGraphCrv->SetNorm(AChn, nr);
    TXAxis* a = FGraphCrv->GetActiveXAxis();
    // In the stNorm stack, curves with the same station and scale share one range, so a change to
    // one is copied to its equals in table and graph. The last curve index is RowCount() - 2
    // because of the heading row: 4 rows hold curves 0 to 2.
    if (a && a->FStack == stNorm)
        for (int32_t j = 0; j <= FGraphTbl->RowCount() - 2; ++j)
            if (FGraphCrv->EqualScaled(j, nr.Stat, nr.Scale)) {
                FGraphTbl->SetMinMaxRec(j, nr.Scale.MinMax);
                FGraphCrv->SetMinMaxRec(j, nr.Scale.MinMax);
            }
    if (New) FGraphCrv->BildToMonitor();
}

void TMviPanOnlCurve::TblChnScaling(int32_t AChn, bool New)
{
    if (TXAxis* a = FGraphCrv->GetXAxis(0)) {
        // The graph works out the new scale, and the table then takes over the result, so both
        // show the same range.
        a->AutoScaleOne(AChn, false, true);
        FGraphTbl->SetScaleRec(AChn, a->GetScale(AChn));
    }
    if (New) FGraphCrv->BildToMonitor();
}

void TMviPanOnlCurve::ShowCursorValue(const std::vector<TColLine>& Inf)
{
    // Entry j goes to table row j, so the first entry lands in the heading row. The smaller of the
    // two counts keeps the loop inside both the list and the table.
    const int32_t n = std::min<int32_t>(int32_t(Inf.size()), FGraphTbl->RowCount());
    for (int32_t j = 0; j < n; ++j) FGraphTbl->SetCells(1, j, Inf[size_t(j)].Txt);
}

void TMviPanOnlCurve::ShowCursorInfo(const std::string& Inf)
{
    SetPanelInfo(fmt::format("{}{} {}", NrToKenn(FCurrStat), FCurrName, Inf));
}

void TMviPanOnlCurve::SetVisibleItms(bool Rec)
{
    FTBStart->setVisible(true);
    FTBMarker->setEnabled(Rec);
    FTBAutoCurs->setEnabled(Rec);
    FTBRefresh->setEnabled(Rec);
    // The record list and the row limit take turns: a recording is chosen from the list, while
    // running values are bounded by the limit.
    FComboRec->setVisible(Rec);
    FUDCount->setVisible(!Rec);
    FTBOscilloscope->setEnabled(MvClass() == mv_RecA_1 || MvClass() == mv_RecA_2);
    FPanContainer->update();
    SetMenuItems();
}

void TMviPanOnlCurve::MvNewDataRec(bool Rec)
{
    // Only a new recording clears the curves; single values go on being appended to what is shown.
    if (!Rec || !FGraphCrv) return;
    FGraphCrv->ClearData();
    FGraphCrv->BildToMonitor();
}

void TMviPanOnlCurve::SetAvailClasses()
{
    if (FComboStat) FComboStat->setVisible(FVal.ID > 0);
    if (FGraphCrv) {
        FGraphCrv->setWindowTitle("Spannungs-Überwachung EN 50160");
        FGraphCrv->FSubTitle = PrintTitle;
    }
    int32_t def = 0;
    // VariantClassTabs sets def through its reference parameter, so it must run before ShowTabs
    // uses it.
    const TByteSet shown = VariantClassTabs(def);
    FSpecDisp = TByteSet{};
    ShowTabs(shown, def);
    SetMenuItems();
}

void TMviPanOnlCurve::SymbToVisuItem()
{
    if (!FGraphCrv || !FMviVal) return;
    const TMvIniFile ini(CompleteFileName(DataDir, "PARA_MEMORY", GetFileExt(fiINI)));
    const std::string sect = SectionName();
    FGraphCrv->SetFontSize(10);
    FGraphCrv->SetBaseSetting(ini.ReadString(sect, "SETTING", ""));
    // The stored setting may hold a limit below the spin box's minimum of 100, in which case the
    // minimum is used.
    FUDCount->setValue(std::max(FGraphCrv->GetMaxLstCnt(), FUDCount->minimum()));
    SetMenuItems();
    if (FGraphCrv->GetAxiCount() >= 1) {
        FGraphCrv->ClearData();
        FGraphTbl->SetSerCount(FMviVal->ChNum());
        bool binary = false;
        if (TXAxis* a = FGraphCrv->GetXAxis(0)) {
            a->SetRecTyp(MvRecFromCls(FMviVal->MvCls()));
            a->SetTblName(FMviVal->MvClassName());
            a->SetMaxLstCnt(100);
            a->SetCurveCnt(FMviVal->ChNum());
            // The curves carry the station whose data they show.
            const std::string sta = NrToKennEmpty(FCurrStat, ' ');
            for (int j = 0; j < a->GetCurveCnt(); ++j) {
                // Curve j belongs to field j + 1. MvOneDataRec counts in the same way when it
                // sizes its values as FieldCount() - 1.
                const std::string sym = FMviVal->SymbAt(j + 1);
                const std::string unt = FMviVal->UnitAt(j + 1);
                const TMvValGrp grp = FMviVal->GroupAt(j + 1);
                if (grp == valbin) binary = true;
                TNormRec nr = a->GetNorm(j);
                nr.Stat = sta;
                nr.SymSQL = nr.SymSyno = sym;
                nr.Scale.Unt = unt;
                nr.Scale.ValGrp = grp;
                a->SetStaSymUntGrp(j, sta, sym, sym, unt, grp, nr.Phase, 0, stLinDir, scLin);
                a->SetNormStr(j, ini.ReadString(sect, sym, ""));
                FGraphTbl->SetNormRec(j, nr);
            }
        }
        // Sent once after the loop, however many valbin curves there are.
        if (binary) SendLine(mviBinChn, "Kanal## 1..16");
        FGraphTbl->SetSpaltenFormat();
    }
    FGraphCrv->BildToMonitor();
}

int64_t TMviPanOnlCurve::RecordValues(int32_t Idx, std::vector<float>& Vals) const
{
    // The caller decides by the size of Vals how many values are read, and must have checked that
    // FMviVal is set.
    std::vector<uint32_t> words(Vals.size());
    int64_t ts = 0;
    FMviVal->OneDataRecord(Idx, ts, words);
    const bool rec = CMvRecABSSet.Contains(FMviVal->MvCls());
    const auto& ch = FMviVal->Channels();
    for (size_t j = 0; j < Vals.size(); ++j) {
        // Recorder samples and float channels come as their bit patterns; counters as numbers.
        const bool flt = rec || j >= ch.size() || ch[j].MvValTyp == vtFloat32;
        // An extreme value is taken from the channel itself, not from the raw words. Otherwise a
        // word is either reinterpreted or converted: the bits 3FC00000 become 1.5, while a counter
        // of 230 becomes 230.0. Counters above 16777216 may be rounded, as a float has 24 bits of
        // precision. Values beyond the channel list are treated as float bits.
        if (!rec && j < ch.size() && ch[j].MvValTyp == vtExtreme)
            Vals[j] = ch[j].VV.vaExtr.ev;
        else
            Vals[j] = flt ? std::bit_cast<float>(words[j]) : float(words[j]);
    }
    return ts;
}

void TMviPanOnlCurve::MvOneDataRec()
{
    SetPanelInfo(GetLabText());
    if (!FGraphCrv || FGraphCrv->GetAxiCount() < 1 || !FMviVal) return;
    // One field is not a value, so 4 fields give 3 values. The bound at 0 keeps an object without
    // fields from producing a huge size.
    std::vector<float> vals(size_t(std::max(0, FMviVal->FieldCount() - 1)));
    const int64_t ts = RecordValues(0, vals);
    TXAxis* a = FGraphCrv->GetXAxis(0);
    a->AddItem(ts, vals, 0, 0);
    FGraphTbl->SetLastValue(TMvTimeProgs::NovaTS_to_DateTime(ts), vals);
    // Drawing starts with the sixth record; the table shows values from the first one on.
    if (a->Count() > 5) FGraphCrv->BildToMonitor();
}

void TMviPanOnlCurve::MviRecABRecord()
{
    if (!FGraphCrv || FGraphCrv->GetAxiCount() < 1 || !FMviVal) return;
    auto* rd = dynamic_cast<TMviValRecAB*>(FMviVal.get());
    // Any other kind of value object has no samples to load, so the axis is left untouched.
    if (!rd) return;
    TXAxis* a = FGraphCrv->GetXAxis(0);
    const int32_t n = int32_t(rd->SampleNum());
    a->SetCurveCnt(rd->ChNum());
    a->SetRecTyp(MvRecFromCls(rd->MvCls()));
    a->SetAutoScalePos(n - 10);
    a->SetMaxLstCnt(n);
    // The maximum must be raised before the value is set, or 3000 samples would be cut to 2500 in
    // the box.
    if (n > FUDCount->maximum()) FUDCount->setMaximum(n);
    {
        const QSignalBlocker block(FUDCount);  // the axis keeps the sample count as its limit
        // Below the minimum the box shows 100 even if there are only 80 samples; as its signal is
        // blocked, the axis still keeps 80.
        FUDCount->setValue(n);
    }
    std::vector<float> vals(size_t(std::max(0, rd->ChNum())));
    for (int32_t j = 0; j < n; ++j) {
        const int64_t ts = RecordValues(j, vals);
        a->AddItem(ts, vals, 0, 0);
    }
    const TMvTimeStamp trg = rd->MviKTmStamp();
    a->SetTrigger(trg.TSLoc);
    a->SetBinChannel(FBinChn);
    // Kept in a member because SetMenuItems shows it again after the cursor is switched off.
    FRecEvent = fmt::format("{} [{}/{}]", TMvTimeProgs::NovaTS_to_Str(trg.TSLoc), rd->EvDesig(), rd->EvID());
    SetPanelInfo(FRecEvent);
    SetComboRecVal(rd->NI(), trg.TSLoc);
    FGraphCrv->BildToMonitor();
}

void TMviPanOnlCurve::SaveWithDialog()
{
    TFileExtSet kinds;
    for (TFileExt k : {fiCSV, fiCFG, fiTXT, fiPQD}) kinds.Include(k);
    const std::string fn = OnFileSaveDlg(this, kinds, FDefFileExt, "");
    // An empty name means that nothing was chosen; leaving here also keeps the format remembered
    // from the last save.
    if (fn.empty()) return;
    // The extension typed or picked decides the format and is offered again in the next dialog. An
    // extension without a case of its own, .TXT included, is written as expCSV.
    FDefFileExt = GetFileExtTyp(std::filesystem::path(fn).extension().string());
    switch (FDefFileExt) {
    case fiCSV: FGraphCrv->FExportFrm = expExcel; break;
    case fiCFG: FGraphCrv->FExportFrm = expComtrade; break;
    case fiPQD: FGraphCrv->FExportFrm = expPQDif; break;
    default: FGraphCrv->FExportFrm = expCSV; break;
    }
    // Sample rate and station have to be set before DataToFile, which writes the file from the
    // graph's own fields.
    if (FMviVal) FGraphCrv->SetSampleRate(FMviVal->SampleRate());
    FGraphCrv->FStatID = NrToKenn(FCurrStat);
    FGraphCrv->FStatNam = FCurrName;
    FGraphCrv->FPlant = "PLANT";
    FGraphCrv->FField = "FIELD";
    FGraphCrv->FDevice = "DEVICE";
    uint32_t code = 0;
    if (!FGraphCrv->DataToFile(fn, code)) {
        const std::string msg = fmt::format("Speichern fehlgeschlagen: {} ({})", fn, code);
        Error(msg, {}, FGlobal.GetColorRed());
        SetPanelInfo(msg);
    }
}

std::string TMviPanOnlCurve::SaveFileName() const
{
    if (!FMviVal) return {};
    std::string name = FMviVal->SQLTblName();
    // The station goes in after the first character: a table name "ABC" and a station text "12"
    // give "A12BC". The test is needed because insert at position 1 throws on an empty string.
    if (!name.empty()) name.insert(1, NrToKennEmpty(FCurrStat, '_'));
    name = ChangeFileExt(name, GetFileExt(fiTXT));
    return FTmpDir.empty() ? name : (std::filesystem::path(FTmpDir) / name).string();
}

void TMviPanOnlCurve::SaveDataAsSQL()
{
    auto* rd = dynamic_cast<TMviValRecAB*>(FMviVal.get());
    if (!rd) return;
    const int32_t n = rd->NI() - 1;
    const std::string sect = fmt::format("REC{}", n);
    const std::string dataFn = SaveFileName();
    TMvIniFile hea(ChangeFileExt(dataFn, ".HEA"));
    // The section name carries the record number less one, so NI() = 5 looks for "REC4". A section
    // already there means that this recording was saved before, and leaving now keeps its samples
    // from being written again.
    if (hea.SectionExists(sect)) {
        SetPanelInfo(fmt::format("RecID: {} EXIST", n));
        return;
    }
    uint32_t code = 0;
    // The data goes first: if it cannot be written, no section is entered in the header file, and
    // a later attempt is not taken for a recording already saved.
    if (!FGraphCrv->DataToFile(dataFn, code)) {
        const std::string msg = fmt::format("Speichern fehlgeschlagen: {} ({})", dataFn, code);
        Error(msg, {}, FGlobal.GetColorRed());
        SetPanelInfo(msg);
        return;
    }
    for (int32_t j = 0; j < rd->FieldCount(); ++j) {
        std::string defs = rd->CreateAt(j);
        // The leading character is dropped before the split at the commas. Each part is then cut
        // at its first blank: ",U1 FLOAT" is stored as key "U1" with the value "FLOAT", and a part
        // without a blank gets an empty value.
        if (!defs.empty()) defs.erase(0, 1);
        for (const auto& part : SplitPanelText(defs, ",")) {
            const std::string p = Trim(part);
            const size_t blank = p.find(' ');
            if (p.empty()) continue;
            hea.WriteString("FIELDS", p.substr(0, blank), blank == std::string::npos ? "" : Trim(p.substr(blank + 1)));
        }
    }
    const TMvTimeStamp trg = rd->MviKTmStamp();
    hea.WriteString(sect, GetStdFldNam(flTime), TMvTimeProgs::NovaTS_to_StrMilSec(trg.TSLoc));
    // The time stamp counts nanoseconds, and the header holds whole seconds: 1700094200500000000
    // becomes 1700094200, the fraction being cut off.
    hea.WriteString(sect, GetStdFldNam(flTSUTC), std::to_string(int32_t(uint64_t(trg.TSUTC) / 1000000000u)));
    hea.WriteString(sect, GetStdFldNam(flEvSym), rd->EvSymb());
    hea.WriteString(sect, GetStdFldNam(flEvID), std::to_string(rd->EvID()));
    hea.WriteString(sect, GetStdFldNam(flSample), std::to_string(rd->SampleNum()));
    // The record's own rate: recorders B and S sample slower than A.
    hea.WriteString(sect, GetStdFldNam(flSampleRate), fmt::format("{:g}", rd->SampleRate()));
    hea.WriteString(sect, GetStdFldNam(flStat), FCurrName);
    // The result is checked so that the message at the end appears only when both files have been
    // written.
    if (!hea.UpdateFile()) {
        const std::string msg = fmt::format("Speichern fehlgeschlagen: {}", ChangeFileExt(dataFn, ".HEA"));
        Error(msg, {}, FGlobal.GetColorRed());
        SetPanelInfo(msg);
        return;
    }
    SetPanelInfo("Saved: " + std::filesystem::path(dataFn).filename().string());
}

} // namespace mv

#include "moc_MviPanOnlCurve.cpp"
