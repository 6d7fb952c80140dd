// Recorders A, B and S with an export: every record, or the growing re-trigger sequence, also
// goes to an export file (COMTRADE, CSV, Excel text or PQDIF input).
#include "MviClassRecEvt.h"

#include "MvSettingStr.h"
#include "MvTimeProgs.h"

#include <algorithm>
#include <bit>
#include <fmt/printf.h>
#include <stdexcept>

namespace mv {

TMviValRecAB_Export::~TMviValRecAB_Export() = default;

// Frm is clamped to the known formats, so a number out of range picks the first or last one. Until
// this has been called there is no exporter, and GetSQLInsertTable only does the base class's
// work.
void TMviValRecAB_Export::SetExportDir(const std::string& Dir, int32_t Frm)
{
    FFileExport = std::make_unique<TFileExport>();
    FFileExport->SetExportForm(TExportFormat(std::clamp<int32_t>(Frm, 0, EnumCount<TExportFormat> - 1)));
    FExportDir = Dir;
}

// The base class builds its file first, and its name is returned whether or not the export
// succeeds; a failed export is only logged. The exporter then gets the callbacks, the file name
// and the description of the record before DataToFile, which needs them to pull scales and rows
// from this object.
std::string TMviValRecAB_Export::GetSQLInsertTable()
{
    const std::string fn = TMviValRecAB::GetSQLInsertTable();
    if (!FFileExport || FRecABCVal.empty()) return fn;
    TFileExport& fe = *FFileExport;
    fe.FOnScaleInfo = [this](TFileExport* s, int32_t i) { return ExportScale(s, i); };
    fe.FOnExportRow = [this](TFileExport* s, int32_t i, int8_t b, const TExportChnSet& set, uint32_t& bin, int64_t& ts,
                             std::vector<double>& vv) { ExportRow(s, i, b, set, bin, ts, vv); };
    fe.FOnGetBinInfo = [this](TFileExport* s, TBinChnList& l) { return GetBinInfo(s, l); };
    fe.FOnGetBinData = [this](TFileExport* s, int64_t a, int64_t b, const std::string& st) { GetBinData(s, a, b, st); };
    if (!fe.SetExportFileName(FExportDir, FMvRecSpeci.Short, FullStatName(),
                              TMvTimeProgs::NovaTS_to_DateTime(FReTrgTS.TSLoc), fiDAT, -1, 0, true)) {
        Log(fmt::sprintf("%s: %s: no export >%s<", "ERROR", StatClsName(), fe.FErrMsg));
        return fn;
    }
    fe.FStatID = FullStatName();
    fe.FPlant = FPlant;
    fe.FField = FField;
    fe.FDevice = FBusbar;
    fe.FSampleRate = GetSampleRate();
    fe.FTSTrig = FMviKTmStamp.TSLoc;
    fe.FValCnt = int32_t(FSampleNum);
    fe.FChnCnt = int32_t(FRecABCVal.size());
    fe.FChnSet = TExportChnSet();
    // The set holds 8-bit channel numbers, so the loop stops at 256; channel 256 would otherwise
    // wrap to 0.
    for (size_t c = 0; c < FRecABCVal.size() && c < 256; ++c) fe.FChnSet.Include(uint8_t(c));
    // The index has to fit an int8_t: 127 is the highest channel passed on, and anything outside 0
    // to 127 becomes -1, meaning no binary channel.
    fe.FBinIdx = FBinChnIdx >= 0 && FBinChnIdx <= 127 ? int8_t(FBinChnIdx) : int8_t(-1);
    try {
        if (!fe.DataToFile(FReTrgLen))
            Log(fmt::sprintf("%s: %s: export not written >%s< %s", "ERROR", StatClsName(), fe.FFileName, fe.FErrMsg));
        else if (fe.FClipped > 0)
            Log(fmt::sprintf("%s: %s: export >%s< %s", "WARNING", StatClsName(), fe.FFileName, fe.FClipMsg));
    } catch (const std::exception& e) {
        Log(fmt::sprintf("%s: %s: export not written >%s< %s", "ERROR", StatClsName(), fe.FFileName, e.what()));
    }
    return fn;
}

// Ind counts from 0, while UnitAt and SymbAt are asked from 1. The A recorders get a range
// symmetrical about zero, the others start at zero: with FUC[1] = 230 that is -460 to 460 or 0 to
// 460.
TExportScale TMviValRecAB_Export::ExportScale(TFileExport*, int32_t Ind)
{
    TExportScale r;
    const double uc = FUC[1];
    r.Max = float(2 * uc);
    r.Min = (FMvCls == mv_RecA_1 || FMvCls == mv_RecA_2) ? float(-2 * uc) : 0.0f;
    r.Unt = UnitAt(Ind + 1);
    r.SymSQL = r.SymSyno = SymbAt(Ind + 1);
    return r;
}

// Every channel of the set has its place in VV, the binary one too: both exports index the
// values by the channel's position in the set.
void TMviValRecAB_Export::ExportRow(TFileExport*, int32_t Idx, int8_t, const TExportChnSet& ChnSet, uint32_t& BinVal,
                                    int64_t& TS, std::vector<double>& VV)
{
    TS = SampleStamp(Idx).TSLoc;
    // The stamp is already set here, so a row outside the samples still has its time while VV and
    // BinVal stay as the caller passed them. Only channel 0 is measured, so the other channels
    // must be at least as long.
    if (Idx < 0 || FRecABCVal.empty() || size_t(Idx) >= FRecABCVal[0].size()) return;
    size_t k = 0;
    for (uint8_t c : ChnSet) {
        if (size_t(c) >= FRecABCVal.size() || k >= VV.size()) break;
        if (int32_t(c) == FBinChnIdx) {
            BinVal = BinWord(int32_t(c), Idx);
            VV[k++] = double(BinVal);
        } else {
            VV[k++] = FRecABCVal[c][size_t(Idx)];
        }
    }
}

int32_t TMviValRecAB_Export::GetBinInfo(TFileExport*, TBinChnList& BinChn)
{
    std::string s = FBinChnNam;
    uint32_t bit = 0;
    // Works on a copy, because ExtractToChar takes the names off the front until nothing is left.
    // The position of a name is its bit number: the first gets bit 0, the third bit 2.
    while (!s.empty()) {
        BinChn.push_back({ExtractToChar(s, CSepa), bit++});
    }
    return int32_t(BinChn.size());
}

} // namespace mv
