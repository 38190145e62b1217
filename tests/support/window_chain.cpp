/*
 * Builds a chain of owner, framebuffer and plug-in, and drives it as a host would. Construction
 * runs from the back of the chain to the front, and teardown the other way. Options have to be
 * added between make_plugin and establish_all, as the two-argument constructor does; images then
 * go through the plug-in's action table, and the result is read from the framebuffer.
 */
#include "tests/support/window_chain.h"

#include "host/contract/vl_module.h"
#include "host/contract/vx_actions.h"
#include "host/contract/vx_option.h"

#include "host/standin/owner_options.h"

Window_Chain::Window_Chain(const Window_Settings& settings) {
    // The owner gets its colours before the framebuffer is constructed on it.
    vx_standin::set_owner_colors(owner_, settings.system, settings.palette);
    framebuffer_.emplace(&owner_, VX_Framebuffer_Renderer::Settings{settings.system, settings.width,
                                                                    settings.height,
                                                                    settings.publish_color_buffer});
}

Window_Chain::Window_Chain(const Window_Settings& settings, std::int32_t magic_color)
    : Window_Chain(settings) {
    // Without a plug-in the chain is still valid but cannot draw, so callers should ask has_plugin
    // first.
    if (!make_plugin())
        return;
    ask_for(true, magic_color);
    plugin_->establish_all();
}

// The owner goes last, as a member destroyed after this body. Resetting a plug-in that
// destroy_plugin already removed does nothing.
Window_Chain::~Window_Chain() {
    plugin_.reset();
    framebuffer_.reset();
}

// When called again, the new renderer is made before the old one is destroyed.
bool Window_Chain::make_plugin() {
    VX_Renderer_Data* const downstream = &*framebuffer_;
    // The factory makes nothing but the plug-in's renderer.
    plugin_.reset(static_cast<Image_Filter_Renderer*>(VL_Renderer(&downstream)));
    return plugin_ != nullptr;
}

// Needs a plug-in, as it dereferences the pointer unchecked.
void Window_Chain::ask_for(bool use_mask, std::int32_t magic_color) const {
    plugin_->option_table.add(VX_Option("Use Mask", VX_Option_Enum::local, use_mask));
    plugin_->option_table.add(VX_Option("Magic Color", VX_Option_Enum::local, magic_color));
}

void Window_Chain::destroy_plugin() {
    plugin_.reset();
}

// Rows are reached through the row table and cut to their packed length, so neither padding nor
// the order of rows in memory affects a comparison.
std::vector<std::uint8_t> Window_Chain::framebuffer_bytes() const {
    const VX_Image_Data& image = pixels();
    const std::int32_t row_size = image.width * (image.format == VX_Image_Format_Index8 ? 1 : 4);
    std::vector<std::uint8_t> bytes;
    for (std::int32_t y = 0; y < image.height; ++y)
        bytes.insert(bytes.end(), image.rows[y], image.rows[y] + row_size);
    return bytes;
}

// The plug-in must exist. The corners are inclusive, and pixels points at the row of start.y.
void Window_Chain::draw(const VX_Rendition& rendition,
                        const VX_DCI_Point& start,
                        const VX_DCI_Point& end,
                        std::int32_t row_bytes,
                        const std::uint8_t* pixels,
                        bool rgb32) const {
    if (rgb32)
        vx_call_action<VX_Actions::Draw_DCI_RGB32_Image>(
                *plugin_, &rendition, &start, &end, row_bytes,
                reinterpret_cast<const VX_RGB32*>(pixels), VX_Run_Channel_Count, &VX_Run_Packing);
    else
        vx_call_action<VX_Actions::Draw_DCI_Index8_Image>(*plugin_, &rendition, &start, &end,
                                                          row_bytes, pixels);
}
