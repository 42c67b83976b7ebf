#include "fileops/SelectionLists.h"

#include <stdexcept>
#include <utility>

#include "settings/OptionClass.h"

void BuildCopyLists(const std::vector<TddNode*>& rows, const std::string& fromRoot,
                    const std::string& toRoot, bool allowNewer, std::vector<std::string>& sources,
                    std::vector<std::string>& targets)
{
    const std::string targetRoot = !toRoot.empty() && toRoot.back() == '/' ? toRoot : toRoot + "/";
    for (const TddNode* row : rows) {
        if (!row->IsCountedFile())
            continue;
        std::string path = row->AllPath();
        const std::string rel = TOptionClass::RelativePath(path, fromRoot);
        if (row->ndFarbcode == TRot && !allowNewer)
            throw std::runtime_error(Options->ErrOldOvNew() + rel);
        sources.push_back(std::move(path));
        targets.push_back(targetRoot + rel);
    }
}

void BuildDeleteList(const std::vector<TddNode*>& rows, std::vector<std::string>& paths)
{
    for (const TddNode* row : rows)
        if (row->IsCountedFile() && !row->IsPlaceholder())
            paths.push_back(row->AllPath());
}
