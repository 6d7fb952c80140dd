// The bus status panel: asks every station the host knows for its name, version, bus settings
// and neighbours, hands the answers to the bus topology view, and on a click on a station asks
// that station for its status and logs the answer.
#pragma once

#include "MviPanBusCommon.h"

class QLabel;
class QMenu;
class QPlainTextEdit;
class QScrollArea;
class QSplitter;
class QToolButton;

namespace mv {

class TMviGraphLan;

// The one-line bus status query; the quotes, blanks and "|" go to the device as they stand.
inline constexpr std::string_view CKRingStatusCmd =
    "station#, !+\"|\", ver&.+, !+\"|\",setlanl#+,!+\"|\", setlanr#+,,!+\"|\", dirs##+";
inline constexpr std::string_view CKRingClickCmd = "status,dirs##";
inline constexpr std::string_view CKRingResponseCmd = "dddd#";

class TMviPanKRING : public TMviBusPanel {
    Q_OBJECT
public:
    explicit TMviPanKRING(QWidget* parent = nullptr);
    ~TMviPanKRING() override;

    void SetMviPanInfoValue(const TMviPanBasicStyle& Val, int MonWid, int MonHei);
    std::string GeneHint() const override;
    std::string GetWriteCmd(bool) override { return {}; }
    std::string GetReadCmd() override { return {}; }
    void WriteToIni(TMvIniFile&) const override {}
    void ReadFromIni(const TMvIniFile&) override {}
    bool SetValueByHdl(const std::string& V, uint64_t H, uint64_t S) override;
    std::string GetValueByID(int32_t) const override { return {}; }
    void SetDefault() override { FVal.Val.clear(); }
    void ResizePanel() override;

    // "Lesen" (button and menu entry 0).
    void ReadBus();
    // The context menu entries by tag.
    void MenuClick(int tag);
    // The view's click on a station and its hint.
    void StationStatus(TStatKenn stat);
    void StationInfo(const std::string& info);
    void LoadClick();
    void SaveClick();

    TGetFileDialog OnFileOpenDlg, OnFileSaveDlg;
    TStringNotify OnGetAllStats;

    TMviGraphLan* KRing() const { return FKRing; }
    QPlainTextEdit* Memo() const { return FMemo; }
    QLabel* InfoLine() const { return FPanInfo; }
    QMenu* PopUp() const { return FPopKRING; }
    QToolButton* BtnRead() const { return FTBRead; }
    int32_t Count() const { return FCount; }
    int32_t Number() const { return FNumber; }
    const TMviPanBasicStyle& Style() const { return FVal; }

protected:
    void CreateItems() override;
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    TMviGraphLan* FKRing = nullptr;
    QScrollArea* FScroll = nullptr;
    QPlainTextEdit* FMemo = nullptr;
    QSplitter* FSplit = nullptr;
    QWidget* FToolBar = nullptr;
    QLabel* FPanInfo = nullptr;
    QMenu* FPopKRING = nullptr;
    QToolButton *FTBRead = nullptr, *FTBLoad = nullptr, *FTBSave = nullptr, *FTBPrint = nullptr;
    TMviPanBasicStyle FVal;
    int32_t FCount = 0;
    int32_t FNumber = 0;
    void PlaceView();
};

} // namespace mv
