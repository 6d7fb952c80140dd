/*
 * Shows a measuring device's live data on pages of a tab widget whose tab bar is hidden. A
 * measurement button triggers an action, and ShowDisplay then makes the fitting paint box, turns
 * to its page and starts the data stream and its watchdog; actMenuBackExecute takes all this down
 * again. The enabled state of actMenuBack serves as the mark that a display is open. The device's
 * own screen goes another way: pictures are requested one after another while FDisplayActive
 * holds. Timer and delayed callbacks hold FVisuAlive weakly, so that one firing after the form's
 * end does nothing.
 */
#include "NovaVisu.h"

#include "MvFMPaintBoxCrv.h"
#include "MvFMPaintBoxHarm.h"
#include "MvFMPaintBoxVecDiag.h"
#include "MvQtText.h"
#include "MvSettingStr.h"
#include "MyItemList.h"
#include "NovaVisuDecode.h"

#include <QAction>
#include <QBuffer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <fmt/format.h>
#include <fmt/printf.h>

#include <cmath>

namespace mv {

using namespace MvFMPaintBox;

namespace mv_novavisu_detail {

// The oscillogram channels by colour-button position.
struct TOsziChannel {
    const char* Sym;
    const char* Grp;
    const char* Unt;
};
// The position in this table is the channel's number everywhere: button names, button texts,
// ColorButtons, their "Tag" and ColArr share it. Position 7, for example, is i1, btni1 and I1.
// Moving an entry here alone would give a curve the wrong name or colour.
constexpr std::array<TOsziChannel, 12> COsziChannels = {{{"u1", "ULE", "V"},
                                                         {"u2", "ULE", "V"},
                                                         {"u3", "ULE", "V"},
                                                         {"uN", "ULE", "V"},
                                                         {"u12", "ULL", "V"},
                                                         {"u23", "ULL", "V"},
                                                         {"u31", "ULL", "V"},
                                                         {"i1", "IL", "A"},
                                                         {"i2", "IL", "A"},
                                                         {"i3", "IL", "A"},
                                                         {"iN", "IL", "A"},
                                                         {"iR", "IL", "A"}}};
constexpr std::array<const char*, 12> CColorButtonNames = {"btnu1", "btnu2", "btnu3", "btnuN", "btnu12", "btnu23",
                                                           "btnu31", "btni1", "btni2", "btni3", "btniN", "btnIR"};
constexpr std::array<const char*, 12> CColorButtonTexts = {"U1", "U2", "U3", "UN", "U12", "U23",
                                                           "U31", "I1", "I2", "I3", "IN", "IR"};
// Firmware numbers above this one stream the binary inputs with the one-second values.
constexpr uint32_t CBinaryFirmware = 0x020101FF;

// The button belongs to parent, while l only places it. A help number of 0 leaves the
// "HelpContext" property unset, as for btnFFT.
QPushButton* StartButton(QWidget* parent, QLayout* l, const char* name, const char* text, int help)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumHeight(40);
    if (help) b->setProperty("HelpContext", help);
    l->addWidget(b);
    return b;
}

// Content goes into the layout of the returned area's widget, not into the page itself. Callers
// cast that inner layout to QVBoxLayout, so its type must stay as it is.
QScrollArea* PageScroll(QWidget* page, const char* name)
{
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    auto* s = new QScrollArea(page);
    s->setObjectName(QString::fromLatin1(name));
    s->setWidgetResizable(true);
    s->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(s);
    auto* il = new QVBoxLayout(inner);
    il->setContentsMargins(0, 0, 0, 0);
    s->setWidget(inner);
    l->addWidget(s);
    return s;
}

// Lays a page's groups out in as many columns (up to its most) as the page's width holds, so a
// narrow window shows them in more rows instead of scrolling sideways. Columns that stretch
// share a wide page among them.
class TPanelColumns : public QObject {
public:
    // (the value page's groups each as high as their rows; the start page's alike in a row)
    TPanelColumns(QScrollArea* area, QGridLayout* grid, int maxColumns, bool stretch, Qt::Alignment align)
        : QObject(area), FArea(area), FGrid(grid), FMaxColumns(maxColumns), FStretch(stretch), FAlign(align),
          FColumns(maxColumns)
    {
        // The area is also this object's parent, so the filter ends together with the page it
        // watches and needs no removal.
        area->installEventFilter(this);
        SetStretch();
    }
    // The box's index alone gives its cell: with 5 columns the sixth box (n = 5) goes to row 1,
    // column 0. The index also counts boxes that are hidden later, which therefore keep their
    // cell.
    void Add(QWidget* box)
    {
        FBoxes.push_back(box);
        const int n = int(FBoxes.size()) - 1;
        FGrid->addWidget(box, n / FColumns, n % FColumns, FAlign);
    }
    int Columns() const { return FColumns; }

    // The most columns whose groups, side by side at their wanted widths, fit the page.
    void Place()
    {
        const QMargins m = FArea->widget()->layout()->contentsMargins();
        // The vertical scroll bar's room is always kept, so that its coming and going cannot
        // change the count back and forth.
        const int room = FArea->width() - 2 * FArea->frameWidth() - m.left() - m.right() -
                         FArea->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FArea);
        // One column is the fallback and is not checked against the room; a group wider than the
        // page is then reached by scrolling sideways.
        int columns = 1;
        // Counts are tried from the most downwards, and the first that fits wins. A column is as
        // wide as its widest visible group. Widths 200, 300, 250 and 100 in two columns give
        // max(200, 250) = 250 and max(300, 100) = 300, so with a spacing of 8 they need 558.
        for (int n = FMaxColumns; n > 1; --n) {
            std::vector<int> widths(size_t(n), 0);
            for (size_t i = 0; i < FBoxes.size(); ++i)
                if (!FBoxes[i]->isHidden())
                    widths[i % size_t(n)] = std::max({widths[i % size_t(n)], FBoxes[i]->sizeHint().width(),
                                                      FBoxes[i]->minimumSizeHint().width()});
            int need = FGrid->horizontalSpacing() * (n - 1);
            for (int w : widths) need += w;
            if (need <= room) {
                columns = n;
                break;
            }
        }
        // Resize events come in quick succession while a window is dragged; the groups are only
        // moved when the count really changes.
        if (columns == FColumns) return;
        FColumns = columns;
        for (QWidget* b : FBoxes) FGrid->removeWidget(b);
        for (size_t i = 0; i < FBoxes.size(); ++i)
            FGrid->addWidget(FBoxes[i], int(i) / columns, int(i) % columns, FAlign);
        SetStretch();
    }

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        // Show counts as well as Resize, because ShowDisplay can show or hide the group of binary
        // inputs before the page comes up, which changes the needed widths without any resize.
        // Returning false lets the area handle the event itself too.
        if (obj == FArea && (ev->type() == QEvent::Resize || ev->type() == QEvent::Show)) Place();
        return false;
    }

private:
    void SetStretch()
    {
        // The loop runs over the most columns, not just those in use: after a change from 5 to 3,
        // columns 3 and 4 must go back to 0, or they would keep taking a share of the width while
        // empty.
        for (int c = 0; c < FMaxColumns; ++c) FGrid->setColumnStretch(c, FStretch && c < FColumns ? 1 : 0);
    }

    QScrollArea* FArea;
    QGridLayout* FGrid;
    // In the order of the Add calls, which decides the cell of each box in Place.
    std::vector<QWidget*> FBoxes;
    int FMaxColumns;
    bool FStretch;
    Qt::Alignment FAlign;
    // The count now in use, from 1 to FMaxColumns. Add divides by it, so it must not become 0.
    int FColumns;
};

} // namespace mv_novavisu_detail

