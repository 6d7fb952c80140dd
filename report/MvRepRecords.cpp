// The record-file reports (EN complete and RCM): not built yet; the exports answer 0 with the reason.
#include "MvDMLib.h"

namespace mv {

bool TDMRepNova::GeneENCompleteRep(const QString&)
{
    SetReason(QStringLiteral("EN complete report not available in this build"));
    LogToMemo(Reason());
    return false;
}

bool TDMRepNova::GeneRCMRep(const QString&, const QString&, const QString&, const QString&, bool)
{
    SetReason(QStringLiteral("RCM report not available in this build"));
    LogToMemo(Reason());
    return false;
}

} // namespace mv
