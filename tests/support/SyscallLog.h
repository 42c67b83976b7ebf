// strace, following this process: notes the system calls it is told to trace (with their
// paths), or makes chosen ones slow (-e inject=...:delay_enter=...), as a slow medium is.
// Empty, with `why` set, where strace cannot follow.
#pragma once
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

class SyscallLog {
public:
    // `options` go to strace before its output file and this process, for example
    // {"-e", "trace=syncfs,unlink"}.
    SyscallLog(const std::string& file, const std::vector<std::string>& options) : file_(file)
    {
        const std::string self = std::to_string(getpid());
        std::vector<std::string> words{"strace", "-f", "-qq", "-y"};
        words.insert(words.end(), options.begin(), options.end());
        for (const char* w : {"-o", file.c_str(), "-p", self.c_str()})
            words.emplace_back(w);
        std::vector<char*> args;
        for (std::string& w : words)
            args.push_back(w.data());
        args.push_back(nullptr);
        // Where only ancestors may trace, let the child strace do it.
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        pid_ = fork();
        if (pid_ == 0) {
            execvp("strace", args.data());
            _exit(127);
        }
        for (int i = 0; i < 500 && !Traced(); ++i) {
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                why = "strace is missing or cannot follow this process";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!Traced())
            why = "strace did not attach within five seconds";
    }
    ~SyscallLog()
    {
        Stop();
        prctl(PR_SET_PTRACER, 0, 0, 0, 0);
    }
    SyscallLog(const SyscallLog&) = delete;
    SyscallLog& operator=(const SyscallLog&) = delete;

    // Ends the tracing; the lines in the order the calls ran.
    std::vector<std::string> Stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        std::vector<std::string> lines;
        std::ifstream in(file_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::string why;

private:
    static bool Traced()
    {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("TracerPid:", 0) == 0)
                return std::stoi(line.substr(10)) != 0;
        return false;
    }

    std::string file_;
    pid_t pid_ = -1;
};