using namespace mv_novavisu_detail;

// =============================================================================================

TVisuCircle::TVisuCircle(QWidget* parent) : QWidget(parent) { setFixedSize(18, 18); }

// The top byte of the colour is its alpha, so a value without it would paint a transparent circle.
// update() only schedules the painting, so several changes in a row can be drawn at once.
void TVisuCircle::SetFill(uint32_t Argb)
{
    FFill = Argb;
    update();
}

void TVisuCircle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1.5));
    p.setBrush(QColor::fromRgba(FFill));
    // The inset of 1.5 on each side leaves a circle of 15 in the widget's 18. Half of the pen's
    // width, 0.75, lies outside that line and still has room, so the rim is not cut.
    p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
}

// =============================================================================================
// Creation and destruction

TFormVisu::TFormVisu(QWidget* owner, TMvEventLoop* loop) : TFormBasic(owner, loop) { FormCreate(); }

TFormVisu::~TFormVisu() { FormDestroy(); }

// The actions must come before the form: the start page binds its buttons to them and the popup
// menu takes four of them. The two oscilloscope buttons stay hidden until ConnEst finds a network
// connection, and the colour bar until ShowDisplay opens a curve page.
void TFormVisu::FormCreate()
{
    setObjectName(QStringLiteral("FormVisu"));
    BuildActions();
    BuildForm();
    FOsziArr.assign(11, 0.0f);
    TabCtrlStream->setCurrentWidget(TabItmStart);
    SetCapt("Online Messdaten MVI-KA nova");
    btnOsci->hide();
    btnFFT->hide();
    LytColors->hide();
}

// Runs its body once, however often it is called; the destructor calls it as well. The alive flag
// falls first so that callbacks already under way find the form gone, then the unit loses the
// callbacks that point here, and the watchdog stops before the boxes are deleted. The base class
// comes last because the steps before it still log and use the unit.
void TFormVisu::FormDestroy()
{
    if (FVisuDestroyed) return;
    FVisuDestroyed = true;
    *FVisuAlive = false;
    setUpdatesEnabled(false);
    FDisplayActive = false;
    if (FComUnit) {
        FComUnit->UpdateGrid = nullptr;
        FComUnit->BinInCB = nullptr;
    }
    LogCallBack(this, "Start:TFormVisu");
    StopWatchdog();
    TabCtrlStream->setUpdatesEnabled(false);
    FreeBoxes();
    TabCtrlStream->setUpdatesEnabled(true);
    FOsziArrNumbers.clear();
    FOsziArr.clear();
    LogCallBack(this, "End:TFormVisu");
    TFormBasic::FormDestroy();
}

// Deleting a box also takes it out of its page's layout, and an empty slot is harmless since
// deleting null does nothing. An empty slot is what makes ShowDisplay build a fresh box the next
// time.
void TFormVisu::FreeBoxes()
{
    for (QPointer<QWidget>* b : {&FMvPaintBoxCrvOszi, &FMvPaintBoxCrvFFT, &FMvPaintVect, &FMvPaintHrm, &FMvPaintLoad,
                                 &FMvPaintBoxCrvTime}) {
        delete b->data();
        *b = nullptr;
    }
}

void TFormVisu::BuildActions()
{
    // A null handler leaves the action unconnected; the display rows and the popup entries connect
    // theirs further down with their own arguments.
    auto act = [this](const char* name, const char* text, void (TFormVisu::*h)()) {
        auto* a = new QAction(QString::fromUtf8(text), this);
        a->setObjectName(QString::fromLatin1(name));
        if (h) connect(a, &QAction::triggered, this, [this, h] { (this->*h)(); });
        return a;
    };
    actMenuBack = act("actMenuBack", "Zurück", &TFormVisu::actMenuBackExecute);
    actMenuBack->setEnabled(false);
    struct TRow {
        QAction** Act;
        const char* Name;
        const char* Text;
        TNovaDisp Disp;
        TDataObj Obj;
        // A pointer to the member, not the page itself: the pages are not built until BuildForm
        // runs, so the page is looked up when the action is triggered.
        QWidget* TFormVisu::*Page;
    };
    // Displays may share a page and differ only in Disp. The nine harmonic and frequency band
    // entries all use TabItmHrms, where one box is switched by SetNovaDisp.
    const TRow rows[] = {
        {&ActPanel, "ActPanel", "Messwerte", sdPanel, tc_t_1, &TFormVisu::TabItmPanel},
        {&ActVector, "ActVector", "Vektor-Diagramm", sdVecDiag, tc_150t_t, &TFormVisu::TabItmZeiger},
        {&ActOsci, "ActOsci", "Oszilloskop-Bild", sdOsziTime, tc_osc_dta_t, &TFormVisu::TabItmOszi},
        {&actFFT, "actFFT", "Oszilloskop-Spektrum", sdOsziFFT, tc_osc_dta_t, &TFormVisu::TabItmOszi},
        {&ActHrmULE, "ActHrmULE", "Spannung L-E", sdHrmULE, tc_150t_t, &TFormVisu::TabItmHrms},
        {&ActHrmULL, "ActHrmULL", "Spannung L-L", sdHrmULL, tc_150t_t, &TFormVisu::TabItmHrms},
        {&ActHrmIL, "ActHrmIL", "Strom", sdHrmIL, tc_150t_t, &TFormVisu::TabItmHrms},
        {&ActIHrmULE, "ActIHrmULE", "Spannung L-E", sdIHrmULE, tc_150t_t, &TFormVisu::TabItmHrms},
        {&ActIHrmULL, "ActIHrmULL", "Spannung L-L", sdIHrmULL, tc_150t_t, &TFormVisu::TabItmHrms},
        {&ActIHrmIL, "ActIHrmIL", "Strom", sdIHrmIL, tc_150t_t, &TFormVisu::TabItmHrms},
        {&ActFrqBandULE, "ActFrqBandULE", "Spannung L-E", sdFrqBandULE, tc_t_1, &TFormVisu::TabItmHrms},
        {&ActFrqBandULL, "ActFrqBandULL", "Spannung L-L", sdFrqBandULL, tc_t_1, &TFormVisu::TabItmHrms},
        {&ActFrqBandIL, "ActFrqBandIL", "Strom", sdFrqBandIL, tc_t_1, &TFormVisu::TabItmHrms},
        {&ActLoadFlow, "ActLoadFlow", "Lastfluss", sdLoadFlow, tc_150t_t, &TFormVisu::TabItmZeiger},
    };
    for (const TRow& r : rows) {
        *r.Act = act(r.Name, r.Text, nullptr);
        // The load flow alone may open while another display is open; the others are ignored then,
        // as ShowDisplay checks the back action for them.
        const bool check = r.Disp != sdLoadFlow;
        // The row is captured by copy, since the table is gone when this function returns.
        connect(*r.Act, &QAction::triggered, this,
                [this, r, check] { ShowDisplay(r.Disp, r.Obj, this->*r.Page, check); });
    }
    actAutoScale = act("actAutoScale", "Autoskalierung", nullptr);
    actCopyData = act("actCopyData", "Daten in Zwischenablage", nullptr);
    actCopyImage = act("actCopyImage", "Bild in Zwischenablage", nullptr);
    actStack = act("actStack", "Stapel-Darstellung", nullptr);
    for (QAction* a : {actAutoScale, actCopyData, actCopyImage, actStack})
        connect(a, &QAction::triggered, this, [this, a] { CurvePopup(a); });
}

