/*
 * Finds out block size, free space, mount point and kind of file system for a path. LookUpMedium
 * takes the sizes and a type number from the system, then picks the path's mount from the kernel's
 * mount table. For FUSE the number does not say what is on the medium, so KindOfFuse goes by the
 * mount's names and, for a block device, by udev's record or the boot sector. Nothing is cached
 * between calls.
 */
#include "platform/Medium.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/FileUtil.h"

namespace {

constexpr unsigned long kMsdosMagic = 0x4d44;
constexpr unsigned long kExfatMagic = 0x2011BAB0;
constexpr unsigned long kFuseMagic = 0x65735546;

// The device numbers are kept because KindOfDevice builds the name of udev's record from them.
struct MountEntry {
    unsigned major = 0, minor = 0;
    std::string point, type, source;
};

bool IsOctal(char c)
{
    return c >= '0' && c <= '7';
}

// The table escapes blanks, tabs, line breaks and backslashes as \ooo.
std::string Unescape(const std::string& field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Three octal digits must follow: "My\040Disk" becomes "My Disk", as octal 040 is 32, a
        // blank. A backslash without them is kept as it is.
        if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) && IsOctal(field[i + 2]) &&
            IsOctal(field[i + 3])) {
            out += static_cast<char>(std::strtol(field.substr(i + 1, 3).c_str(), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Entries stay in the table's order, which MountHolding relies on. An unreadable table gives an
// empty list.
std::vector<MountEntry> MountsOf(dev_t dev)
{
    std::vector<MountEntry> found;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, devField, root, point, word;
        if (!(fields >> id >> parent >> devField >> root >> point))
            continue;
        MountEntry e;
        if (std::sscanf(devField.c_str(), "%u:%u", &e.major, &e.minor) != 2 ||
            e.major != major(dev) || e.minor != minor(dev))
            continue;
        // A varying number of optional fields precedes the lone "-"; type and source come right
        // after it.
        while (fields >> word && word != "-") {
        }
        fields >> e.type >> e.source;
        e.point = Unescape(point);
        e.type = Unescape(e.type);
        e.source = Unescape(e.source);
        found.push_back(std::move(e));
    }
    return found;
}

// Of the mounts of the device, the one `path` lies below (bind mounts share a device).
const MountEntry* MountHolding(const std::vector<MountEntry>& mounts, const std::string& path)
{
    // Mount points are listed without links, so the path is resolved first. If that fails, the
    // path is compared as given.
    char* real = realpath(path.c_str(), nullptr);
    const std::string canonical = real ? real : path;
    std::free(real);
    const MountEntry* best = nullptr;
    for (const MountEntry& m : mounts) {
        // The added slash keeps "/media/ab" from matching the mount "/media/a". "/" needs its own
        // test, since "//" would match no resolved path.
        const bool below = m.point == "/" || canonical == m.point ||
                           canonical.compare(0, m.point.size() + 1, m.point + "/") == 0;
        // The longest point wins; at equal length the later entry does, which is the one mounted
        // over the other.
        if (below && (!best || m.point.size() >= best->point.size()))
            best = &m;
    }
    // The result points into `mounts`, which must outlive it. Null is returned for an empty list;
    // otherwise the last mount serves when none holds the path.
    return best ? best : mounts.empty() ? nullptr : &mounts.back();
}

// tolower() is undefined for negative values, hence the unsigned char.
std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

FsKind KindFromName(const std::string& name)
{
    const std::string n = Lower(name);
    if (n == "exfat")
        return FsKind::Exfat;
    if (n == "vfat" || n == "msdos" || n == "fat")
        return FsKind::Fat;
    return FsKind::Other;
}

// A FUSE mount of a block device names only "fuseblk" and the device; the device says more.
FsKind KindOfDevice(const MountEntry& m)
{
    std::ifstream udev("/run/udev/data/b" + std::to_string(m.major) + ":" + std::to_string(m.minor));
    std::string line;
    // The first such line decides, even when it yields Other; 13 is the length of the prefix.
    while (std::getline(udev, line))
        if (line.rfind("E:ID_FS_TYPE=", 0) == 0)
            return KindFromName(line.substr(13));
    if (m.source.rfind("/dev/", 0) != 0)
        return FsKind::Other;
    Fd fd(open(m.source.c_str(), O_RDONLY | O_CLOEXEC));
    char boot[512];
    // A device that cannot be opened or gives less than a full 512 bytes counts as Other.
    if (fd.get() < 0 || pread(fd.get(), boot, sizeof boot, 0) != static_cast<ssize_t>(sizeof boot))
        return FsKind::Other;
    if (std::memcmp(boot + 3, "EXFAT   ", 8) == 0)
        return FsKind::Exfat;
    if (std::memcmp(boot + 82, "FAT32   ", 8) == 0 || std::memcmp(boot + 54, "FAT12   ", 8) == 0 ||
        std::memcmp(boot + 54, "FAT16   ", 8) == 0)
        return FsKind::Fat;
    return FsKind::Other;
}

FsKind KindOfFuse(const MountEntry& m)
{
    // "exfat" contains "fat", so it has to be tested first. A plain "fuseblk" contains neither and
    // leads to the device, unless the source's name already matched.
    const std::string type = Lower(m.type), source = Lower(m.source);
    if (type.find("exfat") != std::string::npos || source.find("exfat") != std::string::npos)
        return FsKind::Exfat;
    if (type.find("fat") != std::string::npos || source.find("fat") != std::string::npos)
        return FsKind::Fat;
    if (type == "fuseblk")
        return KindOfDevice(m);
    return FsKind::Other;
}

} // namespace

bool LookUpMedium(const std::string& path, dev_t dev, Medium& medium)
{
    struct statvfs vfs;
    struct statfs fs;
    // On failure `medium` is left as it was.
    if (statvfs(path.c_str(), &vfs) != 0 || statfs(path.c_str(), &fs) != 0)
        return false;
    // Falls back to 1, so the block size is not 0 for callers that divide by it.
    medium.BlockSize = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize ? vfs.f_bsize : 1;
    // Widened before multiplying so that large media do not overflow; 1000 blocks of 4096 give
    // 4096000 bytes. f_bavail leaves out blocks reserved for privileged users.
    medium.Free = static_cast<std::uint64_t>(vfs.f_bavail) * medium.BlockSize;

    const std::vector<MountEntry> mounts = MountsOf(dev);
    const MountEntry* mount = MountHolding(mounts, path);
    // Without a table entry for the device, the path itself stands in as mount point, and a FUSE
    // medium ends up as Other.
    medium.MountPoint = mount ? mount->point : path;
    const auto type = static_cast<unsigned long>(fs.f_type);
    if (type == kMsdosMagic)
        medium.Kind = FsKind::Fat;
    else if (type == kExfatMagic)
        medium.Kind = FsKind::Exfat;
    else if (type == kFuseMagic && mount)
        medium.Kind = KindOfFuse(*mount);
    else
        medium.Kind = FsKind::Other;
    return true;
}
