/*
 * Turns the desk's setup records into ";"-separated texts and back, keeps them in lists, and
 * builds the select list of the online query from them. Reading takes one field after another off
 * the front of the text, so each reader must keep the field order of its writer. For the query,
 * GeneSQLSymbStr hands each setup's symbol to DeskSymbolExpr, which runs it through the small
 * parser TDeskFormula and gives back either a checked expression or an empty string. Limits are
 * written with the user's decimal separator, whereas numbers inside a formula leave with the
 * point.
 */
#include "MviDeskRecs.h"

#include "MvEnumNames.h"
#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"
#include "MvIniFile.h"
#include "MvSettingStr.h"
#include "MvStrLists.h"
#include "MvTblName.h"
#include "MvValueFormat.h"
#include "MviGraphStatistics.h"
#include "SQLunit.h"

#include <charconv>
#include <fmt/printf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace mv {

namespace mv_deskrecs_detail {

// "%.<prec>g" with the user's decimal separator (the desk's setting texts are in the user's locale).
std::string DeskFltG(double v, int prec)
{
    // the general format's text with the point (not the C library's locale), then the user's separator
    std::string s = fmt::sprintf("%.*g", prec, v);
    // "%g" writes no group marks, so the one point in the text is the decimal one: 0.25 becomes
    // "0,25" under a comma locale.
    const char sep = UserFormatSettings().DecimalSeparator;
    if (sep != '.') std::replace(s.begin(), s.end(), '.', sep);
    return s;
}

// The monitor scale; an unset one (0) counts as 1 rather than dividing by zero.
double DeskMoniScale() { return FGlobal.MoniScale > 0 ? FGlobal.MoniScale : 1.0; }

std::string DeskLower(std::string s)
{
    // The cast is needed because std::tolower is undefined for negative values, which a plain char
    // above 127 can be.
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace mv_deskrecs_detail

using namespace mv_deskrecs_detail;

// --- names

std::string GetDeskItemNam(TDeskItem v) { return std::string(EnumWord(v, "di")); }
// diDummy is the fallback for a name that is no desk item.
TDeskItem GetDeskItemTyp(std::string_view Name) { return EnumFindWord<TDeskItem>(Name, "di", diDummy); }

std::string GetPropStatNam(TPropStat v)
{
    // Upper-cased, unlike the names of the other enumerations; LoadMvGroupSetup uses the result as
    // INI key.
    std::string s(EnumWord(v, "pr"));
    for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string GetCompaProp(TCompaProp v) { return std::string(EnumWord(v, "pr")); }
std::string GetOnlAlertNam(TOnlAlert v) { return std::string(EnumWord(v, "al")); }
TOnlAlert GetOnlAlertTyp(std::string_view Name) { return EnumFindWord<TOnlAlert>(Name, "al", alOff); }
std::string GetAlertColNam(TAlertCol v) { return "COL" + std::string(EnumWord(v, "al")); }

// --- group records

TBasicRec LoadMvGroupSetup(const std::string& FN, const std::string& Sct, const TBasicRec& Val)
{
    // Without a file the caller's record comes back whole, including the comment and colour that
    // the path below does not take over.
    if (FN.empty()) return Val;
    const TMvIniFile ini(FN);
    // Sct "Group" with Idx 3 reads the section "Group3".
    const std::string sect = Sct + std::to_string(Val.Idx);
    TBasicRec r;
    r.Idx = Val.Idx;
    // Val serves as the default key by key, so a section may hold just some of the entries.
    r.Caption = ini.ReadString(sect, GetPropStatNam(prCaption), Val.Caption);
    r.FontStr = ini.ReadString(sect, GetPropStatNam(prBoxFont), Val.FontStr);
    r.TOut10min = ini.ReadInteger(sect, GetPropStatNam(prTOut10min), Val.TOut10min);
    r.Posi = Val.Posi;
    r.Algn = Val.Algn;
    // The other fields keep the caller's initial values: zero, empty, false.
    r.BGCol = 0;
    return r;
}

// --- online bar

std::string TOnline3DRec::RecToStr() const
{
    // The field order is the one StrToRec reads. Low, Nomi and Upp keep three significant digits,
    // so 0.12345 is stored as 0.123.
    return fmt::sprintf("%s;%d;%s;%s;%s;%d;%s;%s;%s", Sym, Act ? 1 : 0, Disp, GetBaseUnitNam(ba), Unt,
                        int(SchemeCol), DeskFltG(Low, 3), DeskFltG(Nomi, 3), DeskFltG(Upp, 3));
}

// Text is a copy because every call below cuts its field off the front; moving one of these lines
// changes the meaning of all fields after it.
void TOnline3DRec::StrToRec(std::string Text)
{
    Sym = TxtFromStr(Text, "");
    Act = BoolFromStr(Text, false);
    Disp = TxtFromStr(Text, "");
    const std::string bu = TxtFromStr(Text, "");
    // An unknown unit name falls back to baMilli.
    ba = EnumFindWord<TBaseUnit>(bu, "ba", baMilli);
    Unt = TxtFromStr(Text, "");
    // Only 0..13 name a scheme; others fall back to the first.
    const int32_t sc = IntFromStr(Text, 0);
    SchemeCol = sc >= 0 && sc < int32_t(EnumCount<TSchemeColor>) ? uint8_t(sc) : 0;
    Low = float(WinFltFromStr(Text, 0));
    Nomi = float(WinFltFromStr(Text, 0));
    Upp = float(WinFltFromStr(Text, 0));
    // The order matters: Low must be finite before it bounds Upp, and Upp settled before it bounds
    // Nomi, since std::clamp needs its lower bound not above its upper one. NaN is replaced
    // beforehand because clamp would let it through. Low 10, Nomi 50, Upp 5 ends as 10, 10, 10.
    if (!std::isfinite(Low)) Low = 0;
    Upp = std::clamp(std::isnan(Upp) ? Low : Upp, Low, std::numeric_limits<float>::max());
    Nomi = std::clamp(std::isnan(Nomi) ? Low : Nomi, Low, Upp);
    // One percent of the span, in double because the difference of two large floats of opposite
    // sign can overflow a float.
    const double d = (double(Upp) - double(Low)) / 100.0;
    const auto within = [d](double a, double b) {
        // With no span left the tolerance follows the size of the values, one float epsilon of the
        // larger.
        const double tol = d > 0 ? d : std::max(std::fabs(a), std::fabs(b)) * std::numeric_limits<float>::epsilon();
        return std::fabs(a - b) <= tol;
    };
    // Set when the nominal value lies practically on a limit: with 0..200 the tolerance is 2, so
    // Nomi 199 sets it and Nomi 100 does not.
    MinMax = within(Low, Nomi) || within(Upp, Nomi);
    // The index needs no further check, SchemeCol having been limited above.
    BarCols = CSchemeColor[SchemeCol];
    // A new setup starts with an empty bar until its first value.
    BarLen = 0;
    BarCol = 0;
}

std::string TOnline3DRec::RecToDisp() const
{
    // Only the upper limit is given the unit, so that it appears once for the whole range.
    return fmt::sprintf("%s [%s-%s]", Disp, FltToStrShrt(Low, ap1), FltToStrShrt(Upp, ap1, ba, Unt));
}

// --- archive setups

int32_t TValSetupLst::CompareKey(int Idx, std::string_view Key) const
{
    const auto* it = Items(Idx);
    if (!it) return -1;
    // Both sides are folded, so keys differing only in case are equal and AddValSetup treats them
    // as duplicates.
    const std::string a = DeskLower(MakeKey(it->Grp, it->StatID, it->Disp));
    const std::string b = DeskLower(std::string(Key));
    return a < b ? -1 : (a > b ? 1 : 0);
}

std::string TValSetupLst::MakeKey(const std::string& Grp, const std::string& Sta, const std::string& Sym)
{
    // Group "G", station "S1" and display name "Temp" give "G;S1Temp". Stored items and searched
    // keys must both be built here, or they would not compare.
    return fmt::sprintf("%s;%s%s", Grp, Sta, Sym);
}

TValSetupCls* TValSetupLst::AddValSetup(const std::string& Sym, const std::string& Disp, const std::string& Grp,
                                        const std::string& Unt, const std::string& Formula, TPoint XY, bool BasAut,
                                        TBaseUnit BasUnt, bool LogScl, TAftPoint DecPnt, int32_t ColNum,
                                        TColor ColSpc, float LowLim, float UppLim, const std::string& ArcSym,
                                        const std::string& ArcTbl)
{
    // An exception from any step ends in nullptr, the same answer as for a duplicate; until Insert
    // takes it over, the unique_ptr frees a half-filled setup.
    try {
        TTblTypeInfo ty{};
        // The station part of the key is derived from the archive table's name, not passed by the
        // caller.
        const std::string statID = AnalyseTblName(ArcTbl, ty).IDFullBB;
        int pos = 0;
        // On a miss, pos is where the new key belongs; inserting there keeps the list sorted.
        if (FindKey(MakeKey(Grp, statID, Disp), pos)) return nullptr;
        auto s = std::make_unique<TValSetupCls>();
        s->StatID = statID;
        s->Symb = Sym;
        s->Disp = Disp;
        s->Grp = Grp;
        s->Unt = Unt;
        s->Formula = Formula;
        s->OutXY = XY;
        s->BaseAuto = BasAut;
        s->BasUnt = BasUnt;
        s->LogScl = LogScl;
        s->DecPnt = DecPnt;
        s->ColNum = ColNum;
        s->ColSpc = ColSpc;
        s->LowLim = LowLim;
        s->UppLim = UppLim;
        // ArcSym lands in VirTbl, while ArcTbl goes to the field of its own name.
        s->VirTbl = ArcSym;
        s->ArcTbl = ArcTbl;
        return Insert(pos, std::move(s));
    } catch (const std::exception&) {
        return nullptr;
    }
}

void TValSetupLst::SetSetupStr(int Idx, std::string Text)
{
    // A negative index is ignored; one past the end fills the gap with empty setups: with two
    // items, index 4 adds three and then fills the last.
    if (Idx < 0) return;
    while (Count() <= Idx) Add(std::make_unique<TValSetupCls>());
    Items(Idx)->SetSetupStr(Text);
}

std::string TValSetupLst::GetSetupStr(int Idx) const
{
    const auto* it = Items(Idx);
    return it ? it->GetSetupStr() : std::string();
}

void TValSetupLst::GetSetupLst(TStringList& Lines) const
{
    // Line i belongs to setup i, so the lines can go back through SetSetupStr by index.
    Lines.Clear();
    for (int i = 0; i < Count(); ++i) Lines.Add(GetSetupStr(i));
}

// --- online setups

bool TOnlSetupCls::ValInRange() const
{
    // The limits themselves are inside: alBoth with 10..20 accepts 10 and 20 but not 20.5. Without
    // an alert every value is in range.
    switch (Alert) {
    case alLower: return CurVal >= LowLim;
    case alUpper: return CurVal <= UppLim;
    case alBoth: return LowLim <= CurVal && CurVal <= UppLim;
    default: return true;
    }
}

TColor TOnlSetupCls::ValColor(TColor ColDef, TColor ColLow, TColor ColUpp) const
{
    if (ValInRange()) return ColDef;
    // The value is known to be out of range here, so if it is not below the lower limit it counts
    // as above the upper one.
    return LowLim > CurVal ? ColLow : ColUpp;
}

std::string TOnlSetupCls::ValueAsStr()
{
    // Suppresses values too small to matter, whatever their sign: with SigVal 0.5, -0.3 shows "_"
    // and 0.5 shows as a number. SigVal 0 turns this off.
    if (SigVal > 0 && std::fabs(CurVal) < SigVal) return "_";
    return DispValToStr(CurVal);
}

std::string TOnlSetupCls::SetupAsStr() const
{
    return fmt::sprintf("%s/%s [%s..%s]", SymbolAsStr(), Disp, FltToStrShrt(LowLim, DecPnt),
                        FltToStrShrt(UppLim, DecPnt, BasUnt, Unt));
}

void TOnlSetupCls::SetSetupStr(std::string& Txt)
{
    // Must use up the eleven fields from Symb to UppLim that GetSetupStr writes first, so that Txt
    // then starts with the alert name.
    ReadSetupHead(Txt);
    Alert = GetOnlAlertTyp(TxtFromStr(Txt, ""));
    SigVal = float(WinFltFromStr(Txt, 0));
    ShowPan = BoolFromStr(Txt, false);
    VirOnl = BoolFromStr(Txt, false);
    VirTbl = TxtFromStr(Txt, "");
    Formula = TxtFromStr(Txt, "");
    const double sc = DeskMoniScale();
    // Positions are stored for scale 1 and held in scaled pixels: at 1.5 a stored 100 becomes 150,
    // and GetSetupStr divides it back to 100.
    OutXY.X = int32_t(std::nearbyint(IntFromStr(Txt, 0) * sc));
    OutXY.Y = int32_t(std::nearbyint(IntFromStr(Txt, 0) * sc));
    CalcBaseUnit();
}

std::string TOnlSetupCls::GetSetupStr() const
{
    const double sc = DeskMoniScale();
    return fmt::sprintf("%s;%s;%s;%s;%s;%d;%d;%d;%d;%s;%s;%s;%s;%d;%d;%s;%s;%d;%d", Symb, Disp, Grp, AutBas, Unt,
                        LogScl ? 1 : 0, int(DecPnt), ColNum, int32_t(ColSpc), DeskFltG(LowLim, 5),
                        DeskFltG(UppLim, 5), GetOnlAlertNam(Alert), DeskFltG(SigVal, 5), ShowPan ? 1 : 0,
                        VirOnl ? 1 : 0, VirTbl, Formula, int32_t(std::nearbyint(OutXY.X / sc)),
                        int32_t(std::nearbyint(OutXY.Y / sc)));
}

// The index is ignored and each call appends. The setup joins the list only once read, so an
// exception leaves the list as it was.
void TOnlSetupLst::SetSetupStr(int, std::string Text)
{
    try {
        auto s = std::make_unique<TOnlSetupCls>();
        s->SetSetupStr(Text);
        Add(std::move(s));
    } catch (const std::exception&) {
    }
}

std::string TOnlSetupLst::GetSetupStr(int Idx) const
{
    const auto* it = Items(Idx);
    return it ? it->GetSetupStr() : std::string();
}

void TOnlSetupLst::GetSetupLst(TStringList& Lines) const
{
    Lines.Clear();
    for (int i = 0; i < Count(); ++i) Lines.Add(GetSetupStr(i));
}

// Without columns a name is checked for its form only, not for whether the table has it.
void TOnlSetupLst::GeneSQLSymbStr() { GeneSQLSymbStr({}); }

void TOnlSetupLst::GeneSQLSymbStr(const std::vector<std::string>& Columns)
{
    // All results are cleared first, so a repeated call does not add to the last one.
    FSQLSymb.clear();
    FOnlCnt = 0;
    FOnlVirtu.reset();
    FRefused = 0;
    for (int j = 0; j < Count(); ++j) {
        const auto* it = Items(j);
        std::string expr = DeskSymbolExpr(it->SymbolAsStr(), Columns);
        // With the second of three setups refused the list reads "U1 as O1,NULL as O2,U3 as O3"
        // and FRefused is 1.
        if (expr.empty()) {
            expr = "NULL";
            ++FRefused;
        }
        FSQLSymb += fmt::sprintf(",%s as O%d", expr, j + 1);
        if (it->ShowPan) ++FOnlCnt;
        // The set has 256 places and bitset::set throws beyond them; later setups still get their
        // column but no mark.
        if (it->VirOnl && j <= 255) FOnlVirtu.set(size_t(j));
    }
    // Every entry was written with a leading comma, so the first one goes.
    if (!FSQLSymb.empty()) FSQLSymb.erase(0, 1);
}

// --- virtual setups

void TVirSetupCls::SetSetupStr(std::string& Txt)
{
    // Only the first "=" separates; later ones stay in the setup text. Without any, the whole text
    // is the station and the base class reads an empty string.
    const auto p = Txt.find('=');
    if (p == std::string::npos) {
        StatID = Txt;
        Txt.clear();
    } else {
        StatID = Txt.substr(0, p);
        Txt.erase(0, p + 1);
    }
    TValSetupCls::SetSetupStr(Txt);
}

std::string TVirSetupCls::GetSetupStr() const { return StatID + "=" + TValSetupCls::GetSetupStr(); }

int32_t TVirtSetupLst::CompareKey(int Idx, std::string_view Key) const
{
    const auto* it = Items(Idx);
    if (!it) return -1;
    // The key is the symbol alone, without the station.
    const std::string a = DeskLower(it->Symb), b = DeskLower(std::string(Key));
    return a < b ? -1 : (a > b ? 1 : 0);
}

TVirSetupCls* TVirtSetupLst::AddVirtuChn(TMvGraphStationData* GS, const std::string& StatID, const std::string& Sym,
                                         const std::string& Disp, const std::string& Unt, int32_t ColNum,
                                         TColor ColSpc, bool BasAut, TBaseUnit BasUnt, TAftPoint DecPnt,
                                         float LimLow, float LimUpp, int32_t Idx)
{
    try {
        auto s = std::make_unique<TVirSetupCls>();
        // The tile is borrowed: the list does not free it, and the pointer holds only as long as
        // the tile lives.
        s->GSSrc = GS;
        s->FldIdx = Idx;
        s->StatID = StatID;
        s->Symb = Sym;
        // Station "S1" and symbol "U1" give "S1:U1", the form GetSymbols joins with ";".
        s->StatSym = StatID + ":" + Sym;
        s->Disp = Disp;
        s->Unt = Unt;
        s->LogScl = false;
        s->BaseAuto = BasAut;
        s->BasUnt = BasUnt;
        s->DecPnt = DecPnt;
        s->ColNum = ColNum;
        s->ColSpc = ColSpc;
        s->LowLim = LimLow;
        s->UppLim = LimUpp;
        // Appends without looking for an equal channel, unlike AddValSetup.
        return Add(std::move(s));
    } catch (const std::exception&) {
        return nullptr;
    }
}

void TVirtSetupLst::RemoveByStat(const std::string& StaID)
{
    const std::string key = DeskLower(StaID);
    // Runs backwards because removing an item moves the later ones down, which would make a
    // forward loop skip one.
    for (int i = Count() - 1; i >= 0; --i)
        if (DeskLower(Items(i)->StatID) == key) AtFree(i);
}

std::string TVirtSetupLst::GetSymbols() const
{
    std::string r;
    for (int i = 0; i < Count(); ++i) r += (i ? ";" : "") + Items(i)->StatSym;
    return r;
}

std::string TVirtSetupLst::GetSetupStr(int Idx) const
{
    const auto* it = Items(Idx);
    return it ? it->GetSetupStr() : std::string();
}

// --- symbol expressions

namespace mv_deskrecs_detail {

// expr := term {("+"|"-") term}; term := factor {("*"|"/") factor};
// factor := ["-"|"+"] (number | column | "(" expr ")"). Written back with single blanks removed.
struct TDeskFormula {
    // A view, like cols a reference: the caller's text and column list must outlive the parser.
    std::string_view s;
    size_t p = 0;
    const std::vector<std::string>& cols;
    // Holds a partial text after a failure, so it counts only when Expr succeeded and p reached
    // the end.
    std::string out;
    int depth = 0;

    void Blanks()
    {
        while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
    }
    // An operator or sign; two minus signs in a row would start an SQL comment.
    void Sign(char c)
    {
        // "U1--2" passes here twice, once for the operator and once for the sign of the 2, and
        // comes out as "U1- -2".
        if (c == '-' && !out.empty() && out.back() == '-') out += ' ';
        out += c;
    }
    bool Column(const std::string& name)
    {
        if (!IsSQLIdent(name)) return false;
        // An empty column list means the columns are unknown, so any well-formed name passes.
        if (cols.empty()) return true;
        return std::any_of(cols.begin(), cols.end(), [&](const std::string& c) { return DeskLower(c) == DeskLower(name); });
    }
    bool Factor()
    {
        Blanks();
        if (p < s.size() && (s[p] == '-' || s[p] == '+')) {
            Sign(s[p++]);
            Blanks();
        }
        // The text ended where an operand is due, as in "U1+".
        if (p >= s.size()) return false;
        const char c = s[p];
        if (c == '(') {
            // Brackets recurse through Expr, so this bounds the stack. Closing one counts down
            // again: 32 nested levels pass, and any number side by side.
            if (++depth > 32) return false;
            out += '(';
            ++p;
            if (!Expr()) return false;
            Blanks();
            if (p >= s.size() || s[p] != ')') return false;
            out += ')';
            ++p;
            --depth;
            return true;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == ',') {
            const size_t b = p;
            while (p < s.size() && (std::isdigit(static_cast<unsigned char>(s[p])) || s[p] == '.' || s[p] == ',')) ++p;
            // The scan takes an exponent without digits too; "1e" is then refused below, where the
            // conversion stops before the "e".
            if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
                ++p;
                if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
                while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) ++p;
            }
            // A formula knows no list, so a comma in a number is the user's decimal comma
            // ("U1*1,5"); the select list takes it as the point. It is not read as a typed value
            // of a field is (MvTypedNumber.h, where "1.000" is one thousand in a whole-number
            // field): a formula is stored in the desk and computed again under whatever locale the
            // next user runs, so its numbers know no group marks and either mark is the decimal
            // mark in every window; "1,000" is one here, as "1.000" is, under C and German alike.
            std::string num(s.substr(b, p - b));
            std::replace(num.begin(), num.end(), ',', '.');
            // A number of the expression is machine text: the point, whatever the user's locale.
            double value = 0;
            const auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), value);
            // The whole piece must be one number: "1.2.3" stops at the second point and "1e999" is
            // out of range, so both are refused. The value is dropped; only the text is used.
            if (ec != std::errc() || end != num.data() + num.size()) return false;
            out += num;
            return true;
        }
        // Characters outside letters, digits and "_", such as quotes or semicolons, are never
        // taken in here and so cannot reach the output.
        const size_t b = p;
        while (p < s.size() && (std::isalnum(static_cast<unsigned char>(s[p])) || s[p] == '_')) ++p;
        const std::string name(s.substr(b, p - b));
        if (!Column(name)) return false;
        out += name;
        return true;
    }
    bool Term()
    {
        if (!Factor()) return false;
        for (;;) {
            Blanks();
            if (p < s.size() && (s[p] == '*' || s[p] == '/')) {
                out += s[p++];
                if (!Factor()) return false;
            } else {
                return true;
            }
        }
    }
    // The levels only check the form; the operators leave in their original order, and the
    // database applies its own precedence. Looping instead of recursing lets long sums use no
    // extra stack.
    bool Expr()
    {
        if (!Term()) return false;
        for (;;) {
            Blanks();
            if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
                Sign(s[p++]);
                if (!Term()) return false;
            } else {
                return true;
            }
        }
    }
};

}  // namespace mv_deskrecs_detail

std::string DeskSymbolExpr(const std::string& Text, const std::vector<std::string>& Columns)
{
    const std::string t = Trim(Text);
    // An empty result means refused to GeneSQLSymbStr, which then writes NULL.
    if (t.empty() || t.size() > 1000) return {};
    // The parser looks into t, so t must stay unchanged until f.out is returned.
    mv_deskrecs_detail::TDeskFormula f{t, 0, Columns, {}, 0};
    if (!f.Expr()) return {};
    f.Blanks();
    // Expr stops at the first thing it cannot continue with, so "U1 U2" succeeds after U1 and is
    // refused only here. " U1 * 1,5 " is read to its end and gives "U1*1.5".
    if (f.p != t.size()) return {};
    return f.out;
}

}  // namespace mv
