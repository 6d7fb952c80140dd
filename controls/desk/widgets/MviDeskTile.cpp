// The painted station tile: identity texts, painting, mouse, menu and drops.
#include "MviDeskTile.h"

#include "MviDeskContainers.h"

#include "MvDateTime.h"
#include "MvDisplayText.h"
#include "MvEnumNames.h"
#include "MvFileNames.h"
#include "MvBitSets.h"
#include "MvGlobalInfo.h"
#include "MvMessageDlg.h"
#include "MvProcesses.h"
#include "MvQtText.h"
#include "MvTimeProgs.h"
#include "MvUiMisc.h"
#include "MvValueFormat.h"

#include <QAction>
#include <QApplication>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

namespace mv {

namespace mv_desktile_detail {

// The two kinds sort devices for painting and menus: the MviK pair here, and the Nova pair below,
// where sdMviKE takes the same paths as sdMvNova.
bool TileIsMviK(TSupDevice d) { return d == sdMviK_UI || d == sdMviK_UU; }
bool TileIsNova(TSupDevice d) { return d == sdMvNova || d == sdMviKE; }
int TileRound(double v) { return static_cast<int>(std::nearbyint(v)); }
// A rectangle from its edges (the right and bottom edges excluded, as the canvas counts them).
QRect TileEdges(int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); }
QString TileQ(const std::string& s) { return ToQ(s); }
// The pen is built afresh, so assigning it replaces the whole canvas pen and not just colour and
// width. PrintOnlineCurve relies on this to get rid of the dotted style after its grid lines.
TMvPen TilePen(TColor c, int w)
{
    TMvPen p;
    p.Color = c;
    p.Width = w;
    return p;
}

// Text written into R on one line, vertically centred; horizontally centred or from the left.
void TileTextIn(TMvCanvas& Can, const QRect& R, const QString& T, bool Center)
{
    // Text wider than R is not clipped here. Centred in 100 pixels, a text of 40 starts at left +
    // 30, but one of 140 starts at left - 20 and sticks out on both sides.
    const QSize e = Can.TextExtent(T);
    const int x = Center ? R.left() + (R.width() - e.width()) / 2 : R.left();
    const int y = R.top() + (R.height() - e.height()) / 2;
    Can.TextOut(x, y, T);
}

// Qt fills a gradient of more than a few dozen lines on its worker threads, so that a desk of
// tiles spent its painting time waking them. The tile's gradient runs along x only: one row is
// painted (a single line stays on the calling thread) and copied into a block, which is kept for
// the next tile of the same size and colours and drawn as a plain copy.
struct TTileBackBlock {
    // Area, Start and End together are the key of the block. The whole rectangle is compared,
    // position included, so equal sizes at different offsets within a tile are kept as separate
    // blocks.
    QRect Area;
    TColor Start, End;
    QImage Block;
};

// Paints one pixel row of the gradient in the same x coordinates as the target, so the row is
// A.right() + 1 wide. With A from 2 to 97 the row has 98 pixels, and pixels 0 and 1 stay
// unpainted; the caller has to skip them.
QImage TileBackRow(const QRect& A, TColor S, TColor E)
{
    QImage row(A.right() + 1, 1, QImage::Format_RGB32);
    QLinearGradient g(A.left(), 0, A.right(), 0);
    g.setColorAt(0, ToQColor(S));
    g.setColorAt(1, ToQColor(E));
    QPainter p(&row);
    p.fillRect(QRect(A.left(), 0, A.width(), 1), g);
    return row;
}

// Fills A in one of three ways: one colour as a plain fill, a gradient on a pixel device from the
// kept blocks, and a gradient on other devices by Qt itself. A lasting change to the look of the
// gradient must be made both here and in TileBackRow, which set the same two colour stops.
void TileFillBack(TMvCanvas& Can, const QRect& A, TColor S, TColor E)
{
    QPainter& p = Can.Painter();
    // One colour needs no gradient and takes no place among the kept blocks. The alert backgrounds
    // of ZeichneBild come this way, since it passes the same colour twice.
    if (S == E) {
        p.fillRect(A, ToQColor(S));
        return;
    }
    // The block is copied pixel for pixel, which fits only a raster device whose transform does no
    // more than shift. paintEngine() is null while the painter is not active, hence the first
    // test.
    const bool raster = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster &&
                        p.transform().type() <= QTransform::TxTranslate;
    // An empty area must leave here too: an image of that size would be null and have no rows to
    // copy into.
    if (!raster || A.isEmpty()) {
        // printers, vector and scaled pictures keep the gradient itself
        QLinearGradient g(A.left(), 0, A.right(), 0);
        g.setColorAt(0, ToQColor(S));
        g.setColorAt(1, ToQColor(E));
        p.fillRect(A, g);
        return;
    }
    static std::vector<TTileBackBlock> blocks;  // user-interface thread only; newest last
    auto it = std::find_if(blocks.begin(), blocks.end(), [&](const TTileBackBlock& b) {
        return b.Area == A && b.Start == S && b.End == E;
    });
    if (it == blocks.end()) {
        // At most eight blocks are kept. A ninth pushes out the one that was added first, even if
        // it was used a moment ago, because a hit does not move its entry.
        constexpr size_t CTileBackBlocks = 8;
        if (blocks.size() >= CTileBackBlocks) blocks.erase(blocks.begin());
        const QImage row = TileBackRow(A, S, E);
        QImage block(A.size(), QImage::Format_RGB32);
        // The offset steps over the unpainted start of the row described at TileBackRow.
        const auto* src = reinterpret_cast<const QRgb*>(row.constScanLine(0)) + A.left();
        for (int y = 0; y < block.height(); ++y)
            std::copy_n(src, A.width(), reinterpret_cast<QRgb*>(block.scanLine(y)));
        blocks.push_back({A, S, E, std::move(block)});
        // push_back may move the elements, so the iterator from the search is no longer valid and
        // is taken anew.
        it = blocks.end() - 1;
    }
    p.drawImage(A.topLeft(), it->Block);
}

}  // namespace mv_desktile_detail

using mv_desktile_detail::TileEdges;
using mv_desktile_detail::TileIsMviK;
using mv_desktile_detail::TileIsNova;
using mv_desktile_detail::TileRound;
using mv_desktile_detail::TileTextIn;

// Indexed by TProgAction: each entry holds the icon's index in FImgList (-1 for none) and the
// caption. The order must follow the enumeration. An entry left out would still compile, but would
// shift the captions after it onto the wrong actions. Entry 0 stands for no action.
const std::array<TDeskMenuEntry, EnumCount<TProgAction>> CVuZazezMenu = {{
    {-1, ""},
    {67, "VuZazez: Archiv-Daten"},
    {-1, "VuZazez: Bearbeiten Desktop"},
    {-1, "VuZazez: Service-Funktionen"},
    {55, "VuZazez: Administration der PC-Software"},
    {77, "MvVisu: Störschriebe"},
    {78, "MvVisu: EN-Ereignisse"},
    {67, "MvVisu: Messdaten"},
    {70, "MvVisu: Berichte"},
    {58, "MvVisu: Service-Funktionen"},
    {67, "Regulon (via Modbus)"},
    {57, "VuZazez: SQL-Manager"},
    {57, "MvNova: SQL-Manager"},
    {71, "MvPara: Online-Daten"},
    {83, "MvPara: Anschluss, Wandler, IO"},
    {59, "MvPara: Grenzwerte/Aufzeichnung"},
    {63, "MvPara: ID, LAN, Zeit.."},
    {58, "MvPara: Alles zusammen"},
    {122, "MvPara: Last-Optimierung"},
    {71, "MvNova: Online-Daten"},
    {40, "MvNova: Daten-Explorer"},
    {58, "MvNova: Parametrierung"},
    {-1, "MvNova: Gerätestatus"},
    {-1, "MvNova: Firmware-Update"},
    {-1, "MvNova: Benutzerverwaltung"},
}};

// What a device kind can offer at all, before the user's rights and the tile's state are looked
// at; ResetStatMenu narrows the set. Kinds not named, such as sdOff, offer nothing. The two MviK
// kinds differ in viMviParaLoad, which sdMviK_UU lacks.
TProgActionSet CDeviceMenu(TSupDevice d)
{
    switch (d) {
    case sdMviK_UI:
        return {viStartArchive, viVisuRec,     viVisuEvent,    viVisuDefault, viVisuReports,     viMviKMana,
                viMviParaVisu,  viMviParaConf, viMviParaClass, viAllParaSys,  viMviParaAllInOne, viMviParaLoad};
    case sdMviK_UU:
        return {viStartArchive, viVisuRec,     viVisuEvent,    viVisuDefault, viVisuReports,    viMviKMana,
                viMviParaVisu,  viMviParaConf, viMviParaClass, viAllParaSys,  viMviParaAllInOne};
    case sdMvNova:
    case sdMviKE:
        return {viStartArchive, viVisuRec,  viVisuEvent, viVisuDefault, viVisuReports, viNovaMana,
                viNovaVisu,     viNovaData, viNovaPara,  viNovaStatus,  viNovaFW};
    case sdRegulon: return {viRegulon};
    case sdModBus: return {viVisuDefault, viVisuReports};
    case sdCSV: return {viVisuDefault};
    case sdTornet: return {viVisuRec, viVisuEvent, viVisuDefault, viVisuReports};
    case sdComtrade: return {viVisuRec};
    case sdVirtuOnline:
    case sdVirtuArchive: return {viVisuDefault};
    default: return {};
    }
}

