// The configuration a record file was recorded under, as the measurement database keeps it: the
// configuration record made from a file's context and user data, its comparison with a stored
// one, and the insert text of a new configuration row.
#pragma once

#include <cstdint>
#include <string>

#include "MvNovaStruct.h"

namespace mv {

// Texts of the user data are kept with at most this many characters.
constexpr int32_t CCtxTextLen = 40;

TMvDBCtxRec SetContext(const mv_context_t& MvCtx, const time_tz_t& TmSet, const envMan_usrDat_t& UsrDat, uint32_t SN);
// True when the file's configuration equals the stored one (texts without regard to case,
// numbers within their tolerances; the time zone only with CmpTmSet).
bool CompareContext(const mv_context_t& MvCtx, const time_tz_t& TmSet, const envMan_usrDat_t& UsrDat,
                    const TMvDBCtxRec& DBCtx, bool CmpTmSet);
// The configuration row's insert text; the first configuration of a station is dated 2000-01-01
// (UTC) so that it covers every older record. FN is the file the configuration came from.
std::string MakeContextStr(const std::string& NovaID, const std::string& Firmware, const std::string& FN,
                           const std::string& Txt4, bool FstCtx, const TMvDBCtxRec& DBCtx, const TMvTimeStamp& TS);

}  // namespace mv
