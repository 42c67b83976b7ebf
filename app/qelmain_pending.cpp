// Commands of the main window whose work is not there yet. Each one moves to the file of its
// subsystem when that is built; until then it does nothing.
#include "app/qelmainfrm.h"

// ---- profiles ----
void TqelMain::bbt_ProfileClick() {}

// ---- program information ----
void TqelMain::bbt_UeberClick() {}

