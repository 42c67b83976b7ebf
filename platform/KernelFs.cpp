#include "platform/KernelFs.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include "platform/MountTable.h"

namespace {

// Types that the kernel's header does not name.
constexpr unsigned long kConfigfsMagic = 0x62656570;
constexpr unsigned long kFusectlMagic = 0x65735543;
constexpr unsigned long kMqueueMagic = 0x19800202;
constexpr unsigned long kRpcPipefsMagic = 0x67596969;
constexpr unsigned long kNfsdMagic = 0x6e667364;

bool KernelType(unsigned long type)
{
    switch (type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case RDTGROUP_SUPER_MAGIC:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC:
    case EFIVARFS_MAGIC:
    case HUGETLBFS_MAGIC:
    case BINFMTFS_MAGIC:
    case AUTOFS_SUPER_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case NSFS_MAGIC:
    case USBDEVICE_SUPER_MAGIC:
    case kConfigfsMagic:
    case kFusectlMagic:
    case kMqueueMagic:
    case kRpcPipefsMagic:
    case kNfsdMagic:
        return true;
    default:
        return false;
    }
}

// The device of the file system mounted at /dev; 0 where /dev is no mount of its own (a
// chroot's folder of a few nodes on the root file system is not told apart from the rest).
dev_t DevMountDevice()
{
    struct stat dev, root;
    if (stat("/dev", &dev) != 0 || stat("/", &root) != 0 || dev.st_dev == root.st_dev)
        return 0;
    return dev.st_dev;
}

} // namespace

bool OnKernelFileSystem(const std::string& path)
{
    struct statfs fs;
    struct stat st;
    if (path.empty() || statfs(path.c_str(), &fs) != 0 || stat(path.c_str(), &st) != 0)
        return false;
    const auto type = static_cast<unsigned long>(fs.f_type);
    if (KernelType(type))
        return true;
    if (const dev_t dev = DevMountDevice(); dev != 0 && st.st_dev == dev)
        return true;
    if (type == TMPFS_MAGIC || type == RAMFS_MAGIC)
        for (const MountEntry& m : MountsOf(st.st_dev))
            if (m.type == "devtmpfs")
                return true;
    return false;
}
