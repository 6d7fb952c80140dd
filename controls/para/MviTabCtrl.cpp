/*
 * Shows a row of tabs with a marked icon on the current and the selected ones, and switches child
 * pages with them. The base class keeps Ctrl-click states in FPressed, copies them to FSelTabs in
 * GetSelectedTabs and redraws the icons in ResetIcons. The derived class rebuilds the tabs from
 * its style; a change of the current tab then runs TabChange, which shows the page at that
 * position, tells the host and refreshes the icons. FFilling blocks this path during a rebuild.
 */
#include "MviTabCtrl.h"
#include "MvStyleColors.h"

#include "MviGrids.h"
#include "MvGlobalInfo.h"
#include "MvQtText.h"
#include "MvUiMisc.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTabBar>
#include <QVBoxLayout>

namespace mv {

namespace mv_tabctrl_detail {

// The marked image: a filled dot; the unmarked one is empty.
QIcon TabMarkIcon(bool marked)
{
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    if (marked) {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(ToQColor(FGlobal.GetColorList(2)));
        p.setPen(Qt::NoPen);
        p.drawEllipse(2, 2, 8, 8);
    }
    return QIcon(pm);
}

// A Ctrl press ends here when OnCtrlClick is set, so it toggles a tab without making it current;
// beside the tabs, where tabAt gives -1, it does nothing.
class TMarkTabBar : public QTabBar {
public:
    std::function<void(int)> OnCtrlClick;
    using QTabBar::QTabBar;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if ((e->modifiers() & Qt::ControlModifier) && OnCtrlClick) {
            const int i = tabAt(e->position().toPoint());
            if (i >= 0) OnCtrlClick(i);
            return;
        }
        QTabBar::mousePressEvent(e);
    }
};

} // namespace mv_tabctrl_detail

using namespace mv_tabctrl_detail;

TMyTabCtrl::TMyTabCtrl(QWidget* parent) : QWidget(parent)
{
    auto* bar = new TMarkTabBar(this);
    bar->OnCtrlClick = [this](int i) {
        SetTabPressed(i, !(i < static_cast<int>(FPressed.size()) && FPressed[static_cast<size_t>(i)]));
    };
    FTabs = bar;
    FTabs->setObjectName(QStringLiteral("tabs"));
    FTabs->setExpanding(false);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(StyleEndColor()));
    setPalette(p);
}

void TMyTabCtrl::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const int h = FTabs->sizeHint().height();
    FTabs->setGeometry(0, 0, width(), h);
    // Hidden pages are sized too, so a page already fits when its tab is chosen.
    for (QObject* o : children())
        if (auto* w = qobject_cast<QWidget*>(o); w && w != FTabs) w->setGeometry(0, h, width(), std::max(0, height() - h));
}

int32_t TMyTabCtrl::TabIndex() const { return FTabs->currentIndex(); }
void TMyTabCtrl::SetTabIndex(int32_t i) { FTabs->setCurrentIndex(i); }
int32_t TMyTabCtrl::TabCount() const { return FTabs->count(); }
std::string TMyTabCtrl::TabCaption(int32_t i) const { return FromQ(FTabs->tabText(i)); }

int32_t TMyTabCtrl::ShowImage(int32_t pos) const
{
    const bool marked = (pos >= 0 && pos < 256 && FSelTabs.Test(static_cast<size_t>(pos))) || pos == TabIndex();
    return FImgIdx[marked];
}

void TMyTabCtrl::ResetIcons()
{
    for (int i = 0; i < FTabs->count(); ++i) FTabs->setTabIcon(i, TabMarkIcon(ShowImage(i) == FImgIdx[1]));
}

bool TMyTabCtrl::SearchKey(const std::string& Itm, int32_t StartPos)
{
    for (int32_t i = std::max(0, StartPos); i < TabCount(); ++i)
        if (StartsTextAZ(TabCaption(i), Itm)) {
            SetTabIndex(i);
            ResetIcons();
            return true;
        }
    return false;
}

void TMyTabCtrl::MarkStation(const std::string& Itm)
{
    if (Itm.empty()) return;
    for (int32_t i = 0; i < TabCount(); ++i)
        if (StartsTextAZ(TabCaption(i), Itm)) {
            SetTabIndex(i);
            break;
        }
    ResetIcons();
}

