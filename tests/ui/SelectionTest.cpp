// The selection rules of the main window: clicks as the mouse gives them, the partner rule,
// the counters and labels with a German thousands separator, and the two "suchen" buttons
// (identical folders, newer and missing files in folders never opened, links, folders that
// cannot be read, each folder read once, and a file operation that is running).
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <map>

#include <glibmm/main.h>

#include "TreeFixture.h"
#include "compare/FindProgress.h"
#include "platform/ScopedValue.h"
#include "WithoutAccessOverride.h"

using namespace treetest;

namespace {

using Strings = std::vector<std::string>;

// A click of the left button on a row, as the mouse gives it: press and release in the date
// column, with the modifier keys given.
void Click(TTreeView& tree, TddNode* row, guint state = 0)
{
    const int x = tree.ColumnWidth(0) + 10;
    const int y = tree.RowTop(row) + 5;
    ASSERT_GE(tree.RowTop(row), 0) << row->Name() << " is not shown";
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* ev = gdk_event_new(type);
        ev->button.window = GDK_WINDOW(g_object_ref(tree.get_bin_window()->gobj()));
        ev->button.send_event = TRUE;
        ev->button.time = GDK_CURRENT_TIME;
        ev->button.x = x;
        ev->button.y = y;
        ev->button.button = 1;
        ev->button.state = type == GDK_BUTTON_RELEASE ? state | GDK_BUTTON1_MASK : state;
        ev->button.device = gdk_device_get_core_pointer();
        gtk_widget_event(GTK_WIDGET(tree.gobj()), ev);
        gdk_event_free(ev);
    }
}

Strings SelectedNames(const TTreeView& tree)
{
    Strings names;
    for (const TddNode* n : tree.SelectedNodes())
        names.emplace_back(n->Name().empty() ? "-" : n->Name());
    return names;
}

// The German locale for the test's lifetime: size texts and labels group with a dot.
class GermanLocale {
public:
    GermanLocale() : previous_(std::setlocale(LC_ALL, nullptr))
    {
        ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~GermanLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    bool ok = false;

private:
    std::string previous_;
};

class Selection : public WindowTest {
protected:
    void Labels(const TqelMain& w, const std::string& left, const std::string& right, int line)
    {
        EXPECT_EQ(w.lab_AnzLeft.get_text(), left) << "line " << line;
        EXPECT_EQ(w.lab_AnzRght.get_text(), right) << "line " << line;
    }
    void ExpectEverythingOpen(TqelMain& w)
    {
        w.trv_Links.ForEach([&](TddNode* n) {
            if (w.trv_Links.HasChildren(n)) {
                EXPECT_TRUE(w.trv_Links.Expanded(n)) << n->Name();
                EXPECT_TRUE(w.trv_Rchts.Expanded(n->ndPartner)) << n->Name();
            }
            if (w.trv_Rchts.HasChildren(n->ndPartner)) {
                EXPECT_TRUE(w.trv_Rchts.Expanded(n->ndPartner)) << n->ndPartner->Name();
            }
        });
        EXPECT_EQ(w.trv_Links.RowCount(), w.trv_Rchts.RowCount());
    }
};

} // namespace

