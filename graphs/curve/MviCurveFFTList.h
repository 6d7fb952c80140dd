// The spectra of one time axis: the transform size for the sample rate, the spectral lines of
// every curve shown as spectrum over a window that starts at the time cursor, the frequency
// cursor, the phasors at the cursor line with the symmetrical components, unbalance, harmonic
// power and impedance texts, and the painting of the spectrum band with its vector diagram.
#pragma once

#include "MvCanvas.h"
#include "MviCurveRecords.h"
#include "MviGraphNorms.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mv {

// A pen of the curve graph: colour, width and style, copy mode.
inline TMvPen CrvPen(TColor Col, int Wid, TPenStyle Sty)
{
    TMvPen p;
    p.Color = Col, p.Width = Wid, p.Style = Sty;
    return p;
}

struct TFFTValRec {
    TComplex Cmp;
    QPoint Pnt;
};
using TComplex3p = std::array<TComplex, 3>;

// A text line with the colour it is shown in (none for a heading).
struct TColLine {
    std::string Txt;
    TColor Col = clBlack;
    bool HasCol = false;
};

struct TFFTListVals {
    int32_t Idx = 0;
    std::string FfftSym, FfftUnt, FfftScl;
    TColor FfftCol = clBlack;
    TLineStyle FfftStyle = wiSolOne;
    double FfftSclMax = 0;
    TGridPhase FfftPhs = phNone;
    TVoltCurr FfftVC = vcVolt;
    QPoint FfftVect;
    std::vector<TFFTValRec> FfftOutLst;
};

class TFFTList {
public:
    TFFTList();
    ~TFFTList();
    TFFTList(const TFFTList&) = delete;
    TFFTList& operator=(const TFFTList&) = delete;

    int Count() const { return int(FItems.size()); }
    TFFTListVals* Items(int i) const { return i >= 0 && i < Count() ? FItems[size_t(i)].get() : nullptr; }
    void FreeItems() { FItems.clear(); }
    void AtFree(int i)
    {
        if (i >= 0 && i < Count()) FItems.erase(FItems.begin() + i);
    }

    void CalcDownSample(double Rate, int32_t Cnt);
    void SetDefCursor();
    TFFTListVals* AddCurve(int32_t Pos, const std::string& Sym, const std::string& Unt, TColor Col, TLineStyle Sty,
                           double SclMax, TGridPhase Phs, TVoltCurr VC);
    TComplex SpecNormalize(TComplex c) const;
    static double Magnitude(TComplex c);
    static double Angle(TComplex c);
    static std::string PolarAsStr(const std::string& Prefix, const std::string& Unt, TPolar p);
    std::string ComplexAsStr(int32_t Crv, TAftPoint Aft, const std::string& Unt) const;
    void AddSymmComponents(std::vector<TColLine>& SL) const;
    float FreqOfCursPos() const { return float(FfftFrqIdx * Resolution()); }
    void SetFFTCursPos(int32_t Idx);
    int32_t GetOutputIdx() const { return FfftFrqIdx - FfftSclRec.IdxFirst; }
    void SetIdxFromFreq(float F1, float F2);
    int32_t IndexByFreq(float F) const;
    void SetFFTCursFreq(float F);
    TComplex GetComplex(int32_t Crv, int32_t Line) const;
    void SetFFTSclRec(const TFFTSclRec& R);

    double Resolution() const { return FFFTCls.FrqDiff(); }
    int32_t SampleNum() const { return FFFTCls.GetSampleNum(); }
    // Frequency of spectral line k (an index of the whole spectrum, not of the visible part).
    double LineFreq(int32_t k) const { return Resolution() * k; }
    // Whether line k is drawn as a harmonic (its frequency a multiple of the fundamental).
    bool IsHarmonicLine(int32_t k) const;

    // Transforms every entry over the window from sample row FI: the lines IdxFirst..IdxLast of
    // each entry with their points in the spectrum band (FSpeLinRect must be laid out).
    void CalcFFTCurves(int32_t FI);
    // The phasors at the cursor line: the per-unit maxima, FSclInfo and the saved phase values.
    void CalcVectors();

    void PaintFFTCurves(TMvCanvas& Can, int32_t FI, TColor ColPen, TColor ColBG, TColor ColStop,
                        const TGridPhaseSet& PSU, const TGridPhaseSet& PSI, const TGridPhsInt& UPtr,
                        const T3PhaseInt& IPtr);
    void DrawFrqTag(TMvCanvas& Can);
    void PaintVectorDiagram(TMvCanvas& Can, TColor ColPen, TColor ColBG, TColor ColStop);
    // Lays out the spectrum part and the square of the vector diagram inside FBinFFTRect.
    void LayoutBand();

    TYLinNorm FfftYNrm;
    TXLinNorm FfftXNrm;
    TXLinNorm FVectXNrm;
    bool FfftCursor = false;
    TFFTSclRec FfftSclRec;
    double FfftRMSSum = 0;
    double FfftFirstMax = 0;
    int32_t FFrqBO = 50;
    int32_t FfftAxiCrv = 0;
    int32_t FfftAxiFI = 0;
    int32_t FfftFrqIdx = 0;
    TGridPhaseSet FPHVoltSet, FPHCurrSet;
    TGridPhsInt FPHVoltPtr{};
    T3PhaseInt FPHCurrPtr{};
    std::vector<std::pair<std::string, double>> FUntMaxLst;
    TComplex3p FUCpxNorm{}, FICpxNorm{};
    TComplex Fop120{-0.5, 0.86602540378443864676};
    TColor FTagCol = 0xFF0000;
    QImage FTagBmp;
    QRect FTagRect;
    QRect FVecDiaRect;
    QRect FSpeLinRect;
    QRect FBinFFTRect;
    bool FDoDownSample = false;
    double FFFTSampleFac = 1;
    double FFFTSamplePerPeri = 0;
    int32_t FDrawVD = 0, FDrawFFT = 0;
    std::string FSclInfo;
    TFFTClass FFFTCls;
    std::string FLastErr;

private:
    std::vector<std::unique_ptr<TFFTListVals>> FItems;
};

} // namespace mv
