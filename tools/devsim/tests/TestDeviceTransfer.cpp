// Files between the unit and the simulator inside the protocol and by FTP (a real vsftpd serves
// the simulator's file system): parameter sets packed as gzip and tar.gz, a large record file
// with a resumed download, the dictionary update, and the live stream's rhythm.
#include "LinkHarness.h"

#include "MvArchive.h"
#include "MvFtpTestServer.h"
#include "MvNewFile.h"
#include "MvSmallDisk.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <tuple>
#include <utility>

#include <fmt/format.h>

using namespace mv;
using namespace mv::test;
using namespace mv::devsim;
namespace fs = std::filesystem;

namespace {

// Bytes that differ at every position (xorshift), made quickly even in a sanitizer build.
std::string Pattern(size_t n, uint64_t seed)
{
    std::string s(n, '\0');
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i < n; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(&s[i], &x, std::min<size_t>(8, n - i));
    }
    return s;
}

// The file holds exactly `data` (read in blocks: a large file compares quickly).
// The rows of the dictionary's quantity and language tables as text: an installed dictionary is a
// copy into the program's own schema, so its bytes differ from the delivered file's.
std::string TransferDictRows(const fs::path& db)
{
    sqlite3* h = nullptr;
    std::string out;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        for (const char* sql : {"SELECT * FROM MAIN ORDER BY ID", "SELECT * FROM German ORDER BY ID",
                                "SELECT * FROM English ORDER BY ID", "SELECT * FROM nova ORDER BY ID"}) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK) {
                out += std::string("no table: ") + sql + "\n";
                continue;
            }
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(st); ++c) {
                    const auto* t = sqlite3_column_text(st, c);
                    out += t ? reinterpret_cast<const char*>(t) : "NULL";
                    out += ';';
                }
                out += '\n';
            }
            sqlite3_finalize(st);
        }
    }
    sqlite3_close(h);
    return out;
}

bool SameContent(const fs::path& p, const std::string& data)
{
    std::ifstream in(p, std::ios::binary);
    std::vector<char> buf(1 << 20);
    size_t off = 0;
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
        const auto n = static_cast<size_t>(in.gcount());
        if (off + n > data.size() || std::memcmp(buf.data(), data.data() + off, n) != 0) return false;
        off += n;
    }
    return off == data.size();
}

enum TPath { viaCcci, viaFtp };

struct Transfer : ::testing::TestWithParam<TPath> {
    static inline std::unique_ptr<TFtpTestServer> server;
    TMvManualLoop loop;
    TWindowLog win;
    TempDir pc;
    std::unique_ptr<TDevSim> sim;
    std::unique_ptr<TTCPComUnit> unit;
    bool ftp = GetParam() == viaFtp;

    static void SetUpTestSuite()
    {
        server = std::make_unique<TFtpTestServer>(
            std::vector<std::string>{"ramdrive0/ccci", "flashdrive0/data/ccci/scratchpad"}, "devsim");
    }
    static void TearDownTestSuite() { server.reset(); }

    fs::path Device() const { return server->Root() / "flashdrive0" / "data" / "ccci"; }

    void SetUp() override
    {
        if (server->Skipped()) GTEST_SKIP() << server->Why();
        ASSERT_TRUE(server->Ok()) << server->Why();
        MvSetMainLoop(&loop);
        test::PutFile(Device() / "setup.xml", "<para><a>1</a></para>");
        fs::create_directories(pc.dir / "tmp");
        fs::create_directories(pc.dir / "ini");
    }
    void TearDown() override
    {
        unit.reset();
        sim.reset();
        std::error_code ec;
        for (const char* sub : {"Recorder", "setupfiles", "setup.xml"}) fs::remove_all(Device() / sub, ec);
        for (auto& e : fs::directory_iterator(Device() / "scratchpad", ec)) fs::remove(e.path(), ec);
        for (auto& e : fs::directory_iterator(server->Root() / "ramdrive0" / "ccci", ec)) fs::remove(e.path(), ec);
        MvSetMainLoop(nullptr);
    }
    // Starts the simulator and connects; `prepare` sets the unit up before the connection.
    void Connect(TDevSimConfig cfg = SimConfig(), const std::function<void(TTCPComUnit&)>& prepare = {})
    {
        cfg.FtpRoot = server->Root().string();
        sim = std::make_unique<TDevSim>(cfg);
        std::string err;
        ASSERT_TRUE(sim->Start(err)) << err;
        unit = std::make_unique<TTCPComUnit>(loop);
        BindWindow(*unit, win);
        unit->TmpDir = pc.s() + "tmp/";
        unit->RecDir = pc.s() + "rec/";
        unit->EvtDir = pc.s() + "evt/";
        unit->IniFolder = pc.s() + "ini/";
        unit->SetUseFTP(ftp);
        unit->SetFTPPort(server->Port());
        if (prepare) prepare(*unit);
        unit->SetIPAndPort("127.0.0.1", sim->Port());
        unit->DoConnect();
        ASSERT_TRUE(Pump(loop, [&] { return win.ConnDone > 0; }));
    }
    uint16_t LastFlags(uint8_t cmd) const
    {
        uint16_t f = 0xFFFF;
        for (const auto& r : sim->Requests())
            if (r.Cmd == cmd) f = r.Flags;
        return f;
    }
};

} // namespace

