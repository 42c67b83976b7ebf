// The copy command as the user gives it: rows selected, "Kopieren", Yes; the progress dialog
// over the main window; the trees after the rescan.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <glibmm/main.h>

#include "ScratchMount.h"
#include "TreeFixture.h"
#include "fileops/CopyCheck.h"
#include "UiEvents.h"
#include "fileops/FileOpErrorText.h"
#include "fileops/dlgProgress.h"
#include "compare/DirDatColl.h"
#include "fileops/dlgVersions.h"
#include "platform/FileUtil.h"

using namespace treetest;

namespace {

class CopyFlow : public WindowTest {
protected:
    // Selects rows of the left tree as Ctrl-clicks would; the selection handlers count them.
    void SelectLeft(const std::vector<TddNode*>& rows)
    {
        for (TddNode* r : rows) {
            ASSERT_TRUE(r);
            window_->trv_Links.Select(r);
        }
        ASSERT_EQ(Options->anzDatLeft, static_cast<int>(rows.size()));
    }

    // "suchen" and "kopieren" on the left, `answer` to the check before the copy, which is
    // returned, and Yes to the command's question after it.
    RecordedBox CopyWhatSuchenFinds(TqelMain& w, int answer)
    {
        boxes_.shown.clear();
        w.bbt_FindLinks.clicked();
        EXPECT_EQ(Options->anzDatLeft, 2);
        boxes_.answers = {answer, mrYes};
        w.bbt_CopyLeftToRght.clicked();
        // No asks nothing more; Yes the command's question (and a copy short of room fails).
        if (answer == mrNo)
            EXPECT_EQ(boxes_.shown.size(), 1u);
        else
            EXPECT_GE(boxes_.shown.size(), 2u);
        return boxes_.shown.empty() ? RecordedBox{} : boxes_.shown[0];
    }
};


// The names in a side's folder, less the side's own versions folder, which holds the record
// of each copy run into it.
std::vector<std::string> SideNames(const std::string& folder)
{
    std::vector<std::string> names = FolderNames(folder);
    names.erase(std::remove(names.begin(), names.end(), ".kelvaron-versions"), names.end());
    return names;
}
} // namespace

TEST_F(CopyFlow, KopierenBringsTheSelectedFilesOverAndTheRescanShowsTheSidesEqual)
{
    dir_.File("left/newer.txt", "new", kNew);
    dir_.File("left/sub/deeper/only.txt", "only left", kNew);
    dir_.File("right/newer.txt", "old", kOld);
    TqelMain& w = OpenPair();

    TddNode* sub = Find(w.trv_Links, "sub");
    ASSERT_TRUE(sub);
    w.trv_Links.SetExpanded(sub, true);
    TddNode* deeper = Find(w.trv_Links, "deeper", sub);
    ASSERT_TRUE(deeper);
    w.trv_Links.SetExpanded(deeper, true);
    SelectLeft({Find(w.trv_Links, "newer.txt"), Find(w.trv_Links, "only.txt", deeper)});

    // The dialog as it appears: its caption and its place over the main window.
    TProgressDialog& dlg = TheProgressDialog();
    std::string caption;
    int left = -1, top = -1;
    sigc::connection shown = dlg.signal_show().connect([&] {
        caption = dlg.get_title();
        dlg.get_position(left, top);
    });

    boxes_.answers = {mrYes};
    w.mpuLFCopy.activate();
    shown.disconnect();

    ASSERT_EQ(boxes_.shown.size(), 1u);
    // The question gives the counts and bytes it is about to copy.
    EXPECT_EQ(boxes_.shown[0].text, "Alle selektierten Dateien von\nlinks nach rechts kopieren?\n\n"
                                    "2 Dateien kopieren (12 Bytes)");
    EXPECT_EQ(ReadFile(dir_ / "right/newer.txt"), "new");
    EXPECT_EQ(ReadFile(dir_ / "right/sub/deeper/only.txt"), "only left");

    EXPECT_EQ(caption, "Kelvaron — Fortschritt");
    int width = 0, height = 0;
    dlg.get_size(width, height);
    EXPECT_EQ(width, static_cast<int>(505 * DesignScale()));
    EXPECT_EQ(height, static_cast<int>(200 * DesignScale()));
    EXPECT_EQ(left, (Options->mwWidth - width) / 2 + Options->mwLeft);
    EXPECT_EQ(top, (Options->mwHeight - height) / 2 + Options->mwTop);
    EXPECT_FALSE(dlg.get_visible());
    EXPECT_TRUE(dlg.get_transient_for() == &w);

    // Equal files are not shown: after the rescan only the folder rows are left.
    EXPECT_EQ(Names(w.trv_Links), std::vector<std::string>{"sub"});
    EXPECT_EQ(Names(w.trv_Rchts), std::vector<std::string>{"sub"});
    EXPECT_EQ(w.trv_Links.SelectedCount(), 0);
    EXPECT_TRUE(w.pan_Oben.get_sensitive());
    EXPECT_FALSE(w.FileOpBusy);
}

