// The device web page window: the page address (scheme, brackets for IPv6, the port, the
// sub-page after one "/") and a real visit to a page served by the test on loopback.
#include "FrmVeltPara.h"

#include "MvQtTestSupport.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QVBoxLayout>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEngineView>
#include <QtWebEngineCore/QWebEngineProfile>

#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace mv;

namespace {

// The browser engine keeps thread data of its own: the application ends while the program still
// runs, before the engine's globals go at exit.
QApplication*& VeltAppPtr()
{
    static QApplication* app = nullptr;
    return app;
}
class TVeltAppEnv : public ::testing::Environment {
public:
    void TearDown() override
    {
        delete VeltAppPtr();
        VeltAppPtr() = nullptr;
    }
};
::testing::Environment* const CVeltAppEnv = ::testing::AddGlobalTestEnvironment(new TVeltAppEnv);

QApplication& VeltApp()
{
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (!VeltAppPtr()) {
        // The engine shares its drawing contexts; it wants this before the application.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        VeltAppPtr() = new QApplication(argc, argv);
    }
    return *VeltAppPtr();
}

// A page server on loopback: answers every request with one small page, keeps the request lines.
struct TVeltPageServer {
    QTcpServer Server;
    QStringList Requests;
    TVeltPageServer()
    {
        Server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&Server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = Server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] {
                    const QByteArray req = s->readAll();
                    Requests << QString::fromLatin1(req.left(req.indexOf('\r')));
                    const QByteArray body = "<html><body style='background:#e8f0ff'><h1>Veltris Setup</h1></body></html>";
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: max-age=3600\r\nContent-Length: " +
                             QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    s->disconnectFromHost();
                });
            }
        });
    }
};

} // namespace

TEST(VeltPara, ThePageAddress)
{
    struct Case {
        const char* IP;
        const char* Sub;
        uint16_t Port;
        bool Https;
        const char* Url;
    };
    const Case cases[] = {
        {"192.168.1.5", "#setup", 80, false, "http://192.168.1.5:80/#setup"},
        {"192.168.1.5", "", 80, false, "http://192.168.1.5:80/"},
        {"10.0.0.1", "status.html", 8443, true, "https://10.0.0.1:8443/status.html"},
        {"::1", "#setup", 80, false, "http://[::1]:80/#setup"},
        {"fe80::2", "#setup", 443, true, "https://[fe80::2]:443/#setup"},
        {"[::1]", "", 80, false, "http://[::1]:80/"},
        {"velt.local", "#setup", 80, false, "http://velt.local:80/#setup"},
    };
    for (const Case& c : cases) EXPECT_EQ(TFormVeltPara::PageAddress(c.IP, c.Sub, c.Port, c.Https), c.Url) << c.IP;
}

TEST(VeltPara, ItLoadsTheDevicePageWithoutCache)
{
    VeltApp();
    TVeltPageServer srv;
    ASSERT_TRUE(srv.Server.isListening());
    auto* f = new TFormVeltPara;
    EXPECT_EQ(f->wb->page()->profile()->httpCacheType(), QWebEngineProfile::NoCache);
    f->resize(640, 480);
    f->show();
    bool loaded = false, ok = false;
    QObject::connect(f->wb, &QWebEngineView::loadFinished, [&](bool r) {
        loaded = true;
        ok = r;
    });
    f->StartBrowse("127.0.0.1", "#setup", srv.Server.serverPort(), false);
    EXPECT_EQ(f->wb->url().toString().toStdString(),
              "http://127.0.0.1:" + std::to_string(srv.Server.serverPort()) + "/#setup");
    QDeadlineTimer patience(30000);
    while (!loaded && !patience.hasExpired()) QTest::qWait(20);
    EXPECT_TRUE(loaded && ok);
    ASSERT_FALSE(srv.Requests.isEmpty());
    EXPECT_EQ(srv.Requests.first(), QStringLiteral("GET / HTTP/1.1"));
    // A second visit asks the device again.
    loaded = false;
    f->wb->reload();
    patience.setRemainingTime(30000);
    while (!loaded && !patience.hasExpired()) QTest::qWait(20);
    EXPECT_GE(srv.Requests.size(), 2);
    test::SettleWindows(200);
    EXPECT_TRUE(test::SaveScreenshot(*f, "VeltPara_Page"));
    delete f;
}

