// Interval, oscillogram and asynchronous files written from their layouts read back to the
// values written; names, header and context.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "FileReadOut.h"
#include "MvGlobalInfo.h"
#include "MvMessClass.h"
#include "MvTimeProgs.h"
#include "support/RecFileWriter.h"

using namespace mv;
using namespace mv::rectest;

namespace {

// The two dictionaries are loaded once for the suite and shared by its tests, which just read
// them. FDir belongs to the fixture object, and since googletest creates a new one for each test,
// no test sees the files of another.
class RecFileData : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // release() hands the object over to the raw static pointer; TearDownTestSuite has to
        // delete it.
        FNova = TMessClass::Create<TMessClassNova>(MV_MAPPINGDB_FILE, mviS1, laDE).release();
        FEvents = TMessClass::Create<TMessClassNovaEvents>(MV_MAPPINGDB_FILE, mviS1, laDE).release();
    }
    static void TearDownTestSuite()
    {
        delete FNova;
        delete FEvents;
    }
    // The lambda needs no capture because FNova is static. It may be called only between
    // SetUpTestSuite and TearDownTestSuite. For an id the dictionary lacks it returns false, and
    // the reader then falls back to the descriptor's name.
    static TGetNovaPtr Lookup()
    {
        return [](void*, uint32_t id, TMessRec& r) { return FNova->GetMessRec(id, r); };
    }

    // Collects all outputs of one AnalyseRecData call. Each Read starts from a fresh TOut, so a
    // value found in it afterwards was put there by that call.
    struct TOut {
        bool Ok = false;
        TReadResult Res;
        TBytes Stream;
        std::vector<TTblStrc> Data;
        std::vector<TVecIdxStruct> Vec;
        std::vector<std::string> Dbl;
        int32_t RecSize = 0;
        uint32_t Rate = 0;
        mv_context_t Ctx{};
        time_tz_t Tz{};
        int64_t Min = 0, Max = 0;
        envMan_usrDat_t Usr{};
    };
    // withDict = false passes an empty callback, which makes the reader take names from the
    // descriptors and leave the value type unset.
    static TOut Read(const std::string& fn, TDataClass cls, bool withDict = true)
    {
        TOut o;
        o.Ok = AnalyseRecData(fn, cls, o.Stream, o.Data, o.Vec, o.Dbl, withDict ? Lookup() : TGetNovaPtr{},
                              o.RecSize, o.Rate, o.Ctx, o.Tz, o.Min, o.Max, o.Usr, &o.Res);
        return o;
    }

    static inline TMessClass* FNova = nullptr;
    static inline TMessClass* FEvents = nullptr;
    TTempDir FDir;
};

// The fraction counts in units of 100 ns and changes with the record: j = 3 gives 3000000, which
// is 300 ms, and j = 10 starts again at 0. The summer-time flag shares the word with the fraction,
// so a reader has to mask it out before it calculates.
std::vector<tmStamp_t> DataStamps(size_t n, uint32_t first, uint32_t step, bool dst)
{
    std::vector<tmStamp_t> v;
    for (size_t j = 0; j < n; ++j)
        v.push_back(tmStamp_t{first + static_cast<uint32_t>(j) * step,
                              static_cast<uint32_t>(j % 10) * 1000000u | (dst ? CDSTMask : 0u)});
    return v;
}

}  // namespace

