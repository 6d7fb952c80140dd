// The pictures of MorvaneLite, drawn for this program: the menu-bar image list by index and the
// named pictures "ok", "abort", "deviceimg", "background",
// "User_Edt" and "User_Del". A picture of the program's
// resources with the same name takes precedence.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

namespace mv {

QIcon MenuImage(int index);
QImage NamedImage(const QString& name);

} // namespace mv
