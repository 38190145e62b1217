#include "host/contract/vx_contour.h"

// Placeholder until the contour operations land.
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

const VX_Contour_Set_Data* VX_Contour_Set_Data::process(VX_Contour_Operation,
                                                        const VX_Contour_Set_Data*) const {
    return nullptr;
}

void VX_Contour_Set_Data::triangulate(VX_Triangle_Function, void*) const {}

VX_Contour_Set::VX_Contour_Set(std::int32_t count, const VX_Point* points, bool)
    : VX_Handle<const VX_Contour_Set_Data>(new VX_Contour_Set_Data(1, &count, points)) {}