TEST_P(Transfer, ParameterSetGoesAsGzipAndAsTarGzip)
{
    Connect();
    int done = 0;
    bool ok = false;
    unit->SendParaDone = [&](TSender, bool s) {
        ++done;
        ok = s;
    };
    const fs::path changed = pc.dir / "tmp" / "neu.xml";
    test::PutFile(changed, "<para><a>2</a></para>");
    unit->SendCommandFile("CCC_SETUP_WR", 3, 1, 3, changed.string());
    ASSERT_TRUE(Pump(loop, [&] { return done > 0; }));
    EXPECT_TRUE(ok);
    EXPECT_EQ(Slurp(Device() / "setup.xml"), "<para><a>2</a></para>");
    EXPECT_EQ(LastFlags(3) & 1, ftp ? 1 : 0);
    if (ftp) {
        EXPECT_EQ(Slurp(server->Root() / "ramdrive0" / "ccci" / "neu.gz"), Slurp(pc.dir / "tmp" / "neu.gz"));
    }

    // tar.gz with the ICD file and a host key: "setup.xml" first, never by FTP.
    unit->SetUseTGZ(true);
    test::PutFile(pc.dir / "tmp" / "station.icd", "<SCL/>");
    test::PutFile(pc.dir / "tmp" / "ssh_ecdsa_host_key", "KEY");
    unit->ICDFile = (pc.dir / "tmp" / "station.icd").string();
    unit->SetHostKeyFiles((pc.dir / "tmp" / "ssh_ecdsa_host_key").string(), "");
    test::PutFile(changed, "<para><a>3</a></para>");
    done = 0;
    unit->SendCommandFile("CCC_SETUP_WR", 3, 1, 3, changed.string());
    ASSERT_TRUE(Pump(loop, [&] { return done > 0; }));
    EXPECT_TRUE(ok);
    EXPECT_EQ(LastFlags(3) & 1, 0);
    EXPECT_EQ(sim->LastSetupEntries(), (std::vector<std::string>{"setup.xml", "station.icd", "ssh_ecdsa_host_key"}));
    EXPECT_EQ(Slurp(Device() / "setup.xml"), "<para><a>3</a></para>");
    EXPECT_EQ(Slurp(Device() / "setupfiles" / "station.icd"), "<SCL/>");

    // Read back: the set and its files are classified.
    std::string xml;
    unit->OnNewXMLFile = [&](TSender, const std::string& fn, int32_t) { xml = fn; };
    unit->ICDFile.clear();
    unit->SendCommand("CCC_SETUP_RD_ALL", 3, 0, 1);
    ASSERT_TRUE(Pump(loop, [&] { return !xml.empty(); }));
    EXPECT_EQ(Slurp(xml), "<para><a>3</a></para>");
    EXPECT_EQ(Slurp(unit->ICDFile), "<SCL/>");
    EXPECT_EQ(Slurp(unit->ECDSAKeyFile()), "KEY");
    EXPECT_EQ(fs::status(unit->ECDSAKeyFile()).permissions() & fs::perms::others_read, fs::perms::none);

    // And as gzip again, by FTP where switched on.
    unit->SetUseTGZ(false);
    xml.clear();
    unit->SendCommand("CCC_SETUP_RD_ALL", 3, 0, 1);
    ASSERT_TRUE(Pump(loop, [&] { return !xml.empty(); }));
    EXPECT_EQ(Slurp(xml), "<para><a>3</a></para>");
    EXPECT_EQ(LastFlags(3) & 1, ftp ? 1 : 0);
}

