// A long-lived helper thread that runs one job at a time, for work handed over thousands of
// times in a row (one folder pair after another): too often to start a thread for each, and
// short enough that its two threads look for each other's signal briefly before they sleep.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class ScanWorker {
public:
    ScanWorker();
    // Waits for a job that has started; one that has not is dropped.
    ~ScanWorker();
    ScanWorker(const ScanWorker&) = delete;
    ScanWorker& operator=(const ScanWorker&) = delete;

    // Starts the job; false (nothing started) while another job is still running.
    bool Post(std::function<void()> job);
    // Waits for the posted job and returns what it raised, if anything; looks for its end for
    // up to `spin` before sleeping.
    std::exception_ptr Wait(std::chrono::microseconds spin = std::chrono::microseconds(50));
    // Whether a posted job has not finished yet.
    bool Busy() const { return busy_.load(std::memory_order_acquire); }

private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> job_;
    std::exception_ptr error_;
    // A job is posted and not done; changed under the lock, looked at without it while spinning.
    std::atomic<bool> busy_{false};
    bool stop_ = false;

    std::thread thread_;
};
