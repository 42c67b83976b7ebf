#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <stdexcept>
#include <ctime>
#include <string>
#include <vector>

#include "TempDir.h"
#include "WithoutAccessOverride.h"
#include "compare/DirDatColl.h"
#include "compare/EntryTexts.h"
#include "platform/Paths.h"
#include "compare/TddNode.h"
#include "platform/FileUtil.h"
#include "platform/Regex.h"
#include "settings/OptionClass.h"

namespace {

// 2021-03-05 14:07:59 in the zone below (13:07:59 UTC).
constexpr time_t kMarch5 = 1614949679;
const char* const kZone = "CET-1CEST,M3.5.0,M10.5.0/3";

std::vector<std::string> Names(const TddCollection& c)
{
    std::vector<std::string> out;
    for (int i = 0; i < c.Count(); ++i)
        out.push_back(c[i].ddDatName());
    return out;
}

const TddItem* Find(const TddCollection& c, const std::string& name)
{
    for (int i = 0; i < c.Count(); ++i)
        if (c[i].ddDatName() == name)
            return &c[i];
    return nullptr;
}

class FolderScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", kZone, 1);
        tzset();
        Options = &options;
        tree.Dir("a");
        tree.Dir("B");
        tree.Dir(".config");
        tree.Dir("leer");
        tree.File("x.txt", std::string(1234, 'x'), kMarch5);
        tree.File("Y.TXT", "", kMarch5 + 60);
        tree.File("mytxtnotes.doc", "n");
        tree.File(".profile", "p");
        tree.File("a/inner.txt", "i");
        tree.Dir("a/deep");
        SetMTime(tree / "a", kMarch5);
        ASSERT_EQ(mkfifo((tree / "pipe.txt").c_str(), 0600), 0);
    }
    void TearDown() override
    {
        Options = nullptr;
        unsetenv("TZ");
        tzset();
        std::setlocale(LC_ALL, "C");
    }

    TddCollection Scan(const std::string& path, const std::string& filter, bool hidden, const std::string& root = {})
    {
        Regex* previous = FilterExpr;
        FilterExprScope scope(filter);
        EXPECT_NE(FilterExpr, previous);
        options.SetaktLinks(root.empty() ? tree.path() : root);
        options.AllowHidden = hidden;
        TddCollection c;
        EXPECT_TRUE(ScanFolderInto(c, path, Side(true)));
        return c;
    }

    // A side's settings from the test's options, as the window takes them from its own; the
    // filter is FilterExpr.
    ScanSettings Side(bool left) const
    {
        ScanSettings s;
        s.Root = left ? options.aktLinks() : options.aktRechts();
        s.AllowHidden = options.AllowHidden;
        s.Filter = FilterExpr;
        return s;
    }
    void ScanPair(TddCollection& left, const std::string& leftPath, TddCollection& right, const std::string& rightPath)
    {
        ScanFolderPair(left, leftPath, Side(true), right, rightPath, Side(false));
    }

    TOptionClass options;
    TempDir tree;
};

} // namespace

TEST_F(FolderScan, FilterHiddenEntriesAndSpecialFiles)
{
    struct Case {
        const char* filter; bool hidden; std::vector<std::string> expected;
    };
    const Case cases[] = {
        {".*", false, {"a", "B", "leer", "mytxtnotes.doc", "x.txt", "Y.TXT"}},
        {".*", true, {".config", "a", "B", "leer", ".profile", "mytxtnotes.doc", "x.txt", "Y.TXT"}},
        {"\\.txt$", false, {"a", "B", "leer", "x.txt"}},  // case-sensitive; folders unfiltered
        {"txt", false, {"a", "B", "leer", "mytxtnotes.doc", "x.txt"}}, // a match anywhere suffices
        {"^x", false, {"a", "B", "leer", "x.txt"}},      // anchors refer to the name, not the path
        {"^\\.", true, {".config", "a", "B", "leer", ".profile"}},
        {"nomatch", false, {"a", "B", "leer"}},
    };
    for (const Case& c : cases) {
        TddCollection entries = Scan(tree.path(), c.filter, c.hidden);
        EXPECT_EQ(Names(entries), c.expected) << c.filter << (c.hidden ? " with hidden" : "");
    }
}

