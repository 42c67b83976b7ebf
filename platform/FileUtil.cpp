#include "platform/FileUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/Beneath.h"
#include "platform/DirListing.h"
#include "platform/Disk.h"
#include "platform/Paths.h"

namespace {

constexpr size_t kBlockBytes = size_t(1) << 20;

// Takes the error number as an argument so that a caller can save errno before cleanup calls
// change it. The text built here is what FailedPath takes apart again.
[[noreturn]] void Fail(int err, const std::string& path)
{
    throw std::system_error(err, std::generic_category(), path);
}

bool WriteAll(Disk& disk, int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = disk.Write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// The block buffer of the byte copies: one per thread, made once and never cleared, since each
// block is read into it before it is written out (a new, zeroed mebibyte for every file cost
// more than copying a small file). Its bytes are written out before betweenBlocks is called,
// so a copy started from there may use it too.
char* BlockBuffer()
{
    thread_local const std::unique_ptr<char[]> buffer(new char[kBlockBytes]);
    return buffer.get();
}

void EmptyFolderAt(Disk& disk, int dirFd, const std::string& path);

// Removes the entry `name` of the folder open as dirFd.
void RemoveAt(Disk& disk, int dirFd, const std::string& name, const std::string& path)
{
    struct stat st;
    if (disk.StatAt(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        Fail(errno, path);
    if (S_ISDIR(st.st_mode)) {
        Fd sub(disk.OpenAt(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sub.get() < 0)
            Fail(errno, path);
        EmptyFolderAt(disk, sub.get(), path);
        if (disk.UnlinkAt(dirFd, name.c_str(), AT_REMOVEDIR) != 0)
            Fail(errno, path);
    } else if (disk.UnlinkAt(dirFd, name.c_str(), 0) != 0) {
        Fail(errno, path);
    }
}

// The names of the folder open for reading as dirFd, read whole before any is used.
std::vector<std::string> NamesAt(Disk& disk, int dirFd, const std::string& path)
{
    // One buffer per thread, reused: the names are taken out before any is used.
    thread_local DirListing listing;
    if (!disk.List(dirFd, listing))
        Fail(errno, path);
    std::vector<std::string> names;
    listing.ForEach([&](const char* name, unsigned char, ino_t) {
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
            names.emplace_back(name);
    });
    return names;
}

void EmptyFolderAt(Disk& disk, int dirFd, const std::string& path)
{
    // Read the names first: removing entries while the folder is read may skip some.
    for (const std::string& n : NamesAt(disk, dirFd, path))
        RemoveAt(disk, dirFd, n, path + "/" + n);
}

} // namespace

// Clearing asked_ makes the next Get open its folder anew, even the same one. root_ is kept when
// the open fails, so Get then answers ENOENT instead of opening folders without the confinement.
bool FolderHandle::SetRoot(const std::string& root)
{
    root_ = root;
    asked_ = false;
    rootFd_ = Fd(open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return rootFd_.get() >= 0;
}

int FolderHandle::Get(const std::string& folder)
{
    // A failure is remembered like a success: the same folder is not tried again until another one
    // is asked for or SetRoot is called.
    if (!asked_ || folder != folder_) {
        asked_ = true;
        folder_ = folder;
        int fd;
        if (root_.empty()) {
            fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        } else if (rootFd_.get() < 0) {
            fd = -1;
            errno = ENOENT;
        } else {
            const std::string below = PathBelow(folder, root_);
            // An empty remainder is accepted as the root itself when SideRoot gives the same text
            // for both paths; OpenBeneath then opens the root folder.
            if (below.empty() && SideRoot(folder) != SideRoot(root_)) {
                fd = -1;
                errno = EXDEV; // not below the root at all
            } else {
                fd = OpenBeneath(rootFd_.get(), below, O_PATH | O_DIRECTORY);
            }
        }
        // Taken before make_shared, whose allocation could change errno.
        error_ = fd < 0 ? errno : 0;
        // A new handle: holders of the old one keep theirs.
        fd_ = std::make_shared<Fd>(fd);
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0)
            device_ = st.st_dev;
        else if (fd >= 0) {
            // A handle whose device cannot be told counts as a failure: it is closed and -1
            // returned, while device_ keeps its earlier value.
            error_ = errno;
            *fd_ = Fd();
        }
    }
    return fd_->get();
}

namespace {

// Pairs of file systems (source, target) between which copy_file_range answered EXDEV.
std::mutex crossMutex;
// Pairs are ordered, so a refusal from A to B says nothing about B to A. Entries are not taken out
// again and hold for the life of the process.
std::set<std::pair<dev_t, dev_t>> crossRefused;

bool KernelCopyRefused(dev_t from, dev_t to)
{
    // 0 is the default of CopyFileBytes and means the device was not given; such copies must not
    // share an entry.
    if (from == 0 || to == 0)
        return false;
    std::lock_guard<std::mutex> lock(crossMutex);
    return crossRefused.count({from, to}) != 0;
}

void RememberKernelCopyRefused(dev_t from, dev_t to)
{
    if (from == 0 || to == 0)
        return;
    std::lock_guard<std::mutex> lock(crossMutex);
    crossRefused.insert({from, to});
}

} // namespace

void CopyFileBytes(int fromFd, const std::string& from, int toFd, const std::string& to,
                   const std::function<void()>& betweenBlocks, dev_t fromDev, dev_t toDev, Disk& disk)
{
    // copy_file_range lets the kernel do the work (and clone where the file system can). Where
    // it refuses (across some file systems, on special files) or fails, the plain read/write
    // loop goes on from the same offsets and reports a real failure with the side it happened on.
    const size_t block = betweenBlocks ? size_t(1) << 20 : size_t(1) << 30;
    for (bool first = true; !KernelCopyRefused(fromDev, toDev); first = false) {
        ssize_t n = disk.CopyFileRange(fromFd, toFd, block);
        if (n == 0)
            return;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EXDEV && first)
                RememberKernelCopyRefused(fromDev, toDev);
            break;
        }
        if (betweenBlocks)
            betweenBlocks();
    }
    char* const buf = BlockBuffer();
    for (;;) {
        ssize_t n = disk.Read(fromFd, buf, kBlockBytes);
        if (n == 0)
            return;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno, from);
        }
        if (!WriteAll(disk, toFd, buf, size_t(n)))
            Fail(errno, to);
        if (betweenBlocks)
            betweenBlocks();
    }
}

