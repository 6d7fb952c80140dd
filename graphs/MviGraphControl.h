// The base of every graph control: draws its picture once into an off-screen image through
// ZeichneBild and copies the image on every repaint; carries the station identity, the style
// colours, the labels already drawn (no overlaps; an export takes them over as text), cursor
// lines, the statistics series, the mouse zoom rectangle with its swipe gestures, and the exports
// (printer, clipboard, JPEG, SVG, a foreign canvas). User-interface thread only.
#pragma once

#include "MvCanvas.h"
#include "MvEnumNames.h"
#include "MvIniFile.h"
#include "MvNovaStructEnums.h"
#include "MvTblName.h"
#include "MviGraphNorms.h"
#include "MviGraphStatistics.h"
#include "SysFktsTypes.h"

#include <QCursor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class QPagedPaintDevice;
class QPrinter;

namespace mv {

struct TLabDisp {
    QRect RR;
    QString ss;
    int32_t fs = 0;
    bool rot90 = false;
    TAlign alg = alLeft;
    TColor Col = clBlack;
};

struct TSaveCursor {
    QRect RR;   // lines at RR.left() (>= 0) and RR.right() (>= 0) from top to bottom
    QRect FFT;  // a line at FFT.left() (> 0)
    // Edges as given (left, top, right, bottom), not Qt's inclusive width.
    static TSaveCursor Make(int l, int t, int r, int b, int fl = -1, int ft = 0, int fr = 0, int fb = 0)
    {
        return {QRect(QPoint(l, t), QPoint(r, b)), QRect(QPoint(fl, ft), QPoint(fr, fb))};
    }
};
inline const TSaveCursor CSaveCursor = TSaveCursor::Make(-1, 0, 0, 0, -1, 0, 0, 0);

struct TMagniAngle {
    float Magn = 0, Angle = 0;
};
MV_ENUM(TLEDColor, uint8_t, colRelOff, colRelRed, colRelLime, colRelYellow);
struct TLEDStatus {
    TLEDColor ColStatOff = colRelOff, ColStatOn = colRelOff, Stat = colRelOff;
};
struct TBinStatus {
    int32_t Logik = 0;
    bool Statu = false;
};
MV_ENUM(TWarnAlert, uint8_t, waNormal, waWarning, waAlert);
using TColor10 = uint8_t;
using TColor16 = uint8_t;

inline constexpr std::array<TColor, 16> CColor16 = {0xAF0000, 0xEF0000, 0xFF2F00, 0xFF6F00, 0xFFAF00, 0xFFEF00,
                                                    0xCFFF2F, 0x8FFF6F, 0x4FFFAF, 0x0FFFEF, 0x00CFFF, 0x008FFF,
                                                    0x004FFF, 0x000FFF, 0x0000CF, 0x00008F};
inline constexpr int32_t CBinaryScale = 1024;
inline constexpr std::array<std::array<int, 2>, 2> CDotLine = {{{1, 10}, {3, 6}}};  // by the bold-grid setting
inline constexpr TPenStyle CrossHairStyle = psSolid;
inline constexpr int CZoomInCursor = -25;   // drag to the right
inline constexpr int CZoomOutCursor = -26;  // drag to the left
inline constexpr double CPrintFacScreen = 1.0, CPrintFacPrint = 1.05;

// One of the two zoom cursors (-25 zoom in, -26 zoom out), made on first use.
QCursor ZoomCursor(int number);

class TMviGraphControl;
using TLogNotify = std::function<void(TSender Sender, const std::string& Info)>;
using TNotifyEvent = std::function<void(TSender Sender)>;
using TGetVariTxt = std::function<std::string(TSender Sender, const std::string& VarNam)>;

// What an export to a file or printer can fail with.
class EGraphExport : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TMviGraphControl : public QWidget {
    Q_OBJECT
public:
    explicit TMviGraphControl(QWidget* AOwner = nullptr);
    ~TMviGraphControl() override;

