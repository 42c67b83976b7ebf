// A target that is newer than its source but holds its bytes is the copy's own, whose time the
// medium lost: it gets the source's time back. Any other newer target stays as it is.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RecordingView.h"
#include "TempDir.h"
#include "fileops/OwnCopies.h"

namespace {

constexpr time_t kOld = 1'500'000'000;
constexpr time_t kLater = kOld + 86'400; // when the medium stamped the copy

time_t MTime(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

const char* Name(OwnCopyResult r)
{
    switch (r) {
    case OwnCopyResult::Own:
        return "own";
    case OwnCopyResult::NotOwn:
        return "not own";
    case OwnCopyResult::Unreadable:
        return "unreadable";
    case OwnCopyResult::TimeNotSet:
        return "time not set";
    }
    return "?";
}

class OwnCopies : public ::testing::Test {
protected:
    // A pair below L and R; the target is stamped kLater unless told otherwise.
    void Pair(const std::string& rel, const std::string& source, const std::string& target, time_t targetTime = kLater)
    {
        dir_.File("L/" + rel, source, kOld);
        dir_.File("R/" + rel, target, targetTime);
        sources_.push_back(dir_ / ("L/" + rel));
        targets_.push_back(dir_ / ("R/" + rel));
    }

    std::vector<OwnCopyOutcome> Mend(OwnCopyMend mend)
    {
        FileOpSettings settings;
        settings.SourceRoot = dir_ / "L";
        settings.TargetRoot = dir_ / "R";
        return MendOwnCopies(sources_, targets_, OperationContext{cancel_, view_, messages_, settings}, mend);
    }

    struct NoMessages : MessageSink {
        void Error(const std::string&) override {}
    };
    TempDir dir_;
    std::vector<std::string> sources_, targets_;
    CancelToken cancel_;
    RecordingView view_;
    NoMessages messages_;
};

} // namespace

TEST_F(OwnCopies, EqualBytesGetTheSourcesTimeAndEverythingElseStaysRefused)
{
    const std::string photo(300'000, 'p');
    std::string touched = photo;
    touched[150'000] = 'q';
    struct Case {
        const char* what;
        std::string source, target;
        time_t targetTime;
        OwnCopyResult expected;
    } cases[] = {
        {"equal bytes, newer", "same bytes", "same bytes", kLater, OwnCopyResult::Own},
        {"equal large file, newer", photo, photo, kLater, OwnCopyResult::Own},
        {"equal empty files, newer", "", "", kLater, OwnCopyResult::Own},
        {"one byte differs, same size", photo, touched, kLater, OwnCopyResult::NotOwn},
        {"other size", "short", "longer text", kLater, OwnCopyResult::NotOwn},
        {"equal bytes, target older", "same bytes", "same bytes", kOld - 86'400, OwnCopyResult::NotOwn},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        Pair("d/" + std::to_string(i) + ".dat", cases[i].source, cases[i].target, cases[i].targetTime);

    const std::vector<OwnCopyOutcome> got = Mend(OwnCopyMend::Each);
    ASSERT_EQ(got.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_STREQ(Name(got[i].Result), Name(c.expected)) << c.what;
        EXPECT_EQ(MTime(targets_[i]), c.expected == OwnCopyResult::Own ? kOld : c.targetTime) << c.what;
        EXPECT_EQ(ReadFile(targets_[i]), c.target) << c.what;
    }
    // Only the pairs of one size with a newer target are read: the view counts them.
    ASSERT_FALSE(view_.figures.empty());
    EXPECT_EQ(view_.figures.back()[0], 4u);
    EXPECT_EQ(view_.figures.back()[1], 4u);
    EXPECT_EQ(view_.calls.front(), "start Inhalt prüfen");
    EXPECT_EQ(view_.calls.back(), "end");
}

TEST_F(OwnCopies, NoLinkIsFollowedOnTheTargetsSide)
{
    // A link standing for the target, and a folder on the way that became a link: both lead to
    // a file with the source's bytes, whose time must stay.
    dir_.File("outside/x.txt", "bytes", kLater);
    dir_.File("L/link.txt", "bytes", kOld);
    dir_.File("L/sub/x.txt", "bytes", kOld);
    dir_.Dir("R");
    std::filesystem::create_symlink(dir_ / "outside/x.txt", dir_ / "R/link.txt");
    std::filesystem::create_symlink(dir_ / "outside", dir_ / "R/sub");
    sources_ = {dir_ / "L/link.txt", dir_ / "L/sub/x.txt"};
    targets_ = {dir_ / "R/link.txt", dir_ / "R/sub/x.txt"};

    const std::vector<OwnCopyOutcome> got = Mend(OwnCopyMend::Each);
    EXPECT_STREQ(Name(got[0].Result), "not own");
    EXPECT_STREQ(Name(got[1].Result), "not own");
    EXPECT_EQ(MTime(dir_ / "outside/x.txt"), kLater);
    EXPECT_TRUE(view_.calls.empty()) << "nothing is read";
}

// The window's command is refused as a whole for one pair that is no own copy, and then
// changes nothing; a dry run changes nothing either.
TEST_F(OwnCopies, AllOrNoneAndLookOnlySetNoTimeWhereTheyMustNot)
{
    // The pair in the middle is refused once it is read, or at the first look.
    for (const std::string middle : {"BBB", "longer"}) {
        sources_.clear();
        targets_.clear();
        Pair(middle + "/a.txt", "aaa", "aaa");
        Pair(middle + "/b.txt", "bbb", middle);
        Pair(middle + "/c.txt", "ccc", "ccc");

        std::vector<OwnCopyOutcome> got = Mend(OwnCopyMend::AllOrNone);
        EXPECT_STREQ(Name(got[0].Result), "own") << middle;
        EXPECT_STREQ(Name(got[1].Result), "not own") << middle;
        EXPECT_STREQ(Name(got[2].Result), "not own") << middle; // past the refusal, not read
        for (const std::string& t : targets_)
            EXPECT_EQ(MTime(t), kLater) << t;

        got = Mend(OwnCopyMend::LookOnly);
        EXPECT_STREQ(Name(got[0].Result), "own") << middle;
        EXPECT_STREQ(Name(got[2].Result), "own") << middle;
        for (const std::string& t : targets_)
            EXPECT_EQ(MTime(t), kLater) << t;
    }

    // Without the pair that differs the whole list is mended.
    sources_.erase(sources_.begin() + 1);
    targets_.erase(targets_.begin() + 1);
    const std::vector<OwnCopyOutcome> got = Mend(OwnCopyMend::AllOrNone);
    EXPECT_STREQ(Name(got[0].Result), "own");
    EXPECT_STREQ(Name(got[1].Result), "own");
    for (const std::string& t : targets_)
        EXPECT_EQ(MTime(t), kOld) << t;
}

TEST_F(OwnCopies, ACancelDuringTheReadingSetsNoTimeForTheWholeCommand)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        Pair(name, name, name);
    view_.onEvents = [&] { cancel_.Cancel(); };

    Mend(OwnCopyMend::AllOrNone);
    for (const std::string& t : targets_)
        EXPECT_EQ(MTime(t), kLater) << t;
}

// A list across more folders than one reading holds open is read in several, each pair with
// its own folders, whichever way it is mended.
TEST_F(OwnCopies, AListAcrossManyFoldersIsMendedWhole)
{
    for (const OwnCopyMend mend : {OwnCopyMend::Each, OwnCopyMend::AllOrNone}) {
        sources_.clear();
        targets_.clear();
        const std::string run = mend == OwnCopyMend::Each ? "each/" : "all/";
        for (int i = 0; i < 600; ++i)
            Pair(run + "d" + std::to_string(i) + "/f.txt", std::to_string(i), std::to_string(i));
        const std::vector<OwnCopyOutcome> got = Mend(mend);
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_STREQ(Name(got[i].Result), "own") << targets_[i];
            EXPECT_EQ(MTime(targets_[i]), kOld) << targets_[i];
        }
    }
}
