/*
 * Builds the pages of the device status window and shows lists of name=value lines in them. A
 * page's Set method puts each filled list into a group box, whose lines go to one TStatusRows
 * widget that keeps them as text and paints them itself, so a long list needs no widgets per row.
 * What a result adds is noted in the page's FObjList, and ClearForm frees it together with the
 * lists; so the order is ClearForm, fill the lists, then the Set method, or the new rows join the
 * old ones. The drives page differs: its labels are fixed, and PrepareBitmaps reads their texts
 * back to feed the ring pictures.
 */
#include "FrmStatusPages.h"

#include "MvSettingStr.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace mv {

namespace mv_frmstatuspages_detail {

QString StatusPageQ(const std::string& s) { return QString::fromStdString(s); }

// Makes a read-only edit that looks like plain text. The styleLookup property is what the selector
// in StatusPageStyle matches, so an edit without it keeps its normal background and border.
QLineEdit* StatusEdit(QWidget* parent, const QString& text, const char* name = nullptr)
{
    auto* e = new QLineEdit(text, parent);
    if (name) e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    e->setFrame(false);
    e->setProperty("styleLookup", QStringLiteral("transparentedit"));
    e->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    return e;
}

// One sheet for the overview's transparent edits.
void StatusPageStyle(QWidget* page)
{
    page->setStyleSheet(QStringLiteral("QLineEdit[styleLookup=\"transparentedit\"] { background: transparent; border: none; }"));
}

// A scroll box whose content stacks its groups along `orientation`, with a stretch at the end.
template <class TLayout>
TLayout* StatusScrollBox(QWidget* page, QScrollArea*& box, const char* name)
{
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    box = new QScrollArea(page);
    box->setObjectName(QString::fromLatin1(name));
    box->setWidgetResizable(true);
    box->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(box);
    auto* l = new TLayout(content);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    // This stretch stays the last item of the layout and takes the spare room. StatusGroup relies
    // on it when it inserts at count() - 1.
    l->addStretch(1);
    box->setWidget(content);
    outer->addWidget(box);
    return l;
}

// A group of rows at a fixed width in a box layout, before its closing stretch.
QGroupBox* StatusGroup(QBoxLayout* box, const QString& title, int width, int height, int leftMargin, int topMargin,
                       std::vector<QObject*>& objs)
{
    // The holder carries the margins, so the group box inside keeps exactly the width it is given.
    auto* holder = new QWidget(box->parentWidget());
    auto* hl = new QVBoxLayout(holder);
    hl->setContentsMargins(leftMargin, topMargin, 0, 0);
    auto* g = new QGroupBox(title, holder);
    g->setFixedWidth(width);
    // A positive height fixes the group's size and pins it to the top left. With 0 the group fills
    // the height of the box instead, but never falls below 200.
    if (height > 0) {
        g->setFixedHeight(height);
        hl->addWidget(g, 0, Qt::AlignLeft | Qt::AlignTop);
        // Inserts before the closing stretch: with the stretch alone count() is 1 and the first
        // group goes to index 0, the next to 1, so groups appear in the order of the calls.
        box->insertWidget(box->count() - 1, holder, 0, Qt::AlignLeft | Qt::AlignTop);
    } else {
        g->setMinimumHeight(200);
        hl->addWidget(g, 1);
        box->insertWidget(box->count() - 1, holder);
    }
    // The holder alone is noted, because deleting it deletes the group box as its child. Noting
    // both would free the group twice.
    objs.push_back(holder);
    return g;
}

// Rows are drawn in full: the group grows to the last row where the original height would cut it.
int StatusGroupHeight(int formula, size_t rows) { return std::max(formula, 30 * static_cast<int>(rows) + 30); }

// Plain text format keeps Qt from reading a text with tags in it as rich text; it is shown as it
// came.
QLabel* StatusRowText(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    return l;
}

// The rows of a box: made with the box's first row, freed with the page's other objects.
TStatusRows* StatusRowsOf(QWidget* box, std::vector<QObject*>& objs)
{
    // Looks among direct children for the type under any object name, so a box has at most one
    // rows widget and later calls add to it.
    auto* rows = box->findChild<TStatusRows*>(QString(), Qt::FindDirectChildrenOnly);
    if (!rows) {
        rows = new TStatusRows(box);
        // Noted after the holder of its group, which matters for the order in StatusFree.
        objs.push_back(rows);
        // A child made after its parent was shown stays hidden until it is shown explicitly.
        rows->show();
    }
    return rows;
}

// A row per name=value line of the list, in its order.
void StatusLineRows(QWidget* box, const TStatusLines& list, const TStatusRowLook& rowLook, std::vector<QObject*>& objs)
{
    if (list.Empty()) return;
    TStatusRows* rows = StatusRowsOf(box, objs);
    size_t chars = 0;
    // Sums the line lengths first so that the store can be reserved once; the count is slightly
    // high, as it includes the equals signs.
    for (const auto& line : list.Lines()) chars += line.size();
    rows->Reserve(list.Count(), chars);
    for (const auto& line : list.Lines()) {
        const std::string_view l(line);
        // The first equals sign splits the line: "a=b=c" gives the name "a" and the value "b=c". A
        // line without one becomes a name with an empty value.
        const size_t eq = l.find('=');
        rows->Add(l.substr(0, eq), eq == std::string_view::npos ? std::string_view() : l.substr(eq + 1), rowLook);
    }
}

// A name field is as wide as the row look says, wider where a name of the list needs more: the
// device's names ("ccciWorker.1.peer") are shown whole, and their group grows with the field.
constexpr int CStatusNamePad = 4;

// Names kept at most: a device that names new entries at each refresh does not grow the store.
constexpr size_t CStatusNameWidthsMax = 20000;

// Gives the name column's width for a whole list, so that its values line up. With w1 = 100, a
// longest name of 120 pixels gives 124, while one of 80 leaves it at 100.
int StatusNameWidth(const QWidget* page, const TStatusLines& list, int w1, TStatusNameWidths& widths)
{
    int w = w1;
    for (const auto& line : list.Lines())
        w = std::max(w, widths.Width(page, std::string_view(line).substr(0, line.find('='))) + CStatusNamePad);
    return w;
}

void StatusFree(std::vector<QObject*>& objs)
{
    // Deletes backwards, newest first. A rows widget is a child of an earlier noted holder;
    // deleting the holder first would take the rows with it and leave a dangling pointer to be
    // deleted again.
    for (auto it = objs.rbegin(); it != objs.rend(); ++it) delete *it;
    objs.clear();
}

// Makes one caption and value line of a drive group and returns the value label. Lines are 25 high
// and 27 apart from y = 24, so row 3 lies at y = 105. A null colour leaves the line without a
// background of its own.
QLabel* DriveValue(QGroupBox* g, int row, const char* caption, const char* name, const char* colour)
{
    auto* r = new QFrame(g);
    r->setGeometry(8, 24 + 27 * row, 241, 25);
    if (colour) r->setStyleSheet(QStringLiteral("QFrame { background: %1; }").arg(QLatin1String(colour)));
    auto* cap = new QLabel(QString::fromLatin1(caption), r);
    cap->setGeometry(4, 0, 80, 25);
    auto* v = new QLabel(r);
    v->setObjectName(QString::fromLatin1(name));
    v->setGeometry(84, 0, 241 - 88, 25);
    v->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    return v;
}

// Paints its ring picture when it is shown, not at each result: a result whose figures did not
// change, or that comes while another page is shown, costs no ring.
class TStatusRingBox : public QWidget {
public:
    // The picture is borrowed: the box paints into it and shows it, but does not free it.
    TStatusRingBox(QWidget* parent, QImage* bmp) : QWidget(parent), FBmp(bmp) {}
    void SetFigures(const std::array<uint64_t, 4>& totalUsedBadFree)
    {
        // a total of 0 leaves the picture as it is
        if (totalUsedBadFree[0] == 0 || totalUsedBadFree == (FStale ? FWanted : FPainted)) return;
        // The figures are compared with the ones still waiting to be painted, if there are such,
        // else with those in the picture.
        FWanted = totalUsedBadFree;
        // Figures may return before a paint: with A painted, B waiting and A set again, the
        // picture is already right and nothing is stale.
        FStale = FWanted != FPainted;
        if (FStale) update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The ring is painted here, on the first paint after a change. Later paints, such as after
        // the window was covered, reuse the picture.
        if (FStale) {
            TFrameDrives::PaintRing(*FBmp, FWanted[0], FWanted[1], FWanted[2], FWanted[3]);
            FPainted = FWanted;
            FStale = false;
        }
        if (FBmp->isNull()) return;
        QPainter p(this);
        // The picture is 400 pixels wide and the box 100, so smooth scaling keeps the ring's edges
        // from turning jagged.
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), *FBmp);
    }

