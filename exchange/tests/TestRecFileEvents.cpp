// Event files written from their layouts: the frame chain, the kinds and their fields, filtering,
// the context frame, and the payload detail driven by the structure file.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "FileReadOut.h"
#include "MvMessClass.h"
#include "support/RecFileWriter.h"

using namespace mv;
using namespace mv::rectest;

namespace {

// The dictionary is loaded once for all tests of the suite and deleted at its end; each test has
// its own directory.
class RecFileEvents : public ::testing::Test {
protected:
    static void SetUpTestSuite() { FNova = TMessClass::Create<TMessClassNova>(MV_MAPPINGDB_FILE, mviS1, laDE).release(); }
    static void TearDownTestSuite() { delete FNova; }

    // HighMv starts at 0, so the -1 expected for a file without threshold events has to come from
    // the reader.
    struct TOut {
        bool Ok = false;
        TReadResult Res;
        std::vector<TEvtStrc> Evt;
        std::vector<std::string> Mv, Err;
        int32_t HighMv = 0;
        mv_context_t Ctx{};
        time_tz_t Tz{};
        bool ValidCtx = false;
    };
    // unfiltered = true also lists the frames that normally stay out: the context, unknown and
    // skipped kinds and events with an impossible time.
    static TOut Read(const std::string& fn, bool unfiltered)
    {
        TOut o;
        const TGetNovaPtr cb = [](void*, uint32_t id, TMessRec& r) { return FNova->GetMessRec(id, r); };
        o.Ok = AnalyseEventData(fn, o.Evt, o.Mv, o.Err, cb, o.HighMv, o.Ctx, o.Tz, o.ValidCtx, unfiltered, &o.Res);
        return o;
    }

    static inline TMessClass* FNova = nullptr;
    TTempDir FDir;
};

const tmStamp_t T1{1700000100, 1000000};
const tmStamp_t T2{1700000200, 0};

// Twelve frames whose position in this list is the RecIdx the tests expect. Adding or moving one
// shifts RecIdx, HighMv and the indexes used below. The fractions are exact in binary, such as
// 0.75 and 150.25, so the values can be compared with ==.
std::vector<TEvtFrameDesc> SampleFrames()
{
    TRecFileLayout ctx;
    // Comes back as 2, since the reader moves the stored netz on by one.
    ctx.Netz = 1;
    return {
        {0x01040011, EvtU(0x01040011, T1, 3, 253.5f, 0)},
        {CEvtCtxFrame, ContextBytes(ctx)},
        {0x01040023, EvtStop(0x01040023, T2, 7, 150.25f, 9, 0.75f)},
        {0x0104002F, EvtRvc(0x0104002F, T2, 1, 12.5f, 3.5f, 2.25f, 1.5f, 2)},
        {0x01040013, EvtUn(0x01040013, T2, 2, 4.5f, 5, 3)},
        {0x0104001F, EvtUs(0x0104001F, T2, 2, 1.25f, 183.5f, 1)},
        {0x0104001D, EvtF(0x0104001D, T2, 0, 50.25f)},
        {0x01040021, EvtStart(0x01040021, T2, 0, 207.0f, 4)},
        {0x01040015, EvtU(0x01040015, tmStamp_t{1000, 0}, 0, 9.0f, 1)},  // before any device: dropped
        {0x01040037, EvtTmp(0x01040037, T2, 2, 1)},
        {0x01049999, EvtBasic(0x01049999, T2, 11)},  // unknown kind
        {CEvtSkipFrame2, TBytes(40, 0xEE)},
    };
}

}  // namespace

