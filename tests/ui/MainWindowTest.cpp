// The main window under a display: bounds and their settings file, the halves on resize, the
// option switches, the selection labels, the enabled states, closing, the channel at showing
// and the handler for escaped exceptions.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>

#include <glibmm/main.h>
#include <gtkmm/main.h>

#include "RecordingBoxes.h"
#include "TempDir.h"
#include "UiEvents.h"
#include "UiWait.h"
#include "app/ErrorHandler.h"
#include "app/qelmainfrm.h"
#include "platform/MessageChannel.h"
#include "profiles/ProfilClass.h"
#include "settings/KonfigDir.h"
#include "settings/OptionClass.h"

namespace fs = std::filesystem;

namespace {

// The path is worked out from the environment on each call, so a test that changes XDG_CONFIG_HOME
// shifts this folder, and with it SettingsFile(), until it puts the variable back.
std::string KonfigFolder()
{
    return KonfigDir(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), ApplicationName());
}

std::string SettingsFile()
{
    return KonfigFolder() + "/Kelvaron.xml";
}

// The attributes go into the MainForm element verbatim, without escaping, which lets a test pass
// malformed text on purpose. Any earlier content is replaced. The temporary stream closes at the
// end of its statement, so the file is complete on disk before a window is opened on it.
void WriteSettings(const std::string& attributes)
{
    fs::create_directories(fs::path(SettingsFile()).parent_path());
    std::ofstream(SettingsFile()) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CONFIG>\n  <MainForm "
                                  << attributes << "/>\n</CONFIG>\n";
}

// One profile whose two folders exist, so that showing the window activates it quietly.
void WriteProfileFile(const std::string& left, const std::string& right)
{
    // An output stream creates a file but no folders and would fail without a word, so the folder
    // has to exist first.
    fs::create_directories(fs::path(SettingsFile()).parent_path());
    std::ofstream(fs::path(SettingsFile()).parent_path() / "qel_Profile.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<profiles>\n  <profil id=\"Test\">\n"
        << "    <pfadLinks>" << left << "</pfadLinks>\n    <pfadrechts>" << right << "</pfadrechts>\n"
        << "    <filter>'.*'</filter>\n  </profil>\n</profiles>\n";
}

// Each test gets its own pair of profile folders, a recorder for the message boxes and at most one
// window, which Open() makes. Settings have to be written before Open(), because the tests expect
// the window to come up with them.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A settings file left by another test would change the starting bounds and profile, so
        // each test begins without one. The profile file is written anew because the folders it
        // names belong to this test's own sides_.
        fs::remove(SettingsFile());
        WriteProfileFile(sides_.Dir("links"), sides_.Dir("rechts"));
    }
    void TearDown() override
    {
        // The window goes before the file, so that nothing done while it is being destroyed can
        // leave settings behind for the next test.
        window_.reset();
        fs::remove(SettingsFile());
    }

    // make_unique builds the new window before the assignment destroys the old one. A test that
    // opens a second window therefore calls window_.reset() first, so that the two never exist
    // together.
    TqelMain& Open()
    {
        window_ = std::make_unique<TqelMain>();
        window_->show();
        // Before its first layout a GTK widget has an allocation one pixel wide, so a greater
        // width shows that the layout has run. EXPECT is used because ASSERT needs a function
        // returning void.
        EXPECT_TRUE(WaitFor([&] { return window_->get_mapped() && window_->get_allocation().get_width() > 1; }));
        return *window_;
    }

    // True when position, size and layout all agree. The allocation is compared as well, so that a
    // wait ends when the contents have been laid out at the new width and not merely when the
    // window reports it. Note the order, left before top, while the settings file lists top first.
    static bool HasBounds(TqelMain& w, int left, int top, int width, int height)
    {
        int x, y, cw, ch;
        w.get_position(x, y);
        w.get_size(cw, ch);
        return x == left && y == top && cw == width && ch == height &&
               w.get_allocation().get_width() == width;
    }

    // Members are destroyed in reverse order: the window first, then the recorder, then the
    // folders. Keep window_ last, so that the things it works with outlive it.
    TempDir sides_;
    RecordingBoxes boxes_;
    std::unique_ptr<TqelMain> window_;
};

