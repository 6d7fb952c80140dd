#include "MviClassFileExport.h"

#include "MvCodec.h"
#include "MvComtradeCfg.h"
#include "MvFileNames.h"
#include "MvFiles.h"
#include "MvGlobalInfo.h"
#include "MvNewFile.h"
#include "MvProcesses.h"
#include "MvTimeProgs.h"
#include "MvValueFormat.h"
#include "MviClassTransCalc.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <fmt/printf.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <stdexcept>
#include <unistd.h>

namespace mv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view CrLf = "\r\n";
// The COMTRADE file ends its data with this character and a line end.
constexpr char CEndOfFile = 26;
// ASCII data value of a sample that is no number; the channels declare the codes around it.
constexpr int64_t CComtradeMissing = 99999;
constexpr int64_t CComtradeMin = -99999;

// A file written through a large buffer; every failure raises std::runtime_error naming the file
// and the cause. A new file is renamed over the name by Close (a link standing there is replaced,
// never written through; a failure leaves what stood there as it was); files of a set are sealed
// one by one first and renamed together after (Seal, then Close). A continued file is appended to
// through the append door: what Close does not take whole is cut off again.
class TOutFile {
public:
    TOutFile(const std::string& fn, bool append) : FName(fn)
    {
        if (append) {
            FAppend.emplace(fn, 0666);
            if (!FAppend->Ok()) Fail(FAppend->ErrorCode(), FAppend->Error());
        } else {
            FNew.emplace(fn, 0666);
            if (!FNew->Ok()) Fail(FNew->ErrorCode(), FNew->Error());
        }
        FBuf.reserve(CBufSize);
    }
    TOutFile(const TOutFile&) = delete;
    TOutFile& operator=(const TOutFile&) = delete;

    void Write(std::string_view s)
    {
        if (FBuf.size() + s.size() > CBufSize) Flush();
        if (s.size() >= CBufSize)
            Put(s);
        else
            FBuf.append(s);
    }
    // The bytes of the regular file `fn` from its start up to `size` (an earlier part of this file).
    void CopyFrom(const std::string& fn, int from, int64_t size)
    {
        Flush();
        const int in = from >= 0 ? ::fcntl(from, F_DUPFD_CLOEXEC, 0) : -1;
        if (in < 0) {
            const int e = from >= 0 ? errno : ENOENT;
            Fail(e, fmt::format("Cannot read {}: {}", fn, std::strerror(e)));
        }
        std::string buf(CBufSize, '\0');
        int64_t at = 0;
        while (at < size) {
            const ssize_t n = ::pread(in, buf.data(), size_t(std::min<int64_t>(int64_t(buf.size()), size - at)), at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                const int e = n < 0 ? errno : EIO;
                ::close(in);
                Fail(e, fmt::format("Cannot read {}: {}", fn, std::strerror(e)));
            }
            Put(std::string_view(buf.data(), size_t(n)));
            at += n;
        }
        ::close(in);
    }
    // The new files of a set replace their names together (CommitTogether: a kill at any moment
    // leaves the old set or, once completed at the next use, the new one).
    static void CloseTogether(std::initializer_list<TOutFile*> files)
    {
        std::vector<TNewFile*> news;
        for (TOutFile* f : files) {
            f->Flush();
            if (f->FNew) news.push_back(&*f->FNew);
        }
        bool ok = true;
        switch (news.size()) {
        case 3: ok = CommitTogether({news[0], news[1], news[2]}); break;
        case 2: ok = CommitTogether({news[0], news[1]}); break;
        default: ok = news.empty() || CommitTogether({news[0]}); break;
        }
        for (TOutFile* f : files)
            if (!ok && f->FNew && f->FNew->ErrorCode() != 0) f->Fail(f->FNew->ErrorCode(), f->FNew->Error());
        if (!ok) throw std::runtime_error("Cannot write " + (*files.begin())->FName);
        for (TOutFile* f : files) f->FNew.reset();
    }
    void Close()
    {
        Flush();
        if (FAppend && !FAppend->Commit()) Fail(FAppend->ErrorCode(), FAppend->Error());
        if (FNew && !FNew->Commit()) Fail(FNew->ErrorCode(), FNew->Error());
    }

private:
    static constexpr size_t CBufSize = size_t(1) << 16;
    void Flush()
    {
        const std::string bytes = std::move(FBuf);
        FBuf.clear();
        FBuf.reserve(CBufSize);
        Put(bytes);
    }
    void Put(std::string_view s)
    {
        if (s.empty()) return;
        if (FAppend && !FAppend->Write(s)) Fail(FAppend->ErrorCode(), FAppend->Error());
        if (FNew && !FNew->Write(s)) Fail(FNew->ErrorCode(), FNew->Error());
    }
    [[noreturn]] void Fail(int err, const std::string& what) const
    {
        // the user's words only: the system's English text stays out of what the user is told
        throw std::runtime_error(err ? WriteFailureText(FName, err) : what);
    }
    std::string FName, FBuf;
    std::optional<TNewFile> FNew;
    std::optional<TAppendFile> FAppend;
};

