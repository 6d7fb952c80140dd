// The small shared vocabulary of the visualisation and supervision programs: the system message
// table, the order of the tolerance curves in a settings list, stepping a date-time by a
// selection region, the visualisation enumerations and their names, bus-bar table prefixes,
// turning rows into columns, set and file-name texts, a file on the clipboard, keyed sum
// groups, the connection-path texts of devices behind the gateway and the parsing of user
// rights and user numbers.
#pragma once

#include "MvDateTime.h"
#include "MvEnumNames.h"
#include "MvEnumWords.h"
#include "MvSet.h"
#include "MvStrLists.h"
#include "MvTblName.h"
#include "MyItemList.h"
#include "SysFktsTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// --- system messages ---

struct TMsgItm {
    int32_t MsgID = 0;
    std::string Msg;
};
using TMsgLst = std::array<TMsgItm, 56>;
extern const TMsgLst CMsgList;
// The first entry with MsgID; (0, "") when there is none.
TMsgItm GetMsgItm(int32_t MsgID);

// --- enumerations of the visualisation; their converters exchange the full declared name ---

MV_ENUM(TFrmVisuTyp, uint8_t,
        frmExplorer, frmDaZudez, frmRecABC, frmDiDovora, frmRecABSGraph, frmRecCGraph, frmTable, frmCurve);
using TFrmVisuTypSet = TSet<TFrmVisuTyp>;
MV_ENUM(TFrmStartTyp, uint8_t, frmStation, frmArchiv, frmBin, frmSum, frmDiary, frmEvt, frmDoku, frmInf);
using TFrmStartTypSet = TSet<TFrmStartTyp>;
MV_ENUM(TBrowseDir, uint8_t, brPrv, brNxt, brLast, brByDate);
MV_ENUM(TTblSort, uint8_t, sorByID, sorByTime, selStat, selTagged, selEvent, selStatEvt);
MV_ENUM(TArchive, uint8_t, arc3sec, arc10m, arcVirt3sec, arcVirt10m);
MV_ENUM(TFrmDisp, uint8_t, diRec, diEvt, diRep);
MV_ENUM(TSortTree, uint8_t, soIDClsTim, soPlantIDClsTim, soGrpIDClsTim, soGrpPlantIDClsTim);
MV_ENUM(TGrouping, uint8_t, grGroup, grPlant, grStat);
// Selection region of a time window.
MV_ENUM(TSelectRgn, uint8_t,
        rgDum, rg10sec, rg30sec, rg1min, rg2min, rg5min, rg10min, rg30min, rg1hour, rg2hour, rg3hour, rg6hour,
        rg12hour, rg1Day, rg2day, rg1Week, rg2Week, rg1Month, rg2Month, rg3Month, rg6Month, rg9Month, rg1Year,
        rgAll);

// Seconds of the regions up to two weeks (rgDum to rg2Week).
inline constexpr std::array<int64_t, rg2Week + 1> CSelectRgnSec = {
    0, 10, 30, 60, 120, 300, 600, 1800, 3600, 7200, 10800, 21600, 43200, 86400, 172800, 604800, 1209600};
// Combo text of each region.
inline constexpr std::array<std::string_view, EnumCount<TSelectRgn>> CSelectRgnTxt = {
    "", "10 Sekunden", "30 Sekunden", "1 Minute", "2 Minuten", "5 Minuten", "10 Minuten", "30 Minuten",
    "1 Stunde", "2 Stunden", "3 Stunden", "6 Stunden", "12 Stunden", "1 Tag", "2 Tage", "1 Woche", "2 Woche",
    "1 Monat", "2 Monate", "3 Monate", "6 Monate", "9 Monate", "1 Jahr", "Alles"};

