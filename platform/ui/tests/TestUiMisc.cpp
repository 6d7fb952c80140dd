/*
 * Tests small user interface helpers: the limited beep, waiting with a live event loop, a message
 * that closes by itself, loading pictures, fonts from text, class names and labels that shorten
 * their text. Calls that block are watched by timers set beforehand, which fire while the call
 * turns the event loop. The beep test works on the shared FGlobal, so it sets the fields it needs
 * first and resets them at the end.
 */
#include "MvUiMisc.h"

#include "MvGlobalInfo.h"
#include "MvOpenFile.h"
#include "MvTimeProgs.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "MvQtTestSupport.h"

using namespace mv;

namespace {

QApplication& UiMiscApp() { return mv::test::TestApp(); }

// Returns the first visible message box among the top-level windows, or nullptr. Hidden boxes are
// passed over, so it also serves to check that a message has closed.
QMessageBox* VisibleMessageBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

// Encodes the picture in memory, so that the loaders can be tested without files.
QByteArray Encoded(const QImage& img, const char* format)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

} // namespace

TEST(UiMisc, BeepAtMostEveryTwoSeconds)
{
    UiMiscApp();
    FGlobal.BeepOff = false;
    // Zero lies far before the present time, so no earlier beep holds back the first one.
    FGlobal.NextBeep = 0;
    EXPECT_TRUE(MyBeepCond(1000, 50, true));  // the first beep always sounds
    EXPECT_FALSE(MyBeepCond(1000, 50, true));  // dropped within 2 seconds
    EXPECT_GT(FGlobal.NextBeep, TM.Now());
    // Times count in days: two seconds are 2 / 86400, about 0.000023.
    EXPECT_LE(FGlobal.NextBeep, TM.Now() + 2.0 / SecsPerDay);

    // Puts the end of the pause one second into the past, so that the next two refusals come from
    // their own conditions and not from the pause.
    FGlobal.NextBeep = TM.Now() - 1.0 / SecsPerDay;
    EXPECT_FALSE(MyBeepCond(1000, 50, false));  // not asked for
    FGlobal.BeepOff = true;
    EXPECT_FALSE(MyBeepCond(1000, 50, true));   // switched off
    FGlobal.BeepOff = false;
    // NextBeep has not been set again since the refusals, so this beep also shows that a refused
    // call starts no new pause.
    EXPECT_TRUE(MyBeepCond(1000, 50, true));
    FGlobal.NextBeep = 0;
}

TEST(UiMisc, WaitKeepsTheEventLoopRunning)
{
    UiMiscApp();
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    // Nothing else turns the event loop between setting the timer and the check, so the timer can
    // run only inside this wait.
    Wait_ms(20);
    EXPECT_TRUE(ran);
}

TEST(UiMisc, TempoMessageShowsWithoutButtonsAndCloses)
{
    UiMiscApp();
    bool seen = false;
    // TempoMessage returns after its message is gone, so the box has to be examined from a timer,
    // 30 ms into the 150 ms it is shown.
    QTimer::singleShot(30, [&] {
        QMessageBox* box = VisibleMessageBox();
        ASSERT_NE(box, nullptr);
        seen = true;
        // The literal is split because the b that follows is a hex digit and would otherwise be
        // read as part of the \xBC escape.
        EXPECT_EQ(box->text(), QString::fromUtf8("Daten werden \xC3\xBC" "bertragen"));
        EXPECT_EQ(box->icon(), QMessageBox::Information);
        EXPECT_TRUE(box->buttons().isEmpty());
        EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_FALSE(box->isModal());
        mv::test::SaveScreenshot(*box, "TempoMessage");
    });
    TempoMessage("Daten werden \xC3\xBC" "bertragen", 150, mtInformation);
    // An ASSERT inside the lambda leaves just the lambda, and a timer that never fired would check
    // nothing. This flag proves that the box was found.
    EXPECT_TRUE(seen);
    EXPECT_EQ(VisibleMessageBox(), nullptr);
}