private:
    QImage* FBmp;
    // Both hold total, used, bad and free in this order, as PaintRing takes them. FStale is true
    // exactly while the two differ.
    std::array<uint64_t, 4> FWanted{}, FPainted{};
    bool FStale = false;
};

} // namespace mv_frmstatuspages_detail
using namespace mv_frmstatuspages_detail;

// ---------------------------------------------------------------------------------------------
// Rows of a group

int TStatusNameWidths::Width(const QWidget* page, std::string_view name)
{
    // Stored widths hold for one font only, so a change of the page's font empties the store. A
    // full store is emptied as a whole and fills again with the names in use.
    if (page->font() != FFont || FWidths.size() >= CStatusNameWidthsMax) {
        FWidths.clear();
        FFont = page->font();
    }
    if (const auto it = FWidths.find(name); it != FWidths.end()) return it->second;
    const int w = QFontMetrics(FFont).horizontalAdvance(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    // The key is a copy of its own, because the view points into the caller's line, which may be
    // gone by the next refresh.
    FWidths.emplace(std::string(name), w);
    return w;
}

namespace {
// Keeps the rows on the whole box: rows below its edge are cut as its own children would be.
class TStatusRowsFit : public QObject {
public:
    // The filter is a child of the rows widget and dies with it; Qt then drops it from the box by
    // itself.
    explicit TStatusRowsFit(TStatusRows* rows) : QObject(rows), FRows(rows) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Resize) FRows->setGeometry(static_cast<QWidget*>(o)->rect());
        // The event is only watched: returning false lets the box handle its own resize too.
        return false;
    }

private:
    TStatusRows* FRows;
};
} // namespace

