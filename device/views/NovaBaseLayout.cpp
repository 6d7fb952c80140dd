/*
 * Builds the file view (a tree of the device's records and events on the left, picture and table
 * on the right) and runs what the user does with those files. A record list arrives as text lines,
 * is cut into a compact listing by PrepareRecListing and shown by ShowRecListing; the items below
 * a class node are made by FillPendingChildren when it is opened or ticked. Downloads empty a
 * queue of "name=size" lines one request at a time: StartDownload hooks MassDownLoad to the unit,
 * and FinishDownload closes the run. Deletions go through ConfirmDeletion, which asks, runs the
 * action's handler and lets AfterDeletion tidy the screen. FAfterList carries an action over the
 * wait for a fresh list, and FInClick keeps one click from running into another. Pointers to tree
 * items (FTVIRec, FTVIEvt, FSelectedRec) must be cleared before their items are deleted.
 */
#include "NovaBaseLayout.h"

#include "MvMessageDlg.h"

#include "MvDateTime.h"
#include "MvFormatSettings.h"
#include "MvFixedMenu.h"
#include "MvQtText.h"
#include "MvSettingStr.h"
#include "MvUiMisc.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QEvent>
#include <QFontMetricsF>
#include <QFrame>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <set>
#include <utility>
#include <unordered_map>
#include <unordered_set>

namespace mv {

namespace fs = std::filesystem;

namespace {

// The tick state the view has already dealt with, kept beside the real one. A difference between
// the two is how ItemChanged recognises a tick by the user; -1 marks a tick whose click must not
// open the item as well.
constexpr int CCheckSeenRole = TTreeViewItem::CCheckSeenRole;

// The device name rule: a listed name whose local part could choose another path is skipped.
bool SafeLocalName(std::string_view name) { return SafeDeviceName(name); }

std::string LocalDateTime(const TComUnit* unit, int64_t unixSecs)
{
    // The time is cut to 32 bits, so -1 would be read as 4294967295. Without a unit there is no
    // correction and the time is shown as it was given.
    tmStamp_t ts{static_cast<uint32_t>(unixSecs), 0};
    if (unit) ts = unit->CorrectUTCtoLocal(ts);
    return DateTimeToStr(UnixToDateTime(ts.soc), UserFormatSettings());
}

// The n-th "-"-separated field of `s` as a whole number; `def` when absent or not a number.
int64_t IntField(const std::string& s, size_t n, int64_t def)
{
    // Steps over n separators, then reads up to the next one or the end. For "Osc-12-1700000000"
    // and n = 2, start moves from 0 to 4 to 7 and the result is 1700000000; n = 3 finds no further
    // "-" and gives def.
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t p = s.find('-', start);
        if (p == std::string::npos) return def;
        start = p + 1;
    }
    const size_t end = s.find('-', start);
    const std::string field = Trim(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
    // The number goes through an int32_t, so no field can yield more than 2147483647 although the
    // result type is wider.
    int32_t v = 0;
    return TryStrToInt(field, v) ? v : def;
}

// Runs draw on a transparent 16 x 16 pixmap. The painter lives only for this call, so draw must
// not keep the reference. The shapes use coordinates ending in .5, because an antialiased pen one
// pixel wide then covers one whole pixel row instead of half of two.
QPixmap Icon16(const std::function<void(QPainter&)>& draw)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return pm;
}

// Paints a dark back first and the lighter front over it. The front is a plain rectangle for a
// closed folder and a slanted flap for an open one, so the order of the two shapes matters.
void Folder(QPainter& p, const QColor& c, bool open)
{
    p.setPen(QPen(c.darker(160), 1));
    p.setBrush(c.darker(115));
    p.drawRoundedRect(QRectF(1.5, 3.5, 13, 10), 1, 1);
    p.setBrush(c);
    if (open) {
        QPainterPath front;
        front.moveTo(3.5, 6.5);
        front.lineTo(15.5, 6.5);
        front.lineTo(13.5, 13.5);
        front.lineTo(1.5, 13.5);
        front.closeSubpath();
        p.drawPath(front);
    } else {
        p.drawRect(QRectF(1.5, 5.5, 13, 8));
    }
}

// The size of a tree's entries, measured as Qt's delegate measures it, for the column that is as
// wide as its widest entry. The tree measures up to a thousand entries around the visible ones at
// every change of its rows (twice when a list comes): an item keeps what was measured for it, and
// texts that differ only in their figures are measured once, as long as the font's figures are all
// of one width and none is kerned against a figure or a character beside it (checked once per
// font). Shaping each text took most of the time a new list took to show.
class TWholeEntryDelegate : public QStyledItemDelegate {
public:
    // The tree is the parent as well as the source of the items, so the delegate cannot outlive
    // the tree it looks into.
    explicit TWholeEntryDelegate(QTreeWidget* tree) : QStyledItemDelegate(tree), FTree(tree) {}

    // Answers from two stores before it measures: the size kept in the item itself, then, inside
    // Measure, the size of a text of the same shape. Both hold only for the view settings compared
    // first.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        // (the width of the rectangle counts only where texts wrap)
        const int width = option.features & QStyleOptionViewItem::WrapText ? option.rect.width() : -1;
        // Whatever can change a size is compared here. A new setting that matters for the size has
        // to join this test and the copies below, or sizes measured under the old value would
        // still be handed out.
        if (style != FStyle || option.font != FFont || option.decorationSize != FDecoration ||
            option.decorationPosition != FDecorationPos || option.displayAlignment != FAlign ||
            option.textElideMode != FElide || option.features != FFeatures || width != FWidth) {
            FStyle = style;
            FFont = option.font;
            FDecoration = option.decorationSize;
            FDecorationPos = option.decorationPosition;
            FAlign = option.displayAlignment;
            FElide = option.textElideMode;
            FFeatures = option.features;
            FWidth = width;
            // The figure widths belong to the old font; Measure looks them up again for the new
            // one.
            FFigures = nullptr;
            FSizes.clear();
            // Raising the number makes the sizes kept in all items stale at once, without visiting
            // them. 0 is left out because setData writes it for "nothing kept": after 65535 comes
            // 1.
            if (++FGen == 0) ++FGen;
        }
        const auto* item = dynamic_cast<const TTreeViewItem*>(FTree->itemFromIndex(index));
        QSize size;
        // An item has room for one size, so only column 0 may use it.
        if (item && index.column() == 0 && item->MeasuredSize(FGen, size)) return size;
        size = Measure(option, index, style);
        if (item && index.column() == 0) item->KeepMeasuredSize(FGen, size);
        return size;
    }

private:
    // Works out one size: a size set on the item wins, as in Qt's own delegate. Otherwise texts
    // whose figures can be swapped share a measurement: "12.03.2024" and "28.11.2023" both become
    // "00.00.0000" and are shaped once. Wherever sharing could give another width, the text is
    // measured itself.
    QSize Measure(const QStyleOptionViewItem& option, const QModelIndex& index, QStyle* style) const
    {
        const QVariant fixed = index.data(Qt::SizeHintRole);
        if (fixed.isValid()) return fixed.toSize();
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // Reads opt when it is called, so it must not run before initStyleOption has filled it.
        const auto measured = [&] { return style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), opt.widget); };
        // The item may bring a font of its own, so opt.font can differ from the view's; the
        // figures looked up must be those of the font the text is drawn in.
        if (!FFigures || opt.font != FFigures->Font) FFigures = &TFigures::Of(opt.font);
        if (!(opt.features & QStyleOptionViewItem::HasDisplay) || !FFigures->Uniform) return measured();
        // The text with each figure as "0", and what else of the item decides the size.
        QString key = opt.text;
        bool figures = false;
        // Tells whether the neighbour at j leaves a figure's width alone. The ends of the text
        // count as plain, and so do other figures, since Uniform has checked the figures in pairs.
        // It reads opt.text and not key, whose figures are being replaced.
        const auto plainBeside = [&](qsizetype j) {
            if (j < 0 || j >= opt.text.size()) return true;
            const char16_t b = opt.text[j].unicode();
            return (b >= u'0' && b <= u'9') || FFigures->Plain(b);
        };
        for (qsizetype i = 0; i < key.size(); ++i) {
            const char16_t c = key[i].unicode();
            if (c < u'0' || c > u'9') continue;
            // One neighbour that changes a width spoils the sum for the whole text, so the sharing
            // is given up and not just skipped for this figure.
            if (!plainBeside(i - 1) || !plainBeside(i + 1)) return measured();
            figures = true;
            key[i] = u'0';
        }
        // FSizes is emptied when the view's font changes, but the key does not name a font. An
        // item with a font of its own must therefore stay out of it.
        if (!figures || opt.font != FFont) return measured();  // nothing to share
        const QSize deco = opt.decorationSize;
        // What follows the line break is twelve characters long for each key (six values of two
        // halves), so a line break inside a text cannot make two different keys look alike.
        key += QChar(u'\n');
        for (const int v : {int(opt.features), deco.width(), deco.height(), int(opt.decorationPosition),
                            int(opt.displayAlignment), int(opt.textElideMode)}) {
            // A value is stored as its low and its high 16 bits: 0x00012345 becomes 0x2345 and
            // 0x0001.
            key += QChar(char16_t(v & 0xFFFF));
            key += QChar(char16_t((v >> 16) & 0xFFFF));
        }
        const auto found = FSizes.constFind(key);
        if (found != FSizes.constEnd()) return *found;
        const QSize size = measured();
        FSizes.insert(key, size);
        return size;
    }

    // Whether a font's figures take one width whatever stands beside them; kept for the process
    // (user-interface thread only).
    struct TFigures {
        QFont Font;
        QFontMetricsF Metrics;
        bool Uniform = false;
        // The width of "0", and of the other figures too when Uniform is true.
        qreal Figure = 0;
        // Answers of Plain by character, so that a separator met in thousands of texts is measured
        // once.
        QHash<char16_t, bool> Checked;

        static TFigures& Of(const QFont& font)
        {
            // Held by pointer, because FFigures keeps the address of an entry while the vector may
            // grow and move its contents.
            static std::vector<std::unique_ptr<TFigures>> known;
            for (const auto& f : known)
                if (f->Font == font) return *f;
            known.push_back(std::make_unique<TFigures>(font));
            return *known.back();
        }
        // Measures the ten figures alone and their hundred pairs. "17" has to be exactly twice as
        // wide as "0"; the first one that is not ends both loops and leaves Uniform false, after
        // which Measure shares nothing for this font.
        explicit TFigures(const QFont& font) : Font(font), Metrics(font)
        {
            Figure = Width(QStringLiteral("0"));
            Uniform = Figure > 0;
            for (char16_t a = u'0'; Uniform && a <= u'9'; ++a) {
                Uniform = Width(QString(QChar(a))) == Figure;
                for (char16_t b = u'0'; Uniform && b <= u'9'; ++b)
                    Uniform = Width(QString(QChar(a)) + QChar(b)) == 2 * Figure;
            }
        }
        // A character beside a figure that changes neither's width.
        bool Plain(char16_t c)
        {
            // Half of a surrogate pair has no width of its own to compare, so it counts as not
            // plain.
            if (QChar::isSurrogate(c)) return false;
            const auto known = Checked.constFind(c);
            if (known != Checked.constEnd()) return *known;
            const QString one{QChar(c)};
            const qreal w = Width(one);
            bool plain = true;
            // Both orders are tried, since kerning may act on "a0" and not on "0a". The sum must
            // come out exactly for all ten figures.
            for (char16_t f = u'0'; plain && f <= u'9'; ++f)
                plain = Width(one + QChar(f)) == w + Figure && Width(QChar(f) + one) == w + Figure;
            Checked.insert(c, plain);
            return plain;
        }
        qreal Width(const QString& s) const { return Metrics.horizontalAdvance(s); }
    };

    QTreeWidget* FTree;
    // The view's settings the kept sizes were measured under, numbered by FGen.
    mutable QStyle* FStyle = nullptr;
    mutable QFont FFont;
    mutable QSize FDecoration;
    mutable QStyleOptionViewItem::Position FDecorationPos = QStyleOptionViewItem::Left;
    mutable Qt::Alignment FAlign;
    mutable Qt::TextElideMode FElide = Qt::ElideNone;
    mutable QStyleOptionViewItem::ViewItemFeatures FFeatures;
    // -1 while texts do not wrap, so that a change of the pane's width does not throw the sizes
    // away.
    mutable int FWidth = -1;
    // 0 until the first sizeHint; that call finds settings that differ from the initial ones and
    // moves it to 1.
    mutable uint16_t FGen = 0;
    // Points into the store of TFigures::Of, whose entries stay for the process; nothing is freed
    // here.
    mutable TFigures* FFigures = nullptr;
    mutable QHash<QString, QSize> FSizes;
};

// A tree shows its entries whole: its one column is as wide as its longest entry and the tree
// scrolls sideways where the panel is narrower, instead of cutting names with "...".
void LayoutShowWholeEntries(QTreeWidget* tree)
{
    // A view does not take ownership of its delegate; it goes with the tree because the tree is
    // its parent.
    tree->setItemDelegate(new TWholeEntryDelegate(tree));
    tree->setTextElideMode(Qt::ElideNone);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A stretched last section ignores its resize mode, and here the last section is the only one;
    // with stretching on, the column would follow the pane and not the text.
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
}

} // namespace

std::string QueueLine(std::string_view Name, uint64_t Size)
{
    // The largest 64-bit number has 20 digits, so to_chars cannot run out of room. It writes no
    // terminating zero, hence the count n.
    char digits[24];
    const size_t n = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, Size).ptr - digits);
    std::string line;
    line.reserve(Name.size() + 1 + n);
    // "rec/Osc-1-2" of 4096 bytes gives "rec/Osc-1-2=4096". The download queue, the counting of
    // what is left and the deletion list all take this form apart again, so a change here must be
    // made there too.
    line.append(Name).append(1, '=').append(digits, n);
    return line;
}

// =============================================================================================
// Creation and destruction

TFormLayout::TFormLayout(QWidget* owner, TMvEventLoop* loop) : TFormBasic(owner, loop)
{
    // The widgets come first: BuildActions connects a menu to GridData, and FormCreate sets the
    // width of Layout and picks a tab.
    BuildForm();
    BuildActions();
    BuildDisplay();
    FormCreate();
}

// FormDestroy returns at once when it has already run, so closing the form first and destroying it
// later does the work once.
TFormLayout::~TFormLayout() { FormDestroy(); }

