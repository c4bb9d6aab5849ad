// The harness's own tests: stand-ins for the program, each with one fault, run through the same
// harness and judged by the same checks as the real cases. Each check must see its fault; a
// harness that hid it (a "terminal" that is really /dev/null, writes merged on the way, no time
// limit, the caller's locale lost) fails here instead of letting a faulty program pass.
#include "case_name.h"
#include "expectations.h"
#include "run_program.h"
#include "write_error_test.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

struct StandIn {
    const char* name;
    const char* fault;
    Input input;
    Output output;
    bool groupingLocale;
    std::function<::testing::AssertionResult(const Outcome&)> check;
    // Part of the check's failure message, so that the fault is seen for the right reason.
    const char* problem;
};

void PrintTo(const StandIn& standIn, std::ostream* stream)
{
    *stream << standIn.name << ": fault " << standIn.fault << ", stdin " << standIn.input
            << ", stdout " << standIn.output;
}

::testing::AssertionResult failedAsOnAFullDevice(const Outcome& run)
{
    return failedWith(run, kDeviceFull.expectedStderrWrites, kDeviceFull.expectedEnding);
}

const StandIn kStandIns[] = {
    {"WaitsForEnterOnATerminal", "waits-on-terminal", Input::Terminal, Output::Pipe, false,
     wroteTheReport, "timed out"},
    {"ReadsStdinToTheEnd", "reads-stdin", Input::SilentPipe, Output::Pipe, false, wroteTheReport,
     "timed out"},
    {"WritesEachLineInTwoPieces", "splits-lines", Input::DevNull, Output::OneRecordPerWrite, false,
     wroteEachLineAtOnce, "not one whole line"},
    {"WritesTheDiagnosticInTwoPieces", "splits-lines", Input::DevNull, Output::DevFull, false,
     failedAsOnAFullDevice, "standard error held the writes \"pointer-demo: write "},
    {"FollowsTheUserLocale", "follows-locale", Input::DevNull, Output::Pipe, true, wroteTheReport,
     "line 1 is"},
    {"WritesAWalkLineLate", "late-walk-line", Input::DevNull, Output::OneRecordPerWrite, false,
     wroteEachLineAtOnce, "not one whole line"},
    {"WritesAStrayLineOnStderr", "stray-stderr", Input::DevNull, Output::Pipe, false,
     wroteTheReport, "on standard error"},
    {"ExitsZeroAfterAWriteError", "succeeds-after-write-error", Input::DevNull, Output::DevFull,
     false, failedAsOnAFullDevice, "exited 0, not exited 1"},
};

class FaultyStandIn : public ::testing::TestWithParam<StandIn> {};

Launch standInLaunch()
{
    Launch launch;
    launch.command = targetCommand(POINTER_DEMO_STAND_IN);
    // Long enough for an emulated start, and the cases that hang need not wait 30 s.
    launch.timeLimit = std::chrono::seconds(5);
    return launch;
}

TEST_P(FaultyStandIn, IsCaught)
{
    Launch launch = standInLaunch();
    launch.input = GetParam().input;
    launch.output = GetParam().output;
    launch.environment = {std::string("STAND_IN_FAULT=") + GetParam().fault};
    std::optional<GroupingLocale> locale;
    if (GetParam().groupingLocale) {
#ifdef _LIBCPP_VERSION
        GTEST_SKIP() << "libc++ groups no digits of a pointer, and the report's numbers are below "
                        "1,000: in any locale the report is the same, and there is no fault to see";
#endif
        locale.emplace();
        SKIP_UNLESS_MADE(*locale);
        launch.environment.insert(launch.environment.end(), locale->environment().begin(),
                                  locale->environment().end());
    }
    const ::testing::AssertionResult verdict = GetParam().check(runProgram(launch));
    EXPECT_FALSE(verdict);
    EXPECT_NE(std::string(verdict.message()).find(GetParam().problem), std::string::npos)
        << verdict.message();
}

INSTANTIATE_TEST_SUITE_P(Harness, FaultyStandIn, ::testing::ValuesIn(kStandIns), CaseName());

// Without a fault the stand-in is the program, so a fault caught above is caught for itself.
TEST(Harness, StandInWithoutAFaultPasses)
{
    Launch launch = standInLaunch();
    launch.output = Output::OneRecordPerWrite;
    const Outcome run = runProgram(launch);
    EXPECT_TRUE(wroteTheReport(run));
    EXPECT_TRUE(wroteEachLineAtOnce(run));
}

} // namespace
