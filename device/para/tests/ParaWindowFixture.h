// The parameter window against the simulator: the fixture the window's test programs share.
#pragma once

#include "NovaPara.h"

#include "DevSim.h"
#include "MvMessClass.h"
#include "MvQtEventLoop.h"
#include "MvQtTestSupport.h"
#include "MvTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace mv::paratest {

namespace fs = std::filesystem;

// Texts of the message boxes open now (waiting for the first when one is expected); the boxes
// are closed.
inline std::vector<std::string> TakeBoxes(bool expect = true)
{
    auto any = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w)) return true;
        return false;
    };
    // A timeout is not reported here; the list then comes back empty and the caller's check fails.
    if (expect) (void)QTest::qWaitFor(any, 2000);
    test::SettleWindows(10);
    std::vector<std::string> texts;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w)) {
            texts.push_back(b->text().toStdString());
            // Deleted at once, so that the next call cannot find it again. The loop walks its own
            // copy of the widget list; the box must live on the heap.
            delete b;
        }
    return texts;
}

inline bool Contains(const std::vector<std::string>& v, const std::string& needle)
{
    for (const auto& s : v)
        if (s.find(needle) != std::string::npos) return true;
    return false;
}

// The simulated device lives in a folder of its own, so it outlasts the simulator: a test that
// resets `f` and `sim` and calls Open again reads back what was sent. The log is not cleared by
// that.
struct ParaWindow : ::testing::Test {
    std::unique_ptr<TMvQtEventLoop> loop;
    test::TempDir tmp{"novapara"};
    std::vector<std::string> log;
    std::unique_ptr<devsim::TDevSim> sim;
    std::unique_ptr<TMessClassNova> dict;
    std::unique_ptr<TFormPara> f;

    fs::path Device() const { return tmp.dir / "device"; }

    void SetUp() override
    {
        test::TestApp();
        // The expected texts have a decimal comma, such as "2,5"; the document keeps a point.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        loop = std::make_unique<TMvQtEventLoop>();
        MvSetMainLoop(loop.get());
        fs::create_directories(Device());
        // The simulator is not started yet, so a test can still add files to the device's folder
        // before Open.
        test::PutFile(Device() / "setup.xml", devsim::DemoSetupXml());
        dict = TMessClass::Create<TMessClassNova>(MV_MAPPINGDB_FILE, mviU2, laDE);
    }
    void TearDown() override
    {
        TakeBoxes(false);
        // The window goes before the simulator it is connected to, and the main loop is unset
        // before the object behind the pointer is destroyed.
        f.reset();
        sim.reset();
        MvSetMainLoop(nullptr);
        loop.reset();
        QLocale::setDefault(QLocale::c());
    }

    void Open(int level = 0)
    {
        devsim::TDevSimConfig cfg;
        cfg.Folder = Device().string();
        sim = std::make_unique<devsim::TDevSim>(cfg);
        std::string err;
        // A failed ASSERT leaves only this helper; the test that called it runs on.
        ASSERT_TRUE(sim->Start(err)) << err;
        OpenWindow(level);
    }
    // A window anew on the simulator that runs.
    void OpenWindow(int level = 0)
    {
        f = std::make_unique<TFormPara>();
        // Set before the connection is made, so that its messages are logged too.
        f->OnLogCallBack = [this](TSender, const std::string& s) { log.push_back(s); };
        f->SetMessClass(dict.get());
        f->SetNewVisibility(level);
        f->SetComUnit(false, false, ipverV4);
        f->FComUnit->DataDir = tmp.s() + "pc/";
        f->FComUnit->TmpDir = tmp.s() + "tmp/";
        fs::create_directories(tmp.dir / "tmp");
        ASSERT_TRUE(f->SetTCPCommUnit("127.0.0.1", sim->Port(), false, true, true, true, false, 0));
        // The set arrives through the event loop; before this the document is empty and the pages
        // have nothing to show.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f->Fxf().Empty(); }, 10000));
        f->show();
        f->setWindowState(Qt::WindowNoState);
        f->resize(1360, 760);
        test::SettleWindows(20);
    }

    // Null for an unknown name or another widget type. Text and Enter use the result unchecked, so
    // their name must be that of an existing QLineEdit.
    template <class T> T* W(const char* name) const { return f->findChild<T*>(QString::fromLatin1(name)); }
    std::string Text(const char* name) const { return W<QLineEdit>(name)->text().toStdString(); }
    void Enter(const char* name, const char* text)
    {
        // Typed, so that the other controls of the ID follow as the user types.
        QLineEdit* e = W<QLineEdit>(name);
        e->selectAll();
        QTest::keyClicks(e, QString::fromUtf8(text));
        QTest::keyClick(e, Qt::Key_Return);
    }
    // Reads the document the window holds, in its own units, not the device's file: 2,5 A of 5 A
    // is "50" here.
    std::string DocValue(uint32_t id) { return GetNodeValue(FirstDescendant(f->Fxf().Find(id), "value")); }
    bool Logged(const std::string& needle) const
    {
        for (const auto& l : log)
            if (l.find(needle) != std::string::npos) return true;
        return false;
    }
    int LoggedCount(const std::string& needle) const
    {
        int n = 0;
        // Counts lines, not occurrences: a line that has the text twice adds one.
        for (const auto& l : log) n += l.find(needle) != std::string::npos;
        return n;
    }
    void Shot(const char* name) { test::SaveScreenshot(*f, QString::fromLatin1(name)); }
    TXMLTreeViewItem* TreeItem(const std::string& text) const
    {
        // Visits collapsed branches too and returns the first match. The pointer dies when the
        // tree is rebuilt, for instance by a send, so look the item up again.
        for (QTreeWidgetItemIterator it(f->TreeViewOpti); *it; ++it)
            if ((*it)->text(0).toStdString() == text) return dynamic_cast<TXMLTreeViewItem*>(*it);
        return nullptr;
    }
    // Sends and waits for the device's answer.
    void Send()
    {
        f->actSend->trigger();
        // Matches success and refusal alike, so the test checks "succ True" or "succ False"
        // itself. A line left from an earlier send would end the wait at once: clear `log` before
        // sending again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Logged("Para: Upload Done"); }, 10000));
        test::SettleWindows(50);
    }
};

} // namespace mv::paratest
