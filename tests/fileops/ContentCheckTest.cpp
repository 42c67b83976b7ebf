// The byte comparison of file pairs: where a pair differs, what a side that cannot be read
// gives, and that a list goes on past both and stops on Cancel after the pair in hand.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "RecordingView.h"
#include "SyscallLog.h"
#include "TempDir.h"
#include "fileops/ContentCheck.h"

namespace {

// A check's context for a test: its own token and view, messages dropped.
struct TestContext {
    struct : MessageSink {
        void Error(const std::string&) override {}
    } quiet;
    CancelToken cancel;
    RecordingView view;
    OperationContext context{cancel, view, quiet, {}};
};

// The i / 251 term keeps the blocks of a file apart. With i * 7 alone each 4096-byte block would
// be the same, as 4096 * 7 is a multiple of 256. With it byte 0 is 0 and byte 4096 is 16 (4096 /
// 251), so a block held against the wrong neighbour shows up as a difference.
std::string Pattern(std::size_t size)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return s;
}

// Works on its own copy and turns over the lowest bit, so the result keeps its length and differs
// from the original in exactly one byte. `at` must be below the size, so an empty string cannot be
// passed.
std::string Flipped(std::string s, std::size_t at)
{
    s[at] = static_cast<char>(s[at] ^ 0x01);
    return s;
}

// Any value other than Equal and Differ comes out as "unreadable".
const char* Name(ContentResult r)
{
    return r == ContentResult::Equal ? "equal" : r == ContentResult::Differ ? "differ" : "unreadable";
}

// An old time, so that a change in the test's own second is still a change of the file.
constexpr time_t kOld = 1'600'000'000;

} // namespace

TEST(ContentCheck, PairsAcrossBlockBoundaries)
{
    const std::size_t kBlock = 4096;
    // 20603 bytes: five full blocks and a last one of 123 bytes, so the flipped last byte lies in
    // a partly filled block. `aligned` below ends exactly on a block boundary, where one byte more
    // on either side starts a new block.
    const std::string base = Pattern(5 * kBlock + 123);
    const std::string aligned = Pattern(2 * kBlock);
    struct Case {
        const char* what;
        std::string left, right;
        std::size_t block;
        ContentResult expected;
    } cases[] = {
        {"equal, several blocks", base, base, kBlock, ContentResult::Equal},
        {"equal, one large block", base, base, 1 << 20, ContentResult::Equal},
        {"empty both", "", "", kBlock, ContentResult::Equal},
        {"first byte", base, Flipped(base, 0), kBlock, ContentResult::Differ},
        {"middle byte", base, Flipped(base, base.size() / 2), kBlock, ContentResult::Differ},
        {"last byte, unaligned size", base, Flipped(base, base.size() - 1), kBlock, ContentResult::Differ},
        {"last byte, aligned size", aligned, Flipped(aligned, aligned.size() - 1), kBlock, ContentResult::Differ},
        {"last byte, aligned, one large block", aligned, Flipped(aligned, aligned.size() - 1), 1 << 20,
         ContentResult::Differ},
        {"left side longer by a byte after a full block", aligned + "x", aligned, kBlock, ContentResult::Differ},
        {"right side longer", aligned, aligned + "x", kBlock, ContentResult::Differ},
        {"empty facing one byte", "", "x", kBlock, ContentResult::Differ},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string l = dir.File("l", c.left);
        const std::string r = dir.File("r", c.right);
        ContentCheckSettings s;
        s.BlockSize = c.block;
        s.BlocksAhead = 2;
        // Comparing the words instead of the enum values makes a failure print "differ" rather
        // than a bare number.
        EXPECT_STREQ(Name(CompareFileContents(l, r, s).Result), Name(c.expected));
    }
}

TEST(ContentCheck, SideThatCannotBeReadNamesPathAndReason)
{
    TempDir dir;
    const std::string file = dir.File("file", "abc");
    const std::string folder = dir.Dir("folder");
    // Only the path is built here; nothing is created under it.
    const std::string missing = dir / "missing";
    const std::string link = dir / "link";
    // This has to stop the test: without the link its path would merely be missing, which is
    // unreadable too, and the last case would pass without having tried a link.
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    struct Case {
        // `badPath` is the one side that the outcome must name, whether it stands left or right.
        std::string left, right, badPath;
    } cases[] = {
        {missing, file, missing},
        {file, missing, missing},
        {file, folder, folder},
        // A link put in a file's place is not followed.
        {link, file, link},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.badPath);
        const ContentOutcome o = CompareFileContents(c.left, c.right);
        EXPECT_EQ(o.Result, ContentResult::Unreadable);
        EXPECT_EQ(o.Path, c.badPath);
        EXPECT_FALSE(o.Reason.empty());
    }
}

