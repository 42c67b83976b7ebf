/*
 * Keeps one folder pair in reading before the tree asks for it. Start asks the readers, Holds
 * tells whether the pair is the wanted one, and Take collects it or Drop gives it up. Take uses
 * the folders Start stored, so it needs a started pair.
 */
#include "compare/ScanAhead.h"

#include <utility>

TScanAhead::TScanAhead(const ScanSettings& Left, const ScanSettings& Right, const std::string& Filter)
    : left_(Left, Filter, true, kHeldEntries), right_(Right, Filter, true, kHeldEntries)
{
}

void TScanAhead::Start(const std::string& LeftFolder, const std::string& RightFolder)
{
    if (started_) {
        // While either side is still being read the old pair stays and the new one is ignored, so
        // Holds has to be asked before Take.
        if ((!leftFolder_.empty() && !left_.Ready(leftFolder_)) || (!rightFolder_.empty() && !right_.Ready(rightFolder_)))
            return;
        Drop(); // read, and not the pair the tree came to
    }
    leftFolder_ = LeftFolder;
    rightFolder_ = RightFolder;
    if (!LeftFolder.empty())
        left_.Ask(LeftFolder);
    if (!RightFolder.empty())
        right_.Ask(RightFolder);
    started_ = true;
}

bool TScanAhead::Holds(const std::string& LeftFolder, const std::string& RightFolder) const
{
    return started_ && leftFolder_ == LeftFolder && rightFolder_ == RightFolder;
}

std::string TScanAhead::Take(TddCollection& Left, std::string& LeftPath, TddCollection& Right, std::string& RightPath)
{
    // Cleared first, so that a failure raised below leaves no pair that Holds would still report.
    started_ = false;
    PairScanErrors errors;
    const auto take = [](TSideReader& reader, const std::string& folder, TddCollection& entries, std::string& path,
                         std::exception_ptr& error) {
        entries.Clear();
        path = folder;
        if (folder.empty())
            return; // a placeholder's side
        TSideReader::Level level = reader.Take(folder);
        entries = std::move(level.Entries);
        error = level.Error;
    };
    take(left_, leftFolder_, Left, LeftPath, errors.Left);
    take(right_, rightFolder_, Right, RightPath, errors.Right);
    // Must come before CompareSides: an unreadable left side is emptied here, and five right
    // entries then face five placeholders.
    std::string unreadable = KeepReadableSide(errors, Left, LeftPath, Right, RightPath);
    CompareSides(Left, Right);
    return unreadable;
}

void TScanAhead::Drop()
{
    if (!started_)
        return;
    started_ = false;
    if (!leftFolder_.empty())
        left_.Skip(leftFolder_);
    if (!rightFolder_.empty())
        right_.Skip(rightFolder_);
}
