// The run log: file form, worker lines, Syslog; and the command line as it is logged.
#include "LiteCmdLine.h"
#include "LiteLog.h"
#include "LiteTestApp.h"
#include "MvCodec.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>

#include <QUdpSocket>

#include <thread>

using namespace mv;
using namespace mv::test;

namespace {

std::string ReadLog(const std::string& fn) { return Slurp(fn); }

// Stands in for a syslog server on the loopback address. Binding to port 0 lets the system pick a
// free port, so tests running side by side don't collide; the sender has to be given Port() after
// construction.
struct SyslogReceiver {
    QUdpSocket sock;
    SyslogReceiver() { EXPECT_TRUE(sock.bind(QHostAddress::LocalHost, 0)); }
    uint16_t Port() const { return sock.localPort(); }
    // Collects datagrams until at least `n` are there or `ms` has passed. A timeout returns what
    // came so far, and one drain of the queue can bring more than `n`, so callers check the size
    // before indexing.
    std::vector<std::string> Take(size_t n, int ms = 2000)
    {
        std::vector<std::string> out;
        WaitFor([&] {
            while (sock.hasPendingDatagrams()) {
                // The buffer is sized for the waiting datagram, because readDatagram drops
                // whatever does not fit.
                QByteArray d(static_cast<int>(sock.pendingDatagramSize()), 0);
                sock.readDatagram(d.data(), d.size());
                out.push_back(d.toStdString());
            }
            return out.size() >= n;
        }, ms);
        return out;
    }
};

} // namespace

TEST(LiteLog, LinesAreUtf8WithTimeAndCrLfAndTheFileIsCreatedByTheFirstLine)
{
    LiteTestApp();
    TempDir tmp;
    const std::string fn = tmp / "litelog_x.log";
    WriteFile(fn, "old content that must go");
    TLiteLog log;
    log.LogFromLibrary(nullptr, "before the name");  // held back until the name is known
    log.SetFileName(fn);
    // Naming the file leaves it untouched even though a line is already held back; the old content
    // goes only with the next line logged.
    EXPECT_EQ(Slurp(fn), "old content that must go");
    log.LogFromLibrary(nullptr, "Größe: 5");
    // 0xFF occurs nowhere in valid UTF-8, so the log has to replace it: the bytes EF BF BD
    // expected below are U+FFFD.
    log.LogFromLibrary(nullptr, "bad \xFF byte");
    const std::string bytes = Slurp(fn);
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_NE(bytes.substr(0, 3), std::string("\xEF\xBB\xBF"));  // no byte-order mark
    EXPECT_EQ(bytes.find('\0'), std::string::npos);            // no UTF-16 code units
    EXPECT_NE(bytes.find(": bad \xEF\xBF\xBD byte\r\n"), std::string::npos);
    const std::string text = ReadLog(fn);
    EXPECT_NE(text.find(": before the name\r\n"), std::string::npos);
    EXPECT_NE(text.find(": Größe: 5\r\n"), std::string::npos);
    // "dd/mm/yy hh:nn:ss:zzz: " in the user's separators
    EXPECT_EQ(TLiteLog::FormatLine(EncodeDateTime(2024, 3, 7, 9, 5, 4, 12), "x").substr(8),
              " 09:05:04:012: x");
}

TEST(LiteLog, AWorkerLineIsMarkedAndWrittenByTheLoopThreadWithoutTheWorkerWaiting)
{
    LiteTestApp();
    TempDir tmp;
    TLiteLog log;
    log.SetFileName(tmp / "l.log");
    SyslogReceiver rx;
    log.SysLog().SetHost("127.0.0.1");
    log.SysLog().SetPort(rx.Port());
    log.FSysLog = true;
    bool workerDone = false;
    // The loop thread sits in join() and handles no events meanwhile, so a worker that waited for
    // the loop would hang here. The join also makes the plain bool safe to read afterwards.
    std::thread([&] {
        log.LogFromLibrary(nullptr, "from a worker");
        workerDone = true;  // returned before the loop ran
    }).join();
    EXPECT_TRUE(workerDone);
    EXPECT_EQ(ReadLog(tmp / "l.log"), "");
    // Runs the queued hand-over, which writes the line to the file and sends it to Syslog.
    QCoreApplication::processEvents();
    EXPECT_NE(ReadLog(tmp / "l.log").find(": *from a worker\r\n"), std::string::npos);
    const auto got = rx.Take(1);
    ASSERT_EQ(got.size(), 1u);
    // The priority is facility * 8 + severity: 1 * 8 + 6 = 14, user-level and informational.
    EXPECT_TRUE(got[0].rfind("<14>", 0) == 0) << got[0];
    EXPECT_NE(got[0].find(" MorvaneLite: *from a worker"), std::string::npos) << got[0];
    EXPECT_EQ(got[0].find("\r"), std::string::npos);
}

TEST(LiteLog, AFailingSyslogHostLogsOneErrorAndSwitchesSyslogOff)
{
    LiteTestApp();
    TempDir tmp;
    TLiteLog log;
    log.SetFileName(tmp / "l.log");
    // The top-level name "invalid" is reserved and never resolves, so the failure needs no
    // particular network.
    log.SysLog().SetHost("no-such-host.invalid");
    log.FSysLog = true;
    log.LogFromLibrary(nullptr, "one");
    // With Syslog still on, this second line would bring a second error.
    log.LogFromLibrary(nullptr, "two");
    EXPECT_FALSE(log.FSysLog);
    const std::string text = ReadLog(tmp / "l.log");
    size_t n = 0;
    // Each further search starts one past the last hit, so no hit counts twice; its shorter text
    // also catches a Syslog error worded differently.
    for (size_t p = text.find("Syslog: Error Activate Syslog: "); p != std::string::npos;
         p = text.find("Syslog: Error", p + 1))
        ++n;
    EXPECT_EQ(n, 1u) << text;
    EXPECT_NE(text.find(": one\r\n"), std::string::npos);
    EXPECT_NE(text.find(": two\r\n"), std::string::npos);
}

