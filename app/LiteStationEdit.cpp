/*
 * Builds a station record from wizard answers and removes a deleted station's folder and
 * known-hosts entry. The functions share no state; the serial number links them, because a
 * station's folder is named by its decimal number. Both removals report success when the folder or
 * store is absent, so a deletion can be repeated.
 */
#include "LiteStationEdit.h"

#include "HashManager.h"

#include <filesystem>
#include <random>

namespace mv {

namespace fs = std::filesystem;

TDeviceRec DeviceRecFromWizard(const TAddDeviceAnswers& a, const std::function<uint32_t()>& random)
{
    TDeviceRec r;
    r.DevType = a.DevType;
    r.IP = a.ip;
    r.IPver = a.IPVer;
    r.ConType = a.ConType;
    r.Port = a.port;
    r.ParaPort = "80";
    r.useHTTPS = false;
    r.IsSerial = a.IsSerial;
    // Ten characters hold any 32-bit number and cannot overflow the 64-bit sum. A longer text is
    // already rejected here, whatever the loop adds up.
    bool number = !a.SerialNr.empty() && a.SerialNr.size() <= 10;
    uint64_t sn = 0;
    for (char c : a.SerialNr) {
        if (c < '0' || c > '9') {
            number = false;
            break;
        }
        sn = sn * 10 + static_cast<uint64_t>(c - '0');
    }
    // "4294967296" has ten digits and passes the length test but is one too large, so it gets a
    // random number; "0042" becomes 42.
    if (number && sn > 0xFFFFFFFFull) number = false;
    r.SN = number ? static_cast<uint32_t>(sn) : random();
    return r;
}

uint32_t RandomStationSN()
{
    // One generator per thread, seeded at that thread's first call, so no lock is needed.
    static thread_local std::mt19937 gen{std::random_device{}()};
    return std::uniform_int_distribution<uint32_t>(0, 999999)(gen);
}

bool DeleteStationDataFolder(const std::string& dataDir, uint32_t sn, std::string& why)
{
    why.clear();
    if (sn == 0) {
        why = "serial number 0";
        return false;
    }
    if (dataDir.empty()) {
        why = "no data folder";
        return false;
    }
    std::error_code ec;
    // Links in the data folder's own path are resolved here, so that the comparison with the
    // resolved station folder below is like with like.
    const fs::path base = fs::weakly_canonical(fs::u8path(dataDir), ec);
    if (ec || base.empty()) {
        why = "data folder not readable";
        return false;
    }
    const fs::path folder = fs::u8path(dataDir) / std::to_string(sn);
    // Looks at the entry itself without following a link, which the link test below depends on.
    const fs::file_status st = fs::symlink_status(folder, ec);
    if (ec || !fs::exists(st)) return true;
    // A link named like the device's folder is not the device's folder.
    if (fs::is_symlink(st)) {
        why = "folder is a link";
        return false;
    }
    const fs::path real = fs::weakly_canonical(folder, ec);
    if (ec || real.parent_path() != base || real.filename() != std::to_string(sn)) {
        why = "folder outside the data folder";
        return false;
    }
    fs::remove_all(real, ec);
    if (ec) {
        why = ec.message();
        return false;
    }
    return true;
}

bool RemoveKnownHost(const std::string& hashFile, const std::string& host, uint16_t port)
{
    std::error_code ec;
    if (hashFile.empty() || !fs::exists(fs::u8path(hashFile), ec)) return true;
    THashManager m;
    m.SetHashStore(hashFile);
    return m.RemoveEntry(host, port);
}

} // namespace mv
