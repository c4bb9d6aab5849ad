#include "run_program.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

[[noreturn]] void throwSystemError(int error, const char* what)
{
    throw std::system_error(error, std::generic_category(), what);
}

// Owns one file descriptor; closing twice or leaking one would make a child see the wrong end.
class Fd {
public:
    Fd() = default;
    explicit Fd(int descriptor) noexcept : fd_(descriptor) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.fd_)
    {
        other.fd_ = -1;
    }
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            close();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    ~Fd()
    {
        close();
    }

    [[nodiscard]] int get() const
    {
        return fd_;
    }
    void close()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
};

// Moves a descriptor above 0 to 2, so that setting up the child's standard streams can never
// overwrite it (the test runner itself may start without stdin), and makes it close on exec.
void keepClearOfStandardStreams(Fd& descriptor)
{
    const int moved = fcntl(descriptor.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    descriptor = Fd(moved);
    if (moved < 0) {
        throwSystemError(error, "fcntl");
    }
}

// Takes ownership of a descriptor that a system call just returned.
Fd adopt(int descriptor, const char* call)
{
    if (descriptor < 0) {
        throwSystemError(errno, call);
    }
    Fd owned(descriptor);
    keepClearOfStandardStreams(owned);
    return owned;
}

struct Channel {
    Fd parentEnd;
    Fd childEnd;
};

// Both ends are owned before anything that can throw, so that neither can leak.
Channel adoptPair(const std::array<int, 2>& ends, bool childTakesFirst)
{
    Channel channel{Fd(ends[childTakesFirst ? 1 : 0]), Fd(ends[childTakesFirst ? 0 : 1])};
    keepClearOfStandardStreams(channel.parentEnd);
    keepClearOfStandardStreams(channel.childEnd);
    return channel;
}

Channel makePipe(bool childReads)
{
    std::array<int, 2> ends{};
    if (pipe(ends.data()) != 0) {
        throwSystemError(errno, "pipe");
    }
    return adoptPair(ends, childReads);
}

Channel makeRecordSocket()
{
    std::array<int, 2> ends{};
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends.data()) != 0) {
        throwSystemError(errno, "socketpair");
    }
    return adoptPair(ends, false);
}

Channel openDevice(const char* path, int flags)
{
    return {Fd(), adopt(::open(path, flags), path)};
}

// The parent keeps the controlling side open, and never types into it.
Channel openTerminal()
{
    Fd controller = adopt(posix_openpt(O_RDWR | O_NOCTTY), "posix_openpt");
    if (grantpt(controller.get()) != 0 || unlockpt(controller.get()) != 0) {
        throwSystemError(errno, "grantpt");
    }
    const char* const name = ptsname(controller.get());
    if (name == nullptr) {
        throwSystemError(errno, "ptsname");
    }
    Fd terminal = adopt(::open(name, O_RDWR | O_NOCTTY), name);
    return {std::move(controller), std::move(terminal)};
}

Channel inputChannel(Input input)
{
    switch (input) {
    case Input::DevNull:
        return openDevice("/dev/null", O_RDONLY);
    case Input::Closed:
        return {};
    case Input::SilentPipe:
        return makePipe(true);
    case Input::Terminal:
        return openTerminal();
    }
    throw std::logic_error("unknown input");
}

Channel outputChannel(Output output)
{
    switch (output) {
    case Output::Pipe:
        return makePipe(false);
    case Output::OneRecordPerWrite:
        return makeRecordSocket();
    case Output::DevFull:
        return openDevice("/dev/full", O_WRONLY);
    case Output::Closed:
        return {};
    case Output::PipeWithoutReader: {
        Channel channel = makePipe(false);
        channel.parentEnd.close();
        return channel;
    }
    }
    throw std::logic_error("unknown output");
}

struct ChildSide {
    const Channel& input;
    const Channel& output;
    const Channel& errors;
    // Closed by a successful exec; otherwise it carries the errno of the step that failed.
    const Channel& startFailure;
};

// Tells the parent why the child could not become the program: errno, in one write.
[[noreturn]] void failToStart(const ChildSide& side)
{
    const int error = errno;
    const ssize_t written = write(side.startFailure.childEnd.get(), &error, sizeof error);
    _exit(written == sizeof error ? 127 : 126);
}

