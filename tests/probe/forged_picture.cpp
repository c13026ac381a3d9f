// Loaded with LD_PRELOAD: in the child that makes a puzzle picture (PLAQUOR_PICTURE_MAKER set),
// the BMP it writes on its standard output claims one row fewer than it holds, as a decoder
// that a hostile file has taken over could write anything. Nothing else is changed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>
#include <vector>

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
    static const auto next =
        reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(dlsym(RTLD_NEXT, "write"));
    static bool forged = false;
    // The information header's height, little-endian at offset 22.
    constexpr std::size_t kHeight = 22;
    if (forged || fd != STDOUT_FILENO || count < kHeight + 4 ||
        !std::getenv("PLAQUOR_PICTURE_MAKER") || std::memcmp(buffer, "BM", 2) != 0)
        return next(fd, buffer, count);
    forged = true;
    std::vector<unsigned char> copy(static_cast<const unsigned char*>(buffer),
                                    static_cast<const unsigned char*>(buffer) + count);
    std::uint32_t height = 0;
    std::memcpy(&height, copy.data() + kHeight, 4);
    --height;
    std::memcpy(copy.data() + kHeight, &height, 4);
    return next(fd, copy.data(), count);
}
