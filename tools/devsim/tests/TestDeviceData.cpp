// The simulator's data services through the unit: parameter set read and write, record and
// event lists and files from its folder, the live value stream of the dictionary's quantities.
#include "LinkHarness.h"

#include "MvNovaStructClasses.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace mv;
using namespace mv::test;
using namespace mv::devsim;
namespace fs = std::filesystem;

namespace {

// Runs the unit under test against an in-process simulator over loopback, both on one manually
// pumped loop. SetUp lays out a folder tree with a device side the simulator serves and a pc side
// the unit downloads into, then connects. A test hooks a callback of the unit, sends a command by
// name, pumps the loop until the callback has fired, and then compares what arrived, or the files
// on either side. Nothing moves unless the loop is pumped, so waits are written as conditions for
// Pump. The last test needs no connection and compares the demo status with the demo parameter
// set.
struct DataLink : ::testing::Test {
    TMvManualLoop loop;
    TWindowLog win;
    fs::path root;
    std::unique_ptr<TDevSim> sim;
    std::unique_ptr<TTCPComUnit> unit;

    void SetUp() override
    {
        // Set before the simulator and the unit are created, and taken back in TearDown only once
        // both are gone.
        MvSetMainLoop(&loop);
        // The process id keeps test processes that run at the same time out of each other's
        // folders; the remove_all clears what an earlier process with the same id may have left.
        root = fs::temp_directory_path() / ("mv-devsim-data-" + std::to_string(getpid()));
        fs::remove_all(root);
        test::PutFile(root / "device" / "setup.xml", "<para><a>1</a></para>");
        // The size matters: the record list must report 3000, and the resumed download must end at
        // that length.
        test::PutFile(root / "device" / "Recorder" / "sync" / "10min-1-1600000000-0.bin", std::string(3000, 'r'));
        test::PutFile(root / "device" / "Event" / "evt-1.bin", "event");
        fs::create_directories(root / "pc" / "tmp");
        TDevSimConfig cfg = SimConfig();
        cfg.Folder = (root / "device").string();
        sim = std::make_unique<TDevSim>(cfg);
        std::string err;
        ASSERT_TRUE(sim->Start(err)) << err;
        unit = std::make_unique<TTCPComUnit>(loop);
        BindWindow(*unit, win);
        unit->TmpDir = (root / "pc" / "tmp").string() + "/";
        unit->RecDir = (root / "pc" / "rec").string() + "/";
        unit->EvtDir = (root / "pc" / "evt").string() + "/";
        // The port is asked from the simulator, so it has to be started before the unit gets its
        // address.
        unit->SetIPAndPort("127.0.0.1", sim->Port());
        unit->DoConnect();
        // The connection is built up only while the loop is pumped. Being fatal, this assertion
        // keeps the test body from running without a link.
        ASSERT_TRUE(Pump(loop, [&] { return win.ConnDone > 0; }));
    }
    void TearDown() override
    {
        // The callbacks still refer to locals of the finished test body, so the loop must not be
        // pumped here before the unit is gone. The unit goes first, while its loop and its peer
        // still exist.
        unit.reset();
        sim.reset();
        fs::remove_all(root);
        MvSetMainLoop(nullptr);
    }
};

} // namespace

TEST_F(DataLink, ParameterSetIsReadAndWrittenPacked)
{
    std::string xmlFile;
    // The handler gets the name of a file, not the text; a name that is no longer empty doubles as
    // the sign that the set has arrived.
    unit->OnNewXMLFile = [&](TSender, const std::string& fn, int32_t) { xmlFile = fn; };
    unit->SendCommand("CCC_SETUP_RD_ALL", 3, 0, 1);
    ASSERT_TRUE(Pump(loop, [&] { return !xmlFile.empty(); }));
    EXPECT_EQ(Slurp(xmlFile), "<para><a>1</a></para>");

    const fs::path changed = root / "pc" / "tmp" / "neu.xml";
    test::PutFile(changed, "<para><a>2</a></para>");
    int done = 0;
    bool ok = false;
    // Counting the calls apart from their result lets a failed transfer end the wait too, so it
    // shows up in the check of ok and not as a timeout.
    unit->SendParaDone = [&](TSender, bool s) {
        ++done;
        ok = s;
    };
    unit->SendCommandFile("CCC_SETUP_WR", 3, 1, 3, changed.string());
    ASSERT_TRUE(Pump(loop, [&] { return done > 0; }));
    EXPECT_TRUE(ok);
    // Read from the device's folder: success reported to the unit is not enough, the stored set
    // must have changed.
    EXPECT_EQ(Slurp(root / "device" / "setup.xml"), "<para><a>2</a></para>");
}

