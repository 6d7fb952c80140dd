// The serial link over socat pseudo-terminals: with the simulator on the other end (session,
// a frame longer than the port's buffer, the line going away), and with the test as the device
// (NTP reply, a header that cannot be a frame).
#include "LinkHarness.h"
#include "MvPeerProcess.h"

#include "MvTestSupport.h"
#include "NtpTunnel.h"
#include "RsComUnit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>

#include <filesystem>
#include <fstream>

using namespace mv;
using namespace mv::test;
using namespace mv::devsim;
namespace fs = std::filesystem;

namespace {

// Runs the serial unit against a real pseudo-terminal that a socat process joins either to the
// simulator's TCP port or to a second pseudo-terminal the test reads and writes itself. A test
// calls StartSocat, then OpenUnit; what the unit reports to its window collects in `win`, whose
// counts run on for the whole test. The loop is driven by hand: nothing the unit does through it
// happens unless the test pumps it or advances its time, which is why waits go through Pump.
struct SerialLink : ::testing::Test {
    TMvManualLoop loop;
    TempDir tmp{"mvserial"};
    TWindowLog win;
    std::unique_ptr<TDevSim> sim;
    std::unique_ptr<TPeerProcess> socat;
    std::unique_ptr<TRSComUnit> unit;
    std::string port;

