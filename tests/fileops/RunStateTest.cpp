#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "RecordingView.h"
#include "ScratchMount.h"
#include "SideSnapshot.h"
#include "SyscallLog.h"
#include "TempDir.h"
#include "fileops/CopyFileList.h"
#include "fileops/RunRecord.h"
#include "fileops/RunState.h"
#include "fileops/Versions.h"
#include "platform/FileUtil.h"
#include "settings/OptionClass.h"

namespace fs = std::filesystem;

namespace {

void WriteText(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::map<std::string, Seen> Narrowed(const std::map<std::string, Seen>& all, const std::string& below)
{
    std::map<std::string, Seen> some;
    for (const auto& [path, s] : all)
        if (path == below || path.rfind(below + "/", 0) == 0)
            some[path] = s;
    return some;
}

class RunStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Options = &options_;
    }
    void TearDown() override { Options = nullptr; }

    // One copy run into `side` at `when`, versions kept.
    void Copy(const std::string& side, time_t when, const std::vector<std::pair<std::string, std::string>>& files)
    {
        std::vector<std::string> sources, targets;
        for (const auto& [from, to] : files) {
            sources.push_back(from);
            targets.push_back(side + "/" + to);
        }
        FileOpSettings settings;
        settings.TargetRoot = side;
        settings.KeepVersionDays = 3650;
        settings.RunTime = when;
        CancelToken cancel;
        ErrorBoxMessages boxes;
        CopyFileList(sources, targets, OperationContext{cancel, view_, boxes, settings});
    }

    std::string Source(const std::string& rel, const std::string& text, time_t mtime)
    {
        const std::string path = dir_.File("L/" + rel, text);
        SetMTime(path, mtime);
        return path;
    }

    TOptionClass options_;
    TempDir dir_;
    RecordingView view_;
};

} // namespace

