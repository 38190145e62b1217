#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "masks/triangle_edges.h"
#include "masks/triangle_fill.h"

using namespace triangle_edges;

namespace {

using Triangle = Region_Fill::Triangle;

// A triangle on the row at hand: its two edges there, paired left and right as the
// triangle-by-triangle fill pairs them, and the row where the short edge turns at the middle
// corner, which is the row the triangle ends on once it has turned.
template <class Edges>
struct Crossing {
    typename Edges::Edge left;
    typename Edges::Edge right;
    std::int32_t turn;
    std::int32_t stop;
    std::int32_t mid_x;
    std::int32_t bottom_x;
    bool long_is_left;
};

// The crossing at the triangle's top row. Both edges of the upper part start on the top corner,
// so that row's span is empty, as in the triangle-by-triangle fill, which starts a row later.
// Without an upper part both edges are the long one until the turn, due at once, pairs it with
// the lower edge.
template <class Edges>
Crossing<Edges> enter(const Triangle& t) noexcept {
    using Edge = typename Edges::Edge;
    Crossing<Edges> c;
    c.turn = t.mid_y;
    c.stop = t.bottom_y;
    c.mid_x = t.mid_x;
    c.bottom_x = t.bottom_x;
    Edge long_edge;
    long_edge.start(t.top_x, t.bottom_x, t.bottom_y - t.top_y);
    const std::int32_t hu = t.mid_y - t.top_y;
    if (hu > 0) {
        Edge upper;
        upper.start(t.top_x, t.mid_x, hu);
        const bool upper_left = upper.step <= long_edge.step;
        c.left = upper_left ? upper : long_edge;
        c.right = upper_left ? long_edge : upper;
        c.long_is_left = !upper_left;
    } else {
        c.left = long_edge;
        c.right = long_edge;
        c.long_is_left = true;
    }
    return c;
}

// At the middle corner's row the long edge, walked on to here, pairs with the lower edge;
// false when the triangle has no lower part and ends on this row.
template <class Edges>
bool turn(Crossing<Edges>& c) noexcept {
    using Edge = typename Edges::Edge;
    if (c.turn == c.stop)
        return false;
    const Edge long_edge = c.long_is_left ? c.left : c.right;
    Edge lower;
    lower.start(c.mid_x, c.bottom_x, c.stop - c.turn);
    const bool lower_left = Edges::before(lower, long_edge);
    c.left = lower_left ? lower : long_edge;
    c.right = lower_left ? long_edge : lower;
    c.turn = c.stop;
    return true;
}

// Whether crossing a lies left of b on the rows below: by their left edges, and where those
// meet, as triangles sharing a corner do, by the edge that goes on further left.
template <class Edges>
bool left_of(const Crossing<Edges>& a, const Crossing<Edges>& b) noexcept {
    if (Edges::before(a.left, b.left))
        return true;
    return !Edges::before(b.left, a.left) && a.left.step < b.left.step;
}

// Puts c into place among the n crossings ordered from the left in active[0..n-1], moving those
// right of it one place on; active has room for n + 1.
template <class Edges>
void insert_in_order(Crossing<Edges>* active, std::int32_t n, Crossing<Edges> c) noexcept {
    std::int32_t at = n;
    for (; at > 0 && left_of(c, active[at - 1]); --at)
        active[at] = active[at - 1];
    active[at] = c;
}

// An edge moved on k rows at once: x + k * step is the sum of k steps exactly, so the walk
// comes to the same value, which stays inside the range of x.
template <class Edge>
Edge moved(Edge e, std::int32_t k) noexcept {
    using X = decltype(e.x);
    e.x = static_cast<X>(static_cast<std::int64_t>(e.x) + std::int64_t{k} * e.step);
    return e;
}

// Crossings next to each other that share an edge (the right one of the first is the left one
// of the second, walked the same) cover, between the outer edges, exactly what their spans
// cover together, as long as none of them has its right edge left of its left one: then the
// columns only ascend from edge to edge. Such a chain is walked by its two outer edges alone.
template <class Edges>
struct Chain {
    typename Edges::Edge left;
    typename Edges::Edge right;
};

// Whether the crossing's left edge stays at or left of its right one over the next rows rows:
// the gap between two straight walks changes linearly, so the first and last rows tell.
template <class Edges>
bool stays_open(const Crossing<Edges>& c, std::int32_t rows) noexcept {
    return !Edges::before(c.right, c.left) &&
           !Edges::before(moved(c.right, rows - 1), moved(c.left, rows - 1));
}

template <class Edge>
bool same_edge(const Edge& a, const Edge& b) noexcept {
    return a.x == b.x && a.step == b.step;
}

// The chains of the crossings (ordered from the left) for the next rows rows; a crossing that
// may close is a chain of its own, whose span is tested row by row.
template <class Edges>
std::int32_t link_chains(const Crossing<Edges>* active,
                         std::int32_t crossing,
                         std::int32_t rows,
                         Chain<Edges>* chains) noexcept {
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < crossing;) {
        std::int32_t j = i;
        if (stays_open(active[i], rows)) {
            while (j + 1 < crossing && same_edge(active[j].right, active[j + 1].left) &&
                   stays_open(active[j + 1], rows))
                ++j;
        }
        chains[count++] = {active[i].left, active[j].right};
        i = j + 1;
    }
    return count;
}