TEST_F(FolderScan, FieldsAndPathsAtTheTopAndBelow)
{
    TddCollection top = Scan(tree.path(), ".*", false);
    const TddItem* x = Find(top, "x.txt");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->ddItemTyp(), TDatei);
    EXPECT_EQ(x->ddImageIdx(), 2);
    EXPECT_EQ(x->ddGroesse(), 1234);
    EXPECT_EQ(x->ddSizeForm(), "1234"); // C locale: no separator
    EXPECT_EQ(x->ddDatum(), TDateTime(kMarch5 + 3600));
    EXPECT_EQ(x->ddDatForm(), "05.03.2021 14:07");
    EXPECT_EQ(x->ddAllPath(), tree / "x.txt");
    EXPECT_EQ(x->ddRelPath(), "");
    EXPECT_FALSE(x->ddChecked());
    EXPECT_EQ(x->ddFarbcode(), TGruen);
    const TddItem* y = Find(top, "Y.TXT");
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->ddSizeForm(), "0");
    EXPECT_EQ(y->ddDatForm(), "05.03.2021 14:08");
    const TddItem* a = Find(top, "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->ddItemTyp(), TVerzeichnis);
    EXPECT_EQ(a->ddImageIdx(), 0);
    EXPECT_EQ(a->ddGroesse(), 0);
    EXPECT_EQ(a->ddSizeForm(), "0");
    EXPECT_EQ(a->ddAllPath(), tree.path());
    EXPECT_EQ(a->ddDatForm(), "05.03.2021 14:07");

    // Root and folder in any form give the same paths: no trailing "/", none doubled.
    struct Case { std::string root; std::string path; std::string rel; };
    const std::string t = tree.path();
    const Case cases[] = {
        {t, t + "/a", "a/"},
        {t, t + "/a/", "a/"},
        {t + "/", t + "/a", "a/"},   // a root typed with a trailing "/"
        {t + "//", t + "/a//", "a/"},
        {"/", t + "/a", t.substr(1) + "/a/"}, // the file-system root itself
    };
    for (const Case& c : cases) {
        TddCollection level = Scan(c.path, ".*", false, c.root);
        ASSERT_EQ(Names(level), (std::vector<std::string>{"deep", "inner.txt"})) << c.root;
        EXPECT_EQ(level[0].ddAllPath(), t + "/a") << c.path;
        EXPECT_EQ(level[0].ddRelPath(), c.rel) << c.root;
        EXPECT_EQ(level[1].ddAllPath(), t + "/a/inner.txt") << c.path;
        EXPECT_EQ(level[1].ddRelPath(), c.rel) << c.root;
    }
    TddCollection top2 = Scan(t + "//", ".*", false, t + "/");
    EXPECT_EQ(Find(top2, "x.txt")->ddAllPath(), t + "/x.txt");
    EXPECT_EQ(Find(top2, "a")->ddAllPath(), t);
    EXPECT_EQ(Find(top2, "a")->ddRelPath(), "");
}

// A copy's half-written temporary file is never listed, hidden files shown or not; a folder
// or a name that only looks similar is.
TEST_F(FolderScan, OwnTemporaryFilesAreNeverListed)
{
    // A copy's own temporary name carries its mark; one that merely looks like it is the user's.
    const std::string own = OwnTemporaryName("a1B2");
    tree.File("tmp/" + own, std::string(100, 't'));
    tree.File("tmp/" + own + ".txt", "user");
    tree.File("tmp/" + own.substr(1), "user");
    tree.File("tmp/.kelvaron-abcdefgh.tmp", "user");
    tree.Dir("tmp/" + OwnTemporaryName("Fold"));
    ASSERT_EQ(symlink(own.c_str(), (tree / ("tmp/" + OwnTemporaryName("Link"))).c_str()), 0);
    EXPECT_EQ(Names(Scan(tree / "tmp", ".*", true)),
              (std::vector<std::string>{OwnTemporaryName("Fold"), own + ".txt", ".kelvaron-abcdefgh.tmp", own.substr(1)}));
    EXPECT_EQ(Names(Scan(tree / "tmp", ".*", false)), (std::vector<std::string>{own.substr(1)}));
}

