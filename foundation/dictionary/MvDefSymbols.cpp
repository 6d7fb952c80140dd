/*
 * Turns a choice of report quantities, mains system and order sets into the column expressions of
 * a query, then narrows that list to what a table has. GetSymbols fills FSymLst from the template
 * table; GetValidSyms and ChkSymbol compare it with the table's column names and so must run after
 * it. FHrmSet, FIHrmSet and FFBSet steer which orders, groups and bands are written. The second
 * half works on FStatLst, a separate series of values: the percentile methods read it by position,
 * so SortFloats has to come first.
 */
#include "MvDefSymbols.h"

#include "MvEnumWords.h"

#include <fmt/printf.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace mv {

namespace {

// Rows are picked by the ordinal of TRepMeasure, so the table below must keep the order of that
// enumeration. The array takes its length from EnumCount: a surplus row stops the build, while a
// row too few compiles and leaves an empty template at the end.
struct TSymTemplate
{
    std::string_view Four;    // ls4Ltr, ls4L3x1p
    std::string_view Three;   // ls3Ltr
};

// The case differences between the rows are those of the devices' columns.
constexpr std::array<TSymTemplate, EnumCount<TRepMeasure>> CRepSymTemplates = {{
    {"f", "f"},
    {"u_u2", "u_u2"},
    {"u1", "u12"},
    {"u2", "u23"},
    {"u3", "u31"},
    {"uS1", "uS12"},
    {"uS2", "uS23"},
    {"uS3", "us31"},
    {"u1_thd", "u12_thd"},
    {"u2_thd", "u23_thd"},
    {"u3_thd", "u31_thd"},
    {"ustatu1_pst", "ustatu12_pst"},
    {"ustatu2_pst", "ustatu23_pst"},
    {"ustatu3_pst", "ustatu31_pst"},
    {"upltu1_plt", "upltu12_plt"},
    {"upltu2_plt", "upltu23_plt"},
    {"upltu3_plt", "upltu31_plt"},
    {"i1", "i1"},
    {"i2", "i2"},
    {"i3", "i3"},
    {"i1_thd", "i1_thd"},
    {"i2_thd", "i2_thd"},
    {"i3_thd", "i3_thd"},
    {"L1_phi", "L1_phi"},
    {"L2_phi", "L2_phi"},
    {"L3_phi", "L3_phi"},
    {"COSphi", "CosPhi"},
    {"p", "p"},
    {"p1", "p1"},
    {"pf", "pf"},
    {"q", "q"},
    {"q1", "q1"},
    {"d", "d"},
    {"s", "s"},
    {"u1h%d", "u12h%d"},
    {"u2h%d", "u23h%d"},
    {"u3h%d", "u31h%d"},
    {"u0h%d", "u0h%d"},
    {"u1ih%d", "u12ih%d"},
    {"u2ih%d", "u23ih%d"},
    {"u3ih%d", "u31ih%d"},
    {"u0ih%d", "u0ih%d"},
    {"u1_fb%d", "u12_fb%d"},
    {"u2_fb%d", "u23_fb%d"},
    {"u3_fb%d", "u31_fb%d"},
    {"u0_fb%d", "u0_fb%d"},
    {"i1h%d", "i1h%d"},
    {"i2h%d", "i2h%d"},
    {"i3h%d", "i3h%d"},
    {"i1ih%d", "i1ih%d"},
    {"i2ih%d", "i2ih%d"},
    {"i3ih%d", "i3ih%d"},
    {"i1_fb%d", "i1_fb%d"},
    {"i2_fb%d", "i2_fb%d"},
    {"i3_fb%d", "i3_fb%d"},
}};

constexpr TRange<TRepMeasure> CPlainRng{repF, repS};
constexpr TRange<TRepMeasure> CHrmURng{repHrmU1, repHrmUN};
constexpr TRange<TRepMeasure> CHrmIRng{repHrmI1, repHrmI3};
constexpr TRange<TRepMeasure> CThdIRng{repThdI1, repThdI3};

constexpr bool IsHarmonic(TRepMeasure rm) { return CHrmURng.Contains(rm) || CHrmIRng.Contains(rm); }
constexpr bool IsInterHarmonic(TRepMeasure rm)
{
    return (rm >= repIHrmU1 && rm <= repIHrmUN) || (rm >= repIHrmI1 && rm <= repIHrmI3);
}
// The neutral conductor's bands have a template but no symbols.
constexpr bool IsBand(TRepMeasure rm) { return (rm >= repFBU1 && rm <= repFBU3) || (rm >= repFBI1 && rm <= repFBI3); }

std::string Formatted(std::string_view tmpl, int num)
{
    if (tmpl.find("%d") == std::string_view::npos)
        return std::string(tmpl);
    return fmt::sprintf(std::string(tmpl), num);
}

bool IsNumber(std::string_view s)
{
    size_t digits = 0, points = 0;
    for (char c : s) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && ++points == 1)
            continue;
        else
            return false;
    }
    // Testing digits first keeps front and back from being called on an empty text. "12.5" passes;
    // ".5", "5.", "-5" and "1.2.3" do not, as neither sign nor exponent is taken.
    return digits > 0 && s.front() != '.' && s.back() != '.';
}

