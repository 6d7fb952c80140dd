/*
 * Works on texts and a parameter document alone: it derives credentials, checks them, builds Lua
 * commands and reads answers, and leaves sending to the caller. Commands and readers pair up: the
 * names from ParseUserList can go into LuaUserPrint, and ParseUserDetails fills a record from
 * "key: value" lines. The password policy comes from ReadPasswordRec and is applied by
 * CheckPassword. Nothing is kept between calls.
 */
#include "SSHInitRules.h"

#include "LuaText.h"
#include "MvNovaStructClasses.h"
#include "MvSettingStr.h"

#include <fmt/format.h>
#include <pugixml.hpp>
#include <sodium.h>

#include <charconv>

#ifndef MV_FIRST_LOGIN_TEXT
#define MV_FIRST_LOGIN_TEXT ""
#endif

namespace mv {

namespace mv_sshinitrules_detail {

std::string IdText(uint32_t id) { return std::to_string(id); }

// The whole trimmed text must be a decimal number up to 65535, otherwise the result is 0: " 12 "
// gives 12, while "12a", "-1" and "70000" give 0. A caller cannot tell a bad value from a real 0.
uint16_t UnsignedOf(const std::string& text)
{
    const std::string t = Trim(text);
    uint32_t v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || p != t.data() + t.size() || v > 0xFFFF) return 0;
    return static_cast<uint16_t>(v);
}

// Like UnsignedOf but signed: "-5" gives -5, while "+5" gives 0 because from_chars takes no plus
// sign.
int32_t IntOf(const std::string& text)
{
    const std::string t = Trim(text);
    int32_t v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return (t.empty() || ec != std::errc() || p != t.data() + t.size()) ? 0 : v;
}

// Accepts LF and CRLF. Blank lines inside the text stay, so line positions are kept, and blank
// ones at the end go: "a\r\n\r\nb\n" gives "a", "" and "b".
std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos <= text.size()) {
        const size_t nl = text.find('\n', pos);
        std::string line(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    while (!lines.empty() && Trim(lines.back()).empty()) lines.pop_back();
    return lines;
}

// Decodes one UTF-8 character; invalid bytes count one character each.
size_t Utf8Step(std::string_view s, size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    // The top bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is
    // 14, so three.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the text counts as one byte, so a caller stepping by the
    // result never runs past the end.
    if (i + n > s.size()) n = 1;
    return n;
}

} // namespace mv_sshinitrules_detail

using namespace mv_sshinitrules_detail;

bool DeriveFirstLogin(std::string_view fixedText, std::string_view serialNr, std::string& user, std::string& password)
{
    user.clear();
    password.clear();
    // sodium_init may be called repeatedly; only a negative result is a failure.
    if (fixedText.empty() || sodium_init() < 0) return false;
    std::string input(fixedText);
    // Text and serial number are joined without a separator, and the serial number is taken
    // exactly as given: a blank or leading zero more gives a different login.
    input += serialNr;
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(input.data()), input.size());
    sodium_memzero(input.data(), input.size());
    std::string hex(2 * sizeof digest, '\0');
    static constexpr char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < sizeof digest; ++i) {
        // High half first: the byte 0xA7 becomes "a7". The 32 bytes fill the 64 digits that are
        // split into 16 and 48 below.
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 15];
    }
    sodium_memzero(digest, sizeof digest);
    user = hex.substr(0, 16);
    password = hex.substr(16, 48);
    // The working copies are wiped with sodium_memzero, which the optimiser does not drop as it
    // may a plain memset. The user and password strings remain for the caller to wipe.
    sodium_memzero(hex.data(), hex.size());
    return true;
}

std::string FirstLoginTextOfBuild() { return MV_FIRST_LOGIN_TEXT; }

std::string ParaValueText(const pugi::xml_document& doc, uint32_t id)
{
    // An absent parameter needs no test: pugixml lets a null node be asked for its text and
    // answers with an empty one.
    return ParaValueNode(doc, id).text().as_string();
}

TPasswordRec ReadPasswordRec(const pugi::xml_document& doc)
{
    TPasswordRec r;
    r.smallChars = UnsignedOf(ParaValueText(doc, 0xFE000726));
    r.largeChars = UnsignedOf(ParaValueText(doc, 0xFE000725));
    r.numbers = UnsignedOf(ParaValueText(doc, 0xFE000724));
    r.specialChars = UnsignedOf(ParaValueText(doc, 0xFE000727));
    r.passLength = UnsignedOf(ParaValueText(doc, 0xFE000723));
    r.classCount = UnsignedOf(ParaValueText(doc, 0xFE000728));
    r.maxFailedLogins = UnsignedOf(ParaValueText(doc, 0xFE000720));
    return r;
}