TEST_F(MainWindow, FirstStartOpensAtDefaultBoundsWithTitleAndEmptySelection)
{
    TqelMain& w = Open();
    EXPECT_EQ(w.get_title(), "Kelvaron");
    // The window manager places and sizes a window asynchronously, so bounds are waited for rather
    // than read once.
    EXPECT_TRUE(WaitFor([&] { return HasBounds(w, 50, 50, 1010, 627); }));
    EXPECT_EQ(w.lab_AnzLeft.get_text(), "Ausgewählt: 0 Dateien");
    EXPECT_EQ(w.lab_AnzRght.get_text(), "Ausgewählt: 0 Dateien");
    EXPECT_FALSE(w.bbt_CopyLeftToRght.is_sensitive());
    EXPECT_FALSE(w.bbt_CopyRghtToLeft.is_sensitive());
    EXPECT_TRUE(w.bbt_FindLinks.is_sensitive());
    for (Gtk::CheckButton* cb : {&w.cb_AllowNewerFiles, &w.cb_AllowDeleteDir, &w.cb_AllowOverwriteWP, &w.cb_AllowHidden})
        EXPECT_FALSE(cb->get_active());
    EXPECT_EQ(Options->aktProfil(), 0) << "no stored profile: the first one";
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_TRUE(fs::is_directory(KonfigFolder()));
    // The focus may sit on an inner child of the combo box instead of the box itself, so a
    // descendant counts as well.
    Gtk::Widget* focus = w.get_focus();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus == &w.cmb_SelectProfil || focus->is_ancestor(w.cmb_SelectProfil))
        << "the first control of the tab order starts with the focus, not " << G_OBJECT_TYPE_NAME(focus->gobj());
}

TEST_F(MainWindow, StoredBoundsReplaceTheDefaultsAndBadValuesAreSkipped)
{
    // Four different numbers, so that a mix-up of top with left or width with height would show:
    // the window must stand at x 90, y 70.
    WriteSettings("qelMain_Top=\"70\" qelMain_Left=\"90\" qelMain_Width=\"920\" qelMain_Height=\"540\" aktuellesProfil=\"2\"");
    {
        TqelMain& w = Open();
        EXPECT_TRUE(WaitFor([&] { return HasBounds(w, 90, 70, 920, 540); }));
        EXPECT_EQ(Options->aktProfil(), 2);
    }
    // The first window has to be gone before the file is rewritten and the next one is built.
    window_.reset();

    // Only the width is no number. It alone falls back to its default of 1010, while 90, 70 and
    // 540 are still taken from the file, and no box appears.
    WriteSettings("qelMain_Top=\"70\" qelMain_Left=\"90\" qelMain_Width=\"breit\" qelMain_Height=\"540\"");
    TqelMain& w = Open();
    EXPECT_TRUE(WaitFor([&] { return HasBounds(w, 90, 70, 1010, 540); }));
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(MainWindow, BrokenSettingsFileIsReportedAndTheDefaultsHold)
{
    // The valid top of 70 stands before the broken part, yet the window is expected at 50: nothing
    // is taken over from a file that cannot be parsed to its end.
    WriteSettings("qelMain_Top=\"70\" <<<");
    TqelMain& w = Open();
    EXPECT_TRUE(WaitFor([&] { return HasBounds(w, 50, 50, 1010, 627); }));
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].caption, "Kelvaron — Fehler");
    // rfind with start position 0 can match only at the very beginning, so this checks for a
    // prefix; what follows it may vary.
    EXPECT_EQ(boxes_.shown[0].text.rfind("Die Einstellungsdatei ist nicht lesbar", 0), 0u) << boxes_.shown[0].text;
    EXPECT_NE(boxes_.shown[0].text.find(SettingsFile()), std::string::npos);
}

TEST_F(MainWindow, ResizeKeepsBothHalvesEqual)
{
    TqelMain& w = Open();
    // The odd width tests the rounding: 901 / 2 gives 450 for the left half, and the right side
    // must still end at pixel 901.
    for (int width : {1010, 901}) {
        SCOPED_TRACE(width);
        w.resize(width, 600);
        EXPECT_TRUE(WaitFor([&] {
            return w.get_allocation().get_width() == width &&
                   w.grb_LinkeSeite.get_allocation().get_width() == width / 2 &&
                   w.pan_UntenLeft.get_allocation().get_width() == width / 2;
        })) << w.grb_LinkeSeite.get_allocation().get_width();
        // The right side fills the rest; buttons anchored right keep their margin.
        const Gtk::Allocation right = w.grb_RechteSeite.get_allocation();
        EXPECT_EQ(right.get_x() + right.get_width(), width);
        const Gtk::Allocation beenden = w.bbt_Beenden.get_allocation();
        EXPECT_EQ(width - (beenden.get_x() + beenden.get_width()), 8); // 6 inside the 2-pixel bevel
    }
}

