// Files of one side reached below the side's folder without following a link at any level,
// their folders opened once each and held while they are needed: what reads pairs of files
// (own copies, moves) looks at and opens each file through the handle of its folder.
#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/FileUtil.h"

// One file reached below its side's folder: the folder that holds it, open as a handle, its
// name there, and what it was when looked at (ok: it could be looked at).
struct Reached {
    std::shared_ptr<const Fd> folder;
    std::string name;
    struct stat st {};
    bool ok = false;
};

class SideFolders {
public:
    // `rootFd`: the side's folder `root`, open (O_PATH is enough); -1 reaches nothing.
    SideFolders(int rootFd, const std::string& root) : rootFd_(rootFd), root_(root) {}
    std::size_t Held() const { return held_.size(); }
    void Clear() { held_.clear(); }

    // `path` (a full path below the root) looked at without following a link; not ok where
    // it does not lie below the root or cannot be reached so.
    Reached Reach(const std::string& path);

private:
    int rootFd_;
    std::string root_;
    std::unordered_map<std::string, std::shared_ptr<const Fd>> held_;
};

// The path the content check opens for a reached file: through the handle of its folder, so
// that what is read is the file looked at, not one that a link put on the way since. Without
// /proc the path itself, whose last name is still not followed.
std::string ReadPath(const Reached& r, const std::string& path);
