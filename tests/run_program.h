#pragma once

#include <string>
#include <vector>

// What the program's standard input is connected to.
enum class Input {
    DevNull,
    Closed,
    // A pipe that is neither written to nor closed until the program has ended: a program that
    // reads standard input would wait on it for ever.
    SilentPipe,
};

// What the program's standard output is connected to.
enum class Output {
    Pipe,
    // A sequenced-packet socket keeps the boundaries between writes, so each entry of
    // `stdoutReads` is exactly one write() of the program.
    OneRecordPerWrite,
    DevFull,
    Closed,
    PipeWithoutReader,
};

struct Launch {
    std::vector<std::string> arguments;
    Input input = Input::DevNull;
    Output output = Output::Pipe;
    bool ignoreSigpipe = false;
};

struct Outcome {
    std::vector<std::string> stdoutReads;
    std::string stderrText;
    // "exited N", "killed by signal N" or "timed out": one string, so a failed check says
    // how the program really ended.
    std::string ending;

    [[nodiscard]] std::string stdoutText() const;
};

// Runs the freshly built program as a user's shell would, and collects what it wrote and how
// it ended. A program still running after a generous limit is killed and reported as timed out.
Outcome runProgram(const Launch& launch);
