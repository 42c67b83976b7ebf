// Work done on another thread: one job at a time on a thread of its own, its exception brought
// back to the one who waits for it. A thread kept for many jobs in a row (the check before a
// copy hands it half of each part of its list) saves starting one for each. Both threads sleep
// while they wait; neither spins.
#pragma once
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class JobThread {
public:
    // Null where no thread is to be had: the caller then does the work itself.
    static std::unique_ptr<JobThread> Start();
    // Waits for a posted job, then ends the thread: what a job uses outlives it.
    ~JobThread();
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    // Starts the job; false (nothing started) while another job is not done.
    bool Post(std::function<void()> job);
    // Whether the posted job is done within `wait` (at once for zero).
    bool DoneWithin(std::chrono::steady_clock::duration wait);
    // Waits for the posted job and returns what it raised, if anything.
    std::exception_ptr Wait();

private:
    JobThread();
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> job_;
    std::exception_ptr error_;
    // A job is posted and not done.
    bool busy_ = false;
    bool stop_ = false;

    std::thread thread_;
};
