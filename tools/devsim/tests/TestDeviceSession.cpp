// The unit against the simulator on loopback: session start by transport and version,
// identification, the connection reported ready once, the heartbeat rule, and the end of a
// connection (device gone, broken frame sizes).
#include "LinkHarness.h"

#include <gtest/gtest.h>

using namespace mv;
using namespace mv::test;
using namespace mv::devsim;

namespace {

// One simulated program end: an event loop, the log of what the window was told, and the unit
// between them. The unit holds a reference to the loop and reports into win, so both must outlive
// it.
struct Link {
    TMvManualLoop loop;
    TWindowLog win;
    std::unique_ptr<TTCPComUnit> unit;

    using TMake = std::function<std::unique_ptr<TTCPComUnit>(TMvEventLoop&)>;
    // Without a factory the plain unit is made; a test passes one to run a derived unit through
    // the same steps. The main loop is set first, so it is already in place while the unit is
    // constructed and bound to the window.
    explicit Link(const TMake& make = nullptr)
    {
        MvSetMainLoop(&loop);
        unit = make ? make(loop) : std::make_unique<TTCPComUnit>(loop);
        BindWindow(*unit, win);
    }
    ~Link()
    {
        // The unit goes first, while the main loop is still set and win still exists, so nothing
        // it does on its way out meets a missing loop or window.
        unit.reset();
        MvSetMainLoop(nullptr);
    }
    // Returns with the TCP connection up but the session not yet opened; that needs the loop to be
    // pumped, see WaitReady. A failed ASSERT leaves only this method and the calling test runs on,
    // so the tests check WaitReady or a message next.
    void Connect(const std::string& host, uint16_t port, TIpVer v = ipverV4)
    {
        unit->SetIPVersion(v);
        unit->SetIPAndPort(host, port);
        unit->DoConnect();
        ASSERT_TRUE(unit->IsConnected());
    }
    // ConnDone counts up and is not reset here, so this is useful for the first connection only:
    // after a reconnect it would be true at once.
    bool WaitReady() { return Pump(loop, [&] { return win.ConnDone > 0; }); }
};

// The start frame at version 5, as the SSH and secured serial links send it.
class TV5Unit : public TTCPComUnit {
public:
    using TTCPComUnit::TTCPComUnit;
    std::string User = "admin", Secret = "devsim";
    uint8_t Method = 0;

protected:
    // Replaces the unit's own start. FVer is set before the command goes out, since the tests
    // expect the first request to carry version 5 already.
    void SessionStart(const std::string&) override
    {
        FVer = 5;
        SendStartCommand(Method, User, Secret);
    }
};

bool HasRequest(const TDevSim& sim, int cmd, int ext)
{
    // Looks for the exact pair anywhere in the recorded requests; order and number do not matter.
    for (const auto& r : sim.Requests())
        if (r.Cmd == cmd && r.ExtCmd == ext) return true;
    return false;
}

} // namespace

struct SessionOverTcp : ::testing::TestWithParam<std::tuple<const char*, TIpVer>> {};

