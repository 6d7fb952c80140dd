/*
 * Turns GPS positions into pixels on a map picture and paints a coloured tag at each of them. The
 * corner coordinates are scaled to the size the picture has when they are set, so the picture must
 * be loaded first. A station is converted once, when it is added, and keeps that pixel, so the
 * corners must also come before the stations. Painting then reads the stored pixels without
 * scaling again.
 */
#include "MviGPSMap.h"

#include "MvQtText.h"

#include <fmt/printf.h>

namespace mv {

TGPSCls* TGPSClsLst::AddGPSItm(const std::string& Id, const std::string& Nam, TPoint XY, int32_t Res, int32_t Weeks)
{
    auto itm = std::make_unique<TGPSCls>();
    itm->FGpsXY = XY;
    itm->FWeeks = Weeks;
    itm->FMvRes = Res;
    itm->FMvCol = ColFromSteps(clRed, clYellow, clLime, 100, Res);
    itm->FStaId = Id;
    itm->FStaNam = Nam;
    return Add(std::move(itm));
}

TMviGPSMap::TMviGPSMap(QWidget* AOwner) : TMviGraphControl(AOwner)
{
    OnMouseUpPnt = [this](TSender s, const TPoint& p) { MouseUpPnt(s, p); };
}

TMviGPSMap::~TMviGPSMap() = default;

bool TMviGPSMap::SetCorners(TGPSFltPoint NE, TGPSFltPoint SW)
{
    FCorner = {SW.x, NE.y, NE.x, SW.y};
    const int W = FImage.width(), H = FImage.height();
    // Latitude grows upwards but pixel rows grow downwards, so the scale starts near the lower
    // edge. The 16 pixels left free at both ends make a picture 400 high use rows 384 up to 16.
    FYYNorm.SetSclMinMax(FCorner.Bottom, FCorner.Top, H - 16, H - 32);
    FXXNorm.SetSclMinMax(FCorner.Left, FCorner.Right, 16, W - 32);
    FCornersSet = true;
    return FCorner.Right - FCorner.Left > 0 && FCorner.Bottom - FCorner.Top < 0;
}

void TMviGPSMap::AddStation(const std::string& Id, const std::string& Nam, TGPSFltPoint Pos, int32_t Res,
                            int32_t Weeks)
{
    if (!FCornersSet) return;
    if (!(FCorner.Left <= Pos.x && Pos.x <= FCorner.Right && FCorner.Bottom <= Pos.y && Pos.y <= FCorner.Top)) return;
    FGPSLst.AddGPSItm(Id, Nam, TPoint{FXXNorm.YNorm(Pos.x), FYYNorm.YNorm(Pos.y)}, Res, Weeks);
}

bool TMviGPSMap::ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print)
{
    if (FInZeichnen) return false;
    TZeichneEnd endDrawing{FInZeichnen};
    GraphBasics(Can, Print);
    Can.Brush = TMvBrush{FColBG, bsSolid};
    Can.FillRect(RR);
    const QSize ext = Can.TextExtent(QStringLiteral("#"));
    const int cw = ext.width(), ch = ext.height();
    if (!FImage.isNull()) Can.Draw(0, 0, FImage);
    Can.Font.Color = FColFont;
    for (int32_t i = 0; i < FGPSLst.Count(); ++i) {
        const TGPSCls& s = *FGPSLst.Items(i);
        const QString tag = ToQ(fmt::sprintf("%d%% %d Weeks / %s:%s", s.FMvRes, s.FWeeks, s.FStaId, s.FStaNam));
        const int w = Can.TextWidth(tag);
        int x = s.FGpsXY.X;
        // A tag that would run past the right edge is moved left to end there: at width 800, a tag
        // of 120 at x = 750 goes to 680.
        if (x + w >= RR.width()) x = RR.width() - w;
        Can.Brush = TMvBrush{s.FMvCol, bsSolid};
        Can.TextOut(x, s.FGpsXY.Y - ch, tag);
    }
    Can.Font.Size += 2;
    Can.Brush = TMvBrush{clSilver, bsSolid};
    Can.TextOut(cw, ch, windowTitle());
    Can.Font.Size -= 2;
    return true;
}

} // namespace mv

#include "moc_MviGPSMap.cpp"
