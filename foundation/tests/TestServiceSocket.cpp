#include "MvServiceSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace mv;

namespace {

// A terminal client on loopback.
class TClient {
public:
    explicit TClient(uint16_t port)
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    ~TClient() { close(fd); }
    void Send(const std::string& t) { ASSERT_EQ(write(fd, t.data(), t.size()), ssize_t(t.size())); }
    // Everything received until `needle` has arrived (5 s at most); consumed from the buffer.
    std::string Until(const std::string& needle)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (buf.find(needle) == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char b[512];
            const ssize_t n = read(fd, b, sizeof b);
            if (n <= 0) {
                eof = true;
                break;
            }
            buf.append(b, size_t(n));
        }
        const auto p = buf.find(needle);
        if (p == std::string::npos) {
            ADD_FAILURE() << "missing: " << needle << "\nhave: " << buf;
            return {};
        }
        std::string got = buf.substr(0, p + needle.size());
        buf.erase(0, p + needle.size());
        return got;
    }
    bool ClosedByPeer()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!eof && std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char b[512];
            const ssize_t n = read(fd, b, sizeof b);
            if (n <= 0) eof = true;
            else buf.append(b, size_t(n));
        }
        return eof;
    }
    int fd = -1;
    bool connected = false;
    bool eof = false;
    std::string buf;
};

const std::string CMain = "10: BACK\r\n";

class ServiceSocket : public ::testing::Test {
protected:
    TSvrServiceSocket srv;
    std::mutex lock;
    std::vector<std::pair<int32_t, TChannelPara>> saved;
    std::vector<bool> logSwitches;
    void SetUp() override
    {
        srv.SetPortAnzahl(3);
        srv.SetSeriStr(1, "Zähler");
        srv.OnRqChannelPara = [](TSvrServiceSocket&, int32_t pos, TChannelPara& p) {
            p = {};
            p[paBaudRate] = pos;
            p[paTCPIP] = 5000 + pos;
        };
        srv.OnRqChannelStr = [](TSvrServiceSocket&, const TChannelPara& p) {
            return "BAUD=" + std::to_string(p[paBaudRate]) + " TCP=" + std::to_string(p[paTCPIP]);
        };
        srv.OnRqBaudRateStr = [](TSvrServiceSocket&, int32_t) { return std::string("\r\n0: 9600\r\n1: 19200\r\n"); };
        srv.OnSaveChannelData = [this](TSvrServiceSocket&, int32_t pos, const TChannelPara& p) {
            std::lock_guard<std::mutex> l(lock);
            saved.emplace_back(pos, p);
        };
        srv.OnChangeLogInfo = [this](TSvrServiceSocket&, bool on) {
            std::lock_guard<std::mutex> l(lock);
            logSwitches.push_back(on);
        };
        ASSERT_TRUE(srv.Open(0)) << srv.LastError();
        ASSERT_GT(srv.Port(), 0);
    }
};

TEST_F(ServiceSocket, MenuWalkChangeSaveUndo)
{
    TClient c(srv.Port());
    ASSERT_TRUE(c.connected);
    const std::string list = c.Until("2: PORT2\r\n");
    EXPECT_EQ(list, "\r\nPARAMETRIERUNG MVIRS232-SERVER: \"EXIT\"\r\n0: PORT0\r\n1: Z\xE4hler\r\n2: PORT2\r\n");
    c.Send("3\r\n");
    EXPECT_EQ(c.Until("\r\n"), " -> INPUT NOT IN THE RANGE 0..2\r\n");
    // Typed without a line end: echoed piece by piece, acted on at CR LF.
    c.Send("2");
    EXPECT_EQ(c.Until("2"), "2");
    c.Send("\r\n");
    EXPECT_EQ(c.Until(CMain), "\r\nSELECTION: (BAUD=2 TCP=5002) \r\n0: PORT\r\n1: BAUDRATE\r\n2: DATABITS\r\n"
                              "3: PARITY\r\n4: STOPBITS\r\n5: HANDSHAKE\r\n6: TCP/IP-PORT\r\n7: SAVE\r\n8: UNDO\r\n"
                              "9: LOGFILE\r\n10: BACK\r\n");
    c.Send("6\r\n");
    EXPECT_EQ(c.Until("65535)\r\n"), "\r\nTCP/IP-PORT: INTEGER (1024..65535)\r\n");
    c.Send("80\r\n");
    EXPECT_EQ(c.Until("\r\n"), " -> INPUT NOT IN THE RANGE 1024..65535\r\n");
    c.Send("5040\r\n");
    EXPECT_EQ(c.Until("\r\n"), " -> CHANGE TCP/IP-PORT FROM 5002 TO 5040\r\n");
    c.Until(CMain);
    c.Send("6\r\n5041\r\n");
    c.Until("INTEGER (1024..65535)\r\n");
    EXPECT_EQ(c.Until("\r\n"), " -> CHANGE TCP/IP-PORT FROM 5002 TO 5041\r\n");
    c.Until(CMain);
    // The list menu numbers BACK after the owner's choices.
    c.Send("1\r\n");
    EXPECT_EQ(c.Until("BACK\r\n"), " -> \r\n0: 9600\r\n1: 19200\r\n2: BACK\r\n");
    c.Send("1\r\n");
    EXPECT_EQ(c.Until("\r\n"), " -> CHANGE BAUDRATE FROM 2 TO 1\r\n");
    c.Until(CMain);
    c.Send("7\r\n");
    EXPECT_EQ(c.Until("\r\n"), " -> SAVE: BAUD=1 TCP=5041\r\n");
    c.Send("8\r\n");
    EXPECT_EQ(c.Until("\r\n"), " -> RESTORE: BAUD=2 TCP=5002\r\n");
    {
        std::lock_guard<std::mutex> l(lock);
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0].first, 2);
        EXPECT_EQ(saved[0].second[paTCPIP], 5041);
    }
    c.Send("9\r\n2\r\n");
    EXPECT_EQ(c.Until("1: On\r\n"), "\r\nLOGFILE:\r\n0: Off\r\n1: On\r\n");
    EXPECT_EQ(c.Until("\r\n"), " -> LOGFILE: ON\r\n");
    c.Until(CMain);
    c.Send("10\r\n");
    c.Until("2: PORT2\r\n");
    c.Send("quit\r\n");  // no number: 0, the first channel
    EXPECT_NE(c.Until(CMain).find("BAUD=0 TCP=5000"), std::string::npos);
    c.Send("Exit now\r\n");
    EXPECT_EQ(c.Until("EXIT\r\n"), "\r\nEXIT\r\n");
    EXPECT_TRUE(c.ClosedByPeer());
    std::lock_guard<std::mutex> l(lock);
    EXPECT_EQ(logSwitches, std::vector<bool>{true});
}

