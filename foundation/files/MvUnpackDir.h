// The target folder of an unpacking run. Nothing that already stands in the folder is followed
// or opened: every file is written to a new temporary file in its own folder (O_EXCL, no links
// followed) and renamed into place only by Commit, after the whole archive has been read. A run
// that ends without Commit removes its temporary files and the folders it created, so a refused
// archive leaves the folder as it was; a Commit that fails half-way puts replaced files back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mv {

class TUnpackDir {
public:
    // Creates `folder` with its missing parents (remembered, so that a run without Commit
    // removes them again). Throws EArchiveError when it cannot be used.
    explicit TUnpackDir(const std::string& folder);
    ~TUnpackDir();
    TUnpackDir(const TUnpackDir&) = delete;
    TUnpackDir& operator=(const TUnpackDir&) = delete;

    // Makes the folder `rel` (a normalised relative name) and its parents. A file or link that
    // stands where a folder belongs is refused, never replaced or followed.
    void MakeDir(const std::string& rel);
    // A new temporary file for `rel`, open for writing; the handle belongs to the caller, the
    // file to this object. Answers the index of the staged file.
    size_t Stage(const std::string& rel, int& fd, uint32_t mode = 0644);
    // The staged file opened for reading (the caller closes it).
    int OpenStaged(size_t index) const;
    // The staged file is not wanted (a part that was joined): removed now, never committed.
    void Drop(size_t index);
    const std::string& StagedName(size_t index) const { return FStaged[index].rel; }

    // Renames every staged file into place in staging order (a later file of the same name wins).
    void Commit();

private:
    struct TStaged {
        std::string rel, tmp;
        bool dropped = false;
    };
    struct TReplaced {
        std::string dir, name, backup; // backup empty: nothing stood there
    };
    int FRoot = -1;
    std::string FFolder;
    bool FCommitted = false;
    std::vector<std::string> FMadeAbove; // absolute, parents first
    std::vector<std::string> FMadeDirs;  // relative, parents first
    std::vector<TStaged> FStaged;
    std::vector<TReplaced> FDone;

    // Handle of the folder `rel` ("" is the target itself), walking without following links.
    int OpenDir(const std::string& rel, bool create);
    void Rollback();
};

} // namespace mv
