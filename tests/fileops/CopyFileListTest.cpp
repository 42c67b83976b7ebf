// The copy of selected files: the lists from the selected rows, the copy routine and the copy
// of one file that must never damage the backup.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "FailingDisk.h"
#include "RecordingView.h"
#include "ScratchMount.h"
#include "RecordingBoxes.h"
#include "TempDir.h"
#include "TrashFixture.h"
#include "fileops/CopyCheck.h"
#include "fileops/CopyFileList.h"
#include "fileops/CopyGroups.h"
#include "fileops/CopyTemporary.h"
#include "fileops/FileOpErrorText.h"
#include "fileops/SelectionLists.h"
#include "fileops/Versions.h"
#include "platform/FileOpError.h"
#include "platform/FileUtil.h"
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
    void SetUp() override
    {
        Options = &options_;
    }
    void TearDown() override { Options = nullptr; }

    // The run stopped with the copy's heading at `path`, with the system's reason.
    void ExpectCopyError(const FileOpError& e, const std::string& path) const
    {
        EXPECT_EQ(e.Heading, options_.errT4Copy());
        EXPECT_EQ(e.Path, path);
        EXPECT_FALSE(e.Reason.empty());
    }

    // The files a run passed over, as its final error lists them: each line's path, and its
    // reason in `reasons` where asked.
    static std::vector<std::string> NotCopied(const FileOpError& e, std::vector<std::string>* reasons = nullptr)
    {
        EXPECT_EQ(e.Heading, "Diese Dateien wurden nicht kopiert:");
        std::vector<std::string> paths;
        std::istringstream lines(e.Path);
        for (std::string line; std::getline(lines, line);) {
            const size_t colon = line.find(": ");
            paths.push_back(line.substr(0, colon));
            if (reasons)
                reasons->push_back(colon == std::string::npos ? std::string() : line.substr(colon + 2));
        }
        return paths;
    }

    // The copy's context as the window makes it: the fixture's token and view, the option
    // store's error box.
    OperationContext Context(const FileOpSettings& settings = {}) { return {cancel_, view_, boxes_, settings}; }

    TOptionClass options_;
    TempDir dir_;
    RecordingView view_;
    CancelToken cancel_;
    ErrorBoxMessages boxes_;
};

// Permissions only hold for someone who is not root: as root, `body` runs in a child process
// that has become nobody, and its result is the child's exit status.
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

