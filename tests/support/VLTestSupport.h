// Helpers every test program shares: the shared test-data folder, the seed of
// randomised tests, whether a thread of the process is still there, and a
// count the objects a test hands out may outlive it with.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace vltest {

// Real inputs nobody here wrote live beside the project in ../shared/testdata.
// A clone of the project alone has no such folder; tests that read it skip.
inline std::filesystem::path testDataRoot() { return std::filesystem::path(VL_TESTDATA_DIR); }

// The sub-folder (or file) `relative` of the shared test data, or an empty path
// when it is absent.
inline std::filesystem::path testDataPath(const std::string& relative)
{
    std::filesystem::path path = testDataRoot() / relative;
    std::error_code failure;
    return std::filesystem::exists(path, failure) ? path : std::filesystem::path();
}

// The line a skipped test prints: it names the missing folder.
inline std::string missingTestData(const std::string& relative)
{
    return "shared test data absent: " + (testDataRoot() / relative).lexically_normal().string();
}

// The seed a randomised test uses when VL_TEST_SEED is not set: the same in
// every run, so that a run's outcome does not depend on the day it ran.
inline constexpr unsigned int kDefaultTestSeed = 20240611;

// Seed of a randomised test: VL_TEST_SEED when set (a number replays a
// failure or tries another draw; "random" draws one from the clock),
// otherwise kDefaultTestSeed. Always printed, so any failure can be replayed.
inline unsigned int testSeed()
{
    const char* given = std::getenv("VL_TEST_SEED");
    unsigned int seed = kDefaultTestSeed;
    if (given && std::string(given) == "random")
        seed = static_cast<unsigned int>(std::time(nullptr));
    else if (given && *given)
        seed = static_cast<unsigned int>(std::strtoul(given, nullptr, 10));
    std::printf("random seed %u (replay with VL_TEST_SEED=%u)\n", seed, seed);
    return seed;
}

// Whether the thread of this process with the id (gettid) is there.
inline bool threadRuns(pid_t tid)
{
    std::error_code failure;
    return tid > 0 && std::filesystem::exists("/proc/self/task/" + std::to_string(tid), failure);
}

// Whether the thread with the id is gone within a second. A joined thread
// may still be listed for a moment: join returns once the thread has ended,
// and the kernel removes it from the process's list of threads after that.
inline bool threadGone(pid_t tid)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (threadRuns(tid)) {
        if (std::chrono::steady_clock::now() >= limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A count a test keeps with the objects it hands out (how many were
// destroyed, say), in storage they all share: every copy of a SharedCount is
// the same count. An object released only after the test's body has
// returned (by a pool the fixture's tear-down purges, or a cache emptied at
// the program's end) then counts into live memory, never into the stack of
// a test that has returned. Reads as an int.
class SharedCount {
public:
    SharedCount() : m_count(std::make_shared<int>(0)) {}

    operator int() const { return *m_count; }
    SharedCount& operator=(int value)
    {
        *m_count = value;
        return *this;
    }
    SharedCount& operator++()
    {
        ++*m_count;
        return *this;
    }
    SharedCount& operator--()
    {
        --*m_count;
        return *this;
    }

private:
    std::shared_ptr<int> m_count;
};

} // namespace vltest

// Declares `var` as the path of the shared test data `relative`, or skips the
// test with one line naming the folder when it is absent. Only the absence of
// the input skips: once it is there, the test runs in full.
#define VL_REQUIRE_TESTDATA(var, relative)                                   \
    const std::filesystem::path var = ::vltest::testDataPath(relative);     \
    if (var.empty())                                                          \
    GTEST_SKIP() << ::vltest::missingTestData(relative)
