#include "DPAPIunit.h"
#include "MvSmallDisk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace mv;

namespace {

class Protect : public ::testing::Test {
protected:
    fs::path dir;
    std::string key1, key2;
    void SetUp() override
    {
        char tmpl[] = "/tmp/mvprotXXXXXX";
        dir = mkdtemp(tmpl);
        key1 = (dir / "user1" / "protect.key").string();
        key2 = (dir / "user2" / "protect.key").string();
        SetProtectKeyFile(key1);
    }
    void TearDown() override
    {
        SetProtectKeyFile("");
        fs::remove_all(dir);
    }
    static std::string Slurp(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST_F(Protect, TextRoundTripAndKeyFileIsPrivate)
{
    TMemoryStream blob;
    uint32_t len = 0;
    ASSERT_TRUE(EnCryptPassword("Geheimnis äöü", "", blob, false, len));
    EXPECT_EQ(len, blob.size());
    struct stat st {};
    ASSERT_EQ(stat(key1.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::string(blob.begin(), blob.end()).find("Geheimnis"), std::string::npos);
    std::string back;
    ASSERT_TRUE(DecryptPassword(blob, back));
    EXPECT_EQ(back, "Geheimnis äöü");

    // Two protections of the same text differ (fresh nonce).
    TMemoryStream blob2;
    ASSERT_TRUE(EnCryptPassword("Geheimnis äöü", "", blob2, true, len));
    EXPECT_NE(blob, blob2);

    std::string msg = "x";
    EXPECT_FALSE(DecryptPassword({}, msg));
    EXPECT_EQ(msg, "");
}

TEST_F(Protect, FileRoundTripTamperAndForeignKey)
{
    const fs::path fn = dir / "id_ed25519";
    const std::string secret = "-----BEGIN OPENSSH PRIVATE KEY-----\nabc\n-----END OPENSSH PRIVATE KEY-----\n";
    std::ofstream(fn, std::ios::binary) << secret;
    ASSERT_TRUE(DPAPIEncryptFile(fn.string()));
    const std::string stored = Slurp(fn);
    EXPECT_EQ(stored.find("PRIVATE"), std::string::npos);
    EXPECT_EQ(stored.compare(0, 4, "MVP1"), 0);
    // No temporary copy is left beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);  // file + user1/

    std::string back;
    ASSERT_TRUE(DPAPIDecryptFileToString(fn.string(), back));
    EXPECT_EQ(back, secret);

    // Another user's key cannot open it.
    SetProtectKeyFile(key2);
    EXPECT_FALSE(DPAPIDecryptFileToString(fn.string(), back));
    EXPECT_EQ(back.find("PRIVATE"), std::string::npos);
    EXPECT_FALSE(back.empty());
    SetProtectKeyFile(key1);

    // One changed byte anywhere is refused.
    for (size_t pos : {size_t(5), stored.size() / 2, stored.size() - 1}) {
        std::string bad = stored;
        bad[pos] = static_cast<char>(bad[pos] ^ 0x01);
        std::ofstream(fn, std::ios::binary | std::ios::trunc) << bad;
        EXPECT_FALSE(DPAPIDecryptFileToString(fn.string(), back)) << pos;
    }
    std::ofstream(fn, std::ios::binary | std::ios::trunc) << stored.substr(0, 20);
    EXPECT_FALSE(DPAPIDecryptFileToString(fn.string(), back));
}

TEST_F(Protect, MissingFileAndUnsafeKeyFile)
{
    EXPECT_FALSE(DPAPIEncryptFile((dir / "missing").string()));
    EXPECT_FALSE(fs::exists(dir / "missing"));
    std::string back;
    EXPECT_FALSE(DPAPIDecryptFileToString((dir / "missing").string(), back));

    // A key file that others may read is refused, and the file stays clear but unchanged.
    TMemoryStream blob;
    uint32_t len = 0;
    ASSERT_TRUE(EnCryptPassword("a", "", blob, false, len));
    chmod(key1.c_str(), 0644);
    const fs::path fn = dir / "plain.txt";
    std::ofstream(fn) << "clear";
    EXPECT_FALSE(DPAPIEncryptFile(fn.string()));
    EXPECT_EQ(Slurp(fn), "clear");
    EXPECT_FALSE(DecryptPassword(blob, back));
}

TEST_F(Protect, BlobHelpers)
{
    _CRYPTOAPI_BLOB b;
    EXPECT_TRUE(SetDataBlobText("", b));
    EXPECT_EQ(b.cbData, 0u);
    EXPECT_EQ(b.pbData, nullptr);
    ASSERT_TRUE(SetDataBlobText("Ab€", b));
    EXPECT_EQ(b.cbData, 6u);
    EXPECT_EQ(GetDataBlobText(b), "Ab€");
    uint32_t len = 0;
    EXPECT_TRUE(mv::Test("hello", "", b, false, len));
    EXPECT_EQ(b.pbData, nullptr);
    EXPECT_GT(len, 5u);
    EXPECT_EQ(b.cbData, len);
}

} // namespace

// The key made at the first use on a full disk: no key file (and no hidden part of one) is left,
// what needed it fails, and why names the key file and the cause; with room the key comes.
TEST_F(Protect, AKeyThatCannotBeMadeLeavesNoFileAndSaysWhy)
{
    TMemoryStream blob;
    uint32_t len = 0;
    {
        test::TDoorRoom full(10);
        EXPECT_FALSE(EnCryptPassword("geheim", "", blob, false, len));
    }
    EXPECT_EQ(ProtectKeyError(), WriteFailureText(key1, ENOSPC));
    EXPECT_TRUE(fs::is_empty(fs::path(key1).parent_path()));
    ASSERT_TRUE(EnCryptPassword("geheim", "", blob, false, len));
    EXPECT_EQ(ProtectKeyError(), "");
    std::string back;
    ASSERT_TRUE(DecryptPassword(blob, back));
    EXPECT_EQ(back, "geheim");
}

// On a disk that has room for bytes but no free file slots, the key's folder (missing yet) and the
// key file cannot be made: what needed the key fails, and why is told in German, naming the folder
// or the key file and that no more files fit; the system's English text never shows.
TEST_F(Protect, NoFreeFileSlotsForTheKeyOrItsFolderAreToldInGerman)
{
    test::TSmallDisk disk(1 << 20, "protectslots", 64);
    if (!disk.Ok()) GTEST_SKIP() << disk.Why();
    fs::create_directories(disk.Dir() / "there");
    disk.FillSlots();
    for (const bool folderThere : {false, true}) {
        SCOPED_TRACE(folderThere ? "the key's folder is there" : "the key's folder is missing");
        const std::string folder = disk.s() + (folderThere ? "there" : "missing");
        const std::string key = folder + "/protect.key";
        SetProtectKeyFile(key);
        TMemoryStream blob;
        uint32_t len = 0;
        EXPECT_FALSE(EnCryptPassword("geheim", "", blob, false, len));
        const std::string why = ProtectKeyError();
        EXPECT_NE(why.find(folderThere ? key : folder), std::string::npos) << why;
        EXPECT_NE(why.find("kein Platz für weitere Dateien"), std::string::npos) << why;
        EXPECT_EQ(why.find(std::strerror(ENOSPC)), std::string::npos) << why;
        EXPECT_FALSE(fs::exists(key));
    }
}
