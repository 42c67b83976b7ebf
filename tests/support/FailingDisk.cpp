/*
 * Passes file system calls on to a real disk, but lets a test have chosen ones fail with a chosen
 * errno. Each call turns its descriptor or path into text and asks Fails, which counts it and
 * looks for a planned failure; if one applies, the real call is left out, except for closing. The
 * plans, the counts and the paths of open descriptors share one mutex. It is not recursive, so
 * PathOf has to finish before Fails takes it.
 */
#include "FailingDisk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

// `nth` counts matching calls from 1, and 0 makes every one fail. It is stored as the number still
// to let through: with 3, two calls pass while it drops from 2 to 0, and the third fails. An empty
// `pathPart` matches any path.
void FailingDisk::Fail(Call call, int nth, int err, const std::string& pathPart)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    failures_.push_back({call, nth - 1, nth == 0, false, err, pathPart});
}

// Calls that were made to fail are counted too, whatever their path. A kind never called gives 0
// without adding an entry.
int FailingDisk::Count(Call call) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = counts_.find(call);
    return it == counts_.end() ? 0 : it->second;
}

bool FailingDisk::Fails(Call call, const std::string& path)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    ++counts_[call];
    for (Failure& f : failures_) {
        if (f.done || f.call != call || path.find(f.pathPart) == std::string::npos)
            continue;
        // With `every` set the counter is not touched. Otherwise each matching call lowers it, and
        // the one that finds 0 fails, once only. Returning at once means that plans further down
        // the list do not count this call.
        if (f.every || f.left-- == 0) {
            f.done = !f.every;
            errno = f.err;
            return true;
        }
    }
    return false;
}

std::string FailingDisk::PathOf(int dirFd, const char* path) const
{
    // As with the system's own "at" calls, an absolute path ignores the directory. Otherwise the
    // two are joined: a directory opened as /t/R and "a.txt" give /t/R/a.txt.
    if (dirFd == AT_FDCWD || (path && path[0] == '/'))
        return path ? path : "";
    return PathOf(dirFd) + "/" + (path ? path : "");
}

std::string FailingDisk::PathOf(int fd) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // The path used for opening comes first, so a plan still matches after the file was renamed,
    // while /proc would show the new name. Descriptors not opened through this class are looked up
    // there.
    const auto it = opened_.find(fd);
    if (it != opened_.end())
        return it->second;
    char text[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), text, sizeof text);
    // readlink adds no terminating zero, so the length is passed along. On failure the path is
    // empty, which only a plan with an empty `pathPart` matches.
    return n > 0 ? std::string(text, std::size_t(n)) : std::string();
}

int FailingDisk::OpenAt(int dirFd, const char* path, int flags, mode_t mode)
{
    const std::string full = PathOf(dirFd, path);
    // O_TMPFILE shares a bit with O_DIRECTORY, so all its bits are compared; a simple test would
    // take the opening of a folder for a creation.
    if (Fails((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? Call::Create : Call::Open, full))
        return -1;
    const int fd = real_.OpenAt(dirFd, path, flags, mode);
    if (fd >= 0) {
        // Noted only when the real call succeeded. A descriptor number used again simply gets its
        // new path.
        const std::lock_guard<std::mutex> lock(mutex_);
        opened_[fd] = full;
    }
    return fd;
}

ssize_t FailingDisk::Read(int fd, void* data, std::size_t size)
{
    return Fails(Call::Read, PathOf(fd)) ? -1 : real_.Read(fd, data, size);
}

ssize_t FailingDisk::Write(int fd, const void* data, std::size_t size)
{
    return Fails(Call::Write, PathOf(fd)) ? -1 : real_.Write(fd, data, size);
}

ssize_t FailingDisk::CopyFileRange(int fromFd, int toFd, std::size_t size)
{
    // Both paths are joined with a line break, so a plan can name either the source or the target.
    // Renaming and linking do the same.
    return Fails(Call::CopyRange, PathOf(fromFd) + "\n" + PathOf(toFd)) ? -1 : real_.CopyFileRange(fromFd, toFd, size);
}

int FailingDisk::DataSync(int fd)
{
    return Fails(Call::DataSync, PathOf(fd)) ? -1 : real_.DataSync(fd);
}

int FailingDisk::Close(int fd)
{
    // The path is fetched while the entry is still there, as Fails needs it afterwards.
    const std::string path = PathOf(fd);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // The entry goes before the real close. Afterwards another thread could be given the same
        // number, and its new entry would be the one removed.
        opened_.erase(fd);
    }
    if (Fails(Call::Close, path)) {
        // The descriptor is gone as after a close() that failed late.
        const int err = errno;
        // The real close may set errno itself, so the planned value is kept and put back.
        real_.Close(fd);
        errno = err;
        return -1;
    }
    return real_.Close(fd);
}

int FailingDisk::SyncFs(int fd)
{
    return Fails(Call::SyncFs, PathOf(fd)) ? -1 : real_.SyncFs(fd);
}

