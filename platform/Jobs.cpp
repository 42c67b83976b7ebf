/*
 * Hands one job at a time to a second thread and brings its exception back. Post fills the slot
 * and sets busy_, Loop runs the job with the mutex released and clears busy_, and Wait, DoneWithin
 * and the destructor sleep until it does. One mutex guards the state both sides share.
 */
#include "platform/Jobs.h"

#include <system_error>

std::unique_ptr<JobThread> JobThread::Start()
{
    try {
        return std::unique_ptr<JobThread>(new JobThread());
    } catch (const std::system_error&) {
        return nullptr;
    }
}

// thread_ is declared last, so the members Loop uses exist before it starts.
JobThread::JobThread() : thread_([this] { Loop(); }) {}

JobThread::~JobThread()
{
    {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return !busy_; });
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool JobThread::Post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (busy_)
            return false;
        job_ = std::move(job);
        busy_ = true;
        error_ = nullptr;
    }
    wake_.notify_all();
    return true;
}

bool JobThread::DoneWithin(std::chrono::steady_clock::duration wait)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return wake_.wait_for(lock, wait, [this] { return !busy_; });
}

std::exception_ptr JobThread::Wait()
{
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return !busy_; });
    return error_;
}

void JobThread::Loop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || job_; });
        if (stop_)
            return;
        std::function<void()> job = std::move(job_);
        // A moved-from function may still test as set, which would wake the loop for a job already
        // taken.
        job_ = nullptr;
        lock.unlock();
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        // The job's captures go before the waiter hears it is done.
        job = nullptr;
        lock.lock();
        error_ = error;
        busy_ = false;
        wake_.notify_all();
    }
}
