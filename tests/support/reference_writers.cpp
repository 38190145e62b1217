/*
 * Computes, pixel by pixel, what the writers should produce: a list of downstream calls for
 * forwarding, or changed bytes in a picture for buffered writing. Both paths share the hatch test
 * and the same opacity rule, and walk rows from start.y downwards in 64-bit arithmetic. A test
 * then compares the expected calls with recorded ones through same_forwarded_call, or compares
 * pictures directly.
 */
#include "tests/support/reference_writers.h"

#include "host/contract/vx_actions.h"

namespace {

// The % operator keeps the sign of v, so -1 gives -1 and is lifted to 31, while -32 gives 0 and
// stays there.
std::int64_t floor_mod_32(std::int64_t v) {
    const std::int64_t r = v % 32;
    return r < 0 ? r + 32 : r;
}

} // namespace

// The two diagonals of a 32 x 32 tile: row 5 inverts columns 5 and 26, and row -1 counts as row
// 31, inverting columns 31 and 0.
bool reference_hatch_pixel(std::int64_t pattern_column, std::int64_t y) {
    const std::int64_t c = floor_mod_32(pattern_column);
    const std::int64_t r = floor_mod_32(y);
    return c == r || c == 31 - r;
}

// A run is a stretch of opaque neighbours in one row. The rendition and the addresses stay null in
// the result, as the reference cannot know them; same_forwarded_call checks them separately.
std::vector<Recorded_Call> reference_forwarded_runs(const Reference_Image& image,
                                                    bool rgb32,
                                                    bool hatched,
                                                    std::int32_t magic,
                                                    const std::uint8_t* inverse_index) {
    std::vector<Recorded_Call> calls;
    const std::int64_t width = std::int64_t{image.end.x} - image.start.x + 1;
    const std::int64_t rows = std::int64_t{image.start.y} - image.end.y + 1;
    const std::int64_t size = rgb32 ? 4 : 1;
    for (std::int64_t k = 0; k < rows; ++k) {
        const std::int64_t y = image.start.y - k;
        const std::uint8_t* row = image.pixels + k * image.row_bytes;
        bool open = false;
        Recorded_Call run{};
        // Ends the open run at the pixel before i, and does nothing when none is open, so callers
        // need not check first.
        auto close = [&](std::int64_t i) {
            if (!open)
                return;
            run.end = {static_cast<std::int32_t>(image.start.x + i - 1),
                       static_cast<std::int32_t>(y), 0.0f};
            run.row_bytes =
                    hatched ? 0 : static_cast<std::int32_t>(run.end.x - run.start.x + 1) * size;
            calls.push_back(run);
            open = false;
        };
        for (std::int64_t i = 0; i < width; ++i) {
            const std::uint8_t* pixel = row + i * size;
            const bool opaque = rgb32 ? pixel[3] != 0 : pixel[0] != magic;
            // Closing comes before opening, so that pixel 2048 of a hatched row starts a new run:
            // 3000 opaque pixels give runs of 2048 and 952. At i = 0 nothing is open yet.
            if (!opaque || (hatched && i % 2048 == 0))
                close(i);
            if (!opaque)
                continue;
            if (!open) {
                open = true;
                // Starting from an empty record keeps the previous run's pixels out of this one.
                run = Recorded_Call{};
                run.action = rgb32 ? 97 : 101;
                run.start = {static_cast<std::int32_t>(image.start.x + i),
                             static_cast<std::int32_t>(y), 0.0f};
                if (rgb32) {
                    run.channel_count = VX_Run_Channel_Count;
                    run.packing = VX_Run_Packing;
                }
            }
            // The column is one less than x, so on row 0 the pixel at x = 0 has column -1, which
            // wraps to 31 and is inverted.
            const bool inverted = hatched && reference_hatch_pixel(image.start.x + i - 1, y);
            if (!inverted) {
                run.pixels.insert(run.pixels.end(), pixel, pixel + size);
            } else if (rgb32) {
                run.pixels.push_back(static_cast<std::uint8_t>(255 - pixel[0]));
                run.pixels.push_back(static_cast<std::uint8_t>(255 - pixel[1]));
                run.pixels.push_back(static_cast<std::uint8_t>(255 - pixel[2]));
                // Alpha is carried over as it is; only the three colour bytes are inverted.
                run.pixels.push_back(pixel[3]);
            } else {
                run.pixels.push_back(inverse_index[pixel[0]]);
            }
        }
        // A run that reaches the right edge has no transparent pixel after it to end it.
        close(width);
    }
    return calls;
}