// The names are parameters: after a set is written, the identification answers with the set's
// plant, field and device name; a set without them keeps the names.
TEST_P(Transfer, AWrittenSetRenamesTheDevice)
{
    Connect();
    int done = 0;
    unit->SendParaDone = [&](TSender, bool) { ++done; };
    const auto identify = [&] {
        const int before = win.NewSN;
        unit->SendCommand("CCC_IDENTIFY_ALL", 2, 0, 1);
        return Pump(loop, [&] { return win.NewSN > before; });
    };
    const auto send = [&](const std::string& xml) {
        const fs::path set = pc.dir / "tmp" / "neu.xml";
        test::PutFile(set, xml);
        const int before = done;
        unit->SendCommandFile("CCC_SETUP_WR", 3, 1, 3, set.string());
        return Pump(loop, [&] { return done > before; });
    };
    const std::string names = fmt::format(
        "<para><p id='{}'><value>UW S\xC3\xBC" "d</value></p><p id='{}'><value>Abgang_7</value></p>"
        "<p id='{}'><value>Nova-2</value></p></para>",
        CSetupIdPlant, CSetupIdField, CSetupIdDevice);
    ASSERT_TRUE(send(names));
    ASSERT_TRUE(identify());
    EXPECT_EQ(std::tie(win.Plant, win.Field, win.Device),
              std::make_tuple(std::string("UW S\xC3\xBC" "d"), std::string("Abgang_7"), std::string("Nova-2")));
    ASSERT_TRUE(send("<para><a>2</a></para>"));
    ASSERT_TRUE(identify());
    EXPECT_EQ(win.Plant, "UW S\xC3\xBC" "d");
    EXPECT_EQ(win.Device, "Nova-2");
}

TEST_P(Transfer, LargeRecordFileArrivesWholeAndResumes)
{
    const std::string data = Pattern(100u << 20, 7);
    test::PutFile(Device() / "Recorder" / "sync" / "big.bin", data);
    Connect();
    std::string got;
    int stopped = 0;
    unit->StopWork = [&] { ++stopped; };
    unit->RecToTable = [&](TSender, const std::string& fn) { got = fn; };
    unit->SendCommand("CCC_READOUT_REC_RD", 5, 0, 1, "sync/big.bin", false);
    ASSERT_TRUE(Pump(loop, [&] { return !got.empty(); }, 1, 120000));
    EXPECT_EQ(fs::file_size(got), data.size());
    EXPECT_TRUE(SameContent(got, data));

    // Cut at half: the download continues from the local length.
    fs::resize_file(got, data.size() / 2);
    const std::string local = got;
    got.clear();
    unit->SendCommandResume("CCC_READOUT_REC_RD", 5, 0, 1, "sync/big.bin", uint32_t(data.size() / 2), false);
    ASSERT_TRUE(Pump(loop, [&] { return !got.empty(); }, 1, 120000));
    EXPECT_TRUE(SameContent(local, data));
    EXPECT_EQ(stopped, 0);

}

// Record files around the simulator's piece of 1 MiB (its header leaves with the first piece) and
// the unit's limit for answers into a file, whole and resumed from their middle, inside the protocol.
TEST_P(Transfer, RecordFilesAroundThePieceSizeArriveExactly)
{
    if (ftp) return;  // (the frames carry no file by FTP: nothing to check there)
    constexpr size_t kMiB = 1u << 20;
    const size_t sizes[] = {0, 1, 10000, kMiB - 1, kMiB, kMiB + 1, 2 * kMiB + 3};
    for (size_t i = 0; i < std::size(sizes); ++i)
        test::PutFile(Device() / "Recorder" / "sync" / ("p" + std::to_string(i) + ".bin"), Pattern(sizes[i], i + 1));
    Connect();
    std::string got;
    int stopped = 0;
    unit->StopWork = [&] { ++stopped; };
    unit->RecToTable = [&](TSender, const std::string& fn) { got = fn; };
    for (size_t i = 0; i < std::size(sizes); ++i) {
        SCOPED_TRACE(sizes[i]);
        const std::string name = "sync/p" + std::to_string(i) + ".bin";
        const std::string data = Pattern(sizes[i], i + 1);
        got.clear();
        unit->SendCommand("CCC_READOUT_REC_RD", 5, 0, 1, name, false);
        ASSERT_TRUE(Pump(loop, [&] { return !got.empty(); }, 1, 30000));
        EXPECT_TRUE(SameContent(got, data));
        if (sizes[i] < 2) continue;
        fs::resize_file(got, sizes[i] / 2);
        const std::string local = got;
        got.clear();
        unit->SendCommandResume("CCC_READOUT_REC_RD", 5, 0, 1, name, uint32_t(sizes[i] / 2), false);
        ASSERT_TRUE(Pump(loop, [&] { return !got.empty(); }, 1, 30000));
        EXPECT_TRUE(SameContent(local, data));
    }
    EXPECT_EQ(stopped, 0);
}

