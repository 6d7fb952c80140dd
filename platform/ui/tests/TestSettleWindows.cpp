#include "MvQtTestSupport.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {
// A window whose layouts come in steps: boxes in boxes, each with a layout of its own and a filler
// that takes what room is left. A new text of the innermost label reaches the window's layout a
// level a round (each layout's work asks the one above on the next turn of the loop), and only
// then does the window give the label its room.
struct TSettleWindowsNest {
    QWidget Top;
    QLabel* Text = nullptr;
    explicit TSettleWindowsNest(int levels)
    {
        QWidget* box = &Top;
        for (int i = 0; i < levels; ++i) {
            auto* lay = new QHBoxLayout(box);
            lay->setContentsMargins(0, 0, 0, 0);
            auto* filler = new QLabel(QStringLiteral("x"), box);
            filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            lay->addWidget(filler, 1);
            auto* inner = new QWidget(box);
            lay->addWidget(inner);
            box = inner;
        }
        auto* lay = new QHBoxLayout(box);
        lay->setContentsMargins(0, 0, 0, 0);
        Text = new QLabel(QStringLiteral("a"), box);
        lay->addWidget(Text);
        Top.resize(700, 60);
        Top.show();
    }
};
} // namespace

// The wait before a check of what a window shows: whatever the number of turns of the loop a fixed
// wait got (one, on a machine that gives the test's thread the processor once in it), the layouts
// are through after it.
TEST(SettleWindows, NestedLayoutsAreThroughAfterIt)
{
    mv::test::TestApp();
    for (const int levels : {1, 4, 8}) {
        SCOPED_TRACE(levels);
        TSettleWindowsNest nest(levels);
        ASSERT_TRUE(mv::test::SettleWindows());
        nest.Text->setText(QStringLiteral("a status text much longer than the one before it"));
        // the one turn of the loop a fixed wait may get on a loaded machine
        QCoreApplication::processEvents();
        EXPECT_TRUE(mv::test::SettleWindows());
        EXPECT_GE(nest.Text->width(), nest.Text->sizeHint().width());
    }
}

// A time the caller asks for passes first (a timer that must run out has run out), and a window
// that keeps moving ends the wait at its bound, as no failure but a false.
TEST(SettleWindows, WaitsTheTimeAskedAndEndsAtItsBoundWhereAWindowKeepsMoving)
{
    mv::test::TestApp();
    TSettleWindowsNest nest(2);
    bool ran = false;
    QTimer::singleShot(150, [&ran] { ran = true; });
    EXPECT_TRUE(mv::test::SettleWindows(200));
    EXPECT_TRUE(ran);

    QTimer mover;
    int step = 0;
    QObject::connect(&mover, &QTimer::timeout, [&] { nest.Top.resize(600 + (++step % 50), 60); });
    mover.start(0);
    EXPECT_FALSE(mv::test::SettleWindows(0, 500));
    mover.stop();
    EXPECT_TRUE(mv::test::SettleWindows());
}
