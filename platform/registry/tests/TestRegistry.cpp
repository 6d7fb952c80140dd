#include "MvGlobalInfo.h"
#include "MvRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace mv;

namespace {

class Registry : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        char tmpl[] = "/tmp/mvregXXXXXX";
        dir = mkdtemp(tmpl);
        SetRegistryFile((dir / "cfg" / "registry.ini").string());
        FGlobal.ProgDir = "/opt/mv/";
        FGlobal.FLangu = laGE;
    }
    void TearDown() override
    {
        SetRegistryFile("");
        FGlobal.ProgDir.clear();
        FGlobal.FLangu = laGE;
        fs::remove_all(dir);
    }
};

TEST_F(Registry, ValuesKeptInAPrivateIniFile)
{
    TMvRegistry r;
    EXPECT_FALSE(r.OpenKey("Software\\Test", false));
    ASSERT_TRUE(r.OpenKey("Software\\Test", true));
    EXPECT_TRUE(r.WriteString("/opt/mv/Prog.exe", "EN"));
    EXPECT_FALSE(r.WriteString("a=b", "x"));
    EXPECT_FALSE(r.WriteString("x", "two\nlines"));
    struct stat st {};
    ASSERT_EQ(stat(GetRegistryFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((dir / "cfg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    TMvRegistry again;
    ASSERT_TRUE(again.OpenKey("software\\test", false));
    EXPECT_EQ(again.ReadString("/OPT/MV/PROG.EXE"), "EN");
    EXPECT_EQ(again.GetValueNames(), std::vector<std::string>{"/opt/mv/Prog.exe"});
    EXPECT_TRUE(again.DeleteValue("/opt/mv/Prog.exe"));
    EXPECT_FALSE(again.ValueExists("/opt/mv/Prog.exe"));
    EXPECT_FALSE(again.DeleteValue("/opt/mv/Prog.exe"));
}

TEST_F(Registry, LanguageOfTheProgramGroups)
{
    EXPECT_EQ(SetLanguageToRegistry(laGE, 2, false), "");
    EXPECT_EQ(SetLanguageToRegistry(laEN, 2, false), "\r\nLANGCHANGE: /opt/mv/MorvaneLite.exe=EN Msg=OK");
    EXPECT_EQ(FGlobal.FLangu, laEN);
    const std::string all = SetLanguageToRegistry(laFR, 0, false);
    EXPECT_EQ(all.rfind("START-LANGUAGE-ID=FR\r\nLANGCHANGE: /opt/mv/RuZezir.exe=FR Msg=OK", 0), 0u) << all;
    TMvRegistry r;
    ASSERT_TRUE(r.OpenKey(std::string(CLanguageKey), false));
    EXPECT_EQ(r.GetValueNames().size(), 7u);
    EXPECT_EQ(r.ReadString("/opt/mv/MorvaneLite.exe"), "FR");
    const std::string del = SetLanguageToRegistry(laFR, 1, true);
    EXPECT_NE(del.find("LANGDELETE: /opt/mv/Setwell.exe->True Msg=OK"), std::string::npos) << del;
    EXPECT_EQ(r.GetValueNames().size(), 4u);
    EXPECT_EQ(SetLanguageToRegistry(laFR, 7, true), "START-LANGUAGE-ID=FR");
    EXPECT_EQ(r.GetValueNames().size(), 4u);
}

} // namespace
