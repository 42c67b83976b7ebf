// The mirror's retiring of what exists only on the target side: renamed into the run's
// versions folder on the same medium, never replacing, never unlinking.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "RecordingView.h"
#include "ScratchMount.h"
#include "SyscallLog.h"
#include "TempDir.h"
#include "fileops/RetireEntries.h"
#include "fileops/Versions.h"
#include "platform/FileOpError.h"
#include "platform/Paths.h"
#include "settings/OptionClass.h"

namespace {

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

class NoMessages : public MessageSink {
public:
    void Error(const std::string& text) override { shown.push_back(text); }
    std::vector<std::string> shown;
};

class RetireTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Options = &options_;
        cancel_.Reset();
    }
    void TearDown() override { Options = nullptr; }

    // Retires `paths` below `root` in a run of a fixed time; the run's folder in `runFolder`.
    void Retire(const std::string& root, const std::vector<std::string>& paths, RetireReport& report,
                std::string* runFolder = nullptr)
    {
        VersionRun run(root, 1700000000);
        FileOpSettings settings;
        settings.TargetRoot = root;
        try {
            RetireEntries(paths, run, OperationContext{cancel_, view_, messages_, settings}, report);
        } catch (...) {
            if (runFolder)
                *runFolder = run.Path();
            throw;
        }
        if (runFolder)
            *runFolder = run.Path();
    }

    TOptionClass options_;
    CancelToken cancel_;
    RecordingView view_;
    NoMessages messages_;
    TempDir dir_;
};

struct Medium {
    const char* name;
    bool scratch;
    ScratchMount::Kind kind;
};

class RetireOnMedium : public RetireTest, public ::testing::WithParamInterface<Medium> {};

// Files, links and folders leave under their names into the run's folder; what the list
// names below a retired folder goes with it; an entry gone meanwhile is nothing to do.
TEST_P(RetireOnMedium, FilesLinksAndFoldersMoveIntoTheRunsFolderUnderTheirPaths)
{
    std::string root = dir_ / "Ziel";
    std::unique_ptr<ScratchMount> mount;
    if (GetParam().scratch) {
        mount = std::make_unique<ScratchMount>(GetParam().kind, root, 8 * 1024);
        if (!mount->Mounted())
            GTEST_SKIP() << mount->Error();
    }
    const TempDir& d = dir_;
    d.File("Ziel/a.txt", "eins", 1500000000);
    d.File("Ziel/Mappe/bleibt.txt", "bleibt");
    d.File("Ziel/Alt/x", "x", 1500000000);
    d.File("Ziel/Alt/sub/y", "y");
    const bool links = symlink("a.txt", (root + "/Mappe/zeiger").c_str()) == 0;
    std::vector<std::string> paths = {"Alt/", "Alt/sub/", "Alt/sub/y", "Alt/x", "a.txt", "weg.txt"};
    if (links)
        paths.push_back("Mappe/zeiger");

    RetireReport report;
    std::string run;
    ASSERT_NO_THROW(Retire(root, paths, report, &run));
    ASSERT_FALSE(run.empty());
    EXPECT_EQ(run, root + "/.kelvaron-versions/" + VersionRunName(1700000000));
    // In the order of the paths' bytes.
    std::vector<std::string> retired = {"Alt/"};
    if (links)
        retired.push_back("Mappe/zeiger");
    retired.push_back("a.txt");
    EXPECT_EQ(report.Retired, retired);
    EXPECT_EQ(report.Files, links ? 4u : 3u);
    EXPECT_EQ(report.Folders, 1u);
    EXPECT_TRUE(report.PassedOver.empty());
    for (const char* gone : {"a.txt", "Alt", "Mappe/zeiger"})
        EXPECT_FALSE(Exists(root + "/" + gone)) << gone;
    EXPECT_EQ(ReadFile(run + "/a.txt"), "eins");
    EXPECT_EQ(ReadFile(run + "/Alt/x"), "x");
    // A version keeps its file's time, also where the medium stamps a renamed file anew.
    for (const char* kept : {"/a.txt", "/Alt/x"}) {
        struct stat st;
        ASSERT_EQ(stat((run + kept).c_str(), &st), 0) << kept;
        EXPECT_EQ(st.st_mtim.tv_sec, 1500000000) << kept;
    }
    EXPECT_EQ(ReadFile(run + "/Alt/sub/y"), "y");
    EXPECT_EQ(ReadFile(root + "/Mappe/bleibt.txt"), "bleibt");
    if (links) {
        char text[64] = {};
        ASSERT_GT(readlink((run + "/Mappe/zeiger").c_str(), text, sizeof text - 1), 0);
        EXPECT_STREQ(text, "a.txt") << "the link itself, not what it points to";
    }
    ASSERT_FALSE(view_.figures.empty());
    EXPECT_EQ(view_.figures.back(), (std::vector<std::uint64_t>{paths.size(), paths.size(), paths.size(), paths.size()}));
}

