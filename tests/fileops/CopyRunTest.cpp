// The checks of one copy run before its first change: asked in their order through the front
// end's answers, the refused files out of the plan, and nothing changed where an answer is no.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "RecordingView.h"
#include "ScratchMount.h"
#include "TempDir.h"
#include "fileops/CopyRun.h"
#include "settings/OptionClass.h"

namespace {

// Answers each question as told (yes where not told) and notes which were asked.
class Answers : public CopyDecisions {
public:
    explicit Answers(std::map<CopyQuestion, bool> answers) : answers_(std::move(answers)) {}
    bool GoOn(CopyQuestion question, const std::string& text) override
    {
        asked.push_back(question);
        texts.push_back(text);
        const auto it = answers_.find(question);
        return it == answers_.end() || it->second;
    }
    std::vector<CopyQuestion> asked;
    std::vector<std::string> texts;

private:
    std::map<CopyQuestion, bool> answers_;
};

std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(e.path().string() + " " +
                        (e.is_regular_file() ? std::to_string(std::filesystem::file_size(e.path())) : "dir"));
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// An exFAT stick of 8 MiB: one name it cannot store, one file larger than its room, and 25
// files that replace all of a folder's. The mass change is asked first, before the questions
// users are used to answering yes; each answer no stops the run at its question and leaves the
// stick as it was; yes to all leaves only the refused file out. The files the user chose to
// leave out are not asked about again, unless another one is refused.
TEST(CopyRun, ChecksAskInTheirOrderAndANoChangesNothing)
{
    TOptionClass options;
    Options = &options;
    TempDir dir;
    ScratchMount stick(ScratchMount::Exfat, dir / "stick", 8 * 1024);
    if (!stick.Mounted())
        GTEST_SKIP() << stick.Error();
    const std::string& p = stick.Point();
    CopyPlan plan;
    for (int i = 0; i < 25; ++i) {
        const std::string name = "m/f" + std::to_string(i);
        plan.Sources.push_back(dir.File("L/" + name, "new " + name));
        plan.Targets.push_back(p + "/" + name);
        dir.File("stick/" + name, "old");
    }
    plan.Sources.push_back(dir.File("L/a:b.txt", "x"));
    plan.Targets.push_back(p + "/a:b.txt");
    const std::string big = dir.File("L/big.bin");
    ASSERT_EQ(truncate(big.c_str(), off_t(64) << 20), 0);
    plan.Sources.push_back(big);
    plan.Targets.push_back(p + "/big.bin");
    const std::vector<std::string> before = Listing(p);
    FileOpSettings settings;
    settings.SourceRoot = dir / "L";
    settings.TargetRoot = p;

    using Q = CopyQuestion;
    const std::vector<Q> all = {Q::MassChange, Q::SomeRefused, Q::ShortOfRoom};
    for (std::size_t no = 0; no <= all.size(); ++no) {
        SCOPED_TRACE(no);
        std::map<Q, bool> answers;
        if (no < all.size())
            answers[all[no]] = false;
        Answers decide(answers);
        CopyRun run(plan, settings);
        int dropped = 0;
        EXPECT_EQ(run.Check(decide, [&](const CopyCheckResult& check) { dropped += int(check.Refused.size()); }),
                  no == all.size());
        EXPECT_EQ(decide.asked, std::vector<Q>(all.begin(), all.begin() + std::min(no + 1, all.size())));
        EXPECT_EQ(dropped, 1);
        EXPECT_EQ(decide.texts[0].rfind("Diese Kopie ersetzt 25 von 25 Dateien in den Zielordnern.\n", 0), 0u)
            << decide.texts[0];
        if (decide.texts.size() > 1)
            EXPECT_EQ(decide.texts[1], "Diese Dateien kann das Ziel nicht aufnehmen:\na:b.txt (Name nicht erlaubt)");
        EXPECT_EQ(run.RefusedPaths(), std::vector<std::string>{"a:b.txt"});
        ASSERT_EQ(run.Plan().Sources.size(), 26u);
        EXPECT_EQ(run.Plan().Sources.back(), big);
        EXPECT_EQ(run.Plan().Sizes.back(), std::uint64_t(64) << 20);
        EXPECT_EQ(Listing(p), before);
    }

    const struct {
        std::set<std::string> leftOut;
        std::vector<Q> asked;
    } leftOutCases[] = {
        {{"a:b.txt"}, {Q::MassChange, Q::ShortOfRoom}},
        {{"a:b.txt", "gone:now.txt"}, {Q::MassChange, Q::ShortOfRoom}},
        {{"other:name.txt"}, all},
    };
    for (const auto& c : leftOutCases) {
        SCOPED_TRACE(*c.leftOut.rbegin());
        Answers decide({});
        CopyPlan leavingOut = plan;
        leavingOut.LeftOut = c.leftOut;
        CopyRun run(leavingOut, settings);
        EXPECT_TRUE(run.Check(decide));
        EXPECT_EQ(decide.asked, c.asked);
        EXPECT_EQ(run.Plan().Sources.size(), 26u);
    }

    // A target that takes none of the files says so instead of asking to copy the others.
    Answers decide({});
    CopyPlan refusedOnly;
    refusedOnly.Sources = {plan.Sources[25]};
    refusedOnly.Targets = {plan.Targets[25]};
    CopyRun none(refusedOnly, settings);
    EXPECT_TRUE(none.Check(decide));
    EXPECT_EQ(decide.asked, std::vector<Q>{Q::NothingCopyable});
    EXPECT_TRUE(none.Plan().Empty());
    Options = nullptr;
}

// The moves a run counts before its question are the ones it makes: on FAT, which keeps no hard
// links, a run without mirror looks for none (it would copy them), a mirror run renames them.
TEST(CopyRun, OnFatOnlyAMirrorRunCountsMoves)
{
    TempDir dir;
    ScratchMount fat(ScratchMount::Fat, dir / "fat", 8 * 1024);
    if (!fat.Mounted())
        GTEST_SKIP() << fat.Error();
    const time_t when = 1700000000;
    const std::string source = dir.File("L/new/a.txt", "alpha");
    const std::string target = dir.File("fat/old/a.txt", "alpha");
    SetMTime(source, when);
    SetMTime(target, when);
    FileOpSettings settings;
    settings.SourceRoot = dir / "L";
    settings.TargetRoot = fat.Point();
    for (const bool mirror : {false, true}) {
        SCOPED_TRACE(mirror ? "mirror" : "copy only");
        CopyPlan plan;
        plan.Mirror = mirror;
        plan.NewFiles = {source};
        plan.TargetOnlyFiles = {target};
        CopyRun run(plan, settings);
        EXPECT_EQ(run.MayMove(), mirror);
        RecordingView view;
        CancelToken cancel;
        run.FindMoves(view, cancel);
        EXPECT_EQ(run.MovedFiles(), mirror ? 1u : 0u);
    }
}
