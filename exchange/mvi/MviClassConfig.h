// Per station of an older device: when to ask for the station handle, the context items to read
// again after a changed handle, one context record per bus bar, the comparison with the stored
// records, and the station's binary-channel names as statements for the message setup. Builds
// command and SQL texts and analyses answers; the owner sends and runs them.
#pragma once

#include "MviClassRecords.h"

#include "MvDateTime.h"
#include "MvNovaStructEnums.h"
#include "SQLunit.h"

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace mv {

MV_ENUM(TConfStatus, uint8_t, coIdle, coGetHdl, coGetData);
// Indexed by TConfStatus, so the texts keep the order of the enum; a missing entry would still
// compile and show as empty text.
inline constexpr std::array<std::string_view, EnumCount<TConfStatus>> CConfStatus = {"IDLE", "GETHDL", "GETDATA"};

// Driven entirely by repeated calls from its owner, with no timer of its own. No member guards
// against concurrent calls, so one caller at a time has to work with an object.
class TMviConfig {
public:
    explicit TMviConfig(const TMvVerNum& FW);

    // --- the owner's cycle
    bool GetRefresh();
    std::string GetHdlCmd();
    void SetMvStatHdl(uint16_t Val);
    void AddCtxItm(TMorvaneCtx Ctx, std::string_view Cmd);
    bool GetCtxItem(std::string& Cmd, TMorvaneCtx& Ctx);
    bool SetCtxVal(const std::string& Answer, bool& Done, std::string& ErrTxt);
    void CtxFromStr(TMorvaneCtx Ctx, const std::string& Value);
    bool IsCtxEqual(const TMvDBCtxRec& Rec, TMvBusBar BB);
    // Empties only the awaited set; contexts already queued stay there and are still asked for.
    void ReSetCtxSet() { FCtxSollSet.Clear(); }
    void IncSyntaxErr() { ++FConfSyntaxErr; }

    // --- binary channels and the database
    std::string SetSQLBinChn(const std::string& Names);
    std::string GetSQLBinChnNames() const;
    void SetSQLMaxValues(const std::string& Itm);

    // --- names
    std::string FullStatName() const;
    std::string GetCtxBusBarID(TMvBusBar BB) const;
    std::string GetHWID() const;
    // BusBarCount follows from this, and with it the number of lines CtxFromStr takes from an
    // answer.
    TMvBusBar GetHighBB() const { return FFWNum.HW == hwMvUU ? ltg2 : ltg1; }
    int32_t BusBarCount() const { return GetHighBB() == ltg2 ? 2 : 1; }
    std::string GetStatusStr() const;

    // --- properties
    bool Refresh() { return GetRefresh(); }
    std::string HandleCmd() { return GetHdlCmd(); }
    std::string StatusStr() const { return GetStatusStr(); }
    TConfStatus ConfStat() const { return FConfStat; }
    uint16_t MvStatHdl() const { return FMvStatHdl; }
    TStatKenn StatKenn() const { return FFWNum.SK; }
    void SetStatName(const std::string& v) { FStatName = v; }
    void SetStaBinChn(const std::string& v);
    const std::string& StaBinChn() const { return FStaBinChn; }
    void SetStaBinNum(int32_t v) { FStaBinNum = v; }
    const TMvVerNum& FWNum() const { return FFWNum; }
    const std::string& SysSN() const { return FSysSN; }
    void SetSysSN(const std::string& v) { FSysSN = v; }
    const std::string& FileTypeStr() const { return FFileTypeStr; }
    void SetFileTypeStr(const std::string& v) { FFileTypeStr = v; }
    bool InSchedule() const { return FInSchedule; }
    void SetInSchedule(bool v) { FInSchedule = v; }
    int32_t Tag() const { return FTag; }
    void SetTag(int32_t v) { FTag = v; }
    void SetPort(uint16_t v) { FPort = v; }
    const std::string& SQLTblName() const { return FSQLTblNam; }
    void SetSQLTblName(const std::string& v) { FSQLTblNam = v; }
    void SQLMaxValues(const std::string& Itm) { SetSQLMaxValues(Itm); }
    size_t PendingCount() const { return FConfQCLLst.size(); }
    // Refers into the object, so the content changes with later calls of CtxFromStr.
    const TMvDBCtxRec& ConfRec(TMvBusBar BB) const { return FConfRec[BB]; }

    // Seconds between two handle requests; the random delay from GetHdlCmd comes on top.
    int32_t FTmStepHdl = 180;
    // The handle last reported by the station, 0 until the first answer.
    uint16_t FMvStatHdl = 0;
    uint32_t FMvStatHdlChk = 0;
    TConfStatus FConfStat = coIdle;
    std::string FSysSN;
    std::string FSQLBinChn;
    std::string FStaBinChn;
    int32_t FStaBinNum = 0;
    int32_t FTag = 0;
    bool FInSchedule = false;
    std::string FStatName;
    TMvVerNum FFWNum;
    std::string FFileTypeStr;
    // In days, and at times ahead of the present, so a difference to it may be negative.
    TDateTime FDTLastChk = 0;
    TDateTime FDTLastSQL = 0;
    TDateTime FMviLastHdl = 0;
    uint16_t FPort = 0;
    std::string FSQLTblNam;
    // Running counters for GetStatusStr; no method of this class sets them back.
    uint32_t FConfTmOut = 0, FConfSyntaxErr = 0, FConfCheck = 0, FCtxChange = 0;
    // Contexts whose answers decide Done; it can hold fewer entries than the queue.
    TMvConfCtxSet FCtxSollSet;
    // Command text and context in the order of asking; the front entry is the one under way.
    std::vector<std::pair<std::string, TMorvaneCtx>> FConfQCLLst;
    std::string FErrMsg;
    // Has a record for each TMvBusBar whatever the hardware; on a station with one bus bar
    // CtxFromStr fills only the first.
    std::array<TMvDBCtxRec, EnumCount<TMvBusBar>> FConfRec{};

private:
    TDateTime RandomSecs();
    // Seeded separately in each object, so that stations draw different delays.
    std::mt19937 FRandom;
};

} // namespace mv
