// The old files a copy replaces, kept on the same medium as versions: under the side's folder
// in `.kelvaron-versions/<run date>/<path below the side's folder>`, one dated folder per copy
// run. A version costs no copy of data: the old file is linked there before the new one takes
// its name, or, where the medium has no hard links, moved there right before. Each run folder
// also holds the run's record of what it added, retired and moved (RunRecord.h).
#pragma once
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fileops/RunRecord.h"
#include "platform/FileUtil.h"
#include "platform/Paths.h"

// A run's folder name for `when` in local time: "YYYY-MM-DD hh-mm-ss".
std::string VersionRunName(time_t when);
// Whether `name` is exactly such a name; its time in `when`.
bool ParseVersionRunName(const std::string& name, time_t& when);

// The versions of one copy run into one side.
class VersionRun {
public:
    // `root` is the side's folder, `when` the run's start.
    VersionRun(std::string root, time_t when);

    // Makes the run's folder (the first time only); 0 or the errno. A run folder of that second
    // that exists already (an earlier run) is left alone: the next second's name is taken.
    int Open();
    // The folder that keeps the old files of `folder` (a target folder below the side's
    // folder), made where missing, without following links; null with `error` set.
    std::shared_ptr<const Fd> FolderFor(const std::string& folder, int& error);
    // The run folder's full path (once opened), for messages.
    const std::string& Path() const { return path_; }
    // The run folder's name (once opened).
    const std::string& Name() const { return name_; }
    // The run's record, made with the run's folder where missing; null with `error` set. Its
    // entries name paths below the side's folder (PathOnSide).
    RunRecord* Record(int& error);
    // The full path `path` as the record names it: below the side's folder.
    std::string PathOnSide(const std::string& path) const { return PathBelow(SideRoot(path), root_); }

private:
    std::string root_;
    time_t when_;
    std::string name_, path_;
    Fd run_;
    int openError_ = 0;
    bool opened_ = false;
    std::string lastFolder_;
    std::shared_ptr<const Fd> last_;
    RunRecord record_;
};

// Keeps the file `name` of the folder open as `folderFd` as a version in the folder open as
// `keepFd`, then renames `temporary` over `name`: by a hard link first (the replacement stays
// one rename), else by moving the old file out right before the new one is moved in. A crash
// at any point leaves the old content under its name or its version name, and never a damaged
// file under `name`. A missing old file is nothing to keep. 0 or the errno; on failure `name`
// holds the old file.
int ReplaceKeepingVersion(int folderFd, const std::string& temporary, const std::string& name, int keepFd,
                          Disk& disk = SystemDisk());

// Removes the run folders of `root`'s versions folder older than `days` days before `now`
// (0 days: every one), except `currentRun`; only folders named as a run date are touched, and
// nothing is followed out of the versions folder. Runs go whole and the oldest first: each is
// renamed out of the runs' names before it is emptied, and the first one that cannot be
// removed stops the removal, so every run still listed is complete and so is every run after
// it (what rebuilding a run's state needs). Returns how many were removed; what is left is
// retried next run.
int RemoveOldVersions(const std::string& root, int days, time_t now, const std::string& currentRun,
                      Disk& disk = SystemDisk());

// One old file kept among a side's versions.
struct KeptVersion {
    std::string Run;      // the run folder's name, "YYYY-MM-DD hh-mm-ss"
    time_t RunTime = 0;   // the run's time
    std::string Path;     // the file's path below the side's folder
    std::string FullPath; // where the version lies
    std::uint64_t Size = 0;
    time_t ModTime = 0;   // the file's own modification time
    bool Link = false;    // a symbolic link (its size is its target text's)
};

// The versions kept below the side's folder `root`: the newest run first, each run's in the
// order of their paths' bytes. A `below` that is not empty (a path below the side's folder)
// narrows them to that file, or to that folder with everything in it. Nothing is followed out
// of the versions folder, and folders not named as a run date are no run. None where there is
// no versions folder; throws std::system_error (naming the folder) where it cannot be read.
std::vector<KeptVersion> ListVersions(const std::string& root, const std::string& below = std::string());

// The runs of the side's folder `root`, the newest first, each with its versions (as
// ListVersions lists them) and its record. None where there is no versions folder; throws
// std::system_error (naming the folder or record) where one cannot be read.
struct KeptRun {
    std::string Run;
    time_t RunTime = 0;
    std::vector<KeptVersion> Versions;
    RunRecordContent Record;
};
std::vector<KeptRun> ListRuns(const std::string& root);