// Start and end colour of the tile background from left to right, indexed by TSupDevice, so the
// order must follow that enumeration. ZeichneBild uses them when the tile's own background is
// clWhite and no alert or import state decides the colour. A pair of equal colours becomes a plain
// fill.
const std::array<TBoxCol, EnumCount<TSupDevice>> CBoxCol = {{
    {0xD5EFFF, 0xD5EFFF},  // sdOff
    {0x808080, 0xC0C0C0},  // sdMviK_UI
    {0xA4A0A0, 0x808080},  // sdMviK_UU
    {0xC0C0C0, 0xD3D3D3},  // sdMvNova
    {0xA4A0A0, 0xC0C0C0},  // sdMviKE
    {0xEEF5FF, 0xD5EFFF},  // sdRegulon
    {0xE0FFFF, 0xD5EFFF},  // sdModBus
    {0xD5EFFF, 0xD5EFFF},  // sdCSV
    {0xDCF8FF, 0xD5EFFF},  // sdTornet
    {0xFFF8F8, 0xD5EFFF},  // sdComtrade
    {0xD5EFFF, 0xD5EFFF},  // sdVirtuOnline
    {0xD5EFFF, 0xD5EFFF},  // sdVirtuArchive
}};

// Finds the widget under the mouse within Source's own window and walks up its parents to the
// first one that accepts drops. Sender receives the innermost widget found, even if no target
// follows, so a target can tell on which of its children the mouse was.
IDeskDropTarget* DeskDropTargetAt(QWidget* Source, QPoint Global, QWidget** Sender)
{
    if (Sender) *Sender = nullptr;
    if (!Source) return nullptr;
    QWidget* top = Source->window();
    // The dragged widget (which may follow the mouse) is not a target.
    const bool was = Source->testAttribute(Qt::WA_TransparentForMouseEvents);
    // childAt passes over a widget with this attribute together with its children, so it finds
    // what lies beneath the dragged widget. The earlier value is put back right after the search;
    // otherwise the widget would stay deaf to the mouse.
    Source->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    QWidget* w = top->childAt(top->mapFromGlobal(Global));
    Source->setAttribute(Qt::WA_TransparentForMouseEvents, was);
    if (Sender) *Sender = w;
    for (; w; w = w->parentWidget())
        if (auto* t = dynamic_cast<IDeskDropTarget*>(w)) return t;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Construction and identity
// ---------------------------------------------------------------------------------------------

TMvGraphStation::TMvGraphStation(QWidget* AOwner) : TMviGraphControl(AOwner)
{
    // Clicks are handled in MouseUpPnt through this hook of the base class. mouseReleaseEvent
    // hands a release on to the base class only if it did not end a drag.
    OnMouseUpPnt = [this](TSender, TPoint P) { MouseUpPnt(QPoint(P.X, P.Y)); };
    setContentsMargins(1, 0, 1, 0);
    // Without tracking, moves would arrive only while a button is held, and the cursor could not
    // change over links and buttons.
    setMouseTracking(true);
    FMinWidth = FMinHeight = 0;
    FPopProgs = new QMenu(this);
    {
        // The tile keeps its own font: the parts set here do not follow the parent's.
        QFont f = QApplication::font();
        // Writing a value back onto itself is not idle: in QFont it marks that attribute as
        // explicitly set, and Qt then stops taking it from the parent widget.
        f.setFamily(f.family());
        f.setPointSizeF(f.pointSizeF());
        f.setWeight(f.weight());
        f.setItalic(f.italic());
        setFont(f);
    }
    FOSMColor = clLime;
    // Only a tile lying directly on a scroll box can be sized by its corner. event() works this
    // out again whenever the parent changes.
    FExtendable = DeskScrollBoxOf(AOwner) != nullptr;
    SetMinWid(0);
    SetMinHei(0);
}

TMvGraphStation::~TMvGraphStation() = default;

// Both base classes hold this value, so they have to be set together. GetHost and GeneHint read
// the one in TMvGraphStationData.
void TMvGraphStation::SetMvVirtuVer(TVirtuVer VV)
{
    TMviGraphControl::SetMvVirtuVer(VV);
    TMvGraphStationData::SetMvVirtuVer(VV);
}

// The caption comes from the window title, which Changed copies from FBasic.Caption. After a
// direct change of FBasic the old text is therefore returned until Changed has run.
std::string TMvGraphStation::GetIdCaption() const
{
    return fmt::sprintf("%s=%s", GetIDName(), FromQ(windowTitle()));
}

std::string TMvGraphStation::GetStatInfo() const
{
    std::string B = GetSupDeviceNam(FOther.DeviceTyp);
    if (FIsOfflBtn) B += "OFFLINE";
    else if (FOther.DeviceTyp == sdMviK_UU) B += fmt::sprintf(" [BUS%d]", int(FMvBusBar) + 1);
    std::string r = fmt::sprintf("%s: %s [%s]", GetIDName(), FBasic.Caption, B);
    if (FDial.Use) r += fmt::sprintf(" DIAL: %s-%s", FDial.PreCmd, FDial.Number);
    return r;
}

// Besides returning the host, this renews the tooltip. After a click on the offline button the
// result is a made-up name of "OFFLINE_" and the version name, not FOther.Host, so callers must
// not assume a reachable address.
std::string TMvGraphStation::GetHost()
{
    RenewHint();
    if (FIsOfflBtn) return fmt::sprintf("%s_%s", "OFFLINE", GetVirtuVerNam(TMvGraphStationData::FMvVirtuVer));
    return FOther.Host;
}

// Changed is not run here, so the tooltip, which shows the host, is renewed by hand.
void TMvGraphStation::SetIPRS232Host(const std::string& Val)
{
    FOther.Host = Val;
    FOther.Replace = false;
    RenewHint();
}

std::string TMvGraphStation::GeneHint()
{
    std::string r = fmt::sprintf("ID=%d/%s [%s] [%s:%u] [3sec=%s/%s 10min=%s/%s]", FBasic.Idx, FOther.IDName,
                                 GetVirtuVerNam(TMvGraphStationData::FMvVirtuVer), FOther.Host, unsigned(FOther.Port), FSQL3secTbl[ltg1],
                                 FSQL3secTbl[ltg2], FSQL10mTbl[ltg1], FSQL10mTbl[ltg2]);
    if (FDial.Use) r += " Dial: " + FDial.Number;
    return r;
}

void TMvGraphStation::RenewHint() { setToolTip(ToQ(GeneHint())); }

// Marks the tile if it matches the search text and returns the tab page it lies on, so that the
// caller can bring the page forward. Null means no match, or a match on a tile without a tab page.
// A repaint happens only when the mark changes.
QWidget* TMvGraphStation::SetSearchID(const std::string& StaID)
{
    const bool H = IsThisLikeYou(StaID);
    if (H != FIsHighlighted) {
        FIsHighlighted = H;
        BildToMonitor();
    }
    return H ? FindParentTab() : nullptr;
}

void TMvGraphStation::SetSelect(bool Flag)
{
    if (FSelected == Flag) return;
    FSelected = Flag;
    BildToMonitor();
}

TMvGroupBox* TMvGraphStation::FindParentGrp() const { return qobject_cast<TMvGroupBox*>(parentWidget()); }

QWidget* TMvGraphStation::FindParentTab() const
{
    // A tab sheet is a page of a tab widget's stack: its parent's parent is the tab widget.
    QWidget* p = parentWidget();
    // The search starts one level above the direct parent, since a tile on the desk lies on a
    // scroll box's client or in a group. The test needs two levels above w, and stack is checked
    // for null because w may be a top-level window.
    for (QWidget* w = p ? p->parentWidget() : nullptr; w; w = w->parentWidget()) {
        QWidget* stack = w->parentWidget();
        if (stack && qobject_cast<QTabWidget*>(stack->parentWidget())) return w;
    }
    return nullptr;
}

bool TMvGraphStation::OnTabSheet() const { return FindParentTab() != nullptr; }

// Moves the tile and records the place in FBasic. A width or height of zero or less keeps the
// present one, which is what the drop code relies on when it passes an empty QSize, whose sides
// are -1.
void TMvGraphStation::SetTopLeft(QPoint Point, QSize Size)
{
    const QRect old = geometry();
    const int w = Size.width() > 0 ? Size.width() : width(), h = Size.height() > 0 ? Size.height() : height();
    setGeometry(std::max(0, Point.x()), std::max(0, Point.y()), w, h);
    FBasic.Posi = TRect{Point.x(), Point.y(), Point.x() + w, Point.y() + h};
    // Comparing real geometries keeps the flag untouched when the same place is merely set again.
    if (geometry() != old) FGlobal.ChangeStruct = true;
}

// Carries FBounds over to the widget; moveEvent and resizeEvent go the opposite way. Bounds
// without a positive width and height are ignored, and so are bounds that already match, which
// spares a needless round of events.
void TMvGraphStation::ApplyBounds()
{
    const QRect r(FBounds.Left, FBounds.Top, FBounds.Right - FBounds.Left, FBounds.Bottom - FBounds.Top);
    if (r.width() > 0 && r.height() > 0 && r != geometry()) setGeometry(r);
}

// FBounds has to follow every move, whoever caused it. If it lagged behind, the next Changed would
// put the tile back in its former place through ApplyBounds.
void TMvGraphStation::moveEvent(QMoveEvent* e)
{
    TMviGraphControl::moveEvent(e);
    FBounds = TRect{x(), y(), x() + width(), y() + height()};
}

// As with moveEvent: a size set by the mouse would be lost at the next Changed if FBounds still
// held the old one.
void TMvGraphStation::resizeEvent(QResizeEvent* e)
{
    TMviGraphControl::resizeEvent(e);
    FBounds = TRect{x(), y(), x() + width(), y() + height()};
}

bool TMvGraphStation::event(QEvent* e)
{
    // Qt sends this from setParent. A tile that lands on a scroll box gets its corner handle and
    // gives up its alignment, because it is placed freely there. An alignment must therefore be
    // set after setParent, as StatDragDrop does.
    if (e->type() == QEvent::ParentChange) {
        FExtendable = DeskScrollBoxOf(parentWidget()) != nullptr;
        if (FExtendable) FAlign = TCtrlAlign::alNone;
    }
    return TMviGraphControl::event(e);
}

void TMvGraphStation::ChkGrpBoxAlert()
{
    // A group showing its summary paints the tile's state too.
    if (auto* g = FindParentGrp(); g && g->GrpDisp()) g->update();
}

void TMvGraphStation::GroupSummaryChanged()
{
    // A scroll box of a group's own shows its tiles in that group's summary picture.
    TMvScrollBox* sb = DeskScrollBoxOf(parentWidget());
    TMvGroupBox* g = sb ? sb->MvParGrp() : nullptr;
    if (!g) return;
    // The pointer is lent for this one paint. GrpToMonitor paints before it returns, so FTmpPar
    // can be cleared straight after; a mere update() would paint later and find it null.
    g->FTmpPar = sb;
    g->GrpToMonitor();
    g->FTmpPar = nullptr;
}

// Carries the changed station data over to the widget: place, title, colours, font, tooltip, group
// and tab, and last the picture. A nested call still runs the data part but leaves the widget part
// to the outer call, so events raised by these steps cannot loop.
void TMvGraphStation::Changed()
{
    TMvGraphStationData::Changed();
    if (FInChanged) return;
    FInChanged = true;
    ApplyBounds();
    if (windowTitle() != mv_desktile_detail::TileQ(FBasic.Caption)) setWindowTitle(ToQ(FBasic.Caption));
    FStatID = FBasic.Caption;
    FStatKenn = KennToNr(GetIDName());
    // clWhite counts as no colour of its own: ZeichneBild then takes the device colours from
    // CBoxCol.
    FColBG = FColStop = FBasic.BGCol;
    // The font string is parsed and applied only when it differs from the last one, since setFont
    // sends events. The colour goes in as the present pen colour and is read back afterwards for
    // pen and font alike.
    if (FFontApplied != FBasic.FontStr) {
        FFontApplied = FBasic.FontStr;
        QFont f = font();
        QColor c = ToQColor(FColPen);
        AssignFontRec(f, c, StrToFontRec(FBasic.FontStr));
        setFont(f);
        FColPen = FColFont = FromQColor(c);
    }
    RenewHint();
    ChkGrpBoxAlert();
    // The tab is touched only when the alert number changes, not at each data update.
    if (TabAlertNum() != FTabShownNum) {
        FTabShownNum = TabAlertNum();
        FTabShown = TabAlertCaption();
        if (QWidget* page = FindParentTab(); page && !FTabShown.empty()) {
            // FindParentTab returned a page only because its parent's parent is a tab widget, so
            // this cast cannot give null.
            auto* tw = qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget());
            const int idx = tw->indexOf(page);
            tw->setTabText(idx, ToQ(FTabShown));
            // The list may be shorter or empty; icon 84 needs at least 85 entries.
            if (FImgList.size() > 84) tw->setTabIcon(idx, FImgList[84]);
        }
    }
    FInChanged = false;
    BildToMonitor();
}

