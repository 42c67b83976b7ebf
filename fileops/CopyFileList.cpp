#include "fileops/CopyFileList.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "fileops/CopyTemporary.h"
#include "fileops/ProgressFigures.h"
#include "platform/FileOpError.h"
#include "platform/FileUtil.h"
#include "platform/Intl.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"
#include "settings/OptionClass.h"

namespace {

using Clock = std::chrono::steady_clock;

// A group of written files is flushed and renamed at once; its bounds keep Cancel prompt and
// what a crash can lose (temporary files only) small.
constexpr std::uint64_t kGroupBytes = std::uint64_t(256) << 20;
constexpr std::size_t kGroupFiles = 16384;
constexpr auto kGroupTime = std::chrono::seconds(2);

std::string TimesText()
{
    return _("Die Änderungszeit ließ sich nicht setzen (kopierte Dateien: %s):\n%s\n"
             "Diese Dateien werden beim nächsten Vergleich wieder als verschieden angezeigt.");
}

// Whether syncfs brings a file's bytes onto the medium. A FUSE driver or a network file system
// keeps them in buffers syncfs does not reach; there each file is flushed by itself.
bool SyncfsReachesMedium(int fd)
{
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x65735546: // FUSE
    case 0x6969:     // NFS
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x517B:     // SMB
        return false;
    default:
        return true;
    }
}

// As many files as a group may hold open at once (each keeps its descriptor and lock until its
// rename); the soft limit is raised towards the group size where the hard one allows.
std::size_t GroupFileLimit()
{
    constexpr rlim_t reserve = 256;
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0)
        return 64;
    const rlim_t want = kGroupFiles + reserve;
    if (rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < want) {
        struct rlimit raised = rl;
        raised.rlim_cur = rl.rlim_max == RLIM_INFINITY ? want : std::min(want, rl.rlim_max);
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            rl = raised;
    }
    if (rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur >= want)
        return kGroupFiles;
    return rl.rlim_cur > 2 * reserve ? std::size_t(rl.rlim_cur - reserve) : std::size_t(rl.rlim_cur / 4 + 1);
}

// The file systems the targets lie on, each synced once when the list ends, so that the
// renames are on the medium before the dialog goes away.
class TargetSync {
public:
    TargetSync() = default;
    TargetSync(const TargetSync&) = delete;
    TargetSync& operator=(const TargetSync&) = delete;
    ~TargetSync()
    {
        for (FileSystem& p : fileSystems_)
            ::close(p.fd);
    }

    // Remembers the file system that `folder` lies on, once per file system.
    void AddFileSystemOf(const std::string& folder)
    {
        // A list runs through one folder after another: look at each only once in a row.
        if (folder == lastFolder_)
            return;
        lastFolder_ = folder;
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st;
        if (fd < 0)
            return; // the copy into it fails and says so
        if (fstat(fd, &st) != 0) {
            ::close(fd);
            return;
        }
        for (const FileSystem& p : fileSystems_)
            if (p.dev == st.st_dev) {
                ::close(fd);
                return;
            }
        fileSystems_.push_back({st.st_dev, folder, fd});
    }

    // The errno of the first file system whose sync failed and its folder; 0 when all went well.
    int Run(std::string& folder)
    {
        int failed = 0;
        for (const FileSystem& p : fileSystems_)
            if (syncfs(p.fd) != 0 && failed == 0) {
                failed = errno;
                folder = p.folder;
            }
        return failed;
    }

private:
    // One target file system: its device, the first folder seen on it and that folder open.
    struct FileSystem {
        dev_t dev;
        std::string folder;
        int fd;
    };
    std::vector<FileSystem> fileSystems_;
    std::string lastFolder_;
};

// A written file waiting for its group's flush and rename.
struct Waiting {
    PendingCopy copy;
    std::size_t index = 0; // in the list
};

