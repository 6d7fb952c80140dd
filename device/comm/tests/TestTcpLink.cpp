// The TCP link against a raw loopback peer written by the test (frame cut-out, local port,
// connect failures), and the identity and right-check answers on a fake link.
#include "FakeComUnit.h"
#include "MvFtpTestServer.h"
#include "MvLoopbackPeer.h"
#include "MvTestSupport.h"
#include "LuaText.h"
#include "TcpComUnit.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

using namespace mv;
using namespace mv::test;

namespace {

bool Pump(TMvManualLoop& loop, const std::function<bool()>& done, int realLimitMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realLimitMs);
    while (std::chrono::steady_clock::now() < end) {
        loop.RunPending();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        loop.Advance(1);
    }
    return done();
}

uint16_t FreePort() { return FreeLoopbackPort(); }

struct TcpLink : ::testing::Test {
    TMvManualLoop loop;
    TRawPeer peer;
    std::unique_ptr<TTCPComUnit> unit;
    std::vector<std::string> answers;

    void SetUp() override
    {
        MvSetMainLoop(&loop);
        unit = std::make_unique<TTCPComUnit>(loop);
    }
    void TearDown() override
    {
        unit.reset();
        MvSetMainLoop(nullptr);
    }
    // Connects and takes the session command the unit sends 100 ms later.
    void Open(uint16_t outPort = 0)
    {
        unit->SetIPAndPort("127.0.0.1", peer.Port(), outPort);
        unit->DoConnect();
        ASSERT_TRUE(unit->IsConnected());
        AcceptedPort = peer.Accept();
        loop.Advance(150);
        const TBytes f = peer.ReadFrame();
        ASSERT_EQ(f.size(), 20u);
        EXPECT_EQ(f[0], 1);
    }
    void ExpectAnswer(const std::string& lua)
    {
        unit->TmpLUACallBack = [this](const std::string& t) { answers.push_back(t); };
        unit->SendCommand("CCC_LUA_COMMAND", 6, 1, 0, lua, true);
    }
    uint16_t AcceptedPort = 0;
};

} // namespace

