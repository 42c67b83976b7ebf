#include "compare/ScanWorker.h"

#include <sched.h>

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

} // namespace

ScanWorker::ScanWorker() : thread_([this] { Loop(); }) {}

ScanWorker::~ScanWorker()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool ScanWorker::Post(std::function<void()> job)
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

std::exception_ptr ScanWorker::Wait(std::chrono::microseconds spin)
{
    SpinFor(spin, [this] { return !busy_.load(std::memory_order_acquire); });
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return !busy_; });
    return error_;
}

void ScanWorker::Loop()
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
