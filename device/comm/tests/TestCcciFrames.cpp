/*
 * Checks what the communication unit sends and how received bytes are cut back into frames. On the
 * sending side a fake unit on a hand-driven loop builds each command, records the finished frame
 * in `Sent`, and the test compares it byte by byte with a hex row. The rows run in order through
 * one unit, so moving, adding or removing a row can change the sequence numbers expected after it.
 * On the receiving side the same builders supply frames that are fed to the parser whole, in
 * pieces or with impossible sizes, and `Next` is asked until it has no further frame.
 */
#include "FakeComUnit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

using namespace mv;
using namespace mv::test;

namespace {

// "01 ff z3" -> 01 ff 00 00 00 ("zN": N zero bytes).
TBytes Hex(std::string_view s)
{
    // Bytes are two hex digits, but the count after "z" is decimal. "54 69 6d 65 53 65 74 z61"
    // gives 7 + 61 = 68 bytes, which with the 20-byte header is the 0x58 in that row's size field.
    TBytes out;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == ' ') { ++i; continue; }
        if (s[i] == 'z') {
            size_t j = i + 1;
            while (j < s.size() && s[j] != ' ') ++j;
            out.insert(out.end(), std::stoul(std::string(s.substr(i + 1, j - i - 1))), 0);
            i = j;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoul(std::string(s.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}

// One expected frame. `Name` and `Kind` together pick the table entry, because a name can occur
// with two kinds: CCC_SETUP_WR sends either a file's content or a name.
struct TFrameRow {
    const char* Name;
    TSendCmd Kind;
    const char* Txt;  // name, Lua text or target name
    uint32_t Num;     // stream id or resume position
    // In the notation of `Hex`. The resume row shows the layout: a 20-byte header, "rec_0001.srb"
    // (12 bytes) filled up to 64 by z52, then 4660 = 0x1234 as 34 12 00 00, in all 88 = 0x58
    // bytes.
    const char* Expected;
};

// Device serial 0x0A0B0C0D, protocol 5, no packing switches; the rows are sent one after the
// other by one unit, so the sequence counter runs along (Lua frames and the direct frames
// leave it alone).
const TFrameRow kRows[] = {
    {"CCC_SESSION_STR_ADV", scDefault, "", 0, "01 01 02 00 05 00 00 00 0d 0c 0b 0a 14 00 00 00 00 00 00 00"},
    {"CCC_SESSION_STR_SUP", scDefault, "", 0, "01 02 03 00 05 00 00 00 0d 0c 0b 0a 14 00 00 00 01 00 00 00"},
    {"CCC_SESSION_STP", scDefault, "", 0, "01 00 ff ff 05 00 00 00 0d 0c 0b 0a 14 00 00 00 02 00 00 00"},
    {"CCC_IDENTIFY_BASIC", scDefault, "", 0, "02 00 00 00 05 00 00 00 0d 0c 0b 0a 14 00 00 00 03 00 00 00"},
    {"CCC_IDENTIFY_ALL", scDefault, "", 0, "02 00 01 00 05 00 00 00 0d 0c 0b 0a 14 00 00 00 04 00 00 00"},
    {"CCC_SETUP_LS", scDefault, "", 0, "03 00 00 00 05 00 00 00 0d 0c 0b 0a 14 00 00 00 05 00 00 00"},
    {"CCC_SETUP_RD_ALL", scDefault, "", 0, "03 00 01 00 05 00 00 00 0d 0c 0b 0a 14 00 00 00 06 00 00 00"},
    {"CCC_SETUP_RD_ONE", scWithTxt, "TimeSet", 0, "03 00 02 00 05 00 00 00 0d 0c 0b 0a 58 00 00 00 07 00 00 00 54 69 6d 65 53 65 74 z61"},
    {"CCC_SETUP_WR", scFile, "", 0, "03 01 03 00 05 00 00 00 0d 0c 0b 0a 18 00 00 00 08 00 00 00 3c 78 2f 3e"},
    {"CCC_SETUP_WR", scWithTxt, "setup.gz", 0, "03 01 03 00 05 00 00 00 0d 0c 0b 0a 58 00 00 00 09 00 00 00 73 65 74 75 70 2e 67 7a z60"},
    {"CCC_STREAM_START", scStream, "", 50331647, "04 00 01 00 05 00 00 00 0d 0c 0b 0a 18 00 00 00 0a 00 00 00 ff ff ff 02"},
    {"CCC_STREAM_GET_NXT", scStream, "", 7, "04 00 02 00 05 00 00 00 0d 0c 0b 0a 18 00 00 00 0b 00 00 00 07 00 00 00"},
    {"CCC_STREAM_STOP", scStream, "", 7, "04 00 ff ff 05 00 00 00 0d 0c 0b 0a 18 00 00 00 0c 00 00 00 07 00 00 00"},
    {"CCC_READOUT_REC_LS", scDefault, "", 0, "05 00 00 00 05 00 00 00 0d 0c 0b 0a 14 00 00 00 0d 00 00 00"},
    {"CCC_READOUT_REC_RD", scWithTxt, "rec_0001.srb", 0, "05 00 01 00 05 00 00 00 0d 0c 0b 0a 58 00 00 00 0e 00 00 00 72 65 63 5f 30 30 30 31 2e 73 72 62 z56"},
    {"CCC_READOUT_REC_RD", scFileResume, "rec_0001.srb", 4660, "05 00 01 00 05 00 00 00 0d 0c 0b 0a 58 00 00 00 0f 00 00 00 72 65 63 5f 30 30 30 31 2e 73 72 62 z52 34 12 00 00"},
    {"CCC_READOUT_REC_RM", scWithTxt, "rec_0001.srb", 0, "05 00 02 00 05 00 00 00 0d 0c 0b 0a 58 00 00 00 10 00 00 00 72 65 63 5f 30 30 30 31 2e 73 72 62 z56"},
    {"CCC_READOUT_REC_RMALL", scDefault, "", 0, "05 00 03 00 05 00 00 00 0d 0c 0b 0a 14 00 00 00 11 00 00 00"},
    {"CCC_READOUT_EVT_LS", scDefault, "", 0, "05 00 10 00 05 00 00 00 0d 0c 0b 0a 14 00 00 00 12 00 00 00"},
    {"CCC_READOUT_EVT_RD", scWithTxt, "evt_9.sre", 0, "05 00 11 00 05 00 00 00 0d 0c 0b 0a 58 00 00 00 13 00 00 00 65 76 74 5f 39 2e 73 72 65 z59"},
    {"CCC_READOUT_EVT_RD", scFileResume, "evt_9.sre", 5, "05 00 11 00 05 00 00 00 0d 0c 0b 0a 58 00 00 00 14 00 00 00 65 76 74 5f 39 2e 73 72 65 z55 05 00 00 00"},
    {"CCC_READOUT_EVT_RM", scWithTxt, "evt_9.sre", 0, "05 00 12 00 05 00 00 00 0d 0c 0b 0a 58 00 00 00 15 00 00 00 65 76 74 5f 39 2e 73 72 65 z59"},
    {"CCC_READOUT_EVT_RMALL", scDefault, "", 0, "05 00 13 00 05 00 00 00 0d 0c 0b 0a 14 00 00 00 16 00 00 00"},
    {"CCC_READOUT_DISP_RD", scDefault, "", 0, "05 00 21 00 05 00 00 00 0d 0c 0b 0a 14 00 00 00 17 00 00 00"},
    {"CCC_READOUT_LOGD_RD", scDefault, "", 0, "05 00 22 00 05 00 00 00 0d 0c 0b 0a 14 00 00 00 18 00 00 00"},
    {"CCC_READOUT_LOGD_RD", scDefault, "", 0, "05 00 23 00 05 00 00 00 0d 0c 0b 0a 14 00 00 00 19 00 00 00"},
    {"CCC_LUA_COMMAND", scWithTxt, "print(1)", 0, "06 01 00 00 05 00 00 00 0d 0c 0b 0a 1f 00 00 00 1a 00 00 00 70 72 69 6e 74 28 31 29 0d 0a 00"},
    {"User", scWithTxt, "x", 0, "06 01 00 00 05 00 00 00 0d 0c 0b 0a 18 00 00 00 1a 00 00 00 78 0d 0a 00"},
    {"WriteLogToNova", scWithTxt, "print(2)", 0, "06 01 00 00 05 00 00 00 0d 0c 0b 0a 1f 00 00 00 1a 00 00 00 70 72 69 6e 74 28 32 29 0d 0a 00"},
    {"CCC_SCRATCH_PAD_RD", scWithTxt, "status.txt", 0, "07 00 01 00 05 00 00 00 0d 0c 0b 0a 58 00 00 00 1a 00 00 00 73 74 61 74 75 73 2e 74 78 74 z58"},
    {"CCC_SCRATCH_PAD_WR", scCCCIFile, "s.lua", 0, "07 00 02 00 05 00 00 00 0d 0c 0b 0a 96 00 00 00 1b 00 00 00 73 2e 6c 75 61 z123 61 62"},
    {"CCC_SCRATCH_PAD_RM", scWithTxt, "cap.pcap", 0, "07 00 03 00 05 00 00 00 0d 0c 0b 0a 58 00 00 00 1c 00 00 00 63 61 70 2e 70 63 61 70 z60"},
    {"CCC_TUNNEL_NTP_OPEN", scDefault, "", 0, "09 01 00 00 05 00 00 00 0d 0c 0b 0a 14 00 00 00 1d 00 00 00"},
    {"CCC_TUNNEL_NTP_CLOSE", scDefault, "", 0, "09 01 01 00 05 00 00 00 0d 0c 0b 0a 14 00 00 00 1e 00 00 00"},
    {"CCC_TUNNEL_NTP_REPLY", scDefault, "", 0, "09 01 03 00 05 00 00 00 0d 0c 0b 0a 44 00 00 00 1f 00 00 00 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11"},
    {"start frame", scDefault, "", 0, "01 00 00 00 05 00 00 00 0d 0c 0b 0a a0 00 00 00 1f 00 00 00 00 00 00 00 61 64 6d 69 6e z59 70 77 z70"},
};

std::string CcciTempDir()
{
    // The process id keeps test processes that run at the same time out of each other's files. The
    // caller removes the directory.
    auto d = std::filesystem::temp_directory_path() / ("ccci_frames_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d.string();
}

} // namespace

TEST(CcciCommandTable, EveryCommandBuildsByteExactFrames)
{
    TMvManualLoop loop;
    TFakeComUnit unit(loop);
    // The header holds the serial low byte first, hence 0d 0c 0b 0a in every row.
    unit.SetSN(0x0A0B0C0D);
    // With packing off the flag word stays 0 and the setup file goes out as its four plain bytes
    // 3c 78 2f 3e.
    unit.SetZipFiles(false);
    const std::string dir = CcciTempDir();
    const std::string setupFile = dir + "/setup.xml";
    std::ofstream(setupFile, std::ios::binary) << "<x/>";
    const std::string padFile = dir + "/pad.lua";
    std::ofstream(padFile, std::ios::binary) << "ab";

    // Table entries already claimed by a row, held by address. CCC_READOUT_LOGD_RD is listed twice
    // with the same kind, so the second row has to skip the first entry to reach ExtCmd 0x23;
    // those two rows must therefore stand in table order.
    std::vector<const TCcciCommand*> covered;
    for (const TFrameRow& row : kRows) {
        SCOPED_TRACE(row.Name);
        const TCcciCommand* cmd = nullptr;
        // Iterates by reference, since the addresses of the entries themselves are compared and
        // kept. For direct entries the name alone decides and the row's kind is ignored.
        for (const auto& c : CCcciCommands)
            if (c.Name == row.Name && (c.Direct || c.Kind == row.Kind) &&
                std::find(covered.begin(), covered.end(), &c) == covered.end()) {
                cmd = &c;
                break;
            }
        ASSERT_NE(cmd, nullptr);
        covered.push_back(cmd);
        // No answer ever arrives in this test, so the unit is cleared before each command. The
        // sequence counter must survive this: the first rows expect 0, 1, 2 and so on.
        unit.ClearStreamAndBuffer();
        const size_t before = unit.Sent.size();
        // Direct entries have their own send methods and bypass the command list. The NTP reply
        // carries a 48-byte packet, so its size is 20 + 48 = 68 = 0x44.
        if (cmd->Direct && cmd->Cmd == 9) {
            std::array<uint8_t, 48> pkt;
            pkt.fill(0x11);
            ASSERT_TRUE(unit.SendNTPReply(pkt));
        } else if (cmd->Direct) {
            // The frame has 160 = 0xa0 bytes: header 20, a four-byte number 0, the user name in 64
            // bytes (5 + z59), and 72 bytes that begin with the password (2 + z70). It repeats
            // sequence 0x1f of the row before, as neither direct frame advances the counter.
            ASSERT_TRUE(unit.SendStartCommand(0, "admin", "pw"));
        } else {
            switch (cmd->Kind) {
            case scDefault: unit.SendCommand(row.Name, cmd->Cmd, cmd->Priv, cmd->ExtCmd); break;
            // `Lua` changes the payload: a name is padded to 64 bytes, while Lua text goes at its
            // own length plus 0d 0a 00. "print(1)" gives 20 + 8 + 3 = 31 = 0x1f bytes.
            case scWithTxt: unit.SendCommand(row.Name, cmd->Cmd, cmd->Priv, cmd->ExtCmd, row.Txt, cmd->Lua); break;
            case scStream: unit.SendCommand(row.Name, cmd->Cmd, cmd->Priv, cmd->ExtCmd, row.Num); break;
            case scFile: unit.SendCommandFile(row.Name, cmd->Cmd, cmd->Priv, cmd->ExtCmd, setupFile); break;
            case scFileResume:
                unit.SendCommandResume(row.Name, cmd->Cmd, cmd->Priv, cmd->ExtCmd, row.Txt, row.Num, cmd->Lua);
                break;
            case scCCCIFile:
                // The target name fills 128 bytes (5 + z123) and the file's two bytes follow, so
                // the size is 20 + 128 + 2 = 150 = 0x96.
                unit.SendCommandCCCIFile(row.Name, cmd->Cmd, cmd->Priv, cmd->ExtCmd, row.Txt, padFile);
                break;
            }
            // For a kind that was already sent inside its `SendCommand` this call must add
            // nothing, or the count of exactly one new frame below fails.
            unit.SendNxtCommand();  // the kinds that wait for the timer
        }
        ASSERT_EQ(unit.Sent.size(), before + 1);
        EXPECT_EQ(unit.Sent.back().Bytes, Hex(row.Expected));
        EXPECT_EQ(unit.Sent.back().IsLua, cmd->Lua);
    }
    // Each row has claimed a different entry, so equal counts mean that the whole table is
    // covered. A new table command fails here until it gets a row.
    EXPECT_EQ(covered.size(), CCcciCommands.size()) << "a table command without a row";
    std::filesystem::remove_all(dir);
}

TEST(CcciFrames, HeaderCarriesVersionFlagsSerialAndSequence)
{
    TCcciHeadCtx ctx{4, CcciFlagWord(true, true, true), 0x11223344, 0x01020304};
    // The layout in one example, low bytes first: command, Priv, ExtCmd (2 bytes), version 4 at
    // byte 4, flags at byte 6 (1 + 4 + 8 = 0x0d), serial at 8, size 0x14 = 20 at 12 and sequence
    // at 16.
    EXPECT_EQ(BuildHeadFrame(ctx, 2, 0, 1), Hex("02 00 01 00 04 00 0d 00 44 33 22 11 14 00 00 00 04 03 02 01"));
    EXPECT_EQ(CcciFlagWord(true, false, false), 1);
    EXPECT_EQ(CcciFlagWord(false, true, false), 4);
    EXPECT_EQ(CcciFlagWord(false, false, true), 8);
    // The NAK bit is never sent, even when asked for.
    ctx.Flags = 0xFFFF;
    // 0xFFFF without bit 1 (value 2) is 0xFFFD. The unary plus turns the header field into a plain
    // value before the macro takes it by reference.
    EXPECT_EQ(+MakeCcciHead(ctx, 1, 0, 0, 20).FTPNakRes, 0xFFFD);
}

TEST(CcciFrames, LuaOverSshHasNoLineEnding)
{
    const TCcciHeadCtx ctx;
    // Header 20 + 2 letters = 22 over SSH; otherwise CR, LF and a closing zero byte make it 25.
    EXPECT_EQ(BuildTextFrame(ctx, 6, 1, 0, "ab", true).size(), 22u);
    EXPECT_EQ(BuildTextFrame(ctx, 6, 1, 0, "ab", false).size(), 25u);

    TMvManualLoop loop;
    TFakeComUnit unit(loop);
    unit.SetSSH(true);
    // The unit must pass its SSH state on to the builder by itself. Lua commands leave inside
    // `SendCommand`, so no `SendNxtCommand` is needed here.
    unit.SendCommand("CCC_LUA_COMMAND", 6, 1, 0, "print(1)", true);
    ASSERT_EQ(unit.Sent.size(), 1u);
    ccc_head_t h{};
    ASSERT_TRUE(ReadRec(TByteSpan(unit.Sent[0].Bytes), h));
    // 20 + 8 letters of "print(1)". The size field and the real length are checked apart, because
    // a receiver cuts the stream by the field.
    EXPECT_EQ(+h.size, 28u);
    EXPECT_EQ(unit.Sent[0].Bytes.size(), 28u);
}

TEST(CcciFrames, TextsThatDoNotFitTheirFieldsGiveNoFrame)
{
    const TCcciHeadCtx ctx;
    // The last byte of a field stays zero to end the text: 63 letters fit the 64-byte name and 127
    // the 128-byte target name. One letter more gives an empty result instead of a cut name.
    EXPECT_TRUE(BuildNameFrame(ctx, 5, 0, 1, std::string(63, 'a'), 0));
    EXPECT_FALSE(BuildNameFrame(ctx, 5, 0, 1, std::string(64, 'a'), 0));
    EXPECT_TRUE(BuildNamedFileFrame(ctx, 7, 0, 2, std::string(127, 'a'), {}));
    EXPECT_FALSE(BuildNamedFileFrame(ctx, 7, 0, 2, std::string(128, 'a'), {}));
    // The limits are 63 bytes for the user name and 65 for the password; the ticket form, mode 1,
    // refuses 66 as well.
    EXPECT_TRUE(BuildStartFrame(ctx, 0, std::string(63, 'u'), std::string(65, 'p')));
    EXPECT_FALSE(BuildStartFrame(ctx, 0, std::string(64, 'u'), "p"));
    EXPECT_FALSE(BuildStartFrame(ctx, 1, "u", std::string(66, 't')));

    // In the unit a cut name would address another file: the entry is dropped and logged.
    TMvManualLoop loop;
    TFakeComUnit unit(loop);
    unit.SendCommand("CCC_READOUT_REC_RM", 5, 0, 2, std::string(70, 'r'), false);
    EXPECT_TRUE(unit.Sent.empty());
    EXPECT_EQ(unit.CountSendLst(), 0u);
    // The dropped entry has used up its sequence number: the counter starts at 0 and stands at 1
    // although no frame left.
    EXPECT_EQ(unit.SeqCnt(), 1u);
    EXPECT_TRUE(unit.Logged("Name too long"));
}

TEST(CcciFrames, NakRecognisedOnlyWithSmallFlagWord)
{
    // Two conditions must hold: bit 1 is set and the whole word is at most 15. 0x000F meets both,
    // while 5 is binary 101 and lacks the bit.
    EXPECT_TRUE(IsCcciNak(0x0002));
    EXPECT_TRUE(IsCcciNak(0x000F));
    EXPECT_FALSE(IsCcciNak(0x0012));  // 18: bit 1 set but above 15
    EXPECT_FALSE(IsCcciNak(0x0005));
}

TEST(CcciFrames, StartFrameSecretsAreNotLogged)
{
    TMvManualLoop loop;
    TFakeComUnit unit(loop);
    unit.SendStartCommand(1, "service", "T1CKET-42");
    ASSERT_EQ(unit.Sent.size(), 1u);
    EXPECT_EQ(unit.Sent[0].Bytes.size(), 160u);
    // Searches for the first letters of the ticket, so that a shortened copy in a log line is
    // found too.
    for (const auto& l : unit.Log) EXPECT_EQ(l.first.find("T1CKET"), std::string::npos) << l.first;
    EXPECT_TRUE(unit.Logged("Sending Auth with User: service and Ticket ###"));
}

// The user name goes as Windows-1252: one with a letter outside it is not sent at all (it would
// arrive as "?"); "Müller" goes as its one byte per letter.
TEST(CcciFrames, StartFrameUserNamesOutsideWindows1252AreNotSent)
{
    TMvManualLoop loop;
    TFakeComUnit unit(loop);
    // The two escaped bytes are a Greek capital omega in UTF-8, a letter that Windows-1252 does
    // not have.
    EXPECT_FALSE(unit.SendStartCommand(0, "\xce\xa9mega", "pw"));
    EXPECT_TRUE(unit.Sent.empty());
    EXPECT_TRUE(unit.Logged("User name not sent: letters outside Windows-1252"));
    // A refused name must not block the next attempt. The "ü" comes in as two UTF-8 bytes, c3 bc,
    // and has to leave as the single byte fc.
    ASSERT_TRUE(unit.SendStartCommand(0, "M\xc3\xbcller", "pw"));
    ASSERT_EQ(unit.Sent.size(), 1u);
    const std::string bytes(unit.Sent[0].Bytes.begin(), unit.Sent[0].Bytes.end());
    EXPECT_NE(bytes.find("M\xfcller"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Frame parser

namespace {

// One frame of each shape: header alone, text, name with position, large payload, and a single
// number. Together they give short frames that can share a read and one of 5020 bytes that spans
// many.
std::vector<TBytes> SampleFrames()
{
    TCcciHeadCtx c;
    std::vector<TBytes> f;
    f.push_back(BuildHeadFrame(c, 2, 0, 0));
    c.SeqCnt = 7;
    f.push_back(BuildTextFrame(c, 6, 1, 1, "hello\nworld", false));
    // The dereference relies on the name fitting its field; a name of 64 letters or more would
    // give an empty result here.
    f.push_back(*BuildNameFrame(c, 5, 0, 1, "rec.srb", 99));
    TBytes big(5000);
    // 31 is odd, so the low byte runs through all 256 values before it repeats. A lost, doubled or
    // swapped piece therefore shows up in the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 31);
    f.push_back(BuildFileFrame(c, 5, 0, 1, big));
    f.push_back(BuildObjFrame(c, 4, 0, 3, 0x02FFFFFF));
    return f;
}

// `cuts` holds end positions in `all`, ascending and not beyond its size, as `cut - pos` is
// unsigned. The bytes after the last cut are fed at the end, so an empty list means one single
// read.
std::vector<TBytes> ParseInChunks(const TBytes& all, const std::vector<size_t>& cuts)
{
    TCcciFrameParser p;
    std::vector<TBytes> out;
    size_t pos = 0;
    auto drain = [&] {
        // One feed can complete several frames, so `Next` is repeated until it reports something
        // other than a frame.
        TBytes fr;
        while (p.Next(fr) == TCcciFrameParser::fpFrame) out.push_back(fr);
    };
    for (size_t cut : cuts) {
        p.Feed(TByteSpan(all.data() + pos, cut - pos));
        pos = cut;
        drain();
    }
    p.Feed(TByteSpan(all.data() + pos, all.size() - pos));
    drain();
    EXPECT_FALSE(p.Failed());
    // Nothing may be left over: a remainder would mean that a frame boundary was missed.
    EXPECT_EQ(p.Buffered(), 0u);
    return out;
}

} // namespace

TEST(CcciFrameParser, AnyChunkingGivesTheSameFrames)
{
    const auto frames = SampleFrames();
    TBytes all;
    for (const auto& f : frames) all.insert(all.end(), f.begin(), f.end());

    EXPECT_EQ(ParseInChunks(all, {}), frames);  // several frames in one read
    std::vector<size_t> everyByte;
    for (size_t i = 1; i < all.size(); ++i) everyByte.push_back(i);
    EXPECT_EQ(ParseInChunks(all, everyByte), frames);  // one byte at a time
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<size_t> cuts;
        for (size_t pos = 0;;) {
            // Steps of 1 to 700 bytes can split a 20-byte header or take in several small frames
            // at once. The 5020-byte frame needs at least 8 of them, as 7 * 700 = 4900.
            pos += 1 + rng() % 700;
            if (pos >= all.size()) break;
            cuts.push_back(pos);
        }
        EXPECT_EQ(ParseInChunks(all, cuts), frames) << "round " << round;
    }
}

TEST(CcciFrameParser, ImpossibleSizesRefuseTheStream)
{
    // The size counts the header, so 20 is the smallest possible value; the upper end is the limit
    // of 1000 given to the parser, which is itself still accepted.
    struct TCase {
        uint32_t Size;
        bool Refused;
    } cases[] = {{0, true}, {1, true}, {19, true}, {20, false}, {1000, false}, {1001, true}, {0xFFFFFFFF, true}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Size);
        TCcciFrameParser p(1000);
        ccc_head_t h = MakeCcciHead({}, 5, 0, 1, tc.Size);
        // The header alone is fed, so the verdict must come from the size field before any payload
        // arrives. Sizes from 21 to 1000 merely report that more is needed, which is why the check
        // below looks for the error alone.
        p.Feed(RecBytes(h));
        TBytes fr;
        const auto r = p.Next(fr);
        EXPECT_EQ(r == TCcciFrameParser::fpError, tc.Refused);
        if (tc.Refused) {
            EXPECT_FALSE(p.Error().empty());
            p.Feed(BuildHeadFrame({}, 2, 0, 0));  // nothing more is taken until Reset
            EXPECT_EQ(p.Next(fr), TCcciFrameParser::fpError);
            p.Reset();
            p.Feed(BuildHeadFrame({}, 2, 0, 0));
            EXPECT_EQ(p.Next(fr), TCcciFrameParser::fpFrame);
        }
    }
}

// Frames the receiver takes into a file pass the limit; they are never completed in memory, and
// every other frame is still held to it.
TEST(CcciFrameParser, FramesTheReceiverStreamsPassTheLimitOthersDoNot)
{
    // Commands with ExtCmd 1 count as streamed here. They may exceed the limit of 1000 up to the
    // largest value of the field, but a size below the header's 20 bytes is refused for them too.
    struct TCase {
        uint16_t ExtCmd;
        uint32_t Size;
        bool Refused;
    } cases[] = {{1, 1001, false}, {1, 0xFFFFFFFF, false}, {1, 19, true}, {0, 1001, true}, {1, 1000, false}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(testing::Message() << tc.ExtCmd << " " << tc.Size);
        TCcciFrameParser p(1000);
        p.SetStreamed([](const ccc_head_t& h) { return +h.Cmd == 5 && +h.ExtCmd == 1; });
        TBytes whole = RecBytes(MakeCcciHead({}, 5, 0, tc.ExtCmd, tc.Size));
        // Feeds between 20 and 1001 bytes: size 19 still gets a full header, and 0xFFFFFFFF does
        // not allocate 4 GB. For size 1001 this is the complete frame, and the parser must still
        // not hand it out as one.
        whole.resize(std::min<uint32_t>(std::max<uint32_t>(tc.Size, 20), 1001), 3);
        p.Feed(whole);
        TBytes fr;
        const auto r = p.Next(fr);
        EXPECT_EQ(r == TCcciFrameParser::fpError, tc.Refused);
        // Refused streams are done, and the streamed frame of exactly 1000 bytes is within the
        // limit and comes out as an ordinary frame.
        if (tc.Refused || tc.Size <= 1000) continue;
        EXPECT_EQ(r, TCcciFrameParser::fpNeedMore) << "held whole it would pass the limit";
        EXPECT_TRUE(p.OverLimit());
        TByteSpan part;
        ASSERT_TRUE(p.TakePartial(part));
        // The part includes the header, so the receiver can work out what is still to come: size
        // minus the bytes it was given.
        EXPECT_EQ(part.size(), whole.size());
        // After the hand-over the parser expects a header next. It does not skip the rest of the
        // large frame; the receiver has to keep those bytes away from it.
        p.Feed(BuildHeadFrame({}, 2, 0, 0));
        EXPECT_EQ(p.Next(fr), TCcciFrameParser::fpFrame);
    }
}

TEST(CcciFrameParser, HeaderKnownBeforeTheFrameIsComplete)
{
    TCcciFrameParser p;
    const TBytes f = BuildFileFrame({}, 5, 0, 17, TBytes(100, 1));
    // 30 bytes are the header and 10 of the 100 payload bytes. `Next` reports that more is needed,
    // yet has read the header, which lets a receiver choose where the payload goes before it
    // arrives.
    p.Feed(TByteSpan(f.data(), 30));
    TBytes fr;
    EXPECT_EQ(p.Next(fr), TCcciFrameParser::fpNeedMore);
    ASSERT_TRUE(p.HasHead());
    EXPECT_EQ(+p.Head().size, 120u);
    EXPECT_EQ(+p.Head().ExtCmd, 17);
    p.Feed(TByteSpan(f.data() + 30, f.size() - 30));
    EXPECT_EQ(p.Next(fr), TCcciFrameParser::fpFrame);
    EXPECT_EQ(fr, f);
}

// The partial frame is handed out whole, whatever came before it, and the parser goes on with
// the frame after it once the caller has taken the rest.
TEST(CcciFrameParser, PartialFrameTakenOutAfterCompleteOnes)
{
    const TBytes small = BuildHeadFrame({}, 2, 0, 0);
    const TBytes big = BuildFileFrame({}, 5, 0, 1, TBytes(100, 7));
    TCcciFrameParser p;
    TByteSpan part;
    TBytes fr;
    EXPECT_FALSE(p.TakePartial(part));  // nothing buffered
    TBytes in = small;
    // A complete 20-byte frame followed by 50 bytes of a 120-byte one, as a single read may
    // deliver them.
    in.insert(in.end(), big.begin(), big.begin() + 50);
    p.Feed(in);
    EXPECT_FALSE(p.TakePartial(part));  // header of the partial frame not read yet
    ASSERT_EQ(p.Next(fr), TCcciFrameParser::fpFrame);
    EXPECT_EQ(fr, small);
    // This call gives no frame but is needed: it reads the header of the second frame, and
    // `TakePartial` refuses until that has happened.
    ASSERT_EQ(p.Next(fr), TCcciFrameParser::fpNeedMore);
    ASSERT_TRUE(p.TakePartial(part));
    EXPECT_EQ(TBytes(part.begin(), part.end()), TBytes(big.begin(), big.begin() + 50));
    // Taking the part also forgets its header, otherwise the next bytes would be counted towards
    // the old frame.
    EXPECT_FALSE(p.HasHead());
    EXPECT_EQ(p.Buffered(), 0u);
    p.Feed(small);
    EXPECT_EQ(p.Next(fr), TCcciFrameParser::fpFrame);
    EXPECT_EQ(fr, small);
    // A complete frame is never taken as partial.
    p.Feed(big);
    EXPECT_FALSE(p.TakePartial(part));
    // The refusal leaves the buffer untouched, so the complete frame still comes out in the normal
    // way.
    EXPECT_EQ(p.Next(fr), TCcciFrameParser::fpFrame);
}
