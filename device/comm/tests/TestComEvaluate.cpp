#include "FakeComUnit.h"
#include "MessDBFixture.h"
#include "MvMessClass.h"
#include "MvNewFile.h"
#include "MvSmallDisk.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

using namespace mv;
using namespace mv::test;
namespace fs = std::filesystem;

namespace {

using TCmdEvaluate = std::tuple<int, int, int>;

struct TShown {
    std::string Text;
    TMsgDlgType Type;
    bool WithCallback;
};

struct EvaluateTest : ::testing::Test {
    TMvManualLoop loop;
    TFakeComUnit unit{loop};
    std::vector<TShown> shown;
    std::vector<TThreadedMessageCallBack> pendingCbs;
    fs::path dir;

    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("ccci_eval_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        unit.TmpDir = (dir / "tmp").string() + "/";
        unit.RecDir = (dir / "Recorder").string() + "/";
        unit.EvtDir = (dir / "Event").string() + "/";
        unit.IniFolder = (dir / "ini").string();
        fs::create_directories(dir / "tmp");
        fs::create_directories(dir / "ini");
        unit.SetSN(4711);
    }
    void TearDown() override { fs::remove_all(dir); }

    void WithMessages()
    {
        unit.DisplayConnMessage = [this](const std::string& text, TMsgDlgType t, TThreadedMessageCallBack cb,
                                         TMsgDlgButtons, TMsgDlgBtn) {
            shown.push_back({text, t, static_cast<bool>(cb)});
            if (cb) pendingCbs.push_back(std::move(cb));
        };
    }
    bool Feed(TBytes frame) { return unit.Evaluate(frame); }
    static std::string ReadFile(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Negative acknowledges

TEST_F(EvaluateTest, NakCodesReachTheirCallbacks)
{
    struct TCase {
        uint8_t Cmd;
        uint16_t Ext;
        uint32_t Code;
        const char* Text;
        const char* Message;  // shown when a message callback is set
        bool ClosesWindow;    // the message's OK leads to the close request
        bool Result;
    } cases[] = {
        {5, 1, 13, "denied", "Der Nutzer service hat keinen Zugriff auf diese Funktion", false, false},
        {1, 2, 111, "Anmeldung abgelehnt", "Anmeldung abgelehnt", true, true},
        {3, 1, 120, "",
         "Es sind bereits zwei aktive Verbindungen mit dem Gerät hergestellt. Eine weitere Verbindung ist nicht "
         "möglich.",
         true, true},
        {5, 0, 134, "bad version", "Allgemeiner Fehler NAK: bad version", false, false},  // not the start frame
        {5, 16, 77, "disk full", "Allgemeiner Fehler NAK: disk full", false, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Code);
        // With the window's message service.
        {
            TFakeComUnit u(loop);
            u.SetSSHUserPass("service", "pw");
            std::vector<TShown> seen;
            std::vector<TThreadedMessageCallBack> cbs;
            u.DisplayConnMessage = [&](const std::string& text, TMsgDlgType t, TThreadedMessageCallBack cb,
                                       TMsgDlgButtons b, TMsgDlgBtn d) {
                EXPECT_EQ(b, mbOK);
                EXPECT_EQ(d, mbOK);
                seen.push_back({text, t, static_cast<bool>(cb)});
                if (cb) cbs.push_back(std::move(cb));
            };
            int stopWork = 0, closes = 0;
            std::vector<uint32_t> naks;
            u.StopWork = [&] { ++stopWork; };
            u.RequestClose = [&](TSender) { ++closes; };
            u.NAKCB = [&](TSender, uint32_t c) { naks.push_back(c); };
            TBytes f = MakeNak(tc.Cmd, tc.Ext, tc.Code, tc.Text);
            EXPECT_EQ(u.Evaluate(f), tc.Result);
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].Text, tc.Message);
            EXPECT_EQ(seen[0].Type, mtError);
            EXPECT_EQ(seen[0].WithCallback, tc.ClosesWindow);
            EXPECT_EQ(stopWork, tc.Result ? 0 : 1);
            EXPECT_TRUE(naks.empty());
            if (tc.ClosesWindow) {
                cbs[0](nullptr, mrOk);
                EXPECT_EQ(naks, std::vector<uint32_t>{0});
                EXPECT_EQ(closes, 0);  // postponed
                loop.RunPending();
                EXPECT_EQ(closes, 1);
            }
            EXPECT_FALSE(u.TransferInProgress());
        }
        // Without it: the code goes to the NAK callback (111 on a session command is not reported).
        {
            TFakeComUnit u(loop);
            std::vector<uint32_t> naks;
            u.NAKCB = [&](TSender, uint32_t c) { naks.push_back(c); };
            TBytes f = MakeNak(tc.Cmd, tc.Ext, tc.Code, tc.Text);
            u.Evaluate(f);
            if (tc.Code == 111)
                EXPECT_TRUE(naks.empty());
            else
                EXPECT_EQ(naks, std::vector<uint32_t>{tc.Code});
        }
    }
}

TEST_F(EvaluateTest, Nak134ToStartFrameFallsBackToVersion4)
{
    WithMessages();
    unit.SetWaitForAnswer(true);
    EXPECT_TRUE(Feed(MakeNak(1, 0, 134, "v5 unsupported")));
    EXPECT_EQ(unit.Ver(), 4);
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(unit.Sent.size(), 1u);
    EXPECT_EQ(unit.SentCmds()[0], (TCmdEvaluate{1, 1, 2}));
    EXPECT_EQ(unit.Sent[0].Bytes[4], 4);  // sent at version 4
    EXPECT_TRUE(unit.Logged("FallBack CCCI V4"));
    // The session command awaits its answer: nothing queued behind it goes out before.
    EXPECT_TRUE(unit.WaitForAnswer());
    EXPECT_FALSE(unit.TransferInProgress());
    unit.SendCommand("CCC_SETUP_RD_ALL", 3, 0, 1);
    EXPECT_EQ(unit.Sent.size(), 1u);
}

TEST_F(EvaluateTest, RefusedParameterWriteGoesToSendParaDoneOnly)
{
    WithMessages();
    std::vector<bool> done;
    unit.SendParaDone = [&](TSender, bool ok) { done.push_back(ok); };
    EXPECT_FALSE(Feed(MakeNak(3, 3, 55, "locked")));
    EXPECT_EQ(done, std::vector<bool>{false});
    EXPECT_TRUE(shown.empty());
}

TEST_F(EvaluateTest, Nak120LeavesTheUnitAbleToReadTheNextFrame)
{
    WithMessages();
    EXPECT_TRUE(Feed(MakeNak(3, 1, 120, "")));
    // The next answer is read from its own header, not taken as the rest of the NAK.
    std::vector<std::string> files;
    unit.OnNewXMLFile = [&](TSender, const std::string& fn, int32_t) { files.push_back(fn); };
    unit.SetZipFiles(false);
    EXPECT_TRUE(Feed(MakeAnswer(3, 0, 1, Bytes("<p/>"))));
    EXPECT_EQ(files.size(), 1u);
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(EvaluateTest, NakSplitOverTwoReadsGivesOneMessageWithItsWholeText)
{
    WithMessages();
    const TBytes nak = MakeNak(5, 1, 77, "Datei nicht gefunden");
    TBytes stream(nak.begin(), nak.begin() + 30);
    EXPECT_TRUE(unit.Evaluate(stream));
    EXPECT_TRUE(shown.empty());
    stream.insert(stream.end(), nak.begin() + 30, nak.end());
    EXPECT_FALSE(unit.Evaluate(stream));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Text, "Allgemeiner Fehler NAK: Datei nicht gefunden");
    EXPECT_TRUE(stream.empty());
}

TEST_F(EvaluateTest, FlagWordAbove15IsNoNak)
{
    WithMessages();
    std::vector<std::string> files;
    unit.OnNewXMLFile = [&](TSender, const std::string& fn, int32_t) { files.push_back(fn); };
    unit.SetZipFiles(false);
    TBytes f = MakeAnswer(3, 0, 1, Bytes("<p/>"), 18);
    EXPECT_TRUE(unit.Evaluate(f));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(files.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Frame assembly

TEST_F(EvaluateTest, PartialFrameIsDispatchedOnceWhenComplete)
{
    std::vector<TBytes> images;
    unit.SetNewDisplayImage = [&](TSender, const TBytes& b) { images.push_back(b); };
    const TBytes full = MakeAnswer(5, 0, 33, Bytes("PNGDATA-0123456789"), 0, 41);
    TBytes stream(full.begin(), full.begin() + 25);
    EXPECT_TRUE(unit.Evaluate(stream));
    EXPECT_TRUE(unit.TransferInProgress());
    EXPECT_EQ(unit.SeqCnt(), 42u);  // the answer's counter plus one, taken at its header
    EXPECT_TRUE(images.empty());
    stream.insert(stream.end(), full.begin() + 25, full.end());
    EXPECT_TRUE(unit.Evaluate(stream));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0], Bytes("PNGDATA-0123456789"));
    EXPECT_EQ(unit.Work.size(), 1u);  // transfer end reported once
    EXPECT_TRUE(stream.empty());
    EXPECT_FALSE(unit.WaitForAnswer());
}

TEST_F(EvaluateTest, TwoFramesInOneStreamInOrder)
{
    std::vector<std::string> order;
    unit.RecOverview = [&](TSender, const TBytes& b) { order.push_back("rec:" + std::string(b.begin(), b.end())); };
    unit.EvtOverview = [&](TSender, const TBytes& b) { order.push_back("evt:" + std::string(b.begin(), b.end())); };
    TBytes s = MakeAnswer(5, 0, 0, Bytes("r1\nr2\n"));
    const TBytes second = MakeAnswer(5, 0, 16, Bytes("e1\n"));
    s.insert(s.end(), second.begin(), second.end());
    EXPECT_TRUE(unit.Evaluate(s));
    EXPECT_EQ(order, (std::vector<std::string>{"rec:r1\nr2\n", "evt:e1\n"}));
    EXPECT_TRUE(unit.Logged("Data still inside: 23"));
}

TEST_F(EvaluateTest, UnknownGroupEmptiesTheSendList)
{
    unit.SetWaitForAnswer(true);
    unit.SendCommand("CCC_READOUT_REC_LS", 5, 0, 0);
    ASSERT_EQ(unit.CountSendLst(), 1u);
    EXPECT_FALSE(Feed(MakeAnswer(8, 0, 0)));
    EXPECT_EQ(unit.CountSendLst(), 0u);
    EXPECT_FALSE(unit.WaitForAnswer());
}

TEST_F(EvaluateTest, ImpossibleFrameSizeDropsTheStream)
{
    ccc_head_t h = MakeCcciHead({}, 5, 0, 0, 7);
    TBytes s = RecBytes(h);
    s.resize(60, 0xAA);
    EXPECT_FALSE(unit.Evaluate(s));
    EXPECT_TRUE(s.empty());
    EXPECT_FALSE(unit.TransferInProgress());
}

// ---------------------------------------------------------------------------------------------
// Setup, readout, scratchpad and file-stream answers

TEST_F(EvaluateTest, SetupAnswerStoresAndUnpacksTheParameterFile)
{
    std::vector<std::pair<std::string, int>> files;
    unit.OnNewXMLFile = [&](TSender, const std::string& fn, int32_t t) { files.push_back({fn, t}); };
    const std::string xml = "<setup>äöü</setup>";
    TBytes packed;
    ASSERT_TRUE(ZipBytes(Bytes(xml), packed));
    EXPECT_TRUE(Feed(MakeAnswer(3, 0, 1, packed)));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(fs::path(files[0].first), dir / "tmp" / "4711_Setup_RD_ALL.xml");
    EXPECT_EQ(files[0].second, 1);
    EXPECT_EQ(ReadFile(files[0].first), xml);

    unit.SetZipFiles(false);
    EXPECT_TRUE(Feed(MakeAnswer(3, 0, 0, Bytes("<ls/>"))));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(fs::path(files[1].first), dir / "tmp" / "4711_Setup_LS.xml");
    EXPECT_EQ(files[1].second, 0);
}

// A received set holds the device's secrets: its folder is the user's alone and so are its files,
// whatever the umask would give them.
TEST_F(EvaluateTest, ReceivedParameterSetsAreTheUsersAlone)
{
    const mode_t oldMask = umask(022);
    fs::permissions(dir / "tmp", fs::perms(0755), fs::perm_options::replace);
    auto mode = [](const fs::path& p) { return unsigned(fs::status(p).permissions() & fs::perms::mask); };
    TBytes packed;
    ASSERT_TRUE(ZipBytes(Bytes("<setup secret='1'/>"), packed));
    EXPECT_TRUE(Feed(MakeAnswer(3, 0, 1, packed)));
    unit.SetZipFiles(false);
    EXPECT_TRUE(Feed(MakeAnswer(3, 0, 2, Bytes("<one/>"))));
    umask(oldMask);
    EXPECT_EQ(mode(dir / "tmp"), 0700u);
    for (const char* f : {"4711_Setup_RD_ALL.gz", "4711_Setup_RD_ALL.xml", "4711_SetupRDOne.xml"}) {
        ASSERT_TRUE(fs::exists(dir / "tmp" / f)) << f;
        EXPECT_EQ(mode(dir / "tmp" / f), 0600u) << f;
    }
}

// A parameter set that cannot be stored is told each time with its cause, naming the file the
// set was read into (never a hidden one): no room, a folder at the file's name.
TEST_F(EvaluateTest, AParameterSetThatCannotBeStoredIsToldWithItsCause)
{
    WithMessages();
    unit.SetZipFiles(false);
    const std::string file = (dir / "tmp" / "4711_Setup_RD_ALL.xml").string();
    struct TCase {
        const char* Name;
        std::function<void()> Make;
        const char* Cause;
    };
    std::optional<test::TDoorRoom> room;
    const std::vector<TCase> cases = {
        {"no room", [&] { room.emplace(3); }, "kein Platz mehr auf dem Datenträger"},
        {"a folder at the file's name", [&] { fs::create_directories(fs::path(file) / "inside"); },
         "unter dem Namen steht ein Ordner"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        shown.clear();
        int newFiles = 0;
        unit.OnNewXMLFile = [&](TSender, const std::string&, int32_t) { ++newFiles; };
        c.Make();
        EXPECT_TRUE(Feed(MakeAnswer(3, 0, 1, Bytes("<setup/>"))));
        room.reset();
        EXPECT_EQ(newFiles, 0);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].Type, mtError);
        EXPECT_NE(shown[0].Text.find(file), std::string::npos) << shown[0].Text;
        EXPECT_NE(shown[0].Text.find(c.Cause), std::string::npos) << shown[0].Text;
        EXPECT_EQ(shown[0].Text.find("lässt sich nicht schreiben"), std::string::npos) << shown[0].Text;
        EXPECT_EQ(shown[0].Text.find(".mvtmp-"), std::string::npos) << shown[0].Text;
    }
}

