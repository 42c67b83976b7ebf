/*
 * Passes one job at a time to a lasting thread: Post stores it and sets busy_, Loop runs it, and
 * Wait sleeps until busy_ is cleared, then returns the job's error.
 */
#include "compare/ScanWorker.h"

// thread_ is declared last, so the members Loop uses exist before it runs.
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

std::exception_ptr ScanWorker::Wait()
{
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return !busy_; });
    return error_;
}

void ScanWorker::Loop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || job_; });
        if (stop_)
            return;
        std::function<void()> job = std::move(job_);
        job_ = nullptr;
        // Unlocked while the job runs, so that Post can refuse at once instead of blocking.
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