TEST(ContentCheck, FileChangedWhileReadIsNotCalledDamaged)
{
    TempDir dir;
    const std::string data = Pattern(8 * 4096);
    const std::string l = dir.File("l", data, kOld);
    const std::string r = dir.File("r", data, kOld);
    ContentCheckSettings s;
    s.BlockSize = 4096;
    s.BlocksAhead = 1;
    // Someone writes into the right file after its first block was read, before the rest.
    s.AfterBlockRead = [&](std::size_t, bool right, std::uint64_t offset) {
        // The hook is called for other blocks and for the left side as well; only the right file's
        // block at offset 0 sets off the write.
        if (!right || offset != 0)
            return;
        const int fd = ::open(r.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        // Offset 28672 is the start of the eighth and last block. The pattern has 'r' there (28672
        // / 251 = 114), so 'Z' really changes the content. A failed ASSERT leaves only this
        // lambda; the comparison still runs on.
        ASSERT_EQ(::pwrite(fd, "Z", 1, 7 * 4096), 1);
        ::close(fd);
    };
    const ContentOutcome o = CompareFileContents(l, r, s);
    // The bytes differ by now, yet Differ would be wrong: it would report damage where the file
    // was merely being written to.
    EXPECT_EQ(o.Result, ContentResult::Unreadable);
    EXPECT_EQ(o.Path, r);
    EXPECT_NE(o.Reason.find("geändert"), std::string::npos) << o.Reason;

    // The same without a change to its bytes: still not a clean read.
    const std::string r2 = dir.File("r2", data, kOld);
    // Replaces the first hook, so `r` is not written again. The left file is still as it was made
    // and can be used a second time.
    s.AfterBlockRead = [&](std::size_t, bool right, std::uint64_t offset) {
        if (right && offset == 0)
            SetMTime(r2, kOld + 10);
    };
    EXPECT_EQ(CompareFileContents(l, r2, s).Result, ContentResult::Unreadable);
}

TEST(ContentCheck, ListGoesOnPastFailuresAndStopsAfterCancel)
{
    TempDir dir;
    const std::string data = Pattern(3 * 4096 + 5);
    std::vector<ContentPair> pairs = {
        {dir.File("a/1", data), dir.File("b/1", data), data.size()},
        // Two files of the same time but another size differ without being read: these are
        // not there.
        {dir / "a/cut", dir / "b/cut", 0, true},
        {dir / "a/gone", dir.File("b/2", data), data.size()},
        {dir.File("a/3", data), dir.File("b/3", Flipped(data, 4096)), data.size()},
        {dir.File("a/4", data), dir.File("b/4", data), data.size(), false, "shown/4"},
    };
    ContentCheckSettings s;
    s.BlockSize = 4096;
    std::vector<std::pair<std::size_t, ContentResult>> seen;
    TestContext t;
    ContentSummary sum = CompareContents(pairs, t.context, s, [&](std::size_t i, const ContentOutcome& o) {
        seen.emplace_back(i, o.Result);
    });
    const std::vector<std::pair<std::size_t, ContentResult>> expected = {{0, ContentResult::Equal},
                                                                         {1, ContentResult::Differ},
                                                                         {2, ContentResult::Unreadable},
                                                                         {3, ContentResult::Differ},
                                                                         {4, ContentResult::Equal}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(sum.Checked, 5u);
    EXPECT_EQ(sum.Differ, 2u);
    EXPECT_EQ(sum.Unreadable, 1u);
    EXPECT_FALSE(sum.Cancelled);
    // Each pair is named once before it is read, by the name it is shown with; the work
    // grows as the copy counts it, to the bytes of one side and each pair's share.
    std::vector<std::string> paths;
    for (const ContentPair& p : pairs)
        paths.push_back("path " + (p.Shown.empty() ? p.Left : p.Shown));
    EXPECT_EQ(t.view.calls, paths);
    const std::uint64_t work = 4 * data.size() + 5 * kCopyWorkPerFile;
    ASSERT_FALSE(t.view.figures.empty());
    EXPECT_EQ(t.view.figures.back(), (std::vector<std::uint64_t>{5, 5, work, work}));
    EXPECT_TRUE(std::is_sorted(t.view.figures.begin(), t.view.figures.end(),
                               [](const auto& a, const auto& b) { return a[2] < b[2]; }));
    EXPECT_EQ(t.view.events, static_cast<int>(t.view.figures.size()));

    // Cancel during the second pair: that pair is finished, no later one starts.
    TestContext c;
    seen.clear();
    sum = CompareContents(pairs, c.context, s, [&](std::size_t i, const ContentOutcome& o) {
        seen.emplace_back(i, o.Result);
        if (i == 1)
            c.cancel.Cancel();
    });
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(sum.Checked, 2u);
    EXPECT_TRUE(sum.Cancelled);

    // A list with nothing to read.
    TestContext n;
    sum = CompareContents({pairs[1]}, n.context, {}, {});
    EXPECT_EQ(sum.Checked, 1u);
    EXPECT_EQ(sum.Differ, 1u);
}

TEST(ContentCheck, DiskOrderKeepsFoldersTogetherAndFollowsInodes)
{
    TempDir dir;
    std::vector<ContentPair> pairs;
    // The x files are deliberately not listed together or in the order of their names. Only the
    // right files are created; the left paths lead nowhere, so the check below takes its inodes
    // from the right side.
    for (const char* rel : {"x/3", "y/1", "x/1", "x/2"})
        pairs.push_back({dir / (std::string("L/") + rel), dir.File(std::string("R/") + rel, "a"), 1});
    SortForDisk(pairs);
    std::vector<std::string> folders;
    ino_t previous = 0;
    for (const ContentPair& p : pairs) {
        // The last three characters of a path are folder, slash and file, such as "x/3", and the
        // first of them is the folder.
        folders.push_back(p.Left.substr(p.Left.size() - 3, 1));
        struct stat st {};
        ASSERT_EQ(::lstat(p.Right.c_str(), &st), 0);
        // Inodes are compared only between neighbours in the same folder; on a change of folder
        // the number may fall.
        if (folders.size() > 1 && folders[folders.size() - 2] == folders.back()) {
            EXPECT_GT(st.st_ino, previous);
        }
        previous = st.st_ino;
    }
    EXPECT_EQ(folders, (std::vector<std::string>{"x", "x", "x", "y"}));
}

// A check's direct reads end without waiting for the kernel to end their context: the next
// check of the process reads through the same ones, with its own results.
TEST(ContentCheck, ChecksOneAfterAnotherShareTheKernelsReadContexts)
{
    TempDir dir;
    const std::string bytes = Pattern(3 * 4096 + 5);
    const std::vector<ContentPair> pairs = {
        {dir.File("a/same", bytes), dir.File("b/same", bytes), bytes.size()},
        {dir.File("a/other", bytes), dir.File("b/other", Flipped(bytes, 4096)), bytes.size()},
    };
    ContentCheckSettings s;
    s.BlockSize = 4096;
    const auto check = [&] {
        std::vector<ContentResult> seen;
        TestContext t;
        CompareContents(pairs, t.context, s, [&](std::size_t, const ContentOutcome& o) { seen.push_back(o.Result); });
        return seen;
    };
    const std::vector<ContentResult> expected = {ContentResult::Equal, ContentResult::Differ};
    EXPECT_EQ(check(), expected); // the contexts are there after it
    SyscallLog log(dir / "strace.log", {"-e", "trace=io_setup,io_destroy,io_submit"});
    if (!log.why.empty())
        GTEST_SKIP() << log.why;
    EXPECT_EQ(check(), expected);
    EXPECT_EQ(check(), expected);
    const std::vector<std::string> lines = log.Stop();
    const auto calls = [&](const char* name) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(name) != std::string::npos; });
    };
    if (calls("io_submit(") == 0)
        GTEST_SKIP() << "no direct reads here";
    EXPECT_EQ(calls("io_setup("), 0);
    EXPECT_EQ(calls("io_destroy("), 0);
}