// The two paths from the first name in which they differ on.
std::pair<std::string, std::string> DifferingTails(const std::string& a, const std::string& b)
{
    size_t same = 0;
    while (same < a.size() && same < b.size() && a[same] == b[same])
        ++same;
    const size_t slash = a.rfind('/', same == 0 ? 0 : same - 1);
    const size_t from = slash == std::string::npos || same == 0 ? 0 : slash + 1;
    return {a.substr(from), b.substr(from)};
}

// Brings the bytes of every waiting file onto the medium: one syncfs per file system where that
// reaches the medium, else one fdatasync per file. 0 or the errno of the first failure.
int FlushGroup(const std::vector<Waiting>& group)
{
    std::vector<std::pair<dev_t, bool>> devices; // device, synced as a whole
    for (const Waiting& w : group) {
        const PendingCopy& c = w.copy;
        auto it = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.first == c.device; });
        if (it == devices.end()) {
            const bool whole = SyncfsReachesMedium(c.file.get());
            if (whole && syncfs(c.file.get()) != 0)
                return errno;
            devices.emplace_back(c.device, whole);
            it = devices.end() - 1;
        }
        if (!it->second && fdatasync(c.file.get()) != 0)
            return errno;
    }
    return 0;
}

} // namespace

int CopyFileReplacing(const std::string& from, const std::string& to,
                      const std::function<void()>& betweenBlocks)
{
    TargetFolders folders;
    PendingCopy copy;
    CopyRefusal refusal;
    if (!WriteTemporaryCopy(from, to, folders, betweenBlocks, copy, refusal))
        return refusal.error;
    const int err = fdatasync(copy.file.get()) == 0 ? PutInPlace(copy) : errno;
    if (err != 0)
        Discard(copy);
    return err;
}

