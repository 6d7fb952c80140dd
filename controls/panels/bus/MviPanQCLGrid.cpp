/*
 * Shows one of four command lists in a table of number, command and answer, and sends its lines
 * through OnReqData. Each request carries a tag with the list in the low 16 bits and the row above
 * them; SetValueByHdl takes the tag of an answer apart to find the list to refill or the row to
 * mark. The lists live in FQCLList, but edits of the shown one stand only in the table until
 * StoreShownList copies them back. In profile mode a chosen file fills the table and GetWriteCmd
 * returns its lines.
 */
#include "MviPanQCLGrid.h"

#include "MvCodec.h"
#include "MvDateTime.h"
#include "MvDisplayText.h"
#include "MvFailureCause.h"
#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"
#include "MvIniFile.h"
#include "MvIniHelpers.h"
#include "MvNewFile.h"
#include "MvSettingStr.h"
#include "MvStrLists.h"
#include "MvTimeProgs.h"
#include "MvUiMisc.h"
#include "MviTabCtrl.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace mv {

namespace mv_panqcl_detail {

// Typed characters: backspace or the default text filter (32 to 127, 176, 181, 223).
class TQCLCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const override
    {
        QWidget* w = QStyledItemDelegate::createEditor(parent, o, i);
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // The validator matches the whole text, so the pattern needs no anchors. The
            // expression is static and built once, while each validator belongs to its editor and
            // goes with it.
            static const QRegularExpression re(QStringLiteral("[\\x{20}-\\x{7F}\\x{B0}\\x{B5}\\x{DF}]*"));
            e->setValidator(new QRegularExpressionValidator(re, e));
            // Column 1 holds the command; an editor elsewhere takes one character. SetCell
            // bypasses the editor, so the code can still put "OK" into column 2.
            if (i.column() != 1) e->setMaxLength(1);
        }
        return w;
    }
};

// An empty file makes the inserting stream ss fail, not the file stream. The result is therefore
// taken from in.bad(), and an empty file counts as read.
bool ReadWholeFile(const std::string& fn, std::string& out)
{
    std::ifstream in(fn, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return !in.bad();
}

// Each line, the last included, is turned from UTF-8 to ANSI and ended with CR LF. The callers
// build their failure message from err.
bool WriteWholeFile(const std::string& fn, const std::vector<std::string>& lines, int* err = nullptr)
{
    std::string text;
    for (const auto& l : lines) text += Utf8ToAnsi(l) + "\r\n";
    return ReplaceFileBytes(fn, text, 0666, nullptr, err);
}

std::string QCLNowText()
{
    return DateTimeToStr(TMvTimeProgs().Now(), UserFormatSettings());
}

} // namespace mv_panqcl_detail

std::vector<std::string> QCLFileLines(const std::string& bytes, TFileExt kind)
{
    // Bytes that are not valid UTF-8 are taken as ANSI, the form WriteWholeFile produces.
    const std::string text = IsValidUtf8(bytes) ? bytes : AnsiToUtf8(bytes);
    std::vector<std::string> all = TextLines(text);
    if (kind == fiQCL || kind == fiTXT) return all;
    std::vector<std::string> out;
    size_t i = 0;
    while (i < all.size() && !SameTextAZ(Trim(all[i]), "[BasicSetup]")) ++i;
    // The first ++i steps over the header. Without a header i is already all.size(), so the loop
    // does not run and the result is empty. The end test looks at the first character only: an
    // indented "[" is still a content line.
    for (++i; i < all.size() && !(all[i].rfind('[', 0) == 0); ++i) out.push_back(all[i]);
    return out;
}

TMviPanQCLGrid::TMviPanQCLGrid(QWidget* parent) : TMviBusPanel(parent) {}

TMviPanQCLGrid::~TMviPanQCLGrid() = default;

QToolButton* TMviPanQCLGrid::Button(int i) const
{
    return FButtons.at(static_cast<size_t>(i));
}

