// The machine-to-machine key of a device: an ECDSA P-256 key pair made in the program with
// libssh, one pair per device address ("%s_%d" of address and port) in the settings folder's
// "Keys": the public key as one line "<type> <key>" in ".pub", the private key only ever
// written protected for the current user (".pk", mode 0600), opened in memory for a login.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace mv {

struct TM2MKeyFiles {
    std::string Folder;  // "<settings folder>Keys/"
    std::string Base;    // "%s_%d"
    std::string PrivateFile() const { return Folder + Base + ".pk"; }
    std::string PublicFile() const { return Folder + Base + ".pub"; }
};

// The files of a device; false when the address cannot name a file (empty, ".", "..", a
// separator or a control character).
bool M2MKeyFiles(const std::string& iniFolder, const std::string& ip, uint16_t port, TM2MKeyFiles& files);

// A public key line: the key type is the text before the first blank, the key text the trimmed
// rest. False when there is no blank or either part is empty.
bool ParsePublicKeyLine(std::string_view line, std::string& keyType, std::string& keyText);

// Makes a new pair (replacing one of the same address) and gives the Lua text that authorises
// the public key on the device. False with the reason in `err`; `log` gets the steps (never
// key material).
bool MakeM2MKeyPair(const TM2MKeyFiles& files, std::string& authText, std::string& err,
                    const std::function<void(const std::string&)>& log = nullptr);

// The private key text of a protected ".pk" file, for a key login; false when it cannot be
// opened by this user.
bool LoadM2MPrivateKey(const std::string& pkFile, std::string& privateKey);

} // namespace mv
