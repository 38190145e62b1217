#include "clip_cost.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "failure.h"

namespace {

struct Segment {
    double x0, y0, x1, y1;
};

// Edges close together are sorted into cells of a grid and only those sharing a cell are
// compared. These bound the grid and the comparisons, so that no region makes the counting
// itself slow or large; a region that reaches them is refused as one whose cost cannot be told.
constexpr std::size_t max_cell_entries = std::size_t{1} << 23;
constexpr std::int64_t max_pair_tests = 50'000'000;
constexpr std::int32_t max_grid_side = 4096;

std::vector<Segment> edges_of(const std::vector<Contour>& clip) {
    std::vector<Segment> edges;
    for (const Contour& contour : clip)
        for (std::size_t i = 0; i < contour.size(); ++i) {
            const VX_Point& from = contour[i];
            const VX_Point& to = contour[(i + 1) % contour.size()];
            edges.push_back({from.x, from.y, to.x, to.y});
        }
    return edges;
}

// The most edges that one line x = constant (across_x) or y = constant meets; an edge meets
// the lines through its ends too.
std::int64_t widest_line(const std::vector<Segment>& edges, bool across_x) {
    std::vector<std::pair<double, int>> events;
    events.reserve(2 * edges.size());
    for (const Segment& s : edges) {
        const double a = across_x ? s.x0 : s.y0;
        const double b = across_x ? s.x1 : s.y1;
        events.push_back({std::min(a, b), -1});
        events.push_back({std::max(a, b), +1});
    }
    // At one coordinate the edges that start there come before those that end there.
    std::sort(events.begin(), events.end());
    std::int64_t met = 0;
    std::int64_t widest = 0;
    for (const auto& [at, change] : events) {
        met -= change;
        widest = std::max(widest, met);
    }
    return widest;
}

double cross(double ax, double ay, double bx, double by) {
    return ax * by - ay * bx;
}

int side(const Segment& s, double x, double y) {
    const double c = cross(s.x1 - s.x0, s.y1 - s.y0, x - s.x0, y - s.y0);
    return (c > 0) - (c < 0);
}

// Crossing in one point inside both: edges that only touch, or overlap along a line, are not
// counted.
bool cross_properly(const Segment& a, const Segment& b) {
    return side(a, b.x0, b.y0) * side(a, b.x1, b.y1) < 0 &&
           side(b, a.x0, a.y0) * side(b, a.x1, a.y1) < 0;
}

struct Grid {
    double left, top, cell_width, cell_height;
    std::int32_t columns, rows;

    std::int32_t column(double x) const {
        return static_cast<std::int32_t>(
                std::clamp(std::floor((x - left) / cell_width), 0.0, columns - 1.0));
    }
    std::int32_t row(double y) const {
        return static_cast<std::int32_t>(
                std::clamp(std::floor((y - top) / cell_height), 0.0, rows - 1.0));
    }
    std::size_t cell(std::int32_t c, std::int32_t r) const {
        return static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) +
               static_cast<std::size_t>(c);
    }
};

// About two cells an edge over the edges' bounding box, as near square as the box allows.
Grid grid_for(const std::vector<Segment>& edges) {
    double left = edges.front().x0, right = left, top = edges.front().y0, bottom = top;
    for (const Segment& s : edges) {
        left = std::min({left, s.x0, s.x1});
        right = std::max({right, s.x0, s.x1});
        top = std::min({top, s.y0, s.y1});
        bottom = std::max({bottom, s.y0, s.y1});
    }
    const double width = std::max(right - left, 1e-3);
    const double height = std::max(bottom - top, 1e-3);
    const double cells = 2.0 * static_cast<double>(edges.size());
    const auto side_of = [](double count) {
        return static_cast<std::int32_t>(std::clamp(std::ceil(count), 1.0, 1.0 * max_grid_side));
    };
    const std::int32_t columns = side_of(std::sqrt(cells * width / height));
    const std::int32_t rows = side_of(cells / columns);
    return {left, top, width / columns, height / rows, columns, rows};
}

// Calls visit(cell) for every cell the edge passes through, a column at a time. Cells it only
// nearly reaches are visited too: the crossing point of two edges, rounded, must fall in a
// cell that both of them visit.
template <class Visit>
void for_each_cell(const Grid& grid, const Segment& s, Visit visit) {
    const double x_from = std::min(s.x0, s.x1);
    const double x_to = std::max(s.x0, s.x1);
    const double x_margin = grid.cell_width * 1e-6;
    const double y_margin = grid.cell_height * 1e-6;
    const std::int32_t last = grid.column(x_to + x_margin);
    for (std::int32_t c = grid.column(x_from - x_margin); c <= last; ++c) {
        double y_from = std::min(s.y0, s.y1);
        double y_to = std::max(s.y0, s.y1);
        if (s.x0 != s.x1) {
            const double lo = std::clamp(grid.left + c * grid.cell_width, x_from, x_to);
            const double hi = std::clamp(grid.left + (c + 1) * grid.cell_width, x_from, x_to);
            const double slope = (s.y1 - s.y0) / (s.x1 - s.x0);
            y_from = s.y0 + (lo - s.x0) * slope;
            y_to = s.y0 + (hi - s.x0) * slope;
            if (y_from > y_to)
                std::swap(y_from, y_to);
        }
        const std::int32_t bottom = grid.row(y_to + y_margin);
        for (std::int32_t r = grid.row(y_from - y_margin); r <= bottom; ++r)
            visit(grid.cell(c, r));
    }
}