// Spans go through memory as whole 64-bit words, stored and loaded in one piece: a load of
// half of a word just stored is not forwarded from the store here, and waits for it to reach
// the cache.
inline void put_span(Pixel_Span* at, std::int32_t first, std::int32_t stop) noexcept {
    static_assert(sizeof(Pixel_Span) == 8 && offsetof(Pixel_Span, stop) == 4);
    const std::uint64_t low = static_cast<std::uint32_t>(first);
    const std::uint64_t high = static_cast<std::uint32_t>(stop);
    const std::uint64_t word =
            std::endian::native == std::endian::little ? low | high << 32 : high | low << 32;
    std::memcpy(at, &word, sizeof word);
}

inline Pixel_Span take_span(const Pixel_Span* at) noexcept {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(word));
    const auto high = static_cast<std::int32_t>(static_cast<std::uint32_t>(word >> 32));
    return std::endian::native == std::endian::little ? Pixel_Span{low, high}
                                                      : Pixel_Span{high, low};
}

// The spans of a row that did not come in order of their first columns (crossings that swap
// places, which a region's triangles do only where they overlap): sorted, then merged where
// they overlap or touch, into united; answers how many that gives.
std::int32_t unite(Pixel_Span* spans, std::int32_t n, Pixel_Span* united) noexcept {
    if (n == 0)
        return 0;
    std::sort(spans, spans + n,
              [](const Pixel_Span& a, const Pixel_Span& b) { return a.first < b.first; });
    std::int32_t m = 0;
    Pixel_Span run = take_span(spans);
    for (std::int32_t i = 1; i < n; ++i) {
        const Pixel_Span s = take_span(spans + i);
        if (s.first <= run.stop) {
            run.stop = std::max(run.stop, s.stop);
        } else {
            put_span(united + m++, run.first, run.stop);
            run = s;
        }
    }
    put_span(united + m++, run.first, run.stop);
    return m;
}

// A whole mask row, padding included: background, then value over the spans (sorted, apart)
// while the row is still in the first-level cache, so that it goes out to memory once. One
// memset of the row is the cheapest store of most of it here (bench/README.md has the figure).
// Answers the widest span, the first of those as wide; none without spans.
Pixel_Span write_whole_row(std::uint8_t* row,
                           std::int32_t row_bytes,
                           const Pixel_Span* spans,
                           std::int32_t n,
                           std::uint8_t value,
                           std::uint8_t background) noexcept {
    std::memset(row, background, static_cast<std::size_t>(row_bytes));
    const std::uint64_t pattern = 0x0101010101010101u * value;
    // The widest span is found on the way, without a branch a span: spans of every width
    // would mispredict one.
    Pixel_Span widest = no_columns;
    std::int32_t width = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const Pixel_Span span = take_span(spans + i);
        store_span(row, row_bytes, span.first, span.stop, value, pattern);
        const bool wider = span.stop - span.first > width;
        width = wider ? span.stop - span.first : width;
        widest = wider ? span : widest;
    }
    return widest;
}

// Rows at either end that got no span (a triangle's top row, say) leave the extents, so that
// they hold exactly the rows written.
void trim_rows(Fill_Extents& extents) noexcept {
    Pixel_Span& rows = extents.rows;
    while (rows.first < rows.stop &&
           extents.columns[rows.first].first >= extents.columns[rows.first].stop)
        ++rows.first;
    while (rows.first < rows.stop &&
           extents.columns[rows.stop - 1].first >= extents.columns[rows.stop - 1].stop)
        --rows.stop;
    if (rows.first >= rows.stop)
        rows = {0, 0};
}