// A set that leaves modules out changes the modules it holds; the left-out ones stay as the device
// has them, in their places (the program's upload in the basic view leaves the network module out).
TEST_F(DataLink, ASetWithoutAModuleKeepsTheDevicesModule)
{
    // Wraps the modules in the skeleton that the XPath below searches, a setup element named
    // "sys".
    const auto set = [](const std::string& modules) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<device><system><setup name=\"sys\">" + modules +
               "</setup></system></device>\n";
    };
    const std::string net = R"(<swmodule id="4261413829" name="network"><parameter id="4261413264"><value>192.168.1.100</value></parameter></swmodule>)";
    const auto appl = [](const char* v) {
        return std::string(R"(<swmodule id="4261412865" name="mvAppl"><parameter id="1"><value>)") + v + "</value></parameter></swmodule>";
    };
    const std::string rec = R"(<swmodule id="7" name="rec"><parameter id="2"><value>r</value></parameter></swmodule>)";
    // In the first case the device holds network, mvAppl "a" and rec, and gets mvAppl "b" and rec:
    // network stays in first place and the value becomes "b". In the last case nothing is left
    // out, so the order sent replaces the stored one and 4261412865 comes before 4261413829.
    struct TCase {
        const char* Name;
        std::string Stored, Sent;
        std::vector<std::string> Ids;  // the modules the device holds afterwards, in order
        std::string Address, Appl;
    } cases[] = {
        {"network left out", set(net + appl("a") + rec), set(appl("b") + rec), {"4261413829", "4261412865", "7"}, "192.168.1.100", "b"},
        {"the middle left out", set(net + appl("a") + rec), set(net + rec), {"4261413829", "4261412865", "7"}, "192.168.1.100", "a"},
        {"all there", set(net + appl("a")), set(appl("c") + net), {"4261412865", "4261413829"}, "192.168.1.100", "c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Replaces the file under the running simulator, so each case starts from its own stored
        // set and not from the result of the case before.
        test::PutFile(root / "device" / "setup.xml", c.Stored);
        const fs::path changed = root / "pc" / "tmp" / "neu.xml";
        test::PutFile(changed, c.Sent);
        int done = 0;
        // One number tells both count and result: a single success gives 1, a failure adds 100.
        // Either ends the wait, but only the single success passes the check.
        unit->SendParaDone = [&](TSender, bool s) { done += s ? 1 : 100; };
        unit->SendCommandFile("CCC_SETUP_WR", 3, 1, 3, changed.string());
        ASSERT_TRUE(Pump(loop, [&] { return done > 0; }));
        EXPECT_EQ(done, 1);
        pugi::xml_document dev;
        ASSERT_TRUE(dev.load_file((root / "device" / "setup.xml").c_str()));
        std::vector<std::string> ids;
        for (const auto& m : dev.select_nodes("//setup[@name='sys']/swmodule")) ids.push_back(m.node().attribute("id").value());
        // Compared as a list, so a module in the wrong place or present twice fails just as a
        // missing one does.
        EXPECT_EQ(ids, c.Ids);
        // A missing node is no crash here: pugixml hands back empty nodes along the chain and
        // finally an empty text, which then differs from the expected value.
        EXPECT_STREQ(dev.select_node("//*[@id='4261413264']/value").node().text().get(), c.Address.c_str());
        EXPECT_STREQ(dev.select_node("//*[@id='1']/value").node().text().get(), c.Appl.c_str());
    }
}