TEST_F(RecFileData, EveryClassAndVersionReadsBackTheValuesWritten)
{
    for (TDataClass cls : NovaFileClasses())
        for (uint8_t ver : {uint8_t(1), uint8_t(2)}) {
            SCOPED_TRACE(fmt::format("{} version {}", EnumName(cls), ver));
            const bool osc = IsOscClass(cls);
            TRecFileLayout s;
            // The tag written into the header tells the reader the class. at() throws for a class
            // that is not listed, so a class added to NovaFileClasses needs an entry here.
            static const std::map<TDataClass, std::string> names = {
                {mv_s02_1, "10T"}, {mv_1s_1, "1s"}, {mv_3s_1, "150T"}, {mv_ns_1, "Ns"}, {mv_10s_1, "10s"},
                {mv_10m_1, "10min"}, {mv_nm_1, "Mmin"}, {mv_2h_1, "2h"}, {mv_RecA_1, "osc"}, {mv_RecB_1, "hp"}};
            s.UsrTag = names.at(cls);
            s.CtxVer = ver;
            s.Typ = cls == mv_RecA_1 ? 3 : cls == mv_RecB_1 ? 4 : 1;
            // The rate expected further down follows IsOscClass and not this field.
            s.SampleRate = cls == mv_RecB_1 ? 100 : 0;
            // 2500000 units of 100 ns are 250 ms; the range of an oscillogram is checked against
            // this moment.
            s.TrgTime = tmStamp_t{1700000123, 2500000};
            const auto dps = NovaDataPoints(cls, ver);
            // 25 records let the fraction run through its ten values more than twice. Version 2
            // files carry the summer-time flag, version 1 files do not, so both local offsets are
            // covered.
            const auto stamps = DataStamps(25, 1700000000, 600, ver == 2);
            const std::string fn = FDir.Path(s.UsrTag + ".dat");
            WriteFile(fn, WriteIntervalFile(s, dps, stamps));

            const TOut o = Read(fn, cls);
            ASSERT_TRUE(o.Ok) << o.Res.Text;
            EXPECT_EQ(o.Res.Outcome, roOK) << o.Res.Text;
            ASSERT_EQ(o.Data.size(), dps.size());
            EXPECT_TRUE(o.Dbl.empty());
            EXPECT_EQ(o.Rate, osc ? 100u : 0u);
            EXPECT_EQ(o.Tz.sngHour, 2);
            EXPECT_EQ(GetText(o.Usr.plant), Utf8ToAnsi("Umspannwerk Süd"));
            ASSERT_GT(o.RecSize, 0);
            // The stream holds the records alone, without header, context or descriptors, so its
            // size is an exact multiple of RecSize.
            ASSERT_EQ(o.Stream.size(), stamps.size() * static_cast<size_t>(o.RecSize));

            // Layout: offsets follow the descriptors, names and units come from the dictionary.
            int32_t offs = 0;
            // Offs is the running sum of the sizes before it: with 8 bytes of time and 4 of status
            // the third data point starts at 12. After the loop offs is the record size.
            for (size_t k = 0; k < dps.size(); ++k) {
                EXPECT_EQ(o.Data[k].SrcID, dps[k].ID);
                EXPECT_EQ(o.Data[k].Offs, offs);
                EXPECT_EQ(o.Data[k].Len, dps[k].Size);
                offs += dps[k].Size;
                TMessRec r;
                // Ids the dictionary does not know keep the text of their descriptor.
                if (FNova->GetMessRec(dps[k].ID, r)) {
                    EXPECT_EQ(o.Data[k].Short, r.Short);
                    EXPECT_EQ(o.Data[k].Unt, r.Unt);
                    EXPECT_EQ(o.Data[k].Phase, r.Phase);
                } else {
                    EXPECT_EQ(o.Data[k].Short, dps[k].Desc);
                }
            }
            EXPECT_EQ(o.RecSize, offs);
            EXPECT_TRUE(std::is_sorted(o.Vec.begin(), o.Vec.end(),
                                       [](auto& a, auto& b) { return a.VecIdx < b.VecIdx; }));
            // One entry per vector index, with the group of the first data point that has it.
            for (size_t k = 0; k < dps.size(); ++k) {
                // The vector index is the second-highest byte of the id: 0x02020100 gives 2.
                const uint8_t vec = (dps[k].ID >> 16) & 0xFF;
                const bool first = std::none_of(dps.begin(), dps.begin() + k,
                                                [&](auto& d) { return ((d.ID >> 16) & 0xFF) == vec; });
                // For the first data point of a vector the entry must also carry its group, the id
                // with the low 16 bits set: 0x02020100 gives 0x0202FFFF. Later data points of the
                // same vector may belong to another group, so for them only the index is compared.
                // The count of 1 rules out both a lacking and a repeated entry.
                EXPECT_EQ(std::count_if(o.Vec.begin(), o.Vec.end(), [&](auto& v) {
                              return v.VecIdx == vec && (!first || v.TxtIdx == (dps[k].ID | 0xFFFFu));
                          }),
                          1);
            }

            // Values and time stamps of every record.
            for (size_t j = 0; j < stamps.size(); ++j) {
                TByteSpan rec;
                ASSERT_TRUE(GetRecBytes(o.Stream, o.RecSize, j, rec));
                for (size_t k = 0; k < dps.size(); ++k) {
                    float v = 0;
                    // The status is 4 bytes long too, so GetRecSingle accepts it, but its bits are
                    // no measured value and are not compared.
                    const bool single = dps[k].Size == 4 && dps[k].ID != CIdStatus;
                    if (dps[k].Size == 4) {
                        ASSERT_TRUE(GetRecSingle(rec, o.Data[k], v));
                        if (single) {
                            EXPECT_EQ(v, DpValue(k, j));
                        }
                    } else {
                        // Fields of another length, such as the 8-byte time, must be refused and
                        // not read in part.
                        EXPECT_FALSE(GetRecSingle(rec, o.Data[k], v)) << "a value of " << +dps[k].Size << " bytes";
                    }
                }
                // Oscillogram classes are left out here; for them the range at the end of the test
                // is checked against the trigger time.
                if (!osc) {
                    TMvTimeStamp ts;
                    ASSERT_TRUE(GetRecTS(rec, o.Tz, ts));
                    // The device's seconds are UTC and the flag does not shift them. For j = 1
                    // this is 1700000600 s plus 100 ms.
                    const int64_t utc = int64_t(stamps[j].soc) * CNanoPerSec + int64_t(j % 10) * 100000000;
                    EXPECT_EQ(ts.TSUTC, utc);
                    // UTC+1, one hour more while the device's summer-time flag is set.
                    EXPECT_EQ(ts.TSLoc, utc + (ver == 2 ? 7200 : 3600) * CNanoPerSec);
                }
            }
            TByteSpan past;
            // The index equal to the number of records is the first one that must be refused.
            EXPECT_FALSE(GetRecBytes(o.Stream, o.RecSize, stamps.size(), past));
            if (osc) {
                // Both ends of the range are the trigger time, 1700000123 s and 250 ms, whatever
                // the records hold.
                EXPECT_EQ(o.Min, 1700000123 * CNanoPerSec + 250000000);
                EXPECT_EQ(o.Max, o.Min);
            } else {
                EXPECT_EQ(o.Min, int64_t(stamps.front().soc) * CNanoPerSec);
                // The last of 25 records has j = 24, and 24 % 10 = 4 gives 400 ms.
                EXPECT_EQ(o.Max, int64_t(stamps.back().soc) * CNanoPerSec + 400000000);
            }
            // The same bytes from memory read the same.
            const TBytes bytes = WriteIntervalFile(s, dps, stamps);
            TOut m;
            EXPECT_TRUE(AnalyseRecData(TRecSource(TByteSpan(bytes)), cls, m.Stream, m.Data, m.Vec, m.Dbl, Lookup(),
                                       m.RecSize, m.Rate, m.Ctx, m.Tz, m.Min, m.Max, m.Usr, &m.Res));
            EXPECT_EQ(m.Stream, o.Stream);
        }
}