TEST_F(CopyFlow, SuchenThenKopierenBringsTheBackupIntoStep)
{
    dir_.File("left/newer.txt", "new", kNew);
    dir_.File("left/same.txt", "same", kOld);
    dir_.File("left/a/b/missing.txt", "missing", kNew);
    dir_.File("right/newer.txt", "old", kOld);
    dir_.File("right/same.txt", "same", kOld);
    dir_.File("right/only-right.txt", "kept", kOld);
    TqelMain& w = OpenPair();

    w.bbt_FindLinks.clicked();
    EXPECT_EQ(Options->anzDatLeft, 2);
    EXPECT_TRUE(w.bbt_CopyLeftToRght.get_sensitive());

    boxes_.answers = {mrYes};
    w.bbt_CopyLeftToRght.clicked();
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_TRUE(boxes_.shown[0].question);
    EXPECT_EQ(ReadFile(dir_ / "right/newer.txt"), "new");
    EXPECT_EQ(ReadFile(dir_ / "right/a/b/missing.txt"), "missing");
    EXPECT_EQ(ReadFile(dir_ / "right/only-right.txt"), "kept");

    // After the rescan only what is on the right alone is left to show, and "suchen" finds
    // nothing more to copy.
    w.bbt_FindLinks.clicked();
    EXPECT_EQ(Options->anzDatLeft, 0);
    std::vector<std::string> shown;
    w.trv_Rchts.ForEach([&](TddNode* n) {
        if (n->ndItemTyp == TDatei)
            shown.emplace_back(n->Name());
    });
    EXPECT_EQ(shown, std::vector<std::string>{"only-right.txt"});
}

// A mirroring profile: the switch is kept with the profile, the left "suchen" also selects
// what only the right has, the moves are looked for before the question (Cancel there asks
// nothing and changes nothing), the question names the three counts, and "kopieren" copies,
// moves and retires the rest into the run's versions, a folder only the right has as a whole.
TEST_F(CopyFlow, AMirroringProfileRetiresWhatOnlyTheRightHas)
{
    dir_.File("left/new.txt", "new", kNew);
    dir_.File("left/same.txt", "same", kOld);
    dir_.File("right/same.txt", "same", kOld);
    dir_.File("right/gone.txt", "gone", kOld);
    dir_.File("right/old/a.txt", "a", kOld);
    // Moved on the left: renamed on the right instead of copied.
    const std::string video(70000, 'v');
    dir_.File("left/moved/video.bin", video, kOld);
    dir_.File("right/was/video.bin", video, kOld);
    struct stat was;
    ASSERT_EQ(stat((dir_ / "right/was/video.bin").c_str(), &was), 0);
    TqelMain& w = OpenPair();
    EXPECT_FALSE(w.cb_Mirror.get_active());
    w.cb_Mirror.set_active(true);
    EXPECT_EQ(ReadFile(KonfigFolder() + "Spiegeln.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Spiegeln>\n  <Profil Name=\"Paar\"/>\n</Spiegeln>\n");

    w.bbt_FindLinks.clicked();
    EXPECT_EQ(Options->anzDatLeft, 2);
    EXPECT_EQ(Options->anzDatRght, 3);
    // Each operation the progress dialog shows, with the boxes shown before it.
    TProgressDialog& dlg = TheProgressDialog();
    std::vector<std::string> shown;
    bool cancel = true;
    sigc::connection onShow = dlg.signal_show().connect([&] {
        shown.push_back(dlg.FunktionText() + " @" + std::to_string(boxes_.shown.size()));
        if (cancel)
            dlg.bbt_CancelClick();
    });
    const std::vector<std::string> before = SideNames(dir_ / "right");
    w.bbt_CopyLeftToRght.clicked();
    EXPECT_EQ(shown, std::vector<std::string>{"Verschobene Dateien suchen @0"});
    EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown.front().text;
    EXPECT_EQ(SideNames(dir_ / "right"), before);
    EXPECT_TRUE(w.pan_Oben.get_sensitive());

    cancel = false;
    shown.clear();
    boxes_.answers = {mrYes};
    w.bbt_CopyLeftToRght.clicked();
    onShow.disconnect();
    ASSERT_EQ(boxes_.shown.size(), 1u) << boxes_.shown.back().text;
    EXPECT_EQ(boxes_.shown[0].text, "Alle selektierten Dateien von\nlinks nach rechts kopieren?\n\n"
                                    "1 Datei kopieren (3 Bytes), 1 Datei auf dem Ziel verschieben statt "
                                    "kopieren, 2 Dateien ins Versionsarchiv verschieben");
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Verschobene Dateien suchen @0");
    EXPECT_EQ(shown[1], "Dateien auf dem Ziel verschieben @1");
    std::vector<std::string> right = SideNames(dir_ / "right");
    std::sort(right.begin(), right.end());
    EXPECT_EQ(right, (std::vector<std::string>{"moved", "new.txt", "same.txt"}));
    struct stat moved;
    ASSERT_EQ(stat((dir_ / "right/moved/video.bin").c_str(), &moved), 0);
    EXPECT_EQ(moved.st_ino, was.st_ino) << "renamed, not copied";
    EXPECT_NE(w.lab_Status.get_text().find("1 Datei auf dem Ziel verschoben statt kopiert."), std::string::npos)
        << w.lab_Status.get_text();
    const std::vector<std::string> runs = FolderNames(dir_ / "right/.kelvaron-versions");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(ReadFile(dir_ / ("right/.kelvaron-versions/" + runs[0] + "/gone.txt")), "gone");
    EXPECT_EQ(ReadFile(dir_ / ("right/.kelvaron-versions/" + runs[0] + "/old/a.txt")), "a");

    // Read anew, the profile still mirrors; nothing is left to find.
    window_.reset();
    TqelMain& again = Open();
    EXPECT_TRUE(again.cb_Mirror.get_active());
    again.bbt_FindLinks.clicked();
    EXPECT_EQ(Options->anzDatLeft, 0);
    EXPECT_EQ(Options->anzDatRght, 0);
}

// Without mirror a moved file is linked at its new place, the old one kept: the question names
// the move beside the copy and nothing to retire.
TEST_F(CopyFlow, WithoutMirrorTheQuestionNamesTheMovesAndTheyAreLinked)
{
    dir_.File("left/new.txt", "new", kNew);
    const std::string video(70000, 'v');
    dir_.File("left/moved/video.bin", video, kOld);
    dir_.File("right/was/video.bin", video, kOld);
    struct stat was;
    ASSERT_EQ(stat((dir_ / "right/was/video.bin").c_str(), &was), 0);
    TqelMain& w = OpenPair();
    ASSERT_FALSE(w.cb_Mirror.get_active());
    w.bbt_FindLinks.clicked();
    ASSERT_EQ(Options->anzDatLeft, 2);
    boxes_.answers = {mrYes};
    w.bbt_CopyLeftToRght.clicked();
    ASSERT_EQ(boxes_.shown.size(), 1u) << boxes_.shown.back().text;
    EXPECT_EQ(boxes_.shown[0].text, "Alle selektierten Dateien von\nlinks nach rechts kopieren?\n\n"
                                    "1 Datei kopieren (3 Bytes), 1 Datei auf dem Ziel verschieben statt "
                                    "kopieren");
    struct stat moved;
    ASSERT_EQ(stat((dir_ / "right/moved/video.bin").c_str(), &moved), 0);
    EXPECT_EQ(moved.st_ino, was.st_ino) << "linked, not copied";
    EXPECT_EQ(ReadFile(dir_ / "right/was/video.bin"), video);
    EXPECT_EQ(ReadFile(dir_ / "right/new.txt"), "new");
}

// A mirror whose source folder is empty retires nothing: the box says why and asks, No by
// default, and the backup stays as it was.
TEST_F(CopyFlow, AMirrorOfAnEmptySourceSaysWhyItRetiresNothing)
{
    dir_.Dir("left");
    dir_.File("right/only-here.txt", "kept", kOld);
    TqelMain& w = OpenPair();
    w.cb_Mirror.set_active(true);
    w.bbt_FindLinks.clicked();
    EXPECT_EQ(Options->anzDatRght, 1);
    boxes_.answers = {mrNo};
    w.bbt_CopyLeftToRght.clicked();
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].defaultAnswer, mrNo);
    EXPECT_NE(boxes_.shown[0].text.find("ist leer"), std::string::npos) << boxes_.shown[0].text;
    EXPECT_NE(boxes_.shown[0].text.find("Trotzdem kopieren?"), std::string::npos) << boxes_.shown[0].text;
    EXPECT_EQ(ReadFile(dir_ / "right/only-here.txt"), "kept");
}

