#include "HashManager.h"

#include "MvNewFile.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace mv {

namespace {

bool SameAZ(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (low(a[i]) != low(b[i])) return false;
    }
    return true;
}

std::vector<std::string> Split(const std::string& s, char c)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t p = s.find(c, start);
        out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return out;
}

// A hexadecimal part as a 32-bit number; `def` when it is none.
int32_t HexOr(const std::string& s, int32_t def)
{
    if (s.empty() || s.size() > 8) return def;
    uint32_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return def;
        v = v * 16 + uint32_t(d);
    }
    return static_cast<int32_t>(v);
}

} // namespace

std::string THashManager::EntryName(const std::string& host, uint16_t port) { return fmt::format("{}:{}", host, port); }

void THashManager::SetHashStore(const std::string& hashStoreFile)
{
    FHashStoreFile = hashStoreFile;
    if (!FHashStoreFile.empty() && access(FHashStoreFile.c_str(), F_OK) == 0) Reload();
}

bool THashManager::Reload()
{
    FLastError.clear();
    if (FHashStoreFile.empty()) return true;
    std::ifstream in(FHashStoreFile, std::ios::binary);
    if (!in) {
        if (errno == ENOENT) return true;  // nothing stored yet; the entries stay
        FLastError = fmt::format("Cannot read {}: {}", FHashStoreFile, std::strerror(errno));
        return false;
    }
    std::vector<std::string> lines;
    std::string line;
    errno = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    // A read that failed midway (a folder in the file's place, an I/O error) is no store.
    if (in.bad()) {
        FLastError = fmt::format("Cannot read {}: {}", FHashStoreFile,
                                 errno != 0 ? std::strerror(errno) : "read error");
        return false;
    }
    FHashStore = std::move(lines);
    return true;
}

bool THashManager::SaveHashStore()
{
    if (FHashStoreFile.empty()) return true;
    std::string text;
    for (const auto& l : FHashStore) text += l + "\r\n";
    int errNo = 0;
    if (ReplaceFileBytes(FHashStoreFile, text, 0600, &FLastError, &errNo)) return true;
    // shown in the connection's box: the user's words
    if (errNo != 0) FLastError = WriteFailureText(FHashStoreFile, errNo);
    return false;
}

bool THashManager::Update(const std::function<bool(std::vector<std::string>&)>& change)
{
    FLastError.clear();
    if (FHashStoreFile.empty()) return change(FHashStore);
    TLockFile lock(FHashStoreFile + ".lock");
    if (!lock.Ok()) {
        FLastError = lock.Error();
        return false;
    }
    if (!Reload()) return false;
    if (!change(FHashStore)) return false;
    return SaveHashStore();
}

int THashManager::FindEntry(const std::string& name) const
{
    for (size_t i = 0; i < FHashStore.size(); ++i) {
        const std::string& l = FHashStore[i];
        const size_t eq = l.find('=');
        if (eq != std::string::npos && SameAZ(l.substr(0, eq), name)) return static_cast<int>(i);
    }
    return -1;
}

std::string THashManager::GetFingerprint(const std::string& host, uint16_t port)
{
    std::string value;
    ReadFingerprint(host, port, value);
    return value;
}

bool THashManager::ReadFingerprint(const std::string& host, uint16_t port, std::string& value)
{
    value.clear();
    // Another window may have stored the key since.
    if (!FHashStoreFile.empty()) {
        TLockFile lock(FHashStoreFile + ".lock");
        if (!Reload()) return false;
    }
    const int i = FindEntry(EntryName(host, port));
    if (i < 0) return true;
    const std::string& l = FHashStore[size_t(i)];
    value = l.substr(l.find('=') + 1);
    return true;
}

bool THashManager::StoreFingerprint(const std::string& host, uint16_t port, const std::string& hash)
{
    const std::string name = EntryName(host, port);
    return Update([&](std::vector<std::string>& e) {
        if (const int i = FindEntry(name); i >= 0) e.erase(e.begin() + i);
        e.push_back(name + "=" + hash);
        return true;
    });
}

bool THashManager::RemoveFingerprint(const std::string& host, uint16_t port, const std::string& hash)
{
    const std::string name = EntryName(host, port);
    return Update([&](std::vector<std::string>& e) {
        const int i = FindEntry(name);
        if (i < 0) return false;
        const std::string& l = e[size_t(i)];
        if (!SameAZ(l.substr(l.find('=') + 1), hash)) return false;
        e.erase(e.begin() + i);
        return true;
    });
}

bool THashManager::RemoveEntry(const std::string& host, uint16_t port)
{
    const std::string name = EntryName(host, port);
    bool none = false;
    const bool ok = Update([&](std::vector<std::string>& e) {
        const int i = FindEntry(name);
        if (i < 0) {
            none = true;
            return false;
        }
        e.erase(e.begin() + i);
        return true;
    });
    return ok || (none && FLastError.empty());
}

bool THashManager::compareHash(const std::string& oldHash, const std::string& newHash)
{
    const auto a = Split(oldHash, ':');
    const auto b = Split(newHash, ':');
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<int16_t>(HexOr(a[i], 0x7FFF));
        const auto y = static_cast<int16_t>(HexOr(b[i], -32768));
        if (x != y) return false;
    }
    return true;
}

bool THashManager::CompareFingerprints(const std::string& f1, const std::string& f2) { return SameAZ(f1, f2); }

} // namespace mv
