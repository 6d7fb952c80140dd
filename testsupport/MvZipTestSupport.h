// ZIP archives for tests, entry by entry: any name (also "../x" or "sub/x"), and links.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <string>
#include <vector>

namespace mv::test {

// Writes `zip` with "name=content" entries in order; "@name=target" is a link. False when the
// archive cannot be written.
inline bool WriteTestZip(const std::filesystem::path& zip, const std::vector<std::string>& entries)
{
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    bool ok = archive_write_open_filename(a, zip.c_str()) == ARCHIVE_OK;
    for (size_t i = 0; ok && i < entries.size(); ++i) {
        const std::string& e = entries[i];
        const size_t eq = e.find('=');
        std::string name = e.substr(0, eq);
        const std::string content = eq == std::string::npos ? std::string() : e.substr(eq + 1);
        archive_entry* en = archive_entry_new();
        const bool link = !name.empty() && name[0] == '@';
        if (link) {
            name.erase(0, 1);
            archive_entry_set_filetype(en, AE_IFLNK);
            archive_entry_set_symlink(en, content.c_str());
            archive_entry_set_size(en, 0);
        } else {
            archive_entry_set_filetype(en, AE_IFREG);
            archive_entry_set_size(en, static_cast<la_int64_t>(content.size()));
        }
        archive_entry_set_pathname(en, name.c_str());
        archive_entry_set_perm(en, 0644);
        ok = archive_write_header(a, en) == ARCHIVE_OK;
        if (ok && !link) ok = archive_write_data(a, content.data(), content.size()) == static_cast<la_ssize_t>(content.size());
        archive_entry_free(en);
    }
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

} // namespace mv::test
