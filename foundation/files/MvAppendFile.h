// Files that grow, appended to whole or not at all (MvAppendFile.cpp). Included by MvNewFile.h.
#pragma once

#include <string>
#include <string_view>

namespace mv {

// A file that grows (a log, a CSV of rows, a command file) appended to in one go: what Write
// hands over lands whole at Commit, or what it added is taken back (a full disk leaves no cut last
// line that the next append would join onto). The file is held (locked) from the first Write to
// the close, so another appender's lines, of this process or another, are never taken back with
// it. Its files are files of lines: where the file ends in a cut line (a writer killed mid-line), the
// first Write puts a line break before its bytes, so that they start a line of their own. Opened as
// OpenAppendFile opens (never through a link, regular files of one name only).
class TAppendFile {
public:
    explicit TAppendFile(std::string fileName, unsigned mode = 0644);
    ~TAppendFile();
    TAppendFile(const TAppendFile&) = delete;
    TAppendFile& operator=(const TAppendFile&) = delete;
    bool Ok() const { return FFd >= 0 && !FFailed; }
    const std::string& Error() const { return FError; }
    int ErrorCode() const { return FErrno; }
    // Appends all bytes; false (and every later Write and Commit false) when any of them fail.
    bool Write(std::string_view bytes);
    // Closes the file with what was written; false when anything failed, the file then cut back.
    bool Commit();
    // Takes back what this append wrote and closes the file.
    void Discard();

private:
    std::string FName, FError;
    int FFd = -1;
    int FErrno = 0;
    bool FFailed = false;
    int FHeld = 0;        // the lock: 1 held, -1 not had in time, 0 not tried yet
    long long FRunStart = -1, FRunEnd = -1;  // this append's last run of bytes at the file's end
    void Fail(std::string_view what, int err);
    bool WriteRun(std::string_view bytes);
};

// Opens `fileName` for appending (created with `mode` when missing; the umask applies), never
// through a link and without blocking, refused unless it is a regular file of one name; -1 with
// errno set (ELOOP a link, EINVAL a FIFO, device or folder, EMLINK a file with a second name, a
// hard link) and, when `err` is given, a sentence naming the file and the reason. The one door
// for files that grow line by line (logs).
int OpenAppendFile(const std::string& fileName, unsigned mode = 0644, std::string* err = nullptr);
// Appends all of `bytes` to the file open for appending at `fd` (a log held open) or none of
// them: a write that fails (a full disk) takes back what it wrote, and only that (the file is held
// for the append as TAppendFile holds it); false with errno set.
bool AppendWholeFd(int fd, std::string_view bytes);
// Appends `bytes` to `fileName` through a TAppendFile: all of them or none; false with the reason in
// `err` (and its number in `errNo`) when given.
bool AppendFileBytes(const std::string& fileName, std::string_view bytes, unsigned mode = 0644,
                     std::string* err = nullptr, int* errNo = nullptr);

} // namespace mv
