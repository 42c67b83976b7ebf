// A helper thread that runs one job at a time, for work handed over many times in a row (the
// check before a copy makes the stat calls of half of each part of the list on it): too often
// to start a thread for each. Both threads sleep while they wait; neither spins. Folders are not
// read through it: each side of a folder pair has a reader of its own (TSideReader).
#pragma once
#include <atomic>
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
    // Waits for the posted job and returns what it raised, if anything.
    std::exception_ptr Wait();

private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> job_;
    std::exception_ptr error_;
    // A job is posted and not done; changed under the lock.
    std::atomic<bool> busy_{false};
    bool stop_ = false;

    std::thread thread_;
};