// A record downloaded whole or continued, streamed through the answer file (3,000,000 bytes) or in
// the frame: none is forced to disk by itself, so each must be forced before the device may delete
// its original (after an earlier forcing in the same run, which left nothing unforced).
TEST_P(Transfer, EveryDownloadedRecordIsForcedBeforeTheDeviceMayDeleteIt)
{
    const std::string big = Pattern(3000000, 21), small = Pattern(200000, 22);
    test::PutFile(Device() / "Recorder" / "sync" / "r3.bin", big);
    test::PutFile(Device() / "Recorder" / "sync" / "r4.bin", small);
    Connect();
    std::string got;
    unit->RecToTable = [&](TSender, const std::string& fn) { got = fn; };
    const std::string rec = pc.s() + "rec/";
    fs::create_directories(rec);
    ASSERT_TRUE(ForceUnforcedCommits(rec));
    struct TCase {
        const char* Name;
        const std::string* Data;
        size_t Local;  // bytes on the PC before: 0 a whole download
    } cases[] = {{"r3.bin", &big, 0}, {"r3.bin", &big, 1000}, {"r4.bin", &small, 0}, {"r4.bin", &small, 150000}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(fmt::format("{} from {}", c.Name, c.Local));
        const fs::path local = pc.dir / "rec" / c.Name;
        if (c.Local > 0) fs::resize_file(local, c.Local);
        const uint64_t before = mv_newfile_detail::FileSystemsForced();
        ASSERT_TRUE(ForceUnforcedCommits(rec));
        EXPECT_EQ(mv_newfile_detail::FileSystemsForced(), before) << "nothing new: nothing to force";
        got.clear();
        unit->SendCommandResume("CCC_READOUT_REC_RD", 5, 0, 1, std::string("sync/") + c.Name, uint32_t(c.Local), false);
        ASSERT_TRUE(Pump(loop, [&] { return !got.empty(); }, 1, 60000));
        ASSERT_TRUE(SameContent(local, *c.Data));
        // (a whole file fetched by FTP is forced as it is put into place)
        if (ftp && c.Local == 0) continue;
        ASSERT_TRUE(ForceUnforcedCommits(rec));
        EXPECT_EQ(mv_newfile_detail::FileSystemsForced(), before + 1);
    }
}

// A record continued on a disk that holds the whole file but not a second copy beside it: the rest
// is appended where the local part lies, streamed (4,999,000 bytes to come) or in the frame (500,000
// bytes to a local part of 4,500,000), and the file arrives whole on an 8 MB file system.
TEST_P(Transfer, AContinuedRecordCompletesOnADiskThatHoldsIt)
{
    test::TSmallDisk disk(8u << 20);
    if (!disk.Ok()) GTEST_SKIP() << disk.Why();
    const std::string data = Pattern(5000000, 31);
    test::PutFile(Device() / "Recorder" / "sync" / "r5.bin", data);
    Connect();
    unit->RecDir = disk.s() + "rec/";
    std::string got;
    int stopped = 0;
    unit->StopWork = [&] { ++stopped; };
    unit->RecToTable = [&](TSender, const std::string& fn) { got = fn; };
    for (const size_t have : {size_t(1000), size_t(4500000)}) {
        SCOPED_TRACE(have);
        fs::remove_all(disk.Dir() / "rec");
        test::PutFile(disk.Dir() / "rec" / "r5.bin", data.substr(0, have));
        got.clear();
        win.Messages.clear();
        unit->SendCommandResume("CCC_READOUT_REC_RD", 5, 0, 1, "sync/r5.bin", uint32_t(have), false);
        ASSERT_TRUE(Pump(loop, [&] { return !got.empty() || stopped > 0; }, 1, 60000));
        EXPECT_EQ(stopped, 0);
        EXPECT_TRUE(win.Messages.empty()) << win.Messages.front();
        EXPECT_TRUE(SameContent(disk.Dir() / "rec" / "r5.bin", data));
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(disk.Dir() / "rec"))
            if (e.path().filename() != "r5.bin") left.push_back(e.path().filename().string());
        EXPECT_TRUE(left.empty()) << left.front();
    }
}

