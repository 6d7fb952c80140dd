// File-name and path helpers: finding a file in one of several places, related file names
// (one folder up, a language variant, a host key file, an export file), file sizes, and window
// positions as setting texts that reopen a window on a monitor that still exists.
#pragma once

#include "MvDateTime.h"
#include "MvEnumNames.h"
#include "MvGlobalInfo.h"
#include "MvSettingStr.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

struct TDblPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const TDblPoint&, const TDblPoint&) = default;
};

enum TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };

// folder + "/" + the name with its extension replaced by `ext` ("" removes it).
std::string CompleteFileName(const std::string& folder, const std::string& fileName, const std::string& ext);
// FSubDir[sd] + the name with the extension of the file kind.
std::string CompleteFileName(TSubDir sd, const std::string& fileName, TFileExt fe);
// The name with its extension (from the last point of the name part) replaced.
std::string ChangeFileExt(const std::string& fileName, const std::string& ext);

// Lookups; each answers "" when nothing is found.
std::string CheckFileName(const std::string& fileName);
std::string CheckFileName(const std::string& folder, const std::string& fileName);
std::string CheckFileInTwoPaths(const std::string& first, const std::string& second, const std::string& fileName);
std::string CheckTwoFiles(const std::string& first, const std::string& second);
std::string CheckPicFile(const std::string& picName);

// The folder one above the file's folder, with delimiter; "" without a folder or in the root.
std::string GetMainPath(const std::string& fileName);
// Length in bytes, 0 when the file cannot be opened (2 GiB and more answer INT32_MAX).
int32_t GetFileSize(const std::string& fileName);
// folder + stem + "_" + language + extension, or the "_EN" variant when that does not exist.
std::string FileNameLangExt(const std::string& folder, const std::string& docName);

// True when `host` may name a key file: an IPv4 or IPv6 address or a DNS name (no separator,
// no "..", no blank or control character).
bool IsValidHostName(std::string_view host);
// FSubDir[sdIniPrg] + "keys/" + host + "_" + port + the extension of the kind; `exists` tells
// whether that file exists. A host that is no address or DNS name gives "" (exists false).
std::string GeneCertificateName(const std::string& host, uint16_t port, TFileExt fe, bool& exists);

// `folder` joined with a file name that came from outside (a device, a list it sent, a station
// name). Empty when the name could choose another path: empty, ".", "..", separators, drive
// colons or control characters, or a joined path that leaves the folder.
std::string SafeJoinDeviceName(const std::string& folder, const std::string& name);
// Whether `SafeJoinDeviceName` takes `name` (the same rule, without building the path).
bool SafeDeviceName(std::string_view name);

// Name of an exported file: time, station and report joined in the order of `structure`.
std::string GetExportFN(const std::string& folder, const std::string& station, const std::string& report,
                        TDateTime time, TFileExt fe, int32_t index, int32_t structure, bool withMs);

TWindowState CheckWindowsState(TWindowState ws);
std::string PosiToString(const TRect& r);
TRect PosiRect(int32_t left, int32_t top, int32_t width, int32_t height);
TDblPoint FloatPoint(double x, double y);
// Four fields left;top;width;height (a "," counts as ";"), clamped to the largest size.
TRect StrToRect(std::string_view text, int32_t maxWidth, int32_t maxHeight);
// Places a stored window on a monitor with the given work area (see the source).
TRect StrToMonitor(std::string_view text, const TRect& workArea, bool full);

} // namespace mv