void TFormVisu::BuildForm()
{
    auto* outer = new QVBoxLayout(PanelBack);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    lblLinkLost = NewLinkLostLine(PanelBack);
    outer->addWidget(lblLinkLost);
    lblValuesLate = new QLabel(PanelBack);
    lblValuesLate->setObjectName(QStringLiteral("lblValuesLate"));
    lblValuesLate->setStyleSheet(QStringLiteral("QLabel, QLabel:disabled { color: #000000; background: #ffc000; "
                                                "font-weight: bold; padding: 4px; }"));
    // Its line is kept while it is hidden: the page below does not move down when it shows and
    // back when the values come again.
    lblValuesLate->setFixedHeight(QFontMetrics(lblValuesLate->font()).height() + 10);
    QSizePolicy latePolicy = lblValuesLate->sizePolicy();
    latePolicy.setRetainSizeWhenHidden(true);
    // With its wanted width ignored, the long warning cannot widen the window. What does not fit
    // is cut, and ShowValuesLate therefore puts the whole text into the tool tip.
    latePolicy.setHorizontalPolicy(QSizePolicy::Ignored);
    lblValuesLate->setSizePolicy(latePolicy);
    lblValuesLate->hide();
    outer->addWidget(lblValuesLate);
    TabCtrlStream = new QTabWidget(PanelBack);
    TabCtrlStream->setObjectName(QStringLiteral("TabCtrlStream"));
    // Pages are changed by code only. A visible tab could be clicked without the stream being
    // started or stopped to match.
    TabCtrlStream->tabBar()->hide();
    TabCtrlStream->setDocumentMode(true);
    outer->addWidget(TabCtrlStream, 1);

    TabItmStart = BuildStartPage();
    TabCtrlStream->addTab(TabItmStart, QString());
    // Makes a page with an empty scroll area and hands the area back through s. The paint box that
    // fills it is created when a display is opened.
    auto page = [this](const char* name, const char* scroll, QScrollArea*& s) {
        auto* p = new QWidget(TabCtrlStream);
        p->setObjectName(QString::fromLatin1(name));
        s = PageScroll(p, scroll);
        TabCtrlStream->addTab(p, QString());
        return p;
    };
    TabItmOszi = page("TabItmOszi", "ScrollBoxOszi", ScrollBoxOszi);
    TabItmZeiger = page("TabItmZeiger", "ScrollBoxZeiger", ScrollBoxZeiger);
    TabItmHrms = page("TabItmHrms", "ScrollBoxHrms", ScrollBoxHrms);
    TabItmPanel = BuildPanelPage();
    TabCtrlStream->addTab(TabItmPanel, QString());
    TabItmDisp = BuildDisplayPage();
    TabCtrlStream->addTab(TabItmDisp, QString());

    BuildColorBar();
    outer->addWidget(LytColors);

    PopUpOszi = new QMenu(this);
    PopUpOszi->setObjectName(QStringLiteral("PopUpOszi"));
    PopUpOszi->addActions({actAutoScale, actCopyData, actCopyImage, actStack});
    PopupHrms = new QMenu(this);
    PopupHrms->setObjectName(QStringLiteral("PopupHrms"));
    PopUpVect = new QMenu(this);
    PopUpVect->setObjectName(QStringLiteral("PopUpVect"));

    // Every change of the bar (drag, click, key, the "-" and "+" texts) shows its percentage.
    connect(tbZoom, &QSlider::valueChanged, this, [this] {
        // The text is written first and puts the bar's "Tag" back as it was, so the second call
        // still sees whether the change came from the user or from the box.
        tbFFTZoomTracking();
        tbFFTZoomChangeing();
    });
    connect(tbZoom, &QSlider::sliderMoved, this, [this] { tbFFTZoomTracking(); });
}

QWidget* TFormVisu::BuildStartPage()
{
    auto* p = new QWidget(TabCtrlStream);
    p->setObjectName(QStringLiteral("TabItmStart"));
    // Its five groups side by side are wider than a main window of 800: they go into more rows
    // there (the page's own width would widen every page of the window, the values' too).
    QScrollArea* scroll = PageScroll(p, "ScrollBoxStart");
    QWidget* inner = scroll->widget();
    auto* grid = new QGridLayout();
    static_cast<QVBoxLayout*>(inner->layout())->addLayout(grid);
    static_cast<QVBoxLayout*>(inner->layout())->addStretch(1);
    inner->layout()->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(10);
    // The scroll area owns this helper. The empty alignment lets each group fill its cell, so
    // groups in one row come out equally high.
    auto* columns = new TPanelColumns(scroll, grid, 5, true, {});
    // The number passed first is not used: a group's place follows from the order of the calls.
    auto group = [&](int, const char* caption) {
        auto* g = new QGroupBox(QString::fromUtf8(caption), inner);
        auto* l = new QVBoxLayout(g);
        l->setAlignment(Qt::AlignTop);
        columns->Add(g);
        return std::pair{g, l};
    };
    // Goes through the action, so a button and any other user of the same action take the same
    // path.
    auto bind = [](QPushButton* b, QAction* a) {
        QObject::connect(b, &QPushButton::clicked, a, &QAction::trigger);
    };
    auto [gMess, lMess] = group(0, "Messwerte");
    btnPanel = StartButton(gMess, lMess, "btnPanel", "Messwerte", 60501);
    bind(btnPanel, ActPanel);
    btnVector = StartButton(gMess, lMess, "btnVector", "Vektor-Diagramm", 60502);
    bind(btnVector, ActVector);
    btnOsci = StartButton(gMess, lMess, "btnOsci", "Oszilloskop-Bild", 60502);
    bind(btnOsci, ActOsci);
    btnFFT = StartButton(gMess, lMess, "btnFFT", "Oszilloskop-Spektrum", 0);
    bind(btnFFT, actFFT);
    struct TTriple {
        int Col;
        const char* Caption;
        const char* Prefix;
        int Help;
        QAction *ULE, *ULL, *IL;
    };
    for (const TTriple& t : {TTriple{1, "Harmonische 2 - 50", "btnHrm", 60504, ActHrmULE, ActHrmULL, ActHrmIL},
                             TTriple{2, "Zwischenharmonische 2 - 50", "btnIHrm", 60505, ActIHrmULE, ActIHrmULL,
                                     ActIHrmIL},
                             TTriple{3, "Frequenzbänder 2 - 9 kHz", "btnFrqBand", 60506, ActFrqBandULE,
                                     ActFrqBandULL, ActFrqBandIL}}) {
        // The three buttons' object names are put together from the prefix: "btnHrm" and "ULE"
        // give "btnHrmULE".
        auto [g, l] = group(t.Col, t.Caption);
        const std::string pre = t.Prefix;
        bind(StartButton(g, l, (pre + "ULE").c_str(), "Spannung L-E", t.Help), t.ULE);
        bind(StartButton(g, l, (pre + "ULL").c_str(), "Spannung L-L", t.Help), t.ULL);
        bind(StartButton(g, l, (pre + "IL").c_str(), "Strom", t.Help), t.IL);
    }
    auto [gDev, lDev] = group(4, "Gerätepanel");
    // It has no text because SetDevImage gives it the picture of the device as its icon. It is
    // connected directly rather than through an action, as the display works without a value
    // stream.
    btnDisplay = StartButton(gDev, lDev, "btnDisplay", "", 60507);
    btnDisplay->setMinimumHeight(120);
    btnDisplay->setIconSize(QSize(160, 110));
    connect(btnDisplay, &QPushButton::clicked, this, [this] { btnDisplayClick(); });
    btnTrigger = StartButton(gDev, lDev, "btnTrigger", "Software Trigger", 60508);
    connect(btnTrigger, &QPushButton::clicked, this, [this] { btnTriggerClick(); });
    return p;
}