TEST_F(MainWindow, AtItsMinimumSizeNoControlCoversAnother)
{
    // The toolkit's settings set the density once when they are first made: before ours.
    gtk_settings_get_default();
    // The resolution belongs to the screen, which all tests in the process share, so the old value
    // is kept for the end of the test.
    GdkScreen* screen = gdk_screen_get_default();
    const double before = gdk_screen_get_resolution(screen);
    // At 192 dpi the least window fits a screen 1920 pixels wide.
    for (auto [dpi, widest] : {std::pair{96, 1010}, {120, 1010}, {192, 1920}}) {
        SCOPED_TRACE(dpi);
        // Set before Open(), so that the window is built at this density. Each round makes its own
        // window for that reason and drops it at the end.
        gdk_screen_set_resolution(screen, dpi);
        TqelMain& w = Open();
        // Large numbers make the left label long: ShowSelection(1) adds the byte count to the text
        // of the left side, which is the hard case for the space available.
        Options->anzDatLeft = 12345;
        Options->SetCountLeft(2'098'303'640);
        w.ShowSelection(1);
        // GTK raises a request below the minimum to the minimum, so asking for one pixel yields
        // the smallest window allowed.
        w.resize(1, 1);
        // The init-capture copies widest because a C++17 lambda cannot capture a structured
        // binding directly.
        ASSERT_TRUE(WaitFor([&, widest = widest] { return w.get_allocation().get_width() < widest; }))
            << w.get_allocation().get_width();
        const int width = w.get_allocation().get_width();
        // The lower bound grows with the density: 788 pixels at 96 dpi, 985 at 120 and 1576 at
        // 192.
        EXPECT_GE(width, 788 * dpi / 96);
        // Where each control draws: a text wider than its place runs out on the side away
        // from its alignment.
        struct Box {
            // The rectangles are half open, in window coordinates: x1 and y1 lie one pixel past
            // the drawn area.
            Gtk::Widget* widget;
            int x0, y0, x1, y1;
        };
        std::vector<Box> boxes;
        for (Gtk::Widget* c : std::initializer_list<Gtk::Widget*>{&w.lab_Profile, &w.cmb_SelectProfil, &w.lab_Filter,
                 &w.edi_DatFilt, &w.lab_VersionDays, &w.spe_VersionDays, &w.cb_AllowNewerFiles, &w.cb_AllowDeleteDir, &w.cb_AllowOverwriteWP, &w.cb_AllowHidden,
                 &w.bbt_Refresh, &w.bbt_Beenden, &w.bbt_Ueber, &w.bbt_Profile, &w.lab_AnzLeft, &w.bbt_FindLinks, &w.bbt_Verify,
                 &w.bbt_CopyLeftToRght, &w.lab_AnzRght, &w.bbt_CopyRghtToLeft, &w.bbt_FindRchts}) {
            int x = 0, y = 0;
            // The controls sit in different containers, so their origins are translated to the
            // window before they are compared with each other.
            ASSERT_TRUE(c->translate_coordinates(w, 0, 0, x, y));
            const Gtk::Allocation a = c->get_allocation();
            // A control given less room than it requests is counted with its requested width. For
            // the right-aligned label the excess runs to the left: at x 10 with 100 pixels given
            // and 130 requested, x0 becomes 10 + 100 - 130 = -20, which fails the check against
            // the window's edge.
            const int drawn = std::max(a.get_width(), c->size_request().width);
            const bool rightAligned = c == &w.lab_AnzLeft;
            const int x0 = rightAligned ? x + a.get_width() - drawn : x;
            // Labels and switches draw their text's height; their rows are 22 pixels apart
            // but 23 high.
            const bool text = dynamic_cast<Gtk::Label*>(c) || dynamic_cast<Gtk::CheckButton*>(c);
            const int high = text ? std::min(a.get_height(), c->size_request().height) : a.get_height();
            boxes.push_back({c, x0, y, x0 + drawn, y + high});
            EXPECT_GE(x0, 0) << c->get_name();
            EXPECT_LE(x0 + drawn, width) << G_OBJECT_TYPE_NAME(c->gobj());
        }
        // The inner loop starts after i, so each pair is compared once and no control with itself.
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                const Box& a = boxes[i];
                const Box& b = boxes[j];
                // Strict comparisons on half-open rectangles let neighbours touch: one ending at
                // 100 and one starting at 100 do not overlap.
                const bool overlap = a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
                EXPECT_FALSE(overlap) << i << " and " << j << ": " << a.x0 << "-" << a.x1 << " / " << b.x0 << "-"
                                      << b.x1;
            }
        // The controls must not keep their places at the cost of the file trees, which need usable
        // height even in the smallest window.
        EXPECT_GT(w.trv_Links.get_allocation().get_height(), 100);
        window_.reset();
    }
    gdk_screen_set_resolution(screen, before);
}

