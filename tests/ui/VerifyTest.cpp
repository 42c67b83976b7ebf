// "Inhalt prüfen": a pair that time and size call equal but whose bytes differ turns red on
// both sides, is named in the box at the end, and is selected by neither "suchen".
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "TreeFixture.h"
#include "WithoutAccessOverride.h"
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

// The end box's advice once a pair differs: the time cannot tell, how to compare, how to copy.
const std::string kAdvice =
    "\n\nWelche Datei eines Paares die gute ist, kann die Zeit nicht sagen: beide tragen dieselbe Zeit. "
    "Vergleichen Sie die beiden: öffnen Sie beide, oder sehen Sie unter „Frühere Versionen …“ im Menü der Datei "
    "nach. Die gute Datei wählen Sie auf ihrer Seite aus und kopieren sie mit „kopieren“ oder mit „Kopieren“ im "
    "Menü der Datei, nachdem Sie „neuere Dateien mit älteren überschreiben“ eingeschaltet haben.";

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
    // Cut short on the medium with its time kept: red already, and a difference without a
    // byte read.
    dir_.File("left/cut.txt", "12345", kOld);
    dir_.File("right/cut.txt", "123", kOld);
    dir_.File("left/sub/b.txt", "bbbb", kOld);
    dir_.File("right/sub/b.txt", "bbbb", kOld);
    dir_.File("left/sub/c.txt", std::string(100000, 'c'), kOld);
    dir_.File("right/sub/c.txt", std::string(99999, 'c') + "x", kOld);
    dir_.File("left/other/d.txt", "dddd", kOld);
    dir_.File("right/other/d.txt", "dddD", kOld);
    TqelMain& w = OpenPair();
    EXPECT_EQ(Names(w.trv_Links), (std::vector<std::string>{"other", "sub", "cut.txt"}));
    TddNode* sub = Find(w.trv_Links, "sub");
    ASSERT_NE(sub, nullptr);

    // One folder open: the top level and that folder are read, the closed one is not.
    w.trv_Links.SetExpanded(sub, true);
    boxes_.shown.clear();
    w.bbt_Verify.clicked();
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, "5 Dateipaare geprüft, 3 verschieden, 0 nicht lesbar.\n\nverschieden: "
                                    "a.txt\nverschieden: cut.txt\nverschieden: sub/c.txt" +
                                        kAdvice);
    EXPECT_TRUE(RedPair(Find(w.trv_Links, "a.txt")));
    EXPECT_TRUE(RedPair(Find(w.trv_Links, "cut.txt")));
    EXPECT_EQ(Find(w.trv_Links, "same.txt"), nullptr);
    sub = Find(w.trv_Links, "sub");
    EXPECT_TRUE(RedPair(Find(w.trv_Links, "c.txt", sub)));
    EXPECT_TRUE(w.bbt_Verify.is_sensitive());

    // After "suchen" every folder is open: all pairs, and neither find button selects a red
    // pair.
    w.bbt_FindLinks.clicked();
    boxes_.shown.clear();
    w.bbt_Verify.clicked();
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, "6 Dateipaare geprüft, 4 verschieden, 0 nicht lesbar.\n\nverschieden: "
                                    "a.txt\nverschieden: cut.txt\nverschieden: other/d.txt\nverschieden: sub/c.txt" +
                                        kAdvice);
    EXPECT_TRUE(RedPair(Find(w.trv_Links, "d.txt", Find(w.trv_Links, "other"))));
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

// With every folder closed the check reads the whole pair, as after "suchen", and opens the
// folders that hold what it found; a folder it could not read is named after its result.
TEST_F(ContentCheckWindow, WithEveryFolderClosedTheWholePairIsRead)
{
    dir_.File("left/sub/b.txt", "bbbb", kOld);
    dir_.File("right/sub/b.txt", "bbbc", kOld);
    dir_.File("left/sub/deep/e.txt", "eeee", kOld);
    dir_.File("right/sub/deep/e.txt", "eeee", kOld);
    dir_.File("left/sub/deep/cut.txt", "12345", kOld);
    dir_.File("right/sub/deep/cut.txt", "123", kOld);
    dir_.File("left/locked/f.txt", "ffff", kOld);
    dir_.File("right/locked/f.txt", "ffff", kOld);
    TqelMain& w = OpenPair();
    EXPECT_EQ(Names(w.trv_Links), (std::vector<std::string>{"locked", "sub"}));

    ASSERT_EQ(chmod((dir_ / "right/locked").c_str(), 0), 0);
    boxes_.shown.clear();
    {
        // The sides are read on threads the button starts: their permission bits count.
        WithoutAccessOverride asUser;
        w.bbt_Verify.clicked();
    }
    chmod((dir_ / "right/locked").c_str(), 0755);
    ASSERT_EQ(boxes_.shown.size(), 2u);
    EXPECT_EQ(boxes_.shown[0].text, "3 Dateipaare geprüft, 2 verschieden, 0 nicht lesbar.\n\nverschieden: "
                                    "sub/deep/cut.txt\nverschieden: sub/b.txt" + kAdvice);
    EXPECT_EQ(boxes_.shown[1].text,
              "Der Ordner kann nicht gelesen werden:\n" + (dir_ / "right/locked") + ": " + std::strerror(EACCES));
    EXPECT_EQ(w.lab_Status.get_text(), "3 Dateipaare geprüft, 2 verschieden, 0 nicht lesbar.");
    TddNode* sub = Find(w.trv_Links, "sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(w.trv_Links.Expanded(sub));
    EXPECT_TRUE(RedPair(Find(w.trv_Links, "b.txt", sub)));
    EXPECT_TRUE(RedPair(Find(w.trv_Links, "cut.txt", Find(w.trv_Links, "deep", sub))));
}
