#include "fileops/CopyTemporary.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>
#include <vector>

#include "fileops/Versions.h"
#include "platform/FileOpError.h"
#include "platform/Intl.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"
#include "settings/OptionClass.h"

namespace {

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The names of the folder open as `folderFd` other than our own temporary files; empty when it
// cannot be read (a copy into it then fails and says why).
std::unordered_set<std::string> ListNames(int folderFd, const std::string& folder, bool removeLeftovers)
{
    std::unordered_set<std::string> names;
    if (folderFd < 0)
        return names;
    try {
        for (std::string& n : FolderNamesAt(folderFd, folder)) {
            if (IsOwnTemporaryName(n)) {
                if (removeLeftovers)
                    RemoveLeftover(folderFd, n);
                continue;
            }
            names.insert(std::move(n));
        }
    } catch (const std::system_error&) {
    }
    return names;
}

// A name in the folder open as `folderFd` that no file of the user has, hidden, made by
// `create` (which answers -1 with errno EEXIST where the name is taken).
template <typename Create>
int CreateUnderTemporaryName(std::string& name, Create&& create)
{
    static std::mt19937 gen{std::random_device{}()};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string random;
        for (int i = 0; i < 4; ++i)
            random += letters[gen() % (sizeof letters - 1)];
        name = OwnTemporaryName(random);
        const int result = create(name);
        if (result >= 0 || errno != EEXIST)
            return result;
    }
    errno = EEXIST;
    return -1;
}

// The bits a copy of a file with the bits `source` is created with: 0666, so that the umask
// (and a default ACL of the folder) apply as to any new file, but never more for the group and
// the others than the source grants them: a file only its owner may read stays so on the backup.
mode_t NewCopyMode(mode_t source)
{
    return 0666 & (source | 0700);
}

