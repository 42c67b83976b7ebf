/*
 * Turns folder trees into comparable text, supplies a folder on another device and provokes
 * refusals for the trash tests. A tree is described by a recursion that lists a folder and then
 * visits its entries, and the finished lines are sorted as a whole. The second device is chosen
 * once in a constructor, which records whether it mounted something so that the destructor can
 * undo the right thing.
 */
#include "TrashFixture.h"

#include "fileops/Trash.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> out;
    DIR* d = opendir(folder.c_str());
    // Every failure to open ends here, so an unreadable folder looks the same as an empty one.
    if (!d)
        return out;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..")
            out.push_back(n);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

bool Exists(const std::string& path)
{
    struct stat st;
    // lstat looks at the entry itself, so a link whose target is gone still exists.
    return lstat(path.c_str(), &st) == 0;
}

static void Describe(const std::string& root, const std::string& rel,
                     std::vector<std::string>& out)
{
    std::string path = rel == "." ? root : root + "/" + rel;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        out.push_back(rel + " missing");
        return;
    }
    char mode[16];
    snprintf(mode, sizeof mode, " %04o", unsigned(st.st_mode & 07777));
    if (S_ISLNK(st.st_mode)) {
        char buf[4096];
        ssize_t n = readlink(path.c_str(), buf, sizeof buf);
        // readlink adds no terminating null, so the length comes from n; a failure (-1) gives an
        // empty target.
        out.push_back(rel + " link -> " + std::string(buf, n > 0 ? size_t(n) : 0));
    } else if (S_ISDIR(st.st_mode)) {
        out.push_back(rel + " dir" + mode + " mtime " + std::to_string(st.st_mtim.tv_sec));
        // Entries of the root drop the "." prefix: "a" under ".", then "a/b" under "a".
        for (const std::string& n : Names(path))
            Describe(root, rel == "." ? n : rel + "/" + n, out);
    } else if (S_ISFIFO(st.st_mode)) {
        // A fifo is not read, because opening one without a writer would block the test.
        out.push_back(rel + " fifo" + mode);
    } else {
        out.push_back(rel + " file" + mode + " mtime " + std::to_string(st.st_mtim.tv_sec) + "." +
                      std::to_string(st.st_mtim.tv_nsec) + " [" + ReadFile(path) + "]");
    }
}

std::vector<std::string> DescribeTree(const std::string& root)
{
    std::vector<std::string> out;
    Describe(root, ".", out);
    std::sort(out.begin(), out.end());
    return out;
}

static dev_t DeviceOf(const std::string& path)
{
    struct stat st;
    // A failed stat gives a value that differs from a real device; the constructor's access check
    // then rules out a missing /dev/shm.
    return stat(path.c_str(), &st) == 0 ? st.st_dev : dev_t(-1);
}

OtherFileSystem::OtherFileSystem(const std::string& near, bool mountOwn, const char* size)
{
    dev_t nearDev = DeviceOf(near);
    if (!mountOwn && DeviceOf("/dev/shm") != nearDev && access("/dev/shm", W_OK) == 0) {
        std::string pattern = "/dev/shm/kelvaron-test-XXXXXX";
        // mkdtemp writes the final name into pattern; if it fails, control falls through to the
        // tmpfs mount.
        if (mkdtemp(pattern.data())) {
            path_ = pattern;
            return;
        }
    }
    if (geteuid() != 0) {
        reason_ = mountOwn ? "a small file system of the test's own needs root to mount a tmpfs"
                           : "no second file system: /dev/shm is not apart from " + near +
                                 " and mounting a tmpfs needs root";
        return;
    }
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/mnt-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        reason_ = "cannot create a mount point: " + std::string(strerror(errno));
        return;
    }
    std::string options = std::string("size=") + size + ",mode=0755";
    if (mount("tmpfs", pattern.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        reason_ = "cannot mount a tmpfs: " + std::string(strerror(errno));
        rmdir(pattern.c_str());
        return;
    }
    mounted_ = true;
    path_ = pattern;
}

OtherFileSystem::~OtherFileSystem()
{
    if (path_.empty())
        return;
    std::error_code ec;
    if (mounted_) {
        // The lazy unmount succeeds even while files there are open, which frees the mount point
        // for rmdir.
        umount2(path_.c_str(), MNT_DETACH);
        rmdir(path_.c_str());
    } else {
        // The error code keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ec);
    }
}

bool Protect(const std::string& folder, bool on)
{
    // Permission bits do not stop root, hence the separate path through the inode flags below.
    if (geteuid() != 0)
        return chmod(folder.c_str(), on ? 0555 : 0755) == 0;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // Only the immutable bit changes; the other flags just read are written back as they were.
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return ok;
}

std::optional<FileOpError> TrashRefusal(const std::string& path, const std::string& below, Disk& disk)
{
    try {
        MoveToTrash(path, below, TOptionClass::errT4Delete(), disk);
    } catch (const FileOpError& e) {
        return e;
    }
    return std::nullopt;
}
