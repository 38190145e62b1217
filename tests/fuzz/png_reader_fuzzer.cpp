#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "tools/host/failure.h"
#include "tools/host/png_files.h"

namespace {

// Reads bytes as a PNG file through the one path read_png takes: an in-memory file, rewritten
// for every run, so nothing touches the disk. Any answer but a picture of the size it claims or
// an Input_Error is a failure.
void read_bytes(const std::uint8_t* data, std::size_t size) {
    static const int file = memfd_create("png_reader_fuzzer", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(file);
    if (file < 0 || ftruncate(file, 0) != 0 ||
        pwrite(file, data, size, 0) != static_cast<ssize_t>(size))
        return;
    try {
        const Picture picture = read_png(path);
        const std::size_t pixel_bytes = picture.kind == Picture::Kind::indexed ? 1 : 4;
        if (picture.pixels.size() != pixel_bytes * static_cast<std::size_t>(picture.width) *
                                             static_cast<std::size_t>(picture.height))
            __builtin_trap();
    } catch (const Input_Error&) {
    }
}

std::uint32_t big_endian(const std::uint8_t* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) |
           (std::uint32_t{at[2]} << 8) | at[3];
}

// The same bytes with every chunk's CRC made right, so that a mutation gets past the check
// that would otherwise stop almost all of them at the first chunk.
std::vector<std::uint8_t> with_chunk_crcs(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> fixed(data, data + size);
    std::size_t at = 8;
    while (at + 12 <= size) {
        const std::uint32_t length = big_endian(&fixed[at]);
        if (length > size - at - 12)
            break;
        const uLong crc = crc32(0, &fixed[at + 4], static_cast<uInt>(length + 4));
        std::uint8_t* out = &fixed[at + 8 + length];
        for (int b = 0; b < 4; ++b)
            out[b] = static_cast<std::uint8_t>(crc >> (24 - 8 * b));
        at += 12 + length;
    }
    return fixed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Room for a few small pictures of any kind; longer files only repeat IDAT data.
    if (size > 65536)
        return -1;
    read_bytes(data, size);
    const std::vector<std::uint8_t> fixed = with_chunk_crcs(data, size);
    read_bytes(fixed.data(), fixed.size());
    return 0;
}