void TMviPanQCLGrid::SetMviPanInfoValue(const TMviPanBasicStyle& Val, int, int)
{
    // FVal must be filled first, because CreateItems takes the profile files from FVal.FN. The
    // header labels below use the table without a check, so the items must exist by then.
    FVal = Val;
    ApplyStyle(FVal.Po, FVal.CMD.CapHin.Cap + FVal.Val, FVal.CMD.Ident);
    std::string titles = FVal.TabTitle;
    const std::string h0 = ExtractToChar(titles, ';');
    // The second of the four titles is dropped: "Nr;X;Befehl;Status" gives the headers Nr, Befehl
    // and Status.
    ExtractToChar(titles, ';');
    const std::string h1 = ExtractToChar(titles, ';');
    const std::string h2 = ExtractToChar(titles, ';');
    FGrid->setHorizontalHeaderLabels({QString::fromStdString(h0), QString::fromStdString(h1), QString::fromStdString(h2)});
    ResizePanel();
    Renumber();
    LogDateTime();
}

std::string TMviPanQCLGrid::GeneHint() const
{
    return StyleHint("TMviPanQCLGrid", FVal.CMD);
}

// The table is a child of the tab control and is shared by its four tabs; a tab change only swaps
// the text in it. When FVal.FN names files, the last part turns the panel into a profile chooser.
void TMviPanQCLGrid::CreateItems()
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);
    lay->setSpacing(2);

    FSplit = new QSplitter(Qt::Vertical, this);
    FMemo = new QPlainTextEdit(FSplit);
    FMemo->setReadOnly(true);
    FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mf = FMemo->font();
    mf.setPointSize(10);
    FMemo->setFont(mf);
    FMemo->setMinimumHeight(2 * QFontMetrics(mf).height() * 4);
    FMemo->viewport()->installEventFilter(this);
    FSplit->addWidget(FMemo);
    connect(FSplit, &QSplitter::splitterMoved, this, [this] { ResizePanel(); });

    FTabClsCtrl = new TMviTabControl(FSplit);
    TMviTabCtrlStyle ts;
    ts.TabCount = 4;
    ts.TabTitle = "QCL;H-Programme;P-Programme;Q-Programme;";
    FTabClsCtrl->SetTabCtrlValues(ts);
    FTabClsCtrl->SetTabIndex(0);
    // This also disables the table created inside the tab control below. SetValueByHdl enables
    // both with the first non-empty answer that carries this panel's handle.
    FTabClsCtrl->setEnabled(false);
    // Set only after SetTabIndex: the handler reads the table through StoreShownList, and FGrid
    // does not exist yet at that point.
    FTabClsCtrl->OnNewTabIdx = [this](TSender, int32_t number, const std::string&) { NewTabClsIdx(number); };
    FSplit->addWidget(FTabClsCtrl);
    FSplit->setStretchFactor(0, 0);
    FSplit->setStretchFactor(1, 1);
    FSplit->setSizes({FMemo->minimumHeight(), 4 * FMemo->minimumHeight()});

    FGrid = new QTableWidget(1, 3, FTabClsCtrl);
    QFont gf = FGrid->font();
    gf.setPointSize(10);
    FGrid->setFont(gf);
    FGrid->verticalHeader()->hide();
    FGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    FGrid->setItemDelegate(new mv_panqcl_detail::TQCLCellDelegate(FGrid));
    FGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->installEventFilter(this);

    lay->addWidget(FSplit, 1);

    FToolPanel = new QWidget(this);
    FToolPanel->setFixedHeight(3 * QFontMetrics(font()).height());
    auto* tl = new QHBoxLayout(FToolPanel);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addStretch(1);
    FButtons[0] = CreateBtnProper(FToolPanel, "QCL Zeile anhängen", 67, false, nullptr, [this] { AppendRow(); });
    FButtons[1] = CreateBtnProper(FToolPanel, "QCL Speichern", 8, false, nullptr, [this] { SaveLogClick(); });
    FButtons[2] = CreateBtnProper(FToolPanel, "QCL Laden", 7, false, nullptr, [this] { LoadClick(); });
    FButtons[3] = CreateBtnProper(FToolPanel, "Stopp", 73, Offline, nullptr, [this] { Stop(); });
    FButtons[4] = CreateBtnProper(FToolPanel, "Alle", 64, Offline, nullptr, [this] { RunAll(); });
    FButtons[5] = CreateBtnProper(FToolPanel, "Schritt", 63, Offline, nullptr, [this] { SendNextCommand(); });
    for (QToolButton* b : FButtons) tl->addWidget(b);
    lay->addWidget(FToolPanel);

    FPopGrid = CreatePopUpProper({{63, "Schritt", ""},
                                  {6, "Programme löschen", ""},
                                  {67, "Zeile kopieren", ""},
                                  {68, "Zeile einfügen", ""},
                                  {69, "Neue Zeile einfügen", ""},
                                  {-1, "-", ""},
                                  {8, "Tabelle speichern", ""},
                                  {2, "Über Zwischenablage", ""}},
                                 [this](int tag) { MenuClick(tag); });
    FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pt) { FPopGrid->popup(FGrid->viewport()->mapToGlobal(pt)); });

    // Profile mode: the chosen file's lines are the panel's write lines.
    std::string fn = FVal.FN;
    // Takes one name after another off fn and skips empty pieces, so "a.ini;;b.ini" gives two
    // files.
    while (!fn.empty()) {
        const std::string n = ExtractToChar(fn, ';');
        if (!n.empty()) FFileList.push_back(n);
    }
    // A non-empty FFileList is what ProfileMode tests. The rest applies to that mode only and
    // relies on at least one name, as in FFileList[0] and button(0).
    if (FFileList.empty()) return;
    FMemo->hide();
    FillFromFile(FSubDir[sdDataPrg] + FFileList[0]);
    FToolPanel->hide();
    FRadBox = new QGroupBox(QStringLiteral("Wählen Sie das passende Profil"), this);
    QPalette rp = FRadBox->palette();
    rp.setColor(QPalette::Window, ToQColor(clInfoBk));
    FRadBox->setPalette(rp);
    FRadBox->setAutoFillBackground(true);
    auto* rl = new QVBoxLayout(FRadBox);
    FRadGrp = new QButtonGroup(FRadBox);
    for (size_t i = 0; i < FFileList.size(); ++i) {
        auto* rb = new QRadioButton(QString::fromStdString(FFileList[i]), FRadBox);
        rl->addWidget(rb);
        // The button id is the index into FFileList, from which the click handler picks the file.
        FRadGrp->addButton(rb, static_cast<int>(i));
    }
    // Checking the button in code emits no idClicked, so the first file had to be loaded directly
    // above.
    FRadGrp->button(0)->setChecked(true);
    connect(FRadGrp, &QButtonGroup::idClicked, this, [this](int id) {
        const int n = static_cast<int>(FFileList.size());
        FillFromFile(FSubDir[sdDataPrg] + FFileList[static_cast<size_t>(std::clamp(id, 0, n - 1))]);
    });
    lay->insertWidget(0, FRadBox);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTabClsCtrl->SetVisibleTabs(TByteSet{0}, 0);
}

