// "Inhalt prüfen": a pair that time and size call equal but whose bytes differ turns red on
// both sides, is named in the box at the end, and is selected by neither "suchen".
#include "TreeFixture.h"
#include "compare/ContentDifferences.h"

using namespace treetest;

namespace {

class ContentCheckWindow : public WindowTest {
protected:
    void TearDown() override
    {
        ForgetContentDifferences();
        WindowTest::TearDown();
    }
};

bool RedPair(const TddNode* row)
{
    return row && row->ndFarbcode == TRot && row->ndPartner->ndFarbcode == TRot;
}

} // namespace

TEST_F(ContentCheckWindow, ADamagedPairTurnsRedAndTheBoxNamesIt)
{
    dir_.File("left/a.txt", "hello", kOld);
    dir_.File("right/a.txt", "hellp", kOld);
    dir_.File("left/same.txt", "same", kOld);
    dir_.File("right/same.txt", "same", kOld);
    dir_.File("left/sub/b.txt", "bbbb", kOld);
    dir_.File("right/sub/b.txt", "bbbb", kOld);
    dir_.File("left/sub/c.txt", std::string(100000, 'c'), kOld);
    dir_.File("right/sub/c.txt", std::string(99999, 'c') + "x", kOld);
    TqelMain& w = OpenPair();
    EXPECT_EQ(Names(w.trv_Links), (std::vector<std::string>{"sub"}));

    // Only the top level is open: its two pairs are read.
    boxes_.shown.clear();
    w.bbt_Verify.clicked();
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, "2 Dateipaare geprüft, 1 verschieden, 0 nicht lesbar.\n\nverschieden: a.txt");
    EXPECT_TRUE(RedPair(Find(w.trv_Links, "a.txt")));
    EXPECT_EQ(Find(w.trv_Links, "same.txt"), nullptr);
    EXPECT_TRUE(w.bbt_Verify.is_sensitive());

    // After "suchen" every folder is open: all four pairs, and neither find button selects a
    // red pair.
    w.bbt_FindLinks.clicked();
    boxes_.shown.clear();
    w.bbt_Verify.clicked();
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text,
              "4 Dateipaare geprüft, 2 verschieden, 0 nicht lesbar.\n\nverschieden: a.txt\nverschieden: sub/c.txt");
    TddNode* sub = Find(w.trv_Links, "sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(RedPair(Find(w.trv_Links, "c.txt", sub)));
    EXPECT_TRUE(RedPair(Find(w.trv_Links, "a.txt")));
    w.bbt_FindLinks.clicked();
    EXPECT_EQ(w.trv_Links.SelectedCount(), 0);
    w.bbt_FindRchts.clicked();
    EXPECT_EQ(w.trv_Rchts.SelectedCount(), 0);

    // Put right, the next check finds the pair equal again and it leaves the trees.
    dir_.File("right/a.txt", "hello", kOld);
    boxes_.shown.clear();
    w.bbt_Verify.clicked();
    EXPECT_EQ(Find(w.trv_Links, "a.txt"), nullptr);
    EXPECT_TRUE(RedPair(Find(w.trv_Links, "c.txt", Find(w.trv_Links, "sub"))));
}
