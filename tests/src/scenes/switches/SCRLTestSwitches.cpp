// The switches of the programs the tests build (the scene tests and the
// application the window tests run), set up as the program starts. The
// application itself is built without them.
//
// VLONE_TEST_SUBMISSION_DELAY_MS: every submission with a recording is held
// that long once its recording is written (unless it is called off), read
// when the hold begins, so that a test's clicks surely land while the take
// is in flight.
//
// VLONE_TEST_BANK_DELAY_MS: the decoding of the score game's sample banks
// waits that long before it decodes (unless it is called off), read when the
// wait begins, so that a test surely acts while a first launch waits for the
// banks.
//
// VLONE_TEST_PAGES_DELAY_MS: a lesson's pages are said ready no sooner than
// that long after a launch asked for them, so that a test surely acts while
// a launch waits for its pages.
#include "SCRLLessonPages.h"
#include "SCRLResultSubmission.h"
#include "SCRLScoreGameBanks.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// Waits the milliseconds the variable gives, or until cancelled.
void holdFor(const char* variable, const std::atomic<bool>& cancelled)
{
    const char* value = std::getenv(variable);
    const long ms = value ? std::strtol(value, nullptr, 10) : 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
    while (!cancelled.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void holdForTheTest(const std::atomic<bool>& cancelled)
{
    holdFor("VLONE_TEST_SUBMISSION_DELAY_MS", cancelled);
}

void holdBanksForTheTest(const std::atomic<bool>& cancelled)
{
    holdFor("VLONE_TEST_BANK_DELAY_MS", cancelled);
}

long pagesHoldForTheTest()
{
    const char* value = std::getenv("VLONE_TEST_PAGES_DELAY_MS");
    return value ? std::strtol(value, nullptr, 10) : 0;
}

[[maybe_unused]] const bool holdSet = (scrl::setSubmissionHold(&holdForTheTest), true);
[[maybe_unused]] const bool bankHoldSet = (scrl::setBankLoadHold(&holdBanksForTheTest), true);
[[maybe_unused]] const bool pagesHoldSet = (scrl::setPagesHold(&pagesHoldForTheTest), true);

} // namespace
