#include "statistics.h"

#include <cstring>

#include "host/contract/vx_actions.h"
#include "host/contract/vx_option.h"

#include "host/standin/standin.h"

namespace {

struct Probe_State {
    VX_Action_Entry original_97;
    VX_Action_Entry original_101;
    std::int64_t calls_97 = 0;
    std::int64_t calls_101 = 0;
    std::int64_t clipped_97 = 0;
    std::int64_t clipped_101 = 0;
};

Probe_State* probe_state = nullptr;

void count_rgb32(VX_Renderer_Data*,
                 const VX_Rendition* rendition,
                 const VX_DCI_Point* start,
                 const VX_DCI_Point* end,
                 std::int32_t row_bytes,
                 const VX_RGB32* pixels,
                 std::int32_t channel_count,
                 const VX_Packing* packing) {
    ++probe_state->calls_97;
    if (rendition != nullptr && rendition->clip_region)
        ++probe_state->clipped_97;
    const VX_Action_Entry& entry = probe_state->original_97;
    if (vx_action_callable<VX_Actions::Draw_DCI_RGB32_Image>(entry))
        vx_typed_function<VX_Actions::Draw_DCI_RGB32_Image>(entry)(
                entry.receiver, rendition, start, end, row_bytes, pixels, channel_count, packing);
}

void count_index8(VX_Renderer_Data*,
                  const VX_Rendition* rendition,
                  const VX_DCI_Point* start,
                  const VX_DCI_Point* end,
                  std::int32_t row_bytes,
                  const std::uint8_t* pixels) {
    ++probe_state->calls_101;
    if (rendition != nullptr && rendition->clip_region)
        ++probe_state->clipped_101;
    const VX_Action_Entry& entry = probe_state->original_101;
    if (vx_action_callable<VX_Actions::Draw_DCI_Index8_Image>(entry))
        vx_typed_function<VX_Actions::Draw_DCI_Index8_Image>(entry)(entry.receiver, rendition,
                                                                    start, end, row_bytes, pixels);
}

std::size_t framebuffer_bytes(const VX_Image_Data& buffer) {
    return static_cast<std::size_t>(buffer.width) *
           (buffer.format == VX_Image_Format_Index8 ? 1 : 4);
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

Filter_Probe::Filter_Probe(VX_Renderer_Data& plugin,
                           const VX_Framebuffer_Renderer& framebuffer,
                           bool use_mask)
    : plugin_(plugin), framebuffer_(framebuffer), use_mask_(use_mask) {
    const bool published = publishes_color_buffer(framebuffer);
    const bool true_color = plugin.current_renderer_options.color_system() != VX_Mapped_Color;
    buffered_97_ = published && true_color && filtered(plugin, framebuffer, 97);
    buffered_101_ = published && !true_color && filtered(plugin, framebuffer, 101);

    static Probe_State state;
    state = Probe_State{plugin.action_table[97], plugin.action_table[101]};
    probe_state = &state;
    plugin.action_table[97].function =
            vx_action_function<VX_Actions::Draw_DCI_RGB32_Image>(count_rgb32);
    plugin.action_table[101].function =
            vx_action_function<VX_Actions::Draw_DCI_Index8_Image>(count_index8);
    process_calls_before_ = vx_standin::contour_process_calls();
}

Filter_Probe::~Filter_Probe() {
    plugin_.action_table[97] = probe_state->original_97;
    plugin_.action_table[101] = probe_state->original_101;
    probe_state = nullptr;
}

void Filter_Probe::begin_item() {
    const VX_Image_Data& buffer = *framebuffer_.framebuffer();
    const std::size_t row_size = framebuffer_bytes(buffer);
    before_.resize(row_size * static_cast<std::size_t>(buffer.height));
    for (std::int32_t y = 0; y < buffer.height; ++y)
        std::memcpy(&before_[static_cast<std::size_t>(y) * row_size], buffer.rows[y], row_size);
    pixels_received_before_ = framebuffer_.counters().pixels_received;
}

void Filter_Probe::end_item() {
    // An item whose pixels reached the framebuffer through its actions was forwarded, and the
    // framebuffer's counters have it; every change made by any other item was stored by the
    // plug-in. The routes cannot mix within one item: one item arrives at one action.
    if (framebuffer_.counters().pixels_received != pixels_received_before_)
        return;
    const VX_Image_Data& buffer = *framebuffer_.framebuffer();
    const std::size_t pixel_size = buffer.format == VX_Image_Format_Index8 ? 1 : 4;
    const std::size_t row_size = framebuffer_bytes(buffer);
    for (std::int32_t y = 0; y < buffer.height; ++y) {
        const std::uint8_t* now = buffer.rows[y];
        const std::uint8_t* was = &before_[static_cast<std::size_t>(y) * row_size];
        for (std::size_t i = 0; i < row_size; i += pixel_size)
            if (std::memcmp(now + i, was + i, pixel_size) != 0)
                ++pixels_stored_;
    }
}

void Filter_Probe::print(std::FILE* out) const {
    const VX_Framebuffer_Renderer::Counters& counters = framebuffer_.counters();
    const Probe_State& state = *probe_state;
    std::fprintf(out, "images filtered:  %lld 32-bit (action 97), %lld indexed (action 101)\n",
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
    const std::int64_t requests = !use_mask_      ? 0
                                  : buffered_97_  ? state.clipped_97
                                  : buffered_101_ ? state.clipped_101
                                                  : 0;
    const std::int64_t built = vx_standin::contour_process_calls() - process_calls_before_;
    std::fprintf(out, "mask requests:    %lld\n", static_cast<long long>(requests));
    std::fprintf(out, "masks built:      %lld, found in the cache: %lld\n",
                 static_cast<long long>(built), static_cast<long long>(requests - built));
    std::fprintf(out, "drawing time:     %.3f ms\n",
                 std::chrono::duration<double, std::milli>(drawing_time_).count());
}
