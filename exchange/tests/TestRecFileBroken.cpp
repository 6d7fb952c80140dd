// Broken files: every reader ends in the right outcome with a text, reads nothing outside the
// file and keeps its Boolean answer for its callers.
#include <gtest/gtest.h>

#include <functional>

#include "FileReadOut.h"
#include "support/RecFileWriter.h"

using namespace mv;
using namespace mv::rectest;

namespace {

// Selects the function that Outcome hands the bytes to: AnalyseRecData, AnalyseAsyncData or
// AnalyseEventData.
enum TReader { rdInterval, rdAsync, rdEvent };

// Make is a function so that the bytes are built when the test runs, not while the table is set
// up. Want and WantResult are separate because a file cut behind its first complete records gives
// roTruncated and still returns true.
struct TCase {
    const char* Name;
    TReader Reader;
    std::function<TBytes()> Make;
    TReadOutcome Want;
    bool WantResult;
};

std::vector<tmStamp_t> Stamps(size_t n)
{
    std::vector<tmStamp_t> v;
    for (size_t j = 0; j < n; ++j) v.push_back(tmStamp_t{1700000000 + static_cast<uint32_t>(j) * 600, 0});
    return v;
}

TBytes Interval(const TRecFileLayout& s = {}, std::vector<TDp> dps = NovaDataPoints(mv_10m_1, 1), size_t n = 3)
{
    return WriteIntervalFile(s, dps, Stamps(n));
}

// n has to be at most b.size(): resize with a larger n would lengthen the file instead of cutting
// it.
TBytes Cut(TBytes b, size_t n)
{
    b.resize(n);
    return b;
}

const tmStamp_t T{1700000100, 0};

std::vector<TEvtFrameDesc> TwoEvents()
{
    return {{0x01040011, EvtU(0x01040011, T, 1, 230.0f, 1)}, {0x0104001D, EvtF(0x0104001D, T, 0, 50.0f)}};
}

TBytes Events(std::vector<TEvtFrameDesc> frames = TwoEvents())
{
    return WriteEventFile(TRecFileLayout{.UsrTag = ""}, frames);
}

// The file header takes 1652 bytes, so the cuts at 900, 1000 and 1651 end inside it, the last one
// byte short, and 1652 + 500 ends inside the context.
const TCase CCases[] = {
    {"empty", rdInterval, [] { return TBytes{}; }, roTruncated, false},
    {"header_truncated", rdInterval, [] { return Cut(Interval(), 1000); }, roTruncated, false},
    {"header_truncated_async", rdAsync, [] { return Cut(Interval(), 1651); }, roTruncated, false},
    {"header_truncated_event", rdEvent, [] { return Cut(Events(), 900); }, roTruncated, false},
    {"not_a_record_file", rdInterval,
     [] {
         const std::string t(4000, 'x');
         return TBytes(t.begin(), t.end());
     },
     roNotThisKind, false},
    {"header_size_wrong", rdInterval, [] { return Interval(TRecFileLayout{.HeadSize = 1600}); }, roNotThisKind, false},
    {"context_truncated", rdInterval, [] { return Cut(Interval(), 1652 + 500); }, roTruncated, false},
    {"context_size_below_base", rdInterval, [] { return Interval(TRecFileLayout{.CtxSize = 8}); }, roBad, false},
    {"context_version_unknown", rdInterval, [] { return Interval(TRecFileLayout{.CtxVer = 3}); },
     roUnsupportedVersion, false},
    {"descriptors_past_the_end", rdInterval,
     [] {
         // The list runs to the end of the file without its end mark.
         TRecFileLayout s;
         // Put together piece by piece because the descriptor list has to be the last thing in the
         // file, with no records behind it.
         TBytes b = RecBytes(MakeHeader(s));
         const TBytes ctx = ContextBytes(s);
         b.insert(b.end(), ctx.begin(), ctx.end());
         AppendDescriptors(b, NovaDataPoints(mv_10m_1, 1), false);
         b.resize(b.size() - 10);
         return b;
     },
     roTruncated, false},
    {"descriptors_past_the_end_async", rdAsync,
     [] {
         TRecFileLayout s{.UsrTag = "BinIn"};
         TBytes b = WriteAsyncFile(s, {{1, 0, "A"}, {2, 0, "B"}}, {});
         // Without records the end mark is the last 4 bytes, so cutting 20 takes it away together
         // with 16 bytes of the descriptors.
         return Cut(b, b.size() - 20);
     },
     roTruncated, false},
    {"record_longer_than_the_rest", rdInterval,
     [] {
         auto dps = NovaDataPoints(mv_10m_1, 1);
         // Three points of 255 bytes make the record longer than 765 bytes. The file has a single
         // record, so cutting 100 bytes leaves no complete one and the result is false;
         // record_incomplete_at_the_end keeps two of its three and returns true.
         for (uint32_t k = 0; k < 3; ++k) dps.push_back({0x01300001 + k, 255, "WIDE"});
         TBytes b = Interval({}, dps, 1);
         return Cut(b, b.size() - 100);
     },
     roTruncated, false},
    {"record_incomplete_at_the_end", rdInterval, [] { TBytes b = Interval(); return Cut(b, b.size() - 1); },
     roTruncated, true},
    {"time_field_short", rdInterval,
     [] {
         auto dps = NovaDataPoints(mv_10m_1, 1);
         // The time stamp takes 8 bytes, so a field of 4 cannot hold it.
         dps[0].Size = 4;
         return Interval({}, dps);
     },
     roBad, false},
    {"too_few_data_points", rdInterval,
     [] { return Interval({}, {{CIdTime, 8, "TIME"}, {CIdStatus, 4, "STATUS"}}); }, roBad, false},
    {"no_time_and_status", rdInterval,
     [] {
         auto dps = NovaDataPoints(mv_10m_1, 1);
         // The reader relies on the order, time first and status second; both are present here and
         // the file is still refused.
         std::swap(dps[0], dps[1]);
         return Interval({}, dps);
     },
     roBad, false},
    {"frame_chain_loops", rdEvent,
     [] {
         auto f = TwoEvents();
         // The sum is 100, and the mask turns -100 into the unsigned 0xFFFFFF9C.
         f[1].PNext = -(28 + 24 + 28 + 20) & 0xFFFFFFFF;  // back to the first frame
         return Events(f);
     },
     roBad, true},
    {"frame_overlaps_the_next", rdEvent,
     [] {
         auto f = TwoEvents();
         f[0].PNext = 4;
         return Events(f);
     },
     roBad, true},
    {"frame_truncated", rdEvent, [] { TBytes b = Events(); return Cut(b, b.size() - 20 - 10); }, roTruncated, true},
    {"event_record_truncated", rdEvent, [] { TBytes b = Events(); return Cut(b, b.size() - 3); }, roTruncated, true},
    {"event_context_version_unknown", rdEvent,
     [] {
         auto f = TwoEvents();
         // The context sits between the two events, so the event behind it shows that the reader
         // goes on after the refusal.
         f.insert(f.begin() + 1, {CEvtCtxFrame, ContextBytes(TRecFileLayout{.CtxVer = 9})});
         return Events(f);
     },
     roUnsupportedVersion, true},
};

class RecFileBroken : public ::testing::TestWithParam<TCase> {};

}  // namespace