// ---------------------------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------------------------

void TMvGraphStation::PaintButton(TMvCanvas& Can, const QRect& Area, const QString& Caption, TColor BackCol,
                                  TColor TextCol)
{
    // Draws a raised button, light on the left and top and dark on the right and bottom; LineTo
    // goes on from the end of the line before. Only the font style is put back. Pen, brush and
    // font colour stay changed, so callers set them again before they draw more.
    Can.Brush = TMvBrush{BackCol, bsSolid};
    Can.FillRect(Area);
    Can.Pen = mv_desktile_detail::TilePen(clBtnHighlight, 1);
    Can.Line(Area.left(), Area.bottom(), Area.left(), Area.top());
    Can.LineTo(Area.right(), Area.top());
    Can.Pen.Color = clBtnShadow;
    Can.LineTo(Area.right(), Area.bottom());
    Can.LineTo(Area.left(), Area.bottom());
    // With a clear brush the caption leaves the button colour behind it untouched.
    Can.Brush.Style = bsClear;
    Can.Font.Color = TextCol;
    const TFontStyles keep = Can.Font.Style;
    Can.Font.Style = {};
    TileTextIn(Can, Area, Caption, true);
    Can.Font.Style = keep;
}

bool TMvGraphStation::ZeichneBild(TMvCanvas& Can, const QRect&, bool Print)
{
    // Paints the tile and at the same time lays down the rectangles that the mouse code tests, so
    // what can be clicked is what the last painting showed. Nothing is painted for a hidden tile,
    // within a running paint, or while FStartPoint is set; the old picture and rectangles then
    // stay. The passed rectangle is not used, the widget's own size counts.
    if (!isVisible() || FInZeichnen || FStartPoint.x() >= 0) return false;
    GraphBasics(Can, Print);
    TZeichneEnd zend{FInZeichnen};
    // Starts out false at each painting and is set again by GetBtnColor or by the result of
    // OnVirtualPrint.
    FBlinking = false;
    NoteRepaint();
    // A button not drawn this time must not stay clickable. An empty rectangle contains no point,
    // so the mouse code needs no further test.
    FStatusBtn = FImportBtn = FOfflineBtn = QRect();
    FMenuBtn = {};
    const int W = width(), H = height();
    QRect Area(0, 0, W, H);
    // The size of one "#" is the unit of the whole layout, so margins and rows grow with the font.
    // A text height of 15 gives a button height of 18.
    const QSize Ch = Can.TextExtent(QStringLiteral("#"));
    const int BtnH = TileRound(1.2 * Ch.height());
    const TSupDevice dev = FOther.DeviceTyp;
    TColor InkCol = clBlack, StartCol = clWhite;

    // Fills the background and leaves its pen colour on the canvas, from which InkCol is read
    // later, and its first colour in StartCol, with which PaintStatusBtn restores the brush. The
    // small device name at the top right appears only with miniOff.
    auto PaintBack = [&](const QRect& A, TColor S, TColor E, TColor Pen, const std::string& Text) {
        mv_desktile_detail::TileFillBack(Can, A, S, E);
        Can.Pen.Color = Pen;
        Can.Brush = TMvBrush{S, bsSolid};
        StartCol = S;
        if (FOther.MiniDisp == miniOff && !Text.empty()) {
            const TMvFont keep = Can.Font;
            Can.Font.Size = 6;
            Can.Font.Style = {fsUnderline};
            Can.Font.Color = Pen;
            Can.Brush.Style = bsClear;
            const QString t = ToQ(Text);
            Can.TextOut(A.right() + 1 - Can.TextWidth(t) - 4, 1, t);
            Can.Font = keep;
            Can.Brush.Style = bsSolid;
        }
    };
    // The gravest state wins: exceeded online limits, then another alert, then yellow for a masked
    // class state or a stopped event recording, and green for none of these. Only the first makes
    // the button blink. The product of two sets is their intersection.
    auto GetBtnColor = [&]() -> TColor {
        if (IsOnlineExceed()) {
            FBlinking = true;
            return FAlertCol[alViolBG];
        }
        if (IsOneAlerted()) return CTileSalmon;
        if (!(FRunRec.ClsMsk * FRunRec.ClsState).Empty() || (FRunRec.EvlMsk && FRunRec.EvlStopp)) return clYellow;
        return clLime;
    };
    // Puts a button in the lower right corner and stores its rectangle in Into. In a 200 by 100
    // tile with Height 18 and a caption 40 wide, the box runs from 136,70 to 200,100. Taking off 6
    // on each side leaves a button of 52 by 18.
    auto PaintStatusBtn = [&](const QRect& A, int Height, const QString& Caption, TColor BackCol, TColor TextCol,
                              QRect& Into, bool& Painted) {
        const int right = A.right() + 1;
        QRect b = TileEdges(int(std::trunc(right - 1.6 * Can.TextWidth(Caption))),
                            int(std::trunc(A.bottom() + 1 - 1.65 * Height)), right, A.bottom() + 1);
        const int d = TileRound(Height / 3.0);
        b.adjust(d, d, -d, -d);
        PaintButton(Can, b, Caption, BackCol, TextCol);
        Into = b;
        Can.Pen.Color = InkCol;
        Can.Brush = TMvBrush{StartCol, bsSolid};
        Painted = true;
    };
    // Draws the underlined link and stores its rectangle, or empties the rectangle so that no
    // click hits it. The result tells MenuRow whether a row was used up. Force skips the tests for
    // archive data and database.
    auto PrintArchiveLink = [&](QPoint Pos, TMvBusBar BB, const QString& Text, bool Force) {
        if ((FArchData && IsSQLStationaer() && FOther.ArchLink[BB]) || Force) {
            Can.Font.Color = InkCol;
            Can.Brush.Style = bsClear;
            const TFontStyles keep = Can.Font.Style;
            Can.Font.Style = {fsUnderline};
            FArchiveLink[BB] = QRect(Pos, Can.TextExtent(Text));
            TileTextIn(Can, FArchiveLink[BB], Text, true);
            Can.Font.Style = keep;
            return true;
        }
        FArchiveLink[BB] = QRect();
        return false;
    };
    auto GetCapStr = [&]() {
        return FShowDeviceID ? fmt::sprintf("%s:%s", FOther.IDName, FBasic.Caption) : FBasic.Caption;
    };
    // A caption may hold several lines separated by semicolons: "Hall 2;Feeder 7" gives "Hall 2".
    // Without a semicolon find returns npos, and the whole text is taken.
    auto FirstLine = [](const std::string& s) { return ToQ(s.substr(0, s.find(';'))); };

    // Without an active database the tile shows only its name and connection. This leaves before
    // the frame is drawn, with buttons, links and the corner handle empty, so the tile cannot be
    // resized or opened in this state.
    if (!IsSQLActive()) {
        FArchiveLink = {};
        FExtendRect = QRect();
        PaintBack(Area.adjusted(2, 2, -2, -2), clInfoBk, clInfoBk, clInfoText,
                  fmt::sprintf("%s@%s", FOther.IDName, FAppConNam));
        return true;
    }
    const bool ShowsValues = AreYouOnline() || AreYouMessage() || dev == sdVirtuOnline;
    // An empty state set means that nothing is known yet and does not count as a loss. Only a
    // known state naming neither the main nor the redundant server does.
    const bool ServerLost = !FRunStateSet.Empty() && !FRunStateSet.Contains(rsOnMain) && !FRunStateSet.Contains(rsOnRedu);
    std::string BackText = dev == sdOff ? "-" : dev == sdMvNova ? "MVI-KA nova" : dev == sdMviKE ? "MVI-KE"
                                                                                                : GetSupDeviceNam(dev);
    // The asterisk marks a tile that differs from the plain case: a TCP mode other than ipv4, or
    // online values that are hidden or shown as a sum.
    if (FOther.TcpMode != ipv4 || FOther.OnlDisp == diHidden || FOther.OnlDisp == diAlphaSum) BackText += "*";
    // The order of these cases matters. A Nova station that only imports has no online data to
    // wait for, so it is tested first; otherwise it could be painted as lacking data. Missing data
    // in turn goes before time-outs, and the tile's own colour comes last.
    if (TileIsNova(dev) && FOther.NovaImport == siOffline) PaintBack(Area, 0xDCF5F5, 0xDCF5F5, clBlack, BackText);
    else if ((TileIsMviK(dev) || TileIsNova(dev) || dev == sdModBus) && !FValidData)
        PaintBack(Area, FAlertCol[alNoData], FAlertCol[alNoData], clBlack, BackText);
    else if (FSQLTimeOut > 0 || ServerLost || FSQL3secOnlErr > 20)
        PaintBack(Area, FAlertCol[alTmOut], FAlertCol[alTmOut], clBlack, BackText);
    else if (FColBG == clWhite) PaintBack(Area, CBoxCol[dev].Start, CBoxCol[dev].End, clBlack, BackText);
    else PaintBack(Area, FColBG, FColBG, FColPen, BackText);
    InkCol = Can.Pen.Color;

    // A small tile is drawn in full when its limits are exceeded or the user enlarged it, provided
    // it is at least eight text heights high. With a text height of 15 that is 120 pixels; below
    // that it keeps its short form.
    const bool Full = FOther.MiniDisp == miniOff ||
                      ((IsOnlineExceed() || FMiniDisp) && Area.height() >= 8 * Ch.height());
    if (Full) {
        Can.Font.Color = InkCol;
        Can.Font.Style = {};
        bool painted = false;
        const TColor pen = FGlobal.StylePenCol, btn = FGlobal.StyleBtnCol;
        // Import and status buttons share the same corner. Once one is drawn, painted keeps the
        // status button from covering it.
        if (TileIsNova(dev) && (FOther.NovaImport == siOffline || FOther.NovaImport == siMix))
            PaintStatusBtn(Area, BtnH, QStringLiteral("Import"), btn, pen, FImportBtn, painted);
        // These devices show "Import" but store the button in FStatusBtn. A click on it therefore
        // reaches ActBtnClick as btnStatus, and the device type picks the import handler there.
        if (dev == sdCSV || dev == sdTornet || dev == sdComtrade)
            PaintStatusBtn(Area, BtnH, QStringLiteral("Import"), btn, pen, FStatusBtn, painted);
        if (!painted && IsSQLStationaer()) {
            const TColor c = GetBtnColor();
            PaintStatusBtn(Area, BtnH, ToQ(GetGlobInfoNam(giStatus)), c, clBlack, FStatusBtn, painted);
        }
        if (!ShowsValues || FOther.OnlDisp == diHidden || FOther.OnlDisp == diAlphaSum) {
            if (dev != sdOff) {
                Can.Font.Color = InkCol;
                Can.Brush.Style = bsClear;
                std::vector<std::string> lines;
                // Splits the caption at each semicolon. An empty caption still gives one empty
                // line, and a semicolon at the end adds one more.
                for (size_t b = 0;;) {
                    const size_t e = FBasic.Caption.find(';', b);
                    lines.push_back(FBasic.Caption.substr(b, e == std::string::npos ? e : e - b));
                    if (e == std::string::npos) break;
                    b = e + 1;
                }
                const bool A = FArchData && FOther.ArchLink[ltg1];
                const bool B = FArchData && dev == sdMviK_UU && FOther.ArchLink[ltg2];
                // Counts the rows that may be needed, so that they spread over the height. One
                // caption line and one archive link without extras give 1 + 1 + 2 = 4. At a height
                // of 200 the step is 50, with the caption at 30, the button at 80 and the link at
                // 130. Any new kind of row has to be counted here as well.
                const int n = int(lines.size()) + (dev == sdMviK_UU) + A + B + FOther.MviKOfflBtn + FShowDeviceID + 2;
                const double Step = double(Area.height()) / n;
                int L = 0;
                auto lineY = [&](int l) { return TileRound(Step * (l + 0.6)); };
                if (FShowDeviceID) Can.TextOut(Ch.width(), lineY(L++), ToQ(FOther.IDName));
                for (const auto& s : lines) Can.TextOut(Ch.width(), lineY(L++), ToQ(s));
                // One button takes one row; the link below it takes another only if
                // PrintArchiveLink really drew it. The font colour is set again in between because
                // PaintButton leaves its own behind.
                auto MenuRow = [&](TMvBusBar bb) {
                    const QString t = ToQ(FOther.BtnTxt[bb]);
                    const int w = std::max(TileRound(6 * Ch.width()), Can.TextWidth(t) + 2 * Ch.width());
                    FMenuBtn[bb] = QRect(Ch.width(), lineY(L++), w, BtnH);
                    PaintButton(Can, FMenuBtn[bb], t, btn, pen);
                    Can.Font.Color = InkCol;
                    if (PrintArchiveLink(QPoint(Ch.width(), lineY(L)), bb,
                                         ToQ(CVuZazezMenu[viStartArchive].Caption), false))
                        ++L;
                };
                MenuRow(ltg1);
                if (dev == sdMviK_UU) MenuRow(ltg2);
                else FArchiveLink[ltg2] = QRect();
                if (FOther.MviKOfflBtn) {
                    const QString t = QStringLiteral("OFFLINE");
                    const int w = std::max(TileRound(6 * Ch.width()), Can.TextWidth(t) + 2 * Ch.width());
                    FOfflineBtn = QRect(Ch.width(), lineY(L++), w, BtnH);
                    PaintButton(Can, FOfflineBtn, t, btn, pen);
                }
            }
        } else if (dev == sdVirtuOnline) {
            FArchiveLink = {};
            Can.Font.Style = {fsBold};
            Can.Font.Color = clBlack;
            Can.Brush.Style = bsClear;
            Can.TextOut(Ch.width(), Ch.height() / 2, FirstLine(GetCapStr()));
            Can.Font.Style = {};
            const TOnlDisp vd = FOther.VirDisp;
            // The drawing is left to the callback, which also decides whether the tile blinks.
            // Without a handler, without setups or in another display mode only the caption is
            // seen, and FBlinking stays false.
            if (OnVirtualPrint && (vd == diAlphaLtg1 || vd == diCurve || vd == diAlphaSum) &&
                FVirSetupLst->Count() > 0)
                FBlinking = OnVirtualPrint(*this, Can,
                                           TileEdges(Ch.width(), int(std::trunc(1.5 * Ch.height())), W - Ch.width(),
                                                     H - int(std::trunc(0.5 * Ch.height()))),
                                           vd, *FVirSetupLst);
        } else {
            FArchiveLink = {};
            Can.Font.Style = {fsBold};
            Can.Font.Color = clBlack;
            Can.Brush.Style = bsClear;
            Can.TextOut(Ch.width(), TileRound(0.8 * Ch.height()), FirstLine(GetCapStr()));
            Can.Font.Style = {};
            const QRect VA = TileEdges(Ch.width(), TileRound(1.75 * Ch.height()), W - Ch.width(),
                                       H - TileRound(1.9 * Ch.height()));
            // With five rows or fewer there is hardly a curve to see, so the figures are shown
            // until more have come in.
            if (FOther.OnlDisp == diCurve && FSQL3SecLst->Count() > 5) PrintOnlineCurve(Can, VA, InkCol);
            else PrintAlphaNumerisch(Can, VA, InkCol);
            // The widest a menu button may be, as a share of the value area. The factor depends on
            // whether one button or two have to fit into the row.
            const int MaxBtnW = int(std::trunc(VA.width() * CWidFac[dev == sdMviK_UU]));
            // The menu buttons stand in the row of the corner button, whichever of the two was
            // drawn, and take over its top and height; only left and right are set anew.
            const QRect row = FImportBtn.height() >= 2 ? FImportBtn : FStatusBtn;
            QRect m1 = row;
            m1.setLeft(Ch.width());
            m1.setRight(Ch.width() + std::min(MaxBtnW, Can.TextWidth(ToQ(FOther.BtnTxt[ltg1])) + Ch.width()) - 1);
            FMenuBtn[ltg1] = m1;
            PaintButton(Can, m1, ToQ(FOther.BtnTxt[ltg1]), FGlobal.StyleBtnCol, FGlobal.StylePenCol);
            if (dev == sdMviK_UU) {
                QRect m2 = m1;
                m2.setLeft(m1.right() + 1 + Ch.width() / 2);
                m2.setRight(m2.left() + std::min(MaxBtnW, Can.TextWidth(ToQ(FOther.BtnTxt[ltg2])) + Ch.width()) - 1);
                FMenuBtn[ltg2] = m2;
                PaintButton(Can, m2, ToQ(FOther.BtnTxt[ltg2]), FGlobal.StyleBtnCol, FGlobal.StylePenCol);
            }
        }
    } else {
        FArchiveLink = {};
        Can.Font.Color = InkCol;
        if (dev == sdVirtuArchive) {
            PrintArchiveLink(QPoint(Ch.width(), TileRound(0.1 * Area.height())), ltg1,
                             ToQ(fmt::sprintf("%s-%s", FOther.BtnTxt[ltg1], FOther.IDName)), true);
        } else {
            // With miniArchLink the link is all the tile is for, so it is drawn without the tests
            // for archive data.
            const bool force = FOther.MiniDisp == miniArchLink;
            PrintArchiveLink(QPoint(Ch.width(), TileRound(0.1 * Area.height())), ltg1,
                             ToQ(fmt::sprintf("%s-%s", FOther.BtnTxt[ltg1], FBasic.Caption)), force);
            if (dev == sdMviK_UU)
                PrintArchiveLink(QPoint(Ch.width(), TileRound(0.6 * Area.height())), ltg2,
                                 ToQ(fmt::sprintf("%s-%s", FOther.BtnTxt[ltg2], FBasic.Caption)), force);
        }
        // In this mode nearly the whole tile is the status button. MouseUpPnt tests that button
        // first, so while the tile is small, the click that enlarges it has to hit the margin of 4
        // pixels around it.
        if (FOther.MiniDisp == miniStatus) {
            const QRect b = Area.adjusted(4, 4, -4, -4);
            PaintButton(Can, b, ToQ(GetGlobInfoNam(giStatus)), GetBtnColor(), clBlack);
            FStatusBtn = b;
        }
    }
    // Frame
    Can.Brush.Style = bsSolid;
    // Fills four bars along the edges and then shrinks Area by their width, so the corner handle
    // below is placed at the inner edge of the frame.
    auto FrameSide = [&](int w, TColor tl, TColor br) {
        Can.Brush.Color = tl;
        Can.FillRect(QRect(Area.left(), Area.top(), Area.width(), w));
        Can.FillRect(QRect(Area.left(), Area.top(), w, Area.height()));
        Can.Brush.Color = br;
        Can.FillRect(QRect(Area.left(), Area.bottom() + 1 - w, Area.width(), w));
        Can.FillRect(QRect(Area.right() + 1 - w, Area.top(), w, Area.height()));
        Area.adjust(w, w, -w, -w);
    };
    // The mark of a search hit goes before the frame of a selected tile, so a selection is not
    // visible while the tile is highlighted.
    if (FIsHighlighted) FrameSide(2, clLime, clLime);
    else FrameSide(CFrame3D[FOther.MiniDisp == miniOff], FSelected ? CTileSalmon : clBtnText, clBtnShadow);
    if (FExtendable) {
        Can.Pen = mv_desktile_detail::TilePen(FGlobal.StylePenCol, 1);
        Can.Brush.Style = bsClear;
        // A square of 4 by 4 pixels around the inner lower right corner. The mouse code tests it
        // before everything else, so it stays usable where it meets a button.
        FExtendRect = TileEdges(Area.right() + 1 - 2, Area.bottom() + 1 - 2, Area.right() + 1 + 2, Area.bottom() + 1 + 2);
        Can.Rectangle(FExtendRect);
    } else {
        FExtendRect = QRect();
    }
    return true;
}

