// The command line of the real program, started without a display: its output lines, its exit
// codes and what it does to a small folder pair.
#include <gtest/gtest.h>

#include <cstring>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "NotificationServer.h"
#include "ProgramRun.h"
#include "ScratchMount.h"
#include "TempDir.h"
#include "TestEnv.h"
#include "fileops/RunState.h"

namespace fs = std::filesystem;

namespace {

// A whole day lies between the two times, so the coarser time stamps of some file systems can't
// blur which file is newer.
constexpr time_t kOld = 1500000000;
constexpr time_t kNew = kOld + 86400;

// A pair with every kind of line: a profile "P" over <tmp>/L and <tmp>/R.
class CommandLine : public ::testing::Test {
protected:
    // Lays out one case for each result of a comparison: equal, newer on either side, same time
    // but another size (4 against 5 bytes), and present on one side only, as a file and as a
    // folder. both/ exists on both sides and mixes a changed with an equal file. Tests that
    // replace the profile or add files do so on top of this.
    void SetUp() override
    {
        L = tmp / "L";
        R = tmp / "R";
        tmp.File("L/same.txt", "s", kOld);
        tmp.File("R/same.txt", "s", kOld);
        tmp.File("L/newer.txt", "new", kNew);
        tmp.File("R/newer.txt", "old", kOld);
        tmp.File("L/older.txt", "old", kOld);
        tmp.File("R/older.txt", "newer", kNew);
        tmp.File("L/sized.txt", "long", kOld);
        tmp.File("R/sized.txt", "short", kOld);
        tmp.File("L/onlyleft.txt", "l", kOld);
        tmp.File("R/onlyright.txt", "r", kOld);
        tmp.File("L/dir/a.txt", "a", kOld);
        tmp.File("L/dir/sub/b.txt", "b", kOld);
        tmp.File("L/both/x.txt", "x2", kNew);
        tmp.File("R/both/x.txt", "x1", kOld);
        tmp.File("L/both/y.txt", "y", kOld);
        tmp.File("R/both/y.txt", "y", kOld);
        tmp.File("R/rdir/c.txt", "c", kOld);
        tmp.File("L/.hidden", "h", kOld);
        // The name holds a real line break. Printed raw it would split an output line in two, so
        // the listings show it quoted and escaped.
        tmp.File("L/a\nb.txt", "n", kOld);
        WriteProfileFile(Profile("P", L, R));
    }

    std::vector<std::string> Copy(std::vector<std::string> extra)
    {
        std::vector<std::string> args{"--copy", "P"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    TempDir tmp;
    std::string L, R;
};

// The letter names the side that is newer (">") or the only one to have the entry ("+"); "<>"
// marks equal times with different sizes. Within a folder the subfolders come before the files, so
// dir/sub/ stands before dir/a.txt. both/ has no line of its own because it exists on both sides,
// and same.txt and .hidden are missing.
const char* const kAllLines = "L> both/x.txt\n"
                              "L+ dir/\n"
                              "L+ dir/sub/\n"
                              "L+ dir/sub/b.txt\n"
                              "L+ dir/a.txt\n"
                              "R+ rdir/\n"
                              "R+ rdir/c.txt\n"
                              "L+ \"a\\nb.txt\"\n"
                              "L> newer.txt\n"
                              "R> older.txt\n"
                              "L+ onlyleft.txt\n"
                              "R+ onlyright.txt\n"
                              "<> sized.txt\n";

TEST_F(CommandLine, CompareListsEveryDifferenceInTreeOrder)
{
    const Result r = RunProgram({"--compare", "P"});
    // Exit code 1 reports differences and is no error, which is why stderr must be empty.
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, kAllLines);
    EXPECT_EQ(r.err, "");

    const Result hidden = RunProgram({"--compare", "P", "--hidden"});
    EXPECT_EQ(hidden.code, 1);
    EXPECT_NE(hidden.out.find("L+ .hidden\n"), std::string::npos) << hidden.out;
}

TEST_F(CommandLine, CompareFollowsTheProfileFilter)
{
    // The filter applies to file names; folders are always listed.
    WriteProfileFile(Profile("P", L, R, "^o"));
    const Result r = RunProgram({"--compare", "P"});
    // "^o" lets older.txt, onlyleft.txt and onlyright.txt through. The changed both/x.txt drops
    // out, while dir/ and rdir/ stay although none of their files pass.
    EXPECT_EQ(r.out, "L+ dir/\nL+ dir/sub/\nR+ rdir/\nR> older.txt\nL+ onlyleft.txt\nR+ onlyright.txt\n");
}

TEST_F(CommandLine, DryRunListsWhatWouldBeCopiedAndCopiesNothing)
{
    const Result r = RunProgram(Copy({"--to-right", "--dry-run", "--allow-older"}));
    // Of the 13 lines of the comparison 8 remain: the three right-only files and folders of rdir/
    // and onlyright.txt go, and so do the lines for dir/ and dir/sub/, since a copy lists files
    // alone.
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "L> both/x.txt\nL+ dir/sub/b.txt\nL+ dir/a.txt\nL+ \"a\\nb.txt\"\nL> newer.txt\n"
                     "R> older.txt\nL+ onlyleft.txt\n<> sized.txt\n");
    // An unchanged comparison shows that the dry run touched neither side.
    EXPECT_EQ(RunProgram({"--compare", "P"}).out, kAllLines);

    // The lines keep the comparison's codes in either direction.
    const Result left = RunProgram(Copy({"--to-left", "--dry-run", "--allow-older"}));
    // Going left, the files at risk are the other ones: both/x.txt and newer.txt are newer on the
    // left, so --allow-older is needed here for them.
    EXPECT_EQ(left.code, 0) << left.err;
    EXPECT_EQ(left.out, "L> both/x.txt\nR+ rdir/c.txt\nL> newer.txt\nR> older.txt\nR+ onlyright.txt\n<> sized.txt\n");
}

TEST_F(CommandLine, NewerFilesOnTheTargetAreLeftOutAndNamedUnlessAllowed)
{
    // Left for the user to decide, which is no failure.
    const Result dry = RunProgram(Copy({"--to-right", "--dry-run"}));
    EXPECT_EQ(dry.code, 5) << dry.err;
    EXPECT_EQ(dry.out, "L> both/x.txt\nL+ dir/sub/b.txt\nL+ dir/a.txt\nL+ \"a\\nb.txt\"\nL> newer.txt\n"
                       "L+ onlyleft.txt\n");

    // The rest is copied as "suchen" and "kopieren" would copy it.
    const Result r = RunProgram(Copy({"--to-right"}));
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.err, "Kelvaron: nicht kopiert, auf dem Ziel neuer: older.txt\n"
                     "Kelvaron: nicht kopiert, gleiche Zeit, aber andere Größe: sized.txt\n"
                     "Kelvaron: Mit --allow-older werden auch diese Dateien kopiert.\n"
                     "6 Dateien kopiert.\n");
    EXPECT_EQ(ReadFile(R + "/older.txt"), "newer");
    EXPECT_EQ(ReadFile(R + "/sized.txt"), "short");
    EXPECT_EQ(RunProgram({"--compare", "P"}).out, "R+ rdir/\nR+ rdir/c.txt\nR> older.txt\nR+ onlyright.txt\n"
                                                  "<> sized.txt\n");
}