TEST_F(RecFileEvents, FramesReadBackFiltered)
{
    const std::string fn = FDir.Path("12345678-1700000000-0.evt");
    WriteFile(fn, WriteEventFile(TRecFileLayout{.UsrTag = ""}, SampleFrames()));
    const TOut o = Read(fn, false);
    ASSERT_TRUE(o.Ok) << o.Res.Text;
    EXPECT_TRUE(o.Res.Ok()) << o.Res.Text;
    EXPECT_EQ(o.Tz.sngHour, 2);
    EXPECT_TRUE(o.ValidCtx);
    EXPECT_EQ(o.Ctx.netz, 2u);
    EXPECT_TRUE(o.Err.empty());

    // Twelve frames less the context, the one dated 1000, the unknown kind and the skipped kind.
    ASSERT_EQ(o.Evt.size(), 8u);
    const TEvtStrc& u = o.Evt[0];
    EXPECT_EQ(u.SrcID, 0x01040011u);
    EXPECT_EQ(u.EvtTyp, Mv_U);
    EXPECT_EQ(u.RecIdx, 0);
    EXPECT_EQ(u.Status, 3u);
    EXPECT_EQ(u.ValMax, 253.5f);
    EXPECT_EQ(u.EvtTS_t.soc, T1.soc);
    EXPECT_EQ(u.EvtTS_t.fracsec, T1.fracsec);
    EXPECT_EQ(u.grPhs, phL1);  // poly 0 is raised to 1
    // The payload begins 16 bytes behind the 1652-byte file header. ReadEventDetail takes the same
    // position, so the two have to agree.
    EXPECT_EQ(u.StreamPos, 16 + 1652);
    EXPECT_EQ(u.StreamSize, 28 + 24);

    const TEvtStrc& dip = o.Evt[1];
    EXPECT_EQ(dip.EvtTyp, Mv_DIP);
    // The context frame at index 1 is counted although it is not listed: RecIdx is the place in
    // the file, not in Evt.
    EXPECT_EQ(dip.RecIdx, 2);
    EXPECT_EQ(dip.ValMax, 150.25f);
    EXPECT_EQ(dip.EvtDura, 0.75);
    EXPECT_EQ(dip.grPhs, ph31);  // poly 9 is cut to 7
    // The limit applies to grPhs alone; Phase keeps the raw value from the file.
    EXPECT_EQ(dip.Phase.ph.poly, 9);

    const TEvtStrc& rvc = o.Evt[2];
    EXPECT_EQ(rvc.EvtTyp, Mv_RVC);
    EXPECT_EQ(rvc.ValMax, 12.5f);
    EXPECT_EQ(rvc.Val1, 3.5f);
    EXPECT_EQ(rvc.Val2, 2.25f);
    EXPECT_EQ(rvc.EvtDura, 1.5);

    EXPECT_EQ(o.Evt[3].EvtTyp, Mv_UHN);
    // The harmonic order is delivered twice, as the general parameter and in its own field.
    EXPECT_EQ(o.Evt[3].EvtPara, 5u);
    EXPECT_EQ(o.Evt[3].Harmonische, 5u);
    EXPECT_EQ(o.Evt[4].EvtTyp, Mv_US);
    EXPECT_EQ(o.Evt[4].Val1, 183.5f);
    EXPECT_EQ(o.Evt[5].EvtTyp, Mv_FC);
    EXPECT_EQ(o.Evt[5].ValMax, 50.25f);
    EXPECT_EQ(o.Evt[6].EvtTyp, Mv_DIPSTART);
    EXPECT_EQ(o.Evt[6].ValMax, 207.0f);
    EXPECT_EQ(o.Evt[7].EvtTyp, Mv_RCM);
    EXPECT_EQ(o.Evt[7].Status, 2u);
    EXPECT_EQ(o.Evt[7].EvtPara, 1u);
    EXPECT_EQ(o.Evt[7].RecIdx, 9);

    // HighMv is an index into Evt, not a RecIdx: the frequency event is frame 6 in the file but
    // entry 5 in the list.
    EXPECT_EQ(o.HighMv, 5);  // the frequency event; the dip start and the RCM state are no threshold
    TMessRec r;
    ASSERT_TRUE(FNova->GetMessRec(0x01040023u, r));
    // Entries have the form id=name with the id in decimal; 17039395 is 0x01040023.
    EXPECT_NE(std::find(o.Mv.begin(), o.Mv.end(), "17039395=" + r.Short), o.Mv.end());
}

