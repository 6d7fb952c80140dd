/*
 * Turns a table of weekday and time windows, each with two power limits, into numbered text
 * programs, and reads such programs back. GridToTimeLst fills a TTimeClsList from the grid,
 * GeneLoadProgSet sorts it and writes one program per window, and AnalysePProgs takes the programs
 * apart again and refills list and grid through TimeLstToGrid. Both directions share CStartTmPrg
 * as the first window number, CWeekDaySel as the meaning of a window's day text, and field
 * positions that must agree with the program formats.
 */
#include "MviLoadProgs.h"

#include "MviGraphLoadPredict.h"
#include "MviGridModel.h"
#include "MviGridStrings.h"

#include "MvDisplayText.h"
#include "MvFormatSettings.h"
#include "MvSettingStr.h"
#include "MvValueFormat.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace mv {

// A window stores its days as the row number in this table, so the order must stay. First and Last
// count from Monday as 1 to Sunday as 7. A further row also needs the clamp to 4 in
// GeneLoadProgSet raised.
const std::array<TWeekDayPreset, 5> CWeekDaySel = {{
    {TDayTypSet{daySo, dayMo, dayDi, dayMi, dayDo, dayFr, daySa}, 1, 7},
    {TDayTypSet{dayMo, dayDi, dayMi, dayDo, dayFr, daySa}, 1, 6},
    {TDayTypSet{dayMo, dayDi, dayMi, dayDo, dayFr}, 1, 5},
    {TDayTypSet{daySa}, 6, 6},
    {TDayTypSet{daySo}, 7, 7},
}};

namespace mv_loadprogs_detail {

// Gives def for a cell outside the grid, unreadable text, or a value that is not finite or exceeds
// the float range, since that cast would be undefined.
float GridNumber(const TMviGridsModel& g, int32_t c, int32_t r, float def)
{
    double v = 0;
    if (!g.ValidCell(c, r) || !TryStrToFloat(Trim(g.Cells(c, r)), v, UserFormatSettings())) return def;
    if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) return def;
    return static_cast<float>(v);
}

// An unreadable time becomes 0, so a bad start means midnight, and a bad stop is raised to the
// start by AddKey.
TDateTime GridTime(const TMviGridsModel& g, int32_t c, int32_t r)
{
    TDateTime t = 0;
    if (!g.ValidCell(c, r) || !TryStrToDateTime(Trim(g.Cells(c, r)), UserFormatSettings(), t)) return 0;
    return t;
}

std::string GridTimeText(TDateTime t)
{
    return FormatDateTime(UserFormatSettings().ShortTimeFormat, t, UserFormatSettings());
}

// Minute of the day; the end of the day (1.0) stays 1440 rather than wrapping to 0.
int32_t LoadMinuteOfDay(TDateTime t)
{
    // Rounding to whole milliseconds first keeps a time stored as minute/1440 from losing a minute
    // in the integer division. 0.25 gives 21600000 ms and so minute 360; left-over seconds are
    // dropped.
    const int64_t ms = std::llround(std::clamp(t, 0.0, 1.0) * 86400000.0);
    return static_cast<int32_t>(ms / 60000);
}

// The text after the first `ch`, or the whole text without one.
std::string AfterLoadChar(std::string_view s, char ch)
{
    const size_t p = s.find(ch);
    return std::string(p == std::string_view::npos ? s : s.substr(p + 1));
}
std::string AfterEqual(std::string_view s) { return AfterLoadChar(s, '='); }

// Joins digits from anywhere in the text, so "a1b2" gives "12". Cut the text to the wanted part
// first.
std::string OnlyDigits(std::string_view s)
{
    std::string d;
    for (char c : s)
        if (c >= '0' && c <= '9') d += c;
    return d;
}

} // namespace mv_loadprogs_detail

using namespace mv_loadprogs_detail;