// Reading a folder never writes: a copy's leftover and a file that only looks like one stay
// where they are on both sides of a pair, whether a copy still holds the leftover or not; the
// leftover is not listed, the look-alike is.
TEST_F(FolderScan, ReadingAFolderLeavesLeftoversAndLookAlikesAsTheyAre)
{
    const std::string leftover = OwnTemporaryName("a1B2");
    const auto exists = [](const std::string& path) { return access(path.c_str(), F_OK) == 0; };
    const std::vector<std::string> files = {tree.File("tmp/" + leftover, "half a file"),
                                            tree.File("tmp/.kelvaron-abcdefgh.tmp", "user"),
                                            tree.File("pair/L/" + leftover, "x"),
                                            tree.File("pair/L/.kelvaron-abcdefgh.tmp", "user"),
                                            tree.File("pair/R/" + OwnTemporaryName("RIGH"), "x")};
    EXPECT_EQ(Names(Scan(tree / "tmp", ".*", true)), std::vector<std::string>{".kelvaron-abcdefgh.tmp"});
    EXPECT_EQ(Names(Scan(tree / "tmp", ".*", false)), std::vector<std::string>{});

    // The pair scan that "suchen" and an opened folder run, with the right side on its helper.
    options.SetaktLinks(tree / "pair/L");
    options.SetaktRechts(tree / "pair/R");
    options.AllowHidden = true;
    FilterExprScope scope(".*");
    TddCollection l, r;
    ScanPair(l, tree / "pair/L", r, tree / "pair/R");
    EXPECT_EQ(Names(l), std::vector<std::string>{".kelvaron-abcdefgh.tmp"});
    EXPECT_EQ(Names(r), std::vector<std::string>{});
    for (const std::string& f : files)
        EXPECT_TRUE(exists(f)) << f;
}

TEST_F(FolderScan, ATreeRowGivesItsEntrysPathsAndTexts)
{
    // A row keeps no path or text of its own: it builds them from its level's folder and its
    // values, and must end where the scan ended, whatever form the root was typed in. A link
    // keeps its own path, as the file commands take it.
    ASSERT_EQ(symlink("inner.txt", (tree / "a/verweis").c_str()), 0);
    const std::string t = tree.path();
    struct Case { std::string root; std::string path; };
    const Case cases[] = {
        {t, t}, {t + "/", t + "/"}, {t + "//", t + "//"}, // the top level, scanned as typed
        {t, t + "/a/"}, {t + "//", t + "/a/"}, {"/", t + "/a/"},
    };
    for (const Case& c : cases) {
        TddCollection level = Scan(c.path, ".*", false, c.root);
        ASSERT_GT(level.Count(), 1) << c.path;
        const auto folder = TddFolder::Scanned(c.path, c.root);
        for (int i = 0; i < level.Count(); ++i) {
            const TddItem& e = level[i];
            TddNode row;
            row.Assign(e, folder);
            EXPECT_EQ(row.AllPath(), e.ddAllPath()) << c.path << " " << e.ddDatName();
            EXPECT_EQ(row.RelPath(), e.ddRelPath()) << c.path;
            EXPECT_EQ(row.DateText(), e.ddDatForm()) << e.ddDatName();
            EXPECT_EQ(row.SizeText(), e.ddItemTyp() == TDatei ? e.ddSizeForm() : "") << e.ddDatName();
            EXPECT_EQ(row.Name(), e.ddDatName());
            EXPECT_EQ(row.ndLink, e.ddIsLink());
            EXPECT_EQ(row.LinkTarget(), e.ddLinkTarget());
        }
    }
    // A placeholder has no path and shows nothing.
    TddItem placeholder;
    placeholder.SetddItemTyp(TDatei);
    placeholder.SetddFarbcode(TGrau);
    TddNode row;
    row.Assign(placeholder, TddFolder::Scanned(t, t));
    EXPECT_TRUE(row.IsPlaceholder());
    EXPECT_FALSE(row.IsCountedFile());
    EXPECT_EQ(row.AllPath() + row.OwnPath() + row.RelPath() + row.DateText() + row.SizeText(), "");
}

