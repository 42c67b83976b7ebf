// Profile activation in the main window: the profile file at the first showing, the profile
// list and its label, the folder checks with their messages, a failed activation keeping the
// previous profile, a stale stored index, and the refresh command.
#include <gtest/gtest.h>

#include <unistd.h>

#include "TreeFixture.h"
#include "profiles/ProfilClass.h"

using namespace treetest;

namespace {

// Opens the main window on folders and profiles written beforehand and checks that three views of
// the current profile agree: the widgets, the values in Options and the message boxes recorded in
// boxes_. Open already activates a profile, so the files and any stored index must exist before it
// is called. After that a test changes the profile through the selection list, through
// ActivateProfil or by a refresh, and looks at the results straight away. Boxes pile up in
// boxes_.shown, so a test with several steps clears them in between.
class Activation : public WindowTest {
protected:
    std::vector<std::string> Texts() const
    {
        // Giving the texts as one list lets a single comparison check their wording, number and
        // order.
        std::vector<std::string> texts;
        for (const RecordedBox& b : boxes_.shown)
            texts.push_back(b.text);
        return texts;
    }
};

} // namespace

TEST_F(Activation, FirstStartWithoutAProfileFileReportsNothingAndScansNothing)
{
    TqelMain& w = Open();
    EXPECT_TRUE(boxes_.shown.empty());
    // -1 is the toolkit's number for no chosen row, and Options uses the same value for no
    // profile.
    EXPECT_EQ(w.cmb_SelectProfil.get_active_row_number(), -1);
    EXPECT_EQ(Options->aktProfil(), -1);
    // A missing profile file counts as loaded with no profiles in it, not as a failure.
    EXPECT_TRUE(Profiles->ProfilIsLoaded());
    EXPECT_EQ(w.trv_Links.RowCount(), 0u);
    EXPECT_EQ(w.grb_LinkeSeite.get_label(), "Linke Seite");
    EXPECT_EQ(w.lab_Profile.get_text(), "0 Profile");
}

