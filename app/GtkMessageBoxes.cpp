#include "app/GtkMessageBoxes.h"

#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>

#include "app/DisplayText.h"

namespace {

int RunBox(Gtk::Window* parent, const std::string& caption, const std::string& text,
           Gtk::MessageType type, Gtk::ButtonsType buttons, int defaultResponse = Gtk::RESPONSE_YES,
           const std::string& choice = {}, bool* chosen = nullptr)
{
    // Plain text, never markup: paths may contain "<" or "&". A name that is not UTF-8 is
    // shown as the trees show it; raw, it would reach the toolkit and its accessibility
    // layer as invalid text.
    Gtk::MessageDialog dialog(DisplayMessage(text), false, type, buttons, true);
    if (parent && parent->is_visible())
        dialog.set_transient_for(*parent);
    dialog.set_position(parent && parent->is_visible() ? Gtk::WIN_POS_CENTER_ON_PARENT
                                                       : Gtk::WIN_POS_CENTER);
    dialog.set_title(DisplayMessage(caption));
    if (buttons == Gtk::BUTTONS_YES_NO)
        dialog.set_default_response(defaultResponse);
    Gtk::CheckButton check(DisplayMessage(choice), false);
    if (chosen) {
        // It takes the focus when the box opens; Enter still answers the box's default, Space
        // ticks it.
        check.set_active(*chosen);
        dialog.get_message_area()->pack_start(check, Gtk::PACK_SHRINK);
        check.show();
    }
    const int response = dialog.run();
    if (chosen)
        *chosen = check.get_active();
    return response;
}

} // namespace

void GtkMessageBoxes::Error(const std::string& caption, const std::string& text)
{
    RunBox(parent_, caption, text, Gtk::MESSAGE_ERROR, Gtk::BUTTONS_OK);
}

void GtkMessageBoxes::Info(const std::string& caption, const std::string& text)
{
    RunBox(parent_, caption, text, Gtk::MESSAGE_INFO, Gtk::BUTTONS_OK);
}

int GtkMessageBoxes::Question(const std::string& caption, const std::string& text, int defaultAnswer)
{
    int response = RunBox(parent_, caption, text, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_YES_NO,
                          defaultAnswer == mrNo ? Gtk::RESPONSE_NO : Gtk::RESPONSE_YES);
    return response == Gtk::RESPONSE_YES ? mrYes : mrNo;
}

int GtkMessageBoxes::QuestionWithChoice(const std::string& caption, const std::string& text, int defaultAnswer,
                                        const std::string& choice, bool& chosen)
{
    int response = RunBox(parent_, caption, text, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_YES_NO,
                          defaultAnswer == mrNo ? Gtk::RESPONSE_NO : Gtk::RESPONSE_YES, choice, &chosen);
    return response == Gtk::RESPONSE_YES ? mrYes : mrNo;
}
