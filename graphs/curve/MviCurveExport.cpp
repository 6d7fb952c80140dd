// The exports of a time axis: rows, quantiles or class frequencies and the spectra as clipboard
// text, and files through the file exporter with the PQDIF parameter file and converter.
#include "MviCurveAxis.h"

#include "MvDisplayText.h"
#include "MvEnumNames.h"
#include "MvTimeProgs.h"
#include "MviClassRecEvt.h"
#include "MyItemList.h"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>

namespace mv {

namespace mv_curveexport_detail {
std::string GeneralFloat(double v) { return FloatToStr(v, UserFormatSettings()); }
std::string WithExt(const std::string& fn, const char* ext)
{
    return std::filesystem::path(fn).replace_extension(ext).string();
}
} // namespace mv_curveexport_detail

std::vector<std::string> TXAxis::DataToLines() const
{
    using namespace mv_curveexport_detail;
    std::vector<std::string> L;
    auto caption = [&](const std::string& title) {
        L.push_back(title);
        L.push_back(fmt::format("{}\t{}\t{}\t{}", FTblInf.IDFull, FPlant, FField, FDevice));
    };
    if (FDispMode == dmQuantile) {
        caption("Quantile");
        if (FMainCrv) FMainCrv->QuantileToClip(L);
        return L;
    }
    if (FDispMode == dmFrequency) {
        caption("Häufigkeiten");
        if (FMainCrv) FMainCrv->FrequencyToClip(L);
        return L;
    }
    caption("Data");
    const bool sub = FTmNorm.ShowSS();
    std::string h = GetStdFldNam(flTime);
    if (sub) h += " [µs]";
    for (int c = 0; c < GetCurveCnt(); ++c)
        h += fmt::format("\t{} [{}]", Curve(c)->FNorm.SymSyno, Curve(c)->FNorm.Scale.Unt);
    L.push_back(h);
    for (int i = 0; i < Count(); ++i) {
        std::string s = sub ? "'" + TMvTimeProgs::NovaTS_to_StrMicSec(RowTS(i)) + "'"
                            : TMvTimeProgs::NovaTS_to_Str(RowTS(i));
        for (int c = 0; c < GetCurveCnt(); ++c) s += "\t" + GeneralFloat(double(Val(i, c)));
        L.push_back(std::move(s));
    }
    return L;
}

void TXAxis::DataToClip() const
{
    TClipLst cl;
    for (auto& s : DataToLines()) cl.Add(std::move(s));
    cl.CopyToClip();
}

std::vector<std::string> TXAxis::FFTDataToLines()
{
    using namespace mv_curveexport_detail;
    std::vector<std::string> L;
    const TFFTList& f = FFFTLst;
    if (f.Count() == 0) return L;
    const bool magni = f.FfftSclRec.ShowMagni;
    std::string h = GetTriggerAsTxt() + "\r\n" + "Frequenz [Hz]";
    for (int n = 0; n < f.Count(); ++n) {
        const std::string& s = f.Items(n)->FfftSym;
        h += magni ? fmt::format("\t{}_magni\t{}_angle", s, s) : fmt::format("\t{}_real\t{}_imagi", s, s);
    }
    static constexpr std::array<const char*, 4> phName = {"1", "2", "3", "0"};
    for (const char* p : phName) h += fmt::format("\tS{} [VA]\tP{} [W]\tQ{} [Var]", p, p, p);
    h += "\tP [total]\tQ [total]";
    const double pi = std::acos(-1.0);
    const size_t lines = f.Items(0)->FfftOutLst.size();
    for (size_t k = 0; k < lines; ++k) {
        // Line k of the visible band is line IdxFirst + k of the whole spectrum.
        std::string s = GeneralFloat(f.LineFreq(f.FfftSclRec.IdxFirst + int32_t(k)));
        std::array<std::array<TPolar, 4>, 2> uiPh{};
        std::array<std::array<bool, 4>, 2> have{};
        for (int n = 0; n < f.Count(); ++n) {
            const TFFTListVals& e = *f.Items(n);
            const TComplex v = k < e.FfftOutLst.size() ? f.SpecNormalize(e.FfftOutLst[k].Cmp) : TComplex{};
            const double m = TFFTList::Magnitude(v), a = TFFTList::Angle(v);
            if (magni)
                s += "\t" + FltToStrShrt(m, ap2) + "\t" + FltToStrShrt(a * 180 / pi, ap2);
            else
                s += "\t" + FltToStrShrt(v.Real, ap2) + "\t" + FltToStrShrt(v.Imag, ap2);
            int slot = -1;
            if (e.FfftPhs >= phL1 && e.FfftPhs <= phL3) slot = e.FfftPhs - phL1;
            if (e.FfftPhs == phN) slot = 3;
            if (slot >= 0) {
                uiPh[e.FfftVC][size_t(slot)] = {m, a};
                have[e.FfftVC][size_t(slot)] = true;
            }
        }
        double pSum = 0, qSum = 0;
        static constexpr std::array<TGridPhase, 4> phs = {phL1, phL2, phL3, phN};
        for (size_t p = 0; p < 4; ++p) {
            if (f.FPHVoltSet.Contains(phs[p]) && f.FPHCurrSet.Contains(phs[p])) {
                const double phi = uiPh[vcVolt][p].Angle - uiPh[vcCurr][p].Angle;
                const double S = uiPh[vcVolt][p].Magni * uiPh[vcCurr][p].Magni;
                const double P = S * std::cos(phi), Q = S * std::sin(phi);
                s += "\t" + FltToStrShrt(S, ap2) + "\t" + FltToStrShrt(P, ap2) + "\t" + FltToStrShrt(Q, ap2);
                if (p < 3) pSum += P, qSum += Q;
            } else {
                s += "\tn.a.\tn.a.\tn.a.";
            }
        }
        s += "\t" + FltToStrShrt(pSum, ap2) + "\t" + FltToStrShrt(qSum, ap2);
        L.push_back(std::move(s));
    }
    L.insert(L.begin(), h);
    return L;
}

void TXAxis::FFTDataToClip()
{
    TClipLst cl;
    for (auto& s : FFTDataToLines()) cl.Add(std::move(s));
    cl.CopyToClip();
}

std::string TXAxis::DefaultFileName() const
{
    // The time text alone would name every axis's file alike: the station and the record type lead.
    if (FTSTrg >= FTSVisMin && FTSTrg <= FTSVisMax && FTSTrg != 0) {
        const std::string& rt = CMvRecSpeci[FRecTyp].Short;
        return fmt::format("{}_{}_{}", FTblInf.IDFullBB, rt, TMvTimeProgs::FileNameDatTim(0, FTSTrg, true, true));
    }
    return fmt::format("{}_{}", FTblInf.IDFullBB, TMvTimeProgs::FileNameDatTim(0, FTSVisMin, false, true));
}

TExportScale TXAxis::ExportScale(int c) const
{
    const TCrvItm* it = Curve(c);
    if (!it) return {};
    const TNormRec& n = it->FNorm;
    return TExportScale{n.SymSQL, n.SymSyno, n.Scale.Unt, n.Scale.MinMax.MinVV, n.Scale.MinMax.MaxVV,
                        n.Scale.ValGrp, n.Phase};
}

void TXAxis::ExportRow(int Row, int8_t BinIdx, const TExportChnSet& Set, uint32_t& Bin, int64_t& TS,
                       std::vector<double>& VV) const
{
    if (Row < 0 || Row >= Count()) throw std::out_of_range("ExportRow: row out of range");
    TS = RowTS(Row);
    if (BinIdx >= 0) {
        const double b = std::round(double(Val(Row, BinIdx)));
        if (!(b >= 0 && b <= 4294967295.0)) throw std::out_of_range("ExportRow: binary value out of range");
        Bin = uint32_t(b);
    }
    size_t k = 0;
    for (int p = 0; p < 256; ++p) {
        if (!Set.Test(size_t(p))) continue;
        if (p >= GetCurveCnt() || k >= VV.size()) throw std::out_of_range("ExportRow: value position out of range");
        VV[k++] = Val(Row, p);
    }
}

int32_t TXAxis::GetBinInfo(TBinChnList& L) const
{
    for (int k = 0; k < FMsgSetupLst.Count(); ++k) {
        const TMsgSetup* m = FMsgSetupLst.Items(k);
        if (m->InUse) L.push_back(TBinChn{m->sym, uint32_t(k)});
    }
    return int32_t(L.size());
}

void TXAxis::GetBinData(TFileExport* Sen)
{
    if (!FGlobal.MessageFile || !FOnGetMvMessage || !Sen) return;
    FBinRecLst.clear();
    Sen->FBinDataLst.clear();
    FOnGetMvMessage(this, FTSVisMin, FTSVisMax, FTblInf.IDFull);
    for (const TBinRec& b : FBinRecLst) {
        TBinData d;
        d.TS = b.TS;
        for (uint8_t i = 0; i < 64; ++i)
            if ((b.Bin >> i) & 1u) d.Bits.Set(i, true);
        Sen->FBinDataLst.push_back(d);
    }
}

bool TXAxis::DataToFile(const std::string& FN, TExportFormat Fmt, const std::string& StatID, const std::string&,
                        uint32_t& ExitCode)
{
    using namespace mv_curveexport_detail;
    ExitCode = 0;
    TFileExport ex;
    ex.FOnScaleInfo = [this](TFileExport*, int32_t c) { return ExportScale(c); };
    ex.FOnExportRow = [this](TFileExport*, int32_t r, int8_t b, const TExportChnSet& s, uint32_t& bin, int64_t& ts,
                             std::vector<double>& vv) { ExportRow(r, b, s, bin, ts, vv); };
    ex.FOnGetBinInfo = [this](TFileExport*, TBinChnList& l) { return GetBinInfo(l); };
    ex.FOnGetBinData = [this](TFileExport* s, int64_t, int64_t, const std::string&) { GetBinData(s); };
    ex.SetExportForm(Fmt);
    ex.FFileName = FN;
    ex.FStatID = StatID;
    ex.FLocation = "UNKNOWN";
    ex.FFirmware = GetVirtuVerNam(FTblInf.VV);
    ex.FPlant = FPlant, ex.FField = FField, ex.FDevice = FDevice;
    if (Fmt == expExcel) {
        ex.SetDeciSepa(UserFormatSettings().DecimalSeparator);
        ex.FCSVSepa = ';';
    }
    ex.FSampleRate = FSampleRate;
    ex.FTSStart = FTSVisMin, ex.FTSStop = FTSVisMax, ex.FTSTrig = FTSTrg;
    ex.FValCnt = Count();
    ex.FChnCnt = GetShownCrvCnt();
    ex.FChnSet = GetShownCrvSet();
    ex.FBinIdx = -1;
    for (int c = 0; c < std::min(GetCurveCnt(), 128); ++c)
        if (GetYAxiScale(c) == scBin) {
            ex.FBinIdx = int8_t(c);
            break;
        }
    ex.FTblInfo = FTblInf;
    ex.FDS = FDS;
    ex.FRecTyp = FRecTyp;
    bool ok = false;
    try {
        ok = ex.DataToFile(0);
    } catch (const std::exception& e) {
        FLastErr = e.what();
        return false;
    }
    if (!ok) FLastErr = ex.FErrMsg;
    if (Fmt == expPQDif || Fmt == expCSV) {
        const std::string sect = TFileExport::CorrSectName(CMvClsID[FTblInf.Cls]);
        ex.SetPQDIFIniNam(WithExt(FN, ".INI"));
        ex.WritePQDIFStr("MAIN", "TIME", ex.ConvertTS(ex.FTSStart));
        ex.WritePQDIFStr(sect, "path1", WithExt(FN, ".CSV"));
        const TDataClass cl = FTblInf.Cls;
        if (cl == mv_RecA_1 || cl == mv_RecB_1 || cl == mv_RecA_2 || cl == mv_RecB_2) {
            std::vector<std::string> trg;
            GetNovaTrgLst(trg, FTrgSym, FTblInf.HW == hwNova);
            TStringList tl;
            for (auto& t : trg) tl.Add(t);
            ex.WriteRecABInfo(1, tl, sect, TMvTimeProgs::NovaTS_to_StrNanSec(FTSTrg), FTransCalc.GetDura(),
                              float(FTransCalc.GetDepth()), FTransCalc.FTransRes);
        } else {
            ex.WritePQDIFStr(sect, "date1", TMvTimeProgs::NovaTS_to_Str(FTSTrg));
        }
        const TDateTime now = NowUTC();
        if (!ex.WriteParameter(FN, "", now, now)) ok = false;
    }
    if (Fmt == expPQDif) {
        const std::string msg = ex.StartPQDIFConverter(ExitCode);
        if (!msg.empty()) FLastErr = msg, ok = false;
        ok = ok && ExitCode == 0;
    }
    return ok;
}

} // namespace mv
