// The scan settings the window's reads take from its option store, so that the scan itself
// reads no window state.
#pragma once
#include "compare/DirDatColl.h"

// The left or the right side's settings: its root (aktLinks or aktRechts) and the hidden
// switch, the filter being FilterExpr as the caller has set it up.
ScanSettings WindowScanSettings(bool Left);
