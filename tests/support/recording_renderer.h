#pragma once

#include <cstdint>
#include <vector>

#include "host/contract/vx_renderer.h"
#include "host/contract/vx_rendition.h"
#include "host/contract/vx_types.h"

#include "tests/support/image_actions.h"

// One call of action 97 or 101 as it arrived: the arguments, and a copy of the pixels the
// call covered, taken at call time, since forwarded pixels are valid only during the call.
struct Recorded_Call {
    std::int32_t action;
    const VX_Rendition* rendition;
    VX_DCI_Point start;
    VX_DCI_Point end;
    std::int32_t row_bytes;
    const void* pixels_address;
    // Every pixel of rows start.y down to end.y, columns start.x..end.x, row after row.
    std::vector<std::uint8_t> pixels;
    // Action 97 only.
    std::int32_t channel_count;
    VX_Packing packing;
    const VX_Packing* packing_address;

    std::int32_t width() const { return end.x - start.x + 1; }
    std::int32_t height() const { return start.y - end.y + 1; }
};

// A downstream renderer at the end of a chain whose actions 97 and 101 record every call.
class Recording_Renderer : public Image_Action_Receiver<Recording_Renderer> {
public:
    using Image_Action_Receiver::Image_Action_Receiver;

    void receive(const Image_Action_Call& call);

    // Marks an action absent in one of the two ways a host can: not present, or no function.
    void remove_action(std::int32_t action, bool by_null_function);

    std::vector<Recorded_Call> calls;
};
