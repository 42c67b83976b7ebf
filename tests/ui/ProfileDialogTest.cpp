// The profile dialog over the main window: first run, the three working states and their
// transitions, saving on every closing, the main window taking the list over only on OK,
// the folder checks and a broken profile file kept aside.
#include <gtest/gtest.h>

#include <glibmm/main.h>
#include <gtkmm/filechooserdialog.h>

#include "RecordingUserManager.h"
#include "ScratchMount.h"
#include "TreeFixture.h"
#include "UiEvents.h"
#include "profiles/ProfilClass.h"
#include "profiles/dlgSuchProfil.h"
#include "schedule/ScheduleSetting.h"
#include "schedule/UnitNames.h"

using namespace treetest;

namespace {

// Fixture for tests that need the main window and the profile dialog at once. The two share the
// option store, the profile list and the global dlgProfile, so a test acts on one and then checks
// the other, the stored file and the message boxes recorded in boxes_. Tests either press real
// buttons while the dialog runs modally, through PressProfile, or call handlers such as FormShow
// and bbt_BackClick directly, without a modal loop.
class ProfileDialog : public WindowTest {
protected:
    void TearDown() override
    {
        // The global only borrows the dialog that dialog_ owns, so it is cleared first and never
        // points to a destroyed object. The configuration folder is still asked for its path
        // before the base class tears down.
        dlgProfile = nullptr;
        dialog_.reset();
        // A profile file set aside by one test must not be found by the next. Removing a file that
        // does not exist is no error here, so tests that never made one pass through as well.
        fs::remove(ProfileFile() + ".bak");
        WindowTest::TearDown();
    }

    // The name is appended without a separator, so KonfigFolder() has to end in a slash for the
    // file to lie inside the folder.
    static std::string ProfileFile() { return KonfigFolder() + "qel_Profile.xml"; }

    // The main window, then the dialog, as the program start creates them.
    TdlgProfile& OpenBoth()
    {
        // The window opens while dlgProfile is still null; tests that call this in a loop reset
        // the pointer, the dialog and the window at the end of each round. The reference returned
        // is valid until dialog_ is reset.
        Open();
        dialog_ = std::make_unique<TdlgProfile>();
        dlgProfile = dialog_.get();
        return *dialog_;
    }

    // Presses "Profile" in the main window; actions run inside the modal dialog and end it.
    void PressProfile(const std::function<void(TdlgProfile&)>& actions)
    {
        // The actions must close the dialog themselves, by OK, Cancel, a key or a response, since
        // the press of the main window's button lasts as long as the dialog does. The check
        // afterwards notices a dialog that was left standing.
        WhileModal(*dialog_, [&] { actions(*dialog_); }, [&] { window_->bbt_Profile.clicked(); });
        EXPECT_FALSE(dialog_->get_visible());
    }

    // Reads column 0 of the list's model from top to bottom, so a comparison covers the sort order
    // and repeated names as well as the content.
    std::vector<std::string> Items() const
    {
        std::vector<std::string> items;
        Glib::RefPtr<Gtk::TreeModel> model = dialog_->cmb_profAuswahl.get_model();
        for (const Gtk::TreeRow& row : model->children()) {
            Glib::ustring text;
            row.get_value(0, text);
            items.push_back(text);
        }
        return items;
    }

    // The list of the main window, read in the same way as Items(). Comparing the two shows
    // whether closing the dialog handed its changes over: after Cancel they may differ, after OK
    // they agree.
    std::vector<std::string> MainItems() const
    {
        std::vector<std::string> items;
        for (const Gtk::TreeRow& row : window_->cmb_SelectProfil.get_model()->children()) {
            Glib::ustring text;
            row.get_value(0, text);
            items.push_back(text);
        }
        return items;
    }

    // Reads the profile list in memory and no widget. Inside the tests this member hides the
    // function of the same name that lists a tree's rows, which is why that one is written
    // treetest::Names there.
    static std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const TProfilSatz& p : ProfileArray)
            names.push_back(p.psName);
        return names;
    }

    // Whether the seven controls of creating and editing are enabled (all must agree).
    bool Editing() const
    {
        TdlgProfile& d = *dialog_;
        // The name field sets the state the other six are measured against. A control that
        // disagrees fails the test under its widget name, but the state of the name field is
        // returned all the same.
        const bool on = d.edi_profName.is_sensitive();
        for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&d.edi_DirLinks, &d.bbt_suchLinks,
                 &d.edi_DirRechts, &d.bbt_suchRechts, &d.edi_RegEx, &d.bbt_profSave})
            EXPECT_EQ(w->is_sensitive(), on) << w->get_name();
        return on;
    }

    // Sets the texts from the program, which GTK allows for a disabled entry too. So a test can
    // change fields outside the creating and editing states.
    static void Fill(TdlgProfile& d, const std::string& name, const std::string& left,
                     const std::string& right, const std::string& filter)
    {
        d.edi_profName.set_text(name);
        d.edi_DirLinks.set_text(left);
        d.edi_DirRechts.set_text(right);
        d.edi_RegEx.set_text(filter);
    }

    // The messages in the order they were shown, since the last time the test cleared the record.
    // An exact comparison therefore also catches a message too many.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const RecordedBox& b : boxes_.shown)
            texts.push_back(b.text);
        return texts;
    }

    std::unique_ptr<TdlgProfile> dialog_;
};

} // namespace

