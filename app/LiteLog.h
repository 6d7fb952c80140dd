// The run log of MorvaneLite: one file per start, UTF-8 without a byte-order mark, one line
// "dd/mm/yy hh:nn:ss:zzz: text" CR LF per logged text, optionally each text also sent to Syslog.
//
// Every part of the program logs through `LogFromLibrary`. The file and the Syslog sender belong
// to the user-interface thread (the thread of the event loop given at construction). A text
// logged on another thread is marked with a leading "*" and queued to that thread; the worker
// never waits for it, so a user-interface thread that waits for a worker cannot deadlock on a
// log line. The line keeps the time at which it was logged.
#pragma once

#include "MvDateTime.h"
#include "MvEventLoop.h"
#include "MvSyslog.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace mv {

class TLiteLog {
public:
    // `loop`: the user-interface thread's loop; nullptr takes MvMainLoop() at each call.
    explicit TLiteLog(TMvEventLoop* loop = nullptr);
    ~TLiteLog();
    TLiteLog(const TLiteLog&) = delete;
    TLiteLog& operator=(const TLiteLog&) = delete;

    // Names the file (fixed for the run). Lines logged before are held back and written with
    // the first line after. The file is created (emptied) at the first written line; a link or
    // anything else but a regular file at the name is never written through (the run goes on
    // without its log file then).
    void SetFileName(const std::string& fileName);
    const std::string& FileName() const { return FFileName; }

    // The sink (any thread). `sender` does not appear in the line.
    void LogFromLibrary(const void* sender, const std::string& text);

    // "Log" and "SysLog" of the settings; user-interface thread only.
    bool FLog = true;
    bool FSysLog = false;
    TSyslogSender& SysLog() { return FSysLogSender; }

    bool IsOpen() const { return FFd >= 0; }
    // Lines the file could not take (no room, no file), and why the last of them was lost, naming
    // the file and the cause (empty while none was): the log cannot say it itself.
    uint64_t LostLines() const { return FLost; }
    const std::string& LostWhy() const { return FLostWhy; }
    void Flush();
    // Flushes and closes the file; later lines are dropped.
    void Close();

    // The line as written (without CR LF), for a time and a text.
    static std::string FormatLine(TDateTime localTime, const std::string& text);

private:
    void WriteLine(TDateTime stamp, const std::string& text);  // user-interface thread
    void SendSyslog(const std::string& text);
    bool OnLoopThread() const;
    TMvEventLoop* Loop() const;

    TMvEventLoop* FLoop;
    std::string FFileName;
    int FFd = -1;
    bool FClosed = false;
    bool FFailed = false;  // the file could not be created: later lines are dropped
    uint64_t FLost = 0;
    std::string FLostWhy;
    void Lost(int err);
    std::vector<std::pair<TDateTime, std::string>> FHeld;
    TSyslogSender FSysLogSender;
    std::shared_ptr<TLiteLog*> FAlive;
};

} // namespace mv