TTimeCls* TTimeClsList::AddKey(const std::string& WD, TDateTime TFrom, TDateTime TTo, float Warni, float Alert)
{
    auto t = std::make_unique<TTimeCls>();
    t->WDSet = WD;
    t->TimFrom = std::clamp(TFrom, 0.0, 1.0);
    // The lower bound is capped at 1.0 because clamp needs ordered bounds. A stop before the start
    // is raised to it: 0.75 to 0.25 is stored as 0.75 to 0.75, so a window across midnight has to
    // be entered as two.
    t->TimTo = std::clamp(TTo, std::min(TFrom, 1.0), 1.0);
    t->Warn = Warni;
    t->Alert = Alert;
    return Add(std::move(t));
}

// Orders by day text, then by start. GeneLoadProgSet numbers and chains its programs in this
// order.
void TTimeClsList::SortByTypTime()
{
    Sort([](const TTimeCls& a, const TTimeCls& b) {
        const int32_t c = CompareText(a.WDSet, b.WDSet);
        return c != 0 ? c < 0 : a.TimFrom < b.TimFrom;
    });
}

std::array<TStrItmStyle, 5> CGridPwrTarget()
{
    std::string days;
    for (const TWeekDayPreset& p : CWeekDaySel) days += DayTypSetToStr(p.Days) + ";";
    std::array<TStrItmStyle, 5> s{};
    const char* caps[5] = {"Wochentage", "Start", "Stopp", "Alarm-Stufe I [kW]", "Alarm-Stufe II [kW]"};
    const TMviCellType typs[5] = {ceLst, ceZeit, ceZeit, ceFloat, ceFloat};
    const char* vals[5] = {"1", "06:00", "18:00", "10", "20"};
    for (size_t i = 0; i < s.size(); ++i) {
        s[i].ResID = caps[i];
        s[i].Basic.Typ = typs[i];
        s[i].Basic.Val = vals[i];
        s[i].Basic.Len = 20;
        s[i].Basic.Wid = 20;
    }
    // The entries follow the rows of CWeekDaySel, whose row number is what a window keeps as its
    // day text.
    s[0].Basic.Itms = days;
    for (size_t i = 3; i < 5; ++i) {
        s[i].Basic.Min = 1;
        s[i].Basic.Max = FLT_MAX;
    }
    return s;
}

// Row 1 holds the default limits and the windows start at row 2. Old windows are dropped first,
// and unreadable limits become 10 and 20.
void GridToTimeLst(const TMviGridsModel& Grid, TTimeClsList& Lst)
{
    Lst.FreeItems();
    Lst.DefWarni = GridNumber(Grid, 4, 1, 10);
    Lst.DefAlert = GridNumber(Grid, 5, 1, 20);
    for (int32_t r = 2; r < Grid.RowCount(); ++r)
        Lst.AddKey(Grid.ValidCell(1, r) ? Grid.Cells(1, r) : std::string(), GridTime(Grid, 2, r), GridTime(Grid, 3, r),
                   GridNumber(Grid, 4, r, 10), GridNumber(Grid, 5, r, 20));
}

void TimeLstToGrid(TMviGridsModel& Grid, TTimeClsList& Lst, float PwrWar, float PwrAlt)
{
    const TFormatSettings& fs = UserFormatSettings();
    // Two rows come before the windows, the second being the defaults, so three windows need five
    // rows.
    Grid.SetRowCount(Lst.Count() + 2);
    Lst.DefWarni = PwrWar;
    Lst.DefAlert = PwrAlt;
    Grid.SetCells(4, 1, FloatToStr(PwrWar, fs));
    Grid.SetCells(5, 1, FloatToStr(PwrAlt, fs));
    for (int32_t j = 0; j < Lst.Count(); ++j) {
        const TTimeCls& t = *Lst[j];
        Grid.SetCells(1, j + 2, t.WDSet);
        Grid.SetCells(2, j + 2, GridTimeText(t.TimFrom));
        Grid.SetCells(3, j + 2, GridTimeText(t.TimTo));
        Grid.SetCells(4, j + 2, FloatToStr(t.Warn, fs));
        Grid.SetCells(5, j + 2, FloatToStr(t.Alert, fs));
    }
    Grid.SetDefaultTbl();
}

