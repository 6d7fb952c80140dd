#include "FakeComUnit.h"

#include <gtest/gtest.h>

using namespace mv;
using namespace mv::test;

namespace {

using TCmd = std::tuple<int, int, int>;

struct MessDBTest : ::testing::Test {
    TMvManualLoop loop;
    TFakeComUnit unit{loop};
    int connDone = 0;
    std::vector<std::string> questions;
    TThreadedMessageCallBack answer;

    void SetUp() override
    {
        unit.OnConnDone = [this](TSender, bool ok) { connDone += ok; };
        unit.DisplayConnMessage = [this](const std::string& t, TMsgDlgType type, TThreadedMessageCallBack cb,
                                         TMsgDlgButtons b, TMsgDlgBtn d) {
            EXPECT_EQ(type, mtInformation);
            EXPECT_EQ(b, mbYes | mbNo);
            EXPECT_EQ(d, mbYes);
            questions.push_back(t);
            answer = std::move(cb);
        };
    }
    void VersionFileArrives(const std::string& text)
    {
        unit.CheckFileVersions();
        EXPECT_EQ(unit.SentCmds().back(), (TCmd{7, 0, 1}));
        EXPECT_EQ(unit.ScratchpadJob(), spLangTXT);
        TBytes f = MakeAnswer(7, 0, 1, Bytes(text));
        unit.Evaluate(f);
    }
};

} // namespace

TEST(MessDBVersion, ReadFromTheVersionFile)
{
    struct TCase {
        const char* Text;
        uint32_t Version;
    } cases[] = {
        {"x lang.gz 3\r\nx MappingDB.gz 12\r\n", 12},
        {"x mappingdb.GZ 7\r\n", 7},        // other letter case
        {"x MappingDB.gz  15 ", 15},        // no line ending at all
        {"x MappingDB.gz abc\r\n", 0},      // not a number
        {"x other.gz 9\r\n", 0},            // no dictionary line
        {"", 0},
        {"x MappingDB.gz 4\r\nx MappingDB.gz 5\r\n", 4},  // the first line counts
    };
    for (const auto& tc : cases) EXPECT_EQ(TComUnit::ReadMessDBVersion(tc.Text), tc.Version) << tc.Text;
}

TEST_F(MessDBTest, NewerVersionAskedAndFetched)
{
    unit.SetMessDBVersion(11);
    VersionFileArrives("a MappingDB.gz 12\r\n");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(unit.ScratchpadFleLst(), std::vector<std::string>{"MappingDB.gz"});
    EXPECT_EQ(unit.MessDBVersion(), 12u);
    EXPECT_EQ(connDone, 0);
    unit.ClearStreamAndBuffer();
    answer(nullptr, mrYes);
    EXPECT_TRUE(unit.NewXMLFiles());
    EXPECT_EQ(unit.ScratchpadJob(), spXML);
    EXPECT_EQ(unit.SentCmds().back(), (TCmd{7, 0, 1}));
    const TBytes& f = unit.Sent.back().Bytes;
    ASSERT_EQ(f.size(), 88u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data() + 20)), "MappingDB.gz");
}

TEST_F(MessDBTest, SameVersionConnectsAtOnce)
{
    unit.SetMessDBVersion(12);
    VersionFileArrives("a MappingDB.gz 12\r\n");
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(connDone, 1);
}

TEST_F(MessDBTest, DecliningKeepsTheOldDictionary)
{
    unit.SetMessDBVersion(1);
    VersionFileArrives("a MappingDB.gz 2\r\n");
    ASSERT_TRUE(answer);
    answer(nullptr, mrNo);
    EXPECT_EQ(connDone, 1);
    EXPECT_FALSE(unit.NewXMLFiles());
}
