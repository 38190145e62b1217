#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/contract/vl_standard.h"

#include "host/standin/palette_match.h"

// The stand-in host's standard decompositions. Every routine ends in actions 97 and 101 of
// the receiver it is given (never of its downstream), so a renderer that installs them on its
// own actions filters whatever they produce. Absent arguments, empty rectangles and points
// that do not land on a device pixel draw nothing.
//
// Placement of a VX_Shared_Image by actions 88 to 91: the point is the image's top-left pixel.
// Device y grows upward, so the image covers columns p.x .. p.x + width - 1 and rows p.y down
// to p.y - (height - 1), and image row 0 (rows[0]) is its top row.
//
// The 2D transform of the stand-in is the identity: 2D points are device coordinates, and 2D
// and DC points are rounded to the nearest device pixel, ties to even.

namespace {

// Longest run handed on in one call; longer ones are split, so no routine allocates.
constexpr std::int32_t chunk_pixels = 1024;

// Triangle corners must lie within this many pixels of the origin, so that the doubled
// coordinates and the edge products of the rasteriser stay far inside 64 bits and a triangle
// never spans more rows or columns than a window can have.
constexpr std::int32_t triangle_coordinate_limit = 32767;

bool fits_int32(std::int64_t value) {
    return value >= INT32_MIN && value <= INT32_MAX;
}

// False (and nothing drawn) for NaN, infinities and values beyond 32-bit device coordinates.
bool device_coordinate(float value, std::int32_t& out) {
    if (!std::isfinite(value))
        return false;
    const double rounded = std::nearbyint(static_cast<double>(value));
    if (rounded < INT32_MIN || rounded > INT32_MAX)
        return false;
    out = static_cast<std::int32_t>(rounded);
    return true;
}

bool device_point(const VX_Point& point, VX_DCI_Point& out) {
    out.z = point.z;
    return device_coordinate(point.x, out.x) && device_coordinate(point.y, out.y);
}

void send_rows(VX_Renderer_Data& receiver,
               const VX_Rendition* rendition,
               VX_Image_Format format,
               const VX_DCI_Point& start,
               const VX_DCI_Point& end,
               std::int32_t row_bytes,
               const std::uint8_t* pixels) {
    if (format == VX_Image_Format_RGB32)
        vx_call_action<VX_Actions::Draw_DCI_RGB32_Image>(
                receiver, rendition, &start, &end, row_bytes,
                reinterpret_cast<const VX_RGB32*>(pixels), VX_Run_Channel_Count, &VX_Run_Packing);
    else
        vx_call_action<VX_Actions::Draw_DCI_Index8_Image>(receiver, rendition, &start, &end,
                                                          row_bytes, pixels);
}

// Whether row k of the image lies k x row_bytes after row 0 for every k, so that a single
// call with rows[0] describes it. Compared as addresses: the rows may come from anywhere.
bool rows_contiguous(const VX_Image_Data& image) {
    const auto base = reinterpret_cast<std::uintptr_t>(image.rows[0]);
    for (std::int32_t k = 1; k < image.height; ++k) {
        const std::uintptr_t expected =
                base + static_cast<std::uintptr_t>(static_cast<std::intptr_t>(k) *
                                                   static_cast<std::intptr_t>(image.row_bytes));
        if (reinterpret_cast<std::uintptr_t>(image.rows[k]) != expected)
            return false;
    }
    return true;
}

void place_image(VX_Renderer_Data* receiver,
                 const VX_Rendition* rendition,
                 const VX_DCI_Point& top_left,
                 const VX_Shared_Image* image) {
    if (receiver == nullptr || image == nullptr || !*image)
        return;
    const VX_Image_Data& data = **image;
    // Mask images carry no colour, so there is nothing to draw from them.
    if (data.format != VX_Image_Format_RGB32 && data.format != VX_Image_Format_Index8)
        return;
    if (data.rows == nullptr || data.width <= 0 || data.height <= 0)
        return;
    const std::int64_t right = std::int64_t{top_left.x} + data.width - 1;
    const std::int64_t bottom = std::int64_t{top_left.y} - (data.height - 1);
    if (!fits_int32(right) || !fits_int32(bottom))
        return;
    const VX_DCI_Point start{top_left.x, top_left.y, top_left.z};
    if (rows_contiguous(data)) {
        const VX_DCI_Point end{static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom),
                               top_left.z};
        send_rows(*receiver, rendition, data.format, start, end, data.row_bytes, data.rows[0]);
        return;
    }
    for (std::int32_t k = 0; k < data.height; ++k) {
        const VX_DCI_Point row_start{top_left.x, top_left.y - k, top_left.z};
        const VX_DCI_Point row_end{static_cast<std::int32_t>(right), top_left.y - k, top_left.z};
        send_rows(*receiver, rendition, data.format, row_start, row_end, data.row_bytes,
                  data.rows[k]);
    }
}