// A new, empty file in the folder open as `folderFd` under a temporary name, locked for this
// copy, created with `mode`.
int CreateTemporary(Disk& disk, int folderFd, std::string& name, struct stat& mine, mode_t mode)
{
    return CreateUnderTemporaryName(name, [&](const std::string& n) {
        Fd fd(disk.OpenAt(folderFd, n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd.get() < 0)
            return -1;
        // Another copy's clean-up may have taken the new file for a leftover in the moment
        // before the lock: then it has no name any more, and another name is tried. Where the
        // medium has no locks the copy goes on without one.
        while (disk.Flock(fd.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
        if (disk.StatAt(fd.get(), "", &mine, AT_EMPTY_PATH) != 0)
            return -1;
        if (mine.st_nlink == 0) {
            errno = EEXIST;
            return -1;
        }
        return fd.release();
    });
}

// A new file without a name in the folder open as `folderFd`, where the file system has them;
// -1 elsewhere.
int CreateUnnamed(Disk& disk, int folderFd, mode_t mode)
{
    // Its name may come through /proc when it is complete.
    static const bool procMounted = access("/proc/self/fd", X_OK) == 0;
    if (!procMounted || folderFd < 0)
        return -1;
    return disk.OpenAt(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

// The path of `name` in the folder open as `folderFd` that reaches it without walking the
// folder's own path again (through /proc where it is mounted).
std::string PathIn(int folderFd, const std::string& name, const std::string& fallback)
{
    static const bool procMounted = access("/proc/self/fd", X_OK) == 0;
    return procMounted ? "/proc/self/fd/" + std::to_string(folderFd) + "/" + name : fallback;
}

// The old file's extended attributes (its ACL among them) on the new one, as far as the
// medium keeps them and we may set them.
void CopyExtendedAttributes(const std::string& from, int toFd)
{
    ssize_t size = llistxattr(from.c_str(), nullptr, 0);
    if (size <= 0)
        return;
    std::vector<char> list(size_t(size) + 1, '\0');
    size = llistxattr(from.c_str(), list.data(), list.size() - 1);
    if (size <= 0)
        return;
    std::vector<char> value;
    for (const char* name = list.data(); name < list.data() + size; name += std::strlen(name) + 1) {
        const ssize_t n = lgetxattr(from.c_str(), name, nullptr, 0);
        if (n < 0)
            continue;
        value.resize(size_t(n) + 1);
        const ssize_t got = lgetxattr(from.c_str(), name, value.data(), value.size());
        if (got >= 0)
            (void)fsetxattr(toFd, name, value.data(), size_t(got), 0);
    }
}

} // namespace

bool MayWrite(const std::string& path)
{
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

std::string CollisionReason(const std::string& wanted, const std::string& found)
{
    return FillText(_("„%s“ existiert auf dem Ziel schon als „%s“."), {wanted, found});
}

std::string ChangedDuringCopyText()
{
    return _("Die Datei hat sich während des Kopierens geändert.");
}

std::string LinkOnTheWayText()
{
    return _("Ein Ordner auf dem Weg zur Datei ist eine symbolische Verknüpfung; ihr wird nicht gefolgt.");
}

std::unordered_set<std::string>& TargetFolders::Enter(const std::string& folder)
{
    auto it = folders_.find(folder);
    if (it == folders_.end())
        it = folders_.emplace(folder, ListNames(Handle(folder), folder, true)).first;
    return it->second;
}

void TargetFolders::Add(const std::string& folder, const std::string& name)
{
    Enter(folder).insert(name);
}

std::string TargetFolders::OtherSpelling(const std::string& folder, const std::string& name,
                                        const struct stat* found)
{
    struct stat looked;
    if (!found) {
        if (fstatat(Handle(folder), name.c_str(), &looked, AT_SYMLINK_NOFOLLOW) != 0)
            return {};
        found = &looked;
    }
    std::unordered_set<std::string>& names = Enter(folder);
    if (names.count(name))
        return {};
    // Someone else may have written into the folder since it was listed: look again.
    const int fd = Handle(folder);
    names = ListNames(fd, folder, false);
    if (names.count(name))
        return {};
    const std::string key = LooseNameKey(name);
    std::string similar;
    for (const std::string& n : names) {
        struct stat st;
        if (fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(st, *found))
            return n;
        if (similar.empty() && LooseNameKey(n) == key)
            similar = n;
    }
    return similar;
}

std::string LooseNameKey(const std::string& name)
{
    const size_t last = name.find_last_not_of(". ");
    std::string key;
    if (last == std::string::npos)
        return key;
    for (size_t i = 0; i <= last; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x80)
            key += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c);
        else if ((c & 0xC0) != 0x80)
            key += '\x80'; // the lead byte of a character; its continuation bytes add nothing
    }
    return key;
}

std::string LoosePathKey(const std::string& path)
{
    std::string key;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        key += LooseNameKey(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            return key;
        key += '/';
        start = slash + 1;
    }
}

bool FoldedOnMedium(const std::string& folder, const std::string& rel)
{
    std::string at = folder;
    size_t start = 0;
    while (start <= rel.size()) {
        const size_t slash = rel.find('/', start);
        const std::string name = rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const std::string path = JoinPath(at, name);
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            return false;
        try {
            const std::vector<std::string> names = FolderNames(at, true);
            if (std::find(names.begin(), names.end(), name) == names.end())
                return true;
        } catch (const std::system_error&) {
            return false;
        }
        if (slash == std::string::npos)
            break;
        at = path;
        start = slash + 1;
    }
    return false;
}

int PutInPlace(PendingCopy& copy)
{
    const int folder = copy.folder ? copy.folder->get() : -1;
    Disk& disk = *copy.disk;
    if (!copy.temporary.empty() && copy.keepOld)
        return ReplaceKeepingVersion(folder, copy.temporary, copy.name, copy.keepOld->get(), disk);
    if (!copy.temporary.empty())
        return disk.RenameAt(folder, copy.temporary.c_str(), folder, copy.name.c_str(), 0) == 0 ? 0 : errno;
    // Newer kernels name a file that this process made through its descriptor; older ones only
    // for a privileged process (ENOENT otherwise), and then through /proc, which costs a walk
    // through /proc for every file.
    static std::atomic<bool> byDescriptor{true};
    if (byDescriptor.load(std::memory_order_relaxed)) {
        if (disk.LinkAt(copy.file.get(), "", folder, copy.name.c_str(), AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != ENOENT && errno != EPERM && errno != EINVAL)
            return errno;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(copy.file.get());
    if (disk.LinkAt(AT_FDCWD, self.c_str(), folder, copy.name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return errno;
    byDescriptor.store(false, std::memory_order_relaxed);
    return 0;
}

void Discard(PendingCopy& copy)
{
    if (!copy.temporary.empty() && copy.folder)
        copy.disk->UnlinkAt(copy.folder->get(), copy.temporary.c_str(), 0);
    copy.file.close();
}

// A file at least this large is handed to the disk once its bytes are written (see below).
constexpr off_t kEarlyWriteSize = 64 * 1024;
// Below this, a file's holes are not worth looking for.
constexpr off_t kSparseMinimum = 64 * 1024;

namespace {

// The copy of `from` is refused, for the system's reason `err` or a text of ours.
[[noreturn]] void Refuse(const std::string& from, int err)
{
    throw FileOpError(TOptionClass::errT4Copy(), from, err);
}
[[noreturn]] void Refuse(const std::string& from, int err, const std::string& reason)
{
    throw FileOpError(TOptionClass::errT4Copy(), from, reason, err);
}

// The link at `from` as a new link beside the target under a temporary name.
void WriteTemporaryLink(Disk& disk, const std::string& from, int fromFolder, const std::string& fromName,
                        int toFolder, const struct stat& src, PendingCopy& out)
{
    std::string text;
    if (!ReadLinkTextAt(fromFolder, fromName, text, disk))
        Refuse(from, errno);
    std::string tmp;
    if (CreateUnderTemporaryName(tmp, [&](const std::string& n) {
            return disk.SymlinkAt(text.c_str(), toFolder, n.c_str()) == 0 ? 0 : -1;
        }) != 0)
        Refuse(from, errno);
    // Flushing the folder brings the new link onto the medium.
    Fd folder(disk.OpenAt(toFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat mine;
    if (folder.get() < 0 || disk.StatAt(folder.get(), "", &mine, AT_EMPTY_PATH) != 0) {
        const int err = errno;
        disk.UnlinkAt(toFolder, tmp.c_str(), 0);
        Refuse(from, err);
    }
    // Many media keep no time of a link; that costs nothing, as links are compared by their text.
    const struct timespec times[2] = {{src.st_mtim.tv_sec, 0}, {src.st_mtim.tv_sec, 0}};
    (void)disk.UtimensAt(toFolder, tmp.c_str(), times, AT_SYMLINK_NOFOLLOW);
    out.file = std::move(folder);
    out.temporary = tmp;
    out.device = mine.st_dev;
    out.link = true;
}

} // namespace

void WriteTemporaryCopy(const std::string& from, const std::string& to, FolderHandle& sources,
                        TargetFolders& folders, const std::function<void(std::uint64_t)>& betweenBlocks,
                        PendingCopy& out, Disk& disk)
{
    out.disk = &disk;
    // The source's folder is reached without following a link below its side's folder (a
    // folder swapped for a link since the list was made would lead outside it), and the file
    // itself is opened relative to that folder. O_NONBLOCK: a source that has become a pipe
    // must not wait for a writer; the type test below refuses it. O_NOFOLLOW: a link is
    // copied as a link.
    const int fromFolder = sources.Get(ParentFolder(from));
    if (fromFolder < 0) {
        if (sources.Error() == ELOOP || sources.Error() == EXDEV)
            Refuse(from, sources.Error(), LinkOnTheWayText());
        Refuse(from, sources.Error());
    }
    const std::shared_ptr<const Fd> fromFolderHeld = sources.Shared();
    const std::string fromName = BaseName(from);
    Fd in(disk.OpenAt(fromFolder, fromName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat src;
    bool link = false;
    if (in.get() < 0) {
        if (errno != ELOOP || disk.StatAt(fromFolder, fromName.c_str(), &src, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(src.st_mode))
            Refuse(from, errno == ELOOP ? EINVAL : errno);
        link = true;
    } else if (disk.StatAt(in.get(), "", &src, AT_EMPTY_PATH) != 0) {
        Refuse(from, errno);
    } else if (!S_ISREG(src.st_mode)) {
        Refuse(from, EINVAL);
    }
    // O_NONBLOCK stays: a regular file's reads do not look at it.

    // The target's folder is reached without following a link below the side's folder, and
    // the target's own name is created or replaced relative to it, so nothing is written
    // through a link.
    const std::string folder = ParentFolder(to);
    const std::string name = BaseName(to);
    const int toFolder = folders.Handle(folder);
    if (toFolder < 0)
        Refuse(from, folders.HandleError());
    out.folder = folders.SharedHandle();
    out.name = name;
    out.target = to;

    // A medium that folds names would let the rename replace another file that merely looks
    // alike: the target must be there under its own bytes or not at all.
    struct stat old;
    const bool replacing = disk.StatAt(toFolder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (replacing) {
        const std::string other = folders.OtherSpelling(folder, name, &old);
        if (!other.empty())
            Refuse(from, EEXIST, CollisionReason(name, other));
    }
    // A link at the target's name is replaced like a file, but passes nothing on.
    const bool replacingFile = replacing && !S_ISLNK(old.st_mode);
    if (replacing && S_ISDIR(old.st_mode))
        Refuse(from, EISDIR);
    if (replacingFile && disk.AccessAt(toFolder, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        Refuse(from, errno); // the rename would pass what writing into the target would not

    folders.Enter(folder);
    out.replaces = replacing;
    if (link)
        return WriteTemporaryLink(disk, from, fromFolder, fromName, toFolder, src, out);

    std::string tmp;
    struct stat mine;
    const mode_t mode = NewCopyMode(src.st_mode);
    Fd file(replacing ? -1 : CreateUnnamed(disk, toFolder, mode));
    if (file.get() >= 0)
        mine.st_dev = folders.HandleDevice();
    else
        file = Fd(CreateTemporary(disk, toFolder, tmp, mine, mode));
    if (file.get() < 0)
        Refuse(from, errno);
    const auto removeTemporary = [&] {
        if (!tmp.empty())
            disk.UnlinkAt(toFolder, tmp.c_str(), 0);
    };
    // From a large file's second block on, the disk starts writing what is copied (without
    // waiting for it), so the group's flush finds little left instead of the whole file; a file
    // of one block from 64 KiB on is handed over when it is written. Smaller files are left to
    // the flush: one write each of their own would cost more than it saves.
    const int written = file.get();
    int blocks = 0;
    const std::function<void()> eachBlock = [&] {
        if (++blocks > 1)
            (void)sync_file_range(written, 0, 0, SYNC_FILE_RANGE_WRITE);
        if (betweenBlocks) {
            const off_t at = lseek(written, 0, SEEK_CUR);
            betweenBlocks(at > 0 ? std::uint64_t(at) : 0);
        }
    };
    try {
        const std::string writtenPath = tmp.empty() ? to : JoinPath(folder, tmp);
        // A file with holes keeps them: 1 GiB with 1 MiB of data takes 1 MiB on the target.
        const bool sparse = src.st_size > kSparseMinimum && std::uint64_t(src.st_blocks) * 512 < std::uint64_t(src.st_size);
        if (!sparse || !CopyFileKeepingHoles(in.get(), from, file.get(), writtenPath, src.st_size, eachBlock, disk))
            CopyFileBytes(in.get(), from, file.get(), writtenPath, eachBlock, src.st_dev, mine.st_dev, disk);
    } catch (const std::system_error& e) {
        removeTemporary();
        Refuse(from, e.code().value());
    } catch (const CopyAbandoned&) {
        // Asked after the last block, there is nothing left to abandon.
        if (lseek(written, 0, SEEK_CUR) < src.st_size) {
            removeTemporary();
            throw;
        }
    } catch (...) {
        removeTemporary();
        throw;
    }
    // A source that changed while it was read gives a copy that never existed as a file: the
    // open file must be as it was, and its name must still lead to it.
    struct stat after, named, copied;
    if (disk.StatAt(in.get(), "", &after, AT_EMPTY_PATH) != 0 || !SameFileState(src, after) ||
        disk.StatAt(fromFolder, fromName.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFileState(src, named) ||
        disk.StatAt(file.get(), "", &copied, AT_EMPTY_PATH) != 0 || copied.st_size != src.st_size) {
        removeTemporary();
        Refuse(from, EAGAIN, ChangedDuringCopyText());
    }
    if (blocks <= 1 && src.st_size >= kEarlyWriteSize)
        (void)sync_file_range(written, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (replacingFile) {
        // Best effort all: a medium without owners, permissions or attributes (FAT, many FUSE
        // drivers) still gets the complete file.
        if (old.st_uid != mine.st_uid || old.st_gid != mine.st_gid)
            (void)fchown(file.get(), old.st_uid, old.st_gid);
        CopyExtendedAttributes(PathIn(toFolder, name, to), file.get());
        if (disk.StatAt(file.get(), "", &mine, AT_EMPTY_PATH) == 0 && (mine.st_mode & 07777) != (old.st_mode & 07777))
            (void)disk.Fchmod(file.get(), old.st_mode & 07777);
    }
    const struct timespec times[2] = {{src.st_mtim.tv_sec, 0}, {src.st_mtim.tv_sec, 0}};
    out.timesError = disk.Futimens(file.get(), times) == 0 ? 0 : errno;
    out.mtime = src.st_mtim.tv_sec;
    out.file = std::move(file);
    out.temporary = tmp;
    out.device = mine.st_dev;
    out.bytes = std::uint64_t(src.st_size);
}
