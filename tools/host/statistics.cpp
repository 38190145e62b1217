#include "statistics.h"

#include <cstring>

#include "host/contract/vx_actions.h"
#include "host/contract/vx_option.h"
#include "host/contract/vx_rendition.h"

#include "host/standin/standin.h"

namespace {

struct Probe_State {
    VX_Action_Entry original_97;
    VX_Action_Entry original_101;
    // The action whose handler writes into the colour buffer, if any: it asks for the masks.
    std::int32_t buffered_action = 0;
    std::int64_t calls_97 = 0;
    std::int64_t calls_101 = 0;
    std::int64_t mask_requests = 0;
    std::int64_t masks_built = 0;
};

Probe_State* probe_state = nullptr;

// A colour-buffer handler calls nothing downstream, so every contour restriction made during
// its call is the plug-in's, building a mask; the framebuffer's own restrictions, made while it
// clips forwarded runs, stay out of the count.
template <class Call>
void watch(std::int32_t action, const VX_Rendition* rendition, Call call) {
    const bool buffered = action == probe_state->buffered_action;
    const std::int64_t before = vx_standin::contour_process_calls();
    if (buffered && rendition != nullptr && rendition->clip_region)
        ++probe_state->mask_requests;
    call();
    if (buffered)
        probe_state->masks_built += vx_standin::contour_process_calls() - before;
}

void count_rgb32(VX_Renderer_Data*,
                 const VX_Rendition* rendition,
                 const VX_DCI_Point* start,
                 const VX_DCI_Point* end,
                 std::int32_t row_bytes,
                 const VX_RGB32* pixels,
                 std::int32_t channel_count,
                 const VX_Packing* packing) {
    ++probe_state->calls_97;
    const VX_Action_Entry& entry = probe_state->original_97;
    watch(97, rendition, [&] {
        if (vx_action_callable<VX_Actions::Draw_DCI_RGB32_Image>(entry))
            vx_typed_function<VX_Actions::Draw_DCI_RGB32_Image>(entry)(
                    entry.receiver, rendition, start, end, row_bytes, pixels, channel_count,
                    packing);
    });
}

void count_index8(VX_Renderer_Data*,
                  const VX_Rendition* rendition,
                  const VX_DCI_Point* start,
                  const VX_DCI_Point* end,
                  std::int32_t row_bytes,
                  const std::uint8_t* pixels) {
    ++probe_state->calls_101;
    const VX_Action_Entry& entry = probe_state->original_101;
    watch(101, rendition, [&] {
        if (vx_action_callable<VX_Actions::Draw_DCI_Index8_Image>(entry))
            vx_typed_function<VX_Actions::Draw_DCI_Index8_Image>(entry)(
                    entry.receiver, rendition, start, end, row_bytes, pixels);
    });
}

std::size_t pixel_bytes(const VX_Image_Data& buffer) {
    return buffer.format == VX_Image_Format_Index8 ? 1 : 4;
}

bool publishes_color_buffer(const VX_Renderer_Data& renderer) {
    const VX_Option* option = renderer.current_option_table.find("Color Buffer");
    return option != nullptr && option->value() != nullptr &&
           option->value()->pointer_value() != nullptr;
}

// An entry the plug-in did not set is still the framebuffer's own: its images pass unfiltered.
bool filtered(const VX_Renderer_Data& plugin,
              const VX_Renderer_Data& framebuffer,
              std::int32_t action) {
    return plugin.action_table[action].function != framebuffer.action_table[action].function;
}

} // namespace

// Row y of the area, counted from its top (picture rows run down, device rows up), from the
// area's left column.
const std::uint8_t* Filter_Probe::area_row(const VX_Image_Data& buffer, std::int32_t y) const {
    return buffer.rows[buffer.height - 1 - (area_.top + y)] +
           pixel_bytes(buffer) * static_cast<std::size_t>(area_.left);
}