TEST_F(TcpLink, TwoFramesInOneReadAreEvaluatedInOrder)
{
    Open();
    ExpectAnswer("x");
    TBytes both = MakeAnswer(6, 1, 1, Bytes("eins\n"));
    const TBytes last = MakeAnswer(6, 1, 3, Bytes("zwei"));
    both.insert(both.end(), last.begin(), last.end());
    peer.Write(both);
    ASSERT_TRUE(Pump(loop, [&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<std::string>{"eins\nzwei"});
}

TEST_F(TcpLink, FrameSplitOverManyReadsIsEvaluatedOnce)
{
    Open();
    ExpectAnswer("x");
    const TBytes f = MakeAnswer(6, 1, 3, Bytes("ganz"));
    for (uint8_t b : f) {
        peer.Write(TBytes{b});
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        loop.RunPending();
    }
    ASSERT_TRUE(Pump(loop, [&] { return !answers.empty(); }));
    loop.Advance(500);
    EXPECT_EQ(answers, std::vector<std::string>{"ganz"});
}

TEST_F(TcpLink, NtpRequestIsAnsweredOnTheReadThread)
{
    std::vector<std::string> log;
    unit->OnLogCallBack = [&](TSender, const std::string& s, bool) { log.push_back(s); };
    Open();
    ExpectAnswer("x");
    TBytes pkt(48, 0);
    for (int i = 0; i < 8; ++i) pkt[40 + i] = uint8_t(0x71 + i);
    TBytes both = MakeAnswer(9, 1, 2, pkt);
    const TBytes last = MakeAnswer(6, 1, 3, Bytes("ok"));
    both.insert(both.end(), last.begin(), last.end());
    peer.Write(both);
    ASSERT_TRUE(Pump(loop, [&] { return !answers.empty(); }));
    bool ntpLogged = false, ntpEvaluated = false;
    for (const auto& l : log) {
        ntpLogged |= l == "NTP Begin";
        ntpEvaluated |= l.rfind("ComUnit: CMD=9 ", 0) == 0;
    }
    EXPECT_TRUE(ntpLogged);
    EXPECT_FALSE(ntpEvaluated);
    // The reply leaves at once, while the Lua command still waits for the session's answer.
    const TBytes reply = peer.ReadFrame();
    ASSERT_EQ(reply.size(), 68u);
    ccc_head_t h{};
    ASSERT_TRUE(ReadRec(TByteSpan(reply), h));
    EXPECT_EQ(+h.Cmd, 9);
    EXPECT_EQ(+h.Priv, 1);
    EXPECT_EQ(+h.ExtCmd, 3);
    EXPECT_EQ(+h.FTPNakRes, 4);
    EXPECT_EQ(reply[20], 0x24);
    EXPECT_TRUE(std::equal(reply.begin() + 44, reply.begin() + 52, pkt.begin() + 40));
}

namespace {

// The device sends the head and half the payload of `frame` and falls silent: the loop learns
// that an answer is being received, and nothing is given up or sent before the transfer time.
void StallHalfway(TcpLink& t, const TBytes& frame)
{
    t.peer.Write(TBytes(frame.begin(), frame.begin() + static_cast<ptrdiff_t>(20 + (frame.size() - 20) / 2)));
    ASSERT_TRUE(Pump(t.loop, [&] { return t.unit->TransferInProgress(); }, 5000)) << "the stall is never noticed";
    t.loop.Advance(TComUnit::CTransferTimeoutMs - 200);
    EXPECT_TRUE(t.unit->TransferInProgress());
    EXPECT_FALSE(t.peer.Readable());
}

uint32_t FrameId(const TBytes& f)
{
    uint32_t id = 0;
    (void)ReadRec(TByteSpan(f), id, 20);
    return id;
}

TBytes ValueBlock(uint32_t soc)
{
    TBytes p = RecBytes(CDataObj[tc_10min_t]);
    const TBytes ts = RecBytes(tmStamp_t{soc, 0});
    p.insert(p.end(), ts.begin(), ts.end());
    p.resize(p.size() + 400, uint8_t(soc));
    return MakeAnswer(4, 0, 3, p);
}

} // namespace

// A live-value block that stops halfway is given up after the transfer time: its bytes go, the
// stream is stopped and started again, and what the device sends then is read as it is sent.
TEST_F(TcpLink, StalledStreamBlockIsDroppedAndTheStreamRestarted)
{
    std::vector<TBytes> blocks;
    unit->UpdateGrid = [&](TSender) { blocks.push_back(unit->Bytes().FBytes); };
    Open();
    unit->ClearStreamAndBuffer();
    unit->SetTimerEnabled(true);
    unit->SendCommand("CCC_STREAM_START", 4, 0, 1, CDataObj[tc_10min_t]);
    loop.Advance(100);
    EXPECT_EQ(FrameId(peer.ReadFrame()), CDataObj[tc_10min_t]);
    peer.Write(MakeAnswer(4, 0, 1, RecBytes(uint32_t{0x51})));
    ASSERT_TRUE(Pump(loop, [&] { return unit->StreamRec().Active; }));
    StallHalfway(*this, ValueBlock(1000));
    loop.Advance(400);
    const TBytes stop = peer.ReadFrame();
    ASSERT_EQ(stop.size(), 24u);
    EXPECT_EQ(stop[0], 4);
    EXPECT_EQ(FrameId(stop), 0x51u);
    EXPECT_FALSE(unit->TransferInProgress());
    // Read as the missing half of the dead block, this answer would leave the stream running.
    peer.Write(MakeAnswer(4, 0, CExtCmdStop));
    loop.Advance(2100);
    ASSERT_TRUE(Pump(loop, [&] { return !unit->StreamRec().Active; }, 5000));
    loop.Advance(200);
    const TBytes start = peer.ReadFrame();
    ASSERT_EQ(start.size(), 24u);
    EXPECT_EQ(FrameId(start), CDataObj[tc_10min_t]);
    TBytes answers = MakeAnswer(4, 0, 1, RecBytes(uint32_t{0x52}));
    const TBytes block = ValueBlock(1001);
    answers.insert(answers.end(), block.begin(), block.end());
    peer.Write(answers);
    ASSERT_TRUE(Pump(loop, [&] { return !blocks.empty(); }, 5000));
    EXPECT_EQ(unit->StreamRec().ObjHdl, 0x52u);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], TBytes(block.begin() + 20, block.end()));
    // The stream goes on with its next request; the restart is not repeated.
    loop.Advance(1300);
    const TBytes next = peer.ReadFrame();
    ASSERT_EQ(next.size(), 24u);
    EXPECT_EQ(next[2], 2);
    EXPECT_EQ(FrameId(next), 0x52u);
    loop.Advance(3000);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(peer.Readable());
}

