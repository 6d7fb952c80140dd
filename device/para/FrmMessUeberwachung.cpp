/*
 * Lets the user pick a measurement ID from an SQLite file, shown as a tree for one data class at a
 * time. FillTV must come first: it opens the file, finds the language table and loads the classes
 * and group names. Then a change in the class box, or Search with an ID, leads to BuildTree, which
 * refills the tree. A click on a leaf puts its ID into the edit field, from which ChosenID reads
 * the result.
 */
#include "FrmMessUeberwachung.h"

#include "MvMessClass.h"
#include "MvQtText.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/printf.h>
#include <sqlite3.h>

#include <functional>
#include <unordered_map>

namespace mv {

namespace mv_messueberwachung_detail {

constexpr int CNovaIDRole = 0x0100;  // Qt::UserRole: the leaf's device ID text

// A table name cannot be bound as an SQL parameter, so it is quoted instead, with inner quotes
// doubled: a"b becomes "a""b".
std::string QuoteIdent(const std::string& name)
{
    std::string q = "\"";
    for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

void ToggleOnClick(QTreeWidgetItem* it)
{
    if (it->childCount() > 0) it->setExpanded(!it->isExpanded());
}

} // namespace mv_messueberwachung_detail

using namespace mv_messueberwachung_detail;

TFormMessUeberwachung::TFormMessUeberwachung(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FormMessUeberwachung"));
    setWindowTitle(QStringLiteral("MessValSetup"));
    resize(640, 480);
    auto* v = new QVBoxLayout(this);
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("Layout2"));
    top->setFixedHeight(50);
    auto* tl = new QHBoxLayout(top);
    popbxClass = new QComboBox(top);
    popbxClass->setObjectName(QStringLiteral("popbxClass"));
    tl->addWidget(popbxClass, 1);
    v->addWidget(top);
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    v->addWidget(TreeView1, 1);
    auto* bot = new QWidget(this);
    bot->setObjectName(QStringLiteral("Layout1"));
    bot->setFixedHeight(50);
    auto* bl = new QHBoxLayout(bot);
    edtID = new QLineEdit(bot);
    edtID->setObjectName(QStringLiteral("edtID"));
    edtID->setFixedWidth(160);
    SearchEditButton1 = edtID->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    SearchEditButton1->setObjectName(QStringLiteral("SearchEditButton1"));
    bl->addWidget(edtID);
    txtID = new QLabel(bot);
    txtID->setObjectName(QStringLiteral("txtID"));
    bl->addWidget(txtID, 1);
    Button1 = new QPushButton(QStringLiteral("OK"), bot);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("Abbruch"), bot);
    Button2->setObjectName(QStringLiteral("Button2"));
    bl->addWidget(Button1);
    bl->addWidget(Button2);
    v->addWidget(bot);
    // OK closes without checking the field; the caller learns from ChosenID whether it holds an
    // ID.
    connect(Button1, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    // 3 is neither Accepted (1) nor Rejected (0), which Escape gives, so only a comparison with
    // Accepted tells whether OK was pressed.
    connect(Button2, &QPushButton::clicked, this, [this] { done(3); });  // modal result Abort
    connect(SearchEditButton1, &QAction::triggered, this, [this] { Search(); });
    // The signal also fires when code changes the index, which is why FillTV and Search block it
    // around some of their changes.
    connect(popbxClass, &QComboBox::currentIndexChanged, this, [this](int) { ClassChange(); });
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it, int) {
        // Only leaves carry this data; on the nodes above them it is invalid, and a click opens or
        // closes them instead.
        const QVariant id = it->data(0, CNovaIDRole);
        if (!id.isValid()) {
            ToggleOnClick(it);
            return;
        }
        edtID->setText(id.toString());
        txtID->setText(it->text(0));
    });
}

TFormMessUeberwachung::~TFormMessUeberwachung()
{
    if (FDB) sqlite3_close_v2(FDB);
}

// 0 stands for "no ID": an empty field, letters, "-1" and 4294967296, one above the 32-bit range,
// all give 0. Search relies on this to tell an ID from a search text.
uint32_t TFormMessUeberwachung::ChosenID() const
{
    bool ok = false;
    const uint32_t v = edtID->text().trimmed().toUInt(&ok);
    return ok ? v : 0;
}