TEST_F(CommandLine, CopyBringsThePairIntoStep)
{
    const Result r = RunProgram(Copy({"--to-right", "--allow-older", "--verbose"}));
    EXPECT_EQ(r.code, 0) << r.err;
    // With --verbose a real copy prints the same lines that a dry run lists.
    EXPECT_EQ(r.out, "L> both/x.txt\nL+ dir/sub/b.txt\nL+ dir/a.txt\nL+ \"a\\nb.txt\"\nL> newer.txt\n"
                     "R> older.txt\nL+ onlyleft.txt\n<> sized.txt\n");
    EXPECT_EQ(ReadFile(R + "/older.txt"), "old");
    EXPECT_EQ(ReadFile(R + "/sized.txt"), "long");
    EXPECT_EQ(ReadFile(R + "/dir/sub/b.txt"), "b");
    struct stat st;
    ASSERT_EQ(stat((R + "/newer.txt").c_str(), &st), 0);
    // The copy must carry the time over. With the time of copying, the right file would count as
    // newer in the next comparison.
    EXPECT_EQ(st.st_mtime, kNew);

    // Only what the other direction would copy is left.
    const Result after = RunProgram({"--compare", "P"});
    EXPECT_EQ(after.code, 1);
    EXPECT_EQ(after.out, "R+ rdir/\nR+ rdir/c.txt\nR+ onlyright.txt\n");

    // No --allow-older is needed: what is left exists on the right alone, so there is nothing
    // newer on the left to replace. --quiet silences even the closing total.
    const Result back = RunProgram(Copy({"--to-left", "--quiet"}));
    EXPECT_EQ(back.code, 0) << back.err;
    EXPECT_EQ(back.out, "");
    EXPECT_EQ(back.err, "");
    const Result same = RunProgram({"--compare", "P"});
    EXPECT_EQ(same.code, 0);
    EXPECT_EQ(same.out, "");
}

// The one run folder below `side`'s versions folder; empty where there is none.
std::string OnlyRun(const std::string& side)
{
    std::vector<std::string> runs;
    if (fs::is_directory(side + "/.kelvaron-versions"))
        for (const auto& e : fs::directory_iterator(side + "/.kelvaron-versions"))
            runs.push_back(e.path().filename().string());
    // More than one run marks the calling test as failed but doesn't end it. Callers use this
    // where one run at most can exist, as the order of a directory listing is unspecified.
    EXPECT_LE(runs.size(), 1u);
    return runs.empty() ? std::string() : runs.front();
}

TEST_F(CommandLine, ACopyKeepsWhatItReplacesAsVersionsThatAreNeverComparedOrCopied)
{
    const Result r = RunProgram(Copy({"--to-right", "--allow-older"}));
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string run = OnlyRun(R);
    ASSERT_FALSE(run.empty());
    EXPECT_EQ(ReadFile(R + "/.kelvaron-versions/" + run + "/both/x.txt"), "x1");
    EXPECT_EQ(ReadFile(R + "/.kelvaron-versions/" + run + "/newer.txt"), "old");
    EXPECT_FALSE(fs::exists(R + "/.kelvaron-versions/" + run + "/onlyleft.txt"));
    // Hidden files shown or not, the versions are no difference and never copied back.
    for (const char* hidden : {"", "--hidden"}) {
        std::vector<std::string> args{"--compare", "P"};
        if (*hidden)
            args.push_back(hidden);
        EXPECT_EQ(RunProgram(args).out.find("kelvaron-versions"), std::string::npos) << hidden;
    }
    EXPECT_EQ(RunProgram(Copy({"--to-left", "--hidden"})).code, 0);
    // The left side keeps the record of that run, and no version: none came over.
    const Result leftVersions = RunProgram({"--versions", "P", "--left"});
    EXPECT_EQ(leftVersions.code, 1);
    EXPECT_EQ(leftVersions.out, "");

    // No days to keep them: the copy keeps none and the earlier run's go.
    tmp.File("L/newer.txt", "newest", kNew + 86400);
    const Result none = RunProgram(Copy({"--to-right", "--keep-versions", "0"}));
    EXPECT_EQ(none.code, 0) << none.err;
    EXPECT_EQ(ReadFile(R + "/newer.txt"), "newest");
    EXPECT_EQ(OnlyRun(R), "");
    EXPECT_EQ(RunProgram(Copy({"--to-right", "--keep-versions", "x"})).code, 2);
}

TEST_F(CommandLine, VersionsAreListedNewestRunFirstAndNarrowedToAPath)
{
    ASSERT_EQ(RunProgram(Copy({"--to-right", "--allow-older"})).code, 0);
    const std::string first = OnlyRun(R);
    // One more day makes the left file newer again, so the second run replaces exactly one file
    // and keeps "new", 3 bytes long.
    tmp.File("L/newer.txt", "newest", kNew + 86400);
    const Result again = RunProgram(Copy({"--to-right"}));
    ASSERT_EQ(again.code, 0) << again.err;
    std::string second;
    for (const auto& e : fs::directory_iterator(R + "/.kelvaron-versions"))
        if (e.path().filename() != first)
            second = e.path().filename();
    // The names of runs must sort by time for "newest first" to work. The check also fails when no
    // second run folder was found, as an empty string is less than any name.
    ASSERT_GT(second, first);
    // Only folders named as a run are runs, and a link among the versions is never followed.
    tmp.File("R/.kelvaron-versions/notes/newer.txt", "mine", kOld);
    fs::create_directory_symlink(L, R + "/.kelvaron-versions/" + first + "/out");
    // The size of a link is the length of its target text, here the path of L, and not the size of
    // what it leads to.
    const std::string link = first + "  " + std::to_string(L.size()) + "  out\n";

    const std::string newest = second + "  3  newer.txt\n";
    // A line holds run, size and path, two spaces apart. Code 0 means that versions were found, 1
    // that there are none for this path or side, and 2 that the path lies outside the side
    // searched, as with "../L/newer.txt". out/newer.txt gives 1 although the link's target has
    // such a file, because the link itself is an entry and is not entered.
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out;
    } cases[] = {
        {{}, 0, newest + first + "  2  both/x.txt\n" + first + "  3  newer.txt\n" + first + "  5  older.txt\n" + link +
                    first + "  5  sized.txt\n"},
        {{"out"}, 0, link},
        {{"out/newer.txt"}, 1, ""},
        {{"both"}, 0, first + "  2  both/x.txt\n"},
        {{"both/"}, 0, first + "  2  both/x.txt\n"},
        {{"newer.txt"}, 0, newest + first + "  3  newer.txt\n"},
        {{"./newer.txt"}, 0, newest + first + "  3  newer.txt\n"},
        {{R + "/newer.txt"}, 0, newest + first + "  3  newer.txt\n"},
        {{"same.txt"}, 1, ""},
        {{"--left"}, 1, ""},
        {{"newer.txt", "--left"}, 1, ""},
        {{"../L/newer.txt"}, 2, ""},
        {{L + "/newer.txt"}, 2, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--versions", "P"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = RunProgram(args);
        const std::string call = c.args.empty() ? std::string("(all)") : c.args.front();
        EXPECT_EQ(r.code, c.code) << call << r.err;
        EXPECT_EQ(r.out, c.out) << call;
    }
    // Another command refuses the switch instead of ignoring it.
    EXPECT_NE(RunProgram({"--copy", "P", "--to-right", "--left"}).err.find("--left gilt nur für --versions."),
              std::string::npos);

    // The versions of the backup are there to be listed when the computer's folder is gone.
    fs::rename(L, L + "-gone");
    // L is put back before the results are checked, so the folder pair is whole again whatever the
    // checks find.
    const Result noLeft = RunProgram({"--versions", "P", "both"});
    fs::rename(L + "-gone", L);
    EXPECT_EQ(noLeft.code, 0) << noLeft.err;
    EXPECT_EQ(noLeft.out, first + "  2  both/x.txt\n");
}

