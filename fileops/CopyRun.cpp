#include "fileops/CopyRun.h"

#include <algorithm>
#include <ctime>
#include <unordered_set>

#include "fileops/MassChange.h"
#include "fileops/MirrorGuard.h"
#include "fileops/MoveDetection.h"
#include "fileops/RunRecord.h"
#include "fileops/RetireEntries.h"
#include "fileops/Versions.h"
#include "platform/Paths.h"

namespace {

// The plan without the entries whose sources are in `gone`; `origin` gets each kept entry's
// index in the plan as it was.
void LeaveOut(CopyPlan& plan, const std::unordered_set<std::string>& gone, std::vector<std::size_t>& origin)
{
    std::size_t kept = 0;
    origin.clear();
    for (std::size_t i = 0; i < plan.Sources.size(); ++i) {
        if (gone.count(plan.Sources[i]))
            continue;
        origin.push_back(i);
        if (kept != i) {
            plan.Sources[kept] = std::move(plan.Sources[i]);
            plan.Targets[kept] = std::move(plan.Targets[i]);
            if (i < plan.Sizes.size())
                plan.Sizes[kept] = plan.Sizes[i];
        }
        ++kept;
    }
    plan.Sources.resize(kept);
    plan.Targets.resize(kept);
    if (plan.Sizes.size() > kept)
        plan.Sizes.resize(kept);
}

} // namespace

void CopyRun::FindMoves(TProgressView& view, CancelToken& cancel)
{
    movesFound_ = true;
    if (!MayMove())
        return;
    struct NoMessages : MessageSink {
        void Error(const std::string&) override {}
    } unused; // the reading tells nothing; what it cannot read is copied
    newCandidates_ = MoveCandidates(plan_.NewFiles);
    moves_ = PlanMoves(newCandidates_, MoveCandidates(plan_.TargetOnlyFiles),
                       OperationContext{cancel, view, unused, settings_});
}

bool CopyRun::MayMove() const
{
    // Without mirror a move is a hard link, which FAT and exFAT do not keep: nothing to read.
    return !plan_.NewFiles.empty() && !plan_.TargetOnlyFiles.empty() &&
           (plan_.Mirror || KeepsHardLinks(settings_.TargetRoot));
}

void CopyRun::TakeCopyLists(std::vector<std::string> sources, std::vector<std::string> targets)
{
    plan_.Sources = std::move(sources);
    plan_.Targets = std::move(targets);
    plan_.Sizes.clear();
}

std::vector<std::string> CopyRun::RetiredFilePaths() const
{
    // A file that a move carries away from its old place is not retired.
    std::unordered_set<std::string> carried;
    for (const MoveStep& step : moves_.Steps)
        for (const MovedFile& f : step.Files)
            carried.insert(f.From);
    std::vector<std::string> retiredFiles;
    for (const std::string& path : plan_.Retire)
        if (!path.empty() && path.back() != '/') {
            std::string full = JoinPath(settings_.TargetRoot, path);
            if (!carried.count(full))
                retiredFiles.push_back(std::move(full));
        }
    return retiredFiles;
}

bool CopyRun::Check(CopyDecisions& decide, const std::function<void(const CopyCheckResult&)>& dropped)
{
    refusedPaths_.clear();
    if (plan_.Empty())
        return true;
    if (!movesFound_) {
        TProgressView silent;
        CancelToken never;
        FindMoves(silent, never);
    }
    // Everything is looked at first, so that the mass change counts only what the run would
    // do and can be asked before anything else.
    MirrorGuard guard;
    if (!plan_.Retire.empty()) {
        guard = GuardRetiring(plan_.Retire, MirrorGuardInput{settings_.SourceRoot, plan_.Unread});
        plan_.Retire = std::move(guard.Retire);
    }
    const CopyCheckResult check = CheckCopyLists(plan_.Sources, plan_.Targets, settings_);
    plan_.Sizes = check.Sizes;
    std::string refusedList;
    bool none = false, allLeftOut = true;
    if (!check.Refused.empty()) {
        refusedList = RefusedFilesText(check, plan_.Sources, settings_.SourceRoot);
        none = check.Refused.size() == plan_.Sources.size();
        for (const RefusedFile& r : check.Refused) {
            refusedPaths_.push_back(PathBelow(plan_.Sources[r.Index], settings_.SourceRoot));
            allLeftOut = allLeftOut && plan_.LeftOut.count(refusedPaths_.back()) != 0;
        }
        DropRefused(check, plan_.Sources, plan_.Targets);
        DropRefusedEntries(check, plan_.Sizes);
        if (dropped)
            dropped(check);
    }
    const MassChange change = LookForMassChange(plan_.Targets, RetiredFilePaths());
    if (change.Unusual()) {
        const std::string versionsFolder =
            settings_.KeepsVersions() ? JoinPath(settings_.TargetRoot, std::string(kVersionsFolder)) : std::string();
        if (!decide.GoOn(CopyQuestion::MassChange, MassChangeText(change, versionsFolder)))
            return false;
    }
    if (guard.Kept > 0 && !decide.GoOn(CopyQuestion::RetireHeldBack, guard.Reason))
        return false;
    if (!check.Refused.empty() && !allLeftOut &&
        !decide.GoOn(none ? CopyQuestion::NothingCopyable : CopyQuestion::SomeRefused, refusedList))
        return false;
    return check.SpaceFits() || decide.GoOn(CopyQuestion::ShortOfRoom, ShortSpaceText(check));
}

