// The memory panel of the older devices: hosts the memory graph below a tool bar, hands the
// graph's command texts to the host, polls the LED and relay states, and routes the answers to
// the graph by their kind.
#pragma once

#include "MviGraphMemory.h"
#include "MviGridStrings.h"
#include "MviPanel.h"

#include <QFont>
#include <QIcon>

class QCheckBox;
class QScrollArea;
class QTimer;
class QToolButton;

namespace mv {

class TMviGraphMemory;

struct TMviMemoryStyle {
    int32_t ID = 0;
    TRect Po;
    std::string Section;
    TImgCapHint CapHin;
};

inline constexpr int CMviPanMemPollMs = 1500;

// The host's font dialog: the chosen font (the current one when cancelled).
using TGetFontDialog = std::function<QFont(TSender sender, const QFont& font)>;

class TMviPanMem : public TMviPanel {
    Q_OBJECT
public:
    explicit TMviPanMem(QWidget* parent = nullptr);
    ~TMviPanMem() override;

    void SetMviPanMemoryValue(const TMviMemoryStyle& Val, int MonWid = 0, int MonHei = 0);
    TMviGraphMemory* GraphMem() const { return FGraphMem; }

    std::string GeneHint() const override;
    std::string GetWriteCmd(bool) override { return {}; }
    std::string GetReadCmd() override;
    void WriteToIni(TMvIniFile& MI) const override;
    void ReadFromIni(const TMvIniFile& MI) override;
    bool SetValueByHdl(const std::string& VV, uint64_t H, uint64_t S) override;
    std::string GetValueByID(int32_t) const override { return {}; }
    void ResizePanel() override;
    // The host's images: to the graph, the tool bar buttons and the menu, each by its index.
    void SetImage(const std::vector<QIcon>* Val);

    void GetReadMemCls(TDataClass Cls);
    void BtnRefreshClick();
    void BtnTrgClick(TMvBusBar BB);
    void BtnStatClick(TMvBusBar BB);
    void BtnClearMemory();
    void MenuItmClick(int Tag);
    void ChkBoxChange();
    void FTimerTimer();

    std::function<void(TSender, const std::string&)> OnSetPrint;
    std::function<void(TSender)> OnNewRead;
    std::function<void(TSender, const TMaxMemory&)> OnGetFreeMem;
    std::function<void()> OnBeep;  // the short beep of refresh and trigger (the system's unless set)
    TGetColorDialog OnGetColor;
    TGetFontDialog OnGetFont;
    TGetFileDialog OnFileOpen, OnFileSave;
    // The graph picture for the clipboard (the system's clipboard unless set).
    std::function<void(const QImage&)> OnCopyImage;

    QCheckBox* PollBox() const { return FChkBox; }
    QTimer* Timer() const { return FTimer; }
    QFrame* ToolPanel() const { return FToolPanel; }
    QToolButton* BtnTrgB1() const { return FTBTrgB1; }
    QToolButton* BtnTrgB2() const { return FTBTrgB2; }
    QToolButton* BtnStat2() const { return FTBStat2; }
    QMenu* Menu() const { return FPopPan; }
    QScrollArea* Scroll() const { return FScroll; }
    bool PollOutstanding() const { return FRelState; }

protected:
    void CreateItems() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    TMviMemoryStyle FVal;
    QTimer* FTimer = nullptr;
    TMviGraphMemory* FGraphMem = nullptr;
    bool FRelState = false;
    QScrollArea* FScroll = nullptr;
    QMenu* FPopPan = nullptr;
    QFrame* FToolPanel = nullptr;
    QToolButton *FTBUpdate = nullptr, *FTBCalcu = nullptr, *FTBClrMem = nullptr, *FTBMenu = nullptr,
                *FTBStat1 = nullptr, *FTBStat2 = nullptr, *FTBTrgB1 = nullptr, *FTBTrgB2 = nullptr;
    QCheckBox* FChkBox = nullptr;
    void Beep();
    void BtnCalcuMemory();
};

} // namespace mv
