// What MoveToTrash leaves in the trash must be read by the desktop's own trash tools, not only
// by our idea of the format: gio (with its trash backend on a private session bus) and trash-cli
// list the original path and the deletion date and bring the items back. They run as child
// processes with HOME and XDG_DATA_HOME of the test, never the real ones.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

#include "TempDir.h"
#include "TrashFixture.h"
#include "fileops/Trash.h"

namespace {

struct Output {
    int status = -1;
    std::string out, err;
};

// Runs a program with the test's environment, feeding `input` on its standard input.
Output RunTool(std::vector<std::string> argv, const std::string& input = {},
               const std::string& cwd = {})
{
    argv.insert(argv.begin(), {"timeout", "120"});
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (!input.empty())
        (void)!write(in[1], input.data(), input.size());
    close(in[1]);
    Output o;
    struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0 && poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? o.out : o.err).append(buf, size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    waitpid(pid, &o.status, 0);
    o.status = WIFEXITED(o.status) ? WEXITSTATUS(o.status) : -1;
    return o;
}

bool OnPath(const std::string& tool)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0)
            return true;
    return false;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream s(text);
    std::string line;
    while (std::getline(s, line))
        lines.push_back(line);
    return lines;
}

// gio prints bytes outside printable ASCII as \xNN and a backslash as "\\".
std::string GioUnescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            out += char(std::stoi(s.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else if (s[i] == '\\' && i + 1 < s.size()) {
            out += s[++i];
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string DeletionDate(const std::string& record)
{
    std::string key = "\nDeletionDate=";
    size_t at = record.find(key);
    return at == std::string::npos ? "" : record.substr(at + key.size(), 19);
}

} // namespace

using TrashClients = TrashFixture;

TEST_F(TrashClients, DesktopToolsListAndRestoreWhatMoveToTrashPut)
{
    for (const char* tool : {"trash-list", "trash-restore", "gio", "dbus-run-session", "timeout"}) {
        ASSERT_TRUE(OnPath(tool))
            << tool << " is missing; scripts/install-deps installs trash-cli, libglib2.0-bin, "
                       "gvfs (the trash backend of gio) and dbus-daemon";
    }
    ASSERT_EQ(access("/usr/libexec/gvfsd-trash", X_OK), 0)
        << "gvfsd-trash is missing; scripts/install-deps installs gvfs";

    // The tools' own runtime and cache folders stay inside the test folder too.
    TempDir runtime;
    chmod(runtime.path().c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    setenv("XDG_CACHE_HOME", (runtime.path() + "/cache").c_str(), 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");

    TempDir src;
    std::string withUmlaut = src.File("Quelle (alt)/Bericht 100% fertig ä (1).txt", "A");
    std::string plain = src.File("Quelle (alt)/Notiz 50% (Entwurf) #2.txt", "B");
    src.File("Quelle (alt)/Ordner ü/x.txt", "C");
    std::string folder = src / "Quelle (alt)/Ordner ü";
    std::map<std::string, std::string> trashName = {
        {withUmlaut, "Bericht 100% fertig ä (1).txt"},
        {plain, "Notiz 50% (Entwurf) #2.txt"},
        {folder, "Ordner ü"},
    };
    std::map<std::string, std::string> date;
    for (const auto& [path, name] : trashName) {
        ASSERT_NO_THROW(MoveToTrash(path)) << path;
        date[path] = DeletionDate(ReadFile(Trash("info/" + name + ".trashinfo")));
        ASSERT_EQ(date[path].size(), 19u);
    }

    // trash-cli: "<date> <time> <original path>" per item.
    Output list = RunTool({"trash-list"});
    ASSERT_EQ(list.status, 0) << list.err;
    std::vector<std::string> listed = Lines(list.out);
    for (const auto& [path, name] : trashName) {
        std::string d = date[path];
        d[10] = ' ';
        EXPECT_NE(std::find(listed.begin(), listed.end(), d + " " + path), listed.end())
            << "trash-list lacks " << path << "\n" << list.out << list.err;
    }

    // gio: "<trash uri>\t<original path>" per item, and the date as an attribute.
    Output gio = RunTool({"dbus-run-session", "--", "gio", "trash", "--list"});
    ASSERT_EQ(gio.status, 0) << gio.err;
    std::map<std::string, std::string> uriOf;
    for (const std::string& line : Lines(gio.out)) {
        size_t tab = line.find('\t');
        if (tab != std::string::npos)
            uriOf[GioUnescape(line.substr(tab + 1))] = line.substr(0, tab);
    }
    for (const auto& [path, name] : trashName) {
        ASSERT_TRUE(uriOf.count(path)) << "gio trash --list lacks " << path << "\n" << gio.out;
        Output info = RunTool({"dbus-run-session", "--", "gio", "info", "-a",
                               "trash::deletion-date", uriOf[path]});
        EXPECT_NE(info.out.find("trash::deletion-date: " + date[path]), std::string::npos)
            << info.out << info.err;
    }

    // Back to their places with their content: gio for a plain name (its restore in this
    // GLib writes non-ASCII names escaped), trash-restore for the others, answering its
    // question on standard input.
    Output restore = RunTool({"dbus-run-session", "--", "gio", "trash", "--restore", uriOf[plain]});
    EXPECT_EQ(restore.status, 0) << restore.err;
    for (const std::string& path : {withUmlaut, folder}) {
        Output r = RunTool({"trash-restore", path}, "0\n", src.path());
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
    EXPECT_EQ(ReadFile(plain), "B");
    EXPECT_EQ(ReadFile(withUmlaut), "A");
    EXPECT_EQ(ReadFile(folder + "/x.txt"), "C");
    EXPECT_TRUE(Names(Trash("files")).empty());
    EXPECT_TRUE(Names(Trash("info")).empty());
}