// A download killed midway left its hidden answer file: the next download into the folder takes
// it away, but only that of a process that is gone (a running one's stays).
TEST_P(Transfer, AnAnswerFileThatAKilledDownloadLeftGoesWithTheNextDownload)
{
    const std::string data = Pattern((2u << 20) + 7, 41);
    test::PutFile(Device() / "Recorder" / "sync" / "r6.bin", data);
    Connect();
    const fs::path rec = pc.dir / "rec";
    fs::create_directories(rec);
    // answer files of other processes: one that ended, one that still runs (each made as a
    // download makes it, and left with its bytes), and a user's file of the same shape
    const auto leave = [&](bool wait) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::string path;
            const int fd = CreateAnswerFile(rec.string(), path);
            const std::string bytes(1300000, 'x');
            if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) ::_exit(1);
            ::close(fd);  // (a download killed midway holds it no more)
            if (::write(ready[1], path.data(), path.size()) != static_cast<ssize_t>(path.size())) ::_exit(1);
            ::close(ready[1]);
            if (wait) ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        std::string path;
        char buf[512];
        for (ssize_t n; (n = ::read(ready[0], buf, sizeof buf)) > 0;) path.append(buf, static_cast<size_t>(n));
        ::close(ready[0]);
        if (!wait) ::waitpid(pid, nullptr, 0);
        return std::make_pair(pid, fs::path(path));
    };
    const auto [dead, deadFile] = leave(false);
    const auto [alive, aliveFile] = leave(true);
    const fs::path usersFile = rec / fmt::format(".mv-answer-{}-0badf00d", dead);
    test::PutFile(usersFile, "a user's");
    for (const fs::path& f : {deadFile, aliveFile, usersFile})
        fs::last_write_time(f, fs::file_time_type::clock::now() - std::chrono::minutes(5));
    std::string got;
    unit->RecToTable = [&](TSender, const std::string& fn) { got = fn; };
    unit->SendCommand("CCC_READOUT_REC_RD", 5, 0, 1, "sync/r6.bin", false);
    ASSERT_TRUE(Pump(loop, [&] { return !got.empty(); }, 1, 60000));
    ::kill(alive, SIGKILL);
    ::waitpid(alive, nullptr, 0);
    EXPECT_TRUE(SameContent(got, data));
    EXPECT_FALSE(fs::exists(deadFile));
    EXPECT_TRUE(fs::exists(aliveFile));
    EXPECT_TRUE(fs::exists(usersFile));
}

// A download queue asked for in one burst, as a view that queued every file at once would: the
// device is asked for one file at a time (a record answer names no file: it belongs to the request
// before it), each answer lands in its own file, one that was cut continues, one the device refuses
// is told and the rest still comes, and no file is lost or stored under another's name.
TEST_P(Transfer, QueuedFilesComeOneRequestAfterTheOtherEachUnderItsOwnName)
{
    constexpr int kFiles = 12, kRefused = 5, kCut = 3, kLarge = 8;
    auto name = [](int i) { return "sync/q" + std::to_string(i) + ".bin"; };
    auto data = [](int i) { return Pattern(i == kLarge ? (1u << 20) + 5 : 1000 + 97 * i, 100 + i); };
    for (int i = 0; i < kFiles; ++i)
        if (i != kRefused) test::PutFile(Device() / "Recorder" / name(i), data(i));
    Connect();
    test::PutFile(pc.dir / "rec" / ("q" + std::to_string(kCut) + ".bin"), data(kCut).substr(0, 500));
    const size_t readsBefore = sim->Requests().size();
    auto fileReads = [&] {
        int n = 0;
        const auto all = sim->Requests();
        for (size_t k = readsBefore; k < all.size(); ++k) n += all[k].Cmd == 5 && all[k].ExtCmd == 1;
        return n;
    };
    // At each answer (a stored file, or the refusal) the device must not have been asked for more
    // files than have been answered; the queue's step after the refusal is postponed, so the steps
    // are counted whatever their order: one per stored file and one after the refusal.
    int steps = 0, askedAhead = 0;
    std::vector<uint32_t> naks;
    unit->DisplayConnMessage = nullptr;
    const auto answered = [&] { return steps + int(naks.size()); };
    unit->NAKCB = [&](TSender, uint32_t code) {
        naks.push_back(code);
        askedAhead += fileReads() > answered();
    };
    unit->MassDownload = [&](TSender) {
        ++steps;
        askedAhead += fileReads() > answered();
    };
    for (int i = 0; i < kFiles; ++i)
        unit->SendCommandResume("CCC_READOUT_REC_RD", 5, 0, 1, name(i), i == kCut ? 500 : 0, false);
    ASSERT_TRUE(Pump(loop, [&] { return steps == kFiles; }, 1, 60000)) << steps;
    // no answer was dropped and waited for (the send list's 10 s answer time-out)
    EXPECT_FALSE(win.Logged("NextCmdTmout"));
    EXPECT_EQ(askedAhead, 0);
    EXPECT_EQ(fileReads(), kFiles);
    for (int i = 0; i < kFiles; ++i) {
        const fs::path local = pc.dir / "rec" / ("q" + std::to_string(i) + ".bin");
        if (i == kRefused)
            EXPECT_FALSE(fs::exists(local));
        else
            EXPECT_TRUE(SameContent(local, data(i))) << i;
    }
    EXPECT_EQ(naks.size(), 1u);
    EXPECT_TRUE(win.Logged("Download refused by the device: q" + std::to_string(kRefused) + ".bin"));
    EXPECT_EQ(unit->CountSendLst(), 0u);
}