// A double click in the log clears it and starts it again with the time; releasing Return or Enter
// on the table sends the current line. The log is watched at its viewport because a scroll area
// receives its mouse events there. Returning true keeps the event from going further.
bool TMviPanQCLGrid::eventFilter(QObject* o, QEvent* e)
{
    if (FMemo && o == FMemo->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        FMemo->clear();
        LogDateTime();
        return true;
    }
    if (o == FGrid && e->type() == QEvent::KeyRelease) {
        const int k = static_cast<QKeyEvent*>(e)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            SendNextCommand();
            return true;
        }
    }
    return TMviBusPanel::eventFilter(o, e);
}

void TMviPanQCLGrid::LogDateTime()
{
    FMemo->appendPlainText(QString::fromStdString(mv_panqcl_detail::QCLNowText()));
}

// --- the table

int32_t TMviPanQCLGrid::RowCount() const
{
    // The header counts as row 0: three grid rows give 4, with the lines at 1 to 3. Calls on FGrid
    // therefore use r - 1.
    return FGrid->rowCount() + 1;
}

void TMviPanQCLGrid::SetRowCount(int32_t n)
{
    // One line always remains: n = 1 still leaves one grid row, so RowCount() does not fall below
    // 2.
    FGrid->setRowCount(std::max(1, n - 1));
}

