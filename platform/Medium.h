// The file system a path lies on, as the copy check needs it: where it is mounted, what kind
// it is (for the limits FAT and exFAT set), its block size and its free room.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>

enum class FsKind { Other, Fat, Exfat };

struct Medium {
    std::string MountPoint;        // the path itself where the mount table does not name it
    FsKind Kind = FsKind::Other;
    std::uint64_t BlockSize = 1;   // the unit files are stored in
    std::uint64_t Free = 0;        // bytes free for the user
};

// The medium that holds `path` (an existing file or folder whose st_dev is `dev`). A FUSE
// mount counts as exFAT or FAT where its type or source says so, or where the device's
// file-system type (from udev, else its boot sector) does. False where `path` cannot be asked.
bool LookUpMedium(const std::string& path, dev_t dev, Medium& medium);

// Whether a folder may be renamed whole on the medium at `root` (open as `rootFd`): FAT through
// FUSE (fusefat) shows a folder renamed into another folder without its content, so there a
// folder moves entry by entry.
bool FoldersMoveWhole(const std::string& root, int rootFd);
