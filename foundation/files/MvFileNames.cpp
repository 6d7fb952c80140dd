/*
 * Builds, checks and takes apart file names, and turns window positions into text and back. The
 * lookups ask the file system through Exists and answer with an empty string when nothing is
 * found, so callers test for empty instead of catching errors. Names that come from a host or a
 * device are checked before they are joined to a folder. The position functions share one text
 * form of left, top, width and height, and limit what they read to the screen given.
 */
#include "MvFileNames.h"

#include "MvFiles.h"

#include <algorithm>
#include <arpa/inet.h>
#include <filesystem>
#include <fmt/format.h>
#include <fmt/printf.h>
#include <limits>

namespace mv {

namespace fs = std::filesystem;

namespace {

// The error code form keeps a failed query from throwing; it counts as not existing. A folder
// counts as existing too.
bool Exists(const std::string& fn)
{
    std::error_code ec;
    return !fn.empty() && fs::exists(fn, ec);
}

// The lower bound is applied last and wins when the bounds cross: a width limited to 20..10 gives
// 20.
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::max(std::min(v, hi), lo); }

std::string CommaToSepa(std::string_view text)
{
    std::string s(text);
    std::replace(s.begin(), s.end(), ',', ';');
    return s;
}

} // namespace

std::string ChangeFileExt(const std::string& fileName, const std::string& ext)
{
    size_t slash = fileName.find_last_of('/');
    size_t dot = fileName.find_last_of('.');
    // A point before the last "/" belongs to a folder: "/a.b/c" with ".CSV" becomes "/a.b/c.CSV",
    // not "/a.CSV".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return fileName + ext;
    return fileName.substr(0, dot) + ext;
}

std::string CompleteFileName(const std::string& folder, const std::string& fileName, const std::string& ext)
{
    return IncludeTrailingDelimiter(folder) + ChangeFileExt(fileName, ext);
}

std::string CompleteFileName(TSubDir sd, const std::string& fileName, TFileExt fe)
{
    // No delimiter is put in between, so the FSubDir entry must bring its own trailing "/".
    return FSubDir[static_cast<size_t>(sd)] + ChangeFileExt(fileName, GetFileExt(fe));
}

std::string CheckFileName(const std::string& fileName) { return Exists(fileName) ? fileName : std::string(); }

std::string CheckFileName(const std::string& folder, const std::string& fileName)
{
    if (fileName.empty()) return {};
    if (Exists(fileName)) return fileName;
    // The name comes back without the folder even when it was found there: the answer tells that
    // the file exists, and the caller joins the folder again.
    if (Exists(IncludeTrailingDelimiter(folder) + fileName)) return fileName;
    return {};
}

std::string CheckFileInTwoPaths(const std::string& first, const std::string& second, const std::string& fileName)
{
    for (const auto* dir : {&first, &second}) {
        std::string fn = IncludeTrailingDelimiter(*dir) + fileName;
        if (Exists(fn)) return fn;
    }
    return {};
}

std::string CheckTwoFiles(const std::string& first, const std::string& second)
{
    if (Exists(first)) return first;
    if (Exists(second)) return second;
    return {};
}

std::string CheckPicFile(const std::string& picName)
{
    if (Exists(picName)) return picName;
    for (TSubDir sd : {sdIniUsr, sdPict}) {
        const std::string& dir = FSubDir[static_cast<size_t>(sd)];
        // With an empty folder the bare name would only be looked up a second time.
        if (dir.empty()) continue;
        std::string fn = dir + picName;
        if (Exists(fn)) return fn;
    }
    return {};
}

std::string GetMainPath(const std::string& fileName)
{
    size_t slash = fileName.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return {}; // no folder part, or a file in the root
    // "/a/b/c.txt" has its last "/" at 4 and the one before at 2, which gives "/a/". The root was
    // ruled out above because 0 - 1 would wrap round and search the whole name again.
    size_t up = fileName.find_last_of('/', slash - 1);
    if (up == std::string::npos) return {};
    return fileName.substr(0, up + 1);
}

int32_t GetFileSize(const std::string& fileName)
{
    std::error_code ec;
    auto sz = fs::file_size(fileName, ec);
    if (ec) return 0;
    // Larger files are reported as 2147483647 instead of wrapping to a negative size. A failed
    // query gives 0, the same as an empty file.
    return static_cast<int32_t>(std::min<uintmax_t>(sz, std::numeric_limits<int32_t>::max()));
}

std::string FileNameLangExt(const std::string& folder, const std::string& docName)
{
    std::string bare = docName.substr(docName.find_last_of('/') == std::string::npos ? 0 : docName.find_last_of('/') + 1);
    size_t dot = bare.find_last_of('.');
    const std::string ext = dot == std::string::npos ? std::string() : bare.substr(dot);
    // The stem ends at the first "_", so "Manual_DE.pdf" gives "Manual". Without a "_" the whole
    // name is taken, and the next step removes its extension.
    std::string stem = bare.substr(0, bare.find('_'));
    stem = ChangeFileExt(stem, "");
    const std::string dir = IncludeTrailingDelimiter(folder);
    std::string fn = dir + stem + "_" + GetLanguNam(FGlobal.FLangu) + ext;
    if (Exists(fn)) return fn;
    // The English name is returned unchecked, so the caller may get a file that does not exist.
    return dir + stem + "_EN" + ext;
}

