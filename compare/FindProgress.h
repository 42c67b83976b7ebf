// The small window of a find button while it opens every folder pair: how many folder pairs
// have been read, and Cancel. It lets the toolkit's events run between two folder pairs, so
// the main window keeps painting and its timers keep ticking, while it keeps the input of the
// main window away from the trees being built (it holds the modal grab from the start and is
// shown only when the work takes a while).
#pragma once
#include <chrono>
#include <cstddef>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <string>

// The status line after a find was cancelled: how far it got, and that the selection holds
// only what was found until then.
std::string FindCancelledText(std::size_t folders);

class TFindProgress : public Gtk::Window {
public:
    // Events run at least this often, counted from the last time they ran; a folder pair being
    // read is not interrupted.
    static inline std::chrono::milliseconds EventsEvery{80};
    // A find that ends sooner never shows the window.
    static inline std::chrono::milliseconds ShowAfter{300};

    explicit TFindProgress(Gtk::Window& owner);
    ~TFindProgress() override;
    TFindProgress(const TFindProgress&) = delete;
    TFindProgress& operator=(const TFindProgress&) = delete;

    // One more folder pair opened: counts it and, when EventsEvery has passed, shows the
    // window (after ShowAfter) with the count and lets pending events run. False once Cancel
    // was pressed: the find stops after the folder pair in hand.
    bool FolderOpened();
    bool Cancelled() const { return FCancelled; }
    std::size_t Folders() const { return FFolders; }
    // Cancel, the Escape key and the window's close button alike.
    void bbt_CancelClick();

    Gtk::VBox pan_Form;
    Gtk::Label lab_Funktion;
    Gtk::Label lab_Anzahl;
    Gtk::HBox pan_Buttons;
    Gtk::Button bbt_Cancel;

protected:
    bool on_key_press_event(GdkEventKey* event) override;
    bool on_delete_event(GdkEventAny* event) override;

private:
    void ShowCount();

    using Clock = std::chrono::steady_clock;
    Clock::time_point FStarted;
    Clock::time_point FEventsRan;
    Clock::time_point FAnswered{};
    std::size_t FFolders = 0;
    bool FCancelled = false;
};