void TMvGraphStation::PrintAlphaNumerisch(TMvCanvas& Can, const QRect& VA, TColor InkCol)
{
    // Lists the time of the last record, then the online values and then the messages, one per
    // row, within VA. What no longer fits at the bottom is left out.
    Can.Brush = TMvBrush{FGlobal.StyleBackCol, bsSolid};
    Can.Pen = mv_desktile_detail::TilePen(FGlobal.StylePenCol, 1);
    Can.Rectangle(VA);
    Can.Brush.Style = bsClear;
    const QSize S = Can.TextExtent(QStringLiteral("#"));
    const bool center = FGlobal.OnlineCenter;
    {
        const TMvFont keep = Can.Font;
        Can.Font.Color = FGlobal.StylePenCol;
        Can.Font.Style = {fsUnderline};
        Can.Font.Size = keep.Size - 1;
        std::string h = FormatDateTime("dd.mm hh:nn:ss", TMvTimeProgs::NovaTS_to_DateTime(FDTLast3sec), FGlobal.FS);
        // The count of failed queries is shown from the fourth on. Above 20, ZeichneBild colours
        // the whole tile as timed out.
        if (FSQL3secOnlErr > 3) h += fmt::sprintf("/%d", FSQL3secOnlErr);
        TileTextIn(Can, TileEdges(VA.left() + S.width(), VA.top() + 1, VA.right() + 1 - S.width(), VA.top() + S.height() + 1),
                   ToQ(h), center);
        Can.Font = keep;
    }
    // Line starts at 1 because the time stands in row 0; Shift adds the gaps of separators. With a
    // text height of 15, rows 1 and 2 lie 16 and 33 pixels below the top. After a separator with
    // its gap of 7, row 3 lies at 49 + 7 = 56.
    int Line = 1, Shift = 0;
    auto yAt = [&]() { return VA.top() + int(std::trunc(Line * 1.1 * S.height())) + Shift; };
    auto& lst = *FArcSet3secLst[FOnlBB];
    if (FOther.OnlDisp != diOff) {
        for (int i = 0; i < lst.Count(); ++i) {
            TOnlSetupCls* s = lst.Items(i);
            const int y = yAt();
            // A hidden value takes no row. Once a value does not fit, Line stands still, so the
            // later ones do not fit either.
            if (!(y + S.height() < VA.bottom() + 1) || !s->ShowPan) continue;
            const bool in = s->ValInRange();
            Can.Font.Style = in ? TFontStyles{} : TFontStyles{fsBold};
            Can.Font.Color = in ? s->ValColor(s->GetColor(), lst.FColLow, lst.FColUpp) : InkCol;
            TileTextIn(Can, TileEdges(VA.left() + S.width(), y, VA.right() + 1 - S.width(), y + S.height()),
                       ToQ(s->ValueAsStr()), center);
            // The separator follows a given number of displayed values, not a position in the
            // list, so hiding a value moves it to a later one.
            if (Line == FOther.OnlSepa[ltg1]) {
                Shift = S.height() / 2;
                Can.Pen.Color = FGlobal.StylePenCol;
                const int ly = y + S.height() + S.height() / 4;
                Can.Line(VA.left(), ly, VA.right(), ly);
            }
            ++Line;
        }
    }
    Can.Font.Style = {};
    if (AreYouMessage()) {
        const int y = yAt();
        Can.Line(VA.left() + S.width(), y, VA.right() + 1 - S.width(), y);
        Shift += S.height() / 2;
        for (int i = 0; i < FMsgLst->Count(); ++i) {
            TMsgSetup* m = FMsgLst->Items(i);
            if (!m->InUse || !m->OnLn) continue;
            const int yy = yAt();
            if (yy + S.height() < VA.bottom() + 1) {
                Can.Font.Color = m->GetColor();
                TileTextIn(Can, TileEdges(VA.left() + S.width(), yy, VA.right() + 1 - S.width(), yy + S.height()),
                           ToQ(m->GetMsgText(int32_t(FBinMsgState.State))), center);
            }
            ++Line;
        }
    }
}