// A name that this run's folder holds already stays where it is and is named; the rest of
// the list still goes.
TEST_P(RetireOnMedium, ANameTakenInTheRunsFolderIsNeverReplaced)
{
    std::string root = dir_ / "Ziel";
    std::unique_ptr<ScratchMount> mount;
    if (GetParam().scratch) {
        mount = std::make_unique<ScratchMount>(GetParam().kind, root, 8 * 1024);
        if (!mount->Mounted())
            GTEST_SKIP() << mount->Error();
    }
    dir_.File("Ziel/Mappe/b.txt", "neu");
    dir_.File("Ziel/Ordner/c.txt", "c");
    dir_.File("Ziel/d.txt", "d");
    const std::string run = root + "/.kelvaron-versions/" + VersionRunName(1700000000);
    // The same run kept an older b.txt and a folder of that name already.
    dir_.File("Ziel/.kelvaron-versions/" + VersionRunName(1700000000) + "/Mappe/b.txt", "alt");
    dir_.File("Ziel/.kelvaron-versions/" + VersionRunName(1700000000) + "/Ordner/e.txt", "e");
    // The run's folder stands, so the run takes the next second's name: make that one too.
    VersionRun earlier(root, 1700000000);
    ASSERT_EQ(earlier.Open(), 0);
    const std::string taken = earlier.Path();
    ASSERT_NE(taken, run);
    dir_.File(PathBelow(taken, dir_.path()) + "/Mappe/b.txt", "alt");
    dir_.File(PathBelow(taken, dir_.path()) + "/Ordner/e.txt", "e");
    // This run then takes a third name; the case of a taken name is that run's own folder,
    // so the test uses the run that made the taken entries.
    RetireReport report;
    FileOpSettings settings;
    settings.TargetRoot = root;
    try {
        RetireEntries({"Mappe/b.txt", "Ordner/", "Ordner/c.txt", "d.txt"}, earlier,
                      OperationContext{cancel_, view_, messages_, settings}, report);
        FAIL() << "the entries left are named";
    } catch (const FileOpError& e) {
        EXPECT_EQ(e.Heading, "Diese Einträge wurden nicht ins Versionsarchiv verschoben:");
        EXPECT_EQ(e.Path, "Mappe/b.txt: Im Versionsarchiv dieses Laufs steht schon ein Eintrag dieses Namens.\n"
                          "Ordner: Im Versionsarchiv dieses Laufs steht schon ein Eintrag dieses Namens.");
    }
    EXPECT_EQ(report.Retired, std::vector<std::string>{"d.txt"});
    EXPECT_EQ(ReadFile(root + "/Mappe/b.txt"), "neu");
    EXPECT_EQ(ReadFile(taken + "/Mappe/b.txt"), "alt");
    EXPECT_EQ(ReadFile(root + "/Ordner/c.txt"), "c");
    EXPECT_EQ(ReadFile(taken + "/Ordner/e.txt"), "e");
    EXPECT_FALSE(Exists(taken + "/Ordner/c.txt"));
    EXPECT_EQ(ReadFile(taken + "/d.txt"), "d");
}

INSTANTIATE_TEST_SUITE_P(Media, RetireOnMedium,
                         ::testing::Values(Medium{"TempFolder", false, ScratchMount::Tmpfs},
                                           Medium{"Tmpfs", true, ScratchMount::Tmpfs},
                                           Medium{"Exfat", true, ScratchMount::Exfat},
                                           Medium{"Fat", true, ScratchMount::Fat},
                                           Medium{"FatFuse", true, ScratchMount::FatFuse}),
                         [](const auto& info) { return std::string(info.param.name); });

