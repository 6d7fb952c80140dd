/*
 * Puts a value graph, a popup menu and a list box into the frame that the base panel builds, and
 * fills them from the reader the base owns. CreateItems has to run first, since the graph, list
 * and menu pointers are null until then. SetAvailClasses chooses the tabs for the current variant,
 * SymbToVisuItem lays out one graph cell per channel, and MvOneDataRec then fills those cells for
 * each record. The special displays skip the cells and hand their received text straight to the
 * graph. The history and the designations share one list box, and the display settings live in one
 * INI file with keys built from station, class and panel ID.
 */
#include "MviPanOnlPanel.h"

#include "MvNewFile.h"
#include "MviClassReader.h"
#include "MviGraphPanel.h"
#include "MviTabCtrl.h"
#include "MvColorsFonts.h"
#include "MvDisplayText.h"
#include "MvFailureCause.h"
#include "MvFileNames.h"
#include "MvGlobalInfo.h"
#include "MvIniFile.h"
#include "MvSettingStr.h"
#include "MvUiMisc.h"
#include "MvValueFormat.h"
#include "SysVisuTable.h"

#include <QInputDialog>
#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <cerrno>
#include <fmt/format.h>

#include <algorithm>

namespace mv {

// The position is the show kind minus one: SetShowKind reads entry Val - 1, so kind 1 gets
// "Vektor-Diagramm". The constructor appends the captions in the same order, which ties them to
// the tab numbers from SetAvailClasses.
const std::array<std::string, 13> CAddDisp = {"Vektor-Diagramm",
                                              "Vektor (Ltg.2)",
                                              "Richtung harmonische Leistung",
                                              "Harmonische Leiter-Erde",
                                              "Harmonische Leiter-Leiter",
                                              "Harmonische Leiter-Erde (Ltg.2)",
                                              "Harmonische Leiter-Leiter (Ltg.2)",
                                              "Harmonische Leiter-Ströme",
                                              "Zwischenharmonische Leiter-Erde",
                                              "Zwischenharmonische Leiter-Leiter",
                                              "Zwischenharmonische Leiter-Erde (Ltg.2)",
                                              "Zwischenharmonische Leiter-Leiter (Ltg.2)",
                                              "Zwischenharmonische Leiter-Ströme"};

// An entry's position is the tag that PopPanelClick receives, and the separators count too:
// "Start" is 0, the first "-" is 5, "Farbe: Hintergrund" is 6 and "Einstellung speichern" is 16.
// Inserting or moving an entry means renumbering PopPanelClick, MenuChecks, CreateItems,
// SetMviClass and SetShowKind.
const std::vector<TImgCapHint> COnlPanCap = {
    {74, "Start", ""},           {8, "Daten in Datei", ""},        {57, "Grafik kopieren", ""},
    {1, "Daten kopieren", ""},   {4, "Legende", ""},               {-1, "-", ""},
    {63, "Farbe: Hintergrund", ""}, {37, "Schriftart", ""},        {66, "Spalten-Breite", ""},
    {71, "Spalten-Anzahl + 1", ""}, {72, "Spalten-Anzahl - 1", ""}, {-1, "-", ""},
    {82, "Auswahl Darstellung", ""}, {83, "Auswahl Messgrößen", ""}, {-1, "Messgrößen-Bezeichnung", ""},
    {-1, "Messwert-Liste", ""},  {9, "Einstellung speichern", ""}};

namespace mv_panonlpanel_detail {

const TShowKindSet CShowKindUU{shVecUI,  shVec_U2,  shHrmULE,     shHrmULL,     shHrmULE_U2,
                               shHrmULL_U2, shIHrmULE, shIHrmULL, shIHrmULE_U2, shIHrmULL_U2};
const TShowKindSet CShowKindI2{shVecUI, shHrmULE, shHrmULL, shHrmIL, shIHrmULE, shIHrmULL, shIHrmIL};
// Built from CShowKindI2, so it must stay below it: objects in one source file are initialised
// from top to bottom. CShowKindEna copies these sets and must follow them for the same reason.
const TShowKindSet CShowKindI3 = CShowKindI2 + TShowKindSet{shLoadFlow};

} // namespace mv_panonlpanel_detail

// mviErr, mviCT, mviB1, mviU2, mviI2, mviU3, mviI3, mviI4, mviS1
const std::array<TShowKindSet, EnumCount<TVirtuVer>> CShowKindEna = {
    TShowKindSet{}, TShowKindSet{}, TShowKindSet{}, mv_panonlpanel_detail::CShowKindUU, mv_panonlpanel_detail::CShowKindI2,
    mv_panonlpanel_detail::CShowKindUU, mv_panonlpanel_detail::CShowKindI3, mv_panonlpanel_detail::CShowKindI3,
    TShowKindSet{}};

namespace mv_panonlpanel_detail {

constexpr const char* SettingsSection = "TMviGraphPanel";

} // namespace mv_panonlpanel_detail

TMviPanOnlPanel::TMviPanOnlPanel(QWidget* parent) : TMviPanOnlData(parent)
{
    FAdmTabCls = CMvShortTermClsSet;
    // Number of class tabs ahead of the special displays. It has to equal the number of class
    // captions added below, or the tab numbers FTabClsLen + k - 1 no longer meet the captions of
    // kind k.
    FTabClsLen = 8;
    for (size_t c = 0; c < EnumCount<TDataClass>; ++c)
        if (FAdmTabCls.Contains(TDataClass(c))) FTabCap.emplace_back(CMvClassLongName[c]);
    // With eight class captions in front, these take positions 8 to 20.
    for (const auto& d : CAddDisp) FTabCap.push_back(d);
}

TMviPanOnlPanel::~TMviPanOnlPanel() = default;

// The base call comes first because the scroll box, splitter and menu button used below are its
// work.
void TMviPanOnlPanel::CreateItems()
{
    TMviPanOnlData::CreateItems();
    FPopOnlPanel = CreatePopUpProper(COnlPanCap, [this](int tag) { PopPanelClick(tag); });
    // These are the entries with an on/off state, the same six that MenuChecks keeps up to date.
    for (int t : {1, 4, 12, 13, 14, 15}) PopUpItem(FPopOnlPanel, t)->setCheckable(true);
    PopUpItem(FPopOnlPanel, 4)->setChecked(true);
    PopUpItem(FPopOnlPanel, 12)->setChecked(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { FPopOnlPanel->popup(mapToGlobal(p)); });
    FTBMenu->setMenu(FPopOnlPanel);
    FTBMenu->setPopupMode(QToolButton::MenuButtonPopup);
    // Twice the width makes room for the arrow part that MenuButtonPopup adds beside the button
    // itself.
    FTBMenu->setFixedWidth(2 * FTBMenu->width());

    FGraphPan = new TMviGraphPanel(FScroll);
    FScroll->setWidget(FGraphPan);
    FGraphPan->resize(FGraphPan->width(), 150);
    FGraphPan->SetColCount(FVal.ColCnt);
    FGraphPan->SetLegend(true);
    FGraphPan->SetHandle(uintptr_t(Handle));

    FLstBoxHist = new QListWidget(FSplitter);
    FLstBoxHist->setMinimumHeight(10);
    FSplitter->addWidget(FLstBoxHist);
    // Extra height goes to the graph's scroll box, while the list keeps its own height when the
    // panel grows.
    FSplitter->setStretchFactor(0, 1);
    FSplitter->setStretchFactor(1, 0);
    FSplitter->setSizes({std::max(1, height() - 3 * FTBMenu->width()), 3 * FTBMenu->width()});
    // Moving the handle changes the viewport without resizing the panel, so the graph has to be
    // fitted again here.
    connect(FSplitter, &QSplitter::splitterMoved, this, [this] { ResizePanel(); });
    FLstBoxHist->setVisible(false);
}

// Fits the graph to the visible area but never below its minimum size; beyond that the scroll box
// scrolls. With a viewport 900 wide, a minimum width of 600 gives 900, and a minimum of 1200 gives
// 1200.
void TMviPanOnlPanel::ResizePanel()
{
    if (!FGraphPan) return;
    const QSize client = FScroll->viewport()->size();
    FGraphPan->setGeometry(0, 0, std::max<int>(FGraphPan->GetMinWidth(), client.width()),
                           std::max<int>(FGraphPan->GetMinHeight(), client.height()));
}

// Sets the check marks from the real state instead of trusting the toggle Qt makes on a click. One
// click can change two marks, as entries 14 and 15 exclude each other when switched on.
void TMviPanOnlPanel::MenuChecks()
{
    PopUpItem(FPopOnlPanel, 1)->setChecked(FileFlag());
    PopUpItem(FPopOnlPanel, 4)->setChecked(FGraphPan->Legend());
    PopUpItem(FPopOnlPanel, 12)->setChecked(FGraphPan->MeterMode());
    PopUpItem(FPopOnlPanel, 13)->setChecked(FGraphPan->SelMode());
    PopUpItem(FPopOnlPanel, 14)->setChecked(FValDesign);
    PopUpItem(FPopOnlPanel, 15)->setChecked(FHistoryList);
}

// Carries out the menu entry whose position in COnlPanCap is Tag. Separators and unknown tags do
// nothing, and the check marks are refreshed after each of them.
void TMviPanOnlPanel::PopPanelClick(int32_t Tag)
{
    if (!FGraphPan) return;
    switch (Tag) {
    case 0: BtnStartClick(); break;
    case 1:
        SetFileFlag(!FileFlag());
        FGraphPan->SetFileFlag(FileFlag());
        break;
    case 2: FGraphPan->GraphicToClip(true); break;
    case 3: FGraphPan->DataToClip(); break;
    case 4: FGraphPan->SetLegend(!FGraphPan->Legend()); break;
    case 6:
        // Without a dialog handler from the host the colour stays as it is; the font entry below
        // works the same way.
        if (OnGetColor) FGraphPan->SetColBG(OnGetColor(this, FGraphPan->ColBG()));
        break;
    case 7:
        if (OnGetFont) FGraphPan->setFont(OnGetFont(this, FGraphPan->font()));
        break;
    case 8: {
        std::string txt = std::to_string(FGraphPan->ColWidth());
        bool ok = false;
        if (OnAskColWidth) {
            ok = OnAskColWidth(txt);
        } else {
            const QString r = QInputDialog::getText(this, "INPUT", "WIDTH:", QLineEdit::Normal,
                                                    QString::fromStdString(txt), &ok);
            txt = r.toStdString();
        }
        if (!ok) break;
        // IntFromStr needs a string variable it can work on. Text that is no number falls back to
        // the current width.
        std::string t = Trim(txt);
        const int32_t w = IntFromStr(t, FGraphPan->ColWidth());
        // Limits the entry to 5 to 50, so 3 becomes 5 and 80 becomes 50.
        FGraphPan->SetColWidth(std::clamp(w, 5, 50));
        FGraphPan->BildToMonitor();
        break;
    }
    case 9:
        FGraphPan->SetColCount(FGraphPan->ColCnt() + 1);
        // The column count affects the graph's minimum size, so the graph is fitted again.
        ResizePanel();
        break;
    case 10:
        FGraphPan->SetColCount(FGraphPan->ColCnt() - 1);
        ResizePanel();
        break;
    case 12: FGraphPan->SetMeterMode(!FGraphPan->MeterMode()); break;
    case 13: FGraphPan->SetSelMode(!FGraphPan->SelMode()); break;
    case 14: ShowDesignList(); break;
    case 15: ShowHistoryList(); break;
    case 16: SaveDisplaySettings(); break;
    default: break;
    }
    MenuChecks();
}

void TMviPanOnlPanel::ListBelowGraph()
{
    // The list takes what the graph leaves of the panel's client area.
    const int graph = FGraphPan->height() + 2 * FScroll->frameWidth() + FScroll->horizontalScrollBar()->sizeHint().height();
    // Example: a graph 300 high, a frame of 1 and a scroll bar of 16 need 300 + 2 + 16 = 318; in a
    // splitter of 520 the list gets 202. The floor of 10 equals the list's minimum height.
    FSplitter->setSizes({graph, std::max(10, FSplitter->height() - graph)});
}

// Switching the designations on switches the history off, because both use the same list box,
// which is emptied first. Without a reader the box stays empty.
void TMviPanOnlPanel::ShowDesignList()
{
    FValDesign = !FValDesign;
    FHistoryList = !FValDesign;
    FLstBoxHist->clear();
    FLstBoxHist->setVisible(FValDesign);
    if (FValDesign) ListBelowGraph();
    if (!FValDesign || !FMviVal) return;
    // Starts at 1 because index 0 is the field that leads each log line in MvOneDataRec and has no
    // cell in the graph.
    for (int32_t j = 1; j <= FMviVal->ChNum() - 1; ++j)
        FLstBoxHist->addItem(QString::fromStdString(fmt::format("{}={} [ID={} GRP={}]", FMviVal->SymbAt(j),
                                                                FMviVal->DesigAt(j), FMviVal->IDAt(j),
                                                                GetMvValGrpNam(FMviVal->GroupAt(j)))));
}

// Opens with an empty box; earlier records are not fetched again, and MvOneDataRec adds lines from
// the next record on.
void TMviPanOnlPanel::ShowHistoryList()
{
    FHistoryList = !FHistoryList;
    FValDesign = !FHistoryList;
    FLstBoxHist->clear();
    FLstBoxHist->setVisible(FHistoryList);
    if (FHistoryList) ListBelowGraph();
}

// The null checks allow a class to be set before CreateItems has built the menu, list and graph.
void TMviPanOnlPanel::SetMviClass(TDataClass Cls)
{
    TMviPanOnlData::SetMviClass(Cls);
    if (FPopOnlPanel) {
        for (int t : {4, 5}) PopUpItem(FPopOnlPanel, t)->setEnabled(true);
    }
    if (FLstBoxHist) FLstBoxHist->setVisible(false);
    if (FGraphPan) FGraphPan->FMvClass = Cls;
}

void TMviPanOnlPanel::SetShowKind(TShowKind Val)
{
    TMviPanOnlData::SetShowKind(Val);
    // shDefault has no caption in CAddDisp, and Val - 1 would run out of the array for it, hence
    // the empty string.
    if (FGraphPan) FGraphPan->SetShowKind(Val, Val == shDefault ? std::string() : CAddDisp[size_t(Val) - 1]);
    if (FPopOnlPanel)
        for (QAction* a : FPopOnlPanel->actions()) {
            const int t = a->data().toInt();
            // A special display leaves only tags 0 to 4, 6 and 7 usable; the entries for columns,
            // selection, lists and saving act on the value cells and are greyed out.
            a->setEnabled(Val == shDefault || t <= 4 || t == 6 || t == 7);
        }
    FLastTime = Now() - 10;
    FWaitForTran = 6;
}

void TMviPanOnlPanel::SetAvailClasses()
{
    if (FComboStat) FComboStat->setVisible(FVal.ID > 0);
    if (FGraphPan) {
        FGraphPan->setWindowTitle(QString::fromStdString(fmt::format(
            "{}{} [{}]", NrToKenn(FCurrStat), FCurrName, DateTimeToStr(TM.Now(), UserFormatSettings()))));
        FGraphPan->SetMvVirtuVer(FCurrVer);
    }
    int32_t def = 0;
    // VariantClassTabs also updates FAvailCls and sets def, so the preselected tab comes from the
    // classes and not from the special displays.
    TByteSet shown = VariantClassTabs(def);
    FSpecDisp = TByteSet{};
    // A variant beyond the table gets no special displays instead of an access past its end.
    const TShowKindSet ena = size_t(FCurrVer) < CShowKindEna.size() ? CShowKindEna[FCurrVer] : TShowKindSet{};
    for (int k = 1; k <= 13; ++k)
        if (ena.Contains(TShowKind(k))) {
            // Kind 1 becomes tab 8 and kind 13 becomes tab 20. FSpecDisp remembers which of the
            // shown tabs are special displays.
            FSpecDisp.Include(uint8_t(FTabClsLen + k - 1));
            shown.Include(uint8_t(FTabClsLen + k - 1));
        }
    ShowTabs(shown, def);
}

// Graph cell j belongs to reader field j + 1, since field 0 gets no cell: six fields make five
// cells. It has to run before MvOneDataRec, which takes its number of cells from the length set
// here.
void TMviPanOnlPanel::SymbToVisuItem()
{
    if (!FGraphPan || !FMviVal) return;
    const int32_t n = FMviVal->FieldCount() - 1;
    FGraphPan->SetRecLen(n);
    for (int32_t j = 0; j < n; ++j) {
        FGraphPan->SetSymAt(j, FMviVal->SymbAt(j + 1));
        FGraphPan->SetUntAt(j, FMviVal->UnitAt(j + 1));
        FGraphPan->SetGroup(j, FMviVal->GroupAt(j + 1));
    }
    FGraphPan->BildToMonitor();
}

void TMviPanOnlPanel::MvOneDataRec()
{
    if (!FMviVal || !FGraphPan) return;
    SetPanelInfo(GetLabText());
    std::string line = FMviVal->StringAt(0);
    for (int32_t j = 0; j < FGraphPan->GetRecLen(); ++j) {
        const std::string v = FMviVal->StringAt(j + 1);
        // The log line takes the reader's text before any parsing or scaling, so it also keeps
        // values the graph cannot show.
        line += CSepa + v;
        double x = 0;
        // A value that is no number (a bit pattern, an extreme with its stamp) is shown as missing.
        if (!TryStrToFloat(Trim(v), x, '.')) {
            FGraphPan->SetBasUntAt(j, ba_);
            FGraphPan->SetValAt(j, std::string());
            continue;
        }
        // Only cells with automatic units are scaled; the others keep ba_. Unit and value are set
        // together so that the number shown fits its prefix.
        const TBaseUnit bu = FGraphPan->GetAutoUnt(j) ? AutoBaseUnit(x) : ba_;
        FGraphPan->SetBasUntAt(j, bu);
        FGraphPan->SetValAt(j, FltToStrShrt(CBasUntFac[bu] * x, ap3));
    }
    WriteToFile(line);
    // New lines go in at the top, so the last row is the oldest. At 200 rows one is dropped before
    // the next is added, which holds the list at 200. takeItem hands over ownership, hence the
    // delete.
    if (FHistoryList) {
        while (FLstBoxHist->count() >= 200) delete FLstBoxHist->takeItem(FLstBoxHist->count() - 1);
        std::string shown = line;
        // Works on a copy after the log has been written, so tabs turn into blanks in the list
        // only.
        std::replace(shown.begin(), shown.end(), '\t', ' ');
        FLstBoxHist->insertItem(0, QString::fromStdString(fmt::format("{};{}", FMviVal->NI(), shown)));
        FLstBoxHist->setCurrentRow(0);
    }
    FGraphPan->BildToMonitor();
    if (FGraphPan->VisChange() || FMviVal->ReadRecs() == 0) SetColours(FGlobal.StyleFontCol, 0, false);
}

// The graph gets the variant before the text, and the info line is read back last, once the graph
// holds the new values. SetVectorInfo and SetLoadFlow keep the same order.
void TMviPanOnlPanel::SetHarmonicInfo(const std::string& Val)
{
    FGraphPan->SetMvVirtuVer(MvVirtuVer());
    FGraphPan->SetHarmonic(Val);
    SetPanelInfo(FGraphPan->GetRefValues());
}

void TMviPanOnlPanel::SetVectorInfo(const std::string& Val)
{
    FGraphPan->SetMvVirtuVer(MvVirtuVer());
    FGraphPan->SetVectorDiag(Val);
    SetPanelInfo(FGraphPan->GetRefValues());
}

void TMviPanOnlPanel::SetLoadFlow(const std::string& Val)
{
    FGraphPan->SetMvVirtuVer(MvVirtuVer());
    FGraphPan->SetLoadFlow(Val);
    SetPanelInfo(FGraphPan->GetLoadDate());
}

void TMviPanOnlPanel::SetReferenceInfo(const std::string& Val) { FGraphPan->SetReferenceVal(Val); }
void TMviPanOnlPanel::SetHarmLimits(const std::string& Val) { FGraphPan->SetHrmLimits(Val); }

// Key for settings kept per station, class and panel ID; for panel ID 2 the font key ends in
// "_2_FONT". Changing the format orphans the entries already saved.
std::string TMviPanOnlPanel::GetItemID(const std::string& ID) const
{
    return fmt::format("{}{}_{}_{}", NrToKennEmpty(FCurrStat, '_'), CMvClsID[MvClass()], FVal.ID, ID);
}

std::string TMviPanOnlPanel::SettingsFile() const
{
    return CompleteFileName(DataDir, CMemoPara, GetFileExt(fiINI));
}

void TMviPanOnlPanel::SaveDisplaySettings()
{
    TMvIniFile ini(SettingsFile());
    const char* sect = mv_panonlpanel_detail::SettingsSection;
    // This key does not go through GetItemID, so all panels using the file share one meter mode.
    ini.WriteBool(sect, "PROPERTY", FGraphPan->MeterMode());
    ini.WriteString(sect, GetItemID("FONT"), FontToStr(FontRecFromQFont(FGraphPan->font(), Qt::black)));
    // The field order width, column count, selection, background is the order in which
    // DisplayParamsFromFile takes them off again.
    ini.WriteString(sect, GetItemID("DEFAULT"),
                    fmt::format("{};{};{};{}", FGraphPan->ColWidth(), FGraphPan->ColCnt(), FGraphPan->GetSelItm(),
                                ColorToString(FGraphPan->ColBG())));
    // The station goes into a section of its own, keyed by panel ID alone, because
    // CheckStatFromFile looks it up before a station is chosen.
    ini.WriteString(std::string(sect) + "STAT", fmt::format("STAT{}", FVal.ID), NrToKenn(FCurrStat));
    if (!ini.UpdateFile())
        Error("Die Datei '%s' kann nicht gespeichert werden: %s", {SettingsFile(), WriteFailureCauseAt(errno, SettingsFile())}, FGlobal.GetColorRed());
}

void TMviPanOnlPanel::DisplayParamsFromFile()
{
    if (!FGraphPan) return;
    const TMvIniFile ini(SettingsFile());
    const char* sect = mv_panonlpanel_detail::SettingsSection;
    const std::string font = ini.ReadString(sect, GetItemID("FONT"), "");
    if (!font.empty()) {
        QFont f = FGraphPan->font();
        QColor c;
        // The colour read into c is dropped, as a QFont has none; SaveDisplaySettings writes black
        // in its place.
        AssignFontRec(f, c, StrToFontRec(font));
        FGraphPan->setFont(f);
    }
    FGraphPan->SetMeterMode(ini.ReadBool(sect, "PROPERTY", true));
    std::string def = ini.ReadString(sect, GetItemID("DEFAULT"), "");
    // Each call takes its field off the front of def, so the order is fixed: "12;4;..." gives
    // width 12, then count 4. A text that ends after the selection leaves the background
    // unchanged.
    if (!def.empty()) {
        FGraphPan->SetColWidth(IntFromStr(def, FGraphPan->ColWidth()));
        FGraphPan->SetColCount(IntFromStr(def, FGraphPan->ColCnt()));
        FGraphPan->SetSelItm(ExtractToChar(def, CSepa));
        if (!def.empty()) FGraphPan->SetColBG(StrToColDef(def, clWindow));
    }
    ResizePanel();
    MenuChecks();
}

// A font saved for this station, class and panel ID wins over the one passed in, which serves only
// when nothing is saved.
void TMviPanOnlPanel::SetPanelFont(const TFontRec& Font)
{
    if (!FGraphPan) return;
    const TMvIniFile ini(SettingsFile());
    const std::string s = ini.ReadString(mv_panonlpanel_detail::SettingsSection, GetItemID("FONT"), "");
    QFont f = FGraphPan->font();
    QColor c;
    AssignFontRec(f, c, s.empty() ? Font : StrToFontRec(s));
    FGraphPan->setFont(f);
}

TFontRec TMviPanOnlPanel::GetPanelFont() const
{
    TFontRec r;
    if (!FGraphPan) return r;
    r.Name = FGraphPan->font().family().toStdString();
    r.Size = FGraphPan->font().pointSize();
    // A QFont carries no colour, so the style's font colour is reported.
    r.Color = FGlobal.StyleFontCol;
    return r;
}

void TMviPanOnlPanel::CheckStatFromFile()
{
    if (FVal.ID > 0) {
        const TMvIniFile ini(SettingsFile());
        // A panel that has saved no station yet falls back to its own StatKenn.
        const std::string k = ini.ReadString(std::string(mv_panonlpanel_detail::SettingsSection) + "STAT",
                                             fmt::format("STAT{}", FVal.ID), NrToKenn(StatKenn));
        FIDFromFile = KennToNr(k.substr(0, k.find(CColon)));
        if (FIDFromFile != 0 && FComboStat)
            for (int i = 0; i < FComboStat->count(); ++i) {
                const std::string it = FComboStat->itemText(i).toStdString();
                // Only the part before the colon identifies a station: "A1:Substation/U3" is
                // compared as "A1". Without a colon the whole text is used.
                if (KennToNr(it.substr(0, it.find(CColon))) == FIDFromFile) {
                    FComboStat->setCurrentIndex(i);
                    break;
                }
            }
    }
    // Runs in every case: for a panel without an ID, for a station missing from the list, and when
    // the index stays the same, where QComboBox emits no change signal.
    ComboStatChange();
}

} // namespace mv

#include "moc_MviPanOnlPanel.cpp"
