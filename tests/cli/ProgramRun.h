// The real program started from a test, without a display, and the profile file it reads. The
// test process's HOME and XDG_CONFIG_HOME point into its own temporary folder, and the started
// program inherits them. KELVARON_BINARY is the program's path.
#pragma once
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "TestEnv.h"

struct Result {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs the program with the arguments, without a display, stdout and stderr into files;
// under `wrapper` (a program and its arguments, such as strace) where one is given.
// Permission bits count for it also when the tests run as root.
inline Result RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& wrapper = {})
{
    const std::string out = testenv::Root() + "/tmp/out", err = testenv::Root() + "/tmp/err";
    std::vector<char*> argv;
    for (const std::string& w : wrapper)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(const_cast<char*>(KELVARON_BINARY));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
        prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("LANGUAGE");
        setenv("LANG", "C.UTF-8", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        if (o < 0 || e < 0 || in < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || dup2(in, 0) < 0)
            _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    Result r;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        r.code = WEXITSTATUS(status);
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    return r;
}

inline std::string ConfigFolder()
{
    return std::string(std::getenv("XDG_CONFIG_HOME")) + "/ovatek/Kelvaron";
}

inline void WriteProfiles(const std::string& xml)
{
    std::filesystem::create_directories(ConfigFolder());
    std::ofstream(ConfigFolder() + "/qel_Profile.xml", std::ios::trunc) << xml;
}

inline std::string Profile(const std::string& name, const std::string& left, const std::string& right,
                           const std::string& filter = ".*")
{
    return "  <profil id=\"" + name + "\">\n    <pfadLinks>" + left + "</pfadLinks>\n    <pfadrechts>" + right +
           "</pfadrechts>\n    <filter>'" + filter + "'</filter>\n  </profil>\n";
}

inline void WriteProfileFile(const std::string& profiles)
{
    WriteProfiles("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<profiles>\n" + profiles + "</profiles>\n");
}