TEST_F(Activation, TheStoredProfileIsShownWithItsFoldersFilterAndCount)
{
    dir_.File("l1/x.txt", "x", kOld);
    dir_.Dir("r1");
    dir_.Dir("l2");
    dir_.Dir("r2");
    // Written out of order on purpose: the window lists profiles by name, so row 0 is Alpha, and
    // the stored index counts in that order and not in the file's.
    WriteProfiles({{"Beta", dir_ / "l2", dir_ / "r2", "\\.doc$"},
                   {"Alpha", dir_ / "l1", dir_ / "r1"},
                   {"Gamma", dir_ / "l2", dir_ / "r2"}});
    WriteStoredProfileIndex(0);
    TqelMain& w = Open();
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_EQ(w.lab_Profile.get_text(), "3 Profile");
    EXPECT_EQ(w.cmb_SelectProfil.get_active_row_number(), 0);
    EXPECT_EQ(w.cmb_SelectProfil.get_active_text(), "Alpha");
    EXPECT_EQ(Options->aktProfil(), 0);
    EXPECT_EQ(Options->aktLinks(), dir_ / "l1");
    EXPECT_EQ(Options->aktRechts(), dir_ / "r1");
    // Alpha was written without a filter and gets ".*", which lets every file name through.
    EXPECT_EQ(Options->aktFilter(), ".*");
    EXPECT_EQ(w.grb_LinkeSeite.get_label(), dir_ / "l1");
    EXPECT_EQ(w.grb_RechteSeite.get_label(), dir_ / "r1");
    EXPECT_EQ(w.edi_DatFilt.get_text(), ".*");
    EXPECT_EQ(Names(w.trv_Links), (std::vector<std::string>{"x.txt"}));
    // "-" marks the empty row that keeps both trees level: x.txt is on the left alone, so the
    // right tree has a placeholder beside it.
    EXPECT_EQ(Names(w.trv_Rchts), (std::vector<std::string>{"-"}));

    // Setting the active row emits the same change signal as a choice by hand, so the activation
    // has run when this call returns.
    w.cmb_SelectProfil.set_active(1); // the user picks Beta
    EXPECT_EQ(Options->aktProfil(), 1);
    EXPECT_EQ(Options->aktFilter(), "\\.doc$");
    EXPECT_EQ(w.edi_DatFilt.get_text(), "\\.doc$");
    // The folders of Beta are empty, so a row left here would be one of Alpha's.
    EXPECT_EQ(w.trv_Links.RowCount(), 0u);
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(Activation, OneProfileReadsOneProfil)
{
    dir_.Dir("l");
    dir_.Dir("r");
    WriteProfiles({{"Nur", dir_ / "l", dir_ / "r"}});
    TqelMain& w = Open();
    // One profile takes the singular, whereas none and several read "Profile".
    EXPECT_EQ(w.lab_Profile.get_text(), "1 Profil");
}

TEST_F(Activation, AMissingFolderIsReportedAndThePreviousProfileStays)
{
    dir_.File("good/l/kept.txt", "k", kOld);
    dir_.Dir("good/r");
    dir_.Dir("exists");
    const std::string kKernelFs =
        "liegt auf einem Dateisystem des Kernels (wie /proc, /sys oder /dev) und enthält keine Dateien zum Sichern:";
    // Two links, one to a real folder and one to a target that does not exist. symlink does not
    // check its target, so the broken one is made without an error.
    ASSERT_EQ(symlink((dir_ / "good/l").c_str(), (dir_ / "link").c_str()), 0);
    ASSERT_EQ(symlink((dir_ / "nowhere").c_str(), (dir_ / "broken").c_str()), 0);
    struct Case {
        // Starts with a letter in rising order, because the window sorts profiles by name. With "A
        // good" first, case i is then found in row i + 1.
        const char* name;
        std::string left, right;
        std::string message; // empty: accepted
    };
    // With both folders missing the left one alone is reported, and an empty path leaves the
    // message ending at its line break. The accepted case has to stay last: it becomes the current
    // profile, and the checks for refused cases expect the good one to be current still.
    const std::vector<Case> cases = {
        // Where the folder above is missing as well, nothing is offered to be made.
        {"B right missing", dir_ / "exists", dir_ / "gone/deeper", "Der rechte Pfad existiert nicht:\n" + (dir_ / "gone/deeper")},
        {"C both missing", dir_ / "gone1", dir_ / "gone2", "Der linke Pfad existiert nicht:\n" + (dir_ / "gone1")},
        {"D left missing", dir_ / "gone", dir_ / "exists", "Der linke Pfad existiert nicht:\n" + (dir_ / "gone")},
        {"E left a file", dir_ / "good/l/kept.txt", dir_ / "exists", "Der linke Pfad existiert nicht:\n" + (dir_ / "good/l/kept.txt")},
        {"F left empty", "", dir_ / "exists", "Der linke Pfad existiert nicht:\n"},
        {"G broken link", dir_ / "broken", dir_ / "exists", "Der linke Pfad existiert nicht:\n" + (dir_ / "broken")},
        {"H left /proc", "/proc", dir_ / "exists", "Der linke Pfad " + kKernelFs + "\n/proc"},
        {"I right /dev", dir_ / "exists", "/dev", "Der rechte Pfad " + kKernelFs + "\n/dev"},
        {"J link to a folder", dir_ / "link", dir_ / "exists", ""},
    };
    std::vector<Profile> profiles = {{"A good", dir_ / "good/l", dir_ / "good/r"}};
    for (const Case& c : cases)
        profiles.push_back({c.name, c.left, c.right});
    WriteProfiles(profiles);
    TqelMain& w = Open();
    // The good profile is activated without a message, which gives the refused ones something to
    // fall back to.
    ASSERT_TRUE(boxes_.shown.empty());

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // Clears the boxes of the case before, so that the comparison below sees this case's
        // message alone.
        boxes_.shown.clear();
        w.cmb_SelectProfil.set_active(static_cast<int>(i + 1));
        if (c.message.empty()) {
            EXPECT_TRUE(boxes_.shown.empty());
            EXPECT_EQ(Options->aktProfil(), static_cast<int>(i + 1));
            // The link is followed: kept.txt from good/l appears under the link's path.
            EXPECT_EQ(Names(w.trv_Links), (std::vector<std::string>{"kept.txt"}));
            continue;
        }
        ASSERT_EQ(Texts(), std::vector<std::string>{c.message});
        // The expected side is taken from the message itself, so the stored side and the shown
        // text cannot disagree.
        EXPECT_EQ(Profiles->ErrPathSide(), c.message.find("rechte") != std::string::npos ? "rechte" : "linke");
        // The good profile is still the current one, everywhere.
        EXPECT_EQ(w.cmb_SelectProfil.get_active_row_number(), 0);
        // The list jumps back to row 0, and that return must not bring up a second message, which
        // the comparison above would have caught.
        EXPECT_EQ(Options->aktProfil(), 0);
        EXPECT_EQ(Options->aktLinks(), dir_ / "good/l");
        EXPECT_EQ(Options->aktRechts(), dir_ / "good/r");
        EXPECT_EQ(w.grb_LinkeSeite.get_label(), dir_ / "good/l");
        EXPECT_EQ(w.grb_RechteSeite.get_label(), dir_ / "good/r");
        EXPECT_EQ(Names(w.trv_Links), (std::vector<std::string>{"kept.txt"}));
        EXPECT_EQ(Names(w.trv_Rchts), (std::vector<std::string>{"-"}));
    }
}

