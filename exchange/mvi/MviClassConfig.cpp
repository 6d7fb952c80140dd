/*
 * Keeps the configuration of one station in step with its device through polling. GetRefresh tells
 * when something is due, GetHdlCmd gives the handle request, and SetMvStatHdl takes the reply and
 * sets coGetData when the handle has changed. Contexts queued with AddCtxItm are then worked off
 * by alternating GetCtxItem and SetCtxVal, whose values land in FConfRec, one record per bus bar,
 * for IsCtxEqual to compare. FDTLastChk is the one clock behind both the handle interval and the
 * wait for context answers. The remaining methods build names and SQL text for the station's
 * binary channels.
 */
#include "MviClassConfig.h"

#include "MviClassCatalog.h"
#include "MviClassConvert.h"

#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvServiceSocket.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"

#include <algorithm>
#include <cmath>
#include <fmt/printf.h>

namespace mv {

namespace {

// One second as a fraction of a day, because TDateTime counts days; dividing a difference by it
// gives seconds.
constexpr double CSecDay = 1.0 / 86400.0;
// Longest wait in seconds for a context answer, counted from the GetCtxItem that issued the
// request.
constexpr double CCtxTimeOutSec = 180;

using TStrField = std::string TMvDBCtxRec::*;
using TUIntField = uint32_t TMvDBCtxRec::*;
using TFltField = float TMvDBCtxRec::*;

// Ties a context to the text member it fills, so CtxFromStr needs no branch per context and a
// further plain text needs only a row in the table.
struct TStrKey {
    TMorvaneCtx Key;
    TStrField Field;
    size_t MaxLen;  // 0: the whole text
};
constexpr TStrKey CStrKeys[] = {
    {scsernum, &TMvDBCtxRec::sernum, 0},   {scstation, &TMvDBCtxRec::station, 0}, {scgroupname, &TMvDBCtxRec::groupname, 0},
    {scplant, &TMvDBCtxRec::plant, 0},     {scfield, &TMvDBCtxRec::field, 0},     {scdevice, &TMvDBCtxRec::Device, 0},
    {scstreet, &TMvDBCtxRec::street, 0},   {scstreetno, &TMvDBCtxRec::streetNo, 0}, {sczip, &TMvDBCtxRec::zip, 0},
    {sccity, &TMvDBCtxRec::city, 0},       {scgps, &TMvDBCtxRec::gps, 0},         {scananame, &TMvDBCtxRec::AnaName, 40},
    {scanaunit, &TMvDBCtxRec::AnaUnit, 40},
};

struct TUIntKey {
    TMorvaneCtx Key;
    TUIntField Field;
};
constexpr TUIntKey CUIntKeys[] = {{scnxs, &TMvDBCtxRec::nxs}, {scmxm, &TMvDBCtxRec::mxm}, {scnmax, &TMvDBCtxRec::nmax}};

// Def is the value taken when the device's text is no number, so an empty answer for scfnom gives
// 50 and not 0.
struct TFltKey {
    TMorvaneCtx Key;
    TFltField Field;
    float Def;
};
// Serves two methods: CtxFromStr reads through it and IsCtxEqual compares the same members, so a
// row added here is both filled and compared.
constexpr TFltKey CFltKeys[] = {
    {scknu, &TMvDBCtxRec::knu, 1},          {sckni, &TMvDBCtxRec::kni, 1},          {scinom, &TMvDBCtxRec::inom, 100},
    {scuc, &TMvDBCtxRec::uc, 400},          {scfnom, &TMvDBCtxRec::fnom, 50},       {scfs, &TMvDBCtxRec::fs, 168},
    {scbrvc, &TMvDBCtxRec::brvc, 1},        {sctrvc, &TMvDBCtxRec::trvc, 5},        {sctvd, &TMvDBCtxRec::tvd, 94},
    {sctvs, &TMvDBCtxRec::tvs, 106},        {sctint, &TMvDBCtxRec::tint, 10},       {sctfl, &TMvDBCtxRec::tfl, 49.5f},
    {sctfu, &TMvDBCtxRec::tfu, 50.5f},      {sctvl, &TMvDBCtxRec::tvl, 90},         {sctvu, &TMvDBCtxRec::tvu, 110},
    {sctthd, &TMvDBCtxRec::tthd, 8},        {sctuu, &TMvDBCtxRec::tuu, 3},          {sctpst, &TMvDBCtxRec::tpst, 1},
    {sctplt, &TMvDBCtxRec::tplt, 1},        {sctus, &TMvDBCtxRec::tus, 9},          {sctusr, &TMvDBCtxRec::tusr, 1},
    {sctu_f, &TMvDBCtxRec::tu_f, 50.5f},    {sctl_f, &TMvDBCtxRec::tl_f, 49.5f},    {sctsw_f, &TMvDBCtxRec::tsw_f, 0.5f},
    {sctru_le, &TMvDBCtxRec::tru_le, 110},  {sctrl_le, &TMvDBCtxRec::trl_le, 90},   {sctrs_le, &TMvDBCtxRec::trs_le, 10},
    {sctrsp_le, &TMvDBCtxRec::trsp_le, 3},  {sctru_ne, &TMvDBCtxRec::tru_ne, 30},   {sctrs_ne, &TMvDBCtxRec::trs_ne, 10},
    {sctru_ll, &TMvDBCtxRec::tru_ll, 110},  {sctrl_ll, &TMvDBCtxRec::trl_ll, 90},   {sctrs_ll, &TMvDBCtxRec::trs_ll, 10},
    {scte_le, &TMvDBCtxRec::te_le, 20},     {scte_ll, &TMvDBCtxRec::te_ll, 20},     {scte_ne, &TMvDBCtxRec::te_ne, 20},
    {scutps, &TMvDBCtxRec::utps, 110},      {scltps, &TMvDBCtxRec::ltps, 90},       {sctns, &TMvDBCtxRec::tns, 10},
    {sctzs, &TMvDBCtxRec::tzs, 30},         {sctru_l, &TMvDBCtxRec::tru_l, 110},    {sctrl_l, &TMvDBCtxRec::trl_l, 10},
    {sctrs_l, &TMvDBCtxRec::trs_l, 10},     {sctru_n, &TMvDBCtxRec::tru_n, 10},     {sctrs_n, &TMvDBCtxRec::trs_n, 10},
};

// Blanks around the text are dropped first; text that is no unsigned number yields def.
uint32_t UIntOf(const std::string& s, uint32_t def)
{
    uint32_t v = 0;
    return TryStrToUInt(Trim(s), v) ? v : def;
}

// The tolerance is absolute, whatever the size of the numbers: 50 and 50.00005 count as equal, 50
// and 50.001 do not. A NaN on either side gives false.
bool SameFlt(float a, float b) { return std::fabs(double(a) - double(b)) <= 1e-4; }


} // namespace

TMviConfig::TMviConfig(const TMvVerNum& FW) : FFWNum(FW), FRandom(std::random_device{}())
{
    // Starts the clock up to 29 s in the past, so with the default step the first handle request
    // falls due 151 to 180 s after construction and stations created together spread out.
    FDTLastChk = TM.Now() - RandomSecs();
}

TDateTime TMviConfig::RandomSecs()
{
    return double(std::uniform_int_distribution<int>(0, 29)(FRandom)) * CSecDay;
}

// ---------------------------------------------------------------------------------------------
// The owner's cycle

bool TMviConfig::GetRefresh()
{
    // Each call resets the state, so a coGetData left by SetMvStatHdl has to be read through
    // ConfStat before the next call.
    FConfStat = coIdle;
    const double passed = (TM.Now() - FDTLastChk) / CSecDay;
    // While contexts are queued no handle is asked for; only the age of the last context request
    // counts.
    if (!FConfQCLLst.empty()) {
        if (passed <= CCtxTimeOutSec) return false;
        // The clock is not moved here, so each further call counts another timeout until
        // GetCtxItem repeats the request and restarts it.
        ++FConfTmOut;
        FConfStat = coGetData;
        return true;
    }
    if (passed <= FTmStepHdl) return false;
    FConfStat = coGetHdl;
    return true;
}

std::string TMviConfig::GetHdlCmd()
{
    // Setting the clock 0 to 29 s ahead stretches the interval: with FTmStepHdl at 180 the next
    // request falls due 180 to 209 s from now. Without this step GetRefresh would go on reporting
    // the request as due.
    FDTLastChk = TM.Now() + RandomSecs();
    return fmt::sprintf("%s%sHandle#", NrToKenn(FFWNum.SK), CMvPrefix);
}

void TMviConfig::SetMvStatHdl(uint16_t Val)
{
    FMviLastHdl = TM.Now();
    FConfStat = coIdle;
    ++FMvStatHdlChk;
    // FMvStatHdl starts at 0, so the first handle other than 0 already counts as a change.
    if (Val != FMvStatHdl) {
        FMvStatHdl = Val;
        FConfStat = coGetData;
    }
}

void TMviConfig::AddCtxItm(TMorvaneCtx Ctx, std::string_view Cmd)
{
    // The length is taken before trimming; a command of one character or none is dropped without a
    // trace.
    if (Cmd.size() <= 1) return;
    FConfQCLLst.emplace_back(Trim(Cmd), Ctx);
    // Contexts above 87 are queued and asked for but stay out of the awaited set, so Done in
    // SetCtxVal does not wait for them.
    if (size_t(Ctx) > 87) return;
    // Same treatment for hour and minute on firmware without UTC: they are asked for, but not
    // awaited.
    if ((Ctx == scsngHour || Ctx == scminute) && FFWNum.HasNotUTC()) return;
    FCtxSollSet.Include(Ctx);
}

bool TMviConfig::GetCtxItem(std::string& Cmd, TMorvaneCtx& Ctx)
{
    if (FConfQCLLst.empty()) return false;
    FDTLastChk = TM.Now();
    // The item stays at the head of the queue until SetCtxVal removes it, so a lost answer leads
    // to the same request again.
    Ctx = FConfQCLLst.front().second;
    Cmd = fmt::sprintf("%s,! %s,%s", NrToKenn(FFWNum.SK), GetMorvaneCtxNam(Ctx), FConfQCLLst.front().first);
    return true;
}

bool TMviConfig::SetCtxVal(const std::string& Answer, bool& Done, std::string& ErrTxt)
{
    // The first line of the answer names the context, the lines after it hold one value per bus
    // bar.
    std::string rest = Answer;
    const std::string key = Trim(ExtractToCrLf(rest));
    const TMorvaneCtx ctx = GetMorvaneCtxTyp(key);
    // Failure is reported only at the end: a known context leaves the queue even when its text
    // contains ">>", so this entry is not asked for again.
    const bool result = rest.find(">>") == std::string::npos && ctx != scDum;
    auto it = std::find_if(FConfQCLLst.begin(), FConfQCLLst.end(), [ctx](const auto& p) { return p.second == ctx; });
    if (it != FConfQCLLst.end()) FConfQCLLst.erase(it);
    FCtxSollSet.Exclude(ctx);
    CtxFromStr(ctx, Trim(rest));
    // Looks at the awaited set and not at the queue, so entries outside the set may still be
    // pending when Done is true.
    Done = FCtxSollSet.Empty();
    if (!result) ErrTxt = fmt::sprintf("Context: %s", key);
    return result;
}

void TMviConfig::CtxFromStr(TMorvaneCtx Ctx, const std::string& Value)
{
    std::string rest = Value;
    // Each bus bar takes the next line. When the lines run out the remaining text is empty, which
    // clears texts and gives numbers their defaults.
    for (int32_t b = 0; b < BusBarCount(); ++b) {
        const std::string line = ExtractToCrLf(rest);
        TMvDBCtxRec& rec = FConfRec[size_t(b)];
        for (const auto& k : CStrKeys)
            if (k.Key == Ctx) rec.*k.Field = k.MaxLen ? line.substr(0, std::min(k.MaxLen, line.size())) : line;
        for (const auto& k : CUIntKeys)
            if (k.Key == Ctx) rec.*k.Field = UIntOf(line, 0);
        for (const auto& k : CFltKeys)
            if (k.Key == Ctx) rec.*k.Field = float(PasStrToFlt(Trim(line), k.Def));
        if (Ctx == scminute) {
            const double h = PasStrToFlt(Trim(line), 1);
            const double whole = std::trunc(h);
            // One decimal number carries both parts: 5.5 becomes sngHour 5 and minute 30. A
            // negative one such as -3.5 is stored as the unsigned images of -3 and -30, so a
            // reader must cast back to int32_t.
            rec.sngHour = uint32_t(int32_t(whole));
            rec.minute = uint32_t(int32_t(std::lround((h - whole) * 60)));
        } else if (Ctx == scnetz) {
            // The texts 3 and 4 are stored as 0 and 1. Clamping first keeps the unsigned
            // subtraction from wrapping: 0 gives 0, 9 gives 1, and unreadable text counts as 4.
            rec.netz = std::clamp<uint32_t>(UIntOf(line, 4), 3, 4) - 3;
        } else if (Ctx == scthn) {
            std::string s = line;
            // Fills the whole table from one separated line; entries missing at its end become 0,
            // so no older value survives.
            for (float& v : rec.thn) v = float(PasStrToFlt(Trim(ExtractToChar(s, CSepa)), 0));
        }
    }
}

bool TMviConfig::IsCtxEqual(const TMvDBCtxRec& Rec, TMvBusBar BB)
{
    const TMvDBCtxRec& a = FConfRec[BB];
    // Field by field in the record's order: texts without regard to case, numbers as numbers,
    // singles and the harmonic table within 1e-4; the correction tables are not compared.
    auto eq = [&]() {
        const std::string TMvDBCtxRec::* texts[] = {
            &TMvDBCtxRec::sernum, &TMvDBCtxRec::station, &TMvDBCtxRec::groupname, &TMvDBCtxRec::plant,
            &TMvDBCtxRec::field,  &TMvDBCtxRec::Device,  &TMvDBCtxRec::street,    &TMvDBCtxRec::streetNo,
            &TMvDBCtxRec::zip,    &TMvDBCtxRec::city,    &TMvDBCtxRec::AnaName,   &TMvDBCtxRec::AnaUnit,
            &TMvDBCtxRec::gps};
        for (auto f : texts)
            if (!SameTextAZ(a.*f, Rec.*f)) return false;
        const uint32_t TMvDBCtxRec::* cards[] = {&TMvDBCtxRec::sngHour, &TMvDBCtxRec::minute, &TMvDBCtxRec::netz,
                                                 &TMvDBCtxRec::nxs,     &TMvDBCtxRec::mxm,    &TMvDBCtxRec::nmax};
        for (auto f : cards)
            if (a.*f != Rec.*f) return false;
        for (const auto& k : CFltKeys)
            if (!SameFlt(a.*k.Field, Rec.*k.Field)) return false;
        for (size_t i = 0; i < a.thn.size(); ++i)
            if (!SameFlt(a.thn[i], Rec.thn[i])) return false;
        const float TMvDBCtxRec::* rcm[] = {&TMvDBCtxRec::irScal, &TMvDBCtxRec::knir,  &TMvDBCtxRec::irn,
                                            &TMvDBCtxRec::irw,    &TMvDBCtxRec::ira,   &TMvDBCtxRec::irhys,
                                            &TMvDBCtxRec::td,     &TMvDBCtxRec::hysp_ir, &TMvDBCtxRec::tru_r,
                                            &TMvDBCtxRec::trs_r};
        for (auto f : rcm)
            if (!SameFlt(a.*f, Rec.*f)) return false;
        if (a.ityp != Rec.ityp) return false;
        if (!SameFlt(a.irmax, Rec.irmax) || !SameFlt(a.dirdp, Rec.dirdp)) return false;
        return SameTextAZ(a.factoryIdent, Rec.factoryIdent) && SameTextAZ(a.factoryDesig, Rec.factoryDesig);
    };
    // The lambda brings the many early exits to one place, where FConfCheck counts every
    // comparison and FCtxChange those that differ.
    const bool same = eq();
    ++FConfCheck;
    if (!same) ++FCtxChange;
    return same;
}

// ---------------------------------------------------------------------------------------------
// Binary channels and the database

void TMviConfig::SetStaBinChn(const std::string& v) { FStaBinChn = Trim(v); }

std::string TMviConfig::SetSQLBinChn(const std::string& Names)
{
    // Names is the result of GetSQLBinChnNames, a run of id, bit number and symbol. A row with
    // another symbol gets an UPDATE, a bit without a row an INSERT, one statement per line; an
    // empty result means there is nothing to run.
    const TSQLMySQL& d = MviDialect();
    FSQLBinChn = Trim(Names);
    // A negative count would turn into a huge size in the cast, hence the floor of 0.
    const int32_t num = std::max(0, FStaBinNum);
    std::vector<std::string> sta(static_cast<size_t>(num));
    std::string s = FStaBinChn;
    // The position in the list is the bit number; bits beyond the end of the list get an empty
    // name.
    for (auto& n : sta) n = ExtractToChar(s, CSepa);
    std::vector<bool> present(static_cast<size_t>(num), false);
    std::string r;
    std::string db = FSQLBinChn;
    while (!Trim(db).empty()) {
        const int32_t id = IntFromStr(db, -1);
        const int32_t bit = IntFromStr(db, -1);
        const std::string sym = TxtFromStr(db, "");
        // A row whose bit is unreadable or outside the station's count stays as it is in the
        // table.
        if (bit < 0 || bit >= num) continue;
        if (!SameTextAZ(sta[size_t(bit)], sym))
            r += fmt::sprintf("UPDATE %s SET %s WHERE %s=%d", CMvSysTblName[tyMsgSetup],
                              d.GetEqualStr(flMsgSym, sta[size_t(bit)]), GetStdFldNam(flID), id) +
                 "\r\n";
        // Marked even when the symbol already matched. With a count of 3 and rows for bits 0 and
        // 2, the loop below inserts bit 1 alone.
        present[size_t(bit)] = true;
    }
    for (int32_t b = 0; b < num; ++b) {
        if (present[size_t(b)]) continue;
        const std::string ins = MviMsgSetupUpdateText(true, FullStatName(), b, true, false, 0, sta[size_t(b)],
                                                      sta[size_t(b)], std::string(COffOn[0]), std::string(COffOn[1]));
        if (!ins.empty()) r += ins + "\r\n";
    }
    return r;
}

std::string TMviConfig::GetSQLBinChnNames() const
{
    // SetSQLBinChn reads the columns back in exactly this order, so both have to change together.
    const TSQLMySQL& d = MviDialect();
    return fmt::sprintf("SELECT %s FROM %s WHERE %s ORDER BY %s", TSQLMySQL::GetStdFldStr({flID, flBinNum, flMsgSym}),
                        CMvSysTblName[tyMsgSetup], d.GetEqualStr(flStat, FullStatName()), GetStdFldNam(flBinNum));
}

void TMviConfig::SetSQLMaxValues(const std::string& Itm)
{
    // Skips the first field and reads the stamp behind it. The maximum keeps FDTLastSQL from
    // moving back, also when the stamp is unreadable and counts as 0.
    std::string s = Itm;
    (void)ExtractToChar(s, CSepa);
    // The row's stamps are machine text ("yyyy-mm-dd hh:nn:ss") whatever the user's locale.
    FDTLastSQL = std::max(FDTLastSQL, DateTimeFromStr(s, 0, TFormatSettings::Invariant()));
}

// ---------------------------------------------------------------------------------------------
// Names

std::string TMviConfig::FullStatName() const
{
    // Only the part made from the station number is put in lower case; FStatName is appended as it
    // was set.
    std::string s = LowerCaseAZ(NrToKennEmpty(FFWNum.SK, CUnderLn));
    if (FGlobal.ExtID) s += FStatName;
    return s;
}

std::string TMviConfig::GetCtxBusBarID(TMvBusBar BB) const
{
    std::string s = FullStatName();
    if (FFWNum.HW == hwMvUU) {
        s += CUnderLn;
        s += std::to_string(CMvBusBarID[BB]);
    }
    return s;
}

std::string TMviConfig::GetHWID() const { return FFWNum.HW == hwMvUU ? "uu" : "ui"; }

std::string TMviConfig::GetStatusStr() const
{
    // The age at the end can be negative, down to -29, right after GetHdlCmd, because that call
    // moves FDTLastChk into the future.
    return fmt::sprintf("%s:%s [%d/%s] %s BIN=%d HDL=%u/%u CHECK=%u CHANGE=%u TOUT=%u SYNTAX=%u LST=%d %d%s",
                        FSQLTblNam, FullStatName(), FMvStatHdl, GetVirtuVerNam(FFWNum.VV), CConfStatus[FConfStat],
                        FStaBinNum, FMvStatHdl, FMvStatHdlChk, FConfCheck, FCtxChange, FConfTmOut, FConfSyntaxErr,
                        FConfQCLLst.size(), int64_t((TM.Now() - FDTLastChk) / CSecDay), "sec");
}

} // namespace mv