TEST_F(CopyFlow, ARedRowStopsTheWholeCommandAndNoAnswerCopiesNothing)
{
    dir_.File("left/a-newer.txt", "new", kNew);
    dir_.File("left/b-older.txt", "old", kOld);
    dir_.File("right/a-newer.txt", "old", kOld);
    dir_.File("right/b-older.txt", "new", kNew);
    TqelMain& w = OpenPair();
    SelectLeft({Find(w.trv_Links, "a-newer.txt")});
    boxes_.answers = {mrNo};
    w.mpuCopyLeftToRghtClick();
    EXPECT_EQ(w.trv_Links.SelectedCount(), 1); // no rescan after No
    w.trv_Links.ClearSelection();

    // The refusal comes before any question: nothing to answer for a command that cannot run.
    SelectLeft({Find(w.trv_Links, "a-newer.txt"), Find(w.trv_Links, "b-older.txt")});
    boxes_.shown.clear();
    boxes_.answers = {mrYes};
    w.mpuCopyLeftToRghtClick();
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_FALSE(boxes_.shown[0].question);
    EXPECT_EQ(boxes_.shown[0].text,
              "Neuere Dateien mit älteren zu überschreiben\nist momentan nicht erlaubt:\nb-older.txt");
    EXPECT_EQ(ReadFile(dir_ / "right/a-newer.txt"), "old");
    EXPECT_EQ(w.trv_Links.SelectedCount(), 0); // rescanned
    EXPECT_FALSE(TheProgressDialog().get_visible());

    boxes_.shown.clear();
    w.mpuCopyLeftToRghtClick();
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, "Keine Datei zu kopieren!");
}

