// Deleting from the trees as the user does it: a right click, "Löschen" or "Ordner löschen",
// Yes; what the desktop's trash then lists, and the trees after the rescan.
#include <libintl.h>
#include <sys/stat.h>

#include <clocale>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <optional>

#include <glibmm/main.h>

#include "../fileops/TrashFixture.h"
#include "TreeFixture.h"
#include "app/Translation.h"
#include "compare/ExpandErrors.h"
#include "fileops/dlgProgress.h"

using namespace treetest;

namespace {

// The tests share one pattern: fill the two sides under dir_, open the window, put the answers
// into boxes_.answers, then activate a menu item or call its handler. The boxes that came up are
// read back from boxes_.shown in order, so their number tells whether a question or an error
// appeared.
class DeleteFlow : public WindowTest {
protected:
    // The path rests on HOME alone, which must be set. GioTrashList hands the same folder to gio
    // as XDG_DATA_HOME, so both look at one trash.
    std::string TrashFiles() const { return std::string(std::getenv("HOME")) + "/.local/share/Trash/files"; }

    // The files (relative to "left/", each holding its own name) against an empty right
    // side, with folder deletion allowed.
    TqelMain& OpenLeftFilesAllowingFolderDeletion(std::initializer_list<const char*> files)
    {
        for (const char* f : files)
            dir_.File(std::string("left/") + f, f, kNew);
        dir_.Dir("right");
        TqelMain& w = OpenPair();
        // The switch belongs to the window and so can be set only after OpenPair has made it.
        w.cb_AllowDeleteDir.set_active(true);
        return w;
    }

