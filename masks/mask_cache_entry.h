#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/contract/vx_contour.h"
#include "host/contract/vx_image.h"
#include "host/contract/vx_object.h"

#include "masks/bit_pointer.h"
#include "masks/mask_view.h"

inline constexpr std::uint8_t mask_suppressed_byte = 0xFF;
inline constexpr std::uint8_t mask_visible_byte = 0x00;

// The clip mask of one clip region at one window size: a window-sized 1-bit image in which a
// set bit suppresses its pixel. Owned by the mask cache that lists it, which alone links it in.
// Empty after construction, Sized after a resize to a new size (bits undefined), Built after a
// rebuild. The key is the id of the clip region the mask was built from, not of the restricted copy
// that was triangulated. It relies on the host's format 0 being the bottom-up 1-bit layout the fill
// walks, and on the host's restriction keeping every point of the region within the window, so that
// no triangle reaches outside the mask (a triangle that still does is skipped by the fill).
class Mask_Cache_Entry : public VX_Object {
public:
    Mask_Cache_Entry();
    ~Mask_Cache_Entry() override;

    // Fits the entry to the window; at the size it already has, keeps everything. When the host
    // cannot allocate (or throws), the entry is left not sized and unkeyed.
    void resize(std::int32_t width, std::int32_t height);
    // Makes the entry the mask of clip_region; needs a resize first. The entry gets its key
    // only once the mask is complete. A null region or an entry that is not sized leaves every
    // bit suppressed and key 0; a host call that throws passes on and leaves key 0 and no
    // region, with the bits undefined.
    void rebuild(const VX_Contour_Set& clip_region);
    // Stores value into every byte of every row, the bits beyond width included; nothing
    // without a mask image.
    void fill_all(std::uint8_t value);
    // As fill_all, for rows first .. stop - 1 only (0 <= first, stop <= height).
    void fill_rows(std::int32_t first, std::int32_t stop, std::uint8_t value);
    // True when resize left a mask image, a window contour and a slot a row for the fill's
    // extents: false when the host could not allocate them (or the size was negative), or when
    // an image of another height was put in the entry since.
    bool is_sized() const noexcept {
        return image && image->rows != nullptr && window_contour &&
               open_columns.size() == static_cast<std::size_t>(image->height) &&
               open_runs.size() == open_columns.size();
    }
    // True when the entry holds the complete mask of the region whose id is key, built at a
    // width x height window.
    bool holds(std::int32_t region_key, std::int32_t width, std::int32_t height) const noexcept {
        return key != 0 && key == region_key && image && image->width == width &&
               image->height == height;
    }
    // The first pixel of mask row y (0 <= y < height; not checked).
    Bit_Pointer row_start(std::int32_t y) const noexcept { return {image->rows[y], 0}; }
    // The mask as writers read it; none while the entry holds no 1-bit image with rows. A mask
    // of no rows answers a view that no pixel falls inside.
    std::optional<Mask_View> view() const noexcept {
        if (!image || image->rows == nullptr || image->format != VX_Image_Format_Mask_1bit)
            return std::nullopt;
        const Bit_Pointer row_zero = image->height > 0 ? row_start(0) : Bit_Pointer{nullptr, 0};
        Mask_View mask{row_zero,
                       image->row_bytes,
                       image->width,
                       image->height,
                       {0, std::max(image->height, 0)}};
        if (extents_known && open_columns.size() == static_cast<std::size_t>(image->height) &&
            open_runs.size() == open_columns.size()) {
            mask.open_rows = open_rows;
            mask.open_columns = open_columns.data();
            mask.open_runs = open_runs.data();
        }
        return mask;
    }

    VX_Shared_Image image;
    VX_Contour_Set region;
    std::int32_t key;
    VX_Contour_Set window_contour;

    // Where the last complete rebuild left the mask open (see Mask_View): found by the fill as it
    // writes, sized with the image. Not known (extents_known false) before a rebuild completes.
    Pixel_Span open_rows = {0, 0};
    VX_Array<Pixel_Span> open_columns;
    VX_Array<Pixel_Span> open_runs;
    bool extents_known = false;

private:
    friend class Mask_Cache;
    friend struct Mask_Cache_Test_Access;
    // The cache's list; they own nothing.
    Mask_Cache_Entry* next = nullptr;
    Mask_Cache_Entry* prev = nullptr;
};