// A newer file on the right that holds the left file's bytes is a copy whose time the medium
// lost: "kopieren" gives it the left file's time instead of refusing, and copies the rest. A
// red row with other bytes still refuses the whole command, and then nothing changes.
TEST_F(CopyFlow, ARedRowWithTheSourcesBytesGetsItsTimeBackUnlessAnotherRefusesTheCommand)
{
    dir_.File("left/a-newer.txt", "new", kNew);
    dir_.File("left/b-own.txt", "same bytes", kOld);
    dir_.File("left/c-older.txt", "old", kOld);
    dir_.File("right/a-newer.txt", "old", kOld);
    dir_.File("right/b-own.txt", "same bytes", kNew);
    dir_.File("right/c-older.txt", "new", kNew);
    const auto rightTime = [&](const std::string& name) {
        struct stat st;
        return stat((dir_ / ("right/" + name)).c_str(), &st) == 0 ? st.st_mtime : time_t(-1);
    };
    TqelMain& w = OpenPair();
    SelectLeft({Find(w.trv_Links, "a-newer.txt"), Find(w.trv_Links, "b-own.txt"), Find(w.trv_Links, "c-older.txt")});

    boxes_.answers = {mrYes};
    w.mpuCopyLeftToRghtClick();
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text,
              "Neuere Dateien mit älteren zu überschreiben\nist momentan nicht erlaubt:\nc-older.txt");
    EXPECT_EQ(ReadFile(dir_ / "right/a-newer.txt"), "old");
    EXPECT_EQ(rightTime("b-own.txt"), kNew);

    SelectLeft({Find(w.trv_Links, "a-newer.txt"), Find(w.trv_Links, "b-own.txt")});
    boxes_.shown.clear();
    // The own copy's time is set only after the question: No leaves it as it was.
    boxes_.answers = {mrNo};
    w.mpuCopyLeftToRghtClick();
    ASSERT_EQ(boxes_.shown.size(), 1u) << boxes_.shown.back().text; // only the question
    EXPECT_EQ(boxes_.shown[0].text, "Alle selektierten Dateien von\nlinks nach rechts kopieren?\n\n"
                                    "1 Datei kopieren (3 Bytes)");
    EXPECT_EQ(rightTime("b-own.txt"), kNew);
    boxes_.shown.clear();
    boxes_.answers = {mrYes};
    w.mpuCopyLeftToRghtClick();
    ASSERT_EQ(boxes_.shown.size(), 1u) << boxes_.shown.back().text; // only the question
    EXPECT_EQ(ReadFile(dir_ / "right/a-newer.txt"), "new");
    EXPECT_EQ(rightTime("b-own.txt"), kOld);
    EXPECT_EQ(Names(w.trv_Links), std::vector<std::string>{"c-older.txt"});
    const std::string status = w.lab_Status.get_text();
    EXPECT_NE(status.find("1 Datei war auf dem Ziel schon kopiert und bekam nur die Zeit der Quelle."),
              std::string::npos)
        << status;
    EXPECT_FALSE(TheProgressDialog().get_visible());
}

TEST_F(CopyFlow, ClosingTheWindowDuringACopyCancelsIgnoresOtherCommandsAndClosesAfterTheFile)
{
    for (const char* n : {"a.txt", "b.txt", "c.txt"})
        dir_.File(std::string("left/") + n, n, kNew);
    dir_.Dir("right");
    TqelMain& w = OpenPair();
    SelectLeft({Find(w.trv_Links, "a.txt"), Find(w.trv_Links, "b.txt"), Find(w.trv_Links, "c.txt")});
    const std::string settings = KonfigFolder() + "Kelvaron.xml";
    std::filesystem::remove(settings);

    // While the first file is shown: a second copy from the button and from the menu, then
    // the window's close button.
    bool busyWhileShown = false;
    Glib::signal_idle().connect_once([&] {
        busyWhileShown = w.FileOpBusy && !w.mpuLinksFiles.get_sensitive();
        boxes_.answers = {mrYes, mrYes};
        w.mpuCopyLeftToRghtClick();
        w.mpuRFCopy.activate();
        SendClose(w);
    });
    boxes_.answers = {mrYes};
    w.mpuLFCopy.activate();

    EXPECT_TRUE(busyWhileShown);
    EXPECT_EQ(boxes_.shown.size(), 1u); // only the first command's question
    EXPECT_EQ(SideNames(dir_ / "right"), std::vector<std::string>{"a.txt"});
    EXPECT_FALSE(w.get_visible());
    EXPECT_TRUE(std::filesystem::exists(settings));
    EXPECT_FALSE(w.FileOpBusy);
    EXPECT_FALSE(TheProgressDialog().get_visible());
}

