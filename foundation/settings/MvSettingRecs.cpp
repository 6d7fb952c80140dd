/*
 * Converts setting records to text and back, limits INI numbers to their ranges, words the columns
 * of a voltage event and tests values against a limit curve. The text readers mostly work on a
 * local copy from which the field routines cut one field after another, so the order of the reads
 * is the stored format and must match the writer beside it. Missing or unreadable fields fall back
 * to defaults, some of them computed from the position of the field. Violation relies on curve
 * points whose X values do not decrease, an order that PntToStr enforces on the points themselves.
 */
#include "MvSettingRecs.h"

#include "MvDisplayText.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "MvValueFormat.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace mv {

// Rows in the order of TIniInfo: text default, number default, minimum, maximum, zero allowed, unit.
const std::array<TIniRec, EnumCount<TIniInfo>> CIIDef = {{
    {nullptr, 1, 0, 1, false, nullptr},            // LogFile
    {nullptr, 20, 10, 120, false, "sec"},          // TimeOut
    {nullptr, 0, 1023, 65535, true, nullptr},      // ServicePort
    {nullptr, 20, 5, 60, true, "sec"},             // AutoClose
    {nullptr, 60, 30, 900, true, "sec"},           // AutoDiff
    {nullptr, 2, 2, 12, false, nullptr},           // CliMemory
    {nullptr, 1000, 100, 5000, false, "ms"},       // Delay
    {nullptr, 1, 0, 1, false, nullptr},            // TrayIcon
    {nullptr, 0, 0, 1, false, nullptr},            // UDPSocket
    {nullptr, 128, 128, 1200, false, nullptr},     // MaxCmdLen
    {"1", 1, 0, 1, false, nullptr},                // CharFilter
    {"ATD", 0, 0, 0, false, nullptr},              // DialCMD
    {"AT&FS0=1", 0, 0, 0, false, nullptr},         // InitCMD
    {"ATH", 0, 0, 0, false, nullptr},              // HangupCMD
    {"ATA", 0, 0, 0, false, nullptr},              // AnswerCMD
    {"", 0, 0, 0, false, nullptr},                 // PreDialCMD
    {nullptr, 2, 0, 10, true, nullptr},            // AnswerRing
    {nullptr, 1, 0, 2, false, nullptr},            // DialType
    {nullptr, 60, 30, 180, false, "sec"},          // WaitConnect
    {nullptr, 60, 15, 180, false, "sec"},          // WaitRedial
    {nullptr, 60, 30, 300, false, "sec"},          // MaxIdle
    {nullptr, 1800, 120, 9999, false, "sec"},      // MaxConnect
    {nullptr, 0, 0, 1, false, nullptr},            // MODEMBeep
    {"", 0, 0, 0, false, nullptr},                 // Proxy
    {"MviK", 0, 0, 0, false, nullptr},             // SQLDefault
    {nullptr, 100, 10, 1000, true, nullptr},       // SQLMaxError
    {nullptr, 1, 1, 255, false, nullptr},          // SQLThreadNum
    {nullptr, 10, 4, 50, false, "ms"},             // SQLSleepTime
    {",", 0, 0, 0, false, nullptr},                // SQLLoaderDeciSepa
    {nullptr, 120, 30, 600, false, "sec"},         // RestartDelay
    {nullptr, 0, 0, 1, false, nullptr},            // Offline
    {nullptr, 1, 0, 1, false, nullptr},            // RS232Start
    {nullptr, 0, 10, 1000, true, nullptr},         // BulkLoader
    {"", 0, 0, 0, false, nullptr},                 // ClassDefault
    {"CRECB", 0, 0, 0, false, nullptr},            // ClassPreferred
    {nullptr, 10, 3, 30, true, "day"},             // Mvi200msLimit
    {nullptr, 30, 3, 365, true, "day"},            // Mvi3secLimit
    {nullptr, 900, 300, 5000, false, "ms"},        // Interval
    {nullptr, 50, 10, 255, false, nullptr},        // LoopLimit
    {nullptr, 0, 1000, 10000, true, nullptr},      // DeviceDelay
    {nullptr, 30, 10, 600, true, "sec"},           // PlannedSwitch
    {nullptr, 10, 5, 60, true, "m"},               // SetupCheck
    {nullptr, 1, 1, 20, true, "%"},                // DipValidity
    {nullptr, 8, 3, 30, false, "sec"},             // OnlineTimeStep
    {nullptr, 25, 20, 600, false, "sec"},          // HeartBeat
    {nullptr, 300, 60, 3600, false, "sec"},        // ReReadDir
    {nullptr, 300, 10, 3600, false, "sec"},        // ReConnect
    {nullptr, 10, 10, 300, true, nullptr},         // MaxTransferError
    {nullptr, 0, 0, 1, false, nullptr},            // ShortTerm
    {nullptr, 0, 0, 1, false, nullptr},            // RMSRecOnly
    {nullptr, 0, 0, 1, false, nullptr},            // FileCompare
    {nullptr, 300, 300, 1500, false, "ms"},        // BackupDelay
    {"0", 0, 0, 1, false, nullptr},                // Extension
}};

