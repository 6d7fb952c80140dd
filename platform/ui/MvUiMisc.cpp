/*
 * Supports the windows with a throttled beep, waits and messages that keep events running, picture
 * loading, conversions between the program's colour and font records and Qt's, and a label that
 * shortens its text. The timed message relies on the wait to get painted at all, and the two
 * picture loaders share one routine that differs only by format name. The beep keeps its state in
 * FGlobal, so all callers share one pause.
 */
#include "MvUiMisc.h"

#include "MvGlobalInfo.h"
#include "MvMessageDlg.h"
#include "MvQtText.h"
#include "MvTimeProgs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>
#include <QMessageBox>
#include <QPainter>
#include <QThread>

#include <memory>
#include <string_view>
#include <stdexcept>

namespace mv {

bool MyBeepCond(uint32_t, uint32_t, bool beep)
{
    if (!beep || FGlobal.BeepOff) return false;
    const TDateTime now = TM.Now();
    if (!(now > FGlobal.NextBeep)) return false;
    // The bell needs a GUI application; without one the request counts but stays silent.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) QApplication::beep();
    // A TDateTime counts days, so 2.0 / SecsPerDay is two seconds. Dropped requests return earlier
    // and do not push this time further out.
    FGlobal.NextBeep = now + 2.0 / SecsPerDay;
    return true;
}

void Wait_ms(uint32_t ms)
{
    QElapsedTimer timer;  // monotonic: no wrap-around to shorten or stretch the wait
    timer.start();
    while (static_cast<uint64_t>(timer.elapsed()) < ms) {
        // Handlers run from here, so anything the caller relies on may have changed when the wait
        // returns, and a handler may itself start another wait. With 0 ms the loop body is not
        // entered.
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}

void TempoMessage(const std::string& text, uint32_t durationMs, TMsgDlgType kind)
{
    auto box = std::make_unique<QMessageBox>(MsgDlgIcon(kind), QString(), ToQ(text), QMessageBox::NoButton, nullptr,
                                             Qt::Dialog | Qt::WindowStaysOnTopHint);
    box->setWindowModality(Qt::NonModal);
    box->setStandardButtons(QMessageBox::NoButton);  // keeps the box from adding an "OK" of its own
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box->show();
    // The box is not modal and show() returns at once; the events processed during this wait paint
    // it. The caller is held here for the whole duration, and the box is freed on return.
    Wait_ms(durationMs);
    box->close();
}

namespace {
void LoadPicture(QImage& picture, QIODevice& stream, const char* format)
{
    if (!stream.isOpen() && !stream.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string(format) + " image: stream cannot be read");
    stream.seek(0);
    QImageReader reader(&stream, format);
    reader.setDecideFormatFromContent(false);
    QImage img = reader.read();
    if (img.isNull()) throw std::runtime_error(std::string(format) + " image: " + FromQ(reader.errorString()));
    // Assigned only after a successful read, so each throw above leaves the caller's picture
    // untouched.
    picture = std::move(img);
}
} // namespace

void assginJPEGImg(QImage& picture, QIODevice& stream)
{
    LoadPicture(picture, stream, "JPEG");
}

void assginPNGImg(QImage& picture, QIODevice& stream)
{
    LoadPicture(picture, stream, "PNG");
}

QColor ToQColor(TColor c)
{
    const TColor rgb = ColorToRGB(c);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor FromQColor(const QColor& c)
{
    return RGB(static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue()));
}

void AssignFontRec(QFont& font, QColor& color, const TFontRec& rec)
{
    font.setFamily(ToQ(rec.Name));
    font.setPointSize(rec.Size);
    font.setBold(rec.Style.Contains(fsBold));
    font.setItalic(rec.Style.Contains(fsItalic));
    font.setUnderline(rec.Style.Contains(fsUnderline));
    font.setStrikeOut(rec.Style.Contains(fsStrikeOut));
    color = ToQColor(rec.Color);
}

TFontRec FontRecFromQFont(const QFont& font, const QColor& color)
{
    TFontRec r;
    r.Name = FromQ(font.family());
    // Expects a font sized in points: Qt reports -1 here for one sized in pixels.
    r.Size = font.pointSize();
    r.Color = FromQColor(color);
    if (font.bold()) r.Style.Include(fsBold);
    if (font.italic()) r.Style.Include(fsItalic);
    if (font.underline()) r.Style.Include(fsUnderline);
    if (font.strikeOut()) r.Style.Include(fsStrikeOut);
    return r;
}

std::string ClassNameOf(const QObject& o)
{
    const std::string_view name = o.metaObject()->className();
    // Cuts after the last "::", so nested namespaces go too: in "a::b::C" it is found at 4 and
    // substr(6) gives "C". A name without one is returned whole.
    const size_t p = name.rfind("::");
    return std::string(p == std::string_view::npos ? name : name.substr(p + 2));
}

QSize TElidedLabel::minimumSizeHint() const
{
    // Room for the "…" alone is the least width, which lets a layout shrink the label below its
    // text; the height stays QLabel's.
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + m.left() + m.right() + 2 * margin(),
            QLabel::minimumSizeHint().height()};
}

// Replaces QLabel's painting instead of extending it, so only the text is drawn. Whether the text
// is cut is known only here, from the current width, which is why the tooltip is switched while
// painting.
void TElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString shown = fontMetrics().elidedText(text(), Elide, r.width());
    // What is cut away is read in the tooltip.
    if (shown != text() && toolTip() != text()) {
        // Saved only on the first switch: if the text changes while it is cut, toolTip() still
        // holds the old text, which must not be taken for the label's own tooltip.
        if (!FTipIsText) FOwnTip = toolTip();
        FTipIsText = true;
        setToolTip(text());
    } else if (shown == text() && FTipIsText) {
        FTipIsText = false;
        setToolTip(FOwnTip);
    }
    // cut, the text starts at the left so that its beginning is read
    const Qt::Alignment align = shown == text() ? alignment() : (alignment() & ~Qt::AlignHorizontal_Mask) | Qt::AlignLeft;
    p.drawText(r, int(align), shown);
}

} // namespace mv