// Draws the tree's pictures. The position in the vector is the index a node stores as ImageIndex,
// so the order is fixed and a new picture belongs at the end.
std::vector<QIcon> TFormLayout::TreeImages()
{
    std::vector<QIcon> icons;
    // 0 File Save
    icons.emplace_back(Icon16([](QPainter& p) {
        p.setPen(QPen(QColor(0x1E, 0x3C, 0x78), 1));
        p.setBrush(QColor(0x2E, 0x5C, 0xB0));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 2, 8, 5));
        p.setBrush(QColor(0xC8, 0xD2, 0xE6));
        p.drawRect(QRectF(4, 9.5, 8, 5));
    }));
    // 1 Folder Open
    icons.emplace_back(Icon16([](QPainter& p) { Folder(p, QColor(0xF0, 0xC0, 0x40), true); }));
    // 2 Folder Refresh
    icons.emplace_back(Icon16([](QPainter& p) {
        Folder(p, QColor(0xF0, 0xC0, 0x40), false);
        p.setPen(QPen(QColor(0x20, 0x90, 0x30), 1.8));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(5, 6.5, 6.5, 6.5), 30 * 16, 280 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x20, 0x90, 0x30));
        p.drawPolygon(QPolygonF({QPointF(10.5, 5), QPointF(13, 8.5), QPointF(9, 9)}));
    }));
    // 3 Monitor
    icons.emplace_back(Icon16([](QPainter& p) {
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
        p.setBrush(QColor(0x60, 0x60, 0x60));
        p.drawRoundedRect(QRectF(0.5, 1.5, 15, 10.5), 1, 1);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x40, 0xA0, 0xE8));
        p.drawRect(QRectF(2, 3, 12, 7.5));
        p.setBrush(QColor(0x60, 0x60, 0x60));
        p.drawRect(QRectF(6.5, 12, 3, 2));
        p.drawRect(QRectF(4, 14, 8, 1.5));
    }));
    // 4 Open Hot
    icons.emplace_back(Icon16([](QPainter& p) { Folder(p, QColor(0xF8, 0x98, 0x30), true); }));
    // 5 the emblem of plants and stations
    icons.emplace_back(Icon16([](QPainter& p) {
        p.setPen(QPen(QColor(0x1E, 0x3C, 0x78), 1));
        p.setBrush(QColor(0xE8, 0xEE, 0xF8));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xF0, 0xB0, 0x20));
        p.drawPolygon(QPolygonF({QPointF(9, 2.5), QPointF(4.5, 8.8), QPointF(7.8, 8.8), QPointF(6.5, 13.5),
                                 QPointF(11.5, 7), QPointF(8.2, 7)}));
    }));
    // 6 (kept free)
    icons.emplace_back(QPixmap());
    return icons;
}

void TFormLayout::BuildForm()
{
    setObjectName(QStringLiteral("FormLayout"));
    resize(1106, 525);
    const std::vector<QIcon> icons = TreeImages();
    // Copied into places that already exist: ilTreeView must have room for as many pictures as
    // TreeImages returns, seven at present.
    std::copy(icons.begin(), icons.end(), ilTreeView.begin());

    // A long result is cut at its end (the whole in its tooltip) instead of widening the status
    // line past the window.
    txtDLResult = new TElidedLabel(Layout1);
    txtDLResult->setObjectName(QStringLiteral("txtDLResult"));
    txtDLResult->setContentsMargins(8, 0, 8, 0);
    txtDLResult->setSizePolicy(CStatusTextPolicy);
    // Put directly in front of LabSBar. The cast relies on the layout of Layout1 being a box
    // layout.
    static_cast<QBoxLayout*>(Layout1->layout())->insertWidget(Layout1->layout()->indexOf(LabSBar), txtDLResult,
                                                              CStatusTextStretch);

    // Three parts side by side: the left pane of fixed width, the strip to drag, and the right
    // pane, which takes the remaining width.
    auto* body = new QHBoxLayout(PanelBack);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    Layout = new QWidget(PanelBack);
    Layout->setObjectName(QStringLiteral("Layout"));
    auto* left = new QVBoxLayout(Layout);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    tbcSettings = new QTabWidget(Layout);
    tbcSettings->setObjectName(QStringLiteral("tbcSettings"));
    left->addWidget(tbcSettings, 1);

    tbtmTV = new QWidget;
    tbtmTV->setObjectName(QStringLiteral("tbtmTV"));
    auto* tvl = new QVBoxLayout(tbtmTV);
    tvl->setContentsMargins(0, 0, 0, 0);
    TreeViewOpti = new QTreeWidget(tbtmTV);
    TreeViewOpti->setObjectName(QStringLiteral("TreeViewOpti"));
    TreeViewOpti->setHeaderHidden(true);
    TreeViewOpti->setColumnCount(1);
    // With one height for all rows the tree need not ask for the height of each, which counts with
    // lists of many thousand files.
    TreeViewOpti->setUniformRowHeights(true);
    // A click on a folder already toggles it through ClickTreeViewExpand; Qt's own reaction to the
    // double click would toggle it once more.
    TreeViewOpti->setExpandsOnDoubleClick(false);
    TreeViewOpti->setIconSize(QSize(16, 16));
    // Long names (plant, field, device; file times and sizes) are not cut at the pane's edge: the
    // column is as wide as its widest entry and the tree scrolls sideways.
    TreeViewOpti->header()->setStretchLastSection(false);
    TreeViewOpti->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    TreeViewOpti->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    LayoutShowWholeEntries(TreeViewOpti);
    // Mouse presses arrive at the viewport and not at the tree, so the filter has to sit there.
    TreeViewOpti->viewport()->installEventFilter(this);
    tvl->addWidget(TreeViewOpti);
    tbcSettings->addTab(tbtmTV, QStringLiteral("Dateien"));

    tbtmScale = new QWidget;
    tbtmScale->setObjectName(QStringLiteral("tbtmScale"));
    tbcSettings->addTab(tbtmScale, QStringLiteral("Skalierung"));
    tbtmMarker = new QWidget;
    tbtmMarker->setObjectName(QStringLiteral("tbtmMarker"));
    auto* ml = new QVBoxLayout(tbtmMarker);
    ml->setContentsMargins(0, 0, 0, 0);
    grdMarker = new QTableView(tbtmMarker);
    grdMarker->setObjectName(QStringLiteral("grdMarker"));
    ml->addWidget(grdMarker);
    tbcSettings->addTab(tbtmMarker, QStringLiteral("Marker"));

    SplittPaintBox = new QFrame(Layout);
    SplittPaintBox->setObjectName(QStringLiteral("SplittPaintBox"));
    SplittPaintBox->setFixedHeight(4);
    left->addWidget(SplittPaintBox);
    tvSelect = new QTreeWidget(Layout);
    tvSelect->setObjectName(QStringLiteral("tvSelect"));
    tvSelect->setHeaderHidden(true);
    LayoutShowWholeEntries(tvSelect);
    tvSelect->setSelectionMode(QAbstractItemView::ExtendedSelection);
    left->addWidget(tvSelect, 1);
    body->addWidget(Layout);

    auto* split = new QFrame(PanelBack);
    split->setObjectName(QStringLiteral("SplittOpti"));
    split->setFixedWidth(5);
    split->setFrameShape(QFrame::VLine);
    split->setFrameShadow(QFrame::Sunken);
    split->setCursor(Qt::SplitHCursor);
    // The strip is a plain frame; dragging it and the double click on it are handled in
    // eventFilter.
    split->installEventFilter(this);
    SplittOpti = split;
    body->addWidget(SplittOpti);

    PanPaintBox = new QWidget(PanelBack);
    PanPaintBox->setObjectName(QStringLiteral("PanPaintBox"));
    auto* right = new QVBoxLayout(PanPaintBox);
    right->setContentsMargins(0, 0, 0, 0);
    ScrollPaintBox = new QScrollArea(PanPaintBox);
    ScrollPaintBox->setObjectName(QStringLiteral("ScrollPaintBox"));
    ScrollPaintBox->setWidgetResizable(true);
    // Picture and table both start hidden and share the right pane; what is shown decides which of
    // them appears.
    ScrollPaintBox->hide();
    right->addWidget(ScrollPaintBox, 1);
    GridData = new QTableView(PanPaintBox);
    GridData->setObjectName(QStringLiteral("GridData"));
    GridData->setContextMenuPolicy(Qt::CustomContextMenu);
    GridData->hide();
    right->addWidget(GridData, 1);
    body->addWidget(PanPaintBox, 1);

    FSplitAni = new QVariantAnimation(this);
    FSplitAni->setDuration(200);
    FSplitAni->setEasingCurve(QEasingCurve::Linear);
    // The animation merely counts from one width to another; this is what moves the pane at each
    // step.
    connect(FSplitAni, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { SetLayoutWidth(v.toInt()); });

    // A node brings its own click handler as a pointer to a method of this form, so folders,
    // records and events need no telling apart here.
    connect(TreeViewOpti, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        // A click on the check box ticks the item; it does not open it.
        if (item->data(0, CCheckSeenRole).toInt() == -1) {
            // Takes the mark -1 back by storing the real state, so that the next click on the item
            // opens it again.
            item->setData(0, CCheckSeenRole, item->checkState(0));
            return;
        }
        if (auto* t = dynamic_cast<TTreeViewItem*>(item); t && t->OnClick) (this->*(t->OnClick))(item);
    });
    // Fires for a change of any kind in an item. Code that changes many items blocks the tree's
    // signals first, or each of them would come through here.
    connect(TreeViewOpti, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) { ItemChanged(item); });
    // Opening a node is the moment its files get their items; a node already filled is left as it
    // is.
    connect(TreeViewOpti, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { FillPendingChildren(item); });
}

// Makes an action owned by the form and enters it in ActionList1. The caption is read as UTF-8
// because of its umlauts, while name and category are plain Latin letters.
QAction* TFormLayout::NewAction(const char* Name, const char* Caption, const char* Category)
{
    auto* a = new QAction(QString::fromUtf8(Caption), this);
    a->setObjectName(QString::fromLatin1(Name));
    a->setProperty("Category", QString::fromLatin1(Category));
    ActionList1.push_back(a);
    return a;
}

void TFormLayout::BuildActions()
{
    ActScale = NewAction("ActScale", "Skalierung", "PaintBoxCurve");
    ActCopyImage = NewAction("ActCopyImage", "Bild Kopieren", "PaintBoxCurve");
    ActCopyData = NewAction("ActCopyData", "Daten Kopieren", "PaintBoxCurve");
    ActStack = NewAction("ActStack", "Stapeldarstellung", "PaintBoxCurve");
    actPrintImage = NewAction("actPrintImage", "Bild Drucken", "PaintBoxCurve");
    actMarker1 = NewAction("actMarker1", "Marker 1", "PaintBoxCurve");
    actMarker2 = NewAction("actMarker2", "Marker 2", "PaintBoxCurve");
    actDelRecorder = NewAction("actDelRecorder", "Rekorder Löschen", "Rekorder");
    actDelAllRecorder = NewAction("actDelAllRecorder", "Alle Rekorder Löschen", "Rekorder");
    actDelAllClsRecorder = NewAction("actDelAllClsRecorder", "Alle Rekorder dieser Klasse löschen", "Rekorder");
    ActDelSelectedRecorder = NewAction("ActDelSelectedRecorder", "Ausgewählte Rekorder Löschen", "Rekorder");
    actDownloadAllRecorder = NewAction("actDownloadAllRecorder", "Alle Rekorder Herunterladen", "Rekorder");
    actDownLoadClsRecorder =
        NewAction("actDownLoadClsRecorder", "Alle Rekorder dieser Klasse herunterladen", "Rekorder");
    actDownloadSelectedRec = NewAction("actDownloadSelectedRec", "Ausgewählte Rekorder Laden", "Rekorder");
    actDelEvent = NewAction("actDelEvent", "Event Löschen", "Event");
    actDelAllEvent = NewAction("actDelAllEvent", "Alle Events Löschen", "Event");
    actDelSelectedEvt = NewAction("actDelSelectedEvt", "Ausgewählte Events Löschen", "Event");
    actDownLoadAllEvent = NewAction("actDownLoadAllEvent", "Alle Events Herunterladen", "Event");
    actDownloadSelectedEvt = NewAction("actDownloadSelectedEvt", "Ausgewählte Events Laden", "Event");
    actShowRecInExplorer = NewAction("actShowRecInExplorer", "Im Ordner anzeigen", "");
    actShowEvtInExplorer = NewAction("actShowEvtInExplorer", "Im Ordner anzeigen", "");
    actReport = NewAction("actReport", "EN-Report", "Reports");
    actRCMReport = NewAction("actRCMReport", "RCM Report", "Reports");
    actRCMReport->setVisible(false);
    ActRepHrmsSpannung = NewAction("ActRepHrmsSpannung", "Statistik Harmonische", "Reports");
    ActRepHrmsStrom = NewAction("ActRepHrmsStrom", "Statistik Harmonische", "Reports");
    ActRepIntHrmsSpannung = NewAction("ActRepIntHrmsSpannung", "Statistik Interharmonische", "Reports");
    actRepIntHrmsStrom = NewAction("actRepIntHrmsStrom", "Statistik Zwischenharmonische", "Reports");
    ActRepFrqBndSpannung = NewAction("ActRepFrqBndSpannung", "Statistik 2,0 - 9,0 kHz", "Reports");
    ActRepFrqBndStrom = NewAction("ActRepFrqBndStrom", "Statistik 2,0 - 9,0 kHz", "Reports");
    actCopyEvents = NewAction("actCopyEvents", "Kopieren", "EventDisp");
    actMultiSelect = NewAction("actMultiSelect", "Multiselect", "");
    actMultiSelect->setVisible(false);

    // The method pointer is copied into the inner lambda, since that runs long after BuildActions
    // has returned.
    auto on = [this](QAction* a, void (TFormLayout::*h)()) { connect(a, &QAction::triggered, this, [this, h] { (this->*h)(); }); };
    // Files deleted on the device are gone for good: the user confirms the names first.
    auto onDelete = [this](QAction* a, void (TFormLayout::*h)()) {
        // The action itself is passed on as well: from it ConfirmDeletion works out which files
        // are meant.
        connect(a, &QAction::triggered, this, [this, a, h] { ConfirmDeletion(a, h); });
    };
    onDelete(actDelRecorder, &TFormLayout::actDelRecorderExecute);
    // All of the device's files: the question names what the device lists now.
    connect(actDelAllRecorder, &QAction::triggered, this, [this] { ListThen(TAfterList::DeleteRec); });
    onDelete(actDelAllClsRecorder, &TFormLayout::actDelAllClsRecorderExecute);
    onDelete(ActDelSelectedRecorder, &TFormLayout::ActDelSelectedRecorderExecute);
    onDelete(actDelEvent, &TFormLayout::actDelEventExecute);
    connect(actDelAllEvent, &QAction::triggered, this, [this] { ListThen(TAfterList::DeleteEvt); });
    onDelete(actDelSelectedEvt, &TFormLayout::actDelSelectedEvtExecute);
    on(actDownloadAllRecorder, &TFormLayout::actDownloadAllRecorderExecute);
    on(actDownLoadClsRecorder, &TFormLayout::actDownLoadClsRecorderExecute);
    on(actDownloadSelectedRec, &TFormLayout::actDownloadSelectedRecExecute);
    on(actDownLoadAllEvent, &TFormLayout::actDownLoadAllEventExecute);
    on(actDownloadSelectedEvt, &TFormLayout::actDownloadSelectedEvtExecute);
    on(actShowRecInExplorer, &TFormLayout::actShowRecInExplorerExecute);
    on(actShowEvtInExplorer, &TFormLayout::actShowEvtInExplorerExecute);
    on(actMultiSelect, &TFormLayout::actMultiSelectExecute);
    on(actReport, &TFormLayout::actReportExecute);
    on(actRCMReport, &TFormLayout::actRCMReportExecute);
    on(ActRepHrmsSpannung, &TFormLayout::ActRepHrmsSpannungExecute);
    on(ActRepHrmsStrom, &TFormLayout::ActRepHrmsStromExecute);
    on(ActRepIntHrmsSpannung, &TFormLayout::ActRepIntHrmsSpannungExecute);
    on(actRepIntHrmsStrom, &TFormLayout::actRepIntHrmsStromExecute);
    on(ActRepFrqBndSpannung, &TFormLayout::ActRepFrqBndSpannungExecute);
    on(ActRepFrqBndStrom, &TFormLayout::ActRepFrqBndStromExecute);

    // The menus belong to the form and are filled once; which entries appear is settled by the
    // visibility of their actions at the time of a click.
    auto menu = [this](const char* name) {
        auto* m = new QMenu(this);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    PopUpAllRekorder = menu("PopUpAllRekorder");
    PopUpAllRekorder->addActions({actMultiSelect, actDownloadAllRecorder, actDelAllRecorder});
    PopUpRek = menu("PopUpRek");
    PopUpRek->addActions({actMultiSelect, actDownLoadClsRecorder});
    QMenu* del = PopUpRek->addMenu(QStringLiteral("Löschen"));
    del->setObjectName(QStringLiteral("MIRekLoeschen"));
    del->addActions({actDelRecorder, actDelAllClsRecorder, actDelAllRecorder});
    PopUpRek->addAction(actShowRecInExplorer);
    PopUpAllEvt = menu("PopUpAllEvt");
    PopUpAllEvt->addActions({actMultiSelect, actDelAllEvent, actDownLoadAllEvent});
    PopUpEvt = menu("PopUpEvt");
    PopUpEvt->addActions({actMultiSelect, actDelEvent, actDelAllEvent, actShowEvtInExplorer});
    // A file not on this PC greys its explorer entry instead of dropping it.
    KeepMenuEntries(PopUpRek, {actShowRecInExplorer}, QString::fromUtf8(STreeSelectionNotFit));
    KeepMenuEntries(PopUpEvt, {actShowEvtInExplorer}, QString::fromUtf8(STreeSelectionNotFit));
    PopUpPaintBoxCurve = menu("PopUpPaintBoxCurve");
    PopUpPaintBoxCurve->addActions({ActScale, ActStack, ActCopyData, ActCopyImage, actPrintImage, actMarker1, actMarker2});
    PopUpPaintBoxHarm = menu("PopUpPaintBoxHarm");
    PopUpPaintBoxHarm->addActions({ActCopyData, ActCopyImage, actPrintImage});
    PopUpEvents = menu("PopUpEvents");
    PopUpEvents->addAction(actCopyEvents);
    // For a scrolling view the point is given in the viewport's coordinates, so it is the viewport
    // that maps it to the screen.
    connect(GridData, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopUpEvents->popup(GridData->viewport()->mapToGlobal(p)); });
}

