// The status window's rules without its widgets, in tables: reading the result file, where each
// key goes, the time source's quality words, shares and sizes, the capture command and listing,
// the certificate name, and the status script itself in the simulator's real Lua.
#include "StatusText.h"

#include "DevSimLua.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

using namespace mv;

// The lines are built with the same 35-column padding that the status script writes, so table and
// script have to change together. Blanks between key and value and at the end of the value are
// dropped, while blanks inside the value stay.
TEST(StatusText, ResultLinesSplitAtTheFirstBlank)
{
    struct TCase {
        std::string Line, Key, Value;
    } cases[] = {
        {fmt::format("{:<35}{}", "plant", "Umspannwerk Nord"), "plant", "Umspannwerk Nord"},
        {fmt::format("{:<35}{}", "sd0", "N/A"), "sd0", "N/A"},
        // a key of 35 characters or more has no blank before its value: split at the value's first blank
        {fmt::format("{:<35}{}", "ccciWorker.1.averyveryverylongname.x", "open since 5 s"),
         "ccciWorker.1.averyveryverylongname.xopen", "since 5 s"},
        {fmt::format("{:<35}{}", std::string(35, 'k'), "v"), std::string(35, 'k') + "v", ""},
        {"alone", "alone", ""},
        {"key    value with   blanks   ", "key", "value with   blanks"},
    };
    // All cases go through one parse, joined by CR LF, to show that no line end sticks to a value.
    // The empty line must give no item, and the last line must count although nothing ends it.
    std::string text;
    for (const auto& c : cases) text += c.Line + "\r\n";
    text += "\r\nlast-without-line-end 7";
    const TStatusList l = ParseStatusText(text);
    // One item more than the table has, for the last line. A wrong count stops the test here,
    // before the loop indexes the items.
    ASSERT_EQ(l.Count(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(l.Items()[i].first, cases[i].Key) << i;
        EXPECT_EQ(l.Items()[i].second, cases[i].Value) << i;
    }
    EXPECT_EQ(l.Value("last-without-line-end"), "7");
    // duplicates stay; a lookup finds the first
    const TStatusList d = ParseStatusText("a 1\na 2\n");
    EXPECT_EQ(d.Count(), 2u);
    EXPECT_EQ(d.Value("a"), "1");
    EXPECT_EQ(d.Value("missing"), "");
}

// Several keys fit more than one rule, so the order of the rules is what is tested:
// ccciWorker.1.ip.x holds "ip." and still belongs to CCCI. Moving the network rule forward would
// break this.
TEST(StatusText, KeysAreRoutedByTheFirstRuleThatHolds)
{
    struct TCase {
        const char* Key;
        TStatusRoute Route;
    } cases[] = {
        {"ccciWorker.1.peer", TStatusRoute::CCCI},
        {"ccciWorker.1.ip.x", TStatusRoute::CCCI},
        {"recording.sync", TStatusRoute::Recording},
        {"SYSLOAD.cpu", TStatusRoute::SysLoad},
        {"modbus.ip.x", TStatusRoute::ModBus},  // the protocol page, not the network list
        {"iec104.Client1", TStatusRoute::IEC104},
        {"iec104.client1", TStatusRoute::IEC104},
        {"iec104.Client2", TStatusRoute::None},  // shown nowhere
        {"iec850.Client1", TStatusRoute::IEC850},
        {"ip.address", TStatusRoute::Network},
        {"NTP.1.server", TStatusRoute::NTP1},
        {"NTP.4.state", TStatusRoute::NTP4},
        {"time.utc.soc", TStatusRoute::Time},
        {"upTime", TStatusRoute::None},
        {"flashdrive0.free", TStatusRoute::None},
    };
    for (const auto& c : cases) EXPECT_EQ(RouteStatusKey(c.Key), c.Route) << c.Key;
    // The number says how many leading parts, each ended by a dot, are cut off. With 2,
    // "NTP.2.server=a.b" loses "NTP." and "2.", and the dot in the value stays. A text without a
    // dot comes back whole.
    EXPECT_EQ(StatusLessParts("modbus.ip.x=1", 1), "ip.x=1");
    EXPECT_EQ(StatusLessParts("NTP.2.server=a.b", 2), "server=a.b");
    EXPECT_EQ(StatusLessParts("plain", 2), "plain");
}

TEST(StatusText, SortedLinesIgnoreCaseAndEqualLines)
{
    TStatusLines l;
    for (const char* s : {"gateway=1", "Address=2", "b=3", "address=2", "gateway=1"}) l.Add(s);
    // Five lines go in and three remain: the second gateway=1 is equal, and address=2 differs from
    // Address=2 only in case, so the spelling added first is kept.
    EXPECT_EQ(l.Lines(), (std::vector<std::string>{"Address=2", "b=3", "gateway=1"}));
    // Only the first equals sign separates, so a value may contain further ones.
    EXPECT_EQ(TStatusLines::Split("a=b=c"), (std::pair<std::string, std::string>{"a", "b=c"}));
    // lines added after a reading: the one present first stays
    for (const char* s : {"ADDRESS=2", "a=0", "B=3", "Zeta=9"}) l.Add(s);
    // ADDRESS=2 and B=3 are already there in another case, a=0 and Zeta=9 are new: 3 + 2 = 5. The
    // count is asked before the lines are read, so it must already leave out the duplicates.
    EXPECT_EQ(l.Count(), 5u);
    EXPECT_EQ(l.Lines(), (std::vector<std::string>{"a=0", "Address=2", "b=3", "gateway=1", "Zeta=9"}));
    l.Clear();
    l.Add("x=1");
    EXPECT_EQ(l.Lines(), std::vector<std::string>{"x=1"});
}

// Each limit is tested on both sides or just above it, and a limit itself still belongs to the
// better word: 4000000 is "Sehr gut", 4000001 is "Gut". 0 is no good quality but an invalid one.
// The signal is judged before the quality, so signal 0 gives "Kein Signal" even with a very good
// number.
TEST(StatusText, DcfQualityInWords)
{
    struct TCase {
        const char *Src, *Signal, *Quality, *Want;
    } cases[] = {
        {"dcf77", "1", "4000000", "Sehr gut"},
        {"DCF77", "1", "4000001", "Gut"},
        {"DCF77", "1", "1", "Sehr gut"},
        {"DCF77", "1", "0", "Ungültig"},
        {"DCF77", "1", "7000000", "Gut"},
        {"DCF77", "1", "7000001", "Mittel"},
        {"DCF77", "1", "15000001", "Schlecht"},
        {"DCF77", "1", "25000000", "Schlecht"},
        {"DCF77", "1", "25000001", "Sehr schlecht"},
        {"DCF77", "1", "4294967295", "Sehr schlecht"},  // -1 as a signed word
        {"DCF77", "1", "abc", "Ungültig"},
        {"DCF77", "0", "4000000", "Kein Signal"},
        {"DCF77", "x", "4000000", "Kein Signal"},
        {"NTP", "1", "4000000", "4000000"},
    };
    for (const auto& c : cases) {
        // The function rewrites the quality in this map in place. With a source other than DCF77,
        // in upper or lower case, the raw number must survive.
        std::map<std::string, std::string> t{{"syncSrc", c.Src}, {"signal", c.Signal}, {"quality", c.Quality}};
        CheckDCFValues(t);
        EXPECT_EQ(t["quality"], c.Want) << c.Src << " " << c.Signal << " " << c.Quality;
    }
    // A missing signal key is not the same as a signal that reads as off: the table's "x" gives
    // "Kein Signal", but without the key the quality stays as it was.
    std::map<std::string, std::string> noSignal{{"syncSrc", "DCF77"}, {"quality", "5"}};
    CheckDCFValues(noSignal);
    EXPECT_EQ(noSignal["quality"], "5");
}

// The new name applies to the server key in either case and carries the server's number. Number 5
// has no such parameter, so its key stays unchanged, as does any key like state.
TEST(StatusText, TheNtpServersAddressIsNamedAsItsParameter)
{
    EXPECT_EQ(NtpRowName(1, "server"), "NTP-Server 1");
    EXPECT_EQ(NtpRowName(4, "Server"), "NTP-Server 4");
    EXPECT_EQ(NtpRowName(2, "state"), "state");
    EXPECT_EQ(NtpRowName(5, "server"), "server");
}

TEST(StatusText, SharesSizesAndNumbers)
{
    // 734003200 of 1073741824 bytes is 68.36 percent, which rounds to 68.
    EXPECT_EQ(StatusPercentFree(734003200, 1073741824), 68);
    EXPECT_EQ(StatusPercentFree(5, 0), 0);  // a total of 0 divides nothing
    EXPECT_EQ(StatusPercentFree(1, 8), 12);  // 12.5 rounds to the even neighbour
    EXPECT_EQ(StatusPercentFree(3, 8), 38);  // 37.5
    // A megabyte is 1048576 bytes here, and halves go to the even neighbour as with the
    // percentages: 2.5 gives 2, 3.5 gives 4. Rounding halves up would turn the first into 3.
    EXPECT_EQ(StatusBytesToMB(1048576 * 5 / 2), "2");  // 2.5 MB
    EXPECT_EQ(StatusBytesToMB(1048576 * 7 / 2), "4");  // 3.5 MB
    EXPECT_EQ(StatusBytesToMB(0), "0");
    EXPECT_EQ(StatusToUInt("123"), 123u);
    // The whole text must be a number: no leading digits are taken from "12a", and "-1" must not
    // wrap round to a large unsigned value.
    EXPECT_THROW(StatusToUInt("12a"), TStatusConvertError);
    EXPECT_THROW(StatusToUInt(""), TStatusConvertError);
    EXPECT_THROW(StatusToUInt("-1"), TStatusConvertError);
    EXPECT_EQ(StatusUtcText(1700000000), "14.11.2023 22:13:20");
}

TEST(StatusText, CaptureCommandFromItsSettings)
{
    TPcapSettings s;
    s.FileName = "cap1.pcap";
    // Only the file name is set, so this also fixes the defaults: interface emac, a duration of
    // one hour and no filters.
    EXPECT_EQ(PcapCommandText(s), R"(ips.pcapStart("emac", "/mnt/flashdrive0/data/cap1.pcap", "1h"))");
    struct TCase {
        int H, M, S;
        const char* Part;
    } times[] = {{0, 30, 5, R"("30m5s")"}, {0, 0, 0, R"("")"}, {2, 0, 59, R"("2h59s")"}};
    // Units of zero are left out, so 2 h 0 min 59 s becomes "2h59s", and three zeros leave an
    // empty text that is still quoted.
    for (const auto& t : times) {
        s.Hours = t.H, s.Minutes = t.M, s.Seconds = t.S;
        EXPECT_EQ(PcapDurationPart(s), t.Part);
    }
    // With a packet count the limit is a bare number without quotes, and the times left over from
    // the loop above no longer matter.
    s.Kind = TPcapDuration::Packets;
    s.Packets = 250;
    s.Filters = {"src@192.168.1.1", "10.0.0.1"};
    EXPECT_EQ(PcapCommandText(s),
              R"(ips.pcapStart("emac", "/mnt/flashdrive0/data/cap1.pcap", 250, "src@192.168.1.1", "10.0.0.1"))");
    // a filter is a literal: it can neither end the text nor add a statement
    s.Filters = {R"(x") os.exit() --)"};
    EXPECT_EQ(PcapCommandText(s),
              R"(ips.pcapStart("emac", "/mnt/flashdrive0/data/cap1.pcap", 250, "x\") os.exit() --"))");
    // names that could leave the capture folder or the literal are not used
    for (const char* bad : {"a\"b.pcap", "../x.pcap", "..", ".", "", "a/b.pcap", "a b.pcap", "ä.pcap"}) {
        // The empty command is how a refused name is reported, so a caller has to check for it
        // before sending anything.
        s.FileName = bad;
        EXPECT_EQ(PcapCommandText(s), "") << bad;
        EXPECT_FALSE(PcapNameAllowed(bad)) << bad;
    }
    EXPECT_TRUE(PcapNameAllowed("260101_120000.pcap"));
    EXPECT_EQ(PcapDeleteCommand("a.pcap"), R"(fs.rm("/mnt/flashdrive0/data/a.pcap"))");
    EXPECT_EQ(PcapCopyCommand("a.pcap"),
              R"(fs.cp("//mnt/flashdrive0/data/a.pcap","//mnt/flashdrive0/data/ccci/scratchpad/a.pcap"))");
    EXPECT_EQ(PcapDefaultFileName("261214_093000"), "261214_093000.pcap");
}