// Outside a stream the stalled answer is dropped, the next command goes out and its answer is
// read whole. An NTP request that comes in two reads is no stall.
TEST_F(TcpLink, StalledAnswerIsDroppedAndTheNextOneReadWhole)
{
    std::vector<std::string> log;
    unit->OnLogCallBack = [&](TSender, const std::string& s, bool) { log.push_back(s); };
    Open();
    unit->ClearStreamAndBuffer();
    unit->SetTimerEnabled(true);

    const TBytes ntp = MakeAnswer(9, 1, 2, TBytes(48, 0));
    peer.Write(TBytes(ntp.begin(), ntp.begin() + 30));
    ASSERT_TRUE(Pump(loop, [&] { return unit->TransferInProgress(); }, 5000));
    peer.Write(TBytes(ntp.begin() + 30, ntp.end()));
    ASSERT_TRUE(Pump(loop, [&] { return !unit->TransferInProgress(); }, 5000));
    EXPECT_EQ(peer.ReadFrame().size(), 68u);

    ExpectAnswer("x");
    (void)peer.ReadFrame();
    StallHalfway(*this, MakeAnswer(6, 1, 3, Bytes("verloren")));
    loop.Advance(400);
    EXPECT_FALSE(unit->TransferInProgress());
    EXPECT_NE(std::find(log.begin(), log.end(), "No Communication within Transfer time!"), log.end());
    ExpectAnswer("y");
    (void)peer.ReadFrame();
    peer.Write(MakeAnswer(6, 1, 3, Bytes("ganz")));
    ASSERT_TRUE(Pump(loop, [&] { return !answers.empty(); }, 5000));
    EXPECT_EQ(answers, std::vector<std::string>{"ganz"});
}

TEST_F(TcpLink, LuaFrameCarriesTheTextWithItsEnding)
{
    Open();
    unit->ClearStreamAndBuffer();  // the session command's answer is not awaited here
    ExpectAnswer("print(" + LuaText("a\"b") + ")");
    const TBytes f = peer.ReadFrame();
    ASSERT_GE(f.size(), 20u);
    const std::string text(f.begin() + 20, f.end());
    EXPECT_EQ(text, std::string("print(\"a\\\"b\")\r\n") + std::string(1, '\0'));
}

TEST_F(TcpLink, LocalSourcePortIsUsed)
{
    const uint16_t want = FreePort();
    Open(want);
    EXPECT_EQ(AcceptedPort, want);
}