TEST_F(CommandLine, RunsAreListedNewestFirstWithWhatEachChanged)
{
    const Result none = RunProgram({"--versions", "P", "--runs"});
    EXPECT_EQ(none.code, 1) << none.err;
    EXPECT_EQ(none.out, "");
    ASSERT_EQ(RunProgram(Copy({"--to-right", "--allow-older"})).code, 0);
    const std::string first = OnlyRun(R);
    // A run of a release that kept no record: what it added is not known.
    const std::string earlier = "2001-02-03 04-05-06";
    tmp.File("R/.kelvaron-versions/" + earlier + "/older.txt", "oldest", kOld);
    tmp.File("L/fresh/new.txt", "new", kNew);
    const Result again = RunProgram(Copy({"--to-right", "--keep-versions", "999999"}));
    ASSERT_EQ(again.code, 0) << again.err;
    std::string second;
    for (const auto& e : fs::directory_iterator(R + "/.kelvaron-versions"))
        if (e.path().filename() != first && e.path().filename() != earlier)
            second = e.path().filename();
    ASSERT_FALSE(second.empty());
    // A run that only replaces is recorded too: it added nothing, which is known.
    sleep(1); // the third run's folder gets a name of its own
    tmp.File("L/fresh/new.txt", "newer", kNew + 86400);
    ASSERT_EQ(RunProgram(Copy({"--to-right", "--keep-versions", "999999"})).code, 0);
    std::string third;
    for (const auto& e : fs::directory_iterator(R + "/.kelvaron-versions"))
        if (e.path().filename() != first && e.path().filename() != earlier && e.path().filename() != second)
            third = e.path().filename();
    ASSERT_FALSE(third.empty());

    const Result r = RunProgram({"--versions", "P", "--runs"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, third + "  0 neu, 1 ersetzt, 0 ins Versionsarchiv, 0 verschoben\n" + second +
                         "  1 neu, 0 ersetzt, 0 ins Versionsarchiv, 0 verschoben\n" + first +
                         "  4 neu, 4 ersetzt, 0 ins Versionsarchiv, 0 verschoben\n" + earlier +
                         "  1 ersetzt; ohne Liste der neuen Dateien (ein Lauf einer früheren Version): sie bleiben "
                         "im früheren Stand\n");
    EXPECT_EQ(RunProgram({"--versions", "P", "--runs", "--left"}).code, 1);
    EXPECT_NE(RunProgram({"--versions", "P", "both", "--runs"}).err.find("nimmt keinen Pfad: both"), std::string::npos);
    EXPECT_NE(RunProgram({"--compare", "P", "--runs"}).err.find("--runs gilt nur für --versions."), std::string::npos);
}

TEST_F(CommandLine, ACopyReplacingMostFilesOfItsFoldersIsRefusedUnlessAllowed)
{
    for (int i = 0; i < 25; ++i) {
        tmp.File("L/many/f" + std::to_string(i), "encrypted", kNew);
        tmp.File("R/many/f" + std::to_string(i), "good", kOld);
    }
    // Replaced are the 25 files in many/ plus both/x.txt, newer.txt, older.txt and sized.txt: 29.
    // The 32 are the files on the right in the folders the copy writes to: 25 in many/, 2 in both/
    // and 5 at the top. rdir/c.txt is not counted, as nothing is copied into rdir/.
    const std::string figures = "Diese Kopie ersetzt 29 von 32 Dateien in den Zielordnern.\n"
                                "Das ist ungewöhnlich, etwa nach Schadsoftware oder bei einem falschen Datum am Computer.\n"
                                "Die alten Dateien werden in " + R + "/.kelvaron-versions aufbewahrt.";
    // Neither switch lifts this refusal. It covers the whole copy: onlyleft.txt, which would
    // replace nothing, is not copied either.
    for (const char* yes : {"--quiet", "--yes"}) {
        const Result r = RunProgram(Copy({"--to-right", "--allow-older", yes}));
        EXPECT_EQ(r.code, 4) << yes;
        EXPECT_NE(r.err.find(figures), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(R + "/many/f0"), "good");
        EXPECT_FALSE(fs::exists(R + "/onlyleft.txt"));
    }
    const Result r = RunProgram(Copy({"--to-right", "--allow-older", "--allow-mass-change"}));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadFile(R + "/many/f0"), "encrypted");
}

TEST_F(CommandLine, ACopyThatFailsPartWaySaysHowFarItGot)
{
    // The copy runs in tree order: both/x.txt is copied, dir/ cannot be created.
    fs::create_directories(R + "/.kelvaron-versions");
    // Read-only applies to the entries directly in R. both/ keeps its own permissions, so x.txt in
    // it can still be replaced, while dir/ can't be created: 1 of the 8 files gets through.
    chmod(R.c_str(), 0555);
    const Result r = RunProgram(Copy({"--to-right", "--allow-older"}));
    // The permissions are restored before the checks, so that the temporary folder can be cleared
    // away even if one of them fails.
    chmod(R.c_str(), 0755);
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("1 von 8 Dateien"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(R + "/both/x.txt"), "x2");
}

// One file that cannot be copied is named on stderr with its reason; the others are copied.
TEST_F(CommandLine, AFileThatCannotBeCopiedIsPassedOver)
{
    // With the folder read-only, both/x.txt can't be replaced in it. The trouble stays within that
    // one folder, unlike in the test above, and the copy goes on past it.
    chmod((R + "/both").c_str(), 0555);
    const Result r = RunProgram(Copy({"--to-right", "--allow-older"}));
    chmod((R + "/both").c_str(), 0755);
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("Diese Dateien wurden nicht kopiert:\nboth/x.txt: " + std::string(std::strerror(EACCES))),
              std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(R + "/both/x.txt"), "x1");
    EXPECT_EQ(ReadFile(R + "/newer.txt"), "new");
    EXPECT_EQ(ReadFile(R + "/dir/sub/b.txt"), "b");
}

TEST_F(CommandLine, AFolderThatCannotBeReadIsReported)
{
    // Mode 0 stops the program from listing both/. A comparison that is incomplete for this reason
    // ends with 2, which outweighs the 1 for differences; the dry run of a copy ends with 3.
    chmod((R + "/both").c_str(), 0);
    const Result compare = RunProgram({"--compare", "P"});
    const Result copy = RunProgram(Copy({"--to-left", "--dry-run", "--allow-older"}));
    chmod((R + "/both").c_str(), 0755);
    EXPECT_EQ(compare.code, 2);
    EXPECT_NE(compare.err.find("Der Ordner kann nicht gelesen werden"), std::string::npos) << compare.err;
    // The rest is still listed.
    EXPECT_NE(compare.out.find("R> older.txt\n"), std::string::npos);
    EXPECT_EQ(copy.code, 3);
}

TEST_F(CommandLine, VerifyReadsTheEqualPairsAndNamesThoseThatDiffer)
{
    // In step: the fixture's equal pairs are, once its pair of another size is made equal.
    tmp.File("R/sized.txt", "long", kOld);
    const Result clean = RunProgram({"--verify", "P"});
    EXPECT_EQ(clean.code, 0) << clean.err;
    EXPECT_EQ(clean.out, "");
    EXPECT_NE(clean.err.find("3 Dateipaare geprüft, 0 verschieden, 0 nicht lesbar."), std::string::npos) << clean.err;

    // Rot on the medium: same time and size, other bytes. A pair of names equal but for case
    // is read under each side's own name.
    tmp.File("R/both/y.txt", "Y", kOld);
    tmp.File("L/Case.txt", "abc", kOld);
    tmp.File("R/case.TXT", "abd", kOld);
    const Result rot = RunProgram({"--verify", "P"});
    EXPECT_EQ(rot.code, 1) << rot.err;
    EXPECT_EQ(rot.out, "!= both/y.txt\n!= Case.txt\n");

    // A file that cannot be read weighs more than the differences beside it, which are listed
    // all the same; the reason goes to stderr.
    chmod((R + "/same.txt").c_str(), 0);
    const Result unreadable = RunProgram({"--verify", "P"});
    chmod((R + "/same.txt").c_str(), 0644);
    EXPECT_EQ(unreadable.code, 3);
    EXPECT_NE(unreadable.out.find("!! same.txt\n"), std::string::npos) << unreadable.out;
    EXPECT_NE(unreadable.out.find("!= both/y.txt\n"), std::string::npos) << unreadable.out;
    EXPECT_NE(RunProgram({"--help"}).out.find("nicht lesbar (auch neben Unterschieden: das wiegt schwerer)"),
              std::string::npos);
    EXPECT_NE(unreadable.err.find(R + "/same.txt: "), std::string::npos) << unreadable.err;

    // A folder that cannot be read is the folder error of --compare.
    chmod((R + "/both").c_str(), 0);
    const Result folder = RunProgram({"--verify", "P"});
    chmod((R + "/both").c_str(), 0755);
    EXPECT_EQ(folder.code, 2);

    EXPECT_EQ(RunProgram({"--verify", "nobody"}).code, 2);
    EXPECT_EQ(RunProgram({"--verify"}).code, 2);
    EXPECT_EQ(RunProgram({"--verify", "P", "--to-right"}).code, 2);
    // With --copy, --verify is the copy's switch, wherever it stands.
    const Result copy = RunProgram({"--verify", "--copy", "P", "--to-left", "--dry-run", "--allow-older"});
    EXPECT_EQ(copy.code, 0) << copy.err;
    EXPECT_NE(copy.out.find("R> older.txt\n"), std::string::npos) << copy.out;
}