TEST_F(Selection, ClicksCountFilesAndTakeTheirPartnersAlong)
{
    GermanLocale german;
    ASSERT_TRUE(german.ok) << "German locale missing";
    dir_.File("left/big.txt", std::string(1000, 'b'), kNew);   // green, partner red
    dir_.File("right/big.txt", std::string(10, 'b'), kOld);
    dir_.File("left/blue.txt", std::string(1234, 'x'), kOld);  // blue, partner grey
    dir_.File("left/second.txt", std::string(2000, 's'), kNew); // green, partner red
    dir_.File("right/second.txt", std::string(5, 's'), kOld);
    dir_.File("left/d/x.txt", "x", kOld);
    dir_.File("right/d/x.txt", "x", kOld);
    TqelMain& w = OpenPair();
    TTreeView& L = w.trv_Links;
    TTreeView& R = w.trv_Rchts;
    TddNode* big = Find(L, "big.txt");
    TddNode* blue = Find(L, "blue.txt");
    TddNode* second = Find(L, "second.txt");
    ASSERT_TRUE(big && blue && second);
    ASSERT_EQ(blue->ndPartner->ndFarbcode, TGrau);

    Click(L, big);
    EXPECT_EQ(SelectedNames(L), Strings{"big.txt"});
    EXPECT_EQ(SelectedNames(R), Strings{"big.txt"});
    Labels(w, "Ausgewählt: 1 Dateien, 1.000 Bytes (1,0 kB)", "Ausgewählt: 1 Dateien", __LINE__);

    // A plain click starts again; a grey partner is not selected.
    Click(L, blue);
    EXPECT_EQ(SelectedNames(L), Strings{"blue.txt"});
    EXPECT_EQ(SelectedNames(R), Strings{});
    Labels(w, "Ausgewählt: 1 Dateien, 1.234 Bytes (1,2 kB)", "Ausgewählt: 0 Dateien", __LINE__);

    // Folder rows and placeholders are selected and never counted.
    Click(L, Find(L, "d"));
    EXPECT_EQ(SelectedNames(L), Strings{"d"});
    Labels(w, "Ausgewählt: 0 Dateien, 0 Bytes", "Ausgewählt: 0 Dateien", __LINE__);
    Click(R, blue->ndPartner);
    EXPECT_EQ(SelectedNames(L), Strings{});
    EXPECT_EQ(SelectedNames(R), Strings{"-"});
    Labels(w, "Ausgewählt: 0 Dateien", "Ausgewählt: 0 Dateien, 0 Bytes", __LINE__);

    // Ctrl adds and takes away; the partner of a row taken away stays selected.
    Click(L, big);
    Click(L, second, GDK_CONTROL_MASK);
    EXPECT_EQ(SelectedNames(R), (Strings{"big.txt", "second.txt"}));
    Labels(w, "Ausgewählt: 2 Dateien, 3.000 Bytes (3,0 kB)", "Ausgewählt: 2 Dateien", __LINE__);
    Click(L, big, GDK_CONTROL_MASK);
    EXPECT_EQ(SelectedNames(L), Strings{"second.txt"});
    EXPECT_EQ(SelectedNames(R), (Strings{"big.txt", "second.txt"}));
    Labels(w, "Ausgewählt: 1 Dateien, 2.000 Bytes (2,0 kB)", "Ausgewählt: 2 Dateien", __LINE__);

    // Rows selected as partners carry their size: taking one away leaves the other's. The
    // first Ctrl-click into the other tree counts, though it had no focus.
    EXPECT_EQ(Options->CountRght(), 15);
    ASSERT_FALSE(R.has_focus());
    Click(R, big->ndPartner, GDK_CONTROL_MASK);
    EXPECT_EQ(SelectedNames(R), Strings{"second.txt"});
    Labels(w, "Ausgewählt: 1 Dateien", "Ausgewählt: 1 Dateien, 5 Bytes", __LINE__);

    // More rows leaving than were counted: count and sum of that side go to 0, not below.
    Options->anzDatRght = 0;
    Click(R, second->ndPartner, GDK_CONTROL_MASK);
    EXPECT_EQ(Options->anzDatRght, 0);
    EXPECT_EQ(Options->CountRght(), 0);
    Labels(w, "Ausgewählt: 1 Dateien", "Ausgewählt: 0 Dateien, 0 Bytes", __LINE__);

    // Another button than the left one starts nothing new.
    Click(L, big);
    w.trv_LinksMouseDown(L, 3, 0);
    w.trv_RchtsMouseDown(R, 1, GDK_SHIFT_MASK);
    EXPECT_EQ(SelectedNames(L), Strings{"big.txt"});
    EXPECT_EQ(Options->anzDatLeft, 1);
}

