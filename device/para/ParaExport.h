// The document side of the parameter exports: the change export's pruning, leaving secrets out
// of files, the CSV cells and the count of recorded datapoints. Plain C++.
#pragma once

#include "ParaHelper.h"

#include <string>

namespace mv {

// Leaves below `element` only the elements whose key (own `id` followed by the parent's `id`)
// is in the change list, with the chain of their ancestors.
void PruneToChanges(pugi::xml_node element, const TChangeList& changes);
// Removes every parameter of type "secret" below `root`: a file never holds one, and importing
// the file leaves the device's secret alone.
void RemoveSecrets(pugi::xml_node root);
// A CSV cell: ";" and quotes make it quoted; a text beginning with "=", "+", "-" or "@" that is
// no number is prefixed with "'" so that no spreadsheet runs it as a formula.
std::string CsvCell(const std::string& text);
// Recorded datapoints below a group, skipping the groups its `mandatory` children name. Raises
// EParaConvertError for a `rec` that is no number and no truth word.
int CountRecordedDatapoints(const pugi::xml_node& group);

} // namespace mv