// The run of columns wholly written that a row's spans (sorted, apart) leave, from the run it
// had: widened by each span that overlaps or touches it, or replaced by a span wider than it.
// Spans come left to right, so a span after the one that replaced the run can still widen it.
Pixel_Span widened_run(Pixel_Span run, const Pixel_Span* spans, std::int32_t n) noexcept {
    const auto width = [](const Pixel_Span& s) {
        return s.first < s.stop ? std::int64_t{s.stop} - s.first : std::int64_t{0};
    };
    for (std::int32_t i = 0; i < n; ++i) {
        const Pixel_Span s = take_span(spans + i);
        if (run.first < run.stop && s.first <= run.stop && s.stop >= run.first)
            run = {std::min(run.first, s.first), std::max(run.stop, s.stop)};
        else if (width(s) > width(run))
            run = s;
    }
    return run;
}

// What one turn of a region fill writes into: the mask rows, the value and the extents.
struct Turn_Target {
    std::uint8_t* const* rows;
    std::int32_t row_bytes;
    std::uint8_t value;
    std::uint64_t pattern;
    Pixel_Span* columns;
    bool prepares;
    std::uint8_t background;
    // Null unless the extents note runs.
    Pixel_Span* runs;
    // Rows that an earlier fill into the same extents wrote: they hold their background
    // already and take only spans.
    Pixel_Span known;

    bool stores_whole(std::int32_t y) const noexcept {
        return prepares && (y < known.first || y >= known.stop);
    }

    // Rows from + 1 up to to the same as row from, just written from the same spans: copies
    // of it where it and they are stored whole.
    void repeat(std::int32_t from,
                std::int32_t to,
                const Pixel_Span* spans,
                std::int32_t n,
                std::int32_t first,
                std::int32_t stop) const noexcept {
        const bool copies = stores_whole(from);
        const std::uint8_t* const source = rows[from];
        if (copies && replicate(from, to))
            return;
        for (std::int32_t y = from + 1; y < to; ++y) {
            if (copies && stores_whole(y)) {
                std::memmove(rows[y], source, static_cast<std::size_t>(row_bytes));
                std::memcpy(columns + y, columns + from, sizeof(Pixel_Span));
                if (runs != nullptr)
                    std::memcpy(runs + y, runs + from, sizeof(Pixel_Span));
            } else {
                write(y, spans, n, first, stop);
            }
        }
    }

    // The copies at once where rows from .. to - 1 lie back to back and all are stored whole:
    // the block below the first row doubles with each copy, a few long copies rather than one a
    // row. False, having done nothing, where they do not.
    bool replicate(std::int32_t from, std::int32_t to) const noexcept {
        const auto step = static_cast<std::ptrdiff_t>(row_bytes);
        for (std::int32_t y = from + 1; y < to; ++y)
            if (!stores_whole(y) || rows[y] != rows[y - 1] - step)
                return false;
        // Rows from up to from + have are set; their block starts at low.
        const std::ptrdiff_t count = to - from;
        for (std::ptrdiff_t have = 1; have < count;) {
            const std::ptrdiff_t more = std::min(have, count - have);
            std::uint8_t* const low = rows[from + have - 1];
            std::memcpy(low - more * step, low, static_cast<std::size_t>(more * step));
            have += more;
        }
        const Pixel_Span slot = take_span(columns + from);
        for (std::int32_t y = from + 1; y < to; ++y)
            put_span(columns + y, slot.first, slot.stop);
        if (runs != nullptr) {
            const Pixel_Span run = take_span(runs + from);
            for (std::int32_t y = from + 1; y < to; ++y)
                put_span(runs + y, run.first, run.stop);
        }
        return true;
    }

