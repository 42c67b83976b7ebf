// The real program under the display: one instance only, a second start ends at once and
// brings the first one's window to the front; closing stores the window's place and size,
// and the next start opens there. The test process's environment (HOME, XDG_CONFIG_HOME,
// TEMP) points into its own temporary folder, and the started programs inherit it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (Clock::now() > end)
            return false;
        usleep(10000);
    }
    return true;
}

// Starts the program with the given arguments; it dies with the test process, so a failed
// test never leaves it running (and holding the test runner's output open).
pid_t StartProgram(std::vector<const char*> args = {})
{
    std::vector<char*> argv{const_cast<char*>(KELVARON_BINARY)};
    for (const char* a : args)
        argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        execv(KELVARON_BINARY, argv.data());
        _exit(127);
    }
    return pid;
}

// Other tests open and close windows on the same display; a window that vanishes between
// two requests is not an error of this test.
int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

// Waits for the process to end; its exit code, or -1 on a timeout or a signal.
int WaitExit(pid_t pid, int timeoutMs)
{
    int status = 0;
    const bool ended = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ConfigFolder()
{
    return std::string(std::getenv("XDG_CONFIG_HOME")) + "/ovatek/Kelvaron";
}

std::string Endpoint()
{
    return std::string(std::getenv("TEMP")) + "/QELServer";
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            GTEST_SKIP() << "no display";
        root_ = DefaultRootWindow(display_);
        XSetErrorHandler(&IgnoreXErrors);
        // A profile whose folders exist, so the first showing opens no box.
        fs::create_directories(ConfigFolder());
        std::ofstream(ConfigFolder() + "/qel_Profile.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<profiles>\n  <profil id=\"Test\">\n"
            << "    <pfadLinks>" << sides_.Dir("links") << "</pfadLinks>\n"
            << "    <pfadrechts>" << sides_.Dir("rechts") << "</pfadrechts>\n"
            << "    <filter>'.*'</filter>\n  </profil>\n</profiles>\n";
        fs::remove(ConfigFolder() + "/Kelvaron.xml");
    }
    void TearDown() override
    {
        for (pid_t pid : started_)
            if (waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        if (display_)
            XCloseDisplay(display_);
    }

    pid_t Start()
    {
        pid_t pid = StartProgram();
        EXPECT_GT(pid, 0);
        started_.push_back(pid);
        return pid;
    }

    // The process that owns a window, from the toolkit's _NET_WM_PID; 0 when unknown.
    pid_t WindowPid(Window w)
    {
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        pid_t pid = 0;
        if (XGetWindowProperty(display_, w, XInternAtom(display_, "_NET_WM_PID", False), 0, 1, False,
                               XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
            data && n == 1)
            pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        if (data)
            XFree(data);
        return pid;
    }

    // The shown top-level windows titled "Kelvaron" of one process (other tests share the
    // display), bottom to top.
    std::vector<Window> MainWindows(pid_t pid)
    {
        std::vector<Window> found;
        Window rootRet, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, root_, &rootRet, &parent, &children, &count))
            return found;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            char* name = nullptr;
            if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable &&
                XFetchName(display_, children[i], &name) && name) {
                if (std::string(name) == "Kelvaron" && WindowPid(children[i]) == pid)
                    found.push_back(children[i]);
                XFree(name);
            }
        }
        if (children)
            XFree(children);
        return found;
    }

    // Position in the stacking order among root's children (higher is in front).
    int StackPosition(Window w)
    {
        Window rootRet, parent, *children = nullptr;
        unsigned count = 0;
        int pos = -1;
        if (XQueryTree(display_, root_, &rootRet, &parent, &children, &count))
            for (unsigned i = 0; i < count; ++i)
                if (children[i] == w)
                    pos = static_cast<int>(i);
        if (children)
            XFree(children);
        return pos;
    }

    Window WaitForMainWindow(pid_t pid)
    {
        Window w = 0;
        WaitUntil([&] {
            struct stat st {};
            auto windows = MainWindows(pid);
            if (windows.size() == 1 && lstat(Endpoint().c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
                w = windows[0];
            return w != 0;
        }, 15000);
        return w;
    }

    void CloseByWindowManager(Window w)
    {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, w, False, NoEventMask, &ev);
        XSync(display_, False);
    }

    void Geometry(Window w, int& x, int& y, int& width, int& height)
    {
        XWindowAttributes a;
        XGetWindowAttributes(display_, w, &a);
        Window child;
        XTranslateCoordinates(display_, w, root_, 0, 0, &x, &y, &child);
        width = a.width;
        height = a.height;
    }

    Display* display_ = nullptr;
    Window root_ = 0;
    TempDir sides_;
    std::vector<pid_t> started_;
};

