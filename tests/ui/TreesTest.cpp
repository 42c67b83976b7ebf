// The two tree views of the main window: their shape after filling and after opening folders
// on either side, expand buttons, mirroring of opening, closing and scrolling, what each row
// shows, the context menus with PopupPos, the columns, and the tree layer's selection reports.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include <glibmm/convert.h>
#include <glibmm/exceptionhandler.h>

#include "TreeFixture.h"
#include "app/ErrorHandler.h"

using namespace treetest;

namespace {

// Left and right differ in every way a row pair can:
//   a/        both sides: same.txt equal, newer.txt newer on the left, lonly.txt and the
//             folder sub/ only on the left, ronly.txt only on the right
//   b/        both sides, holding only an equal file: opens to nothing
//   lfolder/  only on the left; rfolder/ only on the right
//   top.txt   newer on the left
void MakeTrees(const TempDir& d)
{
    d.File("left/a/same.txt", "s", kOld);
    d.File("right/a/same.txt", "s", kOld);
    d.File("left/a/newer.txt", "new", kNew);
    d.File("right/a/newer.txt", "old", kOld);
    d.File("left/a/lonly.txt", "1234", kOld);
    d.File("left/a/sub/deep.txt", "d", kOld);
    d.File("right/a/ronly.txt", "r", kOld);
    d.File("left/b/same2.txt", "s", kOld);
    d.File("right/b/same2.txt", "s", kOld);
    d.File("left/lfolder/x.txt", "x", kOld);
    d.File("right/rfolder/y.txt", "y", kOld);
    d.File("left/top.txt", "12345", kNew);
    d.File("right/top.txt", "12", kOld);
}

using Strings = std::vector<std::string>;

class Trees : public WindowTest {
protected:
    TqelMain& OpenTrees()
    {
        MakeTrees(dir_);
        return OpenPair();
    }
};

struct CellLook {
    std::string text;
    bool coloured = false;
    int r = 0, g = 0, b = 0;
    GdkPixbuf* pixbuf = nullptr;
};

// What the tree paints into a cell of a row, through its own cell data functions.
CellLook Look(TTreeView& tree, TddNode* node, int column)
{
    CellLook look;
    GtkTreeViewColumn* col = gtk_tree_view_get_column(tree.gobj(), column);
    GtkTreeModel* model = gtk_tree_view_get_model(tree.gobj());
    GtkTreePath* path = tree.PathOf(node);
    GtkTreeIter iter;
    EXPECT_TRUE(gtk_tree_model_get_iter(model, &iter, path));
    gtk_tree_path_free(path);
    gtk_tree_view_column_cell_set_cell_data(col, model, &iter, FALSE, FALSE);
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(col));
    for (GList* c = cells; c; c = c->next) {
        if (GTK_IS_CELL_RENDERER_TEXT(c->data)) {
            gchar* text = nullptr;
            PangoAttrList* attrs = nullptr;
            g_object_get(c->data, "text", &text, "attributes", &attrs, nullptr);
            look.text = text ? text : "";
            g_free(text);
            if (attrs) {
                PangoAttrIterator* it = pango_attr_list_get_iterator(attrs);
                if (auto* fg = reinterpret_cast<PangoAttrColor*>(pango_attr_iterator_get(it, PANGO_ATTR_FOREGROUND))) {
                    look.coloured = true;
                    look.r = fg->color.red >> 8;
                    look.g = fg->color.green >> 8;
                    look.b = fg->color.blue >> 8;
                }
                pango_attr_iterator_destroy(it);
                pango_attr_list_unref(attrs);
            }
        } else if (GTK_IS_CELL_RENDERER_PIXBUF(c->data)) {
            GdkPixbuf* pixbuf = nullptr;
            g_object_get(c->data, "pixbuf", &pixbuf, nullptr);
            look.pixbuf = pixbuf;
            if (pixbuf)
                g_object_unref(pixbuf);
        }
    }
    g_list_free(cells);
    return look;
}

// A point inside the row, in the tree's client coordinates.
int RowY(TTreeView& tree, TddNode* node)
{
    return tree.RowTop(node) + 5;
}

} // namespace

TEST_F(Trees, FillingGivesBothTreesTheSameShapeWithPartnersAndButtons)
{
    TqelMain& w = OpenTrees();
    EXPECT_EQ(Names(w.trv_Links), (Strings{"a", "b", "lfolder", "-", "top.txt"}));
    EXPECT_EQ(Names(w.trv_Rchts), (Strings{"a", "b", "-", "rfolder", "top.txt"}));
    const auto& l = w.trv_Links.Children(nullptr);
    const auto& r = w.trv_Rchts.Children(nullptr);
    ASSERT_EQ(l.size(), r.size());
    for (size_t i = 0; i < l.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(l[i]->ndPartner, r[i]);
        EXPECT_EQ(r[i]->ndPartner, l[i]);
        EXPECT_FALSE(l[i]->ndLoaded);
        EXPECT_FALSE(r[i]->ndLoaded);
        // Only a named folder can be opened: placeholders and files have no button.
        const bool folder = l[i]->ndItemTyp == TVerzeichnis;
        EXPECT_EQ(w.trv_Links.HasChildren(l[i]), folder && !l[i]->Name().empty());
        EXPECT_EQ(w.trv_Rchts.HasChildren(r[i]), folder && !r[i]->Name().empty());
        if (folder) {
            EXPECT_EQ(l[i]->SizeText(), "");
            EXPECT_EQ(r[i]->SizeText(), "");
        }
    }
    EXPECT_EQ(l[4]->SizeText(), "5");
    EXPECT_EQ(r[4]->SizeText(), "2");
    EXPECT_EQ(l[4]->AllPath(), dir_ / "left/top.txt");
    EXPECT_EQ(r[2]->ndItemTyp, TVerzeichnis) << "a folder's placeholder is a folder row";
}