TEST_F(CopyFlow, TheDialogTakesEachTextOnceAndEscapeCancels)
{
    TProgressDialog& dlg = TheProgressDialog();
    int changes = 0;
    sigc::connection c = dlg.lab_Quelle.property_label().signal_changed().connect([&] { ++changes; });
    dlg.SetQuellText("/x/eins");
    dlg.SetQuellText("/x/eins");
    dlg.SetQuellText("/x/zwei");
    c.disconnect();
    EXPECT_EQ(changes, 2);

    int left = 0, top = 0;
    TProgressDialog::Placement(100, 50, 500, 137, 505, 142, left, top);
    EXPECT_EQ(left, 98); // -5 div 2 = -2
    EXPECT_EQ(top, 48);
    TProgressDialog::Placement(100, 50, 510, 147, 505, 142, left, top);
    EXPECT_EQ(left, 102);
    EXPECT_EQ(top, 52);

    ProgressCancelled.Reset();
    TqelMain& w = Open();
    (void)w;
    dlg.StartOperation("Löschen von");
    ASSERT_TRUE(WaitFor([&] { return dlg.get_mapped(); }));
    EXPECT_EQ(dlg.lab_Funktion.get_text(), "Löschen von");
    SendKey(dlg, GDK_Escape);
    EXPECT_TRUE(ProgressCancelled.Requested());
    // Up, saying it stops, until the routine has ended.
    EXPECT_TRUE(dlg.get_visible());
    EXPECT_EQ(dlg.lab_Funktion.get_text(), "Abbruch – es wird auf den Datenträger geschrieben …");
    dlg.EndOperation();
    EXPECT_FALSE(dlg.get_visible());
}

namespace {

// Every file below root as "relative path=content", sorted.
std::vector<std::string> FilesBelow(const std::string& root)
{
    std::vector<std::string> out;
    // The record of each copy run (a file under the versions folder's name in its run folder)
    // is none of the files copied or kept.
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().filename() != ".kelvaron-versions")
            out.push_back(e.path().string().substr(root.size() + 1) + "=" + ReadFile(e.path()));
    std::sort(out.begin(), out.end());
    return out;
}

struct TypedRoots {
    const char* left;
    const char* right;
};

void PrintTo(const TypedRoots& r, std::ostream* os)
{
    *os << "x/L" << r.left << " and x/R" << r.right;
}

class CopyTypedRoots : public CopyFlow, public ::testing::WithParamInterface<TypedRoots> {};

} // namespace

