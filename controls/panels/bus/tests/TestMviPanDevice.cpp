// The device module panel: the module list answer, the two fixed modules, the grids and their
// read lines, renaming with the case ignored, skipped kinds, bad answers, and a screenshot.
#include "MviPanDevice.h"
#include "BusPanelTestHost.h"

#include "MviGrids.h"
#include "MviTabCtrl.h"
#include "MvQtTestSupport.h"

#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

using namespace mv;

namespace {

struct TDeviceFixture {
    test::TBusTestHost host;
    std::unique_ptr<TMviPanDevice> p;
    explicit TDeviceFixture(bool events = true)
    {
        test::TestApp();
        test::BusPanelLightStyle();
        p = std::make_unique<TMviPanDevice>();
        if (events) host.AddBus(*p);
        p->StatKenn = 5;
        TMviPanDeviStyle st;
        st.Po = {0, 0, 800, 400};
        st.CMD.CapHin.Hin = "Module";
        p->SetMviDevInfoValue(st, 0, 0);
    }
    std::string Line(int tag, std::string_view cmd) const { return DevCmdLine(p->Handle, tag, cmd); }
};

const char* const CDevAnswer = "2\r\n10;13\r\nOUT1;AIN1";

} // namespace

TEST(MviPanDevice, FirstAnswerBuildsModulesTabsAndGrids)
{
    TDeviceFixture f;
    TMviPanDevice& p = *f.p;
    EXPECT_EQ(p.GetReadCmd(), f.Line(0, "DevCount#,DevModID## *,DevName## *"));
    EXPECT_FALSE(p.SetValueByHdl(CDevAnswer, p.Handle + 1000, 0));
    EXPECT_EQ(p.ModuleCount(), 0);
    ASSERT_TRUE(p.SetValueByHdl(CDevAnswer, p.Handle, 0));

    ASSERT_EQ(p.ModuleCount(), 4);
    EXPECT_EQ(p.DevCount(), 4);
    struct {
        const char* name;
        TDevModID kind;
        int num, image;
        const char* key;
    } want[] = {{"OUT1", devRel, 0, 14, "DEV0"}, {"AIN1", devAE, 1, 17, "DEV1"}, {"BIN_3", devBin, 3, 15, "DEV3"},
                {"RELAY_5", devRel, 5, 14, "DEV5"}};
    ASSERT_EQ(p.TabCtrl()->TabCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.Module(i).DevOld, want[i].name);
        EXPECT_EQ(p.Module(i).DevModID, want[i].kind);
        EXPECT_EQ(p.Module(i).DevNum, want[i].num);
        EXPECT_EQ(p.ModuleKey(i), want[i].key);
        EXPECT_EQ(p.TabImage(i), want[i].image);
        EXPECT_EQ(p.TabCtrl()->TabCaption(i), want[i].name);
        ASSERT_NE(p.Module(i).Grid, nullptr);
        EXPECT_EQ(p.Module(i).Grid->Model().Section, want[i].name);
    }
    EXPECT_EQ(p.TabImage(4), -1);
    // Analogue: eight columns plus the channel column, nine rows; relay: two plus one.
    TMviGridColsModel& ana = p.Module(1).Grid->Model();
    EXPECT_EQ(ana.ColCount(), 9);
    EXPECT_EQ(ana.RowCount(), 9);
    EXPECT_EQ(ana.Cells(8, 0), "DevAna [ro]");
    EXPECT_EQ(p.Module(0).Grid->Model().ColCount(), 3);
    // Four grid read texts, with the module number in every command.
    ASSERT_EQ(f.host.StatRequests.size(), 4u);
    EXPECT_EQ(f.host.StatRequests[1].Stat, 0);
    const uint64_t gh = ana.Handle;
    const std::string anaRead = f.host.StatRequests[1].Text;
    EXPECT_EQ(anaRead.substr(0, anaRead.find("\r\n")), DevCmdLine(gh, 0, "DevName## 1 *"));
    EXPECT_NE(anaRead.find(DevCmdLine(gh, 7, "DevAna## 1 *")), std::string::npos);
    EXPECT_NE(f.host.StatRequests[3].Text.find("DevRel## 5 *"), std::string::npos);
    EXPECT_EQ(p.NameEdit()->text(), "OUT1");

    // A grid's answer reaches its grid through the panel.
    EXPECT_TRUE(p.SetValueByHdl("A1;A2;A3;A4;A5;A6;A7;A8", gh, 0));
    EXPECT_EQ(ana.Cells(1, 3), "A3");

    // A second identical answer renames nothing, builds nothing, asks nothing.
    EXPECT_TRUE(p.SetValueByHdl(CDevAnswer, p.Handle, 0));
    EXPECT_EQ(p.ModuleCount(), 4);
    EXPECT_EQ(f.host.StatRequests.size(), 4u);
    EXPECT_EQ(p.GetWriteCmd(false), p.GetReadCmd());
}

