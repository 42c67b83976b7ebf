/*
 * Gathers one side's scan inputs from global state.
 */
#include "compare/WindowScanSettings.h"

#include "settings/OptionClass.h"

ScanSettings WindowScanSettings(bool Left)
{
    // Without Options, Root and AllowHidden stay as constructed here; Filter is still set.
    ScanSettings settings;
    if (Options) {
        settings.Root = Left ? Options->aktLinks() : Options->aktRechts();
        settings.AllowHidden = Options->AllowHidden;
    }
    settings.Filter = FilterExpr;
    return settings;
}