// ---- Textured polytriangles --------------------------------------------------------------

struct Textured_Vertex {
    std::int64_t x;
    std::int64_t y;
    double u;
    double v;
};

bool triangle_corner(const VX_DCI_Point& point, std::int64_t& x, std::int64_t& y) {
    if (point.x < -triangle_coordinate_limit || point.x > triangle_coordinate_limit ||
        point.y < -triangle_coordinate_limit || point.y > triangle_coordinate_limit)
        return false;
    x = point.x;
    y = point.y;
    return true;
}

bool triangle_corner(const VX_Point& point, std::int64_t& x, std::int64_t& y) {
    VX_DCI_Point device{};
    return device_point(point, device) && triangle_corner(device, x, y);
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0)))
        --q;
    return q;
}

std::int64_t ceil_div(std::int64_t a, std::int64_t b) {
    return -floor_div(-a, b);
}

// Nearest texel of coordinate t in 0..1 over n texels; outside values (and NaN) clamp.
std::int32_t texel(double t, std::int32_t n) {
    if (!(t > 0.0))
        return 0;
    if (t >= 1.0)
        return n - 1;
    return std::min(static_cast<std::int32_t>(t * n), n - 1);
}

// One edge a -> b of a counter-clockwise triangle, worked in doubled coordinates so that the
// pixel centres (x + 1/2, y + 1/2) are integers: e(P) = (b - a) x (P - a) is positive inside.
struct Edge {
    std::int64_t ax, ay, dx, dy;
    // A centre exactly on the edge belongs to the triangle on one side only: the rule flips
    // with the edge's direction, and neighbours run a shared edge in opposite directions, so
    // triangles that share an edge meet without gap or overlap.
    bool includes_boundary;

    Edge(const Textured_Vertex& a, const Textured_Vertex& b)
        : ax(2 * a.x), ay(2 * a.y), dx(2 * (b.x - a.x)), dy(2 * (b.y - a.y)),
          includes_boundary(dy < 0 || (dy == 0 && dx > 0)) {}

    std::int64_t at(std::int64_t px, std::int64_t py) const {
        return dx * (py - ay) - dy * (px - ax);
    }

    // Narrows [lo, hi] to the columns x of row centre py whose centre lies on the inner side.
    void clip_columns(std::int64_t py, std::int64_t& lo, std::int64_t& hi) const {
        // e(2x + 1, py) = c + m x must reach t.
        const std::int64_t m = -2 * dy;
        const std::int64_t c = dx * (py - ay) - dy * (1 - ax);
        const std::int64_t t = includes_boundary ? 0 : 1;
        if (m > 0)
            lo = std::max(lo, ceil_div(t - c, m));
        else if (m < 0)
            hi = std::min(hi, floor_div(t - c, m));
        else if (c < t)
            hi = lo - 1;
    }
};

