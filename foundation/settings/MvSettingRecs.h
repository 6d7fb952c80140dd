// Small setting records shared by the graph, panel and gateway code, each with its text form.
#pragma once

#include "MvEnumNames.h"
#include "MvGlobalInfo.h"
#include "MvNovaStructEnums.h"
#include "MvTblName.h"
#include "SysFktsTypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// One INI key of the suite's server programs.
struct TIniRec
{
    const char* DefStr = nullptr;   // default of a text key
    int32_t DefVal = 0;             // default of a number key
    int32_t VMin = 0;
    int32_t VMax = 0;               // 0: no range
    bool Zero = false;              // 0 is allowed besides the range (switches the function off)
    const char* Unt = nullptr;

    // A number limited to the range; with Zero, 0 stays 0. A key without range keeps the number.
    int32_t ChkRange(int32_t Value) const;
    // "TimeOut [10..120sec]", "AutoClose [0,5..60sec]", or the key word alone without range.
    std::string InfoStr(TIniInfo Key) const;
};

extern const std::array<TIniRec, EnumCount<TIniInfo>> CIIDef;

// One EN 50160 event of a station, a line of the voltage-level list.
struct TVoltLevelRec
{
    int32_t ID = 0;
    int32_t ii = 0;
    int64_t TS = 0;            // linear time stamp
    uint32_t Dura_ms = 0;
    std::string StatID, Group, Plant, Field, Busbar;
    std::string EvSym, evTxt, evUnt;
    TEN50160Grp GrpTyp = evOther;
    TMvRecTyp RecTyp = reNone;
    float EvtVal = 0, EvtVal1 = 0;
    float NomiVolt = 0, NomiFrq = 0;
    TGridPhase ph = phNone;
    TVoltLevel vl = vlLV;
    TVirtuVer VV = mviErr;

    std::string GetDura() const;
    std::string GetTyp() const;
    std::string GetNominal() const;
    std::string GetValStr() const;
    std::string GetValPercStr() const;
    std::string GetLstStr() const;
};

struct TTSPoint
{
    int64_t TS1 = 0;
    int64_t TS2 = 0;
    bool ChkValid() const { return TS1 > 0 && TS1 < TS2; }
};

struct TPwrSym
{
    TmsModul ms = ms0;
    std::string sym;
    // "t2.P1" with the table flag, else the symbol alone
    std::string ExtSym(bool Tbl) const;
};

struct TExtPnt
{
    double x = 0.0;   // longitude
    double y = 0.0;   // latitude
    std::string ToStr() const;
    void FromStr(std::string_view Text);   // a field that is no number reads as 0
};

struct TUIntToTxtArr
{
    std::vector<uint32_t> aa;
    void ArrFromStr(std::string_view Text);
    std::string ArrToStr() const;
    int32_t ArrLength() const { return int32_t(aa.size()); }
};

// A characteristic curve: limit value over duration.
struct TPointChara
{
    std::vector<TPoint> pp;
    int32_t Fdy = 0;
    int32_t Fdx = 0;
    float FyDura = 0.0f;
    TPoint Fp1, Fp2;
    bool Ftmp = false;

    std::string PntToStr();   // makes the X values non-decreasing first
    void PntFromStr(std::string_view Text, std::string_view Default);
    void SetPointLen(int32_t Count, int32_t DefLimit);
    // Relation: -1 less, 0 equal, 1 greater than the curve at that duration. False without points.
    bool Violation(int32_t Duration, float Value, int32_t Relation);
};

enum TRepDefType : uint8_t { rdEN50160, rdIEC6100 };

struct TRepDefSetup
{
    TRepDefType RepTyp = rdEN50160;
    std::string RepTxt;
    void StrToRep(std::string_view Text);   // an unknown type number reads as rdEN50160
    std::string RepToStr() const;
};

struct TGridColor
{
    std::array<TColor, 9> Col{};
    TColor FColPen = 0;
    TColor FColBG = 0;
    TColor FColEnd = 0;
    void SetColFromStr(std::string_view Text);
    std::string GetColToStr() const;
};

struct TExtremDbl
{
    int64_t TS = 0;
    double Dbl = 0.0;
};

// The first unless the second is smaller (the second on a tie).
TExtremDbl CheckMin(const TExtremDbl& A, const TExtremDbl& B);
// The first when it is greater, else the second.
TExtremDbl CheckMax(const TExtremDbl& A, const TExtremDbl& B);

} // namespace mv
