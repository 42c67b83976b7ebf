// The desktop trash below the home folder: moving a file or folder into it, with the info
// record that lets the desktop's own trash tools list and restore it.
#pragma once
#include <string>

#include "platform/Disk.h"
#include "settings/OptionClass.h"

// Percent-encodes a path for the Path= line of an info record: "-", ".", "/", digits, ":",
// letters, "_" and "~" stay, every other byte becomes "%" and two capital hex digits.
std::string EncodeTrashPath(const std::string& path);

// Moves the file, folder or symbolic link at `path` (a full path; a trailing "/" is ignored)
// into the trash of $HOME/.local/share/Trash, or into the first older trash folder of the home
// folder that exists when that trash is missing. A symbolic link is moved as the link itself.
// The item is renamed into the trash; only where the trash lies on another file system (EXDEV)
// is it copied there and then removed. That copy is made only when the item can leave its place
// (its mount writable, every folder it is removed from writable by us, nothing in it immutable
// or append-only); it is built under a hidden name, gets its record and its name only when
// complete, and the original goes only after both are flushed to the medium. A copy left by a
// move that was killed is removed by the next such move. Any other failure moves nothing and
// leaves no record. A mount point (also a
// bind mount) is never moved, nor a folder with one below it across file systems.
// With `below` (a side's folder, itself reached through links as the user chose it), `path`
// must lie below it and is resolved without following a link at any level below it: a link on
// the way refuses the move (ELOOP), so nothing outside the side is ever moved.
// Returns when the item has left its place and is in the trash. Throws FileOpError when the
// move failed: `failed` as the heading, the path of what still stands (the item itself when nothing was moved, or, for a
// folder copied across file systems whose old place could not be emptied completely, the entry
// that could not be removed; the whole folder is in the trash then, with its record), the
// system's reason and its errno. When the info record cannot be written it throws FileOpError
// with the heading "Fehler beim Schreiben der Papierkorb-Information" and the record's path;
// nothing has been moved then. Every file-system call goes through `disk`.
void MoveToTrash(const std::string& path, const std::string& below = {},
                 const std::string& failed = TOptionClass::errT4Delete(), Disk& disk = SystemDisk());
