// A fatal message of the toolkit ends the program: the program log's waiting lines and the
// message are written before the handler that was there before (by default: print and abort).
#pragma once

namespace mv {

// Installs the message handler once; every other message passes to the previous handler as it is.
void InstallFatalMessageLog();

} // namespace mv
