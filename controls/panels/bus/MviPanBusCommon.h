// What the bus and program panels share: the log memo's lines and the style that the
// command-list and bus status panels take.
#pragma once

#include "MvEnumNames.h"
#include "MviPanel.h"

#include <functional>
#include <string>

class QPlainTextEdit;

namespace mv {

// Appends lines to a log memo.
void PanelLogLines(QPlainTextEdit& memo, const std::vector<std::string>& lines);

// The base of the bus and program panels: the set-up every style call shares.
class TMviBusPanel : public TMviPanel {
    Q_OBJECT
public:
    using TMviPanel::TMviPanel;

protected:
    // Bounds from the style, caption, an empty ident made "DEFAULT", the children (once), the hint.
    void ApplyStyle(const TRect& Po, const std::string& caption, std::string& ident);
    // The class name and ident in developer mode, else the style's hint.
    std::string StyleHint(std::string_view className, const TCMDRec& cmd) const;
    bool FBuilt = false;
};

} // namespace mv
