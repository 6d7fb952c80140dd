/*
 * Protects passwords and text files with XChaCha20-Poly1305 from libsodium, under a random key
 * kept in a file of the user. Seal and Open do the encryption, and both fetch the key from disk
 * through LoadKey on each call; the first use creates it. A blob is the magic, the nonce, then the
 * encrypted text with its tag, and it can be opened only with the key that made it. The path of
 * the key file is shared between threads under a lock, while the reason for a missing key is kept
 * per thread. The data blob functions hold plain UTF-16 text and encrypt nothing.
 */
#include "DPAPIunit.h"

#include "MvCodec.h"
#include "MvFailureCause.h"
#include "MvNewFile.h"

#include <fmt/format.h>
#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

namespace {

// Four bytes without a terminating zero, so its length is taken with sizeof. It is also
// authenticated with each blob: with another value here, existing blobs no longer open.
constexpr char CMagic[4] = {'M', 'V', 'P', '1'};
// The sizes are 24 bytes for the nonce, 32 for the key and 16 for the tag, so the smallest blob,
// that of an empty text, has 4 + 24 + 16 = 44 bytes.
constexpr size_t CNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t CKey = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr size_t CTag = crypto_aead_xchacha20poly1305_ietf_ABYTES;

std::mutex FKeyLock;
// Guarded by FKeyLock; empty means the path from DefaultKeyFile.
std::string FKeyFile;

// Wiped with sodium_memzero, because a plain memset just before the end of an object's life may be
// optimized away.
struct TKey {
    unsigned char k[CKey];
    TKey() { sodium_memzero(k, sizeof k); }
    ~TKey() { sodium_memzero(k, sizeof k); }
};

// Clear text never outlives its use.
struct TSecret {
    std::string s;
    ~TSecret() { sodium_memzero(s.data(), s.size()); }
};

// A variable that is set but empty counts as missing. With HOME=/home/x and no XDG_CONFIG_HOME the
// result is /home/x/.config/Morvane/protect.key.
std::string DefaultKeyFile()
{
    std::string base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) base = x;
    else if (const char* h = std::getenv("HOME"); h && *h) base = std::string(h) + "/.config";
    else base = "/tmp";
    return base + "/Morvane/protect.key";
}

// Makes the folders of `path` that are missing; false with the folder that could not be made in
// `failed` and errno set.
bool MakeFolders(const std::string& path, std::string& failed)
{
    // The search starts behind a leading slash and stops at the last one: "/a/b/k" makes "/a" and
    // "/a/b", while "k" is left as the file name.
    for (size_t p = path.find('/', 1); p != std::string::npos; p = path.find('/', p + 1)) {
        const std::string d = path.substr(0, p);
        // EEXIST is the normal case for the upper folders. New ones are open to the user alone.
        if (mkdir(d.c_str(), 0700) != 0 && errno != EEXIST) {
            failed = d;
            return false;
        }
    }
    return true;
}

thread_local std::string tKeyError;  // why the last call on this thread had no key

bool LoadKeyFile(TKey& key, std::string& err);

// Reads the user's key; creates it on first use. A key file that others could read, that is not
// the user's own or not a plain file is refused.
bool LoadKey(TKey& key, std::string& err)
{
    // LoadKeyFile has several exits; this wrapper records the outcome of each in one place and
    // clears the old reason after a success.
    const bool ok = LoadKeyFile(key, err);
    tKeyError = ok ? std::string() : err;
    return ok;
}

bool LoadKeyFile(TKey& key, std::string& err)
{
    // Returns 1 when the library is already set up, so repeated calls are fine and just a negative
    // value is a failure.
    if (sodium_init() < 0) {
        err = "Die Verschlüsselungsbibliothek steht nicht zur Verfügung.";
        return false;
    }
    // Taken once, so that a SetProtectKeyFile on another thread cannot change the path halfway
    // through.
    const std::string fn = GetProtectKeyFile();
    // never through a link, never waiting on a FIFO someone put there
    int fd = OpenRegularFileRead(fn);
    // A new key is made only when the file does not exist. After any other error the existing key
    // must stay, since the blobs made with it depend on it.
    if (fd < 0 && errno == ENOENT) {
        if (std::string folder; !MakeFolders(fn, folder)) {
            err = fmt::format("Der Ordner {} der Schlüsseldatei {} kann nicht angelegt werden: {}.", folder, fn,
                              WriteFailureCauseAt(errno, folder));
            return false;
        }
        // whole or not at all, and never over a key another program made meanwhile (its key is read)
        TKey fresh;
        crypto_aead_xchacha20poly1305_ietf_keygen(fresh.k);
        TNewFile wf(fn, 0600);
        if (!wf.Write(fresh.k, CKey) || (!wf.CommitNew() && errno != EEXIST)) {
            err = WriteFailureText(fn, wf.ErrorCode() ? wf.ErrorCode() : EIO);
            return false;
        }
        // `fresh` is not handed on; the key is read back from the file. If two programs start at
        // once, both therefore end up with the one that was stored, and it passes the same checks
        // as an old key.
        fd = OpenRegularFileRead(fn);
    }
    if (fd < 0) {
        err = errno == EINVAL || errno == ELOOP
                  ? fmt::format("Die Schlüsseldatei {} wird nicht benutzt: sie ist keine gewöhnliche Datei.", fn)
                  : fmt::format("Die Schlüsseldatei {} kann nicht gelesen werden: {}.", fn, ReadFailureCause(errno));
        return false;
    }
    // Asks the open descriptor and not the path, so what is checked is the very file that is read.
    // Mode 0600 & 077 gives 0 and passes; 0640 gives 040 and is refused.
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0 &&
              st.st_size == static_cast<off_t>(CKey);
    if (ok) ok = read(fd, key.k, CKey) == static_cast<ssize_t>(CKey);
    close(fd);
    if (!ok)
        err = fmt::format("Die Schlüsseldatei {} wird nicht benutzt: sie muss Ihnen gehören, nur von Ihnen lesbar sein "
                          "(Modus 0600) und {} Bytes lang sein.",
                          fn, CKey);
    return ok;
}

