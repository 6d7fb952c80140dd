#include "MviPanBusCommon.h"

#include <QPlainTextEdit>

#include <fmt/format.h>

namespace mv {

std::vector<std::string> PanelTextLines(std::string_view text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view l = text.substr(start, end - start);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        out.emplace_back(l);
        start = end + 1;
    }
    return out;
}

void PanelLogLines(QPlainTextEdit& memo, const std::vector<std::string>& lines)
{
    for (const auto& l : lines) memo.appendPlainText(QString::fromStdString(l));
}

void TMviBusPanel::ApplyStyle(const TRect& Po, const std::string& caption, std::string& ident)
{
    setGeometry(Po.Left, Po.Top, Po.Right - Po.Left, Po.Bottom - Po.Top);
    SetCaption(caption);
    if (ident.empty()) ident = "DEFAULT";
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