TEST_F(MainWindow, SwitchesReachTheOptionStore)
{
    TqelMain& w = Open();
    // Each box is paired with the address of its flag, so the loop can test one flag and also look
    // at all four.
    struct Case {
        Gtk::CheckButton* box;
        bool* option;
    } cases[] = {
        {&w.cb_AllowDeleteDir, &Options->AllowDelDir},
        {&w.cb_AllowNewerFiles, &Options->AllowNewerFiles},
        {&w.cb_AllowOverwriteWP, &Options->AllowOverwriteWP},
        {&w.cb_AllowHidden, &Options->AllowHidden},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box->get_label());
        c.box->set_active(true);
        EXPECT_TRUE(*c.option);
        // Counts the flags that are on. With every box off at the start and switched off again
        // after its turn, the sum is 1; a box wired to two flags would give 2, and one wired to a
        // wrong flag fails the check above.
        int others = 0;
        for (const Case& o : cases)
            others += *o.option ? 1 : 0;
        EXPECT_EQ(others, 1) << "each box sets its own switch only";
        c.box->set_active(false);
        EXPECT_FALSE(*c.option);
    }
}

TEST_F(MainWindow, SelectionLabelsShowTheBytesOfTheSelectingSide)
{
    TqelMain& w = Open();
    // setlocale returns a pointer to storage that a later call may overwrite, so the name is
    // copied before the locale is changed.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // The expected texts need German number format, with a dot between thousands and a comma
    // before decimals.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "German locale missing";
    Options->anzDatLeft = 3;
    Options->SetCountLeft(1234567);
    Options->anzDatRght = 1;
    Options->SetCountRght(999);
    // Side 1 shows the bytes on the left and 0 on neither side; 2 and also the out-of-range 7 show
    // them on the right.
    struct Case {
        int side;
        const char* left;
        const char* right;
    } cases[] = {
        {0, "Ausgewählt: 3 Dateien", "Ausgewählt: 1 Dateien"},
        // The rounded unit beside the bytes, where it says more than they do.
        {1, "Ausgewählt: 3 Dateien, 1.234.567 Bytes (1,2 MB)", "Ausgewählt: 1 Dateien"},
        {2, "Ausgewählt: 3 Dateien", "Ausgewählt: 1 Dateien, 999 Bytes"},
        {7, "Ausgewählt: 3 Dateien", "Ausgewählt: 1 Dateien, 999 Bytes"},
    };
    for (const Case& c : cases) {
        // All cases run on the same window, so the step from side 1 to side 2 also proves that the
        // left label loses its bytes again.
        w.ShowSelection(c.side);
        EXPECT_EQ(w.lab_AnzLeft.get_text(), c.left) << c.side;
        EXPECT_EQ(w.lab_AnzRght.get_text(), c.right) << c.side;
    }
    // The locale is shared by the whole process and would otherwise reach the tests that follow.
    std::setlocale(LC_ALL, previous.c_str());
}

TEST_F(MainWindow, EnablePanelsAndCopyButtons)
{
    TqelMain& w = Open();
    // The copy buttons start disabled. They are enabled first, so that the disabled state seen
    // below can come only from EnablePanels.
    w.EnableCopyButtons(true);
    EXPECT_TRUE(w.bbt_CopyLeftToRght.is_sensitive());
    EXPECT_TRUE(w.bbt_CopyRghtToLeft.is_sensitive());

    // is_sensitive reports the effective state, which is false as well when a container around the
    // control is disabled.
    w.EnablePanels(false);
    for (Gtk::Widget* c : std::initializer_list<Gtk::Widget*>{&w.cmb_SelectProfil, &w.bbt_Refresh, &w.cb_AllowHidden, &w.bbt_Beenden,
                                                  &w.bbt_FindLinks, &w.bbt_CopyRghtToLeft})
        EXPECT_FALSE(c->is_sensitive()) << c->get_name();
    EXPECT_TRUE(w.trv_Links.is_sensitive()) << "the trees stay usable";
    EXPECT_TRUE(w.trv_Rchts.is_sensitive());
    EXPECT_TRUE(w.mpuLFCopy.is_sensitive()) << "the popup items stay available";

    w.EnablePanels(true);
    EXPECT_TRUE(w.bbt_Beenden.is_sensitive());
    EXPECT_TRUE(w.bbt_CopyLeftToRght.is_sensitive()) << "the copy buttons keep their own state";
}

