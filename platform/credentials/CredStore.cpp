/*
 * Keeps user names and passwords by target name in one encrypted file. A change runs under the
 * mutex and then the lock file: Load decrypts and parses the whole store into a map, the map is
 * altered, and Save serialises, encrypts and writes all of it again. Reading takes the mutex alone
 * and stops after Load. The path is shared state, so it is read and set under the mutex.
 */
#include "CredStore.h"

#include "DPAPIunit.h"
#include "MvCodec.h"
#include "MvNewFile.h"

#include <fmt/format.h>
#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

namespace {

// Four bytes with no terminating zero, so every use passes sizeof CMagic as the length.
constexpr char CMagic[4] = {'M', 'V', 'C', '1'};

std::mutex FLock;  // one change at a time inside the program; the lock file between programs
std::string FFile;

// The destructor rules out an implicit move, so std::move on an entry copies it and the source
// still wipes its own Blob.
struct TEntry {
    std::string User;
    std::string Blob;  // the password's UTF-16 code units
    ~TEntry() { sodium_memzero(Blob.data(), Blob.size()); }
};
using TEntries = std::map<std::string, TEntry>;

// Clear text never outlives its use.
struct TSecret {
    std::string s;
    ~TSecret() { sodium_memzero(s.data(), s.size()); }
};

std::string DefaultFile()
{
    std::string base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) base = x;
    else if (const char* h = std::getenv("HOME"); h && *h) base = std::string(h) + "/.config";
    else base = "/tmp";
    return base + "/Morvane/credentials.dat";
}

// Takes no lock itself: callers already hold the mutex, which is not recursive.
std::string FileName() { return FFile.empty() ? DefaultFile() : FFile; }

