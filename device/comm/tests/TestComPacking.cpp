// Packing of parameter sets: gzip files hold the gzip data only, tar.gz sets start with
// "setup.xml" and end with the tar end blocks, and received sets are unpacked under base names
// and classified.
#include "FakeComUnit.h"

#include "MvArchive.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

using namespace mv;
using namespace mv::test;
namespace fs = std::filesystem;

namespace {

// Exercises a unit's packing and unpacking against real files in a temporary folder. MakeSet turns
// in-memory entries into a tar.gz for UnTarFile, and Tar strips the gzip layer from a set that
// TarFile made so its raw blocks can be checked. Results are read from the returned paths, the
// folder's content, the log and the frames recorded in unit.Sent. The loop must be declared before
// the unit, whose initialiser takes it.
struct Packing : ::testing::Test {
    TMvManualLoop loop;
    TFakeComUnit unit{loop};
    TempDir dir;

    // A tar.gz of (entry name, content) pairs, in order.
    std::string MakeSet(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        std::vector<std::pair<std::string, std::string>> files;
        int n = 0;
        for (const auto& [name, content] : entries) {
            // Sources are numbered because entry names may repeat or contain folders:
            // "a/setup.xml" and "b/setup.xml" become src0 and src1, and the entry name exists only
            // inside the tar.
            const std::string src = dir / ("src" + std::to_string(n++));
            WriteFile(src, content);
            files.emplace_back(name, src);
        }
        std::string tar;
        TarMyFiles(files, tar);
        TBytes packed;
        // EXPECT rather than ASSERT here: a fatal assertion returns void and would not compile in
        // a function returning a string.
        EXPECT_TRUE(ZipBytes(TByteSpan(reinterpret_cast<const uint8_t*>(tar.data()), tar.size()), packed));
        // One fixed name, so a returned path holds its set only until the next call.
        const std::string tgz = dir / "set.tgz";
        WriteFile(tgz, std::string(packed.begin(), packed.end()));
        return tgz;
    }
    std::string Tar(const std::string& tgz)
    {
        const std::string packed = Slurp(tgz);
        TBytes plain;
        EXPECT_TRUE(UnZipBytes(TByteSpan(reinterpret_cast<const uint8_t*>(packed.data()), packed.size()), plain));
        return std::string(plain.begin(), plain.end());
    }
};

} // namespace

TEST_F(Packing, ReceivedSetIsClassifiedByName)
{
    struct TCase {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Entries;
        const char *Icd, *Ecdsa, *Rsa, *Xml;  // base names reported ("" none)
        // List these in byte order, capitals before small letters, because the names found are
        // sorted before the comparison.
        std::vector<std::string> Written;      // base names in the folder afterwards
    } cases[] = {
        {"set with ICD and keys",
         {{"setup.xml", "<p/>"}, {"ied.icd", "<SCL/>"}, {"ssh_ecdsa_host_key", "E"}, {"ssh_rsa_host_key", "R"}},
         "ied.icd", "ssh_ecdsa_host_key", "ssh_rsa_host_key", "setup.xml",
         {"ied.icd", "setup.xml", "ssh_ecdsa_host_key", "ssh_rsa_host_key"}},
        {"two ICD files: the later one", {{"a.icd", "1"}, {"b.icd", "2"}}, "b.icd", "", "", "", {"a.icd", "b.icd"}},
        {"extension in capitals: extracted, not reported", {{"SETUP.XML", "<p/>"}, {"X.ICD", "1"}}, "", "", "", "",
         {"SETUP.XML", "X.ICD"}},
        {"a key name with an extension is no key", {{"ssh_rsa_host_key.pub", "P"}}, "", "", "", "",
         {"ssh_rsa_host_key.pub"}},
        {"key names in any letter case", {{"SSH_ECDSA_HOST_KEY", "E"}}, "", "SSH_ECDSA_HOST_KEY", "", "",
         {"SSH_ECDSA_HOST_KEY"}},
        {"entries in folders keep their base names only", {{"etc/ssh/setup.xml", "<p/>"}}, "", "", "", "setup.xml",
         {"setup.xml"}},
        {"same base name twice: the later one", {{"a/setup.xml", "1"}, {"b/setup.xml", "2"}}, "", "", "", "setup.xml",
         {"setup.xml"}},
    };
    // A permissive mask, so that the 0600 check below tests the unpacking itself: a file created
    // with the usual 0666 would come out as 0644 and fail.
    const mode_t oldMask = umask(022);
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        const fs::path out = dir.dir / "out";
        // Files of the previous case would otherwise show up in Written. UnTarFile has to create
        // the folder. The last case's folder survives the loop and is read after it, so the case
        // with the repeated base name must stay last.
        fs::remove_all(out);
        // Prefilled so that a kind absent from the set has to be cleared actively; a leftover "x"
        // fails the check.
        std::string icd = "x", ecdsa = "x", rsa = "x", xml = "x";
        ASSERT_TRUE(unit.UnTarFile(MakeSet(tc.Entries), out.string(), icd, ecdsa, rsa, xml));
        // Reports are full paths: "ied.icd" in the table stands for out/ied.icd. An empty name is
        // compared as an empty string, since joining it to the folder would still give a path.
        auto reported = [&](const std::string& got, const char* want) {
            EXPECT_EQ(got, *want ? (out / want).string() : std::string());
        };
        reported(icd, tc.Icd);
        reported(ecdsa, tc.Ecdsa);
        reported(rsa, tc.Rsa);
        reported(xml, tc.Xml);
        std::vector<std::string> written;
        for (const auto& e : fs::directory_iterator(out)) {
            written.push_back(e.path().filename().string());
            // the set and the keys alike
            EXPECT_EQ(e.status().permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write)
                << e.path();
        }
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, tc.Written);
    }
    umask(oldMask);
    // the later of two same-named entries wins
    EXPECT_EQ(Slurp(dir.dir / "out" / "setup.xml"), "2");
}