TEST_F(DataLink, RecordListAndFileWithResume)
{
    std::string list;
    unit->RecOverview = [&](TSender, const std::vector<uint8_t>& d) { list.assign(d.begin(), d.end()); };
    unit->SendCommand("CCC_READOUT_REC_LS", 5, 0, 0);
    ASSERT_TRUE(Pump(loop, [&] { return !list.empty(); }));
    // A row starts with the path below the Recorder folder, subfolder included, and ends with the
    // size and CRLF.
    EXPECT_EQ(list.rfind("sync/10min-1-1600000000-0.bin;", 0), 0u) << list;
    EXPECT_NE(list.find(";3000\r\n"), std::string::npos);

    // A download that stopped after 1000 bytes continues from there.
    fs::create_directories(root / "pc" / "rec");
    // The unit keeps the download under the bare file name, without "sync/", so the partial file
    // has to lie there to be continued.
    test::PutFile(root / "pc" / "rec" / "10min-1-1600000000-0.bin", std::string(1000, 'r'));
    std::string got;
    unit->RecToTable = [&](TSender, const std::string& fn) { got = fn; };
    // The 1000 is the offset to go on from: 1000 bytes on disk and 2000 sent make 3000. A transfer
    // from the start, appended to the partial file, would give 4000.
    unit->SendCommandResume("CCC_READOUT_REC_RD", 5, 0, 1, "sync/10min-1-1600000000-0.bin", 1000, false);
    ASSERT_TRUE(Pump(loop, [&] { return !got.empty(); }));
    EXPECT_EQ(Slurp(got), std::string(3000, 'r'));

    // Names that leave the folder are refused by the device.
    int naks = 0;
    unit->NAKCB = [&](TSender, uint32_t) { ++naks; };
    unit->DisplayConnMessage = nullptr;
    // Seen from the Recorder folder this path leads to the setup.xml that SetUp wrote. The file
    // exists, so the refusal is due to the path and not to a missing file.
    unit->SendCommand("CCC_READOUT_REC_RD", 5, 0, 1, "../setup.xml", false);
    ASSERT_TRUE(Pump(loop, [&] { return naks > 0; }));
}

// The demo files are listed with their records' own times, not the day they were written.
TEST_F(DataLink, DemoFilesAreListedWithTheirRecordsOwnTimes)
{
    std::string why;
    // Written while the simulator is already running, so the lists below must reflect the folder
    // as it is when they are asked for.
    ASSERT_TRUE(WriteDemoFiles((root / "device").string(), why)) << why;
    // The number is the last one of the command sent below: 0 asks for the record list, 16 for the
    // event list.
    for (uint16_t cmd : {uint16_t(0), uint16_t(16)}) {
        std::string list;
        unit->RecOverview = [&](TSender, const std::vector<uint8_t>& d) { list.assign(d.begin(), d.end()); };
        // Both lists go to the same handler, so one loop body serves both commands.
        unit->EvtOverview = unit->RecOverview;
        unit->SendCommand(cmd == 0 ? "CCC_READOUT_REC_LS" : "CCC_READOUT_EVT_LS", 5, 0, cmd);
        ASSERT_TRUE(Pump(loop, [&] { return !list.empty(); }));
        int demo = 0;
        std::istringstream in(list);
        for (std::string line; std::getline(in, line);) {
            // "<name>;<time>;<size>": a demo name holds its start as its second number.
            const auto a = line.find(';'), b = line.find(';', a + 1);
            const std::string name = line.substr(0, a);
            // Skips the files from SetUp, whose names hold 1600000000 or no time at all.
            if (name.find("1700") == std::string::npos) continue;
            ++demo;
            const int64_t when = std::stoll(line.substr(a + 1, b - a - 1));
            // Ten digits from "1700" on: "ev-1700090000-0.evt" gives 1700090000. The listed time
            // must lie from there to less than two days later, which the time of writing the file
            // would not.
            const int64_t start = std::stoll(name.substr(name.find("1700"), 10));
            EXPECT_GE(when, start) << line;
            EXPECT_LT(when, start + 2 * 86400) << line;
        }
        // Without a minimum, a list with no demo names would pass, since the checks above would
        // never run.
        EXPECT_GE(demo, cmd == 0 ? 10 : 3) << list;
    }
}

