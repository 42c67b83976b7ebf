// The progress dialog as a routine drives it: the path, the bar and the figures between files,
// Cancel between files, and the flush onto the medium while the window stays alive.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

#include <glibmm/main.h>

#include "SyscallLog.h"
#include "TreeFixture.h"
#include "UiEvents.h"
#include "fileops/dlgProgress.h"
#include "platform/FileOpError.h"

using namespace treetest;
using std::chrono::milliseconds;

namespace {

// While set, std::thread gets no thread (as where the process may have no more), and each
// refusal is counted; threads of the toolkit start as usual.
std::atomic<bool> refuseThreads{false};
std::atomic<int> threadsRefused{0};

// Whether `start`, a thread's start routine, is the one std::thread hands to the system.
bool StartedByStdThread(void* (*start)(void*))
{
    Dl_info info;
    return dladdr(reinterpret_cast<void*>(start), &info) != 0 && info.dli_fname &&
           std::strstr(info.dli_fname, "libstdc++") != nullptr;
}

} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg)
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (refuseThreads.load() && StartedByStdThread(start)) {
        ++threadsRefused;
        return EAGAIN;
    }
    return real(thread, attr, start, arg);
}

namespace {

class ProgressDialog : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        Open();
        ProgressCancelled.Reset();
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
        for (; done < files && !ProgressCancelled.Requested(); ++done) {
            dlg_.ShowPath("/quelle/datei-" + std::to_string(done + 1));
            dlg_.ProcessEvents();
            std::this_thread::sleep_for(milliseconds(1));
            dlg_.ShowFigures(done + 1, files, (done + 1) * each, files * each);
        }
        return done;
    }

    TProgressDialog& dlg_ = TheProgressDialog();
};

// A slow medium: strace holds each block the copy writes, and each flush, for a while.
class SlowMedium {
public:
    explicit SlowMedium(const std::string& log)
        : log_(log, {"-e", "trace=copy_file_range,syncfs", "-e", "inject=copy_file_range:delay_enter=20000",
                     "-e", "inject=syncfs:delay_enter=300000"})
    {
    }
    const std::string& why() const { return log_.why; }

private:
    SyscallLog log_;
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
    EXPECT_TRUE(ProgressCancelled.Requested());
    EXPECT_LT(done, 100000u);
    // The file whose events saw Cancel was finished, no later one started.
    EXPECT_EQ(shownAtCancel, "/quelle/datei-" + std::to_string(done));
    // Up until the routine says it has ended.
    EXPECT_TRUE(dlg_.get_visible());
    dlg_.EndOperation();
    EXPECT_FALSE(dlg_.get_visible());
}

TEST_F(ProgressDialog, AfterCancelTheDialogSaysItStopsAndStaysUpUntilTheCopyHasReturned)
{
    const std::string big = dir_.File("L/gross.bin", std::string(32 << 20, 'g'));
    const std::vector<std::string> sources{big, dir_.File("L/a.txt", "a"), dir_.File("L/b.txt", "b")};
    const std::vector<std::string> targets{dir_ / "R/gross.bin", dir_ / "R/a.txt", dir_ / "R/b.txt"};
    SlowMedium slow(dir_ / "strace.log");
    if (!slow.why().empty())
        GTEST_SKIP() << slow.why();
    TProgressDialog& dlg = dlg_;
    bool returned = false, cancelled = false, cancelOffered = true;
    int ticksAfterCancel = 0, hiddenTicks = 0;
    std::string saying;
    sigc::connection tick = Glib::signal_timeout().connect([&] {
        if (returned)
            return true;
        if (!cancelled && dlg.prb_Fortschritt.get_fraction() > 0) {
            dlg.bbt_Cancel.clicked();
            cancelled = true;
        } else if (cancelled) {
            ++ticksAfterCancel;
            hiddenTicks += dlg.get_visible() ? 0 : 1;
            saying = dlg.lab_Funktion.get_text();
            cancelOffered = cancelOffered && dlg.bbt_Cancel.is_sensitive();
        }
        return true;
    }, 10);
    ErrorBoxMessages boxes;
    CopyFileList(sources, targets, OperationContext{ProgressCancelled, dlg, boxes, {}});
    returned = true;
    tick.disconnect();

    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(ProgressCancelled.Requested());
    EXPECT_GE(ticksAfterCancel, 3) << "the copy went on after Cancel while events ran";
    EXPECT_EQ(hiddenTicks, 0);
    EXPECT_EQ(saying, "Abbruch – es wird auf den Datenträger geschrieben …");
    EXPECT_FALSE(cancelOffered);
    EXPECT_FALSE(dlg.get_visible()) << "gone once the copy has returned";
    EXPECT_FALSE(std::filesystem::exists(dir_ / "R/b.txt"));
}

