// The user list of a server database (table users) and its password hash. The statements are
// the same in every dialect; their values go through the dialect's literal function.
#include "SQLunit.h"


#include <openssl/evp.h>

namespace mv {

namespace {

// The server programs compare against hashes made with this salt.
constexpr std::string_view CPassSalt = "RT8K)ZVNB3PX4(HS ?615+!YEA";
static_assert(CPassSalt.size() == 26);

} // namespace

// MD5 stays: the suite's server programs hold and compare this form.
std::string TSQLMySQL::hashPassword(const std::string& Password)
{
    const std::string text = Password + "*" + std::string(CPassSalt);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(text.data(), text.size(), md, &len, EVP_md5(), nullptr) != 1) return {};
    static constexpr char hex[] = "0123456789abcdef";
    std::string r;
    r.reserve(2 * len);
    for (unsigned int i = 0; i < len; ++i) {
        r += hex[md[i] >> 4];
        r += hex[md[i] & 15];
    }
    return r;
}

// The password is stored as handed in: the caller gives the form the login compares against.
std::string TSQLMySQL::AddUser(const std::string& UserName, const std::string& Password, const std::string& Name,
                               const std::string& Description, const std::string& PlantList) const
{
    return "INSERT INTO users (USERNAME, PASSWORD, NAME, DESCRIPTION, PLANTS) VALUES (" + QuotedStr(UserName) + "," +
           QuotedStr(Password) + "," + QuotedStr(Name) + "," + QuotedStr(Description) + "," + QuotedStr(PlantList) +
           ")";
}

std::string TSQLMySQL::GetUser(const std::string& UserName) const
{
    return "SELECT * from users WHERE username =" + QuotedStr(UserName) + ";";
}

std::string TSQLMySQL::UpdateUser(int32_t id, const std::string& UserName, const std::string& Password,
                                  const std::string& Name, const std::string& Description,
                                  const std::string& PlantList) const
{
    std::string r = "UPDATE users SET username=" + QuotedStr(UserName) + ",";
    if (!Password.empty()) r += "password=" + QuotedStr(hashPassword(Password)) + ",";
    return r + "name=" + QuotedStr(Name) + ",description=" + QuotedStr(Description) + ", plants=" +
           QuotedStr(PlantList) + " WHERE id='" + std::to_string(id) + "'";
}

std::string TSQLMySQL::GetAllUsers() const { return "SELECT * from users "; }
std::string TSQLMySQL::CountUsers() const { return "SELECT count(*) from users"; }

} // namespace mv