void TMvGraphStation::PrintOnlineCurve(TMvCanvas& Can, const QRect& VA, TColor)
{
    const int AreaH = VA.height();
    auto& hist = *FSQL3SecLst;
    // The width must be set before any x position is asked for, since the time scale maps the
    // history onto it.
    hist.SetRecWidth(VA.width());
    hist.NewTmScaling();  // rows came since the width was set
    Can.Brush = TMvBrush{FGlobal.StyleBackCol, bsSolid};
    Can.Pen = mv_desktile_detail::TilePen(FGlobal.StylePenCol, 1);
    Can.Rectangle(VA);
    // T is the middle of the panel, from a tenth to nine tenths of its height. The strips above
    // and below it get the violation colour.
    const QRect T = TileEdges(VA.left(), VA.top() + TileRound(0.1 * AreaH), VA.right() + 1,
                              VA.top() + TileRound(0.9 * AreaH));
    Can.Brush.Color = FAlertCol[alViolBG];
    Can.FillRect(TileEdges(VA.left() + 1, VA.top() + 1, VA.right(), T.top()));
    Can.FillRect(TileEdges(VA.left() + 1, T.bottom() + 1, VA.right(), VA.bottom()));
    Can.Pen.Color = FGlobal.StylePenCol;
    Can.Line(VA.left(), VA.top(), VA.left(), VA.bottom());
    Can.Line(VA.right(), VA.top(), VA.right(), VA.bottom());
    Can.Pen.Style = psDot;
    Can.Brush.Style = bsClear;
    Can.Font.Color = FGlobal.StyleFontCol;
    const QSize S = Can.TextExtent(QStringLiteral("#"));
    {
        auto& tn = hist.TmNorm();
        // The angle counts in tenths of a degree, so the time labels stand upright. Such text runs
        // upwards from its starting point, which is why its width is added to y below.
        Can.Font.Orientation = 900;
        // Starting one text height to the left of the panel lets the first label pass the spacing
        // test even at the very edge. Labels closer than one text height to the one before are
        // dropped together with their grid line.
        int last = VA.left() - S.height();
        for (int i = 0; i < tn.SclCnt(); ++i) {
            const int64_t ts = tn.ScaleTmAt(i);
            const int x = VA.left() + tn.TmNorm(ts);
            if (x < last + S.height() || x > VA.right() - S.height()) continue;
            Can.Line(x, VA.top(), x, VA.bottom());
            const QString t = ToQ(tn.TextAt(ts));
            Can.TextOut(x, VA.top() + Can.TextWidth(t), t);
            last = x;
        }
        Can.Font.Orientation = 0;
    }
    Can.Font.Style = {fsBold};
    Can.Line(VA.left(), VA.top() + TileRound(0.5 * AreaH), VA.right(), VA.top() + TileRound(0.5 * AreaH));
    Can.Pen = mv_desktile_detail::TilePen(FGlobal.StylePenCol, 2);
    auto& lst = *FArcSet3secLst[FOnlBB];
    std::string LowTxt, UppTxt, MidTxt;
    // any tells that some value is shown, same that all shown values have equal limits. Only then
    // can one scale in real units serve all curves.
    bool any = false, same = true;
    float lo0 = 0, up0 = 0;
    int l = 0;
    for (int i = 0; i < lst.Count(); ++i) {
        TOnlSetupCls* s = lst.Items(i);
        if (!s->ShowPan) continue;
        ++l;
        if (!any) {
            any = true;
            lo0 = s->LowLim;
            up0 = s->UppLim;
            LowTxt = s->ValToStr(s->LowLim);
            UppTxt = s->ValToStr(s->UppLim);
            MidTxt = s->ValToStr((s->LowLim + s->UppLim) / 2);
        } else if (s->LowLim != lo0 || s->UppLim != up0) {
            same = false;
        }
        Can.Font.Color = s->GetColor();
        // The names are stacked upwards from the bottom: with a text height of 15 the first begins
        // 16 pixels above the lower edge, the second 33. l counts shown values only, while i stays
        // the index into the records.
        const int ty = VA.bottom() + 1 - int(std::trunc(l * 1.1 * S.height()));
        // Equal or reversed limits give no usable scale, so the value gets an error text in place
        // of a curve.
        if (s->UppLim > s->LowLim) {
            // Each curve has its own scale, widened by a tenth of the span at both ends: limits of
            // 0 and 100 give -10 to 110. Values slightly beyond a limit thus remain visible.
            const double d = 0.1 * (s->UppLim - s->LowLim);
            hist.FYYNorm.SetSclMinMax(s->LowLim - d, s->UppLim + d, VA.bottom(), AreaH);
            const QString n = ToQ(s->Disp);
            Can.TextOut(VA.right() + 1 - Can.TextWidth(n) - S.width(), ty, n);
            Can.Pen.Color = s->GetColor();
            const int n0 = hist.Count();
            std::vector<QPoint> pts;
            pts.reserve(size_t(2 * n0));
            for (int r = 0; r < n0; ++r) {
                // A row without that field (the setups changed since) draws nothing.
                const auto& vv = hist.Items(r)->vvv;
                if (size_t(i) >= vv.size()) continue;
                const QPoint p(VA.left() + hist.GetXXValue(r), hist.FYYNorm.YNorm(vv[size_t(i)]));
                // A value holds until the next record, so the curve is a staircase. The points
                // 0,10 and 5,20 become 0,10, then 5,10, then 5,20. This is why up to twice the
                // number of records is reserved.
                if (!pts.empty()) pts.emplace_back(p.x(), pts.back().y());
                pts.push_back(p);
            }
            if (pts.size() > 1) Can.Polyline(pts);
        } else {
            Can.Font.Color = FGlobal.StyleFontCol;
            Can.TextOut(VA.right() + 1 - S.width() - Can.TextWidth(ToQ(s->Disp)), ty,
                        ToQ(fmt::sprintf("Scale-%s: %s", "ERROR", s->Disp)));
        }
    }
    // Curves with different limits share the panel, each on its own scale, so the labels change to
    // percent of each value's span. The same labels stand when no value is shown.
    if (!any || !same) {
        UppTxt = FltToStrShrt(100, ap0, ba_, "%");
        LowTxt = FltToStrShrt(0, ap0, ba_, "%");
        MidTxt = FltToStrShrt(50, ap0, ba_, "%");
    }
    Can.Font.Style = {};
    Can.Font.Color = FGlobal.StyleFontCol;
    Can.Pen = mv_desktile_detail::TilePen(FGlobal.StylePenCol, 1);
    const int x = T.left() + S.width() / 2;
    Can.TextOut(x, T.top(), ToQ(UppTxt));
    Can.TextOut(x, T.bottom() + 1 - S.height(), ToQ(LowTxt));
    // Raised by a full text height from the middle, so that the label stands above the centre line
    // and is not crossed by it.
    Can.TextOut(x, T.top() + (T.bottom() + 1 - T.top()) / 2 - (2 * S.height()) / 2, ToQ(MidTxt));
}

