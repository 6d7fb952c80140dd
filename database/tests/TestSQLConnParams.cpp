// Connection settings lines to a connection and back, and the descriptions of a connection.
#include "support/MvSQLCases.h"
#include "SQLunit.h"

#include "DPAPIunit.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>

using namespace mv;
using namespace mv::test;

namespace {

// Each test starts with its own temporary directory, key file path and MySQL object. The tests
// turn settings lines into a connection with FromLines, then compare its fields and options, or
// write it back with GetSQLParams and read the result again.
class SQLConnParams : public ::testing::Test {
protected:
    void SetUp() override { SetProtectKeyFile(tmp / "protect.key"); }
    // The key file path outlives the fixture, so it is reset here, before tmp is destroyed, and
    // later tests don't inherit a path into this directory.
    void TearDown() override { SetProtectKeyFile(""); }
    TempDir tmp;
    TSQLMySQL my;

    // The list is taken by value, so a caller can read the same lines twice. The connection keeps
    // the pointer h as its IOHandler, so the handler has to outlive the returned connection.
    TSQLConnection FromLines(TStringList SL, TSQLTLSHandler* h = nullptr)
    {
        TSQLConnection c;
        my.SetSQLConnParams(c, h, SL);
        return c;
    }
};

} // namespace

TEST_F(SQLConnParams, ProviderOptionsFollowTheEncryptionSwitch)
{
    // no "Encryption" line: encrypted
    auto c = FromLines({"DriverName=MySQL", "HostName=db", "UserName=u", "DataBase=m"});
    EXPECT_EQ(c.Tag, 1);
    EXPECT_EQ(c.Port, 3306);
    EXPECT_EQ(c.Option("Protocol"), "mpSSL");
    // Driver names match in any case, and a port that is not a number falls back to 3306, just
    // like a missing one.
    c = FromLines({"DriverName=mysql", "Port=x", "Encryption=0"});
    EXPECT_EQ(c.Port, 3306);
    EXPECT_EQ(c.Option("Protocol"), "mpDefault");

    c = FromLines({"DriverName=SQL Server", "Port=1433", "UserName="});
    // For SQL Server the Port line is not taken over: 1433 goes in, 0 comes out. The empty user
    // name selects Windows authentication, while "sa" below selects auServer.
    EXPECT_EQ(c.Port, 0);
    ExpectCases({
        {c.Option("Authentication"), "auWindows"},
        {c.Option("Provider"), "prDirect"},
        {c.Option("Encrypt"), "True"},
        // the server's certificate is always checked
        {c.Option("TrustServerCertificate"), "False"},
    });
    c = FromLines({"DriverName=SQL Server", "UserName=sa", "Encryption=0"});
    EXPECT_EQ(c.Option("Authentication") + c.Option("Encrypt"), "auServerFalse");

    // A host with port and service, db:1521/orcl, switches direct mode on; the bare name ORCL
    // leaves it off.
    EXPECT_EQ(FromLines({"DriverName=ORACLE", "HostName=db:1521/orcl"}).Option("direct"), "True");
    EXPECT_EQ(FromLines({"DriverName=ORACLE", "HostName=ORCL"}).Option("direct"), "False");

    c = FromLines({"DriverName=PostgreSQL", "Port=5432"});
    // Three options joined: smVerifyFull, UTF8 and False.
    EXPECT_EQ(c.Option("SSLMode") + c.Option("Charset") + c.Option("UseUnicode"), "smVerifyFullUTF8False");
    EXPECT_EQ(FromLines({"DriverName=PostgreSQL", "Encryption=0"}).Option("SSLMode"), "smPrefer");
}

TEST_F(SQLConnParams, SettingsRoundTripKeepsThePasswordProtected)
{
    TSQLTLSHandler h;
    TSQLConnection c = FromLines({"DriverName=PostgreSQL", "HostName=db.local", "Port=5433", "UserName=mv",
                                  "PassWord=s3cr\xC3\xA4t", "DataBase=mvdb", "CAFile=/etc/ca.pem",
                                  "CertSHA256=AB:cd:01"},
                                 &h);
    EXPECT_EQ(c.Password, "s3cr\xC3\xA4t");  // a plain one, as written by hand
    EXPECT_EQ(h.CAFile, "/etc/ca.pem");
    // The fingerprint is normalised by dropping colons and lowering case: AB:cd:01 becomes abcd01.
    EXPECT_EQ(h.PinnedSHA256, "abcd01");
    EXPECT_TRUE(h.VerifyPeer && h.VerifyHostName);
    EXPECT_EQ(h.MinProtocol, "TLSv1.2");

    TStringList out{"ConnName=Office"};
    my.GetSQLParams(c, out);
    // GetSQLParams appends to the list: the existing ConnName line stays first and nine lines
    // follow.
    ASSERT_EQ(out.Count(), 10);
    EXPECT_EQ(out[0], "ConnName=Office");
    EXPECT_EQ(out[1], "DriverName=PostgreSQL");
    EXPECT_EQ(out[2], "HostName=db.local");
    EXPECT_EQ(out[3], "Port=5433");
    EXPECT_EQ(out[4], "UserName=mv");
    // The {MVP} prefix marks a protected value; without it, the text is read as a plain password.
    EXPECT_TRUE(out[5].starts_with("PassWord={MVP}")) << out[5];
    EXPECT_EQ(out[5].find("s3cr"), std::string::npos);
    EXPECT_EQ(out[6], "DataBase=mvdb");
    EXPECT_EQ(out[7], "Encryption=1");
    EXPECT_EQ(out[8], "CAFile=/etc/ca.pem");
    EXPECT_EQ(out[9], "CertSHA256=abcd01");

    TSQLTLSHandler h2;
    // A fresh handler proves that the pin comes from the written lines and not from h.
    const TSQLConnection back = FromLines(out, &h2);
    EXPECT_EQ(back.Password, "s3cr\xC3\xA4t");
    EXPECT_EQ(back.Tag, 1);
    EXPECT_EQ(back.IOHandler, &h2);
    EXPECT_EQ(h2.PinnedSHA256, "abcd01");

    // another user's key cannot read it: no password, nothing else lost
    SetProtectKeyFile(tmp / "other.key");
    const TSQLConnection other = FromLines(out);
    EXPECT_EQ(other.Password, "");
    EXPECT_EQ(other.Username, "mv");
    // A marked value that can't be decoded gives an empty password, not the raw text.
    EXPECT_EQ(FromLines({"PassWord={MVP}not base64!"}).Password, "");

    // the MySQL switch is read from its option, SQL Server's from "Encrypt"
    TStringList my2;
    my.GetSQLParams(FromLines({"DriverName=MySQL", "Encryption=0", "PassWord="}), my2);
    // Without a handler there are no CAFile and CertSHA256 lines, so seven remain. An empty
    // password is written without the marker.
    EXPECT_EQ(my2.Count(), 7);
    EXPECT_EQ(my2[4], "PassWord=");
    EXPECT_EQ(my2[6], "Encryption=0");
}