    // --- virtual operations, in the order the graphs know them ---
    virtual int32_t GetLegRows(TMvCanvas& Can, int32_t Wid) { return 0; }
    virtual int32_t GetLegCols() { return 0; }
    virtual std::string GetPrintStr() { return {}; }
    virtual std::string GeneHint();
    virtual void SetItemExtent(const QRect& RR) {}
    virtual void ChangeColor(TColor& Itm, TColor Val);
    virtual void SetColBG(TColor Val);
    virtual void SetColStop(TColor Val) { ChangeColor(FColStop, Val); }
    virtual void SetColPen(TColor Val) { ChangeColor(FColPen, Val); }
    virtual void SetMvVirtuVer(TVirtuVer VV);
    virtual int64_t GetTSStart() { return FTSStart; }
    virtual int64_t GetTSStop() { return FTSStop; }
    virtual void HeaderToCanvas(TMvCanvas& Can, const QRect& ARect);
    virtual void LegendeToCanvas(TMvCanvas& Can, const QRect& ARect);
    virtual int32_t GetMinWidth() { return FMinWidth; }
    virtual int32_t GetMinHeight() { return FMinHeight; }
    virtual bool ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print) = 0;
    virtual void AutoScaleAllCurves(bool Force) {}
    virtual void BildToMonitor();
    virtual void WriteToIni(TMvIniFile& MI) {}
    virtual void ReadFromIni(TMvIniFile& MI) {}
    virtual std::string GetValueByID(int32_t ID) { return {}; }
    virtual void GraphicToPrinter();
    virtual void GraphicToClip(bool Landscape);
    virtual void DataToClip();

    // --- drawing helpers of the descendants ---
    bool GraphBasics(TMvCanvas& Can, bool Print);
    bool TextOutput(TMvCanvas& Can, int32_t ALeft, int32_t ATop, const QString& ATxt, int32_t AFS, TColor ACol,
                    TAlign alg, bool rot90, bool Force);
    // Item texts with their colours; L1 and L2 optional number columns.
    void ShowColLegend(TMvCanvas& Can, bool Print, QPoint TopLeft, QPoint TopRight, const QString& Title,
                       const QString& Sum, const std::vector<std::pair<QString, TColor>>& Itms,
                       const std::vector<int32_t>* L1, const std::vector<int32_t>* L2);
    int32_t GetTitleHeight(TMvCanvas& Can, int32_t RowCnt);
    int32_t GetLegendHeight(TMvCanvas& Can, int32_t RowCnt, int32_t MaxHei);
    void DrawPicture(TMvCanvas& Can, const QRect& RR, const QImage& Pic, bool Right);
    double GetPrintFac(bool Print) const;
    void AnimateButton(const QRect& RR, bool Down);
    TMvPen LightDotLine() const;
    static void RoundMinMax(double VMin, double VMax, double& RMin, double& RMax);
    static int32_t PercentToVal(int32_t Val, int32_t Reference);
    static int32_t ValToPercent(int32_t Val, int32_t Reference);
    static int32_t TextInRegion(int32_t APosi, int32_t ALeft, int32_t ARight, int32_t AWidth);
    void RealPosition();
    void SetItmTop(int32_t Val);
    void SetItmHeight(int32_t Val);
    void Error(const std::string& AErr, TColor Col);