// A text field of the configuration file: its lines are comma-separated with no quoting, so a
// comma in a name would shift every later field and a line break would end the line.
std::string CfgField(std::string s)
{
    for (char& c : s) {
        if (c == ',') c = ';';
        else if (static_cast<unsigned char>(c) < ' ') c = ' ';
    }
    return s;
}

// A re-trigger record continues the data file: its lines so far (without the end mark of the
// previous write, or a reader that stops at it would never see the appended samples), their
// length in bytes and their count.
struct TDatLines {
    int64_t Bytes = 0, Lines = 0;
};
// All that the file open at `fd` holds, read from its start.
bool ReadAllFromFd(int fd, std::string& out)
{
    out.clear();
    char buf[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buf, size_t(n));
        at += n;
    }
}

TDatLines ComtradeDatLines(int in)
{
    TDatLines r;
    if (in < 0) return r;
    struct stat st {};
    char tail[3] = {};
    if (::fstat(in, &st) != 0) return r;
    r.Bytes = st.st_size;
    if (st.st_size >= 3 && ::pread(in, tail, 3, st.st_size - 3) == 3 && tail[0] == CEndOfFile && tail[1] == '\r' &&
        tail[2] == '\n')
        r.Bytes -= 3;
    char buf[1 << 16];
    for (int64_t at = 0; at < r.Bytes;) {
        const ssize_t n = ::pread(in, buf, size_t(std::min<int64_t>(int64_t(sizeof buf), r.Bytes - at)), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        r.Lines += std::count(buf, buf + n, '\n');
        at += n;
    }
    return r;
}

bool FileExists(const std::string& fn)
{
    std::error_code ec;
    return fs::is_regular_file(fs::u8path(fn), ec);
}

// An item of a separated list: enclosed in double quotes (inner ones doubled) when it holds a
// blank or control character, the separator or a double quote.
std::string DelimitedItem(const std::string& s, char sepa)
{
    bool quote = false;
    for (unsigned char c : s)
        if (c <= ' ' || c == static_cast<unsigned char>(sepa) || c == '"') quote = true;
    if (!quote) return s;
    std::string r = "\"";
    for (char c : s) {
        r += c;
        if (c == '"') r += '"';
    }
    return r + '"';
}

std::string DelimitedText(const std::vector<std::string>& items, char sepa)
{
    std::string r;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) r += sepa;
        r += DelimitedItem(items[i], sepa);
    }
    return r;
}

// Circuit component and transformer factors of a COMTRADE channel by value group and phase.
struct TCircuit {
    int32_t Comp = 0;
    double Primary = 1, Secondary = 1;
};

// A transformer without a setup (0/0) would make a reader's conversion divide by zero: 1/1.
TCircuit ExportTransformer(int32_t comp, double pri, double sek)
{
    const bool set = std::isfinite(pri) && std::isfinite(sek) && pri > 0 && sek > 0;
    return set ? TCircuit{comp, pri, sek} : TCircuit{comp, 1, 1};
}

TCircuit CircuitOf(const TExportScale& S, const TBasicSetup& B)
{
    const int32_t ph = int32_t(S.Phase);
    if (S.Grp == valule && ph >= int32_t(phL1) && ph <= int32_t(phN))
        return ExportTransformer(ph + 4, B.UPri[size_t(ph - 1)], B.USek[size_t(ph - 1)]);
    if (S.Grp == valull && ph >= int32_t(ph12) && ph <= int32_t(ph31))
        return ExportTransformer(ph + 100, B.UPri[size_t(ph - 5)], B.USek[size_t(ph - 5)]);
    if (S.Grp == valil && ph >= int32_t(phL1) && ph <= int32_t(phN))
        return ExportTransformer(ph, B.IPri[size_t(ph - 1)], B.ISek[size_t(ph - 1)]);
    return {};
}

