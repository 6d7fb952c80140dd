/*
 * Drives the text menu of TSvrServiceSocket over real loopback connections and compares the
 * replies byte for byte. TClient sends lines and reads up to an expected text; the server answers
 * from its own thread and asks the owner's events for channel data, so data those events collect
 * is guarded by a mutex. Further tests put the server under load, with many clients, no free
 * descriptors, idle clients or a blocked thread, then check that a new client is served and that
 * the thread uses hardly any CPU time. Events and limits are generally set before Open, and port 0
 * lets the system choose a free port.
 */
#include "MvServiceSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace mv;

namespace {

// A terminal client on loopback.
class TClient {
public:
    // Port 0: a socket that the test connects itself.
    explicit TClient(uint16_t port)
    {
        // The socket exists even for port 0, so a test that brings its own descriptor must close
        // this one before replacing it.
        fd = socket(AF_INET, SOCK_STREAM, 0);
        if (port == 0) return;
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    // Owns whatever descriptor is in fd at this point, including one put there by a test.
    ~TClient() { close(fd); }
    void Send(const std::string& t) { ASSERT_EQ(write(fd, t.data(), t.size()), ssize_t(t.size())); }
    // Everything received until `needle` has arrived (5 s at most); consumed from the buffer.
    std::string Until(const std::string& needle)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (buf.find(needle) == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            // Waiting in steps of 100 ms lets the loop notice the deadline even when nothing
            // arrives.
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
        // Text behind the needle stays in the buffer for the next call. A chain of calls therefore
        // checks the stream without gaps, and an unexpected extra reply shows up at the start of
        // the next result.
        std::string got = buf.substr(0, p + needle.size());
        buf.erase(0, p + needle.size());
        return got;
    }
    // Reads on until the end of the stream, or for 5 s at most. Data still on its way is kept in
    // buf, since the end is seen only after it. A reset connection counts as closed as well.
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

// Last line of the channel menu; waiting for it takes the whole menu out of the buffer.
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
        // The values follow from the channel number, so a reply shows which channel was asked:
        // channel 2 gives BAUD=2 and TCP=5002. Saved changes are not taken in here, and a new
        // request gives the first values again.
        srv.OnRqChannelPara = [](TSvrServiceSocket&, int32_t pos, TChannelPara& p) {
            p = {};
            p[paBaudRate] = pos;
            p[paTCPIP] = 5000 + pos;
        };
        srv.OnRqChannelStr = [](TSvrServiceSocket&, const TChannelPara& p) {
            return "BAUD=" + std::to_string(p[paBaudRate]) + " TCP=" + std::to_string(p[paTCPIP]);
        };
        // Two choices, numbered 0 and 1, so the server has to give its own BACK entry the number
        // 2.
        srv.OnRqBaudRateStr = [](TSvrServiceSocket&, int32_t) { return std::string("\r\n0: 9600\r\n1: 19200\r\n"); };
        srv.OnSaveChannelData = [this](TSvrServiceSocket&, int32_t pos, const TChannelPara& p) {
            std::lock_guard<std::mutex> l(lock);
            saved.emplace_back(pos, p);
        };
        srv.OnChangeLogInfo = [this](TSvrServiceSocket&, bool on) {
            std::lock_guard<std::mutex> l(lock);
            logSwitches.push_back(on);
        };
        // The service thread can call the events from here on, so they are set above.
        ASSERT_TRUE(srv.Open(0)) << srv.LastError();
        ASSERT_GT(srv.Port(), 0);
    }
};

TEST_F(ServiceSocket, MenuWalkChangeSaveUndo)
{
    TClient c(srv.Port());
    ASSERT_TRUE(c.connected);
    const std::string list = c.Until("2: PORT2\r\n");
    // The name was set as UTF-8 and goes out in a single-byte code, with E4 for the umlaut.
    EXPECT_EQ(list, "\r\nPARAMETRIERUNG MVIRS232-SERVER: \"EXIT\"\r\n0: PORT0\r\n1: Z\xE4hler\r\n2: PORT2\r\n");
    c.Send("3\r\n");
    EXPECT_EQ(c.Until("\r\n"), " -> INPUT NOT IN THE RANGE 0..2\r\n");
    // Typed without a line end: echoed piece by piece, acted on at CR LF.
    c.Send("2");
    // An incomplete line is echoed at once; a line that arrives whole is answered without an echo,
    // as the replies above show.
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
    // Both lines arrive in one write and must be handled one after the other, the second as the
    // answer to the prompt of the first.
    c.Send("6\r\n5041\r\n");
    c.Until("INTEGER (1024..65535)\r\n");
    // The change is reported against the channel's original 5002 and not against the 5040 entered
    // before.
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
    // Undo returns to the first values even after a save.
    EXPECT_EQ(c.Until("\r\n"), " -> RESTORE: BAUD=2 TCP=5002\r\n");
    {
        // The events run in the service thread, so reading their results needs the lock.
        std::lock_guard<std::mutex> l(lock);
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0].first, 2);
        EXPECT_EQ(saved[0].second[paTCPIP], 5041);
    }
    // The 2 lies outside the listed 0 and 1, yet it switches the log on and brings no range
    // message.
    c.Send("9\r\n2\r\n");
    EXPECT_EQ(c.Until("1: On\r\n"), "\r\nLOGFILE:\r\n0: Off\r\n1: On\r\n");
    EXPECT_EQ(c.Until("\r\n"), " -> LOGFILE: ON\r\n");
    c.Until(CMain);
    c.Send("10\r\n");
    c.Until("2: PORT2\r\n");
    c.Send("quit\r\n");  // no number: 0, the first channel
    EXPECT_NE(c.Until(CMain).find("BAUD=0 TCP=5000"), std::string::npos);
    // EXIT is recognised at the beginning of the line and in any case; the rest of the line is
    // ignored.
    c.Send("Exit now\r\n");
    EXPECT_EQ(c.Until("EXIT\r\n"), "\r\nEXIT\r\n");
    EXPECT_TRUE(c.ClosedByPeer());
    std::lock_guard<std::mutex> l(lock);
    EXPECT_EQ(logSwitches, std::vector<bool>{true});
}

