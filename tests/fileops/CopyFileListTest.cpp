// The copy of selected files: the lists from the selected rows, the copy routine and the copy
// of one file that must never damage the backup.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "RecordingView.h"
#include "TempDir.h"
#include "TrashFixture.h"
#include "fileops/CopyFileList.h"
#include "fileops/SelectionLists.h"
#include "platform/Paths.h"
#include "settings/OptionClass.h"

namespace {

struct StatInfo {
    mode_t mode;
    struct timespec atime, mtime;
};

StatInfo StatOf(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        throw std::runtime_error("no " + path);
    return {st.st_mode & 07777, st.st_atim, st.st_mtim};
}

void SetTimes(const std::string& path, time_t sec, long nsec)
{
    const struct timespec t[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
}

class CopyTest : public ::testing::Test {
protected:
    void SetUp() override { Options = &options_; }
    void TearDown() override { Options = nullptr; }

    std::string Msg(const std::string& detail) const { return options_.errT4Copy() + "\n" + detail; }

    TOptionClass options_;
    TempDir dir_;
    RecordingView view_;
};

// A row whose path is `path`: a file's own path, the containing folder of a folder row.
TddNode Row(TddItemTyp typ, TddFarbcode colour, const std::string& path)
{
    TddNode n;
    n.ndItemTyp = typ;
    n.ndFarbcode = colour;
    n.SetName(typ == TDatei ? BaseName(path) : "sub");
    n.ndFolder = std::make_shared<const TddFolder>(TddFolder{typ == TDatei ? ParentFolder(path) : path, ""});
    return n;
}

} // namespace

TEST_F(CopyTest, ListsTakeFileRowsInOrderAndARedRowRefusesTheWholeCommand)
{
    std::vector<TddNode> rows = {
        Row(TDatei, TGruen, "/L/a.txt"),   Row(TVerzeichnis, TGruen, "/L"),
        Row(TDatei, TGrau, "/L/sub/gone"), Row(TDatei, TBlau, "/L/sub/b.txt"),
        Row(TDatei, TRot, "/L/sub/old"),   Row(TDatei, TGruen, "/L/z"),
    };
    std::vector<TddNode*> ptrs;
    for (TddNode& r : rows)
        ptrs.push_back(&r);

    std::vector<std::string> s, t;
    BuildCopyLists(ptrs, "/L", "/R/", true, s, t);
    EXPECT_EQ(s, (std::vector<std::string>{"/L/a.txt", "/L/sub/b.txt", "/L/sub/old", "/L/z"}));
    EXPECT_EQ(t, (std::vector<std::string>{"/R/a.txt", "/R/sub/b.txt", "/R/sub/old", "/R/z"}));

    s.clear();
    t.clear();
    try {
        BuildCopyLists(ptrs, "/L", "/R", false, s, t);
        FAIL() << "a red row without the switch must refuse the command";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Neuere Dateien mit älteren zu überschreiben\nist momentan nicht erlaubt:\nsub/old");
    }
}

// The rows hold the paths the scan gave; the roots come as the user typed them.
TEST_F(CopyTest, ListsNameEachFilesMirrorPathWhateverFormTheRootsWereTypedIn)
{
    struct Case { const char* from; const char* to; std::vector<std::string> rows, targets; };
    const std::vector<std::string> rowsL = {"/x/L/top.txt", "/x/L/sub/a.txt", "/x/L/xa.txt"};
    const std::vector<std::string> onR = {"/y/R/top.txt", "/y/R/sub/a.txt", "/y/R/xa.txt"};
    const Case cases[] = {
        {"/x/L", "/y/R", rowsL, onR},
        {"/x/L/", "/y/R", rowsL, onR},
        {"/x/L//", "/y/R/", rowsL, onR},
        {"/x/L", "/y/R//", rowsL, onR},
        {"/", "/y/R", {"/top.txt", "/sub/a.txt"}, {"/y/R/top.txt", "/y/R/sub/a.txt"}},
        {"/x/L/", "/", rowsL, {"/top.txt", "/sub/a.txt", "/xa.txt"}},
    };
    for (const Case& c : cases) {
        std::vector<TddNode> rows;
        for (const std::string& p : c.rows)
            rows.push_back(Row(TDatei, TBlau, p));
        std::vector<TddNode*> ptrs;
        for (TddNode& r : rows)
            ptrs.push_back(&r);
        std::vector<std::string> s, t;
        BuildCopyLists(ptrs, c.from, c.to, false, s, t);
        EXPECT_EQ(s, c.rows) << c.from << " -> " << c.to;
        EXPECT_EQ(t, c.targets) << c.from << " -> " << c.to;
    }

    // A row outside the root has no mirror path: never the other root itself.
    TddNode stray = Row(TDatei, TBlau, "/x/La/a.txt");
    std::vector<TddNode*> ptrs = {&stray};
    std::vector<std::string> s, t;
    EXPECT_THROW(BuildCopyLists(ptrs, "/x/L", "/y/R", false, s, t), std::logic_error);
    EXPECT_TRUE(t.empty());
}

TEST_F(CopyTest, CopiesIntoNewFoldersWithTheSourceTimeInWholeSecondsAndTheRightBits)
{
    // A new target takes 0666 less the umask, never the source's bits; a replaced one keeps
    // its own. The write-protection switch changes nothing for targets that are writable or
    // missing.
    for (bool allowWP : {false, true}) {
        SCOPED_TRACE(allowWP);
        TempDir dir;
        options_.AllowOverwriteWP = allowWP;
        const mode_t oldMask = umask(027);
        const std::string raw = "\xff\xfe name.bin"; // not UTF-8: copied under its own bytes
        std::vector<std::string> src = {dir.File("L/a/b/c/new.txt", "new content"),
                                        dir.File("L/" + raw, "raw"),
                                        dir.File("L/replaced.txt", "newer")};
        chmod(src[0].c_str(), 0755);
        SetTimes(src[0], 1'600'000'000, 750'000'000);
        SetTimes(src[2], 1'600'000'100, 999'999'999);
        const std::string old = dir.File("R/replaced.txt", "older and longer");
        chmod(old.c_str(), 0604);
        std::vector<std::string> tgt = {dir / "R/a/b/c/new.txt", dir / ("R/" + raw),
                                        dir / "R/replaced.txt"};

        EXPECT_TRUE(CopyFileList(src, tgt, view_));
        umask(oldMask);

        // Before reading: a read may move the access time.
        const StatInfo a = StatOf(tgt[0]);
        EXPECT_EQ(a.mode, 0640u);
        EXPECT_EQ(a.mtime.tv_sec, 1'600'000'000);
        EXPECT_EQ(a.mtime.tv_nsec, 0);
        EXPECT_EQ(a.atime.tv_sec, 1'600'000'000);
        EXPECT_EQ(a.atime.tv_nsec, 0);
        const StatInfo r = StatOf(tgt[2]);
        EXPECT_EQ(r.mode, 0604u);
        EXPECT_EQ(r.mtime.tv_sec, 1'600'000'100);
        EXPECT_EQ(r.mtime.tv_nsec, 0);
        EXPECT_EQ(ReadFile(tgt[0]), "new content");
        EXPECT_EQ(ReadFile(tgt[1]), "raw");
        EXPECT_EQ(ReadFile(tgt[2]), "newer");
        EXPECT_EQ(Names(dir / "R"), (std::vector<std::string>{"a", "replaced.txt", raw}));
        view_.calls.clear();
    }
}

TEST_F(CopyTest, ShowsEachPathAndHidesAtTheEndEvenForAnEmptyList)
{
    std::vector<std::string> none;
    EXPECT_TRUE(CopyFileList(none, none, view_));
    EXPECT_EQ(view_.calls, (std::vector<std::string>{"start Kopieren von", "end"}));

    view_.calls.clear();
    const std::string a = dir_.File("L/a", "1");
    EXPECT_TRUE(CopyFileList({a}, {dir_ / "R/a"}, view_));
    EXPECT_EQ(view_.calls, (std::vector<std::string>{"start Kopieren von", "path " + a, "end"}));
    EXPECT_GE(view_.events, 1);
}

TEST_F(CopyTest, CancelFinishesTheShownFileAndStartsNoOther)
{
    std::vector<std::string> src, tgt;
    for (const char* n : {"one", "two", "three"}) {
        src.push_back(dir_.File(std::string("L/") + n, n));
        tgt.push_back(dir_ / (std::string("R/") + n));
    }
    ProgressCancelled = true; // left over from an earlier run: cleared at the start
    view_.onEvents = [] { SetCancelFlag(false); }; // Cancel pressed while "one" is shown

    EXPECT_TRUE(CopyFileList(src, tgt, view_));
    EXPECT_TRUE(ProgressCancelled);
    EXPECT_EQ(Names(dir_ / "R"), std::vector<std::string>{"one"});
    EXPECT_EQ(ReadFile(tgt[0]), "one");
    // The cancel click hid the dialog already.
    EXPECT_EQ(view_.calls, (std::vector<std::string>{"start Kopieren von", "path " + src[0]}));
}

TEST_F(CopyTest, AVanishedSourceEndsTheRunAndLeavesItsOldTargetAlone)
{
    std::vector<std::string> src = {dir_.File("L/a", "A2"), dir_.File("L/b", "B2"), dir_.File("L/c", "C2")};
    std::vector<std::string> tgt = {dir_ / "R/a", dir_.File("R/b", "old b"), dir_ / "R/c"};
    view_.onPath = [&](const std::string& p) {
        if (p == src[1])
            unlink(src[1].c_str());
    };
    try {
        CopyFileList(src, tgt, view_);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), Msg(src[1]));
    }
    EXPECT_EQ(Names(dir_ / "R"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ReadFile(tgt[0]), "A2");
    EXPECT_EQ(ReadFile(tgt[1]), "old b");
    EXPECT_EQ(view_.calls.back(), "end");
}

TEST_F(CopyTest, AFullMediumPartWayLeavesTheOldTargetByteForByteAndNoTemporaryFile)
{
    OtherFileSystem small(dir_.path(), true, "256k");
    if (small.path().empty())
        GTEST_SKIP() << small.reason();
    const std::string oldContent(100 * 1024, 'o');
    const std::string target = small.path() + "/backup/big.bin";
    mkdir((small.path() + "/backup").c_str(), 0755);
    {
        FILE* f = fopen(target.c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(oldContent.data(), 1, oldContent.size(), f);
        fclose(f);
    }
    const std::string source = dir_.File("L/big.bin", std::string(1 << 20, 'n'));

    try {
        CopyFileList({source}, {target}, view_);
        FAIL() << "the medium is too small";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), Msg(source));
    }
    EXPECT_EQ(ReadFile(target), oldContent);
    EXPECT_EQ(Names(small.path() + "/backup"), std::vector<std::string>{"big.bin"});
}

TEST_F(CopyTest, AFolderThatCannotBeMadeEndsTheRun)
{
    dir_.File("R/blocked", "a file where a folder should be");
    const std::string a = dir_.File("L/blocked/x", "x");
    try {
        CopyFileList({a}, {dir_ / "R/blocked/x"}, view_);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), options_.ErrMakeDir() + "\n" + (dir_ / "R/blocked/"));
    }
    EXPECT_EQ(ReadFile(dir_ / "R/blocked"), "a file where a folder should be");
}

// Write protection only holds for someone who is not root: as root, the case runs in a child
// process that has become nobody.
namespace {

int AsUser(const std::function<int()>& body)
{
    if (geteuid() != 0)
        return body();
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(90);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

} // namespace

TEST_F(CopyTest, AWriteProtectedTargetIsRefusedUnlessTheSwitchAddsTheOwnersWriteBit)
{
    for (bool allowWP : {false, true}) {
        SCOPED_TRACE(allowWP);
        char base[] = "/tmp/kelvaron-wp-XXXXXX";
        ASSERT_TRUE(mkdtemp(base));
        const std::string folder = base;
        chmod(folder.c_str(), 0777);
        const std::string source = folder + "/new", target = folder + "/old";
        { FILE* f = fopen(source.c_str(), "w"); fputs("new", f); fclose(f); }
        { FILE* f = fopen(target.c_str(), "w"); fputs("protected", f); fclose(f); }
        chmod(source.c_str(), 0644);
        chmod(target.c_str(), 0444);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
        }
        options_.AllowOverwriteWP = allowWP;

        const int outcome = AsUser([&] {
            try {
                return CopyFileList({source}, {target}, view_) ? 0 : 3;
            } catch (const std::runtime_error& e) {
                return std::string(e.what()) == Msg(source) ? 1 : 2;
            }
        });
        if (allowWP) {
            EXPECT_EQ(outcome, 0);
            EXPECT_EQ(ReadFile(target), "new");
            EXPECT_EQ(StatOf(target).mode, 0644u);
        } else {
            EXPECT_EQ(outcome, 1);
            EXPECT_EQ(ReadFile(target), "protected");
            EXPECT_EQ(StatOf(target).mode, 0444u);
        }
        EXPECT_EQ(Names(folder), (std::vector<std::string>{"new", "old"}));
        std::filesystem::remove_all(folder);
    }
}

TEST_F(CopyTest, ALargeFileLetsTheCallerInBetweenBlocksAndArrivesWhole)
{
    std::string content(5 * (1 << 20) + 123, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = char(i * 131 % 251);
    const std::string source = dir_.File("big", content);
    int calls = 0;
    ASSERT_TRUE(CopyFileReplacing(source, dir_ / "copy", [&] { ++calls; }));
    EXPECT_GE(calls, 5);
    EXPECT_EQ(ReadFile(dir_ / "copy"), content);
}
