#pragma once

#include "pixels/image_plan.h"

// Forwards the opaque pixels of the plan's visible part to its downstream's action 101
// (indexed) or 97 (32-bit) as one-row runs with its rendition, left to right and rows from the
// top down, inverting those its hatch phase, if any, picks. pixels are the image's own, from
// its first pixel. The plan is a forward's: its downstream has the pixels' action.
// Defined for Rgb32_Pixels and Index8_Pixels.
template <class Pixels>
void forward_runs(const Image_Plan& plan, const Pixels& pixels);