TEST_F(FolderScan, ScanningTheFileSystemRoot)
{
    TddCollection root = Scan("/", ".*", false, "/");
    const TddItem* tmp = Find(root, "tmp");
    ASSERT_NE(tmp, nullptr);
    EXPECT_EQ(tmp->ddAllPath(), "/");
    EXPECT_EQ(tmp->ddRelPath(), "");
}

TEST_F(FolderScan, EmptyAndMissingFoldersGiveNoEntriesUnreadableOnesAnError)
{
    EXPECT_EQ(Scan(tree / "leer", ".*", true).Count(), 0);
    EXPECT_EQ(Scan(tree / "gibtsnicht", ".*", true).Count(), 0);
    EXPECT_EQ(Scan("", ".*", true).Count(), 0);
    EXPECT_EQ(Scan(tree / "x.txt/", ".*", true).Count(), 0); // a file opened as a folder

    // Not readable at all, or listable but not searchable: neither may pass for empty.
    struct Case { const char* folder; mode_t mode; };
    for (const Case& c : {Case{"zu", 0}, Case{"nursicht", 0444}}) {
        tree.File(std::string(c.folder) + "/f.txt");
        chmod((tree / c.folder).c_str(), c.mode);
        FilterExprScope scope(".*");
        options.SetaktLinks(tree.path());
        TddCollection entries;
        std::string message;
        {
            WithoutAccessOverride asUser;
            try {
                ScanFolderInto(entries, tree / c.folder, Side(true));
            } catch (const std::exception& e) {
                message = e.what();
            }
        }
        chmod((tree / c.folder).c_str(), 0755);
        EXPECT_EQ(message, "Der Ordner kann nicht gelesen werden:\n" + (tree / c.folder) + ": " + std::strerror(EACCES));
        EXPECT_EQ(entries.Count(), 0) << c.folder;
    }
}

TEST_F(FolderScan, NamesThatAreNotUtf8)
{
    const std::string odd = "caf\xE9.txt"; // Latin-1, not UTF-8
    tree.File("odd/" + odd, "z");
    TddCollection c = Scan(tree / "odd", "\\.txt$", false);
    ASSERT_EQ(Names(c), (std::vector<std::string>{odd}));
    EXPECT_EQ(c[0].ddAllPath(), tree / ("odd/" + odd));
}

