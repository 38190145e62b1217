#pragma once

#include <algorithm>
#include <optional>

#include "host/contract/vx_actions.h"
#include "host/contract/vx_image.h"
#include "host/contract/vx_renderer.h"
#include "host/contract/vx_rendition.h"
#include "host/contract/vx_types.h"

#include "module/image_filter_renderer.h"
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

// The rest of this file is the path of every image call, top to bottom: the plan (defined here,
// where the writers that make one can inline it), then the delivery.

// Plans a forward to downstream: nothing when it lacks the host action of Pixels, so that no
// pixel is read for runs nobody takes.
template <class Pixels>
void forward_to(Image_Plan& plan,
                const VX_Renderer_Data* downstream,
                const VX_Rendition* rendition) noexcept {
    constexpr std::int32_t action = Pixels::host_action;
    if (downstream == nullptr || !vx_action_callable<action>(downstream->action_table[action]))
        return;
    plan.delivery = Image_Plan::Delivery::forward;
    plan.downstream = downstream;
    plan.rendition = rendition;
}

inline Clip_Rect intersection(const Clip_Rect& a, const Clip_Rect& b) noexcept {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

template <Image_Filter_Renderer::Clip_Question clip_question, class Pixels>
Image_Plan Image_Filter_Renderer::plan_store(const VX_Image_Data* buffer,
                                             const VX_Rendition& rendition,
                                             const Image_Rect& image,
                                             std::optional<Hatch_Paint> hatch) {
    Image_Plan plan(image, hatch);
    // A buffer without rows or of the other kind would be misread (a byte taken for a
    // four-byte pixel, or the other way round) and is left alone.
    if (buffer == nullptr || buffer->rows == nullptr || buffer->format != Pixels::buffer_format)
        return plan;
    const Clip_Rect buffer_area{0, 0, std::max(buffer->width, 0), std::max(buffer->height, 0)};
    const Image_Clip clip = (this->*clip_question)(rendition.clip_region);
    Clip_Rect area = buffer_area;
    switch (clip.way) {
    case Image_Clip::Way::none:
        break;
    case Image_Clip::Way::rectangle:
        area = intersection(area, clip.rectangle);
        break;
    case Image_Clip::Way::mask:
        // Nothing gets through outside the mask's open rows.
        area = intersection(
                area, {0, clip.mask->open_rows.first, clip.mask->width, clip.mask->open_rows.stop});
        plan.mask = clip.mask;
        break;
    case Image_Clip::Way::hand_on:
        // Hand on: the part inside the buffer goes downstream with the phase it would have been
        // stored with, so that the downstream, clipping it, draws the picture the mask would.
        // Nothing outside the buffer is read or handed on, as nothing outside it is stored.
        forward_to<Pixels>(plan, downstream, &rendition);
        plan.cut_to(buffer_area);
        return plan;
    }
    plan.delivery = Image_Plan::Delivery::store;
    plan.buffer = buffer;
    plan.cut_to(area);
    return plan;
}

template <class Pixels>
Image_Plan Image_Filter_Renderer::plan_forward(const VX_Rendition& rendition,
                                               const Image_Rect& image,
                                               std::optional<Hatch_Paint> hatch) const {
    Image_Plan plan(image, hatch);
    forward_to<Pixels>(plan, downstream, &rendition);
    return plan;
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

template <Image_Filter_Renderer::Clip_Question clip_question, class Pixels>
inline void Image_Filter_Renderer::write_image(const VX_Rendition& rendition,
                                               const Image_Rect& image,
                                               const Pixels& pixels,
                                               std::optional<Hatch_Paint> hatch) {
    // The handle keeps the pixels alive for the call, whatever replaces color_buffer meanwhile.
    const VX_Shared_Image buffer = color_buffer;
    deliver(plan_store<clip_question, Pixels>(buffer.get(), rendition, image, hatch), pixels);
}

template <class Pixels>
inline void Image_Filter_Renderer::forward_image(const VX_Rendition& rendition,
                                                 const Image_Rect& image,
                                                 const Pixels& pixels,
                                                 std::optional<Hatch_Paint> hatch) const {
    deliver(plan_forward<Pixels>(rendition, image, hatch), pixels);
}
