#include "app/qelmainfrm.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>
#include <string>

#include <glibmm/main.h>

#include "app/StatusText.h"
#include "compare/DirDatColl.h"
#include "compare/TddNode.h"
#include "platform/Intl.h"
#include "platform/MessageChannel.h"
#include "platform/Paths.h"
#include "platform/RoundedSize.h"
#include "platform/ScopedValue.h"
#include "platform/TextFormat.h"
#include "profiles/MirrorProfiles.h"
#include "profiles/ProfilClass.h"
#include "settings/KonfigDir.h"
#include "settings/OptionClass.h"
#include "settings/VersionDays.h"

TqelMain* qelMain = nullptr;

void MakeModalOverMainWindow(Gtk::Window& dialog)
{
    if (qelMain) {
        dialog.set_transient_for(*qelMain);
        dialog.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
    }
    dialog.set_modal(true);
}
TddCollection* LeftEntries = nullptr;
TddCollection* RightEntries = nullptr;
TStringList* SourceList = nullptr;
TStringList* TargetList = nullptr;

namespace {

// Resource strings of this unit.
// German says "Dateien" for any count; a catalogue gives the forms its language needs.
const PluralText frm_anzsaetze = NP_("Ausgewählt: %d Dateien", "Ausgewählt: %d Dateien");
const PluralText frm_anzsaetkb = NP_("Ausgewählt: %d Dateien, %s Bytes", "Ausgewählt: %d Dateien, %s Bytes");
const PluralText frm_anzsaetkbunit =
    NP_("Ausgewählt: %d Dateien, %s Bytes (%s)", "Ausgewählt: %d Dateien, %s Bytes (%s)");

// The designed size of the window's client area; anchored controls keep their distance to
// the edges of it.
constexpr int kDesignWidth = 788;
constexpr int kDesignHeight = 654;
constexpr int kObenHeight = 128;
constexpr int kUntenHeight = 66;
constexpr int kHalfWidth = 394;
// A lowered panel's bevel takes this much on each side.
constexpr int kBevel = 2;
// Where the block of buttons anchored right begins in the upper panel.
constexpr int kRefreshLeft = 544;
// Where the column of buttons anchored right begins, and the days of versions left of it.
constexpr int kButtonsLeft = 680;
constexpr int kVersionDaysLeft = 504;
constexpr int kMostVersionDays = 999999;
// The least height of the trees: header and a few rows.
constexpr int kMinTreeHeight = 160;
// The status line under the trees.
constexpr int kStatusHeight = 22;

std::string FormatCount(const PluralText& format, int count)
{
    return FillText(TextForCount(format, static_cast<unsigned long>(count)), {std::to_string(count)});
}

// The byte sum with its rounded unit beside it where that says more than the bytes.
std::string FormatCountBytes(int count, int64_t bytes)
{
    const std::string exact = FormatSizeText(bytes);
    if (bytes < 1000)
        return FillText(TextForCount(frm_anzsaetkb, static_cast<unsigned long>(count)), {std::to_string(count), exact});
    return FillText(TextForCount(frm_anzsaetkbunit, static_cast<unsigned long>(count)),
                    {std::to_string(count), exact, RoundedSizeText(static_cast<std::uint64_t>(bytes))});
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TImageButton

TImageButton::TImageButton() : align_(0.5, 0.5, 0.0, 0.0), box_(false, 4)
{
    box_.pack_start(image_, Gtk::PACK_SHRINK);
    box_.pack_start(label_, Gtk::PACK_SHRINK);
    align_.add(box_);
    add(align_);
}

void TImageButton::SetImage(const Glib::RefPtr<Gdk::Pixbuf>& image)
{
    image_.set(image);
}

void TImageButton::SetCaption(const Glib::ustring& text)
{
    // An underscore marks the letter that presses the button with Alt.
    label_.set_text_with_mnemonic(text);
    label_.set_mnemonic_widget(*this);
}

// ---------------------------------------------------------------------------------------------
// Layout

TqelMain::TqelMain()
    : lay_Form(kDesignWidth, kDesignHeight),
      lay_Oben(kDesignWidth - 2 * kBevel, kObenHeight - 2 * kBevel),
      lay_Unten(kDesignWidth - 2 * kBevel, kUntenHeight - 2 * kBevel),
      pan_UntenLeft(kHalfWidth, kUntenHeight - 2 * kBevel),
      pan_UntenRght(kDesignWidth - 2 * kBevel - kHalfWidth, kUntenHeight - 2 * kBevel),
      pan_Client(kDesignWidth, kDesignHeight - kObenHeight - kUntenHeight),
      QELServer(std::make_unique<MessageServer>("QELServer")),
      xmlMainForm(std::make_unique<TMainFormStorage>())
{
    qelMain = this;
    set_name("qelMain");
    BuildLayout();
    BuildMenus();
    FormCreate();
    // The stored place and size have the last word over anything the creation handler did
    // to the window: the storage reads its file once more after it (a broken file is
    // reported by the first read only). Today both reads give the same bounds.
    if (const std::string problem = xmlMainForm->Restore(FBounds); !problem.empty())
        Options->ErrorBox(problem);
    move(FBounds.Left, FBounds.Top);
    resize(std::max(FBounds.Width, 1), std::max(FBounds.Height, 1));
}

TqelMain::~TqelMain()
{
    tmr_ServerPoll.disconnect();
    FFirstProfileOffer.disconnect();
    FormDestroy();
    if (qelMain == this)
        qelMain = nullptr;
}

void TqelMain::BuildLayout()
{
    const int imageSize = ScaledImageSize(get_screen()->get_resolution());
    iml_scaled = MakeScaledImages(imageSize);
    iml_Icons = MakeTreeIcons();
    set_icon_list(std::vector<Glib::RefPtr<Gdk::Pixbuf>>{MakeProgramPicture(16, 16), MakeProgramPicture(32, 32),
                                                         MakeProgramPicture(48, 48), MakeProgramPicture(128, 128)});

    add(lay_Form);
    lay_Form.PutAligned(pan_Oben, Align::Top, kObenHeight);
    lay_Form.PutAligned(pan_Unten, Align::Bottom, kUntenHeight);
    lay_Form.PutAligned(pan_Client, Align::Client);

    // Upper panel: profile, filter, switches and the main buttons.
    pan_Oben.set_shadow_type(Gtk::SHADOW_IN);
    pan_Oben.add(lay_Oben);
    lab_Profile.set_text(_("Profil"));
    lay_Oben.Put(lab_Profile, 16, 10, -1, -1);
    cmb_SelectProfil.set_tooltip_text(_("Auswählen eines Profils"));
    lay_Oben.Put(cmb_SelectProfil, 16, 32, 216, 32);
    lab_Filter.set_text_with_mnemonic(_("Datei-_Filter"));
    lab_Filter.set_mnemonic_widget(edi_DatFilt);
    lay_Oben.Put(lab_Filter, 246, 10, -1, -1);
    edi_DatFilt.set_editable(false);
    edi_DatFilt.set_text(".*");
    lay_Oben.Put(edi_DatFilt, 246, 32, 248, 36);
    // How long a copy keeps the files it replaces: beside the filter, read and written at once.
    lab_VersionDays.set_text_with_mnemonic(_("Versionen behalten (_Tage):"));
    lab_VersionDays.set_mnemonic_widget(spe_VersionDays);
    lay_Oben.Put(lab_VersionDays, kVersionDaysLeft, 10, -1, -1);
    spe_VersionDays.set_range(0, kMostVersionDays);
    spe_VersionDays.set_increments(1, 10);
    spe_VersionDays.set_numeric(true);
    spe_VersionDays.set_digits(0);
    spe_VersionDays.set_value(kDefaultVersionDays);
    spe_VersionDays.set_tooltip_text(_("... der Dateien, die eine Kopie ersetzt (0: keine)"));
    lay_Oben.Put(spe_VersionDays, kVersionDaysLeft, 32, 90, 32);
    // Beside the versions, where what a mirror retires goes.
    cb_Mirror.set_label(_("Spie_geln"));
    cb_Mirror.set_use_underline(true);
    cb_Mirror.set_tooltip_text(_("... : was es auf dieser Seite nicht mehr gibt, verlässt beim Kopieren die andere "
                                 "Seite ins Versionsarchiv"));
    lay_Oben.Put(cb_Mirror, kVersionDaysLeft + 98, 36, 110, 23, akLeft | akTop, true);

    cb_AllowNewerFiles.set_label(_("neuere _Dateien mit älteren überschreiben"));
    cb_AllowDeleteDir.set_label(_("_löschen von Ordnern erlauben"));
    cb_AllowOverwriteWP.set_label(_("sch_reibgeschützte Dateien überschreiben"));
    cb_AllowHidden.set_label(_("_versteckte Dateien suchen"));
    for (Gtk::CheckButton* cb : {&cb_AllowNewerFiles, &cb_AllowDeleteDir, &cb_AllowOverwriteWP, &cb_AllowHidden})
        cb->set_use_underline(true);
    // The second column starts at 320 unless the texts of the first, in the user's font, need
    // more room.
    const double scale = DesignScale();
    const int firstColumn = std::max(cb_AllowNewerFiles.size_request().width,
                                     cb_AllowOverwriteWP.size_request().width);
    const int secondX = std::max(320, 16 + static_cast<int>(std::ceil(firstColumn / scale)) + 6);
    lay_Oben.Put(cb_AllowNewerFiles, 16, 72, 298, 23, akLeft | akTop, true);
    lay_Oben.Put(cb_AllowDeleteDir, secondX, 72, 221, 23, akLeft | akTop, true);
    lay_Oben.Put(cb_AllowOverwriteWP, 16, 94, 296, 23, akLeft | akTop, true);
    lay_Oben.Put(cb_AllowHidden, secondX, 94, 197, 23, akLeft | akTop, true);

    auto button = [this](TImageButton& b, AnchorLayout& parent, int x, int y, int w, int h,
                         unsigned anchors, const char* text, const char* hint, int image) {
        b.SetCaption(_(text));
        b.set_tooltip_text(_(hint));
        b.SetImage(iml_scaled.Get(image));
        parent.Put(b, x, y, w, h, anchors);
    };
    button(bbt_Refresh, lay_Oben, kRefreshLeft, 74, 130, 30, akTop | akRight, N_("_Neu einlesen"),
           N_("... der Ordner auf beiden Seiten"), siRefresh);
    button(bbt_Beenden, lay_Oben, kButtonsLeft, 10, 98, 30, akTop | akRight, N_("_Beenden"),
           N_("... des Programmes"), siPower);
    button(bbt_Ueber, lay_Oben, kButtonsLeft, 42, 98, 30, akTop | akRight, N_("_Info"),
           N_("... über das Programm"), siInfo);
    button(bbt_Profile, lay_Oben, kButtonsLeft, 74, 98, 30, akTop | akRight, N_("_Profile"),
           N_("... erstellen, ändern oder löschen"), siPencil);

    // Tab goes as one reads the panel: row by row, left to right.
    lay_Oben.set_focus_chain(std::vector<Gtk::Widget*>{&cmb_SelectProfil, &edi_DatFilt, &spe_VersionDays, &cb_Mirror, &bbt_Beenden, &bbt_Ueber,
                                                       &cb_AllowNewerFiles, &cb_AllowDeleteDir, &bbt_Refresh,
                                                       &bbt_Profile, &cb_AllowOverwriteWP, &cb_AllowHidden});

    // Lower panel: per side the selection count, the find and the copy button.
    pan_Unten.set_shadow_type(Gtk::SHADOW_IN);
    pan_Unten.add(lay_Unten);
    lay_Unten.PutAligned(pan_UntenLeft, Align::Left, kHalfWidth);
    lay_Unten.PutAligned(pan_UntenRght, Align::Client);

    lab_AnzLeft.set_alignment(1.0, 0.5);
    pan_UntenLeft.Put(lab_AnzLeft, 161, 8, 225, 19, akTop | akRight, true);
    button(bbt_FindLinks, pan_UntenLeft, 6, 28, 106, 30, akLeft | akBottom, N_("_suchen"),
           N_("... Dateien, die nach rechts kopiert werden"), siFind);
    button(bbt_CopyLeftToRght, pan_UntenLeft, 118, 28, 106, 30, akLeft | akBottom,
           N_("_kopieren"), N_("... aller ausgewählten Dateien nach rechts"), siCopyRight);
    // Beside the left side's commands, where the upper panel has no room left: it reads both
    // sides of the pairs shown equal.
    button(bbt_Verify, pan_UntenLeft, 236, 28, 140, 30, akLeft | akBottom, N_("Inh_alt prüfen"),
           N_("... ob die gleichen Dateien beider Seiten Byte für Byte gleich sind"), siOk);
    pan_UntenLeft.set_focus_chain(std::vector<Gtk::Widget*>{&bbt_FindLinks, &bbt_CopyLeftToRght, &bbt_Verify});

    lab_AnzRght.set_alignment(0.0, 0.5);
    pan_UntenRght.Put(lab_AnzRght, 10, 8, 158, 19, akLeft | akTop, true);
    // On the backup's side, where what comes back comes from.
    // Never narrower than its text in the user's font.
    bbt_Restore.SetCaption(_("_Wiederherstellen …"));
    bbt_Restore.set_tooltip_text(_("... Dateien oder Ordner im Stand eines früheren Kopierlaufs, zurück nach links"));
    bbt_Restore.SetImage(iml_scaled.Get(siPages));
    pan_UntenRght.Put(bbt_Restore, 6, 28, 156, 30, akLeft | akBottom, true);
    button(bbt_CopyRghtToLeft, pan_UntenRght, 166, 28, 106, 30, akRight | akBottom,
           N_("k_opieren"), N_("... aller ausgewählten Dateien nach links"), siCopyLeft);
    button(bbt_FindRchts, pan_UntenRght, 278, 28, 106, 30, akRight | akBottom, N_("suc_hen"),
           N_("... Dateien, die nach links kopiert werden"), siFind);
    pan_UntenRght.set_focus_chain(std::vector<Gtk::Widget*>{&bbt_Restore, &bbt_CopyRghtToLeft, &bbt_FindRchts});
    lay_Unten.set_focus_chain(std::vector<Gtk::Widget*>{&pan_UntenLeft, &pan_UntenRght});

    // Middle: the two sides, each a tree in a group box.
    grb_LinkeSeite.set_label(_("Linke Seite"));
    grb_RechteSeite.set_label(_("Rechte Seite"));
    // One line under both trees tells what the last command did.
    lab_Status.set_alignment(0.0, 0.5);
    lab_Status.set_padding(8, 0);
    lab_Status.set_ellipsize(Pango::ELLIPSIZE_END);
    // The view's switch for equal files at its right end, beside the trees it changes.
    cb_ShowEqual.set_label(_("gleiche Dateien _zeigen"));
    cb_ShowEqual.set_use_underline(true);
    cb_ShowEqual.set_tooltip_text(_("... auch die Dateien, die auf beiden Seiten gleich sind"));
    box_Status.pack_start(lab_Status, Gtk::PACK_EXPAND_WIDGET);
    box_Status.pack_end(cb_ShowEqual, Gtk::PACK_SHRINK, 6);
    pan_Client.PutAligned(box_Status, Align::Bottom, kStatusHeight);
    pan_Client.PutAligned(grb_LinkeSeite, Align::Left, kHalfWidth);
    pan_Client.PutAligned(grb_RechteSeite, Align::Client);
    scr_Links.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    scr_Rchts.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    scr_Links.set_shadow_type(Gtk::SHADOW_IN);
    scr_Rchts.set_shadow_type(Gtk::SHADOW_IN);
    scr_Links.add(trv_Links);
    scr_Rchts.add(trv_Rchts);
    grb_LinkeSeite.add(scr_Links);
    grb_RechteSeite.add(scr_Rchts);

    lay_Form.set_focus_chain(std::vector<Gtk::Widget*>{&pan_Oben, &pan_Client, &pan_Unten});

    // The smallest window at which no control covers another: the buttons anchored right in
    // the upper panel stay clear of the second column of switches in the user's font, the
    // lower halves keep their designed width, and the trees keep a few rows.
    const int switchesRight = static_cast<int>(std::ceil(secondX * scale)) +
                              std::max(cb_AllowDeleteDir.size_request().width, cb_AllowHidden.size_request().width);
    // The days' label stays clear of the column of buttons anchored right.
    const int daysRight = static_cast<int>(std::ceil(kVersionDaysLeft * scale)) + lab_VersionDays.size_request().width;
    // The right half keeps "Wiederherstellen …" in the user's font clear of its copy button,
    // which keeps its distance to the right edge; both halves are as wide.
    const int restoreRight = static_cast<int>(std::lround((kBevel + 6 + 4 + (kDesignWidth - 2 * kBevel - kHalfWidth - 166)) * scale)) +
                             bbt_Restore.size_request().width;
    const int minWidth = std::max({static_cast<int>(std::lround(kDesignWidth * scale)), 2 * restoreRight,
                                   switchesRight + static_cast<int>(std::lround((kDesignWidth - kRefreshLeft + 8) * scale)),
                                   daysRight + static_cast<int>(std::lround((kDesignWidth - kButtonsLeft + 6) * scale))});
    lay_Form.set_size_request(minWidth, std::lround((kObenHeight + kUntenHeight + kMinTreeHeight + kStatusHeight) * scale));

    cmb_SelectProfil.signal_changed().connect(sigc::mem_fun(*this, &TqelMain::cmb_SelectProfilChange));
    cb_AllowDeleteDir.signal_toggled().connect(sigc::mem_fun(*this, &TqelMain::cb_AllowDeleteDirChange));
    cb_AllowNewerFiles.signal_toggled().connect(sigc::mem_fun(*this, &TqelMain::cb_AllowNewerFilesChange));
    cb_AllowOverwriteWP.signal_toggled().connect(sigc::mem_fun(*this, &TqelMain::cb_AllowOverwriteWPChange));
    cb_AllowHidden.signal_toggled().connect(sigc::mem_fun(*this, &TqelMain::cb_AllowHiddenChange));
    cb_ShowEqual.signal_toggled().connect(sigc::mem_fun(*this, &TqelMain::cb_ShowEqualChange));
    bbt_Beenden.signal_clicked().connect(sigc::mem_fun(*this, &TqelMain::bbt_BeendenClick));
    bbt_Refresh.signal_clicked().connect(sigc::mem_fun(*this, &TqelMain::bbt_RefreshClick));
    bbt_Verify.signal_clicked().connect(sigc::mem_fun(*this, &TqelMain::bbt_VerifyClick));
    bbt_Profile.signal_clicked().connect(sigc::mem_fun(*this, &TqelMain::bbt_ProfileClick));
    bbt_Ueber.signal_clicked().connect(sigc::mem_fun(*this, &TqelMain::bbt_UeberClick));
    bbt_FindLinks.signal_clicked().connect(sigc::mem_fun(*this, &TqelMain::bbt_FindLinksClick));
    bbt_FindRchts.signal_clicked().connect(sigc::mem_fun(*this, &TqelMain::bbt_FindRchtsClick));
    bbt_FindLinks.signal_clicked().connect([this] { TellIfSidesEqual(trv_Links); });
    bbt_FindRchts.signal_clicked().connect([this] { TellIfSidesEqual(trv_Rchts); });
    bbt_CopyLeftToRght.signal_clicked().connect(sigc::mem_fun(*this, &TqelMain::mpuCopyLeftToRghtClick));
    bbt_CopyRghtToLeft.signal_clicked().connect(sigc::mem_fun(*this, &TqelMain::mpuCopyRightToLeftClick));
    bbt_Restore.signal_clicked().connect(sigc::mem_fun(*this, &TqelMain::bbt_RestoreClick));

    lay_Form.show_all();
}

void TqelMain::SetupMenuItem(Gtk::Menu& menu, Gtk::ImageMenuItem& item, const char* text,
                             int image, void (TqelMain::*handler)())
{
    item.set_label(_(text));
    item.set_use_underline(true);
    auto* picture = Gtk::manage(new Gtk::Image(iml_scaled.Get(image)));
    item.set_image(*picture);
    item.set_always_show_image(true);
    item.signal_activate().connect(sigc::mem_fun(*this, handler));
    menu.append(item);
}

void TqelMain::BuildMenus()
{
    SetupMenuItem(mpuLinksDirs, mpuLDExpand, N_("Ordner _öffnen"), siFolderOpen, &TqelMain::mpuExpandLinksClick);
    SetupMenuItem(mpuLinksDirs, mpuLDCollapse, N_("Ordner _schließen"), siFolderClosed, &TqelMain::mpuCollapseLinksClick);
    SetupMenuItem(mpuLinksDirs, mpuLDDelete, N_("Ordner _löschen"), siFolderDelete, &TqelMain::mpuDeleteLinksOrdnerClick);
    SetupMenuItem(mpuRchtsDirs, mpuRDExpand, N_("Ordner _öffnen"), siFolderOpen, &TqelMain::mpuExpandRchtsClick);
    SetupMenuItem(mpuRchtsDirs, mpuRDCollapse, N_("Ordner _schließen"), siFolderClosed, &TqelMain::mpuCollapseRchtsClick);
    SetupMenuItem(mpuRchtsDirs, mpuRDDelete, N_("Ordner _löschen"), siFolderDelete, &TqelMain::mpuDeleteRchtsOrdnerClick);
    SetupMenuItem(mpuLinksFiles, mpuLFCopy, N_("_Kopieren"), siCopyRight, &TqelMain::mpuCopyLeftToRghtClick);
    SetupMenuItem(mpuLinksFiles, mpuLFDelete, N_("_Löschen"), siPageDelete, &TqelMain::mpuDeleteLinksFileClick);
    SetupMenuItem(mpuRchtsFiles, mpuRFCopy, N_("_Kopieren"), siCopyLeft, &TqelMain::mpuCopyRightToLeftClick);
    SetupMenuItem(mpuRchtsFiles, mpuRFDelete, N_("_Löschen"), siPageDelete, &TqelMain::mpuDeleteRchtsFileClick);
    SetupMenuItem(mpuLinksFiles, mpuLFVersions, N_("Frühere _Versionen …"), siPages, &TqelMain::mpuVersionsLinksClick);
    SetupMenuItem(mpuRchtsFiles, mpuRFVersions, N_("Frühere _Versionen …"), siPages, &TqelMain::mpuVersionsRchtsClick);
    SetupMenuItem(mpuLinksDirs, mpuLDRestore, N_("_Wiederherstellen …"), siPages, &TqelMain::mpuRestoreLinksClick);
    SetupMenuItem(mpuRchtsDirs, mpuRDRestore, N_("_Wiederherstellen …"), siPages, &TqelMain::mpuRestoreRchtsClick);
    SetupMenuItem(mpuLinksFiles, mpuLFRestore, N_("_Wiederherstellen …"), siPages, &TqelMain::mpuRestoreLinksClick);
    SetupMenuItem(mpuRchtsFiles, mpuRFRestore, N_("_Wiederherstellen …"), siPages, &TqelMain::mpuRestoreRchtsClick);
    for (Gtk::Menu* m : {&mpuLinksDirs, &mpuRchtsDirs, &mpuLinksFiles, &mpuRchtsFiles})
        m->show_all();
    // Shown by the popup only for a file of which its side keeps versions.
    mpuLFVersions.hide();
    mpuRFVersions.hide();
}

// ---------------------------------------------------------------------------------------------
// Window events

void TqelMain::FormCreate()
{
    FBounds = MainFormBounds{};
    move(FBounds.Left, FBounds.Top);
    resize(FBounds.Width, FBounds.Height);

    Options = new TOptionClass;
    Profiles = new TProfilClass;
    LeftEntries = new TddCollection;
    RightEntries = new TddCollection;

    SetupTreeViews();

    try {
        FKonfigDir = MakeKonfigDir();
    } catch (const std::exception& e) {
        Options->ErrorBox(e.what());
    }
    // Without a configuration folder both files stay unnamed: nothing is read, and nothing
    // is written into the file system's root in its place.
    if (!FKonfigDir.empty()) {
        xmlMainForm->SetFileName(JoinPath(FKonfigDir, Options->ProgKonfigName()));
        if (const std::string problem = xmlMainForm->Restore(FBounds); !problem.empty())
            Options->ErrorBox(problem);
        move(FBounds.Left, FBounds.Top);
        resize(std::max(FBounds.Width, 1), std::max(FBounds.Height, 1));
        Profiles->SetProfilDatei(JoinPath(FKonfigDir, Options->ProfilDatei()));
        spe_VersionDays.set_value(ReadVersionDays(FKonfigDir));
    }
    // Without a configuration folder the setting has nowhere to be kept: the default holds.
    spe_VersionDays.set_sensitive(!FKonfigDir.empty());
    spe_VersionDays.signal_value_changed().connect(sigc::mem_fun(*this, &TqelMain::spe_VersionDaysChange));
    cb_Mirror.set_sensitive(false); // until a profile is active
    cb_Mirror.signal_toggled().connect(sigc::mem_fun(*this, &TqelMain::cb_MirrorChange));
    set_title(Options->ProgShrtName());

    SourceList = new TStringList;
    TargetList = new TStringList;

    ResetSelection();

    EnableCopyButtons(false);
    ShowSelection(0);

    tmr_ServerPoll = Glib::signal_timeout().connect(sigc::mem_fun(*this, &TqelMain::tmr_ServerPollTimer), 1000);
}

void TqelMain::on_show()
{
    Gtk::Window::on_show();
    if (!FShown) {
        FShown = true;
        FormShow();
        OfferFirstProfile();
        // GTK gave the focus away before the profile list had items to take it; the list is
        // first in the tab order, so it starts with the focus (while empty it cannot).
        cmb_SelectProfil.grab_focus();
    }
}

void TqelMain::FormShow()
{
    // Without the channel the program still works; only a second start is not caught.
    try {
        QELServer->Start();
    } catch (const std::exception& e) {
        Options->ErrorBox(e.what());
    }
    Options->SetaktProfil(StoredProfileIndex(xmlMainForm->StoredValue(kAktuellesProfil)));
    LoadAndActivateProfiles();
    RemindOfOldBackups();
}

void TqelMain::on_size_allocate(Gtk::Allocation& allocation)
{
    // The halves are sized before the children are placed, in the same pass.
    FormResizeTo(allocation.get_width());
    Gtk::Window::on_size_allocate(allocation);
}

void TqelMain::FormResize()
{
    FormResizeTo(get_allocation().get_width());
}

void TqelMain::FormResizeTo(int width)
{
    const int w = width / 2;
    pan_Client.SetAlignedSize(grb_LinkeSeite, w);
    lay_Unten.SetAlignedSize(pan_UntenLeft, w);
}

bool TqelMain::on_delete_event(GdkEventAny*)
{
    CloseWindow();
    return true;
}

void TqelMain::CloseWindow()
{
    if (FClosed)
        return;
    if (FileOpBusy) {
        CancelFileOp();
        return;
    }
    FClosed = true;
    FormClose();
    // Hiding the main window ends the event loop and so the run.
    hide();
}

void TqelMain::FormClose()
{
    MainFormBounds bounds;
    get_position(bounds.Left, bounds.Top);
    get_size(bounds.Width, bounds.Height);
    // A settings file that cannot be written must not keep the user from leaving.
    try {
        // Twice on purpose, the storage's designed order at closing: first the bounds with the
        // profile index as read at start, then with the current one (unchanged values write nothing).
        xmlMainForm->Save(bounds);
        xmlMainForm->SetStoredValue(kAktuellesProfil, std::to_string(Options->aktProfil()));
        xmlMainForm->Save(bounds);
    } catch (const std::exception& e) {
        Options->ErrorBox(e.what());
    }
}

void TqelMain::FormDestroy()
{
    delete SourceList;
    SourceList = nullptr;
    delete TargetList;
    TargetList = nullptr;
    delete LeftEntries;
    LeftEntries = nullptr;
    delete RightEntries;
    RightEntries = nullptr;
    delete Profiles;
    Profiles = nullptr;
    delete Options;
    Options = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Operations

void TqelMain::EnablePanels(bool Value)
{
    pan_Oben.set_sensitive(Value);
    pan_Unten.set_sensitive(Value);
}

void TqelMain::EnableCopyButtons(bool Value)
{
    bbt_CopyLeftToRght.set_sensitive(Value);
    bbt_CopyRghtToLeft.set_sensitive(Value);
}

void TqelMain::ShowSelection(int Side)
{
    if (FLabelsHeld > 0) {
        FHeldSide = Side;
        return;
    }
    if (Side == 0) {
        lab_AnzLeft.set_text(FormatCount(frm_anzsaetze, Options->anzDatLeft));
        lab_AnzRght.set_text(FormatCount(frm_anzsaetze, Options->anzDatRght));
    } else if (Side == 1) {
        lab_AnzLeft.set_text(FormatCountBytes(Options->anzDatLeft, Options->CountLeft()));
        lab_AnzRght.set_text(FormatCount(frm_anzsaetze, Options->anzDatRght));
    } else {
        lab_AnzLeft.set_text(FormatCount(frm_anzsaetze, Options->anzDatLeft));
        lab_AnzRght.set_text(FormatCountBytes(Options->anzDatRght, Options->CountRght()));
    }
}

void TqelMain::ShowStatus(const std::string& text)
{
    lab_Status.set_text(text);
    FindCancelShown = false;
}

void TqelMain::TellIfSidesEqual(TTreeView& Tree)
{
    // With every folder read, equal sides leave only folders that are on both sides (and the
    // equal files where they are shown); a folder that could not be read stays unread, and
    // then nothing is claimed.
    if (FileOpBusy)
        return;
    bool equal = true;
    Tree.ForEach([&](TddNode* n) {
        if (n->ndItemTyp == THidden)
            return;
        if (n->IsPlaceholder() || n->ndItemTyp != TVerzeichnis || !n->ndLoaded)
            equal = false;
    });
    if (equal)
        ShowStatus(SidesEqualText());
}

SelectionLabelsHeld::~SelectionLabelsHeld()
{
    if (--window_.FLabelsHeld > 0 || window_.FHeldSide < 0)
        return;
    const int side = window_.FHeldSide;
    window_.FHeldSide = -1;
    window_.ShowSelection(side);
}

// ---------------------------------------------------------------------------------------------
// Switches and Beenden

void TqelMain::cb_AllowDeleteDirChange()
{
    Options->AllowDelDir = cb_AllowDeleteDir.get_active();
}

void TqelMain::cb_AllowNewerFilesChange()
{
    Options->AllowNewerFiles = cb_AllowNewerFiles.get_active();
}

void TqelMain::cb_AllowOverwriteWPChange()
{
    Options->AllowOverwriteWP = cb_AllowOverwriteWP.get_active();
}

void TqelMain::cb_AllowHiddenChange()
{
    Options->AllowHidden = cb_AllowHidden.get_active();
}

void TqelMain::cb_ShowEqualChange()
{
    // While a command or "suchen" works on the rows, the switch takes effect at the next reading.
    if (FileOpBusy || FindProgress)
        return;
    RefreshKeepingPlace();
}

void TqelMain::spe_VersionDaysChange()
{
    const int days = spe_VersionDays.get_value_as_int();
    if (!WriteVersionDays(FKonfigDir, days))
        Options->ErrorBox(FormatText(_("Die Einstellung ließ sich nicht speichern:\n%s"),
                                     JoinPath(FKonfigDir, kVersionDaysFile)));
}

void TqelMain::ShowMirrorSetting()
{
    const int index = Options->aktProfil();
    bool mirrors = false;
    if (index >= 0 && index < static_cast<int>(ProfileArray.size())) {
        std::set<std::string> names;
        std::string error;
        if (!ReadMirrorProfiles(ParentFolder(Profiles->ProfilDatei()), names, error))
            Options->ErrorBox(error);
        mirrors = names.count(ProfileArray[index].psName) != 0;
    }
    ScopedValue<bool> showing(FMirrorShowing, true);
    cb_Mirror.set_active(mirrors);
    cb_Mirror.set_sensitive(index >= 0 && !FKonfigDir.empty());
}

void TqelMain::cb_MirrorChange()
{
    const int index = Options->aktProfil();
    if (FMirrorShowing || FKonfigDir.empty() || index < 0 || index >= static_cast<int>(ProfileArray.size()))
        return;
    std::string error;
    if (!SetProfileMirrors(ParentFolder(Profiles->ProfilDatei()), ProfileArray[index].psName, cb_Mirror.get_active(),
                           error)) {
        Options->ErrorBox(error);
        ShowMirrorSetting();
    }
}

void TqelMain::bbt_BeendenClick()
{
    CloseWindow();
}

// ---------------------------------------------------------------------------------------------
// Single-instance channel

bool TqelMain::tmr_ServerPollTimer()
{
    if (!QELServer->Active())
        return true; // the endpoint could not be opened at showing; nothing to poll
    ChannelMessage message;
    if (QELServer->Read(1, message))
        QELServerMessage();
    return true;
}

void TqelMain::QELServerMessage()
{
    present();
}