// A symbolic link is a file of its own, whatever it leads to, and is never followed.
TEST_F(FolderScan, LinksAreEntriesOfTheirOwn)
{
    struct Case { const char* name; const char* target; };
    const Case links[] = {
        {"datei.txt", "../x.txt"},    // to a file
        {"ordner", "../a"},           // to a folder: not a folder
        {"kaputt.txt", "gibtsnicht"}, // dangling
        {"kreis", "kreis"},           // a loop
        {"hoch", ".."},               // back up to its own folder
        {"rohr", "../pipe.txt"},      // to a special file
        {"weit", "/"},
    };
    tree.Dir("l");
    for (const Case& k : links) {
        ASSERT_EQ(symlink(k.target, (tree / "l/" + k.name).c_str()), 0);
        SetMTime(tree / "l/" + k.name, kMarch5);
    }
    ASSERT_EQ(symlink("x", (tree / "l/.versteckt").c_str()), 0);
    TddCollection c = Scan(tree / "l", ".*", false);
    ASSERT_EQ(Names(c), (std::vector<std::string>{"datei.txt", "hoch", "kaputt.txt", "kreis", "ordner", "rohr", "weit"}));
    for (const Case& k : links) {
        const TddItem* e = Find(c, k.name);
        ASSERT_NE(e, nullptr) << k.name;
        EXPECT_EQ(e->ddItemTyp(), TDatei) << k.name;
        EXPECT_TRUE(e->ddIsLink()) << k.name;
        EXPECT_EQ(e->ddLinkTarget(), k.target);
        EXPECT_EQ(e->ddGroesse(), static_cast<int64_t>(std::strlen(k.target))) << k.name;
        EXPECT_EQ(e->ddSizeForm(), std::string("\u2192 ") + k.target);
        EXPECT_EQ(e->ddDatForm(), "05.03.2021 14:07") << "the link's own time: " << k.name;
        EXPECT_EQ(e->ddAllPath(), tree / "l/" + k.name);
    }
    EXPECT_FALSE(Find(Scan(tree.path(), ".*", false), "x.txt")->ddIsLink());
    // The filter takes a link as it takes a file; the hidden switch too.
    EXPECT_EQ(Names(Scan(tree / "l", "\\.txt$", false)), (std::vector<std::string>{"datei.txt", "kaputt.txt"}));
    EXPECT_EQ(Names(Scan(tree / "l", "^\\.", true)), (std::vector<std::string>{".versteckt"}));

    // Below the root no link is read as a folder, even where a folder is opened by its path;
    // a root may be reached through a link.
    EXPECT_EQ(Scan(tree / "l/ordner", ".*", false).Count(), 0);
    EXPECT_EQ(Scan(tree / "l/ordner/", ".*", false).Count(), 0);
    EXPECT_EQ(Scan(tree / "l/ordner/deep", ".*", false).Count(), 0) << "nor at a level above";
    tree.File("a/deep/tief.txt");
    EXPECT_EQ(Names(Scan(tree / "a/deep", ".*", false)), std::vector<std::string>{"tief.txt"});
    TddCollection viaLink = Scan(tree / "l/ordner", ".*", false, tree / "l/ordner");
    EXPECT_EQ(Names(viaLink), (std::vector<std::string>{"deep", "inner.txt"}));
    EXPECT_EQ(viaLink[1].ddAllPath(), tree / "l/ordner/inner.txt");
}

TEST_F(FolderScan, GermanAndCLocaleTexts)
{
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/install-deps generates it)";
    TddCollection de = Scan(tree.path(), ".*", false);
    EXPECT_EQ(Find(de, "x.txt")->ddSizeForm(), "1.234");
    EXPECT_EQ(Find(de, "Y.TXT")->ddSizeForm(), "0");
    EXPECT_EQ(Find(de, "x.txt")->ddDatForm(), "05.03.2021 14:07");
    EXPECT_EQ(FormatSizeText(1234567), "1.234.567");
    EXPECT_EQ(FormatSizeText(123456), "123.456");
    EXPECT_EQ(FormatSizeText(9223372036854775807LL), "9.223.372.036.854.775.807");

    // Without a numeric separator the monetary one serves.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(FormatSizeText(1234567), "1.234.567");

    std::setlocale(LC_ALL, "C");
    TddCollection c = Scan(tree.path(), ".*", false);
    EXPECT_EQ(Find(c, "x.txt")->ddSizeForm(), "1234");
    EXPECT_EQ(Find(c, "x.txt")->ddDatForm(), "05.03.2021 14:07");
    EXPECT_EQ(FormatSizeText(1234567), "1234567");
}

TEST_F(FolderScan, LocalTimeAcrossZoneChanges)
{
    // Last Sunday of March 2021, 01:00 UTC: 02:00 CET becomes 03:00 CEST.
    const int64_t change = 1616893200;
    EXPECT_EQ(FormatDateText(LocalDateTime(change - 1)), "28.03.2021 01:59");
    EXPECT_EQ(FormatDateText(LocalDateTime(change)), "28.03.2021 03:00");
    // A zone whose change falls inside a quarter hour (02:07 standard time).
    setenv("TZ", "AAA-1BBB,M3.5.0/2:07,M10.5.0/3", 1);
    EXPECT_EQ(LocalDateTime(change + 419), change + 419 + 3600);
    EXPECT_EQ(LocalDateTime(change + 420), change + 420 + 7200);
    EXPECT_EQ(FormatDateText(LocalDateTime(change + 420)), "28.03.2021 03:07");
    // Before 1970 and far ahead.
    setenv("TZ", "UTC0", 1);
    EXPECT_EQ(FormatDateText(LocalDateTime(-86400)), "31.12.1969 00:00");
    EXPECT_EQ(FormatDateText(LocalDateTime(4102444800)), "01.01.2100 00:00");
}