int32_t TIniRec::ChkRange(int32_t Value) const
{
    if (VMax <= 0)
        return Value;
    // Tested before the clamp, which would otherwise raise a permitted 0 to the minimum: AutoClose
    // keeps 0, but turns 3 into 5 and 90 into 60.
    if (Zero && Value == 0)
        return 0;
    // std::clamp requires that the lower bound is not above the upper one; the inner min
    // guarantees that for any record.
    return std::clamp(Value, std::min(VMin, VMax), VMax);
}

std::string TIniRec::InfoStr(TIniInfo Key) const
{
    const std::string word = GetIniInfoNam(Key);
    const size_t k = size_t(Key);
    // Whether there is a range, and whether 0 is allowed, comes from the table row of Key, while
    // the printed limits come from this record. Call it on the row that belongs to Key, so that
    // both agree.
    if (k >= CIIDef.size() || CIIDef[k].VMax <= 0)
        return word;
    const char* unt = Unt ? Unt : "";
    if (CIIDef[k].Zero)
        return fmt::sprintf("%s [0,%d..%d%s]", word, VMin, VMax, unt);
    return fmt::sprintf("%s [%d..%d%s]", word, VMin, VMax, unt);
}

std::string TVoltLevelRec::GetDura() const
{
    // A measured duration takes precedence; 0 means there is none, and the fixed span of the event
    // group is shown instead.
    if (Dura_ms != 0)
        return MilliSecToDuration(Dura_ms);
    switch (GrpTyp) {
    case evFC: return "10sec";
    case evUS: return "200ms";
    case evSVC:
    case evUU:
    case evTHD:
    case evHN: return "10min";
    case evPLT: return "2h";
    default: return "-";
    }
}

std::string TVoltLevelRec::GetTyp() const
{
    if (RecTyp != reNone)
        return GetMvRecTypNam(RecTyp);
    return "Ereignis(se)";
}

std::string TVoltLevelRec::GetNominal() const
{
    if (GrpTyp == evFC)
        return FltToStrShrt(NomiFrq, ap2, "Hz");
    return FltToStrShrt(NomiVolt, ap1, "V");
}

std::string TVoltLevelRec::GetValStr() const
{
    if (GrpTyp == evFC)
        return FltToStrShrt(EvtVal, ap2, "Hz");
    if (GrpTyp == evRVC)
        return FltToStrShrt(EvtVal, ap2, "V");
    return FltToStrShrt(EvtVal, ap1, "V");
}

std::string TVoltLevelRec::GetValPercStr() const
{
    // Frequency events show the deviation in Hz instead of a percentage: 50.2 at a nominal 50
    // gives 0.2.
    if (GrpTyp == evFC)
        return FltToStrShrt(double(EvtVal) - double(NomiFrq), ap2, "Hz");
    if (GrpTyp == evRVC) {
        // For this group the column carries the second event value in volts, and a value of
        // practically zero counts as not present.
        if (std::fabs(EvtVal1) <= 0.00001f)
            return "-";
        return FltToStrShrt(EvtVal1, ap1, "V");
    }
    // 207 V at a nominal 230 V gives 90 %.
    return FltToStrShrt(double(EvtVal) / double(NomiVolt) * 100.0, ap1, "%");
}

std::string TVoltLevelRec::GetLstStr() const
{
    // The station stands before "=" like the key of an INI line, the other columns follow
    // separated by ";", and the event text is joined to the type by a colon.
    return fmt::sprintf("%s=%s;%s;%s;%s;%s;%s;%s;%s;%s;%s:%s", StatID, Group, Plant, Field, Busbar,
                        TMvTimeProgs::NovaTS_to_StrMilSec(TS), GetDura(), GetNominal(), GetValStr(),
                        GetValPercStr(), GetTyp(), evTxt);
}

