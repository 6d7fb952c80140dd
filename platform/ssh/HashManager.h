// The known-hosts store: one text file ("Hash" in the program's INI folder) that maps
// "host:port" to the fingerprint of the device host key the user accepted. Lines are
// name=value, CR LF, 8-bit text; values are hexadecimal byte pairs joined by ":" in upper case
// (32 pairs for SHA-256; older files hold 16-pair MD5 entries, still honoured by the link).
// Every change re-reads the file under an exclusive lock and replaces it through a temporary
// file and a rename, so windows that share the file never lose each other's entries.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mv {

enum THashMode : uint8_t { hmMD5, hmSHA1, hmSHA256 };

class THashManager {
public:
    THashManager() = default;

    // Remembers the path and reads the file when it exists; empty: memory only.
    void SetHashStore(const std::string& hashStoreFile);
    const std::string& HashStoreFile() const { return FHashStoreFile; }
    // The stored value for host and port (name compared without regard to case), else empty.
    std::string GetFingerprint(const std::string& host, uint16_t port);
    // As `GetFingerprint`, but false (with `LastError` naming the file) when a store that
    // exists cannot be read: an unreadable store must not make every known device look new.
    bool ReadFingerprint(const std::string& host, uint16_t port, std::string& value);
    // Replaces the entry of host and port (the new line goes to the end) and saves.
    bool StoreFingerprint(const std::string& host, uint16_t port, const std::string& hash);
    // Removes the entry when its value equals `hash` (case ignored) and saves.
    bool RemoveFingerprint(const std::string& host, uint16_t port, const std::string& hash);
    // Removes the entry of host and port whatever its value and saves; true when there was none
    // or it is gone, false when the store could not be changed.
    bool RemoveEntry(const std::string& host, uint16_t port);
    // Part by part as hexadecimal numbers (low 16 bits): case and leading zeros do not matter;
    // different part counts never match.
    static bool compareHash(const std::string& oldHash, const std::string& newHash);
    static bool CompareFingerprints(const std::string& f1, const std::string& f2);
    static THashMode GetHashMode() { return hmSHA256; }
    // Name of an entry: "%s:%d".
    static std::string EntryName(const std::string& host, uint16_t port);

    const std::vector<std::string>& Entries() const { return FHashStore; }
    // Why the last read or save failed (empty when it worked).
    const std::string& LastError() const { return FLastError; }

    // Kept for callers that set them; the store does not call them.
    std::function<bool(const std::string&)> NewHashCB;
    std::function<bool(const std::string&, const std::string&)> ChangedHashCB;

private:
    bool Reload();
    bool SaveHashStore();
    // Runs `change` on freshly read entries under the file's lock and saves; false on errors.
    bool Update(const std::function<bool(std::vector<std::string>&)>& change);
    int FindEntry(const std::string& name) const;

    std::string FHashStoreFile;
    std::vector<std::string> FHashStore;
    std::string FLastError;
};

} // namespace mv
