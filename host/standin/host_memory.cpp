#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "host/contract/vx_object.h"

#include "host/standin/standin.h"

namespace {

std::atomic<std::int64_t> allocations{0};
std::atomic<std::int64_t> live_blocks{0};
std::atomic<std::int64_t> handed_out_bytes{0};
// The number of the allocation that is to fail, or -1.
std::atomic<std::int64_t> failing_allocation{-1};

// Released blocks kept for reuse, newest last. Enough for everything a renderer releases when
// it is destroyed, so that a test can destroy one and still find any of its blocks.
struct Kept_Block {
    void* block;
    std::size_t size;
};
constexpr std::size_t kept_block_limit = 256;
std::mutex reuse_mutex;
std::atomic<bool> reusing{false};
Kept_Block kept_blocks[kept_block_limit];
std::size_t kept_count = 0;

void* take_kept_block(std::size_t size) {
    std::lock_guard<std::mutex> hold(reuse_mutex);
    for (std::size_t i = kept_count; i-- > 0;) {
        if (kept_blocks[i].size == size) {
            void* block = kept_blocks[i].block;
            std::copy(kept_blocks + i + 1, kept_blocks + kept_count, kept_blocks + i);
            --kept_count;
            return block;
        }
    }
    return nullptr;
}

// False when the block is not kept and is the caller's to free.
bool keep_block(void* block, std::size_t size) {
    std::lock_guard<std::mutex> hold(reuse_mutex);
    if (!reusing.load())
        return false;
    if (kept_count == kept_block_limit) {
        std::free(kept_blocks[0].block);
        std::copy(kept_blocks + 1, kept_blocks + kept_count, kept_blocks);
        --kept_count;
    }
    kept_blocks[kept_count++] = {block, size};
    return true;
}

void free_kept_blocks() {
    std::lock_guard<std::mutex> hold(reuse_mutex);
    for (std::size_t i = 0; i < kept_count; ++i)
        std::free(kept_blocks[i].block);
    kept_count = 0;
}

} // namespace

void* VX_Memory::allocate(std::size_t size) noexcept {
    const std::int64_t number = allocations.fetch_add(1);
    std::int64_t expected = number;
    if (failing_allocation.compare_exchange_strong(expected, -1))
        return nullptr;
    void* block = reusing.load() ? take_kept_block(size) : nullptr;
    // malloc(0) may answer null; one byte keeps null meaning "no memory".
    if (block == nullptr)
        block = std::malloc(size > 0 ? size : 1);
    if (block != nullptr) {
        ++live_blocks;
        handed_out_bytes += static_cast<std::int64_t>(size);
    }
    return block;
}

void VX_Memory::release(void* block, std::size_t size) noexcept {
    if (block == nullptr)
        return;
    --live_blocks;
    if (!keep_block(block, size))
        std::free(block);
}

namespace vx_standin {

std::int64_t allocation_count() {
    return allocations.load();
}

std::int64_t live_allocations() {
    return live_blocks.load();
}

std::int64_t allocated_bytes() {
    return handed_out_bytes.load();
}

void fail_allocation_after(std::int64_t count) {
    failing_allocation = count < 0 ? -1 : allocations.load() + count;
}

bool allocation_failure_pending() {
    return failing_allocation.load() >= 0;
}

void reuse_released_blocks(bool on) {
    reusing = on;
    if (!on)
        free_kept_blocks();
}

} // namespace vx_standin