// Puts the form into its empty state: no lists, no selection pane, a left pane of 300 pixels and
// the file tab in front.
void TFormLayout::FormCreate()
{
    FTxtLst.clear();
    FAllRecLst.clear();
    FAllEvtLst.clear();
    FClassRecLst.clear();
    FRecStream.clear();
    FEvtStream.clear();
    SplittPaintBox->hide();
    tvSelect->hide();
    TFrmOnOfflineSettings defaults;
    defaults.LytWth = 300;
    defaults.Ereignis = 300;
    defaults.Zeit = 160;
    defaults.Max = 140;
    defaults.Einheit = 80;
    defaults.Harm = 80;
    defaults.Dauer = 360;
    SetSettings(defaults);
    tbcSettings->setCurrentWidget(tbtmTV);
}

void TFormLayout::FormDestroy()
{
    // May be reached by an explicit call and again from the destructor; the second time the
    // widgets and lists must not be touched.
    if (FFormDestroyed) return;
    FFormDestroyed = true;
    // Stopped before the width is read below, so that no step of the animation changes it any
    // more.
    FSplitAni->stop();
    // The width set last is read back as maximumWidth, because SetLayoutWidth fixes minimum and
    // maximum alike.
    FOnOfflineEinstellungen.LytWth = Layout->maximumWidth();
    if (FWriteSettings) FWriteSettings(this, FOnOfflineEinstellungen);
    // The unit must not call into the half-destroyed view.
    if (FComUnit) FComUnit->MassDownload = nullptr;
    // The items belong to the tree and are not deleted here; only the pointers to them are
    // dropped.
    FTVIRec = FTVIEvt = nullptr;
    FSelectedRec = nullptr;
    FRecPending.clear();
    FRecListing.reset();
    FAllRecLst.clear();
    FAllEvtLst.clear();
    FClassRecLst.clear();
    FTxtLst.clear();
    FMvLst.clear();
    FErrLst.clear();
    FRecStream.clear();
    FEvtStream.clear();
    // The base class goes last, after everything of this class that may still rely on it.
    TFormBasic::FormDestroy();
}

// Takes over the settings and applies the one that has an effect at once, the width of the left
// pane.
void TFormLayout::SetSettings(const TFrmOnOfflineSettings& Einstellungen)
{
    FOnOfflineEinstellungen = Einstellungen;
    SetLayoutWidth(Einstellungen.LytWth);
}

void TFormLayout::SetLayoutWidth(int Width)
{
    // A negative width counts as 0. Fixing the width sets the maximum too, and that is where
    // FormDestroy and SplittOptiDblClick read the current width.
    Layout->setFixedWidth(std::max(Width, 0));
    // A pane of width 0 is hidden altogether, so its contents claim no room.
    Layout->setVisible(Width > 0);
}

void TFormLayout::MenuButtonResize()
{
    // The owner may have set no callback; then nothing needs to follow the change of the actions.
    if (FMenuButtonResize) FMenuButtonResize(this);
}

void TFormLayout::HideActions()
{
    SetVisible({ActScale, ActCopyImage, actPrintImage, ActCopyData, ActStack, actDelRecorder, actDelAllRecorder, actDelEvent,
                actDownloadSelectedEvt, actDelAllEvent, actDelAllClsRecorder, actReport, actRCMReport,
                actDownloadAllRecorder, actDownLoadAllEvent, actDownLoadClsRecorder, actDownloadSelectedRec,
                ActRepHrmsSpannung, ActRepHrmsStrom, ActRepIntHrmsSpannung, actRepIntHrmsStrom, ActRepFrqBndSpannung,
                ActRepFrqBndStrom},
               false);
    // Called after the actions were hidden, so that whoever lays out their buttons sees the final
    // set.
    MenuButtonResize();
}

// Empties the data of the file on screen. The lists of what the device holds (FAllRecLst,
// FAllEvtLst) and the class queue stay, as they belong to the tree and to downloads.
void TFormLayout::ClearLists()
{
    FRecStream.clear();
    FEvtStream.clear();
    FRecDataLst.clear();
    FGrpLstColPtr.clear();
    FEvtLst.clear();
    FAsyncLst.clear();
    FAsyncDPLst.clear();
    FMvLst.clear();
    FErrLst.clear();
    UpdateMIColor();
    GrpLst().clear();
}

void TFormLayout::StartWork(const std::string& Text) { TFormBasic::StartWork(Text); }
void TFormLayout::EndWork() { TFormBasic::EndWork(); }


void TFormLayout::SplittOptiDblClick()
{
    // A running animation would go on setting widths while the current one is read.
    FSplitAni->stop();
    const int w = Layout->maximumWidth();
    // An open pane of 300 pixels remembers the 300 and runs down to 0; the next double click finds
    // 0 and runs back up to the remembered 300.
    if (w != 0) {
        FOnOfflineEinstellungen.LytWth = w;
        FSplitAni->setStartValue(w);
        FSplitAni->setEndValue(0);
    } else {
        FSplitAni->setStartValue(0);
        FSplitAni->setEndValue(FOnOfflineEinstellungen.LytWth);
    }
    FSplitAni->start();
}

// Watches three places: a press in the tree, a changed size of the picture area, and the strip
// between the panes. Apart from the double click on the strip, the events go on to the base class.
bool TFormLayout::eventFilter(QObject* obj, QEvent* ev)
{
    if (obj == TreeViewOpti->viewport() && ev->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(ev);
        if (QTreeWidgetItem* item = TreeViewOpti->itemAt(me->position().toPoint())) {
            // The filter runs before the tree handles the press, so this is still the state before
            // a possible tick. When Qt then flips the box, ItemChanged finds a difference.
            item->setData(0, CCheckSeenRole, item->checkState(0));
            TreeMouseDown(item, me->button(), me->modifiers(), me->position());
        }
    } else if (ScrollPaintBox && obj == ScrollPaintBox->viewport() && ev->type() == QEvent::Resize) {
        ScrollPaintBoxResize();
    } else if (obj == SplittOpti) {
        if (ev->type() == QEvent::MouseButtonDblClick) {
            SplittOptiDblClick();
            // The double click is used up here; the strip itself has nothing to do with it.
            return true;
        }
        if (ev->type() == QEvent::MouseMove) {
            auto* me = static_cast<QMouseEvent*>(ev);
            if (me->buttons() & Qt::LeftButton) {
                // Measured from the left edge of the pane, so the position of the mouse is the
                // wanted width itself.
                const int x = Layout->mapFromGlobal(me->globalPosition().toPoint()).x();
                // The strip stays within reach at the right end: in a panel of 1100 pixels with a
                // strip of 5 the pane stops at 1095.
                SetLayoutWidth(std::clamp(x, 0, PanelBack->width() - SplittOpti->width()));
            }
        }
    }
    return TFormBasic::eventFilter(obj, ev);
}

void TFormLayout::TreeMouseDown(QTreeWidgetItem* Item, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                                QPointF Pos)
{
    if (auto* t = dynamic_cast<TTreeViewItem*>(Item); t && t->OnMouseDown)
        (this->*(t->OnMouseDown))(Item, Button, Shift, static_cast<float>(Pos.x()), static_cast<float>(Pos.y()));
}

// =============================================================================================
// Tree

TTreeViewItem* TFormLayout::NewNode(const QString& Caption, int32_t Image, TTreeViewItem::TItemHandler Click)
{
    // The node has no parent yet and belongs to the caller, who has to add it to the tree. Until
    // then its changes reach no view.
    auto* n = new TTreeViewItem;
    n->setText(0, Caption);
    SetImage(n, Image);
    n->OnClick = Click;
    SetCheckable(n);
    return n;
}

void TFormLayout::SetImage(TTreeViewItem* Item, int32_t Index)
{
    // An unchanged picture is not set again, which spares the view a change notice. An index
    // outside the list shows no picture but is still remembered in ImageIndex.
    if (Item->ImageIndex == Index) return;
    Item->ImageIndex = Index;
    Item->setIcon(0, Index >= 0 && Index < static_cast<int32_t>(ilTreeView.size()) ? ilTreeView[static_cast<size_t>(Index)]
                                                                                  : QIcon());
}

void TFormLayout::SetCheckable(QTreeWidgetItem* Item)
{
    // State and seen state are set to the same value, so that the new box is not taken for a tick
    // by the user.
    if (FShowCheckboxes) {
        Item->setCheckState(0, Qt::Unchecked);
        Item->setData(0, CCheckSeenRole, Qt::Unchecked);
    }
}

TTreeViewItem* TFormLayout::ClassNode(const std::string& Caption) const
{
    const QList<QTreeWidgetItem*> found =
        TreeViewOpti->findItems(ToQ(Caption), Qt::MatchExactly | Qt::MatchRecursive, 0);
    // Several nodes may carry the caption; the first one that is a TTreeViewItem is taken. The
    // type check is what makes the cast valid, and null says that there is none.
    for (QTreeWidgetItem* i : found)
        if (i->type() == TTreeViewItem::CItemType) return static_cast<TTreeViewItem*>(i);
    return nullptr;
}

void TFormLayout::ClearTreeView(QTreeWidgetItem* Item)
{
    LogCallBack(this, "Before_ClearTree");
    // The entries still waiting for items point to nodes that are about to be deleted, so they
    // have to go first.
    if (Item == FRecTreeView) {
        FRecPending.clear();
        FRecListing.reset();
    }
    if (Item) {
        // Remembered items below go with the tree.
        std::vector<QTreeWidgetItem*> stack(1, Item);
        // Walks the branch with a stack of its own instead of calling itself. Only nodes with
        // children are pushed; the item handed in is not deleted and so not compared.
        while (!stack.empty()) {
            QTreeWidgetItem* n = stack.back();
            stack.pop_back();
            for (int i = 0; i < n->childCount(); ++i) {
                QTreeWidgetItem* c = n->child(i);
                if (c == FTVIRec) FTVIRec = nullptr;
                if (c == FTVIEvt) FTVIEvt = nullptr;
                if (c == FSelectedRec) FSelectedRec = nullptr;
                if (c->childCount() > 0) stack.push_back(c);
            }
        }
        // All children are taken out in one step, so the view learns of one removal and not of one
        // per file. The items then belong to nobody and are deleted here.
        const QList<QTreeWidgetItem*> children = Item->takeChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it) delete *it;
    }
    LogCallBack(this, "After_ClearTree");
}

// Remembers the file on screen twice: as an item, and by its name, which is still there when the
// tree has been rebuilt. An item that does not hang directly below the event root counts as a
// record.
void TFormLayout::SetNewSelectedRec(TRecTreeViewItem* Item)
{
    FSelectedRec = Item;
    FShownName = Item ? Item->HelpKeyword : std::string();
    FShownRec = Item && Item->parent() != FEvtTreeView;
}

// The tree's nodes that listed record files hang below, by `TRecListEntry::Parent`: the eight
// classes of `CStringArray`, then these.
enum : uint8_t { CRecNodeAsync = 8, CRecNodeStoer, CRecNodeOsc, CRecNodeHp, CRecNodeCount, CRecNodeNone = 0xFF };

