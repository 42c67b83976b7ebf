#include "fileops/CopyRun.h"

#include <ctime>

#include "fileops/MassChange.h"
#include "fileops/MirrorGuard.h"
#include "fileops/Versions.h"
#include "platform/Paths.h"

bool CopyRun::Check(CopyDecisions& decide, const std::function<void(const CopyCheckResult&)>& dropped)
{
    if (plan_.Empty())
        return true;
    if (!plan_.Retire.empty()) {
        MirrorGuard guard = GuardRetiring(plan_.Retire, MirrorGuardInput{settings_.SourceRoot, plan_.Unread});
        plan_.Retire = std::move(guard.Retire);
        if (guard.Kept > 0 && !decide.GoOn(CopyQuestion::RetireHeldBack, guard.Reason))
            return false;
    }
    const CopyCheckResult check = CheckCopyLists(plan_.Sources, plan_.Targets, settings_);
    plan_.Sizes = check.Sizes;
    if (!check.Refused.empty()) {
        const std::string list = RefusedFilesText(check, plan_.Sources, settings_.SourceRoot);
        const bool none = check.Refused.size() == plan_.Sources.size();
        DropRefused(check, plan_.Sources, plan_.Targets);
        DropRefusedEntries(check, plan_.Sizes);
        if (dropped)
            dropped(check);
        if (!decide.GoOn(none ? CopyQuestion::NothingCopyable : CopyQuestion::SomeRefused, list))
            return false;
    }
    if (!check.SpaceFits() && !decide.GoOn(CopyQuestion::ShortOfRoom, ShortSpaceText(check)))
        return false;
    std::vector<std::string> retiredFiles;
    for (const std::string& path : plan_.Retire)
        if (!path.empty() && path.back() != '/')
            retiredFiles.push_back(JoinPath(settings_.TargetRoot, path));
    const MassChange change = LookForMassChange(plan_.Targets, retiredFiles);
    const std::string versionsFolder =
        settings_.KeepsVersions() ? JoinPath(settings_.TargetRoot, std::string(kVersionsFolder)) : std::string();
    return !change.Unusual() || decide.GoOn(CopyQuestion::MassChange, MassChangeText(change, versionsFolder));
}

CopyRunReport CopyRun::Write(CancelToken& cancel, TProgressView& view, MessageSink& messages,
                             std::vector<std::size_t>* copied, CopyRunReport* report) const
{
    CopyRunReport own;
    CopyRunReport& did = report ? *report : own;
    const OperationContext context{cancel, view, messages, settings_};
    // One versions run for what the copy replaces and what is retired.
    VersionRun versions(settings_.TargetRoot, settings_.RunTime != 0 ? settings_.RunTime : time(nullptr));
    if (!plan_.Sources.empty() || plan_.Retire.empty())
        did.Copy = CopyFileList(plan_.Sources, plan_.Targets, context, plan_.Sizes, copied, &versions);
    if (!plan_.Retire.empty() && !cancel.Requested())
        RetireEntries(plan_.Retire, versions, context, did.Retired);
    return did;
}
