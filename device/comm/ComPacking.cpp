// Packing of parameter sets: a tar archive compressed with gzip that holds the parameter file
// and the files that belong to it (ICD file, the device's host keys).
#include "ComUnit.h"

#include "MvArchive.h"
#include "MvCodec.h"
#include "MvNewFile.h"

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace mv {

namespace {

bool ContainsNoCase(std::string_view s, std::string_view part)
{
    for (size_t i = 0; i + part.size() <= s.size(); ++i)
        if (SameTextAZ(s.substr(i, part.size()), part)) return true;
    return false;
}

// A parameter set is small: these caps leave room for any real one.
TUnpackLimits ParameterSetLimits()
{
    TUnpackLimits l;
    l.MaxFileSize = 64ull << 20;
    l.MaxTotalSize = 256ull << 20;
    l.MaxEntries = 1000;
    return l;
}

// The place an entry of the set lands (the folder itself where the name is refused).
std::string JoinUnpacked(const std::string& folder, const std::string& base)
{
    const std::string target = SafeJoinDeviceName(folder, base);
    return target.empty() ? folder : target;
}

} // namespace

std::string TComUnit::TarFile(const std::string& fileName)
{
    std::vector<std::pair<std::string, std::string>> entries;
    std::error_code ec;
    auto add = [&](const std::string& entry, const std::string& file) {
        if (!file.empty() && fs::is_regular_file(fs::u8path(file), ec)) entries.emplace_back(entry, file);
    };
    add("setup.xml", fileName);
    for (const std::string* f : {&ICDFile, &FECDSAKeyFile, &FRSAKeyFile})
        add(PathUtf8(fs::u8path(*f).filename()), *f);
    const std::string tgz = PathUtf8(fs::u8path(fileName).replace_extension(".tgz"));
    try {
        std::string tar;
        TarMyFiles(entries, tar);
        TBytes packed;
        if (!ZipBytes(TByteSpan(reinterpret_cast<const uint8_t*>(tar.data()), tar.size()), packed))
            throw EArchiveError("gzip failed");
        // The set holds the device's keys: readable by the user only.
        std::string err;
        if (!ReplaceFileBytes(tgz, std::string_view(reinterpret_cast<const char*>(packed.data()), packed.size()), 0600,
                              &err))
            throw EArchiveError(err);
    } catch (const EArchiveError& e) {
        WriteLog(std::string("Packing failed: ") + e.what(), true);
        return {};
    }
    return tgz;
}

bool TComUnit::UnTarFile(const std::string& tgzFile, const std::string& folder, std::string& icd,
                         std::string& ecdsa, std::string& rsa, std::string& xml, std::string* writeFailure)
{
    if (writeFailure) writeFailure->clear();
    icd.clear();
    ecdsa.clear();
    rsa.clear();
    xml.clear();
    std::error_code ec;
    const fs::path out = fs::u8path(folder);
    fs::create_directories(out, ec);
    // Entries are unpacked by the archive helpers into a fresh folder first; only their base
    // names reach the target folder, in archive order, so a later entry replaces an earlier one.
    // (its name tells whose it is: what a read killed midway left goes with the next one)
    const std::string tmpl = MakeUnpackFolder(PathUtf8(out));
    if (tmpl.empty()) {
        if (writeFailure) *writeFailure = WriteFailureText(folder, errno);
        WriteLog("Cannot unpack into " + folder, true);
        return false;
    }
    RemoveStaleAnswerFiles(PathUtf8(out));
    const fs::path tmp = fs::u8path(tmpl);
    bool ok = true;
    try {
        std::vector<std::string> names;
        GetTarGzFileNames(tgzFile, names);
        if (!UnZipTarFile(tgzFile, PathUtf8(tmp), ParameterSetLimits())) throw EArchiveError("no archive " + tgzFile);
        for (const std::string& name : names) {
            const std::string base = ExtractUnixFileName(name);
            const std::string target = SafeJoinDeviceName(folder, base);
            const fs::path src = tmp / fs::u8path(name);
            if (target.empty() || !fs::is_regular_file(fs::symlink_status(src, ec))) {
                WriteLog("Archive entry skipped: " + name, true);
                continue;
            }
            fs::rename(src, fs::u8path(target), ec);
            if (ec) throw EArchiveError("cannot write " + target + ": " + ec.message(), base, ec.value());
            // the set and the device's keys: readable by the user only
            SetModeNoFollow(target, 0600);
            const std::string extn = PathUtf8(fs::u8path(base).extension());
            if (extn == ".icd") {
                icd = target;
            } else if (extn == ".xml") {
                xml = target;
            } else if (extn.empty() && (ContainsNoCase(base, "ecdsa_host_key") || ContainsNoCase(base, "rsa_host_key"))) {
                (ContainsNoCase(base, "ecdsa_host_key") ? ecdsa : rsa) = target;
            }
        }
    } catch (const EArchiveError& e) {
        // a file that could not be written is told with its cause, under the name it would have had
        if (writeFailure && e.Errno != 0)
            *writeFailure = WriteFailureText(JoinUnpacked(folder, ExtractUnixFileName(e.File)), e.Errno);
        WriteLog(std::string("Unpacking failed: ") + e.what(), true);
        icd.clear();
        ecdsa.clear();
        rsa.clear();
        xml.clear();
        ok = false;
    }
    fs::remove_all(tmp, ec);
    return ok;
}

} // namespace mv
