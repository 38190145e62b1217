#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "host/contract/vx_actions.h"
#include "host/contract/vx_renderer.h"
#include "host/contract/vx_rendition.h"
#include "host/contract/vx_types.h"

#include "pixels/image_rect.h"
#include "pixels/pixel_policies.h"

// One image row as the targets see it: the source pixels and what each becomes.
template <class Pixels, class Hatch_Row>
struct Source_Row {
    using Pixel = typename Pixels::Pixel;

    bool opaque(std::int64_t i) const noexcept { return pixels.opaque(source[i]); }
    Pixel output(std::int64_t i) const noexcept {
        return hatch.test(i) ? pixels.inverted(source[i]) : source[i];
    }

    const Pixels& pixels;
    const Pixel* source;
    Hatch_Row hatch;
};

// The inner loop of every writer, one pixel at a time: hands each maximal run [i0, i1) of
// pixels that are opaque and not suppressed to the target row, left to right. Opacity is
// tested first, so a mask is read only under opaque pixels. It stays as the reference that
// every faster row loop is tested against, bit for bit.
template <class Source, class Mask_Row, class Out_Row>
void walk_row_per_pixel(std::int64_t n, const Source& source, const Mask_Row& mask, Out_Row& out) {
    std::int64_t i = 0;
    while (i < n) {
        if (!source.opaque(i) || mask.suppressed(i)) {
            ++i;
            continue;
        }
        const std::int64_t i0 = i;
        do {
            ++i;
        } while (i < n && source.opaque(i) && !mask.suppressed(i));
        out.run(source, i0, i);
    }
}

// The row loop the walk calls. A faster loop is an overload for particular policy and target
// types that stores the same pixels or hands the target the same runs (fast_rows.h holds them,
// for the colour buffer and for forwarding); the policies and targets stay as they are.
template <class Source, class Mask_Row, class Out_Row>
void walk_row(std::int64_t n, const Source& source, const Mask_Row& mask, Out_Row& out) {
    walk_row_per_pixel(n, source, mask, out);
}

// Calls f(i) for every pixel i in [first, stop) of a row that the hatch inverts: the row mask
// has two bits, so each picks every 32nd pixel.
template <class Hatch_Row, class F>
void for_each_hatch_pixel(const Hatch_Row& hatch, std::int64_t first, std::int64_t stop, F&& f) {
    if constexpr (Hatch_Row::hatched) {
        for (std::uint32_t bits = hatch.mask; bits != 0; bits &= bits - 1) {
            const auto column = static_cast<std::uint32_t>(std::countr_zero(bits));
            const std::uint32_t ahead =
                    (column - hatch.origin - static_cast<std::uint32_t>(first)) & 31u;
            for (std::int64_t i = first + ahead; i < stop; i += 32)
                f(i);
        }
    }
}

// The walk that every writer shares: rows from start.y downwards, one pattern row fetch, one
// target row and one mask step per row. It never checks the rectangle against a target: the
// caller hands it a rectangle that the target and the mask hold.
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
        const auto hatch = paint.row(y);
        const Source_Row<Pixels, decltype(hatch)> source{pixels, pixels.row(k), hatch};
        auto out = target.row(y);
        walk_row(n, source, clip.row(), out);
    }
}

// Hands one run to the downstream renderer's action 101 or 97. The packing is set right before
// each call, so that nothing a downstream did to the one before can reach the next.
inline void forward_run(const VX_Renderer_Data& downstream,
                        const VX_Rendition* rendition,
                        const VX_DCI_Point& run_start,
                        const VX_DCI_Point& run_end,
                        std::int32_t row_bytes,
                        const std::uint8_t* pixels) {
    vx_call_action<VX_Actions::Draw_DCI_Index8_Image>(downstream, rendition, &run_start, &run_end,
                                                      row_bytes, pixels);
}

inline void forward_run(const VX_Renderer_Data& downstream,
                        const VX_Rendition* rendition,
                        const VX_DCI_Point& run_start,
                        const VX_DCI_Point& run_end,
                        std::int32_t row_bytes,
                        const VX_RGB32* pixels) {
    const VX_Packing run_packing = VX_Run_Packing;
    vx_call_action<VX_Actions::Draw_DCI_RGB32_Image>(downstream, rendition, &run_start, &run_end,
                                                     row_bytes, pixels, VX_Run_Channel_Count,
                                                     &run_packing);
}

// Copies pixels [first, stop) of a row, every one opaque, to chunk, inverting those the hatch
// picks: memcpy, then the few hatch pixels. It is the reference for the faster copies of
// fast_rows.h, which overload copy_hatched_run.
template <class Pixels, class Hatch_Row, class Pixel>
void copy_then_patch(const Source_Row<Pixels, Hatch_Row>& source,
                     std::int64_t first,
                     std::int64_t stop,
                     Pixel* chunk) {
    // Copies, so that the stores into chunk (bytes, which may alias anything) do not make
    // every lookup reload them.
    const Pixels pixels = source.pixels;
    const Pixel* const in = source.source;
    std::memcpy(chunk, in + first, static_cast<std::size_t>(stop - first) * sizeof(Pixel));
    for_each_hatch_pixel(source.hatch, first, stop,
                         [&](std::int64_t h) { chunk[h - first] = pixels.inverted(in[h]); });
}