// Only a value that is no number is written as missing; any other stays within the declared
// codes, below the missing mark (Clipped tells when it had to be moved there).
int64_t ComtradeValue(double v, double a, double b, bool& Clipped)
{
    if (std::isnan(v)) return CComtradeMissing;
    const double q = std::nearbyint((v - b) / a); // halves to even
    if (std::isnan(q)) return CComtradeMissing;
    const double c = std::clamp(q, double(CComtradeMin), double(CComtradeMissing - 1));
    Clipped = c != q;
    return static_cast<int64_t>(c);
}

// "{:08d}": zeros after the sign up to eight characters, longer numbers whole.
void ComtradeAppendPadded(fmt::memory_buffer& out, int64_t v)
{
    const fmt::format_int f(v);
    const char* d = f.data();
    size_t n = f.size();
    if (v < 0) {
        out.push_back('-');
        ++d;
        --n;
    }
    for (size_t w = n + (v < 0 ? 1 : 0); w < 8; ++w) out.push_back('0');
    out.append(d, d + n);
}

} // namespace

TFileExport::TFileExport()
{
    FFS = FGlobal.FS;
    FFS.ShortDateFormat = "yyyy-mm-dd";
}

TFileExport::~TFileExport() = default;

bool TFileExport::SetExportFileName(const std::string& Fold, const std::string& StatID, const std::string& RepID,
                                    TDateTime DT, TFileExt fe, int32_t RepIdx, int32_t Struct, bool SubSec)
{
    const std::string full = GetExportFN(Fold, StatID, RepID, DT, fe, RepIdx, Struct, SubSec);
    const std::string folder = IncludeTrailingDelimiter(Fold);
    FFileName.clear();
    if (full.compare(0, folder.size(), folder) == 0)
        FFileName = SafeJoinDeviceName(Fold, full.substr(folder.size()));
    if (FFileName.empty()) {
        FErrMsg = fmt::format("Refused export file name for station '{}' in {}", StatID, Fold);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Converter parameter file and start

void TFileExport::SetPQDIFIniNam(const std::string& FN)
{
    FPQDIFIni = std::make_unique<TMvIniFile>(FN);
    FPQDIFIni->SetText("");
    FPQDIFIni->SetEncoding(TIniEncoding::Ansi);
    FPQDIFIni->WriteString("MAIN", "UPDATE", FGlobal.GetFileUpdate());
}

std::string TFileExport::GetPQDIFINiNam() const { return FPQDIFIni ? FPQDIFIni->FileName() : std::string(); }

void TFileExport::WritePQDIFStr(const std::string& Sect, const std::string& Ident, const std::string& Itm)
{
    if (FPQDIFIni) FPQDIFIni->WriteString(Sect, Ident, Itm);
}

void TFileExport::WriteRecABInfo(int32_t N, const TStringList& TrgLst, const std::string& Sect,
                                 const std::string& TSTrg, uint32_t Dura, float Depth, TKelvano Trans)
{
    if (!FPQDIFIni) return;
    FPQDIFIni->WriteString(Sect, fmt::sprintf("date%d", N), TSTrg);
    FPQDIFIni->WriteString(Sect, fmt::sprintf("trigger%d", N), DelimitedText(TrgLst.Items(), FCSVSepa));
    FPQDIFIni->WriteInteger(Sect, fmt::sprintf("duration%d", N), Dura);
    FPQDIFIni->WriteString(Sect, fmt::sprintf("depth%d", N), FloatToStr(Depth, FFS));
    FPQDIFIni->WriteString(Sect, fmt::sprintf("kelvano%d", N), TransDirection(Trans));
}

bool TFileExport::WriteParameter(const std::string& PQDFileName, const std::string& POFFileName, TDateTime DTStart,
                                 TDateTime DTStop)
{
    if (!FPQDIFIni) return false;
    TMvIniFile& ini = *FPQDIFIni;
    const std::string P = "PARAMETERS";
    ini.WriteString(P, GetStdFldNam(flStartDT), DateTimeToStr(DTStart, FFS));
    ini.WriteString(P, GetStdFldNam(flStopDT), DateTimeToStr(DTStop, FFS));
    ini.WriteString(P, GetGlobInfoNam(giSoftware), "Morvane " + FGlobal.ProgInfo);
    ini.WriteString(P, GetGlobInfoNam(giLanguage), GetLanguNam(FGlobal.FLangu));
    ini.WriteString(P, GetGlobInfoNam(giCompression), "1");
    ini.WriteString(P, "MappingDB", FGlobal.MappingFN);
    ini.WriteString(P, GetGlobInfoNam(giLogFile),
                    FSubDir[size_t(sdLog)] + GetOnlyFileName(PQDFileName) + GetFileExt(fiLog));
    ini.WriteString(P, GetGlobInfoNam(giTriggerMask), FGlobal.ProgIniDir + "TriggerMask" + GetFileExt(fiCSV));
    ini.WriteString(P, "PQD" + GetStdFldNam(flFileName), PQDFileName);
    ini.WriteString(P, "POF" + GetStdFldNam(flFileName), POFFileName);
    ini.WriteString(P, GetGlobInfoNam(giCSVSepa), std::string(1, FCSVSepa));
    ini.WriteString(P, GetGlobInfoNam(giDecimalSepa), std::string(1, FFS.DecimalSeparator));
    ini.WriteString(P, GetGlobInfoNam(giDateFormat), FFS.ShortDateFormat);
    ini.WriteString(P, GetGlobInfoNam(giTimeFormat), FFS.LongTimeFormat);
    ini.WriteInteger(P, GetGlobInfoNam(giDropCSV), 1);

    const std::string D = "DeviceInfo";
    const TBasicSetup& B = FDS.Basic;
    const auto num = [this](double v) { return FloatToStr(RoundHalfAway(v, 2), FFS); };
    ini.WriteString(D, GetGlobInfoNam(giFirmware), B.FFirmWare);
    ini.WriteString(D, GetGlobInfoNam(giSerialNo), B.FSerialNo);
    ini.WriteString(D, GetStdFldNam(flAddress), "");
    ini.WriteString(D, GetStdFldNam(flUC), num(FDS.GetUC()));
    ini.WriteString(D, GetStdFldNam(flFrequency), num(B.FFNom));
    ini.WriteString(D, GetStdFldNam(flINom), num(FDS.GetINom()));
    ini.WriteString(D, GetStdFldNam(flStatType), B.FMvHWID);
    ini.WriteString(D, GetStdFldNam(flStation), FStatID);
    ini.WriteString(D, GetStdFldNam(flPlant), FPlant);
    ini.WriteString(D, GetStdFldNam(flField), FField);
    ini.WriteString(D, GetStdFldNam(flDevice), FDevice);
    ini.WriteString(D, GetStdFldNam(flLtrSys), B.GetLSInfo());
    ini.WriteString(D, GetStdFldNam(flTimeZone), FDS.TmZoneToStr());
    ini.WriteInteger(D, GetStdFldNam(flLongi), 0);
    ini.WriteInteger(D, GetStdFldNam(flLati), 0);
    for (size_t n = 0; n < 4; ++n) {
        const TCircuit u = ExportTransformer(0, B.UPri[n], B.USek[n]), i = ExportTransformer(0, B.IPri[n], B.ISek[n]);
        ini.WriteString(D, fmt::sprintf("%s_%d", GetGlobInfoNam(giVoltageTransformer), n + 1),
                        FloatToStr(u.Primary / u.Secondary, FFS));
        ini.WriteString(D, fmt::sprintf("%s_%d", GetGlobInfoNam(giCurrentTransformer), n + 1),
                        FloatToStr(i.Primary / i.Secondary, FFS));
    }
    return ini.UpdateFile();
}

std::string TFileExport::StartPQDIFConverter(uint32_t& ExitCode)
{
    ExitCode = 0;
    const std::string ini = GetPQDIFINiNam();
    FPQDIFParam = fmt::sprintf("export \"%s\"", ini);
    if (FPQDIFExe.empty() && !FGlobal.MorvaneIni.empty())
        FPQDIFExe = TMvIniFile(FGlobal.MorvaneIni).ReadString("PROGRAM", CPQDIFConverter, "");
    if (FPQDIFExe.empty()) FPQDIFExe = FGlobal.ProgDir + std::string(CPQDIFConverter);
    std::error_code ec;
    const fs::path exe = fs::u8path(FPQDIFExe);
    if (FPQDIFExe.empty() || !exe.is_absolute())
        FErrMsg = fmt::sprintf("Der PQDIF-Konverter '%s' ist nicht mit vollständigem Pfad eingestellt!", FPQDIFExe);
    else if (!fs::is_regular_file(exe, ec) || ::access(FPQDIFExe.c_str(), X_OK) != 0)
        FErrMsg = fmt::sprintf("Die Datei '%s' wurde nicht gefunden!", FPQDIFExe);
    else {
        int32_t code = 0;
        const std::string err = ProgramStartArgs({FPQDIFExe, "export", ini}, {}, true, &code);
        if (err.empty() && code >= 0) {
            ExitCode = static_cast<uint32_t>(code);
            return {};
        }
        FErrMsg = err.empty() ? fmt::sprintf("Der PQDIF-Konverter '%s' wurde abgebrochen!", FPQDIFExe) : err;
        // A converter that died did not convert: the caller must not see exit code 0.
        if (err.empty()) ExitCode = UINT32_MAX;
    }
    return FErrMsg;
}

// ---------------------------------------------------------------------------------------------
// Texts

std::string TFileExport::ConvertTS(int64_t TS) const
{
    TDateCache cache;
    std::string s;
    AppendTS(s, TS, cache);
    return s;
}

void TFileExport::AppendTS(std::string& Out, int64_t TS, TDateCache& Cache) const
{
    const tmStamp_t ts = TMvTimeProgs::LinearToTS(TS);
    if (Cache.Soc != int64_t(ts.soc)) {
        Cache.Soc = ts.soc;
        // midnight keeps its time too: every row has the same columns
        Cache.Text = FormatDateTime(FFS.ShortDateFormat + " " + FFS.LongTimeFormat, UnixToDateTime(ts.soc), FFS);
    }
    Out += Cache.Text;
    Out += FCSVSepa;
    Out += fmt::format_int(ts.fracsec).str();
}

std::string TFileExport::CorrSectName(std::string_view ClsNam)
{
    if (ClsNam.size() < 2) return {};
    return std::string(ClsNam.substr(1, ClsNam.size() - 2));
}

// ---------------------------------------------------------------------------------------------
// Event list and text table

void TFileExport::EventToFile()
{
    TOutFile f(FFileName, FAppendMode && FileExists(FFileName));
    std::vector<std::string> head;
    for (TStdFld fl : {flID, flTime, flTSUTC, flStopDT, flStopTSUTC, flEvSym, flEvVal, flUC, flRecAB})
        head.push_back(GetStdFldNam(fl));
    std::string line;
    for (size_t i = 0; i < head.size(); ++i) line += (i ? std::string(1, FCSVSepa) : std::string()) + head[i];
    f.Write(line);
    f.Write(CrLf);
    const std::string s(1, FCSVSepa);
    for (size_t j = 0; j < FPQDIF_ITICLst.size(); ++j) {
        const TPQDIF_ITIC& e = FPQDIF_ITICLst[j];
        f.Write(Utf8ToAnsi(fmt::sprintf("%d%s%s%s%s%s%s%s%s%s%s", int(j + 1), s, ConvertTS(e.TSStart), s,
                                        ConvertTS(e.TSStop), s, e.EvSym, s, FloatToStr(e.EvVal, FFS), s,
                                        FloatToStr(e.evUC, FFS))));
        f.Write(CrLf);
        FTSMax = e.TSStop;
    }
    f.Close();
}

void TFileExport::TableToFile()
{
    if (!FOnScaleInfo || !FOnExportRow) throw std::runtime_error("Export without channel or row source");
    const std::string fn = ChangeFileExt(FFileName, ".CSV");
    const int32_t chn = std::max(FChnCnt, 0);
    std::vector<std::string> names;
    for (int32_t c = 0; c < chn; ++c) names.push_back(FOnScaleInfo(this, c).SymSQL);

    TOutFile f(fn, FAppendMode && FileExists(fn));
    const std::string s(1, FCSVSepa);
    f.Write(Utf8ToAnsi("ID" + s + "Time" + s + "NS" + s + DelimitedText(names, FCSVSepa)));
    f.Write(CrLf);
    FChnVal.assign(std::max<size_t>(size_t(chn), FChnSet.Count()), 0.0);
    std::string line;
    TDateCache dates;
    for (int32_t i = 0; i < FValCnt; ++i) {
        uint32_t bin = 0;
        int64_t ts = 0;
        FOnExportRow(this, i, FBinIdx, FChnSet, bin, ts, FChnVal);
        line.clear();
        line += fmt::format_int(i).c_str();
        line += FCSVSepa;
        AppendTS(line, ts, dates);
        for (int32_t c = 0; c < chn; ++c) {
            line += FCSVSepa;
            char num[CFloatCharsMax];
            line.append(num, FloatToChars(num, FChnVal[size_t(c)], FFS.DecimalSeparator));
        }
        line += CrLf;
        f.Write(line);
        FTSMax = ts;
    }
    f.Close();
}

// ---------------------------------------------------------------------------------------------
// COMTRADE

bool TFileExport::DataToFile(int32_t ReTrg)
{
    std::error_code ec;
    fs::path folder = fs::u8path(FFileName).parent_path();
    if (folder.empty()) folder = ".";
    if (FFileName.empty() || !fs::is_directory(folder, ec)) return false;
    if (FExportForm == expComtrade) return ComtradeToFile(ReTrg);
    TableToFile();
    return true;
}

bool TFileExport::ComtradeToFile(int32_t ReTrg)
{
    FErrMsg.clear();
    FClipMsg.clear();
    FClipped = 0;
    FBinDataLst.clear();
    try {
        // its completion of the folder's sets, its reading and its commit wait for another writer once
        const TFileSetUse use;
        if (!FOnScaleInfo || !FOnExportRow) throw std::runtime_error("Export without channel or row source");

        // Analogue channels in ascending channel order; Rank is the channel's place in the row.
        struct TAnaChn {
            size_t Rank;
            TExportScale S;
            double a, b;
        };
        std::vector<TAnaChn> ana;
        size_t rank = 0;
        for (uint8_t c : FChnSet) {
            if (int32_t(c) != FBinIdx) {
                TExportScale S = FOnScaleInfo(this, c);
                const float R = static_cast<float>(std::max(1.0, double(S.Max) - double(S.Min)));
                ana.push_back({rank, std::move(S), double(R) / 65535.0, 0.0});
                ana.back().b = ana.back().S.Min;
            }
            ++rank;
        }

        TBinChnList bins;
        if (FOnGetBinInfo) FOnGetBinInfo(this, bins);
        bool binWord = false, binList = false;
        if (FBinIdx >= 0)
            binWord = true;
        else if (!bins.empty() && FOnGetBinData) {
            FOnGetBinData(this, FTSStart, FTSStop, FStatID);
            binList = !FBinDataLst.empty();
        }
        const size_t D = (binWord || binList) ? bins.size() : 0;
        const size_t A = ana.size();

        FChnVal.assign(std::max<size_t>(size_t(std::max(FChnCnt, 0)), rank), 0.0);
        uint32_t binVal = 0;
        int64_t ts0 = FTSStart;
        if (FValCnt > 0) FOnExportRow(this, 0, FBinIdx, FChnSet, binVal, ts0, FChnVal);

        const std::string datName = ChangeFileExt(FFileName, ".DAT");
        const std::string cfgName = ChangeFileExt(FFileName, ".CFG");
        // A continued record is read and written again under one hold of its folder's sets: a
        // second continuation at the same time waits for this one and goes on after its lines (or
        // is refused, told), never replacing them by a record that lacks them.
        std::optional<TFileSetWrite> continuing;
        if (ReTrg > 0) {
            continuing.emplace(FFileName.substr(0, FFileName.rfind('/') + 1));
            if (!continuing->Ok()) throw EComtradeFileError(continuing->Error());
        }
        // a set an earlier export left half replaced (killed midway) is completed first
        CompleteFileSets(FFileName.substr(0, FFileName.rfind('/') + 1));
        const bool append = ReTrg > 0 && FileExists(datName);
        if (!append && FValCnt > 0) {
            // A fresh file: each channel's range is widened to the values written, so that every
            // finite value has a code.
            std::vector<double> lo(ana.size(), HUGE_VAL), hi(ana.size(), -HUGE_VAL);
            std::vector<double> vv(FChnVal.size(), 0.0);
            uint32_t bv = 0;
            for (int32_t i = 0; i < FValCnt; ++i) {
                int64_t ts = 0;
                if (i == 0)
                    vv = FChnVal;
                else
                    FOnExportRow(this, i, FBinIdx, FChnSet, bv, ts, vv);
                for (size_t n = 0; n < ana.size(); ++n) {
                    const double v = ana[n].Rank < vv.size() ? vv[ana[n].Rank] : NAN;
                    if (std::isfinite(v)) lo[n] = std::min(lo[n], v), hi[n] = std::max(hi[n], v);
                }
            }
            for (size_t n = 0; n < ana.size(); ++n) {
                TAnaChn& c = ana[n];
                if (lo[n] > hi[n]) continue;
                const double min = std::min(double(c.S.Min), lo[n]), max = std::max(double(c.S.Max), hi[n]);
                if (min == double(c.S.Min) && max == double(c.S.Max)) continue;
                // The range rounded up to a 32-bit float, as the declared ranges are.
                float R = static_cast<float>(std::max(1.0, max - min));
                if (double(R) < max - min) R = std::nextafter(R, HUGE_VALF);
                if (!std::isfinite(R)) R = std::numeric_limits<float>::max();
                c.a = double(R) / 65535.0;
                c.b = min;
            }
        }
        // An appended record goes on in the file's configuration.
        TCTAnalogList oldAna;
        TCTDigitalList oldDig;
        TLogLines oldLog;
        TCTInfo old;
        // The old record read whole: its configuration and data opened together while no writer of
        // the folder's sets is between its renames (one that comes after replaces them by new files,
        // never these); a record left half is told, never continued.
        const size_t slash = cfgName.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : cfgName.substr(0, slash + 1);
        std::optional<TFileSetOpen> oldSet;
        if (append) {
            oldSet.emplace(folder, std::vector<std::string>{cfgName.substr(slash + 1), datName.substr(datName.rfind('/') + 1)});
            if (!oldSet->Ok()) throw EComtradeFileError(oldSet->Error());
        }
        std::string oldCfgText;
        const bool oldCfg = append && oldSet->Fd(0) >= 0 && ReadAllFromFd(oldSet->Fd(0), oldCfgText) &&
                            AnalyseComtradeCFGText(cfgName, oldCfgText, oldAna, oldDig, oldLog, old);
        if (oldCfg && oldAna.size() == ana.size()) {
            // The lines already written keep their codes: the file's factors stay, and what falls
            // outside them is clipped and reported.
            for (size_t n = 0; n < ana.size(); ++n)
                if (std::isfinite(oldAna[n].a) && oldAna[n].a > 0 && std::isfinite(oldAna[n].B))
                    ana[n].a = oldAna[n].a, ana[n].b = oldAna[n].B;
        }
        // The configuration holds each factor only within the written number range; the codes
        // must be those a reader turns back with the factors it reads.
        for (auto& c : ana) c.a = PasStrValue(c.a), c.b = PasStrValue(c.b);
        FChnMul.clear();
        FChnOff.clear();
        for (const auto& a : ana) {
            FChnMul.push_back(a.a);
            FChnOff.push_back(a.b);
        }
        std::vector<int64_t> clipped(ana.size(), 0);
        const double rate = (FSampleRate > 0 && std::isfinite(FSampleRate)) ? FSampleRate : 100.0;
        // Times in a file count from its first sample: an appended record keeps the first
        // record's start and trigger, its time column goes on by its real distance from that
        // start, and its samples are numbered after the lines already there.
        int64_t offset = 0;
        int64_t fileStart = ts0, fileTrig = std::max(ts0, FTSTrig);
        TDatLines oldDat;
        if (append) {
            oldDat = ComtradeDatLines(oldSet->Fd(1));
            offset = oldDat.Lines;
            if (oldCfg) {
                fileStart = old.TS_start.TSLoc;
                fileTrig = old.TS_Trig.TSLoc;
            }
        }
        const int64_t startUs = ts0 >= fileStart ? (ts0 - fileStart + 500) / 1000 : -((fileStart - ts0 + 500) / 1000);

        // The three files replace the old set together: each is written whole and sealed beside its
        // name first, and only then are they renamed (a failure on the way leaves the old set as
        // it was, a continued record's lines included).
        TOutFile hdr(ChangeFileExt(FFileName, ".HDR"), false);
        hdr.Write("USER INFORMATION: ");
        hdr.Write(CrLf);
        hdr.Write(FGlobal.AppNam + " - " + FGlobal.ProgInfo);

        std::string cfg = fmt::sprintf("%s %s %s,%s,1999\r\n", CfgField(FStatID), CfgField(FPlant),
                                       CfgField(FField), CfgField(FStatID));
        cfg += fmt::sprintf("%d,%dA,%dD\r\n", A + D, A, D);
        for (size_t n = 0; n < A; ++n) {
            const TAnaChn& c = ana[n];
            const TCircuit cc = CircuitOf(c.S, FDS.Basic);
            cfg += fmt::sprintf("%d,%s,%s,%s,%s,%s,%s,%s,%d,%d,%s,%s,%s\r\n", n + 1, CfgField(c.S.SymSyno),
                                CPhaseComtrade[c.S.Phase], FltToPasStr(cc.Comp), CfgField(c.S.Unt), FltToPasStr(c.a),
                                FltToPasStr(c.b), FltToPasStr(0), -99999, 99999, FltToPasStr(cc.Primary),
                                FltToPasStr(cc.Secondary), "P");
        }
        for (size_t k = 0; k < D; ++k) cfg += fmt::sprintf("%d,%s,%s,%s,%s\r\n", k + 1, CfgField(bins[k].Name), "0", "0", "0");
        const double lf = std::isfinite(FDS.Basic.FFNom) && FDS.Basic.FFNom > 0 ? FDS.Basic.FFNom : CNomFrq[0];
        cfg += FltToPasStr(lf) + "\r\n";
        cfg += "1\r\n";
        cfg += fmt::sprintf("%s,%d\r\n", FltToPasStr(rate), offset + FValCnt);
        const auto stamp = [](int64_t v) {
            return TMvTimeProgs::NovaTS_to_StrMicSec(v, "dd'/'mm'/'yyyy,hh:nn:ss", TFormatSettings::Invariant());
        };
        cfg += stamp(fileStart) + "\r\n";
        cfg += stamp(fileTrig) + "\r\n";
        cfg += "ASCII\r\n1.0\r\n";
        TOutFile cfgFile(cfgName, false);
        cfgFile.Write(cfg);

        TOutFile dat(datName, false);
        if (append) dat.CopyFrom(datName, oldSet->Fd(1), oldDat.Bytes);
        fmt::memory_buffer line;
        size_t nextChange = 0;
        TUInt64BitSet current;
        if (binList) current = FBinDataLst[nextChange++].Bits;
        for (int32_t i = 0; i < FValCnt; ++i) {
            int64_t ts = ts0;
            if (i > 0) FOnExportRow(this, i, FBinIdx, FChnSet, binVal, ts, FChnVal);
            line.clear();
            const int64_t us = startUs + std::llround(double(i) * 1.0e6 / rate);
            ComtradeAppendPadded(line, offset + i + 1);
            line.push_back(',');
            ComtradeAppendPadded(line, us);
            for (size_t n = 0; n < ana.size(); ++n) {
                const TAnaChn& c = ana[n];
                bool clip = false;
                const fmt::format_int v(ComtradeValue(FChnVal[c.Rank], c.a, c.b, clip));
                line.push_back(',');
                line.append(v.data(), v.data() + v.size());
                clipped[n] += clip;
            }
            if (D > 0) {
                uint32_t word = binVal;
                if (binList) {
                    if (nextChange < FBinDataLst.size() && FBinDataLst[nextChange].TS <= ts)
                        current = FBinDataLst[nextChange++].Bits;
                    word = 0;
                    for (uint8_t b = 0; b < 32; ++b)
                        if (current.Contains(b)) word |= 1u << b;
                }
                for (size_t k = 0; k < D; ++k) {
                    const bool on = bins[k].Bit < 32 && ((word >> bins[k].Bit) & 1u);
                    line.push_back(',');
                    line.push_back(on ? '1' : '0');
                }
            }
            line.append(CrLf);
            dat.Write(std::string_view(line.data(), line.size()));
        }
        dat.Write(std::string_view(&CEndOfFile, 1));
        dat.Write(CrLf);
        // the data first: an old configuration read with new data still finds its own lines
        TOutFile::CloseTogether({&dat, &cfgFile, &hdr});
        for (size_t n = 0; n < ana.size(); ++n)
            if (clipped[n] > 0) {
                FClipped += clipped[n];
                if (!FClipMsg.empty()) FClipMsg += ", ";
                FClipMsg += fmt::format("{}: {}", ana[n].S.SymSyno, clipped[n]);
            }
        if (FClipped > 0)
            FClipMsg = fmt::format("{} samples beyond the channel range clipped ({})", FClipped, FClipMsg);
        return true;
    } catch (const std::exception& e) {
        FErrMsg = e.what();
        return false;
    }
}

} // namespace mv
