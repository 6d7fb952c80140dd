// Exports of the graph base: printer (and PDF), clipboard picture, JPEG file, SVG file in place
// of the metafile, and a foreign canvas that takes the labels as records. Each export switches
// the control to print colours and puts everything back afterwards, also when it fails.
#include "MviGraphControl.h"

#include "MvArchive.h"
#include "MvFileNames.h"
#include "MvGlobalInfo.h"
#include "MvNewFile.h"
#include "MvNewFileDevice.h"
#include "MvPrintFile.h"
#include "MvQtText.h"
#include "MvUiMisc.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QPrinter>
#include <QSvgGenerator>

#include <cmath>

namespace mv {

// What an export changes; put back by the destructor.
struct TMviGraphControl::TExportState {
    TMviGraphControl& c;
    TColor bg, stop, pen, fontCol;
    int fontSize;
    bool header, lock, txtToLst, dark;
    // Set by the picture exports: the destructor then leaves FHeader as RenderImage set it, which
    // is off.
    bool keepHeaderOff = false;

    explicit TExportState(TMviGraphControl& ctl)
        : c(ctl), bg(ctl.FColBG), stop(ctl.FColStop), pen(ctl.FColPen), fontCol(ctl.FColFont),
          fontSize(ctl.font().pointSize()), header(ctl.FHeader), lock(ctl.FLockDraw), txtToLst(ctl.FTxtToLst),
          dark(FGlobal.StyleDark)
    {
    }
    ~TExportState()
    {
        c.FColBG = bg;
        c.FColStop = stop;
        c.FColPen = pen;
        c.FColFont = fontCol;
        c.SetFontSize(fontSize);
        if (!keepHeaderOff) c.FHeader = header;
        c.FTxtToLst = txtToLst;
        FGlobal.StyleDark = dark;
        c.FLockDraw = lock;
        // Not a saved value: the flag is cleared whatever it was before, so a drawing that broke
        // off cannot leave the control marked as busy.
        c.FInZeichnen = false;
    }
};

QPoint TMviGraphControl::PrintMargins(int32_t PageWidth, int32_t PageHeight, bool Landscape)
{
    // A 22nd of the page on each side in landscape, a 12th in portrait: 2200 x 1540 pixels in
    // landscape give margins of 100 and 70.
    const int d = Landscape ? 22 : 12;
    return QPoint(PageWidth / d, PageHeight / d);
}

void TMviGraphControl::CommonFrame(TMvCanvas& Can, int32_t W, int32_t H, bool Print, bool Metafile)
{
    const int hTit = GetTitleHeight(Can, 3);
    const int rowCnt = GetLegRows(Can, W);
    const int hLeg = FLegShow ? GetLegendHeight(Can, rowCnt, H) : 0;
    // The picture gets what title and legend leave: of H = 1000 with a title of 60 and a legend of
    // 140 it takes 800 rows from row 60, and the legend starts at 860. The title's rows stay
    // reserved even when FHeader is off.
    const int hGra = H - hTit - hLeg;
    if (FHeader) HeaderToCanvas(Can, QRect(0, 0, W, hTit));
    ZeichneBild(Can, QRect(0, hTit, W, hGra), Print);
    if (hLeg > 0 && (!Metafile || FLegShow)) LegendeToCanvas(Can, QRect(0, hTit + hGra, W, hLeg));
}

void TMviGraphControl::PrintTo(QPagedPaintDevice& printer)
{
    TExportState keep(*this);
    FColPen = clBlack;
    FColBG = FColStop = clWhite;
    // The size must be set before PrepareCanvas hands the control's font to the canvas, because
    // the title and legend heights below are measured on that canvas.
    SetFontSize(9);
    const QString docName = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss"));
    if (auto* p = dynamic_cast<QPrinter*>(&printer)) p->setDocName(docName);
    if (auto* w = dynamic_cast<QPdfWriter*>(&printer)) w->setTitle(docName);
    QPainter painter;
    if (!painter.begin(&printer)) throw EGraphExport("Der Drucker kann nicht geöffnet werden");
    try {
        TMvCanvas can(painter);
        PrepareCanvas(can);
        const int pw = printer.width(), ph = printer.height();
        const QPoint mar = PrintMargins(pw, ph, printer.pageLayout().orientation() == QPageLayout::Landscape);
        const int hTit = GetTitleHeight(can, 3);
        const int rowCnt = GetLegRows(can, pw - 2 * mar.x());
        const int hLeg = GetLegendHeight(can, rowCnt, ph - 2 * mar.y());
        // QRect built from two corners includes both of them, hence the -1 at each right and
        // bottom edge; the picture then starts on the row right after the title.
        if (FHeader) HeaderToCanvas(can, QRect(QPoint(mar.x(), mar.y()), QPoint(pw - mar.x() - 1, mar.y() + hTit - 1)));
        const int graBottom = FLegShow ? ph - mar.y() - hLeg : ph - mar.y();
        ZeichneBild(can, QRect(QPoint(mar.x(), mar.y() + hTit), QPoint(pw - mar.x() - 1, graBottom - 1)), true);
        if (FLegShow && hLeg > 0)
            LegendeToCanvas(can, QRect(QPoint(mar.x(), ph - mar.y() - hLeg), QPoint(pw - mar.x() - 1, ph - mar.y() - 1)));
    } catch (...) {
        // The canvas belongs to the try block and is already gone here, so the painter can be
        // ended before the error travels on and the control's state is put back.
        painter.end();
        throw;
    }
    painter.end();
}

void TMviGraphControl::GraphicToPrinter()
{
    QPrinter printer(QPrinter::HighResolution);
    // a printer set to print into a PDF file: the file through the door
    std::string err;
    // The callback has no failure value of its own: PrintTo reports by exception. A false from
    // PrintThroughDoor comes with its text in err and is turned into the same exception type.
    if (!PrintThroughDoor(printer, [this](QPagedPaintDevice& device) {
            PrintTo(device);
            return true;
        }, err))
        throw EGraphExport(err);
}

namespace mv_mvigraphexport_detail {
// The export's failure in the user's words, with its cause; what stood at the name stays as it was.
EGraphExport ExportFailed(const std::string& FN, const TNewFile& out)
{
    if (out.ErrorCode() != 0) return EGraphExport(WriteFailureText(FN, out.ErrorCode()));
    return EGraphExport("Die Datei \"" + FN + "\" kann nicht geschrieben werden");
}
} // namespace mv_mvigraphexport_detail
using mv_mvigraphexport_detail::ExportFailed;

// A new file of its own renamed over the name when whole: a link standing there is replaced, never
// written through, and a write that fails (a full disk) leaves what stood there as it was.
void TMviGraphControl::GraphicToPDFFile(const std::string& FN)
{
    TNewFile out(FN, 0666);
    if (!out.Ok()) throw ExportFailed(FN, out);
    {
        // The inner block ends the PDF writer first and then the device it writes to, so all
        // output has reached the new file before Commit. An exception from PrintTo skips the
        // Commit.
        TNewFileDevice file(out);
        QPdfWriter pdf(&file);
        pdf.setResolution(1200);  // as a high-resolution printer
        pdf.setPageOrientation(QPageLayout::Landscape);
        PrintTo(pdf);
    }
    if (!out.Commit()) throw ExportFailed(FN, out);
}

// Changes colours, header and font without putting them back; the caller must hold a TExportState
// around the call.
void TMviGraphControl::RenderImage(QImage& img, bool Landscape)
{
    FColBG = FColStop = clWindow;
    FColPen = clWindowText;
    FHeader = false;
    FLandscape = Landscape;
    SetFontSize(8);
    // A new QImage holds undefined pixels, and drawing with Print set does not fill the
    // background, so it is filled here.
    img.fill(ToQColor(FColBG));
    TMvCanvas can(&img);
    PrepareCanvas(can);
    CommonFrame(can, img.width(), img.height(), true, false);
}

QImage TMviGraphControl::GraphicToImage(bool Landscape)
{
    TExportState keep(*this);
    keep.keepHeaderOff = true;
    FLockDraw = true;
    // In landscape this gives 1513 x 963 pixels (267 mm and 170 mm at 3.78 pixels per mm, times
    // 1.5, cut to whole numbers).
    const auto [w, h] = GetPageSize(Landscape, 1.5);
    QImage img(w, h, QImage::Format_RGB32);
    RenderImage(img, Landscape);
    return img;
}

void TMviGraphControl::GraphicToClip(bool Landscape)
{
    const QImage img = GraphicToImage(Landscape);
    if (auto* cb = QGuiApplication::clipboard()) cb->setImage(img);
}

void TMviGraphControl::GraphicToJPGFile(const std::string& FN, QSize Sz)
{
    TExportState keep(*this);
    keep.keepHeaderOff = true;
    FLockDraw = true;
    if (Sz.width() <= 0 || Sz.height() <= 0) throw EGraphExport("Ungültige Bildgröße");
    QImage img(Sz, QImage::Format_RGB32);
    RenderImage(img, FLandscape);
    // The JPEG is built in memory first, so an encoder that fails does so before a new file is
    // begun.
    QByteArray jpg;
    QBuffer buf(&jpg);
    buf.open(QIODevice::WriteOnly);
    if (!img.save(&buf, "JPG")) throw EGraphExport("Die Datei \"" + FN + "\" kann nicht geschrieben werden");
    TNewFile out(FN, 0666);
    // Commit runs only after a complete Write; if either fails, the name is not taken over.
    if (!out.Write(std::string_view(jpg.constData(), size_t(jpg.size()))) || !out.Commit()) throw ExportFailed(FN, out);
}

void TMviGraphControl::GraphicToMetaFile(const std::string& FN, bool Landscape)
{
    // Unlike the picture exports this one leaves keepHeaderOff unset, so the header returns to its
    // former state afterwards.
    TExportState keep(*this);
    FLockDraw = true;
    FColBG = FColStop = clWindow;
    FColPen = clWindowText;
    FLandscape = Landscape;
    FHeader = false;
    TNewFile out(FN, 0666);
    if (!out.Ok()) throw ExportFailed(FN, out);
    TNewFileDevice file(out);
    const auto [w, h] = GetPageSize(Landscape, 1.5);
    QSvgGenerator gen;
    gen.setOutputDevice(&file);
    gen.setSize(QSize(w, h));
    // The view box equals the size, so one drawing unit is one pixel of the page computed above.
    gen.setViewBox(QRect(0, 0, w, h));
    gen.setResolution(96);
    {
        // The canvas must end before the file is closed, because QSvgGenerator writes its document
        // when painting on it finishes.
        TMvCanvas can(&gen);
        PrepareCanvas(can);
        CommonFrame(can, w, h, false, true);
    }
    file.close();
    if (!out.Commit()) throw ExportFailed(FN, out);
}

// Only the size of RR is used; drawing starts at 0,0, so the caller has to place the origin.
// Without a canvas nothing happens.
void TMviGraphControl::GraphicToCanvas(void*, TMvCanvas* Can, const QRect& RR)
{
    if (!Can) return;
    TExportState keep(*this);
    FLockDraw = true;
    FTxtToLst = true;
    FColBG = FColStop = clWhite;
    FColPen = FColFont = clBlack;
    SetFontSize(8);
    const int rowCnt = GetLegRows(*Can, RR.width());
    int hLeg = FLegShow ? static_cast<int>(std::trunc(GetLegendHeight(*Can, rowCnt, RR.height()) * 0.9)) : 0;
    // The legend is cut to 90 % of its height and then to a fifth of the area: with 500 rows a
    // legend of 120 becomes 108, then 100, and the picture gets 400.
    hLeg = std::min(hLeg, static_cast<int>(std::trunc(0.2 * RR.height())));
    ZeichneBild(*Can, QRect(0, 0, RR.width(), RR.height() - hLeg), true);
    if (hLeg > 0) LegendeToCanvas(*Can, QRect(0, RR.height() - hLeg, RR.width(), hLeg));
    // Overwrites the saved value, so collecting labels is off after this export even if it was on
    // before.
    keep.txtToLst = false;
}

std::string TMviGraphControl::GetFileName(TFileExt Ext)
{
    // a separator in the station or plant name must not reach into other folders
    const auto part = [](std::string s) {
        // Turns "A/B\C" into "A-B-C"; the report folder itself is passed on unchanged, as its
        // separators are wanted.
        for (char& c : s)
            if (c == '/' || c == '\\') c = '-';
        return s;
    };
    return CleanUpPath(GetExportFN(FGlobal.PDFENRepDir, part(FStatID), part(FPlant), GraphTSToDateTime(GetTSStart()), Ext,
                                   -1, 0, false));
}

} // namespace mv
