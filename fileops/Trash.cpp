#include "fileops/Trash.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "fileops/CopyTemporary.h"
#include "platform/Beneath.h"
#include "platform/Disk.h"
#include "platform/FileOpError.h"
#include "platform/FileUtil.h"
#include "platform/Intl.h"
#include "platform/Paths.h"

namespace {

const char* const err_write_trashinfo = N_("Fehler beim Schreiben der Papierkorb-Information");

const char* const kTrashRoot = "~/.local/share/Trash/";
const char* const kTrashFiles = "~/.local/share/Trash/files/";
const char* const kTrashInfo = "~/.local/share/Trash/info/";
// Trash folders of older desktops, used only when the standard one is missing.
const char* const kOlderTrashes[] = {"~/Desktop/Trash/", "~/trash/", "~/Trash/", "~/.trash/",
                                     "~/.Trash/"};

// "~/" becomes $HOME (nothing when HOME is empty or unset); "//", "/./" and "/../" are tidied.
std::string ExpandHome(const std::string& path)
{
    std::string out = path;
    if (path.compare(0, 2, "~/") == 0) {
        const char* env = std::getenv("HOME");
        std::string home = env ? env : "";
        if (home.empty())
            out = path.substr(1);
        else if (home.back() == '/')
            out = home + path.substr(2);
        else
            out = home + path.substr(1);
    }
    return std::filesystem::path(out).lexically_normal().string();
}

bool IsFolder(Disk& disk, const std::string& path)
{
    struct stat st;
    return disk.StatAt(AT_FDCWD, path.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(Disk& disk, const std::string& path)
{
    struct stat st;
    return disk.StatAt(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Creates the folder and its missing parents, private to the user as the trash should be.
void MakeFolders(Disk& disk, const std::string& path)
{
    for (size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
        std::string part = path.substr(0, pos);
        if (!part.empty())
            disk.MkdirAt(AT_FDCWD, part.c_str(), 0700);
        if (pos == std::string::npos)
            break;
    }
}

// Name part and extension: "archive.tar.gz" gives "archive.tar" and ".gz"; a leading dot
// starts no extension, so ".bashrc" gives "" and "".
void SplitName(const std::string& name, std::string& part, std::string& ext)
{
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        part = name;
        ext.clear();
        return;
    }
    part = name.substr(0, dot);
    ext = dot == 0 ? std::string() : name.substr(dot);
}

std::string LocalDeletionDate()
{
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char buf[32];
    strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    return buf;
}

[[noreturn]] void FailInfo(int err, const std::string& infoPath)
{
    throw FileOpError(_(err_write_trashinfo), infoPath, err);
}

// The item stays where it is, for the system's reason `err` (taken before any string is built).
[[noreturn]] void MoveFailed(const std::string& heading, const std::string& path, int err)
{
    throw FileOpError(heading, path, err);
}

// Writes the record into a file that open() with O_EXCL has just created, and removes the
// file again when the record cannot be written completely.
void WriteInfo(Disk& disk, int fd, const std::string& infoPath, const std::string& itemPath)
{
    std::string record = "[Trash Info]\nPath=" + EncodeTrashPath(itemPath) +
                         "\nDeletionDate=" + LocalDeletionDate() + "\n";
    const char* data = record.data();
    size_t left = record.size();
    int err = 0;
    while (left > 0) {
        ssize_t n = disk.Write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        data += n;
        left -= size_t(n);
    }
    if (disk.Close(fd) != 0 && !err)
        err = errno;
    if (err) {
        disk.UnlinkAt(AT_FDCWD, infoPath.c_str(), 0);
        FailInfo(err, infoPath);
    }
}

// Whether `inner` is `outer` itself or lies below it, after resolving links.
bool LiesWithin(const std::string& inner, const std::string& outer)
{
    char a[PATH_MAX], b[PATH_MAX];
    if (!realpath(inner.c_str(), a) || !realpath(outer.c_str(), b))
        return false;
    std::string in = a, out = b;
    if (out == "/")
        return true;
    return in == out || in.compare(0, out.size() + 1, out + "/") == 0;
}

// Whether a file system is mounted at `path`, a bind mount of a folder of the same file system
// included. Kernels without the mount-root attribute are asked by device number.
bool IsMountPoint(Disk& disk, const std::string& path, const struct stat& st)
{
    struct statx sx;
    if (disk.Statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &sx) == 0 &&
        (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    struct stat parent;
    return disk.StatAt(AT_FDCWD, ParentFolder(path).c_str(), &parent, 0) == 0 && parent.st_dev != st.st_dev;
}

// Writes everything of the file system that holds `folder` onto its medium, the folders'
// entries included.
void FlushFileSystemOf(Disk& disk, const std::string& folder)
{
    Fd fd(disk.OpenAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || disk.SyncFs(fd.get()) != 0)
        throw std::system_error(errno, std::generic_category(), folder);
}

// Whether the entry is immutable or append-only: then it cannot be removed or renamed, nor can
// anything in it when it is a folder. Where statx does not tell, the flags are read from a
// folder or regular file itself; other entries pass.
bool Unremovable(Disk& disk, const std::string& path, const struct stat& st)
{
    constexpr unsigned long long kFixed = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    struct statx sx;
    if (disk.Statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &sx) == 0 &&
        (sx.stx_attributes_mask & kFixed) == kFixed)
        return (sx.stx_attributes & kFixed) != 0;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
        return false;
    Fd fd(disk.OpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (S_ISDIR(st.st_mode) ? O_DIRECTORY : 0)));
    int flags = 0;
    return fd.get() >= 0 && disk.GetInodeFlags(fd.get(), &flags) == 0 &&
           (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

// Whether the entries of the folder may be removed: it can be written and searched by us, and
// is neither immutable nor append-only. 0, or the reason why not.
int FolderLetsGo(Disk& disk, const std::string& folder, const struct stat& st)
{
    if (disk.AccessAt(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return errno;
    return Unremovable(disk, folder, st) ? EPERM : 0;
}

// Whether the item can leave its place once it is copied: its mount is not read-only, its
// parent folder lets it go and the item itself is not fixed. 0, or the reason why not.
int CanLeave(Disk& disk, const std::string& path, const struct stat& st)
{
    const std::string parent = ParentFolder(path);
    struct statvfs vfs;
    if (disk.StatVfs(parent.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY))
        return EROFS;
    struct stat pst;
    if (disk.StatAt(AT_FDCWD, parent.c_str(), &pst, 0) != 0)
        return errno;
    if (const int err = FolderLetsGo(disk, parent, pst))
        return err;
    return Unremovable(disk, path, st) ? EPERM : 0;
}

struct PendingFolder {
    std::string path;
    struct stat st;
};

void CopyEntry(Disk& disk, const std::string& from, const std::string& to, const struct stat& st,
               std::vector<PendingFolder>& folders);

// Copies what lies in a folder into the existing folder `to`, without following any link.
// The folders' own modes and times are only noted here and set at the very end, so that a
// read-only folder does not block its copied content and a partial copy stays removable.
// Another file system mounted below refuses the copy: removing the original afterwards would
// empty that volume. So does anything the removal would stop at (a folder we may not write,
// an immutable or append-only entry): the original would be emptied part way.
void CopyFolderContent(Disk& disk, const std::string& from, const std::string& to, const struct stat& fromSt,
                       std::vector<PendingFolder>& folders)
{
    const std::vector<std::string> names = FolderNames(from, false, disk);
    if (!names.empty())
        if (const int err = FolderLetsGo(disk, from, fromSt))
            throw std::system_error(err, std::generic_category(), from);
    for (const std::string& name : names) {
        std::string child = EntryPath(from, name);
        struct stat st;
        if (disk.StatAt(AT_FDCWD, child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            throw std::system_error(errno, std::generic_category(), child);
        if (st.st_dev != fromSt.st_dev || (S_ISDIR(st.st_mode) && IsMountPoint(disk, child, st)))
            throw std::system_error(EBUSY, std::generic_category(), child);
        if (Unremovable(disk, child, st))
            throw std::system_error(EPERM, std::generic_category(), child);
        CopyEntry(disk, child, EntryPath(to, name), st, folders);
    }
}

void CopyEntry(Disk& disk, const std::string& from, const std::string& to, const struct stat& st,
               std::vector<PendingFolder>& folders)
{
    if (S_ISDIR(st.st_mode)) {
        if (disk.MkdirAt(AT_FDCWD, to.c_str(), 0700) != 0)
            throw std::system_error(errno, std::generic_category(), to);
        CopyFolderContent(disk, from, to, st, folders);
        folders.push_back({to, st});
    } else if (S_ISREG(st.st_mode)) {
        CopyFileNew(from, to, disk);
    } else if (S_ISLNK(st.st_mode)) {
        CopySymlink(from, to, disk);
    } else {
        // Pipes, sockets and device nodes: recreate the node, never open it.
        if (disk.MknodAt(AT_FDCWD, to.c_str(), (st.st_mode & S_IFMT) | 0600, st.st_rdev) != 0)
            throw std::system_error(errno, std::generic_category(), to);
        struct timespec times[2] = {st.st_mtim, st.st_mtim};
        if (disk.ChmodAt(AT_FDCWD, to.c_str(), st.st_mode & 07777) != 0 ||
            disk.UtimensAt(AT_FDCWD, to.c_str(), times, 0) != 0) {
            int err = errno;
            disk.UnlinkAt(AT_FDCWD, to.c_str(), 0);
            throw std::system_error(err, std::generic_category(), to);
        }
    }
}

void SetFolderAttributes(Disk& disk, const std::vector<PendingFolder>& folders)
{
    for (const PendingFolder& f : folders) {
        struct timespec times[2] = {f.st.st_mtim, f.st.st_mtim};
        if (disk.ChmodAt(AT_FDCWD, f.path.c_str(), f.st.st_mode & 07777) != 0 ||
            disk.UtimensAt(AT_FDCWD, f.path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
            throw std::system_error(errno, std::generic_category(), f.path);
    }
}

void RemoveQuietly(Disk& disk, const std::string& path)
{
    try {
        RemoveTree(path, disk);
    } catch (const std::exception&) {
    }
}

// A copy across file systems is built in a folder of this name pattern beside the trash's
// `files` folder, held locked while it is built, and renamed into `files` only when complete:
// the desktop never lists a partial copy. What a killed move left is removed by the next one.
const char* const kStagingPrefix = ".kelvaron-trash-";

// Removes the staging folders that no running move holds: their copies never became visible,
// and their originals were never touched.
void RemoveLeftovers(Disk& disk, const std::string& stagingRoot)
{
    std::vector<std::string> names;
    try {
        names = FolderNames(stagingRoot, false, disk);
    } catch (const std::system_error&) {
        return;
    }
    for (const std::string& name : names) {
        if (name.compare(0, std::strlen(kStagingPrefix), kStagingPrefix) != 0)
            continue;
        const std::string path = EntryPath(stagingRoot, name);
        Fd dir(disk.OpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (dir.get() < 0 || disk.Flock(dir.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // The copy's folders got their own modes at its end; a read-only one must not keep
        // the rest.
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec))
                (void)disk.ChmodAt(AT_FDCWD, it->path().c_str(), 0700);
        }
        RemoveQuietly(disk, path);
    }
}

// A folder of the staging pattern in `stagingRoot`, created and locked for this move.
struct Staging {
    std::string path;
    Fd lock;

    int Make(Disk& disk, const std::string& stagingRoot)
    {
        std::string pattern = EntryPath(stagingRoot, std::string(kStagingPrefix) + "XXXXXX");
        if (!mkdtemp(pattern.data()))
            return errno;
        path = pattern;
        lock = Fd(disk.OpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (lock.get() < 0 || disk.Flock(lock.get(), LOCK_EX) != 0) {
            const int err = errno;
            disk.UnlinkAt(AT_FDCWD, path.c_str(), AT_REMOVEDIR);
            path.clear();
            return err;
        }
        return 0;
    }
    void Remove(Disk& disk)
    {
        if (!path.empty())
            RemoveQuietly(disk, path);
        path.clear();
    }
};

// The free name in the trash folder: nothing of that name there and, in the standard layout
// (`infoFolder` not empty), no info record of that name. Creating the record exclusively
// reserves the name; `infoPath` is then the record's path. Throws FileOpError when the record
// cannot be written.
std::string ReserveName(Disk& disk, const std::string& folder, const std::string& infoFolder, const std::string& name,
                        const std::string& itemPath, std::string& infoPath)
{
    std::string part, ext;
    SplitName(name, part, ext);
    for (unsigned long n = 1;; ++n) {
        std::string chosen = n == 1 ? name : part + "." + std::to_string(n) + ext;
        if (Exists(disk, folder + chosen))
            continue;
        if (infoFolder.empty())
            return chosen;
        infoPath = infoFolder + chosen + ".trashinfo";
        int fd = disk.OpenAt(AT_FDCWD, infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            WriteInfo(disk, fd, infoPath, itemPath);
            return chosen;
        }
        if (errno != EEXIST)
            FailInfo(errno, infoPath);
    }
}

// Renames without replacing what may have taken the name meanwhile; file systems without the
// flag get a plain rename.
int RenameNoReplace(Disk& disk, const std::string& from, const std::string& to)
{
    int rc = disk.RenameAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && errno == EINVAL)
        rc = disk.RenameAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0);
    return rc == 0 ? 0 : errno;
}

// The move across file systems. Nothing is copied unless the item can leave its place
// afterwards. The copy is built in a staging folder and flushed; only then does it get its
// record and its name in the trash, which are flushed in turn before the original is removed.
// A failure before that leaves nothing in the trash and the original untouched.
// `path` is the item's path as the user knows it (for the record and the messages), `at` the
// one the calls work on (the same path, or one through the descriptor of its folder).
void CopyAndDelete(Disk& disk, const std::string& path, const std::string& at, const struct stat& st,
                   const std::string& folder, const std::string& infoFolder, const std::string& failed)
{
    const bool isFolder = S_ISDIR(st.st_mode);
    // A folder that holds the trash would be copied into its own copy without end.
    if (isFolder && LiesWithin(folder, at))
        throw FileOpError(failed, path, EINVAL);
    if (const int err = CanLeave(disk, at, st))
        throw FileOpError(failed, path, err);

    // Beside `files` in the standard trash, where the desktop does not look; an older trash
    // folder holds it itself under its hidden name.
    const std::string stagingRoot = infoFolder.empty() ? folder : ParentFolder(folder.substr(0, folder.size() - 1));
    RemoveLeftovers(disk, stagingRoot);
    Staging staging;
    if (const int err = staging.Make(disk, stagingRoot))
        throw FileOpError(failed, path, err);
    const std::string name = BaseName(path);
    const std::string staged = EntryPath(staging.path, name);
    try {
        std::vector<PendingFolder> folders;
        if (isFolder) {
            if (disk.MkdirAt(AT_FDCWD, staged.c_str(), 0700) != 0)
                throw std::system_error(errno, std::generic_category(), staged);
            CopyFolderContent(disk, at, staged, st, folders);
            folders.push_back({staged, st});
            SetFolderAttributes(disk, folders);
        } else {
            CopyEntry(disk, at, staged, st, folders);
        }
        FlushFileSystemOf(disk, staging.path);
    } catch (const std::system_error& e) {
        staging.Remove(disk);
        // A file changed while it was copied (CopyFileNew): the original stays where it is.
        if (e.code().value() == EAGAIN)
            throw FileOpError(failed, path, ChangedDuringCopyText(), EAGAIN);
        throw FileOpError(failed, path, e.code().value());
    }

    // The copy is complete: now it may be listed.
    std::string infoPath;
    std::string chosen;
    try {
        chosen = ReserveName(disk, folder, infoFolder, name, path, infoPath);
    } catch (...) {
        staging.Remove(disk);
        throw;
    }
    const std::string target = folder + chosen;
    if (const int err = RenameNoReplace(disk, staged, target)) {
        if (!infoPath.empty())
            disk.UnlinkAt(AT_FDCWD, infoPath.c_str(), 0);
        staging.Remove(disk);
        throw FileOpError(failed, path, err);
    }
    staging.Remove(disk);
    try {
        // A power cut after the original is gone must find the copy and its record.
        FlushFileSystemOf(disk, folder);
        struct stat a, b;
        if (!infoFolder.empty() && disk.StatAt(AT_FDCWD, folder.c_str(), &a, 0) == 0 &&
            disk.StatAt(AT_FDCWD, infoFolder.c_str(), &b, 0) == 0 && a.st_dev != b.st_dev)
            FlushFileSystemOf(disk, infoFolder);
    } catch (const std::system_error& e) {
        RemoveQuietly(disk, target);
        if (!infoPath.empty())
            disk.UnlinkAt(AT_FDCWD, infoPath.c_str(), 0);
        throw FileOpError(failed, path, e.code().value());
    }

    try {
        RemoveTree(at, disk);
    } catch (const std::system_error& e) {
        // A file still stands whole, so its copy would only be a stray duplicate. What was
        // already removed of a folder is in the copy, so that copy stays.
        if (!isFolder) {
            disk.UnlinkAt(AT_FDCWD, target.c_str(), 0);
            if (!infoPath.empty())
                disk.UnlinkAt(AT_FDCWD, infoPath.c_str(), 0);
        }
        std::string stands = FailedPath(e);
        if (stands.compare(0, at.size(), at) == 0)
            stands = path + stands.substr(at.size());
        throw FileOpError(failed, stands, e.code().value());
    }
}

} // namespace

std::string EncodeTrashPath(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '/' || c == ':' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void MoveToTrash(const std::string& argPath, const std::string& below, const std::string& failed, Disk& disk)
{
    std::string path = argPath;
    if (!path.empty() && path.back() == '/')
        path.pop_back();

    std::string name = BaseName(path);
    if (name.empty() || name == "/" || name == "." || name == "..")
        throw FileOpError(failed, path, EINVAL);

    // Below a side's folder the item is reached through its folder's descriptor, opened
    // without a link on the way; every call then works on the name in that very folder.
    std::string at = path;
    Fd parent;
    if (!below.empty()) {
        const std::string rel = PathBelow(path, below);
        if (rel.empty())
            throw FileOpError(failed, path, EXDEV);
        Fd base(disk.OpenAt(AT_FDCWD, below.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (base.get() < 0)
            MoveFailed(failed, path, errno);
        std::string leaf;
        parent = Fd(OpenParentBeneath(base.get(), rel, leaf));
        if (parent.get() < 0)
            MoveFailed(failed, path, errno);
        if (access("/proc/self/fd", X_OK) == 0)
            at = "/proc/self/fd/" + std::to_string(parent.get()) + "/" + leaf;
    }

    struct stat st;
    if (disk.StatAt(AT_FDCWD, at.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        MoveFailed(failed, path, errno);
    if (IsMountPoint(disk, at, st))
        throw FileOpError(failed, path, EBUSY);

    // The standard trash, or else the first older trash folder that exists.
    std::string folder = ExpandHome(kTrashFiles);
    std::string infoFolder = ExpandHome(kTrashInfo);
    bool standard = true;
    if (!IsFolder(disk, ExpandHome(kTrashRoot))) {
        for (const char* older : kOlderTrashes) {
            std::string candidate = ExpandHome(older);
            if (IsFolder(disk, candidate)) {
                folder = candidate;
                standard = false;
                break;
            }
        }
        if (standard) {
            // Failures show up when the record is written or the item moved.
            MakeFolders(disk, folder);
            MakeFolders(disk, infoFolder);
        }
    }

    std::string infoPath;
    const std::string chosen = ReserveName(disk, folder, standard ? infoFolder : std::string(), name, path, infoPath);
    const int err = RenameNoReplace(disk, at, folder + chosen);
    if (err == 0)
        return;
    if (standard)
        disk.UnlinkAt(AT_FDCWD, infoPath.c_str(), 0);
    // Only a trash on another file system is reached by copying. Any other failure (a
    // read-only or immutable parent, a read-only folder, a busy one) would fail the removal
    // of the original too, after the copy had emptied it part way.
    if (err != EXDEV)
        throw FileOpError(failed, path, err);
    CopyAndDelete(disk, path, at, st, folder, standard ? infoFolder : std::string(), failed);
}
