#pragma once

#include "host/contract/vx_renderer.h"
#include "host/contract/vx_rendition.h"
#include "host/contract/vx_types.h"

#include "pixels/buffer_store.h"
#include "pixels/image_plan.h"
#include "pixels/run_forwarding.h"

// Whether a handler was given everything an image call needs: a receiver, a rendition to
// choose the draw mode by, both corners and pixels to read. A call missing any draws nothing.
inline bool image_call_complete(const VX_Renderer_Data* receiver,
                                const VX_Rendition* rendition,
                                const VX_DCI_Point* start,
                                const VX_DCI_Point* end,
                                const void* pixels) noexcept {
    return receiver != nullptr && rendition != nullptr && start != nullptr && end != nullptr &&
           pixels != nullptr;
}

// Hands pixels to the one function of the delivery the plan chose.
template <class Pixels>
void deliver(const Image_Plan& plan, const Pixels& pixels) {
    switch (plan.delivery) {
    case Image_Plan::Delivery::nothing:
        return;
    case Image_Plan::Delivery::store:
        store_image(plan, pixels);
        return;
    case Image_Plan::Delivery::forward:
        forward_runs(plan, pixels);
        return;
    }
}
