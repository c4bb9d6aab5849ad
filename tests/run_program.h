#pragma once

#include <chrono>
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

// The command that starts `binary`, built for the target, on this machine: behind the
// cross-compiling emulator, where there is one, as the kernel will not run a foreign binary.
std::vector<std::string> targetCommand(const std::string& binary);

struct Launch {
    // What to start: the program just built, unless a case starts something else.
    std::vector<std::string> command = targetCommand(POINTER_DEMO_PROGRAM);
    std::vector<std::string> arguments;
    Input input = Input::DevNull;
    Output output = Output::Pipe;
    bool ignoreSigpipe = false;
    // "NAME=value" entries added to, or replacing, what the program inherits.
    std::vector<std::string> environment;
    // Generous, for an emulated target on a busy machine; a case that expects a hang waits less.
    std::chrono::seconds timeLimit{30};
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

// Runs the command as a user's shell would, and collects what it wrote and how it ended. A
// command still running after the launch's time limit is killed and reported as timed out.
Outcome runProgram(const Launch& launch);
