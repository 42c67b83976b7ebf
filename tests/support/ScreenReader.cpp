/*
 * Runs a screen reader client as a child process beside the program under test and exchanges lines
 * with it over two pipes. RunInOwnSession first starts the program again inside a private D-Bus
 * session, marked by an environment variable; in that second run StartReader launches the client
 * and waits for its "ready". Ask then sends a question and returns the answer line, from which
 * Strings and Number pick values. The process ids, descriptors and the failure reason are shared
 * by all these functions without a lock.
 */
#include "ScreenReader.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include <gtkmm/main.h>

#include "TestEnv.h"

extern char** environ;

namespace screenreader {
namespace {

// Inherited by the second run, where it stops RunInOwnSession from starting yet another and lets
// StartReader go ahead.
const char* const kSessionFlag = "KELVARON_TEST_A11Y_SESSION";

pid_t readerPid = -1;
int toReader = -1;
int fromReader = -1;
std::string pending; // what the reader said beyond the last answer taken
std::string transcript;
std::string why;

bool Executable(const std::string& path)
{
    return access(path.c_str(), X_OK) == 0;
}

// Goes through the shell, which "command -v" needs as a shell builtin.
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

// One line the reader said, "" when nothing came in time; events run while waiting.
std::string ReadLine(int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A line already in pending is taken before the clock is looked at. One read may bring
    // several: from "a" and "b", the first call returns "a" and the next finds "b" without
    // reading.
    for (;;) {
        if (const size_t nl = pending.find('\n'); nl != std::string::npos) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            return line;
        }
        if (std::chrono::steady_clock::now() > end)
            return {};
        // The toolkit answers accessibility requests from its main loop, so the reader could not
        // finish its answer if this thread merely blocked.
        while (Gtk::Main::instance() && Gtk::Main::events_pending())
            Gtk::Main::iteration(false);
        pollfd p{fromReader, POLLIN, 0};
        // The wait is 5 ms at a time, so that events keep running between the polls.
        if (poll(&p, 1, 5) > 0) {
            char buf[65536];
            const ssize_t n = read(fromReader, buf, sizeof buf);
            // End of file means the reader has gone, so there is no point in waiting out the time.
            if (n <= 0)
                return {};
            pending.append(buf, size_t(n));
        }
    }
}

} // namespace

