// --copy ... --verify reads the targets back from the medium after the copy's flush: a target
// damaged after the flush is a failure of the run, and an intact one is not.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "cli/Arguments.h"
#include "cli/CommandLine.h"
#include "cli/CopyCommand.h"
#include "settings/KonfigDir.h"
#include "settings/OptionClass.h"

namespace {

void WriteProfile(const std::string& left, const std::string& right)
{
    const std::string folder = KonfigDir(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), ApplicationName());
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/qel_Profile.xml", std::ios::trunc)
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<profiles>\n  <profil id=\"P\">\n    <pfadLinks>" << left
        << "</pfadLinks>\n    <pfadrechts>" << right << "</pfadrechts>\n    <filter>'.*'</filter>\n  </profil>\n</profiles>\n";
}

int CopyCall(const std::vector<std::string>& args)
{
    return RunCopy(ParseArguments(args));
}

// Holds the first opening of a file until `first` has run, then lets it and every later one
// go: what happens at that moment happens before the opener reads a byte.
class AtFirstOpen {
public:
    AtFirstOpen(const std::string& path, std::function<void()> first) : first_(std::move(first))
    {
        fd_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
        if (fd_ < 0 || fanotify_mark(fd_, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, path.c_str()) != 0)
            return;
        ok_ = true;
        thread_ = std::thread([this] { Serve(); });
    }
    ~AtFirstOpen()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_); // whatever still waits is let go
    }
    bool Works() const { return ok_; }

private:
    void Serve()
    {
        bool fired = false;
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            alignas(fanotify_event_metadata) char buf[4096];
            const ssize_t len = ::read(fd_, buf, sizeof buf);
            auto* m = reinterpret_cast<fanotify_event_metadata*>(buf);
            for (ssize_t left = len; FAN_EVENT_OK(m, left); m = FAN_EVENT_NEXT(m, left)) {
                if (!fired) {
                    fired = true;
                    first_();
                }
                fanotify_response r{m->fd, FAN_ALLOW};
                (void)::write(fd_, &r, sizeof r);
                ::close(m->fd);
            }
        }
    }

    std::function<void()> first_;
    int fd_ = -1;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace

