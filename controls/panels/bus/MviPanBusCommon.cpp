/*
 * Holds the set-up that the derived panels run on each style call, and their shared text helpers.
 */
#include "MviPanBusCommon.h"

#include <QPlainTextEdit>

#include <fmt/format.h>

namespace mv {

void PanelLogLines(QPlainTextEdit& memo, const std::vector<std::string>& lines)
{
    for (const auto& l : lines) memo.appendPlainText(QString::fromStdString(l));
}

void TMviBusPanel::ApplyStyle(const TRect& Po, const std::string& caption, std::string& ident)
{
    setGeometry(Po.Left, Po.Top, Po.Right - Po.Left, Po.Bottom - Po.Top);
    SetCaption(caption);
    if (ident.empty()) ident = "DEFAULT";
    // A later style call keeps the existing children. The ident is filled before this, as the hint
    // built last may show it.
    if (!FBuilt) {
        FBuilt = true;
        CreateItems();
    }
    setToolTip(QString::fromStdString(GeneHint()));
}

std::string TMviBusPanel::StyleHint(std::string_view className, const TCMDRec& cmd) const
{
    if (FDevelop) return fmt::format("{};{}", className, cmd.Ident);
    return cmd.CapHin.Hin;
}

} // namespace mv

#include "moc_MviPanBusCommon.cpp"