TEST_F(TcpLink, WriteThatCannotFinishEndsTheLinkWithOneReport)
{
    // The peer reads nothing more: a 24 MiB frame (beyond both socket buffers) cannot leave
    // within the write time-out.
    const auto file = std::filesystem::temp_directory_path() / ("mv-big-" + std::to_string(getpid()) + ".xml");
    std::ofstream(file, std::ios::binary) << std::string(24u << 20, 'x');
    std::vector<std::string> messages;
    unit->DisplayConnMessage = [&](const std::string& t, TMsgDlgType, TThreadedMessageCallBack, TMsgDlgButtons,
                                   TMsgDlgBtn) { messages.push_back(t); };
    Open();
    // no progress for 300 ms is enough to tell; the product waits 5 s
    auto* link = dynamic_cast<TIdReadThreadTCPTCP*>(unit->ReadThread());
    ASSERT_NE(link, nullptr);
    link->SetWriteTimeoutMs(300);
    unit->ClearStreamAndBuffer();
    unit->SetZipFiles(false);
    unit->SendCommandFile("CCC_SETUP_WR", 3, 1, 3, file.string());
    unit->SendNxtCommand();
    ASSERT_TRUE(Pump(loop, [&] { return !messages.empty(); }, 20000));
    loop.Advance(2000);
    loop.RunPending();
    EXPECT_EQ(messages, std::vector<std::string>{"Verbindungsabbruch"});
    EXPECT_FALSE(unit->IsConnected());
    std::filesystem::remove(file);
}

namespace {

TBytes PatternBytes(size_t n)
{
    TBytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return b;
}

std::vector<std::string> AnswerFilesIn(const std::filesystem::path& dir)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().filename().string().rfind(".mv-answer", 0) == 0) out.push_back(e.path().string());
    return out;
}

} // namespace

// A record file answer above the limit is written to a file as it arrives and moved into place
// (or appended, for a resume); the queue's next request leaves on arrival: the test's thread reads
// it without turning the loop, so the unit's timer cannot have sent it.
TEST_F(TcpLink, LargeFileAnswersGoStraightToTheirFiles)
{
    TempDir tmp("tcpanswer");
    unit->RecDir = tmp.dir.string() + "/rec/";
    unit->ReadThread()->SetAnswerFileMin(1024);
    const TBytes whole = PatternBytes(300 * 1000);
    const std::string wholeText(whole.begin(), whole.end());
    // The partial file a resume continues.
    std::filesystem::create_directories(tmp.dir / "rec");
    WriteFile(tmp.dir / "rec" / "R_2.srb", wholeText.substr(0, 1000));
    std::vector<std::string> queue = {"R_2.srb", "R_3.srb"};
    unit->MassDownload = [&](TSender) {
        if (queue.empty()) return;
        const std::string next = queue.front();
        queue.erase(queue.begin());
        unit->SendCommandResume("CCC_READOUT_REC_RD", 5, 0, 1, next, next == "R_2.srb" ? 1000 : 0, false);
    };
    Open();
    unit->ClearStreamAndBuffer();  // the session's answer plays no part here
    unit->SendCommand("CCC_READOUT_REC_RD", 5, 0, 1, "R_1.srb", false);
    auto readName = [&] {
        const TBytes req = peer.ReadFrame();
        return req.size() >= 88 ? std::string(reinterpret_cast<const char*>(req.data() + 20)) : std::string();
    };
    ASSERT_EQ(readName(), "R_1.srb");
    // The whole file in uneven pieces.
    const TBytes first = MakeAnswer(5, 0, 1, whole);
    for (size_t at = 0; at < first.size(); at += 70001)
        peer.Write(TBytes(first.begin() + at, first.begin() + std::min(first.size(), at + 70001)));
    ASSERT_TRUE(Pump(loop, [&] { return std::filesystem::exists(tmp.dir / "rec" / "R_1.srb"); }));
    EXPECT_EQ(readName(), "R_2.srb");
    EXPECT_EQ(Slurp(tmp.dir / "rec" / "R_1.srb"), wholeText);
    // The rest of the resumed file; then the small answer of the last request.
    peer.Write(MakeAnswer(5, 0, 1, TByteSpan(whole).subspan(1000)));
    ASSERT_TRUE(Pump(loop, [&] { return Slurp(tmp.dir / "rec" / "R_2.srb").size() == whole.size(); }));
    EXPECT_EQ(readName(), "R_3.srb");
    EXPECT_EQ(Slurp(tmp.dir / "rec" / "R_2.srb"), wholeText);
    peer.Write(MakeAnswer(5, 0, 1, Bytes("klein")));
    ASSERT_TRUE(Pump(loop, [&] { return std::filesystem::exists(tmp.dir / "rec" / "R_3.srb"); }));
    EXPECT_EQ(Slurp(tmp.dir / "rec" / "R_3.srb"), "klein");
    EXPECT_TRUE(AnswerFilesIn(tmp.dir / "rec").empty());
}