int32_t TMyTabCtrl::IndexOfItem(const std::string& Sta) const
{
    for (int32_t i = 0; i < TabCount(); ++i) {
        const std::string cap = TabCaption(i);
        // The caption up to its first space is compared, so "L1 Nord" is found as "L1"; without a
        // space, find gives npos and the whole caption counts.
        if (SameTextAZ(cap.substr(0, cap.find(' ')), Sta)) return i;
    }
    return -1;
}

void TMyTabCtrl::SetTabPressed(int32_t pos, bool on)
{
    if (pos < 0) return;
    if (static_cast<size_t>(pos) >= FPressed.size()) FPressed.resize(static_cast<size_t>(pos) + 1);
    FPressed[static_cast<size_t>(pos)] = on;
}

TByteSet TMyTabCtrl::GetSelectedTabs()
{
    FSelTabs = TByteSet();
    // The limit is 256 because Include is given a uint8_t; index 256 would wrap to 0.
    for (int32_t i = 0; i < TabCount() && i < 256; ++i)
        if (static_cast<size_t>(i) < FPressed.size() && FPressed[static_cast<size_t>(i)]) FSelTabs.Include(static_cast<uint8_t>(i));
    return FSelTabs;
}

TMviTabControl::TMviTabControl(QWidget* parent) : TMyTabCtrl(parent)
{
    connect(FTabs, &QTabBar::currentChanged, this, [this] {
        if (!FFilling) TabChange();
    });
}

void TMviTabControl::SetTabCtrlValues(const TMviTabCtrlStyle& Style)
{
    FStyle = Style;
    SetVisibleTabs(TByteSet(), 0);
}

void TMviTabControl::SetVisibleTabs(const TByteSet& BS, int32_t Def)
{
    // Removing tabs and adding the first one emit currentChanged; the flag keeps TabChange and the
    // host's callbacks away from a half-built bar.
    FFilling = true;
    while (FTabs->count() > 0) FTabs->removeTab(0);
    FPressed.clear();
    std::string titles = FStyle.TabTitle;
    for (int32_t n = 0; n < FStyle.TabCount; ++n) {
        // A caption is taken off for hidden numbers too, to keep n and the text in step. With
        // captions A, B, C and BS holding 0 and 2, A and C sit at positions 0 and 1 with tab data
        // 0 and 2.
        const std::string cap = ExtractToChar(titles, CSepa);
        if (BS.Empty() || (n < 256 && BS.Test(static_cast<size_t>(n)))) {
            const int i = FTabs->addTab(ToQ(cap));
            FTabs->setTabData(i, n);
        }
    }
    setEnabled(true);
    FFilling = false;
    // Def is a position among the tabs now shown, not a number in the full list. Position 0 is
    // already current after the fill, so Def 0 raises no change event.
    if (Def >= 1 && Def <= TabCount() - 1) {
        SetTabIndex(Def);
        ResetIcons();
    }
    FTabs->setGeometry(0, 0, width(), FTabs->sizeHint().height());
}

int32_t TMviTabControl::ObjIndex() const
{
    const int i = FTabs->currentIndex();
    return i < 0 ? -1 : FTabs->tabData(i).toInt();
}

void TMviTabControl::AddPage(QWidget* page)
{
    page->setParent(this);
    page->setGeometry(0, FTabs->sizeHint().height(), width(), std::max(0, height() - FTabs->sizeHint().height()));
    // Read before push_back, the size is the new page's own position.
    page->setVisible(static_cast<int>(FPages.size()) == TabIndex());
    FPages.push_back(page);
}

void TMviTabControl::TabChange()
{
    const int32_t cur = TabIndex();
    for (size_t j = 0; j < FPages.size(); ++j) {
        QWidget* w = FPages[j];
        const bool show = static_cast<int32_t>(j) == cur;
        w->setVisible(show);
        if (!show) continue;
        // The host is called before FLastIdx is overwritten, so it gets the old index. Without a
        // page at the current position this part is skipped and FLastIdx stays.
        if (OnTabIdxChanged) OnTabIdxChanged(this, cur, FLastIdx);
        FLastIdx = cur;
        if (auto* g = qobject_cast<TMviGrids*>(w)) g->ResizeAutomatic();
        if (w->focusPolicy() != Qt::NoFocus) w->setFocus();
    }
    ResetIcons();
    if (OnNewTabIdx) OnNewTabIdx(this, ObjIndex(), cur >= 0 ? TabCaption(cur) : std::string());
}

} // namespace mv

#include "moc_MviTabCtrl.cpp"
