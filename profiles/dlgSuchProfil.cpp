#include "profiles/dlgSuchProfil.h"

#include <cstdio>

#include "platform/Intl.h"
#include "settings/OptionClass.h"

TdlgProfile* dlgProfile = nullptr;

TdlgProfile::TdlgProfile()
{
    set_name("dlgProfile");
    char caption[256];
    std::snprintf(caption, sizeof caption, _("%s — Profile bearbeiten"), TOptionClass().ProgShrtName().c_str());
    set_title(caption);
    set_resizable(false);
}
