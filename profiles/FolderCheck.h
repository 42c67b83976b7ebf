// The folder test of a profile, shared by the activation and the profile dialog.
#pragma once
#include <string>

#include <sys/stat.h>

// A folder, also through a symbolic link; a broken link or an empty path is none.
inline bool FolderExists(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
