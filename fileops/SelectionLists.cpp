#include "fileops/SelectionLists.h"

#include <stdexcept>
#include <utility>

#include "platform/FileOpError.h"
#include "platform/Paths.h"
#include "settings/OptionClass.h"

namespace {

// The text of ErrOldOvNew ends in a line break of its own, which joins it to the path.
FileOpError OlderOverNewerError(const std::string& rel)
{
    std::string heading = TOptionClass::ErrOldOvNew();
    if (!heading.empty() && heading.back() == '\n')
        heading.pop_back();
    return FileOpError(heading, rel, std::string());
}

} // namespace

void BuildCopyLists(const std::vector<TddNode*>& rows, const std::string& fromRoot,
                    const std::string& toRoot, bool allowNewer, std::vector<std::string>& sources,
                    std::vector<std::string>& targets)
{
    for (const TddNode* row : rows) {
        if (!row->IsCountedFile())
            continue;
        std::string path = row->AllPath();
        const std::string rel = PathBelow(path, fromRoot);
        // A file that is not below its side's root has no mirror path: joining nothing to the
        // other root would name that root itself.
        if (rel.empty())
            throw std::logic_error("BuildCopyLists: " + path);
        if (row->ndFarbcode == TRot && !allowNewer)
            throw OlderOverNewerError(rel);
        sources.push_back(std::move(path));
        targets.push_back(JoinPath(toRoot, rel));
    }
}

void BuildDeleteList(const std::vector<TddNode*>& rows, std::vector<std::string>& paths)
{
    for (const TddNode* row : rows)
        if (row->IsCountedFile() && !row->IsPlaceholder())
            paths.push_back(row->AllPath());
}