// Returns with Sent unset and G untouched if the quantity or interval choice is out of range. The
// programs are only collected in R.Programs, in the order they must go out. Lst is left sorted.
TLoadSendResult GeneLoadProgSet(const TLoadSendSetup& S, TTimeClsList& Lst, TMviGraphLoadPredict& G)
{
    TLoadSendResult R;
    if (S.QtyItem < 0 || S.QtyItem >= int32_t(CQtyList.size()) || S.InterItem < 0 ||
        S.InterItem >= int32_t(CLoadInter.size()))
        return R;
    G.FLockDisp = true;

    // The ticks are counted beforehand because no tick at all means that every station except the
    // headers is taken.
    int32_t ticked = 0;
    for (const TLoadStationItem& it : S.Stations) ticked += it.Ticked ? 1 : 0;
    for (const TLoadStationItem& it : S.Stations)
        if (!it.Header && (it.Ticked || ticked == 0)) R.SelStats += NrToKennEmpty(ExtractKenn(it.Text), '\0');

    const TMvQuant& q = CQtyList[size_t(S.QtyItem)];
    R.QtyID = q.ID;
    R.QtyTyp = q.Kind;
    // An ID packs group and zero-based index, while the programs count the index from 1. ID 130
    // gives group 2 and index 3, which AnalysePProgs turns back with 2 * 64 + 3 - 1.
    const int32_t grp = q.ID / 64, idx = q.ID % 64 + 1;

    auto send = [&R](std::string t) { R.Programs.push_back(std::move(t)); };
    // These blanking lines must come first, or they would wipe the definitions that follow.
    send("P 0..5=''");
    send("H 0..5=''");
    send("B 0..13=0");
    send(fmt::sprintf(CP3Prg, S.LedWarn, S.LedAlert, S.RelWarn, S.RelAlert, S.LedWarn, S.LedAlert, S.RelWarn,
                      S.RelAlert));
    // AnalysePProgs reads these values back from fields 8, 9, 14 and 15 of program 4, so a changed
    // format needs changed positions there.
    send(fmt::sprintf(CP4Prg, S.LedWarn, S.RelWarn, S.LedAlert, S.RelAlert));

    G.SetLockTime(S.LockTime);
    const int32_t inter = CLoadInter[size_t(S.InterItem)];
    G.SetInterPoints(inter);
    G.SetEnergyWarning(Lst.DefWarni);
    G.SetEnergyAlert(Lst.DefAlert);

    // The lock time is taken from G, not from S, so the program carries what G holds after
    // SetLockTime.
    send(fmt::sprintf(CP0Prg, inter, G.LockTime()));
    send(fmt::sprintf(CP1Prg, R.SelStats, idx, grp));
    send(fmt::sprintf(CP2Prg[R.QtyTyp], R.SelStats, idx, grp));
    send(CH0Prg);
    send(CH1Prg);

    Lst.SortByTypTime();
    const std::string defWarn = G.GetCorrPwr(Lst.DefWarni), defAlert = G.GetCorrPwr(Lst.DefAlert);
    if (Lst.Count() == 0) {
        // Without windows a single program sets the default limits. AnalysePProgs tells this form
        // by its two fields.
        send(fmt::sprintf(CDefaultLoadPrg, CStartTmPrg, defWarn, defAlert));
    } else {
        for (int32_t j = 0; j < Lst.Count(); ++j) {
            const TTimeCls& t = *Lst[j];
            // Unreadable day text falls to row 0, all seven days, and a number too large to row 4,
            // Sunday.
            const TWeekDayPreset& p = CWeekDaySel[size_t(std::clamp(StrToIntDef(t.WDSet, 0), 0, 4))];
            const int32_t num = j + CStartTmPrg;
            // Each window hands on to the next program and the last one sets the defaults. With
            // two windows, the first ends in P(CStartTmPrg + 1) and the second in the B11 and B12
            // assignments.
            const std::string elseBranch = j + 1 < Lst.Count() ? fmt::sprintf("P%d", num + 1)
                                                               : fmt::sprintf("B11=%s,B12=%s", defWarn, defAlert);
            send(fmt::sprintf(CTimeLoad, num, std::min(p.First, p.Last), std::max(p.First, p.Last),
                              LoadMinuteOfDay(t.TimFrom), LoadMinuteOfDay(t.TimTo), G.GetCorrPwr(t.Warn),
                              G.GetCorrPwr(t.Alert), elseBranch));
        }
    }
    // A bare program name, sent once all definitions are out.
    send("P0");

    G.SetYMax(100);
    G.NewInterval(true);
    G.FLockDisp = false;
    R.Sent = true;
    return R;
}

