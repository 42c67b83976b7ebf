// The kernel's table of this process's mounts (/proc/self/mountinfo), for what statfs does
// not tell: where a file system is mounted, the type it was mounted as, and its source.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

struct MountEntry {
    unsigned major = 0, minor = 0;
    std::string point, type, source;
};

// A field of the table (or of fstab) with its escapes (\ooo for blanks, tabs, line breaks and
// backslashes) undone.
std::string UnescapeMountField(const std::string& field);

// Every mount of the device `dev` (bind mounts share one); none where the table is unreadable.
std::vector<MountEntry> MountsOf(dev_t dev);

// Of the mounts of one device, the one `path` lies below; the last one where none matches,
// null where there are none.
const MountEntry* MountHolding(const std::vector<MountEntry>& mounts, const std::string& path);
