// Keeping the measurement dictionary in step with the device.
#include "ComUnit.h"

#include "MvCodec.h"
#include "ComMessDBCheck.h"

#include <fmt/printf.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace mv {

namespace {

constexpr std::string_view CScratchpadFtp = "flashdrive0/data/ccci/scratchpad/";
constexpr std::string_view CMappingGz = "MappingDB.gz";

// The text up to `c` (all of it without one); `s` keeps what follows `c`.
std::string_view CutTo(std::string_view& s, char c)
{
    const size_t p = s.find(c);
    std::string_view head = s.substr(0, p);
    s = p == std::string_view::npos ? std::string_view() : s.substr(p + 1);
    return head;
}

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

} // namespace

bool TComUnit::InstallMessDB(TByteSpan packed, const std::string& target, std::string& why)
{
    TBytes plain;
    if (!UnZipBytes(packed, plain, 1024u * 1024u * 1024u)) {
        why = "not a complete gzip file";
        return false;
    }
    std::string tmp = target + ".XXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0) {
        why = "cannot write beside " + target;
        return false;
    }
    bool ok = true;
    for (size_t off = 0; ok && off < plain.size();) {
        const ssize_t n = ::write(fd, plain.data() + off, plain.size() - off);
        if (n <= 0) ok = false;
        else off += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) ok = false;
    std::error_code ec;
    if (!ok) {
        why = "cannot write " + tmp;
    } else if (CheckMessDBFile(tmp, why)) {
        fs::permissions(fs::u8path(tmp), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                             fs::perms::others_read,
                        fs::perm_options::replace, ec);
        fs::rename(fs::u8path(tmp), fs::u8path(target), ec);
        if (!ec) return true;
        why = "cannot replace " + target + ": " + ec.message();
    }
    fs::remove(fs::u8path(tmp), ec);
    return false;
}

uint32_t TComUnit::ReadMessDBVersion(std::string_view text)
{
    while (!text.empty()) {
        CutTo(text, ' ');
        const std::string_view name = CutTo(text, ' ');
        const std::string_view ver = TrimBlanks(CutTo(text, '\r'));
        CutTo(text, '\n');
        if (!SameTextAZ(name, CMappingGz)) continue;
        uint32_t v = 0;
        const auto r = std::from_chars(ver.data(), ver.data() + ver.size(), v);
        return (r.ec == std::errc() && r.ptr == ver.data() + ver.size()) ? v : 0;
    }
    return 0;
}

void TComUnit::CheckFileVersions()
{
    if (!FFTP) {
        FCCCISratchpad = spLangTXT;
        SendCommand("CCC_SCRATCH_PAD_RD", 7, 0, 1, "xml-versions.txt", false);
        return;
    }
    TBytes data;
    if (GetFTPFile(std::string(CScratchpadFtp) + "xml-versions.txt", data)) {
        CheckXMLVersion(std::string(data.begin(), data.end()));
    } else if (OnConnDone) {
        // Without the version file the connection goes on with the dictionary in use.
        WriteLog("Connection Done Assigned");
        OnConnDone(this, true);
    }
}

void TComUnit::CheckXMLVersion(const std::string& ansiText)
{
    const uint32_t v = ReadMessDBVersion(ansiText);
    if (v != 0 && FMessDBVer < v) {
        FScratchpadFleLst.emplace_back(CMappingGz);
        WriteLog(fmt::sprintf("ComUnit: New Version %d for %s", v, CMappingDB));
        FMessDBVer = v;
    }
    if (!FScratchpadFleLst.empty()) {
        GetNewXMLFiles();
    } else if (OnConnDone) {
        WriteLog("Connection Done Assigend");
        OnConnDone(this, true);
    } else {
        WriteLog("Connection Done not assigend");
    }
}

void TComUnit::GetNewXMLFiles()
{
    if (!DisplayConnMessage) {
        NewXMLFilesResult(mrYes);
        return;
    }
    std::weak_ptr<bool> alive = FAlive;
    DisplayConnMessage("Es wurden neue Sprachdateien auf dem MVI-KAnova gefunden. Diese sind zur korrekten "
                       "Darstellung in der MorvaneLite nötig! Möchten Sie diese Sprachdateien herunterladen?",
                       mtInformation,
                       [this, alive](TSender, TModalResult r) {
                           if (auto a = alive.lock(); a && *a) NewXMLFilesResult(r);
                       },
                       mbYes | mbNo, mbYes);
}

void TComUnit::NewXMLFilesResult(TModalResult result)
{
    if (result != mrYes) {
        if (OnConnDone) {
            WriteLog("Connection Done Assigned");
            OnConnDone(this, true);
        }
        return;
    }
    FNewXMLFiles = true;
    if (!FFTP) {
        GetNewXMLFilesFromScratchpad();
        return;
    }
    // The same end as the download inside the protocol: the dictionary is reported and the
    // connection is done.
    while (!FScratchpadFleLst.empty()) {
        const std::string name = FScratchpadFleLst.front();
        TBytes packed;
        if (!GetFTPFile(std::string(CScratchpadFtp) + name, packed)) break;
        StoreXMLFile(name, packed);
        FScratchpadFleLst.erase(FScratchpadFleLst.begin());
    }
    if (OnConnDone) OnConnDone(this, true);
}

void TComUnit::StoreXMLFile(const std::string& deviceName, TByteSpan packed)
{
    const std::string name = PathUtf8(fs::u8path(ExtractUnixFileName(deviceName)).replace_extension(".db"));
    const std::string target = SafeJoinDeviceName(IniFolder, name);
    if (target.empty()) {
        WriteLog("Refused device file name: " + name, true);
        return;
    }
    std::string why;
    if (!SameTextAZ(name, CMappingDB)) {
        TBytes plain;
        if (!UnZipBytes(packed, plain)) {
            WriteLog("Unpacking failed: " + name, true);
            return;
        }
        std::ofstream out(fs::u8path(target), std::ios::binary | std::ios::trunc);
        if (!out.write(reinterpret_cast<const char*>(plain.data()), static_cast<std::streamsize>(plain.size())))
            WriteLog("Cannot store " + target, true);
        return;
    }
    if (!InstallMessDB(packed, target, why)) {
        WriteLog(fmt::format("The dictionary from the device was refused ({}); the one in use stays", why), true);
        return;
    }
    if (OnNewXMLFile) OnNewXMLFile(this, target, 2);
}

void TComUnit::GetNewXMLFilesFromScratchpad()
{
    if (FScratchpadFleLst.empty()) return;
    FCCCISratchpad = spXML;
    SendCommand("CCC_SCRATCH_PAD_RD", 7, 0, 1, FScratchpadFleLst.front(), false);
}

} // namespace mv