TEST_F(RecFileEvents, UnfilteredListsEveryFrame)
{
    const std::string fn = FDir.Path("all.evt");
    const auto frames = SampleFrames();
    WriteFile(fn, WriteEventFile(TRecFileLayout{.UsrTag = ""}, frames));
    const TOut o = Read(fn, true);
    ASSERT_TRUE(o.Ok) << o.Res.Text;
    // Without filtering list index and frame index are the same, which the loops below rely on.
    ASSERT_EQ(o.Evt.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(o.Evt[i].SrcID, frames[i].SrcID);
    // Context, unknown and skipped kinds carry only where they are.
    for (size_t i : {1u, 10u, 11u}) {
        EXPECT_EQ(o.Evt[i].EvtTS_t.soc, 0u);
        EXPECT_EQ(o.Evt[i].EvtTyp, Mv_Other);
        EXPECT_GT(o.Evt[i].StreamPos, 0);
    }
    EXPECT_EQ(o.Evt[8].EvtTyp, Mv_THD);  // kept although out of range
    // The event dated 1000 is listed now and is the last threshold event, so the index moves from
    // 5 to 8.
    EXPECT_EQ(o.HighMv, 8);
}

TEST_F(RecFileEvents, EmptyAndStateOnlyFiles)
{
    const std::string fn = FDir.Path("e.evt");
    WriteFile(fn, WriteEventFile(TRecFileLayout{.UsrTag = ""}, {}));
    TOut o = Read(fn, false);
    // No events gives false although the file is in order; a caller has to look at the outcome to
    // tell this from a broken file.
    EXPECT_FALSE(o.Ok);
    EXPECT_TRUE(o.Res.Ok());
    EXPECT_TRUE(o.Evt.empty());

    WriteFile(fn, WriteEventFile(TRecFileLayout{.UsrTag = ""}, {{0x01040037, EvtTmp(0x01040037, T2, 2, 1)},
                                                             {0x01040039, EvtTmp(0x01040039, T2, 1, 0)}}));
    o = Read(fn, false);
    EXPECT_TRUE(o.Ok);
    EXPECT_EQ(o.Evt.size(), 2u);
    // Both events are states and neither is a threshold, so there is no index to give.
    EXPECT_EQ(o.HighMv, -1);

    // A frame whose pNext is 0 ends the chain even when more bytes follow.
    auto frames = SampleFrames();
    frames[0].PNext = 0;
    WriteFile(fn, WriteEventFile(TRecFileLayout{.UsrTag = ""}, frames));
    o = Read(fn, false);
    EXPECT_EQ(o.Evt.size(), 1u);

    time_tz_t tz{};
    // Works for a missing file as well: the call returns true and sets the time zone to zero. The
    // 2 left from the first call shows that it is really overwritten, and that true is no proof of
    // a file.
    EXPECT_TRUE(AnalyseEventHeader(fn, tz));
    EXPECT_EQ(tz.sngHour, 2);
    EXPECT_TRUE(AnalyseEventHeader(FDir.Path("none.evt"), tz));
    EXPECT_EQ(tz.sngHour, 0);
}

// A context the reader cannot take (a later version, or cut short) marks the context invalid;
// the events behind it are still listed.
TEST_F(RecFileEvents, UnreadableContextKeepsTheEventsBehindIt)
{
    const std::string fn = FDir.Path("ctx.evt");
    struct Case {
        const char* what;
        uint8_t ver;
        uint16_t size;
        TReadOutcome outcome;
    } cases[] = {{"version 3", 3, sizeof(mv_context_t), roUnsupportedVersion}, {"cut short", 1, 24, roTruncated}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TRecFileLayout ctx;
        ctx.CtxVer = c.ver;
        ctx.CtxSize = c.size;
        TBytes ctxBytes = ContextBytes(ctx);
        // ContextBytes writes the shortened size into the block as well, which would make it a
        // valid short context. Putting the full size back makes the block promise more than its 24
        // bytes hold.
        if (c.size < sizeof(mv_context_t)) {
            // the block announces its full size, the frame holds only its first bytes
            const uint16_t full = sizeof(mv_context_t);
            // memcpy because the field lies in a plain byte buffer, which need not be aligned for
            // a uint16_t.
            std::memcpy(ctxBytes.data() + offsetof(objId_base_t, size), &full, sizeof full);
        }
        WriteFile(fn, WriteEventFile(TRecFileLayout{.UsrTag = ""},
                                     {{0x01040011, EvtU(0x01040011, T1, 3, 253.5f, 0)},
                                      {CEvtCtxFrame, ctxBytes},
                                      {0x0104001D, EvtF(0x0104001D, T2, 0, 50.25f)}}));
        const TOut o = Read(fn, false);
        EXPECT_TRUE(o.Ok);
        EXPECT_EQ(o.Res.Outcome, c.outcome) << "the context's fault is still told";
        EXPECT_FALSE(o.ValidCtx);
        ASSERT_EQ(o.Evt.size(), 2u);
        EXPECT_EQ(o.Evt[0].EvtTyp, Mv_U);
        EXPECT_EQ(o.Evt[1].EvtTyp, Mv_FC);
        // The refused context still counts as a frame, so the second event is number 2.
        EXPECT_EQ(o.Evt[1].RecIdx, 2);
        // The frame that could not be read is reported by its id, as a decimal text.
        EXPECT_EQ(o.Err, std::vector<std::string>{std::to_string(CEvtCtxFrame)});
    }
}

// ---- detail ----

namespace {

// Sizes are in bits. Struct 17039395 is 0x01040023, the dip written by EvtStop, and mixes plain
// fields, single bits, a reference, padding, an element with two types and an unknown type. 600
// and 601 refer to each other to form the cycle for the test below it.
constexpr const char* CStructXml = R"(<?xml version="1.0"?>
<system>
  <struct id="17039395">
    <element id="100"><type>uint32_t</type><size>32</size></element>
    <element id="101"><type>tmStamp_t</type><size>64</size></element>
    <element id="102"><type>status_t</type><size>32</size></element>
    <element id="103"><type>uint8_t</type><size>1</size></element>
    <element id="103"><type>uint8_t</type><size>1</size></element>
    <element id="103"><type>uint32_t</type><size>1</size></element>
    <element id="104"><type>float</type><size>32</size></element>
    <ref id="500"/>
    <padding>8</padding>
    <element id="105"><type>uint16_t</type><size>12</size><type>float</type><size>32</size></element>
    <element id="106"><type>word</type><size>32</size></element>
    <element id="107"><type>char</type><size>16</size></element>
  </struct>
  <struct id="500">
    <element id="501"><type>uint8_t</type><size>8</size></element>
    <element id="502"><type>UINT8_T</type><size>8</size></element>
    <element id="503"><type>uint16_t</type><size>16</size></element>
  </struct>
  <struct id="600"><ref id="601"/></struct>
  <struct id="601"><element id="1"><type>uint8_t</type><size>8</size></element><ref id="600"/></struct>
</system>
)";

}  // namespace

