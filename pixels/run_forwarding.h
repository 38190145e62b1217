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

// As forward_runs, but hatched (when hatch_origin is given) the way the colour-buffer writers
// hatch: pixel i of image row k on pattern column origin.x + i and pattern row origin.y - k.
// A colour-buffer writer that cannot clip an image itself hands it on this way, so that the
// downstream, clipping to its own clip region, draws the picture the writer would have drawn.
void forward_runs_as_buffered(const VX_Renderer_Data* downstream,
                              const VX_Rendition* rendition,
                              const Image_Rect& image,
                              const Index8_Pixels& pixels,
                              const VX_DCI_Point* hatch_origin);
void forward_runs_as_buffered(const VX_Renderer_Data* downstream,
                              const VX_Rendition* rendition,
                              const Image_Rect& image,
                              const Rgb32_Pixels& pixels,
                              const VX_DCI_Point* hatch_origin);
