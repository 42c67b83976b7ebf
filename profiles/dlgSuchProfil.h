// The profile dialog dlgProfile: create, change and delete profiles. Created hidden at start,
// after the main window (it reads the profile file's path the main window has set).
#pragma once
#include <gtkmm/window.h>

class TdlgProfile : public Gtk::Window {
public:
    TdlgProfile();
};

extern TdlgProfile* dlgProfile;
