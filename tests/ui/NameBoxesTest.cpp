// Boxes and questions that name a file whose name is not UTF-8, shown by the real message
// boxes while a screen reader reads every window: the program lives, and the box reads as
// the tree does. The test runs in a session bus of its own with the desktop's accessibility
// bus and a small reader (tests/support/screen_reader.py) where the machine has them.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/messagedialog.h>
#include <glibmm/main.h>

#include "TestEnv.h"
#include "TreeFixture.h"
#include "WithoutAccessOverride.h"
#include "app/ErrorHandler.h"
#include "platform/GtkMessageBoxes.h"

extern char** environ;

using namespace treetest;

namespace {

// The reader of this run: its transcript, or why there is none.
struct ScreenReader {
    pid_t pid = -1;
    std::string transcript;
    std::string missing;

    std::string Read() const
    {
        std::ifstream in(transcript);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
} reader;

const char* const kSessionFlag = "KELVARON_TEST_A11Y_SESSION";

bool Executable(const std::string& path)
{
    return access(path.c_str(), X_OK) == 0;
}

bool Runs(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Why the accessibility stack cannot run here, or "" when it can.
std::string WhyNoAccessibility()
{
    if (!Runs("command -v dbus-run-session"))
        return "dbus-run-session is missing (dbus-daemon)";
    if (!Executable("/usr/libexec/at-spi-bus-launcher"))
        return "the accessibility bus is missing (at-spi2-core)";
    if (access((std::string(GTK2_LIBDIR) + "/gtk-2.0/modules/libatk-bridge.so").c_str(), R_OK) != 0)
        return "the toolkit's accessibility bridge is missing (libatk-adaptor)";
    // The system's own Python, where the distribution installs the reader's library.
    if (!Runs("/usr/bin/python3 -c 'import pyatspi'"))
        return "no reader client (python3-pyatspi)";
    return {};
}

// Starts the reader and waits until it listens.
void StartReader()
{
    reader.transcript = testenv::Root() + "/reader.txt";
    int out[2];
    if (pipe(out) != 0) {
        reader.missing = "no pipe";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string script = SCREEN_READER_SCRIPT;
    char* args[] = {const_cast<char*>("/usr/bin/python3"), script.data(), reader.transcript.data(), nullptr};
    const int rc = posix_spawn(&reader.pid, "/usr/bin/python3", &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string said;
    if (rc == 0) {
        pollfd p{out[0], POLLIN, 0};
        char buf[64];
        while (said.find("ready") == std::string::npos && poll(&p, 1, 30000) > 0) {
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0)
                break;
            said.append(buf, size_t(n));
        }
    }
    close(out[0]);
    if (said.find("ready") == std::string::npos) {
        reader.missing = "the reader did not connect to the accessibility bus";
        if (reader.pid > 0) {
            kill(reader.pid, SIGTERM);
            waitpid(reader.pid, nullptr, 0);
        }
        reader.pid = -1;
    }
}

void StopReader()
{
    if (reader.pid <= 0)
        return;
    kill(reader.pid, SIGTERM);
    waitpid(reader.pid, nullptr, 0);
    reader.pid = -1;
}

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
    if (!reader.missing.empty())
        GTEST_SKIP() << "the boxes are shown without a screen reader: " << reader.missing;
    EXPECT_GT(reader.pid, 0);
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

    if (reader.pid > 0) {
        // The reader read both boxes as they were shown, and is still there to read more.
        const std::string heard = reader.Read();
        EXPECT_NE(heard.find(dir_.path() + "/left/" + shownName + ": "), std::string::npos) << heard;
        EXPECT_NE(heard.find(dir_.path() + "/left/" + shownName + "?"), std::string::npos) << heard;
        EXPECT_EQ(waitpid(reader.pid, nullptr, WNOHANG), 0);
    }
}

int main(int argc, char** argv)
{
    testenv::Setup();
    // A session bus of this run's own, so that the accessibility bus and the reader are ours;
    // the run inside it makes a test folder of its own below this one.
    std::string why = std::getenv(kSessionFlag) ? std::string() : WhyNoAccessibility();
    if (!std::getenv(kSessionFlag) && why.empty()) {
        // The accessibility bus keeps its socket here, not in the user's own runtime folder.
        const std::string runtime = testenv::Root() + "/runtime";
        mkdir(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv(kSessionFlag, "1", 1);
        std::vector<char*> args{const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        pid_t child = -1;
        if (posix_spawnp(&child, "dbus-run-session", nullptr, nullptr, args.data(), environ) == 0) {
            int status = 0;
            waitpid(child, &status, 0);
            testenv::TearDown();
            if (WIFSIGNALED(status)) {
                std::fprintf(stderr, "the run in its own session ended by signal %d\n", WTERMSIG(status));
                return 128 + WTERMSIG(status);
            }
            return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
        }
        why = "dbus-run-session cannot be started";
        unsetenv(kSessionFlag);
    }

    ::testing::InitGoogleTest(&argc, argv);
    if (std::getenv(kSessionFlag)) {
        unsetenv("NO_AT_BRIDGE");
        setenv("GTK_MODULES", "gail:atk-bridge", 1);
        StartReader();
    } else {
        reader.missing = why;
    }
    Gtk::Main kit(argc, argv);
    // As at the program's start: an error of a handler is shown in the box.
    InstallExceptionHandler();
    const int rc = RUN_ALL_TESTS();
    StopReader();
    testenv::TearDown();
    return rc;
}
