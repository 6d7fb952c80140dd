// The column expressions a report query selects for a choice of report quantities, the check
// which of them a table has, and a small series of time-stamped values of one quantity.
#pragma once

#include "MvDateTime.h"
#include "MvNovaStructEnums.h"
#include "MvSet.h"
#include "MvValueFormat.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

using TPowerSet = TSet<TPower>;
// Harmonic orders, interharmonic groups or frequency bands 0..255.
using TByteNumSet = TSet<uint8_t, 256>;

// A line of a string list with the ordinal it carries (a TRepMeasure, or a TPower after
// GetPowerLst).
struct TObjStr
{
    std::string Str;
    int32_t Obj = 0;
};
using TObjStrVec = std::vector<TObjStr>;

// Column template of a quantity; "%d" takes the order, group or band. Row by the mains system.
std::string_view GetRepSymTemplate(TRepMeasure rm, TLeiterSys ls);

// True for a plain decimal number or a column name the templates can produce: the only texts
// that may stand for the nominal current in a column expression.
bool IsKnownRepOperand(std::string_view text);

class TMvDefSymbols
{
public:
    std::vector<TRepVari> FSymLst;
    std::vector<TStatRec> FStatLst;
    std::vector<std::string> FErrLst;
    TRepMeasureSet FMeasSet;
    TPowerSet FPwrSet;
    bool FVSESort = false;
    THrmCalcu FCurHrmCalc = hcDef;
    TByteNumSet FHrmSet, FIHrmSet, FFBSet;
    TDateTime FDTStart = 0.0;
    TRegression FRegln{};

    void Init();
    // The nominal-current operand of hcPercNom; refused (false, nothing stored) unless
    // IsKnownRepOperand. Without one, hcPercNom leaves the current harmonics absolute.
    bool SetCurHrmNomi(std::string_view Text);
    const std::string& CurHrmNomi() const { return FCurHrmNomi; }

    void GetSymbols(TLeiterSys ls, TRepMeasureSet rmSet);
    int32_t SymCount(TRepMeasureSet rmSet);
    static TRepMeasureSet GetRepMeasureSet(TGrpMeasure grp) { return mv::GetRepMeasureSet(grp); }

    // SQLLst: the column names of a table (compared without regard to the case of A to Z).
    bool GetValidSyms(const std::vector<std::string>& SQLLst, TObjStrVec& ValidLst);
    bool ChkSymbol(const std::vector<std::string>& SQLLst, int32_t idx, TRepVari& rv);
    static std::string GetSym(TRepMeasure rm, const TObjStrVec& SQLLst);
    void ExcludeMeasFromLst(TObjStrVec& SL, TRepMeasure rm);
    int32_t IndexOfBaseOsci(TRepMeasure rm) const;
    static bool TranslatPower(TRepMeasure rm, TPower& pwr);
    TPowerSet GetPowerLst(TObjStrVec& SymLst, bool Normal);

    void SortFloats();
    void AbsFloatLst();
    TStatRec GetStatValue(int32_t idx) const;   // idx limited to the list; a zero record when empty
    int32_t GetPercIdx(float p) const;
    float GetPercVal(float p) const;
    bool CalcStatist(double& Avg, double& StdDev, double& YYMax);

private:
    void AddSym(std::string_view Expr, std::string_view Alias, TRepMeasure rm, uint8_t hh);
    void AddTemplate(TLeiterSys ls, TRepMeasure rm, int num, uint8_t hh);
    void GetVSESymbols(TLeiterSys ls);
    std::string FCurHrmNomi;
};

} // namespace mv
