// The program information dialog dlgProgramInfo: name, version, rights, tools, description
// and a short manual. Created hidden at start; shown modally by the main window's button
// "Info" and hidden again when it closes, keeping its page and what was typed into the manual.
#pragma once
#include <functional>

#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/frame.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/notebook.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include "app/AnchorLayout.h"
#include "platform/VersionRecord.h"

class TdlgProgramInfo : public Gtk::Dialog {
public:
    // Builds the layout and runs FormCreate.
    TdlgProgramInfo();

    // FormShow, then the dialog modally until OK, Enter or the window's close button.
    void ShowModal();

    void FormCreate();
    void FormShow();
    // Fills the value labels once per run.
    void FillProgramInfo();

    // Whether the value labels have been filled in this run.
    bool InfoFilled = false;
    // Reads the program's version record; a failure leaves the labels unfilled until the
    // next showing. Tests replace it to count or fail the reads.
    std::function<VersionRecord()> ReadVersionRecord = BuiltInVersionRecord;

    // ---- layout ----
    AnchorLayout panProgInfo;
    Gtk::Frame Panel1;
    Gtk::Notebook pcProgInfo;
    AnchorLayout tsProgramm;
    AnchorLayout tsAnleitung;
    Gtk::Image piImage;
    Gtk::Label Label1, Label2, Label3, Label4, Label5, Label6;
    Gtk::Label lbProgName, lbProgVers, lbCopyright, lbErstelltMit, lbHilfeVon1, lbBeschreibung;
    Gtk::ScrolledWindow scr_Anleitung;
    Gtk::TextView piAnleitMemo;
    Gtk::Button btn_Back;

private:
    void BuildLayout();
};

extern TdlgProgramInfo* dlgProgramInfo;

// The text of the page "Kurzanleitung", line by line joined by line feeds.
extern const char* const kKurzanleitung;
