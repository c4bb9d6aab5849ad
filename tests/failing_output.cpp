// Preloaded into the program under test: standard output fails the way some C libraries let it
// fail, without saying why, so errno stays 0. Every other stream writes as usual.
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>

// The C library declares fwrite with reserved parameter names, which this file may not use.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" std::size_t fwrite(const void* data, std::size_t size, std::size_t count,
                              std::FILE* stream)
{
    if (stream == stdout) {
        errno = 0;
        return 0;
    }
    using Fwrite = std::size_t (*)(const void*, std::size_t, std::size_t, std::FILE*);
    static const auto realFwrite = reinterpret_cast<Fwrite>(dlsym(RTLD_NEXT, "fwrite"));
    return realFwrite(data, size, count, stream);
}
