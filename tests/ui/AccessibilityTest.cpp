// The window as a screen reader has it, over the accessibility bus: the trees' rows as drawn,
// with their states in words; a name for every control; and answers while the window works.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include <glibmm/main.h>
#include <gtkmm/main.h>

#include "ScratchMount.h"
#include "ScreenReader.h"
#include "TestEnv.h"
#include "TreeFixture.h"
#include "UiEvents.h"
#include "app/DisplayText.h"
#include "app/ErrorHandler.h"
#include "fileops/dlgRestore.h"
#include "profiles/dlgSuchProfil.h"

using namespace treetest;

namespace {

// Drives the main window in this process and checks it against what a reader process hears over
// the accessibility bus. HeardRows asks the reader for a tree, while DrawnRows and DrawnStateRows
// build the same lines from the window's handlers or the toolkit's model, so both sides can be
// compared as strings. The window and the tests share one thread: an answer arrives because Ask
// keeps the toolkit's events running. Dialogs are examined from callbacks that run inside their
// modal loops. The main at the end sets the order everything relies on: environment, session bus,
// reader, toolkit, tests.
class Accessible : public WindowTest {
protected:
    void SetUp() override
    {
        // The skip returns before the window's fixture is set up. GoogleTest still calls TearDown
        // after a skip, so cleanup added to this class must cope with a fixture that never
        // started.
        if (!screenreader::Running())
            GTEST_SKIP() << "no screen reader here: " << screenreader::Why();
        WindowTest::SetUp();
    }

    // The rows of a tree as the bus gives them: the cells' texts, the state and the picture's
    // words, tab-separated.
    static std::vector<std::string> HeardRows(const std::string& tree)
    {
        const std::string answer = screenreader::Ask("rows " + tree);
        // Ask gives "" after a timeout, which fails here and so cannot pass for a tree without
        // rows. It is an EXPECT because the ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(answer.find("\"rows\"") != std::string::npos) << answer;
        return screenreader::Strings(answer, "rows");
    }

    // The same as the window draws it: every row whose folders are open, its cells' texts,
    // and the words the window has for its state and its picture.
    std::vector<std::string> DrawnRows(TTreeView& tree)
    {
        std::vector<std::string> rows;
        tree.ForEach([&](TddNode* n) {
            if (!tree.Visible(n))
                return;
            // A tab follows each cell, then come the state, one more tab and the picture. This
            // must match the reader's format exactly, empty fields included, since the tests
            // compare whole strings.
            std::string row;
            for (int c = 0; c < TTreeView::ColumnCount; ++c) {
                std::string text;
                tree.OnGetText(tree, n, c, text);
                row += DisplayText(text) + "\t";
            }
            std::string state, picture;
            window_->treeGetStateText(tree, n, state);
            window_->treeGetImageText(tree, n, picture);
            rows.push_back(row + state + "\t" + picture);
        });
        return rows;
    }

    // The name, state and picture of each row heard, without dates and sizes.
    static std::vector<std::string> NamesAndStates(const std::vector<std::string>& rows)
    {
        std::vector<std::string> out;
        for (const std::string& r : rows) {
            std::vector<std::string> f;
            // Cuts the row at its tabs and keeps empty fields, because an empty name or state has
            // a meaning here. At the last field `tab` is npos, so substr takes the rest of the row
            // and the loop ends.
            for (size_t start = 0;;) {
                const size_t tab = r.find('\t', start);
                f.push_back(r.substr(start, tab == std::string::npos ? tab : tab - start));
                if (tab == std::string::npos)
                    break;
                start = tab + 1;
            }
            // Five fields are three cells, the state and the picture, so "old.txt", two further
            // cells, "neuer", "Datei" becomes "old.txt | neuer | Datei". A row with another number
            // of fields comes back whole behind "? ", so the comparison fails with the row in view
            // instead of reading past the end.
            out.push_back(f.size() == 5 ? f[0] + " | " + f[3] + " | " + f[4] : "? " + r);
        }
        return out;
    }
};

} // namespace