    // Row y from its n merged spans, which cover columns first up to stop.
    [[gnu::always_inline]] void write(std::int32_t y,
                                      const Pixel_Span* spans,
                                      std::int32_t n,
                                      std::int32_t first,
                                      std::int32_t stop) const noexcept {
        std::uint8_t* const row = rows[y];
        if (stores_whole(y)) {
            const Pixel_Span widest = write_whole_row(row, row_bytes, spans, n, value, background);
            if (n > 0)
                put_span(columns + y, first, stop);
            else
                put_span(columns + y, no_columns.first, no_columns.stop);
            if (runs != nullptr)
                put_span(runs + y, widest.first, widest.stop);
            return;
        }
        for (std::int32_t i = 0; i < n; ++i) {
            const Pixel_Span span = take_span(spans + i);
            store_span(row, row_bytes, span.first, span.stop, value, pattern);
        }
        if (columns != nullptr && n > 0) {
            const Pixel_Span slot = take_span(columns + y);
            put_span(columns + y, std::min(slot.first, first), std::max(slot.stop, stop));
        }
        if (runs != nullptr && n > 0) {
            const Pixel_Span run = widened_run(take_span(runs + y), spans, n);
            put_span(runs + y, run.first, run.stop);
        }
    }
};

// One turn: the held triangles from the top row down, each row written once from the spans of
// every triangle crossing it. The crossings change only on rows where a triangle enters, turns
// or ends, so the rows between are walked with no test but the span's width.
template <class Edges>
void fill_turn(const VX_Image_Data& image,
               std::uint8_t value,
               Fill_Extents* extents,
               Triangle* held,
               std::int32_t count) noexcept {
    std::sort(held, held + count,
              [](const Triangle& a, const Triangle& b) { return a.top_y < b.top_y; });
    const std::int32_t first = held[0].top_y;
    std::int32_t stop = first;
    for (std::int32_t i = 0; i < count; ++i)
        stop = std::max(stop, held[i].bottom_y);

    Turn_Target out{image.rows,
                    image.row_bytes,
                    value,
                    0x0101010101010101u * value,
                    extents != nullptr ? extents->columns : nullptr,
                    extents != nullptr && extents->prepares_rows,
                    extents != nullptr ? extents->background : std::uint8_t{0},
                    extents != nullptr ? extents->runs : nullptr,
                    {first, first}};
    if (extents != nullptr) {
        if (extents->rows.first < extents->rows.stop)
            out.known = extents->rows;
        const Pixel_Span all{std::min(out.known.first, first), std::max(out.known.stop, stop)};
        // Rows joining the extents get their slots, and those no triangle of this turn reaches,
        // between the rows known and this turn's, their background; a row this turn stores
        // whole gets its slot as it is stored.
        const auto join = [&](std::int32_t from, std::int32_t to) {
            for (std::int32_t y = from; y < to; ++y) {
                if (out.stores_whole(y) && y >= first && y < stop)
                    continue;
                put_span(extents->columns + y, no_columns.first, no_columns.stop);
                if (out.runs != nullptr)
                    put_span(out.runs + y, no_columns.first, no_columns.stop);
                if (out.stores_whole(y))
                    write_whole_row(image.rows[y], image.row_bytes, nullptr, 0, value,
                                    out.background);
            }
        };
        join(all.first, out.known.first);
        join(out.known.stop, all.stop);
        extents->rows = all;
    }

    Crossing<Edges> active[Region_Fill::capacity];
    Chain<Edges> chains[Region_Fill::capacity];
    Pixel_Span spans[Region_Fill::capacity];
    Pixel_Span united[Region_Fill::capacity];
    std::int32_t crossing = 0;
    std::int32_t next = 0;
    for (std::int32_t y = first; y < stop;) {
        // Turns and ends first, so that the triangles entering here are put in order among
        // the edges of this row.
        std::int32_t kept = 0;
        std::int32_t event = stop;
        for (std::int32_t i = 0; i < crossing; ++i) {
            // In place: a crossing copied whole through a temporary, field by field in and
            // in wide pieces out, waits for its own stores.
            Crossing<Edges>& c = active[i];
            if (c.turn == y && !turn(c))
                continue;
            event = std::min(event, c.turn);
            if (kept != i)
                active[kept] = c;
            ++kept;
        }
        crossing = kept;
        for (; next < count && held[next].top_y == y; ++next) {
            Crossing<Edges> c = enter<Edges>(held[next]);
            // A triangle without an upper part turns at once; it has rows, so it goes on.
            if (c.turn == y)
                turn(c);
            event = std::min(event, c.turn);
            insert_in_order(active, crossing++, c);
        }
        if (next < count)
            event = std::min(event, held[next].top_y);

        const std::int32_t band = y;
        const std::int32_t chain_count = link_chains(active, crossing, event - band, chains);
        // Edges that all run straight down give the band's rows one picture, stored once and
        // copied on: the usual case of a region made of rectangles.
        bool upright = true;
        for (std::int32_t i = 0; i < chain_count; ++i)
            upright = upright && chains[i].left.step == 0 && chains[i].right.step == 0;
        bool reorder = false;
        for (; y < event; ++y) {
            // The spans are merged in the chains' order as they come, which gives the union
            // unless a span starts left of the run it joins (triangles that overlap, or cross
            // at a corner): such a row is sorted and merged afresh from all its spans, and the
            // band ends there, for the crossings to be put back in order.
            constexpr std::int32_t none = std::numeric_limits<std::int32_t>::min();
            std::int32_t n = 0;
            std::int32_t m = 0;
            std::int32_t run_first = 0;
            std::int32_t run_stop = none;
            std::int32_t row_first = 0;
            bool in_order = true;
            for (std::int32_t i = 0; i < chain_count; ++i) {
                Chain<Edges>& c = chains[i];
                const std::int32_t cl = c.left.column();
                const std::int32_t cr = c.right.column();
                c.left.x += c.left.step;
                c.right.x += c.right.step;
                if (cl >= cr)
                    continue;
                put_span(spans + n++, cl, cr);
                if (cl <= run_stop) {
                    in_order = in_order && cl >= run_first;
                    run_stop = std::max(run_stop, cr);
                    continue;
                }
                // A span right of the run starts the next: the runs so far all end before it.
                if (run_stop != none)
                    put_span(united + m++, run_first, run_stop);
                else
                    row_first = cl;
                run_first = cl;
                run_stop = cr;
            }
            if (run_stop != none)
                put_span(united + m++, run_first, run_stop);
            if (!in_order) {
                m = unite(spans, n, united);
                out.write(y, united, m, take_span(united).first, take_span(united + m - 1).stop);
                ++y;
                reorder = true;
                break;
            }
            out.write(y, united, m, row_first, run_stop);
            if (upright) {
                out.repeat(y, event, united, m, row_first, run_stop);
                y = event;
                break;
            }
        }
        // The crossings skip the band at once, to the same positions as row by row.
        for (std::int32_t i = 0; i < crossing; ++i) {
            active[i].left = moved(active[i].left, y - band);
            active[i].right = moved(active[i].right, y - band);
        }
        if (reorder) {
            for (std::int32_t i = 1; i < crossing; ++i)
                insert_in_order(active, i, active[i]);
        }
    }
    if (extents != nullptr)
        trim_rows(*extents);
}

