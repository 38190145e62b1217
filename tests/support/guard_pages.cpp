/*
 * Guard pages are built from one closed mapping in which single page ranges are opened as bytes
 * are placed in them. The images and the source work out a page layout, reserve the pages in their
 * initialiser lists, then place their rows and publish pointers into them. The mapping records
 * each placement, and both sealing and the canary check walk that record, so they cover just what
 * was placed before the call. Pointers handed out last as long as the mapping does.
 */
#include "tests/support/guard_pages.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <random>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Rounds up, and gives one page even for zero bytes, so an empty row or block still has a page to
// be placed in. With 4096-byte pages, 4096 bytes take one page and 4097 take two.
std::size_t pages_for(std::size_t bytes) {
    return std::max<std::size_t>(1, (bytes + Guarded_Pages::page_size() - 1) /
                                            Guarded_Pages::page_size());
}

} // namespace

Guarded_Pages::Guarded_Pages(std::size_t pages) : size_(pages * page_size()) {
    void* memory = mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    base_ = static_cast<std::uint8_t*>(memory);
}

Guarded_Pages::~Guarded_Pages() {
    munmap(base_, size_);
}

std::size_t Guarded_Pages::page_size() {
    static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

std::uint8_t* Guarded_Pages::page(std::size_t k) const {
    return base_ + k * page_size();
}

std::uint8_t*
Guarded_Pages::place(std::size_t first, std::size_t count, std::size_t bytes, Guard guard) {
    const std::size_t page_bytes = count * page_size();
    // The first and the last page are the outer guards; a slip here would open one.
    if (first == 0 || (first + count) * page_size() >= size_ || bytes > page_bytes)
        throw std::logic_error("a placement outside the guarded pages");
    std::uint8_t* pages = page(first);
    if (mprotect(pages, page_bytes, PROT_READ | PROT_WRITE) != 0)
        throw std::bad_alloc();
    std::memset(pages, canary, page_bytes);
    // Only one side can touch the edge of the opened pages; the slack on the other side stays
    // canary, which is the part canaries_intact has to look at.
    std::uint8_t* begin = guard == Guard::after ? pages + page_bytes - bytes : pages;
    placements_.push_back({pages, page_bytes, begin, bytes});
    return begin;
}

void Guarded_Pages::seal() {
    for (const Placement& p : placements_)
        if (mprotect(p.pages, p.page_bytes, PROT_READ) != 0)
            throw std::runtime_error("mprotect");
}

bool Guarded_Pages::canaries_intact() const {
    for (const Placement& p : placements_) {
        const auto is_canary = [](std::uint8_t b) { return b == canary; };
        // One of the two ranges is empty, depending on the guard, unless the bytes fill their
        // pages and both are.
        if (!std::all_of(p.pages, p.begin, is_canary) ||
            !std::all_of(p.begin + p.bytes, p.pages + p.page_bytes, is_canary))
            return false;
    }
    return true;
}

Guarded_Rows_Image::Guarded_Rows_Image(std::int32_t image_width,
                                       std::int32_t image_height,
                                       VX_Image_Format image_format,
                                       Guard guard,
                                       std::uint32_t seed)
    : pages_(2 + static_cast<std::size_t>(std::max(image_height, 1)) *
                         (pages_for(static_cast<std::size_t>(image_width) * 4) + 1)) {
    width = image_width;
    height = image_height;
    format = image_format;
    row_bytes = image_width * (image_format == VX_Image_Format_RGB32 ? 4 : 1);
    // A slot is a row's pages plus one closed page. A 5 x 3 rgb32 image has 20-byte rows and slots
    // of 2 pages, so its rows open pages 1, 3 and 5.
    const std::size_t slot = pages_for(static_cast<std::size_t>(row_bytes)) + 1;
    std::mt19937 random(seed);
    row_table_.resize(static_cast<std::size_t>(std::max(height, 1)));
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        std::uint8_t* row =
                pages_.place(1 + y * slot, slot - 1, static_cast<std::size_t>(row_bytes), guard);
        for (std::int32_t b = 0; b < row_bytes; ++b)
            row[b] = static_cast<std::uint8_t>(random());
        row_table_[y] = row;
    }
    rows = row_table_.data();
}

