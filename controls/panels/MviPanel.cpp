/*
 * Provides what the device panels have in common: the text format of their command lines, their
 * link to the host and the creation of their child controls. A panel builds lines with its own
 * handle and passes them on through Request; the answers come back by handle through SetValueByHdl
 * of the derived class. The host connects itself through the On... callbacks, and those used here
 * are tested before the call, so a panel also works without them. The factory methods give most
 * controls the global font colour, use the panel as parent when none is given, and leave ownership
 * to Qt's parent-child tree.
 */
#include "MviPanel.h"

#include "MviFSpinEdit.h"
#include "MviPanelAlign.h"
#include "MviParaWidgets.h"
#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "MvUiMisc.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QToolButton>

#include <fmt/format.h>

#include <charconv>
#include <chrono>

namespace mv {

namespace mv_panel_detail {

// A decimal number of up to 20 digits before `;`, without sign or blanks.
bool ParseDecField(std::string_view s, size_t& pos, uint64_t& out)
{
    // Reads from pos up to the next ";" and moves pos behind it on success only. In "12;0;x" the
    // first call yields 12 and leaves pos at 3, the second yields 0 and leaves it at 5.
    const size_t semi = s.find(';', pos);
    if (semi == std::string_view::npos || semi == pos) return false;
    const char* b = s.data() + pos;
    const char* e = s.data() + semi;
    auto [p, ec] = std::from_chars(b, e, out);
    // p != e rejects trailing characters as in "12a"; ec catches a field without a leading digit
    // and a number beyond 64 bits.
    if (ec != std::errc() || p != e) return false;
    pos = semi + 1;
    return true;
}

} // namespace mv_panel_detail

uint32_t DevCmdKind(uint16_t kind, uint16_t index)
{
    // Kind 1 with index 2 gives 0x20001, that is 131073; TDevCmdLine::KindProper and Index take it
    // apart again.
    return (static_cast<uint32_t>(index) << 16) | kind;
}

std::string DevCmdLine(uint64_t handle, uint32_t kind, std::string_view payload)
{
    // The payload goes in unchecked. It may hold ";", but a CR or LF in it makes a line that
    // ParseDevCmdLine refuses.
    return fmt::format("{};{};{}", handle, kind, payload);
}

bool ParseDevCmdLine(std::string_view text, TDevCmdLine& line)
{
    if (text.find_first_of("\r\n") != std::string_view::npos) return false;
    size_t pos = 0;
    // Both numbers are parsed into locals, so a failure in the second field leaves the caller's
    // line as it was. "5;65537;A;B" gives handle 5, kind 1 with index 1, and the payload "A;B".
    uint64_t h = 0, k = 0;
    if (!mv_panel_detail::ParseDecField(text, pos, h)) return false;
    // The kind is read as 64 bits and checked before the cast, which would otherwise cut a larger
    // number silently.
    if (!mv_panel_detail::ParseDecField(text, pos, k) || k > UINT32_MAX) return false;
    line.Handle = h;
    line.Kind = static_cast<uint32_t>(k);
    line.Payload = std::string(text.substr(pos));
    return true;
}

std::vector<std::string> SplitDevCmdText(std::string_view text)
{
    std::vector<std::string> out;
    size_t start = 0;
    // Only the pair CR LF separates; a lone CR or LF stays in its line. After a final CR LF start
    // equals the text size, which substr still accepts, and the empty rest is dropped. "a", CR LF,
    // CR LF, "b", CR LF gives "a" and "b".
    while (start <= text.size()) {
        const size_t end = text.find("\r\n", start);
        const std::string_view part = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!part.empty()) out.emplace_back(part);
        if (end == std::string_view::npos) break;
        start = end + 2;
    }
    return out;
}

std::vector<std::string> SplitPanelText(std::string_view text, std::string_view sep)
{
    std::vector<std::string> out;
    size_t start = 0;
    // The result has at least one part: empty text gives one empty string, and "a;;b" split at ";"
    // gives "a", "" and "b". The separator must not be empty, because start would then never
    // advance and the loop would not end.
    for (;;) {
        const size_t end = text.find(sep, start);
        out.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + sep.size();
    }
    return out;
}

std::vector<std::string> SplitDevAnswer(std::string_view answer)
{
    // Empty answers are kept, unlike in SplitDevCmdText, so that each answer keeps its position in
    // the list.
    return SplitPanelText(answer, CParaCrLf);
}