// Makes one name label, one value label and one bar, which serve all rows as stamps: SetUp loads a
// row into them and paintEvent draws them at that row's place.
TStatusRows::TStatusRows(QWidget* box) : QWidget(box)
{
    // The widget covers the whole box, so mouse events have to pass through to the box beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(box->rect());
    box->installEventFilter(new TStatusRowsFit(this));
    FName = StatusRowText(this, QString());
    FValue = StatusRowText(this, QString());
    FValue->setFrameShape(QFrame::StyledPanel);
    FValue->setIndent(5);
    FBar = new QProgressBar(this);
    FBar->setRange(0, 1000);
    FBar->setTextVisible(false);
    FBarText = StatusRowText(FBar, QString());
    FBarText->setAlignment(Qt::AlignCenter);
    // The stamps stay hidden, or they would also appear as ordinary children in the top left
    // corner. The bar's text is a child of the bar and is hidden with it.
    for (QWidget* w : {static_cast<QWidget*>(FName), static_cast<QWidget*>(FValue), static_cast<QWidget*>(FBar)})
        w->hide();
}

// Adds a text to the one string shared by all rows and returns where it starts. Rows keep
// positions rather than pointers, since the string may move in memory as it grows.
qsizetype TStatusRows::Append(std::string_view Utf8)
{
    const qsizetype at = FText.size();
    // Pure ASCII reads the same in Latin-1 and UTF-8, so it can be appended without a temporary
    // string; other text is decoded first.
    if (std::all_of(Utf8.begin(), Utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        FText.append(QLatin1String(Utf8.data(), static_cast<qsizetype>(Utf8.size())));
    else
        FText.append(QString::fromUtf8(Utf8.data(), static_cast<qsizetype>(Utf8.size())));
    return at;
}

// Takes the name as running up to ValueAt and the value as running to the end of the text. So it
// must be called right after the value was appended, before anything else is.
void TStatusRows::AddRow(qsizetype NameAt, qsizetype ValueAt, const TStatusRowLook& Look)
{
    TRow r{NameAt, ValueAt - NameAt, ValueAt, FText.size() - ValueAt, Look};
    if (!Look.Bar && Look.TrimValue) {
        const QStringView all(FText);
        const QStringView v = all.mid(r.ValueAt, r.ValueLen).trimmed();
        // Trimming moves the row's bounds and leaves the text alone: a value " 5 " at position 13
        // becomes position 14 with length 1. A value of blanks alone keeps its position and gets
        // length 0.
        r.ValueAt = v.isEmpty() ? r.ValueAt : v.data() - all.data();
        r.ValueLen = v.size();
    }
    // The row has to be stored before the next lines, as NameRect and ValueRect read its look from
    // FRows.
    FRows.push_back(r);
    const size_t i = FRows.size() - 1;
    // A row outside the widget's present area asks for no repaint; it is painted when a resize
    // brings it into view.
    if (NameRect(i).intersects(rect()) || ValueRect(i).intersects(rect())) update(NameRect(i).united(ValueRect(i)));
}

void TStatusRows::Add(std::string_view Name, std::string_view Value, const TStatusRowLook& Look)
{
    // The name is appended in a statement of its own, because C++ does not fix the order in which
    // call arguments are evaluated and the name must come first in the text.
    const qsizetype n = Append(Name);
    AddRow(n, Append(Value), Look);
}

void TStatusRows::Add(QStringView Name, QStringView Value, const TStatusRowLook& Look)
{
    const qsizetype n = FText.size();
    FText.append(Name);
    const qsizetype v = FText.size();
    FText.append(Value);
    AddRow(n, v, Look);
}

// Row i has its name at y = 30 * i + 30. The painted band in paintEvent and the group heights of
// the pages rest on these numbers, so they must change together.
QRect TStatusRows::NameRect(size_t i) const
{
    return {10, 30 * static_cast<int>(i) + 30, FRows[i].Look.W1, 17};
}

// The value is taller than the name and starts 4 above it to be centred on it. Row 2 with widths
// 100 and 150 lies at x = 120, y = 86 and ends at y = 110.
QRect TStatusRows::ValueRect(size_t i) const
{
    const TStatusRowLook& l = FRows[i].Look;
    return {10 + l.W1 + 10, 30 * static_cast<int>(i) + 30 - 4, l.W2, 25};
}

// Loads the name or value of row i into its stamp and returns the stamp. The next call may
// overwrite it, so it has to be used at once.
QWidget* TStatusRows::SetUp(size_t i, bool Value)
{
    const TRow& r = FRows[i];
    const QSize size = Value ? ValueRect(i).size() : NameRect(i).size();
    if (!Value) {
        FName->setText(NameText(i));
        FName->resize(size);
        return FName;
    }
    if (!r.Look.Bar) {
        FValue->setText(ValueText(i));
        FValue->resize(size);
        return FValue;
    }
    // The bar runs from 0 to 1000, which gives tenths of a percent: a load of 37.46 sets 375.
    // Loads outside 0 to 100 are clamped, while the text still shows the value it was given.
    FBar->setValue(static_cast<int>(std::lround(std::clamp(r.Look.Load, 0.0, 100.0) * 10)));
    FBar->resize(size);
    FBarText->setText(ValueText(i));
    FBarText->setGeometry(0, 0, size.width(), size.height());
    return FBar;
}

// Gives the label that holds the text. For a bar row this is the label on top of the bar; the
// other two stamps are labels themselves, so the cast holds.
QLabel* TStatusRows::Stamp(size_t i, bool Value)
{
    QWidget* w = SetUp(i, Value);
    return w == FBar ? FBarText : static_cast<QLabel*>(w);
}

void TStatusRows::paintEvent(QPaintEvent* e)
{
    if (FRows.empty()) return;
    QPainter p(this);
    const QRect dirty = e->rect();
    // rows stand 30 apart: only those in the dirty band are looked at
    const int first = std::max(0, (dirty.top() - 51) / 30);
    // The range is a little wide on purpose. A dirty band from 100 to 160 gives rows 1 to 5,
    // though only 2 to 4 touch it; the intersection test below drops the rest.
    const int last = std::min(static_cast<int>(FRows.size()) - 1, (dirty.bottom() - 26) / 30 + 1);
    for (int k = first; k <= last; ++k) {
        const size_t i = static_cast<size_t>(k);
        for (bool value : {false, true}) {
            const QRect r = value ? ValueRect(i) : NameRect(i);
            if (!r.intersects(dirty)) continue;
            QWidget* stamp = SetUp(i, value);
            p.save();
            p.translate(r.topLeft());
            // Without DrawWindowBackground the stamp leaves its surroundings alone, so the group
            // box shows through. DrawChildren is needed for the text on the bar.
            stamp->render(&p, QPoint(), QRegion(stamp->rect()), QWidget::DrawChildren);
            p.restore();
        }
    }
}


// ---------------------------------------------------------------------------------------------

TFrameMain::TFrameMain(QWidget* owner) : QWidget(owner)
{
    StatusPageStyle(this);
    setObjectName(QStringLiteral("FrameMain"));
    resize(904, 705);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    ScrollBox = new QScrollArea(this);
    ScrollBox->setWidgetResizable(true);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    outer->addWidget(ScrollBox);
    auto* content = new QWidget(ScrollBox);
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(10, 10, 10, 10);
    ScrollBox->setWidget(content);

    auto* conf = new QGroupBox(QStringLiteral("Konfigurationsinformationen"), content);
    auto* g = new QGridLayout(conf);
    // The lambda counts this row up with each field, so the order of the calls below is the order
    // on the page.
    int row = 0;
    const auto field = [&](QGroupBox* box, QGridLayout* grid, const char* label, const char* name) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), box), row, 0);
        QLineEdit* e = StatusEdit(box, {}, name);
        grid->addWidget(e, row++, 1);
        return e;
    };
    edtTime = field(conf, g, "Uhrzeit des MVI-KA novas", "edtTime");
    edtAnlage = field(conf, g, "Betriebsname", "edtAnlage");
    edtFeld = field(conf, g, "Messfeld", "edtFeld");
    edtGeraet = field(conf, g, "Gerätename", "edtGeraet");
    edtFirmware = field(conf, g, "Firmwareversion", "edtFirmware");
    edtRevNum = field(conf, g, "Releaseversion", "edtRevNum");
    edtArtikelNum = field(conf, g, "Artikel Nummer", "edtArtikelNum");
    edtSerial = field(conf, g, "Seriennummer", "edtSerial");
    g->setColumnStretch(1, 1);
    v->addWidget(conf);

    auto* dev = new QGroupBox(QStringLiteral("MVI-KA nova"), content);
    auto* dg = new QGridLayout(dev);
    // The second group has a grid of its own, so its rows start again at 0.
    row = 0;
    edtLaufzeit = field(dev, dg, "Laufzeit:", "edtLaufzeit");
    dg->setColumnStretch(1, 1);
    v->addWidget(dev);

    auto* mem = new QGroupBox(QStringLiteral("Speicherinformation"), content);
    auto* mg = new QGridLayout(mem);
    // Makes a bar with a label laid over it. The bar's own text is switched off, and the label
    // shows "x%" until a text is set.
    const auto bar = [&](int r, const char* label, const char* name, const char* lblName, QLabel*& lbl) {
        mg->addWidget(new QLabel(QString::fromUtf8(label), mem), r, 0);
        auto* pb = new QProgressBar(mem);
        pb->setObjectName(QString::fromLatin1(name));
        pb->setRange(0, 100);
        pb->setValue(0);
        pb->setTextVisible(false);
        pb->setFixedHeight(22);
        auto* l = new QHBoxLayout(pb);
        l->setContentsMargins(0, 0, 0, 0);
        lbl = new QLabel(QStringLiteral("x%"), pb);
        lbl->setObjectName(QString::fromLatin1(lblName));
        lbl->setAlignment(Qt::AlignCenter);
        l->addWidget(lbl);
        mg->addWidget(pb, r, 1);
        return pb;
    };
    pbSystem = bar(0, "System", "pbSystem", "lblSystemText", lblSystemText);
    pbSDKarte = bar(1, "SD-Karte", "pbSDKarte", "lblSDKarteText", lblSDKarteText);
    mg->setColumnStretch(1, 1);
    v->addWidget(mem);
    v->addStretch(1);
}