// A folder typed with trailing "/" names the same files as without: "suchen", "kopieren", Yes
// on either side puts every file at its mirror path and nowhere else, and the profile file
// keeps the folders as typed.
TEST_P(CopyTypedRoots, EveryFileLandsAtItsMirrorPath)
{
    struct Given { const char* path; const char* content; time_t time; };
    for (const Given& f : {Given{"x/L/top.txt", "top", kNew}, Given{"x/L/sub/a.txt", "new a", kNew},
                           Given{"x/L/xa.txt", "only left", kNew}, Given{"x/L/sub/deep/d.txt", "deep", kNew},
                           Given{"x/R/a.txt", "unrelated backup", kOld}, Given{"x/R/sub/a.txt", "old a", kOld},
                           Given{"x/R/rb.txt", "only right", kNew}, Given{"x/R/sub/rc.txt", "right in sub", kNew}})
        dir_.File(f.path, f.content, f.time);
    WriteProfiles({{"Paar", dir_ / "x/L" + GetParam().left, dir_ / "x/R" + GetParam().right}});
    TqelMain& w = Open();
    EXPECT_EQ(Options->aktLinks(), dir_ / "x/L");
    EXPECT_EQ(Options->aktRechts(), dir_ / "x/R");

    w.bbt_FindLinks.clicked();
    EXPECT_EQ(Options->anzDatLeft, 4);
    boxes_.answers = {mrYes};
    w.bbt_CopyLeftToRght.clicked();
    w.bbt_FindRchts.clicked();
    EXPECT_EQ(Options->anzDatRght, 3);
    boxes_.answers = {mrYes};
    w.bbt_CopyRghtToLeft.clicked();
    ASSERT_EQ(boxes_.shown.size(), 2u) << boxes_.shown.back().text;

    // A misplaced copy (R/op.txt, R/ub/a.txt, R/a.txt overwritten) would show on both sides.
    const std::vector<std::string> both = {"a.txt=unrelated backup", "rb.txt=only right", "sub/a.txt=new a",
                                           "sub/deep/d.txt=deep", "sub/rc.txt=right in sub", "top.txt=top",
                                           "xa.txt=only left"};
    EXPECT_EQ(FilesBelow(dir_ / "x/L"), both);
    // The one file replaced is kept at its own mirror path among the versions.
    std::vector<std::string> right = FilesBelow(dir_ / "x/R");
    ASSERT_FALSE(right.empty());
    EXPECT_EQ(right.front().substr(0, 19), ".kelvaron-versions/");
    EXPECT_EQ(right.front().substr(right.front().size() - 16), "/sub/a.txt=old a");
    right.erase(right.begin());
    EXPECT_EQ(right, both);
    EXPECT_EQ(FilesBelow(dir_.path()).size(), 2 * both.size() + 1) << "nothing beside the two sides";
    const std::string profiles = ReadFile(KonfigFolder() + "qel_Profile.xml");
    EXPECT_NE(profiles.find("<pfadLinks>" + (dir_ / "x/L") + GetParam().left + "</pfadLinks>"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Roots, CopyTypedRoots,
                         ::testing::Values(TypedRoots{"", ""}, TypedRoots{"/", ""}, TypedRoots{"//", ""},
                                           TypedRoots{"", "/"}, TypedRoots{"", "//"}, TypedRoots{"/", "//"}));

TEST_F(CopyFlow, TooLittleRoomAsksWithNoAsDefaultAndNoCopiesNothing)
{
    ScratchMount stick(ScratchMount::Tmpfs, dir_ / "right", 1024);
    if (!stick.Mounted())
        GTEST_SKIP() << stick.Error();
    dir_.File("left/a.bin", std::string(700 * 1024, 'a'), kNew);
    dir_.File("left/b.bin", std::string(700 * 1024, 'b'), kNew);
    TqelMain& w = OpenPair();

    const RecordedBox box = CopyWhatSuchenFinds(w, mrNo);
    EXPECT_TRUE(box.question);
    EXPECT_EQ(box.defaultAnswer, mrNo);
    EXPECT_EQ(box.text, "Nicht genug freier Speicherplatz auf\n" + stick.Point() +
                            "\nBenötigt: 2 MB, frei: 1 MB\n\nTrotzdem kopieren?");
    EXPECT_TRUE(FolderNames(stick.Point()).empty());

    // Yes copies anyway, as far as the room goes.
    CopyWhatSuchenFinds(w, mrYes);
    EXPECT_EQ(ReadFile(stick.Point() + "/a.bin"), std::string(700 * 1024, 'a'));
    EXPECT_EQ(SideNames(stick.Point()), std::vector<std::string>{"a.bin"});
}

TEST_F(CopyFlow, FilesTheStickCannotTakeAreListedAndYesCopiesTheOthers)
{
    ScratchMount stick(ScratchMount::Exfat, dir_ / "right", 8 * 1024);
    if (!stick.Mounted())
        GTEST_SKIP() << stick.Error();
    dir_.File("left/gut.txt", "gut", kNew);
    dir_.File("left/zeit 12:30.txt", "doppelpunkt", kNew);
    TqelMain& w = OpenPair();

    const RecordedBox box = CopyWhatSuchenFinds(w, mrNo);
    EXPECT_EQ(box.defaultAnswer, mrNo);
    EXPECT_EQ(box.text, "Diese Dateien kann das Ziel nicht aufnehmen:\nzeit 12:30.txt (Name nicht erlaubt)\n\n"
                        "Die übrigen Dateien kopieren?");
    EXPECT_TRUE(FolderNames(stick.Point()).empty());

    // Yes, the files not left out from now on (the check box cleared): the command's question
    // counts only what is copied.
    boxes_.choices = {false};
    CopyWhatSuchenFinds(w, mrYes);
    ASSERT_EQ(boxes_.shown.size(), 2u);
    EXPECT_EQ(boxes_.shown[1].text, "Alle selektierten Dateien von\nlinks nach rechts kopieren?\n\n"
                                    "1 Datei kopieren (3 Bytes)");
    EXPECT_EQ(SideNames(stick.Point()), std::vector<std::string>{"gut.txt"});
    EXPECT_EQ(ReadFile(stick.Point() + "/gut.txt"), "gut");

    // With no other file left, the list is told and only whether to leave it out is asked.
    boxes_.shown.clear();
    w.bbt_FindLinks.clicked();
    boxes_.answers = {mrNo};
    w.bbt_CopyLeftToRght.clicked();
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, "Diese Dateien kann das Ziel nicht aufnehmen:\nzeit 12:30.txt (Name nicht erlaubt)"
                                    "\n\nDiese Dateien künftig auslassen, ohne zu fragen?");
    EXPECT_EQ(SideNames(stick.Point()), std::vector<std::string>{"gut.txt"});
}

TEST_F(CopyFlow, AFailedListSaysWhatWhereWhyAndHowFarInOneBox)
{
    for (const char* n : {"a.txt", "b.txt", "c.txt"})
        dir_.File(std::string("left/") + n, n, kNew);
    dir_.Dir("right");
    TqelMain& w = OpenPair();
    // The window's own wording of a list that stopped part way, for either kind of list.
    const struct {
        FileOpKind kind;
        const char* heading;
        const char* count;
        const char* status; // how the status line begins
    } cases[] = {
        {FileOpKind::Copy, "Fehler beim Kopieren von", "2 von 5 Dateien kopiert; die übrigen 3 nicht.",
         "2 von 5 Dateien kopiert, 0 Bytes, "},
        {FileOpKind::Delete, "Fehler beim Löschen von", "2 von 5 Dateien gelöscht; die übrigen 3 nicht.",
         "2 von 5 Dateien in den Papierkorb verschoben"},
    };
    for (const auto& c : cases) {
        boxes_.shown.clear();
        boxes_.answers = {mrYes};
        w.RunFileCommand(c.kind, "", [] { return std::string("Sicher?"); }, [&]() -> std::string {
            FileOpError e(c.heading, "/medium/c.txt", "Auf dem Gerät ist kein Speicherplatz mehr verfügbar");
            e.Done = 2;
            e.Total = 5;
            throw e;
        });
        EXPECT_EQ(w.lab_Status.get_text().rfind(c.status, 0), 0u) << w.lab_Status.get_text();
        ASSERT_EQ(boxes_.shown.size(), 2u);
        EXPECT_FALSE(boxes_.shown[1].question);
        EXPECT_EQ(boxes_.shown[1].text, std::string(c.heading) + "\n/medium/c.txt\n"
                                            "Auf dem Gerät ist kein Speicherplatz mehr verfügbar\n" + c.count);
        EXPECT_FALSE(w.FileOpBusy);
    }

    // A real copy whose second source went away after the list was built: the others are
    // copied, and one box names it below the side's folder, with its reason and the counts.
    SelectLeft({Find(w.trv_Links, "a.txt"), Find(w.trv_Links, "b.txt"), Find(w.trv_Links, "c.txt")});
    std::filesystem::remove(dir_ / "left/b.txt");
    boxes_.shown.clear();
    boxes_.answers = {mrYes};
    w.mpuCopyLeftToRghtClick();
    ASSERT_EQ(boxes_.shown.size(), 2u);
    const std::string& text = boxes_.shown[1].text;
    EXPECT_EQ(text, "Diese Dateien wurden nicht kopiert:\nb.txt: " + std::string(std::strerror(ENOENT)) +
                        "\n2 von 3 Dateien kopiert; die übrigen 1 nicht.");
    std::vector<std::string> copied = SideNames(dir_ / "right");
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied, (std::vector<std::string>{"a.txt", "c.txt"}));
    EXPECT_FALSE(TheProgressDialog().get_visible());
}