TEST_F(EvaluateTest, SetupWriteAcknowledged)
{
    std::vector<bool> done;
    unit.SendParaDone = [&](TSender, bool ok) { done.push_back(ok); };
    unit.RequestClose = [](TSender) {};
    EXPECT_TRUE(Feed(MakeAnswer(3, 1, 3)));
    EXPECT_EQ(done, std::vector<bool>{true});
    EXPECT_FALSE(unit.RequestClose);
}

TEST_F(EvaluateTest, RecordFileStoredAndResumed)
{
    std::vector<std::string> recs, evts;
    unit.RecToTable = [&](TSender, const std::string& fn) { recs.push_back(fn); };
    unit.EvtToTable = [&](TSender, const std::string& fn) { evts.push_back(fn); };
    unit.SendCommand("CCC_READOUT_REC_RD", 5, 0, 1, "/data/rec/R_0001.srb", false);
    EXPECT_EQ(unit.FileName(), "/data/rec/R_0001.srb");
    EXPECT_TRUE(Feed(MakeAnswer(5, 0, 1, Bytes("part1-"))));
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(fs::path(recs[0]), dir / "Recorder" / "R_0001.srb");
    EXPECT_EQ(unit.FileName(), "R_0001.srb");
    // A resumed read continues the file.
    unit.SendCommandResume("CCC_READOUT_REC_RD", 5, 0, 1, "/data/rec/R_0001.srb", 6, false);
    unit.SendNxtCommand();
    EXPECT_TRUE(Feed(MakeAnswer(5, 0, 1, Bytes("part2"))));
    EXPECT_EQ(ReadFile(recs[1]), "part1-part2");
    // A full read replaces what stands locally.
    unit.SendCommand("CCC_READOUT_REC_RD", 5, 0, 1, "/data/rec/R_0001.srb", false);
    EXPECT_TRUE(Feed(MakeAnswer(5, 0, 1, Bytes("whole"))));
    EXPECT_EQ(ReadFile(recs[2]), "whole");
    // A resume from a position the local file no longer has writes nothing and ends the work.
    int stopped = 0;
    unit.StopWork = [&] { ++stopped; };
    unit.SendCommandResume("CCC_READOUT_REC_RD", 5, 0, 1, "/data/rec/R_0001.srb", 99, false);
    unit.SendNxtCommand();
    EXPECT_TRUE(Feed(MakeAnswer(5, 0, 1, Bytes("late"))));
    EXPECT_EQ(ReadFile(recs[2]), "whole");
    EXPECT_EQ(recs.size(), 3u);
    EXPECT_EQ(stopped, 1);

    unit.SetFileName("sd:EV_7.sre");
    EXPECT_TRUE(Feed(MakeAnswer(5, 0, 17, Bytes("ev"))));
    ASSERT_EQ(evts.size(), 1u);
    EXPECT_EQ(fs::path(evts[0]), dir / "Event" / "EV_7.sre");

    // A mass download replaces both callbacks.
    int mass = 0;
    unit.MassDownload = [&](TSender) { ++mass; };
    unit.SetFileName("R_2.srb");
    EXPECT_TRUE(Feed(MakeAnswer(5, 0, 1, Bytes("x"))));
    EXPECT_EQ(mass, 1);
    EXPECT_EQ(recs.size(), 3u);
}

