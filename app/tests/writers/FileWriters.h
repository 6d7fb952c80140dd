// The writers' table of TestLiveFileWriters: what a case of a writer is, and the groups of cases
// kept in files of their own (tests/writers/*.cpp, one subject each), which the table takes in.
#pragma once

#include <QApplication>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace file_writers {

// What a writer's run did, as the user learns it.
struct TRun {
    bool Ok = false;
    std::string Told;  // the box, exception or log line that says what failed
    int Asked = 0;     // questions before a file was replaced
};

// How a writer treats a file that is there.
enum class TKind {
    Named,   // a file the user names (or takes the proposed name of): replaced only after the writer's question
    Chosen,  // a file the user chose in the caller's save dialog, which asks itself: replaced whole
    Own,     // a file the program names (settings, profiles, a record's export): replaced whole, no question
    Grows,   // a file that grows (logs, recordings): an append lands whole or not at all
};

struct TWriter {
    const char* Name;
    std::vector<const char*> Sources;  // the source files whose writing the case drives
    TKind Kind;
    // The files the writer writes in `dir` (a set: a record of several files).
    std::function<std::vector<std::string>(const std::string& dir)> Files;
    // Runs the writer once; `answer` answers a question before a replacement.
    std::function<TRun(const std::string& dir, bool answer)> Run;
    // The files as the writer leaves them are whole (a PDF's end, a record's counts).
    std::function<bool(const std::vector<std::string>& bytes)> Whole;
    // The files as they were before, when the writer needs real ones (a record continued);
    // otherwise one line each.
    std::function<void(const std::string& dir)> MakeOld = nullptr;
};

// A group of cases in a file of its own registers itself at start:
//   const file_writers::TWriterGroup CGroup{[] { return std::vector<file_writers::TWriter>{...}; }};
struct TWriterGroup {
    explicit TWriterGroup(std::function<std::vector<TWriter>()> make);
};

// The registered groups' cases, in the order of registration.
std::vector<TWriter> GroupWriters();

inline bool EndsWith(const std::string& s, std::string_view end) { return s.size() >= end.size() && s.ends_with(end); }

inline bool PdfWhole(const std::string& b)
{
    return b.starts_with("%PDF-") && b.find("%%EOF", b.size() > 16 ? b.size() - 16 : 0) != std::string::npos;
}

// The test program's application (a written PDF's viewer call is caught, never run).
QApplication& App();

} // namespace file_writers