// The progress of a large answer read while the loop is busy elsewhere reaches the window as
// one call with the latest count, not one call for each read waiting its turn in the loop.
TEST_F(TcpLink, ReadProgressWaitingInTheLoopIsOneCallWithTheLatestCount)
{
    TempDir tmp("tcpprogress");
    unit->RecDir = tmp.dir.string() + "/rec/";
    unit->ReadThread()->SetAnswerFileMin(1024);
    int calls = 0;
    int64_t last = 0;
    unit->ReadThread()->SetWork([&](TSender, TWorkMode, int64_t n) {
        ++calls;
        last = n;
    });
    Open();
    unit->ClearStreamAndBuffer();
    calls = 0;
    unit->SendCommand("CCC_READOUT_REC_RD", 5, 0, 1, "R_1.srb", false);
    (void)peer.ReadFrame();
    const TBytes whole = PatternBytes(300 * 1000);
    const TBytes answer = MakeAnswer(5, 0, 1, whole);
    constexpr size_t CPiece = 10000;
    // All but the last piece while the loop stands, until the reader has written what they carry
    // (the read that ends an answer tells its end, not a count: the answer is held back open).
    const size_t held = answer.size() - CPiece;
    const size_t payload = held - (answer.size() - whole.size());
    for (size_t at = 0; at < held; at += CPiece) {
        peer.Write(TBytes(answer.begin() + at, answer.begin() + std::min(held, at + CPiece)));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto onDisk = [&] {
        const auto files = AnswerFilesIn(tmp.dir / "rec");
        std::error_code ec;
        return files.size() == 1 ? std::filesystem::file_size(files[0], ec) : 0;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (onDisk() < payload && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GE(onDisk(), payload);
    loop.RunPending();
    EXPECT_EQ(calls, 1) << "of " << (held + CPiece - 1) / CPiece << " reads";
    EXPECT_GT(last, static_cast<int64_t>(held - CPiece)) << "the latest count, not an early one";
    EXPECT_LE(last, static_cast<int64_t>(held));
    peer.Write(TBytes(answer.begin() + held, answer.end()));
    ASSERT_TRUE(Pump(loop, [&] { return std::filesystem::exists(tmp.dir / "rec" / "R_1.srb"); }));
    EXPECT_EQ(Slurp(tmp.dir / "rec" / "R_1.srb").size(), whole.size());
}

TEST_F(TcpLink, FileAnswerCutOffLeavesNothingBehind)
{
    TempDir tmp("tcpanswercut");
    unit->RecDir = tmp.dir.string() + "/rec/";
    unit->ReadThread()->SetAnswerFileMin(1024);
    int arrived = 0;
    unit->RecToTable = [&](TSender, const std::string&) { ++arrived; };
    Open();
    unit->ClearStreamAndBuffer();
    unit->SendCommand("CCC_READOUT_REC_RD", 5, 0, 1, "R_1.srb", false);
    (void)peer.ReadFrame();
    const TBytes f = MakeAnswer(5, 0, 1, PatternBytes(50000));
    peer.Write(TBytes(f.begin(), f.begin() + 20000));
    ASSERT_TRUE(Pump(loop, [&] { return AnswerFilesIn(tmp.dir / "rec").size() == 1; }));
    peer.Close();
    ASSERT_TRUE(Pump(loop, [&] { return !unit->IsConnected(); }));
    loop.Advance(1000);
    EXPECT_TRUE(AnswerFilesIn(tmp.dir / "rec").empty());
    EXPECT_FALSE(std::filesystem::exists(tmp.dir / "rec" / "R_1.srb"));
    EXPECT_EQ(arrived, 0);
}

// A frame the program refuses (800 MB where 256 MB is the most it takes) ends the link; the
// message says why, not only the log.
TEST_F(TcpLink, RefusedFrameSizeIsToldWithTheLostLink)
{
    std::vector<std::string> messages;
    unit->DisplayConnMessage = [&](const std::string& t, TMsgDlgType, TThreadedMessageCallBack, TMsgDlgButtons,
                                   TMsgDlgBtn) { messages.push_back(t); };
    Open();
    unit->ClearStreamAndBuffer();
    // A list is held in memory (a record file would go into a file of its own, of any size).
    unit->SendCommand("CCC_READOUT_REC_LS", 5, 0, 0);
    (void)peer.ReadFrame();
    TCcciHeadCtx c;
    c.Flags = 0;
    peer.Write(RecBytes(MakeCcciHead(c, 5, 0, 0, 800u << 20)));
    ASSERT_TRUE(Pump(loop, [&] { return !messages.empty(); }, 20000));
    loop.Advance(2000);
    loop.RunPending();
    EXPECT_EQ(messages, (std::vector<std::string>{"Verbindungsabbruch",
                                                  "Ursache des Verbindungsabbruchs: Das Gerät sendet 800 MB in einem "
                                                  "Stück; das Programm nimmt höchstens 256 MB auf einmal an."}));
    EXPECT_FALSE(unit->IsConnected());

    // The next link's plain end carries no old reason.
    messages.clear();
    unit->DoConnect();
    ASSERT_TRUE(unit->IsConnected());
    (void)peer.Accept();
    loop.Advance(150);
    (void)peer.ReadFrame();
    peer.Close();
    ASSERT_TRUE(Pump(loop, [&] { return !messages.empty(); }, 20000));
    EXPECT_EQ(messages, std::vector<std::string>{"Verbindungsabbruch"});
}

TEST(TcpLinkConnect, RefusedConnectionRaisesAndReportsNothing)
{
    TMvManualLoop loop;
    TTCPComUnit unit(loop);
    int messages = 0;
    unit.DisplayConnMessage = [&](const std::string&, TMsgDlgType, TThreadedMessageCallBack, TMsgDlgButtons,
                                  TMsgDlgBtn) { ++messages; };
    unit.SetIPAndPort("127.0.0.1", FreePort());
    EXPECT_THROW(unit.DoConnect(), ETCPConnectError);
    EXPECT_FALSE(unit.IsConnected());
    loop.Advance(2000);
    EXPECT_EQ(messages, 0);
    unit.SetIPAndPort("no-such-host.invalid", 5040);
    EXPECT_THROW(unit.DoConnect(), ETCPConnectError);
}

TEST(TcpLinkConnect, PortZeroIsKeptAsOne)
{
    TMvManualLoop loop;
    TTCPComUnit unit(loop);
    unit.SetIPAndPort("127.0.0.1", 0);
    EXPECT_EQ(unit.Port(), 1);
    EXPECT_FALSE(unit.IsConnected());
    EXPECT_FALSE(unit.SendCommandStream(TBytes(20, 0), false) && unit.IsConnected());
}

// ---------------------------------------------------------------------------------------------
// Right check and identity on the fake link

namespace {

struct FakeSession : ::testing::Test {
    TMvManualLoop loop;
    TFakeComUnit unit{loop};
    void SetUp() override { MvSetMainLoop(&loop); }
    void TearDown() override { MvSetMainLoop(nullptr); }
    void Feed(TBytes f) { ASSERT_TRUE(unit.Evaluate(f)); }
};

struct RightAnswer {
    std::vector<std::pair<uint16_t, std::string>> Parts;
    bool Granted;
};

TBytes IdentityAll(uint32_t sn, uint32_t art, uint32_t rev, const std::string& plant)
{
    TBytes p;
    AppendRec(p, sn);
    AppendRec(p, art);
    AppendRec(p, uint32_t{1600000000});
    AppendRec(p, uint32_t{1700000000});
    time_set_t ts{};
    AppendRec(p, ts);
    AppendRec(p, rev);
    envMan_usrDat_t attr{};
    SetText(attr.plant, plant);
    SetText(attr.fieldName, "F");
    SetText(attr.deviceName, "D");
    AppendRec(p, attr);
    return MakeAnswer(2, 0, 1, p);
}

} // namespace

TEST_F(FakeSession, RightAnswerCountsOnlyWhenItIsPlainTrue)
{
    const RightAnswer cases[] = {
        {{{3, "true\n"}}, true},
        {{{1, "TRUE"}, {3, ""}}, true},
        {{{1, "  true \r\n"}, {3, ""}}, true},
        {{{1, "true false\n"}, {3, ""}}, false},
        {{{1, "untrue\n"}, {3, ""}}, false},
        {{{1, "nil\n"}, {3, ""}}, false},
        {{{3, ""}}, false},
        {{{2, "true"}, {3, ""}}, false},  // error output never grants
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Parts.front().second);
        int ok = 0, fail = 0;
        unit.CheckSSHRight("lua.x", [&] { ++ok; }, [&] { ++fail; }, false);
        unit.SetWaitForAnswer(false);
        for (const auto& [ext, text] : c.Parts) Feed(MakeAnswer(6, 1, ext, Bytes(text)));
        loop.RunPending();
        EXPECT_EQ(ok, c.Granted ? 1 : 0);
        EXPECT_EQ(fail, c.Granted ? 0 : 1);
    }
}

TEST_F(FakeSession, ArticleNumbersGiveTheDeviceType)
{
    const std::pair<uint32_t, TDevType> cases[] = {
        {TComUnit::CArticleTovikFirst, devtypNovaTovik},   {TComUnit::CArticleTovikFirst + 99, devtypNovaTovik},
        {TComUnit::CArticleTovikFirst + 100, devtypNova},  {TComUnit::CArticleKEFirst + 50, devtypNovaKE},
        {TComUnit::CArticleVeltris, devtypVeltris},        {TComUnit::CArticleVeltris + 1, devtypNova},
        {TComUnit::CArticleVeltris - 1, devtypNova},
        {0, devtypNova},
    };
    for (const auto& [art, type] : cases) EXPECT_EQ(TComUnit::DevTypeOfArticle(art), type) << art;
}

TEST_F(FakeSession, ShortIdentityAnswerChangesNothing)
{
    int calls = 0;
    unit.OnComNewSNCallBack = [&](TSender, uint32_t, TDevType, const std::string&, const std::string&,
                                  const std::string&) { ++calls; };
    TBytes full = IdentityAll(5, 6, 13685, "P");
    TBytes cut(full.begin(), full.end() - 1);
    ccc_head_t h{};
    (void)ReadRec(TByteSpan(cut), h);
    h.size = static_cast<uint32_t>(cut.size());
    std::memcpy(cut.data(), &h, sizeof(h));
    Feed(cut);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(unit.SN(), 0u);
    EXPECT_TRUE(unit.HeartBeatDisabled());
    EXPECT_TRUE(unit.Logged("Identity answer too short"));
}

TEST_F(FakeSession, HeartbeatIdentityChangesOnlyTheDeviceType)
{
    Feed(IdentityAll(4711, 50000, 13685, "Anlage"));
    ASSERT_EQ(unit.ArtNum(), 50000u);
    ASSERT_EQ(unit.DevType(), devtypNova);
    TBytes basic;
    AppendRec(basic, uint32_t{9999});
    AppendRec(basic, uint32_t{TComUnit::CArticleVeltris});
    AppendRec(basic, uint32_t{1600000000});
    Feed(MakeAnswer(2, 0, 0, basic));
    EXPECT_EQ(unit.DevType(), devtypVeltris);
    EXPECT_EQ(unit.ArtNum(), 50000u);
    EXPECT_EQ(unit.SN(), 4711u);
    EXPECT_FALSE(unit.HeartBeatDisabled());
    EXPECT_TRUE(unit.Logged("IN: Idendity: SerNum=9999 ArtNum=" + std::to_string(TComUnit::CArticleVeltris)));
}

TEST_F(FakeSession, ReadyIsReportedOnceAlsoWithFtpAndFolders)
{
    const auto dir = std::filesystem::temp_directory_path() / ("mv-ident-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    unit.DataDir = PathUtf8(dir);
    unit.SetUseFTP(true);
    unit.SetFolder(true);
    int done = 0;
    unit.OnConnDone = [&](TSender, bool) { ++done; };
    Feed(IdentityAll(4711, 50000, 0x02020000, "Anlage"));
    EXPECT_EQ(unit.SN(), 4711u);
    ASSERT_FALSE(unit.Sent.empty());
    EXPECT_TRUE(unit.Sent.back().IsLua);
    unit.SetWaitForAnswer(false);
    Feed(MakeAnswer(6, 1, 3, {}));
    loop.RunPending();
    loop.Advance(100);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(unit.DataDir, PathUtf8(dir) + "/4711/");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "4711" / "Recorder"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "4711" / "Event"));
    std::filesystem::remove_all(dir);
}

// FTP transfers of a TCP unit report their progress to the work events the view sets, as CCCI
// frames do: the begin carries the size, the bytes come in between, the end closes.
TEST(TcpLinkFtp, DownloadAndUploadShowProgress)
{
    TFtpTestServer srv({"up"}, "tcplink");
    if (srv.Skipped()) GTEST_SKIP() << srv.Why();
    ASSERT_TRUE(srv.Ok()) << srv.Why();
    const std::string data(300000, 'r');
    std::filesystem::create_directories(srv.Root() / "data");
    WriteFile(srv.Root() / "data" / "rec.bin", data);

    TMvManualLoop loop;
    TTCPComUnit unit(loop);
    unit.SetIPAndPort("127.0.0.1", FreePort());
    unit.SetFTPPort(srv.Port());
    std::vector<std::string> events;
    int64_t last = 0;
    TIdReadThreadTCP& t = *unit.ReadThread();
    t.SetBeginWork([&](TSender, TWorkMode m, int64_t n) { events.push_back(fmt::format("begin {} {}", int(m), n)); });
    t.SetWork([&](TSender, TWorkMode, int64_t n) { last = n; });
    t.SetEndWork([&](TSender, TWorkMode m) { events.push_back(fmt::format("end {}", int(m))); });

    TempDir tmp;
    struct {
        const char* Name;
        std::function<bool()> Run;
        std::vector<std::string> Events;
        int64_t Last;
    } cases[] = {
        {"into memory", [&] { TBytes b; return unit.GetFTPFile("/data/rec.bin", b); }, {"begin 0 300000", "end 0"}, 300000},
        {"into a file", [&] { return unit.GetFTPFile("/data/rec.bin", tmp / "rec.bin", true, false); },
         {"begin 0 300000", "end 0"}, 300000},
        {"upload", [&] { return unit.SendFTPFile(tmp / "rec.bin", "/up"); }, {"begin 1 300000", "end 1"}, 300000},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        events.clear();
        last = 0;
        ASSERT_TRUE(tc.Run());
        loop.RunPending();
        EXPECT_EQ(events, tc.Events);
        EXPECT_EQ(last, tc.Last);
    }
}

// The program's own end of a link (after a firmware update, a refused login, an idle window) is
// no lost link: the shutdown it makes wakes the read thread, which must not report the end as
// "Verbindungsabbruch" first. Many ends in a row, as the race would show itself only now and then.
TEST_F(TcpLink, AWantedEndIsNeverReportedAsALostLink)
{
    int lost = 0, closes = 0;
    unit->DisplayConnMessage = [&](const std::string& text, TMsgDlgType, TThreadedMessageCallBack, TMsgDlgButtons,
                                   TMsgDlgBtn) { lost += text == SLinkLost; };
    unit->RequestClose = [&](TSender) { ++closes; };
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        Open();
        unit->DoDisconnect(false);
        ASSERT_TRUE(Pump(loop, [&] { return closes == i + 1; }, 5000));
        // the report of a lost link would come half a second after its end
        loop.Advance(700);
        loop.RunPending();
        peer.Close();
        ASSERT_EQ(lost, 0);
    }
}
