// Commands of the main window whose work is not there yet. Each one moves to the file of its
// subsystem when that is built; until then it does nothing.
#include "app/qelmainfrm.h"

// ---- selection and find ----
void TqelMain::bbt_FindLinksClick() {}
void TqelMain::bbt_FindRchtsClick() {}

// ---- file commands ----
void TqelMain::mpuCopyLeftToRghtClick() {}
void TqelMain::mpuCopyRightToLeftClick() {}
void TqelMain::mpuDeleteLinksFileClick() {}
void TqelMain::mpuDeleteRchtsFileClick() {}
void TqelMain::mpuDeleteLinksOrdnerClick() {}
void TqelMain::mpuDeleteRchtsOrdnerClick() {}