int FailingDisk::RenameAt(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    return Fails(Call::Rename, PathOf(fromDir, from) + "\n" + PathOf(toDir, to))
               ? -1
               : real_.RenameAt(fromDir, from, toDir, to, flags);
}

int FailingDisk::LinkAt(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    return Fails(Call::Link, PathOf(fromDir, from) + "\n" + PathOf(toDir, to))
               ? -1
               : real_.LinkAt(fromDir, from, toDir, to, flags);
}

int FailingDisk::SymlinkAt(const char* target, int dirFd, const char* path)
{
    // Only the place of the new link is matched, not the target it points to.
    return Fails(Call::Symlink, PathOf(dirFd, path)) ? -1 : real_.SymlinkAt(target, dirFd, path);
}

ssize_t FailingDisk::ReadLinkAt(int dirFd, const char* path, char* text, std::size_t size)
{
    return Fails(Call::ReadLink, PathOf(dirFd, path)) ? -1 : real_.ReadLinkAt(dirFd, path, text, size);
}

int FailingDisk::UnlinkAt(int dirFd, const char* path, int flags)
{
    return Fails(Call::Unlink, PathOf(dirFd, path)) ? -1 : real_.UnlinkAt(dirFd, path, flags);
}

int FailingDisk::MkdirAt(int dirFd, const char* path, mode_t mode)
{
    return Fails(Call::Mkdir, PathOf(dirFd, path)) ? -1 : real_.MkdirAt(dirFd, path, mode);
}

int FailingDisk::MknodAt(int dirFd, const char* path, mode_t mode, dev_t dev)
{
    return Fails(Call::Mknod, PathOf(dirFd, path)) ? -1 : real_.MknodAt(dirFd, path, mode, dev);
}

int FailingDisk::StatAt(int dirFd, const char* path, struct stat* st, int flags)
{
    const std::string full = PathOf(dirFd, path);
    if (Fails(Call::Stat, full))
        return -1;
    const int rc = real_.StatAt(dirFd, path, st, flags);
    // The hook runs only after a real success, and sees the filled structure before the caller
    // does. Statx and StatVfs work the same way.
    if (rc == 0 && onStat)
        onStat(full, *st);
    return rc;
}

int FailingDisk::Statx(int dirFd, const char* path, int flags, unsigned mask, struct statx* sx)
{
    const std::string full = PathOf(dirFd, path);
    if (Fails(Call::Statx, full))
        return -1;
    const int rc = real_.Statx(dirFd, path, flags, mask, sx);
    if (rc == 0 && onStatx)
        onStatx(full, *sx);
    return rc;
}

int FailingDisk::StatVfs(const char* path, struct statvfs* vfs)
{
    // There is no directory here, so the path is matched as given; it must not be null, as it
    // becomes a string.
    if (Fails(Call::StatVfs, path))
        return -1;
    const int rc = real_.StatVfs(path, vfs);
    if (rc == 0 && onStatVfs)
        onStatVfs(path, *vfs);
    return rc;
}

int FailingDisk::AccessAt(int dirFd, const char* path, int mode, int flags)
{
    return Fails(Call::Access, PathOf(dirFd, path)) ? -1 : real_.AccessAt(dirFd, path, mode, flags);
}

int FailingDisk::ChmodAt(int dirFd, const char* path, mode_t mode)
{
    return Fails(Call::Chmod, PathOf(dirFd, path)) ? -1 : real_.ChmodAt(dirFd, path, mode);
}

int FailingDisk::Fchmod(int fd, mode_t mode)
{
    // Shares its kind with ChmodAt, so a plan's `nth` and the count run across both. The two calls
    // that set times are joined in the same way.
    return Fails(Call::Chmod, PathOf(fd)) ? -1 : real_.Fchmod(fd, mode);
}

int FailingDisk::UtimensAt(int dirFd, const char* path, const struct timespec times[2], int flags)
{
    return Fails(Call::Utimens, PathOf(dirFd, path)) ? -1 : real_.UtimensAt(dirFd, path, times, flags);
}

int FailingDisk::Futimens(int fd, const struct timespec times[2])
{
    return Fails(Call::Utimens, PathOf(fd)) ? -1 : real_.Futimens(fd, times);
}

int FailingDisk::Flock(int fd, int operation)
{
    return Fails(Call::Flock, PathOf(fd)) ? -1 : real_.Flock(fd, operation);
}

int FailingDisk::GetInodeFlags(int fd, int* flags)
{
    return Fails(Call::InodeFlags, PathOf(fd)) ? -1 : real_.GetInodeFlags(fd, flags);
}

bool FailingDisk::List(int fd, DirListing& listing)
{
    // Failure is told by false rather than -1; errno is set all the same, and the listing is left
    // as it was.
    return Fails(Call::List, PathOf(fd)) ? false : real_.List(fd, listing);
}