TEST(MviPanDevice, RenamingIgnoresCaseAndWritesTheRenameLine)
{
    TDeviceFixture f;
    TMviPanDevice& p = *f.p;
    p.SetValueByHdl(CDevAnswer, p.Handle, 0);
    p.NameEdit()->setText("out1");
    EXPECT_EQ(p.GetWriteCmd(false), p.GetReadCmd());
    p.NameEdit()->setText("OUT2");
    EXPECT_EQ(p.GetWriteCmd(true), f.Line(1, "DevName 0=OUT2") + "\r\n" + p.GetReadCmd());
    // Another tab: the first module keeps its new name, the field shows the other one.
    p.TabCtrl()->SetTabIndex(1);
    EXPECT_EQ(p.NameEdit()->text(), "AIN1");
    EXPECT_EQ(p.Module(0).DevNew, "OUT2");
    // The device's answer brings the new name back as the old one.
    p.SetValueByHdl("2\r\n10;13\r\nOUT2;AIN1", p.Handle, 0);
    EXPECT_EQ(p.Module(0).DevOld, "OUT2");
    EXPECT_EQ(p.TabCtrl()->TabCaption(0), "OUT2");
    EXPECT_EQ(p.GetWriteCmd(false), p.GetReadCmd());
    // A name that would end or join device commands is refused with a message.
    p.NameEdit()->setText("A,sysr");
    EXPECT_EQ(p.GetWriteCmd(false), p.GetReadCmd());
    ASSERT_EQ(f.host.Errors.size(), 1u);
    EXPECT_NE(f.host.Errors[0].Text.find("A,sysr"), std::string::npos);
    // Rename answers (tag 1) are taken and change nothing.
    EXPECT_TRUE(p.SetValueByHdl("OK", p.Handle, 1));
    EXPECT_EQ(p.ModuleCount(), 4);
}

TEST(MviPanDevice, SkippedKindsAndBadAnswers)
{
    struct TCase {
        const char* answer;
        std::vector<std::pair<std::string, int>> modules;  // name, DevNum (fixed modules follow)
    } cases[] = {
        // kind 15 is skipped; the next module keeps its own device position
        {"3\r\n10;15;12\r\nR1;X;A1", {{"R1", 0}, {"A1", 2}}},
        {"x\r\n10;11\r\nR1;B1", {}},                       // no number: count 0
        {"2\r\n10;11\r\nR1", {{"R1", 0}, {"", 1}}},        // short name list
        {"5\r\n11\r\nB1;B2", {{"B1", 0}}},                 // short kind list
        {"", {}},
        {"-3\r\n10\r\nR", {}},
    };
    for (const auto& c : cases) {
        TDeviceFixture f;
        TMviPanDevice& p = *f.p;
        EXPECT_TRUE(p.SetValueByHdl(c.answer, p.Handle, 0));
        if (c.modules.empty()) {
            EXPECT_EQ(p.ModuleCount(), 0) << c.answer;
            EXPECT_EQ(p.TabCtrl()->TabCount(), 0) << c.answer;
            continue;
        }
        ASSERT_EQ(p.ModuleCount(), static_cast<int>(c.modules.size()) + 2) << c.answer;
        for (size_t i = 0; i < c.modules.size(); ++i) {
            EXPECT_EQ(p.Module(static_cast<int>(i)).DevOld, c.modules[i].first) << c.answer;
            EXPECT_EQ(p.Module(static_cast<int>(i)).DevNum, c.modules[i].second) << c.answer;
        }
    }
    // Without a request sink the grids are built but not asked.
    TDeviceFixture f(false);
    f.p->SetValueByHdl(CDevAnswer, f.p->Handle, 0);
    EXPECT_EQ(f.p->ModuleCount(), 4);
    int beeps = 0;
    f.p->OnBeep = [&] { ++beeps; };
    ASSERT_EQ(f.p->PopUp()->actions().size(), 7);
    EXPECT_TRUE(f.p->PopUp()->actions()[3]->isSeparator());
    f.p->PopUp()->actions()[0]->trigger();
    EXPECT_EQ(beeps, 1);
}

TEST(MviPanDevice, Screenshot)
{
    TDeviceFixture f;
    TMviPanDevice& p = *f.p;
    p.resize(820, 380);
    p.show();
    p.SetValueByHdl(CDevAnswer, p.Handle, 0);
    TMviGridColsModel& ana = p.Module(1).Grid->Model();
    ana.SetValueByHdl("U1;U2;U3;I1;I2;I3;P;Q", ana.Handle, 0);
    ana.SetValueByHdl("1.5;1.5;1.5;0.2;0.2;0.2;1;1", ana.Handle, 1);
    ana.SetValueByHdl("V;V;V;A;A;A;W;var", ana.Handle, 3);
    p.TabCtrl()->SetTabIndex(1);
    p.NameEdit()->setText("AIN2");
    p.NameEdit()->textEdited("AIN2");
    p.ResizePanel();
    EXPECT_TRUE(test::SaveScreenshot(p, "panels_bus_modules"));
}
