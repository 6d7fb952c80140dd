// The import dialog's tree (pruning, the check rules, the service box, the network module) and
// the selection dialog's two variants.
#include "NovaParaChanged.h"
#include "NovaParaSelect.h"

#include "MvMsgDlgTypes.h"
#include "MvQtTestSupport.h"

#include <QCheckBox>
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
// with one value; a module with an empty group only.
struct ChangeTree {
    QTreeWidgetItem *appl, *grpA, *a, *b, *s, *grpB, *c, *net, *n;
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
        n = Item(Item(net, "N", 0), "ip: 10.0.0.1 [192.168.1.100]", 1);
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
        (c.ok ? dlg->btnOk : dlg->btnAbort)->click();
        EXPECT_EQ(sl, c.want);
    }
}