// ---------------------------------------------------------------------------------------------

TFrameCCCI::TFrameCCCI(QWidget* owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("FrameCCCI"));
    resize(679, 495);
    FBox = StatusScrollBox<QVBoxLayout>(this, ScrollBox1, "ScrollBox1");
}

// Runs before QWidget's destructor deletes the children, so the noted pointers are still valid
// here.
TFrameCCCI::~TFrameCCCI() { ClearForm(); }

void TFrameCCCI::ClearForm()
{
    // Painting is held back until all groups are gone, so no half-emptied page is seen.
    ScrollBox1->setUpdatesEnabled(false);
    StatusFree(FObjList);
    CCCILst.Clear();
    FLstNetwork.Clear();
    ScrollBox1->setUpdatesEnabled(true);
}

void TFrameCCCI::SetData()
{
    ScrollBox1->setUpdatesEnabled(false);
    const auto group = [this](const TStatusLines& list, const char* title, int top) {
        if (list.Empty()) return;
        // The last row ends at 30 * n + 20. For 5 rows the formula gives 160, too little for that,
        // and StatusGroupHeight raises it to 180.
        const int h = StatusGroupHeight(30 * (static_cast<int>(list.Count()) - 1) + 40, list.Count());
        const TStatusRowLook rowLook{StatusNameWidth(this, list, 100, FNameWidths), 150};
        // The group widens by what the name column gained over its 100: a column of 124 makes it
        // 354 wide.
        QGroupBox* g = StatusGroup(FBox, QString::fromUtf8(title), 330 + rowLook.W1 - 100, h, 10, top, FObjList);
        StatusLineRows(g, list, rowLook, FObjList);
    };
    // Network settings come first; the connections follow with a gap of 20 above them.
    group(FLstNetwork, "Schnittstelleneinstellungen", 0);
    group(CCCILst, "Aktuelle Verbindungen", 20);
    ScrollBox1->setUpdatesEnabled(true);
}

