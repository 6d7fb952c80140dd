/*
 * Sends real mails with SendMyMail to a small SMTP peer that each test starts as a Python process
 * on this machine, then checks two results: the files the peer wrote about the mail it got, and
 * the log lines collected through the callback. The certificates are made once for the suite with
 * openssl; each test then has its own folder, log and CA setting. A peer must be constructed
 * before the send, because its port is known just after its first output line was read, and it
 * stops when it goes out of scope.
 */
#include "DMMailDisp.h"
#include "MvArchive.h"
#include "MvGlobalInfo.h"
#include "MvGermanUser.h"
#include "MvProcesses.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of this variable to the program; the peer gets the test's own
// environment through it.
extern char** environ;
namespace fs = std::filesystem;
using namespace mv;

namespace {

// The Base64 texts in ExpectNoSecretInLog are fixed to this password, one of them also to the user
// "mailer". Whoever changes either must renew them, or those checks look for something that cannot
// occur.
const std::string CPass = "S3cret!pw";

// A file that cannot be opened gives an empty string, so a missing result shows up as a failed
// comparison. Binary mode keeps CR and LF as they were written.
std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void RunTool(const std::vector<std::string>& argv)
{
    // Starts at -1 so that a run which sets no exit code cannot pass for success.
    int32_t code = -1;
    ASSERT_EQ(ProgramStartArgs(argv, {}, true, &code), "");
    ASSERT_EQ(code, 0) << argv[0] << " " << argv[1];
}

// The SMTP peer started by the test; stopped by closing its stdin.
class TSmtpPeer {
public:
    // Port stays 0 when the pipes cannot be made or the peer ends without printing a number.
    TSmtpPeer(const fs::path& outdir, const std::vector<std::string>& extra)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        std::vector<std::string> args = {"/usr/bin/python3", std::string(MV_TEST_DATA) + "/smtp_peer.py", outdir};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> cargs;
        // The pointers lead into the strings of `args`, so `args` must not change from here until
        // the spawn; the list has to end with a null pointer.
        for (auto& a : args) cargs.push_back(a.data());
        cargs.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        // The child must not keep the parent's ends. With its own copy of in[1] open, its stdin
        // would not reach end of file, and the destructor would wait forever.
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        posix_spawn(&FPid, cargs[0], &fa, nullptr, cargs.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        // The parent gives up the child's ends as well: with out[1] still open here, the read loop
        // would hang if the peer died before it wrote a line.
        close(in[0]);
        close(out[1]);
        FIn = in[1];
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        Port = std::atoi(line.c_str());
    }
    // The order matters: closing stdin tells the peer to end, and waitpid then collects it.
    // Waiting first would block, since the peer still has an open stdin. Both members keep -1 if
    // the constructor gave up early.
    ~TSmtpPeer()
    {
        if (FIn >= 0) close(FIn);
        if (FPid > 0) {
            int st;
            waitpid(FPid, &st, 0);
        }
    }
    int Port = 0;

private:
    pid_t FPid = -1;
    int FIn = -1;
};

class Mail : public ::testing::Test {
protected:
    // Shared by all tests of the suite: the certificates and, below it, one output folder per
    // test.
    static inline fs::path dir;
    fs::path out;
    std::vector<std::string> log;
    // The callback holds a pointer to this fixture, so it must not be kept beyond the test.
    TLogNotify Logger()
    {
        return [this](void*, const std::string& l) { log.push_back(l); };
    }

