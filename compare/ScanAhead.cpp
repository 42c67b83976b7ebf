#include "compare/ScanAhead.h"

#include <chrono>
#include <utility>

namespace {

// One side as ScanFolderPair reads it: a folder not to be read leaves the entries empty.
void ReadSide(TddCollection& Entries, std::string& Path, const std::string& Folder, const ScanSettings& Settings)
{
    Entries.Clear();
    Path = Folder;
    if (!Path.empty())
        ScanFolderInto(Entries, Path, Settings);
}

} // namespace

TScanAhead::TScanAhead(const std::string& Filter)
    : separators_(LocaleSeparators::Current()), leftFilter_(Filter), rightFilter_(Filter)
{
    WindowScanSettings(leftSettings_, rightSettings_);
    leftSettings_.Separators = rightSettings_.Separators = &separators_;
    leftSettings_.Filter = &leftFilter_;
    rightSettings_.Filter = &rightFilter_;
}

void TScanAhead::Start(const std::string& LeftFolder, const std::string& RightFolder)
{
    if (worker_.Busy())
        return;
    leftFolder_ = LeftFolder;
    rightFolder_ = RightFolder;
    aheadLeft_ = !LeftFolder.empty();
    started_ = worker_.Post([this] {
        if (aheadLeft_)
            ReadSide(ahead_, aheadPath_, leftFolder_, leftSettings_);
        else
            ReadSide(ahead_, aheadPath_, rightFolder_, rightSettings_);
    });
}

bool TScanAhead::Holds(const std::string& LeftFolder, const std::string& RightFolder) const
{
    return started_ && leftFolder_ == LeftFolder && rightFolder_ == RightFolder;
}

std::string TScanAhead::Take(TddCollection& Left, std::string& LeftPath, TddCollection& Right, std::string& RightPath)
{
    started_ = false;
    std::exception_ptr hereError;
    try {
        if (aheadLeft_) {
            ReadSide(Right, RightPath, rightFolder_, rightSettings_);
        } else {
            Left.Clear(); // a placeholder's side
            LeftPath.clear();
        }
    } catch (...) {
        hereError = std::current_exception();
    }
    // Where the helper is not done yet it soon is: being woken would cost about as much as
    // reading a folder.
    const std::exception_ptr aheadError = worker_.Wait(std::chrono::milliseconds(2));
    std::swap(aheadLeft_ ? Left : Right, ahead_);
    (aheadLeft_ ? LeftPath : RightPath) = aheadPath_;
    // Only the right side is read here, after the helper's left one.
    const PairScanErrors errors{aheadLeft_ ? aheadError : hereError, aheadLeft_ ? hereError : aheadError};
    std::string unreadable = KeepReadableSide(errors, Left, LeftPath, Right, RightPath);
    CompareSides(Left, Right);
    return unreadable;
}

void TScanAhead::Drop()
{
    started_ = false;
    worker_.Wait();
}
