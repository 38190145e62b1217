#include <GL/glu.h>
#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <new>

#include "host/contract/vx_contour.h"

#include "host/standin/host_calls.h"

VX_Contour_Set_Data::VX_Contour_Set_Data(std::int32_t contour_count,
                                         const std::int32_t* point_counts,
                                         const VX_Point* points) {
    std::int32_t taken = 0;
    for (std::int32_t i = 0; i < contour_count; ++i) {
        const std::int32_t n = point_counts[i];
        if (n >= 3) {
            counts_.push_back(n);
            points_.insert(points_.end(), points + taken, points + taken + n);
        }
        taken += n > 0 ? n : 0;
    }
}

VX_Contour_Set_Data::VX_Contour_Set_Data(const VX_Contour_Set_Data& other)
    : VX_Counted_Object(other), counts_(other.counts_), points_(other.points_) {}

VX_Contour_Set_Data::~VX_Contour_Set_Data() = default;

VX_Contour_Set_Data* VX_Contour_Set_Data::clone() const {
    return new VX_Contour_Set_Data(*this);
}

std::int32_t VX_Contour_Set_Data::contour_count() const noexcept {
    return static_cast<std::int32_t>(counts_.size());
}

std::int32_t VX_Contour_Set_Data::point_count(std::int32_t contour) const {
    return counts_.at(static_cast<std::size_t>(contour));
}

const VX_Point* VX_Contour_Set_Data::contour(std::int32_t contour) const {
    std::size_t first = 0;
    for (std::int32_t i = 0; i < contour; ++i)
        first += static_cast<std::size_t>(counts_.at(static_cast<std::size_t>(i)));
    return points_.data() + first;
}

namespace {

bool is_finite(const VX_Point& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool all_finite(const VX_Point* points, std::int32_t n) {
    return std::all_of(points, points + n, is_finite);
}

// One run of the GLU tessellator. With an edge-flag callback it hands out separate triangles
// only; the combine callback makes the vertices where contours cross, kept in a deque so that
// their addresses hold until the run ends. GLU is C: nothing may unwind through it, so a
// throwing triangle function is caught, no further triangle is delivered, and the exception is
// rethrown once the tessellator is gone.
struct Tessellation {
    VX_Triangle_Function function = nullptr;
    void* user = nullptr;
    const VX_Point* corners[3] = {};
    int held = 0;
    std::deque<VX_Point, VX_Allocator<VX_Point>> crossings;
    std::exception_ptr failure;

    static Tessellation& of(void* data) { return *static_cast<Tessellation*>(data); }

    static void GLAPIENTRY begin(GLenum, void* data) { of(data).held = 0; }
    static void GLAPIENTRY edge_flag(GLboolean, void*) {}
    static void GLAPIENTRY end(void* data) { of(data).held = 0; }
    static void GLAPIENTRY error(GLenum code, void* data) {
        // Short of memory GLU abandons the polygon: the triangles so far are not all of it.
        Tessellation& run = of(data);
        if (code == GLU_OUT_OF_MEMORY && !run.failure)
            run.failure = std::make_exception_ptr(std::bad_alloc());
    }

    static void GLAPIENTRY vertex(void* vertex_data, void* data) {
        Tessellation& run = of(data);
        if (run.failure)
            return;
        run.corners[run.held++] = static_cast<const VX_Point*>(vertex_data);
        if (run.held < 3)
            return;
        run.held = 0;
        try {
            run.function(run.corners[0], run.corners[1], run.corners[2], run.user);
        } catch (...) {
            run.failure = std::current_exception();
        }
    }

    static void GLAPIENTRY
    combine(GLdouble coords[3], void* neighbours[4], GLfloat weights[4], void** out, void* data) {
        Tessellation& run = of(data);
        *out = nullptr;
        float z = 0.0f;
        for (int i = 0; i < 4; ++i) {
            if (neighbours[i] != nullptr)
                z += weights[i] * static_cast<const VX_Point*>(neighbours[i])->z;
        }
        try {
            run.crossings.push_back(
                    {static_cast<float>(coords[0]), static_cast<float>(coords[1]), z});
            *out = &run.crossings.back();
        } catch (...) {
            // Without the vertex GLU stops with an error: fewer triangles, nothing worse.
            run.failure = std::current_exception();
        }
    }
};

template <class F>
_GLUfuncptr glu_callback(F* function) {
    return reinterpret_cast<_GLUfuncptr>(function);
}

// Triangulates the contours (counts[i] points each, taken in turn from points) under the
// odd-even rule. Contours holding a coordinate that is not finite are left out. Throws
// std::bad_alloc when memory runs out, so that a partial triangulation never passes for whole.
void tessellate(const VX_Array<std::int32_t>& counts,
                const VX_Array<VX_Point>& points,
                VX_Triangle_Function function,
                void* user) {
    if (function == nullptr || counts.empty())
        return;
    // Everything that can throw comes before the tessellator: from there on nothing may.
    Tessellation run;
    run.function = function;
    run.user = user;
    VX_Array<GLdouble> locations(points.size() * 3);
    GLUtesselator* tess = gluNewTess();
    if (tess == nullptr)
        throw std::bad_alloc();
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    gluTessNormal(tess, 0.0, 0.0, 1.0);
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, glu_callback(&Tessellation::begin));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, glu_callback(&Tessellation::vertex));
    gluTessCallback(tess, GLU_TESS_END_DATA, glu_callback(&Tessellation::end));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, glu_callback(&Tessellation::edge_flag));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, glu_callback(&Tessellation::combine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, glu_callback(&Tessellation::error));
    gluTessBeginPolygon(tess, &run);
    std::size_t first = 0;
    for (const std::int32_t n : counts) {
        const VX_Point* contour = points.data() + first;
        if (all_finite(contour, n)) {
            gluTessBeginContour(tess);
            for (std::int32_t i = 0; i < n; ++i) {
                GLdouble* location = locations.data() + (first + static_cast<std::size_t>(i)) * 3;
                location[0] = contour[i].x;
                location[1] = contour[i].y;
                location[2] = 0.0;
                gluTessVertex(tess, location, const_cast<VX_Point*>(contour + i));
            }
            gluTessEndContour(tess);
        }
        first += static_cast<std::size_t>(n);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    if (run.failure)
        std::rethrow_exception(run.failure);
}