// The queue asks for its next file as soon as one arrives, also after a refused one; no timer
// tick (the loop's clock never moves here) is needed.
TEST_F(EvaluateTest, DownloadQueueAsksForTheNextFileOnArrival)
{
    WithMessages();
    std::vector<std::string> queue = {"R_2.srb", "R_3.srb", "R_4.srb"};
    unit.MassDownload = [&](TSender) {
        if (queue.empty()) return;
        unit.SendCommandResume("CCC_READOUT_REC_RD", 5, 0, 1, queue.front(), 0, false);
        queue.erase(queue.begin());
    };
    auto lastName = [&] { return std::string(reinterpret_cast<const char*>(unit.Sent.back().Bytes.data() + 20)); };
    unit.SendCommand("CCC_READOUT_REC_RD", 5, 0, 1, "R_1.srb", false);
    ASSERT_EQ(unit.Sent.size(), 1u);
    EXPECT_TRUE(Feed(MakeAnswer(5, 0, 1, Bytes("eins"))));
    ASSERT_EQ(unit.Sent.size(), 2u);
    EXPECT_EQ(lastName(), "R_2.srb");
    EXPECT_TRUE(unit.WaitForAnswer());
    // A refused file: the queue goes on once the loop runs what is due now.
    EXPECT_FALSE(Feed(MakeNak(5, 1, 2, "Datei nicht gefunden")));
    EXPECT_EQ(unit.Sent.size(), 2u);
    loop.RunPending();
    ASSERT_EQ(unit.Sent.size(), 3u);
    EXPECT_EQ(lastName(), "R_3.srb");
    EXPECT_TRUE(Feed(MakeAnswer(5, 0, 1, Bytes("drei"))));
    ASSERT_EQ(unit.Sent.size(), 4u);
    EXPECT_EQ(lastName(), "R_4.srb");
    EXPECT_EQ(ReadFile(dir / "Recorder" / "R_3.srb"), "drei");
    // Anything else a handler queues keeps the timer's pace.
    unit.MassDownload = [&](TSender) { unit.SendCommandResume("Lua", 6, 1, 0, "x", 0, true); };
    EXPECT_TRUE(Feed(MakeAnswer(5, 0, 1, Bytes("vier"))));
    EXPECT_EQ(unit.Sent.size(), 4u);
    EXPECT_EQ(unit.CountSendLst(), 1u);
}