// Pixel (x, y) is drawn when its centre (x + 1/2, y + 1/2) lies inside the triangle of the
// rounded corners; each covered row goes out as one-row 32-bit images of at most chunk_pixels.
// Texture coordinates are interpolated linearly (no perspective) and sampled at the nearest
// texel, v = 0 being the texture's rows[0].
void fill_textured_triangle(VX_Renderer_Data& receiver,
                            const VX_Rendition* rendition,
                            const VX_Image_Data& texture,
                            Textured_Vertex v0,
                            Textured_Vertex v1,
                            Textured_Vertex v2) {
    Edge e01(v0, v1);
    std::int64_t area = e01.at(2 * v2.x, 2 * v2.y);
    if (area == 0)
        return;
    if (area < 0) {
        std::swap(v1, v2);
        area = -area;
    }
    const Edge edges[3] = {Edge(v1, v2), Edge(v2, v0), Edge(v0, v1)}; // opposite v0, v1, v2
    const std::int64_t top = std::min({v0.y, v1.y, v2.y});
    const std::int64_t bottom = std::max({v0.y, v1.y, v2.y});
    const std::int64_t left = std::min({v0.x, v1.x, v2.x});
    const std::int64_t right = std::max({v0.x, v1.x, v2.x});
    const double inverse_area = 1.0 / static_cast<double>(area);
    VX_RGB32 run[chunk_pixels];
    for (std::int64_t y = top; y < bottom; ++y) {
        const std::int64_t py = 2 * y + 1;
        std::int64_t lo = left;
        std::int64_t hi = right - 1;
        for (const Edge& edge : edges)
            edge.clip_columns(py, lo, hi);
        std::int32_t count = 0;
        std::int64_t run_start = lo;
        for (std::int64_t x = lo; x <= hi; ++x) {
            const std::int64_t px = 2 * x + 1;
            const double w0 = static_cast<double>(edges[0].at(px, py)) * inverse_area;
            const double w1 = static_cast<double>(edges[1].at(px, py)) * inverse_area;
            const double w2 = 1.0 - w0 - w1;
            const double u = w0 * v0.u + w1 * v1.u + w2 * v2.u;
            const double v = w0 * v0.v + w1 * v1.v + w2 * v2.v;
            const std::uint8_t* texel_row = texture.rows[texel(v, texture.height)];
            std::memcpy(&run[count], texel_row + 4 * texel(u, texture.width), sizeof(VX_RGB32));
            ++count;
            if (count == chunk_pixels || x == hi) {
                const VX_DCI_Point start{static_cast<std::int32_t>(run_start),
                                         static_cast<std::int32_t>(y), 0.0f};
                const VX_DCI_Point end{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                       0.0f};
                vx_call_action<VX_Actions::Draw_DCI_RGB32_Image>(
                        receiver, rendition, &start, &end,
                        count * static_cast<std::int32_t>(sizeof(VX_RGB32)), run,
                        VX_Run_Channel_Count, &VX_Run_Packing);
                count = 0;
                run_start = x + 1;
            }
        }
    }
}

// Every three consecutive points make a triangle; points beyond the last whole triangle are
// ignored. Vertex colours, flags, alphas and normals play no part: the stand-in draws the
// texture alone. Without a 32-bit texture, points or texture coordinates nothing is drawn, and
// a triangle with a corner that does not round to a device pixel is left out.
template <class Point>
void draw_textured_polytriangle(VX_Renderer_Data* receiver,
                                const VX_Rendition* rendition,
                                std::int32_t vertex_count,
                                const Point* points,
                                const VX_Parameter* texture_coordinates) {
    if (receiver == nullptr || rendition == nullptr || points == nullptr ||
        texture_coordinates == nullptr || vertex_count < 3)
        return;
    const VX_Image_Data* texture = rendition->texture.get();
    if (texture == nullptr || texture->format != VX_Image_Format_RGB32 ||
        texture->rows == nullptr || texture->width <= 0 || texture->height <= 0)
        return;
    for (std::int32_t first = 0; first + 3 <= vertex_count; first += 3) {
        Textured_Vertex corners[3];
        bool placed = true;
        for (std::int32_t i = 0; i < 3; ++i) {
            placed = placed && triangle_corner(points[first + i], corners[i].x, corners[i].y);
            corners[i].u = texture_coordinates[first + i].u;
            corners[i].v = texture_coordinates[first + i].v;
        }
        if (placed)
            fill_textured_triangle(*receiver, rendition, *texture, corners[0], corners[1],
                                   corners[2]);
    }
}

} // namespace

