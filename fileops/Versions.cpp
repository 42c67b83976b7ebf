#include "fileops/Versions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/Beneath.h"
#include "platform/Paths.h"

std::string VersionRunName(time_t when)
{
    struct tm t;
    localtime_r(&when, &t);
    char text[80];
    // Six ints of at most 11 characters, five separators and the end mark need 72 bytes, so 80 is
    // enough for any year.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

bool ParseVersionRunName(const std::string& name, time_t& when)
{
    // A "d" stands for one digit, any other character for itself. The check comes before the stoi
    // calls, which would throw on text without digits.
    static constexpr std::string_view form = "dddd-dd-dd dd-dd-dd";
    if (name.size() != form.size())
        return false;
    for (std::size_t i = 0; i < form.size(); ++i)
        if (form[i] == 'd' ? (name[i] < '0' || name[i] > '9') : name[i] != form[i])
            return false;
    struct tm t = {};
    const auto num = [&](std::size_t at, std::size_t len) { return std::stoi(name.substr(at, len)); };
    t.tm_year = num(0, 4) - 1900;
    t.tm_mon = num(5, 2) - 1;
    t.tm_mday = num(8, 2);
    t.tm_hour = num(11, 2);
    t.tm_min = num(14, 2);
    t.tm_sec = num(17, 2);
    // Lets mktime work out whether summer time applied on that date; a fixed 0 would shift summer
    // runs by an hour.
    t.tm_isdst = -1;
    if (t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 || t.tm_min > 59 || t.tm_sec > 60)
        return false;
    when = mktime(&t);
    return when != time_t(-1);
}

VersionRun::VersionRun(std::string root, time_t when) : root_(SideRoot(root)), when_(when) {}

int VersionRun::Open()
{
    // A failure is remembered like a success: every later call returns the same errno without
    // trying again.
    if (opened_)
        return openError_;
    opened_ = true;
    const Fd root(open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // With no root handle the second call is skipped, so errno still tells why the open failed.
    Fd versions(root.get() < 0 ? -1 : MakeFoldersBeneath(root.get(), kVersionsFolder));
    if (versions.get() < 0)
        return openError_ = errno;
    // Two runs in one second (a script) each get a folder of their own.
    for (int later = 0; later < 120; ++later) {
        // If 12-00-00 is taken, 12-00-01 is tried, up to 119 seconds ahead, so the name can be
        // later than when_.
        const std::string name = VersionRunName(when_ + later);
        // mkdirat tests and creates in one step, so two processes starting together cannot both
        // get the same folder.
        if (mkdirat(versions.get(), name.c_str(), 0777) != 0) {
            if (errno == EEXIST)
                continue;
            return openError_ = errno;
        }
        run_ = Fd(OpenBeneath(versions.get(), name, O_PATH | O_DIRECTORY));
        if (run_.get() < 0)
            return openError_ = errno;
        name_ = name;
        path_ = JoinPath(JoinPath(root_, std::string(kVersionsFolder)), name);
        return openError_ = 0;
    }
    return openError_ = EEXIST;
}

std::shared_ptr<const Fd> VersionRun::FolderFor(const std::string& folder, int& error)
{
    error = Open();
    if (error != 0)
        return nullptr;
    const std::string below = PathBelow(SideRoot(folder), root_);
    // An empty relative path is right only for the side's folder itself; for any other folder it
    // means it does not lie below root_, and no version can be kept for it here.
    if (below.empty() && SideRoot(folder) != root_) {
        error = EXDEV;
        return nullptr;
    }
    // Successive files of one folder share the open handle. As it is a shared_ptr, a caller still
    // holding an earlier folder keeps it open after last_ moves on.
    if (last_ && below == lastFolder_)
        return last_;
    auto made = std::make_shared<Fd>(MakeFoldersBeneath(run_.get(), below));
    if (made->get() < 0) {
        error = errno;
        return nullptr;
    }
    lastFolder_ = below;
    last_ = std::move(made);
    return last_;
}

RunRecord* VersionRun::Record(int& error)
{
    error = Open();
    if (error == 0)
        error = record_.Open(run_.get());
    return error == 0 ? &record_ : nullptr;
}

int ReplaceKeepingVersion(int folderFd, const std::string& temporary, const std::string& name, int keepFd,
                          Disk& disk)
{
    const auto putNew = [&] {
        return disk.RenameAt(folderFd, temporary.c_str(), folderFd, name.c_str(), 0) == 0 ? 0 : errno;
    };
    if (disk.LinkAt(folderFd, name.c_str(), keepFd, name.c_str(), 0) == 0)
        return putNew(); // until the rename the old file has both names
    const int linkError = errno;
    if (linkError == ENOENT)
        return putNew();
    if (linkError != EPERM && linkError != EOPNOTSUPP && linkError != ENOSYS && linkError != EMLINK)
        return linkError;
    // No hard links here (FAT, exFAT): the old file moves into the versions folder first,
    // keeping its time where the medium gives a renamed file the rename's (some FUSE drivers):
    // the version is what stood there, time and all.
    struct stat old;
    const bool seen = disk.StatAt(folderFd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (disk.RenameAt(folderFd, name.c_str(), keepFd, name.c_str(), 0) != 0)
        return errno == ENOENT ? putNew() : errno;
    if (seen && S_ISREG(old.st_mode))
        (void)KeepTimeAfterRename(keepFd, name, old.st_mtim);
    const int error = putNew();
    if (error != 0)
        (void)disk.RenameAt(keepFd, name.c_str(), folderFd, name.c_str(), 0); // the old file back under its name
    return error;
}

namespace {

// Removes the entry `name` of the folder open as `parent` with everything below it, never
// following a link.
bool RemoveBeneath(Disk& disk, int parent, const std::string& name)
{
    struct stat st;
    if (disk.StatAt(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) {
        const Fd folder(disk.OpenAt(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.get() < 0)
            return false;
        std::vector<std::string> names;
        try {
            names = FolderNamesAt(folder.get(), name, disk);
        } catch (const std::system_error&) {
            return false;
        }
        for (const std::string& n : names)
            if (!RemoveBeneath(disk, folder.get(), n))
                return false;
        return disk.UnlinkAt(parent, name.c_str(), AT_REMOVEDIR) == 0;
    }
    return disk.UnlinkAt(parent, name.c_str(), 0) == 0;
}

} // namespace

int RemoveOldVersions(const std::string& root, int days, time_t now, const std::string& currentRun, Disk& disk)
{
    const Fd side(disk.OpenAt(AT_FDCWD, SideRoot(root).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const Fd versions(side.get() < 0 ? -1 : OpenBeneath(side.get(), kVersionsFolder, O_RDONLY | O_DIRECTORY));
    if (versions.get() < 0)
        return 0;
    std::vector<std::string> names;
    try {
        names = FolderNamesAt(versions.get(), std::string(kVersionsFolder), disk);
    } catch (const std::system_error&) {
        return 0;
    }
    // A run being removed is renamed out of the runs' names first: a removal cut short leaves
    // no run with part of its files, only this, which the next removal takes away.
    static constexpr std::string_view going = ".going";
    const auto isDir = [&](const std::string& name) {
        struct stat st;
        return disk.StatAt(versions.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    };
    const time_t limit = now - time_t(days) * 24 * 60 * 60;
    std::vector<std::string> old;
    for (const std::string& name : names) {
        time_t when;
        if (name.size() > going.size() && name.compare(name.size() - going.size(), going.size(), going) == 0 &&
            ParseVersionRunName(name.substr(0, name.size() - going.size()), when) && isDir(name)) {
            (void)RemoveBeneath(disk, versions.get(), name);
            continue;
        }
        if (name == currentRun || !ParseVersionRunName(name, when) || (days > 0 && when >= limit) || !isDir(name))
            continue;
        old.push_back(name);
    }
    // The names sort as their dates do: the oldest first, and the first that stays stops it.
    std::sort(old.begin(), old.end());
    int removed = 0;
    for (const std::string& name : old) {
        const std::string gone = name + std::string(going);
        if (disk.RenameAt(versions.get(), name.c_str(), versions.get(), gone.c_str(), 0) != 0)
            break;
        if (RemoveBeneath(disk, versions.get(), gone))
            ++removed;
    }
    return removed;
}

namespace {

// Adds the entry `name` of the folder open as `folder` (`path` below the run folder, `full`
// where it lies) to `out`: a file or link itself, a folder with everything below it.
void AddKept(int folder, const std::string& name, const std::string& path, const std::string& full,
             const KeptVersion& run, std::vector<KeptVersion>& out)
{
    struct stat st;
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        const Fd inner(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (inner.get() < 0)
            throw std::system_error(errno, std::generic_category(), full);
        std::vector<std::string> names = FolderNamesAt(inner.get(), full);
        std::sort(names.begin(), names.end());
        for (const std::string& n : names)
            if (!path.empty() || n != kRunRecordName) // the run's record is no version
                AddKept(inner.get(), n, path.empty() ? n : path + "/" + n, JoinPath(full, n), run, out);
        return;
    }
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return;
    KeptVersion v = run;
    v.Path = path;
    v.FullPath = full;
    v.Size = std::uint64_t(st.st_size);
    v.ModTime = st.st_mtim.tv_sec;
    v.Link = S_ISLNK(st.st_mode);
    out.push_back(std::move(v));
}

// The names in the versions folder of the side's folder `root`, newest run first (the names
// sort as their dates do), with the folder open as `versions` and its path in `folder`; none,
// and `versions` not open, where the side has no versions folder. Throws std::system_error
// (naming the folder) where it cannot be read.
std::vector<std::string> RunFolderNames(const std::string& root, Fd& versions, std::string& folder)
{
    const std::string side = SideRoot(root);
    folder = JoinPath(side, std::string(kVersionsFolder));
    const Fd sideFd(open(side.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (sideFd.get() < 0)
        throw std::system_error(errno, std::generic_category(), side);
    versions = Fd(OpenBeneath(sideFd.get(), kVersionsFolder, O_RDONLY | O_DIRECTORY));
    if (versions.get() < 0) {
        if (errno == ENOENT)
            return {};
        throw std::system_error(errno, std::generic_category(), folder);
    }
    std::vector<std::string> names = FolderNamesAt(versions.get(), folder);
    std::sort(names.begin(), names.end(), std::greater<>());
    return names;
}

} // namespace

std::vector<KeptVersion> ListVersions(const std::string& root, const std::string& below)
{
    std::string folder;
    Fd versions;
    const std::vector<std::string> runs = RunFolderNames(root, versions, folder);
    if (versions.get() < 0)
        return {};
    std::string narrow = below;
    while (!narrow.empty() && narrow.back() == '/')
        narrow.pop_back();
    std::vector<KeptVersion> found;
    // No path of the side has the record's name at its top.
    if (narrow == kRunRecordName || narrow.rfind(std::string(kRunRecordName) + "/", 0) == 0)
        return found;
    for (const std::string& name : runs) {
        KeptVersion run;
        if (!ParseVersionRunName(name, run.RunTime))
            continue;
        run.Run = name;
        const std::string runPath = JoinPath(folder, name);
        struct stat st;
        if (fstatat(versions.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
            continue;
        if (narrow.empty()) {
            AddKept(versions.get(), name, std::string(), runPath, run, found);
            continue;
        }
        const Fd runFd(openat(versions.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        std::string last;
        const Fd parent(runFd.get() < 0 ? -1 : OpenParentBeneath(runFd.get(), narrow, last));
        // A run that kept nothing of that path (or not below a link) has no version of it.
        if (parent.get() >= 0)
            AddKept(parent.get(), last, narrow, JoinPath(runPath, narrow), run, found);
    }
    return found;
}

std::vector<KeptRun> ListRuns(const std::string& root)
{
    std::string folder;
    Fd versions;
    const std::vector<std::string> names = RunFolderNames(root, versions, folder);
    if (versions.get() < 0)
        return {};
    std::vector<KeptRun> runs;
    for (const std::string& name : names) {
        KeptVersion run;
        if (!ParseVersionRunName(name, run.RunTime))
            continue;
        const Fd runFd(openat(versions.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (runFd.get() < 0) {
            if (errno == ENOTDIR || errno == ELOOP)
                continue; // no run folder, whatever its name
            throw std::system_error(errno, std::generic_category(), JoinPath(folder, name));
        }
        run.Run = name;
        const std::string runPath = JoinPath(folder, name);
        KeptRun kept;
        kept.Run = name;
        kept.RunTime = run.RunTime;
        AddKept(versions.get(), name, std::string(), runPath, run, kept.Versions);
        kept.Record = ReadRunRecord(runFd.get(), runPath);
        runs.push_back(std::move(kept));
    }
    return runs;
}
