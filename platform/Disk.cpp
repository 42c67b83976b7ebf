/*
 * Hands file-system requests straight to the Linux calls behind them, with no retry or error
 * translation of its own. Short counts and EINTR therefore reach the caller, whose loop must
 * handle them, as WriteAll in FileUtil.cpp does. The implementing class stays private here; other
 * code gets its one instance from SystemDisk().
 */
#include "platform/Disk.h"

#include <linux/fs.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/DirListing.h"

namespace {

class RealDisk final : public Disk {
public:
    int OpenAt(int dirFd, const char* path, int flags, mode_t mode) override { return ::openat(dirFd, path, flags, mode); }
    ssize_t Read(int fd, void* data, std::size_t size) override { return ::read(fd, data, size); }
    ssize_t Write(int fd, const void* data, std::size_t size) override { return ::write(fd, data, size); }
    ssize_t CopyFileRange(int fromFd, int toFd, std::size_t size) override
    {
        // Null offsets make the kernel advance both descriptors' own positions, so CopyFileBytes
        // can go on with plain reads and writes where this stopped.
        return ::copy_file_range(fromFd, nullptr, toFd, nullptr, size, 0);
    }
    // Linux frees the descriptor even when close reports an error, so a failed call must not be
    // repeated.
    int Close(int fd) override { return ::close(fd); }
    int DataSync(int fd) override { return ::fdatasync(fd); }
    int SyncFs(int fd) override { return ::syncfs(fd); }
    int RenameAt(int fromDir, const char* from, int toDir, const char* to, unsigned flags) override
    {
        return ::renameat2(fromDir, from, toDir, to, flags);
    }
    int LinkAt(int fromDir, const char* from, int toDir, const char* to, int flags) override
    {
        return ::linkat(fromDir, from, toDir, to, flags);
    }
    int SymlinkAt(const char* target, int dirFd, const char* path) override { return ::symlinkat(target, dirFd, path); }
    ssize_t ReadLinkAt(int dirFd, const char* path, char* text, std::size_t size) override
    {
        // A target too long is cut without an error: 256 returned for 256 bytes may be incomplete,
        // so ReadLinkTextAt doubles to 512 and asks again.
        return ::readlinkat(dirFd, path, text, size);
    }
    int UnlinkAt(int dirFd, const char* path, int flags) override { return ::unlinkat(dirFd, path, flags); }
    int MkdirAt(int dirFd, const char* path, mode_t mode) override { return ::mkdirat(dirFd, path, mode); }
    int MknodAt(int dirFd, const char* path, mode_t mode, dev_t dev) override { return ::mknodat(dirFd, path, mode, dev); }
    int StatAt(int dirFd, const char* path, struct stat* st, int flags) override { return ::fstatat(dirFd, path, st, flags); }
    int Statx(int dirFd, const char* path, int flags, unsigned mask, struct statx* sx) override
    {
        return ::statx(dirFd, path, flags, mask, sx);
    }
    int StatVfs(const char* path, struct statvfs* vfs) override { return ::statvfs(path, vfs); }
    int AccessAt(int dirFd, const char* path, int mode, int flags) override { return ::faccessat(dirFd, path, mode, flags); }
    // Flags 0 follows a symbolic link, changing its target's mode.
    int ChmodAt(int dirFd, const char* path, mode_t mode) override { return ::fchmodat(dirFd, path, mode, 0); }
    int Fchmod(int fd, mode_t mode) override { return ::fchmod(fd, mode); }
    int UtimensAt(int dirFd, const char* path, const struct timespec times[2], int flags) override
    {
        return ::utimensat(dirFd, path, times, flags);
    }
    int Futimens(int fd, const struct timespec times[2]) override { return ::futimens(fd, times); }
    int Flock(int fd, int operation) override { return ::flock(fd, operation); }
    int GetInodeFlags(int fd, int* flags) override { return ::ioctl(fd, FS_IOC_GETFLAGS, flags); }
    // Reads on from the descriptor's current position, so a second listing needs a rewound or
    // newly opened folder.
    bool List(int fd, DirListing& listing) override { return listing.Read(fd); }
};

} // namespace

Disk& SystemDisk()
{
    // Built once at the first call, even when threads race for it; it holds no data to lock.
    static RealDisk disk;
    return disk;
}