TEST_F(DataLink, EventListAndFile)
{
    std::string list, file;
    unit->EvtOverview = [&](TSender, const std::vector<uint8_t>& d) { list.assign(d.begin(), d.end()); };
    unit->EvtToTable = [&](TSender, const std::string& fn) { file = fn; };
    unit->SendCommand("CCC_READOUT_EVT_LS", 5, 0, 16);
    // Sent without waiting for the list. Only the file is awaited, yet the list is checked as
    // well, so the two answers must come in the order of the commands.
    unit->SendCommand("CCC_READOUT_EVT_RD", 5, 0, 17, "evt-1.bin", false);
    ASSERT_TRUE(Pump(loop, [&] { return !file.empty(); }));
    EXPECT_EQ(list.rfind("evt-1.bin;", 0), 0u);
    EXPECT_EQ(Slurp(file), "event");
}

TEST_F(DataLink, LiveStreamCarriesAThreePhaseSystemInTheRecordLayout)
{
    int grids = 0, bins = 0;
    std::vector<uint8_t> block;
    uint32_t inputs = 0;
    unit->UpdateGrid = [&](TSender) {
        ++grids;
        // Copied inside the handler, because the buffer belongs to the unit and the stream goes
        // on.
        block = unit->Bytes().FBytes;
    };
    unit->BinInCB = [&](TSender, uint32_t n, const std::vector<uint8_t>&) {
        ++bins;
        inputs = n;
    };
    unit->SetStreamWithBin(true);
    unit->SendCommand("CCC_STREAM_START", 4, 0, 1, CDataObj[tc_10min_t]);
    // Two of each show that the stream continues after its first block and that the inputs keep
    // coming along with it.
    ASSERT_TRUE(Pump(loop, [&] { return grids >= 2 && bins >= 2; }));

    TNovaFW fw{};
    fw.Revision = sim->Config().Revision;
    fw.CalcVer();
    // The layout of a record depends on the firmware. A configured revision of another major
    // version stops here, before its bytes are read through the 2.2 structure.
    ASSERT_EQ(fw.VerNum, 2);
    // The sizes must be equal before the memcpy, which would otherwise read past the block or
    // leave part of the record unnoticed.
    ASSERT_EQ(block.size(), sizeof(c_10min_t_V2_2));
    c_10min_t_V2_2 rec{};
    std::memcpy(&rec, block.data(), sizeof(rec));
    EXPECT_EQ(rec.id.Val, CDataObj[tc_10min_t]);
    EXPECT_NEAR(rec.u.f, 50.0, 0.05);
    for (float u : {rec.u.u1, rec.u.u2, rec.u.u3}) EXPECT_NEAR(u, 230.0, 4.0);
    // An unbalance between the phases, line-to-line voltages of the same system, harmonics.
    EXPECT_NE(rec.u.u1, rec.u.u2);
    // Between two phases 120 degrees apart the voltage is the square root of 3 times the phase
    // voltage, about 398 V for 230 V. The tolerance leaves room for the unbalance checked above.
    EXPECT_NEAR(rec.u.u12, rec.u.u1 * std::sqrt(3.0f), 4.0);
    // Order 1 is the fundamental in volts, the other orders are in percent of it.
    EXPECT_FLOAT_EQ(rec.u.u1h[1], rec.u.u1);
    EXPECT_FLOAT_EQ(rec.u.u12h[1], rec.u.u12);
    EXPECT_FLOAT_EQ(rec.u.unh[1], rec.u.u0);
    EXPECT_LT(rec.u.u1h[5], 5.0f);
    // The fifth harmonic stands out from the fourth but stays below 5 percent, so the spectrum is
    // neither flat nor empty.
    EXPECT_GT(rec.u.u1h[5], rec.u.u1h[4]);
    EXPECT_GT(rec.i.i1, 5.0f);
    // Recomputed from the block's own voltage, current and cosine, so the power has to fit the
    // other values of the same block.
    EXPECT_NEAR(rec.p.l1_p, rec.u.u1 * rec.i.i1 * rec.p.l1_cosphi, 1.0);
    EXPECT_GT(rec.i.iR, 0.0f);
    EXPECT_EQ(inputs, 8u);

    // The oscillogram: its samples follow the header, as many as it says.
    std::vector<uint8_t> osc;
    uint32_t count = 0, rate = 0;
    unit->UpdateGrid = [&](TSender) {
        osc = unit->Bytes().FBytes;
        count = unit->Bytes().SmplCnt;
        rate = unit->Bytes().smplrte;
    };
    // The stop command names the running stream by this handle, so it is read while the stream is
    // still active.
    const uint32_t hdl = unit->StreamRec().ObjHdl;
    EXPECT_GT(hdl, 1u);
    unit->SendCommand("CCC_STREAM_STOP", 4, 0, 0xFFFF, hdl);
    ASSERT_TRUE(Pump(loop, [&] { return !unit->StreamRec().Active; }));
    unit->SetStreamWithBin(false);
    unit->SendCommand("CCC_STREAM_START", 4, 0, 1, CDataObj[tc_osc_dta_t]);
    ASSERT_TRUE(Pump(loop, [&] { return !osc.empty(); }));
    EXPECT_EQ(count, TDevSimValues::COsziSamples);
    EXPECT_EQ(rate, TDevSimValues::COsziRate);
    // A header of 60 bytes and 48 bytes for each sample; the count comes from the unit, so data
    // and header are checked against each other.
    EXPECT_EQ(osc.size(), 60u + size_t(count) * 48u);
}