std::string TPwrSym::ExtSym(bool Tbl) const
{
    if (Tbl)
        return fmt::sprintf("t%u.%s", unsigned(ms), sym);
    return sym;
}

std::string TExtPnt::ToStr() const
{
    // 17 significant digits read back to the same double
    return fmt::format("{:.16E};{:.16E}", x, y);
}

void TExtPnt::FromStr(std::string_view Text)
{
    if (Text.empty()) {
        x = y = 0.0;
        return;
    }
    std::string s(Text);
    // The first call removes x and its separator, so the second finds y; without a second field s
    // is empty by then and y becomes 0.
    x = PasStrToFlt(ExtractToChar(s, ';'), 0.0);
    y = PasStrToFlt(ExtractToChar(s, ';'), 0.0);
}

void TUIntToTxtArr::ArrFromStr(std::string_view Text)
{
    const size_t items = Text.empty() ? 0 : size_t(std::count(Text.begin(), Text.end(), ';')) + 1;
    // At least two elements exist even for shorter text, and the loop below gives element j
    // without a readable field the value 10 * (j + 1): "5" yields 5 and 20, an empty text 10 and
    // 20.
    aa.assign(std::max<size_t>(2, items), 0);
    std::string s(Text);
    for (size_t j = 0; j < aa.size(); ++j)
        aa[j] = uint32_t(IntFromStr(s, int32_t(10 * (j + 1))));
}

std::string TUIntToTxtArr::ArrToStr() const
{
    std::string out;
    for (size_t j = 0; j < aa.size(); ++j) {
        if (j)
            out += ';';
        out += std::to_string(aa[j]);
    }
    return out;
}

std::string TPointChara::PntToStr()
{
    std::string out;
    int32_t minX = 0;
    for (TPoint& p : pp) {
        // The stored points are changed, not just the text. Each X is raised to at least its
        // predecessor's, the first to at least 0: (50,1), (30,2) becomes "50,1,50,2".
        p.X = std::max(p.X, minX);
        minX = p.X;
        out += fmt::format(",{},{}", p.X, p.Y);
    }
    // Cuts the leading comma; substr(1) on an empty string would throw, hence the test.
    return out.empty() ? out : out.substr(1);
}

void TPointChara::PntFromStr(std::string_view Text, std::string_view Default)
{
    std::string s(Trim(Text).empty() ? Default : Text);
    const size_t commas = size_t(std::count(s.begin(), s.end(), ','));
    // n points are written with 2n - 1 commas, so 5 commas give 5 / 2 + 1 = 3 points; fewer than
    // two are not created.
    pp.assign(std::max<size_t>(2, commas / 2 + 1), TPoint{});
    for (size_t j = 0; j < pp.size(); ++j) {
        // Fields that are missing or no number take a default that grows with the index: "100,5"
        // becomes (100,5), (100,20).
        pp[j].X = IntFromStrChar(s, ',', int32_t(50 * (j + 1)));
        pp[j].Y = IntFromStrChar(s, ',', int32_t(10 * (j + 1)));
    }
}

void TPointChara::SetPointLen(int32_t Count, int32_t DefLimit)
{
    const size_t old = pp.size();
    // Remembered before the resize, since afterwards back() may be one of the new points.
    const int32_t lastX = old ? pp.back().X : 20;
    pp.resize(size_t(std::max(Count, 0)));
    for (size_t k = old; k < pp.size(); ++k) {
        // k counts from the start of the curve, not from the first new point: two points ending at
        // X 100, extended to four, get 200 and 250. The sum is made in 64 bits so that a large
        // last X cannot overflow before the clamp.
        const int64_t x = int64_t(lastX) + 50 * int64_t(k);
        pp[k].X = int32_t(std::clamp<int64_t>(x, 1, 10000));
        pp[k].Y = std::clamp(DefLimit, 0, 200);
    }
}

