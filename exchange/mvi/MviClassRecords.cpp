/*
 * Decodes and formats the value records of the MVI-K devices: the identity line, the harmonic
 * settings, the setup's derived voltages and limits, and enumeration words. The parsers consume
 * their string from the front, so the order of the calls is the order of the fields in the text.
 * StrToBasic decides through FThreshVari whether a quantity has its own limits, StrToThresh fills
 * them, and the getters of TDevSetup choose between them and the defaults. The tables TFB and
 * THrmIEC start zeroed and hold limits once CalcFBLimits and CalcIEC61000Limits have run.
 */
#include "MviClassRecords.h"

#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "MvValueFormat.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <fmt/printf.h>

namespace mv {

namespace {

// The callers pass as cut the length of the enumeration's common prefix: 3 for trgLTU, 2 for
// nxIdle.
template <class E>
std::string Word(E v, size_t cut)
{
    return std::string(EnumWord(v, cut));
}

// Whole number of a version field; 0 when it is none.
int32_t VerField(std::string& s, char sepa)
{
    // The field is taken out of s even when it is not a number, so the next call starts at the
    // following field.
    int32_t v = 0;
    return TryStrToInt(Trim(ExtractToChar(s, sepa)), v) ? v : 0;
}

// Rounds halves to the even neighbour, whatever the current rounding mode.
double RoundHalfEven(double v)
{
    // nearbyint follows the thread's rounding mode, so the mode is set for this one call and put
    // back for the rest of the program. 2.5 gives 2 and 3.5 gives 4.
    const int old = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    std::fesetround(old);
    return r;
}

// The next field as a number with either decimal separator.
double AnyFltFromStr(std::string& s, double def)
{
    // The field is cut out before its comma is changed, so "0,5" and "0.5" both read as 0.5 and
    // the rest of s stays as it was.
    std::string f = ExtractToCharTrim(s, CSepa);
    std::replace(f.begin(), f.end(), CComma, CDot);
    return PasStrToFlt(f, def);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TMvVerNum

void TMvVerNum::CalcVersion(std::string_view VerStr)
{
    std::string s(VerStr);
    // Cleared first, so a line of another device type returns below with version 0.0.0.
    FW = TVar4Byte();
    SK = KennToNr(ExtractToChar(s, CSepa));
    DevTyp = ExtractToChar(s, CSepa);
    if (!StartsTextAZ(DevTyp, "MVI-K")) return;
    // The three calls have to stay in this order: "3.1.4" gives major 3, minor 1, build 4, and
    // what then remains of s is the date text.
    const int32_t major = VerField(s, CDot);
    const int32_t minor = VerField(s, CDot);
    const int32_t build = VerField(s, CSepa);
    FW.vaByte[0] = uint8_t(major);
    FW.vaByte[1] = uint8_t(minor);
    FW.vaByte[2] = uint8_t(build);
    DTStr = s;
    // Builds 10 to 16 are refused whatever the minor, builds 17 to 99 pass whatever the minor, and
    // other builds need a minor of 0 to 10. So 2.12.20 becomes mviU2, while 2.12.5 and 2.3.12
    // become mviErr. Majors 4, 5 and 7 skip this test.
    const bool plausible = !(build >= 10 && build <= 16) && ((build >= 17 && build <= 99) || (minor >= 0 && minor <= 10));
    switch (major) {
    case 2: VV = plausible ? mviU2 : mviErr; break;
    case 3: VV = plausible ? mviI2 : mviErr; break;
    case 4: VV = mviU3; break;
    case 5: VV = mviI3; break;
    case 7: VV = mviI4; break;
    default: VV = mviErr; break;
    }
    // Both lookups use VV, so they have to follow the switch. Valid tells that the device type
    // matched; an implausible version still ends with VV as mviErr.
    HW = CMvHardware[VV];
    MV = CMvMainVer[VV];
    Valid = true;
}

bool TMvVerNum::HasNotUTC() const
{
    return (VV == mviU2 || VV == mviI2) && (Minor() == 0 || (Minor() == 1 && Build() == 0));
}

std::string TMvVerNum::FWAsStr() const
{
    return fmt::sprintf("%u.%u.%u", unsigned(Major()), unsigned(Minor()), unsigned(Build()));
}

// ---------------------------------------------------------------------------------------------
// THarmRec

void THarmRec::StrToBasic(std::string Itm)
{
    // An empty text keeps the present settings; a text that merely ends early gets the defaults
    // given with each field.
    if (Itm.empty()) return;
    DispVolt = THrmVoltDisp(BoolFromStr(Itm, false) ? 1 : 0);
    DispCurr = THrmCurrDisp(BoolFromStr(Itm, false) ? 1 : 0);
    ILoad = float(AnyFltFromStr(Itm, 100));
    ISC = float(AnyFltFromStr(Itm, 10000));
    for (TVoltCurr vc : {vcVolt, vcCurr}) {
        FThreshID[vc] = TxtFromStr(Itm, "DEFAULT");
        if (FThreshID[vc].size() > 4 && !SameTextAZ(FThreshID[vc], "DEFAULT")) FThreshVari.Include(vc);
    }
}

// Writes the fields in the order StrToBasic reads them, so both have to change together.
std::string THarmRec::BasicToStr() const
{
    return fmt::sprintf("%u;%u;%g;%g;%s;%s", unsigned(DispVolt), unsigned(DispCurr), ILoad, ISC, FThreshID[vcVolt],
                        FThreshID[vcCurr]);
}

bool THarmRec::ChkThres(TVoltCurr VC) const
{
    return FThreshID[VC].size() >= 4 && !SameTextAZ(FThreshID[VC], "DEFAULT");
}

void THarmRec::StrToThresh(TVoltCurr VC, std::string_view ID, std::string Itm)
{
    FThreshID[VC] = std::string(ID);
    THrm& t = FThreshVC[VC];
    // Starting from the defaults lets an order missing in the text keep its default. Slot 0 takes
    // the total distortion limit that GetTHDU reads, and slot 1 has no field in the text.
    // FThreshVari is not touched here.
    t = CDefHrms;
    t[0] = float(AnyFltFromStr(Itm, CBasicSetup.tthd));
    for (size_t h = 2; h < t.size(); ++h) t[h] = float(AnyFltFromStr(Itm, t[h]));
}

// ---------------------------------------------------------------------------------------------
// TDevSetup

double TDevSetup::GetUC() const { return GetUC(Basic.FUCLL); }

// UCLL is taken as it is for a three-conductor system and divided by the root of 3 otherwise:
// 20000 V gives about 11547 V.
double TDevSetup::GetUC(double UCLL) const { return Basic.Is3Ltr() ? UCLL : UCLL / std::sqrt(3.0); }

double TDevSetup::GetINom() const { return THrmUsr.ILoad > 0 ? THrmUsr.ILoad : Basic.FINom; }

double TDevSetup::GetTHDU() const
{
    return THrmUsr.FThreshVari.Contains(vcVolt) ? THrmUsr.FThreshVC[vcVolt][0] : Basic.tthd;
}

// The reference points into this setup and lives no longer than it. Without own limits both
// quantities get FHrmEN, whereas GetHrmNum answers 0 for the current.
const THrm& TDevSetup::GetHrmVari(TVoltCurr VC, std::string& Design) const
{
    if (THrmUsr.FThreshVari.Contains(VC)) {
        Design = THrmUsr.FThreshID[VC];
        return THrmUsr.FThreshVC[VC];
    }
    Design = "DEFAULT";
    return FHrmEN;
}

double TDevSetup::GetHrmNum(TVoltCurr VC, int H) const
{
    if (H < 0 || H > 50) return 0;
    if (THrmUsr.FThreshVari.Contains(VC)) return THrmUsr.FThreshVC[VC][size_t(H)];
    return VC == vcCurr ? 0.0 : FHrmEN[size_t(H)];
}

std::string TDevSetup::GetHrmFrqAsStr(int H, bool Inter) const
{
    // The order and the half step are rounded separately: at 50 Hz, order 5 gives 250 Hz, and 275
    // Hz with Inter.
    double f = RoundHalfEven(double(Basic.FFNom) * H);
    if (Inter) f += RoundHalfEven(double(Basic.FFNom) / 2);
    return fmt::sprintf("%d %s", int64_t(f), "Hz");
}

std::string TDevSetup::GetFBFrqAsStr(int FB)
{
    return FltToStrShrt(CalcFBFrequency(FB), ap1, baKilo, "Hz");
}

std::string TDevSetup::GetStatDesig() const
{
    return fmt::sprintf("UC=%s - %s", FltToStrShrt(GetUC(), "V"), Basic.GetLSInfo());
}

std::string TDevSetup::TmZoneToStr() const
{
    // Minutes become hours with one decimal: 330 gives UTC+5.5, 345 gives UTC+5.8. The sign is
    // written separately, hence the absolute value.
    const double h = std::round(std::abs(Basic.TmShiftMin) / 60.0 * 10.0) / 10.0;
    return fmt::sprintf("UTC%s%g", Basic.TmShiftMin < 0 ? "-" : "+", h);
}

double TDevSetup::FBThreshInVolt(int FB, double P100) const
{
    // TFB holds percentages, so 1.4 at a P100 of 230 V gives 3.22 V. A band outside 1 to 35 gives
    // 0.
    return (FB >= 1 && FB <= 35) ? P100 / 100.0 * TFB[size_t(FB)] : 0.0;
}

void TDevSetup::CalcFBLimits()
{
    for (int fb = 1; fb <= 35; ++fb) {
        const double f = CalcFBFrequency(fb);
        // The curve meets the flat 1.4 percent at 3000 Hz and falls to about 0.65 at 9000 Hz, so
        // there is no jump at the change.
        TFB[size_t(fb)] = f >= 3000 ? float(3.01538462 * std::pow(f / 1000.0, -0.69838574)) : 1.4f;
    }
}

void TDevSetup::CalcIEC61000Limits()
{
    for (int h = 2; h <= 40; ++h) {
        double v;
        if (h % 2 == 0) {
            // Even orders from 10 up follow the formula: 0.5 for order 10, 0.375 for order 20.
            v = h == 2 ? 2 : h == 4 ? 1 : (h == 6 || h == 8) ? 0.5 : 0.25 * 10 / h + 0.25;
        } else if (h % 3 != 0) {
            // Odd orders that are no multiple of 3 follow the formula from 17 up, where it gives
            // 2.0; order 25 gives about 1.27.
            v = h == 5 ? 6 : h == 7 ? 5 : h == 11 ? 3.5 : h == 13 ? 3 : 2.27 * 17 / h - 0.27;
        } else {
            // The remaining multiples, 27, 33 and 39, share 0.2.
            v = h == 3 ? 5 : h == 9 ? 1.5 : h == 15 ? 0.4 : h == 21 ? 0.3 : 0.2;
        }
        THrmIEC[size_t(h)] = float(v);
    }
}

// ---------------------------------------------------------------------------------------------
// TStatisticRec and the unit's words

std::string TStatisticRec::ValAsStr(TStatistic St, TAftPoint AftPoint, TBaseUnit BaseUnit, std::string_view Unit) const
{
    return FltToStrShrt(Statist[St], AftPoint, BaseUnit, Unit);
}

double PasStrValue(double Val) { return std::isnan(Val) ? Val : std::clamp(Val, -1e12, 1e12); }

std::string FltToPasStr(double Val) { return FloatToStr(PasStrValue(Val), FGlobal.FS); }

std::string GetExportFormatNam(TExportFormat v) { return Word(v, 3); }
std::string GetNextActionNam(TNextAction v) { return Word(v, 2); }
std::string GetMviInfoNam(TMviInfo v) { return Word(v, 3); }
std::string GetStatTypeNam(TStationType v) { return Word(v, 2); }
TStationType GetStatTypeTyp(std::string_view Sym) { return EnumFindWord<TStationType>(Sym, "st"); }
std::string GetCoefEvtStr(TEN50160Grp v) { return Word(v, 2); }
std::string GetCoef10mStr(TMvCoef10m v) { return Word(v, 2); }
std::string GetTriggerGrpNam(TTriggerGrp v) { return Word(v, 3); }
std::string GetEN50160TimeNam(TEN50160Time v) { return Word(v, 2); }
std::string GetManaChainNam(TManaChain v) { return Word(v, 2); }
std::string GetResourceTypeNam(TResourceType v) { return Word(v, 2); }
std::string GetAlignNam(TAlign v) { return Word(v, 2); }

TAlign GetAlignTyp(std::string_view Sym)
{
    // At most three letters are compared, without regard to case, and the first match in
    // enumeration order wins.
    const std::string_view head = Sym.substr(0, std::min<size_t>(3, Sym.size()));
    for (size_t i = 0; i < EnumCount<TAlign>; ++i) {
        const std::string_view w = EnumWord(TAlign(i), 2);
        if (SameTextAZ(w.substr(0, std::min<size_t>(3, w.size())), head)) return TAlign(i);
    }
    return alNone;
}

TTriggerGrp StrToTriggerGrp(std::string_view Itm)
{
    const std::string s = UpperCaseAZ(Itm);
    // The order of the enumeration matters: trgSTUP stands before trgSTU, as a text beginning with
    // STUP also begins with STU. The loop leaves out trgOTHER, the answer when nothing fits.
    for (size_t i = trgLTU; i <= trgBIN; ++i)
        if (s.starts_with(EnumWord(TTriggerGrp(i), 3))) return TTriggerGrp(i);
    // Tested after the prefixes, by position: "LTI" has TI at index 1 and becomes trgCURR.
    if (s.find("TI") == 1) return trgCURR;
    if (s.find('S') == 2) return trgBALANCE;
    return trgOTHER;
}

std::string ENGrpSetToStr(const TEN50160GrpSet& Set)
{
    std::string r;
    for (TEN50160Grp g : Set) r += fmt::sprintf(",'%s'", GetEN50160GrpNam(g));
    // Drops the leading comma. An empty set has none, and substr(1) would throw on the empty text.
    return r.empty() ? r : r.substr(1);
}

} // namespace mv