bool CopyFileKeepingHoles(int fromFd, const std::string& from, int toFd, const std::string& to, off_t size,
                          const std::function<void()>& betweenBlocks, Disk& disk)
{
    off_t data = lseek(fromFd, 0, SEEK_DATA);
    if (data < 0 && errno != ENXIO)
        return false; // no holes to be found here (EINVAL): the caller copies every byte
    char* const buf = BlockBuffer();
    while (data >= 0 && data < size) {
        off_t hole = lseek(fromFd, data, SEEK_HOLE);
        if (hole < 0)
            Fail(errno, from);
        if (lseek(fromFd, data, SEEK_SET) < 0)
            Fail(errno, from);
        if (lseek(toFd, data, SEEK_SET) < 0)
            Fail(errno, to);
        for (off_t left = hole - data; left > 0;) {
            const ssize_t n = disk.Read(fromFd, buf, size_t(std::min<off_t>(left, off_t(kBlockBytes))));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                Fail(errno, from);
            if (n == 0)
                break; // shorter than it was: the caller sees the changed size
            if (!WriteAll(disk, toFd, buf, size_t(n)))
                Fail(errno, to);
            left -= n;
            if (betweenBlocks)
                betweenBlocks();
        }
        data = lseek(fromFd, hole, SEEK_DATA);
        if (data < 0 && errno != ENXIO)
            Fail(errno, from);
    }
    if (ftruncate(toFd, size) != 0)
        Fail(errno, to);
    // The offsets where a whole copy leaves them.
    (void)lseek(fromFd, 0, SEEK_END);
    (void)lseek(toFd, 0, SEEK_END);
    return true;
}

// Recursive: for "/a/b/c" where "/a" alone exists, it calls itself for "/a/b" and that for "/a",
// which returns at once; then "/a/b" and "/a/b/c" are made in that order.
void MakeFolderPath(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            Fail(ENOTDIR, path);
        return;
    }
    // Parents first, from the deepest one that exists down.
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos)
        Fail(ENOENT, path);
    // Searching from the last character that is no slash skips trailing ones: "/a/b//" gives the
    // parent "/a". A parent of "/" or a relative name without a slash needs no recursion.
    size_t slash = path.rfind('/', end);
    if (slash != std::string::npos && slash > 0)
        MakeFolderPath(path.substr(0, slash));
    // EEXIST is accepted because another process may have made the folder meanwhile; the test
    // below decides whether it is one.
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        Fail(errno, path);
    if (stat(path.c_str(), &st) != 0)
        Fail(errno, path);
    if (!S_ISDIR(st.st_mode))
        Fail(ENOTDIR, path);
}

