// Tab controls with station marks: the current and the pressed tabs carry the marked image;
// tabs are found by the beginning of their caption. TMviTabControl builds its tabs from a style,
// shows a chosen subset with each tab's number in the full list, and shows one child per tab.
#pragma once

#include "MviParaBase.h"
#include "MvBitSets.h"

#include <QWidget>

#include <array>
#include <functional>

class QTabBar;

namespace mv {

using TTabIdxChanged = std::function<void(TSender sender, int32_t newIdx, int32_t oldIdx)>;
using TNewTabIdx = std::function<void(TSender sender, int32_t number, const std::string& caption)>;

struct TMviTabCtrlStyle {
    int32_t ID = 0;
    TRect Posi;
    TAlign Algn = alNone;
    int32_t TabCount = 0;
    std::string TabTitle;
    std::string Ident;
};

class TMyTabCtrl : public QWidget {
    Q_OBJECT
public:
    explicit TMyTabCtrl(QWidget* parent = nullptr);

    QTabBar* TabBar() const { return FTabs; }
    int32_t TabIndex() const;
    void SetTabIndex(int32_t i);
    int32_t TabCount() const;
    std::string TabCaption(int32_t i) const;

    void SetImageIdx(const std::array<int32_t, 2>& ImgVal) { FImgIdx = ImgVal; }
    // The image a tab shows: the marked one for the current and the pressed tabs.
    int32_t ShowImage(int32_t pos) const;
    bool SearchKey(const std::string& Itm, int32_t StartPos);
    void ResetIcons();
    void MarkStation(const std::string& Itm);
    int32_t IndexOfItem(const std::string& Sta) const;
    // The pressed tabs (a tab is pressed and released by a click with the Ctrl key).
    TByteSet GetSelectedTabs();
    void SetTabPressed(int32_t pos, bool on);

    TByteSet FSelTabs;

protected:
    void resizeEvent(QResizeEvent* e) override;
    QTabBar* FTabs = nullptr;
    std::array<int32_t, 2> FImgIdx{0, 53};
    std::vector<bool> FPressed;
};

class TMviTabControl : public TMyTabCtrl {
    Q_OBJECT
public:
    explicit TMviTabControl(QWidget* parent = nullptr);

    void SetTabCtrlValues(const TMviTabCtrlStyle& Style);
    void SetVisibleTabs(const TByteSet& BS, int32_t Def);
    // The number in the full caption list of the current tab.
    int32_t ObjIndex() const;
    // The child shown for tab position j (the host adds them in tab order).
    void AddPage(QWidget* page);

    TTabIdxChanged OnTabIdxChanged;
    TNewTabIdx OnNewTabIdx;

private:
    TMviTabCtrlStyle FStyle;
    int32_t FLastIdx = 0;
    std::vector<QWidget*> FPages;
    bool FFilling = false;
    void TabChange();
};

} // namespace mv