TEST_P(RecFileBroken, Outcome)
{
    const TCase& c = GetParam();
    const TBytes bytes = c.Make();
    // The bytes in memory, in an allocation of exactly their size, so that the sanitizer sees a
    // read past the end.
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    exact.shrink_to_fit();
    TRecSource src{TByteSpan(exact)};
    TReadResult res;
    bool ok = false;
    switch (c.Reader) {
    case rdInterval: {
        TBytes stream;
        std::vector<TTblStrc> data;
        std::vector<TVecIdxStruct> vec;
        std::vector<std::string> dbl;
        int32_t recSize = 0;
        uint32_t rate = 0;
        mv_context_t ctx{};
        time_tz_t tz{};
        int64_t mn = 0, mx = 0;
        envMan_usrDat_t usr{};
        ok = AnalyseRecData(src, mv_10m_1, stream, data, vec, dbl, {}, recSize, rate, ctx, tz, mn, mx, usr, &res);
        // A refused file must not leave records behind that a caller could take for data.
        // Truncated files are exempt from this check.
        if (!ok && res.Outcome != roTruncated) {
            EXPECT_TRUE(stream.empty());
        }
        break;
    }
    case rdAsync: {
        std::vector<TAsyncRecord> lst;
        std::vector<uint32_t> ids;
        TMvTimeStamp high{};
        ok = AnalyseAsyncData(src, lst, ids, false, high, &res);
        break;
    }
    case rdEvent: {
        std::vector<TEvtStrc> evt;
        std::vector<std::string> mv, err;
        int32_t high = 0;
        mv_context_t ctx{};
        time_tz_t tz{};
        bool valid = false;
        // Knows each id, so the outcome cannot depend on the contents of a dictionary.
        const TGetNovaPtr known = [](void*, uint32_t, TMessRec& r) {
            r.Short = "x";
            return true;
        };
        ok = AnalyseEventData(src, evt, mv, err, known, high, ctx, tz, valid, false, &res);
        const std::string_view name = c.Name;
        // The loop must not list the first event a second time, and the unknown context must not
        // cost the event behind it: two events in both cases.
        if (name == "frame_chain_loops" || name == "event_context_version_unknown") {
            EXPECT_EQ(evt.size(), 2u);
        }
        // Applies to frame_truncated and event_record_truncated; header_truncated_event ends
        // differently and returns false. The frame that was cut gives exactly one entry in err.
        if (name.ends_with("truncated") && ok) {
            EXPECT_EQ(err.size(), 1u);
        }
        break;
    }
    }
    EXPECT_EQ(res.Outcome, c.Want) << res.Text;
    EXPECT_EQ(ok, c.WantResult) << res.Text;
    // No case in the table wants roOK, so each one has to explain itself with a text.
    if (c.Want != roOK) {
            EXPECT_FALSE(res.Text.empty());
        }
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Files, RecFileBroken, ::testing::ValuesIn(CCases),
                         [](const auto& info) { return std::string(info.param.Name); });