// A backup file cut short on the medium with its time kept is "<>" to the comparison, and its
// contents differ without a byte read: --verify names it beside the fixture's pair of another
// size.
TEST_F(CommandLine, VerifyNamesATargetCutShortWithItsTimeKept)
{
    tmp.File("L/both/big.bin", std::string(100000, 'b'), kOld);
    const std::string target = tmp.File("R/both/big.bin", std::string(100000, 'b'), kOld);
    ASSERT_EQ(truncate(target.c_str(), 40960), 0);
    SetMTime(target, kOld);
    EXPECT_NE(RunProgram({"--compare", "P"}).out.find("<> both/big.bin\n"), std::string::npos);

    const Result r = RunProgram({"--verify", "P"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, "!= both/big.bin\n!= sized.txt\n");
    EXPECT_NE(r.err.find("4 Dateipaare geprüft, 2 verschieden, 0 nicht lesbar."), std::string::npos) << r.err;
}

TEST(CommandLineCalls, AnswerWithTheirExitCodes)
{
    TempDir tmp;
    tmp.File("L/f.txt", "f", kOld);
    tmp.File("R/f.txt", "f", kOld);
    tmp.File("L1/g.txt", "g", kOld);
    tmp.Dir("R1");
    WriteProfileFile(Profile("one", tmp / "L1", tmp / "R1") + Profile("same", tmp / "L", tmp / "R") + Profile("gone", tmp / "L", tmp / "missing") +
                     Profile("badfilter", tmp / "L", tmp / "R", "(") + Profile("-dash", tmp / "L", tmp / "R") +
                     Profile("same", tmp / "R", tmp / "missing"));
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out;  // exact, unless empty
        std::string err;  // contained, unless empty
    } cases[] = {
        {{"--version"}, 0, "Kelvaron 0.9.5.2\n", ""},
        {{"--profiles"}, 0, "one\nsame\ngone\nbadfilter\n-dash\nsame\n", ""},
        // The first profile of a name counts.
        {{"--compare", "same"}, 0, "", ""},
        {{"--compare", "-dash"}, 0, "", ""},
        {{"--copy", "same", "--to-right"}, 0, "", "0 Dateien kopiert."},
        {{"--copy", "one", "--to-right"}, 0, "", "1 Datei kopiert."},
        {{"--compare", "nobody"}, 2, "", "Kein Profil dieses Namens: nobody"},
        {{"--compare", "gone"}, 2, "", "Der rechte Pfad existiert nicht:"},
        {{"--copy", "gone", "--to-left"}, 2, "", "Der rechte Pfad existiert nicht:"},
        {{"--compare", "badfilter"}, 2, "", "Fehler im Filterausdruck"},
        {{"--compare"}, 2, "", "--compare braucht den Namen eines Profils."},
        {{"--copy", "same"}, 2, "", "genau eine Richtung"},
        {{"--copy", "same", "--to-right", "--to-left"}, 2, "", "genau eine Richtung"},
        {{"--compare", "same", "--dry-run"}, 2, "", "--dry-run gilt nur für --copy und --restore."},
        {{"--copy", "same", "--to-right", "--quiet", "--verbose"}, 2, "", "schließen einander aus"},
        {{"--compare", "same", "--bogus"}, 2, "", "Unbekanntes Argument: --bogus"},
        {{"--profiles", "--compare", "same"}, 2, "", "Nur ein Befehl"},
        // An option that neither the command line nor the window knows is no window's start.
        {{"--compre", "same"}, 2, "", "Unbekanntes Argument: --compre"},
        {{"-x"}, 2, "", "Unbekanntes Argument: -x\nAufruf:\n  Kelvaron "},
        {{"--lang", "de", "--hidden"}, 2, "", "Kein Befehl angegeben."},
    };
    for (const Case& c : cases) {
        std::string call;
        for (const std::string& a : c.args)
            call += a + " ";
        const Result r = RunProgram(c.args);
        EXPECT_EQ(r.code, c.code) << call << r.err;
        if (!c.out.empty()) {
            EXPECT_EQ(r.out, c.out) << call;
        }
        if (!c.err.empty()) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << call << r.err;
        }
    }

    const Result help = RunProgram({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("Rückgabewerte:"), std::string::npos);
    EXPECT_EQ(RunProgram({"-h", "--compare", "same"}).code, 0);

    // No window's settings appear in the configuration folder, only the record of the copies.
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(ConfigFolder()))
        files.push_back(e.path().filename());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Sicherungen.xml", "qel_Profile.xml"}));
}

TEST(CommandLineCalls, TheChecksBeforeTheCopyStopItUnlessToldToGoOn)
{
    TempDir tmp;
    ScratchMount fat(ScratchMount::Fat, tmp / "fat", 16 * 1024);
    if (!fat.Mounted())
        GTEST_SKIP() << fat.Error();
    ScratchMount small(ScratchMount::Tmpfs, tmp / "small", 1024);
    if (!small.Mounted())
        GTEST_SKIP() << small.Error();
    tmp.File("L/ok.txt", "ok", kOld);
    tmp.File("L/a:b.txt", "FAT cannot name it", kOld);
    tmp.File("Big/big.bin", std::string(2 << 20, 'b'), kOld);
    WriteProfileFile(Profile("fat", tmp / "L", fat.Point()) + Profile("small", tmp / "Big", small.Point()));

    const Result names = RunProgram({"--copy", "fat", "--to-right"});
    EXPECT_EQ(names.code, 4);
    EXPECT_NE(names.err.find("a:b.txt"), std::string::npos) << names.err;
    EXPECT_NE(names.err.find("Mit --yes"), std::string::npos) << names.err;
    // Refused, a dry run still lists what it would copy when told to go on.
    const Result dry = RunProgram({"--copy", "fat", "--to-right", "--dry-run"});
    EXPECT_EQ(dry.code, 4);
    EXPECT_EQ(dry.out, "L+ ok.txt\n");
    EXPECT_FALSE(fs::exists(fat.Point() + "/ok.txt")) << "nothing is copied before the check";
    const Result others = RunProgram({"--copy", "fat", "--to-right", "--yes"});
    EXPECT_EQ(others.code, 5) << others.err;
    EXPECT_TRUE(fs::exists(fat.Point() + "/ok.txt"));

    const Result room = RunProgram({"--copy", "small", "--to-right"});
    EXPECT_EQ(room.code, 4);
    EXPECT_FALSE(fs::exists(small.Point() + "/big.bin"));
    // Told to go on, the copy meets the full medium and says so; no part of the file stays.
    const Result full = RunProgram({"--copy", "small", "--to-right", "--yes"});
    EXPECT_EQ(full.code, 3) << full.err;
    EXPECT_NE(full.err.find("big.bin"), std::string::npos) << full.err;
    EXPECT_TRUE(fs::is_empty(small.Point()));
}

