/*
 * Builds the dialog once in the constructor; later showings reuse the same object. BuildLayout
 * places the widgets in design units, and FormCreate, run after it, puts the dialog into its
 * starting state. Each ShowModal goes through FormShow to FillProgramInfo, which reads the version
 * record and fills the value labels until one pass has succeeded. InfoFilled is the state these
 * calls share: FormCreate clears it, FillProgramInfo sets it as its last step.
 */
#include "info/dlgProgInfo.h"

#include <cmath>

#include <gtkmm/stock.h>

#include "app/ImageLists.h"
#include "app/qelmainfrm.h"
#include "platform/Intl.h"
#include "platform/TextFormat.h"
#include "settings/OptionClass.h"

TdlgProgramInfo* dlgProgramInfo = nullptr;

namespace {

// Resource strings of this unit.
const char* const rsberdasprogra = N_("%s — über das Programm");

// The designed client area, the upper panel and a page's client area.
constexpr int kDesignWidth = 506;
// The panel takes 262 of the 320, which leaves 58 for the OK button with its top at 276 and its
// height of 30. BuildLayout scales width and height: at a DesignScale() of 1.25 the request is 633
// by 400, since lround takes 632.5 away from zero.
constexpr int kDesignHeight = 320;
constexpr int kPanelHeight = 262;
constexpr int kPageWidth = 498;
// The scrolled manual fills its page but for a margin of 8: 8 + 221 + 8 = 237 down and 8 + 482 + 8
// = 498 across. Another page size needs those numbers in BuildLayout changed too.
constexpr int kPageHeight = 237;
constexpr int kValueLeft = 148;
constexpr int kIconSize = 80;

} // namespace

// Only marked here; BuildLayout translates it with _(). The extern declaration in the header gives
// it external linkage, which a const at namespace scope lacks by itself.
const char* const kKurzanleitung = N_(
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
    "Im Profil-Dialog wird ein Profil-Name vergeben, der linke und rechte Pfad eingestellt sowie das RegEx für die Dateien, die kopiert werden sollen. In den meisten Fällen besteht dieses RegEx aus ›.*‹, weil man ja wohl alle Dateien sichern will. Aber für Spezialfälle kann man eben auch spezielle RegExe hier eingeben.\n");

TdlgProgramInfo::TdlgProgramInfo()
    : panProgInfo(kDesignWidth, kDesignHeight),
      tsProgramm(kPageWidth, kPageHeight),
      tsAnleitung(kPageWidth, kPageHeight),
      btn_Back(Gtk::Stock::OK)
{
    set_name("dlgProgramInfo");
    BuildLayout();
    FormCreate();
}

void TdlgProgramInfo::BuildLayout()
{
    set_resizable(false);
    set_has_separator(false);
    set_border_width(0);
    set_title(FormatText(_(rsberdasprogra), TOptionClass::ProgShrtName()));
    set_icon(MakeProgramPicture(kIconSize, kIconSize));

    // OK sits in the layout, not in the dialog's own button row.
    get_action_area()->hide();
    // hide() alone would be undone by a later show_all() on the dialog.
    get_action_area()->set_no_show_all(true);
    get_vbox()->pack_start(panProgInfo, Gtk::PACK_EXPAND_WIDGET);
    // The layout asks for no size of its own; the fixed dialog has its designed size.
    panProgInfo.set_size_request(std::lround(kDesignWidth * DesignScale()), std::lround(kDesignHeight * DesignScale()));

    Panel1.set_shadow_type(Gtk::SHADOW_IN);
    panProgInfo.PutAligned(Panel1, Align::Top, kPanelHeight);
    Panel1.add(pcProgInfo);
    pcProgInfo.append_page(tsProgramm, _("Programm"));
    pcProgInfo.append_page(tsAnleitung, _("Kurzanleitung"));

    piImage.set(MakeProgramPicture(ProgramPictureWidth, ProgramPictureHeight));
    tsProgramm.Put(piImage, 344, 32, ProgramPictureWidth, ProgramPictureHeight);
    struct Row {
        int top;
        Gtk::Label& caption;
        const char* text;
        Gtk::Label& value;
    };
    // Each row ties a caption to its value label by reference. The texts are only marked here and
    // translated in the loop, so a new row needs its text in N_().
    const Row rows[] = {
        {40, Label1, N_("Programmname:"), lbProgName},
        {64, Label2, N_("Programmversion:"), lbProgVers},
        {86, Label3, N_("Copyrights:"), lbCopyright},
        {110, Label4, N_("Erstellt mit:"), lbErstelltMit},
        {132, Label5, N_("und:"), lbHilfeVon1},
        {176, Label6, N_("Beschreibung:"), lbBeschreibung},
    };
    for (const Row& r : rows) {
        // Captions end 4 pixels left of their value.
        r.caption.set_text(_(r.text));
        // Right-aligned in a box from 0 to 148 - 4 = 144, so that captions of different length end
        // at the same place.
        r.caption.set_alignment(1.0, 0.0);
        tsProgramm.Put(r.caption, 0, r.top, kValueLeft - 4, -1);
        r.value.set_alignment(0.0, 0.0);
        tsProgramm.Put(r.value, kValueLeft, r.top, -1, -1, akLeft | akTop, true);
    }

    scr_Anleitung.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scr_Anleitung.set_shadow_type(Gtk::SHADOW_IN);
    scr_Anleitung.add(piAnleitMemo);
    piAnleitMemo.set_wrap_mode(Gtk::WRAP_WORD);
    piAnleitMemo.get_buffer()->set_text(_(kKurzanleitung));
    tsAnleitung.Put(scr_Anleitung, 8, 8, 482, 221, akLeft | akTop | akRight | akBottom);

    panProgInfo.Put(btn_Back, 398, 276, 90, 30, akRight | akBottom);
    // Has to come before set_default() below, which makes Enter press this button.
    btn_Back.set_flags(Gtk::CAN_DEFAULT);
    // The button is outside the action area, so the dialog does not turn its click into a
    // response; without this handler run() would not return on OK.
    btn_Back.signal_clicked().connect([this] { response(Gtk::RESPONSE_OK); });

    panProgInfo.show_all();
    set_default(btn_Back);
}

// Needs the pages that BuildLayout appended. A further call makes the next showing read the
// version record again.
void TdlgProgramInfo::FormCreate()
{
    InfoFilled = false;
    pcProgInfo.set_current_page(0);
}

// FormShow comes before run(), so the labels are filled when the dialog appears; an error thrown
// by the read leaves this method before run() starts. The response is not looked at: every way of
// closing means the same.
void TdlgProgramInfo::ShowModal()
{
    MakeModalOverMainWindow(*this);
    FormShow();
    btn_Back.grab_focus();
    run();
    hide();
}

void TdlgProgramInfo::FormShow()
{
    set_title(FormatText(_(rsberdasprogra), Options->ProgShrtName()));
    FillProgramInfo();
}

void TdlgProgramInfo::FillProgramInfo()
{
    if (InfoFilled)
        return;
    // A failing read passes its error on; the labels stay unfilled and the next showing
    // tries again.
    const VersionRecord record = ReadVersionRecord();
    const std::string v = record.Value("FileVersion");
    const std::string c = record.Value("LegalCopyright");
    lbProgVers.set_text(v + Options->ProgVersion());
    lbCopyright.set_text(c);
    lbProgName.set_text(Options->ProgIntrName());
    lbErstelltMit.set_text(Options->ProgErstellt());
    lbHilfeVon1.set_text(Options->ProgHilfeVon());
    lbBeschreibung.set_text(Options->ProgDescript());
    InfoFilled = true;
}
