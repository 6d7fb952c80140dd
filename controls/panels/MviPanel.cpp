#include "MviPanel.h"

#include "MviFSpinEdit.h"
#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "MvUiMisc.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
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
    const size_t semi = s.find(';', pos);
    if (semi == std::string_view::npos || semi == pos) return false;
    const char* b = s.data() + pos;
    const char* e = s.data() + semi;
    auto [p, ec] = std::from_chars(b, e, out);
    if (ec != std::errc() || p != e) return false;
    pos = semi + 1;
    return true;
}

} // namespace mv_panel_detail

uint32_t DevCmdKind(uint16_t kind, uint16_t index)
{
    return (static_cast<uint32_t>(index) << 16) | kind;
}

std::string DevCmdLine(uint64_t handle, uint32_t kind, std::string_view payload)
{
    return fmt::format("{};{};{}", handle, kind, payload);
}

bool ParseDevCmdLine(std::string_view text, TDevCmdLine& line)
{
    if (text.find_first_of("\r\n") != std::string_view::npos) return false;
    size_t pos = 0;
    uint64_t h = 0, k = 0;
    if (!mv_panel_detail::ParseDecField(text, pos, h)) return false;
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
    return SplitPanelText(answer, CParaCrLf);
}

bool IsPanelModuleName(std::string_view name)
{
    if (name.empty()) return false;
    for (const char c : name) {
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
    if (OnGetMessPtr && OnGetMessPtr(const_cast<TMviPanel*>(this), static_cast<uint32_t>(ID), FMvVirtuVer, rec)) return rec.Design;
    return fmt::format("{}_{}", "ERROR", ID);
}

void TMviPanel::Error(std::string_view AErr, const std::vector<std::string>& Args, TColor Col) const
{
    if (OnError) OnError(this, metaObject()->className(), std::string(AErr), Args, Col);
}

void TMviPanel::SetDevelop(bool V)
{
    if (V == FDevelop) return;
    FDevelop = V;
    setToolTip(QString::fromStdString(GeneHint()));
}

void TMviPanel::SetCaption(std::string c)
{
    FCaption = std::move(c);
    update();
}

bool TMviPanel::Request(const std::string& text)
{
    if (!OnReqData || text.empty()) return false;
    OnReqData(this, StatKenn, text, TabSheet);
    return true;
}

void TMviPanel::PostMainMessage(TDataClass cls)
{
    const quint64 main = MainHdl;
    const qint64 ord = static_cast<qint64>(cls);
    QMetaObject::invokeMethod(
        this, [this, main, ord] { Q_EMIT MainMessage(main, CMviPanelNotifyMsg, 0, ord); }, Qt::QueuedConnection);
}

bool TMviPanel::AskYesNo(const std::string& question)
{
    if (OnAskYesNo) return OnAskYesNo(question);
    return QMessageBox::warning(this, QString(), QString::fromStdString(question), QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

double TMviPanel::Now() const
{
    if (NowSecs) return NowSecs();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void TMviPanel::SetColours(TColor font, TColor back, bool withBack)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, ToQColor(font));
    p.setColor(QPalette::ButtonText, ToQColor(font));
    p.setColor(QPalette::Text, ToQColor(font));
    if (withBack) {
        p.setColor(QPalette::Window, ToQColor(back));
        p.setColor(QPalette::Button, ToQColor(back));
        setAutoFillBackground(true);
    }
    setPalette(p);
}

void TMviPanel::paintEvent(QPaintEvent* e)
{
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
    if (focus) l->setBuddy(focus);
    return l;
}

QLineEdit* TMviPanel::CreateEditProper(QWidget* parent, int left, int top, int width)
{
    auto* e = new QLineEdit(parent ? parent : this);
    mv_panel_detail::PanelChildFont(*e);
    e->move(left, top);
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
    int w = std::min(textWidth, defaultWidth) + 40;
    if (menu) {
        w += 40;
        b->setMenu(menu);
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
        QAction* a = items[i].Cap == "-" ? m->addSeparator() : m->addAction(QString::fromStdString(items[i].Cap));
        a->setData(static_cast<int>(i));
        a->setToolTip(QString::fromStdString(items[i].Hin));
        if (onClick) QObject::connect(a, &QAction::triggered, m, [onClick, i] { onClick(static_cast<int>(i)); });
    }
    return m;
}

TMviFSpinEdit* TMviPanel::CreateSpinProper(QWidget* parent, int width, std::function<void()> onChange)
{
    auto* s = new TMviFSpinEdit(parent ? parent : this);
    mv_panel_detail::PanelChildFont(*s);
    s->setAlignment(Qt::AlignLeft);
    s->setContentsMargins(0, 10, 0, 0);
    if (width != 0) s->resize(width, s->height());
    s->setToolTip(QString());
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
        if (vertical) g->resize(g->width(), widthOrHeight);
        else g->resize(widthOrHeight, g->height());
    }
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
    if (onCloseUp) QObject::connect(c, &QComboBox::activated, c, [f = std::move(onCloseUp)](int i) { f(i); });
    return c;
}

} // namespace mv
