/*
 * Looks at files through held folder handles, so files of one folder share a single open.
 */
#include "fileops/SideFolders.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/Beneath.h"
#include "platform/Paths.h"

Reached SideFolders::Reach(const std::string& path)
{
    Reached r;
    if (rootFd_ < 0 || PathBelow(path, root_).empty())
        return r;
    const std::string folder = ParentFolder(path);
    auto it = held_.find(folder);
    // A folder that failed to open is held too, with its negative handle, so it is not tried again
    // until Clear.
    if (it == held_.end())
        it = held_
                 .emplace(folder, std::make_shared<const Fd>(
                                      OpenBeneath(rootFd_, PathBelow(folder, root_), O_PATH | O_DIRECTORY)))
                 .first;
    r.folder = it->second;
    r.name = BaseName(path);
    r.ok = r.folder->get() >= 0 && fstatat(r.folder->get(), r.name.c_str(), &r.st, AT_SYMLINK_NOFOLLOW) == 0;
    return r;
}

// `r` needs its folder set, which Reach leaves null for a path outside the root.
std::string ReadPath(const Reached& r, const std::string& path)
{
    static const bool procMounted = access("/proc/self/fd", X_OK) == 0;
    return procMounted ? "/proc/self/fd/" + std::to_string(r.folder->get()) + "/" + r.name : path;
}
