/*
 * Checks binary messages as single records, as members of a TMsgSetupLst, and the sorting of
 * voltage level records. Breaker and Exchange supply the sample messages, which enter a list as
 * text lines, copies or exchange records. The list keeps two counters, FUseNum and FOnlNum, that
 * have to follow each add, change and clear, so the tests compare them after nearly every step,
 * refused input included.
 */
#include <gtest/gtest.h>

#include "MvGlobalProgInfo.h"
#include "MvMsgSetup.h"
#include "MvTimeProgs.h"

#include <string>

using namespace mv;

namespace {
// OnLn and OutXY are set to values other than their defaults, so the round trip and the copy can
// show that neither carries them over.
TMsgSetup Breaker()
{
    TMsgSetup m;
    m.StatID = "S1";
    m.BitNum = 3;
    m.InUse = true;
    m.OnLn = true;
    m.sym = "K1";
    m.Design = "Breaker";
    m.MsgState = {"open", "closed"};
    m.ColNum = 5;
    m.OutXY = {7, 8};
    return m;
}

TMsgExchange Exchange(bool inUse, bool onLn)
{
    TMsgExchange e;
    e.StatID = "S2";
    // Filled by position: symbol, designation, bit number 4, colour number 6, then the two flags.
    e.Short = {"Q9", "Relay", 4, 6, inUse, onLn};
    e.OutXY = {1, 2};
    e.MsgState = {"off", "on"};
    return e;
}
} // namespace

TEST(MsgSetup, TextsOfOneMessage)
{
    TMsgSetup m = Breaker();
    EXPECT_EQ(m.BinFileItm(), "BIN_3");
    EXPECT_EQ(m.GetMsgText(TUInt16BitSet{3}), "Breaker: closed");
    // Only the message's own bit decides: 2 and 4 are set around bit 3, which is clear, so the
    // first state is used.
    EXPECT_EQ(m.GetMsgText(TUInt16BitSet{2, 4}), "Breaker: open");
    EXPECT_EQ(m.GetMsgState(TUInt16BitSet{3, 15}), "closed");
    EXPECT_EQ(m.GetMsgText(int32_t(1)), "Breaker: closed");
    EXPECT_EQ(m.GetMsgText(int32_t(0)), "Breaker: open");
    EXPECT_EQ(m.GetMsgText(int32_t(7)), "Breaker: open");   // not a state: the clear one
    m.Design = "  ";
    EXPECT_EQ(m.GetMsgText(int32_t(1)), "K1: closed");       // blank designation: the symbol
    m.BitNum = 16;
    // A 16-bit set ends at bit 15, so bit 16 counts as clear even when the whole set is on.
    EXPECT_EQ(m.GetMsgText(TUInt16BitSet::All()), "K1: open");
    EXPECT_EQ(m.BinFileItm(), "BIN_16");

    EXPECT_EQ(m.GetColor(), GetColorList(FGlobal, 5));
    m.ColNum = 20;
    EXPECT_EQ(m.GetColor(), 0u);   // the default colour
    // The value -1 takes as an unsigned number; it must miss the colour list just as 20 does.
    m.ColNum = 0xFFFFFFFFu;
    EXPECT_EQ(m.GetColor(), 0u);
}

