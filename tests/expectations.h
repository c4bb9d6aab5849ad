#pragma once

#include "run_program.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// What the tests expect of a run, each as one assertion, so that the harness's own tests can
// show that the very checks the real cases use see a fault.

// Tabs and line ends made visible, so a failure message shows what really differs.
std::string visible(const std::string& text);

// A folder of its own under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    TemporaryFolder(TemporaryFolder&&) = delete;
    TemporaryFolder& operator=(TemporaryFolder&&) = delete;
    ~TemporaryFolder();

    [[nodiscard]] const std::string& path() const
    {
        return path_;
    }

private:
    std::string path_;
};

// `text` is the report, byte for byte but for the addresses, which must relate as they do in
// memory: judged by the project's one report check (tests/report.cmake).
::testing::AssertionResult isTheReport(const std::string& text);

// The run wrote the report, nothing on standard error, and exited 0.
::testing::AssertionResult wroteTheReport(const Outcome& run);

// Each write to standard output held exactly one whole line.
::testing::AssertionResult wroteEachLineAtOnce(const Outcome& run);

// The run wrote exactly these records on standard error, and ended as said.
::testing::AssertionResult failedWith(const Outcome& run,
                                      const std::vector<std::string>& stderrWrites,
                                      const std::string& ending);

// The environment of a locale that groups digits ("1,234"), made by the build
// (make_locale.cmake). Empty where it was not made: with the build's reason why in `whyMissing`,
// or with no reason where it should have been.
class GroupingLocale {
public:
    GroupingLocale();

    [[nodiscard]] const std::vector<std::string>& environment() const
    {
        return environment_;
    }
    [[nodiscard]] const std::string& whyMissing() const
    {
        return whyMissing_;
    }

private:
    std::vector<std::string> environment_;
    std::string whyMissing_;
};

// In a test body: skips the case, with the build's reason, where the build could not make the
// locale (no locale sources); fails it where the build should have made it and did not.
#define SKIP_UNLESS_MADE(locale)                                                                   \
    if ((locale).environment().empty()) {                                                          \
        ASSERT_FALSE((locale).whyMissing().empty())                                                \
            << "the locale that groups digits was not made: build the target grouping-locale";     \
        GTEST_SKIP() << (locale).whyMissing();                                                     \
    }