TEST_F(FolderScan, BadFilterFailsOnlyAtTheFirstFile)
{
    for (const char* bad : {"[abc", "", "(?<"}) {
        // Sub-folders are never tested against the filter.
        tree.Dir("nurordner/x");
        EXPECT_EQ(Names(Scan(tree / "nurordner", bad, false)), std::vector<std::string>{"x"}) << bad;

        FilterExprScope scope(bad);
        options.SetaktLinks(tree.path());
        TddCollection c;
        try {
            ScanFolderInto(c, tree.path(), Side(true));
            ADD_FAILURE() << "no error for " << bad;
        } catch (const std::exception& e) {
            const std::string text = e.what();
            EXPECT_EQ(text.rfind("Fehler im Filterausdruck\n", 0), 0u) << text;
            EXPECT_GT(text.size(), std::string("Fehler im Filterausdruck\n").size() + 3);
        }
        // What was read before the failing file stays: folders only.
        for (int i = 0; i < c.Count(); ++i)
            EXPECT_EQ(c[i].ddItemTyp(), TVerzeichnis);
    }
}

TEST_F(FolderScan, TopLevelReadGivesTheErrorAndGoesOn)
{
    options.SetaktLinks(tree.path());
    options.SetaktRechts(tree / "nurordner");
    tree.Dir("nurordner/x");
    TddCollection left, right;
    right.Add(); // cleared by the read
    const std::string failed = ReadSideTopLevel(left, Side(true), "(");
    // A folder without files does not reveal the fault.
    EXPECT_EQ(ReadSideTopLevel(right, Side(false), "("), "");
    EXPECT_EQ(FilterExpr, nullptr);
    EXPECT_NE(failed.find("Fehler im Filterausdruck\n("), std::string::npos) << failed;
    EXPECT_EQ(Names(right), std::vector<std::string>{"x"});
    for (int i = 0; i < left.Count(); ++i)
        EXPECT_EQ(left[i].ddItemTyp(), TVerzeichnis);

    EXPECT_EQ(ReadSideTopLevel(left, Side(true), "\\.txt$"), "");
    EXPECT_EQ(ReadSideTopLevel(right, Side(false), "\\.txt$"), "");
    EXPECT_EQ(Names(left), (std::vector<std::string>{"a", "B", "leer", "nurordner", "x.txt"}));
    EXPECT_EQ(Names(right), std::vector<std::string>{"x"});
    EXPECT_EQ(right[0].ddRelPath(), "");
    EXPECT_EQ(right[0].ddAllPath(), tree / "nurordner");
}

TEST_F(FolderScan, TakeListedEntryAndMatchesFilter)
{
    struct Case { const char* name; int attr; bool hidden; bool expected; };
    const Case cases[] = {
        {".", faDirectory, true, false},
        {"..", faDirectory, true, false},
        {"pipe", faSysFile, true, false},
        {".profile", faHidden, false, false},
        {".profile", faHidden, true, true},
        {".config", faDirectory | faHidden, false, false},
        {"x.txt", 0, false, true},
        {"d", faDirectory, false, true},
    };
    TddCollection c;
    for (const Case& k : cases) {
        EXPECT_EQ(TakeListedEntry(k.name, k.attr, k.hidden), k.expected) << k.name;
    }
    FilterExprScope scope("\\.TXT$");
    EXPECT_TRUE(c.MatchesFilter("Y.TXT"));
    EXPECT_FALSE(c.MatchesFilter("y.txt"));
    EXPECT_FALSE(c.MatchesFilter("dir/Y.TXT.bak"));
}

// A name in Latin-1 is listed under a whole-name filter like any other.
TEST_F(FolderScan, NameThatIsNotUtf8PassesTheFilter)
{
    tree.Dir("latin1");
    tree.File("latin1/caf\xE9.txt", "l");
    tree.File("latin1/caf\xC3\xA9.txt", "u");
    for (const char* filter : {"^.*$", "^.+\\.txt$"})
        EXPECT_EQ(Names(Scan(tree / "latin1", filter, false)),
                  (std::vector<std::string>{"caf\xC3\xA9.txt", "caf\xE9.txt"})) << filter;
}

