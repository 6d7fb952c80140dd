/*
 * Turns the report's page model into output: pixels of a preview image, pages of a PDF, or plain
 * text. PageImage and ExportPDF both set up a device and leave the drawing to RenderPage, so
 * preview and print come from the same code. RenderPage scales the millimetre boxes to the device,
 * resolves page numbers through PrintedText and gets the font from PrintFont. Font sizes are
 * points, so the painter's device must report the same resolution that is passed as dpi; otherwise
 * text and boxes scale differently.
 */
#include "MvRepDocument.h"

#include "MvNewFile.h"
#include "MvNewFileDevice.h"
#include "MvUiMisc.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QFile>

#include <cmath>

namespace mv {

namespace mv_repdocument_detail {
QFont RepQFont(const TRepFont& f)
{
    QFont q(f.Name);
    q.setPointSizeF(f.Size);
    q.setBold(f.Bold);
    q.setItalic(f.Italic);
    // no ligatures: a reader searching the PDF for "Prüfzertifikat" must find it
    q.setStyleStrategy(QFont::PreferNoShaping);
    return q;
}
} // namespace mv_repdocument_detail
using namespace mv_repdocument_detail;

// Searches pages and objects in order. The pointer leads into the page's Objects vector, so adding
// an object to that page can invalidate it.
TRepObject* TRepDocument::FindObject(const QString& Name)
{
    for (auto& pg : Pages)
        for (auto& o : pg.Objects)
            if (o.Name == Name) return &o;
    return nullptr;
}

QFont TRepDocument::PrintFont(const TRepObject& o, const QString& Text, double Width, const QPaintDevice* Dev)
{
    QFont f = RepQFont(o.Font);
    // wrapped fields break their lines; labels that may run over their box are not cut
    if (o.WordWrap || (o.Align & Qt::TextDontClip) || Text.isEmpty()) return f;
    const QStringList lines = Text.split(QLatin1Char('\n'));
    const auto fits = [&](const QFont& ff) {
        // Measured on the target device, so the widths come out in the same pixels as Width.
        const QFontMetricsF fm(ff, const_cast<QPaintDevice*>(Dev));
        for (const QString& l : lines)
            if (fm.horizontalAdvance(l) > Width) return false;
        return true;
    };
    // Goes down in quarter points: a 9 point field tries 9, 8.75, 8.5 and so on to 5.25. The
    // minimum of 5 is then used without measuring.
    for (double size = o.Font.Size; size > CRepMinFontSize; size -= 0.25) {
        f.setPointSizeF(size);
        if (fits(f)) return f;
    }
    // The smaller of the two, so that a field set in 4 points stays at 4 and is not enlarged to 5.
    f.setPointSizeF(std::min(o.Font.Size, CRepMinFontSize));
    return f;
}

QString TRepDocument::PrintedText(const TRepObject& o, int Page) const
{
    if (!o.PageNumbers) return o.Text;
    QString s = o.Text;
    // Page counts from 0 while the print counts from 1: page 0 of 3 gives 1 and 3.
    s.replace(QStringLiteral("[Page#]"), QString::number(Page + 1));
    s.replace(QStringLiteral("[TotalPages#]"), QString::number(Pages.size()));
    return s;
}

void TRepDocument::RenderPage(QPainter& p, int Page, double dpi) const
{
    if (Page < 0 || Page >= static_cast<int>(Pages.size())) return;
    // Pixels per millimetre; at 600 dpi about 23.6, so the 210 mm page is about 4961 pixels wide.
    const double k = dpi / 25.4;
    const auto px = [k](const QRectF& r) { return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k); };
    for (const auto& o : Pages[static_cast<size_t>(Page)].Objects) {
        if (!o.Visible) continue;
        const QRectF r = px(o.Box);
        // At least one pixel: 0.2 mm is 0.76 pixels at 96 dpi and is raised to 1, at 600 dpi it is
        // 4.7.
        QPen pen(ToQColor(o.FrameCol), std::max(1.0, o.LineWidth * k));
        if (o.Dotted) pen.setStyle(Qt::DotLine);
        // Comes after the dotted style because it replaces the whole pen.
        if (o.FrameCol == clNone) pen = QPen(Qt::NoPen);
        switch (o.Kind) {
        case TRepObject::rkLine:
            p.setPen(pen);
            p.drawLine(r.topLeft(), r.bottomRight());
            break;
        case TRepObject::rkFrame:
            p.setPen(pen);
            p.setBrush(o.BackCol == clNone ? QBrush(Qt::NoBrush) : QBrush(ToQColor(o.BackCol)));
            p.drawRect(r);
            break;
        case TRepObject::rkPicture:
            if (!o.Picture.isNull()) {
                // keep the aspect ratio, centred in the box
                QSizeF s = QSizeF(o.Picture.size()).scaled(r.size(), Qt::KeepAspectRatio);
                const QRectF t(r.x() + (r.width() - s.width()) / 2, r.y() + (r.height() - s.height()) / 2, s.width(),
                               s.height());
                p.drawImage(t, o.Picture);
            }
            if (o.Frame) {
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                p.drawRect(r);
            }
            break;
        case TRepObject::rkMemo: {
            if (o.BackCol != clNone) p.fillRect(r, ToQColor(o.BackCol));
            if (o.Frame) {
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                p.drawRect(r);
            }
            const QString txt = PrintedText(o, Page);
            // Background and frame are already painted here, so an empty field still shows both.
            if (txt.isEmpty()) break;
            p.setPen(ToQColor(o.Font.Color));
            const double pad = 0.5 * k;
            // The same padded width goes to PrintFont and drawText, so a font that was measured to
            // fit also fits when drawn.
            const QRectF inner = r.adjusted(pad, 0, -pad, 0);
            p.setFont(PrintFont(o, txt, inner.width(), p.device()));
            int flags = o.Align;
            if (o.WordWrap) flags |= Qt::TextWordWrap;
            p.drawText(inner, flags, txt);
            break;
        }
        }
    }
}