namespace {

// A page server for HTTPS on loopback with a self-signed certificate made for the test.
struct TVeltTlsServer {
    QSslServer Server;
    QSslCertificate Cert;
    QStringList Lines;  // the request lines
    // The whole answer to a request line; the default is a small page.
    std::function<QByteArray(const QString&)> Answer;
    bool Start(const std::filesystem::path& dir)
    {
        const std::string key = (dir / "key.pem").string(), cert = (dir / "cert.pem").string();
        const std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj "
                                "/CN=127.0.0.1 -keyout " + key + " -out " + cert + " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) return false;
        QFile kf(QString::fromStdString(key)), cf(QString::fromStdString(cert));
        if (!kf.open(QIODevice::ReadOnly) || !cf.open(QIODevice::ReadOnly)) return false;
        Cert = QSslCertificate(cf.readAll());
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(Cert);
        conf.setPrivateKey(QSslKey(kf.readAll(), QSsl::Ec));
        Server.setSslConfiguration(conf);
        QObject::connect(&Server, &QTcpServer::pendingConnectionAvailable, [this] {
            while (auto* s = qobject_cast<QSslSocket*>(Server.nextPendingConnection())) {
                QObject::connect(s, &QSslSocket::readyRead, [this, s] {
                    const QByteArray req = s->readAll();
                    const QString line = QString::fromLatin1(req.left(req.indexOf('\r')));
                    Lines << line;
                    const QByteArray body = "<html><body><h1>Veltris HTTPS</h1></body></html>";
                    s->write(Answer ? Answer(line)
                                    : "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                          QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    s->disconnectFromHost();
                });
            }
        });
        return Server.listen(QHostAddress::LocalHost, 0);
    }
};

} // namespace

// HTTPS as the main program opens it (its content moved into a host first): a certificate the
// system does not trust is refused, unless its SHA-256 is the tile's pin.
TEST(VeltPara, AnUntrustedCertificateIsTakenOnlyWithItsPin)
{
    VeltApp();
    test::TempDir tmp{"veltpara"};
    TVeltTlsServer srv;
    ASSERT_TRUE(srv.Start(tmp.dir));
    const QString digest = QString::fromLatin1(srv.Cert.digest(QCryptographicHash::Sha256).toHex(':'));
    const struct {
        std::string Pin;
        bool Taken;
    } cases[] = {{digest.toUpper().toStdString(), true}, {"", false}, {std::string(64, 'a'), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Pin);
        QWidget host;
        auto* lay = new QVBoxLayout(&host);
        QWidget* f = NewVeltParaWindow(c.Pin);
        auto* wb = f->findChild<QWebEngineView*>();
        ASSERT_TRUE(wb);
        wb->setParent(&host);
        lay->addWidget(wb);
        host.resize(640, 480);
        host.show();
        bool loaded = false, ok = false;
        QObject::connect(wb, &QWebEngineView::loadFinished, [&](bool r) {
            loaded = true;
            ok = r;
        });
        // counts only this page's requests: the page before may still ask for its icon
        const auto pageRequests = [&] { return srv.Lines.count(QStringLiteral("GET / HTTP/1.1")); };
        const qsizetype before = pageRequests();
        VeltParaStartBrowse(f, "127.0.0.1", "#setup", srv.Server.serverPort(), true);
        QDeadlineTimer patience(30000);
        while (!loaded && !patience.hasExpired()) QTest::qWait(20);
        EXPECT_TRUE(loaded);
        EXPECT_EQ(ok, c.Taken);
        EXPECT_EQ(static_cast<TFormVeltPara*>(f)->LastCertificateAccepted(), c.Taken);
        EXPECT_EQ(pageRequests() > before, c.Taken) << srv.Lines.join(", ").toStdString();
        if (c.Taken) {
            test::SettleWindows(200);
            EXPECT_TRUE(test::SaveScreenshot(host, "VeltPara_PinnedHttps"));
        }
        delete f;  // frees its browser, wherever it is hosted
    }
}

// A station whose certificate is pinned keeps the browser to itself: a redirect to plain HTTP or
// to another host name is not followed, and the pinned certificate is not taken for another host
// name (a picture from there is not fetched); a redirect on the station itself is followed.
TEST(VeltPara, ThePinnedPageStaysOnTheStationsHostAndScheme)
{
    VeltApp();
    test::TempDir tmp{"veltstay"};
    TVeltTlsServer srv;
    ASSERT_TRUE(srv.Start(tmp.dir));
    TVeltPageServer plain;
    ASSERT_TRUE(plain.Server.isListening());
    const QByteArray tls = QByteArray::number(srv.Server.serverPort());
    const std::string pin = srv.Cert.digest(QCryptographicHash::Sha256).toHex().toStdString();
    auto redirect = [](const QByteArray& to) {
        return "HTTP/1.1 302 Found\r\nLocation: " + to + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    };
    auto page = [](const QByteArray& body) {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    };
    const struct {
        const char* Name;
        QByteArray First;   // the answer to "/"
        QString Unwanted;   // a request line that must not come; empty: "GET /same" must
    } cases[] = {
        {"to plain HTTP", redirect("http://127.0.0.1:" + QByteArray::number(plain.Server.serverPort()) + "/plain"), "-"},
        {"to another host", redirect("https://localhost:" + tls + "/other"), "GET /other HTTP/1.1"},
        {"a picture from another host", page("<html><body><img src='https://localhost:" + tls + "/pic.png'></body></html>"),
         "GET /pic.png HTTP/1.1"},
        {"on the station", redirect("/same"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        srv.Lines.clear();
        plain.Requests.clear();
        srv.Answer = [&](const QString& line) {
            return line.startsWith("GET / ") ? c.First : page("<html><body>weiter</body></html>");
        };
        auto* f = new TFormVeltPara;
        f->SetPinnedFingerprint(pin);
        f->resize(640, 480);
        f->show();
        bool loaded = false;
        QObject::connect(f->wb, &QWebEngineView::loadFinished, [&](bool) { loaded = true; });
        f->StartBrowse("127.0.0.1", "", srv.Server.serverPort(), true);
        QDeadlineTimer patience(30000);
        while (!loaded && !patience.hasExpired()) QTest::qWait(20);
        EXPECT_TRUE(loaded);
        test::SettleWindows(300);
        ASSERT_FALSE(srv.Lines.isEmpty());
        EXPECT_EQ(srv.Lines.first(), QStringLiteral("GET / HTTP/1.1"));
        EXPECT_TRUE(plain.Requests.isEmpty()) << plain.Requests.join(", ").toStdString();
        if (QString(c.Unwanted).isEmpty())
            EXPECT_TRUE(srv.Lines.contains(QStringLiteral("GET /same HTTP/1.1"))) << srv.Lines.join(", ").toStdString();
        else
            EXPECT_FALSE(srv.Lines.contains(c.Unwanted)) << srv.Lines.join(", ").toStdString();
        delete f;
    }
    srv.Answer = nullptr;
}
