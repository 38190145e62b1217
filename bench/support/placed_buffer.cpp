/*
 * Allocates whole pages, fills the usable bytes past the offset and frees the block from its true
 * start.
 */
#include "bench/support/placed_buffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace writer_bench {

Placed_Buffer::Placed_Buffer(std::size_t bytes, std::uint8_t fill) : size_(bytes) {
    // aligned_alloc wants a whole number of pages.
    const std::size_t whole_pages = (bytes + offset + page - 1) / page * page;
    // 4096 bytes need 4160 with the offset, hence two pages, 8192 bytes.
    block_.reset(static_cast<std::uint8_t*>(std::aligned_alloc(page, whole_pages)));
    if (!block_)
        throw std::bad_alloc();
    std::memset(data(), fill, bytes);
}

void Placed_Buffer::Free::operator()(std::uint8_t* block) const noexcept {
    std::free(block);
}

} // namespace writer_bench
