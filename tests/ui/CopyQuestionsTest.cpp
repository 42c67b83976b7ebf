// The questions before a copy on a bad day, as the user meets them in the real boxes: a mass
// change first and alone, No by default; the files the stick cannot take asked about once per
// profile and set of files; the command's question last, with what it is about to copy.
#include <gtkmm/checkbutton.h>
#include <gtkmm/messagedialog.h>

#include <algorithm>

#include "ScratchMount.h"
#include "TreeFixture.h"
#include "UiEvents.h"
#include "app/GtkMessageBoxes.h"
#include "platform/FileUtil.h"

using namespace treetest;

namespace {

// A box as it was on the screen: its text and, where it had one, its check box.
struct ScreenBox {
    std::string text;
    bool check = false, ticked = false;
};

class CopyQuestions : public WindowTest {
protected:
    // Runs `command` with the program's own boxes, each answered with Enter as it appears.
    std::vector<ScreenBox> AnswerWithEnter(const std::function<void()>& command)
    {
        GtkMessageBoxes real;
        MessageBoxes* recording = SetMessageBoxes(&real);
        std::vector<ScreenBox> seen;
        Gtk::MessageDialog* answered = nullptr;
        sigc::connection timer = Glib::signal_timeout().connect([&] {
            for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
                auto* box = dynamic_cast<Gtk::MessageDialog*>(w);
                if (!box || !box->get_mapped() || box == answered)
                    continue;
                answered = box;
                ScreenBox shown{box->property_text().get_value()};
                for (Gtk::Widget* child : box->get_message_area()->get_children())
                    if (auto* check = dynamic_cast<Gtk::CheckButton*>(child)) {
                        shown.check = true;
                        shown.ticked = check->get_active();
                    }
                seen.push_back(shown);
                SendKey(*box, GDK_Return);
            }
            return true;
        }, 20);
        command();
        timer.disconnect();
        SetMessageBoxes(recording);
        return seen;
    }

    // "suchen" and "kopieren" on the left.
    void FindAndCopy(TqelMain& w)
    {
        w.bbt_FindLinks.clicked();
        w.bbt_CopyLeftToRght.clicked();
    }
};