TEST_F(Accessible, BothTreesReadAsDrawnWithEachRowsStateInWordsBeforeAndAfterACopyAndItsRefresh)
{
    // The left copy of old.txt is the newer one, which is why docs is expected to read "enthält
    // neuere Dateien" on the left and "enthält ältere Dateien" on the right.
    dir_.File("left/docs/old.txt", "new", kNew);
    dir_.File("right/docs/old.txt", "old", kOld);
    dir_.File("left/docs/deep/new.txt", "n", kNew);
    dir_.File("left/same.txt", "x", kOld);
    dir_.File("right/same.txt", "yy", kOld); // one time, another size: red on both sides
    dir_.File("right/r_only.txt", "r", kOld);
    TqelMain& w = OpenPair();
    // Opened on the left alone, yet the right tree is expected to read "Ordner, geöffnet" too. The
    // folder deep stays closed, so new.txt is in neither list.
    w.trv_Links.SetExpanded(Find(w.trv_Links, "docs"), true);
    Flush();

    // A row whose file is on the other side has an empty name here, and its state names the file:
    // r_only.txt is heard on the left as " | fehlt hier: r_only.txt | Datei".
    EXPECT_EQ(NamesAndStates(HeardRows("Linke Seite")),
              (std::vector<std::string>{"docs | enthält neuere Dateien | Ordner, geöffnet", "deep | nur hier | Ordner",
                                        "old.txt | neuer | Datei", " | fehlt hier: r_only.txt | Datei",
                                        "same.txt | Inhalt verschieden | Datei"}));
    EXPECT_EQ(NamesAndStates(HeardRows("Rechte Seite")),
              (std::vector<std::string>{"docs | enthält ältere Dateien | Ordner, geöffnet", " | fehlt hier: deep | Ordner",
                                        "old.txt | älter | Datei", "r_only.txt | nur hier | Datei",
                                        "same.txt | Inhalt verschieden | Datei"}));
    // Compares the full rows, with the cells that NamesAndStates leaves out.
    EXPECT_EQ(HeardRows("Linke Seite"), DrawnRows(w.trv_Links));
    EXPECT_EQ(HeardRows("Rechte Seite"), DrawnRows(w.trv_Rchts));

    // "suchen" and "kopieren": the copy's refresh leaves other rows in other places.
    boxes_.answers = {mrYes, mrYes, mrYes};
    w.bbt_FindLinks.clicked();
    w.bbt_CopyLeftToRght.clicked();
    Flush();
    // Stops the test if the copy did not happen, because the rows expected below describe the
    // folders after it.
    ASSERT_EQ(ReadFile(dir_ / "right/docs/deep/new.txt"), "n");
    // After the copy old.txt is equal on both sides and has no row any more, while docs and deep
    // keep theirs with an empty state. same.txt was not copied, so its state stays.
    EXPECT_EQ(NamesAndStates(HeardRows("Rechte Seite")),
              (std::vector<std::string>{"docs |  | Ordner, geöffnet", "deep |  | Ordner", "r_only.txt | nur hier | Datei",
                                        "same.txt | Inhalt verschieden | Datei"}));
    EXPECT_EQ(HeardRows("Linke Seite"), DrawnRows(w.trv_Links));
    EXPECT_EQ(HeardRows("Rechte Seite"), DrawnRows(w.trv_Rchts));

    // Closing and opening a folder by hand.
    w.trv_Rchts.SetExpanded(Find(w.trv_Rchts, "docs"), false);
    Flush();
    // The folder was closed in the right tree and the left one is read, so this covers the side
    // that merely follows.
    EXPECT_EQ(HeardRows("Linke Seite"), DrawnRows(w.trv_Links));
    // deep lies below the docs just closed. No fixed list is expected from here on, just that the
    // heard and the drawn rows agree.
    w.trv_Links.SetExpanded(Find(w.trv_Links, "deep", Find(w.trv_Links, "docs")), true);
    Flush();
    EXPECT_EQ(HeardRows("Linke Seite"), DrawnRows(w.trv_Links));
    EXPECT_EQ(HeardRows("Rechte Seite"), DrawnRows(w.trv_Rchts));
}

