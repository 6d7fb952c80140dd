// A calibration command whose answer never comes, through the main window: the simulator keeps
// the answer to "mv.calOpen" back. At the command's deadline (shortened here) the run ends as a
// cancel ends it, told on the start page; the link is opened again and the device drops the
// calibration it holds open; a new run then goes on. A cancel asked while the answer is owed
// ends at the same deadline, not never.
#include "DevSim.h"
#include "FrmCalib.h"
#include "FrmMain.h"
#include "LiteTestApp.h"
#include "MvQtTestSupport.h"
#include "MvQtText.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace mv;
using namespace mv::test;
namespace fs = std::filesystem;

namespace {

struct HostedCalibDeadline : ::testing::Test {
    TempDir tmp{"hostedcalibdeadline"};
    std::unique_ptr<devsim::TDevSim> sim;
    std::unique_ptr<TFrmMain> w;
    // The "mv.calOpen" of number `held` (counted from 0) is kept back until `released` passes it.
    struct TCalibHold {
        std::atomic<int> Opens{0}, Held{0}, Released{0};
    };
    std::shared_ptr<TCalibHold> hold = std::make_shared<TCalibHold>();

    void SetUp() override
    {
        LiteTestApp();
        devsim::TDevSimConfig cfg;
        cfg.Folder = (tmp.dir / "device").string();
        fs::create_directories(cfg.Folder);
        cfg.LuaAnswer = [hold = hold](const devsim::TDevSimCall& call) {
            if (call.Module == "mv" && call.Func == "calOpen") {
                const int me = hold->Opens.fetch_add(1);
                if (me == hold->Held)
                    for (int i = 0; i < 2000 && hold->Released <= me; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            return devsim::DevSimCalibAnswer(call);
        };
        sim = std::make_unique<devsim::TDevSim>(cfg);
        std::string err;
        ASSERT_TRUE(sim->Start(err)) << err;
    }
    void TearDown() override
    {
        hold->Released = 1 << 30;
        w.reset();
        sim.reset();
    }
    std::string Log() const { return w ? Slurp(w->FLogFileName) : std::string(); }
    // The calibration window on the tile, its run started and led to the command "mv.calOpen".
    TFrmCalib* RunToCalOpen(int deadlineMs)
    {
        TFrmCalib* calib = dynamic_cast<TFrmCalib*>(w->FFmxCalib);
        if (!calib) {
            w->actShowCalibExecute(w->FStatList.at(0));
            calib = dynamic_cast<TFrmCalib*>(w->FFmxCalib);
            if (!calib) return nullptr;
            calib->CommandDeadlineMs = deadlineMs;
            if (!WaitFor([&] { return calib->PanelBack->isEnabled() && !w->lyt1->isVisible(); }, 10000)) return nullptr;
        }
        if (!WaitFor([&] { return calib->rctgnlStart->isVisible() && calib->tbcCalib->isEnabled(); }, 10000)) return nullptr;
        QTest::mouseClick(calib->rctgnlStart, Qt::LeftButton);
        if (!WaitFor([&] { return calib->tbcCalib->currentWidget() == calib->TbtmEinrichtung && calib->rctnglNext->isVisible(); }, 10000))
            return nullptr;
        calib->edtUser->setText(QStringLiteral("Prüfer"));
        for (int step = 1; step <= 4; ++step) {
            if (!WaitFor([&] { return calib->rctnglNext->isVisible() && calib->tbcCalib->isEnabled(); }, 10000)) return nullptr;
            QTest::mouseClick(calib->rctnglNext, Qt::LeftButton);
        }
        return calib;
    }
};

} // namespace

TEST_F(HostedCalibDeadline, ACommandNeverAnsweredEndsTheRunAtItsDeadlineAsACancelDoes)
{
    constexpr int CDeadlineMs = 3000;
    for (const bool cancelFirst : {false, true}) {
        SCOPED_TRACE(cancelFirst ? "\"Abbrechen\" while the answer is owed" : "left waiting");
        hold->Held = hold->Opens.load();
        w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(sim->Port())));
        ASSERT_TRUE(WaitFor([&] { return w->FStatList.at(0)->ShadowColor() == CShadowOK; }, 10000));
        TFrmCalib* calib = RunToCalOpen(CDeadlineMs);
        ASSERT_TRUE(calib) << Log();
        ASSERT_TRUE(WaitFor([&] { return hold->Opens > hold->Held; }, 10000)) << Log();
        const size_t links = sim->ConnectionCount();
        QElapsedTimer took;
        took.start();
        EXPECT_TRUE(calib->TransferRunning());
        if (cancelFirst) {
            QTest::mouseClick(calib->btnCalibCancel, Qt::LeftButton);
            EXPECT_EQ(FromQ(calib->LabSBar->text()), SCalibCancelAfterAnswer);
        }
        const std::string told = fmt::sprintf(SCalibNoAnswer, "mv.calOpen(50.000)", CDeadlineMs / 1000);
        ASSERT_TRUE(WaitFor([&] {
            return calib->tbcCalib->currentWidget() == calib->tbtmStart && !calib->TransferRunning() &&
                   calib->rctgnlStart->isVisible();
        }, 40000)) << "still waiting after " << took.elapsed() << " ms\n" << Log();
        EXPECT_GE(took.elapsed(), CDeadlineMs - 200) << "ended before its deadline";
        EXPECT_EQ(FromQ(calib->txtError->text()), told);
        EXPECT_TRUE(FromQ(calib->LabSBar->text()).empty()) << FromQ(calib->LabSBar->text());
        // The device dropped the open calibration on a link of its own: the late answer was not
        // waited for and cannot be taken for another command's.
        const auto cmds = sim->LuaCommands();
        ASSERT_FALSE(cmds.empty());
        EXPECT_EQ(cmds.back(), "mv.calClose(0)") << fmt::format("{}", fmt::join(cmds, " | "));
        EXPECT_GT(sim->ConnectionCount(), links);
        EXPECT_EQ(w->FActiveForm, calib);
        EXPECT_NE(Log().find("Kalibrierung no answer to mv.calOpen(50.000)"), std::string::npos);
        if (!cancelFirst) {
            EXPECT_TRUE(SaveScreenshot(*w, "CalibDeadline_told"));
        }
        // A new run is answered and goes on to its measuring time.
        ASSERT_TRUE(RunToCalOpen(CDeadlineMs)) << Log();
        EXPECT_TRUE(WaitFor([&] { return calib->Step() == 6; }, 10000)) << "step " << calib->Step() << "\n" << Log();
        EXPECT_TRUE(calib->txtError->text().isEmpty()) << FromQ(calib->txtError->text());
        hold->Released = hold->Opens.load();
        w.reset();
    }
}
