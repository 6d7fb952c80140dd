// The statistics of one quantity over several stations as a radar chart: one spoke per item and
// three closed polygons (average, 95 % value, maximum), each value scaled on its own spoke
// between the item's thresholds. The host sets StatNum, hands over the rows and repaints.
#pragma once

#include "MviGraphControl.h"

#include <QPoint>

#include <cstdint>
#include <string>
#include <vector>

namespace mv {

class TMviGraphSpider : public TMviGraphControl {
    Q_OBJECT
public:
    explicit TMviGraphSpider(QWidget* AOwner = nullptr);
    ~TMviGraphSpider() override;

    void SetStatNum(int32_t Val);
    // Copies the first FStatNum rows of Val, at most the rows it holds.
    void SetStatVal(const TSimpleStatArr& Val);
    void SetSymb(const std::string& v) { FSymb = v; }
    bool ZeichneBild(TMvCanvas& Can, const QRect& Rect, bool Print) override;

    // The point at distance r on spoke j of N around cp.
    static QPoint CalcPoint(QPoint cp, int32_t j, int32_t N, double r);
    // The point of Value on spoke j (N spokes of length Len) scaled by the row's thresholds;
    // (-1, -1) when the value or the scale is not available.
    static QPoint CalcMeasure(QPoint cp, int32_t j, int32_t N, int32_t Len, const TShortStatArr& Row, float Value);

    int32_t FStatNum = 0;
    TSimpleStatArr FStatVal;
    std::string FSymb;

private:
    void PaintLine(TMvCanvas& Can, TColor Col, const std::vector<QPoint>& Pts);
};

} // namespace mv
