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

template <class Pixel>
inline constexpr VX_Image_Format buffer_format = VX_Image_Format_Index8;
template <>
inline constexpr VX_Image_Format buffer_format<VX_RGB32> = VX_Image_Format_RGB32;

template <class Pixel>
inline constexpr std::int32_t forward_action = VX_Actions::Draw_DCI_Index8_Image;
template <>
inline constexpr std::int32_t forward_action<VX_RGB32> = VX_Actions::Draw_DCI_RGB32_Image;

// Plans a forward to downstream: nothing when it lacks the action of Pixel, so that no pixel
// is read for runs nobody takes.
template <class Pixel>
void forward_to(Image_Plan& plan,
                const VX_Renderer_Data* downstream,
                const VX_Rendition* rendition) noexcept {
    if (downstream == nullptr ||
        !vx_action_callable<forward_action<Pixel>>(downstream->action_table[forward_action<Pixel>]))
        return;
    plan.delivery = Image_Plan::Delivery::forward;
    plan.downstream = downstream;
    plan.rendition = rendition;
}

inline Clip_Rect intersection(const Clip_Rect& a, const Clip_Rect& b) noexcept {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

template <class Pixel>
Image_Plan Image_Filter_Renderer::plan_store(const VX_Image_Data* buffer,
                                             const VX_Rendition* rendition,
                                             const Image_Rect& image,
                                             const Pixel* pixels,
                                             std::optional<Hatch_Paint> hatch,
                                             Rectangle_Clip rectangles) {
    Image_Plan plan(image, hatch);
    // A buffer without rows or of the other kind would be misread (a byte taken for a
    // four-byte pixel, or the other way round) and is left alone.
    if (buffer == nullptr || buffer->rows == nullptr || buffer->format != buffer_format<Pixel> ||
        pixels == nullptr)
        return plan;
    const Clip_Rect buffer_area{0, 0, std::max(buffer->width, 0), std::max(buffer->height, 0)};
    const Image_Clip clip = rendition != nullptr
                                    ? clip_for_image(rendition->clip_region, rectangles)
                                    : Image_Clip{};
    Clip_Rect area = buffer_area;
    switch (clip.way) {
    case Image_Clip::Way::none:
        break;
    case Image_Clip::Way::rectangle:
        area = intersection(area, clip.rectangle);
        break;
    case Image_Clip::Way::mask:
        area = intersection(area, {0, 0, clip.mask->width, clip.mask->height});
        plan.mask = clip.mask;
        break;
    case Image_Clip::Way::hand_on:
        // Hand on: the part inside the buffer goes downstream with the phase it would have been
        // stored with, so that the downstream, clipping it, draws the picture the mask would.
        // Nothing outside the buffer is read or handed on, as nothing outside it is stored.
        forward_to<Pixel>(plan, downstream, rendition);
        plan.cut_to(buffer_area);
        return plan;
    }
    plan.delivery = Image_Plan::Delivery::store;
    plan.buffer = buffer;
    plan.cut_to(area);
    return plan;
}

template <class Pixel>
Image_Plan Image_Filter_Renderer::plan_forward(const VX_Rendition* rendition,
                                               const Image_Rect& image,
                                               const Pixel* pixels,
                                               std::optional<Hatch_Paint> hatch) const {
    Image_Plan plan(image, hatch);
    if (pixels != nullptr)
        forward_to<Pixel>(plan, downstream, rendition);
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

template <class Pixels>
inline void Image_Filter_Renderer::write_image(const VX_Rendition* rendition,
                                               const Image_Rect& image,
                                               const Pixels& pixels,
                                               std::optional<Hatch_Paint> hatch,
                                               Rectangle_Clip rectangles) {
    // The handle keeps the pixels alive for the call, whatever replaces color_buffer meanwhile.
    const VX_Shared_Image buffer = color_buffer;
    deliver(plan_store(buffer.get(), rendition, image, pixels.row(0), hatch, rectangles), pixels);
}

template <class Pixels>
inline void Image_Filter_Renderer::forward_image(const VX_Rendition* rendition,
                                                 const Image_Rect& image,
                                                 const Pixels& pixels,
                                                 std::optional<Hatch_Paint> hatch) const {
    deliver(plan_forward(rendition, image, pixels.row(0), hatch), pixels);
}
