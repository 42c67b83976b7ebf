// The state of a side right after one of its kept copy runs, rebuilt from what it holds now
// and what the later runs kept and recorded: the current files, less what later runs added,
// with each path a later run replaced or retired as that run's version of it, and what later
// runs moved back at its old path.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "fileops/Versions.h"

// One file or link of a rebuilt state.
struct RebuiltEntry {
    std::string Path;     // below the side's folder
    std::uint64_t Size = 0;
    time_t ModTime = 0;   // the file's own modification time
    bool Link = false;    // a symbolic link (its size is its target text's)
    std::string Source;   // where its bytes (or the link) lie now: the current file or a version
    std::string FromRun;  // the run whose version it is; empty for the current file
};

// The files and links of the side's folder `root` as they stood right after the run `run`
// (a run folder's name), narrowed to `below` (a file, or a folder with everything in it;
// empty: the whole side), in the order of their paths' bytes. A run made before runs kept a
// record counts as having added and moved nothing: what it added stays in the states before
// it. Throws std::system_error naming what cannot be read, and ENOENT for a run not kept.
std::vector<RebuiltEntry> RebuildAfterRun(const std::string& root, const std::string& run,
                                          const std::string& below = std::string());

// What one run did, as --runs lists it.
struct RunCounts {
    std::size_t Added = 0, Replaced = 0, Retired = 0, Moved = 0;
    bool Recorded = false; // false for a run made before runs kept a record
};
// Replaced and retired count the files and links kept in the run's folder; moved counts the
// record's moves, a folder as one.
RunCounts CountRun(const KeptRun& run);
// The same for runs[index] of the side's folder `root` (`runs` as ListRuns gives them), a moved
// folder counted by the files and links it carried, as the side held them right after the run.
// Throws std::system_error as RebuildAfterRun does.
RunCounts CountRun(const std::string& root, const std::vector<KeptRun>& runs, std::size_t index);