std::string TMviPanQCLGrid::Cell(int32_t c, int32_t r) const
{
    if (r < 1) return FGrid->horizontalHeaderItem(c) ? FGrid->horizontalHeaderItem(c)->text().toStdString() : std::string();
    const QTableWidgetItem* it = FGrid->item(r - 1, c);
    return it ? it->text().toStdString() : std::string();
}

// Rows outside the lines are ignored, so an answer tagged with row 0, or with a row removed since,
// marks nothing. Items are made on first use, and those of column 0 cannot be edited.
void TMviPanQCLGrid::SetCell(int32_t c, int32_t r, const std::string& t)
{
    if (r < 1 || r >= RowCount()) return;
    QTableWidgetItem* it = FGrid->item(r - 1, c);
    if (!it) {
        it = new QTableWidgetItem();
        if (c == 0) it->setFlags(it->flags() & ~Qt::ItemIsEditable);
        FGrid->setItem(r - 1, c, it);
    }
    it->setText(QString::fromStdString(t));
}

int32_t TMviPanQCLGrid::SelectedRow() const
{
    return std::max(0, FGrid->currentRow()) + 1;
}

void TMviPanQCLGrid::SelectRow(int32_t r)
{
    FGrid->setCurrentCell(std::clamp(r, 1, RowCount() - 1) - 1, 1);
}

void TMviPanQCLGrid::Renumber()
{
    for (int32_t r = 1; r < RowCount(); ++r) SetCell(0, r, std::to_string(r));
}

std::vector<std::string> TMviPanQCLGrid::TableLines() const
{
    std::vector<std::string> out;
    for (int32_t r = 1; r < RowCount(); ++r) out.push_back(Cell(1, r));
    return out;
}

void TMviPanQCLGrid::StoreShownList()
{
    FQCLList[static_cast<size_t>(FListIdx)] = TableLines();
}

// Overwrites the table, so a caller that wants to keep its edits must call StoreShownList first.
// idx must be 0 to 3.
void TMviPanQCLGrid::ListToTable(int32_t idx)
{
    FListIdx = idx;
    auto& l = FQCLList[static_cast<size_t>(idx)];
    // The table keeps at least one row, so the list needs at least one line too; otherwise l[j -
    // 1] below would reach past its end.
    if (l.empty()) l.emplace_back(CEmpty);
    SetRowCount(static_cast<int32_t>(l.size()) + 1);
    for (int32_t j = 1; j < RowCount(); ++j) {
        SetCell(0, j, std::to_string(j));
        SetCell(1, j, l[static_cast<size_t>(j - 1)]);
        SetCell(2, j, "");
    }
    ResizePanel();
}

void TMviPanQCLGrid::NewTabClsIdx(int32_t tab)
{
    // The tab number becomes an index into FQCLList, which the two calls below use unchecked.
    if (tab < 0 || tab > 3) return;
    StoreShownList();
    ListToTable(tab);
    for (int i = 0; i < 3; ++i) FButtons[static_cast<size_t>(i)]->setEnabled(tab == 0);
}

void TMviPanQCLGrid::AppendRow()
{
    SetRowCount(RowCount() + 1);
    Renumber();
}

// --- files

