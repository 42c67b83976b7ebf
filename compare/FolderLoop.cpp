#include "compare/FolderLoop.h"

#include <sys/stat.h>

#include "platform/Paths.h"

bool LinksToOwnAncestor(const std::string& Folder, const std::string& Root)
{
    std::string path = SideRoot(Folder);
    struct stat st;
    // Only a link can lead back up; a plain folder costs this one lstat.
    if (path.empty() || lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return false;
    struct stat target;
    if (stat(path.c_str(), &target) != 0 || !S_ISDIR(target.st_mode))
        return false;
    const std::string root = SideRoot(Root);
    // The ancestors are looked at as their paths resolve, links on the way included, so a
    // loop through several links closes as soon as it comes round.
    for (std::string up = path; up != "/" && up.find('/') != std::string::npos;) {
        up = ParentFolder(up);
        if (up.size() < root.size())
            return false;
        struct stat folder;
        if (stat(up.c_str(), &folder) == 0 && folder.st_dev == target.st_dev && folder.st_ino == target.st_ino)
            return true;
    }
    return false;
}

std::string FolderToRead(const std::string& Folder, const std::string& Root)
{
    return Folder.empty() || LinksToOwnAncestor(Folder, Root) ? std::string() : Folder;
}
