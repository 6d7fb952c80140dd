// Record file names, the system-environment header, the context block and the trigger text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "FileReadOutSource.h"
#include "MvNovaStruct.h"
#include "MvTblName.h"

namespace mv {

class TMessClass;

constexpr uint16_t CSysEnvHeaderSize = sizeof(srb_sysEnvHeader_t);  // 1652
constexpr uint16_t CContextSize = sizeof(mv_context_t);             // 956
// Context layouts this program reads: 0 and 1 carry three trigger words, 2 all eight.
constexpr uint8_t CContextMaxVer = 2;
constexpr uint32_t CValidFileSoc = 946684800;  // 2000-01-01: names of older files are not record files

// Decomposes a record file name class-serial-unixsec-ms (event files have no class field). A
// class field that names no class gives class 0 and false.
bool SplitNovaFilNam(std::string_view FN, bool& BinFil, bool& TrgFil, TDataClass& cls, uint32_t& SN,
                     tmStamp_t& TS);
// False when the name has a class field that names no class ("Trg-..."); event names have none.
bool NovaFilClsKnown(std::string_view FN);
// Class numbers 1..16 by name, without regard to case; 4 when the name is not in the table.
TDataClass NovaClsFromNam(std::string_view Nam);
// The table of the other device line; false (and cls 1) when the name is not in it.
bool VeltClsFromNam(std::string_view Nam, TDataClass& cls);

// Reads the 1652-byte header at BlockPos; the position behind it as the header's size says.
// SysEnvOK is false when the header is cut short or its size is not 1652.
int64_t ReadSysEnvHeader(int64_t BlockPos, const TRecSource& iFileHandle, srb_sysEnvHeader_t& sysEnvHead,
                         bool& SysEnvOK, uint32_t& SampleRate, time_tz_t& TmSet, TDataClass& DatCls,
                         TReadResult* Res = nullptr);

// Reads the context block at BlockPos; the position behind it as the block's size says. A short
// block leaves the later fields zero; the connection system becomes a TLeiterSys number.
// ContextOK is false for a block whose size is below its own base, that is cut short by the end
// of the file, or whose version is unknown.
int64_t ReadContext(int64_t BlockPos, const TRecSource& iFileHandle, mv_context_t& MvCtx, bool& ContextOK,
                    TReadResult* Res = nullptr);

// The trigger words of a context in the order of the trigger bits, as a set and as 64 hex digits.
std::string GetTrgStr(uint8_t Ver, const uint32_t (&Trg)[8], TNovaTrgDESet& TS);

// The time range of a file ("start - end", or the start alone) for the offline list.
std::string ReadOfflSysEnvHead(const std::string& FN, time_tz_t& TmSet, envMan_usrDat_t& UsrDat, bool WithCaller,
                               tmStamp_t& tmStart, TReadResult* Res = nullptr);
std::string ReadOfflSysEnvHead(const TRecSource& Src, time_tz_t& TmSet, envMan_usrDat_t& UsrDat, bool WithCaller,
                               tmStamp_t& tmStart, TReadResult* Res = nullptr);

// "time: trigger" of an oscillogram file; the trigger's designation comes from MessClass (the
// event dictionary), its name when MessClass is not given.
std::string ReadOfflineContextHeader(const std::string& FN, const time_tz_t& TmSet, const TMessClass* MessClass,
                                     std::string& TimeStr, std::string& TrgStr, tmStamp_t& tmStart,
                                     TReadResult* Res = nullptr);
std::string ReadOfflineContextHeader(const TRecSource& Src, const time_tz_t& TmSet, const TMessClass* MessClass,
                                     std::string& TimeStr, std::string& TrgStr, tmStamp_t& tmStart,
                                     TReadResult* Res = nullptr);

// Date-time text of a device second as the offline lists show it.
std::string FileSecToStr(uint32_t soc);

}  // namespace mv
