// The rules of commissioning a new device over SSH and of administering its users, apart from
// any window: the first login derived from the serial number, the user-name and password
// rules, the Lua texts of the user, key and RADIUS commands (every outside text through the one
// Lua literal encoder), the readers of the device's answers and the RADIUS values of the
// parameter set.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

namespace mv {

struct TNovaFW;

// ---- First login ----

// The first login of a new device: SHA-256 over the fixed text and the serial number (UTF-8),
// as 64 lower-case hexadecimal digits; the user is the first 16, the password the next 48.
// False (both empty) when the fixed text is empty: without it no login can be derived.
bool DeriveFirstLogin(std::string_view fixedText, std::string_view serialNr, std::string& user,
                      std::string& password);
// The fixed text this build was configured with (empty when none was given).
std::string FirstLoginTextOfBuild();

// ---- Roles, users, passwords ----

inline constexpr const char* CRoleAdmin = "administrator";
inline constexpr const char* CRoleOperator = "operator";
inline constexpr const char* CRoleUser = "user";
inline constexpr const char* CRoleM2M = "morvane-m2m";
inline constexpr const char* CM2MUserName = "Morvane";

struct TUserSettings {
    std::string UserName;
    int32_t UserID = 0;
    std::string UserDescr;
    std::string Roles;
    bool Locked = false;
    bool MustRenew = false;
    int32_t LoginFails = 0;
    std::string Created;
    std::string LastModifies;
};

// The device's password policy.
struct TPasswordRec {
    uint16_t smallChars = 0;
    uint16_t largeChars = 0;
    uint16_t numbers = 0;
    uint16_t specialChars = 0;
    uint16_t passLength = 0;
    uint16_t classCount = 0;
    uint16_t maxFailedLogins = 0;
};

// Value text of the parameter with the id anywhere in the document (empty when absent).
std::string ParaValueText(const pugi::xml_document& doc, uint32_t id);
// The policy from the parameter set; a value absent or not an unsigned number is 0.
TPasswordRec ReadPasswordRec(const pugi::xml_document& doc);

// 5 to 24 characters, each of 0-9, A-Z, a-z.
bool CheckUserName(std::string_view utf8);
// At least `classCount` of the four class minima reached and at least `passLength` characters;
// every character outside A-Z, a-z, 0-9 (an umlaut too) is an "other" character.
bool CheckPassword(std::string_view utf8, const TPasswordRec& rec);

inline constexpr const char* SNameRule =
    "Der Benutzername muss zwischen 5 und 24 Zeichen lang und im Bereich von a..Z und 0..9 sein.";
inline constexpr const char* SPassRule = "Passwort entspricht nicht den Anforderungen.";
inline constexpr const char* SConfirmRule = "Passwörter stimmen nicht überein.";

// ---- Lua texts ----

std::string LuaUserList();
std::string LuaUserPrint(std::string_view name);
std::string LuaUserAddInit(std::string_view name, std::string_view role, std::string_view password);
std::string LuaUserAddAdmin(std::string_view name, std::string_view role, std::string_view password,
                            std::string_view comment, bool locked);
// `newPassword` absent: the password stays.
std::string LuaUserMod(std::string_view name, std::string_view role, const std::optional<std::string>& newPassword,
                       std::string_view comment, bool locked);
std::string LuaUserResetFails(std::string_view name);
std::string LuaUserDel(std::string_view name);
// One delete per non-empty name, joined.
std::string LuaUndoUsers(const std::vector<std::string>& names);
// Deletes the first login and soft-resets the device.
std::string LuaEndCommissioning(std::string_view firstUser);
std::string LuaAddAuthKey(std::string_view keyType, std::string_view keyText);
std::string LuaRmAuthKey(std::string_view name);
// The renewal text: the authorise text with its error printed.
std::string LuaRenewKey(std::string_view authText);
std::string LuaRadiusTest(std::string_view ip, uint16_t port, std::string_view secret, std::string_view user,
                          std::string_view password);

// ---- Answers ----

// Contains the word, any case (ASCII).
bool ContainsNoCase(std::string_view text, std::string_view word);
// A Lua answer that reports a failure.
inline bool AnswerFailed(std::string_view text) { return ContainsNoCase(text, "failed"); }
// The user list answer: a heading line, then one line per user whose first blank-separated
// token is dropped; the rest (trimmed) is the name. Fewer than two lines: no user.
std::vector<std::string> ParseUserList(std::string_view text);
// The details answer ("key: value" lines) into `u` (the name stays).
void ParseUserDetails(std::string_view text, TUserSettings& u);

// ---- Firmware ----

// The RADIUS selector: firmware 2.2.2 or later.
bool RadiusSelectorShown(const TNovaFW& fw);
// The machine key is removed with its user from firmware 2.6.0 on.
bool RemovesAuthKey(const TNovaFW& fw);

// ---- RADIUS values of the parameter set ----

inline constexpr uint32_t CRadiusModeId = 0xFE000751;
inline constexpr std::array<uint32_t, 4> CRadiusGroupIds = {0xFE000760, 0xFE000761, 0xFE000762, 0xFE000763};
inline constexpr uint32_t CRadiusIPId = 0xFE00076A;
inline constexpr uint32_t CRadiusPortId = 0xFE00076B;
inline constexpr uint32_t CRadiusSecretId = 0xFE00076C;
inline constexpr std::array<uint32_t, 4> CRadiusModeNameIds = {0xFE00075A, 0xFE00075B, 0xFE00075C, 0xFE00075D};

// The value element of the element with `id` (anywhere), or of `itemId` inside the element
// `groupId`; empty node when absent.
pugi::xml_node ParaValueNode(const pugi::xml_document& doc, uint32_t id);
pugi::xml_node ParaValueNodeIn(const pugi::xml_document& doc, uint32_t groupId, uint32_t itemId);
// Replaces the element's text (adding a text child when it has none).
void SetNodeText(pugi::xml_node value, const std::string& text);
// An unset server: its address empty or "0.0.0.0".
bool RadiusIPUnset(std::string_view ip);

// The rule before a RADIUS mode may go on: server 1 must have an address, and no server may
// still wait for its test. `lastUntested` names the highest waiting server (0..3), -1 when none.
enum TRadiusRule : uint8_t { rrOk, rrServer1Unset, rrUntested };
TRadiusRule CheckRadiusRule(std::string_view server1IP, const std::array<bool, 4>& mustTest, int& lastUntested);

} // namespace mv
