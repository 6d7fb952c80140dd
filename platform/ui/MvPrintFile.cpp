/*
 * Paints pages straight onto the given printer or, when it is set to write a named PDF, through a
 * QPdfWriter onto a TNewFile that is committed only after painting succeeded; each failure leaves
 * its sentence in the caller's error text.
 */
#include "MvPrintFile.h"

#include "MvNewFile.h"
#include "MvNewFileDevice.h"
#include "MvQtText.h"

#include <QPdfWriter>
#include <QPrinter>


namespace mv {

bool PrintThroughDoor(QPrinter& printer, const std::function<bool(QPagedPaintDevice&)>& paint, std::string& err)
{
    err.clear();
    if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty()) {
        if (paint(printer)) return true;
        err = "Der Drucker kann nicht geöffnet werden";
        return false;
    }
    const std::string fn = FromQ(printer.outputFileName());
    TNewFile out(fn, 0666);
    if (!out.Ok()) {
        err = WriteFailureText(fn, out.ErrorCode());
        return false;
    }
    bool painted = false;
    {
        // The scope destroys the writer, then the device, so that neither can still write to the
        // file when it is committed.
        TNewFileDevice device(out);
        QPdfWriter pdf(&device);
        pdf.setResolution(printer.resolution());
        pdf.setPageLayout(printer.pageLayout());
        pdf.setTitle(printer.docName());
        pdf.setCreator(printer.creator());
        painted = paint(pdf);
    }
    if (painted && out.Commit()) return true;
    // The code is 0 when `paint` itself gave up without a write error; then only the general
    // sentence fits.
    err = out.ErrorCode() != 0 ? WriteFailureText(fn, out.ErrorCode())
                               : "Die Datei \"" + fn + "\" kann nicht geschrieben werden";
    out.Discard();
    return false;
}

} // namespace mv