QImage TRepDocument::PageImage(int Page, double dpi) const
{
    const int w = static_cast<int>(std::lround(CPageWidthMM / 25.4 * dpi));
    const int h = static_cast<int>(std::lround(CPageHeightMM / 25.4 * dpi));
    QImage img(w, h, QImage::Format_RGB32);
    // Gives the image the resolution the boxes are scaled with, 3780 dots per metre at 96 dpi.
    // Point sizes would otherwise follow the image's default resolution.
    const int dpm = static_cast<int>(std::lround(dpi / 0.0254));
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    RenderPage(p, Page, dpi);
    return img;
}

bool TRepDocument::ExportPDF(const QString& FN, QString& Err, int* ErrCode) const
{
    if (ErrCode) *ErrCode = 0;
    if (Pages.empty()) {
        Err = QStringLiteral("report without pages");
        return false;
    }
    // A new file of its own renamed over the name when whole: whatever stands there (a link too) is
    // replaced, never written through, and stays as it was when a write fails (a full disk).
    TNewFile out(FN.toStdString(), 0666);
    const auto failed = [&] {
        Err = QString::fromStdString(out.Error());
        if (ErrCode) *ErrCode = out.ErrorCode();
        return false;
    };
    if (!out.Ok()) return failed();
    {
        // The block ends the PDF writer and its device before Commit, so their last output is in
        // the file when it is renamed.
        TNewFileDevice file(out);
        QPdfWriter pdf(&file);
        constexpr int CRepPdfDpi = 600;
        pdf.setResolution(CRepPdfDpi);
        // Without margins the painter's origin is the page corner, which RenderPage measures from.
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        pdf.setTitle(Title);
        pdf.setCreator(Author);
        QPainter p;
        if (!p.begin(&pdf)) {
            Err = QStringLiteral("PDF cannot be started");
            return false;
        }
        for (int i = 0; i < static_cast<int>(Pages.size()); ++i) {
            // The writer starts with a page open, so a new one is needed just between pages.
            if (i > 0) pdf.newPage();
            RenderPage(p, i, CRepPdfDpi);
        }
        p.end();
    }
    if (!out.Commit()) return failed();
    return true;
}

QString TRepDocument::PlainText() const
{
    QString s;
    for (int i = 0; i < static_cast<int>(Pages.size()); ++i)
        for (const auto& o : Pages[static_cast<size_t>(i)].Objects)
            if (o.Kind == TRepObject::rkMemo && o.Visible) s += PrintedText(o, i) + QLatin1Char('\n');
    return s;
}

} // namespace mv
