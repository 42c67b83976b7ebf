/*
 * Fills a tree row from a scanned entry and rebuilds its paths and display texts on request.
 * Assign copies the entry's values and shares the level's folder record; the accessors later join
 * that record with the stored name or format the stored numbers. Without a name or a folder
 * record, the paths come back empty.
 */
#include "compare/TddNode.h"

#include "compare/EntryTexts.h"
#include "platform/Paths.h"

namespace {

// RelPath returns a reference, so its empty case needs a string that outlives the call.
const std::string& NoText()
{
    static const std::string empty;
    return empty;
}

} // namespace

std::shared_ptr<const TddFolder> TddFolder::Scanned(const std::string& path, const std::string& root)
{
    if (path.empty())
        return nullptr;
    // The scan names its folder and finds an entry's relative path by the same rules.
    return std::make_shared<const TddFolder>(TddFolder{SideRoot(path), RelFolder(path, root)});
}

void TddNodeData::Assign(const TddItem& item, const std::shared_ptr<const TddFolder>& folder)
{
    ndItemTyp = item.ddItemTyp();
    ndImageIdx = item.ddImageIdx();
    ndLink = item.ddIsLink();
    // Name "a" with target "b/c" is stored as "a", NUL, "b/c"; Name and LinkTarget split it there
    // only while ndLink is set.
    if (ndLink) {
        std::string text = item.ddDatName();
        text += '\0';
        text += item.ddLinkTarget();
        SetName(text);
    } else {
        SetName(item.ddDatName());
    }
    ndDatum = item.ddDatum();
    ndGroesse = item.ddGroesse();
    ndFolder = item.IsPlaceholder() ? nullptr : folder;
    ndChecked = item.ddChecked();
    ndLoaded = false;
    ndMark = kNoMark;
    ndFarbcode = item.ddFarbcode();
}

std::string TddNodeData::OwnPath() const
{
    if (IsPlaceholder() || !ndFolder)
        return std::string();
    // The scan joins a folder and a name by the same rule.
    return EntryPath(ndFolder->Path, Name());
}

std::string TddNodeData::AllPath() const
{
    // For folder row "sub" listed in "/x" this gives "/x", while OwnPath gives "/x/sub".
    if (ndItemTyp == TVerzeichnis)
        return IsPlaceholder() || !ndFolder ? std::string() : ndFolder->Path;
    return OwnPath();
}

const std::string& TddNodeData::RelPath() const
{
    return IsPlaceholder() || !ndFolder ? NoText() : ndFolder->RelPath;
}

std::string TddNodeData::DateText() const
{
    return IsPlaceholder() ? std::string() : FormatDateText(ndDatum);
}

std::string TddNodeData::SizeText() const
{
    if (IsPlaceholder() || ndItemTyp != TDatei)
        return std::string();
    return ndLink ? LinkSizeText(LinkTarget()) : FormatSizeText(ndGroesse);
}
