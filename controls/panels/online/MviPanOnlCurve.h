// The online curve panel: the short-term classes of an older device as rolling time curves, and
// the records of recorders A, B and S read on demand and drawn whole, in the curve graph with
// the legend and scale table below it; cursor and marker tools, the oscilloscope recorder's soft
// trigger, and saving through the host's file dialog or as a text file with a header file.
#pragma once

#include "MviPanOnlData.h"

#include "MvColorsFonts.h"

#include <array>
#include <string>
#include <vector>

class QSpinBox;

namespace mv {

class TMviCurveTable;
class TMviGraphCurve;
class TXAxis;
struct TScaleRec;
struct TColLine;

extern const std::vector<TImgCapHint> CCurveCap;
extern const std::vector<TImgCapHint> CTableCap;

class TMviPanOnlCurve : public TMviPanOnlData {
    Q_OBJECT
public:
    explicit TMviPanOnlCurve(QWidget* parent = nullptr);
    ~TMviPanOnlCurve() override;

    void ResizePanel() override;
    void PopPanelClick(int32_t Tag) override;
    void MenuTblClick(int32_t Tag);
    void ActAutoCurs();
    void ActMarker();
    void ActRefresh();
    void ActTrigger();
    // The cursor arrows: up moves to the next value, down to the previous one.
    void UpDowCursorChanged(bool Up);
    void UpDowCountChanged(int Pos);
    void TblChnChange(int32_t AChn, bool New);
    void TblChnScaling(int32_t AChn, bool New);
    void ShowCursorValue(const std::vector<TColLine>& Inf);
    void ShowCursorInfo(const std::string& Inf);
    void SaveDataAsSQL();

    const std::string& TmpDir() const { return FTmpDir; }
    void SetTmpDir(const std::string& v) { FTmpDir = v; }
    // The beep of the following cursor (the system's unless set).
    std::function<void(int Hz, int Ms)> OnBeep;

    TMviGraphCurve* GraphCrv() const { return FGraphCrv; }
    TMviCurveTable* GraphTbl() const { return FGraphTbl; }
    QMenu* PopCurve() const { return FPopOnlCrv; }
    QSpinBox* UDCount() const { return FUDCount; }
    QToolButton* BtnOscilloscope() const { return FTBOscilloscope; }
    QToolButton* BtnMarker() const { return FTBMarker; }
    // The data and header file of the save without dialog.
    std::string SaveFileName() const;

protected:
    void CreateItems() override;
    void SymbToVisuItem() override;
    void SetReferenceInfo(const std::string&) override {}
    void MvOneDataRec() override;
    void MvNewDataRec(bool Rec) override;
    void SetVisibleItms(bool Rec) override;
    void MviRecABRecord() override;
    void SetAvailClasses() override;
    void SetMenuItems();

private:
    void SaveWithDialog();
    // The values of the reader's current record (Idx: the sample of a recorder record).
    int64_t RecordValues(int32_t Idx, std::vector<float>& Vals) const;

    TMviGraphCurve* FGraphCrv = nullptr;
    TMviCurveTable* FGraphTbl = nullptr;
    QMenu* FPopTable = nullptr;
    QMenu* FPopOnlCrv = nullptr;
    QSpinBox* FUDCount = nullptr;
    QToolButton *FTBCursUp = nullptr, *FTBCursDown = nullptr;
    QToolButton* FTBAutoCurs = nullptr;
    QToolButton* FTBMarker = nullptr;
    QToolButton* FTBRefresh = nullptr;
    QToolButton* FTBOscilloscope = nullptr;
    bool FInClick = false;
    std::string FTmpDir;
};

} // namespace mv
