// Boxes and questions that name a file whose name is not UTF-8, shown by the real message
// boxes while a screen reader reads every window: the program lives, and the box reads as
// the tree does. The test runs in a session bus of its own with the desktop's accessibility
// bus and a small reader (tests/support/screen_reader.py) where the machine has them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/messagedialog.h>
#include <glibmm/main.h>

#include "ScreenReader.h"
#include "TestEnv.h"
#include "TreeFixture.h"
#include "WithoutAccessOverride.h"
#include "app/ErrorHandler.h"
#include "app/GtkMessageBoxes.h"

using namespace treetest;

namespace {

// What a box showed: its caption and the texts of its labels.
struct SeenBox {
    std::string caption;
    std::string text;
};

void CollectLabels(GtkWidget* widget, gpointer data)
{
    auto* texts = static_cast<std::string*>(data);
    if (GTK_IS_LABEL(widget)) {
        const char* t = gtk_label_get_text(GTK_LABEL(widget));
        if (t && *t)
            *texts += (texts->empty() ? "" : "|") + std::string(t);
    }
    // The message, not the buttons' captions.
    if (GTK_IS_CONTAINER(widget) && !GTK_IS_BUTTON(widget))
        gtk_container_forall(GTK_CONTAINER(widget), CollectLabels, data);
}

// Answers each box that comes up with `response`, after it has stood long enough for a
// reader to read it, and records what it showed.
class BoxAnswerer {
public:
    explicit BoxAnswerer(int response) : response_(response)
    {
        timer_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &BoxAnswerer::Tick), 20);
    }
    ~BoxAnswerer() { timer_.disconnect(); }

    std::vector<SeenBox> seen;

private:
    bool Tick()
    {
        for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
            auto* box = dynamic_cast<Gtk::MessageDialog*>(w);
            if (!box || !box->get_mapped())
                continue;
            // About half a second up: the reader has read the box meanwhile.
            if (++ticks_ < 25)
                return true;
            ticks_ = 0;
            SeenBox s{box->get_title(), {}};
            CollectLabels(GTK_WIDGET(box->gobj()), &s.text);
            seen.push_back(s);
            box->response(response_);
        }
        return true;
    }

    int response_;
    int ticks_ = 0;
    sigc::connection timer_;
};

class NameBoxes : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        previous_ = SetMessageBoxes(&real_);
    }
    void TearDown() override
    {
        SetMessageBoxes(previous_);
        WindowTest::TearDown();
    }

    GtkMessageBoxes real_;
    MessageBoxes* previous_ = nullptr;
};

} // namespace

TEST(ScreenReaderSession, IsConnected)
{
    if (!screenreader::Running())
        GTEST_SKIP() << "the boxes are shown without a screen reader: " << screenreader::Why();
    EXPECT_GT(screenreader::Pid(), 0);
}

TEST_F(NameBoxes, AFolderNameThatIsNotUtf8ReadsInTheUnreadableBoxAndTheQuestionAsInTheTree)
{
    const std::string folder = "z\xfc";
    dir_.File("left/" + folder + "/f.txt", "l", kOld);
    dir_.File("right/" + folder + "/f.txt", "r", kNew);
    TqelMain& w = OpenPair();
    TddNode* row = Find(w.trv_Links, folder);
    ASSERT_NE(row, nullptr);
    const std::string shownName = Glib::filename_display_name(folder);
    ASSERT_TRUE(g_utf8_validate(shownName.c_str(), -1, nullptr));

    {
        BoxAnswerer ok(Gtk::RESPONSE_OK);
        ASSERT_EQ(chmod((dir_ / ("left/" + folder)).c_str(), 0), 0);
        {
            WithoutAccessOverride asUser;
            w.trv_Links.SetExpanded(row, true);
            Flush();
        }
        chmod((dir_ / ("left/" + folder)).c_str(), 0755);
        ASSERT_EQ(ok.seen.size(), 1u);
        EXPECT_EQ(ok.seen[0].caption, "Kelvaron — Fehler");
        EXPECT_EQ(ok.seen[0].text, "Der Ordner kann nicht gelesen werden:\n" + dir_.path() + "/left/" + shownName +
                                       ": " + std::strerror(EACCES));
    }

    w.cb_AllowDeleteDir.set_active(true);
    row = Find(w.trv_Links, folder);
    ASSERT_NE(row, nullptr);
    w.PopupPos = {5, w.trv_Links.RowTop(row) + 2};
    {
        BoxAnswerer no(Gtk::RESPONSE_NO);
        w.mpuLDDelete.activate();
        ASSERT_EQ(no.seen.size(), 1u);
        EXPECT_EQ(no.seen[0].text, "Löschen des linken Ordners\n" + dir_.path() + "/left/" + shownName + "?");
    }
    EXPECT_TRUE(std::filesystem::exists(dir_ / ("left/" + folder + "/f.txt")));

    if (screenreader::Running()) {
        // The reader read both boxes as they were shown, and is still there to read more.
        const std::string heard = screenreader::Transcript();
        EXPECT_NE(heard.find(dir_.path() + "/left/" + shownName + ": "), std::string::npos) << heard;
        EXPECT_NE(heard.find(dir_.path() + "/left/" + shownName + "?"), std::string::npos) << heard;
        EXPECT_EQ(waitpid(screenreader::Pid(), nullptr, WNOHANG), 0);
    }
}

int main(int argc, char** argv)
{
    testenv::Setup();
    // A session bus of this run's own, so that the accessibility bus and the reader are ours;
    // the run inside it makes a test folder of its own below this one.
    if (const int rc = screenreader::RunInOwnSession(argc, argv); rc >= 0) {
        testenv::TearDown();
        return rc;
    }
    ::testing::InitGoogleTest(&argc, argv);
    screenreader::StartReader();
    Gtk::Main kit(argc, argv);
    // As at the program's start: an error of a handler is shown in the box.
    InstallExceptionHandler();
    const int rc = RUN_ALL_TESTS();
    screenreader::StopReader();
    testenv::TearDown();
    return rc;
}
