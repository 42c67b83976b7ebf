// Which folders are views of the running system rather than files: the kernel's own file
// systems by their type, /dev whether it is a devtmpfs or (as in containers) a plain tmpfs,
// and ordinary tmpfs folders that are not refused.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ScratchMount.h"
#include "TempDir.h"
#include "platform/KernelFs.h"

namespace {

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool OwnMount(const std::string& path, const std::string& parent)
{
    struct stat a, b;
    return stat(path.c_str(), &a) == 0 && stat(parent.c_str(), &b) == 0 && a.st_dev != b.st_dev;
}

TEST(KernelFs, TheSystemsViewsAreRefusedAndOrdinaryFoldersAreNot)
{
    TempDir tmp;
    ASSERT_EQ(symlink("/proc", (tmp / "proc-link").c_str()), 0);
    struct Case {
        std::string path;
        bool kernel;
    };
    std::vector<Case> cases = {
        {"/proc", true},
        {"/proc/self", true},
        {"/proc/self/fd", true},
        {"/sys", true},
        {"/dev", true},
        {tmp / "proc-link", true}, // through a link, as the folder test follows it
        {tmp.path(), false},
        {tmp.Dir("a/b"), false},
        {"/", false},
        {tmp / "missing", false},
        {"", false},
    };
    // Where the machine has them (a hybrid cgroup layout has a tmpfs at /sys/fs/cgroup).
    for (const char* optional : {"/dev/pts", "/dev/mqueue", "/sys/kernel/debug", "/sys/fs/cgroup/unified"})
        if (IsFolder(optional) && OwnMount(optional, "/"))
            cases.push_back({optional, true});
    // Only a /dev/shm of its own is a tmpfs apart from /dev.
    if (IsFolder("/dev/shm") && OwnMount("/dev/shm", "/dev"))
        cases.push_back({"/dev/shm", false});
    for (const Case& c : cases)
        EXPECT_EQ(OnKernelFileSystem(c.path), c.kernel) << c.path;

    ScratchMount ramDisk(ScratchMount::Tmpfs, tmp / "ram", 1024);
    if (ramDisk.Mounted())
        EXPECT_FALSE(OnKernelFileSystem(ramDisk.Point() + "/"));
}

// In a mount namespace of its own a child puts a plain tmpfs on /dev, as a container has it,
// and a devtmpfs elsewhere: both are refused (statfs calls either a tmpfs), a tmpfs beside
// them is not. Nothing of this reaches the test's own mounts.
TEST(KernelFs, DevIsRefusedAsAPlainTmpfsAndADevtmpfsAnywhere)
{
    TempDir tmp;
    const std::string devtmpfs = tmp.Dir("devtmpfs"), ram = tmp.Dir("ram");
    const pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", "/dev", "tmpfs", 0, "size=64k") != 0 ||
            mount("devtmpfs", devtmpfs.c_str(), "devtmpfs", 0, nullptr) != 0 ||
            mount("tmpfs", ram.c_str(), "tmpfs", 0, "size=64k") != 0)
            _exit(100);
        const std::string sub = "/dev/sub";
        mkdir(sub.c_str(), 0755);
        _exit((OnKernelFileSystem("/dev") ? 0 : 1) | (OnKernelFileSystem(sub) ? 0 : 2) |
              (OnKernelFileSystem(devtmpfs) ? 0 : 4) | (OnKernelFileSystem(ram) ? 8 : 0));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 100)
        GTEST_SKIP() << "no mount namespace of its own (needs root)";
    const int code = WEXITSTATUS(status);
    EXPECT_EQ(code & 1, 0) << "a tmpfs on /dev";
    EXPECT_EQ(code & 2, 0) << "a folder in a tmpfs on /dev";
    EXPECT_EQ(code & 4, 0) << "a devtmpfs elsewhere";
    EXPECT_EQ(code & 8, 0) << "an ordinary tmpfs";
}

} // namespace