class TreesOpenedFrom : public Trees, public ::testing::WithParamInterface<bool> {};

TEST_P(TreesOpenedFrom, EitherSideFillsBothTreesAlike)
{
    TqelMain& w = OpenTrees();
    const bool fromLeft = GetParam();
    TTreeView& tree = fromLeft ? w.trv_Links : w.trv_Rchts;
    TddNode* a = Find(tree, "a");
    tree.SetExpanded(a, true);

    TddNode* la = Find(w.trv_Links, "a");
    TddNode* ra = Find(w.trv_Rchts, "a");
    EXPECT_TRUE(w.trv_Links.Expanded(la));
    EXPECT_TRUE(w.trv_Rchts.Expanded(ra)) << "the partner follows";
    EXPECT_TRUE(la->ndLoaded);
    EXPECT_TRUE(ra->ndLoaded);
    EXPECT_EQ(Names(w.trv_Links, la), (Strings{"sub", "lonly.txt", "newer.txt", "-"}));
    EXPECT_EQ(Names(w.trv_Rchts, ra), (Strings{"-", "-", "newer.txt", "ronly.txt"}));
    for (size_t i = 0; i < la->ndChildren.size(); ++i)
        EXPECT_EQ(la->ndChildren[i]->ndPartner, ra->ndChildren[i]);

    TddNode* sub = Find(w.trv_Links, "sub", la);
    EXPECT_TRUE(w.trv_Links.HasChildren(sub));
    EXPECT_FALSE(w.trv_Rchts.HasChildren(sub->ndPartner));
    EXPECT_EQ(sub->AllPath(), dir_ / "left/a");
    EXPECT_EQ(sub->RelPath(), "a/");
    EXPECT_EQ(Find(w.trv_Links, "lonly.txt", la)->ndFarbcode, TBlau);
    EXPECT_EQ(Find(w.trv_Links, "lonly.txt", la)->ndPartner->ndFarbcode, TGrau);
    EXPECT_EQ(Find(w.trv_Links, "newer.txt", la)->ndFarbcode, TGruen);
    EXPECT_EQ(Find(w.trv_Rchts, "newer.txt", ra)->ndFarbcode, TRot);
}