// Runs a shell command; true when it exits 0.
bool Shell(const std::string& command);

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
    } catch (const FileOpError& e) {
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
    // A new target takes 0666 less the umask, never the source's execute bits and never more
    // for the group and the others than the source grants (a private file stays private on the
    // backup); a replaced one keeps its own. The write-protection switch changes nothing for targets that are writable or
    // missing.
    for (bool allowWP : {false, true}) {
        SCOPED_TRACE(allowWP);
        TempDir dir;
        const mode_t oldMask = umask(027);
        const std::string raw = "\xff\xfe name.bin"; // not UTF-8: copied under its own bytes
        std::vector<std::string> src = {dir.File("L/a/b/c/new.txt", "new content"),
                                        dir.File("L/" + raw, "raw"),
                                        dir.File("L/replaced.txt", "newer")};
        chmod(src[0].c_str(), 0755);
        chmod(src[1].c_str(), 0600);
        SetTimes(src[0], 1'600'000'000, 750'000'000);
        SetTimes(src[2], 1'600'000'100, 999'999'999);
        const std::string old = dir.File("R/replaced.txt", "older and longer");
        chmod(old.c_str(), 0604);
        std::vector<std::string> tgt = {dir / "R/a/b/c/new.txt", dir / ("R/" + raw),
                                        dir / "R/replaced.txt"};

        FileOpSettings settings;
        settings.AllowOverwriteWP = allowWP;
        CopyFileList(src, tgt, Context(settings));
        umask(oldMask);

        // Before reading: a read may move the access time.
        const StatInfo a = StatOf(tgt[0]);
        EXPECT_EQ(a.mode, 0640u);
        EXPECT_EQ(a.mtime.tv_sec, 1'600'000'000);
        EXPECT_EQ(a.mtime.tv_nsec, 0);
        EXPECT_EQ(a.atime.tv_sec, 1'600'000'000);
        EXPECT_EQ(a.atime.tv_nsec, 0);
        EXPECT_EQ(StatOf(tgt[1]).mode, 0600u);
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
    CopyFileList(none, none, Context());
    EXPECT_EQ(view_.calls, (std::vector<std::string>{"start Kopieren von", "end"}));

    view_.calls.clear();
    const std::string a = dir_.File("L/a", "1");
    CopyFileList({a}, {dir_ / "R/a"}, Context());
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
    view_.onEvents = [this] { cancel_.Cancel(); }; // Cancel pressed while "one" is shown

    CopyFileList(src, tgt, Context());
    EXPECT_TRUE(cancel_.Requested());
    EXPECT_EQ(Names(dir_ / "R"), std::vector<std::string>{"one"});
    EXPECT_EQ(ReadFile(tgt[0]), "one");
    // The view stays until the copy has returned.
    EXPECT_EQ(view_.calls, (std::vector<std::string>{"start Kopieren von", "path " + src[0], "end"}));

    // A stop that came before the copy began (a signal once the handlers are in) is kept.
    view_.onEvents = nullptr;
    CopyFileList({src[1]}, {tgt[1]}, Context());
    EXPECT_EQ(Names(dir_ / "R"), std::vector<std::string>{"one"});
}

TEST_F(CopyTest, CancelAbandonsALargeFileInHandAndLeavesNothingOfIt)
{
    const std::vector<std::string> src = {dir_.File("L/small", "s"), dir_.File("L/large", std::string(3 << 20, 'l')),
                                          dir_.File("L/after", "a")};
    const std::vector<std::string> tgt = {dir_ / "R/small", dir_.File("R/large", "old large"), dir_ / "R/after"};
    view_.onPath = [&](const std::string& p) {
        if (p == src[1])
            cancel_.Cancel(); // pressed as the large file begins
    };
    CopyFileList(src, tgt, Context());
    EXPECT_EQ(Names(dir_ / "R"), (std::vector<std::string>{"large", "small"})) << "no temporary file";
    EXPECT_EQ(ReadFile(tgt[1]), "old large");
    EXPECT_EQ(ReadFile(tgt[0]), "s");
}

// A copy run with a context of its own (the command line's, a test's) answers to its own token
// only, and needs no option store: the window's Cancel never stops it.
TEST_F(CopyTest, ACopyInItsOwnContextAnswersOnlyToItsOwnToken)
{
    std::vector<std::string> src, tgt;
    for (const char* n : {"one", "two", "three"}) {
        src.push_back(dir_.File(std::string("L/") + n, n));
        tgt.push_back(dir_ / (std::string("R/") + n));
    }
    Options = nullptr;
    cancel_.Cancel(); // another operation's token, cancelled before
    CancelToken own;
    struct : MessageSink {
        void Error(const std::string& text) override { told.push_back(text); }
        std::vector<std::string> told;
    } messages;
    FileOpSettings settings;
    settings.SourceRoot = dir_ / "L";
    settings.TargetRoot = dir_.Dir("R");
    const OperationContext context{own, view_, messages, settings};

    std::vector<std::size_t> copied{7}; // whatever it held before
    CopyReport did = CopyFileList({src[0]}, {tgt[0]}, context, {}, &copied);
    EXPECT_EQ(copied, std::vector<std::size_t>{0});
    EXPECT_EQ(did.Copied, 1u);
    EXPECT_EQ(did.Bytes, 3u);
    EXPECT_EQ(did.NotCopied, 0u);
    EXPECT_EQ(Names(dir_ / "R"), std::vector<std::string>{"one"});

    view_.onEvents = [&] { own.Cancel(); }; // its own Cancel while "two" is shown
    did = CopyFileList({src[1], src[2]}, {tgt[1], tgt[2]}, context, {}, &copied);
    EXPECT_EQ(copied, std::vector<std::size_t>{0});
    EXPECT_EQ(did.Copied, 1u);
    EXPECT_EQ(did.NotCopied, 1u);
    EXPECT_EQ(Names(dir_ / "R"), (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(messages.told.empty());
}

// One file that cannot be copied is passed over; the list goes on and its end names each one.
TEST_F(CopyTest, BadFilesArePassedOverAndTheOthersCopied)
{
    const std::vector<std::string> src = {
        dir_.File("L/a", "A"),         dir_.File("L/gone", "G"),    dir_.File("L/c", "C"),
        dir_ / "L/pipe",               dir_.File("L/isdir", "D"),   dir_.File("L/blocked/x", "X"),
        dir_.File("L/blocked/y", "Y"), dir_.File("L/z", "Z"),
    };
    ASSERT_EQ(mkfifo(src[3].c_str(), 0644), 0);
    dir_.Dir("R/isdir/inside");
    dir_.File("R/blocked", "a file where a folder should be");
    dir_.File("R/gone", "old gone");
    std::vector<std::string> tgt;
    for (const std::string& s : src)
        tgt.push_back(dir_ / ("R/" + PathBelow(s, dir_ / "L")));
    view_.onPath = [&](const std::string& p) {
        if (p == src[1])
            unlink(src[1].c_str());
    };
    FileOpSettings settings;
    settings.SourceRoot = dir_ / "L";
    settings.TargetRoot = dir_ / "R";
    ErrorBoxMessages boxes;
    // Which files were copied, where the counts only say how many.
    std::vector<std::size_t> copied;
    try {
        CopyFileList(src, tgt, OperationContext{cancel_, view_, boxes, settings}, {}, &copied);
        FAIL() << "no error";
    } catch (const FileOpError& e) {
        EXPECT_EQ(copied, (std::vector<std::size_t>{0, 2, 7}));
        std::vector<std::string> reasons;
        EXPECT_EQ(NotCopied(e, &reasons),
                  (std::vector<std::string>{"gone", "pipe", "isdir", "blocked/x", "blocked/y"}));
        EXPECT_EQ(reasons[0], std::strerror(ENOENT));
        EXPECT_EQ(reasons[2], std::strerror(EISDIR));
        EXPECT_NE(reasons[3].find(options_.ErrMakeDir()), std::string::npos) << reasons[3];
        EXPECT_EQ(e.Done, 3u);
        EXPECT_EQ(e.Total, 8u);
        EXPECT_NE(FileOpErrorText(e, FileOpKind::Copy).find("3 von 8 Dateien kopiert; die übrigen 5 nicht."),
                  std::string::npos);
    }
    EXPECT_EQ(Names(dir_ / "R"), (std::vector<std::string>{"a", "blocked", "c", "gone", "isdir", "z"}));
    EXPECT_EQ(ReadFile(dir_ / "R/gone"), "old gone");
    EXPECT_EQ(ReadFile(dir_ / "R/z"), "Z");
    EXPECT_EQ(ReadFile(dir_ / "R/blocked"), "a file where a folder should be");
    EXPECT_EQ(view_.calls.back(), "end");

    // More than ten are listed as the first ten and how many more.
    std::vector<std::string> many, manyTargets;
    for (int i = 0; i < 13; ++i) {
        many.push_back(dir_ / ("L/missing" + std::to_string(i)));
        manyTargets.push_back(dir_ / ("R/missing" + std::to_string(i)));
    }
    try {
        CopyFileList(many, manyTargets, Context(settings));
        FAIL() << "no error";
    } catch (const FileOpError& e) {
        const std::vector<std::string> listed = NotCopied(e);
        ASSERT_EQ(listed.size(), 11u);
        EXPECT_EQ(listed[0], "missing0");
        EXPECT_EQ(listed[10], "… und 3 weitere");
    }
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
        CopyFileList({source}, {target}, Context());
        FAIL() << "the medium is too small";
    } catch (const FileOpError& e) {
        ExpectCopyError(e, source);
    }
    EXPECT_EQ(ReadFile(target), oldContent);
    EXPECT_EQ(Names(small.path() + "/backup"), std::vector<std::string>{"big.bin"});
}

// The files written before what ended the run still get their names, and the error counts
// them: the box and the status line must not call copied files not copied.
TEST_F(CopyTest, ARunEndedByAFullMediumCountsTheFilesNamedAfterTheFailure)
{
    OtherFileSystem small(dir_.path(), true, "256k");
    if (small.path().empty())
        GTEST_SKIP() << small.reason();
    std::vector<std::string> src, tgt;
    for (const std::string n : {"a", "b", "c", "big", "after"}) {
        src.push_back(dir_.File("L/" + n, n == "big" ? std::string(1 << 20, 'n') : std::string(1000, n[0])));
        tgt.push_back(small.path() + "/" + n);
    }
    try {
        CopyFileList(src, tgt, Context());
        FAIL() << "the medium is too small";
    } catch (const FileOpError& e) {
        ExpectCopyError(e, src[3]);
        EXPECT_EQ(e.Error, ENOSPC);
        EXPECT_EQ(e.Done, 3u);
        EXPECT_EQ(e.Total, 5u);
        EXPECT_EQ(e.Bytes, 3000u);
    }
    EXPECT_EQ(Names(small.path()), (std::vector<std::string>{"a", "b", "c"}));
}

// The same faults on a disk that fails the call, so they run without root or a small medium:
// the medium fills up part way through a large file that replaces an old one (the kernel's
// copy of its second block fails, and every write after it), after three new files.
TEST_F(CopyTest, AMediumFullPartWayOnTheDiskKeepsTheOldTargetAndNamesWhatCameBefore)
{
    using C = FailingDisk::Call;
    const std::string oldContent(100 * 1024, 'o');
    dir_.File("R/big", oldContent);
    std::vector<std::string> src, tgt;
    for (const std::string n : {"a", "b", "c", "big", "after"}) {
        src.push_back(dir_.File("L/" + n, n == "big" ? std::string(3 << 20, 'n') : std::string(1000, n[0])));
        tgt.push_back(dir_ / ("R/" + n));
    }
    FailingDisk disk;
    disk.Fail(C::CopyRange, 2, ENOSPC, "L/big");
    disk.Fail(C::Write, 0, ENOSPC, dir_ / "R/");
    struct : MessageSink {
        void Error(const std::string&) override {}
    } messages;
    FileOpSettings settings;
    settings.TargetRoot = dir_ / "R";
    try {
        CopyFileList(src, tgt, OperationContext{cancel_, view_, messages, settings, disk});
        FAIL() << "the medium is full";
    } catch (const FileOpError& e) {
        ExpectCopyError(e, src[3]);
        EXPECT_EQ(e.Error, ENOSPC);
        EXPECT_EQ(e.Done, 3u);
        EXPECT_EQ(e.Bytes, 3000u);
    }
    EXPECT_GE(disk.Count(C::Write), 1) << "the bytes after the kernel's refusal went by write";
    EXPECT_EQ(ReadFile(dir_ / "R/big"), oldContent);
    EXPECT_EQ(Names(dir_ / "R"), (std::vector<std::string>{"a", "b", "big", "c"})); // no temporary file
}

// A group whose flush or one of whose namings fails: what was named before stays, nothing after
// it gets its name, each old target keeps its bytes and no temporary file is left.
TEST_F(CopyTest, AFailedFlushOrNamingOnTheDiskLeavesTheOldTargetsAndNoTemporaryFile)
{
    using C = FailingDisk::Call;
    struct Case {
        const char* what;
        std::vector<std::pair<C, int>> fail; // each call kind fails with EIO at this count (0: every one)
        std::size_t named;                   // of a, b, c (replacing) and new
    };
    const Case cases[] = {
        {"the flush", {{C::DataSync, 0}, {C::SyncFs, 0}}, 0},
        {"the second rename", {{C::Rename, 2}}, 1},
        {"the new file's link", {{C::Link, 1}}, 3},
    };
    const std::vector<std::string> names = {"a", "b", "c", "new"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::vector<std::string> src, tgt;
        for (const std::string& n : names) {
            src.push_back(dir.File("L/" + n, "new " + n));
            tgt.push_back(dir / ("R/" + n));
            if (n != "new")
                dir.File("R/" + n, "old " + n);
        }
        FailingDisk disk;
        for (const auto& [call, nth] : c.fail)
            disk.Fail(call, nth, EIO);
        struct : MessageSink {
            void Error(const std::string&) override {}
        } messages;
        FileOpSettings settings;
        settings.TargetRoot = dir / "R";
        std::vector<std::size_t> copied;
        try {
            CopyFileList(src, tgt, OperationContext{cancel_, view_, messages, settings, disk}, {}, &copied);
            ADD_FAILURE() << "no error";
        } catch (const FileOpError& e) {
            ExpectCopyError(e, src[c.named]);
            EXPECT_EQ(e.Error, EIO);
            EXPECT_EQ(e.Done, c.named);
        }
        EXPECT_EQ(copied.size(), c.named);
        std::vector<std::string> left = {"a", "b", "c"};
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i < c.named)
                EXPECT_EQ(ReadFile(tgt[i]), "new " + names[i]);
            else if (names[i] != "new")
                EXPECT_EQ(ReadFile(tgt[i]), "old " + names[i]);
        }
        if (c.named == names.size())
            left.push_back("new");
        EXPECT_EQ(Names(dir / "R"), left) << "no temporary file, no new file without its bytes";
    }
}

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
        const int outcome = AsUser([&] {
            try {
                FileOpSettings settings;
                settings.AllowOverwriteWP = allowWP;
                CopyFileList({source}, {target}, Context(settings));
                return 0;
            } catch (const FileOpError& e) {
                return NotCopied(e) == std::vector<std::string>{source} ? 1 : 2;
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
    ASSERT_NO_THROW(CopyFileReplacing(source, dir_ / "copy", [&] { ++calls; }));
    EXPECT_GE(calls, 5);
    EXPECT_EQ(ReadFile(dir_ / "copy"), content);
}

TEST_F(CopyTest, ManyReplacedFilesAreLetGoOfByTheTimeTheCopyReturns)
{
    // The replaced files are held open across their renames and let go of in batches: more
    // than one batch, and none may stay open.
    const auto openFiles = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
    };
    std::vector<std::string> sources, targets;
    for (int i = 0; i < 600; ++i) {
        const std::string name = "f" + std::to_string(i);
        sources.push_back(dir_.File("L/" + name, "new " + name));
        targets.push_back(dir_.File("R/" + name, "old"));
    }
    // The open-file limit the copy raises for its groups is the old one again afterwards.
    struct rlimit limit, after;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    struct rlimit low = limit;
    low.rlim_cur = std::min<rlim_t>(limit.rlim_max, 1024);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const auto before = openFiles();
    CopyFileList(sources, targets, Context());
    EXPECT_EQ(openFiles(), before);
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
    EXPECT_EQ(after.rlim_cur, low.rlim_cur);
    setrlimit(RLIMIT_NOFILE, &limit);
    for (int i : {0, 255, 256, 599})
        EXPECT_EQ(ReadFile(targets[i]), "new f" + std::to_string(i));
    EXPECT_EQ(FolderNames(dir_ / "R", true).size(), 600u) << "no temporary file is left";

    // The threads that let go of them start once per copy, not once per batch.
    if (!Shell("command -v strace"))
        GTEST_SKIP() << "strace is not installed";
    // The leak checker cannot work under ptrace: off for the traced helper only.
    std::string command = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qq -o '" +
                          dir_ / "trace" + "' -e trace=clone,clone3 '" COPY_LIST_HELPER "'";
    for (int i = 0; i < 600; ++i)
        command += " '" + sources[i] + "' '" + targets[i] + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string trace = ReadFile(dir_ / "trace");
    std::size_t starts = 0;
    for (size_t at = trace.find("clone"); at != std::string::npos; at = trace.find("clone", at + 1))
        ++starts;
    EXPECT_GE(starts, 1u) << trace;
    EXPECT_LE(starts, 8u) << trace;
}

// What a crash, a folding medium, a medium without permissions or an interrupted copy must
// never cost.
namespace {

bool Shell(const std::string& command)
{
    return std::system(("{ " + command + "; } >/dev/null 2>&1").c_str()) == 0;
}

std::string ShellOutput(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// A 16 MiB exFAT file system in an image file, through a loop device and the FUSE driver,
// mounted for one test like a stick in a common fstab line: every entry owned by root and open
// to everyone (allow_other, umask=0). Base() is a folder beside it that everyone may read.
// Where the machine cannot, path() is empty and reason() says why.
class ExfatMedium {
public:
    ExfatMedium()
    {
        if (geteuid() != 0) {
            reason_ = "mounting an exFAT image needs root";
            return;
        }
        if (access("/dev/fuse", R_OK | W_OK) != 0 ||
            !Shell("command -v mount.exfat-fuse && command -v mkfs.exfat && command -v losetup")) {
            reason_ = "exFAT through FUSE needs /dev/fuse, exfat-fuse, exfatprogs and losetup";
            return;
        }
        char base[] = "/tmp/kelvaron-medium-XXXXXX";
        if (!mkdtemp(base)) {
            reason_ = "no temporary folder";
            return;
        }
        base_ = base;
        chmod(base, 0755);
        const std::string image = base_ + "/medium.img", point = base_ + "/m";
        mkdir(point.c_str(), 0755);
        if (!Shell("truncate -s 16M '" + image + "' && mkfs.exfat '" + image + "'")) {
            reason_ = "mkfs.exfat failed";
            return;
        }
        loop_ = ShellOutput("losetup -f --show '" + image + "' 2>/dev/null");
        if (loop_.empty()) {
            reason_ = "no free loop device";
            return;
        }
        if (!Shell("mount.exfat-fuse -o allow_other,umask=0 '" + loop_ + "' '" + point + "'")) {
            reason_ = "mount.exfat-fuse failed (no FUSE in this container?)";
            return;
        }
        path_ = point;
    }
    ~ExfatMedium()
    {
        bool unmounted = path_.empty() || Shell("umount '" + path_ + "'");
        if (!loop_.empty())
            Shell("losetup -d '" + loop_ + "'");
        if (!base_.empty() && unmounted)
            std::filesystem::remove_all(base_);
    }
    ExfatMedium(const ExfatMedium&) = delete;
    ExfatMedium& operator=(const ExfatMedium&) = delete;

    const std::string& path() const { return path_; }
    const std::string& Base() const { return base_; }
    const std::string& reason() const { return reason_; }

private:
    std::string base_, loop_, path_, reason_;
};

void WriteText(const std::string& path, const std::string& content)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f) << path;
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
}

} // namespace

// With versions kept, the old file also gets its version name before the new one takes its
// name: a crash between the two leaves it under both.
TEST_F(CopyTest, EveryCopyIsFlushedAfterItsLastWriteAndBeforeItGetsItsName)
{
    if (!Shell("command -v strace"))
        GTEST_SKIP() << "strace is not installed";
    std::vector<std::string> args;
    for (const char* n : {"new1", "sub/new2", "new3", "old", "new4", "new5"}) {
        args.push_back(dir_.File(std::string("L/") + n, std::string(70000, n[0])));
        args.push_back(dir_ / (std::string("R/") + n));
    }
    dir_.File("R/old", "the older copy");
    // One list in a single group, and one in groups of one and two files: there a group is
    // flushed and named on another thread while the next is written.
    // And once more where the kernel names a file without a name only through /proc.
    const std::string keep = "-v '" + dir_ / "R" + "' -g 2";
    for (const std::string options : {"-g 16384", "-g 1", "-g 2", "-p -g 2", keep.c_str()}) {
        SCOPED_TRACE("helper options: " + options);
        std::filesystem::remove_all(dir_ / "R/.kelvaron-versions");
        for (const char* n : {"new1", "sub/new2", "new3", "new4", "new5"})
            std::filesystem::remove(dir_ / (std::string("R/") + n));
        dir_.File("R/old", "the older copy");
        const std::string log = dir_ / "trace";
        // A leak checker cannot work under the tracer: the helper runs without it.
        std::string command = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qq -s 4096 -o '" +
                              log +
                              "' -e trace=openat,copy_file_range,write,pwrite64,fsync,fdatasync,syncfs,"
                              "rename,renameat,renameat2,linkat,close '" COPY_LIST_HELPER "' " +
                              options;
        for (const std::string& a : args)
            command += " '" + a + "'";
        const int rc = std::system(command.c_str());
        if (!Exists(log) || ReadFile(log).empty())
            GTEST_SKIP() << "strace cannot trace here (ptrace not allowed?)";
        ASSERT_EQ(rc, 0);

        // Which descriptor is which copy (a temporary name, or a file without a name that is
        // linked in through /proc), its last write, every flush from its start to its return
        // (a call another thread interrupts in the log is finished on a later "resumed" line),
        // and every rename or link to its target.
        const std::regex call(R"(^(\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+))");
        const std::regex unfinished(R"(^(\d+)\s+(\w+)\((.*)<unfinished \.\.\.>)");
        const std::regex resumed(R"(^(\d+)\s+<\.\.\. (\w+) resumed>(.*)\)\s+=\s+(-?\d+))");
        const std::regex quoted(R"re("([^"]*)")re");
        std::map<std::string, std::pair<int, std::string>> started; // thread -> line, arguments
        std::map<int, std::string> open;
        std::map<std::string, int> lastWrite;
        struct Flush {
            int from, to;
            std::string what; // the file, "*" for the whole medium
        };
        std::vector<Flush> flushes;
        int renames = 0;
        int oldKept = -1, oldReplaced = -1; // lines of the version link and the rename over "old"
        std::istringstream lines(ReadFile(log));
        std::string line;
        for (int no = 0; std::getline(lines, line); ++no) {
            std::smatch m;
            int from = no;
            std::string name, params;
            if (std::regex_search(line, m, unfinished)) {
                started[m[1]] = {no, m[3]};
                // A descriptor is free for the next open as soon as its close has begun.
                if (m[2] == "close")
                    open.erase(std::atoi(m[3].str().c_str()));
                continue;
            }
            if (std::regex_search(line, m, resumed)) {
                if (m[2] == "close")
                    continue; // let go of when it began
                from = started[m[1]].first;
                name = m[2];
                params = started[m[1]].second + m[3].str();
            } else if (std::regex_search(line, m, call)) {
                name = m[2];
                params = m[3];
            } else {
                continue;
            }
            const int result = std::stoi(m[4]);
            const int firstFd = std::atoi(params.c_str());
            std::smatch q;
            const std::string path = std::regex_search(params, q, quoted) ? q[1].str() : std::string();
            if (name == "openat" && result >= 0 && IsOwnTemporaryName(BaseName(path))) {
                open[result] = path;
                lastWrite[path] = no;
            } else if (name == "openat" && result >= 0 && params.find("O_TMPFILE") != std::string::npos) {
                open[result] = "/proc/self/fd/" + std::to_string(result);
                lastWrite[open[result]] = no;
            } else if (name == "close") {
                open.erase(firstFd);
            } else if (name == "write" || name == "pwrite64" || name == "copy_file_range") {
                const int fd =
                    name == "copy_file_range" ? std::atoi(params.substr(params.find("NULL,") + 5).c_str()) : firstFd;
                if (open.count(fd))
                    lastWrite[open[fd]] = no;
            } else if (name == "syncfs") {
                flushes.push_back({from, no, "*"});
            } else if (name == "linkat" && result == 0 && path == "old") {
                oldKept = no;
            } else if ((name == "fsync" || name == "fdatasync") && open.count(firstFd)) {
                flushes.push_back({from, no, open[firstFd]});
            } else if (result == 0 && ((name.rfind("rename", 0) == 0 && IsOwnTemporaryName(BaseName(path))) ||
                                       (name == "linkat" && (path.rfind("/proc/self/fd/", 0) == 0 ||
                                                             params.find("AT_EMPTY_PATH") != std::string::npos)))) {
                // A link by the descriptor alone names the file open under it, as its path
                // through /proc does.
                const std::string file = path.empty() ? "/proc/self/fd/" + std::to_string(firstFd) : path;
                ++renames;
                if (params.find("\"old\"") != std::string::npos)
                    oldReplaced = from;
                ASSERT_TRUE(lastWrite.count(file)) << line;
                bool covered = false;
                for (const Flush& f : flushes)
                    covered |= f.from > lastWrite[file] && f.to < from && (f.what == "*" || f.what == file);
                EXPECT_TRUE(covered) << "named before a flush of its bytes: " << line;
            }
        }
        EXPECT_EQ(renames, 6);
        if (options == keep) {
            ASSERT_NE(oldKept, -1) << "the old file got no version name";
            EXPECT_LT(oldKept, oldReplaced);
            const std::string runs = ShellOutput("ls '" + dir_ / "R/.kelvaron-versions" + "'");
            EXPECT_EQ(ReadFile(dir_ / "R/.kelvaron-versions/" + runs + "/old"), "the older copy");
        } else {
            EXPECT_FALSE(Exists(dir_ / "R/.kelvaron-versions"));
        }
        EXPECT_EQ(ReadFile(dir_ / "R/old"), std::string(70000, 'o'));
        EXPECT_EQ(ReadFile(dir_ / "R/new5"), std::string(70000, 'n'));
    }
}

TEST_F(CopyTest, AGroupThatCannotBeNamedTakesTheGroupsAfterItWithItAndNothingIsLeft)
{
    // Groups of one file: "b" is named on the worker thread while "c" is written. Its folder
    // goes away after its bytes were written, so its name cannot come; "a" before it stays,
    // "c" after it is removed although it is complete.
    FolderHandle sources;
    TargetFolders folders;
    std::vector<std::string> named;
    CopyGroups groups(1, 1 << 20, std::chrono::seconds(60),
                      [&](const PendingCopy& c, std::size_t) { named.push_back(BaseName(c.target)); });
    const auto write = [&](const std::string& name, const std::string& target) {
        PendingCopy copy;
        EXPECT_NO_THROW(WriteTemporaryCopy(dir_.File("L/" + name, name), target, sources, folders, {}, copy));
        return copy;
    };
    std::filesystem::create_directories(dir_ / "R/gone");

    groups.Add(write("a", dir_ / "R/a"), 0);
    EXPECT_EQ(groups.PassOn(view_).error, 0);
    PendingCopy b = write("b", dir_ / "R/gone/b");
    ASSERT_EQ(rmdir((dir_ / "R/gone").c_str()), 0) << "a file without a name keeps no folder";
    groups.Add(std::move(b), 1);
    EXPECT_EQ(groups.PassOn(view_).error, 0);
    groups.Add(write("c", dir_ / "R/c"), 2);
    const CopyGroups::Outcome o = groups.Finish(view_);

    EXPECT_EQ(o.error, ENOENT);
    EXPECT_EQ(o.failedIndex, 1u);
    // The copy's clean-up after a failure finishes the groups once more: nothing is left to name.
    EXPECT_EQ(groups.Finish(view_).error, 0);
    EXPECT_EQ(named, (std::vector<std::string>{"a"}));
    EXPECT_EQ(ReadFile(dir_ / "R/a"), "a");
    EXPECT_FALSE(Exists(dir_ / "R/c"));
    EXPECT_EQ(FolderNames(dir_ / "R", true), (std::vector<std::string>{"a"})); // no temporary file
}

TEST_F(CopyTest, FiguresFollowTheBytesOfEachFileAndNoNameShowsBeforeTheFlush)
{
    const std::string a = dir_.File("L/a", std::string(10, 'a'));
    const std::string b = dir_.File("L/b", std::string(20, 'b'));
    std::vector<bool> presentAtFlush;
    view_.beforeBlocking = [&] { presentAtFlush.push_back(Exists(dir_ / "R/a") || Exists(dir_ / "R/b")); };

    CopyFileList({a, b}, {dir_ / "R/a", dir_ / "R/b"}, Context());
    const std::uint64_t fileCost = 64 * 1024, total = 30 + 2 * fileCost;
    // Each block as it is written (here one per file), then the file as done.
    EXPECT_EQ(view_.figures, (std::vector<std::vector<std::uint64_t>>{{0, 2, 10, total},
                                                                      {1, 2, 10 + fileCost, total},
                                                                      {1, 2, 10 + fileCost + 20, total},
                                                                      {2, 2, total, total}}));
    ASSERT_FALSE(view_.blocking.empty());
    EXPECT_EQ(view_.blocking.front(), "Daten werden auf den Datenträger geschrieben …");
    EXPECT_FALSE(presentAtFlush.front()); // the group's flush runs before any rename
    EXPECT_EQ(ReadFile(dir_ / "R/b"), std::string(20, 'b'));

    // Sizes the caller looked up already (the check before the copy) are taken as they are.
    view_.figures.clear();
    CopyFileList({a, b}, {dir_ / "R2/a", dir_ / "R2/b"}, Context(), {1000, 3000});
    const std::uint64_t given = 4000 + 2 * fileCost;
    EXPECT_EQ(view_.figures, (std::vector<std::vector<std::uint64_t>>{{0, 2, 10, given},
                                                                      {1, 2, 1000 + fileCost, given},
                                                                      {1, 2, 1000 + fileCost + 20, given},
                                                                      {2, 2, given, given}}));
    EXPECT_EQ(ReadFile(dir_ / "R2/b"), std::string(20, 'b'));
}

TEST_F(CopyTest, AFoldingMediumNeverLetsOneSpellingReplaceAnother)
{
    ExfatMedium medium;
    if (medium.path().empty())
        GTEST_SKIP() << medium.reason();
    // The same lists on a medium that keeps names apart (the temporary folder) copy everything.
    struct Medium {
        std::string root;
        bool folds;
    };
    for (const Medium& m : {Medium{medium.path(), true}, Medium{dir_ / "ext", false}}) {
        SCOPED_TRACE(m.root);
        const std::string L = dir_ / "src", R = m.root + "/R";
        WriteText(L + "/a.txt", "new a");
        WriteText(L + "/B.txt", "new B");
        WriteText(L + "/b.txt", "new b");
        WriteText(L + "/C.txt", "new C");
        WriteText(L + "/Sub/x", "Sub's x");
        WriteText(L + "/sub/x", "sub's x");
        WriteText(R + "/A.txt", "backup of A");
        WriteText(R + "/C.txt", "backup of C");
        struct Case {
            std::vector<std::string> names; // copied from L to R under the same name
            std::string refused, existing;  // the refused name and the spelling found on the medium
            std::size_t done;
        };
        const Case cases[] = {
            {{"a.txt"}, "a.txt", "A.txt", 0},          // a new file meets another spelling
            {{"C.txt"}, "", "", 1},                   // replaced under its own exact name
            {{"B.txt", "b.txt"}, "b.txt", "B.txt", 1}, // two sources of one list fold together
            {{"Sub/x", "sub/x"}, "sub/x", "Sub/x", 1}, // and so do their folders
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.names.back());
            std::vector<std::string> s, t;
            for (const std::string& n : c.names) {
                s.push_back(L + "/" + n);
                t.push_back(R + "/" + n);
            }
            try {
                CopyFileList(s, t, Context());
                EXPECT_TRUE(c.refused.empty() || !m.folds) << "no refusal";
            } catch (const FileOpError& e) {
                EXPECT_TRUE(m.folds) << e.what();
                std::vector<std::string> reasons;
                EXPECT_EQ(NotCopied(e, &reasons), std::vector<std::string>{L + "/" + c.refused});
                EXPECT_EQ(reasons, std::vector<std::string>{"„" + c.refused + "“ existiert auf dem Ziel schon als „" +
                                                            c.existing + "“."});
                EXPECT_EQ(e.Done, c.done);
            }
        }
        const std::vector<std::string> expected =
            m.folds ? std::vector<std::string>{"A.txt", "B.txt", "C.txt", "Sub"}
                    : std::vector<std::string>{"A.txt", "B.txt", "C.txt", "Sub", "a.txt", "b.txt", "sub"};
        EXPECT_EQ(Names(R), expected);
        EXPECT_EQ(ReadFile(R + "/A.txt"), "backup of A");
        EXPECT_EQ(ReadFile(R + "/B.txt"), "new B");
        EXPECT_EQ(ReadFile(R + "/C.txt"), "new C");
        EXPECT_EQ(ReadFile(R + "/Sub/x"), "Sub's x");
        std::filesystem::remove_all(L);
    }
}

TEST_F(CopyTest, AMediumWithoutPermissionsForTheUserStillGetsCompleteFiles)
{
    // On a root-owned stick open to everyone, the user may write but not set modes or times.
    ExfatMedium medium;
    if (medium.path().empty())
        GTEST_SKIP() << medium.reason();
    const std::string L = medium.Base() + "/L", R = medium.path() + "/R";
    WriteText(L + "/old.txt", "newer content");
    WriteText(L + "/new.txt", "a new file");
    SetTimes(L + "/old.txt", 1'600'000'000, 0);
    WriteText(R + "/old.txt", "older");

    const int outcome = AsUser([&] {
        RecordingBoxes boxes;
        try {
            CopyFileList({L + "/old.txt", L + "/new.txt"}, {R + "/old.txt", R + "/new.txt"}, Context());
        } catch (const FileOpError& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        if (ReadFile(R + "/old.txt") != "newer content" || ReadFile(R + "/new.txt") != "a new file")
            return 2;
        if (geteuid() == 0)
            return 0; // root may set the times: nothing to say
        // Told once, with the reason, that the times could not be set.
        if (boxes.shown.size() != 1 || boxes.shown[0].text.find("2") == std::string::npos ||
            boxes.shown[0].text.find(std::strerror(EPERM)) == std::string::npos)
            return 3;
        return 0;
    });
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(Names(R), (std::vector<std::string>{"new.txt", "old.txt"}));
}

TEST_F(CopyTest, AReplacedFileKeepsItsExtendedAttributesAndAcl)
{
    const std::string source = dir_.File("L/f", "new"), target = dir_.File("R/f", "old");
    // An access ACL in the kernel's form: owner rw, user nobody r, group r, mask r, others none.
    struct Entry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    const Entry acl[] = {{0x01, 6, ~0u}, {0x02, 4, 65534}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}};
    std::string aclValue(4, '\0');
    aclValue[0] = 2; // version
    aclValue.append(reinterpret_cast<const char*>(acl), sizeof acl);
    const std::vector<std::pair<std::string, std::string>> attributes = {
        {"user.kelvaron.note", "keep me"}, {"system.posix_acl_access", aclValue}};
    std::vector<std::pair<std::string, std::string>> set;
    for (const auto& [name, value] : attributes)
        if (setxattr(target.c_str(), name.c_str(), value.data(), value.size(), 0) == 0)
            set.push_back({name, value});
    if (set.empty())
        GTEST_SKIP() << "the temporary folder's file system keeps no extended attributes";

    CopyFileList({source}, {target}, Context());
    EXPECT_EQ(ReadFile(target), "new");
    for (const auto& [name, value] : set) {
        SCOPED_TRACE(name);
        std::string got(256, '\0');
        const ssize_t n = getxattr(target.c_str(), name.c_str(), got.data(), got.size());
        ASSERT_GE(n, 0);
        got.resize(size_t(n));
        EXPECT_EQ(got, value);
    }
}

// A copy removes its own leftovers where it writes, unless another copy still holds one; a
// file that only looks like one, a leftover in a folder it does not write into, and one on the
// side it reads from stay.
TEST_F(CopyTest, LeftoversGoWhereACopyWritesUnlessAnotherCopyHoldsThemAndLookAlikesStay)
{
    const std::string leftover = dir_.File("R/" + OwnTemporaryName("abcd"), "half a file");
    const std::string held = OwnTemporaryName("HELD");
    dir_.File("R/" + held, "being written");
    const std::string elsewhere = dir_.File("R2/" + OwnTemporaryName("zzzz"), "not our folder");
    Fd holder(open((dir_ / ("R/" + held)).c_str(), O_RDONLY | O_CLOEXEC)); // another open file, as another copy
    ASSERT_EQ(flock(holder.get(), LOCK_EX), 0);
    dir_.File("R/.kelvaron-short.tmp", "not our name");
    dir_.File("R/.kelvaron-abcdefgh.tmp", "the user's");
    // A copy the other way left one in the folder this copy reads from.
    const std::string onTheSource = dir_.File("L/" + OwnTemporaryName("srcL"), "half a file");

    CopyFileList({dir_.File("L/x", "x")}, {dir_ / "R/x"}, Context());
    EXPECT_EQ(Names(dir_ / "R"),
              (std::vector<std::string>{held, ".kelvaron-abcdefgh.tmp", ".kelvaron-short.tmp", "x"}));
    EXPECT_EQ(ReadFile(dir_ / "R/.kelvaron-abcdefgh.tmp"), "the user's");
    EXPECT_TRUE(Exists(elsewhere));
    EXPECT_FALSE(Exists(leftover));
    EXPECT_TRUE(Exists(onTheSource));
}

// A link on the target, at the file's own name or in place of a folder at any level, is never
// written through: the file outside the backup stays as it was.
TEST_F(CopyTest, ALinkOnTheTargetIsNeverWrittenThrough)
{
    const std::string outside = dir_.File("elsewhere/outside.txt", "outside");
    dir_.Dir("elsewhere/deep");
    dir_.Dir("R/a");
    symlink(outside.c_str(), (dir_ / "R/link.txt").c_str());
    symlink((dir_ / "elsewhere").c_str(), (dir_ / "R/sub").c_str());
    symlink((dir_ / "elsewhere").c_str(), (dir_ / "R/a/b").c_str());
    symlink("nowhere", (dir_ / "R/dangling").c_str());
    const std::vector<std::string> src = {dir_.File("L/link.txt", "new link.txt"), dir_.File("L/sub/new.txt", "new"),
                                          dir_.File("L/a/b/deep/new.txt", "deep"), dir_.File("L/dangling", "d")};
    std::vector<std::string> tgt;
    for (const std::string& s : src)
        tgt.push_back(dir_ / ("R/" + PathBelow(s, dir_ / "L")));
    FileOpSettings settings;
    settings.SourceRoot = dir_ / "L";
    settings.TargetRoot = dir_ / "R";
    try {
        CopyFileList(src, tgt, Context(settings));
        FAIL() << "copied through a link";
    } catch (const FileOpError& e) {
        std::vector<std::string> reasons;
        EXPECT_EQ(NotCopied(e, &reasons), (std::vector<std::string>{"sub/new.txt", "a/b/deep/new.txt"}));
        EXPECT_NE(reasons[0].find(std::strerror(ELOOP)), std::string::npos) << reasons[0];
    }
    EXPECT_EQ(ReadFile(outside), "outside");
    EXPECT_EQ(Names(dir_ / "elsewhere"), (std::vector<std::string>{"deep", "outside.txt"}));
    EXPECT_TRUE(Names(dir_ / "elsewhere/deep").empty());
    // The links at the files' own names were replaced by the files.
    struct stat st;
    for (const char* name : {"R/link.txt", "R/dangling"}) {
        ASSERT_EQ(lstat((dir_ / name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    }
    EXPECT_EQ(ReadFile(dir_ / "R/link.txt"), "new link.txt");
    EXPECT_FALSE(Exists(dir_ / "elsewhere/nowhere"));
    EXPECT_EQ(Names(dir_ / "R"), (std::vector<std::string>{"a", "dangling", "link.txt", "sub"}));
}

// A link is copied as a link with its own target text, dangling or not, in place of a file or
// link of that name; the file it points to is not copied.
TEST_F(CopyTest, ALinkIsCopiedAsALink)
{
    dir_.File("L/real.txt", "real");
    struct Case { const char* name; const char* text; const char* before; };  // before: on the target
    const Case cases[] = {
        {"tofile", "real.txt", nullptr},
        {"dangling", "../nowhere/at all", nullptr},
        {"overfile", "real.txt", "file"},
        {"overlink", "real.txt", "link"},
        {"tofolder", "/usr", nullptr},
    };
    std::vector<std::string> src, tgt;
    for (const Case& c : cases) {
        src.push_back(dir_ / (std::string("L/") + c.name));
        ASSERT_EQ(symlink(c.text, src.back().c_str()), 0);
        const struct timespec t[2] = {{1500000000, 0}, {1500000000, 0}};
        utimensat(AT_FDCWD, src.back().c_str(), t, AT_SYMLINK_NOFOLLOW);
        tgt.push_back(dir_ / (std::string("R/") + c.name));
        if (c.before && std::string(c.before) == "file")
            dir_.File(std::string("R/") + c.name, "old");
        else if (c.before)
            symlink("old text", tgt.back().c_str());
    }
    FileOpSettings settings;
    settings.TargetRoot = dir_ / "R";
    CopyFileList(src, tgt, Context(settings));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        struct stat st;
        ASSERT_EQ(lstat(tgt[i].c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);
        char text[256] = {};
        ASSERT_GT(readlink(tgt[i].c_str(), text, sizeof text - 1), 0);
        EXPECT_EQ(std::string(text), cases[i].text);
    }
    EXPECT_EQ(Names(dir_ / "R").size(), std::size(cases)) << "no temporary link";
}

// A source that changes while it is read is not named on the target; the next copy takes it.
TEST_F(CopyTest, ASourceThatChangesDuringItsCopyIsNotNamed)
{
    const std::string target = dir_.File("R/changing.img", "old");
    constexpr off_t size = 3 << 20;
    // Each change comes while the first block is copied. The last two keep the size and put the
    // modification time back, as image and container tools do: only the change time (and the
    // file under the name) tell.
    const auto putTimeBack = [](const std::string& path, const struct stat& was) {
        const struct timespec times[2] = {was.st_atim, was.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    const std::vector<std::pair<const char*, std::function<void(const std::string&, const struct stat&)>>> changes = {
        {"truncated", [](const std::string& path, const struct stat&) { ASSERT_EQ(truncate(path.c_str(), 1 << 20), 0); }},
        {"appended",
         [](const std::string& path, const struct stat&) {
             FILE* f = fopen(path.c_str(), "a");
             fputs("more", f);
             fclose(f);
         }},
        {"rewritten in place, its time put back",
         [&](const std::string& path, const struct stat& was) {
             Fd f(open(path.c_str(), O_WRONLY | O_CLOEXEC));
             const std::string mib(1 << 20, 'y');
             ASSERT_EQ(pwrite(f.get(), mib.data(), mib.size(), 0), ssize_t(mib.size()));
             ASSERT_EQ(pwrite(f.get(), mib.data(), mib.size(), size - off_t(mib.size())), ssize_t(mib.size()));
             f.close();
             putTimeBack(path, was);
         }},
        {"replaced under its name, its time kept",
         [&](const std::string& path, const struct stat& was) {
             const std::string other = path + ".new";
             std::ofstream(other) << std::string(size, 'z');
             putTimeBack(other, was);
             ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
         }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        const std::string source = dir_.File("L/changing.img", std::string(size, 'x'), 1600000000);
        struct stat was;
        ASSERT_EQ(stat(source.c_str(), &was), 0);
        int calls = 0;
        try {
            CopyFileReplacing(source, target, [&] {
                if (calls++ == 0)
                    change(source, was);
            });
            ADD_FAILURE() << "a changed source was copied";
        } catch (const FileOpError& e) {
            EXPECT_EQ(e.Error, EAGAIN);
            EXPECT_EQ(e.Reason, ChangedDuringCopyText());
            EXPECT_EQ(e.Path, source);
        }
        EXPECT_EQ(ReadFile(target), "old");
        EXPECT_EQ(Names(dir_ / "R"), std::vector<std::string>{"changing.img"}) << "no temporary file";
    }
    const std::string source = dir_.File("L/changing.img", std::string(size, 'x'));
    EXPECT_NO_THROW(CopyFileReplacing(source, target));
    EXPECT_EQ(ReadFile(target), ReadFile(source));
}

// A folder above a source swapped for a link after the list was made (mv L/zz L/zz.moved;
// ln -s OUT L/zz) is never followed: the file outside the side, here another owner's that only
// root may read, never reaches the backup; the file is passed over with the reason, and the
// files beside it are copied. The swap comes between two files of one run.
TEST_F(CopyTest, ASourceFolderSwappedForALinkDuringTheCopyIsNotFollowed)
{
    const std::string outside = dir_.File("OUT/b/secret.txt", "not yours");
    dir_.File("OUT/c", "not yours either");
    dir_.Dir("R");
    ASSERT_EQ(chmod(outside.c_str(), 0600), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(outside.c_str(), 65534, 65534), 0);
    }
    const std::vector<std::string> src = {dir_.File("L/zz/a/big", std::string(3 << 20, 'a')),
                                          dir_.File("L/zz/b/secret.txt", "mine"), dir_.File("L/zz/c", "c"),
                                          dir_.File("L/after.txt", "after")};
    std::vector<std::string> tgt;
    for (const std::string& s : src)
        tgt.push_back(dir_ / ("R/" + PathBelow(s, dir_ / "L")));
    view_.onPath = [&](const std::string& path) {
        if (path == src[1]) {
            ASSERT_EQ(rename((dir_ / "L/zz").c_str(), (dir_ / "L/zz.moved").c_str()), 0);
            ASSERT_EQ(symlink((dir_ / "OUT").c_str(), (dir_ / "L/zz").c_str()), 0);
        }
    };
    FileOpSettings settings;
    settings.SourceRoot = dir_ / "L";
    settings.TargetRoot = dir_ / "R";
    try {
        CopyFileList(src, tgt, Context(settings));
        ADD_FAILURE() << "reported as copied";
    } catch (const FileOpError& e) {
        std::vector<std::string> reasons;
        EXPECT_EQ(NotCopied(e, &reasons), (std::vector<std::string>{"zz/b/secret.txt", "zz/c"}));
        EXPECT_EQ(reasons, (std::vector<std::string>(2, LinkOnTheWayText())));
        EXPECT_EQ(e.Done, 2u);
    }
    EXPECT_FALSE(Exists(dir_ / "R/zz/b/secret.txt"));
    EXPECT_FALSE(Exists(dir_ / "R/zz/c"));
    EXPECT_EQ(ReadFile(dir_ / "R/zz/a/big"), std::string(3 << 20, 'a'));
    EXPECT_EQ(ReadFile(dir_ / "R/after.txt"), "after");
    EXPECT_EQ(ReadFile(outside), "not yours");
}

// A medium that takes the bytes and keeps fewer (seen only once the copy has its name) gets
// the file said as not copied, as one whose source changed; the files beside it are copied.
TEST_F(CopyTest, ACopyThatTheMediumKeepsShorterIsNotCountedAsCopied)
{
    const std::string a = dir_.File("L/a", std::string(4096, 'a'));
    const std::string b = dir_.File("L/b", std::string(4096, 'b'));
    // The names come in the flush the view waits for; the medium loses bytes of "a" then.
    bool lost = false;
    view_.afterBlocking = [&] {
        if (!lost && Exists(dir_ / "R/a"))
            lost = truncate((dir_ / "R/a").c_str(), 100) == 0;
    };
    FileOpSettings settings;
    settings.SourceRoot = dir_ / "L";
    try {
        CopyFileList({a, b}, {dir_ / "R/a", dir_ / "R/b"}, Context(settings));
        ADD_FAILURE() << "reported as copied";
    } catch (const FileOpError& e) {
        std::vector<std::string> reasons;
        EXPECT_EQ(NotCopied(e, &reasons), std::vector<std::string>{"a"});
        EXPECT_EQ(reasons, std::vector<std::string>{ChangedDuringCopyText()});
        EXPECT_EQ(e.Done, 1u);
    }
    EXPECT_TRUE(lost);
    EXPECT_EQ(ReadFile(dir_ / "R/b"), ReadFile(b));
}

// A medium that goes away in the middle of a run (here a tmpfs unmounted lazily) is named
// once, with the counts, and nothing else is said.
TEST_F(CopyTest, AMediumThatGoesAwayIsNamedOnce)
{
    ScratchMount medium(ScratchMount::Tmpfs, dir_ / "medium", 4096);
    if (!medium.Mounted())
        GTEST_SKIP() << medium.Error();
    const std::vector<std::string> src = {dir_.File("L/a", "a"), dir_.File("L/b", "b"), dir_.File("L/c", "c")};
    const std::vector<std::string> tgt = {medium.Point() + "/a", medium.Point() + "/sub/b", medium.Point() + "/c"};
    view_.onPath = [&](const std::string& p) {
        if (p == src[1]) {
            ASSERT_EQ(umount2(medium.Point().c_str(), MNT_DETACH), 0);
        }
    };
    RecordingBoxes boxes;
    FileOpSettings settings;
    settings.TargetRoot = medium.Point();
    try {
        CopyFileList(src, tgt, Context(settings));
        FAIL() << "no error";
    } catch (const FileOpError& e) {
        EXPECT_TRUE(e.MediumGone);
        EXPECT_EQ(FileOpErrorText(e, FileOpKind::Copy), "Der Datenträger " + medium.Point() +
                                                            " ist nicht mehr erreichbar.\n"
                                                            "1 von 3 Dateien kopiert; die übrigen 2 nicht.");
    }
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(Names(medium.Point()).empty()) << "nothing made on the folder under the medium";
}

// Between two file systems the kernel's copy is asked once; after EXDEV the bytes go by
// read and write at once.
TEST_F(CopyTest, TheKernelsCopyIsNotAskedAgainAfterItRefusedAPairOfFileSystems)
{
    if (!Shell("command -v strace"))
        GTEST_SKIP() << "strace is not installed";
    OtherFileSystem other(dir_.path(), true, "16m");
    if (other.path().empty())
        GTEST_SKIP() << other.reason();
    // The leak checker cannot work under ptrace: off for the traced helper only.
    std::string command = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qq -o '" +
                          dir_ / "trace" + "' -e trace=copy_file_range '" COPY_LIST_HELPER "'";
    for (int i = 0; i < 5; ++i) {
        const std::string name = "f" + std::to_string(i);
        WriteText(other.path() + "/" + name, "content " + name);
        command += " '" + other.path() + "/" + name + "' '" + dir_ / ("R/" + name) + "'";
    }
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string trace = ReadFile(dir_ / "trace");
    if (trace.find("EXDEV") == std::string::npos)
        GTEST_SKIP() << "the kernel copies between these file systems:\n" << trace;
    std::size_t calls = 0;
    for (size_t at = trace.find("copy_file_range("); at != std::string::npos; at = trace.find("copy_file_range(", at + 1))
        ++calls;
    EXPECT_EQ(calls, 1u) << trace;
    EXPECT_EQ(ReadFile(dir_ / "R/f4"), "content f4");
}

// The same on the failing disk: the sources seem to lie on a file system of their own, and the
// kernel refuses its first copy from there as between two file systems.
TEST_F(CopyTest, TheKernelsCopyIsNotAskedAgainAfterItRefusedAPairOfFileSystemsOnTheDisk)
{
    using C = FailingDisk::Call;
    FailingDisk disk;
    const dev_t elsewhere = makedev(4095, 4095); // no real file system's; remembered for this pair alone
    disk.onStat = [&](const std::string& path, struct stat& st) {
        if (path.find(dir_ / "L/") != std::string::npos)
            st.st_dev = elsewhere;
    };
    disk.Fail(C::CopyRange, 1, EXDEV);
    std::vector<std::string> src, tgt;
    for (int i = 0; i < 5; ++i) {
        const std::string name = "f" + std::to_string(i);
        src.push_back(dir_.File("L/" + name, "content " + name));
        tgt.push_back(dir_ / ("R/" + name));
    }
    struct : MessageSink {
        void Error(const std::string&) override {}
    } messages;
    CopyFileList(src, tgt, OperationContext{cancel_, view_, messages, {}, disk});
    EXPECT_EQ(disk.Count(C::CopyRange), 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ReadFile(tgt[i]), "content f" + std::to_string(i));
}

// A file with holes keeps them: 64 MiB with 1 MiB of data fits a 16 MiB medium, and the check
// before the copy counts its data, not its length.
TEST_F(CopyTest, AFileWithHolesKeepsThem)
{
    ScratchMount medium(ScratchMount::Tmpfs, dir_ / "medium", 16 * 1024);
    if (!medium.Mounted())
        GTEST_SKIP() << medium.Error();
    const std::string source = dir_.File("L/disk.img");
    {
        Fd fd(open(source.c_str(), O_WRONLY | O_CLOEXEC));
        const std::string data(512 * 1024, 'd');
        ASSERT_EQ(pwrite(fd.get(), data.data(), data.size(), 8 << 20), ssize_t(data.size()));
        ASSERT_EQ(pwrite(fd.get(), data.data(), data.size(), 40 << 20), ssize_t(data.size()));
        ASSERT_EQ(ftruncate(fd.get(), 64 << 20), 0);
    }
    struct stat st;
    ASSERT_EQ(stat(source.c_str(), &st), 0);
    if (std::uint64_t(st.st_blocks) * 512 >= (16u << 20))
        GTEST_SKIP() << "the test folder's file system keeps no holes";
    const std::string target = medium.Point() + "/disk.img";

    const CopyCheckResult check = CheckCopyLists({source}, {target}, medium.Point());
    ASSERT_EQ(check.Targets.size(), 1u);
    EXPECT_LT(check.Targets[0].Needed, 4u << 20);
    FileOpSettings settings;
    settings.TargetRoot = medium.Point();
    CopyFileList({source}, {target}, Context(settings));
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 64 << 20);
    EXPECT_LT(std::uint64_t(st.st_blocks) * 512, 4u << 20);
    EXPECT_TRUE(ReadFile(target) == ReadFile(source));
}

// A medium that takes the times and loses them on close is reported once with the count; one
// that keeps them (in two-second steps on FAT, too) is not.
TEST_F(CopyTest, TimesTheMediumDidNotKeepAreReportedOnce)
{
    ScratchMount stick(ScratchMount::Fat, dir_ / "stick", 8 * 1024);
    if (!stick.Mounted())
        GTEST_SKIP() << stick.Error();
    std::vector<std::string> src, tgt;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "f" + std::to_string(i);
        src.push_back(dir_.File("L/" + name, name, 1500000001));
        tgt.push_back(stick.Point() + "/" + name);
    }
    RecordingBoxes boxes;
    FileOpSettings settings;
    settings.TargetRoot = stick.Point();
    CopyFileList(src, tgt, Context(settings));
    struct stat st;
    ASSERT_EQ(stat(tgt[0].c_str(), &st), 0);
    if (st.st_mtime >= 1500000000 - 2 && st.st_mtime <= 1500000000 + 2) {
        EXPECT_TRUE(boxes.shown.empty()) << "this FAT driver keeps the times";
    } else {
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text.rfind("Das Ziel hat die Zeiten von 12 Dateien nicht übernommen.", 0), 0u)
            << boxes.shown[0].text;
    }
}

namespace {

// The one run folder of `side`'s versions (empty when there is none, all of them joined by
// "|" when there are more).
std::string RunFolders(const std::string& side)
{
    const std::string versions = side + "/.kelvaron-versions";
    if (!Exists(versions))
        return std::string();
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(versions))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::string& n : names)
        all += (all.empty() ? "" : "|") + n;
    return all;
}

} // namespace

TEST_F(CopyTest, AReplacedFileIsKeptAsAVersionOfTheRunWithHardLinksOrWithout)
{
    ExfatMedium exfat;
    struct Case {
        const char* what;
        std::string side;
    };
    std::vector<Case> cases = {{"hard links", dir_ / "R"}};
    if (!exfat.path().empty())
        cases.push_back({"exFAT, no hard links", exfat.path() + "/R"});
    else
        std::printf("exFAT case skipped: %s\n", exfat.reason().c_str());
    const time_t run = 1700000000; // its folder name is in local time
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(c.side + "/sub");
        WriteText(c.side + "/sub/old", "the only good copy");
        WriteText(c.side + "/kept", "not touched");
        const std::string from = dir_.File(std::string("L") + c.what + "/sub/old", "damaged");
        const std::string fresh = dir_.File(std::string("L") + c.what + "/new", "new file");
        FileOpSettings settings;
        settings.TargetRoot = c.side;
        settings.KeepVersionDays = 30;
        settings.RunTime = run;
        CopyFileList({fresh, from}, {c.side + "/new", c.side + "/sub/old"}, Context(settings));

        EXPECT_EQ(ReadFile(c.side + "/sub/old"), "damaged");
        EXPECT_EQ(ReadFile(c.side + "/new"), "new file");
        EXPECT_EQ(RunFolders(c.side), VersionRunName(run));
        const std::string versions = c.side + "/.kelvaron-versions/" + VersionRunName(run);
        EXPECT_EQ(ReadFile(versions + "/sub/old"), "the only good copy");
        // A new target and an untouched file leave nothing among the versions.
        EXPECT_FALSE(Exists(versions + "/new"));
        EXPECT_FALSE(Exists(versions + "/kept"));

        // A second run in the same second keeps its own folder; the first one's versions stay.
        WriteText(from, "damaged again");
        CopyFileList({from}, {c.side + "/sub/old"}, Context(settings));
        EXPECT_EQ(RunFolders(c.side), VersionRunName(run) + "|" + VersionRunName(run + 1));
        EXPECT_EQ(ReadFile(versions + "/sub/old"), "the only good copy");
        EXPECT_EQ(ReadFile(c.side + "/.kelvaron-versions/" + VersionRunName(run + 1) + "/sub/old"), "damaged");
    }
}

TEST_F(CopyTest, AVersionsFolderThatCannotBeMadeStopsTheCopyBeforeAnythingIsReplaced)
{
    const auto check = [&](const std::string& side, const std::string& reason) {
        SCOPED_TRACE(reason);
        const std::string fresh = dir_.File("L/a-new", "new"), from = dir_.File("L/b-old", "damaged");
        const std::string after = dir_.File("L/c-old", "damaged too");
        WriteText(side + "/b-old", "good");
        WriteText(side + "/c-old", "good too");
        FileOpSettings settings;
        settings.TargetRoot = side;
        settings.KeepVersionDays = 30;
        try {
            CopyFileList({fresh, from, after}, {side + "/a-new", side + "/b-old", side + "/c-old"}, Context(settings));
            ADD_FAILURE() << "the copy did not stop";
        } catch (const FileOpError& e) {
            EXPECT_EQ(e.Heading, VersionsFolderFailedText());
            EXPECT_EQ(e.Reason, reason);
        }
        EXPECT_EQ(ReadFile(side + "/b-old"), "good");
        EXPECT_EQ(ReadFile(side + "/c-old"), "good too");
        for (const auto& e : std::filesystem::directory_iterator(side))
            EXPECT_FALSE(IsOwnTemporaryName(e.path().filename().string())) << e.path();
    };
    // A file where the folder belongs.
    WriteText(dir_ / "R1/.kelvaron-versions", "in the way");
    check(dir_ / "R1", std::strerror(ENOTDIR));
    // A side whose top the user may write, but not the versions folder in it.
    std::filesystem::create_directories(dir_ / "R2/.kelvaron-versions");
    chmod((dir_ / "R2").c_str(), 0777);
    chmod((dir_ / "R2/.kelvaron-versions").c_str(), 0555);
    chmod(dir_.path().c_str(), 0755);
    if (geteuid() != 0) {
        check(dir_ / "R2", std::strerror(EACCES));
    } else {
        // As root the permissions do not hold: a link in the way stands for the same refusal.
        std::filesystem::remove(dir_ / "R2/.kelvaron-versions");
        std::filesystem::create_directory_symlink(dir_.path(), dir_ / "R2/.kelvaron-versions");
        check(dir_ / "R2", std::strerror(ELOOP));
    }
}

// A full medium: where the copy itself finds no room (tmpfs, whose folders and links cost no
// room), or where the copy fits but the versions folder does not (FAT, whose folders take a
// cluster), the run stops with the reason before the old file is replaced.
TEST_F(CopyTest, AFullMediumStopsTheCopyWithItsReasonBeforeAnythingIsReplaced)
{
    struct Case {
        const char* what;
        ScratchMount::Kind kind;
        bool fillExactly; // the copy takes the last free byte; else it is far too large
        std::string heading;
        std::string reason; // empty: the driver's own (fusefat says EPERM where FAT is full)
    } cases[] = {
        {"tmpfs, no room for the copy", ScratchMount::Tmpfs, false, options_.errT4Copy(), std::strerror(ENOSPC)},
        {"FAT, no room for the versions folder", ScratchMount::Fat, true, VersionsFolderFailedText(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchMount medium(c.kind, dir_ / (std::string("medium-") + (c.kind == ScratchMount::Fat ? "fat" : "tmpfs")),
                            c.kind == ScratchMount::Fat ? 1024 : 256);
        if (!medium.Mounted()) {
            std::printf("%s skipped: %s\n", c.what, medium.Error().c_str());
            continue;
        }
        const std::string side = medium.Point();
        WriteText(side + "/old", "the only good copy");
        struct statvfs fs {};
        ASSERT_EQ(statvfs(side.c_str(), &fs), 0);
        const std::uint64_t free = std::uint64_t(fs.f_bavail) * fs.f_frsize;
        const std::string from = dir_.File(std::string("L-") + c.what + "/old",
                                           std::string(c.fillExactly ? free : 4 * free + 4096, 'n'));
        FileOpSettings settings;
        settings.TargetRoot = side;
        settings.KeepVersionDays = 30;
        try {
            CopyFileList({from}, {side + "/old"}, Context(settings));
            ADD_FAILURE() << "the copy did not stop";
        } catch (const FileOpError& e) {
            EXPECT_EQ(e.Heading, c.heading);
            EXPECT_FALSE(e.Reason.empty());
            if (!c.reason.empty()) {
                EXPECT_EQ(e.Reason, c.reason);
            }
        }
        EXPECT_EQ(ReadFile(side + "/old"), "the only good copy");
        for (const auto& e : std::filesystem::directory_iterator(side))
            EXPECT_FALSE(IsOwnTemporaryName(e.path().filename().string())) << e.path();
    }
}

TEST_F(CopyTest, OldVersionsGoRunByRunAndNothingElse)
{
    const std::string side = dir_ / "R";
    const time_t now = time(nullptr);
    const std::string old = VersionRunName(now - 40 * 86400), recent = VersionRunName(now - 2 * 86400);
    const std::string versions = side + "/.kelvaron-versions/";
    dir_.File("R/.kelvaron-versions/" + old + "/sub/a", "old");
    dir_.File("R/.kelvaron-versions/" + recent + "/a", "recent");
    dir_.File("R/.kelvaron-versions/1999 notes/a", "no run of ours");
    dir_.File("outside/precious", "outside");
    std::filesystem::create_directory_symlink(dir_ / "outside", versions + old + "/link");
    const std::string from = dir_.File("L/a", "new");
    dir_.File("R/a", "current");

    FileOpSettings settings;
    settings.TargetRoot = side;
    settings.KeepVersionDays = 30;
    settings.RunTime = now;
    CopyFileList({from}, {side + "/a"}, Context(settings));
    EXPECT_EQ(RunFolders(side), "1999 notes|" + recent + "|" + VersionRunName(now));
    EXPECT_EQ(ReadFile(dir_ / "outside/precious"), "outside");

    // 0 days: no version kept, and every run folder goes; what is not a run stays.
    settings.KeepVersionDays = 0;
    settings.RunTime = now + 10;
    CopyFileList({from}, {side + "/a"}, Context(settings));
    EXPECT_EQ(RunFolders(side), "1999 notes");
}