TEST_F(Selection, FindOnIdenticalFoldersSelectsNothingAndEnablesCopying)
{
    GermanLocale german;
    dir_.File("left/a/x.txt", "x", kOld);
    dir_.File("right/a/x.txt", "x", kOld);
    dir_.File("left/top.txt", "t", kOld);
    dir_.File("right/top.txt", "t", kOld);
    TqelMain& w = OpenPair();
    ASSERT_FALSE(w.bbt_CopyLeftToRght.get_sensitive());
    w.bbt_FindLinks.clicked();
    EXPECT_EQ(w.trv_Links.SelectedCount(), 0);
    EXPECT_EQ(w.trv_Rchts.SelectedCount(), 0);
    Labels(w, "Ausgewählt: 0 Dateien, 0 Bytes", "Ausgewählt: 0 Dateien", __LINE__);
    EXPECT_TRUE(w.bbt_CopyLeftToRght.get_sensitive());
    EXPECT_TRUE(w.bbt_CopyRghtToLeft.get_sensitive());
    EXPECT_FALSE(w.trv_Links.HasChildren(Find(w.trv_Links, "a"))) << "opened and found equal";
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(Selection, FindLetsEventsRunAndCancelStopsWithWhatWasFoundSelected)
{
    // Enough folder pairs for many turns of the events, each with a newer file on the left.
    constexpr int kFolders = 1500;
    for (int i = 0; i < kFolders; ++i) {
        const std::string f = "d" + std::to_string(10000 + i);
        dir_.File("left/" + f + "/new.txt", "new", kNew);
        dir_.File("right/" + f + "/new.txt", "old", kOld);
    }
    TqelMain& w = OpenPair();
    // Events after every folder pair, and the window at once.
    ScopedValue<std::chrono::milliseconds> every(TFindProgress::EventsEvery, std::chrono::milliseconds(0));
    ScopedValue<std::chrono::milliseconds> after(TFindProgress::ShowAfter, std::chrono::milliseconds(0));

    // A timer of the main loop; once it has ticked a few times with the window up, Cancel.
    int ticks = 0;
    bool shown = false;
    std::string count;
    sigc::connection timer = Glib::signal_timeout().connect([&] {
        ++ticks;
        if (w.FindProgress && w.FindProgress->get_visible()) {
            shown = true;
            count = w.FindProgress->lab_Anzahl.get_text();
            if (ticks >= 3)
                w.FindProgress->bbt_Cancel.clicked();
        }
        return true;
    }, 5);
    w.bbt_FindLinks.clicked();
    timer.disconnect();
    EXPECT_GE(ticks, 3);
    EXPECT_TRUE(shown);
    EXPECT_EQ(count.rfind("Ordner gelesen: ", 0), 0u) << count;
    EXPECT_EQ(w.FindProgress, nullptr);

    // Stopped part way: the folders read so far are open, the others not read ...
    int read = 0;
    for (TddNode* n : w.trv_Links.Children(nullptr))
        if (n->ndLoaded) {
            ++read;
            EXPECT_TRUE(w.trv_Links.Expanded(n)) << n->Name();
        }
    EXPECT_GT(read, 0);
    EXPECT_LT(read, kFolders);
    // ... and the newer files in them, and only those, are selected with their partners.
    EXPECT_EQ(w.trv_Links.SelectedCount(), read);
    EXPECT_EQ(Options->anzDatLeft, read);
    EXPECT_EQ(Options->CountLeft(), 3 * read);
    EXPECT_EQ(w.trv_Rchts.SelectedCount(), read);
    EXPECT_TRUE(w.bbt_CopyLeftToRght.get_sensitive());
    EXPECT_TRUE(boxes_.shown.empty());
    // The status line says that the selection is not complete.
    EXPECT_EQ(w.lab_Status.get_text().find("„suchen“ abgebrochen nach "), 0u) << w.lab_Status.get_text();

    // Not cancelled, it goes through every folder.
    w.bbt_FindLinks.clicked();
    EXPECT_EQ(Options->anzDatLeft, kFolders);
    EXPECT_EQ(w.lab_Status.get_text().find("abgebrochen"), std::string::npos);
}

TEST_F(Selection, FindSelectsNewerAndMissingFilesInFoldersNeverOpened)
{
    GermanLocale german;
    ASSERT_TRUE(german.ok) << "German locale missing";
    dir_.File("left/a/b/newer.txt", std::string(1000, 'n'), kNew);
    dir_.File("right/a/b/newer.txt", "n", kOld);
    dir_.File("left/a/b/missing.txt", std::string(2500, 'm'), kOld);
    dir_.File("left/a/same.txt", "s", kOld);
    dir_.File("right/a/same.txt", "s", kOld);
    dir_.File("right/a/ronly.txt", "rr", kOld);
    dir_.File("right/rdir/deep/x.txt", "xyz", kOld);
    TqelMain& w = OpenPair();
    TTreeView& L = w.trv_Links;
    TTreeView& R = w.trv_Rchts;
    L.Select(Find(L, "a")); // an earlier selection goes

    w.bbt_FindLinks.clicked();
    ExpectEverythingOpen(w);
    EXPECT_EQ(SelectedNames(L), (Strings{"missing.txt", "newer.txt"}));
    EXPECT_EQ(SelectedNames(R), Strings{"newer.txt"}) << "a grey partner is not selected";
    Labels(w, "Ausgewählt: 2 Dateien, 3.500 Bytes (3,5 kB)", "Ausgewählt: 1 Dateien", __LINE__);
    EXPECT_TRUE(w.bbt_CopyLeftToRght.get_sensitive());
    EXPECT_FALSE(L.Updating());
    EXPECT_FALSE(R.Updating());
    EXPECT_EQ(gdk_window_get_cursor(w.get_window()->gobj()), nullptr) << "the hour-glass is gone";

    w.bbt_FindRchts.clicked();
    EXPECT_EQ(SelectedNames(R), (Strings{"ronly.txt", "x.txt"}));
    EXPECT_EQ(SelectedNames(L), Strings{});
    Labels(w, "Ausgewählt: 0 Dateien", "Ausgewählt: 2 Dateien, 5 Bytes", __LINE__);
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(Selection, FindDoesNothingWhileAFileOperationRuns)
{
    dir_.File("left/a/new.txt", "n", kNew);
    dir_.Dir("right");
    TqelMain& w = OpenPair();
    TddNode* a = Find(w.trv_Links, "a");
    w.trv_Links.Select(Find(w.trv_Links, "a"));
    w.FileOpBusy = true;
    w.bbt_FindLinks.clicked();
    w.bbt_FindRchts.clicked();
    EXPECT_FALSE(a->ndLoaded);
    EXPECT_EQ(SelectedNames(w.trv_Links), Strings{"a"});
    EXPECT_FALSE(w.bbt_CopyLeftToRght.get_sensitive());

    w.FileOpBusy = false;
    w.bbt_FindLinks.clicked();
    EXPECT_EQ(SelectedNames(w.trv_Links), Strings{"new.txt"});
}

TEST_F(Selection, FindTakesLinksAsFilesAndNeverEntersThem)
{
    // up leads to the side's root; q and s lead into each other's folders.
    for (const char* side : {"left", "right"}) {
        const std::string s = side;
        dir_.File(s + "/a/f.txt", "f", kOld);
        dir_.Dir(s + "/p");
        dir_.Dir(s + "/r");
        ASSERT_EQ(symlink("..", (dir_ / (s + "/a/up")).c_str()), 0);
        ASSERT_EQ(symlink("../r", (dir_ / (s + "/p/q")).c_str()), 0);
        ASSERT_EQ(symlink("../p", (dir_ / (s + "/r/s")).c_str()), 0);
    }
    // A link on the left where the right has a folder, and one only on the left.
    dir_.File("right/a/up2/g.txt", "g", kOld);
    ASSERT_EQ(symlink("..", (dir_ / "left/a/up2").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (dir_ / "left/a/dangling").c_str()), 0);
    TqelMain& w = OpenPair();
    TTreeView& L = w.trv_Links;

    w.bbt_FindLinks.clicked();
    ExpectEverythingOpen(w);
    TddNode* a = Find(L, "a");
    // Equal links (up, q, s) are not shown, like equal files.
    EXPECT_EQ(Names(L, a), (Strings{"-", "dangling", "up2"}));
    EXPECT_EQ(Names(w.trv_Rchts, a->ndChildren.at(0)->ndPartner), Strings{"g.txt"});
    EXPECT_EQ(Names(L, Find(L, "p")), Strings{});
    EXPECT_EQ(L.RowCount(), 7u);
    // The links only on the left are to be copied; the equal ones are not shown.
    EXPECT_EQ(SelectedNames(L), (Strings{"dangling", "up2"}));
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(Selection, FoldersThatCannotBeReadAreNamedInOneBoxAtTheEnd)
{
    Strings folders;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "u" + std::to_string(10 + i);
        dir_.File("left/" + name + "/f.txt", "l", kNew);
        dir_.File("right/" + name + "/f.txt", "r", kOld);
        folders.push_back(name);
    }
    dir_.File("left/ok/f.txt", "l", kNew);
    dir_.File("right/ok/f.txt", "r", kOld);
    TqelMain& w = OpenPair();
    for (const std::string& f : folders)
        ASSERT_EQ(chmod((dir_ / ("left/" + f)).c_str(), 0), 0);
    {
        // The left side is read on this thread or on one the button starts meanwhile: its
        // permission bits count.
        WithoutAccessOverride asUser;
        w.bbt_FindLinks.clicked();
    }
    for (const std::string& f : folders)
        chmod((dir_ / ("left/" + f)).c_str(), 0755);

    ASSERT_EQ(boxes_.shown.size(), 1u);
    std::string expected = "Der Ordner kann nicht gelesen werden:";
    for (int i = 0; i < 10; ++i)
        expected += "\n" + (dir_ / ("left/" + folders[i])) + ": " + std::strerror(EACCES);
    expected += "\n… und 2 weitere";
    EXPECT_EQ(boxes_.shown[0].text, expected);
    // Each pair opens with the side that can be read, and is not read again.
    for (const std::string& f : folders) {
        TddNode* row = Find(w.trv_Links, f);
        EXPECT_TRUE(row->ndLoaded) << f;
        EXPECT_TRUE(w.trv_Links.Expanded(row)) << f;
        EXPECT_EQ(Names(w.trv_Links, row), Strings{"-"}) << f;
        ASSERT_EQ(Names(w.trv_Rchts, row->ndPartner), Strings{"f.txt"}) << f;
        EXPECT_EQ(row->ndPartner->ndChildren[0]->ndFarbcode, TBlau) << f;
    }
    EXPECT_EQ(SelectedNames(w.trv_Links), Strings{"f.txt"}) << "the readable folder is searched";
    EXPECT_TRUE(w.bbt_CopyLeftToRght.get_sensitive());
    w.bbt_FindRchts.clicked();
    EXPECT_EQ(SelectedNames(w.trv_Rchts).size(), folders.size()) << "found on the side that can be read";
    EXPECT_EQ(boxes_.shown.size(), 1u);
}

// A folder that one side cannot read hides nothing of the other side: opened by hand, its
// entries show facing placeholders, and the folder is named once.
TEST_F(Selection, AFolderOneSideCannotReadShowsTheOtherSidesFiles)
{
    for (int i = 0; i < 7; ++i)
        dir_.File("right/u/f" + std::to_string(i) + ".txt", "r", kOld);
    dir_.File("right/u/sub/g.txt", "g", kOld);
    dir_.File("left/u/f0.txt", "l", kOld);
    TqelMain& w = OpenPair();
    ASSERT_EQ(chmod((dir_ / "left/u").c_str(), 0), 0);
    TddNode* u = Find(w.trv_Links, "u");
    {
        // The left side is read on this thread.
        WithoutAccessOverride asUser;
        w.trv_Rchts.SetExpanded(u->ndPartner, true);
    }
    chmod((dir_ / "left/u").c_str(), 0755);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, "Der Ordner kann nicht gelesen werden:\n" + (dir_ / "left/u") + ": " + std::strerror(EACCES));
    EXPECT_TRUE(w.trv_Links.Expanded(u));
    EXPECT_EQ(Names(w.trv_Links, u), (Strings{"-", "-", "-", "-", "-", "-", "-", "-"}));
    EXPECT_EQ(Names(w.trv_Rchts, u->ndPartner), (Strings{"sub", "f0.txt", "f1.txt", "f2.txt", "f3.txt", "f4.txt",
                                                        "f5.txt", "f6.txt"}));
    EXPECT_EQ(u->ndChildren[1]->ndFarbcode, TGrau);
    EXPECT_EQ(u->ndPartner->ndChildren[1]->ndFarbcode, TBlau);

    boxes_.shown.clear();
    w.bbt_FindRchts.clicked();
    EXPECT_EQ(SelectedNames(w.trv_Rchts), (Strings{"g.txt", "f0.txt", "f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt",
                                                   "f6.txt"}));
    EXPECT_TRUE(boxes_.shown.empty()) << "the pair was read once";
}

TEST_F(Selection, FindReadsEachFolderOnceWhileReadingAhead)
{
    // While the rows of one folder pair are built the next one is read: a wrong guess of the
    // next would read a folder twice. Folders nested, empty, on one side only, and opened by
    // hand before.
    for (const char* side : {"left", "right"}) {
        const std::string s = side;
        const time_t t = s == "left" ? kNew : kOld;
        dir_.File(s + "/a/a1/x.txt", "x", t);
        dir_.Dir(s + "/a/a2");
        dir_.File(s + "/a/f.txt", "f", t);
        dir_.File(s + "/b/b1/y.txt", "y", t);
        dir_.File(s + "/d/z.txt", "z", t);
    }
    // Sorted before a1: only the left one can be opened in the left tree.
    dir_.File("left/a/0l/l1/u.txt", "u", kNew);
    dir_.File("right/a/0r/r1/w.txt", "w", kOld);
    TqelMain& w = OpenPair();
    TTreeView& L = w.trv_Links;

    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::map<int, std::string> folders;
    for (const char* side : {"left", "right"})
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir_ / side))
            if (e.is_directory()) {
                const int wd = inotify_add_watch(fd, e.path().c_str(), IN_OPEN);
                ASSERT_GE(wd, 0) << e.path();
                folders[wd] = e.path().string();
            }
    std::map<std::string, int> reads;
    auto countReads = [&] {
        alignas(inotify_event) char buf[1 << 16];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len) {
                const auto* ev = reinterpret_cast<inotify_event*>(p);
                if ((ev->mask & IN_OPEN) && (ev->mask & IN_ISDIR) && ev->len == 0)
                    ++reads[folders[ev->wd]];
            }
    };
    countReads(); // the walk above opened them
    reads.clear();
    L.SetExpanded(Find(L, "b"), true);
    w.bbt_FindLinks.clicked();
    w.bbt_FindRchts.clicked();
    countReads();
    close(fd);
    EXPECT_EQ(folders.size(), 16u);
    for (const auto& [wd, path] : folders)
        EXPECT_EQ(reads[path], 1) << path;
    EXPECT_EQ(SelectedNames(L), Strings{});
    EXPECT_EQ(SelectedNames(w.trv_Rchts), Strings{"w.txt"});
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(Selection, FolderPairsReadAheadReportTheLeftFailureFirst)
{
    // o and q are read as they come, p and r while the rows before them are built.
    for (const char* f : {"o", "p", "q", "r"}) {
        dir_.File(std::string("left/") + f + "/f.txt", "l", kNew);
        dir_.File(std::string("right/") + f + "/f.txt", "r", kOld);
    }
    TqelMain& w = OpenPair();
    const Strings locked{"left/p", "right/p", "right/r"};
    for (const std::string& f : locked)
        ASSERT_EQ(chmod((dir_ / f).c_str(), 0), 0);
    {
        WithoutAccessOverride asUser;
        w.bbt_FindLinks.clicked();
    }
    for (const std::string& f : locked)
        chmod((dir_ / f).c_str(), 0755);

    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, "Der Ordner kann nicht gelesen werden:\n" + (dir_ / "left/p") + ": " +
                                        std::strerror(EACCES) + "\n" + (dir_ / "right/p") + ": " +
                                        std::strerror(EACCES) + "\n" + (dir_ / "right/r") + ": " +
                                        std::strerror(EACCES));
    // o and q are searched, and r on the side that can be read.
    EXPECT_EQ(SelectedNames(w.trv_Links), (Strings{"f.txt", "f.txt", "f.txt"}));
}
