// Small pieces the SQL text writers of the record and event files share: the dialect in use, the
// table-name check, the CSV header line and a text target (a file, or a text in memory).
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "FileReadOutSource.h"
#include "MvNewFile.h"
#include "SQLunit.h"

namespace mv::sqltext {

// The global dialect; null (and res failed) while none is made.
const TSQLMySQL* Dialect(TReadResult& res);
bool IsCSV(const TSQLMySQL& d);
// A table name built from a station ID must be a plain identifier; false (and res failed) if not.
bool CheckTable(const std::string& name, TReadResult& res);
// The CSV header: the names joined by the field separator, then the line separator.
std::string CSVHeader(const TSQLMySQL& d, const std::vector<std::string>& names);

// Collects text in memory or writes it to a new file (UTF-8, no byte-order mark) in large pieces;
// the file is renamed over its name by Close (a link standing there is replaced, never followed);
// a file left without Close (a read-out ended by an error) is dropped.
class TTextOut {
public:
    TTextOut() = default;
    TTextOut(const TTextOut&) = delete;
    TTextOut& operator=(const TTextOut&) = delete;
    ~TTextOut();

    bool OpenFile(const std::string& fn, TReadResult& res);
    void OpenMemory(std::string& target);
    // The text handed to `sink` in large pieces as it is made (a piece may end inside a line);
    // what the sink raises leaves through Put.
    void OpenSink(const std::function<void(std::string&&)>& sink);
    void Put(const std::string& s)
    {
        if (FMem) {
            *FMem += s;
            return;
        }
        FBuf += s;
        if (FBuf.size() >= CFlushSize) Flush();
    }
    // Writes what is left and closes the file; a failed write fails res.
    void Close(TReadResult& res);
    // Writes what is left and seals the file beside its name, which Close then only renames to;
    // false (and res failed) when a write failed, the new file gone. Memory and sinks: Close.
    bool Seal(TReadResult& res);
    // Drops the new file: what stands at its name stays.
    void Discard();
    // The text files of one read-out go into place together (CommitTogether): each sealed first,
    // and when one of them cannot be written, none replaces what stands at its name (res says why);
    // a read-out killed between the renames is completed by the next OpenFile in the folder.
    static void CloseTogether(std::initializer_list<TTextOut*> outs, TReadResult& res);

private:
    static constexpr size_t CFlushSize = 1u << 20;
    void Flush();

    std::string* FMem = nullptr;
    const std::function<void(std::string&&)>* FSink = nullptr;
    std::optional<TNewFile> FFile;
    // the read-out's files, completed, written and put into place, are one use of their folder's
    // sets: another writer there is waited for once
    std::optional<TFileSetUse> FUse;
    std::string FBuf;
    std::string FName;
    bool FOpen = false;
};

}  // namespace mv::sqltext