TEST_F(Activation, AMissingRightFolderIsOfferedToBeMadeWhereItsParentIsThere)
{
    dir_.File("l/a.txt", "a", kOld);
    dir_.Dir("stick");
    const std::string right = dir_ / "stick/Sicherung";
    // The profile's path ends in a slash, while the question and the path kept in Options are
    // expected without it.
    WriteProfiles({{"Neu", dir_ / "l", right + "/"}});
    const std::string question = "Der rechte Ordner existiert nicht:\n" + right + "\n\nOrdner anlegen?";

    // No: nothing is made, and the window has no profile.
    TqelMain& w = Open();
    // No answer was prepared, and the box then counts as declined although its default button is
    // Yes.
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_TRUE(boxes_.shown[0].question);
    EXPECT_EQ(boxes_.shown[0].text, question);
    EXPECT_EQ(boxes_.shown[0].defaultAnswer, mrYes);
    EXPECT_FALSE(fs::exists(right));
    EXPECT_TRUE(w.trv_Links.Children(nullptr).empty());

    // Yes: the folder is made and the pair is shown.
    boxes_.shown.clear();
    boxes_.answers = {mrYes};
    // Activates the same row again directly, with the answer ready beforehand, and the return
    // value tells that it worked.
    EXPECT_TRUE(w.ActivateProfil(0));
    EXPECT_EQ(Texts(), std::vector<std::string>{question});
    EXPECT_TRUE(fs::is_directory(right));
    EXPECT_EQ(Options->aktRechts(), right);
    EXPECT_EQ(Names(w.trv_Links), std::vector<std::string>{"a.txt"});
}

TEST_F(Activation, AChangeClearsTheSelectionButKeepsTheCopyButtons)
{
    dir_.File("l/a.txt", "a", kNew);
    dir_.File("r/a.txt", "a", kOld);
    // The right folder of the second profile is missing but its parent exists, so choosing it
    // brings up the question to make the folder. Left unanswered, that activation fails.
    WriteProfiles({{"Eins", dir_ / "l", dir_ / "r"}, {"Zwei", dir_ / "l", dir_ / "gone"}});
    TqelMain& w = Open();
    w.trv_Links.Select(w.trv_Links.Children(nullptr)[0]);
    w.trv_Rchts.Select(w.trv_Rchts.Children(nullptr)[0]);
    // The counters are set by hand to values other than zero, so the zeros below must come from
    // the change of profile.
    Options->anzDatLeft = 1;
    Options->SetCountLeft(1);
    Options->anzDatRght = 1;
    w.EnableCopyButtons(true);

    w.cmb_SelectProfil.set_active(1);
    EXPECT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(w.trv_Links.SelectedCount(), 0);
    EXPECT_EQ(w.trv_Rchts.SelectedCount(), 0);
    EXPECT_EQ(Options->anzDatLeft, 0);
    EXPECT_EQ(Options->anzDatRght, 0);
    EXPECT_EQ(Options->CountLeft(), 0);
    // The selection is dropped even though the activation failed, but the buttons stay as they
    // were. Refresh behaves differently and switches them off.
    EXPECT_TRUE(w.bbt_CopyLeftToRght.is_sensitive());
    // The first profile's row is still shown, because the refused one did not replace the tree.
    EXPECT_EQ(w.trv_Links.RowCount(), 1u);
}

