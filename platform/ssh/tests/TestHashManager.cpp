// The known-hosts store: entries by host and port, the file as written, windows sharing it,
// and the comparison of fingerprints.
#include "HashManager.h"
#include "SSHUnit.h"

#include "MvTestSupport.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace mv;
using namespace mv::test;

TEST(HashManager, EntriesByHostAndPort)
{
    TempDir tmp;
    THashManager m;
    m.SetHashStore(tmp / "Hash");
    EXPECT_EQ(m.GetFingerprint("10.0.0.1", 22), "");
    EXPECT_TRUE(m.StoreFingerprint("10.0.0.1", 22, "AA:BB"));
    EXPECT_TRUE(m.StoreFingerprint("10.0.0.1", 2222, "CC:DD"));
    EXPECT_TRUE(m.StoreFingerprint("Nova-1.local", 22, "EE:FF"));
    EXPECT_EQ(m.GetFingerprint("10.0.0.1", 22), "AA:BB");
    EXPECT_EQ(m.GetFingerprint("10.0.0.1", 2222), "CC:DD");
    EXPECT_EQ(m.GetFingerprint("NOVA-1.LOCAL", 22), "EE:FF");
    // Replacing moves the line to the end.
    EXPECT_TRUE(m.StoreFingerprint("10.0.0.1", 22, "11:22"));
    EXPECT_EQ(Slurp(tmp.dir / "Hash"), "10.0.0.1:2222=CC:DD\r\nNova-1.local:22=EE:FF\r\n10.0.0.1:22=11:22\r\n");
    // Removal only with the stored value (case ignored).
    EXPECT_FALSE(m.RemoveFingerprint("10.0.0.1", 2222, "CC:DE"));
    EXPECT_EQ(m.GetFingerprint("10.0.0.1", 2222), "CC:DD");
    EXPECT_TRUE(m.RemoveFingerprint("10.0.0.1", 2222, "cc:dd"));
    EXPECT_EQ(m.GetFingerprint("10.0.0.1", 2222), "");

    THashManager again;
    again.SetHashStore(tmp / "Hash");
    EXPECT_EQ(again.Entries().size(), 2u);
    EXPECT_EQ(again.GetFingerprint("10.0.0.1", 22), "11:22");
}

TEST(HashManager, LinesWithoutNameNeverMatchAndLfFilesAreRead)
{
    TempDir tmp;
    WriteFile(tmp.dir / "Hash", "kaputt\n=AA\n10.0.0.2:22=AB:CD\n");
    THashManager m;
    m.SetHashStore(tmp / "Hash");
    EXPECT_EQ(m.GetFingerprint("", 0), "");
    EXPECT_EQ(m.GetFingerprint("10.0.0.2", 22), "AB:CD");
}

TEST(HashManager, WindowsSharingTheFileKeepEachOthersEntries)
{
    TempDir tmp;
    THashManager a, b;
    a.SetHashStore(tmp / "Hash");
    b.SetHashStore(tmp / "Hash");
    std::thread ta([&] {
        for (int i = 0; i < 50; ++i) a.StoreFingerprint("10.1.0." + std::to_string(i), 22, "AA");
    });
    std::thread tb([&] {
        for (int i = 0; i < 50; ++i) b.StoreFingerprint("10.2.0." + std::to_string(i), 22, "BB");
    });
    ta.join();
    tb.join();
    THashManager c;
    c.SetHashStore(tmp / "Hash");
    EXPECT_EQ(c.Entries().size(), 100u);
    EXPECT_EQ(b.GetFingerprint("10.1.0.49", 22), "AA");
}