TEST_F(ProgressDialog, BarAndFiguresMoveWithinALargeFileOnASlowMedium)
{
    const std::string big = dir_.File("L/gross.bin", std::string(64 << 20, 'g'));
    SlowMedium slow(dir_ / "strace.log");
    if (!slow.why().empty())
        GTEST_SKIP() << slow.why();
    TProgressDialog& dlg = dlg_;
    // What the dialog shows, read twice a second while the one file is copied.
    std::vector<std::pair<double, std::string>> readings;
    sigc::connection tick = Glib::signal_timeout().connect([&] {
        if (dlg.get_mapped())
            readings.emplace_back(dlg.prb_Fortschritt.get_fraction(), dlg.lab_Zahlen.get_text());
        return true;
    }, 500);
    ErrorBoxMessages boxes;
    CopyFileList({big}, {dir_ / "R/gross.bin"}, OperationContext{ProgressCancelled, dlg, boxes, {}});
    tick.disconnect();

    std::vector<std::pair<double, std::string>> within;
    for (const auto& r : readings)
        if (r.first > 0 && r.first < 1)
            within.push_back(r);
    ASSERT_GE(within.size(), 2u) << "the bar stood still during the file";
    EXPECT_LT(within[0].first, within[1].first);
    EXPECT_NE(within[0].second, within[1].second);
    EXPECT_EQ(within[0].second.rfind("Datei 1 von 1 · ", 0), 0u) << within[0].second;
    EXPECT_EQ(ReadFile(dir_ / "R/gross.bin").size(), std::size_t(64) << 20);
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
    EXPECT_FALSE(ProgressCancelled.Requested());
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

// Where no thread can be started the work runs on this one; the dialog comes back as after a
// flush on a thread, and what the work throws still reaches the caller.
TEST_F(ProgressDialog, WithoutAThreadTheFlushRunsHereAndTheDialogComesBack)
{
    dlg_.StartOperation("Kopiere");
    ASSERT_TRUE(WaitFor([&] { return dlg_.get_mapped(); }));

    refuseThreads = true;
    threadsRefused = 0;
    std::thread::id worker;
    std::string funktionMeanwhile;
    bool cancelMeanwhile = true;
    try {
        dlg_.RunBlocking(FlushText(), [&] {
            worker = std::this_thread::get_id();
            funktionMeanwhile = dlg_.lab_Funktion.get_text();
            cancelMeanwhile = dlg_.bbt_Cancel.is_sensitive();
        });
    } catch (const std::exception& e) {
        ADD_FAILURE() << "no fallback: " << e.what();
    }
    EXPECT_GE(threadsRefused.load(), 1) << "no thread was asked for";
    EXPECT_EQ(worker, std::this_thread::get_id());
    EXPECT_EQ(funktionMeanwhile, "Daten werden auf den Datenträger geschrieben …");
    EXPECT_FALSE(cancelMeanwhile);
    EXPECT_TRUE(dlg_.get_visible());
    EXPECT_EQ(dlg_.lab_Funktion.get_text(), "Kopiere");
    EXPECT_TRUE(dlg_.bbt_Cancel.is_sensitive());

    try {
        dlg_.RunBlocking(FlushText(), [] { throw FileOpError("Fehler beim Kopieren von", "/ziel", "E/A-Fehler"); });
        ADD_FAILURE() << "nothing thrown";
    } catch (const FileOpError& e) {
        EXPECT_EQ(e.Reason, "E/A-Fehler");
    } catch (const std::exception& e) {
        ADD_FAILURE() << "no fallback: " << e.what();
    }
    refuseThreads = false;
}
