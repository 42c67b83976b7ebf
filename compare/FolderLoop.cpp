#include "compare/FolderLoop.h"

#include <sys/stat.h>

namespace {

std::string WithoutTrailingSlashes(const std::string& path)
{
    std::size_t n = path.size();
    while (n > 0 && path[n - 1] == '/')
        --n;
    return path.substr(0, n);
}

} // namespace

bool LinksToOwnAncestor(const std::string& Folder, const std::string& Root)
{
    std::string path = WithoutTrailingSlashes(Folder);
    struct stat st;
    // Only a link can lead back up; a plain folder costs this one lstat.
    if (path.empty() || lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return false;
    struct stat target;
    if (stat(path.c_str(), &target) != 0 || !S_ISDIR(target.st_mode))
        return false;
    const std::string root = WithoutTrailingSlashes(Root);
    // The ancestors are looked at as their paths resolve, links on the way included, so a
    // loop through several links closes as soon as it comes round.
    for (;;) {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            return false;
        path.resize(slash);
        if (path.size() < root.size())
            return false;
        struct stat up;
        if (stat(path.empty() ? "/" : path.c_str(), &up) == 0 && up.st_dev == target.st_dev &&
            up.st_ino == target.st_ino)
            return true;
    }
}

std::string FolderToRead(const std::string& AllPath, const std::string& Name, const std::string& Root)
{
    if (Name.empty())
        return std::string();
    std::string path = AllPath;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += Name;
    if (path.back() != '/')
        path += '/';
    if (LinksToOwnAncestor(path, Root))
        path.clear();
    return path;
}
