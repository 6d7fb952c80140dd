// Keeping the measurement dictionary in step with the device.
#include "ComUnit.h"

#include "MvCodec.h"

#include <fmt/printf.h>

#include <charconv>
#include <fstream>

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
    if (GetFTPFile(std::string(CScratchpadFtp) + "xml-versions.txt", data))
        CheckXMLVersion(std::string(data.begin(), data.end()));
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
    for (const std::string& name : FScratchpadFleLst) {
        TBytes packed, plain;
        if (!GetFTPFile(std::string(CScratchpadFtp) + name, packed)) break;
        const std::string target =
            SafeJoinDeviceName(IniFolder, PathUtf8(std::filesystem::u8path(ExtractUnixFileName(name)).replace_extension(".db")));
        if (target.empty() || !UnZipBytes(packed, plain)) {
            WriteLog("Cannot store dictionary file " + name, true);
            continue;
        }
        std::ofstream out(std::filesystem::u8path(target), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(plain.data()), static_cast<std::streamsize>(plain.size()));
    }
}

void TComUnit::GetNewXMLFilesFromScratchpad()
{
    if (FScratchpadFleLst.empty()) return;
    FCCCISratchpad = spXML;
    SendCommand("CCC_SCRATCH_PAD_RD", 7, 0, 1, FScratchpadFleLst.front(), false);
}

} // namespace mv
