// Measuring stations placed on a map picture by their GPS position: the host loads the picture,
// gives the coordinates of its north-east and south-west corners and adds stations; each shows
// as a tag with its reserve (red .. yellow .. green), weeks, identifier and name. User-interface
// thread only.
#pragma once

#include "MviGraphControl.h"
#include "MyItemList.h"

#include <QImage>

#include <string>

namespace mv {

struct TGPSCls {
    TPoint FGpsXY;
    int32_t FWeeks = 0;
    int32_t FMvRes = 0;
    TColor FMvCol = clBlack;
    std::string FStaId;
    std::string FStaNam;
};

class TGPSClsLst : public TMyItemList<TGPSCls> {
public:
    int32_t CompareKey(int, std::string_view) const override { return -1; }
    TGPSCls* AddGPSItm(const std::string& Id, const std::string& Nam, TPoint XY, int32_t Res, int32_t Weeks);
};

struct TGPSFltPoint {
    float x = 0, y = 0;
};
struct TGPSFltRect {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class TMviGPSMap : public TMviGraphControl {
    Q_OBJECT
public:
    explicit TMviGPSMap(QWidget* AOwner = nullptr);
    ~TMviGPSMap() override;

    bool ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print) override;
    // True when the north-east corner lies east of and north of the south-west one.
    bool SetCorners(TGPSFltPoint NE, TGPSFltPoint SW);
    void AddStation(const std::string& Id, const std::string& Nam, TGPSFltPoint Pos, int32_t Res, int32_t Weeks);
    void MouseUpPnt(TSender, const TPoint&) {}
    const TGPSFltRect& Corner() const { return FCorner; }

    TGPSClsLst FGPSLst;
    QImage FImage;
    bool FChanged = false;

protected:
    void mouseMoveEvent(QMouseEvent*) override {}

private:
    TGPSFltRect FCorner;
    TYLinNorm FYYNorm;
    TXLinNorm FXXNorm;
    bool FCornersSet = false;
};

} // namespace mv
