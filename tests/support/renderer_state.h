#pragma once

#include <cstdint>

#include "host/contract/vx_image.h"
#include "host/contract/vx_renderer.h"

#include "module/image_filter_renderer.h"

// The renderer's state, which is private to it: references to its members, for tests and
// benchmarks to set up a renderer without an establishment and to see what one left.
struct Renderer_State {
    Filter_Option_Set& option_set;
    Filter_Option_Set& current_option_set;
    std::int32_t& magic_color_index;
    VX_Shared_Image& color_buffer;
    std::uint8_t (&inverse_index)[VX_Palette_Data::entry_count];
    bool& inverse_ready;
    Mask_Cache_Handle& mask_cache;
    bool& hand_on_without_cache;
    std::int32_t& window_width;
    std::int32_t& window_height;
};

// The one way in; the renderer names it its friend.
struct Image_Filter_Renderer_Test_Access {
    static Renderer_State state_of(const Image_Filter_Renderer& renderer) {
        // Tests only: a const renderer is one a test holds by const reference, never a const
        // object, so its state may be handed out for writing.
        auto& r = const_cast<Image_Filter_Renderer&>(renderer);
        return {r.option_set,    r.current_option_set, r.magic_color_index, r.color_buffer,
                r.inverse_index, r.inverse_ready,      r.mask_cache,        r.hand_on_without_cache,
                r.window_width,  r.window_height};
    }
};

inline Renderer_State state_of(const Image_Filter_Renderer& renderer) {
    return Image_Filter_Renderer_Test_Access::state_of(renderer);
}