TEST(UiMisc, PicturesFromStreams)
{
    UiMiscApp();
    QImage src(4, 3, QImage::Format_RGB32);
    src.fill(QColor(10, 200, 30));
    for (const char* format : {"PNG", "JPEG"}) {
        QByteArray bytes = Encoded(src, format);
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        stream.seek(bytes.size());  // left at the end by its writer: the loader rewinds
        QImage pic;
        if (std::string(format) == "PNG") assginPNGImg(pic, stream);
        else assginJPEGImg(pic, stream);
        EXPECT_EQ(pic.size(), src.size()) << format;
        // JPEG is lossy, so the green value of 200 may come back up to 8 off.
        EXPECT_NEAR(qGreen(pic.pixel(1, 1)), 200, 8) << format;
    }

    QImage keep(1, 1, QImage::Format_RGB32);
    QByteArray png = Encoded(keep, "PNG");
    QBuffer pngStream(&png);
    pngStream.open(QIODevice::ReadOnly);
    QImage pic(2, 2, QImage::Format_RGB32);
    EXPECT_THROW(assginJPEGImg(pic, pngStream), std::runtime_error);  // a PNG is no JPEG
    // The stream held a 1x1 picture, so an unchanged size of 2x2 shows that a failed load leaves
    // the target alone.
    EXPECT_EQ(pic.size(), QSize(2, 2));
    QByteArray junk("not a picture");
    QBuffer junkStream(&junk);
    EXPECT_THROW(assginPNGImg(pic, junkStream), std::runtime_error);
    EXPECT_EQ(pic.size(), QSize(2, 2));
}

TEST(UiMisc, FontsFromTheirText)
{
    UiMiscApp();
    QFont font;
    QColor color;
    // The text lists family, point size, colour and then the styles that are on. Italic is not
    // named and so stays off, and the way back below must give the same text.
    AssignFontRec(font, color, StrToFontRec("DejaVu Sans;11;clRed;bold;under"));
    EXPECT_EQ(font.family(), "DejaVu Sans");
    EXPECT_EQ(font.pointSize(), 11);
    EXPECT_TRUE(font.bold());
    EXPECT_FALSE(font.italic());
    EXPECT_TRUE(font.underline());
    EXPECT_EQ(color, QColor(255, 0, 0));
    EXPECT_EQ(FontToStr(FontRecFromQFont(font, color)), "DejaVu Sans;11;clRed;bold;under");
    EXPECT_EQ(ToQColor(clWindowText), QColor(0, 0, 0));
}

TEST(UiMisc, ClassNamesWithoutTheNamespace)
{
    UiMiscApp();
    const QObject plain;
    const QLabel label;
    const TDesktopFileOpener ours;
    EXPECT_EQ(ClassNameOf(plain), "QObject");
    EXPECT_EQ(ClassNameOf(label), "QLabel");
    EXPECT_EQ(ClassNameOf(ours), "TDesktopFileOpener");
}

// A label cut for want of room has its whole text as its tooltip; grown again, it gives back a
// tooltip of its own (none, or the one it was given).
TEST(UiMisc, ACutLabelHasItsWholeTextAsItsTooltip)
{
    UiMiscApp();
    // The empty string stands for a label without a tooltip of its own.
    for (const QString& own : {QString(), QStringLiteral("Ergebnis des letzten Downloads")}) {
        SCOPED_TRACE(own.toStdString());
        TElidedLabel label;
        label.Elide = Qt::ElideMiddle;
        label.setToolTip(own);
        const QString text = QStringLiteral("Die Datei 10min-21001234-1700000000-000.log kann nicht gelesen werden.");
        label.setText(text);
        label.resize(60, 20);
        // The label is never shown. Grabbing it paints it off screen at its new size, and the
        // tooltip is read after that.
        label.grab();
        EXPECT_EQ(label.toolTip(), text);
        // The width of the whole text plus 40 pixels to spare, so that nothing has to be cut.
        label.resize(label.fontMetrics().horizontalAdvance(text) + 40, 20);
        label.grab();
        EXPECT_EQ(label.toolTip(), own);
        // Cut a second time, the label must swap in the whole text again, even after its own
        // tooltip has been given back.
        label.resize(60, 20);
        label.grab();
        EXPECT_EQ(label.toolTip(), text);
    }
}
