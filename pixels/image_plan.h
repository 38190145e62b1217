#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "host/contract/vx_image.h"
#include "host/contract/vx_renderer.h"
#include "host/contract/vx_rendition.h"

#include "masks/mask_view.h"
#include "pixels/image_rect.h"
#include "pixels/pixel_policies.h"

// What an image call decided before it reads a pixel: the visible part, the clip, the hatch
// phase and the delivery. It is made once where the image enters, and store_image and
// forward_runs take it as it is: nothing below asks any of it again.
struct Image_Plan {
    // Store into the colour buffer, or forward as one-row runs to the downstream's action. An
    // image handed on (given to the downstream to finish, clipping included) is forwarded: its
    // visible part and hatch phase are the ones it would have been stored with.
    enum class Delivery { nothing, store, forward };

    // A plan that delivers nothing yet, its visible part the whole image. Members are set one
    // by one rather than value-initialized whole: the plan is made on every call, and clearing
    // all of it would cost a small call more than the rest of its setup.
    Image_Plan(const Image_Rect& image, std::optional<Hatch_Paint> phase) noexcept
        : visible(image), hatch(phase) {}

    Delivery delivery = Delivery::nothing;
    // The visible part, every pixel that is read. Stored, it lies inside the colour buffer, the
    // mask and any clip rectangle; forwarded, it is the whole image, or the part of it inside
    // the colour buffer when handed on.
    Image_Rect visible;
    // Image rows and columns from the image's first pixel to the visible part's.
    std::int64_t skipped_rows = 0;
    std::int64_t skipped_columns = 0;
    // The hatch phase of the visible part's first pixel, when the draw mode hatches.
    std::optional<Hatch_Paint> hatch;
    // Stored only: the mask view taken from the cache for the clip region, when one clips.
    std::optional<Mask_View> mask;
    // Stored: the colour buffer, of the pixels' kind and with rows. The plan holds no handle to
    // it, so that a forward's plan has nothing to release: the store's caller holds one.
    const VX_Image_Data* buffer = nullptr;
    // Forwarded: a downstream that has the pixels' action, and the rendition every run carries.
    const VX_Renderer_Data* downstream = nullptr;
    const VX_Rendition* rendition = nullptr;

    // Narrows the visible part to area, and moves the source offset and the hatch phase with
    // it. Nothing of the image inside area leaves the plan delivering nothing, and answers false.
    bool cut_to(const Clip_Rect& area) noexcept;
};

inline bool Image_Plan::cut_to(const Clip_Rect& area) noexcept {
    const std::int64_t x0 = std::max<std::int64_t>(visible.start.x, area.left);
    const std::int64_t x1 = std::min<std::int64_t>(visible.end.x, std::int64_t{area.right} - 1);
    const std::int64_t y0 = std::min<std::int64_t>(visible.start.y, std::int64_t{area.bottom} - 1);
    const std::int64_t y1 = std::max<std::int64_t>(visible.end.y, area.top);
    if (x0 > x1 || y0 < y1) {
        delivery = Delivery::nothing;
        return false;
    }
    const std::int64_t rows = visible.start.y - y0;
    const std::int64_t columns = x0 - visible.start.x;
    // Inside area every corner fits an int32 again.
    visible = {{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), 0.0f},
               {static_cast<std::int32_t>(x1), static_cast<std::int32_t>(y1), 0.0f}};
    skipped_rows += rows;
    skipped_columns += columns;
    if (hatch)
        hatch = hatch->cut(rows, columns);
    return true;
}
