// What a side holds as a test sees it, to compare states byte for byte: each file and link by
// its path, with its kind, size, time and bytes (a link's text), the versions folder left out;
// and the same for a state rebuilt after a run.
#pragma once
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>

#include "TempDir.h"
#include "fileops/RunState.h"

struct Seen {
    bool link = false;
    std::uint64_t size = 0;
    time_t mtime = 0;
    std::string bytes;
    bool operator==(const Seen&) const = default;
};

inline void PrintTo(const Seen& s, std::ostream* out)
{
    *out << (s.link ? "link " : "") << s.size << " bytes, time " << s.mtime << ": " << s.bytes;
}

inline Seen Look(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        throw std::runtime_error("no " + path);
    Seen s{S_ISLNK(st.st_mode), std::uint64_t(st.st_size), st.st_mtim.tv_sec, {}};
    if (s.link)
        s.bytes = std::filesystem::read_symlink(path).string();
    else
        s.bytes = ReadFile(path);
    return s;
}

// The side's files and links by their paths, its versions folder left out.
inline std::map<std::string, Seen> Snapshot(const std::string& side)
{
    namespace fs = std::filesystem;
    std::map<std::string, Seen> seen;
    for (auto it = fs::recursive_directory_iterator(side); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(side).string();
        if (rel == ".kelvaron-versions") {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink() || it->is_regular_file())
            seen[rel] = Look(it->path());
    }
    return seen;
}

// The state after `run` as RebuildAfterRun gives it, each entry looked at where its bytes lie
// now; the figures the entry names must be those of what it names.
inline std::map<std::string, Seen> Rebuilt(const std::string& side, const std::string& run,
                                           const std::string& below = {})
{
    std::map<std::string, Seen> seen;
    for (const RebuiltEntry& e : RebuildAfterRun(side, run, below)) {
        Seen s = Look(e.Source);
        EXPECT_EQ(s.size, e.Size) << e.Path;
        EXPECT_EQ(s.mtime, e.ModTime) << e.Path;
        EXPECT_EQ(s.link, e.Link) << e.Path;
        seen[e.Path] = s;
    }
    return seen;
}
