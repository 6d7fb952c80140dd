// Export of measured data held by a graph or a recorder read-out into files other tools read:
// a COMTRADE record (configuration, data and header file, ASCII form of the 1999 revision), a
// separated text table (CSV, Excel and PQDIF input), a text list of events, and the parameter
// file of the outside PQDIF converter, which it starts and waits for. The data are pulled from
// the owner through callbacks: one per channel description, one per row.
#pragma once

#include "MvDateTime.h"
#include "MvEnumNames.h"
#include "MvFormatSettings.h"
#include "MvIniFile.h"
#include "MvNovaStructEnums.h"
#include "MvSet.h"
#include "MvStrLists.h"
#include "MvTblName.h"
#include "MviClassRecords.h"
#include "SysFktsTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// File name (without extension) of the outside PQDIF converter.
inline constexpr std::string_view CPQDIFConverter = "PQDIFConverter";

// Description of one channel.
struct TExportScale {
    std::string SymSQL;  // column name
    std::string SymSyno; // display name
    std::string Unt;
    float Min = 0, Max = 0;
    TMvValGrp Grp = valunknown;
    TGridPhase Phase = phNone;
};

// One event of the event list.
struct TPQDIF_ITIC {
    int64_t TSStart = 0, TSStop = 0;
    std::string EvSym;
    float EvVal = 0, evUC = 0;
    bool RecAB = false;
};

// One recorder record.
struct TPQDIF_RecAB {
    int64_t TSTrg = 0;
    std::string EvSym, TblNam;
    int32_t RecID = 0;
    TMvRecTyp RecTyp = reNone;
    uint32_t SampleRate = 0, Dura = 0;
    float Depth = 0;
    std::string Direct;
    TKelvano Trans = trUnDef;
};

// One change of the binary inputs.
struct TBinData {
    int64_t TS = 0;
    TUInt64BitSet Bits;
};

// A binary input: its name and its bit number.
struct TBinChn {
    std::string Name;
    uint32_t Bit = 0;
};
using TBinChnList = std::vector<TBinChn>;

using TExportChnSet = TByteSet;

class TFileExport;
using TGetExportScale = std::function<TExportScale(TFileExport* Sen, int32_t Idx)>;
// Fills VV[0..] with the row's values of the channels in ChnSet in ascending channel order (VV
// is long enough), TS with the row's time stamp and, when BinIdx >= 0, BinVal with the bit word
// of the binary channel BinIdx.
using TGetExportRow = std::function<void(TFileExport* Sen, int32_t Idx, int8_t BinIdx, const TExportChnSet& ChnSet,
                                         uint32_t& BinVal, int64_t& TS, std::vector<double>& VV)>;
// Fills the names of the binary inputs with their bit numbers; returns their count.
using TGetBinInfo = std::function<int32_t(TFileExport* Sen, TBinChnList& BinChn)>;
// Fills Sen->FBinDataLst with the binary changes of station Stat between the two stamps.
using TGetEvtByStat =
    std::function<void(TFileExport* Sen, int64_t TSMin, int64_t TSMax, const std::string& Stat)>;

class TFileExport {
public:
    TFileExport();
    virtual ~TFileExport();
    TFileExport(const TFileExport&) = delete;
    TFileExport& operator=(const TFileExport&) = delete;

    TGetExportScale FOnScaleInfo;
    TGetExportRow FOnExportRow;
    TGetBinInfo FOnGetBinInfo; // optional
    TGetEvtByStat FOnGetBinData; // optional
    std::vector<double> FChnVal, FChnMul, FChnOff;
    int8_t FBinIdx = -1;
    int32_t FValCnt = 0;
    int32_t FChnCnt = 0;
    TExportChnSet FChnSet;
    std::unique_ptr<TMvIniFile> FPQDIFIni;
    TExportFormat FExportForm = expPQDif;
    std::vector<TBinData> FBinDataLst;
    TFormatSettings FFS;
    char FCSVSepa = ';';
    bool FAppendMode = false;
    std::string FStatID, FFirmware, FLocation, FPlant, FField, FDevice;
    std::string FErrMsg;
    // COMTRADE: samples that fell outside the codes of a channel whose factor had to stay (an
    // appended record keeps the file's factors), and the text naming them; 0 and empty otherwise.
    int64_t FClipped = 0;
    std::string FClipMsg;
    std::string FFileName;
    TMvRecTyp FRecTyp = reNone;
    uint32_t FRecDura = 0;
    TKelvano FRecTrans = trUnDef;
    double FRecDepth = 0, FSampleRate = 0;
    int64_t FTSStart = 0, FTSStop = 0, FTSTrig = 0;
    TDevSetup FDS;
    TTblNameInfo FTblInfo;
    int64_t FTSMax = 0;
    // The converter and its parameter text. Left empty, the start takes the absolute path of
    // the setting CPQDIFConverter (section "PROGRAM" of the program's INI file), else the
    // program folder's converter.
    std::string FPQDIFExe;
    std::string FPQDIFParam;
    std::vector<TPQDIF_ITIC> FPQDIF_ITICLst;
    std::vector<TPQDIF_RecAB> FPQDIF_RecABLst;

    char DeciSepa() const { return FFS.DecimalSeparator; }
    void SetDeciSepa(char c) { FFS.DecimalSeparator = c; }
    void SetExportForm(TExportFormat Val) { FExportForm = Val; }

    // The target file in `Fold`, named as GetExportFN names export files. A station or report
    // text that would put the file elsewhere (a separator, "..", a control character) is
    // refused: false, FFileName empty and FErrMsg set.
    bool SetExportFileName(const std::string& Fold, const std::string& StatID, const std::string& RepID,
                           TDateTime DT, TFileExt fe, int32_t RepIdx, int32_t Struct, bool SubSec);

    void SetPQDIFIniNam(const std::string& FN);
    std::string GetPQDIFINiNam() const;
    void WritePQDIFStr(const std::string& Sect, const std::string& Ident, const std::string& Itm);
    void WriteRecABInfo(int32_t N, const TStringList& TrgLst, const std::string& Sect, const std::string& TSTrg,
                        uint32_t Dura, float Depth, TKelvano Trans);
    // Writes the parameter sections and saves the file; false when it cannot be saved.
    bool WriteParameter(const std::string& PQDFileName, const std::string& POFFileName, TDateTime DTStart,
                        TDateTime DTStop);
    // Starts the converter from an argument list (never a shell) on the parameter file and waits
    // for it. Empty on a start; else the message why it could not start (also in FErrMsg), with
    // ExitCode 0, or UINT32_MAX when the converter was ended by a signal.
    std::string StartPQDIFConverter(uint32_t& ExitCode);

    std::string ConvertTS(int64_t TS) const;
    static std::string CorrSectName(std::string_view ClsNam);

    // The event list; input and output errors raise std::runtime_error.
    void EventToFile();
    // COMTRADE files for expComtrade, the text table otherwise. False when the folder of
    // FFileName is missing, or (COMTRADE) writing failed with FErrMsg set; the text table
    // raises std::runtime_error on input and output errors.
    bool DataToFile(int32_t ReTrg);

private:
    // The date-time text of the last second converted: rows of one second share it.
    struct TDateCache {
        int64_t Soc = -1;
        std::string Text;
    };
    void AppendTS(std::string& Out, int64_t TS, TDateCache& Cache) const;
    bool ComtradeToFile(int32_t ReTrg);
    void TableToFile();
};

} // namespace mv