// Writes values and messages at their own positions on a canvas given by the caller. An item takes
// part only if both of its coordinates are above zero. The rectangle takes the size of the text,
// so centring changes nothing there.
void TMvGraphStation::PaintToCanvas(TMvCanvas& Can)
{
    auto& lst = *FArcSet3secLst[FOnlBB];
    for (int i = 0; i < lst.Count(); ++i) {
        TOnlSetupCls* s = lst.Items(i);
        if (!s->ShowPan || s->OutXY.X <= 0 || s->OutXY.Y <= 0) continue;
        const QString t = ToQ(s->ValueAsStr());
        const QRect r(QPoint(s->OutXY.X, s->OutXY.Y), Can.TextExtent(t));
        if (s->ValInRange()) {
            Can.Brush.Style = bsClear;
            Can.Font.Color = s->ValColor(s->GetColor(), lst.FColLow, lst.FColUpp);
        } else {
            // A value out of range gets a filled box, so that it stands out whatever picture lies
            // beneath it.
            Can.Brush = TMvBrush{CTileSalmon, bsSolid};
            Can.FillRect(r);
            Can.Brush.Style = bsClear;
            Can.Font.Color = clWhite;
        }
        TileTextIn(Can, r, t, true);
    }
    for (int i = 0; i < FMsgLst->Count(); ++i) {
        TMsgSetup* m = FMsgLst->Items(i);
        if (!m->InUse || !m->OnLn || m->OutXY.X <= 0 || m->OutXY.Y <= 0) continue;
        // Only the lower 16 bits of the state are passed on, as a bit set. The list within the
        // tile uses GetMsgText with the whole number instead.
        const QString t = ToQ(m->GetMsgState(WordToBitSet(uint16_t(FBinMsgState.State))));
        Can.Brush.Style = bsClear;
        Can.Font.Color = m->GetColor();
        TileTextIn(Can, QRect(QPoint(m->OutXY.X, m->OutXY.Y), Can.TextExtent(t)), t, true);
    }
}

void TMvGraphStation::DoBlinking()
{
    // The inverted button is drawn above the cached picture (no XOR into it); each call toggles.
    FBlinkOn = !FBlinkOn;
    update(FStatusBtn);
}

void TMvGraphStation::paintEvent(QPaintEvent* e)
{
    TMviGraphControl::paintEvent(e);
    if (FBlinkOn && FStatusBtn.isValid()) {
        QPainter p(this);
        // Combining with white by XOR flips each colour bit, so green turns to magenta. The base
        // class has painted the picture again just before, so the inversion does not add up over
        // several paintings.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.fillRect(FStatusBtn, Qt::white);
    }
}

// ---------------------------------------------------------------------------------------------
// Mouse, buttons and menu
// ---------------------------------------------------------------------------------------------

bool TDeskDragger::Move(QWidget* Self, QMouseEvent* e)
{
    // Returns true when the move belongs to a drag and the caller should do nothing more. A drag
    // starts once the mouse is 10 pixels from the press, counted as the sum of both directions: 6
    // and 4 are enough, 6 and 3 are not. Less than that still counts as a click.
    const QPoint p = e->position().toPoint();
    if (!FDragging && !(FFrom.x() >= 0 && (e->buttons() & Qt::LeftButton) && (p - FFrom).manhattanLength() >= 10))
        return false;
    if (!FDragging) {
        // Rearranging the desk is a right of its own, checked when the drag starts and at the drop.
        if (!FGlobal.HasPrivilege(prStartService)) {
            // Forgetting the starting point means the right is checked once per press, and not
            // again at each further move.
            FFrom = QPoint(-1, -1);
            return true;
        }
        FDragging = true;
        Self->grabMouse();
    }
    QWidget* sender = nullptr;
    // The answer is not needed while moving: the call lets a target react to the hovering widget.
    // Release asks again and heeds the answer.
    if (IDeskDropTarget* t = DeskDropTargetAt(Self, e->globalPosition().toPoint(), &sender))
        t->DeskDragOver(Self, sender, e->globalPosition().toPoint());
    // A new parent takes the grab away.
    if (Self->isVisible() && QWidget::mouseGrabber() != Self) Self->grabMouse();
    return true;
}