namespace {
// -1, 0 or 1; equal within a relative tolerance of 1e-4 (absolute near 0), the resolution
// single-precision values of a curve are compared with
int32_t CompareSingle(float a, float b)
{
    // The smaller magnitude sets the tolerance: 230 and 230.01 differ by 0.01, less than 0.023,
    // and count as equal.
    const float tol = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-4f, 1e-4f);
    if (std::fabs(a - b) <= tol)
        return 0;
    return a < b ? -1 : 1;
}
} // namespace

bool TPointChara::Violation(int32_t Duration, float Value, int32_t Relation)
{
    if (pp.empty())
        return false;
    size_t i = 0;
    // Stops at the first point beyond Duration. A duration equal to a point's X counts as having
    // reached it, and of several points with the same X the last one applies.
    while (i < pp.size() && pp[i].X <= Duration)
        ++i;
    // Outside its points the curve runs on flat, with the Y of the first point before them and of
    // the last point after them.
    if (i == 0)
        return CompareSingle(Value, float(pp.front().Y)) == Relation;
    if (i == pp.size())
        return CompareSingle(Value, float(pp.back().Y)) == Relation;
    // The F fields receive the interpolation steps; calls that returned above leave them with the
    // values of an earlier call.
    Fp1 = pp[i - 1];
    Fp2 = pp[i];
    // differences of read-in points may not fit 32 bits
    const int64_t dx = int64_t(Fp2.X) - Fp1.X;
    const int64_t dy = int64_t(Fp2.Y) - Fp1.Y;
    Fdx = int32_t(std::clamp<int64_t>(dx, INT32_MIN, INT32_MAX));
    Fdy = int32_t(std::clamp<int64_t>(dy, INT32_MIN, INT32_MAX));
    // The loop ended with Fp1.X <= Duration < Fp2.X, so dx is at least 1 and the division is
    // defined. Between (100,10) and (200,20) a duration of 150 gives 15; a Value of 16 then
    // answers true for Relation 1.
    FyDura = float(double(dy) / double(dx) * (double(Duration) - Fp1.X) + Fp1.Y);
    Ftmp = CompareSingle(Value, FyDura) == Relation;
    return Ftmp;
}

void TRepDefSetup::StrToRep(std::string_view Text)
{
    std::string s(Text);
    const int32_t typ = IntFromStr(s, 0);
    RepTyp = (typ == int32_t(rdIEC6100)) ? rdIEC6100 : rdEN50160;
    // Just the number has been cut off, so the rest may itself contain semicolons: "1;a;b" leaves
    // "a;b".
    RepTxt = s;
}

std::string TRepDefSetup::RepToStr() const
{
    return fmt::sprintf("%u;%s", unsigned(RepTyp), RepTxt);
}

void TGridColor::SetColFromStr(std::string_view Text)
{
    const size_t items = Text.empty() ? 0 : size_t(std::count(Text.begin(), Text.end(), ';')) + 1;
    // Text with fewer than eight fields changes nothing at all, not even the three single colours.
    if (items <= 7)
        return;
    std::string s(Text);
    for (TColor& c : Col) {
        const std::string field = ExtractToChar(s, ';');
        int32_t v = 0;
        // An unreadable or missing field keeps the colour already there. With exactly eight fields
        // the ninth colour stays as it was, and the three after the loop come from the style
        // colours of FGlobal.
        if (TryStrToInt(Trim(field), v))
            c = TColor(v);
    }
    FColPen = TColor(IntFromStr(s, int32_t(FGlobal.StylePenCol)));
    FColBG = TColor(IntFromStr(s, int32_t(FGlobal.StyleBackCol)));
    FColEnd = TColor(IntFromStr(s, int32_t(FGlobal.StyleEndCol)));
}

std::string TGridColor::GetColToStr() const
{
    std::string out;
    // Every array colour brings its own trailing separator, so the three single colours follow
    // directly and the line has twelve fields.
    for (TColor c : Col)
        out += fmt::format("{};", int32_t(c));
    out += fmt::sprintf("%d;%d;%d", int32_t(FColPen), int32_t(FColBG), int32_t(FColEnd));
    return out;
}

TExtremDbl CheckMin(const TExtremDbl& A, const TExtremDbl& B)
{
    // A NaN on either side makes the comparison false, and B is returned.
    return B.Dbl > A.Dbl ? A : B;
}

TExtremDbl CheckMax(const TExtremDbl& A, const TExtremDbl& B)
{
    return A.Dbl > B.Dbl ? A : B;
}

} // namespace mv
