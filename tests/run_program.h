#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// What the program's standard input is connected to.
enum class Input : std::uint8_t {
    DevNull,
    Closed,
    // A pipe that is neither written to nor closed until the program has ended: a program that
    // reads standard input would wait on it for ever.
    SilentPipe,
    // A pseudo-terminal that nobody types into, as when a learner runs the program by hand.
    Terminal,
};

// What the program's standard output is connected to.
enum class Output : std::uint8_t {
    Pipe,
    // A sequenced-packet socket keeps the boundaries between writes, so each entry of
    // `stdoutWrites` is exactly one write() of the program.
    OneRecordPerWrite,
    DevFull,
    Closed,
    PipeWithoutReader,
};

// Names, so that a failing table row says what it was connected to.
std::ostream& operator<<(std::ostream& stream, Input input);
std::ostream& operator<<(std::ostream& stream, Output output);

struct Launch {
    std::vector<std::string> arguments;
    Input input = Input::DevNull;
    Output output = Output::Pipe;
    bool ignoreSigpipe = false;
    // "NAME=value" entries added to, or replacing, what the program inherits.
    std::vector<std::string> environment;
};

struct Outcome {
    // What each read of standard output returned: one entry per write() with
    // Output::OneRecordPerWrite.
    std::vector<std::string> stdoutWrites;
    // Standard error is always a sequenced-packet socket: one entry per write() of the program.
    std::vector<std::string> stderrWrites;
    // "exited N", "killed by signal N", "timed out" or "could not be started: reason": one
    // string, so a failed check says how the program really ended.
    std::string ending;

    [[nodiscard]] std::string stdoutText() const;
    [[nodiscard]] std::string stderrText() const;
};

// Runs the freshly built program as a user's shell would (through the cross-compiling emulator,
// where there is one), and collects what it wrote and how it ended. A program still running
// after a generous limit is killed and reported as timed out.
Outcome runProgram(const Launch& launch);