struct Clip_Point {
    double x;
    double y;
    double z;
};

// Keeps the part of the closed contour in on the inner side of one edge line of the rectangle,
// into out. Against a convex window this keeps the winding number of every point inside it,
// which is what the odd-even rule reads, so holes and crossings inside survive the cut
// unchanged.
template <class Inside, class Cross>
void clip_against(const VX_Array<Clip_Point>& in,
                  VX_Array<Clip_Point>& out,
                  Inside inside,
                  Cross cross) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        const Clip_Point& from = in[i == 0 ? in.size() - 1 : i - 1];
        const Clip_Point& to = in[i];
        const bool from_in = inside(from);
        const bool to_in = inside(to);
        if (from_in != to_in)
            out.push_back(cross(from, to));
        if (to_in)
            out.push_back(to);
    }
}

struct Window {
    double left;
    double top;
    double right;
    double bottom;
};

Clip_Point at_x(const Clip_Point& a, const Clip_Point& b, double x) {
    const double t = (x - a.x) / (b.x - a.x);
    return {x, a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

Clip_Point at_y(const Clip_Point& a, const Clip_Point& b, double y) {
    const double t = (y - a.y) / (b.y - a.y);
    return {a.x + t * (b.x - a.x), y, a.z + t * (b.z - a.z)};
}

// The two buffers the cuts of a restriction pass a contour between, kept from one contour to
// the next so that a restriction allocates only while they grow.
struct Clip_Buffers {
    VX_Array<Clip_Point> contour;
    VX_Array<Clip_Point> cut;
};

// Appends the contour cut to the window to kept, as floats inside it, without repeated points,
// and answers how many points it appended: none when fewer than three remain or they all lie
// on one line, since it then bounds nothing.
std::size_t restrict_contour(const VX_Point* points,
                             std::int32_t n,
                             const Window& w,
                             Clip_Buffers& buffers,
                             VX_Array<VX_Point>& kept) {
    VX_Array<Clip_Point>& contour = buffers.contour;
    VX_Array<Clip_Point>& cut = buffers.cut;
    contour.clear();
    for (std::int32_t i = 0; i < n; ++i)
        contour.push_back({points[i].x, points[i].y, points[i].z});
    clip_against(
            contour, cut, [&](const Clip_Point& p) { return p.x >= w.left; },
            [&](const Clip_Point& a, const Clip_Point& b) { return at_x(a, b, w.left); });
    clip_against(
            cut, contour, [&](const Clip_Point& p) { return p.x <= w.right; },
            [&](const Clip_Point& a, const Clip_Point& b) { return at_x(a, b, w.right); });
    clip_against(
            contour, cut, [&](const Clip_Point& p) { return p.y >= w.top; },
            [&](const Clip_Point& a, const Clip_Point& b) { return at_y(a, b, w.top); });
    clip_against(
            cut, contour, [&](const Clip_Point& p) { return p.y <= w.bottom; },
            [&](const Clip_Point& a, const Clip_Point& b) { return at_y(a, b, w.bottom); });

    const std::size_t first = kept.size();
    for (const Clip_Point& p : contour) {
        // Rounding to float must not carry a cut point outside the window.
        const VX_Point q{static_cast<float>(std::clamp(p.x, w.left, w.right)),
                         static_cast<float>(std::clamp(p.y, w.top, w.bottom)),
                         static_cast<float>(p.z)};
        if (kept.size() == first || kept.back().x != q.x || kept.back().y != q.y)
            kept.push_back(q);
    }
    while (kept.size() > first + 1 && kept.back().x == kept[first].x &&
           kept.back().y == kept[first].y)
        kept.pop_back();
    const VX_Point* const c = kept.data() + first;
    const std::size_t count = kept.size() - first;
    bool flat = true;
    for (std::size_t i = 2; i < count && flat; ++i) {
        const double cross = (static_cast<double>(c[1].x) - c[0].x) * (c[i].y - c[0].y) -
                             (static_cast<double>(c[1].y) - c[0].y) * (c[i].x - c[0].x);
        flat = cross == 0.0;
    }
    if (count < 3 || flat) {
        kept.resize(first);
        return 0;
    }
    return count;
}

void count_covering_triangle(const VX_Point* a, const VX_Point* b, const VX_Point* c, void* user) {
    const double area = (static_cast<double>(b->x) - a->x) * (c->y - a->y) -
                        (static_cast<double>(b->y) - a->y) * (c->x - a->x);
    if (area != 0.0)
        ++*static_cast<std::int64_t*>(user);
}

} // namespace

// Restriction cuts every contour to the rectangle with Sutherland-Hodgman clipping. A cut
// contour runs along the rectangle's border where the original ran outside, so a region that
// only surrounds the rectangle, or only brushes its border, leaves contours of border points
// alone; those are triangulated to see whether they cover anything, and answer null when they
// do not. A set with a point strictly inside is answered without that test: only contours that
// cancel out (the same contour twice, say) can then cover nothing. Any other operation, and an
// other set without a finite point, answer null.
const VX_Contour_Set_Data* VX_Contour_Set_Data::process(VX_Contour_Operation operation,
                                                        const VX_Contour_Set_Data* other) const {
    vx_standin::enter_host_call(vx_standin::Host_Call::contour_process);
    if (operation != VX_Contour_Operation_Restrict || other == nullptr)
        return nullptr;
    bool any = false;
    Window w{};
    for (const VX_Point& p : other->points_) {
        if (!is_finite(p))
            continue;
        if (!any)
            w = {p.x, p.y, p.x, p.y};
        w = {std::min<double>(w.left, p.x), std::min<double>(w.top, p.y),
             std::max<double>(w.right, p.x), std::max<double>(w.bottom, p.y)};
        any = true;
    }
    if (!any)
        return nullptr;

    VX_Array<std::int32_t> counts;
    VX_Array<VX_Point> points;
    counts.reserve(counts_.size());
    // Room for every point and a few the cuts add; a contour that crosses the window's border
    // more often only grows the array.
    points.reserve(points_.size() + 4 * counts_.size());
    Clip_Buffers buffers;
    bool reaches_inside = false;
    std::size_t first = 0;
    for (const std::int32_t n : counts_) {
        const VX_Point* contour = points_.data() + first;
        first += static_cast<std::size_t>(n);
        if (!all_finite(contour, n))
            continue;
        const std::size_t kept_from = points.size();
        const std::size_t cut = restrict_contour(contour, n, w, buffers, points);
        if (cut == 0)
            continue;
        for (std::size_t i = kept_from; i < points.size(); ++i) {
            const VX_Point& p = points[i];
            reaches_inside = reaches_inside ||
                             (p.x > w.left && p.x < w.right && p.y > w.top && p.y < w.bottom);
        }
        counts.push_back(static_cast<std::int32_t>(cut));
    }
    if (counts.empty())
        return nullptr;
    if (!reaches_inside) {
        std::int64_t covering = 0;
        tessellate(counts, points, count_covering_triangle, &covering);
        if (covering == 0)
            return nullptr;
    }
    const VX_Contour_Set_Data* restricted = new VX_Contour_Set_Data(
            static_cast<std::int32_t>(counts.size()), counts.data(), points.data());
    // Null is the answer for "nothing inside": a result that cannot be had must not read so.
    if (restricted == nullptr)
        throw std::bad_alloc();
    return restricted;
}

void VX_Contour_Set_Data::triangulate(VX_Triangle_Function function, void* user) const {
    vx_standin::enter_host_call(vx_standin::Host_Call::triangulate);
    tessellate(counts_, points_, function, user);
}

VX_Contour_Set::VX_Contour_Set(std::int32_t count, const VX_Point* points, bool)
    : VX_Handle<const VX_Contour_Set_Data>(new VX_Contour_Set_Data(1, &count, points)) {}
