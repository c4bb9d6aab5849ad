/*
 * Implements the assertions that the report and harness tests share, each returning a gtest
 * AssertionResult whose message uses visible() to show tabs and line ends. isTheReport writes the
 * text into a TemporaryFolder and runs the project's cmake report check on it through runProgram.
 * wroteTheReport builds on that check, while the other assertions compare an Outcome's recorded
 * writes and ending directly. GroupingLocale finds the locale the build made, or the build's
 * reason for not making it.
 */
#include "expectations.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

// For example, a tab followed by a line end comes out as the four characters \t\n. The quotes
// around the result keep an empty or all-space text visible.
std::string visible(const std::string& text)
{
    std::string shown;
    for (const char character : text) {
        if (character == '\t') {
            shown += "\\t";
        } else if (character == '\n') {
            shown += "\\n";
        } else if (character == '\r') {
            shown += "\\r";
        } else {
            shown += character;
        }
    }
    return "\"" + shown + "\"";
}

TemporaryFolder::TemporaryFolder()
{
    const char* const base = std::getenv("TMPDIR");
    // An empty TMPDIR falls back to /tmp, just as an unset one does. mkdtemp rewrites the six X's
    // in place, so pattern then holds the real path.
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/pointer-demo-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    // The error_code overload keeps the destructor from throwing, and a folder that cannot be
    // removed is left behind.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

::testing::AssertionResult isTheReport(const std::string& text)
{
    const TemporaryFolder folder;
    const std::string file = folder.path() + "/report.txt";
    // Binary mode keeps line ends byte for byte. The temporary stream closes at the end of this
    // statement, before the check reads the file.
    std::ofstream(file, std::ios::binary) << text;
    Launch check;
    check.command = {POINTER_DEMO_CMAKE, "-DREPORT=" + file, "-P", POINTER_DEMO_REPORT_CHECK};
    const Outcome verdict = runProgram(check);
    // Any other ending, including a timeout, counts as a rejected report, with the check's
    // standard error as the reason.
    if (verdict.ending != "exited 0") {
        return ::testing::AssertionFailure() << "the report check " << verdict.ending << ":\n"
                                             << verdict.stderrText();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult wroteTheReport(const Outcome& run)
{
    ::testing::AssertionResult report = isTheReport(run.stdoutText());
    if (!report) {
        return report << "(the program " << run.ending << ")";
    }
    if (!run.stderrWrites.empty()) {
        return ::testing::AssertionFailure()
               << "the program wrote " << visible(run.stderrText()) << " on standard error";
    }
    if (run.ending != "exited 0") {
        return ::testing::AssertionFailure() << "the program " << run.ending << ", not exited 0";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult wroteEachLineAtOnce(const Outcome& run)
{
    for (const std::string& write : run.stdoutWrites) {
        // Passes only when the first line end is the last byte: "ab\n" passes, while "ab" (npos)
        // and "a\nb\n" (1, not 3) fail.
        if (write.find('\n') != write.size() - 1) {
            return ::testing::AssertionFailure()
                   << "one write held " << visible(write) << ", not one whole line";
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult failedWith(const Outcome& run,
                                      const std::vector<std::string>& stderrWrites,
                                      const std::string& ending)
{
    // Compares write by write, so the same text split differently still fails.
    if (run.stderrWrites != stderrWrites) {
        auto failure = ::testing::AssertionFailure() << "standard error held the writes";
        for (const std::string& write : run.stderrWrites) {
            failure << ' ' << visible(write);
        }
        failure << ", expected";
        for (const std::string& write : stderrWrites) {
            failure << ' ' << visible(write);
        }
        return failure;
    }
    if (run.ending != ending) {
        return ::testing::AssertionFailure() << "the program " << run.ending << ", not " << ending;
    }
    return ::testing::AssertionSuccess();
}

GroupingLocale::GroupingLocale()
{
    // en_US groups by thousands with a comma. The build made it, or said why it could not.
    const std::string folder = POINTER_DEMO_GROUPING_LOCALE;
    const std::string name = "en_US.UTF-8";
    if (std::filesystem::is_directory(folder + "/" + name)) {
        environment_ = {"LOCPATH=" + folder, "LC_ALL=" + name, "LANG=" + name};
        return;
    }
    // If no why file exists, whyMissing_ stays empty, which SKIP_UNLESS_MADE treats as a failure
    // rather than a skip.
    std::ifstream why(folder + "/why");
    std::getline(why, whyMissing_);
}