INSTANTIATE_TEST_SUITE_P(Side, TreesOpenedFrom, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Left" : "Right"; });

TEST_F(Trees, APlaceholderFolderGetsPlaceholderChildrenWhenItsPartnerOpens)
{
    TqelMain& w = OpenTrees();
    TddNode* lfolder = Find(w.trv_Links, "lfolder");
    TddNode* placeholder = lfolder->ndPartner;
    ASSERT_FALSE(w.trv_Rchts.HasChildren(placeholder));

    w.trv_Links.SetExpanded(lfolder, true);
    EXPECT_EQ(Names(w.trv_Links, lfolder), (Strings{"x.txt"}));
    EXPECT_EQ(Names(w.trv_Rchts, placeholder), (Strings{"-"}));
    EXPECT_EQ(placeholder->ndChildren[0]->ndFarbcode, TGrau);
    EXPECT_EQ(lfolder->ndChildren[0]->ndFarbcode, TBlau);
    EXPECT_TRUE(w.trv_Rchts.Expanded(placeholder)) << "the placeholder opens with its partner";
}

TEST_F(Trees, AFolderWhoseFilesAreAllEqualLosesItsButtonOnBothSides)
{
    TqelMain& w = OpenTrees();
    TddNode* b = Find(w.trv_Links, "b");
    w.trv_Links.SetExpanded(b, true);
    EXPECT_FALSE(w.trv_Links.Expanded(b));
    EXPECT_TRUE(b->ndLoaded);
    EXPECT_TRUE(b->ndPartner->ndLoaded);
    EXPECT_FALSE(w.trv_Links.HasChildren(b));
    EXPECT_FALSE(w.trv_Rchts.HasChildren(b->ndPartner));
    EXPECT_FALSE(w.trv_Rchts.Expanded(b->ndPartner));
}

TEST_F(Trees, GleicheDateienZeigenShowsTheEqualFilesWithoutColourMarkOrCount)
{
    TqelMain& w = OpenTrees();
    EXPECT_FALSE(w.cb_ShowEqual.get_active());
    EXPECT_EQ(w.cb_ShowEqual.get_label(), "gleiche Dateien _zeigen");
    w.trv_Links.SetExpanded(Find(w.trv_Links, "a"), true);
    w.cb_ShowEqual.set_active(true);
    Flush();

    // Read anew with the place kept: a stays open and now holds its equal file too; b, whose
    // only file is equal, opens to it.
    TddNode* a = Find(w.trv_Links, "a");
    ASSERT_TRUE(a);
    EXPECT_TRUE(w.trv_Links.Expanded(a));
    EXPECT_EQ(Names(w.trv_Links, a), (std::vector<std::string>{"sub", "lonly.txt", "newer.txt", "-", "same.txt"}));
    TddNode* b = Find(w.trv_Links, "b");
    ASSERT_TRUE(w.trv_Links.HasChildren(b));
    w.trv_Links.SetExpanded(b, true);
    TddNode* same = Find(w.trv_Links, "same2.txt", b);
    ASSERT_TRUE(same);
    ASSERT_TRUE(Find(w.trv_Rchts, "same2.txt", b->ndPartner));
    // Neither side of it is coloured, nor is a folder marked for it.
    EXPECT_FALSE(Look(w.trv_Links, same, 0).coloured);
    EXPECT_FALSE(Look(w.trv_Rchts, same->ndPartner, 1).coloured);
    EXPECT_EQ(b->ndMark, TddNode::kNoMark);
    // It counts in no selection and "suchen" leaves it alone.
    w.trv_Links.Select(same);
    EXPECT_EQ(Options->anzDatLeft, 0);
    w.trv_Links.ClearSelection();
    w.bbt_FindLinks.clicked();
    EXPECT_FALSE(w.trv_Links.Selected(same));
    EXPECT_FALSE(w.trv_Links.Selected(Find(w.trv_Links, "same.txt", a)));

    w.cb_ShowEqual.set_active(false);
    Flush();
    EXPECT_FALSE(Find(w.trv_Links, "same.txt", Find(w.trv_Links, "a")));
    EXPECT_FALSE(w.trv_Links.HasChildren(Find(w.trv_Links, "b")));
}

TEST_F(Trees, ClosingFollowsAndAPairIsReadOnlyOnce)
{
    TqelMain& w = OpenTrees();
    TddNode* la = Find(w.trv_Links, "a");
    TddNode* ra = la->ndPartner;
    w.trv_Links.SetExpanded(la, true);
    dir_.File("left/a/later.txt", "l", kOld);

    w.trv_Links.SetExpanded(la, false);
    EXPECT_FALSE(w.trv_Rchts.Expanded(ra));
    w.trv_Rchts.SetExpanded(ra, true);
    EXPECT_TRUE(w.trv_Links.Expanded(la));
    EXPECT_EQ(Names(w.trv_Links, la), (Strings{"sub", "lonly.txt", "newer.txt", "-"}))
        << "opening again reads nothing";
}

TEST_F(Trees, DoubleClickTogglesAndOpeningAllLevelsReadsEachOne)
{
    TqelMain& w = OpenTrees();
    TddNode* la = Find(w.trv_Links, "a");
    GtkTreePath* path = w.trv_Links.PathOf(la);
    gtk_tree_view_row_activated(w.trv_Links.gobj(), path, gtk_tree_view_get_column(w.trv_Links.gobj(), 0));
    EXPECT_TRUE(w.trv_Rchts.Expanded(la->ndPartner));
    gtk_tree_view_row_activated(w.trv_Links.gobj(), path, gtk_tree_view_get_column(w.trv_Links.gobj(), 0));
    EXPECT_FALSE(w.trv_Rchts.Expanded(la->ndPartner));

    // Shift+Right or "*" on the cursor row: every level below it is read and opened.
    gtk_tree_view_set_cursor(w.trv_Links.gobj(), path, nullptr, FALSE);
    gboolean handled = FALSE;
    g_signal_emit_by_name(w.trv_Links.gobj(), "expand-collapse-cursor-row", FALSE, TRUE, TRUE, &handled);
    gtk_tree_path_free(path);
    TddNode* sub = Find(w.trv_Links, "sub", la);
    EXPECT_TRUE(w.trv_Links.Expanded(sub));
    EXPECT_TRUE(w.trv_Rchts.Expanded(sub->ndPartner));
    EXPECT_EQ(Names(w.trv_Rchts, sub->ndPartner), (Strings{"-"}));
}

TEST_F(Trees, FullExpandOpensEveryFolderPairInBothTrees)
{
    TqelMain& w = OpenTrees();
    w.trv_Links.FullExpand();
    int rows = 0;
    w.trv_Links.ForEach([&](TddNode* n) {
        ++rows;
        if (w.trv_Links.HasChildren(n)) {
            EXPECT_TRUE(w.trv_Links.Expanded(n)) << n->Name();
            EXPECT_TRUE(w.trv_Rchts.Expanded(n->ndPartner)) << n->Name();
        }
        EXPECT_EQ(n->ndChildren.size(), n->ndPartner->ndChildren.size());
    });
    EXPECT_EQ(rows, 11);
    EXPECT_EQ(static_cast<size_t>(rows), w.trv_Rchts.RowCount());
    EXPECT_EQ(Names(w.trv_Links, Find(w.trv_Links, "sub", Find(w.trv_Links, "a"))), (Strings{"deep.txt"}));
}

TEST_F(Trees, ScrollingIsMirroredBothWays)
{
    for (int i = 0; i < 120; ++i)
        dir_.File("left/many/f" + std::to_string(1000 + i), "x", kOld);
    dir_.Dir("right");
    TqelMain& w = OpenPair();
    w.resize(620, 500);
    // Name columns wider than the trees, as a user may drag them.
    for (TTreeView* t : {&w.trv_Links, &w.trv_Rchts}) {
        GtkTreeViewColumn* col = gtk_tree_view_get_column(t->gobj(), 0);
        col->use_resized_width = TRUE;
        col->resized_width = 600;
        gtk_widget_queue_resize(GTK_WIDGET(t->gobj()));
    }
    w.trv_Links.SetExpanded(Find(w.trv_Links, "many"), true);
    Gtk::Adjustment* lv = w.scr_Links.get_vadjustment();
    Gtk::Adjustment* rv = w.scr_Rchts.get_vadjustment();
    ASSERT_TRUE(WaitFor([&] { return lv->get_upper() > 3000 && rv->get_upper() > 3000; }));

    lv->set_value(960);
    EXPECT_EQ(rv->get_value(), 960);
    rv->set_value(320);
    EXPECT_EQ(lv->get_value(), 320);

    // Sideways too, so that the same column is in view on both sides; the vertical offset
    // stays where it was.
    Gtk::Adjustment* lh = w.scr_Links.get_hadjustment();
    Gtk::Adjustment* rh = w.scr_Rchts.get_hadjustment();
    ASSERT_TRUE(WaitFor([&] { return lh->get_upper() > lh->get_page_size() + 50 && rh->get_upper() > rh->get_page_size() + 50; }));
    lh->set_value(40);
    EXPECT_EQ(lh->get_value(), 40);
    EXPECT_EQ(rh->get_value(), 40);
    rh->set_value(rh->get_upper() - rh->get_page_size());
    EXPECT_EQ(lh->get_value(), rh->get_value());
    rh->set_value(0);
    EXPECT_EQ(lh->get_value(), 0);
    EXPECT_EQ(rv->get_value(), 320);
    EXPECT_EQ(lv->get_value(), 320);
}

TEST_F(Trees, AnOpenedRowScrollsAsManyOfItsChildrenIntoViewAsFit)
{
    for (int i = 0; i < 25; ++i)
        dir_.File("left/a" + std::to_string(10 + i) + "/x", "x", kOld);
    for (int i = 0; i < 120; ++i)
        dir_.File("left/zz/f" + std::to_string(1000 + i), "x", kOld);
    dir_.Dir("right");
    TqelMain& w = OpenPair();
    w.resize(800, 500);
    Gtk::Adjustment* lv = w.scr_Links.get_vadjustment();
    Gtk::Adjustment* rv = w.scr_Rchts.get_vadjustment();
    ASSERT_TRUE(WaitFor([&] { return lv->get_upper() > lv->get_page_size() + 100; }));
    lv->set_value(lv->get_upper() - lv->get_page_size());
    TddNode* zz = Find(w.trv_Links, "zz");
    ASSERT_GT(w.trv_Links.RowTop(zz), 100);

    w.trv_Links.SetExpanded(zz, true);
    // Not all 120 children fit: the row itself goes to the top, its children below it.
    EXPECT_TRUE(WaitFor([&] { return w.trv_Links.RowTop(zz) == 0; }));
    EXPECT_EQ(rv->get_value(), lv->get_value());
    EXPECT_EQ(w.trv_Rchts.RowTop(zz->ndPartner), 0);
}

TEST_F(Trees, RowsShowTheirTextsColoursAndPictures)
{
    TqelMain& w = OpenTrees();
    TddNode* la = Find(w.trv_Links, "a");
    w.trv_Links.SetExpanded(la, true);
    TddNode* ra = la->ndPartner;
    auto icon = [&](int i) { return w.iml_Icons.Get(i)->gobj(); };
    struct Case {
        const char* what;
        TTreeView* tree;
        TddNode* row;
        bool nameColoured;
        int r, g, b;   // colour of the date (and of the name where coloured)
        int image;
    };
    const Case cases[] = {
        // A folder's date takes the colour of the strongest difference known below it (a
        // test of its own); one on one side only differs throughout.
        {"open folder", &w.trv_Links, la, false, 0, 128, 0, 1},
        {"closed folder", &w.trv_Links, Find(w.trv_Links, "lfolder"), false, 0, 0, 255, 0},
        {"folder placeholder", &w.trv_Rchts, ra->ndChildren[0], false, 128, 128, 128, 0},
        {"newer file", &w.trv_Links, la->ndChildren[2], true, 0, 128, 0, 2},
        {"older file", &w.trv_Rchts, ra->ndChildren[2], true, 255, 0, 0, 3},
        {"file only here", &w.trv_Links, la->ndChildren[1], true, 0, 0, 255, 4},
        {"file placeholder", &w.trv_Rchts, ra->ndChildren[1], true, 128, 128, 128, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CellLook name = Look(*c.tree, c.row, 0);
        CellLook date = Look(*c.tree, c.row, 1);
        CellLook size = Look(*c.tree, c.row, 2);
        EXPECT_EQ(name.text, c.row->Name());
        EXPECT_EQ(date.text, c.row->DateText());
        EXPECT_EQ(name.pixbuf, icon(c.image));
        EXPECT_EQ(date.pixbuf, nullptr);
        EXPECT_EQ(name.coloured, c.nameColoured);
        if (c.nameColoured) {
            EXPECT_EQ((std::array{name.r, name.g, name.b}), (std::array{c.r, c.g, c.b}));
        }
        ASSERT_TRUE(date.coloured);
        EXPECT_EQ((std::array{date.r, date.g, date.b}), (std::array{c.r, c.g, c.b}));
        EXPECT_EQ((std::array{size.r, size.g, size.b}), (std::array{c.r, c.g, c.b}));
        if (c.row->ndItemTyp == TVerzeichnis) {
            EXPECT_EQ(size.text, "") << "a folder row shows no size";
        }
    }
    EXPECT_EQ(Look(w.trv_Links, la->ndChildren[1], 2).text, "4");
}

TEST_F(Trees, AFolderDateTakesTheColourOfTheStrongestDifferenceKnownBelowIt)
{
    // c/d holds a newer file on the left and a file only on the right.
    dir_.File("left/c/d/e.txt", "new", kNew);
    dir_.File("right/c/d/e.txt", "old", kOld);
    dir_.File("right/c/d/f.txt", "f", kOld);
    TqelMain& w = OpenTrees();
    auto date = [](TTreeView& tree, TddNode* row) {
        const CellLook look = Look(tree, row, 1);
        return std::array{look.r, look.g, look.b};
    };
    const std::array grey{128, 128, 128}, green{0, 128, 0}, red{255, 0, 0}, blue{0, 0, 255};

    TddNode* lc = Find(w.trv_Links, "c");
    TddNode* lb = Find(w.trv_Links, "b");
    // Nothing below them read yet; a folder on one side only is known to differ.
    EXPECT_EQ(date(w.trv_Links, lc), grey);
    EXPECT_EQ(date(w.trv_Links, Find(w.trv_Links, "lfolder")), blue);
    EXPECT_EQ(date(w.trv_Rchts, Find(w.trv_Rchts, "rfolder")), blue);

    // c holds only the folder d, on both sides and not read: still nothing known.
    w.trv_Links.SetExpanded(lc, true);
    EXPECT_EQ(date(w.trv_Links, lc), grey);
    TddNode* ld = Find(w.trv_Links, "d", lc);
    ASSERT_TRUE(ld);
    // Reading d marks it and c above it on each side with that side's strongest colour:
    // green before grey on the left, red before blue on the right.
    w.trv_Links.SetExpanded(ld, true);
    EXPECT_EQ(date(w.trv_Links, ld), green);
    EXPECT_EQ(date(w.trv_Links, lc), green);
    EXPECT_EQ(date(w.trv_Rchts, ld->ndPartner), red);
    EXPECT_EQ(date(w.trv_Rchts, lc->ndPartner), red);
    // Closing keeps what was learnt.
    w.trv_Links.SetExpanded(lc, false);
    EXPECT_EQ(date(w.trv_Links, lc), green);

    // A folder whose files are all equal shows no mark once read.
    w.trv_Links.SetExpanded(lb, true);
    EXPECT_EQ(date(w.trv_Links, lb), grey);
}

TEST_F(Trees, ALinkShowsItsArrowAndTargetAndNeverOpens)
{
    dir_.Dir("left/a");
    dir_.Dir("right/a");
    for (const auto& [path, target, time] : {std::tuple{"left/zu", "a", kNew}, std::tuple{"right/zu", "../a", kOld},
                                             std::tuple{"left/nur", "zu", kOld}}) {
        ASSERT_EQ(symlink(target, (dir_ / path).c_str()), 0);
        SetMTime(dir_ / path, time);
    }
    TqelMain& w = OpenPair();
    ASSERT_EQ(Names(w.trv_Links), (Strings{"a", "nur", "zu"}));
    auto icon = [&](int i) { return w.iml_Icons.Get(i)->gobj(); };
    TddNode* zu = Find(w.trv_Links, "zu");
    TddNode* nur = Find(w.trv_Links, "nur");
    struct Case { TTreeView* tree; TddNode* row; int image; const char* size; };
    for (const Case& c : {Case{&w.trv_Links, zu, imgLinkGreen, "\u2192 a"}, Case{&w.trv_Rchts, zu->ndPartner, imgLinkRed, "\u2192 ../a"},
                          Case{&w.trv_Links, nur, imgLinkBlue, "\u2192 zu"}, Case{&w.trv_Rchts, nur->ndPartner, imgFileGrey, ""}}) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(Look(*c.tree, c.row, 0).pixbuf, icon(c.image));
        EXPECT_EQ(Look(*c.tree, c.row, 2).text, c.size);
        EXPECT_FALSE(c.tree->HasChildren(c.row));
    }
    EXPECT_EQ(zu->AllPath(), dir_ / "left/zu");
}

TEST_F(Trees, NamesThatAreNotUtf8AreShownReadableAndKeptAsBytes)
{
    const std::string folder = "d\xfcr";
    const std::string file = "caf\xe9.txt";
    dir_.File("left/" + folder + "/" + file, "x", kOld);
    dir_.File("right/" + folder + "/" + file, "xy", kNew);
    TqelMain& w = OpenPair();
    TddNode* row = Find(w.trv_Links, folder);
    ASSERT_NE(row, nullptr);
    w.trv_Links.SetExpanded(row, true);
    ASSERT_EQ(Names(w.trv_Links, row), (Strings{file}));
    TddNode* child = row->ndChildren[0];
    EXPECT_EQ(child->AllPath(), dir_ / ("left/" + folder + "/" + file));
    EXPECT_EQ(child->ndFarbcode, TRot);
    const std::string shown = Look(w.trv_Links, child, 0).text;
    EXPECT_EQ(shown, Glib::filename_display_name(file));
    EXPECT_TRUE(g_utf8_validate(shown.c_str(), -1, nullptr));
}

TEST_F(Trees, AScanErrorWhileOpeningLeavesTheRowClosedAndUnread)
{
    static bool installed = false;
    if (!installed) {
        InstallExceptionHandler();
        installed = true;
    }
    // Only folders at the top: the bad expression is first tested inside a.
    dir_.File("left/a/f.txt", "x", kOld);
    dir_.File("right/a/f.txt", "x", kNew);
    TqelMain& w = OpenPair("(");
    ASSERT_TRUE(boxes_.shown.empty());
    TddNode* a = Find(w.trv_Links, "a");
    w.trv_Links.SetExpanded(a, true);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_FALSE(w.trv_Links.Expanded(a));
    EXPECT_FALSE(w.trv_Rchts.Expanded(a->ndPartner));
    EXPECT_FALSE(a->ndLoaded);
    EXPECT_TRUE(w.trv_Links.HasChildren(a)) << "a later attempt reads again";
    EXPECT_EQ(FilterExpr, nullptr);
}

TEST_F(Trees, ContextMenusFollowTheKindOfRowAndPopupPosTheRowHit)
{
    TqelMain& w = OpenTrees();
    TddNode* file = Find(w.trv_Links, "top.txt");
    TddNode* folder = Find(w.trv_Rchts, "a");
    bool handled = false;
    EXPECT_EQ(w.trv_Links.PopupMenu, &w.mpuLinksDirs);
    EXPECT_EQ(w.trv_Rchts.PopupMenu, &w.mpuRchtsDirs);

    w.trv_Links.Select(Find(w.trv_Links, "b"));
    w.treeContextPopup(w.trv_Links, 30, RowY(w.trv_Links, file), handled);
    EXPECT_EQ(w.trv_Links.PopupMenu, &w.mpuLinksFiles);
    EXPECT_EQ(w.trv_Rchts.PopupMenu, &w.mpuRchtsFiles);
    EXPECT_EQ(w.PopupPos->x, 30);
    EXPECT_EQ(w.PopupPos->y, RowY(w.trv_Links, file));
    EXPECT_EQ(w.trv_Links.SelectedCount(), 1) << "a file row leaves the selection alone";

    const int y = RowY(w.trv_Rchts, folder);
    w.treeContextPopup(w.trv_Rchts, 40, y, handled);
    EXPECT_EQ(w.trv_Links.PopupMenu, &w.mpuLinksDirs);
    EXPECT_EQ(w.trv_Rchts.PopupMenu, &w.mpuRchtsDirs);
    EXPECT_EQ(w.trv_Links.SelectedCount(), 0);
    EXPECT_EQ(w.trv_Rchts.SelectedNodes(), std::vector<TddNode*>{folder});

    // Empty space below the last row: nothing changes.
    w.treeContextPopup(w.trv_Rchts, 40, RowY(w.trv_Rchts, Find(w.trv_Rchts, "top.txt")) + 200, handled);
    EXPECT_EQ(w.PopupPos->x, 40);
    EXPECT_EQ(w.PopupPos->y, y);
    EXPECT_EQ(w.trv_Rchts.PopupMenu, &w.mpuRchtsDirs);

    w.mpuExpandRchtsClick();
    EXPECT_TRUE(w.trv_Rchts.Expanded(folder));
    EXPECT_TRUE(w.trv_Links.Expanded(folder->ndPartner));
    w.mpuCollapseRchtsClick();
    EXPECT_FALSE(w.trv_Rchts.Expanded(folder));
    EXPECT_FALSE(w.trv_Links.Expanded(folder->ndPartner));

    // The commands act one pixel below and right of PopupPos: on the row whose last pixel
    // line was hit, that is the next row.
    w.PopupPos = {40, w.trv_Links.RowTop(Find(w.trv_Links, "a")) + w.trv_Links.RowHeight() - 1};
    w.mpuExpandLinksClick();
    EXPECT_FALSE(w.trv_Links.Expanded(Find(w.trv_Links, "a")));
    EXPECT_FALSE(w.trv_Links.HasChildren(Find(w.trv_Links, "b"))) << "b was opened and is empty";
}

TEST_F(Trees, ARightClickSelectsTheRowAndOpensTheTreesMenu)
{
    TqelMain& w = OpenTrees();
    TddNode* file = Find(w.trv_Links, "top.txt");
    w.trv_Links.Select(Find(w.trv_Links, "lfolder"));
    w.trv_Links.RightClick(30, RowY(w.trv_Links, file));
    EXPECT_EQ(w.trv_Links.SelectedNodes(), std::vector<TddNode*>{file});
    EXPECT_TRUE(WaitFor([&] { return w.mpuLinksFiles.get_visible(); }));
    w.mpuLinksFiles.popdown();
}

TEST_F(Trees, ColumnsRowsAndSelectionAreSetUpAsDesigned)
{
    GdkScreen* screen = gdk_screen_get_default();
    const double before = gdk_screen_get_resolution(screen);
    gdk_screen_set_resolution(screen, 96);
    TqelMain& w = OpenTrees();
    gdk_screen_set_resolution(screen, before);
    for (TTreeView* tree : {&w.trv_Links, &w.trv_Rchts}) {
        const bool left = tree == &w.trv_Links;
        SCOPED_TRACE(left ? "left" : "right");
        ASSERT_EQ(tree->get_columns().size(), 3u);
        const char* captions[] = {"Name", "Datum", "Größe"};
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(tree->get_column(c)->get_title(), captions[c]);
            EXPECT_EQ(tree->get_column(c)->get_reorderable(), left);
            EXPECT_TRUE(tree->get_column(c)->get_resizable());
        }
        EXPECT_EQ(tree->RequestedWidth(0), 300);
        EXPECT_EQ(tree->ColumnWidth(2), 150);
        EXPECT_EQ(tree->get_column(2)->get_alignment(), 1.0f);
        // The date column takes what the others leave, but never less than a date needs.
        ASSERT_TRUE(WaitFor([&] {
            return tree->ColumnWidth(1) ==
                   std::max(tree->RestMinWidth(), tree->get_allocation().get_width() - tree->ColumnWidth(0) - 150);
        }));
        EXPECT_TRUE(tree->get_headers_visible());
        EXPECT_TRUE(tree->get_enable_tree_lines());
        EXPECT_EQ(tree->get_selection()->get_mode(), Gtk::SELECTION_MULTIPLE);
        Gdk::Rectangle area;
        GtkTreePath* path = tree->PathOf(tree->Children(nullptr)[0]);
        tree->get_background_area(Gtk::TreeModel::Path(path, true), *tree->get_column(0), area);
        gtk_tree_path_free(path);
        EXPECT_EQ(area.get_height(), 32);
        EXPECT_EQ(tree->get_style()->get_base(Gtk::STATE_SELECTED).to_string(),
                  tree->get_style()->get_base(Gtk::STATE_ACTIVE).to_string());
        Gdk::Color green = tree->get_style()->get_base(Gtk::STATE_SELECTED);
        EXPECT_EQ(green.get_red() >> 8, 192);
        EXPECT_EQ(green.get_green() >> 8, 220);
        EXPECT_EQ(green.get_blue() >> 8, 192);
    }
    EXPECT_EQ(TqelMain::NameColumnWidth(96), 300);
    EXPECT_EQ(TqelMain::NameColumnWidth(97), 400);
    EXPECT_EQ(TqelMain::NameColumnWidth(-1), 300) << "unknown density";
}

