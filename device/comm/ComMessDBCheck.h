// The dictionary a device delivers is never used as it came: the rows of the tables and columns
// the program reads are copied out of it into a new database made with the program's own
// schema, and only that copy is installed. Nothing of the delivered file's schema (views,
// indexes, triggers, generated columns) is kept or run beyond the bounds below.
// Apart from the unit: the dictionary reader's headers and the unit's disagree on a type name.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

// Bounds of one copy: no statement of the delivered file runs past them.
struct TMessDBCopyLimits {
    std::chrono::milliseconds Time{20000};   // the whole copy
    uint64_t Steps = 2'000'000'000;          // virtual machine steps of all statements together
    uint64_t Bytes = 256u * 1024u * 1024u;   // bytes of values copied
    int ValueLength = 1024 * 1024;           // the longest text or blob one value may be
};

// The tables and their columns that the program reads, as its own schema makes them.
std::string MessDBSchemaSql();

// Copies the delivered database (the bytes of an SQLite file) into a new database of the
// program's schema and answers the new file's bytes. False with the reason when a table the
// program reads is missing or no plain table, a column is missing, the file cannot be read, or
// the copy would pass its bounds.
bool CopyMessDB(std::string_view delivered, std::string& copy, std::string& why,
                const TMessDBCopyLimits& limits = {});

// The copy's own check: the Nova readers find quantities in it. False with the reason.
bool CheckMessDBFile(const std::string& fn, std::string& why);

} // namespace mv