    // Right click on a row of the left tree; the menu the click opened is closed again.
    Gtk::Menu* RightClickLeft(TddNode* row)
    {
        TTreeView& tree = window_->trv_Links;
        // Two pixels below the row's top edge lies inside the row and not on its border.
        tree.RightClick(5, tree.RowTop(row) + 2);
        Flush();
        Gtk::Menu* menu = tree.PopupMenu;
        // The result is null if the click opened no menu. Otherwise callers compare the pointer
        // with the window's own menus, to see whether the click was taken as one on a file or on a
        // folder.
        if (menu)
            menu->popdown();
        Flush();
        return menu;
    }
};

// The desktop's own listing of the trash: original path per item.
std::string GioTrashList()
{
    // The folder must live until pclose has waited for the command, since the bus started there
    // and gio use it as runtime and cache folder. It goes when the function returns.
    TempDir runtime;
    // The XDG rules ask for a runtime folder that its owner alone can enter.
    chmod(runtime.path().c_str(), 0700);
    const std::string home = std::getenv("HOME");
    // The command gets a session bus of its own, so a desktop running around the test has no part
    // in the listing. The time limit ends a gio that hangs, and 2>&1 puts its error messages into
    // the result, where a failing expectation prints them. The paths stand in single quotes and
    // must not contain one themselves.
    const std::string command = "env -u DBUS_SESSION_BUS_ADDRESS XDG_DATA_HOME='" + home + "/.local/share' XDG_RUNTIME_DIR='" +
                                runtime.path() + "' XDG_CACHE_HOME='" + runtime.path() +
                                "/cache' LC_ALL=C.UTF-8 "
                                "timeout 120 dbus-run-session -- gio trash --list 2>&1";
    std::string out;
    // If the command cannot be started the text stays empty, and the searches in the caller fail.
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        // The buffer carries no terminating zero, so the count from fread decides how much is
        // appended. A count of 0 ends the loop.
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

} // namespace

TEST_F(DeleteFlow, LoeschenMovesTheSelectedFilesIntoTheDesktopTrash)
{
    // The left alt.txt is older than its namesake on the right, neu.txt is on the left alone. Both
    // are to go, so the deletion covers a file with a partner and one without.
    const std::string a = dir_.File("left/alt.txt", "a", kOld);
    const std::string b = dir_.File("left/neu.txt", "b", kNew);
    dir_.File("left/bleibt.txt", "c", kNew);
    dir_.File("right/alt.txt", "A", kNew);
    dir_.File("right/nur-rechts.txt", "R", kNew); // grey on the left: stays
    TqelMain& w = OpenPair();

    w.trv_Links.Select(Find(w.trv_Links, "alt.txt"));
    w.trv_Links.Select(Find(w.trv_Links, "")); // the placeholder of nur-rechts.txt
    w.trv_Links.Select(Find(w.trv_Links, "neu.txt"));
    // The click lands on a row that is already selected. Both files must still reach the trash
    // below, so it may not reduce the selection to the clicked row.
    ASSERT_EQ(RightClickLeft(Find(w.trv_Links, "neu.txt")), &w.mpuLinksFiles);
    // Three rows are selected but two files: the placeholder does not count.
    Options->anzDatLeft = 2;

    // The answer has to be waiting before activate(), because the question is put and answered
    // inside that call.
    boxes_.answers = {mrYes};
    w.mpuLFDelete.activate();

    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, "Alle selektierten Dateien links löschen?");
    // Tab and newline around the path make the match cover the whole entry: a longer name that
    // merely starts with "alt.txt" would not pass.
    const std::string listed = GioTrashList();
    EXPECT_NE(listed.find("\t" + a + "\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find("\t" + b + "\n"), std::string::npos) << listed;
    EXPECT_EQ(ReadFile(TrashFiles() + "/alt.txt"), "a");
    EXPECT_EQ(ReadFile(TrashFiles() + "/neu.txt"), "b");
    EXPECT_TRUE(Exists(dir_ / "right/nur-rechts.txt"));
    // After the rescan: alt.txt is only on the right now, neu.txt gone from both.
    EXPECT_EQ(Names(w.trv_Links), (std::vector<std::string>{"-", "bleibt.txt", "-"}));
    // Read by index, the two lists describe the same rows: row 0 is alt.txt on the right alone,
    // row 1 bleibt.txt on the left alone, row 2 nur-rechts.txt on the right alone.
    EXPECT_EQ(Names(w.trv_Rchts), (std::vector<std::string>{"alt.txt", "-", "nur-rechts.txt"}));
    // The dialog gone and the lower panel usable again show that the run also ended for the user,
    // not just on disk.
    EXPECT_FALSE(TheProgressDialog().get_visible());
    EXPECT_TRUE(w.pan_Unten.get_sensitive());
}

// Deleting a link from the tree moves the link, never what it points to, however the tree
// shows it; a path that leads through a link since the tree was read moves nothing.
TEST_F(DeleteFlow, LinksGoIntoTheTrashThemselvesAndNothingOutsideTheSideMoves)
{
    const std::string outside = dir_.Dir("draussen");
    dir_.File("draussen/ziel.txt", "Ziel");
    dir_.File("draussen/innen/datei.txt", "innen");
    dir_.File("left/sub/datei.txt", "links");
    dir_.Dir("right");
    // This snapshot is compared again after each deletion, so a change outside the side shows up
    // under the link that caused it.
    const auto outsideBefore = DescribeTree(outside);
    // The three links cover a file, a folder and a target that does not exist.
    const std::vector<std::pair<std::string, std::string>> links{
        {"zur Datei", outside + "/ziel.txt"}, {"zum Ordner", outside + "/innen"}, {"kaputt", "nirgends"}};
    for (const auto& [name, target] : links)
        ASSERT_EQ(symlink(target.c_str(), (dir_ / ("left/" + name)).c_str()), 0);
    TqelMain& w = OpenPair();
    w.cb_AllowDeleteDir.set_active(true);

    for (const auto& [name, target] : links) {
        SCOPED_TRACE(name);
        TddNode* row = Find(w.trv_Links, name);
        // What the tree leaves out cannot be deleted from it, so such a link gives a note in the
        // output and the loop goes on.
        if (!row) {
            std::printf("[  NOTE    ] %s is not listed\n", name.c_str());
            continue;
        }
        // Clearing the record makes the box count below apply to this link alone.
        boxes_.shown.clear();
        boxes_.answers = {mrYes};
        // A link shown as a folder goes through the folder menu, whose command finds its row from
        // the click. Any other goes through the file menu, which works on the selection.
        if (row->ndItemTyp == TVerzeichnis) {
            Flush();
            ASSERT_EQ(RightClickLeft(row), &w.mpuLinksDirs);
            w.mpuLDDelete.activate();
        } else {
            w.trv_Links.Select(row);
            Options->anzDatLeft = 1;
            w.mpuLFDelete.activate();
        }
        // This assertion guards the next line, where back() needs at least one box.
        ASSERT_GE(boxes_.shown.size(), 1u);
        EXPECT_EQ(boxes_.shown.size(), 1u) << boxes_.shown.back().text;
        // symlink_status looks at the link itself. Plain exists() on the path would follow it and
        // report "kaputt" as gone even while the link was still there.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir_ / ("left/" + name))));
        // The whole description is one line, the link with its old target: had the folder behind
        // "zum Ordner" been moved or copied, its contents would be listed too.
        EXPECT_EQ(DescribeTree(TrashFiles() + "/" + name), std::vector<std::string>{". link -> " + target});
        EXPECT_EQ(DescribeTree(outside), outsideBefore);
    }

    // sub was read as a folder; now it is a link out of the side.
    TddNode* sub = Find(w.trv_Links, "sub");
    ASSERT_TRUE(sub);
    // The children have to be in the tree before the folder is exchanged on disk, so that the row
    // for datei.txt stems from the real folder.
    w.trv_Links.SetExpanded(sub, true);
    TddNode* file = Find(w.trv_Links, "datei.txt", sub);
    ASSERT_TRUE(file);
    // The real folder steps aside and a link takes its name. The folder behind that link also
    // holds a datei.txt, so the row's old path now leads to an existing file outside the side,
    // which a deletion by path alone would take.
    std::filesystem::rename(dir_ / "left/sub", dir_ / "sub-vorher");
    ASSERT_EQ(symlink((outside + "/innen").c_str(), (dir_ / "left/sub").c_str()), 0);
    w.trv_Links.Select(file);
    Options->anzDatLeft = 1;
    boxes_.shown.clear();
    boxes_.answers = {mrYes};
    w.mpuLFDelete.activate();

    // The first box is the question, the second the refusal. ELOOP is the system's error for a
    // link met where none may be followed.
    ASSERT_EQ(boxes_.shown.size(), 2u);
    EXPECT_EQ(boxes_.shown[1].text, "Fehler beim Löschen von\n" + (dir_ / "left/sub/datei.txt") + "\n" + strerror(ELOOP));
    EXPECT_EQ(DescribeTree(outside), outsideBefore);
}

TEST_F(DeleteFlow, OrdnerLoeschenAsksForTheFolderOneLineBelowTheClickAndOnlyWithTheSwitch)
{
    dir_.File("left/A/a.txt", "a", kNew);
    dir_.File("left/B/b.txt", "b", kNew);
    dir_.File("right/C/c.txt", "c", kNew); // a placeholder folder on the left
    TqelMain& w = OpenPair();
    TddNode* rowA = Find(w.trv_Links, "A");
    ASSERT_EQ(RightClickLeft(rowA), &w.mpuLinksDirs);

    w.mpuLDDelete.activate();
    ASSERT_EQ(boxes_.shown.size(), 1u);
    // With the switch off the command ends at this message: one box, and no question about the
    // folder.
    EXPECT_EQ(boxes_.shown[0].text, "Das Löschen von Ordnern\nist momentan nicht erlaubt!");

    w.cb_AllowDeleteDir.set_active(true);
    // The last pixel line of A: one pixel down is B.
    w.PopupPos = {5, w.trv_Links.RowTop(rowA) + w.trv_Links.RowHeight() - 1};
    // The answer No is enough, since the test is about which folder the question names. B must
    // still be there at the end.
    boxes_.answers = {mrNo};
    w.mpuLDDelete.activate();
    // The record is not cleared between the steps: the message and the question make two, and the
    // step on the placeholder must leave it at two.
    ASSERT_EQ(boxes_.shown.size(), 2u);
    EXPECT_EQ(boxes_.shown[1].text, "Löschen des linken Ordners\n" + (dir_ / "left/B") + "?");

    // The placeholder row of C: nothing at all.
    w.PopupPos = {5, w.trv_Links.RowTop(Find(w.trv_Links, "")) + 2};
    w.mpuLDDelete.activate();
    EXPECT_EQ(boxes_.shown.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "left/B/b.txt"));
}

TEST_F(DeleteFlow, AFolderThatCannotLeaveItsPlaceStaysWholeAndTheBoxSaysWhy)
{
    TqelMain& w = OpenLeftFilesAllowingFolderDeletion({"Ordner/eins.txt", "Ordner/tief/zwei.txt"});
    const std::string folder = dir_ / "left/Ordner";
    // Folder and trash are both recorded beforehand, so that a half-finished move would show on
    // either side.
    const std::vector<std::string> before = DescribeTree(folder);
    const std::vector<std::string> trashBefore = Names(TrashFiles());
    // The parent is protected, not the folder itself: taking an entry out of a directory needs
    // write permission on that directory.
    if (!Protect(dir_ / "left", true))
        GTEST_SKIP() << "cannot protect a folder here";
    w.PopupPos = {5, w.trv_Links.RowTop(Find(w.trv_Links, "Ordner")) + 2};
    boxes_.answers = {mrYes};
    w.mpuLDDelete.activate();
    // The protection is lifted before the first assertion. One that fails leaves the test at once,
    // and the temporary folder could then not be cleared away.
    Protect(dir_ / "left", false);

    ASSERT_EQ(boxes_.shown.size(), 2u);
    // Permission bits do not stop root, so a run as root expects EPERM where other users get
    // EACCES.
    EXPECT_EQ(boxes_.shown[1].text, "Schreibgeschützt oder anderer Fehler:\n" + folder + "\n" +
                                        strerror(geteuid() == 0 ? EPERM : EACCES));
    EXPECT_EQ(DescribeTree(folder), before);
    EXPECT_EQ(Names(TrashFiles()), trashBefore);
}

TEST_F(DeleteFlow, AFolderOnAnotherFileSystemGoesIntoTheTrashWhole)
{
    // A rename cannot cross file systems, so this folder has to be copied into the trash under
    // HOME and then removed at its origin.
    OtherFileSystem other(std::getenv("HOME"));
    if (other.path().empty())
        GTEST_SKIP() << other.reason();
    const std::string left = other.path() + "/left";
    std::filesystem::create_directories(left + "/Ordner/tief");
    std::filesystem::create_directories(dir_ / "right");
    {
        // Both streams are temporaries that close at the end of their statement, so the contents
        // are on disk before DescribeTree reads them.
        std::ofstream(left + "/Ordner/eins.txt") << "1";
        std::ofstream(left + "/Ordner/tief/zwei.txt") << "2";
    }
    const std::vector<std::string> before = DescribeTree(left + "/Ordner");
    // The left side lies outside dir_, so the test writes its own profile and uses Open() in place
    // of OpenPair().
    WriteProfiles({{"Paar", left, dir_ / "right"}});
    TqelMain& w = Open();
    TddNode* row = Find(w.trv_Links, "Ordner");
    ASSERT_TRUE(row);
    ASSERT_EQ(RightClickLeft(row), &w.mpuLinksDirs);
    w.cb_AllowDeleteDir.set_active(true);

    boxes_.answers = {mrYes};
    w.mpuLDDelete.activate();

    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, "Löschen des linken Ordners\n" + left + "/Ordner?");
    EXPECT_FALSE(std::filesystem::exists(left + "/Ordner"));
    const std::vector<std::string> inTrash = DescribeTree(TrashFiles() + "/Ordner");
    // Equal sizes let one index serve both lists in the loop. A line without " mtime" is compared
    // whole, because find then gives npos.
    ASSERT_EQ(inTrash.size(), before.size());
    // Same files and contents; the copies' times are their own.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(inTrash[i].substr(0, inTrash[i].find(" mtime")), before[i].substr(0, before[i].find(" mtime")));
    // The folder was the only entry of either side, so the rescan leaves the tree without rows.
    EXPECT_EQ(Names(w.trv_Links), std::vector<std::string>{});
    EXPECT_FALSE(w.FileOpBusy);
}

