#include "case_name.h"
#include "run_program.h"

#include <cstdint>
#include <gtest/gtest.h>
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

// Checks `output` against the report byte for byte, apart from the addresses, which it
// collects in order of appearance.
::testing::AssertionResult matchesReport(const std::string& output,
                                         std::vector<std::uintptr_t>& addresses)
{
    addresses.clear();
    if (output.empty() || output.back() != '\n') {
        return ::testing::AssertionFailure() << "the report does not end with a newline";
    }
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < output.size();) {
        const std::size_t end = output.find('\n', start);
        lines.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() != kReportPattern.size()) {
        return ::testing::AssertionFailure() << "the report has " << lines.size() << " lines, not "
                                             << kReportPattern.size() << ":\n"
                                             << output;
    }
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
    return ::testing::AssertionSuccess();
}

TEST(Report, AddressesShowTheElementsFourBytesApart)
{
    const Outcome run = runProgram({});
    std::vector<std::uintptr_t> addresses;
    ASSERT_TRUE(matchesReport(run.stdoutText(), addresses));
    ASSERT_EQ(addresses.size(), 6U);
    EXPECT_EQ(addresses[0], addresses[1]) << "line 1 and table row 0 show buffer[0]";
    for (std::size_t row = 2; row < addresses.size(); ++row) {
        EXPECT_EQ(addresses[row] - addresses[row - 1], 4U) << "table row " << row - 1;
    }
}

TEST(Report, EachLineReachesTheOutputInAWriteOfItsOwn)
{
    Launch launch;
    launch.output = Output::OneRecordPerWrite;
    const Outcome run = runProgram(launch);
    std::vector<std::uintptr_t> addresses;
    ASSERT_TRUE(matchesReport(run.stdoutText(), addresses));
    ASSERT_EQ(run.stdoutReads.size(), kReportPattern.size());
    for (const std::string& write : run.stdoutReads) {
        EXPECT_EQ(write.find('\n'), write.size() - 1) << "one write held " << visible(write);
    }
}

// The checks above must fail on a report that is wrong in any single detail.
struct Damage {
    const char* name;
    std::string (*apply)(const std::string& report);
};

std::string replaceFirst(std::string text, const std::string& from, const std::string& replacement)
{
    text.replace(text.find(from), from.size(), replacement);
    return text;
}

const Damage kDamages[] = {
    {"LostTrailingBlank",
     [](const std::string& report) { return replaceFirst(report, "array \n", "array\n"); }},
    {"TabBecameBlank",
     [](const std::string& report) { return replaceFirst(report, "index\t", "index "); }},
    {"UppercaseAddress",
     [](const std::string& report) { return replaceFirst(report, "0x", "0X"); }},
    {"PaddedAddress", [](const std::string& report) { return replaceFirst(report, "0x", "0x0"); }},
    {"MissingAddress",
     [](const std::string& report) {
         return report.substr(0, report.find("0x")) + report.substr(report.find('\n'));
     }},
    {"MissingFinalNewline",
     [](const std::string& report) { return report.substr(0, report.size() - 1); }},
    {"ExtraLine", [](const std::string& report) { return report + "\n"; }},
    {"WrongValue",
     [](const std::string& report) { return replaceFirst(report, "value 2", "value 1"); }},
};

class DamagedReport : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedReport, IsRejected)
{
    const Outcome run = runProgram({});
    std::vector<std::uintptr_t> addresses;
    ASSERT_TRUE(matchesReport(run.stdoutText(), addresses));
    EXPECT_FALSE(matchesReport(GetParam().apply(run.stdoutText()), addresses));
}

INSTANTIATE_TEST_SUITE_P(Report, DamagedReport, ::testing::ValuesIn(kDamages), CaseName());

// Neither the arguments nor standard input may change the report.
struct Circumstance {
    const char* name;
    std::vector<std::string> arguments;
    Input input;
};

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
    {"WildcardCharacters", {"*", "?", "[a-z]*", "~", "$HOME", "*.cpp"}, Input::DevNull},
    {"ALongList", manyArguments(), Input::DevNull},
    {"StdinClosed", {}, Input::Closed},
    {"StdinAPipeNeverWritten", {}, Input::SilentPipe},
    {"StdinAPipeNeverWrittenAndADash", {"-"}, Input::SilentPipe},
};

class UnchangedReport : public ::testing::TestWithParam<Circumstance> {};

TEST_P(UnchangedReport, IsWrittenInFull)
{
    Launch launch;
    launch.arguments = GetParam().arguments;
    launch.input = GetParam().input;
    const Outcome run = runProgram(launch);
    std::vector<std::uintptr_t> addresses;
    EXPECT_TRUE(matchesReport(run.stdoutText(), addresses));
    EXPECT_EQ(run.stderrText, "");
    EXPECT_EQ(run.ending, "exited 0");
}

INSTANTIATE_TEST_SUITE_P(Report, UnchangedReport, ::testing::ValuesIn(kCircumstances), CaseName());

} // namespace