// ---------------------------------------------------------------------------------------------

TFrameSystem::TFrameSystem(QWidget* owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("FrameSystem"));
    resize(1021, 782);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    grpboxSysLoad = new QGroupBox(QStringLiteral("Systemlast"), this);
    grpboxSysLoad->setObjectName(QStringLiteral("grpboxSysLoad"));
    grpboxSysLoad->setFixedWidth(280);
    grpboxSysFiles = new QGroupBox(QStringLiteral("Aktuelle Aufzeichnungsdateien"), this);
    grpboxSysFiles->setObjectName(QStringLiteral("grpboxSysFiles"));
    grpboxSysFiles->setFixedWidth(380);
    l->addWidget(grpboxSysLoad);
    l->addSpacing(20);
    l->addWidget(grpboxSysFiles);
    l->addStretch(1);
}

TFrameSystem::~TFrameSystem() { StatusFree(FObjList); }

void TFrameSystem::ClearForm()
{
    // The two group boxes belong to the page for good; what is freed here are the rows widgets
    // inside them.
    StatusFree(FObjList);
    FLstSysLoad.clear();
    FLstLog.Clear();
}

void TFrameSystem::SetSystemData()
{
    // Highest load first; the stable sort keeps parts with equal loads in the order of the list,
    // so they do not swap places between refreshes.
    std::stable_sort(FLstSysLoad.begin(), FLstSysLoad.end(),
                     [](const TSysloadRec& a, const TSysloadRec& b) { return a.Load > b.Load; });
    // Rows stays null only for an empty list, and then the loop below does not run.
    TStatusRows* rows = FLstSysLoad.empty() ? nullptr : StatusRowsOf(grpboxSysLoad, FObjList);
    for (const auto& r : FLstSysLoad) {
        TStatusRowLook rowLook{100, 150, true, r.Load};
        rows->Add(StatusPageQ(r.Syspart), QStringLiteral("%1%").arg(StatusRound(static_cast<double>(r.Load))), rowLook);
    }
    StatusLineRows(grpboxSysFiles, FLstLog, {100, 250}, FObjList);
}