// Between fork and exec only async-signal-safe calls are allowed.
[[noreturn]] void becomeProgram(const ChildSide& side, bool ignoreSigpipe, char* const* argv,
                                char* const* environment)
{
    const auto attach = [&side](const Channel& channel, int target) {
        if (channel.childEnd.get() < 0) {
            ::close(target);
        } else if (dup2(channel.childEnd.get(), target) < 0) {
            failToStart(side);
        }
    };
    attach(side.input, STDIN_FILENO);
    attach(side.output, STDOUT_FILENO);
    attach(side.errors, STDERR_FILENO);

    // Start the program as a shell would, whatever the test runner inherited: nothing blocked,
    // every signal at its default, except SIGPIPE where the case ignores it. An ignored signal
    // stays ignored across exec.
    sigset_t nothing;
    sigemptyset(&nothing);
    sigprocmask(SIG_SETMASK, &nothing, nullptr);
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) {
            sigaction(signal, &action, nullptr); // Fails harmlessly on numbers the C library keeps.
        }
    }
    action.sa_handler = ignoreSigpipe ? SIG_IGN : SIG_DFL;
    sigaction(SIGPIPE, &action, nullptr);

    execve(argv[0], argv, environment);
    failToStart(side);
}

std::string describe(int status)
{
    if (WIFEXITED(status)) {
        return "exited " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status));
    }
    return "ended with wait status " + std::to_string(status);
}

using Deadline = std::chrono::steady_clock::time_point;

// A started child that is killed and reaped on every path that has not waited for it, so that
// no test, however it fails, leaves a process behind.
class ChildProcess {
public:
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&&) = delete;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ~ChildProcess()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }

    // Waits for the child to end, but not past the deadline: it may hang after closing its
    // output. Returns false if it is still running.
    bool waitUntil(Deadline deadline, int& status)
    {
        while (true) {
            const pid_t ended = waitpid(pid_, &status, WNOHANG);
            if (ended == pid_) {
                pid_ = -1;
                return true;
            }
            if (ended < 0 && errno != EINTR) {
                throwSystemError(errno, "waitpid");
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void killAndWait(int& status)
    {
        kill(pid_, SIGKILL);
        waitUntil(Deadline::max(), status);
    }

private:
    pid_t pid_;
};

// poll() that gives up at the deadline: returns how many descriptors are ready (0 after an
// interruption), or -1 once the deadline has passed.
int pollBefore(pollfd* watched, nfds_t count, Deadline deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        return -1;
    }
    const int ready = poll(watched, count, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) {
        throwSystemError(errno, "poll");
    }
    return ready < 0 ? 0 : ready;
}

// Learns whether exec succeeded: the pipe closes on exec, or carries the errno with which the
// child failed to start (0 once it has started). Returns false if the deadline passed first.
bool awaitStart(const Channel& channel, Deadline deadline, int& error)
{
    pollfd watched{channel.parentEnd.get(), POLLIN, 0};
    int ready = 0;
    while (ready == 0) {
        ready = pollBefore(&watched, 1, deadline);
        if (ready < 0) {
            return false;
        }
    }
    ssize_t count = 0;
    do {
        count = read(channel.parentEnd.get(), &error, sizeof error);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        throwSystemError(errno, "read");
    }
    if (count != sizeof error) {
        error = 0;
    }
    return true;
}

// Reads everything the child writes to `stdoutFd` (which may be -1) and `stderrFd` until both
// reach end of file. Returns false if the deadline passed first.
bool collect(int stdoutFd, int stderrFd, Deadline deadline, Outcome& outcome)
{
    std::array<pollfd, 2> watched{{{stdoutFd, POLLIN, 0}, {stderrFd, POLLIN, 0}}};
    std::array<char, 65536> chunk{};
    while (watched[0].fd >= 0 || watched[1].fd >= 0) {
        const int ready = pollBefore(watched.data(), watched.size(), deadline);
        if (ready < 0) {
            return false;
        }
        for (std::size_t i = 0; i < watched.size() && ready > 0; ++i) {
            if (watched[i].fd < 0 || watched[i].revents == 0) {
                continue;
            }
            const ssize_t count = read(watched[i].fd, chunk.data(), chunk.size());
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                watched[i].fd = -1;
                continue;
            }
            std::string text(chunk.data(), static_cast<std::size_t>(count));
            (i == 0 ? outcome.stdoutWrites : outcome.stderrWrites).push_back(std::move(text));
        }
    }
    return true;
}