TEST_F(Trees, AScreenOfMoreThan96PixelsPerInchWidensTheNameColumn)
{
    GdkScreen* screen = gdk_screen_get_default();
    const double before = gdk_screen_get_resolution(screen);
    gdk_screen_set_resolution(screen, 120);
    TqelMain& w = OpenTrees();
    EXPECT_EQ(w.trv_Links.RequestedWidth(0), 400);
    EXPECT_EQ(w.trv_Rchts.RequestedWidth(0), 400);
    window_.reset();
    gdk_screen_set_resolution(screen, before);
}

namespace {

// What a user's drag of a column's right border leaves behind, as GTK's own drag does it.
void DragColumn(TTreeView& tree, int column, int width)
{
    GtkTreeViewColumn* col = gtk_tree_view_get_column(tree.gobj(), column);
    col->use_resized_width = TRUE;
    col->resized_width = width;
    gtk_widget_queue_resize(GTK_WIDGET(tree.gobj()));
}

// The width a column needs for the widest of the texts, with the room the view and the cell
// keep beside it.
int TextsNeed(TTreeView& tree, int column, const std::vector<std::string>& texts)
{
    int separator = 0, focusLine = 0, xpad = 0;
    gtk_widget_style_get(GTK_WIDGET(tree.gobj()), "horizontal-separator", &separator, "focus-line-width", &focusLine,
                         nullptr);
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(gtk_tree_view_get_column(tree.gobj(), column)));
    g_object_get(cells->data, "xpad", &xpad, nullptr);
    g_list_free(cells);
    int widest = 0;
    for (const std::string& text : texts) {
        int w = 0, h = 0;
        tree.create_pango_layout(text)->get_pixel_size(w, h);
        widest = std::max(widest, w);
    }
    return widest + 2 * xpad + separator + 2 * focusLine;
}