// ---------------------------------------------------------------------------------------------

TFrameModBus::TFrameModBus(QWidget* owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("FrameModBus"));
    FBox = StatusScrollBox<QVBoxLayout>(this, ScrollBox1, "ScrollBox1");
}

TFrameModBus::~TFrameModBus() { ClearForm(); }

void TFrameModBus::ClearForm()
{
    ScrollBox1->setUpdatesEnabled(false);
    StatusFree(FObjList);
    FLstModBus.Clear();
    FLstIEC104.Clear();
    FLstIEC850.Clear();
    ScrollBox1->setUpdatesEnabled(true);
}

void TFrameModBus::SetModbusData()
{
    ScrollBox1->setUpdatesEnabled(false);
    const auto group = [this](const TStatusLines& list, const char* title) {
        if (list.Empty()) return;
        // Leaves 30 below the last row, which ends at 30 * n + 20, so this height needs no
        // correction through StatusGroupHeight.
        const int h = 30 * static_cast<int>(list.Count()) + 50;
        TStatusRowLook rowLook{StatusNameWidth(this, list, 200, FNameWidths), 250};
        // Blanks around these values are cut off when the row is added.
        rowLook.TrimValue = true;
        QGroupBox* g = StatusGroup(FBox, QString::fromUtf8(title), 475 + rowLook.W1 - 200, h, 0, 0, FObjList);
        StatusLineRows(g, list, rowLook, FObjList);
    };
    group(FLstModBus, "Modbus");
    group(FLstIEC104, "IEC 60870-5-104");
    group(FLstIEC850, "IEC IEC61850 ");
    ScrollBox1->setUpdatesEnabled(true);
}

// ---------------------------------------------------------------------------------------------