// Takes the digits left of '=' as the number and returns the first match without its quotes, so "P
// 12='a,b'" gives "a,b" for 12. A missing program and a blank one both give empty text. More than
// nine digits are refused because stoi could overflow.
std::string FindProgByNumber(const std::vector<std::string>& SL, int32_t Num)
{
    for (const std::string& ln : SL) {
        const size_t eq = ln.find('=');
        const std::string digits = OnlyDigits(std::string_view(ln).substr(0, eq));
        const int32_t n = digits.empty() || digits.size() > 9 ? -1 : std::stoi(digits);
        if (n != Num) continue;
        std::string body = eq == std::string::npos ? std::string() : ln.substr(eq + 1);
        std::erase(body, '\'');
        return body;
    }
    return {};
}

// Empty fields count: "a,,b" gives three and "a," two, but empty text gives none. The fields are
// copies, so pp need only last for the call; it must not point into SL, which is cleared first.
int32_t GetFieldList(std::vector<std::string>& SL, std::string_view pp)
{
    SL.clear();
    if (pp.empty()) return 0;
    size_t start = 0;
    while (true) {
        const size_t p = pp.find(',', start);
        SL.emplace_back(pp.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
        if (p == std::string_view::npos) break;
        start = p + 1;
    }
    return int32_t(SL.size());
}

// Without a colon the whole text is taken as the code.
uint8_t ExtractKenn(std::string_view Itm)
{
    return KennToNr(Itm.substr(0, Itm.find(':')));
}

// Reads the part behind "als" and one more character, up to a comma. A code is a letter with an
// optional digit, so a letter waits until the next letter or digit decides: "A1BC2" gives A1, B
// and C2. Codes that KennToNr maps to 0 are left out.
TStatKennSet AnalyseStations(std::string_view Text)
{
    TStatKennSet set;
    const size_t als = Text.find("als");
    if (als != std::string_view::npos) Text.remove_prefix(std::min(Text.size(), als + 4));
    Text = Text.substr(0, Text.find(','));
    std::string pending;
    auto add = [&set](const std::string& code) {
        if (const uint8_t nr = KennToNr(code); nr != 0) set.Set(nr, true);
    };
    for (char c : Text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            if (!pending.empty()) add(pending);
            pending.assign(1, c);
        } else if (c >= '0' && c <= '9' && !pending.empty()) {
            add(pending + c);
            pending.clear();
        }
    }
    if (!pending.empty()) add(pending);
    return set;
}

// Reverse of the table lookup in GeneLoadProgSet: 1 and 5 give row 2. An unknown pair gives row 0,
// all days.
int32_t AllocTDayTypSet(int32_t First, int32_t Last)
{
    for (size_t i = 0; i < CWeekDaySel.size(); ++i)
        if (CWeekDaySel[i].First == First && CWeekDaySel[i].Last == Last) return int32_t(i);
    return 0;
}