// The test runner's environment with `changes` ("NAME=value") applied.
std::vector<std::string> environmentWith(const std::vector<std::string>& changes)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string inherited(*entry);
        const std::string name = inherited.substr(0, inherited.find('=') + 1);
        const bool replaced =
            std::any_of(changes.begin(), changes.end(), [&](const std::string& change) {
                return change.compare(0, name.size(), name) == 0;
            });
        if (!replaced) {
            entries.push_back(inherited);
        }
    }
    entries.insert(entries.end(), changes.begin(), changes.end());
    return entries;
}

// A null-terminated array of pointers into `words`, as exec wants them.
std::vector<char*> pointersTo(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    pointers.reserve(words.size() + 1);
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

std::string joined(const std::vector<std::string>& pieces)
{
    std::string text;
    for (const std::string& piece : pieces) {
        text += piece;
    }
    return text;
}

} // namespace

std::ostream& operator<<(std::ostream& stream, Input input)
{
    switch (input) {
    case Input::DevNull:
        return stream << "/dev/null";
    case Input::Closed:
        return stream << "closed";
    case Input::SilentPipe:
        return stream << "a pipe never written";
    case Input::Terminal:
        return stream << "a terminal";
    }
    return stream << "unknown input";
}

std::ostream& operator<<(std::ostream& stream, Output output)
{
    switch (output) {
    case Output::Pipe:
        return stream << "a pipe";
    case Output::OneRecordPerWrite:
        return stream << "a socket keeping each write apart";
    case Output::DevFull:
        return stream << "/dev/full";
    case Output::Closed:
        return stream << "closed";
    case Output::PipeWithoutReader:
        return stream << "a pipe without a reader";
    }
    return stream << "unknown output";
}

std::string Outcome::stdoutText() const
{
    return joined(stdoutWrites);
}

std::string Outcome::stderrText() const
{
    return joined(stderrWrites);
}

std::vector<std::string> targetCommand(const std::string& binary)
{
    std::vector<std::string> command{POINTER_DEMO_EMULATOR};
    command.push_back(binary);
    return command;
}

Outcome runProgram(const Launch& launch)
{
    std::vector<std::string> words = launch.command;
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    const std::vector<char*> argv = pointersTo(words);
    std::vector<std::string> environment = environmentWith(launch.environment);
    const std::vector<char*> envp = pointersTo(environment);

    Channel input = inputChannel(launch.input);
    Channel output = outputChannel(launch.output);
    Channel errors = makeRecordSocket();
    Channel started = makePipe(false);

    const pid_t pid = fork();
    if (pid < 0) {
        throwSystemError(errno, "fork");
    }
    if (pid == 0) {
        becomeProgram({input, output, errors, started}, launch.ignoreSigpipe, argv.data(),
                      envp.data());
    }
    ChildProcess child(pid);
    output.childEnd.close();
    errors.childEnd.close();
    input.childEnd.close();
    started.childEnd.close();
    // input.parentEnd stays open until the child is reaped, so a silent pipe never ends.

    Outcome outcome;
    int status = 0;
    int startError = 0;
    const Deadline deadline = std::chrono::steady_clock::now() + launch.timeLimit;
    const bool finished = awaitStart(started, deadline, startError) &&
                          (startError != 0 || collect(output.parentEnd.get(),
                                                      errors.parentEnd.get(), deadline, outcome)) &&
                          child.waitUntil(deadline, status);
    if (!finished) {
        child.killAndWait(status);
        outcome.ending = "timed out";
    } else if (startError != 0) {
        outcome.ending = std::string("could not be started: ") + std::strerror(startError);
    } else {
        outcome.ending = describe(status);
    }
    return outcome;
}
