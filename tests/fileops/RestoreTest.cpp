// Getting a kept run's state back onto the computer: in place with what it replaces set aside,
// into a new folder, narrowed to a file or folder; its checks, a full disk and Cancel.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "RecordingView.h"
#include "ScratchMount.h"
#include "TempDir.h"
#include "fileops/Restore.h"
#include "platform/FileOpError.h"
#include "settings/OptionClass.h"

namespace fs = std::filesystem;

namespace {

// A file as the test sees it: its bytes and time.
struct Seen {
    std::string bytes;
    time_t mtime = 0;
    bool operator==(const Seen&) const = default;
};
using State = std::map<std::string, Seen>;

void PrintTo(const Seen& s, std::ostream* out)
{
    *out << "\"" << s.bytes << "\" at " << s.mtime;
}

// The side's files by their paths, its versions folder left out.
State Snapshot(const std::string& side)
{
    State seen;
    for (auto it = fs::recursive_directory_iterator(side); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(side).string();
        if (rel == ".kelvaron-versions") {
            it.disable_recursion_pending();
            continue;
        }
        struct stat st;
        if (it->is_regular_file() && lstat(it->path().c_str(), &st) == 0)
            seen[rel] = {ReadFile(it->path()), st.st_mtim.tv_sec};
    }
    return seen;
}

// Makes `folder` hold exactly `state`.
void Lay(const std::string& folder, const State& state)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const auto& [path, s] : state) {
        fs::create_directories(fs::path(folder + "/" + path).parent_path());
        std::ofstream(folder + "/" + path, std::ios::binary) << s.bytes;
        SetMTime(folder + "/" + path, s.mtime);
    }
}

// The files set aside below the target side's versions folder, by their paths below the side.
State SetAside(const std::string& side)
{
    State seen;
    const std::string versions = side + "/.kelvaron-versions";
    if (!fs::exists(versions))
        return seen;
    for (const auto& run : fs::directory_iterator(versions))
        for (const auto& [path, s] : Snapshot(run.path()))
            if (path != ".kelvaron-versions") // the run's record
                seen[path] = s;
    return seen;
}

// Answers each question as told (yes where not told) and notes which were asked.
class Answers : public CopyDecisions {
public:
    explicit Answers(std::map<CopyQuestion, bool> answers = {}) : answers_(std::move(answers)) {}
    bool GoOn(CopyQuestion question, const std::string&) override
    {
        asked.push_back(question);
        const auto it = answers_.find(question);
        return it == answers_.end() || it->second;
    }
    std::vector<CopyQuestion> asked;

private:
    std::map<CopyQuestion, bool> answers_;
};

struct Quiet : MessageSink {
    void Error(const std::string&) override {}
};

constexpr time_t kDay = 86400;
// Even times: FAT keeps them in steps of two seconds.
constexpr time_t t1 = 1700000000, t2 = t1 + kDay, t3 = t2 + kDay, t4 = t3 + kDay;

// The computer's folder on four days, each backed up by a mirror run: on day 2 "a" is
// replaced and "n" added; on day 3 "sub/b" is deleted (retired), "docs/c" replaced and
// "docs/m" renamed to "moved/m"; on the bad day "a" and "docs/c" are garbage and "mine" is new.
const State kDay1 = {{"a", {"a of day 1", t1}},
                     {"sub/b", {"b of day one", t1 + 2}},
                     {"docs/c", {"c1", t1 + 4}},
                     {"docs/m", {"m is renamed on day three", t1 + 6}}};
const State kDay2 = {{"a", {"a of day 2, longer", t2}},
                     {"sub/b", kDay1.at("sub/b")},
                     {"docs/c", kDay1.at("docs/c")},
                     {"docs/m", kDay1.at("docs/m")},
                     {"n", {"n added on day 2", t2 + 2}}};
const State kDay3 = {{"a", kDay2.at("a")},
                     {"docs/c", {"c of day 3", t3}},
                     {"moved/m", kDay1.at("docs/m")},
                     {"n", kDay2.at("n")}};
const State kBadDay = {{"a", {"#garbage# a", t4}},
                       {"docs/c", {"#garbage# c", t4}},
                       {"moved/m", kDay1.at("docs/m")},
                       {"n", kDay2.at("n")},
                       {"mine", {"made on the bad day", t4 + 2}}};

class RestoreTest : public ::testing::Test {
protected:
    void SetUp() override { Options = &options_; }
    void TearDown() override { Options = nullptr; }

