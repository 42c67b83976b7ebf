// The main window's button "Info".
#include "app/qelmainfrm.h"
#include "info/dlgProgInfo.h"

void TqelMain::bbt_UeberClick()
{
    if (dlgProgramInfo)
        dlgProgramInfo->ShowModal();
}