TEST_F(ServiceSocket, TwoClientsKeepTheirOwnState)
{
    TClient a(srv.Port()), b(srv.Port());
    a.Until("2: PORT2\r\n");
    b.Until("2: PORT2\r\n");
    a.Send("1\r\n");
    a.Until(CMain);
    a.Send("6\r\n");
    a.Until("INTEGER (1024..65535)\r\n");
    // b is still at the channel list: its range is 0..2, its channel its own.
    b.Send("5\r\n");
    EXPECT_EQ(b.Until("\r\n"), " -> INPUT NOT IN THE RANGE 0..2\r\n");
    b.Send("2\r\n");
    EXPECT_NE(b.Until(CMain).find("BAUD=2 TCP=5002"), std::string::npos);
    a.Send("6000\r\n");
    EXPECT_EQ(a.Until("\r\n"), " -> CHANGE TCP/IP-PORT FROM 5001 TO 6000\r\n");
    a.Until(CMain);
    b.Send("7\r\n");
    EXPECT_EQ(b.Until("\r\n"), " -> SAVE: BAUD=2 TCP=5002\r\n");
    a.Send("7\r\n");
    EXPECT_EQ(a.Until("\r\n"), " -> SAVE: BAUD=1 TCP=6000\r\n");
    // One client leaving does not disturb the other.
    a.Send("EXIT\r\n");
    EXPECT_TRUE(a.ClosedByPeer());
    b.Send("8\r\n");
    EXPECT_EQ(b.Until("\r\n"), " -> RESTORE: BAUD=2 TCP=5002\r\n");
}

TEST(ServiceSocketSetup, ChannelCountAndMissingOwnerEvents)
{
    TSvrServiceSocket srv;
    EXPECT_EQ(srv.PortAnzahl(), 1);
    srv.SetPortAnzahl(11);
    srv.SetPortAnzahl(0);
    EXPECT_EQ(srv.PortAnzahl(), 1);
    ASSERT_TRUE(srv.Open(0));
    TClient c(srv.Port());
    EXPECT_EQ(c.Until("0: PORT0\r\n"), "\r\nPARAMETRIERUNG MVIRS232-SERVER: \"EXIT\"\r\n0: PORT0\r\n");
    // Without the owner's channel event the selection has no effect: nothing is sent.
    c.Send("0\r\n1\r\n");
    EXPECT_EQ(c.Until("\r\n"), " -> INPUT NOT IN THE RANGE 0..0\r\n");
    // An endless line is dropped; the menu goes on.
    c.Send(std::string(10000, '7'));
    c.Send("\r\n5\r\n");
    c.Until(" -> INPUT NOT IN THE RANGE 0..0\r\n");
    c.buf.clear();
    c.Send("9\r\n");
    EXPECT_EQ(c.Until("\r\n"), " -> INPUT NOT IN THE RANGE 0..0\r\n");
    srv.Close();
    EXPECT_TRUE(c.ClosedByPeer());
    // Only the loopback address listens by default; an address that does not parse is refused.
    EXPECT_FALSE(srv.Open(0, "not-an-address"));
}

} // namespace