TEST_F(Accessible, EveryControlOfTheWindowAndTheProfileDialogHasANameAndNoTwoShareOne)
{
    dir_.Dir("left");
    dir_.Dir("right");
    OpenPair();
    std::string answer = screenreader::Ask("unnamed");
    // Makes sure that the reader answered, so that the empty lists expected next mean no findings
    // and not a missing answer.
    ASSERT_NE(answer.find("\"unnamed\""), std::string::npos) << answer;
    EXPECT_EQ(screenreader::Strings(answer, "unnamed"), std::vector<std::string>{});
    EXPECT_EQ(screenreader::Strings(answer, "twins"), std::vector<std::string>{});

    TdlgProfile dialog;
    // The Profile button opens the dialog this pointer names. The dialog lives on this test's
    // stack, so the pointer has to be set before the click and cleared again before the test
    // returns.
    dlgProfile = &dialog;
    WhileModal(
        dialog,
        [&] {
            // A failed ASSERT leaves just this lambda. WhileModal then finds the dialog
            // unanswered, records a failure and cancels it, so the modal loop still ends.
            ASSERT_TRUE(WaitFor([&] { return dialog.get_mapped(); }));
            dialog.bbt_profNeu.clicked(); // every field open for typing
            answer = screenreader::Ask("unnamed");
            dialog.response(Gtk::RESPONSE_CANCEL);
        },
        [&] { window_->bbt_Profile.clicked(); });
    dlgProfile = nullptr;
    ASSERT_NE(answer.find("\"unnamed\""), std::string::npos) << answer;
    EXPECT_EQ(screenreader::Strings(answer, "unnamed"), std::vector<std::string>{});
    EXPECT_EQ(screenreader::Strings(answer, "twins"), std::vector<std::string>{});
}

TEST_F(Accessible, TheWindowAnswersTheBusWithin200msDuringALongCopyOntoAnExfatStick)
{
    // Mounted over the right folder before the window opens, so the window reads and writes the
    // mounted file system from the start. It has to hold the file written below, 1024 blocks of 1
    // MiB.
    ScratchMount stick(ScratchMount::Exfat, dir_ / "right", 1200 * 1024);
    if (!stick.Mounted())
        GTEST_SKIP() << stick.Error();
    {
        // Bytes of their own, so that nothing on the way can skip them.
        dir_.Dir("left");
        // The enclosing block closes the stream, so the whole file is on disk before the window
        // lists the folder.
        std::ofstream out(dir_ / "left/big.bin", std::ios::binary);
        std::string block(1 << 20, '\0');
        for (int i = 0; i < 1024; ++i) {
            for (size_t j = 0; j < block.size(); j += 4096)
                block[j] = char(i + j);
            out.write(block.data(), block.size());
        }
    }
    TqelMain& w = OpenPair();
    // "probe" is answered at once and the reader goes on asking the window by itself; "probed"
    // later collects the figures. The probing has to be under way before the copy, because this
    // thread is busy until the click returns.
    const std::string probing = screenreader::Ask("probe");
    ASSERT_NE(probing.find("probing"), std::string::npos) << probing;
    boxes_.answers = {mrYes, mrYes, mrYes};
    const auto start = std::chrono::steady_clock::now();
    w.bbt_FindLinks.clicked();
    w.bbt_CopyLeftToRght.clicked();
    const double copySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string answer = screenreader::Ask("probed");
    ASSERT_TRUE(fs::exists(stick.Point() + "/big.bin"));
    // 1024u << 20 is 1073741824, which still fits a 32-bit unsigned value.
    EXPECT_EQ(fs::file_size(stick.Point() + "/big.bin"), 1024u << 20);
    // A bound on how long the window may leave a reader waiting, not a speed figure.
    const double longest = screenreader::Number(answer, "longest_ms");
    // Number gives NaN when the answer lacks the key, and NaN is not less than 200, so a missing
    // figure fails as well.
    EXPECT_LT(longest, 200.0) << answer << " during a copy of " << copySeconds << " s";
    // Asks for at least five probes, so that a low longest time cannot come from having hardly
    // measured.
    EXPECT_GE(screenreader::Number(answer, "count"), 5.0) << answer << " during a copy of " << copySeconds << " s";
    std::printf("copy %.1f s, %s\n", copySeconds, answer.c_str());
}