void TMviPanQCLGrid::FillFromFile(const std::string& FN)
{
    std::error_code ec;
    // A name that is no regular file returns silently; one that cannot be read is reported. The
    // error_code overload keeps file system errors from throwing.
    if (FN.empty() || !std::filesystem::is_regular_file(FN, ec)) return;
    std::string bytes;
    if (!mv_panqcl_detail::ReadWholeFile(FN, bytes)) {
        Error("Die Datei %s kann nicht gelesen werden.", {FN}, clRed);
        return;
    }
    const TFileExt kind = GetFileExtTyp(std::filesystem::path(FN).extension().string());
    std::vector<std::string> lines;
    for (auto& l : QCLFileLines(bytes, kind))
        if (!Trim(l).empty()) lines.push_back(std::move(l));
    FMemo->clear();
    LogDateTime();
    // CQCLMaxRows counts the header, so at most 499 lines fit: 600 lines give clamp(601, 2, 500) =
    // 500, and the loop below stops after row 499.
    SetRowCount(std::clamp(static_cast<int32_t>(lines.size()) + 1, 2, CQCLMaxRows));
    for (size_t i = 0; i < lines.size() && static_cast<int32_t>(i) + 1 < RowCount(); ++i) {
        SetCell(1, static_cast<int32_t>(i) + 1, lines[i]);
        SetCell(2, static_cast<int32_t>(i) + 1, "");
    }
    Renumber();
    SelectRow(1);
}

void TMviPanQCLGrid::ParentCaption(const std::string& fn)
{
    if (auto* g = qobject_cast<QGroupBox*>(parentWidget())) g->setTitle(QString::fromStdString(fn));
}

void TMviPanQCLGrid::LoadClick()
{
    if (!OnFileOpenDlg) return;
    const std::string fn = OnFileOpenDlg(this, TFileExtSet{fiQCL, fiTXT}, fiQCL, "");
    if (fn.empty()) return;
    ParentCaption(fn);
    FillFromFile(fn);
}

void TMviPanQCLGrid::SaveLogClick()
{
    if (!OnFileSaveDlg) return;
    const std::string fn = OnFileSaveDlg(this, TFileExtSet{fiQCL, fiTXT}, fiQCL, "");
    if (fn.empty()) return;
    if (int err = 0; !mv_panqcl_detail::WriteWholeFile(fn, TextLines(FMemo->toPlainText().toStdString()), &err))
        Error("Die Datei %s kann nicht geschrieben werden: %s.", {fn, WriteFailureCauseAt(err, fn)}, clRed);
    ParentCaption(fn);
}

// --- sending

void TMviPanQCLGrid::SendNextCommand()
{
    // With the lines "#start", "ver", "status" and row 1 selected, row 1 is skipped as a comment,
    // "ver" goes out from row 2, and row 3 becomes the selected one.
    const int32_t last = RowCount() - 1;
    int32_t r = SelectedRow();
    std::string cmd = Trim(Cell(1, r));
    while (cmd.rfind('#', 0) == 0 && r < last) {
        ++r;
        cmd = Trim(Cell(1, r));
    }
    // If cmd is still a comment here, the last line is one too: nothing is sent and the else
    // branch below ends the run.
    if (cmd.rfind('#', 0) != 0) {
        FMemo->appendPlainText(QString::fromStdString("# " + NrToKenn(StatKenn) + cmd));
        // Row 2 of list 0 gives 2 << 16 = 131072. SetValueByHdl expects the same number back in S.
        const uint32_t tag = static_cast<uint32_t>(FListIdx) | (static_cast<uint32_t>(r) << 16);
        if (OnReqData) OnReqData(this, StatKenn, DevCmdLine(Handle, tag, cmd), TabSheet);
    }
    // The selection is the run's only position counter, so selecting another row during a run
    // makes it go on from there.
    if (r < last) SelectRow(r + 1);
    else FAll = false;
}

// Starts at the selected row, not at the first, and sends one line; SetValueByHdl sends the
// following ones. FAll must be set before the call, since SendNextCommand clears it on the last
// row.
void TMviPanQCLGrid::RunAll()
{
    FAll = true;
    SendNextCommand();
}