TEST_F(ServiceSocket, TwoClientsKeepTheirOwnState)
{
    // Both clients are connected at once and stand at different menus, so a menu position, range
    // or channel shared between them would give a wrong reply below.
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
    // Client a has an unsaved change to 6000 at this moment; it must not appear among the values
    // of b.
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
    // Counts outside the permitted range, here 11 and 0, are ignored and the single channel
    // remains.
    srv.SetPortAnzahl(11);
    srv.SetPortAnzahl(0);
    EXPECT_EQ(srv.PortAnzahl(), 1);
    ASSERT_TRUE(srv.Open(0));
    TClient c(srv.Port());
    EXPECT_EQ(c.Until("0: PORT0\r\n"), "\r\nPARAMETRIERUNG MVIRS232-SERVER: \"EXIT\"\r\n0: PORT0\r\n");
    // Without the owner's channel event the selection has no effect: nothing is sent.
    c.Send("0\r\n1\r\n");
    // The 0 selects the channel but no owner answers, so the client stays at the list and only the
    // 1 is refused, against the range 0..0.
    EXPECT_EQ(c.Until("\r\n"), " -> INPUT NOT IN THE RANGE 0..0\r\n");
    // An endless line is dropped; the menu goes on.
    c.Send(std::string(10000, '7'));
    c.Send("\r\n5\r\n");
    c.Until(" -> INPUT NOT IN THE RANGE 0..0\r\n");
    // Drops leftovers of the long line, so that the exact comparison below does not begin with
    // them.
    c.buf.clear();
    c.Send("9\r\n");
    EXPECT_EQ(c.Until("\r\n"), " -> INPUT NOT IN THE RANGE 0..0\r\n");
    srv.Close();
    // Close also ends connections that are still open.
    EXPECT_TRUE(c.ClosedByPeer());
}

