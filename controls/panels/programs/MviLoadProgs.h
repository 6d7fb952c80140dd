// The small device programs with which the load-flow panel turns an older device into a demand
// monitor: the time classes of the week with their thresholds, the program texts in the order
// the panel sends them, and the reading of a program list back into the panel's settings.
// Widgets stay with the panel: these functions take the positions and texts of its controls and
// hand back what the controls are to show.
#pragma once

#include "MvBitSets.h"
#include "MvDateTime.h"
#include "MvEnumWords.h"
#include "MvTblName.h"
#include "MyItemList.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

class TMviGraphLoadPredict;
class TMviGridsModel;
struct TStrItmStyle;

MV_ENUM(TPwrEngTyp, uint8_t, loPwr, loEng);

struct TMvQuant {
    int32_t ID;        // measurand: group = ID div 64, index = ID mod 64 + 1
    const char* Unit;
    TPwrEngTyp Kind;
};

inline constexpr std::array<TMvQuant, 9> CQtyList = {{
    {8707, "W", loPwr}, {8715, "Var", loPwr}, {8711, "VA", loPwr},
    {8734, "Wh", loEng}, {8738, "Wh", loEng}, {8742, "Wh", loEng},
    {8746, "Varh", loEng}, {8750, "Varh", loEng}, {8754, "Varh", loEng}}};

struct TWeekDayPreset {
    TDayTypSet Days;
    int32_t First;  // device day numbers, 1 = Monday .. 7 = Sunday
    int32_t Last;
};
extern const std::array<TWeekDayPreset, 5> CWeekDaySel;

inline constexpr int32_t CStartTmPrg = 5;

inline constexpr const char* CH0Prg = "H0='tm,B7,mod,int,du,B8,<,if,P0,P1,tm,B9=.,eif,B8=.'";
inline constexpr const char* CH1Prg = "H1='mviabsindex-2,dup,b1,>,if,b1=.,B2,1,+,B2=.,P2,else,drop,eif'";
inline constexpr const char* CP0Prg =
    "P0='P3,b 0..5=0,B7=%d,B10=%d,hh,60,*,mm,+,b0=.,mon,B22,!=,if,B20=0,B21=0,mon,B22=.,eif,P5'";
inline constexpr const char* CP1Prg = "P1='0,als %s,mviQtyVal-%d %d,+,na,1000,*,B3=.'";
inline constexpr std::array<const char*, 2> CP2Prg = {
    "P2='0,als %s,mviQtyVal-%d %d,+,na,1200,/,B4,+,du,B4=.,du,B2,/,B7,B8,-,3,/,*,+,B5=.,P4'",
    "P2='0,als %s,mviQtyVal-%d %d,+,na,1000,*,B3,-,du,B4=.,du,B2,/,B7,B8,-,3,/,*,+,B5=.,P4'"};
inline constexpr const char* CP3Prg =
    "P3='B21,B4,<,if,tm,B20=.,B4,B21=.,eif,MviLedM %d+%d=0,MviRelM %d+%d=0,MviLed %d+%d=0,MviRel %d+%d=0'";
inline constexpr const char* CP4Prg =
    "P4='B8,B10,>,if,B5,B11,>,du,mviled %d=.,mvirel %d=.,B5,B12,>,du,mviled %d=.,mvirel %d=.,eif'";
inline constexpr const char* CTimeLoad =
    "P%d='wday,%d,>=,wday,%d,<=,b0,%d,>=,b0,%d,<=,&,&,&,if,B11=%s,B12=%s,else,%s,eif'";
inline constexpr const char* CDefaultLoadPrg = "P%d='B11=%s,B12=%s'";

// One period of the week with its own thresholds (display units).
class TTimeCls {
public:
    std::string WDSet;  // index of the weekday preset, as decimal text
    TDateTime TimFrom = 0;
    TDateTime TimTo = 0;
    float Warn = 0;
    float Alert = 0;
};

class TTimeClsList : public TMyItemList<TTimeCls> {
public:
    float DefWarni = 0;
    float DefAlert = 0;

    TTimeCls* AddKey(const std::string& WD, TDateTime TFrom, TDateTime TTo, float Warni, float Alert);
    void SortByTypTime();
};

// Styles of the limit table's five item columns (weekday list, start, stop, two thresholds).
std::array<TStrItmStyle, 5> CGridPwrTarget();
// Limit table (row 1 the defaults, rows 2.. the time classes) into the list and back; numbers
// and times in the user's formats.
void GridToTimeLst(const TMviGridsModel& Grid, TTimeClsList& Lst);
void TimeLstToGrid(TMviGridsModel& Grid, TTimeClsList& Lst, float PwrWar, float PwrAlt);

// What the panel's controls hold when "Senden" is clicked.
struct TLoadStationItem {
    std::string Text;  // "A1: name"; its station number is ExtractKenn of it
    bool Header = false;
    bool Ticked = false;
};
struct TLoadSendSetup {
    int32_t QtyItem = -1;    // selected item of the quantity radio group
    int32_t InterItem = -1;  // selected item of the interval combo box
    std::vector<TLoadStationItem> Stations;
    int32_t LedWarn = 0, LedAlert = 0, RelWarn = 0, RelAlert = 0;  // up-down positions
    int32_t LockTime = 0;                                          // lock-time up-down, seconds
};
struct TLoadSendResult {
    bool Sent = false;  // false: no quantity or interval chosen, nothing sent or changed
    std::string SelStats;
    int32_t QtyID = 0;
    TPwrEngTyp QtyTyp = loPwr;
    std::vector<std::string> Programs;  // device command texts in sending order
};

// The program set of a send. The time classes are those the limit table gave (GridToTimeLst);
// the list is sorted here. Sets the graph's lock time, interval and thresholds on the way and
// starts its new interval. The panel sends each text, then reads the lists back ("PList*",
// "HList*", "MviBANum#" and the B variables).
TLoadSendResult GeneLoadProgSet(const TLoadSendSetup& S, TTimeClsList& Lst, TMviGraphLoadPredict& G);

// Reading back. `SL` is the answer to "PList*", one program a line, lower-cased.
std::string FindProgByNumber(const std::vector<std::string>& SL, int32_t Num);
int32_t GetFieldList(std::vector<std::string>& SL, std::string_view pp);
uint8_t ExtractKenn(std::string_view Itm);
TStatKennSet AnalyseStations(std::string_view Text);
int32_t AllocTDayTypSet(int32_t First, int32_t Last);

// What the program list says about the panel's controls. The caller fills StatKenn and QtyID
// with the panel's current values: they stay when program 2 does not name them.
struct TLoadReadBack {
    bool HasLedRel = false;
    std::string LedWarn, RelWarn, LedAlert, RelAlert;  // digits for the four edits
    bool HasInterval = false;
    int32_t InterIdx = 0;     // interval combo item, from the graph
    std::string LockText;     // for the lock-time edit
    TStatKennSet StatKenn;    // stations to tick
    int32_t QtyID = 0;
    int32_t QtyItem = -1;     // radio item, -1 when no entry of CQtyList matched
    TPwrEngTyp QtyTyp = loPwr;
    float Warn = 10, Alert = 15;  // the DEFAULT row
    int32_t LineCount = 1;        // time classes + 1
};
// Fills R and the time classes from the list, sets the graph's interval, lock time and unit and
// writes the limit table. True exactly when program 2 names a quantity of CQtyList.
bool AnalysePProgs(const std::vector<std::string>& SL, TMviGraphLoadPredict& G, TTimeClsList& Lst,
                   TMviGridsModel& Grid, TLoadReadBack& R);

} // namespace mv
