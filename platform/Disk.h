// The core's file-system calls behind one interface. SystemDisk() makes the system calls
// themselves and is what every routine uses unless it is given another; tests give one that
// fails a chosen call, so a failure path runs without root, a special medium or a tracer.
// Each call behaves as the system call of its name: its result, and errno set where it fails.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>

struct DirListing;

class Disk {
public:
    virtual ~Disk() = default;

    // openat(); with O_CREAT it creates, and so it does with O_TMPFILE (a file without a name).
    virtual int OpenAt(int dirFd, const char* path, int flags, mode_t mode = 0) = 0;
    virtual ssize_t Read(int fd, void* data, std::size_t size) = 0;
    virtual ssize_t Write(int fd, const void* data, std::size_t size) = 0;
    // copy_file_range() from both files' offsets on.
    virtual ssize_t CopyFileRange(int fromFd, int toFd, std::size_t size) = 0;
    virtual int Close(int fd) = 0;
    virtual int DataSync(int fd) = 0;
    virtual int SyncFs(int fd) = 0;
    // renameat2(); flags 0 is a plain rename.
    virtual int RenameAt(int fromDir, const char* from, int toDir, const char* to, unsigned flags) = 0;
    virtual int LinkAt(int fromDir, const char* from, int toDir, const char* to, int flags) = 0;
    virtual int SymlinkAt(const char* target, int dirFd, const char* path) = 0;
    virtual ssize_t ReadLinkAt(int dirFd, const char* path, char* text, std::size_t size) = 0;
    virtual int UnlinkAt(int dirFd, const char* path, int flags) = 0;
    virtual int MkdirAt(int dirFd, const char* path, mode_t mode) = 0;
    virtual int MknodAt(int dirFd, const char* path, mode_t mode, dev_t dev) = 0;
    // fstatat(); an empty path with AT_EMPTY_PATH asks the descriptor itself.
    virtual int StatAt(int dirFd, const char* path, struct stat* st, int flags) = 0;
    virtual int Statx(int dirFd, const char* path, int flags, unsigned mask, struct statx* sx) = 0;
    virtual int StatVfs(const char* path, struct statvfs* vfs) = 0;
    virtual int AccessAt(int dirFd, const char* path, int mode, int flags) = 0;
    virtual int ChmodAt(int dirFd, const char* path, mode_t mode) = 0;
    virtual int Fchmod(int fd, mode_t mode) = 0;
    virtual int UtimensAt(int dirFd, const char* path, const struct timespec times[2], int flags) = 0;
    virtual int Futimens(int fd, const struct timespec times[2]) = 0;
    virtual int Flock(int fd, int operation) = 0;
    // The inode flags (ioctl FS_IOC_GETFLAGS: immutable, append-only, ...).
    virtual int GetInodeFlags(int fd, int* flags) = 0;
    // Every record of the open folder (DirListing::Read); false with errno set.
    virtual bool List(int fd, DirListing& listing) = 0;
};

// The system's own calls.
Disk& SystemDisk();