TEST_F(RecFileEvents, DetailFollowsTheStructureFile)
{
    const std::string sfn = FDir.Path("struct.xml"), lfn = FDir.Path("lang.xml"), fn = FDir.Path("d.evt");
    WriteFile(sfn, std::string(CStructXml));
    WriteFile(lfn, LanguageXml({{17039395, "Spannungseinbruch", "dip"}, {104, "Extremwert", "uextr"}}));
    // The status 0b101 reads as 5 in element 102 and as True, False, True in the three elements of
    // one bit.
    TBytes rec = EvtStop(0x01040023, T2, 0b101, 150.25f, 9, 0.75f);
    // Element 107 takes 16 bits, so its text is AB; the two bytes behind it must not appear.
    rec.push_back('A');
    rec.push_back('B');
    rec.push_back(0);
    rec.push_back('C');
    WriteFile(fn, WriteEventFile(TRecFileLayout{.UsrTag = ""}, {{0x01040023, rec}}));

    TStrucXML sx;
    sx.SetLangFile(sfn);
    TXMLLangu lx;
    lx.SetLangFile(lfn);
    // Fills the list of texts that the labels are looked up in. Ids without a text there are shown
    // in hexadecimal, so 100 becomes 64 and 500 becomes 1F4.
    lx.XMLtoLst(false, "de");
    std::vector<std::string> sl;
    TReadResult res;
    EXPECT_EQ(ReadEventDetail(fn, 16 + 1652, 0x01040023, sl, sx, lx, &res), "");
    EXPECT_EQ(res.Outcome, roOK) << res.Text;
    // Each element gives an empty line, a label and its values; a struct gives the empty line and
    // the label. Size 1 prints as True or False whatever the type, as the third element 103 shows
    // with uint32_t, and UINT8_T is recognised in capitals.
    const std::vector<std::string> want = {
        "", "Spannungseinbruch (17039395):",
        "", "64 (100):", "17039395",
        "", "65 (101):", "1700000200:0",
        "", "66 (102):", "5",
        "", "67 (103):", "True",
        "", "67 (103):", "False",
        "", "67 (103):", "True",
        "", "Extremwert (104):", "150.25",
        "", "1F4 (500):",
        "", "1F5 (501):", "1",
        "", "1F6 (502):", "7",
        "", "1F7 (503):", "2304",  // bytes 0 and 9 of the phase word
        "", "69 (105):", "0.75",   // 12 bits of uint16_t read nothing
        "", "6A (106):", "Unknown: word",
        "", "6B (107):", "AB"};
    EXPECT_EQ(sl, want);

    // An id without struct adds nothing; a payload cut short ends with the lines so far.
    sl.clear();
    ReadEventDetail(fn, 16 + 1652, 0x01040011, sl, sx, lx, &res);
    EXPECT_TRUE(sl.empty());
    EXPECT_TRUE(res.Ok());
    // Starting 20 bytes late shifts each field, so the structure runs past the end of the file.
    // What was read up to there stays in sl.
    ReadEventDetail(fn, 16 + 1652 + 20, 0x01040023, sl, sx, lx, &res);
    EXPECT_EQ(res.Outcome, roTruncated);
    EXPECT_FALSE(sl.empty());
}

