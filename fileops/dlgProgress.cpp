#include "fileops/dlgProgress.h"

TProgressDialog* ProgressDialog = nullptr;

TProgressDialog::TProgressDialog()
{
    set_name("ProgressDialog");
    // Replaced whenever the dialog is shown.
    set_title("ProgressDialog");
    set_resizable(false);
}
