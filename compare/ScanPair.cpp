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

void ScanFolderPair(TddCollection& Left, const std::string& LeftPath, TddCollection& Right,
                    const std::string& RightPath)
{
    // Everything the scans read from the shared state is taken here, on the caller's thread.
    const LocaleSeparators separators = LocaleSeparators::Current();
    ScanSettings left;
    ScanSettings right;
    WindowScanSettings(left, right);
    left.Separators = right.Separators = &separators;
    left.Filter = FilterExpr;
    // A compiled expression keeps per-match state: the helper gets one of its own.
    std::unique_ptr<Regex> rightFilter;
    if (FilterExpr)
        rightFilter = std::make_unique<Regex>(FilterExpr->Pattern());
    right.Filter = rightFilter.get();
    ScanFolderPair(Left, LeftPath, left, Right, RightPath, right);
}

void ScanFolderPair(TddCollection& Left, const std::string& LeftPath, const ScanSettings& LeftSettings,
                    TddCollection& Right, const std::string& RightPath, const ScanSettings& RightSettings)
{
    const bool scanLeft = !LeftPath.empty();
    const bool scanRight = !RightPath.empty();
    bool posted = false;
    if (scanLeft && scanRight)
        posted = Worker().Post([&] { ScanFolderInto(Right, RightPath, RightSettings); });

    std::exception_ptr leftError;
    if (scanLeft) {
        try {
            ScanFolderInto(Left, LeftPath, LeftSettings);
        } catch (...) {
            leftError = std::current_exception();
        }
    }
    // The helper works on Right and on the caller's settings: always wait for it.
    // A folder pair is read in well under a millisecond.
    std::exception_ptr rightError = posted ? Worker().Wait() : nullptr;
    if (leftError)
        std::rethrow_exception(leftError);
    if (rightError)
        std::rethrow_exception(rightError);
    if (scanRight && !posted)
        ScanFolderInto(Right, RightPath, RightSettings);
}
