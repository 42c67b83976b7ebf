// The open-file limit of a copy that keeps each written file open until its name comes.
#pragma once
#include <sys/resource.h>

#include <cstddef>

// The open-file limit as it was before the copy raised it, set again when the copy ends.
class FileLimitRestore {
public:
    FileLimitRestore();
    ~FileLimitRestore();
    FileLimitRestore(const FileLimitRestore&) = delete;
    FileLimitRestore& operator=(const FileLimitRestore&) = delete;

private:
    struct rlimit old_;
    bool saved_;
};

// As many files as a group may hold (up to `wanted`) when each keeps its descriptor and lock
// until its name comes, and two groups are open at once (one written while the one before is
// named); the soft limit is raised towards that where the hard one allows.
std::size_t GroupFileLimit(std::size_t wanted);
