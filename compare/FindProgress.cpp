/*
 * Counts the folders a search opens and keeps the interface responsive meanwhile, without a thread
 * of its own. The searching loop calls FolderOpened after each folder; inside that call the window
 * appears, its count is refreshed and pending events run, so a press of Cancel is handled there
 * too. Cancelling only sets FCancelled, which FolderOpened hands back as false, and the loop
 * itself has to stop on it. The modal grab lasts as long as the object.
 */
#include "compare/FindProgress.h"

#include <cstdio>

#include <gdk/gdkkeysyms.h>
#include <gtkmm/main.h>
#include <gtkmm/stock.h>

#include "app/EventPasses.h"
#include "compare/EntryTexts.h"
#include "platform/Intl.h"
#include "settings/OptionClass.h"

namespace {

// Texts with %s are snprintf formats that get one string argument, so a translation must keep
// exactly that one %s.
const char* const frm_findcaption = N_("%s — suchen");
const char* const frm_findfunktion = N_("Alle Ordner werden gelesen …");
const char* const frm_findanzahl = N_("Ordner gelesen: %s");
const char* const frm_findcancelled = N_("Wird abgebrochen …");
const char* const frm_findstopped = N_("„suchen“ abgebrochen nach %s Ordnern: ausgewählt ist nur, was bis dahin gefunden wurde.");

// Events are let run for at most this long at a time: the work goes on in between.
constexpr std::chrono::milliseconds kEventsAtMost{10};

} // namespace

std::string FindCancelledText(std::size_t folders)
{
    char text[256];
    std::snprintf(text, sizeof text, _(frm_findstopped), GroupedCount(folders, LocaleSeparators::Current()).c_str());
    return text;
}

TFindProgress::TFindProgress(Gtk::Window& owner)
    : bbt_Cancel(Gtk::Stock::CANCEL), FStarted(Clock::now()), FEventsRan(FStarted)
{
    set_name("FindProgress");
    char caption[256];
    std::snprintf(caption, sizeof caption, _(frm_findcaption), Options->ProgShrtName().c_str());
    set_title(caption);
    set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
    set_transient_for(owner);
    set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
    set_modal(true);
    set_resizable(false);
    set_skip_taskbar_hint(true);
    set_border_width(12);

    lab_Funktion.set_text(_(frm_findfunktion));
    lab_Funktion.set_alignment(0.0, 0.5);
    lab_Anzahl.set_alignment(0.0, 0.5);
    // Room for a long count: the window keeps its width while the figures grow.
    lab_Anzahl.set_width_chars(28);
    pan_Form.set_spacing(8);
    pan_Form.pack_start(lab_Funktion, Gtk::PACK_SHRINK);
    pan_Form.pack_start(lab_Anzahl, Gtk::PACK_SHRINK);
    pan_Buttons.pack_end(bbt_Cancel, Gtk::PACK_SHRINK);
    pan_Form.pack_start(pan_Buttons, Gtk::PACK_SHRINK);
    add(pan_Form);
    pan_Form.show_all();
    bbt_Cancel.signal_clicked().connect(sigc::mem_fun(*this, &TFindProgress::bbt_CancelClick));
    ShowCount();
    // The main window's input goes nowhere from now on, also before this window shows.
    add_modal_grab();
}

TFindProgress::~TFindProgress()
{
    // Pairs with the grab taken in the constructor, which is held even if the window was never
    // shown.
    remove_modal_grab();
}

void TFindProgress::ShowCount()
{
    char text[128];
    std::snprintf(text, sizeof text, _(frm_findanzahl),
                  GroupedCount(FFolders, LocaleSeparators::Current()).c_str());
    lab_Anzahl.set_text(text);
}

bool TFindProgress::FolderOpened()
{
    ++FFolders;
    const Clock::time_point now = Clock::now();
    // With folders of 30 ms each, the calls at 30 and 60 ms leave here and the one at 90 ms goes
    // on; the window then first shows at 360 ms.
    if (now - FEventsRan < EventsEvery) {
        // Between the passes that repaint, the bus and the input get their answers.
        if (now - FAnswered >= kAnswerInterval) {
            AnswerPendingEvents();
            FAnswered = Clock::now();
        }
        return !FCancelled;
    }
    if (!get_visible() && now - FStarted >= ShowAfter)
        show();
    // After Cancel the figure stays as it was.
    if (get_visible() && !FCancelled)
        ShowCount();
    // Counted from before the window was shown and the label set, so their time is part of the
    // limit.
    const Clock::time_point until = now + kEventsAtMost;
    while (Gtk::Main::events_pending() && Clock::now() < until)
        Gtk::Main::iteration(false);
    // Read afresh, so the time spent on events does not shorten the next stretch of work.
    FEventsRan = FAnswered = Clock::now();
    return !FCancelled;
}

void TFindProgress::bbt_CancelClick()
{
    // Escape and the close button still get here when the button is insensitive.
    if (FCancelled)
        return;
    FCancelled = true;
    bbt_Cancel.set_sensitive(false);
    lab_Funktion.set_text(_(frm_findcancelled));
}

bool TFindProgress::on_key_press_event(GdkEventKey* event)
{
    if (event->keyval == GDK_Escape) {
        bbt_CancelClick();
        return true;
    }
    return Gtk::Window::on_key_press_event(event);
}

bool TFindProgress::on_delete_event(GdkEventAny*)
{
    bbt_CancelClick();
    // True keeps GTK from destroying the window while the search still uses it.
    return true;
}