bool CheckUserName(std::string_view utf8)
{
    // Counts bytes, which equals characters for every name that passes, since the loop refuses
    // anything beyond ASCII.
    if (utf8.size() < 5 || utf8.size() > 24) return false;
    for (char c : utf8)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

bool CheckPassword(std::string_view utf8, const TPasswordRec& rec)
{
    size_t upper = 0, lower = 0, digits = 0, other = 0, length = 0;
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = Utf8Step(utf8, i);
        const char c = utf8[i];
        // Letters and digits are single bytes; a multi-byte character adds one to the other class
        // and one to the length, not one per byte.
        if (n == 1 && c >= 'A' && c <= 'Z')
            ++upper;
        else if (n == 1 && c >= 'a' && c <= 'z')
            ++lower;
        else if (n == 1 && c >= '0' && c <= '9')
            ++digits;
        else
            ++other;
        ++length;
        i += n;
    }
    // Each comparison adds 0 or 1, and a class with minimum 0 counts as reached. With all minima
    // 1, classCount 3 and passLength 8, "Passwort1" has 1 upper, 7 lower, 1 digit and no other:
    // three classes held, length 9, accepted.
    const int held = (upper >= rec.largeChars) + (lower >= rec.smallChars) + (digits >= rec.numbers) +
                     (other >= rec.specialChars);
    return held >= rec.classCount && length >= rec.passLength;
}

// ---- Lua texts ----

namespace {
// A password goes to the device as the UTF-8 bytes the SSH login later sends for it, not as the
// device's 8-bit text: with letters beyond ASCII the two would differ and the account not log in.
std::string LuaPassword(std::string_view utf8) { return LuaStringLiteral(utf8); }
} // namespace

std::string LuaUserList() { return "user.list();"; }

std::string LuaUserPrint(std::string_view name) { return fmt::format("user.print({})", LuaText(name)); }

std::string LuaUserAddInit(std::string_view name, std::string_view role, std::string_view password)
{
    return fmt::format("user.add({}, {}, {}, \"Generated by MorvaneLite\")", LuaText(name), LuaText(role),
                       LuaPassword(password));
}

std::string LuaUserAddAdmin(std::string_view name, std::string_view role, std::string_view password,
                            std::string_view comment, bool locked)
{
    return fmt::format("user.add({},{},{},{},nil,{},nil)", LuaText(name), LuaText(role), LuaPassword(password),
                       LuaText(comment), locked ? "true" : "false");
}

// An absent password is sent as nil, but a present empty one is sent as an empty literal, so the
// caller must leave the optional unset to keep the password.
std::string LuaUserMod(std::string_view name, std::string_view role, const std::optional<std::string>& newPassword,
                       std::string_view comment, bool locked)
{
    return fmt::format("user.mod({},{},{},{},{},nil,nil)", LuaText(name), LuaText(role),
                       newPassword ? LuaPassword(*newPassword) : std::string("nil"), LuaText(comment),
                       locked ? "true" : "false");
}

std::string LuaUserResetFails(std::string_view name)
{
    // The seventh argument carries the reset; LuaUserMod passes nil there and so leaves the
    // failure count alone.
    return fmt::format("user.mod({},nil,nil,nil,nil,nil,true)", LuaText(name));
}

std::string LuaUserDel(std::string_view name) { return fmt::format("user.del({})", LuaText(name)); }

std::string LuaUndoUsers(const std::vector<std::string>& names)
{
    std::string s;
    for (const auto& n : names)
        if (!n.empty()) s += LuaUserDel(n) + ";";
    return s;
}

std::string LuaEndCommissioning(std::string_view firstUser)
{
    // The delete has to come first, as nothing after the reset can be relied on to run.
    return fmt::format("user.del({}); uti.softreset();", LuaText(firstUser));
}

std::string LuaAddAuthKey(std::string_view keyType, std::string_view keyText)
{
    // The key is bound to the fixed machine account. The call has no closing semicolon because
    // LuaRenewKey places it inside another call.
    return fmt::format("ssh.addAuthKey({},{},{})", LuaText(keyType), LuaText(keyText), LuaText(CM2MUserName));
}

std::string LuaRmAuthKey(std::string_view name) { return fmt::format("ssh.rmAuthKey({})", LuaText(name)); }

// authText is Lua code, not a value, so it goes in unquoted; it must be a single expression such
// as LuaAddAuthKey returns.
std::string LuaRenewKey(std::string_view authText) { return fmt::format("print(uti.err2ascii({}))", authText); }

std::string LuaRadiusTest(std::string_view ip, uint16_t port, std::string_view secret, std::string_view user,
                          std::string_view password)
{
    // The port is a number and needs no quoting. tostring is required because Lua cannot join a
    // boolean to a string; the printed line reads "RADIUS:true" or "RADIUS:false" for a boolean
    // result.
    return fmt::format("success,err = ips.radius.test({}, {}, {}, {}, {}); print(\"RADIUS:\"..tostring(success));",
                       LuaText(ip), port, LuaText(secret), LuaText(user), LuaPassword(password));
}