    // One mirror copy run from `left` to `right` at `when`, as the command line plans it:
    // what differs is copied, what only the right has is retired, and moves are looked for.
    void Backup(const std::string& left, const std::string& right, time_t when)
    {
        const State l = Snapshot(left), r = fs::exists(right) ? Snapshot(right) : State{};
        CopyPlan plan;
        plan.Mirror = true;
        for (const auto& [path, s] : l) {
            const auto there = r.find(path);
            if (there == r.end())
                plan.NewFiles.push_back(left + "/" + path);
            if (there == r.end() || there->second != s) {
                plan.Sources.push_back(left + "/" + path);
                plan.Targets.push_back(right + "/" + path);
            }
        }
        for (const auto& [path, s] : r)
            if (!l.count(path)) {
                plan.Retire.push_back(path);
                plan.TargetOnlyFiles.push_back(right + "/" + path);
            }
        FileOpSettings settings;
        settings.SourceRoot = left;
        settings.TargetRoot = right;
        settings.KeepVersionDays = 3650;
        settings.RunTime = when;
        CopyRun run(plan, settings);
        Answers yes;
        ASSERT_TRUE(run.Check(yes));
        CancelToken never;
        run.Write(never, view_, quiet_, nullptr);
        ASSERT_EQ(Snapshot(right), l);
    }

    // The backup `right` of the four days, laid one after another in `left`.
    void BackUpTheDays(const std::string& left, const std::string& right)
    {
        fs::create_directories(right);
        const State* days[] = {&kDay1, &kDay2, &kDay3, &kBadDay};
        const time_t times[] = {t1, t2, t3, t4};
        for (int d = 0; d < 4; ++d) {
            Lay(left, *days[d]);
            Backup(left, right, times[d]);
        }
    }

    TOptionClass options_;
    TempDir dir_;
    RecordingView view_;
    Quiet quiet_;
};

} // namespace

// The state after each of three runs comes back in place over the bad day: every file as it
// was after that run (added later absent, replaced, retired and renamed later back), what the
// computer held instead set aside with its bytes, equal files and newer ones left alone. On a
// plain folder and on FAT and exFAT backups (where versions are moved, not linked).
TEST_F(RestoreTest, EachRunsStateComesBackInPlaceWithWhatItReplacesSetAside)
{
    ScratchMount fat(ScratchMount::Fat, dir_ / "fat", 8 * 1024);
    ScratchMount exfat(ScratchMount::Exfat, dir_ / "exfat", 8 * 1024);
    std::vector<std::pair<std::string, std::string>> media = {{"folder", dir_ / "R"}};
    for (const auto* m : {&fat, &exfat})
        if (m->Mounted())
            media.emplace_back(m == &fat ? "FAT image" : "exFAT image", m->Point() + "/R");
        else
            std::printf("case skipped: %s\n", m->Error().c_str());
    for (const auto& [what, backup] : media) {
        SCOPED_TRACE(what);
        BackUpTheDays(dir_ / "L", backup);
        const std::vector<KeptRun> runs = ListRuns(backup);
        ASSERT_EQ(runs.size(), 4u);
        const State* days[] = {&kDay3, &kDay2, &kDay1}; // runs[1], runs[2], runs[3]
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(runs[k + 1].Run);
            const State& want = *days[k];
            const std::string computer = dir_ / "C";
            Lay(computer, kBadDay);
            RestorePlan plan = PlanRestore({backup, computer, runs[k + 1].Run, {}, {}});
            EXPECT_EQ(plan.Run, runs[k + 1].Run);
            State restored = kBadDay, setAside;
            std::size_t equal = 0;
            for (const auto& [path, s] : want) {
                const auto now = kBadDay.find(path);
                if (now == kBadDay.end())
                    ;
                else if (now->second == s)
                    ++equal;
                else
                    setAside[path] = now->second;
                restored[path] = s;
            }
            EXPECT_EQ(plan.Count(RestoreMark::Equal), equal);
            EXPECT_EQ(plan.SetAside(), setAside.size());
            EXPECT_EQ(plan.ToWrite(), want.size() - equal);

            RestoreRun run(std::move(plan));
            Answers yes;
            ASSERT_TRUE(run.Check(yes));
            EXPECT_TRUE(yes.asked.empty());
            CancelToken never;
            const RestoreReport did = run.Write(OperationContext{never, view_, quiet_, {}});
            EXPECT_EQ(did.Restored, want.size() - equal);
            EXPECT_EQ(did.SetAside, setAside.size());
            EXPECT_EQ(did.NotRestored, 0u);
            EXPECT_EQ(Snapshot(computer), restored);
            EXPECT_EQ(SetAside(computer), setAside);
        }
        fs::remove_all(backup);
    }
}

