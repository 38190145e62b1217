/*
 * Gives tests a mask whose bits they write one by one, with the mask cache's open runs kept in
 * step. seed_mask has the cache build the entry and pairs its view with the cache's run table; set
 * then changes single pixels and lets_through reads them back. A set bit suppresses its pixel. set
 * can only shorten a run, so after clearing bits runs_from_bits must be called before the runs can
 * grow again.
 */
#include "tests/support/mask_seeding.h"

#include <utility>

#include "masks/mask_cache.h"
#include "tests/support/cache_list_check.h"

namespace {

bool bit_set(const Mask_View& view, std::int32_t x, std::int32_t y) {
    const Bit_Pointer at = view.row_start(y).advanced(x);
    return (*at.byte & (0x80u >> at.bit)) != 0;
}

} // namespace

void Seeded_Mask::set(std::int32_t x, std::int32_t y, bool suppressed) const {
    const Bit_Pointer at = view.row_start(y).advanced(x);
    const auto bit = static_cast<std::uint8_t>(0x80u >> at.bit);
    *at.byte = static_cast<std::uint8_t>(suppressed ? *at.byte | bit : *at.byte & ~bit);
    // A run may hold open pixels only, so suppressing a pixel inside one must cut it, while
    // clearing a bit can leave it as it is.
    if (!suppressed || runs == nullptr || y < view.open_rows.first || y >= view.open_rows.stop)
        return;
    Pixel_Span& run = runs[y];
    if (x < run.first || x >= run.stop)
        return;
    // Keeps the longer side, the left one on a tie: x = 3 in {0, 10} leaves 3 pixels before and 6
    // after, giving {4, 10}.
    if (x - run.first >= run.stop - (x + 1))
        run.stop = x;
    else
        run.first = x + 1;
}

void Seeded_Mask::runs_from_bits() const {
    if (runs == nullptr || view.open_columns == nullptr)
        return;
    for (std::int32_t y = view.open_rows.first; y < view.open_rows.stop; ++y) {
        const Pixel_Span columns = view.open_columns[y];
        Pixel_Span widest{0, 0};
        std::int32_t from = columns.first;
        // The extra step at columns.stop closes a run that reaches the end, without reading a bit
        // there.
        for (std::int32_t x = columns.first; x <= columns.stop; ++x) {
            if (x < columns.stop && x < view.width && !bit_set(view, x, y))
                continue;
            // The first of equally long runs wins, and a fully suppressed row keeps {0, 0}.
            if (x - from > widest.stop - widest.first)
                widest = {from, x};
            from = x + 1;
        }
        runs[y] = widest;
    }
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
    return Seeded_Mask{std::move(region), *view, Mask_Cache_Test_Access::open_runs(cache)};
}

bool lets_through(const Mask_View& view, std::int32_t x, std::int32_t y) {
    if (x < 0 || y < 0 || x >= view.width || y >= view.height)
        return false;
    // Without column spans the bits alone decide.
    if (view.open_columns != nullptr) {
        if (y < view.open_rows.first || y >= view.open_rows.stop)
            return false;
        const Pixel_Span columns = view.open_columns[y];
        if (x < columns.first || x >= columns.stop)
            return false;
    }
    const Bit_Pointer at = view.row_start(y).advanced(x);
    return (*at.byte & (0x80u >> at.bit)) == 0;
}
