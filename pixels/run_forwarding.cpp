#include "pixels/run_forwarding.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "pixels/image_walk.h"
#include "pixels/opaque_runs.h"
#include "pixels/row_loops.h"

namespace {

// Room for one row of hatched output: it lives on the writer's stack for one call.
constexpr std::int32_t scratch_row_pixels = 2048;

// Forwards every run downstream as a one-row image with the same rendition. Plain runs go
// straight from the caller's row with row bytes n x pixel size; through the scratch row
// (hatched output) they go with row bytes 0.
//
// Pixel i of a row goes to scratch entry i mod 2048. A run that reaches the end of the scratch
// row is forwarded there and goes on from the scratch row's start, so hatched rows of any width
// arrive whole, in runs that end at multiples of 2048 pixels; rows up to 2048 pixels wide are
// forwarded run for run, each from its own entry i0.
// The runs of a row are found from its opacity bits, gathered by the table's opaque_bits a
// stretch of scan_pixels at a time; the hatched ones are copied by its copy_hatched. An indexed
// image whose pixels cannot be transparent is one run per row.
template <class Pixels, bool Through_Scratch>
class Run_Target {
public:
    using Pixel = typename Pixels::Pixel;

    Run_Target(const VX_Renderer_Data& downstream,
               const VX_Rendition* rendition,
               std::int32_t start_x,
               Pixel* scratch,
               const Format_Row_Loops<Pixels>& loops,
               bool all_opaque) noexcept
        : downstream_(downstream), rendition_(rendition), start_x_(start_x), scratch_(scratch),
          loops_(loops), all_opaque_(all_opaque) {}

    static constexpr std::int64_t scan_pixels = 2048;

    class Row {
    public:
        template <class Source>
        void put(std::int64_t n, const Source& source, const No_Mask::Row&) const {
            if (target_.all_opaque_) {
                run(source, 0, n);
                return;
            }
            std::uint64_t bits[scan_pixels / 64];
            Opaque_Run_Scan scan;
            const auto found = [&](std::int64_t i0, std::int64_t i1) { run(source, i0, i1); };
            for (std::int64_t first = 0; first < n; first += scan_pixels) {
                const std::int64_t count = std::min(scan_pixels, n - first);
                const Source_Row<Pixels, Plain_Paint::Row> part{
                        source.pixels, source.source + first, {}};
                target_.loops_.opaque_bits(count, part, bits);
                scan.add(bits, count, first, found);
            }
            scan.finish(n, found);
        }

        template <class Source>
        void run(const Source& source, std::int64_t i0, std::int64_t i1) const {
            if constexpr (Through_Scratch) {
                constexpr std::int64_t wrap = scratch_row_pixels - 1;
                std::int64_t i = i0;
                while (i < i1) {
                    const std::int64_t first = i;
                    const std::int64_t stop = std::min(i1, (first | wrap) + 1);
                    Pixel* const chunk = target_.scratch_ + (first & wrap);
                    target_.loops_.copy_hatched(source, first, stop, chunk);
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
            Pixels::draw_run(target_.downstream_, target_.rendition_, run_start, run_end, row_bytes,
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
    const Format_Row_Loops<Pixels>& loops_;
    bool all_opaque_;
};

// 32-bit pixels carry their own alpha.
template <class Pixels>
bool all_opaque(const Pixels& pixels) noexcept {
    if constexpr (std::is_same_v<Pixels, Index8_Pixels>)
        return !pixels.can_be_transparent;
    else
        return false;
}

} // namespace

template <class Pixels>
void forward_runs(const Image_Plan& plan, const Pixels& image_pixels) {
    using Pixel = typename Pixels::Pixel;
    Pixels pixels = image_pixels;
    pixels.skip(plan.skipped_rows, plan.skipped_columns);
    const Format_Row_Loops<Pixels>& loops = row_loops().of<Pixels>();
    const bool opaque = all_opaque(pixels);
    No_Mask clip;
    if (!plan.hatch) {
        walk_image(plan.visible, pixels, Plain_Paint{}, clip,
                   Run_Target<Pixels, false>(*plan.downstream, plan.rendition, plan.visible.start.x,
                                             nullptr, loops, opaque));
        return;
    }
    Pixel scratch[scratch_row_pixels];
    walk_image(plan.visible, pixels, *plan.hatch, clip,
               Run_Target<Pixels, true>(*plan.downstream, plan.rendition, plan.visible.start.x,
                                        scratch, loops, opaque));
}

template void forward_runs(const Image_Plan&, const Rgb32_Pixels&);
template void forward_runs(const Image_Plan&, const Index8_Pixels&);