// Cuts the lines into a compact listing: all names in one string, an entry of offsets and numbers
// per file, and for each node the indices of its files. It touches no widget and looks at Cancel
// now and then; null means it was cancelled. The queue lines are missing until Complete has run.
std::unique_ptr<TFormBasic::TRecListing> TFormLayout::PrepareRecListing(const std::vector<std::string_view>& Lines,
                                                                        const std::atomic<bool>& Cancel)
{
    auto out = std::make_unique<TLayoutRecListing>();
    out->Entries.reserve(Lines.size());
    out->ByNode.resize(CRecNodeCount);
    // The names' room at once: grown step by step, every step was a copy into fresh pages (the
    // room no name takes is never touched).
    size_t bytes = 0;
    for (const std::string_view l : Lines) bytes += l.size();
    out->Names.reserve(bytes);
    for (size_t n = 0; n < Lines.size(); ++n) {
        if ((n & 0xFFF) == 0 && Cancel.load(std::memory_order_relaxed)) return nullptr;
        // "name;time;size", fields trimmed (blanks and control characters) and read in place; a
        // missing or broken number counts 0
        std::string_view rest = Lines[n];
        // Hands out the next field and moves rest behind its ";". From "rec/Osc-1-7 ; 170;2048"
        // three calls give "rec/Osc-1-7", "170" and "2048"; a call too many gives an empty field.
        auto field = [&rest] {
            const size_t p = rest.find(';');
            std::string_view f = rest.substr(0, p);
            rest = p == std::string_view::npos ? std::string_view() : rest.substr(p + 1);
            while (!f.empty() && static_cast<unsigned char>(f.front()) <= ' ') f.remove_prefix(1);
            while (!f.empty() && static_cast<unsigned char>(f.back()) <= ' ') f.remove_suffix(1);
            return f;
        };
        const std::string_view name = field();
        int32_t listTime = 0;
        if (!TryStrToInt(field(), listTime)) listTime = 0;
        uint64_t size = 0;
        if (!TryStrToUInt64(field(), size)) size = 0;
        const size_t slash = name.find('/');
        // Without a "/" the whole name is the folder word and the part behind it is empty.
        const std::string_view folder = name.substr(0, slash);
        const std::string_view sub = slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
        // The word up to the first "-" decides the class: "Osc" for "rec/Osc-1-7".
        const std::string_view cls = sub.substr(0, sub.find('-'));
        const bool isSync = folder.rfind("sync", 0) == 0;
        // An async file counts only with "BinIn" in its class word, in whatever case. One without
        // it is no record either, since its folder does not begin with "rec", and is passed over
        // below.
        const bool isAsync = !isSync && folder.rfind("async", 0) == 0 &&
                             QString::fromUtf8(cls.data(), static_cast<qsizetype>(cls.size()))
                                 .contains(QStringLiteral("BinIn"), Qt::CaseInsensitive);
        const bool isRec = !isSync && !isAsync && folder.rfind("rec", 0) == 0;
        if (!isSync && !isAsync && !isRec) continue;
        if (!SafeLocalName(sub)) {
            // Collected here and written to the log by ShowRecListing, as no form is at hand.
            out->Skipped.emplace_back(name);
            continue;
        }
        uint8_t parent = CRecNodeNone;
        if (isSync) {
            // The index in CDataObj is also the index of the caption in CStringArray, so both
            // tables must keep the same order.
            for (size_t i = 0; i < CStringArray.size(); ++i)
                if (cls == CDataObj[i]) parent = static_cast<uint8_t>(i);
        } else if (isAsync) {
            parent = CRecNodeAsync;
        } else {
            // Within the "rec" folders "Hp" and "Osc" have nodes of their own; any other class
            // word lands in the node above them.
            parent = cls == "Hp" ? CRecNodeHp : cls == "Osc" ? CRecNodeOsc : CRecNodeStoer;
        }
        // A class this view does not know: queued for a download of all files, not shown.
        if (parent != CRecNodeNone) out->ByNode[parent].push_back(static_cast<uint32_t>(out->Entries.size()));
        // The offset is the length of Names before this name is appended, so the entry has to be
        // made first. Offsets are kept and not views, which would dangle if the string moved. They
        // are 32 bits wide: all names together must stay below 4 GB.
        out->Entries.push_back({static_cast<uint32_t>(out->Names.size()), static_cast<uint32_t>(name.size()), size,
                                listTime, parent, isAsync});
        out->Names += name;
    }
    out->Entries.shrink_to_fit();
    return out;
}

// Turns the entries into queue lines, one per entry and in the same order. It has to run before
// ShowRecListing, which moves these lines into FAllRecLst; when cancelled it leaves them
// incomplete.
void TFormLayout::TLayoutRecListing::Complete(const std::atomic<bool>& Cancel)
{
    Lines.reserve(Entries.size());
    for (const TRecListEntry& e : Entries) {
        if ((Lines.size() & 0xFFF) == 0 && Cancel.load(std::memory_order_relaxed)) return;
        Lines.push_back(QueueLine(std::string_view(Names).substr(e.NameOff, e.NameLen), e.Size));
    }
}

// The way for a list that is at hand as strings: prepared, completed and shown in one go. Its
// Cancel flag stays false, so PrepareRecListing cannot return null here.
void TFormLayout::RecOverView(const std::vector<std::string>& List)
{
    std::atomic<bool> never{false};
    std::unique_ptr<TRecListing> listing =
        PrepareRecListing(std::vector<std::string_view>(List.begin(), List.end()), never);
    listing->Complete(never);
    ShowRecListing(std::move(listing));
}

void TFormLayout::ShowRecListing(const std::shared_ptr<TRecListing>& Listing)
{
    // Gives null for no listing as well as for one of another kind; both just end the work
    // display.
    auto* listing = dynamic_cast<TLayoutRecListing*>(Listing.get());
    if (!FRecTreeView || !listing) return EndWork();
    TreeViewOpti->setCurrentItem(FRecTreeView);
    // The item on screen is about to be deleted with the old tree; dropping it first keeps the
    // pointer from going stale.
    SetNewSelectedRec(nullptr);
    // A list fetched for an action on all records (which asks first) leaves the file on screen
    // where it is: a "Nein" changes nothing, and a deletion takes what it deleted away itself.
    if (FAfterList != TAfterList::DeleteRec && FAfterList != TAfterList::DownloadRec) SwitchGridPB(false);
    // Class nodes open before a list that follows the user's action, by their captions.
    QStringList open;
    // The wish is taken and reset in one step, so it holds for this list alone. Captions are kept
    // because the nodes themselves are replaced.
    if (std::exchange(FKeepRecExpansion, false))
        for (QTreeWidgetItemIterator it(FRecTreeView); *it; ++it)
            if ((*it)->isExpanded() && *it != FRecTreeView && (*it)->parent()) open << (*it)->text(0);
    TreeViewOpti->setUpdatesEnabled(false);
    // While the signals are blocked the building of the tree triggers neither ItemChanged nor the
    // filling of nodes. The former state is put back, as a caller may have blocked them already.
    const bool blocked = TreeViewOpti->blockSignals(true);
    ClearTreeView(FRecTreeView);
    // Moved, not copied: the listing shared with the caller has no queue lines from here on.
    FAllRecLst = std::move(listing->Lines);

    // Indexed like the Parent of an entry, so the files of an entry find their node by number.
    std::array<TTreeViewItem*, CRecNodeCount> nodes{};
    for (size_t i = 0; i < CStringArray.size(); ++i) {
        nodes[i] = NewNode(QString::fromUtf8(CStringArray[i]), imgOpenHot, &TFormLayout::ClickTreeViewExpand);
        FRecTreeView->addChild(nodes[i]);
    }
    nodes[CRecNodeAsync] = NewNode(QString::fromUtf8(SAsync), imgOpenHot, &TFormLayout::ClickTreeViewExpand);
    nodes[CRecNodeStoer] = NewNode(QString::fromUtf8(SRec), imgOpenHot, &TFormLayout::ClickTreeViewExpand);
    FRecTreeView->addChild(nodes[CRecNodeAsync]);
    FRecTreeView->addChild(nodes[CRecNodeStoer]);
    nodes[CRecNodeOsc] = NewNode(QString::fromUtf8(SOsc), imgOpenHot, &TFormLayout::ClickTreeViewExpand);
    nodes[CRecNodeHp] = NewNode(QString::fromUtf8(SHP), imgOpenHot, &TFormLayout::ClickTreeViewExpand);
    // These two hang below the general record node and not below the root, so opening one of them
    // needs that node open as well.
    nodes[CRecNodeStoer]->addChild(nodes[CRecNodeOsc]);
    nodes[CRecNodeStoer]->addChild(nodes[CRecNodeHp]);

    for (const std::string& name : listing->Skipped) LogCallBack(this, "Skipped device file name: " + name);
    // The files' items are made when their node opens (or is ticked): a million items would
    // take a gigabyte and many seconds to make.
    FRecListing = Listing;
    // Only nodes that have files wait for items. The index lists are moved out of the listing; the
    // entries and names they refer to stay in it, and FRecListing keeps it alive.
    for (size_t i = 0; i < listing->ByNode.size(); ++i)
        if (!listing->ByNode[i].empty()) FRecPending.emplace_back(nodes[i], std::move(listing->ByNode[i]));
    // A waiting node has no children, so without this it would show no arrow and could not be
    // opened by one.
    for (const auto& [node, entries] : FRecPending) node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);

    TreeViewOpti->blockSignals(blocked);
    TreeViewOpti->setUpdatesEnabled(true);
    for (int i = 0; i < FRecTreeView->childCount(); ++i) TreeViewOpti->collapseItem(FRecTreeView->child(i));
    FRecTreeView->setExpanded(true);
    for (TTreeViewItem* n : nodes)
        if (n && open.contains(n->text(0))) {
            // Filled before it is opened, so the rows are there when the view lays out the branch.
            // The signal of the opening then finds nothing left to fill.
            FillPendingChildren(n);
            n->setExpanded(true);
        }
    ShowParentTicks(FRecTreeView);
    TreeViewOpti->setEnabled(true);
    EndWork();
    // Comes last, because it may start a download or a question at once: the queue must be
    // complete and the work display of the listing closed by then.
    AfterList(true);
}

// Makes the items for the files of one node. It may be called for any node and as often as wanted:
// a node that waits for nothing is left alone.
void TFormLayout::FillPendingChildren(QTreeWidgetItem* Node)
{
    auto it = std::find_if(FRecPending.begin(), FRecPending.end(), [Node](const auto& p) { return p.first == Node; });
    if (it == FRecPending.end()) return;
    // Taken out of the waiting list before any item is made, so a call for the same node in
    // between finds nothing to do.
    const std::vector<uint32_t> entries = std::move(it->second);
    FRecPending.erase(it);
    const auto* listing = static_cast<const TLayoutRecListing*>(FRecListing.get());
    // The record folder is read once for the node: a look at the disk for each of thousands of
    // files cost more than making their items. Names below a subfolder are looked at one by one.
    std::unordered_map<std::string, uint64_t> onDiskSizes;
    if (FComUnit && !FComUnit->RecDir.empty()) {
        // the names looked for, once the folder holds anything
        std::unordered_set<std::string_view> wanted;
        std::error_code ec;
        // A folder that is missing or cannot be read ends the loop at once; its files then count
        // as not on this computer.
        for (fs::directory_iterator it(fs::u8path(FComUnit->RecDir), ec), end; !ec && it != end; it.increment(ec)) {
            // Built at the first thing found in the folder, so an empty folder costs no set. The
            // views point into the listing's names, which do not change here.
            if (wanted.empty()) {
                wanted.reserve(entries.size());
                for (const uint32_t i : entries) {
                    const std::string_view n = std::string_view(listing->Names).substr(listing->Entries[i].NameOff,
                                                                                       listing->Entries[i].NameLen);
                    // Only the part behind the folder word is the local name: "rec/Osc-1-2" looks
                    // for "Osc-1-2". Without a "/" find gives npos, npos + 1 is 0, and the whole
                    // name is taken.
                    wanted.insert(n.substr(n.find('/') + 1));
                }
                if (wanted.empty()) break;
            }
            const std::string file = it->path().filename().string();
            if (!wanted.count(file)) continue;
            std::error_code fec;
            if (!it->is_regular_file(fec)) continue;
            const uint64_t len = it->file_size(fec);
            // A length that cannot be read counts as 0, so the file does not pass for complete
            // unless it is listed as empty.
            onDiskSizes.emplace(file, fec ? 0 : len);
        }
    }
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(entries.size()));
    for (const uint32_t i : entries) {
        const TRecListEntry& e = listing->Entries[i];
        std::string name = listing->Names.substr(e.NameOff, e.NameLen);
        const size_t slash = name.find('/');
        const std::string_view sub = slash == std::string::npos ? std::string_view() : std::string_view(name).substr(slash + 1);
        bool complete = false;
        // A name with a further "/" lies in a subfolder, which the loop above did not enter; the
        // disk is asked for it directly.
        if (sub.find('/') != std::string_view::npos) {
            std::string local;
            uint64_t onDisk = e.Size;
            complete = DoesFileExist(name, local, onDisk, true, false);
        } else if (!onDiskSizes.empty()) {
            const auto found = onDiskSizes.find(std::string(sub));
            // At least the listed bytes must be there: with 5000 listed, 2000 on disk is
            // incomplete and keeps the picture of a file still to be fetched.
            complete = found != onDiskSizes.end() && found->second >= e.Size;
        }
        // No text is set: the item gets the numbers it needs and asks RecItemText when it is first
        // shown or measured.
        auto* item = new TRecTreeViewItem;
        item->HelpKeyword = std::move(name);
        item->FileSize = e.Size;
        item->isAsync = e.Async;
        item->TextForm = this;
        item->TextListTime = e.ListTime;
        // Whole kilobytes, rounded down: 2047 bytes show as 1.
        item->TextKb = e.Size >> 10;
        // True for the eight classes and the async node, whose numbers lie below CRecNodeStoer;
        // their files get the text with two times.
        item->TextOfClass = e.Parent < CRecNodeStoer;
        item->OnClick = &TFormLayout::RecordClick;
        item->OnMouseDown = &TFormLayout::RecMouseDown;
        const int32_t image = complete ? imgMonitor : imgFileSave;
        // Set by hand and not through SetImage, as the item is in no tree yet and has nobody to
        // notify. Index and icon must agree, since RecMouseDown judges by the index.
        item->ImageIndex = image;
        item->SetLookOutsideTree(ilTreeView[static_cast<size_t>(image)], FShowCheckboxes);
        items.push_back(item);
    }
    const bool blocked = TreeViewOpti->blockSignals(true);
    // Added in one call, which the view sees as a single insertion however many files there are.
    Node->addChildren(items);
    // The arrow depends on real children again, so it disappears when the last file is deleted.
    Node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    TreeViewOpti->blockSignals(blocked);
    // Once no node waits any more nobody needs the names, and the listing's memory is given back.
    if (FRecPending.empty()) FRecListing.reset();
}

// Makes the text of a record from its name and the numbers kept in the item. Records of a class
// show start time, list time and size; the others show the class word, the start time and the
// size.
QString TFormLayout::RecItemText(const TRecTreeViewItem& Item) const
{
    std::string sub = Item.HelpKeyword;
    ExtractToChar(sub, '/');
    const long long kb = static_cast<long long>(Item.TextKb);
    if (Item.TextOfClass) {
        // Behind the class word and its "-": a field, then the start time.
        const size_t dash = sub.find('-');
        // For "X-5-1700000000" the rest behind the first "-" is "5-1700000000", and its field 1 is
        // the start time. Without a "-" the start is 0.
        const int64_t start = IntField(dash == std::string::npos ? std::string() : sub.substr(dash + 1), 1, 0);
        return ToQ(fmt::sprintf("%s - %s - %dKb", LocalDateTime(FComUnit, start),
                                LocalDateTime(FComUnit, Item.TextListTime), kb));
    }
    return ToQ(
        fmt::sprintf("%s %s %dKb", sub.substr(0, sub.find('-')), LocalDateTime(FComUnit, IntField(sub, 2, 0)), kb));
}

// Answers picture, tick and seen tick of column 0 from the item's own fields. An empty field means
// the value is not held here, and Qt's storage is asked.
QVariant TTreeViewItem::data(int column, int role) const
{
    if (column == 0) {
        if (role == Qt::DecorationRole && !FIcon.isNull()) return FIcon;
        if (role == Qt::CheckStateRole && FCheck != CNone) return int(FCheck);
        if (role == CCheckSeenRole && FSeen != CNone) return int(FSeen);
    }
    return QTreeWidgetItem::data(column, role);
}

void TTreeViewItem::KeepMeasuredSize(uint16_t Gen, QSize Size) const
{
    // a size beyond what the room holds is measured again each time
    if (Size.width() < 0 || Size.width() > INT16_MAX || Size.height() < 0 || Size.height() > INT16_MAX) return;
    // Width and height are kept as 16 bits each, together with the number of the view settings
    // they were measured under. Both were checked to fit before, so nothing is cut here.
    FMeasuredW = static_cast<int16_t>(Size.width());
    FMeasuredH = static_cast<int16_t>(Size.height());
    FMeasuredGen = Gen;
}

