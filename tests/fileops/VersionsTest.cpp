// Keeping the replaced file as a version, and removing old runs, when a step fails on the
// medium: what stands under the file's name and among the versions after each failure.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FailingDisk.h"
#include "TempDir.h"
#include "fileops/Versions.h"
#include "platform/FileUtil.h"

namespace fs = std::filesystem;
using C = FailingDisk::Call;

namespace {

std::optional<std::string> Content(const std::string& path)
{
    if (!fs::exists(fs::symlink_status(path)))
        return std::nullopt;
    return ReadFile(path);
}

} // namespace

TEST(ReplaceKeepingVersion, WhateverStepFailsTheNameHoldsTheOldOrTheNewFileWhole)
{
    struct Fault {
        C call;
        int nth;
        int err;
    };
    struct Case {
        const char* name;
        std::vector<Fault> faults;
        bool oldThere;
        int result;
        std::optional<std::string> atName, kept;
    };
    const std::optional<std::string> none;
    const Case cases[] = {
        {"by a hard link", {}, true, 0, "neu", "alt"},
        {"the medium keeps no hard links: the old file moves out", {{C::Link, 1, EPERM}}, true, 0, "neu", "alt"},
        {"no hard links, and the old file cannot move out", {{C::Link, 1, EPERM}, {C::Rename, 1, EIO}}, true, EIO,
         "alt", none},
        {"no hard links, and the new file cannot take the name: the old one goes back",
         {{C::Link, 1, EOPNOTSUPP}, {C::Rename, 2, EIO}}, true, EIO, "alt", none},
        {"the link fails for another reason", {{C::Link, 1, EIO}}, true, EIO, "alt", none},
        {"linked, and the new file cannot take the name", {{C::Rename, 1, ENOSPC}}, true, ENOSPC, "alt", "alt"},
        {"no old file to keep", {}, false, 0, "neu", none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string folder = dir.Dir("Ziel"), keep = dir.Dir("Versionen");
        if (c.oldThere)
            dir.File("Ziel/datei.txt", "alt");
        dir.File("Ziel/.datei.txt.neu", "neu");
        const Fd folderFd(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        const Fd keepFd(open(keep.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        FailingDisk disk;
        for (const Fault& f : c.faults)
            disk.Fail(f.call, f.nth, f.err);

        EXPECT_EQ(ReplaceKeepingVersion(folderFd.get(), ".datei.txt.neu", "datei.txt", keepFd.get(), disk), c.result);
        EXPECT_EQ(Content(folder + "/datei.txt"), c.atName);
        EXPECT_EQ(Content(keep + "/datei.txt"), c.kept);
        // The new file stays under its temporary name where it could not take the name.
        EXPECT_EQ(fs::exists(folder + "/.datei.txt.neu"), c.result != 0);
    }
}

// A run whose removal is cut short inside it is no run any more, and its rest goes with the
// next removal; the runs after it go as before.
TEST(RemoveOldVersions, ARemovalCutShortInsideARunLeavesNoPartOfARunListed)
{
    TempDir dir;
    const std::string side = dir.Dir("Seite");
    const time_t now = time(nullptr);
    const std::string oldest = VersionRunName(now - 40 * 86400), old = VersionRunName(now - 35 * 86400),
                      recent = VersionRunName(now - 2 * 86400);
    for (const std::string& run : {oldest, old, recent}) {
        dir.File("Seite/.kelvaron-versions/" + run + "/a/eins.txt", run);
        dir.File("Seite/.kelvaron-versions/" + run + "/zwei.txt", run);
    }
    const std::string versions = side + "/.kelvaron-versions";

    FailingDisk disk;
    disk.Fail(C::Unlink, 1, EIO, oldest + ".going/a/eins.txt");
    EXPECT_EQ(RemoveOldVersions(side, 30, now, "", disk), 1);
    std::vector<std::string> left = FolderNames(versions);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{oldest + ".going", recent}));
    for (const KeptVersion& v : ListVersions(side))
        EXPECT_EQ(v.Run, recent) << v.Path;

    EXPECT_EQ(RemoveOldVersions(side, 30, now, ""), 0);
    EXPECT_EQ(FolderNames(versions), std::vector<std::string>{recent});
}