// A column of the templates: a plain one, or one with a number 0..255 for "%d".
bool MatchesTemplate(std::string_view name, std::string_view tmpl)
{
    const size_t pos = tmpl.find("%d");
    if (pos == std::string_view::npos)
        return SameTextAZ(name, tmpl);
    const std::string_view head = tmpl.substr(0, pos);
    const std::string_view tail = tmpl.substr(pos + 2);
    if (name.size() <= head.size() + tail.size() || !SameTextAZ(name.substr(0, head.size()), head) ||
        !SameTextAZ(name.substr(name.size() - tail.size()), tail))
        return false;
    const std::string_view num = name.substr(head.size(), name.size() - head.size() - tail.size());
    // At most three digits keeps v below 1000, so the sum cannot overflow. A leading zero is
    // refused because Formatted does not write one: "u1h0" and "u1h12" match, "u1h05" does not.
    if (num.size() > 3 || (num.size() > 1 && num.front() == '0'))
        return false;
    int v = 0;
    for (char c : num) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    return v <= 255;
}

bool ContainsLine(const std::vector<std::string>& lst, std::string_view s)
{
    return std::any_of(lst.begin(), lst.end(), [&](const std::string& l) { return SameTextAZ(l, s); });
}

} // namespace

std::string_view GetRepSymTemplate(TRepMeasure rm, TLeiterSys ls)
{
    // An ordinal past the table gives an empty template, which AddSym then drops. A mains system
    // other than ls3Ltr reads the Four column.
    const size_t i = size_t(rm);
    if (i >= CRepSymTemplates.size())
        return {};
    return ls == ls3Ltr ? CRepSymTemplates[i].Three : CRepSymTemplates[i].Four;
}

bool IsKnownRepOperand(std::string_view text)
{
    if (text.empty())
        return false;
    if (IsNumber(text))
        return true;
    return std::any_of(CRepSymTemplates.begin(), CRepSymTemplates.end(), [&](const TSymTemplate& t) {
        return MatchesTemplate(text, t.Four) || MatchesTemplate(text, t.Three);
    });
}

void TMvDefSymbols::Init()
{
    // Empty sets stand for the default ranges that GetSymbols and SymCount fill in later. The
    // nominal operand, FPwrSet, FDTStart and FRegln keep their values.
    FHrmSet = {};
    FIHrmSet = {};
    FFBSet = {};
    FMeasSet = {};
    FSymLst.clear();
    FStatLst.clear();
    FErrLst.clear();
    FVSESort = false;
    FCurHrmCalc = hcDef;
}

bool TMvDefSymbols::SetCurHrmNomi(std::string_view Text)
{
    if (!IsKnownRepOperand(Text))
        return false;
    FCurHrmNomi = std::string(Text);
    return true;
}

void TMvDefSymbols::AddSym(std::string_view Expr, std::string_view Alias, TRepMeasure rm, uint8_t hh)
{
    if (Expr.empty())
        return;
    TRepVari rv;
    if (!Alias.empty()) {
        rv.Sym = fmt::format("{} as {}", Expr, Alias);
        rv.Syno = std::string(Alias);
    } else {
        rv.Sym = std::string(Expr);
        rv.Syno = rv.Sym;
    }
    rv.rm = rm;
    rv.hh = hh;
    FSymLst.push_back(std::move(rv));
}