void add_to_region_fill(const VX_Point* a, const VX_Point* b, const VX_Point* c, void* user) {
    if (user == nullptr || a == nullptr || b == nullptr || c == nullptr)
        return;
    static_cast<Region_Fill*>(user)->add(*a, *b, *c);
}

} // namespace

Region_Fill::Region_Fill(const VX_Shared_Image& mask,
                         std::uint8_t value,
                         Fill_Extents* extents) noexcept
    : image_(nullptr), value_(value), wide_(false), extents_(extents) {
    if (!mask)
        return;
    const Edge_Width width = edge_width_for(*mask);
    if (width == Edge_Width::none)
        return;
    image_ = mask.get();
    wide_ = width == Edge_Width::wide;
}

void Region_Fill::add(const VX_Point& a, const VX_Point& b, const VX_Point& c) noexcept {
    if (image_ == nullptr)
        return;
    Corner top, mid, bottom;
    const std::int32_t w = image_->width, h = image_->height;
    if (!take_corner(a, w, h, top) || !take_corner(b, w, h, mid) || !take_corner(c, w, h, bottom))
        return;
    order_by_row(top, mid, bottom);
    if (bottom.y <= top.y)
        return;
    if (count_ == capacity)
        finish();
    held_[count_++] = {top.x, top.y, mid.x, mid.y, bottom.x, bottom.y};
}

void Region_Fill::finish() noexcept {
    if (count_ == 0)
        return;
    if (wide_)
        fill_turn<Wide_Edges>(*image_, value_, extents_, held_, count_);
    else
        fill_turn<Narrow_Edges>(*image_, value_, extents_, held_, count_);
    count_ = 0;
}

void fill_region(const VX_Contour_Set_Data& region,
                 const VX_Shared_Image& mask,
                 std::uint8_t value,
                 Fill_Extents* extents) {
    Region_Fill fill(mask, value, extents);
    region.triangulate(add_to_region_fill, &fill);
    fill.finish();
}
