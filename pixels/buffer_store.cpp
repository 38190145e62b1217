#include "pixels/buffer_store.h"

#include <algorithm>

#include "pixels/image_walk.h"
#include "pixels/row_loops.h"

namespace {

// Stores the rows into the colour buffer's row y, found through its row table, with the one
// store loop it was given. Nothing is assumed about where the rows lie relative to each other.
template <class Pixels, class Hatch_Row, class Mask_Row>
class Buffer_Target {
public:
    using Pixel = typename Pixels::Pixel;
    using Store = typename Format_Row_Loops<Pixels>::template Store<Hatch_Row, Mask_Row>;

    Buffer_Target(std::uint8_t* const* rows, std::int32_t start_x, Store store) noexcept
        : rows_(rows), start_x_(start_x), store_(store) {}

    class Row {
    public:
        void put(std::int64_t n,
                 const Source_Row<Pixels, Hatch_Row>& source,
                 const Mask_Row& mask) const noexcept {
            store_(n, source, mask, out_);
        }

    private:
        friend class Buffer_Target;
        Row(Pixel* out, Store store) noexcept : out_(out), store_(store) {}
        Pixel* out_;
        Store store_;
    };

    Row row(std::int32_t y) const noexcept {
        return Row(reinterpret_cast<Pixel*>(rows_[y]) + start_x_, store_);
    }

private:
    std::uint8_t* const* rows_;
    std::int32_t start_x_;
    Store store_;
};

// The masked walk over only the columns where the mask holds clear bits: every other bit is
// set, so what lies outside would store nothing and is neither read nor walked. The plan's cut
// already keeps part inside the rows that hold them. Each row's open columns go to the same row
// loop the whole row would have, straight into the buffer row; the unmasked one where they lie
// in the row's open run, as every row of a convex region's mask has them, so that no bit of it
// is read. Out of line, so that its registers are not saved on every unmasked call
// (bench/README.md).
template <class Pixels, class Paint>
[[gnu::noinline]] void walk_open_columns(const VX_Image_Data& buffer,
                                         const Mask_View& mask,
                                         const Image_Rect& part,
                                         const Pixels& pixels,
                                         const Paint& paint,
                                         const Format_Row_Loops<Pixels>& loops) {
    using Pixel = typename Pixels::Pixel;
    using Hatch_Row = decltype(paint.row(0));
    const auto store = loops.template store_for<Hatch_Row, Clip_Mask::Row>();
    const auto store_open = loops.template store_for<Hatch_Row, No_Mask::Row>();
    // Held in locals, as are the pixels and the paint: the store is called through a pointer,
    // and would otherwise make every row reload them all.
    const Pixels rows = pixels;
    const Paint pattern = paint;
    const std::int32_t left = part.start.x;
    const std::int32_t right = part.end.x + 1;
    const std::int32_t image_top = part.start.y;
    const Pixel_Span* const open_columns = mask.open_columns;
    const Pixel_Span* const open_runs = mask.open_runs;
    const Bit_Pointer row_zero = mask.row_zero;
    const std::ptrdiff_t row_step = mask.row_step;
    std::uint8_t* const* const buffer_rows = buffer.rows;
    for (std::int32_t y = image_top; y >= part.end.y; --y) {
        const Pixel_Span columns = open_columns[y];
        const std::int32_t first = std::max(columns.first, left);
        const std::int32_t stop = std::min(columns.stop, right);
        if (first >= stop)
            continue;
        const std::int64_t k = std::int64_t{image_top} - y;
        const std::int64_t skipped = std::int64_t{first} - left;
        const Source_Row<Pixels, Hatch_Row> source{rows, rows.row(k) + skipped,
                                                   pattern.cut(0, skipped).row(k)};
        Pixel* const out = reinterpret_cast<Pixel*>(buffer_rows[y]) + first;
        if (open_runs != nullptr && open_runs[y].first <= first && stop <= open_runs[y].stop) {
            store_open(std::int64_t{stop} - first, source, No_Mask::Row{}, out);
            continue;
        }
        const Bit_Pointer row_start{row_zero.byte - static_cast<std::ptrdiff_t>(y) * row_step,
                                    row_zero.bit};
        store(std::int64_t{stop} - first, source, Clip_Mask::Row{row_start.advanced(first)}, out);
    }
}

// Whether the mask lets every pixel of part through: each of its rows lies in the mask's open
// run of that row, as an icon or a glyph inside its clip region does.
inline bool open_across(const Mask_View& mask, const Image_Rect& part) noexcept {
    return mask.open_across({part.start.x, part.end.x + 1}, {part.end.y, part.start.y + 1});
}

// Stores the plan's part: the rows go through the store loop of the table for this writer's
// paint and clip, read once for the whole image: the streaming one where the image is far
// larger than the cache. A part the mask lets through whole is stored as an unmasked one: the
// same pixels, without reading a bit of the mask.
template <class Pixels, class Paint>
void store_part(const Image_Plan& plan, const Pixels& pixels, const Paint& paint) {
    using Hatch_Row = decltype(paint.row(0));
    const VX_Image_Data& buffer = *plan.buffer;
    const Image_Rect& part = plan.visible;
    const Format_Row_Loops<Pixels>& loops = row_loops().of<Pixels>().for_image(
            rows_bypass_cache(part.width(), part.rows(), sizeof(typename Pixels::Pixel)));
    if (!plan.mask || open_across(*plan.mask, part)) {
        No_Mask clip;
        walk_image(part, pixels, paint, clip,
                   Buffer_Target<Pixels, Hatch_Row, No_Mask::Row>(
                           buffer.rows, part.start.x,
                           loops.template store_for<Hatch_Row, No_Mask::Row>()));
    } else if (plan.mask->open_columns != nullptr) {
        walk_open_columns(buffer, *plan.mask, part, pixels, paint, loops);
    } else {
        Clip_Mask clip(*plan.mask, part.start.x, part.start.y);
        walk_image(part, pixels, paint, clip,
                   Buffer_Target<Pixels, Hatch_Row, Clip_Mask::Row>(
                           buffer.rows, part.start.x,
                           loops.template store_for<Hatch_Row, Clip_Mask::Row>()));
    }
}

} // namespace

template <class Pixels>
void store_image(const Image_Plan& plan, const Pixels& pixels) {
    Pixels visible = pixels;
    visible.skip(plan.skipped_rows, plan.skipped_columns);
    if (plan.hatch)
        store_part(plan, visible, *plan.hatch);
    else
        store_part(plan, visible, Plain_Paint{});
}

template void store_image(const Image_Plan&, const Rgb32_Pixels&);
template void store_image(const Image_Plan&, const Index8_Pixels&);
