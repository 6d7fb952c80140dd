// The curve graph control: up to six time axes one above the other under a time overview panel,
// with the active axis, click cursor and read-out, zoom by dragging, the base setting text and
// analysis settings, summation of several axes, and the exports of the active axis.
#pragma once

#include "MviCurveAxis.h"
#include "MviGraphControl.h"

#include <functional>
#include <string>
#include <vector>

namespace mv {

MV_ENUM(TExtLegend, uint8_t, legOff, legDefault, legSimple);
MV_ENUM(TLegSect, uint8_t, lsSymb, lsNominal, lsThreshold, lsTrigger, lsExtreme);
MV_ENUM(TJoinDisp, uint8_t, joOff, joSum, joJoin);
using TLegSectSet = uint8_t;  // bit n for the n-th section; 31 holds all five

using TShowCurInf = std::function<void(TSender Sen, const std::string& Inf, const std::string& Bin, bool ShowMsg)>;
using TShowCurVal = std::function<void(TSender Sen, int32_t Off, const std::vector<TColLine>& Inf)>;
using TAxisChanged = std::function<void(TSender Sen, int32_t Idx)>;
using TSetBoolVal = std::function<void(TSender Sen, bool Val)>;
using TShowEvent = std::function<void(TSender Sen, int64_t TS, TEN50160Grp Grp, const std::string& Txt)>;
using TShowRecorder =
    std::function<void(TSender Sen, int64_t TS, int32_t RecTyp, const std::string& Info, int32_t RecID)>;

class TMviGraphCurve : public TMviGraphControl {
    Q_OBJECT
public:
    explicit TMviGraphCurve(QWidget* AOwner = nullptr);
    ~TMviGraphCurve() override;

    // --- axes ---
    int GetAxiCount() const { return FXAxiLst.Count(); }
    TXAxis* GetXAxis(int Num) const { return FXAxiLst.Items(Num); }
    TXAxis* GetActiveXAxis() const { return FXAxiLst.Items(FActXAxis); }
    TXAxis* AddXAxis();
    int32_t XAxisOffs() const;
    void FreeXAxisAt(int Idx);
    void DeleteActAxis();
    TXAxis* DeleteAddedAxis();
    int GetAxiVisiNum() const;
    int GetSerCount() const;
    std::string GetAxiTitles() const;
    void SetActAxis(int Val);
    bool SetActiveAxi(int Idx);
    void ClearData();
    int32_t ActXAxis() const { return FActXAxis; }
    // Whether an axis shows the table, and the first added axis that does (axis 0 when none does).
    bool CheckTblNam(const std::string& TblNam) const;
    TXAxis* GetXAxisByTblNam(const std::string& TblNam) const;

    // --- painting ---
    bool ZeichneBild(TMvCanvas& Can, const QRect& BaseRect, bool Print) override;
    // The duration text of the time overview panel for a span of Ms milliseconds of data class Cls.
    static std::string PanelDuration(int64_t Ms, TDataClass Cls);

    // --- legend (printing, clipboard and picture files) ---
    int32_t GetLegRows(TMvCanvas& Can, int32_t Wid) override;
    void LegendeToCanvas(TMvCanvas& Can, const QRect& ARect) override;
    // One entry per shown curve of every axis: scale text and extremes, in the curve colour.
    void FillSimpleLegendLst(std::vector<std::pair<std::string, TColor>>& SL) const;
    std::vector<std::pair<std::string, TColor>> FSimpleLegLst;
    int32_t FSimplePerLn = 1;

    // --- mouse, cursors and zoom ---
    void MouseUpPnt(QPoint Pnt);
    void MouseUpRect(QRect Zoom);
    void MouseReset(QPoint Pnt);
    void NextCursorValue(TCursDirect Dir);
    void ShowClickCurValue(TXAxis& Axi);
    void SetCursor(int32_t Idx, const TSaveCursor& RR);
    void SetAutoCursor(bool Val);
    bool AutoCursor() const { return FAutoCursor; }
    void ShowAutoCursorVal(TXAxis& Axi, QPoint Poi);
    void SetMarker();

