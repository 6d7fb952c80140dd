#include "CheckNetworkCons.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QRadioButton>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "MvQtTestSupport.h"

using namespace mv;

namespace {

TEST(NetworkCons, ThreeAdaptersPickTheClickedAddress)
{
    // The program's one application: a second one would leave the suites after this without any.
    mv::test::TestApp();
    TNetworkCons dlg;
    const TStringList l{"lo=127.0.0.1", "eth0=192.168.1.5", "wlan0=10.0.0.7"};
    QTimer::singleShot(0, [&] {
        mv::test::SaveScreenshot(dlg, "NetworkCons");
        auto* rb = dlg.findChild<QRadioButton*>("rgItem1");
        ASSERT_NE(rb, nullptr);
        EXPECT_EQ(rb->text(), "eth0=192.168.1.5");
        rb->click();
    });
    QTimer::singleShot(5000, &dlg, &QDialog::reject);  // never hang the run
    EXPECT_EQ(dlg.SetCons(l), "192.168.1.5");
    EXPECT_EQ(dlg.height(), 120);
    EXPECT_TRUE(dlg.rgConnections->title().startsWith("In Ihrem System existieren mehrere"));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

} // namespace
