// Getting files back as the user does: "Wiederherstellen …", a run and rows chosen in the
// restore dialog, where to, the question, the progress dialog, the end box, the trees read anew.
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include <glibmm/main.h>

#include "TreeFixture.h"
#include "compare/DirDatColl.h"
#include "fileops/dlgProgress.h"
#include "fileops/dlgRestore.h"
#include "fileops/RunTexts.h"
#include "platform/FileUtil.h"

using namespace treetest;

namespace {

class RestoreFlow : public WindowTest {
protected:
    static constexpr int kMore = 21;

    // Day 1: the documents backed up; day 2: each of the 22 in docs/ rewritten, enough for the
    // mass-change check, and a new one, backed up too (every question answered Yes). Returns the
    // window over the pair.
    TqelMain& TwoDaysBackedUp()
    {
        dir_.File("left/docs/a.txt", "a day 1", kOld);
        for (int i = 0; i < kMore; ++i)
            dir_.File("left/docs/f" + std::to_string(10 + i) + ".txt", "day 1", kOld);
        dir_.File("left/top.txt", "top", kOld);
        fs::create_directories(dir_ / "right");
        TqelMain& w = OpenPair();
        BackUp(w);
        dir_.File("left/docs/a.txt", "garbage a", kNew);
        for (int i = 0; i < kMore; ++i)
            dir_.File("left/docs/f" + std::to_string(10 + i) + ".txt", "garbage", kNew);
        dir_.File("left/docs/new.txt", "new on day 2", kNew);
        w.bbt_RefreshClick();
        Flush();
        BackUp(w);
        EXPECT_EQ(ReadFile(dir_ / "right/docs/a.txt"), "garbage a");
        return w;
    }

    void BackUp(TqelMain& w)
    {
        w.bbt_FindLinks.clicked();
        boxes_.answers = {mrYes, mrYes};
        w.bbt_CopyLeftToRght.clicked();
        boxes_.shown.clear();
        boxes_.answers.clear();
    }

    // Runs `command`, which opens the restore dialog, and each of `steps` on the dialog in turn,
    // each once the dialog's loop runs again (a step that presses a button ends a round).
    void WithDialog(const std::function<void()>& command, std::vector<std::function<void(TdlgRestore&)>> steps)
    {
        std::size_t done = 0;
        sigc::connection idle = Glib::signal_idle().connect([&] {
            if (!dlgRestore || !dlgRestore->get_visible())
                return true;
            steps[done++](*dlgRestore);
            return done < steps.size();
        });
        command();
        idle.disconnect();
        EXPECT_EQ(done, steps.size());
    }
};

} // namespace

