// The online value panel: the live values of the short-term classes of an older device in the
// value graph, or one of its special displays (vectors, harmonics, load flow); a history or
// designation list below the graph, a per-station display-settings file, and every received
// record as one line of the record log.
#pragma once

#include "MviPanOnlData.h"

class QListWidget;

namespace mv {

class TMviGraphPanel;

extern const std::array<std::string, 13> CAddDisp;
extern const std::vector<TImgCapHint> COnlPanCap;
// The special displays a variant offers.
extern const std::array<TShowKindSet, EnumCount<TVirtuVer>> CShowKindEna;
inline constexpr const char* CMemoPara = "PARA_MEMORY";

class TMviPanOnlPanel : public TMviPanOnlData {
    Q_OBJECT
public:
    explicit TMviPanOnlPanel(QWidget* parent = nullptr);
    ~TMviPanOnlPanel() override;

    void ResizePanel() override;
    void PopPanelClick(int32_t Tag) override;
    void SetMviClass(TDataClass Cls) override;
    void SetShowKind(TShowKind Val) override;
    void CheckStatFromFile();
    void SetPanelFont(const TFontRec& Font);
    TFontRec GetPanelFont() const;
    std::string GetItemID(const std::string& ID) const;
    // The display-settings file in DataDir.
    std::string SettingsFile() const;
    // The column-width prompt of menu item 8 (an input box unless replaced); false when cancelled.
    std::function<bool(std::string& Txt)> OnAskColWidth;

    TMviGraphPanel* GraphPan() const { return FGraphPan; }
    QListWidget* ListBox() const { return FLstBoxHist; }
    QMenu* PopMenu() const { return FPopOnlPanel; }
    bool ValDesign() const { return FValDesign; }
    bool HistoryList() const { return FHistoryList; }

protected:
    void CreateItems() override;
    void DisplayParamsFromFile() override;
    void SymbToVisuItem() override;
    void SetHarmonicInfo(const std::string& Val) override;
    void SetVectorInfo(const std::string& Val) override;
    void SetLoadFlow(const std::string& Val) override;
    void SetReferenceInfo(const std::string& Val) override;
    void SetHarmLimits(const std::string& Val) override;
    void MvOneDataRec() override;
    void MvNewDataRec(bool) override {}
    void SetVisibleItms(bool) override {}
    void MviRecABRecord() override {}
    void SetAvailClasses() override;

private:
    void ListBelowGraph();
    void ShowDesignList();
    void ShowHistoryList();
    void SaveDisplaySettings();
    void MenuChecks();

    TMviGraphPanel* FGraphPan = nullptr;
    QListWidget* FLstBoxHist = nullptr;
    TStatKenn FIDFromFile = 0;
    QMenu* FPopOnlPanel = nullptr;
};

} // namespace mv
