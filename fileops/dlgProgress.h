// The progress dialog ProgressDialog of copying and deleting files: it names the running
// operation, shows the path of the file being worked on, a bar and a line of figures of how
// far the list is, and offers Cancel. Created hidden at
// start; shown without being modal and kept above the main window while a list is worked on.
// The routines that use it are toolkit-free (fileops/CopyFileList.h, fileops/ProgressView.h)
// and reached through this header too; the token of the window's operations lives here.
#pragma once
#include <chrono>
#include <string>

#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/frame.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/window.h>

#include "app/AnchorLayout.h"
#include "fileops/CopyFileList.h"
#include "fileops/ProgressFigures.h"
#include "fileops/ProgressView.h"

class TProgressDialog : public Gtk::Window, public TProgressView {
public:
    TProgressDialog();

    // Change-only: a text equal to the current one touches the label not at all.
    const std::string& QuellText() const { return FQuellText; }
    void SetQuellText(const std::string& value);
    const std::string& FunktionText() const { return FFunktionText; }
    void SetFunktionText(const std::string& value);
    TProgressReturnCancel OnReturnCancel = nullptr;

    // The caption and the place centred over the main window's recorded rectangle; runs on
    // every show.
    void FormShow();
    // Calls OnReturnCancel with true; the dialog then says that the run is stopping, with
    // Cancel insensitive, and stays up until the routine ends (EndOperation): until then it
    // may still be writing to the medium.
    void bbt_CancelClick();
    // Where FormShow puts a dialog of width × height over the recorded main-window rectangle:
    // half the signed difference, truncated toward zero, from the main window's corner.
    static void Placement(int mwLeft, int mwTop, int mwWidth, int mwHeight, int width, int height,
                          int& left, int& top);

    // ---- TProgressView ----
    void StartOperation(const std::string& funktionText) override;
    // Path and figures are only stored here; the labels take them when events run next.
    void ShowPath(const std::string& path) override;
    void ShowFigures(std::size_t filesDone, std::size_t filesTotal, std::uint64_t workDone,
                     std::uint64_t workTotal) override;
    // Lets the toolkit's events run and shows the stored path and figures, at most every
    // kEventsInterval: painting after each of many small files would cost more than copying
    // them. In between, at most every kAnswerInterval, only what must not wait for a repaint
    // runs (the accessibility bus, the window manager's pings, Cancel).
    void ProcessEvents() override;
    // Runs `work` on a thread of its own while the toolkit's events keep running here; the
    // dialog shows funktionText (after a Cancel still the stopping text) and Cancel is
    // insensitive meanwhile. What `work` throws is thrown here.
    void RunBlocking(const std::string& funktionText, const std::function<void()>& work) override;
    void EndOperation() override;

    static constexpr std::chrono::milliseconds kEventsInterval{50};

    // ---- layout ----
    AnchorLayout lay_Form;
    AnchorLayout pan_Message;
    Gtk::Image ico_Progress;
    Gtk::Label lab_Funktion;
    // The path and the figures change while a list runs: each lies in a box of fixed size
    // with a window of its own, so that a new text neither re-lays out the dialog nor paints
    // outside its place.
    Gtk::EventBox box_Quelle;
    Gtk::Label lab_Quelle;
    Gtk::ProgressBar prb_Fortschritt;
    Gtk::EventBox box_Zahlen;
    Gtk::Label lab_Zahlen;
    Gtk::Frame pan_Buttons;
    AnchorLayout lay_Buttons;
    Gtk::Button bbt_Cancel;

protected:
    void on_show() override;
    void on_realize() override;
    bool on_key_press_event(GdkEventKey* event) override;
    bool on_delete_event(GdkEventAny* event) override;

private:
    // Puts the stored path and figures into the labels and the bar.
    void ShowStored();

    std::string FQuellText;
    std::string FFunktionText;
    std::string FStoredPath;
    ProgressFigures FFigures;
    bool FFiguresChanged = false;
    // Cancel was pressed and the routine has not ended yet.
    bool FStopping = false;
    std::chrono::steady_clock::time_point FLastEvents;
    std::chrono::steady_clock::time_point FLastAnswers;
};

extern TProgressDialog* ProgressDialog;

// The token of the operations the window runs: the progress dialog's Cancel sets it through
// SetCancelFlag, and the window resets it before each operation.
extern CancelToken ProgressCancelled;

// Sets ProgressCancelled, whatever retValue is.
void SetCancelFlag(bool retValue);

// The dialog of the run, created (hidden) on first use when the program start has not.
TProgressDialog& TheProgressDialog();