// Builds the blob in `out`, replacing its content. A text of 10 bytes gives 4 + 24 + 10 + 16 = 54.
bool Seal(const std::string& plain, TMemoryStream& out, std::string& err)
{
    TKey key;
    if (!LoadKey(key, err)) return false;
    // The full size is set before any pointer into the buffer is taken; a later resize could leave
    // `nonce` dangling.
    out.assign(sizeof CMagic + CNonce + plain.size() + CTag, 0);
    std::memcpy(out.data(), CMagic, sizeof CMagic);
    unsigned char* nonce = out.data() + sizeof CMagic;
    // A new random nonce per call, so the same text gives a different blob each time. At 24 bytes,
    // random values do not need a counter to stay distinct.
    randombytes_buf(nonce, CNonce);
    unsigned long long clen = 0;
    // Writes the encrypted text and tag right behind the nonce. The magic goes in as additional
    // data: it stays readable, but the tag covers it.
    crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + CNonce, &clen,
                                               reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                                               reinterpret_cast<const unsigned char*>(CMagic), sizeof CMagic, nullptr,
                                               nonce, key.k);
    return true;
}

bool Open(const uint8_t* data, size_t size, TSecret& plain, std::string& err)
{
    // The length is tested first, so memcmp does not read past short data and the subtractions
    // below cannot wrap around.
    if (size < sizeof CMagic + CNonce + CTag || std::memcmp(data, CMagic, sizeof CMagic) != 0) {
        err = "not a protected blob";
        return false;
    }
    TKey key;
    if (!LoadKey(key, err)) return false;
    const uint8_t* nonce = data + sizeof CMagic;
    // Still includes the tag: a blob of 54 bytes gives 26, and the text has 26 - 16 = 10.
    const size_t clen = size - sizeof CMagic - CNonce;
    plain.s.assign(clen - CTag, '\0');
    unsigned long long mlen = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.s.data()), &mlen, nullptr,
                                                   nonce + CNonce, clen,
                                                   reinterpret_cast<const unsigned char*>(CMagic), sizeof CMagic,
                                                   nonce, key.k) != 0) {
        sodium_memzero(plain.s.data(), plain.s.size());
        plain.s.clear();
        err = "the data were changed or protected by another user";
        return false;
    }
    plain.s.resize(mlen);
    return true;
}

// Appends to `out`, so callers pass an empty one. False can also mean that reading broke off after
// some bytes were already added.
bool ReadWholeFile(const std::string& fn, TSecret& out)
{
    FILE* f = std::fopen(fn.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.s.append(buf, n);
    sodium_memzero(buf, sizeof buf);
    // Must be asked before fclose, after which the stream may no longer be used.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// The file's text: a byte-order mark decides; without one valid UTF-8 stays, else Windows-1252.
std::string FileText(const std::string& bytes)
{
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
    if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0) return Utf16LEToUtf8(std::string_view(bytes).substr(2));
    // Plain ASCII is valid UTF-8 and stays as it is. A lone byte FC, the "ü" of Windows-1252, is
    // not valid and goes on to the conversion.
    if (IsValidUtf8(bytes)) return bytes;
    return AnsiToUtf8(bytes);
}

} // namespace

std::string ProtectKeyError() { return tKeyError; }

// Takes effect with the next call that needs the key, since no key is kept in memory between
// calls. An empty name brings back the default.
void SetProtectKeyFile(const std::string& fileName)
{
    std::lock_guard<std::mutex> l(FKeyLock);
    FKeyFile = fileName;
}

std::string GetProtectKeyFile()
{
    std::lock_guard<std::mutex> l(FKeyLock);
    return FKeyFile.empty() ? DefaultKeyFile() : FKeyFile;
}