void TMvDefSymbols::AddTemplate(TLeiterSys ls, TRepMeasure rm, int num, uint8_t hh)
{
    AddSym(Formatted(GetRepSymTemplate(rm, ls), num), {}, rm, hh);
}

// Builds a fixed list that ignores both the caller's quantity set and the order sets: plain
// columns first, then orders 1 to 40, and the repUS columns last. Currents stay absolute here
// whatever FCurHrmCalc says.
void TMvDefSymbols::GetVSESymbols(TLeiterSys ls)
{
    auto addRange = [&](TRepMeasure lo, TRepMeasure hi) {
        for (int rm = lo; rm <= hi; ++rm)
            AddTemplate(ls, TRepMeasure(rm), 0, 0);
    };
    auto addOrders = [&](TRepMeasure lo, TRepMeasure hi) {
        for (int h = 1; h <= 40; ++h)
            for (int rm = lo; rm <= hi; ++rm)
                AddTemplate(ls, TRepMeasure(rm), h, uint8_t(h));
    };
    addRange(repU1, repU3);
    addRange(repI1, repI3);
    addRange(repThdU1, repThdU3);
    addRange(repThdI1, repThdI3);
    addRange(repPst1, repPst3);
    addRange(repUU, repUU);
    addOrders(repHrmU1, repHrmU3);
    addOrders(repHrmI1, repHrmI3);
    addOrders(repIHrmU1, repIHrmU3);
    addOrders(repIHrmI1, repIHrmI3);
    addRange(repUS1, repUS3);
}

void TMvDefSymbols::GetSymbols(TLeiterSys ls, TRepMeasureSet rmSet)
{
    FSymLst.clear();
    if (FVSESort) {
        GetVSESymbols(ls);
        return;
    }
    // a nominal operand that is not (or no longer) known keeps the currents absolute
    const THrmCalcu calc = (FCurHrmCalc == hcPercNom && !IsKnownRepOperand(FCurHrmNomi)) ? hcDef : FCurHrmCalc;

    for (TRepMeasure rm : CPlainRng) {
        if (!rmSet.Contains(rm))
            continue;
        const std::string_view tmpl = GetRepSymTemplate(rm, ls);
        // The offset from repThdI1 picks the harmonic current of the same phase, whose order 1
        // becomes the base: i2_thd with hcPercBO gives "i2_thd/i2h1*100 as i2_thd". The alias
        // keeps the column name of the absolute form. Such a row carries hh 1, the absolute one hh
        // 0.
        if (CThdIRng.Contains(rm) && calc != hcDef) {
            const std::string base = calc == hcPercBO
                ? Formatted(GetRepSymTemplate(TRepMeasure(repHrmI1 + (rm - repThdI1)), ls), 1)
                : FCurHrmNomi;
            AddSym(fmt::format("{}/{}*100", tmpl, base), tmpl, rm, 1);
        } else {
            AddSym(tmpl, {}, rm, 0);
        }
    }

    // The default is stored in the member, so it stays in force for later calls until Init or a
    // caller changes the set.
    if (FHrmSet.Empty())
        FHrmSet = TByteNumSet::Range(0, 50);
    for (uint8_t h : FHrmSet)
        for (TRepMeasure rm : CHrmURng)
            if (rmSet.Contains(rm))
                AddTemplate(ls, rm, h, h);

    // Orders 0 and 1 come before the higher ones and stay absolute whatever calc is, since order 1
    // is itself the base. From order 2 on, hcPercBO gives "i1h5/i1h1*100 as i1h5", and hcPercNom
    // puts the nominal operand in place of i1h1.
    for (bool fundamentals : {true, false}) {
        for (uint8_t h : FHrmSet) {
            if ((h <= 1) != fundamentals)
                continue;
            for (TRepMeasure rm : CHrmIRng) {
                if (!rmSet.Contains(rm))
                    continue;
                const std::string_view tmpl = GetRepSymTemplate(rm, ls);
                if (h <= 1 || calc == hcDef) {
                    AddTemplate(ls, rm, h, h);
                    continue;
                }
                const std::string sym = Formatted(tmpl, h);
                const std::string base = calc == hcPercBO ? Formatted(tmpl, 1) : FCurHrmNomi;
                AddSym(fmt::format("{}/{}*100", sym, base), sym, rm, h);
            }
        }
    }

    if (FIHrmSet.Empty())
        FIHrmSet = TByteNumSet::Range(0, 49);
    // Here the quantity is the outer loop, unlike the harmonics above, so the groups of one
    // quantity follow each other.
    for (int rm = repIHrmU1; rm <= repIHrmI3; ++rm)
        if (IsInterHarmonic(TRepMeasure(rm)) && rmSet.Contains(TRepMeasure(rm)))
            for (uint8_t g : FIHrmSet)
                AddTemplate(ls, TRepMeasure(rm), g, g);

    if (FFBSet.Empty())
        FFBSet = TByteNumSet::Range(1, 35);
    for (int rm = repFBU1; rm <= repFBI3; ++rm)
        if (IsBand(TRepMeasure(rm)) && rmSet.Contains(TRepMeasure(rm)))
            for (uint8_t b : FFBSet)
                AddTemplate(ls, TRepMeasure(rm), b, b);
}