TEST_F(ProfileDialog, FirstStartOpensTheDialogReadyToCreateAndOkMakesTheFileAndShowsThePair)
{
    // neu.txt exists on the left only, while beide.txt has the same content and time on both
    // sides. The trees are thus expected to show one row for neu.txt, with \"-\" opposite it on
    // the right, and none for beide.txt.
    dir_.File("daten/neu.txt", "n", kNew);
    dir_.File("daten/beide.txt", "b", kOld);
    dir_.File("sicherung/beide.txt", "b", kOld);
    // As the program starts: both created, then the window shown by the event loop.
    window_ = std::make_unique<TqelMain>();
    dialog_ = std::make_unique<TdlgProfile>();
    dlgProfile = dialog_.get();
    bool done = false;
    // Nobody presses a button here: the dialog comes up by itself once the window is shown. The
    // checks therefore run from a timer, which ticks on until the dialog is mapped, does its work
    // once and then ends by returning false.
    sigc::connection timer = Glib::signal_timeout().connect(
        [&] {
            TdlgProfile& d = *dialog_;
            if (!d.get_mapped())
                return true;
            // No profile file yet is no failure: nothing is reported.
            EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown[0].text;
            EXPECT_TRUE(window_->get_mapped());
            EXPECT_TRUE(Editing());
            EXPECT_TRUE(Profiles->profNeu());
            EXPECT_TRUE(d.lab_Hinweis.get_mapped());
            EXPECT_EQ(d.lab_Hinweis.get_text(), "Wählen Sie den Ordner auf dem Computer (links) und den Ordner "
                                                "auf dem Sicherungsmedium (rechts).");
            EXPECT_TRUE(d.lab_profName.get_mapped());
            EXPECT_EQ(d.lab_profName.get_text(), "Name des Profils");
            EXPECT_TRUE(d.edi_profName.is_focus());
            EXPECT_EQ(d.lab_AnzProfile.get_text(), "0 Profile");
            EXPECT_EQ(d.get_title(), "Kelvaron — Profile bearbeiten");
            EXPECT_EQ(d.edi_RegEx.get_text(), ".*");
            // The hint stands on one line within the dialog.
            int x = 0, y = 0;
            // The position is converted to the coordinates of the form, and the width the text
            // asks for is used, because the width it was given could already have been cut to fit.
            EXPECT_TRUE(d.lab_Hinweis.translate_coordinates(d.lay_Form, 0, 0, x, y));
            EXPECT_LE(x + d.lab_Hinweis.size_request().width, d.lay_Form.get_allocation().get_width());
            // Label1 serves as the measure of one line: a hint wrapped onto two lines would be at
            // least twice as high.
            EXPECT_LT(d.lab_Hinweis.get_allocation().get_height(), 2 * d.Label1.get_allocation().get_height());
            Fill(d, "Arbeit", dir_ / "daten", dir_ / "sicherung", ".*");
            SendKey(d, GDK_Return); // Enter, without "Speichern"
            done = true;
            return false;
        },
        20);
    window_->show();
    // Being hidden is not enough as a sign of the end, since the dialog is hidden before it first
    // opens too. Only together with done does it mean that it was shown and closed again.
    const bool closed = WaitFor([&] { return done && !dialog_->get_visible(); });
    // The timer refers to local variables, so it is disconnected before the assertion, which
    // leaves the test at once if the wait ran out.
    timer.disconnect();
    ASSERT_TRUE(closed);
    Flush();

    // The whole file is compared, indentation and last line break included. The filter stands in
    // single quotes in the file, although the field shows .* without them.
    EXPECT_EQ(ReadFile(ProfileFile()),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<profiles>\n  <profil id=\"Arbeit\">\n"
              "    <pfadLinks>" + (dir_ / "daten") + "</pfadLinks>\n    <pfadrechts>" + (dir_ / "sicherung") +
              "</pfadrechts>\n    <filter>'.*'</filter>\n  </profil>\n</profiles>\n");
    EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown[0].text;
    EXPECT_FALSE(Editing());
    EXPECT_FALSE(dialog_->lab_Hinweis.get_visible());
    EXPECT_EQ(window_->lab_Profile.get_text(), "1 Profil");
    EXPECT_EQ(window_->cmb_SelectProfil.get_active_row_number(), 0);
    EXPECT_EQ(Options->aktProfil(), 0);
    EXPECT_EQ(window_->grb_LinkeSeite.get_label(), dir_ / "daten");
    EXPECT_EQ(treetest::Names(window_->trv_Links), (std::vector<std::string>{"neu.txt"}));
    EXPECT_EQ(treetest::Names(window_->trv_Rchts), (std::vector<std::string>{"-"}));
    TdlgProfile& d = *dialog_;

    // The second showing works on the same list, shows the profile and asks nothing.
    boxes_.shown.clear();
    // This showing has a profile to start from, so the name field is filled where the first
    // showing had it empty, and no message comes up.
    PressProfile([&](TdlgProfile& d) {
        EXPECT_EQ(Items(), std::vector<std::string>{"Arbeit"});
        EXPECT_EQ(d.edi_profName.get_text(), "Arbeit");
        d.bbt_Cancel.clicked();
    });
    EXPECT_TRUE(boxes_.shown.empty());
    (void)d;
}