// Checks which descriptors become data points. A descriptor that is left out of Data may still
// occupy bytes in the record, and the offsets of the others depend on those bytes.
TEST_F(RecFileData, DescriptorsWithoutValueAndNamesSeenTwice)
{
    auto dps = NovaDataPoints(mv_10m_1, 1);
    dps.insert(dps.begin() + 3, TDp{0x01050001, 0, "NOVALUE"});  // no bytes, no entry
    dps.push_back(TDp{0x02020100, 4, "U1"});                      // u1 again: listed, skipped
    dps.push_back(TDp{0x7F4D0003, 4, "U1"});  // unknown id, its own name seen before: its group still counts
    TRecFileLayout s;
    const std::string fn = FDir.Path("dup.dat");
    WriteFile(fn, WriteIntervalFile(s, dps, DataStamps(3, 1700000000, 600, false)));
    const TOut o = Read(fn, mv_10m_1);
    ASSERT_TRUE(o.Ok) << o.Res.Text;
    // The three left out are the one without bytes and the two whose name was seen before.
    EXPECT_EQ(o.Data.size(), dps.size() - 3);
    // In the order of the descriptors: the known id is listed under u1, the unknown one under the
    // text of its own descriptor.
    EXPECT_EQ(o.Dbl, (std::vector<std::string>{"u1", "U1"}));
    // 5 is the vector index of 0x01050001, which has no bytes and so must not create a group.
    EXPECT_TRUE(std::none_of(o.Vec.begin(), o.Vec.end(), [](auto& v) { return v.VecIdx == 5; }));
    EXPECT_TRUE(std::any_of(o.Vec.begin(), o.Vec.end(),
                            [](auto& v) { return v.VecIdx == 0x4D && v.TxtIdx == 0x7F4DFFFFu; }));
    int32_t all = 0;
    // The two skipped points add 4 bytes each and NOVALUE adds 0.
    for (const auto& d : dps) all += d.Size;
    EXPECT_EQ(o.RecSize, all);  // the skipped bytes still count
    EXPECT_EQ(o.Stream.size(), 3u * static_cast<size_t>(all));
}