// The restore dialog's state as drawn: the rows whose folders are open, their four texts (the
// mark the last, in words).
static std::vector<std::string> DrawnStateRows(TdlgRestore& d)
{
    // Reads the toolkit's own model and view, so the expected rows do not depend on the
    // accessibility layer under test.
    GtkTreeView* view = d.trv_Stand.gobj();
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    std::vector<std::string> rows;
    // The lambda receives itself as its first argument, since it has no name of its own to call. A
    // null parent stands for the top level, and each level has its own iterator.
    const auto walk = [&](const auto& self, GtkTreeIter* parent) -> void {
        GtkTreeIter it;
        for (bool ok = gtk_tree_model_iter_children(model, &it, parent); ok; ok = gtk_tree_model_iter_next(model, &it)) {
            std::string row;
            for (int c = 0; c < 4; ++c) {
                // gtk_tree_model_get hands out a copy of the string that must be freed, or null
                // for a cell that was never set.
                gchar* text = nullptr;
                gtk_tree_model_get(model, &it, c, &text, -1);
                row += std::string(text ? text : "") + "\t";
                g_free(text);
            }
            // The extra tab stands for an empty state and an empty picture: four cells with a tab
            // each, then this one, give the same layout as a heard row.
            rows.push_back(row + "\t");
            GtkTreePath* path = gtk_tree_model_get_path(model, &it);
            // Rows below a closed folder are in the model but not on screen, so the walk goes down
            // only where the view has the row open.
            if (gtk_tree_view_row_expanded(view, path))
                self(self, &it);
            gtk_tree_path_free(path);
        }
    };
    walk(walk, nullptr);
    return rows;
}

