// A disk that makes the system's calls and fails the ones a test chooses, with the errno it
// chooses, at the count it chooses ("the 3rd rename fails with EIO"): a full medium, a read
// error or a medium pulled at one precise step, without root, loop mounts or a tracer. It can
// also change what the medium tells of itself (a read-only mount, a mount point, another file
// system). Calls may come from several threads (a copy flushes on its own).
#pragma once
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Disk.h"

class FailingDisk : public Disk {
public:
    // Open is an openat() without O_CREAT or O_TMPFILE, Create one with either.
    enum class Call {
        Open, Create, Read, Write, CopyRange, Close, DataSync, SyncFs, Rename, Link, Symlink, ReadLink, Unlink, Mkdir, Mknod, Stat,
        Statx, StatVfs, Access, Chmod, Utimens, Flock, InodeFlags, List,
    };

    // The `nth` call of this kind from now on (1 = the next one; 0 = every one) whose path
    // contains `pathPart` fails with `err` and does nothing. A call on a descriptor has the path
    // it was opened with (where it was opened through this disk, else the one the system names
    // for it); a rename or link has both of its paths, one a line.
    void Fail(Call call, int nth, int err, const std::string& pathPart = {});
    // How many calls of this kind were made so far, the failed ones included.
    int Count(Call call) const;

    // Change what a successful fstatat(), statx() or statvfs() tells of `path`.
    std::function<void(const std::string& path, struct stat&)> onStat;
    std::function<void(const std::string& path, struct statx&)> onStatx;
    std::function<void(const std::string& path, struct statvfs&)> onStatVfs;

    int OpenAt(int dirFd, const char* path, int flags, mode_t mode) override;
    ssize_t Read(int fd, void* data, std::size_t size) override;
    ssize_t Write(int fd, const void* data, std::size_t size) override;
    ssize_t CopyFileRange(int fromFd, int toFd, std::size_t size) override;
    int Close(int fd) override;
    int DataSync(int fd) override;
    int SyncFs(int fd) override;
    int RenameAt(int fromDir, const char* from, int toDir, const char* to, unsigned flags) override;
    int LinkAt(int fromDir, const char* from, int toDir, const char* to, int flags) override;
    int SymlinkAt(const char* target, int dirFd, const char* path) override;
    ssize_t ReadLinkAt(int dirFd, const char* path, char* text, std::size_t size) override;
    int UnlinkAt(int dirFd, const char* path, int flags) override;
    int MkdirAt(int dirFd, const char* path, mode_t mode) override;
    int MknodAt(int dirFd, const char* path, mode_t mode, dev_t dev) override;
    int StatAt(int dirFd, const char* path, struct stat* st, int flags) override;
    int Statx(int dirFd, const char* path, int flags, unsigned mask, struct statx* sx) override;
    int StatVfs(const char* path, struct statvfs* vfs) override;
    int AccessAt(int dirFd, const char* path, int mode, int flags) override;
    int ChmodAt(int dirFd, const char* path, mode_t mode) override;
    int Fchmod(int fd, mode_t mode) override;
    int UtimensAt(int dirFd, const char* path, const struct timespec times[2], int flags) override;
    int Futimens(int fd, const struct timespec times[2]) override;
    int Flock(int fd, int operation) override;
    int GetInodeFlags(int fd, int* flags) override;
    bool List(int fd, DirListing& listing) override;

private:
    struct Failure {
        Call call;
        int left;       // matching calls still to pass before the one that fails
        bool every;
        bool done;
        int err;
        std::string pathPart;
    };
    // Counts the call; true (errno set) where it is to fail.
    bool Fails(Call call, const std::string& path);
    std::string PathOf(int dirFd, const char* path) const;
    std::string PathOf(int fd) const;

    Disk& real_ = SystemDisk();
    mutable std::mutex mutex_;
    std::vector<Failure> failures_;
    std::map<Call, int> counts_;
    std::map<int, std::string> opened_;
};