TEST_F(DeleteFlow, NoDeletionStartsWhileACopyRuns)
{
    TqelMain& w = OpenLeftFilesAllowingFolderDeletion({"a.txt", "b.txt", "Ordner/c.txt"});
    w.trv_Links.Select(Find(w.trv_Links, "a.txt"));
    w.trv_Links.Select(Find(w.trv_Links, "b.txt"));
    Options->anzDatLeft = 2;

    // The callback waits for the event loop to turn, which happens while the copy started below is
    // running.
    Glib::signal_idle().connect_once([&] {
        // A deletion that did start would find its Yes here, and would then show as an extra box
        // or a missing file.
        boxes_.answers = {mrYes, mrYes, mrYes};
        // The handlers are called directly and not through their menu items, so the refusal cannot
        // come from a greyed item.
        w.mpuDeleteLinksFileClick();
        w.PopupPos = {5, w.trv_Links.RowTop(Find(w.trv_Links, "Ordner")) + 2};
        w.mpuDeleteLinksOrdnerClick();
        w.mpuDeleteRchtsFileClick();
    });
    boxes_.answers = {mrYes};
    w.mpuCopyLeftToRghtClick();

    // The one box is the copy's own question: the three refused deletions stay silent.
    EXPECT_EQ(boxes_.shown.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "left/a.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "left/Ordner"));
    // The second file on the right shows that the copy ran to its end in spite of the calls in
    // between.
    EXPECT_TRUE(std::filesystem::exists(dir_ / "right/b.txt"));
}

TEST_F(DeleteFlow, AMenuLeftOpenAcrossACopyIsClosedAndActsOnNoRowAfterIt)
{
    TqelMain& w = OpenLeftFilesAllowingFolderDeletion({"a.txt", "Erster/x.txt", "Zweiter/y.txt"});
    TTreeView& tree = w.trv_Links;
    // Unlike RightClickLeft, this leaves the menu open, which is what the test needs.
    auto rightClick = [&](const char* name) {
        tree.RightClick(5, tree.RowTop(Find(tree, name)) + 2);
        Flush();
    };
    // A menu open when the copy starts, and one opened (greyed) while it runs.
    rightClick("Erster");
    ASSERT_TRUE(w.mpuLinksDirs.get_visible()) << "the menu did not open";
    // An empty optional means that the callback never ran, which must not pass for a menu that was
    // closed.
    std::optional<bool> openAtStart, openedDuring;
    Glib::signal_idle().connect_once([&] {
        openAtStart = w.mpuLinksDirs.get_visible();
        rightClick("Zweiter");
        openedDuring = w.mpuLinksDirs.get_visible();
    });
    // A right click may have changed the selection, so it is cleared: a.txt alone is to be copied.
    tree.ClearSelection();
    tree.Select(Find(tree, "a.txt"));
    Options->anzDatLeft = 1;
    boxes_.answers = {mrYes};
    w.mpuCopyLeftToRghtClick();
    ASSERT_TRUE(std::filesystem::exists(dir_ / "right/a.txt"));
    ASSERT_TRUE(openAtStart.has_value()) << "no events ran during the copy";
    EXPECT_FALSE(*openAtStart);
    EXPECT_TRUE(openedDuring.value_or(false));

    EXPECT_FALSE(w.mpuLinksDirs.get_visible());
    EXPECT_FALSE(w.PopupPos.has_value());
    // Its command, should it still come, finds no row to act on.
    boxes_.answers = {mrYes};
    w.mpuLDDelete.activate();
    // The count stays at the copy's one question.
    EXPECT_EQ(boxes_.shown.size(), 1u) << boxes_.shown.back().text;
    EXPECT_TRUE(std::filesystem::exists(dir_ / "left/Erster/x.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "left/Zweiter/y.txt"));
}

namespace {

// The program's texts from a catalogue of the test's own, under a German locale, for the
// lifetime of this object.
class ScopedCatalogue {
public:
    // The old locale, domain, binding and LANGUAGE are all read before the first of them is
    // changed, apart from a query that alters nothing. If msgfmt or the locale is missing, ok
    // becomes false, and the destructor still puts everything back.
    ScopedCatalogue(const TempDir& dir, const std::string& po)
    {
        // gettext looks for its catalogue below the bound folder under language, LC_MESSAGES and
        // domain name, here with the language "de".
        const std::string folder = dir / "locale/de/LC_MESSAGES";
        std::filesystem::create_directories(folder);
        std::ofstream(dir / "hostile.po") << po;
        const std::string command = "msgfmt -o '" + folder + "/" + kTextDomain + ".mo' '" + (dir / "hostile.po") + "'";
        ok = std::system(command.c_str()) == 0;
        // setlocale and textdomain return pointers that later calls may invalidate, hence the
        // copies in strings.
        oldLocale_ = std::setlocale(LC_ALL, nullptr);
        oldDomain_ = textdomain(nullptr);
        const char* bound = bindtextdomain(kTextDomain, nullptr);
        oldBinding_ = bound ? bound : "";
        const char* language = std::getenv("LANGUAGE");
        // The optional keeps a variable that was unset apart from one set to an empty value, since
        // the two are restored differently.
        oldLanguage_ = language ? std::optional<std::string>(language) : std::nullopt;
        ok = ok && std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        // gettext follows LANGUAGE before the locale's own language, but ignores it in the C
        // locale. That is why both are set.
        setenv("LANGUAGE", "de", 1);
        bindtextdomain(kTextDomain, (dir / "locale").c_str());
        // The texts come out as UTF-8 whatever encoding the locale names.
        bind_textdomain_codeset(kTextDomain, "UTF-8");
        textdomain(kTextDomain);
    }
    ~ScopedCatalogue()
    {
        textdomain(oldDomain_.c_str());
        bindtextdomain(kTextDomain, oldBinding_.c_str());
        if (oldLanguage_)
            setenv("LANGUAGE", oldLanguage_->c_str(), 1);
        else
            unsetenv("LANGUAGE");
        std::setlocale(LC_ALL, oldLocale_.c_str());
    }

    bool ok = false;

private:
    std::string oldLocale_, oldDomain_, oldBinding_;
    std::optional<std::string> oldLanguage_;
};

} // namespace

// A catalogue found beside the program decides the formats: texts that printf would read
// missing or wrong arguments with must still show some text and crash nothing.
TEST_F(DeleteFlow, HostileTranslationsShowSomeTextAndCrashNothing)
{
    dir_.File("left/Ordner/x.txt", "x", kNew);
    dir_.Dir("right");
    TqelMain& w = OpenPair();
    // Declared before the catalogue object, the folder is destroyed after it, so the binding is
    // back to the old one before the files disappear.
    TempDir catalogue;
    ScopedCatalogue hostile(catalogue, R"(msgid ""
msgstr "Content-Type: text/plain; charset=UTF-8\n"

msgid "Ausgewählt: %d Dateien"
msgstr "%s%s%s%n"

msgid "Ausgewählt: %d Dateien, %s Bytes"
msgstr "%s Bytes, %d Dateien"

msgid "Löschen des linken Ordners\n%s?"
msgstr "Ordner löschen?"

msgid "… und %zu weitere"
msgstr "%s %s %s weitere"
)");
    ASSERT_TRUE(hostile.ok) << "msgfmt or the German locale is missing";
    // A text that is no msgid of the catalogue comes back as it is. The next line shows that a
    // known one is really replaced.
    ASSERT_STREQ(gettext("Ordner löschen?"), "Ordner löschen?");
    ASSERT_STRNE(gettext("Ausgewählt: %d Dateien"), "Ausgewählt: %d Dateien") << "catalogue not used";

    Options->anzDatLeft = 3;
    Options->SetCountLeft(999); // below a kB the label gives the bytes alone
    Options->anzDatRght = 1;
    w.ShowSelection(1);
    // The translation swaps the two conversions, but the arguments are filled in by order, not by
    // letter: 3 goes to %s and 999 to %d.
    EXPECT_EQ(w.lab_AnzLeft.get_text(), "3 Bytes, 999 Dateien");
    // "%s%s%s%n" meets a single argument. The first %s takes the 1, the other two give nothing,
    // and %n stays as plain text.
    EXPECT_EQ(w.lab_AnzRght.get_text(), "1%n");

    w.cb_AllowDeleteDir.set_active(true);
    w.PopupPos = {5, w.trv_Links.RowTop(Find(w.trv_Links, "Ordner")) + 2};
    w.mpuLDDelete.activate();
    ASSERT_EQ(boxes_.shown.size(), 1u);
    // The translation has no place for the path, so the question appears without it.
    EXPECT_EQ(boxes_.shown[0].text, "Ordner löschen?");
    EXPECT_TRUE(std::filesystem::exists(dir_ / "left/Ordner/x.txt"));

    TExpandErrors errors;
    // The rows serve as twelve distinct addresses. The vector is not resized afterwards, so the
    // pointers handed to Add stay valid.
    std::vector<TddNode> rows(12);
    for (size_t i = 0; i < rows.size(); ++i)
        errors.Add(&rows[i], "Fehler\n" + std::to_string(i));
    const std::string text = errors.Text();
    // Just the last line is compared. Of twelve errors it counts 2 as further ones. The first %s
    // takes that number, the other two stay empty, and the three blanks of the pattern remain.
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), "2   weitere");
}