// CPU time of the service thread (named "svc-socket"), read from its /proc stat file, which is
// opened once so that it can be read when no descriptor is left.
class TServiceThreadCpu {
public:
    // Looks through the threads existing now, so the object must be created after Open. The name
    // comes from each thread's comm file.
    TServiceThreadCpu()
    {
        DIR* d = opendir("/proc/self/task");
        if (!d) return;
        while (dirent* e = readdir(d)) {
            const std::string task = std::string("/proc/self/task/") + e->d_name;
            std::string comm;
            std::getline(std::ifstream(task + "/comm"), comm);
            if (comm == "svc-socket") FFd = open((task + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
        }
        closedir(d);
    }
    ~TServiceThreadCpu()
    {
        if (FFd >= 0) close(FFd);
    }
    // utime + stime in clock ticks; -1 when the thread was not found
    long Ticks() const
    {
        char buf[1024];
        // Reading at offset 0 each time makes the kernel produce fresh numbers without opening the
        // file again.
        const ssize_t n = FFd < 0 ? -1 : pread(FFd, buf, sizeof buf - 1, 0);
        if (n <= 0) return -1;
        const std::string stat(buf, size_t(n));
        // The thread name stands in parentheses and may hold blanks, so counting starts behind the
        // last one, at the state. That is field 3 of the line; user and system time are fields 14
        // and 15, hence 12 and 13 here.
        std::istringstream rest(stat.substr(stat.rfind(')') + 2)); // fields from the state on
        std::string f;
        long ticks = 0;
        for (int i = 1; i <= 13 && rest >> f; ++i)
            if (i == 12 || i == 13) ticks += std::stol(f);
        return ticks;
    }
    // Ticks used in about a second of waiting; a thread that spins uses them all.
    long WhileWaiting() const
    {
        const long before = Ticks();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // 1000 is far above the permitted ticks, so a thread that was not found fails the check
        // instead of passing as idle.
        return before < 0 ? 1000 : Ticks() - before;
    }

private:
    int FFd = -1;
};
constexpr long CIdleTicks = 5; // a twentieth of a second of CPU in that second

// Raises the descriptor limit towards `want`; answers the soft limit in force.
rlim_t RaiseFdLimit(rlim_t want)
{
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    if (rl.rlim_cur < want) {
        rl.rlim_cur = std::min(want, rl.rlim_max);
        setrlimit(RLIMIT_NOFILE, &rl);
        getrlimit(RLIMIT_NOFILE, &rl);
    }
    return rl.rlim_cur;
}

// The lowest descriptor number still free.
int LowestFreeFd()
{
    // dup takes the lowest free number, which is released again at once. Descriptor 0 must be open
    // for this.
    const int fd = dup(0);
    close(fd);
    return fd;
}

// Connections as an attacker would open them. Each row sets the socket up, attacks it, and then
// a new client must still be served while the service thread stays idle.
TEST(ServiceSocketHostile, Connections)
{
    struct Case {
        const char* what;
        int32_t maxClients, idleTimeout;
        // Clients put into held stay connected until the check with the new client is over; those
        // local to the function close when it returns.
        std::function<void(TSvrServiceSocket& srv, std::vector<std::unique_ptr<TClient>>& held)> attack;
    };
    const std::vector<Case> cases = {
        {"2000_idle_connections", 4, 600,
         [](TSvrServiceSocket& srv, std::vector<std::unique_ptr<TClient>>& held) {
             int n = 2000;
             const rlim_t have = RaiseFdLimit(LowestFreeFd() + 2000 + 100);
             if (have < rlim_t(LowestFreeFd()) + 2000 + 100) {
                 // The number is cut to what fits, with 100 descriptors kept spare: a limit of
                 // 1024 with 10 as the lowest free number leaves 914 connections.
                 n = int(have) - LowestFreeFd() - 100;
                 std::cout << "[ note     ] descriptor limit " << have << ": " << n
                           << " idle connections instead of 2000\n";
             }
             for (int i = 0; i < n; ++i) {
                 held.push_back(std::make_unique<TClient>(srv.Port()));
                 // Leaves only this function; the loop over the cases still goes on to its checks.
                 ASSERT_TRUE(held.back()->connected) << i;
             }
             // the clients beyond the cap took the place of the longest idle ones
             EXPECT_TRUE(held.front()->ClosedByPeer());
             EXPECT_EQ(held.back()->Until("0: PORT0\r\n"), "\r\nPARAMETRIERUNG MVIRS232-SERVER: \"EXIT\"\r\n0: PORT0\r\n");
             EXPECT_LE(TServiceThreadCpu().WhileWaiting(), CIdleTicks);
         }},
        {"descriptors_used_up", 8, 600,
         [](TSvrServiceSocket& srv, std::vector<std::unique_ptr<TClient>>&) {
             // the client's socket exists; then no descriptor is left for accept
             const TServiceThreadCpu cpu;
             const int fd = socket(AF_INET, SOCK_STREAM, 0);
             rlimit saved{};
             getrlimit(RLIMIT_NOFILE, &saved);
             rlimit low = saved;
             // The limit is one above the highest number that may be given out. Set to the lowest
             // free number, it stops new descriptors while those already open go on working.
             low.rlim_cur = rlim_t(LowestFreeFd());
             ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
             sockaddr_in sa{};
             sa.sin_family = AF_INET;
             sa.sin_port = htons(srv.Port());
             sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
             // The kernel completes the connection from the listen queue, so this succeeds
             // although the server cannot accept it yet.
             const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
             const long ticks = cpu.WhileWaiting();
             // Restored before the assertion, which could otherwise leave the function with the
             // lowered limit still in force.
             setrlimit(RLIMIT_NOFILE, &saved);
             ASSERT_TRUE(connected);
             EXPECT_LE(ticks, CIdleTicks) << "the service thread spins while accept fails";
             // with descriptors back, the waiting client is served
             TClient waiting(0);
             // Swaps in the connected socket, which the client then closes in its destructor.
             close(waiting.fd);
             waiting.fd = fd;
             waiting.Until("0: PORT0\r\n");
         }},
        {"idle_client_is_closed", 4, 1,
         [](TSvrServiceSocket& srv, std::vector<std::unique_ptr<TClient>>&) {
             TClient idle(srv.Port());
             idle.Until("0: PORT0\r\n");
             // The limit is one second without input, well inside the 5 s that the client waits.
             EXPECT_TRUE(idle.ClosedByPeer());
         }},
        {"backlog_while_the_thread_is_busy", 64, 600,
         [](TSvrServiceSocket& srv, std::vector<std::unique_ptr<TClient>>& held) {
             // the owner's event holds the service thread while 50 clients connect
             std::mutex m;
             std::condition_variable cv;
             bool release = false;
             srv.OnRqChannelPara = [&](TSvrServiceSocket&, int32_t, TChannelPara&) {
                 std::unique_lock<std::mutex> l(m);
                 // Holds the service thread inside the event until release is set; the condition
                 // is checked again after each wake-up.
                 cv.wait(l, [&] { return release; });
             };
             TClient busy(srv.Port());
             busy.Until("0: PORT0\r\n");
             busy.Send("0\r\n");
             // Gives the server time to take the line and enter the event before the other clients
             // connect.
             std::this_thread::sleep_for(std::chrono::milliseconds(100));
             std::vector<int> fds;
             sockaddr_in sa{};
             sa.sin_family = AF_INET;
             sa.sin_port = htons(srv.Port());
             sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
             for (int i = 0; i < 50; ++i) {
                 // Non-blocking, so that all 50 connection attempts start at once instead of
                 // waiting for each other.
                 fds.push_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
                 connect(fds.back(), reinterpret_cast<sockaddr*>(&sa), sizeof sa);
             }
             // a backlog of 8 leaves the rest to the client's SYN retry a second later
             int established = 0;
             for (int fd : fds) {
                 pollfd p{fd, POLLOUT, 0};
                 int err = 0;
                 socklen_t len = sizeof err;
                 // A socket also becomes writable when connecting failed, so SO_ERROR has to be 0
                 // as well. The wait of 500 ms is shorter than the retry after one second, so a
                 // short queue shows as a missing connection.
                 if (poll(&p, 1, 500) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
                     ++established;
             }
             EXPECT_EQ(established, 50);
             {
                 std::lock_guard<std::mutex> l(m);
                 release = true;
             }
             cv.notify_all();
             for (int fd : fds) {
                 held.push_back(std::make_unique<TClient>(0));
                 close(held.back()->fd);
                 held.back()->fd = fd;
                 // Clears the non-blocking flag, as TClient expects an ordinary socket.
                 fcntl(fd, F_SETFL, 0);
                 // These 50 and the busy client make 51, below the cap of 64, so none is pushed
                 // out.
                 held.back()->Until("0: PORT0\r\n");
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TSvrServiceSocket srv;
        srv.SetMaxClients(c.maxClients);
        srv.SetIdleTimeout(c.idleTimeout);
        ASSERT_TRUE(srv.Open(0)) << srv.LastError();
        std::vector<std::unique_ptr<TClient>> held;
        c.attack(srv, held);
        const TServiceThreadCpu cpu;
        // Makes sure that the thread was found, as the later reading depends on it.
        ASSERT_GE(cpu.Ticks(), 0);
        // The held clients are still connected. Where they fill the cap, serving this one means
        // that the longest idle client has to give way.
        TClient fresh(srv.Port());
        ASSERT_TRUE(fresh.connected);
        EXPECT_EQ(fresh.Until("0: PORT0\r\n"), "\r\nPARAMETRIERUNG MVIRS232-SERVER: \"EXIT\"\r\n0: PORT0\r\n");
        EXPECT_LE(cpu.WhileWaiting(), CIdleTicks);
        srv.Close();
    }
}

// Listening addresses: numeric ones and "localhost"; one that binds every interface says so.
TEST(ServiceSocketHostile, Addresses)
{
    // Tries to bind the IPv6 loopback address, because a host can offer the socket type without
    // having the address. The rows that need it are skipped otherwise.
    const bool ipv6 = [] {
        const int fd = socket(AF_INET6, SOCK_STREAM, 0);
        if (fd < 0) return false;
        sockaddr_in6 sa{};
        sa.sin6_family = AF_INET6;
        sa.sin6_addr = in6addr_loopback;
        const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
        close(fd);
        return ok;
    }();
    struct Case {
        const char* address;
        bool opens, allInterfaces, v6 = false;
    } cases[] = {
        {"localhost", true, false},     {"LocalHost", true, false}, {"127.0.0.1", true, false},
        {"", true, false},              {"0", true, true},          {"0.0.0.0", true, true},
        {"::1", true, false, true},     {"::", true, true, true},   {"not-an-address", false, false},
        {"localhost.evil", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        if (c.v6 && !ipv6) continue;
        TSvrServiceSocket srv;
        EXPECT_EQ(srv.Open(0, c.address), c.opens) << srv.LastError();
        if (!c.opens) continue;
        EXPECT_EQ(srv.ListensOnAllInterfaces(), c.allInterfaces);
        // TClient connects over IPv4, so the IPv6 rows end with the check of the listening
        // address.
        if (!c.v6) {
            TClient client(srv.Port());
            EXPECT_EQ(client.Until("0: PORT0\r\n"), "\r\nPARAMETRIERUNG MVIRS232-SERVER: \"EXIT\"\r\n0: PORT0\r\n");
        }
    }
}

} // namespace