// The second text and the flag have no influence on the result. `cryptStream` and `length` are
// changed only on success.
bool EnCryptPassword(const std::string& unCryptedString, const std::string&, TMemoryStream& cryptStream, bool,
                     uint32_t& length)
{
    TMemoryStream out;
    std::string err;
    if (!Seal(unCryptedString, out, err)) return false;
    cryptStream = std::move(out);
    length = static_cast<uint32_t>(cryptStream.size());
    return true;
}

// Check the result before using the string: on failure it holds the reason instead of the text, or
// stays empty if there were no data at all.
bool DecryptPassword(const TMemoryStream& dataStream, std::string& unCryptedString)
{
    unCryptedString.clear();
    if (dataStream.empty()) return false;
    TSecret plain;
    std::string err;
    if (!Open(dataStream.data(), dataStream.size(), plain, err)) {
        unCryptedString = err;
        return false;
    }
    unCryptedString = plain.s;
    return true;
}

// Replaces the file with its protected form. The text is converted to UTF-8 first, so decrypting
// gives the text without a byte-order mark and not the original bytes.
bool DPAPIEncryptFile(const std::string& fn, std::string* err)
{
    std::string why;
    struct stat st {};
    bool ok = false;
    if (stat(fn.c_str(), &st) != 0) {
        why = fmt::format("Die Datei {} kann nicht geschützt werden: {}.", fn, ReadFailureCause(errno));
    } else if (!S_ISREG(st.st_mode)) {
        why = fmt::format("Die Datei {} kann nicht geschützt werden: sie ist keine gewöhnliche Datei.", fn);
    } else if (TSecret raw; !ReadWholeFile(fn, raw)) {
        why = fmt::format("Die Datei {} kann nicht geschützt werden: {}.", fn, ReadFailureCause(errno));
    } else {
        TSecret text;
        text.s = FileText(raw.s);
        TMemoryStream blob;
        if (Seal(text.s, blob, why)) {
            // Only the protected bytes ever reach the new file.
            TNewFile out(fn, 0600);
            ok = out.Write(blob.data(), blob.size()) && out.Commit();
            // EIO stands in when the writer has no error code of its own.
            if (!ok) why = WriteFailureText(fn, out.ErrorCode() ? out.ErrorCode() : EIO);
        }
    }
    if (err) *err = ok ? std::string() : why;
    return ok;
}

// False with an empty string means that the file could not be read or has no content; false with a
// text gives the reason from DecryptPassword.
bool DPAPIDecryptFileToString(const std::string& fn, std::string& unCryptStr)
{
    unCryptStr.clear();
    struct stat st {};
    if (stat(fn.c_str(), &st) != 0) return false;
    TSecret raw;
    if (!ReadWholeFile(fn, raw)) return false;
    return DecryptPassword(TMemoryStream(raw.s.begin(), raw.s.end()), unCryptStr);
}

// Frees the old content first, so `data` must be initialized: pbData either null or from malloc or
// calloc. An empty text leaves a null pointer and counts as success.
bool SetDataBlobText(const std::string& text, _CRYPTOAPI_BLOB& data)
{
    FreeDataBlob(data);
    if (text.empty()) return true;
    const std::string u16 = Utf8ToUtf16LE(text);
    auto* p = static_cast<uint8_t*>(std::calloc(u16.size(), 1));
    if (!p) return false;
    std::memcpy(p, u16.data(), u16.size());
    data.pbData = p;
    data.cbData = static_cast<uint32_t>(u16.size());
    return true;
}

std::string GetDataBlobText(const _CRYPTOAPI_BLOB& data)
{
    if (!data.pbData) return {};
    // Rounds down to whole UTF-16 units: of 5 bytes, 4 are read.
    return Utf16LEToUtf8(std::string_view(reinterpret_cast<const char*>(data.pbData), data.cbData / 2 * 2));
}

// cbData must be the allocated size, as that many bytes are wiped before the release. Resetting
// `data` makes a second call harmless.
void FreeDataBlob(_CRYPTOAPI_BLOB& data)
{
    if (data.pbData) {
        sodium_memzero(data.pbData, data.cbData);
        std::free(data.pbData);
    }
    data = {};
}

// Protects the text, opens it again and hands back just the size: `cryptByte` ends with a null
// pointer, so GetDataBlobText on it gives an empty text despite the size in cbData.
bool Test(const std::string& unCryptedString, const std::string& extra, _CRYPTOAPI_BLOB& cryptByte, bool localMachine,
          uint32_t& length)
{
    TMemoryStream blob;
    if (!EnCryptPassword(unCryptedString, extra, blob, localMachine, length)) return false;
    std::string back;
    DecryptPassword(blob, back);
    // An empty result, as from an empty input, sounds the terminal bell and leaves the return
    // value true.
    if (back.empty()) std::fputc('\a', stderr);
    sodium_memzero(back.data(), back.size());
    // The wipe must see the size that was allocated, not the protected size.
    FreeDataBlob(cryptByte);
    cryptByte.cbData = length;  // the size stays reported; the bytes are gone
    return true;
}

} // namespace mv
