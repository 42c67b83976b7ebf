/*
 * Creates a uniquely named folder for a test, fills it with files and folders at relative paths,
 * and deletes it on destruction. Setup problems throw, so a test does not go on with an incomplete
 * tree, while the cleanup ignores errors.
 */
#include "TempDir.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/td-XXXXXX";
    // mkdtemp replaces the six X in place, so pattern holds the real path afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create " + pattern);
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // A folder without owner rights could not be emptied. The rights are added before increment
    // steps into it; links are skipped so that their targets keep their permissions.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& rel, const std::string& content, time_t mtime) const
{
    std::string p = path_ + "/" + rel;
    fs::create_directories(fs::path(p).parent_path());
    {
        // The inner block closes the stream before SetMTime, since a later flush would change the
        // time again.
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        if (!out)
            throw std::runtime_error("cannot write " + p);
        out << content;
    }
    if (mtime)
        SetMTime(p, mtime);
    return p;
}

std::string TempDir::Dir(const std::string& rel) const
{
    std::string p = path_ + "/" + rel;
    fs::create_directories(p);
    return p;
}

void SetMTime(const std::string& path, time_t mtime)
{
    struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("cannot set the time of " + path);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
