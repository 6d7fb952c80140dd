// The program log of the suite's programs (rotating 8-bit text files, a new file past 5 MiB, at
// most 100 a day), the error file and the IP-error file (75000 lines a day together).
//
// Every writer may be called from any thread; lines of threads other than the main thread carry
// "***" after the time stamp. A line waits in its thread's own buffer; whichever writer finds
// 64 KiB waiting takes the lines of all threads and writes them in the order in which they read
// their time, so no line is lost, a line comes after every line that was complete before it
// began, the stamps do not go back, and no writer waits for another at every line (a worker never
// for the user-interface thread). A writer thread of the log's own hands what waits to the system
// every CLogWritePeriod, so no line waits longer than twice that while the program runs. A crash
// (a fatal signal, std::terminate, a fatal message of the toolkit) writes every waiting line and
// one line naming it before the process ends as it would have.
//
// No log file is ever opened through a link: a new log file is made anew at its name (a link
// standing there is removed, never followed), the error files are appended through
// OpenAppendFile.
#pragma once

#include "MvDateTime.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace mv {

namespace log_detail {
struct TLogUnitAccess;
}

// Every waiting line of the program log reaches the system within twice this while the program
// runs (the log's writer thread wakes this often).
inline constexpr std::chrono::milliseconds CLogWritePeriod{250};

// Owns the open log file and its buffer.
class TLogUnit {
public:
    TLogUnit() = default;
    // Creates the file (an existing one is emptied) and writes its date line; without the file
    // the unit stays without one (IsOpen false).
    explicit TLogUnit(const std::string& fileName) { NewLogFile(fileName); }
    ~TLogUnit();
    TLogUnit(const TLogUnit&) = delete;
    TLogUnit& operator=(const TLogUnit&) = delete;

    // Closes the current file (its lines handed to the system, not waited for on the disk),
    // creates the new one and writes its date line. An existing file at the name is emptied when
    // it is a regular file of that one name; a link there (symbolic or hard) is removed and the
    // file made anew, so the file it names stays as it was. False when the file cannot be
    // created: the unit is then without file.
    bool NewLogFile(const std::string& fileName);
    // One line "hh:nn:ss:zzz: text" in Windows-1252; nothing without an open file.
    void WriteLog(std::string_view text);
    // A whole line, stamp and CR LF included, as it stands; the caller keeps other writers off
    // this unit meanwhile.
    void WriteLine(std::string_view line) { AppendLine(line, nullptr, 0); }
    // Hands the buffered lines to the system, not waiting for the disk.
    void WriteBuffer();
    // Hands every line to the system and forces it to disk.
    void Flush();
    // Bytes written to the current file; 0 without one.
    int64_t LogSize() const { return FFd >= 0 ? FSize : 0; }
    bool IsOpen() const { return FFd >= 0; }
    // Writes whose lines the file could not take (LogWriteFailure says why).
    uint64_t LostWrites() const { return FLost; }

private:
    friend struct log_detail::TLogUnitAccess;
    bool OpenFile(const std::string& fileName);
    void Close();
    void WriteOut(const std::string& bytes);
    // Appends a line; `slotAt`, when given, is the read place of the thread's slot the line came
    // from, moved to `slotTo` once the line is in the buffer.
    void AppendLine(std::string_view line, size_t* slotAt, size_t slotTo);
    // Hands the whole buffer to the system and empties it (under FOutLock).
    void HandOver();
    int FFd = -1;  // changed only under FOutLock
    std::string FName;  // the open file's, changed only under FOutLock
    std::atomic<uint64_t> FLost{0};
    int64_t FSize = 0;
    std::string FBuf;  // lines not yet handed over; the writers' lock
    std::mutex FOutLock;
    // What a crash may still write of FBuf, which may find its writer anywhere: the bytes from
    // FCrashFrom (those before are in the system's hands already, however long their write takes)
    // to FCrashTo (the end of the last whole line). A line of a slot that is in FBuf while its
    // slot has not yet moved past it (FCrashSlotAt set): the slot moves to FCrashSlotTo once
    // FCrashTo reaches FCrashLineEnd. So a crash writes every line once.
    std::atomic<size_t> FCrashFrom{0}, FCrashTo{0};
    std::atomic<size_t*> FCrashSlotAt{nullptr};
    size_t FCrashSlotTo = 0, FCrashLineEnd = 0;
};