// Keeps ticks and icons in the item's own fields and passes everything else to Qt. A value must
// live in one place only, because data() looks at the own field first; moving it from one to the
// other therefore empties the place it leaves.
void TTreeViewItem::setData(int column, int role, const QVariant& value)
{
    // Whatever changes may change the size; number 0 fits no setting of the delegate, so the item
    // is measured again.
    FMeasuredGen = 0;
    // Points to the field concerned, or is null when the role or the column is none of ours.
    int8_t* tick = column != 0 ? nullptr : role == Qt::CheckStateRole ? &FCheck : role == CCheckSeenRole ? &FSeen : nullptr;
    const bool picture = column == 0 && role == Qt::DecorationRole;
    int v = 0;
    bool ours = false;
    if (tick) {
        bool ok = false;
        v = value.toInt(&ok);
        // ticks Qt passes on to children stay Qt's
        ours = (!value.isValid() || (ok && v >= -1 && v <= 2)) &&
               !(role == Qt::CheckStateRole && (flags() & Qt::ItemIsAutoTristate));
    } else if (picture) {
        // Only a real QIcon fits the field. A pixmap or a colour for the same role is left to Qt.
        ours = !value.isValid() || value.metaType() == QMetaType::fromType<QIcon>();
    }
    if (!ours) {
        // Qt is about to hold the value, and an old one left here would hide it from data().
        if (tick) *tick = CNone;
        if (picture) FIcon = QIcon();
        return QTreeWidgetItem::setData(column, role, value);
    }
    // True when an earlier value went to Qt, for instance a pixmap before an icon. It has to be
    // removed below, or it would come back as soon as the own field is emptied.
    const bool qtHas = QTreeWidgetItem::data(column, role).isValid();
    if (tick) {
        const int8_t now = value.isValid() ? static_cast<int8_t>(v) : CNone;
        // An unchanged tick raises no notice, so setting the same state again does not set off
        // another round of itemChanged.
        if (now == *tick && !qtHas) return;
        *tick = now;
    } else {
        FIcon = value.value<QIcon>();  // Qt tells of every picture set: it cannot compare icons
    }
    // The change is announced once either way: by Qt while it drops its old value, or by the item
    // itself.
    if (qtHas) QTreeWidgetItem::setData(column, role, QVariant());  // tells the view
    else emitDataChanged();
}

QVariant TRecTreeViewItem::data(int column, int role) const
{
    // Only the text of a record made by FillPendingChildren is built here. Event items have no
    // TextForm and carry their text from the start.
    if (column != 0 || (role != Qt::DisplayRole && role != Qt::EditRole) || !TextForm)
        return TTreeViewItem::data(column, role);
    // A text set explicitly goes before the one that would be built.
    QVariant set = TTreeViewItem::data(column, role);
    if (set.isValid()) return set;
    // Built once and kept. A later change to the numbers in the item would not show in a text that
    // has been made already.
    if (FText.isNull()) FText = TextForm->RecItemText(*this);
    return FText;
}

// The counterpart for events. Here all items are made at once, texts and pictures included, and
// FAllEvtLst gets a queue line for each event that is shown.
void TFormLayout::EvtOverView(const std::vector<std::string>& List)
{
    if (!FEvtTreeView) return EndWork();
    TreeViewOpti->setCurrentItem(FEvtTreeView);
    TreeViewOpti->setUpdatesEnabled(false);
    // Keeps the ticks and texts set below from reaching ItemChanged one by one.
    const bool blocked = TreeViewOpti->blockSignals(true);
    ClearTreeView(FEvtTreeView);
    FAllEvtLst.clear();
    FAllEvtLst.reserve(List.size());
    QList<QTreeWidgetItem*> items;
    for (const std::string& line : List) {
        // A copy, because the three reads below each take their field off the front; their order
        // is that of the line: name, time, size.
        std::string rest = line;
        const std::string name = TxtFromStr(rest, "");
        const int32_t listTime = IntFromStr(rest, 0);
        const uint64_t size = UInt64FromStr(rest, 0);
        if (!SafeLocalName(name)) {
            LogCallBack(this, "Skipped device file name: " + name);
            continue;
        }
        // In an event's name the start time is the second field: "X-1700000000" gives 1700000000,
        // and a name without one gives 0.
        const int64_t start = IntField(name, 1, 0);
        auto* item = new TRecTreeViewItem;
        item->FileSize = size;
        item->setText(0, ToQ(fmt::sprintf("%s - %s - %dKb", LocalDateTime(FComUnit, start),
                                          LocalDateTime(FComUnit, listTime), static_cast<long long>(size >> 10))));
        item->HelpKeyword = name;
        item->OnMouseDown = &TFormLayout::EvtMouseDown;
        item->OnClick = &TFormLayout::EventClick;
        std::string local;
        // Goes in as the listed size, against which the file is judged, and comes out as what is
        // on disk; the queue line below uses the untouched size.
        uint64_t onDisk = size;
        SetImage(item, DoesFileExist(name, local, onDisk, false, false) ? imgMonitor : imgFileSave);
        SetCheckable(item);
        items.push_back(item);
        FAllEvtLst.push_back(QueueLine(name, size));
    }
    FEvtTreeView->addChildren(items);
    TreeViewOpti->blockSignals(blocked);
    TreeViewOpti->setUpdatesEnabled(true);
    FEvtTreeView->setExpanded(true);
    ShowParentTicks(FEvtTreeView);
    TreeViewOpti->setEnabled(true);
    EndWork();
    // As for records, an action that waited for this list may start now, with FAllEvtLst filled.
    AfterList(false);
}

// Notes what to do and asks the device for a fresh list; AfterList goes on when it has come. So an
// action on all files works on what the device holds now and not on what the tree showed.
void TFormLayout::ListThen(TAfterList Then)
{
    MenuButtonResize();
    FAfterList = Then;
    const bool rec = Then == TAfterList::DownloadRec || Then == TAfterList::DeleteRec;
    // Must be set before the request, since ShowRecListing reads it when it rebuilds the tree.
    if (rec) FKeepRecExpansion = true;
    AskForList(rec ? &TFormBasic::RecUebClick : &TFormBasic::EvtUebClick);
}

void TFormLayout::AfterList(bool Rec)
{
    const TAfterList then = FAfterList;
    const bool rec = then == TAfterList::DownloadRec || then == TAfterList::DeleteRec;
    // A list of the other kind leaves the action waiting: an event list does not set off a
    // deletion of records.
    if (then == TAfterList::None || rec != Rec) return;
    // Reset before anything starts, because a deletion fetches a list again and would otherwise
    // set itself off once more.
    FAfterList = TAfterList::None;
    switch (then) {
    case TAfterList::DownloadRec: StartDownload(FAllRecLst, FDLAllRec); break;
    case TAfterList::DownloadEvt: StartDownload(FAllEvtLst, FDLAllEvt); break;
    case TAfterList::DeleteRec: ConfirmDeletion(actDelAllRecorder, &TFormLayout::actDelAllRecorderExecute); break;
    case TAfterList::DeleteEvt: ConfirmDeletion(actDelAllEvent, &TFormLayout::actDelAllEventExecute); break;
    case TAfterList::None: break;
    }
}

void TFormLayout::AskForList(void (TFormBasic::*Ask)(TSender))
{
    // A click still being worked on has the link; a second request is dropped and not queued.
    if (FInClick) return;
    FInClick = true;
    // The flag has to fall on an exception too, or all later clicks would be ignored.
    try {
        StartWork(SProgressRequest);
        StopStream(this);
        (this->*Ask)(this);
    } catch (...) {
        FInClick = false;
        throw;
    }
    FInClick = false;
}

// A list asked for by a click (or after a download or deletion) is only shown.
void TFormLayout::ClickRecOverview(QTreeWidgetItem*)
{
    FAfterList = TAfterList::None;
    AskForList(&TFormBasic::RecUebClick);
}
void TFormLayout::ClickEvtOverview(QTreeWidgetItem*)
{
    FAfterList = TAfterList::None;
    AskForList(&TFormBasic::EvtUebClick);
}

void TFormLayout::ClickTreeViewExpand(QTreeWidgetItem* Sender)
{
    // Live data is stopped even when the click only opens a folder.
    StopStream(this);
    if (!Sender) return;
    Sender->setExpanded(!Sender->isExpanded());
}

// Shows a record: straight from the disk when it is complete there, otherwise after fetching what
// is missing. In the second case the table is filled later, by the callback set here.
void TFormLayout::RecordClick(QTreeWidgetItem* Sender)
{
    auto* item = dynamic_cast<TRecTreeViewItem*>(Sender);
    if (!item || FInClick) return;
    FInClick = true;
    ScrollPaintBox->hide();
    StartWork(SProgressRequest);
    SetNewSelectedRec(item);
    // Name and size are copied, so the request does not depend on the item staying in the tree.
    const std::string name = item->HelpKeyword;
    uint64_t size = item->FileSize;
    // Shown as present before it has arrived; CancelTransfer puts the other picture back when the
    // transfer is broken off.
    SetImage(item, imgMonitor);
    const bool async = item->isAsync;
    // Set before the request leaves, because an arriving file is handed to whatever callback is in
    // place then.
    if (FComUnit) {
        if (async)
            FComUnit->RecToTable = [this](TSender s, const std::string& fn) { FileAsyncToTable(s, fn); };
        else
            FComUnit->RecToTable = [this](TSender s, const std::string& fn) { FileRecToTable(s, fn); };
    }
    std::string local;
    // DoesFileExist turns size from the listed bytes into those on disk. With 5000 listed and 2000
    // there, RoomFor weighs the missing 3000 and the request starts at byte 2000.
    if (size > 0 && !DoesFileExist(name, local, size, true, true)) {
        if (RoomFor(local, item->FileSize, size, true))
            RecClick(this, name, static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX)));
        else
            EndWork();
    } else if (async) {
        AsyncToTable(local);
    } else {
        RecToTable(local);
    }
    FInClick = false;
}

// Shows an event in the same way as a record: from the disk when complete, otherwise by a request
// that starts behind the bytes already there.
void TFormLayout::EventClick(QTreeWidgetItem* Sender)
{
    auto* item = dynamic_cast<TRecTreeViewItem*>(Sender);
    if (!item || FInClick) return;
    // These reports belong to the event shown before, so they are hidden before the next one is
    // loaded.
    actReport->setVisible(false);
    actRCMReport->setVisible(false);
    Enable10MinReports(false, false);
    FInClick = true;
    ScrollPaintBox->hide();
    StartWork(SProgressRequest);
    SetNewSelectedRec(item);
    const std::string name = item->HelpKeyword;
    uint64_t size = item->FileSize;
    std::string local;
    if (size > 0 && !DoesFileExist(name, local, size, false, false))
        EvtClick(this, name, static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX)));
    else
        EvtToTable(local);
    FLastUseEvtFile = local;
    FInClick = false;
}

void TFormLayout::SetVisible(std::initializer_list<QAction*> Actions, bool Visible)
{
    for (QAction* a : Actions) a->setVisible(Visible);
}

void TFormLayout::MouseDownActions(std::initializer_list<QAction*> Show, std::initializer_list<QAction*> Hide,
                                   QMenu* Menu, Qt::MouseButton Button)
{
    // Visibility is settled before the menu opens, as a menu leaves hidden actions out. An action
    // named in both lists ends up hidden.
    SetVisible(Show, true);
    SetVisible(Hide, false);
    MenuButtonResize();
    if (Button == Qt::RightButton) Menu->popup(QCursor::pos());
}

void TFormLayout::RecAllMouseDown(QTreeWidgetItem* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers, float, float)
{
    if (!Sender) return;
    // On the root no single file is meant, so the actions for one file or its class are hidden and
    // those for all records offered.
    MouseDownActions({actDownloadSelectedRec, actDownloadAllRecorder, actDelAllRecorder},
                     {actDownLoadClsRecorder, actDelRecorder, actDelAllClsRecorder, actDownLoadAllEvent, actDelEvent,
                      actDelAllEvent},
                     PopUpAllRekorder, Button);
}

void TFormLayout::EvtAllMouseDown(QTreeWidgetItem* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers, float, float)
{
    if (!Sender) return;
    MouseDownActions({actDownLoadAllEvent, actDownloadSelectedEvt, actDelAllEvent},
                     {actDownLoadClsRecorder, actDownloadAllRecorder, actDelRecorder, actDelAllClsRecorder,
                      actDelAllRecorder, actDelEvent},
                     PopUpAllEvt, Button);
}

void TFormLayout::RecMouseDown(QTreeWidgetItem* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers, float, float)
{
    auto* item = dynamic_cast<TTreeViewItem*>(Sender);
    if (!item) return;
    // The remembered item is what the actions for one file, its class or its folder work on later.
    // DeleteItem and ClearTreeView reset it when the item goes.
    FTVIRec = item;
    TreeViewOpti->setCurrentItem(item);
    // The folder can be opened only for a file whose picture says that it is on this computer.
    actShowRecInExplorer->setVisible(item->ImageIndex == imgMonitor);
    MouseDownActions({actDownLoadClsRecorder, actDownloadSelectedRec, actDownloadAllRecorder, actDelAllClsRecorder,
                      actDelAllRecorder, actDelRecorder},
                     {actDownLoadAllEvent, actDelEvent, actDelAllEvent}, PopUpRek, Button);
}

void TFormLayout::EvtMouseDown(QTreeWidgetItem* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers, float, float)
{
    auto* item = dynamic_cast<TTreeViewItem*>(Sender);
    if (!item) return;
    // Kept apart from FTVIRec, so a click on an event does not change which record the record
    // actions mean.
    FTVIEvt = item;
    TreeViewOpti->setCurrentItem(item);
    actShowEvtInExplorer->setVisible(item->ImageIndex == imgMonitor);
    MouseDownActions({actDownLoadAllEvent, actDelEvent, actDownloadSelectedEvt, actDelAllEvent},
                     {actDownLoadClsRecorder, actDownloadAllRecorder, actDelRecorder, actDelAllClsRecorder,
                      actDelAllRecorder},
                     PopUpEvt, Button);
}

// Finds out whether a change is a tick by the user. On a press eventFilter stores the state before
// it, say 0; Qt then sets 2, the two differ, and the tick is passed on to the branch. itemClicked
// sees the mark and does not open the file.
void TFormLayout::ItemChanged(QTreeWidgetItem* Item)
{
    if (!FShowCheckboxes) return;
    const QVariant seen = Item->data(0, CCheckSeenRole);
    const int state = Item->checkState(0);
    // Changes of text or picture leave both states alike and end here, as do ticks set by code,
    // which writes both.
    if (!seen.isValid() || seen.toInt() == state) return;
    // Seen as a tick now: the click that follows it opens nothing.
    Item->setData(0, CCheckSeenRole, -1);
    TreeViewOptiChangeCheck(Item);
}