// Files are read by direct reads where the kernel and the file system take them; where a
// direct read is refused, when it is started or when it is waited for, the files are read
// through the cache instead, with the same results.
TEST(ContentCheck, RefusedDirectReadsFallBackToTheCache)
{
    TempDir dir;
    const std::string small = Pattern(3000);
    const std::string large = Pattern(5 * 4096 + 123);
    std::vector<ContentPair> pairs = {
        {dir.File("a/small", small), dir.File("b/small", small), small.size()},
        {dir.File("a/small2", small), dir.File("b/small2", Flipped(small, 2999)), small.size()},
        {dir.File("a/large", large), dir.File("b/large", large), large.size()},
        {dir.File("a/large2", large), dir.File("b/large2", Flipped(large, large.size() - 1)), large.size()},
    };
    const std::vector<ContentResult> expected = {ContentResult::Equal, ContentResult::Differ, ContentResult::Equal,
                                                 ContentResult::Differ};
    struct Case {
        const char* what;
        std::vector<std::string> strace;
        bool direct; // direct reads are asked for at all
    } cases[] = {
        {"direct reads", {"-e", "trace=io_submit"}, true},
        {"refused when started", {"-e", "trace=io_submit", "-e", "inject=io_submit:error=EINVAL"}, true},
        {"failing when waited for", {"-e", "trace=io_submit,io_getevents", "-e", "inject=io_getevents:error=EINVAL"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SyscallLog log(dir / "strace.log", c.strace);
        if (!log.why.empty())
            GTEST_SKIP() << log.why;
        ContentCheckSettings s;
        s.BlockSize = 4096;
        std::vector<ContentResult> seen;
        TestContext t;
        CompareContents(pairs, t.context, s,
                        [&](std::size_t, const ContentOutcome& o) { seen.push_back(o.Result); });
        const std::vector<std::string> lines = log.Stop();
        EXPECT_EQ(seen, expected);
        const bool submitted = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("io_submit(") != std::string::npos;
        });
        EXPECT_EQ(submitted, c.direct);
    }
}
