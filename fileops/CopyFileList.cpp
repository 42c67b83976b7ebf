#include "fileops/CopyFileList.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

#include "fileops/CopyGroups.h"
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
constexpr auto kGroupTime = std::chrono::seconds(2);

std::string TimesText()
{
    return _("Die Änderungszeit ließ sich nicht setzen (kopierte Dateien: %s):\n%s\n"
             "Diese Dateien werden beim nächsten Vergleich wieder als verschieden angezeigt.");
}

// As many files as a group may hold when each keeps its descriptor and lock until its name
// comes, and two groups are open at once (one written while the one before is named); the
// soft limit is raised towards that where the hard one allows.
std::size_t GroupFileLimit(std::size_t wanted)
{
    constexpr rlim_t reserve = 256;
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0)
        return 32;
    const rlim_t want = 2 * rlim_t(wanted) + reserve;
    if (rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < want) {
        struct rlimit raised = rl;
        raised.rlim_cur = rl.rlim_max == RLIM_INFINITY ? want : std::min(want, rl.rlim_max);
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            rl = raised;
    }
    if (rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur >= want)
        return wanted;
    return rl.rlim_cur > 2 * reserve ? std::size_t((rl.rlim_cur - reserve) / 2) : std::size_t(rl.rlim_cur / 8 + 1);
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

} // namespace

int CopyFileReplacing(const std::string& from, const std::string& to,
                      const std::function<void()>& betweenBlocks)
{
    TargetFolders folders;
    PendingCopy copy;
    CopyRefusal refusal;
    const auto eachBlock = [&](std::uint64_t) {
        if (betweenBlocks)
            betweenBlocks();
    };
    if (!WriteTemporaryCopy(from, to, folders, eachBlock, copy, refusal))
        return refusal.error;
    const int err = fdatasync(copy.file.get()) == 0 ? PutInPlace(copy) : errno;
    if (err != 0)
        Discard(copy);
    return err;
}

bool CopyFileList(const std::vector<std::string>& sources, const std::vector<std::string>& targets,
                  TProgressView& view, const CopySettings& settings,
                  const std::vector<std::uint64_t>& sizes)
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

    // The figures' weight of each file, from the sizes given or one look at each source.
    std::vector<std::uint64_t> work(n, kCopyWorkPerFile);
    std::uint64_t workTotal = 0, workDone = 0;
    for (std::size_t i = 0; i < n; ++i) {
        struct stat st;
        if (sizes.size() == n)
            work[i] += sizes[i];
        else if (stat(sources[i].c_str(), &st) == 0 && S_ISREG(st.st_mode))
            work[i] += std::uint64_t(st.st_size);
        workTotal += work[i];
    }

    Clock::time_point lastEvents;
    std::size_t current = 0;
    // Within a large file the figures move with its bytes.
    const auto betweenBlocks = [&](std::uint64_t fileBytes) {
        view.ShowFigures(current, n, workDone + std::min(fileBytes, work[current] - kCopyWorkPerFile), workTotal);
        const Clock::time_point now = Clock::now();
        if (now - lastEvents >= std::chrono::milliseconds(50)) {
            view.ProcessEvents();
            lastEvents = Clock::now();
        }
    };

    std::unordered_map<std::string, std::size_t> targetKeys; // loose key -> first list index
    targetKeys.reserve(n);
    CopyGroups groups(GroupFileLimit(settings.GroupFiles), kGroupBytes, kGroupTime, [&](const PendingCopy& c) {
        folders.Add(ParentFolder(c.target), BaseName(c.target));
        ++done;
    });
    // A copy that could not be flushed or named ends the run; the ones before it stay copied,
    // the ones after it are removed.
    const auto check = [&](const CopyGroups::Outcome& o) {
        if (o.error != 0)
            throw failed(Options->errT4Copy(), sources[o.failedIndex], std::strerror(o.error));
    };
    // Every written copy in place, before a check that needs them there or when the run ends.
    const auto finishGroups = [&] { check(groups.Finish(view)); };

    std::string madeFolder;
    try {
        view.StartOperation(Options->MesgCopy());
        for (std::size_t i = 0; i < n && !ProgressCancelled; ++i) {
            current = i;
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
                    finishGroups();
                    throw failed(Options->ErrMakeDir(), folder, std::strerror(e.code().value()));
                }
                madeFolder = folder;
                sync.AddFileSystemOf(folder.empty() ? std::string(".") : folder);
            }

            // Two targets of the list that a folding medium may take for one: put the earlier
            // in place first, then the medium shows whether it keeps both.
            const auto [alike, fresh] = targetKeys.emplace(LoosePathKey(target), i);
            if (!fresh && targets[alike->second] != target) {
                finishGroups();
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

            PendingCopy written;
            CopyRefusal refusal;
            if (!WriteTemporaryCopy(source, target, folders, betweenBlocks, written, refusal)) {
                finishGroups();
                throw failed(Options->errT4Copy(), source,
                             refusal.text.empty() ? std::string(std::strerror(refusal.error)) : refusal.text);
            }
            if (written.timesError != 0 && timesFailed++ == 0)
                timesError = written.timesError;
            groups.Add(std::move(written), i);

            workDone += work[i];
            view.ShowFigures(i + 1, n, workDone, workTotal);
            if (groups.Full())
                check(groups.PassOn(view));
        }
        finishGroups();
        result = true;
    } catch (...) {
        failure = std::current_exception();
        // Whatever stopped the run, the files written before it are complete.
        try {
            finishGroups();
        } catch (...) {
        }
    }
    // Data on the medium before the dialog goes away: the user may pull the stick then.
    std::string syncFolder;
    int syncError = 0;
    view.RunBlocking(FlushText(), [&] { syncError = sync.Run(syncFolder); });
    view.EndOperation();
    if (timesFailed > 0)
        Options->ErrorBox(FillText(TimesText(), {std::to_string(timesFailed), std::strerror(timesError)}));
    if (failure)
        std::rethrow_exception(failure);
    if (syncError != 0)
        throw failed(Options->errT4Copy(), syncFolder, std::strerror(syncError));
    return result;
}
