/*
 * Sets up the renderer's starting state and answers the host's simpler virtual calls; drawing and
 * establishment are not done here. Questions about active options go to the downstream, while
 * set_action edits this renderer's own action table.
 */
#include "module/image_filter_renderer.h"

#include "masks/mask_cache.h"

// The base is built first, so both option tables exist when register_options fills them and keeps
// pointers into them.
Image_Filter_Renderer::Image_Filter_Renderer(VX_Renderer_Data* downstream_renderer)
    : VX_Renderer_Data(downstream_renderer),
      option_set(Filter_Option_Set::register_options(option_table)),
      current_option_set(Filter_Option_Set::register_options(current_option_table)),
      magic_color_index(starting_magic_color), color_buffer(), inverse_index(),
      inverse_ready(false), mask_cache(), hand_on_without_cache(false), window_width(0),
      window_height(0) {
    renderer_options.set_alpha_blending(true);
    renderer_options.set_buffer_depth(0);
}

Image_Filter_Renderer::~Image_Filter_Renderer() noexcept {
    mask_cache.release();
    color_buffer.release();
}

std::int32_t Image_Filter_Renderer::auxiliary_query() noexcept {
    return 0;
}

// The renderer shows the host its downstream's settled options as its own active ones.
VX_Renderer_Options* Image_Filter_Renderer::active_renderer_options() noexcept {
    return &downstream->current_renderer_options;
}

const VX_Renderer_Options* Image_Filter_Renderer::active_renderer_options() const noexcept {
    return &downstream->current_renderer_options;
}

VX_Option_Table* Image_Filter_Renderer::active_option_table() noexcept {
    return &downstream->current_option_table;
}

// The picture calls do nothing, as no state here is kept per picture.
void Image_Filter_Renderer::begin_picture(const VX_Document_Info*) noexcept {}

void Image_Filter_Renderer::end_picture() noexcept {}

void Image_Filter_Renderer::update(const VX_Int_Rectangle*) noexcept {}

void Image_Filter_Renderer::set_action(std::int32_t action,
                                       VX_Action_Function function,
                                       std::int32_t user_word) {
    // Valid indexes run from 0 to VX_Action_Count - 1; -1 or VX_Action_Count would index outside
    // action_table, so the call changes nothing.
    if (action < 0 || action >= VX_Action_Count)
        return;
    VX_Action_Entry& entry = action_table[action];
    if (function == nullptr) {
        entry.present = 0;
        return;
    }
    // The static handlers cast their receiver to Image_Filter_Renderer, so a routed entry must
    // name this object, not the downstream.
    entry.receiver = this;
    entry.function = function;
    entry.user_word = user_word;
    entry.present = 1;
}
