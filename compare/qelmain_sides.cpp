// The main window's top-level read of both sides and their comparison, as profile
// activation runs them before it fills the trees.
#include "app/qelmainfrm.h"
#include "compare/DirDatColl.h"
#include "compare/WindowScanSettings.h"
#include "settings/OptionClass.h"

namespace {

// Shows what failed and returns, so that the activation goes on.
void ReadSide(TddCollection& entries, bool left)
{
    const std::string failed = ReadSideTopLevel(entries, WindowScanSettings(left), Options->aktFilter());
    if (!failed.empty())
        Options->ErrorBox(failed);
}

} // namespace

void TqelMain::ReadLeftSide()
{
    ReadSide(*LeftEntries, true);
}

void TqelMain::ReadRightSide()
{
    ReadSide(*RightEntries, false);
}

void TqelMain::CompareBothSides()
{
    CompareSides(*LeftEntries, *RightEntries);
}
