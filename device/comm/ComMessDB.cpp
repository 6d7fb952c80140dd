// Keeping the measurement dictionary in step with the device.
#include "ComUnit.h"

#include "MvCodec.h"
#include "ComMessDBCheck.h"
#include "MvNewFile.h"

#include <fmt/printf.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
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

// Cuts control characters as well as spaces. The cast to unsigned keeps bytes above 127, as in
// UTF-8 text, from counting as negative and being cut.
std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

} // namespace

// Unpacks, copies, writes beside the target, checks and only then commits, so a refusal at any
// earlier step leaves the dictionary in use untouched. writeErr stays 0 when the content is
// refused and takes the error code when writing or committing fails; StoreXMLFile tells the two
// cases apart by it.
bool TComUnit::InstallMessDB(TByteSpan packed, const std::string& target, std::string& why, int& writeErr)
{
    writeErr = 0;
    std::string copy;
    {
        // The inner scope frees the unpacked bytes, up to 1 GiB, before the copy is written.
        TBytes plain;
        if (!UnZipBytes(packed, plain, 1024u * 1024u * 1024u)) {
            why = "not a complete gzip file";
            return false;
        }
        // the delivered file is only read; what is installed is a copy in the program's schema
        if (!CopyMessDB(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()), copy, why))
            return false;
    }
    TNewFile out(target, 0644);
    if (!out.Write(copy)) {
        why = out.Error();
        writeErr = out.ErrorCode();
        return false;
    }
    // the readers must find quantities in the copy before it replaces the dictionary in use
    if (!CheckMessDBFile(out.TempName(), why)) return false;
    if (!out.Commit()) {
        why = out.Error();
        writeErr = out.ErrorCode();
        return false;
    }
    return true;
}

// Expects lines of three fields, such as "x MappingDB.gz 12" ended by CR LF, which gives 12. The
// first field is skipped. Fields are cut at blanks without regard to line ends, so each line needs
// both blanks and its CR. 0 stands for no entry or no readable number, and CheckXMLVersion takes
// it as nothing new.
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
        // The number must fill the whole field: "12a" gives 0, not 12.
        return (r.ec == std::errc() && r.ptr == ver.data() + ver.size()) ? v : 0;
    }
    return 0;
}

// With FTP the version file is fetched and judged within this call. Without it only the command is
// sent here, and the method returns before the text is there.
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
        // Raised when the file is queued, not when it is installed. With 5 in use and 7 reported
        // the dictionary is queued once; a second call with 7 adds nothing.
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
        // With nobody to ask, the download counts as agreed.
        NewXMLFilesResult(mrYes);
        return;
    }
    std::weak_ptr<bool> alive = FAlive;
    DisplayConnMessage("Es wurden neue Sprachdateien auf dem MVI-KAnova gefunden. Diese sind zur korrekten "
                       "Darstellung in der MorvaneLite nötig! Möchten Sie diese Sprachdateien herunterladen?",
                       mtInformation,
                       [this, alive](TSender, TModalResult r) {
                           // The answer can come after the unit is gone. The lambda therefore
                           // holds only a weak reference to the alive flag and asks it before
                           // using this.
                           if (auto a = alive.lock(); a && *a) NewXMLFilesResult(r);
                       },
                       mbYes | mbNo, mbYes);
}

void TComUnit::NewXMLFilesResult(TModalResult result)
{
    if (result != mrYes) {
        // Declining does not fail the connection: it is reported as done, with the dictionary in
        // use.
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
        // A failed download leaves this name and those after it in the list, yet the connection is
        // still reported as done. A file that arrived leaves the list even if StoreXMLFile refuses
        // it.
        if (!GetFTPFile(std::string(CScratchpadFtp) + name, packed)) break;
        StoreXMLFile(name, packed);
        FScratchpadFleLst.erase(FScratchpadFleLst.begin());
    }
    if (OnConnDone) OnConnDone(this, true);
}

void TComUnit::StoreXMLFile(const std::string& deviceName, TByteSpan packed)
{
    // The name on disk is the device's file name with its extension replaced: "MappingDB.gz"
    // becomes "MappingDB.db".
    const std::string name = PathUtf8(fs::u8path(ExtractUnixFileName(deviceName)).replace_extension(".db"));
    const std::string target = SafeJoinDeviceName(IniFolder, name);
    if (target.empty()) {
        WriteLog("Refused device file name: " + name, true);
        return;
    }
    std::string why;
    // Files other than the dictionary are stored as they unpack, without schema copy or reader
    // check, and raise no OnNewXMLFile.
    if (!SameTextAZ(name, CMappingDB)) {
        TBytes plain;
        if (!UnZipBytes(packed, plain)) {
            WriteLog("Unpacking failed: " + name, true);
            return;
        }
        std::string err;
        int errNo = 0;
        if (!ReplaceFileBytes(target, std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()), 0644,
                              &err, &errNo)) {
            WriteLog("Cannot store " + target + ": " + err, true);
            ReportXMLFileWriteFailure(target, errNo);
        }
        return;
    }
    if (int errNo = 0; !InstallMessDB(packed, target, why, errNo)) {
        WriteLog(fmt::format("The dictionary from the device was refused ({}); the one in use stays", why), true);
        // Only a write failure is shown to the user; a refused content ends in the log.
        if (errNo != 0) ReportXMLFileWriteFailure(target, errNo);
        return;
    }
    if (OnNewXMLFile) OnNewXMLFile(this, target, 2);
}

void TComUnit::ReportXMLFileWriteFailure(const std::string& target, int err)
{
    // the user agreed to the download: a file that cannot be written is said, with its cause
    if (DisplayConnMessage)
        DisplayConnMessage(WriteFailureText(target, err) + " Die bisherigen Sprachdateien bleiben in Gebrauch.", mtError,
                           nullptr, mbOK, mbOK);
}

// Asks for the first name only and leaves it in the list.
void TComUnit::GetNewXMLFilesFromScratchpad()
{
    if (FScratchpadFleLst.empty()) return;
    FCCCISratchpad = spXML;
    SendCommand("CCC_SCRATCH_PAD_RD", 7, 0, 1, FScratchpadFleLst.front(), false);
}

} // namespace mv