// The widest date text the tree shows.
int WidestDateNeeds(TTreeView& tree)
{
    std::vector<std::string> dates;
    tree.ForEach([&](TddNode* n) { dates.push_back(n->DateText()); });
    return TextsNeed(tree, 1, dates);
}

} // namespace

TEST_F(Trees, TheNameColumnTakesWhatDatesAndSizesLeaveButNeverLessThanAThird)
{
    dir_.File("left/a.txt", "1", 1798757940); // 31.12.2026 (as wide a date as any)
    dir_.File("right/a.txt", "1", 1798757940 - 86400 * 400);
    // The toolkit's settings set the density once when they are first made: before ours.
    gtk_settings_get_default();
    GdkScreen* screen = gdk_screen_get_default();
    const double before = gdk_screen_get_resolution(screen);
    std::map<int, int> dateMin;
    for (int dpi : {96, 100, 120}) {
        SCOPED_TRACE(dpi);
        gdk_screen_set_resolution(screen, dpi);
        TqelMain& w = OpenPair();
        const int name = dpi == 96 ? 300 : 400;
        for (TTreeView* tree : {&w.trv_Links, &w.trv_Rchts}) {
            Gtk::ScrolledWindow& scr = tree == &w.trv_Links ? w.scr_Links : w.scr_Rchts;
            Gtk::Adjustment* h = scr.get_hadjustment();
            // The default size: the three would not fit; the name column gives way, so that
            // whole dates and sizes show without scrolling sideways.
            ASSERT_TRUE(WaitFor([&] {
                return tree->ColumnWidth(0) + tree->ColumnWidth(1) + 150 == tree->get_allocation().get_width();
            }));
            EXPECT_EQ(h->get_upper(), h->get_page_size()) << "no sideways scrolling";
            EXPECT_LT(tree->ColumnWidth(0), name);
            EXPECT_GE(tree->ColumnWidth(0), name / 3);
            EXPECT_EQ(tree->ColumnWidth(1), tree->RestMinWidth());
            EXPECT_GE(tree->ColumnWidth(1), std::max(WidestDateNeeds(*tree), TextsNeed(*tree, 1, {"15.12.2026 13:45"})));
            EXPECT_EQ(tree->ColumnWidth(2), 150);
            EXPECT_GE(tree->ColumnWidth(2), TextsNeed(*tree, 2, {"1.234.567.890"}));
            dateMin[dpi] = tree->RestMinWidth();
        }
        // A width the user drags the name column to stays, even where the tree must scroll.
        DragColumn(w.trv_Links, 0, name);
        EXPECT_TRUE(WaitFor([&] {
            Gtk::Adjustment* h = w.scr_Links.get_hadjustment();
            return w.trv_Links.ColumnWidth(0) == name && h->get_upper() > h->get_page_size();
        }));
        // Widened: the name column takes all that is left, the size and date columns keep
        // their widths; where the user dragged the name column, the date column takes it.
        w.resize(1700, 627);
        for (TTreeView* tree : {&w.trv_Links, &w.trv_Rchts}) {
            Gtk::ScrolledWindow& scr = tree == &w.trv_Links ? w.scr_Links : w.scr_Rchts;
            ASSERT_TRUE(WaitFor([&] {
                const int avail = tree->get_allocation().get_width();
                if (tree == &w.trv_Links)
                    return avail > 800 && tree->ColumnWidth(1) == avail - name - 150;
                return avail > 800 && tree->ColumnWidth(1) == tree->RestMinWidth() &&
                       tree->ColumnWidth(0) == avail - tree->RestMinWidth() - 150;
            }));
            EXPECT_EQ(tree->ColumnWidth(2), 150);
            EXPECT_EQ(scr.get_hadjustment()->get_upper(), scr.get_hadjustment()->get_page_size()) << "no sideways scrolling";
        }
        // The user drags the name column narrower, then the border between date and size.
        TTreeView& t = w.trv_Links;
        const int avail = t.get_allocation().get_width();
        DragColumn(t, 0, 200);
        EXPECT_TRUE(WaitFor([&] { return t.ColumnWidth(0) == 200 && t.ColumnWidth(1) == avail - 350; }));
        DragColumn(t, 1, 250);
        EXPECT_TRUE(WaitFor([&] { return t.ColumnWidth(1) == 250 && t.ColumnWidth(2) == avail - 450; }));
        EXPECT_EQ(t.ColumnWidth(0), 200);
        DragColumn(t, 1, 20);
        EXPECT_TRUE(WaitFor([&] { return t.ColumnWidth(1) == t.RestMinWidth(); })) << "never less than a date";
        EXPECT_GT(w.trv_Rchts.ColumnWidth(0), 400) << "each tree keeps its own columns";
        // At the window's least width the name column keeps at least a third of the tree;
        // where that leaves too little, the tree scrolls sideways to the rest.
        TTreeView& r = w.trv_Rchts;
        w.resize(1, 627);
        EXPECT_TRUE(WaitFor([&] {
            const int avail = r.get_allocation().get_width();
            const int room = avail - r.RestMinWidth() - 150;
            Gtk::Adjustment* h = w.scr_Rchts.get_hadjustment();
            return avail < 500 && r.ColumnWidth(0) == std::max(avail / 3, room) &&
                   r.ColumnWidth(1) == r.RestMinWidth() && (h->get_upper() > h->get_page_size()) == (avail / 3 > room);
        })) << r.get_allocation().get_width() << " " << r.ColumnWidth(0);
        window_.reset();
    }
    gdk_screen_set_resolution(screen, before);
    EXPECT_GT(dateMin[120], dateMin[96]) << "a denser screen draws the same date wider";
}