TEST_F(RecFileEvents, DetailRefusesAReferenceCycle)
{
    const std::string sfn = FDir.Path("struct.xml"), fn = FDir.Path("d.evt");
    WriteFile(sfn, std::string(CStructXml));
    // 64 bytes are more than the two structs need, so the refusal comes from the cycle and not
    // from the end of the file.
    WriteFile(fn, WriteEventFile(TRecFileLayout{.UsrTag = ""}, {{600, TBytes(64, 1)}}));
    TStrucXML sx;
    sx.SetLangFile(sfn);
    TXMLLangu lx;
    std::vector<std::string> sl;
    TReadResult res;
    ReadEventDetail(fn, 16 + 1652, 600, sl, sx, lx, &res);
    EXPECT_EQ(res.Outcome, roBad);
    EXPECT_NE(res.Text.find("600"), std::string::npos) << res.Text;
    // Struct 601 was read once before its reference back to 600 was refused. The label of its
    // element is a longer text and does not count here.
    EXPECT_EQ(std::count(sl.begin(), sl.end(), "1"), 1);
}

TEST_F(RecFileEvents, DetailSizesAreCheckedAgainstTheFile)
{
    // 2000000000 bits are 250000000 bytes, while the payload has 16. The size has to be compared
    // with the file before it is used to read.
    const std::string sfn = FDir.Path("struct.xml"), fn = FDir.Path("d.evt");
    WriteFile(sfn, std::string(R"(<system><struct id="7"><element id="1"><type>char</type><size>2000000000</size></element>
        </struct></system>)"));
    WriteFile(fn, WriteEventFile(TRecFileLayout{.UsrTag = ""}, {{7, TBytes(16, 'a')}}));
    TStrucXML sx;
    sx.SetLangFile(sfn);
    TXMLLangu lx;
    std::vector<std::string> sl;
    TReadResult res;
    ReadEventDetail(fn, 16 + 1652, 7, sl, sx, lx, &res);
    EXPECT_EQ(res.Outcome, roTruncated);
    // The labels are written before the value is read, so the list ends with the label of the
    // element that did not fit.
    EXPECT_EQ(sl, (std::vector<std::string>{"", "7 (7):", "", "1 (1):"}));
}
