// The one conversion between the core's UTF-8 std::string and the interface layer's QString.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace mv {

inline QString ToQ(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string FromQ(const QString& s) { return s.toUtf8().toStdString(); }

} // namespace mv
