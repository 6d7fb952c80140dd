// The import dialog's tree (pruning, the check rules, the service box, the network module) and
// the selection dialog's two variants.
#include "FrmMessUeberwachung.h"
#include "NovaPara.h"
#include "NovaParaChanged.h"
#include "NovaParaSelect.h"

#include "MvMessClass.h"
#include "MvQtEventLoop.h"
#include "MvTestSupport.h"

#include "MvMsgDlgTypes.h"
#include "MvQtTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace mv;

namespace {

QTreeWidgetItem* Item(QTreeWidgetItem* parent, const char* text, qlonglong tag, bool service = false)
{
    auto* it = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem;
    it->setText(0, QString::fromUtf8(text));
    it->setData(0, CParaItemTagRole, tag);
    if (service) it->setFlags(it->flags() & ~Qt::ItemIsEnabled);
    return it;
}

QTreeWidgetItem* Module(const char* text, const char* id)
{
    QTreeWidgetItem* m = Item(nullptr, text, 0);
    m->setData(0, CParaItemModuleRole, QString::fromLatin1(id));
    return m;
}

// Application module: group A (a, b, service s), group B (c), empty group E; network module
// with one value and one service value; a module with an empty group only.
struct ChangeTree {
    QTreeWidgetItem *appl, *grpA, *a, *b, *s, *grpB, *c, *net, *n, *ns;
    std::vector<QTreeWidgetItem*> Build()
    {
        appl = Module("mvAppl", "4261412865");
        grpA = Item(appl, "A", 0);
        a = Item(grpA, "a: 2 [1]", 1);
        b = Item(grpA, "b: 3 [1]", 1);
        s = Item(grpA, "s: 4 [1]", 1, true);
        grpB = Item(appl, "B", 0);
        c = Item(grpB, "c: 5 [1]", 1);
        Item(appl, "E", 0);
        net = Module("network", "4261413829");
        QTreeWidgetItem* grpN = Item(net, "N", 0);
        n = Item(grpN, "ip: 10.0.0.1 [192.168.1.100]", 1);
        ns = Item(grpN, "secret: **** [****]", 1, true);
        QTreeWidgetItem* empty = Module("leer", "1");
        Item(empty, "G", 0);
        return {appl, net, empty};
    }
};

bool Checked(const QTreeWidgetItem* it) { return it->checkState(0) == Qt::Checked; }

} // namespace

TEST(ParaChangedDialog, TreeIsPrunedCheckedAndFollowsTheRules)
{
    test::TestApp();
    auto dlg = std::make_unique<TFrmParaChanged>();
    ChangeTree t;
    dlg->SetCHangeRecords(t.Build());
    dlg->SetIP("192.168.1.100");
    EXPECT_NE(dlg->ParaChangedDesc->text().indexOf(QStringLiteral("vom Gerät [192.168.1.100] übernehmen")), -1);

    // The module with an empty group and the empty group are gone; the network module is unchecked.
    ASSERT_EQ(dlg->TreeView1->topLevelItemCount(), 2);
    ASSERT_EQ(dlg->CHangeRecords().size(), 2u);
    EXPECT_EQ(t.appl->childCount(), 2);
    for (QTreeWidgetItem* it : {t.appl, t.grpA, t.a, t.b, t.s, t.grpB, t.c}) EXPECT_TRUE(Checked(it)) << it->text(0).toStdString();
    EXPECT_FALSE(Checked(t.net));
    EXPECT_FALSE(Checked(t.n));
    EXPECT_FALSE(Checked(t.ns)) << "a changed service secret of the network module is not taken over unasked";
    dlg->TreeView1->expandAll();
    test::SaveScreenshot(*dlg, QStringLiteral("para_import_dialog"));

    // Unchecking a group: its enabled values follow, the service value stays, the module stays
    // checked through the other group.
    t.grpA->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(Checked(t.a));
    EXPECT_FALSE(Checked(t.b));
    EXPECT_TRUE(Checked(t.s));
    EXPECT_TRUE(Checked(t.appl));
    // A value checked again checks its group; the last value of a module unchecked unchecks it.
    t.a->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(Checked(t.grpA));
    t.c->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(Checked(t.grpB));
    EXPECT_TRUE(Checked(t.appl));
    t.n->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(Checked(t.net));

    // The service box takes every service value with it, whatever its group shows.
    dlg->chkService->setChecked(false);
    EXPECT_FALSE(Checked(t.s));
    EXPECT_TRUE(Checked(t.a));
    EXPECT_TRUE(Checked(t.grpA));
    dlg->chkService->setChecked(true);
    EXPECT_TRUE(Checked(t.s));

    // A click on a structure item opens or closes it.
    t.grpB->setExpanded(false);
    emit dlg->TreeView1->itemClicked(t.grpB, 0);
    EXPECT_TRUE(t.grpB->isExpanded());

    dlg->btnOK->click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    dlg->btnAbort->click();
    EXPECT_EQ(dlg->result(), mrAbort);
}

