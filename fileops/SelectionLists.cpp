#include "fileops/SelectionLists.h"

#include <stdexcept>

#include "platform/Paths.h"
#include "settings/OptionClass.h"

bool IsCopyCandidate(TddItemTyp kind, TddFarbcode colour)
{
    return kind == TDatei && (colour == TGruen || colour == TBlau);
}

void BuildCopyLists(const std::vector<TddNode*>& rows, const std::string& fromRoot,
                    const std::string& toRoot, bool allowNewer, std::vector<std::string>& sources,
                    std::vector<std::string>& targets)
{
    for (const TddNode* row : rows) {
        if (row->ndItemTyp != TDatei || row->ndFarbcode == TGrau)
            continue;
        const std::string rel = PathBelow(row->ndAllPath, fromRoot);
        // A file that is not below its side's root has no mirror path: joining nothing to the
        // other root would name that root itself.
        if (rel.empty())
            throw std::logic_error("BuildCopyLists: " + row->ndAllPath);
        if (row->ndFarbcode == TRot && !allowNewer)
            throw std::runtime_error(Options->ErrOldOvNew() + rel);
        sources.push_back(row->ndAllPath);
        targets.push_back(JoinPath(toRoot, rel));
    }
}

void BuildDeleteList(const std::vector<TddNode*>& rows, std::vector<std::string>& paths)
{
    for (const TddNode* row : rows)
        if (row->ndItemTyp == TDatei && row->ndFarbcode != TGrau && !row->ndDatName.empty())
            paths.push_back(row->ndAllPath);
}
