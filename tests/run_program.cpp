#include "run_program.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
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

constexpr auto kTimeLimit = std::chrono::seconds(30);

[[noreturn]] void throwSystemError(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// Owns one file descriptor; closing twice or leaking one would make a child see the wrong end.
class Fd {
public:
    Fd() = default;
    // Descriptors 0 to 2 are moved out of the way, so that setting up the child's standard
    // streams can never overwrite one of them (the test runner itself may start without stdin).
    explicit Fd(int descriptor) : fd_(descriptor)
    {
        if (fd_ < 0) {
            throwSystemError("open");
        }
        if (fd_ <= STDERR_FILENO) {
            const int moved = fcntl(fd_, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
            ::close(fd_);
            fd_ = moved;
            if (fd_ < 0) {
                throwSystemError("fcntl");
            }
        }
    }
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

struct Channel {
    Fd parentEnd;
    Fd childEnd;
};

Channel makePipe(bool childReads)
{
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) != 0) {
        throwSystemError("pipe2");
    }
    Fd readEnd(ends[0]);
    Fd writeEnd(ends[1]);
    if (childReads) {
        return {std::move(writeEnd), std::move(readEnd)};
    }
    return {std::move(readEnd), std::move(writeEnd)};
}

Channel makeRecordSocket()
{
    std::array<int, 2> ends{};
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends.data()) != 0) {
        throwSystemError("socketpair");
    }
    return {Fd(ends[0]), Fd(ends[1])};
}

Channel openDevice(const char* path, int flags)
{
    return {Fd(), Fd(::open(path, flags | O_CLOEXEC))};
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

// Between fork and exec only async-signal-safe calls are allowed.
[[noreturn]] void becomeProgram(const Channel& input, const Channel& output, const Channel& errors,
                                bool ignoreSigpipe, char* const* argv)
{
    const auto attach = [](const Channel& channel, int target) {
        if (channel.childEnd.get() < 0) {
            ::close(target);
        } else if (dup2(channel.childEnd.get(), target) < 0) {
            _exit(126);
        }
    };
    attach(input, STDIN_FILENO);
    attach(output, STDOUT_FILENO);
    attach(errors, STDERR_FILENO);
    // An ignored signal stays ignored across exec, which is how a shell would start it too.
    signal(SIGPIPE, ignoreSigpipe ? SIG_IGN : SIG_DFL);
    execv(argv[0], argv);
    _exit(127);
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

// Reads everything the child writes to `stdoutFd` and `stderrFd` (either may be -1) until both
// reach end of file. Returns false if the deadline passed first.
bool collect(int stdoutFd, int stderrFd, Deadline deadline, Outcome& outcome)
{
    std::array<pollfd, 2> watched{{{stdoutFd, POLLIN, 0}, {stderrFd, POLLIN, 0}}};
    std::array<char, 65536> chunk{};
    while (watched[0].fd >= 0 || watched[1].fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        const int ready = poll(watched.data(), watched.size(), static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) {
            throwSystemError("poll");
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
            if (i == 0) {
                outcome.stdoutReads.push_back(std::move(text));
            } else {
                outcome.stderrText += text;
            }
        }
    }
    return true;
}

// Waits for the child to end, but not past the deadline: it may hang after closing its output.
bool reap(pid_t child, Deadline deadline, int& status)
{
    while (true) {
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) {
            return true;
        }
        if (ended < 0 && errno != EINTR) {
            throwSystemError("waitpid");
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

std::string Outcome::stdoutText() const
{
    std::string text;
    for (const std::string& piece : stdoutReads) {
        text += piece;
    }
    return text;
}

Outcome runProgram(const Launch& launch)
{
    std::vector<std::string> words{POINTER_DEMO_EXECUTABLE};
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    Channel input = inputChannel(launch.input);
    Channel output = outputChannel(launch.output);
    Channel errors = makePipe(false);

    const pid_t child = fork();
    if (child < 0) {
        throwSystemError("fork");
    }
    if (child == 0) {
        becomeProgram(input, output, errors, launch.ignoreSigpipe, argv.data());
    }
    output.childEnd.close();
    errors.childEnd.close();
    input.childEnd.close();
    // input.parentEnd stays open until the child is reaped, so a silent pipe never ends.

    const Deadline deadline = std::chrono::steady_clock::now() + kTimeLimit;
    Outcome outcome;
    int status = 0;
    const bool finished =
        collect(output.parentEnd.get(), errors.parentEnd.get(), deadline, outcome) &&
        reap(child, deadline, status);
    if (!finished) {
        kill(child, SIGKILL);
        reap(child, Deadline::max(), status);
    }
    outcome.ending = finished ? describe(status) : "timed out";
    return outcome;
}
