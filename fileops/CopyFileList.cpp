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

#include "compare/EntryTexts.h"
#include "fileops/CopyGroups.h"
#include "fileops/CopyTemporary.h"
#include "fileops/ProgressFigures.h"
#include "fileops/TargetMedium.h"
#include "fileops/Versions.h"
#include "platform/Beneath.h"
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
constexpr auto kRootCheckInterval = std::chrono::milliseconds(200);

// A medium that takes the times and loses them again on close (some FUSE drivers) is found
// by looking at the first files named on it; where it lost one, every later one is looked at.
constexpr int kTimesSample = 8;

std::string TimesLostText()
{
    return _("Das Ziel hat die Zeiten von %s Dateien nicht übernommen.\n"
             "Diese Dateien werden beim nächsten Vergleich wieder als verschieden angezeigt.");
}

std::string TimesText()
{
    return _("Die Änderungszeit ließ sich nicht setzen (kopierte Dateien: %s):\n%s\n"
             "Diese Dateien werden beim nächsten Vergleich wieder als verschieden angezeigt.");
}

const char* const msg_not_copied = N_("Diese Dateien wurden nicht kopiert:");
constexpr std::size_t kListedFiles = 10;

// The open-file limit as it was before the copy raised it, set again when the copy ends.
class FileLimitRestore {
public:
    FileLimitRestore() { saved_ = getrlimit(RLIMIT_NOFILE, &old_) == 0; }
    ~FileLimitRestore()
    {
        if (saved_)
            (void)setrlimit(RLIMIT_NOFILE, &old_);
    }
    FileLimitRestore(const FileLimitRestore&) = delete;
    FileLimitRestore& operator=(const FileLimitRestore&) = delete;

private:
    struct rlimit old_;
    bool saved_;
};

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

    // Remembers the file system that `folder`, open as `handle`, lies on, once per file system.
    void AddFileSystemOf(const std::string& folder, int handle)
    {
        // A list runs through one folder after another: look at each only once in a row.
        if (folder == lastFolder_)
            return;
        lastFolder_ = folder;
        const int fd = handle < 0 ? -1 : openat(handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

std::string VersionsFolderFailedText()
{
    return _("Der Ordner für frühere Versionen ließ sich nicht anlegen; es wurde keine Datei ersetzt.");
}

void CopyFileReplacing(const std::string& from, const std::string& to,
                       const std::function<void()>& betweenBlocks, VersionRun* versions,
                       const std::string& sourceRoot)
{
    FolderHandle sources;
    if (!sourceRoot.empty())
        (void)sources.SetRoot(sourceRoot); // where it cannot be opened, the copy says why
    TargetFolders folders;
    PendingCopy copy;
    const auto eachBlock = [&](std::uint64_t) {
        if (betweenBlocks)
            betweenBlocks();
    };
    WriteTemporaryCopy(from, to, sources, folders, eachBlock, copy);
    if (copy.replaces && versions) {
        int error = 0;
        copy.keepOld = versions->FolderFor(ParentFolder(to), error);
        if (!copy.keepOld) {
            Discard(copy);
            throw FileOpError(TOptionClass::errT4Copy(), from, error);
        }
    }
    // A file new on the side is in the run's record on the medium before it has its name.
    if (!copy.replaces && versions) {
        int error = 0;
        RunRecord* record = versions->Record(error);
        if (record) {
            record->Added(versions->PathOnSide(to));
            error = record->Flush();
        }
        if (error != 0) {
            Discard(copy);
            throw FileOpError(TOptionClass::errT4Copy(), from, error);
        }
    }
    const int err = fdatasync(copy.file.get()) == 0 ? PutInPlace(copy) : errno;
    if (err != 0) {
        Discard(copy);
        throw FileOpError(TOptionClass::errT4Copy(), from, err);
    }
}

bool CopyFileList(const std::vector<std::string>& sources, const std::vector<std::string>& targets,
                  TProgressView& view, const FileOpSettings& settings,
                  const std::vector<std::uint64_t>& sizes)
{
    ErrorBoxMessages boxes;
    CopyFileList(sources, targets, OperationContext{ProgressCancelled, view, boxes, settings}, sizes);
    return true;
}

CopyReport CopyFileList(const std::vector<std::string>& sources, const std::vector<std::string>& targets,
                        const OperationContext& context, const std::vector<std::uint64_t>& sizes,
                        std::vector<std::size_t>* copied, VersionRun* run)
{
    TProgressView& view = context.Progress;
    const FileOpSettings& settings = context.Settings;
    const CancelToken& cancel = context.Cancel;
    const std::size_t n = sources.size();
    if (copied)
        copied->clear();
    FileLimitRestore fileLimit;
    TargetSync sync;
    // Sources are reached below their side's folder as targets are below theirs.
    FolderHandle sourceFolders;
    if (!settings.SourceRoot.empty())
        (void)sourceFolders.SetRoot(settings.SourceRoot); // where it cannot be opened, each file says why
    TargetFolders folders;
    const TargetMedium root(settings.TargetRoot);
    if (!root.Path().empty())
        folders.SetRoot(root.Path());
    const time_t runTime = settings.RunTime != 0 ? settings.RunTime : time(nullptr);
    const bool keepVersions = settings.KeepsVersions();
    VersionRun ownRun(root.Path(), runTime);
    VersionRun& versions = run ? *run : ownRun;
    std::exception_ptr failure;
    bool mediumGone = false;
    const Clock::time_point started = Clock::now();
    // The files named whole on the target so far, and their bytes.
    std::size_t done = 0;
    std::uint64_t doneBytes = 0;
    std::size_t timesFailed = 0;
    int timesError = 0;
    // Files passed over: the source and why.
    std::vector<std::pair<std::string, std::string>> notCopied;

    const auto failed = [&](const std::string& heading, const std::string& path, const std::string& reason,
                            int error = 0) {
        FileOpError e(heading, path, reason, error);
        e.Done = done;
        e.Bytes = doneBytes;
        e.Total = n;
        return e;
    };
    // A file that cannot be copied is passed over, unless what stopped it stops every other
    // file too.
    const auto passOver = [&](std::size_t i, int error, const std::string& reason, const std::string& heading,
                              const std::string& path) {
        if (root.Gone(error)) {
            mediumGone = true;
            throw failed(MediumGoneText(root.Path()), std::string(), std::string());
        }
        if (EndsTheRun(error))
            throw failed(heading, path, reason, error);
        notCopied.emplace_back(sources[i], reason);
    };

    // The figures' weight of each file, from the sizes given or one look at each source.
    std::vector<std::uint64_t> work(n, kCopyWorkPerFile);
    std::uint64_t workTotal = 0, workDone = 0;
    for (std::size_t i = 0; i < n; ++i) {
        struct stat st;
        if (sizes.size() == n)
            work[i] += sizes[i];
        else if (lstat(sources[i].c_str(), &st) == 0 && S_ISREG(st.st_mode))
            work[i] += std::uint64_t(st.st_size);
        workTotal += work[i];
    }

    Clock::time_point lastEvents;
    std::size_t current = 0;
    // Within a large file the figures move with its bytes. Cancel abandons it: the user waits
    // for no more than a block.
    const auto betweenBlocks = [&](std::uint64_t fileBytes) {
        view.ShowFigures(current, n, workDone + std::min(fileBytes, work[current] - kCopyWorkPerFile), workTotal);
        // The view decides how much of its events to run: the bus gets its answers between
        // the repaints.
        view.ProcessEvents();
        if (cancel.Requested())
            throw CopyAbandoned();
    };

    std::unordered_map<std::string, std::size_t> targetKeys; // loose key -> first list index
    targetKeys.reserve(n);
    struct TimesOn {
        dev_t device;
        int looked = 0;
        bool lost = false;
    };
    std::vector<TimesOn> timesOn;
    std::size_t timesLost = 0;
    CopyGroups groups(GroupFileLimit(settings.GroupFiles), kGroupBytes, kGroupTime, [&](const PendingCopy& c,
                                                                                       std::size_t index) {
        folders.Add(ParentFolder(c.target), BaseName(c.target));
        struct stat st;
        if (c.link || !c.folder || fstatat(c.folder->get(), c.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ++done;
            doneBytes += c.bytes;
            if (copied)
                copied->push_back(index);
            return;
        }
        // A medium that lost bytes of what was written: the copy is no copy of the source. It
        // is said as of a source that changed, and the next comparison shows the file again.
        if (std::uint64_t(st.st_size) != c.bytes) {
            notCopied.emplace_back(sources[index], ChangedDuringCopyText());
            return;
        }
        ++done;
        doneBytes += c.bytes;
        if (copied)
            copied->push_back(index);
        if (c.timesError != 0)
            return;
        auto on = std::find_if(timesOn.begin(), timesOn.end(), [&](const TimesOn& t) { return t.device == c.device; });
        if (on == timesOn.end())
            on = timesOn.insert(timesOn.end(), {c.device});
        if (on->looked >= kTimesSample && !on->lost)
            return;
        ++on->looked;
        if (!SameTimeOnMedium(st.st_mtim.tv_sec, c.mtime)) {
            on->lost = true;
            ++timesLost;
        }
    });
    // A copy that could not be flushed or named ends the run; the ones before it stay copied,
    // the ones after it are removed.
    const auto check = [&](const CopyGroups::Outcome& o) {
        if (o.error == 0)
            return;
        if (root.Gone(o.error)) {
            mediumGone = true;
            throw failed(MediumGoneText(root.Path()), std::string(), std::string());
        }
        throw failed(TOptionClass::errT4Copy(), sources[o.failedIndex], std::strerror(o.error), o.error);
    };
    // The versions folder or the run's record could not be made: the run ends before the file
    // it was for changes anything.
    const auto versionsFailed = [&](int error) {
        if (root.Gone(error)) {
            mediumGone = true;
            throw failed(MediumGoneText(root.Path()), std::string(), std::string());
        }
        throw failed(VersionsFolderFailedText(),
                     versions.Path().empty() ? JoinPath(root.Path(), std::string(kVersionsFolder)) : versions.Path(),
                     std::strerror(error));
    };
    // Every written copy in place, before a check that needs them there or when the run ends.
    const auto finishGroups = [&] { check(groups.Finish(view)); };

    std::string madeFolder;
    bool recording = false;
    Clock::time_point lastRootCheck;
    bool folderMade = false;
    try {
        view.StartOperation(TOptionClass::MesgCopy());
        if (!root.Path().empty() && root.Handle() < 0)
            throw failed(TOptionClass::ErrMakeDir(), root.Path(), std::strerror(errno));
        for (std::size_t i = 0; i < n && !cancel.Requested(); ++i) {
            current = i;
            const std::string& source = sources[i];
            const std::string& target = i < targets.size() ? targets[i] : std::string();
            view.ShowPath(source);
            view.ProcessEvents();
            lastEvents = Clock::now();

            const size_t slash = target.rfind('/');
            const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
            // Whether the medium is still there: at each new folder and every so often, not
            // for each file (a failure looks as well).
            if (i == 0 || folder != madeFolder || lastEvents - lastRootCheck >= kRootCheckInterval) {
                lastRootCheck = lastEvents;
                if (root.Gone()) {
                    mediumGone = true;
                    throw failed(MediumGoneText(root.Path()), std::string(), std::string());
                }
            }
            // A list runs through one folder after another: make each once in a row.
            if (i == 0 || folder != madeFolder) {
                madeFolder = folder;
                folderMade = false;
                int error = 0;
                if (root.Path().empty()) {
                    try {
                        MakeFolderPath(folder.empty() ? std::string(".") : folder);
                    } catch (const std::system_error& e) {
                        error = e.code().value();
                    }
                } else {
                    const std::string below = PathBelow(SideRoot(folder), root.Path());
                    if (below.empty() && SideRoot(folder) != SideRoot(root.Path()))
                        error = EXDEV;
                    else if (Fd made(MakeFoldersBeneath(root.Handle(), below)); made.get() < 0)
                        error = errno;
                }
                if (error == 0) {
                    folderMade = true;
                    sync.AddFileSystemOf(folder, folders.Handle(ParentFolder(target)));
                } else {
                    finishGroups();
                    passOver(i, error, FillText("%s %s", {TOptionClass::ErrMakeDir(), std::strerror(error)}),
                             TOptionClass::ErrMakeDir(), folder);
                    continue;
                }
            } else if (!folderMade) {
                passOver(i, ENOTDIR, notCopied.back().second, TOptionClass::ErrMakeDir(), folder);
                continue;
            }

            // Two targets of the list that a folding medium may take for one: put the earlier
            // in place first, then the medium shows whether it keeps both.
            const auto [alike, fresh] = targetKeys.emplace(LoosePathKey(target), i);
            if (!fresh && targets[alike->second] != target) {
                finishGroups();
                const auto [wanted, found] = DifferingTails(target, targets[alike->second]);
                const std::string below = target.substr(0, target.size() - wanted.size());
                if (FoldedOnMedium(below.empty() ? std::string(".") : SideRoot(below), wanted)) {
                    passOver(i, EEXIST, CollisionReason(wanted, found), TOptionClass::errT4Copy(), source);
                    continue;
                }
            }

            if (settings.AllowOverwriteWP) {
                const int at = folders.Handle(ParentFolder(target));
                const std::string name = BaseName(target);
                struct stat st;
                if (at >= 0 && fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                    faccessat(at, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 &&
                    folders.OtherSpelling(ParentFolder(target), name).empty())
                    (void)fchmodat(at, name.c_str(), (st.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW);
            }

            PendingCopy written;
            try {
                WriteTemporaryCopy(source, target, sourceFolders, folders, betweenBlocks, written);
            } catch (const CopyAbandoned&) {
                break; // Cancel: the token ends the loop
            } catch (const FileOpError& refused) {
                passOver(i, refused.Error, refused.Reason, refused.Heading, refused.Path);
                workDone += work[i];
                view.ShowFigures(i + 1, n, workDone, workTotal);
                continue;
            }
            // The old file's place among the versions is made before the copy can replace it.
            if (written.replaces && keepVersions) {
                int error = 0;
                written.keepOld = versions.FolderFor(ParentFolder(target), error);
                if (!written.keepOld) {
                    Discard(written);
                    versionsFailed(error);
                }
            }
            // The run's record of new files, made before the first of them can get its name.
            if (!written.replaces && keepVersions && !recording && !root.Path().empty()) {
                int error = 0;
                RunRecord* record = versions.Record(error);
                if (!record) {
                    Discard(written);
                    versionsFailed(error);
                }
                groups.RecordAdded(record, root.Path());
                recording = true;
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
    } catch (...) {
        failure = std::current_exception();
        // Whatever stopped the run, the files written before it are complete.
        try {
            finishGroups();
        } catch (...) {
        }
    }
    // Versions past their days go with each run into the side, never this run's.
    if (!root.Path().empty() && settings.KeepVersionDays && !mediumGone)
        RemoveOldVersions(root.Path(), *settings.KeepVersionDays, runTime, versions.Name());
    // Data on the medium before the dialog goes away: the user may pull the stick then.
    std::string syncFolder;
    int syncError = 0;
    try {
        view.RunBlocking(FlushText(), [&] { syncError = sync.Run(syncFolder); });
    } catch (const std::system_error&) {
        syncError = sync.Run(syncFolder); // no thread for the view to wait on: here then
    }
    view.EndOperation();
    if (mediumGone) {
        // One box: the medium is gone, so neither its times nor its files are worth a word.
        FileOpError e = failed(MediumGoneText(root.Path()), std::string(), std::string());
        e.MediumGone = true;
        throw e;
    }
    if (timesFailed > 0)
        context.Messages.Error(FillText(TimesText(), {std::to_string(timesFailed), std::strerror(timesError)}));
    else if (timesLost > 0)
        context.Messages.Error(FillText(TimesLostText(), {std::to_string(timesLost)}));

    // What was passed over, after what ended the run where something did.
    std::string passed;
    if (!notCopied.empty()) {
        passed = _(msg_not_copied);
        for (std::size_t k = 0; k < notCopied.size() && k < kListedFiles; ++k) {
            const std::string below = PathBelow(notCopied[k].first, settings.SourceRoot);
            passed += "\n" + (below.empty() ? notCopied[k].first : below) + ": " + notCopied[k].second;
        }
        if (notCopied.size() > kListedFiles)
            passed += "\n" + AndMoreText(notCopied.size() - kListedFiles);
    }
    if (failure) {
        // Told with the files named since it happened: the group written before it is finished.
        try {
            std::rethrow_exception(failure);
        } catch (const FileOpError& e) {
            throw failed(e.Heading, e.Path,
                         passed.empty() ? e.Reason : e.Reason.empty() ? passed : e.Reason + "\n\n" + passed, e.Error);
        }
    }
    if (syncError != 0)
        throw failed(TOptionClass::errT4Copy(), syncFolder,
                     std::string(std::strerror(syncError)) + (passed.empty() ? "" : "\n\n" + passed));
    if (!passed.empty()) {
        // The list itself says what and why; the heading line stays the copy's own.
        const size_t firstBreak = passed.find('\n');
        throw failed(passed.substr(0, firstBreak), passed.substr(firstBreak + 1), std::string());
    }
    return {done, doneBytes, n - done, std::chrono::duration<double>(Clock::now() - started).count()};
}