    // --- settings ---
    std::string GetBaseSetting() const;
    void SetBaseSetting(const std::string& Val);
    void GetAnaSettings(std::vector<std::string>& SL) const;
    void SetAnaSettings(const std::vector<std::string>& SL);
    void SetFixYScale(bool Val);
    void SetLimLine(bool Val);
    void SetNightMode(bool Val);
    void SetAddShow(TAddShow Val);
    void SetMaxLstCnt(int Val);
    int GetMaxLstCnt() const;
    TAddShow GetAddShow() const;
    void SetExtLabel(bool Val);
    void SetAvgLine(bool Val);
    void SetRegLine(bool Val);
    void SetITICThresh(const std::string& Val);
    bool GetFixYScale() const;
    bool GetFixedScale() const;
    void SetFixedScale(bool Val);
    bool GetNightMode() const;
    void SetStackForce(bool Val);
    void SetITICShow(bool Val);
    bool GetAequi() const;
    void SetAequi(bool Val);
    bool GetRMS() const;
    void SetRMS(bool Val);
    void SetFixDateFrm(TFixDateFrm Val);
    void SetSampleRate(double Val);
    TFFTSclRec GetFFTSclRec() const;
    void SetFFTSclRec(const TFFTSclRec& Val);
    void SetFileFlag(bool Val);
    void SetAutoScale(bool Val) { FAutoScale = Val; }
    int32_t TimeAdjustByMaker();
    void AutoScaleAllCurves(bool Force) override;
    void ResetAll();

    // --- per curve, by identifier ---
    void SetNorm(int32_t Id, const TNormRec& Nrm);
    void SetMinMaxRec(int32_t Id, const TMinMaxRec& MM);
    void SetScaleRec(int32_t Id, const TScaleRec& Scl);
    void AutoScaleOneCurve(int32_t Id);
    bool EqualScaled(int32_t Id, const std::string& Sta, const TScaleRec& Scl) const;

    // --- summation ---
    void SetGlobalSym(TJoinDisp Disp, const std::string& Sym) { FJoinDisp = Disp, FSumSym = Sym; }
    void CalculateSumme();
    // Exactly one data class is kept in FClsSet.
    bool EqualDataCls() const;

    // --- output ---
    void DataToClip() override;
    void FFTDataToClip();
    bool DataToFile(const std::string& FN, uint32_t& ExiCode);
    bool ExportToFile(const std::string& FN, TFileExt Ext, uint32_t& ExiCode);
    std::string DefaultFileName() const;
    // The bars of the active axis (events or flags) as text lines; EventToClip puts them on the clipboard.
    std::vector<std::string> EventLines() const;
    void EventToClip();
    // The status read-out of a flag bar: time, flag word in hexadecimal and in bits, the set flags.
    static std::string FlagStatusText(int64_t TS, uint32_t F);
    // The control gives no hint of its own.
    std::string GeneHint() override { return {}; }
    int64_t GetTSStart() override;
    int64_t GetTSStop() override;

    TShowCurInf FOnShowCurInfo;
    TShowCurVal FOnShowCurVal;
    TAxisChanged FOnAxisChanged;
    TSetBoolVal FOnSetAutoCursor;
    TShowEvent FOnShowEvent;
    TShowRecorder FOnShowRecorder;
    TTimeNorm FXCrvNorm;
    std::vector<TColLine> FTxtValLst;
    TExportFormat FExportFrm = expCSV;
    bool FLimLine = false, FAutoScale = false, FRoundAftScl = true, FAutoCursor = false, FFileFlag = false,
         FExtTimeEna = true;
    TExtLegend FLegExt = legDefault;
    std::array<TLegSectSet, 2> FLegSet{31, 31};
    std::string FSumSym;
    TDataClsSet FClsSet;
    // Asks for the per-unit range as "min .. max"; false when cancelled. A dialog unless replaced.
    std::function<bool(std::string& Txt)> FAskPUnit;
    TJoinDisp FJoinDisp = joOff;

protected:
    // The picture, then the cross-hairs of the following cursor over it.
    void paintEvent(QPaintEvent* e) override;
    // Without a button: the following cursor, or the pointer shape over bars and step buttons.
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    // The axis and position of the first curve with that identifier; (nullptr, -1) when none has it.
    std::pair<TXAxis*, int> FirstCurveById(int32_t Id) const;
    void TimePanel(TMvCanvas& Can, const QRect& R, int32_t BarHei, TDataClass ClsBy, TTSPoint Ext, int32_t w,
                   int32_t h);
    void CenterMsg(TMvCanvas& Can, const QRect& R, const QString& Txt);
    TXAxisList FXAxiLst;
    int32_t FActXAxis = 0;
};

} // namespace mv
