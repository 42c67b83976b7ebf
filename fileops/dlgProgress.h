// The progress dialog ProgressDialog of copying and deleting files. Created hidden at start.
#pragma once
#include <gtkmm/window.h>

class TProgressDialog : public Gtk::Window {
public:
    TProgressDialog();
};

extern TProgressDialog* ProgressDialog;