bool MakeFolders(const std::string& path)
{
    // Starting at 1 skips the root slash, and the part after the last slash is left out as the
    // file name: /a/b/c.dat makes /a and /a/b. A folder that already exists counts as success.
    for (size_t p = path.find('/', 1); p != std::string::npos; p = path.find('/', p + 1)) {
        const std::string d = path.substr(0, p);
        if (mkdir(d.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Holds the store's lock file for one read-modify-write.
class TStoreLock {
public:
    explicit TStoreLock(const std::string& store)
    {
        if (MakeFolders(store)) FLock = std::make_unique<TLockFile>(store + ".lock");
    }
    bool Ok() const { return FLock && FLock->Ok(); }
    // Why the store cannot be changed: the lock's own words (a disk without file slots named), or
    // the folder that could not be made.
    std::string Why(const std::string& store) const
    {
        if (FLock) return FLock->Error();
        return "Die Anmeldedaten " + store + " sind gesperrt, oder ihr Ordner lässt sich nicht anlegen.";
    }

private:
    // Hides the mutex of the same name inside this class; stays null when the folders could not be
    // made, hence the null tests above.
    std::unique_ptr<TLockFile> FLock;
};

// Lowest byte first, whatever the machine's byte order: 258 becomes 02 01 00 00. GetU32 reverses
// it.
void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool GetU32(std::string_view& in, uint32_t& v)
{
    if (in.size() < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(in[i])) << (8 * i);
    in.remove_prefix(4);
    return true;
}

// A length beyond the remaining bytes fails before anything is copied. The length is consumed by
// then, so the caller has to give up parsing.
bool GetStr(std::string_view& in, std::string& s)
{
    uint32_t n = 0;
    if (!GetU32(in, n) || in.size() < n) return false;
    s.assign(in.substr(0, n));
    in.remove_prefix(n);
    return true;
}

// Reads the store. A missing file is an empty store; false when it exists and cannot be read or
// opened with the user's key (it is then left alone, never overwritten).
bool Load(const std::string& fn, TEntries& entries)
{
    entries.clear();
    // never through a link, never waiting on a FIFO someone put there
    const int fd = OpenRegularFileRead(fn);
    if (fd < 0) return errno == ENOENT;
    TSecret raw;
    char buf[8192];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) raw.s.append(buf, static_cast<size_t>(n));
    // read gives 0 at the end of the file and -1 on an error; a partly read store must not pass
    // for a whole one.
    const bool readOk = n == 0;
    close(fd);
    if (!readOk) return false;
    TSecret plain;
    if (!DecryptPassword(TMemoryStream(raw.s.begin(), raw.s.end()), plain.s)) return false;
    std::string_view in(plain.s);
    if (in.size() < sizeof CMagic || in.substr(0, sizeof CMagic) != std::string_view(CMagic, sizeof CMagic))
        return false;
    in.remove_prefix(sizeof CMagic);
    uint32_t count = 0;
    if (!GetU32(in, count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::string target;
        TEntry e;
        // A false return here can leave earlier entries in the map, so callers use it only after
        // success.
        if (!GetStr(in, target) || !GetStr(in, e.User) || !GetStr(in, e.Blob)) return false;
        entries[target] = std::move(e);
    }
    return true;
}

// Layout before encryption: magic, entry count, then target, user and Blob for each entry, each
// preceded by its length. Load depends on this exact order.
bool Save(const std::string& fn, const TEntries& entries, std::string& why)
{
    TSecret plain;
    plain.s.assign(CMagic, sizeof CMagic);
    PutU32(plain.s, static_cast<uint32_t>(entries.size()));
    for (const auto& [target, e] : entries) {
        PutU32(plain.s, static_cast<uint32_t>(target.size()));
        plain.s += target;
        PutU32(plain.s, static_cast<uint32_t>(e.User.size()));
        plain.s += e.User;
        PutU32(plain.s, static_cast<uint32_t>(e.Blob.size()));
        plain.s += e.Blob;
    }
    TMemoryStream blob;
    uint32_t len = 0;
    if (!EnCryptPassword(plain.s, std::string(), blob, false, len)) {
        why = "Der Schlüssel, der die Anmeldedaten schützt, fehlt: " + ProtectKeyError();
        return false;
    }
    TNewFile out(fn, 0600);
    if (out.Write(blob.data(), blob.size()) && out.Commit()) return true;
    why = WriteFailureText(fn, out.ErrorCode());
    return false;
}

} // namespace

std::string CredentialTarget(const std::string& address, uint16_t port)
{
    return fmt::format("MRV-{}-{}", address, port);
}

void SetCredentialFile(const std::string& fileName)
{
    std::lock_guard<std::mutex> l(FLock);
    FFile = fileName;
}

std::string GetCredentialFile()
{
    std::lock_guard<std::mutex> l(FLock);
    return FileName();
}

bool StoreCredential(const std::string& target, const std::string& user, const std::string& password, std::string* err)
{
    std::lock_guard<std::mutex> l(FLock);
    const std::string fn = FileName();
    std::string why;
    bool ok = false;
    // Declared after the mutex guard, so it is destroyed first: the lock file is let go while the
    // mutex is still held.
    TStoreLock lock(fn);
    TEntries entries;
    if (!lock.Ok()) {
        why = lock.Why(fn);
    } else if (!Load(fn, entries)) {
        why = "Die Anmeldedaten " + fn + " lassen sich nicht lesen.";
    } else {
        // Creates the entry or reuses an existing one, whose old password is wiped before the new
        // one replaces it.
        TEntry& e = entries[target];
        e.User = user;
        sodium_memzero(e.Blob.data(), e.Blob.size());
        e.Blob = Utf8ToUtf16LE(password);
        ok = Save(fn, entries, why);
    }
    // Empty after success, so an old message in the caller's string is cleared.
    if (err) *err = why;
    return ok;
}

bool ReadCredential(const std::string& target, std::string& user, std::string& password)
{
    user.clear();
    password.clear();
    std::lock_guard<std::mutex> l(FLock);
    const std::string fn = FileName();
    TEntries entries;
    if (!Load(fn, entries)) return false;
    const auto it = entries.find(target);
    if (it == entries.end()) return false;
    user = it->second.User;
    // Cuts the length to whole 16-bit units: a Blob of 7 bytes is converted as 6.
    password = Utf16LEToUtf8(std::string_view(it->second.Blob).substr(0, it->second.Blob.size() / 2 * 2));
    return true;
}

// An unknown target returns false with an empty err and leaves the file unwritten; a failure to
// lock, load or save gives a text.
bool DeleteCredential(const std::string& target, std::string* err)
{
    std::lock_guard<std::mutex> l(FLock);
    const std::string fn = FileName();
    std::string why;
    bool ok = false;
    TStoreLock lock(fn);
    TEntries entries;
    if (!lock.Ok()) {
        why = lock.Why(fn);
    } else if (!Load(fn, entries)) {
        why = "Die Anmeldedaten " + fn + " lassen sich nicht lesen.";
    } else if (entries.erase(target) != 0) {
        ok = Save(fn, entries, why);
    }
    if (err) *err = why;
    return ok;
}

} // namespace mv
