#include "pixels/buffer_store.h"

#include <algorithm>

#include "pixels/image_walk.h"
#include "pixels/run_forwarding.h"

namespace {

// The part of an image inside a width x height device area, and how far into the image it
// begins. Empty when nothing of the image lies inside.
struct Clipped_Image {
    Image_Rect rect;
    std::int64_t skipped_rows;
    std::int64_t skipped_columns;
    bool empty;
};

// The part of image inside area, which lies within 0 .. INT32_MAX on both axes.
Clipped_Image clip_image(const Image_Rect& image, const Clip_Rect& area) {
    const std::int64_t x0 = std::max<std::int64_t>(image.start.x, area.left);
    const std::int64_t x1 = std::min<std::int64_t>(image.end.x, std::int64_t{area.right} - 1);
    const std::int64_t y0 = std::min<std::int64_t>(image.start.y, std::int64_t{area.bottom} - 1);
    const std::int64_t y1 = std::max<std::int64_t>(image.end.y, area.top);
    Clipped_Image clipped{image, 0, 0, x0 > x1 || y0 < y1};
    if (clipped.empty)
        return clipped;
    // Inside the area every corner fits an int32 again.
    clipped.rect.start.x = static_cast<std::int32_t>(x0);
    clipped.rect.end.x = static_cast<std::int32_t>(x1);
    clipped.rect.start.y = static_cast<std::int32_t>(y0);
    clipped.rect.end.y = static_cast<std::int32_t>(y1);
    clipped.skipped_rows = image.start.y - y0;
    clipped.skipped_columns = x0 - image.start.x;
    return clipped;
}

Hatch_Paint
hatch_for(const VX_DCI_Point& origin, const Image_Rect& image, const Clipped_Image& part) {
    return Hatch_Paint(
            static_cast<std::uint32_t>(origin.x) + static_cast<std::uint32_t>(part.skipped_columns),
            static_cast<std::uint32_t>(origin.y) - static_cast<std::uint32_t>(image.start.y));
}

// The hatch of a row as the part of it from pixel columns on sees it.
Plain_Paint::Row shifted(Plain_Paint::Row row, std::int64_t) noexcept {
    return row;
}
Hatch_Paint::Row shifted(Hatch_Paint::Row row, std::int64_t columns) noexcept {
    row.origin += static_cast<std::uint32_t>(columns);
    return row;
}

// The masked walk over only the rows and columns where the mask holds clear bits: every other
// bit is set, so what lies outside would store nothing and is neither read nor walked. Each
// row's visible part goes to the same row loop the whole row would have.
template <class Pixels, class Paint>
void walk_visible(const VX_Image_Data& buffer,
                  const Mask_View& mask,
                  const Image_Rect& part,
                  const Pixels& pixels,
                  const Paint& paint) {
    using Hatch_Row = decltype(paint.row(0));
    using Target = Buffer_Target<Pixels, Hatch_Row, Clip_Mask::Row>;
    const typename Target::Store store =
            row_loops().of<Pixels>().template store_for<Hatch_Row, Clip_Mask::Row>();
    // Held in locals, as are the pixels and the paint: the store is called through a pointer,
    // and would otherwise make every row reload them all.
    const Pixels rows = pixels;
    const Paint pattern = paint;
    const std::int32_t left = part.start.x;
    const std::int32_t right = part.end.x + 1;
    const std::int32_t image_top = part.start.y;
    const Pixel_Span* const visible_columns = mask.visible_columns;
    const Bit_Pointer row_zero = mask.row_zero;
    const std::ptrdiff_t row_step = mask.row_step;
    std::uint8_t* const* const buffer_rows = buffer.rows;
    const std::int32_t top = std::min(image_top, mask.visible_rows.stop - 1);
    const std::int32_t bottom = std::max(part.end.y, mask.visible_rows.first);
    for (std::int32_t y = top; y >= bottom; --y) {
        const Pixel_Span columns = visible_columns[y];
        const std::int32_t first = std::max(columns.first, left);
        const std::int32_t stop = std::min(columns.stop, right);
        if (first >= stop)
            continue;
        const std::int64_t skipped = std::int64_t{first} - left;
        const Source_Row<Pixels, Hatch_Row> source{rows,
                                                   rows.row(std::int64_t{image_top} - y) + skipped,
                                                   shifted(pattern.row(y), skipped)};
        const Bit_Pointer row_start{row_zero.byte - static_cast<std::ptrdiff_t>(y) * row_step,
                                    row_zero.bit};
        const Clip_Mask::Row bits{row_start.advanced(first)};
        Target(buffer_rows, first, store).row(y).walk(std::int64_t{stop} - first, source, bits);
    }
}

// The rows go through the store loop of the table for this writer's paint and clip, read once
// for the whole image.
template <class Pixels, class Paint>
void walk_part(const VX_Image_Data& buffer,
               const Mask_View* mask,
               const Image_Rect& part,
               const Pixels& pixels,
               const Paint& paint) {
    using Hatch_Row = decltype(paint.row(0));
    const Format_Row_Loops<Pixels>& loops = row_loops().of<Pixels>();
    if (mask == nullptr) {
        No_Mask clip;
        walk_image(part, pixels, paint, clip,
                   Buffer_Target<Pixels, Hatch_Row, No_Mask::Row>(
                           buffer.rows, part.start.x,
                           loops.template store_for<Hatch_Row, No_Mask::Row>()));
    } else if (mask->visible_columns != nullptr) {
        walk_visible(buffer, *mask, part, pixels, paint);
    } else {
        Clip_Mask clip(*mask, part.start.x, part.start.y);
        walk_image(part, pixels, paint, clip,
                   Buffer_Target<Pixels, Hatch_Row, Clip_Mask::Row>(
                           buffer.rows, part.start.x,
                           loops.template store_for<Hatch_Row, Clip_Mask::Row>()));
    }
}

template <class Pixels>
void store(const VX_Image_Data& buffer,
           const Mask_View* mask,
           const Clip_Rect* visible,
           const Image_Rect& image,
           Pixels pixels,
           const VX_DCI_Point* hatch_origin) {
    Clip_Rect area{0, 0, std::max(buffer.width, 0), std::max(buffer.height, 0)};
    if (mask != nullptr) {
        area.right = std::min(area.right, mask->width);
        area.bottom = std::min(area.bottom, mask->height);
    }
    if (visible != nullptr)
        area = {std::max(area.left, visible->left), std::max(area.top, visible->top),
                std::min(area.right, visible->right), std::min(area.bottom, visible->bottom)};
    if (area.empty())
        return;
    const Clipped_Image part = clip_image(image, area);
    if (part.empty)
        return;
    pixels.skip(part.skipped_rows, part.skipped_columns);
    if (hatch_origin == nullptr)
        walk_part(buffer, mask, part.rect, pixels, Plain_Paint{});
    else
        walk_part(buffer, mask, part.rect, pixels, hatch_for(*hatch_origin, image, part));
}

template <class Pixels>
void hand_on(const VX_Renderer_Data* downstream,
             const VX_Rendition* rendition,
             const VX_Image_Data& buffer,
             const Image_Rect& image,
             Pixels pixels,
             const VX_DCI_Point* hatch_origin) {
    const Clipped_Image part =
            clip_image(image, {0, 0, std::max(buffer.width, 0), std::max(buffer.height, 0)});
    if (part.empty)
        return;
    pixels.skip(part.skipped_rows, part.skipped_columns);
    if (hatch_origin == nullptr) {
        forward_runs_as_buffered(downstream, rendition, part.rect, pixels, nullptr);
        return;
    }
    // The same pattern column and row for every pixel as in the whole image.
    const VX_DCI_Point origin{
            static_cast<std::int32_t>(static_cast<std::uint32_t>(hatch_origin->x) +
                                      static_cast<std::uint32_t>(part.skipped_columns)),
            static_cast<std::int32_t>(static_cast<std::uint32_t>(hatch_origin->y) -
                                      static_cast<std::uint32_t>(part.skipped_rows)),
            0.0f};
    forward_runs_as_buffered(downstream, rendition, part.rect, pixels, &origin);
}

} // namespace

