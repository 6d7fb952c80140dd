#include "M2MKey.h"

#include "DPAPIunit.h"
#include "MvFailureCause.h"
#include "MvNewFile.h"
#include "MvSettingStr.h"
#include "SSHInitRules.h"

#include <algorithm>
#include <fmt/format.h>
#include <libssh/libssh.h>
#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

namespace mv_m2mkey_detail {

struct TKeyHolder {
    ssh_key key = nullptr;
    ~TKeyHolder() { ssh_key_free(key); }
};

struct TCString {
    char* s = nullptr;
    ~TCString()
    {
        if (s) {
            sodium_memzero(s, std::strlen(s));
            ssh_string_free_char(s);
        }
    }
};

void Say(const std::function<void(const std::string&)>& log, const std::string& text)
{
    if (log) log(text);
}

// The key folder is made here or is a folder already there, readable by the user alone; a link
// or anything else standing at its name is refused, never followed or changed.
bool M2MKeyFolderReady(const std::string& folder, std::string& err)
{
    std::string dir = folder;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(dir).parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        err = fmt::format("Der Schlüsselordner {} kann nicht angelegt werden: {}", dir, WriteFailureCauseAt(errno, dir));
        return false;
    }
    const int fd = OpenFolderNoFollow(dir);
    if (fd < 0) {
        err = fmt::format("Der Schlüsselordner {} ist kein Ordner (ein Verweis wird nicht benutzt)", dir);
        return false;
    }
    const bool ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    if (!ok) err = fmt::format("Der Schlüsselordner {} kann nicht geschützt werden", dir);
    return ok;
}

// What the pair on disk is (the digests of its two files, "-" for a file not there): a making of a
// pair that finds it changed since it began was overtaken by another one.
std::string M2MKeyPairNow(const TM2MKeyFiles& files)
{
    std::string now;
    for (const std::string& f : {files.PrivateFile(), files.PublicFile()}) {
        uint64_t size = 0;
        std::string digest;
        now += (FileContentDigest(f, size, digest) ? digest : std::string("-")) + ";";
    }
    return now;
}

} // namespace mv_m2mkey_detail

using namespace mv_m2mkey_detail;

bool M2MKeyFiles(const std::string& iniFolder, const std::string& ip, uint16_t port, TM2MKeyFiles& files)
{
    if (ip.empty() || ip == "." || ip == "..") return false;
    for (char c : ip)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    files.Folder = iniFolder;
    if (!files.Folder.empty() && files.Folder.back() != '/') files.Folder += '/';
    files.Folder += "Keys/";
    files.Base = fmt::format("{}_{}", ip, port);
    // a pair whose making was killed between its two renames is completed before any use
    CompleteFileSets(files.Folder);
    return true;
}

bool ParsePublicKeyLine(std::string_view line, std::string& keyType, std::string& keyText)
{
    keyType.clear();
    keyText.clear();
    const std::string l = Trim(line);
    const size_t blank = l.find(' ');
    if (blank == std::string::npos) return false;
    keyType = l.substr(0, blank);
    keyText = Trim(l.substr(blank + 1));
    return !keyType.empty() && !keyText.empty();
}

bool MakeM2MKeyPair(const TM2MKeyFiles& files, std::string& authText, std::string& err,
                    const std::function<void(const std::string&)>& log)
{
    authText.clear();
    Say(log, "GenKeysTo: " + files.Folder + files.Base);
    std::error_code ec;
    if (!M2MKeyFolderReady(files.Folder, err)) {
        Say(log, err);
        return false;
    }
    // the pair as it stood when this making began (not waiting for another making: one that runs
    // now is to be found changed below, whatever this reads of it)
    const std::string before = M2MKeyPairNow(files);
    TKeyHolder key;
    if (ssh_pki_generate(SSH_KEYTYPE_ECDSA_P256, 0, &key.key) != SSH_OK) {
        err = "Schlüsselpaar konnte nicht erzeugt werden";
        return false;
    }
    TCString priv, pub;
    if (ssh_pki_export_privkey_base64(key.key, nullptr, nullptr, nullptr, &priv.s) != SSH_OK ||
        ssh_pki_export_pubkey_base64(key.key, &pub.s) != SSH_OK) {
        err = "Schlüssel konnte nicht ausgegeben werden";
        return false;
    }
    const std::string type = ssh_key_type_to_char(ssh_key_type(key.key));
    TMemoryStream blob;
    uint32_t len = 0;
    if (!EnCryptPassword(priv.s, {}, blob, false, len)) {
        err = "Der private Schlüssel konnte nicht geschützt werden: " + ProtectKeyError();
        return false;
    }
    // The pair is replaced together: a new private key beside the old public one (a full disk
    // between the two) would match neither the device's authorised key nor the file beside it.
    // One making of the pair at a time, from the check that nobody made one meanwhile to the
    // authorise text read back: a second making at the same time is refused, told, so that the
    // text the first one answers belongs to the private key on disk.
    const TFileSetWrite making(files.Folder);
    if (!making.Ok()) {
        err = making.Error();
        Say(log, err);
        return false;
    }
    if (M2MKeyPairNow(files) != before) {
        err = fmt::format("Das Schlüsselpaar {} wurde eben von einem anderen Vorgang neu erzeugt; es wird nicht noch "
                          "einmal ersetzt. Bitte erneut versuchen.",
                          files.Folder + files.Base);
        Say(log, err);
        return false;
    }
    TNewFile pkFile(files.PrivateFile(), 0600), pubFile(files.PublicFile(), 0644);
    if (!pkFile.Write(blob.data(), blob.size()) || !pubFile.Write(type + " " + pub.s + "\n") ||
        !CommitTogether({&pkFile, &pubFile})) {
        err = pkFile.ErrorCode() ? WriteFailureText(files.PrivateFile(), pkFile.ErrorCode())
                                 : WriteFailureText(files.PublicFile(), pubFile.ErrorCode());
        return false;
    }
    Say(log, fmt::format("PK {} exists {}", files.PrivateFile(), std::filesystem::exists(files.PrivateFile(), ec) ? "True" : "False"));
    Say(log, fmt::format("Pub {} exists {}", files.PublicFile(), std::filesystem::exists(files.PublicFile(), ec) ? "True" : "False"));
    // The authorise text comes from the file as written, as the device will hold it: read while no
    // writer of the pair is between its renames, so that it is the public key of the private one
    // beside it, which the next login uses.
    std::string line;
    {
        const TFileSetRead reading(files.Folder);
        if (reading.HalfOf(files.Base + ".pub")) {
            err = reading.HalfOf(files.Base + ".pub")->Text;
            return false;
        }
        std::ifstream in(files.PublicFile(), std::ios::binary);
        std::getline(in, line);
    }
    std::string keyType, keyText;
    if (!ParsePublicKeyLine(line, keyType, keyText)) {
        err = "Öffentlicher Schlüssel unlesbar";
        return false;
    }
    authText = LuaAddAuthKey(keyType, keyText);
    Say(log, "lua key " + authText);
    return true;
}

bool LoadM2MPrivateKey(const std::string& pkFile, std::string& privateKey)
{
    // a pair left half replaced (its new private key beside the old public one) is no key to use
    const std::string base = pkFile.substr(pkFile.rfind('/') + 1);
    // (read while no writer of the pair is between its renames)
    const TFileSetRead reading(pkFile.substr(0, pkFile.rfind('/') + 1));
    if (reading.HalfOf(base)) return false;
    return DPAPIDecryptFileToString(pkFile, privateKey);
}

} // namespace mv
