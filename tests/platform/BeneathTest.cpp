#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "TempDir.h"
#include "platform/Beneath.h"

namespace {

using Opener = std::function<int(int, std::string_view, int, mode_t)>;

// root/a/b/file.txt, with a link at every level: to a folder inside, to a folder outside,
// to the file, dangling.
struct Tree {
    TempDir tmp;
    std::string root = tmp.Dir("root");
    Fd rootFd;
    Tree()
    {
        tmp.File("root/a/b/file.txt", "in");
        tmp.File("outside/file.txt", "out");
        symlink("a", (root + "/la").c_str());
        symlink((tmp / "outside").c_str(), (root + "/a/lout").c_str());
        symlink("b", (root + "/a/lb").c_str());
        symlink("file.txt", (root + "/a/b/lf").c_str());
        symlink("nowhere", (root + "/a/b/dangling").c_str());
        rootFd = Fd(open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
};

void CheckEveryLevel(const Opener& open)
{
    Tree t;
    struct Case { const char* rel; int flags; int err; };  // err 0: opens
    const Case cases[] = {
        {"a/b/file.txt", O_RDONLY, 0},
        {"a//./b/file.txt", O_RDONLY, 0},
        {"", O_PATH | O_DIRECTORY, 0},
        {"a/b", O_PATH | O_DIRECTORY, 0},
        {"la/b/file.txt", O_RDONLY, ELOOP},            // link at the first level
        {"a/lb/file.txt", O_RDONLY, ELOOP},            // at the second
        {"a/lout/file.txt", O_RDONLY, ELOOP},          // leading out
        {"a/lout", O_PATH | O_DIRECTORY, ELOOP},
        {"a/b/lf", O_RDONLY, ELOOP},                   // at the last
        {"a/b/lf", O_PATH, ELOOP},
        {"a/b/lf", O_WRONLY | O_TRUNC, ELOOP},
        {"a/b/dangling", O_WRONLY | O_CREAT, ELOOP},   // never created through
        {"la", O_PATH | O_DIRECTORY, ELOOP},
        {"a/../a/b/file.txt", O_RDONLY, EXDEV},
        {"../root/a/b/file.txt", O_RDONLY, EXDEV},
        {"/etc/passwd", O_RDONLY, EXDEV},
        {"a/missing/x", O_RDONLY, ENOENT},
    };
    for (const Case& c : cases) {
        errno = 0;
        Fd fd(open(t.rootFd.get(), c.rel, c.flags, 0600));
        if (c.err == 0)
            EXPECT_GE(fd.get(), 0) << c.rel << ": " << strerror(errno);
        else
            EXPECT_TRUE(fd.get() < 0 && errno == c.err) << c.rel << ": " << strerror(errno);
    }
    // Nothing was written through a link.
    EXPECT_EQ(ReadFile(t.tmp / "outside/file.txt"), "out");
    EXPECT_EQ(ReadFile(t.root + "/a/b/file.txt"), "in");
    struct stat st;
    EXPECT_NE(lstat((t.root + "/a/b/nowhere").c_str(), &st), 0);

    // A link asked for with O_PATH | O_NOFOLLOW is the link itself, as openat gives it.
    Fd link(open(t.rootFd.get(), "a/b/lf", O_PATH | O_NOFOLLOW, 0));
    ASSERT_GE(link.get(), 0);
    ASSERT_EQ(fstat(link.get(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // A new file below real folders is created.
    Fd created(open(t.rootFd.get(), "a/b/new.txt", O_WRONLY | O_CREAT | O_EXCL, 0600));
    EXPECT_GE(created.get(), 0);
}

} // namespace

TEST(Beneath, NoLinkIsFollowedAtAnyLevel)
{
    CheckEveryLevel(OpenBeneath);
}

TEST(Beneath, TheWalkAlsoFollowsNoLinkAtAnyLevel)
{
    CheckEveryLevel(OpenBeneathByWalk);
}

TEST(Beneath, ParentHandleAndLastName)
{
    Tree t;
    std::string name;
    Fd parent(OpenParentBeneath(t.rootFd.get(), "a/b/lf", name));
    ASSERT_GE(parent.get(), 0);
    EXPECT_EQ(name, "lf");
    struct stat st;
    ASSERT_EQ(fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    EXPECT_LT(OpenParentBeneath(t.rootFd.get(), "la/b/file.txt", name), 0);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_LT(OpenParentBeneath(t.rootFd.get(), "", name), 0);

    // The side's folder itself may be reached through a link.
    symlink(t.root.c_str(), (t.tmp / "viaLink").c_str());
    EXPECT_EQ(ReadFile("/proc/self/fd/" + std::to_string(
                  OpenBelow(t.tmp / "viaLink", "a/b/file.txt", O_RDONLY).release())),
              "in");
    try {
        OpenBelow(t.tmp / "viaLink", "la/b/file.txt", O_RDONLY);
        ADD_FAILURE() << "opened through a link";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ELOOP);
        EXPECT_EQ(FailedPath(e), t.tmp / "viaLink/la/b/file.txt");
    }
}

// By path, in one call where the whole path has no link: the same answers at every level, and
// a base reached through a link still opens what lies below it, again and again.
TEST(Beneath, ByPathFollowsNoLinkBelowTheBase)
{
    CheckEveryLevel([](int baseFd, std::string_view rel, int flags, mode_t mode) {
        const auto base = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(baseFd));
        return OpenBelowPath(base, rel, flags, mode);
    });
    Tree t;
    symlink(t.root.c_str(), (t.tmp / "viaLink").c_str());
    for (int i = 0; i < 2; ++i) {
        Fd in(OpenBelowPath(t.tmp / "viaLink", "a/b", O_RDONLY | O_DIRECTORY));
        EXPECT_GE(in.get(), 0) << i;
        errno = 0;
        Fd link(OpenBelowPath(t.tmp / "viaLink", "a/lout", O_RDONLY | O_DIRECTORY));
        EXPECT_TRUE(link.get() < 0 && errno == ELOOP) << i << ": " << strerror(errno);
    }
}