TEST_P(Transfer, NewerDictionaryIsFetchedCheckedInstalledAndReportedOnce)
{
    TDevSimConfig cfg = SimConfig();
    cfg.DictVersion = 12;
    std::vector<std::string> installed;
    int questions = 0;
    auto prepare = [&](TTCPComUnit& u) {
        u.SetCheckXMLFileVersions(true);
        u.SetMessDBVersion(11);
        u.OnNewXMLFile = [&](TSender, const std::string& fn, int32_t t) {
            if (t == 2) installed.push_back(fn);
        };
        u.DisplayConnMessage = [&](const std::string&, TMsgDlgType, TThreadedMessageCallBack cb, TMsgDlgButtons,
                                   TMsgDlgBtn) {
            ++questions;
            loop.Post([cb] { cb(nullptr, mrYes); });
        };
    };
    Connect(cfg, prepare);
    PumpFor(loop, 300);
    EXPECT_EQ(questions, 1);
    ASSERT_EQ(installed.size(), 1u);
    EXPECT_EQ(fs::path(installed[0]), pc.dir / "ini" / "MappingDB.db");
    const std::string rows = TransferDictRows(installed[0]);
    EXPECT_GT(rows.size(), 1000u);
    EXPECT_EQ(rows, TransferDictRows(cfg.MappingDB));
    EXPECT_EQ(win.ConnDone, 1);
    EXPECT_EQ(unit->MessDBVersion(), 12u);
}

TEST_P(Transfer, CorruptDictionaryIsRefusedAndTheOldOneStays)
{
    TDevSimConfig cfg = SimConfig();
    cfg.DictVersion = 12;
    test::PutFile(pc.dir / "ini" / "MappingDB.db", "old");
    std::vector<std::string> installed;
    Connect(cfg, [&](TTCPComUnit& u) {
        // The simulator's dictionary, damaged in its middle, then packed again.
        std::string db = Slurp(cfg.MappingDB);
        for (size_t i = db.size() / 2; i < db.size() / 2 + 8192; ++i) db[i] = char(0x5A);
        TBytes packed;
        ZipBytes(TBytes(db.begin(), db.end()), packed);
        test::PutFile(Device() / "scratchpad" / "MappingDB.gz", std::string(packed.begin(), packed.end()));
        u.SetCheckXMLFileVersions(true);
        u.SetMessDBVersion(11);
        u.OnNewXMLFile = [&](TSender, const std::string& fn, int32_t t) { installed.push_back(fn); };
        u.DisplayConnMessage = nullptr;  // no question: the download is taken as agreed
    });
    PumpFor(loop, 300);
    EXPECT_TRUE(installed.empty());
    EXPECT_EQ(Slurp(pc.dir / "ini" / "MappingDB.db"), "old");
    EXPECT_TRUE(win.Logged("was refused"));
    EXPECT_EQ(win.ConnDone, 1);
}

INSTANTIATE_TEST_SUITE_P(Paths, Transfer, ::testing::Values(viaCcci, viaFtp),
                         [](const auto& i) { return i.param == viaFtp ? "Ftp" : "Ccci"; });