// A download starts and ends without a tick of the timer (the loop's clock never moves here): its
// first file, asked for while nothing is awaited, leaves at once, and the list asked for when its
// last file came into a file of its own leaves as soon as that answer is handled. A file asked for
// while an answer is awaited waits for that answer.
TEST_F(EvaluateTest, ADownloadStartsAndEndsWithoutWaitingForTheTimer)
{
    WithMessages();
    const fs::path rec = dir / "Recorder";
    fs::create_directories(rec);
    std::vector<std::string> queue = {"R_2.srb"};
    unit.MassDownload = [&](TSender) {
        if (queue.empty()) return unit.SendCommand("CCC_READOUT_REC_LS", 5, 0, 0);
        unit.SendCommandResume("CCC_READOUT_REC_RD", 5, 0, 1, queue.front(), 0, false);
        queue.erase(queue.begin());
    };
    const auto lastName = [&] { return std::string(reinterpret_cast<const char*>(unit.Sent.back().Bytes.data() + 20)); };
    // each file's answer as the link hands over a large one: its payload in a file
    const auto arrives = [&](std::string_view body) {
        std::string path;
        const int fd = TAnswerFile::Create(rec.string(), path);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(TAnswerFile::Append(fd, Bytes(body)));
        ::close(fd);
        TAnswerFile payload(path, body.size(), false);
        const TBytes frame = MakeAnswer(5, 0, 1, Bytes(body));
        EXPECT_TRUE(unit.EvaluateAnswerFile(TByteSpan(frame).first(CCcciHeadSize), payload));
    };

    unit.SendCommand("CCC_READOUT_EVT_LS", 5, 0, 16);
    ASSERT_EQ(unit.Sent.size(), 1u);
    unit.SendCommandResume("CCC_READOUT_REC_RD", 5, 0, 1, "R_1.srb", 0, false);
    EXPECT_EQ(unit.Sent.size(), 1u) << "the list's answer is awaited";
    EXPECT_TRUE(Feed(MakeAnswer(5, 0, 16, Bytes("EV_1.sre;1;2\r\n"))));
    ASSERT_EQ(unit.Sent.size(), 2u);
    EXPECT_EQ(lastName(), "R_1.srb");

    arrives("eins");
    ASSERT_EQ(unit.Sent.size(), 3u);
    EXPECT_EQ(lastName(), "R_2.srb");
    arrives("zwei");
    ASSERT_EQ(unit.Sent.size(), 4u);
    EXPECT_EQ(unit.SentCmds().back(), (TCmdEvaluate{5, 0, 0}));
    EXPECT_TRUE(unit.WaitForAnswer());
    EXPECT_EQ(ReadFile(rec / "R_2.srb"), "zwei");

    // Once idle, the first file of the next download leaves at once too.
    queue = {};
    EXPECT_TRUE(Feed(MakeAnswer(5, 0, 0)));
    unit.SendCommandResume("CCC_READOUT_REC_RD", 5, 0, 1, "R_3.srb", 2, false);
    ASSERT_EQ(unit.Sent.size(), 5u);
    EXPECT_EQ(lastName(), "R_3.srb");
}

// A queued file that arrived is written only after the next request has left, so that the disk's
// work runs beside the device's; its result is there when the queue asks for it, a failed write is
// still a failure, and the request that left during the answer's handling is awaited (nothing
// else goes out before its answer).
TEST_F(EvaluateTest, AQueuedFileIsWrittenAfterTheNextRequestLeft)
{
    WithMessages();
    const fs::path rec = dir / "Recorder";
    std::vector<std::string> queue = {"R_2.srb", "R_3.srb"};
    std::vector<std::optional<uint64_t>> stored;
    std::vector<bool> arrivedOnDiskAtNextRequest;
    std::string arrivedName;
    unit.OnSent = [&](const TBytes&) {
        if (!arrivedName.empty()) arrivedOnDiskAtNextRequest.push_back(fs::exists(rec / arrivedName));
    };
    unit.MassDownload = [&](TSender) {
        arrivedName = unit.FileName();
        if (!queue.empty()) {
            unit.SendCommandResume("CCC_READOUT_REC_RD", 5, 0, 1, queue.front(), 0, false);
            queue.erase(queue.begin());
        } else {
            // the end: the list is asked for again, as the record view does
            unit.SendCommand("CCC_READOUT_REC_LS", 5, 0, 0);
        }
        stored.push_back(unit.TakeStoredBytes());
        arrivedName.clear();
    };
    unit.SendCommand("CCC_READOUT_REC_RD", 5, 0, 1, "R_1.srb", false);
    EXPECT_TRUE(Feed(MakeAnswer(5, 0, 1, Bytes("eins"))));
    EXPECT_EQ(ReadFile(rec / "R_1.srb"), "eins");
    ASSERT_EQ(unit.Sent.size(), 2u);
    EXPECT_TRUE(unit.WaitForAnswer());
    // The second file cannot be written: a file stands where the folder should be.
    fs::remove_all(rec);
    std::ofstream(rec) << "blocker";
    EXPECT_TRUE(Feed(MakeAnswer(5, 0, 1, Bytes("zwei"))));
    ASSERT_EQ(unit.Sent.size(), 3u);
    EXPECT_TRUE(unit.WaitForAnswer());
    fs::remove(rec);
    EXPECT_TRUE(Feed(MakeAnswer(5, 0, 1, Bytes("drei"))));
    EXPECT_EQ(ReadFile(rec / "R_3.srb"), "drei");
    ASSERT_EQ(unit.Sent.size(), 4u);
    EXPECT_EQ(unit.SentCmds().back(), (TCmdEvaluate{5, 0, 0}));
    // The list request left during the answer's handling: its answer is awaited.
    EXPECT_TRUE(unit.WaitForAnswer());
    unit.SendCommand("CCC_IDENTIFY_BASIC", 2, 0, 0);
    EXPECT_EQ(unit.Sent.size(), 4u);
    EXPECT_EQ(arrivedOnDiskAtNextRequest, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(stored, (std::vector<std::optional<uint64_t>>{4, std::nullopt, 4}));
    EXPECT_TRUE(unit.Logged("Cannot write " + (rec / "R_2.srb").string()));
    EXPECT_EQ(shown.size(), 1u);
}

// A record folder that cannot be written (here a file stands where it should be) loses the
// downloads: the window hears it once, naming the folder, not only the log; the queue goes on.
TEST_F(EvaluateTest, ADownloadThatCannotBeStoredIsSaidOnceNamingTheFolder)
{
    WithMessages();
    {
        std::ofstream blocker(dir / "Recorder");
        blocker << "a file where the folder should be";
    }
    std::vector<std::string> queue = {"R_2.srb", "R_3.srb"};
    unit.MassDownload = [&](TSender) {
        if (queue.empty()) return;
        unit.SendCommandResume("CCC_READOUT_REC_RD", 5, 0, 1, queue.front(), 0, false);
        queue.erase(queue.begin());
    };
    unit.SendCommand("CCC_READOUT_REC_RD", 5, 0, 1, "R_1.srb", false);
    for (const char* body : {"eins", "zwei", "drei"}) EXPECT_TRUE(Feed(MakeAnswer(5, 0, 1, Bytes(body))));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Type, mtError);
    EXPECT_EQ(shown[0].Text.rfind("Die Datei R_1.srb kann nicht gespeichert werden: " + (dir / "Recorder").string() +
                                      " ist kein Ordner.",
                                  0),
              0u)
        << shown[0].Text;
    EXPECT_TRUE(unit.Logged("Cannot write " + (dir / "Recorder" / "R_3.srb").string()));
    EXPECT_TRUE(queue.empty()) << "every file of the queue was asked for";
}

