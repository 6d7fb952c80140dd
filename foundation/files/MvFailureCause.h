// The causes of failed reads and writes in the user's words (German), for the texts the user is
// shown; the system's English text never reaches them.
#pragma once

#include <string>

namespace mv {

// Why `path` (a file, or the folder it was to be made in) cannot be written: as WriteFailureCause,
// and a disk that has room for bytes but no free file slots (inodes) left is named as such, since
// "no room" misleads a user who sees free space.
std::string WriteFailureCauseAt(int err, const std::string& path);
// Why a file cannot be read: no permission, a read error of the disk, ... (WriteFailureCause's
// words for the rest).
std::string ReadFailureCause(int err);

} // namespace mv
