#pragma once

#include <cstdint>
#include <optional>

#include "host/contract/vx_contour.h"

#include "masks/mask_view.h"

class Mask_Cache;

// A mask for a test to set bits in, put into a cache the only way masks get there: the cache
// builds it, for a clip region that covers the window but its last column and last row. So it
// starts with every bit clear but those of that column and row, and with visible extents
// spanning the rest; bits a test sets later keep within what the extents allow. A test that
// wants a wholly clear width x height corner seeds a mask one column and one row larger.
// Writers skip reading the mask where its open runs say every bit is clear, so a test that
// suppresses bits keeps the runs true: set does, and a test that writes mask bytes itself calls
// runs_from_bits after.
struct Seeded_Mask {
    VX_Contour_Set region; // the clip region the mask is found by
    Mask_View view;        // at view.width x view.height, the window size it is found at
    Pixel_Span* runs;      // the cache's own open runs of the mask, which view.open_runs reads

    // Sets (suppresses) or clears bit (x, y); a bit set inside its row's open run cuts the run
    // to its longer side.
    void set(std::int32_t x, std::int32_t y, bool suppressed = true) const;
    // Makes each open row's run the widest run of clear bits inside its open columns.
    void runs_from_bits() const;
};

// Has cache build a seeded mask for a width x height window; none when the host cannot
// allocate it.
std::optional<Seeded_Mask> seed_mask(Mask_Cache& cache, std::int32_t width, std::int32_t height);

// Whether a writer draws device pixel (x, y) through view: the pixel lies in the mask, its
// bit is clear, and the view's extents, when it has them, take it in.
bool lets_through(const Mask_View& view, std::int32_t x, std::int32_t y);
