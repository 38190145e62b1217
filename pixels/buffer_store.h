#pragma once

#include "host/contract/vx_image.h"
#include "host/contract/vx_renderer.h"
#include "host/contract/vx_rendition.h"
#include "host/contract/vx_types.h"

#include "masks/mask_view.h"
#include "pixels/image_rect.h"
#include "pixels/pixel_policies.h"

template <class Pixel>
inline constexpr VX_Image_Format buffer_format = VX_Image_Format_Index8;
template <>
inline constexpr VX_Image_Format buffer_format<VX_RGB32> = VX_Image_Format_RGB32;

// The colour buffer a writer of Pixel stores into; null for a buffer without rows or of another
// kind, since its pixels would be misread (a byte taken for a four-byte pixel, or the other way
// round) and so the buffer is left alone.
template <class Pixel>
const VX_Image_Data* usable_buffer(const VX_Shared_Image& buffer) noexcept {
    if (!buffer || buffer->rows == nullptr || buffer->format != buffer_format<Pixel>)
        return nullptr;
    return buffer.get();
}

// Stores the opaque pixels of image that mask (when not null) leaves visible into buffer,
// which must be a usable one. The rectangle is clipped to what the buffer and the mask hold,
// and to visible when that is given, and pixels outside are dropped. With a hatch_origin the hatch
// inverts the pixels it picks, image pixel i of row k at pattern column origin.x + i and pattern
// row origin.y - k, so clipping moves neither.
void store_image(const VX_Image_Data& buffer,
                 const Mask_View* mask,
                 const Clip_Rect* visible,
                 const Image_Rect& image,
                 const Rgb32_Pixels& pixels,
                 const VX_DCI_Point* hatch_origin);
void store_image(const VX_Image_Data& buffer,
                 const Mask_View* mask,
                 const Clip_Rect* visible,
                 const Image_Rect& image,
                 const Index8_Pixels& pixels,
                 const VX_DCI_Point* hatch_origin);

// What a writer does with an image it cannot clip itself: hands the opaque pixels of the part
// of image inside buffer to downstream as runs (see forward_runs_as_buffered), hatched where
// store_image would hatch them, so that the downstream, clipping them itself, draws the same
// picture. Nothing outside the buffer is read or handed on, as nothing outside it is stored.
void hand_on_image(const VX_Renderer_Data* downstream,
                   const VX_Rendition* rendition,
                   const VX_Image_Data& buffer,
                   const Image_Rect& image,
                   const Rgb32_Pixels& pixels,
                   const VX_DCI_Point* hatch_origin);
void hand_on_image(const VX_Renderer_Data* downstream,
                   const VX_Rendition* rendition,
                   const VX_Image_Data& buffer,
                   const Image_Rect& image,
                   const Index8_Pixels& pixels,
                   const VX_DCI_Point* hatch_origin);
