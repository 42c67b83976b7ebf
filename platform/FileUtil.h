// Small file-system helpers on top of POSIX. Paths are byte strings as the system gives them.
// Failures throw std::system_error whose what() is the failing path, ": " and the system's
// message (strerror), so a caller can put it after its own fixed text.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/Disk.h"

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { if (fd_ >= 0) ::close(fd_); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    int get() const { return fd_; }
    // Gives the descriptor up without closing it.
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now, so that a late write error (full medium, network file system) is seen.
    bool close()
    {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0;
    }

private:
    int fd_;
};

// An open handle (O_PATH) of one folder after another, for calls relative to it: a run of paths
// in one folder does not walk the folder's path again for each. Only the last folder asked for
// stays open, also where it could not be opened. With a root, a folder below it is reached
// from the root without following any link (see Beneath.h), so nothing a caller writes
// relative to the handle lands outside the root.
class FolderHandle {
public:
    // Folders below `root` are opened from it from now on; the root itself may be reached
    // through links. False (errno set) where the root cannot be opened.
    bool SetRoot(const std::string& root);
    // The handle of `folder`, opened when it is not the last one asked for; -1 where it cannot
    // be opened (Error() then tells why).
    int Get(const std::string& folder);
    // The same handle, kept open by whoever holds it after the next folder is asked for.
    std::shared_ptr<const Fd> Shared() const { return fd_; }
    // The file system of the last folder that could be opened.
    dev_t Device() const { return device_; }
    // The errno of the last folder that could not be opened.
    int Error() const { return error_; }

private:
    std::string folder_;
    std::shared_ptr<Fd> fd_ = std::make_shared<Fd>();
    bool asked_ = false;
    dev_t device_ = 0;
    int error_ = 0;
    std::string root_;
    Fd rootFd_;
};

// Copies every byte from one open file to another, from their current offsets to the end of
// `fromFd`. The names only serve the error message. With `betweenBlocks`, the bytes go in
// blocks of a mebibyte and it is called after each block, so a caller can keep a window alive
// during one large file; an exception from it ends the copy. Where the files' devices are
// given, a pair of file systems between which the kernel refused to copy (EXDEV) is not asked
// again.
void CopyFileBytes(int fromFd, const std::string& from, int toFd, const std::string& to,
                   const std::function<void()>& betweenBlocks = {}, dev_t fromDev = 0, dev_t toDev = 0,
                   Disk& disk = SystemDisk());

// Copies a file with holes from `fromFd` (size `size`) to the empty `toFd` keeping its holes:
// only the parts SEEK_DATA finds are written, the length is set at the end. False (nothing
// done) where the file system cannot tell the holes; throws as CopyFileBytes does.
bool CopyFileKeepingHoles(int fromFd, const std::string& from, int toFd, const std::string& to, off_t size,
                          const std::function<void()>& betweenBlocks = {}, Disk& disk = SystemDisk());

// Creates the folder at `path` with all missing parents (0777 less the umask). Succeeds when
// a folder (or a link to one) stands there at the end.
void MakeFolderPath(const std::string& path);

// Copies the regular file `from` into a new file `to`, which must not exist yet, and gives
// the copy the source's permission bits and modification time (also as its access time).
// A symbolic link at `from` is refused, not followed, and so is a source that changed while it
// was read (EAGAIN, see SameFileState). On failure the part of `to` that was written is
// removed again, so nothing is left behind.
void CopyFileNew(const std::string& from, const std::string& to, Disk& disk = SystemDisk());

// Whether a file looked at twice (before and after it was read) is still the file it was,
// with the bytes it had as far as its status tells: the same file, size, modification time
// and change time. The change time counts because no call of a user's sets it back: a file
// rewritten in place whose modification time was then put back (as image and container tools
// do) still shows as changed.
bool SameFileState(const struct stat& before, const struct stat& after);

// Whether two modification times are one as a medium keeps them: FAT keeps times in steps of
// two seconds.
bool SameTimeOnMedium(time_t a, time_t b);

// For the entry `name` of the folder open as `folderFd`, just renamed: where the medium gave it
// the time of the rename (some FUSE drivers do, fusefat among them), it gets `was`, its
// modification time before, back (also as its access time). Whether it had to.
bool KeepTimeAfterRename(int folderFd, const std::string& name, const struct timespec& was);

// Creates at `to` a symbolic link with the same content as the link at `from`.
void CopySymlink(const std::string& from, const std::string& to, Disk& disk = SystemDisk());

// The text of the symbolic link at `path`; false with errno set where there is none (EINVAL:
// `path` is no link).
bool ReadLinkText(const std::string& path, std::string& text);
// The same for the entry `name` of the folder open as `folderFd`.
bool ReadLinkTextAt(int folderFd, const std::string& name, std::string& text, Disk& disk = SystemDisk());

// The names in the folder at `path`, without "." and "..", in the order the system lists
// them. A symbolic link at `path` is refused, not followed, unless `followLink`.
std::vector<std::string> FolderNames(const std::string& path, bool followLink = false, Disk& disk = SystemDisk());

// The names in the folder open as `folderFd` (a handle of any kind, O_PATH too); `path` only
// serves the error message.
std::vector<std::string> FolderNamesAt(int folderFd, const std::string& path, Disk& disk = SystemDisk());

// Removes the leftover temporary file `name` (a copy's, IsOwnTemporaryName) of the folder open
// as `folderFd` unless another process holds it locked (a copy that is still writing it) or it
// is no regular file. False when it was kept.
bool RemoveLeftover(int folderFd, const std::string& name);

// Removes `path` with everything below it. Symbolic links are removed themselves, never
// followed, so nothing outside the tree is touched. Stops at the first failure.
void RemoveTree(const std::string& path, Disk& disk = SystemDisk());

// The failing path of an error thrown by these helpers (its what() without the system's message).
std::string FailedPath(const std::system_error& e);