std::string CopyRun::FiguresText() const
{
    std::unordered_set<std::string> moved;
    for (const MoveStep& step : moves_.Steps)
        for (const MovedFile& f : step.Files)
            if (f.Source < newCandidates_.size())
                moved.insert(newCandidates_[f.Source].Path);
    std::size_t copied = 0;
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < plan_.Sources.size(); ++i)
        if (!moved.count(plan_.Sources[i])) {
            ++copied;
            bytes += i < plan_.Sizes.size() ? plan_.Sizes[i] : 0;
        }
    return CopyCountsText(copied, MovedFiles(), plan_.Mirror ? std::optional<std::size_t>(RetiredFiles()) : std::nullopt,
                          bytes);
}

CopyRunReport CopyRun::Write(CancelToken& cancel, TProgressView& view, MessageSink& messages,
                             std::vector<std::size_t>* copied, CopyRunReport* report) const
{
    CopyRunReport own;
    CopyRunReport& did = report ? *report : own;
    const OperationContext context{cancel, view, messages, settings_};
    // One versions run for what the copy replaces and what is retired.
    VersionRun versions(settings_.TargetRoot, settings_.RunTime != 0 ? settings_.RunTime : time(nullptr));
    // The plan less what the moves carried, where they carried anything.
    const CopyPlan* toCopy = &plan_;
    CopyPlan lessMoved;
    std::vector<std::size_t> origin; // empty: the plan's own indexes
    if (!moves_.Steps.empty() && !cancel.Requested()) {
        // Recorded in the run where versions are kept, as the copy's new files are.
        int recordError = 0;
        RunRecord* record = settings_.KeepsVersions() ? versions.Record(recordError) : nullptr;
        MoveResult moved;
        if (!settings_.KeepsVersions() || record) {
            struct HideAtEnd {
                TProgressView& view;
                ~HideAtEnd() { view.EndOperation(); }
            } hide{view};
            view.StartOperation(MovingText());
            moved = ApplyMoves(moves_, plan_.Mirror ? MoveMode::Rename : MoveMode::Link, context, record);
        }
        did.Moved = moved.Renamed + moved.Linked;
        std::unordered_set<std::string> gone;
        for (const std::size_t i : moved.Moved)
            gone.insert(newCandidates_[i].Path);
        lessMoved.Sources = plan_.Sources;
        lessMoved.Targets = plan_.Targets;
        lessMoved.Sizes = plan_.Sizes;
        lessMoved.Retire = plan_.Retire;
        LeaveOut(lessMoved, gone, origin);
        // What a move carried away is no longer there to retire, nor to be counted as retired.
        std::unordered_set<std::string> carried;
        const std::unordered_set<std::size_t> movedSources(moved.Moved.begin(), moved.Moved.end());
        for (const MoveStep& step : moves_.Steps)
            for (const MovedFile& f : step.Files)
                if (movedSources.count(f.Source))
                    carried.insert(PathBelow(f.From, settings_.TargetRoot));
        lessMoved.Retire.erase(std::remove_if(lessMoved.Retire.begin(), lessMoved.Retire.end(),
                                              [&](const std::string& path) { return carried.count(path) != 0; }),
                               lessMoved.Retire.end());
        toCopy = &lessMoved;
    }
    if (!toCopy->Sources.empty() || toCopy->Retire.empty()) {
        // The copied entries are told by their indexes in the plan, also when the copy throws.
        struct InPlanIndexes {
            std::vector<std::size_t>* copied;
            const std::vector<std::size_t>& origin;
            ~InPlanIndexes()
            {
                if (copied && !origin.empty())
                    for (std::size_t& i : *copied)
                        i = origin[i];
            }
        } inPlan{copied, origin};
        did.Copy = CopyFileList(toCopy->Sources, toCopy->Targets, context, toCopy->Sizes, copied, &versions);
    }
    if (!toCopy->Retire.empty() && !cancel.Requested())
        RetireEntries(toCopy->Retire, versions, context, did.Retired);
    return did;
}