TEST(MsgSetup, LineRoundTrip)
{
    const TMsgSetup m = Breaker();
    // The order is station, bit, in use, symbol, designation, clear state, set state, colour. The
    // on-line flag has no field, so b->OnLn is false below although m has it set.
    EXPECT_EQ(m.MsgRecToStr(), "S1;3;1;K1;Breaker;open;closed;5");
    TMsgSetupLst l;
    TMsgSetup* b = l.AddBinMsgFromStr(m.MsgRecToStr());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->StatID, "S1");
    EXPECT_EQ(b->BitNum, 3);
    EXPECT_TRUE(b->InUse);
    EXPECT_FALSE(b->OnLn);
    EXPECT_EQ(b->sym, "K1");
    EXPECT_EQ(b->Design, "Breaker");
    EXPECT_EQ(b->MsgState[1], "closed");
    EXPECT_EQ(b->ColNum, 5u);
    EXPECT_EQ(b->MsgRecToStr(), m.MsgRecToStr());

    // Fields after the bit number may be left out. A missing in-use field counts as in use, which
    // brings FUseNum to 2; texts become empty and the colour 0.
    TMsgSetup* s = l.AddBinMsgFromStr("S1;3");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->InUse);
    EXPECT_EQ(s->sym, "");
    EXPECT_EQ(s->MsgState[0], "");
    EXPECT_EQ(s->ColNum, 0u);
    EXPECT_EQ(l.FUseNum, 2);
    EXPECT_EQ(l.FOnlNum, 0);

    // Bit numbers 300 and -1 and colour -7 are refused. All three lines say in use, so an
    // unchanged FUseNum shows that a refused line is not counted.
    for (const char* bad : {"S1;300;1", "S1;-1;1", "S1;3;1;a;b;c;d;-7"})
        EXPECT_EQ(l.AddBinMsgFromStr(bad), nullptr) << bad;
    EXPECT_EQ(l.Count(), 2);
    EXPECT_EQ(l.FUseNum, 2);

    TMsgSetup* c = l.AddBinMsg(m);   // copy: not online, no position
    EXPECT_FALSE(c->OnLn);
    EXPECT_EQ(c->OutXY, (TPoint{0, 0}));
    EXPECT_EQ(c->Design, "Breaker");
    EXPECT_EQ(l.FUseNum, 3);
    l.FreeItems();
    EXPECT_EQ(l.Count(), 0);
    EXPECT_EQ(l.FUseNum, 0);
}

TEST(MsgSetup, ExchangeAndCounters)
{
    TMsgSetupLst l;
    // Starts at a value no result uses, to show that AddExcMsg sets it: the new item's index, or
    // -1 on refusal.
    int32_t idx = -5;
    TMsgSetup* m = l.AddExcMsg(Exchange(true, true), idx);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(idx, 0);
    EXPECT_EQ(m->sym, "Q9");
    EXPECT_EQ(m->OutXY, (TPoint{1, 2}));
    EXPECT_EQ(l.FUseNum, 1);
    EXPECT_EQ(l.FOnlNum, 1);

    TMsgExchange e = Exchange(false, true);
    e.Short.Symb = "ignored";
    e.Short.Design = "Relay 2";
    // The counters move by the difference between old and new flags: in use goes from true to
    // false, so 1 becomes 0, while on-line stays true and its counter stays 1.
    EXPECT_TRUE(l.SetRecMsg(*m, e));
    EXPECT_EQ(l.FUseNum, 0);
    EXPECT_EQ(l.FOnlNum, 1);
    EXPECT_EQ(m->sym, "Q9");   // the symbol stays
    EXPECT_EQ(m->Design, "Relay 2");
    EXPECT_TRUE(l.SetRecMsg(*m, Exchange(true, false)));
    EXPECT_EQ(l.FUseNum, 1);
    EXPECT_EQ(l.FOnlNum, 0);
    EXPECT_TRUE(l.SetRecMsg(*m, Exchange(true, false)));   // no change, no count
    EXPECT_EQ(l.FUseNum, 1);

    // Both flags are set, so a record applied in part would raise FOnlNum from 0 to 1.
    TMsgExchange bad = Exchange(true, true);
    bad.Short.BitNum = 999;
    EXPECT_EQ(l.AddExcMsg(bad, idx), nullptr);
    EXPECT_EQ(idx, -1);
    EXPECT_FALSE(l.SetRecMsg(*m, bad));
    EXPECT_EQ(l.FOnlNum, 0);
    EXPECT_EQ(l.GetBinColNum(0), 6u);
    EXPECT_EQ(l.GetBinColNum(1), 0u);
    EXPECT_EQ(l.GetBinColNum(-1), 0u);
}