// Predicts the length of the list GetSymbols builds while FVSESort is off, without building it.
// The same defaults are applied first, for otherwise an empty set would count as nothing: two
// harmonic quantities with orders 0 to 50 count 2 * 51 = 102.
int32_t TMvDefSymbols::SymCount(TRepMeasureSet rmSet)
{
    if (FHrmSet.Empty())
        FHrmSet = TByteNumSet::Range(0, 50);
    if (FIHrmSet.Empty())
        FIHrmSet = TByteNumSet::Range(0, 49);
    if (FFBSet.Empty())
        FFBSet = TByteNumSet::Range(1, 35);
    int32_t plain = 0, hrm = 0, ihrm = 0, fb = 0;
    for (TRepMeasure rm : rmSet) {
        if (CPlainRng.Contains(rm))
            ++plain;
        else if (IsHarmonic(rm))
            ++hrm;
        else if (IsInterHarmonic(rm))
            ++ihrm;
        else if (IsBand(rm))
            ++fb;
    }
    return plain + hrm * int32_t(FHrmSet.Count()) + ihrm * int32_t(FIHrmSet.Count()) + fb * int32_t(FFBSet.Count());
}

bool TMvDefSymbols::GetValidSyms(const std::vector<std::string>& SQLLst, TObjStrVec& ValidLst)
{
    // Both results are rebuilt from scratch, and ValidLst follows the order of FSymLst. A harmonic
    // quantity enters ValidLst once per column found, but FMeasSet once.
    ValidLst.clear();
    FMeasSet = {};
    for (const TRepVari& rv : FSymLst) {
        if (!ContainsLine(SQLLst, rv.Sym))
            continue;
        ValidLst.push_back({rv.Sym, int32_t(rv.rm)});
        FMeasSet.Include(rv.rm);
    }
    return !ValidLst.empty();
}

bool TMvDefSymbols::ChkSymbol(const std::vector<std::string>& SQLLst, int32_t idx, TRepVari& rv)
{
    if (idx < 0 || size_t(idx) >= FSymLst.size())
        return false;
    rv = FSymLst[size_t(idx)];
    if (ContainsLine(SQLLst, rv.Sym))
        return true;
    FErrLst.push_back(rv.Syno);
    return false;
}

std::string TMvDefSymbols::GetSym(TRepMeasure rm, const TObjStrVec& SQLLst)
{
    for (const TObjStr& l : SQLLst)
        if (l.Obj == int32_t(rm))
            return l.Str;
    return {};
}

void TMvDefSymbols::ExcludeMeasFromLst(TObjStrVec& SL, TRepMeasure rm)
{
    const auto it = std::find_if(SL.begin(), SL.end(), [&](const TObjStr& l) { return l.Obj == int32_t(rm); });
    if (it != SL.end())
        SL.erase(it);
    FMeasSet.Exclude(rm);
}

