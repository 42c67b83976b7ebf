// The main window's top-level read of both sides and their comparison, as profile
// activation runs them before it fills the trees.
#include "app/qelmainfrm.h"
#include "compare/DirDatColl.h"

void TqelMain::ReadLeftSide()
{
    // Shows its own errors and returns, so that the activation goes on.
    ReadSideTopLevel(*LeftEntries, true);
}

void TqelMain::ReadRightSide()
{
    ReadSideTopLevel(*RightEntries, false);
}

void TqelMain::CompareBothSides()
{
    CompareSides(*LeftEntries, *RightEntries);
}