void hand_on_image(const VX_Renderer_Data* downstream,
                   const VX_Rendition* rendition,
                   const VX_Image_Data& buffer,
                   const Image_Rect& image,
                   const Rgb32_Pixels& pixels,
                   const VX_DCI_Point* hatch_origin) {
    hand_on(downstream, rendition, buffer, image, pixels, hatch_origin);
}

void hand_on_image(const VX_Renderer_Data* downstream,
                   const VX_Rendition* rendition,
                   const VX_Image_Data& buffer,
                   const Image_Rect& image,
                   const Index8_Pixels& pixels,
                   const VX_DCI_Point* hatch_origin) {
    hand_on(downstream, rendition, buffer, image, pixels, hatch_origin);
}

void store_image(const VX_Image_Data& buffer,
                 const Mask_View* mask,
                 const Clip_Rect* visible,
                 const Image_Rect& image,
                 const Rgb32_Pixels& pixels,
                 const VX_DCI_Point* hatch_origin) {
    store(buffer, mask, visible, image, pixels, hatch_origin);
}

void store_image(const VX_Image_Data& buffer,
                 const Mask_View* mask,
                 const Clip_Rect* visible,
                 const Image_Rect& image,
                 const Index8_Pixels& pixels,
                 const VX_DCI_Point* hatch_origin) {
    store(buffer, mask, visible, image, pixels, hatch_origin);
}