TEST_F(RestoreFlow, TheWholeSideAsOfTheFirstRunComesBackInPlaceAndWhatItReplacesIsSetAside)
{
    TqelMain& w = TwoDaysBackedUp();
    EXPECT_EQ(w.bbt_Restore.Caption(), "Wiederherstellen …");

    bool progressShown = false;
    sigc::connection shown = TheProgressDialog().signal_show().connect([&] { progressShown = true; });
    std::vector<std::vector<std::string>> runRows;
    std::vector<std::string> paths;
    std::map<std::string, std::vector<std::string>> texts;
    std::string title;
    WithDialog([&] { w.bbt_Restore.clicked(); }, {[&](TdlgRestore& d) {
        title = d.get_title();
        for (int i = 0; i < static_cast<int>(d.trv_Laeufe.get_model()->children().size()); ++i)
            runRows.push_back(d.RunTexts(i));
        // The newest run first, chosen; the whole side (the top row) chosen, back in place.
        EXPECT_EQ(d.ChosenRun(), 0);
        EXPECT_TRUE(d.AnySelected());
        EXPECT_TRUE(d.SelectedPaths().empty());
        EXPECT_TRUE(d.rb_InPlace.get_active());
        d.ChooseRun(1);
        paths = d.StatePaths();
        for (const std::string& p : paths)
            texts[p] = d.StateTexts(p);
        // The top row stays chosen in the other run's state.
        EXPECT_TRUE(d.AnySelected());
        EXPECT_TRUE(d.SelectedPaths().empty());
        d.bbt_Restore->clicked();
    }});
    shown.disconnect();
    EXPECT_EQ(title, "Kelvaron — Wiederherstellen");

    // Both runs, the newest first, with what each changed.
    ASSERT_EQ(runRows.size(), 2u);
    EXPECT_EQ(runRows[0][1], "1 neu, 22 ersetzt, 0 ins Versionsarchiv, 0 verschoben");
    EXPECT_EQ(runRows[1][1], "23 neu, 0 ersetzt, 0 ins Versionsarchiv, 0 verschoben");
    // The first run's state: what day 2 added is not in it; folders first; each row marked by
    // how it stands on the computer now.
    ASSERT_EQ(paths.size(), 25u);
    EXPECT_EQ((std::vector<std::string>(paths.begin(), paths.begin() + 4)),
              (std::vector<std::string>{"", "docs", "docs/a.txt", "docs/f10.txt"}));
    EXPECT_EQ(paths.back(), "top.txt");
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "docs/new.txt"), 0);
    EXPECT_EQ(texts[""][0], dir_ / "right");
    EXPECT_EQ(texts["docs"], (std::vector<std::string>{"docs", "", "112", "22 anders"}));
    EXPECT_EQ(texts["docs/a.txt"], (std::vector<std::string>{"a.txt", FormatDateText(LocalDateTime(kOld)), "7", "anders"}));
    EXPECT_EQ(texts["top.txt"][3], "gleich");
    EXPECT_EQ(texts[""][3], "22 anders");

    // One question with the counts and where the computer's files go, the mass-change figures
    // in it, No its default; then the end box.
    ASSERT_EQ(boxes_.shown.size(), 1u) << "the question is answered No by the recording boxes";
    const RecordedBox question = boxes_.shown[0];
    EXPECT_TRUE(question.question);
    EXPECT_EQ(question.text.find("22 Dateien aus dem Stand vom " + runRows[1][0] + " wiederherstellen.\n"
                                 "22 Dateien, die auf dem Computer jetzt anders sind, werden vorher beiseitegelegt, in:\n" +
                                 dir_ / "left/.kelvaron-versions\n\n"),
              0u)
        << question.text;
    EXPECT_NE(question.text.find("ersetzt 22 von 23 Dateien"), std::string::npos) << question.text;
    EXPECT_EQ(question.defaultAnswer, mrNo);
    EXPECT_EQ(ReadFile(dir_ / "left/docs/a.txt"), "garbage a") << "No changes nothing";
    EXPECT_FALSE(progressShown);

    // Again, answered Yes.
    boxes_.shown.clear();
    boxes_.answers = {mrYes};
    shown = TheProgressDialog().signal_show().connect([&] { progressShown = true; });
    WithDialog([&] { w.bbt_Restore.clicked(); }, {[&](TdlgRestore& d) {
        d.ChooseRun(1);
        d.bbt_Restore->clicked();
    }});
    shown.disconnect();
    EXPECT_TRUE(progressShown);
    EXPECT_FALSE(TheProgressDialog().get_visible());
    ASSERT_EQ(boxes_.shown.size(), 2u);
    EXPECT_FALSE(boxes_.shown[1].question);
    EXPECT_EQ(boxes_.shown[1].text.rfind("22 Dateien wiederhergestellt, ", 0), 0u) << boxes_.shown[1].text;
    EXPECT_NE(boxes_.shown[1].text.find("Die Dateien, die sie ersetzt haben, liegen in:\n" +
                                        dir_ / "left/.kelvaron-versions"),
              std::string::npos)
        << boxes_.shown[1].text;
    EXPECT_EQ(w.lab_Status.get_text().rfind("22 Dateien wiederhergestellt, ", 0), 0u) << w.lab_Status.get_text();

    // Day 1's bytes and times are back; the garbage is kept aside on the computer's side, the
    // day-2 file stays, and the backup is as it was.
    EXPECT_EQ(ReadFile(dir_ / "left/docs/a.txt"), "a day 1");
    EXPECT_EQ(ReadFile(dir_ / "left/docs/f30.txt"), "day 1");
    struct stat st {};
    ASSERT_EQ(stat((dir_ / "left/docs/a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, kOld);
    EXPECT_EQ(ReadFile(dir_ / "left/docs/new.txt"), "new on day 2");
    const std::vector<std::string> aside = FolderNames(dir_ / "left/.kelvaron-versions");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFile(dir_ / "left/.kelvaron-versions/" + aside[0] + "/docs/a.txt"), "garbage a");
    EXPECT_EQ(ReadFile(dir_ / "left/.kelvaron-versions/" + aside[0] + "/docs/f30.txt"), "garbage");
    EXPECT_EQ(ReadFile(dir_ / "right/docs/a.txt"), "garbage a");

    // The trees were read anew: the restored files are the older ones now.
    TddNode* docs = Find(w.trv_Links, "docs");
    ASSERT_TRUE(docs);
    w.trv_Links.SetExpanded(docs, true);
    TddNode* a = Find(w.trv_Links, "a.txt", docs);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->ndFarbcode, TRot);
    EXPECT_FALSE(w.FileOpBusy);
}