// A downloaded file that cannot be stored is told with its cause, each on a real file system: a full
// disk is no room (and counts as such in the queue's result), a folder at the file's name is not a
// file, a read-only disk is one; none of them is told as a folder without write permission.
TEST_F(EvaluateTest, AStoreThatFailsNamesItsCause)
{
    struct TCase {
        const char* What;
        std::function<void(const fs::path& rec)> Prepare;
        std::string Cause;  // after the file name
        bool NoRoom;
    };
    test::TSmallDisk disk(64u << 10);
    if (!disk.Ok()) GTEST_SKIP() << disk.Why();
    const fs::path rec = disk.Dir() / "Recorder";
    const TCase cases[] = {
        {"full disk", [](const fs::path&) {}, "im Ordner " + rec.string() + ": kein Platz mehr auf dem Datenträger (", true},
        {"folder at the name", [](const fs::path& r) { fs::create_directories(r / "R_1.srb" / "inside"); },
         "unter ihrem Namen steht im Ordner " + rec.string() + " ein Ordner, keine Datei.", false},
        {"read-only disk",
         [&](const fs::path& r) {
             fs::create_directories(r);
             ASSERT_EQ(::mount(nullptr, disk.Dir().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
         },
         "der Ordner " + rec.string() + " liegt auf einem schreibgeschützten Datenträger.", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        fs::remove_all(rec);
        c.Prepare(rec);
        TFakeComUnit u(loop);
        u.RecDir = rec.string() + "/";
        u.EvtDir = (dir / "Event").string() + "/";
        std::vector<std::string> texts;
        u.DisplayConnMessage = [&](const std::string& text, TMsgDlgType, TThreadedMessageCallBack, TMsgDlgButtons,
                                   TMsgDlgBtn) { texts.push_back(text); };
        u.SendCommand("CCC_READOUT_REC_RD", 5, 0, 1, "R_1.srb", false);
        // (only the full disk's file is larger than the disk)
        TBytes answer = MakeAnswer(5, 0, 1, TBytes(c.NoRoom ? 200000 : 100, 0x5A));
        u.Evaluate(answer);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rfind("Die Datei R_1.srb kann nicht gespeichert werden: " + c.Cause, 0), 0u) << texts[0];
        EXPECT_EQ(texts[0].find("lässt sich nicht schreiben"), std::string::npos) << texts[0];
        EXPECT_EQ(u.TakeNoRoom(), c.NoRoom);
        EXPECT_FALSE(fs::is_regular_file(rec / "R_1.srb"));
    }
    // A disk with room for the bytes but no free file slots: the slots are named, not the room.
    {
        test::TSmallDisk slots(4u << 20, "evalslots", 32);
        if (!slots.Ok()) GTEST_SKIP() << slots.Why();
        const fs::path r = slots.Dir() / "Recorder";
        fs::create_directories(r);
        slots.FillSlots();
        TFakeComUnit u(loop);
        u.RecDir = r.string() + "/";
        std::vector<std::string> texts;
        u.DisplayConnMessage = [&](const std::string& text, TMsgDlgType, TThreadedMessageCallBack, TMsgDlgButtons,
                                   TMsgDlgBtn) { texts.push_back(text); };
        u.SendCommand("CCC_READOUT_REC_RD", 5, 0, 1, "R_3.srb", false);
        TBytes answer = MakeAnswer(5, 0, 1, TBytes(100, 0x5A));
        u.Evaluate(answer);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find("alle Dateieinträge sind belegt"), std::string::npos) << texts[0];
        EXPECT_EQ(texts[0].find("kein Platz mehr auf dem Datenträger"), std::string::npos) << texts[0];
        EXPECT_FALSE(fs::exists(r / "R_3.srb"));
        // the queue's result line counts it as passed over for want of a file slot, not of bytes
        bool slotsShort = false;
        EXPECT_TRUE(u.TakeNoRoom(&slotsShort));
        EXPECT_TRUE(slotsShort);
    }
    // An answer streamed into its own file that the disk could not take midway: told as no room
    // (not as a broken disk), from the cause the read thread met.
    {
        TFakeComUnit u(loop);
        u.RecDir = (dir / "Recorder").string() + "/";
        std::vector<std::string> texts;
        u.DisplayConnMessage = [&](const std::string& text, TMsgDlgType, TThreadedMessageCallBack, TMsgDlgButtons,
                                   TMsgDlgBtn) { texts.push_back(text); };
        std::string path;
        const int fd = TAnswerFile::Create((dir / "Recorder").string(), path);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(TAnswerFile::Append(fd, Bytes("part")));
        ::close(fd);
        TAnswerFile payload(path, 4, true, false, ENOSPC);
        u.SendCommand("CCC_READOUT_REC_RD", 5, 0, 1, "R_2.srb", false);
        const TBytes frame = MakeAnswer(5, 0, 1, TBytes(4, 0x5A));
        u.EvaluateAnswerFile(TByteSpan(frame).first(CCcciHeadSize), payload);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rfind("Die Datei R_2.srb kann nicht gespeichert werden: im Ordner " +
                                     (dir / "Recorder").string() + ": kein Platz mehr auf dem Datenträger (",
                                 0),
                  0u)
            << texts[0];
        EXPECT_TRUE(u.TakeNoRoom());
        EXPECT_FALSE(fs::exists(dir / "Recorder" / "R_2.srb"));
    }
    // No write permission (root passes any mode bits: the words alone).
    EXPECT_EQ(DownloadFailureText((dir / "Recorder" / "R_1.srb").string(), EACCES),
              "Die Datei R_1.srb kann nicht gespeichert werden: in den Ordner " + (dir / "Recorder").string() +
                  " lässt sich nicht schreiben (keine Schreibrechte). Heruntergeladene Dateien gehen verloren, bis das "
                  "behoben ist.");
}

// The record folder is made once per download, not looked for at each file: one removed between
// two files (by the user, a clean-up) is made again, and every later file still lands whole.
TEST_F(EvaluateTest, ARecordFolderRemovedDuringADownloadIsMadeAgain)
{
    WithMessages();
    std::vector<std::string> queue = {"R_2.srb", "R_3.srb", "R_4.srb"};
    std::vector<std::optional<uint64_t>> stored;
    unit.MassDownload = [&](TSender) {
        stored.push_back(unit.TakeStoredBytes());
        if (queue.empty()) return;
        unit.SendCommandResume("CCC_READOUT_REC_RD", 5, 0, 1, queue.front(), 0, false);
        queue.erase(queue.begin());
    };
    const fs::path rec = dir / "Recorder";
    unit.SendCommand("CCC_READOUT_REC_RD", 5, 0, 1, "R_1.srb", false);
    EXPECT_TRUE(Feed(MakeAnswer(5, 0, 1, Bytes("eins"))));
    EXPECT_EQ(ReadFile(rec / "R_1.srb"), "eins");
    fs::remove_all(rec);
    EXPECT_TRUE(Feed(MakeAnswer(5, 0, 1, Bytes("zwei"))));
    // a new folder in its place, and then one gone with the folders above it
    fs::remove_all(rec);
    fs::create_directories(rec);
    EXPECT_TRUE(Feed(MakeAnswer(5, 0, 1, Bytes("drei"))));
    fs::remove_all(dir);
    EXPECT_TRUE(Feed(MakeAnswer(5, 0, 1, Bytes("vier"))));
    EXPECT_FALSE(fs::exists(rec / "R_1.srb"));
    EXPECT_FALSE(fs::exists(rec / "R_2.srb"));
    EXPECT_FALSE(fs::exists(rec / "R_3.srb"));
    EXPECT_EQ(ReadFile(rec / "R_4.srb"), "vier");
    fs::remove_all(rec);
    unit.MassDownload = nullptr;
    std::vector<std::string> recs;
    unit.RecToTable = [&](TSender, const std::string& fn) { recs.push_back(fn); };
    unit.SendCommand("CCC_READOUT_REC_RD", 5, 0, 1, "R_5.srb", false);
    EXPECT_TRUE(Feed(MakeAnswer(5, 0, 1, Bytes("fuenf"))));
    EXPECT_EQ(ReadFile(rec / "R_5.srb"), "fuenf");
    EXPECT_EQ(recs.size(), 1u);
    EXPECT_EQ(stored, (std::vector<std::optional<uint64_t>>{4, 4, 4, 4}));
    EXPECT_TRUE(shown.empty()) << shown[0].Text;
}