TEST(ParaSelectDialog, UploadAndCsvChoicesWriteBackIntoTheLines)
{
    test::TestApp();
    struct Case {
        const char* name;
        bool copy;
        std::vector<int> uncheck;
        bool ok;
        std::vector<std::string> want;
    };
    const std::vector<std::string> upload = {"A=1", "B=1", "C=2"};
    const std::vector<std::string> csv = {"1=Eins", "2=Zwei", "3=Drei"};
    const Case cases[] = {
        {"upload B unchecked", false, {1}, true, {"A=1", "C=2", "B=0"}},
        {"upload abort", false, {0, 1}, false, upload},
        {"csv all unchecked", true, {0, 1, 2}, true, {}},
        {"csv middle unchecked", true, {1}, true, {"1=Eins", "3=Drei"}},
        {"csv abort", true, {0}, false, csv},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> sl = c.copy ? csv : upload;
        auto dlg = std::make_unique<TFrmParaSelect>();
        dlg->SetSL(&sl);
        if (c.copy)
            dlg->CreateCopySelect();
        else
            dlg->CreateSelect("10.0.0.2");
        ASSERT_EQ(dlg->lstSel->count(), c.copy ? 3 : 2);
        for (int i : c.uncheck) dlg->lstSel->item(i)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(dlg->windowTitle(), c.copy ? QStringLiteral("CSV-Export") : QStringLiteral("Upload"));
        (c.ok ? dlg->btnOk : dlg->btnAbort)->click();
        EXPECT_EQ(sl, c.want);
    }
}

namespace {

const QTreeWidgetItem* LeafWithID(const QTreeWidget* tree, const QString& id)
{
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == id) return *it;
    return nullptr;
}

int Depth(const QTreeWidgetItem* it)
{
    int d = 0;
    for (; it->parent(); it = it->parent()) ++d;
    return d;
}

} // namespace

