/*
 * Translates the configuration block of a device file into a database row, checks whether a stored
 * row still matches it, and builds the insert statement for a new one. SetContext and
 * CompareContext must apply the same conversions, or an unchanged configuration would look
 * different. The field lists in the macros serve both, which keeps them in step. MakeContextStr
 * takes a row as SetContext produces it.
 */
#include "FileReadOutContext.h"

#include <cmath>
#include <cstring>
#include <filesystem>

#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "MvTblName.h"
#include "MvValueFormat.h"
#include "SQLunit.h"

namespace mv {

namespace {

// Start of the year 2000 in UTC, as nanoseconds since 1970.
constexpr int64_t C2000UTC = 946684800LL * CNanoPerSec;
// Both tolerances are absolute differences, not fractions of the value.
constexpr float CTolThresh = 0.001f;
constexpr float CTolRCM = 0.00001f;

template <size_t N>
std::string Txt(const char (&field)[N])
{
    return Utf8Left(GetAnsiText(field), CCtxTextLen);
}

// NaN on either side yields false, so such a value counts as a changed configuration.
bool Near(float a, float b, float tol)
{
    return std::fabs(static_cast<double>(a) - static_cast<double>(b)) <= static_cast<double>(tol);
}

struct TCorr {
    float re[4], im[4];
};

// The source holds real and imaginary parts alternately: for k = 1, re comes from position 2 and
// im from position 3. Copying the bytes avoids binding a reference into the source structure.
TCorr CorrOf(const mv_context_t& c)
{
    float pairs[8];
    std::memcpy(pairs, c.corr, sizeof(pairs));
    TCorr r{};
    for (int k = 0; k < 4; ++k) {
        r.re[k] = pairs[2 * k];
        r.im[k] = pairs[2 * k + 1];
    }
    return r;
}

// The threshold fields that keep their names, in the order of the comparison.
#define MV_CTX_T1(X) X(brvc) X(trvc) X(tvd) X(tvs) X(tint) X(tfl) X(tfu) X(tvl) X(tvu) X(tthd) X(tuu) X(tpst) \
    X(tplt) X(tus) X(tusr) X(tu_f) X(tl_f)
// A name added to one of these lists is both stored and compared, and must exist under that name
// in the file structure and in the row. ts_f is handled by hand because the row calls it tsw_f.
#define MV_CTX_T2(X) X(tru_le) X(trl_le) X(trs_le) X(trsp_le) X(tru_ne) X(trs_ne) X(tru_ll) X(trl_ll) X(trs_ll) \
    X(te_le) X(te_ll) X(te_ne) X(utps) X(ltps) X(tns) X(tzs) X(tru_l) X(trl_l) X(trs_l) X(tru_n) X(trs_n)
// Kept as a list of its own because these fields are compared with the finer CTolRCM.
#define MV_CTX_RCM(X) X(irScal) X(knir) X(irn) X(irw) X(ira) X(irhys) X(td) X(hysp_ir) X(tru_r) X(trs_r)

}  // namespace

TMvDBCtxRec SetContext(const mv_context_t& MvCtx, const time_tz_t& TmSet, const envMan_usrDat_t& UsrDat, uint32_t SN)
{
    TMvDBCtxRec r;
    r.sernum = std::to_string(SN);
    r.station = Txt(UsrDat.station);
    r.plant = Txt(UsrDat.plant);
    r.street = Txt(UsrDat.street);
    r.zip = Txt(UsrDat.zip);
    r.city = Txt(UsrDat.city);
    r.gps = Txt(UsrDat.gps);
    r.factoryIdent = Txt(UsrDat.factoryIdent);
    r.factoryDesig = Txt(UsrDat.factoryDesig);
    r.groupname = Txt(UsrDat.fieldGroup);
    r.field = Txt(UsrDat.fieldName);
    r.Device = Txt(UsrDat.deviceName);
    r.streetNo = Txt(UsrDat.streetNr);
    r.sngHour = TmSet.sngHour;
    r.minute = TmSet.min;
    r.netz = MvCtx.netz;
    r.nxs = MvCtx.nxs;
    r.mxm = MvCtx.mxm;
    r.nmax = MvCtx.nmax;
    r.knu = MvCtx.knu;
    r.kni = MvCtx.kni;
    r.fnom = MvCtx.fnom;
    r.fs = MvCtx.fs;
    // The row holds the product, so inom = 5 with kni = 100 is stored as 500; CompareContext has
    // to multiply in the same way.
    r.inom = MvCtx.inom * MvCtx.kni;
    r.uc = CalcNovaULL(MvCtx.u_nm, MvCtx.knu, MvCtx.ucn, MvCtx.netz);
#define MV_SET(f) r.f = MvCtx.f;
    MV_CTX_T1(MV_SET)
    MV_CTX_T2(MV_SET)
    MV_CTX_RCM(MV_SET)
#undef MV_SET
    r.tsw_f = MvCtx.ts_f;
    // The row's array sets the number of entries taken over.
    for (size_t h = 0; h < r.thn.size(); ++h) r.thn[h] = MvCtx.thn[h];
    r.ityp = MvCtx.ityp;
    r.irmax = MvCtx.irmax;
    r.dirdp = MvCtx.dirdp;
    const TCorr c = CorrOf(MvCtx);
    for (size_t k = 0; k < 4; ++k) {
        r.recorr[k] = c.re[k];
        r.imcorr[k] = c.im[k];
    }
    return r;
}

// Returns at the first difference, so true means that everything tested here agrees.
bool CompareContext(const mv_context_t& MvCtx, const time_tz_t& TmSet, const envMan_usrDat_t& UsrDat,
                    const TMvDBCtxRec& DBCtx, bool CmpTmSet)
{
    // Each pair owns the converted file text but only points to the stored one, which stays valid
    // because DBCtx outlives the array.
    const std::pair<std::string, const std::string*> texts[] = {
        {Txt(UsrDat.station), &DBCtx.station},          {Txt(UsrDat.fieldGroup), &DBCtx.groupname},
        {Txt(UsrDat.plant), &DBCtx.plant},              {Txt(UsrDat.fieldName), &DBCtx.field},
        {Txt(UsrDat.deviceName), &DBCtx.Device},        {Txt(UsrDat.street), &DBCtx.street},
        {Txt(UsrDat.streetNr), &DBCtx.streetNo},        {Txt(UsrDat.zip), &DBCtx.zip},
        {Txt(UsrDat.city), &DBCtx.city},                {Txt(UsrDat.factoryIdent), &DBCtx.factoryIdent},
        {Txt(UsrDat.factoryDesig), &DBCtx.factoryDesig}, {Txt(UsrDat.gps), &DBCtx.gps},
    };
    // a text is compared in the form the configuration row stores it, or a text the row cuts
    // would never compare equal and every import would store the same configuration again
    for (const auto& [file, stored] : texts)
        if (!SameTextAZ(StoredText(file, CConfigTextLen), StoredText(*stored, CConfigTextLen))) return false;
    if (MvCtx.netz != DBCtx.netz || MvCtx.nxs != DBCtx.nxs || MvCtx.mxm != DBCtx.mxm || MvCtx.nmax != DBCtx.nmax)
        return false;
    if (!Near(MvCtx.knu, DBCtx.knu, CTolThresh) || !Near(MvCtx.kni, DBCtx.kni, CTolThresh) ||
        !Near(MvCtx.inom * MvCtx.kni, DBCtx.inom, CTolThresh))
        return false;
    // The caller decides whether a different time setting alone makes the configuration a new one.
    if (CmpTmSet && (TmSet.sngHour != DBCtx.sngHour || TmSet.min != DBCtx.minute)) return false;
    if (!Near(MvCtx.fnom, DBCtx.fnom, CTolThresh) || !Near(MvCtx.fs, DBCtx.fs, CTolThresh)) return false;
#define MV_CMP(f) \
    if (!Near(MvCtx.f, DBCtx.f, CTolThresh)) return false;
    MV_CTX_T1(MV_CMP)
    if (!Near(MvCtx.ts_f, DBCtx.tsw_f, CTolThresh)) return false;
    MV_CTX_T2(MV_CMP)
#undef MV_CMP
    for (size_t h = 0; h < DBCtx.thn.size(); ++h)
        if (!Near(MvCtx.thn[h], DBCtx.thn[h], CTolThresh)) return false;
// Defined anew for the remaining list, since only the tolerance changes.
#define MV_CMP(f) \
    if (!Near(MvCtx.f, DBCtx.f, CTolRCM)) return false;
    MV_CTX_RCM(MV_CMP)
#undef MV_CMP
    if (MvCtx.ityp != DBCtx.ityp || !Near(MvCtx.irmax, DBCtx.irmax, CTolRCM) || !Near(MvCtx.dirdp, DBCtx.dirdp, CTolRCM))
        return false;
    const TCorr c = CorrOf(MvCtx);
    for (size_t k = 0; k < 4; ++k)
        if (!Near(c.re[k], DBCtx.recorr[k], CTolRCM) || !Near(c.im[k], DBCtx.imcorr[k], CTolRCM)) return false;
    return true;
}

// Yields an empty string while no SQL dialect object is set, so the caller must be ready for a
// missing statement. The configuration is named after the file without folder and extension:
// "data/ctx01.bin" becomes "ctx01".
std::string MakeContextStr(const std::string& NovaID, const std::string& Firmware, const std::string& FN,
                           const std::string&, bool FstCtx, const TMvDBCtxRec& DBCtx, const TMvTimeStamp& TS)
{
    if (!SQLSyntax) return {};
    TMvTimeStamp ts = TS;
    // Dating the first context back to 2000 places it before recordings made since then. Only the
    // UTC part of the copy is replaced; its other members keep the given time.
    if (FstCtx) ts.TSUTC = C2000UTC;
    return SQLSyntax->GetInsertConfig(ts, NovaID, std::string(CMvHWID[hwNova]), Firmware,
                                      std::filesystem::path(FN).stem().string(), DBCtx);
}

}  // namespace mv
