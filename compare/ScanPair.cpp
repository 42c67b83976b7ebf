#include <exception>
#include <memory>

#include "compare/DirDatColl.h"
#include "compare/EntryTexts.h"
#include "compare/ScanWorker.h"
#include "platform/Regex.h"
#include "settings/OptionClass.h"

namespace {

ScanWorker& Worker()
{
    static ScanWorker worker;
    return worker;
}

} // namespace

void WindowScanSettings(ScanSettings& Left, ScanSettings& Right)
{
    if (!Options)
        return;
    Left.Root = Options->aktLinks();
    Right.Root = Options->aktRechts();
    Left.AllowHidden = Right.AllowHidden = Options->AllowHidden;
}

namespace {

// The window's settings for both sides, with a filter of its own for the right side.
void WindowPairSettings(ScanSettings& left, ScanSettings& right, std::unique_ptr<Regex>& rightFilter,
                        const LocaleSeparators& separators)
{
    WindowScanSettings(left, right);
    left.Separators = right.Separators = &separators;
    left.Filter = FilterExpr;
    // A compiled expression keeps per-match state: the helper gets one of its own.
    if (FilterExpr)
        rightFilter = std::make_unique<Regex>(FilterExpr->Pattern());
    right.Filter = rightFilter.get();
}

void RaiseFirst(const PairScanErrors& errors)
{
    if (errors.Left)
        std::rethrow_exception(errors.Left);
    if (errors.Right)
        std::rethrow_exception(errors.Right);
}

// The message of a folder that cannot be read; empty for any other failure.
std::string UnreadableMessage(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const FolderUnreadableError& e) {
        return e.what();
    } catch (...) {
        return std::string();
    }
}

} // namespace

void ScanFolderPair(TddCollection& Left, const std::string& LeftPath, TddCollection& Right,
                    const std::string& RightPath)
{
    // Everything the scans read from the shared state is taken here, on the caller's thread.
    const LocaleSeparators separators = LocaleSeparators::Current();
    ScanSettings left, right;
    std::unique_ptr<Regex> rightFilter;
    WindowPairSettings(left, right, rightFilter, separators);
    ScanFolderPair(Left, LeftPath, left, Right, RightPath, right);
}

std::string ScanReadableSides(TddCollection& Left, std::string& LeftPath, TddCollection& Right, std::string& RightPath)
{
    const LocaleSeparators separators = LocaleSeparators::Current();
    ScanSettings left, right;
    std::unique_ptr<Regex> rightFilter;
    WindowPairSettings(left, right, rightFilter, separators);
    const PairScanErrors errors = ScanFolderPairSides(Left, LeftPath, left, Right, RightPath, right);
    return KeepReadableSide(errors, Left, LeftPath, Right, RightPath);
}

void ScanFolderPair(TddCollection& Left, const std::string& LeftPath, const ScanSettings& LeftSettings,
                    TddCollection& Right, const std::string& RightPath, const ScanSettings& RightSettings)
{
    RaiseFirst(ScanFolderPairSides(Left, LeftPath, LeftSettings, Right, RightPath, RightSettings));
}

PairScanErrors ScanFolderPairSides(TddCollection& Left, const std::string& LeftPath, const ScanSettings& LeftSettings,
                                   TddCollection& Right, const std::string& RightPath,
                                   const ScanSettings& RightSettings)
{
    const bool scanLeft = !LeftPath.empty();
    const bool scanRight = !RightPath.empty();
    bool posted = false;
    if (scanLeft && scanRight)
        posted = Worker().Post([&] { ScanFolderInto(Right, RightPath, RightSettings); });

    PairScanErrors errors;
    if (scanLeft) {
        try {
            ScanFolderInto(Left, LeftPath, LeftSettings);
        } catch (...) {
            errors.Left = std::current_exception();
        }
    }
    // The helper works on Right and on the caller's settings: always wait for it.
    // A folder pair is read in well under a millisecond.
    if (posted)
        errors.Right = Worker().Wait();
    if (scanRight && !posted) {
        try {
            ScanFolderInto(Right, RightPath, RightSettings);
        } catch (...) {
            errors.Right = std::current_exception();
        }
    }
    return errors;
}

std::string KeepReadableSide(const PairScanErrors& Errors, TddCollection& Left, std::string& LeftPath,
                             TddCollection& Right, std::string& RightPath)
{
    if (!Errors.Left && !Errors.Right)
        return std::string();
    const std::string left = Errors.Left ? UnreadableMessage(Errors.Left) : std::string();
    const std::string right = Errors.Right ? UnreadableMessage(Errors.Right) : std::string();
    if ((Errors.Left && left.empty()) || (Errors.Right && right.empty()))
        RaiseFirst(Errors); // not a folder that cannot be read: a bad filter, say
    if (Errors.Left && Errors.Right) {
        // Nothing to show: one message naming both folders, under the heading they share.
        const std::size_t lf = right.find('\n');
        throw FolderUnreadableError(left + "\n" + (lf == std::string::npos ? right : right.substr(lf + 1)));
    }
    const bool leftFailed = static_cast<bool>(Errors.Left);
    if ((leftFailed ? RightPath : LeftPath).empty())
        RaiseFirst(Errors); // the other side was not read: nothing to show either
    (leftFailed ? Left : Right).Clear();
    (leftFailed ? LeftPath : RightPath).clear();
    return leftFailed ? left : right;
}
