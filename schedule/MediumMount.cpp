/*
 * Finds the mount that holds a folder and decides whether it is a medium or the computer's own
 * disk. MediumOf joins the two steps, and an empty string means no medium or no answer.
 */
#include "schedule/MediumMount.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/MountTable.h"

std::string MountPointOf(const std::string& folder)
{
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return std::string();
    const std::vector<MountEntry> mounts = MountsOf(st.st_dev);
    // One device can be mounted at several points, so the folder's path picks the right one.
    const MountEntry* m = MountHolding(mounts, folder);
    return m ? m->point : std::string();
}

bool IsOwnDiskMount(const std::string& mountPoint, const std::string& home)
{
    static const char* const kSystem[] = {"/", "/home", "/usr", "/var", "/opt", "/srv", "/boot", "/tmp", "/root"};
    for (const char* s : kSystem)
        if (mountPoint == s)
            return true;
    return !home.empty() && MountPointOf(home) == mountPoint;
}

std::string MediumOf(const std::string& folder)
{
    const std::string point = MountPointOf(folder);
    const char* home = std::getenv("HOME");
    if (point.empty() || IsOwnDiskMount(point, home ? home : ""))
        return std::string();
    return point;
}

bool IsMounted(const std::string& mountPoint)
{
    struct stat st;
    // The folder existing proves nothing, as an empty mount point may remain; the table decides.
    if (stat(mountPoint.c_str(), &st) != 0)
        return false;
    for (const MountEntry& m : MountsOf(st.st_dev))
        if (m.point == mountPoint)
            return true;
    return false;
}