TEST_F(RecFileData, WithoutDictionaryTheDescriptorNamesServe)
{
    const auto dps = NovaDataPoints(mv_2h_1, 2);
    const std::string fn = FDir.Path("2h.dat");
    TRecFileLayout s;
    s.UsrTag = "2h";
    WriteFile(fn, WriteIntervalFile(s, dps, DataStamps(2, 1700000000, 7200, false)));
    const TOut o = Read(fn, mv_2h_1, false);
    ASSERT_TRUE(o.Ok) << o.Res.Text;
    for (size_t k = 0; k < dps.size(); ++k) EXPECT_EQ(o.Data[k].Short, dps[k].Desc);
    // Index 2 is the first point behind time and status. getPhase needs the value type as well as
    // the name, so the phase stays phNone even where the name has a digit.
    EXPECT_EQ(o.Data[2].getPhase(), phNone);  // no value type without the dictionary
}

TEST_F(RecFileData, LastRecordIncompleteKeepsTheCompleteOnes)
{
    const auto dps = NovaDataPoints(mv_1s_1, 1);
    TRecFileLayout s;
    s.UsrTag = "1s";
    TBytes b = WriteIntervalFile(s, dps, DataStamps(4, 1700000000, 1, false));
    // Takes 3 bytes from the fourth record, which leaves three complete ones.
    b.resize(b.size() - 3);
    const std::string fn = FDir.Path("cut.dat");
    WriteFile(fn, b);
    const TOut o = Read(fn, mv_1s_1);
    // Success together with roTruncated: a caller that looks at the Boolean alone still gets the
    // complete records.
    EXPECT_TRUE(o.Ok);
    EXPECT_EQ(o.Res.Outcome, roTruncated);
    EXPECT_EQ(o.Stream.size(), 3u * static_cast<size_t>(o.RecSize));
    // The last complete record is j = 2: two seconds after the start, with a fraction of 200 ms.
    // The cut record must not move the end of the range.
    EXPECT_EQ(o.Max, (1700000000 + 2) * CNanoPerSec + 200000000);
}

TEST_F(RecFileData, OtherClassIsNotThisKindAndOutOfRangeStampsAreBad)
{
    const auto dps = NovaDataPoints(mv_10m_1, 1);
    TRecFileLayout s;
    const std::string fn = FDir.Path("10min.dat");
    auto stamps = DataStamps(4, 1700000000, 600, false);
    WriteFile(fn, WriteIntervalFile(s, dps, stamps));
    // The file is intact but its header names another class than the one asked for, so nothing may
    // be stored.
    TOut o = Read(fn, mv_2h_1);
    EXPECT_FALSE(o.Ok);
    EXPECT_EQ(o.Res.Outcome, roNotThisKind);
    EXPECT_TRUE(o.Stream.empty());

    // The third of four stamps, so that good records stand both before and behind it.
    stamps[2].soc = 1000;  // 1970: no device wrote that
    WriteFile(fn, WriteIntervalFile(s, dps, stamps));
    o = Read(fn, mv_10m_1);
    EXPECT_FALSE(o.Ok);
    EXPECT_EQ(o.Res.Outcome, roBad);
    EXPECT_EQ(o.Stream.size(), 4u * static_cast<size_t>(o.RecSize));  // all stored, the range stops widening
    // The end stays at j = 1, 600 s and 100 ms after the start. The fourth record has a valid
    // stamp again but no longer counts for the range, although its bytes are in the stream.
    EXPECT_EQ(o.Max, (1700000000 + 600) * CNanoPerSec + 100000000);
}