    // --- statistics painting ---
    void PaintYYGrid(TMvCanvas& Can, const QRect& RR, const std::string& Sym, const std::string& Unt, TColor Col,
                     float Nomi, float SclMin, float SclMax, float ThreshMin, float ThreshMax);
    void PaintQuantil(TMvCanvas& Can, const std::string& Info, const QRect& RR, const TOnePercQuant& Quant,
                      float SclMin, float SclMax, float MinThresh, float MaxThresh, bool ShowPerc);
    void PaintFrequent(TMvCanvas& Can, const std::string& Info, const QRect& RR, const TFrequency& Frequency,
                       int32_t MaxNum, int32_t SumNum, float Avg, float StdDev, float Nomi, float MinThresh,
                       float MaxThresh, bool ShowPerc, bool ShowSepa);
    void PaintHeatRgn(TMvCanvas& Can, const std::string& Info, const QRect& RR, const std::vector<TTSValRec>& VVLst,
                      int32_t SecsPerInt, const std::string& SymUnt, float Nomi, float MinScl, float MaxScl,
                      bool ShowSepa, THeatPolari& BiPol);
    void PaintCorrelation(TMvCanvas& Can, const std::vector<TCorreRec>& CorLst, const std::vector<TColor>& ColLst,
                          bool ShowFP, const std::string& Info, const std::string& XSym, const std::string& XUnt,
                          TAftPoint XAft, const std::string& YSym, const std::string& YUnt, TAftPoint YAft, float xmin,
                          float xmax, float ymin, float ymax, TColor XCol, TColor YCol, int32_t Wid, int32_t Idx,
                          const QRect& RR);
    TColor HeatUniColor(float DifVal, float DifExt) const { return mv::HeatBiColor(FHeatCol, DifVal, DifExt); }
    void QuantileToClip(std::vector<std::string>& SL) const { mv::QuantileToClip(FQuantLst, SL); }
    void FrequencyToClip(std::vector<std::string>& SL) const { mv::FrequencyToClip(FFrequencyLst, SL); }

    // --- exports ---
    void PrintTo(QPagedPaintDevice& printer);  // GraphicToPrinter on a given printer (or PDF writer)
    // The graph as a landscape PDF page into `FN` (a new file renamed over the name); EGraphExport on failure.
    void GraphicToPDFFile(const std::string& FN);
    QImage GraphicToImage(bool Landscape);  // the clipboard picture, without the clipboard
    void GraphicToJPGFile(const std::string& FN, QSize Sz);
    void GraphicToMetaFile(const std::string& FN, bool Landscape);  // an SVG file
    void GraphicToCanvas(void* Sen, TMvCanvas* Can, const QRect& RR);
    std::string GetFileName(TFileExt Ext);
    // Left and top margin of a printed page of that many device pixels.
    static QPoint PrintMargins(int32_t PageWidth, int32_t PageHeight, bool Landscape);

    // --- properties ---
    TDataErrEvt OnErrorEvt;
    TLogNotify OnInfoEvt;
    TNotifyEvent OnNotifyEvt, OnBtnNext, OnBtnPrev;
    TZoomInRect OnMouseUpRect;
    TMouseUpPnt OnMouseUpPnt, OnMouseReset;
    TGetVariTxt OnVariAsText;
    uintptr_t Handle() const { return FHandle; }
    void SetHandle(uintptr_t v) { FHandle = v; }
    const QFont& CaptFont() const { return FCaptFont; }
    void SetCaptFont(const QFont& Val);
    TColor ColFont() const { return FColFont; }
    void SetColFont(TColor Val) { ChangeColor(FColFont, Val); }
    TColor ColBG() const { return FColBG; }
    TColor ColEnd() const { return FColStop; }
    TColor ColPen() const { return FColPen; }
    TVirtuVer MvVirtuVer() const { return FMvVirtuVer; }
    TMvMainVer MvMainVer() const { return FMvMainVer; }
    TMvHardware MvHardware() const { return FMvHardware; }
    void SetDevelop(bool Val);
    bool Legend() const { return FLegShow; }
    void SetLegend(bool Val);
    bool Header() const { return FHeader; }
    void SetHeader(bool Val) { FHeader = Val; }
    std::string IDStr() const;
    int32_t MinWid() { return GetMinWidth(); }
    int32_t MinHei() { return GetMinHeight(); }
    void SetMinWid(int32_t v) { FMinWidth = v; }
    void SetMinHei(int32_t v) { FMinHeight = v; }
    TDateTime DTStart() { return GraphTSToDateTime(GetTSStart()); }
    TDateTime DTStop() { return GraphTSToDateTime(GetTSStop()); }
    const QRect& ItemExt() const { return FItem; }
    void SetItemExt(const QRect& RR) { SetItemExtent(RR); }
    int32_t ItemTop() const { return FItem.top(); }
    int32_t DrawNumber() const { return FDrawNumber; }
    int32_t DrawGenerate() const { return FDrawGenerate; }
    void SetLockDraw(bool v) { FLockDraw = v; }
    bool LockDraw() const { return FLockDraw; }
    const std::vector<TLabDisp>& TxtDispList() const { return FTxtDispList; }
    int32_t LnWidFac() const { return FLnWidFac; }
    int32_t FontSize() const { return font().pointSize(); }
    void SetFontSize(int32_t v);

