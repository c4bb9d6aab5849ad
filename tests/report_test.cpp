#include "case_name.h"
#include "expectations.h"
#include "run_program.h"

#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(Report, EachLineReachesTheOutputInAWriteOfItsOwn)
{
    Launch launch;
    launch.output = Output::OneRecordPerWrite;
    const Outcome run = runProgram(launch);
    EXPECT_TRUE(wroteTheReport(run));
    EXPECT_TRUE(wroteEachLineAtOnce(run));
}

// Neither the arguments, nor standard input, nor the user's locale may change the report.
struct Circumstance {
    const char* name;
    std::vector<std::string> arguments;
    Input input;
    bool groupingLocale;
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
    if (circumstance.groupingLocale) {
        *stream << ", in a locale that groups digits";
    }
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
    {"NoArgumentsStdinDevNull", {}, Input::DevNull, false},
    {"SeveralArguments", {"one", "two", "--help", "-v", "", "three"}, Input::DevNull, false},
    // A program that answered options would do it for these, given first.
    {"HelpFirst", {"--help"}, Input::DevNull, false},
    {"ShortHelpFirst", {"-h"}, Input::DevNull, false},
    {"VersionFirst", {"--version"}, Input::DevNull, false},
    {"WildcardCharacters", {"*", "?", "[a-z]*", "~", "$HOME", "*.cpp"}, Input::DevNull, false},
    {"ALongList", manyArguments(), Input::DevNull, false},
    {"StdinClosed", {}, Input::Closed, false},
    {"StdinAPipeNeverWritten", {}, Input::SilentPipe, false},
    {"StdinAPipeNeverWrittenAndADash", {"-"}, Input::SilentPipe, false},
    // As a learner runs it by hand: a program that waited for Enter would time out here.
    {"StdinATerminal", {}, Input::Terminal, false},
    // A program that followed the user's locale would write 0x7ff,fd1,0aa,d00 here.
    {"LocaleGroupsDigits", {}, Input::DevNull, true},
};

class UnchangedReport : public ::testing::TestWithParam<Circumstance> {};

TEST_P(UnchangedReport, IsWrittenInFull)
{
    Launch launch;
    launch.arguments = GetParam().arguments;
    launch.input = GetParam().input;
    std::optional<GroupingLocale> locale;
    if (GetParam().groupingLocale) {
        locale.emplace();
        SKIP_UNLESS_MADE(*locale);
        launch.environment = locale->environment();
    }
    EXPECT_TRUE(wroteTheReport(runProgram(launch)));
}

INSTANTIATE_TEST_SUITE_P(Report, UnchangedReport, ::testing::ValuesIn(kCircumstances), CaseName());

// The program takes no options: none may change what it does, whichever a learner tries. Long
// options are also made up here, so that no fixed list can be all the program was taught to
// ignore.
std::vector<std::string> everyOption()
{
    std::vector<std::string> options = {"--help", "--version", "--", "-"};
    for (const char* letters :
         {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789"}) {
        for (const char* letter = letters; *letter != '\0'; ++letter) {
            options.push_back(std::string("-") + *letter);
        }
    }
    std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> letter('a', 'z');
    for (int made = 0; made < 3; ++made) {
        std::string option = "--";
        for (int length = 0; length < 8; ++length) {
            option += static_cast<char>(letter(random));
        }
        options.push_back(option);
    }
    return options;
}

TEST(Report, IgnoresEveryOption)
{
    for (const std::string& option : everyOption()) {
        Launch launch;
        launch.arguments = {option};
        EXPECT_TRUE(wroteTheReport(runProgram(launch))) << "with the option " << option;
    }
}

} // namespace