TEST_F(Packing, RefusedSetWritesNothing)
{
    const fs::path out = dir.dir / "out";
    std::string icd, ecdsa, rsa, xml;
    // The valid entry comes first on purpose: the bad one behind it must void the whole set,
    // including the path already found for setup.xml. Unpacked literally, "../evil.xml" would land
    // beside the out folder, where the next check looks.
    EXPECT_FALSE(unit.UnTarFile(MakeSet({{"setup.xml", "<p/>"}, {"../evil.xml", "x"}}), out.string(), icd, ecdsa,
                                rsa, xml));
    EXPECT_FALSE(fs::exists(dir.dir / "evil.xml"));
    EXPECT_TRUE(xml.empty());
    // Starts with the gzip magic bytes, so only the data behind them is wrong. The space also ends
    // the hex escape; a hex digit there would become part of it.
    WriteFile(dir / "broken.tgz", "\x1f\x8b not really");
    EXPECT_FALSE(unit.UnTarFile(dir / "broken.tgz", out.string(), icd, ecdsa, rsa, xml));
    EXPECT_TRUE(unit.Logged("Unpacking failed"));
    // nothing of either attempt is left in the folder
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(Packing, SentSetStartsWithSetupXmlAndEndsWithTheEndBlocks)
{
    const std::string para = dir / "para.xml";
    WriteFile(para, "<para/>");
    const std::string tgz = unit.TarFile(para);
    ASSERT_EQ(tgz, dir / "para.tgz");
    std::vector<std::string> names;
    GetTarGzFileNames(tgz, names);
    EXPECT_EQ(names, std::vector<std::string>{"setup.xml"});  // nothing else set: one entry
    const std::string tar = Tar(tgz);
    ASSERT_EQ(tar.size() % 512, 0u);
    // Also keeps the subtraction below from wrapping. This set takes four blocks: a header, 7
    // bytes of content padded to 512, and two end blocks.
    ASSERT_GE(tar.size(), 3u * 512);
    EXPECT_EQ(tar.substr(tar.size() - 1024), std::string(1024, '\0'));

    WriteFile(dir / "ied.icd", "<SCL/>");
    WriteFile(dir / "ssh_rsa_host_key", "R");
    unit.ICDFile = dir / "ied.icd";
    // The ECDSA file is never created: a missing key is left out of the set without failing it.
    unit.SetHostKeyFiles(dir / "missing_ecdsa_host_key", dir / "ssh_rsa_host_key");
    // names still holds the entry from the first listing, so the exact comparison also shows that
    // the list is replaced, not extended.
    GetTarGzFileNames(unit.TarFile(para), names);
    EXPECT_EQ(names, (std::vector<std::string>{"setup.xml", "ied.icd", "ssh_rsa_host_key"}));
}

TEST_F(Packing, GzipFileHoldsTheGzipDataOnly)
{
    // A well compressible parameter file: the packed file is much shorter than the input and
    // ends with the gzip trailer (the input's length).
    std::string xml;
    // 4000 lines of 16 bytes give 64000 bytes, so the packed file must stay below 16000.
    for (int i = 0; i < 4000; ++i) xml += "<p id=\"" + std::to_string(i % 10) + "\">0</p>\n";
    const std::string para = dir / "para.xml";
    WriteFile(para, xml);
    unit.SendCommandFile("CCC_SETUP_WR", 3, 1, 3, para);
    unit.SendNxtCommand();
    const std::string gz = Slurp(dir / "para.gz");
    // A gzip header takes at least 10 bytes and the trailer 8, so a longer file has data between
    // them.
    ASSERT_GT(gz.size(), 18u);
    EXPECT_LT(gz.size(), xml.size() / 4);
    uint32_t isize = 0;
    // The trailer stores the length in little-endian order; copying it straight into an integer
    // relies on a host of the same order.
    std::memcpy(&isize, gz.data() + gz.size() - 4, 4);
    EXPECT_EQ(isize, xml.size());
    TBytes plain;
    ASSERT_TRUE(UnZipBytes(TByteSpan(reinterpret_cast<const uint8_t*>(gz.data()), gz.size()), plain));
    EXPECT_EQ(std::string(plain.begin(), plain.end()), xml);
    // the frame carries the same bytes
    ASSERT_EQ(unit.Sent.size(), 1u);
    EXPECT_EQ(std::string(unit.Sent[0].Bytes.begin() + 20, unit.Sent[0].Bytes.end()), gz);
}

TEST_F(Packing, FtpIsNeverAskedForBesideSshOrForTarGzipSets)
{
    // Needs at least one sent frame, as it reads the header of the newest one.
    auto flagsOfLast = [&] {
        ccc_head_t h{};
        (void)ReadRec(TByteSpan(unit.Sent.back().Bytes), h);
        return +h.FTPNakRes;
    };
    unit.SetUseFTP(true);
    unit.SendCommand("CCC_READOUT_REC_LS", 5, 0, 0);
    EXPECT_EQ(flagsOfLast() & CCcciFlagFTP, CCcciFlagFTP);
    // Drops the wait for an answer; otherwise the next command would stay queued and flagsOfLast
    // would read the old frame again.
    unit.ClearStreamAndBuffer();
    unit.SetUseTGZ(true);  // a set may carry the device's host keys
    unit.SendCommand("CCC_SETUP_RD_ALL", 3, 0, 1);
    EXPECT_EQ(flagsOfLast() & CCcciFlagFTP, 0);
    unit.ClearStreamAndBuffer();
    // TGZ is still on: only the setup read loses the flag, not other commands.
    unit.SendCommand("CCC_READOUT_REC_LS", 5, 0, 0);
    EXPECT_EQ(flagsOfLast() & CCcciFlagFTP, CCcciFlagFTP);
    unit.ClearStreamAndBuffer();
    // SetUseFTP(true) still stands, yet SSH overrides it for this same readout.
    unit.SetSSH(true);
    EXPECT_FALSE(unit.FtpActive());
    unit.SendCommand("CCC_READOUT_REC_LS", 5, 0, 0);
    EXPECT_EQ(flagsOfLast() & CCcciFlagFTP, 0);
}

// The packed set goes beside the parameter file: a link planted at its name (to another file, or
// dangling) is replaced by the set, never written through.
TEST_F(Packing, SentSetReplacesALinkAtItsNameNeverWritingThroughIt)
{
    // "missing" is never created here, so its existence at the end would mean that the set was
    // written through the dangling link.
    const std::string victim = dir / "victim", missing = dir / "missing";
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
        WriteFile(victim, "precious");
        // Each round needs its own names, because the first leaves l.tgz behind and create_symlink
        // fails on an existing path.
        const std::string stem = dangling ? "d" : "l";
        WriteFile(dir / (stem + ".xml"), "<para/>");
        fs::create_symlink(dangling ? missing : victim, dir / (stem + ".tgz"));
        MV_LINK_OF_ANOTHER_USER(dir / (stem + ".tgz"));
        const std::string tgz = unit.TarFile(dir / (stem + ".xml"));
        ASSERT_EQ(tgz, dir / (stem + ".tgz"));
        EXPECT_FALSE(fs::is_symlink(tgz));
        std::vector<std::string> names;
        GetTarGzFileNames(tgz, names);
        EXPECT_EQ(names, std::vector<std::string>{"setup.xml"});
        EXPECT_EQ(Slurp(victim), "precious");
        EXPECT_FALSE(fs::exists(fs::symlink_status(missing)));
    }
}
