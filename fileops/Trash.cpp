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

#include "platform/FileUtil.h"
#include "platform/Intl.h"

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

[[noreturn]] void FailInfo(int err, const std::string& infoPath)
{
    throw std::runtime_error(std::string(_(err_write_trashinfo)) + "\n" + infoPath + ": " +
                             std::generic_category().message(err));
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

struct PendingFolder {
    std::string path;
    struct stat st;
};

void CopyEntry(const std::string& from, const std::string& to, const struct stat& st,
               std::vector<PendingFolder>& folders);

// Copies what lies in a folder into the existing folder `to`, without following any link.
// The folders' own modes and times are only noted here and set at the very end, so that a
// read-only folder does not block its copied content and a partial copy stays removable.
void CopyFolderContent(const std::string& from, const std::string& to,
                       std::vector<PendingFolder>& folders)
{
    for (const std::string& name : FolderNames(from)) {
        std::string child = from + "/" + name;
        struct stat st;
        if (lstat(child.c_str(), &st) != 0)
            throw std::system_error(errno, std::generic_category(), child);
        CopyEntry(child, to + "/" + name, st, folders);
    }
}

void CopyEntry(const std::string& from, const std::string& to, const struct stat& st,
               std::vector<PendingFolder>& folders)
{
    if (S_ISDIR(st.st_mode)) {
        if (mkdir(to.c_str(), 0700) != 0)
            throw std::system_error(errno, std::generic_category(), to);
        CopyFolderContent(from, to, folders);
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

// The move across file systems: copy into the trash, then remove the original. A failed copy
// leaves nothing in the trash and the original untouched. `copyKept` tells whether a copy
// stays in the trash.
bool CopyAndDelete(const std::string& path, const struct stat& st, const std::string& folder,
                   const std::string& target, bool& copyKept)
{
    copyKept = false;
    std::vector<PendingFolder> folders;
    if (S_ISDIR(st.st_mode)) {
        // A folder that holds the trash would be copied into its own copy without end.
        if (LiesWithin(folder, path))
            return false;
        // The copy's root is created first and alone, so the cleanup below only ever removes
        // what this call created.
        if (mkdir(target.c_str(), 0700) != 0)
            return false;
        try {
            CopyFolderContent(path, target, folders);
            folders.push_back({target, st});
            SetFolderAttributes(folders);
        } catch (const std::exception&) {
            RemoveQuietly(target);
            return false;
        }
        copyKept = true;
        // What was already removed from the old place is in the copy, so the copy stays
        // when the rest cannot go.
        try {
            RemoveTree(path);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    try {
        CopyEntry(path, target, st, folders);
    } catch (const std::exception&) {
        return false;
    }
    if (unlink(path.c_str()) != 0) {
        // The original is still whole: a copy in the trash would only be a stray duplicate.
        unlink(target.c_str());
        return false;
    }
    copyKept = true;
    return true;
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

bool MoveToTrash(const std::string& argPath)
{
    std::string path = argPath;
    if (!path.empty() && path.back() == '/')
        path.pop_back();

    std::string name = path.substr(path.rfind('/') + 1);
    struct stat st;
    if (name.empty() || name == "." || name == ".." || lstat(path.c_str(), &st) != 0)
        return false;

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
        return true;

    // Most often the trash lies on another file system.
    bool copyKept = false;
    bool moved = CopyAndDelete(path, st, folder, target, copyKept);
    if (standard && !copyKept)
        unlink(infoPath.c_str());
    return moved;
}