QWidget* TFormVisu::BuildPanelPage()
{
    auto* p = new QWidget(TabCtrlStream);
    p->setObjectName(QStringLiteral("TabItmPanel"));
    ScrollBoxPanel = PageScroll(p, "ScrollBoxPanel");
    QWidget* inner = ScrollBoxPanel->widget();
    auto* flow = new QGridLayout();
    flow->setSpacing(8);
    static_cast<QVBoxLayout*>(inner->layout())->addLayout(flow);
    static_cast<QVBoxLayout*>(inner->layout())->addStretch(1);
    inner->layout()->setContentsMargins(8, 8, 8, 8);
    auto* columns = new TPanelColumns(ScrollBoxPanel, flow, 4, false, Qt::AlignTop);
    // The value fields are as wide as the widest text a value can take ("-999,99 MVAR"),
    // whatever the font: no value or unit is cut, and no room is wasted.
    int valueWidth = 0;
    {
        // This field is never shown; it only lends its font, margins and style to the measuring
        // below. The widest of the power factor text and one value text per unit is taken, and the
        // style then adds its frame. A text of 90 with no text margins asks for 90 + 4 + 2 = 96
        // before the frame.
        QLineEdit probe;
        const QFontMetrics fm(probe.font());
        int text = fm.horizontalAdvance(ToQ(PowerFactorText(-0.99, -1, ',')));
        for (const char* unit : CPanelUnit)
            text = std::max(text, fm.horizontalAdvance(ToQ(PanelValueText(-999.99e6, unit, ','))));
        QStyleOptionFrame opt;
        opt.initFrom(&probe);
        opt.lineWidth = probe.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, &probe);
        const QMargins tm = probe.textMargins();
        // QLineEdit keeps 2 pixels on either side of its text
        valueWidth = probe.style()
                         ->sizeFromContents(QStyle::CT_LineEdit, &opt,
                                            QSize(text + 4 + tm.left() + tm.right() + 2, fm.height()), &probe)
                         .width();
    }

    std::vector<std::pair<std::string, QGridLayout*>> groups;
    // Finds a group by the content of its caption or makes it at first use, so groups stand on the
    // page in the order in which CPanelFields first names them. Fields of one group need not be
    // neighbours in the table.
    auto groupOf = [&](const char* caption) -> QGridLayout* {
        for (auto& [c, l] : groups)
            if (c == caption) return l;
        auto* g = new QGroupBox(QString::fromUtf8(caption), inner);
        auto* l = new QGridLayout(g);
        l->setHorizontalSpacing(4);
        l->setVerticalSpacing(2);
        columns->Add(g);
        groups.emplace_back(caption, l);
        return l;
    };
    FPanelEdits.clear();
    for (const TPanelField& f : CPanelFields) {
        QGridLayout* l = groupOf(f.Group);
        // A new QGridLayout already counts one row, so the first field lands in row 1 and row 0
        // stays empty. The row is read before the label is added, so that label and value share
        // it.
        const int row = l->rowCount();
        auto* lab = new QLabel(QString::fromUtf8(f.Label), l->parentWidget());
        auto* e = new QLineEdit(l->parentWidget());
        e->setObjectName(QString::fromLatin1(f.Edit));
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setFixedWidth(valueWidth);
        if (std::string_view(f.Edit) == "edtIR") e->setText(QStringLiteral("n.A."));
        l->addWidget(lab, row, 0);
        l->addWidget(e, row, 1);
        // One entry for each row of CPanelFields, in the same order, so an index means the same
        // field in both.
        FPanelEdits.push_back(e);
    }
    grpBinary = new QGroupBox(QString::fromUtf8("Binäreingänge"), inner);
    grpBinary->setObjectName(QStringLiteral("grpBinary"));
    auto* bl = new QGridLayout(grpBinary);
    for (int k = 0; k < 8; ++k) {
        auto* lab = new QLabel(QString::fromLatin1("BI%1:").arg(k + 1), grpBinary);
        cirBI[size_t(k)] = new TVisuCircle(grpBinary);
        cirBI[size_t(k)]->setObjectName(QString::fromLatin1("cirBI%1").arg(k + 1));
        bl->addWidget(lab, k, 0);
        bl->addWidget(cirBI[size_t(k)], k, 1);
        // Only the labels from BI3 on are kept, with BI3 at index 0, because ShowDisplay hides
        // them together with their circles unless the device is a devtypNovaKE.
        if (k >= 2) lblBI3to8[size_t(k - 2)] = lab;
    }
    columns->Add(grpBinary);
    return p;
}

QWidget* TFormVisu::BuildDisplayPage()
{
    auto* p = new QWidget(TabCtrlStream);
    p->setObjectName(QStringLiteral("TabItmDisp"));
    auto* l = new QHBoxLayout(p);
    imgDev = new QLabel(p);
    imgDev->setObjectName(QStringLiteral("imgDev"));
    imgDev->setFixedSize(240, 170);
    imgDev->setScaledContents(true);
    l->addWidget(imgDev, 0, Qt::AlignTop);
    auto* right = new QVBoxLayout();
    imgDisp = new QLabel(p);
    imgDisp->setObjectName(QStringLiteral("imgDisp"));
    imgDisp->setMinimumSize(320, 240);
    imgDisp->setAlignment(Qt::AlignCenter);
    imgDisp->setStyleSheet(QStringLiteral("background: #20252a; color: #e0e0e0;"));
    imgDisp->setWordWrap(true);
    right->addWidget(imgDisp, 0, Qt::AlignHCenter);
    auto* keys = new QGridLayout();
    // Each button carries its device key in the connection and sends it through KeyRect. The
    // keyboard uses the same buttons by clicking them in NewOnKeyDown.
    auto key = [&](const char* name, const char* text, int r, int c, TBtnControlDevice btn) {
        auto* b = new QPushButton(QString::fromUtf8(text), p);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(60, 40);
        b->setFlat(true);
        b->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #90a0a0a0; background: transparent; }"));
        connect(b, &QPushButton::clicked, this, [this, btn] { KeyRect(btn); });
        keys->addWidget(b, r, c);
        return b;
    };
    rctngltop = key("rctngltop", "▲", 0, 1, BtnTop);
    rctnglLeft = key("rctnglLeft", "◀", 1, 0, BtnLeft);
    rctnglCenter = key("rctnglCenter", "OK", 1, 1, BtnEnter);
    rctnglRight = key("rctnglRight", "▶", 1, 2, BtnRight);
    rctnglbot = key("rctnglbot", "▼", 2, 1, BtnDown);
    right->addLayout(keys);
    right->addStretch(1);
    l->addLayout(right, 1);
    return p;
}

void TFormVisu::BuildColorBar()
{
    LytColors = new QWidget(PanelBack);
    LytColors->setObjectName(QStringLiteral("LytColors"));
    auto* l = new QHBoxLayout(LytColors);
    l->setContentsMargins(4, 2, 4, 2);
    for (size_t k = 0; k < ColorButtons.size(); ++k) {
        auto* b = new QPushButton(QString::fromLatin1(CColorButtonTexts[k]), LytColors);
        b->setObjectName(QString::fromLatin1(CColorButtonNames[k]));
        b->setCheckable(true);
        b->setChecked(true);
        // The channel number travels with the button, so SetColumnColors finds the channel's
        // colour without counting positions.
        b->setProperty("Tag", int(k));
        b->setProperty("StyleLookup", QStringLiteral("btnVisuStyle"));
        connect(b, &QPushButton::clicked, this, [this] { ColButtonClick(); });
        l->addWidget(b);
        ColorButtons[k] = b;
    }
    // A second name for the last button, used by ConnEst to show or hide the channel. It relies on
    // IR standing at position 11 of the channel tables.
    btnIR = ColorButtons[11];
    l->addStretch(1);
    // Must follow the loop, as it sets an icon on every colour button.
    UpdateMIColor();
}

