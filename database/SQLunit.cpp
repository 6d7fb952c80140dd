/*
 * Sets up the one SQL dialect object and holds helpers its statement builders share, along with
 * some plain MySQL statements. CreateSQLSyntax picks the class by provider, the server dialects'
 * constructors mark their kind, and SetSQLVer must run afterwards before the version flags mean
 * anything. Builders here that take a table name pass it through ChkIdent and return an empty
 * statement when it is refused, so callers must expect one.
 */
#include "SQLunit.h"

#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "UnitLog.h"

#include <openssl/evp.h>

#include <algorithm>

namespace mv {

std::unique_ptr<TSQLMySQL> SQLSyntax;

std::string GetMviKSQLInfoNam(TMviKSQLInfo v)
{
    return std::string(EnumName(v).substr(3));
}

void CreateSQLSyntax(const std::string& ProviderName)
{
    // The old object goes with its lists, login data and version; pointers to it must not be kept
    // across this call.
    SQLSyntax.reset();
    if (SameTextAZ(ProviderName, COracle))
        SQLSyntax = std::make_unique<TSQLOracle>();
    else if (SameTextAZ(ProviderName, CPostgreSQL))
        SQLSyntax = std::make_unique<TSQLPostgre>();
    else if (SameTextAZ(ProviderName, CMSSQL))
        SQLSyntax = std::make_unique<TSQLMSSQL>();
    else
        SQLSyntax = std::make_unique<TSQLMySQL>();
}

TSQLMySQL::TSQLMySQL()
{
    FSQLSequeLst.CaseSensitive = false;
    FSQLLoaderFS = TFormatSettings::Invariant();
}

TSQLMySQL::~TSQLMySQL() = default;

TSQLOracle::TSQLOracle() { FIsOracle = true; }
TSQLMSSQL::TSQLMSSQL() { FIsMSSQL = true; }
TSQLPostgre::TSQLPostgre() { FIsPostgre = true; }

void TSQLMySQL::SetSQLHost(const std::string& v) { FSQLHost = Trim(v); }

void TSQLMySQL::AddSequence(const std::string& name)
{
    const auto& items = FSQLSequeLst.Items();
    int32_t pos = 0;
    for (const auto& s : items) {
        if (SameTextAZ(s, name)) return;
        // The list is sorted, so the first larger name ends the search and no duplicate can
        // follow: b added to a, c goes to position 1.
        if (LowerCaseAZ(s) > LowerCaseAZ(name)) break;
        ++pos;
    }
    FSQLSequeLst.Insert(pos, name);
}

bool TSQLMySQL::ChkIdent(std::string_view name, std::string_view what)
{
    if (IsSQLIdent(name)) return true;
    std::string shown;
    // Control characters become ? and the name stops at 80 bytes, so a refused name cannot break
    // or flood the log line.
    for (char c : name.substr(0, 80)) shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    WriteLogFile("SQL: " + std::string(what) + " \"" + shown + "\" refused (only letters, digits and _)");
    return false;
}

// Explicit ASCII ranges keep the result independent of the locale; a point is refused, so
// schema.table does not pass.
bool IsSQLIdent(std::string_view name)
{
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

std::string SQLDigestHex(std::string_view s)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // Failure also gives 64 characters, the length of 32 digest bytes in hex.
    if (EVP_Digest(s.data(), s.size(), md, &len, EVP_sha256(), nullptr) != 1) return std::string(64, '0');
    static const char hex[] = "0123456789abcdef";
    std::string r;
    for (unsigned int i = 0; i < len; ++i) {
        r += hex[md[i] >> 4];
        r += hex[md[i] & 15];
    }
    return r;
}

std::string Utf8Left(std::string_view s, int32_t len)
{
    if (len <= 0) return {};
    size_t i = 0;
    int32_t n = 0;
    while (i < s.size()) {
        if (n == len) break;
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the width: "aé€" with len 2 takes 1 + 2 bytes and returns "aé".
        size_t w = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        // a continuation byte out of place counts as one character of its own
        for (size_t k = 1; k < w; ++k)
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                w = 1;
                break;
            }
        i += w;
        ++n;
    }
    return std::string(s.substr(0, i));
}

// Version text as the server reports it, e.g. "10.11.6-MariaDB-log" or "8.0.32".
void TSQLMySQL::SetSQLVer(const std::string& Ver)
{
    FMySQL = true;
    FIfNotExi = "IF NOT EXISTS";
    FSQLVersi = Trim(Ver);
    FIsMariaDB = LowerCaseAZ(FSQLVersi).find("mariadb") != std::string::npos;
    std::string num;
    for (char c : Ver.substr(0, Ver.find('-')))
        if (CDefZiffDot.Contains(static_cast<uint8_t>(c))) num += c;
    FCurrMySQL = TVar4Byte(0);
    // Major, minor and patch go to bytes 3, 2 and 1, so versions compare as one integer: 8.0.32
    // becomes 0x08002000. A missing part counts as 0.
    for (int b = 3; b >= 1; --b) {
        const std::string part = ExtractToChar(num, '.');
        FCurrMySQL.vaByte[static_cast<size_t>(b)] = static_cast<uint8_t>(StrToIntDef(part, 0));
    }
    // 256 is 0x00000100, which is version 0.0.1.
    FIsCustomerDB = FCurrMySQL.vaUInt32 == 256;
    FMySQL_V5_5 = FCurrMySQL.vaUInt32 >= CMySQL5_5;
    if (!FIsMariaDB && !FIsCustomerDB) FMySQL_V4 = FCurrMySQL.vaByte[3] == 4;
}

std::string TSQLMySQL::GetSQLDataDir()
{
    // The stored directory is dropped as the query is handed out, so no stale path outlives it.
    FSQLData.clear();
    return "SELECT @@DataDir";
}

std::string TSQLMySQL::GetTableNames() const { return "SHOW TABLES"; }
std::string TSQLMySQL::GetDriverID() const { return std::string(CMySQL); }

std::string TSQLMySQL::GetIndexNames(const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    // A table name cannot be written as a quoted literal here, so the check above is what permits
    // splicing it in.
    return "SHOW INDEXES FROM " + TblNam;
}

std::string TSQLMySQL::GetMetaData(const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    return "DESCRIBE " + TblNam;
}

std::string TSQLMySQL::GetFieldNames(const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    return "SHOW COLUMNS FROM " + TblNam;
}

// --- CSV ---
std::string TSQLCSV::FieldSepa() const { return std::string(1, CSepa); }
std::string TSQLCSV::LineSepa() const { return "\n"; }
std::string TSQLCSV::LineStart() const { return {}; }
// The argument has no effect: a CSV row ends alike in either case.
std::string TSQLCSV::LineStop(bool) const { return {}; }

} // namespace mv
