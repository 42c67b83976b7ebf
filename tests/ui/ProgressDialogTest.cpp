// The progress dialog as a routine drives it: the path, the bar and the figures between files,
// Cancel between files, and the flush onto the medium while the window stays alive.
#include <chrono>
#include <stdexcept>
#include <thread>

#include <glibmm/main.h>

#include "TreeFixture.h"
#include "UiEvents.h"
#include "fileops/dlgProgress.h"
#include "platform/FileOpError.h"

using namespace treetest;
using std::chrono::milliseconds;

namespace {

class ProgressDialog : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        Open();
        ProgressCancelled = false;
    }
    void TearDown() override
    {
        dlg_.hide();
        WindowTest::TearDown();
    }

    // A copy of `files` files of 1 MB, each taking about a millisecond, as the copy routine
    // drives the view: the check for Cancel, the path, the events, the file, the figures.
    // Returns the files copied.
    std::size_t FakeCopy(std::size_t files)
    {
        const std::uint64_t each = 1000000 + kCopyWorkPerFile;
        std::size_t done = 0;
        for (; done < files && !ProgressCancelled; ++done) {
            dlg_.ShowPath("/quelle/datei-" + std::to_string(done + 1));
            dlg_.ProcessEvents();
            std::this_thread::sleep_for(milliseconds(1));
            dlg_.ShowFigures(done + 1, files, (done + 1) * each, files * each);
        }
        return done;
    }

    TProgressDialog& dlg_ = TheProgressDialog();
};

} // namespace

TEST_F(ProgressDialog, PathBarAndFiguresAreShownWhenEventsRunNotAfterEveryFile)
{
    int pathChanges = 0;
    sigc::connection c = dlg_.lab_Quelle.property_label().signal_changed().connect([&] { ++pathChanges; });
    dlg_.StartOperation("Kopiere");
    ASSERT_TRUE(WaitFor([&] { return dlg_.get_mapped(); }));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FakeCopy(300), 300u);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    c.disconnect();
    // The first file at once, then one text per interval at most.
    EXPECT_GE(pathChanges, 2);
    EXPECT_LE(pathChanges, 2 + elapsed / TProgressDialog::kEventsInterval);
    EXPECT_EQ(dlg_.lab_Quelle.get_text().rfind("/quelle/datei-", 0), 0u);

    // The next round of events shows where the list stands now.
    std::this_thread::sleep_for(TProgressDialog::kEventsInterval);
    dlg_.ProcessEvents();
    EXPECT_EQ(dlg_.lab_Quelle.get_text(), "/quelle/datei-300");
    EXPECT_EQ(dlg_.lab_Zahlen.get_text().rfind("Datei 300 von 300 · 300 von 300 MB", 0), 0u)
        << dlg_.lab_Zahlen.get_text();
    EXPECT_DOUBLE_EQ(dlg_.prb_Fortschritt.get_fraction(), 1.0);

    // A new operation starts from nothing.
    dlg_.StartOperation("Löschen von");
    EXPECT_EQ(dlg_.lab_Zahlen.get_text(), "");
    EXPECT_DOUBLE_EQ(dlg_.prb_Fortschritt.get_fraction(), 0.0);
}

TEST_F(ProgressDialog, CancelIsNoticedBetweenFilesAndTheFileShownIsTheLastDone)
{
    dlg_.StartOperation("Kopiere");
    ASSERT_TRUE(WaitFor([&] { return dlg_.get_mapped(); }));
    std::string shownAtCancel;
    Glib::signal_timeout().connect_once([&] {
        shownAtCancel = dlg_.lab_Quelle.get_text();
        dlg_.bbt_Cancel.clicked();
    }, 120);

    const std::size_t done = FakeCopy(100000);
    EXPECT_TRUE(ProgressCancelled);
    EXPECT_FALSE(dlg_.get_visible());
    EXPECT_LT(done, 100000u);
    // The file whose events saw Cancel was finished, no later one started.
    EXPECT_EQ(shownAtCancel, "/quelle/datei-" + std::to_string(done));
}

TEST_F(ProgressDialog, TheFlushRunsOnAThreadOfItsOwnWhileTheWindowLivesAndCannotBeCancelled)
{
    dlg_.StartOperation("Kopiere");
    ASSERT_TRUE(WaitFor([&] { return dlg_.get_mapped(); }));

    const std::thread::id ui = std::this_thread::get_id();
    std::thread::id worker;
    std::string funktionMeanwhile;
    bool cancelMeanwhile = true;
    int ticks = 0;
    sigc::connection tick = Glib::signal_timeout().connect([&] {
        if (++ticks == 1) {
            funktionMeanwhile = dlg_.lab_Funktion.get_text();
            cancelMeanwhile = dlg_.bbt_Cancel.is_sensitive();
            SendKey(dlg_, GDK_Escape);
        }
        return true;
    }, 20);
    dlg_.RunBlocking(FlushText(), [&] {
        worker = std::this_thread::get_id();
        std::this_thread::sleep_for(milliseconds(300));
    });
    tick.disconnect();

    EXPECT_NE(worker, ui);
    EXPECT_GE(ticks, 3); // the toolkit's timers ran while the work blocked
    EXPECT_EQ(funktionMeanwhile, "Daten werden auf den Datenträger geschrieben …");
    EXPECT_FALSE(cancelMeanwhile);
    EXPECT_FALSE(ProgressCancelled);
    EXPECT_TRUE(dlg_.get_visible());
    EXPECT_EQ(dlg_.lab_Funktion.get_text(), "Kopiere");
    EXPECT_TRUE(dlg_.bbt_Cancel.is_sensitive());

    // What the work throws reaches the caller as it was thrown.
    try {
        dlg_.RunBlocking(FlushText(), [] { throw FileOpError("Fehler beim Kopieren von", "/ziel", "E/A-Fehler"); });
        ADD_FAILURE() << "nothing thrown";
    } catch (const FileOpError& e) {
        EXPECT_EQ(e.Reason, "E/A-Fehler");
    }
}
