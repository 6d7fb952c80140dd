/*
 * Pins the byte layout and the bounds checks of the device records. A table lists the records with
 * their expected sizes, and one template sends a byte pattern through ReadRec, WriteRec, RecBytes
 * and TByteReader for each entry. The remaining tests build frames, descriptor lists, object
 * blocks, tags and time stamps and compare them with literal offsets and values. The tests share
 * no changing state, so their order does not matter. The literals are little-endian, and the
 * checks through struct members expect a host with the same byte order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MvNovaStructInfo.h"

using namespace mv;

namespace {

// Every byte set, no zero byte, and no two neighbours alike, so a shifted or dropped byte shows.
TBytes Pattern(size_t n)
{
    TBytes b(n);
    // The values run from 1 to 251 and start again: index 250 holds 251 and index 251 holds 1.
    // Since the period is odd, a shift by a power of two changes every byte.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i % 251 + 1);
    return b;
}

// Copies one record type in and out, at offset 0 and at offset 3, so the helpers cannot count on
// alignment or on the start of the buffer. The comparisons take in padding as well as members,
// whatever the type. A failed ASSERT leaves this function only, and the caller goes on with the
// next record.
template <class T>
void RoundTrip()
{
    const TBytes pattern = Pattern(sizeof(T));
    T rec;
    ASSERT_TRUE(ReadRec(pattern, rec));

    TBytes out(sizeof(T) + 3, 0);
    ASSERT_TRUE(WriteRec(rec, out, 3));
    EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), out.begin() + 3));
    EXPECT_EQ(RecBytes(rec), pattern);

    T back;
    ClearRec(back);
    ASSERT_TRUE(ReadRec(out, back, 3));
    EXPECT_EQ(std::memcmp(&back, pattern.data(), sizeof(T)), 0);

    // Three bytes are skipped, which leaves exactly one record; the second Get has nothing left to
    // read and must refuse.
    TByteReader rd(out, 3);
    T viaReader;
    EXPECT_TRUE(rd.Get(viaReader));
    EXPECT_EQ(rd.Remaining(), 0u);
    EXPECT_FALSE(rd.Get(viaReader));

    // Short buffers: no read, no write, nothing touched.
    T untouched;
    ClearRec(untouched);
    const TBytes zero(sizeof(T), 0);
    // The refused reads are one byte too few, a start one byte late, and a start beyond the end,
    // where a remaining length found by unsigned subtraction would wrap to a huge number.
    EXPECT_FALSE(ReadRec(TByteSpan(pattern.data(), sizeof(T) - 1), untouched));
    EXPECT_FALSE(ReadRec(pattern, untouched, 1));
    EXPECT_FALSE(ReadRec(pattern, untouched, sizeof(T) + 1));
    EXPECT_EQ(RecBytes(untouched), zero);
    TBytes small(sizeof(T) - 1, 0);
    EXPECT_FALSE(WriteRec(rec, small));
    // The buffer holds sizeof(T) + 3 bytes, so 3 is the last offset that fits and 4 is short by
    // one byte.
    EXPECT_FALSE(WriteRec(rec, out, 4));
    EXPECT_EQ(small, TBytes(sizeof(T) - 1, 0));
}

struct TRecCase {
    const char* Name;
    size_t Size;      // as the device declares it
    size_t Declared;  // sizeof
    void (*Run)();
};
// Taking the address of RoundTrip<T> instantiates the template, which lets unrelated types share
// one table of plain function pointers. A further record needs only one more entry.
#define REC(T, N) TRecCase{#T, N, sizeof(T), &RoundTrip<T>}

const TRecCase CAllRecords[] = {
    // time
    REC(tmStamp_t, 8), REC(TMvTimeStamp, 16), REC(TTornet100Time, 8), REC(time_tz_t, 4),
    REC(time_dstsot_t, 4), REC(time_ls_t, 4), REC(time_set_t, 180), REC(ntpip, 4), REC(ntprec, 48),
    REC(TTmpSoc, 4),
    // frames
    REC(ccc_head_t, 20), REC(ccc_data_t, 3), REC(ccc_auth_t, 140), REC(ccc_start_t, 160),
    REC(ccc_readout_t, 88), REC(ccc_NTP_t, 68), REC(ccc_CCCISendFile_t, 148), REC(ccc_Base_ObjID_t, 24),
    REC(ccc_ident_basic_reply_t, 32), REC(ccc_ident_all_reply_t, 1596), REC(ccc_obj_t, 23),
    // files
    REC(objId_base_t, 16), REC(srb_dpDesc_t, 36), REC(sysEnvHead_t, 1632), REC(envMan_usrDat_t, 1372),
    REC(srb_usrData_t, 20), REC(srb_sysEnvHeader_t, 1652), REC(srb_callerEnvHeader_t, 16),
    REC(eventBaseFrame_t, 16), REC(sysEvtHead_t, 270), REC(TEvtFrame, 28), REC(msg_id_t, 4), REC(msg_id_s, 4),
    // context
    REC(cal_t, 24), REC(iir1_t, 12), REC(mv_context_t, 956),
    // data classes
    REC(c_10t_t_V1_0, 6080), REC(c_10t_t_V2_2, 6292), REC(c_150t_t_V1_0, 6052), REC(c_150t_t_V2_2, 6264),
    REC(c_150t_t, 6264), REC(c_10min_t_V1_0, 15148), REC(c_10min_t_V2_2, 15360), REC(c_2h_t_V1_0, 8008),
    REC(c_2h_t_V2_2, 8220), REC(c_s_t_V1_0, 2320), REC(c_s_t_V2_2, 2328), REC(c_s_t, 2328), REC(c_10s_t, 20),
    REC(c_10s_f, 4), REC(c_osc_dta_t_V1_0, 84), REC(c_osc_dta_t_V2_0, 104), REC(c_osc_dta_t_V2_2, 108),
    REC(osc_dta_t_V1_0, 44), REC(osc_dta_t_V2_2, 48), REC(hp_t, 264), REC(hp_dta_t, 208),
    REC(mvInputHdl_stream_t, 14), REC(u_std_t, 3640), REC(u_s_t, 176), REC(u_ext_t, 4464), REC(u_stat_t, 56),
    REC(u_10t_t, 56), REC(u_150t_t, 28), REC(u_2h_t, 24), REC(u_fb_t, 980), REC(i_std_t_V1_0, 2364),
    REC(i_std_t_V2_2, 2576), REC(i_s_t_V1_0, 160), REC(i_s_t_V2_2, 164), REC(i_ext_t, 2448), REC(i_fb_t, 560),
    REC(p_std_t, 224), REC(p_ext_t, 192), REC(w_t, 200), REC(tmp_t_V2_2, 4), REC(ext_t, 12), REC(pol_t, 8),
    REC(cmpx_t, 8), REC(TNewNovaFW, 4),
};

} // namespace

TEST(NovaRecords, EveryRecordRoundTripsByteExactAndRefusesShortBuffers)
{
    for (const auto& c : CAllRecords) {
        SCOPED_TRACE(c.Name);
        // The expected size is a literal, so a changed member or packing shows here even when the
        // round trip still succeeds.
        EXPECT_EQ(c.Declared, c.Size);
        c.Run();
    }
}

TEST(NovaRecords, StartFrameIsClearedAndFilledAtWireOffsets)
{
    const ccc_start_t f = MakeCccStart(5, 0x01020304, 77, 0, "admin", "geheim");
    // All 160 bytes start as zero and only the filled ones are set, so the comparison also proves
    // that unused text bytes and the fields not set here are zero. The head takes 20 bytes and the
    // method 4, which puts the name at 24; its 64 bytes end where the password starts, at 88.
    TBytes expect(160, 0);
    expect[0] = 1;                                   // Cmd
    expect[4] = 5;                                   // Ver
    expect[8] = 4; expect[9] = 3; expect[10] = 2; expect[11] = 1;   // devSN
    expect[12] = 160;                                // size
    expect[16] = 77;                                 // seqCnt
    std::memcpy(&expect[24], "admin", 5);            // auth.name
    std::memcpy(&expect[88], "geheim", 6);           // auth.passwd
    EXPECT_EQ(RecBytes(f), expect);

    // With method 1 the two texts go to user and id, where method 0 puts them into name and
    // passwd.
    const ccc_start_t t = MakeCccStart(4, 9, 1, 1, "svc", "ticket-1");
    EXPECT_EQ(t.auth.method, 1u);
    EXPECT_EQ(t.base.Ver, 4u);
    EXPECT_EQ(GetText(t.auth.user), "svc");
    EXPECT_EQ(GetText(t.auth.id), "ticket-1");
}

TEST(NovaRecords, TextFieldsKeepTheirTerminatingZero)
{
    // 63 characters are the longest text that fits a 64-byte field with its zero; 64 characters
    // are the first that must be cut.
    const std::string n63(63, 'a'), n64(64, 'b');
    ccc_start_t f = MakeCccStart(5, 1, 1, 0, n63, std::string(70, 'p'));
    EXPECT_EQ(GetText(f.auth.name), n63);
    EXPECT_EQ(f.auth.name[63], '\0');
    EXPECT_EQ(GetText(f.auth.passwd), std::string(65, 'p'));   // 66-byte field
    EXPECT_EQ(f.auth.passwd[65], '\0');
    EXPECT_EQ(f.auth.dummy[0], 0);

    f = MakeCccStart(5, 1, 1, 0, n64, "x");
    EXPECT_EQ(GetText(f.auth.name), std::string(63, 'b'));
    EXPECT_EQ(f.auth.name[63], '\0');
    EXPECT_EQ(GetText(f.auth.passwd), "x");                    // the cut did not spill over

    // 8-bit texts are Windows-1252 on the wire.
    f = MakeCccStart(5, 1, 1, 0, "Ger\xc3\xa4t", "");
    // The two UTF-8 bytes C3 A4 become the single byte E4, and GetAnsiText turns it back into two.
    EXPECT_EQ(static_cast<uint8_t>(f.auth.name[3]), 0xE4);
    EXPECT_EQ(GetAnsiText(f.auth.name), "Ger\xc3\xa4t");
}

TEST(NovaRecords, ReadoutAndSendFileFrames)
{
    ccc_head_t head;
    ClearRec(head);
    head.Cmd = 0x21;
    head.ExtCmd = 0x0102;
    head.size = 12345;   // replaced by the frame's own size
    const ccc_readout_t r = MakeCccReadout(head, std::string(80, 'x'), 0xA0B0C0D0);
    const TBytes rb = RecBytes(r);
    EXPECT_EQ(rb[0], 0x21);
    EXPECT_EQ(r.base.size, 88u);
    EXPECT_EQ(GetText(r.Char), std::string(63, 'x'));
    // The value takes the last four bytes, 84 to 87, behind the 20-byte head and the 64-byte text,
    // lowest byte first.
    EXPECT_EQ(rb[84], 0xD0);
    EXPECT_EQ(rb[87], 0xA0);

    const TBytes content = {1, 2, 3, 4, 5};
    TBytes frame;
    ASSERT_TRUE(BuildCccSendFile(head, "/mnt/param/new.xml", content, frame));
    // The content follows the fixed record directly: 148 + 5 = 153, and the size in the head
    // counts both.
    ASSERT_EQ(frame.size(), 153u);
    ccc_CCCISendFile_t s;
    ASSERT_TRUE(ReadRec(frame, s));
    EXPECT_EQ(s.Head.size, 153u);
    EXPECT_EQ(s.Head.Cmd, 0x21);
    EXPECT_EQ(GetText(s.Char), "/mnt/param/new.xml");
    EXPECT_TRUE(std::equal(content.begin(), content.end(), frame.begin() + 148));

    // The frame still holds 153 bytes from the call above, so a length of 148 shows that the
    // builder replaces its output instead of appending to it.
    ASSERT_TRUE(BuildCccSendFile(head, "", {}, frame));
    EXPECT_EQ(frame.size(), 148u);
}

TEST(NovaRecords, DescriptorListEndsAtItsFourByteMark)
{
    auto mark = [](TBytes& b) { b.insert(b.end(), {0xFF, 0xFF, 0xFF, 0xFF}); };
    auto desc = [](TBytes& b, uint32_t id, uint8_t size, const char* text) {
        srb_dpDesc_t d;
        ClearRec(d);
        d.objID = id;
        d.size = size;
        SetText(d.Desc, text);
        AppendRec(b, d);
    };
    std::vector<srb_dpDesc_t> list;
    size_t next = 0;

    TBytes onlyMark = {0xAA};
    mark(onlyMark);
    // Three stale entries make sure that a successful read empties the list first. Reading starts
    // behind the AA byte, so the position after the mark is 1 + 4 = 5.
    list.resize(3);
    ASSERT_TRUE(ReadDpDescList(onlyMark, 1, list, next));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(next, 5u);

    TBytes two;
    desc(two, 0x02000001, 4, "U1");
    // A size of 0 is an ordinary entry; only the mark ends the list.
    desc(two, 0x02000002, 0, "Evt");
    mark(two);
    ASSERT_TRUE(ReadDpDescList(two, 0, list, next));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].objID, 0x02000002u);
    EXPECT_EQ(list[1].size, 0);
    EXPECT_EQ(GetText(list[0].Desc), "U1");
    // Two entries of 36 bytes and the mark of 4 bytes give 76.
    EXPECT_EQ(next, 76u);

    // Broken lists: the caller's list stays as it was.
    TBytes noMark(two.begin(), two.end() - 4);
    // 50 bytes hold one whole entry and 14 bytes of the second, so a reader that stored entries as
    // it went would leave one in the list.
    TBytes cutEntry(two.begin(), two.begin() + 50);
    TBytes cutMark(two.begin(), two.end() - 1);
    for (const TBytes* b : {&noMark, &cutEntry, &cutMark}) {
        EXPECT_FALSE(ReadDpDescList(*b, 0, list, next));
        EXPECT_EQ(list.size(), 2u);
    }
    EXPECT_FALSE(ReadDpDescList(two, two.size() + 1, list, next));
}

TEST(NovaRecords, ObjectBlocksAreCompleteOnlyWithTheirOwnSize)
{
    srb_sysEnvHeader_t h;
    ClearRec(h);
    h.seh.base.size = 1652;
    SetText(h.seh.serial_str, "123456");
    SetText(h.usrData.usrTag, "10min");
    TBytes file = {0, 0};
    AppendRec(file, h);

    srb_sysEnvHeader_t got;
    ASSERT_TRUE(ReadSysEnvHeader(file, 2, got));
    EXPECT_EQ(GetText(got.seh.serial_str), "123456");
    EXPECT_FALSE(ReadSysEnvHeader(TByteSpan(file.data(), file.size() - 1), 2, got));
    // The size is a 16-bit field at offset 14 of the block, and the block starts at 2. 1652 is
    // 0x0674; writing 0x0673 makes it disagree with the record although all bytes are present.
    file[2 + 14] = 0x73;   // size 1651
    file[2 + 15] = 0x06;
    EXPECT_FALSE(ReadSysEnvHeader(file, 2, got));

    mv_context_t ctx;
    ClearRec(ctx);
    ctx.fnom = 50.0f;
    ctx.base.size = 956;
    TBytes cb = RecBytes(ctx);
    mv_context_t rc;
    ASSERT_TRUE(ReadObjBlock(cb, 0, rc));
    EXPECT_EQ(rc.fnom, 50.0f);
    // 956 is 0x03BC, so clearing the low byte leaves 0x0300, which is 768.
    cb[14] = 0;
    EXPECT_FALSE(ReadObjBlock(cb, 0, rc));
    cb.pop_back();
    EXPECT_FALSE(ReadObjBlock(cb, 0, rc));
}

TEST(NovaRecords, FileTagsAndHeaderSeconds)
{
    struct {
        const char* Raw;
        const char* Tag;
        bool BinIn;
    } cases[] = {
        {"", "Evt", false},
        {"    ", "Evt", false},
        {"10min", "10min", false},
        {"BinIn01", "BinIn01", true},
        {"Binin", "Binin", false},
        {"BinI", "BinI", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Raw);
        srb_usrData_t u;
        ClearRec(u);
        SetText(u.usrTag, c.Raw);
        // An empty or blank tag reads as "Evt". The BinIn test looks at the beginning and respects
        // case: "BinIn01" passes, "Binin" does not.
        EXPECT_EQ(GetUsrTag(u), c.Tag);
        EXPECT_EQ(IsBinInTag(u), c.BinIn);
    }
    srb_usrData_t full;   // a tag filling all 12 bytes has no zero
    std::memset(full.usrTag, 'Z', sizeof full.usrTag);
    // The reader has to stop at the end of the field, since no zero stops it.
    EXPECT_EQ(GetUsrTag(full), std::string(12, 'Z'));

    // The first ten characters must be digits and fit 32 bits; what follows them is ignored.
    // 4294967295 is the largest value that passes.
    struct {
        const char* Text;
        bool Ok;
        uint32_t Soc;
    } secs[] = {
        {"1700000000123", true, 1700000000u}, {"4294967295", true, 4294967295u}, {"4294967296", false, 0},
        {"170000000", false, 0}, {"17000000a0", false, 0}, {" 700000000", false, 0},
    };
    for (const auto& c : secs) {
        SCOPED_TRACE(c.Text);
        uint32_t soc = 7;
        EXPECT_EQ(ParseHeadSecond(c.Text, soc), c.Ok);
        // The start value 7 proves that a refused text leaves the result alone.
        EXPECT_EQ(soc, c.Ok ? c.Soc : 7u);
    }
    sysEnvHead_t seh;
    ClearRec(seh);
    std::memcpy(seh.start_str, "1600000000.5    ", 16);   // filled to the end, no zero
    uint32_t soc = 0;
    EXPECT_TRUE(ParseHeadSecond(GetText(seh.start_str), soc));
    EXPECT_EQ(soc, 1600000000u);
}

TEST(NovaRecords, TimeStampFlagsAndSplitViews)
{
    const uint8_t raw[8] = {0x10, 0, 0, 0, 0x05, 0, 0, 0x80};
    tmStamp_t ts;
    ASSERT_TRUE(ReadRec(TByteSpan(raw), ts));
    EXPECT_EQ(ts.soc, 0x10u);
    // The second word is 0x80000005. The mask drops the top bit and leaves 5 units of 100 ns,
    // which are 500 ns.
    EXPECT_EQ((ts.fracsec & CSubSecMask) * 100u, 500u);   // 0.5 µs
    EXPECT_NE(ts.fracsec & CDSTMask, 0u);

    const uint8_t id[4] = {0x01, 0x07, 0x34, 0x12};
    msg_id_t m;
    ASSERT_TRUE(ReadRec(TByteSpan(id), m));
    // Read as one little-endian number the bytes give 0x12340701; the type is its second byte and
    // the index its upper half.
    EXPECT_EQ(m.Val, 0x12340701u);
    EXPECT_EQ(m.msg_id_s.typ, 7);
    EXPECT_EQ(m.msg_id_s.index, 0x1234);

    TTmpSoc s;
    s.vaUint32 = 0x11223344;
    EXPECT_EQ(s.vaByte[0], 0x44);
}
