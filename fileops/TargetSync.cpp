#include "fileops/TargetSync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

TargetSync::~TargetSync()
{
    for (FileSystem& p : fileSystems_)
        disk_.Close(p.fd);
}

void TargetSync::AddFileSystemOf(const std::string& folder, int handle)
{
    // A list runs through one folder after another: look at each only once in a row.
    if (folder == lastFolder_)
        return;
    lastFolder_ = folder;
    const int fd = handle < 0 ? -1 : disk_.OpenAt(handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd < 0)
        return; // the copy into it fails and says so
    if (disk_.StatAt(fd, "", &st, AT_EMPTY_PATH) != 0) {
        disk_.Close(fd);
        return;
    }
    for (const FileSystem& p : fileSystems_)
        if (p.dev == st.st_dev) {
            disk_.Close(fd);
            return;
        }
    fileSystems_.push_back({st.st_dev, folder, fd});
}

int TargetSync::Run(std::string& folder)
{
    int failed = 0;
    for (const FileSystem& p : fileSystems_)
        if (disk_.SyncFs(p.fd) != 0 && failed == 0) {
            failed = errno;
            folder = p.folder;
        }
    return failed;
}
