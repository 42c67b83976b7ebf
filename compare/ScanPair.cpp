#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "compare/DirDatColl.h"
#include "compare/EntryTexts.h"
#include "platform/Regex.h"
#include "settings/OptionClass.h"

namespace {

// Looks for a signal for up to `most` before its thread sleeps: being woken costs about as much
// as reading a folder pair. Nothing is spun where this process has one processor only, which
// the other thread needs meanwhile.
template <typename F>
void SpinFor(std::chrono::microseconds most, F done)
{
    static const bool twoProcessors = [] {
        cpu_set_t set;
        return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 1;
    }();
    if (!twoProcessors)
        return;
    const auto until = std::chrono::steady_clock::now() + most;
    for (unsigned n = 1; !done(); ++n) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        if (n % 32 == 0 && std::chrono::steady_clock::now() >= until)
            return;
    }
}

// One long-lived helper thread that runs one job at a time: a folder pair is opened
// thousands of times in a row, too often to start a thread for each.
class ScanWorker {
public:
    ScanWorker() : thread_([this] { Loop(); }) {}
    ~ScanWorker()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    // Starts the job; false (nothing started) while another job is still running.
    bool Post(std::function<void()> job)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (busy_)
            return false;
        job_ = std::move(job);
        busy_ = true;
        error_ = nullptr;
        wake_.notify_all();
        return true;
    }

    // Waits for the posted job and returns what it raised, if anything.
    std::exception_ptr Wait()
    {
        // A folder pair is read in well under a millisecond.
        SpinFor(std::chrono::microseconds(50), [this] { return !busy_.load(std::memory_order_acquire); });
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return !busy_; });
        return error_;
    }

private:
    void Loop()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (!stop_ && !job_) {
                // The next folder's job follows soon while a tree is read, also where the window
                // builds the rows of the last one first.
                lock.unlock();
                SpinFor(std::chrono::microseconds(200), [this] { return busy_.load(std::memory_order_acquire); });
                lock.lock();
            }
            wake_.wait(lock, [this] { return stop_ || job_; });
            if (stop_)
                return;
            std::function<void()> job = std::move(job_);
            job_ = nullptr;
            lock.unlock();
            std::exception_ptr error;
            try {
                job();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            error_ = error;
            busy_ = false;
            wake_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> job_;
    std::exception_ptr error_;
    // A job is posted and not done; changed under the lock, looked at without it while spinning.
    std::atomic<bool> busy_{false};
    bool stop_ = false;

    std::thread thread_;
};

ScanWorker& Worker()
{
    static ScanWorker worker;
    return worker;
}

} // namespace

void ScanFolderPair(TddCollection& Left, const std::string& LeftPath, TddCollection& Right,
                    const std::string& RightPath)
{
    // Everything the scans read from the shared state is taken here, on the caller's thread.
    const LocaleSeparators separators = LocaleSeparators::Current();
    ScanSettings left;
    ScanSettings right;
    if (Options) {
        left.Root = Options->aktLinks();
        right.Root = Options->aktRechts();
        left.AllowHidden = right.AllowHidden = Options->AllowHidden;
    }
    left.Separators = right.Separators = &separators;
    left.Filter = FilterExpr;
    // A compiled expression keeps per-match state: the helper gets one of its own.
    std::unique_ptr<Regex> rightFilter;
    if (FilterExpr)
        rightFilter = std::make_unique<Regex>(FilterExpr->Pattern());
    right.Filter = rightFilter.get();
    ScanFolderPair(Left, LeftPath, left, Right, RightPath, right);
}

void ScanFolderPair(TddCollection& Left, const std::string& LeftPath, const ScanSettings& LeftSettings,
                    TddCollection& Right, const std::string& RightPath, const ScanSettings& RightSettings)
{
    const bool scanLeft = !LeftPath.empty();
    const bool scanRight = !RightPath.empty();
    bool posted = false;
    if (scanLeft && scanRight)
        posted = Worker().Post([&] { ScanFolderInto(Right, RightPath, RightSettings); });

    std::exception_ptr leftError;
    if (scanLeft) {
        try {
            ScanFolderInto(Left, LeftPath, LeftSettings);
        } catch (...) {
            leftError = std::current_exception();
        }
    }
    // The helper works on Right and on the caller's settings: always wait for it.
    std::exception_ptr rightError = posted ? Worker().Wait() : nullptr;
    if (leftError)
        std::rethrow_exception(leftError);
    if (rightError)
        std::rethrow_exception(rightError);
    if (scanRight && !posted)
        ScanFolderInto(Right, RightPath, RightSettings);
}
