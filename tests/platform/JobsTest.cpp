#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/Jobs.h"

namespace {

TEST(JobThread, RunsEachJobElsewhereAndBringsBackWhatItRaised)
{
    std::unique_ptr<JobThread> jobs = JobThread::Start();
    ASSERT_TRUE(jobs);
    std::thread::id ranOn;
    ASSERT_TRUE(jobs->Post([&] { ranOn = std::this_thread::get_id(); }));
    EXPECT_EQ(jobs->Wait(), nullptr);
    EXPECT_NE(ranOn, std::this_thread::get_id());

    // A failure belongs to its job alone: the next one starts clean.
    ASSERT_TRUE(jobs->Post([] { throw std::runtime_error("E/A-Fehler"); }));
    const std::exception_ptr failure = jobs->Wait();
    ASSERT_NE(failure, nullptr);
    EXPECT_THROW(std::rethrow_exception(failure), std::runtime_error);
    ASSERT_TRUE(jobs->Post([] {}));
    EXPECT_EQ(jobs->Wait(), nullptr);
    EXPECT_TRUE(jobs->DoneWithin(std::chrono::seconds(0)));
}

TEST(JobThread, TakesNoSecondJobWhileOneRuns)
{
    std::unique_ptr<JobThread> jobs = JobThread::Start();
    ASSERT_TRUE(jobs);
    std::mutex gate;
    std::unique_lock<std::mutex> held(gate);
    ASSERT_TRUE(jobs->Post([&] { std::lock_guard<std::mutex> wait(gate); }));
    EXPECT_FALSE(jobs->Post([] {}));
    EXPECT_FALSE(jobs->DoneWithin(std::chrono::seconds(0)));
    held.unlock();
    EXPECT_EQ(jobs->Wait(), nullptr);
}

// The copy hands over a group of files and may end before asking how it went: the end waits
// for the job, which uses what its owner holds.
TEST(JobThread, EndWaitsForThePostedJob)
{
    for (int round = 0; round < 100; ++round) {
        bool ran = false;
        {
            std::unique_ptr<JobThread> jobs = JobThread::Start();
            ASSERT_TRUE(jobs);
            ASSERT_TRUE(jobs->Post([&ran] { ran = true; }));
        }
        ASSERT_TRUE(ran) << "round " << round;
    }
}

} // namespace