std::vector<std::string> StickNames(const std::string& folder)
{
    std::vector<std::string> names = FolderNames(folder);
    names.erase(std::remove(names.begin(), names.end(), ".kelvaron-versions"), names.end());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// 25 files replaced by their encrypted selves and one name the stick cannot take: the mass
// change comes first and alone, Enter there changes nothing; after its Yes the other questions
// follow, the command's own last with the counts and bytes it copies.
TEST_F(CopyQuestions, OnABadDayTheMassChangeComesFirstAloneAndEnterChangesNothing)
{
    ScratchMount stick(ScratchMount::Exfat, dir_ / "right", 8 * 1024);
    if (!stick.Mounted())
        GTEST_SKIP() << stick.Error();
    for (int i = 0; i < 25; ++i) {
        const std::string name = "f" + std::to_string(i) + ".doc";
        dir_.File("right/" + name, "good", kOld);
        dir_.File("left/" + name, "encrypted", kNew);
    }
    dir_.File("left/zeit 12:30.txt", "doppelpunkt", kNew);
    TqelMain& w = OpenPair();
    const std::vector<std::string> before = StickNames(stick.Point());

    const std::vector<ScreenBox> seen = AnswerWithEnter([&] { FindAndCopy(w); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "Diese Kopie ersetzt 25 von 25 Dateien in den Zielordnern.\n"
                            "Das ist ungewöhnlich, etwa nach Schadsoftware oder bei einem falschen Datum am Computer.\n"
                            "Die alten Dateien werden in " + stick.Point() + "/.kelvaron-versions aufbewahrt.\n\n"
                            "Trotzdem kopieren?");
    EXPECT_FALSE(seen[0].check);
    EXPECT_EQ(StickNames(stick.Point()), before);
    EXPECT_EQ(ReadFile(stick.Point() + "/f0.doc"), "good");
    EXPECT_EQ(w.trv_Links.SelectedCount(), 26) << "no rescan: the selection stays";

    boxes_.answers = {mrYes, mrYes, mrYes};
    w.bbt_CopyLeftToRght.clicked();
    ASSERT_EQ(boxes_.shown.size(), 3u);
    EXPECT_EQ(boxes_.shown[0].text.rfind("Diese Kopie ersetzt 25 von 25 Dateien", 0), 0u) << boxes_.shown[0].text;
    EXPECT_EQ(boxes_.shown[1].text, "Diese Dateien kann das Ziel nicht aufnehmen:\nzeit 12:30.txt (Name nicht erlaubt)"
                                    "\n\nDie übrigen Dateien kopieren?");
    EXPECT_EQ(boxes_.shown[2].text, "Alle selektierten Dateien von\nlinks nach rechts kopieren?\n\n"
                                    "25 Dateien kopieren (225 Bytes)");
    EXPECT_EQ(ReadFile(stick.Point() + "/f0.doc"), "encrypted");
}

// The box about the files the stick cannot take offers to leave them out from now on, ticked:
// Enter answers No and keeps nothing; after Yes the same files are left out without a box, and
// a new one the stick cannot take brings the box back, naming all of them. A name that is not
// UTF-8 is kept as its bytes.
TEST_F(CopyQuestions, TheFilesTheStickCannotTakeAreAskedAboutOncePerSet)
{
    ScratchMount stick(ScratchMount::Exfat, dir_ / "right", 8 * 1024);
    if (!stick.Mounted())
        GTEST_SKIP() << stick.Error();
    dir_.File("left/gut.txt", "gut", kOld);
    dir_.File("left/zeit 12:30.txt", "doppelpunkt", kOld);
    dir_.File("left/alt\xE4.txt", "latin-1", kOld);
    TqelMain& w = OpenPair();
    // As the box shows a name that is not UTF-8.
    const std::string refused = "Diese Dateien kann das Ziel nicht aufnehmen:\nalt\xEF\xBF\xBD.txt (Name nicht erlaubt)\n"
                                "zeit 12:30.txt (Name nicht erlaubt)";

    const std::vector<ScreenBox> seen = AnswerWithEnter([&] { FindAndCopy(w); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, refused + "\n\nDie übrigen Dateien kopieren?");
    EXPECT_TRUE(seen[0].check);
    EXPECT_TRUE(seen[0].ticked);
    EXPECT_TRUE(StickNames(stick.Point()).empty());
    EXPECT_FALSE(fs::exists(KonfigFolder() + "Auslassen.xml"));

    boxes_.answers = {mrYes, mrYes};
    w.bbt_CopyLeftToRght.clicked();
    ASSERT_EQ(boxes_.shown.size(), 2u);
    EXPECT_EQ(boxes_.shown[0].choice, "Diese Dateien künftig auslassen, ohne zu fragen");
    EXPECT_TRUE(boxes_.shown[0].offered);
    EXPECT_EQ(boxes_.shown[0].defaultAnswer, mrNo);
    EXPECT_EQ(StickNames(stick.Point()), std::vector<std::string>{"gut.txt"});

    // Nothing else to copy: nothing to ask either.
    boxes_.shown.clear();
    FindAndCopy(w);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_FALSE(boxes_.shown[0].question);
    EXPECT_EQ(boxes_.shown[0].text, "Keine Datei zu kopieren!");

    // The next day: only the command's question, for what is copied.
    dir_.File("left/gut.txt", "besser", kNew);
    w.bbt_Refresh.clicked();
    boxes_.shown.clear();
    boxes_.answers = {mrYes};
    FindAndCopy(w);
    ASSERT_EQ(boxes_.shown.size(), 1u) << boxes_.shown[0].text;
    EXPECT_EQ(boxes_.shown[0].text, "Alle selektierten Dateien von\nlinks nach rechts kopieren?\n\n"
                                    "1 Datei kopieren (6 Bytes)");
    EXPECT_EQ(ReadFile(stick.Point() + "/gut.txt"), "besser");

    // A new file the stick cannot take brings the box back, naming all of them; where they are
    // all the copy has, leaving them out is the only question.
    dir_.File("left/neu?.txt", "frage", kNew);
    w.bbt_Refresh.clicked();
    boxes_.shown.clear();
    boxes_.answers = {mrYes};
    FindAndCopy(w);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].defaultAnswer, mrNo);
    EXPECT_EQ(boxes_.shown[0].text, "Diese Dateien kann das Ziel nicht aufnehmen:\nalt\xE4.txt (Name nicht erlaubt)\n"
                                    "neu?.txt (Name nicht erlaubt)\nzeit 12:30.txt (Name nicht erlaubt)"
                                    "\n\nDiese Dateien künftig auslassen, ohne zu fragen?");
    boxes_.shown.clear();
    FindAndCopy(w);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, "Keine Datei zu kopieren!");
    EXPECT_EQ(StickNames(stick.Point()), std::vector<std::string>{"gut.txt"});
}