// A folder whose listing takes several reads: every entry once, in order.
TEST_F(FolderScan, LargeFolder)
{
    const int n = 3000;
    tree.Dir("viele");
    for (int i = 0; i < n; ++i)
        tree.File("viele/datei_mit_einem_recht_langen_namen_" + std::to_string(100000 + i) + ".txt");
    TddCollection c = Scan(tree / "viele", "\\.txt$", false);
    ASSERT_EQ(c.Count(), n);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(c[i].ddDatName(), "datei_mit_einem_recht_langen_namen_" + std::to_string(100000 + i) + ".txt");
}

TEST_F(FolderScan, PairScanGivesWhatTwoScansGiveAndReportsTheLeftErrorFirst)
{
    TempDir other;
    other.File("x.txt", "rechts", kMarch5 + 7200);
    other.File("nur-rechts.bin", "r");
    other.Dir("a");
    other.File(".hidden", "h");
    options.SetaktLinks(tree.path() + "/");
    options.SetaktRechts(other.path());
    options.AllowHidden = true;

    auto fields = [](const TddCollection& c) {
        std::vector<std::string> out;
        for (int i = 0; i < c.Count(); ++i)
            out.push_back(c[i].ddDatName() + "|" + c[i].ddAllPath() + "|" + c[i].ddRelPath() + "|" +
                          c[i].ddDatForm() + "|" + c[i].ddSizeForm());
        return out;
    };
    FilterExprScope scope("t");
    TddCollection left, right, leftAlone, rightAlone;
    ScanPair(left, tree / "a", right, other / "a");
    ScanFolderInto(leftAlone, tree / "a", Side(true));
    ScanFolderInto(rightAlone, other / "a", Side(false));
    EXPECT_EQ(fields(left), fields(leftAlone));
    EXPECT_EQ(fields(right), fields(rightAlone));

    // Repeated pairs on one helper thread, and an empty path leaving its side alone.
    for (int round = 0; round < 50; ++round) {
        left.Clear();
        right.Clear();
        ScanPair(left, tree.path(), right, round % 2 ? other.path() : std::string());
        EXPECT_EQ(left.Count(), 6) << round; // a, B, .config, leer, x.txt, mytxtnotes.doc
        EXPECT_EQ(right.Count(), round % 2 ? 3 : 0) << round;
    }

    // A bad expression fails on the side whose file meets it first; with files on both
    // sides the left side's error is the one raised, and neither side hangs.
    FilterExprScope bad("[abc");
    tree.Dir("nurordner/x");
    for (const auto& [leftPath, rightPath] : {std::pair{tree.path(), other.path()},
                                              std::pair{tree / "nurordner", other.path()}}) {
        left.Clear();
        right.Clear();
        try {
            ScanPair(left, leftPath, right, rightPath);
            ADD_FAILURE() << "no error for " << leftPath;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Fehler im Filterausdruck\n[abc", 0), 0u) << e.what();
        }
    }
}

// The pair scan keeps each side's reader from pair to pair: a changed root, hidden switch,
// filter or separators of a side reach the next pair read, which gives what a scan of each
// side with the new settings gives.
TEST_F(FolderScan, PairScanReadsWithTheSettingsOfTheMoment)
{
    TempDir other;
    for (const TempDir* side : {&tree, &other}) {
        side->File("p/n.txt", std::string(1234, 'n'));
        side->File("p/n.doc", "d");
        side->File("p/.h.txt", "h");
    }
    const auto fields = [](const TddCollection& c) {
        std::vector<std::string> out;
        for (int i = 0; i < c.Count(); ++i)
            out.push_back(c[i].ddDatName() + "|" + c[i].ddAllPath() + "|" + c[i].ddRelPath() + "|" +
                          c[i].ddSizeForm());
        return out;
    };
    LocaleSeparators dot{":", "."}, none{":", ""};
    struct Side {
        std::string root, filter = ".*";
        bool hidden = false;
        const LocaleSeparators* separators;
    } left{tree.path(), ".*", false, &dot}, right{other.path(), ".*", false, &dot};
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"first", [] {}},
        {"filter", [&] { left.filter = right.filter = "\\.txt$"; }},
        {"hidden", [&] { left.hidden = right.hidden = true; }},
        {"separators", [&] { left.separators = right.separators = &none; }},
        {"root", [&] { left.root = tree / "p"; right.root = other / "p"; }},
        {"right filter only", [&] { right.filter = "doc"; }},
        {"left root only", [&] { left.root = tree.path(); }},
    };
    std::vector<std::string> before[2];
    for (const Step& step : steps) {
        step.change();
        Regex leftFilter(left.filter), rightFilter(right.filter);
        ScanSettings l{left.root, &leftFilter, left.hidden, left.separators};
        ScanSettings r{right.root, &rightFilter, right.hidden, right.separators};
        TddCollection leftPair, rightPair, leftAlone, rightAlone;
        ScanFolderPair(leftPair, tree / "p", l, rightPair, other / "p", r);
        ScanFolderInto(leftAlone, tree / "p", l);
        ScanFolderInto(rightAlone, other / "p", r);
        EXPECT_EQ(fields(leftPair), fields(leftAlone)) << step.what;
        EXPECT_EQ(fields(rightPair), fields(rightAlone)) << step.what;
        // Every step shows on at least one side.
        EXPECT_TRUE(fields(leftAlone) != before[0] || fields(rightAlone) != before[1]) << step.what;
        before[0] = fields(leftAlone);
        before[1] = fields(rightAlone);
    }
}

