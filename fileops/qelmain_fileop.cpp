// The main window's guard that lets one file operation run at a time.
#include "app/qelmainfrm.h"
#include "fileops/dlgProgress.h"

bool TqelMain::BeginFileOp()
{
    if (FileOpBusy)
        return false;
    FileOpBusy = true;
    // The trees stay usable while a list is worked on; their menus are not.
    for (Gtk::Menu* m : {&mpuLinksDirs, &mpuRchtsDirs, &mpuLinksFiles, &mpuRchtsFiles})
        m->set_sensitive(false);
    return true;
}

bool TqelMain::EndFileOp()
{
    FileOpBusy = false;
    for (Gtk::Menu* m : {&mpuLinksDirs, &mpuRchtsDirs, &mpuLinksFiles, &mpuRchtsFiles})
        m->set_sensitive(true);
    if (!FCloseAfterFileOp)
        return false;
    FCloseAfterFileOp = false;
    CloseWindow();
    return true;
}

void TqelMain::CancelFileOp()
{
    FCloseAfterFileOp = true;
    if (ProgressDialog && ProgressDialog->get_visible())
        ProgressDialog->bbt_CancelClick();
    else
        ProgressCancelled = true;
}
