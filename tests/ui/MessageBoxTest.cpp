// The question box as the user answers it with Enter: the button the caller named as the
// default takes it.
#include <gtest/gtest.h>

#include <glibmm/main.h>
#include <gtkmm/messagedialog.h>

#include "UiEvents.h"
#include "app/GtkMessageBoxes.h"

TEST(QuestionBox, EnterAnswersTheDefaultTheCallerNamed)
{
    GtkMessageBoxes boxes;
    for (const int defaultAnswer : {mrYes, mrNo}) {
        SCOPED_TRACE(defaultAnswer);
        bool pressed = false;
        sigc::connection timer = Glib::signal_timeout().connect([&] {
            for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
                auto* box = dynamic_cast<Gtk::MessageDialog*>(w);
                if (box && box->get_mapped() && !pressed) {
                    pressed = true;
                    SendKey(*box, GDK_Return);
                }
            }
            return true;
        }, 20);
        const int answer = boxes.Question("Kelvaron", "Trotzdem kopieren?", defaultAnswer);
        timer.disconnect();
        EXPECT_TRUE(pressed);
        EXPECT_EQ(answer, defaultAnswer);
    }
}
