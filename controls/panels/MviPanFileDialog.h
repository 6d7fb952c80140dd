// The host's file dialog as every panel asks for it; light, so the grids that are no panels
// can name it without the panel base.
#pragma once

#include "MvEnumNames.h"
#include "SysFktsTypes.h"

#include <functional>
#include <string>

namespace mv {

// The host's open or save dialog: the kinds offered, the kind preselected and a proposed name;
// the chosen name, empty when cancelled.
using TGetFileDialog =
    std::function<std::string(TSender sender, const TFileExtSet& kinds, TFileExt def, const std::string& name)>;

} // namespace mv
