// The report's EN overview graph and the statistics' one live in one program: two classes of
// their own, each painting its own way.
#include "MviGraphENOver.h"
#include "MviGraphHarmonic.h"

#include "MvPaintRecorder.h"
#include "MvQtTestSupport.h"

#include <gtest/gtest.h>

#include <type_traits>

using namespace mv;

TEST(DiagENOverBeside, ReportAndStatisticsGraphsAreTwoClasses)
{
    static_assert(!std::is_same_v<mv::TMviGraphENOver, mv::rep::TMviGraphENOver>);
    static_assert(!std::is_same_v<mv::TENDisp, mv::rep::TENDisp>);
    test::TestApp();
    mv::TMviGraphENOver stats;
    mv::rep::TMviGraphENOver report;
    EXPECT_STREQ(stats.metaObject()->className(), "mv::TMviGraphENOver");
    EXPECT_STREQ(report.metaObject()->className(), "mv::rep::TMviGraphENOver");
    // Each paints through its own code.
    stats.FFrq = {0.5, 0.8};
    report.FFrq = {0.5, 0.8};
    for (TMviGraphControl* g : {static_cast<TMviGraphControl*>(&stats), static_cast<TMviGraphControl*>(&report)}) {
        TMvPaintRecorder rec(QSize(800, 400));
        TMvCanvas can(&rec);
        EXPECT_TRUE(g->ZeichneBild(can, QRect(0, 0, 800, 400), true)) << g->metaObject()->className();
        EXPECT_FALSE(rec.Of(TPaintRecord::prRect).empty()) << g->metaObject()->className();
    }
}
