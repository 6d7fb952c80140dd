/*
 * Takes table names apart into station, device version, data class and handles, and builds the
 * matching name for another station. AnalyseTblName first settles the kind of table from the whole
 * name or its prefix, then cuts the fields from left to right out of a lower-case copy, each step
 * relying on what the one before removed. ChangeTblName works from the record this yields. The
 * remaining functions convert between enum values and the words used in names, settings and
 * symbols.
 */
#include "MvTblName.h"

#include "MvDisplayText.h"
#include "MvEnumNames.h"

#include <fmt/printf.h>

namespace mv {

namespace {

// The result is a view into the caller's text and lives no longer than that. The unsigned casts
// keep bytes from 0x80 up from comparing as negative and being trimmed.
std::string_view TblNameTrimCtl(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// The text before the first separator; `s` keeps what follows it (or becomes empty).
std::string CutField(std::string& s, char sep)
{
    const size_t p = s.find(sep);
    std::string head = s.substr(0, p);
    s = p == std::string::npos ? std::string() : s.substr(p + 1);
    return head;
}

// Hexadecimal field; 0 when empty or not a number.
uint32_t HexOrZero(std::string_view s)
{
    // Eight digits are the most that fit into 32 bits; longer text counts as not a number.
    if (s.empty() || s.size() > 8) return 0;
    uint32_t v = 0;
    for (char c : s) {
        uint32_t d;
        if (c >= '0' && c <= '9') d = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f') d = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = uint32_t(c - 'A' + 10);
        else return 0;
        v = v * 16 + d;
    }
    return v;
}

TmsModul PartDigit(char c) { return c >= '0' && c <= '7' ? TmsModul(c - '0') : ms0; }

// Class, "_", handle, optionally "_" and sub-handle.
void ClassAndHandle(std::string& s, TTblNameInfo& r)
{
    // The rest "c10m1_0001a_2" gives mv_10m_1, handle 26 and sub-handle 2. That class with a
    // sub-handle is a temporary table, so Valid becomes false.
    r.Cls = StrToDataClass(CutField(s, '_'));
    r.MainHdl = int32_t(HexOrZero(CutField(s, '_')));
    r.SubHdl = uint16_t(HexOrZero(s));
    r.IsTmpTbl = CMvTmpTblClsSet.Contains(r.Cls) && r.SubHdl > 0;
    r.Valid = r.Cls != mv_Dum && !r.IsTmpTbl;
    r.BB = CMvBB2Set.Contains(r.Cls) ? ltg2 : ltg1;
}

} // namespace

TTblNameInfo AnalyseTblName(std::string_view name, TTblTypeInfo& TblTyp)
{
    TTblNameInfo r;
    TblTyp = tyClsData;
    // At least five characters are needed for the fixed positions read below, such as the
    // two-character version at index 3.
    if (name.size() <= 4) return r;

    std::string s = LowerCaseAZ(name);
    // Must come before the prefix tests: "mvdata" and its like also begin with 'm' and would be
    // taken for mobile data.
    for (size_t i = 0; i <= size_t(tyConfig); ++i)
        if (s == CMvSysTblName[i]) {
            TblTyp = TTblTypeInfo(i);
            return r;
        }
    if (s[0] == 'm') {
        TblTyp = tyMobileData;
    } else {
        for (TMvHardware hw : {hwSenvia, hwZfa, hwModBus, hwCsv, hwComtrade})
            if (s.compare(0, 2, CMvHWID[hw]) == 0) {
                // Both enums list these kinds in the same order, 12 apart: hwSenvia is 4 and
                // tySenviaData is 16.
                TblTyp = TTblTypeInfo(hw + 12);
                break;
            }
    }

    if (TblTyp == tyMobileData) {
        r.SplitIdx = PartDigit(s[1]);
        r.SK = KennToNr("M");
        r.VV = mviB1;
        r.HW = hwMobile;
        r.Mai = CMvMainVer[r.VV];
        s.erase(0, 2);
        r.IDFull = CutField(s, '_');
        r.IDFullBB = r.IDFull;
        // What is left after the station is a Tornet file word, not a class with handles, so
        // MainHdl and SubHdl stay 0.
        const TTornet100Files fc = GetTornet100ClsTyp(s);
        r.Valid = fc != tbdum;
        r.Cls = CTornet100Cls[fc];
        r.ST = stMobile;
    } else if (TblTyp == tyClsData) {
        switch (s[0]) {
        // Fixed layout: 'p', two characters of station, two of version, then class and handles
        // without a separator before the class.
        case 'p':
            r.StdID = true;
            r.TblTyp = tnMvStd;
            r.SK = KennToNr(s.substr(1, 2));
            r.VV = GetVirtuVerTyp(s.substr(3, 2));
            r.Mai = CMvMainVer[r.VV];
            r.HW = CMvHardware[r.VV];
            s.erase(0, 5);
            ClassAndHandle(s, r);
            r.IDFull = NrToKennEmpty(r.SK, '_');
            // The extension depends on the bus bar, which ClassAndHandle has just derived from the
            // class.
            r.BBExt = MvBusBarSymbExt(r.HW, r.BB);
            r.IDFullBB = r.IDFull + r.BBExt;
            r.ST = stMvDef;
            break;
        // Layout for longer station names: 'q', two characters of station, the rest of the
        // identity up to "_", the version up to "_", then class and handles.
        case 'q': {
            r.TblTyp = tnMvExt;
            r.SK = KennToNr(s.substr(1, 2));
            s.erase(0, 3);
            const std::string id = CutField(s, '_');
            r.VV = GetVirtuVerTyp(CutField(s, '_'));
            r.Mai = CMvMainVer[r.VV];
            r.HW = CMvHardware[r.VV];
            ClassAndHandle(s, r);
            r.IDFull = NrToKennEmpty(r.SK, '_') + id;
            r.BBExt = MvBusBarSymbExt(r.HW, r.BB);
            r.IDFullBB = r.IDFull + r.BBExt;
            r.ST = stMvDef;
            break;
        }
        case 'v':
            r.TblTyp = tnNova;
            r.SK = 1;
            r.SplitIdx = PartDigit(s[1]);
            // A part digit from 1 to 7 marks a split table; 0 or another character leaves it an
            // ordinary one.
            if (r.SplitIdx > ms0) r.TblTyp = tnSplit;
            s.erase(0, 2);
            r.IDFull = CutField(s, '_');
            r.IDFullBB = r.IDFull;
            r.VV = mviS1;
            r.Mai = maiMv4;
            r.HW = hwNova;
            ClassAndHandle(s, r);
            r.ST = stNova;
            break;
        default:
            // No table of ours: the record stays empty.
            break;
        }
    } else if (CTblMeasureData.Contains(TblTyp)) {
        r.SK = KennToNr(s.substr(0, 1));
        // The version set next is a fixed stand for this group, so the hardware is taken from the
        // prefix and not from CMvHardware.
        r.HW = TMvHardware(TblTyp - 12);
        r.VV = mviI3;
        r.Mai = CMvMainVer[r.VV];
        r.ST = HWToStationType(r.HW);
        s.erase(0, 2);
        r.IDFull = CutField(s, '_');
        r.IDFullBB = r.IDFull;
        ClassAndHandle(s, r);
        // Replaces the verdict of ClassAndHandle: here the class alone decides, and a sub-handle
        // does not make the table invalid.
        r.Valid = (r.HW == hwComtrade ? CMvRecABSSet : CMvContClsSet).Contains(r.Cls);
    }
    return r;
}

std::string ChangeTblName(std::string_view OldNam, std::string_view NewSta, const TTblNameInfo& Info)
{
    // These names are rebuilt from the record, since a new station of another length may switch
    // between the 'p' and 'q' layouts. Handle 26 is written as "0001a", and a sub-handle of 0 is
    // left out.
    if (Info.HW == hwMvUU || Info.HW == hwMvUI) {
        const std::string sub = Info.SubHdl ? fmt::sprintf("_%x", unsigned(Info.SubHdl)) : std::string();
        const std::string cls = GeneClsShortName(Info.Cls, CMvHardware[Info.VV]);
        const std::string vv = GetVirtuVerNam(Info.VV);
        const auto hdl = uint32_t(Info.MainHdl);
        const std::string name = NewSta.size() > 2
                                     ? fmt::sprintf("q%s_%s_%s_%.5x%s", NewSta, vv, cls, hdl, sub)
                                     : fmt::sprintf("p%s%s%s_%.5x%s", NewSta, vv, cls, hdl, sub);
        return LowerCaseAZ(name);
    }
    std::string r(OldNam);
    const std::string id = LowerCaseAZ(Info.IDFullBB);
    // The search text is in lower case but OldNam is not converted, so an identity written in
    // capitals is not found and the new station is put in front instead.
    const size_t p = id.empty() ? std::string::npos : r.find(id);
    if (p == std::string::npos) return LowerCaseAZ(NewSta) + r;
    r.replace(p, id.size(), LowerCaseAZ(NewSta));
    return r;
}

std::string GeneClsShortName(TDataClass cls, TMvHardware hw)
{
    std::string r(EnumName(cls).empty() ? std::string_view() : CMvClsID[cls]);
    // Drops the final "1" of bus bar 1, so "C10m1" becomes "C10m"; StrToDataClass adds it again
    // when reading.
    if ((hw == hwMvUI || hw == hwNova) && cls >= mv_s02_1 && cls <= mv_Evt_1 && !r.empty()) r.pop_back();
    return r;
}

TDataClass StrToDataClass(std::string_view s)
{
    const std::string t(TblNameTrimCtl(s));
    // The exact name is tried against the whole table before the one with "1" added, so "C10m2"
    // stays bus bar 2 and "C10m" becomes mv_10m_1.
    for (const std::string& want : {t, t + "1"})
        for (size_t i = 0; i < CMvClsID.size(); ++i)
            if (SameTextAZ(CMvClsID[i], want)) return TDataClass(i);
    return mv_Dum;
}

std::string DataClassSetToStr(const TDataClsSet& set)
{
    std::string r;
    for (TDataClass c : set) {
        if (size_t(c) >= CMvClsID.size()) continue;
        if (!r.empty()) r += ',';
        r += CMvClsID[c];
    }
    return r;
}

TDataClsSet StrToDataClassSet(std::string_view text, const TDataClsSet& def)
{
    std::string_view t = text;
    if (const size_t c = t.find("//"); c != std::string_view::npos) t = t.substr(0, c);
    std::string s(TblNameTrimCtl(t));
    for (char& ch : s)
        if (ch == ',') ch = ';';
    // An unknown name comes in as mv_Dum, so def is returned for text that holds no names, not for
    // misspelt ones.
    TDataClsSet r;
    while (!s.empty()) r.Include(StrToDataClass(CutField(s, ';')));
    return r.Empty() ? def : r;
}

std::string ZFAStatFromTblName(std::string_view name)
{
    // Drops two characters in front and three at the end: "zf12345abc" gives "12345".
    return name.size() > 5 ? std::string(name.substr(2, name.size() - 5)) : std::string();
}

std::string MvBusBarSymbExt(TMvHardware hw, TMvBusBar bb)
{
    return hw == hwMvUU ? fmt::format("_{}", CMvBusBarID[bb]) : std::string();
}

bool IsMviKUUByStatID(std::string_view statID, TMvBusBar& bb)
{
    const size_t q = statID.find("_2");
    // bb is set even when the result is false. The result asks that the first "_" stand just
    // before the last character, so "ab_2" passes and "a_b_2" does not.
    bb = q != std::string_view::npos && q + 2 == statID.size() ? ltg2 : ltg1;
    const size_t p = statID.find('_');
    return p != std::string_view::npos && statID.size() >= 2 && p == statID.size() - 2;
}

bool IsMviKUUSymbol(std::string_view symbol, uint8_t& bb)
{
    if (symbol.size() < 3) return false;
    const char last = symbol.back();
    const bool digit = last >= '0' && last <= '9';
    // bb receives a final digit even without the "_" before it, but keeps its old value when the
    // symbol is too short.
    bb = digit ? uint8_t(last - '0') : 0;
    return symbol[symbol.size() - 2] == '_' && digit && last != '0';
}

TMvHardware StationTypeToHW(TStationType st)
{
    // The station enum runs 2 behind the hardware enum from hwNova on. stMvDef covers both hwMvUU
    // and hwMvUI, so going to a station type and back turns hwMvUU into hwMvUI.
    return st == stMvDef ? hwMvUI : TMvHardware(st + 2);
}

TStationType HWToStationType(TMvHardware hw)
{
    return hw >= hwNova ? TStationType(hw - 2) : stMvDef;
}

std::string GetTornet100ClsNam(TTornet100Files v) { return std::string(EnumWord(v, "tb")); }
TTornet100Files GetTornet100ClsTyp(std::string_view s) { return EnumFindWord<TTornet100Files>(s, "tb"); }

TTornet100Files GetTornetFileFromCls(TDataClass cls)
{
    // Several files share a class and the first one wins: mv_10m_1 gives tbcyc, not tbcycp.
    for (size_t i = 0; i < CTornet100Cls.size(); ++i)
        if (CTornet100Cls[i] == cls) return TTornet100Files(i);
    return tbdum;
}

std::string GetOBISClsNam(TOBISKZ v) { return std::string(EnumWord(v, "kz")); }

TOBISKZ GetOBISKZTyp(std::string_view s)
{
    std::string t(s);
    for (char& c : t)
        if (c == '.') c = '_';
    return EnumFindWord<TOBISKZ>(t, "kz");
}

std::string GetMvRecTypNam(TMvRecTyp v) { return std::string(EnumWord(v, "re")); }
TMvRecTyp GetMvRecTypTyp(std::string_view s) { return EnumFindWord<TMvRecTyp>(s, "re"); }

std::string GetMvRecTypSetStr(const TSet<TMvRecTyp>& set)
{
    std::string r;
    for (TMvRecTyp t : set) {
        if (!r.empty()) r += ',';
        // Gives quoted words separated by commas; an empty set gives an empty string.
        r += '\'' + GetMvRecTypNam(t) + '\'';
    }
    return r;
}

std::string GetGridPhaseNam(TGridPhase v) { return std::string(EnumWord(v, "ph")); }
TGridPhase GetGridPhaseTyp(std::string_view s) { return EnumFindWord<TGridPhase>(s, "ph"); }
std::string GetBlobTypeNam(TBlobType v) { return std::string(EnumWord(v, "bl")); }
TBlobType GetBlobTypeTyp(std::string_view s) { return EnumFindWord<TBlobType>(s, "bl"); }
std::string GetSQLParaNam(TSQLPara v) { return std::string(EnumWord(v, "my")); }

} // namespace mv
