/*
 * Plans a restore from the backup side and carries it out. PlanRestore picks a kept run, has its
 * state rebuilt for the asked paths and turns each entry into an item with a target path;
 * PlanVersionRestore makes such a plan from one kept version. Both end in MarkItems, which
 * compares the items with the target as it is now. RestoreRun hands the items not marked Equal to
 * a CopyRun as two parallel lists, and writes_ ties positions in those lists back to the plan's
 * items for the report.
 */
#include "fileops/Restore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <map>
#include <system_error>
#include <utility>

#include "platform/Beneath.h"
#include "platform/FileOpError.h"
#include "platform/FileUtil.h"
#include "platform/Intl.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"
#include "settings/OptionClass.h"

namespace {

const char* const err_run_not_kept =
    N_("Diesen Kopierlauf gibt es in der Sicherung nicht: %s\nDie Sicherung hat diese Kopierläufe, die neuesten zuerst:\n%s");
const char* const err_no_runs =
    N_("Die Sicherung hat keinen Kopierlauf, aus dem sich etwas wiederherstellen ließe:\n%s");
const char* const err_not_in_run = N_("Im Stand nach dem Kopierlauf %s gibt es keine Datei unter: %s");
const char* const err_to_in_backup = N_("Der Zielordner liegt in der Sicherung selbst: %s");

// What a restore sets aside is never removed by it: its retention has no end of days.
constexpr int kKeptForEver = std::numeric_limits<int>::max();

// How `entry` stands against what the target side (open as `rootFd`) holds at its path now,
// looked at without following a link below the side's folder.
RestoreMark MarkAgainst(int rootFd, const RebuiltEntry& entry)
{
    // MarkItems passes a negative descriptor where the target folder does not open, for example a
    // ToFolder not made yet: the whole plan is New then.
    if (rootFd < 0)
        return RestoreMark::New;
    std::string name;
    const Fd parent(OpenParentBeneath(rootFd, entry.Path, name));
    struct stat st;
    if (parent.get() < 0 || fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return RestoreMark::New; // nothing there (a file where a folder should be: the copy says so)
    if (entry.Link && S_ISLNK(st.st_mode)) {
        // Each buffer is one byte longer than the length expected, so a text that has grown since
        // gives a higher count instead of being cut to a match. A failed read (-1) gives Differs.
        // "../a" against "../b" has the count 4 on both sides and is told apart by the compare.
        std::string mine(std::size_t(st.st_size) + 1, '\0'), theirs(std::size_t(entry.Size) + 1, '\0');
        const ssize_t a = readlinkat(parent.get(), name.c_str(), mine.data(), mine.size());
        const ssize_t b = readlink(entry.Source.c_str(), theirs.data(), theirs.size());
        return a >= 0 && a == b && mine.compare(0, std::size_t(a), theirs, 0, std::size_t(b)) == 0
                   ? RestoreMark::Equal
                   : RestoreMark::Differs;
    }
    // Size and time decide; the contents are not read. A link against a file, or a folder standing
    // there, falls through to Differs.
    if (!entry.Link && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) == entry.Size &&
        SameTimeOnMedium(st.st_mtim.tv_sec, entry.ModTime))
        return RestoreMark::Equal;
    return RestoreMark::Differs;
}

// Needs TargetRoot and all Items filled, so both planners call it last. The marks are a snapshot:
// a later change on the target does not alter them.
void MarkItems(RestorePlan& plan)
{
    const Fd root(open(plan.TargetRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (RestoreItem& item : plan.Items)
        item.Mark = MarkAgainst(root.get(), item.Entry);
}

// A path as the user gave it, below the sides' folders: without "/" at either end.
std::string Trimmed(std::string path)
{
    // "/docs/" becomes "docs", and "/" becomes empty, which PlanRestore reads as the whole side.
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    while (!path.empty() && path.front() == '/')
        path.erase(0, 1);
    return path;
}

} // namespace

std::size_t RestorePlan::Count(RestoreMark mark) const
{
    std::size_t n = 0;
    for (const RestoreItem& item : Items)
        n += item.Mark == mark;
    return n;
}

// The result points into `runs`, so it is valid only as long as that vector lives unchanged.
const KeptRun* FindRun(const std::vector<KeptRun>& runs, const std::string& asked)
{
    if (runs.empty())
        return nullptr;
    if (asked.empty())
        return &runs.front();
    // Full names go first, so that an exact name wins over a newer run that merely starts with the
    // same text. With "YYYY-MM-DD" asked and the runs "YYYY-MM-DD 18-00-00" and "YYYY-MM-DD
    // 09-00-00" in that order, this loop finds nothing and the next one gives the 18-00-00 run.
    for (const KeptRun& r : runs)
        if (r.Run == asked)
            return &r;
    // A day (or its hour): the newest run of it, which the list names first.
    for (const KeptRun& r : runs)
        if (r.Run.compare(0, asked.size(), asked) == 0)
            return &r;
    return nullptr;
}

RestorePlan PlanRestore(const RestoreRequest& request)
{
    RestorePlan plan;
    plan.BackupRoot = SideRoot(request.BackupRoot);
    plan.TargetRoot = SideRoot(request.ToFolder.empty() ? request.ComputerRoot : request.ToFolder);
    // Checked before any run is listed, and only for a folder the user named: restored files must
    // not land among the backup's own.
    if (!request.ToFolder.empty() && (plan.TargetRoot == plan.BackupRoot || !PathBelow(plan.TargetRoot, plan.BackupRoot).empty()))
        throw std::runtime_error(FormatText(_(err_to_in_backup), request.ToFolder));

    const std::vector<KeptRun> runs = ListRuns(plan.BackupRoot);
    const KeptRun* run = FindRun(runs, request.Run);
    if (!run) {
        // The exception carries the names twice: joined into the text for the user, and as a list
        // for a caller that wants to offer them.
        std::vector<std::string> kept;
        std::string list;
        for (const KeptRun& r : runs) {
            kept.push_back(r.Run);
            list += (list.empty() ? "" : "\n") + r.Run;
        }
        throw RunNotKept(runs.empty() ? FormatText(_(err_no_runs), plan.BackupRoot)
                                      : FillText(_(err_run_not_kept), {request.Run, list}),
                         std::move(kept));
    }
    plan.Run = run->Run;

    std::vector<std::string> paths;
    for (const std::string& p : request.Paths)
        paths.push_back(Trimmed(p));
    // One empty path stands for the whole side, so the loop below needs no case of its own for it.
    if (paths.empty())
        paths.emplace_back();
    // Paths that lie in one another give their entries once.
    std::map<std::string, RebuiltEntry> chosen;
    for (const std::string& path : paths) {
        std::vector<RebuiltEntry> entries = RebuildAfterRun(plan.BackupRoot, plan.Run, path);
        // Only a path that was named must yield something; a whole side whose state is empty gives
        // a plan without items.
        if (entries.empty() && !path.empty())
            throw PathNotInRun(FillText(_(err_not_in_run), {plan.Run, path}));
        // try_emplace keeps the first entry of a path and leaves a second one alone: "docs" and
        // "docs/a.txt" asked together give docs/a.txt once. The map's key order is also the order
        // of plan.Items.
        for (RebuiltEntry& e : entries)
            chosen.try_emplace(e.Path, std::move(e));
    }
    for (auto& [path, entry] : chosen) {
        RestoreItem item;
        item.Target = JoinPath(plan.TargetRoot, path);
        item.Entry = std::move(entry);
        plan.Items.push_back(std::move(item));
    }
    MarkItems(plan);
    return plan;
}

// The run's state is not rebuilt here: the version itself is the source, and the plan has exactly
// one item, which may still be marked Equal and then is not written.
RestorePlan PlanVersionRestore(const std::string& backupRoot, const KeptVersion& version, const std::string& targetRoot)
{
    RestorePlan plan;
    plan.Run = version.Run;
    plan.BackupRoot = SideRoot(backupRoot);
    plan.TargetRoot = SideRoot(targetRoot);
    RestoreItem item;
    item.Entry.Path = version.Path;
    item.Entry.Size = version.Size;
    item.Entry.ModTime = version.ModTime;
    item.Entry.Link = version.Link;
    item.Entry.Source = version.FullPath;
    item.Entry.FromRun = version.Run;
    item.Target = JoinPath(plan.TargetRoot, version.Path);
    plan.Items.push_back(std::move(item));
    MarkItems(plan);
    return plan;
}

namespace {

CopyRun RestoreCopy(const RestorePlan& plan, const std::vector<std::size_t>& writes, const FileOpSettings& given)
{
    CopyPlan copy;
    // Position k in Sources and Targets belongs to Items[writes[k]]: with writes {0, 2}, position
    // 1 is Items[2]. Write's tally relies on this.
    for (const std::size_t i : writes) {
        copy.Sources.push_back(plan.Items[i].Entry.Source);
        copy.Targets.push_back(plan.Items[i].Target);
    }
    // Starts from default settings, so that only the three fields copied here come from the
    // caller.
    FileOpSettings settings;
    settings.AllowOverwriteWP = given.AllowOverwriteWP;
    settings.GroupFiles = given.GroupFiles;
    settings.RunTime = given.RunTime;
    // The sources are the backup's current files and its versions, both below its folder.
    settings.SourceRoot = plan.BackupRoot;
    settings.TargetRoot = plan.TargetRoot;
    settings.KeepVersionDays = kKeptForEver;
    return CopyRun(std::move(copy), std::move(settings));
}

std::vector<std::size_t> ItemsToWrite(const RestorePlan& plan)
{
    std::vector<std::size_t> writes;
    for (std::size_t i = 0; i < plan.Items.size(); ++i)
        if (plan.Items[i].Mark != RestoreMark::Equal)
            writes.push_back(i);
    return writes;
}

} // namespace

// plan_ is declared first and so is filled first; the other two members read plan_, not the
// emptied parameter. The order of the members in the class must stay so.
RestoreRun::RestoreRun(RestorePlan plan, const FileOpSettings& settings)
    : plan_(std::move(plan)), copy_(RestoreCopy(plan_, ItemsToWrite(plan_), settings)), writes_(ItemsToWrite(plan_))
{
}

bool RestoreRun::Check(CopyDecisions& decide)
{
    // What the check refuses must leave writes_ too, or the positions that the copy reports would
    // point at the wrong items.
    return copy_.Check(decide, [&](const CopyCheckResult& check) { DropRefusedEntries(check, writes_); });
}

RestoreReport RestoreRun::Write(const OperationContext& context, RestoreReport* report) const
{
    RestoreReport own;
    RestoreReport& did = report ? *report : own;
    did = {};
    // Returns before the target folder is made, so a restore with nothing to write leaves no empty
    // folder.
    if (writes_.empty())
        return did;
    // A folder the user named for the restore is made here, not by the plan.
    try {
        MakeFolderPath(plan_.TargetRoot);
    } catch (const std::system_error& e) {
        throw FileOpError(TOptionClass::ErrMakeDir(), plan_.TargetRoot, e.code().value());
    }
    std::vector<std::size_t> copied;
    // What was written counts also where the run ended with an error.
    const auto tally = [&] {
        // `copied` holds positions in the copy's lists, hence the way through writes_ to the item.
        // SetAside goes by the mark from planning.
        for (const std::size_t k : copied) {
            const RestoreItem& item = plan_.Items[writes_[k]];
            ++did.Restored;
            did.Bytes += item.Entry.Size;
            did.SetAside += item.Mark == RestoreMark::Differs;
        }
        did.NotRestored = writes_.size() - did.Restored;
    };
    try {
        copy_.Write(context.Cancel, context.Progress, context.Messages, &copied);
    } catch (...) {
        // The caller's `report` must be filled before the exception leaves, since no value is
        // returned then.
        tally();
        throw;
    }
    tally();
    return did;
}

std::string RestoreRun::SetAsideFolder() const
{
    return JoinPath(plan_.TargetRoot, std::string(kVersionsFolder));
}