struct TLogInfoRec {
    std::string LogName;    // current log file
    std::string ErrName;    // error file
    std::string IPErrName;  // IP-error file
    int32_t ErrLines = 0;   // lines of both error files since the start or the last day change
    int32_t LogLines = 0;
    TDateTime CurDay = 0;   // date part only
    uint16_t CurWeek = 0;
    uint16_t CurMonth = 0;
};

extern TLogInfoRec FlogInfo;

// The limits, injectable for tests.
struct TLogLimits {
    int64_t MaxLogSize = 0x500000;      // a new log file once the current one passes this
    int32_t MaxErrLines = 75000;        // lines of the error and IP-error file together, a day
    int64_t MaxErrFileSize = 0xA00000;  // larger error files are deleted at a new day
};
void SetLogLimits(const TLogLimits& limits);
TLogLimits GetLogLimits();

// One entry of the program log (see the file comment); only while FGlobal.LogFile is set and
// the log has not been closed for good. A call made while the same thread is writing is dropped.
void WriteLogFile(std::string_view text);
// Log folder + base + "_" + day of the year of FlogInfo.CurDay + "_" + the first free running
// number 1..100 + ".Log"; 100 when all exist.
std::string GeneLogFileName(std::string_view base);
// One line appended to the error file; nothing after CloseProgramLog, without a name, or once
// the day's line limit is reached.
void WriteErrFile(std::string_view text);
// One line appended to the IP-error file; nothing without a name or past the line limit.
void WriteIPErrFile(std::string_view text);
// Why the last lines a log file (the program log, the error files) could not take were lost (the
// file and the cause; empty while none were): a log cannot say it itself. An error file's loss is
// said once in the program log too.
std::string LogWriteFailure();
// The whole INI file as one log entry, with the values of password and key entries masked.
void IniFileToLogFile(const std::string& iniName);

// Names the log, error and IP-error files of the day of `dt`, deletes error files past their size
// limit and restarts the line count. The day routine of the file helpers calls it on a new day.
void NameLogFilesForDay(TDateTime dt);
// Writes every waiting line of the program log and forces the file to disk (after an exception).
void FlushProgramLog();
// Ends the program log for good: writes every waiting line, sets FGlobal.Destroyed, flushes and
// frees the log unit. Lines taken while FGlobal.LogFile was set are written even when it has been
// switched off since.
void CloseProgramLog();

// The handlers that write every waiting line before the process ends: SIGSEGV, SIGBUS, SIGFPE,
// SIGILL and SIGABRT (every thread gets an alternate signal stack, so a stack overflow is written
// too) and std::terminate, each followed by the handler or action that was there before and
// ending in a "FATAL: " line; SIGTERM, SIGINT and SIGHUP where the program left them to the
// system (a program that handles them itself ends in its own way), ending in an "END: " line and
// then by the signal. Other signals wait while the lines are written; once the process is to end,
// the last line stays the last. A signal sent from outside that finds a thread writing the log is
// taken by another thread, or by that one once its lines are out. Installed once, when the
// program log opens its first file; a program may call it earlier.
void InstallLogCrashHandlers();
// Writes every waiting line of the program log and then the line "FATAL: " + `text` (cut to a
// few hundred bytes) to its open file, with write(2) only: no allocation and no lock that the
// crashed thread may hold, so it may be called from a signal handler. Only the first call of a
// process writes (a call on another thread meanwhile waits for it); the process is expected to
// end after it, and the log takes no line more.
void WriteLogAtCrash(const char* text) noexcept;

} // namespace mv