bool IsPanelModuleName(std::string_view name)
{
    if (name.empty()) return false;
    for (const char c : name) {
        // The ranges are compared directly instead of with isalnum, so the result does not depend
        // on the locale and bytes outside ASCII are refused.
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string PanelReadLine(uint64_t handle, std::string_view rc)
{
    return DevCmdLine(handle, 0, rc);
}

std::string PanelReadTail(bool force, std::string_view readText)
{
    // The line break is added only together with a read text, so a write text does not end in a
    // bare separator.
    if (force || readText.empty()) return {};
    return std::string(CParaCrLf) + std::string(readText);
}

std::string PanelDevHint(std::string_view className, std::string_view sect, std::string_view ident)
{
    return fmt::format("{};{};{}", className, sect, ident);
}

TMviPanel::TMviPanel(QWidget* parent) : QFrame(parent), Handle(NewParaHandle())
{
}

TMviPanel::~TMviPanel() = default;

std::string TMviPanel::GetPrintStr() const
{
    return FCaption;
}

std::string TMviPanel::GetMGDesign(int32_t ID) const
{
    TMessRec rec;
    // The event takes a non-const sender, hence the cast. Without a handler or a matching message
    // the caller gets a visible substitute such as "ERROR_17" for ID 17.
    if (OnGetMessPtr && OnGetMessPtr(const_cast<TMviPanel*>(this), static_cast<uint32_t>(ID), FMvVirtuVer, rec)) return rec.Design;
    return fmt::format("{}_{}", "ERROR", ID);
}

void TMviPanel::Error(std::string_view AErr, const std::vector<std::string>& Args, TColor Col) const
{
    // The text and its arguments go out separately; placeholders such as "%s" are not filled in
    // here.
    if (OnError) OnError(this, ClassNameOf(*this), std::string(AErr), Args, Col);
}

void TMviPanel::SetDevelop(bool V)
{
    if (V == FDevelop) return;
    FDevelop = V;
    // GeneHint may depend on FDevelop, as in TMviPanPict, so the tool tip is rebuilt after the
    // switch.
    setToolTip(QString::fromStdString(GeneHint()));
}

void TMviPanel::SetCaption(std::string c)
{
    FCaption = std::move(c);
    // paintEvent draws the caption, so a new text shows only after a repaint.
    update();
}

bool TMviPanel::Request(const std::string& text)
{
    // An empty text is not sent, so a caller can pass on the empty result of GetWriteCmd directly;
    // false then means that nothing went out.
    if (!OnReqData || text.empty()) return false;
    OnReqData(this, StatKenn, text, TabSheet);
    return true;
}

void TMviPanel::PostMainMessage(TDataClass cls)
{
    // The target handle and the class are copied now, so a later change of MainHdl does not
    // redirect a message already queued. Because the call is bound to this panel, Qt drops it if
    // the panel is destroyed first.
    const quint64 main = MainHdl;
    const qint64 ord = static_cast<qint64>(cls);
    QMetaObject::invokeMethod(
        this, [this, main, ord] { Q_EMIT MainMessage(main, CMviPanelNotifyMsg, 0, ord); }, Qt::QueuedConnection);
}

bool TMviPanel::AskYesNo(const std::string& question)
{
    if (OnAskYesNo) return OnAskYesNo(question);
    // Closing the box without an answer counts as No, since only the Yes button gives true.
    return QMessageBox::warning(this, QString(), QString::fromStdString(question), QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

double TMviPanel::Now() const
{
    if (NowSecs) return NowSecs();
    // The steady clock has no fixed starting point, so only differences between two calls mean
    // anything. NowSecs must likewise return seconds, not milliseconds.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void TMviPanel::SetColours(TColor font, TColor back, bool withBack)
{
    // Starting from the current palette keeps the roles not set here. Without withBack the
    // background stays as it was, including one set by an earlier call.
    QPalette p = palette();
    p.setColor(QPalette::WindowText, ToQColor(font));
    p.setColor(QPalette::ButtonText, ToQColor(font));
    p.setColor(QPalette::Text, ToQColor(font));
    if (withBack) {
        p.setColor(QPalette::Window, ToQColor(back));
        p.setColor(QPalette::Button, ToQColor(back));
        // A child widget does not paint its Window colour by itself unless auto fill is on.
        setAutoFillBackground(true);
    }
    setPalette(p);
}

void TMviPanel::paintEvent(QPaintEvent* e)
{
    // The frame is drawn first so that the caption lies on top of it.
    QFrame::paintEvent(e);
    if (FCaption.empty()) return;
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(contentsRect(), Qt::AlignCenter | Qt::TextWordWrap, QString::fromStdString(FCaption));
}

// --- factory

namespace mv_panel_detail {

void PanelChildFont(QWidget& w)
{
    // The colour is read once, at creation; a later change of StyleFontCol does not reach existing
    // controls.
    QPalette p = w.palette();
    p.setColor(QPalette::WindowText, ToQColor(FGlobal.StyleFontCol));
    p.setColor(QPalette::ButtonText, ToQColor(FGlobal.StyleFontCol));
    p.setColor(QPalette::Text, ToQColor(FGlobal.StyleFontCol));
    w.setPalette(p);
}

} // namespace mv_panel_detail

QLabel* TMviPanel::CreateLabProp(QWidget* parent, QWidget* focus, Qt::Alignment align, int left, int top,
                                 const std::string& caption)
{
    auto* l = new QLabel(QString::fromStdString(caption), parent ? parent : this);
    l->setAlignment(align);
    l->move(left, top);
    l->setContentsMargins(0, 10, 0, 0);
    // With a buddy set, a shortcut marked by "&" in the caption moves the focus to that control.
    if (focus) l->setBuddy(focus);
    return l;
}

QLineEdit* TMviPanel::CreateEditProper(QWidget* parent, int left, int top, int width)
{
    auto* e = new QLineEdit(parent ? parent : this);
    mv_panel_detail::PanelChildFont(*e);
    e->move(left, top);
    // A width of 0 keeps the default size; the other factory methods treat 0 in a similar way.
    if (width != 0) e->resize(width, e->height());
    return e;
}

QCheckBox* TMviPanel::CreateChkProper(QWidget* parent, int left, int top, int width, const std::string& caption,
                                      std::function<void()> onClick)
{
    auto* c = new QCheckBox(QString::fromStdString(caption), parent ? parent : this);
    mv_panel_detail::PanelChildFont(*c);
    c->move(left, top);
    if (width != 0) c->resize(width, c->sizeHint().height());
    // clicked reports user clicks only, so setChecked from code does not run onClick.
    if (onClick) QObject::connect(c, &QCheckBox::clicked, c, [f = std::move(onClick)] { f(); });
    return c;
}

QToolButton* TMviPanel::CreateBtnProper(QWidget* parent, const std::string& caption, int image, bool offline,
                                        QMenu* menu, std::function<void()> onClick)
{
    (void)image;  // the host's image lists are not part of these panels
    auto* b = new QToolButton(parent ? parent : this);
    mv_panel_detail::PanelChildFont(*b);
    b->setText(QString::fromStdString(caption));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    constexpr int defaultWidth = 75;
    const int textWidth = QFontMetrics(font()).horizontalAdvance(b->text());
    // The text counts for at most 75 px: a 50 px text gives a 90 px button, a 120 px text 115 px,
    // and a menu adds another 40.
    int w = std::min(textWidth, defaultWidth) + 40;
    if (menu) {
        w += 40;
        b->setMenu(menu);
        // Only the arrow part opens the menu; the button itself still emits clicked and so runs
        // onClick.
        b->setPopupMode(QToolButton::MenuButtonPopup);
    }
    b->setFixedWidth(w);
    b->setEnabled(!offline);
    if (onClick) QObject::connect(b, &QToolButton::clicked, b, [f = std::move(onClick)] { f(); });
    return b;
}

QMenu* TMviPanel::CreatePopUpProper(const std::vector<TImgCapHint>& items, std::function<void(int tag)> onClick)
{
    auto* m = new QMenu(this);
    for (size_t i = 0; i < items.size(); ++i) {
        // Separators use up a position too: "Open", "-", "Close" get the tags 0, 1 and 2.
        // Inserting an entry therefore shifts the tags of the entries behind it.
        QAction* a = items[i].Cap == "-" ? m->addSeparator() : m->addAction(QString::fromStdString(items[i].Cap));
        a->setData(static_cast<int>(i));
        a->setToolTip(QString::fromStdString(items[i].Hin));
        // onClick is copied, not moved, because each item needs its own callable.
        if (onClick) QObject::connect(a, &QAction::triggered, m, [onClick, i] { onClick(static_cast<int>(i)); });
    }
    return m;
}

QAction* TMviPanel::PopUpItem(QMenu* menu, int tag)
{
    for (QAction* a : menu->actions())
        if (a->data().toInt() == tag) return a;
    return nullptr;
}

TMviFSpinEdit* TMviPanel::CreateSpinProper(QWidget* parent, int width, std::function<void()> onChange)
{
    auto* s = new TMviFSpinEdit(parent ? parent : this);
    mv_panel_detail::PanelChildFont(*s);
    s->setAlignment(Qt::AlignLeft);
    s->setContentsMargins(0, 10, 0, 0);
    if (width != 0) s->resize(width, s->height());
    s->setToolTip(QString());
    // textChanged also fires when code sets the text, unlike the clicked and activated signals
    // used for the other controls, so onChange must expect calls without user input.
    if (onChange) QObject::connect(s, &QLineEdit::textChanged, s, [f = std::move(onChange)] { f(); });
    return s;
}

QFrame* TMviPanel::CreatePanelProp(QWidget* parent, int width)
{
    auto* f = new QFrame(parent ? parent : this);
    mv_panel_detail::PanelChildFont(*f);
    if (width != 0) f->resize(width, f->height());
    return f;
}

QGroupBox* TMviPanel::CreateGrpBoxProper(QWidget* parent, int widthOrHeight, bool vertical, int textId)
{
    auto* g = new QGroupBox(parent ? parent : this);
    mv_panel_detail::PanelChildFont(*g);
    if (widthOrHeight != 0) {
        // The one size is the height if vertical is set, otherwise the width; the other dimension
        // stays.
        if (vertical) g->resize(g->width(), widthOrHeight);
        else g->resize(widthOrHeight, g->height());
    }
    // The title is fetched once, now, so OnStrById must be assigned before the control is created
    // or the title stays empty.
    if (OnStrById) g->setTitle(QString::fromStdString(OnStrById(this, textId)));
    return g;
}

QComboBox* TMviPanel::CreateComboProper(QWidget* parent, int left, int top, int width,
                                        const std::vector<std::string>& items, std::function<void(int)> onCloseUp)
{
    auto* c = new QComboBox(parent ? parent : this);
    mv_panel_detail::PanelChildFont(*c);
    c->move(left, top);
    if (width != 0) c->resize(width, c->sizeHint().height());
    for (const auto& s : items) c->addItem(QString::fromStdString(s));
    if (!items.empty()) c->setCurrentIndex(0);
    // activated reports a user's choice only. Code that calls setCurrentIndex has to do the
    // follow-up work itself, as TMviPanPict::ReadFromIni does with ComboWireChange.
    if (onCloseUp) QObject::connect(c, &QComboBox::activated, c, [f = std::move(onCloseUp)](int i) { f(i); });
    return c;
}

QFrame* TMviPanel::CreatePanelProp(QWidget* parent, TAlign align, Qt::Alignment textAlign, int widthOrHeight)
{
    QWidget* par = parent ? parent : this;
    auto* f = new QFrame(par);
    mv_panel_detail::PanelChildFont(*f);
    // A plain QFrame shows no text, so the alignment is only kept as a property for later reading.
    f->setProperty("textAlignment", static_cast<int>(textAlign));
    const bool side = align == alLeft || align == alRight;
    int extent = widthOrHeight;
    // At the top or bottom a size of 0 means one and a half times the frame's height, for example
    // 45 for 30; at the left or right it keeps the default width.
    if (!side && extent == 0) extent = f->height() * 3 / 2;
    if (side && extent != 0) f->resize(extent, f->height());
    if (!side) f->resize(f->width(), extent);
    PanelAlignChild(par, f, align, extent);
    return f;
}

QGroupBox* TMviPanel::CreateGrpBoxProper(QWidget* parent, TAlign align, int widthOrHeight, int textId)
{
    QWidget* par = parent ? parent : this;
    // The docking side decides what the size means: the width for left and right, the height
    // otherwise.
    QGroupBox* g = CreateGrpBoxProper(par, widthOrHeight, !(align == alLeft || align == alRight), textId);
    PanelAlignChild(par, g, align, widthOrHeight);
    return g;
}

TMvUpDown* TMviPanel::CreateUDProper(QWidget* parent, QLineEdit* assoc, int min, int max, int inc, int pos,
                                     Qt::Orientation orientation)
{
    auto* u = new TMvUpDown(parent ? parent : this);
    // Range and increment go in before the position, so the start value meets the limits that
    // apply to it.
    u->SetMin(min);
    u->SetMax(max);
    u->SetIncrement(inc);
    if (assoc) u->SetAssociate(assoc);
    u->SetPosition(pos);
    u->setProperty("orientation", static_cast<int>(orientation));
    u->resize(2 * u->width(), u->height());
    return u;
}

QPushButton* TMviPanel::CreateBitBtnProper(QWidget* parent, int textId, int left, int top, std::function<void()> onClick)
{
    auto* b = new QPushButton(parent ? parent : this);
    mv_panel_detail::PanelChildFont(*b);
    b->move(left, top);
    if (OnStrById) b->setText(QString::fromStdString(OnStrById(this, textId)));
    if (onClick) QObject::connect(b, &QPushButton::clicked, b, [f = std::move(onClick)] { f(); });
    return b;
}

TPanelShape* TMviPanel::CreateShapeProper(QWidget* parent, int width)
{
    QWidget* par = parent ? parent : this;
    auto* s = new TPanelShape(par);
    s->setToolTip(QStringLiteral("Status recording"));
    if (width != 0) s->resize(width, s->height());
    PanelAlignChild(par, s, alLeft, width);
    return s;
}

QGroupBox* TMviPanel::CreateRadGrpProper(QWidget* parent, TAlign align, int left, int width, int textId)
{
    QWidget* par = parent ? parent : this;
    auto* g = new QGroupBox(par);
    mv_panel_detail::PanelChildFont(*g);
    g->setGeometry(left, g->y(), width != 0 ? width : g->width(), g->height());
    if (OnStrById) g->setTitle(QString::fromStdString(OnStrById(this, textId)));
    // width is an extent only when docked left or right; for the other sides 0 is passed on.
    PanelAlignChild(par, g, align, align == alLeft || align == alRight ? width : 0);
    return g;
}

QScrollArea* TMviPanel::CreateScrollBox(QWidget* parent, TAlign align, int leftOrTop, int widthOrHeight)
{
    (void)parent;  // the box sits in the panel itself
    auto* s = new QScrollArea(this);
    s->setWidgetResizable(true);
    // leftOrTop has an effect only for left or top docking with a nonzero size; otherwise it is
    // ignored.
    if (align == alLeft && widthOrHeight != 0) s->setGeometry(leftOrTop, s->y(), widthOrHeight, s->height());
    if (align == alTop && widthOrHeight != 0) s->setGeometry(s->x(), leftOrTop, s->width(), widthOrHeight);
    PanelAlignChild(this, s, align, widthOrHeight);
    return s;
}

TPanelSplitter* TMviPanel::CreateSplitProper(QWidget* parent, TAlign align, int position, std::function<void()> onMoved)
{
    QWidget* par = parent ? parent : this;
    auto* sp = new TPanelSplitter(par, align);
    QPalette p = sp->palette();
    p.setColor(QPalette::Window, QApplication::palette().color(QPalette::Inactive, QPalette::Highlight));
    sp->setPalette(p);
    sp->setAutoFillBackground(true);
    // A bar at the top or bottom is 5 px high with position as its y; for the other sides it is 5
    // px wide with position as its x.
    if (align == alTop || align == alBottom) sp->setGeometry(sp->x(), position, sp->width(), 5);
    else sp->setGeometry(position, sp->y(), 5, sp->height());
    sp->OnMoved = std::move(onMoved);
    PanelAlignChild(par, sp, align, 5);
    return sp;
}

TMviTabControl* TMviPanel::CreateTabCtrlProper(const std::vector<std::string>& titles, TPanelTabPos pos,
                                               TNewTabIdx onNewTabIdx)
{
    auto* t = new TMviTabControl(this);
    t->move(t->x(), 25);
    // pos indexes this table, so its order must follow TPanelTabPos: top, bottom, left, right.
    static constexpr QTabBar::Shape shapes[] = {QTabBar::RoundedNorth, QTabBar::RoundedSouth, QTabBar::RoundedWest,
                                                QTabBar::RoundedEast};
    t->TabBar()->setShape(shapes[pos]);
    t->OnNewTabIdx = std::move(onNewTabIdx);
    TMviTabCtrlStyle st;
    st.TabCount = static_cast<int32_t>(titles.size());
    // Each title is closed by ";", so {"A", "B"} becomes "A;B;" with a count of 2. A title must
    // not contain ";" itself.
    for (const auto& title : titles) st.TabTitle += title + ";";
    t->SetTabCtrlValues(st);
    // The tabs start disabled; whoever creates them has to enable them once they may be used.
    t->setEnabled(false);
    if (pos == tpTop) t->resize(t->width(), 25);
    else t->resize(25, t->height());
    PanelAlignChild(this, t, pos == tpTop ? alTop : alLeft, 25);
    return t;
}

QListWidget* TMviPanel::CreateListBoxProper(QWidget* parent, TAlign align, int widthOrHeight)
{
    (void)parent;  // the list sits in the panel itself
    auto* l = new QListWidget(this);
    if (widthOrHeight != 0) {
        // Left and right docking take the size as the width, the other sides as the height.
        if (align == alLeft || align == alRight) l->resize(widthOrHeight, l->height());
        else l->resize(l->width(), widthOrHeight);
    }
    PanelAlignChild(this, l, align, widthOrHeight);
    return l;
}

} // namespace mv

#include "moc_MviPanel.cpp"
