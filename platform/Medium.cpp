/*
 * Finds a path's block size, free bytes and mount point, and whether it lies on FAT or exFAT.
 * LookUpMedium takes the sizes from statvfs and the kind from the statfs type; for FUSE, whose
 * type does not tell the format, it goes on to the mount's type and source, then for fuseblk to
 * udev and the boot sector. FoldersMoveWhole starts from that kind and looks at the mount again to
 * tell FUSE from a kernel driver.
 */
#include "platform/Medium.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/FileUtil.h"
#include "platform/MountTable.h"

namespace {

constexpr unsigned long kMsdosMagic = 0x4d44;
constexpr unsigned long kExfatMagic = 0x2011BAB0;
constexpr unsigned long kFuseMagic = 0x65735546;

std::string Lower(std::string s)
{
    // tolower is undefined for negative values other than EOF, so each char goes in as unsigned.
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
    // The prefix is 13 characters long, so "E:ID_FS_TYPE=vfat" leaves "vfat" and gives Fat. A type
    // found here settles the answer, even as Other.
    while (std::getline(udev, line))
        if (line.rfind("E:ID_FS_TYPE=", 0) == 0)
            return KindFromName(line.substr(13));
    if (m.source.rfind("/dev/", 0) != 0)
        return FsKind::Other;
    Fd fd(open(m.source.c_str(), O_RDONLY | O_CLOEXEC));
    char boot[512];
    if (fd.get() < 0 || pread(fd.get(), boot, sizeof boot, 0) != static_cast<ssize_t>(sizeof boot))
        return FsKind::Other;
    if (std::memcmp(boot + 3, "EXFAT   ", 8) == 0)
        return FsKind::Exfat;
    // The type label sits at byte 82 on FAT32 but at 54 on FAT12 and FAT16.
    if (std::memcmp(boot + 82, "FAT32   ", 8) == 0 || std::memcmp(boot + 54, "FAT12   ", 8) == 0 ||
        std::memcmp(boot + 54, "FAT16   ", 8) == 0)
        return FsKind::Fat;
    return FsKind::Other;
}

FsKind KindOfFuse(const MountEntry& m)
{
    const std::string type = Lower(m.type), source = Lower(m.source);
    // exFAT is tested first because "exfat" also contains "fat".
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
    if (statvfs(path.c_str(), &vfs) != 0 || statfs(path.c_str(), &fs) != 0)
        return false;
    // f_bavail counts in f_frsize units: 1000 free blocks of 4096 give 4096000 bytes. The last
    // fallback of 1 keeps BlockSize from being zero.
    medium.BlockSize = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize ? vfs.f_bsize : 1;
    medium.Free = static_cast<std::uint64_t>(vfs.f_bavail) * medium.BlockSize;

    const std::vector<MountEntry> mounts = MountsOf(dev);
    const MountEntry* mount = MountHolding(mounts, path);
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

bool FoldersMoveWhole(const std::string& root, int rootFd)
{
    struct stat st;
    Medium medium;
    if (fstat(rootFd, &st) != 0 || !LookUpMedium(root, st.st_dev, medium) || medium.Kind != FsKind::Fat)
        return true;
    const std::vector<MountEntry> mounts = MountsOf(st.st_dev);
    const MountEntry* mount = MountHolding(mounts, root);
    // Only FAT gets this far: a mount type of "vfat" gives true, "fuse.fusefat" false.
    return !mount || mount->type.rfind("fuse", 0) != 0;
}
