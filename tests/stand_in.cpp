// Linked with the program's own source to make a stand-in: the real program with one fault, named
// by STAND_IN_FAULT, that the test harness must see. Each fault is set up before main runs, so
// the program itself is built unchanged. Without STAND_IN_FAULT it is the program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <locale>
#include <streambuf>
#include <string>
#include <unistd.h>

namespace {

// Collects what the stream writes; each fault hands it on at a flush in its own wrong way.
class HeldBuffer : public std::streambuf {
public:
    explicit HeldBuffer(int descriptor) : descriptor_(descriptor) {}

protected:
    int_type overflow(int_type character) override
    {
        if (!traits_type::eq_int_type(character, traits_type::eof())) {
            pending_ += traits_type::to_char_type(character);
        }
        return traits_type::not_eof(character);
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        pending_.append(text, static_cast<std::size_t>(count));
        return count;
    }

    [[nodiscard]] bool writeAll(const char* text, std::size_t count) const
    {
        return count == 0 || write(descriptor_, text, count) == static_cast<ssize_t>(count);
    }

    std::string pending_;

private:
    int descriptor_;
};

// Writes each line it is given in two write() calls, half a line each.
class SplittingBuffer : public HeldBuffer {
public:
    using HeldBuffer::HeldBuffer;

protected:
    int sync() override
    {
        const std::size_t half = pending_.size() / 2;
        const bool written = writeAll(pending_.data(), half) &&
                             writeAll(pending_.data() + half, pending_.size() - half);
        pending_.clear();
        return written ? 0 : -1;
    }
};

// Holds back the first walk line instead of flushing it, so that it reaches the output late, in
// one write with the line after it.
class LateLineBuffer : public HeldBuffer {
public:
    using HeldBuffer::HeldBuffer;

protected:
    int sync() override
    {
        if (!heldBack_ && pending_.rfind("move pointer up", 0) == 0) {
            heldBack_ = true;
            return 0;
        }
        const bool written = writeAll(pending_.data(), pending_.size());
        pending_.clear();
        return written ? 0 : -1;
    }

private:
    bool heldBack_ = false;
};

SplittingBuffer splitStdout(STDOUT_FILENO);
SplittingBuffer splitStderr(STDERR_FILENO);
LateLineBuffer lateStdout(STDOUT_FILENO);

bool isFault(const char* name)
{
    const char* const fault = std::getenv("STAND_IN_FAULT");
    return fault != nullptr && std::strcmp(fault, name) == 0;
}

const bool faultInPlace = [] {
    if (isFault("waits-on-terminal") && isatty(STDIN_FILENO) != 0) {
        std::getchar();
    } else if (isFault("reads-stdin")) {
        while (std::getchar() != EOF) {
        }
    } else if (isFault("splits-lines")) {
        std::cout.rdbuf(&splitStdout);
        std::cerr.rdbuf(&splitStderr);
    } else if (isFault("follows-locale")) {
        std::cout.imbue(std::locale(""));
    } else if (isFault("late-walk-line")) {
        std::cout.rdbuf(&lateStdout);
    } else if (isFault("stray-stderr")) {
        // After main has written the whole report.
        std::atexit([] { std::fputs("a stray line\n", stderr); });
    } else if (isFault("succeeds-after-write-error")) {
        // main returns 1 after a write error; this turns it into 0 on the way out.
        std::atexit([] { std::_Exit(0); });
    }
    return true;
}();

} // namespace
