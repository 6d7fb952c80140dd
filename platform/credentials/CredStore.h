// The store of device logins: one generic credential per target name ("MRV-<address>-<port>")
// with a user name and a password. All targets of a user live in one file in the user's config
// folder, encrypted with the user's protection key (platform/protect), mode 0600, replaced
// through a temporary file and a rename; a lock file keeps two programs from losing each
// other's changes. Nothing of it is ever in clear text on disk.
#pragma once

#include <cstdint>
#include <string>

namespace mv {

// "MRV-%s-%s": the address text as the tile holds it, the port in decimal.
std::string CredentialTarget(const std::string& address, uint16_t port);

// Creates or replaces the credential. False when the store cannot be written (the store as it
// was), `err` (when given) then naming the store and the cause.
bool StoreCredential(const std::string& target, const std::string& user, const std::string& password,
                     std::string* err = nullptr);
// Both outputs empty first; true with the stored user name and password when the target exists.
bool ReadCredential(const std::string& target, std::string& user, std::string& password);
// False when there was no such target (nothing changes then), or when the store cannot be
// written (the login stays stored), `err` (when given) then naming the store and the cause.
bool DeleteCredential(const std::string& target, std::string* err = nullptr);

// The store file; "" returns to the default ($XDG_CONFIG_HOME or ~/.config + "/Morvane/credentials.dat").
void SetCredentialFile(const std::string& fileName);
std::string GetCredentialFile();

} // namespace mv
