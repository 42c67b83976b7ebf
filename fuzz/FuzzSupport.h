// Shared by the fuzz targets: a private temporary folder for the files they write, so that
// no run touches the user's home, configuration or temporary channel.
#pragma once
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fuzz {

// Created once per process below TMPDIR (else /tmp); HOME, XDG_CONFIG_HOME, TEMP, TMP and
// TMPDIR point into it.
inline const std::string& Folder()
{
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kelvaron-fuzz-XXXXXX";
        if (!mkdtemp(tmpl.data()))
            std::abort();
        for (const char* var : {"HOME", "XDG_CONFIG_HOME", "TEMP", "TMP", "TMPDIR"})
            setenv(var, tmpl.c_str(), 1);
        return tmpl;
    }();
    return folder;
}

inline void WriteWhole(const std::string& path, std::string_view data)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        std::abort();
    for (std::size_t done = 0; done < data.size();) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n <= 0)
            std::abort();
        done += static_cast<std::size_t>(n);
    }
    close(fd);
}

// Stops the run with the input saved as a crash when an expectation of the target fails.
#define FUZZ_CHECK(cond) \
    do { \
        if (!(cond)) \
            __builtin_trap(); \
    } while (0)

} // namespace fuzz
