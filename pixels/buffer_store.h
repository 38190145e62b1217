#pragma once

#include "pixels/image_plan.h"

// Stores the opaque pixels of the plan's visible part that its mask, if any, leaves visible
// into its colour buffer, inverting those its hatch phase, if any, picks. pixels are the
// image's own, from its first pixel. The plan is a store's: its buffer is of the pixels' kind
// and has rows, and its visible part lies inside the buffer and the mask.
// Defined for Rgb32_Pixels and Index8_Pixels.
template <class Pixels>
void store_image(const Image_Plan& plan, const Pixels& pixels);
