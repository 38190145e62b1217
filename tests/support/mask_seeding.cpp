#include "tests/support/mask_seeding.h"

#include <utility>

#include "masks/mask_cache.h"

void Seeded_Mask::set(std::int32_t x, std::int32_t y, bool suppressed) const {
    const Bit_Pointer at = view.row_start(y).advanced(x);
    const auto bit = static_cast<std::uint8_t>(0x80u >> at.bit);
    *at.byte = static_cast<std::uint8_t>(suppressed ? *at.byte | bit : *at.byte & ~bit);
}

std::optional<Seeded_Mask> seed_mask(Mask_Cache& cache, std::int32_t width, std::int32_t height) {
    // The window but its last column and row, as five corners rather than four: the module
    // clips a rectangle without asking for its mask, and a corner on the left edge between
    // two others makes the contour no rectangle while covering the same pixels.
    const auto right = static_cast<float>(width - 1), bottom = static_cast<float>(height - 1);
    const VX_Point corners[5] = {
            {0, 0, 0}, {right, 0, 0}, {right, bottom, 0}, {0, bottom, 0}, {0, bottom / 2, 0}};
    VX_Contour_Set region(5, corners, true);
    if (!region)
        return std::nullopt;
    const std::optional<Mask_View> view = cache.find_or_build(region, width, height);
    if (!view)
        return std::nullopt;
    return Seeded_Mask{std::move(region), *view};
}

bool lets_through(const Mask_View& view, std::int32_t x, std::int32_t y) {
    if (x < 0 || y < 0 || x >= view.width || y >= view.height)
        return false;
    if (view.visible_columns != nullptr) {
        if (y < view.visible_rows.first || y >= view.visible_rows.stop)
            return false;
        const Pixel_Span columns = view.visible_columns[y];
        if (x < columns.first || x >= columns.stop)
            return false;
    }
    const Bit_Pointer at = view.row_start(y).advanced(x);
    return (*at.byte & (0x80u >> at.bit)) == 0;
}
