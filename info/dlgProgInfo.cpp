#include "info/dlgProgInfo.h"

#include <cstdio>

#include "platform/Intl.h"
#include "settings/OptionClass.h"

TdlgProgramInfo* dlgProgramInfo = nullptr;

namespace {
const char* const rsberdasprogra = N_("%s — über das Programm");
}

TdlgProgramInfo::TdlgProgramInfo()
{
    set_name("dlgProgramInfo");
    char caption[256];
    std::snprintf(caption, sizeof caption, _(rsberdasprogra), TOptionClass().ProgShrtName().c_str());
    set_title(caption);
    set_resizable(false);
}