void reference_buffered_write(Reference_Picture& picture,
                              const Reference_Image& image,
                              bool rgb32,
                              bool hatched,
                              VX_DCI_Point origin,
                              std::int32_t magic,
                              const std::uint8_t* inverse_index,
                              const Reference_Mask* mask) {
    const std::int64_t width = std::int64_t{image.end.x} - image.start.x + 1;
    const std::int64_t rows = std::int64_t{image.start.y} - image.end.y + 1;
    const std::int64_t size = rgb32 ? 4 : 1;
    for (std::int64_t k = 0; k < rows; ++k) {
        const std::int64_t y = image.start.y - k;
        for (std::int64_t i = 0; i < width; ++i) {
            const std::int64_t x = image.start.x + i;
            // The whole pixel must fit: a 10-byte row holds two 32-bit pixels, and x = 2 is
            // dropped because it would need 12 bytes. Testing for negatives here also makes the
            // mask's indexing below valid.
            if (y < 0 || y >= static_cast<std::int64_t>(picture.size()) || x < 0 ||
                (x + 1) * size >
                        static_cast<std::int64_t>(picture[static_cast<std::size_t>(y)].size()))
                continue;
            if (mask != nullptr) {
                if (y >= static_cast<std::int64_t>(mask->size()))
                    continue;
                const std::vector<bool>& bits = (*mask)[static_cast<std::size_t>(y)];
                if (x >= static_cast<std::int64_t>(bits.size()) ||
                    bits[static_cast<std::size_t>(x)])
                    continue;
            }
            const std::uint8_t* pixel = image.pixels + k * image.row_bytes + i * size;
            const bool opaque = rgb32 ? pixel[3] != 0 : pixel[0] != magic;
            if (!opaque)
                continue;
            std::uint8_t* out =
                    &picture[static_cast<std::size_t>(y)][static_cast<std::size_t>(x * size)];
            // The pattern follows origin, not the device position. Its row falls as k grows, just
            // as y does: with origin (0, 0), pixel i = 0 of row k = 1 has pattern row -1 and is
            // inverted.
            const bool inverted = hatched && reference_hatch_pixel(origin.x + i, origin.y - k);
            for (std::int64_t b = 0; b < size; ++b)
                out[b] = pixel[b];
            if (inverted && rgb32) {
                for (std::int64_t b = 0; b < 3; ++b)
                    out[b] = static_cast<std::uint8_t>(255 - pixel[b]);
            } else if (inverted) {
                out[0] = inverse_index[pixel[0]];
            }
        }
    }
}

// The expected record's own rendition is ignored in favour of the parameter, and the pixels'
// address is not compared, only their content.
bool same_forwarded_call(const Recorded_Call& a,
                         const Recorded_Call& e,
                         const VX_Rendition* rendition) {
    if (a.action != e.action || a.rendition != rendition || a.start.x != e.start.x ||
        a.start.y != e.start.y || a.end.x != e.end.x || a.end.y != e.end.y ||
        a.row_bytes != e.row_bytes || a.pixels != e.pixels)
        return false;
    // A null packing is recorded as 0, so the address is tested as well as the value.
    return e.action != 97 || (a.channel_count == VX_Run_Channel_Count &&
                              a.packing_address != nullptr && a.packing == VX_Run_Packing);
}