// Counts crossings into cost until they pass cost.crossing_budget or a counting limit is met.
void count_crossings(const std::vector<Segment>& edges, Clip_Cost& cost) {
    const Grid grid = grid_for(edges);
    const std::size_t cell_count = grid.cell(0, grid.rows);
    // Each cell's edges, one cell after another: counted first, then placed.
    std::vector<std::uint32_t> starts(cell_count + 1, 0);
    std::size_t entries = 0;
    for (const Segment& s : edges) {
        for_each_cell(grid, s, [&](std::size_t cell) {
            ++starts[cell + 1];
            ++entries;
        });
        if (entries > max_cell_entries)
            return;
    }
    for (std::size_t cell = 0; cell < cell_count; ++cell)
        starts[cell + 1] += starts[cell];
    std::vector<std::uint32_t> members(entries);
    std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
    for (std::uint32_t e = 0; e < edges.size(); ++e)
        for_each_cell(grid, edges[e], [&](std::size_t cell) { members[next[cell]++] = e; });

    std::int64_t tests = 0;
    for (std::size_t cell = 0; cell < cell_count; ++cell) {
        for (std::uint32_t i = starts[cell]; i < starts[cell + 1]; ++i) {
            const Segment& a = edges[members[i]];
            for (std::uint32_t j = i + 1; j < starts[cell + 1]; ++j) {
                const Segment& b = edges[members[j]];
                if (!cross_properly(a, b))
                    continue;
                // A pair shares every cell around its crossing: it counts in the cell that
                // holds the crossing point only.
                const double t = cross(b.x0 - a.x0, b.y0 - a.y0, b.x1 - b.x0, b.y1 - b.y0) /
                                 cross(a.x1 - a.x0, a.y1 - a.y0, b.x1 - b.x0, b.y1 - b.y0);
                const double x = a.x0 + t * (a.x1 - a.x0);
                const double y = a.y0 + t * (a.y1 - a.y0);
                if (grid.cell(grid.column(x), grid.row(y)) == cell &&
                    ++cost.crossings > cost.crossing_budget)
                    return;
            }
            tests += starts[cell + 1] - i - 1;
            if (tests > max_pair_tests)
                return;
        }
    }
    cost.counted_all = true;
}

std::string count(std::int64_t n) {
    return std::to_string(n);
}

} // namespace

Clip_Cost estimate_clip_cost(const std::vector<Contour>& clip) {
    Clip_Cost cost;
    const std::vector<Segment> edges = edges_of(clip);
    cost.corners = static_cast<std::int64_t>(edges.size());
    if (edges.empty()) {
        cost.counted_all = true;
        return cost;
    }
    cost.widest_line = std::max(widest_line(edges, true), widest_line(edges, false));
    const std::int64_t left =
            max_clip_work / cost.corners - work_per_line_edge_and_corner * cost.widest_line;
    // Past the line measure alone no crossing can be afforded: nothing to count.
    if (left < 0)
        return cost;
    cost.crossing_budget = left / work_per_crossing_and_corner;
    count_crossings(edges, cost);
    return cost;
}

void check_clip_cost(const std::vector<Contour>& clip) {
    if (clip.empty())
        return;
    const Clip_Cost cost = estimate_clip_cost(clip);
    const std::string why = " allow before the host's tessellation could take over a second";
    const std::int64_t widest = max_clip_work / cost.corners / work_per_line_edge_and_corner;
    if (cost.widest_line > widest)
        throw Input_Error("--clip: a line across the region meets " + count(cost.widest_line) +
                          " of its edges, more than the " + count(widest) + " its " +
                          count(cost.corners) + " corners" + why);
    if (cost.crossings > cost.crossing_budget)
        throw Input_Error("--clip: the region's edges cross each other more than " +
                          count(cost.crossing_budget) + " times, the most its " +
                          count(cost.corners) + " corners" + why);
    if (!cost.counted_all)
        throw Input_Error("--clip: the region has too many edges close together (" +
                          count(cost.corners) +
                          " corners) to tell what tessellating it would cost");
}