TEST_F(MainWindow, BeendenWritesBoundsAndProfileAndEndsTheRun)
{
    TqelMain& w = Open();
    w.move(120, 80);
    w.resize(900, 600);
    // The window manager applies move and resize later; closing sooner could store bounds from in
    // between.
    ASSERT_TRUE(WaitFor([&] { return HasBounds(w, 120, 80, 900, 600); }));
    Options->SetaktProfil(4);

    // The run ends when the main window is hidden: Gtk::Main::run returns.
    Glib::signal_idle().connect_once([&] { w.bbt_Beenden.clicked(); });
    // run blocks until the window is hidden, so the click has to be queued beforehand as an idle
    // callback, which the main loop then carries out.
    Gtk::Main::run(w);
    EXPECT_FALSE(w.get_visible());

    // The window object still exists here, so the file must have been written by the closing
    // itself and not by the destructor.
    const std::string text = ReadFile(SettingsFile());
    EXPECT_NE(text.find("<MainForm qelMain_Top=\"80\" qelMain_Left=\"120\" qelMain_Width=\"900\" "
                        "qelMain_Height=\"600\" aktuellesProfil=\"4\"/>"),
              std::string::npos)
        << text;
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(MainWindow, ClosingUnchangedLeavesTheSettingsFileAlone)
{
    // The first close finds no settings file and creates one holding the default bounds and
    // profile, the state the second window is compared with.
    Open().CloseWindow();
    window_.reset();
    const std::string first = ReadFile(SettingsFile());
    // Mark the file so a rewrite would show even within the same second.
    std::ofstream(SettingsFile(), std::ios::app) << "<!-- -->\n";
    // An XML comment after the root element is well formed, so the marked file still loads with
    // the same values. A rewrite would drop the mark.
    const std::string marked = ReadFile(SettingsFile());

    TqelMain& w = Open();
    // The bounds must have settled before the close; a window still on its way to its place could
    // differ from the stored values and cause a write.
    EXPECT_TRUE(WaitFor([&] { return HasBounds(w, 50, 50, 1010, 627); }));
    w.CloseWindow();
    EXPECT_EQ(ReadFile(SettingsFile()), marked) << "the same bounds and profile: nothing written";
    EXPECT_NE(first.find("qelMain_Width=\"1010\""), std::string::npos) << first;
}

TEST_F(MainWindow, UnwritableSettingsAreReportedAndTheWindowStillCloses)
{
    TqelMain& w = Open();
    // The configuration folder turns into a file: no write can succeed (not even as root).
    const fs::path folder = fs::path(SettingsFile()).parent_path();
    // The folder is moved aside after the window has opened normally, so that the failure strikes
    // at saving and not at loading.
    const fs::path aside = folder.string() + ".weg";
    fs::rename(folder, aside);
    std::ofstream(folder) << "kein Ordner";
    w.CloseWindow();
    EXPECT_FALSE(w.get_visible());
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].caption, "Kelvaron — Fehler");
    EXPECT_EQ(boxes_.shown[0].text.rfind("Fehler beim Speichern der Einstellungen:\n", 0), 0u) << boxes_.shown[0].text;
    window_.reset();
    fs::remove(folder);
    fs::rename(aside, folder);
}

TEST_F(MainWindow, WithoutAConfigurationFolderNothingIsReadOrWrittenElsewhere)
{
    // The configuration base lies below a file: the folder cannot be made.
    const std::string base = sides_.File("keinOrdner") + "/config";
    // Copied into a string because setenv may invalidate the pointer from getenv. The test needs
    // XDG_CONFIG_HOME to be set, since a string cannot be built from a null pointer.
    const std::string saved = std::getenv("XDG_CONFIG_HOME");
    setenv("XDG_CONFIG_HOME", base.c_str(), 1);
    // With an empty folder name, folder + "/Kelvaron.xml" would become a path in the root
    // directory. Comparing before and after keeps the test valid even where such a file already
    // exists.
    const bool rootFileBefore = fs::exists("/Kelvaron.xml");
    {
        TqelMain& w = Open();
        ASSERT_FALSE(boxes_.shown.empty());
        EXPECT_EQ(boxes_.shown[0].text.rfind("Fehler beim Erzeugen des Config-Verzeichnisses.\n", 0), 0u)
            << boxes_.shown[0].text;
        EXPECT_EQ(w.KonfigDir(), "");
        EXPECT_EQ(Profiles->ProfilDatei(), "");
        for (const RecordedBox& box : boxes_.shown)
            EXPECT_EQ(box.text.find("Fehler beim Laden der Profile"), std::string::npos) << box.text;
        // New bounds give the closing something to save, so a write to a wrong place would really
        // take place.
        w.move(130, 90);
        w.CloseWindow();
    }
    window_.reset();
    // Restored after the window is gone and before TearDown, whose SettingsFile() must lead to the
    // usual folder again.
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    EXPECT_EQ(fs::exists("/Kelvaron.xml"), rootFileBefore) << "settings written into the root folder";
}

