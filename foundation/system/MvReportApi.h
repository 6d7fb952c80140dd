// The plain C interface between the device windows and the report library, which is opened at run
// time by its absolute path: the exports' signatures and the records that cross with them. Texts
// are UTF-8; the library copies what it keeps and frees nothing of the caller's. Results: -1 when a
// PDF was written (or, for a preview, when the report was prepared), 0 when not; the reason of a 0
// is told by ReportLastError (valid until the next call on the same thread).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Log callback bound to a context; may be empty (Fn null).
typedef void (*TMvReportLogFn)(void* Context, const char* Msg);
struct TMvReportLogNotify {
    TMvReportLogFn Fn;
    void* Context;
};

struct TMvReportPair {
    const char* Key;
    const char* Value;
};
// A dictionary of texts by key, read only by the library.
struct TMvReportDict {
    const TMvReportPair* Items;
    size_t Count;
};

// Par: the caller's window (a QWidget*), owner of the library's windows; may be null.
typedef int32_t (*TNovaReportFn)(void* Par, const char* FN, const char* OutDir, const TMvReportLogNotify* LogNotify);
typedef int32_t (*TNovaRCMReportFn)(void* Par, const char* User, const char* Comment, const char* Date,
                                    const char* SrcFile, const char* OutDir, int32_t WithFCM,
                                    const TMvReportLogNotify* LogNotify);
typedef int32_t (*TKalibratorReportFn)(void* Par, const TMvReportDict* DetailsDict, const char* FN, const char* OutDir,
                                       const TMvReportLogNotify* LogNotify);
typedef const char* (*TReportLastErrorFn)(void);

} // extern "C"

namespace mv {
inline constexpr const char* CReportLibName = "libMvFRNova_Report.so";
inline constexpr int32_t CReportMade = -1;
} // namespace mv
