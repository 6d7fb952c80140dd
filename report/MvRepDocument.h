// The page model of the reports in place of a report designer: a prepared report is a list of A4
// pages, each a list of named objects (text fields, pictures, lines, frames) placed in millimetres.
// The layouts build it in code; the same pages are painted into the preview and onto QPdfWriter
// pages (vector text, fonts embedded). Texts are drawn as plain text; only the page-number fields
// of a layout expand "[Page#]" and "[TotalPages#]".
#pragma once

#include "MvColorsFonts.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <vector>

class QFont;
class QPainter;
class QPaintDevice;

namespace mv {

struct TRepFont {
    QString Name = QStringLiteral("DejaVu Sans");
    double Size = 9;  // points
    bool Bold = false, Italic = false;
    TColor Color = clBlack;
};

struct TRepObject {
    enum TKind : uint8_t { rkMemo, rkPicture, rkLine, rkFrame };
    TKind Kind = rkMemo;
    QString Name;
    QRectF Box;  // millimetres from the page's top-left corner; a line runs from top-left to bottom-right
    QString Text;
    TRepFont Font;
    int Align = 0x0001 | 0x0020;  // Qt::AlignLeft | Qt::AlignTop
    bool WordWrap = true;
    TColor BackCol = clNone;  // clNone: transparent
    bool Frame = false;
    TColor FrameCol = clBlack;
    double LineWidth = 0.2;  // millimetres
    bool PageNumbers = false;  // Text carries "[Page#]" / "[TotalPages#]"
    bool Visible = true;
    bool Dotted = false;       // frame or line drawn dotted
    QImage Picture;
};

struct TRepPage {
    std::vector<TRepObject> Objects;
    TRepObject& Add(TRepObject o)
    {
        Objects.push_back(std::move(o));
        return Objects.back();
    }
};

class TRepDocument {
public:
    static constexpr double CPageWidthMM = 210, CPageHeightMM = 297;

    QString Title, Author;
    std::vector<TRepPage> Pages;

    void Clear() { Pages.clear(); }
    TRepPage& NewPage()
    {
        Pages.emplace_back();
        return Pages.back();
    }
    // The first object of that name on any page, or nullptr.
    TRepObject* FindObject(const QString& Name);
    // Paints one page into a painter whose device has `dpi` dots per inch, from its top-left corner.
    void RenderPage(QPainter& p, int Page, double dpi) const;
    // One page as a picture at `dpi`, white background (the preview).
    QImage PageImage(int Page, double dpi) const;
    // Every page into a PDF file, written under a temporary name and renamed when complete.
    // False with Err set when the file cannot be written (nothing is left behind then).
    bool ExportPDF(const QString& FN, QString& Err, int* ErrCode = nullptr) const;
    // All texts of the pages as they print, one object a line (tests and logs).
    QString PlainText() const;
    // The text of an object as printed on page `Page` (page numbers expanded).
    QString PrintedText(const TRepObject& o, int Page) const;
    // The font a text field prints Text with on Dev: its own, or a smaller one until each line of
    // a field that does not wrap fits Width device pixels (never below CRepMinFontSize), so that
    // no digit is cut off at the field's edge.
    static QFont PrintFont(const TRepObject& o, const QString& Text, double Width, const QPaintDevice* Dev);
    // The smallest size a field's font is reduced to, in points: still readable on paper.
    static constexpr double CRepMinFontSize = 5;
};

} // namespace mv