TEST_F(MainWindow, ShowingSwitchesTheChannelOnAndASecondStartRaisesTheWindow)
{
    TqelMain& w = Open();
    ASSERT_TRUE(w.QELServer->Active());
    w.iconify();
    // Plays the second start from within this process: it must find the first instance and ask it
    // to come forward.
    ASSERT_TRUE(InstanceRunning("QELServer", "Nur einmal starten möglich!"));
    ASSERT_TRUE(WaitFor([&] { return w.get_window() && !(w.get_window()->get_state() & Gdk::WINDOW_STATE_ICONIFIED); }, 4000))
        << "the next tick brings the window back";
    // Destroying the window has to remove the endpoint, or the next check for a running instance
    // would meet a leftover.
    window_.reset();
    EXPECT_FALSE(fs::exists(ChannelEndpoint("QELServer"))) << "the endpoint goes with the window";
}

TEST_F(MainWindow, ForeignChannelEndpointIsReportedOnceAndShowingGoesOn)
{
    const std::string endpoint = ChannelEndpoint("QELServer");
    // A plain file occupies the endpoint's path, so the channel cannot be opened there.
    std::ofstream(endpoint) << "not a pipe";
    TqelMain& w = Open();
    EXPECT_FALSE(w.QELServer->Active());
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text.rfind("Fehler beim Öffnen des Nachrichtenkanals:\n" + endpoint, 0), 0u);
    EXPECT_EQ(w.lab_Profile.get_text(), "1 Profil") << "the rest of the show handler ran";
    // The timer handler is called by hand. Returning true keeps a glib timeout running, and the
    // unchanged box count below shows that polling does not repeat the message.
    EXPECT_TRUE(w.tmr_ServerPollTimer()) << "polling an inactive channel is harmless";
    EXPECT_EQ(boxes_.shown.size(), 1u);
    // Closing down must leave a file alone that the channel did not create. The test then removes
    // it itself, so that later windows can open their channel.
    window_.reset();
    EXPECT_EQ(ReadFile(endpoint), "not a pipe");
    fs::remove(endpoint);
}

TEST_F(MainWindow, EscapedExceptionIsShownAndTheProgramGoesOn)
{
    // The handler stays installed for the whole process, so the static flag keeps a repeated run
    // of this test from installing it twice.
    static bool installed = false;
    if (!installed) {
        InstallExceptionHandler();
        installed = true;
    }
    TqelMain& w = Open();
    // An exception must not pass through GTK's C code. glibmm catches it at the slot and hands it
    // to the installed handlers, so clicked() below returns normally.
    sigc::connection c = w.bbt_Ueber.signal_clicked().connect([] {
        throw std::runtime_error("Fehler beim Test:\nDetail");
    });
    w.bbt_Ueber.clicked();
    c.disconnect();
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].caption, "Kelvaron — Fehler");
    EXPECT_EQ(boxes_.shown[0].text, "Fehler beim Test:\nDetail");
    EXPECT_TRUE(w.get_visible());
}