void CopyFileNew(const std::string& from, const std::string& to, Disk& disk)
{
    // O_NONBLOCK: should `from` have become a pipe since the caller looked, opening it must not
    // wait for a writer; the type test below then refuses it.
    Fd in(disk.OpenAt(AT_FDCWD, from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0)
        Fail(errno, from);
    struct stat st;
    if (disk.StatAt(in.get(), "", &st, AT_EMPTY_PATH) != 0)
        Fail(errno, from);
    if (!S_ISREG(st.st_mode))
        Fail(EINVAL, from);
    int flags = fcntl(in.get(), F_GETFL);
    if (flags >= 0)
        fcntl(in.get(), F_SETFL, flags & ~O_NONBLOCK);

    Fd out(disk.OpenAt(AT_FDCWD, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0)
        Fail(errno, to);
    try {
        CopyFileBytes(in.get(), from, out.get(), to, {}, 0, 0, disk);
        // A file changed while it was read gives a copy that never existed as a file, and
        // the caller may remove the original after this.
        struct stat after;
        if (disk.StatAt(in.get(), "", &after, AT_EMPTY_PATH) != 0)
            Fail(errno, from);
        if (!SameFileState(st, after))
            Fail(EAGAIN, from);
        if (disk.Fchmod(out.get(), st.st_mode & 07777) != 0)
            Fail(errno, to);
        struct timespec times[2] = {st.st_mtim, st.st_mtim};
        if (disk.Futimens(out.get(), times) != 0)
            Fail(errno, to);
        if (disk.Close(out.release()) != 0)
            Fail(errno, to);
    } catch (...) {
        disk.UnlinkAt(AT_FDCWD, to.c_str(), 0);
        throw;
    }
}

bool SameFileState(const struct stat& before, const struct stat& after)
{
    return before.st_dev == after.st_dev && before.st_ino == after.st_ino && before.st_size == after.st_size &&
           before.st_mtim.tv_sec == after.st_mtim.tv_sec && before.st_mtim.tv_nsec == after.st_mtim.tv_nsec &&
           before.st_ctim.tv_sec == after.st_ctim.tv_sec && before.st_ctim.tv_nsec == after.st_ctim.tv_nsec;
}

bool SameTimeOnMedium(time_t a, time_t b)
{
    return a <= b + 2 && b <= a + 2;
}

bool KeepTimeAfterRename(int folderFd, const std::string& name, const struct timespec& was)
{
    struct stat now;
    if (fstatat(folderFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(now.st_mode) ||
        SameTimeOnMedium(now.st_mtim.tv_sec, was.tv_sec))
        return false;
    const struct timespec times[2] = {was, was};
    (void)utimensat(folderFd, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return true;
}

bool ReadLinkText(const std::string& path, std::string& text)
{
    return ReadLinkTextAt(AT_FDCWD, path, text);
}

bool ReadLinkTextAt(int folderFd, const std::string& name, std::string& text, Disk& disk)
{
    text.assign(256, '\0');
    for (;;) {
        const ssize_t n = disk.ReadLinkAt(folderFd, name.c_str(), text.data(), text.size());
        if (n < 0)
            return false;
        if (size_t(n) < text.size()) {
            text.resize(size_t(n));
            return true;
        }
        text.resize(text.size() * 2);
    }
}

void CopySymlink(const std::string& from, const std::string& to, Disk& disk)
{
    std::string target;
    if (!ReadLinkTextAt(AT_FDCWD, from, target, disk))
        Fail(errno, from);
    if (disk.SymlinkAt(target.c_str(), AT_FDCWD, to.c_str()) != 0)
        Fail(errno, to);
}

std::vector<std::string> FolderNames(const std::string& path, bool followLink, Disk& disk)
{
    Fd dir(disk.OpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | (followLink ? 0 : O_NOFOLLOW) | O_CLOEXEC));
    if (dir.get() < 0)
        Fail(errno, path);
    return NamesAt(disk, dir.get(), path);
}

std::vector<std::string> FolderNamesAt(int folderFd, const std::string& path, Disk& disk)
{
    Fd dir(disk.OpenAt(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        Fail(errno, path);
    return NamesAt(disk, dir.get(), path);
}

bool RemoveLeftover(int folderFd, const std::string& name)
{
    Fd fd(openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st, named;
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return false; // still being written, or the medium cannot tell: keep it
    // The name may have been given to another file between opening and locking; device and inode
    // must match the locked file before the name is removed.
    if (fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || st.st_dev != named.st_dev ||
        st.st_ino != named.st_ino)
        return false;
    return unlinkat(folderFd, name.c_str(), 0) == 0;
}

void RemoveTree(const std::string& path, Disk& disk)
{
    struct stat st;
    if (disk.StatAt(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        Fail(errno, path);
    if (!S_ISDIR(st.st_mode)) {
        if (disk.UnlinkAt(AT_FDCWD, path.c_str(), 0) != 0)
            Fail(errno, path);
        return;
    }
    Fd dir(disk.OpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0)
        Fail(errno, path);
    EmptyFolderAt(disk, dir.get(), path);
    disk.Close(dir.release());
    if (disk.UnlinkAt(AT_FDCWD, path.c_str(), AT_REMOVEDIR) != 0)
        Fail(errno, path);
}

// "/a/b: No such file or directory" gives "/a/b". A text without the expected ending is returned
// whole.
std::string FailedPath(const std::system_error& e)
{
    std::string text = e.what();
    const std::string tail = ": " + e.code().message();
    if (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
        text.resize(text.size() - tail.size());
    return text;
}
