/*
 * Lets the user pick imported values in a tree of check boxes, where the check states themselves
 * are the result. SetCHangeRecords takes over the caller's items, prunes branches without values
 * and puts the rest into the tree, while FtvLst keeps the module items so that CHangeRecords can
 * hand them back. Each later change of a check state arrives through itemChanged in CheckChanged,
 * which carries it down to the enabled items and up through the parents. Disabled items below a
 * module are the service values; they follow chkService instead.
 */
#include "NovaParaChanged.h"

#include "MvMsgDlgTypes.h"
#include "MvQtText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <fmt/printf.h>

#include <functional>

namespace mv {

namespace mv_parachanged_detail {

// Compared as text with the CParaItemModuleRole data of a module item, so it has to match the ID
// character for character.
constexpr const char* SNetworkModule = "4261413829";

// Every enabled (or, with `disabled`, every disabled) item below `it` at any depth.
void ForBelow(QTreeWidgetItem* it, bool disabled, const std::function<void(QTreeWidgetItem*)>& f)
{
    for (int i = 0; i < it->childCount(); ++i) {
        QTreeWidgetItem* c = it->child(i);
        const bool enabled = c->flags() & Qt::ItemIsEnabled;
        if (enabled != disabled) f(c);
        // Descends whether or not f was called for c, so a disabled value below an enabled group
        // is still reached.
        ForBelow(c, disabled, f);
    }
}

} // namespace mv_parachanged_detail

using namespace mv_parachanged_detail;

TFrmParaChanged::TFrmParaChanged(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmParaChanged"));
    setWindowTitle(QStringLiteral("Import"));
    setWindowFlag(Qt::Tool);
    resize(622, 504);
    auto* v = new QVBoxLayout(this);
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("tnlTop"));
    top->setFixedHeight(120);
    auto* tl = new QVBoxLayout(top);
    ParaChangedDesc = new QLabel(top);
    ParaChangedDesc->setObjectName(QStringLiteral("ParaChangedDesc"));
    ParaChangedDesc->setWordWrap(true);
    ParaChangedDesc->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    tl->addWidget(ParaChangedDesc);
    v->addWidget(top);
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    v->addWidget(TreeView1, 1);
    auto* bot = new QWidget(this);
    bot->setObjectName(QStringLiteral("pnlBot"));
    bot->setFixedHeight(88);
    auto* bl = new QVBoxLayout(bot);
    chkService = new QCheckBox(QStringLiteral("Serviceparameter übertragen"), bot);
    chkService->setObjectName(QStringLiteral("chkService"));
    // Set before toggled is connected below, so chkServiceChange does not run during construction.
    chkService->setChecked(true);
    bl->addWidget(chkService);
    auto* g = new QGridLayout;
    btnAbort = new QPushButton(QStringLiteral("Abbrechen"), bot);
    btnAbort->setObjectName(QStringLiteral("btnAbort"));
    btnOK = new QPushButton(QStringLiteral("OK"), bot);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    g->addWidget(btnAbort, 0, 0);
    g->addWidget(btnOK, 0, 1);
    bl->addLayout(g);
    v->addWidget(bot);
    connect(btnAbort, &QPushButton::clicked, this, [this] { done(mrAbort); });
    connect(btnOK, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    // Fires for setCheckState calls from code as well as for clicks; SetCHangeRecords and
    // chkServiceChange rely on that to update the parents.
    connect(TreeView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* it, int) { CheckChanged(it); });
    connect(TreeView1, &QTreeWidget::itemClicked, this, [](QTreeWidgetItem* it, int) {
        if (IsStructure(it) && it->childCount() > 0) it->setExpanded(!it->isExpanded());
    });
    connect(chkService, &QCheckBox::toggled, this, [this](bool on) { chkServiceChange(on); });
}

// An item without tag data also reads as 0 and therefore counts as structure.
bool TFrmParaChanged::IsStructure(const QTreeWidgetItem* it) { return it->data(0, CParaItemTagRole).toLongLong() == 0; }