// =============================================================================================
// Displays

void TFormVisu::ShowDisplay(TNovaDisp Disp, TDataObj Obj, QWidget* Page, bool CheckBack)
{
    // An open display must be left before another opens, or two streams and boxes would overlap.
    // The load flow comes with CheckBack false and may follow another display; it uses the same
    // page as the vector diagram.
    if (CheckBack && actMenuBack->isEnabled()) return;
    // Set before the stream starts, since StartStreamProc reads the data object from here.
    FStrucInf.NovaDisp = Disp;
    FStrucInf.NovaDataObj = Obj;
    switch (Disp) {
    case sdPanel: {
        const bool ke = FComUnit && FComUnit->DevType() == devtypNovaKE;
        for (size_t k = 2; k < 8; ++k) {
            cirBI[k]->setVisible(ke);
            lblBI3to8[k - 2]->setVisible(ke);
        }
        // The same firmware test as in StartStreamProc: the group is shown only where the stream
        // is also asked for the inputs.
        grpBinary->setVisible(FComUnit && FComUnit->Revision() > CBinaryFirmware);
        if (FComUnit)
            FComUnit->BinInCB = [this](TSender s, uint32_t n, const std::vector<uint8_t>& st) { SetBinary(s, n, st); };
        break;
    }
    case sdVecDiag:
        // An existing box is kept; back navigation deletes it, so each new visit starts with a
        // fresh one.
        if (!FMvPaintVect) {
            auto* b = new TMvPaintBoxVecDiag(ScrollBoxZeiger->widget());
            b->setObjectName(QStringLiteral("FMvPaintVect"));
            b->SetClockName(SClockDevice);
            b->setGeometry(10, 10, 900, 600);
            b->setMinimumSize(900, 600);
            b->SetRefVol(20000.0f);
            b->SetRefCur(100.0f);
            b->SetPaintNotify([](TMvPaintBox*, uint32_t) {});
            b->SetMouseNotify([](TMvPaintBox*, QPointF, QPointF, Qt::MouseButton, Qt::KeyboardModifiers) {});
            ScrollBoxZeiger->widget()->layout()->addWidget(b);
            FMvPaintVect = b;
        }
        break;
    case sdLoadFlow:
        if (!FMvPaintLoad) {
            auto* b = new TMvPaintBoxLoadFlow(ScrollBoxZeiger->widget());
            b->setObjectName(QStringLiteral("FMvPaintLoad"));
            b->SetClockName(SClockDevice);
            b->setMinimumSize(600, 600);
            b->SetRefVol(20000.0f);
            b->SetRefCur(100.0f);
            b->SetNovaDisp(sdLoadFlow);
            ScrollBoxZeiger->widget()->layout()->addWidget(b);
            FMvPaintLoad = b;
        }
        break;
    case sdOsziTime:
    case sdOsziFFT:
        CreateCurveBox(Disp == sdOsziFFT);
        FAutoScl = true;
        LytColors->show();
        break;
    case sdHrmULE:
    case sdHrmULL:
    case sdHrmIL:
    case sdIHrmULE:
    case sdIHrmULL:
    case sdIHrmIL:
        // The box must exist before HrmBox() is used in the next line. The frequency bands below
        // pass false and get no limits.
        CreateHrmBox(true);
        HrmBox()->SetNovaDisp(Disp);
        break;
    case sdFrqBandULE:
    case sdFrqBandULL:
    case sdFrqBandIL:
        CreateHrmBox(false);
        HrmBox()->SetNovaDisp(Disp);
        break;
    }
    actMenuBack->setEnabled(true);
    TabCtrlStream->setCurrentWidget(Page);
    // Last, so that the data object, the box and the page are ready before values can come in.
    StartStreamProc();
}

// Limits count only when the box is made, since an existing box is returned untouched. That works
// because the harmonics and the frequency bands cannot follow each other without going back, which
// deletes the box. CDefHrms must hold the 51 entries 0 to 50.
void TFormVisu::CreateHrmBox(bool Limits)
{
    if (FMvPaintHrm) return;
    auto* b = new TMvPaintBoxHarm(ScrollBoxHrms->widget());
    b->setObjectName(QStringLiteral("FMvPaintHrm"));
    b->SetClockName(SClockDevice);
    b->setMinimumSize(600, 400);
    b->setContextMenuPolicy(Qt::CustomContextMenu);
    b->SetPaintNotify([](TMvPaintBox*, uint32_t) {});
    b->SetMouseNotify([](TMvPaintBox*, QPointF, QPointF, Qt::MouseButton, Qt::KeyboardModifiers) {});
    if (Limits)
        for (int k = 0; k <= 50; ++k) b->SetHarmLim(k, CDefHrms[size_t(k)]);
    ScrollBoxHrms->widget()->layout()->addWidget(b);
    FMvPaintHrm = b;
}

// Oscillogram and spectrum have separate slots but share the page and the curve interface, so
// everything after the creation works for both. The zoom bar is set up for the spectrum only.
void TFormVisu::CreateCurveBox(bool Spectrum)
{
    QPointer<QWidget>& slot = Spectrum ? FMvPaintBoxCrvFFT : FMvPaintBoxCrvOszi;
    if (slot) return;
    TMvPaintBoxCrvFFT* b = Spectrum ? new TMvPaintBoxCrvFFT(ScrollBoxOszi->widget())
                                    : new TMvPaintBoxCrvTime(ScrollBoxOszi->widget());
    b->setObjectName(Spectrum ? QStringLiteral("FMvPaintBoxCrvFFT") : QStringLiteral("FMvPaintBoxCrvOszi"));
    b->SetClockName(SClockDevice);
    b->FGroupText = [this](const std::string& w) { return GroupDesign(w); };
    // The oscillogram takes the mouse only with a receiver: a span drawn left to right zooms in.
    b->SetMouseNotify([](TMvPaintBox*, QPointF, QPointF, Qt::MouseButton, Qt::KeyboardModifiers) {});
    b->setMinimumSize(600, 400);
    b->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(b, &QWidget::customContextMenuRequested, this,
            [this, b](const QPoint& p) { PopUpOszi->popup(b->mapToGlobal(p)); });
    ScrollBoxOszi->widget()->layout()->addWidget(b);
    // Needed before UpdateMIColor, which reaches the box through CurveBox() and would otherwise
    // leave the new curves without their colours. The curves themselves are set up in between, as
    // colours go by curve number.
    slot = b;
    SelectOsciValues(*b);
    UpdateMIColor();
    if (Spectrum) {
        // A "Tag" other than 0 marks changes made by code. Setting the range and the value sends
        // the same signal as a drag, and without the mark tbFFTZoomChangeing would zoom the new
        // box.
        tbZoom->setProperty("Tag", 1);
        tbZoom->setRange(1, 20);
        tbZoom->setValue(10);
        tbZoom->setProperty("Tag", 0);
        txtZoomPerc->setText(QString::fromStdString(TMvPaintBoxCrvFFT::ZoomText(10)));
        // The text of every step stands whole; the bar keeps its length.
        int wide = 0;
        for (int step = 1; step <= 20; ++step)
            wide = std::max(wide, txtZoomPerc->fontMetrics().horizontalAdvance(
                                      QString::fromStdString(TMvPaintBoxCrvFFT::ZoomText(step))));
        wide += txtZoomPerc->margin() * 2 + 4;
        // The maximum widths stand for the present fixed widths. If the text needs 52 where the
        // label has 40, the label becomes 52 and the surrounding panel grows by the same 12, which
        // leaves the slider its length.
        if (wide > txtZoomPerc->maximumWidth()) {
            lytTrackZoom->setFixedWidth(lytTrackZoom->maximumWidth() + wide - txtZoomPerc->maximumWidth());
            txtZoomPerc->setFixedWidth(wide);
        }
        lytTrackZoom->show();
        QPointer<QSlider> bar = tbZoom;
        QPointer<QLabel> perc = txtZoomPerc;
        // The box reports its own zoom steps here. The mark around setValue keeps the step from
        // going back to the box as if the user had moved the bar. Label and bar are held by
        // QPointer, as the box may still call when they are gone.
        b->FUpdateTrackBar = [bar, perc](int8_t step) {
            if (!bar || !perc) return;
            bar->setProperty("Tag", 1);
            perc->setText(QString::fromStdString(TMvPaintBoxCrvFFT::ZoomText(step)));
            bar->setValue(step);
            bar->setProperty("Tag", 0);
        };
    }
}