// Ends the press in either case. False means there was no drag, and the caller goes on to treat
// the release as a click.
bool TDeskDragger::Release(QWidget* Self, QMouseEvent* e)
{
    FFrom = QPoint(-1, -1);
    if (!FDragging) return false;
    // The drag is over and the mouse released before the drop runs, because the drop may change
    // parents or remove containers.
    FDragging = false;
    Self->releaseMouse();
    QWidget* sender = nullptr;
    const QPoint g = e->globalPosition().toPoint();
    if (IDeskDropTarget* t = DeskDropTargetAt(Self, g, &sender); t && t->DeskDragOver(Self, sender, g))
        t->DeskDragDrop(Self, sender, g);
    return true;
}

void TMvGraphStation::mouseMoveEvent(QMouseEvent* e)
{
    if (!isVisible() || FDrag.Move(this, e)) return;
    const QPoint p = e->position().toPoint();
    if (FExtendRect.contains(p)) {
        TMviGraphControl::mouseMoveEvent(e);
        setCursor(Qt::SizeFDiagCursor);
        // Set only within the corner, and left as it is when the mouse moves out with the button
        // held. MouseUpPnt thereby knows that a release elsewhere ends a resize.
        FInSizing = (e->buttons() & Qt::LeftButton) != 0;
        return;
    }
    const bool link = FArchiveLink[ltg1].contains(p) || FArchiveLink[ltg2].contains(p) ||
                      FMenuBtn[ltg1].contains(p) || FMenuBtn[ltg2].contains(p) || FOfflineBtn.contains(p) ||
                      FStatusBtn.contains(p) || FImportBtn.contains(p);
    setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TMvGraphStation::mousePressEvent(QMouseEvent* e)
{
    if (!isVisible() || e->button() != Qt::LeftButton) return;
    const QPoint p = e->position().toPoint();
    if (FExtendRect.contains(p)) {
        TMviGraphControl::mousePressEvent(e);
        return;
    }
    // The braces copy the rectangles, so a repaint during AnimateButton cannot change r. A press
    // on a button does not reach FDrag, so a tile cannot be dragged by its buttons. The archive
    // links are missing here on purpose of effect: a press on one can still begin a drag.
    for (const QRect& r : {FMenuBtn[ltg1], FMenuBtn[ltg2], FOfflineBtn, FStatusBtn, FImportBtn})
        if (r.contains(p)) {
            AnimateButton(r, true);
            return;
        }
    FDrag.Press(p);
}

void TMvGraphStation::mouseReleaseEvent(QMouseEvent* e)
{
    // When a drag has ended, the base class does not hear of the release, so dropping a tile does
    // not also count as a click.
    if (!FDrag.Release(this, e)) TMviGraphControl::mouseReleaseEvent(e);
}

void TMvGraphStation::MouseUpPnt(QPoint Point)
{
    if (!isVisible()) return;
    // Cleared at each click and set again only by the offline button. GetHost, GetStatInfo and
    // ResetStatMenu read it, so it must be set before the menu is built.
    FIsOfflBtn = false;
    // A release within the corner handle means that the corner was hardly moved, and the size
    // stays.
    if (FExtendRect.contains(Point)) {
        FInSizing = false;
        return;
    }
    if (FInSizing) {
        FInSizing = false;
        // A size of 30 pixels or less either way is a slip of the mouse.
        if (Point.x() > 30 && Point.y() > 30) resize(Point.x(), Point.y());
        return;
    }
    if (FMenuBtn[ltg1].contains(Point)) {
        // The menu is built anew for each click, because rights, device state and the offline
        // choice may have changed.
        ResetStatMenu();
        AnimateButton(FMenuBtn[ltg1], false);
        const auto acts = FPopProgs->actions();
        // A lone program action is started without showing a menu. Separators count as actions
        // too, so a menu with one entry and a separator still opens, and so does one holding only
        // a user entry, which has a separator before it.
        if (acts.size() == 1) {
            const int tag = acts.front()->data().toInt();
            // Only a program action (1..24) is started directly; the maintenance parent (0) is not one.
            if (tag >= 1 && tag < int(EnumCount<TProgAction>)) {
                MenuItemClick(acts.front());
                return;
            }
        }
        ActBtnClick(btnBus1, Point, true);
    } else if (FMenuBtn[ltg2].contains(Point)) {
        ResetStatMenu();
        AnimateButton(FMenuBtn[ltg2], false);
        ActBtnClick(btnBus2, Point, true);
    } else if (FOfflineBtn.contains(Point)) {
        FIsOfflBtn = true;
        ResetStatMenu();
        AnimateButton(FOfflineBtn, false);
        ActBtnClick(btnOffl, Point, true);
    } else if (FStatusBtn.contains(Point)) {
        AnimateButton(FStatusBtn, false);
        ActBtnClick(btnStatus, Point, false);
    } else if (FImportBtn.contains(Point)) {
        AnimateButton(FImportBtn, false);
        ActBtnClick(btnNova, Point, false);
    } else if (FArchiveLink[ltg1].contains(Point)) {
        if (OnMiniLtg1Click) OnMiniLtg1Click(*this);
    } else if (FArchiveLink[ltg2].contains(Point)) {
        if (OnMiniLtg2Click) OnMiniLtg2Click(*this);
    } else if (FOther.MiniDisp == miniStatus && DeskScrollBoxOf(parentWidget())) {
        // Reached only when the click hit no button or link. Enlarging takes 2.5 times the size
        // stored in FBasic.Posi, or the present size if that is larger: 80 by 40 becomes 200 by
        // 100.
        FMiniDisp = !FMiniDisp;
        if (FMiniDisp) {
            const int pw = FBasic.Posi.Right - FBasic.Posi.Left, ph = FBasic.Posi.Bottom - FBasic.Posi.Top;
            resize(std::max(int(std::trunc(pw * 2.5)), width()), std::max(int(std::trunc(ph * 2.5)), height()));
        }
        BildToMonitor();
    }
}

void TMvGraphStation::ActBtnClick(TBtnTyp Button, QPoint Point, bool IsMenu)
{
    if (OnStatSelect) OnStatSelect(*this);
    FReplayActive = false;
    if (IsMenu) {
        // The bus bar is set before the menu appears, since popup returns at once and the chosen
        // action runs later. The offline button leaves the bus bar as it was.
        if (Button == btnBus1) FMvBusBar = ltg1;
        if (Button == btnBus2) FMvBusBar = ltg2;
        FPopProgs->popup(mapToGlobal(Point));
        return;
    }
    switch (FOther.DeviceTyp) {
    case sdMvNova:
    case sdMviKE:
        // On Nova devices any button but the status button means import; the status button falls
        // through to the common status handling below.
        if (Button != btnStatus) {
            if (OnNovaImportBtn) OnNovaImportBtn(*this);
            break;
        }
        [[fallthrough]];
    case sdMviK_UI:
    case sdMviK_UU:
    case sdModBus:
        if (OnStatusBtn && IsSQLStationaer()) OnStatusBtn(*this);
        break;
    case sdCSV:
        // The button of these devices reads "Import" but is kept as the status button, so
        // btnStatus is what arrives here.
        if (Button == btnStatus && OnCSVImportBtn) OnCSVImportBtn(*this);
        break;
    case sdTornet:
        if (Button == btnStatus && OnMobilImportBtn) OnMobilImportBtn(*this);
        break;
    case sdComtrade:
        if (Button == btnStatus && OnComtradeImportBtn) OnComtradeImportBtn(*this);
        break;
    case sdVirtuOnline:
        if (OnVirtualStatus) OnVirtualStatus(*this, FOther.VirDisp, *FVirSetupLst);
        break;
    default: break;
    }
}

// The index is stored in the action and read back by MenuItemClick. It must be a valid TProgAction
// value, as it is used on the table unchecked. An icon number beyond the image list just leaves
// the entry without a picture.
void TMvGraphStation::AddMenuAction(QMenu* M, int32_t a, bool Click)
{
    QAction* act = M->addAction(QString::fromUtf8(CVuZazezMenu[size_t(a)].Caption));
    act->setData(a);
    const int img = CVuZazezMenu[size_t(a)].Img;
    if (img >= 0 && size_t(img) < FImgList.size()) act->setIcon(FImgList[size_t(img)]);
    if (Click) connect(act, &QAction::triggered, this, [this, act] { MenuItemClick(act); });
}

// Fills the popup from what the device offers, cut down by the tile's state and then by the user's
// rights. Nova maintenance goes into a submenu and the user's own entries come last.
void TMvGraphStation::ResetStatMenu()
{
    const TSupDevice dev = FOther.DeviceTyp;
    const bool ArchiveEntry = FArchData && (AreYouOnline() || AreYouMessage());
    TProgActionSet Offered = CDeviceMenu(dev);
    if (!FGlobal.OfflineMana) {
        Offered.Exclude(viMviKMana);
        Offered.Exclude(viNovaMana);
    }
    if (!IsSQLStationaer())
        for (TProgAction a : {viVisuRec, viVisuEvent, viVisuDefault, viVisuReports}) Offered.Exclude(a);
    // Replaces the set instead of narrowing it: the offline button offers these four for any
    // device, though still subject to the user's rights.
    if (FIsOfflBtn) Offered = {viMviParaConf, viMviParaClass, viAllParaSys, viMviParaAllInOne};
    TProgActionSet Maint;
    if (TileIsNova(dev)) {
        Maint = {viNovaStatus, viNovaFW};
        if (FOther.TcpMode != ipv4) Maint.Include(viNovaUser);
        // A station that only imports cannot be reached online, so its online functions and
        // maintenance entries are taken out.
        if (FOther.NovaImport == siOffline) {
            for (TProgAction a : {viNovaMana, viNovaVisu, viNovaData, viNovaPara}) Offered.Exclude(a);
            for (size_t a = 0; a < EnumCount<TProgAction>; ++a)
                if (Maint.Contains(TProgAction(a))) Offered.Exclude(TProgAction(a));
        }
    }
    const TProgActionSet Allowed = Offered * FGlobal.ProgActSet;
    FPopProgs->clear();
    // Starts at 1 because 0 stands for no action. Maintenance entries are passed over here and
    // come in the submenu.
    for (size_t i = 1; i < EnumCount<TProgAction>; ++i) {
        const auto a = TProgAction(i);
        if (!Allowed.Contains(a) || Maint.Contains(a) || (a == viStartArchive && !ArchiveEntry)) continue;
        AddMenuAction(FPopProgs, int32_t(i), true);
        // Separators carry -1, which the range test in MenuItemClick would reject.
        if (a == viStartArchive || a == viVisuReports || a == viMviKMana || a == viNovaMana)
            FPopProgs->addSeparator()->setData(-1);
    }
    // Whether the submenu appears depends on Allowed, its content on Maint and the rights.
    // viNovaUser is not part of CDeviceMenu, so it shows up only alongside a permitted status or
    // firmware entry.
    if (!(Allowed * Maint).Empty()) {
        const TProgActionSet both = Maint * FGlobal.ProgActSet;
        QMenu* sub = FPopProgs->addMenu(QStringLiteral("MVI-KA nova: Wartung"));
        sub->menuAction()->setData(0);
        // Only what the user may start; the click checks the right again.
        for (size_t i = 0; i < EnumCount<TProgAction>; ++i)
            if (both.Contains(TProgAction(i))) AddMenuAction(sub, int32_t(i), true);
    }
    if (!FUserMenus.empty()) {
        FPopProgs->addSeparator()->setData(-1);
        for (size_t j = 0; j < FUserMenus.size(); ++j) {
            const std::string& ln = FUserMenus[j];
            QAction* act = FPopProgs->addAction(ToQ(ln.substr(0, ln.find(';'))));
            // This number is an index into FUserMenus and overlaps with the action numbers. The
            // property and the separate click handler keep the two kinds apart.
            act->setData(int(j));
            act->setProperty("mvUserMenu", true);
            connect(act, &QAction::triggered, this, [this, act] { UserMenuClick(act); });
        }
    }
}

void TMvGraphStation::MenuItemClick(QAction* Sender)
{
    if (!Sender || !OnProgBtnID) return;
    const int tag = Sender->data().toInt();
    // Rejects the -1 of separators and the 0 of the maintenance parent, so that the conversion
    // below yields a real action.
    if (tag < 1 || tag >= int(EnumCount<TProgAction>)) return;
    // The user's rights may have changed since the menu was built.
    if (!FGlobal.ProgActSet.Contains(TProgAction(tag))) return;
    OnProgBtnID(*this, tag);
}

// Starts the program of a user entry written as caption;program;parameters. "Ping;ping;-c 4 %IP%"
// runs ping with three arguments, the last being the host. Parameters may contain semicolons,
// since only the first two separate. A failure is kept in FLastStartErr and shown in a message.
void TMvGraphStation::UserMenuClick(QAction* Sender)
{
    FLastStartErr.clear();
    if (!Sender) return;
    const int j = Sender->data().toInt();
    // The list may have become shorter since the menu was built.
    if (j < 0 || size_t(j) >= FUserMenus.size()) return;
    const std::string& ln = FUserMenus[size_t(j)];
    const size_t a = ln.find(';');
    const size_t b = a == std::string::npos ? a : ln.find(';', a + 1);
    const std::string PN = a == std::string::npos ? std::string() : ln.substr(a + 1, b == std::string::npos ? b : b - a - 1);
    const std::string P = b == std::string::npos ? std::string() : ln.substr(b + 1);
    // The parameters are split before the host is put in, so the host stays within its argument
    // and cannot add further ones.
    std::vector<std::string> args = SplitParams(P);
    static const QRegularExpression ipTag(QStringLiteral("%IP%"), QRegularExpression::CaseInsensitiveOption);
    QStringList qargs;
    bool usesHost = false;
    for (const auto& s : args) {
        QString q = ToQ(s);
        if (q.contains(ipTag)) usesHost = true;
        qargs << q;
    }
    // The host is fetched and checked only if a parameter asks for it, so entries without %IP%
    // work on tiles that have no valid host.
    if (usesHost) {
        const std::string host = GetHost();
        // The host goes into another program's arguments: only a host name or an address.
        if (!IsValidHostName(host)) {
            FLastStartErr = fmt::sprintf("Ungültiger Host-Name: %s", host);
        } else {
            for (QString& q : qargs) q.replace(ipTag, ToQ(host));
        }
    }
    if (FLastStartErr.empty()) {
        QProcess proc;
        proc.setProgram(ToQ(PN));
        proc.setArguments(qargs);
        // Started detached, the program lives on when proc goes out of scope. Only a failure to
        // start is noticed here, not what the program does later.
        if (PN.empty() || !proc.startDetached()) FLastStartErr = FromQ(proc.errorString());
        if (PN.empty() && FLastStartErr.empty()) FLastStartErr = "Kein Programm";
    }
    if (!FLastStartErr.empty())
        MessageDlgAsync(FLastStartErr + "\r\n" + PN, mtError, mbOK, mbOK, nullptr, this);
}

// ---------------------------------------------------------------------------------------------
// Drag and drop
// ---------------------------------------------------------------------------------------------

bool TMvGraphStation::StatDragOver(QWidget* Source)
{
    // Serves both as the answer while hovering and as the check at the drop itself. A tile does
    // not accept itself, and it must lie on a scroll box or in a group, since other places have
    // nothing to rearrange.
    return Source != this && FGlobal.HasPrivilege(prStartService) && !FLockDrag &&
           (DeskScrollBoxOf(parentWidget()) || FindParentGrp());
}

// Dropping one tile on another joins them: on a scroll box both move into a new group, and in a
// group the dropped tile is added to it.
void TMvGraphStation::StatDragDrop(QWidget* Source, QPoint Pos)
{
    auto* src = qobject_cast<TMvGraphStation*>(Source);
    if (!src || !StatDragOver(Source)) return;
    if (TMvScrollBox* sb = DeskScrollBoxOf(parentWidget())) {
        if (!OnNewMvGroup) return;
        // FBasic serves as the pattern for the new group, which should start by showing its tiles
        // and not a summary picture or status button.
        FBasic.GrpDisp = FBasic.GrpStatus = false;
        TMvGroupBox* G = OnNewMvGroup(sb->Client(), FBasic, FOther, false);
        if (!G) return;
        // This must come before the tile changes its parent: pos() still counts from the scroll
        // box's client here, later from the group.
        G->move(pos());
        // The old container is remembered now and tidied only after the tile has left it, because
        // an emptied group is removed.
        QWidget* old = src->ParCtrl;
        src->setParent(G);
        src->SetAlign(TCtrlAlign::alLeft);
        src->SetTopLeft(Pos, QSize());
        // setParent hides a widget, so each moved tile has to be shown again.
        src->show();
        setParent(G);
        SetAlign(TCtrlAlign::alLeft);
        SetTopLeft(Pos, QSize());
        show();
        ParCtrl = G;
        TidyDeskContainer(old);
        // Only now are both tiles in the group, so the width is fitted to the two of them.
        G->AdapdGrpBoxWidth();
        src->ParCtrl = G;
        G->show();
    } else if (TMvGroupBox* G = FindParentGrp()) {
        QWidget* old = src->ParCtrl;
        src->setParent(G);
        // A tile from the open desk has no alignment and gets the usual one; a tile that brings
        // one from another group keeps it.
        if (src->Align() == TCtrlAlign::alNone) src->SetAlign(TCtrlAlign::alLeft);
        // Pos counts from this tile, the new place from the group. Dropped at 30 on a tile that
        // begins at 120, the tile goes to 150, and as tiles are ordered by their left edge, it
        // ends up to the right of this one.
        src->SetTopLeft(QPoint(x() + Pos.x(), y() + Pos.y()), QSize());
        src->show();
        TidyDeskContainer(old);
        src->ParCtrl = G;
        G->AdapdGrpBoxWidth();
    }
}

bool TMvGraphStation::DeskDragOver(QWidget* Source, QWidget*, QPoint) { return StatDragOver(Source); }

void TMvGraphStation::DeskDragDrop(QWidget* Source, QWidget*, QPoint Global)
{
    StatDragDrop(Source, mapFromGlobal(Global));
}

}  // namespace mv

#include "moc_MviDeskTile.cpp"