void TFrmParaChanged::SetImages(const QImage& ok, const QImage& abort)
{
    if (!ok.isNull()) btnOK->setIcon(QPixmap::fromImage(ok));
    if (!abort.isNull()) btnAbort->setIcon(QPixmap::fromImage(abort));
}

void TFrmParaChanged::SetIP(const std::string& ip)
{
    ParaChangedDesc->setText(ToQ(fmt::sprintf(
        "Wähle Sie die Parameter aus, die Sie in Ihre Parametrierung vom Gerät [%s] übernehmen wollen. Die "
        "Parameterwerte in Klammern entsprechen den aktuellen Werten aus dem MVI-KA nova und werden bei Auswahl "
        "mit den neuen Werten überschrieben.",
        ip)));
}

// True when the item stays; a structure item without values below it is freed.
bool TFrmParaChanged::Prune(QTreeWidgetItem* it)
{
    if (IsStructure(it)) {
        // Runs backwards because deleting a child takes it out of its parent and shifts the
        // indexes of those after it.
        for (int i = it->childCount() - 1; i >= 0; --i) {
            QTreeWidgetItem* c = it->child(i);
            if (!Prune(c)) delete c;
        }
        // Tested after the children are pruned, so a chain of nested groups without values
        // disappears from the bottom up.
        if (it->childCount() == 0) return false;
    }
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(0, Qt::Checked);
    return true;
}

void TFrmParaChanged::SetCHangeRecords(std::vector<QTreeWidgetItem*> items)
{
    TreeView1->setUpdatesEnabled(false);
    {
        const QSignalBlocker b(TreeView1);
        for (size_t i = items.size(); i-- > 0;)
            if (!Prune(items[i])) {
                delete items[i];
                items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
            }
        // From here the tree owns the items; FtvLst holds plain pointers to them in the caller's
        // order.
        FtvLst = std::move(items);
        for (QTreeWidgetItem* it : FtvLst) TreeView1->addTopLevelItem(it);
    }
    for (QTreeWidgetItem* it : FtvLst)
        if (it->data(0, CParaItemModuleRole).toString() == QLatin1String(SNetworkModule)) {
            // The signal blocker has ended by now, so this reaches CheckChanged, which unchecks
            // the enabled items below. The disabled ones are left out there and need the ForBelow
            // call that follows.
            it->setCheckState(0, Qt::Unchecked);
            // its service values too: a changed secret is taken over only when the user checks it
            ForBelow(it, true, [](QTreeWidgetItem* c) { c->setCheckState(0, Qt::Unchecked); });
        }
    TreeView1->setUpdatesEnabled(true);
}

void TFrmParaChanged::CheckChanged(QTreeWidgetItem* it)
{
    // The setCheckState calls below emit itemChanged again; the flag makes those nested calls
    // return at once.
    if (FInClick || !it) return;
    FInClick = true;
    const Qt::CheckState st = it->checkState(0);
    if (it->childCount() > 0) ForBelow(it, false, [st](QTreeWidgetItem* c) { c->setCheckState(0, st); });
    // Works from the nearest parent upwards, so each level reads states already updated. With
    // values A and B checked in a group, unchecking A leaves the group checked; unchecking B too
    // clears it, and the module as well if no other child of it is checked.
    for (QTreeWidgetItem* p = it->parent(); p; p = p->parent()) {
        bool any = false;
        for (int i = 0; i < p->childCount() && !any; ++i) any = p->child(i)->checkState(0) == Qt::Checked;
        p->setCheckState(0, any ? Qt::Checked : Qt::Unchecked);
    }
    FInClick = false;
}

void TFrmParaChanged::chkServiceChange(bool on)
{
    // Each change here passes through CheckChanged, so a group holding nothing but service values
    // loses its own check mark when they are switched off.
    for (QTreeWidgetItem* top : FtvLst)
        ForBelow(top, true, [on](QTreeWidgetItem* c) { c->setCheckState(0, on ? Qt::Checked : Qt::Unchecked); });
}

} // namespace mv

#include "moc_NovaParaChanged.cpp"
