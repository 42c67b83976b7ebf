/*
 * Raises the process's soft limit on open files and derives a group size from what it got; the
 * restore object has to be constructed before the raise, or it would save the raised value.
 */
#include "fileops/FileLimit.h"

#include <algorithm>

FileLimitRestore::FileLimitRestore()
{
    saved_ = getrlimit(RLIMIT_NOFILE, &old_) == 0;
}

FileLimitRestore::~FileLimitRestore()
{
    if (saved_)
        (void)setrlimit(RLIMIT_NOFILE, &old_);
}

std::size_t GroupFileLimit(std::size_t wanted)
{
    constexpr rlim_t reserve = 256;
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0)
        return 32;
    const rlim_t want = 2 * rlim_t(wanted) + reserve;
    if (rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < want) {
        struct rlimit raised = rl;
        raised.rlim_cur = rl.rlim_max == RLIM_INFINITY ? want : std::min(want, rl.rlim_max);
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            rl = raised;
    }
    if (rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur >= want)
        return wanted;
    // A limit of 4096 gives (4096 - 256) / 2 = 1920 files; 512 gives 512 / 8 + 1 = 65, and the
    // added one keeps the result above zero.
    return rl.rlim_cur > 2 * reserve ? std::size_t((rl.rlim_cur - reserve) / 2) : std::size_t(rl.rlim_cur / 8 + 1);
}
