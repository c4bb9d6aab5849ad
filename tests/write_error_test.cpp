#include "write_error_test.h"

#include "case_name.h"
#include "expectations.h"
#include "run_program.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <vector>

void PrintTo(const Failure& failure, std::ostream* stream)
{
    *stream << failure.name << ": stdout " << failure.output << ", SIGPIPE "
            << (failure.ignoreSigpipe ? "ignored" : "at its default");
}

const Failure kFailures[] = {
    {"DeviceFull",
     Output::DevFull,
     false,
     {"pointer-demo: write error: No space left on device\n"},
     "exited 1"},
    {"StdoutClosed",
     Output::Closed,
     false,
     {"pointer-demo: write error: Bad file descriptor\n"},
     "exited 1"},
    {"ReaderGoneSigpipeIgnored",
     Output::PipeWithoutReader,
     true,
     {"pointer-demo: write error: Broken pipe\n"},
     "exited 1"},
    // Like any console program, it is stopped by SIGPIPE when that signal has its default action.
    {"ReaderGone",
     Output::PipeWithoutReader,
     false,
     {},
     "killed by signal " + std::to_string(SIGPIPE)},
};
const Failure& kDeviceFull = kFailures[0];

namespace {

class UnwritableReport : public ::testing::TestWithParam<Failure> {};

TEST_P(UnwritableReport, EndsInFailure)
{
    Launch launch;
    launch.output = GetParam().output;
    launch.ignoreSigpipe = GetParam().ignoreSigpipe;
    EXPECT_TRUE(
        failedWith(runProgram(launch), GetParam().expectedStderrWrites, GetParam().expectedEnding));
}

INSTANTIATE_TEST_SUITE_P(WriteError, UnwritableReport, ::testing::ValuesIn(kFailures), CaseName());

// A write may fail without a reason (errno 0): the line then gives none, rather than "Success".
TEST(WriteError, WithoutAReasonGivesNone)
{
#ifndef POINTER_DEMO_FAILING_OUTPUT
    GTEST_SKIP() << "the failure is made by a library preloaded into the program, which takes a "
                    "dynamically linked program on Linux: configure with -DPOINTER_DEMO_STATIC=OFF";
#else
    Launch launch;
    // AddressSanitizer wants to be loaded first, and does not mind this library coming before it.
    launch.environment = {"LD_PRELOAD=" POINTER_DEMO_FAILING_OUTPUT,
                          "ASAN_OPTIONS=verify_asan_link_order=0"};
    const Outcome run = runProgram(launch);
    EXPECT_EQ(run.stdoutText(), "");
    EXPECT_TRUE(failedWith(run, {"pointer-demo: write error\n"}, "exited 1"));
#endif
}

} // namespace
