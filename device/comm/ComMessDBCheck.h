// The check of a dictionary file that came from a device, before it replaces the one in use.
// Apart from the unit: the dictionary reader's headers and the unit's disagree on a type name.
#pragma once

#include <string>

namespace mv {

// Intact, opened read-only with SQLite's defensive mode and an untrusted schema; the tables the
// readers query are plain tables with their columns, and the Nova reader finds quantities.
// False with the reason.
bool CheckMessDBFile(const std::string& fn, std::string& why);

} // namespace mv
