// The data behind the harmonic statistics graph: a time series of spectra (one row per time
// stamp, per order the values of its conductors), with per-order symbols, colours and scales,
// the bar table the graph paints, percentile statistics per order and conductor, the class
// frequencies of the selected quantity, the per-bar class histograms of the colour clusters and
// the fitted scales. Also the tiles of the correlation views. Plain C++.
#pragma once

#include "MviClassRecords.h"
#include "MviCurveRecords.h"
#include "MyItemList.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mv {

inline constexpr int32_t CHarmCount = 51;    // orders 0..50
inline constexpr int32_t CLeiterCount = 15;  // conductors 0..14
using TLeiter = uint8_t;
using TLeiterSet = uint16_t;  // bit n = conductor n

// Marker of an invalid selection; takes part in no drawing.
inline constexpr float CHrmNoValue = -1e12f;
// Values above this are drawn (half the most negative single).
inline constexpr float CHrmDrawLimit = -3.40282347e38f / 2;

inline bool PtInMvRect(const TMvRect& R, int32_t X, int32_t Y)
{
    return X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom;
}

struct TCorRec {
    TMvRect RR;
    int32_t FSelIdx = 0;
    int32_t Fhx = 0, Flx = 0;
    int32_t Fhy = 0, Fly = 0;
};

class TCorList : public TMyItemList<TCorRec> {
public:
    TCorRec* AddCor(const TMvRect& RR, int32_t SelIdx, int32_t hx, int32_t lx, int32_t hy, int32_t ly);
};

struct THrmCls {
    int64_t FTim = 0;
    std::string FTerm;
    bool FTag = false;
    std::array<std::vector<float>, CHarmCount> FHarm;
};

struct TBarVals {
    bool Sel = false;
    uint8_t Hrm = 0;
    TLeiter Ltr = 0;
    std::string Symb, Unt;
    TMvRect RBar;
};

class THrmList : public TMyItemList<THrmCls> {
public:
    THrmList();
    ~THrmList() override;

    void FreeItems() override;
    void AtFree(int Idx) override;

    // Index of the first row not earlier than TS (the row count when all are earlier); true when
    // a row of exactly TS exists.
    bool FindKey(int64_t TS, int& Idx) const;
    THrmCls* AddNewHrm(int64_t TS, const std::string& Sym, const std::vector<float>& VV);
    THrmCls* InsNewHrm(int64_t TS, const std::string& Sym, const std::vector<float>& VV);

    void SetMaxHrm(int32_t H);
    int32_t MaxHrm() const { return FMaxHrm; }
    void SetLtrCnt(int32_t H, int32_t L);
    int32_t GetLtrCnt(int32_t H) const;
    // Bar index of (order, conductor) in bar order.
    int32_t BarIndex(int32_t H, int32_t L) const;
    int32_t GetBarCnt() const { return int32_t(FBarVals.size()); }
    void SetSelIdx(int32_t Idx);
    int32_t SelIdx() const { return FSelIdx; }
    std::string GetSelSymb() const;
    THrmCls* AtCursPos() const;
    void BrowseLeft();
    void BrowseRight();
    float GetSelValue(const THrmCls& Row) const;
    // The row's value of (H, L), CHrmNoValue outside its arrays.
    static float ValueOf(const THrmCls& Row, int32_t H, int32_t L);
    int32_t GetSelValCnt() const;
    bool GetHarmLtr(int32_t X, int32_t Y);
    std::string SelAsValStr(const THrmCls& Row) const;
    std::string GetPosiText(TStringList& Lst) const;
    double GetClsFrq(int32_t Num) const;
    int32_t ToFrqClass(int32_t H, int32_t CC, float V) const;
    void RechneHaeufigkeit(bool Sum);
    void RechneHaufenColor();
    void RechneStatistik();
    void AutoScale(int32_t H);
    void AutoScaleAllCurves();

    int32_t ClsCnt() const { return int32_t(FClsFrq.size()); }
    void SetClsCnt(int32_t Val);
    int32_t MaxLstCnt() const { return FMaxLstCnt; }
    void SetMaxLstCnt(int32_t Val);
    void SetFrqAsNum(bool Val) { FFrqAsNum = Val; }

    int32_t FMaxLstCnt = 100;
    int32_t FCursPtr = 0;
    bool FFrqAsNum = false;
    uint8_t FMaxHrm = 0;
    uint8_t FSelHrm = 0;
    TLeiter FSelLtr = 0;
    int32_t FSelIdx = 0;
    std::vector<int32_t> FClsFrq;
    std::vector<std::vector<int32_t>> FFngPrt;
    std::vector<int32_t> FFngMax;
    std::vector<int32_t> FFngSym;
    std::array<std::array<TStatisticRec, CLeiterCount>, CHarmCount> FStati{};
    std::array<int32_t, CHarmCount> FLtrCnt{};
    std::array<std::string, CHarmCount> FHrmSym;
    std::array<TColor, CHarmCount> FHrmCol{};
    std::array<TScaleRec, CHarmCount> FScale;
    std::array<TColor, CLeiterCount> FLtrCol{};
    std::array<std::string, CLeiterCount> FLtrSym;
    std::vector<TBarVals> FBarVals;
    double FHrmMax = 0;
    double FFrqMax = 0;

private:
    std::unique_ptr<THrmCls> NewRow(int64_t TS, const std::string& Sym, const std::vector<float>& VV) const;
};

} // namespace mv