bool TMviPanQCLGrid::SetValueByHdl(const std::string& V, uint64_t H, uint64_t S)
{
    const bool mine = H == Handle;
    if (mine && !V.empty() && FGrid) {
        FTabClsCtrl->setEnabled(true);
        const auto l = static_cast<int32_t>(S & 0xFFFFu);
        if (l >= 1 && l <= 3) {
            // The answer replaces the whole kept list. The table is refilled only if that list is
            // shown; another list appears when its tab is opened.
            FQCLList[static_cast<size_t>(l)] = TextLines(V);
            if (l == FListIdx) ListToTable(l);
        } else {
            // S = 0x00030000 means list 0, row 3: that row gets "OK" and the answer text goes to
            // the log.
            const auto row = static_cast<int32_t>(S >> 16);
            SetCell(2, row, "OK");
            PanelLogLines(*FMemo, TextLines(V));
        }
    }
    if (FAll) SendNextCommand();
    return mine;
}

std::string TMviPanQCLGrid::GetReadCmd()
{
    for (auto& l : FQCLList) l.clear();
    // Tags 1, 2 and 3 are the places of the H, P and Q lists in FQCLList, so SetValueByHdl can
    // file each answer without looking at its text.
    return DevCmdLine(Handle, 1, "hlist *") + std::string(CParaCrLf) + DevCmdLine(Handle, 2, "plist *") +
           std::string(CParaCrLf) + DevCmdLine(Handle, 3, "qlist *");
}

std::string TMviPanQCLGrid::GetWriteCmd(bool)
{
    // Outside profile mode the lines leave through SendNextCommand, and the host gets nothing to
    // write.
    if (!ProfileMode()) return {};
    std::string s;
    for (int32_t r = 1; r < RowCount(); ++r) {
        const uint32_t tag = static_cast<uint32_t>(FListIdx) | (static_cast<uint32_t>(r) << 16);
        s += DevCmdLine(Handle, tag, Trim(Cell(1, r))) + std::string(CParaCrLf);
    }
    return s;
}

// --- INI

void TMviPanQCLGrid::WriteToIni(TMvIniFile& MI) const
{
    // The method is const, so the table's lines replace the shown list in a copy. Edits not yet
    // stored still reach the INI this way.
    auto lists = FQCLList;
    lists[static_cast<size_t>(FListIdx)] = TableLines();
    const char* sections[] = {"HLIST", "PLIST", "QLIST"};
    for (int i = 0; i < 3; ++i) {
        // Emptied first, or programs no longer in the list would stay in the INI.
        EmptyIniSection(MI, sections[i]);
        for (const auto& line : lists[static_cast<size_t>(i + 1)]) {
            const size_t eq = line.find('=');
            // A line without "=" ("EMPTY" of an empty list) is no program line.
            if (eq == std::string::npos || eq == 0) continue;
            // Splits at the first "=" only: "H0 = 'a=b'" passes the key "H0 " and the value "
            // 'a=b'".
            MI.WriteString(sections[i], line.substr(0, eq), line.substr(eq + 1));
        }
    }
}

void TMviPanQCLGrid::ReadFromIni(const TMvIniFile& MI)
{
    // List 0 is not read from the INI, so its edits must be stored before ListToTable rewrites the
    // table. A shown program list is replaced by the INI's lines instead.
    if (FListIdx == 0) StoreShownList();
    const char* sections[] = {"HLIST", "PLIST", "QLIST"};
    for (int i = 0; i < 3; ++i) FQCLList[static_cast<size_t>(i + 1)] = MI.ReadSectionValues(sections[i]);
    ListToTable(FListIdx);
}

// --- menu

void TMviPanQCLGrid::Beep()
{
    if (OnBeep) OnBeep();
    else MyBeepCond(50, 10, true);
}