// ---- the tree layer's selection reports, which the selection rules build on ----

TEST_F(Trees, EverySelectionChangeIsReportedRowByRow)
{
    TqelMain& w = OpenTrees();
    TTreeView& t = w.trv_Links;
    std::vector<std::string> events;
    t.OnAddToSelection = [&](TTreeView&, TddNode* n) { events.push_back("+" + std::string(n->Name())); };
    t.OnRemoveFromSelection = [&](TTreeView&, TddNode* n) { events.push_back("-" + std::string(n->Name())); };
    TddNode* a = Find(t, "a");
    t.SetExpanded(a, true);

    // By code.
    t.Select(Find(t, "b"));
    t.Select(Find(t, "b"));
    t.Select(Find(t, "lonly.txt", a));
    EXPECT_EQ(t.SelectedCount(), 2);
    t.Unselect(Find(t, "b"));
    EXPECT_EQ(events, (Strings{"+b", "+lonly.txt", "-b"}));
    events.clear();

    // As the user does it, through the view's own selection.
    GtkTreeSelection* sel = gtk_tree_view_get_selection(t.gobj());
    GtkTreePath* path = t.PathOf(Find(t, "top.txt"));
    gtk_tree_selection_select_path(sel, path);
    gtk_tree_path_free(path);
    EXPECT_EQ(events, (Strings{"+top.txt"}));
    events.clear();

    // Closing a row drops its selected children from the selection.
    t.SetExpanded(a, false);
    EXPECT_EQ(events, (Strings{"-lonly.txt"}));
    EXPECT_EQ(t.SelectedNodes(), std::vector<TddNode*>{Find(t, "top.txt")});
    events.clear();

    gtk_tree_selection_select_all(sel);
    EXPECT_EQ(t.SelectedCount(), 5);
    EXPECT_EQ(events.size(), 4u);
    events.clear();
    t.ClearSelection();
    EXPECT_EQ(events.size(), 5u);
    EXPECT_EQ(t.SelectedCount(), 0);
    EXPECT_EQ(gtk_tree_selection_count_selected_rows(sel), 0);

    // A rule over every row selects the shown ones in tree order, across levels, and reports
    // each; rows of a closed folder stay out, and so do the rows the rule does not want.
    t.ClearSelection();
    events.clear();
    t.SetExpanded(a, true);
    TddNode* lfolder = Find(t, "lfolder");
    t.SetExpanded(lfolder, true);
    t.SetExpanded(lfolder, false);
    ASSERT_EQ(t.ChildCount(lfolder), 1);
    t.SelectWhere([&](const TddNode* n) { return n != a && n != Find(t, "b"); });
    EXPECT_EQ(events, (Strings{"+sub", "+lonly.txt", "+newer.txt", "+", "+lfolder", "+", "+top.txt"}));
    Strings selected;
    for (const TddNode* n : t.SelectedNodes())
        selected.emplace_back(n->Name());
    EXPECT_EQ(selected, (Strings{"sub", "lonly.txt", "newer.txt", "", "lfolder", "", "top.txt"}));
    EXPECT_EQ(t.SelectedCount(), 7);
    EXPECT_EQ(gtk_tree_selection_count_selected_rows(sel), 7);
    t.ClearSelection();

    // Clearing the tree reports the rows that leave with it.
    t.Select(Find(t, "b"));
    events.clear();
    t.Clear();
    EXPECT_EQ(events, (Strings{"-b"}));
    EXPECT_EQ(t.RowCount(), 0u);
}