void TFormMessUeberwachung::FillTV(const std::string& dbfn, const std::string& langTable, uint32_t startID)
{
    TreeView1->clear();
    FClassLst.clear();
    FGrpText.clear();
    if (FDB) sqlite3_close_v2(FDB);
    FDB = nullptr;
    const int rc = sqlite3_open_v2(MessDBReadOnlyUri(dbfn).c_str(), &FDB, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails. It holds the message, which is
        // copied before the handle is closed; closing a null handle does nothing.
        const std::string msg = FDB ? sqlite3_errmsg(FDB) : sqlite3_errstr(rc);
        sqlite3_close_v2(FDB);
        FDB = nullptr;
        throw EMessDBError(fmt::format("{}: {}", dbfn, msg));
    }
    TMessQuery q(FDB);
    // The language word names a table: only a table the file has, quoted.
    std::string table;
    q.Open("SELECT name FROM sqlite_master WHERE type = 'table'");
    while (q.Next())
        if (table.empty() && QString::compare(ToQ(q.Str("name")), ToQ(langTable), Qt::CaseInsensitive) == 0)
            table = q.Str("name");
    q.Close();
    if (table.empty()) throw EMessDBError(fmt::format("{}: no language table {}", dbfn, langTable));
    FLangTable = QuoteIdent(table);

    {
        // The first item added to an empty box becomes current and would signal. Blocking that and
        // ending at -1 leaves the box unselected, so the choice at the end of FillTV counts as a
        // change.
        const QSignalBlocker b(popbxClass);
        popbxClass->clear();
        q.Open("SELECT s.DATACLASS, dc.NAME FROM nova s INNER JOIN data_class dc ON s.DATACLASS = dc.ID "
               "WHERE s.DATACLASS NOT NULL AND s.DATACLASS > 0 AND s.DATATYPE = 'float32' "
               "AND (s.DATACLASS < 9 OR s.DATACLASS = 10) GROUP BY s.DATACLASS ORDER BY s.DATACLASS");
        while (q.Next()) {
            popbxClass->addItem(ToQ(q.Str("NAME")));
            // Filled in step with the box, so that an index in the box is also the index of its
            // class here.
            FClassLst.push_back(static_cast<int>(q.Int("DATACLASS")));
        }
        q.Close();
        popbxClass->setCurrentIndex(-1);
    }
    // Maps each group's short name to its text in the chosen language. The inner joins leave out
    // groups without such a text, and BuildTree then shows the short name.
    q.Open(fmt::format("SELECT grp.Grouping, grp.MainGroup, g.text FROM mv_grouping grp "
                       "INNER JOIN \"MAIN\" m ON m.short = grp.Grouping INNER JOIN {} g ON m.id = g.id "
                       "INNER JOIN \"MAIN\" m2 ON m2.short = grp.MainGroup "
                       "WHERE m.grouping = 'mv_grouping' AND m2.Number NOT NULL AND m.Number NOT NULL "
                       "ORDER BY m2.Number",
                       FLangTable));
    while (q.Next()) FGrpText[q.Str("Grouping")] = q.Str("text");
    q.Close();

    if (startID != 0) {
        // Search reads the ID from the field, so it is written there first.
        edtID->setText(QString::number(startID));
        Search();
    } else if (popbxClass->count() > 2) {
        // This change signals and so builds the tree through ClassChange. With fewer than three
        // classes nothing is selected and the tree stays empty.
        popbxClass->setCurrentIndex(2);
    }
}

void TFormMessUeberwachung::ClassChange()
{
    const int i = popbxClass->currentIndex();
    if (i < 0 || i >= static_cast<int>(FClassLst.size())) return;
    BuildTree(FClassLst[static_cast<size_t>(i)], std::string());
}

