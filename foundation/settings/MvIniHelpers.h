// Small routines on INI files by file name, so that callers need not hold an INI object,
// and the free space of the file system a folder lies on.
#pragma once

#include "MvIniFile.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace mv {

// A changed INI file that cannot be written (read-only file, missing folder).
class EIniWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using TIniList = std::vector<std::string>;

// Deletes every key of the section of the caller's INI object (the header may stay); true.
bool EmptyIniSection(TMvIniFile& ini, const std::string& section);
// When the file exists: every key and value of `src` is written into `dst` of the same file.
void CopyIniSection(const std::string& fn, const std::string& src, const std::string& dst);
// When the file exists: removes the whole section and answers true; otherwise false.
bool EraseIniSection(const std::string& fn, const std::string& section);
// Deletes each listed key of the section.
void DeleteIniKeys(const std::string& fn, const std::string& section, const TIniList& keys);
// Deletes the first key whose "key=value" line holds `search` (case-sensitive); false when none.
bool DeleteIniValue(const std::string& fn, const std::string& section, const std::string& search);
// Writes each item "key=value" (split at the first "="; no "=" is an empty value) into the
// section; false when the file name is empty, or when an item's key or the section name was
// refused (the other items are written).
bool SaveIniItems(const std::string& fn, const std::string& section, const TIniList& items);
// The key's value, the default when it is missing, "" when the file does not exist.
std::string ReadOneIniItem(const std::string& fn, const std::string& section, const std::string& key,
                           const std::string& def);
// When the file exists, `list` becomes the section's "key=value" lines; else it is left as it is.
void ReadIniSectItms(const std::string& fn, const std::string& section, TIniList& list);
// Clears `list`; when the file exists, appends the key names of each listed section in turn.
void ReadIniSectKeys(const std::string& fn, TIniList& list, const TIniList& sections);

// Free bytes for the user on the file system of `folder` (its nearest existing parent), -1 when
// that cannot be asked. `drive` receives the root of the folder ("/"; "" for a relative folder;
// server and share of a network path written with two backslashes, which answers -1).
int64_t SpaceOfDisk(const std::string& folder, std::string& drive);

} // namespace mv
