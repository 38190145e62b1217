/*
 * Copies what each forwarded call points at into a Recorded_Call and appends it to calls, so a
 * test can inspect it after the sender has reused its memory. It also disables single entries of
 * the action table, so a test can see what a sender does without them.
 */
#include "tests/support/recording_renderer.h"

#include <cstddef>
#include <utility>

void Recording_Renderer::receive(const Image_Action_Call& call) {
    Recorded_Call recorded{};
    recorded.action = call.action;
    recorded.rendition = call.rendition;
    recorded.start = *call.start;
    recorded.end = *call.end;
    recorded.row_bytes = call.row_bytes;
    recorded.pixels_address = call.pixels;
    recorded.channel_count = call.channel_count;
    recorded.packing_address = call.packing;
    recorded.packing = call.packing != nullptr ? *call.packing : 0;
    // Corners at the ends of int32 make the counts overflow it.
    const std::int64_t width = std::int64_t{call.end->x} - call.start->x + 1;
    const std::int64_t rows = std::int64_t{call.start->y} - call.end->y + 1;
    // Null pixels or crossed corners still give a record, with its pixels left empty.
    if (call.pixels != nullptr && width > 0 && rows > 0) {
        const std::size_t row_length = static_cast<std::size_t>(width * call.pixel_size());
        for (std::int64_t k = 0; k < rows; ++k) {
            // Rows are stepped by row_bytes but copied by row_length, so padding between rows
            // stays out of the record.
            const std::uint8_t* row = call.pixels + static_cast<std::ptrdiff_t>(k) * call.row_bytes;
            recorded.pixels.insert(recorded.pixels.end(), row, row + row_length);
        }
    }
    calls.push_back(std::move(recorded));
}

void Recording_Renderer::remove_action(std::int32_t action, bool by_null_function) {
    if (by_null_function)
        action_table[action].function = nullptr;
    else
        action_table[action].present = 0;
}