TEST_F(DataLink, ScratchpadFileIsWrittenReadAndAMissingOneAnsweredAsNone)
{
    const fs::path local = root / "pc" / "tmp" / "job.lua";
    test::PutFile(local, "print(1)");
    int written = 0;
    unit->SendCCCIFileNext = [&](TSender, bool) { ++written; };
    unit->SendCommandCCCIFile("CCC_SCRATCH_PAD_WR", 7, 0, 2, "job.lua", local.string());
    ASSERT_TRUE(Pump(loop, [&] { return written > 0; }));
    EXPECT_EQ(Slurp(root / "device" / "scratchpad" / "job.lua"), "print(1)");

    std::string status;
    unit->SetScratchPadType(spStatus);
    unit->ScratchPadCallBack = [&](const std::string& fn) {
        status = Slurp(fn);
        return true;
    };
    unit->SendCommand("CCC_SCRATCH_PAD_RD", 7, 0, 1, "job.lua", false);
    ASSERT_TRUE(Pump(loop, [&] { return !status.empty(); }));
    EXPECT_EQ(status, "print(1)");

    int beeps = 0;
    // The unit's beep is replaced by a counter: a file the device does not have shows as a beep,
    // without a message in the window.
    unit->Shell().Beep = [&] { ++beeps; };
    unit->SendCommand("CCC_SCRATCH_PAD_RD", 7, 0, 1, "fehlt.txt", false);
    ASSERT_TRUE(Pump(loop, [&] { return beeps > 0; }));
    EXPECT_TRUE(win.Messages.empty());
    // A folder of that name is no file either (it once made the simulator ask for endless memory).
    fs::create_directories(root / "device" / "scratchpad" / "ordner.txt");
    unit->SendCommand("CCC_SCRATCH_PAD_RD", 7, 0, 1, "ordner.txt", false);
    // The counter still stands at 1 from the missing file, so the second answer is the one that
    // takes it past 1.
    ASSERT_TRUE(Pump(loop, [&] { return beeps > 1; }));
    EXPECT_TRUE(win.Messages.empty());
}

