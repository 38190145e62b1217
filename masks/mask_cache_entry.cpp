#include "masks/mask_cache_entry.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "masks/triangle_fill.h"
#include "masks/window_edge.h"

Mask_Cache_Entry::Mask_Cache_Entry() : image(), region(), key(0), window_contour() {}

Mask_Cache_Entry::~Mask_Cache_Entry() {
    image.release();
    region.release();
    window_contour.release();
    key = 0;
}

void Mask_Cache_Entry::resize(std::int32_t width, std::int32_t height) {
    if (is_sized() && image->width == width && image->height == height)
        return;
    // Nothing of the old size survives: should the host fail below, the entry is not sized,
    // and never holds a window contour that belongs to another size than its image.
    image.release();
    window_contour.release();
    region.release();
    key = 0;
    extents_known = false;
    image = VX_Shared_Image(width, height, VX_Image_Format_Mask_1bit, 0, nullptr, false);
    // Nothing in proportion to the window comes before the mask image: a window whose mask
    // cannot exist (the host answers no pixels for it) then costs next to nothing per image.
    if (!image || image->rows == nullptr) {
        image.release();
        return;
    }
    // The window rectangle is the whole window, its last column and row included: the fill
    // leaves out every triangle's right column and bottom row, which for the window's own edges
    // lie just outside it.
    const float right = window_edge(width);
    const float bottom = window_edge(height);
    const VX_Point corners[4] = {
            {0.0f, 0.0f, 0.0f}, {right, 0.0f, 0.0f}, {right, bottom, 0.0f}, {0.0f, bottom, 0.0f}};
    window_contour = VX_Contour_Set(4, corners, true);
    // Two slots a row for where the fill writes; without them the entry is not sized either.
    try {
        open_columns.assign(static_cast<std::size_t>(std::max(height, 0)), Pixel_Span{0, 0});
        open_runs.assign(open_columns.size(), Pixel_Span{0, 0});
    } catch (const std::bad_alloc&) {
        image.release();
        window_contour.release();
    }
}

void Mask_Cache_Entry::rebuild(const VX_Contour_Set& clip_region) {
    // The key comes last: until the mask is whole the entry answers no region, so a host call
    // that throws below leaves nothing that a request could take for a built mask.
    region.release();
    key = 0;
    extents_known = false;
    if (!clip_region || !is_sized()) {
        fill_all(mask_suppressed_byte);
        return;
    }
    // Held from the moment the host hands it over: a throw from the fill cannot leak it.
    VX_Contour_Set restricted(
            clip_region->process(VX_Contour_Operation_Restrict, window_contour.get()));
    // The fill suppresses each row it reaches before clearing spans in it, while the row is
    // at hand; the rows it never reaches are set afterwards in one store above and one below.
    Fill_Extents extents{{0, 0}, open_columns.data(), true, mask_suppressed_byte, open_runs.data()};
    if (restricted)
        fill_region(*restricted, image, mask_visible_byte, &extents);
    fill_rows(0, extents.rows.first, mask_suppressed_byte);
    fill_rows(extents.rows.stop, image->height, mask_suppressed_byte);
    region = std::move(restricted);
    open_rows = extents.rows;
    extents_known = true;
    key = clip_region->id;
}

void Mask_Cache_Entry::fill_all(std::uint8_t value) {
    if (is_sized())
        fill_rows(0, image->height, value);
}

void Mask_Cache_Entry::fill_rows(std::int32_t first, std::int32_t stop, std::uint8_t value) {
    if (!is_sized() || first >= stop)
        return;
    const std::size_t row_bytes = static_cast<std::size_t>(image->row_bytes);
    const auto rows = static_cast<std::size_t>(stop - first);
    // Mask rows lie bottom-up and back to back, so rows first .. stop - 1 are one block from
    // the last one's start; a single store of it is the same as one store per row, and cheaper.
    std::uint8_t* const last = row_start(stop - 1).byte;
    const std::uintptr_t span = reinterpret_cast<std::uintptr_t>(row_start(first).byte) -
                                reinterpret_cast<std::uintptr_t>(last);
    if (span == (rows - 1) * row_bytes) {
        std::memset(last, value, rows * row_bytes);
        return;
    }
    for (std::int32_t y = first; y < stop; ++y)
        std::memset(row_start(y).byte, value, row_bytes);
}
