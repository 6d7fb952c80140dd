#include "MvFixedMenu.h"

#include <QAction>
#include <QMenu>
#include <QVariant>

#include <algorithm>

namespace mv {

namespace {

constexpr const char* CMenuEntrySource = "mvMenuEntrySource";

void SyncMenuEntry(QAction* entry, const QAction* source, const QString& whyNot)
{
    entry->setText(source->text());
    entry->setIcon(source->icon());
    entry->setCheckable(source->isCheckable());
    entry->setChecked(source->isChecked());
    entry->setEnabled(source->isVisible() && source->isEnabled());
    const QString own = source->property(CMenuWhyNotProperty).toString();
    // A hidden source shows its own reason, else the menu's; a visible one keeps its normal
    // tooltip even when disabled.
    entry->setToolTip(source->isVisible() ? source->toolTip() : own.isEmpty() ? whyNot : own);
}

void KeepMenuEntriesIn(QMenu* menu, std::initializer_list<QAction*> varying, const QString& whyNot)
{
    // actions() returns a copy of the list, so the loop may insert and remove entries.
    for (QAction* a : menu->actions()) {
        if (QMenu* sub = a->menu()) {
            KeepMenuEntriesIn(sub, varying, whyNot);
            continue;
        }
        if (std::find(varying.begin(), varying.end(), a) == varying.end()) continue;
        auto* entry = new QAction(menu);
        entry->setProperty(CMenuEntrySource, QVariant::fromValue(static_cast<QObject*>(a)));
        SyncMenuEntry(entry, a, whyNot);
        // With the entry as context the connection ends when the entry is deleted.
        QObject::connect(a, &QAction::changed, entry, [entry, a, whyNot] { SyncMenuEntry(entry, a, whyNot); });
        QObject::connect(entry, &QAction::triggered, a, [a] { a->trigger(); });
        // Inserted before the source is taken out, which marks the place.
        menu->insertAction(a, entry);
        menu->removeAction(a);
    }
}

} // namespace

void KeepMenuEntries(QMenu* menu, std::initializer_list<QAction*> varying, const QString& whyNot)
{
    if (menu) KeepMenuEntriesIn(menu, varying, whyNot);
}

QAction* MenuEntryAction(QAction* entry)
{
    if (!entry) return nullptr;
    auto* source = qobject_cast<QAction*>(entry->property(CMenuEntrySource).value<QObject*>());
    return source ? source : entry;
}

} // namespace mv