TEST_F(Startup, SecondStartEndsAtOnceAndRaisesTheFirst)
{
    const pid_t first = Start();
    const Window main = WaitForMainWindow(first);
    ASSERT_NE(main, 0u) << "the first start shows its window";

    // Another window covers it.
    Window cover = XCreateSimpleWindow(display_, root_, 0, 0, 1280, 1024, 0, 0, 0);
    XMapRaised(display_, cover);
    XSync(display_, False);
    ASSERT_GT(StackPosition(cover), StackPosition(main));

    // A mistyped option is refused; the running window hears nothing of it.
    const pid_t typo = StartProgram({"--compre", "X"});
    ASSERT_GT(typo, 0);
    EXPECT_EQ(WaitExit(typo, 10000), 2);
    usleep(1500000); // more than one tick of the running window's channel
    XSync(display_, False);
    EXPECT_GT(StackPosition(cover), StackPosition(main));

    const auto t0 = Clock::now();
    const pid_t second = StartProgram();
    ASSERT_GT(second, 0);
    EXPECT_EQ(WaitExit(second, 10000), 0);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    EXPECT_LT(ms, 3000) << "the second start ends at once";

    EXPECT_TRUE(WaitUntil([&] {
        XSync(display_, False);
        return StackPosition(main) > StackPosition(cover);
    }, 4000)) << "the first instance comes to the front within its next tick";
    EXPECT_EQ(MainWindows(first).size(), 1u);

    XDestroyWindow(display_, cover);
    CloseByWindowManager(main);
    EXPECT_EQ(WaitExit(first, 10000), 0);
    EXPECT_FALSE(fs::exists(Endpoint())) << "the endpoint goes with the instance";
}

TEST_F(Startup, ClosingStoresPlaceAndSizeAndTheNextStartOpensThere)
{
    const pid_t first = Start();
    Window main = WaitForMainWindow(first);
    ASSERT_NE(main, 0u);
    int x, y, w, h;
    Geometry(main, x, y, w, h);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 50);
    EXPECT_EQ(w, 1010);
    EXPECT_EQ(h, 627);

    // The user moves and resizes it; the close request comes after, in the same event order.
    XMoveResizeWindow(display_, main, 120, 80, 900, 600);
    XSync(display_, False);
    CloseByWindowManager(main);
    ASSERT_EQ(WaitExit(first, 10000), 0);

    std::ifstream in(ConfigFolder() + "/Kelvaron.xml");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<MainForm qelMain_Top=\"80\" qelMain_Left=\"120\" qelMain_Width=\"900\" "
                        "qelMain_Height=\"600\" aktuellesProfil=\"0\"/>"),
              std::string::npos)
        << text;

    const pid_t again = Start();
    main = WaitForMainWindow(again);
    ASSERT_NE(main, 0u);
    EXPECT_TRUE(WaitUntil([&] {
        Geometry(main, x, y, w, h);
        return x == 120 && y == 80 && w == 900 && h == 600;
    }, 3000)) << x << "," << y << " " << w << "x" << h;
    CloseByWindowManager(main);
    EXPECT_EQ(WaitExit(again, 10000), 0);
}

TEST_F(Startup, LanguageOptionsAreNotRejected)
{
    const pid_t pid = StartProgram({"-l", "de", "--lang=en", "--lang", "fr", "irgendwas", "--sync", "--name",
                                    "kelvaron", "--class=Kelvaron"});
    ASSERT_GT(pid, 0);
    started_.push_back(pid);
    const Window main = WaitForMainWindow(pid);
    ASSERT_NE(main, 0u) << "the program starts with the language and toolkit options and stray arguments";
    CloseByWindowManager(main);
    EXPECT_EQ(WaitExit(pid, 10000), 0);
}

} // namespace
