/*
 * Checks the enum name tables, the conversion between enum values and words, and the sets,
 * constant tables and small calculations built on them. Name tables are compared by length and
 * position first, because a value indexes its table directly. A word is cut out of the declared
 * name, and the look-up back ignores the case of A to Z and falls back to a default when nothing
 * matches. Trigger masks and sets use the same enum values as bit numbers. The last test changes a
 * shared setting and therefore resets it at its start and end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "MvNovaStructEnums.h"

using namespace mv;

namespace {

// One expected table. Count is written out by hand so that a name added or dropped is noticed, and
// Idx must be below Count because the table is indexed with it directly. Names only views the
// table.
struct TEnumRow {
    const char* Type;
    std::span<const std::string_view> Names;
    size_t Count;
    size_t Idx;          // a value checked by its position
    const char* NameAt;  // declared name at Idx
};

}  // namespace

TEST(NovaEnums, CountsAndOrder)
{
    const TEnumRow rows[] = {
        {"TAftPoint", TAftPointNames, 6, 5, "ap5"},
        {"TBaseUnit", TBaseUnitNames, 5, 1, "ba_"},
        {"TAutoBaseUnit", TAutoBaseUnitNames, 5, 4, "buAuto"},
        {"TImportErrCode", TImportErrCodeNames, 8, 7, "seGeneralErr"},
        {"TLangu", TLanguNames, 9, 8, "laIT"},
        {"TMvCoefTyp", TMvCoefTypNames, 3, 2, "coHarm"},
        {"TMvFldType", TMvFldTypeNames, 5, 4, "sfExtTS"},
        {"TMainGrp", TMainGrpNames, 6, 5, "mgS"},
        {"TTempStatus", TTempStatusNames, 4, 3, "RTD_STATE_ERR"},
        {"TRCMStatus", TRCMStatusNames, 4, 0, "RCM_EL_STATE_Normal"},
        {"TGridPhase", TGridPhaseNames, 9, 8, "ph123"},
        {"TVoltCurr", TVoltCurrNames, 2, 1, "vcCurr"},
        {"TNrmStatThresh", TNrmStatThreshNames, 5, 4, "nsUUFlick"},
        {"TMvCoef10m", TMvCoef10mNames, 5, 4, "mvIntPLT"},
        {"TNovaLang", TNovaLangNames, 8, 6, "SLNle"},
        {"TDataObj", TDataObjNames, 10, 9, "tc_mvInputHdl_stream_t"},
        {"TMvValTyp", TMvValTypNames, 14, 13, "vtEvent"},
        {"TDBDataType", TDBDataTypeNames, 9, 8, "dbFloat64"},
        {"TNovaEvtGrp", TNovaEvtGrpNames, 18, 17, "Mv_TMP"},
        {"TMvEvtGrp", TMvEvtGrpNames, 22, 21, "evtRS"},
        {"TEN50160Time", TEN50160TimeNames, 3, 2, "enYear"},
        {"TNovaClass", TNovaClassNames, 9, 8, "sc_osc_t"},
        {"TLeiterSys", TLeiterSysNames, 3, 2, "ls4L3x1p"},
        {"TGrpMeasure", TGrpMeasureNames, 21, 20, "meaFBI"},
        {"TPower", TPowerNames, 6, 4, "pwDistorion"},
        {"TVSEXMLPhase", TVSEXMLPhaseNames, 8, 7, "xp123"},
        {"TVSEXMLInterData", TVSEXMLInterDataNames, 12, 11, "inTRA"},
        {"TmsModul", TmsModulNames, 8, 7, "ms7"},
        {"TVoltLevel", TVoltLevelNames, 3, 2, "vlHV"},
        {"TTornetRecSTrg", TTornetRecSTrgNames, 7, 6, "BIT_RECS_US31"},
        {"TMvRecTyp", TMvRecTypNames, 6, 5, "reRECT"},
        {"THrmCalcu", THrmCalcuNames, 3, 2, "hcPercNom"},
        {"TMvValGrp", TMvValGrpNames, 76, 73, "valtemp"},
        {"TMorvaneCtx", TMorvaneCtxNames, 83, 66, "scirScal"},
        {"TRepMeasure", TRepMeasureNames, 55, 26, "repCosPhi"},
        {"TTornetRecABTrg", TTornetRecABTrgNames, 64, 60, "BIT_REC_BIN_F"},
        {"TNovaTrgDE", TNovaTrgDENames, 256, 224, "trgMskR7_1"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Type);
        // Must stop the test on a mismatch, since the next line would read past the end of a table
        // that is too short.
        ASSERT_EQ(r.Names.size(), r.Count);
        EXPECT_EQ(r.Names[r.Idx], r.NameAt);
        for (auto n : r.Names) EXPECT_TRUE(enumwords::IsIdentifier(n)) << n;
    }
    // Triggers are numbered in words of 32 bits: 64 is bit 0 of word 2, 128 bit 0 of word 4, and
    // 255 bit 31 of word 7.
    EXPECT_EQ(TNovaTrgDENames[64], "trgmski1_uv_a");
    EXPECT_EQ(TNovaTrgDENames[128], "trgMskbsvState1_r");
    EXPECT_EQ(TNovaTrgDENames[255], "trgMskR7_32");
    EXPECT_EQ(EnumName(valhide), "valhide");
    EXPECT_EQ(EnumName(scfactoryDesig), "scfactoryDesig");
    EXPECT_EQ(EnumName(TGridPhase(9)), "");  // outside: empty, no read past the table
}

// Every value's word finds the value again, in the declared case and with A-Z folded both ways.
TEST(NovaEnums, WordRoundTrips)
{
    // Both directions go through size_t, so enums of different types fit into one list; the
    // lambdas do the casts.
    struct TPair {
        const char* Type;
        size_t Count;
        std::function<std::string(size_t)> Nam;
        std::function<size_t(std::string_view)> Typ;
    };
    const TPair pairs[] = {
        {"TMvValTyp", EnumCount<TMvValTyp>, [](size_t i) { return GetMvValTypNam(TMvValTyp(i)); },
         [](std::string_view w) { return size_t(GetMvValTypTyp(w)); }},
        {"TMorvaneCtx", EnumCount<TMorvaneCtx>, [](size_t i) { return GetMorvaneCtxNam(TMorvaneCtx(i)); },
         [](std::string_view w) { return size_t(GetMorvaneCtxTyp(w)); }},
        {"TDBDataType", EnumCount<TDBDataType>, [](size_t i) { return GetDBDataTypeNam(TDBDataType(i)); },
         [](std::string_view w) { return size_t(GetDBDataTypeTyp(w)); }},
        {"TLangu", EnumCount<TLangu>, [](size_t i) { return GetLanguNam(TLangu(i)); },
         [](std::string_view w) { return size_t(GetLanguTyp(w)); }},
        {"TTornetRecABTrg", EnumCount<TTornetRecABTrg>,
         [](size_t i) { return GetTornetRecABTriggerNam(TTornetRecABTrg(i)); },
         [](std::string_view w) { return size_t(GetTornetRecABTriggerTyp(w)); }},
        {"TTornetRecSTrg", EnumCount<TTornetRecSTrg>,
         [](size_t i) { return GetTornetRecSTriggerNam(TTornetRecSTrg(i)); },
         [](std::string_view w) { return size_t(GetTornetRecSTriggerTyp(w)); }},
        {"TNovaTrgDE", EnumCount<TNovaTrgDE>, [](size_t i) { return GetNovaTrgDENam(TNovaTrgDE(i)); },
         [](std::string_view w) { return size_t(GetNovaTrgDETyp(w)); }},
        {"TDataObj", EnumCount<TDataObj>, [](size_t i) { return GetDataObjNam(TDataObj(i)); },
         [](std::string_view w) { return size_t(GetDataObjTyp(w)); }},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.Type);
        for (size_t i = 0; i < p.Count; ++i) {
            // the data-object word drops the last two characters, so only names ending in "_t" keep theirs
            if (std::string_view(p.Type) == "TDataObj" && !TDataObjNames[i].ends_with("_t")) continue;
            auto w = p.Nam(i);
            // An empty word can look up as the first value, as it does for TLangu, and would then
            // pass unnoticed at i = 0.
            ASSERT_FALSE(w.empty()) << i;
            EXPECT_EQ(p.Typ(w), i) << w;
            // Folding the word as a whole also proves that no two words of an enum differ only in
            // case, since the first would then be found for both.
            EXPECT_EQ(p.Typ(LowerCaseAZ(w)), i) << w;
            EXPECT_EQ(p.Typ(UpperCaseAZ(w)), i) << w;
        }
    }
}

TEST(NovaEnums, WordsAsDeclared)
{
    // Most words are the name without its short prefix, but TNovaClass keeps the full name and
    // triggers lose only the "Msk" in the middle, whichever case it is written in.
    EXPECT_EQ(GetMvValTypNam(vtFloat32), "Float32");
    EXPECT_EQ(GetLanguNam(laEN), "EN");
    EXPECT_EQ(GetImportErrCodeNam(seFileDbl), "FileDbl");
    EXPECT_EQ(GetGrpMeasureNam(meaThdU), "ThdU");
    EXPECT_EQ(GetRepMeasureNam(repIHrmUN), "IHrmUN");
    EXPECT_EQ(GetNovaClassNam(sc_10min_t), "sc_10min_t");
    EXPECT_EQ(GetNovaTrgDENam(trgMsku1_uv_a), "trgu1_uv_a");
    EXPECT_EQ(GetNovaTrgDENam(trgmski2_ov_p), "trgi2_ov_p");
    EXPECT_EQ(GetDataObjNam(tc_10min_t), "10min");
    EXPECT_EQ(GetDataObjNam(tc_mvInputHdl_stream_t), "mvInputHdl_stream");
    // The last two characters go whatever they are: here "_2" is cut and the "_t" stays, while
    // tc_10min_t loses its "_t".
    EXPECT_EQ(GetDataObjNam(tc_s_t_2), "s_t");
    EXPECT_EQ(GetDataObjNam(tc_t_1), "t");
    EXPECT_EQ(GetMorvaneCtxNam(scfnom), "fnom");
    // look-ups with the stored forms
    EXPECT_EQ(GetNovaTrgDETyp("trgMskR6_3"), trgMskR6_3);
    // The look-up takes the full declared name as well as the shortened word, again in any case.
    EXPECT_EQ(GetNovaTrgDETyp("TRGMSKBIN2_F"), trgMskBin2_f);
    // The underscore in front is optional; the round trip above finds the same value with "2h".
    EXPECT_EQ(GetDataObjTyp("_2h"), tc_2h_t);
    // Digits at the end of a context word are ignored, so thn17 and THN both find scthn.
    EXPECT_EQ(GetMorvaneCtxTyp("thn17"), scthn);
    EXPECT_EQ(GetMorvaneCtxTyp("THN"), scthn);
    EXPECT_EQ(GetMorvaneCtxTyp("recorr2"), screcorr);
    EXPECT_EQ(GetMorvaneCtxTyp("ImCorr0"), scimcorr);
    EXPECT_EQ(GetMorvaneCtxTyp("FNOM"), scfnom);
}

TEST(NovaEnums, UnknownWordGivesFirstValue)
{
    // The result does not tell an unknown word from a real first value: "XX" and "GE" both give
    // laGE.
    EXPECT_EQ(GetLanguTyp("XX"), laGE);
    EXPECT_EQ(GetLanguTyp(""), laGE);
    EXPECT_EQ(GetLanguTyp("laEN"), laGE);  // the prefix is not part of the word
    // A word must match in full; the beginning of "Float32" is not enough, and the trailing blank
    // in the next case is not trimmed.
    EXPECT_EQ(GetMvValTypTyp("Float"), vtUnknown);
    EXPECT_EQ(GetDBDataTypeTyp("Int32 "), dbSkip);
    EXPECT_EQ(GetMorvaneCtxTyp("nosuchkey"), scDum);
    // This one is a real match, as "Dum" is the word of scDum itself, and it cannot be told from
    // the miss before it.
    EXPECT_EQ(GetMorvaneCtxTyp("Dum"), scDum);
    EXPECT_EQ(GetMorvaneCtxTyp("th"), scDum);
    EXPECT_EQ(GetTornetRecABTriggerTyp("LT2"), BIT_REC_LT1);
    EXPECT_EQ(GetTornetRecSTriggerTyp("BIT_RECS_US4"), BIT_RECS_US1);
    EXPECT_EQ(GetNovaTrgDETyp("trg"), trgMsku1_uv_a);
    EXPECT_EQ(GetNovaTrgDETyp("x"), trgMsku1_uv_a);
    EXPECT_EQ(GetDataObjTyp("10minutes"), tc_10t_t);
    // With a default that differs from the first value, a caller can choose what a miss returns.
    EXPECT_EQ(EnumFindWord<TLangu>("XX", "la", laEN), laEN);  // a caller's own default
}

TEST(NovaEnums, CaseFoldsOnlyAToZ)
{
    EXPECT_TRUE(SameTextAZ("laEn", "LAeN"));
    // characters six apart from A-Z in ASCII are not letters
    EXPECT_FALSE(SameTextAZ("[", "{"));
    // "@" is 0x40 and "`" is 0x60, the same distance of 0x20 as between "A" and "a". Folding by
    // that bit alone, without checking for a letter, would make them equal.
    EXPECT_FALSE(SameTextAZ("@", "`"));
    EXPECT_FALSE(SameTextAZ("_", "\x7f"));
    // letters outside A-Z keep their case (UTF-8 bytes compared as they are)
    EXPECT_FALSE(SameTextAZ("\xC3\x84", "\xC3\xA4"));  // Ä, ä
    EXPECT_EQ(GetLanguTyp("\xC3\xA9N"), laGE);
    EXPECT_EQ(EnumFind<TGridPhase>("PH{1"), phNone);
}

TEST(NovaEnums, SmallRoutines)
{
    // Both limits belong to the lower level: 1000 is still vlLV and 40000 still vlMV.
    EXPECT_EQ(GetVoltLevel(1000), vlLV);
    EXPECT_EQ(GetVoltLevel(1000.5f), vlMV);
    EXPECT_EQ(GetVoltLevel(40000), vlMV);
    EXPECT_EQ(GetVoltLevel(40001), vlHV);
    EXPECT_EQ(GetVoltLevel(0), vlLV);

    // The result is the largest power of two not above the input, but at least 1024: 4095 gives
    // 2048, and 0 gives 1024. The highest result, 32768, still fits into 16 bits.
    const std::pair<uint16_t, uint16_t> pow2[] = {{0, 1024},     {2047, 1024},   {2048, 2048},
                                                   {4095, 2048},  {32767, 16384}, {32768, 32768},
                                                   {65535, 32768}};
    for (auto [x, want] : pow2) EXPECT_EQ(NumPowerOfTwo(x), want) << x;

    // Bands are numbered from 1 and lie 200 apart: 2100 + 34 * 200 = 8900 for band 35.
    EXPECT_EQ(CalcFBFrequency(1), 2100);
    EXPECT_EQ(CalcFBFrequency(35), 8900);
    // Numbered from 0 in steps of 50, starting at 25: 49 * 50 + 25 = 2475.
    EXPECT_EQ(CalcIHrmFrequency(0), 25);
    EXPECT_EQ(CalcIHrmFrequency(49), 2475);

    EXPECT_EQ(MGrpFromVGrp(valtemp), mgS);
    EXPECT_EQ(MGrpFromVGrp(valfext), mgF);
    EXPECT_EQ(MGrpFromVGrp(valircme), mgI);
    EXPECT_EQ(MGrpFromVGrp(valqf), mgP);
    EXPECT_EQ(MGrpFromVGrp(valengtanphi), mgE);
    // An unknown group lands in mgS, the same main group as valtemp.
    EXPECT_EQ(MGrpFromVGrp(valunknown), mgS);
}

// GCC 12 at -O2 warns -Warray-bounds inside std::string's operator+ for `std::string(n, c) +
// "x"`, a false positive; the test builds its masks without that operator.
namespace {
// With 63 zeros and one more digit the text has 64 hexadecimal digits, which is the full mask of
// 256 bits.
std::string Mask(size_t zeros, const char* tail)
{
    std::string s(zeros, '0');
    s.append(tail);
    return s;
}
}  // namespace

TEST(NovaEnums, TriggerMaskText)
{
    // Each group of eight digits is one 32-bit word, word 0 first, with the highest digit in
    // front. The final "1" is therefore bit 0 of word 7, trigger 7 * 32 = 224.
    auto set = GetNovaTrgSet(Mask(63, "1"));
    EXPECT_EQ(set.Count(), 1u);
    EXPECT_TRUE(set.Contains(TNovaTrgDE(224)));
    EXPECT_EQ(GetNovaFstTrg(Mask(63, "1")), 224);

    // word 0 = 0x80000001: triggers 0 and 31; word 1 "0000000G" is not hexadecimal: 0
    auto s2 = GetNovaTrgSet("800000010000000Gffffffff");
    EXPECT_TRUE(s2.Contains(TNovaTrgDE(0)));
    EXPECT_TRUE(s2.Contains(TNovaTrgDE(31)));
    // Two triggers from word 0, none from the unreadable word 1 and all 32 from word 2. A bad
    // group costs only its own word; the groups after it keep their positions.
    EXPECT_EQ(s2.Count(), 2u + 32u);
    for (int t = 64; t < 96; ++t) EXPECT_TRUE(s2.Contains(TNovaTrgDE(t)));

    EXPECT_TRUE(GetNovaTrgSet("").Empty());
    // Text without a usable mask gives 0, which is also the number of a real trigger, so callers
    // cannot take 0 as "none".
    EXPECT_EQ(GetNovaFstTrg("zz"), 0);
    // a short last group is read as far as it goes
    EXPECT_TRUE(GetNovaTrgSet(Mask(56, "2")).Contains(TNovaTrgDE(225)));

    // The old entry shows that the list is replaced and not appended to.
    std::vector<std::string> lst{"old"};
    // With true the text is read as a mask, and 3 has bits 0 and 1 set, hence two words; with
    // false the text itself becomes the only entry.
    GetNovaTrgLst(lst, "00000003", true);
    EXPECT_EQ(lst, (std::vector<std::string>{"trgu1_uv_a", "trgu2_uv_a"}));
    GetNovaTrgLst(lst, "ABC", false);
    EXPECT_EQ(lst, (std::vector<std::string>{"ABC"}));

    TNovaTrgVar var;
    // Bit 0 of the eighth word is trigger 7 * 32 = 224 in the set view.
    var.Trg1[7] = 1;
    EXPECT_TRUE(var.Trg2.Contains(TNovaTrgDE(224)));  // both views share their bytes
}

TEST(NovaEnums, ConstantTables)
{
    // every report quantity in exactly one quantity group
    TRepMeasureSet all;
    for (size_t g = 0; g < CMeasure.size(); ++g) {
        // The overlap has to be tested before the group is added; afterwards the group would
        // always overlap with itself.
        EXPECT_TRUE((all * CMeasure[g]).Empty()) << GetGrpMeasureNam(TGrpMeasure(g));
        all += CMeasure[g];
        EXPECT_EQ(GetRepMeasureSet(TGrpMeasure(g)), CMeasure[g]);
    }
    // No overlap plus a complete union means that no quantity is missing and none is counted
    // twice.
    EXPECT_EQ(all, C10mRepAllMeasSet);
    EXPECT_EQ(C10mRepENMeasSet.Count(), 2u + 4 * 3);

    TMvValGrpSet nodes;
    // Only overlap is checked here, so a value group that belongs to no node would not be
    // reported.
    for (const auto& n : CMainNode) {
        EXPECT_TRUE((nodes * n).Empty());
        nodes += n;
    }

    // Row 1 is the three-wire view, in which voltages lie between two phases: repU2 changes from
    // xpL2 to xp23, while repPhi3 still belongs to the single phase xpL3.
    EXPECT_EQ(CVSEXMLPhase[0][repU2], xpL2);
    EXPECT_EQ(CVSEXMLPhase[1][repU2], xp23);
    EXPECT_EQ(CVSEXMLPhase[1][repFBU3], xp31);
    EXPECT_EQ(CVSEXMLPhase[1][repPhi3], xpL3);
    EXPECT_EQ(CVSEXMLPhase[1][repUU], xp123);
    EXPECT_EQ(CVSEXMLPhase[0][repQ1], xpN);
    EXPECT_EQ(CVSEXMLInterData[repUS2], inTRA);
    EXPECT_EQ(CVSEXMLInterData[repIHrmUN], inIHMU);
    EXPECT_EQ(CVSEXMLInterData[repPlt1], inDum);
    TRepVari rv;
    rv.rm = repU3;
    // The argument selects the three-wire view, so repU3 becomes the pair 31, and the threshold
    // below changes with it from nsVolt4W to nsVolt3W.
    EXPECT_EQ(rv.GetVSEPhase(true), xp31);
    EXPECT_EQ(rv.GetNrmStat(true), nsVolt3W);
    EXPECT_EQ(rv.GetNrmStat(false), nsVolt4W);
    rv.rm = repPlt2;
    EXPECT_EQ(rv.GetNrmStat(false), nsUUFlick);
    rv.rm = repThdI1;
    EXPECT_EQ(rv.GetNrmStat(false), nsHrmTHD);
    EXPECT_EQ(rv.GetVSEInterData(), inTHDI);

    // the whole table by the rows of its definition
    std::array<float, 51> want{};
    // The general value goes in first and the lines after it overwrite single orders, so the fill
    // has to stay ahead of them.
    want.fill(0.2f);
    for (int h : {6, 8, 10, 12, 14, 15, 16, 18, 20, 21, 22, 24}) want[h] = 0.5f;
    for (int h : {9, 19, 23, 25}) want[h] = 1.5f;
    want[0] = 1, want[1] = 100, want[2] = 2, want[3] = want[7] = 5, want[4] = 1, want[5] = 6;
    want[11] = 3.5f, want[13] = 3, want[17] = 2;
    // These orders are copied from the table itself, so the comparison after this proves nothing
    // for them; the formula loop checks them instead.
    for (int h : {29, 31, 35, 37, 41, 43, 47, 49}) want[h] = CDefHrms[h];
    for (int h = 0; h <= 50; ++h) EXPECT_FLOAT_EQ(CDefHrms[h], want[h]) << h;
    // Values are cut to three decimals, not rounded: for 37, 0.2 + 12.5 / 37 = 0.5378 gives 0.537,
    // where rounding would give 0.538.
    for (int h : {29, 31, 35, 37, 41, 43, 47, 49})
        EXPECT_FLOAT_EQ(CDefHrms[h], float(std::floor((0.2 + 12.5 / h) * 1000) / 1000)) << h;
    EXPECT_FLOAT_EQ(CDefHrms[1], 100);
    EXPECT_FLOAT_EQ(CDefHrms[25], 1.5f);
    EXPECT_FLOAT_EQ(CDefHrms[50], 0.2f);

    EXPECT_EQ(CNovaEvtTxt[Mv_Other], "");
    EXPECT_EQ(CNovaEvtTxt[Mv_DIP], "Spannungseinbruch, Minimalwert aller Spannungen [V]");
    EXPECT_EQ(CGrpMeasureTxt[meaPhi], "Cos Phi");
    EXPECT_EQ(CGrpMeasureTxt[meaFBI], "Frequenzband Strom");
    // Text and name must agree on which positions are placeholders, so texts that slipped by one
    // row would show up at the edge of a placeholder run.
    for (size_t i = 0; i < CTornetRecABTrigger.size(); ++i) {
        bool empty = TTornetRecABTrgNames[i].starts_with("BIT_REC_empty_");
        EXPECT_EQ(CTornetRecABTrigger[i].empty(), empty) << TTornetRecABTrgNames[i];
    }
    EXPECT_EQ(CTornetRecABTrigger[BIT_REC_BIN_F], "Binäreingang, fallende Flanke");
    EXPECT_EQ(CTornetRecSTrigger[BIT_RECS_USNE], "Rundsteuersignal auf UN");
    // The degree sign as its two UTF-8 bytes, written as escapes so that the check does not depend
    // on the encoding of the source.
    EXPECT_EQ(CGrad, "\xC2\xB0");
    EXPECT_EQ(CVoltLevel[vlMV], "Mittelspannung");

    EXPECT_EQ(CBasicSetup.FLtrSys, ls4Ltr);
    EXPECT_EQ(CBasicSetup.FMvHWID, "VN");
    EXPECT_FLOAT_EQ(CBasicSetup.FTFCU, 50.5f);
    EXPECT_DOUBLE_EQ(CBasicSetup.USek[3], 100);
    EXPECT_DOUBLE_EQ(CBasicSetup.ISek[0], 1);
    EXPECT_EQ(CBasicSetup.DSI, 180);
    EXPECT_EQ(CBasicSetup.GetLSInfo(), "4L/3p-Leiter-Netz");
    EXPECT_FALSE(CBasicSetup.Is3Ltr());
    TBasicSetup b;
    b.FLtrSys = ls4L3x1p;
    EXPECT_EQ(b.GetLSInfo(), "4L/1p-Leiter-Netz");
    b.FLtrSys = TLeiterSys(7);  // corrupt value: no read past the table
    // Only the part looked up in the table is lost; the fixed ending is still returned.
    EXPECT_EQ(b.GetLSInfo(), "-Leiter-Netz");
}

TEST(NovaEnums, ExtBits)
{
    TExtBits bits(4);
    EXPECT_TRUE(bits.IsEmpty());
    EXPECT_EQ(bits.FirstIdx(), -1);
    bits.SetBits(2, true);
    // Setting index 9 in a list of 4 extends it to 10 entries, just enough to hold that index.
    bits.SetBits(9, true);  // grows
    EXPECT_EQ(bits.Size(), 10u);
    EXPECT_EQ(bits.CountItms(), 2);
    // Only reports the lowest clear bit without taking it, as FirstIdx still finds 2 as the first
    // set bit afterwards.
    EXPECT_EQ(bits.NextFreeIdx(), 0);
    // FirstIdx also clears the bit it returns, which is why bit 2 is gone and the count drops to 1
    // below. Repeated calls work through the set bits; calling it just to look changes the list.
    EXPECT_EQ(bits.FirstIdx(), 2);
    EXPECT_FALSE(bits.Bits(2));
    EXPECT_EQ(bits.CountItms(), 1);
    // Clears the bits but keeps the length that the list has grown to.
    bits.ResetItems();
    EXPECT_TRUE(bits.IsEmpty());
    EXPECT_EQ(bits.Size(), 10u);
    for (size_t i = 0; i < 10; ++i) bits.SetBits(i, true);
    // A full list gives -1; it is not extended to make a free place.
    EXPECT_EQ(bits.NextFreeIdx(), -1);
}

TEST(NovaEnums, Sets)
{
    TGridNovaSet phs{phL1, ph31};
    // Each value is one bit: phL1 is 1 and ph31 is 7, and 0x02 + 0x80 = 0x82. ph123 is 8 and lies
    // beyond this set, so including it is ignored and the count stays at 2.
    EXPECT_EQ(phs.Raw()[0], 0x82);
    EXPECT_FALSE(phs.Contains(ph123));  // outside the set's range
    phs.Include(ph123);
    EXPECT_EQ(phs.Count(), 2u);
    std::vector<TGridPhase> order;
    // Iteration follows the order of the enum, not the order in which the values were written.
    for (auto p : TGridPhaseSet{ph123, phNone, phL2}) order.push_back(p);
    EXPECT_EQ(order, (std::vector<TGridPhase>{phNone, phL2, ph123}));
    using TBits32 = TSet<uint8_t, 32>;
    EXPECT_EQ(TBits32::FromUInt64(CSoWiBitUInt32).Count(), 31u);
    EXPECT_TRUE(CAdmisRecTypSet.Contains(11) && !CAdmisRecTypSet.Contains(3));
}

TEST(NovaEnums, DefaultPasswordIsASettingAndNeverLogged)
{
    const std::string builtIn = "kadnef";
    // Starts from the built-in value whatever an earlier test in the same process has set.
    ResetNovaDefPassword();
    EXPECT_EQ(GetNovaDefPassword(), builtIn);
    EXPECT_EQ(CNovaDefUser, "Morvane");
    auto text = NovaDefLoginLogText();
    EXPECT_NE(text.find("Morvane"), std::string::npos);
    EXPECT_EQ(text.find(builtIn), std::string::npos);

    SetNovaDefPassword("s3cret-Value");
    EXPECT_EQ(GetNovaDefPassword(), "s3cret-Value");
    text = NovaDefLoginLogText();
    // Searching for only the beginning of the new value also catches a log text that shows it in
    // part.
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    EXPECT_EQ(text.find(builtIn), std::string::npos);
    // Reset drops the value set above, so tests that run later find the built-in one again.
    ResetNovaDefPassword();
    EXPECT_EQ(GetNovaDefPassword(), builtIn);
}
