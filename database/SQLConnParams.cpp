// Connection settings lines to a connection and back, the provider options, the TLS checks and
// the one-line descriptions of a connection. Passwords leave memory only protected.
#include "SQLunit.h"

#include "DPAPIunit.h"
#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "UnitLog.h"

#include <fmt/format.h>
#include <sodium.h>

#include <cctype>

namespace mv {

namespace {

// IsSysConnName compares against these names, and DelSysConnNames removes or marks the matches.
constexpr std::array<std::string_view, 5> CSysConnNames = {"MySQL", "SQL Server", "PostgreSQL", "ORACLE_Client",
                                                           "ORACLE_Direct"};
// The leading text of a kept system connection name.
constexpr std::array<std::string_view, 2> CLogInfo = {"", "*"};

std::string Mask(const std::string& pass)
{
    // one "#" per character, not per byte
    size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a two-byte letter
    // adds one "#".
    for (unsigned char c : pass) n += (c & 0xC0) != 0x80;
    return std::string(n, '#');
}

// The value of a settings line; empty when the key is missing.
std::string Value(const TStringList& SL, std::string_view key)
{
    // With duplicate keys the first line wins.
    for (int32_t i = 0; i < SL.Count(); ++i)
        if (SameTextAZ(SL.Names(i), key)) return SL.ValueFromIndex(i);
    return {};
}

int32_t IntValue(const TStringList& SL, std::string_view key, int32_t def)
{
    // A missing, blank or non-numeric value gives def.
    return StrToIntDef(Trim(Value(SL, key)), def);
}

} // namespace

void SetSSLHandlerDetails(TSQLTLSHandler& Handler)
{
    // SetSQLConnParams calls this for each handler it is given, so settings made on these three
    // fields beforehand are overwritten.
    Handler.MinProtocol = "TLSv1.2";
    Handler.VerifyPeer = true;
    Handler.VerifyHostName = true;
}

std::string TSQLConnection::Option(const std::string& Name) const { return Value(SpecificOptions, Name); }

void TSQLConnection::SetOption(const std::string& Name, const std::string& Val)
{
    // An existing entry is replaced in place. Option returns the first match, so an appended
    // duplicate would never be read.
    for (int32_t i = 0; i < SpecificOptions.Count(); ++i)
        if (SameTextAZ(SpecificOptions.Names(i), Name)) {
            SpecificOptions[i] = Name + "=" + Val;
            return;
        }
    SpecificOptions.Add(Name + "=" + Val);
}

std::string SQLPassToSetting(const std::string& Pass)
{
    // An empty password is kept without the mark and reads back as empty.
    if (Pass.empty()) return {};
    TMemoryStream blob;
    uint32_t len = 0;
    // On failure the setting stays empty; the plain password is not written in its place.
    if (!EnCryptPassword(Pass, "", blob, false, len)) {
        WriteLogFile("SQL: the password could not be protected and is not kept");
        return {};
    }
    // The length macro counts the closing zero byte, which the resize below cuts off again: a blob
    // of 4 bytes needs 8 characters plus the zero, so 9 shrinks to 8.
    std::string b64(sodium_base64_ENCODED_LEN(blob.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(b64.data(), b64.size(), blob.data(), blob.size(), sodium_base64_VARIANT_ORIGINAL);
    b64.resize(b64.find('\0'));
    // The mark is how SQLPassFromSetting tells a protected value from a plain one.
    return std::string(CSQLPassMark) + b64;
}

bool SQLPassFromSetting(const std::string& Val, std::string& Pass)
{
    // Cleared first, so a failed read leaves an empty password and not the one from before.
    Pass.clear();
    if (!Val.starts_with(CSQLPassMark)) {
        Pass = Val;  // written by hand or by an older program
        return true;
    }
    const std::string b64 = Val.substr(CSQLPassMark.size());
    // Base64 turns 4 characters into at most 3 bytes, so a buffer as long as the text is large
    // enough; it is cut to the decoded length afterwards.
    TMemoryStream blob(b64.size());
    size_t len = 0;
    // No characters are skipped and no end pointer is passed, so stray or trailing characters make
    // the decoding fail.
    if (sodium_base642bin(blob.data(), blob.size(), b64.data(), b64.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        WriteLogFile("SQL: the stored password is damaged");
        return false;
    }
    blob.resize(len);
    std::string plain;
    if (!DecryptPassword(blob, plain)) {
        WriteLogFile("SQL: the stored password cannot be unprotected (" + plain + ")");
        return false;
    }
    Pass = std::move(plain);
    return true;
}

void TSQLMySQL::GetSQLParams(const TSQLConnection& SQLConn, TStringList& SL) const
{
    const auto line = [&](TSQLPara p, const std::string& v) { SL.Add(GetSQLParaNam(p) + "=" + v); };
    // The switch is read back from the provider option that SetSQLConnParams wrote, not from Tag,
    // so the option texts in both methods must stay the same.
    bool enc = false;
    if (SameTextAZ(SQLConn.ProviderName, CMySQL))
        enc = SameTextAZ(SQLConn.Option("Protocol"), CMySQLProtocol[1]);
    else if (SameTextAZ(SQLConn.ProviderName, CMSSQL))
        enc = SameTextAZ(SQLConn.Option("Encrypt"), "True");
    else if (SameTextAZ(SQLConn.ProviderName, CPostgreSQL))
        enc = SameTextAZ(SQLConn.Option("SSLMode"), "smVerifyFull");  // else the switch is lost on a round trip
    line(myDriverName, SQLConn.ProviderName);
    line(myHostName, SQLConn.Server);
    line(myPort, std::to_string(static_cast<uint32_t>(SQLConn.Port)));
    line(myUserName, SQLConn.Username);
    line(myPassWord, SQLPassToSetting(SQLConn.Password));
    line(myDataBase, SQLConn.Database);
    line(myEncryption, std::to_string(CBoolValue[enc ? 1 : 0]));
    if (const TSQLTLSHandler* h = SQLConn.IOHandler) {
        // These two lines are written only when set; a missing line reads back as empty.
        if (!h->CAFile.empty()) SL.Add(std::string(CSQLCAFileKey) + "=" + h->CAFile);
        if (!h->PinnedSHA256.empty()) SL.Add(std::string(CSQLPinKey) + "=" + h->PinnedSHA256);
    }
}

void TSQLMySQL::SetSQLConnParams(TSQLConnection& SQLConn, TSQLTLSHandler* SSLHandler, const TStringList& SL) const
{
    SQLConn.ProviderName = Value(SL, GetSQLParaNam(myDriverName));
    SQLConn.Server = Value(SL, GetSQLParaNam(myHostName));
    // A missing or unreadable port becomes 3306, the usual MySQL port; the SQL Server branch below
    // replaces it with 0.
    SQLConn.Port = IntValue(SL, GetSQLParaNam(myPort), 3306);
    SQLConn.Username = Value(SL, GetSQLParaNam(myUserName));
    // The result is not needed here: after a failed read the password is empty and the reason is
    // in the log.
    SQLPassFromSetting(Value(SL, GetSQLParaNam(myPassWord)), SQLConn.Password);
    SQLConn.Database = Value(SL, GetSQLParaNam(myDataBase));
    // Only the pointer is kept, so the handler must live as long as the connection uses it.
    SQLConn.IOHandler = SSLHandler;
    if (SSLHandler) {
        SetSSLHandlerDetails(*SSLHandler);
        SSLHandler->CAFile = Trim(Value(SL, CSQLCAFileKey));
        std::string pin;
        // Separators are dropped and letters lowered, so a pin entered as "AB:cd 01" is kept as
        // "abcd01".
        for (char c : Value(SL, CSQLPinKey))
            if (std::isxdigit(static_cast<unsigned char>(c))) pin += static_cast<char>(std::tolower(c));
        SSLHandler->PinnedSHA256 = pin;
    }
    // A missing encryption line counts as 1, which means on. Any number other than 1 turns
    // encryption off.
    SQLConn.Tag = IntValue(SL, GetSQLParaNam(myEncryption), 1);
    const bool enc = SQLConn.Tag == 1;
    const std::string& prov = SQLConn.ProviderName;
    if (SameTextAZ(prov, CMySQL)) {
        SQLConn.SetOption("Protocol", std::string(CMySQLProtocol[enc ? 1 : 0]));
    } else if (SameTextAZ(prov, CMSSQL)) {
        SQLConn.Port = 0;
        // Without a user name entry 0 of CAuthentOpti is chosen, otherwise entry 1.
        SQLConn.SetOption("Authentication", std::string(CAuthentOpti[SQLConn.Username.empty() ? 0 : 1]));
        SQLConn.SetOption("Provider", "prDirect");
        SQLConn.SetOption("Encrypt", enc ? "True" : "False");
        // the server's certificate is checked, never trusted as it comes
        SQLConn.SetOption("TrustServerCertificate", "False");
    } else if (SameTextAZ(prov, COracle)) {
        // A colon in the server text, as in "db1:1521:orcl", selects entry 1 of CDirectMode; a
        // plain name selects entry 0.
        SQLConn.SetOption(std::string(CSQLDirect),
                          std::string(CDirectMode[SQLConn.Server.find(':') != std::string::npos ? 1 : 0]));
    } else if (SameTextAZ(prov, CPostgreSQL)) {
        // GetSQLParams recognises encryption by the text smVerifyFull, so a change here needs the
        // same change there.
        SQLConn.SetOption("SSLMode", enc ? "smVerifyFull" : "smPrefer");
        SQLConn.SetOption("Charset", "UTF8");
        SQLConn.SetOption("UseUnicode", "False");
    }
}

std::string TSQLMySQL::GetSQLConnParamStr(const TSQLConnection& SQLConn, const std::string& ConNam) const
{
    return fmt::format("ConName={} Provider={}, Host={}, Port={}, User={} Pass={} DB={}", ConNam, SQLConn.ProviderName,
                       SQLConn.Server, SQLConn.Port, SQLConn.Username, Mask(SQLConn.Password), SQLConn.Database);
}

bool TSQLMySQL::IsSysConnName(const std::string& ConNam)
{
    for (auto n : CSysConnNames)
        if (SameTextAZ(ConNam, n)) return true;
    return false;
}

void TSQLMySQL::DelSysConnNames(TStringList& ConLst, bool DelSys)
{
    // The result is gathered in a second list because the first one is still being walked. With
    // DelSys false "MySQL" becomes "*MySQL"; a second run leaves that entry as it is, since the
    // marked name no longer counts as a system name.
    TStringList r;
    for (const auto& n : ConLst) {
        if (!IsSysConnName(n))
            r.Add(n);
        else if (!DelSys)
            r.Add(std::string(CLogInfo[1]) + n);
    }
    ConLst = r;
}

void TSQLMySQL::SetDeciSepa(const std::string& Val)
{
    // Starting again from the user's settings drops a separator set by an earlier call. An empty
    // Val therefore restores the user's own, and of a longer text only the first character counts.
    FSQLLoaderFS = UserFormatSettings();
    if (!Val.empty()) FSQLLoaderFS.DecimalSeparator = Val[0];
}

// MySQL converts TIMESTAMP values by the session's zone; fixing it at UTC makes the results
// independent of the server's own zone.
std::string TSQLMySQL::SetSessionTimeZone() const { return "SET @@session.time_zone = \"+00:00\""; }

std::string TSQLMySQL::GetSQLBaseDir()
{
    // The kept folder is emptied as soon as the query text is asked for, so an old value does not
    // survive a failed query.
    FSQLBase.clear();
    return "SELECT @@BaseDir";
}

std::string TSQLMySQL::GetSQLInfo() const
{
    std::string kind;
    // The MariaDB flag is tested before the class of the object, and MySQL is what remains when no
    // other class fits.
    if (FIsMariaDB)
        kind = "MariaDB";
    else if (dynamic_cast<const TSQLOracle*>(this))
        kind = "Oracle";
    else if (dynamic_cast<const TSQLMSSQL*>(this))
        kind = "MSSQL";
    else if (dynamic_cast<const TSQLPostgre*>(this))
        kind = "Postgre";
    else if (dynamic_cast<const TSQLCSV*>(this))
        kind = "CSV";
    else
        kind = "MySQL";
    return fmt::format("{}-{}: {}@{}", kind, FSQLShort, FSQLDataBase, FSQLHost);
}

std::string TSQLMySQL::GetSQLInfoStr() const
{
    return fmt::format("{} [USER={} - {}]", GetSQLInfo(), FSQLUser, Mask(FSQLPass));
}

} // namespace mv
