// Conditions and column lists.
#include "SQLunit.h"

#include <fmt/format.h>

namespace mv {

namespace {

// The columns whose values GetEqualStr compares in lower case.
// The EN 50160 groups judged from slow statistics rather than single events.
constexpr TEN50160GrpSet CENStatiSlow{evSVC, evUU, evTHD, evHN, evPLT};

// GetCompareStr names only three of these columns; flFileName takes the GetSameText way there,
// which lowers the column as well.
bool LowerCaseColumn(TStdFld f) { return f == flStat || f == flEvSym || f == flTabName || f == flFileName; }

// Member i of the set becomes bit i, so members 0 and 3 give 1 + 8 = 9.
uint32_t FlagMask(const TMvNovaFlagSet& set)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 32; ++i)
        if (set.Test(i)) v |= 1u << i;
    return v;
}

} // namespace

std::string TSQLMySQL::GetStdFldStr(const TStdFldSet& Flds) { return GetStdFldStr(std::string(), Flds); }

// PreFix: a table alias with its point, or empty; program text.
std::string TSQLMySQL::GetStdFldStr(const std::string& PreFix, const TStdFldSet& Flds)
{
    std::string r;
    for (TStdFld f : Flds) {
        // The comma goes in front of the second and later names, so an empty set gives an empty
        // text.
        if (!r.empty()) r += ',';
        r += PreFix;
        r += GetStdFldNam(f);
    }
    return r;
}

std::string TSQLMySQL::GetEqualStr(TStdFld FldLst, const std::string& EqualStr) const
{
    // The column stands bare because the same text also serves as an assignment in UPDATE ... SET,
    // where a function around the column would be a syntax error.
    return GetStdFldNam(FldLst) + "=" + QuotedStr(LowerCaseColumn(FldLst) ? LowerCaseAZ(EqualStr) : EqualStr);
}

std::string TSQLMySQL::GetEqualRela(TStdFld FldLst, const std::string& CompStr, bool Rela) const
{
    return GetStdFldNam(FldLst) + std::string(CEqualRela[Rela ? 1 : 0]) + QuotedStr(LowerCaseAZ(CompStr));
}

std::string TSQLMySQL::GetCompareStr(TStdFld FldLst, const std::string& CompStr) const
{
    // These three columns are compared without a function around them, so their stored values must
    // already match in lower case; a bare column also lets the server use an index.
    if (FldLst == flStat || FldLst == flEvSym || FldLst == flTabName)
        return GetStdFldNam(FldLst) + "=" + QuotedStr(LowerCaseAZ(CompStr));
    return GetSameText(FldLst, CompStr);
}

std::string TSQLMySQL::GetSameText(TStdFld FldLst, const std::string& CompStr) const
{
    return GetLCaseCmd() + "(" + GetStdFldNam(FldLst) + ")=" + QuotedStr(LowerCaseAZ(CompStr));
}

// The value's own "%" and "_" stay wildcards: a prefix match.
std::string TSQLMySQL::GetLikeStr(TStdFld FldLst, const std::string& LikeStr) const
{
    return GetStdFldNam(FldLst) + " LIKE " + QuotedStr(LikeStr + "%");
}

std::string TSQLMySQL::GetSearchStr(TStdFld FldLst, const std::string& Locate, const std::string& Vgl) const
{
    // LOCATE counts from 1 and gives 0 when nothing is found, so a Vgl of ">0" means "contains".
    return "LOCATE(" + QuotedStr(LowerCaseAZ(Locate)) + ",LCASE(" + GetStdFldNam(FldLst) + ")) " + Vgl;
}

std::string TSQLMySQL::GetSQLENSymStr(TEN50160Grp ENGrp) const
{
    // These two groups match the whole symbol. The others match the symbol, a literal underscore
    // and whatever follows it.
    if (ENGrp == evFC || ENGrp == evUU) return GetEqualStr(flEvSym, std::string(CEvtSym[ENGrp]));
    return "(" + GetStdFldNam(flEvSym) + " LIKE '" + std::string(CEvtSym[ENGrp]) + LikeUnderscore() + "')";
}

std::string TSQLMySQL::GetAndStopDT(TEN50160Grp ENGrp) const
{
    // The condition begins with the AND operator, so it can only follow another condition; an
    // empty result adds nothing.
    if (ENGrp == evFC || CENStatiSlow.Contains(ENGrp)) return {};
    return OpAnd() + " " + GetStdFldNam(flStopDT) + ">=" + GetStdFldNam(flTime);
}

std::string TSQLMySQL::GetBitx32AndCmd(const std::string& FldNam, uint32_t uu) const
{
    // The brackets hold the bit operation together when a comparison is appended, as
    // GetFlagMaskAnd does.
    return fmt::format("({} & {})", FldNam, uu);
}

std::string TSQLMySQL::GetBitx64AndCmd(const std::string& FldNam, uint64_t uu) const
{
    return fmt::format("({} & {})", FldNam, uu);
}

std::string TSQLMySQL::GetBitx32OrCmd(const std::string& FldNam, uint32_t uu) const
{
    return fmt::format("({} | {})", FldNam, uu);
}

std::string TSQLMySQL::GetFlagMaskAnd(TLeiterSys LS, TFlagEvaluation Flagging) const
{
    // Keeps the rows that have none of the mask's bits: with mask 9 a status of 4 passes and a
    // status of 8 does not.
    return GetBitx32AndCmd(GetStdFldNam(flStatus), FlagMask(CNovaFlagSet[Flagging][LS])) + "=0";
}

std::string TSQLMySQL::GetDelimitedText(const TStringList& SL) const
{
    std::string r;
    for (const auto& s : SL) {
        if (!r.empty()) r += ',';
        r += QuotedStr(s);
    }
    return r;
}

std::string TSQLMySQL::GetAndInCmd(TStdFld FldLst, const std::string& ss) const
{
    // An empty list means no restriction, not an empty result; "IN()" would be a syntax error.
    if (ss.empty()) return {};
    // The text ss is placed in the brackets unquoted, so its items must come quoted and separated
    // by commas, as GetDelimitedText makes them.
    return OpAnd() + " (" + GetLCaseCmd() + "(TRIM(" + GetStdFldNam(FldLst) + ")) IN(" + LowerCaseAZ(ss) + "))";
}

std::string TSQLMySQL::GetAndInCmd(TStdFld FldLst, const TStringList& SL) const
{
    if (SL.Count() == 0) return {};
    return GetAndInCmd(FldLst, GetDelimitedText(SL));
}

std::string TSQLMySQL::OpAnd() const { return "&&"; }
std::string TSQLMySQL::OpOr() const { return "||"; }
// A bare underscore in LIKE stands for one character of any kind, hence the backslash.
std::string TSQLMySQL::LikeUnderscore() const { return "\\_%"; }
std::string TSQLMySQL::GetLCaseCmd() const { return "LCase"; }

std::string TSQLMySQL::ChkLength(const std::string& Itm, int32_t Len) { return Utf8Left(Itm, Len); }
std::string TSQLMySQL::ChkProgNam(const std::string& PrgNam) { return Utf8Left(PrgNam, 12); }
std::string TSQLMySQL::GetItmVal(const std::string& ItmVal) { return Utf8Left(ItmVal, 2000); }

} // namespace mv
