#include "fileops/Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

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

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Creates the folder and its missing parents, private to the user as the trash should be.
void MakeFolders(const std::string& path)
{
    for (size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
        std::string part = path.substr(0, pos);
        if (!part.empty())
            mkdir(part.c_str(), 0700);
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

std::string ReasonText(int err)
{
    return std::generic_category().message(err);
}

[[noreturn]] void FailInfo(int err, const std::string& infoPath)
{
    throw FileOpError(_(err_write_trashinfo), infoPath, ReasonText(err));
}

// Writes the record into a file that open() with O_EXCL has just created, and removes the
// file again when the record cannot be written completely.
void WriteInfo(int fd, const std::string& infoPath, const std::string& itemPath)
{
    std::string record = "[Trash Info]\nPath=" + EncodeTrashPath(itemPath) +
                         "\nDeletionDate=" + LocalDeletionDate() + "\n";
    const char* data = record.data();
    size_t left = record.size();
    int err = 0;
    while (left > 0) {
        ssize_t n = write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        data += n;
        left -= size_t(n);
    }
    if (close(fd) != 0 && !err)
        err = errno;
    if (err) {
        unlink(infoPath.c_str());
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
bool IsMountPoint(const std::string& path, const struct stat& st)
{
    struct statx sx;
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &sx) == 0 &&
        (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    struct stat parent;
    return stat(ParentFolder(path).c_str(), &parent) == 0 && parent.st_dev != st.st_dev;
}

// Writes everything of the file system that holds `folder` onto its medium, the folders'
// entries included.
void FlushFileSystemOf(const std::string& folder)
{
    Fd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || syncfs(fd.get()) != 0)
        throw std::system_error(errno, std::generic_category(), folder);
}

struct PendingFolder {
    std::string path;
    struct stat st;
};

void CopyEntry(const std::string& from, const std::string& to, const struct stat& st,
               std::vector<PendingFolder>& folders);

// Copies what lies in a folder into the existing folder `to`, without following any link.
// The folders' own modes and times are only noted here and set at the very end, so that a
// read-only folder does not block its copied content and a partial copy stays removable.
// Another file system mounted below refuses the copy: removing the original afterwards would
// empty that volume.
void CopyFolderContent(const std::string& from, const std::string& to, dev_t device,
                       std::vector<PendingFolder>& folders)
{
    for (const std::string& name : FolderNames(from)) {
        std::string child = EntryPath(from, name);
        struct stat st;
        if (lstat(child.c_str(), &st) != 0)
            throw std::system_error(errno, std::generic_category(), child);
        if (st.st_dev != device || (S_ISDIR(st.st_mode) && IsMountPoint(child, st)))
            throw std::system_error(EBUSY, std::generic_category(), child);
        CopyEntry(child, EntryPath(to, name), st, folders);
    }
}

void CopyEntry(const std::string& from, const std::string& to, const struct stat& st,
               std::vector<PendingFolder>& folders)
{
    if (S_ISDIR(st.st_mode)) {
        if (mkdir(to.c_str(), 0700) != 0)
            throw std::system_error(errno, std::generic_category(), to);
        CopyFolderContent(from, to, st.st_dev, folders);
        folders.push_back({to, st});
    } else if (S_ISREG(st.st_mode)) {
        CopyFileNew(from, to);
    } else if (S_ISLNK(st.st_mode)) {
        CopySymlink(from, to);
    } else {
        // Pipes, sockets and device nodes: recreate the node, never open it.
        if (mknod(to.c_str(), (st.st_mode & S_IFMT) | 0600, st.st_rdev) != 0)
            throw std::system_error(errno, std::generic_category(), to);
        struct timespec times[2] = {st.st_mtim, st.st_mtim};
        if (chmod(to.c_str(), st.st_mode & 07777) != 0 ||
            utimensat(AT_FDCWD, to.c_str(), times, 0) != 0) {
            int err = errno;
            unlink(to.c_str());
            throw std::system_error(err, std::generic_category(), to);
        }
    }
}

void SetFolderAttributes(const std::vector<PendingFolder>& folders)
{
    for (const PendingFolder& f : folders) {
        struct timespec times[2] = {f.st.st_mtim, f.st.st_mtim};
        if (chmod(f.path.c_str(), f.st.st_mode & 07777) != 0 ||
            utimensat(AT_FDCWD, f.path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
            throw std::system_error(errno, std::generic_category(), f.path);
    }
}

void RemoveQuietly(const std::string& path)
{
    try {
        RemoveTree(path);
    } catch (const std::exception&) {
    }
}

// The move across file systems: copy into the trash, flush the copy and its record (`record`
// names the info folder, empty without one) onto the medium, then remove the original. A
// failed copy or flush leaves nothing in the trash and the original untouched. `copyKept`
// tells whether a copy stays in the trash.
TrashResult CopyAndDelete(const std::string& path, const struct stat& st, const std::string& folder,
                          const std::string& record, const std::string& target, bool& copyKept)
{
    copyKept = false;
    const bool isFolder = S_ISDIR(st.st_mode);
    // A folder that holds the trash would be copied into its own copy without end.
    if (isFolder && LiesWithin(folder, path))
        return {EINVAL, path};
    // Set once the target is this call's own, so the cleanup never removes what another
    // process put under that name meanwhile.
    bool made = false;
    try {
        std::vector<PendingFolder> folders;
        if (isFolder) {
            if (mkdir(target.c_str(), 0700) != 0)
                throw std::system_error(errno, std::generic_category(), target);
            made = true;
            CopyFolderContent(path, target, st.st_dev, folders);
            folders.push_back({target, st});
            SetFolderAttributes(folders);
        } else {
            CopyEntry(path, target, st, folders);
            made = true;
        }
        // A power cut after the original is gone must find the copy and its record.
        FlushFileSystemOf(folder);
        struct stat a, b;
        if (!record.empty() && stat(folder.c_str(), &a) == 0 && stat(record.c_str(), &b) == 0 &&
            a.st_dev != b.st_dev)
            FlushFileSystemOf(record);
    } catch (const std::system_error& e) {
        if (made)
            RemoveQuietly(target);
        return {e.code().value(), path};
    }

    copyKept = true;
    try {
        RemoveTree(path);
    } catch (const std::system_error& e) {
        // A file still stands whole, so its copy would only be a stray duplicate. What was
        // already removed of a folder is in the copy, so that copy stays.
        if (!isFolder) {
            unlink(target.c_str());
            copyKept = false;
        }
        return {e.code().value(), FailedPath(e)};
    }
    return {};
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

std::string TrashResult::Reason() const
{
    return ReasonText(error);
}

TrashResult MoveToTrash(const std::string& argPath)
{
    std::string path = argPath;
    if (!path.empty() && path.back() == '/')
        path.pop_back();

    std::string name = BaseName(path);
    if (name.empty() || name == "/" || name == "." || name == "..")
        return {EINVAL, path};
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return {errno, path};
    if (IsMountPoint(path, st))
        return {EBUSY, path};

    // The standard trash, or else the first older trash folder that exists.
    std::string folder = ExpandHome(kTrashFiles);
    std::string infoFolder = ExpandHome(kTrashInfo);
    bool standard = true;
    if (!IsFolder(ExpandHome(kTrashRoot))) {
        for (const char* older : kOlderTrashes) {
            std::string candidate = ExpandHome(older);
            if (IsFolder(candidate)) {
                folder = candidate;
                standard = false;
                break;
            }
        }
        if (standard) {
            // Failures show up when the record is written or the item moved.
            MakeFolders(folder);
            MakeFolders(infoFolder);
        }
    }

    // A free name: nothing of that name in the trash folder and, in the standard layout, no
    // info record of that name. Creating the record exclusively reserves the name.
    std::string part, ext;
    SplitName(name, part, ext);
    std::string chosen;
    std::string infoPath;
    for (unsigned long n = 1;; ++n) {
        chosen = n == 1 ? name : part + "." + std::to_string(n) + ext;
        if (Exists(folder + chosen))
            continue;
        if (!standard)
            break;
        infoPath = infoFolder + chosen + ".trashinfo";
        int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600);
        if (fd >= 0) {
            WriteInfo(fd, infoPath, path);
            break;
        }
        if (errno != EEXIST)
            FailInfo(errno, infoPath);
    }

    std::string target = folder + chosen;
    // Never replace what may have taken the name meanwhile; file systems without the flag
    // get a plain rename.
    int rc = renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && errno == EINVAL)
        rc = rename(path.c_str(), target.c_str());
    if (rc == 0)
        return {};

    // Only a trash on another file system is reached by copying. Any other failure (a
    // read-only or immutable parent, a read-only folder, a busy one) would fail the removal
    // of the original too, after the copy had emptied it part way.
    TrashResult result;
    bool copyKept = false;
    if (errno == EXDEV)
        result = CopyAndDelete(path, st, folder, standard ? infoFolder : std::string(), target,
                               copyKept);
    else
        result = {errno, path};
    if (standard && !copyKept)
        unlink(infoPath.c_str());
    return result;
}
