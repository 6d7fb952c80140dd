#include "MviGraphCosPhi.h"

namespace mv {

bool TMviGraphCosPhi::ZeichneBild(TMvCanvas&, const QRect&, bool) { return false; }

} // namespace mv