// A download's listing of its folders: a name the folder held is asked of the disk, a name it did
// not hold is absent without a question, and a name asked for before (the same file twice in one
// queue) is asked of the disk again, so a copy the download itself made is seen.
TEST(FolderListing, AnswersAsTheDiskDidAtTheFirstQuestionAndAsksAgainForANameAskedBefore)
{
    TempDir d;
    test::WriteFile(d.dir / "old", "12345");
    fs::create_directories(d.dir / "sub");
    const std::string missing = (d.dir / "later").string();
    TFolderListing listing;
    struct TAsk {
        std::string Path;
        std::string PutBefore;  // written into Path just before the question ("" none)
        std::optional<uint64_t> Want;
    };
    const std::vector<TAsk> asks = {
        {d / "old", "", 5},
        {d / "sub", "", std::nullopt},
        // came after the folder was read: not seen at its first question, seen at its second
        {d / "new", "1234", std::nullopt},
        {d / "new", "", 4},
        // a folder not made yet holds nothing; a name asked in it once is asked of the disk later
        {missing + "/a", "", std::nullopt},
        {missing + "/a", "abc", 3},
        {missing + "/b", "ab", std::nullopt},
        // no name to look up: the disk is asked
        {d / "old/", "", std::nullopt},
        {"old", "", std::nullopt},
    };
    for (size_t i = 0; i < asks.size(); ++i) {
        const TAsk& a = asks[i];
        if (!a.PutBefore.empty()) test::PutFile(a.Path, a.PutBefore);
        EXPECT_EQ(listing.RegularFileBytes(a.Path), a.Want) << i << ": " << a.Path;
    }
    listing.Forget();
    EXPECT_EQ(listing.RegularFileBytes(missing + "/b"), 2u) << "a new download reads the folder again";
}

// A folder the user may not read is asked file by file (root reads any: run as a plain user).
TEST(FolderListing, AFolderThatCannotBeReadIsAskedFileByFile)
{
    MV_AS_PLAIN_USER();
    TempDir d;
    const fs::path closed = d.dir / "closed";
    test::PutFile(closed / "x", "xy");
    fs::permissions(closed, fs::perms::owner_write | fs::perms::owner_exec);
    TFolderListing other;
    EXPECT_EQ(other.RegularFileBytes((closed / "x").string()), 2u);
    EXPECT_EQ(other.RegularFileBytes((closed / "y").string()), std::nullopt);
}

TEST_F(EvaluateTest, DeviceFileNamesNeverChooseAPath)
{
    std::vector<std::string> recs;
    unit.RecToTable = [&](TSender, const std::string& fn) { recs.push_back(fn); };
    for (const char* bad : {"", "/data/", "..", "a/..", "x:.", "a\\..\\..\\evil", "tab\tname", "nl\nname"}) {
        SCOPED_TRACE(bad);
        unit.SetFileName(bad);
        EXPECT_TRUE(Feed(MakeAnswer(5, 0, 1, Bytes("evil"))));
    }
    EXPECT_TRUE(recs.empty());
    EXPECT_FALSE(fs::exists(dir / "evil"));
    EXPECT_TRUE(unit.Logged("Refused device file name"));
}

TEST_F(EvaluateTest, SafeJoinDeviceNameTable)
{
    struct TCase {
        const char* Folder;
        const char* Name;
        const char* Expected;
    } cases[] = {
        {"/d/rec/", "R_1.srb", "/d/rec/R_1.srb"},
        {"/d/rec", "R_1.srb", "/d/rec/R_1.srb"},
        {"/d/rec/", "...", "/d/rec/..."},
        {"/d/rec/", "..", ""},
        {"/d/rec/", ".", ""},
        {"/d/rec/", "", ""},
        {"/d/rec/", "a/b", ""},
        {"/d/rec/", "a\\b", ""},
        {"/d/rec/", "c:x", ""},
        {"/d/rec/", "x\x7f", ""},
        {"", "R_1.srb", ""},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        EXPECT_EQ(SafeJoinDeviceName(tc.Folder, tc.Name), tc.Expected);
    }
    EXPECT_EQ(ExtractUnixFileName("flashdrive0/data/ccci/scratchpad/xml-versions.txt"), "xml-versions.txt");
    EXPECT_EQ(ExtractUnixFilePath("flashdrive0/data/ccci/scratchpad/xml-versions.txt"),
              "flashdrive0/data/ccci/scratchpad/");
    EXPECT_EQ(ExtractUnixFileName("plain.txt"), "plain.txt");
    EXPECT_EQ(ExtractUnixFilePath("plain.txt"), "");
}

TEST_F(EvaluateTest, ReadoutListsPictureAndDeviceLog)
{
    TBytes list, image;
    std::vector<std::string> opened;
    unit.RecOverview = [&](TSender, const TBytes& b) { list = b; };
    unit.SetNewDisplayImage = [&](TSender, const TBytes& b) { image = b; };
    unit.Shell().OpenFile = [&](const std::string& f) { opened.push_back(f); };
    EXPECT_TRUE(Feed(MakeAnswer(5, 0, 0, Bytes("a.srb\nb.srb\n"))));
    EXPECT_EQ(list, Bytes("a.srb\nb.srb\n"));
    EXPECT_TRUE(Feed(MakeAnswer(5, 0, 33, Bytes("\x89PNG"))));
    EXPECT_EQ(image, Bytes("\x89PNG"));
    EXPECT_TRUE(Feed(MakeAnswer(5, 0, 35, Bytes("secure log"))));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(fs::path(opened[0]), dir / "tmp" / "DlogSecure.log");
    EXPECT_EQ(ReadFile(opened[0]), "secure log");
}

