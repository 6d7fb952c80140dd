// The float spin edit: steps held to the range, ten significant digits in the locale's form,
// a text that is no number, and a read-only edit.
#include "SpinFloatEdit.h"

#include "MvQtTestSupport.h"

#include <QLineEdit>
#include <QLocale>

#include <gtest/gtest.h>

using mv::TSpinFloatEdit;

TEST(SpinFloatEdit, StepsClampAndFormat)
{
    mv::test::TestApp();
    // The step and the lower limit are left at their defaults; the cases show them to be 10 and 0.
    TSpinFloatEdit e;
    e.MaxValue = 100;
    struct TCase {
        double start;
        int dir;
        double want;
    } cases[] = {{95, 1, 100}, {5, -1, 0}, {50, 1, 60}, {100, 1, 100}, {0, -1, 0}};
    for (const auto& c : cases) {
        e.SetValue(c.start);
        if (c.dir > 0) e.UpClick();
        else e.DownClick();
        EXPECT_DOUBLE_EQ(e.Value(), c.want) << c.start;
        // The expected text is formed with the same locale, so the test holds with a decimal comma
        // as well as a point.
        EXPECT_EQ(e.text(), QLocale().toString(c.want, 'g', 10)) << c.start;
    }
    // The sum is slightly more than 0.3 in binary; ten significant digits hide the difference.
    e.SetValue(0.1 + 0.2);
    EXPECT_EQ(e.text(), QLocale().toString(0.3, 'g', 10));
    // Setting a value is held to the range just like a step.
    e.SetValue(1e9);
    EXPECT_DOUBLE_EQ(e.Value(), 100);
}

TEST(SpinFloatEdit, LeavingWithTextAndReadOnly)
{
    mv::test::TestApp();
    TSpinFloatEdit e;
    e.MaxValue = 250;
    e.Edit()->setText("abc");
    e.ApplyText();
    // A text that is no number ends at the upper limit.
    EXPECT_DOUBLE_EQ(e.Value(), 250);
    e.Edit()->setText(QLocale().toString(12.5));
    e.ApplyText();
    EXPECT_DOUBLE_EQ(e.Value(), 12.5);
    int beeps = 0;
    e.OnBeep = [&] { ++beeps; };
    e.setReadOnly(true);
    e.UpClick();
    e.DownClick();
    // Each refused click beeps once and leaves the value alone.
    EXPECT_EQ(beeps, 2);
    EXPECT_DOUBLE_EQ(e.Value(), 12.5);
    e.resize(120, 28);
    ASSERT_TRUE(mv::test::SaveScreenshot(e, "panels_spin_float"));
}