void TMviPanQCLGrid::MenuClick(int tag)
{
    const int32_t last = RowCount() - 1;
    const int32_t sel = SelectedRow();
    // The cases are the entries' positions in the menu built by CreateItems, the separator at 5
    // included, not the numbers listed there. An entry inserted in between shifts the cases after
    // it.
    switch (tag) {
    case 0: SendNextCommand(); break;
    case 1: {
        const char* prefix[] = {"", "H", "P", "Q"};
        for (int32_t j = 1; j <= last; ++j) {
            // The program number starts at 0: row 3 of the P list becomes "P2 = ''". List 0 gets
            // empty lines.
            SetCell(1, j, FListIdx == 0 ? std::string() : fmt::format("{}{} = ''", prefix[FListIdx], j - 1));
            SetCell(2, j, "");
        }
        break;
    }
    case 2: QApplication::clipboard()->setText(QString::fromStdString(Cell(1, sel))); break;
    case 3: SetCell(1, sel, QApplication::clipboard()->text().toStdString()); break;
    case 4:
        SetRowCount(RowCount() + 1);
        // Runs from the bottom up so that no line is overwritten before it is copied: a, b, c with
        // sel = 2 becomes a, empty, b, c.
        for (int32_t r = RowCount() - 1; r > sel; --r) SetCell(1, r, Cell(1, r - 1));
        SetCell(1, sel, "");
        Renumber();
        break;
    case 6: {
        if (!OnFileSaveDlg) break;
        const std::string fn = OnFileSaveDlg(this, TFileExtSet{fiQCL, fiTXT}, fiQCL, "");
        if (int err = 0; !fn.empty() && !mv_panqcl_detail::WriteWholeFile(fn, TableLines(), &err))
            Error("Die Datei %s kann nicht geschrieben werden: %s.", {fn, WriteFailureCauseAt(err, fn)}, clRed);
        break;
    }
    case 7: {
        const std::string clip = Trim(QApplication::clipboard()->text().toStdString());
        if (clip.empty()) break;
        // A single line goes into the current row; several lines replace the table from row 1, at
        // most 499 of them.
        if (clip.find(CParaCrLf) == std::string::npos) {
            SetCell(1, std::clamp(sel, 1, last), clip);
            break;
        }
        const std::vector<std::string> lines = SplitPanelText(clip, CParaCrLf);
        SetRowCount(std::min(static_cast<int32_t>(lines.size()) + 1, CQCLMaxRows));
        for (int32_t r = 1; r < RowCount(); ++r) {
            SetCell(0, r, fmt::format("{}:", r));
            SetCell(1, r, Trim(lines[static_cast<size_t>(r - 1)]));
        }
        break;
    }
    default: Beep(); break;
    }
}

// --- layout

void TMviPanQCLGrid::ResizePanel()
{
    if (!FGrid) return;
    const QFontMetrics fm(FGrid->font());
    const int cols = FGrid->columnCount();
    int widest = 10;
    for (int32_t r = 1; r < RowCount(); ++r) widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(Cell(0, r))));
    // Before the first layout the viewport may have no width; the panel's own width then stands
    // in.
    const int clientW = FGrid->viewport()->width() > 0 ? FGrid->viewport()->width() : width();
    // Column 0 fits its widest number, up to half the width. This holds only in a narrow panel;
    // otherwise the sharing below sets column 0 again.
    FGrid->setColumnWidth(0, std::min(fm.horizontalAdvance(QLatin1Char('#')) + widest, clientW / 2));
    const int W = clientW - 20;
    std::string tw = FVal.TabWidth;
    std::vector<int> w(static_cast<size_t>(cols));
    int sum = 0;
    for (int j = 0; j < cols; ++j) {
        w[static_cast<size_t>(j)] = IntFromStr(tw, 10);
        sum += w[static_cast<size_t>(j)];
    }
    // Shares the width by the TabWidth weights. With 520 pixels, W is 500, above the limit of 120;
    // weights 10, 70 and 20 then give 497 / 100 per unit, cut to 49, 347 and 99.
    if (sum > 0 && cols * 40 < W)
        for (int j = 0; j < cols; ++j)
            FGrid->setColumnWidth(j, static_cast<int>(static_cast<double>(W - cols) / sum * w[static_cast<size_t>(j)]));
}

} // namespace mv

#include "moc_MviPanQCLGrid.cpp"
