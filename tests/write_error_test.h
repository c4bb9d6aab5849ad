#pragma once

#include "run_program.h"

#include <ostream>
#include <string>
#include <vector>

// A report that cannot be written must end in failure, with the system's reason in one line
// that reaches standard error in a single write, so that it cannot interleave with another
// process's output.
struct Failure {
    const char* name;
    Output output;
    bool ignoreSigpipe;
    std::vector<std::string> expectedStderrWrites;
    std::string expectedEnding;
};

void PrintTo(const Failure& failure, std::ostream* stream);

// One row for each way the output can fail.
extern const Failure kFailures[4];
// The row for a full device, which the harness's own tests use too.
extern const Failure& kDeviceFull;