std::vector<std::vector<std::uint8_t>> Guarded_Rows_Image::contents() const {
    std::vector<std::vector<std::uint8_t>> picture;
    for (std::int32_t y = 0; y < height; ++y)
        picture.emplace_back(rows[y], rows[y] + row_bytes);
    return picture;
}

Guarded_Mask::Guarded_Mask(std::int32_t mask_width, std::int32_t mask_height, Guard guard)
    : pages_(2 + pages_for(static_cast<std::size_t>(std::max(mask_height, 0)) *
                           static_cast<std::size_t>((mask_width + 63) / 64 * 8))) {
    width = mask_width;
    height = mask_height;
    format = VX_Image_Format_Mask_1bit;
    // Rounds up to whole 64-bit words: width 64 gives 8 bytes a row, width 65 gives 16.
    row_bytes = (mask_width + 63) / 64 * 8;
    const std::size_t block =
            static_cast<std::size_t>(height) * static_cast<std::size_t>(row_bytes);
    std::uint8_t* first = pages_.place(1, pages_for(block), block, guard);
    // place has filled the block with canaries, so the bits must be cleared here.
    std::memset(first, 0, block);
    row_table_.resize(static_cast<std::size_t>(std::max(height, 1)));
    // Bottom-up: row 0 is the last in memory.
    for (std::int32_t y = 0; y < height; ++y)
        row_table_[static_cast<std::size_t>(y)] = first + (height - 1 - y) * row_bytes;
    rows = row_table_.data();
}

void Guarded_Mask::set_bit(std::int32_t x, std::int32_t y) {
    // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1.
    rows[y][x >> 3] = static_cast<std::uint8_t>(rows[y][x >> 3] | (0x80u >> (x & 7)));
}

Guarded_Source::Guarded_Source(const std::uint8_t* plain,
                               std::int32_t plain_row_bytes,
                               std::int32_t rows,
                               std::int32_t pixel_size,
                               Visible visible,
                               Guard guard,
                               bool upwards)
    : pages_(2 * static_cast<std::size_t>(std::max(rows, 1)) + 1) {
    const std::size_t page = Guarded_Pages::page_size();
    const std::size_t visible_bytes = static_cast<std::size_t>(
            std::max(visible.last_column - visible.first_column + 1, 0) * pixel_size);
    // Rows lie exactly two pages apart, one opened and one closed, so a visible part has a single
    // page to fit in.
    if (visible_bytes > page)
        throw std::logic_error("a visible row longer than a page");
    // Row k in page 1 + 2 * slot(k), each with a closed page after it.
    const auto slot = [&](std::int32_t k) {
        return static_cast<std::size_t>(upwards ? rows - 1 - k : k);
    };
    const std::size_t offset = guard == Guard::after ? page - visible_bytes : 0;
    const std::ptrdiff_t first_column_bytes = std::ptrdiff_t{visible.first_column} * pixel_size;
    row_bytes_ = static_cast<std::int32_t>(upwards ? -2 * page : 2 * page);
    // Steps back by the invisible columns so that pixels_ + k * row_bytes_ + first_column_bytes is
    // where place puts row k. With 4096-byte pages, 4-byte pixels and columns 1 to 3 visible,
    // guard after, the offset is 4084 and pixels_ lies at 4080 in its page; column 3 then ends at
    // 4096.
    pixels_ = pages_.page(1 + 2 * slot(0)) + offset - first_column_bytes;
    for (std::int32_t k = std::max(visible.first_row, 0); k <= std::min(visible.last_row, rows - 1);
         ++k) {
        std::uint8_t* row = pages_.place(1 + 2 * slot(k), 1, visible_bytes, guard);
        std::memcpy(row, plain + std::ptrdiff_t{k} * plain_row_bytes + first_column_bytes,
                    visible_bytes);
    }
    // Must follow the copying: from here on a store into the source faults as well.
    pages_.seal();
}
