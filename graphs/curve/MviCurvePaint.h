// The painters of the curve graph: each curve owns one that turns its pixel points, given one by
// one in time order, into polyline, polygon or dot calls on a canvas. A line breaks where the
// data have a gap; points that fall into the pixel column of the previous one are folded into
// that column's first, lowest, highest and last value, so a run of a million points becomes at
// most four points a column and keeps its spikes. A point without a row (CNoPixel, a missing
// value) breaks the line as a gap does and draws nothing.
#pragma once

#include "MvCanvas.h"
#include "MviCurveRecords.h"
#include "MviGraphNorms.h"

#include <QPoint>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace mv {

class TPaintCrv {
public:
    virtual ~TPaintCrv() = default;

    virtual TCrvStyle GetCrvStyle() const { return stPoint; }
    virtual void SetPntLen(int32_t N);
    virtual void PaintFirst(QPoint PP, int32_t Y0);
    virtual void PaintNext(QPoint PP);
    // PaintNext of N further points, X[i] and Y[i] each: one call for a whole curve.
    virtual void PaintNextEach(const int32_t* X, const int32_t* Y, int32_t N);
    virtual void PaintAll();
    virtual bool IsBinary() const { return false; }

    TCrvStyle CrvSty() const { return GetCrvStyle(); }
    TColor ColBG() const { return FBgCol; }
    void SetCann(TMvCanvas* Can) { FCan = Can; }
    void SetYBer(int32_t Val) { FYBer = Val; }
    void SetPntLenProp(int32_t N) { SetPntLen(N); }

    int32_t FAdmDiff = 0;
    int32_t FSkip = 0;
    int32_t FMove = 0;

protected:
    bool Continues(QPoint PP) const
    {
        const int32_t dx = PP.x() - FSkipPnt.x();
        return !FMissed && (FAdmDiff == 0 || (dx >= 0 && dx <= FAdmDiff));
    }
    static bool Missing(QPoint PP) { return PP.y() == CNoPixel; }

    bool FMissed = false;  // a missing value came since the last point: the next one starts anew

    QPoint FSkipPnt;
    int32_t FYNull = 0;
    int32_t FYBer = 0;
    int32_t FPos = 0;
    TMvCanvas* FCan = nullptr;
    TColor FBgCol = clWhite;
    std::vector<QPoint> FPoints;
};

class TPaintCrvPoint : public TPaintCrv {
public:
    void PaintFirst(QPoint PP, int32_t Y0) override;
    void PaintNext(QPoint PP) override;

protected:
    void Dot(QPoint PP);
    TColor FPixCol = clBlack;
};

// Shared by the line and area painters: the column envelope of the points of one pixel column.
class TPaintCrvColumns : public TPaintCrv {
public:
    void PaintFirst(QPoint PP, int32_t Y0) override;
    // Nearly every point of a long curve lands in the open column: that way stays inline.
    void PaintNext(QPoint PP) override
    {
        if (Missing(PP)) {
            FMissed = true;
            return;
        }
        if (FColOpen && PP.x() == FColX && Continues(PP)) {
            if (PP == FSkipPnt) {
                ++FSkip;
                return;
            }
            const int32_t y = PP.y();
            if (y < FColMin) FColMin = y, FColMinAt = ++FColCnt;
            if (y > FColMax) FColMax = y, FColMaxAt = ++FColCnt;
            FColLast = y;
            FSkipPnt = PP;
            ++FPos;
            return;
        }
        PaintNextElsewhere(PP);
    }
    void PaintNextEach(const int32_t* X, const int32_t* Y, int32_t N) override;
    void PaintAll() override;

protected:
    void PaintNextElsewhere(QPoint PP);
    // A column ended: its points go to the buffer.
    virtual void EmitColumn();
    // A gap: the buffered run is drawn and a new one begins at PP.
    virtual void BreakRun(QPoint PP) = 0;
    virtual void DrawRun() = 0;
    void StartColumn(QPoint PP);
    virtual void Store(QPoint PP) { FPoints.push_back(PP); }

    bool FColOpen = false;
    int32_t FColX = 0, FColFirst = 0, FColMin = 0, FColMax = 0, FColLast = 0;
    int32_t FColCnt = 0, FColMinAt = 0, FColMaxAt = 0;  // order in which the extremes were seen
};

class TPaintCrvLinDir : public TPaintCrvColumns {
public:
    TCrvStyle GetCrvStyle() const override { return stLinDir; }

protected:
    void BreakRun(QPoint PP) override;
    void DrawRun() override;
};

class TPaintCrvLinEck : public TPaintCrvLinDir {
public:
    TCrvStyle GetCrvStyle() const override { return stLinEck; }
    void SetPntLen(int32_t N) override;

protected:
    void Store(QPoint PP) override;
};

class TPaintCrvPolygon : public TPaintCrvColumns {
public:
    TCrvStyle GetCrvStyle() const override { return stPoly; }
    void SetPntLen(int32_t N) override;
    void PaintFirst(QPoint PP, int32_t Y0) override;

    int32_t FMaxLen = 100;

protected:
    void BreakRun(QPoint PP) override;
    void DrawRun() override;
    void Store(QPoint PP) override;
    void CloseSegment(bool Restart);
};

class TPaintCrvBinary : public TPaintCrvPoint {
public:
    bool IsBinary() const override { return true; }
    void SetSelBin(const TUInt32BitSet& SB);
    void SetColNum(int32_t Idx, int32_t Col);
    void PaintFirst(QPoint PP, int32_t MM) override;
    void PaintNextBin(int32_t XX, uint32_t MM, bool Last);
    int32_t NewNum() const { return FNewNum; }

protected:
    uint32_t FLastMM = 0;
    int32_t FTop = 0;
    int32_t FBinBar = 0;
    std::array<TColor, 32> FBinCol{};
    TUInt32BitSet FSelBin;
    int32_t FSelNum = 0;
    int32_t FNewNum = 0;
};

// The painter of a style (stPoint, stLinDir, stLinEck, stPoly).
std::unique_ptr<TPaintCrv> MakeCurvePainter(TCrvStyle Sty);

} // namespace mv