TEST_F(RunStateTest, ARecordReadsBackAnyNameAndStopsAtItsLastWholeLine)
{
    const std::string run = dir_.Dir("run");
    const Fd runFd(open(run.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_FALSE(ReadRunRecord(runFd.get(), run).Present); // a run of a release before records

    const std::vector<std::string> names = {"plain",       "with space/and more", "tab\there",  "line\nbreak",
                                            "100%",        "%41 stays",           "cr\rhere",   "\x7f\x01",
                                            "\xff\xfe raw", "ümlaut/ß"};
    {
        RunRecord record;
        ASSERT_EQ(record.Open(runFd.get()), 0);
        for (const std::string& n : names)
            record.Added(n);
        record.Retired("gone\nfolder");
        record.Moved("old\tname", "new%name");
        ASSERT_EQ(record.Flush(), 0);
    }
    const std::string file = run + "/.kelvaron-versions";
    // A crash tears the last write; a line this release never writes is no entry.
    std::ofstream(file, std::ios::app | std::ios::binary) << "added\tbad%4\nretired\ttorn";
    RunRecordContent read = ReadRunRecord(runFd.get(), run);
    EXPECT_TRUE(read.Present);
    EXPECT_EQ(read.Added, names);
    EXPECT_EQ(read.Retired, std::vector<std::string>{"gone\nfolder"});
    ASSERT_EQ(read.Moved.size(), 1u);
    EXPECT_EQ(read.Moved[0].first, "old\tname");
    EXPECT_EQ(read.Moved[0].second, "new%name");

    // A record cut before its first line is whole holds nothing; a later format is refused.
    WriteText(file, "kelvaron run");
    read = ReadRunRecord(runFd.get(), run);
    EXPECT_TRUE(read.Present);
    EXPECT_TRUE(read.Added.empty());
    WriteText(file, "kelvaron run record 2\nadded\tx\n");
    EXPECT_THROW(ReadRunRecord(runFd.get(), run), std::system_error);
}

// Four runs: new files and a replaced one, a replaced file and link and more new ones, new
// files only, then a retired file and folder and a moved file (as a mirror does them, through
// the record's API). The state rebuilt after each run is the side's state after it, byte for
// byte, on a plain folder and on a FAT medium (no hard links: versions are moved there).
TEST_F(RunStateTest, TheStateAfterEachRunIsRebuiltByteForByte)
{
    ScratchMount fat(ScratchMount::Fat, dir_ / "fat", 8 * 1024);
    struct Case {
        const char* what;
        std::string side;
        bool links; // also: renames a folder with its content
    };
    std::vector<Case> cases = {{"folder", dir_ / "R", true}};
    if (fat.Mounted())
        cases.push_back({"FAT image", fat.Point() + "/R", false});
    else
        std::printf("FAT case skipped: %s\n", fat.Error().c_str());
    const time_t t0 = 1700000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string side = c.side, tag = c.what;
        WriteText(side + "/a", "a before");
        WriteText(side + "/sub/b", "b before");
        SetMTime(side + "/a", t0 - 1000);
        SetMTime(side + "/sub/b", t0 - 990);
        if (c.links)
            fs::create_symlink("a", side + "/l");
        // A rename on the medium keeps a file's time (some FUSE drivers give it the rename's
        // time, which a mirror sets back).
        const auto rename = [&](int fromFd, const char* from, int toFd, const char* to) {
            struct stat st;
            ASSERT_EQ(fstatat(fromFd, from, &st, AT_SYMLINK_NOFOLLOW), 0);
            ASSERT_EQ(renameat(fromFd, from, toFd, to), 0);
            if (S_ISREG(st.st_mode)) {
                const struct timespec times[2] = {st.st_atim, st.st_mtim};
                ASSERT_EQ(utimensat(toFd, to, times, AT_SYMLINK_NOFOLLOW), 0);
            }
        };
        std::vector<std::map<std::string, Seen>> after;
        std::vector<std::string> runs;

        Copy(side, t0, {{Source(tag + "/n1", "n1 of run 1", t0 - 100), "n1"},
                        {Source(tag + "/sub/n2", "n2 of run 1", t0 - 90), "sub/n2"},
                        {Source(tag + "/a", "a of run 1", t0 - 80), "a"}});
        runs.push_back(VersionRunName(t0));
        after.push_back(Snapshot(side));

        std::vector<std::pair<std::string, std::string>> second = {
            {Source(tag + "/sub/b", "b of run 2", t0 - 70), "sub/b"},
            {Source(tag + "/dir/x", "x of run 2", t0 - 60), "dir/x"},
            {Source(tag + "/n3", "n3 of run 2", t0 - 50), "n3"}};
        if (c.links) {
            const std::string link = dir_ / ("L/" + tag + "/l");
            fs::create_symlink("sub/b", link);
            second.push_back({link, "l"});
        }
        Copy(side, t0 + 3600, second);
        runs.push_back(VersionRunName(t0 + 3600));
        after.push_back(Snapshot(side));

        Copy(side, t0 + 7200, {{Source(tag + "/dir/y", "y of run 3", t0 - 40), "dir/y"}});
        runs.push_back(VersionRunName(t0 + 7200));
        after.push_back(Snapshot(side));

        {
            VersionRun run(side, t0 + 10800);
            int error = 0;
            RunRecord* record = run.Record(error);
            ASSERT_NE(record, nullptr) << error;
            record->Retired("n1");
            record->Retired("dir");
            record->Moved("sub/n2", "moved/n2");
            ASSERT_EQ(record->Flush(), 0);
            const auto keep = run.FolderFor(side, error);
            ASSERT_TRUE(keep) << error;
            const Fd sideFd(open(side.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            rename(sideFd.get(), "n1", keep->get(), "n1");
            if (c.links) {
                rename(sideFd.get(), "dir", keep->get(), "dir");
            } else {
                // fusefat loses a folder's content when it renames the folder into another
                // one: there the folder's files go one by one.
                const auto keepDir = run.FolderFor(side + "/dir", error);
                ASSERT_TRUE(keepDir) << error;
                rename(sideFd.get(), "dir/x", keepDir->get(), "x");
                rename(sideFd.get(), "dir/y", keepDir->get(), "y");
                ASSERT_EQ(unlinkat(sideFd.get(), "dir", AT_REMOVEDIR), 0);
            }
            fs::create_directory(side + "/moved");
            rename(sideFd.get(), "sub/n2", sideFd.get(), "moved/n2");
            runs.push_back(run.Name());
        }
        after.push_back(Snapshot(side));

        for (std::size_t r = 0; r < runs.size(); ++r) {
            SCOPED_TRACE(runs[r]);
            EXPECT_EQ(Rebuilt(side, runs[r]), after[r]);
            // A folder alone, with a file that a later run moved out of it.
            EXPECT_EQ(Rebuilt(side, runs[r], "sub"), Narrowed(after[r], "sub"));
        }
        const std::map<std::string, Seen> first = Rebuilt(side, runs[0]);
        EXPECT_FALSE(first.count("n3")) << "added later";
        EXPECT_FALSE(first.count("dir/y")) << "added later";
        ASSERT_TRUE(first.count("n1")) << "retired later";
        EXPECT_EQ(first.at("n1").bytes, "n1 of run 1");
        EXPECT_EQ(first.at("sub/b").bytes, "b before") << "replaced later";
        EXPECT_EQ(first.at("sub/n2").bytes, "n2 of run 1") << "moved later";

        const std::vector<KeptRun> kept = ListRuns(side);
        ASSERT_EQ(kept.size(), 4u);
        const RunCounts last = CountRun(kept[0]), secondCounts = CountRun(kept[2]);
        EXPECT_EQ(last.Retired, 3u); // n1, dir/x and dir/y
        EXPECT_EQ(last.Moved, 1u);
        EXPECT_EQ(last.Replaced, 0u);
        EXPECT_EQ(secondCounts.Added, 2u);
        EXPECT_EQ(secondCounts.Replaced, c.links ? 2u : 1u);

        // A run of a release before records (no record in its folder) counts as adding
        // nothing: what it added stays in the states before it.
        fs::remove(side + "/.kelvaron-versions/" + runs[1] + "/.kelvaron-versions");
        EXPECT_FALSE(CountRun(ListRuns(side)[2]).Recorded);
        const std::map<std::string, Seen> unrecorded = Rebuilt(side, runs[0]);
        EXPECT_TRUE(unrecorded.count("n3"));
        EXPECT_EQ(unrecorded.at("sub/b").bytes, "b before");
    }
}

TEST_F(RunStateTest, ANewFilesEntryIsOnTheMediumBeforeItsName)
{
    const std::string side = dir_.Dir("R");
    const std::string from = dir_.File("L/fresh", "new");
    TempDir scratch;
    SyscallLog log(scratch / "strace.log",
                   {"-e", "trace=write,syncfs,fdatasync,fsync,linkat,renameat,renameat2", "-s", "64"});
    if (!log.why.empty())
        GTEST_SKIP() << log.why;
    Copy(side, 1700000000, {{from, "fresh"}});
    const std::vector<std::string> lines = log.Stop();
    const std::string record = ".kelvaron-versions/" + VersionRunName(1700000000) + "/.kelvaron-versions";
    const auto first = [&](std::size_t from, const std::function<bool(const std::string&)>& match) {
        for (std::size_t i = from; i < lines.size(); ++i)
            if (match(lines[i]))
                return i;
        return lines.size();
    };
    const std::size_t entry = first(0, [&](const std::string& l) {
        return l.find("write(") != std::string::npos && l.find(record) != std::string::npos &&
               l.find("added\\tfresh") != std::string::npos;
    });
    const std::size_t flush = first(entry, [&](const std::string& l) {
        return l.find("syncfs(") != std::string::npos || l.find("fdatasync(") != std::string::npos;
    });
    const std::size_t name = first(0, [&](const std::string& l) {
        return (l.find("linkat(") != std::string::npos || l.find("renameat") != std::string::npos) &&
               l.find("fresh") != std::string::npos;
    });
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    ASSERT_LT(name, lines.size()) << all;
    EXPECT_LT(entry, flush) << all;
    EXPECT_LT(flush, name) << all;
}

// Retention takes whole runs, the oldest first: a run that stays keeps every later one, and
// a removal cut short leaves no part of a run behind as a run.
TEST_F(RunStateTest, RetentionRemovesWholeRunsTheOldestFirst)
{
    const std::string side = dir_.Dir("R");
    const time_t now = time(nullptr);
    const std::string oldest = VersionRunName(now - 40 * 86400), old = VersionRunName(now - 35 * 86400),
                      recent = VersionRunName(now - 2 * 86400);
    const std::string versions = side + "/.kelvaron-versions/";
    for (const std::string& run : {oldest, old, recent}) {
        WriteText(versions + run + "/f", run);
        WriteText(versions + run + "/.kelvaron-versions", "kelvaron run record 1\nadded\tnew\n");
    }
    // The oldest cannot be taken out of the runs' names: nothing later may go before it.
    WriteText(versions + oldest + ".going", "in the way");
    EXPECT_EQ(RemoveOldVersions(side, 30, now, ""), 0);
    EXPECT_EQ(ListRuns(side).size(), 3u);

    // A removal cut short earlier: its rest goes, and it was no run.
    fs::remove(versions + oldest + ".going");
    WriteText(versions + VersionRunName(now - 50 * 86400) + ".going/left/over", "rest");
    EXPECT_EQ(ListRuns(side).size(), 3u);
    EXPECT_EQ(RemoveOldVersions(side, 30, now, ""), 2);
    const std::vector<KeptRun> kept = ListRuns(side);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].Run, recent);
    EXPECT_EQ(kept[0].Record.Added, std::vector<std::string>{"new"});
    ASSERT_EQ(kept[0].Versions.size(), 1u); // the record is no version
    EXPECT_EQ(kept[0].Versions[0].Path, "f");
    EXPECT_TRUE(ListVersions(side, ".kelvaron-versions").empty());
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(versions))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{recent});
}