TEST_F(RecFileData, MissingFileLeavesTheOutputs)
{
    const TOut o = Read(FDir.Path("none.dat"), mv_10m_1);
    EXPECT_FALSE(o.Ok);
    EXPECT_EQ(o.Res.Outcome, roBad);
    // TOut starts with Min = 0, so this value comes from the reader: it resets the range before it
    // tries the file. Min above Max marks an empty range, which callers must not use as a time
    // span.
    EXPECT_EQ(o.Min, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(o.Max, 0);
}

TEST(RecFileValues, FieldAccessIsChecked)
{
    TTblStrc dp;
    // 6 + 4 = 10 ends exactly with the record of 10 bytes and is still allowed; 7 + 4 = 11 is not.
    dp.Offs = 6;
    dp.Len = 4;
    const TBytes rec(10, 0);
    float v = 0;
    EXPECT_TRUE(GetRecSingle(rec, dp, v));
    dp.Offs = 7;  // reaches past the record
    EXPECT_FALSE(GetRecSingle(rec, dp, v));
    dp.Offs = 0;
    dp.Len = 255;  // no 4-byte value
    EXPECT_FALSE(GetRecSingle(rec, dp, v));
    int64_t ts = 0;
    // With 0 as the third argument there is no sample interval to calculate with, so the call is
    // refused.
    EXPECT_FALSE(GetSampleTS(0, 5, 0, ts));
    ASSERT_TRUE(GetSampleTS(1000, 3, 3, ts));
    // 3 samples at 3 per second are exactly one second. Rounding the interval first would give 3 *
    // 333333333 = 999999999, so the division has to come last.
    EXPECT_EQ(ts, 1000 + 1000000000);
}

TEST(RecFileValues, SourceIdGettersAndPhase)
{
    TTblStrc t;
    // Each byte of the id differs, so a getter that takes the wrong one is noticed: vector 0x03,
    // harmonic 0x05, and the group keeps the upper half and fills the lower with ones.
    t.SrcID = 0x02030507;
    EXPECT_EQ(t.getVecIdx(), 3);
    EXPECT_EQ(t.getHrmNum(), 5);
    EXPECT_EQ(t.getGrpID(), 0x0203FFFFu);
    // The phase comes from the digits in the name: two digits give a pair, one a single conductor,
    // 0 the neutral, none all three. The value type decides first: U1 is phL1 as vtFloat32 but
    // phNone as vtBit32.
    struct {
        const char* sym;
        TMvValTyp typ;
        TGridPhase ph;
    } cases[] = {{"U12", vtFloat32, ph12}, {"U1", vtFloat32, phL1}, {"IN0", vtFloat32, phN},
                 {"P", vtFloat32, ph123}, {"U23", vtExtreme, ph23}, {"U31", vtInt32, ph31},
                 {"U3", vtFloat64, phL3}, {"U1", vtBit32, phNone}};
    for (const auto& c : cases) {
        t.Short = c.sym;
        t.ValTyp = c.typ;
        EXPECT_EQ(t.getPhase(), c.ph) << c.sym;
    }
}

// ---- names ----

TEST(RecFileNames, SplitNovaFilNam)
{
    // FGlobal is shared by the whole program, so the value is put back at the end for the tests
    // that run later.
    const bool saved = FGlobal.MessageFile;
    // The last number of a name is milliseconds: 250 gives 250000000 ns, 1500 is limited to
    // 999000000, and x gives 0 and makes the name invalid. The seconds must lie above 946684800;
    // that value itself is refused and 946684801 accepted. A .evt name has no class word and
    // starts with the serial number.
    struct {
        const char* fn;
        bool msgFile, ok;
        TDataClass cls;
        uint32_t sn, soc, frac;
    } cases[] = {
        {"/data/10min-12345678-1650000000-250.dat", false, true, mv_10m_1, 12345678, 1650000000, 250000000},
        {"BinIn-12345678-1650000000-0.bin", false, false, mv_3sL_1, 12345678, 1650000000, 0},
        {"BinIn-12345678-1650000000-0.bin", true, true, mv_3sL_1, 12345678, 1650000000, 0},
        {"Trigger-12345678-1650000000-0.dat", true, false, mv_3sL_1, 12345678, 1650000000, 0},
        {"123456789-1650000000-5.evt", false, true, mv_Evt_1, 123456789, 1650000000, 5000000},
        {"12345678-1650000000-5.evt", false, true, mv_Evt_1, 12345678, 1650000000, 5000000},
        {"osc-12345678-1650000000-x.dat", false, false, mv_RecA_1, 12345678, 1650000000, 0},
        {"osc-12345678-1650000000-1500.dat", false, true, mv_RecA_1, 12345678, 1650000000, 999000000},
        {"hp-12345678-946684800-1.dat", false, false, mv_RecB_1, 12345678, 946684800, 1000000},
        {"hp-12345678-946684801-1.dat", false, true, mv_RecB_1, 12345678, 946684801, 1000000},
        {"what-0-1650000000-1.dat", false, false, mv_Dum, 0, 1650000000, 1000000},
        // a word that names no class makes no record file, whatever follows
        {"Trg-12345678-1650000000-0.log", false, false, mv_Dum, 12345678, 1650000000, 0},
        {"-12345678-1650000000-0.log", false, false, mv_Dum, 12345678, 1650000000, 0},
    };
    for (const auto& c : cases) {
        // Set for each case because BinIn files are accepted only while this switch is on; the two
        // BinIn rows differ in nothing else.
        FGlobal.MessageFile = c.msgFile;
        bool bin = false, trg = false;
        TDataClass cls{};
        uint32_t sn = 0;
        tmStamp_t ts{};
        EXPECT_EQ(SplitNovaFilNam(c.fn, bin, trg, cls, sn, ts), c.ok) << c.fn;
        // The parts are compared for refused names too: the function fills in what it could split
        // even when it returns false.
        EXPECT_EQ(cls, c.cls) << c.fn;
        EXPECT_EQ(sn, c.sn) << c.fn;
        EXPECT_EQ(ts.soc, c.soc) << c.fn;
        EXPECT_EQ(ts.fracsec, c.frac) << c.fn;
    }
    FGlobal.MessageFile = saved;
}

// Upper and lower case do not matter. The two functions treat unknown names differently:
// NovaClsFromNam returns mv_3sL_1, which a caller cannot tell from a real match, while
// VeltClsFromNam reports them by returning false.
TEST(RecFileNames, ClassTables)
{
    EXPECT_EQ(NovaClsFromNam("10MIN"), mv_10m_1);
    EXPECT_EQ(NovaClsFromNam("Evt"), mv_Evt_1);
    EXPECT_EQ(NovaClsFromNam(""), mv_3sL_1);
    EXPECT_EQ(NovaClsFromNam("nope"), mv_3sL_1);
    TDataClass cls{};
    EXPECT_TRUE(VeltClsFromNam("DAZUDEZ", cls));
    EXPECT_EQ(cls, mv_Evt_1);
    EXPECT_TRUE(VeltClsFromNam("", cls));
    EXPECT_EQ(cls, mv_10mL_1);
    EXPECT_FALSE(VeltClsFromNam("osc", cls));
    // cls held mv_10mL_1 from the call before, so the output is overwritten even on failure.
    EXPECT_EQ(cls, mv_s02_1);
}

// ---- header, context, trigger ----

TEST_F(RecFileData, HeaderAndContext)
{
    TRecFileLayout s;
    // 1600 instead of the expected 1652 bytes. The reader still returns the size the header states
    // and still finds the class from the tag, but clears ok.
    s.HeadSize = 1600;
    s.Netz = 0;
    TBytes b = WriteIntervalFile(s, NovaDataPoints(mv_10m_1, 1), {});
    TRecSource src{TByteSpan(b)};
    srb_sysEnvHeader_t h;
    bool ok = true;
    uint32_t rate = 0;
    time_tz_t tz{};
    TDataClass cls{};
    TReadResult res;
    EXPECT_EQ(ReadSysEnvHeader(0, src, h, ok, rate, tz, cls, &res), 1600);
    EXPECT_FALSE(ok);
    EXPECT_EQ(res.Outcome, roNotThisKind);
    EXPECT_EQ(cls, mv_10m_1);

    // The expected netz is the stored one moved on by one, modulo 3: 0 gives 1, 1 gives 2 and 2
    // gives 0.
    for (uint32_t netz : {0u, 1u, 2u}) {
        s = TRecFileLayout{};
        s.Netz = netz;
        s.CtxSize = 900;  // a shorter block: the rest stays zero
        b = WriteIntervalFile(s, NovaDataPoints(mv_10m_1, 1), {});
        TRecSource src2{TByteSpan(b)};
        mv_context_t ctx;
        // The position behind the block follows from the size it states, here 900, and not from
        // sizeof(mv_context_t).
        EXPECT_EQ(ReadContext(1652, src2, ctx, ok, &res), 1652 + 900);
        // ok is still false from the header check when the loop begins, so ReadContext has to set
        // it itself.
        EXPECT_TRUE(ok) << res.Text;
        EXPECT_EQ(ctx.netz, (netz + 1) % 3);
        // This field lies within the 900 bytes, bw in the next check behind them.
        EXPECT_EQ(ctx.thn[48], 48.5f);
        EXPECT_EQ(ctx.bw, 0.0f);
    }
}

TEST(RecFileTrigger, GetTrgStr)
{
    // Each word has one bit of its own, except the last, which has several, so the order of the
    // words can be read from the text.
    const uint32_t trg[8] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0xABCDEF80};
    TNovaTrgDESet set;
    // Version 1 uses three words in the order 2, 1, 0 and fills up with zeros to 64 digits. The
    // set numbers its bits in that order: 0x4 in word 2 is bit 2, 0x2 in word 1 is 32 + 1 = 33 and
    // 0x1 in word 0 is 64.
    EXPECT_EQ(GetTrgStr(1, trg, set), "00000004000000020000000100000000000000000000000000000000" "00000000");
    EXPECT_TRUE(set.Contains(TNovaTrgDE(2)));
    EXPECT_TRUE(set.Contains(TNovaTrgDE(33)));
    EXPECT_TRUE(set.Contains(TNovaTrgDE(64)));
    const std::string hex = GetTrgStr(2, trg, set);
    // Version 2 goes on with words 7 and 6, a group of zeros, then 4 and 3.
    EXPECT_EQ(hex, "000000040000000200000001ABCDEF8000000040" "00000000" "0000001000000008");
    EXPECT_EQ(hex.size(), 64u);
    // Word 7 stands in the fourth place, which starts at 96, and its lowest set bit is 0x80, bit
    // 7.
    EXPECT_TRUE(set.Contains(TNovaTrgDE(96 + 7)));
    EXPECT_FALSE(set.Contains(TNovaTrgDE(160 + 5)));  // word 5 is not used
}

