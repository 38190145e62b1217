#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "tools/host/failure.h"
#include "tools/host/png_files.h"

// The reader takes a path: the input goes into one in-memory file, rewritten for every run,
// so nothing touches the disk. Any answer but a picture or an Input_Error is a failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536)
        return -1;
    static const int file = memfd_create("png_reader_fuzzer", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(file);
    if (file < 0 || ftruncate(file, 0) != 0 ||
        pwrite(file, data, size, 0) != static_cast<ssize_t>(size))
        return 0;
    try {
        const Picture picture = read_png(path);
        const std::size_t pixel_bytes = picture.kind == Picture::Kind::indexed ? 1 : 4;
        if (picture.pixels.size() != pixel_bytes * static_cast<std::size_t>(picture.width) *
                                             static_cast<std::size_t>(picture.height))
            __builtin_trap();
    } catch (const Input_Error&) {
    }
    return 0;
}