// FAT through FUSE stamps a renamed file with the time of the rename, so a copy killed part
// way leaves the files it had named looking newer than their sources, and says nothing. The
// next copy takes them for its own by their bytes and gives them their sources' times instead
// of leaving them out as newer, and copies the rest; then the pair is in step.
TEST(CommandLineCalls, ACopyKilledOnFatThroughFuseIsTakenUpByTheNextCopy)
{
    TempDir tmp;
    ScratchMount fat(ScratchMount::FatFuse, tmp / "fat", 32 * 1024);
    if (!fat.Mounted())
        GTEST_SKIP() << fat.Error();
    // Few files a folder: the driver's folders go wrong after some dozens of renames.
    std::vector<std::string> files;
    for (int d = 0; d < 5; ++d)
        for (int f = 0; f < 6; ++f) {
            files.push_back("d" + std::to_string(d) + "/f" + std::to_string(f) + ".dat");
            tmp.File("L/" + files.back(), std::string(3000 + 100 * f, char('a' + d)) + files.back(),
                     kOld + 2 * time_t(files.size()));
        }
    WriteProfileFile(Profile("fat", tmp / "L", fat.Point()));

    // Killed as it names its twelfth file: eleven are named, the rest are not.
    const Result killed = RunProgram({"--copy", "fat", "--to-right", "--yes"},
                                     {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2",
                                      "-e", "inject=rename,renameat,renameat2:signal=KILL:when=12"});
    if (killed.code == 127)
        GTEST_SKIP() << "strace is missing";
    if (killed.code != -1 && killed.err.find("strace:") != std::string::npos)
        GTEST_SKIP() << "strace cannot follow the program here: " << killed.err;
    ASSERT_EQ(killed.code, -1) << "the copy was not killed: " << killed.err;
    std::size_t named = 0;
    for (const std::string& f : files)
        named += fs::exists(fat.Point() + "/" + f);
    ASSERT_GT(named, 0u);
    ASSERT_LT(named, files.size());

    const Result next = RunProgram({"--copy", "fat", "--to-right", "--yes"});
    EXPECT_EQ(next.code, 0) << next.err;
    EXPECT_EQ(next.err.find("auf dem Ziel neuer"), std::string::npos) << next.err;
    for (const std::string& f : files)
        EXPECT_EQ(ReadFile(fat.Point() + "/" + f), ReadFile(tmp / ("L/" + f))) << f;
    // The driver gives a renamed file the time of the rename; the files this copy named got
    // theirs again at once, so nothing is left for another run.
    const Result inStep = RunProgram({"--compare", "fat"});
    EXPECT_EQ(inStep.code, 0) << inStep.out;
    EXPECT_EQ(inStep.out, "");
}

// Two file systems list names equal but for case in their own orders: each name must still
// meet its same-byte partner.
TEST(CommandLineCalls, CaseTwinsOnTwoFileSystemsPairByTheirBytes)
{
    TempDir tmp;
    ScratchMount tmpfs(ScratchMount::Tmpfs, tmp / "R", 4096);
    if (!tmpfs.Mounted())
        GTEST_SKIP() << tmpfs.Error();
    for (const std::string side : {"L", "R"}) {
        for (int i = 100; i < 200; ++i)
            tmp.File(side + "/f" + std::to_string(i), "f", kOld);
        // Created in the other order on the right, so neither listing order helps.
        for (const char* name : side == "L" ? std::vector<const char*>{"readme", "README"}
                                            : std::vector<const char*>{"README", "readme"})
            tmp.File(side + "/d/" + name, name[0] == 'r' ? "1" : "22", kOld);
        tmp.File(side + "/d/Makefile", "m", kOld);
    }
    // Makefile has its exact partner on the right, so this one must be left over. Pairing by
    // case-insensitive name alone could have matched it with the right side's Makefile.
    tmp.File("L/d/makefile", "other", kOld);
    WriteProfileFile(Profile("P", tmp / "L", tmpfs.Point()));
    const Result same = RunProgram({"--compare", "P"});
    EXPECT_EQ(same.code, 1) << same.err;
    EXPECT_EQ(same.out, "L+ d/makefile\n");

    // README on the right now has two candidates on the left and must stay with README, leaving
    // readme alone.
    fs::remove(tmpfs.Point() + "/d/readme");
    tmp.File("L/d/README.md", "x", kOld);
    const Result one = RunProgram({"--compare", "P"});
    // The order ignores case: readme comes before README.md, whereas a comparison by bytes would
    // put the capitals first.
    EXPECT_EQ(one.out, "L+ d/makefile\nL+ d/readme\nL+ d/README.md\n");
}

// Links are compared as links, by their target text, and never entered: a link back up, a
// loop and a dangling link are entries like any other.
TEST(CommandLineCalls, LinksAreComparedByTheirTargetText)
{
    TempDir tmp;
    // ASSERT_EQ leaves the function it stands in, here the lambda, so after a failed link the test
    // itself goes on.
    auto link = [&](const std::string& target, const std::string& path, time_t time) {
        ASSERT_EQ(symlink(target.c_str(), (tmp / path).c_str()), 0) << path;
        SetMTime(tmp / path, time);
    };
    for (const std::string side : {"L", "R"}) {
        tmp.File(side + "/a/f.txt", "f", kOld);
        link("../x", side + "/same", side == "L" ? kNew : kOld); // equal whatever the times
        // The targets "a" and "b" are equally long, so size can't tell the links apart; the text
        // must be compared. The newer time then makes it "L>".
        link(side == "L" ? "a" : "b", side + "/other", side == "L" ? kNew : kOld);
        // A link to itself: following it would end in an error instead of an entry.
        link("kreis", side + "/kreis", kOld);
    }
    link("..", "L/a/up", kOld);
    link("nowhere", "L/dangling", kOld);
    // The target text "a" and the content of R/x are both one byte, so neither size nor text
    // separates them; a link facing a file counts as different all the same.
    link("a", "L/x", kNew); // facing a file
    tmp.File("R/x", "a", kOld);
    // If this link were entered, the comparison would run through the whole file system. A link
    // and a folder don't form a pair, so each side gets its own line.
    link("/", "L/d", kOld); // facing a folder
    tmp.File("R/d/f.txt", "f", kOld);
    WriteProfileFile(Profile("links", tmp / "L", tmp / "R"));
    const Result r = RunProgram({"--compare", "links"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, "L+ a/up\nR+ d/\nR+ d/f.txt\nL+ d\nL+ dangling\nL> other\nL> x\n");
    EXPECT_EQ(r.err, "");
}

TEST(CommandLineCalls, ABrokenOrMissingProfileFileIsAConfigurationError)
{
    // fs::remove just returns false when there is no such file, so the test also works when it is
    // the first to run.
    fs::remove(ConfigFolder() + "/qel_Profile.xml");
    const Result missing = RunProgram({"--profiles"});
    EXPECT_EQ(missing.code, 2);
    EXPECT_NE(missing.err.find("Es ist noch kein Profil vorhanden."), std::string::npos) << missing.err;

    // One text is cut off, one has a foreign root element, and one is well formed but has no
    // profiles. All three end alike, with code 2, a message and nothing on stdout. The last text
    // stays in the configuration folder, so a test that needs profiles has to write its own first.
    for (const char* xml : {"<profiles><profil id=\"a\">", "<other/>", "<profiles/>"}) {
        WriteProfiles(xml);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--profiles"}, {"--compare", "a"}, {"--copy", "a", "--to-right"}}) {
            const Result r = RunProgram(args);
            EXPECT_EQ(r.code, 2) << xml << " " << args[0];
            EXPECT_EQ(r.out, "") << xml;
            EXPECT_NE(r.err, "") << xml;
        }
    }
}

// A side on /proc or /dev is refused before either side is read: a walk of /proc would read
// every process's memory map onto the medium. The right side is a small RAM disk where one
// can be mounted, so that a refusal that went missing could not fill the machine's disk.
TEST(CommandLineCalls, ASideOnAFileSystemOfTheKernelIsRefused)
{
    TempDir tmp;
    tmp.File("L/f.txt", "f", kOld);
    ScratchMount small(ScratchMount::Tmpfs, tmp / "R", 1024);
    if (!small.Mounted())
        tmp.Dir("R");
    WriteProfileFile(Profile("proc", "/proc", tmp / "R") + Profile("dev", tmp / "L", "/dev"));
    const std::string kernel =
        " Pfad liegt auf einem Dateisystem des Kernels (wie /proc, /sys oder /dev) und enthält keine Dateien zum Sichern:\n";
    const std::string left = "Der linke" + kernel + "/proc\n", right = "Der rechte" + kernel + "/dev\n";
    const struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--compare", "proc"}, left},
        {{"--verify", "proc"}, left},
        {{"--copy", "proc", "--to-right", "--yes"}, left},
        {{"--versions", "proc", "--left"}, left},
        {{"--compare", "dev"}, right},
        {{"--copy", "dev", "--to-left", "--dry-run"}, right},
        {{"--versions", "dev"}, right},
    };
    for (const Case& c : cases) {
        const Result r = RunProgram(c.args);
        EXPECT_EQ(r.code, 2) << c.args[0] << " " << c.args[1] << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.err, "Kelvaron: " + c.err) << c.args[0] << " " << c.args[1];
    }
    EXPECT_TRUE(fs::is_empty(tmp / "R"));
    EXPECT_EQ(RunProgram({"--profiles"}).out, "proc\ndev\n");
}