TEST_P(SessionOverTcp, OpensAtVersion4IdentifiesAndReportsReadyOnce)
{
    const auto [host, ipver] = GetParam();
    TDevSimConfig cfg = SimConfig();
    cfg.BindAddress = host;
    cfg.SerialNr = 21004711;
    cfg.ArticleNr = TComUnit::CArticleTovikFirst + 99;
    // The literal is split because a hex escape takes every hex digit that follows: "\xBCd" would
    // be read as one escape, not as the byte BC and the letter d.
    cfg.Plant = "Umspannwerk S\xC3\xBC" "d";  // UTF-8; the device speaks Windows-1252
    TDevSim sim(cfg);
    std::string err;
    // A machine without this loopback address (IPv6 may be switched off) skips the case instead of
    // failing it.
    if (!sim.Start(err)) GTEST_SKIP() << "no " << host << " here: " << err;

    Link l;
    l.unit->SetProgUser("tester");
    l.Connect(host, sim.Port(), ipver);
    ASSERT_TRUE(l.WaitReady());
    // Pumped on after the first report, so that a second one or a late message would show in the
    // counts below.
    PumpFor(l.loop, 2000);

    const auto req = sim.Requests();
    ASSERT_GE(req.size(), 3u);
    EXPECT_EQ(req[0].Cmd, 1);  // "CCC_SESSION_STR_ADV" at version 4
    EXPECT_EQ(req[0].Priv, 1);
    EXPECT_EQ(req[0].ExtCmd, 2);
    EXPECT_EQ(req[0].Ver, 4);
    EXPECT_EQ(req[1].Cmd, 2);  // "CCC_IDENTIFY_ALL"
    EXPECT_EQ(req[1].ExtCmd, 1);
    EXPECT_EQ(req[2].Cmd, 6);  // the device log line

    EXPECT_EQ(l.win.ConnDone, 1);
    EXPECT_TRUE(l.win.ConnDoneOk);
    EXPECT_EQ(l.win.NewSN, 1);
    EXPECT_EQ(l.win.SN, 21004711u);
    EXPECT_EQ(l.unit->SN(), 21004711u);
    EXPECT_EQ(l.win.DevType, devtypNovaTovik);
    EXPECT_EQ(l.win.Plant, "Umspannwerk S\xC3\xBC" "d");
    EXPECT_EQ(l.win.Field, cfg.Field);
    EXPECT_EQ(l.win.Device, cfg.Device);
    ASSERT_EQ(l.win.ConTexts.size(), 1u);
    // The address is host, colon and port, and an IPv6 host stands there without square brackets.
    EXPECT_EQ(l.win.ConTexts[0], std::string(host) + ":" + std::to_string(sim.Port()) +
                                     " - Umspannwerk S\xC3\xBC" "d Abgang 3 Nova Sim (V2.2.3.0)");
    EXPECT_EQ(l.unit->Ver(), 4);
    EXPECT_TRUE(l.unit->HeartBeatDisabled());
    // On loopback both ends have the same address, so the host connected to is also the local one,
    // here and in the device log line.
    EXPECT_EQ(l.unit->LocalIP(), host);
    const auto devLog = sim.DeviceLog();
    ASSERT_EQ(devLog.size(), 1u);
    EXPECT_EQ(devLog[0], "tester, " + std::string(host));
    EXPECT_TRUE(l.win.Messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Loopback, SessionOverTcp,
                         ::testing::Values(std::make_tuple("127.0.0.1", ipverV4), std::make_tuple("::1", ipverV6)));

TEST(DeviceSession, VisibilityTwoOrMoreStartsTheSupportSession)
{
    TDevSim sim(SimConfig());
    std::string err;
    ASSERT_TRUE(sim.Start(err)) << err;
    Link l;
    // Must precede Connect, because the start frame is sent as part of opening the session. Priv
    // and ExtCmd then become 2 and 3 instead of 1 and 2.
    l.unit->SetVisibility(2);
    l.Connect("127.0.0.1", sim.Port());
    ASSERT_TRUE(l.WaitReady());
    const auto req = sim.Requests();
    ASSERT_FALSE(req.empty());
    // The unary plus promotes narrow integer fields to int, so they compare with the plain numbers
    // and print as numbers when the check fails.
    EXPECT_EQ(std::make_tuple(+req[0].Cmd, +req[0].Priv, +req[0].ExtCmd, +req[0].Ver), std::make_tuple(1, 2, 3, 4));
}

TEST(DeviceSession, StartFrameAtVersion5IsAnsweredAtVersion5)
{
    TDevSim sim(SimConfig());
    std::string err;
    ASSERT_TRUE(sim.Start(err)) << err;
    Link l([](TMvEventLoop& lp) { return std::make_unique<TV5Unit>(lp); });
    l.Connect("127.0.0.1", sim.Port());
    ASSERT_TRUE(l.WaitReady());
    const auto req = sim.Requests();
    ASSERT_FALSE(req.empty());
    EXPECT_EQ(std::make_tuple(+req[0].Cmd, +req[0].ExtCmd, +req[0].Ver, req[0].Size), std::make_tuple(1, 0, 5, 160u));
    EXPECT_EQ(l.unit->Ver(), 5);
    // Reaching ready is not enough, as a fallback to version 4 gets there too; the missing log
    // line shows that version 5 was accepted.
    EXPECT_FALSE(l.win.Logged("FallBack CCCI V4"));
    EXPECT_EQ(l.win.ConnDone, 1);
}

TEST(DeviceSession, RefusedVersion5FallsBackToVersion4)
{
    TDevSimConfig cfg = SimConfig();
    cfg.AcceptV5 = false;
    TDevSim sim(cfg);
    std::string err;
    ASSERT_TRUE(sim.Start(err)) << err;
    Link l([](TMvEventLoop& lp) { return std::make_unique<TV5Unit>(lp); });
    l.Connect("127.0.0.1", sim.Port());
    ASSERT_TRUE(l.WaitReady());
    PumpFor(l.loop, 1000);
    const auto req = sim.Requests();
    ASSERT_GE(req.size(), 3u);
    EXPECT_EQ(std::make_tuple(+req[0].Cmd, +req[0].ExtCmd, +req[0].Ver), std::make_tuple(1, 0, 5));
    // The refused start is followed by the ordinary version 4 start on its own, and the window
    // hears of it only in the log, not as a message.
    EXPECT_EQ(std::make_tuple(+req[1].Cmd, +req[1].Priv, +req[1].ExtCmd, +req[1].Ver), std::make_tuple(1, 1, 2, 4));
    EXPECT_TRUE(l.win.Logged("FallBack CCCI V4"));
    EXPECT_EQ(l.unit->Ver(), 4);
    EXPECT_EQ(l.win.ConnDone, 1);
    EXPECT_TRUE(l.win.Messages.empty());
}

TEST(DeviceSession, WrongPasswordIsRefusedWithTheDevicesText)
{
    TDevSim sim(SimConfig());
    std::string err;
    ASSERT_TRUE(sim.Start(err)) << err;
    Link l([](TMvEventLoop& lp) {
        auto u = std::make_unique<TV5Unit>(lp);
        // Set before the unit is handed over: the factory's result is a pointer to the base class,
        // which has no Secret.
        u->Secret = "wrong";
        return u;
    });
    l.Connect("127.0.0.1", sim.Port());
    ASSERT_TRUE(Pump(l.loop, [&] { return !l.win.Messages.empty(); }));
    EXPECT_EQ(l.win.Messages[0], "Anmeldung fehlgeschlagen");
    EXPECT_EQ(l.win.ConnDone, 0);
}

TEST(DeviceSession, ThirdConnectionIsRefusedWithCode120)
{
    TDevSim sim(SimConfig());
    std::string err;
    ASSERT_TRUE(sim.Start(err)) << err;
    // Both stay in scope to the end of the test and so keep their connections open while the third
    // one asks.
    Link a, b;
    a.Connect("127.0.0.1", sim.Port());
    ASSERT_TRUE(a.WaitReady());
    b.Connect("127.0.0.1", sim.Port());
    ASSERT_TRUE(b.WaitReady());
    Link c;
    c.Connect("127.0.0.1", sim.Port());
    ASSERT_TRUE(Pump(c.loop, [&] { return !c.win.Messages.empty(); }));
    EXPECT_EQ(c.win.Messages[0],
              "Es sind bereits zwei aktive Verbindungen mit dem Gerät hergestellt. Eine weitere Verbindung ist nicht "
              "möglich.");
    EXPECT_EQ(c.win.ConnDone, 0);
}

// Heartbeat only for old firmware: revision at most 13685 with record version 0.
struct HeartbeatRule : ::testing::TestWithParam<std::pair<uint32_t, bool>> {};

TEST_P(HeartbeatRule, FollowsTheFirmwareRevision)
{
    const auto [revision, beats] = GetParam();
    TDevSimConfig cfg = SimConfig();
    cfg.Revision = revision;
    TDevSim sim(cfg);
    std::string err;
    ASSERT_TRUE(sim.Start(err)) << err;
    Link l;
    l.Connect("127.0.0.1", sim.Port());
    ASSERT_TRUE(l.WaitReady());
    EXPECT_EQ(l.unit->HeartBeatDisabled(), !beats);
    PumpFor(l.loop, 25000, 50);
    // Command 2 with ExtCmd 0 is the heartbeat; the identification is also command 2 but with
    // ExtCmd 1, so it does not count here. Its absence means something only after the long pumping
    // above.
    EXPECT_EQ(HasRequest(sim, 2, 0), beats);
    EXPECT_TRUE(l.unit->IsConnected());
    EXPECT_EQ(l.win.ConnDone, 1);  // the heartbeat's answer reports nothing new
}

// 13685 and 13686 lie on the two sides of the limit. The third value has its low 24 bits at zero,
// yet gets no heartbeat.
INSTANTIATE_TEST_SUITE_P(Revisions, HeartbeatRule,
                         ::testing::Values(std::make_pair(13685u, true), std::make_pair(13686u, false),
                                           std::make_pair(0x02000000u, false)));

// ---------------------------------------------------------------------------------------------
// The end of a connection

TEST(DeviceGone, KilledSimulatorIsReportedOnce)
{
    // A process of its own, so that it can be killed without ending the test. Port 0 lets the
    // system choose a free port, which is why the real one is asked for afterwards.
    TDevSimProcess proc({"--port", "0"});
    ASSERT_NE(proc.Port(), 0);
    Link l;
    l.Connect("127.0.0.1", proc.Port());
    ASSERT_TRUE(l.WaitReady());
    proc.Kill();
    ASSERT_TRUE(Pump(l.loop, [&] { return !l.win.Messages.empty(); }));
    PumpFor(l.loop, 3000);
    EXPECT_EQ(l.win.MessageCount("Verbindungsabbruch"), 1);
    // Together with the count above: one message in all, so the loss is neither repeated nor
    // accompanied by another text.
    EXPECT_EQ(l.win.Messages.size(), 1u);
    EXPECT_EQ(l.win.ClearWork, 1);
    EXPECT_FALSE(l.unit->IsConnected());
    EXPECT_FALSE(l.unit->IsTimerActive());
}

struct BrokenFrameSize : ::testing::TestWithParam<uint32_t> {};

TEST_P(BrokenFrameSize, EndsTheConnectionCleanly)
{
    TDevSim sim(SimConfig());
    std::string err;
    ASSERT_TRUE(sim.Start(err)) << err;
    Link l;
    l.Connect("127.0.0.1", sim.Port());
    ASSERT_TRUE(l.WaitReady());
    ccc_head_t h{};
    h.Cmd = 5;
    h.size = GetParam();
    // Only the header is sent, with no body after it.
    sim.SendRaw(RecBytes(h));
    ASSERT_TRUE(Pump(l.loop, [&] { return !l.win.Messages.empty(); }));
    PumpFor(l.loop, 2000);
    EXPECT_EQ(l.win.MessageCount("Verbindungsabbruch"), 1);
    EXPECT_FALSE(l.unit->IsConnected());
    EXPECT_TRUE(l.win.Logged("Invalid frame from the device"));
    // The simulator notices the closing in its own time, so its count is polled rather than
    // checked once.
    EXPECT_TRUE(Pump(l.loop, [&] { return sim.ConnectionCount() == 0; }));
}

// With 1000000000 a unit that waited for the announced bytes would never report the end, and the
// test would fail at its first Pump.
INSTANTIATE_TEST_SUITE_P(Sizes, BrokenFrameSize, ::testing::Values(0u, 19u, 1000000000u));

TEST(DeviceGone, ShutdownClosesWithoutAReport)
{
    TDevSim sim(SimConfig());
    std::string err;
    ASSERT_TRUE(sim.Start(err)) << err;
    Link l;
    l.Connect("127.0.0.1", sim.Port());
    ASSERT_TRUE(l.WaitReady());
    int done = 0;
    l.unit->ShutDown([&](TSender) { ++done; });
    ASSERT_TRUE(Pump(l.loop, [&] { return done > 0; }));
    // Time for a second call of the callback or a late loss message to appear; a wanted closing
    // must bring neither.
    PumpFor(l.loop, 2000);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(l.win.Messages.empty());
    EXPECT_TRUE(HasRequest(sim, 1, 0xFFFF));
    EXPECT_TRUE(Pump(l.loop, [&] { return sim.ConnectionCount() == 0; }));
}

TEST(DeviceGone, LinkConnectsAgainAnswersAndReportsTheNextLossToo)
{
    TDevSim sim(SimConfig());
    std::string err;
    ASSERT_TRUE(sim.Start(err)) << err;
    Link l;
    int lists = 0;
    // Set once, before the first connection: the handler must still be in force after each
    // reconnect.
    l.unit->RecOverview = [&](TSender, const TBytes&) { ++lists; };
    l.Connect("127.0.0.1", sim.Port());
    ASSERT_TRUE(l.WaitReady());
    for (int round = 1; round <= 2; ++round) {
        sim.DropConnections();
        ASSERT_TRUE(Pump(l.loop, [&] { return l.win.MessageCount("Verbindungsabbruch") == round; })) << round;
        EXPECT_FALSE(l.unit->IsConnected());

        l.Connect("127.0.0.1", sim.Port());
        // The first connection already counted 1, so round 1 waits for 2 and round 2 for 3.
        ASSERT_TRUE(Pump(l.loop, [&] { return l.win.ConnDone == round + 1; })) << round;
        // Being connected proves little by itself; an answered request shows that the new
        // connection carries data both ways.
        l.unit->SendCommand("CCC_READOUT_REC_LS", 5, 0, 0);
        ASSERT_TRUE(Pump(l.loop, [&] { return lists == round; })) << round;
    }
    PumpFor(l.loop, 1000);
    EXPECT_EQ(l.win.MessageCount("Verbindungsabbruch"), 2);
    EXPECT_TRUE(l.unit->IsConnected());
}
