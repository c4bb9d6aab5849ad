#include "case_name.h"
#include "run_program.h"

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every line of the report, with '@' where an address stands.
const std::vector<std::string> kReportPattern = {
    "buffer[0] value 1 location @",
    "move pointer up one integer value 2",
    "reset first element to index 0",
    "move pointer up one integer value 3",
    "reset first element to index 1",
    "move pointer up one integer value 4",
    "reset first element to index 2",
    "move pointer up one integer value 5",
    "reset first element to index 3",
    "final value of buffer[0] 3",
    "all values in array ",
    "index\t\tvalue\t\tlocation\t\tincrement",
    "=====\t\t=====\t\t========\t\t=========",
    "0\t\t3\t\t@",
    "1\t\t2\t\t@\t\t1 integer ",
    "2\t\t3\t\t@\t\t1 integer ",
    "3\t\t4\t\t@\t\t1 integer ",
    "4\t\t5\t\t@\t\t1 integer ",
};
constexpr std::size_t kTableRows = 5;

// Tabs and line ends made visible, so a failure message shows what really differs.
std::string visible(const std::string& text)
{
    std::string shown;
    for (const char character : text) {
        if (character == '\t') {
            shown += "\\t";
        } else if (character == '\n') {
            shown += "\\n";
        } else {
            shown += character;
        }
    }
    return "\"" + shown + "\"";
}

// An address as the stream writes a pointer: "0x", then lowercase hexadecimal without leading
// zeros. Returns the number of characters it takes up in `text` from `position` on, or 0 if no
// address stands there.
std::size_t readAddress(const std::string& text, std::size_t position, std::uintptr_t& value)
{
    if (text.compare(position, 2, "0x") != 0) {
        return 0;
    }
    std::size_t end = position + 2;
    value = 0;
    while (end < text.size()) {
        const char character = text[end];
        unsigned digit = 0;
        if (character >= '0' && character <= '9') {
            digit = static_cast<unsigned>(character - '0');
        } else if (character >= 'a' && character <= 'f') {
            digit = static_cast<unsigned>(character - 'a' + 10);
        } else {
            break;
        }
        value = value * 16 + digit;
        ++end;
    }
    const bool hasDigits = end > position + 2;
    if (!hasDigits || text[position + 2] == '0') {
        return 0;
    }
    return end - position;
}

// Checks `text` against the report byte for byte, apart from the addresses. Those must be
// consistent: line 1 and table row 0 both show buffer[0], and each later row lies 4 bytes (one
// int) above the row before it.
::testing::AssertionResult matchesReport(const std::string& text)
{
    if (text.empty() || text.back() != '\n') {
        return ::testing::AssertionFailure() << "the report does not end with a newline";
    }
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() != kReportPattern.size()) {
        return ::testing::AssertionFailure() << "the report has " << lines.size() << " lines, not "
                                             << kReportPattern.size() << ":\n"
                                             << text;
    }
    std::vector<std::uintptr_t> addresses;
    for (std::size_t number = 0; number < lines.size(); ++number) {
        const std::string& line = lines[number];
        const std::string& pattern = kReportPattern[number];
        const auto mismatch = [&] {
            return ::testing::AssertionFailure()
                   << "line " << number + 1 << " is " << visible(line) << ", expected "
                   << visible(pattern) << " ('@' being an address like 0x7ffc0a3e5b10)";
        };
        std::size_t position = 0;
        for (std::size_t start = 0;;) {
            const std::size_t marker = pattern.find('@', start);
            const std::string fixed = pattern.substr(start, marker - start);
            if (line.compare(position, fixed.size(), fixed) != 0) {
                return mismatch();
            }
            position += fixed.size();
            if (marker == std::string::npos) {
                break;
            }
            std::uintptr_t address = 0;
            const std::size_t length = readAddress(line, position, address);
            if (length == 0) {
                return mismatch();
            }
            addresses.push_back(address);
            position += length;
            start = marker + 1;
        }
        if (position != line.size()) {
            return mismatch();
        }
    }
    // addresses[0] comes from line 1, addresses[1] to [5] from table rows 0 to 4.
    if (addresses[0] != addresses[1]) {
        return ::testing::AssertionFailure() << "line 1 and table row 0 show different addresses "
                                                "for buffer[0]";
    }
    for (std::size_t row = 1; row < kTableRows; ++row) {
        if (addresses[row + 1] - addresses[row] != sizeof(int)) {
            return ::testing::AssertionFailure() << "table row " << row << " is not " << sizeof(int)
                                                 << " bytes above the row before it";
        }
    }
    return ::testing::AssertionSuccess();
}

// The same check on a run of the program, saying how the program ended if it fails.
::testing::AssertionResult matchesReport(const Outcome& run)
{
    ::testing::AssertionResult result = matchesReport(run.stdoutText());
    if (!result) {
        result << "\n(the program " << run.ending << ")";
    }
    return result;
}

// The sample report in the README, which learners compare with their own.
std::string readmeSample()
{
    std::ifstream readme(POINTER_DEMO_README, std::ios::binary);
    std::ostringstream contents;
    contents << readme.rdbuf();
    const std::string text = contents.str();
    const std::string opening = "```text\n";
    const std::size_t block = text.find(opening, text.find("## A sample report"));
    if (block == std::string::npos) {
        return "";
    }
    const std::size_t start = block + opening.size();
    return text.substr(start, text.find("```", start) - start);
}

