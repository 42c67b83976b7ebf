#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "SyscallLog.h"
#include "TempDir.h"
#include "WithoutAccessOverride.h"
#include "compare/DirDatColl.h"
#include "compare/SideReader.h"
#include "platform/Paths.h"
#include "platform/Regex.h"

namespace {

using Strings = std::vector<std::string>;

Strings Names(const TddCollection& c)
{
    Strings out;
    for (int i = 0; i < c.Count(); ++i)
        out.push_back(c[i].ddDatName());
    return out;
}

ScanSettings SettingsOf(const std::string& root)
{
    ScanSettings s;
    s.Root = root;
    s.AllowHidden = true;
    return s;
}

// What one scan of the folder gives: the entries the reader must hand over.
Strings ScannedNames(const std::string& folder, const std::string& root)
{
    Regex filter(".*");
    ScanSettings s = SettingsOf(root);
    s.Filter = &filter;
    TddCollection c;
    ScanFolderInto(c, folder, s);
    return Names(c);
}

// The folders below root (root first) in the order a comparison goes down one side: depth
// first, each level's folders in their sorted order.
void WalkOrder(const std::string& folder, const std::string& root, Strings& out)
{
    out.push_back(folder);
    Regex filter(".*");
    ScanSettings s = SettingsOf(root);
    s.Filter = &filter;
    TddCollection c;
    ScanFolderInto(c, folder, s);
    for (int i = 0; i < c.Count(); ++i)
        if (c[i].ddItemTyp() == TVerzeichnis)
            WalkOrder(EntryPath(c[i].ddAllPath(), c[i].ddDatName()), root, out);
}

void WaitUntilReady(const TSideReader& reader, const std::string& path)
{
    for (int i = 0; i < 500 && !reader.Ready(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(reader.Ready(path)) << path;
}

class SideReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_.File("side/a/b/x.txt", "x");
        dir_.Dir("side/a/C");
        dir_.File("side/a/c/y.txt", "y"); // names that differ only in case
        dir_.File("side/a/f.txt", "f");
        dir_.Dir("side/d");
        dir_.File("side/e/deep/deeper/z.txt", "z");
        dir_.File("outside/secret.txt", "s");
        std::filesystem::create_directory_symlink(dir_ / "outside", dir_ / "side/e/link");
        root_ = dir_ / "side";
    }

    TempDir dir_;
    std::string root_;
};

// However the folders are taken (in the walk's order, or against it so that the reader must
// read what it is waiting for first), and however little the reader may hold, every folder
// comes with the entries a scan of it gives, and a link is listed, never walked into.
TEST_F(SideReaderTest, EveryFolderComesAsTheScanReadsIt)
{
    Strings order;
    WalkOrder(root_, root_, order);
    ASSERT_EQ(order, (Strings{root_, root_ + "/a", root_ + "/a/b", root_ + "/a/C", root_ + "/a/c", root_ + "/d",
                              root_ + "/e", root_ + "/e/deep", root_ + "/e/deep/deeper"}));
    std::map<std::string, Strings> expected;
    for (const std::string& f : order)
        expected[f] = ScannedNames(f, root_);

    struct Case {
        const char* what;
        bool reversed;
        std::size_t held;
        TSideReader::ReadOn where = TSideReader::ReadOn::OwnThread;
    };
    constexpr auto caller = TSideReader::ReadOn::Caller;
    for (const Case& c : {Case{"walk order", false, TSideReader::kHeldEntries}, Case{"walk order, held 1", false, 1},
                          Case{"reversed", true, TSideReader::kHeldEntries}, Case{"reversed, held 1", true, 1},
                          Case{"on the caller", false, TSideReader::kHeldEntries, caller},
                          Case{"on the caller, reversed", true, TSideReader::kHeldEntries, caller}}) {
        TSideReader reader(SettingsOf(root_), ".*", true, c.held, c.where);
        reader.Ask(root_);
        Strings takes = order;
        if (c.reversed)
            std::reverse(takes.begin(), takes.end());
        for (const std::string& f : takes) {
            TSideReader::Level level = reader.Take(f);
            EXPECT_FALSE(level.Error) << c.what << ": " << f;
            EXPECT_EQ(Names(level.Entries), expected[f]) << c.what << ": " << f;
            if (!c.reversed) { // against the walk, the walk may come to a folder taken before
                EXPECT_FALSE(reader.Ready(f)) << c.what << ": taken, no longer held: " << f;
            }
        }
    }
}

// A walk in the comparison's order opens each folder once, and never what a link leads to.
TEST_F(SideReaderTest, AWalkReadsEachFolderOnce)
{
    Strings order;
    WalkOrder(root_, root_, order);
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::map<int, std::string> folders;
    for (const std::string& f : order)
        folders[inotify_add_watch(fd, f.c_str(), IN_OPEN)] = f;
    folders[inotify_add_watch(fd, (dir_ / "outside").c_str(), IN_OPEN)] = dir_ / "outside";
    {
        TSideReader reader(SettingsOf(root_), ".*", true);
        reader.Ask(root_);
        for (const std::string& f : order)
            reader.Take(f);
    }
    std::map<std::string, int> opens;
    alignas(inotify_event) char buf[1 << 16];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
        for (char* p = buf; p < buf + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len) {
            const auto* ev = reinterpret_cast<const inotify_event*>(p);
            if ((ev->mask & IN_OPEN) && (ev->mask & IN_ISDIR) && ev->len == 0)
                ++opens[folders[ev->wd]];
        }
    close(fd);
    for (const std::string& f : order)
        EXPECT_EQ(opens[f], 1) << f;
    EXPECT_EQ(opens[dir_ / "outside"], 0);
}

// Whether the walk runs on a thread of its own or on the caller's, or each folder is asked for
// by its path, each folder is opened once (a handle for lookups counts too), and nothing a
// link leads to.
TEST_F(SideReaderTest, EachFolderIsOpenedOnce)
{
    Strings order;
    WalkOrder(root_, root_, order);
    const std::regex opened(R"(open(at2?\(|at2? resumed>).*= [0-9]+<(.*)>$)");
    struct Case {
        const char* what;
        bool walk;
        TSideReader::ReadOn where;
    };
    for (const Case& c : {Case{"walk, own thread", true, TSideReader::ReadOn::OwnThread},
                          Case{"walk, on the caller", true, TSideReader::ReadOn::Caller},
                          Case{"by path, own thread", false, TSideReader::ReadOn::OwnThread},
                          Case{"by path, on the caller", false, TSideReader::ReadOn::Caller}}) {
        const TSideReader::ReadOn where = c.where;
        const char* what = c.what;
        std::map<std::string, int> opens;
        {
            SyscallLog log(dir_ / "strace.log", {"-e", "trace=open,openat,openat2"});
            if (!log.why.empty())
                GTEST_SKIP() << log.why;
            {
                TSideReader reader(SettingsOf(root_), ".*", c.walk, TSideReader::kHeldEntries, where);
                reader.Ask(root_);
                for (const std::string& f : order)
                    reader.Take(f);
            }
            for (const std::string& line : log.Stop())
                if (std::smatch m; std::regex_search(line, m, opened))
                    ++opens[m[2]];
        }
        for (const std::string& f : order)
            EXPECT_EQ(opens[std::filesystem::canonical(f)], 1) << what << ": " << f;
        EXPECT_EQ(opens[std::filesystem::canonical(dir_ / "outside")], 0) << what;
    }
}

// A folder listed as a folder and replaced by a link before the reader comes to it is not read
// through the link: it has no entries, as for a scan below the root.
TEST_F(SideReaderTest, AFolderReplacedByALinkSinceItWasListedIsNotFollowed)
{
    {
        TSideReader reader(SettingsOf(root_), ".*", true, 1); // holds the root's level, then waits
        reader.Ask(root_);
        WaitUntilReady(reader, root_);
        std::filesystem::rename(root_ + "/e", dir_ / "e-moved");
        std::filesystem::create_directory_symlink(dir_ / "outside", root_ + "/e");
        EXPECT_EQ(Names(reader.Take(root_).Entries), (Strings{"a", "d", "e"}));
        const TSideReader::Level e = reader.Take(root_ + "/e");
        EXPECT_FALSE(e.Error);
        EXPECT_EQ(Names(e.Entries), Strings{});
    }
    // Read on the caller's thread, the folder is opened in the one it was listed in, as well
    // without following the link.
    TSideReader reader(SettingsOf(root_), ".*", true, TSideReader::kHeldEntries, TSideReader::ReadOn::Caller);
    EXPECT_EQ(Names(reader.Take(root_).Entries), (Strings{"a", "d", "e"}));
    std::filesystem::rename(root_ + "/a", dir_ / "a-moved");
    std::filesystem::create_directory_symlink(dir_ / "outside", root_ + "/a");
    const TSideReader::Level a = reader.Take(root_ + "/a");
    EXPECT_FALSE(a.Error);
    EXPECT_EQ(Names(a.Entries), Strings{});
}

// A folder that cannot be read comes with its failure, naming it; the walk goes on beside it,
// and what was skipped is read anew when it is wanted after all.
TEST_F(SideReaderTest, AFolderThatCannotBeReadComesWithItsFailure)
{
    ASSERT_EQ(chmod((root_ + "/a/b").c_str(), 0), 0);
    {
        WithoutAccessOverride asUser; // the reader's thread is made here and keeps it
        TSideReader reader(SettingsOf(root_), ".*", true);
        reader.Ask(root_);
        reader.Take(root_);
        reader.Take(root_ + "/a");
        const TSideReader::Level b = reader.Take(root_ + "/a/b");
        ASSERT_TRUE(b.Error);
        try {
            std::rethrow_exception(b.Error);
        } catch (const FolderUnreadableError& e) {
            EXPECT_NE(std::string(e.what()).find(root_ + "/a/b: "), std::string::npos) << e.what();
        }
        EXPECT_EQ(Names(reader.Take(root_ + "/a/c").Entries), Strings{"y.txt"});
        reader.Skip(root_ + "/e");
        EXPECT_FALSE(reader.Ready(root_ + "/e/deep"));
        EXPECT_EQ(Names(reader.Take(root_ + "/e/deep").Entries), Strings{"deeper"});
    }
    chmod((root_ + "/a/b").c_str(), 0755);
}

} // namespace