int32_t TMvDefSymbols::IndexOfBaseOsci(TRepMeasure rm) const
{
    for (size_t i = 0; i < FSymLst.size(); ++i)
        if (FSymLst[i].rm == rm && FSymLst[i].hh == 1)
            return int32_t(i);
    return -1;
}

bool TMvDefSymbols::TranslatPower(TRepMeasure rm, TPower& pwr)
{
    switch (rm) {
    case repP: pwr = pwActive; return true;
    case repP1: pwr = pwActiveBO; return true;
    case repQ: pwr = pwReactive; return true;
    case repQ1: pwr = pwReactiveBO; return true;
    case repD: pwr = pwDistorion; return true;
    case repS: pwr = pwApparent; return true;
    default: return false;
    }
}

TPowerSet TMvDefSymbols::GetPowerLst(TObjStrVec& SymLst, bool Normal)
{
    TPowerSet kept;
    // Walking from the end keeps the indexes still to be visited valid when a line is erased.
    for (size_t i = SymLst.size(); i-- > 0;) {
        TPower pwr = pwActive;
        const int32_t obj = SymLst[i].Obj;
        if (obj < 0 || obj >= int32_t(EnumCount<TRepMeasure>) || !TranslatPower(TRepMeasure(obj), pwr)) {
            SymLst.erase(SymLst.begin() + std::ptrdiff_t(i));
            continue;
        }
        if (Normal && pwr == pwActiveBO)
            pwr = pwActive;
        else if (Normal && pwr == pwReactiveBO)
            pwr = pwReactive;
        // Obj changes its meaning here from a TRepMeasure to a TPower, so the same list must not
        // be passed in twice: the second call would read the power ordinals as quantities. With
        // Normal, lines for repP and repP1 both remain and both carry pwActive.
        SymLst[i].Obj = int32_t(pwr);
        kept.Include(pwr);
    }
    FPwrSet = kept;
    return kept;
}

void TMvDefSymbols::SortFloats()
{
    std::sort(FStatLst.begin(), FStatLst.end(), [](const TStatRec& a, const TStatRec& b) { return a.VV < b.VV; });
}

void TMvDefSymbols::AbsFloatLst()
{
    // Removing the signs can break an ascending order: -5, 1 becomes 5, 1. Call this before
    // SortFloats, not after.
    for (TStatRec& r : FStatLst)
        r.VV = std::fabs(r.VV);
}

TStatRec TMvDefSymbols::GetStatValue(int32_t idx) const
{
    if (FStatLst.empty())
        return {};
    return FStatLst[size_t(std::clamp(idx, 0, int32_t(FStatLst.size()) - 1))];
}

int32_t TMvDefSymbols::GetPercIdx(float p) const
{
    const int32_t n = int32_t(FStatLst.size());
    // p stays single precision: 20 * 0.949999988 = 18.9999998 gives 18
    const double pos = std::trunc(double(n) * double(p));
    // The negated comparison also catches a NaN in p, which would otherwise reach the integer
    // cast. At the top, p = 1 with 20 values gives 20 and is limited to 19, the last index.
    if (!(pos > 0.0))
        return 0;
    return int32_t(std::min(pos, double(std::max(n - 1, 0))));
}

float TMvDefSymbols::GetPercVal(float p) const
{
    return FStatLst.empty() ? 0.0f : float(FStatLst[size_t(GetPercIdx(p))].VV);
}

bool TMvDefSymbols::CalcStatist(double& Avg, double& StdDev, double& YYMax)
{
    if (FStatLst.empty())
        return false;
    // A fresh accumulator keeps repeated calls from adding up, and it stays in FRegln afterwards.
    // Times are taken relative to FDTStart. YYMax starts with the first value rather than 0, so a
    // series of negative values gives its true maximum; on an empty list the three outputs are
    // left untouched.
    FRegln = TRegression{};
    YYMax = FStatLst.front().VV;
    for (const TStatRec& r : FStatLst) {
        FRegln.RegressionAdd(r.DT - FDTStart, r.VV);
        YYMax = std::max(YYMax, r.VV);
    }
    FRegln.RegressionCalc();
    Avg = FRegln.Avg;
    StdDev = FRegln.StdDev;
    return true;
}

} // namespace mv
