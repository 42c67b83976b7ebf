// The desktop trash below the home folder: moving a file or folder into it, with the info
// record that lets the desktop's own trash tools list and restore it.
#pragma once
#include <string>

// Percent-encodes a path for the Path= line of an info record: "-", ".", "/", digits, ":",
// letters, "_" and "~" stay, every other byte becomes "%" and two capital hex digits.
std::string EncodeTrashPath(const std::string& path);

// Moves the file, folder or symbolic link at `path` (a full path; a trailing "/" is ignored)
// into the trash of $HOME/.local/share/Trash, or into the first older trash folder of the home
// folder that exists when that trash is missing. Returns true when the item has left its place
// and is in the trash, false when the move failed; the item then stays in its place, except a
// folder copied across file systems whose old place could not be emptied completely (what is
// gone from there is in the trash copy). A symbolic link is moved as the link itself.
// Throws std::runtime_error with the message to show when the info record cannot be written;
// nothing has been moved then.
bool MoveToTrash(const std::string& path);
