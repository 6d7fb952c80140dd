/*
 * Exercises the credential store through its public functions, on real files in a temporary folder
 * with a key file of their own. Most tests store a login and read it back. Those about refusals
 * and failures also compare the raw bytes of the store file before and after, since a refused call
 * must leave it exactly as it was.
 */
#include "CredStore.h"
#include "DPAPIunit.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mv;

namespace {

struct CredStore : ::testing::Test {
    test::TempDir tmp{"cred"};
    void SetUp() override
    {
        SetProtectKeyFile(tmp / "protect.key");
        // The key file lies outside "store", so a listing of that folder shows only what the store
        // itself leaves there.
        SetCredentialFile(tmp / "store/credentials.dat");
    }
    void TearDown() override
    {
        // Both paths are settings of the program, not of the fixture, and would otherwise carry
        // over into the next test.
        SetCredentialFile("");
        SetProtectKeyFile("");
    }
};

} // namespace

TEST_F(CredStore, TargetNameIsAddressAndPort)
{
    EXPECT_EQ(CredentialTarget("192.168.1.10", 22), "MRV-192.168.1.10-22");
    // An IPv6 address goes in as it is, without brackets; the port follows the last hyphen.
    EXPECT_EQ(CredentialTarget("fe80::1", 5040), "MRV-fe80::1-5040");
}

TEST_F(CredStore, NeverStoredReadsFalseAndEmpty)
{
    // Filled beforehand, so that the test can tell emptied outputs from untouched ones.
    std::string u = "x", p = "y";
    EXPECT_FALSE(ReadCredential("MRV-10.0.0.1-22", u, p));
    EXPECT_EQ(u, "");
    EXPECT_EQ(p, "");
}

TEST_F(CredStore, StoredTwiceKeepsTheSecondAndOthers)
{
    ASSERT_TRUE(StoreCredential("MRV-10.0.0.1-22", "admin", "first"));
    ASSERT_TRUE(StoreCredential("MRV-10.0.0.2-22", "other", "pw2"));
    // Same target as the first call, with another one stored in between: user name and password
    // must both be replaced, and the neighbour must survive the rewrite.
    ASSERT_TRUE(StoreCredential("MRV-10.0.0.1-22", "service", "second"));
    std::string u, p;
    ASSERT_TRUE(ReadCredential("MRV-10.0.0.1-22", u, p));
    EXPECT_EQ(u, "service");
    EXPECT_EQ(p, "second");
    ASSERT_TRUE(ReadCredential("MRV-10.0.0.2-22", u, p));
    EXPECT_EQ(u, "other");
    EXPECT_EQ(p, "pw2");
}

TEST_F(CredStore, NonAsciiAndEmptyPasswordsSurvive)
{
    const std::string pw = "Päßwört-€-\xF0\x9F\x94\x91";  // includes a surrogate pair in UTF-16
    ASSERT_TRUE(StoreCredential("MRV-a-1", "Jürgen", pw));
    // An empty password is a valid entry. Only the return value tells it from a missing target, as
    // the password output is "" in both cases.
    ASSERT_TRUE(StoreCredential("MRV-b-1", "leer", ""));
    std::string u, p;
    ASSERT_TRUE(ReadCredential("MRV-a-1", u, p));
    EXPECT_EQ(u, "Jürgen");
    EXPECT_EQ(p, pw);
    ASSERT_TRUE(ReadCredential("MRV-b-1", u, p));
    EXPECT_EQ(u, "leer");
    EXPECT_EQ(p, "");
}

TEST_F(CredStore, DeleteOfMissingTargetIsFalseAndChangesNothing)
{
    ASSERT_TRUE(StoreCredential("MRV-a-1", "u", "p"));
    // The whole file is compared, which also catches a rewrite that keeps the logins but changes
    // the bytes.
    const std::string before = test::Slurp(GetCredentialFile());
    EXPECT_FALSE(DeleteCredential("MRV-nothere-1"));
    EXPECT_EQ(test::Slurp(GetCredentialFile()), before);
    EXPECT_TRUE(DeleteCredential("MRV-a-1"));
    std::string u, p;
    EXPECT_FALSE(ReadCredential("MRV-a-1", u, p));
    EXPECT_FALSE(DeleteCredential("MRV-a-1"));
}

TEST_F(CredStore, FileIsPrivateEncryptedAndLeavesNoTemporaryFiles)
{
    ASSERT_TRUE(StoreCredential("MRV-192.168.7.7-22", "geheimuser", "GeheimesPasswort"));
    struct stat st {};
    ASSERT_EQ(stat(GetCredentialFile().c_str(), &st), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string bytes = test::Slurp(GetCredentialFile());
    // Six letters of two bytes each make 12. The length must be given, or the string would end at
    // the first zero byte, after "G".
    const std::string utf16Pass("G\0e\0h\0e\0i\0m\0", 12);
    for (const std::string& clear : {std::string("geheimuser"), std::string("MRV-192.168.7.7"), utf16Pass})
        EXPECT_EQ(bytes.find(clear), std::string::npos) << clear;
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(tmp.dir / "store")) {
        ++files;
        EXPECT_TRUE(e.path().filename() == "credentials.dat" || e.path().filename() == "credentials.dat.lock")
            << e.path();
    }
    // With the two names allowed above, a count of 2 means that the store and its lock file are
    // both there and nothing else is.
    EXPECT_EQ(files, 2);
}

TEST_F(CredStore, StoreOfAnotherKeyIsNeitherReadNorOverwritten)
{
    ASSERT_TRUE(StoreCredential("MRV-a-1", "u", "p"));
    const std::string before = test::Slurp(GetCredentialFile());
    // From here on the store on disk belongs to a key no longer in use. Storing must fail rather
    // than start a new file, which would wipe out the logins of the first key.
    SetProtectKeyFile(tmp / "other.key");
    std::string u, p;
    EXPECT_FALSE(ReadCredential("MRV-a-1", u, p));
    EXPECT_EQ(p, "");
    EXPECT_FALSE(StoreCredential("MRV-b-1", "u2", "p2"));
    EXPECT_EQ(test::Slurp(GetCredentialFile()), before);
}

// A FIFO planted at the store or at the key file is refused at once, never waited on.
TEST_F(CredStore, FifosAtTheStoreOrKeyFileAreRefusedWithoutWaiting)
{
    ASSERT_TRUE(StoreCredential("MRV-a-1", "u", "p"));
    const std::string key = tmp / "protect.key", store = GetCredentialFile();
    // The first round replaces the store, the second the key file; the real file is set aside each
    // time and put back afterwards.
    for (const std::string& fifo : {store, key}) {
        SCOPED_TRACE(fifo);
        const std::string kept = fifo + ".kept";
        std::filesystem::rename(fifo, kept);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // Both start as true, so the checks for false below also prove that the calls ran and
        // returned.
        bool stored = true, read = true;
        std::string u, p;
        EXPECT_TRUE(test::EndsWithoutWaitingOnFifo(fifo, [&] {
            read = ReadCredential("MRV-a-1", u, p);
            stored = StoreCredential("MRV-b-1", "u2", "p2");
        }));
        EXPECT_FALSE(read);
        EXPECT_FALSE(stored);
        EXPECT_EQ(p, "");
        std::filesystem::remove(fifo);
        std::filesystem::rename(kept, fifo);
    }
    // With both files back, the first login still reads and nothing of the refused one got in.
    std::string u, p;
    EXPECT_TRUE(ReadCredential("MRV-a-1", u, p));
    EXPECT_EQ(p, "p");
    EXPECT_FALSE(ReadCredential("MRV-b-1", u, p));
}