// The casts in these five accessors are unchecked. They hold because each slot is filled in one
// place with exactly that type; putting another kind of widget into a slot would break them. An
// empty slot gives null.
TMvPaintBoxCrvTime* TFormVisu::OsziBox() const { return static_cast<TMvPaintBoxCrvTime*>(FMvPaintBoxCrvOszi.data()); }
TMvPaintBoxCrvFFT* TFormVisu::FFTBox() const { return static_cast<TMvPaintBoxCrvFFT*>(FMvPaintBoxCrvFFT.data()); }
TMvPaintBoxHarm* TFormVisu::HrmBox() const { return static_cast<TMvPaintBoxHarm*>(FMvPaintHrm.data()); }
TMvPaintBoxVecDiag* TFormVisu::VectBox() const { return static_cast<TMvPaintBoxVecDiag*>(FMvPaintVect.data()); }
TMvPaintBoxLoadFlow* TFormVisu::LoadBox() const { return static_cast<TMvPaintBoxLoadFlow*>(FMvPaintLoad.data()); }

// At most one of the two exists, because going back deletes both, so the order of the test does
// not matter. Without a curve display the result is null, and callers have to check it.
TMvPaintBoxCrvFFT* TFormVisu::CurveBox() const
{
    if (TMvPaintBoxCrvTime* t = OsziBox()) return t;
    return FFTBox();
}

// Turns the checked channels into curves numbered without gaps, and FOsziArrNumbers keeps the way
// back from curve to channel. With U1, U3 and I1 checked it holds 0, 2 and 7, the box gets three
// curves, and FOsziArr has one value for each. With nothing checked there are no curves at all.
void TFormVisu::SelectOsciValues(TMvPaintBoxCrvFFT& Box)
{
    FOsziArrNumbers.clear();
    std::vector<TYBaseRec> recs;
    for (size_t k = 0; k < ColorButtons.size(); ++k) {
        if (!ColorButtons[k]->isChecked()) continue;
        const TOsziChannel& c = COsziChannels[k];
        recs.push_back(TYBaseRec::BaseRect(c.Sym, c.Grp, c.Unt, ba_));
        FOsziArrNumbers.push_back(int32_t(k));
    }
    Box.SetCrvCnt(int32_t(FOsziArrNumbers.size()));
    FOsziArr.assign(FOsziArrNumbers.size(), 0.0f);
    for (size_t i = 0; i < recs.size(); ++i) Box.SetBaseRec(int32_t(i), recs[i]);
}

// Walks the buttons in the same order as SelectOsciValues, so n is the curve's number, while the
// colour comes from the channel's. With only U1 and U3 checked, curve 1 gets ColArr[2], and U3
// keeps its colour whatever else is switched off.
void TFormVisu::SetColumnColors(TMvPaintBoxCrvFFT& Box)
{
    int32_t n = 0;
    for (QPushButton* b : ColorButtons)
        if (b->isChecked()) Box.SetLnColor(n++, ColArr[size_t(b->property("Tag").toInt())]);
}

// Unchecking a channel moves the later ones to lower curve numbers, so the colours have to be set
// again after the selection.
void TFormVisu::ColButtonClick()
{
    TMvPaintBoxCrvFFT* box = CurveBox();
    if (!box) return;
    SelectOsciValues(*box);
    SetColumnColors(*box);
    FAutoScl = true;
}

// The base class goes first, then the button icons and the curves of an open box follow from the
// same ColArr, so that bar and picture agree.
void TFormVisu::UpdateMIColor()
{
    TFormBasic::UpdateMIColor();
    for (size_t k = 0; k < ColorButtons.size(); ++k) {
        QPixmap img(12, 12);
        img.fill(QColor::fromRgba(ColArr[k]));
        ColorButtons[k]->setIcon(QIcon(img));
        ColorButtons[k]->setProperty("imgCol", QColor::fromRgba(ColArr[k]));
    }
    if (TMvPaintBoxCrvFFT* box = CurveBox()) SetColumnColors(*box);
}

void TFormVisu::CurvePopup(QAction* Act)
{
    TMvPaintBoxCrvFFT* box = CurveBox();
    // Handled before the test for a box, as CopyImgToClip gets the action and not the curve box.
    if (Act == actCopyImage) {
        CopyImgToClip(Act);
        return;
    }
    if (!box) return;
    if (Act == actAutoScale) {
        box->AutoScaleAll();
    } else if (Act == actStack) {
        // Steps through the three stack modes in a ring: 0, 1, 2 and back to 0.
        box->SetStack(MvFMPaintBox::TStackTyp((int(box->Stack()) + 1) % 3));
    } else if (Act == actCopyData) {
        std::vector<std::string> lines;
        // If the box has nothing to give, the clipboard keeps its present content.
        if (box->CopyToClip(lines)) {
            TClipLst clip;
            for (auto& s : lines) clip.Add(s);
            clip.CopyToClip();
        }
    }
    ScrollBoxOszi->update();
    box->Changed();
}

void TFormVisu::tbFFTZoomChangeing()
{
    // Only a change by the user reaches the box; one made by code, marked by the tag, is already
    // known there. The steps run from 1 to 20, so they fit into int8_t.
    if (tbZoom->property("Tag").toInt() != 0) return;
    if (TMvPaintBoxCrvFFT* b = FFTBox()) b->ZoomFFT(int8_t(tbZoom->value()));
}

void TFormVisu::tbFFTZoomTracking()
{
    // A change made by the box itself (mouse wheel) keeps its tag for the change handler.
    const QVariant tag = tbZoom->property("Tag");
    tbZoom->setProperty("Tag", 1);
    // sliderPosition() is where the handle stands during a drag, which value() need not follow if
    // the slider's tracking is off.
    txtZoomPerc->setText(QString::fromStdString(TMvPaintBoxCrvFFT::ZoomText(tbZoom->sliderPosition())));
    tbZoom->setProperty("Tag", tag);
}

// The order matters. Clearing FDisplayActive ends the chain of display pictures, and the watchdog
// stops before the stream so that it cannot take the silence for a fault and restart it.
// ValuesLive runs while the fields and boxes still exist, and the back action is released at the
// end so that a new display can open.
void TFormVisu::actMenuBackExecute()
{
    if (TabCtrlStream->currentWidget() == TabItmStart) return;
    setUpdatesEnabled(false);
    FDisplayActive = false;
    lytTrackZoom->hide();
    StopWatchdog();
    StopStreamProc();
    ValuesLive();
    FreeBoxes();
    TabCtrlStream->setCurrentWidget(TabItmStart);
    actMenuBack->setEnabled(false);
    LytColors->hide();
    setUpdatesEnabled(true);
}

