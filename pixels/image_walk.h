#pragma once

#include <cstdint>
#include <type_traits>

#include "pixels/image_rect.h"
#include "pixels/source_row.h"

// The walk that every writer shares: rows from start.y downwards, one pattern row fetch, one
// target row and one mask step per row, each row put to the target, which hands it to the row
// loop it was given. (The one other image walk is the store's over a mask's open columns, in
// pixels/buffer_store.cpp; the row loops walk within one row.)
// It never checks the rectangle against a target: the caller hands it a visible part that the
// target and the mask hold.
template <class Pixels, class Paint, class Clip, class Target>
void walk_image(const Image_Rect& rect,
                const Pixels& pixels,
                const Paint& paint,
                Clip& clip,
                const Target& target) {
    const std::int64_t n = rect.width();
    const std::int64_t rows = rect.rows();
    // A row of no pixels stores and forwards nothing, so such an image need not be walked.
    if (n <= 0)
        return;
    for (std::int64_t k = 0; k < rows; ++k) {
        // The mask steps between rows only, so that it never points past its last row.
        if (k > 0)
            clip.next_row();
        const auto y = static_cast<std::int32_t>(rect.start.y - k);
        const auto hatch = paint.row(k);
        const Source_Row<Pixels, std::remove_cv_t<decltype(hatch)>> source{pixels, pixels.row(k),
                                                                           hatch};
        auto out = target.row(y);
        out.put(n, source, clip.row());
    }
}