TEST_F(RecFileData, OfflineTexts)
{
    TRecFileLayout s;
    s.UsrTag = "osc";
    s.Typ = 3;
    s.CtxVer = 2;
    s.TrgTime = tmStamp_t{1700000000, 0};
    // Word 2 comes first in the numbering, so this is trigger number 1.
    s.Trigger[2] = 0x2;  // bit 1: U2 below its absolute limit
    const std::string fn = FDir.Path("osc.dat");
    WriteFile(fn, WriteIntervalFile(s, NovaDataPoints(mv_RecA_1, 2), {}));
    time_tz_t tz{};
    envMan_usrDat_t usr{};
    tmStamp_t start{};
    TReadResult res;
    const std::string range = ReadOfflSysEnvHead(fn, tz, usr, false, start, &res);
    EXPECT_TRUE(res.Ok()) << res.Text;
    EXPECT_EQ(tz.sngHour, 2);
    // start comes back in local time, one hour ahead of the stored UTC seconds.
    EXPECT_EQ(start.soc, 1700000000u + 3600);
    EXPECT_EQ(range, FileSecToStr(1700003600) + " - " + FileSecToStr(1700007200));
    EXPECT_EQ(GetAnsiText(usr.plant), "Umspannwerk Süd");

    std::string timeStr, trgStr;
    // tz and start carry the results of ReadOfflSysEnvHead into this call.
    const std::string txt = ReadOfflineContextHeader(fn, tz, FEvents, timeStr, trgStr, start, &res);
    EXPECT_TRUE(res.Ok()) << res.Text;
    EXPECT_EQ(timeStr, FileSecToStr(1700003600));
    EXPECT_EQ(trgStr, FEvents->GetDesign("trgu2_uv_a"));
    // If the dictionary had no text and gave back the key, the comparison above would pass without
    // showing anything; this line excludes that.
    EXPECT_NE(trgStr, "trgu2_uv_a");
    EXPECT_EQ(txt, timeStr + ": " + trgStr);

    // Without an end time the range is the start alone, with no dash behind it.
    s.End = tmStamp_t{0, 0};
    WriteFile(fn, WriteIntervalFile(s, NovaDataPoints(mv_RecA_1, 2), {}));
    EXPECT_EQ(ReadOfflSysEnvHead(fn, tz, usr, false, start, &res), FileSecToStr(1700003600));
}