TEST_F(RestoreFlow, AFileFromAFoldersPopupGoesIntoANewFolderNamedInFull)
{
    TqelMain& w = TwoDaysBackedUp();
    // A right click on the folder on the right: its popup offers the restore with that folder
    // chosen.
    TddNode* docs = Find(w.trv_Rchts, "docs");
    ASSERT_TRUE(docs);
    Flush();
    w.trv_Rchts.RightClick(5, w.trv_Rchts.RowTop(docs) + 2);
    Flush();
    ASSERT_EQ(w.trv_Rchts.PopupMenu, &w.mpuRchtsDirs);
    w.mpuRchtsDirs.popdown();
    EXPECT_TRUE(w.mpuRDRestore.get_visible());
    EXPECT_EQ(w.mpuRDRestore.get_label(), "_Wiederherstellen …");

    const std::string out = (dir_ / "out");
    boxes_.answers = {mrYes};
    std::vector<std::string> preselected;
    bool buttonWithoutFolder = true;
    WithDialog([&] { w.mpuRDRestore.activate(); }, {[&](TdlgRestore& d) {
        preselected = d.SelectedPaths();
        d.ChooseRun(1);
        // One file of the folder alone.
        EXPECT_TRUE(d.SelectPaths({"docs/a.txt"}));
        EXPECT_FALSE(d.SelectPaths({"docs/new.txt"})) << "not in the first run's state";
        d.SelectPaths({"docs/a.txt"});
        d.rb_ToFolder.set_active(true);
        buttonWithoutFolder = d.bbt_Restore->get_sensitive();
        // A folder not named in full is refused, and the dialog stays for a better one.
        d.edi_Ordner.set_text("out");
        d.bbt_Restore->clicked();
    }, [&](TdlgRestore& d) {
        EXPECT_EQ(d.SelectedPaths(), std::vector<std::string>{"docs/a.txt"});
        d.edi_Ordner.set_text(out);
        d.bbt_Restore->clicked();
    }});
    EXPECT_EQ(preselected, std::vector<std::string>{"docs"});
    EXPECT_FALSE(buttonWithoutFolder);

    ASSERT_EQ(boxes_.shown.size(), 3u) << boxes_.shown.back().text;
    EXPECT_EQ(boxes_.shown[0].text, "Der Ordner, in den wiederhergestellt wird, ist mit seinem vollständigen Pfad "
                                    "anzugeben:\nout");
    EXPECT_NE(boxes_.shown[1].text.find("Ziel: " + out), std::string::npos) << boxes_.shown[1].text;
    EXPECT_EQ(boxes_.shown[1].text.find("beiseitegelegt"), std::string::npos) << "nothing there to set aside";
    EXPECT_EQ(boxes_.shown[2].text.rfind("1 Datei wiederhergestellt, ", 0), 0u) << boxes_.shown[2].text;
    EXPECT_EQ(ReadFile(dir_ / "out/docs/a.txt"), "a day 1");
    EXPECT_EQ(FolderNames(dir_ / "out/docs"), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(ReadFile(dir_ / "left/docs/a.txt"), "garbage a") << "the computer's files stay as they are";
}

TEST_F(RestoreFlow, ASideWithoutRunsSaysSoAndOpensNoDialog)
{
    dir_.File("left/a.txt", "a", kOld);
    dir_.File("right/a.txt", "a", kOld);
    TqelMain& w = OpenPair();
    w.bbt_Restore.clicked();
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, "Die rechte Seite hat noch keinen Kopierlauf, aus dem sich etwas "
                                    "wiederherstellen lässt:\n" + (dir_ / "right"));
    EXPECT_FALSE(dlgRestore);
}