TEST(Readme, SampleIsTheReport)
{
    EXPECT_TRUE(matchesReport(readmeSample()));
}

TEST(Report, EachLineReachesTheOutputInAWriteOfItsOwn)
{
    Launch launch;
    launch.output = Output::OneRecordPerWrite;
    const Outcome run = runProgram(launch);
    ASSERT_TRUE(matchesReport(run));
    ASSERT_EQ(run.stdoutWrites.size(), kReportPattern.size());
    for (const std::string& write : run.stdoutWrites) {
        EXPECT_EQ(write.find('\n'), write.size() - 1) << "one write held " << visible(write);
    }
}

// The check above must fail on a report that is wrong in any single detail. Each row replaces
// the first `from` in the README's sample with `to`.
struct Damage {
    const char* name;
    std::string from;
    std::string to;
};

void PrintTo(const Damage& damage, std::ostream* stream)
{
    *stream << damage.name << ": " << visible(damage.from) << " becomes " << visible(damage.to);
}

const Damage kDamages[] = {
    {"LostTrailingBlank", "array \n", "array\n"},
    {"TabBecameBlank", "index\t", "index "},
    {"UppercaseX", "0x7ffd", "0X7ffd"},
    {"UppercaseDigits", "0x7ffd", "0x7FFD"},
    {"PaddedAddress", "0x7ffd", "0x07ffd"},
    {"MissingAddress", " 0x7ffd92b95000\n", " \n"},
    {"MissingFinalNewline", "95010\t\t1 integer \n", "95010\t\t1 integer "},
    {"ExtraLine", "95010\t\t1 integer \n", "95010\t\t1 integer \n\n"},
    {"CarriageReturn", "value 2\n", "value 2\r\n"},
    {"WrongValue", "value 2", "value 1"},
    {"RowZeroElsewhere", "\t\t0x7ffd92b95000\n", "\t\t0x7ffd92b95010\n"},
    {"ElementsEightBytesApart", "0x7ffd92b95008", "0x7ffd92b9500c"},
};

class DamagedReport : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedReport, IsRejected)
{
    std::string report = readmeSample();
    ASSERT_TRUE(matchesReport(report));
    const std::size_t position = report.find(GetParam().from);
    ASSERT_NE(position, std::string::npos) << "the sample has no " << visible(GetParam().from);
    report.replace(position, GetParam().from.size(), GetParam().to);
    EXPECT_FALSE(matchesReport(report));
}

INSTANTIATE_TEST_SUITE_P(Report, DamagedReport, ::testing::ValuesIn(kDamages), CaseName());

// Neither the arguments nor standard input may change the report.
struct Circumstance {
    const char* name;
    std::vector<std::string> arguments;
    Input input;
};

void PrintTo(const Circumstance& circumstance, std::ostream* stream)
{
    constexpr std::size_t shown = 8;
    *stream << circumstance.name << ": arguments";
    for (std::size_t i = 0; i < circumstance.arguments.size() && i < shown; ++i) {
        *stream << ' ' << visible(circumstance.arguments[i]);
    }
    if (circumstance.arguments.size() > shown) {
        *stream << " and " << circumstance.arguments.size() - shown << " more";
    }
    *stream << ", stdin " << circumstance.input;
}

std::vector<std::string> manyArguments()
{
    constexpr int count = 2000;
    std::vector<std::string> arguments;
    arguments.reserve(count);
    for (int i = 0; i < count; ++i) {
        arguments.push_back("argument-" + std::to_string(i));
    }
    return arguments;
}

const Circumstance kCircumstances[] = {
    {"NoArgumentsStdinDevNull", {}, Input::DevNull},
    {"SeveralArguments", {"one", "two", "--help", "-v", "", "three"}, Input::DevNull},
    // A program that answered options would do it for these, given first.
    {"HelpFirst", {"--help"}, Input::DevNull},
    {"ShortHelpFirst", {"-h"}, Input::DevNull},
    {"VersionFirst", {"--version"}, Input::DevNull},
    {"WildcardCharacters", {"*", "?", "[a-z]*", "~", "$HOME", "*.cpp"}, Input::DevNull},
    {"ALongList", manyArguments(), Input::DevNull},
    {"StdinClosed", {}, Input::Closed},
    {"StdinAPipeNeverWritten", {}, Input::SilentPipe},
    {"StdinAPipeNeverWrittenAndADash", {"-"}, Input::SilentPipe},
    // As a learner runs it by hand: a program that waited for Enter would time out here.
    {"StdinATerminal", {}, Input::Terminal},
};

class UnchangedReport : public ::testing::TestWithParam<Circumstance> {};

TEST_P(UnchangedReport, IsWrittenInFull)
{
    Launch launch;
    launch.arguments = GetParam().arguments;
    launch.input = GetParam().input;
    const Outcome run = runProgram(launch);
    EXPECT_TRUE(matchesReport(run));
    EXPECT_EQ(run.stderrText(), "");
    EXPECT_EQ(run.ending, "exited 0");
}

INSTANTIATE_TEST_SUITE_P(Report, UnchangedReport, ::testing::ValuesIn(kCircumstances), CaseName());

} // namespace
