/*
 * Remembers which folder a path named at the start, by device and inode, to tell later whether the
 * medium behind it is still there, and sorts out errors that end a run.
 */
#include "fileops/TargetMedium.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/Intl.h"
#include "platform/TextFormat.h"

namespace {

const char* const msg_medium_gone = N_("Der Datenträger %s ist nicht mehr erreichbar.");

} // namespace

TargetMedium::TargetMedium(const std::string& path) : path_(path)
{
    if (path.empty())
        return;
    fd_ = Fd(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (fd_.get() >= 0 && fstat(fd_.get(), &st) == 0) {
        dev_ = st.st_dev;
        ino_ = st.st_ino;
    }
}

bool TargetMedium::Gone(int error) const
{
    // Without a path there is nothing to compare, so the errno alone decides; otherwise it is
    // ignored.
    if (path_.empty())
        return error == ENODEV || error == ENXIO || error == ENOTCONN || error == ESHUTDOWN;
    struct stat st;
    return fd_.get() < 0 || stat(path_.c_str(), &st) != 0 || st.st_dev != dev_ || st.st_ino != ino_;
}

bool EndsTheRun(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EROFS;
}

std::string MediumGoneText(const std::string& medium)
{
    return FillText(_(msg_medium_gone), {medium});
}
