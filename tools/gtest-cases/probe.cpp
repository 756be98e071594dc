// A GoogleTest program whose suites end in each way a suite's process can
// end, for the test of gtest-cases.sh (gtest-cases-test.sh runs each suite
// as one ctest test, as the project's test programs run):
// - Passes, Fails (a case fails, one is skipped, one passes), Param (a
//   parameterised case fails for one value), Unterminated (a case prints
//   text without a line break and passes, so that its verdict stands after
//   that text; the next fails): every case finishes;
// - Aborts, Signal, Exits (ends the process at once with status 1, as a
//   sanitizer does after its report), Hangs (stopped at ctest's time
//   limit), and, in a build with AddressSanitizer, SanitizerReport (a read
//   of freed memory): each ends in its case "Mid", the cases after it never
//   run;
// - ExitsAfterItsCases: its case passes, then the program ends with
//   status 1.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

TEST(Passes, One) {}

TEST(Fails, Once)
{
    EXPECT_EQ(1 + 1, 3) << "this case fails";
}

TEST(Fails, Skips)
{
    GTEST_SKIP() << "this case is skipped";
}

TEST(Fails, ThenPasses) {}

class Param : public testing::TestWithParam<int> {};

TEST_P(Param, FailsForOne)
{
    EXPECT_NE(GetParam(), 1) << "this case fails for 1";
}

INSTANTIATE_TEST_SUITE_P(Values, Param, testing::Values(0, 1, 2));

TEST(Unterminated, PrintsWithoutALineBreak)
{
    std::printf("no line break after this");
    std::fflush(stdout);
}

TEST(Unterminated, ThenFails)
{
    EXPECT_TRUE(false) << "this case fails";
}

TEST(Aborts, Before) {}

TEST(Aborts, Mid)
{
    std::abort();
}

TEST(Aborts, After) {}

TEST(Signal, Mid)
{
    std::raise(SIGSEGV);
}

TEST(Signal, After) {}

TEST(Exits, Mid)
{
    std::fprintf(stderr, "a report, then the process ends\n");
    std::_Exit(1);
}

TEST(Hangs, Mid)
{
    for (;;)
        pause();
}

#if defined(__SANITIZE_ADDRESS__)
TEST(SanitizerReport, Mid)
{
    auto* freed = new int(7);
    delete freed;
    // volatile: the read is made, whatever the optimiser knows.
    volatile int* again = freed;
    EXPECT_EQ(*again, 7);
}
#endif

TEST(ExitsAfterItsCases, Passes) {}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    if (GTEST_FLAG_GET(filter) == "ExitsAfterItsCases.*")
        return 1;
    return status;
}