TEST_F(CopyFlow, ReplacingMostFilesOfAFolderAsksWithNoAsDefaultAndNoCopiesNothing)
{
    for (int i = 0; i < 40; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        dir_.File("right/" + name, "good", kOld);
        dir_.File("left/" + name, i < 30 ? "encrypted" : "good", i < 30 ? kNew : kOld);
    }
    TqelMain& w = OpenPair();
    Options->AllowHidden = true;
    boxes_.shown.clear();
    w.bbt_FindLinks.clicked();
    ASSERT_EQ(Options->anzDatLeft, 30);
    boxes_.answers = {mrNo};
    w.bbt_CopyLeftToRght.clicked();
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_TRUE(boxes_.shown[0].question);
    EXPECT_EQ(boxes_.shown[0].defaultAnswer, mrNo);
    EXPECT_EQ(boxes_.shown[0].text,
              "Diese Kopie ersetzt 30 von 40 Dateien in den Zielordnern.\n"
              "Das ist ungewöhnlich, etwa nach Schadsoftware oder bei einem falschen Datum am Computer.\n"
              "Die alten Dateien werden in " + (dir_ / "right/.kelvaron-versions") + " aufbewahrt.\n\n"
              "Trotzdem kopieren?");
    EXPECT_EQ(ReadFile(dir_ / "right/f0.txt"), "good");
    EXPECT_NE(access((dir_ / "right/.kelvaron-versions").c_str(), F_OK), 0);

    // Yes copies, and the old files are among the versions.
    w.bbt_FindLinks.clicked();
    boxes_.shown.clear();
    boxes_.answers = {mrYes, mrYes};
    w.bbt_CopyLeftToRght.clicked();
    EXPECT_EQ(ReadFile(dir_ / "right/f0.txt"), "encrypted");
    std::vector<std::string> runs = FolderNames(dir_ / "right/.kelvaron-versions");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(ReadFile(dir_ / "right/.kelvaron-versions/" + runs[0] + "/f0.txt"), "good");
    // The versions folder shows in no tree, hidden files shown.
    EXPECT_FALSE(Find(w.trv_Rchts, ".kelvaron-versions"));
}