template <class Source, class Pixel>
void copy_hatched_run(const Source& source, std::int64_t first, std::int64_t stop, Pixel* chunk) {
    copy_then_patch(source, first, stop, chunk);
}

// Room for one row of hatched output: it lives on the writer's stack for one call.
inline constexpr std::int32_t scratch_row_pixels = 2048;

// Forwards every run downstream as a one-row image with the same rendition. Plain runs go
// straight from the caller's row with row bytes n x pixel size; through the scratch row
// (hatched output) they go with row bytes 0.
//
// Pixel i of a row goes to scratch entry i mod 2048. A run that reaches the end of the scratch
// row is forwarded there and goes on from the scratch row's start, so hatched rows of any width
// arrive whole, in runs that end at multiples of 2048 pixels; rows up to 2048 pixels wide are
// forwarded run for run, each from its own entry i0.
template <class Pixel, bool Through_Scratch>
class Run_Target {
public:
    Run_Target(const VX_Renderer_Data& downstream,
               const VX_Rendition* rendition,
               std::int32_t start_x,
               Pixel* scratch) noexcept
        : downstream_(downstream), rendition_(rendition), start_x_(start_x), scratch_(scratch) {}

    class Row {
    public:
        // Row loops that find runs faster may serve this row: it needs nothing but the runs.
        static constexpr bool takes_runs_only = true;

        template <class Source>
        void run(const Source& source, std::int64_t i0, std::int64_t i1) const {
            if constexpr (Through_Scratch) {
                constexpr std::int64_t wrap = scratch_row_pixels - 1;
                std::int64_t i = i0;
                while (i < i1) {
                    const std::int64_t first = i;
                    const std::int64_t stop = std::min(i1, (first | wrap) + 1);
                    Pixel* const chunk = target_.scratch_ + (first & wrap);
                    copy_hatched_run(source, first, stop, chunk);
                    i = stop;
                    forward(first, stop, 0, chunk);
                }
            } else {
                // The row bytes passed are int32: a run too long for them goes in pieces.
                constexpr std::int64_t longest =
                        std::numeric_limits<std::int32_t>::max() / std::int64_t{sizeof(Pixel)};
                for (std::int64_t i = i0; i < i1;) {
                    const std::int64_t stop = std::min(i1, i + longest);
                    forward(i, stop,
                            static_cast<std::int32_t>((stop - i) * std::int64_t{sizeof(Pixel)}),
                            source.source + i);
                    i = stop;
                }
            }
        }

    private:
        friend class Run_Target;
        Row(const Run_Target& target, std::int32_t y) noexcept : target_(target), y_(y) {}

        void forward(std::int64_t i0,
                     std::int64_t i1,
                     std::int32_t row_bytes,
                     const Pixel* pixels) const {
            // z is given a value too, so that no downstream reads an undefined float.
            const VX_DCI_Point run_start{static_cast<std::int32_t>(target_.start_x_ + i0), y_,
                                         0.0f};
            const VX_DCI_Point run_end{static_cast<std::int32_t>(target_.start_x_ + i1 - 1), y_,
                                       0.0f};
            forward_run(target_.downstream_, target_.rendition_, run_start, run_end, row_bytes,
                        pixels);
        }

        const Run_Target& target_;
        std::int32_t y_;
    };

    Row row(std::int32_t y) const noexcept { return Row(*this, y); }

private:
    const VX_Renderer_Data& downstream_;
    const VX_Rendition* rendition_;
    std::int64_t start_x_;
    Pixel* scratch_;
};

// Stores every pixel of a run into the colour buffer's row y, found through its row table.
// Nothing is assumed about where the rows lie relative to each other.
template <class Pixel>
class Buffer_Target {
public:
    Buffer_Target(std::uint8_t* const* rows, std::int32_t start_x) noexcept
        : rows_(rows), start_x_(start_x) {}

    class Row {
    public:
        template <class Source>
        void run(const Source& source, std::int64_t i0, std::int64_t i1) const noexcept {
            for (std::int64_t i = i0; i < i1; ++i)
                out_[i] = source.output(i);
        }

        // Pixel 0 of the row, for row loops that store several pixels at once.
        Pixel* pixels() const noexcept { return out_; }

    private:
        friend class Buffer_Target;
        explicit Row(Pixel* out) noexcept : out_(out) {}
        Pixel* out_;
    };

    Row row(std::int32_t y) const noexcept {
        return Row(reinterpret_cast<Pixel*>(rows_[y]) + start_x_);
    }

private:
    std::uint8_t* const* rows_;
    std::int32_t start_x_;
};

// The faster row loops; the walk finds them by argument-dependent lookup where it is used.
#include "pixels/fast_rows.h"
