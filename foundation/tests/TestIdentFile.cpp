/*
 * Checks how the text of an ident file is turned into serial number, address, port and
 * fingerprint. The serial comes from the file's name, the rest from its "address" and
 * "fingerprint" lines. Most cases pass bytes through Eval, which collects the verdict and the four
 * outputs in one TIdent; the last one also reads real files, a missing one and a folder.
 */
#include "MvIdentFile.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace mv;

namespace {

struct TIdent {
    bool ok;
    std::string ser, addr, fp;
    uint16_t port;
};

TIdent Eval(std::string_view bytes, std::string_view fn = "/media/usb/12345678.kdx")
{
    // The outputs start with stale values, so a field that the evaluation fails to write shows up
    // in the comparisons.
    TIdent r{};
    r.ser = r.addr = r.fp = "stale";
    r.port = 99;
    r.ok = EvaluateIdentText(fn, bytes, r.ser, r.addr, r.fp, r.port);
    return r;
}

} // namespace

TEST(IdentFile, ReadsSerialAddressPortAndFingerprint)
{
    auto r = Eval("Device ident\r\naddress: 192.168.1.20:22\r\nFingerPrint: ecdsa-sha2-nistp256 SHA256:AbC\r\n");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.ser, "12345678");
    EXPECT_EQ(r.addr, "192.168.1.20");
    EXPECT_EQ(r.port, 22);
    EXPECT_EQ(r.fp, "SHA256:AbC");
}

TEST(IdentFile, FieldRules)
{
    // The outputs are checked for refused texts too, since they are filled as far as the text
    // allows. Port 65558 is cut to 16 bits: 65558 - 65536 = 22. The fingerprint is what follows
    // the blank after the key type, so a line without that blank gives none.
    struct Case {
        const char* what;
        const char* text;
        bool ok;
        const char* addr;
        uint16_t port;
        const char* fp;
    } cases[] = {
        {"port missing gives 22", "address: 10.0.0.5\nfingerprint: rsa SHA256:x", true, "10.0.0.5", 22, "SHA256:x"},
        {"blanks and case", "ADDRESS : 10.0.0.5 : 2222\nFINGERPRINT:  ed25519   SHA256:y  ", true, "10.0.0.5", 2222, "SHA256:y"},
        {"non-numeric port gives 22", "address: host.local:ssh\nFingerPrint: k fp", true, "host.local", 22, "fp"},
        {"port 0 fails", "address: 10.0.0.5:0\nFingerPrint: k fp", false, "10.0.0.5", 0, "fp"},
        {"low 16 bits of the port", "address: h:65558\nFingerPrint: k fp", true, "h", 22, "fp"},
        {"fingerprint without blank is empty", "address: 10.0.0.5:22\nFingerPrint: SHA256:AbC", false, "10.0.0.5", 22, ""},
        {"later line wins", "address: a:1\naddress: b:2\nFingerPrint: k fp", true, "b", 2, "fp"},
        {"address line with fingerprint word is an address line", "address FingerPrint: z:5\n", false, "z", 5, ""},
        {"no address", "FingerPrint: k fp\n", false, "", 0, "fp"},
        {"no colon gives no address", "address 10.0.0.5\nFingerPrint: k fp\n", false, "", 22, "fp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = Eval(c.text);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.addr, c.addr);
        EXPECT_EQ(r.port, c.port);
        EXPECT_EQ(r.fp, c.fp);
    }
}

TEST(IdentFile, EncodingsAndFiles)
{
    // UTF-16 with byte-order mark
    std::string u16 = "\xFF\xFE";
    // A zero byte after each ASCII character makes little-endian UTF-16, matching the mark FF FE.
    for (char c : std::string("address: 10.1.1.1:22\nFingerPrint: k SHA256:Q\n")) {
        u16 += c;
        u16 += '\0';
    }
    auto r = Eval(u16);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.addr, "10.1.1.1");
    EXPECT_EQ(r.fp, "SHA256:Q");
    // an 8-bit file
    r = Eval("address: ger\xE4t:22\nFingerPrint: k f\n");
    // The single byte E4 is read as "ä" and comes back as UTF-8.
    EXPECT_EQ(r.addr, "gerät");

    // The process id keeps test programs running at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("mvident_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto fn = (dir / "87654321.kdx").string();
    std::ofstream(fn) << "address: 10.2.2.2:2200\nFingerPrint: k SHA256:Z\n";
    std::string ser = "x", addr = "x", fp = "x";
    uint16_t port = 1;
    EXPECT_TRUE(EvaluateIdentFile(fn, ser, addr, fp, port));
    EXPECT_EQ(ser, "87654321");
    EXPECT_EQ(port, 2200);
    EXPECT_FALSE(EvaluateIdentFile((dir / "missing.kdx").string(), ser, addr, fp, port));
    EXPECT_FALSE(EvaluateIdentFile(dir.string(), ser, addr, fp, port)) << "a folder";
    // The values of the successful reading above must not survive a failed one.
    EXPECT_EQ(ser, "");
    EXPECT_EQ(port, 0);
    std::filesystem::remove_all(dir);
}