    // Makes three certificates: a CA, a server certificate signed by it, and a self-signed one
    // that the CA knows nothing about. They are valid for two days, enough for one run.
    static void SetUpTestSuite()
    {
        char tmpl[] = "/tmp/mvmailXXXXXX";
        // mkdtemp writes the final name over the X's, which is why `tmpl` is an array and not a
        // pointer to a literal.
        dir = mkdtemp(tmpl);
        const std::string d = dir.string() + "/";
        // -nodes leaves the keys without a passphrase; otherwise openssl would stop and ask for
        // one.
        const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        auto req = [&](std::vector<std::string> a) {
            std::vector<std::string> argv = {"openssl", "req"};
            argv.insert(argv.end(), ec.begin(), ec.end());
            argv.insert(argv.end(), a.begin(), a.end());
            RunTool(argv);
        };
        req({"-x509", "-keyout", d + "ca.key", "-out", d + "ca.crt", "-days", "2", "-subj", "/CN=Morvane Test CA",
             "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
        req({"-keyout", d + "srv.key", "-out", d + "srv.csr", "-subj", "/CN=127.0.0.1"});
        std::ofstream(d + "ext.cnf") << "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                                        "extendedKeyUsage=serverAuth\n";
        RunTool({"openssl", "x509", "-req", "-in", d + "srv.csr", "-CA", d + "ca.crt", "-CAkey", d + "ca.key",
             "-CAcreateserial", "-out", d + "srv.crt", "-days", "2", "-extfile", d + "ext.cnf"});
        // Carries the same address as the server certificate, so a refusal is due to the missing
        // trust and not to a wrong host name.
        req({"-x509", "-keyout", d + "self.key", "-out", d + "self.crt", "-days", "2", "-subj", "/CN=127.0.0.1",
             "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    void SetUp() override
    {
        // One folder per test name: each test can look for mail1.* without finding the mail of
        // another.
        out = dir / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(out / "tmp");
        // Temporary files of the send land in the test's folder, where a ZIP left behind can be
        // noticed.
        FSubDir[sdTMP] = (out / "tmp").string() + "/";
        // Takes the place of the system's store for the test; TearDown sets it back to empty.
        FMailTLS.CAFile = (dir / "ca.crt").string();
    }
    void TearDown() override { FMailTLS = {}; }

    // Matches at the start of a line only: rfind with position 0 cannot find `head` further on.
    bool LogHas(std::string_view head)
    {
        for (const auto& l : log)
            if (l.rfind(head, 0) == 0) return true;
        return false;
    }
    void ExpectNoSecretInLog()
    {
        for (const auto& l : log) {
            EXPECT_EQ(l.find(CPass), std::string::npos) << l;
            EXPECT_EQ(l.find("UzNjcmV0IXB3"), std::string::npos) << l;  // the password in Base64
            EXPECT_EQ(l.find("AG1haWxlcgBTM2NyZXQhcHc"), std::string::npos) << l;  // AUTH PLAIN data
        }
    }
};

// The full path with TLS and login. One recipient is refused and one attachment does not exist,
// yet the send has to count as a success.
TEST_F(Mail, StartTlsLoginMessageAndZipArrive)
{
    TSmtpPeer peer(out, {"--cert", (dir / "srv.crt").string(), "--key", (dir / "srv.key").string()});
    ASSERT_GT(peer.Port, 0);
    std::vector<std::string> files;
    for (const char* n : {"a.txt", "b.csv"}) {
        files.push_back((out / n).string());
        std::ofstream(files.back()) << "content of " << n << "\n";
    }
    // Listed but not created: the ZIP must arrive with the other two files and without this one.
    files.push_back((out / "missing.txt").string());
    const int32_t r = SendMyMail("127.0.0.1", "mailer", "Morvane <pc@example.org>", peer.Port, tmRequireExplicitTLS,
                                 CPass, "ops@example.org, Refuse <refuse@example.org>", "Messbericht Größe", "",
                                 &files, true, Logger());
    EXPECT_EQ(r, -1);
    ExpectNoSecretInLog();
    ASSERT_TRUE(fs::exists(out / "mail1.eml"));
    EXPECT_EQ(Slurp(out / "mail1.subject"), "Messbericht Größe");
    EXPECT_EQ(Slurp(out / "mail1.rcpt"), "ops@example.org");
    // An empty text: the date line and the subject.
    const std::string body = Slurp(out / "mail1.body");
    EXPECT_NE(body.find("[Morvane]"), std::string::npos);
    EXPECT_NE(body.find("Messbericht Größe"), std::string::npos);
    ASSERT_TRUE(fs::exists(out / "mail1.att.Morvane.ZIP"));
    std::vector<std::string> names;
    GetZipFileNames((out / "mail1.att.Morvane.ZIP").string(), names);
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.csv"}));
    // The ZIP built for the send must be gone from the temporary folder afterwards.
    EXPECT_FALSE(fs::exists(out / "tmp" / "Morvane.ZIP"));

    bool passMasked = false, authMasked = false, recipientRefused = false;
    for (const auto& l : log) {
        // Nine "#" for the nine characters of CPass.
        passMasked = passMasked || l.find("PASS=#########") != std::string::npos;
        authMasked = authMasked || l.find("SMTP-Sending=AUTH") == 0;
        recipientRefused = recipientRefused || l == "ERROR SMTP with refuse@example.org (550 | no such user)";
    }
    EXPECT_TRUE(passMasked);
    EXPECT_TRUE(authMasked);
    EXPECT_TRUE(recipientRefused);
    EXPECT_TRUE(LogHas("BEFORE_SEND"));
    // Looks at the last line instead of using LogHas, because nothing may be logged after
    // AFTER_SEND.
    EXPECT_EQ(log.back().rfind("AFTER_SEND: ", 0), 0u) << log.back();
}

// Three sends that must fail, each with its own peer but all into the same folder, so one check at
// the end shows that none of them delivered a mail.
TEST_F(Mail, WrongPasswordSelfSignedAndPlainLoginFail)
{
    {
        TSmtpPeer peer(out, {"--cert", (dir / "srv.crt").string(), "--key", (dir / "srv.key").string()});
        EXPECT_EQ(SendMyMail("127.0.0.1", "mailer", "pc@example.org", peer.Port, tmRequireExplicitTLS, "wröng",
                             "ops@example.org", "x", "y", nullptr, false, Logger()),
                  0);
        // One "#" per character of the password, whatever its bytes.
        EXPECT_TRUE(LogHas(fmt::format("SMTP: HOST=127.0.0.1 PORT={} USER=mailer PASS=#####", peer.Port)));
        EXPECT_TRUE(LogHas("SMTP-STATUS=Reply 535"));
        EXPECT_FALSE(LogHas("BEFORE_SEND"));  // a refused login sends nothing
    }
    {
        // A server whose certificate no trusted CA signed is refused before anything is sent.
        TSmtpPeer peer(out, {"--cert", (dir / "self.crt").string(), "--key", (dir / "self.key").string()});
        // The first case logged an AUTH line, which would spoil the checks below.
        log.clear();
        // The mode merely allows TLS, yet a failed certificate check must end the send and not
        // fall back to clear text.
        EXPECT_EQ(SendMyMail("127.0.0.1", "mailer", "pc@example.org", peer.Port, tmAllowExplicitTLS, CPass,
                             "ops@example.org", "x", "y", nullptr, false, Logger()),
                  0);
        EXPECT_FALSE(LogHas("SMTP-Sending=AUTH"));
        EXPECT_FALSE(LogHas("SMTP-Sending=MAIL FROM"));
    }
    {
        // No TLS chosen, but a login: the login is never sent in the clear.
        TSmtpPeer peer(out, {"--plain"});
        log.clear();
        EXPECT_EQ(SendMyMail("127.0.0.1", "mailer", "pc@example.org", peer.Port, tmDisableTLS, CPass,
                             "ops@example.org", "x", "y", nullptr, false, Logger()),
                  0);
        EXPECT_FALSE(LogHas("SMTP-Sending=AUTH"));
    }
    EXPECT_FALSE(fs::exists(out / "mail1.eml"));
    ExpectNoSecretInLog();
    // The log was cleared before the last case, so the line found here comes from the refused
    // plain login.
    bool errorLogged = false;
    for (const auto& l : log) errorLogged = errorLogged || l.rfind("ERROR: ", 0) == 0;
    EXPECT_TRUE(errorLogged);
}

TEST_F(Mail, EmptyUserSendsWithoutLogin)
{
    TSmtpPeer peer(out, {"--plain", "--open"});
    ASSERT_GT(peer.Port, 0);
    // A line break in the sender starts no header of its own.
    EXPECT_EQ(SendMyMail("127.0.0.1", "", "Morvane\r\nBcc: <pc@example.org>", peer.Port, tmDisableTLS, "",
                         "ops@example.org", "Kurz", "Zeile 1\r\nZeile 2", nullptr, false, Logger()),
              -1);
    EXPECT_FALSE(LogHas("SMTP-Sending=AUTH"));
    const std::string eml = Slurp(out / "mail1.eml");
    // The CR and LF are taken out and the rest is joined: "Morvane\r\nBcc:" becomes "MorvaneBcc:"
    // within the one From line.
    EXPECT_NE(eml.find("From: MorvaneBcc: <pc@example.org>"), std::string::npos) << eml;
    EXPECT_EQ(eml.find("\nBcc:"), std::string::npos) << eml;
    const std::string body = Slurp(out / "mail1.body");
    EXPECT_NE(body.find("[Morvane]"), std::string::npos);
    EXPECT_LT(body.find("[Morvane]"), body.find("Zeile 1"));
}

// The Date header is machine text: English names and a numeric zone for a German user too, and
// a mail reader takes it for the time it was sent.
TEST_F(Mail, DateHeaderIsAValidMailDateForAGermanUser)
{
    TSmtpPeer peer(out, {"--plain", "--open"});
    ASSERT_GT(peer.Port, 0);
    {
        // Lives just for the send; the checks after it run outside this block.
        mv::test::TGermanUser german;
        ASSERT_TRUE(german.Ok);
        EXPECT_EQ(SendMyMail("127.0.0.1", "", "pc@example.org", peer.Port, tmDisableTLS, "", "ops@example.org", "Kurz",
                             "Zeile", nullptr, false, Logger()),
                  -1);
    }
    const std::string eml = Slurp(out / "mail1.eml");
    const size_t at = eml.find("Date: ");
    ASSERT_NE(at, std::string::npos) << eml;
    // Cut before the CR or LF, because regex_match has to cover the whole text.
    const std::string date = eml.substr(at, eml.find_first_of("\r\n", at) - at);
    EXPECT_TRUE(std::regex_match(date, std::regex("Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-9]{2} "
                                                  "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} "
                                                  "[0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{4}")))
        << date;
    // The peer's own reading of the header, in seconds since 1970.
    const std::string read = Slurp(out / "mail1.date");
    ASSERT_FALSE(read.empty()) << date;
    // Five minutes leave room for a slow run, while a zone wrong by one hour would be off by 3600
    // seconds and fail.
    EXPECT_LT(std::abs(std::atoll(read.c_str()) - static_cast<long long>(std::time(nullptr))), 300) << date;
}

TEST_F(Mail, NoRecipientAndRepeatedLogLines)
{
    // No peer is started: neither entry contains an address, so the call has to give up with
    // ERROR_TO as its last line.
    EXPECT_EQ(SendMyMail("127.0.0.1", "", "pc@example.org", 25, tmDisableTLS, "", "nobody, also-nobody", "x", "y",
                         nullptr, false, Logger()),
              0);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "ERROR_TO=nobody, also-nobody");

    TDMMail m;
    std::vector<std::string> got;
    m.FLogNoti = [&](void*, const std::string& l) { got.push_back(l); };
    m.LogToMemo(" same ");
    m.LogToMemo("SAME");
    m.LogToMemo("other");
    m.LogToMemo("same");
    // " same " is trimmed, and "SAME" is dropped as its repetition, so case does not count. The
    // last "same" passes because "other" came between: a line is compared with the one just before
    // it.
    EXPECT_EQ(got, (std::vector<std::string>{"same", "other", "same"}));
    EXPECT_EQ(ParseMailAddresses("a@b.c, Name <d@e.f>, bad, x y@z.de\r\nRCPT"),
              (std::vector<std::string>{"a@b.c", "d@e.f"}));
}

} // namespace
