#pragma once

#include <cstdint>

#include "host/contract/vx_contour.h"
#include "host/contract/vx_image.h"

// How primitives are drawn: the state a renderer's actions receive with every primitive.
struct VX_Rendition {
    static constexpr std::int32_t plain_draw_mode = 64;

    // plain_draw_mode draws images as they are; every other mode draws them hatched.
    std::int32_t draw_mode = plain_draw_mode;
    // Null when drawing is not clipped.
    VX_Contour_Set clip_region;
    // What textured primitives sample.
    VX_Shared_Image texture;
};
