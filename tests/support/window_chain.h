#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "host/contract/vx_image.h"
#include "host/contract/vx_option.h"

#include "host/standin/framebuffer_renderer.h"
#include "host/standin/owner_options.h"
#include "module/image_filter_renderer.h"

// One window as a host builds it: an owner with "Color System" and "Palette", a framebuffer
// renderer at the end and the plug-in's renderer in front of it, asked for masking and a magic
// colour. With publish_color_buffer the plug-in writes into the framebuffer through its masks;
// without, it forwards runs and the framebuffer clips them to its bounds and the region.
class Window_Chain {
public:
    Window_Chain(VX_Color_System system,
                 std::int32_t width,
                 std::int32_t height,
                 bool publish_color_buffer,
                 const VX_Palette_Data& palette,
                 std::int32_t magic_color) {
        vx_standin::set_owner_colors(owner_, system, &palette);
        framebuffer_.emplace(&owner_, VX_Framebuffer_Renderer::Settings{system, width, height,
                                                                        publish_color_buffer});
        plugin_ = std::make_unique<Image_Filter_Renderer>(&*framebuffer_);
        plugin_->option_table.add(VX_Option("Use Mask", VX_Option_Enum::local, true));
        plugin_->option_table.add(VX_Option("Magic Color", VX_Option_Enum::local, magic_color));
        plugin_->establish_all();
    }
    Window_Chain(const Window_Chain&) = delete;
    Window_Chain& operator=(const Window_Chain&) = delete;
    // The plug-in refers to the framebuffer and both to the owner: torn down front to back.
    ~Window_Chain() {
        plugin_.reset();
        framebuffer_.reset();
    }

    Image_Filter_Renderer& plugin() const { return *plugin_; }
    VX_Framebuffer_Renderer& framebuffer() const { return *framebuffer_; }
    const VX_Image_Data& pixels() const { return *framebuffer_->framebuffer(); }

private:
    VX_Owner owner_;
    mutable std::optional<VX_Framebuffer_Renderer> framebuffer_;
    std::unique_ptr<Image_Filter_Renderer> plugin_;
};
