// Small user-interface helpers: the rate-limited beep, waiting while the user-interface thread
// keeps working, the self-closing message, pictures from memory streams and fonts from their
// setting text. User-interface thread only.
#pragma once

#include "MvColorsFonts.h"
#include "MvMsgDlgTypes.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QIODevice>
#include <QLabel>
#include <QObject>

#include <cstdint>
#include <string>

namespace mv {

// Beeps when `beep` is set, FGlobal.BeepOff is not and FGlobal.NextBeep has passed; then the next
// beep waits 2 seconds, requests in between are dropped. True when it beeped. (The desktop's
// bell has no pitch or length of its own: frequency and duration are accepted as they are.)
bool MyBeepCond(uint32_t frequency, uint32_t durationMs, bool beep);

// Waits that many milliseconds on a monotonic tick count, processing the user-interface
// thread's events and sleeping 1 ms between checks.
void Wait_ms(uint32_t ms);

// Shows a message of that kind without buttons, kept on top, for `durationMs`, then closes it.
void TempoMessage(const std::string& text, uint32_t durationMs, TMsgDlgType kind);

// Rewinds the stream to 0 and loads a JPEG (PNG) picture from it into `picture`; a stream that
// holds no such picture raises std::runtime_error and leaves `picture` as it was.
void assginJPEGImg(QImage& picture, QIODevice& stream);
void assginPNGImg(QImage& picture, QIODevice& stream);

// A Qt font with its pen colour from a font record, and back.
void AssignFontRec(QFont& font, QColor& color, const TFontRec& rec);
TFontRec FontRecFromQFont(const QFont& font, const QColor& color);
QColor ToQColor(TColor c);
TColor FromQColor(const QColor& c);

// An object's class name as messages, hints and logs show it: without the namespace.
std::string ClassNameOf(const QObject& o);

// A one-line label that, where its room is short, shows its text cut at the end with "…"
// instead of clipped at both sides or pushed under its neighbours; it asks for the whole text's
// width but can be given less. The whole text stays its text, and while it is cut it is the
// label's tooltip too (a tooltip of the label's own comes back when the text fits again).
class TElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override;
    // Where the text is cut: a path is read by its both ends (Qt::ElideMiddle).
    Qt::TextElideMode Elide = Qt::ElideRight;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool FTipIsText = false;
    QString FOwnTip;
};

} // namespace mv