TEST_F(Activation, AScanErrorIsShownAndTheActivationGoesOn)
{
    dir_.File("l/sub/x.txt", "x", kOld);
    dir_.File("l/y.txt", "y", kOld);
    dir_.Dir("r");
    // "(" is not a valid regular expression, so the filter cannot be applied to any file name.
    WriteProfiles({{"Eins", dir_ / "l", dir_ / "r", "("}});
    TqelMain& w = Open();
    // The expression fails at the first file of each side; the right side has none.
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_NE(boxes_.shown[0].text.find('\n'), std::string::npos) << boxes_.shown[0].text;
    // The profile becomes current in spite of the error, with its labels and filter in place,
    // unlike a profile refused for a missing folder.
    EXPECT_EQ(Options->aktProfil(), 0);
    EXPECT_EQ(w.grb_LinkeSeite.get_label(), dir_ / "l");
    EXPECT_EQ(w.edi_DatFilt.get_text(), "(");
    // What was listed before the failing file is shown (the listing's order decides).
    EXPECT_LE(w.trv_Links.RowCount(), 1u);
    // Even a listing cut short must leave both trees with the same number of rows, as rows at the
    // same height belong together.
    EXPECT_EQ(w.trv_Links.RowCount(), w.trv_Rchts.RowCount());
}

TEST_F(Activation, AStaleStoredIndexChoosesNothingAndSaysNothing)
{
    dir_.File("l/a.txt", "a", kOld);
    dir_.Dir("r");
    WriteProfiles({{"Eins", dir_ / "l", dir_ / "r"}, {"Zwei", dir_ / "l", dir_ / "r"}});
    // Two profiles allow the indexes 0 and 1, so 5 points past the end, as after profiles were
    // deleted.
    WriteStoredProfileIndex(5);
    TqelMain& w = Open();
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_EQ(w.cmb_SelectProfil.get_active_row_number(), -1);
    // The stored number is kept as it is and not set back to -1, so code that uses aktProfil has
    // to check it against the list.
    EXPECT_EQ(Options->aktProfil(), 5);
    EXPECT_EQ(w.trv_Links.RowCount(), 0u);
    EXPECT_EQ(w.lab_Profile.get_text(), "2 Profile");

    // Refresh with it does nothing but its resets.
    w.bbt_RefreshClick();
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_EQ(w.trv_Links.RowCount(), 0u);
    // The label falls back to its general text because there is no folder to name.
    EXPECT_EQ(w.grb_LinkeSeite.get_label(), "Linke Seite");
}

