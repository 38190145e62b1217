#include "tests/support/recording_renderer.h"

#include <cstring>

#include "host/contract/vx_actions.h"

namespace {

void copy_pixels(Recorded_Call& call, const void* pixels, std::size_t pixel_size) {
    const std::int64_t width = std::int64_t{call.end.x} - call.start.x + 1;
    const std::int64_t rows = std::int64_t{call.start.y} - call.end.y + 1;
    if (pixels == nullptr || width <= 0 || rows <= 0)
        return;
    const auto* base = static_cast<const std::uint8_t*>(pixels);
    const std::size_t row_length = static_cast<std::size_t>(width) * pixel_size;
    for (std::int64_t k = 0; k < rows; ++k) {
        const std::uint8_t* row = base + static_cast<std::ptrdiff_t>(k) * call.row_bytes;
        call.pixels.insert(call.pixels.end(), row, row + row_length);
    }
}

Recorded_Call arguments(std::int32_t action,
                        const VX_Rendition* rendition,
                        const VX_DCI_Point* start,
                        const VX_DCI_Point* end,
                        std::int32_t row_bytes,
                        const void* pixels) {
    Recorded_Call call{};
    call.action = action;
    call.rendition = rendition;
    call.start = *start;
    call.end = *end;
    call.row_bytes = row_bytes;
    call.pixels_address = pixels;
    return call;
}

void record_rgb32(VX_Renderer_Data* receiver,
                  const VX_Rendition* rendition,
                  const VX_DCI_Point* start,
                  const VX_DCI_Point* end,
                  std::int32_t row_bytes,
                  const VX_RGB32* pixels,
                  std::int32_t channel_count,
                  const VX_Packing* packing) {
    Recorded_Call call =
            arguments(VX_Actions::Draw_DCI_RGB32_Image, rendition, start, end, row_bytes, pixels);
    call.channel_count = channel_count;
    call.packing_address = packing;
    call.packing = packing != nullptr ? *packing : 0;
    copy_pixels(call, pixels, sizeof(VX_RGB32));
    static_cast<Recording_Renderer*>(receiver)->calls.push_back(std::move(call));
}

void record_index8(VX_Renderer_Data* receiver,
                   const VX_Rendition* rendition,
                   const VX_DCI_Point* start,
                   const VX_DCI_Point* end,
                   std::int32_t row_bytes,
                   const std::uint8_t* pixels) {
    Recorded_Call call =
            arguments(VX_Actions::Draw_DCI_Index8_Image, rendition, start, end, row_bytes, pixels);
    copy_pixels(call, pixels, 1);
    static_cast<Recording_Renderer*>(receiver)->calls.push_back(std::move(call));
}

} // namespace

Recording_Renderer::Recording_Renderer(VX_Owner* renderer_owner, const VX_Renderer_Options& options)
    : VX_Renderer_Data(renderer_owner, options) {
    action_table[VX_Actions::Draw_DCI_RGB32_Image] = {
            this, vx_action_function<VX_Actions::Draw_DCI_RGB32_Image>(&record_rgb32), 0, 1};
    action_table[VX_Actions::Draw_DCI_Index8_Image] = {
            this, vx_action_function<VX_Actions::Draw_DCI_Index8_Image>(&record_index8), 0, 1};
}

void Recording_Renderer::remove_action(std::int32_t action, bool by_null_function) {
    if (by_null_function)
        action_table[action].function = nullptr;
    else
        action_table[action].present = 0;
}