void TFormVisu::StartStreamProc()
{
    // FLastStream is a deadline in the future, whereas FLastValues is a past moment. Both are set
    // anew here, so that time spent on the start page does not count as silence of the new stream.
    FLastStream = FLoop.Now() + std::chrono::seconds(10);
    FLastValues = FLoop.Now();
    FStreamRestarted = false;
    StartWatchdog();
    // The limit itself still gets the plain stream: 0x020101FF is not above it, 0x02010200 is the
    // first number that is.
    if (FStrucInf.NovaDataObj == tc_t_1 && FComUnit && FComUnit->Revision() > CBinaryFirmware)
        StartStreamWithBinary(this, FStrucInf.NovaDataObj);
    else
        StartStream(this, FStrucInf.NovaDataObj);
}

void TFormVisu::StopStreamProc()
{
    // With no active stream nothing is sent, so this can be called from any display and at
    // shutdown.
    if (FComUnit && FComUnit->StreamRec().Active) StopStream(this);
}

void TFormVisu::StartWatchdog()
{
    // A timer number of 0 means that none runs. Opening a second display without going back
    // therefore keeps the one timer instead of adding another.
    if (FDispTimer) return;
    std::weak_ptr<bool> alive = FVisuAlive;
    FDispTimer = FLoop.StartTimer(1000, [this, alive] {
        // Both tests count: the lock fails when the form is gone, and the flag is false from the
        // start of FormDestroy on.
        if (auto a = alive.lock(); a && *a) tmrDispTimer();
    });
}

void TFormVisu::StopWatchdog()
{
    // The number is cleared as it is handed over, so a second stop does nothing and StartWatchdog
    // can start anew.
    if (FDispTimer) FLoop.StopTimer(std::exchange(FDispTimer, 0));
}

// The watchdog of a stalled stream: a value block that stops inside its first bytes, or never
// comes, leaves no transfer for the unit's own time-out to watch; 10 s without a value block
// restart it. Beside the binary inputs' stream, whose blocks keep coming while the values stand,
// frames are always on their way and requests in the list: neither says that a value block (of
// one-second values, whole in a moment) is coming, so only the value blocks' time counts there.
void TFormVisu::tmrDispTimer()
{
    if (!FComUnit) return;
    TComUnit& u = *FComUnit;
    // Without a connection there is nothing to restart, so the watchdog ends itself here; the next
    // StartStreamProc starts it again.
    if (!u.IsConnected()) {
        LogCallBack(this, "Connection lost");
        StopWatchdog();
        return;
    }
    const bool late = !u.THreadExcept() && FLoop.Now() > FLastStream;
    // Requests still waiting to be sent speak for traffic under way, so a plain stream is not
    // restarted until the list is empty and the transfer has timed out.
    const bool quiet = u.CountSendLst() == 0 && u.TransferTimeout();
    if (FDisplayActive) {
        if (late && u.CountSendLst() == 0) GetNewDisplayImage(this);
        return;
    }
    if (StreamRunning() && late && !u.ShutingDown() && (u.StreamRec().WithBinary || quiet)) {
        LogCallBack(this, "Trying to restart Stream");
        // The unit's search stops the stream and starts it again, the binary inputs with it: a
        // second stop and start from here would leave the device a stream no one asks for.
        u.GiveUpAnswer();
        u.StreamErrorsSearch();
        // The restarted stream gets a full 10 s of its own; otherwise the next tick, a second
        // later, would restart it again.
        FLastStream = FLoop.Now() + std::chrono::seconds(10);
        FStreamRestarted = true;
    }
    // Values that stand look like live ones: after a few seconds without a block the page says so.
    const int64_t quietFor = MvSecondsBetween(FLastValues, FLoop.Now());
    if (StreamRunning() && quietFor >= CValuesLateSeconds) ShowValuesLate(quietFor);
}

// The watchdog calls this on each tick while values are late. The text with its count of seconds
// is renewed every time, but the fields and boxes are greyed only at the first call, which
// FValuesLate marks.
void TFormVisu::ShowValuesLate(int64_t Seconds)
{
    std::string text = fmt::format("Seit {} s keine neuen Werte: die angezeigten Werte sind veraltet.", Seconds);
    if (FStreamRestarted) text += " Der Datenstrom wird neu gestartet …";
    lblValuesLate->setText(ToQ(text));
    lblValuesLate->setToolTip(lblValuesLate->text());
    lblValuesLate->show();
    if (FValuesLate) return;
    FValuesLate = true;
    for (QLineEdit* e : FPanelEdits) e->setEnabled(false);
    // The slots hold plain widgets, so the cast both finds the paint box and passes over empty
    // slots, for which it gives null.
    for (QPointer<QWidget>* b : {&FMvPaintBoxCrvOszi, &FMvPaintBoxCrvFFT, &FMvPaintVect, &FMvPaintHrm, &FMvPaintLoad,
                                 &FMvPaintBoxCrvTime})
        if (auto* box = dynamic_cast<MvFMPaintBox::TMvPaintBox*>(b->data())) box->SetStale(true);
}

// Takes back what ShowValuesLate did and leaves early if nothing was marked, so it costs little
// when called often. The restart note is cleared in either case, so that a later warning does not
// mention an old restart.
void TFormVisu::ValuesLive()
{
    FStreamRestarted = false;
    if (!FValuesLate) return;
    FValuesLate = false;
    lblValuesLate->hide();
    lblValuesLate->clear();
    // a lost link keeps its marks: what comes after it is a new session's
    if (lblLinkLost->isVisible()) return;
    for (QLineEdit* e : FPanelEdits) e->setEnabled(true);
    for (QPointer<QWidget>* b : {&FMvPaintBoxCrvOszi, &FMvPaintBoxCrvFFT, &FMvPaintVect, &FMvPaintHrm, &FMvPaintLoad,
                                 &FMvPaintBoxCrvTime})
        if (auto* box = dynamic_cast<MvFMPaintBox::TMvPaintBox*>(b->data())) box->SetStale(false);
}

// =============================================================================================
// Device display and trigger

void TFormVisu::SetDevImage(const QImage& Value)
{
    // One picture serves two places: the label on the display page scales it to its own size, and
    // the start page's button shows it as an icon.
    const QPixmap pm = QPixmap::fromImage(Value);
    imgDev->setPixmap(pm);
    btnDisplay->setIcon(QIcon(pm));
}

void TFormVisu::btnTriggerClick()
{
    // The click is answered in the status line in either case, since the trigger itself changes
    // nothing on this page.
    if (!FComUnit || !FComUnit->IsConnected()) {
        LabSBar->setText(QStringLiteral("Software Trigger: keine Verbindung zum Gerät"));
        return;
    }
    // The device's answer says whether it recorded; another Lua answer awaited keeps its turn.
    if (!FComUnit->TmpLUACallBack) {
        std::weak_ptr<bool> alive = FVisuAlive;
        // Set before the command goes out, so that the answer finds its receiver. If another
        // answer is awaited, the trigger is sent all the same, but the status line then only says
        // that it was sent, as its result is not followed.
        FComUnit->TmpLUACallBack = [this, alive](const std::string& text) {
            if (auto a = alive.lock(); !a || !*a) return;
            TriggerAnswered(FComUnit && FComUnit->LuaAnswerOk(), text);
        };
        LabSBar->setText(QStringLiteral("Software Trigger gesendet …"));
    } else {
        LabSBar->setText(QStringLiteral("Software Trigger gesendet"));
    }
    SendCommandToCom("CCC_LUA_COMMAND", 6, 1, 0, "mv.triggerRec()", true);
}