TEST_F(SQLConnParams, DescriptionsMaskThePassword)
{
    TSQLConnection c;
    c.ProviderName = "MySQL";
    c.Server = "db";
    c.Port = 3306;
    c.Username = "mv";
    c.Password = "abcdef";
    c.Database = "m";
    EXPECT_EQ(my.GetSQLConnParamStr(c, "Office"),
              "ConName=Office Provider=MySQL, Host=db, Port=3306, User=mv Pass=###### DB=m");
    c.Password = "p\xC3\xA4ss";
    // The mask counts characters, not bytes: this password has five bytes in UTF-8 but four
    // characters, hence four signs.
    EXPECT_NE(my.GetSQLConnParamStr(c, "x").find("Pass=#### "), std::string::npos);
    c.Password.clear();
    EXPECT_NE(my.GetSQLConnParamStr(c, "x").find("Pass= DB"), std::string::npos);

    my.SetSQLShort("10.11");
    my.SetSQLDataBase("mvdb");
    my.SetSQLHost(" host ");
    my.SetSQLUser("mv");
    my.SetSQLPass("abcdef");
    // The blanks around the host are trimmed, and the password is masked here too.
    EXPECT_EQ(my.GetSQLInfoStr(), "MySQL-10.11: mvdb@host [USER=mv - ######]");
    my.SetSQLVer("10.11.6-MariaDB");
    // A version text containing MariaDB changes the product name shown.
    EXPECT_EQ(my.GetSQLInfo(), "MariaDB-10.11: mvdb@host");
    TSQLPostgre pg;
    TSQLOracle ora;
    TSQLMSSQL ms;
    TSQLCSV csv;
    // With nothing set, just the name and the separators remain, here for four classes in a row.
    EXPECT_EQ(pg.GetSQLInfo() + ora.GetSQLInfo() + ms.GetSQLInfo() + csv.GetSQLInfo(),
              "Postgre-: @Oracle-: @MSSQL-: @CSV-: @");
}

TEST_F(SQLConnParams, SystemConnectionNames)
{
    TStringList l{"MySQL", "Office", "oracle_direct"};
    // With false, system names stay in the list and get a leading asterisk; with true they are
    // removed. Case is ignored, and plain ORACLE is not a system name, unlike ORACLE_Client.
    TSQLMySQL::DelSysConnNames(l, false);
    EXPECT_EQ(l.Items(), (std::vector<std::string>{"*MySQL", "Office", "*oracle_direct"}));
    TStringList l2{"MySQL", "Office", "oracle_direct", "sql server", "PostgreSQL", "ORACLE_Client", "ORACLE"};
    TSQLMySQL::DelSysConnNames(l2, true);
    EXPECT_EQ(l2.Items(), (std::vector<std::string>{"Office", "ORACLE"}));
    EXPECT_TRUE(TSQLMySQL::IsSysConnName("postgresql"));
    EXPECT_FALSE(TSQLMySQL::IsSysConnName("ORACLE"));
}

TEST_F(SQLConnParams, ServerTextsOfTheConnection)
{
    my.SetSQLBaseDir("x");
    // The getter returns the query text, not the value set before.
    EXPECT_EQ(my.GetSQLBaseDir(), "SELECT @@BaseDir");
    EXPECT_EQ(my.SQLBaseDir(), "");
    EXPECT_EQ(my.SetSessionTimeZone(), "SET @@session.time_zone = \"+00:00\"");
    my.SetDeciSepa(",");
    EXPECT_EQ(my.SQLLoaderFS().DecimalSeparator, ',');
    EXPECT_EQ(GetSQLParaNam(myPassWord), "PassWord");
}
