// The program information dialog: caption, the six rows with the built-in version record,
// the short manual, filling once per run, the page kept, and the ways to close it.
#include <gtest/gtest.h>

#include <stdexcept>

#include <glibmm/main.h>
#include <gtkmm/main.h>
#include <gtkmmconfig.h>

#include "TreeFixture.h"
#include "UiEvents.h"
#include "info/dlgProgInfo.h"

using namespace treetest;

namespace {

// The manual as its lines read, the empty ones between the paragraphs included.
const char* const kManual =
    "Kelvaron ist ein BackUp-Programm. Es vergleicht zwei Verzeichnisse und findet dabei alle Dateien, die sich unterscheiden. Die Farben der beteiligten Dateien haben eine besondere Bedeutung. Die Dateien bilden Paare mit ihrem Gegenstück auf der gegenüberliegenden Seite:\n"
    "\n"
    "- grau sind sozusagen nicht vorhandene Dateien, ihr Gegenstück ist blau\n"
    "- blau ist demzufolge eine Waise, die noch nicht kopiert wurde\n"
    "\n"
    "- grün ist eine neuere Datei, ihr Gegenstück ist rot\n"
    "- rot ist demzufolge eine ältere Datei als ihr grünes Gegenstück\n"
    "\n"
    "Dateien können von links nach rechts oder umgekehrt kopiert werden, und zwar entweder halbautomatisch mit den beiden Buttons links und rechts unten, oder indem der Nutzer per Doppelklick Ordner öffnet und per Mausklick wie bekannt Dateien selektiert. Mit einem Rechtsklick auf selektierte Dateien kann man diese dann kopieren oder löschen.\n"
    "\n"
    "Dabei mag der Schalter ›schreibgeschützte Dateien überschreiben‹ helfen, falls etwas nicht klappt. Unter MS Windows X ist diese Schalterstellung egal.\n"
    "\n"
    "In der neuesten Version können auch Ordner gelöscht werden: Aus Sicherheitsgründen kann immer nur ein Ordner gelöscht werden, auch wenn mehrere selektiert sind.\n"
    "\n"
    "Sollen Dateien und Ordner von der Festplatte gelöscht werden, gibt es einen weiteren Sicherheitsmechanismus: Diese werden nur in den Papierkorb gelöscht. Aber Achtung: Das funktioniert z.B. nicht mit USB-Sticks! Das Verschieben in den Papierkorb funktioniert auch Linux!\n"
    "\n"
    "Sollte das Programm zum ersten Mal laufen, existieren noch keine Profile. Profile sind voreingestellte Verzeichnisgruppen (Quelle/Ziel), die oft benötigt werden, um BackUps einfach durchzuführen. Ohne Profile geht es nicht!\n"
    "\n"
    "Im Profil-Dialog wird ein Profil-Name vergeben, der linke und rechte Pfad eingestellt sowie das RegEx für die Dateien, die kopiert werden sollen. In den meisten Fällen besteht dieses RegEx aus ›.*‹, weil man ja wohl alle Dateien sichern will. Aber für Spezialfälle kann man eben auch spezielle RegExe hier eingeben.\n";

// Fixture that owns the dialog for one test. OpenBoth has to come first in the body, because
// PressInfo dereferences both the main window and the dialog, and the references handed to the
// tests end with TearDown.
class ProgramInfo : public WindowTest {
protected:
    TdlgProgramInfo& OpenBoth()
    {
        Open();
        // Emptied here so that a later check for an empty list covers only messages raised from
        // this point on.
        boxes_.shown.clear(); // the first start's messages about the missing profile file
        dialog_ = std::make_unique<TdlgProgramInfo>();
        // The global is a plain pointer to the same object; ownership stays with dialog_.
        dlgProgramInfo = dialog_.get();
        return *dialog_;
    }
    void TearDown() override
    {
        // Cleared before the object is destroyed, so the global never points at a deleted dialog.
        // The dialog in turn goes before the base class does its own teardown.
        dlgProgramInfo = nullptr;
        dialog_.reset();
        WindowTest::TearDown();
    }

    // Presses "Info"; actions run inside the modal dialog and end it.
    void PressInfo(const std::function<void(TdlgProgramInfo&)>& actions)
    {
        WhileModal(
            *dialog_,
            [&] {
                // The actions send keys and read allocations, which need a window that is on
                // screen, so they wait for the mapping first.
                EXPECT_TRUE(WaitFor([&] { return dialog_->get_mapped(); }));
                actions(*dialog_);
            },
            [&] { window_->bbt_Ueber.clicked(); });
        // Hidden, not destroyed: the tests go on reading the widgets after this returns, and may
        // press the button again.
        EXPECT_FALSE(dialog_->get_visible());
    }

