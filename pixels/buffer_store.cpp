#include "pixels/buffer_store.h"

#include <algorithm>

#include "pixels/image_walk.h"

namespace {

// The part of an image inside a width x height device area, and how far into the image it
// begins. Empty when nothing of the image lies inside.
struct Clipped_Image {
    Image_Rect rect;
    std::int64_t skipped_rows;
    std::int64_t skipped_columns;
    bool empty;
};

Clipped_Image clip_image(const Image_Rect& image, std::int32_t width, std::int32_t height) {
    const std::int64_t x0 = std::max<std::int64_t>(image.start.x, 0);
    const std::int64_t x1 = std::min<std::int64_t>(image.end.x, std::int64_t{width} - 1);
    const std::int64_t y0 = std::min<std::int64_t>(image.start.y, std::int64_t{height} - 1);
    const std::int64_t y1 = std::max<std::int64_t>(image.end.y, 0);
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
           const Image_Rect& image,
           Pixels pixels,
           const VX_DCI_Point* hatch_origin) {
    std::int32_t width = buffer.width;
    std::int32_t height = buffer.height;
    if (mask != nullptr) {
        width = std::min(width, mask->width);
        height = std::min(height, mask->height);
    }
    const Clipped_Image part = clip_image(image, width, height);
    if (part.empty)
        return;
    pixels.skip(part.skipped_rows, part.skipped_columns);
    if (hatch_origin == nullptr)
        walk_part(buffer, mask, part.rect, pixels, Plain_Paint{});
    else
        walk_part(buffer, mask, part.rect, pixels, hatch_for(*hatch_origin, image, part));
}

} // namespace

void store_image(const VX_Image_Data& buffer,
                 const Mask_View* mask,
                 const Image_Rect& image,
                 const Rgb32_Pixels& pixels,
                 const VX_DCI_Point* hatch_origin) {
    store(buffer, mask, image, pixels, hatch_origin);
}

void store_image(const VX_Image_Data& buffer,
                 const Mask_View* mask,
                 const Image_Rect& image,
                 const Index8_Pixels& pixels,
                 const VX_DCI_Point* hatch_origin) {
    store(buffer, mask, image, pixels, hatch_origin);
}