// The result tells only whether the quantity was found in CQtyList. List and grid are refilled
// either way, and each program with too few fields leaves its part of R as it was.
bool AnalysePProgs(const std::vector<std::string>& SL, TMviGraphLoadPredict& G, TTimeClsList& Lst,
                   TMviGridsModel& Grid, TLoadReadBack& R)
{
    std::vector<std::string> f;
    if (GetFieldList(f, FindProgByNumber(SL, 4)) > 15) {
        R.HasLedRel = true;
        R.LedWarn = OnlyDigits(f[8]);
        R.RelWarn = OnlyDigits(f[9]);
        R.LedAlert = OnlyDigits(f[14]);
        R.RelAlert = OnlyDigits(f[15]);
    }
    if (GetFieldList(f, FindProgByNumber(SL, 0)) > 3) {
        G.SetInterPoints(StrToIntDef(AfterEqual(f[2]), 900));
        R.HasInterval = true;
        // Must follow SetInterPoints, as the index comes from G.
        R.InterIdx = int32_t(G.LoadInter());
        R.LockText = AfterEqual(f[3]);
        G.SetLockTime(StrToIntDef(R.LockText, 0));
    }
    bool found = false;
    const int32_t n2 = GetFieldList(f, FindProgByNumber(SL, 2));
    if (n2 > 1) R.StatKenn = AnalyseStations(f[1]);
    if (n2 > 2) {
        // Expects index and group behind the '-', parted by a blank: "3 2" gives ID 130. If either
        // is missing or not positive, QtyID keeps its value.
        const std::string rest = AfterLoadChar(f[2], '-');
        const size_t blank = rest.find(' ');
        const int32_t idx = StrToIntDef(rest.substr(0, blank), -1);
        const int32_t grp = blank == std::string::npos ? -1 : StrToIntDef(rest.substr(blank + 1), -1);
        if (idx > 0 && grp > 0) R.QtyID = grp * 64 + idx - 1;
        for (size_t i = 0; i < CQtyList.size() && !found; ++i) {
            if (CQtyList[i].ID != R.QtyID) continue;
            found = true;
            R.QtyItem = int32_t(i);
            R.QtyTyp = CQtyList[i].Kind;
            G.SetDispUnit(CQtyList[i].Unit);
        }
    }

    float warn = 10, alert = 15;
    Lst.FreeItems();
    // Windows are numbered without gaps, so the first missing or blank program ends the list.
    for (int32_t n = CStartTmPrg;; ++n) {
        const std::string body = FindProgByNumber(SL, n);
        if (body.empty()) break;
        const int32_t cnt = GetFieldList(f, body);
        // Fewer than 20 fields means no window, which also guards the fixed positions below. Two
        // fields in the first program are the form with default limits only.
        if (cnt < 20) {
            if (n == CStartTmPrg && cnt == 2) {
                warn = G.ConvertToEnergy(AfterEqual(f[0]));
                alert = G.ConvertToEnergy(AfterEqual(f[1]));
            }
            break;
        }
        const int32_t first = StrToIntDef(f[1], -1), last = StrToIntDef(f[4], -1);
        warn = G.ConvertToEnergy(AfterEqual(f[16]));
        alert = G.ConvertToEnergy(AfterEqual(f[17]));
        // Minutes become a fraction of the day, 360 giving 0.25, which LoadMinuteOfDay turns back
        // into 360.
        Lst.AddKey(std::to_string(AllocTDayTypSet(first, last)), StrToIntDef(f[7], 0) / 1440.0,
                   StrToIntDef(f[10], 0) / 1440.0, warn, alert);
    }
    TimeLstToGrid(Grid, Lst, warn, alert);
    R.Warn = warn;
    R.Alert = alert;
    R.LineCount = Lst.Count() + 1;
    return found;
}

} // namespace mv
