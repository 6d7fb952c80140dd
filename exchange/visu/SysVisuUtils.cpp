/*
 * Turns visualisation values into texts and back, moves date-times by a selection region and keeps
 * sums under integer keys. The free functions work on their arguments and on shared tables; the
 * connection texts also read the host name from FGlobal, and the memo file name takes its folder
 * from FSubDir. TSumGrpLst holds its own state: groups are created with AddItem, fed with
 * AddGrpSum and set back to zero with ResetSumme. A value added under a key without a group is
 * dropped, so AddItem has to come first.
 */
#include "SysVisuUtils.h"

#include "MvClipboardFile.h"
#include "MvFRTCurve.h"
#include "MvFileNames.h"
#include "MvGlobalInfo.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fmt/format.h>
#include <fmt/printf.h>

namespace mv {

// The array length is fixed in the header, so a new message needs that number raised as well. Left
// too high, it would fill the tail with empty entries of number 0.
const TMsgLst CMsgList = {{
    {0, "UNKNOWN"},
    {1, "ROM Error: '%s'"},
    {2, "ROM Error: '%s'"},
    {3, "RAM Error: '%s'"},
    {4, "EEPROM-A Error: '%s'"},
    {5, "EEPROM-B Error: '%s'"},
    {6, "User Error: '%s' A"},
    {8, "Internal batt. Error: '%s'"},
    {11, "Uv Failure: '%s'"},
    {14, "COM1 comm. Error: '%s'"},
    {15, "COM2 comm. Error: '%s'"},
    {16, "COM3 comm. Error: '%s'"},
    {17, "LAN comm. Error: '%s'"},
    {21, "LAN/L Error: '%s'"},
    {22, "LAN/R Error: '%s'"},
    {23, "LON Error: '%s'"},
    {29, "Battery low: '%s'"},
    {50, "Datum/Uhrzeit am Gerät '%s' sind fehlerhaft!"},
    {51, "Auswertung der EN-Statistik am Gerät '%s' ist gestoppt!"},
    {1001, "Es wurde ein neuer Bericht '%s' erstellt"},
    {1002, "Eine E-Mail wurde versendet"},
    {1003, "Die Festplatte hat nur noch '%s' MB Speicher zur Verfügung"},
    {1004, "Backup erfolgreich abgeschlossen"},
    {1005, "Das Gerät '%s' erzeugt ungewöhnlich viele Ereignisse in 24h!"},
    {1006, "Über die Hälfte der 10m-Intervalle der letzten 24h sind geflaggt!"},
    {1007, "Vom Gerät '%s' befinden sich keine aktuellen Daten in der Datenbank"},
    {1008, "Remote-Restart durch Windows-Messages"},
    {1009, "Das Setup wurde neu eingelesen"},
    {1010, "Die Anzahl Datensätze pro Tabelle ist sehr hoch"},
    {1011, "Die Prüfung der XML-Datei '%s' ergab Fehler"},
    {1012, "NEQUAL Export des Gerätes '%s' konnte wegen fehlender Benutzereingaben nicht durchgeführt werden!"},
    {1013, "Für das Gerät '%s' wurden keine gültigen Messdaten für den VSE-XML-Export gefunden"},
    {1014, "Anzahl der erfassten 10-min-Intervalle für '%s' weicht von 144 ab"},
    {1015, "Das PQDIF-Export-Tool '%s' meldet Fehler"},
    {1016, "Ein Programm wurde im Kontext '%s' gestartet"},
    {1017, "Die Exportdaten für das Gerät '%s' sind unvollständig"},
    // Number 1018 has no text: its slot answers like an unknown number.
    {0, ""},
    {1019, "Das Gerät '%s' wurde angelegt"},
    {2000, "Auf den Gerät '%s' wurde ein Problem festgestellt!"},
    {2001, "Die Verbindung zum Gerät '%s' ist gestört!"},
    {2002, "Die Verbindung zum Gerät '%s' ist unterbrochen!"},
    {2003, "Verzögerung beim Laden von SQL-Daten!"},
    {2004, "Das Gerät '%s' meldet NAK"},
    {2005, "Eine Geräte-ID wurde doppelt verwendet!"},
    {2006, "Schwerer Fehler bei der Konvertierung von Messdaten!"},
    {2007, "Fehler beim Versenden von E-Mails durch DiDovora"},
    {2008, "Der Drucker '%s' ist nicht verfügbar"},
    {2009, "Die Datei '%s' ist nicht verfügbar"},
    {2010, "Keine Schreibechte im Ordner '%s'"},
    {2011, "Eine Datei '%s' (MviKA nova) kann nicht ausgewertet werden"},
    {2012, "Authentifizierung über SSH für Verbindung \"%s\" fehlgeschlagen"},
    {2013, "Beim Erstellen des Berichts \"%s\" ist ein Fehler aufgetreten"},
    {2014, "Das Gerät '%s' verwendet eine aktuelle Firmwareversion. Prüfen Sie ggf. ein Morvane-Update."},
    {2015, "Probleme mit '%s' bei der Datenbankkonvertierung"},
    {3000, "Die SQL-Syntax ist fehlerhaft"},
    {3001, "Allgemeiner Morvane-Error"},
}};

TMsgItm GetMsgItm(int32_t MsgID)
{
    // The first match wins, so number 0 gives "UNKNOWN" and the empty slot with the same number
    // further down is not reached.
    for (const auto& m : CMsgList)
        if (m.MsgID == MsgID) return m;
    return {};
}

std::string GetFrmVisuNam(TFrmVisuTyp v) { return std::string(EnumName(v)); }
TFrmVisuTyp GetFrmVisuTyp(std::string_view name) { return EnumFind<TFrmVisuTyp>(name); }
std::string GetFrmStartNam(TFrmStartTyp v) { return std::string(EnumName(v)); }
TFrmStartTyp GetFrmStartTyp(std::string_view name) { return EnumFind<TFrmStartTyp>(name); }
std::string GetTabSortNam(TTblSort v) { return std::string(EnumName(v)); }
TTblSort GetTabSortTyp(std::string_view name) { return EnumFind<TTblSort>(name); }
std::string GetArchiveNam(TArchive v) { return std::string(EnumName(v)); }
TArchive GetArchiveTyp(std::string_view name) { return EnumFind<TArchive>(name); }
std::string GetBrowseDirNam(TBrowseDir v) { return std::string(EnumName(v)); }

void SortITICFRTLst(TStringList& ItmLst)
{
    auto IndexOfName = [&](const std::string& key) {
        for (int32_t i = 0; i < ItmLst.Count(); ++i)
            if (AnsiSameText(ItmLst.Names(i), key)) return i;
        return -1;
    };
    for (size_t k = 0; k < EnumCount<TFRT_Curve>; ++k) {
        const auto curve = static_cast<TFRT_Curve>(k);
        const std::string key = GetFRT_CurveNam(curve);
        const int32_t kk = static_cast<int32_t>(k);
        const int32_t i = IndexOfName(key);
        if (i < 0)
            ItmLst.Insert(kk, key + "=" + std::string(CFRT_Curve[k]));
        else if (i > 0)
            std::swap(ItmLst[kk], ItmLst[i]);
    }
}

namespace {

// Counts months from year 0, so that a step across a year needs no special case. 31 January 2023
// plus 1 gives 2023*12+0+1 = 24277, that is year 2023, remainder 1, hence February, and the day
// drops from 31 to 28. Stepping back from there gives 28 January: the lost days do not return.
TDateTime AddMonths(TDateTime DT, int32_t months)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(DT, y, m, d);
    int32_t total = y * 12 + (m - 1) + months;
    int ny = static_cast<int>(total / 12);
    int nm = static_cast<int>(total % 12);
    // Integer division rounds towards zero, so a negative total leaves a negative remainder that
    // is brought back into 0 to 11.
    if (nm < 0) {
        nm += 12;
        --ny;
    }
    ++nm;
    // A result outside the years 1 to 9999 leaves the date-time unmoved.
    if (ny < 1 || ny > 9999) return DT;
    d = std::min(d, DaysInMonth(ny, nm));
    // Before day zero the time of day counts away from zero: -1.25 is day -1 at a quarter of the
    // day. The time is therefore kept as a magnitude and subtracted again for a negative date.
    const TDateTime time = std::abs(DT - DateOf(DT));
    const TDateTime date = EncodeDate(ny, nm, d);
    return date >= 0 ? date + time : date - time;
}

} // namespace

