// ZIP archives for tests, entry by entry: any name (also "../x" or "sub/x"), and links.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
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

// A firmware image as a device takes it: a gzip-compressed tar of "name=content" files (none:
// an image with no firmware inside); `gzip` false leaves the tar plain.
inline std::string TestFirmwareImage(const std::vector<std::string>& files = {"firmware.bin=FIRMWARE"}, bool gzip = true)
{
    size_t room = 64 * 1024;
    for (const std::string& f : files) room += f.size() + 1024;
    std::string out(room, '\0');
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_ustar(a);
    if (gzip) archive_write_add_filter_gzip(a);
    bool ok = archive_write_open_memory(a, out.data(), out.size(), &used) == ARCHIVE_OK;
    for (size_t i = 0; ok && i < files.size(); ++i) {
        const size_t eq = files[i].find('=');
        const std::string name = files[i].substr(0, eq);
        const std::string content = eq == std::string::npos ? std::string() : files[i].substr(eq + 1);
        archive_entry* en = archive_entry_new();
        archive_entry_set_filetype(en, AE_IFREG);
        archive_entry_set_size(en, static_cast<la_int64_t>(content.size()));
        archive_entry_set_pathname(en, name.c_str());
        archive_entry_set_perm(en, 0644);
        ok = archive_write_header(a, en) == ARCHIVE_OK &&
             archive_write_data(a, content.data(), content.size()) == static_cast<la_ssize_t>(content.size());
        archive_entry_free(en);
    }
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    out.resize(ok ? used : 0);
    // the same bytes every time: no time stamp in the gzip header
    if (gzip && out.size() > 8) std::fill(out.begin() + 4, out.begin() + 8, '\0');
    return out;
}

} // namespace mv::test