TEST_F(CopyFlow, FruehereVersionenPutsTheBackupsVersionBackOnTheComputerAndSetsAsideWhatItReplaces)
{
    dir_.File("left/doc.txt", "damaged", kNew);
    dir_.File("right/doc.txt", "good", kOld);
    TqelMain& w = OpenPair();
    w.bbt_FindLinks.clicked();
    boxes_.answers = {mrYes};
    w.bbt_CopyLeftToRght.clicked();
    ASSERT_EQ(ReadFile(dir_ / "right/doc.txt"), "damaged");
    // The file differs again, so it has a row.
    dir_.File("left/doc.txt", "worse", kNew + 60);
    w.bbt_RefreshClick();
    Flush();
    ASSERT_EQ(Names(w.trv_Rchts), std::vector<std::string>{"doc.txt"});

    // Right click on the file: its right side keeps a version, its left side none.
    const auto rightClick = [&](TTreeView& tree) {
        tree.RightClick(5, tree.RowTop(Find(tree, "doc.txt")) + 2);
        Flush();
        Gtk::Menu* menu = tree.PopupMenu;
        if (menu)
            menu->popdown();
        Flush();
        return menu;
    };
    ASSERT_EQ(rightClick(w.trv_Links), &w.mpuLinksFiles);
    EXPECT_FALSE(w.mpuLFVersions.get_visible());
    ASSERT_EQ(rightClick(w.trv_Rchts), &w.mpuRchtsFiles);
    EXPECT_TRUE(w.mpuRFVersions.get_visible());
    EXPECT_EQ(w.mpuRFVersions.get_label(), "Frühere _Versionen …");

    std::vector<std::vector<std::string>> rows;
    std::string caption;
    sigc::connection idle = Glib::signal_idle().connect([&] {
        if (!dlgVersions || !dlgVersions->get_visible())
            return true;
        caption = dlgVersions->get_title();
        for (int i = 0; i < static_cast<int>(dlgVersions->trv_Versionen.get_model()->children().size()); ++i)
            rows.push_back(dlgVersions->RowTexts(i));
        dlgVersions->Choose(0);
        dlgVersions->bbt_Restore->clicked();
        return false;
    });
    boxes_.shown.clear();
    w.mpuRFVersions.activate();
    idle.disconnect();

    EXPECT_EQ(caption, "Kelvaron — Frühere Versionen");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], FormatDateText(LocalDateTime(kOld))); // the file's own time
    EXPECT_EQ(rows[0][2], "4");
    EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown[0].text;
    // The version comes back on the computer's side with its time; the backup keeps its copy.
    EXPECT_EQ(ReadFile(dir_ / "left/doc.txt"), "good");
    struct stat st {};
    ASSERT_EQ(stat((dir_ / "left/doc.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, kOld);
    EXPECT_EQ(ReadFile(dir_ / "right/doc.txt"), "damaged");
    EXPECT_EQ(FolderNames(dir_ / "right/.kelvaron-versions").size(), 1u);
    // The computer's file it replaced is set aside there, in a run of that side's own.
    const std::vector<std::string> runs = FolderNames(dir_ / "left/.kelvaron-versions");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(ReadFile(dir_ / "left/.kelvaron-versions/" + runs[0] + "/doc.txt"), "worse");
    EXPECT_EQ(w.lab_Status.get_text().rfind("1 Datei wiederhergestellt, ", 0), 0u) << w.lab_Status.get_text();
    // Both sides were read anew: the left side's file is the older one now.
    TddNode* row = Find(w.trv_Links, "doc.txt");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->ndFarbcode, TRot);
    EXPECT_FALSE(w.FileOpBusy);
}

TEST_F(CopyFlow, AfterACopyTheOpenFoldersReopenAndTheRowUnderThePointerStaysPut)
{
    // Thirty folders with a newer file each; f10 also holds a folder with one.
    for (int i = 0; i < 30; ++i) {
        const std::string f = "f" + std::to_string(10 + i);
        dir_.File("left/" + f + "/a.txt", "new", kNew);
        dir_.File("right/" + f + "/a.txt", "old", kOld);
        dir_.File("left/" + f + "/b.txt", "new", kNew);
        dir_.File("right/" + f + "/b.txt", "old", kOld);
    }
    dir_.File("left/f10/sub/c.txt", "new", kNew);
    TqelMain& w = OpenPair();
    TTreeView& tree = w.trv_Links;

    TddNode* f10 = Find(tree, "f10");
    tree.SetExpanded(f10, true);
    tree.SetExpanded(Find(tree, "sub", f10), true);
    tree.SetExpanded(Find(tree, "f12"), true);
    tree.SetExpanded(Find(tree, "f30"), true);
    Flush();
    tree.SetOffsetY(3 * tree.RowHeight());
    w.trv_Rchts.SetOffsetY(3 * tree.RowHeight());
    Flush();

    // The pointer rests on the row of f13, below the file that goes away.
    const int top = tree.RowTop(Find(tree, "f13"));
    GdkRectangle visible{};
    gtk_tree_view_get_visible_rect(tree.gobj(), &visible);
    ASSERT_GT(top, 0);
    ASSERT_LT(top + tree.RowHeight(), visible.height);
    int ox = 0, oy = 0;
    tree.get_bin_window()->get_origin(ox, oy);
    gdk_display_warp_pointer(gdk_display_get_default(), gdk_screen_get_default(), ox + 20, oy + top + 5);
    gdk_display_sync(gdk_display_get_default());

    SelectLeft({Find(tree, "a.txt", Find(tree, "f12"))});
    boxes_.answers = {mrYes};
    w.mpuLFCopy.activate();
    ASSERT_EQ(ReadFile(dir_ / "right/f12/a.txt"), "new");
    Flush();

    // The same folders are open on both sides, read anew (a.txt of f12 is gone).
    for (const char* path : {"f10", "f10/sub", "f12", "f30"}) {
        SCOPED_TRACE(path);
        const std::string p = path;
        const size_t slash = p.find('/');
        TddNode* row = slash == std::string::npos ? Find(tree, p) : Find(tree, p.substr(slash + 1), Find(tree, p.substr(0, slash)));
        ASSERT_TRUE(row);
        EXPECT_TRUE(tree.Expanded(row));
        EXPECT_TRUE(w.trv_Rchts.Expanded(row->ndPartner));
    }
    EXPECT_EQ(Names(tree, Find(tree, "f12")), std::vector<std::string>{"b.txt"});
    EXPECT_FALSE(tree.Expanded(Find(tree, "f11")));
    // The row under the pointer has not moved, and both trees stand at the same offset.
    EXPECT_EQ(tree.RowTop(Find(tree, "f13")), top);
    EXPECT_EQ(tree.OffsetY(), w.trv_Rchts.OffsetY());
    EXPECT_EQ(tree.OffsetY(), 2 * tree.RowHeight());
}