    void SetUp() override { MvSetMainLoop(&loop); }
    void TearDown() override
    {
        // The unit goes first, while its line and the main loop still stand; stopping socat before
        // it would be a lost line to the unit, as the tests below provoke on purpose.
        unit.reset();
        socat.reset();
        sim.reset();
        MvSetMainLoop(nullptr);
    }
    // socat between a pseudo-terminal (the "USB port") and `other`.
    void StartSocat(const std::string& other)
    {
        port = tmp / "ttyNova";
        socat = std::make_unique<TPeerProcess>(
            std::vector<std::string>{"socat", "pty,raw,echo=0,link=" + port, other}, tmp / "socat.log");
        // socat makes the link some time after its start, and a connect before that would find no
        // port.
        ASSERT_TRUE(WaitFile(port)) << Slurp(tmp.dir / "socat.log");
    }
    void OpenUnit()
    {
        unit = std::make_unique<TRSComUnit>(loop);
        // Bound before the connect, so that `win` also has what the unit reports while connecting.
        BindWindow(*unit, win);
        unit->SetComPortPath(port);
        unit->DoConnect();
        ASSERT_TRUE(Pump(loop, [&] { return unit->Connected(); }));
    }
};

// The other end of a pseudo-terminal pair, raw.
class TPtyEnd {
public:
    explicit TPtyEnd(const std::string& path)
    {
        FFd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        tcgetattr(FFd, &t);
        // Raw mode switches off echo, line buffering and the translation of CR and NL, which would
        // change or hold back the bytes of binary frames.
        cfmakeraw(&t);
        tcsetattr(FFd, TCSANOW, &t);
    }
    ~TPtyEnd() { close(FFd); }
    bool Ok() const { return FFd >= 0; }
    void Write(const TBytes& b) { [[maybe_unused]] auto n = ::write(FFd, b.data(), b.size()); }
    // Gives up to n bytes and leaves what follows on the line for the next call. `ms` is the wait
    // for each piece, not for the whole; on a timeout, an error or the line's end the result is
    // what came until then, so it can be short or empty.
    TBytes Read(size_t n, int ms = 5000)
    {
        TBytes out;
        while (out.size() < n) {
            pollfd p{FFd, POLLIN, 0};
            if (poll(&p, 1, ms) <= 0) break;
            uint8_t buf[4096];
            const ssize_t r = ::read(FFd, buf, std::min(sizeof(buf), n - out.size()));
            if (r <= 0) break;
            out.insert(out.end(), buf, buf + r);
        }
        return out;
    }

private:
    int FFd = -1;
};

// The size counts the header too: 20 bytes of header and 48 of NTP packet make 68.
TBytes NtpRequest(uint32_t sn, const TNtpPacket& pkt)
{
    ccc_head_t h{};
    h.Cmd = 9;
    h.Priv = 1;
    h.ExtCmd = 2;
    h.Ver = 4;
    h.devSN = sn;
    h.size = 68;
    TBytes req = RecBytes(h);
    req.insert(req.end(), pkt.begin(), pkt.end());
    return req;
}

TBytes DeviceFrame(uint8_t cmd, uint16_t ext, const TBytes& payload = {})
{
    ccc_head_t h{};
    h.Cmd = cmd;
    h.ExtCmd = ext;
    h.Ver = 5;
    h.size = static_cast<uint32_t>(20 + payload.size());
    TBytes f = RecBytes(h);
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

// The 32-bit value right behind the 20-byte header: the object's id in a stream start, the
// stream's handle in a stop.
uint32_t FrameId(const TBytes& f)
{
    uint32_t id = 0;
    (void)ReadRec(TByteSpan(f), id, 20);
    return id;
}

} // namespace

TEST_F(SerialLink, SessionBigFrameAndTheLineGoingAway)
{
    fs::create_directories(tmp.dir / "device");
    std::string big;
    // The number makes each line different, so a piece lost, doubled or out of place shows when
    // the files are compared.
    for (int i = 0; big.size() < 100000; ++i) big += "<p n=\"" + std::to_string(i) + "\">Wert</p>\n";
    big = "<para>\n" + big + "</para>\n";
    std::ofstream(tmp.dir / "device" / "setup.xml", std::ios::binary) << big;
    fs::create_directories(tmp.dir / "pc");
    TDevSimConfig cfg = SimConfig();
    cfg.Folder = (tmp.dir / "device").string();
    sim = std::make_unique<TDevSim>(cfg);
    std::string err;
    ASSERT_TRUE(sim->Start(err)) << err;
    StartSocat("tcp:127.0.0.1:" + std::to_string(sim->Port()));
    OpenUnit();
    unit->TmpDir = tmp.s() + "pc/";

    // The window opens the session on an unsecured line.
    unit->SetCCCIVer(4);
    unit->SendCommand("CCC_SESSION_STR_ADV", 1, 1, 2);
    ASSERT_TRUE(Pump(loop, [&] { return win.ConnDone > 0; }, 1, 20000));
    EXPECT_TRUE(win.ConnDoneOk);
    EXPECT_EQ(win.SN, cfg.SerialNr);

    int files = 0;
    std::string xmlFile;
    unit->SetZipFiles(false);
    unit->OnNewXMLFile = [&](TSender, const std::string& fn, int32_t) {
        ++files;
        xmlFile = fn;
    };
    unit->SendCommand("CCC_SETUP_RD_ALL", 3, 0, 1);
    ASSERT_TRUE(Pump(loop, [&] { return files > 0; }, 1, 20000));
    // Pump returned at the first file; the extra time lets a second delivery of the same file show
    // up in the count.
    PumpFor(loop, 300);
    EXPECT_EQ(files, 1);
    EXPECT_EQ(Slurp(xmlFile), big);
    EXPECT_TRUE(win.Logged("ReadCnt: "));

    socat->Stop(SIGKILL);
    // Pumped for a fixed time, not just until the message comes, so that a repeated one would be
    // counted.
    PumpFor(loop, 2000);
    EXPECT_EQ(win.MessageCount("Die USB Verbindung wurde getrennt!"), 1);
    EXPECT_EQ(win.RequestClose, 1);
    EXPECT_FALSE(unit->Connected());
}

TEST_F(SerialLink, NtpRequestIsAnsweredBehindTheQueue)
{
    StartSocat("pty,raw,echo=0,link=" + (tmp / "ttyDevice"));
    // StartSocat has waited for the unit's end only.
    ASSERT_TRUE(WaitFile(tmp / "ttyDevice"));
    TPtyEnd device(tmp / "ttyDevice");
    ASSERT_TRUE(device.Ok());
    OpenUnit();
    unit->SetSN(21001234);

    TNtpPacket pkt{};
    // 0x23 is NTP version 4, mode 3 (client); the reply's 0x24 below is the same version in mode 4
    // (server).
    pkt[0] = 0x23;
    // Bytes 40 to 47 are the client's transmit time, here 0x01, 0x11 up to 0x71. A server returns
    // them as the origin time at byte 24 of its packet, which is byte 20 + 24 = 44 of the frame.
    for (int i = 0; i < 8; ++i) pkt[40 + i] = uint8_t(0x10 * i + 1);
    device.Write(NtpRequest(21001234, pkt));
    TBytes reply;
    ASSERT_TRUE(Pump(loop, [&] {
        // Waits 1 ms only, since unit and device share this thread and a long read would hold up
        // the loop; the pieces add up in `reply`.
        const TBytes got = device.Read(68, 1);
        reply.insert(reply.end(), got.begin(), got.end());
        return reply.size() >= 68;
    }));
    ccc_head_t r{};
    ASSERT_TRUE(ReadRec(TByteSpan(reply), r));
    // The unary plus makes a plain number of the field, which gtest would otherwise print as a
    // character where it is 8 bits wide.
    EXPECT_EQ(+r.Cmd, 9);
    EXPECT_EQ(+r.Priv, 1);
    EXPECT_EQ(+r.ExtCmd, 3);
    EXPECT_EQ(+r.size, 68u);
    EXPECT_EQ(+r.devSN, 21001234u);
    EXPECT_EQ(reply[20], 0x24);
    EXPECT_TRUE(std::equal(reply.begin() + 44, reply.begin() + 52, pkt.begin() + 40));
    EXPECT_TRUE(win.Logged("NTP Request"));
}

TEST_F(SerialLink, HeaderThatCannotBeAFrameEndsTheLineOnce)
{
    StartSocat("pty,raw,echo=0,link=" + (tmp / "ttyDevice"));
    ASSERT_TRUE(WaitFile(tmp / "ttyDevice"));
    TPtyEnd device(tmp / "ttyDevice");
    OpenUnit();
    ccc_head_t h{};
    h.Cmd = 2;
    h.size = 7;  // smaller than its own header
    TBytes bad = RecBytes(h);
    // 40 more bytes follow the 20 of the header; they must not lead to a second report.
    bad.resize(60, 0xEE);
    device.Write(bad);
    PumpFor(loop, 1500);
    EXPECT_EQ(win.MessageCount("Die USB Verbindung wurde getrennt!"), 1);
    EXPECT_EQ(win.RequestClose, 1);
    EXPECT_FALSE(unit->Connected());
}

TEST_F(SerialLink, LineThatComesBackConnectsAgainAnswersAndReportsTheNextLossToo)
{
    TDevSimConfig cfg = SimConfig();
    sim = std::make_unique<TDevSim>(cfg);
    std::string err;
    ASSERT_TRUE(sim->Start(err)) << err;
    const std::string device = "tcp:127.0.0.1:" + std::to_string(sim->Port());
    StartSocat(device);
    OpenUnit();
    int lists = 0;
    unit->RecOverview = [&](TSender, const TBytes&) { ++lists; };
    for (int round = 1; round <= 2; ++round) {
        unit->SetCCCIVer(4);
        unit->SendCommand("CCC_SESSION_STR_ADV", 1, 1, 2);
        // The counters run on over both rounds, so equality with `round` means exactly one more
        // session, list or loss each time.
        ASSERT_TRUE(Pump(loop, [&] { return win.ConnDone == round; }, 1, 20000)) << round;
        unit->SendCommand("CCC_READOUT_REC_LS", 5, 0, 0);
        ASSERT_TRUE(Pump(loop, [&] { return lists == round; }, 1, 20000)) << round;

        // The line goes away (the USB plug pulled) and comes back under the same name.
        socat->Stop(SIGKILL);
        ASSERT_TRUE(Pump(loop, [&] { return win.MessageCount("Die USB Verbindung wurde getrennt!") == round; }))
            << round;
        EXPECT_FALSE(unit->Connected());
        // A killed socat leaves its link behind, and StartSocat would take the old one for the new
        // port.
        fs::remove(port);
        StartSocat(device);
        // The same unit connects again, with its callbacks still set; OpenUnit would make a new
        // one.
        unit->DoConnect();
        ASSERT_TRUE(Pump(loop, [&] { return unit->Connected(); })) << round;
    }
    EXPECT_EQ(win.RequestClose, 2);
}

// A live-value block that stops halfway on the line is given up after the transfer time: its
// bytes go, the stream is stopped and started again, and what the device sends then is read as
// it is sent.
TEST_F(SerialLink, StalledStreamBlockIsDroppedAndTheStreamRestarted)
{
    StartSocat("pty,raw,echo=0,link=" + (tmp / "ttyDevice"));
    ASSERT_TRUE(WaitFile(tmp / "ttyDevice"));
    TPtyEnd device(tmp / "ttyDevice");
    OpenUnit();
    std::vector<TBytes> blocks;
    // Keeps a copy of each block the unit hands to the grid, so that a dead one getting through
    // would be seen.
    unit->UpdateGrid = [&](TSender) { blocks.push_back(unit->Bytes().FBytes); };
    unit->SetTimerEnabled(true);
    unit->SendCommand("CCC_STREAM_START", 4, 0, 1, CDataObj[tc_10min_t]);
    loop.Advance(100);
    EXPECT_EQ(FrameId(device.Read(24)), CDataObj[tc_10min_t]);
    // The device answers the start with the stream's handle, 0x51, which the unit has to name when
    // it stops the stream.
    device.Write(DeviceFrame(4, 1, RecBytes(uint32_t{0x51})));
    ASSERT_TRUE(Pump(loop, [&] { return unit->StreamRec().Active; }));

    const auto block = [](uint32_t soc) {
        TBytes p = RecBytes(CDataObj[tc_10min_t]);
        const TBytes ts = RecBytes(tmStamp_t{soc, 0});
        p.insert(p.end(), ts.begin(), ts.end());
        // The filler is the low byte of the time: 0xE8 for 1000, 0xE9 for 1001. Bytes of the dead
        // block mixed into the next one would thus show.
        p.resize(p.size() + 400, uint8_t(soc));
        return DeviceFrame(4, 3, p);
    };
    const TBytes dead = block(1000);
    device.Write(TBytes(dead.begin(), dead.begin() + 200));
    ASSERT_TRUE(Pump(loop, [&] { return unit->TransferInProgress(); }, 1, 5000)) << "the stall is never noticed";
    // 200 ms short of the limit the transfer must still be waited for; the 400 ms after that go
    // past it.
    loop.Advance(TComUnit::CTransferTimeoutMs - 200);
    EXPECT_TRUE(unit->TransferInProgress());
    loop.Advance(400);
    const TBytes stop = device.Read(24);
    ASSERT_EQ(stop.size(), 24u);
    // The header's bytes 2 and 3 are ExtCmd, low byte first.
    EXPECT_EQ(stop[2] | stop[3] << 8, CExtCmdStop);
    EXPECT_EQ(FrameId(stop), 0x51u);
    // Read as the missing half of the dead block, this answer would leave the stream running.
    device.Write(DeviceFrame(4, CExtCmdStop));
    loop.Advance(2100);
    ASSERT_TRUE(Pump(loop, [&] { return !unit->StreamRec().Active; }, 1, 5000));
    loop.Advance(200);
    // The test has sent no second start: the unit repeats it by itself, for the same object.
    EXPECT_EQ(FrameId(device.Read(24)), CDataObj[tc_10min_t]);
    TBytes answers = DeviceFrame(4, 1, RecBytes(uint32_t{0x52}));
    const TBytes next = block(1001);
    // Answer and block go out in one write, so the unit has to part two frames that may arrive
    // together.
    answers.insert(answers.end(), next.begin(), next.end());
    device.Write(answers);
    ASSERT_TRUE(Pump(loop, [&] { return !blocks.empty(); }, 1, 5000));
    EXPECT_EQ(unit->StreamRec().ObjHdl, 0x52u);
    ASSERT_EQ(blocks.size(), 1u);
    // The unit hands on the payload without the 20 bytes of header.
    EXPECT_EQ(blocks[0], TBytes(next.begin() + 20, next.end()));
    EXPECT_TRUE(win.Logged("Incomplete frame dropped: 200 bytes"));
}