bool CopyFileList(const std::vector<std::string>& sources, const std::vector<std::string>& targets,
                  TProgressView& view, const CopySettings& settings)
{
    bool result = false;
    const std::size_t n = sources.size();
    ProgressCancelled = false;
    TargetSync sync;
    TargetFolders folders;
    std::exception_ptr failure;
    std::size_t done = 0;
    std::size_t timesFailed = 0;
    int timesError = 0;

    const auto failed = [&](const std::string& heading, const std::string& path, const std::string& reason) {
        FileOpError e(heading, path, reason);
        e.Done = done;
        e.Total = n;
        return e;
    };

    // The figures' weight of each file, from one look at each source.
    std::vector<std::uint64_t> work(n, kCopyWorkPerFile);
    std::uint64_t workTotal = 0, workDone = 0;
    for (std::size_t i = 0; i < n; ++i) {
        struct stat st;
        if (stat(sources[i].c_str(), &st) == 0 && S_ISREG(st.st_mode))
            work[i] += std::uint64_t(st.st_size);
        workTotal += work[i];
    }

    Clock::time_point lastEvents;
    const auto betweenBlocks = [&] {
        const Clock::time_point now = Clock::now();
        if (now - lastEvents >= std::chrono::milliseconds(50)) {
            view.ProcessEvents();
            lastEvents = Clock::now();
        }
    };

    const std::size_t maxFiles = GroupFileLimit();
    std::vector<Waiting> group;
    std::unordered_map<std::string, std::size_t> targetKeys; // loose key -> first list index
    std::uint64_t groupBytes = 0;
    Clock::time_point groupStart;

    // Flushes the waiting files and gives them their names in list order. A file that cannot
    // get its name ends the run; the files after it in the group are removed, those before it
    // stay copied.
    const auto finishGroup = [&] {
        if (group.empty())
            return;
        int err = 0;
        view.RunBlocking(FlushText(), [&] { err = FlushGroup(group); });
        std::size_t i = 0;
        for (; err == 0 && i < group.size(); ++i) {
            PendingCopy& c = group[i].copy;
            err = PutInPlace(c);
            if (err != 0)
                break;
            c.file.close(); // the lock goes with it; the name is no temporary one any more
            folders.Add(ParentFolder(c.target), BaseName(c.target));
            ++done;
        }
        const std::size_t stopped = i < group.size() ? group[i].index : 0;
        for (; i < group.size(); ++i)
            Discard(group[i].copy);
        group.clear();
        groupBytes = 0;
        if (err != 0)
            throw failed(Options->errT4Copy(), sources[stopped], std::strerror(err));
    };

    std::string madeFolder;
    try {
        view.StartOperation(Options->MesgCopy());
        for (std::size_t i = 0; i < n && !ProgressCancelled; ++i) {
            const std::string& source = sources[i];
            const std::string& target = i < targets.size() ? targets[i] : std::string();
            view.ShowPath(source);
            view.ProcessEvents();
            lastEvents = Clock::now();

            const size_t slash = target.rfind('/');
            const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
            // A list runs through one folder after another: make each once in a row.
            if (i == 0 || folder != madeFolder) {
                try {
                    MakeFolderPath(folder.empty() ? std::string(".") : folder);
                } catch (const std::system_error& e) {
                    finishGroup();
                    throw failed(Options->ErrMakeDir(), folder, std::strerror(e.code().value()));
                }
                madeFolder = folder;
                sync.AddFileSystemOf(folder.empty() ? std::string(".") : folder);
            }

            // Two targets of the list that a folding medium may take for one: put the earlier
            // in place first, then the medium shows whether it keeps both.
            const auto [alike, fresh] = targetKeys.emplace(LoosePathKey(target), i);
            if (!fresh && targets[alike->second] != target) {
                finishGroup();
                const auto [wanted, found] = DifferingTails(target, targets[alike->second]);
                const std::string below = target.substr(0, target.size() - wanted.size());
                if (FoldedOnMedium(below.empty() ? std::string(".") : SideRoot(below), wanted))
                    throw failed(Options->errT4Copy(), source, CollisionReason(wanted, found));
            }

            if (settings.AllowOverwriteWP && !MayWrite(target) &&
                folders.OtherSpelling(ParentFolder(target), BaseName(target)).empty()) {
                struct stat st;
                if (stat(target.c_str(), &st) == 0)
                    (void)chmod(target.c_str(), (st.st_mode & 07777) | S_IWUSR);
            }

            Waiting w;
            w.index = i;
            CopyRefusal refusal;
            if (!WriteTemporaryCopy(source, target, folders, betweenBlocks, w.copy, refusal)) {
                finishGroup();
                throw failed(Options->errT4Copy(), source,
                             refusal.text.empty() ? std::string(std::strerror(refusal.error)) : refusal.text);
            }
            if (w.copy.timesError != 0 && timesFailed++ == 0)
                timesError = w.copy.timesError;
            if (group.empty())
                groupStart = Clock::now();
            groupBytes += w.copy.bytes;
            group.push_back(std::move(w));

            workDone += work[i];
            view.ShowFigures(i + 1, n, workDone, workTotal);
            if (group.size() >= maxFiles || groupBytes >= kGroupBytes || Clock::now() - groupStart >= kGroupTime)
                finishGroup();
        }
        finishGroup();
        result = true;
    } catch (...) {
        failure = std::current_exception();
        // Whatever stopped the run, the files written before it are complete.
        try {
            finishGroup();
        } catch (...) {
        }
    }
    // Data on the medium before the dialog goes away: the user may pull the stick then.
    std::string syncFolder;
    int syncError = 0;
    view.RunBlocking(FlushText(), [&] { syncError = sync.Run(syncFolder); });
    if (!ProgressCancelled)
        view.EndOperation();
    if (timesFailed > 0)
        Options->ErrorBox(FillText(TimesText(), {std::to_string(timesFailed), std::strerror(timesError)}));
    if (failure)
        std::rethrow_exception(failure);
    if (syncError != 0)
        throw failed(Options->errT4Copy(), syncFolder, std::strerror(syncError));
    return result;
}
