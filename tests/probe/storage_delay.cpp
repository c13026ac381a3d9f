// Loaded with LD_PRELOAD: every read and write of a file named hscore.txt, or the name that
// PLAQUOR_STORAGE_DELAY_NAME gives, first waits PLAQUOR_STORAGE_DELAY_MS milliseconds, as on a
// slow disk or a stalled network file system. Nothing else is slowed down.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsBestFile(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return false;
    target[length] = '\0';
    static const char* const name = [] {
        const char* const given = std::getenv("PLAQUOR_STORAGE_DELAY_NAME");
        return given ? given : "hscore.txt";
    }();
    const char* const slash = std::strrchr(target, '/');
    return slash && std::strcmp(slash + 1, name) == 0;
}

void Delay(int fd) {
    static const long delay = [] {
        const char* const ms = std::getenv("PLAQUOR_STORAGE_DELAY_MS");
        return ms ? std::atol(ms) : 0L;
    }();
    // The game's own errno is kept whatever the checks leave in it.
    const int saved = errno;
    if (delay > 0 && IsBestFile(fd)) {
        const timespec wait{delay / 1000, delay % 1000 * 1000000};
        nanosleep(&wait, nullptr);
    }
    errno = saved;
}

template <class Function> Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    static const auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
    Delay(fd);
    return next(fd, buffer, count);
}

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
    static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
    Delay(fd);
    return next(fd, buffer, count);
}