bool IsValidHostName(std::string_view host)
{
    if (host.empty() || host.size() > 253) return false;
    const std::string h(host);
    unsigned char buf[16];
    // Addresses are tried first, since the colons of IPv6 would fail the label check below.
    if (inet_pton(AF_INET, h.c_str(), buf) == 1 || inet_pton(AF_INET6, h.c_str(), buf) == 1) return true;
    size_t b = 0;
    // The end itself is included, so a trailing point leaves an empty label and the name is
    // refused: "a." fails at b = 2.
    while (b <= h.size()) {
        size_t e = h.find('.', b);
        if (e == std::string::npos) e = h.size();
        const std::string_view label = host.substr(b, e - b);
        if (label.empty() || label.size() > 63 || label.front() == '-') return false;
        for (char c : label)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
                return false;
        b = e + 1;
    }
    return true;
}

std::string GeneCertificateName(const std::string& host, uint16_t port, TFileExt fe, bool& exists)
{
    exists = false;
    if (!IsValidHostName(host)) return {};
    std::string fn = FSubDir[static_cast<size_t>(sdIniPrg)] + "keys/" + fmt::sprintf("%s_%u", host, port) + GetFileExt(fe);
    exists = Exists(fn);
    return fn;
}

bool SafeDeviceName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..") return false;
    // Unsigned, since the bytes of UTF-8 letters could be negative as plain char and would then be
    // refused as control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    // One path component that is neither "." nor "..": joined to a folder it cannot leave it.
    return true;
}

std::string SafeJoinDeviceName(const std::string& folder, const std::string& name)
{
    if (!SafeDeviceName(name) || folder.empty()) return {};
    const fs::path base = fs::u8path(folder);
    const fs::path joined = base / fs::u8path(name);
    // A second check on the joined path: seen from the folder, it must be exactly the name. Both
    // sides are normalized, so a folder such as "/d/../e" still compares correctly.
    if (joined.lexically_normal().lexically_relative(base.lexically_normal()) != fs::u8path(name)) return {};
    const std::u8string s = joined.u8string();
    return std::string(s.begin(), s.end());
}

std::string GetExportFN(const std::string& folder, const std::string& station, const std::string& report,
                        TDateTime time, TFileExt fe, int32_t index, int32_t structure, bool withMs)
{
    const std::string t =
        FormatDateTime(withMs ? "yyyymmdd_hhnnss_zzz" : "yyyymmdd_hhnnss", time, UserFormatSettings());
    std::string name;
    switch (structure) {
    case 0: name = fmt::sprintf("%s_%s_%s", t, station, report); break;
    case 1: name = fmt::sprintf("%s_%s_%s", t, report, station); break;
    case 2: name = fmt::sprintf("%s_%s_%s", station, report, t); break;
    default: name = fmt::sprintf("%s_%s_%s", report, station, t); break;
    }
    // A negative index leaves the number out; 0 is written as "_0".
    if (index >= 0) name += fmt::sprintf("_%d", index);
    // Appended, not replaced: a point in a station or report name is no extension.
    return IncludeTrailingDelimiter(folder) + name + GetFileExt(fe);
}

TWindowState CheckWindowsState(TWindowState ws) { return ws == wsMinimized ? wsMaximized : ws; }

// Writes width and height, not the right and bottom edges, as StrToRect reads them: {10, 20, 110,
// 70} gives "10;20;100;50".
std::string PosiToString(const TRect& r)
{
    return fmt::sprintf("%d;%d;%d;%d", r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

TRect PosiRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    return TRect{left, top, left + width, top + height};
}

TDblPoint FloatPoint(double x, double y) { return TDblPoint{x, y}; }

TRect StrToRect(std::string_view text, int32_t maxWidth, int32_t maxHeight)
{
    // Works on a copy with ";" throughout, so texts with commas are read too. The four reads share
    // this copy and must stay in the order left, top, width, height.
    std::string s = CommaToSepa(text);
    const int32_t l = Clamp(IntFromStr(s, 5), 0, static_cast<int32_t>(0.9 * maxWidth));
    const int32_t t = Clamp(IntFromStr(s, 5), 0, static_cast<int32_t>(0.9 * maxHeight));
    const int32_t w = Clamp(IntFromStr(s, 5), 20, maxWidth);
    const int32_t h = Clamp(IntFromStr(s, 5), 20, maxHeight);
    // Position and size are limited separately. For 1000 x 800, the values 950, -5, 10, 900 become
    // 900, 0, 20, 800, so the right edge is 920; a wide window far to the right can still reach
    // past the maximum.
    return PosiRect(l, t, w, h);
}

TRect StrToMonitor(std::string_view text, const TRect& wa, bool full)
{
    const int32_t monW = wa.Right - wa.Left;
    const int32_t monH = wa.Bottom - wa.Top;
    std::string s = CommaToSepa(text);
    TRect r;
    r.Left = IntFromStr(s, 5);
    r.Top = IntFromStr(s, 5);
    r.Right = r.Left + IntFromStr(s, monW / 2);
    r.Bottom = r.Top + IntFromStr(s, monH / 2);
    if (!full) {
        // Only the top left corner is tested. The left and top edges of the area count as inside,
        // the right and bottom ones do not. With `full` the position is taken as read.
        const bool inside = wa.Left <= r.Left && r.Left < wa.Right && wa.Top <= r.Top && r.Top < wa.Bottom;
        if (!inside) {
            r.Left = wa.Left;
            r.Top = wa.Top;
        }
    }
    // The size is limited in both modes: on an area 1000 wide, a width of 50 becomes 100 and one
    // of 1500 becomes 1000.
    r.Right = r.Left + Clamp(r.Right - r.Left, monW / 10, monW);
    r.Bottom = r.Top + Clamp(r.Bottom - r.Top, monH / 10, monH);
    return r;
}

} // namespace mv