// A pair of which one side cannot be read keeps the other side; what else fails is raised.
TEST(KeepReadableSide, KeepsTheSideThatWasRead)
{
    const std::string heading = "Der Ordner kann nicht gelesen werden:";
    auto unreadable = [&](const std::string& path) {
        return std::make_exception_ptr(FolderUnreadableError(heading + "\n" + path + ": Permission denied"));
    };
    const std::exception_ptr badFilter = std::make_exception_ptr(std::runtime_error("Fehler im Filterausdruck\n("));
    struct Case {
        const char* what;
        std::exception_ptr left, right;
        bool rightRead = true;
        std::string result;   // returned, or raised where raised is set
        bool raised = false;
        int leftCount = 1, rightCount = 1;
    };
    const Case cases[] = {
        {"both read", nullptr, nullptr, true, "", false, 1, 1},
        {"left unreadable", unreadable("/L/u"), nullptr, true, heading + "\n/L/u: Permission denied", false, 0, 1},
        {"right unreadable", nullptr, unreadable("/R/u"), true, heading + "\n/R/u: Permission denied", false, 1, 0},
        {"both unreadable", unreadable("/L/u"), unreadable("/R/u"), true,
         heading + "\n/L/u: Permission denied\n/R/u: Permission denied", true},
        {"the other side a placeholder's", unreadable("/L/u"), nullptr, false, heading + "\n/L/u: Permission denied", true},
        {"a bad filter beside a side read", nullptr, badFilter, true, "Fehler im Filterausdruck\n(", true},
    };
    for (const Case& c : cases) {
        TddCollection left, right;
        left.Add().SetddDatName("l");
        right.Add().SetddDatName("r");
        std::string leftPath = "/L/u", rightPath = c.rightRead ? "/R/u" : "";
        if (!c.rightRead)
            right.Clear();
        std::string result;
        bool raised = false;
        try {
            result = KeepReadableSide(PairScanErrors{c.left, c.right}, left, leftPath, right, rightPath);
        } catch (const std::exception& e) {
            result = e.what();
            raised = true;
        }
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(raised, c.raised) << c.what;
        if (!c.raised) {
            EXPECT_EQ(left.Count(), c.leftCount) << c.what;
            EXPECT_EQ(right.Count(), c.rightCount) << c.what;
            EXPECT_EQ(leftPath.empty(), c.leftCount == 0) << c.what;
            EXPECT_EQ(rightPath.empty(), c.rightCount == 0) << c.what;
        }
    }
}
