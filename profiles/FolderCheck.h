// The folder test of a profile, shared by the activation and the profile dialog.
#pragma once
#include <cerrno>
#include <string>

#include <sys/stat.h>

#include "platform/Paths.h"

// A folder, also through a symbolic link; a broken link or an empty path is none.
inline bool FolderExists(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether a folder that is not there may be offered to be made (a new stick has no backup
// folder yet): nothing at all is at its path, and its parent folder exists, but not as the
// folder where media are mounted: a stick that is not plugged in would have its folder made
// on the computer's own disk.
inline bool MayOfferToMake(const std::string& path)
{
    const std::string folder = SideRoot(path);
    struct stat st;
    if (folder.empty() || ::lstat(folder.c_str(), &st) == 0 || errno != ENOENT)
        return false;
    const std::string parent = ParentFolder(folder);
    const std::string above = ParentFolder(parent);
    for (const char* mounts : {"/media", "/mnt", "/run/media"})
        if (parent == mounts || above == "/media" || above == "/run/media")
            return false;
    return FolderExists(parent);
}