TDateTime MoveDateTime(TDateTime DT, int8_t Sgn, TSelectRgn Rgn)
{
    switch (Rgn) {
    case rg1Month: return AddMonths(DT, Sgn);
    case rg2Month: return AddMonths(DT, 2 * Sgn);
    case rg3Month: return AddMonths(DT, 3 * Sgn);
    case rg6Month: return AddMonths(DT, 6 * Sgn);
    case rg9Month: return AddMonths(DT, 9 * Sgn);
    case rg1Year: return AddMonths(DT, 12 * Sgn);
    default: break;
    }
    // The range test relies on the enumeration listing the regions from ten seconds to two weeks
    // without a gap, in the order of CSelectRgnSec. Five minutes with Sgn -1 moves by -1*300*1000
    // = -300000 ms.
    if (Rgn >= rg10sec && Rgn <= rg2Week) {
        // In whole milliseconds, so that stepping back and forth lands on the same stamp.
        return UnixMSecToDateTime(DateTimeToUnixMSec(DT) + int64_t(Sgn) * CSelectRgnSec[Rgn] * 1000);
    }
    return DT + Sgn;
}

std::string BusBarExtent(TMvHardware hw, TMvBusBar BB)
{
    std::string s(CMvHWID[hw]);
    if (hw == hwMvUU) s += std::to_string(CMvBusBarID[BB]);
    return s;
}