TEST(VerifyCopy, ATargetDamagedAfterTheFlushFailsTheRun)
{
    TempDir tmp;
    const std::string big(3 << 20, 'k');
    tmp.File("L/a.txt", "alpha", 1'500'000'000);
    tmp.File("L/sub/big.bin", big, 1'500'000'000);
    tmp.Dir("R");
    WriteProfile(tmp / "L", tmp / "R");
    std::vector<std::string> seen;
    AfterCopyFlushed = [&](const std::vector<std::string>& targets) {
        seen = targets;
        // The page cache keeps what was written; the medium now holds something else. A write
        // through the cache is the nearest a test gets to that.
        const int fd = ::open((tmp / "R/sub/big.bin").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "X", 1, (2 << 20) + 17), 1);
        ::fsync(fd);
        ::close(fd);
    };
    testing::internal::CaptureStderr();
    const int damaged = CopyCall({"--copy", "P", "--to-right", "--verify", "--quiet"});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(damaged, kExitPartial) << err;
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_NE(err.find("nach dem Kopieren verschieden: sub/big.bin"), std::string::npos) << err;
    EXPECT_EQ(err.find("a.txt"), std::string::npos) << err;

    // Intact targets: the same call succeeds; without --verify nothing is read back.
    std::filesystem::remove_all(tmp / "R");
    tmp.Dir("R");
    AfterCopyFlushed = [&](const std::vector<std::string>&) { seen.clear(); };
    EXPECT_EQ(CopyCall({"--copy", "P", "--to-right", "--verify", "--quiet"}), kExitInStep);
    std::filesystem::remove_all(tmp / "R");
    tmp.Dir("R");
    seen = {"untouched"};
    EXPECT_EQ(CopyCall({"--copy", "P", "--to-right", "--quiet"}), kExitInStep);
    EXPECT_EQ(seen, std::vector<std::string>{"untouched"});
    AfterCopyFlushed = {};
}

// A copy that stops part way reads back what it copied whole, and nothing else: after a file
// it could not copy the run went on, and the files on either side of it are read back.
TEST(VerifyCopy, AfterAFileErrorTheFilesCopiedWholeAreReadBack)
{
    TempDir tmp;
    tmp.File("L/a/one.txt", "one", 1'500'000'000);
    tmp.File("L/blocked/x.txt", "x", 1'500'000'000);
    tmp.File("L/z.txt", "zzz", 1'500'000'000);
    tmp.File("R/blocked", "a file where the folder should be", 1'500'000'000);
    WriteProfile(tmp / "L", tmp / "R");
    std::vector<std::string> seen;
    AfterCopyFlushed = [&](const std::vector<std::string>& targets) {
        seen = targets;
        std::ofstream(tmp / "R/z.txt", std::ios::trunc) << "zzZ";
    };
    testing::internal::CaptureStderr();
    const int code = CopyCall({"--copy", "P", "--to-right", "--verify", "--quiet"});
    const std::string err = testing::internal::GetCapturedStderr();
    AfterCopyFlushed = {};
    EXPECT_EQ(code, kExitPartial) << err;
    EXPECT_EQ(seen, (std::vector<std::string>{tmp / "R/a/one.txt", tmp / "R/z.txt"}));
    EXPECT_NE(err.find("blocked/x.txt: "), std::string::npos) << err;
    EXPECT_NE(err.find("nach dem Kopieren verschieden: z.txt"), std::string::npos) << err;
    EXPECT_EQ(err.find("verschieden: a/one.txt"), std::string::npos) << err;
}

// Stopped by a signal, the copy reads back the files it finished; the one it stopped before is
// neither copied nor read.
TEST(VerifyCopy, AfterAStopTheFilesCopiedWholeAreReadBack)
{
    TempDir tmp;
    tmp.File("L/a.txt", "alpha", 1'500'000'000);
    tmp.File("L/b.txt", "beta", 1'500'000'000);
    tmp.Dir("R");
    WriteProfile(tmp / "L", tmp / "R");
    // The signal comes as the copy opens a.txt: that file is finished, b.txt never begun.
    AtFirstOpen stop(tmp / "L/a.txt", [] { ::raise(SIGINT); });
    if (!stop.Works())
        GTEST_SKIP() << "no fanotify permission events here (needs CAP_SYS_ADMIN)";
    std::vector<std::string> seen;
    AfterCopyFlushed = [&](const std::vector<std::string>& targets) {
        seen = targets;
        std::ofstream(tmp / "R/a.txt", std::ios::trunc) << "alphA";
    };
    testing::internal::CaptureStderr();
    const int code = CopyCall({"--copy", "P", "--to-right", "--verify", "--quiet"});
    const std::string err = testing::internal::GetCapturedStderr();
    AfterCopyFlushed = {};
    EXPECT_EQ(code, kExitPartial) << err;
    EXPECT_FALSE(std::filesystem::exists(tmp / "R/b.txt"));
    EXPECT_EQ(seen, std::vector<std::string>{tmp / "R/a.txt"});
    EXPECT_NE(err.find("Das Kopieren hat aufgehört: 1 von 2 Dateien sind kopiert."), std::string::npos) << err;
    EXPECT_NE(err.find("nach dem Kopieren verschieden: a.txt"), std::string::npos) << err;
}

// A link is copied as a link, and read back as one: its text, never what it points at.
TEST(VerifyCopy, LinksAreReadBackAsTheirText)
{
    TempDir tmp;
    tmp.File("L/a.txt", "alpha", 1'500'000'000);
    tmp.Dir("R");
    for (const char* name : {"kept", "pointed", "flattened"})
        std::filesystem::create_symlink("a.txt", tmp / (std::string("L/") + name));
    WriteProfile(tmp / "L", tmp / "R");
    AfterCopyFlushed = [&](const std::vector<std::string>&) {
        // What "kept" points at changes; the link itself is as it was copied.
        std::ofstream(tmp / "R/a.txt", std::ios::trunc) << "alphA";
        std::filesystem::remove(tmp / "R/pointed");
        std::filesystem::create_symlink("b.txt", tmp / "R/pointed");
        std::filesystem::remove(tmp / "R/flattened");
        std::ofstream(tmp / "R/flattened") << "alpha";
    };
    testing::internal::CaptureStderr();
    const int code = CopyCall({"--copy", "P", "--to-right", "--verify", "--quiet"});
    const std::string err = testing::internal::GetCapturedStderr();
    AfterCopyFlushed = {};
    EXPECT_EQ(code, kExitPartial) << err;
    EXPECT_NE(err.find("nach dem Kopieren verschieden: pointed"), std::string::npos) << err;
    EXPECT_NE(err.find("nach dem Kopieren verschieden: flattened"), std::string::npos) << err;
    EXPECT_NE(err.find("nach dem Kopieren verschieden: a.txt"), std::string::npos) << err;
    EXPECT_EQ(err.find("kept"), std::string::npos) << err;
}
