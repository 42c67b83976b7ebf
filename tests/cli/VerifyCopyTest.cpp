// --copy ... --verify reads the targets back from the medium after the copy's flush: a target
// damaged after the flush is a failure of the run, and an intact one is not.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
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
