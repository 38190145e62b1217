#pragma once

#include <cstdint>

#include "host/contract/vx_api.h"

// What the stand-in host lets a test see and steer, beyond the contract.
namespace vx_standin {

struct Object_Counters {
    std::int64_t live;     // counted objects constructed and not yet destroyed
    std::int64_t retains;  // retains of a counted object so far
    std::int64_t releases; // releases of a counted object so far
};

VX_API Object_Counters object_counters();

// The allocation after the next `allocations` ones answers null, once; a negative count
// clears a pending failure.
VX_API void fail_allocation_after(std::int64_t allocations);

// Host allocations made so far through VX_Object::operator new.
VX_API std::int64_t allocation_count();

// Calls of VX_Renderer_Data::update_current_options so far, on any renderer.
VX_API std::int64_t update_current_options_calls();

// Calls of VX_Contour_Set_Data::process so far, on any set: building a clip mask makes one, as
// it restricts the clip region to the window.
VX_API std::int64_t contour_process_calls();
// Counts one call; VX_Contour_Set_Data::process makes it.
VX_API void note_contour_process();

} // namespace vx_standin