std::string GetFrmVisuNam(TFrmVisuTyp v);
TFrmVisuTyp GetFrmVisuTyp(std::string_view name);
std::string GetFrmStartNam(TFrmStartTyp v);
TFrmStartTyp GetFrmStartTyp(std::string_view name);
std::string GetTabSortNam(TTblSort v);
TTblSort GetTabSortTyp(std::string_view name);
std::string GetArchiveNam(TArchive v);
TArchive GetArchiveTyp(std::string_view name);
std::string GetBrowseDirNam(TBrowseDir v);

// --- a text list whose items carry a value, as list and combo controls keep them ---

class TObjStrList : public TStringList {
public:
    int32_t AddObject(std::string s, uintptr_t obj)
    {
        FObjects.resize(static_cast<size_t>(Count()));
        FObjects.push_back(obj);
        return Add(std::move(s));
    }
    // 0 for an item added without a value or an index outside the list.
    uintptr_t Objects(int32_t i) const
    {
        return i >= 0 && static_cast<size_t>(i) < FObjects.size() ? FObjects[static_cast<size_t>(i)] : 0;
    }
    void Clear()
    {
        TStringList::Clear();
        FObjects.clear();
    }

private:
    std::vector<uintptr_t> FObjects;
};

// --- tolerance curves ---

// Puts the seven tolerance curves in TFRT_Curve order at the head of a name=value list,
// inserting the default of a missing one; the other lines follow.
void SortITICFRTLst(TStringList& ItmLst);

// --- date-time stepping ---

// DT moved by Sgn regions: seconds up to two weeks, calendar months and years above (the day
// clamped to the month's end), days for rgDum, rgAll and anything else.
TDateTime MoveDateTime(TDateTime DT, int8_t Sgn, TSelectRgn Rgn);

// --- texts ---

// The table prefix of the hardware; hwMvUU adds its bus-bar number.
std::string BusBarExtent(TMvHardware hw, TMvBusBar BB);
// Rows into columns: the first row's comma pieces become the lines of Dst, every further row
// appends ";" and its piece of the same position (empty when the row is shorter).
void RotateItems(const TStringList& Src, TStringList& Dst);
// "Nam_i" for every member i, joined by ",".
std::string GeneEnumStr(const std::string& Nam, const TByteSet& Enum);
// The INI file "<folder of SD><Conn>_<Typ>.ini".
std::string GetMemoFileName(const std::string& Conn, const std::string& Typ, TSubDir SD);

// The file on the system clipboard as a file list (through the interface layer's clipboard,
// MvClipboardFile.h); false for an empty name, a missing file or no clipboard.
bool CopyFileToClipboard(const std::string& FileName);

// Connection-path texts of an older device behind the gateway.
std::string ForwardMviK(uint16_t CliPort, uint16_t MvPort, const std::string& Router, const std::string& Dest);
std::string ForwardNova(uint16_t CliPort, const std::string& Mode, const std::string& Dest);

// User rights from ";" fields, entries 0 to High: a field whose low eight bits are 0 refuses the
// right, any other number grants it; a missing or unreadable field refuses it too.
void SetSecurity(std::span<bool> Secu, int32_t High, const std::string& S);
// The user number: the digit just before the first ","; 0 without one or with "," first.
uint8_t ExtraktUserNr(const std::string& Usr);

// --- keyed sum groups ---

class TSumGrp {
public:
    int32_t Key = 0;
    std::string Txt;
    double Val = 0;
    std::string GetInfo() const;
};

class TSumGrpLst : public TMyItemList<TSumGrp> {
public:
    // The group with Key; a new one with Txt and a sum of 0 when there is none.
    TSumGrp* AddItem(int32_t Key, const std::string& Txt);
    TSumGrp* FindItem(int32_t Key) const;
    void AddGrpSum(int32_t Key, float Val);
    void ResetSumme();
    static int32_t CompareSumKey(const TSumGrp& a, const TSumGrp& b);
    void SortByKey();
    // Every group's text followed by ";".
    std::string SepaText() const;
};

} // namespace mv
