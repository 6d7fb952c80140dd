// The EN complete report: not built yet; the export answers 0 with the reason.
#include "MvDMLib.h"

namespace mv {

bool TDMRepNova::GeneENCompleteRep(const QString&)
{
    SetReason(QStringLiteral("EN complete report not available in this build"));
    LogToMemo(Reason());
    return false;
}

} // namespace mv
