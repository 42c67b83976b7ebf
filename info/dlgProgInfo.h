// The program information dialog dlgProgramInfo: name, version, rights, tools, description
// and a short manual. Created hidden at start; shown by the main window's button "Info".
#pragma once
#include <gtkmm/window.h>

class TdlgProgramInfo : public Gtk::Window {
public:
    TdlgProgramInfo();
};

extern TdlgProgramInfo* dlgProgramInfo;