TEST_F(MainWindow, PopupMenusAndTabOrder)
{
    TqelMain& w = Open();
    // The items shown; "Frühere Versionen …" shows only for a file its side keeps versions of.
    auto texts = [](Gtk::Menu& m) {
        // Joining the visible labels with a bar checks their wording, number and order in one
        // comparison. The underscores mark the keyboard letters and belong to the label.
        std::string all;
        for (Gtk::Widget* item : m.get_children())
            if (item->get_visible())
                all += static_cast<Gtk::MenuItem*>(item)->get_label() + "|";
        return all;
    };
    EXPECT_EQ(texts(w.mpuLinksDirs), "Ordner _öffnen|Ordner _schließen|Ordner _löschen|_Wiederherstellen …|");
    EXPECT_EQ(texts(w.mpuRchtsDirs), "Ordner _öffnen|Ordner _schließen|Ordner _löschen|_Wiederherstellen …|");
    EXPECT_EQ(texts(w.mpuLinksFiles), "_Kopieren|_Löschen|_Wiederherstellen …|");
    EXPECT_EQ(texts(w.mpuRchtsFiles), "_Kopieren|_Löschen|_Wiederherstellen …|");
    for (Gtk::Menu* m : {&w.mpuLinksDirs, &w.mpuLinksFiles})
        for (Gtk::Widget* item : m->get_children())
            EXPECT_TRUE(static_cast<Gtk::MenuItem*>(item)->get_use_underline());
    EXPECT_EQ(w.iml_scaled.Count(), 17);
    EXPECT_EQ(w.iml_Icons.Count(), TreeIconCount);
    // The size follows 16 * dpi / 96: 144 gives 24 and 192 gives 32. At 100 the result would be
    // 16.67 and stays 16, so it is not rounded up. GDK reports -1 when no resolution is set, which
    // counts as the normal size.
    for (auto [dpi, size] : {std::pair{96.0, 16}, {100.0, 16}, {144.0, 24}, {192.0, 32}, {-1.0, 16}})
        EXPECT_EQ(ScaledImageSize(dpi), size) << dpi;

    // Tab walks the window as one reads it, from the top left to the bottom right; the copy
    // buttons are disabled until "suchen" and so passed over.
    w.EnableCopyButtons(true);
    std::vector<Gtk::Widget*> order{&w.cmb_SelectProfil, &w.edi_DatFilt, &w.spe_VersionDays, &w.cb_Mirror, &w.bbt_Beenden, &w.bbt_Ueber,
        &w.cb_AllowNewerFiles, &w.cb_AllowDeleteDir, &w.bbt_Refresh, &w.bbt_Profile, &w.cb_AllowOverwriteWP,
        &w.cb_AllowHidden, &w.trv_Links, &w.trv_Rchts, &w.cb_ShowEqual, &w.bbt_FindLinks, &w.bbt_CopyLeftToRght,
        &w.bbt_Verify, &w.bbt_Restore, &w.bbt_CopyRghtToLeft, &w.bbt_FindRchts};
    // Climbs from the focused widget to the nearest one listed in order, so that inner children
    // count as their control. The result is null when nothing listed holds the focus.
    const auto focused = [&] {
        Gtk::Widget* focus = w.get_focus();
        // The list's own button takes the focus for it.
        while (focus && std::find(order.begin(), order.end(), focus) == order.end())
            focus = focus->get_parent();
        return focus;
    };
    // The condition is never true, so this simply runs the main loop for the given time.
    WaitFor([] { return false; }, 100); // the window settles before the keys come
    w.cmb_SelectProfil.grab_focus();
    std::vector<Gtk::Widget*> walked{focused()};
    // The start control is already in the list, so 21 controls take 20 Tabs. The loop is bounded
    // by that number even if the focus gets stuck.
    while (walked.size() < order.size()) {
        SendKey(w, GDK_Tab);
        // The result is not checked here: if the focus does not move, the same control is entered
        // twice and the final comparison fails.
        WaitFor([&] { return focused() != walked.back(); }, 500);
        walked.push_back(focused());
    }
    EXPECT_EQ(walked, order);
}

