// The check before a copy: room on each target file system, and the files FAT and exFAT
// cannot take, on small file systems mounted for the test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "ScratchMount.h"
#include "TempDir.h"
#include "fileops/CopyCheck.h"

namespace {

// While set, the next allocation of any thread but this one fails (once): the helper thread's
// memory running out.
std::atomic<bool> failElsewhere{false};
std::thread::id armedBy;

} // namespace

void* operator new(std::size_t size)
{
    if (failElsewhere.load(std::memory_order_acquire) && std::this_thread::get_id() != armedBy &&
        failElsewhere.exchange(false))
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr std::uint64_t kPage = 4096;

// A source file of `size` bytes, its blocks allocated up to 64 MiB (a file with holes needs
// only its data's room); larger ones are all hole, for the limits that count their length.
std::string Source(const TempDir& dir, const std::string& rel, off_t size)
{
    const std::string path = dir.File("src/" + rel);
    EXPECT_EQ(truncate(path.c_str(), size), 0) << path;
    if (size > 0 && size <= (off_t(64) << 20)) {
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        EXPECT_EQ(posix_fallocate(fd, 0, size), 0) << path;
        close(fd);
    }
    return path;
}

std::vector<std::size_t> RefusedIndexes(const CopyCheckResult& check, RefusedFile::Cause why)
{
    std::vector<std::size_t> out;
    for (const RefusedFile& r : check.Refused)
        if (r.Why == why)
            out.push_back(r.Index);
    return out;
}

class CopyCheckTest : public ::testing::Test {
protected:
    // The mount is declared after the folder, so it goes before the folder is removed.
    TempDir dir_;
};

} // namespace

