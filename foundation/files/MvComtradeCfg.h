// Reader of COMTRADE configuration files (.cfg, the comma-separated text form of the 1991,
// 1999 and 2013 revisions): analogue and binary channel lists and a header record, with the
// recording's data class from its sampling rate and each analogue channel's value group and
// phase from its unit and name.
#pragma once

#include "MvNovaStructEnums.h"
#include "MvNovaStructTime.h"
#include "MvSet.h"
#include "MvTblName.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

struct TCTAnalog {
    std::string Key;
    int32_t An = 0;
    std::string ph;    // at most 2 characters
    std::string Ch_ID; // at most 64
    std::string ccbm;  // at most 64
    std::string UU;    // at most 32
    double a = 1, B = 0, skew = 0;
    int32_t min = 0, Max = 0;
    double primary = 1, secondary = 1;
    bool PS = false;
    double My_Fac = 1;
    TGridPhase My_Phase = phNone;
    TMvValGrp My_Grp = valunknown;
};

struct TCTDigital {
    std::string Key;
    int32_t DN = 0; // channel number - 1
    std::string Ch_ID, ph, ccbm;
    bool y = false; // normal state 1
};

using TChannelIdxSet = TSet<uint8_t, 256>;

struct TCTInfo {
    std::string ChnID;
    std::string AnaChain; // keys of the analogue channels joined by ";"
    std::string BinChain; // keys of the binary channels joined by ";"
    std::string ErrId;    // the key that made reading fail
    std::string FN;
    std::string station_name, rec_dev_id;
    int32_t rev_year = 0;
    int32_t ch = 0, cha = 0, chd = 0;
    double lf = 0;
    int32_t nrates = 0;
    double samp = 0;
    int32_t endsamp = 0;
    TMvTimeStamp TS_start{}, TS_Trig{};
    double timemult = 0;
    TDataClass Cls = mv_Dum;
    TMvRecTyp RecTyp = reNone;
    TMvValGrpSet VGSet;
    std::array<TChannelIdxSet, 2> VoltSet; // [0]: valule channels, [1]: valull channels
    bool ft = false;                      // ASCII data file
};

using TCTAnalogList = std::vector<TCTAnalog>;
using TCTDigitalList = std::vector<TCTDigital>;
using TLogLines = std::vector<std::string>;

// A configuration file that cannot be read.
class EComtradeFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the configuration file `fileName`; channels are appended to the lists, log lines to
// `log`. False for fewer than 10 lines or a key collision (`ErrId` set). An unreadable file
// raises EComtradeFileError.
bool AnalyseComtradeCFG(const std::string& fileName, TCTAnalogList& ana, TCTDigitalList& dig, TLogLines& log,
                        TCTInfo& info);

// The same on the file's bytes (UTF-8, or ISO 8859-1 / Windows-1252); `fileName` only fills `FN`.
bool AnalyseComtradeCFGText(std::string_view fileName, std::string_view bytes, TCTAnalogList& ana,
                            TCTDigitalList& dig, TLogLines& log, TCTInfo& info);

} // namespace mv