TEST(StatusText, CaptureListingPieces)
{
    // Runs of blanks count as one separator, and the text after the name is ignored. The result is
    // optional, hence the ASSERT before each access through it.
    const auto r = ParsePcapPiece("file   1.2 KB  2026-12-14 09:30:00 cap1.pcap  extra\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->FSize, "1.2");
    EXPECT_EQ(r->FSizeUnit, "KB");
    EXPECT_EQ(r->FDate, "2026-12-14");
    EXPECT_EQ(r->FTime, "09:30:00");
    EXPECT_EQ(r->FName, "cap1.pcap");
    // The leading word is matched in any case, and columns that are missing stay empty instead of
    // making the piece invalid.
    const auto shortOne = ParsePcapPiece("FILE 3");
    ASSERT_TRUE(shortOne);
    EXPECT_EQ(shortOne->FSize, "3");
    EXPECT_EQ(shortOne->FName, "");
    EXPECT_FALSE(ParsePcapPiece("total 3 entries\n"));
}

TEST(StatusText, TestCertificateNameSplitsTheArticleAfterThreeDigits)
{
    // The first three digits of the article stand before the dot and the rest follows it: 5010203
    // becomes 501.0203. With three digits or fewer nothing is left for the second part, but its
    // dot remains, which gives the two dots in "7-501..pdf".
    EXPECT_EQ(TestCertName(21001234, 5010203), "21001234-501.0203.pdf");
    EXPECT_EQ(TestCertName(21001234, 50100), "21001234-501.00.pdf");
    EXPECT_EQ(TestCertName(7, 501), "7-501..pdf");
    EXPECT_EQ(TestCertName(7, 42), "7-42..pdf");
    EXPECT_TRUE(LogNeedsFlush(3));
    EXPECT_FALSE(LogNeedsFlush(4));
}

// The script as the device runs it: every entry a line, key in 35 columns, CR LF; a device
// without uti.stat says so.
TEST(StatusText, StatusScriptWritesTheResultInRealLua)
{
    test::TempDir tmp{"statusscript"};
    devsim::TDevSimLuaEnv env;
    // The simulator maps the device's scratchpad folder to this directory, so the script is put
    // here under its plain name but run by its device path, and its stat.txt turns up here too.
    env.ScratchDir = tmp.dir.string();
    env.Status = [] {
        return std::vector<std::pair<std::string, std::string>>{
            {"plant", "P 1"}, {"sd0.total", "100"}, {"ccciWorker.1.averyveryverylongname.x", "v"}, {"a.__name", "x"}};
    };
    test::PutFile(tmp.dir / "script.lua", CStatusScript);
    devsim::TDevSimLua lua(env);
    const auto r = lua.Run("dofile(\"/mnt/flashdrive0/data/ccci/scratchpad/script.lua\")");
    ASSERT_EQ(r.Error, "");
    const std::string out = test::Slurp(tmp.dir / "stat.txt");
    // The long key has 36 characters, so it gets no padding and its value follows directly, the
    // case the parser's table covers above.
    for (const std::string& want : {fmt::format("{:<35}P 1\r\n", "plant"), fmt::format("{:<35}100\r\n", "sd0.total"),
                                   std::string("ccciWorker.1.averyveryverylongname.xv\r\n")})
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
    // Entries whose key contains __name must not reach the file.
    EXPECT_EQ(out.find("__name"), std::string::npos);
    const TStatusList l = ParseStatusText(out);
    EXPECT_EQ(l.Value("plant"), "P 1");
    EXPECT_EQ(l.Value("sd0.total"), "100");

    // Without a Status function the environment plays a device that lacks uti.stat. It shares the
    // directory, so the script written above is run again.
    devsim::TDevSimLuaEnv old;
    old.ScratchDir = tmp.dir.string();
    devsim::TDevSimLua oldLua(old);
    const auto r2 = oldLua.Run("dofile(\"/mnt/flashdrive0/data/ccci/scratchpad/script.lua\")");
    EXPECT_EQ(r2.Output, "\"nil\"cmd is not available on this Firmware! STOP\n");
    EXPECT_EQ(StatusRunCommand(), "dofile\"/mnt/flashdrive0/data/ccci/scratchpad/status.lua\" ");
}
