#include "platform/Beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <vector>

namespace {

// Whether the kernel resolves beneath a folder itself (openat2, Linux 5.6).
std::atomic<bool> haveOpenat2{true};

// The components of a relative path without empty ones and "."; false for an absolute path
// or one with "..", which could only lead up.
bool Components(std::string_view rel, std::vector<std::string>& parts)
{
    if (!rel.empty() && rel.front() == '/')
        return false;
    // "a//./b" gives {"a", "b"}; "a/../b" is refused although it would stay inside.
    while (!rel.empty()) {
        const size_t slash = rel.find('/');
        const std::string_view part = rel.substr(0, slash);
        rel = slash == std::string_view::npos ? std::string_view() : rel.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return false;
        parts.emplace_back(part);
    }
    return true;
}

bool IsLinkAt(int dirFd, const std::string& name)
{
    struct stat st;
    return fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Each folder on the way is opened relative to the one before it with O_NOFOLLOW, so a name
// swapped for a link during the walk is refused, not followed. flags and mode apply to the last
// name only.
int Walk(int baseFd, const std::vector<std::string>& parts, int flags, mode_t mode)
{
    if (parts.empty())
        return openat(baseFd, ".", flags | O_CLOEXEC, mode);
    // Owns the descriptor that at borrows, so the folder stays open while the next name is looked
    // up.
    Fd folder;
    int at = baseFd;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const int fd = openat(at, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // O_NOFOLLOW with O_PATH opens a link itself, which then is no folder.
            const int err = errno == ENOTDIR && IsLinkAt(at, parts[i]) ? ELOOP : errno;
            errno = err;
            return -1;
        }
        folder = Fd(fd);
        at = fd;
    }
    const std::string& last = parts.back();
    const int fd = openat(at, last.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        // With O_DIRECTORY a link can be reported as ENOTDIR; ELOOP is what openat2 gives for it,
        // so both ways answer alike.
        const int err = errno == ENOTDIR && IsLinkAt(at, last) ? ELOOP : errno;
        errno = err;
        return -1;
    }
    // With O_PATH, O_NOFOLLOW opens a link at the last name instead of refusing it; only a
    // caller who asked for that gets it.
    if ((flags & O_PATH) && !(flags & O_NOFOLLOW)) {
        struct stat st;
        if (fstat(fd, &st) != 0 || S_ISLNK(st.st_mode)) {
            ::close(fd);
            errno = ELOOP;
            return -1;
        }
    }
    return fd;
}

std::string Joined(const std::vector<std::string>& parts)
{
    std::string path;
    for (const std::string& p : parts) {
        if (!path.empty())
            path += '/';
        path += p;
    }
    return path.empty() ? "." : path;
}

int Open(int baseFd, const std::vector<std::string>& parts, int flags, mode_t mode)
{
    // Relaxed order is enough: the flag guards no other data, and a thread that still reads true
    // merely makes one more call that ends in ENOSYS.
    if (haveOpenat2.load(std::memory_order_relaxed)) {
        struct open_how how = {};
        how.flags = std::uint64_t(flags | O_CLOEXEC);
        // O_TMPFILE contains O_DIRECTORY; the kernel refuses a mode it will not use.
        how.mode = ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const std::string path = Joined(parts);
        // EAGAIN: a rename elsewhere on the file system raced the lookup; the walk has no such
        // limit once a few tries failed.
        for (int attempt = 0; attempt < 4; ++attempt) {
            const long fd = syscall(SYS_openat2, baseFd, path.c_str(), &how, sizeof how);
            if (fd >= 0)
                return int(fd);
            if (errno == ENOSYS) {
                haveOpenat2.store(false, std::memory_order_relaxed);
                break;
            }
            if (errno != EAGAIN)
                return -1;
        }
    }
    return Walk(baseFd, parts, flags, mode);
}

} // namespace

int OpenBeneath(int baseFd, std::string_view rel, int flags, mode_t mode)
{
    std::vector<std::string> parts;
    if (!Components(rel, parts)) {
        errno = EXDEV;
        return -1;
    }
    return Open(baseFd, parts, flags, mode);
}

int OpenBeneathByWalk(int baseFd, std::string_view rel, int flags, mode_t mode)
{
    std::vector<std::string> parts;
    if (!Components(rel, parts)) {
        errno = EXDEV;
        return -1;
    }
    return Walk(baseFd, parts, flags, mode);
}

// "a/b/c" opens "a/b" and sets name to "c"; "c" alone opens the base folder itself. An empty path
// or "." has no last name and gives EINVAL. Whether name exists is not checked.
int OpenParentBeneath(int baseFd, std::string_view rel, std::string& name)
{
    std::vector<std::string> parts;
    if (!Components(rel, parts)) {
        errno = EXDEV;
        return -1;
    }
    if (parts.empty()) {
        errno = EINVAL;
        return -1;
    }
    name = std::move(parts.back());
    parts.pop_back();
    return Open(baseFd, parts, O_PATH | O_DIRECTORY, 0);
}

int OpenBelowPath(const std::string& base, std::string_view rel, int flags, mode_t mode)
{
    std::vector<std::string> parts;
    if (!Components(rel, parts)) {
        errno = EXDEV;
        return -1;
    }
    // A base reached through a link is resolved in two steps: noted, its next folders are too.
    thread_local std::string linkedBase;
    if (haveOpenat2.load(std::memory_order_relaxed) && base != linkedBase) {
        struct open_how how = {};
        how.flags = std::uint64_t(flags | O_CLOEXEC);
        how.mode = ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) ? mode : 0;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const std::string path = base + "/" + Joined(parts);
        const long fd = syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
        if (fd >= 0)
            return int(fd);
        // A link somewhere (in base, which may have one, or below it), a rename racing the
        // lookup, or no openat2: the steps tell which.
        if (errno == ENOSYS)
            haveOpenat2.store(false, std::memory_order_relaxed);
        else if (errno == ELOOP)
            linkedBase = base;
        else if (errno != EAGAIN)
            return -1;
    }
    const int folder = open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return -1;
    const int fd = Open(folder, parts, flags, mode);
    const int err = errno;
    ::close(folder);
    errno = err;
    return fd;
}

Fd OpenBelow(const std::string& base, std::string_view rel, int flags, mode_t mode)
{
    // base is opened the ordinary way, links included; only rel is held to the rules.
    Fd folder(open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        throw std::system_error(errno, std::generic_category(), base);
    Fd fd(OpenBeneath(folder.get(), rel, flags, mode));
    if (fd.get() < 0)
        throw std::system_error(errno, std::generic_category(),
                                rel.empty() ? base : base + "/" + std::string(rel));
    return fd;
}

int MakeFoldersBeneath(int baseFd, std::string_view rel)
{
    std::vector<std::string> parts;
    if (!Components(rel, parts)) {
        errno = EXDEV;
        return -1;
    }
    // A descriptor of its own, so that the caller can close the result without closing baseFd,
    // also when rel is empty.
    Fd at(openat(baseFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const std::string& part : parts) {
        if (at.get() < 0)
            return -1;
        int fd = Open(at.get(), {part}, O_PATH | O_DIRECTORY, 0);
        if (fd < 0 && errno == ENOENT) {
            // EEXIST means that something else made the name meanwhile; the Open after it still
            // refuses the name if it is a link or no folder.
            if (mkdirat(at.get(), part.c_str(), 0777) != 0 && errno != EEXIST)
                return -1;
            fd = Open(at.get(), {part}, O_PATH | O_DIRECTORY, 0);
        }
        at = Fd(fd);
    }
    return at.release();
}
