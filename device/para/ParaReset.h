// Reset of a parameter set to its defaults, except the network settings module; every changed
// value is recorded in the change list like an edit. Plain C++: it runs on a worker thread.
#pragma once

#include "ParaHelper.h"

namespace mv {

inline constexpr const char* CNetworkModuleID = "4261413829";  // 0xFE0003C5

// Every module below the document's "sys" element but the network settings.
void ResetToDefaults(pugi::xml_document& doc, TChangeList& changes);
// All values below a module or group whose ID text is `parentID`.
void ResetNode(const std::string& parentID, pugi::xml_node element, TChangeList& changes);
// One value: `target` (`value` or `rec`) takes the text of `def`.
void SetDefVal(const std::string& parentID, const pugi::xml_node& element, const pugi::xml_node& def,
               pugi::xml_node target, TChangeList& changes);

} // namespace mv