// A systemctl of the test's own, found first in PATH while it lives: it logs each call's
// arguments (after --user) and answers with `code` and `message` on stderr.
class FakeSystemctl {
public:
    explicit FakeSystemctl(const TempDir& tmp) : bin_(tmp.Dir("bin")), log_(tmp / "systemctl.log")
    {
        Answer(0, "");
        oldPath_ = std::getenv("PATH");
        setenv("PATH", (bin_ + ":" + oldPath_).c_str(), 1);
    }
    ~FakeSystemctl() { setenv("PATH", oldPath_.c_str(), 1); }
    void Answer(int code, const std::string& message)
    {
        std::ofstream(bin_ + "/systemctl", std::ios::trunc)
            << "#!/bin/sh\n[ \"$1\" = --user ] && shift\necho \"$*\" >> '" << log_ << "'\n"
            << (message.empty() ? "" : "echo '" + message + "' >&2\n") << "exit " << code << "\n";
        chmod((bin_ + "/systemctl").c_str(), 0755);
    }
    // The calls since the last look.
    std::string Calls()
    {
        std::string calls = fs::exists(log_) ? ReadFile(log_) : std::string();
        fs::remove(log_);
        return calls;
    }

private:
    std::string bin_, log_, oldPath_;
};

std::string UnitFolder()
{
    return std::string(std::getenv("XDG_CONFIG_HOME")) + "/systemd/user/";
}

// --schedule sets, tells and takes back a profile's schedule: the units below the user's
// configuration folder, the user manager's calls in their order, and the refusals.
TEST(CommandLineCalls, ScheduleSetsTellsAndTakesBackAProfilesSchedule)
{
    TempDir tmp;
    ScratchMount medium(ScratchMount::Tmpfs, tmp / "medium", 1024);
    if (!medium.Mounted())
        GTEST_SKIP() << medium.Error();
    tmp.Dir("L");
    tmp.Dir("R");
    tmp.Dir("medium/Fotos");
    WriteProfileFile(Profile("Fotos ä", tmp / "L", tmp / "medium/Fotos") + Profile("lokal", tmp / "L", tmp / "R"));
    FakeSystemctl systemctl(tmp);
    const std::string service = "kelvaron-backup-Fotos\\x20\\xc3\\xa4.service";
    const std::string timer = "kelvaron-backup-Fotos\\x20\\xc3\\xa4.timer";
    const struct {
        std::vector<std::string> args;
        int code;
        std::string out;   // exact
        std::string err;   // contained, unless empty
        std::string calls; // exact
    } cases[] = {
        {{"--schedule", "Fotos ä"}, 0, "off\n", "", ""},
        {{"--schedule", "Fotos ä", "both"}, 0, "both " + medium.Point() + "\n", "",
         "daemon-reload\nenable --now " + timer + "\nenable " + service + "\n"},
        {{"--schedule", "Fotos ä"}, 0, "both " + medium.Point() + "\n", "", ""},
        {{"--schedule", "Fotos ä", "daily"}, 0, "daily " + medium.Point() + "\n", "",
         "disable --now " + timer + "\ndisable " + service + "\ndaemon-reload\nenable --now " + timer + "\n"},
        {{"--schedule", "lokal", "on-connect"}, 2, "", "liegt auf der Festplatte des Computers:\n" + tmp / "R", ""},
        {{"--schedule", "lokal", "weekly"}, 2, "", "--schedule kennt: daily, on-connect, both oder off; nicht: weekly", ""},
        {{"--schedule", "nobody", "daily"}, 2, "", "Kein Profil dieses Namens: nobody", ""},
        {{"--schedule"}, 2, "", "--schedule braucht den Namen eines Profils.", ""},
        {{"--compare", "lokal", "--scheduled"}, 2, "", "--scheduled gilt nur für --copy.", ""},
        {{"--schedule", "Fotos ä", "off"}, 0, "off\n", "",
         "disable --now " + timer + "\ndisable " + service + "\ndaemon-reload\n"},
    };
    bool timed = false;
    for (const auto& c : cases) {
        std::string call;
        for (const std::string& a : c.args)
            call += a + " ";
        const Result r = RunProgram(c.args);
        EXPECT_EQ(r.code, c.code) << call << r.err;
        EXPECT_EQ(r.out, c.out) << call;
        if (!c.err.empty()) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << call << r.err;
        }
        EXPECT_EQ(systemctl.Calls(), c.calls) << call;
        // A refusal leaves the units as they were.
        if (c.code == 0)
            timed = c.out.rfind("daily", 0) == 0 || c.out.rfind("both", 0) == 0;
        EXPECT_EQ(fs::exists(UnitFolder() + timer), timed) << call;
    }
    EXPECT_FALSE(fs::exists(UnitFolder() + service));

    // With the medium away the setting is told and changed all the same; it keeps its medium.
    ASSERT_EQ(RunProgram({"--schedule", "Fotos ä", "on-connect"}).code, 0);
    fs::rename(tmp / "medium/Fotos", tmp / "medium/weg");
    const Result away = RunProgram({"--schedule", "Fotos ä", "both"});
    EXPECT_EQ(away.code, 0) << away.err;
    EXPECT_EQ(away.out, "both " + medium.Point() + "\n");
    EXPECT_EQ(RunProgram({"--schedule", "Fotos ä", "off"}).code, 0);
    fs::rename(tmp / "medium/weg", tmp / "medium/Fotos");
    systemctl.Calls();

    // A user manager that cannot be reached is told; the units are there for the next reload.
    systemctl.Answer(1, "Failed to connect to bus: No medium found");
    const Result refused = RunProgram({"--schedule", "lokal", "daily"});
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("Der Benutzerdienst (systemctl --user) hat abgelehnt:\n"
                               "systemctl --user daemon-reload: Failed to connect to bus: No medium found"),
              std::string::npos)
        << refused.err;
    EXPECT_TRUE(fs::exists(UnitFolder() + "kelvaron-backup-lokal.timer"));
    systemctl.Answer(0, "");
    EXPECT_EQ(RunProgram({"--schedule", "lokal", "off"}).code, 0);
    EXPECT_TRUE(fs::is_empty(UnitFolder()));
    fs::remove(ConfigFolder() + "/Zeitplan.xml");
}

std::string Listing(const std::string& folder)
{
    std::string out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        out += e.path().string() + "\n";
    return out;
}

// A scheduled run tells the user on the desktop what needs them (files left to decide, a
// failure, a run that could not begin), and nothing when it went well; each run is recorded.
TEST_F(CommandLine, AScheduledRunTellsTheUserWhatNeedsThem)
{
    NotificationServer server(tmp.Dir("bus"));
    if (!server.Running())
        GTEST_SKIP() << server.Error();
    const Result decide = RunProgram(Copy({"--to-right", "--scheduled"}));
    EXPECT_EQ(decide.code, 5) << decide.err;
    std::vector<ReceivedNotice> notices = server.Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].App, "Kelvaron");
    EXPECT_EQ(notices[0].Summary, "Sicherung „P“: Dateien warten auf Ihre Entscheidung");
    EXPECT_EQ(notices[0].Body, "6 Dateien kopiert; 2 Dateien zu entscheiden\nnicht kopiert, auf dem Ziel neuer: older.txt");
    EXPECT_EQ(notices[0].Urgency, 1);
    EXPECT_TRUE(notices[0].Actions.empty()) << "this server offers no actions";
    const std::string record = ReadFile(ConfigFolder() + "/Sicherungen.xml");
    EXPECT_NE(record.find("<Profil Name=\"P\" Zeit=\""), std::string::npos) << record;
    EXPECT_NE(record.find("Richtung=\"rechts\" Kopiert=\"6\" Geplant=\"6\" Offen=\"2\" Code=\"5\""), std::string::npos)
        << record;
    EXPECT_NE(record.find("<Grund>nicht kopiert, auf dem Ziel neuer: older.txt</Grund>"), std::string::npos) << record;

    // A run that went well stays quiet.
    EXPECT_EQ(RunProgram(Copy({"--to-right", "--scheduled", "--allow-older"})).code, 0);
    EXPECT_EQ(server.Notices().size(), 1u);
    EXPECT_NE(ReadFile(ConfigFolder() + "/Sicherungen.xml").find("Offen=\"0\" Code=\"0\""), std::string::npos);

    // Without its medium the run ends at once and writes nothing.
    tmp.Dir("nomedium");
    std::ofstream(ConfigFolder() + "/Zeitplan.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Zeitplan>\n  <Profil Name=\"P\" Automatisch=\"beides\" Medium=\""
        << tmp / "nomedium" << "\"/>\n</Zeitplan>\n";
    tmp.File("L/later.txt", "later", kNew);
    const std::string before = Listing(R);
    const Result gone = RunProgram(Copy({"--to-right", "--scheduled"}));
    EXPECT_EQ(gone.code, 3) << gone.err;
    EXPECT_EQ(gone.err, "Kelvaron: Das Sicherungsmedium ist nicht eingehängt: " + tmp / "nomedium" + "\n");
    EXPECT_EQ(Listing(R), before);
    notices = server.Notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].Summary, "Sicherung „P“ fehlgeschlagen");
    EXPECT_EQ(notices[1].Urgency, 2);
    // By hand the medium is not asked for.
    EXPECT_EQ(RunProgram(Copy({"--to-right"})).code, 0);

    const Result nobody = RunProgram({"--copy", "nobody", "--to-right", "--scheduled"});
    EXPECT_EQ(nobody.code, 2);
    notices = server.Notices();
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[2].Body, "nicht begonnen (Profil oder Einstellungen)\nKein Profil dieses Namens: nobody");
    fs::remove(ConfigFolder() + "/Zeitplan.xml");
}

