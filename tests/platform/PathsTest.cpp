/*
 * Tables of typed paths and expected strings pin down how the path functions treat separators, the
 * root folder, empty input and look-alike names. The tests create no files, so the rules are
 * checked on text alone. Joining and taking apart share one table, since each must undo the other.
 */
#include <gtest/gtest.h>

#include "platform/Paths.h"

TEST(Paths, SideRootDropsTrailingSeparatorsButKeepsTheRootFolder)
{
    struct Case { const char* typed; const char* root; };
    // Only the end is trimmed: the doubled separator inside "/x//L" stays. "//" shrinks to "/" and
    // not to "", which stands for no root at all.
    const Case cases[] = {
        {"/x/L", "/x/L"}, {"/x/L/", "/x/L"}, {"/x/L//", "/x/L"}, {"/", "/"}, {"//", "/"},
        {"", ""}, {"rel/", "rel"}, {"/x//L", "/x//L"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SideRoot(c.typed), c.root) << c.typed;
}

// Whatever form the root was typed in, a relative path lands at the same place, and back.
TEST(Paths, JoinAndPathBelowAreMirrorsForEveryFormOfTheRoot)
{
    struct Case { const char* root; const char* rel; const char* full; };
    // The full path has a single separator after the root however many were typed, so "/x/L//"
    // with "sub/a.txt" gives "/x/L/sub/a.txt".
    const Case cases[] = {
        {"/x/L", "a.txt", "/x/L/a.txt"},
        {"/x/L/", "a.txt", "/x/L/a.txt"},
        {"/x/L//", "sub/a.txt", "/x/L/sub/a.txt"},
        {"/", "a.txt", "/a.txt"},
        {"//", "x/L/a.txt", "/x/L/a.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JoinPath(c.root, c.rel), c.full) << c.root << " + " << c.rel;
        EXPECT_EQ(PathBelow(c.full, c.root), c.rel) << c.full << " below " << c.root;
    }
    EXPECT_EQ(JoinPath("/x/L//", ""), "/x/L");
    EXPECT_EQ(JoinPath("", "a.txt"), "") << "no root, no path: never a file below \"/\"";
}

TEST(Paths, PathBelowOnlyForWhatLiesBelowTheRoot)
{
    struct Case { const char* path; const char* root; const char* rel; };
    // An empty result means both "the root itself" and "not below it", so a caller cannot tell the
    // two apart. Extra separators after the root go, but one at the end of the relative part
    // stays, as in "a/".
    const Case cases[] = {
        {"/x/L", "/x/L", ""},
        {"/x/L/", "/x/L", ""},
        {"/x/La/b.txt", "/x/L", ""}, // a sibling whose name begins like the root
        {"/x/a.txt", "/x/L", ""},
        {"/x/L//a.txt", "/x/L", "a.txt"},
        {"/x/L/a/", "/x/L/", "a/"},
        {"/x/L/a.txt", "", ""},
        {"/", "/", ""},
        {"x/L/a.txt", "/", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathBelow(c.path, c.root), c.rel) << c.path << " below " << c.root;
}

TEST(Paths, EntryPathNamesNothingForAPlaceholder)
{
    struct Case { const char* folder; const char* name; const char* path; };
    // Either part being empty empties the result; "" with "a" must not become "/a".
    const Case cases[] = {
        {"/x/L", "a", "/x/L/a"}, {"/x/L/", "a", "/x/L/a"}, {"/x/L//", "a", "/x/L/a"},
        {"/", "tmp", "/tmp"},    {"", "", ""},             {"/x/L", "", ""},
        {"", "a", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EntryPath(c.folder, c.name), c.path) << c.folder << " | " << c.name;
}

TEST(Paths, ParentFolderAndBaseName)
{
    struct Case { const char* path; const char* parent; const char* base; };
    // A trailing separator is ignored before the split, "/" is its own parent and base name, and a
    // bare name has the parent ".".
    const Case cases[] = {
        {"/x/L/a.txt", "/x/L", "a.txt"}, {"/x/L/sub/", "/x/L", "sub"}, {"/a.txt", "/", "a.txt"},
        {"/", "/", "/"},                 {"a.txt", ".", "a.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParentFolder(c.path), c.parent) << c.path;
        EXPECT_EQ(BaseName(c.path), c.base) << c.path;
    }
}

TEST(Paths, OwnTemporaryNames)
{
    // A copy's names carry a mark derived from their random letters; every near miss, a
    // hand-made look-alike among them, is a name of the user's.
    for (const char* random : {"a1B2", "zzzz", "0000", "QxY9"}) {
        const std::string own = OwnTemporaryName(random);
        SCOPED_TRACE(own);
        // The prefix takes 10 characters and the random letters 4; the remaining 8 include the
        // mark.
        EXPECT_EQ(own.size(), 22u);
        EXPECT_EQ(own.substr(0, 14), std::string(".kelvaron-") + random);
        EXPECT_TRUE(IsOwnTemporaryName(own));
        std::string otherMark = own;
        // Choosing between two letters guarantees that the character really changes.
        otherMark[16] = otherMark[16] == 'a' ? 'b' : 'a';
        EXPECT_FALSE(IsOwnTemporaryName(otherMark));
        EXPECT_FALSE(IsOwnTemporaryName(own.substr(1)));
        EXPECT_FALSE(IsOwnTemporaryName(own + "~"));
        EXPECT_FALSE(IsOwnTemporaryName(own.substr(0, 17) + own.substr(18)));
    }
    // The first three have the full 22 characters, so length alone cannot be what refuses them.
    for (const char* name : {".kelvaron-abcdefgh.tmp", ".kelvaron-a1B2c3D4.tmp", ".kelvaron-a1B2c3-4.tmp", ".kelvaron-.tmp"})
        EXPECT_FALSE(IsOwnTemporaryName(name)) << name;
}