TEST(FatNames, WhatFatAndExfatCannotStore)
{
    const struct {
        std::string name;
        bool storable;
    } cases[] = {
        {"Bericht 2026.txt", true}, {"ümlaut ß €.txt", true}, {".hidden", true}, {"a.b.c", true},
        {"a:b", false}, {"a*b", false}, {"a?b", false}, {"a\"b", false}, {"a<b", false},
        {"a>b", false}, {"a|b", false}, {"a\\b", false}, {"a\tb", false}, {"a\nb", false},
        {std::string("a\x1f" "b"), false}, {"trailing.", false}, {"trailing ", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FatCanStoreName(c.name), c.storable) << '"' << c.name << '"';
}

TEST_F(CopyCheckTest, NeedAndFreeRoomPerTargetFileSystem)
{
    // A blank in the mount point: the mount table writes it escaped.
    ScratchMount stick(ScratchMount::Tmpfs, dir_ / "mein stick", 1024);
    if (!stick.Mounted())
        GTEST_SKIP() << stick.Error();
    const std::string s600 = Source(dir_, "a600", 600 * 1024); // 150 pages
    const std::string s1 = Source(dir_, "one", 1);
    const std::string s700 = Source(dir_, "b700", 700 * 1024);
    const std::string s100 = Source(dir_, "c100", 100 * 1024);

    // One new file fits; a file to the test's own folder is another file system.
    CopyCheckResult check = CheckCopyLists({s600, s1}, {stick.Point() + "/a", dir_ / "elsewhere/one"});
    ASSERT_EQ(check.Targets.size(), 2u);
    EXPECT_EQ(check.Targets[0].Medium, stick.Point());
    EXPECT_EQ(check.Targets[0].Needed, 150 * kPage);
    EXPECT_EQ(check.Targets[0].Free, 1024u * 1024u);
    EXPECT_TRUE(check.SpaceFits());
    EXPECT_TRUE(check.Refused.empty());

    // Two new files in two new folders: each folder a block, each file rounded up.
    check = CheckCopyLists({s600, s600, s1}, {stick.Point() + "/x/y/a", stick.Point() + "/x/y/b",
                                              stick.Point() + "/x/c"});
    ASSERT_EQ(check.Targets.size(), 1u);
    EXPECT_EQ(check.Targets[0].Needed, (2 + 150 + 150 + 1) * kPage);
    EXPECT_FALSE(check.SpaceFits());
    EXPECT_EQ(ShortSpaceText(check),
              "Nicht genug freier Speicherplatz auf\n" + stick.Point() + "\nBenötigt: 2 MB, frei: 1 MB");

    // A replaced file is written in full beside the old one first: a little growth can
    // still need more than is free, and a shrinking file needs its own size for a moment.
    dir_.File("mein stick/old", std::string(600 * 1024, 'o'));
    const std::uint64_t freeNow = 1024 * 1024 - 150 * kPage;
    check = CheckCopyLists({s700}, {stick.Point() + "/old"});
    ASSERT_EQ(check.Targets.size(), 1u);
    EXPECT_EQ(check.Targets[0].Free, freeNow);
    EXPECT_EQ(check.Targets[0].Needed, 175 * kPage);
    EXPECT_FALSE(check.SpaceFits());
    // Shrinking first makes room for the new file after it: the need is the moment the
    // smaller file stands beside the old one.
    check = CheckCopyLists({s100, s600}, {stick.Point() + "/old", stick.Point() + "/new"});
    EXPECT_EQ(check.Targets[0].Needed, 25 * kPage);
    EXPECT_TRUE(check.SpaceFits());
    // Where the old file is kept as a version it frees nothing: the need is both new files.
    check = CheckCopyLists({s100, s600}, {stick.Point() + "/old", stick.Point() + "/new"}, {}, true);
    EXPECT_EQ(check.Targets[0].Needed, (25 + 150) * kPage);
    EXPECT_FALSE(check.SpaceFits());
}

TEST_F(CopyCheckTest, ALongListIsLookedAtEntryByEntryInOrder)
{
    // Longer than the part looked at in one go, half of which is looked at on a helper thread.
    const auto size = [](int i) -> std::uint64_t { return i == 2500 ? 0 : i % 5 * 3000 + 1; };
    std::vector<std::string> sources, targets;
    for (int i = 0; i < 3000; ++i) {
        sources.push_back(Source(dir_, "f" + std::to_string(i), off_t(size(i) ? size(i) : 1)));
        targets.push_back(dir_ / ("dst/f" + std::to_string(i)));
    }
    ASSERT_EQ(unlink(sources[2500].c_str()), 0); // gone: passed over
    dir_.Dir("dst");
    const CopyCheckResult one = CheckCopyLists({sources[0]}, {targets[0]});
    ASSERT_EQ(one.Targets.size(), 1u);
    const std::uint64_t block = one.Targets[0].Needed; // of one byte

    const CopyCheckResult check = CheckCopyLists(sources, targets);
    std::vector<std::uint64_t> sizes;
    std::uint64_t need = 0;
    for (int i = 0; i < 3000; ++i) {
        sizes.push_back(size(i));
        need += (size(i) + block - 1) / block * block;
    }
    EXPECT_EQ(check.Sizes, sizes);
    ASSERT_EQ(check.Targets.size(), 1u);
    EXPECT_EQ(check.Targets[0].Needed, need);
}

// Half a part that the helper thread could not look at must not be judged on what it held
// before: its failure ends the check.
TEST_F(CopyCheckTest, TheHelperThreadsFailureEndsTheCheck)
{
    std::vector<std::string> sources, targets;
    for (int i = 0; i < 600; ++i) {
        sources.push_back(Source(dir_, "f" + std::to_string(i), 1));
        targets.push_back(dir_ / ("dst/f" + std::to_string(i)));
    }
    dir_.Dir("dst");
    armedBy = std::this_thread::get_id();
    failElsewhere = true;
    EXPECT_THROW(CheckCopyLists(sources, targets), std::bad_alloc);
    EXPECT_FALSE(failElsewhere) << "the helper thread allocated nothing";
    failElsewhere = false;
}

TEST_F(CopyCheckTest, ExfatThroughFuseRefusesNamesItCannotStore)
{
    ScratchMount stick(ScratchMount::Exfat, dir_ / "stick", 8 * 1024);
    if (!stick.Mounted())
        GTEST_SKIP() << stick.Error();
    const std::string& p = stick.Point();
    const std::vector<std::string> sources = {
        Source(dir_, "ok.txt", 10), Source(dir_, "a:b.txt", 10), Source(dir_, "punkt.", 10),
        Source(dir_, "frage?/x.txt", 10), Source(dir_, "gross", 5'000'000'000LL)};
    std::vector<std::string> targets = {p + "/ok.txt", p + "/a:b.txt", p + "/punkt.", p + "/frage?/x.txt",
                                        p + "/gross"};

    const CopyCheckResult check = CheckCopyLists(sources, targets);
    EXPECT_EQ(RefusedIndexes(check, RefusedFile::BadName), (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_TRUE(RefusedIndexes(check, RefusedFile::TooLarge).empty()); // exFAT has no 4 GB limit
    ASSERT_EQ(check.Targets.size(), 1u);
    EXPECT_EQ(check.Targets[0].Medium, p);
    EXPECT_FALSE(check.SpaceFits()); // the large file is counted, the refused ones are not
    EXPECT_EQ(RefusedFilesText(check, sources, dir_ / "src"),
              "Diese Dateien kann das Ziel nicht aufnehmen:\na:b.txt (Name nicht erlaubt)\n"
              "punkt. (Name nicht erlaubt)\nfrage?/x.txt (Name nicht erlaubt)");

    EXPECT_EQ(check.Sizes, (std::vector<std::uint64_t>{10, 10, 10, 10, 5'000'000'000ULL}));

    std::vector<std::string> kept = sources;
    std::vector<std::uint64_t> sizes = check.Sizes;
    DropRefused(check, kept, targets);
    DropRefusedEntries(check, sizes);
    EXPECT_EQ(kept, (std::vector<std::string>{sources[0], sources[4]}));
    EXPECT_EQ(targets, (std::vector<std::string>{p + "/ok.txt", p + "/gross"}));
    EXPECT_EQ(sizes, (std::vector<std::uint64_t>{10, 5'000'000'000ULL}));
}

TEST_F(CopyCheckTest, FatRefusesFilesFromFourGibibytesOn)
{
    ScratchMount stick(ScratchMount::Fat, dir_ / "stick", 16 * 1024);
    if (!stick.Mounted())
        GTEST_SKIP() << stick.Error();
    const std::string& p = stick.Point();
    const std::vector<std::string> sources = {Source(dir_, "limit", 4294967295LL), Source(dir_, "over", 4294967296LL),
                                              Source(dir_, "a|b", 1)};
    const CopyCheckResult check =
        CheckCopyLists(sources, {p + "/limit", p + "/over", p + "/a|b"});
    EXPECT_EQ(RefusedIndexes(check, RefusedFile::TooLarge), std::vector<std::size_t>{1});
    EXPECT_EQ(RefusedIndexes(check, RefusedFile::BadName), std::vector<std::size_t>{2});
    ASSERT_EQ(check.Targets.size(), 1u);
    EXPECT_GE(check.Targets[0].Needed, 4294967295ull);
    EXPECT_EQ(RefusedFilesText(check, sources, dir_ / "src/"),
              "Diese Dateien kann das Ziel nicht aufnehmen:\nover (größer als 4 GB)\na|b (Name nicht erlaubt)");
}

TEST(CopyCheckTexts, ListsTheFirstTenRefusedFilesAndFiguresInTheLocalesForm)
{
    CopyCheckResult check;
    std::vector<std::string> sources;
    for (std::size_t i = 0; i < 1012; ++i) {
        sources.push_back("/q/f" + std::to_string(i));
        check.Refused.push_back({i, RefusedFile::BadName});
    }
    // A path outside the root stands in full.
    sources[1] = "/woanders/g1";
    const std::string text = RefusedFilesText(check, sources, "/q");
    EXPECT_EQ(text.rfind("Diese Dateien kann das Ziel nicht aufnehmen:\nf0 (Name nicht erlaubt)\n"
                         "/woanders/g1 (Name nicht erlaubt)\nf2 ", 0), 0u) << text;
    EXPECT_NE(text.find("\nf9 (Name nicht erlaubt)\n… und 1002 weitere"), std::string::npos) << text;
    EXPECT_EQ(text.find("f10 "), std::string::npos);

    const struct {
        std::uint64_t bytes;
        bool down;
        const char* c;
        const char* german;
    } cases[] = {
        {0, false, "0 MB", "0 MB"},
        {1, false, "1 MB", "1 MB"},
        {1'999'999, true, "1 MB", "1 MB"},
        {548'000'001, false, "549 MB", "549 MB"},
        {999'999'999, false, "1.0 GB", "1,0 GB"},
        {1'500'000'001, false, "1.6 GB", "1,6 GB"},
        {1'599'999'999, true, "1.5 GB", "1,5 GB"},
        {1'234'000'000'000, false, "1234.0 GB", "1.234,0 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MegabyteText(c.bytes, c.down), c.c) << c.bytes;
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    for (const auto& c : cases)
        EXPECT_EQ(MegabyteText(c.bytes, c.down), c.german) << c.bytes;
    EXPECT_NE(RefusedFilesText(check, sources, "/q").find("… und 1.002 weitere"), std::string::npos);
    std::setlocale(LC_NUMERIC, "C");
}

// Links and names that are not UTF-8 onto exFAT; the same list onto a medium that stores
// both passes. A link on the target is looked at as a link, not as the file behind it.
TEST_F(CopyCheckTest, ExfatRefusesLinksAndNamesThatAreNotUtf8)
{
    ScratchMount stick(ScratchMount::Exfat, dir_ / "stick", 16 * 1024);
    if (!stick.Mounted())
        GTEST_SKIP() << stick.Error();
    const std::vector<std::string> sources = {Source(dir_, "ok.txt", 10), dir_ / "src/link",
                                              Source(dir_, "z\xfc.txt", 10), Source(dir_, "sub\xc4/x", 10)};
    ASSERT_EQ(symlink("ok.txt", sources[1].c_str()), 0);
    for (const std::string& root : {stick.Point(), dir_.Dir("plain")}) {
        SCOPED_TRACE(root);
        std::vector<std::string> targets;
        for (const std::string& s : sources)
            targets.push_back(root + "/" + s.substr(dir_.path().size() + 5));
        const CopyCheckResult check = CheckCopyLists(sources, targets, root);
        if (root == stick.Point()) {
            EXPECT_EQ(RefusedIndexes(check, RefusedFile::Link), std::vector<std::size_t>{1});
            EXPECT_EQ(RefusedIndexes(check, RefusedFile::BadName), (std::vector<std::size_t>{2, 3}));
            EXPECT_NE(RefusedFilesText(check, sources, dir_ / "src").find("link (symbolische Verknüpfung)"),
                      std::string::npos);
        } else {
            EXPECT_TRUE(check.Refused.empty());
        }
    }

    // A link on the target in place of a replaced file: the need is a whole new file, and
    // the file it points to (4 MB) frees nothing.
    const std::string big = Source(dir_, "big", 4'000'000);
    const std::string newer = Source(dir_, "newer", 100'000);
    ASSERT_EQ(symlink(big.c_str(), (dir_ / "plain/onlink").c_str()), 0);
    const CopyCheckResult check = CheckCopyLists({newer}, {dir_ / "plain/onlink"}, dir_ / "plain");
    ASSERT_EQ(check.Targets.size(), 1u);
    EXPECT_GE(check.Targets[0].Needed, 100'000u);
}