// Where the server offers actions, the notice offers to open the window, and the run ends
// when the notice is closed; without a bus the run ends as it would, and says so.
TEST_F(CommandLine, ANoticeOffersTheWindowWhereTheServerShowsActions)
{
    tmp.File("L/older.txt", "old", kOld);
    {
        NotificationServer server(tmp.Dir("bus"), NotificationServer::Closes);
        if (!server.Running())
            GTEST_SKIP() << server.Error();
        EXPECT_EQ(RunProgram(Copy({"--to-right", "--scheduled"})).code, 5);
        const std::vector<ReceivedNotice> notices = server.Notices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].Actions, (std::vector<std::string>{"default", "Kelvaron öffnen"}));
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + tmp / "nobus").c_str(), 1);
    const Result r = RunProgram(Copy({"--to-right", "--scheduled"}));
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_EQ(r.code, 5);
    EXPECT_NE(r.err.find("Kelvaron: Die Benachrichtigung konnte nicht gezeigt werden: "), std::string::npos) << r.err;
}

} // namespace

// A mirror copy retires what only the target has (a file, a link, a folder whole) into the
// run's versions folder, asked for by --mirror or by the profile's own setting; a dry run lists
// those entries as R- lines and moves nothing, and a source folder that is empty retires
// nothing.
TEST(CommandLineCalls, AMirrorCopyRetiresWhatOnlyTheTargetHas)
{
    TempDir tmp;
    for (const char* side : {"L", "R"})
        tmp.File(std::string(side) + "/keep.txt", "keep", kOld);
    tmp.File("L/new.txt", "new", kOld);
    tmp.File("R/gone.txt", "gone", kOld);
    tmp.File("R/old/a.txt", "a", kOld);
    tmp.File("R/old/b/c.txt", "c", kOld);
    ASSERT_EQ(symlink("keep.txt", (tmp / "R/link").c_str()), 0);
    tmp.File("R3/backup.txt", "only here", kOld);
    tmp.Dir("empty");
    WriteProfileFile(Profile("P", tmp / "L", tmp / "R") + Profile("E", tmp / "empty", tmp / "R3"));

    const Result dry = RunProgram({"--copy", "P", "--to-right", "--mirror", "--dry-run"});
    EXPECT_EQ(dry.code, 0) << dry.err;
    EXPECT_EQ(dry.out, "L+ new.txt\nR- old/\nR- old/b/\nR- old/b/c.txt\nR- old/a.txt\nR- gone.txt\nR- link\n");
    EXPECT_TRUE(fs::exists(tmp / "R/gone.txt"));

    const Result mirrored = RunProgram({"--copy", "P", "--to-right", "--mirror", "--yes"});
    EXPECT_EQ(mirrored.code, 0) << mirrored.err;
    EXPECT_NE(mirrored.err.find("4 Dateien ins Versionsarchiv verschoben."), std::string::npos) << mirrored.err;
    std::vector<std::string> runs;
    for (const auto& e : fs::directory_iterator(tmp / "R/.kelvaron-versions"))
        runs.push_back(e.path().filename());
    ASSERT_EQ(runs.size(), 1u);
    const std::string kept = tmp / ("R/.kelvaron-versions/" + runs[0]);
    EXPECT_EQ(ReadFile(kept + "/gone.txt"), "gone");
    EXPECT_EQ(ReadFile(kept + "/old/b/c.txt"), "c");
    EXPECT_EQ(fs::read_symlink(kept + "/link"), "keep.txt");
    const Result inStep = RunProgram({"--compare", "P"});
    EXPECT_EQ(inStep.code, 0) << inStep.out;
    EXPECT_EQ(inStep.out, "");

    // The profile's own setting, without the option.
    tmp.File("R/later.txt", "later", kOld);
    std::ofstream(ConfigFolder() + "/Spiegeln.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Spiegeln>\n  <Profil Name=\"P\"/>\n</Spiegeln>\n";
    EXPECT_EQ(RunProgram({"--copy", "P", "--to-right", "--dry-run"}).out, "R- later.txt\n");
    EXPECT_EQ(RunProgram({"--copy", "P", "--to-right"}).code, 0);
    EXPECT_FALSE(fs::exists(tmp / "R/later.txt"));

    const Result guarded = RunProgram({"--copy", "E", "--to-right", "--mirror", "--yes"});
    EXPECT_EQ(guarded.code, 5) << guarded.err;
    EXPECT_NE(guarded.err.find("ist leer"), std::string::npos) << guarded.err;
    EXPECT_EQ(ReadFile(tmp / "R3/backup.txt"), "only here");
    fs::remove(ConfigFolder() + "/Spiegeln.xml");
}

// A file moved on the computer (the same bytes, size and time at a new path, the old path
// gone) is moved on the backup instead of copied again: renamed in a mirror run, linked
// without mirror, where the old path stays.
TEST(CommandLineCalls, AMovedFileIsMovedOnTheBackupInsteadOfCopied)
{
    for (const bool mirror : {true, false}) {
        SCOPED_TRACE(mirror ? "mirror" : "copy only");
        TempDir tmp;
        std::string bytes(300000, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7919 % 251);
        tmp.File("L/new/video.bin", bytes, kOld);
        tmp.File("R/old/video.bin", bytes, kOld);
        tmp.File("L/other.txt", "other", kOld);
        struct stat before;
        ASSERT_EQ(stat((tmp / "R/old/video.bin").c_str(), &before), 0);
        WriteProfileFile(Profile("P", tmp / "L", tmp / "R"));
        fs::remove(ConfigFolder() + "/Spiegeln.xml"); // the profile's own setting: copy only
        const Result compared = RunProgram({"--compare", "P"});
        EXPECT_EQ(compared.code, 1);
        EXPECT_EQ(compared.out, "L+ new/\nL+ new/video.bin\nR+ old/\nR+ old/video.bin\nL+ other.txt\n"
                                "L~ new/video.bin <- old/video.bin\n");
        std::vector<std::string> args = {"--copy", "P", "--to-right", "--yes"};
        if (mirror)
            args.push_back("--mirror");
        const Result copied = RunProgram(args);
        EXPECT_EQ(copied.code, 0) << copied.err;
        EXPECT_NE(copied.err.find("1 Datei auf dem Ziel verschoben statt kopiert."), std::string::npos) << copied.err;
        EXPECT_NE(copied.err.find("1 Datei kopiert."), std::string::npos) << copied.err;
        struct stat after;
        ASSERT_EQ(stat((tmp / "R/new/video.bin").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "moved, not copied";
        EXPECT_EQ(fs::exists(tmp / "R/old/video.bin"), !mirror);
        EXPECT_EQ(RunProgram({"--compare", "P"}).out, mirror ? "" : "R+ old/\nR+ old/video.bin\n");
    }
}

// A mirror run that moves one file and a folder of two, retires another and replaces a third
// records it all in its run: the state after the run before it, rebuilt, equals what the side
// held then, byte for byte, and --runs counts the moved folder by its files.
TEST(CommandLineCalls, TheStateBeforeAMirrorRunIsRebuiltFromItsRecord)
{
    TempDir tmp;
    std::string video(200000, '\0');
    for (std::size_t i = 0; i < video.size(); ++i)
        video[i] = char(i * 31 % 253);
    tmp.File("L/a.bin", video, kOld);
    tmp.File("L/b.txt", "b", kOld);
    tmp.File("L/dir/c.txt", "c old", kOld);
    tmp.File("L/pics/p1.jpg", "picture one", kOld);
    tmp.File("L/pics/p2.jpg", "the second picture", kOld);
    WriteProfileFile(Profile("P", tmp / "L", tmp / "R"));
    fs::remove(ConfigFolder() + "/Spiegeln.xml");
    tmp.Dir("R");
    ASSERT_EQ(RunProgram({"--copy", "P", "--to-right", "--mirror", "--yes"}).code, 0);
    std::map<std::string, std::string> before;
    for (const char* f : {"a.bin", "b.txt", "dir/c.txt", "pics/p1.jpg", "pics/p2.jpg"})
        before[f] = ReadFile(tmp / ("R/" + std::string(f)));
    std::vector<std::string> runs;
    for (const auto& e : fs::directory_iterator(tmp / "R/.kelvaron-versions"))
        runs.push_back(e.path().filename());
    ASSERT_EQ(runs.size(), 1u) << ::testing::PrintToString(runs);

    tmp.Dir("L/new");
    fs::rename(tmp / "L/a.bin", tmp / "L/new/a.bin");
    fs::rename(tmp / "L/pics", tmp / "L/photos");
    fs::remove(tmp / "L/b.txt");
    tmp.File("L/dir/c.txt", "c new", kNew);
    sleep(1); // the next run's folder is named by its own second
    const Result second = RunProgram({"--copy", "P", "--to-right", "--mirror", "--yes"});
    ASSERT_EQ(second.code, 0) << second.err << second.out;
    EXPECT_NE(second.err.find("3 Dateien auf dem Ziel verschoben statt kopiert."), std::string::npos) << second.err;
    EXPECT_FALSE(fs::exists(tmp / "R/b.txt"));
    EXPECT_FALSE(fs::exists(tmp / "R/pics"));
    std::string newest;
    for (const auto& e : fs::directory_iterator(tmp / "R/.kelvaron-versions"))
        if (e.path().filename() != runs[0])
            newest = e.path().filename();
    const Result listed = RunProgram({"--versions", "P", "--runs"});
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_EQ(listed.out.substr(0, listed.out.find('\n')),
              newest + "  0 neu, 1 ersetzt, 1 ins Versionsarchiv, 3 verschoben");

    std::map<std::string, std::string> rebuilt;
    for (const RebuiltEntry& e : RebuildAfterRun(tmp / "R", runs[0]))
        rebuilt[e.Path] = ReadFile(e.Source);
    EXPECT_EQ(rebuilt, before);
}

// --restore of the profile's right side back to the left: a run named in full, a folder, a
// file given by its full path into another folder, and the calls it refuses, each with its
// exit code; what it replaces is set aside on the left, where --versions --left lists it.
TEST(CommandLineCalls, ARestoreBringsARunBackAndSetsAsideWhatItReplaced)
{
    TempDir tmp;
    const std::string L = tmp / "L", R = tmp / "R";
    tmp.File("L/docs/a.txt", "a1", kOld);
    tmp.File("L/docs/b.txt", "b1", kOld);
    tmp.File("L/keep.txt", "k", kOld);
    for (int i = 0; i < 25; ++i)
        tmp.File("L/many/f" + std::to_string(i), "good", kOld);
    tmp.Dir("R");
    WriteProfileFile(Profile("P", L, R));
    ASSERT_EQ(RunProgram({"--copy", "P", "--to-right", "--quiet"}).code, 0);
    sleep(1); // the next run's folder is named by its own second
    tmp.File("L/docs/a.txt", "XX garbage", kNew);
    fs::remove(L + "/docs/b.txt");
    tmp.File("L/docs/c.txt", "new", kNew);
    ASSERT_EQ(RunProgram({"--copy", "P", "--to-right", "--quiet"}).code, 0);
    const Result runs = RunProgram({"--versions", "P", "--runs"});
    ASSERT_EQ(runs.code, 0);
    const std::string first = runs.out.substr(runs.out.rfind('\n', runs.out.size() - 2) + 1, 19);
    for (int i = 0; i < 25; ++i)
        tmp.File("L/many/f" + std::to_string(i), "encrypted", kNew);

    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out;  // exact
        std::string err;  // contained, unless empty
    } cases[] = {
        {{"--as-of", first, "docs", "--dry-run"}, 0, "* docs/a.txt\n+ docs/b.txt\n", "Kopierlauf " + first},
        {{"--as-of", "2001-01-01"}, 2, "", "Diesen Kopierlauf gibt es in der Sicherung nicht: 2001-01-01\n"
                                           "Die Sicherung hat diese Kopierläufe, die neuesten zuerst:\n"},
        {{"--as-of", first, "nothing"}, 2, "", "gibt es keine Datei unter: nothing"},
        {{"../x"}, 2, "", "Der Pfad liegt nicht im Ordner der Seite: ../x"},
        {{"--to-right"}, 2, "", "--to-right gilt nur für --copy."},
        {{"--as-of"}, 2, "", "--as-of braucht einen Kopierlauf"},
        {{"many", "--as-of", first}, 4, "", "Mit --allow-mass-change wird trotzdem wiederhergestellt."},
        {{"many", "--as-of", first, "--allow-mass-change", "--quiet"}, 0, "", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--restore", "P"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = RunProgram(args);
        const std::string call = ::testing::PrintToString(c.args);
        EXPECT_EQ(r.code, c.code) << call << r.err;
        EXPECT_EQ(r.out, c.out) << call;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << call << r.err;
    }
    EXPECT_EQ(ReadFile(L + "/many/f0"), "good");
    EXPECT_EQ(ReadFile(L + "/docs/a.txt"), "XX garbage"); // the dry run changed nothing
    for (const auto& [call, text] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--compare", "P", "--to", "x"}, "--to gilt nur für --restore."},
             {{"--compare", "P", "--yes"}, "--yes gilt nur für --copy und --restore."}})
        EXPECT_NE(RunProgram(call).err.find(text), std::string::npos) << call[2];

    const Result back = RunProgram({"--restore", "P", "--as-of", first, "docs/"});
    EXPECT_EQ(back.code, 0) << back.err;
    EXPECT_NE(back.err.find("2 Dateien wiederhergestellt.\n1 Datei, die auf dem Computer anders war, liegt jetzt in " +
                            L + "/.kelvaron-versions.\n"),
              std::string::npos)
        << back.err;
    EXPECT_EQ(ReadFile(L + "/docs/a.txt"), "a1");
    EXPECT_EQ(ReadFile(L + "/docs/b.txt"), "b1");
    EXPECT_EQ(ReadFile(L + "/docs/c.txt"), "new"); // made after that run: left alone
    const Result aside = RunProgram({"--versions", "P", "--left"});
    EXPECT_EQ(aside.code, 0) << aside.err;
    EXPECT_NE(aside.out.find("  10  docs/a.txt\n"), std::string::npos) << aside.out;

    const Result into = RunProgram({"--restore", "P", L + "/keep.txt", "--to", tmp / "out", "--quiet"});
    EXPECT_EQ(into.code, 0) << into.err;
    EXPECT_EQ(ReadFile(tmp / "out/keep.txt"), "k");

    // The computer's whole folder lost: it comes back.
    fs::remove_all(L);
    const Result lost = RunProgram({"--restore", "P", "--quiet", "--allow-mass-change"});
    EXPECT_EQ(lost.code, 0) << lost.err;
    EXPECT_EQ(ReadFile(L + "/docs/a.txt"), "XX garbage"); // as of the newest run
    EXPECT_EQ(ReadFile(L + "/keep.txt"), "k");
}
