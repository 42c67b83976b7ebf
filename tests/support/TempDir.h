// A temporary folder tree for one test, removed at the end of the test.
#pragma once
#include <ctime>
#include <string>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

    // Creates a file (and its parent folders) with the given content; mtime 0 keeps "now".
    std::string File(const std::string& rel, const std::string& content = {}, time_t mtime = 0) const;
    // Creates a folder and its parents.
    std::string Dir(const std::string& rel) const;

private:
    std::string path_;
};

// Sets a path's modification time (seconds since the epoch), without following links.
void SetMTime(const std::string& path, time_t mtime);
// The whole content of a file; throws when it cannot be read.
std::string ReadFile(const std::string& path);
