/*
 * Checks how two directory listings are lined up into rows of equal count and how their entries
 * are then classed, coloured and marked. Table cases pass through Fill, which builds and sorts a
 * collection, then through CompareSides, which changes both collections in place, and finally
 * through Rows, which turns the result into short text to compare with the expected lines.
 * CompareFileTimes is also tested directly at the edges of its tolerances. The last test feeds
 * random listings to CompareSides and to a merge written out in the test, and requires identical
 * rows.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "compare/DirDatColl.h"

namespace {

// Base time for the cases. They state offsets from it, so the difference between two entries can
// be read straight from the table.
constexpr TDateTime kT = 1614953279;

// Filled by position in the tables, so the member order matters: {TDatei, "f", kT, 10} is kind,
// name, time, size. Entries that leave out the time share kT and therefore count as equally old.
struct Given {
    TddItemTyp kind;
    const char* name;
    TDateTime time = kT;
    int64_t size = 0;
    const char* link = nullptr; // a symbolic link's target text
};

// Sorting comes last, once every entry has its name and kind. The expected rows follow the sorted
// order and not the order of the table: a side listed as readme, README still yields README first.
void Fill(TddCollection& c, const std::vector<Given>& given)
{
    for (const Given& s : given) {
        TddItem& item = c.Add();
        item.SetddItemTyp(s.kind);
        item.SetddDatName(s.name);
        item.SetddDatum(s.time);
        item.SetddGroesse(s.size);
        // Starting image before any comparison. Equal or newer files are expected to still show 2
        // afterwards, older ones 3 and unmatched ones 4.
        item.SetddImageIdx(s.kind == TDatei ? imgFileGreen : imgFolderClosed);
        if (s.link) {
            item.SetddIsLink(true);
            item.SetddLinkTarget(s.link);
            // Replaces the size from the table with the length of the target text, so "abcd" gives
            // 4 whatever the case states.
            item.SetddGroesse(static_cast<int64_t>(std::string(s.link).size()));
        }
    }
    c.Sort();
}

// One entry as "<kind><name> <colour><image><checked>", "_" for a placeholder's name.
std::string Show(const TddItem& e)
{
    static const char kinds[] = {'D', 'F', 'H'};
    static const char colours[] = {'g', 'r', 'b', 'x'};
    // The entry's kind is used directly as an index, so the enumerators must keep the order
    // folder, file, equal file. A file pair found equal changes from F to H.
    std::string s(1, kinds[e.ddItemTyp()]);
    s += e.ddDatName().empty() ? "_" : e.ddDatName();
    s += ' ';
    // Same indexing for the colour: green, red, blue, then x for the grey of a file placeholder.
    // With the image number, an unmatched file reads b4 and the gap facing it x5.
    s += colours[e.ddFarbcode()];
    s += std::to_string(e.ddImageIdx());
    if (e.ddChecked())
        s += '*';
    return s;
}

std::vector<std::string> Rows(const TddCollection& left, const TddCollection& right)
{
    // A non-fatal check, because the fatal gtest assertions cannot be used in a function that
    // returns a value. The loop below therefore bounds itself by both counts and stays in range
    // when they differ.
    EXPECT_EQ(left.Count(), right.Count());
    std::vector<std::string> rows;
    for (int i = 0; i < left.Count() && i < right.Count(); ++i)
        rows.push_back(Show(left[i]) + " | " + Show(right[i]));
    return rows;
}

} // namespace

TEST(CompareSides, RulesRowByRow)
{
    struct Case {
        const char* what;
        std::vector<Given> left, right;
        std::vector<std::string> rows;
    };
    // For example, times kT + 2 and kT with size 10 on both sides lie within the tolerance, so
    // both become H, green and unchecked. With kT against kT + 3 the left is older: red 3 on the
    // left, green 2 on the right, both checked. Folder pairs ignore time and size.
    const Case cases[] = {
        {"folder pair", {{TVerzeichnis, "a"}}, {{TVerzeichnis, "A"}}, {"Da g0 | DA g0"}},
        {"folder only left", {{TVerzeichnis, "a"}}, {{TVerzeichnis, "b"}}, {"Da g0* | D_ g0*", "D_ g0* | Db g0*"}},
        {"file only left / right", {{TDatei, "a"}}, {{TDatei, "b"}}, {"Fa b4* | F_ x5*", "F_ x5* | Fb b4*"}},
        {"left older", {{TDatei, "f", kT}}, {{TDatei, "f", kT + 3}}, {"Ff r3* | Ff g2*"}},
        {"left newer", {{TDatei, "f", kT + 3601}}, {{TDatei, "f", kT}}, {"Ff g2* | Ff r3*"}},
        {"equal within 2 s, same size", {{TDatei, "f", kT + 2, 10}}, {{TDatei, "f", kT, 10}}, {"Hf g2 | Hf g2"}},
        {"hour shift", {{TDatei, "f", kT}}, {{TDatei, "f", kT + 3600}}, {"Hf g2 | Hf g2"}},
        // Equal times but another size: a damaged copy, and neither side is the newer one.
        {"same time, sizes differ", {{TDatei, "f", kT, 114688}}, {{TDatei, "f", kT, 777}}, {"Ff r3* | Ff r3*"}},
        {"within 2 s, sizes differ", {{TDatei, "f", kT + 2, 10}}, {{TDatei, "f", kT, 99}}, {"Ff r3* | Ff r3*"}},
        {"hour shift, sizes differ", {{TDatei, "f", kT}}, {{TDatei, "f", kT + 3599, 1}}, {"Ff r3* | Ff r3*"}},
        {"newer and bigger", {{TDatei, "f", kT + 3, 99}}, {{TDatei, "f", kT, 10}}, {"Ff g2* | Ff r3*"}},
        {"folders of other sizes", {{TVerzeichnis, "a", kT, 4096}}, {{TVerzeichnis, "a", kT + 9, 0}}, {"Da g0 | Da g0"}},
        {"left empty", {}, {{TVerzeichnis, "a"}, {TDatei, "b.txt"}}, {"D_ g0* | Da g0*", "F_ x5* | Fb.txt b4*"}},
        {"right empty", {{TDatei, "b.txt"}}, {}, {"Fb.txt b4* | F_ x5*"}},
        {"both empty", {}, {}, {}},
        {"folder x facing file x", {{TVerzeichnis, "x"}}, {{TDatei, "x"}}, {"Dx g0* | D_ g0*", "F_ x5* | Fx b4*"}},
        {"file x facing folder x", {{TDatei, "x"}}, {{TVerzeichnis, "x"}}, {"D_ g0* | Dx g0*", "Fx b4* | F_ x5*"}},
        {"folders a c / b c",
         {{TVerzeichnis, "a"}, {TVerzeichnis, "c"}},
         {{TVerzeichnis, "b"}, {TVerzeichnis, "c"}},
         {"Da g0* | D_ g0*", "D_ g0* | Db g0*", "Dc g0 | Dc g0"}},
        {"case-only names are one pair", {{TDatei, "Foto.JPG", kT}}, {{TDatei, "foto.jpg", kT + 60}},
         {"FFoto.JPG r3* | Ffoto.jpg g2*"}},
        {"more folders left, then files",
         {{TVerzeichnis, "a"}, {TVerzeichnis, "b"}, {TDatei, "c"}},
         {{TVerzeichnis, "a"}, {TDatei, "c"}},
         {"Da g0 | Da g0", "Db g0* | D_ g0*", "Hc g2 | Hc g2"}},
        {"files run out on the left",
         {{TDatei, "a"}},
         {{TDatei, "a"}, {TDatei, "b"}, {TDatei, "c"}},
         {"Ha g2 | Ha g2", "F_ x5* | Fb b4*", "F_ x5* | Fc b4*"}},
    };
    for (const Case& c : cases) {
        TddCollection left, right;
        Fill(left, c.left);
        Fill(right, c.right);
        // Both arguments are modified: placeholders are inserted until the counts match, so the
        // rows can only be read after this call.
        CompareSides(left, right);
        EXPECT_EQ(Rows(left, right), c.rows) << c.what;
    }
}

// Names equal but for case: each pairs with its same-byte partner, whatever order the sides
// were listed in; a name without one pairs with a case variant as before, or stands alone.
TEST(CompareSides, CaseTwinsPairWithTheirSameBytePartner)
{
    struct Case {
        const char* what;
        std::vector<Given> left, right;
        std::vector<std::string> rows;
    };
    // In "two variants each, one shared", readme takes the identical readme, which leaves ReadMe
    // to pair with README. Without an identical partner the first in sort order wins: A.txt takes
    // a.TXT and a.txt stands alone. Folders and files never pair, even under the same name.
    const Case cases[] = {
        {"twins on both sides", {{TDatei, "readme", kT, 1}, {TDatei, "README", kT, 2}},
         {{TDatei, "README", kT, 2}, {TDatei, "readme", kT, 1}}, {"HREADME g2 | HREADME g2", "Hreadme g2 | Hreadme g2"}},
        {"twins facing the lower-case one", {{TDatei, "README"}, {TDatei, "readme"}}, {{TDatei, "readme"}},
         {"FREADME b4* | F_ x5*", "Hreadme g2 | Hreadme g2"}},
        {"twins facing the upper-case one", {{TDatei, "README"}, {TDatei, "readme"}}, {{TDatei, "README"}},
         {"HREADME g2 | HREADME g2", "Freadme b4* | F_ x5*"}},
        {"the lower-case one facing twins", {{TDatei, "readme"}}, {{TDatei, "README"}, {TDatei, "readme"}},
         {"F_ x5* | FREADME b4*", "Hreadme g2 | Hreadme g2"}},
        {"no same-byte partner: the first pairs", {{TDatei, "A.txt"}, {TDatei, "a.txt"}}, {{TDatei, "a.TXT"}},
         {"HA.txt g2 | Ha.TXT g2", "Fa.txt b4* | F_ x5*"}},
        {"one case variant each", {{TDatei, "Foto.JPG", kT + 60}}, {{TDatei, "foto.jpg"}}, {"FFoto.JPG g2* | Ffoto.jpg r3*"}},
        {"two variants each, one shared", {{TDatei, "ReadMe"}, {TDatei, "readme"}}, {{TDatei, "README"}, {TDatei, "readme"}},
         {"HReadMe g2 | HREADME g2", "Hreadme g2 | Hreadme g2"}},
        {"folders alike", {{TVerzeichnis, "E"}, {TVerzeichnis, "e"}}, {{TVerzeichnis, "e"}},
         {"DE g0* | D_ g0*", "De g0 | De g0"}},
        {"a folder's twin is a file", {{TVerzeichnis, "e"}, {TDatei, "E"}}, {{TDatei, "e"}, {TDatei, "E"}},
         {"De g0* | D_ g0*", "HE g2 | HE g2", "F_ x5* | Fe b4*"}},
    };
    for (const Case& c : cases) {
        // Runs the case a second time with the sides exchanged; the outcome must be the exact
        // mirror image.
        for (bool swapped : {false, true}) {
            TddCollection left, right;
            Fill(left, swapped ? c.right : c.left);
            Fill(right, swapped ? c.left : c.right);
            CompareSides(left, right);
            std::vector<std::string> rows = c.rows;
            if (swapped)
                for (std::string& row : rows) {
                    // Swaps the two halves around the separator, whose length is the 3 skipped
                    // here.
                    const std::size_t bar = row.find(" | ");
                    row = row.substr(bar + 3) + " | " + row.substr(0, bar);
                }
            EXPECT_EQ(Rows(left, right), rows) << c.what << (swapped ? ", sides exchanged" : "");
        }
    }
}

// A link is a file of its own: equal to a link of the same target whatever the times, else
// coloured by time as a file is; never equal to a file.
TEST(CompareSides, LinksByTheirTargetText)
{
    struct Case {
        const char* what;
        std::vector<Given> left, right;
        std::vector<std::string> rows;
    };
    // The targets "../x" and "../y" have the same length and so the same size, which means that
    // only comparing the text can tell them apart. With times one second apart neither is newer,
    // so both turn red.
    const Case cases[] = {
        {"same target, other times", {{TDatei, "l", kT + 86400, 0, "../x"}}, {{TDatei, "l", kT, 0, "../x"}},
         {"Hl g2 | Hl g2"}},
        {"other target, left newer", {{TDatei, "l", kT + 60, 0, "../x"}}, {{TDatei, "l", kT, 0, "../y"}},
         {"Fl g2* | Fl r3*"}},
        {"other target, same time", {{TDatei, "l", kT, 0, "../x"}}, {{TDatei, "l", kT + 1, 0, "../y"}},
         {"Fl r3* | Fl r3*"}},
        {"link facing a file of its time and size", {{TDatei, "l", kT, 0, "abcd"}}, {{TDatei, "l", kT, 4}},
         {"Fl r3* | Fl r3*"}},
        {"newer file facing a link", {{TDatei, "l", kT + 60, 4}}, {{TDatei, "l", kT, 0, "abcd"}},
         {"Fl g2* | Fl r3*"}},
        {"link facing a folder", {{TDatei, "d", kT, 0, "/usr"}}, {{TVerzeichnis, "d"}},
         {"D_ g0* | Dd g0*", "Fd b4* | F_ x5*"}},
    };
    for (const Case& c : cases) {
        TddCollection left, right;
        Fill(left, c.left);
        Fill(right, c.right);
        CompareSides(left, right);
        EXPECT_EQ(Rows(left, right), c.rows) << c.what;
    }
}

TEST(CompareFileTimes, TolerancesAndDirection)
{
    // Differences up to 2 seconds count as equal, and so do 3599 and 3600 in either direction,
    // while 3598 and 3601 do not. Two full hours, 7200, are a real difference again.
    struct Case { int64_t diff; int expected; };
    // diff = A - B
    const Case cases[] = {
        {0, 0}, {1, 0}, {2, 0}, {-2, 0}, {3, 1}, {-3, -1},
        {3598, 1}, {-3598, -1}, {3599, 0}, {-3599, 0}, {3600, 0}, {-3600, 0}, {3601, 1}, {-3601, -1},
        {7200, 1}, {-86400, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareFileTimes(kT + c.diff, kT), c.expected) << c.diff;
}

// Each tolerance can be switched off; two collections keep one only where both have it on,
// whichever side has it off.
TEST(CompareFileTimes, TolerancesSwitchedOff)
{
    // With the hour shift off, 3600 gives 1 yet 2 still gives 0; with the small difference off, 2
    // gives 1 yet 3600 still gives 0.
    struct Case { bool hourShift, smallDiff; int64_t diff; int expected; };
    const Case cases[] = {
        {false, true, 3600, 1}, {false, true, -3599, -1}, {false, true, 2, 0},
        {true, false, 2, 1}, {true, false, -1, -1}, {true, false, 3600, 0},
        {false, false, 0, 0}, {false, false, 1, 1},
    };
    for (const Case& c : cases) {
        const CompareSettings tolerances{CompareEntries, c.hourShift, c.smallDiff};
        EXPECT_EQ(CompareFileTimes(kT + c.diff, kT, tolerances), c.expected)
            << c.diff << " hour shift " << c.hourShift << " small difference " << c.smallDiff;
    }

    // One side drops the small tolerance and the other keeps its defaults. The 2 seconds on f then
    // make the left newer, while the 3600 on g still count as equal.
    for (const bool offLeft : {true, false}) {
        TddCollection left, right;
        (offLeft ? left : right).SetSettings({CompareEntries, true, false});
        Fill(left, {{TDatei, "f", kT + 2, 10}, {TDatei, "g", kT + 3600, 10}});
        Fill(right, {{TDatei, "f", kT, 10}, {TDatei, "g", kT, 10}});
        CompareSides(left, right);
        EXPECT_EQ(Rows(left, right), (std::vector<std::string>{"Ff g2* | Ff r3*", "Hg g2 | Hg g2"})) << offLeft;
    }
}

// The merge must give exactly what inserting placeholders step by step gives.
TEST(CompareSides, MatchesTheStepByStepMerge)
{
    // A fixed seed, so a failing round can be reproduced by running the test again.
    std::mt19937 rng(7);
    // Several letters occur in both cases to provoke twins, and names are drawn with repetition,
    // so a side may hold duplicates.
    const char* names[] = {"a", "B", "b", "c", "D", "e", "f", "G", "h", "\xC3\x84", "A", "d", "E"};
    for (int round = 0; round < 300; ++round) {
        std::vector<Given> sides[2];
        for (auto& side : sides) {
            // From 0 to 8 entries, so empty sides occur too. The times below are multiples of 1800
            // plus 0 to 3 seconds, which puts many differences near zero or one hour, where the
            // tolerances decide.
            const int n = static_cast<int>(rng() % 9);
            for (int i = 0; i < n; ++i)
                side.push_back({rng() % 3 ? TDatei : TVerzeichnis, names[rng() % std::size(names)],
                                kT + static_cast<TDateTime>(rng() % 5) * 1800 + static_cast<TDateTime>(rng() % 4)});
        }
        // Two separate pairs are needed because either merge alters its collections.
        TddCollection fastL, fastR, stepL, stepR;
        Fill(fastL, sides[0]);
        Fill(fastR, sides[1]);
        Fill(stepL, sides[0]);
        Fill(stepR, sides[1]);
        // Same sort input order for both pairs.
        for (int i = 0; i < fastL.Count(); ++i)
            ASSERT_EQ(fastL[i].ddDatName(), stepL[i].ddDatName());

        CompareSides(fastL, fastR);

        if (stepL.Count() == 0 || stepR.Count() == 0) {
            FillMissingSide(stepL, stepR);
        } else {
            // The counts are read again on every pass, since inserting a placeholder lengthens a
            // side during the walk.
            for (int i = 0; i < stepL.Count() || i < stepR.Count(); ++i) {
                if (i < stepL.Count() && i < stepR.Count()) {
                    TddItem& a = stepL[i];
                    TddItem& b = stepR[i];
                    if (a.ddItemTyp() == TVerzeichnis && b.ddItemTyp() == TVerzeichnis) {
                        // Nothing is inserted in this branch, so for two folders that do not match
                        // the placeholder has to come from CompareFolderRow.
                        CompareFolderRow(i, stepL, stepR);
                    } else if (a.ddItemTyp() == TVerzeichnis) {
                        // The insertion goes into the other collection, so the reference a stays
                        // usable; b may no longer be valid and is not used again. The new entry is
                        // only checked, as it already has to read "D_ g0" by default.
                        TddItem& ph = stepR.Insert(i);
                        ph.SetddChecked(true);
                        a.SetddChecked(true);
                    } else if (b.ddItemTyp() == TDatei) {
                        CompareFileRow(i, stepL, stepR);
                    } else {
                        TddItem& ph = stepL.Insert(i);
                        ph.SetddChecked(true);
                        b.SetddChecked(true);
                    }
                } else {
                    // Rows before i are already aligned, so the shorter side ends exactly at i and
                    // the insertion there appends to it.
                    const bool leftUsedUp = stepL.Count() < stepR.Count();
                    TddCollection& here = leftUsedUp ? stepR : stepL;
                    TddCollection& there = leftUsedUp ? stepL : stepR;
                    TddItem& item = here[i];
                    TddItem& ph = there.Insert(i);
                    ph.SetddItemTyp(item.ddItemTyp());
                    ph.SetddChecked(true);
                    item.SetddChecked(true);
                    // A folder and its placeholder keep their colour and image; files get the blue
                    // 4 against grey 5 that the tables expect.
                    if (item.ddItemTyp() == TDatei) {
                        item.SetddFarbcode(TBlau);
                        item.SetddImageIdx(4);
                        ph.SetddFarbcode(TGrau);
                        ph.SetddImageIdx(5);
                    }
                }
            }
        }
        // Fatal, so the test stops at the first differing round and names it.
        ASSERT_EQ(Rows(fastL, fastR), Rows(stepL, stepR)) << "round " << round;
    }
}
