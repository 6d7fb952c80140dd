// The causes of failed reads and writes in the user's words (German), for the texts the user is
// shown; the system's English text never reaches them.
#pragma once

#include <string>

namespace mv {

// Why `path` (a file, or the folder it was to be made in) cannot be written: as WriteFailureCause,
// and a disk that has room for bytes but no free file slots (inodes) left is named as such, since
// "no room" misleads a user who sees free space.
std::string WriteFailureCauseAt(int err, const std::string& path);
// The words for a disk with room for bytes but no free file slots (inodes) left; the one wording.
inline constexpr const char* CNoFileSlotsText =
    "auf dem Datenträger ist kein Platz für weitere Dateien mehr (alle Dateieinträge sind belegt)";
// True when `err` (ENOSPC, EDQUOT) at `path` means no free file slots: the disk has none left now,
// or had none when a write there failed a moment ago (NoteWriteFailureAt), before the writer's own
// new files went again and freed a few.
bool NoFileSlotsFailure(int err, const std::string& path);
// Notes at the moment a write at `path` failed with `err` whether its disk had free file slots
// left, so that the cause told after the clean-up is the one of that moment. The doors call it
// where a write fails.
void NoteWriteFailureAt(int err, const std::string& path);
// Why a file cannot be read: no permission, a read error of the disk, ... (WriteFailureCause's
// words for the rest).
std::string ReadFailureCause(int err);

} // namespace mv
