// Printing where the print dialog may have named a PDF file: the file goes through the door (a new
// file of its own, renamed over the name only when written whole), so a full disk never leaves a
// cut PDF in place of a good one, and the failure names the file and its cause.
#pragma once

#include <functional>
#include <string>

class QPagedPaintDevice;
class QPrinter;

namespace mv {

// Paints the pages with `paint` (false when it could not paint) onto `printer` as the print dialog
// left it: a printer as it is, a PDF file through a PDF writer of the same page layout and
// resolution on a new file of its own. False with the user's sentence in `err` otherwise.
bool PrintThroughDoor(QPrinter& printer, const std::function<bool(QPagedPaintDevice&)>& paint, std::string& err);

} // namespace mv
