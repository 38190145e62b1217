#include "host/standin/clip_coverage.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace vx_standin {

namespace {

struct Corner {
    std::int32_t x;
    std::int32_t y;
};

bool round_corner(const VX_Point& point, Corner& out) {
    // The default rounding mode rounds to nearest, ties to even; nothing here changes it.
    const float x = std::nearbyint(point.x);
    const float y = std::nearbyint(point.y);
    if (!(x >= -32768.0f && x <= 32768.0f && y >= -32768.0f && y <= 32768.0f))
        return false;
    out = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
    return true;
}

// One edge walked down the rows: x is the column at the current row in 16.16 with one half
// added, so that its integer part is the edge's rounded column. Steps wrap in unsigned
// arithmetic; with corners inside -32768..32767 they never need to.
struct Edge {
    std::int32_t x;
    std::int32_t step;

    Edge(std::int32_t x0, std::int32_t x1, std::int32_t dy)
        : x(static_cast<std::int32_t>(static_cast<std::uint32_t>(x0) * 65536u + 32768u)),
          step(static_cast<std::int32_t>(std::int64_t{x1 - x0} * 65536 / dy)) {}

    void advance() {
        x = static_cast<std::int32_t>(static_cast<std::uint32_t>(x) +
                                      static_cast<std::uint32_t>(step));
    }
    // Bits 16..31 taken as an unsigned 16-bit number, as the mask fill reads them.
    std::int32_t column() const {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) >> 16);
    }
};

void fill_span(std::uint8_t* cells,
               std::int32_t width,
               std::int32_t height,
               std::int32_t y,
               const Edge& left,
               const Edge& right) {
    if (y < 0 || y >= height)
        return;
    const std::int32_t from = std::max(left.column(), 0);
    const std::int32_t to = std::min(right.column(), width);
    if (to > from)
        std::fill(cells + std::int64_t{y} * width + from, cells + std::int64_t{y} * width + to,
                  std::uint8_t{1});
}

struct Fill_Target {
    std::uint8_t* cells;
    std::int32_t width;
    std::int32_t height;
};

void fill_delivered_triangle(const VX_Point* a, const VX_Point* b, const VX_Point* c, void* user) {
    const auto* target = static_cast<const Fill_Target*>(user);
    fill_coverage_triangle(target->cells, target->width, target->height, *a, *b, *c);
}

} // namespace

void fill_coverage_triangle(std::uint8_t* cells,
                            std::int32_t width,
                            std::int32_t height,
                            const VX_Point& a,
                            const VX_Point& b,
                            const VX_Point& c) {
    Corner slots[3];
    if (cells == nullptr || width <= 0 || height <= 0 || !round_corner(a, slots[0]) ||
        !round_corner(b, slots[1]) || !round_corner(c, slots[2]))
        return;
    // Stable order by y: corners on one row keep the order they came in.
    std::stable_sort(std::begin(slots), std::end(slots),
                     [](const Corner& p, const Corner& q) { return p.y < q.y; });
    const Corner top = slots[0];
    const Corner mid = slots[1];
    const Corner bottom = slots[2];
    const std::int32_t h = bottom.y - top.y;
    if (h <= 0)
        return;
    Edge longest(top.x, bottom.x, h);
    std::int32_t y = top.y;
    std::int32_t upper = mid.y - top.y;
    if (upper > 0) {
        Edge short_edge(top.x, mid.x, upper);
        const bool short_is_left = short_edge.step <= longest.step;
        // Row top.y would be empty: both edges start at one column.
        for (;;) {
            longest.advance();
            ++y;
            if (--upper == 0)
                break;
            short_edge.advance();
            if (short_is_left)
                fill_span(cells, width, height, y, short_edge, longest);
            else
                fill_span(cells, width, height, y, longest, short_edge);
        }
    }
    std::int32_t lower = bottom.y - mid.y;
    if (lower > 0) {
        Edge short_edge(mid.x, bottom.x, lower);
        const bool short_is_left =
                static_cast<std::uint32_t>(short_edge.x) < static_cast<std::uint32_t>(longest.x);
        for (;;) {
            if (short_is_left)
                fill_span(cells, width, height, y, short_edge, longest);
            else
                fill_span(cells, width, height, y, longest, short_edge);
            if (--lower == 0)
                break;
            longest.advance();
            short_edge.advance();
            ++y;
        }
    }
}

const Clip_Coverage::Entry*
Clip_Coverage::find(const VX_Contour_Set_Data& region, std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0)
        return nullptr;
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
        if (entry->region_id == region.id && entry->width == width && entry->height == height) {
            std::rotate(entries_.begin(), entry, entry + 1);
            return &entries_.front();
        }
    }
    ++builds_;
    try {
        Entry built{region.id,
                    width,
                    height,
                    VX_Array<std::uint8_t>(
                            static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0),
                    {},
                    {}};
        // The whole window, its last column and row included.
        const float right = static_cast<float>(width);
        const float top = static_cast<float>(height);
        const VX_Point corners[4] = {{0, 0, 0}, {right, 0, 0}, {right, top, 0}, {0, top, 0}};
        const VX_Contour_Set window(4, corners, true);
        if (!window)
            throw std::bad_alloc();
        // Nothing of the region inside the window (null) leaves every pixel uncovered.
        const VX_Contour_Set inside(region.process(VX_Contour_Operation_Restrict, window.get()));
        if (inside) {
            Fill_Target target{built.cells.data(), width, height};
            inside->triangulate(&fill_delivered_triangle, &target);
        }
        // The spans are read off the cells once, so that drawing never looks at a cell.
        built.row_starts.reserve(static_cast<std::size_t>(height) + 1);
        for (std::int32_t y = 0; y < height; ++y) {
            built.row_starts.push_back(static_cast<std::int32_t>(built.spans.size()));
            const std::uint8_t* row = built.cells.data() + std::int64_t{y} * width;
            for (std::int32_t x = 0; x < width;) {
                if (row[x] == 0) {
                    ++x;
                    continue;
                }
                const std::int32_t first = x;
                while (x < width && row[x] != 0)
                    ++x;
                built.spans.push_back({first, x});
            }
        }
        built.row_starts.push_back(static_cast<std::int32_t>(built.spans.size()));
        if (entries_.size() == kept_regions)
            entries_.pop_back();
        entries_.insert(entries_.begin(), std::move(built));
    } catch (...) {
        // Only a finished coverage is kept, so the next request for the region builds again;
        // until then nothing of it is drawn.
        return nullptr;
    }
    return &entries_.front();
}

const std::uint8_t*
Clip_Coverage::cells(const VX_Contour_Set_Data& region, std::int32_t width, std::int32_t height) {
    const Entry* entry = find(region, width, height);
    return entry != nullptr ? entry->cells.data() : nullptr;
}

bool Clip_Coverage::row_spans(const VX_Contour_Set_Data& region,
                              std::int32_t width,
                              std::int32_t height,
                              Row_Spans& out) {
    const Entry* entry = find(region, width, height);
    if (entry == nullptr)
        return false;
    out = {entry->spans.data(), entry->row_starts.data()};
    return true;
}

} // namespace vx_standin