TEST_F(MainWindow, AltWithTheUnderlinedLetterPressesTheButton)
{
    TqelMain& w = Open();
    // A disabled button does not answer to its letter, so the copy buttons are enabled first.
    w.EnableCopyButtons(true);
    struct Case {
        guint key;
        Gtk::Widget* widget;
        std::string text; // as shown, without the mark
    };
    const std::vector<Case> cases = {
        {GDK_b, &w.bbt_Beenden, "Beenden"}, {GDK_i, &w.bbt_Ueber, "Info"}, {GDK_p, &w.bbt_Profile, "Profile"},
        {GDK_n, &w.bbt_Refresh, "Neu einlesen"}, {GDK_a, &w.bbt_Verify, "Inhalt prüfen"}, {GDK_s, &w.bbt_FindLinks, "suchen"},
        {GDK_k, &w.bbt_CopyLeftToRght, "kopieren"}, {GDK_o, &w.bbt_CopyRghtToLeft, "kopieren"},
        {GDK_h, &w.bbt_FindRchts, "suchen"}, {GDK_w, &w.bbt_Restore, "Wiederherstellen …"},
    };
    // The hooks hold a reference to pressed and are therefore disconnected before the test leaves
    // this scope.
    std::vector<sigc::connection> hooks;
    std::vector<Gtk::Widget*> pressed;
    for (const Case& c : cases) {
        auto* b = static_cast<Gtk::Button*>(c.widget);
        // Block the real handlers: only which button answers counts here.
        hooks.push_back(b->signal_clicked().connect([&pressed, b] {
            pressed.push_back(b);
            g_signal_stop_emission_by_name(b->gobj(), "clicked");
        }, false));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        pressed.clear();
        EXPECT_EQ(static_cast<TImageButton*>(c.widget)->Caption(), c.text);
        // The two "kopieren" buttons and the two "suchen" buttons share their text, so the letters
        // must tell them apart: k and o, s and h. The comparison below also fails if a second
        // button answers.
        EXPECT_TRUE(w.mnemonic_activate(c.key, Gdk::MOD1_MASK));
        // A button pressed from the keyboard answers a moment later.
        WaitFor([&] { return !pressed.empty(); }, 1000);
        EXPECT_EQ(pressed, std::vector<Gtk::Widget*>{c.widget});
    }
    for (sigc::connection& h : hooks)
        h.disconnect();

    // The switches take their letter too; their texts are otherwise unchanged.
    struct Switch {
        guint key;
        Gtk::CheckButton* box;
        const char* label;
    };
    for (const Switch& s : {Switch{GDK_d, &w.cb_AllowNewerFiles, "neuere _Dateien mit älteren überschreiben"},
                            Switch{GDK_l, &w.cb_AllowDeleteDir, "_löschen von Ordnern erlauben"},
                            Switch{GDK_r, &w.cb_AllowOverwriteWP, "sch_reibgeschützte Dateien überschreiben"},
                            Switch{GDK_v, &w.cb_AllowHidden, "_versteckte Dateien suchen"},
                            Switch{GDK_z, &w.cb_ShowEqual, "gleiche Dateien _zeigen"}}) {
        SCOPED_TRACE(s.label);
        EXPECT_EQ(s.box->get_label(), s.label);
        // Some switch may start switched on, so the test looks for a change from the present state
        // rather than for "on".
        const bool before = s.box->get_active();
        EXPECT_TRUE(w.mnemonic_activate(s.key, Gdk::MOD1_MASK));
        EXPECT_TRUE(WaitFor([&] { return s.box->get_active() != before; }, 1000));
    }
    // get_text leaves out the underscore that marks the letter. Pressing a label's letter moves
    // the focus to the field it belongs to.
    EXPECT_EQ(w.lab_Filter.get_text(), "Datei-Filter");
    EXPECT_TRUE(w.mnemonic_activate(GDK_f, Gdk::MOD1_MASK));
    EXPECT_TRUE(w.edi_DatFilt.is_focus());
    EXPECT_EQ(w.lab_VersionDays.get_text(), "Versionen behalten (Tage):");
    EXPECT_TRUE(w.mnemonic_activate(GDK_t, Gdk::MOD1_MASK));
    EXPECT_TRUE(w.spe_VersionDays.is_focus());
}

// The days of versions: shown as the file beside the settings holds them, kept there at once.
TEST_F(MainWindow, TheDaysOfVersionsComeFromTheirFileAndGoBackAtEachChange)
{
    const std::string file = KonfigFolder() + "/Versionen";
    // A missing file reads as an empty string, which is what the case without a stored file
    // compares with.
    const auto contents = [&] {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // No file and a text that is no number both lead to 30, whereas a stored 0 is a valid value
    // and must not be taken for a missing one.
    struct Case {
        const char* stored; // nullptr: no file
        int shown;
    } cases[] = {{nullptr, 30}, {"7\n", 7}, {"0\n", 0}, {"viele\n", 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        // The file is prepared before the window opens, and the previous round has already
        // destroyed its window, so each case starts from its own content.
        fs::remove(file);
        if (c.stored)
            std::ofstream(file) << c.stored;
        TqelMain& w = Open();
        EXPECT_EQ(w.spe_VersionDays.get_value_as_int(), c.shown);
        // Showing the value writes nothing.
        EXPECT_EQ(contents(), c.stored ? c.stored : "");
        window_.reset();
    }
    TqelMain& w = Open();
    // The file is read while the window is still open: the change must be stored at once, not at
    // closing.
    w.spe_VersionDays.set_value(12);
    EXPECT_EQ(contents(), "12\n");
    w.spe_VersionDays.set_value(0);
    EXPECT_EQ(contents(), "0\n");
    // The file lies beside the settings and TearDown does not remove it, so the test clears it
    // away itself.
    fs::remove(file);
}

} // namespace
