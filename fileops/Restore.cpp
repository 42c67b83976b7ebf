#include "fileops/Restore.h"

std::size_t RestorePlan::Count(RestoreMark mark) const
{
    std::size_t n = 0;
    for (const RestoreItem& item : Items)
        n += item.Mark == mark;
    return n;
}

const KeptRun* FindRun(const std::vector<KeptRun>&, const std::string&)
{
    return nullptr;
}

RestorePlan PlanRestore(const RestoreRequest&)
{
    return {};
}

RestorePlan PlanVersionRestore(const std::string&, const KeptVersion&, const std::string&)
{
    return {};
}

RestoreRun::RestoreRun(RestorePlan plan, const FileOpSettings& settings)
    : plan_(std::move(plan)), copy_(CopyPlan{}, settings)
{
}

bool RestoreRun::Check(CopyDecisions&)
{
    return true;
}

RestoreReport RestoreRun::Write(CancelToken&, TProgressView&, MessageSink&, RestoreReport*) const
{
    return {};
}

std::string RestoreRun::SetAsideFolder() const
{
    return {};
}