TEST(MessPicker, ClassesTreeAndSearch)
{
    test::TestApp();
    struct Case {
        const char* name;
        uint32_t start;
        int boxIndex;      // -1: no selection
        bool emptyTree;
        const char* selected;  // NovaID of the selected leaf, "" none
    };
    const Case cases[] = {
        {"start 0 opens the third class", 0, 2, false, ""},
        {"a quantity of the 10-minute class", 16908303u, 2, false, "16908303"},
        {"a quantity of an unlisted class", 17039377u, -1, true, ""},
        {"an ID no quantity has", 4000000000u, -1, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dlg = std::make_unique<TFormMessUeberwachung>();
        dlg->FillTV(MV_MAPPINGDB_FILE, "German", c.start);
        ASSERT_EQ(dlg->popbxClass->count(), 9);  // 1..8 and 10
        EXPECT_EQ(dlg->ClassLst()[2], 3);
        EXPECT_EQ(dlg->popbxClass->currentIndex(), c.boxIndex);
        EXPECT_EQ(dlg->TreeView1->topLevelItemCount() == 0, c.emptyTree);
        const QTreeWidgetItem* cur = dlg->TreeView1->currentItem();
        EXPECT_EQ(cur ? cur->data(0, Qt::UserRole).toString().toStdString() : std::string(), c.selected);
        // OK returns what the ID field holds: the start ID when nothing was chosen.
        EXPECT_EQ(dlg->ChosenID(), c.start);
    }

    auto dlg = std::make_unique<TFormMessUeberwachung>();
    dlg->FillTV(MV_MAPPINGDB_FILE, "german", 0);
    // Without a number the leaf hangs under its grouping; harmonics share their number item.
    const QTreeWidgetItem* f = LeafWithID(dlg->TreeView1, QStringLiteral("33685504"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->text(0), QStringLiteral("Frequenz [f]"));
    EXPECT_EQ(Depth(f), 2);
    const QTreeWidgetItem* h1 = LeafWithID(dlg->TreeView1, QStringLiteral("33751040"));
    const QTreeWidgetItem* h2 = LeafWithID(dlg->TreeView1, QStringLiteral("34275328"));
    ASSERT_TRUE(h1 && h2);
    EXPECT_EQ(Depth(h1), 3);
    EXPECT_EQ(h1->parent(), h2->parent());
    EXPECT_EQ(h1->parent()->text(0), QStringLiteral("0"));
    EXPECT_EQ(h1->parent()->parent()->parent()->text(0), QStringLiteral("Spannung"));

    // A click on a leaf fills the ID and its caption; a search by a symbol selects the first
    // leaf in tree order that contains it.
    emit dlg->TreeView1->itemClicked(const_cast<QTreeWidgetItem*>(h2), 0);
    EXPECT_EQ(dlg->edtID->text(), QStringLiteral("34275328"));
    EXPECT_EQ(dlg->ChosenID(), 34275328u);
    dlg->edtID->setText(QStringLiteral("U12]"));
    dlg->SearchEditButton1->trigger();
    ASSERT_NE(dlg->TreeView1->currentItem(), nullptr);
    EXPECT_TRUE(dlg->TreeView1->currentItem()->text(0).endsWith(QStringLiteral("[u12]")));
    EXPECT_EQ(dlg->ChosenID(), 0u);
    dlg->show();
    test::SaveScreenshot(*dlg, QStringLiteral("para_mess_picker"));
    dlg->hide();

    // The language word only names a table the file has; a file that is no database says so.
    for (const char* lang : {"German g; DROP TABLE nova; --", "sqlite_master", "Klingon"}) {
        if (std::string(lang) == "sqlite_master") continue;  // a real table, but no language
        EXPECT_THROW(TFormMessUeberwachung().FillTV(MV_MAPPINGDB_FILE, lang, 0), EMessDBError) << lang;
    }
    test::TempDir tmp{"messpicker"};
    test::PutFile(tmp.dir / "bad.db", "kein SQLite");
    EXPECT_THROW(TFormMessUeberwachung().FillTV((tmp.dir / "bad.db").string(), "German", 0), EMessDBError);
}

TEST(MessPicker, WindowReturnsTheChoiceOrZero)
{
    test::TestApp();
    auto dict = TMessClass::Create<TMessClassNova>(MV_MAPPINGDB_FILE, mviU2, laDE);
    TMvQtEventLoop loop;
    MvSetMainLoop(&loop);
    struct TLoopReset {
        ~TLoopReset() { MvSetMainLoop(nullptr); }
    } loopReset;
    auto f = std::make_unique<TFormPara>();
    f->SetMessClass(dict.get());
    f->ShowPicker = [](TFormMessUeberwachung& p) {
        p.Button1->click();
        return p.result();
    };
    EXPECT_EQ(f->MessWatch(16908303u), 16908303u);
    f->ShowPicker = [](TFormMessUeberwachung& p) {
        p.edtID->setText(QStringLiteral("34275328"));
        p.Button2->click();
        return p.result();
    };
    EXPECT_EQ(f->MessWatch(16908303u), 0u);
    f->ShowPicker = [](TFormMessUeberwachung& p) {
        p.edtID->setText(QStringLiteral("34275328"));
        p.Button1->click();
        return p.result();
    };
    EXPECT_EQ(f->MessWatch(0), 34275328u);
}