// Gives the state of a ticked node to everything below it and then lets the folders above show the
// result.
void TFormLayout::TreeViewOptiChangeCheck(QTreeWidgetItem* Sender)
{
    if (FInClick || !Sender) return;
    FInClick = true;
    const Qt::CheckState state = Sender->checkState(0);
    // Without this each child set below would come back through ItemChanged.
    const bool blocked = TreeViewOpti->blockSignals(true);
    std::vector<QTreeWidgetItem*> stack(1, Sender);
    while (!stack.empty()) {
        QTreeWidgetItem* n = stack.back();
        stack.pop_back();
        // A folder that was never opened has no items yet. They are made now, because
        // CollectTicked finds files by their items and would miss these.
        FillPendingChildren(n);
        for (int i = 0; i < n->childCount(); ++i) {
            QTreeWidgetItem* c = n->child(i);
            c->setCheckState(0, state);
            // Written with the tick, so the child is not taken for one ticked by hand.
            c->setData(0, CCheckSeenRole, state);
            stack.push_back(c);
        }
    }
    ShowParentTicks(Sender->parent());
    TreeViewOpti->blockSignals(blocked);
    TreeViewOpti->viewport()->update();
    FInClick = false;
}

// Works upwards from Folder to the root, since the state of a folder counts in the one above it
// and has to be right first.
void TFormLayout::ShowParentTicks(QTreeWidgetItem* Folder)
{
    if (!FShowCheckboxes) return;
    const bool blocked = TreeViewOpti->blockSignals(true);
    // The folders show what they hold: ticked when all of it is, half when some is; a folder
    // whose files all went (deleted, or a list fetched again) holds nothing ticked.
    for (QTreeWidgetItem* p = Folder; p; p = p->parent()) {
        const bool pending =
            std::any_of(FRecPending.begin(), FRecPending.end(), [p](const auto& e) { return e.first == p; });
        // Nothing can be counted while the files of a folder have no items, so its tick stays as
        // it is.
        if (p->childCount() == 0 && pending) continue;
        // Of three entries, three ticked give a full tick; one ticked, or one half ticked, gives
        // half; none gives an empty box. A folder without entries ends up empty.
        int ticked = 0, half = 0;
        for (int i = 0; i < p->childCount(); ++i) {
            const Qt::CheckState c = p->child(i)->checkState(0);
            ticked += c == Qt::Checked;
            half += c == Qt::PartiallyChecked;
        }
        const Qt::CheckState now = p->childCount() > 0 && ticked == p->childCount() ? Qt::Checked
                                   : ticked + half > 0                              ? Qt::PartiallyChecked
                                                                                    : Qt::Unchecked;
        p->setCheckState(0, now);
        p->setData(0, CCheckSeenRole, now);
    }
    TreeViewOpti->blockSignals(blocked);
}

void TFormLayout::actMultiSelectExecute()
{
    MenuButtonResize();
    // Switches the boxes on or off for the items that exist. Items made later look at this flag
    // themselves, so it has to change before any of them is made.
    FShowCheckboxes = !FShowCheckboxes;
    const bool blocked = TreeViewOpti->blockSignals(true);
    // An invalid value takes the box away altogether, whereas Unchecked would leave an empty one.
    // Ticks set before are gone after switching off and on.
    for (QTreeWidgetItemIterator it(TreeViewOpti); *it; ++it) {
        if (FShowCheckboxes) {
            (*it)->setCheckState(0, Qt::Unchecked);
            (*it)->setData(0, CCheckSeenRole, Qt::Unchecked);
        } else {
            (*it)->setData(0, Qt::CheckStateRole, QVariant());
            (*it)->setData(0, CCheckSeenRole, QVariant());
        }
    }
    TreeViewOpti->blockSignals(blocked);
}

// Gathers the ticked files below Node in the order of the tree. Folders are entered whatever their
// own tick says, because a half ticked one holds files too.
void TFormLayout::CollectTicked(QTreeWidgetItem* Node, std::vector<TRecTreeViewItem*>& Out) const
{
    if (!Node) return;
    for (int i = 0; i < Node->childCount(); ++i) {
        QTreeWidgetItem* c = Node->child(i);
        if (c->childCount() > 0) {
            CollectTicked(c, Out);
            continue;
        }
        // A folder without items is no TRecTreeViewItem and drops out here, so only files with a
        // name are returned.
        if (auto* r = dynamic_cast<TRecTreeViewItem*>(c); r && r->IsChecked() && !r->HelpKeyword.empty())
            Out.push_back(r);
    }
}

// =============================================================================================
// Files on disk

std::string TFormLayout::GetFileNameOnDisk(const std::string& Name, bool Rec) const
{
    // Without a unit no folder is known; DoesFileExist takes the empty path for a file that is not
    // there.
    if (!FComUnit) return {};
    if (Rec) {
        const size_t slash = Name.find('/');
        // A name without folder word names the record folder itself.
        if (slash == std::string::npos) return FComUnit->RecDir;
        // The folder word on the device is left out on this computer: "rec/Osc-1-2" becomes
        // "Osc-1-2" in the record folder. An event's name is joined as it is.
        return SafeJoinDeviceName(FComUnit->RecDir, Name.substr(slash + 1));
    }
    return SafeJoinDeviceName(FComUnit->EvtDir, Name);
}

// Tells whether a file is complete on this computer. Size goes in as the listed length and comes
// out as the length on disk, which is where a download resumes. Listed 5000 with 2000 on disk
// returns false and 2000; with 5000 on disk it returns true. A caller that still needs the listed
// size has to keep a copy.
bool TFormLayout::DoesFileExist(const std::string& Name, std::string& LocalName, uint64_t& Size, bool Rec, bool DoLog,
                                TFolderListing* Listing)
{
    LocalName = GetFileNameOnDisk(Name, Rec);
    if (const auto len = LocalName.empty() ? std::nullopt
                         : Listing         ? Listing->RegularFileBytes(LocalName)
                                           : RegularFileBytes(LocalName)) {
        const uint64_t local = *len;
        const bool complete = local >= Size;
        // Logged before Size is overwritten, as the line names both lengths.
        if (DoLog)
            LogCallBack(this, fmt::sprintf(complete ? "File %s Exists %u/%u" : "File %s Exists %u/%u - Resuming",
                                           LocalName, static_cast<unsigned long long>(local),
                                           static_cast<unsigned long long>(Size)));
        Size = local;
        return complete;
    }
    if (DoLog) LogCallBack(this, fmt::sprintf("File %s does not exist - Downloading", LocalName));
    // Nothing is there, so a download begins at byte 0.
    Size = 0;
    return false;
}

// =============================================================================================
// Downloads

std::string DownloadResultText(int32_t Fetched, int32_t Present, int32_t Failed, int32_t NoRoom, int32_t Cut,
                               const std::vector<std::string>& NoRoomFiles, int32_t NoSlots,
                               const std::vector<std::string>& NoSlotsFiles)
{
    // The word changes with the number: 1 gives "1 Datei", while 0 and 3 give "0 Dateien" and "3
    // Dateien".
    const auto files = [](int32_t n) { return n == 1 ? std::string("1 Datei") : fmt::format("{} Dateien", n); };
    std::string text = files(Fetched) + " heruntergeladen";
    // Parts with nothing to tell are left out: three fetched and one present give "3 Dateien
    // heruntergeladen, 1 Datei schon vorhanden".
    if (Present > 0) text += ", " + files(Present) + " schon vorhanden";
    if (Failed > 0) text += ", " + files(Failed) + " fehlgeschlagen";
    // Which files and which folder's disk: the user has to make room there (bytes, or file slots:
    // a disk that shows free space may have none of those left).
    const auto skipped = [&](int32_t n, const std::vector<std::string>& names, const char* disk, const char* why) {
        if (n <= 0) return;
        text += ", " + files(n) + " übersprungen (" + disk;
        std::string dir;
        // When all files lie in one folder it is named once and the files appear by bare name.
        // With several folders each file is given with its whole path.
        bool oneDir = !names.empty();
        for (const std::string& f : names) {
            const std::string d = PathUtf8(fs::u8path(f).parent_path());
            if (dir.empty()) dir = d;
            oneDir = oneDir && d == dir;
        }
        if (oneDir) text += " in " + dir;
        text += why;
        constexpr size_t CNamed = 5;
        // Five names at most: for seven files the rest appears as " und 2 weitere".
        for (size_t i = 0; i < names.size() && i < CNamed; ++i)
            text += (i ? ", " : ": ") + (oneDir ? PathUtf8(fs::u8path(names[i]).filename()) : names[i]);
        if (names.size() > CNamed) text += fmt::format(" und {} weitere", names.size() - CNamed);
        text += ")";
    };
    skipped(NoRoom, NoRoomFiles, "kein Platz auf dem Datenträger", "");
    skipped(NoSlots, NoSlotsFiles, "kein Platz für weitere Dateien auf dem Datenträger",
            ", alle Dateieinträge sind belegt");
    if (Cut > 0) text += ", " + files(Cut) + " nicht geholt (Verbindungsabbruch)";
    return text;
}

bool TFormLayout::RoomFor(const std::string& Local, uint64_t Listed, uint64_t Have, bool Tell, uint64_t Unwritten)
{
    const fs::path p = fs::u8path(Local);
    // Only what is missing needs room: 5000 listed with 2000 there weighs 3000. A file already
    // longer than listed needs nothing and must not wrap below zero.
    const uint64_t need = Listed > Have ? Listed - Have : 0;
    // A file asked for alone is weighed against the disk as it is now.
    if (Tell) FDLRoom.Forget();
    uint64_t free = 0;
    // Unwritten is added for a file that has arrived but is not in the disk's figure yet; free
    // comes back for the log and the message.
    if (FDLRoom.Fits(PathUtf8(p.parent_path()), need, free, Unwritten)) return true;
    LogCallBack(this, fmt::format("File {} skipped: {} bytes to fetch, {} free", Local, need, free));
    // The message is for a file asked for alone. In a mass download the caller counts the file and
    // names it in the final text.
    if (Tell)
        DisplayAsyncConnMessage(NoRoomText(PathUtf8(p.filename()), Listed, free, PathUtf8(p.parent_path())), mtError,
                                nullptr, mbOK, mbOK);
    return false;
}

// One step of a mass download, run once by StartDownload and then each time the unit reports the
// end of a file. It takes lines off the queue until one needs fetching, sends that request and
// returns; an empty queue ends the run.
void TFormLayout::MassDownLoad(TSender)
{
    // The file asked for last has arrived, or its failure was told. The next one is asked for
    // before it is judged: the unit writes an arrived file once the next request has left, and
    // its result is what the judging asks for. A later file of the same local name waits for the
    // arrived one to be judged (and so written) first; a fresh disk figure counts it as taken.
    std::optional<TDLPending> arrived = std::exchange(FDLPending, std::nullopt);
    // Counts the arrived file under exactly one heading. It empties arrived, so calling it again
    // in the same step does nothing.
    const auto judge = [&] {
        if (!arrived) return;
        std::string local;
        uint64_t size = arrived->Size;
        bool noSlot = false;
        const bool noRoom = FComUnit && FComUnit->TakeNoRoom(&noSlot);
        // The length the unit stored is what the disk would say; else the disk is asked.
        const auto stored = FComUnit ? FComUnit->TakeStoredBytes() : std::nullopt;
        const bool fetched = stored ? *stored >= size : DoesFileExist(arrived->Name, local, size, arrived->Rec, false);
        ++(fetched ? FDLFetched : noRoom ? (noSlot ? FDLNoSlots : FDLNoRoom) : FDLFailed);
        if (!fetched && noRoom) (noSlot ? FDLNoSlotsFiles : FDLNoRoomFiles).push_back(arrived->Local);
        arrived.reset();
    };
    // One file per call; files already complete are passed over in the same call.
    for (;;) {
        // The flags choose the queue: all records, all events, then the files of a class. A queue
        // that has run empty gives way to the next one whose flag is set.
        std::vector<std::string>* queue = nullptr;
        bool rec = true;
        if (FDLAllRec && !FAllRecLst.empty()) {
            queue = &FAllRecLst;
        } else if (FDLAllEvt && !FAllEvtLst.empty()) {
            queue = &FAllEvtLst;
            rec = false;
        } else if (FDLClassRec && !FClassRecLst.empty()) {
            queue = &FClassRecLst;
        }
        if (!queue) break;
        LabSBar->setText(QString::number(queue->size()));
        // The size that belongs to the name is that of its first line.
        const auto [name, value] = FDLLines.TakeLast(*queue);
        uint64_t size = 0;
        if (!TryStrToUInt64(value, size)) size = 0;
        // The line has been taken off already: of 10 files the first leaves 9, and 10 - 9 shows "1
        // / 10".
        if (SetGlobalProg)
            SetGlobalProg(this, true,
                          fmt::sprintf("%d / %d", FMassDownloadCnt - static_cast<int32_t>(queue->size()), FMassDownloadCnt));
        std::string local;
        // DoesFileExist overwrites size with the length on disk, but the listed length is still
        // needed for the room and for the judging later.
        const uint64_t listed = size;
        if (arrived && size > 0 && GetFileNameOnDisk(name, rec) == arrived->Local) judge();
        if (size > 0 && !DoesFileExist(name, local, size, rec, true, &FDLListing)) {
            // A file that cannot fit is not asked for; the rest of the list still comes.
            // (the arrived file, not yet written, is not in a fresh figure of its folder)
            if (!RoomFor(local, listed, size, false, arrived && arrived->Rec == rec ? arrived->Need : 0)) {
                // This file is counted here because it is not requested and so will not pass
                // through judge.
                ++FDLNoRoom;
                FDLNoRoomFiles.push_back(local);
                continue;
            }
            // Noted before the request leaves, so that a lost link or a cancellation in the
            // meantime counts this file as not fetched. The last value is the number of bytes
            // still to come, which the next step weighs as unwritten.
            FDLPending = TDLPending{name, listed, rec, local, listed > size ? listed - size : 0};
            const auto pos = static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
            if (rec)
                RecClick(this, name, pos);
            else
                EvtClick(this, name, pos);
            judge();
            return;
        }
        // A file listed with 0 bytes is neither asked for nor counted.
        if (listed > 0) ++FDLPresent;
    }
    // After the last request no further one follows, so its file is judged here before the totals
    // are shown.
    judge();
    FinishDownload(0, true);
}

std::pair<std::string, std::string> TDownloadQueueLines::TakeLast(std::vector<std::string>& Queue)
{
    // The queue must not be empty; MassDownLoad checks that before it calls. A name listed twice
    // gets the size of its first line: from "a=10", "b=5", "a=20" the last line is taken off and
    // "a" comes back with 10.
    std::string name = Queue.back().substr(0, Queue.back().find('='));
    // Checks that line i really starts with this name and "=", so "ab=5" does not pass for "a".
    const auto firstOf = [&](size_t i) {
        const std::string& l = Queue[i];
        return l.size() > name.size() && l[name.size()] == '=' && l.compare(0, name.size(), name) == 0;
    };
    auto it = FFirst.find(name);
    // The index is built again when another queue comes, when lines were added or removed
    // elsewhere, or when the remembered place no longer holds the name. Otherwise it serves the
    // whole run, and no call has to search the queue.
    if (FQueue != &Queue || FSize != Queue.size() || (it != FFirst.end() && (it->second >= Queue.size() || !firstOf(it->second)))) {
        FQueue = &Queue;
        FFirst.clear();
        // try_emplace leaves an entry that exists alone, which is what makes the first line count.
        for (size_t i = 0; i < Queue.size(); ++i)
            if (const size_t eq = Queue[i].find('='); eq != std::string::npos) FFirst.try_emplace(Queue[i].substr(0, eq), i);
        it = FFirst.find(name);
    }
    std::string value = it == FFirst.end() ? std::string() : Queue[it->second].substr(name.size() + 1);
    Queue.pop_back();
    // Noted after the removal, so the next call does not mistake its own shortening of the queue
    // for a change from outside.
    FSize = Queue.size();
    return {std::move(name), std::move(value)};
}

