/*
 * Puts new content in place by renaming a finished temporary file over the old one. The steps
 * after the file is opened keep their first error in err and skip what depends on it, so that
 * cleanup and the final throw happen in one place.
 */
#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const std::string& path, int err)
{
    throw std::runtime_error(path + ": " + std::strerror(err));
}

} // namespace

void WriteFileAtomic(const std::string& path, const std::string& data)
{
    // A link is replaced by a file otherwise; write where it points instead.
    std::string target = path;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    bool existed = stat(target.c_str(), &st) == 0;

    const std::string tmp = target + ".tmp";
    // O_EXCL below refuses an existing name, so a leftover from an interrupted run has to go
    // first.
    if (unlink(tmp.c_str()) != 0 && errno != ENOENT)
        Fail(path, errno);
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        Fail(path, errno);
    if (existed)
        (void)fchmod(fd, st.st_mode & 07777);

    int err = 0;
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0 && err == 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno != EINTR)
                err = errno;
        } else {
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    // Before the rename: otherwise a crash could leave the new name on data that never reached the
    // disk.
    if (err == 0 && fsync(fd) != 0)
        err = errno;
    if (close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && rename(tmp.c_str(), target.c_str()) != 0)
        err = errno;
    if (err != 0) {
        unlink(tmp.c_str());
        Fail(path, err);
    }
}
