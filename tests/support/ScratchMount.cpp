/*
 * Mounts a scratch file system by calling mount() directly or by running the system's tools, and
 * takes it down again. The constructor handles tmpfs itself and leaves the image kinds to
 * MountImage, which makes the image, formats it and attaches it through a loop device or FUSE.
 * What succeeded is kept in mounted_ and loop_, and the destructor works from these two: first the
 * unmount, then the loop device.
 */
#include "ScratchMount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

// Runs a tool and waits for it; its standard output (trimmed) into `out`. 0 on success.
int RunTool(const std::vector<std::string>& args, std::string* out = nullptr)
{
    // Close-on-exec drops both original ends in the tool; the copy dup2 puts on descriptor 1 does
    // not inherit the flag and stays open.
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    // Output is drained before waitpid(), since a tool that fills the pipe would block and never
    // exit. The loop ends only because the parent's write end is closed above.
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = -1;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    // "/dev/loop0" followed by a newline becomes "/dev/loop0", which can be used as a path.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (out)
        *out = text;
    // 127 means the tool could not be executed, -1 that a signal ended it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A mounted folder lies on another device than its parent. The point has to come without a
// trailing slash, or parent_path() would name the same folder. A failing stat() counts as not
// mounted.
bool IsMountPoint(const std::string& point)
{
    const std::string parent = std::filesystem::path(point).parent_path();
    struct stat a, b;
    return stat(point.c_str(), &a) == 0 && stat(parent.c_str(), &b) == 0 && a.st_dev != b.st_dev;
}

// A FUSE daemon may return before its mount is in place.
bool WaitForMount(const std::string& point)
{
    // 100 tries of 50 ms: about 5 seconds at most.
    for (int i = 0; i < 100; ++i) {
        if (IsMountPoint(point))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace

ScratchMount::ScratchMount(Kind kind, const std::string& folder, int kilobytes) : point_(folder)
{
    std::filesystem::create_directories(point_);
    if (geteuid() != 0) {
        error_ = "mounting a scratch file system needs root";
        return;
    }
    if (kind == Tmpfs) {
        const std::string options = "size=" + std::to_string(kilobytes) + "k";
        mounted_ = mount("tmpfs", point_.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_)
            error_ = "cannot mount tmpfs (no CAP_SYS_ADMIN?)";
        return;
    }
    mounted_ = MountImage(kind, kilobytes);
}

// On false, error_ holds the reason. A device name left in loop_ is detached by the destructor, so
// loop_ has to be empty when there is none.
bool ScratchMount::MountImage(Kind kind, int kilobytes)
{
    const std::string image = point_ + ".img";
    {
        const int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // Widened before multiplying: 2097152 kilobytes are 2147483648 bytes, one more than a
        // 32-bit int holds.
        const bool sized = fd >= 0 && ftruncate(fd, static_cast<off_t>(kilobytes) * 1024) == 0;
        if (fd >= 0)
            close(fd);
        if (!sized) {
            error_ = "cannot create the image " + image;
            return false;
        }
    }
    if (RunTool({kind == Exfat ? "mkfs.exfat" : "mkfs.vfat", image}) != 0) {
        error_ = kind == Exfat ? "mkfs.exfat (exfatprogs) missing or failing" : "mkfs.vfat (dosfstools) missing or failing";
        return false;
    }
    if (kind == Fat || kind == FatFuse) {
        // The kernel's driver where it is there, else FUSE on the image itself.
        if (kind == Fat && RunTool({"losetup", "-f", "--show", image}, &loop_) == 0 &&
            mount(loop_.c_str(), point_.c_str(), "vfat", 0, nullptr) == 0)
            return true;
        // losetup may have succeeded and only the mount failed. The device is released before
        // fusefat opens the image, and clearing the name keeps the destructor from detaching it
        // again.
        if (!loop_.empty())
            RunTool({"losetup", "-d", loop_});
        loop_.clear();
        if (RunTool({"fusefat", "-o", "rw+", image, point_}) == 0 && WaitForMount(point_))
            return true;
        error_ = kind == Fat ? "neither the vfat driver nor fusefat can mount a FAT image here"
                             : "fusefat (package fusefat) missing or failing";
        return false;
    }
    if (RunTool({"losetup", "-f", "--show", image}, &loop_) != 0 || loop_.empty()) {
        error_ = "no loop device (losetup -f --show failed)";
        // RunTool stores output even when the tool fails, so whatever it left is discarded.
        loop_.clear();
        return false;
    }
    if (RunTool({"mount.exfat-fuse", loop_, point_}) == 0 && WaitForMount(point_))
        return true;
    error_ = "mount.exfat-fuse (exfat-fuse, fuse3) missing or failing";
    return false;
}

ScratchMount::~ScratchMount()
{
    if (mounted_) {
        // A FUSE daemon may still hold the mount a moment after the last file was closed.
        // A test may have unmounted it (lazily) itself.
        for (int i = 0; i < 50 && IsMountPoint(point_) && umount2(point_.c_str(), 0) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // After about 5 seconds of tries, a lazy unmount takes the folder out of the tree at once,
        // and the kernel finishes when the last user lets go.
        if (IsMountPoint(point_))
            umount2(point_.c_str(), MNT_DETACH);
    }
    // Comes after the unmount, because a mounted file system keeps its loop device busy.
    if (!loop_.empty())
        RunTool({"losetup", "-d", loop_});
}