TFrameDrives::TFrameDrives(QWidget* owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("FrameDrives"));
    resize(713, 596);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    VertScrollBox1 = new QScrollArea(this);
    VertScrollBox1->setObjectName(QStringLiteral("VertScrollBox1"));
    VertScrollBox1->setWidgetResizable(true);
    VertScrollBox1->setFrameShape(QFrame::NoFrame);
    outer->addWidget(VertScrollBox1);
    auto* content = new QWidget(VertScrollBox1);
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(10, 10, 10, 10);
    v->setSpacing(10);
    VertScrollBox1->setWidget(content);
    // Builds one drive group and hands back its four value labels through vals, in the order
    // total, used, free, bad. The assignments at the end of the constructor depend on that order.
    const auto group = [&](const char* name, const char* title, QLabel** vals, const char* const* names,
                           QWidget*& ring, QImage* bmp) {
        auto* g = new QGroupBox(QString::fromUtf8(title), content);
        g->setObjectName(QString::fromLatin1(name));
        g->setFixedHeight(24 + 4 * 27 + 10);
        const char* caps[] = {"Total:", "Used:", "Free:", "Bad:"};
        const char* cols[] = {nullptr, "#ADD8E6", "#808080", "#F08080"};
        for (int i = 0; i < 4; ++i) vals[i] = DriveValue(g, i, caps[i], names[i], cols[i]);
        *bmp = QImage(400, 400, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared at once; until the first figures
        // come the box then shows nothing.
        bmp->fill(Qt::transparent);
        ring = new TStatusRingBox(g, bmp);
        ring->setGeometry(256, 24, 100, 100);
        v->addWidget(g);
        return g;
    };
    QLabel* flash[4];
    QLabel* ram[4];
    QLabel* sd[4];
    const char* const flashNames[] = {"txtFlashTotalVal", "txtFlashUsedVal", "txtFlashFreeVal", "txtFlashBadVal"};
    const char* const ramNames[] = {"txtRamTotalVal", "txtRamUsedVal", "txtRamFreeVal", "txtRamBadVal"};
    const char* const sdNames[] = {"txtSDTotalVal", "txtSDUsedVal", "txtSDFreeVal", "txtSDBadVal"};
    grpboxFlashDrive = group("grpboxFlashDrive", "Speicher (MB)", flash, flashNames, pbArcFlash, &FBMPFlash);
    grpboxRamdrive = group("grpboxRamdrive", "Arbeitsspeicher (MB)", ram, ramNames, pbArcRam, &FBMPRam);
    grpboxSD = group("grpboxSD", "SD (MB)", sd, sdNames, pbArcSD, &FBMPSD);
    v->addStretch(1);
    txtFlashTotalVal = flash[0], txtFlashUsedVal = flash[1], txtFlashFreeVal = flash[2], txtFlashBadVal = flash[3];
    txtRamTotalVal = ram[0], txtRamUsedVal = ram[1], txtRamFreeVal = ram[2], txtRamBadVal = ram[3];
    txtSDTotalVal = sd[0], txtSDUsedVal = sd[1], txtSDFreeVal = sd[2], txtSDBadVal = sd[3];
}

void TFrameDrives::PaintRing(QImage& bmp, uint64_t total, uint64_t used, uint64_t bad, uint64_t free)
{
    // A total of 0 would divide by zero below; the picture is left as it was.
    if (total == 0) return;
    bmp.fill(Qt::transparent);
    QPainter p(&bmp);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(bmp.width() / 2.0, bmp.height() / 2.0);
    // Arc radii run from here to 40 further out, so in a 400 pixel picture the ring lies between
    // 160 and 200.
    const double r = bmp.width() / 2.0 - 40;
    double start = -90;  // twelve o'clock; angles grow clockwise
    const std::pair<uint64_t, QRgb> segs[] = {{used, 0xFFADD8E6}, {bad, 0xFFF08080}, {free, 0xFF808080}};
    for (const auto& [value, colour] : segs) {
        // Each share is clamped to one full turn, so a figure above the total cannot wind round
        // more than once.
        const double sweep = std::clamp(static_cast<double>(value) / static_cast<double>(total) * 360.0, 0.0, 360.0);
        QPen pen{QColor::fromRgba(colour)};
        pen.setWidthF(2);  // the 21 arcs two apart close into one ring
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        for (int k = 0; k <= 40; k += 2) {
            const double rad = r + k;
            // Qt counts angles counter-clockwise in sixteenths of a degree
            p.drawArc(QRectF(c.x() - rad, c.y() - rad, 2 * rad, 2 * rad), static_cast<int>(std::lround(-start * 16)),
                      static_cast<int>(std::lround(-sweep * 16)));
        }
        // The next share starts where this one ends. With 50 of 100 used the sweep is 180, so
        // start goes from -90 to 90, which is six o'clock.
        start += sweep;
    }
}

