// Table names come from the database's own listing; whatever a server hands back must analyse
// and rename without reading past the text.
#include "MvDevFlags.h"
#include "MvEnumNames.h"
#include "MvTblName.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    mv::TTblTypeInfo typ;
    const mv::TTblNameInfo info = mv::AnalyseTblName(text, typ);
    (void)mv::ChangeTblName(text, "b1", info);
    (void)mv::ChangeTblName(text, "station", info);
    (void)mv::StrToDataClassSet(text, {});
    (void)mv::StrToMvNovaFlag(text);
    (void)mv::GetFileExtTyp(text);
    (void)mv::GetAutoBaseUnit(text);
    return 0;
}