TEST_F(EvaluateTest, ListsByFtpComeFromTheDevicePath)
{
    struct TFakeFtp : TComFtp {
        std::vector<std::string> Asked;
        bool GetFile(const std::string& p, TBytes& out) override
        {
            Asked.push_back(p);
            out = Bytes("by ftp");
            return true;
        }
        bool GetFile(const std::string&, const std::string&, bool) override { return false; }
        bool SendFile(const std::string&, const std::string&) override { return false; }
    };
    auto ftp = std::make_unique<TFakeFtp>();
    auto* f = ftp.get();
    unit.SetFTPClient(std::move(ftp));
    unit.SetUseFTP(true);
    TBytes list;
    unit.EvtOverview = [&](TSender, const TBytes& b) { list = b; };
    TBytes path = Bytes("/ramdrive0/ccci/evt.lst");
    path.push_back(0);
    EXPECT_TRUE(Feed(MakeAnswer(5, 0, 16, path)));
    EXPECT_EQ(f->Asked, std::vector<std::string>{"/ramdrive0/ccci/evt.lst"});
    EXPECT_EQ(list, Bytes("by ftp"));
}

TEST_F(EvaluateTest, ScratchpadAnswers)
{
    // Status file: the one-shot callback gets the stored file once.
    std::vector<std::string> got;
    unit.ScratchPadCallBack = [&](const std::string& fn) {
        got.push_back(fn);
        return true;
    };
    unit.SetScratchpadJob(spStatus);
    EXPECT_TRUE(Feed(MakeAnswer(7, 0, 1, Bytes("ok=1"))));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(fs::path(got[0]), dir / "tmp" / "4711_status.txt");
    EXPECT_EQ(ReadFile(got[0]), "ok=1");
    EXPECT_FALSE(unit.ScratchPadCallBack);
    EXPECT_EQ(unit.ScratchpadJob(), spNone);

    // Packet capture: stored under its list name and deleted on the device when the callback agrees.
    unit.ScratchpadFleLst() = {"cap1.pcap"};
    unit.SetScratchpadJob(spPCAP);
    unit.ScratchPadCallBack = [&](const std::string& fn) {
        got.push_back(fn);
        return true;
    };
    EXPECT_TRUE(Feed(MakeAnswer(7, 0, 1, Bytes("pcapdata"))));
    EXPECT_EQ(fs::path(got.back()), dir / "tmp" / "cap1.pcap");
    EXPECT_EQ(unit.SentCmds().back(), (TCmdEvaluate{7, 0, 3}));
    EXPECT_TRUE(unit.ScratchpadFleLst().empty());

    // A capture name that would leave the folder is not stored and not deleted.
    const size_t sent = unit.Sent.size();
    unit.ScratchpadFleLst() = {"../../cap.pcap"};
    unit.SetScratchpadJob(spPCAP);
    EXPECT_TRUE(Feed(MakeAnswer(7, 0, 1, Bytes("x"))));
    EXPECT_EQ(unit.Sent.size(), sent);

    // Written file acknowledged.
    std::vector<bool> next;
    unit.SendCCCIFileNext = [&](TSender, bool nak) { next.push_back(nak); };
    EXPECT_TRUE(Feed(MakeAnswer(7, 0, 2)));
    EXPECT_EQ(next, std::vector<bool>{false});

    // Device log fetched through the scratchpad is opened.
    std::vector<std::string> opened;
    unit.Shell().OpenFile = [&](const std::string& f) { opened.push_back(f); };
    unit.SetScratchpadJob(spGetLog);
    EXPECT_TRUE(Feed(MakeAnswer(7, 0, 1, Bytes("log"))));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(fs::path(opened[0]), dir / "tmp" / "Dlog.log");
}

TEST_F(EvaluateTest, DictionaryFromScratchpadStoredAndReported)
{
    std::vector<std::pair<std::string, int>> files;
    int done = 0;
    unit.OnNewXMLFile = [&](TSender, const std::string& fn, int32_t t) { files.push_back({fn, t}); };
    unit.OnConnDone = [&](TSender, bool ok) { done += ok; };
    unit.ScratchpadFleLst() = {"MappingDB.gz", "other.gz"};
    unit.SetScratchpadJob(spXML);
    TBytes packed;
    const TBytes db = MakeMessDB((dir / "made.db").string(), 12);
    ASSERT_TRUE(ZipBytes(db, packed));
    EXPECT_TRUE(Feed(MakeAnswer(7, 0, 1, packed)));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(fs::path(files[0].first), dir / "ini" / "MappingDB.db");
    EXPECT_EQ(files[0].second, 2);
    // what is installed is the program's copy of the delivered rows
    auto copy = TMessClass::Create<TMessClassNova>(files[0].first, mviU2, laDE);
    EXPECT_EQ(copy->Version(), 12);
    EXPECT_EQ(copy->GetMessRec(100u).Short, "u_l1");
    // The next file is requested by name.
    EXPECT_EQ(unit.SentCmds().back(), (TCmdEvaluate{7, 0, 1}));
    EXPECT_EQ(unit.ScratchpadJob(), spXML);
    EXPECT_TRUE(Feed(MakeAnswer(7, 0, 1, packed)));
    EXPECT_EQ(files.size(), 1u);
    EXPECT_TRUE(fs::exists(dir / "ini" / "other.db"));
    EXPECT_EQ(done, 1);
}

TEST_F(EvaluateTest, FileStreamReportGoesToTheWindowLog)
{
    EXPECT_TRUE(Feed(MakeAnswer(10, 0, 5, Bytes("Kopiere Datei 3/7"))));
    bool found = false;
    for (const auto& [line, memo] : unit.Log)
        if (line == "Kopiere Datei 3/7") found = memo;
    EXPECT_TRUE(found);
    EXPECT_TRUE(unit.Logged("FS: StreamPos: 20, sz: 17"));
}

TEST_F(EvaluateTest, GzipRoundTripAndDamagedInput)
{
    TBytes in(100000);
    for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i % 251);
    TBytes packed, back;
    ASSERT_TRUE(ZipBytes(in, packed));
    EXPECT_EQ(packed[0], 0x1F);
    EXPECT_EQ(packed[1], 0x8B);
    ASSERT_TRUE(UnZipBytes(packed, back));
    EXPECT_EQ(back, in);
    TBytes cut(packed.begin(), packed.begin() + static_cast<ptrdiff_t>(packed.size() / 2));
    EXPECT_FALSE(UnZipBytes(cut, back));
    EXPECT_FALSE(UnZipBytes(packed, back, 1000));  // above the cap
    EXPECT_FALSE(UnZipBytes(Bytes("not gzip"), back));
}