// A file, a folder, two paths of which one holds the other, or the whole state, into a folder
// the restore makes; the computer's side stays as it is. One kept version goes back in place.
// Paths the state does not hold, a run not kept and a folder inside the backup are refused.
TEST_F(RestoreTest, PartsOfARunGoIntoANewFolderAndTheComputerStaysAsItIs)
{
    const std::string backup = dir_ / "R", computer = dir_ / "C";
    BackUpTheDays(dir_ / "L", backup);
    Lay(computer, kBadDay);
    const std::string day1 = ListRuns(backup).back().Run;
    struct Case {
        std::vector<std::string> paths;
        std::vector<std::string> want;
    } cases[] = {
        {{"docs/c"}, {"docs/c"}},
        {{"docs/"}, {"docs/c", "docs/m"}},
        {{"docs", "docs/m", "sub"}, {"docs/c", "docs/m", "sub/b"}},
        {{}, {"a", "docs/c", "docs/m", "sub/b"}},
    };
    for (const Case& c : cases) {
        const std::string to = dir_ / "restored/new";
        fs::remove_all(dir_ / "restored");
        RestoreRun run(PlanRestore({backup, computer, day1, c.paths, to}));
        EXPECT_EQ(run.Plan().SetAside(), 0u);
        Answers yes;
        ASSERT_TRUE(run.Check(yes));
        CancelToken never;
        EXPECT_EQ(run.Write(OperationContext{never, view_, quiet_, {}}).Restored, c.want.size());
        State want;
        for (const std::string& p : c.want)
            want[p] = kDay1.at(p);
        EXPECT_EQ(Snapshot(to), want) << c.paths.size();
        EXPECT_EQ(Snapshot(computer), kBadDay);
    }

    // One version put back on the computer; the backup keeps it.
    const std::vector<KeptVersion> versions = ListVersions(backup, "a");
    ASSERT_FALSE(versions.empty());
    const KeptVersion& first = versions.back();
    RestoreRun one(PlanVersionRestore(backup, first, computer));
    Answers yes;
    ASSERT_TRUE(one.Check(yes));
    CancelToken never;
    EXPECT_EQ(one.Write(OperationContext{never, view_, quiet_, {}}).SetAside, 1u);
    EXPECT_EQ(Snapshot(computer).at("a"), kDay1.at("a"));
    EXPECT_EQ(SetAside(computer).at("a"), kBadDay.at("a"));
    EXPECT_EQ(ReadFile(first.FullPath), kDay1.at("a").bytes);

    EXPECT_THROW(PlanRestore({backup, computer, day1, {"n"}, {}}), PathNotInRun); // added later
    EXPECT_THROW(PlanRestore({backup, computer, day1, {}, backup + "/sub"}), std::runtime_error);
    EXPECT_THROW(PlanRestore({backup, computer, "2001-01-01", {}, {}}), RunNotKept);
}

// Runs are named in full, by their day (the newest of it) or not at all (the newest); one that
// retention removed is no longer offered, and asking for it names the runs there are.
TEST_F(RestoreTest, ARunRemovedByRetentionIsNotOffered)
{
    const std::string backup = dir_ / "R";
    BackUpTheDays(dir_ / "L", backup);
    const std::vector<KeptRun> runs = ListRuns(backup);
    ASSERT_EQ(runs.size(), 4u);
    const std::string day1 = runs[3].Run;
    struct {
        std::string asked;
        const KeptRun* found;
    } cases[] = {{"", &runs[0]}, {runs[2].Run, &runs[2]}, {runs[1].Run.substr(0, 10), &runs[1]}, {"2001-01-01", nullptr}};
    for (const auto& c : cases)
        EXPECT_EQ(FindRun(runs, c.asked), c.found) << c.asked;

    EXPECT_EQ(RemoveOldVersions(backup, 2, t4, ""), 1); // day 1's run only
    const std::vector<KeptRun> left = ListRuns(backup);
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(FindRun(left, day1), nullptr);
    try {
        PlanRestore({backup, dir_ / "C", day1, {}, {}});
        ADD_FAILURE() << "a removed run was restored";
    } catch (const RunNotKept& e) {
        EXPECT_EQ(e.Kept, (std::vector<std::string>{runs[0].Run, runs[1].Run, runs[2].Run}));
        EXPECT_NE(std::string(e.what()).find(runs[2].Run), std::string::npos) << e.what();
    }
}

