/*
 * Checks the order, storage and settings of TddCollection, and the value handling of TddItem,
 * without touching the file system. Most tests fill a collection through AddEntry, sort or change
 * it, and read the order back through Names or by index. CompareEntries is pinned down first by a
 * table of pairs, then serves as the yardstick for sorting randomly built names. The collections
 * are local to their tests, so no test depends on another having run.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "compare/DirDatColl.h"

namespace {

// Sets only kind and name, so the other fields keep their creation values. The returned reference
// points at the entry inside the collection, and callers may hold it while adding more.
TddItem& AddEntry(TddCollection& c, TddItemTyp kind, const std::string& name)
{
    TddItem& item = c.Add();
    item.SetddItemTyp(kind);
    item.SetddDatName(name);
    return item;
}

// Copies the names in index order, so one comparison checks both the order and the number of
// entries.
std::vector<std::string> Names(const TddCollection& c)
{
    std::vector<std::string> out;
    for (int i = 0; i < c.Count(); ++i)
        out.push_back(c[i].ddDatName());
    return out;
}

// A sort rule other than the usual one: CompareEntries the other way round.
int ReverseEntries(const TddItem& Item1, const TddItem& Item2)
{
    // Swapping the arguments turns -1 into 1 and leaves 0 alone, so this is as consistent an order
    // as the one it reverses.
    return CompareEntries(Item2, Item1);
}

} // namespace

TEST(CompareEntries, KindFirstThenAsciiLowerCasedBytes)
{
    struct Case {
        TddItemTyp k1; const char* n1; TddItemTyp k2; const char* n2; int expected;
    };
    // The name rule has two stages. "ab" and "aB" are equal once folded, so the raw bytes decide:
    // 'b' (0x62) is above 'B' (0x42), giving 1. "ABCD" against "abc" is settled earlier, by length
    // after folding.
    const Case cases[] = {
        {TVerzeichnis, "Bilder", TDatei, "bilder.txt", -1},   // kind before name
        {TDatei, "a", TVerzeichnis, "z", 1},
        {TDatei, "zzz", THidden, "aaa", -1},                  // files before hidden entries
        {TDatei, "alpha.txt", TDatei, "Zeta.txt", -1},        // capitals do not sort first
        {TDatei, "Zeta.txt", TDatei, "alpha.txt", 1},
        {TVerzeichnis, "Birne", TVerzeichnis, "\xC3\x84pfel", -1}, // Äpfel: lead byte > 'b'
        {TVerzeichnis, "\xC3\xA4pfel", TVerzeichnis, "\xC3\x84pfel", 1}, // only ASCII is folded
        {TDatei, "abc", TDatei, "abcd", -1},                  // prefix first
        {TDatei, "ABCD", TDatei, "abc", 1},
        {TDatei, "Foto.JPG", TDatei, "foto.jpg", -1},         // equal but for case: by bytes
        {TDatei, "readme", TDatei, "README", 1},
        {TDatei, "README", TDatei, "readme", -1},
        {TDatei, "ab", TDatei, "aB", 1},
        {TDatei, "same", TDatei, "same", 0},
        {TDatei, "a_b", TDatei, "aB", -1},                    // '_' (0x5F) < 'b' (0x62) after folding
        {TDatei, "", TDatei, "a", -1},
    };
    for (const Case& c : cases) {
        TddItem a, b;
        a.SetddItemTyp(c.k1);
        a.SetddDatName(c.n1);
        b.SetddItemTyp(c.k2);
        b.SetddDatName(c.n2);
        EXPECT_EQ(CompareEntries(a, b), c.expected) << c.n1 << " vs " << c.n2;
        // The swapped call must give the exact opposite, since a sort needs a rule that agrees
        // with itself in both directions; for equal entries both calls give 0.
        EXPECT_EQ(CompareEntries(b, a), -c.expected) << c.n2 << " vs " << c.n1;
    }
}

TEST(TddCollection, SortsFoldersFirstByLowerCasedName)
{
    TddCollection c;
    AddEntry(c, TDatei, "Zeta.txt");
    AddEntry(c, TDatei, "alpha.txt");
    AddEntry(c, TVerzeichnis, "\xC3\x84pfel");
    AddEntry(c, TVerzeichnis, "Birne");
    AddEntry(c, TDatei, "bilder.txt");
    AddEntry(c, TVerzeichnis, "Bilder");
    c.Sort();
    // "\xC3\x84pfel" comes after "Birne" only if bytes compare as unsigned; as a signed char 0xC3
    // would be negative and sort first.
    EXPECT_EQ(Names(c), (std::vector<std::string>{"Bilder", "Birne", "\xC3\x84pfel", "alpha.txt", "bilder.txt",
                                                  "Zeta.txt"}));
}

TEST(TddCollection, CreationValuesInsertAndStableReferences)
{
    TddCollection c;
    EXPECT_EQ(c.Count(), 0);
    TddItem& first = AddEntry(c, TDatei, "b");
    TddItem& last = AddEntry(c, TDatei, "d");
    // Enough entries to need more storage: earlier references must stay valid.
    for (int i = 0; i < 100; ++i)
        AddEntry(c, TDatei, "z" + std::to_string(i));
    // Index 1 lies between "b" and "d", so "d" moves to index 2 while its address must stay the
    // same. The count is 2 + 100 + 1 = 103.
    TddItem& mid = c.Insert(1);
    EXPECT_EQ(c.Count(), 103);
    EXPECT_EQ(&c[0], &first);
    EXPECT_EQ(&c[1], &mid);
    EXPECT_EQ(&c[2], &last);
    TddItem& front = c.Insert(0);
    // An index equal to Count() is allowed and appends.
    TddItem& back = c.Insert(c.Count());
    EXPECT_EQ(&c[0], &front);
    EXPECT_EQ(&c[c.Count() - 1], &back);
    EXPECT_EQ(first.ddDatName(), "b");

    // These three came from Insert and had no setter called, so they show the creation values.
    for (const TddItem* item : {&mid, &front, &back}) {
        EXPECT_EQ(item->ddItemTyp(), TVerzeichnis);
        EXPECT_EQ(item->ddImageIdx(), 0);
        EXPECT_EQ(item->ddDatName(), "");
        EXPECT_EQ(item->ddDatum(), 0);
        EXPECT_EQ(item->ddDatForm(), "");
        EXPECT_EQ(item->ddGroesse(), 0);
        EXPECT_EQ(item->ddSizeForm(), "");
        EXPECT_EQ(item->ddAllPath(), "");
        EXPECT_EQ(item->ddRelPath(), "");
        EXPECT_FALSE(item->ddChecked());
        EXPECT_EQ(item->ddFarbcode(), TGruen);
    }

    c.Clear();
    EXPECT_EQ(c.Count(), 0);
    AddEntry(c, TDatei, "again");
    EXPECT_EQ(Names(c), std::vector<std::string>{"again"});
}

// Each collection sorts by its own settings: collections made meanwhile, here or on another
// thread at the same time (as the side readers make theirs), leave them as they are, and a
// move takes them along.
TEST(TddCollection, SortsWithItsOwnSettings)
{
    TddCollection c;
    EXPECT_EQ(c.Settings().SortCompare, &CompareEntries);
    EXPECT_TRUE(c.Settings().IgnoreHourShift);
    EXPECT_TRUE(c.Settings().IgnoreSmallDiff);

    // Set before the other thread starts and before any entry is added, so settings shared between
    // collections would show up in one of the two orders.
    c.SetSettings({ReverseEntries, false, false});
    std::thread other([] {
        for (int round = 0; round < 100; ++round) {
            TddCollection o;
            AddEntry(o, TDatei, "b");
            AddEntry(o, TDatei, "a");
            o.Sort();
            EXPECT_EQ(Names(o), (std::vector<std::string>{"a", "b"}));
        }
    });
    for (const char* name : {"a", "c", "b"})
        AddEntry(c, TDatei, name);
    c.Sort();
    // Joined before the checks that follow, so the other thread has made and sorted all its
    // collections by then.
    other.join();
    // Stays empty on purpose: merely creating it must not reset the settings of c, which the sort
    // after the move uses again.
    TddCollection later;
    EXPECT_EQ(Names(c), (std::vector<std::string>{"c", "b", "a"}));

    TddCollection moved = std::move(c);
    AddEntry(moved, TDatei, "d");
    moved.Sort();
    EXPECT_EQ(Names(moved), (std::vector<std::string>{"d", "c", "b", "a"}));
    EXPECT_FALSE(moved.Settings().IgnoreHourShift);
    EXPECT_FALSE(moved.Settings().IgnoreSmallDiff);
}

TEST(TddItem, DateTimeKeepsSecondsAndConvertsToDays)
{
    // 2021-03-05 14:07:59 local as seconds since 1970-01-01 00:00 local.
    const TDateTime t = 1614953279;
    // 1614953279 is 18691 whole days and 50879 seconds (14:07:59), or 18691.588877 days; adding
    // 25569, the day number of 1970-01-01 counted from 1899-12-30, gives 44260.588877.
    EXPECT_NEAR(DateTimeToDays(t), 44260.588877, 1e-6);
    // Most seconds have no exact value as a fraction of a day, so a conversion back that merely
    // truncated could end one second short.
    EXPECT_EQ(DaysToDateTime(DateTimeToDays(t)), t);
    EXPECT_EQ(DateTimeToDays(0), 25569.0);
}

TEST(TddItem, SettersStoreOnlyChangesAndKeepAnyText)
{
    TddItem item;
    item.SetddAllPath("/home/anna/Daten/Fotos/2020/urlaub.jpg");
    // Setting an equal text must leave the stored characters where they are; a setter that moved a
    // newly built string of this length into place would change the address.
    const char* before = item.ddAllPath().data();
    item.SetddAllPath("/home/anna/Daten/Fotos/2020/urlaub.jpg");
    EXPECT_EQ(item.ddAllPath().data(), before);
    item.SetddRelPath("Fotos/2020/");
    const std::string* rel = &item.ddRelPath();
    item.SetddRelPath("Fotos/2020/");
    EXPECT_EQ(&item.ddRelPath(), rel);
    item.SetddRelPath("");
    EXPECT_EQ(item.ddRelPath(), "");

    // Date texts are short, but any text must survive, also through copies.
    const std::string longText = "05.03.2021 14:07 with a separator much longer than usual";
    // All three texts go through the same item, so the last round also replaces a long text with
    // an empty one.
    for (const std::string& text : {std::string("05.03.2021 14:07"), longText, std::string()}) {
        item.SetddDatForm(text);
        TddItem copy = item;
        TddItem moved = std::move(copy);
        // Assigns to the object that was just moved from, which must take a new value like any
        // other.
        copy = moved;
        EXPECT_EQ(item.ddDatForm(), text);
        EXPECT_EQ(moved.ddDatForm(), text);
        EXPECT_EQ(copy.ddDatForm(), text);
    }
}

// The collection's sort must give the order of CompareEntries for any names: long common
// prefixes, case-only differences, bytes above 127 and names shorter than others.
TEST(TddCollection, SortAgreesWithCompareEntries)
{
    // The fixed seed gives the same names on every run, so a failure can be repeated.
    std::mt19937 rng(11);
    // A char array rather than a string literal, so sizeof counts exactly these 12 characters and
    // no terminating zero.
    const char alphabet[] = {'a', 'A', 'b', 'B', '_', '.', '0', 'z', 'Z', '\xC3', '\x84', '~'};
    for (int round = 0; round < 50; ++round) {
        TddCollection c;
        const int n = 1 + static_cast<int>(rng() % 200);
        for (int i = 0; i < n; ++i) {
            std::string name = (rng() % 2) ? "Bericht_" : "";
            // Lengths run from 0 to 11, so empty and repeated names can occur.
            const int len = static_cast<int>(rng() % 12);
            for (int k = 0; k < len; ++k)
                name += alphabet[rng() % sizeof alphabet];
            AddEntry(c, static_cast<TddItemTyp>(rng() % 3), name);
        }
        c.Sort();
        // Checking neighbours is enough for a consistent rule. Equal entries give 0 and are
        // allowed, and a single entry needs no comparison.
        for (int i = 1; i < c.Count(); ++i)
            ASSERT_LE(CompareEntries(c[i - 1], c[i]), 0) << c[i - 1].ddDatName() << " / " << c[i].ddDatName();
    }
}

// The storage kept over Clear must behave like fresh storage, for smaller and larger levels.
TEST(TddCollection, RefillsAfterClear)
{
    TddCollection c;
    for (int size : {10, 3, 1000, 20, 0, 5000}) {
        c.Clear();
        // Reserves only half of what follows, so 5000 entries start from room for 2500 and must
        // grow past it.
        c.Reserve(static_cast<std::size_t>(size / 2));
        for (int i = 0; i < size; ++i)
            AddEntry(c, TDatei, std::to_string(size) + "-" + std::to_string(i));
        // The new front entry must be blank even where the storage held named entries in an
        // earlier round.
        c.Insert(0);
        ASSERT_EQ(c.Count(), size + 1);
        EXPECT_EQ(c[0].ddDatName(), "");
        EXPECT_EQ(c[0].ddItemTyp(), TVerzeichnis);
        if (size > 0) {
            // Insert(0) moved each entry up by one: with size 3 the names are 3-0 to 3-2, and c[3]
            // is "3-2". The size in the name exposes an entry left from another round.
            EXPECT_EQ(c[size].ddDatName(), std::to_string(size) + "-" + std::to_string(size - 1));
        }
    }
}