TEST_F(EvaluateTest, FailedFtpFetchIsReportedNotTakenAsDone)
{
    struct TFailingFtp : TComFtp {
        bool GetFile(const std::string&, TBytes&) override { return false; }
        bool GetFile(const std::string&, const std::string&, bool) override { return false; }
        bool SendFile(const std::string&, const std::string&) override { return false; }
        std::string LastError() const override { return "550 No such file"; }
    };
    unit.SetFTPClient(std::make_unique<TFailingFtp>());
    unit.SetUseFTP(true);
    int stopped = 0, callbacks = 0;
    unit.StopWork = [&] { ++stopped; };
    unit.RecToTable = [&](TSender, const std::string&) { ++callbacks; };
    unit.RecOverview = [&](TSender, const TBytes&) { ++callbacks; };
    unit.OnNewXMLFile = [&](TSender, const std::string&, int32_t) { ++callbacks; };
    TBytes path = Bytes("/ramdrive0/ccci/x");
    path.push_back(0);
    unit.SetFileName("R_9.srb");
    EXPECT_TRUE(Feed(MakeAnswer(5, 0, 1, path)));
    EXPECT_TRUE(Feed(MakeAnswer(5, 0, 0, path)));
    EXPECT_TRUE(Feed(MakeAnswer(3, 0, 1, path)));
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(stopped, 3);
    EXPECT_TRUE(unit.Logged("550 No such file"));
    // A queued download goes on with its next file.
    int mass = 0;
    unit.MassDownload = [&](TSender) { ++mass; };
    EXPECT_TRUE(Feed(MakeAnswer(5, 0, 1, path)));
    EXPECT_EQ(mass, 1);
    // An upload that failed is no written parameter set.
    std::vector<bool> para;
    unit.SendParaDone = [&](TSender, bool ok) { para.push_back(ok); };
    std::ofstream(dir / "p.xml") << "<p/>";
    unit.SendCommandFile("CCC_SETUP_WR", 3, 1, 3, (dir / "p.xml").string());
    unit.SendNxtCommand();
    EXPECT_EQ(para, std::vector<bool>{false});
    EXPECT_TRUE(unit.SentCmds().empty() || std::get<0>(unit.SentCmds().back()) != 3);
}

// A link planted in the station folder at the record file's name is never written through, for
// answers of any size and for a resumed download: a whole answer replaces the link by the file, a
// resume does not take a link for the local part (nothing is written, the work ends), and a second
// name of another file (a hard link) is continued as a new file of its own. The files the links
// lead to stay as they were; a dangling link's target is never created.
TEST_F(EvaluateTest, LinksAtTheRecordFileNameAreReplacedNeverFollowed)
{
    std::vector<std::string> recs;
    unit.RecToTable = [&](TSender, const std::string& fn) { recs.push_back(fn); };
    int stopped = 0;
    unit.StopWork = [&] { ++stopped; };
    fs::create_directories(dir / "Recorder");
    const fs::path victim = dir / "victim", missing = dir / "missing", target = dir / "Recorder" / "R_1.srb";
    struct TCase {
        const char* What;
        int Link;          // 0 a link to the victim, 1 dangling, 2 a hard link to the victim
        uint32_t Resume;   // position the download continues from (0: whole)
        const char* Want;  // the record file afterwards; nullptr: still the planted link
    } cases[] = {
        {"whole answer, link", 0, 0, "whole"},
        {"whole answer, dangling link", 1, 0, "whole"},
        {"whole answer, hard link", 2, 0, "whole"},
        {"resumed, link", 0, 8, nullptr},
        {"resumed, dangling link", 1, 8, nullptr},
        {"resumed, hard link", 2, 8, "precioustail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        fs::remove(target);
        fs::remove(missing);
        mv::test::WriteFile(victim, "precious");
        if (c.Link == 2)
            fs::create_hard_link(victim, target);
        else
            fs::create_symlink(c.Link == 0 ? victim : missing, target);
        if (c.Link != 2) MV_LINK_OF_ANOTHER_USER(target);
        const int before = stopped;
        if (c.Resume) {
            unit.SendCommandResume("CCC_READOUT_REC_RD", 5, 0, 1, "/data/rec/R_1.srb", c.Resume, false);
            unit.SendNxtCommand();
        } else {
            unit.SendCommand("CCC_READOUT_REC_RD", 5, 0, 1, "/data/rec/R_1.srb", false);
        }
        EXPECT_TRUE(Feed(MakeAnswer(5, 0, 1, Bytes(c.Resume ? "tail" : "whole"))));
        EXPECT_EQ(ReadFile(victim), "precious");
        EXPECT_FALSE(fs::exists(fs::symlink_status(missing)));
        if (c.Want) {
            EXPECT_FALSE(fs::is_symlink(target));
            EXPECT_EQ(ReadFile(target), c.Want);
        } else {
            EXPECT_TRUE(fs::is_symlink(target));
            EXPECT_EQ(stopped, before + 1);
        }
    }
}

// A large answer kept in a file of its own goes into place the same way: a link at the target is
// replaced by a whole answer and refused as the local part of a continued one.
TEST_F(EvaluateTest, LargeAnswerFilesReplaceLinksAtTheTarget)
{
    fs::create_directories(dir / "Recorder");
    const fs::path victim = dir / "victim", target = dir / "Recorder" / "R_1.srb";
    for (const bool append : {true, false}) {
        SCOPED_TRACE(append ? "continued" : "whole");
        fs::remove(target);
        mv::test::WriteFile(victim, "precious");
        fs::create_symlink(victim, target);
        MV_LINK_OF_ANOTHER_USER(target);
        std::string path;
        const int fd = TAnswerFile::Create((dir / "Recorder").string(), path);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(TAnswerFile::Append(fd, Bytes("answer")));
        ::close(fd);
        TAnswerFile answer(path, 6, false);
        EXPECT_EQ(append ? answer.AppendTo(target.string(), 0) : answer.MoveTo(target.string()), !append);
        EXPECT_EQ(ReadFile(victim), "precious");
        EXPECT_EQ(fs::is_symlink(target), append);
        if (!append) {
            EXPECT_EQ(ReadFile(target), "answer");
        }
    }
}

// A downloaded file that replaces an earlier one keeps that file's mode (one the user made private
// stays private).
TEST_F(EvaluateTest, AReplacedDownloadKeepsTheModeOfTheFileItReplaces)
{
    fs::create_directories(dir / "Recorder");
    const fs::path target = dir / "Recorder" / "R_1.srb";
    for (const unsigned had : {0600u, 0640u}) {
        SCOPED_TRACE(had);
        mv::test::WriteFile(target, "earlier");
        ASSERT_EQ(::chmod(target.c_str(), had), 0);
        std::string path;
        const int fd = TAnswerFile::Create((dir / "Recorder").string(), path);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(TAnswerFile::Append(fd, Bytes("answer")));
        ::close(fd);
        TAnswerFile answer(path, 6, false);
        ASSERT_TRUE(answer.MoveTo(target.string()));
        EXPECT_EQ(ReadFile(target), "answer");
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, had);
    }
}

// The program killed during a download leaves the new file of the record it wrote and its answer
// file: the first connection after the next start takes both once their writers are gone, however
// soon after the kill.
TEST_F(EvaluateTest, AKilledDownloadsFilesGoAtTheNextConnection)
{
    unit.DataDir = (dir / "data").string() + "/";
    const fs::path rec = dir / "data" / "4711" / "Recorder";
    fs::create_directories(rec);
    mv::test::WriteFile(rec / "R_1.srb", "earlier");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        TNewFile f((rec / "R_1.srb").string());
        std::string path;
        const int fd = CreateAnswerFile(rec.string(), path);
        if (!f.Write("half a record") || fd < 0 || ::write(fd, "half an answer", 14) != 14) ::_exit(1);
        ::raise(SIGKILL);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(st));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(rec)) left.push_back(e.path().filename().string());
    ASSERT_EQ(left.size(), 3u);
    unit.SetDataFolders();
    left.clear();
    for (const auto& e : fs::directory_iterator(rec)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"R_1.srb"});
    EXPECT_EQ(ReadFile(rec / "R_1.srb"), "earlier");
}
