#pragma once

#include "host/contract/vx_renderer.h"
#include "host/contract/vx_rendition.h"

#include "pixels/image_rect.h"
#include "pixels/pixel_policies.h"

enum class Run_Paint { plain, hatched };

// Hands the opaque pixels of image to downstream's action 101 (indexed) or 97 (32-bit) as
// one-row runs with rendition, left to right and rows from start.y down. Nothing is forwarded,
// and no pixel read, when downstream is null or lacks the action. A hatched image counts pattern
// columns from start.x - 1 where a buffered one counts from start.x, so its hatch sits one
// column right of a buffered image's; callers rely on each, so the two stay apart.
void forward_runs(const VX_Renderer_Data* downstream,
                  const VX_Rendition* rendition,
                  const Image_Rect& image,
                  const Index8_Pixels& pixels,
                  Run_Paint paint);
void forward_runs(const VX_Renderer_Data* downstream,
                  const VX_Rendition* rendition,
                  const Image_Rect& image,
                  const Rgb32_Pixels& pixels,
                  Run_Paint paint);
