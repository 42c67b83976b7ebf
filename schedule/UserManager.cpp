/*
 * Runs systemctl as a child process, waits for it and gives back its exit code and what it wrote
 * on stderr. Callers reach it through TheUserManager, which prefers the manager set last. That one
 * is not owned here and must live until it is replaced.
 */
#include "schedule/UserManager.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class SystemctlUserManager : public UserManager {
public:
    int Systemctl(const std::vector<std::string>& args, std::string& output) override
    {
        output.clear();
        std::vector<std::string> words{"systemctl", "--user"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        // The pointers lead into `words`, which must not change before execvp.
        argv.push_back(nullptr);
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0)
            return -1;
        const pid_t pid = fork();
        if (pid < 0) {
            close(pipeFds[0]);
            close(pipeFds[1]);
            return -1;
        }
        if (pid == 0) {
            const int in = open("/dev/null", O_RDWR);
            dup2(in, 0);
            dup2(in, 1);
            dup2(pipeFds[1], 2);
            execvp(argv[0], argv.data());
            // _exit leaves the parent's exit handlers and buffered output alone.
            _exit(127);
        }
        // While the parent held this end open, read would never report the end.
        close(pipeFds[1]);
        char buf[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                output.append(buf, static_cast<std::size_t>(n));
        close(pipeFds[0]);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        while (!output.empty() && output.back() == '\n')
            output.pop_back();
        // A child ended by a signal has no exit code and gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

SystemctlUserManager systemctlManager;
UserManager* current = nullptr;

} // namespace

UserManager& TheUserManager()
{
    return current ? *current : systemctlManager;
}

void SetUserManager(UserManager* manager)
{
    current = manager;
}