// Returns -1 where no second run took place: inside the second run itself, or when one cannot be
// made, with the reason in why. Otherwise the result is the exit status of that run; one ended by
// signal 11 gives 128 + 11 = 139.
int RunInOwnSession(int argc, char** argv)
{
    if (std::getenv(kSessionFlag))
        return -1;
    why = WhyNoAccessibility();
    if (!why.empty())
        return -1;
    // The accessibility bus keeps its socket here, not in the user's own runtime folder.
    const std::string runtime = testenv::Root() + "/runtime";
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv(kSessionFlag, "1", 1);
    // The same program with the same arguments, argv[0] included, follows the "--".
    std::vector<char*> args{const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    pid_t child = -1;
    if (posix_spawnp(&child, "dbus-run-session", nullptr, nullptr, args.data(), environ) != 0) {
        why = "dbus-run-session cannot be started";
        // Without this, StartReader would take the present process for the one in its own session.
        unsetenv(kSessionFlag);
        return -1;
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "the run in its own session ended by signal %d\n", WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

const std::string& Why()
{
    return why;
}

// A failure is not returned but left in why, with no reader running; callers learn of it from
// Running() and Why().
void StartReader(bool serve)
{
    if (!std::getenv(kSessionFlag)) {
        // A reason found by RunInOwnSession is more precise and is kept.
        if (why.empty())
            why = "no session of the run's own";
        return;
    }
    // GTK reads its module list when it is initialised, so these variables only work if this runs
    // earlier.
    unsetenv("NO_AT_BRIDGE");
    setenv("GTK_MODULES", "gail:atk-bridge", 1);
    transcript = testenv::Root() + "/reader.txt";
    // out carries the reader's output to this process, in carries questions to its input.
    int out[2], in[2];
    if (pipe(out) != 0 || pipe(in) != 0) {
        why = "no pipe";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    // The child gives up its copies of the parent's ends. If it kept in[1], its own input would
    // never end when toReader is closed.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    std::string script = SCREEN_READER_SCRIPT;
    std::vector<char*> args{const_cast<char*>("/usr/bin/python3"), script.data(), transcript.data()};
    if (serve)
        args.push_back(const_cast<char*>("serve"));
    args.push_back(nullptr);
    const int rc = posix_spawn(&readerPid, "/usr/bin/python3", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed here, so that the reader's exit shows as end of file on
    // fromReader.
    close(out[1]);
    close(in[0]);
    fromReader = out[0];
    toReader = in[1];
    if (rc != 0 || ReadLine(30000) != "ready") {
        why = "the reader did not connect to the accessibility bus";
        StopReader();
    }
}

// May be called again without effect, as everything is reset to -1. Closing toReader also makes a
// later Ask() return "" at once.
void StopReader()
{
    if (toReader >= 0)
        close(toReader);
    if (fromReader >= 0)
        close(fromReader);
    toReader = fromReader = -1;
    if (readerPid > 0) {
        kill(readerPid, SIGTERM);
        // Reaps the child, which would otherwise stay a zombie until this process ends.
        waitpid(readerPid, nullptr, 0);
    }
    readerPid = -1;
}

// Tells that a reader was started and not stopped since; the process itself is not probed.
bool Running()
{
    return readerPid > 0;
}

pid_t Pid()
{
    return readerPid;
}

std::string Transcript()
{
    std::ifstream in(transcript);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An empty result stands for no reader, a failed write, a timeout or an empty answer alike.
std::string Ask(const std::string& question, int timeoutMs)
{
    if (toReader < 0)
        return {};
    const std::string line = question + "\n";
    if (write(toReader, line.data(), line.size()) != ssize_t(line.size()))
        return {};
    return ReadLine(timeoutMs);
}

namespace {

// One JSON string from at (its opening quote); at ends after its closing quote. The reader
// writes UTF-8 as it is: only quotes, backslashes and control characters are escaped.
std::string JsonString(const std::string& s, size_t& at)
{
    std::string out;
    for (++at; at < s.size() && s[at] != '"'; ++at) {
        // A backslash that is the last character has nothing to escape and is kept as it stands.
        if (s[at] != '\\' || at + 1 >= s.size()) {
            out += s[at];
            continue;
        }
        switch (s[++at]) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'u':
            out += char(std::stoi(s.substr(at + 1, 4), nullptr, 16));
            at += 4;
            break;
        default: out += s[at]; break;
        }
    }
    ++at;
    return out;
}

// Finds the first place where the key stands, at whatever depth, and returns the index of its
// value. The 4 counts two quotes, the colon and exactly one space: in {"x": 5} the key is found at
// 1, and 1 + 1 + 4 = 6 is the digit.
size_t ValueOf(const std::string& answer, const std::string& key)
{
    const size_t k = answer.find("\"" + key + "\": ");
    return k == std::string::npos ? k : k + key.size() + 4;
}

} // namespace

std::vector<std::string> Strings(const std::string& answer, const std::string& key)
{
    std::vector<std::string> list;
    size_t at = ValueOf(answer, key);
    // A missing key and a value that is no array both give an empty list.
    if (at == std::string::npos || answer[at] != '[')
        return list;
    ++at;
    // JsonString moves at beyond the closing quote, so a ] within a string does not end the list.
    // Commas, spaces and items that are not strings are stepped over.
    while (at < answer.size() && answer[at] != ']') {
        if (answer[at] == '"')
            list.push_back(JsonString(answer, at));
        else
            ++at;
    }
    return list;
}

double Number(const std::string& answer, const std::string& key)
{
    const size_t at = ValueOf(answer, key);
    // NaN tells a missing key from a real 0 and fails every equality check. strtod stops at the
    // first character that is not part of the number, so the comma or brace after it does no harm.
    return at == std::string::npos ? std::numeric_limits<double>::quiet_NaN() : std::strtod(answer.c_str() + at, nullptr);
}

} // namespace screenreader