    // Null until OpenBoth has run.
    std::unique_ptr<TdlgProgramInfo> dialog_;
};

// Takes the whole buffer from begin to end, so an insertion at any place shows up in a comparison.
// The result is UTF-8, as are the literals it is compared with.
std::string Text(Gtk::TextView& view)
{
    Glib::RefPtr<Gtk::TextBuffer> b = view.get_buffer();
    return b->get_text(b->begin(), b->end());
}

} // namespace

TEST_F(ProgramInfo, ShowsNameVersionRightsToolsAndDescription)
{
    TdlgProgramInfo& d = OpenBoth();
    PressInfo([](TdlgProgramInfo& d) { d.btn_Back.clicked(); });
    EXPECT_EQ(d.get_title(), "Kelvaron \u2014 über das Programm");
    // Holds references because Gtk widgets cannot be copied. The expected text is a std::string
    // since two of the rows are put together at run time.
    struct Row {
        Gtk::Label& caption;
        const char* text;
        Gtk::Label& value;
        std::string expected;
    };
    // Built from the macros of the installed headers, so the test follows the toolkit it is
    // compiled with: macros of 1, 2 and 3 would give "gtkmm 1.2.3 64-Bit".
    const std::string toolkit = "gtkmm " + std::to_string(GTKMM_MAJOR_VERSION) + "." +
                                std::to_string(GTKMM_MINOR_VERSION) + "." + std::to_string(GTKMM_MICRO_VERSION) + " 64-Bit";
    const std::string compiler = "GNU C++ " + std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) +
                                 "." + std::to_string(__GNUC_PATCHLEVEL__) + " 64-Bit";
    for (const Row& r : {Row{d.Label1, "Programmname:", d.lbProgName, "Kelvaron"},
                         Row{d.Label2, "Programmversion:", d.lbProgVers, "0.9.5.2, 16.07.2022"},
                         Row{d.Label3, "Copyrights:", d.lbCopyright, "© 2022 ovatek"},
                         Row{d.Label4, "Erstellt mit:", d.lbErstelltMit, compiler},
                         Row{d.Label5, "und:", d.lbHilfeVon1, toolkit},
                         Row{d.Label6, "Beschreibung:", d.lbBeschreibung,
                             "Backup-Programm, vergleicht Dateien des PCs mit\neinem Backup-Datenträger und sichert neuere."}}) {
        EXPECT_EQ(r.caption.get_text(), r.text);
        EXPECT_EQ(r.value.get_text(), r.expected);
    }
    EXPECT_TRUE(d.InfoFilled);
    EXPECT_EQ(d.pcProgInfo.get_tab_label_text(d.tsProgramm), "Programm");
    EXPECT_EQ(d.pcProgInfo.get_tab_label_text(d.tsAnleitung), "Kurzanleitung");
    EXPECT_EQ(Text(d.piAnleitMemo), kManual);
    // For a stock button get_label returns the stock id and not the translated caption, so the
    // check below does not depend on the language of the desktop.
    EXPECT_TRUE(d.btn_Back.get_use_stock());
    EXPECT_EQ(d.btn_Back.get_label(), "gtk-ok");
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(ProgramInfo, TheRecordIsReadOnceAndAFailedReadIsTriedAgain)
{
    TdlgProgramInfo& d = OpenBoth();
    int reads = 0;
    bool fail = true;
    // Captures by reference, so changing fail later alters what the installed reader does. It
    // refers to locals of this test and must not be called once the body has ended.
    d.ReadVersionRecord = [&] {
        // Counted before the throw, so a failed attempt counts as well.
        ++reads;
        if (fail)
            throw std::runtime_error("Kelvaron: keine Versionsinformation");
        VersionRecord r;
        // The date expected after the version further down is not among these strings; only the
        // number and the rights are replaced here.
        r.Strings = {{"FileVersion", "1.2.3.4"}, {"LegalCopyright", "Rechte"}};
        return r;
    };
    // Called directly, not through the button: glibmm catches what a signal handler throws, and
    // the exception would not reach this macro.
    EXPECT_THROW(d.FormShow(), std::runtime_error);
    EXPECT_FALSE(d.InfoFilled);
    EXPECT_EQ(d.lbProgVers.get_text(), "");
    fail = false;
    d.FormShow();
    EXPECT_TRUE(d.InfoFilled);
    EXPECT_EQ(d.lbProgVers.get_text(), "1.2.3.4, 16.07.2022");
    EXPECT_EQ(d.lbCopyright.get_text(), "Rechte");
    PressInfo([](TdlgProgramInfo& d) { d.btn_Back.clicked(); });
    PressInfo([](TdlgProgramInfo& d) { d.btn_Back.clicked(); });
    // One failed and one successful read from the direct calls; the two presses afterwards add
    // none because the dialog is already filled.
    EXPECT_EQ(reads, 2);
}

