// A folder reached through a symbolic link that leads back to one of the folders above it
// would open into itself without end; which folder a folder row opens.
#pragma once
#include <string>

// Whether Folder (a path, trailing "/" allowed) is a symbolic link to a folder that is also
// one of its own ancestors at or below Root (same device and inode).
bool LinksToOwnAncestor(const std::string& Folder, const std::string& Root);

// The folder a folder row opens: Folder (the row's own path), or nothing where there is
// nothing to read: a placeholder (no path), or a link to one of its own ancestors at or below
// Root.
std::string FolderToRead(const std::string& Folder, const std::string& Root);
