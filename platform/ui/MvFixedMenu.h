// Fixed entries for a pop-up menu whose actions come and go with what is selected: every entry
// keeps its place, and one that does not apply now is greyed instead of missing, so that the same
// place is always the same entry.
#pragma once

#include <QString>

#include <initializer_list>

class QAction;
class QMenu;

namespace mv {

// The greyed entry's tooltip in the menus of a tree's selection.
inline constexpr const char* STreeSelectionNotFit = "Passt nicht zur Auswahl im Baum";

// An action may carry its own reason for the greyed stand-in in this property (a text), in place
// of the menu's general one.
inline constexpr const char* CMenuWhyNotProperty = "mvWhyNot";

// `varying` (actions of `menu` or of its sub-menus) are shown by stand-ins that stay visible, are
// enabled only while their action is visible and enabled, and trigger it. The actions keep their own
// state, which other menus and bars share. `whyNot` is the greyed stand-in's tooltip.
void KeepMenuEntries(QMenu* menu, std::initializer_list<QAction*> varying, const QString& whyNot);
// The action a menu entry stands for (the entry itself when it is no stand-in).
QAction* MenuEntryAction(QAction* entry);

} // namespace mv