// ---- asynchronous files ----

TEST_F(RecFileData, BinaryInputsAboveTheMark)
{
    TRecFileLayout s;
    s.UsrTag = "BinIn";
    // The descriptors without bytes name the inputs; their order gives the bit numbers. DATA
    // describes the single payload byte and does not appear in ids.
    const std::vector<TDp> dps = {{0x01050101, 0, "BIN1"}, {0x01050102, 0, "BIN2"}, {0x01050103, 1, "DATA"}};
    // 0x05 sets bits 0 and 2. The record with 1000 seconds is passed over without changing the
    // outcome, unlike in an interval file, where such a stamp makes the file roBad.
    const std::vector<TAsyncRec> recs = {{{1700000010, 0}, 0x05},
                                         {{1700000020, 1000000 | CDSTMask}, 0x01},
                                         {{1000, 0}, 0xFF},  // out of range
                                         {{1700000030, 0}, 0x80}};
    const std::string fn = FDir.Path("BinIn.dat");
    WriteFile(fn, WriteAsyncFile(s, dps, recs));
    std::vector<TAsyncRecord> lst;
    std::vector<uint32_t> ids;
    TMvTimeStamp high{};
    TReadResult res;
    ASSERT_TRUE(AnalyseAsyncData(fn, lst, ids, false, high, &res)) << res.Text;
    EXPECT_TRUE(res.Ok()) << res.Text;
    EXPECT_EQ(ids, (std::vector<uint32_t>{0x01050101, 0x01050102}));
    ASSERT_EQ(lst.size(), 3u);
    EXPECT_TRUE(lst[0].BitSet.Contains(0));
    EXPECT_FALSE(lst[0].BitSet.Contains(1));
    EXPECT_TRUE(lst[0].BitSet.Contains(2));
    EXPECT_EQ(lst[1].MvTS.TSUTC, 1700000020 * CNanoPerSec + 100000000);
    EXPECT_EQ(lst[1].MvTS.TSLoc, (1700000020 + 7200) * CNanoPerSec + 100000000);
    EXPECT_EQ(high.TSUTC, 1700000030 * CNanoPerSec);

    // Only records after the mark are appended.
    lst.clear();
    ids.clear();
    // The mark equals the UTC time of the second record. That record must not come back, so the
    // comparison is strict, and just the one at 1700000030 with bit 7 remains.
    high = TMvTimeStamp{0, 1700000020 * CNanoPerSec + 100000000};
    ASSERT_TRUE(AnalyseAsyncData(fn, lst, ids, false, high, &res));
    ASSERT_EQ(lst.size(), 1u);
    EXPECT_TRUE(lst[0].BitSet.Contains(7));
}