void RotateItems(const TStringList& Src, TStringList& Dst)
{
    // Src and Dst must be different lists, because Dst is emptied before Src is read.
    Dst.Clear();
    for (int32_t row = 0; row < Src.Count(); ++row) {
        std::string line = Src[row];
        if (row == 0) {
            while (!line.empty()) Dst.Add(ExtractToChar(line, ','));
            continue;
        }
        // The first row fixes the number of columns: "a,b" followed by "1,2,3" gives "a;1" and
        // "b;2", and the third piece is dropped. An empty first row leaves Dst empty whatever
        // follows.
        for (int32_t k = 0; k < Dst.Count(); ++k) {
            Dst[k] += ';';
            Dst[k] += ExtractToChar(line, ',');
        }
    }
}

std::string GeneEnumStr(const std::string& Nam, const TByteSet& Enum)
{
    std::string s;
    // Members come out in ascending order; Nam "UP" with members 1 and 4 gives "UP_1,UP_4", an
    // empty set an empty text.
    for (size_t i = 0; i < TByteSet::Size; ++i) {
        if (!Enum.Test(i)) continue;
        if (!s.empty()) s += ',';
        s += fmt::format("{}_{}", Nam, i);
    }
    return s;
}

std::string GetMemoFileName(const std::string& Conn, const std::string& Typ, TSubDir SD)
{
    // Folder and Conn are joined without a separator, so the folder text has to end with its own.
    return ChangeFileExt(fmt::format("{}{}_{}", FSubDir[SD], Conn, Typ), GetFileExt(fiINI));
}

bool CopyFileToClipboard(const std::string& FileName)
{
    if (FileName.empty()) return false;
    std::error_code ec;
    // The error-code form returns false instead of throwing when the path cannot be examined; a
    // folder is refused too.
    if (!std::filesystem::is_regular_file(FileName, ec)) return false;
    return PutFileOnClipboard(FileName);
}