TEST_F(ProfileDialog, WithProfilesTheStartOpensNoDialog)
{
    dir_.Dir("l");
    dir_.Dir("r");
    WriteProfiles({{"P", dir_ / "l", dir_ / "r"}});
    window_ = std::make_unique<TqelMain>();
    dialog_ = std::make_unique<TdlgProfile>();
    dlgProfile = dialog_.get();
    window_->show();
    ASSERT_TRUE(WaitFor([&] { return window_->get_mapped(); }));
    // The condition is never met, so the wait runs for its full limit. That gives the event loop
    // time to open a dialog, if it were going to.
    WaitFor([] { return false; }, 300);
    EXPECT_FALSE(dialog_->get_visible());
    EXPECT_FALSE(Profiles->profNeu());
    EXPECT_EQ(Options->aktProfil(), 0);
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(ProfileDialog, AFailedSaveKeepsTheNewProfilesForTheNextClosing)
{
    dir_.Dir("l");
    dir_.Dir("r");
    TdlgProfile& d = OpenBoth();
    const std::string file = ProfileFile();
    // The folder \"fehlt\" does not exist, so writing must fail while everything else in the
    // dialog works as usual.
    Profiles->SetProfilDatei(dir_ / "fehlt/qel_Profile.xml");
    boxes_.shown.clear();
    PressProfile([&](TdlgProfile& d) {
        d.bbt_profNeu.clicked();
        Fill(d, "P", dir_ / "l", dir_ / "r", ".*");
        d.bbt_profSave.clicked();
        d.bbt_Cancel.clicked();
    });
    ASSERT_EQ(boxes_.shown.size(), 1u);
    // rfind with position 0 tests whether the text begins with the given string. What follows the
    // path, the reason for the failure, is left open.
    EXPECT_EQ(boxes_.shown[0].text.rfind("Fehler beim Speichern der Profile:\n" + (dir_ / "fehlt"), 0), 0u)
        << boxes_.shown[0].text;
    EXPECT_EQ(boxes_.shown[0].caption, "Kelvaron — Fehler");

    // Reopened, the profile made before is still there and is written this time.
    Profiles->SetProfilDatei(file);
    boxes_.shown.clear();
    PressProfile([&](TdlgProfile& d) {
        EXPECT_EQ(Items(), std::vector<std::string>{"P"});
        d.bbt_Back.clicked();
    });
    EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown[0].text;
    EXPECT_NE(ReadFile(file).find("<profil id=\"P\">"), std::string::npos);
    (void)d;
}

TEST_F(ProfileDialog, CancelSavesTheFileButTheMainListStays)
{
    dir_.Dir("a/l");
    dir_.Dir("a/r");
    dir_.Dir("b/l");
    dir_.Dir("b/r");
    WriteProfiles({{"Alpha", dir_ / "a/l", dir_ / "a/r"}, {"Beta", dir_ / "b/l", dir_ / "b/r"}});
    OpenBoth();
    ASSERT_EQ(Options->aktProfil(), 0);

    PressProfile([&](TdlgProfile& d) {
        d.cmb_profAuswahl.set_active(1); // Beta's folders exist: current at once
        EXPECT_EQ(Options->aktProfil(), 1);
        d.bbt_profNeu.clicked();
        Fill(d, "Caesar", dir_ / "b/l", dir_ / "a/r", "x");
        d.bbt_profSave.clicked();
        d.bbt_Cancel.clicked();
    });

    // From here on the three places differ on purpose: the file has Alpha, Beta and Caesar, the
    // main list still has Alpha and Beta with row 0 chosen, and the option store holds index 1
    // from the pick in the dialog.
    EXPECT_NE(ReadFile(ProfileFile()).find("<profil id=\"Caesar\">"), std::string::npos);
    EXPECT_EQ(MainItems(), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(window_->lab_Profile.get_text(), "2 Profile");
    EXPECT_EQ(window_->cmb_SelectProfil.get_active_row_number(), 0);
    EXPECT_EQ(Options->aktProfil(), 1);       // picked in the dialog, kept after Cancel
    EXPECT_EQ(Options->aktLinks(), dir_ / "a/l"); // the trees still show Alpha
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(ProfileDialog, OkTakesTheChangedListAndActivatesTheCurrentProfile)
{
    dir_.File("a/l/a.txt", "a", kOld);
    dir_.Dir("a/r");
    dir_.File("b/l/b.txt", "b", kOld);
    dir_.Dir("b/r");
    WriteProfiles({{"Beta", dir_ / "b/l", dir_ / "b/r"}});
    OpenBoth();
    PressProfile([&](TdlgProfile& d) {
        d.bbt_profNeu.clicked();
        Fill(d, "Alpha", dir_ / "a/l", dir_ / "a/r", ".*");
        d.bbt_profSave.clicked();
        EXPECT_EQ(Items(), (std::vector<std::string>{"Alpha", "Beta"}));
        // A combo box reports no change when the row that is already active is set again. Going to
        // row 1 first makes the return to row 0 a real pick by the user.
        d.cmb_profAuswahl.set_active(1);
        d.cmb_profAuswahl.set_active(0); // the user picks Alpha
        d.bbt_Back.clicked();
    });
    EXPECT_EQ(MainItems(), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(window_->lab_Profile.get_text(), "2 Profile");
    EXPECT_EQ(window_->cmb_SelectProfil.get_active_row_number(), 0);
    EXPECT_EQ(Options->aktProfil(), 0);
    EXPECT_EQ(Options->aktLinks(), dir_ / "a/l");
    EXPECT_EQ(treetest::Names(window_->trv_Links), std::vector<std::string>{"a.txt"});
}

// The user is on Gamma, index 1, and each case moves that profile to another row. Adding Alpha
// gives Alpha, Beta, Gamma, so it is found at 2; renaming it to Aaa gives Aaa, Beta, so it is
// found at 0. An index simply kept at 1 would name Beta in both cases.
TEST_F(ProfileDialog, OkActivatesTheProfileTheUserWasOnFoundByNameInTheResortedList)
{
    for (const char* side : {"b/l", "b/r", "g/r", "z/l", "z/r"})
        dir_.Dir(side);
    dir_.File("g/l/g.txt", "g", kOld);
    struct Case {
        const char* name;
        std::function<void(TdlgProfile&)> actions;
        std::vector<std::string> items;
        int index;
    };
    const std::vector<Case> cases = {
        {"a profile sorted in before it",
         [&](TdlgProfile& d) {
             d.bbt_profNeu.clicked();
             // Alpha's folders exist, so it could be activated. The expected tree of g/l shows
             // that a newly saved profile does not displace the one the user was on.
             Fill(d, "Alpha", dir_ / "z/l", dir_ / "z/r", ".*");
             d.bbt_profSave.clicked();
         },
         {"Alpha", "Beta", "Gamma"}, 2},
        {"itself renamed to sort first",
         [&](TdlgProfile& d) {
             d.bbt_BearbeitenClick();
             d.edi_profName.set_text("Aaa");
             d.bbt_profSave.clicked();
         },
         {"Aaa", "Beta"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteProfiles({{"Beta", dir_ / "b/l", dir_ / "b/r"}, {"Gamma", dir_ / "g/l", dir_ / "g/r"}});
        // The stored index has to be written before the window is opened, because the start takes
        // the current profile from it. The assertion after opening makes sure that the case really
        // begins on Gamma.
        WriteStoredProfileIndex(1);
        OpenBoth();
        ASSERT_EQ(Options->aktProfil(), 1);
        PressProfile([&](TdlgProfile& d) {
            c.actions(d);
            d.bbt_Back.clicked();
        });
        EXPECT_EQ(MainItems(), c.items);
        EXPECT_EQ(window_->cmb_SelectProfil.get_active_row_number(), c.index);
        EXPECT_EQ(Options->aktProfil(), c.index);
        EXPECT_EQ(Options->aktLinks(), dir_ / "g/l");
        EXPECT_EQ(treetest::Names(window_->trv_Links), std::vector<std::string>{"g.txt"});
        EXPECT_TRUE(boxes_.shown.empty());
        // Each case starts the program afresh on a new profile file. The order is that of
        // TearDown: the global pointer, then the dialog, then the window.
        dlgProfile = nullptr;
        dialog_.reset();
        window_.reset();
    }
}

// Both cases run in the same window, and the second builds on the first: it starts with Alpha
// already pointing to the missing folders under weg. Changing the order or leaving one out changes
// the expected messages.
TEST_F(ProfileDialog, OkWithoutAnActivatedProfileShowsNoPairThatNoProfileHasAnyMore)
{
    dir_.File("a/l/a.txt", "a", kOld);
    dir_.Dir("a/r");
    WriteProfiles({{"Alpha", dir_ / "a/l", dir_ / "a/r"}});
    OpenBoth();
    struct Case {
        const char* name;
        std::function<void(TdlgProfile&)> actions;
        std::vector<std::string> messages;
        int shown; // the list's row afterwards
    };
    const std::vector<Case> cases = {
        // The current profile now names a folder that is missing.
        {"current profile's folder now missing",
         [&](TdlgProfile& d) {
             d.bbt_BearbeitenClick();
             Fill(d, "Alpha", dir_ / "weg/l", dir_ / "weg/r", "x");
             d.bbt_profSave.clicked();
         },
         {"Der linke Pfad existiert nicht:\n" + (dir_ / "weg/l")}, 0},
        {"every profile deleted",
         [&](TdlgProfile& d) {
             d.edi_profName.set_text("Alpha");
             d.bbt_LoeschenClick();
             // Puts a pair into the fields that no profile has any more. OK otherwise copies the
             // shown folders to the option store, so this checks that they do not get there when
             // the list is empty.
             Fill(d, "Alpha", dir_ / "weg/l", dir_ / "weg/r", "x");
         },
         // shown first: the current index names the profile of missing folders
         {"Der linke Pfad existiert nicht:\n" + (dir_ / "weg/l"), "Es ist noch kein Profil vorhanden.",
          "Es ist noch kein Profil vorhanden."}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_.shown.clear();
        PressProfile([&](TdlgProfile& d) {
            c.actions(d);
            d.bbt_Back.clicked();
        });
        EXPECT_EQ(Texts(), c.messages);
        // The list shows the profile chosen (or none), and the trees no pair of a profile that
        // is gone: the file commands find no folders to work on, neither Alpha's nor the
        // dialog's.
        EXPECT_EQ(window_->cmb_SelectProfil.get_active_row_number(), c.shown);
        EXPECT_EQ(Options->aktProfil(), c.shown);
        EXPECT_EQ(Options->aktLinks(), "");
        EXPECT_EQ(Options->aktRechts(), "");
        EXPECT_EQ(window_->grb_LinkeSeite.get_label(), "Linke Seite");
        EXPECT_EQ(window_->grb_RechteSeite.get_label(), "Rechte Seite");
        EXPECT_EQ(treetest::Names(window_->trv_Links), std::vector<std::string>{});
        EXPECT_EQ(treetest::Names(window_->trv_Rchts), std::vector<std::string>{});
        // Once the profile's folders are there, a refresh shows its pair.
        if (c.shown == 0) {
            // The profile's filter is now x, a regular expression that the name w.txt meets
            // through the x in its ending, so the file appears in the tree after the refresh.
            dir_.File("weg/l/w.txt", "w", kOld);
            dir_.Dir("weg/r");
            window_->bbt_RefreshClick();
            EXPECT_EQ(Options->aktLinks(), dir_ / "weg/l");
            EXPECT_EQ(treetest::Names(window_->trv_Links), std::vector<std::string>{"w.txt"});
            // The next case expects the folders to be missing when the dialog is shown. Left in
            // place, they would let the profile be activated and the first message would not come.
            fs::remove_all(dir_ / "weg");
        }
    }
}

// After Alpha is deleted, Beta moves up to index 0. The number of the current profile is the same
// as before although the profile is another one, so an unchanged index must not be taken as a
// reason to keep the old trees.
TEST_F(ProfileDialog, DeletingTheShownProfileWhereTheNextCannotBeActivatedLeavesNoneOfItsPairShown)
{
    dir_.File("a/l/a.txt", "a", kOld);
    dir_.Dir("a/r");
    WriteProfiles({{"Alpha", dir_ / "a/l", dir_ / "a/r"}, {"Beta", dir_ / "weg/l", dir_ / "weg/r"}});
    OpenBoth();
    ASSERT_EQ(treetest::Names(window_->trv_Links), std::vector<std::string>{"a.txt"});
    PressProfile([&](TdlgProfile& d) {
        d.edi_profName.set_text("Alpha");
        d.bbt_LoeschenClick();
        d.bbt_Back.clicked();
    });
    // The list shows Beta, whose folders are missing: the trees show no pair, not Alpha's.
    EXPECT_EQ(MainItems(), std::vector<std::string>{"Beta"});
    EXPECT_EQ(window_->cmb_SelectProfil.get_active_row_number(), 0);
    EXPECT_EQ(Options->aktProfil(), 0);
    EXPECT_EQ(Options->aktLinks(), "");
    EXPECT_EQ(window_->grb_LinkeSeite.get_label(), "Linke Seite");
    EXPECT_EQ(treetest::Names(window_->trv_Links), std::vector<std::string>{});
    EXPECT_EQ(treetest::Names(window_->trv_Rchts), std::vector<std::string>{});
}

TEST_F(ProfileDialog, OkKeepsWhatIsBeingCreatedOrEditedAndTheNewProfileBecomesCurrent)
{
    dir_.File("a/l/a.txt", "a", kOld);
    dir_.Dir("a/r");
    dir_.File("b/l/b.txt", "b", kOld);
    dir_.Dir("b/r");
    // Leaves the new profile typed in but not saved; each case then decides by the way it closes
    // the dialog whether it is kept.
    const auto create = [&](TdlgProfile& d) {
        d.bbt_profNeu.clicked();
        Fill(d, "Alpha", dir_ / "a/l", dir_ / "a/r", ".*");
    };
    struct Case {
        const char* name;
        std::function<void(TdlgProfile&)> actions;
        // The expected state after closing. Two entries mean that Alpha was created, and the
        // checks below use the length of this list to tell those cases from the others.
        std::vector<std::string> items;
        std::string filter; // Beta's in the file
        std::vector<std::string> tree; // what the left tree shows afterwards
    };
    const std::vector<Case> cases = {
        {"creating, OK",
         [&](TdlgProfile& d) {
             create(d);
             d.bbt_Back.clicked();
         },
         {"Alpha", "Beta"}, ".*", {"a.txt"}},
        {"creating, Enter in the name field",
         [&](TdlgProfile& d) {
             create(d);
             d.edi_profName.grab_focus();
             SendKey(d, GDK_Return);
         },
         {"Alpha", "Beta"}, ".*", {"a.txt"}},
        {"editing, OK",
         [&](TdlgProfile& d) {
             d.bbt_Bearbeiten.clicked();
             // The new filter lets through names ending in .doc only, so b.txt drops out and the
             // left tree is expected to be empty. That shows the edited filter being saved and
             // applied by OK alone.
             d.edi_RegEx.set_text("\\.doc$");
             d.bbt_Back.clicked();
         },
         {"Beta"}, "\\.doc$", {}},
        {"creating, Cancel",
         [&](TdlgProfile& d) {
             create(d);
             d.bbt_Cancel.clicked();
         },
         {"Beta"}, ".*", {"b.txt"}},
        {"Neues Profil with nothing typed, OK",
         [&](TdlgProfile& d) {
             // An empty name with empty folders counts as nothing created: OK closes without a
             // message, and the list and the pair shown stay as they were.
             d.bbt_profNeu.clicked();
             d.bbt_Back.clicked();
         },
         {"Beta"}, ".*", {"b.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteProfiles({{"Beta", dir_ / "b/l", dir_ / "b/r"}});
        OpenBoth();
        PressProfile([&](TdlgProfile& d) {
            // The dialog must be mapped before the actions run, since one of them sets the focus
            // and sends a key. The assertion leaves only this lambda, not the test.
            ASSERT_TRUE(WaitFor([&] { return d.get_mapped(); }));
            c.actions(d);
        });
        EXPECT_EQ(Names(), c.items);
        const std::string file = ReadFile(ProfileFile());
        EXPECT_NE(file.find("<filter>'" + c.filter + "'</filter>"), std::string::npos) << file;
        EXPECT_EQ(file.find("Alpha") != std::string::npos, c.items.size() == 2) << file;
        EXPECT_EQ(treetest::Names(window_->trv_Links), c.tree);
        // Index 0 was Beta before and is Alpha now, so the number alone does not show the change.
        // The tree compared above does: a.txt belongs to Alpha, b.txt to Beta.
        if (c.items.size() == 2) {
            EXPECT_EQ(Options->aktProfil(), 0);
            EXPECT_EQ(window_->cmb_SelectProfil.get_active_row_number(), 0);
        }
        EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown[0].text;
        dlgProfile = nullptr;
        dialog_.reset();
        window_.reset();
    }
}

TEST_F(ProfileDialog, OkLeavesTheShownFoldersInTheOptionStore)
{
    dir_.Dir("l");
    dir_.Dir("r");
    WriteProfiles({{"P", dir_ / "l", dir_ / "r", "\\.txt$"}});
    TdlgProfile& d = OpenBoth();
    // The left folder is emptied in the store first, so the value checked at the end must have
    // come back through the dialog.
    Options->SetaktLinks("");
    d.FormShow();
    // No editing state is switched on and the folder is not checked: OK stores what the field
    // shows, while the left folder and the filter come from the profile.
    d.edi_DirRechts.set_text("/anders");
    d.bbt_BackClick();
    EXPECT_EQ(Options->aktLinks(), dir_ / "l");
    EXPECT_EQ(Options->aktRechts(), "/anders");
    EXPECT_EQ(Options->aktFilter(), "\\.txt$");
}

TEST_F(ProfileDialog, CreatingAndEditing)
{
    dir_.Dir("l");
    dir_.Dir("r");
    WriteProfiles({{"Mitte", dir_ / "l", dir_ / "r", ".*"}, {"Zeta", dir_ / "l", dir_ / "r", "\\.doc$"}});
    TdlgProfile& d = OpenBoth();
    d.FormShow();
    ASSERT_EQ(d.edi_profName.get_text(), "Mitte");

    // "Neues Profil" empties name and folders but keeps the filter shown.
    d.bbt_profNeuClick();
    EXPECT_TRUE(Profiles->profNeu());
    EXPECT_TRUE(Editing());
    EXPECT_EQ(d.edi_profName.get_text(), "");
    EXPECT_EQ(d.edi_DirLinks.get_text(), "");
    EXPECT_EQ(d.edi_DirRechts.get_text(), "");
    EXPECT_EQ(d.edi_RegEx.get_text(), ".*");

    // A name that exists already gives a second profile of that name; both are listed.
    Fill(d, "Zeta", "/x", "/y", ".*");
    d.bbt_profSaveClick();
    EXPECT_FALSE(Editing());
    EXPECT_FALSE(Profiles->profNeu());
    EXPECT_EQ(Items(), (std::vector<std::string>{"Mitte", "Zeta", "Zeta"}));
    EXPECT_EQ(d.cmb_profAuswahl.get_active_row_number(), 0);
    EXPECT_EQ(d.lab_AnzProfile.get_text(), "3 Profile");
    EXPECT_EQ(d.edi_profName.get_text(), "Zeta"); // the fields keep the saved values

    // Renaming sorts again; the profile edited is the one chosen in the list (Mitte), not
    // the one whose values the fields still show.
    d.bbt_BearbeitenClick();
    EXPECT_TRUE(Profiles->profChange());
    EXPECT_EQ(Profiles->profoldName(), "Mitte");
    EXPECT_TRUE(Editing());
    EXPECT_EQ(d.edi_profName.get_text(), "Zeta");
    d.edi_profName.set_text("Anfang");
    d.bbt_profSaveClick();
    EXPECT_EQ(Items(), (std::vector<std::string>{"Anfang", "Zeta", "Zeta"}));
    // Mitte was the profile edited, but the fields held the folders of Zeta. The renamed entry
    // therefore takes over /x from the fields, not Mitte's own left folder.
    EXPECT_EQ(ProfileArray[0].psLinks, "/x");
    EXPECT_FALSE(Profiles->profChange());
    EXPECT_EQ(Profiles->profoldName(), "");

    // "Bearbeiten", then "Neues Profil", then "Speichern": replaced, nothing added.
    d.bbt_BearbeitenClick();
    // Now both flags are set at once. Saving goes by the change flag first, so Ersatz takes the
    // place of Anfang and the list stays at three entries.
    d.bbt_profNeuClick();
    EXPECT_TRUE(Profiles->profNeu());
    EXPECT_TRUE(Profiles->profChange());
    Fill(d, "Ersatz", dir_ / "l", dir_ / "r", "neu");
    d.bbt_profSaveClick();
    EXPECT_EQ(Items(), (std::vector<std::string>{"Ersatz", "Zeta", "Zeta"}));
    EXPECT_EQ(ProfileArray[0].psFilter, "neu");
    EXPECT_TRUE(boxes_.shown.empty());
}

// Cancelling does not leave the creating state. The second showing fills the fields from P but
// still saves as new, which is why P stands in the list twice at the end.
TEST_F(ProfileDialog, TheWorkingStateIsKeptBetweenShowings)
{
    dir_.Dir("l");
    dir_.Dir("r");
    WriteProfiles({{"P", dir_ / "l", dir_ / "r"}});
    OpenBoth();
    PressProfile([&](TdlgProfile& d) {
        d.bbt_profNeu.clicked();
        d.bbt_Cancel.clicked();
    });
    PressProfile([&](TdlgProfile& d) {
        EXPECT_TRUE(Editing());
        EXPECT_TRUE(Profiles->profNeu());
        // The shown profile fills the fields; "Speichern" adds it once more as a new one.
        EXPECT_EQ(d.edi_profName.get_text(), "P");
        d.bbt_profSave.clicked();
        EXPECT_FALSE(Editing());
        d.bbt_Back.clicked();
    });
    EXPECT_EQ(MainItems(), (std::vector<std::string>{"P", "P"}));
}

TEST_F(ProfileDialog, DeletingRemovesTheFirstOfTheNameAndEveryProfileLeavesTheFileAlone)
{
    dir_.Dir("l");
    dir_.Dir("r");
    WriteProfiles({{"A", dir_ / "l", dir_ / "r"}, {"B", dir_ / "l", dir_ / "r", "erst"},
                   {"B", dir_ / "l", dir_ / "r", "zweit"}});
    // Taken before anything is deleted, for the comparison at the end: closing with an empty list
    // writes nothing, so the file still holds the three profiles.
    const std::string before = ReadFile(ProfileFile());
    TdlgProfile& d = OpenBoth();
    d.FormShow();

    // No profile of an empty name: nothing is removed.
    d.bbt_profNeuClick();
    d.bbt_LoeschenClick();
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "B"}));
    // Deletion goes by the name in the field, not by the row chosen in the list, which stands on
    // A. The filter tells the two B entries apart: \"zweit\" remaining means that the first one
    // went.
    d.edi_profName.set_text("B");
    d.bbt_LoeschenClick();
    ASSERT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(ProfileArray[1].psFilter, "zweit");
    EXPECT_EQ(d.cmb_profAuswahl.get_active_row_number(), 0);
    EXPECT_EQ(d.edi_profName.get_text(), "B"); // the fields still show the deleted one
    EXPECT_TRUE(Editing());                    // and the state is unchanged

    // The field still says B, so this removes the second one. A is then the last, and its deletion
    // empties the list and brings up the one message expected.
    d.bbt_LoeschenClick();
    d.edi_profName.set_text("A");
    boxes_.shown.clear();
    d.bbt_LoeschenClick();
    EXPECT_TRUE(ProfileArray.empty());
    EXPECT_EQ(Items(), std::vector<std::string>{});
    EXPECT_EQ(Texts(), std::vector<std::string>{"Es ist noch kein Profil vorhanden."});
    EXPECT_EQ(d.lab_AnzProfile.get_text(), "0 Profile");

    // With an empty list "Bearbeiten" does nothing.
    d.bbt_BearbeitenClick();
    EXPECT_FALSE(Profiles->profChange());
    EXPECT_EQ(Profiles->profoldName(), "");

    d.FormClose();
    EXPECT_EQ(ReadFile(ProfileFile()), before);
}

TEST_F(ProfileDialog, ShowingPicksTheFirstProfileForAStaleIndexAndChecksItsFolders)
{
    dir_.Dir("l");
    dir_.Dir("r");
    WriteProfiles({{"A", dir_ / "l", dir_ / "r"}, {"B", dir_ / "l", dir_ / "weg"}});
    TdlgProfile& d = OpenBoth();
    // With two profiles the valid indexes are 0 and 1. The values tried are the one for no choice,
    // the first past the end and one further out; each showing falls back to 0 and stores it.
    for (int stale : {-1, 2, 7}) {
        SCOPED_TRACE(stale);
        Options->SetaktProfil(stale);
        d.FormShow();
        EXPECT_EQ(d.cmb_profAuswahl.get_active_row_number(), 0);
        EXPECT_EQ(d.edi_profName.get_text(), "A");
        EXPECT_EQ(Options->aktProfil(), 0);
    }
    EXPECT_TRUE(boxes_.shown.empty());

    // A profile with a missing folder is shown, reported, and does not become current.
    d.cmb_profAuswahl.set_active(1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Der rechte Pfad existiert nicht:\n" + (dir_ / "weg")});
    EXPECT_EQ(d.edi_DirRechts.get_text(), dir_ / "weg");
    EXPECT_EQ(Options->aktProfil(), 0);
    EXPECT_EQ(Profiles->ErrWrongPath(), dir_ / "weg");

    boxes_.shown.clear();
    Options->SetaktProfil(1);
    d.FormShow();
    EXPECT_EQ(Texts(), std::vector<std::string>{"Der rechte Pfad existiert nicht:\n" + (dir_ / "weg")});
    EXPECT_EQ(Options->aktProfil(), 1);
}

TEST_F(ProfileDialog, ABrokenProfileFileIsKeptAsideAndNeverOverwritten)
{
    dir_.Dir("l");
    dir_.Dir("r");
    // The file is written by hand here, so its folder has to be made first.
    fs::create_directories(KonfigFolder());
    // The profil element is never closed, so this is not well-formed XML and cannot be loaded even
    // in part as a list.
    const std::string broken = "<profiles><profil id=\"A\"></profiles>";
    // The stream is a temporary that is destroyed at the end of the statement. The text is
    // therefore on disk before the dialog and the window are opened.
    std::ofstream(ProfileFile()) << broken;
    TdlgProfile& d = OpenBoth();
    // Unlike a missing file, one that cannot be read is an error.
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text.rfind("Fehler beim Laden der Profile:\n" + ProfileFile(), 0), 0u)
        << boxes_.shown[0].text;
    boxes_.shown.clear();

    // Closing without profiles writes nothing; the broken file stays as it is.
    PressProfile([&](TdlgProfile& d) { d.bbt_Cancel.clicked(); });
    EXPECT_EQ(ReadFile(ProfileFile()), broken);
    EXPECT_TRUE(boxes_.shown.empty());

    PressProfile([&](TdlgProfile& d) {
        d.bbt_profNeu.clicked();
        Fill(d, "Neu", dir_ / "l", dir_ / "r", ".*");
        d.bbt_profSave.clicked();
        d.bbt_Back.clicked();
    });
    // The first closing that has something to write moves the unreadable file aside before the new
    // one takes its name.
    EXPECT_EQ(ReadFile(ProfileFile() + ".bak"), broken);
    EXPECT_NE(ReadFile(ProfileFile()).find("<profil id=\"Neu\">"), std::string::npos);

    // Later closings write the new file only.
    PressProfile([&](TdlgProfile& d) {
        d.bbt_profNeu.clicked();
        Fill(d, "Zwei", dir_ / "l", dir_ / "r", ".*");
        d.bbt_profSave.clicked();
        d.bbt_Cancel.clicked();
    });
    // If the old file were set aside on every save, the copy would now hold the list with Neu, and
    // the original content would be lost.
    EXPECT_EQ(ReadFile(ProfileFile() + ".bak"), broken);
    EXPECT_NE(ReadFile(ProfileFile()).find("<profil id=\"Zwei\">"), std::string::npos);
    (void)d;
}

TEST_F(ProfileDialog, TheFolderButtonsStartAtTheFieldAndTakeTheChosenFolder)
{
    WriteProfiles({{"P", "/links", "/rechts"}});
    TdlgProfile& d = OpenBoth();
    std::vector<std::string> starts;
    bool confirm = true;
    d.ChooseFolder = [&](const std::string& start, std::string& chosen) {
        starts.push_back(start);
        // The folder is filled in even when the choice is not confirmed. The right field must then
        // keep /rechts, so the handler has to go by the return value and not by the text.
        chosen = "/gewählt";
        return confirm;
    };
    d.FormShow();
    d.bbt_suchLinksClick();
    EXPECT_EQ(d.edi_DirLinks.get_text(), "/gewählt");
    confirm = false;
    d.bbt_suchRechtsClick();
    EXPECT_EQ(d.edi_DirRechts.get_text(), "/rechts");
    EXPECT_EQ(starts, (std::vector<std::string>{"/links", "/rechts"}));
}

TEST_F(ProfileDialog, LayoutHintsAndTabOrder)
{
    TdlgProfile& d = OpenBoth();
    EXPECT_EQ(d.grb_profAuswahl.get_label(), "Profil erstellen, bearbeiten oder löschen");
    EXPECT_EQ(d.grb_profAktuell.get_label(), "aktuelles Profil");
    // Until FormShow has run, the label shows its pattern; the number of profiles is put in on
    // showing.
    EXPECT_EQ(d.lab_AnzProfile.get_text(), "%s Profile");
    EXPECT_EQ(d.Label1.get_text(), "linker Ordner");
    EXPECT_EQ(d.Label2.get_text(), "rechter Ordner");
    EXPECT_EQ(d.Label3.get_text(), "RegEx für Datei-Suche");
    EXPECT_EQ(d.bbt_profNeu.Caption(), "Neues Profil");
    EXPECT_EQ(d.bbt_Bearbeiten.Caption(), "Bearbeiten");
    EXPECT_EQ(d.bbt_Loeschen.Caption(), "Löschen");
    EXPECT_EQ(d.bbt_profSave.Caption(), "Speichern");
    EXPECT_TRUE(d.bbt_Back.get_use_stock());
    EXPECT_EQ(d.bbt_Back.get_label(), "gtk-ok");
    EXPECT_EQ(d.bbt_Cancel.get_label(), "gtk-cancel");
    EXPECT_TRUE(d.bbt_Back.has_default());

    struct Hint {
        Gtk::Widget& widget;
        const char* text;
        // The text a widget holds and whether it is displayed are separate settings. The button
        // for editing has a text but its tooltip is switched off.
        bool shown;
    };
    for (const Hint& h : {Hint{d.cmb_profAuswahl, "Profil auswählen", true},
                          Hint{d.bbt_profSave, "... dieses Profils", true},
                          Hint{d.bbt_profNeu, "... anlegen", true},
                          Hint{d.bbt_Bearbeiten, "... dieses Profils", false},
                          Hint{d.bbt_Loeschen, "... dieses Profils", true},
                          Hint{d.bbt_suchLinks, "den linken Ordner einstellen", true},
                          Hint{d.bbt_suchRechts, "den rechten Ordner einstellen", true}}) {
        EXPECT_EQ(h.widget.get_tooltip_text(), h.text);
        EXPECT_EQ(h.widget.get_has_tooltip(), h.shown) << h.text;
    }

    // The order in which Tab goes through the group, which starts at the save button and not at
    // the name field. The same widgets are used below for the check of the layout.
    const std::vector<Gtk::Widget*> chain{&d.bbt_profSave, &d.edi_profName, &d.bbt_profNeu,
        &d.bbt_Bearbeiten, &d.bbt_Loeschen, &d.edi_DirLinks, &d.bbt_suchLinks, &d.edi_DirRechts,
        &d.bbt_suchRechts, &d.edi_RegEx, &d.AutoBackup.cmb_Schedule};
    EXPECT_EQ(std::vector<Gtk::Widget*>(d.lay_profAktuell.get_focus_chain()), chain);
    EXPECT_EQ(std::vector<Gtk::Widget*>(d.lay_Form.get_focus_chain()),
              (std::vector<Gtk::Widget*>{&d.pan_BotBut, &d.grb_profAuswahl, &d.grb_profAktuell}));

    // Everything that is drawn fits into the dialog.
    d.FormShow();
    d.show();
    ASSERT_TRUE(WaitFor([&] { return d.get_mapped(); }));
    // Sizes and positions are valid only after the pending layout work has been done, so the
    // events are handled before anything is measured.
    Flush();
    const Gtk::Allocation all = d.lay_Form.get_allocation();
    for (Gtk::Widget* w : chain) {
        const Gtk::Allocation a = w->get_allocation();
        int x = 0, y = 0;
        // The position is relative to the parent otherwise; converted to the form, left edge plus
        // width and top edge plus height can be compared with the size of the whole.
        ASSERT_TRUE(w->translate_coordinates(d.lay_Form, 0, 0, x, y));
        EXPECT_GE(x, 0);
        EXPECT_GE(y, 0);
        EXPECT_LE(x + a.get_width(), all.get_width());
        EXPECT_LE(y + a.get_height(), all.get_height());
    }
    d.hide();
}

TEST_F(ProfileDialog, TheFolderChooserPicksFoldersAndStartsInTheFieldsFolder)
{
    const std::string start = dir_.Dir("start/hier");
    TdlgProfile& d = OpenBoth();
    struct Case {
        std::string start;
        bool confirm;
    };
    for (const Case& c : {Case{start, true}, Case{start, false}, Case{dir_ / "fehlt", true}}) {
        SCOPED_TRACE(c.start);
        // Starts with another action than the one expected, so the check fails if no chooser was
        // ever seen.
        Gtk::FileChooserAction seenAction = Gtk::FILE_CHOOSER_ACTION_OPEN;
        int ticks = 0;
        sigc::connection timer = Glib::signal_timeout().connect([&] {
            for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
                auto* chooser = dynamic_cast<Gtk::FileChooserDialog*>(w);
                // Shown, and given the time to read its folder.
                if (!chooser || !chooser->get_visible() || ++ticks < 10)
                    continue;
                seenAction = static_cast<Gtk::FileChooser*>(chooser)->get_action();
                // Without a folder to take, the chooser stays open on OK; then it is cancelled.
                chooser->response(c.confirm && ticks < 20 ? Gtk::RESPONSE_OK : Gtk::RESPONSE_CANCEL);
            }
            return true;
        }, 20);
        std::string chosen = "vorher";
        const bool ok = RunFolderChooser(d, c.start, chosen);
        timer.disconnect();
        EXPECT_EQ(seenAction, Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER);
        if (c.start == start) {
            // Confirming without picking a sub-folder takes the folder it started in.
            EXPECT_EQ(ok, c.confirm);
            EXPECT_EQ(chosen, c.confirm ? start : "vorher");
        } else {
            // For a start folder that does not exist, the test leaves open how the chooser ends.
            // It only requires that the missing folder is not returned as the choice.
            EXPECT_NE(chosen, c.start);
        }
    }
}

TEST_F(ProfileDialog, EveryWayOfClosingSavesAndOnlyOkOrEnterCountsAsOk)
{
    dir_.Dir("l");
    dir_.Dir("r");
    WriteProfiles({{"P", dir_ / "l", dir_ / "r"}});
    TdlgProfile& d = OpenBoth();
    struct Case {
        const char* name;
        std::function<void(TdlgProfile&)> close;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"OK", [](TdlgProfile& d) { d.bbt_Back.clicked(); }, true},
        {"Enter in a field",
         [](TdlgProfile& d) {
             // Saving has disabled the fields, and a disabled entry cannot take the focus or the
             // key. Creating again enables them; nothing is typed, so Enter adds no further
             // profile.
             d.bbt_profNeu.clicked(); // the fields take the focus again
             d.edi_RegEx.grab_focus();
             SendKey(d, GDK_Return);
         },
         true},
        {"Cancel", [](TdlgProfile& d) { d.bbt_Cancel.clicked(); }, false},
        {"Escape", [](TdlgProfile& d) { SendKey(d, GDK_Escape); }, false},
        {"close button", [](TdlgProfile& d) { SendClose(d); }, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window and the dialog live through all cases and the lists grow, so each round needs
        // a name of its own, Neu0 to Neu4. Otherwise a profile taken over by an earlier OK would
        // be found after a later Cancel.
        const std::string name = "Neu" + std::to_string(n++);
        PressProfile([&](TdlgProfile& d) {
            ASSERT_TRUE(WaitFor([&] { return d.get_mapped(); }));
            d.bbt_profNeu.clicked();
            Fill(d, name, dir_ / "l", dir_ / "r", ".*");
            d.bbt_profSave.clicked();
            c.close(d);
        });
        EXPECT_NE(ReadFile(ProfileFile()).find("<profil id=\"" + name + "\">"), std::string::npos);
        const std::vector<std::string> items = MainItems();
        // The file must contain the new name after every case, but the main list only after OK and
        // Enter.
        EXPECT_EQ(std::find(items.begin(), items.end(), name) != items.end(), c.ok);
    }
    EXPECT_TRUE(boxes_.shown.empty());
    (void)d;
}

TEST_F(ProfileDialog, WithoutAConfigurationFolderKeptProfilesAreReportedAndNothingIsWritten)
{
    TdlgProfile& d = OpenBoth();
    Profiles->SetProfilDatei(""); // as when the folder could not be made
    boxes_.shown.clear();
    d.FormShow();
    // Nothing has been changed yet, so closing has nothing to write and the missing path is not
    // reported. The message comes below, once there is a profile that would be lost.
    d.FormClose();
    EXPECT_TRUE(boxes_.shown.empty());

    boxes_.shown.clear();
    d.bbt_profNeuClick();
    Fill(d, "P", "/l", "/r", ".*");
    d.bbt_profSaveClick();
    d.FormClose();
    EXPECT_EQ(Texts(), std::vector<std::string>{
                           "Fehler beim Speichern der Profile:\nFehler beim Erzeugen des Config-Verzeichnisses."});
    // With an empty path, a temporary file named by appending .tmp to it would end up in the
    // working directory.
    EXPECT_FALSE(fs::exists(".tmp"));
    EXPECT_EQ(ProfileArray.size(), 1u); // kept for a later closing of this run
}

// "Automatisch sichern:" sets the schedule of the profile shown, offers "when connected" only
// for a right folder on a medium, and the units go with a rename and a deletion in the dialog.
TEST_F(ProfileDialog, TheScheduleOfTheShownProfileGoesWithItsRenameAndDeletion)
{
    ScratchMount medium(ScratchMount::Tmpfs, dir_ / "medium", 1024);
    if (!medium.Mounted())
        GTEST_SKIP() << medium.Error();
    dir_.Dir("l");
    dir_.Dir("r");
    // Made after mounting, so that the folder lies on the medium and not below the mount point,
    // where it would be hidden.
    dir_.Dir("medium/F");
    WriteProfiles({{"Fotos", dir_ / "l", dir_ / "medium/F"}, {"Lokal", dir_ / "l", dir_ / "r"}});
    RecordingUserManager manager;
    // The variable has to be set, since a string cannot be built from the null pointer that getenv
    // returns for a missing one.
    const std::string units = std::string(std::getenv("XDG_CONFIG_HOME")) + "/systemd/user/";
    TdlgProfile& d = OpenBoth();
    d.FormShow();
    ASSERT_EQ(d.edi_profName.get_text(), "Fotos");
    const auto offered = [&d] {
        std::vector<std::string> texts;
        for (const Gtk::TreeRow& row : d.AutoBackup.cmb_Schedule.get_model()->children()) {
            Glib::ustring text;
            row.get_value(0, text);
            texts.push_back(text);
        }
        return texts;
    };
    EXPECT_EQ(offered(), (std::vector<std::string>{"Aus", "Täglich", "Beim Anschließen des Mediums",
                                                   "Täglich und beim Anschließen"}));
    EXPECT_EQ(d.AutoBackup.lab_Schedule.get_text(), "Automatisch sichern:");
    ASSERT_TRUE(d.AutoBackup.Choose(Schedule::Both));
    EXPECT_TRUE(fs::exists(units + BackupTimerName("Fotos")));
    // The schedule stores the mount point of the medium, not the profile's right folder below it.
    EXPECT_EQ(ProfileSchedule(KonfigFolder(), "Fotos").Medium, medium.Point());
    EXPECT_EQ(manager.calls.back(), "enable " + BackupServiceName("Fotos"));

    // On the computer's own disk there is nothing to connect.
    d.cmb_profAuswahl.set_active(1);
    EXPECT_EQ(offered(), (std::vector<std::string>{"Aus", "Täglich"}));
    // A choice that is not on offer for this profile is refused with false, rather than replaced
    // by another one.
    EXPECT_FALSE(d.AutoBackup.Choose(Schedule::OnConnect));
    d.cmb_profAuswahl.set_active(0);
    EXPECT_EQ(d.AutoBackup.Chosen(), Schedule::Both);

    d.bbt_BearbeitenClick();
    d.edi_profName.set_text("Bilder");
    d.bbt_profSaveClick();
    // The rename takes the schedule along: the unit under the old name is gone, the one under the
    // new name exists, and the stored setting is still Both.
    EXPECT_FALSE(fs::exists(units + BackupServiceName("Fotos")));
    EXPECT_TRUE(fs::exists(units + BackupTimerName("Bilder")));
    EXPECT_EQ(ProfileSchedule(KonfigFolder(), "Bilder").When, Schedule::Both);
    EXPECT_EQ(d.AutoBackup.Chosen(), Schedule::Both);

    // A profile being made, or one just deleted, has nothing to set.
    d.bbt_profNeuClick();
    EXPECT_FALSE(d.AutoBackup.cmb_Schedule.is_sensitive());
    // The dialog is in the creating state here, yet deletion goes by the typed name. The profile,
    // its units and its stored schedule go together.
    d.edi_profName.set_text("Bilder");
    d.bbt_LoeschenClick();
    EXPECT_FALSE(fs::exists(units + BackupServiceName("Bilder")));
    EXPECT_EQ(ProfileSchedule(KonfigFolder(), "Bilder").When, Schedule::Off);
    EXPECT_FALSE(d.AutoBackup.cmb_Schedule.is_sensitive());

    // A user manager that refuses is named in the error box; the setting stays as written.
    ASSERT_TRUE(d.ShowProfil(0));
    ASSERT_EQ(d.edi_profName.get_text(), "Lokal");
    // From here on the recorder answers like a command that failed, with an exit code and its
    // output, and the output is expected in the message.
    manager.code = 1;
    manager.output = "Failed to connect to bus";
    boxes_.shown.clear();
    // Choose still succeeds: the refusal is reported in one box, but the setting has been written
    // and stays chosen.
    ASSERT_TRUE(d.AutoBackup.Choose(Schedule::Daily));
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_NE(boxes_.shown[0].text.find("systemctl --user daemon-reload: Failed to connect to bus"), std::string::npos)
        << boxes_.shown[0].text;
    EXPECT_EQ(d.AutoBackup.Chosen(), Schedule::Daily);
    manager.code = 0;
    ASSERT_TRUE(d.AutoBackup.Choose(Schedule::Off));
    // Switching off removes what the refused attempt had left as well. An empty folder also shows
    // that nothing remains under the names Fotos and Bilder.
    EXPECT_TRUE(fs::is_empty(units));
}

TEST_F(ProfileDialog, NeuesProfilPutsTheFocusInTheNameFieldSoThatTypingGoesThere)
{
    dir_.Dir("l");
    dir_.Dir("r");
    WriteProfiles({{"Mitte", dir_ / "l", dir_ / "r", ".*"}});
    OpenBoth();
    PressProfile([&](TdlgProfile& d) {
        // As by the keyboard: the button has the focus when it is pressed.
        d.bbt_profNeu.grab_focus();
        d.bbt_profNeu.clicked();
        EXPECT_TRUE(d.edi_profName.is_focus());
        d.response(Gtk::RESPONSE_CANCEL);
    });
}