void TFormVisu::TriggerAnswered(bool Ok, const std::string& Text)
{
    // The time is the PC's and carries SClockPC to say so, because the paint boxes of this form
    // are labelled with the device's clock.
    const QString at = QTime::currentTime().toString(QStringLiteral("HH:mm:ss ")) + QString::fromUtf8(SClockPC);
    if (Ok) {
        LabSBar->setText(QStringLiteral("Software Trigger ausgelöst (%1)").arg(at));
        return;
    }
    LabSBar->setText(QStringLiteral("Software Trigger abgelehnt (%1)").arg(at));
    DisplayMessage("Das Gerät hat den Software Trigger abgelehnt:\r\n\r\n" + TrimRight(Text), mtWarning, nullptr, mbOK, mbOK);
}

// Starts the picture chain: a request here, SetNewDisplayImage when the picture comes, a pause,
// then GetNewDispThread with the next request. No value stream is started, so the chain carries
// itself until FDisplayActive falls.
void TFormVisu::btnDisplayClick()
{
    if (actMenuBack->isEnabled()) return;
    actMenuBack->setEnabled(true);
    FDisplayActive = true;
    GetNewDisplayImage(this);
    FLastStream = FLoop.Now() + std::chrono::seconds(1);
    TabCtrlStream->setCurrentWidget(TabItmDisp);
}

void TFormVisu::SetNewDisplayImage(TSender, const std::vector<uint8_t>& imgStr)
{
    FLastStream = FLoop.Now() + std::chrono::seconds(1);
    QImage img;
    // A picture that is empty or cannot be read leaves the last good one standing. The text
    // appears only if there has been none so far.
    if (!imgStr.empty() && img.loadFromData(imgStr.data(), int(imgStr.size()))) {
        imgDisp->setPixmap(QPixmap::fromImage(img));
    } else if (imgDisp->pixmap().isNull()) {
        // An empty picture would leave a black field whose keys seem dead.
        imgDisp->setText(QString::fromUtf8(SVisuNoDisplay));
    }
    // The pause between two pictures waits on the loop, never on this thread.
    std::weak_ptr<bool> alive = FVisuAlive;
    // Scheduled after a bad picture too, so one failure does not end the chain. The pause of 500
    // ms keeps it to two requests a second at most.
    FLoop.PostDelayed(500, [this, alive] {
        if (auto a = alive.lock(); a && *a) GetNewDispThread();
    });
}

void TFormVisu::GetNewDispThread()
{
    // The display may have been left during the pause; the chain then ends here.
    if (FDisplayActive) GetNewDisplayImage(this);
}

void TFormVisu::KeyRect(TBtnControlDevice Btn)
{
    ControlDevice(this, Btn);
    static constexpr const char* CKeyNames[] = {"◀", "▶", "▲", "▼", "OK"};
    // The name is picked by the enum's number, so the order of CKeyNames has to follow that of
    // TBtnControlDevice: left, right, top, down, enter.
    LabSBar->setText(QStringLiteral("Taste %1 an das Gerät gesendet").arg(QString::fromUtf8(CKeyNames[static_cast<int>(Btn)])));
}

// Key is passed by reference, so the base class goes first and may change it. On the display page
// the arrows and Enter then click the buttons on screen, which gives the same command and the same
// status text as the mouse.
void TFormVisu::NewOnKeyDown(QObject* Sender, int& Key, QChar& KeyChar, Qt::KeyboardModifiers Shift)
{
    TFormBasic::NewOnKeyDown(Sender, Key, KeyChar, Shift);
    if (TabCtrlStream->currentWidget() != TabItmDisp) return;
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: rctnglCenter->click(); break;
    case Qt::Key_Left: rctnglLeft->click(); break;
    case Qt::Key_Up: rctngltop->click(); break;
    case Qt::Key_Right: rctnglRight->click(); break;
    case Qt::Key_Down: rctnglbot->click(); break;
    default: break;
    }
}

// =============================================================================================
// Connection

void TFormVisu::ConnEst(TSender Sender, bool Connected)
{
    TFormBasic::ConnEst(Sender, Connected);
    if (Connected) {
        // a new session: what comes now is live again
        lblLinkLost->hide();
        // This alone is not enough after a lost link: LinkLost clears FValuesLate, so ValuesLive
        // returns early. The fields and boxes are therefore freed from their marks again in the
        // lines that follow. The red line has to be hidden before the call, as ValuesLive keeps
        // the marks while it is visible.
        ValuesLive();
        for (QLineEdit* e : FPanelEdits) e->setEnabled(true);
        for (QPointer<QWidget>* b : {&FMvPaintBoxCrvOszi, &FMvPaintBoxCrvFFT, &FMvPaintVect, &FMvPaintHrm, &FMvPaintLoad,
                                     &FMvPaintBoxCrvTime})
            if (auto* box = dynamic_cast<MvFMPaintBox::TMvPaintBox*>(b->data())) box->SetStale(false);
    }
    // setChecked does not send clicked, so an open curve box keeps its curves; the full selection
    // takes effect with the next box.
    for (QPushButton* b : ColorButtons) b->setChecked(true);
    const bool net = FTCPComUnit != nullptr;
    // Oscillogram and spectrum are offered only when the device is reached over the network unit.
    btnOsci->setVisible(net);
    btnFFT->setVisible(net);
    const TDevType t = FComUnit ? FComUnit->DevType() : devtypNone;
    btnDisplay->setVisible(t == devtypNova || t == devtypNovaTovik);
    const bool ir = FComUnit && FComUnit->Rev().VerNum >= 2;
    btnIR->setVisible(ir);
    // After the loop above, which has checked every button. A hidden but checked IR would still
    // count as a curve in SelectOsciValues.
    btnIR->setChecked(ir);
}

void TFormVisu::LinkLost()
{
    // The last values stay for reading, marked as old: greyed fields, captions that say so.
    ShowLinkLost(lblLinkLost);
    // the red line says it all now
    lblValuesLate->hide();
    // The marks set below now belong to the lost link and not to late values, so a late block
    // cannot clear them through ValuesLive; only ConnEst does.
    FValuesLate = FStreamRestarted = false;
    for (QLineEdit* e : FPanelEdits) e->setEnabled(false);
    for (QPointer<QWidget>* b : {&FMvPaintBoxCrvOszi, &FMvPaintBoxCrvFFT, &FMvPaintVect, &FMvPaintHrm, &FMvPaintLoad,
                                 &FMvPaintBoxCrvTime})
        if (auto* box = dynamic_cast<MvFMPaintBox::TMvPaintBox*>(b->data())) box->SetStale(true);
}

void TFormVisu::PrepareShutdown()
{
    TFormBasic::PrepareShutdown();
    // Before the stream is stopped, or a tick could take the silence for a stall and start it
    // again.
    StopWatchdog();
    FDisplayActive = false;
    StopStreamProc();
}

void TFormVisu::SetBinary(TSender, uint32_t BinCnt, const std::vector<uint8_t>& BinStatus)
{
    // The smallest of the reported count, the bytes received and the eight circles, so neither
    // list is read past its end. A count of 2 with 8 bytes sets BI1 and BI2 only, and the other
    // circles keep their colour.
    const size_t n = std::min<size_t>({BinCnt, BinStatus.size(), cirBI.size()});
    for (size_t k = 0; k < n; ++k) cirBI[k]->SetFill(BinStatus[k] != 0 ? CBinOn : CBinOff);
}

} // namespace mv

#include "moc_NovaVisu.cpp"