std::string ForwardMviK(uint16_t CliPort, uint16_t MvPort, const std::string& Router, const std::string& Dest)
{
    // A destination starting with "com" in upper or lower case is a serial port, and MvPort is
    // then left out of the text. A destination shorter than three characters simply fails the
    // comparison.
    if (AnsiSameText(Dest.substr(0, 3), "com"))
        return fmt::sprintf("%s [TCP/IP-Client] -> %d -> %s [%s] -> %s -> [%s]", FGlobal.HostNam, CliPort, Router,
                            "SERIAL", Dest, "MviK");
    return fmt::sprintf("%s [TCP/IP-Client] -> %d -> %s [%s] -> %d -> %s [%s]", FGlobal.HostNam, CliPort, Router,
                        "Portweiterleitung", MvPort, "MviK", Dest);
}

std::string ForwardNova(uint16_t CliPort, const std::string& Mode, const std::string& Dest)
{
    return fmt::sprintf("%s [TCP/IP-Client] -> %d/%s -> %s [%s]", FGlobal.HostNam, CliPort, Mode, "MviKANova", Dest);
}

void SetSecurity(std::span<bool> Secu, int32_t High, const std::string& S)
{
    std::string rest = S;
    // The smaller of High and the last index of Secu limits the loop, so an empty span or a
    // negative High writes nothing. Entries above the limit keep their values.
    const int32_t last = std::min<int32_t>(High, static_cast<int32_t>(Secu.size()) - 1);
    for (int32_t i = 0; i <= last; ++i) {
        // A right that the text does not grant in so many words stays refused.
        const auto v = static_cast<uint8_t>(IntFromStr(rest, 0));
        // The cast before the test keeps the low eight bits: 256 becomes 0 and refuses, 257
        // becomes 1 and grants.
        Secu[static_cast<size_t>(i)] = v != 0;
    }
}

uint8_t ExtraktUserNr(const std::string& Usr)
{
    const size_t p = Usr.find(',');
    if (p == std::string::npos || p == 0) return 0;
    // Just one character is used, so "12,x" gives 2.
    return static_cast<uint8_t>(static_cast<uint8_t>(Usr[p - 1]) - static_cast<uint8_t>('0'));
}

std::string TSumGrp::GetInfo() const { return fmt::sprintf("SUM_%d [%s]=%g", Key, Txt, Val); }

TSumGrp* TSumGrpLst::AddItem(int32_t Key, const std::string& Txt)
{
    // An existing group is returned with its text and sum untouched; the new Txt is ignored. This
    // keeps keys unique as long as groups enter through here.
    if (TSumGrp* g = FindItem(Key)) return g;
    auto g = std::make_unique<TSumGrp>();
    g->Key = Key;
    g->Txt = Txt;
    // The list takes over ownership, and the returned pointer is for use only, not for deleting.
    return Add(std::move(g));
}

TSumGrp* TSumGrpLst::FindItem(int32_t Key) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Key == Key) return Items(i);
    return nullptr;
}

void TSumGrpLst::AddGrpSum(int32_t Key, float Val)
{
    if (TSumGrp* g = FindItem(Key)) g->Val += Val;
}

void TSumGrpLst::ResetSumme()
{
    // Keys and texts stay, so a new summation can start without AddItem.
    for (int i = 0; i < Count(); ++i) Items(i)->Val = 0;
}

// Compares instead of subtracting, since the difference of two distant keys could overflow.
int32_t TSumGrpLst::CompareSumKey(const TSumGrp& a, const TSumGrp& b) { return a.Key < b.Key ? -1 : a.Key > b.Key; }

void TSumGrpLst::SortByKey()
{
    Sort([](const TSumGrp& a, const TSumGrp& b) { return CompareSumKey(a, b) < 0; });
}

std::string TSumGrpLst::SepaText() const
{
    std::string s;
    for (int i = 0; i < Count(); ++i) s += Items(i)->Txt + ";";
    return s;
}

} // namespace mv