TEST_F(RecFileData, AsyncStateFileAndOptimize)
{
    TRecFileLayout s;
    s.UsrTag = "state";
    const std::vector<TDp> dps = {{0x01090005, 0, "RCM"}, {0x01090006, 12, "DATA"}};
    std::vector<TAsyncRec> recs;
    // The seconds go into the low byte and 1 into the high byte, so each record has bit 8 set. The
    // third stamp steps back behind the second.
    for (uint32_t sec : {10u, 30u, 20u, 40u}) recs.push_back({{1700000000 + sec, 0}, uint16_t(0x0100 | sec)});
    const std::string fn = FDir.Path("state.dat");
    WriteFile(fn, WriteAsyncFile(s, dps, recs));
    std::vector<TAsyncRecord> lst;
    std::vector<uint32_t> ids;
    TMvTimeStamp high{};
    TReadResult res;
    ASSERT_TRUE(AnalyseAsyncData(fn, lst, ids, true, high, &res)) << res.Text;
    // With the optimize argument set, 30 falls away when the earlier 20 follows it, so the list
    // stays in ascending order: 10, 20, 40.
    ASSERT_EQ(lst.size(), 3u);
    EXPECT_EQ(lst[0].MvTS.TSUTC, 1700000010 * CNanoPerSec);
    EXPECT_EQ(lst[1].MvTS.TSUTC, 1700000020 * CNanoPerSec);
    EXPECT_EQ(lst[2].MvTS.TSUTC, 1700000040 * CNanoPerSec);
    EXPECT_TRUE(lst[1].BitSet.Contains(8));  // second data byte: bits 8..15
    EXPECT_EQ(high.TSUTC, 1700000040 * CNanoPerSec);

    // The end mark as the last 4 bytes of the file: no records, and false.
    WriteFile(fn, WriteAsyncFile(s, dps, {}));
    lst.clear();
    EXPECT_FALSE(AnalyseAsyncData(fn, lst, ids, false, high, &res));
    EXPECT_EQ(res.Outcome, roTruncated);
}