// A computer disk without room for what comes back: the check says so, and going on all the
// same stops at the full disk with its reason, before the file there is set aside.
TEST_F(RestoreTest, AFullComputerDiskStopsBeforeAnythingIsSetAside)
{
    ScratchMount disk(ScratchMount::Tmpfs, dir_ / "disk", 512);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Error();
    const std::string backup = dir_ / "R", computer = disk.Point() + "/C";
    Lay(dir_ / "L", {{"big", {std::string(400 * 1024, 'b'), t1}}, {"small", {"s", t1}}});
    fs::create_directories(backup);
    Backup(dir_ / "L", backup, t1);
    const State now = {{"big", {std::string(300 * 1024, 'x'), t2}}};
    Lay(computer, now);

    for (const bool goOn : {false, true}) {
        SCOPED_TRACE(goOn ? "gone on" : "refused");
        RestoreRun run(PlanRestore({backup, computer, {}, {}, {}}));
        Answers answers({{CopyQuestion::ShortOfRoom, goOn}});
        EXPECT_EQ(run.Check(answers), goOn);
        EXPECT_EQ(answers.asked, std::vector<CopyQuestion>{CopyQuestion::ShortOfRoom});
        if (goOn) {
            CancelToken never;
            RestoreReport did;
            try {
                run.Write(OperationContext{never, view_, quiet_, {}}, &did);
                ADD_FAILURE() << "no room, yet no error";
            } catch (const FileOpError& e) {
                EXPECT_EQ(e.Error, ENOSPC) << e.what();
            }
            EXPECT_EQ(did.SetAside, 0u);
        }
        EXPECT_EQ(Snapshot(computer).at("big"), now.at("big"));
        EXPECT_TRUE(SetAside(computer).empty());
    }
}

// Most files of a folder replaced is asked about as a mass change (no: nothing changes);
// Cancel part way leaves each file old or restored, never torn, with the old one set aside
// wherever the restored one took its place.
TEST_F(RestoreTest, CancelPartWayLeavesEachFileOldOrRestored)
{
    const std::string backup = dir_ / "R", computer = dir_ / "C";
    State before, bad;
    for (int i = 0; i < 30; ++i) {
        const std::string name = "f/" + std::to_string(i);
        // One file of several blocks, so that Cancel may come within it.
        before[name] = {i == 12 ? std::string(3 << 20, 'r') : "restored " + std::to_string(i), t1};
        bad[name] = {"bad " + std::to_string(i), t2};
    }
    Lay(dir_ / "L", before);
    fs::create_directories(backup);
    Backup(dir_ / "L", backup, t1);
    Lay(computer, bad);

    RestoreRun refused(PlanRestore({backup, computer, {}, {}, {}}));
    Answers no({{CopyQuestion::MassChange, false}});
    EXPECT_FALSE(refused.Check(no));
    EXPECT_EQ(no.asked, std::vector<CopyQuestion>{CopyQuestion::MassChange});

    RestoreRun run(PlanRestore({backup, computer, {}, {}, {}}));
    Answers yes;
    ASSERT_TRUE(run.Check(yes));
    CancelToken cancel;
    int shown = 0;
    view_.onPath = [&](const std::string&) {
        if (++shown == 13)
            cancel.Cancel();
    };
    const RestoreReport did = run.Write(OperationContext{cancel, view_, quiet_, {}});
    EXPECT_GT(did.Restored, 0u);
    EXPECT_LT(did.Restored, 30u);
    EXPECT_EQ(did.Restored + did.NotRestored, 30u);
    EXPECT_EQ(did.SetAside, did.Restored);
    const State now = Snapshot(computer), aside = SetAside(computer);
    ASSERT_EQ(now.size(), 30u); // no temporary file left either
    std::size_t restored = 0;
    for (const auto& [path, s] : now) {
        if (s == before.at(path)) {
            ++restored;
            ASSERT_TRUE(aside.count(path)) << path;
            EXPECT_EQ(aside.at(path), bad.at(path));
        } else {
            EXPECT_EQ(s, bad.at(path)) << path;
            EXPECT_FALSE(aside.count(path)) << path;
        }
    }
    EXPECT_EQ(restored, did.Restored);
}