TEST(MsgSetup, FindStatBitAndSelection)
{
    TMsgSetupLst l;
    // The lines are in ascending order of station and bit; the positions expected below rest on
    // that.
    for (const char* line : {"A;1;1", "A;3;0", "B;0;1"})
        l.AddBinMsgFromStr(line);
    int32_t idx = -1;
    EXPECT_TRUE(l.FindStatBit("a", 3, idx));
    EXPECT_EQ(idx, 1);
    // On a miss idx is the place where the pair would keep the order: A;5 belongs after A;3 and
    // before B;0, so 2.
    EXPECT_FALSE(l.FindStatBit("A", 5, idx));
    EXPECT_EQ(idx, 2);
    EXPECT_FALSE(l.FindStatBit("0", 0, idx));
    EXPECT_EQ(idx, 0);
    EXPECT_FALSE(l.FindStatBit("C", 0, idx));
    EXPECT_EQ(idx, 3);
    l.AddBinMsgFromStr("B;0;1");   // duplicates: the first of them
    l.AddBinMsgFromStr("B;0;1");
    EXPECT_TRUE(l.FindStatBit("B", 0, idx));
    EXPECT_EQ(idx, 2);
    TMsgSetupLst empty;
    EXPECT_FALSE(empty.FindStatBit("A", 1, idx));
    EXPECT_EQ(idx, 0);

    // Bit i stands for item i: items 0, 2, 3 and 4 are in use and item 1 is not, giving 1 + 4 + 8
    // + 16 = 29.
    EXPECT_EQ(l.GetSelItems(), 0b11101u);
    TMsgSetupLst many;
    for (int i = 0; i < 40; ++i)
        many.AddBinMsgFromStr(i == 33 ? "X;1;0" : "X;1;1");
    EXPECT_EQ(many.GetSelItems(), 0xFFFFFFFFu);   // items after the 32nd do not count
}

TEST(MsgSetup, VoltLevelSort)
{
    TVoltLevelCls c;
    c.FEvtStrLst.push_back({"old line", vlHV});
    auto rec = [](TVoltLevel vl, const char* plant, const char* stat, int64_t ts, TGridPhase ph) {
        TVoltLevelRec r;
        r.vl = vl;
        r.Plant = plant;
        r.StatID = stat;
        r.TS = ts;
        r.ph = ph;
        r.NomiVolt = 230.0f;
        return r;
    };
    c.FVoltLevelLst = {rec(vlMV, "a", "S1", 5, phL1), rec(vlLV, "b", "S1", 1, phL1), rec(vlLV, "A", "s2", 9, phL1),
                       rec(vlLV, "a", "S1", 9, phL2), rec(vlLV, "a", "S1", 9, phL1), rec(vlLV, "a", "S1", 3, phL3)};
    c.SortVoltLevel();
    const auto& v = c.FVoltLevelLst;
    ASSERT_EQ(v.size(), 6u);
    // The keys are voltage level, plant, station, time, then phase. Time goes before phase: TS 3
    // with phL3 precedes TS 9 with phL1. Plant ignores case, or the "A" record would come ahead of
    // the "a" ones.
    EXPECT_EQ(v[0].TS, 3);
    EXPECT_EQ(v[1].ph, phL1);
    EXPECT_EQ(v[1].TS, 9);
    EXPECT_EQ(v[2].ph, phL2);
    EXPECT_EQ(v[3].StatID, "s2");
    EXPECT_EQ(v[4].Plant, "b");
    EXPECT_EQ(v[5].vl, vlMV);
    // The sort appends one line per record behind what the list already held: 1 + 6 = 7, in sorted
    // order.
    ASSERT_EQ(c.FEvtStrLst.size(), 7u);
    EXPECT_EQ(c.FEvtStrLst[0].Str, "old line");
    EXPECT_EQ(c.FEvtStrLst[1].Str, v[0].GetLstStr());
    EXPECT_EQ(c.FEvtStrLst[6].vl, vlMV);
    c.ClearLists();
    EXPECT_TRUE(c.FVoltLevelLst.empty());
    EXPECT_TRUE(c.FEvtStrLst.empty());
}
