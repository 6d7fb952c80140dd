#include "MviPanBusCommon.h"

#include <QPlainTextEdit>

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

} // namespace mv
