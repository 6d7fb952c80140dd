// The device web page as the program opens it: the process starts without the browser engine,
// the page's library beside the program is loaded at the first window, and the window shows a
// page served on loopback.
#include "FrmMain.h"

#include "MvQtTestSupport.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QVBoxLayout>

#include <fstream>
#include <sstream>
#include <string>

using namespace mv;

namespace {

bool EngineMapped()
{
    std::ifstream maps("/proc/self/maps");
    std::stringstream s;
    s << maps.rdbuf();
    return s.str().find("libQt6WebEngineCore") != std::string::npos;
}

// As the program's main does: the engine, loaded later, shares its drawing contexts.
QApplication& WebApp()
{
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        return new QApplication(argc, argv);
    }();
    return *app;
}

} // namespace

TEST(VeltParaLib, TheProgramLoadsTheBrowserEngineOnlyWithThePage)
{
    WebApp();
    EXPECT_FALSE(EngineMapped());
    QTcpServer server;
    QStringList requests;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = server.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, [&requests, s] {
                const QByteArray req = s->readAll();
                requests << QString::fromLatin1(req.left(req.indexOf('\r')));
                const QByteArray body = "<html><head><title>Veltris Setup</title></head>"
                                        "<body style='background:#e8f0ff'><h1>Veltris Setup</h1></body></html>";
                s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                s->disconnectFromHost();
            });
        }
    });

    TFrmMain::TVeltParaHooks hooks = TFrmMain::VeltParaLibHooks(std::string(MV_BUILD_ROOT) + "/libMvVeltPara.so");
    QWidget* form = hooks.Create("");
    ASSERT_NE(form, nullptr) << hooks.Reason();
    EXPECT_TRUE(EngineMapped());
    // hosted as the main window hosts it: its content moved into another widget
    QWidget host;
    auto* lay = new QVBoxLayout(&host);
    auto* view = form->findChild<QWidget*>(QStringLiteral("wb"));
    ASSERT_NE(view, nullptr);
    view->setParent(&host);
    lay->addWidget(view);
    host.resize(640, 480);
    host.show();
    hooks.StartBrowse(form, "127.0.0.1", "#setup", server.serverPort(), false);
    QDeadlineTimer patience(60000);
    while (view->property("title").toString() != QStringLiteral("Veltris Setup") && !patience.hasExpired())
        QTest::qWait(20);
    EXPECT_EQ(view->property("title").toString(), QStringLiteral("Veltris Setup"));
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.first(), QStringLiteral("GET / HTTP/1.1"));
    test::SettleWindows(200);
    EXPECT_TRUE(test::SaveScreenshot(host, "VeltParaLib_Page"));
    // a second window comes from the library already loaded
    QWidget* second = hooks.Create("");
    EXPECT_NE(second, nullptr);
    delete second;
    delete form;  // frees its browser, wherever it is hosted
}
