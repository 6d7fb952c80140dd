// What the bus and program panels share: the host's file dialog and the style that the
// command-list and bus status panels take.
#pragma once

#include "MvEnumNames.h"
#include "MviPanel.h"

#include <functional>
#include <string>

class QPlainTextEdit;

namespace mv {

// The host's open or save dialog: the kinds offered, the kind preselected and a proposed name.
// An empty result cancels.
using TGetFileDialog =
    std::function<std::string(TSender sender, const TFileExtSet& kinds, TFileExt def, const std::string& name)>;

// The lines of a text, split at CR LF (a lone LF also ends a line); a last empty line dropped.
std::vector<std::string> PanelTextLines(std::string_view text);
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
