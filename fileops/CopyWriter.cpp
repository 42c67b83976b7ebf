#include "fileops/CopyWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "compare/EntryTexts.h"
#include "fileops/ProgressFigures.h"
#include "platform/Beneath.h"
#include "platform/Intl.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"
#include "settings/OptionClass.h"

namespace {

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

CopyWriter::CopyWriter(const std::vector<std::string>& sources, const std::vector<std::string>& targets,
                       const OperationContext& context, const std::vector<std::uint64_t>& sizes,
                       std::vector<std::size_t>* copied, VersionRun* run)
    : sources_(sources), targets_(targets), context_(context), view_(context.Progress), settings_(context.Settings),
      cancel_(context.Cancel), copied_(copied), n_(sources.size()), sync_(context.Disk), root_(settings_.TargetRoot),
      runTime_(settings_.RunTime != 0 ? settings_.RunTime : time(nullptr)), keepVersions_(settings_.KeepsVersions()),
      ownRun_(root_.Path(), runTime_), versions_(run ? *run : ownRun_), started_(Clock::now()),
      work_(n_, kCopyWorkPerFile),
      groups_(GroupFileLimit(settings_.GroupFiles), kGroupBytes, kGroupTime,
              [this](const PendingCopy& c, std::size_t index) { Named(c, index); }, context.Disk)
{
    if (copied_)
        copied_->clear();
    if (!settings_.SourceRoot.empty())
        (void)sourceFolders_.SetRoot(settings_.SourceRoot); // where it cannot be opened, each file says why
    if (!root_.Path().empty())
        folders_.SetRoot(root_.Path());
    for (std::size_t i = 0; i < n_; ++i) {
        struct stat st;
        if (sizes.size() == n_)
            work_[i] += sizes[i];
        else if (lstat(sources_[i].c_str(), &st) == 0 && S_ISREG(st.st_mode))
            work_[i] += std::uint64_t(st.st_size);
        workTotal_ += work_[i];
    }
    targetKeys_.reserve(n_);
}

CopyReport CopyWriter::Run()
{
    try {
        WriteList();
    } catch (...) {
        failure_ = std::current_exception();
        // Whatever stopped the run, the files written before it are complete.
        try {
            FinishGroups();
        } catch (...) {
        }
    }
    return Conclude();
}

void CopyWriter::WriteList()
{
    view_.StartOperation(TOptionClass::MesgCopy());
    if (!root_.Path().empty() && root_.Handle() < 0)
        throw Failure(TOptionClass::ErrMakeDir(), root_.Path(), std::strerror(errno));
    for (std::size_t i = 0; i < n_ && !cancel_.Requested(); ++i) {
        current_ = i;
        view_.ShowPath(sources_[i]);
        view_.ProcessEvents();
        lastEvents_ = Clock::now();
        if (!ReachFolder(i) || !KeepsApart(i))
            continue;
        MakeWritable(Target(i));
        if (!WriteFile(i))
            break; // Cancel: the token ends the loop
    }
    FinishGroups();
}

bool CopyWriter::ReachFolder(std::size_t i)
{
    const std::string target = Target(i);
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // Whether the medium is still there: at each new folder and every so often, not for each
    // file (a failure looks as well).
    if (i == 0 || folder != madeFolder_ || lastEvents_ - lastRootCheck_ >= kRootCheckInterval) {
        lastRootCheck_ = lastEvents_;
        if (root_.Gone())
            MediumGone();
    }
    // A list runs through one folder after another: make each once in a row.
    if (i == 0 || folder != madeFolder_) {
        madeFolder_ = folder;
        folderMade_ = false;
        const int error = MakeFolder(folder);
        if (error != 0) {
            FinishGroups();
            PassOver(i, error, FillText("%s %s", {TOptionClass::ErrMakeDir(), std::strerror(error)}),
                     TOptionClass::ErrMakeDir(), folder);
            return false;
        }
        folderMade_ = true;
        sync_.AddFileSystemOf(folder, folders_.Handle(ParentFolder(target)));
    } else if (!folderMade_) {
        PassOver(i, ENOTDIR, notCopied_.back().second, TOptionClass::ErrMakeDir(), folder);
        return false;
    }
    return true;
}

int CopyWriter::MakeFolder(const std::string& folder)
{
    if (root_.Path().empty()) {
        try {
            MakeFolderPath(folder.empty() ? std::string(".") : folder);
        } catch (const std::system_error& e) {
            return e.code().value();
        }
        return 0;
    }
    const std::string below = PathBelow(SideRoot(folder), root_.Path());
    if (below.empty() && SideRoot(folder) != SideRoot(root_.Path()))
        return EXDEV;
    const Fd made(MakeFoldersBeneath(root_.Handle(), below));
    return made.get() < 0 ? errno : 0;
}

bool CopyWriter::KeepsApart(std::size_t i)
{
    // Two targets of the list that a folding medium may take for one: put the earlier in place
    // first, then the medium shows whether it keeps both.
    const std::string target = Target(i);
    const auto [alike, fresh] = targetKeys_.emplace(LoosePathKey(target), i);
    const std::string earlier = Target(alike->second);
    if (fresh || earlier == target)
        return true;
    FinishGroups();
    const auto [wanted, found] = DifferingTails(target, earlier);
    const std::string below = target.substr(0, target.size() - wanted.size());
    if (!FoldedOnMedium(below.empty() ? std::string(".") : SideRoot(below), wanted))
        return true;
    PassOver(i, EEXIST, CollisionReason(wanted, found), TOptionClass::errT4Copy(), sources_[i]);
    return false;
}

void CopyWriter::MakeWritable(const std::string& target)
{
    if (!settings_.AllowOverwriteWP)
        return;
    const int at = folders_.Handle(ParentFolder(target));
    const std::string name = BaseName(target);
    struct stat st;
    if (at >= 0 && fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        faccessat(at, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 &&
        folders_.OtherSpelling(ParentFolder(target), name).empty())
        (void)fchmodat(at, name.c_str(), (st.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW);
}

bool CopyWriter::WriteFile(std::size_t i)
{
    const std::string target = Target(i);
    PendingCopy written;
    try {
        WriteTemporaryCopy(sources_[i], target, sourceFolders_, folders_,
                           [this](std::uint64_t fileBytes) { BetweenBlocks(fileBytes); }, written, context_.Disk);
    } catch (const CopyAbandoned&) {
        return false;
    } catch (const FileOpError& refused) {
        PassOver(i, refused.Error, refused.Reason, refused.Heading, refused.Path);
        FileDone(i);
        return true;
    }
    PrepareVersions(written, target);
    if (written.timesError != 0 && timesFailed_++ == 0)
        timesError_ = written.timesError;
    groups_.Add(std::move(written), i);
    FileDone(i);
    if (groups_.Full())
        Check(groups_.PassOn(view_));
    return true;
}

void CopyWriter::PrepareVersions(PendingCopy& written, const std::string& target)
{
    // The old file's place among the versions is made before the copy can replace it.
    if (written.replaces && keepVersions_) {
        int error = 0;
        written.keepOld = versions_.FolderFor(ParentFolder(target), error);
        if (!written.keepOld) {
            Discard(written);
            VersionsFailed(error);
        }
    }
    // The run's record, made before the first file can get its name: also for a run that only
    // replaces, so that its state counts as recorded (nothing added) and not as a run without one.
    if (keepVersions_ && !recording_ && !root_.Path().empty()) {
        int error = 0;
        RunRecord* record = versions_.Record(error);
        if (!record) {
            Discard(written);
            VersionsFailed(error);
        }
        groups_.RecordAdded(record, root_.Path());
        recording_ = true;
    }
}

void CopyWriter::FileDone(std::size_t i)
{
    workDone_ += work_[i];
    view_.ShowFigures(i + 1, n_, workDone_, workTotal_);
}

void CopyWriter::BetweenBlocks(std::uint64_t fileBytes)
{
    view_.ShowFigures(current_, n_, workDone_ + std::min(fileBytes, work_[current_] - kCopyWorkPerFile), workTotal_);
    // The view decides how much of its events to run: the bus gets its answers between
    // the repaints.
    view_.ProcessEvents();
    if (cancel_.Requested())
        throw CopyAbandoned();
}

void CopyWriter::Named(const PendingCopy& c, std::size_t index)
{
    folders_.Add(ParentFolder(c.target), BaseName(c.target));
    struct stat st;
    if (c.link || !c.folder || fstatat(c.folder->get(), c.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        ++done_;
        doneBytes_ += c.bytes;
        if (copied_)
            copied_->push_back(index);
        return;
    }
    // A medium that lost bytes of what was written: the copy is no copy of the source. It is
    // said as of a source that changed, and the next comparison shows the file again.
    if (std::uint64_t(st.st_size) != c.bytes) {
        notCopied_.emplace_back(sources_[index], ChangedDuringCopyText());
        return;
    }
    ++done_;
    doneBytes_ += c.bytes;
    if (copied_)
        copied_->push_back(index);
    if (c.timesError != 0)
        return;
    auto on = std::find_if(timesOn_.begin(), timesOn_.end(), [&](const TimesOn& t) { return t.device == c.device; });
    if (on == timesOn_.end())
        on = timesOn_.insert(timesOn_.end(), {c.device});
    if (on->looked >= kTimesSample && !on->lost)
        return;
    ++on->looked;
    if (!SameTimeOnMedium(st.st_mtim.tv_sec, c.mtime)) {
        on->lost = true;
        ++timesLost_;
    }
}

CopyReport CopyWriter::Conclude()
{
    // Versions past their days go with each run into the side, never this run's.
    if (!root_.Path().empty() && settings_.KeepVersionDays && !mediumGone_)
        RemoveOldVersions(root_.Path(), *settings_.KeepVersionDays, runTime_, versions_.Name());
    // Data on the medium before the dialog goes away: the user may pull the stick then.
    std::string syncFolder;
    int syncError = 0;
    try {
        view_.RunBlocking(FlushText(), [&] { syncError = sync_.Run(syncFolder); });
    } catch (const std::system_error&) {
        syncError = sync_.Run(syncFolder); // no thread for the view to wait on: here then
    }
    view_.EndOperation();
    if (mediumGone_) {
        // One box: the medium is gone, so neither its times nor its files are worth a word.
        FileOpError e = Failure(MediumGoneText(root_.Path()), std::string(), std::string());
        e.MediumGone = true;
        throw e;
    }
    if (timesFailed_ > 0)
        context_.Messages.Error(FillText(TimesText(), {std::to_string(timesFailed_), std::strerror(timesError_)}));
    else if (timesLost_ > 0)
        context_.Messages.Error(FillText(TimesLostText(), {std::to_string(timesLost_)}));

    // What was passed over, after what ended the run where something did.
    const std::string passed = PassedOverText();
    if (failure_) {
        // Told with the files named since it happened: the group written before it is finished.
        try {
            std::rethrow_exception(failure_);
        } catch (const FileOpError& e) {
            throw Failure(e.Heading, e.Path,
                          passed.empty() ? e.Reason : e.Reason.empty() ? passed : e.Reason + "\n\n" + passed, e.Error);
        }
    }
    if (syncError != 0)
        throw Failure(TOptionClass::errT4Copy(), syncFolder,
                      std::string(std::strerror(syncError)) + (passed.empty() ? "" : "\n\n" + passed));
    if (!passed.empty()) {
        // The list itself says what and why; the heading line stays the copy's own.
        const size_t firstBreak = passed.find('\n');
        throw Failure(passed.substr(0, firstBreak), passed.substr(firstBreak + 1), std::string());
    }
    return {done_, doneBytes_, n_ - done_, std::chrono::duration<double>(Clock::now() - started_).count()};
}

FileOpError CopyWriter::Failure(const std::string& heading, const std::string& path, const std::string& reason,
                                int error) const
{
    FileOpError e(heading, path, reason, error);
    e.Done = done_;
    e.Bytes = doneBytes_;
    e.Total = n_;
    return e;
}

void CopyWriter::MediumGone()
{
    mediumGone_ = true;
    throw Failure(MediumGoneText(root_.Path()), std::string(), std::string());
}

void CopyWriter::PassOver(std::size_t i, int error, const std::string& reason, const std::string& heading,
                          const std::string& path)
{
    if (root_.Gone(error))
        MediumGone();
    if (EndsTheRun(error))
        throw Failure(heading, path, reason, error);
    notCopied_.emplace_back(sources_[i], reason);
}

void CopyWriter::Check(const CopyGroups::Outcome& outcome)
{
    if (outcome.error == 0)
        return;
    if (root_.Gone(outcome.error))
        MediumGone();
    throw Failure(TOptionClass::errT4Copy(), sources_[outcome.failedIndex], std::strerror(outcome.error),
                  outcome.error);
}

void CopyWriter::VersionsFailed(int error)
{
    if (root_.Gone(error))
        MediumGone();
    throw Failure(VersionsFolderFailedText(),
                  versions_.Path().empty() ? JoinPath(root_.Path(), std::string(kVersionsFolder)) : versions_.Path(),
                  std::strerror(error));
}

void CopyWriter::FinishGroups()
{
    Check(groups_.Finish(view_));
}

std::string CopyWriter::PassedOverText() const
{
    if (notCopied_.empty())
        return {};
    std::string passed = _(msg_not_copied);
    for (std::size_t k = 0; k < notCopied_.size() && k < kListedFiles; ++k) {
        const std::string below = PathBelow(notCopied_[k].first, settings_.SourceRoot);
        passed += "\n" + (below.empty() ? notCopied_[k].first : below) + ": " + notCopied_[k].second;
    }
    if (notCopied_.size() > kListedFiles)
        passed += "\n" + AndMoreText(notCopied_.size() - kListedFiles);
    return passed;
}