void TFormLayout::LinkLost()
{
    // A list that cannot come any more starts nothing later.
    const bool listed = FAfterList == TAfterList::DownloadRec || FAfterList == TAfterList::DownloadEvt;
    FAfterList = TAfterList::None;
    // Nothing was being fetched yet; only the work display that waited for the list has to be
    // closed.
    if (listed && !FDLAllRec && !FDLAllEvt && !FDLClassRec) return EndWork();
    if (!DownloadRunning()) return;
    // What the lost link leaves unfetched is named, not dropped in silence; what is here already
    // is counted as such.
    int32_t present = 0, left = FDLPending ? 1 : 0;
    FDLPending.reset();
    // Runs while the flags still say which queues belong to the download; FinishDownload resets
    // them.
    CountQueued(present, left);
    FDLPresent += present;
    // The next download of a class appends to this list, so lines left over would be fetched with
    // it.
    FClassRecLst.clear();
    FinishDownload(left, false);
}

// Splits what is still queued into files complete on this computer and files to be fetched. It
// changes neither queue nor flags, so it can also be used just to ask the user.
void TFormLayout::CountQueued(int32_t& Present, int32_t& Missing)
{
    // Covers all queues together; the marks "r:" and "e:" keep a record and an event of the same
    // name apart.
    std::set<std::string, std::less<>> seen;
    const auto count = [&](const std::vector<std::string>& Queue, bool Rec) {
        // (a name listed twice counts once, with its first line's size, as the queue takes it)
        for (const std::string& line : Queue) {
            const size_t eq = line.find('=');
            std::string name = line.substr(0, eq);
            uint64_t size = 0;
            if (eq == std::string::npos || !TryStrToUInt64(line.substr(eq + 1), size)) size = 0;
            // The name is entered before the size is looked at, so a first line of 0 bytes also
            // settles the matter for later lines of that name.
            if (!seen.insert((Rec ? "r:" : "e:") + name).second || size == 0) continue;
            std::string local;
            ++(DoesFileExist(name, local, size, Rec, false, &FDLListing) ? Present : Missing);
        }
    };
    if (FDLAllRec) count(FAllRecLst, true);
    if (FDLAllEvt) count(FAllEvtLst, false);
    if (FDLClassRec) count(FClassRecLst, true);
}

void TFormLayout::CancelTransfer()
{
    // A download of many files has its own way to stop, with totals to report; what follows is for
    // a single file that was to be shown.
    if (DownloadRunning()) return CancelDownload();
    if (!TFormBasic::TransferRunning()) return;
    LogCallBack(this, "Transfer cancelled by the user");
    // The file asked for to be shown is not shown: its entry no longer claims it is here.
    if (FSelectedRec && !FSelectedRec->HelpKeyword.empty()) {
        std::string local;
        uint64_t size = FSelectedRec->FileSize;
        if (!DoesFileExist(FSelectedRec->HelpKeyword, local, size, FSelectedRec->parent() != FEvtTreeView, false))
            SetImage(FSelectedRec, imgFileSave);
    }
    // A link that cannot be closed lets the file arrive: it is dropped then, not shown.
    if (!AbortExchange(true) && FComUnit) FComUnit->CancelFileAnswers();
}

void TFormLayout::CancelDownload()
{
    // (also the list a download waits for: it starts nothing when it comes)
    const bool listed = FAfterList == TAfterList::DownloadRec || FAfterList == TAfterList::DownloadEvt;
    if (listed) FAfterList = TAfterList::None;
    // Only the list was awaited, so there are no totals; the work display is closed and that is
    // all.
    if (!FDLAllRec && !FDLAllEvt && !FDLClassRec) {
        if (listed) EndWork();
        return;
    }
    LogCallBack(this, "Download cancelled by the user");
    // The file on its way is stopped by closing the link (opened again at once); a link that
    // cannot be opened again lets it arrive and drops it.
    if (!AbortExchange(false) && FComUnit) FComUnit->CancelFileAnswers();
    // Counted before the queues are cleared below: the file on its way is one, the queued ones not
    // on this computer are the rest.
    int32_t present = 0, left = FDLPending ? 1 : 0;
    FDLPending.reset();
    CountQueued(present, left);
    FDLPresent += present;
    // Emptied for the same reason as after a lost link: the next class download adds to it.
    FClassRecLst.clear();
    // The lists of all files were the queue: what the device holds comes with the next list.
    if (FDLAllRec) FAllRecLst.clear();
    if (FDLAllEvt) FAllEvtLst.clear();
    FinishDownload(left, false, true);
}

bool TFormLayout::CanCloseQuery()
{
    if (!DownloadRunning()) return TFormBasic::CanCloseQuery();
    // What is still to come: the file on its way and the queued ones not on this computer.
    int32_t present = 0, left = FDLPending ? 1 : 0;
    // Only counts and leaves FDLPending alone, because the download goes on if the user answers
    // no.
    CountQueued(present, left);
    const std::string text = fmt::format(
        "Der Download läuft noch{}.\r\n\r\nDownload abbrechen und schließen? Eine Datei, die noch nicht ganz "
        "geholt ist, wird verworfen; die geholten Dateien bleiben.",
        FDLAllRec || FDLAllEvt || FDLClassRec
            ? fmt::format(" (noch {} zu holen)", left == 1 ? std::string("1 Datei") : fmt::format("{} Dateien", left))
            : std::string());
    if (CntDlgBoxes) CntDlgBoxes(true);
    // Waits for the answer, with no as the default button, so an accidental Enter does not break
    // the download off.
    const TModalResult r = MessageDlgSync(text, mtConfirmation, mbYes | mbNo, mbNo, this);
    if (CntDlgBoxes) CntDlgBoxes(false);
    if (r != mrYes) return false;
    // Stops the run while the form is still whole, before the caller goes on closing it.
    CancelDownload();
    return true;
}

// Shows the totals and puts the download state back. Cut is the number of files given up;
// ListAgain asks for a new list, so that the tree shows what is on this computer now.
void TFormLayout::FinishDownload(int32_t Cut, bool ListAgain, bool Cancelled)
{
    // After a cancellation the number cut is kept out of this text, which would blame the
    // connection, and is added in other words below.
    std::string result = DownloadResultText(FDLFetched, FDLPresent, FDLFailed, FDLNoRoom, Cancelled ? 0 : Cut, FDLNoRoomFiles,
                                             FDLNoSlots, FDLNoSlotsFiles);
    if (Cancelled)
        result = "Download abgebrochen: " + result +
                 (Cut > 0 ? ", " + (Cut == 1 ? std::string("1 Datei") : fmt::format("{} Dateien", Cut)) + " nicht geholt"
                          : std::string());
    txtDLResult->setText(ToQ(result));
    // a window too narrow for the whole line cuts it: it can still be read here
    txtDLResult->setToolTip(txtDLResult->text());
    // Red when at least one file is missing for any reason, or when the user stopped the run.
    txtDLResult->setStyleSheet(FDLFailed + FDLNoRoom + FDLNoSlots + Cut > 0 || Cancelled ? QStringLiteral("color: #C00000;") : QString());
    LogCallBack(this, "Download: " + FromQ(txtDLResult->text()));
    // The list fetched again after a download keeps the classes the user had open.
    FKeepRecExpansion = ListAgain && (FDLAllRec || FDLClassRec);
    // The flags still tell which list to fetch, so they are reset only after this.
    if (ListAgain && (FDLAllRec || FDLClassRec))
        ClickRecOverview(nullptr);
    else if (ListAgain)
        ClickEvtOverview(nullptr);
    FDLAllRec = FDLAllEvt = FDLClassRec = false;
    FDLLines.Forget();
    FDLListing.Forget();
    // Taken off the unit, so a file fetched alone later does not set off another step.
    if (FComUnit) FComUnit->MassDownload = nullptr;
    LabSBar->setText(QString());
    if (SetGlobalProg) SetGlobalProg(this, false, std::string());
    EndWork();
}

// Starts a run on Queue. Flag must be the one MassDownLoad connects with this queue, as it finds
// the queue by the flag. An empty queue ends at once with "0 Dateien heruntergeladen".
void TFormLayout::StartDownload(std::vector<std::string>& Queue, bool& Flag)
{
    MenuButtonResize();
    // In place before the first request, since the end of that file is what triggers the next
    // step.
    if (FComUnit) FComUnit->MassDownload = [this](TSender s) { MassDownLoad(s); };
    StartWork(SProgressDownload);
    FDLPending.reset();
    // Remembered places in the queue, folder contents and free space are from an earlier run and
    // may no longer be true.
    FDLLines.Forget();
    FDLListing.Forget();
    FDLRoom.Forget();
    FDLFetched = FDLPresent = FDLFailed = FDLNoRoom = FDLNoSlots = 0;
    FDLNoRoomFiles.clear();
    FDLNoSlotsFiles.clear();
    // Results the unit still holds from an earlier file are taken and dropped; otherwise the first
    // file of this run would be judged by them.
    if (FComUnit) {
        (void)FComUnit->TakeNoRoom();
        (void)FComUnit->TakeStoredBytes();
    }
    txtDLResult->clear();
    txtDLResult->setToolTip(QString());
    Flag = true;
    // The total for the progress display, taken before the first line leaves the queue.
    FMassDownloadCnt = static_cast<int32_t>(Queue.size());
    MassDownLoad(this);
}

// What the device holds now is fetched, whatever the view listed before (or never listed).
void TFormLayout::actDownloadAllRecorderExecute() { ListThen(TAfterList::DownloadRec); }
void TFormLayout::actDownLoadAllEventExecute() { ListThen(TAfterList::DownloadEvt); }

void TFormLayout::actDownLoadClsRecorderExecute()
{
    // The class is the folder of the record last pressed in the tree. That record has an item, so
    // its neighbours have theirs too and none is missing from the queue.
    if (FTVIRec && FTVIRec->parent()) {
        QTreeWidgetItem* cls = FTVIRec->parent();
        for (int i = 0; i < cls->childCount(); ++i)
            if (auto* r = dynamic_cast<TRecTreeViewItem*>(cls->child(i)))
                FClassRecLst.push_back(QueueLine(r->HelpKeyword, r->FileSize));
    }
    // With no record remembered the list is empty and the run ends at once.
    StartDownload(FClassRecLst, FDLClassRec);
}

// Replaces the contents of Queue by the ticked files below Root. The queue is the list of all
// files itself; the full list returns when it is fetched again after the download.
void TFormLayout::QueueTicked(QTreeWidgetItem* Root, std::vector<std::string>& Queue) const
{
    Queue.clear();
    std::vector<TRecTreeViewItem*> ticked;
    CollectTicked(Root, ticked);
    for (TRecTreeViewItem* r : ticked) Queue.push_back(QueueLine(r->HelpKeyword, r->FileSize));
}

void TFormLayout::actDownloadSelectedRecExecute()
{
    QueueTicked(FRecTreeView, FAllRecLst);
    StartDownload(FAllRecLst, FDLAllRec);
}

void TFormLayout::actDownloadSelectedEvtExecute()
{
    QueueTicked(FEvtTreeView, FAllEvtLst);
    StartDownload(FAllEvtLst, FDLAllEvt);
}

// =============================================================================================
// Deletion

std::vector<std::pair<std::string, uint64_t>> TFormLayout::DeletionFiles(const QAction* Act) const
{
    // Works out which files an action means, with their listed sizes: the remembered item, a whole
    // list, the class of the remembered record, or the ticked ones. It is asked again after the
    // question has been answered, so it must not change anything.
    std::vector<std::pair<std::string, uint64_t>> files;
    auto fromList = [&files](const std::vector<std::string>& list) {
        for (const std::string& l : list) {
            // The size stands behind the last "=", so an "=" within the name does not cut it
            // short.
            const size_t eq = l.rfind('=');
            uint64_t size = 0;
            if (eq == std::string::npos || !TryStrToUInt64(l.substr(eq + 1), size)) size = 0;
            files.emplace_back(l.substr(0, eq), size);
        }
    };
    auto item = [&files](QTreeWidgetItem* i) {
        // An empty remembered pointer gives null here and adds nothing, so the callers below need
        // not check it.
        if (auto* r = dynamic_cast<TRecTreeViewItem*>(i)) files.emplace_back(r->HelpKeyword, r->FileSize);
    };
    auto ticked = [&, this](QTreeWidgetItem* root) {
        std::vector<TRecTreeViewItem*> items;
        CollectTicked(root, items);
        for (TRecTreeViewItem* r : items) item(r);
    };
    if (Act == actDelRecorder || Act == actDelEvent) {
        item(Act == actDelRecorder ? FTVIRec : FTVIEvt);
    } else if (Act == actDelAllRecorder) {
        fromList(FAllRecLst);
    } else if (Act == actDelAllEvent) {
        fromList(FAllEvtLst);
    } else if (Act == actDelAllClsRecorder) {
        if (FTVIRec && FTVIRec->parent())
            for (int i = 0; i < FTVIRec->parent()->childCount(); ++i) item(FTVIRec->parent()->child(i));
    } else if (Act == ActDelSelectedRecorder) {
        ticked(FRecTreeView);
    } else if (Act == actDelSelectedEvt) {
        ticked(FEvtTreeView);
    }
    return files;
}

// Names alone, in the order of DeletionFiles. ConfirmDeletion compares two such results as a
// whole, so the order has to stay the same while nothing changes.
std::vector<std::string> TFormLayout::DeletionTargets(const QAction* Act) const
{
    std::vector<std::string> names;
    for (auto& f : DeletionFiles(Act)) names.push_back(std::move(f.first));
    return names;
}

bool TFormLayout::DeletesRecords(const QAction* Act) const
{
    // Decides the folder in which copies are looked for, and whether the file on screen is of the
    // kind that was deleted.
    return Act == actDelRecorder || Act == actDelAllRecorder || Act == actDelAllClsRecorder ||
           Act == ActDelSelectedRecorder;
}

std::vector<std::string> TFormLayout::NotOnPC(const QAction* Act)
{
    // A file the device lists with bytes that this computer does not hold whole would be lost
    // with its deletion. (A file listed empty loses nothing.)
    std::vector<std::string> missing;
    const bool rec = DeletesRecords(Act);
    for (const auto& [name, listed] : DeletionFiles(Act)) {
        std::string local;
        uint64_t size = listed;
        // The listed size is tested and a copy handed in, because DoesFileExist overwrites it. A
        // file of 5000 bytes with 2000 on this computer counts as missing.
        if (listed > 0 && !DoesFileExist(name, local, size, rec, false)) missing.push_back(name);
    }
    return missing;
}

namespace {
void AppendDeletionNames(std::string& Text, const std::vector<std::string>& Names)
{
    // Twelve names keep the question on the screen; for fifteen files the last line reads "… und 3
    // weitere".
    constexpr size_t CShown = 12;
    for (size_t i = 0; i < Names.size() && i < CShown; ++i) Text += "\r\n" + Names[i];
    if (Names.size() > CShown) Text += fmt::sprintf("\r\n… und %d weitere", static_cast<int>(Names.size() - CShown));
}
} // namespace