TEST(LiteLog, SyslogDatagramsStayWithin1024BytesAndKeepWholeCharacters)
{
    std::string umlauts(600, 'a');
    // 600 bytes plus 400 two-byte characters make 1400, well over the limit before any header.
    for (int i = 0; i < 400; ++i) umlauts += "ä";
    const std::string m = TSyslogSender::FormatMessage(1, 6, EncodeDateTime(2024, 3, 7, 9, 5, 4, 0), "host", "MorvaneLite",
                                                       umlauts);
    EXPECT_LE(m.size(), 1024u);
    EXPECT_EQ(m.substr(0, 32), "<14>Mar  7 09:05:04 host Morvane");
    // A lead byte has its top two bits set. "ä" is C3 A4: cut after C3 the test gives C0, while a
    // whole one ends in A4 and gives 80.
    EXPECT_NE(static_cast<unsigned char>(m.back()) & 0xC0, 0xC0u);  // no cut sequence at the end
    // The header takes 25 characters here: "<14>" 4, the time 15, " h T: " 6. CR and LF each
    // become a blank, which keeps the message on one line.
    EXPECT_EQ(TSyslogSender::FormatMessage(1, 6, 0, "h", "T", "a\r\nb").substr(25), "a  b");
}

TEST(LiteCmdLine, PasswordsAreMaskedInTheLoggedCommandLine)
{
    // Covers the value as its own argument and appended after a colon, with either switch
    // character. The switch itself stays readable.
    const std::vector<std::string> args = {"MorvaneLite", "-user", "admin", "-pass", "geheim", "/PWD:x1", "-pass:y2",
                                           "-port", "5040"};
    EXPECT_EQ(MaskedLiteCommandLine(args), "MorvaneLite -user admin -pass *** /PWD:*** -pass:*** -port 5040");
}

TEST(LiteCmdLine, SwitchesAndModes)
{
    auto p = ParseCommandLine({"x", "-port", "50000", "/SW", "-Debug", "-settings", "/tmp/a"});
    EXPECT_FALSE(p.FDirectMode);
    EXPECT_EQ(p.FOutPort, 50000);
    EXPECT_TRUE(p.SoftwareMode);
    EXPECT_TRUE(p.Debug);
    EXPECT_EQ(p.SettingsFolder, "/tmp/a/");
    // A port that is no number gives 0.
    EXPECT_EQ(ParseCommandLine({"x", "-port", "abc"}).FOutPort, 0);
    p = ParseCommandLine({"x", "-direct", "-ip", "10.0.0.1", "-port", "5040", "-mode", "1", "-settings", "/s",
                          "-kind", "VISU"});
    EXPECT_TRUE(p.FDirectMode);
    EXPECT_FALSE(p.CloseRequested);
    EXPECT_EQ(p.FDirectKind, dkvisu);
    EXPECT_EQ(p.FDirectConType, ctSSH);
    // Direct mode keeps the folder as given, whereas the normal start above and "SSHInit" below
    // end it with a slash.
    EXPECT_EQ(p.FDirectSettingsFolder, "/s");
    // appended values count only for "SSHInit"
    EXPECT_TRUE(ParseCommandLine({"x", "-direct", "-ip:1.2.3.4", "-port", "1", "-mode", "0", "-settings", "s",
                                  "-kind", "para"}).CloseRequested);
    p = ParseCommandLine({"x", "-SSHInit", "-IP:1.2.3.4", "-Port:22", "-Mode:2", "-SN:7", "-settings:/f", "-FP:ab"});
    EXPECT_FALSE(p.CloseRequested);
    EXPECT_EQ(p.FDirectKind, dkInitSSH);
    // The address given is IPv4, so the IP version does not follow from the form of the address.
    EXPECT_EQ(p.FDirectIPver, ipverV6);
    EXPECT_EQ(p.FDirectSettingsFolder, "/f/");
}

// A link planted in the log folder at the run log's name (to a file, dangling, or a second name
// of another file) is never written through: the file it leads to stays as it was, a dangling
// link's target is not created, and the run goes on without its log file.
TEST(LiteLog, ALinkAtTheNameIsNeverTruncatedOrWrittenThrough)
{
    LiteTestApp();
    TempDir tmp;
    const std::string victim = tmp / "victim", missing = tmp / "missing";
    struct Case {
        const char* what;
        std::function<void(const std::string&)> plant;
    } cases[] = {
        {"a link to a file", [&](const std::string& fn) { std::filesystem::create_symlink(victim, fn); }},
        {"a dangling link", [&](const std::string& fn) { std::filesystem::create_symlink(missing, fn); }},
        {"a hard link", [&](const std::string& fn) { std::filesystem::create_hard_link(victim, fn); }},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew each round, so damage from one case can't show up in the next.
        WriteFile(victim, "precious");
        // Each case gets its own name, since the link planted before still stands in the folder.
        const std::string fn = tmp / ("litelog_" + std::to_string(i++) + ".log");
        c.plant(fn);
        {
            // The log lives only in this block, so anything written as it is destroyed is also
            // caught by the checks after it.
            TLiteLog log;
            log.SetFileName(fn);
            log.LogFromLibrary(nullptr, "a line");
            EXPECT_FALSE(log.IsOpen());
        }
        EXPECT_EQ(Slurp(victim), "precious");
        EXPECT_FALSE(std::filesystem::exists(missing));
    }
}
