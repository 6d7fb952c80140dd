// Commissioning rules without a window: the first login, the name and password rules, the Lua
// texts as a real Lua reads them back, the device's answers, the firmware rules, the RADIUS
// values of a parameter set and the machine key files.
#include "DPAPIunit.h"
#include "M2MKey.h"
#include "MvNewFile.h"
#include "MvSmallDisk.h"
#include "MvNovaStructClasses.h"
#include "MvTestSupport.h"
#include "SSHInitRules.h"

#include <gtest/gtest.h>
#include <libssh/libssh.h>
#include <lua.hpp>
#include <pugixml.hpp>
#include <sodium.h>
#include <sys/stat.h>

#include <cstring>
#include <chrono>
#include <thread>
#include <atomic>
#include <filesystem>

using namespace mv;
namespace fs = std::filesystem;

namespace {

// Works out the digest apart from DeriveFirstLogin, so the login test compares two separate
// calculations. The result is 64 lower-case hex digits for the 32 digest bytes.
std::string Sha256Hex(const std::string& s)
{
    unsigned char d[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(s.data()), s.size());
    std::string hex;
    // Two digits with a leading zero for each byte: 0x0a gives "0a". Without the padding a small
    // byte would shorten the text and shift the split after 16 characters.
    for (unsigned char c : d) hex += fmt::format("{:02x}", c);
    return hex;
}

// Runs the Lua text with the device modules as recorders; the calls as "mod.fn(arg|arg|...)",
// each argument as Lua's tostring gives it, its bytes exactly.
std::vector<std::string> LuaCalls(const std::string& chunk)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // The metatable answers any function name with a recorder, so a misspelled device call shows
    // up in the list instead of stopping the chunk. "radius" gives a nested module, which makes
    // ips.radius.test come out under its full name. select("#", ...) counts trailing nil arguments
    // too, which a table length would lose; the extra parentheses keep only the first value select
    // returns. print is silenced and leaves no entry.
    const char* prelude = R"lua(
calls = {}
local function mod(name)
  return setmetatable({}, { __index = function(_, k)
    if k == "radius" then return mod(name .. ".radius") end
    return function(...)
      local a = {}
      for i = 1, select("#", ...) do a[#a + 1] = tostring((select(i, ...))) end
      calls[#calls + 1] = name .. "." .. k .. "(" .. table.concat(a, "|") .. ")"
      return true
    end
  end })
end
user, ssh, uti, ips = mod("user"), mod("ssh"), mod("uti"), mod("ips")
print = function(...) end
)lua";
    EXPECT_EQ(luaL_dostring(L, prelude), LUA_OK);
    std::vector<std::string> out;
    // A text that fails to compile or run gives a single "ERROR ..." entry, which matches no
    // expected list and puts Lua's message into the test output. The calls recorded before the
    // error are dropped. The message belongs to the Lua state, so it is copied before lua_close.
    if (luaL_dostring(L, chunk.c_str()) != LUA_OK) {
        out.push_back(std::string("ERROR ") + lua_tostring(L, -1));
        lua_close(L);
        return out;
    }
    lua_getglobal(L, "calls");
    const auto n = luaL_len(L, -1);
    for (lua_Integer i = 1; i <= n; ++i) {
        // Pushes the entry above the table; the pop below brings the table back to index -1 for
        // the next round. The text is copied before that pop, and as a C string, so it would end
        // at a zero byte.
        lua_geti(L, -1, i);
        out.emplace_back(lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    lua_close(L);
    return out;
}

} // namespace

TEST(SSHInitRules, FirstLoginIsTheDigestSplitSixteenAndFortyEight)
{
    std::string user, pass;
    ASSERT_TRUE(DeriveFirstLogin("Tst-1234", "21001234", user, pass));
    // The two literals join into "Tst-123421001234": fixed text first, serial after it, no
    // separator. The 64 hex digits are then cut after 16, leaving 48 for the password.
    const std::string hex = Sha256Hex("Tst-1234" "21001234");
    EXPECT_EQ(user, hex.substr(0, 16));
    EXPECT_EQ(pass, hex.substr(16));
    EXPECT_EQ(pass.size(), 48u);
    // A UTF-8 serial text is hashed as its bytes.
    ASSERT_TRUE(DeriveFirstLogin("Tst-1234", "Nr\xC3\xA4", user, pass));
    EXPECT_EQ(user + pass, Sha256Hex("Tst-1234Nr\xC3\xA4"));
    // Without the fixed text there is no login to derive.
    EXPECT_FALSE(DeriveFirstLogin("", "21001234", user, pass));
    // Both strings still held the previous login, so this shows that a failed call clears them
    // instead of leaving old values behind.
    EXPECT_TRUE(user.empty() && pass.empty());
}

// Pins the length limits from both sides, 4 refused and 5 taken, 24 taken and 25 refused, and that
// characters other than plain letters and digits are refused at a permitted length.
TEST(SSHInitRules, UserNames)
{
    const struct {
        const char* name;
        bool ok;
    } cases[] = {
        {"abcd", false},                      // 4
        {"abcde", true},                      // 5
        {"abcdefghijklmnopqrstuvwx", true},   // 24
        {"abcdefghijklmnopqrstuvwxy", false}, // 25
        {"Admin01", true},
        {"ad-min", false},
        {"J\xC3\xA4ger1", false},  // "Jäger1"
        {"adm in", false},
        {"admin\"", false},
        {"admin\\", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckUserName(c.name), c.ok) << c.name;
}

TEST(SSHInitRules, PasswordPolicy)
{
    TPasswordRec r;
    // Three classes are asked for although each of the four has a minimum of 1: a class counts
    // once its minimum is met, and the number of classes decides. "abcDEF12" passes with lower,
    // upper and digits but no special character. "aB1!xyz" has all four classes and fails on its
    // length of 7 alone.
    r.classCount = 3;
    r.smallChars = r.largeChars = r.numbers = r.specialChars = 1;
    r.passLength = 8;
    const struct {
        const char* pass;
        bool ok;
    } cases[] = {
        {"abcDEF12", true},          // three classes
        {"abcdefgh", false},         // one class
        {"aB1!xyz", false},          // 7 characters
        {"abcdefG\xC3\xA4", true},   // lower, upper, other ("ä" is one character)
        {"ABCDEFG\xC3\xA4", false},  // upper and other only
    };
    for (const auto& c : cases) EXPECT_EQ(CheckPassword(c.pass, r), c.ok) << c.pass;
    // Minima of 0 always hold; an empty policy takes anything.
    EXPECT_TRUE(CheckPassword("", TPasswordRec{}));
}

TEST(SSHInitRules, PolicyAndRadiusValuesFromTheParameterSet)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<device><system><setup>
      <parameter id="4261414691"><value>10</value></parameter>
      <parameter id="4261414694"><value>2</value></parameter>
      <parameter id="4261414693"><value>x</value></parameter>
      <parameter id="4261414696"><value>3</value></parameter>
      <parameter id="4261414688"><value>70000</value></parameter>
      <group id="4261414752"><parameter id="4261414762"><value>10.0.0.1</value></parameter></group>
      <group id="4261414753"><parameter id="4261414762"><value>10.0.0.2</value></parameter>
                             <parameter id="4261414764"><value/></parameter></group>
    </setup></system></device>)"));
    // A bad parameter does not fail the read. Missing, non-numeric and out-of-range values each
    // leave their field at 0; 70000 is neither cut down to a limit nor wrapped round.
    const TPasswordRec r = ReadPasswordRec(doc);
    EXPECT_EQ(r.passLength, 10);          // 0xFE000723
    EXPECT_EQ(r.smallChars, 2);           // 0xFE000726
    EXPECT_EQ(r.largeChars, 0);           // 0xFE000725: absent
    EXPECT_EQ(r.numbers, 0);              // not a number
    EXPECT_EQ(r.classCount, 3);
    EXPECT_EQ(r.maxFailedLogins, 0);      // out of range
    EXPECT_EQ(std::string(ParaValueNodeIn(doc, CRadiusGroupIds[1], CRadiusIPId).text().as_string()), "10.0.0.2");
    EXPECT_EQ(std::string(ParaValueNodeIn(doc, CRadiusGroupIds[0], CRadiusIPId).text().as_string()), "10.0.0.1");
    // A group missing from the set gives an empty node, which tests as false; callers can check
    // for it before writing.
    EXPECT_FALSE(ParaValueNodeIn(doc, CRadiusGroupIds[2], CRadiusIPId));
    // An empty value element gets a text child.
    pugi::xml_node secret = ParaValueNodeIn(doc, CRadiusGroupIds[1], CRadiusSecretId);
    ASSERT_TRUE(secret);
    // The value is looked up again from the document afterwards, which shows that the node refers
    // to the tree itself and the new text lands there.
    SetNodeText(secret, "s3cr\"et");
    EXPECT_EQ(std::string(ParaValueNodeIn(doc, CRadiusGroupIds[1], CRadiusSecretId).text().as_string()), "s3cr\"et");
}

TEST(SSHInitRules, LuaTextsCarryEveryTextExactly)
{
    // Quotes, backslashes, a line break and an umlaut all arrive as one argument each; nothing
    // becomes a statement of its own. Names and comments go as the device's 8-bit text, passwords
    // as the UTF-8 bytes an SSH login sends for them.
    const std::string nasty = "a\"b\\c\n\"); os.exit(1) --\xC3\xA4";
    // The same text with the umlaut as the single byte E4 instead of C3 A4. The quote and bracket
    // after the line break would close the call if they were not escaped, and os.exit, which is
    // really loaded here, would end the whole test program.
    const std::string nastyAnsi = "a\"b\\c\n\"); os.exit(1) --\xE4";
    // nil marks a field that user.mod is not given: no new password gives nil in third place, and
    // resetting the failures sends just the name and a final true. LuaUndoUsers skips the empty
    // name, so three entries give two deletions. In the RADIUS test the third argument goes as
    // 8-bit text, while the last keeps its UTF-8 bytes.
    const struct {
        std::string lua;
        std::vector<std::string> calls;
    } cases[] = {
        {LuaUserList(), {"user.list()"}},
        {LuaUserPrint(nasty), {"user.print(" + nastyAnsi + ")"}},
        {LuaUserAddInit("admin1", CRoleAdmin, nasty),
         {"user.add(admin1|administrator|" + nasty + "|Generated by MorvaneLite)"}},
        {LuaUserAddAdmin("u1234", CRoleUser, "P\xC3\xA4ss1", "c", false), {"user.add(u1234|user|P\xC3\xA4ss1|c|nil|false|nil)"}},
        {LuaUserAddAdmin("u1234", CRoleUser, "pw", nasty, true), {"user.add(u1234|user|pw|" + nastyAnsi + "|nil|true|nil)"}},
        {LuaUserMod("u1234", CRoleOperator, std::nullopt, "c", false), {"user.mod(u1234|operator|nil|c|false|nil|nil)"}},
        {LuaUserMod("u1234", CRoleOperator, std::string("new\"pw\xC3\xA4"), "c", true),
         {"user.mod(u1234|operator|new\"pw\xC3\xA4|c|true|nil|nil)"}},
        {LuaUserResetFails("u1234"), {"user.mod(u1234|nil|nil|nil|nil|nil|true)"}},
        {LuaUndoUsers({"a1234", "", "b1234"}), {"user.del(a1234)", "user.del(b1234)"}},
        {LuaEndCommissioning("0123abcd"), {"user.del(0123abcd)", "uti.softreset()"}},
        {LuaUserDel("x") + "; " + LuaRmAuthKey("Morvane"), {"user.del(x)", "ssh.rmAuthKey(Morvane)"}},
        {LuaAddAuthKey("ecdsa-sha2-nistp256", "AAAA B"), {"ssh.addAuthKey(ecdsa-sha2-nistp256|AAAA B|Morvane)"}},
        {LuaRenewKey(LuaAddAuthKey("t", "k")), {"ssh.addAuthKey(t|k|Morvane)", "uti.err2ascii(true)"}},
        {LuaRadiusTest("10.0.0.1", 1812, nasty, "tu", "t\xC3\xA4"), {"ips.radius.test(10.0.0.1|1812|" + nastyAnsi + "|tu|t\xC3\xA4)"}},
    };
    // Each text runs in a Lua state of its own, so no calls carry over between cases. Whole lists
    // are compared: an extra, missing or reordered call fails, such as uti.softreset ahead of
    // user.del.
    for (const auto& c : cases) EXPECT_EQ(LuaCalls(c.lua), c.calls) << c.lua;
}

TEST(SSHInitRules, UserListAndDetailsAnswers)
{
    EXPECT_TRUE(ParseUserList("").empty());
    EXPECT_TRUE(ParseUserList("Id Name\n").empty());
    // The heading line is dropped, and the name is the word after the number. Leading and trailing
    // blanks, CR LF endings and empty lines leave no trace in the names.
    EXPECT_EQ(ParseUserList("Id Name\r\n 1 admin01 \r\n2 Morvane\n\n"), (std::vector<std::string>{"admin01", "Morvane"}));
    TUserSettings u;
    // The details answer carries no user name, so the name set here must survive the parsing.
    u.UserName = "admin01";
    // The values hold colons of their own: "Created: 2026-01-02 10:00:00" has to be split at the
    // first one to keep the time whole. "Login fails: x" is no number and gives 0.
    ParseUserDetails("Id: 7\nDescription: Generated by MorvaneLite\nRole(s): administrator\nLocked: true\n"
                     "Must renew: false\nLogin fails: x\nCreated: 2026-01-02 10:00:00\nLast modified: 2026-01-03\n",
                     u);
    EXPECT_EQ(u.UserName, "admin01");
    EXPECT_EQ(u.UserID, 7);
    EXPECT_EQ(u.UserDescr, "Generated by MorvaneLite");
    EXPECT_EQ(u.Roles, "administrator");
    EXPECT_TRUE(u.Locked);
    EXPECT_FALSE(u.MustRenew);
    EXPECT_EQ(u.LoginFails, 0);
    EXPECT_EQ(u.Created, "2026-01-02 10:00:00");
    EXPECT_TRUE(AnswerFailed("user.add FAILED: exists"));
    // The word "Error" alone is no sign of failure, since the device's success text contains it.
    EXPECT_FALSE(AnswerFailed("No Error"));
}

TEST(SSHInitRules, FirmwareRules)
{
    // The rows sit on both sides of each limit: the RADIUS selector appears from 0x02020200, key
    // removal from 0x02060000. 0x03000000 guards against comparing the version parts one by one,
    // where its zero second part would wrongly look older than 2.6.
    const struct {
        uint32_t rev;
        bool radius, rmKey;
    } cases[] = {
        {0x02010900, false, false}, {0x02020100, false, false}, {0x02020200, true, false},
        {0x02030000, true, false},  {0x02050900, true, false},  {0x02060000, true, true},
        {0x03000000, true, true},
    };
    for (const auto& c : cases) {
        TNovaFW fw{};
        fw.Revision = c.rev;
        fw.CalcVer();
        EXPECT_EQ(RadiusSelectorShown(fw), c.radius) << std::hex << c.rev;
        EXPECT_EQ(RemovesAuthKey(fw), c.rmKey) << std::hex << c.rev;
    }
}

TEST(SSHInitRules, RadiusRule)
{
    int last = 0;
    EXPECT_EQ(CheckRadiusRule("0.0.0.0", {false, false, false, false}, last), rrServer1Unset);
    // Entries 1 and 3 are both marked, and the index reported is the highest, 3.
    EXPECT_EQ(CheckRadiusRule("10.0.0.1", {false, true, false, true}, last), rrUntested);
    EXPECT_EQ(last, 3);
    EXPECT_EQ(CheckRadiusRule("10.0.0.1", {false, false, false, false}, last), rrOk);
    // last still held 3 from the call before, so an accepted rule must set it back to -1.
    EXPECT_EQ(last, -1);
    EXPECT_TRUE(RadiusIPUnset(""));
    EXPECT_TRUE(RadiusIPUnset("0.0.0.0"));
    EXPECT_FALSE(RadiusIPUnset("10.0.0.3"));
}

TEST(SSHInitRules, PublicKeyLine)
{
    std::string type, text;
    // The line is split at the first space only. Everything after it, comment included, stays in
    // the text, and the line end is removed.
    ASSERT_TRUE(ParsePublicKeyLine("ecdsa-sha2-nistp256 AAAAE2 comment here\n", type, text));
    EXPECT_EQ(type, "ecdsa-sha2-nistp256");
    EXPECT_EQ(text, "AAAAE2 comment here");
    EXPECT_FALSE(ParsePublicKeyLine("justoneword", type, text));
}

TEST(SSHInitRules, KeyPairIsEcdsaAndThePrivateKeyNeverLiesInClear)
{
    mv::test::TempDir tmp{"mvm2m"};
    // This setting holds for the whole process and decides which key seals and opens private key
    // files. It points into the test's own folder before any pair is made.
    SetProtectKeyFile((tmp.dir / "protect.key").string());
    TM2MKeyFiles files;
    // The host becomes part of a file name, so one that would lead out of the folder is refused,
    // as is an empty one.
    EXPECT_FALSE(M2MKeyFiles((tmp.dir / "ini").string(), "../x", 22, files));
    EXPECT_FALSE(M2MKeyFiles((tmp.dir / "ini").string(), "", 22, files));
    ASSERT_TRUE(M2MKeyFiles((tmp.dir / "ini").string(), "127.0.0.1", 2222, files));
    EXPECT_EQ(files.PrivateFile(), (tmp.dir / "ini" / "Keys" / "127.0.0.1_2222.pk").string());
    std::string auth, err;
    ASSERT_TRUE(MakeM2MKeyPair(files, auth, err)) << err;
    const std::string pub = mv::test::Slurp(files.PublicFile());
    // rfind with start 0 can match only at the beginning, so this is a "starts with" check.
    EXPECT_EQ(pub.rfind("ecdsa-sha2-nistp256 ", 0), 0u) << pub;
    // An SSH key blob begins with a four-byte length, here 19 for the type name; its three leading
    // zero bytes are "AAAA" in base64.
    EXPECT_EQ(auth.rfind("ssh.addAuthKey(\"ecdsa-sha2-nistp256\",\"AAAA", 0), 0u) << auth;
    const std::string sealed = mv::test::Slurp(files.PrivateFile());
    EXPECT_EQ(sealed.find("PRIVATE KEY"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(files.PrivateFile().c_str(), &st), 0);
    // The mask removes the file type bits and leaves the permissions: read and write for the
    // owner, nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Opened in memory, the private key belongs to the public one.
    std::string priv;
    ASSERT_TRUE(LoadM2MPrivateKey(files.PrivateFile(), priv));
    // libssh derives the public key from the opened private one. Finding its base64 text in the
    // public file proves that the two files are one pair, which checking each file alone would
    // not.
    ssh_key k = nullptr;
    ASSERT_EQ(ssh_pki_import_privkey_base64(priv.c_str(), nullptr, nullptr, nullptr, &k), SSH_OK);
    char* b64 = nullptr;
    ASSERT_EQ(ssh_pki_export_pubkey_base64(k, &b64), SSH_OK);
    EXPECT_NE(pub.find(b64), std::string::npos);
    ssh_string_free_char(b64);
    ssh_key_free(k);
    // Another user's key cannot open it.
    SetProtectKeyFile((tmp.dir / "other.key").string());
    EXPECT_FALSE(LoadM2MPrivateKey(files.PrivateFile(), priv));
    SetProtectKeyFile("");
}

// Two makings of one device's key pair at the same time (two threads, each file's flush slowed):
// the second is refused, told, so that every authorise text answered belongs to the private key on
// disk; one after the other, the second replaces the first.
TEST(SSHInitRules, TwoMakingsOfAKeyPairAtOnceNeverAnswerALostKey)
{
    mv::test::TempDir tmp{"mvm2mtwo"};
    SetProtectKeyFile((tmp.dir / "protect.key").string());
    TM2MKeyFiles files;
    ASSERT_TRUE(M2MKeyFiles((tmp.dir / "ini").string(), "127.0.0.1", 2222, files));
    std::string auth, err;
    ASSERT_TRUE(MakeM2MKeyPair(files, auth, err)) << err;
    // The hook runs before a file is flushed. 300 ms there keeps the first making busy long enough
    // for the second to run into it.
    mv::mv_newfile_detail::gBeforeFlush = [](const char*) { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
    // A failing ASSERT leaves the test function at once; the destructor still removes the hook, so
    // later tests are not slowed.
    struct TUnhook {
        ~TUnhook() { mv::mv_newfile_detail::gBeforeFlush = nullptr; }
    } unhook;
    // Rebuilds the authorise text from the public file through the same LuaAddAuthKey, so it can
    // be compared character for character with what a making answered.
    const auto onDisk = [&] {
        std::string type, text;
        EXPECT_TRUE(ParsePublicKeyLine(mv::test::Slurp(files.PublicFile()), type, text));
        return LuaAddAuthKey(type, text);
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::string authA, authB, errA, errB;
        bool okA = false, okB = false;
        // Each thread counts itself in and waits until both have arrived, so the two makings start
        // together instead of one finishing while the other thread is still being created. Results
        // and error texts are separate for each thread and are read only after both joins.
        std::atomic<int> ready{0};
        std::thread a([&] {
            ++ready;
            while (ready < 2) std::this_thread::yield();
            okA = MakeM2MKeyPair(files, authA, errA);
        });
        std::thread b([&] {
            ++ready;
            while (ready < 2) std::this_thread::yield();
            okB = MakeM2MKeyPair(files, authB, errB);
        });
        a.join();
        b.join();
        // Fails both when two makings succeed and when neither does.
        EXPECT_NE(okA, okB) << "one of two makings at once is refused";
        const std::string disk = onDisk();
        if (okA) {
            EXPECT_EQ(authA, disk);
        }
        if (okB) {
            EXPECT_EQ(authB, disk);
        }
        // Picks the message of the refused one: if A succeeded, B's error must say that another
        // operation is at work.
        EXPECT_NE((okA ? errB : errA).find("von einem anderen Vorgang"), std::string::npos) << (okA ? errB : errA);
        std::string priv;
        EXPECT_TRUE(LoadM2MPrivateKey(files.PrivateFile(), priv));
    }
    // Removed before the two makings in a row, which need no slowing.
    mv::mv_newfile_detail::gBeforeFlush = nullptr;
    std::string second;
    ASSERT_TRUE(MakeM2MKeyPair(files, auth, err)) << err;
    ASSERT_TRUE(MakeM2MKeyPair(files, second, err)) << err;
    EXPECT_EQ(second, onDisk());
    SetProtectKeyFile("");
}

// A "Keys" folder that is a link to another folder is refused: nothing is written there and its
// mode stays as it was; a link to a file likewise.
TEST(SSHInitRules, AKeysFolderThatIsALinkIsRefused)
{
    mv::test::TempDir tmp{"mvm2mlink"};
    SetProtectKeyFile((tmp.dir / "protect.key").string());
    const std::filesystem::path other = tmp.dir / "other";
    // The mode is set explicitly on the next line because the umask affects what
    // create_directories leaves; 0755 is compared again at the end.
    std::filesystem::create_directories(other);
    ::chmod(other.c_str(), 0755);
    mv::test::WriteFile(tmp.dir / "plain", "x");
    for (const std::filesystem::path& target : {other, tmp.dir / "plain"}) {
        SCOPED_TRACE(target.string());
        // Each target gets its own folder, ini_other and ini_plain, so the second link does not
        // collide with the first.
        const std::filesystem::path ini = tmp.dir / ("ini_" + target.filename().string());
        std::filesystem::create_directories(ini);
        std::filesystem::create_symlink(target, ini / "Keys");
        TM2MKeyFiles files;
        // Working out the paths succeeds even with the link in place; the refusal comes when the
        // pair is made.
        ASSERT_TRUE(M2MKeyFiles(ini.string(), "127.0.0.1", 2222, files));
        std::string auth, err;
        std::vector<std::string> log;
        EXPECT_FALSE(MakeM2MKeyPair(files, auth, err, [&](const std::string& s) { log.push_back(s); }));
        EXPECT_NE(err.find("ein Verweis wird nicht benutzt"), std::string::npos) << err;
        // The last line logged is the same text the caller receives.
        EXPECT_EQ(log.back(), err);
        EXPECT_TRUE(auth.empty());
        // The link must still be there: it is not replaced by a real folder either.
        EXPECT_TRUE(std::filesystem::is_symlink(ini / "Keys"));
    }
    EXPECT_TRUE(std::filesystem::is_empty(other));
    struct stat st {};
    ASSERT_EQ(::stat(other.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    SetProtectKeyFile("");
}

// A disk with room but no free file slots, the "Keys" folder missing yet: the pair is refused and
// why is said in German, naming the folder and that no more files fit; nothing is written.
TEST(SSHInitRules, NoFreeFileSlotsForTheKeysFolderAreToldInGerman)
{
    mv::test::TSmallDisk disk(1 << 20, "m2mslots", 32);
    if (!disk.Ok()) GTEST_SKIP() << disk.Why();
    // Made before the slots are used up, so that "Keys" is the one folder whose creation has to
    // fail.
    std::filesystem::create_directories(disk.Dir() / "ini");
    SetProtectKeyFile(disk.s() + "ini/protect.key");
    disk.FillSlots();
    TM2MKeyFiles files;
    ASSERT_TRUE(M2MKeyFiles(disk.s() + "ini", "127.0.0.1", 2222, files));
    std::string auth, err;
    EXPECT_FALSE(MakeM2MKeyPair(files, auth, err));
    EXPECT_NE(err.find("Der Schlüsselordner " + disk.s() + "ini/Keys kann nicht angelegt werden"), std::string::npos) << err;
    EXPECT_NE(err.find("kein Platz für weitere Dateien"), std::string::npos) << err;
    // The system's text for ENOSPC speaks of missing space, which would mislead here: the disk has
    // room, only the file slots are gone. It must not appear in the message.
    EXPECT_EQ(err.find(std::strerror(ENOSPC)), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(disk.Dir() / "ini" / "Keys"));
    SetProtectKeyFile("");
}
