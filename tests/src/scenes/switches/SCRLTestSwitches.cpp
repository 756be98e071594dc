// The switches of the programs the tests build (the scene tests and the
// application the window tests run), set up as the program starts. The
// application itself is built without them.
//
// VLONE_TEST_SUBMISSION_DELAY_MS: every submission with a recording is held
// that long once its recording is written (unless it is called off), read
// when the hold begins, so that a test's clicks surely land while the take
// is in flight.
#include "SCRLResultSubmission.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

void holdForTheTest(const std::atomic<bool>& cancelled)
{
    const char* value = std::getenv("VLONE_TEST_SUBMISSION_DELAY_MS");
    const long ms = value ? std::strtol(value, nullptr, 10) : 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
    while (!cancelled.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

[[maybe_unused]] const bool holdSet = (scrl::setSubmissionHold(&holdForTheTest), true);

} // namespace