TEST_F(DataLink, StreamComesEverySecondAndAStopCancelsTheDueRequest)
{
    // Counts the unit's requests for a further block, command 4 with extended command 2, in the
    // simulator's own record of what reached it.
    auto nextRequests = [&] {
        int n = 0;
        for (const auto& r : sim->Requests()) n += r.Cmd == 4 && r.ExtCmd == 2;
        return n;
    };
    std::vector<TMvTime> blocks;
    unit->UpdateGrid = [&](TSender) { blocks.push_back(loop.Now()); };
    unit->SendCommand("CCC_STREAM_START", 4, 0, 1, CDataObj[tc_10s_t]);
    // With blocks at about 0, 1, 2, 3, 4 and 5 seconds, 5.5 seconds give six; one more or less is
    // allowed for timing.
    PumpFor(loop, 5500);
    // the first block follows the start; each further one is asked for a second after the last
    ASSERT_GE(blocks.size(), 5u);
    ASSERT_LE(blocks.size(), 7u);
    for (size_t i = 1; i < blocks.size(); ++i)
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(blocks[i] - blocks[i - 1]).count(), 1000);

    // Stopped while the next request is due: it is never sent.
    ASSERT_TRUE(Pump(loop, [&] { return blocks.size() >= 7; }, 10, 20000));
    // Taken right after the seventh block, when the request for the eighth is due but has a second
    // to wait. The three seconds pumped after the stop are long enough for it to show if it were
    // still sent.
    const int before = nextRequests();
    unit->SendCommand("CCC_STREAM_STOP", 4, 0, 0xFFFF, unit->StreamRec().ObjHdl);
    PumpFor(loop, 3000);
    EXPECT_EQ(nextRequests(), before);
    EXPECT_FALSE(unit->StreamRec().Active);
    EXPECT_EQ(blocks.size(), 7u);
}

// The demo device tells one story: its status names the address and the time servers of its
// parameter set, and its time source is the one it is synchronised by.
TEST(DemoDevice, StatusAgreesWithTheParameterSetOnAddressAndTimeSource)
{
    const auto list = DevSimStatus(TDevSimConfig{}, 1700000000);
    const std::map<std::string, std::string> status(list.begin(), list.end());
    const std::string xml = DemoSetupXml();
    // Looks a parameter up by plain text search. The closing quote in the pattern keeps an id from
    // matching a longer one that starts with the same digits; a missing id gives an empty string.
    // The 7 is the length of "<value>".
    const auto value = [&xml](uint32_t id) {
        const size_t at = xml.find("<parameter id=\"" + std::to_string(id) + "\"");
        const size_t v = at == std::string::npos ? at : xml.find("<value>", at);
        return v == std::string::npos ? std::string() : xml.substr(v + 7, xml.find("</value>", v) - v - 7);
    };
    EXPECT_EQ(status.at("ip.address"), value(4261413264u));
    EXPECT_EQ(status.at("NTP.1.server"), value(4261413655u));
    EXPECT_EQ(status.at("NTP.2.server"), value(4261413656u));
    std::vector<std::string> synchronised;
    // Picks keys like "NTP.1.state". The size is checked before 6, the length of ".state", is
    // subtracted, since a shorter key would make the unsigned difference wrap around.
    for (const auto& [key, text] : status)
        if (key.rfind("NTP.", 0) == 0 && key.size() > 6 && key.substr(key.size() - 6) == ".state" && text == "synchronised")
            synchronised.push_back(key);
    // Exactly one server may be synchronised, and it must be the first; a second one would make
    // the list longer.
    EXPECT_EQ(synchronised, std::vector<std::string>{"NTP.1.state"});
    EXPECT_EQ(status.at("time.syncSrc"), "NTP");
    EXPECT_EQ(value(4261413634u), "7") << "the time source of the set is NTP too";
}
