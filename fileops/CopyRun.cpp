#include "fileops/CopyRun.h"

#include "fileops/MassChange.h"
#include "platform/Paths.h"

bool CopyRun::Check(CopyDecisions& decide, const std::function<void(const CopyCheckResult&)>& dropped)
{
    if (plan_.Empty())
        return true;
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
    const MassChange change = LookForMassChange(plan_.Targets);
    const std::string versionsFolder =
        settings_.KeepsVersions() ? JoinPath(settings_.TargetRoot, std::string(kVersionsFolder)) : std::string();
    return !change.Unusual() || decide.GoOn(CopyQuestion::MassChange, MassChangeText(change, versionsFolder));
}

CopyReport CopyRun::Write(CancelToken& cancel, TProgressView& view, MessageSink& messages,
                          std::vector<std::size_t>* copied) const
{
    return CopyFileList(plan_.Sources, plan_.Targets, OperationContext{cancel, view, messages, settings_},
                        plan_.Sizes, copied);
}
