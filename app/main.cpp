// Program start. The main window and the single-instance channel come with the frame.
#include <gtkmm/main.h>
#include <gtkmm/window.h>

int main(int argc, char** argv)
{
    Gtk::Main kit(argc, argv);
    Gtk::Window window;
    window.set_title("Kelvaron");
    Gtk::Main::run(window);
    return 0;
}