void VL_Standard_Draw_2D_Textured_Polytriangle(VX_Renderer_Data* receiver,
                                               const VX_Rendition* rendition,
                                               std::int32_t vertex_count,
                                               const VX_Point* points,
                                               const VX_RGB32*,
                                               const VX_Parameter* texture_coordinates,
                                               std::int32_t,
                                               const float*,
                                               const VX_Vector*) {
    draw_textured_polytriangle(receiver, rendition, vertex_count, points, texture_coordinates);
}

void VL_Standard_Draw_DC_Textured_Polytriangle(VX_Renderer_Data* receiver,
                                               const VX_Rendition* rendition,
                                               std::int32_t vertex_count,
                                               const VX_Point* points,
                                               const VX_RGB32*,
                                               const VX_Parameter* texture_coordinates,
                                               std::int32_t,
                                               const float*,
                                               const VX_Vector*) {
    draw_textured_polytriangle(receiver, rendition, vertex_count, points, texture_coordinates);
}

void VL_Standard_Draw_2DI_Textured_Polytriangle(VX_Renderer_Data* receiver,
                                                const VX_Rendition* rendition,
                                                std::int32_t vertex_count,
                                                const VX_DCI_Point* points,
                                                const VX_RGB32*,
                                                const VX_Parameter* texture_coordinates,
                                                std::int32_t,
                                                const float*,
                                                const VX_Vector*) {
    draw_textured_polytriangle(receiver, rendition, vertex_count, points, texture_coordinates);
}

void VL_Standard_Draw_DCI_Textured_Polytriangle(VX_Renderer_Data* receiver,
                                                const VX_Rendition* rendition,
                                                std::int32_t vertex_count,
                                                const VX_DCI_Point* points,
                                                const VX_RGB32*,
                                                const VX_Parameter* texture_coordinates,
                                                std::int32_t,
                                                const float*,
                                                const VX_Vector*) {
    draw_textured_polytriangle(receiver, rendition, vertex_count, points, texture_coordinates);
}

void VL_Standard_Draw_2D_Image(VX_Renderer_Data* receiver,
                               const VX_Rendition* rendition,
                               const VX_Point* position,
                               const VX_Shared_Image* image) {
    VX_DCI_Point at{};
    if (position != nullptr && device_point(*position, at))
        place_image(receiver, rendition, at, image);
}

void VL_Standard_Draw_DC_Image(VX_Renderer_Data* receiver,
                               const VX_Rendition* rendition,
                               const VX_Point* position,
                               const VX_Shared_Image* image) {
    VX_DCI_Point at{};
    if (position != nullptr && device_point(*position, at))
        place_image(receiver, rendition, at, image);
}

void VL_Standard_Draw_2DI_Image(VX_Renderer_Data* receiver,
                                const VX_Rendition* rendition,
                                const VX_DCI_Point* position,
                                const VX_Shared_Image* image) {
    if (position != nullptr)
        place_image(receiver, rendition, *position, image);
}

void VL_Standard_Draw_DCI_Image(VX_Renderer_Data* receiver,
                                const VX_Rendition* rendition,
                                const VX_DCI_Point* position,
                                const VX_Shared_Image* image) {
    if (position != nullptr)
        place_image(receiver, rendition, *position, image);
}

