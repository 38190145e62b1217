#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace writer_bench {

// Bytes that start 64 bytes past a page boundary. Two buffers allocated one after the other can
// land on a layout where memcpy between them runs ten times slower at 64 to 256 KiB on this
// machine; between placed buffers it runs at full speed at every size, so limits and the
// sources drawn from them are measured between placed buffers.
class Placed_Buffer {
public:
    // bytes bytes, each set to fill. Throws std::bad_alloc when there is no memory.
    explicit Placed_Buffer(std::size_t bytes, std::uint8_t fill = 0);

    std::uint8_t* data() const noexcept { return block_.get() + offset; }
    std::size_t size() const noexcept { return size_; }

private:
    static constexpr std::size_t page = 4096;
    static constexpr std::size_t offset = 64;
    struct Free {
        void operator()(std::uint8_t* block) const noexcept;
    };
    std::unique_ptr<std::uint8_t, Free> block_;
    std::size_t size_;
};

} // namespace writer_bench