// ---- Answers ----

bool ContainsNoCase(std::string_view text, std::string_view word)
{
    // Folds A-Z only and ignores the locale, so bytes of UTF-8 characters are compared unchanged.
    auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (word.empty()) return true;
    // Adding on the left avoids the unsigned wrap that text.size() - word.size() would have for a
    // word longer than the text.
    for (size_t i = 0; i + word.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < word.size() && low(text[i + k]) == low(word[k])) ++k;
        if (k == word.size()) return true;
    }
    return false;
}

std::vector<std::string> ParseUserList(std::string_view text)
{
    std::vector<std::string> names;
    const std::vector<std::string> lines = SplitLines(text);
    // A single line is the heading or a message, never a user.
    if (lines.size() <= 1) return names;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string line = Trim(lines[i]);
        const size_t blank = line.find(' ');
        // "17 anna" gives "anna", and further blanks stay in the name. A line with one token has
        // no name and is skipped.
        const std::string name = blank == std::string::npos ? std::string() : Trim(line.substr(blank + 1));
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

void ParseUserDetails(std::string_view text, TUserSettings& u)
{
    for (const std::string& raw : SplitLines(text)) {
        const std::string line = Trim(raw);
        // Only the first colon separates, so "Created: 10:15:30" keeps "10:15:30" as its value.
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = Trim(line.substr(0, colon));
        std::string value = Trim(line.substr(colon + 1));
        // Keys must match exactly, and unknown ones are ignored. A field whose key is missing from
        // the answer keeps its earlier value, so pass a fresh record to avoid mixing two users.
        if (key == "Id")
            u.UserID = IntOf(value);
        else if (key == "Description")
            u.UserDescr = value;
        else if (key == "Role(s)")
            u.Roles = value;
        else if (key == "Locked")
            u.Locked = value.find("true") != std::string::npos;
        else if (key == "Must renew")
            u.MustRenew = value.find("true") != std::string::npos;
        else if (key == "Login fails")
            u.LoginFails = IntOf(value);
        else if (key == "Created")
            u.Created = value;
        else if (key == "Last modified")
            u.LastModifies = value;
    }
}

// ---- Firmware ----

bool RadiusSelectorShown(const TNovaFW& fw)
{
    // CalcVer runs on a copy, because the caller's record is const; VerNum is read only after it.
    TNovaFW f = fw;
    f.CalcVer();
    // Any number other than 2 decides alone: 3 shows the selector, 1 does not. Only 2 needs the
    // finer comparison.
    if (f.VerNum != 2) return f.VerNum > 2;
    return f.IsAtLeastVersion(2, 2, 2);
}

bool RemovesAuthKey(const TNovaFW& fw) { return fw.IsAtLeastVersion(2, 6, 0); }

// ---- RADIUS values ----

pugi::xml_node ParaValueNode(const pugi::xml_document& doc, uint32_t id)
{
    // Ids stand in the document as decimal text, so 0xFE000726 is searched as "4261414694". With
    // several matches the first in document order is taken.
    const std::string q = "//*[@id='" + IdText(id) + "']";
    const pugi::xpath_node n = doc.select_node(q.c_str());
    return n ? n.node().child("value") : pugi::xml_node();
}

pugi::xml_node ParaValueNodeIn(const pugi::xml_document& doc, uint32_t groupId, uint32_t itemId)
{
    // The four RADIUS groups share the same item ids, so an item must be sought below its group;
    // ParaValueNode would find the same first one each time.
    const std::string q = "//*[@id='" + IdText(groupId) + "']//*[@id='" + IdText(itemId) + "']";
    const pugi::xpath_node n = doc.select_node(q.c_str());
    return n ? n.node().child("value") : pugi::xml_node();
}

void SetNodeText(pugi::xml_node value, const std::string& text)
{
    // A null node is ignored, so a lookup result can be passed in directly; a missing parameter is
    // not created.
    if (!value) return;
    value.text().set(text.c_str());
}

bool RadiusIPUnset(std::string_view ip)
{
    const std::string t = Trim(ip);
    return t.empty() || t == "0.0.0.0";
}

TRadiusRule CheckRadiusRule(std::string_view server1IP, const std::array<bool, 4>& mustTest, int& lastUntested)
{
    // Reset first, so that an earlier server number does not survive when server 1 is unset and
    // the function returns before the loop.
    lastUntested = -1;
    if (Trim(server1IP) == "0.0.0.0") return rrServer1Unset;
    // Runs through all four without stopping, so the highest waiting index wins: true, false,
    // true, false gives 2 and rrUntested.
    for (int i = 0; i < 4; ++i)
        if (mustTest[static_cast<size_t>(i)]) lastUntested = i;
    return lastUntested >= 0 ? rrUntested : rrOk;
}

} // namespace mv
