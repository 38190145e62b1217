#pragma once

#include <cstdint>

#include "host/contract/vx_object.h"
#include "host/contract/vx_types.h"

// What VX_Contour_Set_Data::process does with the other set.
enum VX_Contour_Operation : std::int32_t {
    // The part of this region inside the other set's bounding rectangle.
    VX_Contour_Operation_Restrict = 0,
};

// Called once per triangle of a triangulation, with the three corners and the user pointer.
using VX_Triangle_Function = void (*)(const VX_Point* a,
                                      const VX_Point* b,
                                      const VX_Point* c,
                                      void* user);

// A region bounded by one or more closed contours. A point belongs to the region when a ray
// from it crosses the contours an odd number of times (the odd-even rule), so a contour inside
// another one is a hole, and self-intersecting contours alternate in and out.
class VX_API VX_Contour_Set_Data : public VX_Counted_Object {
public:
    // contour_count contours; contour i has point_counts[i] points, taken in turn from points.
    // Contours of fewer than 3 points bound nothing and are dropped.
    VX_Contour_Set_Data(std::int32_t contour_count,
                        const std::int32_t* point_counts,
                        const VX_Point* points);
    VX_Contour_Set_Data(const VX_Contour_Set_Data& other);
    ~VX_Contour_Set_Data() override;

    VX_Contour_Set_Data* clone() const override;

    std::int32_t contour_count() const noexcept;
    std::int32_t point_count(std::int32_t contour) const;
    const VX_Point* contour(std::int32_t contour) const;

    // VX_Contour_Operation_Restrict: a new set (count 0, for the caller to retain) holding the
    // part of this region inside the rectangle that bounds other, every point within that
    // rectangle; null when nothing of the region lies inside it. Throws (std::bad_alloc) when
    // the host runs out of memory, so null always means an empty restriction.
    const VX_Contour_Set_Data* process(VX_Contour_Operation operation,
                                       const VX_Contour_Set_Data* other) const;

    // Covers the region with triangles, calling function once per triangle before returning.
    // Throws when the host runs out of memory or function throws; the triangles delivered
    // until then are not the whole region.
    void triangulate(VX_Triangle_Function function, void* user) const;

private:
    VX_Array<std::int32_t> counts_;
    VX_Array<VX_Point> points_;
};

// Counted handle to a contour set.
class VX_Contour_Set : public VX_Handle<const VX_Contour_Set_Data> {
public:
    using VX_Handle<const VX_Contour_Set_Data>::VX_Handle;
    using VX_Handle<const VX_Contour_Set_Data>::operator=;
    VX_Contour_Set() = default;
    // A new set of one contour through count points; closed is the host's and the stand-in
    // always closes the contour. Null when the host cannot allocate.
    VX_API VX_Contour_Set(std::int32_t count, const VX_Point* points, bool closed);
};