TEST(HashManager, LinksPlantedBesideTheStoreAreNeverWrittenThrough)
{
    TempDir tmp;
    const std::string victim = tmp / "victim";
    struct TCase {
        const char* Name;
        const char* Planted;  // a link to the victim at this name
        bool Stored;          // whether the store can still be changed
    } cases[] = {
        {"the old fixed temporary name", "Hash.tmp", true},
        {"the store itself", "Hash", true},
        {"the lock file", "Hash.lock", false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        for (const char* n : {"Hash", "Hash.tmp", "Hash.lock"}) std::filesystem::remove(tmp.dir / n);
        WriteFile(victim, "precious\r\n");
        std::filesystem::create_symlink(victim, tmp.dir / tc.Planted);
        // another user's link (the user's own links are written through): making one needs root
        if (::geteuid() != 0) GTEST_SKIP() << "making another user's link needs root";
        ASSERT_EQ(::lchown((tmp.dir / tc.Planted).c_str(), 65534, 65534), 0);
        THashManager m;
        m.SetHashStore(tmp / "Hash");
        EXPECT_EQ(m.StoreFingerprint("10.0.0.9", 22, "AA:BB"), tc.Stored) << m.LastError();
        EXPECT_EQ(Slurp(victim), "precious\r\n");
        if (tc.Stored) {
            EXPECT_FALSE(std::filesystem::is_symlink(tmp.dir / "Hash"));
            EXPECT_NE(Slurp(tmp.dir / "Hash").find("10.0.0.9:22=AA:BB\r\n"), std::string::npos);
        } else {
            EXPECT_NE(m.LastError().find("Hash.lock"), std::string::npos);
        }
    }
}

TEST(HashManager, CompareHash)
{
    struct TCase {
        const char* oldHash;
        const char* newHash;
        bool same;
    };
    const TCase cases[] = {
        {"AA:0B:CC", "aa:b:cc", true},     // case and leading zeros do not matter
        {"AA:0B:CC", "AA:0B:CD", false},
        {"AA:0B", "AA:0B:CC", false},      // different part counts
        {"", "", false},                   // not a number on either side
        {"ZZ:01", "ZZ:01", false},
        {"7FFF", "zz", false},
        {"00AA", "AA", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(THashManager::compareHash(c.oldHash, c.newHash), c.same) << c.oldHash << " / " << c.newHash;
    EXPECT_TRUE(THashManager::CompareFingerprints("ab:CD", "AB:cd"));
}

TEST(SSHUnit, FingerprintTextAndFailClosedWithoutServer)
{
    const unsigned char h[] = {0x00, 0x0F, 0xA0, 0xFF};
    EXPECT_EQ(TSSHUnit::HexFingerprint(h, 4), "00:0F:A0:FF");
    TSSHUnit u;
    u.SetHost("127.0.0.1");
    u.SetPort(1);  // nothing listens there
    std::vector<std::string> log;
    u.LogCallback = [&](TSSHUnit*, const std::string& s) { log.push_back(s); };
    EXPECT_FALSE(u.Connect());
    EXPECT_FALSE(u.isConnected());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind("SSH Connect Exception: ", 0), 0u);
}

TEST(HashManager, StoreThatCannotBeReadIsNoEmptyStore)
{
    // A folder in the file's place cannot be read, whoever runs the test (root reads any file).
    TempDir tmp;
    std::filesystem::create_directories(tmp.dir / "Hash");
    THashManager m;
    m.SetHashStore(tmp / "Hash");
    std::string value = "alt";
    EXPECT_FALSE(m.ReadFingerprint("10.0.0.1", 22, value));
    EXPECT_EQ(value, "");
    EXPECT_NE(m.LastError().find(tmp / "Hash"), std::string::npos) << m.LastError();

    // A store that can be read, with and without the entry.
    TempDir ok;
    WriteFile(ok.dir / "Hash", "10.0.0.1:22=AB:CD\r\n");
    THashManager r;
    r.SetHashStore(ok / "Hash");
    EXPECT_TRUE(r.ReadFingerprint("10.0.0.1", 22, value));
    EXPECT_EQ(value, "AB:CD");
    EXPECT_TRUE(r.ReadFingerprint("10.0.0.2", 22, value));
    EXPECT_EQ(value, "");
    THashManager none;
    none.SetHashStore(ok / "nichts");
    EXPECT_TRUE(none.ReadFingerprint("10.0.0.1", 22, value));
}
