/*
 * Translates enumeration values to their external words and back, and builds file extensions,
 * command-line switches and report titles from them. Most routines pass a fixed prefix to the
 * shared word helpers, so the declared spelling of a value is also its external spelling; a few
 * enumerations use the full name instead. File kinds and blob types are linked by a fixed numeric
 * offset, and report titles by position in a table. The title routine also reads the global report
 * region, so its result can change with that setting.
 */
#include "MvEnumNames.h"

#include "MvGlobalInfo.h"

#include <fmt/printf.h>

namespace mv {

namespace {

// Returns an owned string, so callers hold no view into the name data.
template <TNamedEnum E>
std::string EnumWordStr(E v, std::string_view prefix)
{
    return std::string(EnumWord(v, prefix));
}

// Drops blanks and control characters, codes up to 32, at both ends. The cast to unsigned char
// keeps UTF-8 bytes from 0x80 up from comparing as negative and being cut.
std::string_view EnumNameTrimCtl(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

} // namespace

// Indexed by TDefReport, so titles must stay in the order of that enumeration; the empty first
// entry belongs to drDum. The array size follows the enumeration, but a title left out at the end
// would compile as an empty text.
const std::array<std::string_view, EnumCount<TDefReport>> CDefReportTxt = {
    "",
    "Vollständiger Überblick - EN 50160",
    "Vollständiger Überblick - IEC61000-2-2",
    "IEEE 519: Oberschwingungen in Energiesystemen",
    "Strom- und Spannungs-Frequenzspektren",
    "Tiefe-/Dauermatrix - NRS 048 - Standard",
    "Tiefe-/Dauermatrix - Movares - Standard",
    "Tabelle: Tiefe-/Dauermatrix",
    "EN-Ereignisse: Netzüberblick",
    "EN-Ereignisse: Netzüberblick (Historie)",
    "EN50160 Netz: Grenzwerte und Ereignisse",
    "EN50160 Netz: Statistik und Ereignisse",
    "DISQUAL: SAIDI, SAIFI und CAIDI",
    "Unterbrechung der Energieversorgung",
    "Störschriebtrigger Netz",
    "Statistischer Messwert-Überblick",
    "EN50160 Netz: Heatmap",
    "Leistung: Lastfluss",
    "Funktion Q/Smax=f(U) und CosPhi=f(P)",
    "Diagramm Wirk-/Blindleistung (CosPhi-Kennlinie)",
    "Fehler-/Reststromauswertung",
};

std::string GetTransEvtNam(TKelvanoEvt v) { return EnumWordStr(v, "te"); }
std::string GetSubFold(TBackupSubFold v) { return EnumWordStr(v, "sub"); }
TBackupSubFold GetSubFoldTyp(std::string_view w) { return EnumFindWord<TBackupSubFold>(w, "sub"); }
std::string GetConnStatusNam(TConnStatus v) { return EnumWordStr(v, "cs"); }
std::string GetSupDeviceNam(TSupDevice v) { return EnumWordStr(v, "sd"); }

TSupDevice GetSupDeviceTyp(std::string_view w)
{
    // A second accepted spelling beside the regular word "Tornet"; it must be tested before the
    // general lookup, which knows only declared names.
    if (SameTextAZ(w, "tornet100")) return sdTornet;
    return EnumFindWord<TSupDevice>(w, "sd");
}

std::string GetGlobInfoNam(TGlobInfo v) { return EnumWordStr(v, "gi"); }
std::string GetCmdLineSwitchNam(TCmdLineSwitch v) { return EnumWordStr(v, "cl"); }
std::string GetSeverityNam(TLogSeverity v) { return EnumWordStr(v, "ls"); }
std::string GetLogSeverityNam(TLogSeverity v) { return EnumWordStr(v, "ls"); }
std::string GetDefReportNam(TDefReport v) { return EnumWordStr(v, "dr"); }
TDefReport GetDefReportTyp(std::string_view w) { return EnumFindWord<TDefReport>(w, "dr"); }
std::string GetMailVariNam(TMailVari v) { return EnumWordStr(v, "mv"); }
TMailVari GetMailVariTyp(std::string_view w) { return EnumFindWord<TMailVari>(w, "mv"); }
std::string GetDefExportNam(TDefExport v) { return EnumWordStr(v, "de"); }
TDefExport GetDefExportTyp(std::string_view w) { return EnumFindWord<TDefExport>(w, "de"); }
std::string GetPQDIFErrCodeNam(TPQDIFErrCode v) { return EnumWordStr(v, "pqd"); }
std::string GetDefRepInterNam(TDefRepInter v) { return EnumWordStr(v, "ri"); }
TDefRepInter GetDefRepInterTyp(std::string_view w) { return EnumFindWord<TDefRepInter>(w, "ri"); }
std::string GetProgActionNam(TProgAction v) { return EnumWordStr(v, "vi"); }
TProgAction GetProgActionTyp(std::string_view w) { return EnumFindWord<TProgAction>(w, "vi"); }
std::string GetPriviledgeNam(TPrivilege v) { return EnumWordStr(v, "pr"); }
TPrivilege GetPriviledgeTyp(std::string_view w) { return EnumFindWord<TPrivilege>(w, "pr"); }
// Keeps the whole declared name, prefix included: sdLog gives "sdLog".
std::string GetSubDirNam(TSubDir v) { return std::string(EnumName(v)); }
std::string GetStdFldNam(TStdFld v) { return EnumWordStr(v, "fl"); }
TStdFld GetStdFldTyp(std::string_view w) { return EnumFindWord<TStdFld>(w, "fl"); }
// Relies on the lookup answering flDum for an unknown word, so the word "Dum" itself also counts
// as no column.
bool IsStdFldTyp(std::string_view w) { return GetStdFldTyp(w) != flDum; }
std::string GetSQLVariNam(TSQLVari v) { return EnumWordStr(v, "sql"); }
TSQLVari GetSQLVariTyp(std::string_view w) { return EnumFindWord<TSQLVari>(w, "sql"); }
std::string GetRepRegionNam(TRepRegion v) { return EnumWordStr(v, "re"); }
TRepRegion GetRepRegionTyp(std::string_view w) { return EnumFindWord<TRepRegion>(w, "re"); }
// These values share no common prefix, so both directions use the full name.
std::string GetPassCheckNam(TPassCheck v) { return std::string(EnumName(v)); }
TPassCheck GetPassCheckTyp(std::string_view w) { return EnumFind<TPassCheck>(w); }
std::string GetMvEvtReasonNam(TMvEvtReason v) { return EnumWordStr(v, "rea"); }
TMvEvtReason GetMvEvtReasonTyp(std::string_view w) { return EnumFindWord<TMvEvtReason>(w, "rea"); }
std::string GetIniInfoNam(TIniInfo v) { return EnumWordStr(v, "ini"); }
TIniInfo GetIniInfoTyp(std::string_view w) { return EnumFindWord<TIniInfo>(w, "ini"); }
TRTTITypes GetRTTITypes(std::string_view typeName) { return EnumFindWord<TRTTITypes>(typeName, "rt"); }
std::string GetSQLVerNam(TSQLVer v) { return std::string(EnumName(v)); }
std::string GetIPCommuNam(TIPCommu v) { return std::string(EnumName(v)); }
TIPCommu GetIPCommuTyp(std::string_view w) { return EnumFind<TIPCommu>(w); }
std::string GetVirtuVerNam(TVirtuVer v) { return EnumWordStr(v, "mvi"); }
TVirtuVer GetVirtuVerTyp(std::string_view w) { return EnumFindWord<TVirtuVer>(w, "mvi"); }
TCompleteFlds GetCompleteFldsTyp(std::string_view w) { return EnumFindWord<TCompleteFlds>(w, "cf"); }
std::string GetEN50160GrpNam(TEN50160Grp v) { return EnumWordStr(v, "ev"); }
TEN50160Grp GetEN50160GrpTyp(std::string_view w) { return EnumFindWord<TEN50160Grp>(w, "ev"); }
std::string GetFRT_CurveNam(TFRT_Curve v) { return std::string(EnumName(v)); }

std::string GetMvValGrpNam(TMvValGrp v) { return EnumWordStr(v, "val"); }
TMvValGrp GetMvValGrpTyp(std::string_view w) { return EnumFindWord<TMvValGrp>(w, "val"); }
TMainGrp GetMainGrpTyp(std::string_view w) { return EnumFindWord<TMainGrp>(w, "mg"); }
std::string GetMvEvtGrpNam(TMvEvtGrp v) { return EnumWordStr(v, "evt"); }
TMvEvtGrp GetMvEvtGrpTyp(std::string_view w) { return EnumFindWord<TMvEvtGrp>(w, "evt"); }
std::string GetBaseUnitNam(TBaseUnit v) { return EnumWordStr(v, "ba"); }
TBaseUnit GetBaseUnitTyp(std::string_view w) { return EnumFindWord<TBaseUnit>(w, "ba"); }

// Compares the trimmed word with each table entry and returns the position of the first match. The
// 255 for a miss is no valid index into CAutoBaseUnt, so test for it before using the result
// there.
TAutoBaseUnit GetAutoBaseUnit(std::string_view word)
{
    const std::string_view t = EnumNameTrimCtl(word);
    for (size_t i = 0; i < CAutoBaseUnt.size(); ++i)
        if (SameTextAZ(CAutoBaseUnt[i], t)) return TAutoBaseUnit(i);
    return TAutoBaseUnit(255);
}

// Takes at most three characters after the prefix: fiHTML gives ".HTM", fiDB gives ".DB". Hence
// fiHTML and fiHTM share one extension.
std::string GetFileExt(TFileExt fe)
{
    if (fe == fiAll) return ".*";
    const std::string_view n = EnumName(fe);
    // The length test keeps substr from starting beyond the end of a short name, which would
    // throw; such a name gives just the point.
    return "." + std::string(n.size() > 2 ? n.substr(2, 3) : std::string_view());
}

TFileExt GetFileExtTyp(std::string_view ext)
{
    // Skips the point and keeps three characters, so ".HTML" is looked up as "HTM" and finds
    // fiHTM, not fiHTML. An empty text or a lone point becomes an empty word.
    const std::string_view w = ext.size() > 1 ? ext.substr(1, 3) : std::string_view();
    return EnumFindWord<TFileExt>(w, "fi");
}

TBlobType FileToBlobType(TFileExt fe)
{
    // File kind 20 is fiTMP, which maps to blob type 0, and fiPNG, 23, maps to 3. Kinds before
    // fiTMP or past the last blob type fall back to blXML.
    const int o = int(fe) - 20;
    return o >= 0 && o < int(EnumCount<TBlobType>) ? TBlobType(o) : blXML;
}

// Adds back the offset that FileToBlobType subtracts, without a range check; blob type 1 gives
// fiBMP. Both offsets must change together.
TFileExt BlobToFileType(TBlobType bt) { return TFileExt(int(bt) + 20); }

std::string BuildCmdLineSwitch(TCmdLineSwitch sw, std::string_view param)
{
    // Trimming the finished text removes the blank left by an empty parameter, so clIni alone
    // gives "-Ini"; blanks at the end of a parameter go too.
    return std::string(EnumNameTrimCtl(fmt::sprintf("-%s %s", GetCmdLineSwitchNam(sw), param)));
}

std::string BuildCmdLineSwitchFN(TCmdLineSwitch sw, std::string_view fileName)
{
    // The quotes hold a file name with blanks together as one argument.
    return "-" + GetCmdLineSwitchNam(sw) + " \"" + std::string(fileName) + "\"";
}

std::string GetDefReportTxt(TDefReport rep, std::string_view subst)
{
    // The size test guards the table against a report value outside the enumeration, which gives
    // an empty title.
    std::string r(!subst.empty() ? subst : (size_t(rep) < CDefReportTxt.size() ? CDefReportTxt[rep] : ""));
    // Only reSA needs the replacement below, which covers a substitute text as well as a table
    // title.
    if (FGlobal.RepRegion != reSA) return r;
    constexpr std::string_view en = "EN50160";
    constexpr std::string_view nrs = "NRS048";
    std::string out;
    for (size_t i = 0; i < r.size();) {
        // The length test comes first so that a match is tried only where seven characters remain.
        // After a hit the index jumps past the whole match: "EN50160 Netz: Heatmap" becomes
        // "NRS048 Netz: Heatmap".
        if (i + en.size() <= r.size() && SameTextAZ(std::string_view(r).substr(i, en.size()), en)) {
            out += nrs;
            i += en.size();
        } else {
            out += r[i++];
        }
    }
    return out;
}

} // namespace mv
