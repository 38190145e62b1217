#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/contract/vx_actions.h"
#include "host/contract/vx_renderer.h"

// A renderer at the end of a chain whose actions 97 and 101 copy everything they are given at
// call time: the points, the row stride, the pixels of the rectangle row by row, and the rest
// of the arguments. Catches scratch rows reused before the call returns and wrong run ends.
class Host_Recording_Renderer : public VX_Renderer_Data {
public:
    struct Call {
        std::int32_t action;
        VX_DCI_Point start;
        VX_DCI_Point end;
        std::int32_t row_bytes;
        const void* pixel_address;
        // The rectangle's pixels, rows from start.y down, tightly packed.
        std::vector<std::uint8_t> pixels;
        std::int32_t channel_count;
        VX_Packing packing;
        bool has_packing;

        std::int32_t width() const { return end.x - start.x + 1; }
        std::int32_t height() const { return start.y - end.y + 1; }
    };

    // Rectangles beyond this many pixels are recorded without their pixels.
    static constexpr std::int64_t copy_limit = 1 << 22;

    Host_Recording_Renderer(VX_Owner* chain_owner, const VX_Renderer_Options& settled)
        : VX_Renderer_Data(chain_owner, settled) {
        action_table[VX_Actions::Draw_DCI_RGB32_Image] = {
                this, vx_action_function<VX_Actions::Draw_DCI_RGB32_Image>(&record_rgb32), 0, 1};
        action_table[VX_Actions::Draw_DCI_Index8_Image] = {
                this, vx_action_function<VX_Actions::Draw_DCI_Index8_Image>(&record_index8), 0, 1};
    }

    std::vector<Call> calls;

private:
    static Call copy(std::int32_t action,
                     const VX_DCI_Point* start,
                     const VX_DCI_Point* end,
                     std::int32_t row_bytes,
                     const void* pixels,
                     std::int32_t pixel_bytes) {
        Call call{action, *start, *end, row_bytes, pixels, {}, 0, 0, false};
        const std::int64_t w = std::int64_t{end->x} - start->x + 1;
        const std::int64_t h = std::int64_t{start->y} - end->y + 1;
        if (pixels != nullptr && w > 0 && h > 0 && w * h <= copy_limit) {
            const auto* base = static_cast<const std::uint8_t*>(pixels);
            for (std::int64_t k = 0; k < h; ++k) {
                const std::uint8_t* row = base + k * row_bytes;
                call.pixels.insert(call.pixels.end(), row, row + w * pixel_bytes);
            }
        }
        return call;
    }

    static void record_rgb32(VX_Renderer_Data* receiver,
                             const VX_Rendition*,
                             const VX_DCI_Point* start,
                             const VX_DCI_Point* end,
                             std::int32_t row_bytes,
                             const VX_RGB32* pixels,
                             std::int32_t channel_count,
                             const VX_Packing* packing) {
        Call call = copy(VX_Actions::Draw_DCI_RGB32_Image, start, end, row_bytes, pixels, 4);
        call.channel_count = channel_count;
        call.has_packing = packing != nullptr;
        call.packing = packing != nullptr ? *packing : 0;
        static_cast<Host_Recording_Renderer*>(receiver)->calls.push_back(std::move(call));
    }

    static void record_index8(VX_Renderer_Data* receiver,
                              const VX_Rendition*,
                              const VX_DCI_Point* start,
                              const VX_DCI_Point* end,
                              std::int32_t row_bytes,
                              const std::uint8_t* pixels) {
        static_cast<Host_Recording_Renderer*>(receiver)->calls.push_back(
                copy(VX_Actions::Draw_DCI_Index8_Image, start, end, row_bytes, pixels, 1));
    }
};
