// The progress dialog ProgressDialog of copying and deleting files: it names the running
// operation, shows the path of the file being worked on and offers Cancel. Created hidden at
// start; shown without being modal and kept above the main window while a list is worked on.
// The routines that use it and its cancel flag are toolkit-free (fileops/CopyFileList.h,
// fileops/ProgressView.h) and reached through this header too.
#pragma once
#include <string>

#include <gtkmm/button.h>
#include <gtkmm/frame.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "app/AnchorLayout.h"
#include "fileops/CopyFileList.h"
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
    // Calls OnReturnCancel with true, then hides the dialog.
    void bbt_CancelClick();
    // Where FormShow puts a dialog of width × height over the recorded main-window rectangle:
    // half the signed difference, truncated toward zero, from the main window's corner.
    static void Placement(int mwLeft, int mwTop, int mwWidth, int mwHeight, int width, int height,
                          int& left, int& top);

    // ---- TProgressView ----
    void StartOperation(const std::string& funktionText) override;
    void ShowPath(const std::string& path) override;
    void ProcessEvents() override;
    void EndOperation() override;

    // ---- layout ----
    AnchorLayout lay_Form;
    AnchorLayout pan_Message;
    Gtk::Image ico_Progress;
    Gtk::Label lab_Funktion;
    Gtk::Label lab_Quelle;
    Gtk::Frame pan_Buttons;
    AnchorLayout lay_Buttons;
    Gtk::Button bbt_Cancel;

protected:
    void on_show() override;
    void on_realize() override;
    bool on_key_press_event(GdkEventKey* event) override;
    bool on_delete_event(GdkEventAny* event) override;

private:
    std::string FQuellText;
    std::string FFunktionText;
};

extern TProgressDialog* ProgressDialog;

// The dialog of the run, created (hidden) on first use when the program start has not.
TProgressDialog& TheProgressDialog();
