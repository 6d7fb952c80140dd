// The program's connection on the test servers: plain and with TLS, and the refusals of TLS
// connections that must not be made (untrusted certificate, wrong host name, no TLS offered).
#include "support/MvSQLServers.h"
#include "MvSQLConn.h"
#include "SQLunit.h"

#include "DPAPIunit.h"
#include "MvTestSupport.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QSslCertificate>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace mv;
using namespace mv::test;

namespace {

struct TKind {
    const char* name;
    const TSQLServer& (*server)();
    const char* provider;
};
const std::vector<TKind> CKinds = {{"mariadb", MariaDBServer, "MySQL"}, {"postgres", PostgreSQLServer, "PostgreSQL"}};

TSQLConnection Params(const TSQLServer& s, const char* provider, int tag, TSQLTLSHandler* h)
{
    TSQLConnection c = SQLParams(s, provider);
    c.Tag = tag;
    c.IOHandler = h;
    return c;
}

// Whether the open connection runs over TLS, as the server sees it.
bool ServerSaysTLS(TSQLConn& c, bool maria)
{
    QSqlQuery q(c.Db());
    if (maria) return q.exec("SHOW SESSION STATUS LIKE 'Ssl_version'") && q.next() && !q.value(1).toString().isEmpty();
    return q.exec("SELECT ssl FROM pg_stat_ssl WHERE pid=pg_backend_pid()") && q.next() && q.value(0).toBool();
}

std::string Fingerprint(const std::string& certFile)
{
    const auto certs = QSslCertificate::fromPath(QString::fromStdString(certFile));
    return certs.isEmpty() ? std::string() : certs[0].digest(QCryptographicHash::Sha256).toHex().toStdString();
}

// A server on loopback that offers no TLS: it answers the way of its kind and keeps every byte
// the client sends afterwards.
class TPlainServer {
public:
    explicit TPlainServer(bool maria)
    {
        FSock = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(FSock, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(FSock, 1);
        socklen_t l = sizeof a;
        getsockname(FSock, reinterpret_cast<sockaddr*>(&a), &l);
        Port = ntohs(a.sin_port);
        FThread = std::thread([this, maria] { Serve(maria); });
    }
    ~TPlainServer() { Finish(); }
    // What the client sent after the greeting (MariaDB) or after the TLS request (PostgreSQL).
    std::string Finish()
    {
        if (FThread.joinable()) FThread.join();
        if (FSock >= 0) close(FSock);
        FSock = -1;
        return FReceived;
    }
    int Port = 0;

private:
    void Serve(bool maria)
    {
        pollfd p{FSock, POLLIN, 0};
        // only a bound: a loaded machine can take long to start the client
        if (poll(&p, 1, 120000) <= 0) return;
        const int c = accept(FSock, nullptr, nullptr);
        if (c < 0) return;
        if (maria) {
            // protocol 10, version, thread id, scramble, filler, capabilities without TLS (0xA200 | 0x0001... no 0x0800)
            std::string g("\x0a" "10.11.0-fake\0", 14);
            g += std::string("\1\0\0\0", 4) + std::string("abcdefgh") + std::string(1, '\0');
            g += std::string("\xff\xf7", 2) + std::string("\x21\x02\0", 3) + std::string(13, '\0');
            std::string pkt{static_cast<char>(g.size()), 0, 0, 0};
            (void)!write(c, (pkt + g).data(), pkt.size() + g.size());
        } else {
            char req[8];
            if (read(c, req, 8) == 8) (void)!write(c, "N", 1);
        }
        char buf[512];
        pollfd q{c, POLLIN, 0};
        while (poll(&q, 1, 3000) > 0) {
            const ssize_t n = read(c, buf, sizeof buf);
            if (n <= 0) break;
            FReceived.append(buf, static_cast<size_t>(n));
        }
        close(c);
    }
    int FSock = -1;
    std::string FReceived;
    std::thread FThread;
};

} // namespace

TEST(LiveSQLConn, EncryptedAndPlainConnections)
{
    for (const auto& k : CKinds) {
        SCOPED_TRACE(k.name);
        const TSQLServer& s = k.server();
        MV_REQUIRE_SQL_SERVER(s);
        EnsureApp();
        const bool maria = std::string(k.name) == "mariadb";
        TSQLTLSHandler h;
        SetSSLHandlerDetails(h);
        h.CAFile = s.CAFile;
        TSQLConn c(std::string("tls_") + k.name);
        ASSERT_TRUE(c.Open(Params(s, k.provider, 1, &h))) << c.LastError();
        EXPECT_TRUE(ServerSaysTLS(c, maria));
        EXPECT_FALSE(c.ServerVersion().empty());
        c.Close();

        ASSERT_TRUE(c.Open(Params(s, k.provider, 0, nullptr))) << c.LastError();
        if (maria) {
            EXPECT_FALSE(ServerSaysTLS(c, maria));
        }
        c.Close();

        // a wrong password: refused, and the password is not in the message
        TSQLConnection bad = Params(s, k.provider, 1, &h);
        bad.Password = "wrong-Pa55";
        EXPECT_FALSE(c.Open(bad));
        EXPECT_FALSE(c.LastError().empty());
        EXPECT_EQ(c.LastError().find("wrong-Pa55"), std::string::npos) << c.LastError();
    }
}

TEST(LiveSQLConn, UntrustedCertificateOrWrongHostNameIsRefused)
{
    for (const auto& k : CKinds) {
        SCOPED_TRACE(k.name);
        const TSQLServer& s = k.server();
        MV_REQUIRE_SQL_SERVER(s);
        EnsureApp();
        TSQLConn c(std::string("bad_") + k.name);
        TSQLTLSHandler h;
        SetSSLHandlerDetails(h);
        h.CAFile = s.OtherCAFile;
        EXPECT_FALSE(c.Open(Params(s, k.provider, 1, &h)));
        EXPECT_NE(c.LastError().find("not trusted"), std::string::npos) << c.LastError();
        EXPECT_FALSE(c.IsOpen());

        // the system's CAs do not know the test CA either
        h.CAFile.clear();
        EXPECT_FALSE(c.Open(Params(s, k.provider, 1, &h)));
        EXPECT_NE(c.LastError().find("not trusted"), std::string::npos) << c.LastError();

        // the certificate names 127.0.0.1 only
        h.CAFile = s.CAFile;
        TSQLConnection p = Params(s, k.provider, 1, &h);
        p.Server = "localhost";
        EXPECT_FALSE(c.Open(p));
        EXPECT_NE(c.LastError().find("not trusted"), std::string::npos) << c.LastError();
    }
}

TEST(LiveSQLConn, PinnedFingerprintDecidesAlone)
{
    for (const auto& k : CKinds) {
        SCOPED_TRACE(k.name);
        const TSQLServer& s = k.server();
        MV_REQUIRE_SQL_SERVER(s);
        EnsureApp();
        const std::string kind = std::string(k.name) == "mariadb" ? "mysql" : "postgres";
        TSQLTLSHandler h;
        SetSSLHandlerDetails(h);
        h.CAFile = s.OtherCAFile;
        h.PinnedSHA256 = Fingerprint(s.ServerCert);
        ASSERT_EQ(h.PinnedSHA256.size(), 64u);
        std::string pem, err;
        EXPECT_TRUE(ProbeSQLServerTLS(kind, "localhost", s.Port, h, pem, err)) << err;
        EXPECT_NE(pem.find("BEGIN CERTIFICATE"), std::string::npos);
        h.PinnedSHA256[0] = h.PinnedSHA256[0] == 'a' ? 'b' : 'a';
        EXPECT_FALSE(ProbeSQLServerTLS(kind, s.Host, s.Port, h, pem, err));
        EXPECT_NE(err.find("is not the pinned one"), std::string::npos) << err;
    }
}

TEST(LiveSQLConn, ServerWithoutTLSGetsNoPassword)
{
    EnsureApp();
    for (bool maria : {true, false}) {
        SCOPED_TRACE(maria ? "mariadb" : "postgres");
        TPlainServer srv(maria);
        TSQLConnection p;
        p.ProviderName = maria ? "MySQL" : "PostgreSQL";
        p.Server = "127.0.0.1";
        p.Port = srv.Port;
        p.Username = "mvuser";
        p.Password = "Secret-Word";
        p.Database = "mv";
        p.Tag = 1;
        TSQLConn c("plain");
        EXPECT_FALSE(c.Open(p));
        EXPECT_NE(c.LastError().find("does not offer TLS"), std::string::npos) << c.LastError();
        EXPECT_FALSE(c.IsOpen());
        // neither the user nor the password, nor anything else, followed the refusal
        EXPECT_EQ(srv.Finish(), "");
    }
}

TEST(LiveSQLConn, MissingDriversAreNamed)
{
    EnsureApp();
    TSQLConn c("nodriver");
    TSQLConnection p;
    p.ProviderName = "ORACLE";
    p.Server = "db:1521/orcl";
    if (!QSqlDatabase::isDriverAvailable("QOCI")) {
        EXPECT_FALSE(c.Open(p));
        EXPECT_EQ(c.LastError(), "driver not available: QOCI (ORACLE)");
    }
    p.ProviderName = "SQL Server";
    if (!QSqlDatabase::isDriverAvailable("QODBC")) {
        EXPECT_FALSE(c.Open(p));
        EXPECT_EQ(c.LastError(), "driver not available: QODBC (SQL Server)");
    }
    p.ProviderName = "Paradox";
    EXPECT_FALSE(c.Open(p));
    EXPECT_EQ(c.LastError(), "unknown database provider \"Paradox\"");
    // the dialect still builds its texts
    CreateSQLSyntax("ORACLE");
    EXPECT_EQ(SQLSyntax->GetTblSequence("t"), "s_t.NEXTVAL,");
    SQLSyntax.reset();
}

TEST(LiveSQLConn, OracleSettingsWithoutEncryptionLineOpenAsBefore)
{
    // Older and hand-written Oracle settings have no "Encryption" line, which reads as 1: that
    // line shapes other providers' options and must not refuse an Oracle connection.
    EnsureApp();
    TSQLMySQL d;
    for (const char* enc : {"", "Encryption=1", "Encryption=0"}) {
        TStringList lines{"DriverName=ORACLE", "HostName=127.0.0.1:1/orcl", "UserName=mv"};
        if (*enc) lines.Add(enc);
        TSQLConnection p;
        d.SetSQLConnParams(p, nullptr, lines);
        TSQLConn c("oracle");
        EXPECT_FALSE(c.Open(p));  // no server there (and here mostly no driver)
        EXPECT_EQ(c.LastError().find("encrypted"), std::string::npos) << enc << ": " << c.LastError();
        if (!QSqlDatabase::isDriverAvailable("QOCI")) {
            EXPECT_EQ(c.LastError(), "driver not available: QOCI (ORACLE)") << enc;
        }
    }
}

TEST(LiveSQLConn, SettingsLinesOpenTheConnection)
{
    const TSQLServer& s = PostgreSQLServer();
    MV_REQUIRE_SQL_SERVER(s);
    EnsureApp();
    TempDir tmp;
    SetProtectKeyFile(tmp / "protect.key");
    TSQLPostgre d;
    TSQLConnection src = Params(s, "PostgreSQL", 1, nullptr);
    src.SetOption("SSLMode", "smVerifyFull");
    TStringList lines;
    d.GetSQLParams(src, lines);
    lines.Add(std::string(CSQLCAFileKey) + "=" + s.CAFile);
    for (const auto& l : lines) EXPECT_EQ(l.find(s.Pass), std::string::npos) << l;

    TSQLTLSHandler h;
    TSQLConnection p;
    d.SetSQLConnParams(p, &h, lines);
    TSQLConn c("fromlines");
    ASSERT_TRUE(c.Open(p)) << c.LastError();
    EXPECT_TRUE(ServerSaysTLS(c, false));
    d.SetSQLVer(c.ServerVersion());
    EXPECT_TRUE(d.IsPostgre());
    SetProtectKeyFile("");
}