TEST_F(ProgramInfo, ThePageAndTheTypedTextAreKeptAndEnterOrCloseEndsIt)
{
    TdlgProgramInfo& d = OpenBoth();
    EXPECT_EQ(d.pcProgInfo.get_current_page(), 0);
    PressInfo([](TdlgProgramInfo& d) {
        d.pcProgInfo.set_current_page(1);
        // Put in front of the manual so the second showing can tell a kept text from a refilled
        // one, which would have lost the note.
        d.piAnleitMemo.get_buffer()->insert(d.piAnleitMemo.get_buffer()->begin(), "Notiz ");
        d.pcProgInfo.grab_focus(); // Enter reaches OK from any place of the dialog
        SendKey(d, GDK_Return);
    });
    PressInfo([](TdlgProgramInfo& d) {
        EXPECT_EQ(d.pcProgInfo.get_current_page(), 1);
        EXPECT_EQ(Text(d.piAnleitMemo), std::string("Notiz ") + kManual);
        SendClose(d);
    });
    EXPECT_EQ(d.pcProgInfo.get_current_page(), 1);
}

TEST_F(ProgramInfo, PictureAndLayoutFit)
{
    TdlgProgramInfo& d = OpenBoth();
    Glib::RefPtr<Gdk::Pixbuf> picture = d.piImage.get_pixbuf();
    // Asserted, since the lines below dereference the picture.
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->get_width(), 128);
    EXPECT_EQ(picture->get_height(), 116);
    // The folder's front is yellow.
    const guint8* p = picture->get_pixels() + 100 * picture->get_rowstride() + 20 * picture->get_n_channels();
    // The sample is column 20 of row 100. Rows are stepped by the rowstride because they may be
    // padded, and the first three bytes of a pixel are red, green and blue.
    EXPECT_GT(p[0], 200);
    EXPECT_GT(p[1], 150);
    EXPECT_LT(p[2], 120);
    ASSERT_TRUE(d.get_icon());
    EXPECT_EQ(d.get_icon()->get_width(), 80);
    ASSERT_TRUE(window_->get_icon()); // the main window shows the same picture

    PressInfo([](TdlgProgramInfo& d) {
        // Comes before any allocation is read, as positions and sizes mean nothing until the
        // layout has run.
        Flush();
        // Every row and the picture lie inside the page, and no value runs into the picture
        // except the description, which lies below it.
        const Gtk::Allocation page = d.tsProgramm.get_allocation();
        for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&d.lbProgName, &d.lbProgVers, &d.lbCopyright,
                 &d.lbErstelltMit, &d.lbHilfeVon1, &d.lbBeschreibung, &d.piImage, &d.Label6}) {
            const Gtk::Allocation a = w->get_allocation();
            EXPECT_GE(a.get_x(), page.get_x());
            EXPECT_LE(a.get_x() + a.get_width(), page.get_x() + page.get_width());
            EXPECT_LE(a.get_y() + a.get_height(), page.get_y() + page.get_height());
        }
        const Gtk::Allocation pic = d.piImage.get_allocation();
        for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&d.lbProgName, &d.lbProgVers, &d.lbCopyright,
                 &d.lbErstelltMit, &d.lbHilfeVon1}) {
            const Gtk::Allocation a = w->get_allocation();
            // Touching is allowed: a label at x 100 with width 150 ends at 250 and passes with the
            // picture at 250, but fails with it at 249.
            EXPECT_LE(a.get_x() + a.get_width(), pic.get_x());
        }
        EXPECT_GE(d.lbBeschreibung.get_allocation().get_y(), pic.get_y() + pic.get_height());
        const Gtk::Allocation all = d.panProgInfo.get_allocation();
        const Gtk::Allocation ok = d.btn_Back.get_allocation();
        // The button is measured against the panel, not against the notebook page used for the
        // rows.
        EXPECT_LE(ok.get_x() + ok.get_width(), all.get_x() + all.get_width());
        EXPECT_LE(ok.get_y() + ok.get_height(), all.get_y() + all.get_height());
        // Has to be reached for the modal dialog to end. That is why the checks above are EXPECT:
        // a failing ASSERT would leave the lambda early with the dialog still open.
        d.btn_Back.clicked();
    });
}
