/*
 * Checks that text lists and file names reach the Qt clipboard through the installed hooks, from
 * the user-interface thread and from a worker. The hooks are global, so each test installs them
 * itself and takes them out at its end.
 */
#include "MvClipboard.h"
#include "MvClipboardFile.h"
#include "MyItemList.h"
#include "MvQtTestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <thread>

using namespace mv;

namespace {
// The program's one application object, shared with the other suites.
QGuiApplication& ClipboardApp() { return mv::test::TestApp(); }
} // namespace

TEST(Clipboard, TextListGoesToTheClipboard)
{
    ClipboardApp();
    InstallClipboardHook();
    TClipLst lines;
    lines.Add("Zeit;U1");
    lines.Add("12:00;230,1 \xc2\xb5V");
    ASSERT_TRUE(lines.CopyToClip());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Zeit;U1\r\n12:00;230,1 \xc2\xb5V\r\n"));

    // From a worker the text arrives once the user-interface thread runs its events.
    std::thread([] {
        // The main thread sits in join() and runs no events meanwhile, so CopyToClip must return
        // here without waiting for it; the text is delivered during qWaitFor.
        TClipLst l;
        l.Add("worker");
        l.CopyToClip();
    }).join();
    EXPECT_TRUE(QTest::qWaitFor([] { return QGuiApplication::clipboard()->text() == "worker\r\n"; }, 2000));
    SetClipboardHook(nullptr);
}

TEST(Clipboard, FileGoesOnAsFileList)
{
    ClipboardApp();
    // Starts without a file hook to show that the call then reports false instead of claiming
    // success.
    SetClipboardFileHook(nullptr);
    EXPECT_FALSE(PutFileOnClipboard("/tmp/report.pdf"));
    InstallClipboardHook();
    ASSERT_TRUE(PutFileOnClipboard("/tmp/Bericht äö.pdf"));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasUrls());
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(QString::fromUtf8("/tmp/Bericht äö.pdf"))});
    SetClipboardHook(nullptr);
    SetClipboardFileHook(nullptr);
}