// A power cut at any moment leaves each entry under its name or its version name: the only
// calls on the entries are renames that never replace, after the folders they go into exist.
TEST_F(RetireTest, EachEntryIsOneRenameThatNeverReplacesAndNothingIsUnlinked)
{
    const std::string root = dir_.Dir("Ziel");
    dir_.File("Ziel/a.txt", "a");
    dir_.File("Ziel/Alt/x", "x");
    dir_.File("Ziel/Tief/unten/b", "b");
    TempDir scratch;
    SyscallLog log(scratch / "strace.log",
                   {"-e", "trace=rename,renameat,renameat2,unlink,unlinkat,rmdir,mkdir,mkdirat,linkat,syncfs"});
    if (!log.why.empty())
        GTEST_SKIP() << log.why;
    RetireReport report;
    std::string run;
    ASSERT_NO_THROW(Retire(root, {"a.txt", "Alt/", "Alt/x", "Tief/unten/b"}, report, &run));
    const std::vector<std::string> lines = log.Stop();
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    std::vector<std::string> renames;
    std::size_t lastMkdir = 0, firstRename = lines.size(), sync = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.find(root) == std::string::npos)
            continue;
        EXPECT_EQ(l.find("unlink"), std::string::npos) << l;
        EXPECT_EQ(l.find("rmdir("), std::string::npos) << l;
        EXPECT_EQ(l.find("linkat("), std::string::npos) << l;
        if (l.find("mkdir") != std::string::npos)
            lastMkdir = i;
        if (l.find("rename") != std::string::npos) {
            EXPECT_NE(l.find("renameat2("), std::string::npos) << l;
            EXPECT_NE(l.find("RENAME_NOREPLACE"), std::string::npos) << l;
            renames.push_back(l);
            firstRename = std::min(firstRename, i);
        }
        if (l.find("syncfs(") != std::string::npos)
            sync = i;
    }
    ASSERT_EQ(renames.size(), 3u) << all;
    EXPECT_LT(sync, lines.size()) << all;
    EXPECT_GT(sync, firstRename) << "the renames are flushed at the end\n" << all;
    EXPECT_NE(lastMkdir, 0u) << all;
    EXPECT_EQ(ReadFile(run + "/Tief/unten/b"), "b");
    EXPECT_FALSE(Exists(root + "/Tief/unten/b"));
    EXPECT_TRUE(Exists(root + "/Tief/unten")) << "only what was listed leaves";
}

// An entry is reached below the side's folder without a link: one whose folder became a link
// stays where the link leads, and is named.
TEST_F(RetireTest, AnEntryBehindALinkIsNotReached)
{
    const std::string root = dir_.Dir("Ziel");
    dir_.File("Draussen/f.txt", "f");
    ASSERT_EQ(symlink((dir_ / "Draussen").c_str(), (root + "/Mappe").c_str()), 0);
    RetireReport report;
    EXPECT_THROW(Retire(root, {"Mappe/f.txt"}, report), FileOpError);
    ASSERT_EQ(report.PassedOver.size(), 1u);
    EXPECT_EQ(report.PassedOver[0].first, "Mappe/f.txt");
    EXPECT_EQ(ReadFile(dir_ / "Draussen/f.txt"), "f");
    EXPECT_TRUE(report.Retired.empty());
}

// Cancel stops before the next entry; what was moved stays moved, the rest stays in place.
TEST_F(RetireTest, CancelStopsBeforeTheNextEntry)
{
    const std::string root = dir_.Dir("Ziel");
    dir_.File("Ziel/a", "a");
    dir_.File("Ziel/b", "b");
    view_.onPath = [&](const std::string& p) {
        if (p == root + "/a")
            cancel_.Cancel();
    };
    RetireReport report;
    ASSERT_NO_THROW(Retire(root, {"a", "b"}, report));
    EXPECT_EQ(report.Retired, std::vector<std::string>{"a"});
    EXPECT_TRUE(Exists(root + "/b"));
}

// A full medium ends the run before anything is moved: the versions folder cannot be made.
TEST_F(RetireTest, AFullMediumEndsTheRunAndEverythingStays)
{
    const std::string root = dir_ / "Ziel";
    ScratchMount fat(ScratchMount::Exfat, root, 4096);
    if (!fat.Mounted())
        GTEST_SKIP() << fat.Error();
    dir_.File("Ziel/a", "a");
    dir_.File("Ziel/b", "b");
    {
        std::ofstream fill(root + "/voll.bin", std::ios::binary);
        const std::string block(64 * 1024, 'v');
        while (fill.write(block.data(), block.size()))
            ;
    }
    for (int i = 0; i < 64; ++i)
        (void)mkdir((root + "/leer" + std::to_string(i)).c_str(), 0777); // the last clusters
    RetireReport report;
    try {
        Retire(root, {"a", "b"}, report);
        FAIL() << "a full medium ends the run";
    } catch (const FileOpError& e) {
        EXPECT_EQ(e.Error, ENOSPC) << e.what();
        EXPECT_EQ(e.Heading, RetireFailedText());
        EXPECT_EQ(e.Done, 0u);
        EXPECT_EQ(e.Total, 2u);
    }
    EXPECT_EQ(ReadFile(root + "/a"), "a");
    EXPECT_EQ(ReadFile(root + "/b"), "b");
}

} // namespace
