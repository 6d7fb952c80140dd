// Protection of confidential texts and files (private key files, passwords) so that only the
// same user can read them back: authenticated secret-key encryption (XChaCha20-Poly1305) with a
// per-user key file of mode 0600 in the user's config folder. A protected blob is
// "MVP1" + 24-byte nonce + cipher text with tag; blobs are not exchangeable with other systems.
// Machine scope uses the same per-user key: there is no machine-wide secret here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mv {

// The data blob: a byte count and bytes from the C heap (released by FreeDataBlob).
struct _CRYPTOAPI_BLOB {
    uint32_t cbData = 0;
    uint8_t* pbData = nullptr;
};

// The prompt structure of the original interface; no operation passes one.
struct _CRYPTPROTECT_PROMPTSTRUCT {
    uint32_t cbSize = 0;
    uint32_t dwPromptFlags = 0;
    uintptr_t hwndApp = 0;
    const char16_t* szPrompt = nullptr;
};

using TMemoryStream = std::vector<uint8_t>;

// The key file; "" returns to the default ($XDG_CONFIG_HOME or ~/.config + "/Morvane/protect.key").
void SetProtectKeyFile(const std::string& fileName);
std::string GetProtectKeyFile();
// Why the last call on this thread that needed the user's key had none (the key file that could
// not be made or was refused, and why); empty after a call that had it.
std::string ProtectKeyError();

// Protects the text; on success `cryptStream` holds the blob and `length` its size. `extra` is
// accepted and not used. False (stream and length unchanged) when the key cannot be had.
bool EnCryptPassword(const std::string& unCryptedString, const std::string& extra, TMemoryStream& cryptStream,
                     bool localMachine, uint32_t& length);
// Unprotects a blob; false with the reason in `unCryptedString` when it is no blob of this user,
// was changed, or the key cannot be had. An empty stream gives false and an empty text.
bool DecryptPassword(const TMemoryStream& dataStream, std::string& unCryptedString);
// Protects a file in place: encrypted in memory, written to a temporary file beside it and renamed
// over it. False for a missing file; on failure the file is unchanged and no copy is left behind,
// and `err` (when given) names the file and the cause.
bool DPAPIEncryptFile(const std::string& fn, std::string* err = nullptr);
bool DPAPIDecryptFileToString(const std::string& fn, std::string& unCryptStr);

// Blob helpers: the text's UTF-16 code units.
bool SetDataBlobText(const std::string& text, _CRYPTOAPI_BLOB& data);
std::string GetDataBlobText(const _CRYPTOAPI_BLOB& data);
void FreeDataBlob(_CRYPTOAPI_BLOB& data);

// Self-test: protects and unprotects the text; the blob is released afterwards.
bool Test(const std::string& unCryptedString, const std::string& extra, _CRYPTOAPI_BLOB& cryptByte, bool localMachine,
          uint32_t& length);

} // namespace mv