std::string DeletionQuestion(const std::vector<std::string>& Names, bool OnDevice)
{
    const char* where = OnDevice ? " auf dem Gerät" : "";
    std::string text = Names.size() == 1 ? fmt::sprintf("Diese Datei wird%s endgültig gelöscht:\r\n", where)
                                         : fmt::sprintf("Diese %d Dateien werden%s endgültig gelöscht:\r\n",
                                                        static_cast<int>(Names.size()), where);
    AppendDeletionNames(text, Names);
    // The other DeletionQuestion cuts exactly this ending off again by its length, so both must be
    // changed together.
    return text + "\r\n\r\nLöschen?";
}

// Words the question for three cases: all files are on this computer, none is, or some are. In the
// last case it lists both groups, since yes deletes only the first one.
std::string DeletionQuestion(const std::vector<std::string>& Names, const std::vector<std::string>& NotOnPC)
{
    std::vector<std::string> onPC;
    for (const std::string& n : Names)
        if (std::find(NotOnPC.begin(), NotOnPC.end(), n) == NotOnPC.end()) onPC.push_back(n);
    if (NotOnPC.empty()) return DeletionQuestion(Names, true);
    const auto notOnPC = [&] {
        return NotOnPC.size() == 1 ? std::string("Diese Datei ist nicht (vollständig) auf dem PC")
                                   : fmt::sprintf("Diese %d Dateien sind nicht (vollständig) auf dem PC",
                                                  static_cast<int>(NotOnPC.size()));
    };
    std::string text;
    if (onPC.empty()) {
        // Nothing of them is kept anywhere once the device deleted them.
        text = notOnPC() + (NotOnPC.size() == 1 ? " und geht" : " und gehen") + " mit dem Löschen auf dem Gerät verloren:\r\n";
        AppendDeletionNames(text, NotOnPC);
        return text + "\r\n\r\nTrotzdem endgültig löschen?";
    }
    text = DeletionQuestion(onPC, true);
    // Takes the closing question off so that the second group can follow. The length is counted in
    // bytes, in which the umlaut takes two, and both sides count the same way.
    text.resize(text.size() - std::string("\r\n\r\nLöschen?").size());
    text += "\r\n\r\n" + notOnPC() + (NotOnPC.size() == 1 ? " und bleibt" : " und bleiben") + " auf dem Gerät:\r\n";
    AppendDeletionNames(text, NotOnPC);
    return text + fmt::sprintf("\r\n\r\nLöschen? (\"%s\" löscht auch %s.)", SDeleteAlsoNotOnPC,
                               NotOnPC.size() == 1 ? "sie" : "diese");
}

// Asks before anything is deleted and runs Handler on a yes. The question does not block: this
// method returns while the box is open, and the rest happens when the box is closed.
void TFormLayout::ConfirmDeletion(QAction* Act, void (TFormLayout::*Handler)())
{
    const std::vector<std::string> names = DeletionTargets(Act);
    // Nothing ticked: said, rather than a list fetched again that looks as before.
    if (names.empty() && (Act == ActDelSelectedRecorder || Act == actDelSelectedEvt)) {
        DisplayMessage(SNothingTicked, mtInformation, nullptr, mbOK, mbOK);
        return;
    }
    // The device lists nothing: nothing is deleted.
    if (names.empty() && (Act == actDelAllRecorder || Act == actDelAllEvent)) return;
    // Nothing remembered: the handler has nothing to delete either.
    if (names.empty()) return (this->*Handler)();
    const std::vector<std::string> missing = NotOnPC(Act);
    // Of ten files with three missing here, yes deletes seven and the extra button all ten. If all
    // are missing there is nothing to choose, and yes deletes them as the text says.
    const bool mixed = !missing.empty() && missing.size() < names.size();
    if (CntDlgBoxes) CntDlgBoxes(true);
    // The form may be destroyed while the box is open; the pointer turns null then.
    QPointer<TFormLayout> self(this);
    // A copy of the callback, because the count has to be lowered even if the form no longer
    // exists.
    TBoolProc count = CntDlgBoxes;
    // The files not on this computer stay on the device unless the user asks for them too.
    QMessageBox* box = CreateMessageDlg(DeletionQuestion(names, missing), mtConfirmation,
                                        mixed ? mbYes | mbIgnore | mbNo : mbYes | mbNo, mbNo, this);
    for (QAbstractButton* b : box->buttons())
        if (b->property("mvModalResult").toInt() == mrIgnore) {
            b->setText(QString::fromUtf8(SDeleteAlsoNotOnPC));
            b->setObjectName(QStringLiteral("btnDeleteAlsoNotOnPC"));
        }
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    // Everything needed later is captured by value, as the locals are gone by then. The box is the
    // context, so the connection ends with it.
    connect(box, &QMessageBox::finished, box, [this, self, box, count, Act, Handler, names, missing, mixed](int) {
        QAbstractButton* clicked = box->clickedButton();
        // A box closed without a button counts as cancelled.
        const int r = clicked ? clicked->property("mvModalResult").toInt() : int(mrCancel);
        // Comes before any return below, so the number of open boxes is right again whatever the
        // answer was.
        if (count) count(false);
        // The form is tested before the first use of one of its members.
        if (!self || (r != mrYes && r != mrIgnore)) return;
        // The selection may have changed while the question was open: only what was named is
        // deleted.
        if (DeletionTargets(Act) != names) return;
        // What the handlers must leave on the device. It is empty when the user chose all files,
        // or when nothing or everything was missing here.
        FDelKeep = mixed && r == mrYes ? missing : std::vector<std::string>{};
        // Worked out before the handler runs, as that may remove the items and list lines the
        // names came from.
        std::vector<std::string> gone;
        for (const std::string& n : names)
            if (std::find(FDelKeep.begin(), FDelKeep.end(), n) == FDelKeep.end()) gone.push_back(n);
        // Copied because the member is emptied before AfterDeletion is told what was kept.
        const std::vector<std::string> kept = FDelKeep;
        const bool rec = DeletesRecords(Act);
        (this->*Handler)();
        FDelKeep.clear();
        AfterDeletion(gone, kept, rec);
    });
    // Shows the box and returns at once; the lambda above gets the answer.
    box->open();
}

bool TFormLayout::KeptFromDeletion(const std::string& Name) const
{
    return std::find(FDelKeep.begin(), FDelKeep.end(), Name) != FDelKeep.end();
}

void TFormLayout::AfterDeletion(const std::vector<std::string>& Gone, const std::vector<std::string>& Kept, bool Rec)
{
    // What is shown belongs to what is listed: the file on screen that the device no longer
    // holds leaves the screen with its item.
    if (!FShownName.empty() && FShownRec == Rec && std::find(Gone.begin(), Gone.end(), FShownName) != Gone.end()) {
        // Goes by the name remembered in SetNewSelectedRec and not by the item, which may have
        // been deleted already.
        ClearShownFile();
        FShownName.clear();
        // No other file is marked as if it were the one shown.
        TreeViewOpti->clearSelection();
        TreeViewOpti->setCurrentItem(Rec ? FRecTreeView : FEvtTreeView, 0, QItemSelectionModel::NoUpdate);
    }
    // The last download's word is no longer the state of the lists.
    txtDLResult->setStyleSheet(QString());
    if (Kept.empty()) {
        txtDLResult->clear();
    } else {
        std::string text = (Kept.size() == 1 ? std::string("1 Datei") : fmt::format("{} Dateien", Kept.size())) +
                           " auf dem Gerät behalten (nicht auf dem PC): ";
        // Five names are written out; the line after this adds how many more there are.
        for (size_t i = 0; i < Kept.size() && i < 5; ++i) text += (i ? ", " : "") + Kept[i];
        if (Kept.size() > 5) text += fmt::format(" und {} weitere", Kept.size() - 5);
        txtDLResult->setText(ToQ(text));
    }
    txtDLResult->setToolTip(txtDLResult->text());
}

// Takes out all lines of this name. The character behind the name has to be "=", so removing
// "rec/a" leaves "rec/ab=5" in place.
void TFormLayout::RemoveFromList(std::vector<std::string>& List, const std::string& Name)
{
    List.erase(std::remove_if(List.begin(), List.end(),
                              [&Name](const std::string& l) {
                                  return l.size() > Name.size() && l[Name.size()] == '=' &&
                                         l.compare(0, Name.size(), Name) == 0;
                              }),
               List.end());
}

// Deletes the one remembered file on the device and its item in the tree. Remembered is a
// reference to FTVIRec or FTVIEvt, so the caller's pointer is emptied with it.
void TFormLayout::DeleteItem(QTreeWidgetItem*& Remembered, bool Rec)
{
    if (!Remembered) return;
    TreeViewOpti->setUpdatesEnabled(false);
    QTreeWidgetItem* item = Remembered;
    QTreeWidgetItem* parent = item->parent();
    Remembered = nullptr;
    // The device is told while the item still exists, since the name comes from it.
    if (auto* r = dynamic_cast<TRecTreeViewItem*>(item)) {
        if (Rec)
            RecDel(this, r->HelpKeyword);
        else
            EvtDel(this, r->HelpKeyword);
        // A later download of all files must not ask for the deleted one.
        RemoveFromList(Rec ? FAllRecLst : FAllEvtLst, r->HelpKeyword);
    }
    // Any pointer to this item must be cleared before the delete below; a new member that
    // remembers items belongs in this row too.
    if (item == FSelectedRec) FSelectedRec = nullptr;
    if (item == FTVIRec) FTVIRec = nullptr;
    if (item == FTVIEvt) FTVIEvt = nullptr;
    delete item;
    // The folder has one entry less, so its tick may change from half to full or to none.
    ShowParentTicks(parent);
    TreeViewOpti->setUpdatesEnabled(true);
    if (parent) {
        parent->setExpanded(false);
        // The folder ends up open whatever it was before, with the remaining files in view.
        parent->setExpanded(true);
    }
}

void TFormLayout::HideDeleteActions(bool Rec)
{
    // The deleted file's own actions go with it; those on all files of its list stay, as they
    // take what the device lists at the click (greyed, they waited for the list to be fetched).
    SetVisible({actDownLoadClsRecorder, actDelAllClsRecorder, actDelRecorder, actDelEvent, actShowRecInExplorer,
                actShowEvtInExplorer},
               false);
    // Only the side that was worked on offers its actions for all files; those of the other side
    // are hidden.
    SetVisible({actDownloadAllRecorder, actDelAllRecorder}, Rec);
    SetVisible({actDownLoadAllEvent, actDelAllEvent}, !Rec);
    MenuButtonResize();
}

void TFormLayout::actDelRecorderExecute()
{
    // The list is not fetched again: DeleteItem has taken the file out of both the tree and the
    // list.
    DeleteItem(FTVIRec, true);
    HideDeleteActions(true);
}

void TFormLayout::actDelEventExecute()
{
    DeleteItem(FTVIEvt, false);
    HideDeleteActions(false);
}

void TFormLayout::actDelAllRecorderExecute()
{
    MenuButtonResize();
    // With nothing to keep one command clears all records; otherwise the files are named to the
    // device one by one.
    if (FDelKeep.empty()) {
        RecDelAll(this);
    } else {
        // Files kept back: the others go one by one.
        for (const auto& f : DeletionFiles(actDelAllRecorder))
            if (!KeptFromDeletion(f.first)) RecDel(this, f.first);
    }
    // The list is fetched anew in both cases, so the tree shows what the device really holds
    // afterwards.
    RecUebClick(this);
}

void TFormLayout::actDelAllEventExecute()
{
    MenuButtonResize();
    // The same choice as for records: one command for all, or single deletions that leave out the
    // files to be kept.
    if (FDelKeep.empty()) {
        EvtDelAll(this);
    } else {
        for (const auto& f : DeletionFiles(actDelAllEvent))
            if (!KeptFromDeletion(f.first)) EvtDel(this, f.first);
    }
    EvtUebClick(this);
}

void TFormLayout::actDelAllClsRecorderExecute()
{
    MenuButtonResize();
    if (FTVIRec && FTVIRec->parent()) {
        QTreeWidgetItem* cls = FTVIRec->parent();
        // The items stay while the loop runs, so the count does not shift; the new list replaces
        // them afterwards.
        for (int i = 0; i < cls->childCount(); ++i)
            if (auto* r = dynamic_cast<TRecTreeViewItem*>(cls->child(i)); r && !KeptFromDeletion(r->HelpKeyword))
                RecDel(this, r->HelpKeyword);
    }
    // Set before the request, so the folder the user worked in is open again in the new list.
    FKeepRecExpansion = true;
    ClickRecOverview(nullptr);
}

void TFormLayout::ActDelSelectedRecorderExecute()
{
    MenuButtonResize();
    StartWork(SProgressDelete);
    SetVisible({actDownLoadClsRecorder, actDownloadAllRecorder, actDelAllClsRecorder, actDelAllRecorder, actDelRecorder},
               false);
    std::vector<TRecTreeViewItem*> ticked;
    // The pointers gathered here are good only until the tree is rebuilt, so the deletions come
    // before the list is asked for.
    CollectTicked(FRecTreeView, ticked);
    for (TRecTreeViewItem* r : ticked)
        if (!KeptFromDeletion(r->HelpKeyword)) RecDel(this, r->HelpKeyword);
    FKeepRecExpansion = true;
    ClickRecOverview(nullptr);
    // Closes the StartWork above; the list request opens a work display of its own, which ends
    // when the list is shown.
    EndWork();
}

void TFormLayout::actDelSelectedEvtExecute()
{
    MenuButtonResize();
    StartWork(SProgressDelete);
    std::vector<TRecTreeViewItem*> ticked;
    CollectTicked(FEvtTreeView, ticked);
    // Files the user chose to keep are passed over, even though they are ticked.
    for (TRecTreeViewItem* r : ticked)
        if (!KeptFromDeletion(r->HelpKeyword)) EvtDel(this, r->HelpKeyword);
    SetVisible({actDownLoadAllEvent, actDelEvent, actDelAllEvent}, false);
    ClickEvtOverview(nullptr);
    EndWork();
}

// =============================================================================================
// Showing a file's folder

void TFormLayout::ShowInFolder(const std::string& LocalName)
{
    std::error_code ec;
    const fs::path p = fs::u8path(LocalName);
    // Asked with an error code, so a path that cannot be read is simply no file and raises no
    // exception. Without the file its folder is not opened.
    if (LocalName.empty() || !fs::is_regular_file(p, ec)) return;
    // The desktop's file manager opens the folder; nothing is run through a shell.
    QDesktopServices::openUrl(QUrl::fromLocalFile(ToQ(PathUtf8(p.parent_path()))));
}

void TFormLayout::actShowRecInExplorerExecute()
{
    // With nothing remembered the cast gives null and nothing happens. The flag picks the record
    // folder; the event action below passes false.
    if (auto* r = dynamic_cast<TRecTreeViewItem*>(FTVIRec)) ShowInFolder(GetFileNameOnDisk(r->HelpKeyword, true));
}

void TFormLayout::actShowEvtInExplorerExecute()
{
    if (auto* r = dynamic_cast<TRecTreeViewItem*>(FTVIEvt)) ShowInFolder(GetFileNameOnDisk(r->HelpKeyword, false));
}

} // namespace mv

#include "moc_NovaBaseLayout.cpp"