    // public fields
    bool FForceGene = false;
    Qt::KeyboardModifiers FUpShift;
    TSchemeColor FHeatCol = scGreYelRed;
    bool FInvalidate = false;
    bool FTxtToLst = false;
    int32_t FFrqNum = 0, FQuaNum = 0;
    std::vector<TLabDisp> FTxtDispList;
    std::vector<TSaveCursor> FCursorLst;
    std::vector<TOnePercQuant> FQuantLst;
    std::vector<TFrequency> FFrequencyLst;

    // station identity (public properties of the original)
    TDataClass FMvClass{};
    bool FFromStat = false;
    TStatKenn FStatKenn = 0;
    std::string FSubTitle, FStatID, FStatNam, FGroup, FPlant, FField, FDevice;
    int64_t FTSStart = 0, FTSStop = 0;
    int32_t FFormWidth = 0, FFormHeight = 0;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

    // A canvas over the given device with the control's font, for the exports and the screen.
    void PrepareCanvas(TMvCanvas& Can) const;
    // Clears FInZeichnen when a descendant's ZeichneBild ends, also by an exception.
    struct TZeichneEnd {
        bool& Flag;
        ~TZeichneEnd() { Flag = false; }
    };
    // GraphBasics and, on the screen (not Print), the area filled with FColBG.
    bool BeginPicture(TMvCanvas& Can, const QRect& RR, bool Print);

    QFont FCaptFont;
    uintptr_t FHandle = 0;
    bool FInZeichnen = false;
    int32_t FDrawGenerate = 0, FDrawNumber = 0;
    bool FLandscape = false;
    TMvMainVer FMvMainVer{};
    std::string FPreCommand;
    bool FInMouse = false;
    bool FDevelop = false;
    int32_t FMinWidth = 100, FMinHeight = 100;
    bool FLockDraw = false;
    TVirtuVer FMvVirtuVer{};
    TMvHardware FMvHardware{};
    TColor FColFont = clBlack, FColPen = clBlack, FColBG = clWhite, FColStop = clWhite;
    bool FGenerate = true;
    int32_t FLnWidFac = 1;
    QRect FItem;
    int32_t FScaleFac = 100;
    bool FHeader = false;
    bool FLegShow = false;
    QPoint FMovePoint{-1, -1}, FStartPoint{-1, -1};

private:
    void Present(QPainter* screen);
    // Title block, picture and legend into a target of W x H from the top-left corner.
    void CommonFrame(TMvCanvas& Can, int32_t W, int32_t H, bool Print, bool Metafile);
    void RenderImage(QImage& img, bool Landscape);
    void DrawCursors(QPainter& p) const;
    // Keeps what an export changes and puts it back, also when the export fails.
    struct TExportState;
    QImage FDrawBM;
    // Labels by the cells of a coarse grid that their boxes touch, so that a new label is compared
    // with its neighbours only; rebuilt when FTxtDispList was changed from outside.
    std::unordered_map<int64_t, std::vector<uint32_t>> FLabCells;
    size_t FLabIndexed = 0;
    void IndexLabel(size_t idx);
    bool LabelOverlaps(const QRect& box);
};

} // namespace mv