Filter_Probe::Filter_Probe(VX_Renderer_Data& plugin,
                           const VX_Framebuffer_Renderer& framebuffer,
                           bool use_mask)
    : plugin_(plugin), framebuffer_(framebuffer) {
    static Probe_State state;
    state = Probe_State{plugin.action_table[97], plugin.action_table[101]};
    // With a colour buffer published, true colour writes 32-bit images into it and mapped
    // colour indexed ones; masks are asked for only with "Use Mask" on.
    const bool true_color = plugin.current_renderer_options.color_system() != VX_Mapped_Color;
    const std::int32_t action = true_color ? 97 : 101;
    if (use_mask && publishes_color_buffer(framebuffer) && filtered(plugin, framebuffer, action))
        state.buffered_action = action;
    probe_state = &state;
    plugin.action_table[97].function =
            vx_action_function<VX_Actions::Draw_DCI_RGB32_Image>(count_rgb32);
    plugin.action_table[101].function =
            vx_action_function<VX_Actions::Draw_DCI_Index8_Image>(count_index8);
}

Filter_Probe::~Filter_Probe() {
    plugin_.action_table[97] = probe_state->original_97;
    plugin_.action_table[101] = probe_state->original_101;
    probe_state = nullptr;
}

void Filter_Probe::begin_item(const Canvas_Area& area) {
    const VX_Image_Data& buffer = *framebuffer_.framebuffer();
    area_ = area;
    const std::size_t row_size = pixel_bytes(buffer) * static_cast<std::size_t>(area.width);
    before_.resize(row_size * static_cast<std::size_t>(area.height));
    for (std::int32_t y = 0; y < area.height; ++y)
        std::memcpy(&before_[static_cast<std::size_t>(y) * row_size], area_row(buffer, y),
                    row_size);
    pixels_received_before_ = framebuffer_.counters().pixels_received;
}

void Filter_Probe::end_item() {
    // An item whose pixels reached the framebuffer through its actions was forwarded, and the
    // framebuffer's counters have it; every change made by any other item was stored by the
    // plug-in. The routes cannot mix within one item: one item arrives at one action.
    if (framebuffer_.counters().pixels_received != pixels_received_before_)
        return;
    const VX_Image_Data& buffer = *framebuffer_.framebuffer();
    const std::size_t pixel_size = pixel_bytes(buffer);
    const std::size_t row_size = pixel_size * static_cast<std::size_t>(area_.width);
    for (std::int32_t y = 0; y < area_.height; ++y) {
        const std::uint8_t* now = area_row(buffer, y);
        const std::uint8_t* was = &before_[static_cast<std::size_t>(y) * row_size];
        for (std::size_t i = 0; i < row_size; i += pixel_size)
            if (std::memcmp(now + i, was + i, pixel_size) != 0)
                ++pixels_stored_;
    }
}

void Filter_Probe::print(std::FILE* out) const {
    const VX_Framebuffer_Renderer::Counters& counters = framebuffer_.counters();
    const Probe_State& state = *probe_state;
    std::fprintf(out, "filtered calls:   %lld 32-bit (action 97), %lld indexed (action 101)\n",
                 static_cast<long long>(state.calls_97), static_cast<long long>(state.calls_101));
    for (const std::int32_t action : {97, 101})
        if (!filtered(plugin_, framebuffer_, action))
            std::fprintf(out,
                         "                  action %d is not the plug-in's: its images pass "
                         "unfiltered\n",
                         action);
    std::fprintf(out, "pixels stored:    %lld\n", static_cast<long long>(pixels_stored_));
    std::fprintf(out, "pixels forwarded: %lld received, %lld drawn\n",
                 static_cast<long long>(counters.pixels_received),
                 static_cast<long long>(counters.pixels_drawn));
    std::fprintf(out, "runs:             %lld 32-bit, %lld indexed\n",
                 static_cast<long long>(counters.calls_97),
                 static_cast<long long>(counters.calls_101));
    std::fprintf(out, "mask requests:    %lld\n", static_cast<long long>(state.mask_requests));
    std::fprintf(out, "masks built:      %lld, found in the cache: %lld\n",
                 static_cast<long long>(state.masks_built),
                 static_cast<long long>(state.mask_requests - state.masks_built));
    std::fprintf(out, "drawing time:     %.3f ms\n",
                 std::chrono::duration<double, std::milli>(drawing_time_).count());
}
