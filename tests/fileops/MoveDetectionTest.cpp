// A file that appeared at one path and vanished at another is the same file moved only when it
// is the one pair of its size and time and its bytes agree; then the target renames (or links)
// it instead of a copy. Anything short of that leaves it to the copy.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "RecordingView.h"
#include "ScratchMount.h"
#include "TempDir.h"
#include "fileops/MoveDetection.h"
#include "platform/FileUtil.h"

namespace {

constexpr time_t kTime = 1'600'000'000;

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

ino_t Inode(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

time_t MTime(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

// What a plan says, one line a step: "file old -> new" or "folder old -> new (n)", below R.
std::vector<std::string> Steps(const MovePlan& plan, const std::string& root)
{
    std::vector<std::string> lines;
    for (const MoveStep& s : plan.Steps)
        lines.push_back(std::string(s.Folder ? "folder " : "file ") + s.From.substr(root.size() + 1) + " -> " +
                        s.To.substr(root.size() + 1) +
                        (s.Folder ? " (" + std::to_string(s.Files.size()) + ")" : std::string()));
    return lines;
}

class MoveDetection : public ::testing::Test {
protected:
    void SetUp() override { Sides(dir_ / "L", dir_ / "R"); }

    // The two sides' folders; the target may be a mounted medium.
    void Sides(const std::string& left, const std::string& right)
    {
        left_ = left;
        right_ = right;
        std::filesystem::create_directories(left_);
        std::filesystem::create_directories(right_);
    }
    // A file that exists only on the source side, and one only on the target side.
    std::string Source(const std::string& rel, const std::string& bytes, time_t time = kTime)
    {
        return Candidate(left_ + "/" + rel, bytes, time, sources_);
    }
    std::string Target(const std::string& rel, const std::string& bytes, time_t time = kTime)
    {
        return Candidate(right_ + "/" + rel, bytes, time, targets_);
    }
    std::string Candidate(const std::string& path, const std::string& bytes, time_t time,
                          std::vector<MoveCandidate>& into)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        {
            Fd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
            EXPECT_EQ(write(fd.get(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
        }
        SetMTime(path, time);
        into.push_back({path, bytes.size(), MTime(path)});
        return path;
    }

    OperationContext Context() { return OperationContext{cancel_, view_, messages_, Settings()}; }
    FileOpSettings Settings() const
    {
        FileOpSettings s;
        s.SourceRoot = left_;
        s.TargetRoot = right_;
        return s;
    }
    MovePlan Plan(const MoveChecks& checks = {}) { return PlanMoves(sources_, targets_, Context(), checks); }
    MoveResult Apply(const MovePlan& plan, MoveMode mode) { return ApplyMoves(plan, mode, Context()); }

    struct NoMessages : MessageSink {
        void Error(const std::string&) override {}
    };
    TempDir dir_;
    std::string left_, right_;
    std::vector<MoveCandidate> sources_, targets_;
    CancelToken cancel_;
    RecordingView view_;
    NoMessages messages_;
};

} // namespace

TEST_F(MoveDetection, AUniquePairIsRenamedOrLinkedAndNothingElseMoves)
{
    for (const MoveMode mode : {MoveMode::Rename, MoveMode::Link}) {
        SCOPED_TRACE(mode == MoveMode::Rename ? "rename" : "link");
        TempDir dir;
        Sides(dir / "L", dir / "R");
        sources_.clear();
        targets_.clear();
        Source("photos/2024/beach.jpg", "beach bytes");
        const std::string old = Target("inbox/beach.jpg", "beach bytes");
        const ino_t inode = Inode(old);
        // A file that stays in the old folder: the file moves alone.
        dir.File("L/inbox/other.txt", "stays");
        dir.File("R/inbox/other.txt", "stays");
        // A new file of another size, and one that vanished with nothing like it.
        Source("notes.txt", "new notes");
        Target("gone.txt", "deleted long ago", kTime - 100);
        const MovePlan plan = Plan();
        EXPECT_EQ(Steps(plan, right_), std::vector<std::string>{"file inbox/beach.jpg -> photos/2024/beach.jpg"});

        const MoveResult result = Apply(plan, mode);
        EXPECT_EQ(result.Moved, std::vector<std::size_t>{0});
        EXPECT_EQ(result.Renamed, mode == MoveMode::Rename ? 1u : 0u);
        EXPECT_EQ(result.Linked, mode == MoveMode::Link ? 1u : 0u);
        const std::string moved = right_ + "/photos/2024/beach.jpg";
        EXPECT_EQ(ReadFile(moved), "beach bytes");
        EXPECT_EQ(Inode(moved), inode) << "the same file, not a copy";
        EXPECT_EQ(MTime(moved), kTime);
        EXPECT_EQ(Exists(old), mode == MoveMode::Link);
        EXPECT_FALSE(Exists(right_ + "/notes.txt"));
        EXPECT_TRUE(Exists(right_ + "/gone.txt"));
    }
}

// Of several candidates of one size and time none is taken: which one moved is a guess.
TEST_F(MoveDetection, CandidatesThatAreNotAloneInTheirSizeAndTimeAreCopied)
{
    struct Case {
        const char* what;
        std::vector<std::string> sources, targets;
        time_t otherTime;
    } cases[] = {
        {"two new files, one gone", {"a/x.bin", "b/x.bin"}, {"old/x.bin"}, kTime},
        {"one new file, two gone", {"new/x.bin"}, {"a/x.bin", "b/x.bin"}, kTime},
        {"two of each", {"n1/x.bin", "n2/x.bin"}, {"o1/x.bin", "o2/x.bin"}, kTime},
        // The second source is a second away: on fine times another time, so the pair of the
        // first one is unique.
        {"a second apart", {"a/x.bin", "b/x.bin"}, {"old/x.bin"}, kTime + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Sides(dir / "L", dir / "R");
        sources_.clear();
        targets_.clear();
        for (std::size_t i = 0; i < c.sources.size(); ++i)
            Source(c.sources[i], "same bytes", i == 0 ? kTime : c.otherTime);
        for (std::size_t i = 0; i < c.targets.size(); ++i)
            Target(c.targets[i], "same bytes", i == 0 ? kTime : c.otherTime);
        const MovePlan plan = Plan();
        if (c.otherTime != kTime) {
            EXPECT_EQ(Steps(plan, right_), std::vector<std::string>{"folder old -> a (1)"});
            continue;
        }
        EXPECT_TRUE(plan.Steps.empty());
        EXPECT_TRUE(Apply(plan, MoveMode::Rename).Moved.empty());
        for (const std::string& t : c.targets)
            EXPECT_TRUE(Exists(right_ + "/" + t));
    }
}

// A pair of one size and time whose bytes differ anywhere that is read is no move. Files up to
// WholeUpTo are read whole; larger ones in three blocks.
TEST_F(MoveDetection, OneDifferingByteLeavesTheFileToTheCopy)
{
    MoveChecks checks;
    checks.WholeUpTo = 64 * 1024;
    checks.SampleBlock = 16 * 1024;
    const std::string small(40'000, 's');
    const std::string large(1'000'000, 'l');
    const auto changed = [](std::string bytes, std::size_t at) {
        bytes[at] ^= 1;
        return bytes;
    };
    struct Case {
        const char* what;
        std::string source, target;
        bool moved;
    } cases[] = {
        {"small, equal", small, small, true},
        {"small, first byte", small, changed(small, 0), false},
        {"small, a byte in the middle", small, changed(small, 17'777), false},
        {"small, last byte", small, changed(small, small.size() - 1), false},
        {"large, equal", large, large, true},
        {"large, first block", large, changed(large, 100), false},
        {"large, middle block", large, changed(large, large.size() / 2), false},
        {"large, last byte", large, changed(large, large.size() - 1), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = std::to_string(i) + ".dat";
        // Each pair its own time, so that each is a unique pair.
        Source("new/" + name, cases[i].source, kTime + 10 * time_t(i));
        Target("old/" + name, cases[i].target, kTime + 10 * time_t(i));
    }
    const MovePlan plan = Plan(checks);
    const MoveResult result = Apply(plan, MoveMode::Rename);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = std::to_string(i) + ".dat";
        EXPECT_EQ(std::count(result.Moved.begin(), result.Moved.end(), i), cases[i].moved ? 1 : 0) << cases[i].what;
        EXPECT_EQ(Exists(right_ + "/old/" + name), !cases[i].moved) << cases[i].what;
        EXPECT_EQ(ReadFile(cases[i].moved ? right_ + "/new/" + name : right_ + "/old/" + name), cases[i].target)
            << cases[i].what;
    }
}

// A folder whose files all moved, and nothing else, is one step; where anything else is in
// either folder, or the old folder is still on the source, its files move one by one (a
// subfolder that moved whole still goes as one).
TEST_F(MoveDetection, AWhollyMovedFolderIsOneStepAPartlyMovedOneGoesFileByFile)
{
    struct Case {
        const char* what;
        std::vector<std::string> extraSource, extraTarget; // files beside the moved ones
        std::vector<std::string> expected;
    } cases[] = {
        {"moved whole", {}, {}, {"folder Videos/2019 -> Archive/Videos 2019 (3)"}},
        {"a file left behind on the source",
         {"Videos/2019/left.mp4"},
         {"Videos/2019/left.mp4"},
         {"folder Videos/2019/sub -> Archive/Videos 2019/sub (1)", "file Videos/2019/a.mp4 -> Archive/Videos 2019/a.mp4",
          "file Videos/2019/b.mp4 -> Archive/Videos 2019/b.mp4"}},
        {"a file at the same place in both that is no match",
         {"Archive/Videos 2019/d.mp4"},
         {"Videos/2019/d.mp4"},
         {"folder Videos/2019/sub -> Archive/Videos 2019/sub (1)", "file Videos/2019/a.mp4 -> Archive/Videos 2019/a.mp4",
          "file Videos/2019/b.mp4 -> Archive/Videos 2019/b.mp4"}},
        {"a new file in the new folder",
         {"Archive/Videos 2019/new.mp4"},
         {},
         {"folder Videos/2019/sub -> Archive/Videos 2019/sub (1)", "file Videos/2019/a.mp4 -> Archive/Videos 2019/a.mp4",
          "file Videos/2019/b.mp4 -> Archive/Videos 2019/b.mp4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Sides(dir / "L", dir / "R");
        sources_.clear();
        targets_.clear();
        const std::vector<std::string> moved = {"a.mp4", "b.mp4", "sub/c.mp4"};
        for (std::size_t i = 0; i < moved.size(); ++i) {
            Source("Archive/Videos 2019/" + moved[i], "video " + std::to_string(i), kTime + time_t(i) * 10);
            Target("Videos/2019/" + moved[i], "video " + std::to_string(i), kTime + time_t(i) * 10);
        }
        // Files beside them that are on one side only, or on both (not candidates then).
        for (const std::string& e : c.extraSource)
            dir.File("L/" + e, "extra " + e, kTime - 1000);
        for (const std::string& e : c.extraTarget)
            dir.File("R/" + e, "extra " + e, kTime - 1000);
        const MovePlan plan = Plan();
        EXPECT_EQ(Steps(plan, right_), c.expected);

        view_.figures.clear();
        const MoveResult result = Apply(plan, MoveMode::Rename);
        EXPECT_EQ(result.Moved, (std::vector<std::size_t>{0, 1, 2}));
        // The view counts the files, a folder step by all it carries.
        ASSERT_EQ(view_.figures.size(), plan.Steps.size() + 1);
        EXPECT_EQ(view_.figures.front(), (std::vector<std::uint64_t>{0, 3, 0, 3}));
        EXPECT_EQ(view_.figures.back(), (std::vector<std::uint64_t>{3, 3, 3, 3}));
        for (std::size_t i = 0; i < moved.size(); ++i) {
            EXPECT_EQ(ReadFile(right_ + "/Archive/Videos 2019/" + moved[i]), "video " + std::to_string(i));
            EXPECT_FALSE(Exists(right_ + "/Videos/2019/" + moved[i]));
        }
        EXPECT_EQ(Exists(right_ + "/Videos/2019"), !c.extraTarget.empty() || c.expected.size() > 1)
            << "a folder step takes the old folder with it";
    }
}

TEST_F(MoveDetection, AFolderMovedWithoutMirrorIsLinkedFileByFile)
{
    Source("new/a.txt", "alpha", kTime);
    Source("new/deep/b.txt", "beta!", kTime + 10);
    Target("old/a.txt", "alpha", kTime);
    Target("old/deep/b.txt", "beta!", kTime + 10);
    const MovePlan plan = Plan();
    EXPECT_EQ(Steps(plan, right_), std::vector<std::string>{"folder old -> new (2)"});
    const MoveResult result = Apply(plan, MoveMode::Link);
    EXPECT_EQ(result.Linked, 2u);
    EXPECT_EQ(Inode(right_ + "/new/deep/b.txt"), Inode(right_ + "/old/deep/b.txt"));
    EXPECT_EQ(Inode(right_ + "/new/a.txt"), Inode(right_ + "/old/a.txt"));
}

// Neither side's files are reached through a link: a link found where a candidate, or a
// folder on its way, should be is no match, and the plan never leads out of a side.
TEST_F(MoveDetection, NoLinkIsFollowedOnEitherSide)
{
    const std::string outside = dir_.File("outside/f.dat", "linked bytes", kTime);
    struct Case {
        const char* what;
        std::string sourceLink, targetLink; // a link made at this path below L or R
        std::string linkTo;
    } cases[] = {
        {"the new file is a link", "new/f.dat", "", outside},
        {"the old file is a link", "", "old/f.dat", outside},
        {"the new file's folder is a link", "new", "", dir_ / "outside"},
        {"the old file's folder is a link", "", "old", dir_ / "outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Sides(dir / "L", dir / "R");
        sources_.clear();
        targets_.clear();
        if (c.sourceLink.empty())
            Source("new/f.dat", "linked bytes");
        if (c.targetLink.empty())
            Target("old/f.dat", "linked bytes");
        const std::string at = c.sourceLink.empty() ? right_ + "/" + c.targetLink : left_ + "/" + c.sourceLink;
        std::filesystem::create_directories(std::filesystem::path(at).parent_path());
        std::filesystem::create_symlink(c.linkTo, at);
        // The comparison lists the link as a file of the size of its target's bytes.
        (c.sourceLink.empty() ? targets_ : sources_).push_back({(c.sourceLink.empty() ? right_ : left_) + "/" +
                                                                    (c.sourceLink.empty() ? "old" : "new") + "/f.dat",
                                                                12, kTime});
        const MovePlan plan = Plan();
        EXPECT_TRUE(plan.Steps.empty()) << (plan.Steps.empty() ? "" : Steps(plan, right_)[0]);
        EXPECT_TRUE(Apply(plan, MoveMode::Rename).Moved.empty());
        EXPECT_EQ(ReadFile(outside), "linked bytes");
        EXPECT_TRUE(Exists(outside));
    }
}

// Between the plan and its step the target may change: a step never replaces what stands at
// its new name, and never moves an old file that is no longer the one read.
TEST_F(MoveDetection, AStepReplacesNothingAndMovesOnlyWhatWasRead)
{
    Source("new/taken.txt", "taken bytes", kTime);
    Source("new/changed.txt", "changed bytes", kTime + 10);
    Source("new/linked.txt", "linked bytes", kTime + 20);
    Target("old1/taken.txt", "taken bytes", kTime);
    Target("old2/changed.txt", "changed bytes", kTime + 10);
    Target("old3/linked.txt", "linked bytes", kTime + 20);
    const MovePlan plan = Plan();
    ASSERT_EQ(plan.Files(), 3u);
    for (const MoveMode mode : {MoveMode::Rename, MoveMode::Link}) {
        SCOPED_TRACE(mode == MoveMode::Rename ? "rename" : "link");
        dir_.File("R/new/taken.txt", "someone else's");
        dir_.File("R/old2/changed.txt", "grown since it was read");
        std::filesystem::remove(right_ + "/old3/linked.txt");
        std::filesystem::create_symlink(left_ + "/new/linked.txt", right_ + "/old3/linked.txt");
        EXPECT_TRUE(Apply(plan, mode).Moved.empty());
        EXPECT_EQ(ReadFile(right_ + "/new/taken.txt"), "someone else's");
        EXPECT_EQ(ReadFile(right_ + "/old1/taken.txt"), "taken bytes");
        EXPECT_FALSE(Exists(right_ + "/new/changed.txt"));
        EXPECT_FALSE(Exists(right_ + "/new/linked.txt"));
        std::filesystem::remove(right_ + "/new/taken.txt");
    }
}

// FAT keeps no hard links and times in 2-second steps: a file whose time the medium rounded is
// still found, is read whole, and without mirror it is left to the copy.
TEST_F(MoveDetection, OnFatAMoveIsRenamedAndWithoutMirrorCopied)
{
    for (const ScratchMount::Kind kind : {ScratchMount::Fat, ScratchMount::FatFuse}) {
        SCOPED_TRACE(kind == ScratchMount::Fat ? "FAT" : "FAT through FUSE");
        TempDir dir;
        ScratchMount medium(kind, dir / "medium", 8192);
        if (!medium.Mounted()) {
            std::cout << "[  SKIPPED ] " << medium.Error() << '\n';
            continue;
        }
        Sides(dir / "L", medium.Point());
        sources_.clear();
        targets_.clear();
        const std::string large(300'000, 'x');
        std::string largeOther = large;
        largeOther[large.size() / 2 + 5000] = 'y'; // outside any sampled block of 16 KiB
        // Odd seconds on the source; the medium keeps even ones.
        Source("new/a.txt", "alpha", kTime + 1);
        Source("new/big.bin", large, kTime + 11);
        Target("old/a.txt", "alpha", kTime + 1);
        Target("old/big.bin", largeOther, kTime + 11);
        MoveChecks checks;
        checks.WholeUpTo = 64 * 1024;
        checks.SampleBlock = 16 * 1024;
        const MovePlan plan = Plan(checks);
        EXPECT_EQ(Steps(plan, right_), std::vector<std::string>{"file old/a.txt -> new/a.txt"})
            << "coarse times: the large file is read whole";

        EXPECT_TRUE(Apply(plan, MoveMode::Link).Moved.empty());
        EXPECT_FALSE(Exists(right_ + "/new/a.txt"));

        const MoveResult result = Apply(plan, MoveMode::Rename);
        EXPECT_EQ(result.Moved, std::vector<std::size_t>{0});
        EXPECT_EQ(ReadFile(right_ + "/new/a.txt"), "alpha");
        EXPECT_FALSE(Exists(right_ + "/old/a.txt"));
        EXPECT_LE(std::abs(MTime(right_ + "/new/a.txt") - (kTime + 1)), 2) << "the renamed file keeps its time";
    }
}