void VL_Standard_Draw_DC_RGB32_Image(VX_Renderer_Data* receiver,
                                     const VX_Rendition* rendition,
                                     const VX_Point* start,
                                     const VX_Point* end,
                                     std::int32_t row_bytes,
                                     const VX_RGB32* pixels,
                                     std::int32_t channel_count,
                                     const VX_Packing* packing) {
    VX_DCI_Point device_start{};
    VX_DCI_Point device_end{};
    if (receiver == nullptr || start == nullptr || end == nullptr ||
        !device_point(*start, device_start) || !device_point(*end, device_end))
        return;
    vx_call_action<VX_Actions::Draw_DCI_RGB32_Image>(*receiver, rendition, &device_start,
                                                     &device_end, row_bytes, pixels, channel_count,
                                                     packing);
}

void VL_Standard_Draw_DC_Index8_Image(VX_Renderer_Data* receiver,
                                      const VX_Rendition* rendition,
                                      const VX_Point* start,
                                      const VX_Point* end,
                                      std::int32_t row_bytes,
                                      const std::uint8_t* pixels) {
    VX_DCI_Point device_start{};
    VX_DCI_Point device_end{};
    if (receiver == nullptr || start == nullptr || end == nullptr ||
        !device_point(*start, device_start) || !device_point(*end, device_end))
        return;
    vx_call_action<VX_Actions::Draw_DCI_Index8_Image>(*receiver, rendition, &device_start,
                                                      &device_end, row_bytes, pixels);
}

// The 32-bit image as a mapped-colour device draws it: every pixel with alpha other than 0
// becomes the nearest index of the owner's "Palette", and each row's opaque runs go on as
// one-row images through action 101, since an indexed image has no other way to leave a
// pixel out. In true colour a 32-bit image is already what the device draws and there is
// nothing lower to decompose it into, so nothing is drawn; handing it to action 97 of the
// receiver instead would come straight back here wherever this routine is installed on 97.
// Without an owner palette nothing is drawn either.
void VL_Standard_Draw_DCI_RGB32_Image(VX_Renderer_Data* receiver,
                                      const VX_Rendition* rendition,
                                      const VX_DCI_Point* start,
                                      const VX_DCI_Point* end,
                                      std::int32_t row_bytes,
                                      const VX_RGB32* pixels,
                                      std::int32_t,
                                      const VX_Packing*) {
    if (receiver == nullptr || start == nullptr || end == nullptr || pixels == nullptr)
        return;
    if (end->x < start->x || end->y > start->y)
        return;
    const VX_Renderer_Options* options = receiver->active_renderer_options();
    if (options == nullptr || options->color_system() != VX_Mapped_Color)
        return;
    const VX_Palette_Data* palette = vx_standin::owner_palette(receiver->owner);
    if (palette == nullptr)
        return;
    vx_standin::Palette_Matcher matcher(*palette);
    const std::int64_t width = std::int64_t{end->x} - start->x + 1;
    std::uint8_t run[chunk_pixels];
    const auto* base = reinterpret_cast<const std::uint8_t*>(pixels);
    for (std::int64_t y = start->y; y >= end->y; --y) {
        const std::int64_t k = start->y - y;
        const auto* row = reinterpret_cast<const VX_RGB32*>(
                base + static_cast<std::ptrdiff_t>(k * row_bytes));
        std::int64_t i = 0;
        while (i < width) {
            while (i < width && row[i].alpha == 0)
                ++i;
            const std::int64_t first = i;
            while (i < width && row[i].alpha != 0 && i - first < chunk_pixels)
                ++i;
            const auto count = static_cast<std::int32_t>(i - first);
            if (count == 0)
                continue;
            matcher.map(row + first, run, static_cast<std::size_t>(count));
            const VX_DCI_Point run_start{static_cast<std::int32_t>(start->x + i - count),
                                         static_cast<std::int32_t>(y), start->z};
            const VX_DCI_Point run_end{static_cast<std::int32_t>(start->x + i - 1),
                                       static_cast<std::int32_t>(y), start->z};
            vx_call_action<VX_Actions::Draw_DCI_Index8_Image>(*receiver, rendition, &run_start,
                                                              &run_end, count, run);
        }
    }
}
