/*
 * A guarded image keeps its rows in one heap block cut into equal slots, each a row between two
 * runs of canaries, and hands the slots out in shuffled order. The seed drives both the shuffle
 * and the pixel bytes. Stray stores are found only when canaries_intact is called, as nothing here
 * faults.
 */
#include "tests/support/guarded_image.h"

#include <algorithm>
#include <numeric>

#include "tests/support/random_cases.h"

Guarded_Image::Guarded_Image(std::int32_t image_width,
                             std::int32_t image_height,
                             VX_Image_Format image_format,
                             std::uint32_t seed) {
    const std::int32_t size = image_format == VX_Image_Format_RGB32 ? 4 : 1;
    width = image_width;
    height = image_height;
    format = image_format;
    row_bytes = image_width * size;
    // A 5-pixel rgb32 row has 20 bytes and so a slot of 52; neighbouring rows have 32 canary bytes
    // between them.
    slot_bytes_ = row_bytes + 2 * guard_bytes;
    memory_.assign(static_cast<std::size_t>(slot_bytes_) * static_cast<std::size_t>(height),
                   canary);
    std::vector<std::int32_t> order(static_cast<std::size_t>(height));
    std::iota(order.begin(), order.end(), 0);
    Random_Case random(seed);
    random.shuffle(order);
    row_table_.resize(static_cast<std::size_t>(std::max(height, 1)));
    for (std::int32_t y = 0; y < height; ++y) {
        // order is a permutation, so no two rows share a slot.
        std::uint8_t* row = memory_.data() +
                            static_cast<std::size_t>(order[static_cast<std::size_t>(y)]) *
                                    static_cast<std::size_t>(slot_bytes_) +
                            guard_bytes;
        for (std::int32_t b = 0; b < row_bytes; ++b)
            row[b] = random.byte();
        row_table_[static_cast<std::size_t>(y)] = row;
    }
    rows = row_table_.data();
}

bool Guarded_Image::canaries_intact() const {
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = rows[y];
        for (std::int32_t b = 1; b <= guard_bytes; ++b)
            if (row[-b] != canary || row[row_bytes + b - 1] != canary)
                return false;
    }
    return true;
}

std::vector<std::vector<std::uint8_t>> Guarded_Image::contents() const {
    std::vector<std::vector<std::uint8_t>> picture;
    // Reads through rows[], so the picture comes out in image order whatever the shuffle was.
    for (std::int32_t y = 0; y < height; ++y)
        picture.emplace_back(rows[y], rows[y] + row_bytes);
    return picture;
}
