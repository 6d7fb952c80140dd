// The EN 50160 overview of one station: the events of each EN 50160 group in the last day, week
// and year, coloured against the number the standard admits; a one-year time bar with the days
// that had events of the selected groups; and the three reserve coefficients for the week and
// the year with a bar of the total reserve. Hint texts go to an information panel while the
// mouse moves; a click on a year count or on the time bar changes the selection.
#pragma once

#include "MvPQReserve.h"
#include "MviGraphControl.h"

#include <QImage>
#include <QPointer>

#include <array>
#include <cstdint>
#include <string>

class QLabel;

namespace mv {

inline constexpr std::array<const char*, EnumCount<TEN50160Time>> CEN50160Time = {"Tag", "Woche", "Jahr"};
inline constexpr std::array<const char*, 3> CMvCoefTxt = {
    "Mv-Koeffizient: Ereignisse", "Mv-Koeffizient: Frequenz, Spannung, THD..", "Mv-Koeffizient: Harmonische 2..25"};

// Per day of the one-year window (0..365) and per group, the events of that day.
using TEN50160GrpDays = std::array<TEN50160GrpArr, 366>;
using TEN50160TimeArr = std::array<int32_t, EnumCount<TEN50160Time>>;

struct TENIcon {
    QImage Icon;
    bool Enab = true;
    QPoint Posi;
    TEN50160TimeArr Limit{};
    TEN50160TimeArr Value{};
};

struct TMvIcon {
    QImage Icon;
    bool Enab = true;
    QPoint Posi;
    TEN50160TimeArr Val{};  // reserve in %; negative: no value
};

class TMviGraphEN50160 : public TMviGraphControl {
    Q_OBJECT
public:
    explicit TMviGraphEN50160(QWidget* AOwner = nullptr);
    ~TMviGraphEN50160() override;

    int32_t GetMinWidth() override;
    int32_t GetMinHeight() override;
    bool ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print) override;

    // A year value also makes the groups with events in the year the selection.
    void SetENValue(TEN50160Time tm, const TEN50160GrpArr& Val);
    void SetReserveCoef(TMvCoef Coef, TEN50160Time tm, int32_t Val);
    void SetReserve(int32_t Val) { FMvReserveSum = Val; }
    int32_t MvReserveSum() const { return FMvReserveSum; }
    // The control keeps a copy of the picture.
    void SetENIcon(TEN50160Grp Grp, const QImage& BM);
    void SetMvIcon(TMvCoef Coef, const QImage& BM);
    void SetInfoPan(QLabel* Pan);
    void SetDTStatist(TDateTime v) { FDTStatist = v; }
    std::string DTAsStr() const;
    void SetShowMv(bool v) { FShowMv = v; }

    // Mouse handling as the control does it (hint texts and selection).
    void MouseMove(int32_t X, int32_t Y);
    void MouseUp(Qt::MouseButton Button, int32_t X, int32_t Y);

    static TColor GrpColor(TEN50160Grp Grp);
    TColor CountColor(int32_t Val, int32_t Admissible) const;

    const TENIcon& ENEvent(TEN50160Grp G) const { return FENEvents[G]; }
    const TMvIcon& MvReserve(TMvCoef C) const { return FMvReserve[C]; }
    const TEN50160GrpSet& Selection() const { return FENNumbSet; }
    const QRect& ClickCell(TEN50160Grp G) const { return FENNumbRec[G]; }
    const QRect& TmRect() const { return FTmRect; }
    int32_t ENWid() const { return FENWid; }

    TEN50160GrpDays FENTime{};
    TDateTime FStartENTime = 0;

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void DrawHeadIcon(TMvCanvas& Can, const QImage& Icon, int32_t x, int32_t y, int32_t ColWid, int32_t cw);
    void CentredText(TMvCanvas& Can, const QRect& Cell, const QString& Txt, TColor Col);
    void SetHint(const std::string& Txt);

    QPointer<QLabel> FInfoPan;
    TDateTime FDTStatist = 0;
    int32_t FBMHei = 0, FBMWid = 0;
    bool FShowMv = true;
    int32_t FNumIcons = 14;
    int32_t FENWid = 0;
    int32_t FMvWid = 0;  // width of a coefficient column
    QRect FTmRect;
    std::array<TMvIcon, 3> FMvReserve{};
    std::array<TENIcon, EnumCount<TEN50160Grp>> FENEvents{};
    std::array<QRect, EnumCount<TEN50160Grp>> FENNumbRec{};
    TEN50160GrpSet FENNumbSet;
    int32_t FMvReserveSum = 0;
};

} // namespace mv