TEST_F(Activation, RefreshReadsAgainAndResetsSelectionLabelsAndButtons)
{
    dir_.File("l/a.txt", "a", kNew);
    dir_.File("r/a.txt", "a", kOld);
    WriteProfiles({{"Eins", dir_ / "l", dir_ / "r"}});
    TqelMain& w = Open();
    w.trv_Links.Select(w.trv_Links.Children(nullptr)[0]);
    // These figures do not fit the single selected file on purpose: zeros afterwards prove a reset
    // and not a fresh count.
    Options->anzDatLeft = 3;
    Options->SetCountLeft(300);
    Options->anzDatRght = 2;
    Options->SetCountRght(200);
    w.ShowSelection(1);
    w.EnableCopyButtons(true);
    // Locks the panels as a running operation might leave them, so that the checks below show
    // refresh releasing them.
    w.EnablePanels(false);
    // Made after the window has read the folders, so it can appear in the tree only if refresh
    // reads them again.
    dir_.File("l/b.txt", "b", kOld);

    w.bbt_RefreshClick();
    EXPECT_EQ(Names(w.trv_Links), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(w.trv_Links.SelectedCount(), 0);
    EXPECT_EQ(Options->anzDatLeft, 0);
    EXPECT_EQ(Options->anzDatRght, 0);
    EXPECT_EQ(Options->CountLeft(), 0);
    EXPECT_EQ(Options->CountRght(), 0);
    EXPECT_EQ(w.lab_AnzLeft.get_text(), "Ausgewählt: 0 Dateien");
    EXPECT_EQ(w.lab_AnzRght.get_text(), "Ausgewählt: 0 Dateien");
    EXPECT_TRUE(w.pan_Oben.is_sensitive());
    EXPECT_TRUE(w.pan_Unten.is_sensitive());
    // Nothing is selected after a refresh, so there is nothing to copy in either direction.
    EXPECT_FALSE(w.bbt_CopyLeftToRght.is_sensitive());
    EXPECT_FALSE(w.bbt_CopyRghtToLeft.is_sensitive());
}

// A folder opened by hand is read with the settings of the moment: after a change of profile
// (here the same folders with another filter) and of the hidden switch, never with those the
// folder before it was read with.
TEST_F(Activation, AFolderOpenedAfterAProfileChangeShowsTheNewProfilesFiles)
{
    // The files are named after their side, so none has a partner and each gives a row with "-"
    // opposite. Two like folders are needed: d is opened before the hidden switch changes, e for
    // the first time after it.
    for (const char* side : {"l", "r"}) {
        const std::string s = side;
        for (const char* folder : {"/d/", "/e/"}) {
            dir_.File(s + folder + s + ".txt", s);
            dir_.File(s + folder + s + ".doc", s);
            dir_.File(s + folder + "." + s + ".txt", s);
        }
    }
    WriteProfiles({{"Eins", dir_ / "l", dir_ / "r"}, {"Zwei", dir_ / "l", dir_ / "r", "\\.txt$"}});
    TqelMain& w = Open();
    w.trv_Links.SetExpanded(Find(w.trv_Links, "d"), true);
    // Four rows, by name: l.doc, l.txt, r.doc and r.txt, the last two being placeholders on the
    // left. The names with a leading dot are left out.
    EXPECT_EQ(Names(w.trv_Links, Find(w.trv_Links, "d")), (std::vector<std::string>{"l.doc", "l.txt", "-", "-"}));

    w.cmb_SelectProfil.set_active(1);
    // Opened from the right this time, and the left tree is checked as well, so both sides must
    // have been read with the new filter. It drops the .doc files, which leaves l.txt and r.txt.
    w.trv_Rchts.SetExpanded(Find(w.trv_Rchts, "d"), true);
    EXPECT_EQ(Names(w.trv_Links, Find(w.trv_Links, "d")), (std::vector<std::string>{"l.txt", "-"}));
    EXPECT_EQ(Names(w.trv_Rchts, Find(w.trv_Rchts, "d")), (std::vector<std::string>{"-", "r.txt"}));

    w.cb_AllowHidden.set_active(true);
    w.trv_Links.SetExpanded(Find(w.trv_Links, "e"), true);
    // The hidden files join in, but the profile's filter still holds: .l.txt, .r.txt, l.txt and
    // r.txt make four rows, and no .doc file is among them.
    EXPECT_EQ(Names(w.trv_Links, Find(w.trv_Links, "e")), (std::vector<std::string>{".l.txt", "-", "l.txt", "-"}));
    EXPECT_EQ(Names(w.trv_Rchts, Find(w.trv_Rchts, "e")), (std::vector<std::string>{"-", ".r.txt", "-", "r.txt"}));
    EXPECT_TRUE(boxes_.shown.empty());
}