// The labels must hold the new figures before this is called, as it takes the numbers from their
// texts.
void TFrameDrives::PrepareBitmaps()
{
    // A text that is no number yields the default. With none of the four readable this gives 100,
    // 50, 0 and 50, a ring half used and half free.
    const auto num = [](QLabel* l, uint64_t def) {
        uint64_t v = 0;
        return TryStrToUInt64(l->text().toStdString(), v) ? v : def;
    };
    const auto ring = [&](QWidget* box, QLabel* t, QLabel* u, QLabel* f, QLabel* b) {
        // The labels come in as total, used, free, bad, but SetFigures wants bad before free. The
        // cast holds because the constructor puts a TStatusRingBox into each of these pointers.
        static_cast<TStatusRingBox*>(box)->SetFigures({num(t, 100), num(u, 50), num(b, 0), num(f, 50)});
    };
    ring(pbArcFlash, txtFlashTotalVal, txtFlashUsedVal, txtFlashFreeVal, txtFlashBadVal);
    ring(pbArcRam, txtRamTotalVal, txtRamUsedVal, txtRamFreeVal, txtRamBadVal);
    ring(pbArcSD, txtSDTotalVal, txtSDUsedVal, txtSDFreeVal, txtSDBadVal);
}

// ---------------------------------------------------------------------------------------------

TFrameNTP::TFrameNTP(QWidget* owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("FrameNTP"));
    resize(891, 637);
    // The groups stand side by side here, in a horizontal box, and StatusGroup gets height 0 so
    // that they fill the page from top to bottom.
    FBox = StatusScrollBox<QHBoxLayout>(this, ScrollBox1, "ScrollBox1");
}

TFrameNTP::~TFrameNTP() { ClearForm(); }

void TFrameNTP::ClearForm()
{
    ScrollBox1->setUpdatesEnabled(false);
    StatusFree(FObjList);
    for (TStatusLines* l : {&FLstNTP1, &FLstNTP2, &FLstNTP3, &FLstNTP4}) l->Clear();
    FLstTime.clear();
    ScrollBox1->setUpdatesEnabled(true);
}

void TFrameNTP::SetNTPData()
{
    CheckDCF();
    ScrollBox1->setUpdatesEnabled(false);
    // Switches painting on again on every way out. A conversion below may throw, and without the
    // guard the box would then stay frozen.
    struct TNtpUpdate {
        QScrollArea* Box;
        ~TNtpUpdate() { Box->setUpdatesEnabled(true); }
    } guard{ScrollBox1};
    if (!FLstTime.empty()) {
        QGroupBox* g = StatusGroup(FBox, QStringLiteral("Details"), 330, 0, 0, 0, FObjList);
        TStatusLines lines;
        for (const auto& [key, value] : FLstTime) {
            std::string v = value;
            // These two entries are turned from a number into a readable time; the others are
            // shown as they came.
            if (StatusSameText(key, "lastsync") || StatusSameText(key, "utc.soc")) v = StatusUtcText(StatusToInt(value));
            // The pair is joined into a line only to be split again at its first equals sign, so a
            // value may contain one.
            lines.Add(key + "=" + v);
        }
        StatusLineRows(g, lines, {100, 200}, FObjList);
    }
    const TStatusLines* servers[] = {&FLstNTP1, &FLstNTP2, &FLstNTP3, &FLstNTP4};
    for (int s = 0; s < 4; ++s) {
        // A server without lines gets no group, but the others keep their numbers: if only the
        // second and fourth have data, the page shows "NTP 2" and "NTP 4".
        if (servers[s]->Empty()) continue;
        QGroupBox* g = StatusGroup(FBox, QStringLiteral("NTP %1").arg(s + 1), 330, 0, 10, 0, FObjList);
        // each line's name as the server's row shows it, in the list's order
        TStatusRows* rows = StatusRowsOf(g, FObjList);
        for (const auto& line : servers[s]->Lines()) {
            const auto [n, v] = TStatusLines::Split(line);
            const std::string name = NtpRowName(s + 1, n);
            // Add copies both texts into the rows' own string, so the local name and value may end
            // with this pass of the loop.
            rows->Add(std::string_view(name), std::string_view(v), TStatusRowLook{100, 200});
        }
    }
}

} // namespace mv

#include "moc_FrmStatusPages.cpp"