// Builds up to four levels: main group, group, number and leaf. If selectID is given, the first
// leaf with that ID is selected at the end.
void TFormMessUeberwachung::BuildTree(int dataClass, const std::string& selectID)
{
    if (!FDB) return;
    TMessQuery q(FDB);
    // The language table is joined twice, for the leaf's text and for the main group's. It is
    // already quoted and the class is an int, so both can be formatted into the statement.
    q.Open(fmt::format(
        "SELECT s.ID, s.NovaID, lang.text, lang.short, m.grouping, grp.MainGroup, m.number, maingrp.text AS mngrp "
        "FROM nova s INNER JOIN {0} lang ON s.ID = lang.ID INNER JOIN {0} maingrp ON grp.MainGroup = maingrp.short "
        "INNER JOIN mv_grouping grp ON grp.grouping = m.grouping INNER JOIN \"MAIN\" m ON s.ID = m.ID "
        "INNER JOIN \"MAIN\" m2 ON m2.short = grp.MainGroup INNER JOIN German g2 ON m2.id = g2.id "
        "WHERE s.DATATYPE = 'float32' AND m.grouping <> '' AND m2.number NOT NULL AND s.DATACLASS = {1} "
        "ORDER BY m2.number, m.number",
        FLangTable, dataClass));
    TreeView1->setUpdatesEnabled(false);
    TreeView1->clear();
    // Holds the inner nodes by path: for main group A, group B and number 3 the keys are "A_B_3",
    // "A_B" and "A".
    std::unordered_map<std::string, QTreeWidgetItem*> items;
    QTreeWidgetItem* found = nullptr;
    while (q.Next()) {
        const std::string m = q.Str("mngrp"), g = q.Str("grouping"), n = q.Str("number");
        const std::string novaID = q.Str("NovaID");
        auto* leaf = new QTreeWidgetItem;
        leaf->setText(0, ToQ(fmt::sprintf("%s [%s]", q.Str("text"), q.Str("short"))));
        leaf->setData(0, CNovaIDRole, ToQ(novaID));
        if (!selectID.empty() && !found &&
            QString::compare(ToQ(novaID), ToQ(selectID), Qt::CaseInsensitive) == 0)
            found = leaf;
        // Each row is built from the leaf upwards and stops at the first node that exists. After a
        // row A, B, 3, a second one adds only its leaf, while A, B, 4 adds a number node under
        // "A_B".
        QTreeWidgetItem* below = leaf;
        // A row without a number hangs directly under its group.
        if (!n.empty()) {
            const std::string key = fmt::sprintf("%s_%s_%s", m, g, n);
            if (auto it = items.find(key); it != items.end()) {
                it->second->addChild(leaf);
                continue;
            }
            auto* num = new QTreeWidgetItem;
            num->setText(0, ToQ(n));
            num->addChild(leaf);
            items[key] = num;
            below = num;
        }
        const std::string gkey = fmt::sprintf("%s_%s", m, g);
        if (auto it = items.find(gkey); it != items.end()) {
            it->second->addChild(below);
            continue;
        }
        auto* grp = new QTreeWidgetItem;
        const auto t = FGrpText.find(g);
        grp->setText(0, ToQ(t != FGrpText.end() ? t->second : g));
        grp->addChild(below);
        items[gkey] = grp;
        if (auto it = items.find(m); it != items.end()) {
            it->second->addChild(grp);
            continue;
        }
        auto* main = new QTreeWidgetItem;
        main->setText(0, ToQ(m));
        main->addChild(grp);
        items[m] = main;
        TreeView1->addTopLevelItem(main);
    }
    q.Close();
    TreeView1->setUpdatesEnabled(true);
    // Selected only now, when the leaf is attached to the tree. This does not emit itemClicked, so
    // the edit field keeps its text.
    if (found) {
        TreeView1->setCurrentItem(found);
        TreeView1->scrollToItem(found);
    }
}

// A number in the field is looked up in the database, and its class is loaded if the box lists it.
// Any other text is searched only in the tree now shown.
void TFormMessUeberwachung::Search()
{
    const uint32_t id = ChosenID();
    if (id != 0) {
        if (!FDB) return;
        TMessQuery q(FDB);
        q.Open(fmt::sprintf("SELECT dataclass FROM nova WHERE NovaID = %u", id));
        if (!q.Next()) return;
        const int cls = static_cast<int>(q.Int("dataclass"));
        q.Close();
        int index = -1;
        for (size_t i = 0; i < FClassLst.size() && index < 0; ++i)
            if (FClassLst[i] == cls) index = static_cast<int>(i);
        {
            // Without the block ClassChange would build the tree as well, and without the ID to
            // select.
            const QSignalBlocker b(popbxClass);
            popbxClass->setCurrentIndex(index);
        }
        // A class that the box does not list leaves the box unselected and the old tree in place.
        if (index >= 0) BuildTree(cls, std::to_string(id));
        return;
    }
    const QString text = edtID->text();
    if (text.isEmpty()) return;
    // Goes depth first and compares leaves only, so the topmost hit wins. A leaf reads "text
    // [short]", so either part can match. The lambda calls itself, which is why it is held in a
    // std::function.
    std::function<QTreeWidgetItem*(QTreeWidgetItem*)> firstLeaf = [&](QTreeWidgetItem* it) -> QTreeWidgetItem* {
        if (it->childCount() == 0) return it->text(0).contains(text, Qt::CaseInsensitive) ? it : nullptr;
        for (int i = 0; i < it->childCount(); ++i)
            if (QTreeWidgetItem* hit = firstLeaf(it->child(i))) return hit;
        return nullptr;
    };
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* hit = firstLeaf(TreeView1->topLevelItem(i))) {
            // Collapsing comes first, because scrollToItem then opens just the parents of the hit.
            TreeView1->collapseAll();
            TreeView1->setCurrentItem(hit);
            TreeView1->scrollToItem(hit);
            return;
        }
}

} // namespace mv

#include "moc_FrmMessUeberwachung.cpp"