TEST_F(Accessible, TheRestoreDialogsControlsAreNamedAndItsStateReadsAsDrawnMarksInWordsAfterAnotherRun)
{
    dir_.File("left/a.txt", "a day 1", kOld);
    dir_.File("left/c.txt", "c", kOld);
    dir_.File("left/docs/b.txt", "b", kOld);
    fs::create_directories(dir_ / "right");
    TqelMain& w = OpenPair();
    // Selects and copies as a user would. The answers are cleared afterwards so that unused ones
    // cannot reply to a later box.
    const auto backUp = [&] {
        w.bbt_FindLinks.clicked();
        boxes_.answers = {mrYes, mrYes, mrYes};
        w.bbt_CopyLeftToRght.clicked();
        boxes_.answers.clear();
    };
    backUp();
    dir_.File("left/a.txt", "a day 2", kNew);
    // The window has to read the folders again, or the second run would not see the changed a.txt.
    w.bbt_RefreshClick();
    Flush();
    backUp();
    ASSERT_EQ(ReadFile(dir_ / "right/a.txt"), "a day 2");
    // Now the computer: c changed, docs/b gone.
    dir_.File("left/c.txt", "c changed", kNew);
    fs::remove(dir_ / "left/docs/b.txt");

    // The reader finds the tree by its accessible name, so this text must match the dialog's label
    // to the letter.
    const std::string tree = "Dateien und Ordner in diesem Stand (die oberste Zeile: alles):";
    // The dialog made at 192 dpi: its rows fit their texts.
    GdkScreen* screen = gdk_screen_get_default();
    // The resolution belongs to the screen and not to the dialog. It is kept here and put back
    // below so that later tests get their usual sizes.
    const double before = gdk_screen_get_resolution(screen);
    gdk_screen_set_resolution(screen, 192);
    std::string unnamed, shortRows;
    std::vector<std::string> newest, newestDrawn, older, olderDrawn;
    std::vector<std::string> marks;
    sigc::connection idle = Glib::signal_idle().connect([&] {
        // The click below starts the modal loop in which this callback runs. Until the dialog is
        // there and visible it returns true to be called again; after its work it returns false
        // and is removed.
        if (!dlgRestore || !dlgRestore->get_visible())
            return true;
        TdlgRestore& d = *dlgRestore;
        d.SelectPaths({"docs/b.txt"}); // opens docs
        Flush();
        unnamed = screenreader::Ask("unnamed");
        shortRows = screenreader::Ask("short " + tree);
        newest = HeardRows(tree);
        newestDrawn = DrawnStateRows(d);
        d.ChooseRun(1);
        Flush();
        older = HeardRows(tree);
        olderDrawn = DrawnStateRows(d);
        // The marks are taken after ChooseRun(1), so they belong to the older state. The mark is
        // the fourth text, and at() throws if there are fewer.
        for (const std::string& path : {"a.txt", "c.txt", "docs/b.txt"})
            marks.push_back(d.StateTexts(path).at(3));
        // Closing the dialog ends the modal loop, which lets the click on bbt_Restore return.
        d.bbt_Close->clicked();
        return false;
    });
    w.bbt_Restore.clicked();
    // The callback refers to locals of this test, so it must be gone before they are, even if the
    // dialog never appeared.
    idle.disconnect();
    gdk_screen_set_resolution(screen, before);

    EXPECT_EQ(screenreader::Strings(shortRows, "short"), std::vector<std::string>{}) << shortRows;
    // Five rows are the top line, a.txt, c.txt, docs and the b.txt that SelectPaths brought into
    // view. Without this count an empty "short" list could also mean that no row was measured.
    EXPECT_EQ(screenreader::Number(shortRows, "measured"), 5.0) << shortRows;
    ASSERT_NE(unnamed.find("\"unnamed\""), std::string::npos) << unnamed;
    EXPECT_EQ(screenreader::Strings(unnamed, "unnamed"), std::vector<std::string>{});
    EXPECT_EQ(screenreader::Strings(unnamed, "twins"), std::vector<std::string>{});
    // The older state holds "a day 1" and "c", while the computer has "a day 2" and "c changed",
    // so both read "anders". docs/b.txt was removed there and reads "fehlt".
    EXPECT_EQ(marks, (std::vector<std::string>{"anders", "anders", "fehlt"}));
    EXPECT_EQ(newest, newestDrawn);
    EXPECT_EQ(older, olderDrawn);
    // Shows that the second reading is not the first one given again by a reader that missed the
    // change of run.
    EXPECT_NE(older, newest);
}

int main(int argc, char** argv)
{
    // Both the outer process and the one started inside the session pass through here, so each has
    // its own temporary root and removes it on its own way out.
    testenv::Setup();
    // A session bus of this run's own, so that the accessibility bus and the reader are ours.
    if (const int rc = screenreader::RunInOwnSession(argc, argv); rc >= 0) {
        testenv::TearDown();
        return rc;
    }
    ::testing::InitGoogleTest(&argc, argv);
    // Has to come before Gtk::Main, because the toolkit's accessibility must be switched on when
    // it starts. The argument makes the reader answer Ask, on which the tests depend.
    screenreader::StartReader(true);
    Gtk::Main kit(argc, argv);
    InstallExceptionHandler();
    const int rc = RUN_ALL_TESTS();
    screenreader::StopReader();
    testenv::TearDown();
    return rc;
}
