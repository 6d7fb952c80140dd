// The texts that describe a table: titles, status lines and the harmonic display.
#include "SysVisuTable.h"

#include "MvDisplayText.h"
#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "MvValueFormat.h"

#include <algorithm>
#include <cmath>
#include <fmt/printf.h>

namespace mv {

namespace {

constexpr std::string_view CNL = "\r\n";
constexpr std::string_view CMeasNum = "Meßgröße(n)";

// A whole number with the user's thousands separator.
std::string ThousandsStr(int64_t v)
{
    const std::string digits = std::to_string(v < 0 ? -v : v);
    const char sep = UserFormatSettings().ThousandSeparator;
    std::string r;
    for (size_t i = 0; i < digits.size(); ++i) {
        // The test looks at how many digits are still to come, so groups are counted from the
        // right. For 1234567 the separator goes in at i = 1 and i = 4, where 6 and 3 digits
        // remain. A separator of '\0' leaves the digits unbroken.
        if (i > 0 && (digits.size() - i) % 3 == 0 && sep != '\0') r += sep;
        r += digits[i];
    }
    // The sign is added after the grouping, so it can't be taken for a digit.
    return v < 0 ? "-" + r : r;
}

} // namespace

std::string TTblRec::DeviceID() const
{
    if (pStat) return CheckItem(FTblInf.IDFullBB, pStat->FDS.Basic.FSerialNo);
    return FTblInf.IDFullBB;
}

std::string TTblRec::PlantDevice() const
{
    if (pStat) return fmt::sprintf("%s - %s", pStat->FPlant, pStat->FDevice);
    // Without a station, a measurement table is described by its ID and other tables by the text
    // of their type.
    if (CTblMeasureData.Contains(FTblTyp)) return DeviceID();
    return std::string(CTblTypeInfo[FTblTyp]);
}

std::string TTblRec::GetTitle() const
{
    if (pStat) return fmt::sprintf("%s [%s]", FGlobal.FirmName, PlantDevice());
    return FGlobal.FirmName;
}

std::string TTblRec::GetSubTitel() const { return pStat ? pStat->GetFieldBusbar() : std::string(); }

std::string TTblRec::StatusClsName() const { return std::string(CMvClassLongName[FTblInf.Cls]); }

std::string TTblRec::StatusIDDate() const
{
    std::string L;
    // The source type decides the label first. The class matters only for stMobile, where mv_3s_1
    // gets a fixed text.
    if (FTblInf.ST == stZFA)
        L = "Zyklische Messwerte";
    else if (FTblInf.ST == stMobile)
        L = FTblInf.Cls == mv_3s_1 ? std::string("Zyklische Messdaten") : StatusClsName();
    else
        L = CheckItem(DeviceID(), FTblNam);
    return fmt::sprintf("%s %s", L, TMvTimeProgs::TwoDateAsString(DTStart, DTStop));
}

std::string TTblRec::StatusTableTime() const
{
    return fmt::sprintf("%s - %s", FTblNam, TMvTimeProgs::TwoDTAsString(DTStart, DTStop));
}

std::string TTblRec::SysTableInfo() const
{
    return fmt::sprintf("%s: %s - %s %d %s", "System-Tabelle", CTblTypeInfo[FTblTyp],
                        TMvTimeProgs::TwoDTAsString(DTStart, DTStop), FRowCnt, "Zeilen");
}

std::string TTblRec::GetHrmDisp() const
{
    if (!pStat) return {};
    const THarmRec& hr = pStat->FDS.THrmUsr;
    std::string r;
    // Both parts start with a comma, so the result is a suffix for other text. It stays empty when
    // neither flag is set.
    if (FHrmDispU) r += "," + std::string(CHarmVoltTxt[hr.DispVolt]);
    if (FHrmDispI) {
        r += ", " + std::string(CHarmCurrTxt[hr.DispCurr]);
        if (hr.DispCurr == hcPercNomi) r += " - " + FltToStrShrt(pStat->FDS.GetINom(), "A");
    }
    return r;
}

std::string TTblRec::StatusText() const
{
    // Symbols per module, indexed by TmsModul; the main line, the split tables and the totals
    // below read from it.
    std::array<int32_t, EnumCount<TmsModul>> n{};
    for (const auto& s : FAllSym) ++n[s.msTbl];
    // Date values count days, and a day has 86400000 ms, so 1.5 days give 129600000. A stop before
    // the start is held at 0 because the value is cast to an unsigned type below.
    const double ms = std::max(0.0, std::round((DTStop - DTStart) * 86400000.0));
    // The arguments match the placeholders by position only, so a change to the format needs the
    // same change in the list.
    std::string r = fmt::sprintf("%s%s%s=%s%s%s=%s - %s %s %s%s=%s %s%s%d %s / %d %s", PlantDevice(), CNL,
                                 "Seriennummer", pStat ? pStat->FDS.Basic.FSerialNo : std::string(), CNL, "Tabelle",
                                 FTblNam, ThousandsStr(FRowCnt), "Zeilen", CNL, "Dauer",
                                 MilliSecToDuration(uint64_t(ms)), TMvTimeProgs::TwoDTAsString(DTStart, DTStop), CNL,
                                 n[ms0], CMeasNum, FSplitColCnt[ms0], "Spalten");
    if (!IsSplitTbl()) return r;
    r += fmt::format("{}{}Gesplittete Tabellen:", CNL, CNL);
    int32_t total = n[ms0];
    for (TmsModul m : FSplitSet) {
        // The main table is already in the first block and in the starting value of total, so
        // counting it here would double it.
        if (m == ms0) continue;
        r += std::string(CNL) + fmt::sprintf("%s: %d %s / %d %s", FSplitTbl[m], n[m], CMeasNum, FSplitColCnt[m],
                                             "Spalten");
        total += n[m];
    }
    r += fmt::format("{}{}", CNL, CNL) + fmt::sprintf("%s: %d", CMeasNum, total);
    // The ms7 symbols are shown apart from total: 120 with 5 of them reads "120 + 5 virtuelle =
    // 125". This needs ms7 to stay out of FSplitSet, or the loop would have added them already.
    if (n[ms7] > 0) r += fmt::sprintf(" + %d virtuelle = %d", n[ms7], total + n[ms7]);
    return r;
}

} // namespace mv
